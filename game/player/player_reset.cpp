// The player's reset handler: before a level is played it builds the model and the reload marker,
// sets up the capsule body and its collision filter, spawns the weapons, the tool and the mover,
// creates the inventory and the guide ribbon, fills health, meter and displays, and enters free
// control.
#include <cstdio>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/inventory_layout.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/player_asset_names.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "host.h"
#include "protos.h"

using pl::P;

namespace {

constexpr const auto& kReloadMarkerImage = playerassets::kReloadMarkerImage;
constexpr u32 kAlphaAdd = 65;
constexpr float kTurn = -90.0f;
// The marker's height against its width: Ka / Kb.
constexpr float kMarkerAspectA = 1.0f, kMarkerAspectB = 2.0f;
// The node's height above the body's centre, as a fraction of the player's height (Ko): the capsule
// is as tall as the player, so -0.5 puts the node, the model's foot, at the capsule's bottom; the
// tool display without a tool (Kt).
constexpr float kBodyOffset = -0.5f;
constexpr float kNoTool = 0.0f;
constexpr u32 kNoDeactivation = 4;
constexpr s32 kPlayerMask = 0x1CCB7;
constexpr s32 kLandingMask = 1;
constexpr u32 kWhiteTint = 0xFFFFFFFFu;
// The guide ribbon's bytes: its holder, state words, mesh, positions and four vectors.
constexpr u32 kGuideRibbonSize = 112;

void release(u32& counted, u32 sp) {
    if (counted) scene::release(counted, sp);
    counted = 0;
}

void reload_marker(Player& p, u32 sp) {
    cu::LocalText image(kReloadMarkerImage, sp);
    u32 quad = 0;
    f_0005d770(gaddr(&quad), image.addr(), 0, 0, sp);
    release(p.reloadMarkerNode, sp);
    p.reloadMarkerNode = quad;
    if (quad) {
        if (const u32 appearance = lo32(f_00365b30(quad, 0, 0, 0, sp)))
            if (const u32 mode = ref<AppearanceBase>(appearance).compositing_mode)
                f_00361e98(mode, kAlphaAdd, 0, 0, sp);
        Transform t{};
        f_0036b780(gaddr(&t), 0, 0, 0, sp);
        f_0036b828(gaddr(&t), fbits(kTurn), fbits(0.0f), fbits(1.0f), StackArgs(sp, {fbits(0.0f)}).sp);
        f_0036b828(gaddr(&t), fbits(kTurn), fbits(0.0f), fbits(0.0f), StackArgs(sp, {fbits(1.0f)}).sp);
        f_0036c4e4(quad, gaddr(&t), 0, 0, sp);
        f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
        const float s = pl::tuning_float(TUNING_RELOAD_MARKER_SIZE, sp);
        f_0036bb94(quad, fbits(s), fbits(kMarkerAspectA * s / kMarkerAspectB), fbits(s), sp);
        f_003674c0(quad, 0, 0, 0, sp);
        f_00365b6c(quad, u32(pl::tuning_int(TUNING_METER_COLOUR_HIGH, sp)), 0, 0, sp);
    }
    release(p.aimMarkerNode, sp);
}

void capsule_body(u32 self, Player& p, u32 sp) {
    const float radius = pl::tuning_float(TUNING_PLAYER_RADIUS, sp);
    const float height = pl::tuning_float(TUNING_PLAYER_HEIGHT, sp);
    SharedSlot capsule{};
    f_001a682c(gaddr(&capsule), fbits(height), fbits(radius), 0, sp);
    cu::shared_assign(p.moverBindingA.ptr, capsule.ptr, sp);
    if (p.moverBindingB.ptr.obj != capsule.ptr.obj) cu::shared_assign(p.moverBindingB.ptr, capsule.ptr, sp);
    shared_release(capsule.ptr, sp);
    f_00178598(self, gaddr(&p.moverBindingA.ptr), 0, 0, sp);
    if (const u32 body = p.entity.body.ptr.obj) {
        body_set_activation_state(body, int(kNoDeactivation));
        const Vec4 zero{0.0f, 0.0f, 0.0f, 0.0f};
        body_set_mass_props(body, pl::tuning_float(TUNING_PLAYER_MASS, sp), gaddr(&zero));
        body_set_damping(body, 0.0f, 0.0f);
        body_set_angular_factor(body, gaddr(&zero));
        body_set_friction(body, 0.0f);
    }
    p.entity.collisionGroup = PLAYER_GROUP;
    p.entity.collisionMask = kPlayerMask;
    p.entity.probeMask = kLandingMask;
    float* offset = p.entity.comOffset.m + 12;
    offset[0] = 0.0f, offset[1] = kBodyOffset * height, offset[2] = 0.0f, offset[3] = 0.0f;
}

// The spawned entity of a type at the default placement (the world keeps it; the handle goes).
u32 spawn(const Player& p, u32 type, u32 sp) {
    SharedSlot h{};
    f_00226380(gaddr(&h), p.entity.world, type, 0, sp);
    const u32 e = h.ptr.obj;
    shared_release(h.ptr, sp);
    return e;
}

void weapons(Player& p, u32 sp) {
    p.slots[0] = spawn(p, 51, sp);
    p.slots[1] = spawn(p, 52, sp);
    p.slots[3] = spawn(p, 53, sp);
    p.slots[2] = spawn(p, 54, sp);
    p.tool = spawn(p, 56, sp);
    p.slots[PLAYER_TOOL_SLOT] = p.tool;
    for (u32 i = 0; i < PLAYER_TOOL_SLOT; i++) {
        const u32 w = p.slots[i];
        const u32 holder = w ? ref<Entity>(w).model.ptr.obj : 0;
        if (holder && ref<ModelHolder>(holder).node) f_003674c0(ref<ModelHolder>(holder).node, 0, 0, 0, sp);
    }
}

void mover(u32 self, Player& p, u32 sp) {
    SharedSlot h{};
    f_00226380(gaddr(&h), p.entity.world, 71, 0, sp);
    const u32 e = h.ptr.obj;
    if (e && (lo32(vcall(e, EntitySlot::IsA, LINKED_ENTITY_CLASS_ID, 0, 0, sp)) & 0xFF))
        cu::shared_assign(p.mover.ptr, h.ptr, sp);
    else
        cu::shared_reset(p.mover.ptr, sp);
    if (p.mover.ptr.obj) {
        f_001a0120(p.mover.ptr.obj, self, 0, 0, sp);
    } else {
        // Without its mover the player plays on; carrying is not possible this level.
        static bool reported = false;
        if (!reported) std::fputs("[PLAYER] no_mover\n", stderr);
        reported = true;
    }
    shared_release(h.ptr, sp);
}

void inventory(Player& p, u32 sp) {
    const u32 block = cu::alloc_object(sizeof(Inventory), sp);
    if (block) f_0009ac7c(block, 0, 0, 0, sp);
    SharedPtr fresh = block ? cu::shared_plain(block, sp) : SharedPtr{0, 0};
    shared_release(p.inventory.ptr, sp);
    p.inventory.ptr = fresh;
}

// The ribbon's control block: its dispose runs the ribbon's destructor and frees the ribbon.
uint64_t ribbon_block_destroy(u32 block, u32, u32, u32, u32) { return ret(block); }
uint64_t ribbon_block_delete(u32 block, u32, u32, u32, u32 sp) {
    f_0027e644(block, 0, 0, 0, sp);
    return ret(0);
}
uint64_t ribbon_block_dispose(u32 block, u32, u32, u32, u32 sp) {
    cu::OwningBlock& b = ref<cu::OwningBlock>(block);
    if (const u32 ribbon = b.object) {
        f_0010d06c(ribbon, 0, 0, 0, sp);
        cu::global_delete(ribbon, sp);
    }
    b.object = 0;
    return ret(block);
}
u32 ribbon_block_table() {
    static u32 table[3];
    keep_stub(table[0], "ribbon_block_destroy", ribbon_block_destroy);
    keep_stub(table[1], "ribbon_block_delete", ribbon_block_delete);
    keep_stub(table[2], "ribbon_block_dispose", ribbon_block_dispose);
    return gaddr(table);
}

void guide_ribbon(Player& p, u32 sp) {
    const u32 block = cu::global_new(kGuideRibbonSize, sp);
    if (block) f_0010d1c4(block, p.entity.world, 0, 0, sp);
    SharedPtr fresh = block ? cu::shared_owning(block, ribbon_block_table(), sp) : SharedPtr{0, 0};
    shared_release(p.effectMesh.ptr, sp);
    p.effectMesh.ptr = fresh;
}

void fill(FixedStepTicker& t, float v, u32 sp) { f_00064b74(gaddr(&t), fbits(v), 0, 0, sp); }

}  // namespace

