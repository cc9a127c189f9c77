// The glyph outline element every format back-end hands to the scaler: creation without points,
// point blocks (five per-point arrays in one block of 13 bytes a point, four phantom points after
// the outline), contour arrays, the merge of a composite glyph's components, and the release: its
// point block and instruction bytes go back to the memory handler's work blocks when they are
// those blocks, everything else is freed.
#include <algorithm>
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

constexpr u32 POINT_BYTES = 13;
constexpr s32 MAX_POINTS = 32767 - 4;  // point indices, phantom points included, are 16-bit

GlyphElement& el(u32 e) { return ref<GlyphElement>(e); }

// Points the five arrays into a block for capacity n (n + 4 entries each).
void lay_out_points(GlyphElement& e, u32 block, u32 n) {
    const u32 k = n + 4;
    e.scaledX = block;
    e.scaledY = block + 4 * k;
    e.unitX = block + 8 * k;
    e.unitY = block + 10 * k;
    e.pointFlags = block + 12 * k;
}

u32 inline_contours(u32 e) { return e + offsetof(GlyphElement, inlineContours); }

// Gives a block back: the work block of slot i is marked available, any other block is freed.
void give_back(u32 memory, u32 block, int slot, u32 sp) {
    if (!block) return;
    ScalerMemory& m = ref<ScalerMemory>(memory);
    if (block == m.workBlock[slot])
        m.workAvailable[slot] = 1;
    else
        scaler::tracked_free(memory, block, sp);
}

}  // namespace

GUEST_FN(f_003fc5ec) {
    if (!r0) return ret(0);
    const GlyphElement e = ref<GlyphElement>(r0);
    const u32 memory = e.memory;
    give_back(memory, e.scaledX, WORK_POINTS, sp);
    if (e.contourFirst && e.contourFirst != r0 + offsetof(GlyphElement, inlineContours))
        scaler::tracked_free(memory, e.contourFirst, sp);
    give_back(memory, e.instructions, WORK_INSTRUCTIONS, sp);
    scaler::tracked_free(memory, e.componentWords, sp);
    give_back(memory, r0, WORK_ELEMENT, sp);
    return ret(0);
}

// Create an element without outline points: memory, -, advance width, top bearing; [sp] advance
// height.
GUEST_FN(f_003fd630) {
    const u32 memory = r0;
    const u32 e = lo32(f_003f164c(memory, sizeof(GlyphElement), WORK_ELEMENT, 0, sp));
    GlyphElement& g = el(e);
    g.memory = memory;
    g.contourFirst = g.contourLast = g.componentWords = 0;
    g.word12 = g.word16 = 0;
    g.contourCapacity = 0;
    g.pointCapacity = 0;
    g.componentWordCount = g.componentWordCapacity = 0;
    g.instructions = 0;
    g.instructionLength = 0;
    g.contourCount = 0;
    g.boundsXMin = g.boundsYMin = g.boundsXMax = g.boundsYMax = 0;
    g.curveOrder = 2;
    const u32 block = lo32(f_003f164c(memory, 4 * POINT_BYTES, WORK_POINTS, 0, sp));
    lay_out_points(el(e), block, 0);
    GlyphElement& h = el(e);
    s16* ux = ptr<s16>(h.unitX);
    s16* uy = ptr<s16>(h.unitY);
    const s16 top = s16(s16(r3) + h.boundsYMax);
    ux[0] = 0, uy[0] = 0;
    ux[1] = s16(r2), uy[1] = 0;
    ux[2] = 0, uy[2] = top;
    ux[3] = 0, uy[3] = s16(top - s16(ref<u32>(sp)));
    h.pointCount = 0;
    return ret(e);
}

// Take a point block for n points (and the four phantom points): element, n.
GUEST_FN(f_003fc688) {
    GlyphElement& g = el(r0);
    const s32 n = s32(r1);
    if (n < 0 || n > MAX_POINTS) scaler::raise(g.memory, SCALER_BAD_FONT_DATA, sp);
    const u32 block = lo32(f_003f164c(g.memory, (u32(n) + 4) * POINT_BYTES, WORK_POINTS, 0, sp));
    GlyphElement& h = el(r0);
    h.pointCapacity = n;
    lay_out_points(h, block, u32(n));
    return ret(0);
}

// Grow the contour arrays to n entries: element, n.
GUEST_FN(f_003fcb74) {
    GlyphElement& g = el(r0);
    const s32 n = s32(r1);
    if (g.contourCapacity >= n) return ret(0);
    if (n > 0x7FFF) scaler::raise(g.memory, SCALER_BAD_FONT_DATA, sp);
    const u32 block = scaler::tracked_alloc(g.memory, 4 * u32(n), sp);
    GlyphElement& h = el(r0);
    // The entries the old arrays hold: the inline area has 8.
    const bool inline_arrays = h.contourFirst == inline_contours(r0);
    const s32 held = inline_arrays ? 8 : h.contourFirst ? h.contourCapacity : 0;
    const u32 count = u32(std::max<s32>(0, std::min<s32>({s32(h.contourCount), held, n})));
    if (count) {
        std::memcpy(ptr<void>(block), ptr<void>(h.contourFirst), 2 * count);
        std::memcpy(ptr<void>(block + 2 * u32(n)), ptr<void>(h.contourLast), 2 * count);
    }
    if (h.contourFirst && !inline_arrays) scaler::tracked_free(h.memory, h.contourFirst, sp);
    GlyphElement& k = el(r0);
    k.contourCapacity = s16(n);
    k.contourFirst = block;
    k.contourLast = block + 2 * u32(n);
    return ret(0);
}

