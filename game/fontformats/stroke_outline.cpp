// Stroke outline construction: a centre line drawn with a pen of half-width h becomes outline
// contours. A builder collects the points of the left side (the side of the normal (-dy, dx) of
// the direction of travel) and of the right side; joins offset each centre point (one smooth
// point, a mitre, or two bevel points), end caps square the ends of open lines, and the assembly
// turns the two lists into one contour (open line) or two (closed line) of a glyph outline
// element. Coordinates are 16-bit font units.
#include <cstdlib>
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

struct StrokeBuilder {
    u32 memory;
    s32 leftUsed, leftCapacity;
    u32 left;
    s32 rightUsed, rightCapacity;
    u32 right;
    s32 cacheX, cacheY;
    s32 cacheIndex;
};
static_assert(sizeof(StrokeBuilder) == 40);

constexpr u32 POINT_BYTES = 13;
constexpr s32 MAX_POINTS = 32767 - 4;

StrokeBuilder& sb(u32 b) { return ref<StrokeBuilder>(b); }

// ARM division: no trap on a zero divisor or INT_MIN / -1.
s32 sdiv(s32 a, s32 b) {
    if (b == 0) return 0;
    if (b == -1) return s32(0u - u32(a));
    return a / b;
}

s32 length(s32 a, s32 b) { return s32(lo32(f_00411840(u32(a), u32(b), 0, 0, 0))); }
s32 octagonal(s32 a, s32 b) {
    const s32 c = std::abs(a), d = std::abs(b);
    return c > d ? c + (d >> 1) : d + (c >> 1);
}

// (x, y) scaled to length h: by the 16.16 ratio first, then corrected exactly.
void scale_to(s32& x, s32& y, s32 h) {
    const s32 l2 = length(2 * x, 2 * y);
    const s32 s = l2 ? fixed::div16(2 * h, l2) : 0x10000;
    x = fixed::mul16(x, s);
    y = fixed::mul16(y, s);
    const s32 l = length(8 * x, 8 * y);
    if (l > 0) {
        auto fix = [&](s32 c) {
            const s32 m = sdiv(std::abs(c) * 8 * h + l / 2, l);
            return c < 0 ? -m : m;
        };
        x = fix(x);
        y = fix(y);
    }
}
// The offset of a direction: its normal at length h.
void offset(s32 dx, s32 dy, s32 h, s32& ox, s32& oy) {
    ox = -dy;
    oy = dx;
    scale_to(ox, oy, h);
}

void append(u32 b, bool right, s32 x, s32 y, s32 flag, u32 sp) {
    StrokeBuilder& s = sb(b);
    s32& used = right ? s.rightUsed : s.leftUsed;
    s32& capacity = right ? s.rightCapacity : s.leftCapacity;
    u32& list = right ? s.right : s.left;
    if (used + 3 > capacity) {
        const s32 grown = used + used / 2 + 16;
        if (grown > 3 * (MAX_POINTS + 4)) scaler::raise(s.memory, SCALER_BAD_FONT_DATA, sp);
        list = lo32(f_003f16c0(s.memory, list, 2 * u32(grown), 0, sp));
        capacity = grown;
    }
    s16* p = ptr<s16>(list) + used;
    p[0] = s16(x);
    p[1] = s16(y);
    p[2] = s16(flag);
    used += 3;
}

struct Pt {
    s32 x, y;
};

// Intersects the segments a0-a1 and b0-b1; true when the point lies on both.
bool intersect(Pt a0, Pt a1, Pt b0, Pt b1, Pt& out) {
    s16 x = 0, y = 0;
    u32 words[6] = {u32(b0.x), u32(b0.y), u32(b1.x), u32(b1.y), gaddr(&x), gaddr(&y)};
    const bool on = lo32(f_00411b20(u32(a0.x), u32(a0.y), u32(a1.x), u32(a1.y), gaddr(words))) != 0;
    out = Pt{x, y};
    return on;
}

}  // namespace

