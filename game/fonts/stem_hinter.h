// The stem hinter of Type 1 and PFR outlines: the record the format back-ends record a glyph's
// stem hints into (stems as edge pairs per axis, the point count at which each hint set begins,
// secondary stems and edges), the font's alignment zones and snap tables for the current glyph,
// and the per-glyph hint groups whose edge maps the application step puts on the outline.
#pragma once

#include <cstddef>

#include "game/fonts/glyph_path.h"

// A growable list of 16-bit values in a tracked block. The glyph programs of the Type 1 and PFR
// back-ends append to the recording lists directly, so its shape (pointer, 16-bit capacity, 16-bit
// count) and the places of those lists in the record are fixed; see the assertions below.
struct HintList {
    u32 data;  // s16 entries
    s16 capacity;
    s16 count;
};
static_assert(sizeof(HintList) == 8);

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

// Secondary edges of one axis are four parallel lists sharing one count and capacity.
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
    s16 groupCount;
    s16 pad0;
    // Recorded by the glyph programs. The edge-start lists keep no count of their own: they hold
    // one entry per recorded edge and one per empty start, in recording order.
    HintList xEdgeStarts, yEdgeStarts;
    HintList xEmptyStarts, yEmptyStarts;
    HintList xEdges, yEdges;
    s32 yStdWidth, xStdWidth;
    HintList xGroupStarts, yGroupStarts;
    HintList xIntervalCounts, yIntervalCounts;
    u32 xGroups, yGroups;                  // HintGroup arrays
    s32 groupCapacity;                     // records in each group array and secondary array
    u32 xSecondaryStems, ySecondaryStems;  // SecondaryStems arrays
    // Recorded: secondary stem edges, and one key per edge (the key lists keep no count: they run
    // parallel to the values).
    HintList xSecondaryStemValues, ySecondaryStemValues;
    HintList xSecondaryStemKeys, ySecondaryStemKeys;
    s16 hintSetCount;
    s16 xSecondaryEdgeCount, ySecondaryEdgeCount;
    s16 xSecondaryEdgeCapacity, ySecondaryEdgeCapacity;
    s16 pad1;
    u32 secondaryEdgeLists[SECONDARY_LISTS][2];  // [list][axis]: s16 entries
    u32 buffers[SLICE_COUNT];                    // SliceBuffer records
    u32 xSecondaryEdges, ySecondaryEdges;        // SecondaryEdges arrays
    s32 minStemWidth;
    s32 gridBias;
    s32 gridMask;
    s32 suppressOvershoot;
};
// The places the glyph programs record into.
static_assert(offsetof(StemHinter, memory) == 0);
static_assert(offsetof(StemHinter, xEdgeStarts) == 704 && offsetof(StemHinter, yEdgeStarts) == 712);
static_assert(offsetof(StemHinter, xEmptyStarts) == 720 && offsetof(StemHinter, yEmptyStarts) == 728);
static_assert(offsetof(StemHinter, xEdges) == 736 && offsetof(StemHinter, yEdges) == 744);
static_assert(offsetof(StemHinter, xSecondaryStemValues) == 812 &&
              offsetof(StemHinter, ySecondaryStemValues) == 820);
static_assert(offsetof(StemHinter, xSecondaryStemKeys) == 828 &&
              offsetof(StemHinter, ySecondaryStemKeys) == 836);
static_assert(offsetof(StemHinter, hintSetCount) == 844 && offsetof(StemHinter, xSecondaryEdgeCount) == 846 &&
              offsetof(StemHinter, ySecondaryEdgeCount) == 848 &&
              offsetof(StemHinter, xSecondaryEdgeCapacity) == 850 &&
              offsetof(StemHinter, ySecondaryEdgeCapacity) == 852);
static_assert(offsetof(StemHinter, secondaryEdgeLists) == 856 && offsetof(StemHinter, buffers) == 888);

namespace stems {

inline StemHinter& hinter(u32 h) { return ref<StemHinter>(h); }
inline s16* items(const HintList& l) { return ptr<s16>(l.data); }

// Room for `more` further entries: lists grow by 20 (or by what is added, when more). False when
// the list cannot hold that many (its count is 16-bit).
inline bool reserve(u32 memory, u32 list, s32 more, u32 sp) {
    HintList& l = ref<HintList>(list);
    if (l.count + more <= l.capacity) return true;
    const s32 step = more > 20 ? more : 20;
    const s32 capacity = l.capacity + step;
    if (capacity > 0x7FFF) return false;
    const u32 data = l.data ? lo32(f_003f16c0(memory, l.data, 2 * u32(capacity), 0, sp))
                            : scaler::tracked_alloc(memory, 2 * u32(capacity), sp);
    HintList& m = ref<HintList>(list);
    m.data = data;
    m.capacity = s16(capacity);
    return true;
}
inline void push(u32 memory, u32 list, s16 v, u32 sp) {
    if (!reserve(memory, list, 1, sp)) return;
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
