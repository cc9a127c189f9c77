// Spawning: every entity of a level is made here, by type id or by a placement's type name,
// entered into the membership lists its flag word chooses, put into the scene and the physics
// world, and answered as a counted handle. Also the fog of the level's meshes and the lookup of
// the zone that contains a point.
#include <cmath>

#include "game/camera/ordered_tables.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;
using world::entity;

constexpr u32 MODEL_NODE = 8;
constexpr s32 BLEND_MODULATE = 66;
constexpr u32 ZONE_SPAWN_MODE = 3;
constexpr u32 TYPE_PLAYER = 1, TYPE_SINGLETON = 109, TYPE_AREA_HELPER = 12, TYPE_NOT_ENTITY = 114;
constexpr u32 ENTITY_AREA_HELPER = 628;  // the type-12 entity's tagged helper

// Placement records of a level definition: the record name, the transform and the type name.
constexpr u32 PLACEMENT_NAME = 12, PLACEMENT_TRANSFORM = 52, PLACEMENT_TYPE = 116;

// Appends a counted copy of `h` to the world's entity list; growth goes through the list insert.
void append_entry(ObjectVector& all, const SharedPtr& h, u32 sp) {
    SharedSlot s{};
    shared_copy(s.ptr, h);
    if (all.end != all.cap_end) {
        ref<SharedSlot>(all.end) = s;
        all.end += sizeof(SharedSlot);
        return;
    }
    f_001c4cac(gaddr(&all), all.end, gaddr(&s), 0, sp);
    shared_release(s.ptr, sp);
}

void append_circular(u32 head, u32 e, u32 sp) {
    const u32 node = cu::global_new(12, sp);
    if (!node) return;
    const u32 tail = ref<u32>(head + 4);
    ref<u32>(node) = head;
    ref<u32>(node + 4) = tail;
    ref<u32>(node + 8) = e;
    ref<u32>(tail) = node;
    ref<u32>(head + 4) = node;
}

u32 flags(u32 e) { return entity(e).flags; }
bool test(u32 e, u32 slot, u32 sp, u32 a = 0, u32 b = 0) {
    return (lo32(vcall(e, slot, a, b, 0, sp)) & 0xFF) != 0;
}
bool is_class(u32 e, u32 id, u32 sp) { return test(e, EntitySlot::IsA, sp, id); }

// Lists, scene and physics per the flag word (read anew before each step).
void enter_lists(u32 w, u32 e, u32 sp) {
    GameWorld& g = at(w);
    if (flags(e) & EF_ACTOR) world::ptr_push(g.flag10000Entities, e, sp);
    if (!(flags(e) & EF_NO_UPDATE)) world::ptr_push(g.updateEntities, e, sp);
    if (flags(e) & EF_POST_UPDATE) world::ptr_push(g.lateUpdateEntities, e, sp);
    if (flags(e) & EF_LIST_C) world::ptr_push(g.flag4000Entities, e, sp);
    if (!(flags(e) & EF_NO_MODEL)) {
        world::ptr_push(g.sceneEntities, e, sp);
        const u32 model = entity(e).model.ptr.obj;
        const u32 node = model ? ref<u32>(model + MODEL_NODE) : 0;
        if (g.sceneWorld && node) f_0036280c(g.sceneWorld, node, 0, 0, sp);
        f_0017802c(e, 0, 0, 0, sp);
        if (!(flags(e) & EF_OWN_APPEARANCE)) f_002259b4(w, node, 0, 0, sp);
    }
    if (flags(e) & EF_LIST_D) append_circular(gaddr(g.flag8000Entities), e, sp);
}

void add_body(u32 w, u32 e) {
    const Entity& en = entity(e);
    const u32 body = en.body.ptr.obj;
    const u32 pw = at(w).physicsWorld;
    if (!body || !pw) return;
    // Adding a body gives it the world's gravity acceleration, which is then applied again
    // through the gravity setter (the force follows the body's mass).
    btRigidBody* b = body_of(body);
    world_add_body(pw, body, en.collisionGroup, en.collisionMask);
    b->setGravity(b->getGravity());
}

// The zone that contains `point` by zone test `slot`, or 0.
u32 zone_containing(u32 w, u32 point, u32 slot, u32 sp) {
    const ObjectVector& all = at(w).allEntities;
    const u32 n = cu::slot_vector_size(all);
    for (u32 i = 0; i < n; i++) {
        const u32 e = cu::slot_at(all, i).ptr.obj;
        if (!test(e, slot, sp)) continue;
        // The box record: corners at +16 (minimum) and +32 (maximum).
        alignas(16) u32 box[13] = {};
        call_ind(ref<u32>(ref<u32>(e) + 4 * EntitySlot::Bounds), gaddr(box), e, 0, 0, sp);
        if (lo32(f_00041db8(gaddr(box), point, 0, 0, sp)) == 0) return e;
    }
    return 0;
}