// Length: a, b; the integer square root of a * a + b * b.
GUEST_FN(f_00411840) {
    const s32 a = s32(r0), b = s32(r1);
    const s32 c = std::abs(a), d = std::abs(b);
    if (c == 0) return ret(u32(d));
    if (d == 0) return ret(u32(c));
    const s32 s = s32(u32(a) * u32(a) + u32(b) * u32(b));
    s32 g = c > d ? c + (d >> 1) : d + (c >> 1);
    for (int k = 0; k < 2; k++) g = (g + sdiv(s, g) + 1) >> 1;
    return ret(u32(g));
}

// Create a builder: memory.
GUEST_FN(f_00411964) {
    const u32 memory = r0;
    const u32 b = scaler::tracked_alloc(memory, sizeof(StrokeBuilder), sp);
    const u32 left = scaler::tracked_alloc(memory, 512, sp);
    const u32 right = scaler::tracked_alloc(memory, 512, sp);
    StrokeBuilder& s = sb(b);
    s.memory = memory;
    s.leftUsed = s.rightUsed = 0;
    s.leftCapacity = s.rightCapacity = 256;
    s.left = left;
    s.right = right;
    s.cacheX = s.cacheY = 0;
    s.cacheIndex = -1;
    return ret(b);
}

GUEST_FN(f_00412f34) {  // append to the left list
    append(r0, false, s32(r1), s32(r2), s32(r3), sp);
    return ret(0);
}
GUEST_FN(f_00412f9c) {  // append to the right list
    append(r0, true, s32(r1), s32(r2), s32(r3), sp);
    return ret(0);
}
GUEST_FN(f_00412b98) {  // two points to the left list
    append(r0, false, s32(r1), s32(r2), s32(r3), sp);
    append(r0, false, s32(ref<u32>(sp)), s32(ref<u32>(sp + 4)), s32(ref<u32>(sp + 8)), sp);
    return ret(0);
}

// Intersect: A0, A1; [sp] B0, B1, result x address, result y address.
GUEST_FN(f_00411b20) {
    const s32 a0x = s32(r0), a0y = s32(r1), a1x = s32(r2), a1y = s32(r3);
    const s32 b0x = s32(ref<u32>(sp)), b0y = s32(ref<u32>(sp + 4)), b1x = s32(ref<u32>(sp + 8)),
              b1y = s32(ref<u32>(sp + 12));
    s16& rx = ref<s16>(ref<u32>(sp + 16));
    s16& ry = ref<s16>(ref<u32>(sp + 20));
    const s32 ax = a1x - a0x, ay = a1y - a0y, bx = b1x - b0x, by = b1y - b0y;
    const s32 m = s32(u32(bx) * u32(ay)), o = s32(u32(ax) * u32(by));
    if (m == o) {
        rx = s16((a1x + b0x) / 2);
        ry = s16((a1y + b0y) / 2);
        return ret(0);
    }
    const s32 u =
        fixed::div16(s32(u32(ax) * u32(b0y - a0y) + u32(ay) * u32(a0x - b0x)), s32(u32(m) - u32(o)));
    u32 on = 0;
    if (u >= 0 && u <= 0x10000) {
        const s32 v =
            fixed::div16(s32(u32(bx) * u32(a0y - b0y) + u32(b0x - a0x) * u32(by)), s32(u32(o) - u32(m)));
        on = u32(v) <= 0x10000 ? 1 : 0;
    }
    rx = s16(b0x + ((fixed::mul16(4 * bx, u) + 2) >> 2));
    ry = s16(b0y + ((fixed::mul16(4 * by, u) + 2) >> 2));
    return ret(on);
}

