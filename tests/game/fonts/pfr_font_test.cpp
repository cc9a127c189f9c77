// PFR font loading on fonts made by a small writer: the logical font matrix, stroke values, the
// physical font record with its extra items (bitmap sizes, font ID, stem snaps, kerning), the
// auxiliary metrics, blue values, standard and compact character records, the character map,
// the font name and the refusal of malformed files.
#include <sys/mman.h>

#include <csetjmp>
#include <cstring>

#include "font_test_util.h"
#include "game/fontformats/pfr_types.h"
#include "game/fonts/stem_hinter.h"
#include "pfr_builder.h"
#include "threads.h"

namespace {

using namespace ftest;
using namespace pfrb;

struct Loaded {
    u32 h = 0;
    Bytes bytes;
    u32 font = 0;
    s32 error = 0;
    explicit Loaded(const Pfr& p, s32 index = 0) : bytes(p.build()) {
        h = new_handler();
        error = guarded(h, [&] {
            const u32 s = lo32(f_003eb47c(h, gaddr(bytes.data()), u32(bytes.size()), 0, sp()));
            font = lo32(f_00402720(h, s, u32(index), 0, sp()));
        });
        if (error) h = 0;
    }
    ~Loaded() {
        if (h) f_003f1468(h, 0, 0, 0, sp());
    }
    PfrFont& f() const { return ref<PfrFont>(font); }
};

TEST(PfrLoad, MatrixRecordsMetricsAndCharacterMap) {
    ensure_environment();
    Pfr p;
    p.logicalTail = {0x04, 12};  // stroke thickness 12 (one byte)
    p.extraItems = {2, 6, 2, 'C', 'v', 'P', 'f', 'r', 0, 5, 3, 0x11, 0, 40, 0, 60};
    p.characters = standard_chars({0x41, 0x42, 0x43, 0x2000});
    Loaded l(p);
    ASSERT_EQ(l.error, 0);
    const PfrFont& f = l.f();
    EXPECT_EQ(f.fontMatrix[0], 0x10000);
    EXPECT_EQ(f.fontMatrix[3], 0x10000) << "the fourth entry loses its sign";
    EXPECT_EQ(f.fontMatrix[1], 0);
    EXPECT_EQ(f.strokeThickness, 12);
    EXPECT_EQ(f.unitRatio, 0x10000u);
    EXPECT_EQ(f.pfrCharCount, 4);
    EXPECT_EQ(f.minCharCode, 0x41);
    EXPECT_EQ(f.maxCharCode, 0x2000);
    EXPECT_EQ(f.blueCount, 2);
    EXPECT_EQ(f.blueValues[0], -10);
    EXPECT_EQ(f.blueValues[1], 500);
    EXPECT_EQ(f.blueShift, 7);
    EXPECT_EQ(f.stdVerticalStem, 80);
    EXPECT_EQ(f.xSnapCount, 1u);
    EXPECT_EQ(f.xSnaps[0], 40);
    EXPECT_EQ(f.ySnaps[0], 60);
    EXPECT_EQ(f.loadDone, 1);
    EXPECT_EQ(lo32(f_003fe288(l.font, 0x2000, 0, 0, sp())), 3u);
    EXPECT_EQ(l.f().lastLookupFound, 1);
    EXPECT_EQ(lo32(f_003fe288(l.font, 0x20, 0, 0, sp())), 0u);
    EXPECT_EQ(l.f().lastLookupFound, 0);
    u32 name = 0;
    ASSERT_EQ(guarded(l.h, [&] { name = lo32(f_003fe820(l.font, 0, 0, 0, sp())); }), 0);
    EXPECT_STREQ(ptr<char>(name), "CvPfr");
    const GlyphMetrics& m = ref<GlyphMetrics>(f.setWidths);
    EXPECT_EQ(ref<u16>(m.advances + 2), 500);
    // Metrics from an auxiliary item of type 7: ascender 700, descender 300, gap 20, max width 900.
    Pfr q = p;
    q.characters = standard_chars({0x41});
    q.aux = {0, 22, 0, 7, 0x02, 0xBC, 0x03, 0x84, 0, 0, 0, 0, 0x01, 0x2C, 0, 20, 0, 0, 0, 0, 0, 1, 0, 0};
    Loaded a(q);
    ASSERT_EQ(a.error, 0);
    EXPECT_EQ(a.f().ascender, 700);
    EXPECT_EQ(a.f().descender, -300);
    EXPECT_EQ(a.f().lineGap, 20);
    EXPECT_EQ(a.f().maxSetWidth, 900u);
    EXPECT_EQ(a.f().auxFlag, 1);
    // Without auxiliary metrics and without 'f' and 'g': three quarters and a quarter of the em.
    Pfr r = q;
    r.aux.clear();
    Loaded c(r);
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(c.f().ascender, 750);
    EXPECT_EQ(c.f().descender, -250);
    EXPECT_EQ(c.f().lineGap, 0);
}

TEST(PfrLoad, CompactRecordsKerningAndBitmapSizes) {
    ensure_environment();
    Pfr p;
    p.digit = '1';
    // Records: code 65 (F bits 0-1 = 2: 16-bit step from 0), width 16-bit, size 100 (16-bit), offset
    // 2000 (16-bit); then flag 0x00 and the byte 0x50: code 66, same width, size 80, offset 2100.
    p.characters = {0, 2, 0x02 | 0x0C | 0x30 | 0x80, 0, 65, 0x02, 0x58, 0, 100, 0x07, 0xD0, 0x00, 0x50};
    // Kerning in two consecutive items: base -10, one-byte codes and adjustments; then bitmaps.
    p.extraItems = {2, 10, 4, 2, 0xFF, 0xF6, 0, 66, 65, 5, 65, 66, 0xF0};
    Bytes bitmaps = {0, 0, 0, 0x00, 1, 12, 12, 0x00, 0, 8, 0, 0, 2};
    p.extraItems.push_back(u8(bitmaps.size()));
    p.extraItems.push_back(1);
    p.extraItems = cat({p.extraItems, bitmaps});
    p.bitmapTables = {66, 3, 0, 10, 65, 3, 0, 20};
    Loaded l(p);
    ASSERT_EQ(l.error, 0);
    const PfrFont& f = l.f();
    ASSERT_EQ(f.pfrCharCount, 2);
    const PfrCharRecord& second = ref<PfrCharRecord>(f.charRecords + 8);
    EXPECT_EQ(second.code, 66);
    EXPECT_EQ(second.size, 80);
    EXPECT_EQ(second.offset, 2100u);
    EXPECT_EQ(ref<u16>(ref<GlyphMetrics>(f.setWidths).advances + 2), 600);
    ASSERT_NE(f.kerning, 0u);
    const KernPairList& k =
        ref<KernPairList>(ref<KernSubtable>(ref<u32>(ref<KernTable>(f.kerning).subtables)).pairs);
    ASSERT_EQ(k.pairCount, 2);
    EXPECT_EQ(ref<KernPair>(k.entries).key, 0u << 16 | 1u);
    EXPECT_EQ(ref<KernPair>(k.entries).value, 230) << "one-byte adjustments are unsigned: -10 + 240";
    EXPECT_EQ(ref<KernPair>(k.entries + 8).key, 1u << 16 | 0u);
    EXPECT_EQ(ref<KernPair>(k.entries + 8).value, -5);
    ASSERT_EQ(f.bitmapSizeCount, 1);
    const PfrBitmapSize& s = ref<PfrBitmapSize>(f.bitmapSizes);
    EXPECT_EQ(s.ppemX, 12);
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(ref<PfrBitmapChar>(s.entries).glyph, 1) << "code 66 is record 1";
    EXPECT_EQ(ref<PfrBitmapChar>(s.entries + 12).glyph, 0);
    EXPECT_EQ(ref<PfrBitmapChar>(s.entries + 12).offset, 20);
}

TEST(PfrLoad, MalformedFilesAreRefused) {
    ensure_environment();
    Pfr p;
    p.characters = standard_chars({0x41});
    {
        Loaded l(p, 1);
        EXPECT_EQ(l.error, SCALER_BAD_FONT_DATA) << "logical font index beyond the directory";
    }
    {
        Bytes b = p.build();
        b[0] = 'X';
        const u32 h = new_handler();
        u32 font = 0;
        EXPECT_EQ(guarded(h,
                          [&] {
                              const u32 s = lo32(f_003eb47c(h, gaddr(b.data()), u32(b.size()), 0, sp()));
                              font = lo32(f_00402720(h, s, 0, 0, sp()));
                          }),
                  SCALER_BAD_FONT_DATA);
    }
    {
        // Twenty blue values and 15 + 15 stem snaps: the tables keep 14 and 12 a direction.
        Pfr q = p;
        q.blues = {20};
        for (int k = 0; k < 20; k++) q.blues.insert(q.blues.end(), {0, u8(k)});
        Bytes snaps = {0xFF};
        for (int k = 0; k < 30; k++) snaps.insert(snaps.end(), {0, u8(k)});
        q.extraItems = cat({{1, u8(snaps.size()), 3}, snaps});
        Loaded l(q);
        ASSERT_EQ(l.error, 0);
        EXPECT_EQ(l.f().blueCount, 14);
        EXPECT_EQ(l.f().blueValues[13], 13);
        EXPECT_EQ(l.f().xSnapCount, 12u);
        EXPECT_EQ(l.f().ySnaps[0], 15);
        EXPECT_EQ(l.f().stdVerticalStem, 80) << "parsing continues after the dropped values";
    }
    {
        // A physical record cut short: its character records run past the record.
        Pfr q = p;
        q.characters = {0, 9, 0, 0x41};
        Loaded l(q);
        EXPECT_EQ(l.error, SCALER_BAD_FONT_DATA);
    }
}

// Embedded bitmaps at 12 pixels per em: an 8x2 bit image, a 20x1 four-bit run image and one of
// image format 3, rendered into an instance.
TEST(PfrBitmaps, DecodedIntoTheInstance) {
    ensure_environment();
    Pfr p;
    p.colorFlags = 0;
    p.characters = standard_chars({65, 66, 67});
    const Bytes sizes = {0, 0, 0, 0, 1, 12, 12, 0, 0, 12, 0, 0, 3};
    p.extraItems = cat({{1, u8(sizes.size()), 1}, sizes});
    p.bitmapTables = {65, 8, 0, 0, 66, 7, 0, 8, 67, 2, 0, 15};
    p.gps = {25, 1, 0xFE, 8, 2, 9, 0xF0, 0x3C, 88, 0x00, 20, 1, 5, 0xF0, 0x23, 0xC0, 0x00, 0};
    Loaded l(p);
    ASSERT_EQ(l.error, 0);
    std::vector<u8> font_block(sizeof(ScalerFont)), inst_block(sizeof(ScalerInstance));
    ScalerFont& sf = *reinterpret_cast<ScalerFont*>(font_block.data());
    ScalerInstance& inst = *reinterpret_cast<ScalerInstance*>(inst_block.data());
    sf.pfr = l.font;
    inst.memory = l.h;
    inst.identity = 1;
    inst.ppemX = inst.ppemY = 12;
    inst.font = gaddr(&sf);
    auto render = [&](u32 code) {
        u32 r = 0;
        EXPECT_EQ(guarded(l.h, [&] { r = lo32(f_003fe86c(gaddr(&inst), code, 0, 0, sp())); }), 0);
        return r;
    };
    ASSERT_EQ(render(65), 1u);
    EXPECT_EQ(inst.width, 8u);
    EXPECT_EQ(inst.rows, 2u);
    EXPECT_EQ(inst.rowBytes, 1u);
    ASSERT_NE(inst.bitmap, 0u);
    EXPECT_EQ(ref<u8>(inst.bitmap + 1), 0x0F) << "the first decoded row is the bottom row";
    EXPECT_EQ(ref<u8>(inst.bitmap), 0xC3) << "an ink run continues into the next row";
    EXPECT_EQ(inst.advance.x, 9 << 16);
    EXPECT_EQ(inst.left, 1 << 6);
    EXPECT_EQ(inst.top, 0) << "y -2 plus height 2";
    EXPECT_EQ(inst.horizontalValid, 1u);
    EXPECT_EQ(inst.verticalValid, 0u);
    ASSERT_EQ(render(66), 1u);
    EXPECT_EQ(inst.width, 20u);
    EXPECT_EQ(ref<u8>(inst.bitmap), 0);
    EXPECT_EQ(ref<u8>(inst.bitmap + 1), 0);
    EXPECT_EQ(ref<u8>(inst.bitmap + 2), 0x70) << "0xF0 0x23: 17 skipped, 3 set";
    EXPECT_EQ(render(67), 0u) << "image format 3 is refused";
    inst.ppemX = 13;
    EXPECT_EQ(render(65), 0u) << "no bitmaps at 13 pixels per em";
    inst.ppemX = 12;
    inst.identity = 0;
    EXPECT_EQ(render(65), 0u) << "only with the identity transform";
}

TEST(PfrBitmaps, RunDecoders) {
    ensure_environment();
    struct State {
        u8 mask, invert;
        u16 pad;
        u32 data;
        s32 remaining, first, second;
    };
    auto runs = [](fn_t decoder, const Bytes& b, s32 pixels) {
        State s{128, 0, 0, gaddr(b.data()), pixels, 0, 0};
        decoder(gaddr(&s), 0, 0, 0, sp());
        return std::pair<s32, s32>(s.first, s.second);
    };
    using R = std::pair<s32, s32>;
    EXPECT_EQ(runs(f_003fe558, {0x35, 0x11}, 100), R(3, 5));
    EXPECT_EQ(runs(f_003fe558, {0xF0, 0x23, 0x11}, 100), R(17, 3));
    EXPECT_EQ(runs(f_003fe558, {0x23, 0x00, 0x14, 0x11}, 100), R(3, 7));
    EXPECT_EQ(runs(f_003fe5cc, {200, 0, 100, 7, 1, 1}, 1000), R(300, 7));
    EXPECT_EQ(runs(f_003fe480, {0xF0}, 8), R(4, 4));
    EXPECT_EQ(runs(f_003fe558, {0x35}, 6), R(3, 3)) << "runs stop at the pixels left";
}

}  // namespace

