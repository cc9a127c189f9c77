// The game world of one level: construction of its scene (world, background, camera, level
// group, fogs), its entity lists, tickers and helper objects, and its destruction in the reverse
// order after every entity has left.
#include "game/core/types.h"
#include "game/entities/placed_parts.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/world_adapter.h"
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

// Sets up and tears down a GameWorld block in guest memory. The constructor first gives the
// handles, lists, tickers and embedded helpers an empty or starting state, then creates the level
// definition and finally calls build_scene, which allocates the scene objects and links them to
// the scene world. Scene objects are held through add_ref and release, while SharedPtr members are
// filled by owning and dropped by shared_release. The destructor empties the entity lists while
// the helpers still work, then frees the members roughly backwards, with the scene world last.
GUEST_TABLE(vt_GameWorld, f_0022518c, f_00225644);

namespace {

using world::at;

constexpr u32 SCENE_WORLD_SIZE = 340, BACKGROUND_SIZE = 68, GROUP_SIZE = 332, FOG_SIZE = 80;
constexpr u32 GAME_CAMERA_SIZE = 344, LEVEL_DEFINITION_SIZE = 68;
constexpr u32 GAME_CAMERA_NODE = 4;  // the camera's counted M3G Camera
constexpr float ENVIRONMENT_WINDOW = 1000.0f;
// Word index 26 times 4 bytes is byte offset 104, which is added to the record's address.
constexpr u32 OPTIONS_STATIC_BODIES = 26 * 4;  // word of the global options record

// Tuning fields the construction reads.
constexpr u32 T_FOG_C_COLOUR = 296, T_FOG_C_DISTANCE = 300, T_CAMERA_NEAR = 512, T_CAMERA_FAR = 516;
constexpr u32 T_FOG_DEFAULT_A = 888, T_FOG_DEFAULT_B = 892, T_FOG_WINDOW = 932, T_BACKGROUND = 952;

// The nine fixed names the world keeps pointers to.
const char16_t* const FIXED_NAMES[9] = {u"level",  u"scene", u"player",  u"camera", u"checkpoint",
                                        u"marker", u"zone",  u"trigger", u"spawn"};

// The result can be 0, so callers test it before running the object's constructor on the block.
u32 allocate(u32 size, u32 sp) { return scene::allocate_object(size, sp); }

// Guest calls take 32-bit words, so both floats are passed as bit patterns through fbits.
void ticker_init(FixedStepTicker& t, float window, u32 sp) {
    f_000650f8(gaddr(&t), 0, fbits(window), fbits(0.0f), sp);
}

// Empties a vector of counted 12-byte entries (storage kept).
void clear_slots(ObjectVector& v, u32 sp) { cu::slot_vector_clear(v, sp); }

u32 options_record(u32 sp) { return lo32(f_00047260(0, 0, 0, 0, sp)); }

// Zeroing the field makes a second call do nothing, and a field that was never filled is accepted
// as well.
void release_counted(u32& obj, u32 sp) {
    if (obj) scene::release(obj, sp);
    obj = 0;
}

// Frees the nodes of a circular list whose head is at `head` ({next, previous} first in a node).
void free_circular_list(u32 head, u32 sp) {
    u32 n = ref<u32>(head);
    while (n && n != head) {
        // The link is read before the node is freed, because afterwards the node's memory may no
        // longer be touched.
        const u32 next = ref<u32>(n);
        cu::global_delete(n, sp);
        n = next;
    }
    // The head is part of its owner and is not freed; pointing it at itself makes the list empty
    // again, so a repeated call finds no nodes.
    ref<u32>(head) = ref<u32>(head + 4) = head;
}

// The scene: world, background, camera, level group and fogs (construction steps 11 to 18).
void build_scene(u32 w, u32 sp) {
    GameWorld& g = at(w);
    const u32 scene_world = allocate(SCENE_WORLD_SIZE, sp);
    if (scene_world) {
        f_0036f29c(scene_world, 0, 0, 0, sp);
        // This reference belongs to the sceneWorld field; the destructor gives it back through
        // release_counted.
        scene::add_ref(scene_world, sp);
        g.sceneWorld = scene_world;
    }

    // No GameWorld field keeps the background, so the reference taken here lasts only until the
    // end of this function.
    u32 background = allocate(BACKGROUND_SIZE, sp);
    if (background) {
        f_003617ac(background, 0, 0, 0, sp);
        scene::add_ref(background, sp);
        f_003617a4(background, 1, 0, 0, sp);
        f_0036179c(background, 1, 0, 0, sp);
        f_00361794(background, world::tuning_word(T_BACKGROUND, sp), 0, 0, sp);
        if (scene_world) f_0036f1f4(scene_world, background, 0, 0, sp);
    }

    const u32 camera = allocate(GAME_CAMERA_SIZE, sp);
    if (camera) {
        f_0003e544(camera, w, 0, 0, sp);
        // The old handle is saved and released only after the new one is stored, so the field
        // never holds a handle that has already been given up.
        SharedPtr old = g.gameCamera.ptr;
        g.gameCamera.ptr = world::owning(camera, sp);
        shared_release(old, sp);
        f_0003dd7c(camera, world::tuning_word(T_CAMERA_NEAR, sp), world::tuning_word(T_CAMERA_FAR, sp), 0,
                   sp);
        const float width = float(lo32(f_00370f5c(0, 0, 0, 0, sp)));
        // Both sizes become floats before the division: 800 by 480 gives about 1.67, where
        // integers would give 1.
        const float height = float(lo32(f_00370f0c(0, 0, 0, 0, sp)));
        // A display without a height yet gives a square aspect instead of an infinity.
        f_0003dd14(camera, fbits(height > 0.0f ? width / height : 1.0f), 0, 0, sp);
        const u32 node = ref<u32>(camera + GAME_CAMERA_NODE);
        // A failed allocation of the scene world leaves the camera built but unattached.
        if (scene_world && node) {
            f_0036280c(scene_world, node, 0, 0, sp);
            f_0036f224(scene_world, node, 0, 0, sp);
        }
    }

    const u32 root = allocate(GROUP_SIZE, sp);
    if (root) {
        f_0036245c(root, 0, 0, 0, sp);
        scene::add_ref(root, sp);
        g.levelRoot = root;
        if (scene_world) f_0036280c(scene_world, root, 0, 0, sp);
    }

    clear_slots(g.flickerNodes, sp);
    clear_slots(g.markers, sp);
    clear_slots(g.secondaryMarkers, sp);
    clear_slots(g.orientedMarkers, sp);
    clear_slots(g.facingPoints, sp);
    // This vector holds plain node addresses, not counted entries, so moving the end back is
    // enough.
    g.fadeLayerNodes.end = g.fadeLayerNodes.begin;
    clear_slots(g.proximityFades, sp);
    f_00064b74(gaddr(&g.environmentTicker), fbits(0.0f), 0, 0, sp);
    clear_slots(g.textureScrolls, sp);
    clear_slots(g.areaAnimations, sp);
    clear_slots(g.atlasAnimations, sp);
    clear_slots(g.levelPoints, sp);
    clear_slots(g.staticBodies, sp);
    // The options record is global and outlives the world, so the word is reset both here and in
    // the destructor.
    ref<u32>(options_record(sp) + OPTIONS_STATIC_BODIES) = 0;
    f_0021dce4(gaddr(&g.staticShape), 0, 0, 0, sp);

    // Pointers to the three fields let one loop fill them; a failed allocation leaves its field at
    // the 0 set by the constructor, and code that uses the fogs tests for that.
    u32* fogs[3] = {&g.fogA, &g.fogB, &g.fogC};
    for (u32* fog : fogs) {
        const u32 f = allocate(FOG_SIZE, sp);
        if (!f) continue;
        f_003621e8(f, 0, 0, 0, sp);
        scene::add_ref(f, sp);
        *fog = f;
    }
    if (g.fogC) {
        // The integer setting becomes a range symmetric about zero: 50 would pass -50 and 50.
        const float d = float(world::tuning_int(T_FOG_C_DISTANCE, sp));
        f_003621ac(g.fogC, fbits(-d), fbits(d), 0, sp);
        f_003621a4(g.fogC, world::tuning_word(T_FOG_C_COLOUR, sp), 0, 0, sp);
    }

    // Drops the local reference; from here the background lives only as long as something else
    // holds it.
    if (background) scene::release(background, sp);
}

}  // namespace

