// Level start: the level's registry record, definition and level mode, its environment assets,
// and the population of the world, fresh or from the save slot, after a level reset. Also the
// scene set-up that spawns the entities of the named marker nodes.
#include "game/core/types.h"
#include "game/scene/scene_types.h"
#include "game/world/scope_token.h"
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;
using world::entity;

// These are byte offsets from the address of a registry record. At the first two and at
// RECORD_KIND sits a string, which level start passes on by address rather than by value.
constexpr u32 RECORD_DEFINITION = 60, RECORD_SCENE = 80, RECORD_KIND = world::LEVEL_RECORD_KIND;
constexpr u32 STORY_MODE_SIZE = 172, MODE_SIZE = 76;
// Unlike the offsets above, these number the entries of the level mode's virtual table and are
// used only through vcall.
constexpr u32 MODE_AFTER_ASSETS = 2, MODE_MUSIC = 3, MODE_NEAR = 7, MODE_FAR = 8, MODE_FOV = 9;
// Despite the prefix, these are byte offsets into the save slot object, not virtual table entries.
constexpr u32 SLOT_ENTITY_RECORDS = 264, SLOT_REFRESH_ITEMS = 224;
constexpr u32 CONTROLLER_BYTE = 496;
constexpr u32 ENTITY_MARKER_VARIANT = 372;
constexpr u32 T_ENV_A0 = 820, T_ENV_A1 = 824, T_ENV_B0 = 828, T_ENV_B1 = 832;
constexpr s32 GROUP_CLASS = 9;

// A string that lives as long as its C++ scope. It is handed on through addr() rather than copied,
// because each instance frees its storage on destruction, including on early returns.
struct Text {
    WString s{};
    u32 sp;
    Text(u32 sp_) : sp(sp_) { cu::wstr_empty(s, sp); }
    ~Text() { cu::wstr_free(s, sp); }
    u32 addr() { return gaddr(&s); }
};

// prefix + the units of `tail` into `out`.
void join(WString& out, const char16_t* prefix, u32 tail, u32 sp) {
    // The result is assembled in a host string before `out` is freed, so `tail` may lie in the
    // storage being replaced. `out` must already be a valid string. The tail is measured by its
    // begin and end, two bytes a unit: a range of 6 bytes adds three units.
    std::u16string t;
    for (const char16_t* p = prefix; *p; p++) t += *p;
    const WString& w = ref<WString>(tail);
    for (u32 a = w.begin; a < w.end; a += 2) t += ref<char16_t>(a);
    cu::wstr_free(out, sp);
    cu::wstr_literal(out, t.c_str(), sp);
}

bool text_is(u32 s, const char16_t* lit, u32 sp) {
    cu::LocalText l(lit, sp);
    return cu::wstr_equal(s, l.addr(), sp);
}

// A diagnostic scope on the level log channel, named by `name`; it records nothing.
struct Scope {
    ScopeToken token{};
    u32 sp;
    Scope(u32 name, u32 sp_) : sp(sp_) {
        // The call is made for its side effect: the log channel exists before the token is opened.
        // The destructor closes the token on each way out of the enclosing function.
        f_0022728c(0, 0, 0, 0, sp);
        f_001a3570(gaddr(&token), name, 0, 0, sp);
    }
    ~Scope() { f_001a3588(gaddr(&token), 0, 0, 0, sp); }
};

u32 controller(u32 sp) { return lo32(f_0017c790(0, 0, 0, 0, sp)); }

// `fetch` fills `got` with a reference of its own, which is dropped at the end whether or not the
// slot changed. If the slot already holds the same object it is left alone; otherwise the slot
// takes the new object first and the old one is released last, so a destructor run by that release
// finds the slot already updated.
void assign_asset(SharedSlot& slot, u64 (*fetch)(u32, u32, u32, u32, u32), u32 a, u32 b, u32 sp) {
    SharedSlot got{};
    fetch(gaddr(&got), a, b, 0, sp);
    if (got.ptr.obj != slot.ptr.obj) {
        SharedPtr old = slot.ptr;
        shared_copy(slot.ptr, got.ptr);
        shared_release(old, sp);
    }
    shared_release(got.ptr, sp);
}

