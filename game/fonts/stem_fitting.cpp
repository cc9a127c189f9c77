// The stem hinter's per-glyph fitting: the font's alignment zones and snap tables for the current
// size, the recorded hints cut into hint groups (runs of points sharing one hint set), every stem
// and secondary hint of a group fitted to the pixel grid (x stems plainly, y stems against the
// alignment zones), and each group's fitted edges turned into a piecewise-linear map per axis.
//
// Counts from the font record are kept to the fixed tables (14 blue values, 12 snap widths a
// side); secondary hints whose key matches no group are left unused, and references to edges a
// group does not have are skipped.
#include <algorithm>
#include <cstring>

#include "game/fonts/stem_hinter.h"

namespace {

using namespace stems;

// The table must run in ascending order of lo, because the search gives up at the first entry that
// starts above e. The bounds are inclusive, so where two entries share a boundary the earlier one
// wins. A width inside no entry comes back unchanged.
s32 snap(const SnapEntry* table, s32 count, s32 e) {
    for (s32 k = 0; k < count; k++) {
        if (table[k].lo > e) break;
        if (e <= table[k].hi) return table[k].value;
    }
    return e;
}

// Snapping comes before rounding, so widths that snap to one table value also round alike. The
// result is never under 64, one pixel in 26.6: with an empty table, a scaled width of 40 gives 64.
s32 stem_width(s32 w, const SnapEntry* table, s32 count) {
    if (count > 0) w = snap(table, count, w);
    return w >= 64 ? gpath::grid(w) : 64;
}

// Edges are read as pairs from first up to end, and an odd last edge is left alone. A negative
// anchor means the stem is placed by its own scaled centre. Otherwise anchor is the index of the
// lower edge of a pair whose fitted values are already in f.
void fit_x(StemHinter& h, s32 first, s32 end, const s16* e, s32* f, s32 anchor) {
    for (s32 i = first; i + 1 < end; i += 2) {
        const s32 e1 = e[i], e2 = e[i + 1];
        // With an anchor, the stem keeps its scaled centre distance from the anchor's fitted
        // centre. Take an anchor 100/200 fitted to 64/128, a stem 300/400 and a scale of 0.5: the
        // width of 50 becomes 64, the centres lie 200 units or 100 in 26.6 apart, and the lower
        // edge is 64 + 100 = 164 before it is put on the grid.
        const s32 width = stem_width(fixed::mul16(e2 - e1, h.xScale), h.xSnap, h.xSnapCount);
        s32 lower;
        if (anchor < 0)
            lower = gpath::grid(fixed::mul16((e1 + e2 + 1) >> 1, h.xScale) - (width >> 1));
        else
            lower = gpath::grid(((f[anchor] + f[anchor + 1] - width) >> 1) +
                                fixed::mul16((e1 + e2 - e[anchor] - e[anchor + 1]) >> 1, h.xScale));
        // The upper edge is derived from the rounded lower edge plus the fitted width rather than
        // rounded by itself, so rounding the position can't change the stem's thickness.
        f[i] = lower;
        f[i + 1] = lower + width;
    }
}

// Zone 0 is tested against a stem's bottom edge and the zones from 1 up against its top edge. An
// edge inside a zone takes its place from the zone; the anchor counts just for stems that no zone
// catches.
void fit_y(StemHinter& h, s32 first, s32 end, const s16* e, s32* f, s32 anchor) {
    const s32 zone_count = h.blueCount >= 2 ? h.blueCount / 2 : 0;
    // This flag and the cursor carry over from stem to stem and never go back, so the pairs must
    // come in ascending order. Both start afresh on each call, which lets fit_group fit secondary
    // stems one at a time after the primary ones.
    bool past_zero = false;
    s32 cursor = 1;
    for (s32 i = first; i + 1 < end; i += 2) {
        const s32 b = e[i], t = e[i + 1];
        bool bottom_aligned = false, top_aligned = false;
        s32 bottom = 0, top = 0;
        if (zone_count > 0 && !past_zero) {
            const s32 s = fixed::mul16(b, h.yScale);
            const AlignmentZone& z = h.zones[0];
            if (s > z.upper) {
                past_zero = true;
            } else if (s >= z.lower) {
                bottom_aligned = true;
                // The zone's flat position and the edge's distance from it are put on the grid
                // separately, so bottoms in this zone share one base line and differ by gridded
                // overshoot alone. With suppressOvershoot set they all land on the flat position.
                bottom = gpath::grid(z.flat) - (h.suppressOvershoot ? 0 : gpath::grid(z.flat - s));
            }
        }
        if (zone_count > 1) {
            const s32 s = fixed::mul16(t, h.yScale);
            while (cursor < zone_count && s > h.zones[cursor].upper) cursor++;
            // The cursor has stopped at the first zone whose upper bound reaches the edge. An edge
            // below that zone's lower bound lies in the gap between zones and stays unaligned.
            if (cursor < zone_count && s >= h.zones[cursor].lower) {
                const s32 flat = h.zones[cursor].flat;
                s32 o = 0;
                if (!h.suppressOvershoot) {
                    const s32 v = s - flat;
                    // An overshoot under half a pixel still shows as one full pixel once it
                    // reaches the scaled blue shift. With blueShiftScaled at 15, an overshoot of
                    // 20 gives 64, while one of 10 goes through the ordinary grid rounding.
                    o = v >= 32 ? gpath::grid(v) : v >= h.blueShiftScaled ? 64 : gpath::grid(v);
                }
                top_aligned = true;
                top = gpath::grid(flat) + o;
            }
        }
        // A pair with equal edges keeps width 0; without this case stem_width would open it to a
        // full pixel.
        const s32 width = t != b ? stem_width(fixed::mul16(t - b, h.yScale), h.ySnap, h.ySnapCount) : 0;
        // When zones hold both edges, both positions stand and the fitted width is ignored, so the
        // stem may come out thicker or thinner than its snapped width. With one edge held, the
        // other follows from the width.
        if (bottom_aligned && top_aligned) {
        } else if (bottom_aligned) {
            top = bottom + width;
        } else if (top_aligned) {
            bottom = top - width;
        } else {
            // No zone applies, so the stem is centred as in fit_x, on its own scaled centre or
            // relative to the anchor's fitted one.
            if (anchor < 0)
                bottom = gpath::grid(fixed::mul16((b + t + 1) >> 1, h.yScale) + ((1 - width) >> 1));
            else
                bottom = gpath::grid(((f[anchor] + f[anchor + 1] - width) >> 1) +
                                     fixed::mul16((b + t - e[anchor] - e[anchor + 1]) >> 1, h.yScale));
            top = bottom + width;
        }
        f[i] = bottom;
        f[i + 1] = top;
    }
}

// Ascending order by lower bound is what the forward cursor in fit_y depends on. The passes repeat
// until one makes no swap, and zones with equal lower bounds keep their order.
void sort_zones(StemHinter& h, s32 n) {
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (s32 k = n - 1; k >= 1; k--)
            if (h.zones[k - 1].lower > h.zones[k].lower) {
                std::swap(h.zones[k - 1], h.zones[k]);
                swapped = true;
            }
    }
}

