// The move-to rig of the default camera mode: once started it glides its eye to a goal at a linear
// speed and turns its viewing direction towards a goal target at an angular speed, interpolating
// directions on the unit sphere, and switches itself off when both have arrived.
#include <cmath>

#include "game/camera/view/view_vectors.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Library constants: E is both the arrival threshold on the squared distance and the factor from
// milliseconds to the speeds' time unit (seconds); T the dot product above which two directions
// are blended linearly; the w word of a turned target. kUnitSlack: how far from one the squared
// length of a blended direction may be before it counts as no direction.
constexpr float kE = 0.001f;
constexpr float kSlerpLinearAbove = 0.9995f;
constexpr float kOne = 1.0f;
constexpr float kTargetW = 0.0f;
constexpr float kUnitSlack = 0.01f;

MoveToRig& at(u32 rig) { return ref<MoveToRig>(rig); }

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A unit vector perpendicular to v (v a unit vector): v crossed with the axis it leans on least.
void perpendicular(const float* v, float* out) {
    const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
    float axis[3] = {0, 0, 0};
    if (ax <= ay && ax <= az)
        axis[0] = 1;
    else if (ay <= az)
        axis[1] = 1;
    else
        axis[2] = 1;
    out[0] = v[1] * axis[2] - v[2] * axis[1];
    out[1] = v[2] * axis[0] - v[0] * axis[2];
    out[2] = v[0] * axis[1] - v[1] * axis[0];
    const float k = kOne / std::sqrt(dot(out, out));
    for (int i = 0; i < 3; i++) out[i] *= k;
}

}  // namespace

GUEST_TABLE(vt_MoveToRig, f_0004044c, f_00040850, f_0004044c, f_000409fc, f_00040450, f_00040454, f_00040458,
            f_00040460);

// Constructor (rig): the base view, inactive.
GUEST_FN(f_00040864) {
    auto& r = at(r0);
    r.base.vtable = gaddr(vt_MoveToRig);
    r.base.view.eye = {0, 0, 0, 0};
    r.base.view.target = {0, 0, kOne, 0};
    r.base.view.up = {0, kOne, 0, 0};
    r.active = 0;
    return ret(r0);
}

// Deleting destructor (rig).
GUEST_FN(f_00040850) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Spherical interpolation (out, weight t, v0, v1) of two unit vectors; writes x, y and z. Two
// (exactly) opposite directions have no plane of their own and the weights then cancel or blow
// up: when they give no unit vector, the turn goes through a direction perpendicular to v0, so the
// result stays a unit vector. Directions that are merely close to opposite keep their own plane.
GUEST_FN(f_0004075c) {
    const float t = asf(r1);
    const float* v0 = ptr<float>(r2);
    const float* v1 = ptr<float>(r3);
    float* out = ptr<float>(r0);
    const float d = dot(v0, v1);
    float w0, w1;
    if (d < kSlerpLinearAbove) {
        const float theta = asf(lo32(imp_acosf(fbits(d), 0, 0, 0, sp)));
        const float s = asf(lo32(imp_sinf(fbits(theta), 0, 0, 0, sp)));
        const float k = kOne / s;
        w0 = asf(lo32(imp_sinf(fbits((kOne - t) * theta), 0, 0, 0, sp))) * k;
        w1 = asf(lo32(imp_sinf(fbits(t * theta), 0, 0, 0, sp))) * k;
        float blended[3];
        for (int i = 0; i < 3; i++) blended[i] = w0 * v0[i] + w1 * v1[i];
        const float length2 = dot(blended, blended);
        if (!(std::fabs(length2 - kOne) < kUnitSlack)) {
            float p[3];
            perpendicular(v0, p);
            const float a = t * theta;
            const float c = std::cos(a), sn = std::sin(a);
            for (int i = 0; i < 3; i++) out[i] = v0[i] * c + p[i] * sn;
            return ret(r0);
        }
        for (int i = 0; i < 3; i++) out[i] = blended[i];
        return ret(r0);
    }
    w0 = kOne - t;
    w1 = t;
    for (int i = 0; i < 3; i++) out[i] = w0 * v0[i] + w1 * v1[i];
    return ret(r0);
}

// Update (rig, time step in milliseconds).
GUEST_FN(f_000409fc) {
    auto& r = at(r0);
    if (s8(r.active) == 0) return ret(r0);
    const float dt = float(s32(r1));
    auto& eye = r.base.view.eye;

    // Move the eye.
    bool arrived;
    const float d[3] = {r.goalEye.x - eye.x, r.goalEye.y - eye.y, r.goalEye.z - eye.z};
    const float q = dot(d, d);
    if (!(q > kE)) {
        arrived = true;
    } else {
        const float step = dt * kE * r.moveSpeed;
        const float dist = std::sqrt(q);
        if (step > dist) {
            eye = r.goalEye;
            arrived = true;
        } else {
            const float k = step / dist;
            eye.x += d[0] * k;
            eye.y += d[1] * k;
            eye.z += d[2] * k;
            arrived = false;
        }
    }

    // Turn the viewing direction.
    auto& target = r.base.view.target;
    float c[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    float g[3] = {r.goalTarget.x - eye.x, r.goalTarget.y - eye.y, r.goalTarget.z - eye.z};
    const float kc = kOne / std::sqrt(dot(c, c)), kg = kOne / std::sqrt(dot(g, g));
    for (int i = 0; i < 3; i++) {
        c[i] *= kc;
        g[i] *= kg;
    }
    const u64 cosine = dbits(double(dot(c, g)));
    const float angle = float(asd(imp_acos(lo32(cosine), hi32(cosine), 0, 0, sp)));
    if (!std::isnan(angle) && angle != 0.0f) {
        const float limit = r.turnSpeed * dt * kE;
        if (angle < limit) {
            target = r.goalTarget;
        } else {
            float n[3];
            f_0004075c(gaddr(n), fbits(limit / angle), gaddr(c), gaddr(g), sp);
            target = {eye.x + n[0], eye.y + n[1], eye.z + n[2], kTargetW};
            return ret(r0);
        }
    }
    if (arrived) r.active = 0;
    return ret(r0);
}
