// Stateless vector, projection, intersection and colour helpers shared by the gameplay, UI and
// scene code. Vectors are four floats; every vector written here gets the shared fourth
// component. None of the projections guards against a zero length: callers pass proper
// directions.
#include <algorithm>
#include <cmath>

#include "game/core/sync_types.h"
#include "game/world/stored_transform.h"
#include "game/world/world_constants.h"
#include "guest.h"
#include "protos.h"

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 load(u32 addr) {
    const float* f = ptr<float>(addr);
    return {f[0], f[1], f[2]};
}
void store(u32 addr, Vec3 v) {
    float* f = ptr<float>(addr);
    f[0] = v.x, f[1] = v.y, f[2] = v.z, f[3] = world_k::VECTOR_W;
}
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The body of an object's transform (physics layout: three basis rows, then the origin).
constexpr u32 BODY_TRANSFORM = STORED_TRANSFORM;
constexpr u32 BODY_ORIGIN = STORED_ORIGIN;

// The 8-bit channel at `shift` of a colour word.
u32 channel(u32 colour, int shift) { return (colour >> shift) & 0xFF; }

}  // namespace

// Copy three words (dst, src) -> dst.
GUEST_FN(f_002306b8) {
    for (int i = 0; i < 3; i++) ref<u32>(r0 + 4 * i) = ref<u32>(r1 + 4 * i);
    return ret(r0);
}

// Copy four words (dst, src) -> dst.
GUEST_FN(f_002306d4) {
    for (int i = 0; i < 4; i++) ref<u32>(r0 + 4 * i) = ref<u32>(r1 + 4 * i);
    return ret(r0);
}

// Origin of the transform an object holds (out, object).
GUEST_FN(f_00231528) {
    store(r0, load(r1 + BODY_ORIGIN));
    return ret(r0);
}

// The transform an object holds, as a matrix with the basis transposed (out float[16], object).
// Everything is read before anything is written, element by element (pose following reads two
// of these per body every frame).
GUEST_FN(f_00230630) {
    const float* b = ptr<float>(r1 + BODY_TRANSFORM);
    const float b0 = b[0], b1 = b[1], b2 = b[2], b4 = b[4], b5 = b[5], b6 = b[6], b8 = b[8], b9 = b[9],
                b10 = b[10];
    const Vec3 o = load(r1 + BODY_ORIGIN);
    const float w = world_k::VECTOR_W;
    float* out = ptr<float>(r0);
    out[0] = b0, out[1] = b4, out[2] = b8, out[3] = w;
    out[4] = b1, out[5] = b5, out[6] = b9, out[7] = w;
    out[8] = b2, out[9] = b6, out[10] = b10, out[11] = w;
    out[12] = o.x, out[13] = o.y, out[14] = o.z, out[15] = w;
    return ret(r0);
}

// Projection of a point onto a plane (out, point, unit normal, point of the plane).
GUEST_FN(f_002306f8) {
    const Vec3 p = load(r1), n = load(r2);
    const float d = dot(p - load(r3), n);
    store(r0, p - n * d);
    return ret(r0);
}

// Projection of a vector onto a direction (out, v, dir).
GUEST_FN(f_00230958) {
    const Vec3 v = load(r1), dir = load(r2);
    store(r0, dir * (dot(v, dir) / dot(dir, dir)));
    return ret(r0);
}

// Closest point of the infinite line through a and b to p (out, p, a, b).
GUEST_FN(f_002309fc) {
    const Vec3 p = load(r1), a = load(r2), b = load(r3);
    const Vec3 ab = b - a;
    const Vec3 n = ab * (world_k::LINE_SCALE / std::sqrt(dot(ab, ab)));
    store(r0, a + n * dot(n, p - a));
    return ret(r0);
}

// Closest point of the segment a-b to p (out, p, a, b; stack: float* parameter or null).
GUEST_FN(f_00230e5c) {
    const Vec3 p = load(r1), a = load(r2), b = load(r3);
    const u32 t_out = stack_arg(sp, 0);
    const Vec3 ab = b - a;
    const float len2 = dot(ab, ab);
    float t = world_k::SEGMENT_START;
    if (std::fabs(len2) < world_k::SEGMENT_EPSILON) {
        for (int i = 0; i < 4; i++) ref<u32>(r0 + 4 * i) = ref<u32>(r2 + 4 * i);
    } else {
        t = dot(p - a, ab) / len2;
        t = t > 0.0f ? std::min(t, world_k::SEGMENT_END) : world_k::SEGMENT_START;
        store(r0, a + ab * t);
    }
    if (t_out) ref<float>(t_out) = t;
    return ret(r0);
}

// Ray against plane (origin, dir, point of the plane, normal; stack: float* t) -> 1 when the
// plane lies ahead of the origin. A ray parallel to the plane leaves t unwritten.
GUEST_FN(f_0023075c) {
    const Vec3 origin = load(r0), dir = load(r1), plane = load(r2), n = load(r3);
    const float x = dot(n, dir);
    if (world_k::PLANE_EPSILON > std::fabs(x)) return ret(0);
    const float t = (dot(n, plane) - dot(n, origin)) / x;
    ref<float>(stack_arg(sp, 0)) = t;
    return ret(t > 0.0f ? 1 : 0);
}

// Closest points of two infinite lines (p1, p2, q1, q2; stack: out on the first line, out on the
// second). Parallel lines divide by zero.
GUEST_FN(f_00231204) {
    const Vec3 p1 = load(r0), q1 = load(r2);
    const Vec3 d1 = load(r1) - p1, d2 = load(r3) - q1, r = p1 - q1;
    const float f = dot(d1, d2), g = dot(d2, r), c = dot(d2, d2);
    const float t = (f * g - dot(r, d1) * c) / (dot(d1, d1) * c - f * f);
    const float s = (f * t + g) / c;
    store(stack_arg(sp, 0), p1 + d1 * t);
    store(stack_arg(sp, 1), q1 + d2 * s);
    return ret(r0);
}

// Per-channel blend of two colours (a, b, float t): a x t + b x (full - t), unclamped.
GUEST_FN(f_002307f4) {
    const float t = asf(r2), rest = world_k::BLEND_FULL - t;
    u32 out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float v = float(channel(r0, shift)) * t + float(channel(r1, shift)) * rest;
        out |= u32(arm_f2iz(v)) << shift;
    }
    return ret(out);
}

// Per-channel product of two colours (a, b).
GUEST_FN(f_002308c8) {
    u32 out = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        out |= ((channel(r0, shift) * channel(r1, shift)) >> 8) << shift;
    return ret(out);
}

// Alpha mask of a fraction (float x): the channel value x scaled, limited to 0..255, as the top
// byte of a colour word.
GUEST_FN(f_0023092c) {
    const s32 c = arm_f2iz(asf(r0) * world_k::ALPHA_SCALE);
    return ret(u32(std::clamp(c, 0, 255)) << 24);
}
