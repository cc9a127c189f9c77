// Instances, sizing and the TrueType hinting state: font-unit scaling (AxisScale and the control
// values), the state's size changes, instance creation and release, the transform and size
// operation with its line metrics (against FreeType on DejaVu), and the embedded bitmap strike
// index on a hand-made location table, with a scaling table in a font.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <csetjmp>

#include "font_test_util.h"
#include "game/fontformats/tt_context.h"
#include "threads.h"
#include "type1_builder.h"

namespace {

using namespace ftest;

AxisScale axis(u32 ppem, u32 upem) {
    AxisScale a{};
    f_003ee9c4(ppem, upem, gaddr(&a), 0, sp());
    return a;
}

TEST(AxisScaleTest, ReducesBySharedPowersOfTwo) {
    ensure_environment();
    const AxisScale a = axis(12, 2048);
    EXPECT_EQ(a.multiplier, 3);
    EXPECT_EQ(a.divisor, 8);
    EXPECT_EQ(a.shift & 0xFF, 3);
    EXPECT_EQ(a.method, 0);
    EXPECT_EQ(a.rounding, 4);
    const AxisScale b = axis(12, 1000);
    EXPECT_EQ(b.multiplier, 96);
    EXPECT_EQ(b.divisor, 125);
    EXPECT_EQ(b.shift, 0);
    EXPECT_EQ(b.method, 1);
    EXPECT_EQ(b.rounding, 62);
    EXPECT_EQ(axis(600, 1001).method, 2) << "a multiplier beyond 16 bits";
    EXPECT_EQ(axis(600, 1001).factor, fixed::div16(600 * 64, 1001));
    EXPECT_EQ(axis(12, 0).divisor, 0) << "units per em 0 ends (and the font load refuses it)";
}

struct Hinting : testing::Test {
    HintingState h{};
    MaxProfile maxp{};
    s16 cvt[2] = {-100, 100};
    s32 scaled[2] = {};
    void SetUp() override {
        ensure_environment();
        h.sizedPpemX = h.sizedPpemY = -1;
        h.controlValues = gaddr(cvt);
        h.controlValueCount = 2;
        h.scaledControlValues = gaddr(scaled);
        h.maximumProfile = gaddr(&maxp);
    }
    void size(s32 x, s32 y, u32 rotated = 0) { f_003ebe00(gaddr(&h), u32(x), u32(y), rotated, sp()); }
};

TEST_F(Hinting, SizeChangesScaleTheControlValues) {
    h.unitsPerEm = 1000;
    size(12, 12);
    EXPECT_EQ(scaled[0], (-100 * 96 - 62) / 125);
    EXPECT_EQ(h.scaleFunction, img(0x003eba9c));
    EXPECT_EQ(s32(f_003eba9c(gaddr(&h) + 24, u32(-100), 0, 0, sp())), -77);
    EXPECT_EQ(h.squarePixels, 1);
    h.unitsPerEm = 2048;
    size(12, 12);  // the same size: nothing is done
    EXPECT_EQ(scaled[0], -77);
    size(12, 13);
    size(12, 12);
    EXPECT_EQ(scaled[1], (100 * 3 + 4) >> 3);
    EXPECT_EQ(h.scaleFunction, img(0x003eba84));
}

TEST_F(Hinting, UnequalSizesStretchTheSmallerAxis) {
    h.unitsPerEm = 2048;
    size(20, 10, 1);
    EXPECT_EQ(h.ppem, 20);
    EXPECT_EQ(h.stretchY, 0x8000);
    EXPECT_EQ(h.stretchX, 0x10000);
    EXPECT_EQ(h.squarePixels, 0);
    EXPECT_EQ(h.sizeFlags, 3);
    EXPECT_EQ(h.ppemFixed, 20 * 65536);
}

TEST_F(Hinting, GlyphsWithoutInstructionsOrTooManyPointsAreNotRun) {
    maxp.maxPoints = 4;
    GlyphElement g{};
    s32 xs[12] = {70, 0, 0, 0, 70, 200, 0, 0}, ys[12] = {};
    g.scaledX = gaddr(xs);
    g.scaledY = gaddr(ys);
    g.pointCount = 4;
    u8 program[1] = {0xB0};
    EXPECT_EQ(lo32(f_003ebb90(gaddr(&h), gaddr(&g), 0, 0, sp())), 0u);  // no instructions
    g.instructions = gaddr(program);
    g.instructionLength = 1;
    g.pointCount = 8;  // more than the profile's 4 (+4 phantoms) fit the point buffer
    EXPECT_EQ(lo32(f_003ebb90(gaddr(&h), gaddr(&g), 0, 0, sp())), 0u);
    EXPECT_EQ(xs[4], 70) << "untouched";
}

// A TrueType font with bytecode creates its hinting state at load and runs its font program.
TEST(HintingState, LoadingAFontWithBytecodeRunsItsFontProgram) {
    ensure_environment();
    const Bytes b = load_file(fixture("kern.ttf"));
    Face face;
    ASSERT_EQ(face.open(b), 0);
    ASSERT_NE(face.f().hintingState, 0u);
    EXPECT_NE(ref<HintingState>(face.f().hintingState).interpreterTable, 0u);
}

// A size change runs the control-value program with the rights of the font's own programs (it may
// define functions and instructions); a glyph's program that runs after it has them no more: its
// FDEF and IDEF end the run, and the font's definitions stay as they were, since a definition made
// by a glyph would point into the glyph's instruction bytes after they are freed.
TEST(HintingState, AGlyphProgramAfterASizeChangeMayDefineNothing) {
    ensure_environment();
    Bytes b = load_file(dejavu("DejaVuSans.ttf"));
    const u32 maxp = table_offset(b, 0, "maxp");
    b[maxp + 22] = 0;  // room for four instruction definitions, so that only the rights refuse one
    b[maxp + 23] = 4;
    Face face;
    ASSERT_EQ(face.open(b), 0);
    const u32 s = face.f().hintingState;
    ASSERT_NE(s, 0u);
    HintingState& h = ref<HintingState>(s);
    ASSERT_GT(ref<MaxProfile>(h.maximumProfile).maxFunctionDefs, 0);
    ASSERT_EQ(ref<MaxProfile>(h.maximumProfile).maxInstructionDefs, 4);
    const struct {
        const char* what;
        std::vector<u8> program;
    } rows[] = {
        {"FDEF of function 0", {0xB0, 0, 0x2C, 0xB0, 1, 0x2D}},
        {"IDEF of an unused opcode", {0xB0, 0x91, 0x89, 0xB0, 1, 0x2D}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        h.sizedPpemX = h.sizedPpemY = -1;
        f_003ebe00(s, 16, 16, 0, sp());  // the control-value program runs at the font's level
        const std::vector<u8> defs(ptr<u8>(h.functionDefs), ptr<u8>(h.functionDefs) + 8);
        const u16 instruction_defs = h.controlValueRun;
        std::vector<u8> code = r.program;
        s32 xs[4] = {0, 640, 320, 320}, ys[4] = {0, 0, 640, 0};
        s16 ux[4] = {}, uy[4] = {};
        u8 on[4] = {};
        GlyphElement g{};
        g.scaledX = gaddr(xs);
        g.scaledY = gaddr(ys);
        g.unitX = gaddr(ux);
        g.unitY = gaddr(uy);
        g.pointFlags = gaddr(on);
        g.instructions = gaddr(code.data());
        g.instructionLength = s32(code.size());
        EXPECT_EQ(lo32(f_003ebb90(s, gaddr(&g), 0, 0, sp())), TT_ERROR);
        EXPECT_EQ(std::vector<u8>(ptr<u8>(h.functionDefs), ptr<u8>(h.functionDefs) + 8), defs)
            << "function 0 is the font's own still";
        EXPECT_EQ(h.controlValueRun, instruction_defs) << "no instruction definition was added";
    }
}

// ---- instances ----

TEST(Instance, CreationReleaseAndDestroy) {
    ensure_environment();
    const Bytes bytes = without_bytecode(load_file(fixture("kern.ttf")));
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    ScalerInstance& inst = face.inst();
    EXPECT_EQ(inst.hintedPpemX, -1);
    EXPECT_EQ(inst.largeFontClass, 1);
    EXPECT_EQ(inst.bitmap, 0u);
    EXPECT_EQ(inst.colourCube[1], 13);
    EXPECT_EQ(inst.colourCube[(12 * 13 + 12) * 13 + 11], 121);
    EXPECT_EQ(inst.colourCube[(6 * 13 + 6) * 13 + 6], 6);
    s32 e = 0;
    const u32 second = lo32(f_003df5f4(face.memory, face.font, gaddr(&e), 0, sp()));
    EXPECT_EQ(face.f().requestedPlatform, -1);
    EXPECT_EQ(face.f().requestedEncoding, 0xFFFF);

    // Release levels: 0 keeps an owned bitmap, 1 frees it, 100 also trims a large bitmap block.
    ScalerMemory& m = ref<ScalerMemory>(face.memory);
    inst.bitmap = lo32(f_003f164c(face.memory, 300, WORK_BITMAP, 0, sp()));
    inst.ownsBitmap = 1;
    f_003df308(face.instance, 0, gaddr(&e), 0, sp());
    EXPECT_NE(inst.bitmap, 0u);
    f_003df308(face.instance, 1, gaddr(&e), 0, sp());
    EXPECT_EQ(inst.bitmap, 0u);
    EXPECT_EQ(m.workAvailable[WORK_BITMAP], 1);
    EXPECT_EQ(m.workCapacity[WORK_BITMAP], 300u);
    inst.bitmap = lo32(f_003f164c(face.memory, 300, WORK_BITMAP, 0, sp()));
    f_003df308(face.instance, 100, gaddr(&e), 0, sp());
    EXPECT_EQ(m.workBlock[WORK_BITMAP], 0u);
    EXPECT_EQ(e, 0);

    // A sound instance's destroy clears the error variable, whatever it held before.
    const u32 third = lo32(f_003df5f4(face.memory, face.font, gaddr(&e), 0, sp()));
    ASSERT_NE(third, 0u);
    e = SCALER_INSTANCE_DAMAGED;
    f_003df1ec(third, gaddr(&e), 0, 0, sp());
    EXPECT_EQ(e, 0);

    // A damaged instance: 10007, and the face's handler is released with everything.
    ref<u32>(second) = 0;
    f_003df1ec(second, gaddr(&e), 0, 0, sp());
    EXPECT_EQ(e, SCALER_INSTANCE_DAMAGED);
    EXPECT_FALSE(raw().live.count(face.memory));
    face.memory = face.font = face.instance = 0;
}

s32 set_size(const Face& face, s32 x, s32 y, const s32* transform, u32 hinting = 1) {
    s32 e = 0;
    StackArgs a(sp(), {transform ? gaddr(transform) : 0, 1, gaddr(&e)});
    f_003e1c78(face.instance, hinting, u32(x), u32(y), a.sp);
    return e;
}

TEST(Sizing, LineMetricsOfDejaVuMatchFreeType) {
    ensure_environment();
    const Bytes original = load_file(dejavu("DejaVuSans.ttf"));
    const Bytes bytes = without_bytecode(original);
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    EXPECT_EQ(face.inst().largeFontClass, 2);
    FT_Library lib;
    FT_Face ft;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    ASSERT_EQ(FT_New_Memory_Face(lib, original.data(), FT_Long(original.size()), 0, &ft), 0);
    const s32 identity[4] = {0x10000, 0, 0, 0x10000};
    for (s32 px : {9, 16, 33}) {
        SCOPED_TRACE(px);
        ASSERT_EQ(set_size(face, px, px, identity), 0);
        FT_Set_Pixel_Sizes(ft, 0, FT_UInt(px));
        const ScalerInstance& inst = face.inst();
        EXPECT_EQ(inst.ppemX, px);
        EXPECT_EQ(inst.identity, 1u);
        EXPECT_EQ(inst.hintedPpemX, px);
        const LineMetrics& l = inst.horizontalLines;
        EXPECT_EQ(l.present, 1u);
        // FreeType rounds the ascender up and the descender down to whole pixels (26.6).
        EXPECT_NEAR(l.ascender.y / 1024.0, ft->size->metrics.ascender, 64);
        EXPECT_LE(l.ascender.y / 1024, ft->size->metrics.ascender);
        EXPECT_NEAR(l.descender.y / 1024.0, ft->size->metrics.descender, 64);
        EXPECT_NEAR(l.advanceMax.x / 1024.0, ft->size->metrics.max_advance, 64);
        EXPECT_EQ(l.ascender.x, 0);
        EXPECT_EQ(inst.scaleX, fixed::div16(px * 65536, 2048 * 65536));
        EXPECT_EQ(inst.axisScaleX.factor, axis(u32(px), 2048).factor);
        EXPECT_EQ(inst.flatness, px * 64 / 4096);
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
    // Font-unit distances through the instance (the kerning path).
    s32 x = 0, y = 0;
    ASSERT_EQ(set_size(face, 16, 16, identity), 0);
    f_003df598(face.instance, u32(-128), gaddr(&x), gaddr(&y), sp());
    EXPECT_EQ(x, -0x10000);
    EXPECT_EQ(y, 0);
}

TEST(Sizing, TransformsAndRefusedRequests) {
    ensure_environment();
    const Bytes bytes = without_bytecode(load_file(fixture("kern.ttf")));
    struct Case {
        const char* what;
        s32 m[4];
        s32 xx, xy, yx, yy;
        u32 identity;
    } cases[] = {
        {"identity", {0x10000, 0, 0, 0x10000}, 0x10000, 0, 0, 0x10000, 1},
        {"shear", {0x10000, 0x4000, 0, 0x10000}, 0x10000, 0x4000, 0, 0x10000, 0},
        {"rotation", {0, -0x10000, 0x10000, 0}, 0, -0x10000, 0x10000, 0, 0},
    };
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(set_size(face, 20, 20, c.m), 0);
        const ScalerInstance& inst = face.inst();
        EXPECT_EQ(inst.xx, c.xx);
        EXPECT_EQ(inst.xy, c.xy);
        EXPECT_EQ(inst.yx, c.yx);
        EXPECT_EQ(inst.yy, c.yy);
        EXPECT_EQ(inst.identity, c.identity);
        EXPECT_EQ(inst.ppemX, 20);
        EXPECT_EQ(inst.sizeX, 20 * 65536);
    }
    EXPECT_EQ(face.f().renderOptions[0], 0u);
    EXPECT_EQ(face.f().renderOptions[3], 3u);
    const s32 identity[4] = {0x10000, 0, 0, 0x10000};
    for (auto [x, y, m, code] : {std::tuple{20, 20, (const s32*)nullptr, SCALER_NO_TRANSFORM},
                                 {0, 20, identity, SCALER_BAD_SIZE},
                                 {20, -1, identity, SCALER_BAD_SIZE},
                                 {32768, 32768, identity, SCALER_BAD_SIZE}}) {
        Face f2;
        ASSERT_EQ(f2.open(bytes), 0);
        EXPECT_EQ(set_size(f2, x, y, m), code);
        EXPECT_FALSE(raw().live.count(f2.memory));
        f2.memory = f2.font = f2.instance = 0;
    }
    EXPECT_EQ(set_size(face, 32767, 32767, identity), 0);
}

// A Type 1 face takes its line gap from its font record: units per em + descender - ascender of
// the bounding box (1000 - 150 - 700 = 150 units), scaled like the ascender.
TEST(Sizing, Type1LineGapComesFromTheFont) {
    ensure_environment();
    t1b::Font font;
    font.clear = "/FontName /CvGap def\n/Encoding StandardEncoding def\n/FontBBox {0 -150 1000 700} def\n";
    font.glyphs.push_back({".notdef", t1b::cs({t1b::num(0), t1b::num(500), {13, 14}})});
    const Bytes bytes = font.build();
    Face face;
    ASSERT_EQ(face.open(bytes, 0, false, true), 0);
    ASSERT_NE(face.f().type1, 0u);
    FontLineMetrics h{}, v{};
    f_003ecf40(face.font, gaddr(&h), gaddr(&v), 0, sp());
    EXPECT_EQ(h.present, 1);
    EXPECT_EQ(h.ascender, 700);
    EXPECT_EQ(h.descender, -150);
    EXPECT_EQ(h.lineGap, 150);
    const s32 identity[4] = {0x10000, 0, 0, 0x10000};
    ASSERT_EQ(set_size(face, 20, 20, identity), 0);
    const LineMetrics& l = face.inst().horizontalLines;
    EXPECT_EQ(l.present, 1u);
    EXPECT_EQ(l.lineGap.x, 0);
    EXPECT_EQ(l.lineGap.y, fixed::mul16(150 * 65536, face.inst().scaleY));
    EXPECT_NEAR(l.lineGap.y / 65536.0, 3.0, 0.01) << "150 of 1000 units at 20 pixels";
    EXPECT_NEAR(l.ascender.y / 65536.0, 14.0, 0.01);
}

// ---- embedded bitmap strikes ----

struct Eblc {
    Bytes b;
    void u8_(u8 v) { b.push_back(v); }
    void u16_(u16 v) {
        b.push_back(u8(v >> 8));
        b.push_back(u8(v));
    }
    void u32_(u32 v) {
        u16_(u16(v >> 16));
        u16_(u16(v));
    }
    // bitmapSizeTable of a strike with one index subtable at `array`.
    void strike(u32 array, u8 ppem, u8 depth, s8 ascender) {
        u32_(array);
        u32_(0);
        u32_(1);
        u32_(0);
        u8_(u8(ascender));
        u8_(u8(-3));
        u8_(9);
        u8_(1);
        u8_(1);
        for (int k = 0; k < 7; k++) u8_(0);
        for (int k = 0; k < 12; k++) u8_(0);
        u16_(5);
        u16_(7);
        u8_(ppem);
        u8_(ppem);
        u8_(depth);
        u8_(1);
    }
};

// Two strikes (12 and 16 pixels), each with one format-1 subtable for glyphs 5 to 7.
Eblc two_strikes(u16 index_format = 1) {
    Eblc t;
    t.u32_(0x20000);
    t.u32_(2);
    const u32 first_array = 8 + 2 * 48;
    t.strike(first_array, 12, 1, 10);
    t.strike(first_array + 8 + 8 + 16, 16, 1, 13);
    for (int s = 0; s < 2; s++) {
        t.u16_(5);
        t.u16_(7);
        t.u32_(8);
        t.u16_(index_format);
        t.u16_(1);
        t.u32_(100 * u32(s + 1));
        for (u32 k = 0; k < 4; k++) t.u32_(10 * k);
    }
    return t;
}

struct Strikes : testing::Test {
    u32 memory = 0;
    void SetUp() override {
        ensure_environment();
        s32 e = 0;
        memory = lo32(f_003f11a0(gaddr(&e), 32, 0, 0, sp()));
    }
    void TearDown() override {
        if (memory) f_003f1468(memory, 0, 0, 0, sp());
    }
    u32 read_set(const Bytes& b, u32 bitmap_only, s32* error) {
        *error = 0;
        const u32 s = lo32(f_003eb47c(memory, gaddr(b.data()), u32(b.size()), 0, sp()));
        scaler::set_active(memory);
        if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
            scaler::caught(memory, gaddr(error), code, sp());
            memory = 0;
            return 0;
        }
        const u32 set = lo32(f_003e7310(memory, bitmap_only, s, 0, sp()));
        scaler::disarm(memory);
        return set;
    }
    u32 find(u32 set, u32 scale, u32 x, u32 y, StrikeRequest& r) {
        return lo32(f_003e3f44(set, scale, x, y, StackArgs(sp(), {gaddr(&r)}).sp));
    }
};

TEST_F(Strikes, IndexIsReadWhole) {
    const Eblc t = two_strikes();
    s32 e = 0;
    const u32 set = read_set(t.b, 0, &e);
    ASSERT_EQ(e, 0);
    const BitmapStrikeSet& s = ref<BitmapStrikeSet>(set);
    EXPECT_EQ(s.strikeCount, 2);
    const BitmapStrike& big = ref<BitmapStrike>(s.strikes + sizeof(BitmapStrike));
    EXPECT_EQ(big.ppemX, 16);
    EXPECT_EQ(big.horizontal.ascender, 13);
    const BitmapIndexEntry& entry = ref<BitmapIndexEntry>(big.entries);
    EXPECT_EQ(entry.firstGlyph, 5);
    EXPECT_EQ(entry.lastGlyph, 7);
    const BitmapIndexFormat1& body = ref<BitmapIndexFormat1>(entry.body);
    EXPECT_EQ(body.head.indexFormat, 1);
    for (u32 k = 0; k < 4; k++) EXPECT_EQ(ref<u32>(body.offsets + 4 * k), 200 + 10 * k);
    f_003e5414(set, 0, 0, 0, sp());
    EXPECT_EQ(ref<ScalerMemory>(memory).liveBlocks, 1);  // the stream
}

TEST_F(Strikes, SearchSubstitutionNearestAndDepth) {
    const Eblc t = two_strikes();
    s32 e = 0;
    const u32 set = read_set(t.b, 0, &e);
    BitmapStrikeSet& s = ref<BitmapStrikeSet>(set);
    StrikeRequest r{};
    EXPECT_EQ(find(set, 0, 16, 16, r), s.strikes + sizeof(BitmapStrike));
    EXPECT_EQ(find(set, 0, 13, 13, r), 0u) << "outlines exist: no nearest strike";
    s.bitmapOnly = 1;
    EXPECT_EQ(find(set, 0, 13, 13, r), s.strikes + sizeof(BitmapStrike)) << "cost 6 against 8";
    EXPECT_EQ(r.chosenX, 16);
    s.bitmapOnly = 0;
    BitmapScale sub{};
    sub.ppemX = sub.ppemY = 14;
    sub.substitutePpemX = sub.substitutePpemY = 12;
    BitmapScaleTable scale{memory, 0x20000, 1, gaddr(&sub)};
    EXPECT_EQ(find(set, gaddr(&scale), 14, 14, r), s.strikes);
    EXPECT_EQ(r.requestedX, 14);
    EXPECT_EQ(r.chosenX, 12);
    // The strike's ascender of 10 at 24 pixels from the 12-pixel strike, scaled.
    FontLineMetrics h{}, v{};
    sub.ppemX = sub.ppemY = 24;
    f_003e7fc0(set, gaddr(&scale), 24, 24, StackArgs(sp(), {gaddr(&h), gaddr(&v)}).sp);
    EXPECT_EQ(h.present, 1);
    EXPECT_EQ(h.ascender, (6 + 24 * 10) / 12);
    s.requiredDepth = 8;
    s.bitmapOnly = 1;
    EXPECT_EQ(find(set, 0, 12, 12, r), 0u);
}

// A single font with further tables: the directory rebuilt (sorted by tag), the old tables moved
// behind it, the new ones appended.
Bytes with_tables(const Bytes& font, std::vector<std::pair<std::string, Bytes>> added) {
    const u32 n = be16(&font[4]), extra = 16 * u32(added.size());
    struct Entry {
        std::string tag;
        u32 offset, length;
    };
    std::vector<Entry> entries;
    for (u32 k = 0; k < n; k++) {
        const u8* e = &font[12 + 16 * k];
        entries.push_back(
            {std::string(reinterpret_cast<const char*>(e), 4), be32(e + 8) + extra, be32(e + 12)});
    }
    Bytes out(font.begin(), font.begin() + 12);
    Bytes body(font.begin() + 12 + 16 * n, font.end());
    for (auto& [tag, bytes] : added) {
        while (body.size() % 4) body.push_back(0);
        entries.push_back({tag, u32(12 + 16 * n + extra + body.size()), u32(bytes.size())});
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const u32 count = u32(entries.size());
    u32 range = 1, selector = 0;
    while (2 * range <= count) range *= 2, selector++;
    auto put16 = [&](u32 at, u32 v) { out[at] = u8(v >> 8), out[at + 1] = u8(v); };
    put16(4, count);
    put16(6, 16 * range);
    put16(8, selector);
    put16(10, 16 * count - 16 * range);
    for (const Entry& e : entries) {
        out.insert(out.end(), e.tag.begin(), e.tag.end());
        for (u32 v : {0u, e.offset, e.length})
            for (int i = 0; i < 4; i++) out.push_back(u8(v >> (24 - 8 * i)));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A scaling table: `count` announced, one entry that takes 14 pixels from the 12-pixel strike.
Bytes scale_table(u32 count) {
    Eblc t;
    t.u32_(0x20000);
    t.u32_(count);
    for (int k = 0; k < 24; k++) t.u8_(0);  // the entry's two line metrics
    for (u8 v : {14, 14, 12, 12}) t.u8_(v);
    return t.b;
}

// A font with strikes and a scaling table: the table is read with the strikes, the strike search
// substitutes through it, and the font's unload frees it. A table announcing more entries than it
// holds refuses the font, and nothing is left of it.
TEST_F(Strikes, AFontsScalingTableIsReadUsedAndFreedWithIt) {
    const Bytes base = without_bytecode(load_file(fixture("kern.ttf")));
    const size_t before = raw().live.size();
    {
        Face face;
        ASSERT_EQ(face.open(with_tables(base, {{"EBLC", two_strikes().b}, {"EBSC", scale_table(1)}})), 0);
        ASSERT_NE(face.f().strikeSet, 0u);
        ASSERT_NE(face.f().scaleTable, 0u);
        const BitmapScaleTable& table = ref<BitmapScaleTable>(face.f().scaleTable);
        EXPECT_EQ(table.version, 0x20000u);
        ASSERT_EQ(table.count, 1u);
        const BitmapScale& e = ref<BitmapScale>(table.entries);
        EXPECT_EQ((std::vector<u8>{e.ppemX, e.ppemY, e.substitutePpemX, e.substitutePpemY}),
                  (std::vector<u8>{14, 14, 12, 12}));
        StrikeRequest r{};
        EXPECT_EQ(find(face.f().strikeSet, face.f().scaleTable, 14, 14, r),
                  ref<BitmapStrikeSet>(face.f().strikeSet).strikes);
        EXPECT_EQ(r.chosenX, 12);
    }
    EXPECT_EQ(raw().live.size(), before) << "the font's unload leaves blocks behind";
    // Two entries announced, and a count whose entries' size wraps to 24 bytes in 32 bits.
    for (u32 count : {2u, 153391690u}) {
        {
            Face face;
            EXPECT_EQ(face.open(with_tables(base, {{"EBLC", two_strikes().b}, {"EBSC", scale_table(count)}})),
                      SCALER_BAD_FONT_DATA)
                << count;
        }
        EXPECT_EQ(raw().live.size(), before) << "a refused font leaves blocks behind";
    }
}

// The location table's damage, one row per class: unknown index formats and counts of strikes or
// index entries the table cannot hold are refused; a range of one glyph is read, in both formats of
// offset arrays.
TEST_F(Strikes, UnknownIndexFormatsAndRunawayCountsAreRefused) {
    // The first strike's index array entry (first glyph, last glyph, offset) and its index count.
    constexpr u32 FIRST_RANGE = 8 + 2 * 48, FIRST_COUNT = 8 + 8;
    auto with = [](Eblc t, u32 at, std::initializer_list<u8> bytes) {
        for (u8 v : bytes) t.b[at++] = v;
        return t;
    };
    const struct {
        const char* what;
        Eblc table;
        s32 error;
    } rows[] = {
        {"index format 9", two_strikes(9), SCALER_READ_PAST_END},
        {"200 strikes in a table that holds 2", with(two_strikes(), 4, {0, 0, 0, 200}), SCALER_READ_PAST_END},
        {"index entries past the table", with(two_strikes(), FIRST_COUNT, {0x10, 0, 0, 0}),
         SCALER_BAD_FONT_DATA},
        {"a range of one glyph", with(two_strikes(), FIRST_RANGE + 2, {0, 5}), 0},
        {"a range of one glyph, short offsets", with(two_strikes(3), FIRST_RANGE + 2, {0, 5}), 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();  // a fresh handler for each row (a refusal releases its own)
        SetUp();
        s32 e = 0;
        const u32 set = read_set(r.table.b, 0, &e);
        EXPECT_EQ(e, r.error);
        if (r.error == 0) {
            ASSERT_NE(set, 0u);
            const BitmapIndexEntry& entry =
                ref<BitmapIndexEntry>(ref<BitmapStrike>(ref<BitmapStrikeSet>(set).strikes).entries);
            EXPECT_EQ(entry.firstGlyph, 5);
            EXPECT_EQ(entry.lastGlyph, 5);
            EXPECT_EQ(ref<BitmapIndexFormat1>(entry.body).head.indexFormat, r.table.b[FIRST_RANGE + 8 + 1]);
            f_003e5414(set, 0, 0, 0, sp());
        }
    }
}

}  // namespace
