// The Type 1 charstring interpreter: numbers on a 32-entry stack in the font record, the path
// operators, subroutines nested at most 10 deep, flex and hint replacement through othersubrs 0 to
// 3, Multiple Master blending through othersubrs 14 to 18, stems recorded into the scaler's hint
// record when one is given, and seac turned into a two-component composite glyph.
//
// Charstrings are outside input: every stack access stays inside the 32 entries, div by zero
// gives 0 like the ARM division helper, a seac inside a seac's component load is ignored (so a
// seac naming itself ends), and a glyph stops after a fixed amount of work.
#include <climits>
#include <cstring>
#include <utility>

#include "game/fontformats/type1_types.h"

namespace {

// A call runs one charstring: numbers go onto the font record's stack, path operators read them
// from the bottom, append points to the current glyph element and then clear the stack.
// Subroutines re-enter the interpreter one level deeper and share stack, position and work budget,
// so state passes between them through the font record. Stem operators store edges together with
// the element's point count, which hint replacement later uses to drop idle stems. The seac
// operator loads its two component glyphs and leaves component words on the element.
constexpr u32 MAX_DEPTH = 9;
constexpr s32 WORK_LIMIT = 1 << 20;
// Result counts for othersubrs 14 to 18, indexed by number - 14; the largest, 6, sizes the results
// buffer in other_subr.
constexpr int BLEND_RESULTS[5] = {1, 2, 3, 4, 6};

Type1Font& tf(u32 f) { return ref<Type1Font>(f); }

// Work done for the glyph in progress (bytes executed); reset by the top-level call.
thread_local s32 t_work = 0;

// Context of one charstring call. f() looks up the font record afresh on each use, and s() wraps
// its index into the stack, so an operator with too few operands reads leftover slots and not
// memory outside.
struct Run {
    u32 font;
    u32 hints;  // StemHintRecord or 0
    s32 pixels;
    u32 sp;
    Type1Font& f() const { return tf(font); }
    s32 s(int i) const { return f().stack[i & (T1_STACK - 1)]; }
    void segment_start() const { f_003fd864(f().element, u32(f().currentX), u32(f().currentY), 0, sp); }
    void point(s32 x, s32 y, u8 flag) const { f_003fd728(f().element, u32(x), u32(y), flag, sp); }
    void line_to(s32 dx, s32 dy) const {
        segment_start();
        f().currentX += dx;
        f().currentY += dy;
        point(f().currentX, f().currentY, 1);
    }
    void curve_to(s32 x1, s32 y1, s32 x2, s32 y2, s32 x3, s32 y3) const {
        segment_start();
        const s32 x = f().currentX, y = f().currentY;
        // Operands are relative to the point before, so they accumulate: from (0, 0), the pairs
        // (10, 0), (10, 10) and (0, 10) give (10, 0), (20, 10) and (20, 20). Flag 0 goes with the
        // two control points, 1 with the end point.
        point(x + x1, y + y1, 0);
        point(x + x1 + x2, y + y1 + y2, 0);
        f().currentX = x + x1 + x2 + x3;
        f().currentY = y + y1 + y2 + y3;
        point(f().currentX, f().currentY, 1);
    }
    void close() const { f_003fcc14(f().element, 0, 0, 0, sp); }
};

// Appends a stem pair to one list of the hint record, growing both arrays by 20 entries.
void add_stems(const Run& r, bool vertical, const s32* pairs, int count) {
    using namespace stem_record;
    const u32 h = r.hints;
    const u32 edges_at = vertical ? V_EDGES : H_EDGES, marks_at = vertical ? V_MARKS : H_MARKS;
    const u32 edge_cap = vertical ? V_EDGE_CAPACITY : H_EDGE_CAPACITY;
    const u32 mark_cap = vertical ? V_MARK_CAPACITY : H_MARK_CAPACITY;
    const u32 count_at = vertical ? V_COUNT : H_COUNT;
    const u32 memory = ref<u32>(h);
    // The count is in edges, two to a stem. The callers add at most three stems, 6 edges, at a
    // time, so one growth by 20 is enough.
    if (ref<s16>(h + count_at) + 2 * count >= ref<s16>(h + edge_cap)) {
        const s32 capacity = ref<s16>(h + edge_cap) + 20;
        // The capacity is stored as an s16; at its limit the new stems are dropped and the lists
        // stay as they were.
        if (capacity > 0x7FFF) return;
        ref<u32>(h + edges_at) = lo32(f_003f16c0(memory, ref<u32>(h + edges_at), 2 * u32(capacity), 0, r.sp));
        ref<u32>(h + marks_at) = lo32(f_003f16c0(memory, ref<u32>(h + marks_at), 2 * u32(capacity), 0, r.sp));
        ref<s16>(h + edge_cap) = s16(capacity);
        ref<s16>(h + mark_cap) = s16(capacity);
    }
    // The point count at this moment is the index of the first point the stem can govern.
    const s16 mark = ref<GlyphElement>(r.f().element).pointCount;
    for (int k = 0; k < count; k++) {
        s32 lo = pairs[2 * k], hi = pairs[2 * k + 1];
        if (hi < lo) std::swap(lo, hi);
        const u32 n = u32(ref<s16>(h + count_at));
        ref<s16>(ref<u32>(h + edges_at) + 2 * n) = s16(lo);
        ref<s16>(ref<u32>(h + edges_at) + 2 * n + 2) = s16(hi);
        ref<s16>(ref<u32>(h + marks_at) + 2 * n) = mark;
        ref<s16>(ref<u32>(h + marks_at) + 2 * n + 2) = mark;
        ref<s16>(h + count_at) = s16(n + 2);
    }
}

// Hint replacement: a stem set that governs no outline point is dropped.
void drop_unused_stems(const Run& r) {
    using namespace stem_record;
    const u32 h = r.hints;
    const s16 mark = ref<GlyphElement>(r.f().element).pointCount;
    // An entry whose mark equals the present point count has had no point added since, so it is
    // cut from the end of its list. n refers to the stored count, which shrinks directly.
    for (const auto& [marks_at, count_at] : {std::pair{V_MARKS, V_COUNT}, std::pair{H_MARKS, H_COUNT}}) {
        s16& n = ref<s16>(h + count_at);
        while (n > 0 && ref<s16>(ref<u32>(h + marks_at) + 2 * u32(n - 1)) == mark) n--;
    }
}

void flex_end(const Run& r, s32 height) {
    if (!r.hints) return;
    GlyphElement& e = ref<GlyphElement>(r.f().element);
    const s32 p = e.pointCount;
    // A flex leaves its start and two curves of three points: p - 7 is the start, p - 4 the joint
    // and p - 1 the end.
    if (p < 7) return;
    auto x = [&](s32 i) { return s32(ref<s16>(e.unitX + 2 * u32(i))); };
    auto y = [&](s32 i) { return s32(ref<s16>(e.unitY + 2 * u32(i))); };
    s32 depth;
    if (x(p - 7) == x(p - 1))
        depth = x(p - 7) - x(p - 4);
    else if (y(p - 7) == y(p - 1))
        depth = y(p - 7) - y(p - 4);
    else
        return;
    // Compared in 64 bits so the product cannot overflow. With a height operand of 50 the bound is
    // 500: a depth of 20 at 12 pixels gives 240 and the flex becomes a line, while at 30 pixels
    // 600 keeps the curves.
    const s64 d = s64(depth) * r.pixels;
    if ((d < 0 ? -d : d) < 10 * s64(height)) {
        const s32 ex = x(p - 1), ey = y(p - 1);
        e.pointCount = s16(p - 6);
        r.point(ex, ey, 1);
    }
}

void other_subr(const Run& r) {
    Type1Font& f = r.f();
    const s32 before = f.depth;
    // From the top down the stack holds the othersubr number, its argument count k and the k
    // arguments, the lowest of them at index first.
    const s32 number = r.s(before - 1), k = r.s(before - 2);
    s32 depth = before - 2;
    const s32 first = depth - k;
    switch (number) {
        case 0:
            f.flexFlag = 0;
            flex_end(r, r.s(first));
            // With five entries, height, x, y, 3 and 0, this leaves one. Two pop operators then
            // raise depth over x and y, which are still in their slots.
            depth = before - 4;
            break;
        case 1:
            f.flexCount = 0;
            f.flexFlag = 1;
            r.segment_start();
            break;
        case 2:
            if (f.flexFlag) {
                const s32 c = f.flexCount;
                // Count 0 is the reference point, which is not drawn. Counts 1 to 6 form two
                // curves, with 3 and 6 on the curve.
                if (c >= 1 && c <= 6) r.point(f.currentX, f.currentY, c == 3 || c == 6 ? 1 : 0);
                f.flexCount++;
            }
            break;
        case 3:
            if (r.hints) drop_unused_stems(r);
            // The argument stays in its slot, so a following pop brings back the subroutine number
            // for the next call.
            depth = first;
            break;
        case 12:
        case 13:
            depth = 0;
            break;
        case 14:
        case 15:
        case 16:
        case 17:
        case 18: {
            const s32 n = BLEND_RESULTS[number - 14];
            const s32 m = f.weightCount < 1 ? 1 : f.weightCount > 16 ? 16 : f.weightCount;
            // The stack holds n base values, then m - 1 deltas for each of them. For n = 1, m = 2,
            // values 100 and 40 and a second weight of 0.5, the result is 100 + 20 = 120.
            const s32 base = depth - n * m;
            if (base < 0) {
                depth = 0;
                break;
            }
            s32 results[6];
            for (s32 i = 0; i < n; i++) {
                s32 v = f.stack[base + i];
                for (s32 j = 1; j < m; j++)
                    v += fixed::mul16(f.stack[base + n + i * (m - 1) + (j - 1)], f.weights[j]);
                results[i] = v;
            }
            for (s32 i = 0; i < n; i++) f.stack[base + i] = results[i];
            depth = base;
            break;
        }
        default:
            depth = first;
            break;
    }
    if (depth < 0) depth = 0;
    if (depth > T1_STACK) depth = T1_STACK;
    r.f().depth = s16(depth);
}

// The first glyph whose standard code is `code`, or the glyph count.
s32 glyph_of_standard_code(const Type1Font& f, s32 code) {
    for (s32 g = 0; g < f.glyphCount; g++)
        if (ptr<u16>(f.stdCodes)[g] == u16(code)) return g;
    return f.glyphCount;
}

void seac(const Run& r) {
    Type1Font& f = r.f();
    if (f.work) return;  // components of a seac do not compose again
    const s32 adx = f.stack[1], ady = f.stack[2];
    const s32 base = glyph_of_standard_code(f, f.stack[3]), accent = glyph_of_standard_code(f, f.stack[4]);
    const u32 element = f.element;
    const s32 x = f.currentX;
    // While this is set, a nested seac returns at once and the work counter is not reset, so both
    // components draw on the composite's budget.
    f.work = 1;
    s16 w = 0, h = 0;
    const u32 a = lo32(f_0040b2cc(r.font, u32(accent), gaddr(&w), gaddr(&h), r.sp));
    // Read before the base is loaded, because its charstring sets the same field.
    const s32 accent_sbx = tf(r.font).sideBearingX;
    f_003fc5ec(a, 0, 0, 0, r.sp);
    const u32 b = lo32(f_0040b2cc(r.font, u32(base), gaddr(&w), gaddr(&h), r.sp));
    const bool base_loaded = b != 0;
    f_003fc5ec(b, 0, 0, 0, r.sp);
    tf(r.font).work = 0;
    tf(r.font).element = element;
    const u32 words = scaler::tracked_alloc(tf(r.font).memory, 128, r.sp);
    // The accent's x offset takes out its own side bearing and, if the base loaded, adds the
    // composite's x: adx 120, bearing 20 and x 30 give 130.
    const s16 component[8] = {
        39, s16(base), 0, 0, 7, s16(accent), s16(adx - accent_sbx + (base_loaded ? x : 0)), s16(ady)};
    std::memset(ptr<void>(words), 0, 128);
    std::memcpy(ptr<void>(words), component, sizeof component);
    GlyphElement& e = ref<GlyphElement>(element);
    if (e.componentWords) scaler::tracked_free(e.memory, e.componentWords, r.sp);
    e.componentWords = words;
    e.componentWordCapacity = 64;
    e.componentWordCount = 8;
    e.contourCount = -1;
}

void call_subr(const Run& r, u32 depth) {
    Type1Font& f = r.f();
    if (f.depth < 1) return;
    // The number is popped even if the call is then refused; arguments beneath it remain for the
    // subroutine.
    f.depth--;
    const s32 number = f.stack[f.depth];
    if (number < 0 || number >= f.subrCount || depth > MAX_DEPTH) return;
    const u32 data = ref<u32>(f.subrs + 4 * u32(number));
    if (!data) return;
    const s32 length = type1::bounded_length(f, data, type1::charstring_length(f, data));
    if (length <= f.lenIV) return;
    const s32 skip = f.lenIV < 0 ? 0 : f.lenIV;
    StackArgs a(r.sp, {r.hints, u32(r.pixels)});
    f_0040b568(r.font, data + u32(skip), u32(length - skip), depth + 1, a.sp);
}

}  // namespace

