// The TrueType interpreter's point movement: the move and projection functions the context holds,
// vectors set from lines, and the point-moving instructions (MDAP, MIAP, MDRP, MIRP, MSIRP,
// ALIGNRP, ALIGNPTS, IP, SHP, SHC, SHZ, SHPIX, ISECT, AA, IUP and the DELTA family).
#include <cstdlib>

#include "game/fontformats/tt_context.h"

namespace {

using namespace tt;

// Point instructions pop their operands, check point numbers against the zones, measure distances
// through the context's projection functions and pass the difference to its move function. The
// vector setters store 2.14 vectors and switch to the general projection and move functions, which
// read those vectors and fp. Moves mark points in the zone's touched flags, bit 1 for x and bit 2
// for y, and IUP reads the flags to place the points left unmarked. Repeating instructions share
// the context's loop field, which holds the repeat count minus one, and set it to 0 when done.
TtContext& X(u32 c) { return ctx(c); }
s32 mul14(s32 v, s32 f) { return fixed::mul214(v, f); }
s32 abs32(s32 v) { return v < 0 ? s32(0u - u32(v)) : v; }

// The x and y moves of the general move for a distance.
void move_parts(const TtContext& x, s32 d, s32& dx, s32& dy) {
    dx = dy = 0;
    if (x.fp == 0x4000) {
        if (x.free.x) dx = mul14(d, x.free.x);
        if (x.free.y) dy = mul14(d, x.free.y);
        return;
    }
    // A step t along the freedom vector changes the projection by t times fp, so d is divided by
    // fp. The factor 16 keeps four extra fraction bits until the final shift. With free.x 0x4000,
    // fp 0x2000 and d 64, the quotient is 32.0, the product 2048 and dx (2048 + 4) >> 4 = 128.
    if (x.free.x) dx = (fixed::mul16(d, fixed::div16(s32(x.free.x) * 16, x.fp)) + 4) >> 4;
    if (x.free.y) dy = (fixed::mul16(d, fixed::div16(s32(x.free.y) * 16, x.fp)) + 4) >> 4;
}

void reset_loop(u32 c) { X(c).loop = 0; }
u32 pop_point(u32 c, u32 z) { return check_point(c, z, pop(c)); }

s32 project_points(u32 c, u32 za, u32 a, u32 zb, u32 b) {
    return project(c, cur_x(za, a) - cur_x(zb, b), cur_y(za, a) - cur_y(zb, b));
}
s32 dual_project_originals(u32 c, u32 za, u32 a, u32 zb, u32 b) {
    return dual_project(c, org_x(za, a) - org_x(zb, b), org_y(za, a) - org_y(zb, b));
}

void normalise(s32 dx, s32 dy, TtVector& v) { f_003f9b8c(u32(dx), u32(dy), gaddr(&v), 0, 0); }
void rotate(TtVector& v, bool on) {
    if (on) v = TtVector{s16(-v.y), v.x};
}

s32 single_width_snap(u32 c, s32 v) {
    const TtParams& p = params(X(c));
    if (p.singleWidthCutIn != 0) {
        const s32 w = single_width(c);
        // Magnitudes are compared and the sign of v is put back: with width 64 and cut-in 16, -70
        // differs by 6 and becomes -64. A difference equal to the cut-in leaves v alone.
        if (abs32(abs32(v) - w) < p.singleWidthCutIn) return v >= 0 ? w : -w;
    }
    return v;
}

// The sign comes from a, the distance before rounding, so a result that was rounded to or past
// zero returns to its own side. With a = -40, e = 10 and a minimum of 64, the answer is -64.
s32 minimum_distance(u32 c, s32 a, s32 e) {
    const s32 md = params(X(c)).minimumDistance;
    if (a >= 0) return e < md ? md : e;
    return e > -md ? -md : e;
}

}  // namespace

// ---- stored functions ----

