// The view frustum: six planes through the game camera's eye and a screen rectangle, closed by the
// near and far distances, and the classification of a box against them.
#include <cmath>

#include "game/camera/culling/culling_layout.h"
#include "game/camera/view/camera_layout.h"
#include "protos.h"

namespace {

// Library constants: the one of the normalisations and the planes' w words.
constexpr float kOne = 1.0f;
constexpr float kPlaneW = 0.0f;
constexpr float kDirectionW = 0.0f;

ViewFrustum& at(u32 f) { return ref<ViewFrustum>(f); }

float plane_distance(const Plane& p, float x, float y, float z) {
    return p.nx * x + p.ny * y + p.nz * z + p.d;
}

}  // namespace

// View direction (out, game camera) -> out: target minus eye, normalised.
GUEST_FN(f_00042460) {
    const auto& c = ref<GameCamera>(r1);
    const float d[3] = {c.view.target.x - c.view.eye.x, c.view.target.y - c.view.eye.y,
                        c.view.target.z - c.view.eye.z};
    const float k = kOne / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    ref<Vec4>(r0) = {d[0] * k, d[1] * k, d[2] * k, kDirectionW};
    return ret(r0);
}

// Plane through three points (out, p0, p1, p2) -> out.
GUEST_FN(f_000424c8) {
    const auto& p0 = ref<Vec4>(r1);
    const auto& p1 = ref<Vec4>(r2);
    const auto& p2 = ref<Vec4>(r3);
    const float u[3] = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
    const float v[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    float n[3] = {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2], v[0] * u[1] - v[1] * u[0]};
    const float k = kOne / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n) c *= k;
    ref<Plane>(r0) = {n[0], n[1], n[2], kPlaneW, -(n[0] * p1.x + n[1] * p1.y + n[2] * p1.z)};
    return ret(r0);
}

// Build (frustum, game camera, first corner, second corner) -> frustum.
GUEST_FN(f_00042580) {
    auto& f = at(r0);
    const u32 camera = r1;
    f.camera = camera;
    for (int i = 0; i < 4; i++) {
        f.firstCorner[i] = ref<u32>(r2 + 4 * i);
        f.secondCorner[i] = ref<u32>(r3 + 4 * i);
    }
    const auto& g = ref<GameCamera>(camera);
    const Vec4 e = g.view.eye;
    Vec4 dir;
    f_00042460(gaddr(&dir), camera, 0, 0, sp);

    const float* a = ptr<float>(r2);
    const float* b = ptr<float>(r3);
    const float s1[2] = {a[0], a[1]}, s2[2] = {b[0], a[1]}, s3[2] = {b[0], b[1]}, s4[2] = {a[0], b[1]};
    Vec4 w1, w2, w3, w4;
    f_0003e150(gaddr(&w1), camera, gaddr(s1), 0, sp);
    f_0003e150(gaddr(&w2), camera, gaddr(s2), 0, sp);
    f_0003e150(gaddr(&w3), camera, gaddr(s3), 0, sp);
    f_0003e150(gaddr(&w4), camera, gaddr(s4), 0, sp);

    auto& k = at(r0);
    const float n = ref<GameCamera>(camera).nearDistance, far = ref<GameCamera>(camera).farDistance;
    const float np[3] = {e.x + dir.x * n, e.y + dir.y * n, e.z + dir.z * n};
    k.planes[PLANE_NEAR] = {dir.x, dir.y, dir.z, dir.w, -(dir.x * np[0] + dir.y * np[1] + dir.z * np[2])};
    const float fp[3] = {e.x + dir.x * far, e.y + dir.y * far, e.z + dir.z * far};
    k.planes[PLANE_FAR] = {-dir.x, -dir.y, -dir.z, kPlaneW,
                           -(-dir.x * fp[0] + -dir.y * fp[1] + -dir.z * fp[2])};
    f_000424c8(gaddr(&k.planes[PLANE_LEFT]), gaddr(&e), gaddr(&w4), gaddr(&w1), sp);
    f_000424c8(gaddr(&k.planes[PLANE_TOP]), gaddr(&e), gaddr(&w1), gaddr(&w2), sp);
    f_000424c8(gaddr(&k.planes[PLANE_RIGHT]), gaddr(&e), gaddr(&w2), gaddr(&w3), sp);
    f_000424c8(gaddr(&k.planes[PLANE_BOTTOM]), gaddr(&e), gaddr(&w3), gaddr(&w4), sp);
    return ret(r0);
}

// Classify a box (frustum, box, sphere-pretest flag) -> 0 inside, 1 crossing, 2 outside. A
// distance of exactly 0 (or exactly minus the radius) is neither outside nor crossing.
GUEST_FN(f_000428bc) {
    const auto& f = at(r0);
    const auto& b = ref<BoundingBox>(r1);
    if (r2 & 0xFF)
        for (const Plane& p : f.planes)
            if (plane_distance(p, b.centre.x, b.centre.y, b.centre.z) < -b.radius) return ret(BOX_OUTSIDE);
    bool crossing = false;
    for (const Plane& p : f.planes) {
        const bool px = p.nx >= 0, py = p.ny >= 0, pz = p.nz >= 0;
        const float positive =
            plane_distance(p, px ? b.max.x : b.min.x, py ? b.max.y : b.min.y, pz ? b.max.z : b.min.z);
        if (positive < 0) return ret(BOX_OUTSIDE);
        const float negative =
            plane_distance(p, px ? b.min.x : b.max.x, py ? b.min.y : b.max.y, pz ? b.min.z : b.max.z);
        if (negative < 0) crossing = true;
    }
    return ret(crossing ? BOX_CROSSING : BOX_INSIDE);
}