// This needs the current yScale, yPixelsPerEm and hintSetCount in the record, and must run before
// any y stem is fitted.
void set_up_zones(StemHinter& h, s32 count, s32 fuzz, s32 threshold, s32 shift, const s32* values) {
    count = std::clamp(count, 0, HINT_BLUE_VALUES);
    h.blueCount = count;
    h.blueFuzz = fuzz;
    h.overshootThreshold = threshold;
    h.blueShift = shift;
    // Scaled to 26.6 because fit_y compares it with overshoots that are already in pixels.
    h.blueShiftScaled = fixed::mul16(shift, h.yScale);
    std::memcpy(h.blueValues, values, 4 * size_t(count));
    // Blue values count in pairs, so an odd last value is stored but makes no zone.
    const s32 n = count / 2;
    // Each pair is widened by the fuzz on both sides before scaling. The first pair's flat
    // position is fixed at 0, the baseline, and the others take their lower value; the flat
    // position travels with its zone when the zones are sorted.
    for (s32 k = 0; k < n; k++) {
        const s32 b0 = values[2 * k], b1 = values[2 * k + 1];
        h.zones[k] = {fixed::mul16(b0 - fuzz, h.yScale), fixed::mul16(b1 + fuzz, h.yScale),
                      k == 0 ? 0 : fixed::mul16(b0, h.yScale)};
    }
    if (n > 1) sort_zones(h, n);
    // For a glyph with hint sets the zones are widened to reach up to 16, a quarter pixel, beyond
    // their flat positions. The min and max forms mean a bound can move outwards but never
    // inwards.
    if (h.hintSetCount > 0 && count > 1 && n > 0) {
        AlignmentZone* z = h.zones;
        z[0].lower = std::min(z[0].lower, z[0].flat - 16);
        for (s32 j = 1; j < n; j++) {
            // Neighbours may grow no further than the middle of the gap between them. With one
            // zone flat at 100 and ending at 102 and the next both starting and flat at 118, mid
            // is 110 and the two zones meet there, instead of reaching 116 and 102 and
            // overlapping.
            const s32 mid = (z[j - 1].upper + z[j].lower) >> 1;
            z[j - 1].upper = std::max(z[j - 1].upper, std::min(mid, z[j - 1].flat + 16));
            z[j].lower = std::min(z[j].lower, std::max(mid, z[j].flat - 16));
        }
        z[n - 1].upper = std::max(z[n - 1].upper, z[n - 1].flat + 16);
        // The widening changed the lower bounds, so the order is established again.
        if (n > 1) sort_zones(h, n);
    }
    // The threshold is in pixels per em, not in font units: below it, edges caught by a zone are
    // put on its flat position.
    h.suppressOvershoot = h.yPixelsPerEm < threshold ? 1 : 0;
}

