// The scan converter's first half: a glyph outline in 26.6 pixels (quadratic or cubic contours)
// flattened into lines, and every crossing of an edge with a pixel-centre sample line recorded in
// one sorted list per pixel row and, when needed, per pixel column. The record, its head arrays and
// its crossing blocks come from the memory handler; the fill (scan_fill.cpp) turns the lists into
// a bitmap.
//
// Sample line k lies at 64k + 32. A vertex exactly on a sample line is counted once where the
// contour passes on and twice where it turns back; the start-point rule and the previous-start
// registers carry that decision across the contour's first point.
#include <algorithm>
#include <cstdlib>

#include "game/fonts/glyph_path.h"

namespace {

ScanConverter& sc(u32 r) { return ref<ScanConverter>(r); }

// Makes the next crossing block ready.
void next_block(u32 r, u32 sp) {
    ScanConverter& s = sc(r);
    const u32 memory = s.memory;
    if (s.blockCapacity == 0) {
        s.blockCapacity = SCAN_INLINE_HEADS;
        s.blockTable = r + offsetof(ScanConverter, blockTableInline);
        s.blockIndex = 0;
        s.blockTableInline[0] = r + offsetof(ScanConverter, firstBlock);
        s.poolCursor = s.blockTableInline[0];
        s.poolEnd = s.poolCursor + sizeof(Crossing) * SCAN_FIRST_BLOCK;
        return;
    }
    s.blockIndex++;
    if (s.blockIndex >= s.blockCapacity) {
        const s32 capacity = 2 * s.blockIndex;
        u32 table;
        if (s.blockTable == r + offsetof(ScanConverter, blockTableInline)) {
            table = scaler::tracked_alloc(memory, 4 * u32(capacity), sp);
            std::memcpy(ptr<void>(table), sc(r).blockTableInline, 4 * SCAN_INLINE_HEADS);
        } else {
            table = lo32(f_003f16c0(memory, sc(r).blockTable, 4 * u32(capacity), 0, sp));
        }
        sc(r).blockTable = table;
        sc(r).blockCapacity = capacity;
    }
    ScanConverter& t = sc(r);
    const u32 span = u32((t.outlineMaxX + t.outlineMaxY - t.outlineMinX - t.outlineMinY) >> 6);
    const u32 count = (span > 0x100000 ? 0x100000 : span) + 256;
    const u32 block = scaler::tracked_alloc(memory, count * sizeof(Crossing), sp);
    ScanConverter& u = sc(r);
    ref<u32>(u.blockTable + 4 * u32(u.blockIndex)) = block;
    u.poolCursor = block;
    u.poolEnd = block + count * sizeof(Crossing);
}

// Links the crossing at `c` (its key set) into the list at `head` after every crossing with a key
// at most its own.
[[gnu::always_inline]] inline void link_in(u32 head, u32 c, s32 key) {
    u32 link = head;
    for (u32 at = ref<u32>(link); at && ref<Crossing>(at).key <= key; at = ref<u32>(link))
        link = at + offsetof(Crossing, next);
    ref<Crossing>(c).next = ref<u32>(link);
    ref<u32>(link) = c;
}

// Inserts a crossing into the list at `head` after every crossing with a key at most its own.
[[gnu::always_inline]] inline void insert(u32 r, u32 head, s32 key, u32 sp) {
    if (sc(r).poolCursor >= sc(r).poolEnd) next_block(r, sp);
    ScanConverter& s = sc(r);
    const u32 c = s.poolCursor;
    s.poolCursor += sizeof(Crossing);
    ref<Crossing>(c).key = key;
    link_in(head, c, key);
}

s32 make_key(s32 coordinate, s32 direction) { return s32((u32(coordinate) << 1) | u32(direction)); }

// n = q * d + r with 0 <= r < d (d > 0): one division gives both, and none is needed when n
// already lies in [0, d), as it does for every edge parallel to the sample lines' axis (n = 0).
void floor_divmod(s32 n, s32 d, s32& q, s32& r) {
    if (u32(n) < u32(d)) {
        q = 0;
        r = n;
        return;
    }
    q = n / d;
    r = n % d;
    // A negative remainder moves to the quotient below, without a branch (the sign of n follows
    // the edges' directions, which no predictor learns).
    const s32 negative = r >> 31;
    q += negative;
    r += d & negative;
}

// Whether positions along an edge of extent d and delta are exact: always for ordinary outlines;
// the long edges of large ones are placed in 16.16 (their products would not fit).
bool exact_edge(const ScanConverter& s, s32 delta, s32 d) {
    return !(s.largeOutline && (d > 46339 || std::abs(delta) > 46339));
}

// Position along the edge at `t` of `d` (both > 0) on an edge that is not exact.
s32 along_fixed(s32 delta, s32 t, s32 d) { return fixed::mul16(delta, fixed::div16(t, d)); }

// The exact positions along an edge at t = t0, t0 + 64, ... (0 <= t <= d): delta * t / d rounded
// down, or up. The first takes one division and the step another; the rest are additions.
struct EdgeSteps {
    s32 d, q, r;  // delta * t = q * d + r, 0 <= r < d
    s32 step_q = 0, step_r = 0;
    bool up;
    EdgeSteps(s32 delta, s32 t0, s32 extent, bool round_up, bool more) : d(extent), up(round_up) {
        floor_divmod(delta * t0, d, q, r);
        if (more) floor_divmod(64 * delta, d, step_q, step_r);
    }
    s32 value() const { return q + s32(up & (r != 0)); }
    void next() {
        q += step_q;
        r += step_r;
        const s32 carry = s32(r >= d);
        q += carry;
        r -= d & -carry;
    }
};

// The crossings of one edge with sample lines k0 to k1 (k0 <= k1) into the lists at `heads`: at
// `base` + delta * t / d for t = 64k + 32 - `start`, rounded up or down. In line in both callers.
[[gnu::always_inline]] inline void add_crossings(u32 r, u32 heads, s32 k0, s32 k1, s32 base, s32 start,
                                                 s32 delta, s32 d, bool up, s32 dir, u32 sp) {
    if (exact_edge(sc(r), delta, d)) {
        ScanConverter& s = sc(r);
        const u32 n = u32(k1 - k0 + 1);
        if (s.poolEnd - s.poolCursor >= n * sizeof(Crossing)) {
            // All of them fit the current block: the same places the one-by-one inserts take.
            u32 c = s.poolCursor;
            s.poolCursor = c + n * sizeof(Crossing);
            const s32 t0 = 64 * k0 + 32 - start;
            if (n == 1) {
                // One sample line, as most edges of small glyphs cross: one division, no steps.
                s32 q, rem;
                floor_divmod(delta * t0, d, q, rem);
                const s32 key = make_key(base + q + s32(up & (rem != 0)), dir);
                ref<Crossing>(c).key = key;
                link_in(heads + 4 * u32(k0), c, key);
                return;
            }
            EdgeSteps at(delta, t0, d, up, true);
            for (s32 k = k0;; k++, c += sizeof(Crossing)) {
                const s32 key = make_key(base + at.value(), dir);
                ref<Crossing>(c).key = key;
                link_in(heads + 4 * u32(k), c, key);
                if (k == k1) break;
                at.next();
            }
        } else {
            EdgeSteps at(delta, 64 * k0 + 32 - start, d, up, k0 < k1);
            for (s32 k = k0; k <= k1; k++, at.next())
                insert(r, heads + 4 * u32(k), make_key(base + at.value(), dir), sp);
        }
    } else {
        for (s32 k = k0; k <= k1; k++)
            insert(r, heads + 4 * u32(k), make_key(base + along_fixed(delta, 64 * k + 32 - start, d), dir),
                   sp);
    }
}

// One line's crossings; in line for the chords of a curve cut once (the call costs a good part of
// a short edge), every other caller takes add_line.
[[gnu::always_inline]] inline void draw_line(u32 r, s32 x0, s32 y0, s32 x1, s32 y1, u32 sp) {
    // Columns first, when kept.
    if (sc(r).columnCrossings && x0 != x1) {
        const ScanConverter& s = sc(r);
        const s32 dir = x0 < x1 ? 1 : 0;
        const s32 xs = dir ? x0 : x1, ys = dir ? y0 : y1, xu = dir ? x1 : x0, yu = dir ? y1 : y0;
        const s32 dx = xu - xs, dy = yu - ys;
        s32 k0 = (xs - 32 + 63) >> 6, k1 = (xu - 32) >> 6;
        if ((x0 & 63) == 32) {
            if (dir && x0 > s.prevStartX) k0++;
            if (!dir && x0 < s.prevStartX) k1--;
        }
        if (k0 < s.firstColumn) k0 = s.firstColumn;
        if (k1 > s.lastColumn) k1 = s.lastColumn;
        // dy * t / dx rounded toward zero: down for a rising edge, up for a falling one.
        if (k0 <= k1) add_crossings(r, s.columnHeads, k0, k1, ys, xs, dy, dx, dy < 0, dir, sp);
    }
    const ScanConverter& s = sc(r);
    if (y0 == y1) {
        if (x0 != x1 && (y0 & 63) == 32) {
            const s32 k = (y0 - 32) >> 6;
            if (k >= s.firstRow && k <= s.lastRow) {
                insert(r, sc(r).rowHeads + 4 * u32(k), make_key(x0 < x1 ? x0 : x1, 1), sp);
                insert(r, sc(r).rowHeads + 4 * u32(k), make_key(x0 < x1 ? x1 : x0, 0), sp);
            }
        }
    } else {
        const s32 dir = y0 < y1 ? 1 : 0;
        const s32 xs = dir ? x0 : x1, ys = dir ? y0 : y1, xu = dir ? x1 : x0, yu = dir ? y1 : y0;
        const s32 dx = xu - xs, dy = yu - ys;
        s32 k0 = (ys - 32 + 63) >> 6, k1 = (yu - 32) >> 6;
        if ((y0 & 63) == 32) {
            if (dir && y0 > s.prevStartY) k0++;
            if (!dir && y0 < s.prevStartY) k1--;
        }
        if (k0 < s.firstRow) k0 = s.firstRow;
        if (k1 > s.lastRow) k1 = s.lastRow;
        // dx * t / dy rounded up on rising edges, down on falling ones.
        if (k0 <= k1) add_crossings(r, s.rowHeads, k0, k1, xs, ys, dx, dy, dir != 0, dir, sp);
    }
    ScanConverter& t = sc(r);
    if (x0 != x1) t.prevStartX = x0;
    if (y0 != y1) t.prevStartY = y0;
}

void add_line(u32 r, s32 x0, s32 y0, s32 x1, s32 y1, u32 sp) { draw_line(r, x0, y0, x1, y1, sp); }

s32 quad_depth(s32 est, s32 flatness) {
    s32 depth = 0;
    while (est > flatness) {
        est >>= 2;
        depth++;
    }
    return depth;
}

s32 mid2(s32 a, s32 b) { return (a + b + 1) >> 1; }

// The curve halved `depth` times, its pieces drawn as lines from the start on: each halving goes
// on with the first half and keeps the second (control point, end, depth) on a stack; a second half
// starts where the pieces drawn before it end.
void quad_pieces(u32 r, s32 x0, s32 y0, s32 x1, s32 y1, s32 x2, s32 y2, s32 depth, u32 sp) {
    struct Half {
        s32 x1, y1, x2, y2, depth;
    };
    Half halves[32];  // one per level; quad_depth gives at most 16
    s32 kept = 0;
    for (;;) {
        for (; depth > 0; depth--) {
            const s32 mx = (x0 + 2 * x1 + x2 + 2) >> 2, my = (y0 + 2 * y1 + y2 + 2) >> 2;
            halves[kept++] = {mid2(x1, x2), mid2(y1, y2), x2, y2, depth - 1};
            x1 = mid2(x0, x1), y1 = mid2(y0, y1);
            x2 = mx, y2 = my;
        }
        add_line(r, x0, y0, x2, y2, sp);
        if (kept == 0) return;
        const Half& h = halves[--kept];
        x0 = x2, y0 = y2;
        x1 = h.x1, y1 = h.y1, x2 = h.x2, y2 = h.y2, depth = h.depth;
    }
}

void add_quad(u32 r, s32 x0, s32 y0, s32 x1, s32 y1, s32 x2, s32 y2, u32 sp) {
    const s32 ex = std::abs((x0 - 2 * x1 + x2) >> 2), ey = std::abs((y0 - 2 * y1 + y2) >> 2);
    const s32 depth = quad_depth(ex > ey ? ex : ey, sc(r).flatness);
    // Small glyphs' curves are mostly cut once, into the chords to and from the curve's middle.
    if (depth == 1) {
        const s32 mx = (x0 + 2 * x1 + x2 + 2) >> 2, my = (y0 + 2 * y1 + y2 + 2) >> 2;
        draw_line(r, x0, y0, mx, my, sp);
        return draw_line(r, mx, my, x2, y2, sp);
    }
    quad_pieces(r, x0, y0, x1, y1, x2, y2, depth, sp);
}

struct Cubic {
    s32 x[4], y[4];
};

void split_cubic(const Cubic& c, Cubic& left, Cubic& right) {
    for (int axis = 0; axis < 2; axis++) {
        const s32* p = axis ? c.y : c.x;
        s32* l = axis ? left.y : left.x;
        s32* h = axis ? right.y : right.x;
        const s32 m01 = mid2(p[0], p[1]), m12 = mid2(p[1], p[2]), m23 = mid2(p[2], p[3]);
        const s32 m012 = mid2(m01, m12), m123 = mid2(m12, m23);
        const s32 mid = (p[0] + 3 * p[1] + 3 * p[2] + p[3] + 4) >> 3;
        l[0] = p[0], l[1] = m01, l[2] = m012, l[3] = mid;
        h[0] = mid, h[1] = m123, h[2] = m23, h[3] = p[3];
    }
}

s32 cubic_estimate(const Cubic& c) {
    const s32 ex = std::abs((3 * (c.x[1] + c.x[2] - c.x[0] - c.x[3]) + 4) >> 3);
    const s32 ey = std::abs((3 * (c.y[1] + c.y[2] - c.y[0] - c.y[3]) + 4) >> 3);
    return ex > ey ? ex : ey;
}

void cubic_pieces(u32 r, const Cubic& c, s32 depth, u32 sp) {
    if (depth == 0) return add_line(r, c.x[0], c.y[0], c.x[3], c.y[3], sp);
    Cubic l, h;
    split_cubic(c, l, h);
    cubic_pieces(r, l, depth - 1, sp);
    cubic_pieces(r, h, depth - 1, sp);
}

void add_cubic_half(u32 r, const Cubic& c, s32 minimum, u32 sp) {
    const s32 e = cubic_estimate(c);
    cubic_pieces(r, c, quad_depth(e > minimum ? e : minimum, sc(r).flatness), sp);
}

void add_cubic(u32 r, const Cubic& c, u32 sp) {
    const s32 e = (cubic_estimate(c) + 2) >> 2;
    Cubic l, h;
    split_cubic(c, l, h);
    f_003e8e50(r, u32(l.x[0]), u32(l.y[0]), u32(l.x[1]),
               StackArgs(sp, {u32(l.y[1]), u32(l.x[2]), u32(l.y[2]), u32(l.x[3]), u32(l.y[3]), u32(e)}).sp);
    f_003e8e50(r, u32(h.x[0]), u32(h.y[0]), u32(h.x[1]),
               StackArgs(sp, {u32(h.y[1]), u32(h.x[2]), u32(h.y[2]), u32(h.x[3]), u32(h.y[3]), u32(e)}).sp);
}

// The contour's point arrays, indexed within [first, last] with wrap-around.
struct Contour {
    s32* xs;
    s32* ys;
    const u8* on;
    s32 first, last;
    s32 at(s32 i) const {
        const s32 n = last - first + 1;
        return first + ((i - first) % n + n) % n;
    }
};

// The start-point rule on one axis for drawing that starts at point s (an on-curve point whose
// predecessor in the contour is q).
void start_rule(const Contour& c, s32* v, s32 s, s32& reg) {
    if ((v[s] & 63) != 32) return;
    const s32 q = c.at(s - 1);
    reg = v[q];
    bool lower = !c.on[q];
    if (!lower && v[q] == v[s]) {
        if (q == c.first) {
            lower = true;
        } else {
            const s32 p = c.at(q - 1);
            reg = v[p];
            lower = !c.on[p] || v[p] == v[s];
        }
    }
    if (lower) v[s] -= 1;
}

void walk_quadratic(u32 r, const Contour& c, u32 sp) {
    const s32 f = c.first, l = c.last;
    s32 sx, sy, cx = 0, cy = 0, from, to;
    bool pending = false;
    if (c.on[f]) {
        start_rule(c, c.xs, f, sc(r).prevStartX);
        start_rule(c, c.ys, f, sc(r).prevStartY);
        sx = c.xs[f], sy = c.ys[f];
        from = f + 1, to = l;
    } else if (c.on[l]) {
        if ((c.xs[l] & 63) == 32) c.xs[l] -= 1;
        if ((c.ys[l] & 63) == 32) c.ys[l] -= 1;
        sx = c.xs[l], sy = c.ys[l];
        from = f, to = l - 1;
    } else {
        if ((mid2(c.xs[l], c.xs[f]) & 63) == 32) c.xs[l] -= 1, c.xs[f] -= 1;
        if ((mid2(c.ys[l], c.ys[f]) & 63) == 32) c.ys[l] -= 1, c.ys[f] -= 1;
        sx = mid2(c.xs[l], c.xs[f]), sy = mid2(c.ys[l], c.ys[f]);
        cx = c.xs[f], cy = c.ys[f];
        pending = true;
        from = f + 1, to = l;
    }
    s32 px = sx, py = sy;
    auto on_point = [&](s32 x, s32 y) {
        if (pending)
            add_quad(r, px, py, cx, cy, x, y, sp);
        else
            add_line(r, px, py, x, y, sp);
        pending = false;
        px = x, py = y;
    };
    for (s32 i = from; i <= to; i++) {
        const s32 x = c.xs[i], y = c.ys[i];
        if (c.on[i]) {
            on_point(x, y);
        } else if (pending) {
            const s32 mx = mid2(cx, x), my = mid2(cy, y);
            add_quad(r, px, py, cx, cy, mx, my, sp);
            px = mx, py = my;
            cx = x, cy = y;
        } else {
            cx = x, cy = y;
            pending = true;
        }
    }
    on_point(sx, sy);
}

// A cubic contour: drawing starts at its first on-curve point; a contour without one is skipped.
void walk_cubic(u32 r, const Contour& c, u32 sp) {
    s32 s = -1;
    for (s32 i = c.first; i <= c.last; i++)
        if (c.on[i]) {
            s = i;
            break;
        }
    if (s < 0) return;
    start_rule(c, c.xs, s, sc(r).prevStartX);
    start_rule(c, c.ys, s, sc(r).prevStartY);
    const s32 count = c.last - c.first + 1;
    s32 px = c.xs[s], py = c.ys[s];
    for (s32 used = 0; used < count;) {
        const s32 a = c.at(s + used + 1);
        if (c.on[a]) {
            add_line(r, px, py, c.xs[a], c.ys[a], sp);
            px = c.xs[a], py = c.ys[a];
            used += 1;
        } else {
            const s32 b = c.at(s + used + 2), e = c.at(s + used + 3);
            const Cubic k{{px, c.xs[a], c.xs[b], c.xs[e]}, {py, c.ys[a], c.ys[b], c.ys[e]}};
            add_cubic(r, k, sp);
            px = c.xs[e], py = c.ys[e];
            used += 3;
        }
    }
}

// Head array for [low, high]: the record's inline array for up to 32 entries.
void make_heads(u32 r, u32 inline_offset, s32 low, s32 high, u32& heads, u32& array, u32 sp) {
    const u32 count = u32(high - low + 1);
    array =
        count <= SCAN_INLINE_HEADS ? r + inline_offset : scaler::tracked_alloc(sc(r).memory, 4 * count, sp);
    std::memset(ptr<void>(array), 0, 4 * count);
    heads = array - 4 * u32(low);
}

u32 set_up(u32 memory, s16 contours, u32 first_arr, u32 last_arr, u32 xs, u32 ys, u32 on, u8 grey,
           s32 curve_kind, u8 row_dropout, u8 column_dropout, u8 smart, u8 separate, s32 flatness,
           s32 precise, u32 sp) {
    const u32 r = lo32(f_003f164c(memory, sizeof(ScanConverter), WORK_SCAN, 0, sp));
    {
        ScanConverter& s = sc(r);
        s.memory = memory;
        s.bitmap = 0;
        s.ownsBitmap = 0;
        s.blockCapacity = 0;
        s.blockIndex = 0;
        s.blockTable = 0;
        s.rowHeadsArray = s.columnHeadsArray = 0;
        s.prevStartX = s.prevStartY = 0;
        s.dropoutSmart = smart != 0;
        s.dropoutNoStubTest = separate != 0;
        if (separate) {
            s.dropoutRows = row_dropout;
            s.dropoutColumns = column_dropout;
        } else {
            s.dropoutRows = s.dropoutColumns = (row_dropout || column_dropout) ? 1 : 0;
        }
        s.grey = grey;
        s.flatness = (precise == 0 && grey) ? 4 : 2;
        if (flatness > s.flatness) s.flatness = flatness < 16 ? flatness : 16;
        s.columnCrossings = precise ? 1 : (grey || s.dropoutColumns) ? 1 : 0;
        s.rowDropoutsSet = s.columnDropoutsSet = 0;
        s.contourCount = contours;
        s.contourFirst = first_arr;
        s.contourLast = last_arr;
        s.xs = xs;
        s.ys = ys;
        s.onCurve = on;
        s.boxKnown = 0;
    }
    const s32* px = ptr<s32>(xs);
    const s32* py = ptr<s32>(ys);
    const s32 last_point = contours > 0 ? ref<s16>(last_arr + 2 * u32(contours - 1)) : -1;
    s32 minx = 0, maxx = 0, miny = 0, maxy = 0;
    if (last_point >= 0) {
        minx = maxx = px[0];
        miny = maxy = py[0];
        for (s32 k = 1; k <= last_point; k++) {
            minx = std::min(minx, px[k]);
            maxx = std::max(maxx, px[k]);
            miny = std::min(miny, py[k]);
            maxy = std::max(maxy, py[k]);
        }
    }
    {
        ScanConverter& s = sc(r);
        s.outlineMinX = minx, s.outlineMaxX = maxx, s.outlineMinY = miny, s.outlineMaxY = maxy;
        s.largeOutline = (maxx - minx > 46339 || maxy - miny > 46339) ? 1 : 0;
        s.firstColumn = (minx - 64) >> 6;
        s.lastColumn = (maxx + 64) >> 6;
        s.firstRow = (miny - 64) >> 6;
        s.lastRow = (maxy + 64) >> 6;
    }
    if (sc(r).columnCrossings) {
        u32 heads, array;
        make_heads(r, offsetof(ScanConverter, columnHeadsInline), sc(r).firstColumn, sc(r).lastColumn, heads,
                   array, sp);
        sc(r).columnHeads = heads;
        sc(r).columnHeadsArray = array;
    } else {
        sc(r).columnHeads = 0;
        sc(r).columnHeadsArray = 0;
    }
    {
        u32 heads, array;
        make_heads(r, offsetof(ScanConverter, rowHeadsInline), sc(r).firstRow, sc(r).lastRow, heads, array,
                   sp);
        sc(r).rowHeads = heads;
        sc(r).rowHeadsArray = array;
    }
    next_block(r, sp);

    for (s32 k = 0; k < contours; k++) {
        const s32 f = ref<s16>(first_arr + 2 * u32(k)), l = ref<s16>(last_arr + 2 * u32(k));
        if (f < 0 || l < f || l > last_point) continue;
        const Contour c{ptr<s32>(xs), ptr<s32>(ys), ptr<u8>(on), f, l};
        if (curve_kind == 3)
            walk_cubic(r, c, sp);
        else
            walk_quadratic(r, c, sp);
    }
    return r;
}

void release(u32 r, u32 sp) {
    if (!r) return;
    // The fields the release needs, read before anything is freed (the record holds the first
    // crossing block inline and is too large to copy whole).
    const ScanConverter& rec = sc(r);
    const u32 memory = rec.memory, bitmap = rec.bitmap, block_table = rec.blockTable;
    const u32 column_heads = rec.columnHeadsArray, row_heads = rec.rowHeadsArray;
    const bool owns_bitmap = rec.ownsBitmap != 0;
    const s32 block_capacity = rec.blockCapacity, block_index = rec.blockIndex;
    ScalerMemory& m = ref<ScalerMemory>(memory);
    if (bitmap && owns_bitmap) {
        if (bitmap == m.workBlock[WORK_BITMAP])
            m.workAvailable[WORK_BITMAP] = 1;
        else
            scaler::tracked_free(memory, bitmap, sp);
    }
    sc(r).bitmap = 0;
    if (block_capacity) {
        for (s32 k = 1; k <= block_index; k++)
            scaler::tracked_free(memory, ref<u32>(block_table + 4 * u32(k)), sp);
        if (block_table != r + offsetof(ScanConverter, blockTableInline))
            scaler::tracked_free(memory, block_table, sp);
    }
    if (column_heads && column_heads != r + offsetof(ScanConverter, columnHeadsInline))
        scaler::tracked_free(memory, column_heads, sp);
    if (row_heads && row_heads != r + offsetof(ScanConverter, rowHeadsInline))
        scaler::tracked_free(memory, row_heads, sp);
    if (r == ref<ScalerMemory>(memory).workBlock[WORK_SCAN])
        ref<ScalerMemory>(memory).workAvailable[WORK_SCAN] = 1;
    else
        scaler::tracked_free(memory, r, sp);
}

}  // namespace

