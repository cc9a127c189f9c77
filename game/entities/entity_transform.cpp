// An entity's pose: the motion-state pair through which the physics library reads and writes the
// body pose, placing from a model-origin matrix, the body's world axes, taking the body in and
// out of the physics world, and sizing a box collision shape to a model node.
//
// graphicsTransform = body pose · comOffset.
#include <cmath>
#include <cstring>

#include "game/entities/entity_support.h"
#include "game/entities/placed_parts.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"

using ent::E;

namespace {

constexpr float kHalf = 0.5f;
constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
// The shape cache's flag for a plain box (never a triangle mesh).
constexpr u32 kPlainBox = 1;

GuestTransform& as_transform(Transform16& t) { return reinterpret_cast<GuestTransform&>(t); }
const GuestTransform& as_transform(const Transform16& t) {
    return reinterpret_cast<const GuestTransform&>(t);
}

// The body's pose, or identity without a body.
GuestTransform body_pose(u32 body) {
    GuestTransform t = ent::identity();
    if (body) body_transform(body, gaddr(&t));
    return t;
}

// The transform in the scene graph's column order: basis columns then the origin, 1 last.
void to_scene_order(const GuestTransform& t, float m[16]) {
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) m[4 * c + r] = t.rows[r][c];
        m[4 * c + 3] = kZero;
    }
    for (int r = 0; r < 3; r++) m[12 + r] = t.origin[r];
    m[15] = kOne;
}

// One basis column of the body (out, entity, column); nothing without a body.
u64 axis(u32 out, u32 e, int column) {
    const u32 body = E(e).body.ptr.obj;
    if (!body) return ret(out);
    GuestTransform t = body_pose(body);
    GuestVector unit{};
    unit.v[column] = 1.0f;
    auto& o = ref<GuestVector>(out);
    for (int r = 0; r < 3; r++)
        o.v[r] = t.rows[r][0] * unit.v[0] + t.rows[r][1] * unit.v[1] + t.rows[r][2] * unit.v[2];
    o.v[3] = kZero;
    return ret(out);
}

}  // namespace

// SetMotionTransform (entity, transform T): the graphics transform follows T (or the body pose
// with EF_GRAPHICS_FROM_BODY) through the centre-of-mass offset, and the model node with it.
GUEST_FN(f_0017bf90) {
    Entity& e = E(r0);
    const GuestTransform& t = ref<GuestTransform>(r1);
    const GuestTransform& com = as_transform(e.comOffset);
    if (e.flags & EF_NO_MODEL) {
        as_transform(e.graphicsTransform) = ent::product(t, com);
        return ret(r0);
    }
    const GuestTransform source =
        (e.flags & EF_GRAPHICS_FROM_BODY) && e.body.ptr.obj ? body_pose(e.body.ptr.obj) : t;
    as_transform(e.graphicsTransform) = ent::product(source, com);
    const u32 holder = e.model.ptr.obj;
    const u32 node = holder ? ref<ModelHolder>(holder).node : 0;
    if (!node) return ret(r0);
    Transform m{};
    f_0036b780(gaddr(&m), 0, 0, 0, sp);
    to_scene_order(as_transform(e.graphicsTransform), m.m);
    f_0036c4e4(node, gaddr(&m), 0, 0, sp);
    e.flags |= EF_MOVED;
    f_0036f3c0(gaddr(&m), 0, 0, 0, sp);
    return ret(r0);
}

// The same, entered through the motion-state interface (entity + 4).
GUEST_FN(f_0017bf88) { return f_0017bf90(r0 - 4, r1, r2, r3, sp); }

// Motion-state get (entity, out transform): the body pose that gives the current graphics
// transform, graphicsTransform · inverse(comOffset).
GUEST_FN(f_0017ee9c) {
    const Entity& e = E(r0);
    ref<GuestTransform>(r1) =
        ent::product(as_transform(e.graphicsTransform), ent::inverse(as_transform(e.comOffset)));
    return ret(r0);
}

GUEST_FN(f_0017ee94) { return f_0017ee9c(r0 - 4, r1, r2, r3, sp); }

// Place from a model-origin matrix (entity, M): body pose P = M · inverse(comOffset); the
// graphics transform and the node follow through slot 56.
GUEST_FN(f_0017edf8) {
    const u32 self = r0;
    Entity& e = E(self);
    GuestTransform p = ent::product(ref<GuestTransform>(r1), ent::inverse(as_transform(e.comOffset)));
    vcall(self, EntitySlot::SetMotionTransform, gaddr(&p), 0, 0, sp);
    if (!(E(self).flags & EF_NO_BODY) && E(self).body.ptr.obj)
        body_set_transform(E(self).body.ptr.obj, gaddr(&p));
    return ret(self);
}

