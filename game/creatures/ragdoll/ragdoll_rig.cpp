// The ragdoll rig: its construction and teardown, the making of capsule and sphere bodies at
// named model nodes, joints, the accessors and part switches creature code uses, and the length
// table that gives every creature of one class the same capsule sizes.
#include "game/creatures/ragdoll/ragdoll_rig.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cmath>
#include <set>
#include <string>

#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_layout.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/constraint_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "guest_data.h"
#include "protos.h"

// The shape handle made for a rig's capsules.
GUEST_TABLE(vt_RigShapeHandle, f_001a75d0, f_001a75d8, f_00113374, f_001139cc);

namespace {

using ragdoll::body_at;
using ragdoll::part_at;
using ragdoll::pointer_array;

// Each component of the local inertia every rig body is built with (the bodies are kinematic).
constexpr float kBodyInertia = 0.0f;
constexpr int kKinematicFlag = btCollisionObject::CF_KINEMATIC_OBJECT;

struct LengthRow {
    u8 recorded;
    float slot[ragdoll::LENGTH_SLOTS];
};
LengthRow g_lengths[ragdoll::LENGTH_ROWS];

RagdollRig& rig_of(u32 r) { return ref<RagdollRig>(r); }
u32 alloc(u32 sp) { return cu::default_allocator(sp); }
void free_block(u32 block, u32 sp) {
    if (block) gallocator_free(alloc(sp), block, 0, sp);
}

// A node the model lacks is reported once per name.
void report_missing_node(u32 name) {
    static std::set<std::u16string> seen;
    const WString& w = ref<WString>(name);
    std::u16string key(ptr<const char16_t>(w.begin), wstring_length(w));
    if (seen.insert(key).second) cu::report("ragdoll_node_missing", name);
}

// The owner's model holder and the node of that name below it (recursive search), or 0.
u32 model_holder(const RagdollRig& rig) { return ref<Entity>(rig.owner).model.ptr.obj; }
u32 named_node(const RagdollRig& rig, u32 name, u32 sp) {
    const u32 holder = model_holder(rig);
    const u32 node = holder ? lo32(f_0005984c(holder, name, 1, 0, sp)) : 0;
    if (!node) report_missing_node(name);
    return node;
}
u32 model_root(const RagdollRig& rig) {
    const u32 holder = model_holder(rig);
    return holder ? ref<ModelHolder>(holder).node : 0;
}

// A kinematic-to-be body without a shape, built from the library's construction record; 0 when
// no memory is left.
u32 new_rigid_body(u32 sp) {
    alignas(16) u8 info[PHYSICS_BODY_INFO_SIZE];
    GuestVector inertia{{kBodyInertia, kBodyInertia, kBodyInertia, kBodyInertia}};
    f_001136e8(gaddr(info), gaddr(&inertia), 0, 0, sp);
    void* memory = btAlignedAlloc(PHYSICS_BODY_SIZE, PHYSICS_BODY_ALIGN);
    return memory ? body_construct_from_info(gaddr(memory), gaddr(info)) : 0;
}
void delete_rigid_body(u32 body) {
    body_destruct(body);
    btAlignedFree(ptr<void>(body));
}
// The library shape a shape handle holds.
u32 handle_shape(const SharedPtr& handle) {
    return handle.obj ? ref<ShapeHandle>(handle.obj).shape.ptr.obj : 0;
}

// Gives a rigid body the shape and makes the body record; the rigid body is freed when no
// record comes of it.
u32 finish_body(RagdollRig& rig, u32 node_a, u32 node_b, u32 rigid, SharedPtr& shape, u32 sp) {
    u32 record = 0;
    if (rigid && shape.obj) {
        body_set_shape(rigid, handle_shape(shape));
        record = lo32(f_00113518(node_a, node_b, rigid, gaddr(&shape), StackArgs(sp, {gaddr(&rig)}).sp));
        if (!record) delete_rigid_body(rigid);
    } else if (rigid) {
        delete_rigid_body(rigid);
    }
    if (shape.ctrl) shared_release(shape, sp);
    return record;
}

}  // namespace

