// The operations through which entity code drives its rigid body: the collision filter, gravity,
// the linear factor, continuous collision, the collision shape, bounds, waking the body,
// teleporting by an offset, and the two ways of moving toward a point (by velocity, or in steps
// that snap onto the target).
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"

using ent::E;
using ent::position;

namespace {

constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
// Linear factor of a body whose linear motion is locked ("on": the solver no longer moves it,
// contacts and gravity included) and of a free one.
constexpr float kFactorOn = 0.0f;
constexpr float kFactorOff = 1.0f;
// Continuous collision off: the swept radius and the motion threshold.
constexpr float kCcdOff = 0.0f;
// Steering: nearer than this counts as there; inside the slow-down distance the speed shrinks.
constexpr float kSteerMinimum = 0.01f;
constexpr float kSteerSlowDown = 1.0f;
// Moving: the arrival distance, and the factor from milliseconds to the speed's seconds.
constexpr float kMoveArrive = 0.001f;
constexpr float kMoveTimeScale = 0.001f;
// Tuning: speed factor in slow motion.
constexpr u32 kTuningSlowSpeed = 264;
// The library's static and kinematic object flags.
constexpr int kStaticOrKinematic = 3;
constexpr u32 kTypeNoTransformOnTeleport = 70;
// Byte offset of the origin in a transform of the physics layout (after three basis rows).
constexpr u32 kOriginOffset = 48;

u32 body_of_entity(u32 e, u32 sp) { return lo32(vcall(e, EntitySlot::GetBody, 0, 0, 0, sp)); }

float length3(float x, float y, float z, u32 sp) {
    return asf(lo32(imp_sqrtf(fbits(x * x + y * y + z * z), 0, 0, 0, sp)));
}

float slow_motion_speed(u32 e, float speed, u32 sp) {
    if (!(E(e).flags & EF_SLOW_MOTION)) return speed;
    return speed * ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + kTuningSlowSpeed);
}

// The target projected onto the ground plane through `o`.
GuestVector on_ground_plane(u32 e, const GuestVector& target, const GuestVector& o) {
    const Vec4& n = E(e).groundNormal;
    const float k =
        (target.v[0] - o.v[0]) * n.x + (target.v[1] - o.v[1]) * n.y + (target.v[2] - o.v[2]) * n.z;
    return {{target.v[0] - n.x * k, target.v[1] - n.y * k, target.v[2] - n.z * k, target.v[3]}};
}

void set_velocity(u32 e, float x, float y, float z, float w, u32 sp) {
    GuestVector v{{x, y, z, w}};
    vcall(e, EntitySlot::SetLinearVelocity, gaddr(&v), 0, 0, sp);
}

void set_origin(u32 body, float x, float y, float z, float w) {
    GuestVector o{{x, y, z, w}};
    body_set_origin(body, gaddr(&o));
}

}  // namespace

// The body, position and velocity operations every entity class shares unless it has its own
// (the library's table holds them without naming an address for them; these take free ones
// beside the motion-state operations).

// GetBody (entity) -> the rigid body, or 0 without one.
GUEST_FN(f_0017ee80) { return ret(E(r0).body.ptr.obj); }

// GetPosition (entity) -> the four floats of the entity's world position: the origin of the
// body's world transform, or without a body the origin of the graphics transform, so that the
// answer always points at a live position.
GUEST_FN(f_0017ee84) {
    Entity& e = E(r0);
    if (e.body.ptr.obj) return ret(body_origin_address(e.body.ptr.obj));
    return ret(r0 + offsetof(Entity, graphicsTransform) + kOriginOffset);
}

// SetLinearVelocity (entity, velocity): the body moves at that velocity and is woken (unless it
// is static or kinematic); nothing without a body.
GUEST_FN(f_0017ee88) {
    const u32 b = E(r0).body.ptr.obj;
    if (!b) return ret(r0);
    body_set_linear_velocity(b, r1);
    body_activate(b, false);
    return ret(r0);
}

// Collision filter (entity, group, mask): stored, then reapplied.
GUEST_FN(f_00178450) {
    E(r0).collisionGroup = s32(r1);
    E(r0).collisionMask = s32(r2);
    return f_001783c4(r0, 0, 0, 0, sp);
}

