// The player's destructor and its entries: what construction and the model set-up left in the
// members is released, then the entity base is destroyed.
#include <cstddef>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"

using pl::P;

namespace {

// Takes the member by reference so that it can be zeroed: a zero member is skipped, and a second
// call on the same one does nothing.
void release(u32& counted, u32 sp) {
    if (counted) scene::release(counted, sp);
    counted = 0;
}

void release(SharedSlot& s, u32 sp) { shared_release(s.ptr, sp); }

// Frees the array alone and leaves alone what its elements refer to, which is why the overlayParts
// elements are released before this runs.
void free_storage(ObjectVector& v, u32 sp) {
    if (v.begin) cu::global_delete(v.begin, sp);
    v.begin = v.end = v.cap_end = 0;
}

void free_ticker(FixedStepTicker& t, u32 sp) { f_00064e14(gaddr(&t), 0, 0, 0, sp); }

}  // namespace

// Destructor (player) -> player.
GUEST_FN(f_0018aa34) {
    const u32 self = r0;
    Player& p = P(self);
    pl::store_vtables(p);
    // The action is removed by the address of the interface base inside the player, not by the
    // player's own address.
    if (const u32 world = p.entity.world ? ref<GameWorld>(p.entity.world).physicsWorld : 0)
        world_remove_action(world, self + offsetof(Player, interfaceVtable));
    if (const u32 follower = p.entity.pathFollower) {
        f_0011f680(follower, 0, 0, 0, sp);
        ent::free_object(follower, sp);
        // The field lies in the entity part, so it is cleared before the entity base's destructor
        // runs at the end and could meet the freed address.
        p.entity.pathFollower = 0;
    }
    if (const u32 overlay = p.overlayEffect) {
        f_0005734c(overlay, 0, 0, 0, sp);
        ent::free_object(overlay, sp);
        p.overlayEffect = 0;
    }
    if (p.modelFlag) {
        const u32 scene = ref<GameWorld>(p.entity.world).sceneWorld;
        // Reads the node out of holderObject, so it has to come before the f_0005e7dc call on that
        // object below.
        if (scene && p.holderObject.node) f_00362528(scene, p.holderObject.node, 0, 0, sp);
    }
    // The class-wide diagnostic channel stays: it belongs to the process, not to one player.

    release(p.mover, sp);
    release(p.moverBindingB, sp);
    release(p.moverBindingA, sp);
    f_0005e7dc(self + offsetof(Player, holderObject), 0, 0, 0, sp);
    release(p.variantImage, sp);
    release(p.effectMesh, sp);
    release(p.inventory, sp);
    cu::wstr_free(p.sequenceName, sp);
    // With 8 holders, i runs from 7 down to 0; it must stay signed for the test to end the loop.
    for (int i = PLAYER_HOLDERS - 1; i >= 0; i--) release(p.holders[i], sp);
    release(p.grabbingCreature, sp);
    f_00065754(self + offsetof(Player, meterSound), 0, 0, 0, sp);
    release(p.meterGroup, sp);
    free_ticker(p.toolDisplay, sp);
    release(p.aimMarkerNode, sp);
    release(p.reloadMarkerNode, sp);
    // Steps through guest addresses, 4 bytes per element: a begin of 0x1000 and an end of 0x100C
    // give three releases.
    for (u32 e = p.overlayParts.begin; e != p.overlayParts.end; e += 4) release(ref<u32>(e), sp);
    free_storage(p.overlayParts, sp);
    for (int i = 2; i >= 0; i--) release(p.gaugeTextures[i], sp);
    release(p.gaugeTexture, sp);
    free_ticker(p.healthDisplay, sp);
    free_storage(p.otherParts, sp);
    free_storage(p.branchParts, sp);
    release(p.animationPlayer, sp);
    free_ticker(p.firstSmoother, sp);
    release(p.attachNode, sp);

    // From here on, calls through the interface at +372 reach its base class's table, as the
    // player's members are already released.
    p.interfaceVtable = gaddr(vt_PlayerInterfaceBase);
    return f_00180648(self, 0, 0, 0, sp);
}

// Destructor entered through the player's own interface (+372) and through the entity's motion
// state interface (+4).
GUEST_FN(f_0018aa24) { return f_0018aa34(r0 - offsetof(Player, interfaceVtable), 0, 0, 0, sp); }
GUEST_FN(f_0018aa2c) { return f_0018aa34(r0 - offsetof(Entity, motionStateVtable), 0, 0, 0, sp); }

// Deleting destructor and its two interface entries.
GUEST_FN(f_0018acf0) {
    f_0018aa34(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
// Steps back to the start of the player first, because the storage has to be freed from there:
// 0x1174 less 372 (0x174) gives 0x1000.
GUEST_FN(f_0018ace0) { return f_0018acf0(r0 - offsetof(Player, interfaceVtable), 0, 0, 0, sp); }
GUEST_FN(f_0018ace8) { return f_0018acf0(r0 - offsetof(Entity, motionStateVtable), 0, 0, 0, sp); }
