// Outline building for the charstring formats: appending points to a glyph outline element
// (growing its point block by half plus 32), appending an on-curve point unless it repeats the
// last one, and closing the current contour (dropping a closing point that repeats the first).
// Point indices are 16-bit, phantom points included: a glyph that would pass them ends through
// the scaler's error exit.
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

constexpr u32 POINT_BYTES = 13;
constexpr s32 MAX_POINTS = 32767 - 4;

GlyphElement& el(u32 e) { return ref<GlyphElement>(e); }

void grow(u32 e, u32 sp) {
    const GlyphElement old = el(e);
    const s64 wanted = s64(old.pointCapacity) + (old.pointCapacity >> 1) + 32;
    const s32 capacity = s32(wanted > MAX_POINTS ? MAX_POINTS : wanted);
    if (capacity <= old.pointCount) scaler::raise(old.memory, SCALER_BAD_FONT_DATA, sp);
    const u32 k = u32(capacity) + 4;
    const u32 block = lo32(f_003f164c(old.memory, k * POINT_BYTES, WORK_POINTS, 0, sp));
    const u32 keep = old.pointCount > 0 ? u32(old.pointCount) + 4 : 4;
    std::memmove(ptr<void>(block + 8 * k), ptr<void>(old.unitX), 2 * keep);
    std::memmove(ptr<void>(block + 10 * k), ptr<void>(old.unitY), 2 * keep);
    std::memmove(ptr<void>(block + 12 * k), ptr<void>(old.pointFlags), keep);
    if (old.scaledX) {
        ScalerMemory& m = ref<ScalerMemory>(old.memory);
        if (old.scaledX == m.workBlock[WORK_POINTS] && old.scaledX != block)
            m.workAvailable[WORK_POINTS] = 1;
        else if (old.scaledX != block)
            scaler::tracked_free(old.memory, old.scaledX, sp);
    }
    GlyphElement& g = el(e);
    g.pointCapacity = capacity;
    g.scaledX = block;
    g.scaledY = block + 4 * k;
    g.unitX = block + 8 * k;
    g.unitY = block + 10 * k;
    g.pointFlags = block + 12 * k;
}

void append(u32 e, s16 x, s16 y, u8 flag, u32 sp) {
    if (el(e).pointCount >= el(e).pointCapacity) grow(e, sp);
    GlyphElement& g = el(e);
    const u32 n = u32(g.pointCount);
    ref<s16>(g.unitX + 2 * n) = x;
    ref<s16>(g.unitY + 2 * n) = y;
    ref<u8>(g.pointFlags + n) = flag;
    g.pointCount = s16(n + 1);
}

}  // namespace

// Append a point: element, x, y, flag.
GUEST_FN(f_003fd728) {
    append(r0, s16(r1), s16(r2), u8(r3), sp);
    return ret(0);
}

// Append an on-curve point unless it repeats the last point: element, x, y.
GUEST_FN(f_003fd864) {
    const GlyphElement& g = el(r0);
    if (g.pointCount > 0) {
        const u32 last = u32(g.pointCount) - 1;
        if (ref<s16>(g.unitX + 2 * last) == s16(r1) && ref<s16>(g.unitY + 2 * last) == s16(r2)) return ret(0);
    }
    append(r0, s16(r1), s16(r2), 1, sp);
    return ret(0);
}

// Close the current contour: element.
GUEST_FN(f_003fcc14) {
    const GlyphElement& g = el(r0);
    if (g.pointCount <= 0) return ret(0);
    const s32 count = g.contourCount < 0 ? 0 : g.contourCount;
    if (count > 0 && ref<s16>(g.contourLast + 2 * u32(count - 1)) == g.pointCount - 1) return ret(0);
    f_003fcb74(r0, u32(count + 2), 0, 0, sp);
    GlyphElement& h = el(r0);
    ref<s16>(h.contourLast + 2 * u32(count)) = s16(h.pointCount - 1);
    h.contourCount = s16(count + 1);
    s16 start = 0;
    for (s32 k = 0; k <= count; k++) {
        ref<s16>(h.contourFirst + 2 * u32(k)) = start;
        start = s16(ref<s16>(h.contourLast + 2 * u32(k)) + 1);
    }
    const s32 first = ref<s16>(h.contourFirst + 2 * u32(count)),
              last = ref<s16>(h.contourLast + 2 * u32(count));
    if (first >= 0 && first < last &&
        ref<s16>(h.unitX + 2 * u32(last)) == ref<s16>(h.unitX + 2 * u32(first)) &&
        ref<s16>(h.unitY + 2 * u32(last)) == ref<s16>(h.unitY + 2 * u32(first)) &&
        ref<u8>(h.pointFlags + u32(last)) == ref<u8>(h.pointFlags + u32(first))) {
        h.pointCount = s16(h.pointCount - 1);
        ref<s16>(h.contourLast + 2 * u32(count)) = s16(last - 1);
    }
    return ret(0);
}
