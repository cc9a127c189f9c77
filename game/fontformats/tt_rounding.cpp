// The TrueType interpreter's rounding functions (the round states), the super-round parameter
// decoding, and the measurement of CVT values, the single width and the ppem along the projection
// vector when the pixels are not square.
#include "game/fontformats/tt_context.h"

namespace {

// Keeps the sign of d: a rounded value of the other sign becomes `flip` (negated for d < 0).
s32 keep_sign(s32 d, s32 v, s32 flip) {
    if (d >= 0) return (v < 0 && d != 0) ? flip : v;
    return v > 0 ? -flip : v;
}

// The 45-degree grid periods of 1/2, 1 and 2 pixels times the square root of 2 over 2, 2.30.
constexpr s32 PERIOD45_HALF = 379625062, PERIOD45_ONE = 759250125, PERIOD45_TWO = 1518500250;

}  // namespace

namespace tt {

s32 projection_ratio(u32 c) {
    const TtContext& x = ctx(c);
    const HintingState& h = hint(x);
    if (x.proj.y == 0) return h.stretchX;
    if (x.proj.x == 0) return h.stretchY;
    const s32 px = (s32(x.proj.x) * x.proj.x * 4 + 0x8000) >> 16;
    const s32 py = (s32(x.proj.y) * x.proj.y * 4 + 0x8000) >> 16;
    return fixed::mul214(h.stretchY, py) + fixed::mul214(h.stretchX, px);
}

}  // namespace tt

// Round to grid: context, distance, compensation.
GUEST_FN(f_003f7e44) {
    const s32 d = s32(r1), c = s32(r2);
    return ret(u32(keep_sign(d, d >= 0 ? (d + c + 32) & ~63 : -((c - d + 32) & ~63), 0)));
}
// Round to half grid.
GUEST_FN(f_003f7e7c) {
    const s32 d = s32(r1), c = s32(r2);
    if (d >= 0) {
        const s32 v = ((d + c) & ~63) + 32;
        return ret(u32(v < 0 ? 32 : v));
    }
    const s32 v = -(((c - d) & ~63) + 32);
    return ret(u32(v > 0 ? -32 : v));
}
// Round to double grid.
GUEST_FN(f_003f7da4) {
    const s32 d = s32(r1), c = s32(r2);
    return ret(u32(keep_sign(d, d >= 0 ? (d + c + 16) & ~31 : -((c - d + 16) & ~31), 0)));
}
// Round down to grid.
GUEST_FN(f_003f7ddc) {
    const s32 d = s32(r1), c = s32(r2);
    return ret(u32(keep_sign(d, d >= 0 ? (d + c) & ~63 : -((c - d) & ~63), 0)));
}
// Round up to grid.
GUEST_FN(f_003f7e0c) {
    const s32 d = s32(r1), c = s32(r2);
    return ret(u32(keep_sign(d, d >= 0 ? (d + c + 63) & ~63 : (d - c) & ~63, 0)));
}
// Round off.
GUEST_FN(f_003f7ec0) { return ret(r1); }
// Super round.
GUEST_FN(f_003f7ec8) {
    const TtParams& p = tt::params(tt::ctx(r0));
    const s32 d = s32(r1), c = s32(r2);
    if (d >= 0) {
        const s32 v = ((d + c + p.threshold - p.phase) & p.periodMask) + p.phase;
        return ret(u32(v < 0 && d != 0 ? p.phase : v));
    }
    const s32 v = -(((c - d + p.threshold - p.phase) & p.periodMask) + p.phase);
    return ret(u32(v >= 0 ? -p.phase : v));
}
// Super round at 45 degrees.
GUEST_FN(f_003facf8) {
    const TtParams& p = tt::params(tt::ctx(r0));
    const s32 d = s32(r1), c = s32(r2), q = p.period45 >> 14, t = p.threshold, h = p.phase;
    if (d >= 0) {
        const s32 n = fixed::div16(d + t - h + c, q);
        const s32 v = fixed::mul16(n & ~63, q) + h;
        return ret(u32(v < 0 && d != 0 ? h : v));
    }
    const s32 n = fixed::div16(t - h + c - d, q);
    const s32 v = -fixed::mul16(n & ~63, q) - h;
    return ret(u32(v >= 0 ? -h : v));
}

