// The level's static collision: the bounding boxes of named nodes, merged into one level mesh
// with one body, or one box body per node; all of them static, in the level's collision group.
#include <cmath>
#include <cstdio>

#include "game/entities/entity_support.h"
#include "game/scene/scene_types.h"
#include "game/world/collision_shapes.h"
#include "game/world/level_records.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;

constexpr float HALF_FACTOR = 0.5f;
constexpr float VECTOR_ZERO = 0.0f;
constexpr s32 STATIC_GROUP = 16, STATIC_MASK = 0xFEE0;
constexpr u32 OPTION_MERGE_BOXES = 156, OPTION_STATIC_BODIES = 104;
constexpr u32 NO_OWNER = u32(-1);
constexpr int CUSTOM_MATERIAL_CALLBACK = 8;
constexpr u32 STATIC_BODY_RECORD_SIZE = 24;

u32 options(u32 sp) { return lo32(f_00047260(0, 0, 0, 0, sp)); }

// A static body on the shape at the pose, with an owner record naming no entity, in the physics
// world; its shared pointer (empty when it cannot be made).
SharedPtr static_body(const GameWorld& g, u32 shape, const GuestTransform* pose, u32 sp) {
    SharedPtr out{0, 0};
    void* memory = btAlignedAlloc(PHYSICS_BODY_SIZE, PHYSICS_BODY_ALIGN);
    if (!memory) return out;
    GuestVector inertia{};
    const u32 body = body_construct(gaddr(memory), 0.0f, 0, shape, gaddr(&inertia), sp);
    out = cu::shared_owning(body, ent::body_block_table(), sp);
    if (!out.ctrl) {
        body_destruct(body);
        btAlignedFree(memory);
        return {0, 0};
    }
    if (pose) body_set_transform(body, gaddr(pose));
    if (const u32 rec = cu::alloc_object(sizeof(BodyOwnerRecord), sp)) {
        ref<BodyOwnerRecord>(rec) = {NO_OWNER, 0, 0};
        body_set_owner_record(body, rec);
    }
    body_set_collision_flags(body, body_collision_flags(body) | CUSTOM_MATERIAL_CALLBACK);
    if (g.physicsWorld) world_add_body(g.physicsWorld, body, STATIC_GROUP, STATIC_MASK);
    return out;
}

// Lists a record {body, shape holder} and publishes the number of static bodies.
void list_static_body(GameWorld& g, const SharedPtr& body, const SharedPtr& holder, u32 sp) {
    const u32 rec = level_records::allocate(STATIC_BODY_RECORD_SIZE, sp);
    if (!rec) return;
    f_00222b24(rec, 0, 0, 0, sp);
    SharedPtr& b = ref<SharedPtr>(rec);
    SharedPtr& h = ref<SharedPtr>(rec + 12);
    SharedPtr old_b = b, old_h = h;
    shared_copy(b, body);
    shared_copy(h, holder);
    shared_release(old_b, sp);
    shared_release(old_h, sp);
    level_records::append(g.staticBodies, rec, level_records::Owns::StaticBody, sp);
    ref<u32>(options(sp) + OPTION_STATIC_BODIES) = cu::slot_vector_size(g.staticBodies);
}

}  // namespace

// Static body record initialisation (record): both shared pointers empty.
GUEST_FN(f_00222b24) {
    cu::shared_empty(ref<SharedPtr>(r0), sp);
    cu::shared_empty(ref<SharedPtr>(r0 + 12), sp);
    return ret(r0);
}

// Static collision of a node (world, node): the bounding box of its meshes, placed in scene-root
// coordinates, goes into the level mesh, or gets a body of its own when boxes are not merged.
// A box whose size is not finite is left out and reported.
GUEST_FN(f_00223068) {
    const u32 w = r0, node = r1;
    GameWorld& g = at(w);
    GuestVector lo{}, hi{};
    f_00058b94(gaddr(&lo), gaddr(&hi), node, node, sp);
    GuestVector half{}, centre{};
    for (int i = 0; i < 3; i++) {
        half.v[i] = std::fabs(hi.v[i] - lo.v[i]) * HALF_FACTOR;
        centre.v[i] = lo.v[i] + half.v[i];
    }
    half.v[3] = VECTOR_ZERO;
    if (!std::isfinite(half.v[0]) || !std::isfinite(half.v[1]) || !std::isfinite(half.v[2]) ||
        !std::isfinite(centre.v[0]) || !std::isfinite(centre.v[1]) || !std::isfinite(centre.v[2])) {
        std::fprintf(stderr, "[PHYSICS] bad_collision_box=%u\n", node);
        return ret(r0);
    }
    Transform t{};
    f_0036b780(gaddr(&t), 0, 0, 0, sp);
    f_00367d28(node, g.levelRoot, gaddr(&t), 0, sp);
    GuestTransform pose{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) pose.rows[r][c] = t.m[4 * c + r];
        pose.origin[r] =
            t.m[r] * centre.v[0] + t.m[4 + r] * centre.v[1] + t.m[8 + r] * centre.v[2] + t.m[12 + r];
    }
    if (ref<u8>(options(sp) + OPTION_MERGE_BOXES)) {
        if (!g.staticShape.ptr.obj) {
            SharedPtr mesh{0, 0};
            f_001a4748(gaddr(&mesh), 0, 0, 0, sp);
            SharedPtr old = g.staticShape.ptr;
            g.staticShape.ptr = mesh;
            shared_release(old, sp);
        }
        f_001a5778(gaddr(&g.staticShape.ptr), gaddr(&half), gaddr(&pose), 0, sp);
    } else {
        SharedPtr box{0, 0};
        f_001a6c38(gaddr(&box), gaddr(&half), 0, 0, sp);
        if (box.obj && ref<ShapeHandle>(box.obj).shape.ptr.obj) {
            SharedPtr body = static_body(g, ref<ShapeHandle>(box.obj).shape.ptr.obj, &pose, sp);
            if (body.obj) list_static_body(g, body, box, sp);
            if (body.ctrl) shared_release(body, sp);
        }
        shared_release(box, sp);
    }
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
    return ret(r0);
}

// The level body (world): the merged level mesh's shape, built now, on one static body.
GUEST_FN(f_00222c1c) {
    GameWorld& g = at(r0);
    if (!g.staticShape.ptr.obj) return ret(r0);
    f_001a4618(gaddr(&g.staticShape.ptr), 0, 0, 0, sp);
    const u32 shape = ref<ShapeHandle>(g.staticShape.ptr.obj).shape.ptr.obj;
    if (!shape) return ret(r0);
    SharedPtr body = static_body(g, shape, nullptr, sp);
    if (body.obj) list_static_body(g, body, g.staticShape.ptr, sp);
    if (body.ctrl) shared_release(body, sp);
    return ret(r0);
}
