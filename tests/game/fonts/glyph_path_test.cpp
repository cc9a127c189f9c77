// The glyph path's units on hand-made input: scan conversion rules (sample lines, drop-out, grey
// coverage, degenerate cubic contours), the stem hinter's zones, snap tables, stem fitting and
// edge maps, embedded bitmap row decoding, sub-pixel output sizes, and the glyph loader's refusal
// of malformed glyph records (self-referring composites, oversized point counts and instruction
// lengths, a zero glyph-offset divisor).
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>

#include "game/fonts/stem_hinter.h"
#include "glyph_render_util.h"
#include "tt_glyph.h"

namespace {

using namespace ftest;

struct Memory {
    u32 h = 0;
    Memory() {
        ensure_environment();
        s32 e = 0;
        h = lo32(f_003f11a0(gaddr(&e), 256, 0, 0, sp()));
    }
    ~Memory() { f_003f1468(h, 0, 0, 0, sp()); }
};

// An outline of contours in 26.6 (on-curve points unless flagged).
struct Outline {
    std::vector<s32> x, y;
    std::vector<u8> on;
    std::vector<s16> first, last;
    void contour(std::initializer_list<std::array<s32, 3>> pts) {
        first.push_back(s16(x.size()));
        for (const auto& p : pts) x.push_back(p[0]), y.push_back(p[1]), on.push_back(u8(p[2]));
        last.push_back(s16(x.size() - 1));
    }
    void box(s32 x0, s32 y0, s32 x1, s32 y1) {
        contour({{x0, y0, 1}, {x0, y1, 1}, {x1, y1, 1}, {x1, y0, 1}});
    }
};

struct Raster {
    s32 left = 0, bottom = 0, width = 0, rows = 0, pitch = 0;
    s32 rowDropouts = 0, columnDropouts = 0;
    std::vector<u8> bytes;
    u32 row_crossings(u32 sc, s32 row) const {
        u32 n = 0;
        for (u32 c = ref<u32>(ref<ScanConverter>(sc).rowHeads + 4 * u32(row)); c; c = ref<Crossing>(c).next)
            n++;
        return n;
    }
    // Pixel (column, row) in absolute pixel numbers.
    u32 at(s32 col, s32 row, bool grey) const {
        const s32 i = col - left, j = bottom + rows - 1 - row;
        if (i < 0 || i >= width || j < 0 || j >= rows) return 0;
        return grey ? bytes[size_t(j * pitch + i)] : (bytes[size_t(j * pitch + i / 8)] >> (7 - i % 8)) & 1;
    }
};

Raster rasterise(Memory& m, Outline& o, bool grey, u8 dropout, u8 smart, u8 separate, s32 kind = 2,
                 std::vector<u32>* row_counts = nullptr) {
    StackArgs a(sp(), {gaddr(o.x.data()), gaddr(o.y.data()), gaddr(o.on.data()), grey, u32(kind), dropout,
                       dropout, smart, separate, 0, 0});
    const u32 sc =
        lo32(f_003e92bc(m.h, u32(o.first.size()), gaddr(o.first.data()), gaddr(o.last.data()), a.sp));
    Raster r;
    if (row_counts)
        for (s32 k = -1; k < 3; k++) row_counts->push_back(r.row_crossings(sc, k));
    StackArgs f(sp(), {0, grey ? 1u : 0u, 0, 0});
    f_003ea218(sc, 0, 0, 0, f.sp);
    const ScanConverter& s = ref<ScanConverter>(sc);
    r.left = s.boxLeft, r.bottom = s.boxBottom;
    r.width = s.boxRight - s.boxLeft, r.rows = s.boxTop - s.boxBottom, r.pitch = s.pitch;
    r.rowDropouts = s.rowDropoutsSet, r.columnDropouts = s.columnDropoutsSet;
    r.bytes.assign(ptr<u8>(s.bitmap), ptr<u8>(s.bitmap) + r.pitch * r.rows);
    f_003e834c(sc, 0, 0, 0, sp());
    return r;
}

TEST(ScanConversion, EdgesOnSampleLinesCountOnceAndCentresOnEdgesAreInked) {
    Memory m;
    Outline o;
    o.box(32, 32, 96, 96);  // every edge on a sample line
    std::vector<u32> counts;
    const Raster r = rasterise(m, o, false, 0, 0, 1, 2, &counts);
    EXPECT_EQ(counts, (std::vector<u32>{0, 4, 4, 0}));  // rows -1 to 2: one a side and the edge pair
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.rows, 2);
    for (s32 c : {0, 1})
        for (s32 row : {0, 1}) EXPECT_EQ(r.at(c, row, false), 1u) << c << "," << row;
}