// Join: builder, P.x, P.y, C.x; [sp] C.y, C's flag, C's index, N.x, N.y, h.
GUEST_FN(f_00413524) {
    const u32 b = r0;
    const Pt p{s32(r1), s32(r2)};
    const Pt c{s32(r3), s32(ref<u32>(sp))};
    const s32 flag = s32(ref<u32>(sp + 4)), index = s32(ref<u32>(sp + 8));
    const Pt n{s32(ref<u32>(sp + 12)), s32(ref<u32>(sp + 16))};
    const s32 h = s32(ref<u32>(sp + 20));
    const bool on = flag & 1;
    const s32 d1x = c.x - p.x, d1y = c.y - p.y, d2x = n.x - c.x, d2y = n.y - c.y;
    const s64 l1 = octagonal(d1x, d1y), l2 = octagonal(d2x, d2y);
    const s64 cross = s64(d1x) * d2y - s64(d1y) * d2x, dot = s64(d1x) * d2x + s64(d1y) * d2y;
    const s64 across = cross < 0 ? -cross : cross;
    if ((dot > 0 && across < (l1 * l2) >> 3) || (!on && dot < 0 && across < (l1 * l2) >> 2)) {
        s32 ox, oy;
        offset(n.x - p.x, n.y - p.y, h, ox, oy);
        append(b, false, c.x + ox, c.y + oy, flag, sp);
        append(b, true, c.x - ox, c.y - oy, flag, sp);
        return ret(0);
    }
    StrokeBuilder& s = sb(b);
    s32 q1x, q1y, q2x, q2y;
    if (s.cacheIndex == index) {
        q1x = s.cacheX;
        q1y = s.cacheY;
    } else {
        offset(d1x, d1y, h, q1x, q1y);
    }
    offset(d2x, d2y, h, q2x, q2y);
    s.cacheX = q2x;
    s.cacheY = q2y;
    s.cacheIndex = index + 1;
    Pt il, ir;
    const bool on_l = intersect({p.x + q1x, p.y + q1y}, {c.x + q1x, c.y + q1y}, {c.x + q2x, c.y + q2y},
                                {n.x + q2x, n.y + q2y}, il);
    const bool on_r = intersect({p.x - q1x, p.y - q1y}, {c.x - q1x, c.y - q1y}, {c.x - q2x, c.y - q2y},
                                {n.x - q2x, n.y - q2y}, ir);
    // The inside takes the intersection (two points where it misses a segment at a corner), the
    // outside the mitre unless it reaches further than 2h from a corner.
    const bool left_inside = cross > 0;
    const s32 sign_in = left_inside ? 1 : -1;
    const Pt in = left_inside ? il : ir, out = left_inside ? ir : il;
    const bool in_on = left_inside ? on_l : on_r;
    if (on && !in_on) {
        append(b, !left_inside, c.x + sign_in * q1x, c.y + sign_in * q1y, flag, sp);
        append(b, !left_inside, c.x + sign_in * q2x, c.y + sign_in * q2y, flag, sp);
    } else {
        append(b, !left_inside, in.x, in.y, flag, sp);
    }
    if (on && length(out.x - c.x, out.y - c.y) > 2 * h) {
        append(b, left_inside, c.x - sign_in * q1x, c.y - sign_in * q1y, 1, sp);
        append(b, left_inside, c.x - sign_in * q2x, c.y - sign_in * q2y, 1, sp);
    } else {
        append(b, left_inside, out.x, out.y, flag, sp);
    }
    return ret(0);
}

// End cap: builder, type, E.x, E.y; [sp] outward direction dx, dy, h.
GUEST_FN(f_00412c18) {
    const u32 b = r0, type = r1;
    const s32 ex = s32(r2), ey = s32(r3);
    s32 dx = s32(ref<u32>(sp)), dy = s32(ref<u32>(sp + 4));
    const s32 h = s32(ref<u32>(sp + 8));
    scale_to(dx, dy, h);
    const s32 sx = dy, sy = -dx;
    switch (type) {
        case 0:
            append(b, false, ex - sx, ey - sy, 1, sp);
            append(b, false, ex + sx, ey + sy, 1, sp);
            break;
        case 1: {
            const s32 hx = (dx + 1) >> 1, hy = (dy + 1) >> 1;
            append(b, false, ex - sx + hx, ey - sy + hy, 1, sp);
            append(b, false, ex + sx + hx, ey + sy + hy, 1, sp);
            break;
        }
        case 2:
            append(b, false, ex - sx, ey - sy, 1, sp);
            append(b, false, ex - sx + dx, ey - sy + dy, 0, sp);
            append(b, false, ex + sx + dx, ey + sy + dy, 0, sp);
            append(b, false, ex + sx, ey + sy, 1, sp);
            break;
        default:
            append(b, false, ex - sx + dx, ey - sy + dy, 1, sp);
            append(b, false, ex + sx + dx, ey + sy + dy, 1, sp);
            break;
    }
    return ret(0);
}

