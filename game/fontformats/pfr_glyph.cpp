// PFR glyphs: a character's glyph program read from the glyph program strings and interpreted
// into a new outline element, with its phantom points and its contours turned into the
// rasteriser's winding. Simple programs hold control value tables and outline records; compound
// programs place other programs with a scale and an offset. Fonts whose format digit is not 0
// use the compact encoding: one byte per compound element, control values and outline records as
// a nibble stream, and frequent curve shapes as single op nibbles. With a hint record, a simple
// program's control values and its stroke and edge items are recorded for the stem hinter.
//
// Glyph programs are outside input: reads stop at the end of the program (the rest of it is
// ignored), control value counts above the 64-entry tables end the program, table indexes beyond
// the tables read 0, compound nesting stops at 16 levels, and element programs outside the glyph
// program strings are skipped.
#include <algorithm>
#include <cstring>

#include "game/fontformats/pfr_types.h"
#include "game/fonts/stem_hinter.h"

namespace {

PfrFont& pf(u32 f) { return ref<PfrFont>(f); }

constexpr s32 ONE = 0x10000;
constexpr int TABLE_SIZE = 64;
constexpr int MAX_NESTING = 16;
// The top phantom point lies a tenth of the metrics units above the outline.
constexpr u32 TOP_MARGIN_DIVISOR = 10;
constexpr u16 NO_VALUES_MARK = 0xFC19;

// Control value context: 134 words, cleared for every program.
enum : u32 {
    CV_X_COUNT = 0,
    CV_X = 1,
    CV_Y_COUNT = 65,
    CV_Y = 66,
    CV_CUR_X = 130,
    CV_CUR_Y = 131,
    CV_PREV_X = 132,
    CV_PREV_Y = 133,
    CV_WORDS = 134
};

struct Context {
    u16 w[CV_WORDS];

