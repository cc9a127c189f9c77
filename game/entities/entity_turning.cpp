// Turning and orienting an entity's rigid body: about its own vertical axis toward a point or
// another entity (at once, or at a rate with a tolerance band), and rotating one local axis onto
// a world direction (at once, or at a rate), which the ground alignment uses with the ground
// normal. Only the basis of the body pose changes; the graphics follow on the next pose push.
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using ent::E;

namespace {

constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
// Turn rates are per second; the factor makes them per millisecond. The same value is the upper
// edge of the band within which a turn is taken as done.
constexpr float kTurnK = 0.001f;
constexpr float kTurnLo = -0.001f;
// A relative heading above the cap is turned as if it were the substitute.
constexpr float kHeadingCap = 3.0f;
constexpr float kHeadingSubst = 3.0f;
// The fixed orientation rate (per millisecond times radians per second) and the factor of a
// given rate.
constexpr float kAlignK1 = 0.001f;
constexpr float kAlignK2 = 2.0f;
constexpr float kOrientK = 0.001f;
// Tuning: turn-rate factor in slow motion.
constexpr u32 kTuningSlowTurn = 264;

const GuestVector kUp{{kZero, kOne, kZero, kZero}};

btMatrix3x3 basis_of(u32 body) {
    GuestTransform t{};
    body_transform(body, gaddr(&t));
    return transform_in(gaddr(&t)).getBasis();
}

void set_basis(u32 body, const btMatrix3x3& m) {
    GuestTransform t{};
    body_transform(body, gaddr(&t));
    btTransform b = transform_in(gaddr(&t));
    b.setBasis(m);
    transform_out(gaddr(&t), b);
    body_set_transform(body, gaddr(&t));
}

btMatrix3x3 rotation(const btVector3& axis, float angle) {
    btMatrix3x3 m;
    m.setRotation(btQuaternion(axis, angle));
    return m;
}

u32 body(u32 e) { return E(e).body.ptr.obj; }

bool finite4(const GuestVector& v) {
    return std::isfinite(v.v[0]) && std::isfinite(v.v[1]) && std::isfinite(v.v[2]) && std::isfinite(v.v[3]);
}

// Turn by an angle about the body's own up axis (entity, angle).
void turn_by(u32 e, float angle) {
    const u32 b = body(e);
    if (!b) return;
    set_basis(b, basis_of(b) * rotation(vector_in(gaddr(&kUp)), angle));
}

u32 position_of(u32 e, u32 sp) { return lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)); }

// The world direction of a local axis of the body, and the shortest arc from it to `to`.
GuestVector arc_to(u32 b, u32 axis, u32 to, u32 sp) {
    const btVector3 w = basis_of(b) * vector_in(axis);
    GuestVector world{{w.x(), w.y(), w.z(), kZero}};
    GuestVector q{};
    f_0017b114(gaddr(&q), gaddr(&world), to, 0, sp);
    return q;
}

// Rotates the body so that the local axis points along the direction.
void orient_at_once(u32 e, u32 direction, u32 axis, u32 sp) {
    const u32 b = body(e);
    if (!b) return;
    const GuestVector q = arc_to(b, axis, direction, sp);
    // No direction to turn onto (not numbers, or of no length): the basis stays usable.
    if (!finite4(q)) return;
    btMatrix3x3 r;
    r.setRotation(btQuaternion(q.v[0], q.v[1], q.v[2], q.v[3]));
    set_basis(b, r * basis_of(b));
}

// Rotates the body toward the direction by at most `step`; 0 when the step limited the turn.
u32 orient_toward(u32 e, float step, u32 direction, u32 axis, u32 sp) {
    const u32 b = body(e);
    if (!b) return 1;
    const GuestVector q = arc_to(b, axis, direction, sp);
    GuestVector around{};
    f_00179080(gaddr(&around), gaddr(&q), 0, 0, sp);
    const float angle = 2.0f * asf(lo32(imp_acosf(fbits(q.v[3]), 0, 0, 0, sp)));
    float a = angle < -step ? -step : angle;
    if (a > step) a = step;
    // No turn by a non-number, nor about an axis that is not numbers or has no length (a direction
    // of no length gives none): either would put non-numbers into the physics world.
    const float axis_length2 = around.v[0] * around.v[0] + around.v[1] * around.v[1] + around.v[2] * around.v[2];
    if (a != a || !finite4(around) || !(axis_length2 > 0.0f)) return 1;
    set_basis(b, rotation(vector_in(gaddr(&around)), a) * basis_of(b));
    return a == step ? 0 : 1;
}

