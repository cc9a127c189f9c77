// The TrueType interpreter's instruction handlers for the graphics state, the stack, storage and
// CVT, arithmetic and logic, push data and the axis vectors. Control flow and definitions are in
// tt_interpreter.cpp, rounding in tt_rounding.cpp, point movement in tt_point_moves.cpp.
#include "game/fontformats/tt_context.h"

namespace {

using namespace tt;

// Handlers receive the context as a guest address in r0, and this turns it into a reference. The
// stack top, vectors, zone pointers and loop count that one instruction leaves there are what the
// next one starts from.
TtContext& X(u32 c) { return ctx(c); }

// Reads `n` instruction bytes at the instruction pointer, which must lie inside [ip, end).
u32 take(u32 c, u32 n, u32 end) {
    TtContext& x = X(c);
    // The first test keeps `end - x.ip` from wrapping below zero, so the second can compare sizes
    // without adding to the pointer. fail longjmps out of the run, so nothing after it executes.
    if (x.ip > end || n > end - x.ip) fail(c);
    const u32 at = x.ip;
    x.ip += n;
    return at;
}

// The first of `n` free stack slots, checked once for all of them; the caller fills them.
s32* reserve(u32 c, u32 n) {
    TtContext& x = X(c);
    if (x.stackEnd - x.stackTop < 4 * n) fail(c);
    s32* slots = ptr<s32>(x.stackTop);
    x.stackTop += 4 * n;
    return slots;
}

// Bytes are zero-extended, so 0xFF pushes 255. Both the instruction bytes and the stack room are
// checked before the first slot is written, which lets the loop go unchecked.
void push_bytes(u32 c, u32 n, u32 end) {
    const u8* data = ptr<u8>(take(c, n, end));
    s32* slots = reserve(c, n);
    for (u32 k = 0; k < n; k++) slots[k] = data[k];
}
void push_words(u32 c, u32 n, u32 end) {
    const u8* data = ptr<u8>(take(c, 2 * n, end));
    s32* slots = reserve(c, n);
    // Words are big-endian and sign-extended: bytes FF FE give 0xFFFE, pushed as -2.
    for (u32 k = 0; k < n; k++) slots[k] = s16(u16(data[2 * k] << 8 | data[2 * k + 1]));
}

// Puts both vectors on one axis. Their dot product is then exactly 1, 0x4000 in 2.14, and the
// general move and project routines can be swapped for single-axis ones. The vectors, fp and the
// function addresses describe the same state, so they must change together.
void set_axis(u32 c, bool x_axis) {
    TtContext& x = X(c);
    x.proj = x.free = x_axis ? TtVector{0x4000, 0} : TtVector{0, 0x4000};
    x.fp = 0x4000;
    x.move = img(x_axis ? 0x003f7f28 : 0x003f7f4c);
    x.project = x.dualProject = img(x_axis ? 0x003f7f70 : 0x003f7f78);
}

// F.P from one component, with the near-perpendicular replacement.
s16 fp_of(s32 v) {
    // Keeps later divisions by F.P from blowing up when the vectors are almost perpendicular:
    // anything under 1/16 in size becomes a full 1 or -1 with the same sign. For example, 1000
    // gives 0x4000, and -100, whose bit 15 is set, gives 0xC000, which is -0x4000 as s16.
    if (v > -1024 && v < 1024) return s16(v & 0x8000 ? 0xC000 : 0x4000);
    return s16(v);
}

// The field holds the repeat count minus one, so 0 means the next looping instruction runs once.
void reset_loop(u32 c) { X(c).loop = 0; }

}  // namespace

namespace tt {
// Recomputes the cached dot product from the two vectors. It has to run after either one is set to
// an arbitrary direction; the axis handlers below store the result directly instead.
void update_fp(u32 c) {
    TtContext& x = X(c);
    // Each 2.14 by 2.14 product has 28 fraction bits; adding 8192 and shifting by 14 rounds it
    // back to 2.14 before the sum.
    const s32 v = ((s32(x.proj.x) * x.free.x + 8192) >> 14) + ((s32(x.proj.y) * x.free.y + 8192) >> 14);
    x.fp = fp_of(v);
}
}  // namespace tt