// A texture definition of a loaded scene object into an asset slot.
void texture_into(SharedSlot& slot, u32 object, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    assign_asset(slot, f_0035a77c, object, n.addr(), sp);
}
// Works like texture_into, but the source asked for the named asset is the controller instead of a
// loaded scene object.
void control_into(SharedSlot& slot, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    assign_asset(slot, f_0006a2a0, controller(sp), n.addr(), sp);
}
// The caller owns the reference in the returned slot and has to release it, as load_environment
// does once it has fetched its textures.
SharedSlot load_object(const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    SharedSlot s{};
    f_0035c844(gaddr(&s), n.addr(), 0, 0, sp);
    return s;
}

void load_environment(GameWorld& g, u32 scene_file, u32 sp) {
    using namespace world_k;
    // Night and cave scenes fill slots 3 to 6, and a scene file matching neither name fills slots
    // 0 to 2 with the day set. The branch taken does not touch the slots of the other set.
    SharedSlot* a = g.levelAssets;
    const bool night = text_is(scene_file, SCENE_NIGHT, sp),
               cave = !night && text_is(scene_file, SCENE_CAVE, sp);
    if (night || cave) {
        SharedSlot obj = load_object(night ? ENV_NIGHT_OBJECT : ENV_CAVE_OBJECT, sp);
        texture_into(a[3], obj.ptr.obj, ENV_GLOW, sp);
        control_into(a[4], night ? CONTROL_NIGHT_A : CONTROL_CAVE_A, sp);
        control_into(a[5], night ? CONTROL_NIGHT_B : CONTROL_CAVE_B, sp);
        texture_into(a[6], obj.ptr.obj, ENV_HAZE, sp);
        shared_release(obj.ptr, sp);
        return;
    }
    SharedSlot day = load_object(ENV_DAY_OBJECT, sp);
    texture_into(a[0], day.ptr.obj, ENV_SKY, sp);
    texture_into(a[1], day.ptr.obj, ENV_CLOUDS, sp);
    SharedSlot sky = load_object(ENV_SKY_OBJECT, sp);
    texture_into(a[2], sky.ptr.obj, ENV_STARS, sp);
    shared_release(sky.ptr, sp);
    shared_release(day.ptr, sp);
}

// The virtual call returns the float as raw bits in the low word, so the word is reinterpreted,
// not converted: 0x3F800000 becomes 1.0.
float mode_float(u32 mode, u32 slot, u32 sp) { return asf(lo32(vcall(mode, slot, 0, 0, 0, sp))); }

}  // namespace

// Level log channel: made on first use; nothing is written to it.
GUEST_FN(f_0022728c) {
    // The static keeps one channel for all later calls. If the block cannot be allocated it stays
    // 0, and the next call tries again.
    static u32 channel = 0;
    if (channel) return ret(channel);
    cu::LocalText name(u"World", sp);
    const u32 block = cu::alloc_object(204, sp);
    if (block) channel = lo32(f_00324424(block, name.addr(), 0, 0, StackArgs(sp, {0}).sp));
    return ret(channel);
}