// Move along x: context, zone, point, distance.
GUEST_FN(f_003f7f28) {
    const u32 p = check_point(r0, r1, s32(r2));
    cur_x(r1, p) += s32(r3);
    touch(r1, p) |= 1;
    return ret(0);
}
// Move along y.
GUEST_FN(f_003f7f4c) {
    const u32 p = check_point(r0, r1, s32(r2));
    cur_y(r1, p) += s32(r3);
    touch(r1, p) |= 2;
    return ret(0);
}
// Project on x: context, dx, dy.
GUEST_FN(f_003f7f70) { return ret(r1); }
// Project on y.
GUEST_FN(f_003f7f78) { return ret(r2); }
// General projection.
GUEST_FN(f_003f985c) {
    const TtContext& x = X(r0);
    return ret(u32(mul14(s32(r1), x.proj.x) + mul14(s32(r2), x.proj.y)));
}
// General dual projection.
GUEST_FN(f_003f982c) {
    const TtContext& x = X(r0);
    return ret(u32(mul14(s32(r1), x.dual.x) + mul14(s32(r2), x.dual.y)));
}
// Normalise: dx, dy (26.6), address of the 2.14 pair.
GUEST_FN(f_003f9b8c) {
    s32 x = s32(r0 << 10), y = s32(r1 << 10);
    const s32 l = fixed::length(x, y);
    // Coincident points have length 0; skipping the division leaves a (0, 0) vector.
    if (l != 0) {
        x = fixed::div16(x, l);
        y = fixed::div16(y, l);
    }
    TtVector& v = ref<TtVector>(r2);
    v.x = s16((x + 1) >> 2);
    v.y = s16((y + 1) >> 2);
    return ret(0);
}
// General move: context, zone, point, distance.
GUEST_FN(f_003f9bec) {
    const TtContext& x = X(r0);
    const u32 p = check_point(r0, r1, s32(r2));
    s32 dx, dy;
    move_parts(x, s32(r3), dx, dy);
    // The test is on the freedom component, not on dx, so a move by 0 still marks the point as
    // touched.
    if (x.free.x) {
        cur_x(r1, p) += dx;
        touch(r1, p) |= 1;
    }
    if (x.free.y) {
        cur_y(r1, p) += dy;
        touch(r1, p) |= 2;
    }
    return ret(0);
}
// Shift amount of SHP, SHC, SHZ: context, address of dx, address of dy; the reference zone and
// point.
GUEST_FN(f_003fa100) {
    const TtContext& x = X(r0);
    const bool first = x.opcode & 1;
    const u32 z = first ? x.zp0 : x.zp1;
    const u32 p = check_point(r0, z, s32(first ? x.rp1 : x.rp2));
    const s32 d = project(r0, cur_x(z, p) - org_x(z, p), cur_y(z, p) - org_y(z, p));
    move_parts(x, d, ref<s32>(r1), ref<s32>(r2));
    // The zone goes in the low half and the point in the high half; SHC and SHZ unpack both to
    // leave the reference out.
    return ret(z, p);
}
// Delta engine: context, change function, base ppem, shift.
GUEST_FN(f_003f9d28) {
    TtContext& x = X(r0);
    const s32 n = pop(r0);
    if (n < 0 || u32(n) > depth(r0) / 2) fail(r0);
    // The whole list is popped at once. e then addresses the lowest pair, argument word first,
    // point or CVT index second.
    x.stackTop -= 8 * u32(n);
    const u32 e = x.stackTop;
    const HintingState& h = hint(x);
    s32 ppem = u16(h.ppem);
    if (!h.squarePixels) ppem = (fixed::mul16(2 * ppem, projection_ratio(r0)) + 1) >> 1;
    const s32 rel = ppem - s32(r2);
    // One instruction covers 16 sizes from its base. With base 9 and ppem 12, rel is 3 and key
    // 0x30, which is compared with an argument's upper bits; its low four bits hold the step.
    if (rel < 0 || rel > 15) return ret(0);
    const s32 key = rel << 4;
    const u32 count = 2 * u32(n);
    auto arg = [&](u32 i) { return ref<s32>(e + 4 * i); };
    // Halving search for a starting word, which relies on the arguments ascending. m stays even so
    // that s lands on an argument, and the strict comparison does not skip a pair equal to key.
    // The linear scan below finishes the search.
    u32 m = u32(n) & ~1u, s = 0;
    while (m > 2) {
        if (s + m < count && key > (arg(s + m) & ~15)) s += m;
        m = (m / 2) & ~1u;
    }
    const u32 shift = r3 & 0xFFFF;
    for (u32 i = s; i + 1 < count; i += 2) {
        const s32 a = arg(i);
        if ((a & ~15) > key) break;
        if ((a & ~15) != key) continue;
        const s32 k = a & 15;
        // The sixteen codes leave out zero: 0 to 7 mean -8 to -1, and 8 to 15 mean 1 to 8. Code 9
        // with shift 3 gives 2 * 64 >> 3 = 16, a quarter of a pixel.
        const s32 steps = (k <= 7 ? k - 8 : k - 7) * 64;
        // Shifting by 32 or more is undefined in C++, so the value an arithmetic shift runs out
        // to, 0 or -1, is given directly.
        const s32 amount = shift >= 32 ? (steps < 0 ? -1 : 0) : steps >> shift;
        // Point moves and the CVT add take the same argument list, so the engine need not know
        // which it calls; the CVT function ignores the zone.
        call_ind(r1, r0, x.zp0, u32(arg(i + 1)), u32(amount));
    }
    return ret(0);
}

