// The Type 2 charstring interpreter of the CFF back-end: numbers, path operators (flex drawn as two
// curves), local and global subroutines nested at most 10 deep, arithmetic, storage, conditional,
// random and blend operators. Stem hints are only counted so that hint masks can be skipped.
// Points go into the glyph element in font units (the 16.16 current point shifted right by 16).
//
// Charstrings are outside input: every operator checks that the stack holds the arguments it
// takes and is ignored otherwise, transient-array and register indices are checked, and a glyph
// stops after a fixed amount of work (subroutine calls can multiply a short charstring).
#include <cstring>
#include <utility>

#include "game/fontformats/cff_types.h"

namespace {

// The count is kept in stepsUsed on the font record, one step for each number or operator read, so
// nested subroutines draw on the same budget as their caller. Once it is used up, the enclosing
// runs break at their next step too.
constexpr s32 WORK_LIMIT = 1 << 20;  // charstring bytes executed per glyph
// A run at depth 9 can still call, which starts one at depth 10; a call made from there is
// dropped.
constexpr u32 MAX_DEPTH = 9;         // the deepest level that may still call a subroutine
constexpr s32 ONE = 0x10000;

// Holds guest addresses and resolves the font record afresh on each use. The argument stack, the
// current point and the flags live in that record, so nested runs continue with the same
// interpreter state.
struct Run {
    u32 font;
    u32 stream;
    u32 sp;
    CffFont& f() const { return ref<CffFont>(font); }
    s32& arg(s32 i) const { return f().argStack[i]; }
    s32 count() const { return f().argCount; }