    s32 count(int axis) const { return w[axis ? CV_Y_COUNT : CV_X_COUNT]; }
    u16 entry(int axis, s32 i) const {
        return i >= 0 && i < count(axis) && i < TABLE_SIZE ? w[(axis ? CV_Y : CV_X) + u32(i)] : 0;
    }
    s16 current(int axis) const { return s16(w[axis ? CV_CUR_Y : CV_CUR_X]); }
    s16 previous(int axis) const { return s16(w[axis ? CV_PREV_Y : CV_PREV_X]); }
};

static_assert(sizeof(Context) == 2 * CV_WORDS);

// A bounded byte reader over one program; past the end it reads 0 and marks the run as over.
struct Program {
    const u8* p;
    const u8* end;
    bool over = false;
    bool left() const { return p < end; }
    u8 byte() {
        if (p >= end) return over = true, 0;
        return *p++;
    }
    s8 sbyte() { return s8(byte()); }
    u16 u16v() {
        const u16 hi = byte();
        return u16(hi << 8 | byte());
    }
    u32 u24v() {
        const u32 hi = u16v();
        return hi << 8 | byte();
    }
    u32 u32v() {
        const u32 hi = u16v();
        return hi << 16 | u16v();
    }
};

// A nibble reader over the same bytes: phase 0 reads the high nibble of the current byte.
struct Nibbles {
    Program& b;
    int phase = 0;
    u8 nibble() {
        if (b.p >= b.end) return b.over = true, 0;
        if (phase == 0) {
            phase = 1;
            return *b.p >> 4;
        }
        phase = 0;
        return *b.p++ & 15;
    }
    u8 byte() {
        const u8 hi = nibble();
        return u8(hi << 4 | nibble());
    }
    // Three nibbles, signed; a value from -128 to 127 is the high byte of a 16-bit value whose low
    // byte follows.
    s32 value12() {
        s32 v = s32(nibble()) << 8;
        v |= s32(nibble()) << 4;
        v |= nibble();
        if (v & 0x800) v -= 0x1000;
        if (v >= -128 && v <= 127) v = v * 256 + s8(byte());
        return v;
    }
    void align() {
        if (phase == 1) {
            phase = 0;
            if (b.p < b.end) b.p++;
        }
    }
};

// One point of the standard encoding: per axis 0 a byte index into the table, 1 a 16-bit value,
// 2 a signed byte added to the current value, 3 the current value.
void standard_point(Program& r, u32 format, Context& c, s16* x, s16* y) {
    s16 v[2];
    for (int axis = 0; axis < 2; axis++) {
        const u32 f = (format >> (2 * axis)) & 3;
        const s16 cur = c.current(axis);
        switch (f) {
            case 0:
                v[axis] = s16(c.entry(axis, r.byte()));
                break;
            case 1:
                v[axis] = s16(r.u16v());
                break;
            case 2:
                v[axis] = s16(cur + r.sbyte());
                break;
            default:
                v[axis] = cur;
                break;
        }
    }
    c.w[CV_CUR_X] = u16(v[0]);
    c.w[CV_CUR_Y] = u16(v[1]);
    *x = v[0];
    *y = v[1];
}

// Table stepping from the current coordinate of an axis.
s16 table_step(const Context& c, int axis, s32 k) {
    const s16 cur = c.current(axis);
    const s32 n = std::min(c.count(axis), TABLE_SIZE);
    if (n <= 0) return cur;
    if (k == 0) k = c.previous(axis) < cur ? 1 : -1;
    auto at = [&](s32 i) { return s16(c.entry(axis, i)); };
    if (k > 0) {
        s32 i = 0;
        while (i < n && at(i) <= cur) i++;
        if (i == n) return cur;
        return at(std::min(i + k - 1, n - 1));
    }
    s32 i = n - 1;
    while (i >= 0 && at(i) >= cur) i--;
    if (i < 0) return cur;
    return at(std::max(i - (-k - 1), s32(0)));
}

// One point of the compact encoding, from a start position.
void compact_point(Context& c, Nibbles& n, u32 format, s16* xy) {
    for (int axis = 0; axis < 2; axis++) {
        const u32 f = (format >> (2 * axis)) & 3;
        const s16 cur = c.current(axis);
        s16 v = xy[axis];
        switch (f) {
            case 0:
                break;
            case 1:
                v = s16(cur + s32(n.nibble()) - 8);
                break;
            case 2: {
                const s8 b = s8(n.byte());
                if (b >= -8 && b <= 7)
                    v = table_step(c, axis, b >= 0 ? b + 1 : b);
                else
                    v = s16(cur + b);
                break;
            }
            default:
                v = s16(cur + n.value12());
                break;
        }
        c.w[axis ? CV_PREV_Y : CV_PREV_X] = u16(cur);
        c.w[axis ? CV_CUR_Y : CV_CUR_X] = u16(v);
        xy[axis] = v;
    }
}

// Point formats of the table-driven curve ops of the compact encoding (x in bits 0-1, y in bits
// 2-3 of each point's nibble; point 1 in bits 0-3, point 2 in 4-7, point 3 in 8-11). The first
// table serves curves that start horizontally, the second curves that start vertically, the third
// curves that continue the last segment.
constexpr u16 fmt(u32 p1, u32 p2, u32 p3) { return u16(p1 | p2 << 4 | p3 << 8); }
constexpr u16 pick(u32 i, u32 bit, u32 a, u32 b) { return u16((i >> bit) & 1 ? b : a); }
constexpr u16 horizontal_start(u32 i) {
    // Point 1 along x, point 2 both axes, point 3 along y: nibble or byte steps for each.
    return fmt(pick(i, 0, 1, 2), pick(i, 1, 1, 2) | pick(i, 2, 1, 2) << 2, pick(i, 3, 1, 2) << 2);
}
constexpr u16 vertical_start(u32 i) {
    return fmt(pick(i, 0, 1, 2) << 2, pick(i, 1, 1, 2) | pick(i, 2, 1, 2) << 2, pick(i, 3, 1, 2));
}
constexpr u16 continuing(u32 i) {
    // Point 1 kept where the last segment leads, or stepped; points 2 and 3 stepped on both axes.
    const u32 p1 = (i & 3) == 0 ? 0 : (i & 3) == 1 ? 5 : (i & 3) == 2 ? 10 : 15;
    const u32 p2 = (i >> 2 & 1) ? 10 : 5, p3 = (i >> 3 & 1) ? 10 : 5;
    return fmt(p1, p2, p3);
}
template <u16 (*F)(u32)>
struct FormatTable {
    u16 v[16];
    constexpr FormatTable() : v() {
        for (u32 i = 0; i < 16; i++) v[i] = F(i);
    }
};
constexpr FormatTable<horizontal_start> HORIZONTAL_START;
constexpr FormatTable<vertical_start> VERTICAL_START;
constexpr FormatTable<continuing> CONTINUING;

struct Interp {
    u32 font;
    u32 hints;
    u32 sp;
    int depth;

    GlyphElement& element() const { return ref<GlyphElement>(pf(font).currentElement); }
    s16 point_count() const { return pf(font).currentElement ? element().pointCount : 0; }

    void add(s16 x, s16 y, u8 flag) const {
        s32 tx = 0, ty = 0;
        StackArgs a(sp, {gaddr(&ty)});
        f_003fe7a8(font, u32(s32(x) << 16), u32(s32(y) << 16), gaddr(&tx), a.sp);
        f_003fd728(pf(font).currentElement, u32(tx >> 16), u32(ty >> 16), flag, sp);
    }
    void close() const {
        if (pf(font).contourOpen) f_003fcc14(pf(font).currentElement, 0, 0, 0, sp);
        pf(font).contourOpen = 0;
    }
    void move(s16 x, s16 y) const {
        close();
        pf(font).contourOpen = 1;
        add(x, y, 1);
    }
    void curve(const s16 (&p)[3][2]) const {
        add(p[0][0], p[0][1], 0);
        add(p[1][0], p[1][1], 0);
        add(p[2][0], p[2][1], 1);
    }