// A 4x4 matrix with the identity as its rotation and `pos` as its fourth row, turned so that
// `axis` points along `dir`.
void aimed_matrix(float m[16], u32 pos, const float axis[4], u32 dir, u32 sp) {
    using world_k::MATRIX_ONE;
    using world_k::MATRIX_ZERO;
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? MATRIX_ONE : MATRIX_ZERO;
    for (int i = 0; i < 4; i++) m[12 + i] = ref<float>(pos + 4 * i);
    alignas(16) float q[4];
    f_0017b114(gaddr(q), gaddr(axis), dir, 0, sp);
    f_00103068(gaddr(m), gaddr(q), 0, 0, sp);
}

u64 spawn_aimed(u32 out, u32 w, u32 type, u32 pos, u32 dir, const float axis[4], u32 sp) {
    alignas(16) float m[16];
    aimed_matrix(m, pos, axis, dir, sp);
    return f_00226160(out, w, type, gaddr(m), sp);
}

}  // namespace

// Spawn (result handle, world, type id, transform float[16]; stack: placement slot).
GUEST_FN(f_00225b94) {
    const u32 out = r0, w = r1, type = r2, transform = r3, placement = stack_arg(sp, 0);
    GameWorld& g = at(w);
    const u32 e = lo32(f_00179264(w, type, 0, 0, sp));
    if (!e) {
        world::empty_handle(out, sp);
        return ret(out);
    }
    SharedPtr& handle = ref<SharedPtr>(out);
    handle = world::owning(e, sp);
    Entity& en = entity(e);

    if (type == TYPE_PLAYER) {
        SharedPtr player{};
        if (is_class(e, world_k::PLAYER_CLASS_ID, sp))
            shared_copy(player, handle);
        else
            cu::shared_empty(player, sp);
        if (player.obj != g.target.ptr.obj) {
            SharedPtr old = g.target.ptr;
            g.target.ptr = player;
            shared_release(old, sp);
        } else {
            shared_release(player, sp);
        }
    }
    if (placement) {
        const SharedPtr& p = ref<SharedPtr>(placement);
        if (p.obj != en.placement.ptr.obj) {
            SharedPtr old = en.placement.ptr;
            shared_copy(en.placement.ptr, p);
            shared_release(old, sp);
        }
    }
    vcall(e, EntitySlot::Build, 0, 0, 0, sp);
    f_0017edf8(e, transform, 0, 0, sp);
    append_entry(g.allEntities, handle, sp);
    enter_lists(w, e, sp);
    if (!(flags(e) & (EF_NO_BODY | EF_BODY_NOT_ADDED))) add_body(w, e);
    if (g.populateState == 3 && !(flags(e) & EF_NO_BODY) &&
        !test(e, EntitySlot::SpawnModeQuery, sp, 0, ZONE_SPAWN_MODE)) {
        const u32 pos = lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp));
        if (const u32 zone = lo32(f_0021e338(w, pos, 0, 0, sp))) f_00178054(e, zone, 0, 0, sp);
    }
    if (flags(e) & EF_ANIMATED) f_00043c84(gaddr(g.nodeTagHelpers), e, 0, 0, sp);
    f_00178014(e, EF_IN_WORLD, 1, 0, sp);
    return ret(out);
}

// Spawn at a transform without a placement (result, world, type, transform).
GUEST_FN(f_00226160) {
    SharedSlot none{};
    cu::shared_empty(none.ptr, sp);
    StackArgs st(sp, {gaddr(&none)});
    f_00225b94(r0, r1, r2, r3, st.sp);
    shared_release(none.ptr, sp);
    return ret(r0);
}

// Spawn at a position with +Z along a direction (result, world, type, position; stack: direction).
GUEST_FN(f_00226218) {
    const float axis[4] = {world_k::MATRIX_ZERO, world_k::MATRIX_ZERO, world_k::MATRIX_ONE,
                           world_k::MATRIX_ZERO};
    spawn_aimed(r0, r1, r2, r3, stack_arg(sp, 0), axis, sp);
    return ret(r0);
}

// Spawn at a position with +Y along a direction (result, world, type, position; stack: direction).
GUEST_FN(f_002262cc) {
    const float axis[4] = {world_k::MATRIX_ZERO, world_k::MATRIX_ONE, world_k::MATRIX_ZERO,
                           world_k::MATRIX_ZERO};
    spawn_aimed(r0, r1, r2, r3, stack_arg(sp, 0), axis, sp);
    return ret(r0);
}

// Spawn at the shared default transform (result, world, type).
GUEST_FN(f_00226380) {
    const u32 m = lo32(f_000b97e4(0, 0, 0, 0, sp));
    return f_00226160(r0, r1, r2, m, sp);
}