// Every crossing of a slanted edge with a sample line lies where the exact quotient puts it: rows
// at xs + dx * t / dy rounded up on rising edges and down on falling ones, columns at ys + dy * t /
// dx rounded toward zero (t from the lower end to the sample line). Polygons with no vertex on a
// sample line; long edges, steep and shallow ones, both directions, crossings that fall exactly
// on a whole unit.
TEST(ScanConversion, CrossingsOfSlantedEdgesLieWhereTheExactQuotientPutsThem) {
    auto floor_div = [](s64 n, s64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
    auto keys = [](u32 head) {
        std::vector<s32> k;
        for (u32 c = head; c; c = ref<Crossing>(c).next) k.push_back(ref<Crossing>(c).key);
        return k;
    };
    const std::vector<std::vector<std::array<s32, 2>>> polygons = {
        {{0, 0}, {1000, 70}, {130, 2000}},             // shallow, long and steep
        {{0, 0}, {640, 1280}, {1280, 0}},              // slopes 2 and -2: crossings on whole units
        {{-700, 300}, {900, -500}, {20, 1900}},        // negative coordinates
        {{10, 10}, {3000, 10}, {3000, 13}, {10, 13}},  // nearly flat
        {{100, 1}, {101, 4010}, {99, 4010}},           // nearly vertical
    };
    for (size_t n = 0; n < polygons.size(); n++) {
        const auto& poly = polygons[n];
        Memory m;
        Outline o;
        o.first.push_back(0);
        for (const auto& p : poly) o.x.push_back(p[0]), o.y.push_back(p[1]), o.on.push_back(1);
        o.last.push_back(s16(poly.size() - 1));
        StackArgs a(sp(), {gaddr(o.x.data()), gaddr(o.y.data()), gaddr(o.on.data()), 1, 2, 0, 0, 0, 1, 0, 0});
        const u32 sc = lo32(f_003e92bc(m.h, 1, gaddr(o.first.data()), gaddr(o.last.data()), a.sp));
        const ScanConverter& s = ref<ScanConverter>(sc);
        std::map<s32, std::vector<s32>> rows, columns;
        for (size_t e = 0; e < poly.size(); e++) {
            const s32 x0 = poly[e][0], y0 = poly[e][1];
            const s32 x1 = poly[(e + 1) % poly.size()][0], y1 = poly[(e + 1) % poly.size()][1];
            if (y0 != y1) {
                const bool up = y0 < y1;
                const s32 xs = up ? x0 : x1, ys = up ? y0 : y1, xu = up ? x1 : x0, yu = up ? y1 : y0;
                for (s32 k = s32(floor_div(ys - 32 + 63, 64)); 64 * k + 32 <= yu; k++) {
                    const s64 prod = s64(xu - xs) * (64 * k + 32 - ys);
                    const s64 q = up ? -floor_div(-prod, yu - ys) : floor_div(prod, yu - ys);
                    rows[k].push_back(s32(((xs + q) << 1) | (up ? 1 : 0)));
                }
            }
            if (x0 != x1) {
                const bool right = x0 < x1;
                const s32 xs = right ? x0 : x1, ys = right ? y0 : y1, xu = right ? x1 : x0,
                          yu = right ? y1 : y0;
                for (s32 k = s32(floor_div(xs - 32 + 63, 64)); 64 * k + 32 <= xu; k++) {
                    const s64 q = s64(yu - ys) * (64 * k + 32 - xs) / (xu - xs);
                    columns[k].push_back(s32(((ys + q) << 1) | (right ? 1 : 0)));
                }
            }
        }
        for (s32 k = s.firstRow; k <= s.lastRow; k++) {
            std::vector<s32>& want = rows[k];
            std::sort(want.begin(), want.end());
            EXPECT_EQ(keys(ref<u32>(s.rowHeads + 4 * u32(k))), want) << "polygon " << n << " row " << k;
        }
        for (s32 k = s.firstColumn; k <= s.lastColumn; k++) {
            std::vector<s32>& want = columns[k];
            std::sort(want.begin(), want.end());
            EXPECT_EQ(keys(ref<u32>(s.columnHeads + 4 * u32(k))), want) << "polygon " << n << " column " << k;
        }
        f_003e834c(sc, 0, 0, 0, sp());
    }
}

TEST(ScanConversion, DropoutPixelsFollowThePlainAndSmartRules) {
    Memory m;
    struct Case {
        u8 dropout, smart;
        s32 inked_column;  // -1: nothing inked
    };
    for (const Case& c : {Case{0, 0, -1}, Case{1, 0, 0}, Case{1, 1, 1}}) {
        Outline o;
        o.box(40, 0, 90, 256);  // between the centres 32 and 96 on every row
        const Raster r = rasterise(m, o, false, c.dropout, c.smart, 1);
        u32 inked = 0;
        for (s32 row = 0; row < 4; row++)
            for (s32 col = -1; col < 3; col++) inked += r.at(col, row, false);
        if (c.inked_column < 0) {
            EXPECT_EQ(inked, 0u);
            continue;
        }
        EXPECT_EQ(r.rowDropouts, 1);
        for (s32 row = 0; row < 4; row++) EXPECT_EQ(r.at(c.inked_column, row, false), 1u) << int(c.smart);
    }
}

TEST(ScanConversion, GreyCoverageCountsTwoPerSixtyFourthAndExpandsTo255) {
    Memory m;
    Outline o;
    o.box(64, 0, 128, 256);
    const Raster r = rasterise(m, o, true, 0, 0, 1);
    EXPECT_EQ(r.at(1, 1, true), 255u);
    EXPECT_EQ(r.at(0, 1, true), 0u);
    EXPECT_EQ(r.at(2, 1, true), 0u);
    Outline thin;
    thin.box(80, 0, 100, 256);  // 40/126 of pixel 1
    const Raster t = rasterise(m, thin, true, 0, 0, 1);
    EXPECT_EQ(t.at(1, 1, true), u32(2 * 40 + (40 >> 5)));
}

TEST(ScanConversion, OverlappingSliversNeverBreakTheGreyBlend) {
    Memory m;
    Outline o;
    for (int k = 0; k < 6; k++) o.box(70 + k, 10, 75 + k, 50);  // many partial spans in one pixel
    for (int k = 0; k < 6; k++) o.box(0, 70 + k, 256, 73 + k);
    const Raster r = rasterise(m, o, true, 0, 0, 1);
    for (u8 v : r.bytes) EXPECT_LE(v, 255);
    EXPECT_GT(r.width, 0);
}

// The bitmap box spans the crossings' extent: rows' crossings set x and the rows in use, columns'
// crossings (kept for grey) widen y and the columns in use. A sliver between two row centres has
// no row crossing at all: its grey box comes from the columns alone, its plain box is empty.
TEST(ScanConversion, BoxSpansTheCrossingsOfRowsAndColumns) {
    struct Case {
        const char* what;
        s32 x0, y0, x1, y1;
        bool grey;
        s32 left, bottom, width, rows;
    };
    const Case cases[] = {
        // Rows 2..5 (centres 160..352), x 40..300; grey adds columns 1..4 with y 100..400.
        {"box, plain", 40, 100, 300, 400, false, 0, 2, 5, 4},
        {"box, grey", 40, 100, 300, 400, true, 0, 1, 5, 6},
        // No row centre inside y 40..50; column centres 32, 96, 160 inside x 0..200.
        {"sliver, plain", 0, 40, 200, 50, false, 0, 0, 0, 0},
        {"sliver, grey", 0, 40, 200, 50, true, 0, 0, 3, 1},
        // Two boxes far apart in both axes: the box takes the lowest and highest of every list.
        {"two boxes, grey", -300, -200, -100, 90, true, -5, -4, 11, 15},
    };
    for (const Case& c : cases) {
        Memory m;
        Outline o;
        o.box(c.x0, c.y0, c.x1, c.y1);
        if (std::string(c.what).rfind("two", 0) == 0) o.box(200, 300, 330, 650);
        const Raster r = rasterise(m, o, c.grey, 0, 0, 1);
        EXPECT_EQ(r.left, c.left) << c.what;
        EXPECT_EQ(r.bottom, c.bottom) << c.what;
        EXPECT_EQ(r.width, c.width) << c.what;
        EXPECT_EQ(r.rows, c.rows) << c.what;
    }
}

// The client's bitmap allocation, as the text engine gives it: the context is this probe. Every
// size asked must be the whole bitmap's bytes, counted without wrapping: the scan converter's pitch
// times its box's rows, or the glyph result's width times its rows (the sub-pixel output's, one
// byte a pixel). A size that is not ends the operation with SCALER_BAD_SIZE before anything is
// written.
struct AllocationProbe {
    u32 converter = 0, instance = 0;  // the one whose bitmap is asked for
    std::vector<u32> asked;
    std::vector<std::vector<u8>> given;
    u64 whole() const {
        if (converter) {
            const ScanConverter& s = ref<ScanConverter>(converter);
            return u64(u32(s.pitch)) * u64(u32(s.boxTop - s.boxBottom));
        }
        const ScalerInstance& i = ref<ScalerInstance>(instance);
        return u64(i.width) * u64(i.rows);
    }
};
u64 probe_allocate(u32 context, u32 size, u32, u32, u32) {
    AllocationProbe& p = *ptr<AllocationProbe>(context);
    p.asked.push_back(size);
    if (p.whole() != size) scaler::raise(scaler::active(), SCALER_BAD_SIZE, sp());
    p.given.emplace_back(size ? size : 1);
    return gaddr(p.given.back().data());
}
u32 probe_callback() {
    static u32 generation = ~0u, stub = 0;
    if (generation != ktest::load_generation()) {
        generation = ktest::load_generation();
        stub = make_stub("font_test_probe_allocate", &probe_allocate);
    }
    return stub;
}

// A damaged outline can span tens of thousands of pixels both ways: a box of more bytes than 32
// bits count is a bitmap no allocation gives, and the fill ends out of memory without asking for
// (or filling) a wrapped size. The finding's grey box wrapped to 70 MB; a 65536-pixel square wraps
// to nothing; a one-bit box wraps with its eight pixels a byte. A large box that fits is asked for
// whole and filled.
TEST(ScanConversion, BoxesOfMoreBytesThanThirtyTwoBitsCountEndOutOfMemory) {
    ensure_environment();
    struct Case {
        const char* what;
        s32 width, rows;  // pixels of the outline's box
        bool grey;
        s32 error;
    };
    const Case cases[] = {
        {"grey, the finding's box", 40993, 106496, true, SCALER_NO_MEMORY},
        {"grey, exactly 4 GiB", 65536, 65536, true, SCALER_NO_MEMORY},
        {"one-bit", 300000, 120000, false, SCALER_NO_MEMORY},
        {"grey, fits", 3000, 2000, true, 0},
        {"one-bit, fits", 10000, 8000, false, 0},
    };
    for (const Case& c : cases) {
        const u32 h = new_handler(256);
        Outline o;
        o.box(0, 0, 64 * c.width, 64 * c.rows);
        AllocationProbe probe;
        s32 width = 0, rows = 0, pitch = 0;
        u32 bitmap = 0;
        const s32 error = guarded(h, [&] {
            StackArgs a(sp(), {gaddr(o.x.data()), gaddr(o.y.data()), gaddr(o.on.data()), c.grey, 2, 0, 0, 0,
                               1, 0, 0});
            probe.converter =
                lo32(f_003e92bc(h, u32(o.first.size()), gaddr(o.first.data()), gaddr(o.last.data()), a.sp));
            StackArgs f(sp(), {gaddr(&probe), 0, 0, 0});
            f_003ea218(probe.converter, 0, 0, probe_callback(), f.sp);
            const ScanConverter& s = ref<ScanConverter>(probe.converter);
            width = s.boxRight - s.boxLeft, rows = s.boxTop - s.boxBottom, pitch = s.pitch, bitmap = s.bitmap;
            f_003e834c(probe.converter, 0, 0, 0, sp());
        });
        EXPECT_EQ(error, c.error) << c.what;
        if (error) continue;  // the handler went with the error
        // The right edge lies on a pixel boundary, and so do the top's grey column crossings.
        EXPECT_EQ(width, c.width + 1) << c.what;
        EXPECT_EQ(rows, c.rows + (c.grey ? 1 : 0)) << c.what;
        ASSERT_EQ(probe.asked.size(), 1u) << c.what;
        EXPECT_EQ(probe.asked[0], u32(pitch) * u32(rows)) << c.what;
        EXPECT_EQ(bitmap, gaddr(probe.given[0].data())) << c.what;
        const u8 full = c.grey ? 126 : 0xFF;  // the first byte of a row inside the box is covered
        EXPECT_EQ(probe.given[0][size_t(pitch) * size_t(rows / 2)], full) << c.what;
        f_003f1468(h, 0, 0, 0, sp());
    }
}

TEST(ScanConversion, CubicContourWithoutOnCurvePointsIsSkipped) {
    Memory m;
    Outline o;
    o.contour({{0, 0, 0}, {0, 200, 0}, {200, 200, 0}, {200, 0, 0}});
    o.box(300, 32, 400, 160);
    const Raster r = rasterise(m, o, false, 0, 0, 1, 3);
    u32 inked = 0;
    for (s32 row = 0; row < 4; row++)
        for (s32 col = 0; col < 4; col++) inked += r.at(col, row, false);
    EXPECT_EQ(inked, 0u);
    EXPECT_EQ(r.at(5, 1, false), 1u);
}

// ---- stem hinter ----

struct Hinter {
    Memory m;
    u32 h = 0;
    explicit Hinter(s32 upem) { h = lo32(f_003f358c(m.h, u32(upem), 0, 0, sp())); }
    ~Hinter() { f_003f231c(h, 0, 0, 0, sp()); }
    StemHinter& r() const { return ref<StemHinter>(h); }
    void fit(std::vector<s32> blues, s32 fuzz, s32 x_std = 0, std::vector<s32> x_snaps = {}) {
        blues.resize(std::max<size_t>(blues.size(), 1));
        x_snaps.resize(std::max<size_t>(x_snaps.size(), 1));
        const s32 none = 0;
        StackArgs a(sp(), {0, gaddr(blues.data()), u32(x_std), 0, gaddr(x_snaps.data()), gaddr(&none),
                           u32(x_snaps.size() == 1 && x_snaps[0] == 0 ? 0 : x_snaps.size()), 0});
        f_003f39f0(h, u32(blues.size() == 1 && blues[0] == 0 ? 0 : blues.size()), u32(fuzz), 0, a.sp);
    }
};

TEST(StemHinter, ZonesAreScaledSortedAndWidenedWhenTheGlyphHasHints) {
    Hinter h(64);
    f_003f3530(h.h, 1, 1, 0, sp());  // 1.0 in 16.16
    ASSERT_EQ(h.r().yScale, 0x10000);
    h.fit({-15, 0, 500, 515}, 1);
    EXPECT_EQ(h.r().zones[0].lower, -16);
    EXPECT_EQ(h.r().zones[0].upper, 1);
    EXPECT_EQ(h.r().zones[0].flat, 0);
    EXPECT_EQ(h.r().zones[1].lower, 499);
    EXPECT_EQ(h.r().zones[1].upper, 516);
    EXPECT_EQ(h.r().zones[1].flat, 500);
    h.r().hintSetCount = 1;
    h.fit({-15, 0, 500, 515}, 1);
    EXPECT_EQ(h.r().zones[0].upper, 16);
    EXPECT_EQ(h.r().zones[1].lower, 484);
    // More raw values than the table holds are cut to it.
    std::vector<s32> many(40, 10);
    h.fit(many, 0);
    EXPECT_EQ(h.r().blueCount, HINT_BLUE_VALUES);
    // The counts at the tables' ends: full, one more, one less; snap widths alike.
    for (s32 n : {HINT_BLUE_VALUES - 1, HINT_BLUE_VALUES, HINT_BLUE_VALUES + 1}) {
        h.fit(std::vector<s32>(size_t(n), 10), 0);
        EXPECT_EQ(h.r().blueCount, std::min(n, HINT_BLUE_VALUES)) << n << " blue values";
    }
    for (s32 n : {1, HINT_SNAP_WIDTHS - 1, HINT_SNAP_WIDTHS, HINT_SNAP_WIDTHS + 1, 40}) {
        std::vector<s32> snaps(static_cast<size_t>(n));
        for (s32 k = 0; k < n; k++) snaps[size_t(k)] = 20 + k;
        h.fit({-15, 0}, 0, 0, snaps);
        const s32 kept = std::min(n, HINT_SNAP_WIDTHS);
        EXPECT_EQ(h.r().xSnapWidthCount, kept) << n << " snap widths";
        EXPECT_EQ(h.r().xSnapWidths[kept - 1], 20 + kept - 1) << n << " snap widths: the last kept";
    }
}

TEST(StemHinter, SnapTablesMeetBetweenNeighboursAndTakeTheStandardWidth) {
    Hinter h(64);
    f_003f3530(h.h, 1, 1, 0, sp());
    SnapEntry table[HINT_SNAP_ENTRIES];
    s32 count = 0;
    const s32 widths[2] = {100, 110};
    StackArgs a(sp(), {0, gaddr(table), gaddr(&count)});
    f_003f2ca0(h.h, 0x10000, gaddr(widths), 2, a.sp);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(table[0].lo, 84);
    EXPECT_EQ(table[0].hi, 105);
    EXPECT_EQ(table[1].lo, 105);
    EXPECT_EQ(table[1].hi, 126);
    StackArgs b(sp(), {90, gaddr(table), gaddr(&count)});
    f_003f2ca0(h.h, 0x10000, gaddr(widths), 0, b.sp);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(table[0].lo, 67);
    EXPECT_EQ(table[0].hi, 152);
    EXPECT_EQ(table[0].value, 90);
    // Twelve widths and the standard one fit the table.
    std::vector<s32> twelve(12);
    for (int k = 0; k < 12; k++) twelve[size_t(k)] = 200 * (k + 1);
    StackArgs c(sp(), {300, gaddr(table), gaddr(&count)});
    f_003f2ca0(h.h, 0x10000, gaddr(twelve.data()), 12, c.sp);
    EXPECT_EQ(count, 13);
}

TEST(StemHinter, StemsAreFittedAndPointsFollowTheEdgeMap) {
    Hinter h(128);
    f_003f3530(h.h, 1, 1, 0, sp());  // 0.5 in 16.16
    ASSERT_EQ(h.r().xScale, 0x8000);
    const u32 memory = h.m.h;
    const u32 base = h.h;
    for (s16 v : {0, 0}) stems::push(memory, base + offsetof(StemHinter, xEdgeStarts), v, sp());
    for (s16 v : {100, 180}) stems::push(memory, base + offsetof(StemHinter, xEdges), v, sp());
    h.r().hintSetCount = 1;
    h.fit({}, 0);
    ASSERT_EQ(h.r().groupCount, 1);
    const HintGroup& g = ref<HintGroup>(h.r().xGroups);
    const s32* fitted = ptr<s32>(stems::at(h.r(), SLICE_FITTED, g.fittedOffset));
    EXPECT_EQ(fitted[0], 64);
    EXPECT_EQ(fitted[1], 128);

    // An element with points at x = 100, 140, 180 (one contour).
    StackArgs e(sp(), {0});
    const u32 el = lo32(f_003fd630(memory, 0, 0, 0, e.sp));
    f_003fc688(el, 3, 0, 0, sp());
    GlyphElement& ge = ref<GlyphElement>(el);
    ge.pointCount = 3;
    ge.contourCount = 1;
    ge.contourFirst = el + offsetof(GlyphElement, inlineContours);
    ge.contourLast = ge.contourFirst + 16;
    ref<s16>(ge.contourFirst) = 0;
    ref<s16>(ge.contourLast) = 2;
    const s16 xs[7] = {100, 140, 180, 0, 0, 0, 0};
    std::memcpy(ptr<void>(ge.unitX), xs, sizeof xs);
    std::memset(ptr<void>(ge.unitY), 0, sizeof xs);
    f_003f251c(h.h, 3, 4, el, sp());
    const s32* sx = ptr<s32>(ref<GlyphElement>(el).scaledX);
    EXPECT_EQ(sx[0], 64);
    EXPECT_EQ(sx[1], 96);
    EXPECT_EQ(sx[2], 128);
    EXPECT_EQ(h.r().groupCount, 0);
    EXPECT_EQ(h.r().xEdges.count, 0);
    f_003fc5ec(el, 0, 0, 0, sp());
}

// ---- embedded bitmap rows ----

TEST(EmbeddedBitmapRows, SamplesOfEveryDepthBecomeGreyOrBits) {
    Memory m;
    struct Case {
        u32 depth, kind, aligned, max_value, width, rows;
        std::vector<u8> source, expected;
    };
    const Case cases[] = {
        {2, 1, 1, 255, 4, 1, {0x1B}, {0, 85, 170, 255}},
        {4, 1, 0, 126, 2, 1, {0x8F}, {68, 126}},
        {1, 0, 0, 1, 5, 2, {0xFF, 0x80}, {0xF8, 0xF0}},  // second row starts at bit 5 of the first byte
        {2, 0, 1, 1, 12, 1, {0xAA, 0x55, 0xFF}, {0xF0, 0xF0}},
    };
    for (const Case& c : cases) {
        const u32 stream = lo32(f_003eb3e4(m.h, gaddr(c.source.data()), u32(c.source.size()), 0, sp()));
        BitmapGlyphSlot slot{};
        u32 row_bytes = 0;
        StackArgs a(sp(), {c.rows, c.depth, c.kind, c.aligned, gaddr(&row_bytes), c.max_value});
        const u32 image = lo32(f_003e544c(m.h, stream, gaddr(&slot), c.width, a.sp));
        ASSERT_NE(image, 0u);
        EXPECT_EQ(std::vector<u8>(ptr<u8>(image), ptr<u8>(image) + slot.byteSize), c.expected) << c.depth;
        scaler::tracked_free(m.h, image, sp());
        f_003eb298(stream, 0, 0, 0, sp());
    }
}

// ---- sub-pixel output and malformed glyph records, through the render entry ----

// The sub-pixel outputs' sizes follow the fill's: an output of more bytes than 32 bits count ends
// out of memory, no wrapped size asked (each layout at 2^32 bytes: a third of the source's width or
// rows, by the other); one that fits is asked for whole. The source gives no samples (no row
// bytes), so only the sizes are at stake.
TEST(GlyphPath, SubpixelOutputsOfMoreBytesThanThirtyTwoBitsCountEndOutOfMemory) {
    ensure_environment();
    const Bytes bytes = load_file(dejavu("DejaVuSans.ttf"));
    struct Case {
        const char* what;
        fn_t convert;
        u32 flags;
        u32 width, rows;  // of the source
        s32 error;
        u32 out_width, out_rows;
    };
    const u32 third = 3 * (1u << 20) - 6;  // (third + 6) / 3 = 2^20
    const Case cases[] = {
        {"horizontal", f_003e3240, RENDER_LCD_H1, third, 4096, SCALER_NO_MEMORY, 0, 0},
        {"vertical", f_003e298c, RENDER_LCD_V1, 4096, third, SCALER_NO_MEMORY, 0, 0},
        {"sub-pixel flag", f_003e3948, RENDER_SUBPIXEL, third, 4096, SCALER_NO_MEMORY, 0, 0},
        {"horizontal, fits", f_003e3240, RENDER_LCD_H2, 300, 10, 0, 102, 10},
        {"vertical, fits", f_003e298c, RENDER_LCD_V2, 10, 300, 0, 10, 102},
        {"sub-pixel flag, fits", f_003e3948, RENDER_SUBPIXEL, 300, 10, 0, 102, 10},
    };
    for (const Case& c : cases) {
        Face face;
        ASSERT_EQ(face.open(bytes), 0);
        set_size(face, 24, 1);
        AllocationProbe probe;
        probe.instance = face.instance;
        u8 source = 0;
        ScalerInstance& i = face.inst();
        i.width = c.width, i.rows = c.rows, i.rowBytes = 0;
        i.bitmap = gaddr(&source), i.ownsBitmap = 0;
        i.allocCallback = probe_callback(), i.allocClient = gaddr(&probe);
        const s32 error = guarded(face.memory, [&] { c.convert(face.instance, c.flags, 0, 0, sp()); });
        EXPECT_EQ(error, c.error) << c.what;
        if (error) {
            face.memory = face.font = face.instance = 0;  // released by the error
            continue;
        }
        EXPECT_EQ(face.inst().width, c.out_width) << c.what;
        EXPECT_EQ(face.inst().rows, c.out_rows) << c.what;
        ASSERT_EQ(probe.asked.size(), 1u) << c.what;
        EXPECT_EQ(probe.asked[0], c.out_width * c.out_rows) << c.what;
        EXPECT_EQ(face.inst().bitmap, gaddr(probe.given[0].data())) << c.what;
        face.inst().bitmap = 0;
        face.inst().allocCallback = 0;
    }
}

TEST(GlyphPath, SubpixelLayoutsShrinkTheTripledBitmap) {
    ensure_environment();
    const Bytes bytes = load_file(dejavu("DejaVuSans.ttf"));
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    face.inst().greyLevels8 = 1;
    set_size(face, 24, 1);
    const u32 g = 36;  // 'A'
    const Glyph plain = render_ours(face, g, 3, RENDER_GLYPH_INDEX | RENDER_BITMAP);
    for (u32 layout : {RENDER_LCD_H1, RENDER_LCD_H2, RENDER_SUBPIXEL}) {
        // The sub-pixel flag takes its three samples a pixel from the instance's tripled x.
        face.inst().tripleX = layout == RENDER_SUBPIXEL ? 1 : 0;
        const Glyph lcd = render_ours(face, g, 3, RENDER_GLYPH_INDEX | RENDER_BITMAP | layout);
        ASSERT_EQ(lcd.error, 0);
        EXPECT_NEAR(lcd.width, plain.width, 3) << layout;
        EXPECT_EQ(lcd.rows, plain.rows) << layout;
    }
    face.inst().tripleX = 0;
    const Glyph v = render_ours(face, g, 3, RENDER_GLYPH_INDEX | RENDER_BITMAP | RENDER_LCD_V1);
    ASSERT_EQ(v.error, 0);
    EXPECT_EQ(v.width, plain.width);
    EXPECT_NEAR(v.rows, plain.rows, 3);
}

// DejaVu with one glyph record changed.
struct Damaged {
    Bytes bytes = load_file(dejavu("DejaVuSans.ttf"));
    SfntTables t{bytes};
    u32 record(u32 g) const { return t.glyf + t.glyph_offset(g); }
    Glyph rendered(u32 g) {
        ensure_environment();
        Face face;
        EXPECT_EQ(face.open(bytes), 0);
        set_size(face, 16, 1);
        const Glyph r = render_ours(face, g, 0, 139);
        if (r.error) face.memory = face.font = face.instance = 0;  // released by the error
        return r;
    }
    s32 render(u32 g) { return rendered(g).error; }
    // Makes glyph g's record `length` bytes long (the next glyph's start moves with it).
    void set_length(u32 g, u32 length) {
        const u32 end = t.glyph_offset(g) + length;
        u8* at = &bytes[t.loca + (t.long_loca ? 4 : 2) * (g + 1)];
        if (t.long_loca) {
            at[0] = u8(end >> 24), at[1] = u8(end >> 16), at[2] = u8(end >> 8), at[3] = u8(end);
        } else {
            at[0] = u8(end >> 9), at[1] = u8(end >> 1);
        }
    }
};

TEST(GlyphPath, MalformedGlyphRecordsFailCleanly) {
    Damaged self;
    u32 composite = 0;
    for (u32 g = 1; g < 2000 && !composite; g++)
        if (self.t.glyph_length(g) >= 14 && s16(be16(&self.bytes[self.record(g)])) < 0) composite = g;
    ASSERT_NE(composite, 0u);
    const u32 p = self.record(composite) + 10;  // first component: flags, glyph index
    self.bytes[p + 2] = u8(composite >> 8);
    self.bytes[p + 3] = u8(composite);
    EXPECT_EQ(self.render(composite), SCALER_BAD_FONT_DATA);

    Damaged points;
    const u32 a = 36;  // 'A': a simple glyph
    const u32 q = points.record(a);
    const s16 contours = s16(be16(&points.bytes[q]));
    ASSERT_GT(contours, 0);
    const u32 last_end = q + 10 + 2 * u32(contours - 1);
    points.bytes[last_end] = 0xFF;
    points.bytes[last_end + 1] = 0xF0;
    EXPECT_EQ(points.render(a), SCALER_BAD_FONT_DATA);

    Damaged code;
    const u32 length = code.record(a) + 10 + 2 * u32(contours);
    code.bytes[length] = 0x80;
    code.bytes[length + 1] = 0x00;
    EXPECT_EQ(code.render(a), SCALER_BAD_FONT_DATA);
}

// A simple glyph's record cut anywhere inside its coordinates fails as a read past its end; cut to
// exactly the bytes it uses, it renders as the whole record does.
TEST(GlyphPath, GlyphRecordsCutInsideTheirCoordinatesFailCleanly) {
    const u32 a = 36;  // 'A'
    Damaged whole;
    const Bytes& d = whole.bytes;
    const u32 q = whole.record(a);
    const u32 contours = be16(&d[q]);
    u32 p = q + 10 + 2 * contours;
    const u32 n = be16(&d[p - 2]) + 1u;
    p += 2 + be16(&d[p]);
    std::vector<u8> flags;
    while (flags.size() < n) {
        const u8 f = d[p++];
        flags.push_back(f);
        if (f & 8)
            for (u8 r = d[p++]; r > 0; r--) flags.push_back(f);
    }
    flags.resize(n);
    u32 coordinates = 0;
    for (const u8 f : flags)
        coordinates += ((f & 2) ? 1 : (f & 16) ? 0 : 2) + ((f & 4) ? 1 : (f & 32) ? 0 : 2);
    const u32 used = p + coordinates - q;
    ASSERT_LE(used, whole.t.glyph_length(a));
    ASSERT_GT(coordinates, 8u);

    const Glyph reference = whole.rendered(a);
    ASSERT_EQ(reference.error, 0);
    const u32 step = whole.t.long_loca ? 1 : 2;  // short offsets hold even lengths only
    for (u32 length = (used + step - 1) / step * step; length + coordinates >= used; length -= step) {
        Damaged cut;
        cut.set_length(a, length);
        const Glyph g = cut.rendered(a);
        if (length >= used) {
            EXPECT_EQ(g.error, 0) << "length " << length;
            EXPECT_EQ(g.value, reference.value) << "length " << length;
        } else {
            EXPECT_EQ(g.error, SCALER_READ_PAST_END) << "cut by " << used - length;
        }
        if (length < step) break;
    }
}

void divide_by_zero_segment() {
    Memory m;
    const u8 corrections[8] = {};
    const u32 stream = lo32(f_003eb3e4(m.h, gaddr(corrections), 8, 0, sp()));
    SubtableSegment seg[2] = {{5, 10, 0}, {6, 0, 0}};  // divisor (6 - 1) - 5 = 0
    SubtableIndex t{};
    t.memory = m.h;
    t.segmentCount = 2;
    t.segments = gaddr(seg);
    f_003ee858(gaddr(&t), stream, 5, 0, sp());
}

TEST(GlyphPathDeathTest, ZeroGlyphOffsetDivisorIsRefused) {
    EXPECT_EXIT(divide_by_zero_segment(), testing::ExitedWithCode(3), "font scaler error 10025");
}

}  // namespace