// Group lists count in 16 bits.
constexpr s32 MAX_GROUPS = 0x7FF0;

// One axis's recorded hints.
struct Axis {
    // List contents are reached through addresses and so are read live, while the scale, the
    // secondary edge count and the edgeLists addresses are copies from the moment axis() is
    // called.
    u32 edgeStarts, emptyStarts, edges;  // HintList addresses
    u32 stemValues, stemKeys;            // secondary stems
    u32 edgeLists[SECONDARY_LISTS];      // s16 lists sharing one count
    s32 secondaryEdgeCount;
    u32 groupStarts, intervalCounts;          // HintList addresses
    u32 groupsField, stemsField, edgesField;  // addresses of the record's array words
    s32 scale;
};

Axis axis(u32 a, bool y) {
    StemHinter& h = hinter(a);
    auto addr = [&](HintList& l) { return gaddr(&l); };
    return y ? Axis{addr(h.yEdgeStarts),
                    addr(h.yEmptyStarts),
                    addr(h.yEdges),
                    addr(h.ySecondaryStemValues),
                    addr(h.ySecondaryStemKeys),
                    {h.secondaryEdgeLists[0][1], h.secondaryEdgeLists[1][1], h.secondaryEdgeLists[2][1],
                     h.secondaryEdgeLists[3][1]},
                    std::clamp<s32>(h.ySecondaryEdgeCount, 0, h.ySecondaryEdgeCapacity),
                    addr(h.yGroupStarts),
                    addr(h.yIntervalCounts),
                    gaddr(&h.yGroups),
                    gaddr(&h.ySecondaryStems),
                    gaddr(&h.ySecondaryEdges),
                    h.yScale}
             : Axis{addr(h.xEdgeStarts),
                    addr(h.xEmptyStarts),
                    addr(h.xEdges),
                    addr(h.xSecondaryStemValues),
                    addr(h.xSecondaryStemKeys),
                    {h.secondaryEdgeLists[0][0], h.secondaryEdgeLists[1][0], h.secondaryEdgeLists[2][0],
                     h.secondaryEdgeLists[3][0]},
                    std::clamp<s32>(h.xSecondaryEdgeCount, 0, h.xSecondaryEdgeCapacity),
                    addr(h.xGroupStarts),
                    addr(h.xIntervalCounts),
                    gaddr(&h.xGroups),
                    gaddr(&h.xSecondaryStems),
                    gaddr(&h.xSecondaryEdges),
                    h.xScale};
}

const HintList& list(u32 l) { return ref<HintList>(l); }

