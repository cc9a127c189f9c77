// The scaler's fixed-point arithmetic: 16.16, 26.6 and 2.14 multiplies built from 16-bit halves,
// the 16.16 division, a polynomial sine of 0 to 90 degrees and an overflow-free vector length.
// Every result wraps modulo 2^32; nothing raises.
#include "game/fonts/scaler_types.h"

namespace {

// The magnitude; the most negative value keeps its own bit pattern.
u32 mag(s32 v) { return v < 0 ? u32(0) - u32(v) : u32(v); }
s32 apply_sign(bool negative, u32 v) { return negative ? s32(u32(0) - v) : s32(v); }

}  // namespace

namespace fixed {

s32 mul16(s32 a, s32 b) {
    const u32 A = mag(a), B = mag(b);
    const u32 ah = A >> 16, al = A & 0xFFFF, bh = B >> 16, bl = B & 0xFFFF;
    const u32 r = ((ah * bh) << 16) + ah * bl + al * bh + ((al * bl) >> 16);
    return apply_sign((a < 0) != (b < 0), r);
}

s32 mul26(s32 a, s32 b) {
    const u32 A = mag(a), B = mag(b);
    const u32 ah = A >> 16, al = A & 0xFFFF, bh = B >> 16, bl = B & 0xFFFF;
    const u32 r = ((al * bl) >> 6) + ((ah * bh) << 26) + ((al * bh + ah * bl) << 10);
    return apply_sign((a < 0) != (b < 0), r);
}

s32 mul214(s32 a, s32 b) {
    const s32 f = s16(b);
    const u32 A = mag(a), c = mag(f) & 0xFFFF;
    const u32 r = ((c * (A & 0xFFFF) + 0x2000) >> 14) + ((c * (A >> 16)) << 2);
    return apply_sign((a < 0) != (f < 0), r);
}

s32 div16(s32 a, s32 b) {
    const bool negative = (a < 0) != (b < 0);
    const u32 A = mag(a);
    u32 d = mag(b);
    const u32 q = d ? A / d : 0;
    u32 r = d ? A % d : A;
    while (r > 0xFFFF) {
        r >>= 1;
        d >>= 1;
    }
    const u32 f = d ? (r << 16) / d : 0;
    return apply_sign(negative, q * 65536 + f);
}

s32 sine_degrees(s32 angle) {
    const s32 c = angle < 0 ? 0 : angle > 0x5A0000 ? 0x5A0000 : angle;
    const s32 v = c / 90;  // the fraction of a right angle, 16.16
    const s32 t = v - 0x8000;
    const s32 e = (t * t) >> 15;
    const s32 s3 = (t * e) >> 15;
    const s32 y = 46343 + ((t * 18198) >> 14) + ((e * -14284) >> 15) + ((s3 * -3742) >> 15) +
                  ((((e * e) >> 15) * 711) >> 15) + ((((e * s3) >> 15) * 114) >> 15);
    return y < 0x10000 ? y : 0x10000;
}

s32 length(s32 x, s32 y) {
    const s32 X = s32(mag(x)), Y = s32(mag(y));
    if (X == 0) return Y;
    if (Y == 0) return X;
    s32 g = (X > Y ? X : Y) + ((X > Y ? Y : X) >> 1);
    for (int step = 0; step < 3; step++) g = (mul16(div16(X, g), X) + g + mul16(div16(Y, g), Y) + 1) >> 1;
    return g;
}

}  // namespace fixed

GUEST_FN(f_003f1804) { return ret(u32(fixed::mul16(s32(r0), s32(r1)))); }
GUEST_FN(f_003f187c) { return ret(u32(fixed::mul26(s32(r0), s32(r1)))); }
GUEST_FN(f_003f18f8) { return ret(u32(fixed::mul214(s32(r0), s32(r1)))); }
GUEST_FN(f_003f1968) { return ret(u32(fixed::div16(s32(r0), s32(r1)))); }
GUEST_FN(f_003f1a00) { return ret(u32(fixed::sine_degrees(s32(r0)))); }
GUEST_FN(f_003f1ebc) { return ret(u32(fixed::length(s32(r0), s32(r1)))); }