namespace {
void delta_points(u32 c, s32 offset) {
    const TtParams& p = params(X(c));
    f_003f9d28(c, X(c).move, u32(p.deltaBase + offset), u32(u16(p.deltaShift)), 0);
}
void delta_cvt(u32 c, s32 offset) {
    const TtParams& p = params(X(c));
    f_003f9d28(c, img(0x003fc47c), u32(p.deltaBase + offset), u32(u16(p.deltaShift)), 0);
}
}  // namespace

GUEST_FN(f_003f9f84) {  // DELTAP1
    delta_points(r0, 0);
    return ret(0);
}
GUEST_FN(f_003f9f64) {  // DELTAP2
    delta_points(r0, 16);
    return ret(0);
}
GUEST_FN(f_003f9f44) {  // DELTAP3
    delta_points(r0, 32);
    return ret(0);
}
GUEST_FN(f_003f9f28) {  // DELTAC1
    delta_cvt(r0, 0);
    return ret(0);
}
GUEST_FN(f_003f9f00) {  // DELTAC2
    delta_cvt(r0, 16);
    return ret(0);
}
GUEST_FN(f_003f9ed8) {  // DELTAC3
    delta_cvt(r0, 32);
    return ret(0);
}

// ---- vectors ----

// SPVTL: p2 (zp2), then p1 (zp1) popped.
GUEST_FN(f_003fb6dc) {
    TtContext& x = X(r0);
    // Initialisers in one declaration run left to right, so p2 leaves the stack before p1.
    const u32 p2 = pop_point(r0, x.zp2), p1 = pop_point(r0, x.zp1);
    normalise(cur_x(x.zp1, p1) - cur_x(x.zp2, p2), cur_y(x.zp1, p1) - cur_y(x.zp2, p2), x.proj);
    rotate(x.proj, x.opcode & 1);
    // Both projections use the function that reads proj, so dual needs no value here; SDPVTL is
    // the setter that separates them.
    x.project = x.dualProject = img(0x003f985c);
    x.move = img(0x003f9bec);
    // fp depends on both vectors and the general move divides by it, so it is refreshed after the
    // new vector is stored.
    update_fp(r0);
    return ret(0);
}
// SFVTL.
GUEST_FN(f_003fb5ec) {
    TtContext& x = X(r0);
    const u32 p2 = pop_point(r0, x.zp2), p1 = pop_point(r0, x.zp1);
    normalise(cur_x(x.zp1, p1) - cur_x(x.zp2, p2), cur_y(x.zp1, p1) - cur_y(x.zp2, p2), x.free);
    rotate(x.free, x.opcode & 1);
    x.move = img(0x003f9bec);
    update_fp(r0);
    return ret(0);
}
// SDPVTL.
GUEST_FN(f_003fb7e0) {
    TtContext& x = X(r0);
    const u32 p2 = pop_point(r0, x.zp2), p1 = pop_point(r0, x.zp1);
    normalise(cur_x(x.zp1, p1) - cur_x(x.zp2, p2), cur_y(x.zp1, p1) - cur_y(x.zp2, p2), x.proj);
    // The same two points are measured twice: proj follows their current positions, dual their
    // scaled original ones, so original distances can be taken along the unhinted line.
    normalise(org_x(x.zp1, p1) - org_x(x.zp2, p2), org_y(x.zp1, p1) - org_y(x.zp2, p2), x.dual);
    rotate(x.proj, x.opcode & 1);
    rotate(x.dual, x.opcode & 1);
    x.project = img(0x003f985c);
    x.dualProject = img(0x003f982c);
    x.move = img(0x003f9bec);
    update_fp(r0);
    return ret(0);
}
// SPVFS: y, then x popped.
GUEST_FN(f_003fb544) {
    TtContext& x = X(r0);
    const s32 y = pop(r0), xv = pop(r0);
    // The low 16 bits of the operands are stored without normalising, so the font has to supply a
    // unit vector in 2.14.
    x.proj = TtVector{s16(xv), s16(y)};
    x.project = x.dualProject = img(0x003f985c);
    x.move = img(0x003f9bec);
    update_fp(r0);
    return ret(0);
}
// SFVFS.
GUEST_FN(f_003fb4b0) {
    TtContext& x = X(r0);
    const s32 y = pop(r0), xv = pop(r0);
    x.free = TtVector{s16(xv), s16(y)};
    x.move = img(0x003f9bec);
    update_fp(r0);
    return ret(0);
}

