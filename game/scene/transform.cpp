// Transform: the counted 4x4 float matrix of the scene engine (column-major, column vectors),
// with right-multiplying products, rotations by angle and axis or by quaternion, inverse and
// vector transforms.
#include "game/scene/scene_types.h"
#include "guest_data.h"

// Destroying a Transform leaves nothing to release: the EngineObject destroy operations stand in
// its table (their end state is the same).
GUEST_TABLE(vt_Transform, f_0036f398, f_0036f410, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394);

namespace {

constexpr float DEG_DIVISOR = 180.0f;  // degrees to radians: (angle / D) x P
constexpr double DEG_FACTOR = 3.14159265358979323846;
constexpr float ONE = 1.0f;
constexpr float ZERO = 0.0f;
constexpr float HALF = 0.5f;

float* matrix(u32 t) { return ref<Transform>(t).m; }

float radians_of(float degrees) { return float(double(degrees / DEG_DIVISOR) * DEG_FACTOR); }

float host_sin(float x, u32 sp) { return asf(lo32(imp_sinf(fbits(x), 0, 0, 0, sp))); }
float host_cos(float x, u32 sp) { return asf(lo32(imp_cosf(fbits(x), 0, 0, 0, sp))); }

void multiply(u32 t, float* b, u32 sp) { f_00230f80(gaddr(matrix(t)), gaddr(b), 0, 0, sp); }

void quaternion_rotation(float* m, const float* q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = ONE - 2 * y * y - 2 * z * z;
    m[1] = 2 * x * y + 2 * z * w;
    m[2] = 2 * x * z - 2 * y * w;
    m[4] = 2 * x * y - 2 * z * w;
    m[5] = ONE - 2 * x * x - 2 * z * z;
    m[6] = 2 * y * z + 2 * x * w;
    m[8] = 2 * x * z + 2 * y * w;
    m[9] = 2 * y * z - 2 * x * w;
    m[10] = ONE - 2 * x * x - 2 * y * y;
}

}  // namespace

// construct: identity
GUEST_FN(f_0036b780) {
    f_0036f3e8(r0, 0, 0, 0, sp);
    ref<Transform>(r0).vtable = gaddr(vt_Transform);
    f_00352b8c(gaddr(matrix(r0)), 0, 0, 0, sp);
    return ret(r0);
}

// construct as copy (new, source)
GUEST_FN(f_0036b9d4) {
    f_0036f3e8(r0, 0, 0, 0, sp);
    ref<Transform>(r0).vtable = gaddr(vt_Transform);
    for (int i = 0; i < 16; i++) matrix(r0)[i] = matrix(r1)[i];
    return ret(r0);
}

// set identity
GUEST_FN(f_0036c1c4) {
    float* m = matrix(r0);
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? ONE : ZERO;
    return ret(r0);
}

// set from a row-major array
GUEST_FN(f_0036b5ec) {
    float* m = matrix(r0);
    const float* a = ptr<float>(r1);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) m[4 * c + r] = a[4 * r + c];
    return ret(r0);
}

// get as a row-major array
GUEST_FN(f_0036b670) {
    const float* m = matrix(r0);
    float* out = ptr<float>(r1);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) out[4 * r + c] = m[4 * c + r];
    return ret(r0);
}

// get translation (transform, x out, y out, z out)
GUEST_FN(f_0036b4bc) {
    const float* m = matrix(r0);
    ref<float>(r1) = m[12];
    ref<float>(r2) = m[13];
    ref<float>(r3) = m[14];
    return ret(r0);
}

// postMultiply (transform, other)
GUEST_FN(f_0036b7b0) {
    multiply(r0, matrix(r1), sp);
    return ret(r0);
}

// postTranslate (transform, tx, ty, tz): the translation column only
GUEST_FN(f_0036b4d8) {
    float* m = matrix(r0);
    const float tx = asf(r1), ty = asf(r2), tz = asf(r3);
    for (int r = 0; r < 3; r++) m[12 + r] = m[r] * tx + m[4 + r] * ty + m[8 + r] * tz + m[12 + r];
    return ret(r0);
}

// postScale (transform, sx, sy, sz)
GUEST_FN(f_0036b7bc) {
    float s[16] = {};
    s[0] = asf(r1);
    s[5] = asf(r2);
    s[10] = asf(r3);
    s[15] = ONE;
    multiply(r0, s, sp);
    return ret(r0);
}

// postRotate (transform, degrees, ax, ay; az on the stack)
GUEST_FN(f_0036b828) {
    float axis[3] = {asf(r2), asf(r3), asf(stack_arg(sp, 0))};
    float rot[16];
    f_0032c1cc(gaddr(rot), fbits(radians_of(asf(r1))), gaddr(axis), 0, sp);
    multiply(r0, rot, sp);
    return ret(r0);
}

// postRotate by quaternion (transform, float[4])
GUEST_FN(f_0036b898) {
    float rot[16] = {};
    quaternion_rotation(rot, ptr<float>(r1));
    rot[15] = ONE;
    multiply(r0, rot, sp);
    return ret(r0);
}

// invert: a singular matrix inverts to the identity
GUEST_FN(f_0036b934) {
    float tmp[16];
    f_00056634(gaddr(tmp), gaddr(matrix(r0)), 0, 0, sp);
    for (int i = 0; i < 16; i++) matrix(r0)[i] = tmp[i];
    return ret(r0);
}

// transform vectors (transform, float array, float count): every 4-float vector in place
GUEST_FN(f_0036b548) {
    const s32 count = s32(r2);
    for (s32 i = 0; i < count; i += 4) f_0032c0a4(gaddr(matrix(r0)), r1 + 4 * u32(i), 0, 0, sp);
    return ret(r0);
}

// transform one vector (transform, float[4])
GUEST_FN(f_0036b580) {
    f_0032c0a4(gaddr(matrix(r0)), r1, 0, 0, sp);
    return ret(r0);
}

// transform a direction (transform, float[3]): the upper-left 3x3 only
GUEST_FN(f_0036b588) {
    const float* m = matrix(r0);
    float* v = ptr<float>(r1);
    const float x = v[0], y = v[1], z = v[2];
    for (int r = 0; r < 3; r++) v[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z;
    return ret(r0);
}

// quaternion to rotation (column-major matrix, float[4]): the nine rotation elements
GUEST_FN(f_0036b420) {
    quaternion_rotation(ptr<float>(r0), ptr<float>(r1));
    return ret(r0);
}

// quaternion from angle and axis (degrees, ax, ay, az; out float[4] on the stack)
GUEST_FN(f_0036b6f8) {
    const float half = radians_of(asf(r0)) * HALF;
    const float s = host_sin(half, sp), c = host_cos(half, sp);
    float* out = ptr<float>(stack_arg(sp, 0));
    out[0] = s * asf(r1);
    out[1] = s * asf(r2);
    out[2] = s * asf(r3);
    out[3] = c;
    return ret(0);
}