// Run a charstring: font, first byte, byte count, depth; [sp] hint record, [sp+4] pixel size.
GUEST_FN(f_0040b568) {
    const Run r{r0, ref<u32>(sp), s32(ref<u32>(sp + 4)), sp};
    const u32 depth = r3;
    if (depth == 0 && !tf(r0).work) t_work = 0;
    u32 p = r1;
    const u32 end = r1 + u32(s32(r2) > 0 ? s32(r2) : 0);
    auto next = [&]() -> s32 { return p < end ? ref<u8>(p++) : -1; };
    while (p < end) {
        // One unit is counted for a number or operator, without its further bytes. Passing the
        // limit ends this loop, and calling levels stop the same way on their next pass.
        if (++t_work > WORK_LIMIT) break;
        Type1Font& f = r.f();
        const u8 b = ref<u8>(p++);
        if (b >= 32) {
            s32 v;
            if (b <= 246) {
                v = s32(b) - 139;
            } else if (b <= 254) {
                const s32 w = next();
                if (w < 0) break;
                // Bytes 248 and 10 give 256 + 10 + 108 = 374, and 252 with 10 gives -374.
                v = b <= 250 ? (s32(b) - 247) * 256 + w + 108 : -(s32(b) - 251) * 256 - w - 108;
            } else {
                u32 u = 0;
                for (int k = 0; k < 4; k++) {
                    const s32 w = next();
                    if (w < 0) break;
                    u = u << 8 | u32(w);
                }
                v = s32(u);
            }
            if (f.depth < T1_STACK) f.stack[f.depth++] = v;
            continue;
        }
        // Operators clear the stack unless they work on it, as calls, div and pop do; unknown ones
        // leave it too.
        bool clear = true;
        switch (b) {
            case 21:
                f.currentX += r.s(0), f.currentY += r.s(1);
                // During a flex the moves just carry the position to its next point, so no contour
                // is closed.
                if (!f.flexFlag) r.close();
                break;
            case 22:
                f.currentX += r.s(0);
                if (!f.flexFlag) r.close();
                break;
            case 4:
                f.currentY += r.s(0);
                if (!f.flexFlag) r.close();
                break;
            case 5:
                r.line_to(r.s(0), r.s(1));
                break;
            case 6:
                r.line_to(r.s(0), 0);
                break;
            case 7:
                r.line_to(0, r.s(0));
                break;
            case 8:
                r.curve_to(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5));
                break;
            case 30:
                r.curve_to(0, r.s(0), r.s(1), r.s(2), r.s(3), 0);
                break;
            case 31:
                r.curve_to(r.s(0), 0, r.s(1), r.s(2), 0, r.s(3));
                break;
            case 9:
                r.close();
                break;
            case 14:
                break;
            case 13:
                f.currentX = f.sideBearingX = r.s(0);
                f.currentY = f.sideBearingY = 0;
                f.advanceWidth = r.s(1);
                f.advanceHeight = 0;
                break;
            case 1:
            case 3:
                if (r.hints) {
                    // Stem operands are relative to the side bearing: hstem adds its y part, vstem
                    // its x part.
                    const s32 base = b == 1 ? f.sideBearingY : f.sideBearingX;
                    const s32 pair[2] = {r.s(0) + base, r.s(0) + base + r.s(1)};
                    add_stems(r, b == 3, pair, 1);
                }
                break;
            case 10:
                call_subr(r, depth);
                clear = false;
                break;
            case 11:
                // Leaves this call with the stack intact for the caller, since the clearing below
                // is skipped.
                return ret(0);
            case 12: {
                const s32 x = next();
                if (x < 0) break;
                switch (x) {
                    case 7:
                        f.currentX = f.sideBearingX = r.s(0);
                        f.currentY = f.sideBearingY = r.s(1);
                        f.advanceWidth = r.s(2);
                        f.advanceHeight = r.s(3);
                        break;
                    case 33:
                        r.segment_start();
                        break;
                    case 0:
                        break;
                    case 1:
                    case 2:
                        if (r.hints) {
                            const s32 base = x == 2 ? f.sideBearingY : f.sideBearingX;
                            s32 pairs[6];
                            for (int k = 0; k < 3; k++) {
                                pairs[2 * k] = r.s(2 * k) + base;
                                pairs[2 * k + 1] = r.s(2 * k) + base + r.s(2 * k + 1);
                            }
                            add_stems(r, x == 1, pairs, 3);
                        }
                        break;
                    case 12: {
                        clear = false;
                        if (f.depth >= 2) {
                            const s32 a = f.stack[f.depth - 2], d = f.stack[f.depth - 1];
                            // INT_MIN / -1 has no 32-bit result and is undefined in C++, so
                            // INT_MIN is given directly.
                            f.stack[f.depth - 2] = d == 0 ? 0 : (a == INT_MIN && d == -1) ? INT_MIN : a / d;
                            f.depth--;
                        }
                        break;
                    }
                    case 16:
                        clear = false;
                        other_subr(r);
                        break;
                    case 17:
                        clear = false;
                        // Values handed back by an othersubr still sit above the top, so a pop
                        // just raises depth over them; on a full stack nothing happens.
                        if (f.depth < T1_STACK) f.depth++;
                        break;
                    case 6:
                        seac(r);
                        break;
                    default:
                        clear = false;
                        break;
                }
                break;
            }
            default:
                clear = false;
                break;
        }
        if (clear) r.f().depth = 0;
    }
    return ret(0);
}