// ---- point instructions ----

// MDAP[a].
GUEST_FN(f_003f88a4) {
    TtContext& x = X(r0);
    const u32 p = pop_point(r0, x.zp0);
    x.rp0 = x.rp1 = p;
    s32 d = 0;
    if (x.opcode & 1) {
        const s32 e = project(r0, cur_x(x.zp0, p), cur_y(x.zp0, p));
        d = round(r0, e) - e;
    }
    // Without rounding d is 0, and the call serves to mark the point as touched so that IUP leaves
    // it in place.
    move(r0, x.zp0, p, d);
    return ret(0);
}
// MIAP[a]: CVT index, then point popped.
GUEST_FN(f_003f988c) {
    TtContext& x = X(r0);
    const s32 index = pop(r0);
    const u32 p = pop_point(r0, x.zp0);
    s32 v = read_cvt(r0, index);
    x.rp0 = x.rp1 = p;
    if (twilight(r0, x.zp0)) {
        // A twilight point has no outline position, so the CVT distance laid out from the origin
        // along the projection vector becomes both its original and its current position.
        org_x(x.zp0, p) = cur_x(x.zp0, p) = mul14(v, x.proj.x);
        org_y(x.zp0, p) = cur_y(x.zp0, p) = mul14(v, x.proj.y);
    }
    const s32 e = project(r0, cur_x(x.zp0, p), cur_y(x.zp0, p));
    if (x.opcode & 1) {
        // The cut-in applies to the rounding form: with a CVT value of 100, a measured 80 and a
        // cut-in of 17, the gap of 20 discards the CVT value and 80 is rounded instead.
        if (abs32(v - e) > params(x).cvtCutIn) v = e;
        v = round(r0, v);
    }
    move(r0, x.zp0, p, v - e);
    return ret(0);
}
// MDRP[abcde].
GUEST_FN(f_003fbd64) {
    TtContext& x = X(r0);
    const u32 p = pop_point(r0, x.zp1);
    const u32 q = check_point(r0, x.zp0, s32(x.rp0));
    s32 a;
    // Outline points are projected from unscaled coordinates and scaled once, which keeps the
    // rounding of two separately scaled points out of the distance. If either zone is the twilight
    // zone, the scaled originals are used.
    if (twilight(r0, x.zp0) || twilight(r0, x.zp1))
        a = dual_project_originals(r0, x.zp1, p, x.zp0, q);
    else
        a = scale(r0, dual_project(r0, uns_x(x.zp1, p) - uns_x(x.zp0, q), uns_y(x.zp1, p) - uns_y(x.zp0, q)));
    a = single_width_snap(r0, a);
    s32 e = (x.opcode & 4) ? round(r0, a) : a;
    if (x.opcode & 8) e = minimum_distance(r0, a, e);
    move(r0, x.zp1, p, e - project_points(r0, x.zp1, p, x.zp0, q));
    x.rp1 = q;
    x.rp2 = p;
    if (x.opcode & 16) x.rp0 = p;
    return ret(0);
}
// MIRP[abcde]: CVT index, then point popped.
GUEST_FN(f_003f9504) {
    TtContext& x = X(r0);
    const s32 index = pop(r0);
    const u32 p = pop_point(r0, x.zp1);
    const u32 q = check_point(r0, x.zp0, s32(x.rp0));
    const s32 v = single_width_snap(r0, read_cvt(r0, index));
    x.rp1 = q;
    if (x.opcode & 16) x.rp0 = p;
    x.rp2 = p;
    if (twilight(r0, x.zp1)) {
        org_x(x.zp1, p) = cur_x(x.zp1, p) = org_x(x.zp0, q) + mul14(v, x.proj.x);
        org_y(x.zp1, p) = cur_y(x.zp1, p) = org_y(x.zp0, q) + mul14(v, x.proj.y);
    }
    const s32 a = dual_project_originals(r0, x.zp1, p, x.zp0, q);
    const s32 d = project_points(r0, x.zp1, p, x.zp0, q);
    s32 e = v;
    // A negative xor means the signs differ. With auto flip, an original distance of -50 and a CVT
    // value of 60 give -60, so one CVT entry serves both directions.
    if (params(x).autoFlip && ((a ^ v) < 0)) e = s32(0u - u32(v));
    if (x.opcode & 4) {
        if (abs32(e - a) > params(x).cvtCutIn) e = a;
        e = round(r0, e);
    }
    if (x.opcode & 8) e = minimum_distance(r0, a, e);
    move(r0, x.zp1, p, e - d);
    return ret(0);
}
// MSIRP[a]: distance, then point popped.
GUEST_FN(f_003f998c) {
    TtContext& x = X(r0);
    const s32 d = pop(r0);
    const u32 p = pop_point(r0, x.zp1);
    const u32 q = check_point(r0, x.zp0, s32(x.rp0));
    if (twilight(r0, x.zp1)) {
        // The twilight point starts at d from the reference's original position; the move below
        // then makes up for any shift the reference has had since.
        org_x(x.zp1, p) = cur_x(x.zp1, p) = org_x(x.zp0, q) + mul14(d, x.proj.x);
        org_y(x.zp1, p) = cur_y(x.zp1, p) = org_y(x.zp0, q) + mul14(d, x.proj.y);
    }
    move(r0, x.zp1, p, d - project_points(r0, x.zp1, p, x.zp0, q));
    x.rp1 = q;
    x.rp2 = p;
    if (x.opcode & 1) x.rp0 = p;
    return ret(0);
}
// ALIGNRP: loop times.
GUEST_FN(f_003f8920) {
    TtContext& x = X(r0);
    const u32 q = check_point(r0, x.zp0, s32(x.rp0));
    for (s32 k = x.loop; k >= 0; k--) {
        const u32 p = pop_point(r0, x.zp1);
        move(r0, x.zp1, p, -project_points(r0, x.zp1, p, x.zp0, q));
    }
    reset_loop(r0);
    return ret(0);
}
// ALIGNPTS: p2 (zp0), then p1 (zp1) popped.
GUEST_FN(f_003f89c0) {
    const TtContext& x = X(r0);
    const u32 p2 = pop_point(r0, x.zp0), p1 = pop_point(r0, x.zp1);
    const s32 d = project_points(r0, x.zp0, p2, x.zp1, p1);
    // The two moves meet even for an odd d: for 7, p1 goes 3 and p2 goes -4; for -7, they go -4
    // and 3.
    move(r0, x.zp1, p1, d >> 1);
    move(r0, x.zp0, p2, (d >> 1) - d);
    return ret(0);
}
// IP: loop times.
GUEST_FN(f_003f9f98) {
    TtContext& x = X(r0);
    const u32 a = check_point(r0, x.zp0, s32(x.rp1)), b = check_point(r0, x.zp1, s32(x.rp2));
    const s32 c = project_points(r0, x.zp1, b, x.zp0, a);
    const s32 o = dual_project_originals(r0, x.zp1, b, x.zp0, a);
    // Stretch of the reference span in 16.16. If the originals coincide along the projection, 1.0
    // keeps original distances and avoids dividing by zero.
    const s32 ratio = o != 0 ? fixed::div16(c, o) : 0x10000;
    for (s32 k = x.loop; k >= 0; k--) {
        const u32 p = pop_point(r0, x.zp2);
        // A span grown from 100 to 128 gives a ratio of 1.28, so a point originally 50 from a
        // should lie at 64. Points outside the span use the same ratio.
        const s32 want = fixed::mul16(dual_project_originals(r0, x.zp2, p, x.zp0, a), ratio);
        move(r0, x.zp2, p, want - project_points(r0, x.zp2, p, x.zp0, a));
    }
    reset_loop(r0);
    return ret(0);
}

