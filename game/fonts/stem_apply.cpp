// The last step of stem hinting: a glyph's outline points mapped from font units to hinted 26.6
// pixels through the edge maps of their hint group, per axis; then the group storage is freed and
// the recorded hints reset for the next glyph. The glyph programs record hint sets by point
// count in their own order, which is the stored contours reversed, so the points are mapped in
// program order and put back into stored order afterwards.
#include <cstring>
#include <utility>

#include "game/fonts/stem_hinter.h"

namespace {

using namespace stems;

template <class T>
void reverse_contours(const GlyphElement& e, u32 xs, u32 ys) {
    if (e.contourCount <= 0) return;
    T* x = ptr<T>(xs);
    T* y = ptr<T>(ys);
    for (s32 c = 0; c < e.contourCount; c++) {
        s32 f = ref<s16>(e.contourFirst + 2 * u32(c)) + 1, l = ref<s16>(e.contourLast + 2 * u32(c));
        if (f < 1 || l >= e.pointCount) continue;
        for (; f < l; f++, l--) {
            std::swap(x[f], x[l]);
            std::swap(y[f], y[l]);
        }
    }
}

void reverse(u32 element, bool wide) {
    const GlyphElement& e = ref<GlyphElement>(element);
    if (wide)
        reverse_contours<s32>(e, e.scaledX, e.scaledY);
    else
        reverse_contours<s16>(e, e.unitX, e.unitY);
}

s32 map_point(const StemHinter& h, const HintGroup* groups, const s16* counts, s32 g, s32 v, s32 scale) {
    const s32 intervals = counts[g];
    if (intervals <= 0) return fixed::mul16(v, scale);
    const HintGroup& r = groups[g];
    const s16* sorted = ptr<s16>(at(h, SLICE_SORTED, r.sortedOffset));
    const s32* slopes = ptr<s32>(at(h, SLICE_SLOPES, r.slopesOffset));
    const s32* offsets = ptr<s32>(at(h, SLICE_OFFSETS, r.offsetsOffset));
    s32 k = 0;
    while (k < intervals && v > sorted[k]) k++;
    return fixed::mul16(v, slopes[k]) + offsets[k];
}

void map_axis(const StemHinter& h, const HintList& starts_list, const HintList& counts_list, u32 groups_addr,
              s32 n, const s16* in, s32* out, s32 scale) {
    s16* starts = items(starts_list);
    const s32 groups = h.groupCount;
    if (starts[0] == HINT_NO_EDGES)
        starts[0] = starts[1] = s16(n);
    else
        starts[groups] = s16(n);
    const HintGroup* records = ptr<HintGroup>(groups_addr);
    const s16* counts = items(counts_list);
    s32 g = 0;
    for (s32 p = 0; p < n; p++) {
        while (g + 1 < groups && starts[g + 1] <= p) g++;
        out[p] = map_point(h, records, counts, g, in[p], scale);
    }
}

void apply(u32 a, s32 n, s32 phantoms, u32 element, u32 sp) {
    reverse(element, false);
    StemHinter& h = hinter(a);
    GlyphElement& e = ref<GlyphElement>(element);
    const s16* ux = ptr<s16>(e.unitX);
    const s16* uy = ptr<s16>(e.unitY);
    s32* sx = ptr<s32>(e.scaledX);
    s32* sy = ptr<s32>(e.scaledY);
    for (s32 k = n; k < n + phantoms; k++) {
        sx[k] = fixed::mul16(ux[k], h.xScale);
        sy[k] = fixed::mul16(uy[k], h.yScale);
    }
    const bool grouped = h.groupCount > 0 && h.xGroups && h.yGroups && h.xGroupStarts.count > h.groupCount &&
                         h.yGroupStarts.count > h.groupCount;
    if (grouped) {
        map_axis(h, h.xGroupStarts, h.xIntervalCounts, h.xGroups, n, ux, sx, h.xScale);
        map_axis(h, h.yGroupStarts, h.yIntervalCounts, h.yGroups, n, uy, sy, h.yScale);
    } else {
        for (s32 k = 0; k < n; k++) {
            sx[k] = fixed::mul16(ux[k], h.xScale);
            sy[k] = fixed::mul16(uy[k], h.yScale);
        }
    }
    free_groups(a, sp);
    f_003f2450(a, 0, 0, 0, sp);
    reverse(element, true);
}

}  // namespace

namespace stems {
void free_groups(u32 a, u32 sp) {
    StemHinter& h = hinter(a);
    const u32 memory = h.memory;
    const s32 capacity = h.groupCapacity;
    for (u32* stems_field : {&h.xSecondaryStems, &h.ySecondaryStems})
        if (*stems_field) {
            for (s32 g = 0; g < capacity; g++)
                scaler::tracked_free(memory, ptr<SecondaryStems>(*stems_field)[g].list, sp);
            scaler::tracked_free(memory, *stems_field, sp);
            *stems_field = 0;
        }
    for (u32* edges_field : {&h.xSecondaryEdges, &h.ySecondaryEdges})
        if (*edges_field) {
            for (s32 g = 0; g < capacity; g++) {
                const SecondaryEdges r = ptr<SecondaryEdges>(*edges_field)[g];
                scaler::tracked_free(memory, r.threshold, sp);
                scaler::tracked_free(memory, r.delta, sp);
                scaler::tracked_free(memory, r.reference, sp);
            }
            scaler::tracked_free(memory, *edges_field, sp);
            *edges_field = 0;
        }
    scaler::tracked_free(memory, h.xGroups, sp);
    scaler::tracked_free(memory, h.yGroups, sp);
    h.xGroups = h.yGroups = 0;
    for (HintList* l : {&h.xGroupStarts, &h.yGroupStarts, &h.xIntervalCounts, &h.yIntervalCounts})
        free_list(memory, *l, sp);
    for (u32 b : h.buffers) {
        if (!b) continue;
        SliceBuffer& s = ref<SliceBuffer>(b);
        scaler::tracked_free(memory, s.data, sp);
        s.data = 0;
        s.used = s.lastOffset = s.capacity = 0;
    }
    h.groupCount = 0;
    h.groupCapacity = 0;
}
}  // namespace stems

// Apply: hinter, point count, phantom count, element.
GUEST_FN(f_003f251c) {
    if (!r0) return ret(0);
    apply(r0, s32(r1), s32(r2), r3, sp);
    return ret(0);
}

// Reverse every contour, first points kept: element, wide (the 26.6 arrays) or not (font units).
GUEST_FN(f_003f2148) {
    if (r0) reverse(r0, r1 != 0);
    return ret(0);
}