namespace {
s32 grid(s32 v) { return s32((u32(v) + 32) & ~63u); }
}  // namespace

// Merge a composite glyph's component: address of the result word, component, flags, argument 1;
// [sp] argument 2.
GUEST_FN(f_003fc6e0) {
    const u32 result_word = r0, comp = r1, flags = r2;
    const s32 arg1 = s32(r3), arg2 = s32(ref<u32>(sp));
    const bool offsets = flags & 0x0002, round = flags & 0x0004;
    const u32 result = ref<u32>(result_word);
    GlyphElement& c = el(comp);
    if (!result) {
        if (offsets) {
            const s32 dx = round ? grid(arg1) : arg1, dy = round ? grid(arg2) : arg2;
            if (dx || dy)
                for (s32 k = 0; k < c.pointCount; k++) {
                    ref<s32>(c.scaledX + 4 * u32(k)) += dx;
                    ref<s32>(c.scaledY + 4 * u32(k)) += dy;
                }
        }
        ref<u32>(result_word) = comp;
        return ret(0);
    }
    const GlyphElement r = el(result);
    const s32 p = r.pointCount, q = c.pointCount;
    const s32 t = p + q, cc = s32(r.contourCount) + c.contourCount;
    // Indices are 16-bit: a merged glyph stays within them.
    if (p < 0 || q < 0 || t > MAX_POINTS || r.contourCount < 0 || c.contourCount < 0 || cc > 0x7FFF)
        scaler::raise(r.memory, SCALER_BAD_FONT_DATA, sp);
    s32 dx, dy;
    if (offsets) {
        dx = round ? grid(arg1) : arg1;
        dy = round ? grid(arg2) : arg2;
    } else {
        // Point numbers: the result's and the component's, phantom points included.
        if (arg1 < 0 || arg1 >= p + 4 || arg2 < 0 || arg2 >= q + 4)
            scaler::raise(r.memory, SCALER_BAD_FONT_DATA, sp);
        dx = ref<s32>(r.scaledX + 4 * u32(arg1)) - ref<s32>(c.scaledX + 4 * u32(arg2));
        dy = ref<s32>(r.scaledY + 4 * u32(arg1)) - ref<s32>(c.scaledY + 4 * u32(arg2));
    }
    const u32 block = scaler::tracked_alloc(r.memory, (u32(t) + 4) * POINT_BYTES, sp);
    const u32 contours = scaler::tracked_alloc(r.memory, 4 * u32(cc ? cc : 1), sp);
    GlyphElement m{};
    lay_out_points(m, block, u32(t));
    for (s32 k = 0; k < p; k++) {
        ref<s32>(m.scaledX + 4 * u32(k)) = ref<s32>(r.scaledX + 4 * u32(k));
        ref<s32>(m.scaledY + 4 * u32(k)) = ref<s32>(r.scaledY + 4 * u32(k));
        ref<u8>(m.pointFlags + u32(k)) = ref<u8>(r.pointFlags + u32(k));
    }
    const GlyphElement& ph = (flags & 0x0200) ? c : r;
    const s32 phantom = (flags & 0x0200) ? q : p;
    for (s32 k = 0; k < 4; k++) {
        ref<s32>(m.scaledX + 4 * u32(t + k)) = ref<s32>(ph.scaledX + 4 * u32(phantom + k));
        ref<s32>(m.scaledY + 4 * u32(t + k)) = ref<s32>(ph.scaledY + 4 * u32(phantom + k));
    }
    for (s32 k = 0; k < q; k++) {
        ref<s32>(m.scaledX + 4 * u32(p + k)) = ref<s32>(c.scaledX + 4 * u32(k)) + dx;
        ref<s32>(m.scaledY + 4 * u32(p + k)) = ref<s32>(c.scaledY + 4 * u32(k)) + dy;
        ref<u8>(m.pointFlags + u32(p + k)) = ref<u8>(c.pointFlags + u32(k));
    }
    const u32 first = contours, last = contours + 2 * u32(cc);
    for (s32 k = 0; k < r.contourCount; k++) {
        ref<s16>(first + 2 * u32(k)) = ref<s16>(r.contourFirst + 2 * u32(k));
        ref<s16>(last + 2 * u32(k)) = ref<s16>(r.contourLast + 2 * u32(k));
    }
    for (s32 k = 0; k < c.contourCount; k++) {
        ref<s16>(first + 2 * u32(r.contourCount + k)) = s16(ref<s16>(c.contourFirst + 2 * u32(k)) + p);
        ref<s16>(last + 2 * u32(r.contourCount + k)) = s16(ref<s16>(c.contourLast + 2 * u32(k)) + p);
    }
    give_back(r.memory, r.scaledX, WORK_POINTS, sp);
    if (r.contourFirst && r.contourFirst != inline_contours(result))
        scaler::tracked_free(r.memory, r.contourFirst, sp);
    GlyphElement& out = el(result);
    out.pointCapacity = t;
    out.contourCapacity = s16(cc);
    out.pointCount = s16(t);
    out.contourCount = s16(cc);
    out.scaledX = m.scaledX;
    out.scaledY = m.scaledY;
    out.unitX = m.unitX;
    out.unitY = m.unitY;
    out.pointFlags = m.pointFlags;
    out.contourFirst = first;
    out.contourLast = last;
    out.curveOrder = c.curveOrder;
    return ret(0);
}
