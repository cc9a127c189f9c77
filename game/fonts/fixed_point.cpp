// The scaler's fixed-point arithmetic: a polynomial sine of 0 to 90 degrees, an overflow-free
// vector length, and the guest entries of every operation (the 16.16, 26.6 and 2.14 multiplies
// built from 16-bit halves and the 16.16 division are in line in scaler_types.h). Every result
// wraps modulo 2^32; nothing raises.
#include "game/fonts/scaler_types.h"

namespace fixed {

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
    const s32 X = s32(detail::mag(x)), Y = s32(detail::mag(y));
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