// ---- glyph programs ----

namespace {

using P = std::pair<s32, s32>;

struct Outline {
    s32 error = 0;
    s16 advance = 0, height = 0;
    std::vector<std::pair<P, int>> points;  // (x, y), on-curve flag, in program order
    std::vector<s32> contourSizes;
    P phantom[4];
};

Outline outline(const Loaded& l, u32 glyph, u32 hints = 0) {
    Outline o;
    u32 e = 0;
    o.error = guarded(l.h, [&] {
        StackArgs a(sp(), {hints});
        e = lo32(f_00402350(l.font, glyph, gaddr(&o.advance), gaddr(&o.height), a.sp));
    });
    if (o.error) return o;
    const GlyphElement& el = ref<GlyphElement>(e);
    auto pt = [&](s32 k) {
        return std::pair{P{ref<s16>(el.unitX + 2 * u32(k)), ref<s16>(el.unitY + 2 * u32(k))},
                         int(ref<u8>(el.pointFlags + u32(k)))};
    };
    for (s32 c = 0; c < el.contourCount; c++) {
        const s32 first = ref<s16>(el.contourFirst + 2 * u32(c)),
                  last = ref<s16>(el.contourLast + 2 * u32(c));
        o.points.push_back(pt(first));
        for (s32 k = last; k > first; k--) o.points.push_back(pt(k));
        o.contourSizes.push_back(last - first + 1);
    }
    for (int k = 0; k < 4; k++) o.phantom[k] = pt(el.pointCount + k).first;
    f_003fc5ec(e, 0, 0, 0, sp());
    return o;
}

using Pts = std::vector<std::pair<P, int>>;

}  // namespace