// Level start (world, level name, save slot).
GUEST_FN(f_0022a9f0) {
    const u32 w = r0, name = r1;
    GameWorld& g = at(w);
    Text scope_name(sp);
    join(scope_name.s, world_k::LEVEL_LOG_PREFIX, name, sp);
    Scope scope(scope_name.addr(), sp);

    // The populate functions below move this to 1 (fresh) or 2 (from the save), then to 3 when
    // they finish. A start that returns early leaves it at 0.
    g.populateState = 0;
    // A caller may pass the world's own levelName, in which case there is nothing to copy and the
    // string is not assigned to itself.
    if (name != gaddr(&g.levelName)) cu::wstr_assign(g.levelName, name, sp);
    const SharedPtr& slot = ref<SharedPtr>(r2);
    if (slot.obj != g.saveSlot.ptr.obj) {
        SharedPtr old = g.saveSlot.ptr;
        shared_copy(g.saveSlot.ptr, slot);
        shared_release(old, sp);
    }

    const u32 registry = lo32(f_00107bd8(0, 0, 0, 0, sp));
    // A level the registry does not know is not started.
    const u32 record = world::level_record(registry, name, sp);
    // By now the world already has the new level name and save slot, while the level mode is still
    // the previous one.
    if (!record) return ret(r0);

    Text file(sp);
    join(file.s, world_k::DEFINITION_FOLDER, record + RECORD_DEFINITION, sp);
    if (g.levelDefinition.ptr.obj) f_001076f4(g.levelDefinition.ptr.obj, file.addr(), 0, 0, sp);

    const u32 kind = record + RECORD_KIND;
    // A kind without a level mode stops the start cleanly.
    if (text_is(kind, world_k::KIND_NONE, sp)) return ret(r0);
    // Any kind that is neither story nor arena takes the third constructor further down. Arena and
    // that default share the smaller object size; only story needs the larger one.
    const bool story = text_is(kind, world_k::KIND_STORY, sp),
               arena = !story && text_is(kind, world_k::KIND_ARENA, sp);
    const u32 mode = cu::alloc_object(story ? STORY_MODE_SIZE : MODE_SIZE, sp);
    if (!mode) return ret(r0);
    if (story)
        f_0004b800(mode, w, 0, 0, sp);
    else if (arena)
        f_0004a4a0(mode, w, 0, 0, sp);
    else
        f_0004a618(mode, w, 0, 0, sp);
    // The new mode is fully constructed before it replaces the old one, so the world still points
    // at the previous mode while the constructor runs. The old mode is released only after the
    // swap.
    SharedPtr old = g.levelMode.ptr;
    g.levelMode.ptr = world::owning(mode, sp);
    shared_release(old, sp);

    // Both planes come from the mode just installed, so these reads have to follow its
    // construction.
    g.nearPlane = mode_float(mode, MODE_NEAR, sp);
    g.farPlane = mode_float(mode, MODE_FAR, sp);
    g.levelColour = lo32(f_001080f4(registry, name, 0, 0, sp));

    WString scene_file{};
    cu::wstr_copy(scene_file, record + RECORD_SCENE, sp);
    load_environment(g, gaddr(&scene_file), sp);
    cu::wstr_free(scene_file, sp);

    // This hook runs between the loading of the environment assets and the population, so the mode
    // finds the assets in place but not yet the new population.
    vcall(mode, MODE_AFTER_ASSETS, 0, 0, 0, sp);
    // Both branches begin with the level reset f_00224f68 and end with populateState 3; they
    // differ in where the entities and the checkpoint come from.
    if (world::has_progress(g, sp))
        f_00229684(w, 0, 0, 0, sp);
    else
        f_00229e30(w, 0, 0, 0, sp);
    return ret(r0);
}

// Level reset (world): the world emptied for a new population.
GUEST_FN(f_00224f68) {
    const u32 w = r0;
    GameWorld& g = at(w);
    f_00224e84(w, 0, 0, 0, sp);
    cu::slot_vector_clear(g.checkpoints, sp);
    g.levelEnded = 0;
    g.endedTime = 0;
    g.endDelayElapsed = 0;
    g.stateMask = 0;
    // Float arguments travel in integer registers, so 0.0f is passed as its bit pattern; the same
    // is done with 1.0f below.
    f_00064b74(gaddr(&g.environmentTicker), fbits(0.0f), 0, 0, sp);
    g.environmentValue = world_k::ENVIRONMENT_START;
    f_0021ca04(w, 0, 0, 0, sp);
    g.tintAmount = 0.0f;
    g.tintColour = 0xFFFFFFFF;
    // The root is given the same opaque white that tintColour was just set to, which keeps the
    // stored tint and the scene in step.
    if (g.levelRoot) f_00058c84(g.levelRoot, 0xFFFFFFFF, 1, 0, sp);
    f_0021d5b0(w, 0, 0, 0, sp);
    world::timed_events_clear(g.timedEvents, false, sp);
    f_00043fd8(gaddr(g.nodeTagHelpers), 1, fbits(1.0f), 0, sp);
    if (const u32 camera = g.gameCamera.ptr.obj) {
        f_0003ffc8(camera, 2, 0, 0, sp);
        // The field of view goes from the mode to the camera as an untouched word, so no float
        // conversion belongs here. The camera and the mode are tested separately because either
        // may be absent.
        if (g.levelMode.ptr.obj)
            f_0003dd48(camera, lo32(vcall(g.levelMode.ptr.obj, MODE_FOV, 0, 0, 0, sp)), 0, 0, sp);
        f_0003cdac(camera, 1, 0, 0, sp);
    }
    f_0011e97c(gaddr(g.pathNetwork), 0, 0, 0, sp);
    if (g.levelMode.ptr.obj) {
        const u32 music = lo32(vcall(g.levelMode.ptr.obj, MODE_MUSIC, 0, 0, 0, sp));
        f_001c9958(lo32(f_001c97e8(0, 0, 0, 0, sp)), music, 0, 0, sp);
    }
    ref<u8>(controller(sp) + CONTROLLER_BYTE) = 0;
    return ret(r0);
}