    // A value transformed along one axis; its integer part.
    s32 along(s32 v, int axis) const {
        s32 rx = 0, ry = 0;
        StackArgs a(sp, {gaddr(&ry)});
        if (axis == 0)
            f_003fe7a8(font, u32(v) << 16, 1, gaddr(&rx), a.sp);
        else
            f_003fe7a8(font, 1, u32(v) << 16, gaddr(&rx), a.sp);
        return (axis == 0 ? rx : ry) >> 16;
    }

    // ---- hint recording ----
    StemHinter& h() const { return ref<StemHinter>(hints); }
    // Room for `more` entries in a list whose count is `count`; false when it cannot grow.
    bool room(HintList& l, s32 count, s32 more) const {
        if (count + more <= l.capacity) return true;
        s32 capacity = l.capacity;
        while (count + more > capacity) capacity += 20;
        if (capacity > 0x7FFF) return false;
        const u32 list = gaddr(&l);
        const u32 data = lo32(f_003f16c0(h().memory, l.data, 2 * u32(capacity), 0, sp));
        HintList& m = ref<HintList>(list);
        m.data = data;
        m.capacity = s16(capacity);
        return true;
    }
    // Control values of one axis, or the empty mark.
    void record_values(int axis, const Context& c) const {
        HintList& marks = axis ? h().yEdgeStarts : h().xEdgeStarts;
        HintList& empties = axis ? h().yEmptyStarts : h().xEmptyStarts;
        HintList& edges = axis ? h().yEdges : h().xEdges;
        const s32 n = std::min(c.count(axis), TABLE_SIZE);
        const s16 mark = point_count();
        if (n == 0) {
            const s32 at = edges.count + empties.count;
            if (!room(marks, at, 1) || !room(empties, empties.count, 1)) return;
            ptr<s16>(marks.data)[at] = s16(NO_VALUES_MARK);
            ptr<s16>(empties.data)[empties.count++] = mark;
            return;
        }
        for (s32 i = 0; i < n; i++) {
            const s32 at = edges.count + empties.count;
            if (!room(marks, at, 1) || !room(edges, edges.count, 1)) return;
            const s16 v = s16(along(s16(c.entry(axis, i)), axis));
            ptr<s16>(marks.data)[at] = mark;
            ptr<s16>(edges.data)[edges.count++] = v;
        }
    }
    // Extra item 1: stroke edges, pairs of 16-bit values per axis.
    void record_strokes(Program r) const {
        for (int axis = 0; axis < 2; axis++) {
            HintList& values = axis ? h().ySecondaryStemValues : h().xSecondaryStemValues;
            HintList& keys = axis ? h().ySecondaryStemKeys : h().xSecondaryStemKeys;
            const s32 n = r.byte();
            for (s32 k = 0; k < 2 * n && !r.over; k++) {
                const s16 raw = s16(r.u16v());
                if (r.over || !room(values, values.count, 1) || !room(keys, values.count, 1)) return;
                ptr<s16>(keys.data)[values.count] = point_count();
                ptr<s16>(values.data)[values.count++] = s16(along(raw, axis));
            }
        }
    }
    // Extra item 2: edges (width, offset, control value index) per axis.
    void record_edges(Program r) const {
        for (int axis = 0; axis < 2; axis++) {
            const s32 n = r.byte();
            s32 index = 0;
            for (s32 k = 0; k < n && !r.over; k++) {
                const u8 b = r.byte();
                s32 width = 16, offset = 0;
                if (b & 0x80) {
                    index = (b & 63) ? (b & 63) - 1 : r.byte();
                    if (!(b & 0x40)) width = r.byte();
                    offset = r.sbyte();
                    if (offset == 0) offset = s16(r.u16v());
                } else {
                    offset = s32(s8(u8(b << 4))) >> 4;
                    index += b >> 4;
                }
                if (r.over || !edge_room(axis)) return;
                const s16 delta = s16(along(offset, axis));
                StemHinter& t = h();
                s16& count = axis ? t.ySecondaryEdgeCount : t.xSecondaryEdgeCount;
                const u32 at = u32(count);
                ptr<s16>(t.secondaryEdgeLists[SECONDARY_THRESHOLD][axis])[at] = s16(width);
                ptr<s16>(t.secondaryEdgeLists[SECONDARY_DELTA][axis])[at] = delta;
                ptr<s16>(t.secondaryEdgeLists[SECONDARY_REFERENCE][axis])[at] = s16(index);
                ptr<s16>(t.secondaryEdgeLists[SECONDARY_KEY][axis])[at] = point_count();
                count = s16(at + 1);
            }
        }
    }
    // Room for one more secondary edge of an axis: the four lists grow together.
    bool edge_room(int axis) const {
        const s32 count = axis ? h().ySecondaryEdgeCount : h().xSecondaryEdgeCount;
        const s32 capacity = axis ? h().ySecondaryEdgeCapacity : h().xSecondaryEdgeCapacity;
        if (count < capacity) return true;
        const s32 grown = capacity + 20;
        if (grown > 0x7FFF) return false;
        for (u32 l = 0; l < SECONDARY_LISTS; l++) {
            const u32 list = h().secondaryEdgeLists[l][axis];
            h().secondaryEdgeLists[l][axis] = lo32(f_003f16c0(h().memory, list, 2 * u32(grown), 0, sp));
        }
        (axis ? h().ySecondaryEdgeCapacity : h().xSecondaryEdgeCapacity) = s16(grown);
        return true;
    }