TEST(PfrGlyph, SimpleProgramsTablesAndPhantomPoints) {
    ensure_environment();
    Pfr p;
    set_programs(p, {
                        // Move (100, 200) and line to (300, 200), 16-bit coordinates.
                        {0x00, 0x45, 0, 100, 0, 200, 0x15, 0x01, 0x2C, 0, 200, 0x00},
                        // Tables x {100, 150}, y {200}; move to the first entries, a horizontal
                        // line to x entry 1, a vertical line to y entry 5 (beyond the table: 0),
                        // then a curve with 16-bit points and a relative byte step.
                        {0x03, 2,    1,    0x05, 0,  100, 50, 0,    200, 0x40, 0, 0,  0x21,
                         0x35, 0x85, 0x5E, 0,    10, 0,   20, 0xF6, 0,   30,   0, 40, 0x00},
                    });
    Loaded l(p);
    ASSERT_EQ(l.error, 0);
    Outline a = outline(l, 0);
    ASSERT_EQ(a.error, 0);
    EXPECT_EQ(a.points, (Pts{{{100, 200}, 1}, {{300, 200}, 1}}));
    EXPECT_EQ(a.contourSizes, (std::vector<s32>{2}));
    EXPECT_EQ(a.advance, 500);
    EXPECT_EQ(a.height, 1000);
    EXPECT_EQ(a.phantom[0], (P{0, 0}));
    EXPECT_EQ(a.phantom[1], (P{500, 0}));
    EXPECT_EQ(a.phantom[2], (P{250, 300})) << "a tenth of the units above the top";
    EXPECT_EQ(a.phantom[3], (P{250, -700}));

    Outline b = outline(l, 1);
    ASSERT_EQ(b.error, 0);
    EXPECT_EQ(
        b.points,
        (Pts{{{100, 200}, 1}, {{150, 200}, 1}, {{150, 0}, 1}, {{10, 20}, 0}, {{0, 20}, 0}, {{30, 40}, 1}}))
        << "the curve's second point steps x by -10 from the first point's 10";

    // A glyph beyond the records: no points, the phantom points alone.
    Outline c = outline(l, 7);
    ASSERT_EQ(c.error, 0);
    EXPECT_TRUE(c.points.empty());
    EXPECT_EQ(c.phantom[1], (P{0, 0}));
}