// Cuts one axis into groups: starts into the axis's group starts, and per group the first recorded
// edge and the edge count into `spans` (pairs). Returns the group count.
s32 cut_groups(u32 memory, const Axis& x, u32 spans_list, u32 sp) {
    HintList& starts = ref<HintList>(x.groupStarts);
    starts.count = 0;
    ref<HintList>(spans_list).count = 0;
    // One start entry per recorded edge and per empty start, as far as the start list holds them.
    const s32 edge_count = list(x.edges).count;
    // Edges and empty starts are interleaved in a single start list, so their sum is the number of
    // entries to walk.
    const s32 entries = std::min<s32>(edge_count + list(x.emptyStarts).count, list(x.edgeStarts).capacity);
    s32 edge = 0, empty = 0, groups = 0;
    bool open = false;
    s16 open_start = 0;
    s32 open_first = 0, open_count = 0;
    // Each group adds one start and two span values, which keeps group g's first edge at 2 * g and
    // its edge count at 2 * g + 1. build_groups reads them by that rule.
    auto close = [&](s16 start, s32 first, s32 count) {
        push(memory, x.groupStarts, start, sp);
        push(memory, spans_list, s16(first), sp);
        push(memory, spans_list, s16(count), sp);
        groups++;
    };
    for (s32 k = 0; k < entries; k++) {
        const s16 v = items(list(x.edgeStarts))[k];
        // A marker entry stands for a hint set with no edges on this axis. It ends the open run,
        // takes its point index from the separate empty list, and uses up no edge.
        if (v == HINT_NO_EDGES) {
            if (open) close(open_start, open_first, open_count);
            open = false;
            const s16 start = empty < list(x.emptyStarts).count ? items(list(x.emptyStarts))[empty++] : 0;
            close(start, edge, 0);
            continue;
        }
        if (edge >= edge_count) break;
        // Consecutive edges with the same start form one group. Starts 0, 0, 12, 12, 12, 12 give a
        // group at point 0 with edges 0 and 1, and a group at point 12 with four edges from edge
        // 2.
        if (open && v == open_start) {
            open_count++;
        } else {
            if (open) close(open_start, open_first, open_count);
            open = true;
            open_start = v;
            open_first = edge;
            open_count = 1;
        }
        edge++;
    }
    // A run is closed when the next one begins, so the last needs closing here.
    if (open) close(open_start, open_first, open_count);
    if (groups > 0 && items(list(x.groupStarts))[0] != 0) {
        // Group 0 has no edges and covers the points before the first hint set.
        push(memory, x.groupStarts, 0, sp);
        push(memory, spans_list, 0, sp);
        push(memory, spans_list, 0, sp);
        s16* s = items(list(x.groupStarts));
        s16* p = items(list(spans_list));
        // Moving from the top down keeps each entry from being overwritten before it is copied.
        // The three pushes above made the room.
        for (s32 k = groups; k > 0; k--) {
            s[k] = s[k - 1];
            p[2 * k] = p[2 * k - 2];
            p[2 * k + 1] = p[2 * k - 1];
        }
        s[0] = 0;
        p[0] = p[1] = 0;
        groups++;
    }
    return groups;
}

// Zero filling matters: a group without secondary hints must read as count 0 in fit_group and as
// list address 0 in free_groups. At least 4 bytes are requested even for an empty array.
u32 alloc_zeroed(u32 memory, u32 bytes, u32 sp) {
    const u32 b = scaler::tracked_alloc(memory, bytes ? bytes : 4, sp);
    std::memset(ptr<void>(b), 0, bytes);
    return b;
}