namespace ragdoll {

u32 pointer_array(u32 n, u32 sp) {
    const u32 a = n ? cu::counted_array(s32(n), sp) : 0;
    for (u32 i = 0; a && i < n; i++) ref<u32>(a + 4 * i) = 0;
    return a;
}

u32 physics_world(const RagdollRig& rig) {
    if (!rig.owner) return 0;
    const u32 world = ref<Entity>(rig.owner).world;
    return world ? ref<GameWorld>(world).physicsWorld : 0;
}

s32 length_row(const RagdollRig& rig, u32 sp) {
    const s32 row = s32(lo32(vcall(rig.owner, RigOwnerSlot::ClassTypeId, 0, 0, 0, sp))) - 24;
    return row >= 0 && row < s32(LENGTH_ROWS) ? row : -1;
}

void record_or_apply_lengths(RagdollRig& rig, u32 sp) {
    const s32 row = length_row(rig, sp);
    if (row < 0) return;
    LengthRow& r = g_lengths[row];
    if (r.recorded) {
        f_00112d18(gaddr(&rig), 0, 0, 0, sp);
        return;
    }
    for (u32 i = 0; i < rig.bodyCount && i < LENGTH_SLOTS; i++)
        if (const RagdollBody* b = body_at(rig, i)) r.slot[i] = b->length;
    r.recorded = 1;
}

void reset_length_table() {
    for (LengthRow& r : g_lengths) r = LengthRow{};
}

}  // namespace ragdoll

// ---- construction and teardown ----

