// Heading and geometry tests of entities: the signed heading of a point from a body transform,
// the cone tests built on it (on the whole-radian truncation the game keeps), distance tests
// against a radius, the point-in-box test, and the two rotation helpers (axis of a quaternion,
// shortest-arc rotation between two directions).
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using ent::E;

namespace {

constexpr float kEpsilon = 1e-6f;
constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
constexpr float kHalf = 0.5f;
constexpr float kFullTurn = 6.28318530717958647692f;
constexpr float kTurnLo = -3.14159265358979323846f;
constexpr float kTurnHi = 3.14159265358979323846f;
// Scale of the transform's cone test.
constexpr float kConeScale = 1.0f;
// Above -1: directions closer to opposite take the perpendicular half turn.
constexpr float kOppositeThreshold = -1.0f + 1.1920929e-07f;
constexpr float kAxisThreshold = 1e-6f;

float sqrt_of(float x, u32 sp) { return asf(lo32(imp_sqrtf(fbits(x), 0, 0, 0, sp))); }

const GuestVector& vec(u32 a) { return ref<GuestVector>(a); }

// The body transform of an entity (the identity without a body).
GuestTransform body_of_entity(u32 e) {
    GuestTransform t = ent::identity();
    if (const u32 b = E(e).body.ptr.obj) body_transform(b, gaddr(&t));
    return t;
}

u32 position_of(u32 e, u32 sp) { return lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)); }

// |trunc(h)| as a whole number, as the cone tests compare it.
float truncated_magnitude(float h) {
    const s32 whole = arm_f2iz(h);
    const s32 magnitude = whole < 0 ? s32(0u - u32(whole)) : whole;
    return float(magnitude);
}

bool inside(float p, float a, float b) {
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    return lo <= p && p <= hi;
}

bool within(u32 a, u32 b, float squared_radius) {
    const GuestVector &p = vec(a), &q = vec(b);
    const float dx = p.v[0] - q.v[0], dy = p.v[1] - q.v[1], dz = p.v[2] - q.v[2];
    return dx * dx + dy * dy + dz * dz < squared_radius;
}

}  // namespace

namespace ent {

float heading(u32 transform, u32 point, u32 sp) {
    const GuestTransform& t = ref<GuestTransform>(transform);
    const GuestVector& p = vec(point);
    const float dx = p.v[0] - t.origin[0], dy = p.v[1] - t.origin[1], dz = p.v[2] - t.origin[2];
    const float s = dx * dx + dy * dy + dz * dz;
    if (s < kEpsilon) return kZero;
    const float k = kOne / sqrt_of(s, sp);
    const float nx = dx * k, ny = dy * k, nz = dz * k;
    // Local x and z axes in world coordinates: the basis rows times (1, 0, 0) and (0, 0, 1).
    const float x = nx * t.rows[0][0] + ny * t.rows[1][0] + nz * t.rows[2][0];
    const float f = nx * t.rows[0][2] + ny * t.rows[1][2] + nz * t.rows[2][2];
    if (std::fabs(f) < kEpsilon && std::fabs(x) < kEpsilon) return kZero;
    const float angle = asf(lo32(imp_atan2f(fbits(x), fbits(f), 0, 0, sp)));
    const float a = asf(lo32(imp_fmodf(fbits(angle), fbits(kFullTurn), 0, 0, sp)));
    if (a < kTurnLo) return a + kFullTurn;
    if (a > kTurnHi) return a - kFullTurn;
    return a;
}

float entity_heading(u32 e, u32 point, u32 sp) {
    GuestTransform t = body_of_entity(e);
    return heading(gaddr(&t), point, sp);
}

}  // namespace ent

// Heading (transform, point) -> float.
GUEST_FN(f_0017adb8) { return retf(ent::heading(r0, r1, sp)); }

// Heading from the entity's body (entity, point) -> float.
GUEST_FN(f_0017af44) { return retf(ent::entity_heading(r0, r1, sp)); }

// Heading of another entity's position (entity, other or 0) -> float.
GUEST_FN(f_0017af50) {
    if (!r1) return retf(kZero);
    return retf(ent::entity_heading(r0, position_of(r1, sp), sp));
}

// In front (entity, point, limit): the heading truncated to whole radians, below the limit.
GUEST_FN(f_0017af8c) { return ret(truncated_magnitude(ent::entity_heading(r0, r1, sp)) < asf(r2) ? 1 : 0); }

// In front of a transform (transform, point, limit): against the scaled limit.
GUEST_FN(f_0017afd8) {
    return ret(truncated_magnitude(ent::heading(r0, r1, sp)) < kConeScale * asf(r2) ? 1 : 0);
}

// Other entity in front (entity, other or 0, limit).
GUEST_FN(f_0017b028) {
    if (!r1) return ret(0);
    return f_0017af8c(r0, position_of(r1, sp), r2, 0, sp);
}

// Within a radius (a, b, radius).
GUEST_FN(f_0017a738) {
    const float radius = asf(r2);
    return ret(within(r0, r1, radius * radius) ? 1 : 0);
}

// Point within a squared radius of the entity (entity, point, squared radius).
GUEST_FN(f_0017a784) { return ret(within(r1, position_of(r0, sp), asf(r2)) ? 1 : 0); }

// Other entity within a squared radius (entity, other or 0, squared radius).
GUEST_FN(f_0017a7e8) {
    if (!r1) return ret(0);
    return f_0017a784(r0, position_of(r1, sp), r2, 0, sp);
}

// Point in the box of two corners, both ends included (point, a, b).
GUEST_FN(f_0017810c) {
    const GuestVector &p = vec(r0), &a = vec(r1), &b = vec(r2);
    for (int i = 0; i < 3; i++)
        if (!inside(p.v[i], a.v[i], b.v[i])) return ret(0);
    return ret(1);
}

// Rotation axis of a quaternion (out, quaternion); (1, 0, 0) for a rotation by nothing.
GUEST_FN(f_00179080) {
    const GuestVector& q = vec(r1);
    auto& out = ref<GuestVector>(r0);
    const float s2 = kOne - q.v[3] * q.v[3];
    if (s2 < kAxisThreshold) {
        out = {{kOne, kZero, kZero, kZero}};
        return ret(r0);
    }
    const float s = sqrt_of(s2, sp);
    out = {{q.v[0] / s, q.v[1] / s, q.v[2] / s, kZero}};
    return ret(r0);
}

// Shortest-arc rotation from a to b (out quaternion, a, b), both unit directions.
GUEST_FN(f_0017b114) {
    const GuestVector &a = vec(r1), &b = vec(r2);
    auto& out = ref<GuestVector>(r0);
    const float d = a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
    if (d < kOppositeThreshold) {
        GuestVector n{}, unused{};
        f_00178f48(r1, gaddr(&n), gaddr(&unused), 0, sp);
        out = {{n.v[0], n.v[1], n.v[2], kZero}};
        return ret(r0);
    }
    const float s = sqrt_of((d + kOne) * 2.0f, sp);
    const float rs = kOne / s;
    const float cx = a.v[1] * b.v[2] - a.v[2] * b.v[1];
    const float cy = a.v[2] * b.v[0] - a.v[0] * b.v[2];
    const float cz = a.v[0] * b.v[1] - a.v[1] * b.v[0];
    out = {{cx * rs, cy * rs, cz * rs, s * kHalf}};
    return ret(r0);
}