    // A value pushed onto a full stack is dropped, which keeps argCount within CFF_STACK.
    void push(s32 v) const {
        if (f().argCount < CFF_STACK) f().argStack[f().argCount++] = v;
    }
    // Deltas are relative to the previous point, control points included. The current point keeps
    // its fraction and just the emitted copy is shifted, so rounding does not build up: two steps
    // of 0.5 from 0 emit 0 and then 1.
    void move_to(s32 x, s32 y, u8 flag) const {
        CffFont& r = f();
        r.currentX += x;
        r.currentY += y;
        f_003fd728(r.element, u32(r.currentX >> 16), u32(r.currentY >> 16), flag, sp);
    }
    void on(s32 x, s32 y) const { move_to(x, y, 1); }
    void off(s32 x, s32 y) const { move_to(x, y, 0); }
    // A drawing operator's start: the current point unless it repeats the element's last point.
    void start() const { f_003fd864(f().element, u32(f().currentX >> 16), u32(f().currentY >> 16), 0, sp); }
    // Reads six deltas from index i without checking them; the caller must know that i + 6 does
    // not pass the stack count.
    void curve(s32 i) const {
        off(arg(i), arg(i + 1));
        off(arg(i + 2), arg(i + 3));
        on(arg(i + 4), arg(i + 5));
    }
    // The width in front of a stack-clearing operator's arguments; returns where they start.
    s32 width(bool present) const {
        CffFont& r = f();
        // Once widthSeen is set, later operators keep all their arguments. The width is stored as
        // a difference: with a nominal width of 500, an argument of 20 gives an advance of 520.
        // The result, 0 or 1, is the index of the operator's own first argument.
        if (r.widthSeen || !present || r.argCount < 1) return 0;
        r.widthSeen = 1;
        r.advanceWidth = ref<CffPrivate>(r.currentPrivate).nominalWidthX + (r.argStack[0] >> 16);
        return 1;
    }
    // Flex passes false because it pops its own arguments and leaves those beneath. The move
    // operators look at contourStarted before they make their call on the element.
    void done_drawing(bool clear = true) const {
        f().contourStarted = 1;
        if (clear) f().argCount = 0;
    }
};

// Without an array the length is 0, so no index passes the range tests and transient() is not
// dereferenced.
s32 transient_length(const CffFont& f) { return f.topDict.buildCharArray ? f.topDict.buildCharLength : 0; }
s32* transient(const CffFont& f) { return ptr<s32>(f.topDict.buildCharArray); }

// An unknown register gives nullptr, which store and load test before they copy.
s32* register_array(CffFont& f, s32 reg) {
    if (reg == 0) return f.topDict.weightVector;
    if (reg == 1) return f.topDict.normalizedDesignVector;
    if (reg == 2) return f.topDict.userDesignVector;
    return nullptr;
}

// Each curve leaves along one axis and arrives along the other, so the direction flips after each
// group of four arguments.
void alternating_curves(const Run& r, bool vertical_first) {
    const s32 n = r.count();
    r.start();
    bool vertical = vertical_first;
    for (s32 i = 0; n - i >= 4; i += 4, vertical = !vertical) {
        // The fifth argument of the last group is the end point's step on the other axis,
        // otherwise 0. With nine arguments the first curve sees nine left and uses 0; the second
        // sees five and takes argument 8.
        const bool last_of_five = n - i == 5;
        const s32 extra = last_of_five ? r.arg(i + 4) : 0;
        if (vertical) {
            r.off(0, r.arg(i));
            r.off(r.arg(i + 1), r.arg(i + 2));
            r.on(r.arg(i + 3), extra);
        } else {
            r.off(r.arg(i), 0);
            r.off(r.arg(i + 1), r.arg(i + 2));
            r.on(extra, r.arg(i + 3));
        }
    }
    r.done_drawing();
}

void call_subroutine(const Run& r, bool global, u32 depth) {
    CffFont& f = r.f();
    if (f.argCount < 1) return;
    // The number is popped before the checks, so a refused call still consumes it.
    f.argCount--;
    const u32 x = global ? f.globalSubrIndex : f.currentLocalSubrIndex;
    // Subroutine numbers are stored with a bias: if the bias is 107, an operand of -107 selects
    // entry 0.
    const s32 number = (f.argStack[f.argCount] >> 16) + (global ? f.globalSubrBias : f.currentLocalSubrBias);
    if (!x || number < 0 || number >= s32(ref<CffIndex>(x).count) || depth > MAX_DEPTH) return;
    const CffIndex& i = ref<CffIndex>(x);
    const s32 length = cff::entry_length(i, u32(number));
    if (length <= 0) return;
    // The nested run measures its end from the stream position it finds on entry, so the seek must
    // come before it. The caller's position is put back afterwards because the subroutine leaves
    // the stream inside its own bytes.
    const u32 saved = scaler::tell(r.stream, r.sp);
    scaler::seek(r.stream, u32(cff::entry_start(i, u32(number))), r.sp);
    f_004060e8(r.font, r.stream, u32(length), depth + 1, r.sp);
    scaler::seek(r.stream, saved, r.sp);
}

void blend(const Run& r) {
    CffFont& f = r.f();
    if (f.argCount < 1) return;
    const s32 n = f.argStack[f.argCount - 1] >> 16;
    const s32 k = f.topDict.mmMasterCount;
    const s32 below = f.argCount - 1;
    // The product is taken in 64 bits and must fit in the values beneath the count. If it does
    // not, the whole stack is cleared.
    if (n < 0 || k < 1 || k > 16 || s64(n) * k > below) {
        f.argCount = 0;
        return;
    }
    // n base values, then (k - 1) groups of n deltas, one group per further master.
    const s32 first = below - n * k;
    for (s32 i = 0; i < n; i++) {
        // The base value is that of master 0, and each further master adds its delta times its
        // weight. With n = 1, k = 2, values 100 and 20 and a weight of 0.5, the result is 110 and
        // one entry replaces the two.
        s32 v = f.argStack[first + i];
        for (s32 j = 1; j < k; j++)
            v += fixed::mul16(f.argStack[first + j * n + i], f.topDict.mmAxisValues[j]);
        f.argStack[first + i] = v;
    }
    f.argCount = first + n;
}

// Newton's iteration in 16.16, started from v itself and stopped after 11 rounds or when the value
// settles. For 4.0 the estimates run 4, 2.5, 2.05, about 2.0006 and on towards 2.
s32 square_root(s32 v) {
    s32 x = v;
    for (int k = 0; k < 11; k++) {
        const s32 next = (x + fixed::div16(v, x) + 1) >> 1;
        if (next == x) break;
        x = next;
    }
    return x;
}

void roll(CffFont& f) {
    const s32 j = f.argStack[f.argCount - 1] >> 16, n = f.argStack[f.argCount - 2] >> 16;
    // Both operands are gone before n is checked, so a bad n leaves the remaining values in their
    // order.
    f.argCount -= 2;
    if (n <= 0 || n > f.argCount) return;
    s32* base = f.argStack + f.argCount - n;
    // Brings a negative j into 0 to n - 1: j = -1 with n = 3 becomes 2. A shift of 1 turns a b c
    // into c a b. The result is built in tmp because source and target slots overlap.
    const s32 shift = ((j % n) + n) % n;
    s32 tmp[CFF_STACK];
    for (s32 i = 0; i < n; i++) tmp[(i + shift) % n] = base[i];
    std::memcpy(base, tmp, 4 * size_t(n));
}

void store(CffFont& f) {
    const s32* a = f.argStack + f.argCount - 4;
    // After the shift each operand fits in 16 signed bits, so the sums in the range tests below
    // cannot overflow.
    const s32 reg = a[0] >> 16, j = a[1] >> 16, i = a[2] >> 16, count = a[3] >> 16;
    f.argCount -= 4;
    s32* dest = register_array(f, reg);
    if (!dest || count < 0 || j < 0 || j + count > 16 || i < 0 || i + count > transient_length(f)) return;
    for (s32 k = 0; k < count; k++) dest[j + k] = transient(f)[i + k];
}

void load(CffFont& f) {
    const s32* a = f.argStack + f.argCount - 3;
    const s32 reg = a[0] >> 16, i = a[1] >> 16, count = a[2] >> 16;
    f.argCount -= 3;
    const s32* src = register_array(f, reg);
    // The copy starts at the register's first entry, so count alone is tested against 16.
    if (!src || count < 0 || count > 16 || i < 0 || i + count > transient_length(f)) return;
    for (s32 k = 0; k < count; k++) transient(f)[i + k] = src[k];
}

// The flex family: the arguments are the topmost `n`, which alone are popped.
void flex(const Run& r, u32 op) {
    // Argument counts of operators 34 to 37 in order. The thirteenth argument of operator 35 is
    // popped without being read.
    static constexpr s32 needs[4] = {7, 13, 9, 11};
    const s32 n = needs[op - 34];
    CffFont& f = r.f();
    if (f.argCount < n) return;
    const s32 b = f.argCount - n;
    auto a = [&](s32 i) { return f.argStack[b + i]; };
    r.start();
    // The start point is kept because hflex1 and flex1 bring one coordinate back to it at the end.
    const s32 x0 = f.currentX, y0 = f.currentY;
    switch (op) {
        case 34:  // hflex
            r.off(a(0), 0), r.off(a(1), a(2)), r.on(a(3), 0);
            // The -a(2) undoes the first curve's vertical step, so the shape ends at its starting
            // height.
            r.off(a(4), 0), r.off(a(5), -a(2)), r.on(a(6), 0);
            break;
        case 35:  // flex
            for (s32 i = 0; i < 12; i += 6) r.curve(b + i);
            break;
        case 36:  // hflex1
            r.off(a(0), a(1)), r.off(a(2), a(3)), r.on(a(4), 0);
            r.off(a(5), 0), r.off(a(6), a(7)), r.on(a(8), y0 - f.currentY);
            break;
        default: {  // flex1
            s32 dx = 0, dy = 0;
            // The total of the first five pairs decides which axis the single last argument
            // follows. With totals of 50 across and 10 up, a(10) is a horizontal step and y
            // returns to y0; equal totals count as vertical.
            for (s32 i = 0; i < 10; i += 2) dx += a(i), dy += a(i + 1);
            r.off(a(0), a(1)), r.off(a(2), a(3)), r.on(a(4), a(5));
            r.off(a(6), a(7)), r.off(a(8), a(9));
            if ((dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy))
                r.on(a(10), y0 - f.currentY);
            else
                r.on(x0 - f.currentX, a(10));
            break;
        }
    }
    f.argCount = b;
    r.done_drawing(false);
}

s32 random_value(CffFont& f) {
    // The state follows from its previous value alone; the stack contents affect just the number
    // returned.
    f.randomState = u16(13849 - 6883 * s32(f.randomState));
    const s32* s = f.argStack;
    const u32 mix = u32(f.randomState) ^ u32(s[4]) ^ (u32(f.argCount) << 10) ^ u32(fixed::mul16(s[0], s[1])) ^
                    u32(fixed::mul16(s[2], s[3]));
    // The low 16 bits plus one give 1 to 0x10000, so as a 16.16 number the result is above 0 and
    // at most 1.0.
    return s32((~mix) & 0xFFFF) + 1;
}

// Two-byte operators 12 x.
void escape(const Run& r, u32 op) {
    CffFont& f = r.f();
    const s32 n = f.argCount;
    // On an empty stack this points before the first slot, so the cases that use it ask need()
    // first.
    s32* top = f.argStack + n - 1;
    auto need = [&](s32 k) { return n >= k; };
    switch (op) {
        case 0:
            f.argCount = 0;
            break;
        case 3:
            // The comma keeps the pop under the same condition, so with too few arguments the
            // stack stays as it was.
            if (need(2)) top[-1] = (top[-1] != 0 && top[0] != 0) ? ONE : 0, f.argCount--;
            break;
        case 4:
            if (need(2)) top[-1] = (top[-1] != 0 || top[0] != 0) ? ONE : 0, f.argCount--;
            break;
        case 5:
            if (need(1)) top[0] = top[0] == 0 ? ONE : 0;
            break;
        case 8:
            if (need(4)) store(f);
            break;
        case 9:
            if (need(1)) top[0] = top[0] < 0 ? -top[0] : top[0];
            break;
        case 10:
            if (need(2)) top[-1] += top[0], f.argCount--;
            break;
        case 11:
            if (need(2)) top[-1] -= top[0], f.argCount--;
            break;
        case 12:
            if (need(2)) top[-1] = fixed::div16(top[-1], top[0]), f.argCount--;
            break;
        case 13:
            if (need(3)) load(f);
            break;
        case 14:
            if (need(1)) top[0] = -top[0];
            break;
        case 15:
            if (need(2)) top[-1] = top[-1] == top[0] ? ONE : 0, f.argCount--;
            break;
        case 18:
            if (need(1)) f.argCount--;
            break;
        case 20:
            if (need(2)) {
                // The index lies on top and the value beneath it; both are popped even when the
                // index is out of range.
                const s32 i = top[0] >> 16;
                if (i >= 0 && i < transient_length(f)) transient(f)[i] = top[-1];
                f.argCount -= 2;
            }
            break;
        case 21:
            if (need(1)) {
                const s32 i = top[0] >> 16;
                top[0] = i >= 0 && i < transient_length(f) ? transient(f)[i] : 0;
            }
            break;
        case 22:
            // Four values s1 s2 v1 v2 leave s1 if v1 <= v2 and s2 otherwise: 5 9 1 2 leaves 5.
            if (need(4)) top[-3] = top[-1] <= top[0] ? top[-3] : top[-2], f.argCount -= 3;
            break;
        case 23:
            r.push(random_value(f));
            break;
        case 24:
            if (need(2)) top[-1] = fixed::mul16(top[-1], top[0]), f.argCount--;
            break;
        case 26:
            if (need(1)) top[0] = square_root(top[0]);
            break;
        case 27:
            if (need(1)) r.push(top[0]);
            break;
        case 28:
            if (need(2)) std::swap(top[-1], top[0]);
            break;
        case 29:
            if (need(1)) {
                const s32 i = top[0] >> 16 < 0 ? 0 : top[0] >> 16;
                // The index counts down from the entry beneath it. With a b c 1 on the stack, n is
                // 4 and from is 1, so b replaces the index. A negative index reads the nearest
                // entry, one that is too large the bottom entry.
                const s32 from = n - 2 - i;
                top[0] = f.argStack[from < 0 ? 0 : from];
            }
            break;
        case 30:
            if (need(2)) roll(f);
            break;
        case 34:
        case 35:
        case 36:
        case 37:
            flex(r, op);
            break;
        default:
            break;
    }
}

}  // namespace