// Turns toward a point at a rate; 1 when already facing it (no turn).
u32 turn_toward(u32 e, u32 dt, float rate, u32 point, u32 sp) {
    float h = ent::entity_heading(e, point, sp);
    if (h > kHeadingCap) h = kHeadingSubst;
    if (E(e).flags & EF_SLOW_MOTION) {
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
        rate *= ref<float>(tuning + kTuningSlowTurn);
    }
    const float step = kTurnK * rate * float(s32(dt));
    float v = h;
    if (v < -step) v = -step;
    if (v >= step) v = step;
    if (v != v || step != step) return 1;  // a non-number in the limits: no turn
    if (v >= kTurnK || v < kTurnLo) {
        turn_by(e, v);
        return 0;
    }
    return 1;
}

}  // namespace

// Turn by an angle (entity, angle) about the body's local up axis.
GUEST_FN(f_0017c12c) {
    turn_by(r0, asf(r1));
    return ret(r0);
}

// Turn at once to face a point (entity, point).
GUEST_FN(f_0017c334) {
    turn_by(r0, ent::entity_heading(r0, r1, sp));
    return ret(r0);
}

// Turn at once to face another entity (entity, other or 0).
GUEST_FN(f_0017c358) {
    if (r1) turn_by(r0, ent::entity_heading(r0, position_of(r1, sp), sp));
    return ret(r0);
}

// Turn toward a point at a rate (entity, dt, rate, point) -> 1 facing it, 0 turned.
GUEST_FN(f_0017c218) { return ret(turn_toward(r0, r1, asf(r2), r3, sp)); }

// The same toward another entity (entity, dt, rate, other or 0); no other gives 0.
GUEST_FN(f_0017c2ec) {
    if (!r3) return ret(0);
    return ret(turn_toward(r0, r1, asf(r2), position_of(r3, sp), sp));
}

// Rotate at once so that a local axis points along a direction (entity, direction, axis).
GUEST_FN(f_0017ecd0) {
    orient_at_once(r0, r1, r2, sp);
    return ret(r0);
}

// The same with the up axis (entity, direction).
GUEST_FN(f_0017edc0) {
    orient_at_once(r0, r1, gaddr(&kUp), sp);
    return ret(r0);
}

// Rotate toward a direction at the fixed rate (entity, dt, direction, axis) -> 1 reached.
GUEST_FN(f_0017ef10) { return ret(orient_toward(r0, float(s32(r1)) * kAlignK1 * kAlignK2, r2, r3, sp)); }

// Rotate toward a direction at a rate (entity, dt, rate, direction; axis on the stack).
GUEST_FN(f_0017f0e8) {
    return ret(orient_toward(r0, float(s32(r1)) * kOrientK * asf(r2), r3, stack_arg(sp, 0), sp));
}

// The same with the up axis (entity, dt, rate, direction); the result is a byte.
GUEST_FN(f_0017f268) {
    return ret(orient_toward(r0, float(s32(r1)) * kOrientK * asf(r2), r3, gaddr(&kUp), sp) & 0xFF);
}

// Ground alignment (entity, dt): only while grounded; the up axis onto the ground normal.
GUEST_FN(f_0017f08c) {
    const u32 e = r0;
    if (!(E(e).flags & EF_GROUNDED)) return ret(0);
    const u32 normal = e + offsetof(Entity, groundNormal);
    if (r1 == 0) return f_0017edc0(e, normal, 0, 0, sp);
    return f_0017ef10(e, r1, normal, gaddr(&kUp), sp);
}