namespace {
void shift_point(const TtContext& x, u32 z, u32 p, s32 dx, s32 dy) {
    if (x.free.x) {
        cur_x(z, p) += dx;
        touch(z, p) |= 1;
    }
    if (x.free.y) {
        cur_y(z, p) += dy;
        touch(z, p) |= 2;
    }
}
// The reference of SHP, SHC and SHZ and the move.
u64 shift_amount(u32 c, s32& dx, s32& dy) { return f_003fa100(c, gaddr(&dx), gaddr(&dy), 0, 0); }

// A contour's first and last point, checked against the zone.
void contour_range(u32 c, u32 z, s32 k, u32& first, u32& last) {
    const GlyphZone& g = zone(z);
    const s32 s = ref<s16>(g.contourStarts + 2 * u32(k)), e = ref<s16>(g.contourEnds + 2 * u32(k));
    if (s > e) fail(c);
    // Checking both ends also covers the points between them, which SHC, SHZ and IUP then walk
    // without further checks.
    first = check_point(c, z, s);
    last = check_point(c, z, e);
}
}  // namespace

// SHP[a]: loop times.
GUEST_FN(f_003fb3f0) {
    TtContext& x = X(r0);
    s32 dx, dy;
    shift_amount(r0, dx, dy);
    for (s32 k = x.loop; k >= 0; k--) shift_point(x, x.zp2, pop_point(r0, x.zp2), dx, dy);
    reset_loop(r0);
    return ret(0);
}
// SHC[a]: contour popped.
GUEST_FN(f_003fa444) {
    const TtContext& x = X(r0);
    s32 dx, dy;
    const u64 reference = shift_amount(r0, dx, dy);
    const u32 rz = lo32(reference), rp = u32(reference >> 32);
    const s32 k = pop(r0);
    zone_index(r0, x.zp2);
    if (k < 0 || k >= zone(x.zp2).contourCount) return ret(0);
    u32 first, last;
    contour_range(r0, x.zp2, k, first, last);
    for (u32 p = first; p <= last; p++) {
        // The reference has already made this move; shifting it again would double it.
        if (x.zp2 == rz && p == rp) continue;
        if (dx && x.free.x) {
            cur_x(x.zp2, p) += dx;
            touch(x.zp2, p) |= 1;
        }
        if (dy && x.free.y) {
            cur_y(x.zp2, p) += dy;
            touch(x.zp2, p) |= 2;
        }
    }
    return ret(0);
}
// SHZ[a]: zone number popped.
GUEST_FN(f_003fa23c) {
    const TtContext& x = X(r0);
    s32 dx, dy;
    const u64 reference = shift_amount(r0, dx, dy);
    const u32 rz = lo32(reference), rp = u32(reference >> 32);
    const s32 n = pop(r0);
    if (n != 0 && n != 1) fail(r0);
    const u32 z = x.zones + sizeof(GlyphZone) * u32(n);
    const GlyphZone& g = zone(z);
    if (g.contourCount <= 0) return ret(0);
    u32 first, last, unused;
    // The range runs from the first contour's first point to the last contour's last, so points
    // after the last contour stay where they are.
    contour_range(r0, z, 0, first, unused);
    contour_range(r0, z, g.contourCount - 1, unused, last);
    for (u32 p = first; p <= last; p++) {
        if (z == rz && p == rp) continue;
        if (x.free.x) cur_x(z, p) += dx;
        if (x.free.y) {
            cur_y(z, p) += dy;
            touch(z, p) |= u8(x.free.x ? 3 : 2);
        }
    }
    return ret(0);
}
// SHPIX: distance popped, then loop times a point.
GUEST_FN(f_003f9a9c) {
    TtContext& x = X(r0);
    const s32 d = pop(r0);
    // The distance is already measured along the freedom vector, so it is split without the
    // division by fp.
    const s32 dx = x.free.x ? mul14(d, x.free.x) : 0, dy = x.free.y ? mul14(d, x.free.y) : 0;
    for (s32 k = x.loop; k >= 0; k--) shift_point(x, x.zp2, pop_point(r0, x.zp2), dx, dy);
    reset_loop(r0);
    return ret(0);
}
// ISECT: b1, b0 (zp0), a1, a0 (zp1), p (zp2) popped.
GUEST_FN(f_003faa68) {
    const TtContext& x = X(r0);
    const u32 b1 = pop_point(r0, x.zp0), b0 = pop_point(r0, x.zp0);
    const u32 a1 = pop_point(r0, x.zp1), a0 = pop_point(r0, x.zp1);
    const u32 p = pop_point(r0, x.zp2);
    // Both bits are set whatever the freedom vector is, because the point is placed outright and
    // not moved along it.
    touch(x.zp2, p) |= 3;
    const s32 a0x = cur_x(x.zp1, a0), a0y = cur_y(x.zp1, a0), b0x = cur_x(x.zp0, b0), b0y = cur_y(x.zp0, b0);
    const s32 ax = cur_x(x.zp1, a1) - a0x, ay = cur_y(x.zp1, a1) - a0y;
    const s32 bx = cur_x(x.zp0, b1) - b0x, by = cur_y(x.zp0, b1) - b0y;
    s32& px = cur_x(x.zp2, p);
    s32& py = cur_y(x.zp2, p);
    s32 num, den;
    // The point sought is a0 + t * (ax, ay) with t = num / den. Lines parallel to an axis come
    // first, and a horizontal and vertical pair is solved exactly without dividing.
    if (by == 0) {
        if (ax == 0) {
            px = a0x;
            py = b0y;
            return ret(0);
        }
        num = a0y - b0y;
        den = -ay;
    } else if (bx == 0) {
        if (ay == 0) {
            px = b0x;
            py = a0y;
            return ret(0);
        }
        num = a0x - b0x;
        den = -ax;
    } else if (abs32(bx) > abs32(by)) {
        const s32 r = fixed::div16(by, bx);
        num = (a0y - b0y) - fixed::mul16(a0x - b0x, r);
        den = fixed::mul16(ax, r) - ay;
    } else {
        // For a from (0, 0) to (64, 64) and b from (0, 64) to (64, 0), r is -1.0, num 64 and den
        // 128, so t is 0.5 and the point is (32, 32).
        const s32 r = fixed::div16(bx, by);
        num = (b0x - a0x) + fixed::mul16(a0y - b0y, r);
        den = ax - fixed::mul16(ay, r);
    }
    if (den == 0) {
        // Parallel lines do not meet, so the average of the two segments' midpoints is used.
        px = (a0x + b0x + (ax >> 1) + (bx >> 1)) >> 1;
        py = (a0y + b0y + (ay >> 1) + (by >> 1)) >> 1;
    } else if (abs32(num) < abs32(den)) {
        const s32 t = fixed::div16(num, den);
        px = a0x + fixed::mul16(ax, t);
        py = a0y + fixed::mul16(ay, t);
    } else if (num == 0) {
        px = a0x;
        py = a0y;
    } else {
        // When t is 1 or more in size, its inverse serves as divisor: that stays within 1.0, while
        // a large t could overrun 16.16.
        const s32 q = fixed::div16(den, num);
        px = a0x + fixed::div16(ax, q);
        py = a0y + fixed::div16(ay, q);
    }
    return ret(0);
}
// AA: point popped; moved onto the cheapest direction from rp0.
GUEST_FN(f_003fba84) {
    TtContext& x = X(r0);
    const u32 p = pop_point(r0, x.zp1);
    const u32 q = check_point(r0, x.zp0, s32(x.rp0));
    const s32 vx = cur_x(x.zp1, p) - cur_x(x.zp0, q), vy = cur_y(x.zp1, p) - cur_y(x.zp0, q);
    const bool nx = vx < 0, ny = vy < 0;
    // The offset is folded into the octant with l >= s >= 0, so one direction table serves all
    // eight; swapped, nx and ny record how to unfold the result.
    s32 l = abs32(vx), s = abs32(vy);
    const bool swapped = s > l;
    if (swapped) std::swap(l, s);
    const HintingState& h = hint(x);
    const s32* dirs = ptr<s32>(h.interpreterWords[0]);
    const s16* costs = ptr<s16>(h.interpreterWords[1]);
    s32 best = 640, chosen = -1;
    // The scan ends at the first base cost not below the best total, which relies on the table's
    // costs ascending.
    for (int k = 0; k < 20 && costs[k] < best; k++) {
        const s32 cost =
            costs[k] +
            ((abs32(mul14(l, dirs[2 * k]) + mul14(s, dirs[2 * k + 1])) * s32(params(x).angleWeight)) >> 6);
        if (cost < best) {
            best = cost;
            chosen = k;
        }
    }
    if (chosen < 0) {
        move(r0, x.zp1, p, 0);
        return ret(0);
    }
    const TtVector saved = x.proj;
    const s16 saved_fp = x.fp;
    s32 dx = dirs[2 * chosen], dy = dirs[2 * chosen + 1];
    if (swapped) std::swap(dx, dy);
    if (nx) dx = -dx;
    if (ny) dy = -dy;
    // The chosen direction acts as projection vector for one move, and fp has to match it because
    // the general move divides by fp. Both are restored afterwards.
    x.proj = TtVector{s16(dx), s16(dy)};
    update_fp(r0);
    const s32 d = mul14(cur_x(x.zp0, q) - cur_x(x.zp1, p), x.proj.x) +
                  mul14(cur_y(x.zp0, q) - cur_y(x.zp1, p), x.proj.y);
    // Called directly because the context's own move function may be a single-axis one, which
    // ignores proj and fp.
    f_003f9bec(r0, x.zp1, p, u32(d), 0);
    x.proj = saved;
    x.fp = saved_fp;
    return ret(0);
}