namespace {

// ---- stroke glyph readers ----

u32 memory_stream(u32 memory, const std::vector<u8>& bytes) {
    return lo32(f_003eb3e4(memory, gaddr(bytes.data()), u32(bytes.size()), 0, sp()));
}

TEST(StrokeGlyphReaders, HeaderContourRecordsAndNumbers) {
    Memory m;
    // Header: two bytes; the first holds the low bits of every count.
    // byte 1 payload 0b1101011 (plain 1, offset 1, scaled 01, contours 011), continued;
    // byte 2 payload 0b0010101 (plain 0, offset 0, scaled 10, contours 101).
    const std::vector<u8> header{u8(0b1101011 << 1 | 1), u8(0b0010101 << 1)};
    u16 counts[4] = {};
    u32 s = memory_stream(m.h, header);
    f_00411d0c(s, gaddr(counts), 0, 0, sp());
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 1 | 2 << 2);
    EXPECT_EQ(counts[3], 3 | 5 << 3);
    f_003eb298(s, 0, 0, 0, sp());

    const std::vector<u8> record{u8(0b1010011 << 1 | 1), u8(0b0001010 << 1)};
    s16 lengths[2] = {};
    s = memory_stream(m.h, record);
    f_004123ec(s, gaddr(lengths), 0, 0, sp());
    EXPECT_EQ(lengths[0], 0b1010 | 0b0001 << 4);
    EXPECT_EQ(lengths[1], 0b011 | 0b010 << 3);
    f_003eb298(s, 0, 0, 0, sp());

    struct Case {
        std::vector<u8> bytes;
        u32 value;
    };
    for (const Case& c :
         {Case{{7}, 7}, Case{{0xF3, 0x02}, 3 | 2 << 4}, Case{{0xFF, 0xF1, 0xEF}, 15 | 1 << 4 | 0xEFu << 8}}) {
        s = memory_stream(m.h, c.bytes);
        EXPECT_EQ(lo32(f_00411c24(s, 0, 0, 0, sp())), c.value);
        f_003eb298(s, 0, 0, 0, sp());
    }
}

}  // namespace
