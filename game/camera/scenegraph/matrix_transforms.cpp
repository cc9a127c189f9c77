// Matrix and point transforms of the camera and scene-graph utilities: the general 4x4 inverse,
// the product of a matrix with one vector and with four vectors at once. Matrices are 16 floats,
// column-major (element 4c + r is row r of column c), as the scene engine and GL keep them.
#include <cmath>
#include <cstring>

#include "guest.h"
#include "protos.h"

namespace {

constexpr float ONE = 1.0f;

// out = m * v, each row summed in this order so that results are bit-exact.
void transform(float out[4], const float* m, const float* v) {
    for (int j = 0; j < 4; j++)
        out[j] = ((m[j] * v[0] + m[4 + j] * v[1]) + m[8 + j] * v[2]) + m[12 + j] * v[3];
}

}  // namespace

// invert (out float[16], in float[16]): the sixteen cofactors times one over the determinant;
// all of the input is read before the output is written, so the two may be the same array.
// A singular matrix (one over its determinant not finite) inverts to the identity, so that no
// caller carries non-finite values on into a transform.
GUEST_FN(f_00056634) {
    const float* m = ptr<float>(r1);
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    const float scale = ONE / det;
    float* out = ptr<float>(r0);
    if (!std::isfinite(scale)) {
        for (int i = 0; i < 16; i++) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
        return ret(r0);
    }
    for (int i = 0; i < 16; i++) out[i] = inv[i] * scale;
    return ret(r0);
}

// transformVector (out float[4], m float[16], v float[4]) -> out: out = m * v; out may be v.
GUEST_FN(f_000569a4) {
    float result[4];
    transform(result, ptr<float>(r1), ptr<float>(r2));
    std::memcpy(ptr<float>(r0), result, sizeof result);
    return ret(r0);
}

// transformFour (out float[16], m float[16], v float[16]): m times each of the four vectors of v
// (the matrix product m * v); the results are gathered first, so out may be v.
GUEST_FN(f_00056a48) {
    float result[16];
    for (int k = 0; k < 4; k++) transform(result + 4 * k, ptr<float>(r1), ptr<float>(r2) + 4 * k);
    std::memcpy(ptr<float>(r0), result, sizeof result);
    return ret(r0);
}