// Group storage of one axis: records, secondary records, and the arrays from the slice buffers.
void build_groups(u32 a, const Axis& x, s32 groups, s32 own_groups, u32 spans_list, u32 sp) {
    const u32 memory = hinter(a).memory;
    const s32 capacity = hinter(a).groupCapacity;
    // The arrays are sized by groupCapacity rather than by the group count, because free_groups
    // walks that many secondary records.
    ref<u32>(x.groupsField) = alloc_zeroed(memory, u32(capacity) * sizeof(HintGroup), sp);
    ref<u32>(x.stemsField) = alloc_zeroed(memory, u32(capacity) * sizeof(SecondaryStems), sp);
    ref<u32>(x.edgesField) = alloc_zeroed(memory, u32(capacity) * sizeof(SecondaryEdges), sp);
    // Groups missing on this axis cover no points.
    while (list(x.groupStarts).count < groups + 1) push(memory, x.groupStarts, 0x7FFF, sp);
    reserve(memory, x.intervalCounts, groups + 1, sp);
    // The count is set ahead of the contents; fit_group writes each group's entry later.
    ref<HintList>(x.intervalCounts).count = groups;

    // Secondary stems and edges go to the groups by key, group by group, up to the last group.
    auto key_of = [&](s32 g) { return g == 0 ? 0 : s32(items(list(x.groupStarts))[g]); };
    s32 i = 0;
    // Secondary stems are value pairs; each value has its key, the pair goes by its first one.
    const s32 stems = std::min<s32>(list(x.stemValues).count, list(x.stemKeys).capacity) / 2;
    const s16* keys = items(list(x.stemKeys));
    // One forward pass serves all groups, so the recorded pairs must be in the same order as the
    // groups. Group 0 is matched by key 0, whatever its start entry holds.
    for (s32 g = 0; g < groups && i < stems; g++) {
        s32 n = 0;
        while (i + n < stems && keys[2 * (i + n)] == key_of(g)) n++;
        if (!n) continue;
        const u32 l = alloc_zeroed(memory, 2 * u32(std::max(20, 2 * n)), sp);
        std::memcpy(ptr<void>(l), items(list(x.stemValues)) + 2 * i, 4 * size_t(n));
        SecondaryStems& r = ptr<SecondaryStems>(ref<u32>(x.stemsField))[g];
        // Capacity and count are in values, not pairs: three stems give a count of 6 in a list
        // with room for 20.
        r = {l, std::max(20, 2 * n), 2 * n};
        i += n;
    }
    i = 0;
    const s32 edges = x.secondaryEdgeCount;
    const s16* edge_keys = ptr<s16>(x.edgeLists[SECONDARY_KEY]);
    for (s32 g = 0; g < groups && i < edges; g++) {
        s32 n = 0;
        while (i + n < edges && edge_keys[i + n] == key_of(g)) n++;
        if (!n) continue;
        const u32 bytes = 2 * u32(std::max(20, n));
        // Threshold, delta and reference are parallel arrays, and one index describes one
        // secondary edge in all three.
        const u32 t = alloc_zeroed(memory, bytes, sp), d = alloc_zeroed(memory, bytes, sp),
                  r = alloc_zeroed(memory, bytes, sp);
        std::memcpy(ptr<void>(t), ptr<s16>(x.edgeLists[SECONDARY_THRESHOLD]) + i, 2 * size_t(n));
        std::memcpy(ptr<void>(d), ptr<s16>(x.edgeLists[SECONDARY_DELTA]) + i, 2 * size_t(n));
        std::memcpy(ptr<void>(r), ptr<s16>(x.edgeLists[SECONDARY_REFERENCE]) + i, 2 * size_t(n));
        ptr<SecondaryEdges>(ref<u32>(x.edgesField))[g] = {t, d, r, std::max(20, n), n};
        i += n;
    }

    for (s32 g = 0; g < groups; g++) {
        // Both axes share the larger group count. Groups beyond this axis's own cut have no span
        // and start with no primary edges.
        const s32 first = g < own_groups ? items(list(spans_list))[2 * g] : 0;
        const s32 primary = g < own_groups ? items(list(spans_list))[2 * g + 1] : 0;
        const s32 stems_n = ptr<SecondaryStems>(ref<u32>(x.stemsField))[g].count;
        const s32 edges_n = ptr<SecondaryEdges>(ref<u32>(x.edgesField))[g].count;
        // Room covers the primary edges and every secondary value the group received, so fit_group
        // can append them in place.
        const s32 room = std::max(20, primary + stems_n + edges_n);
        const StemHinter& h = hinter(a);
        HintGroup r{};
        // Slices are kept as offsets into the shared buffers and turned into addresses when used.
        // Slopes and offsets get one entry more than there are edges, since n edges split the axis
        // into n + 1 pieces.
        r.edgesOffset = slice(h.buffers[SLICE_EDGES], 2 * room, sp);
        r.fittedOffset = slice(hinter(a).buffers[SLICE_FITTED], 4 * room, sp);
        r.offsetsOffset = slice(hinter(a).buffers[SLICE_OFFSETS], 4 * (room + 1), sp);
        r.sortedOffset = slice(hinter(a).buffers[SLICE_SORTED], 2 * (room + 1), sp);
        r.slopesOffset = slice(hinter(a).buffers[SLICE_SLOPES], 4 * (room + 1), sp);
        r.capacity = s16(room);
        r.count = s16(primary);
        s16* e = ptr<s16>(at(hinter(a), SLICE_EDGES, r.edgesOffset));
        // The group works on its own copy of the edges, so the sorting and appending in fit_group
        // leave the recorded list as it was.
        std::memcpy(e, items(list(x.edges)) + first, 2 * size_t(primary));
        ptr<HintGroup>(ref<u32>(x.groupsField))[g] = r;
    }
}