// Set up: memory, contour count, first indices, last indices; [sp] xs, ys, on-curve flags, grey,
// curve kind, row drop-out, column drop-out, smart drop-out, separate drop-out, flatness, precise.
GUEST_FN(f_003e92bc) {
    const u32 r =
        set_up(r0, s16(r1), r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2),
               u8(stack_arg(sp, 3)), s32(s16(stack_arg(sp, 4))), u8(stack_arg(sp, 5)), u8(stack_arg(sp, 6)),
               u8(stack_arg(sp, 7)), u8(stack_arg(sp, 8)), s32(stack_arg(sp, 9)), s32(stack_arg(sp, 10)), sp);
    return ret(r);
}

GUEST_FN(f_003e834c) {
    release(r0, sp);
    return ret(0);
}

GUEST_FN(f_003e847c) {
    next_block(r0, sp);
    return ret(0);
}

// One line: converter, x0, y0, x1; [sp] y1.
GUEST_FN(f_003e85f4) {
    add_line(r0, s32(r1), s32(r2), s32(r3), s32(stack_arg(sp, 0)), sp);
    return ret(0);
}

// One quadratic curve: converter, x0, y0, cx; [sp] cy, x1, y1.
GUEST_FN(f_003e9120) {
    add_quad(r0, s32(r1), s32(r2), s32(r3), s32(stack_arg(sp, 0)), s32(stack_arg(sp, 1)),
             s32(stack_arg(sp, 2)), sp);
    return ret(0);
}

// One cubic half: converter, x0, y0, x1; [sp] y1, x2, y2, x3, y3, minimum estimate.
GUEST_FN(f_003e8e50) {
    const Cubic c{{s32(r1), s32(r3), s32(stack_arg(sp, 1)), s32(stack_arg(sp, 3))},
                  {s32(r2), s32(stack_arg(sp, 0)), s32(stack_arg(sp, 2)), s32(stack_arg(sp, 4))}};
    add_cubic_half(r0, c, s32(stack_arg(sp, 5)), sp);
    return ret(0);
}