namespace {
struct Axis {
    u32 cur, org;  // s32 arrays
    u32 uns;       // s16 array
};

void interpolate(const Axis& a, u32 t1, u32 t2, u32 from, u32 to_excl, u32 wrap_first, u32 wrap_last) {
    // The arrays' host addresses once: the stores to the current positions would otherwise make
    // every access read them from the record again.
    s32* const cur = ptr<s32>(a.cur);
    const s32* const org = ptr<s32>(a.org);
    const s16* const uns = ptr<s16>(a.uns);
    auto C = [cur](u32 i) -> s32& { return cur[i]; };
    auto O = [org](u32 i) { return org[i]; };
    auto U = [uns](u32 i) { return s32(uns[i]); };
    u32 lo = t1, hi = t2;
    if (U(t1) >= U(t2)) {
        lo = t2;
        hi = t1;
    }
    const s32 ulo = U(lo), uhi = U(hi), olo = O(lo), ohi = O(hi), clo = C(lo), chi = C(hi);
    const s32 du = uhi - ulo, dc = chi - clo;
    const bool big = dc > 32767 || du > 32767;
    const s32 ratio = (du != 0 && big) ? fixed::div16(dc, du) : 0;
    // Otherwise the product fits 32 bits (|U(i) - ulo| <= 65535) unless dc is below -32767.
    const bool narrow = !big && dc >= -32767;
    // The points strictly between t1 and t2 along the contour, wrapping at its end. The choice
    // among the three ways of placing a point inside the range holds for the whole run: one loop
    // for each, the common one (narrow) first.
    u32 i = from;
    auto next = [&](u32 k) { return k == wrap_last ? wrap_first : k + 1; };
    // Equal reference coordinates leave no span to divide by, so the points take lo's shift. A
    // contour with a single touched point, where t1 equals t2, also ends here and moves as a
    // whole.
    if (du == 0) {
        for (; i != to_excl; i = next(i)) C(i) = O(i) + (clo - olo);
        return;
    }
    auto run = [&](auto inside) {
        for (; i != to_excl; i = next(i)) {
            // Scaled originals decide the side: points at or beyond a reference shift with it, and
            // those between are interpolated from unscaled values.
            const s32 v = O(i);
            if (v <= olo)
                C(i) = v + (clo - olo);
            else if (v >= ohi)
                C(i) = v + (chi - ohi);
            else
                C(i) = inside(i);
        }
    };
    if (narrow)
        run([&](u32 k) { return clo + ((U(k) - ulo) * dc + (du >> 1)) / du; });
    else if (big)
        run([&](u32 k) { return clo + fixed::mul16(U(k) - ulo, ratio); });
    else
        run([&](u32 k) { return clo + s32((s64(U(k) - ulo) * dc + (du >> 1)) / du); });
}
}  // namespace