// Rewind animated nodes (world): the level points that ask for it go back to time 0.
GUEST_FN(f_0021d5b0) {
    // Only points with bit 4 or 5 set in their first word are rewound: 0x24 passes because 0x24 &
    // 0x30 is 0x20, while 0x0C is skipped. The words at 68 and 72 are tested one by one, since a
    // point may have no animation player; f_00222044 gives one only to perch and patrol points.
    const ObjectVector& points = at(r0).levelPoints;
    for (u32 i = 0; i < cu::slot_vector_size(points); i++) {
        const u32 p = cu::slot_at(points, i).ptr.obj;
        if (!p || !(ref<u32>(p) & 0x30)) continue;
        if (const u32 node = ref<u32>(p + 68)) f_00368574(node, 0, 0, 0, sp);
        if (const u32 player = ref<u32>(p + 72)) f_00051884(player, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Assign zones (world): every entity that may have one gets the zone that contains it.
GUEST_FN(f_0021e63c) {
    const u32 w = r0;
    const ObjectVector& all = at(w).allEntities;
    // The size is read once, so the calls made in this loop must not shrink the list.
    const u32 n = cu::slot_vector_size(all);
    for (u32 i = 0; i < n; i++) {
        const u32 e = cu::slot_at(all, i).ptr.obj;
        if (entity(e).flags & EF_NO_BODY) continue;
        bool excluded = false;
        // One positive answer from the three queries is enough to exclude the entity, and the
        // remaining ones are then not asked. Only the low byte counts as the answer: 0x100 reads
        // as no, 0x101 as yes.
        for (u32 slot : {u32(EntitySlot::CarryQuery), u32(EntitySlot::ContactQuery), 10u})
            excluded = excluded || (lo32(vcall(e, slot, 0, 0, 0, sp)) & 0xFF);
        if (excluded) continue;
        const u32 pos = lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp));
        // An entity for whose position no zone is found keeps whatever zone it had, because the
        // setter is not called with 0.
        if (const u32 zone = lo32(f_0021e3ec(w, pos, 0, 0, sp))) f_00178054(e, zone, 0, 0, sp);
    }
    return ret(r0);
}

// Populate fresh (world).
GUEST_FN(f_00229e30) {
    const u32 w = r0;
    GameWorld& g = at(w);
    g.populateState = 1;
    // The reset comes before everything else here, because it would undo later steps: it clears
    // the checkpoints, the timed events and the tint.
    f_00224f68(w, 0, 0, 1, sp);
    f_0021e63c(w, 0, 0, 0, sp);
    const u32 slot = g.saveSlot.ptr.obj;
    if (slot) f_001b444c(slot, w, 0, 0, sp);
    if (const u32 player = g.target.ptr.obj) {
        f_0018edd4(player, lo32(f_00187a84(player, 0, 0, 0, sp)), 0, 0, sp);
        f_0018884c(player, lo32(f_0018740c(player, 0, 0, 0, sp)), 0, 0, sp);
        // A one-time request held in the save slot: it is cleared once served, so the next
        // population does not repeat it. Without a player it is not reached and stays set.
        if (slot && ref<u8>(slot + SLOT_REFRESH_ITEMS)) {
            f_00194624(player, 0, 0, 0, sp);
            ref<u8>(slot + SLOT_REFRESH_ITEMS) = 0;
        }
    }
    cu::LocalText start(world_k::START_CHECKPOINT, sp);
    // The lookup may answer 0; the level is then still populated, but no checkpoint is activated
    // or reported to the controller.
    g.currentCheckpoint = lo32(f_0021de88(w, start.addr(), 0, 0, sp));
    if (g.currentCheckpoint) {
        f_0010ece0(g.currentCheckpoint, 0, 0, 0, sp);
        f_0006d530(controller(sp), g.currentCheckpoint, 0, 0, sp);
    }
    f_0021d634(w, 0, 0, 0, sp);
    if (g.target.ptr.obj) f_00193c80(g.target.ptr.obj, 0, 0, 0, sp);
    g.populateState = 3;
    return ret(r0);
}

// Populate from the save (world).
GUEST_FN(f_00229684) {
    using namespace world_k;
    const u32 w = r0;
    GameWorld& g = at(w);
    g.populateState = 2;
    f_00224f68(w, 0, 0, 2, sp);
    const u32 slot = g.saveSlot.ptr.obj;
    if (slot) {
        f_001b444c(slot, w, 0, 0, sp);
        const u32 records = slot + SLOT_ENTITY_RECORDS;
        const u32 n = lo32(f_0033bef0(records, 0, 0, 0, sp));
        // The keys are built once outside the loop, because each record is tested against the same
        // four strings.
        cu::LocalText marker_key(SAVED_MARKER_KEY, sp), type_key(SAVED_TYPE_KEY, sp);
        cu::LocalText transform_key(SAVED_TRANSFORM_KEY, sp), skipped(SAVED_SKIPPED_RECORD, sp);
        for (u32 i = 0; i < n; i++) {
            u32 element[4] = {0, u32(-1), u32(-1), 0};
            // The record is reached in two steps: the index gives an element, the element gives
            // its key, and the key then looks up the node that holds the saved values.
            f_0033bf5c(gaddr(element), records, i, 0, sp);
            Text key(sp);
            f_0033bbb8(key.addr(), gaddr(element), 0, 0, sp);
            if (cu::wstr_equal(key.addr(), skipped.addr(), sp)) continue;
            u32 node[4] = {0, u32(-1), u32(-1), 0};
            f_0033d24c(gaddr(node), records, key.addr(), 0, sp);
            // Only records carrying the marker key describe an entity to spawn; the others are
            // passed over.
            if (!(lo32(f_0033be6c(gaddr(node), marker_key.addr(), 0, 0, sp)) & 0xFF)) continue;
            Text type_name(sp), none(sp);
            f_0009b5f4(type_name.addr(), gaddr(node), type_key.addr(), none.addr(), sp);
            float m[16];
            // A saved transform is optional: a record without one is still spawned, with the
            // matrix filled in below.
            if (lo32(f_0033be6c(gaddr(node), transform_key.addr(), 0, 0, sp)) & 0xFF) {
                f_001afdf4(gaddr(m), gaddr(node), transform_key.addr(), 0, sp);
            } else {
                for (int k = 0; k < 16; k++) m[k] = (k == 0 || k == 5 || k == 10) ? MATRIX_ONE : MATRIX_ZERO;
            }
            const u32 type = lo32(f_0018459c(type_name.addr(), 0, 0, 0, sp));
            SharedPtr h{};
            f_00226160(gaddr(&h), w, type, gaddr(m), sp);
            // The new entity is given the key of the record it came from. The spawn may yield no
            // object, hence the test; the local handle is released on each pass either way.
            if (h.obj) f_00178628(h.obj, key.addr(), 0, 0, sp);
            shared_release(h, sp);
        }
    }
    // This is a second pass so that each entity's hook runs when all saved records have been
    // spawned. The size is read again on each turn, so entities appended by a hook are visited
    // too.
    for (u32 i = 0; i < cu::slot_vector_size(g.allEntities); i++)
        vcall(cu::slot_at(g.allEntities, i).ptr.obj, EntitySlot::AfterLoad, 0, 0, 0, sp);
    // Zones are assigned after the spawning and the hooks, so that restored entities get one as
    // well.
    f_0021e63c(w, 0, 0, 0, sp);
    if (g.target.ptr.obj) f_00193c80(g.target.ptr.obj, 0, 0, 0, sp);
    // A checkpoint already set at this point is kept and reported to the controller; the start
    // checkpoint is only the fallback. A fresh population looks up the start checkpoint
    // regardless.
    if (g.currentCheckpoint) {
        f_0006d530(controller(sp), g.currentCheckpoint, 0, 0, sp);
    } else {
        cu::LocalText start(START_CHECKPOINT, sp);
        f_0021df2c(w, start.addr(), 0, 0, sp);
    }
    g.populateState = 3;
    return ret(r0);
}

// Scene set-up (world): environment nodes, fog, the marker entities, tint nodes, navigation.
GUEST_FN(f_0022a5a8) {
    using namespace world_k;
    const u32 w = r0;
    GameWorld& g = at(w);
    cu::LocalText scope_name(SCENE_SETUP_SCOPE, sp);
    Scope scope(scope_name.addr(), sp);
    {
        cu::LocalText a(ENV_NODE_A, sp), b(ENV_NODE_B, sp);
        f_00221e68(w, a.addr(), world::tuning_word(T_ENV_A0, sp), world::tuning_word(T_ENV_A1, sp), sp);
        f_00221e68(w, b.addr(), world::tuning_word(T_ENV_B0, sp), world::tuning_word(T_ENV_B1, sp), sp);
    }
    f_002259b4(w, g.levelRoot, 0, 0, sp);
    // Each table row leads to one f_0022a324 call, so a row whose marker name does not occur in
    // the scene simply spawns nothing.
    for (const MarkerSpawn& m : MARKER_SPAWNS) {
        cu::LocalText name(m.name, sp);
        f_0022a324(w, m.type, name.addr(), m.variant, sp);
    }
    // This and the next step follow the marker loop, so they work on a scene from which the used
    // marker nodes have already been taken.
    f_0005919c(gaddr(g.tintNodes), g.levelRoot, 0, 0, sp);
    f_00222404(w, 0, 0, 0, sp);
    return ret(r0);
}

// Spawn at markers (world, type, marker name, variant): one entity for all nodes of that name,
// whose nodes then leave the scene (with a group they leave empty).
GUEST_FN(f_0022a324) {
    const u32 w = r0, type = r1, name = r2, variant = r3;
    GameWorld& g = at(w);
    Text scope_name(sp);
    join(scope_name.s, world_k::MARKER_SCOPE_PREFIX, name, sp);
    Scope scope(scope_name.addr(), sp);
    ObjectVector nodes{};
    f_00058a3c(gaddr(&nodes), g.levelRoot, name, 0, sp);
    const u32 count = world::ptr_count(nodes);
    // Without a matching node neither a shape nor an entity is made, so a level may lack any of
    // the markers.
    if (count == 0) {
        world::ptr_free(nodes, sp);
        return ret(r0);
    }
    SharedSlot shape{};
    // All nodes of the name are merged into a single collision mesh. This has to happen before
    // they are detached below, because f_001a5df4 places the vertices through each mesh's
    // transform relative to the reference node. Meshes without usable geometry are left out of the
    // shape.
    f_001a5df4(gaddr(&shape), gaddr(&nodes), 0, 0, sp);
    const u32 m = lo32(f_000b97e4(0, 0, 0, 0, sp));
    SharedPtr h{};
    f_00226160(gaddr(&h), w, type, m, sp);
    if (h.obj) {
        f_00178598(h.obj, gaddr(&shape), 0, 0, sp);
        f_001783c4(h.obj, 0, 0, 0, sp);
        // The variant is written at a raw offset that is meaningful only for this class. Without
        // the test, another entity type would have some other part of its memory overwritten.
        if (lo32(vcall(h.obj, EntitySlot::IsA, world_k::MARKER_CLASS_ID, 0, 0, sp)) & 0xFF)
            ref<u32>(h.obj + ENTITY_MARKER_VARIANT) = variant;
    }
    for (u32 i = 0; i < count; i++) {
        const u32 node = world::ptr_at(nodes, i);
        // The extra reference keeps the node alive while it is detached, and the parent is read
        // first because detaching ends that link.
        scene::add_ref(node, sp);
        const u32 parent = ref<Node>(node).parent;
        if (parent && scene::class_id(parent, sp) == GROUP_CLASS) {
            f_000590c4(node, 0, 0, 0, sp);
            const Group& group = ref<Group>(parent);
            // Take a group holding two marker nodes: after the first is removed one child is left
            // and the group stays; removing the second empties it, and the group leaves the scene
            // too.
            if (group.children_end == group.children_begin) f_000590c4(parent, 0, 0, 0, sp);
        }
        scene::release(node, sp);
    }
    // These releases give back the references held by the node list itself, apart from the
    // temporary ones taken in the loop above. The list's storage is freed only afterwards, since
    // the loop still reads from it.
    for (u32 i = 0; i < count; i++) scene::release(world::ptr_at(nodes, i), sp);
    world::ptr_free(nodes, sp);
    shared_release(h, sp);
    shared_release(shape.ptr, sp);
    return ret(r0);
}
