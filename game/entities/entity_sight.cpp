// Yes/no questions about an entity and a point or another entity: within a distance, facing and
// in front within a cone, upright, line of sight through the physics world, the three-ray
// clearance for a body of the entity's radius, a clear path between two entities, and the
// approach step that moves only when roughly facing the target.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using ent::E;
using ent::position;

namespace {

constexpr float kOne = 1.0f;
constexpr float kZero = 0.0f;
// The world Y axis must have at least this height for the body to count as upright.
constexpr float kUprightMin = 0.7f;
// Side offset of the wide clearance: half the width on either side.
constexpr float kWideHalf = 0.5f;
// The two heights of the clear-path test above the ground points.
constexpr float kRise1 = 0.5f;
constexpr float kRise2 = 1.0f;
// How far below an entity the clear-path test looks for the ground.
constexpr float kGroundReach = 5.0f;

float sqrt_of(float x, u32 sp) { return asf(lo32(imp_sqrtf(fbits(x), 0, 0, 0, sp))); }

// A basis column of the entity's body (the zero vector without a body).
GuestVector column(u32 e, int c) {
    GuestVector out{};
    const u32 body = E(e).body.ptr.obj;
    if (!body) return out;
    GuestTransform t{};
    body_transform(body, gaddr(&t));
    for (int r = 0; r < 3; r++) out.v[r] = t.rows[r][c];
    return out;
}

float dot3(const GuestVector& a, const GuestVector& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

// direction · unit(point − position) >= threshold
bool facing(u32 e, const GuestVector& direction, u32 point, float threshold, u32 sp) {
    const GuestVector p = position(e, sp);
    const GuestVector& q = ref<GuestVector>(point);
    const float vx = q.v[0] - p.v[0], vy = q.v[1] - p.v[1], vz = q.v[2] - p.v[2];
    const float k = kOne / sqrt_of(vx * vx + vy * vy + vz * vz, sp);
    const GuestVector n{{vx * k, vy * k, vz * k, kZero}};
    return dot3(n, direction) >= threshold;
}

bool segment_clear(u32 world, const GuestVector& a, const GuestVector& b, u32 mask, u32 sp) {
    return (lo32(f_0021c7d0(world, gaddr(&a), gaddr(&b), 0, StackArgs(sp, {mask & 0xFFFF, 0}).sp)) & 0xFF) !=
           0;
}

bool within(u32 e, u32 point, float radius, u32 sp) {
    const GuestVector p = position(e, sp);
    const GuestVector& q = ref<GuestVector>(point);
    const float dx = q.v[0] - p.v[0], dy = q.v[1] - p.v[1], dz = q.v[2] - p.v[2];
    return dx * dx + dy * dy + dz * dz < radius * radius;
}

// Line of sight from the entity to a point (entity, point, use-cone, threshold, mask).
u32 sight(u32 e, u32 point, u32 use_cone, float threshold, u32 mask, u32 sp) {
    if (use_cone & 0xFF) {
        const GuestVector f = column(e, 2);
        const GuestVector p = position(e, sp);
        const GuestVector& q = ref<GuestVector>(point);
        const float vx = q.v[0] - p.v[0], vy = q.v[1] - p.v[1], vz = q.v[2] - p.v[2];
        const float len = sqrt_of(vx * vx + vy * vy + vz * vz, sp);
        const GuestVector n{{vx / len, vy / len, vz / len, kZero}};
        if (dot3(f, n) < threshold) return 0;
    }
    const GuestVector from = position(e, sp);
    return segment_clear(E(e).world, from, ref<GuestVector>(point), mask, sp) ? 1 : 0;
}

float radius_of(u32 e, u32 sp) { return asf(lo32(vcall(e, EntitySlot::Radius, 0, 0, 0, sp))); }

GuestVector ground_under(u32 e, const GuestVector& up, u32 sp) {
    GuestVector p = position(e, sp), out{};
    f_0021cee8(gaddr(&out), E(e).world, gaddr(&p), gaddr(&up),
               StackArgs(sp, {fbits(kZero), fbits(kGroundReach)}).sp);
    return out;
}

GuestVector raised(const GuestVector& p, const GuestVector& by, float k) {
    return {{p.v[0] + by.v[0] * k, p.v[1] + by.v[1] * k, p.v[2] + by.v[2] * k, p.v[3]}};
}

}  // namespace

// Within a distance of a point (entity, point, radius).
GUEST_FN(f_0017ca20) { return ret(within(r0, r1, asf(r2), sp) ? 1 : 0); }

// Within a distance of another entity (entity, other or 0, radius).
GUEST_FN(f_0017df54) {
    if (!r1) return ret(0);
    const GuestVector q = position(r1, sp);
    return ret(within(r0, gaddr(&q), asf(r2), sp) ? 1 : 0);
}

// Facing along a direction (entity, unit direction, point, threshold).
GUEST_FN(f_0017d754) { return ret(facing(r0, ref<GuestVector>(r1), r2, asf(r3), sp) ? 1 : 0); }

// In front within a cone (entity, point, threshold): the body's world Z axis as the direction.
GUEST_FN(f_0017e3d4) { return ret(facing(r0, column(r0, 2), r1, asf(r2), sp) ? 1 : 0); }

// Upright (entity): the body's world Y axis points up enough.
GUEST_FN(f_0017e460) { return ret(column(r0, 1).v[1] > kUprightMin ? 1 : 0); }

// Line of sight to a point (entity, point, use-cone, threshold; mask on the stack).
GUEST_FN(f_0017e8d0) { return ret(sight(r0, r1, r2, asf(r3), stack_arg(sp, 0), sp)); }

// To a waypoint record's position (+40).
GUEST_FN(f_0017e9f0) { return ret(sight(r0, r1 + 40, r2, asf(r3), stack_arg(sp, 0), sp)); }

// To another entity's position.
GUEST_FN(f_0017ea00) {
    const GuestVector q = position(r1, sp);
    return ret(sight(r0, gaddr(&q), r2, asf(r3), stack_arg(sp, 0), sp));
}

// Wide clearance (world, A, B, reference direction U; width and mask on the stack): two side
// rays half the width either side, then the centre ray.
GUEST_FN(f_0017d7f0) {
    const u32 world = r0;
    const GuestVector &a = ref<GuestVector>(r1), &b = ref<GuestVector>(r2), &u = ref<GuestVector>(r3);
    const float width = asf(stack_arg(sp, 0));
    const u32 mask = stack_arg(sp, 1);
    const float dx = b.v[0] - a.v[0], dy = b.v[1] - a.v[1], dz = b.v[2] - a.v[2];
    const float cx = dy * u.v[2] - dz * u.v[1], cy = dz * u.v[0] - dx * u.v[2],
                cz = dx * u.v[1] - dy * u.v[0];
    const float k = kOne / sqrt_of(cx * cx + cy * cy + cz * cz, sp);
    const float s = width * kWideHalf;
    const float ox = cx * k * s, oy = cy * k * s, oz = cz * k * s;
    for (const float side : {-1.0f, 1.0f}) {
        const GuestVector from{{a.v[0] + side * ox, a.v[1] + side * oy, a.v[2] + side * oz, kZero}};
        const GuestVector to{{from.v[0] + dx, from.v[1] + dy, from.v[2] + dz, kZero}};
        if (!segment_clear(world, from, to, mask, sp)) return ret(0);
    }
    const GuestVector from{{a.v[0], a.v[1], a.v[2], kZero}};
    const GuestVector to{{a.v[0] + dx, a.v[1] + dy, a.v[2] + dz, kZero}};
    return ret(segment_clear(world, from, to, mask, sp) ? 1 : 0);
}

// Wide clearance from the entity to a point (entity, point, mask), for a body of its radius.
GUEST_FN(f_0017ebb8) {
    const GuestVector a = position(r0, sp);
    const GuestVector up = column(r0, 1);
    return f_0017d7f0(E(r0).world, gaddr(&a), r1, gaddr(&up),
                      StackArgs(sp, {fbits(radius_of(r0, sp)), r2}).sp);
}

// Clear path between two entities at two heights (entity, other, mask).
GUEST_FN(f_0017e4cc) {
    const u32 self = r0, other = r1, mask = r2;
    const GuestVector ua = column(self, 1);
    GuestVector a = ground_under(self, ua, sp);
    const GuestVector ub = column(other, 1);
    GuestVector b = ground_under(other, ub, sp);
    a = raised(a, ua, kRise1);
    b = raised(b, ua, kRise1);
    const u32 world = E(self).world;
    if (!(lo32(f_0017d7f0(world, gaddr(&a), gaddr(&b), gaddr(&ua),
                          StackArgs(sp, {fbits(radius_of(self, sp)), mask}).sp)) &
          0xFF))
        return ret(0);
    a = raised(a, ua, kRise2);
    b = raised(b, ua, kRise2);
    return ret(lo32(f_0017d7f0(world, gaddr(&a), gaddr(&b), gaddr(&ua),
                               StackArgs(sp, {fbits(radius_of(self, sp)), mask}).sp)) &
               0xFF);
}

// Approach step (entity, dt, speed, turn rate; stack: target, arrive distance, facing limit).
GUEST_FN(f_0017ca88) {
    const u32 self = r0, dt = r1, speed = r2, rate = r3;
    const u32 target = stack_arg(sp, 0), arrive = stack_arg(sp, 1);
    const float limit = asf(stack_arg(sp, 2));
    f_0017c218(self, dt, rate, target, sp);
    const auto move = [&] { return f_0017bca0(self, dt, speed, target, StackArgs(sp, {arrive}).sp); };
    if (limit == 0.0f) return move();
    const s32 whole = arm_f2iz(ent::entity_heading(self, target, sp));
    const s32 magnitude = whole < 0 ? s32(0u - u32(whole)) : whole;
    if (float(magnitude) < limit) return move();
    return f_0017ca20(self, target, arrive, 0, sp);
}