// Reapply the collision filter (entity): only for a body in the world; it keeps its gravity.
GUEST_FN(f_001783c4) {
    const Entity& e = E(r0);
    const u32 off = EF_REMOVED | EF_BODY_OUT | EF_NO_BODY | EF_BODY_NOT_ADDED;
    const u32 body = e.body.ptr.obj;
    if (!(e.flags & EF_IN_WORLD) || (e.flags & off) || !body) return ret(r0);
    const u32 world = ref<GameWorld>(e.world).physicsWorld;
    world_remove_object(world, body);
    GuestVector gravity{};
    body_gravity(body, gaddr(&gravity));
    world_add_body(world, body, e.collisionGroup, e.collisionMask);
    body_set_gravity(body, gaddr(&gravity));
    return ret(r0);
}

// Gravity of the body (entity, acceleration).
GUEST_FN(f_0017845c) {
    if (const u32 b = E(r0).body.ptr.obj) body_set_gravity(b, r1);
    return ret(r0);
}

// Linear factor (entity, on): on locks the body's linear motion (the state that holds the body
// still: a creature's timed clip, the player held, resting or dead), off frees it again.
GUEST_FN(f_00178094) {
    const u32 b = E(r0).body.ptr.obj;
    if (!b) return ret(r0);
    const float v = r1 ? kFactorOn : kFactorOff;
    GuestVector f{{v, v, v, kFactorOn}};
    body_set_linear_factor(b, gaddr(&f));
    return ret(r0);
}

// Continuous collision on (entity, swept radius, motion threshold).
GUEST_FN(f_001780cc) {
    if (const u32 b = E(r0).body.ptr.obj) body_set_ccd(b, asf(r2), asf(r1));
    return ret(r0);
}

// Continuous collision off (entity).
GUEST_FN(f_001780e0) {
    if (const u32 b = E(r0).body.ptr.obj) body_set_ccd(b, kCcdOff, kCcdOff);
    return ret(r0);
}

// Collision shape (entity, shared shape handle): the entity keeps a counted copy; the body takes
// the handle's shape.
GUEST_FN(f_00178598) {
    Entity& e = E(r0);
    const SharedPtr& handle = ref<SharedPtr>(r1);
    if (handle.obj != e.shape.ptr.obj) {
        SharedPtr old = e.shape.ptr;
        shared_copy(e.shape.ptr, handle);
        f_0011339c(gaddr(&old), 0, 0, 0, sp);
    }
    if (const u32 b = e.body.ptr.obj) body_set_shape(b, handle.obj ? load32(handle.obj + 4) : 0);
    return ret(r0);
}

// Bounds (box record, entity): the shape's bounds under the body's world transform.
GUEST_FN(f_001791a8) {
    const Entity& e = E(r1);
    const u32 body = e.body.ptr.obj;
    if ((e.flags & EF_NO_BODY) || !body) return ret(r0);
    const u32 shape = body_shape(body);
    if (!shape) return ret(r0);
    GuestTransform t{};
    body_transform(body, gaddr(&t));
    btVector3 lo(0, 0, 0), hi(0, 0, 0);
    shape_of(shape)->getAabb(transform_in(gaddr(&t)), lo, hi);
    GuestVector a{}, b{};
    vector_out(gaddr(&a), lo);
    vector_out(gaddr(&b), hi);
    f_000422e8(r0, gaddr(&a), gaddr(&b), 0, sp);
    return ret(r0);
}

// Enable and wake the body (entity): a ground probe is due, a persistent transform is to be
// saved, and the body's bounds are refreshed on the next bounds update.
GUEST_FN(f_0017b4c0) {
    Entity& e = E(r0);
    if (!(e.flags & EF_NO_PROBE)) e.flags |= EF_PROBE_DUE;
    if (e.flags & EF_PERSISTENT) e.flags |= EF_SAVE_PENDING;
    e.flags |= EF_AWAKE;
    const u32 body = body_of_entity(r0, sp);
    if (!body) return ret(r0);
    if (!(body_collision_flags(body) & kStaticOrKinematic)) {
        body_set_deactivation_time(body, kZero);
        body_set_activation_state(body, ACTIVE_TAG);
    }
    if (proxy_of(body)) proxy_request_bounds_refresh(body);
    return ret(r0);
}