// Constructor (rig, owner): an empty rig filled by the builder of the owner's type.
GUEST_FN(f_0011ddb8) {
    rig_of(r0) = RagdollRig{};
    rig_of(r0).owner = r1;
    f_0011dd14(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Constructor for rigs filled by appending (rig, owner, joint count, body count); no parts. An
// array that cannot be allocated leaves its count 0.
GUEST_FN(f_00114944) {
    RagdollRig& rig = rig_of(r0);
    rig = RagdollRig{};
    rig.owner = r1;
    rig.bodies = pointer_array(r3, sp);
    rig.bodyCount = rig.bodies ? r3 : 0;
    if (r2 != 0) {
        rig.joints = pointer_array(r2, sp);
        rig.jointCount = rig.joints ? r2 : 0;
    }
    return ret(r0);
}

// Destructor (rig).
GUEST_FN(f_00113bc4) {
    f_001139fc(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Joint teardown (joint): the constraint leaves the physics world and is destroyed and freed.
GUEST_FN(f_0011e330) {
    RagdollJoint& j = ref<RagdollJoint>(r0);
    if (j.constraint) {
        if (const u32 world = j.rig ? ragdoll::physics_world(rig_of(j.rig)) : 0)
            world_remove_constraint(world, j.constraint);
        constraint_destruct(j.constraint);
        btAlignedFree(ptr<void>(j.constraint));
        j.constraint = 0;
    }
    return ret(r0);
}

// Body teardown (body): the rigid body leaves the physics world and is deleted with its user
// tag; the second node offset is freed and the shape released.
GUEST_FN(f_0011e544) {
    RagdollBody& b = ref<RagdollBody>(r0);
    if (b.rigidBody) {
        if (const u32 world = b.rig ? ragdoll::physics_world(rig_of(b.rig)) : 0)
            world_remove_body(world, b.rigidBody);
        const u32 tag = body_owner_record(b.rigidBody);
        delete_rigid_body(b.rigidBody);
        free_block(tag, sp);
        b.rigidBody = 0;
    }
    free_block(b.nodeOffsetB, sp);
    b.nodeOffsetB = 0;
    if (b.shape.ptr.ctrl) shared_release(b.shape.ptr, sp);
    b.shape.ptr = {0, 0};
    return ret(r0);
}

// Clear (rig): joints, bodies and parts torn down and freed; the rig keeps its owner.
GUEST_FN(f_001139fc) {
    RagdollRig& rig = rig_of(r0);
    for (u32 i = 0; rig.joints && i < rig.jointCount; i++) {
        const u32 j = ref<u32>(rig.joints + 4 * i);
        if (!j) continue;
        f_0011e330(j, 0, 0, 0, sp);
        free_block(j, sp);
    }
    for (u32 i = 0; rig.bodies && i < rig.bodyCount; i++) {
        const u32 b = ref<u32>(rig.bodies + 4 * i);
        if (!b) continue;
        f_0011e544(b, 0, 0, 0, sp);
        free_block(b, sp);
    }
    cu::free_counted_array(rig.bodies, sp);
    cu::free_counted_array(rig.joints, sp);
    if (rig.parts) {
        for (u32 i = rig.partCount; i-- > 0;) {
            RagdollPart& p = part_at(rig, i);
            cu::wstr_free(p.nameB, sp);
            cu::wstr_free(p.nameA, sp);
        }
        free_block(rig.parts - 4, sp);
    }
    rig.partCount = rig.bodyCount = rig.jointCount = 0;
    rig.bodies = rig.joints = rig.parts = 0;
    return ret(r0);
}

// ---- bodies, shapes and joints ----

// Capsule body (rig, first node name, second node name, radius, minimum length) -> RagdollBody,
// or 0 when the model lacks a node or memory runs out.
GUEST_FN(f_0011386c) {
    RagdollRig& rig = rig_of(r0);
    const u32 node_a = named_node(rig, r1, sp), node_b = named_node(rig, r2, sp);
    if (!node_a || !node_b) return ret(0);
    const u32 root = model_root(rig);
    GuestVector a{}, b{};
    f_00058f3c(gaddr(&a), node_a, root, 0, sp);
    f_00058f3c(gaddr(&b), node_b, root, 0, sp);
    SharedPtr shape{};
    f_00113164(gaddr(&shape), r0, gaddr(&a), gaddr(&b), StackArgs(sp, {stack_arg(sp, 0), r3}).sp);
    return ret(finish_body(rig, node_a, node_b, new_rigid_body(sp), shape, sp));
}

// Sphere body (rig, node name, radius) -> RagdollBody, or 0.
GUEST_FN(f_001137b4) {
    RagdollRig& rig = rig_of(r0);
    SharedPtr shape{};
    f_001a6a10(gaddr(&shape), r2, 0, 0, sp);
    const u32 node = named_node(rig, r1, sp);
    if (!node) {
        if (shape.ctrl) shared_release(shape, sp);
        return ret(0);
    }
    return ret(finish_body(rig, node, 0, new_rigid_body(sp), shape, sp));
}

// Capsule shape (out handle, rig, point A, point B, minimum length, radius): a capsule along Y
// whose cylinder spans the two points, never shorter than the minimum. An empty handle when
// memory runs out.
GUEST_FN(f_00113164) {
    SharedPtr& out = ref<SharedPtr>(r0);
    const float min_length = asf(stack_arg(sp, 0)), radius = asf(stack_arg(sp, 1));
    const float* a = ptr<float>(r2);
    const float* b = ptr<float>(r3);
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float height = d < min_length ? min_length : d;
    out = {0, 0};
    if (const u32 memory = shapes::library_memory(PHYSICS_CAPSULE_SIZE)) {
        SharedPtr s = shapes::own_physics_shape(capsule_shape_construct(memory, radius, height), sp);
        const u32 h = s.ctrl ? cu::alloc_object(sizeof(ShapeHandle), sp) : 0;
        if (h) {
            ShapeHandle& handle = ref<ShapeHandle>(h);
            handle = ShapeHandle{};
            handle.vtable = gaddr(vt_RigShapeHandle);
            shared_copy(handle.shape.ptr, s);
            out = shapes::own_handle(h, sp);
        }
        if (s.ctrl) shared_release(s, sp);
    }
    if (!out.ctrl) cu::shared_empty(out, sp);
    return ret(r0);
}

// Body record (node A, node B, rigid body, shape handle, rig) -> RagdollBody, entered into the
// physics world as a kinematic body under the creation filter; 0 when no record can be made.
GUEST_FN(f_00113518) {
    const u32 rig = stack_arg(sp, 0);
    const u32 record = cu::alloc_object(sizeof(RagdollBody), sp);
    if (!record) return ret(0);
    f_0011e6b4(record, 0, 0, 0, sp);
    RagdollBody& b = ref<RagdollBody>(record);
    b.nodeA = r0;
    b.nodeB = r1;
    b.rig = rig;
    cu::shared_assign(b.shape.ptr, ref<SharedPtr>(r3), sp);
    b.rigidBody = r2;
    f_0011e3a8(record, 0, 0, 0, sp);
    if (const u32 tag = cu::alloc_object(sizeof(BodyOwnerRecord), sp)) {
        ref<BodyOwnerRecord>(tag) = {BODY_TAG_RAGDOLL, record, 0};
        body_set_owner_record(r2, tag);
    }
    body_set_collision_flags(r2, body_collision_flags(r2) | kKinematicFlag);
    b.collisionGroup = RAGDOLL_BODY_GROUP;
    b.collisionMask = RAGDOLL_BODY_MASK;
    if (const u32 world = ragdoll::physics_world(rig_of(rig)))
        world_add_body(world, r2, b.collisionGroup, b.collisionMask);
    return ret(record);
}

// Construction record (record, local inertia): mass 0, no motion state, no shape, the library's
// defaults for the rest.
GUEST_FN(f_001136e8) {
    body_info_construct(r0, r1);
    return ret(r0);
}

// Length (body): a capsule's cylinder length, else the length of other shapes.
GUEST_FN(f_0011e3a8) {
    RagdollBody& b = ref<RagdollBody>(r0);
    const u32 shape = b.rigidBody ? body_shape(b.rigidBody) : 0;
    b.length =
        shape && shape_is_capsule(shape) ? 2.0f * capsule_half_height(shape) : ragdoll::OTHER_SHAPE_LENGTH;
    return ret(r0);
}

// Joint (rig, body A, pivot A, body B, pivot B) -> RagdollJoint, not yet in the physics world;
// 0 when memory runs out.
GUEST_FN(f_00113470) {
    const u32 body_b = r3, pivot_b = stack_arg(sp, 0);
    const u32 j = cu::alloc_object(sizeof(RagdollJoint), sp);
    if (!j) return ret(0);
    f_0011e318(j, 0, 0, 0, sp);
    RagdollJoint& joint = ref<RagdollJoint>(j);
    joint.bodyA = r1;
    joint.bodyB = body_b;
    joint.rig = r0;
    void* memory = btAlignedAlloc(PHYSICS_POINT_CONSTRAINT_SIZE, PHYSICS_CONSTRAINT_ALIGN);
    if (memory)
        joint.constraint = point_constraint_construct(gaddr(memory), ref<RagdollBody>(r1).rigidBody,
                                                      ref<RagdollBody>(body_b).rigidBody, r2, pivot_b);
    return ret(j);
}

// Clears a joint record.
GUEST_FN(f_0011e318) {
    ref<RagdollJoint>(r0) = RagdollJoint{};
    return ret(r0);
}

// Shape handle destructor: releases the handle's shape.
GUEST_FN(f_00113374) {
    shared_release(ref<ShapeHandle>(r0).shape.ptr, sp);
    return ret(r0);
}
// Deleting destructor: also frees the handle (with the allocator that made it).
GUEST_FN(f_001139cc) {
    f_00113374(r0, 0, 0, 0, sp);
    free_block(r0, sp);
    return ret(r0);
}

// ---- accessors and switches ----

// (rig, i) -> bodies[i], or 0 past the body slots.
GUEST_FN(f_00112c18) {
    const RagdollRig& rig = rig_of(r0);
    return ret(rig.bodies && r1 < rig.bodyCount ? ref<u32>(rig.bodies + 4 * r1) : 0);
}
// (rig, i) -> the address of parts[i].
GUEST_FN(f_00112c24) { return ret(rig_of(r0).parts + u32(sizeof(RagdollPart)) * r1); }
// (rig, i) -> true while part i has health left (false past the parts, or without a rig).
GUEST_FN(f_00112bf0) {
    if (!r0) return ret(0);
    const RagdollRig& rig = rig_of(r0);
    return ret(rig.parts && r1 < rig.partCount && part_at(rig, r1).weight > 0.0f ? 1 : 0);
}
// (rig, body) -> the body's index, or 0 when it is not in the rig.
GUEST_FN(f_00112c34) {
    const RagdollRig& rig = rig_of(r0);
    for (u32 i = 0; rig.bodies && i < rig.bodyCount; i++)
        if (ref<u32>(rig.bodies + 4 * i) == r1) return ret(i);
    return ret(0);
}
// Appends (rig, body): a full body array takes nothing more.
GUEST_FN(f_00112c78) {
    RagdollRig& rig = rig_of(r0);
    if (rig.bodies && rig.bodiesAdded < rig.bodyCount) ref<u32>(rig.bodies + 4 * rig.bodiesAdded++) = r1;
    return ret(0);
}
// Appends (rig, joint).
GUEST_FN(f_00112c94) {
    RagdollRig& rig = rig_of(r0);
    if (rig.joints && rig.jointsAdded < rig.jointCount) ref<u32>(rig.joints + 4 * rig.jointsAdded++) = r1;
    return ret(0);
}
// (rig, part index, follow): the part's bodies follow the animation or keep their pose. A part
// the rig does not have is left alone.
GUEST_FN(f_00112b7c) {
    if (!r0 || !rig_of(r0).parts || r1 >= rig_of(r0).partCount) return ret(0);
    const RagdollPart& p = part_at(rig_of(r0), r1);
    for (s32 i = 0; i < p.bodyCount && i < 4; i++) {
        if (!p.bodies[i]) continue;
        u32& flags = ref<RagdollBody>(p.bodies[i]).poseFlags;
        flags = r2 ? flags & ~RAGDOLL_POSE_C : flags | RAGDOLL_POSE_C;
    }
    return ret(0);
}
// SetPartActive (rig, part index, active): an inactive part's bodies stay in the physics world
// colliding with nothing and keep their own filter for the next activation.
GUEST_FN(f_00113668) {
    if (!r0 || !rig_of(r0).parts || r1 >= rig_of(r0).partCount) return ret(0);
    RagdollPart& p = part_at(rig_of(r0), r1);
    p.active = u8(r2);
    for (s32 i = 0; i < p.bodyCount && i < 4; i++) {
        if (!p.bodies[i]) continue;
        const RagdollBody& b = ref<RagdollBody>(p.bodies[i]);
        if (r2)
            f_0011e3e0(p.bodies[i], u32(b.collisionGroup), u32(b.collisionMask), 0, sp);
        else
            f_0011e3e0(p.bodies[i], u32(RAGDOLL_OFF_GROUP), u32(RAGDOLL_OFF_MASK), 0, sp);
    }
    return ret(0);
}
// Re-enters a body's rigid body into the physics world under a filter (body, group, mask).
GUEST_FN(f_0011e3e0) {
    const RagdollBody& b = ref<RagdollBody>(r0);
    const u32 world = b.rig ? ragdoll::physics_world(rig_of(b.rig)) : 0;
    if (world && b.rigidBody) {
        world_remove_body(world, b.rigidBody);
        world_add_body(world, b.rigidBody, s32(r1), s32(r2));
    }
    return ret(0);
}

// ---- the length table ----

// ApplyLengths (rig): every capsule takes the length recorded for its slot in the owner's row.
GUEST_FN(f_00112d18) {
    const RagdollRig& rig = rig_of(r0);
    const s32 row = ragdoll::length_row(rig, sp);
    if (row < 0) return ret(0);
    for (u32 i = 0; rig.bodies && i < rig.bodyCount && i < ragdoll::LENGTH_SLOTS; i++)
        if (const u32 b = ref<u32>(rig.bodies + 4 * i))
            f_0011e444(b, fbits(g_lengths[row].slot[i]), 0, 0, sp);
    return ret(0);
}

// (body, length): a capsule body gets a new capsule of its radius and that cylinder length; other
// shapes are left as they are. When no new shape can be made the body keeps its old one.
GUEST_FN(f_0011e444) {
    RagdollBody& b = ref<RagdollBody>(r0);
    const float length = asf(r1);
    const u32 shape = b.rigidBody ? body_shape(b.rigidBody) : 0;
    if (!shape || !shape_is_capsule(shape)) return ret(0);
    const float radius = capsule_radius(shape);
    SharedPtr fresh{};
    f_001a682c(gaddr(&fresh), fbits(2.0f * radius + length), fbits(radius), 0, sp);
    if (!fresh.obj) {
        if (fresh.ctrl) shared_release(fresh, sp);
        return ret(0);
    }
    body_set_shape(b.rigidBody, handle_shape(fresh));
    if (b.shape.ptr.ctrl) shared_release(b.shape.ptr, sp);
    b.shape.ptr = fresh;
    b.length = length;
    return ret(0);
}