    // ---- programs ----
    void element_program(u32 offset, u32 size, s32 sx, s32 sy, s32 ox, s32 oy) {
        const PfrFont& f = pf(font);
        if (depth + 1 >= MAX_NESTING || size == 0) return;
        if (u64(offset) + size > u64(u32(f.gpsSize))) return;
        const u32 memory = f.memory;
        const u32 block = scaler::tracked_alloc(memory, size, sp);
        if (!block) return;
        scaler::seek(pf(font).stream, u32(pf(font).gpsOffset) + offset, sp);
        scaler::read_bytes(pf(font).stream, block, s32(size), sp);
        Interp inner{font, hints, sp, depth + 1};
        inner.run(ptr<u8>(block), offset, size, sx, sy, ox, oy);
        scaler::tracked_free(memory, block, sp);
    }

    void compound_standard(Program& r, u32 count) {
        for (u32 k = 0; k < count && !r.over; k++) {
            const u8 e = r.byte();
            const s32 sx = e & 0x10 ? s32(s16(r.u16v())) << 4 : ONE;
            const s32 sy = e & 0x20 ? s32(s16(r.u16v())) << 4 : ONE;
            Context fresh{};
            s16 x = 0, y = 0;
            standard_point(r, e & 15, fresh, &x, &y);
            const u32 size = e & 0x40 ? r.u16v() : r.byte();
            const u32 offset = e & 0x80 ? r.u24v() : r.u16v();
            if (r.over) return;
            element_program(offset, size, sx, sy, s32(x) << 16, s32(y) << 16);
        }
    }

    void compound_compact(Program& r, u32 count, u32 own_offset) {
        const bool short_scales = pf(font).shortScales != 0;
        s64 running = own_offset;
        for (u32 k = 0; k < count && !r.over; k++) {
            const u8 v = r.byte();
            s32 scale[2], off[2];
            for (int axis = 0; axis < 2; axis++) {
                const u32 code = axis ? (v / 6) % 6 : v % 6;
                scale[axis] = ONE;
                off[axis] = 0;
                if (code == 3 || code == 4)
                    scale[axis] = short_scales ? (s32(r.byte()) * 32 + 32) << 4 : s32(s16(r.u16v())) << 4;
                if (code == 1 || code == 3) off[axis] = r.sbyte();
                if (code == 2 || code == 4) off[axis] = s16(r.u16v());
                if (code == 5) scale[axis] = 0;
            }
            s64 size = 0, offset = 0;
            switch (v / 36) {
                case 0:
                    size = r.byte(), offset = running - size, running = offset;
                    break;
                case 1:
                    size = s64(r.byte()) + 256, offset = running - size, running = offset;
                    break;
                case 2:
                    size = r.u16v(), offset = running - size, running = offset;
                    break;
                case 3: {
                    const u32 w = r.u24v();
                    size = w >> 15, offset = running - s64(w & 0x7FFF);
                    break;
                }
                case 4: {
                    const u32 w = r.u24v();
                    size = w >> 15, offset = w & 0x7FFF;
                    break;
                }
                case 5: {
                    const u32 w = r.u32v();
                    size = w >> 23, offset = w & 0x7FFFFF;
                    break;
                }
                case 6:
                    size = r.u16v(), offset = r.u24v();
                    break;
                default:
                    break;
            }
            if (r.over || offset < 0) return;
            element_program(u32(offset), u32(size), scale[0], scale[1], off[0] << 16, off[1] << 16);
        }
    }

    // Standard control values; false when the counts exceed the tables.
    bool values_standard(Program& r, u8 format, Context& c) {
        u32 nx = 0, ny = 0;
        if (format & 4) {
            const u8 b = r.byte();
            nx = b & 15, ny = b >> 4;
        } else {
            if (format & 1) nx = r.byte();
            if (format & 2) ny = r.byte();
        }
        if (nx > TABLE_SIZE || ny > TABLE_SIZE) return false;
        c.w[CV_X_COUNT] = u16(nx);
        c.w[CV_Y_COUNT] = u16(ny);
        u8 flags = 0;
        u16 value = 0;
        for (u32 i = 0; i < nx + ny; i++) {
            if (i % 8 == 0) flags = r.byte();
            value = (flags >> (i % 8)) & 1 ? r.u16v() : u16(value + r.byte());
            c.w[i < nx ? CV_X + i : CV_Y + (i - nx)] = value;
        }
        return !r.over;
    }