// Get or spawn the type-109 entity (world, value) and hand it the value.
GUEST_FN(f_002263b0) {
    const u32 w = r0;
    const ObjectVector& all = at(w).allEntities;
    SharedPtr h{};
    bool found = false;
    for (u32 i = 0; i < cu::slot_vector_size(all) && !found; i++)
        if (entity(cu::slot_at(all, i).ptr.obj).typeId == TYPE_SINGLETON) {
            shared_copy(h, cu::slot_at(all, i).ptr);
            found = true;
        }
    if (!found) f_00226380(gaddr(&h), w, TYPE_SINGLETON, 0, sp);
    if (h.obj && is_class(h.obj, world_k::SINGLETON_CLASS_ID, sp)) f_0013613c(h.obj, r1, 0, 0, sp);
    shared_release(h, sp);
    return ret(r0);
}

// Spawn by a placement's type name (result, world, placement slot).
GUEST_FN(f_00228ce8) {
    const u32 out = r0, w = r1, slot = r2;
    const u32 record = ref<SharedPtr>(slot).obj;
    const u32 type = lo32(f_0018459c(record + PLACEMENT_TYPE, 0, 0, 0, sp));
    if (type == 0) {
        WString name{};
        cu::wstr_copy(name, record + PLACEMENT_TYPE, sp);
        cu::wstr_free(name, sp);
        world::empty_handle(out, sp);
        return ret(out);
    }
    if (type == TYPE_NOT_ENTITY) {
        f_00044880(gaddr(at(w).nodeTagHelpers), slot, 0, 0, sp);
        world::empty_handle(out, sp);
        return ret(out);
    }
    SharedPtr h{};
    StackArgs st(sp, {slot});
    f_00225b94(gaddr(&h), w, type, record + PLACEMENT_TRANSFORM, st.sp);
    if (type == TYPE_AREA_HELPER && h.obj) {
        cu::LocalText name(world_k::TYPE12_HELPER_NAME, sp);
        const u32 model = entity(h.obj).model.ptr.obj;
        const u32 node = model ? ref<u32>(model + MODEL_NODE) : 0;
        ref<u32>(h.obj + ENTITY_AREA_HELPER) =
            lo32(f_00045ab4(gaddr(at(w).nodeTagHelpers), name.addr(), record + PLACEMENT_NAME, node, sp));
    }
    world::copy_handle(out, h);
    shared_release(h, sp);
    return ret(out);
}

// Put the world fog on the appearances below a node (world, node), except tagged ones,
// modulating ones and the first appearance of the distance-faded meshes.
GUEST_FN(f_002259b4) {
    const u32 w = r0, node = r1;
    if (!node) return ret(r0);
    GameWorld& g = at(w);
    OrderedMapWords set{};
    otab::init(set);
    f_00059200(gaddr(&set), node, 0, 0, sp);
    constexpr u32 tag_length = sizeof(world_k::NO_FOG_TAG) / 2 - 1;
    for (u32 n = otab::first(set); n; n = otab::next(set, n)) {
        const u32 a = ref<otab::ObjectNode>(n).key;
        scene::add_ref(a, sp);
        bool skip = s32(lo32(f_0021cc2c(a + offsetof(Object3D, name), gaddr(world_k::NO_FOG_TAG), tag_length,
                                        0, sp))) >= 0;
        const u32 mode = ref<AppearanceBase>(a).compositing_mode;
        if (!skip && mode && ref<CompositingMode>(mode).blending == BLEND_MODULATE) skip = true;
        for (u32 e = g.proximityFades.begin; !skip && e < g.proximityFades.end; e += sizeof(SharedSlot)) {
            const u32 fade = ref<SharedSlot>(e).ptr.obj;
            const u32 mesh = fade ? ref<u32>(fade) : 0;
            if (mesh && lo32(f_00365b30(mesh, 0, 0, 0, sp)) == a) skip = true;
        }
        if (!skip) f_00360c60(a, g.fogA, 0, 0, sp);
        scene::release(a, sp);
    }
    otab::clear_objects(set, sp);
    return ret(r0);
}

// Zone containing a point by zone test slot 9 (world, point) -> zone entity or 0.
GUEST_FN(f_0021e338) { return ret(zone_containing(r0, r1, EntitySlot::SpawnModeQuery, sp)); }

// The same by zone test slot 7.
GUEST_FN(f_0021e3ec) { return ret(zone_containing(r0, r1, EntitySlot::CarryQuery, sp)); }

// Empty entity handles (result).
GUEST_FN(f_0021d9ec) {
    world::empty_handle(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0021da74) {
    world::empty_handle(r0, sp);
    return ret(r0);
}