TEST(PfrGlyph, CompoundGlyphsPlaceTheirElements) {
    ensure_environment();
    Pfr p;
    const Bytes square = {0x00, 0x45, 0, 0, 0, 0, 0x15, 0, 10, 0, 0, 0x15, 0, 10, 0, 10, 0x00};  // 17 bytes
    Bytes gps = square;
    // Glyph 1: two elements E = 0x05 (16-bit positions, 8-bit size, 16-bit offset) at (0, 0) and
    // (100, 50).
    Bytes compound = {0x82, 0x05, 0, 0, 0, 0, 17, 0, 0, 0x05, 0, 100, 0, 50, 17, 0, 0};
    // Glyph 2: one element scaled 2.0 along x (8192 / 4096) at (0, 0).
    Bytes scaled = {0x81, 0x15, 0x20, 0x00, 0, 0, 0, 0, 17, 0, 0};
    // Glyph 3: a compound naming itself (offset 17 + 17 + 11 = 45, size 11).
    Bytes itself = {0x81, 0x05, 0, 0, 0, 0, 11, 0, 45};
    itself.resize(11, 0);
    set_programs(p, {square, compound, scaled, itself});
    Loaded l(p);
    ASSERT_EQ(l.error, 0);
    Outline a = outline(l, 1);
    ASSERT_EQ(a.error, 0);
    EXPECT_EQ(
        a.points,
        (Pts{{{0, 0}, 1}, {{10, 0}, 1}, {{10, 10}, 1}, {{100, 50}, 1}, {{110, 50}, 1}, {{110, 60}, 1}}));
    EXPECT_EQ(a.contourSizes, (std::vector<s32>{3, 3}));
    Outline b = outline(l, 2);
    ASSERT_EQ(b.error, 0);
    EXPECT_EQ(b.points, (Pts{{{0, 0}, 1}, {{20, 0}, 1}, {{20, 10}, 1}}));
    Outline c = outline(l, 3);
    EXPECT_EQ(c.error, 0) << "a program placing itself stops at the nesting limit";
    EXPECT_TRUE(c.points.empty());
    // The matrix is back to the font's after the scaled element.
    EXPECT_EQ(l.f().pointMatrix[0], 0x10000);
    EXPECT_EQ(l.f().pointOffset[0], 0);
}