// Run one charstring: font, stream at its first byte, length, subroutine depth.
GUEST_FN(f_004060e8) {
    const Run r{r0, r1, sp};
    // An absolute stream position, held in 64 bits so that adding the length cannot wrap.
    const s64 end = s64(scaler::tell(r1, sp)) + s32(r2);
    const u32 depth = r3;
    while (s64(scaler::tell(r.stream, sp)) < end) {
        CffFont& f = r.f();
        if (++f.stepsUsed > WORK_LIMIT) break;
        const u8 b = cff::read_byte(r.stream, sp);
        if (b >= 32 && b <= 246) {
            // One byte covers -107 to 107. The shift is made on an unsigned value because some of
            // these are negative.
            r.push(s32(u32(s32(b) - 139) << 16));
        } else if (b >= 247 && b <= 250) {
            // Carries on from 108: byte 247 followed by 0 gives 108, and 250 followed by 255 gives
            // 1131. The next branch mirrors this from -108 to -1131.
            r.push(s32(u32((s32(b) - 247) * 256 + cff::read_byte(r.stream, sp) + 108) << 16));
        } else if (b >= 251 && b <= 254) {
            r.push(s32(u32(-(s32(b) - 251) * 256 - cff::read_byte(r.stream, sp) - 108) << 16));
        } else if (b == 255) {
            // These four bytes are already a 16.16 value, so they are pushed unshifted and can
            // carry a fraction.
            r.push(s32(scaler::read_u32(r.stream, sp)));
        } else if (b == 28) {
            r.push(s32(u32(s32(scaler::read_s16(r.stream, sp))) << 16));
        } else if (b == 12) {
            escape(r, cff::read_byte(r.stream, sp));
        } else {
            const s32 n = f.argCount;
            switch (b) {
                case 1:
                case 3:
                case 18:
                case 23: {
                    // Stem edges come in pairs, so an odd count shows a width in front: five
                    // arguments are a width and two stems.
                    const s32 base = r.width(n % 2 == 1);
                    f.stemCount += (n - base) / 2;
                    f.firstClearDone = 1;
                    f.argCount = 0;
                    break;
                }
                case 19:
                case 20: {
                    // After an earlier stack-clearing operator an odd count no longer means a
                    // width. Arguments still present are further stems and must be counted before
                    // the mask size is worked out.
                    const s32 base = r.width(n % 2 == 1 && !f.firstClearDone);
                    if (n - base > 0) f.stemCount += (n - base + 1) / 2;
                    f.firstClearDone = 1;
                    f.argCount = 0;
                    // The mask has one bit per stem, rounded up to whole bytes: 9 stems skip 2
                    // bytes. Without the skip the mask would be run as operators.
                    const s64 skip = (s64(f.stemCount) + 7) / 8;
                    scaler::seek(r.stream, u32(s64(scaler::tell(r.stream, sp)) + skip), sp);
                    break;
                }
                case 21:
                case 22:
                case 4: {
                    // Operator 21 needs two arguments and the other two need one; anything beyond
                    // that means a width comes first.
                    const s32 base = r.width(b == 21 ? n > 2 : n > 1);
                    const s32 own = n - base;
                    // A move changes the current point without emitting it; the next drawing
                    // operator does that through start().
                    if (b == 21 && own >= 2)
                        f.currentX += f.argStack[base], f.currentY += f.argStack[base + 1];
                    if (b == 22 && own >= 1) f.currentX += f.argStack[base];
                    if (b == 4 && own >= 1) f.currentY += f.argStack[base];
                    f.firstClearDone = 1;
                    if (f.contourStarted) f_003fcc14(f.element, 0, 0, 0, sp);
                    r.f().argCount = 0;
                    break;
                }
                case 5:
                    r.start();
                    for (s32 i = 0; i + 2 <= n; i += 2) r.on(r.arg(i), r.arg(i + 1));
                    r.done_drawing();
                    break;
                case 6:
                case 7: {
                    r.start();
                    bool horizontal = b == 6;
                    for (s32 i = 0; i < n; i++, horizontal = !horizontal)
                        horizontal ? r.on(r.arg(i), 0) : r.on(0, r.arg(i));
                    r.done_drawing();
                    break;
                }
                case 8:
                    r.start();
                    for (s32 i = 0; i + 6 <= n; i += 6) r.curve(i);
                    r.done_drawing();
                    break;
                case 24: {
                    r.start();
                    s32 i = 0;
                    // Stopping below eight keeps two arguments for the closing line: 14 arguments
                    // give curves at 0 and 6 and a line at 12.
                    for (; n - i >= 8; i += 6) r.curve(i);
                    if (n - i >= 2) r.on(r.arg(i), r.arg(i + 1));
                    r.done_drawing();
                    break;
                }
                case 25: {
                    r.start();
                    s32 i = 0;
                    // Here the last six are kept for the curve: 10 arguments give lines at 0 and 2
                    // and a curve at 4.
                    for (; n - i >= 8; i += 2) r.on(r.arg(i), r.arg(i + 1));
                    if (n - i >= 6) r.curve(i);
                    r.done_drawing();
                    break;
                }
                case 26:
                case 27: {
                    r.start();
                    s32 i = 0;
                    // An odd first argument is a step across the main direction. It is added after
                    // start(), so it moves the first control point and not the point the curve
                    // starts from.
                    if (n % 2 == 1) {
                        if (b == 26)
                            r.f().currentX += r.arg(0);
                        else
                            r.f().currentY += r.arg(0);
                        i = 1;
                    }
                    for (; n - i >= 4; i += 4) {
                        if (b == 26) {
                            r.off(0, r.arg(i)), r.off(r.arg(i + 1), r.arg(i + 2)), r.on(0, r.arg(i + 3));
                        } else {
                            r.off(r.arg(i), 0), r.off(r.arg(i + 1), r.arg(i + 2)), r.on(r.arg(i + 3), 0);
                        }
                    }
                    r.done_drawing();
                    break;
                }
                case 30:
                case 31:
                    alternating_curves(r, b == 30);
                    break;
                case 10:
                case 29:
                    call_subroutine(r, b == 29, depth);
                    break;
                case 11:
                    // Ends this run alone; call_subroutine then puts the stream back behind the
                    // call.
                    return ret(u32(r.f().currentY));
                case 14:
                    r.width(n % 2 == 1);
                    f.firstClearDone = 1;
                    f.argCount = 0;
                    break;
                case 16:
                    blend(r);
                    break;
                default:
                    break;
            }
        }
    }
    return ret(u32(r.f().currentY));
}