// SVTCA[y].
GUEST_FN(f_003f8170) {
    set_axis(r0, false);
    return ret(0);
}
// SVTCA[x].
GUEST_FN(f_003f81b4) {
    set_axis(r0, true);
    return ret(0);
}
// SPVTCA.
GUEST_FN(f_003f81f8) {
    TtContext& x = X(r0);
    const bool xa = x.opcode & 1;
    x.proj = xa ? TtVector{0x4000, 0} : TtVector{0, 0x4000};
    // The dual vector follows the projection vector here, so original and current distances are
    // measured along the same axis.
    x.dual = x.proj;
    x.project = x.dualProject = img(xa ? 0x003f7f70 : 0x003f7f78);
    // With the projection vector on an axis, the dot product is just the freedom vector's
    // component on that axis, so no multiplication is needed.
    x.fp = fp_of(xa ? x.free.x : x.free.y);
    // The freedom vector may point elsewhere, so the single-axis movers from set_axis no longer
    // fit and this other mover is installed.
    x.move = img(0x003f9bec);
    return ret(0);
}
// SFVTCA.
GUEST_FN(f_003f829c) {
    TtContext& x = X(r0);
    const bool xa = x.opcode & 1;
    x.free = xa ? TtVector{0x4000, 0} : TtVector{0, 0x4000};
    // Mirror case of SPVTCA: the freedom vector is the axis, so F.P is the projection vector's
    // component on it.
    x.fp = fp_of(xa ? x.proj.x : x.proj.y);
    x.move = img(0x003f9bec);
    return ret(0);
}
// GPV.
GUEST_FN(f_003f8308) {
    push(r0, X(r0).proj.x);
    push(r0, X(r0).proj.y);
    return ret(0);
}
// GFV.
GUEST_FN(f_003f832c) {
    push(r0, X(r0).free.x);
    push(r0, X(r0).free.y);
    return ret(0);
}
// SFVTPV.
GUEST_FN(f_003f8350) {
    TtContext& x = X(r0);
    x.free = x.proj;
    // Equal unit vectors have a dot product of 1.
    x.fp = 0x4000;
    x.move = img(0x003f9bec);
    return ret(0);
}
// SRP0, SRP1, SRP2, SLOOP.
GUEST_FN(f_003f8400) {
    TtContext& x = X(r0);
    const s32 v = pop(r0);
    switch (x.opcode) {
        case 0x10:
            x.rp0 = u32(v);
            break;
        case 0x11:
            x.rp1 = u32(v);
            break;
        case 0x12:
            x.rp2 = u32(v);
            break;
        default:
            // Stored as count minus one because FLIPPT counts from this value down to 0 inclusive:
            // SLOOP with 3 stores 2 and gives three passes.
            x.loop = s16(v - 1);
            break;
    }
    return ret(0);
}
// SZP0, SZP1, SZP2, SZPS.
GUEST_FN(f_003f8468) {
    TtContext& x = X(r0);
    const s32 n = pop(r0);
    // Only zone 0, the twilight zone, and zone 1, the glyph zone, exist. The check must come
    // before the multiplication, since the result is used as an address.
    if (n != 0 && n != 1) fail(r0);
    const u32 z = x.zones + sizeof(GlyphZone) * u32(n);
    switch (x.opcode) {
        case 0x13:
            x.zp0 = z;
            break;
        case 0x14:
            x.zp1 = z;
            break;
        case 0x15:
            x.zp2 = z;
            break;
        default:
            x.zp0 = x.zp1 = x.zp2 = z;
            break;
    }
    return ret(0);
}
// SMD.
GUEST_FN(f_003f8374) {
    params(X(r0)).minimumDistance = pop(r0);
    return ret(0);
}
// SCVTCI.
GUEST_FN(f_003f8390) {
    params(X(r0)).cvtCutIn = pop(r0);
    return ret(0);
}
// SSWCI.
GUEST_FN(f_003f83ac) {
    params(X(r0)).singleWidthCutIn = pop(r0);
    return ret(0);
}
// SSW.
GUEST_FN(f_003f83c8) {
    TtParams& p = params(X(r0));
    p.singleWidth = s16(pop(r0));
    // The scaled width is cached next to the font-unit one. The run entry rescales it before a
    // glyph program, so a width set by a font-level program follows the current size.
    p.scaledSingleWidth = scale(r0, p.singleWidth);
    return ret(0);
}
// DUP.
GUEST_FN(f_003f8794) {
    const s32 v = pop(r0);
    push(r0, v);
    push(r0, v);
    return ret(0);
}
// POP (and DEBUG).
GUEST_FN(f_003f91ec) {
    pop(r0);
    return ret(0);
}
// CLEAR.
GUEST_FN(f_003f87a8) {
    X(r0).stackTop = X(r0).stackBase;
    return ret(0);
}
// SWAP.
GUEST_FN(f_003f87b8) {
    const s32 a = pop(r0), b = pop(r0);
    push(r0, a);
    push(r0, b);
    return ret(0);
}
// DEPTH.
GUEST_FN(f_003f87e4) {
    // The depth is read before the push, so the count does not include itself.
    push(r0, s32(depth(r0)));
    return ret(0);
}
// CINDEX: copies the k-th entry (1 is the top after the pop).
GUEST_FN(f_003f8808) {
    const s32 k = pop(r0);
    // k is already popped, so depth counts only the entries it can refer to. With 10 20 30 below
    // it, k = 2 copies 20.
    if (k <= 0 || u32(k) > depth(r0)) fail(r0);
    push(r0, ref<s32>(X(r0).stackTop - 4 * u32(k)));
    return ret(0);
}
// MINDEX: moves the k-th entry to the top; 0 leaves the popped 0 on the stack.
GUEST_FN(f_003f8830) {
    const s32 k = pop(r0);
    if (k == 0) {
        push(r0, 0);
        return ret(0);
    }
    if (k < 0 || u32(k) > depth(r0)) fail(r0);
    const u32 top = X(r0).stackTop;
    const u32 at = top - 4 * u32(k);
    const s32 v = ref<s32>(at);
    // Closes the gap by sliding each entry above the k-th down one slot, which frees the top slot
    // for it. With 10 20 30 40 and k = 3, the result is 10 30 40 20.
    for (u32 a = at; a + 4 < top; a += 4) ref<s32>(a) = ref<s32>(a + 4);
    ref<s32>(top - 4) = v;
    return ret(0);
}
// ROLL: (a b c), c on top, becomes (b c a).
GUEST_FN(f_003f887c) {
    const s32 c = pop(r0), b = pop(r0), a = pop(r0);
    push(r0, b);
    push(r0, c);
    push(r0, a);
    return ret(0);
}
// UTP.
GUEST_FN(f_003f945c) {
    TtContext& x = X(r0);
    const u32 p = check_point(r0, x.zp0, pop(r0));
    // Bit 0 marks a point touched in x and bit 1 in y. A diagonal freedom vector has both
    // components nonzero and clears both.
    if (x.free.x) touch(x.zp0, p) &= u8(~1);
    if (x.free.y) touch(x.zp0, p) &= u8(~2);
    return ret(0);
}
// NPUSHB.
GUEST_FN(f_003fba20) {
    // Taking the count byte advances the instruction pointer, so push_bytes starts at the data. A
    // count of 0 pushes nothing.
    const u32 n = ref<u8>(take(r0, 1, r2));
    push_bytes(r0, n, r2);
    return ret(0);
}
// NPUSHW.
GUEST_FN(f_003f8e58) {
    const u32 n = ref<u8>(take(r0, 1, r2));
    push_words(r0, n, r2);
    return ret(0);
}
// PUSHB[n].
GUEST_FN(f_003fb93c) {
    // The low three opcode bits hold the count minus one: 0xB0 pushes one byte and 0xB7 pushes
    // eight.
    push_bytes(r0, (X(r0).opcode & 7) + 1, r2);
    return ret(0);
}
// PUSHW[n].
GUEST_FN(f_003fb9a4) {
    push_words(r0, (X(r0).opcode & 7) + 1, r2);
    return ret(0);
}
// WS.
GUEST_FN(f_003f8ecc) {
    // The value is on top with the index below it, so the order of these two pops matters.
    const s32 v = pop(r0), i = pop(r0);
    storage(r0, i) = v;
    return ret(0);
}
// RS.
GUEST_FN(f_003f8f00) {
    push(r0, storage(r0, pop(r0)));
    return ret(0);
}
// WCVTF: value in font units, then index popped.
GUEST_FN(f_003f8f28) {
    const s32 v = pop(r0), i = pop(r0);
    s32& e = cvt(r0, i);
    e = scale(r0, v);
    return ret(0);
}
// RCVT.
GUEST_FN(f_003f8f64) {
    push(r0, read_cvt(r0, pop(r0)));
    return ret(0);
}
// GC[a]: current (0) or original (1) coordinate projected.
GUEST_FN(f_003f8f90) {
    const TtContext& x = X(r0);
    const u32 z = x.zp2, p = check_point(r0, z, pop(r0));
    if (x.opcode & 1)
        push(r0, dual_project(r0, org_x(z, p), org_y(z, p)));
    else
        push(r0, project(r0, cur_x(z, p), cur_y(z, p)));
    return ret(0);
}
// SCFS: value, then point popped.
GUEST_FN(f_003f9004) {
    const TtContext& x = X(r0);
    const s32 v = pop(r0);
    const u32 z = x.zp2, p = check_point(r0, z, pop(r0));
    // Moves the point by the difference between the wanted and the current projection, rather than
    // writing coordinates, so the shift goes along the freedom vector.
    move(r0, z, p, v - project(r0, cur_x(z, p), cur_y(z, p)));
    // A twilight point has no outline position of its own, so the new position also becomes its
    // original one, for instructions that measure original distances.
    if (twilight(r0, z)) {
        org_x(z, p) = cur_x(z, p);
        org_y(z, p) = cur_y(z, p);
    }
    return ret(0);
}
// MD[a]: p2 (zp1), then p1 (zp0) popped.
GUEST_FN(f_003f908c) {
    const TtContext& x = X(r0);
    const u32 p2 = check_point(r0, x.zp1, pop(r0));
    const u32 p1 = check_point(r0, x.zp0, pop(r0));
    s32 d;
    // The low bit is set for opcode 0x49, which measures the current outline; 0x4A measures the
    // original. This is the reverse of GC, where the even opcode reads current positions.
    if (x.opcode & 1) {
        d = project(r0, cur_x(x.zp0, p1) - cur_x(x.zp1, p2), cur_y(x.zp0, p1) - cur_y(x.zp1, p2));
    } else {
        d = dual_project(r0, uns_x(x.zp0, p1) - uns_x(x.zp1, p2), uns_y(x.zp0, p1) - uns_y(x.zp1, p2));
        // The difference is projected in unscaled units and scaled once at the end, so rounding
        // from scaling two separate coordinates does not add up.
        d = scale(r0, d);
    }
    push(r0, d);
    return ret(0);
}
// MPS.
GUEST_FN(f_003f9160) {
    push(r0, s32(u16(hint(X(r0)).ppemCopy)));
    return ret(0);
}
// FLIPON.
GUEST_FN(f_003f91cc) {
    params(X(r0)).autoFlip = 1;
    return ret(0);
}
// FLIPOFF.
GUEST_FN(f_003f91dc) {
    params(X(r0)).autoFlip = 0;
    return ret(0);
}
// Binary operators: e2, then e1 popped.
GUEST_FN(f_003fadac) {
    const s32 e2 = pop(r0), e1 = pop(r0);
    s32 v = 0;
    switch (X(r0).opcode) {
        case 0x50:
            v = e1 < e2;
            break;
        case 0x51:
            v = e1 <= e2;
            break;
        case 0x52:
            v = e1 > e2;
            break;
        case 0x53:
            v = e1 >= e2;
            break;
        case 0x54:
            v = e1 == e2;
            break;
        case 0x55:
            v = e1 != e2;
            break;
        case 0x5A:
            v = e1 && e2;
            break;
        case 0x5B:
            v = e1 || e2;
            break;
        case 0x60:
            // Adding as unsigned makes overflow wrap instead of being undefined for signed values.
            v = s32(u32(e1) + u32(e2));
            break;
        case 0x61:
            v = s32(u32(e1) - u32(e2));
            break;
        case 0x62:
            // Both operands are 26.6, so the dividend gets six more fraction bits to keep the
            // quotient in 26.6: 3.0 / 2.0 is 192 * 64 / 128 = 96, or 1.5.
            v = tt::div(s32(u32(e1) * 64), e2);
            break;
        case 0x63:
            v = fixed::mul26(e1, e2);
            break;
        case 0x8B:
            v = e1 > e2 ? e1 : e2;
            break;
        // The dispatch table sends only 0x8C here besides the cases above, so this is the minimum.
        default:
            v = e1 < e2 ? e1 : e2;
            break;
    }
    push(r0, v);
    return ret(0);
}
// Unary operators.
GUEST_FN(f_003fb000) {
    const s32 e = pop(r0);
    s32 v = 0;
    switch (X(r0).opcode) {
        case 0x56:
            // Bit 6 is the lowest whole-pixel bit of a 26.6 value, so it gives the parity after
            // rounding: 192 is 3 pixels and has it set, 128 is 2 and does not.
            v = (s32(lo32(f_003f7e44(r0, u32(e), 0, 0, sp))) & 64) != 0;
            break;
        case 0x57:
            v = (s32(lo32(f_003f7e44(r0, u32(e), 0, 0, sp))) & 64) == 0;
            break;
        case 0x5C:
            v = e == 0;
            break;
        case 0x64:
            v = e < 0 ? s32(0u - u32(e)) : e;
            break;
        case 0x65:
            v = s32(0u - u32(e));
            break;
        case 0x66:
            // Clearing the fraction bits rounds toward minus infinity, also for negatives: -1
            // becomes -64.
            v = e & ~63;
            break;
        default:
            // Rounds up to a whole pixel: 1 becomes 64, and -63 becomes 0.
            v = s32((u32(e) + 63) & ~63u);
            break;
    }
    push(r0, v);
    return ret(0);
}
// SDB.
GUEST_FN(f_003f94a0) {
    params(X(r0)).deltaBase = s16(pop(r0));
    return ret(0);
}
// SDS.
GUEST_FN(f_003f94bc) {
    params(X(r0)).deltaShift = s16(pop(r0));
    return ret(0);
}
// ROUND[ab].
GUEST_FN(f_003f9348) {
    push(r0, round(r0, pop(r0)));
    return ret(0);
}
// NROUND[ab].
GUEST_FN(f_003f9380) { return ret(0); }
// SANGW.
GUEST_FN(f_003f8a58) {
    params(X(r0)).angleWeight = s16(pop(r0));
    return ret(0);
}
// FLIPPT: loop times.
GUEST_FN(f_003f8a74) {
    TtContext& x = X(r0);
    // Each pass pops its own point number, so the stack must hold loop + 1 of them.
    for (s32 k = x.loop; k >= 0; k--) {
        const u32 p = check_point(r0, x.zp0, pop(r0));
        on_curve(x.zp0, p) ^= 1;
    }
    // The loop count applies to one instruction only; without this the next looping instruction
    // would repeat as well.
    reset_loop(r0);
    return ret(0);
}
namespace {
void flip_range(u32 c, bool on) {
    const TtContext& x = X(c);
    const s32 high = pop(c), low = pop(c);
    if (s16(high - low) < 0) return;
    // Checking both ends covers the points between them, so the loop needs no checks of its own.
    check_point(c, x.zp0, low);
    check_point(c, x.zp0, high);
    for (s32 p = low; p <= high; p++) {
        if (on)
            on_curve(x.zp0, u32(p)) |= 1;
        else
            on_curve(x.zp0, u32(p)) &= u8(~1);
    }
}
}  // namespace
// FLIPRGON.
GUEST_FN(f_003f8ad4) {
    flip_range(r0, true);
    return ret(0);
}
// FLIPRGOFF.
GUEST_FN(f_003f8c08) {
    flip_range(r0, false);
    return ret(0);
}
// SCANCTRL.
GUEST_FN(f_003f8d40) {
    TtParams& p = params(X(r0));
    p.scanControl = (p.scanControl & 0xFFFF0000u) | u32(pop(r0));
    return ret(0);
}
// SCANTYPE.
GUEST_FN(f_003f8d64) {
    TtParams& p = params(X(r0));
    const s32 v = pop(r0);
    static const u32 types[8] = {5, 1, 0, 0, 7, 3, 0, 0};
    // The type goes in the upper 16 bits and the lower half that SCANCTRL sets is kept. Values
    // outside 0 to 7 change nothing.
    if (v >= 0 && v <= 7) p.scanControl = (types[v] << 16) | (p.scanControl & 0xFFFF);
    return ret(0);
}
// GETINFO.
GUEST_FN(f_003f9178) {
    const s32 selector = pop(r0);
    const u8 flags = hint(X(r0)).sizeFlags;
    s32 v = 0;
    // Each selector bit asks a separate question and the answers are combined: selector 7 with
    // both flag bits set gives 0x301.
    if (selector & 1) v = 1;
    if ((selector & 2) && (flags & 1)) v |= 0x100;
    if ((selector & 4) && (flags & 2)) v |= 0x200;
    push(r0, v);
    return ret(0);
}
// INSTCTRL: selector, then value popped; font-level programs only.
GUEST_FN(f_003f8df0) {
    const s32 selector = pop(r0), value = pop(r0);
    // Both operands are popped before this test, so a glyph program that uses the instruction
    // still has them removed from its stack.
    if (!hint(X(r0)).fontLevelRun) return ret(0);
    TtParams& p = params(X(r0));
    if (selector == 1) p.instructControl = (p.instructControl & ~1u) | (u32(value) & 1);
    // The value must carry bit 1 itself: 2 sets the control bit, while 0 or 1 clears it.
    if (selector == 2) p.instructControl = (p.instructControl & ~2u) | (u32(value) & 2);
    return ret(0);
}
// The glyph zone's original advance width.
GUEST_FN(f_003f8754) {
    const TtContext& x = X(r0);
    const u32 z = x.zones + sizeof(GlyphZone);
    const u32 n = x.pointLimit[1];
    // The four phantom points end the zone, so n - 4 and n - 3 are the first two of them, the
    // horizontal origin and advance. In font-level programs the limit is 0 and this fails.
    if (n < 4) fail(r0);
    push(r0, org_x(z, n - 3) - org_x(z, n - 4));
    return ret(0);
}