    // Compact control values; false when the counts exceed the tables.
    bool values_compact(Program& r, u8 format, Context& c) {
        u32 nx = 0, ny = 0;
        if ((format & 3) == 1) {
            const u8 b = r.byte();
            nx = b & 15, ny = b >> 4;
        } else if ((format & 3) >= 2) {
            nx = r.byte();
            ny = r.byte();
        }
        const bool repeat_y = format & 4;
        if (nx > TABLE_SIZE || ny + (repeat_y ? 2 : 0) > TABLE_SIZE) return false;
        const bool wide16 = (format & 3) == 3;
        Nibbles n{r};
        u32 flagged = 0;
        u8 flags = 0;
        for (int axis = 0; axis < 2; axis++) {
            const u32 count = axis ? ny : nx;
            s32 sum = 0;
            for (u32 i = 0; i < count; i++) {
                bool wide;
                if (i == 0) {
                    wide = format & (axis ? 0x20 : 0x10);
                } else if (format & 0x40) {
                    if (flagged % 4 == 0) flags = n.nibble();
                    wide = (flags >> (flagged % 4)) & 1;
                    flagged++;
                } else {
                    wide = false;
                }
                s32 delta;
                if (!wide) {
                    delta = n.byte();
                } else if (wide16) {
                    const s32 hi = n.byte();
                    delta = s16(u16(hi << 8 | n.byte()));
                } else {
                    s32 v = s32(n.nibble()) << 8;
                    v |= s32(n.nibble()) << 4;
                    v |= n.nibble();
                    delta = v & 0x800 ? v - 0x1000 : v;
                }
                sum += delta;
                c.w[(axis ? CV_Y : CV_X) + i] = u16(sum);
            }
        }
        n.align();
        if (repeat_y && ny > 0) {
            for (u32 i = ny; i > 0; i--) c.w[CV_Y + i] = c.w[CV_Y + i - 1];
            ny++;
            if (ny % 2 == 1) {
                c.w[CV_Y + ny] = c.w[CV_Y + ny - 1];
                ny++;
            }
        }
        c.w[CV_X_COUNT] = u16(nx);
        c.w[CV_Y_COUNT] = u16(ny);
        return !r.over;
    }

    void records_standard(Program& r, Context& c) {
        s16 cx = c.current(0), cy = c.current(1);
        while (!r.over) {
            const u8 op = r.byte();
            if (r.over) break;
            const u32 hi = op >> 4, lo = op & 15;
            if (hi == 0) break;
            s16 p[3][2];
            switch (hi) {
                case 1:
                    standard_point(r, lo, c, &cx, &cy);
                    if (r.over) return;
                    add(cx, cy, 1);
                    break;
                case 2:
                    cx = s16(c.entry(0, s32(lo)));
                    add(cx, cy, 1);
                    break;
                case 3:
                    cy = s16(c.entry(1, s32(lo)));
                    add(cx, cy, 1);
                    break;
                case 4:
                case 5:
                    standard_point(r, lo, c, &cx, &cy);
                    if (r.over) return;
                    move(cx, cy);
                    break;
                default: {
                    u32 f[3];
                    if (hi == 6) {
                        f[0] = 0xE, f[1] = 0x8, f[2] = 0xB;
                    } else if (hi == 7) {
                        f[0] = 0xB, f[1] = 0x2, f[2] = 0xE;
                    } else {
                        const u8 more = r.byte();
                        f[0] = lo, f[1] = more & 15, f[2] = more >> 4;
                    }
                    for (int k = 0; k < 3; k++) standard_point(r, f[k], c, &p[k][0], &p[k][1]);
                    if (r.over) return;
                    curve(p);
                    cx = p[2][0], cy = p[2][1];
                    break;
                }
            }
        }
    }

