// Placement transforms of level documents: a placement node's position child and rotation child
// (three angles in degrees) become a rigid transform of three basis rows and the origin; the
// angles turn into a quaternion on the way.
#include <cmath>

#include "game/docs/types.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/level_helpers.h"
#include "protos.h"

namespace {

// A stored angle a is turned into the half angle a x kDegree x kHalf, in radians.
constexpr float kDegree = 0.017453292f;
constexpr float kHalf = 0.5f;

struct Quat {
    float x, y, z, w;
};

// q := q x b (the Hamilton product, in the physics library's order of terms).
void multiply(Quat& q, const Quat& b) {
    const Quat a = q;
    q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    q.y = a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z;
    q.z = a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x;
    q.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
}

// -sin h and cos h of an angle's half, in double through the C library.
void half_turn(float angle, float& s, float& c, u32 sp) {
    const float h = angle * kDegree * kHalf;
    const u64 d = dbits(double(h));
    s = -float(asd(imp_sin(lo32(d), hi32(d), 0, 0, sp)));
    c = float(asd(imp_cos(lo32(d), hi32(d), 0, 0, sp)));
}

}  // namespace

// Angles to quaternion (result x, y, z, w; a1, a2, a3 as float bits): the identity turned about
// Y by a1, then about X by a2, then about Z by a3.
GUEST_FN(f_00103424) {
    float s[3], c[3];
    half_turn(asf(r1), s[0], c[0], sp);
    half_turn(asf(r2), s[1], c[1], sp);
    half_turn(asf(r3), s[2], c[2], sp);
    Quat q{0.0f, 0.0f, 0.0f, 1.0f};
    multiply(q, {0.0f, s[0], 0.0f, c[0]});
    multiply(q, {s[1], 0.0f, 0.0f, c[1]});
    multiply(q, {0.0f, 0.0f, s[2], c[2]});
    ref<Quat>(r0) = q;
    return ret(r0);
}

// Placement transform (placement cursor, 16 floats): identity rows and a zero origin, then the
// position child's three members and the rotation child's three angles, where present.
GUEST_FN(f_001041cc) {
    using namespace levelkeys;
    const auto& placement = ref<DocCursor>(r0);
    float* t = ptr<float>(r1);
    for (int i = 0; i < 16; i++) t[i] = 0.0f;
    t[0] = t[5] = t[10] = 1.0f;

    const DocCursor position = gd::child(placement, kPosition, sp);
    if (gd::valid(position)) {
        for (int i = 0; i < 3; i++) t[12 + i] = gd::read_float(position, kPositionAxes[i], 0.0f, sp);
        t[15] = 0.0f;
    }
    const DocCursor rotation = gd::child(placement, kRotation, sp);
    if (gd::valid(rotation)) {
        float a[3];
        for (int i = 0; i < 3; i++) a[i] = gd::read_float(rotation, kRotationAngles[i], 0.0f, sp);
        Quat q{};
        f_00103424(gaddr(&q), fbits(a[0]), fbits(a[1]), fbits(a[2]), sp);
        float rows[12];
        f_00103068(gaddr(rows), gaddr(&q), 0, 0, sp);
        for (int i = 0; i < 12; i++) t[i] = rows[i];
        t[3] = t[7] = t[11] = 0.0f;
    }
    return ret(1);
}