// Constructor (block, physics dynamics world).
GUEST_FN(f_0022b7a4) {
    const u32 w = r0;
    GameWorld& g = at(w);
    g.vtable = gaddr(vt_GameWorld);
    // The physics world is borrowed: the destructor takes bodies out of it but does not free it.
    g.physicsWorld = r1;
    g.sceneWorld = 0;
    // These must be valid handles before the definition step and build_scene, which release the
    // previous levelDefinition and gameCamera when they store new ones.
    for (SharedSlot* s : {&g.saveSlot, &g.levelMode, &g.gameCamera, &g.levelDefinition, &g.target})
        world::make_empty(*s, sp);
    for (SharedSlot& s : g.levelAssets) world::make_empty(s, sp);
    cu::wstr_empty(g.levelName, sp);
    g.populateState = -1;

    for (ObjectVector* v :
         {&g.allEntities, &g.flag10000Entities, &g.updateEntities, &g.lateUpdateEntities, &g.flag4000Entities,
          &g.sceneEntities, &g.pendingRemovals, &g.checkpoints, &g.timedEvents})
        world::vector_zero(*v);
    // Next and previous both point at the head, which is the empty form that drop_from_lists and
    // free_circular_list stop on.
    g.flag8000Entities[0] = g.flag8000Entities[1] = gaddr(g.flag8000Entities);
    g.nextRecordNumber = 0;
    g.currentCheckpoint = 0;
    g.levelEnded = 0;
    g.endedTime = 0;
    g.endDelayElapsed = 0;
    g.levelRoot = 0;
    g.elapsedTime = 0;

    f_000434ac(gaddr(g.nodeTagHelpers), 0, 0, 0, sp);
    for (ObjectVector* v : {&g.markers, &g.secondaryMarkers, &g.orientedMarkers, &g.facingPoints,
                            &g.fadeLayerNodes, &g.flickerNodes, &g.proximityFades})
        world::vector_zero(*v);

    ticker_init(g.environmentTicker, ENVIRONMENT_WINDOW, sp);
    // The value last applied by f_0021ca04, which does nothing while the ticker stays within its
    // epsilon of this.
    g.environmentValue = world_k::ENVIRONMENT_START;
    for (ObjectVector* v : {&g.textureScrolls, &g.areaAnimations, &g.atlasAnimations}) world::vector_zero(*v);

    g.fogDefaultA = world::tuning_float(T_FOG_DEFAULT_A, sp);
    g.fogDefaultB = world::tuning_float(T_FOG_DEFAULT_B, sp);
    const float window = float(world::tuning_int(T_FOG_WINDOW, sp));
    ticker_init(g.fogTickerA, window, sp);
    ticker_init(g.fogTickerB, window, sp);

    g.fogA = g.fogB = g.fogC = 0;
    g.farPlane = g.nearPlane = 0.0f;
    world::vector_zero(g.staticBodies);
    world::make_empty(g.staticShape, sp);

    f_001a1234(gaddr(g.navGraph), 0, 0, 0, sp);
    g.tintColour = 0x00FFFFFF;
    g.levelColour = 0xFFFFFFFF;
    g.stateMask = 0;
    world::vector_zero(g.levelPoints);
    g.tintAmount = world_k::TINT_START;
    // The list head starts at word 1, not word 0; the destructor must pass this same address to
    // free_circular_list.
    const u32 tint_head = gaddr(&g.tintNodes[1]);
    g.tintNodes[1] = g.tintNodes[2] = tint_head;
    g.tintNodes[3] = 0;
    g.tintNodes[4] = 0;  // the byte and the word that follows it
    g.tintNodes[5] = 0;

    for (int i = 0; i < 9; i++) {
        cu::LocalText name(FIXED_NAMES[i], sp);
        // The field keeps the address of the static literal, not of the temporary text, so it
        // stays valid after the loop and needs no freeing.
        g.fixedNames[i] = gaddr(FIXED_NAMES[i]);
    }

    f_0011ebe0(gaddr(g.pathNetwork), 0, 0, 0, sp);
    // Both helpers are given the world's address only after each has had its own initial call.
    f_00043528(gaddr(g.nodeTagHelpers), w, 0, 0, sp);
    f_0011e764(gaddr(g.pathNetwork), w, 0, 0, sp);

    const u32 definition = allocate(LEVEL_DEFINITION_SIZE, sp);
    // On failure the handle stays empty, a case f_00221c80 checks before reading the checkpoint
    // tree.
    if (definition) {
        f_00103300(definition, 0, 0, 0, sp);
        SharedPtr old = g.levelDefinition.ptr;
        g.levelDefinition.ptr = world::owning(definition, sp);
        shared_release(old, sp);
    }

    // Has to come after the initialisation above, since it clears vectors, sets a ticker and
    // replaces handles that must already be valid.
    build_scene(w, sp);
    return ret(w);
}