// RTG, RTHG, RTDG, ROFF, RUTG, RDTG by opcode.
GUEST_FN(f_003f84d0) {
    u32 f = 0;
    switch (tt::ctx(r0).opcode) {
        case 0x18:
            f = 0x003f7e44;
            break;
        case 0x19:
            f = 0x003f7e7c;
            break;
        case 0x3D:
            f = 0x003f7da4;
            break;
        case 0x7A:
            f = 0x003f7ec0;
            break;
        case 0x7C:
            f = 0x003f7e0c;
            break;
        case 0x7D:
            f = 0x003f7ddc;
            break;
        default:
            return ret(0);
    }
    tt::params(tt::ctx(r0)).roundFunction = img(f);
    return ret(0);
}

// Decode the super-round byte: context, byte, 1 for SROUND / 0 for S45ROUND.
GUEST_FN(f_003f8584) {
    TtParams& p = tt::params(tt::ctx(r0));
    const u32 b = r1 & 0xFF;
    s32 period;
    if (r2 == 1) {
        static const s32 periods[4] = {32, 64, 128, 999};
        period = periods[b >> 6];
        p.periodMask = -period;
    } else {
        static const s32 periods[4] = {23, 45, 91, 0};
        static const s32 fields[4] = {PERIOD45_HALF, PERIOD45_ONE, PERIOD45_TWO, 999};
        period = periods[b >> 6];
        p.period45 = fields[b >> 6];
    }
    p.period = s16(period);
    switch ((b >> 4) & 3) {
        case 0:
            p.phase = 0;
            break;
        case 1:
            p.phase = s16((period + 2) >> 2);
            break;
        case 2:
            p.phase = s16((period + 1) >> 1);
            break;
        default:
            p.phase = s16((3 * period + 2) >> 2);
            break;
    }
    const s32 t = s32(b & 15);
    p.threshold = s16(t == 0 ? period - 1 : (period * (t - 4) + 4) >> 3);
    return ret(0);
}

// SROUND.
GUEST_FN(f_003f8720) {
    f_003f8584(r0, u32(tt::pop(r0)), 1, 0, sp);
    tt::params(tt::ctx(r0)).roundFunction = img(0x003f7ec8);
    return ret(0);
}
// S45ROUND.
GUEST_FN(f_003f86ec) {
    f_003f8584(r0, u32(tt::pop(r0)), 0, 0, sp);
    tt::params(tt::ctx(r0)).roundFunction = img(0x003facf8);
    return ret(0);
}

// Read CVT along the projection vector: context, index.
GUEST_FN(f_003fc010) {
    const s32 v = tt::cvt(r0, s32(r1));
    return ret(u32((fixed::mul16(2 * v, tt::projection_ratio(r0)) + 1) >> 1));
}
// Read CVT, square pixels.
GUEST_FN(f_003f7f80) { return ret(u32(tt::cvt(r0, s32(r1)))); }
// Single width along the projection vector.
GUEST_FN(f_003fbf88) {
    return ret(u32(fixed::mul16(tt::params(tt::ctx(r0)).scaledSingleWidth, tt::projection_ratio(r0))));
}
// Single width, square pixels.
GUEST_FN(f_003f7f90) { return ret(u32(tt::params(tt::ctx(r0)).scaledSingleWidth)); }

// MPPEM.
GUEST_FN(f_003fc3c0) {
    const HintingState& h = tt::hint(tt::ctx(r0));
    const u32 ppem = u16(h.ppem);
    if (h.squarePixels) {
        tt::push(r0, s32(ppem));
    } else {
        const u32 v = u32(fixed::mul16(s32(2 * ppem), tt::projection_ratio(r0)));
        tt::push(r0, s32(((v << 15) + 0x8000) >> 16));
    }
    return ret(0);
}

// WCVTP: value, then CVT index popped.
GUEST_FN(f_003fc0b0) {
    const s32 v = tt::pop(r0), i = tt::pop(r0);
    const s32 r = tt::projection_ratio(r0);
    tt::cvt(r0, i) = (r != 0 && r != 0x10000) ? fixed::div16(v, r) : v;
    return ret(0);
}

// Add to a CVT entry (DELTAC): context, -, index, amount; the old entry in r1.
GUEST_FN(f_003fc47c) {
    s32 amount = s32(r3);
    if (!tt::hint(tt::ctx(r0)).squarePixels) {
        const s32 r = tt::projection_ratio(r0);
        if (r != 0 && r != 0x10000) amount = (fixed::div16(2 * amount, r) + 1) >> 1;
    }
    s32& e = tt::cvt(r0, s32(r2));
    const s32 old = e;
    e += amount;
    return ret(r0, u32(old));
}