    void records_compact(Program& r, Context& c) {
        Nibbles n{r};
        s16 cur[2] = {c.current(0), c.current(1)};
        s16 before[2] = {cur[0], cur[1]};
        auto to = [&](s16 x, s16 y) {
            before[0] = cur[0], before[1] = cur[1];
            cur[0] = x, cur[1] = y;
        };
        while (r.left() && !r.over) {
            const u8 op = n.nibble();
            if (r.over) break;
            if (op <= 5) {
                s16 xy[2] = {cur[0], cur[1]};
                switch (op) {
                    case 0: {
                        const u8 a = n.nibble();
                        s32 k = (a & 7) + 1;
                        if (a & 4) k -= 9;
                        const int axis = a & 8 ? 1 : 0;
                        xy[axis] = table_step(c, axis, k);
                        break;
                    }
                    case 1:
                        xy[0] = s16(cur[0] + s8(n.byte()));
                        break;
                    case 2:
                        xy[1] = s16(cur[1] + s8(n.byte()));
                        break;
                    case 3:
                        xy[0] = s16(cur[0] + n.value12());
                        break;
                    case 4:
                        xy[1] = s16(cur[1] + n.value12());
                        break;
                    default:
                        compact_point(c, n, n.nibble(), xy);
                        break;
                }
                if (r.over) return;
                add(xy[0], xy[1], 1);
                to(xy[0], xy[1]);
                continue;
            }
            if (op == 6) {
                s16 xy[2] = {cur[0], cur[1]};
                compact_point(c, n, n.nibble(), xy);
                if (r.over) return;
                move(xy[0], xy[1]);
                to(xy[0], xy[1]);
                continue;
            }
            // Curves: the three point formats, then the kind.
            u16 formats = 0;
            char kind = 'A';
            switch (op) {
                case 7:
                    formats = fmt(2, 10, 8);
                    break;
                case 8:
                    formats = fmt(8, 10, 2), kind = 'B';
                    break;
                case 9:
                    formats = HORIZONTAL_START.v[n.nibble()];
                    break;
                case 10:
                    formats = VERTICAL_START.v[n.nibble()], kind = 'B';
                    break;
                case 11: {
                    const u8 b = n.byte();
                    formats = fmt(b & 3, (b >> 2 & 3) | (b >> 4 & 3) << 2, (b >> 6 & 3) << 2);
                    break;
                }
                case 12: {
                    const u8 b = n.byte();
                    formats = fmt((b & 3) << 2, (b >> 2 & 3) | (b >> 4 & 3) << 2, b >> 6 & 3);
                    kind = 'B';
                    break;
                }
                case 13:
                    formats = CONTINUING.v[n.nibble()], kind = 'C';
                    break;
                case 14: {
                    // Points 1 and 2 from the low nibble's entry, point 3 from the high nibble's.
                    const u8 b = n.byte();
                    formats = u16((CONTINUING.v[b & 15] & 0xFF) | (CONTINUING.v[b >> 4] & 0xF00));
                    kind = 'C';
                    break;
                }
                default: {
                    const u32 hi = n.nibble();
                    formats = u16(hi << 8 | n.byte());
                    kind = 'C';
                    break;
                }
            }
            s16 p[3][2];
            if (kind == 'C') {
                p[0][0] = s16(cur[0] + (cur[0] - before[0]));
                p[0][1] = s16(cur[1] + (cur[1] - before[1]));
            } else {
                p[0][0] = cur[0], p[0][1] = cur[1];
            }
            compact_point(c, n, formats & 15, p[0]);
            if (kind == 'A') {
                p[1][0] = table_step(c, 0, 0), p[1][1] = p[0][1];
            } else if (kind == 'B') {
                p[1][0] = p[0][0], p[1][1] = table_step(c, 1, 0);
            } else {
                p[1][0] = p[0][0], p[1][1] = p[0][1];
            }
            compact_point(c, n, formats >> 4 & 15, p[1]);
            if (kind == 'A') {
                p[2][0] = p[1][0], p[2][1] = table_step(c, 1, 0);
            } else if (kind == 'B') {
                p[2][0] = table_step(c, 0, 0), p[2][1] = p[1][1];
            } else {
                p[2][0] = p[1][0], p[2][1] = p[1][1];
            }
            compact_point(c, n, formats >> 8 & 15, p[2]);
            if (r.over) return;
            curve(p);
            before[0] = p[1][0], before[1] = p[1][1];
            cur[0] = p[2][0], cur[1] = p[2][1];
        }
    }

    // Extra items: a count, then (size, type, data); the stroke and edge items go to the hints.
    void extra_items(Program& r, bool record) {
        const u32 count = r.byte();
        for (u32 k = 0; k < count && !r.over; k++) {
            const u32 size = r.byte();
            const u32 type = r.byte();
            if (r.over || u32(r.end - r.p) < size) {
                r.over = true;
                return;
            }
            Program item{r.p, r.p + size};
            if (record && type == 1) record_strokes(item);
            if (record && type == 2) record_edges(item);
            r.p += size;
        }
    }