// Fits one group of one axis and makes its edge map.
void fit_group(u32 a, const Axis& x, bool y, s32 g) {
    StemHinter& h = hinter(a);
    HintGroup& r = ptr<HintGroup>(ref<u32>(x.groupsField))[g];
    s16* e = ptr<s16>(at(h, SLICE_EDGES, r.edgesOffset));
    s32* f = ptr<s32>(at(h, SLICE_FITTED, r.fittedOffset));
    const s32 primary = r.count & ~1;
    // Stems are sorted by lower edge, each pair moving as a unit. Both the zone walk in fit_y and
    // the anchor search below rely on this order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (s32 k = 0; k + 2 < primary; k += 2)
            if (e[k] > e[k + 2]) {
                std::swap(e[k], e[k + 2]);
                std::swap(e[k + 1], e[k + 3]);
                swapped = true;
            }
    }
    auto fit = [&](s32 first, s32 end, s32 anchor) {
        if (y)
            fit_y(h, first, end, e, f, anchor);
        else
            fit_x(h, first, end, e, f, anchor);
    };
    // Primary stems go first because secondary stems and edges are placed from their fitted
    // values.
    fit(0, primary, -1);
    s32 n = primary;
    const SecondaryStems& ss = ptr<SecondaryStems>(ref<u32>(x.stemsField))[g];
    for (s32 k = 0; k + 1 < ss.count && n + 2 <= r.capacity; k += 2) {
        const s16 t1 = ref<s16>(ss.list + 2 * u32(k)), t2 = ref<s16>(ss.list + 2 * u32(k + 1));
        e[n] = t1, e[n + 1] = t2;
        s32 anchor = -1;
        if (primary > 0) {
            // The anchor is the first primary stem whose upper edge reaches t1, provided it also
            // begins below t2; failing that, it is stem 0. With primaries 0/50 and 200/260, a
            // secondary 210/240 takes index 2, while 100/120 overlaps neither and takes index 0.
            anchor = 0;
            for (s32 m = 0; m < primary; m += 2)
                if (e[m + 1] >= t1) {
                    if (e[m] < t2) anchor = m;
                    break;
                }
        }
        fit(n, n + 2, anchor);
        n += 2;
    }
    const SecondaryEdges& se = ptr<SecondaryEdges>(ref<u32>(x.edgesField))[g];
    for (s32 k = 0; k < se.count && n < r.capacity; k++) {
        const s32 reference = ref<s16>(se.reference + 2 * u32(k));
        // The reference is an index into the group's edges in their sorted order. As n grows with
        // each edge added, an edge may refer to a secondary one placed before it.
        if (reference < 0 || reference >= n) continue;
        const s32 delta = ref<s16>(se.delta + 2 * u32(k)), threshold = ref<s16>(se.threshold + 2 * u32(k));
        e[n] = s16(delta + e[reference]);
        const s32 s = fixed::mul16(delta, x.scale);
        // A scaled distance strictly within four times the threshold collapses to nothing, and the
        // edge lands on its reference. With a threshold of 8, a distance of 30 becomes 0 while 32
        // goes to the grid.
        const s32 d = (-4 * threshold < s && s < 4 * threshold) ? 0 : gpath::grid(s);
        f[n] = f[reference] + d;
        n++;
    }
    r.count = s16(n);

    // The edge map.
    s16* sorted = ptr<s16>(at(h, SLICE_SORTED, r.sortedOffset));
    s32* offsets = ptr<s32>(at(h, SLICE_OFFSETS, r.offsetsOffset));
    s32* slopes = ptr<s32>(at(h, SLICE_SLOPES, r.slopesOffset));
    s16* counts = items(list(x.intervalCounts));
    const s32 scale = x.scale;
    // With a count of 0, map_point scales the group's points plainly.
    if (n == 0) {
        slopes[0] = scale;
        offsets[0] = y ? h.yDefaultOffset : h.xDefaultOffset;
        counts[g] = 0;
        return;
    }
    // Edges past the first 256 of a group stay out of its map.
    s32 order[256];
    s32 on = 0;
    // An insertion sort of indexes leaves e and f untouched. Edges at equal positions keep their
    // order, so primary edges come before secondary ones at the same place.
    for (s32 k = 0; k < n && on < 256; k++) {
        s32 j = on++;
        while (j > 0 && e[order[j - 1]] > e[k]) {
            order[j] = order[j - 1];
            j--;
        }
        order[j] = k;
    }
    s32 u = e[order[0]], F = f[order[0]];
    sorted[0] = s16(u);
    slopes[0] = scale;
    offsets[0] = F - fixed::mul16(u, scale);
    s32 m = 1;
    for (s32 k = 1; k < on; k++) {
        const s32 v = e[order[k]], G = f[order[k]];
        const s32 d = v - u;
        // Just the first edge at a given position enters the map, which also keeps the division
        // below from seeing a distance of 0.
        if (d <= 0) continue;
        sorted[m] = s16(v);
        // The slope joins two neighbouring fitted edges, and the offset makes the line pass
        // through the upper one, so points between them are interpolated.
        slopes[m] = fixed::div16(G - F, d);
        offsets[m] = G - fixed::mul16(v, slopes[m]);
        // A piece on the same line as the one before extends it instead of adding a boundary. If
        // 0, 128 and 256 are fitted to 0, 64 and 128, both pieces have slope 0.5 and offset 0, and
        // the boundary at 128 is replaced by 256.
        if (slopes[m] == slopes[m - 1] && offsets[m] == offsets[m - 1])
            sorted[m - 1] = s16(v);
        else
            m++;
        u = v, F = G;
    }
    // Above the last edge the plain scale resumes, shifted to meet that edge. At scale 0.5, edges
    // 64 and 128 fitted to 64 and 128 give offsets 32, 0 and 64: point 96 stays at 96 on the
    // middle piece, and point 200 maps to 100 + 64 = 164.
    slopes[m] = scale;
    offsets[m] = F - fixed::mul16(u, scale);
    counts[g] = s16((slopes[m] == slopes[m - 1] && offsets[m] == offsets[m - 1]) ? m - 1 : m);
}