// Assemble: element, builder, 1 for an open centre line.
GUEST_FN(f_00413004) {
    const u32 e = r0, b = r1;
    const bool open = r2 != 0;
    const StrokeBuilder& s = sb(b);
    const s32 nl = s.leftUsed / 3, nr = s.rightUsed / 3;
    GlyphElement& g0 = ref<GlyphElement>(e);
    const s32 start = g0.pointCount;
    const s32 needed = start + nl + nr;
    if (needed > MAX_POINTS) scaler::raise(g0.memory, SCALER_BAD_FONT_DATA, sp);
    if (needed > g0.pointCapacity) {
        // A larger block, keeping the points and the phantom slots.
        const GlyphElement old = g0;
        f_003fc688(e, u32(needed + 4), 0, 0, sp);
        const GlyphElement& g = ref<GlyphElement>(e);
        const u32 keep = u32(start) + 4;
        std::memcpy(ptr<void>(g.unitX), ptr<void>(old.unitX), 2 * keep);
        std::memcpy(ptr<void>(g.unitY), ptr<void>(old.unitY), 2 * keep);
        std::memcpy(ptr<void>(g.pointFlags), ptr<void>(old.pointFlags), keep);
        ScalerMemory& m = ref<ScalerMemory>(old.memory);
        if (old.scaledX == m.workBlock[WORK_POINTS] && old.scaledX != g.scaledX)
            m.workAvailable[WORK_POINTS] = 1;
        else if (old.scaledX && old.scaledX != g.scaledX)
            scaler::tracked_free(old.memory, old.scaledX, sp);
    }
    const s32 contours = ref<GlyphElement>(e).contourCount < 0 ? 0 : ref<GlyphElement>(e).contourCount;
    f_003fcb74(e, u32(contours + 2), 0, 0, sp);
    GlyphElement& g = ref<GlyphElement>(e);
    s32 at = start, count = contours;
    auto put = [&](const s16* t) {
        ref<s16>(g.unitX + 2 * u32(at)) = t[0];
        ref<s16>(g.unitY + 2 * u32(at)) = t[1];
        ref<u8>(g.pointFlags + u32(at)) = u8(t[2]);
        at++;
    };
    auto end_contour = [&](s32 first) {
        if (at == first) return;
        ref<s16>(g.contourFirst + 2 * u32(count)) = s16(first);
        ref<s16>(g.contourLast + 2 * u32(count)) = s16(at - 1);
        count++;
    };
    const s16* left = ptr<s16>(s.left);
    const s16* right = ptr<s16>(s.right);
    for (s32 k = 0; k < nl; k++) put(left + 3 * k);
    if (open) {
        for (s32 k = nr - 1; k >= 0; k--) put(right + 3 * k);
        end_contour(start);
    } else {
        end_contour(start);
        const s32 second = at;
        bool reverse = true;
        if (nl > 0 && nr > 0) {
            s64 proportional = 0, across = 0;
            for (s32 k = 0; k < nl; k++) {
                const s32 j1 = s32(s64(k) * nr / nl), j2 = (j1 + nr / 2) % nr;
                const s16* lp = left + 3 * k;
                proportional += std::abs(lp[0] - right[3 * j1]) + std::abs(lp[1] - right[3 * j1 + 1]);
                across += std::abs(lp[0] - right[3 * j2]) + std::abs(lp[1] - right[3 * j2 + 1]);
            }
            reverse = proportional < across;
        }
        for (s32 k = 0; k < nr; k++) put(right + 3 * (reverse ? nr - 1 - k : k));
        end_contour(second);
    }
    g.contourCount = s16(count);
    g.pointCount = s16(at);
    return ret(0);
}