TEST(PfrGlyph, MalformedProgramsStopWithoutHarm) {
    ensure_environment();
    Pfr p;
    set_programs(p, {
                        {0x01, 65, 0xFF},                           // 65 x values: more than the table holds
                        {0x00, 0x45, 0, 100, 0, 200, 0x15, 0x01},   // cut inside a line's point
                        {0x81, 0x05, 0, 0, 0, 0, 200, 0xFF, 0xF0},  // element beyond the strings
                    });
    Loaded l(p);
    ASSERT_EQ(l.error, 0);
    for (u32 g = 0; g < 3; g++) {
        Outline o = outline(l, g);
        EXPECT_EQ(o.error, 0) << g;
        EXPECT_LE(o.points.size(), 1u) << g;
    }
    EXPECT_EQ(outline(l, 1).points, (Pts{{{100, 200}, 1}})) << "the move before the cut stands";
}

TEST(PfrGlyph, HintsAreRecordedForTheStemHinter) {
    ensure_environment();
    Pfr p;
    // x values {100, 140}, no y values; extra items: type 1 (one x stroke pair 10..30, no y) and
    // type 2 (x: one entry with index 1, width byte 20, offset byte 5; y: one short entry 0x13:
    // width 16, offset 3, index 0 + 1).
    Bytes hinted = {0x09, 2, 0x01, 0, 100, 40, 2, 6, 1, 1, 0, 10, 0, 30, 0, 6, 2, 1, 0x82, 20, 5, 1, 0x13};
    hinted = cat({hinted, {0x45, 0, 0, 0, 0, 0x15, 0, 50, 0, 0, 0x00}});
    set_programs(p, {hinted, {0x00, 0x00}});
    Loaded l(p);
    ASSERT_EQ(l.error, 0);
    u32 hinter = 0;
    ASSERT_EQ(guarded(l.h, [&] { hinter = lo32(f_003f358c(l.h, 1000, 0, 0, sp())); }), 0);
    Outline o = outline(l, 0, hinter);
    ASSERT_EQ(o.error, 0);
    ASSERT_EQ(o.points.size(), 2u);
    const StemHinter& h = ref<StemHinter>(hinter);
    ASSERT_EQ(h.xEdges.count, 2);
    EXPECT_EQ(stems::items(h.xEdges)[0], 100);
    EXPECT_EQ(stems::items(h.xEdges)[1], 140);
    EXPECT_EQ(stems::items(h.xEdgeStarts)[0], 0);
    EXPECT_EQ(h.yEdges.count, 0);
    ASSERT_EQ(h.yEmptyStarts.count, 1);
    EXPECT_EQ(stems::items(h.yEdgeStarts)[0], s16(0xFC19));
    EXPECT_EQ(h.hintSetCount, 1);
    ASSERT_EQ(h.xSecondaryStemValues.count, 2);
    EXPECT_EQ(stems::items(h.xSecondaryStemValues)[0], 10);
    EXPECT_EQ(stems::items(h.xSecondaryStemValues)[1], 30);
    ASSERT_EQ(h.xSecondaryEdgeCount, 1);
    EXPECT_EQ(ref<s16>(h.secondaryEdgeLists[SECONDARY_THRESHOLD][0]), 20);
    EXPECT_EQ(ref<s16>(h.secondaryEdgeLists[SECONDARY_DELTA][0]), 5);
    EXPECT_EQ(ref<s16>(h.secondaryEdgeLists[SECONDARY_REFERENCE][0]), 1);
    ASSERT_EQ(h.ySecondaryEdgeCount, 1);
    EXPECT_EQ(ref<s16>(h.secondaryEdgeLists[SECONDARY_THRESHOLD][1]), 16);
    EXPECT_EQ(ref<s16>(h.secondaryEdgeLists[SECONDARY_DELTA][1]), 3);
    EXPECT_EQ(ref<s16>(h.secondaryEdgeLists[SECONDARY_REFERENCE][1]), 1);
    // The fitting step takes what was recorded: one group, its x stem on whole pixels.
    f_003f3530(hinter, 20, 20, 0, sp());
    const s32 none = 0;
    StackArgs a(sp(), {0, gaddr(&none), 0, 0, gaddr(&none), gaddr(&none), 0, 0});
    ASSERT_EQ(guarded(l.h, [&] { f_003f39f0(hinter, 0, 0, 0, a.sp); }), 0);
    EXPECT_EQ(ref<StemHinter>(hinter).groupCount, 1);
    f_003f231c(hinter, 0, 0, 0, sp());
}