void fit_all(u32 a, s32 blue_count, s32 fuzz, s32 threshold, s32 shift, const s32* blues, s32 x_std,
             s32 y_std, const s32* x_snaps, const s32* y_snaps, s32 x_snap_count, s32 y_snap_count, u32 sp) {
    StemHinter& h = hinter(a);
    const u32 memory = h.memory;
    // The previous groups go first, because freeing them depends on the old groupCapacity, which
    // is overwritten below.
    stems::free_groups(a, sp);
    set_up_zones(h, blue_count, fuzz, threshold, shift, blues);
    h.xStdWidth = x_std;
    h.yStdWidth = y_std;
    h.xSnapWidthCount = std::clamp(x_snap_count, 0, HINT_SNAP_WIDTHS);
    h.ySnapWidthCount = std::clamp(y_snap_count, 0, HINT_SNAP_WIDTHS);
    std::memcpy(h.xSnapWidths, x_snaps, 4 * size_t(h.xSnapWidthCount));
    std::memcpy(h.ySnapWidths, y_snaps, 4 * size_t(h.ySnapWidthCount));
    // The snap tables are built from the record's clamped copies of the widths, and must be ready
    // before any stem is fitted.
    StackArgs xa(sp, {u32(x_std), gaddr(h.xSnap), gaddr(&h.xSnapCount)});
    f_003f2ca0(a, u32(h.xScale), gaddr(h.xSnapWidths), u32(h.xSnapWidthCount), xa.sp);
    StackArgs ya(sp, {u32(y_std), gaddr(hinter(a).ySnap), gaddr(&hinter(a).ySnapCount)});
    f_003f2ca0(a, u32(hinter(a).yScale), gaddr(hinter(a).ySnapWidths), u32(hinter(a).ySnapWidthCount), ya.sp);

    // Group cuts of both axes; the spans live in the interval-count lists until the maps are made.
    HintList spans[2] = {};
    const u32 xs = gaddr(&spans[0]), ys = gaddr(&spans[1]);
    const s32 nx = cut_groups(memory, axis(a, false), xs, sp);
    const s32 ny = cut_groups(memory, axis(a, true), ys, sp);
    // Group g must exist on both axes, so the larger count is used and build_groups fills up the
    // shorter axis.
    const s32 groups = std::max(nx, ny);
    if (groups + 1 >= MAX_GROUPS) {
        // More hint sets than the group lists can count: the glyph goes unhinted.
        free_list(memory, spans[0], sp);
        free_list(memory, spans[1], sp);
        hinter(a).groupCount = 0;
        return;
    }
    hinter(a).groupCount = s16(groups);
    // Rounds groups + 1 up to a multiple of ten: 9 groups give 10 and 10 give 20. It must be set
    // before build_groups, which sizes its arrays by it.
    hinter(a).groupCapacity = ((groups + 1 + 9) / 10) * 10;
    build_groups(a, axis(a, false), groups, nx, xs, sp);
    build_groups(a, axis(a, true), groups, ny, ys, sp);
    // The spans are no longer needed once build_groups has copied each group's edges.
    free_list(memory, spans[0], sp);
    free_list(memory, spans[1], sp);
    // With a single group the marker tells map_axis to let group 0 cover all points. It is written
    // after build_groups, which still reads and extends the start lists.
    if (groups == 1) {
        items(hinter(a).xGroupStarts)[0] = HINT_NO_EDGES;
        items(hinter(a).yGroupStarts)[0] = HINT_NO_EDGES;
    }
    for (s32 g = 0; g < groups; g++) {
        fit_group(a, axis(a, false), false, g);
        fit_group(a, axis(a, true), true, g);
    }
}

}  // namespace