// Teleport by an offset (entity, offset).
GUEST_FN(f_0017b6dc) {
    const u32 self = r0;
    const GuestVector& off = ref<GuestVector>(r1);
    const GuestVector p = position(self, sp);
    const u32 body = E(self).body.ptr.obj;
    if (body) set_origin(body, p.v[0] + off.v[0], p.v[1] + off.v[1], p.v[2] + off.v[2], kZero);
    if (body && E(self).typeId != kTypeNoTransformOnTeleport) {
        GuestTransform t{};
        body_transform(body, gaddr(&t));
        vcall(self, EntitySlot::SetMotionTransform, gaddr(&t), 0, 0, sp);
    }
    return f_0017b4c0(self, 0, 0, 0, sp);
}

// Steer toward a point by velocity (entity, -, speed, target).
GUEST_FN(f_0017b51c) {
    const u32 self = r0;
    const GuestVector& target = ref<GuestVector>(r3);
    const u32 body = body_of_entity(self, sp);
    if (!body) return ret(self);
    GuestVector o{};
    body_origin(body, gaddr(&o));
    float dx = target.v[0] - o.v[0], dy = target.v[1] - o.v[1], dz = target.v[2] - o.v[2];
    float dist = length3(dx, dy, dz, sp);
    if (!(dist >= kSteerMinimum)) return ret(self);
    if (E(self).flags & EF_GROUNDED) {
        const GuestVector t = on_ground_plane(self, target, o);
        dx = t.v[0] - o.v[0], dy = t.v[1] - o.v[1], dz = t.v[2] - o.v[2];
        dist = length3(dx, dy, dz, sp);
        if (!(dist >= kSteerMinimum)) return ret(self);
    }
    const float k = kOne / dist;
    const float speed = slow_motion_speed(self, asf(r2), sp);
    const float factor = kSteerSlowDown < dist ? kSteerSlowDown : dist;
    set_velocity(self, dx * k * speed * factor, dy * k * speed * factor, dz * k * speed * factor, kZero, sp);
    return f_0017b4c0(self, 0, 0, 0, sp);
}

// Move toward a point (entity, dt, speed, target; arrive distance on the stack) -> 1 arrived.
GUEST_FN(f_0017bca0) {
    const u32 self = r0;
    const GuestVector& target = ref<GuestVector>(r3);
    const float arrive = asf(stack_arg(sp, 0));
    GuestVector p = position(self, sp);
    GuestVector t = target;
    float dx = t.v[0] - p.v[0], dy = t.v[1] - p.v[1], dz = t.v[2] - p.v[2];
    float dist = length3(dx, dy, dz, sp);
    if (dist < kMoveArrive) return ret(1);
    if (E(self).flags & EF_GROUNDED) {
        t = on_ground_plane(self, target, p);
        p = position(self, sp);
        dx = t.v[0] - p.v[0], dy = t.v[1] - p.v[1], dz = t.v[2] - p.v[2];
        dist = length3(dx, dy, dz, sp);
        if (dist < kMoveArrive) return ret(1);
    }
    const float k = kOne / dist;
    const float ux = dx * k, uy = dy * k, uz = dz * k;
    const float speed = slow_motion_speed(self, asf(r2), sp);
    if (arrive != 0.0f) {
        set_velocity(self, ux * speed, uy * speed, uz * speed, kZero, sp);
        f_0017b4c0(self, 0, 0, 0, sp);
        return ret(dist < arrive ? 1 : 0);
    }
    set_velocity(self, kZero, kZero, kZero, kZero, sp);
    const float step = float(s32(r1)) * speed * kMoveTimeScale;
    const float sx = ux * step, sy = uy * step, sz = uz * step;
    const u32 body = E(self).body.ptr.obj;
    if (sx * sx + sy * sy + sz * sz > dist * dist) {
        if (body) set_origin(body, t.v[0], t.v[1], t.v[2], t.v[3]);
        f_0017b4c0(self, 0, 0, 0, sp);
        return ret(1);
    }
    const GuestVector q = position(self, sp);
    if (body) set_origin(body, q.v[0] + sx, q.v[1] + sy, q.v[2] + sz, kZero);
    f_0017b4c0(self, 0, 0, 0, sp);
    return ret(0);
}