// World axes of the body basis (out, entity): Z, Y and X.
GUEST_FN(f_0017e868) { return axis(r0, r1, 2); }
GUEST_FN(f_0017ea40) { return axis(r0, r1, 1); }
GUEST_FN(f_0017ec74) { return axis(r0, r1, 0); }

// Body in the physics world (entity, 1 add or 0 remove). A body that returns keeps its own
// gravity, which adding would replace by the world's.
GUEST_FN(f_0017cb30) {
    Entity& e = E(r0);
    const u32 body = e.body.ptr.obj;
    const bool add = r1 == 1;
    if (r1 > 1 || !body || (e.flags & EF_BODY_PINNED)) return ret(r0);
    if (add == !(e.flags & EF_BODY_OUT)) return ret(r0);
    const u32 world = ref<GameWorld>(e.world).physicsWorld;
    if (!add) {
        e.flags |= EF_BODY_OUT;
        world_remove_body(world, body);
        return ret(r0);
    }
    e.flags &= ~EF_BODY_OUT;
    GuestVector gravity{};
    body_gravity(body, gaddr(&gravity));
    world_add_body(world, body, e.collisionGroup, e.collisionMask);
    body_set_gravity(body, gaddr(&gravity));
    return ret(r0);
}

// Build collision from the model (entity, node N, re-parent flag): a box shape around N's
// meshes, the centre-of-mass offset to the box centre and the body at N's place in the scene;
// with the flag, N moves under the entity's own model node.
GUEST_FN(f_0017cbe0) {
    const u32 self = r0;
    const u32 node = r1;
    const bool reparent = r2 != 0;
    GuestVector lo{}, hi{};
    f_00058b94(gaddr(&lo), gaddr(&hi), node, node, sp);
    GuestVector half{};
    for (int i = 0; i < 3; i++) half.v[i] = std::fabs(hi.v[i] - lo.v[i]) * kHalf;
    half.v[3] = kZero;
    SharedPtr shape{0, 0};
    f_001a6c38(gaddr(&shape), gaddr(&half), kPlainBox, 0, sp);
    f_00178598(self, gaddr(&shape), 0, 0, sp);
    Transform q{};
    f_0036b780(gaddr(&q), 0, 0, 0, sp);
    f_00367d28(node, ref<GameWorld>(E(self).world).sceneWorld, gaddr(&q), 0, sp);
    if (reparent) {
        scene::add_ref(node, sp);
        if (const u32 parent = ref<Node>(node).parent) {
            placed_parts::taken(self, parent, node, sp);
            f_00362528(parent, node, 0, 0, sp);
        }
        f_0036c4e4(node, 0, 0, 0, sp);
        f_0036bc00(node, fbits(kZero), fbits(kZero), fbits(kZero), sp);
        f_0036bb24(node, fbits(kZero), fbits(kZero), fbits(kZero), StackArgs(sp, {fbits(kOne)}).sp);
        if (const u32 holder = E(self).model.ptr.obj) {
            if (const u32 own = ref<ModelHolder>(holder).node) f_0036280c(own, node, 0, 0, sp);
        }
        scene::release(node, sp);
    }
    GuestVector centre{};
    for (int i = 0; i < 3; i++) centre.v[i] = lo.v[i] + half.v[i];
    Entity& e = E(self);
    auto& com = as_transform(e.comOffset);
    for (int i = 0; i < 3; i++) com.origin[i] = -centre.v[i];
    com.origin[3] = kZero;
    GuestTransform pose{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) pose.rows[r][c] = q.m[4 * c + r];
        pose.rows[r][3] = kZero;
        pose.origin[r] = q.m[12 + r] + centre.v[r];
    }
    pose.origin[3] = kZero;
    const u32 body = e.body.ptr.obj;
    if (body) {
        body_set_transform(body, gaddr(&pose));
        if (!(e.flags & EF_NO_BODY)) vcall(self, EntitySlot::SetMotionTransform, gaddr(&pose), 0, 0, sp);
    }
    f_0036f3c0(gaddr(&q), 0, 0, 0, sp);
    f_0011339c(gaddr(&shape), 0, 0, 0, sp);
    return ret(self);
}