// Fit: hinter, blue count, blue fuzz, overshoot threshold; [sp] blue shift, blue values, x standard
// width, y standard width, x snap widths, y snap widths, x snap count, y snap count.
GUEST_FN(f_003f39f0) {
    if (!r0) return ret(0);
    fit_all(r0, s32(r1), s32(r2), s32(r3), s32(stack_arg(sp, 0)), ptr<s32>(stack_arg(sp, 1)),
            s32(stack_arg(sp, 2)), s32(stack_arg(sp, 3)), ptr<s32>(stack_arg(sp, 4)),
            ptr<s32>(stack_arg(sp, 5)), s32(stack_arg(sp, 6)), s32(stack_arg(sp, 7)), sp);
    return ret(0);
}

// Fit x stems: hinter, first, end, edges; [sp] fitted, anchor.
GUEST_FN(f_003f2f34) {
    // A negative anchor means none; otherwise the fitted array must already hold the anchor's
    // pair.
    fit_x(stems::hinter(r0), s32(r1), s32(r2), ptr<s16>(r3), ptr<s32>(stack_arg(sp, 0)),
          s32(stack_arg(sp, 1)));
    return ret(0);
}

// Fit y stems: hinter, first, end, edges; [sp] fitted, anchor.
GUEST_FN(f_003f30e4) {
    // The zones and y snap table must already be set up for the current size, since fit_y reads
    // them from the record.
    fit_y(stems::hinter(r0), s32(r1), s32(r2), ptr<s16>(r3), ptr<s32>(stack_arg(sp, 0)),
          s32(stack_arg(sp, 1)));
    return ret(0);
}
