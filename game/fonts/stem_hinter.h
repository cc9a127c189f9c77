// The stem hinter of Type 1 and PFR outlines: the record the format back-ends record a glyph's
// stem hints into (stems as edge pairs per axis, the point count at which each hint set begins,
// secondary stems and edges), the font's alignment zones and snap tables for the current glyph,
// and the per-glyph hint groups whose edge maps the application step puts on the outline.
#pragma once

#include "game/fonts/glyph_path.h"

// A growable list of 16-bit values in a tracked block.
struct HintList {
    u32 data;  // s16 entries
    s32 count;
    s32 capacity;
};

// Storage the group arrays are cut from, addressed by byte offset.
struct SliceBuffer {
    u32 memory;
    u32 data;
    s32 used;
    s32 lastOffset;
    s32 capacity;
};

struct AlignmentZone {
    s32 lower, upper, flat;  // 26.6
};
struct SnapEntry {
    s32 lo, hi, value;  // 26.6
};

struct HintGroup {
    s32 edgesOffset;    // s16 font units, in the edge buffer
    s32 fittedOffset;   // s32 26.6, in the fitted buffer
    s32 offsetsOffset;  // s32 26.6, in the offset buffer
    s32 sortedOffset;   // s16, in the sorted buffer
    s32 slopesOffset;   // s32 16.16, in the slope buffer
    s16 capacity;
    s16 count;
};

struct SecondaryStems {
    u32 list;  // s16 edges, in pairs
    s32 capacity, count;
};
struct SecondaryEdges {
    u32 threshold, delta, reference;  // s16 lists
    s32 capacity, count;
};

constexpr int HINT_BLUE_VALUES = 14;
constexpr int HINT_SNAP_WIDTHS = 12;
constexpr int HINT_SNAP_ENTRIES = HINT_SNAP_WIDTHS + 1;  // the widths and the standard width
constexpr s16 HINT_NO_EDGES = -999;

enum { SLICE_EDGES, SLICE_FITTED, SLICE_OFFSETS, SLICE_SORTED, SLICE_SLOPES, SLICE_COUNT };
enum { SECONDARY_THRESHOLD, SECONDARY_DELTA, SECONDARY_REFERENCE, SECONDARY_KEY, SECONDARY_LISTS };

struct StemHinter {
    u32 memory;
    s32 xPixelsPerEm, yPixelsPerEm;
    s32 xScale, yScale;
    s32 xDefaultOffset, yDefaultOffset;
    s32 unitsPerEm;
    AlignmentZone zones[HINT_BLUE_VALUES];
    s32 blueValues[HINT_BLUE_VALUES];
    s32 blueCount;
    s32 blueFuzz;
    s32 overshootThreshold;
    s32 blueShift;
    s32 blueShiftScaled;
    SnapEntry xSnap[HINT_SNAP_ENTRIES];
    SnapEntry ySnap[HINT_SNAP_ENTRIES];
    s32 ySnapWidths[HINT_SNAP_WIDTHS];
    s32 xSnapWidths[HINT_SNAP_WIDTHS];
    s32 xSnapWidthCount, ySnapWidthCount;
    s32 xSnapCount, ySnapCount;
    s32 yStdWidth, xStdWidth;
    s16 groupCount;
    s16 pad0;
    HintList xGroupStarts, yGroupStarts;
    HintList xEdgeStarts, yEdgeStarts;
    HintList xEmptyStarts, yEmptyStarts;
    HintList xEdges, yEdges;
    HintList xIntervalCounts, yIntervalCounts;
    u32 xGroups, yGroups;                  // HintGroup arrays
    s32 groupCapacity;                     // records in each group array and secondary array
    u32 xSecondaryStems, ySecondaryStems;  // SecondaryStems arrays
    u32 xSecondaryEdges, ySecondaryEdges;  // SecondaryEdges arrays
    s32 minStemWidth;
    s32 gridBias;
    s32 gridMask;
    s32 suppressOvershoot;
    HintList xSecondaryStemValues, ySecondaryStemValues;
    HintList xSecondaryStemKeys, ySecondaryStemKeys;  // one key a stem
    s16 hintSetCount;
    s16 xSecondaryEdgeCount, ySecondaryEdgeCount;
    s16 pad1;
    HintList xSecondaryEdgeLists[SECONDARY_LISTS], ySecondaryEdgeLists[SECONDARY_LISTS];
    u32 buffers[SLICE_COUNT];  // SliceBuffer records
};

namespace stems {

inline StemHinter& hinter(u32 h) { return ref<StemHinter>(h); }
inline s16* items(const HintList& l) { return ptr<s16>(l.data); }

// Room for `more` further entries: lists grow by 20 (or by what is added, when more).
inline void reserve(u32 memory, u32 list, s32 more, u32 sp) {
    HintList& l = ref<HintList>(list);
    if (l.count + more <= l.capacity) return;
    const s32 step = more > 20 ? more : 20;
    const s32 capacity = l.capacity + step;
    const u32 data = l.data ? lo32(f_003f16c0(memory, l.data, 2 * u32(capacity), 0, sp))
                            : scaler::tracked_alloc(memory, 2 * u32(capacity), sp);
    HintList& m = ref<HintList>(list);
    m.data = data;
    m.capacity = capacity;
}
inline void push(u32 memory, u32 list, s16 v, u32 sp) {
    reserve(memory, list, 1, sp);
    HintList& l = ref<HintList>(list);
    ptr<s16>(l.data)[l.count++] = v;
}
inline void free_list(u32 memory, HintList& l, u32 sp) {
    scaler::tracked_free(memory, l.data, sp);
    l.data = 0;
    l.count = l.capacity = 0;
}

// A slice of n bytes: its offset in the buffer.
inline s32 slice(u32 buffer, s32 n, u32 sp) {
    SliceBuffer& b = ref<SliceBuffer>(buffer);
    n = (n + 3) & ~3;
    if (b.used + n > b.capacity) {
        if (b.used == 0) {
            scaler::tracked_free(b.memory, b.data, sp);
            const s32 capacity = 20 * n;
            const u32 data = scaler::tracked_alloc(b.memory, u32(capacity > 0 ? capacity : 4), sp);
            SliceBuffer& c = ref<SliceBuffer>(buffer);
            c.data = data;
            c.capacity = capacity;
        } else {
            s32 capacity = b.capacity;
            while (b.used + n > capacity) capacity = (capacity + capacity / 4 + 3) & ~3;
            const u32 data = lo32(f_003f16c0(b.memory, b.data, u32(capacity), 0, sp));
            SliceBuffer& c = ref<SliceBuffer>(buffer);
            c.data = data;
            c.capacity = capacity;
        }
    }
    SliceBuffer& c = ref<SliceBuffer>(buffer);
    const s32 offset = c.used;
    c.lastOffset = offset;
    c.used += n;
    return offset;
}
inline u32 at(const StemHinter& h, int buffer, s32 offset) {
    return ref<SliceBuffer>(h.buffers[buffer]).data + u32(offset);
}

// Frees the group storage of the current glyph (the recorded lists stay).
void free_groups(u32 hinter, u32 sp);

}  // namespace stems
