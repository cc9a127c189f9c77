// Free-standing operations on column-major 4x4 float matrices shared by the scene engine, the
// renderers and the camera code: transform a vector, transpose, axis rotation and look-at frame.
#include <emmintrin.h>

#include "game/scene/scene_types.h"

namespace {

constexpr float ONE = 1.0f;
constexpr float ZERO = 0.0f;

float host_sin(float x, u32 sp) { return asf(lo32(imp_sinf(fbits(x), 0, 0, 0, sp))); }
float host_cos(float x, u32 sp) { return asf(lo32(imp_cosf(fbits(x), 0, 0, 0, sp))); }

// Square root as the library computes it: inline, the host routine only for a NaN result.
float square_root(float x, u32 sp) {
    float r = __builtin_sqrtf(x);
    if (r != r) r = asf(lo32(imp_sqrtf(fbits(x), 0, 0, 0, sp)));
    return r;
}

void normalise(float* v, u32 sp) {
    const float inv = ONE / square_root(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], sp);
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
}

void cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// transform vector (matrix, float[4]): v := M v; returns the matrix
// The four rows at once: lane r adds the products m[r] x, m[4 + r] y, m[8 + r] z and m[12 + r] w
// in that order, as one row alone would, so every lane rounds as the row does.
GUEST_FN(f_0032c0a4) {
    const float* m = ptr<float>(r0);
    float* v = ptr<float>(r1);
    const __m128 x = _mm_set1_ps(v[0]), y = _mm_set1_ps(v[1]), z = _mm_set1_ps(v[2]), w = _mm_set1_ps(v[3]);
    __m128 out = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m), x), _mm_mul_ps(_mm_loadu_ps(m + 4), y));
    out = _mm_add_ps(out, _mm_mul_ps(_mm_loadu_ps(m + 8), z));
    out = _mm_add_ps(out, _mm_mul_ps(_mm_loadu_ps(m + 12), w));
    _mm_storeu_ps(v, out);
    return ret(r0);
}

// transpose (source, destination)
GUEST_FN(f_0032c148) {
    const float* src = ptr<float>(r0);
    float* dst = ptr<float>(r1);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) dst[4 * c + r] = src[4 * r + c];
    return ret(r1);
}

// axis rotation (destination, angle in radians, axis float[3]); the axis is used as given
GUEST_FN(f_0032c1cc) {
    float* d = ptr<float>(r0);
    const float angle = asf(r1);
    const float* axis = ptr<float>(r2);
    const float x = axis[0], y = axis[1], z = axis[2];
    const float s = host_sin(angle, sp), c = host_cos(angle, sp), t = ONE - c;
    d[0] = x * x * t + c;
    d[1] = x * y * t + z * s;
    d[2] = x * z * t - y * s;
    d[3] = ZERO;
    d[4] = x * y * t - z * s;
    d[5] = y * y * t + c;
    d[6] = y * z * t + x * s;
    d[7] = ZERO;
    d[8] = x * z * t + y * s;
    d[9] = y * z * t - x * s;
    d[10] = z * z * t + c;
    d[11] = ZERO;
    d[12] = ZERO;
    d[13] = ZERO;
    d[14] = ZERO;
    d[15] = ONE;
    return ret(r0);
}

// look-at frame (destination, eye, target, up): Z from the target towards the eye
GUEST_FN(f_0032c2c0) {
    float* d = ptr<float>(r0);
    const float* eye = ptr<float>(r1);
    const float* target = ptr<float>(r2);
    const float* up_in = ptr<float>(r3);
    float u[3] = {up_in[0], up_in[1], up_in[2]};
    normalise(u, sp);
    float f[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    normalise(f, sp);
    float s[3];
    cross(u, f, s);
    normalise(s, sp);
    float v[3];
    cross(f, s, v);
    const float* columns[3] = {s, v, f};
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) d[4 * c + r] = columns[c][r];
        d[4 * c + 3] = ZERO;
    }
    d[12] = eye[0];
    d[13] = eye[1];
    d[14] = eye[2];
    d[15] = ONE;
    return ret(r0);
}