// Reset handler (player, the entity reset's arguments) -> what the state change answers.
GUEST_FN(f_00198bb0) {
    const u32 self = r0;
    Player& p = P(self);
    f_0017f5f8(r0, r1, r2, r3, sp);
    f_0018fed8(self, 0, 0, 0, sp);
    reload_marker(p, sp);
    capsule_body(self, p, sp);
    // The physics world steps the player as an action: its look step walks the body.
    if (const u32 world = p.entity.world ? ref<GameWorld>(p.entity.world).physicsWorld : 0)
        world_add_action(world, self + offsetof(Player, interfaceVtable));
    weapons(p, sp);
    f_0018be4c(self, u32(PLAYER_NO_SLOT), 0, 0, sp);
    mover(self, p, sp);
    inventory(p, sp);
    guide_ribbon(p, sp);
    p.meterLevel = pl::tuning_float(TUNING_SECOND_BASE, sp) +
                   float(p.secondUpgradeLevel) * pl::tuning_float(TUNING_SECOND_STEP, sp);
    const float maximum = asf(lo32(f_00187a84(self, 0, 0, 0, sp)));
    f_0018edd4(self, fbits(maximum), 0, 0, sp);
    fill(p.healthDisplay, p.health, sp);
    if (const u32 tool = p.tool) {
        if (ref<u8>(tool + WEAPON_COMPLETED)) f_0018884c(self, lo32(f_0018740c(self, 0, 0, 0, sp)), 0, 0, sp);
        fill(p.toolDisplay, float(lo32(vcall(tool, WeaponSlot::GetAmmo, 0, 0, 0, sp))), sp);
    } else {
        fill(p.toolDisplay, kNoTool, sp);
    }
    if (const u32 c = p.entity.model.ptr.obj) f_00059890(c, kWhiteTint, 1, 0, sp);
    p.controlLocks = 0;
    return f_001925f4(self, 0, 0, 0, sp);
}