TEST(PfrCompact, NibbleReadersAndTableStepping) {
    ensure_environment();
    struct Cursor {
        u32 p;
        u16 phase;
    };
    const u8 bytes[] = {0x7F, 0xF0, 0x05, 0x80, 0xAB, 0xCD};
    Cursor c{gaddr(bytes), 0};
    EXPECT_EQ(s32(lo32(f_003ff1a8(gaddr(&c), 0, 0, 0, sp()))), 2047);
    EXPECT_EQ(c.phase, 1);
    EXPECT_EQ(s32(lo32(f_003ff1a8(gaddr(&c), 0, 0, 0, sp()))), 1152) << "0x005 is a prefix: 5 * 256 - 128";
    EXPECT_EQ(lo32(f_003fe090(gaddr(&c), 0, 0, 0, sp())), 0xAu);
    EXPECT_EQ(lo32(f_003fe0c4(gaddr(&c), 0, 0, 0, sp())), 0xBCu) << "a byte across the byte boundary";
    EXPECT_EQ(c.p, gaddr(bytes) + 5);

    u16 ctx[134] = {};
    ctx[0] = 3, ctx[1] = 100, ctx[2] = 200, ctx[3] = 300;  // x table
    ctx[130] = 150, ctx[132] = 100;                        // current and previous x
    auto step = [&](s32 k) { return s32(lo32(f_003fe108(gaddr(ctx), 0, u32(k), 0, sp()))); };
    EXPECT_EQ(step(1), 200);
    EXPECT_EQ(step(2), 300);
    EXPECT_EQ(step(5), 300) << "at most the last entry";
    EXPECT_EQ(step(-1), 100);
    EXPECT_EQ(step(0), 200) << "previous below current: forwards";
    ctx[132] = 180;
    EXPECT_EQ(step(0), 100);
    ctx[130] = 300;
    EXPECT_EQ(step(1), 300) << "nothing beyond: the current coordinate";
    EXPECT_EQ(s32(lo32(f_003fe108(gaddr(ctx), 1, 1, 0, sp()))), 0) << "empty y table: current y";

    // Compact point: format 1 on x with the nibble 8 keeps the current x; y format 3 adds a 12-bit
    // value (256, no prefix).
    const u8 point[] = {0x81, 0x00};
    Cursor d{gaddr(point), 0};
    ctx[130] = 150;
    s16 xy[2] = {7, 9};
    f_003ff284(gaddr(ctx), gaddr(&d), 1 | 3 << 2, gaddr(xy), sp());
    EXPECT_EQ(xy[0], 150);
    EXPECT_EQ(xy[1], 256);
    EXPECT_EQ(ctx[132], 150) << "the current x became the previous one";
}