// Destructor.
GUEST_FN(f_0022518c) {
    const u32 w = r0;
    GameWorld& g = at(w);
    // As in any C++ destructor, virtual calls made from here on use this class's table.
    g.vtable = gaddr(vt_GameWorld);
    // Must come first: a removal request uses the target, physics world, node helpers, path
    // network and pending list, all of which have to be intact.
    f_002250d4(w, 0, 0, 0, sp);
    placed_parts::forget(w, sp);
    for (u32 e = g.staticBodies.begin; e != g.staticBodies.end; e += sizeof(SharedSlot)) {
        const u32 holder = ref<SharedSlot>(e).ptr.obj;
        // The holder's first word is the physics object. It is taken out of the physics world
        // while the holder still exists, as freeing staticBodies further down releases the
        // holders.
        if (holder && g.physicsWorld) world_remove_object(g.physicsWorld, ref<u32>(holder));
    }
    ref<u32>(options_record(sp) + OPTIONS_STATIC_BODIES) = 0;

    f_0011ec18(gaddr(g.pathNetwork), 0, 0, 0, sp);
    free_circular_list(gaddr(&g.tintNodes[1]), sp);
    cu::slot_vector_free(g.levelPoints, sp);
    f_001a1378(gaddr(g.navGraph), 0, 0, 0, sp);
    shared_release(g.staticShape.ptr, sp);
    cu::slot_vector_free(g.staticBodies, sp);

    release_counted(g.fogC, sp);
    release_counted(g.fogB, sp);
    release_counted(g.fogA, sp);
    f_00064e14(gaddr(&g.fogTickerB), 0, 0, 0, sp);
    f_00064e14(gaddr(&g.fogTickerA), 0, 0, 0, sp);
    cu::slot_vector_free(g.atlasAnimations, sp);
    cu::slot_vector_free(g.areaAnimations, sp);
    cu::slot_vector_free(g.textureScrolls, sp);
    f_00064e14(gaddr(&g.environmentTicker), 0, 0, 0, sp);
    cu::slot_vector_free(g.proximityFades, sp);
    cu::slot_vector_free(g.flickerNodes, sp);
    world::ptr_free(g.fadeLayerNodes, sp);
    cu::slot_vector_free(g.facingPoints, sp);
    cu::slot_vector_free(g.orientedMarkers, sp);
    cu::slot_vector_free(g.secondaryMarkers, sp);
    cu::slot_vector_free(g.markers, sp);

    f_00044250(gaddr(g.nodeTagHelpers), 0, 0, 0, sp);
    // Array elements go from index 6 down to 0, the reverse of the order in which the constructor
    // made them.
    for (int i = 6; i >= 0; i--) shared_release(g.levelAssets[i].ptr, sp);
    release_counted(g.levelRoot, sp);

    f_0021d4c0(gaddr(&g.timedEvents), 0, 0, 0, sp);
    cu::slot_vector_free(g.checkpoints, sp);
    shared_release(g.target.ptr, sp);
    world::ptr_free(g.pendingRemovals, sp);
    // Only the separately allocated nodes are freed; the head lies inside the world block.
    free_circular_list(gaddr(g.flag8000Entities), sp);
    world::ptr_free(g.flag4000Entities, sp);
    world::ptr_free(g.lateUpdateEntities, sp);
    world::ptr_free(g.updateEntities, sp);
    world::ptr_free(g.flag10000Entities, sp);
    world::ptr_free(g.sceneEntities, sp);
    // The plain-pointer lists are freed before this one, whose counted handles may be what keeps
    // an entity alive.
    cu::slot_vector_free(g.allEntities, sp);

    shared_release(g.levelDefinition.ptr, sp);
    cu::wstr_free(g.levelName, sp);
    shared_release(g.gameCamera.ptr, sp);
    shared_release(g.levelMode.ptr, sp);
    shared_release(g.saveSlot.ptr, sp);
    release_counted(g.sceneWorld, sp);
    return ret(w);
}

// Deleting destructor.
GUEST_FN(f_00225644) {
    // The destructor reads the block's fields, so the storage can be freed only after it returns.
    f_0022518c(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// Reset the static collision object (SharedPtr): a held object is released and the pointer
// becomes a null one with an owning block of its own.
GUEST_FN(f_0021dce4) {
    SharedPtr& p = ref<SharedPtr>(r0);
    // An already empty pointer keeps its present control block, so repeated resets allocate
    // nothing; build_scene's call takes this path on a new world.
    if (!p.obj) return ret(r0);
    SharedPtr old = p;
    p = world::owning(0, sp);
    shared_release(old, sp);
    return ret(r0);
}

// Destroy the timed events (vector): each name's storage and each handle, then the storage.
GUEST_FN(f_0021d4c0) {
    world::timed_events_clear(ref<ObjectVector>(r0), true, sp);
    return ret(r0);
}

// The navigation graph's two list heads, each pointing at itself.
GUEST_FN(f_001a1234) {
    // The heads sit 12 bytes apart but only the two link words of each are written; the word at +8
    // is left as it was.
    for (u32 head : {r0, r0 + 12}) ref<u32>(head) = ref<u32>(head + 4) = head;
    return ret(r0);
}