    void run(const u8* program, u32 offset, u32 size, s32 sx, s32 sy, s32 ox, s32 oy) {
        Program r{program, program + size};
        const u8 format = r.byte();
        if (r.over) return;
        const bool compact = pf(font).formatDigit != 0;
        if (format & 0x80) {
            if (format & 0x40) {
                const u32 items = r.byte();
                for (u32 k = 0; k < items && !r.over; k++) {
                    const u32 n = r.byte();
                    r.byte();
                    for (u32 j = 0; j < n; j++) r.byte();
                }
            }
            const u32 count = format & 63;
            if (compact)
                compound_compact(r, count, offset);
            else
                compound_standard(r, count);
            return;
        }
        Context c{};
        const bool ok = compact ? values_compact(r, format, c) : values_standard(r, format, c);
        if (!ok) return;
        if (format & 8) extra_items(r, hints != 0);
        if (r.over) return;

        PfrFont& f = pf(font);
        s32 matrix[4], offset_saved[2];
        std::memcpy(matrix, f.pointMatrix, sizeof matrix);
        std::memcpy(offset_saved, f.pointOffset, sizeof offset_saved);
        f.pointOffset[0] += fixed::mul16(f.pointMatrix[0], ox) + fixed::mul16(f.pointMatrix[2], oy);
        f.pointOffset[1] += fixed::mul16(f.pointMatrix[1], ox) + fixed::mul16(f.pointMatrix[3], oy);
        f.pointMatrix[0] = fixed::mul16(f.pointMatrix[0], sx);
        f.pointMatrix[1] = fixed::mul16(f.pointMatrix[1], sx);
        f.pointMatrix[2] = fixed::mul16(f.pointMatrix[2], sy);
        f.pointMatrix[3] = fixed::mul16(f.pointMatrix[3], sy);

        if (hints) {
            record_values(0, c);
            record_values(1, c);
            h().hintSetCount = s16(h().hintSetCount + 1);
        }
        if (compact)
            records_compact(r, c);
        else
            records_standard(r, c);
        close();
        PfrFont& g = pf(font);
        std::memcpy(g.pointMatrix, matrix, sizeof matrix);
        std::memcpy(g.pointOffset, offset_saved, sizeof offset_saved);
    }
};

u32 load_glyph(u32 font, u32 glyph, u32 width_out, u32 height_out, u32 hints, u32 sp) {
    PfrFont& f = pf(font);
    if (f.boldThickness != 0 && f.loadDone) f.emboldenActive = 1;
    StackArgs a(sp, {0});
    const u32 e = lo32(f_003fd630(f.memory, 0, 0, 0, a.sp));
    pf(font).currentElement = e;
    ref<GlyphElement>(e).curveOrder = 3;
    // A glyph outside the records has no advance (not the last glyph's).
    pf(font).glyphAdvanceX = pf(font).glyphAdvanceY = 0;
    if (glyph < u32(std::max<s32>(pf(font).pfrCharCount, 0)) && pf(font).charRecords) {
        const PfrCharRecord rec = ref<PfrCharRecord>(pf(font).charRecords + 8 * glyph);
        const u32 memory = pf(font).memory;
        const bool inside = rec.size > 0 && u64(rec.offset) + rec.size <= u64(u32(pf(font).gpsSize));
        const u32 block = inside ? scaler::tracked_alloc(memory, rec.size, sp) : 0;
        if (block) {
            scaler::seek(pf(font).stream, u32(pf(font).gpsOffset) + rec.offset, sp);
            scaler::read_bytes(pf(font).stream, block, s32(rec.size), sp);
            Interp run{font, hints, sp, 0};
            run.run(ptr<u8>(block), rec.offset, rec.size, ONE, ONE, 0, 0);
        }
        PfrFont& g = pf(font);
        u32 width = 0;
        if (g.setWidths) {
            const GlyphMetrics& m = ref<GlyphMetrics>(g.setWidths);
            if (s32(glyph) < m.glyphCount) width = ref<u16>(m.advances + 2 * glyph);
        }
        if (g.verticalEscapement) {
            g.glyphAdvanceX = 0;
            g.glyphAdvanceY = width;
        } else {
            g.glyphAdvanceX = width;
            g.glyphAdvanceY = 0;
        }
        const GlyphElement& el = ref<GlyphElement>(e);
        if (el.contourCount <= 0 || g.contourOpen) f_003fcc14(e, 0, 0, 0, sp);
        pf(font).contourOpen = 0;
        if (block) scaler::tracked_free(memory, block, sp);
    }
    PfrFont& g = pf(font);
    GlyphElement& el = ref<GlyphElement>(e);
    const u32 n = el.pointCount > 0 ? u32(el.pointCount) : 0;
    s16* x = ptr<s16>(el.unitX);
    s16* y = ptr<s16>(el.unitY);
    u8* flags = ptr<u8>(el.pointFlags);
    s32 top = n > 0 ? y[0] : 0;
    for (u32 k = 1; k < n; k++) top = std::max<s32>(top, y[k]);
    const u32 t = u16(g.metricsUnits);
    x[n] = 0, y[n] = 0;
    x[n + 1] = s16(g.glyphAdvanceX), y[n + 1] = s16(g.glyphAdvanceY);
    const s32 mid = (s32(x[n]) + s32(x[n + 1])) >> 1;
    x[n + 2] = s16(mid), y[n + 2] = s16(top + s32(t / TOP_MARGIN_DIVISOR));
    x[n + 3] = s16(mid), y[n + 3] = s16(s32(y[n + 2]) - s32(t));
    ref<s16>(width_out) = s16(g.glyphAdvanceX);
    ref<s16>(height_out) = s16(t);
    // Every contour but its first point runs the other way.
    for (s32 c = 0; c < el.contourCount; c++) {
        s32 first = ref<s16>(el.contourFirst + 2 * u32(c)) + 1, last = ref<s16>(el.contourLast + 2 * u32(c));
        if (first < 1 || last >= s32(n)) continue;
        for (; first < last; first++, last--) {
            std::swap(x[first], x[last]);
            std::swap(y[first], y[last]);
            std::swap(flags[first], flags[last]);
        }
    }
    pf(font).currentElement = 0;
    return e;
}

// Guest views of the nibble cursor: a byte address, then a 16-bit phase.
struct GuestNibbles {
    u32 p;
    u16 phase;
};
// A cursor into guest memory has no end of its own (the interpreter bounds the programs it reads):
// the window holds the most bytes one read may take, cut at the end of the address space so that
// its bound never wraps past 0 for a cursor near the top.
Program window(u32 addr, u32 most) {
    const u32 room = 0xFFFFFFFFu - addr;
    const u8* start = ptr<u8>(addr);
    return Program{start, start + std::min(most, room)};
}
// The most bytes a read of the nibble cursor covers: a nibble lies in one byte, a byte may straddle
// two, a 12-bit value with its low byte takes five nibbles, a compact point two such values.
constexpr u32 NIBBLE_BYTES = 1, BYTE_BYTES = 2, VALUE12_BYTES = 3, COMPACT_POINT_BYTES = 6;
// A standard point: a 16-bit value per axis.
constexpr u32 STANDARD_POINT_BYTES = 4;

template <class F>
auto with_nibbles(u32 cursor, u32 most, F f) {
    GuestNibbles& g = ref<GuestNibbles>(cursor);
    const u8* start = ptr<u8>(g.p);
    Program b = window(g.p, most);
    Nibbles n{b, g.phase ? 1 : 0};
    auto result = f(n);
    GuestNibbles& h = ref<GuestNibbles>(cursor);
    h.p += u32(b.p - start);
    h.phase = u16(n.phase);
    return result;
}

}  // namespace