// One page whose last byte ends where the memory that follows cannot be read: the topmost page
// that can be mapped (a cursor's window that is not cut there wraps past address 0), or an
// ordinary page before a page that may not be read. Null when no such page is free.
struct EdgePage {
    u8* page = nullptr;
    size_t size = 0;
    EdgePage(bool top) {
        const u32 bytes = 4096;
        if (top) {
            // The last 64 KiB below the end of a 32-bit process's address space.
            for (u32 a = 0xFFFFF000u; a >= 0xFFFF0000u && !page; a -= bytes) {
                void* m = mmap(reinterpret_cast<void*>(a), bytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
                if (m == MAP_FAILED) continue;
                if (m != reinterpret_cast<void*>(a)) {
                    munmap(m, bytes);
                    continue;
                }
                page = static_cast<u8*>(m), size = bytes;
            }
            return;
        }
        void* m = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        page = static_cast<u8*>(m), size = 2 * bytes;
        mprotect(page + bytes, bytes, PROT_NONE);
    }
    ~EdgePage() {
        if (page) munmap(page, size);
    }
    // The bytes placed so that their last one is the page's last readable byte.
    u32 place(const Bytes& b) const {
        u8* at = page + 4096 - b.size();
        std::memcpy(at, b.data(), b.size());
        return gaddr(at);
    }
};

TEST(PfrCompact, CursorReadsEndWhereTheirBytesEnd) {
    ensure_environment();
    struct Cursor {
        u32 p;
        u16 phase;
    };
    enum Reader { NIBBLE, BYTE, VALUE12, COMPACT_POINT, STANDARD_POINT };
    struct Case {
        const char* what;
        Reader reader;
        u16 phase;
        Bytes bytes;
        u32 format;  // of the points: bits 0-1 x, bits 2-3 y
        s32 x, y;    // the result (x alone for the nibble cursor's readers)
        u32 advance;
        u16 phase_after;
    };
    // clang-format off
    const Case cases[] = {
        {"high nibble", NIBBLE, 0, {0xA5}, 0, 0xA, 0, 0, 1},
        {"low nibble", NIBBLE, 1, {0xA5}, 0, 0x5, 0, 1, 0},
        {"aligned byte", BYTE, 0, {0xAB}, 0, 0xAB, 0, 1, 0},
        {"byte across two", BYTE, 1, {0xAB, 0xCD}, 0, 0xBC, 0, 1, 1},
        {"12-bit value", VALUE12, 0, {0x7F, 0xF0}, 0, 2047, 0, 1, 1},
        {"prefix and its byte", VALUE12, 1, {0xF0, 0x05, 0x80}, 0, 1152, 0, 3, 0},
        {"negative prefix, byte across two", VALUE12, 0, {0xFF, 0xF8, 0x10}, 0, -256 - 127, 0, 2, 1},
        // x: the nibble 8 keeps the current 150; y: 0x100.
        {"compact point, nibble and value", COMPACT_POINT, 0, {0x81, 0x00}, 1 | 3 << 2, 150, 256, 2, 0},
        // x: 0x005 then the byte 0x80; y: 0x005 then the byte 0x7F.
        {"compact point, two prefixed values", COMPACT_POINT, 1, {0x00, 0x05, 0x80, 0x00, 0x57, 0xF0},
         3 | 3 << 2, 150 + 1152, 1407, 5, 1},
        {"standard point, two 16-bit values", STANDARD_POINT, 0, {0x01, 0x02, 0x03, 0x04}, 1 | 1 << 2,
         0x0102, 0x0304, 4, 0},
    };
    // clang-format on
    bool top_tried = false;
    for (bool top : {false, true}) {
        EdgePage page(top);
        if (!page.page) continue;
        top_tried |= top;
        for (const Case& t : cases) {
            SCOPED_TRACE(std::string(t.what) +
                         (top ? " at the top of the address space" : " before a guard page"));
            const u32 at = page.place(t.bytes);
            Cursor c{at, t.phase};
            u16 ctx[134] = {};
            ctx[130] = 150;
            s16 xy[2] = {7, 9};
            s32 got = 0;
            switch (t.reader) {
                case NIBBLE:
                    got = s32(lo32(f_003fe090(gaddr(&c), 0, 0, 0, sp())));
                    break;
                case BYTE:
                    got = s32(lo32(f_003fe0c4(gaddr(&c), 0, 0, 0, sp())));
                    break;
                case VALUE12:
                    got = s32(lo32(f_003ff1a8(gaddr(&c), 0, 0, 0, sp())));
                    break;
                case COMPACT_POINT:
                    f_003ff284(gaddr(ctx), gaddr(&c), t.format, gaddr(xy), sp());
                    break;
                case STANDARD_POINT: {
                    StackArgs a(sp(), {gaddr(&xy[1])});
                    f_003fdf5c(gaddr(&c.p), t.format, gaddr(ctx), gaddr(&xy[0]), a.sp);
                    break;
                }
            }
            if (t.reader <= VALUE12) {
                EXPECT_EQ(got, t.x);
            } else {
                EXPECT_EQ(xy[0], t.x);
                EXPECT_EQ(xy[1], t.y);
            }
            EXPECT_EQ(c.p - at, t.advance);
            if (t.reader != STANDARD_POINT) EXPECT_EQ(c.phase, t.phase_after);
        }
    }
    if (!top_tried) GTEST_SKIP() << "no page free in the last 64 KiB of the address space";
}

TEST(PfrCompact, CompactProgramsAndCompounds) {
    ensure_environment();
    Pfr p;
    // Simple compact program: counts form 1 (x 2, y 1); first x and y values 8-bit; values as
    // nibbles: x 100, +50 -> {100, 150}; y 200. Records (nibbles): 6 move with format 0xA (byte
    // steps on both axes: x byte 0x00 = table step +1 from 0 -> 100, y byte 0x00 -> 200), 1 line
    // x + 0x14 = 120, 2 line y - 10, 7 curve of kind A with the fixed formats.
    Bytes simple = {0x01, 0x12, 0x64, 0x32, 0xC8,
                    // 6 A 00 00 | 1 14 | 2 F6 | 7 ...
                    0x6A, 0x00, 0x00, 0x11, 0x42, 0xF6, 0x70, 0x00, 0x00, 0x00, 0x00};
    Pfr q = p;
    set_programs(q, {simple});
    q.digit = '0';
    Loaded l(q);
    ASSERT_EQ(l.error, 0);
    l.f().formatDigit = 1;
    Outline o = outline(l, 0);
    ASSERT_EQ(o.error, 0);
    ASSERT_GE(o.points.size(), 3u);
    EXPECT_EQ(o.points[0], (std::pair{P{100, 200}, 1}));
    EXPECT_EQ(o.points[1], (std::pair{P{120, 200}, 1}));
    EXPECT_EQ(o.points[2], (std::pair{P{120, 190}, 1}));
    ASSERT_EQ(o.points.size(), 6u);
    // The curve: point 1 steps x to the next table entry after the context's x (100, which the
    // relative lines left alone); points 2 and 3 find no entry beyond and step y to 200.
    EXPECT_EQ(o.points[3], (std::pair{P{150, 190}, 0}));
    EXPECT_EQ(o.points[4], (std::pair{P{150, 200}, 0}));
    EXPECT_EQ(o.points[5], (std::pair{P{150, 200}, 1}));

    // Compact compounds: V = 0 places an element whose size is the next byte right before the
    // compound's own program; V = 3 + 4 * 36 reads a scale and a signed x offset, then a 24-bit
    // size (top 9 bits) and offset (low 15 bits).
    const Bytes square = {0x01, 0x00, 0x60, 0x10, 0xA2, 0x0A};  // move, x + 10, y + 10
    Pfr r = p;
    Bytes compound = {0x82, 0x00, 6, 3 + 4 * 36, 0x20, 0x00, 0x05, 0x03, 0x00, 0x00};
    set_programs(r, {square, compound});
    Loaded m(r);
    ASSERT_EQ(m.error, 0);
    m.f().formatDigit = 1;
    Outline base = outline(m, 0);
    ASSERT_EQ(base.error, 0);
    ASSERT_EQ(base.points, (Pts{{{0, 0}, 1}, {{10, 0}, 1}, {{10, 10}, 1}}));
    Outline two = outline(m, 1);
    ASSERT_EQ(two.error, 0);
    ASSERT_EQ(two.points.size(), 6u) << "both elements";
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(two.points[size_t(k)], base.points[size_t(k)]);
        // Scale 0x2000 / 4096 = 2 along x, offset 5.
        EXPECT_EQ(two.points[size_t(k) + 3].first.first, 2 * base.points[size_t(k)].first.first + 5);
        EXPECT_EQ(two.points[size_t(k) + 3].first.second, base.points[size_t(k)].first.second);
    }
}
