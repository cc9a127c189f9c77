// PFR font loading on fonts made by a small writer: the logical font matrix, stroke values, the
// physical font record with its extra items (bitmap sizes, font ID, stem snaps, kerning), the
// auxiliary metrics, blue values, standard and compact character records, the character map,
// the font name and the refusal of malformed files.
#include <csetjmp>
#include <cstring>

#include "font_test_util.h"
#include "game/fontformats/pfr_types.h"
#include "threads.h"

namespace {

using namespace ftest;

void put(Bytes& b, u32 v, int n) {
    for (int k = n - 1; k >= 0; k--) b.push_back(u8(v >> (8 * k)));
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Pfr {
    char digit = '0';
    s32 matrix[4] = {256, 0, 0, -256};
    Bytes logicalTail = {0};  // flags byte and what it announces
    u16 outlineResolution = 1000, metricsResolution = 1000;
    u8 physicalFlags = 0x80 | 0x02 | 0x10 | 0x20;  // extra items, 16-bit codes, sizes, offsets
    Bytes extraItems;                              // count, then items
    Bytes aux;
    Bytes blues = {2, 0xFF, 0xF6, 0x01, 0xF4};  // two values: -10, 500
    Bytes characters;                           // count and records
    Bytes bitmapTables;                         // behind the physical font record
    Bytes gps = Bytes(16, 0);                   // the glyph program strings
    u8 colorFlags = 1;

    Bytes build() const {
        const u32 directory = 64;
        const u32 logical = directory + 2 + 5;
        Bytes logical_record;
        for (s32 e : matrix) put(logical_record, u32(e), 3);
        logical_record = cat({logical_record, logicalTail});
        Bytes physical;
        put(physical, 7, 2);
        put(physical, outlineResolution, 2);
        put(physical, metricsResolution, 2);
        for (s32 v : {0, -200, 1000, 800}) put(physical, u32(v), 2);
        physical.push_back(physicalFlags);
        if (!(physicalFlags & 4)) put(physical, 500, 2);
        if (physicalFlags & 0x80) physical = cat({physical, extraItems});
        put(physical, u32(aux.size()), 3);
        physical = cat({physical, aux, blues, {3, 5}});
        put(physical, 80, 2);
        put(physical, 90, 2);
        physical = cat({physical, characters});
        const u32 physical_at = logical + u32(logical_record.size()) + 5;
        put(logical_record, u32(physical.size()), 2);
        put(logical_record, physical_at, 3);
        Bytes head = {'P', 'F', 'R', u8(digit), 0, 1, 0x0D, 0x0A, 0, 58};
        head.resize(43, 0);
        const u32 gps_at = physical_at + u32(physical.size()) + u32(bitmapTables.size());
        head[12] = 0, head[13] = u8(directory);
        head[22] = 0xFF, head[23] = 0xFF;
        head[32] = 0, head[33] = 0, head[34] = 16;
        head[35] = u8(gps_at >> 16), head[36] = u8(gps_at >> 8), head[37] = u8(gps_at);
        head[42] = colorFlags;
        head.resize(directory, 0);
        put(head, 1, 2);
        put(head, u32(logical_record.size()), 2);
        put(head, logical, 3);
        return cat({head, logical_record, physical, bitmapTables, gps});
    }
};

// Standard character records: count, then code (2), size (2), offset (3).
Bytes standard_chars(std::initializer_list<u32> codes) {
    Bytes b;
    put(b, u32(codes.size()), 2);
    u32 offset = 0;
    for (u32 c : codes) {
        put(b, c, 2);
        put(b, 4, 2);
        put(b, offset, 3);
        offset += 4;
    }
    return b;
}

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