// One point of the standard encoding: byte cursor address, format, context, x result; [sp] y.
GUEST_FN(f_003fdf5c) {
    const u32 cursor = r0;
    const u8* start = ptr<u8>(ref<u32>(cursor));
    Program b = window(ref<u32>(cursor), STANDARD_POINT_BYTES);
    s16 x = 0, y = 0;
    standard_point(b, r1, ref<Context>(r2), &x, &y);
    ref<u32>(cursor) += u32(b.p - start);
    ref<s16>(r3) = x;
    ref<s16>(stack_arg(sp, 0)) = y;
    return ret(0);
}

// Interpret one glyph program: font, bytes, offset in the section, size; [sp] x scale, y scale,
// x offset, y offset (16.16), hint record.
GUEST_FN(f_003ff504) {
    Interp run{r0, stack_arg(sp, 4), sp, 0};
    run.run(ptr<u8>(r1), r2, r3, s32(stack_arg(sp, 0)), s32(stack_arg(sp, 1)), s32(stack_arg(sp, 2)),
            s32(stack_arg(sp, 3)));
    return ret(0);
}

// Load a glyph: font, glyph (record index), advance out, height out; [sp] hint record.
GUEST_FN(f_00402350) { return ret(load_glyph(r0, r1, r2, r3, stack_arg(sp, 0), sp)); }

// Nibble cursor readers: one nibble, one byte, a signed 12-bit value with its 16-bit form.
GUEST_FN(f_003fe090) {
    return ret(with_nibbles(r0, NIBBLE_BYTES, [](Nibbles& n) { return u32(n.nibble()); }));
}
GUEST_FN(f_003fe0c4) {
    return ret(with_nibbles(r0, BYTE_BYTES, [](Nibbles& n) { return u32(n.byte()); }));
}
GUEST_FN(f_003ff1a8) {
    return ret(with_nibbles(r0, VALUE12_BYTES, [](Nibbles& n) { return u32(n.value12()); }));
}

// Table stepping: context, axis, step.
GUEST_FN(f_003fe108) { return ret(u32(s32(table_step(ref<Context>(r0), s32(r1) ? 1 : 0, s32(r2))))); }

// One point of the compact encoding: context, nibble cursor, format, x/y pair (the start).
GUEST_FN(f_003ff284) {
    Context& c = ref<Context>(r0);
    s16* xy = ptr<s16>(r3);
    with_nibbles(r1, COMPACT_POINT_BYTES, [&](Nibbles& n) {
        compact_point(c, n, r2, xy);
        return 0;
    });
    return ret(0);
}