// IUP[a]: bit 0 set interpolates x, else y.
GUEST_FN(f_003fa61c) {
    const TtContext& x = X(r0);
    const u32 z = x.zp2;
    zone_index(r0, z);
    const GlyphZone& g = zone(z);
    const bool xa = x.opcode & 1;
    const u8 flag = xa ? 1 : 2;
    const Axis a{xa ? g.currentX : g.currentY, xa ? g.initialX : g.initialY, xa ? g.unscaledX : g.unscaledY};
    const u8* const touched = ptr<u8>(g.touched);
    for (s32 k = 0; k < g.contourCount; k++) {
        u32 first, last;
        contour_range(r0, z, k, first, last);
        u32 start = first;
        while (start <= last && !(touched[start] & flag)) start++;
        // With no touched point on this axis there is nothing to follow, so the contour keeps its
        // positions.
        if (start > last) continue;
        u32 t1 = start;
        for (;;) {
            // The next touched point around the contour: up to its last point, then on from its
            // first; start, touched, ends the search at the latest.
            u32 t2 = t1 == last ? first : t1 + 1;
            while (t2 <= last && !(touched[t2] & flag)) t2++;
            if (t2 > last)
                for (t2 = first; !(touched[t2] & flag);) t2++;
            const u32 after = t1 == last ? first : t1 + 1;
            if (after != t2 || (t2 == t1)) interpolate(a, t1, t2, after, t2, first, last);
            if (t2 == start) break;
            t1 = t2;
        }
    }
    return ret(0);
}
