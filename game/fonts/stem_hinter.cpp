// The stem hinter record: creation at font load with its recording lists and slice buffers, its
// release at unload, the reset of a glyph's recorded hints, the pixel size and scales, slices of
// the group storage, and the snap tables built per glyph from the font's stem widths.
#include "game/fonts/stem_hinter.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace stems;

// Every recording list of the record (the group arrays are per glyph and not among them).
template <class F>
void each_recording_list(StemHinter& h, F f) {
    for (HintList* l :
         {&h.xEdgeStarts, &h.yEdgeStarts, &h.xEmptyStarts, &h.yEmptyStarts, &h.xEdges, &h.yEdges,
          &h.xSecondaryStemValues, &h.ySecondaryStemValues, &h.xSecondaryStemKeys, &h.ySecondaryStemKeys})
        f(*l);
}

u32 create(u32 memory, s32 upem, u32 sp) {
    const u32 a = scaler::tracked_alloc(memory, sizeof(StemHinter), sp);
    std::memset(ptr<void>(a), 0, sizeof(StemHinter));
    StemHinter& h = hinter(a);
    h.memory = memory;
    h.xPixelsPerEm = h.yPixelsPerEm = -1;
    h.unitsPerEm = upem;
    h.xStdWidth = h.yStdWidth = -1;
    h.minStemWidth = 64;
    h.gridBias = 32;
    h.gridMask = -64;
    h.suppressOvershoot = 1;
    u32 lists[10];
    u32 count = 0;
    each_recording_list(h, [&](HintList& l) { lists[count++] = gaddr(&l); });
    for (u32 k = 0; k < count; k++) reserve(memory, lists[k], 20, sp);
    for (int axis = 0; axis < 2; axis++) {
        for (int k = 0; k < SECONDARY_LISTS; k++) {
            const u32 list = scaler::tracked_alloc(memory, 2 * 20, sp);
            hinter(a).secondaryEdgeLists[k][axis] = list;
        }
    }
    hinter(a).xSecondaryEdgeCapacity = hinter(a).ySecondaryEdgeCapacity = 20;
    for (int k = 0; k < SLICE_COUNT; k++) {
        const u32 b = scaler::tracked_alloc(memory, sizeof(SliceBuffer), sp);
        std::memset(ptr<void>(b), 0, sizeof(SliceBuffer));
        ref<SliceBuffer>(b).memory = memory;
        hinter(a).buffers[k] = b;
    }
    return a;
}

void destroy(u32 a, u32 sp) {
    if (!a) return;
    StemHinter& h = hinter(a);
    const u32 memory = h.memory;
    each_recording_list(h, [&](HintList& l) { free_list(memory, l, sp); });
    for (auto& lists : h.secondaryEdgeLists)
        for (u32& list : lists) {
            scaler::tracked_free(memory, list, sp);
            list = 0;
        }
    for (HintList* l : {&h.xGroupStarts, &h.yGroupStarts, &h.xIntervalCounts, &h.yIntervalCounts})
        free_list(memory, *l, sp);
    scaler::tracked_free(memory, h.xGroups, sp);
    scaler::tracked_free(memory, h.yGroups, sp);
    scaler::tracked_free(memory, h.xSecondaryStems, sp);
    scaler::tracked_free(memory, h.ySecondaryStems, sp);
    scaler::tracked_free(memory, h.xSecondaryEdges, sp);
    scaler::tracked_free(memory, h.ySecondaryEdges, sp);
    for (u32 b : h.buffers) {
        if (!b) continue;
        scaler::tracked_free(memory, ref<SliceBuffer>(b).data, sp);
        scaler::tracked_free(memory, b, sp);
    }
    scaler::tracked_free(memory, a, sp);
}

// The snap table of one axis from the raw widths and the standard width.
void snap_table(u32 a, s32 scale, const s32* widths, s32 count, s32 std_width, SnapEntry* table,
                s32* table_count) {
    (void)a;
    if (count > HINT_SNAP_WIDTHS) count = HINT_SNAP_WIDTHS;
    if (count < 0) count = 0;
    s32 n = 0;
    for (s32 k = 0; k < count; k++) {
        const s32 s = fixed::mul16(widths[k], scale);
        SnapEntry e{s - 16, s + 16, s};
        if (n > 0 && e.lo < table[n - 1].hi) {
            SnapEntry& p = table[n - 1];
            const s32 c = ((s < p.hi ? s : p.hi) + (s - 16 > p.value ? s - 16 : p.value)) >> 1;
            p.hi = c;
            e.lo = c;
        }
        table[n++] = e;
    }
    if (std_width > 0) {
        const s32 f = fixed::mul16(std_width, scale);
        const s32 g = f < 64 ? 64 : gpath::grid(f);
        s32 lo = std::min(std::max(g - 46, f - 23), f);
        s32 hi = std::max(std::min(f + 70, g + 88), f);
        s32 kept = 0;
        for (s32 k = 0; k < n; k++) {
            if (table[k].value >= lo && table[k].value <= hi) {
                lo = std::min(lo, table[k].lo);
                hi = std::max(hi, table[k].hi);
            } else {
                table[kept++] = table[k];
            }
        }
        n = kept;
        s32 at = 0;
        while (at < n && table[at].value <= f) at++;
        for (s32 k = n; k > at; k--) table[k] = table[k - 1];
        if (at > 0 && table[at - 1].hi > lo) lo = table[at - 1].hi;
        if (at + 1 <= n && hi > table[at + 1].lo) hi = table[at + 1].lo;
        table[at] = {lo, hi, f};
        n++;
    }
    *table_count = n;
}

}  // namespace

// Create: memory, units per em.
GUEST_FN(f_003f358c) { return ret(create(r0, s32(r1), sp)); }

GUEST_FN(f_003f231c) {
    destroy(r0, sp);
    return ret(0);
}

// Reset the recorded hints of a glyph.
GUEST_FN(f_003f2450) {
    if (!r0) return ret(0);
    StemHinter& h = hinter(r0);
    each_recording_list(h, [](HintList& l) { l.count = 0; });
    for (HintList* l : {&h.xEdgeStarts, &h.yEdgeStarts, &h.xEmptyStarts, &h.yEmptyStarts})
        if (l->data) std::memset(ptr<void>(l->data), 0, 2 * u32(std::min<s32>(l->capacity, 20)));
    h.hintSetCount = 0;
    h.xSecondaryEdgeCount = h.ySecondaryEdgeCount = 0;
    h.groupCount = 0;
    return ret(0);
}

// Pixel size: hinter, x ppem, y ppem.
GUEST_FN(f_003f3530) {
    if (!r0) return ret(0);
    StemHinter& h = hinter(r0);
    const s32 x = s32(r1), y = s32(r2);
    if (x == h.xPixelsPerEm && y == h.yPixelsPerEm) return ret(0);
    h.xPixelsPerEm = x;
    h.yPixelsPerEm = y;
    h.xScale = fixed::div16(x << 6, h.unitsPerEm);
    h.yScale = fixed::div16(y << 6, h.unitsPerEm);
    return ret(0);
}

// A slice: buffer, bytes -> offset.
GUEST_FN(f_003f394c) { return ret(u32(stems::slice(r0, s32(r1), sp))); }

// Snap table: hinter, scale, widths, count; [sp] standard width, table, table count out.
GUEST_FN(f_003f2ca0) {
    snap_table(r0, s32(r1), ptr<s32>(r2), s32(r3), s32(stack_arg(sp, 0)), ptr<SnapEntry>(stack_arg(sp, 1)),
               ptr<s32>(stack_arg(sp, 2)));
    return ret(0);
}
