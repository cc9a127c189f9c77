// Font registry, scaler faces, text-to-glyph mapping, sizing and kerning on the stand-in fonts,
// with FreeType as the reference for glyph indices, line metrics and kerning; face matching.
#include <cmath>
#include <cstring>

#include "refusing_heap.h"
#include "text_test_util.h"

// Drives the font registry and its scaler faces through their 32-bit addresses and table slots,
// with FreeType opened on the same font bytes as the reference. A typical test loads bytes into a
// Registry, has find_face choose a face for a TextStyle, calls that face's slots, and gives the
// face up through slot 4 while the Registry still exists. Registries are local to a test or
// fixture, so entries do not carry over. The built-in font's bytes and the scaler's allocation
// limit belong to the whole process, so a test that changes them must put them back before
// anything else runs.
extern uint32_t vt_AsciiScalerFace[];

namespace {

using namespace ttest;

// Maps text through slot 15 and returns its count. The stack arguments go in the order substitute,
// stride, keep; stride is the distance in bytes between two output glyphs, so 2 packs them.
u32 glyphs_of(u32 face, const std::u16string& text, std::vector<u16>& out, bool substitute, bool keep,
              u32 stride = 2) {
    // The fill value 0x7777 shows which entries the call left alone. Two characters at stride 6
    // get 2 * 6 / 2 + 4 = 10 entries, the last four being spare room.
    out.assign(text.size() * stride / 2 + 4, 0x7777);
    return lo32(vcall(face, 15, gaddr(text.data()), u32(text.size()), gaddr(out.data()),
                      StackArgs(sp(), {substitute ? 1u : 0u, stride, keep ? 1u : 0u}).sp));
}

// Holds one registry with the single font and one face at size 12; the FreeType faces in the tests
// are opened at 12 too, so that scaled values can be compared.
struct Faces : testing::Test {
    Registry g;
    u32 face = 0;
    void SetUp() override {
        ASSERT_EQ(g.load(ttf_bytes()), 1u);
        const TextStyle s = style_for(u"DejaVu Sans", 12.0f);
        face = find_face(g, s);
        ASSERT_NE(face, 0u);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and face is then still 0. The
        // registry is a member and outlives this call.
        if (face) vcall(face, 4, 0, 0, 0, sp());
    }
    // The cast holds only for a scaler face; the first test checks that through the kind slot 11
    // answers.
    ScalerFace& f() { return ref<ScalerFace>(face); }
};

TEST_F(Faces, OpenLearnsNamesStyleScriptsAndSubstitute) {
    const FaceDescription& d = f().base.desc;
    EXPECT_EQ(name_of(d.family), u"DejaVu Sans");
    EXPECT_EQ(d.style, 0);
    EXPECT_EQ(d.weight, textlit::REGULAR_WEIGHT);
    EXPECT_EQ(d.fixedPitch, 0u);
    EXPECT_EQ(d.nameWord, 1u) << "the full name contains the classification word";
    EXPECT_EQ(f().base.scriptLow, 1u | 0x40000000u | 0x40000u | 0x1000u) << "Latin, Greek and Cyrillic";
    EXPECT_EQ(f().base.scriptHigh, 0u);
    FtFace ft(ttf_bytes(), 0, 12);
    // The substitute is the glyph of the underscore, and the mapping test below relies on it.
    EXPECT_EQ(f().base.substitute, FT_Get_Char_Index(ft.face, '_'));
    EXPECT_EQ(lo32(vcall(face, 11, 0, 0, 0, sp())), KIND_SCALER);
    EXPECT_EQ(lo32(vcall(face, 25, 0, 0, 0, sp())), 1u) << "an open face answers 1 again";
}

TEST_F(Faces, TextToGlyphsMatchesFreeTypeAndDropsIgnorables) {
    FtFace ft(ttf_bytes(), 0, 12);
    // The text ends in U+05D0, which the font lacks, so the last output entry can later show what
    // happens to a missing character.
    const std::u16string text = u"Aé Ωλ Жд e\u0301\u0308 \u00AD\u200B\u2060\uFEFFx\u2028\u2029\u2064\u05D0";
    std::vector<u16> kept;
    // Fatal on a wrong count, because the loop below takes kept[i] to belong to text[i], which
    // holds only if no unit was dropped.
    ASSERT_EQ(glyphs_of(face, text, kept, false, true), text.size());
    u32 ignorables = 0, missing = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const u32 c = text[i];
        // U+2028 is in this set while U+2029 is not. The set matters only for characters without a
        // glyph: one that the font does draw keeps its real glyph index.
        const bool ign = c == 0xAD || c == 0x200B || c == 0x2060 || c == 0xFEFF || c == 0x2028;
        const u32 ft_glyph = FT_Get_Char_Index(ft.face, c);
        if (ft_glyph)
            EXPECT_EQ(kept[i], ft_glyph) << std::hex << c;
        else if (ign)
            EXPECT_EQ(kept[i], GLYPH_IGNORABLE) << std::hex << c;
        else
            EXPECT_EQ(kept[i], GLYPH_MISSING) << std::hex << c;
        if (!ft_glyph) (ign ? ignorables : missing)++;
    }
    // Five units of the text are in the set, so at most one of them may have a glyph of its own in
    // the font.
    EXPECT_GE(ignorables, 4u);
    EXPECT_EQ(missing, 3u) << "U+2029, U+2064 and U+05D0 are ordinary missing characters";

    std::vector<u16> dropped;
    // With both flags off only the missing characters leave the output. Ignorable ones still
    // count, so the answer is the length less 3.
    EXPECT_EQ(glyphs_of(face, text, dropped, false, false), text.size() - missing);
    std::vector<u16> substituted;
    EXPECT_EQ(glyphs_of(face, text, substituted, true, true), text.size());
    EXPECT_EQ(substituted[text.size() - 1], f().base.substitute) << "substitution wins over keeping";
    // A null output address is allowed: nothing is written and the count is the same as with a
    // buffer.
    EXPECT_EQ(lo32(vcall(face, 15, gaddr(text.data()), u32(text.size()), 0, StackArgs(sp(), {0, 2, 1}).sp)),
              text.size())
        << "counting only";
    std::vector<u16> strided;
    // A stride of 6 bytes is three 16-bit entries, so the glyphs of A and B land at 0 and 3 and
    // the entries between them keep the fill value.
    glyphs_of(face, u"AB", strided, false, false, 6);
    EXPECT_EQ(strided[0], FT_Get_Char_Index(ft.face, 'A'));
    EXPECT_EQ(strided[1], 0x7777);
    EXPECT_EQ(strided[3], FT_Get_Char_Index(ft.face, 'B'));
    // A length of zero answers 0 even with substitution and keeping switched on.
    EXPECT_EQ(
        lo32(vcall(face, 15, gaddr(text.data()), 0, gaddr(dropped.data()), StackArgs(sp(), {1, 2, 1}).sp)),
        0u);
}

TEST_F(Faces, HasGlyphByCharacterAndScript) {
    // Script -1 asks about the character alone: 0x0416 has a glyph and 0x0621 has none. With a
    // script the answer can differ from that: 0x0621 gets 1 for script 12, and 0x0416 gets 0 for
    // script 2. Script 64 accepts 0x7F but not 0x0416, and -2 is refused.
    struct Case {
        u32 code;
        s32 script;
        u32 expected;
    } cases[] = {{0x41, 5, 1},    {0x7F, 64, 1},   {0xFFFF, -1, 1}, {0x0416, -1, 1},
                 {0x0621, -1, 0}, {0x0416, 12, 1}, {0x0621, 12, 1}, {0x0416, 2, 0},
                 {0x0416, 64, 0}, {0x0416, -2, 0}, {0x0621, 0, 0},  {0x03A9, 21, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(lo32(vcall(face, 17, c.code, u32(c.script), 0, sp())), c.expected)
            << std::hex << c.code << " " << c.script;
}

TEST_F(Faces, MetricsBlockMatchesFreeTypeAtTheStyleSize) {
    FtFace ft(ttf_bytes(), 0, 12);
    const float* m = f().base.metrics;
    const FT_Size_Metrics& sm = ft.face->size->metrics;
    // FT_MulFix multiplies font units by the 16.16 scale and gives 26.6 fixed point, hence the
    // division by 64. The tolerance of 1/32 is two such units.
    const double ascent = double(FT_MulFix(ft.face->ascender, sm.y_scale)) / 64.0;
    const double descent = double(FT_MulFix(ft.face->descender, sm.y_scale)) / 64.0;
    EXPECT_EQ(m[0], 12.0f) << "the size operation stores the size";
    EXPECT_NEAR(m[4], ascent, 1.0 / 32);
    EXPECT_NEAR(m[5], descent, 1.0 / 32);
    // The descent is a negative number, which is why the line height below subtracts it.
    EXPECT_LE(m[5], 0.0f);
    EXPECT_FLOAT_EQ(m[7], m[4] + m[6]);
    // The line height gets the increment unless both m[7] and m[5] are whole. With 12 and -3 it
    // would be exactly 15; with 11.5 and -3 it would be 14.5 plus the increment.
    const bool whole = m[7] == std::trunc(m[7]) && m[5] == std::trunc(m[5]);
    EXPECT_FLOAT_EQ(m[8], m[4] + m[6] - m[5] + (whole ? 0.0f : textlit::LINE_INCREMENT));
    EXPECT_EQ(f().noEffect, 1);
    // Slot 13 copies the whole block, so a caller must provide room for 17 floats (68 bytes).
    float copy[17] = {};
    EXPECT_EQ(lo32(vcall(face, 13, gaddr(copy), 0, 0, sp())), 1u);
    EXPECT_EQ(std::memcmp(copy, m, sizeof copy), 0);
}

TEST_F(Faces, KerningMatchesFreeTypeAndHonoursTheSwapFlag) {
    FtFace ft(ttf_bytes(), 0, 12);
    // All ordered pairs of these 18 characters are tried, 324 in total, so both kerned and
    // unkerned pairs are met.
    const std::u16string letters = u"AVTWYLPFKRaeoyvw.,";
    u32 kerned = 0;
    for (char16_t a : letters)
        for (char16_t b : letters) {
            const u32 ga = FT_Get_Char_Index(ft.face, a), gb = FT_Get_Char_Index(ft.face, b);
            FT_Vector k{};
            // The unfitted mode gives scaled 26.6 values without rounding to the pixel grid; the
            // default mode would round small kerning away and the comparison would fail.
            FT_Get_Kerning(ft.face, ga, gb, FT_KERNING_UNFITTED, &k);
            // Starting from -1 shows that the call writes both words for a pair without kerning
            // too, where the expected result is 0, 0.
            float out[2] = {-1, -1};
            const u32 has = lo32(vcall(face, 18, ga, gb, gaddr(out), StackArgs(sp(), {0}).sp));
            EXPECT_EQ(has != 0, k.x != 0) << char(a) << char(b);
            EXPECT_NEAR(out[0], k.x / 64.0, 1.0 / 64) << char(a) << char(b);
            EXPECT_EQ(out[1], 0.0f);
            if (has) kerned++;
            float swapped[2];
            // The glyphs are passed in reverse and the flag reverses them again, so the result
            // must equal the unswapped lookup exactly.
            vcall(face, 18, gb, ga, gaddr(swapped), StackArgs(sp(), {1}).sp);
            EXPECT_EQ(swapped[0], out[0]) << "bit 0 looks the pair up the other way round";
        }
    EXPECT_GT(kerned, 10u) << "the stand-in font carries kerning pairs";
    float none[2];
    // An answer of 0 still fills the first output word, here with NO_KERNING.
    EXPECT_EQ(lo32(f_0038de48(face, 1, 2, gaddr(none), sp())), 0u);
    EXPECT_EQ(none[0], textlit::NO_KERNING);
}

// The font header's style flags alone make a face bold (bit 0) or italic (bit 1): the stand-in's
// names say neither.
// The ASCII-table variant of a scaler face (made here as the registry makes a scaler face, in a
// block with room for its records) keeps, at its set size, the record of every code from 32 to
// 126 as a plain face made the same way measures its glyph; codes outside answer 0 with the
// record of code 32.
TEST_F(Faces, TheAsciiVariantKeepsTheRecordOfEveryCodeFrom32To126) {
    // The new faces come from the fixture face's own allocator and share its source and stream, so
    // they measure the same font data.
    const u32 allocator = f().base.allocator;
    auto make = [&](bool ascii) {
        // The records follow the face in the same block: codes 32 to 126 make 126 - 32 + 1 = 95 of
        // them.
        const u32 size = sizeof(ScalerFace) + (ascii ? 95 * sizeof(textengine::GlyphMetrics) : 0);
        const u32 made = lo32(vcall(allocator, 2, size, 0, 0, sp()));
        f_003973a0(made, allocator, 0, 0, sp());
        // The table is replaced after the constructor, which sets the plain one, and before the
        // open and the sizing, so that both of those already run as the ASCII variant.
        if (ascii) ref<u32>(made) = gaddr(vt_AsciiScalerFace);
        // Takes the reference that slot 4 gives back at the end of the test.
        vcall(made, 3, 0, 0, 0, sp());
        f_003a14b8(made, f().source, 0, 0, sp());
        // Checked with EXPECT because a fatal assertion cannot be used in a lambda that returns a
        // value.
        EXPECT_NE(lo32(vcall(made, 25, f().base.stream, 0, 0, sp())), 0u);
        // Both faces must be set to the same size, since the records hold measurements at that
        // size.
        EXPECT_EQ(lo32(vcall(made, 21, fbits(12.0f), 0, 0, sp())), 1u);
        return made;
    };
    const u32 ascii = make(true), plain_face = make(false);
    auto plain = [&](u32 code) {
        u16 c = u16(code), glyph = 0;
        // The reference takes two steps on the plain face, character to glyph and then glyph to
        // metrics, whereas the ASCII variant is asked by code directly.
        f_00391da8(plain_face, gaddr(&c), gaddr(&glyph), 0, sp());
        textengine::GlyphMetrics m{};
        f_0039e5e0(plain_face, glyph, gaddr(&m), 0, sp());
        return m;
    };
    // The rows stand on both edges of the range: 31 and 127 are just outside, 32 and 126 just
    // inside.
    const struct {
        u32 code;
        u32 answer;
        u32 record_of;
    } rows[] = {{31, 0, 32},   {32, 1, 32},   {33, 1, 33}, {65, 1, 65},
                {125, 1, 125}, {126, 1, 126}, {127, 0, 32}};
    for (const auto& r : rows) {
        // Both records start zeroed, so the byte comparison does not depend on leftover stack
        // contents.
        textengine::GlyphMetrics got{};
        EXPECT_EQ(lo32(f_0038d2f4(ascii, r.code, gaddr(&got), 0, sp())), r.answer) << r.code;
        const textengine::GlyphMetrics want = plain(r.record_of);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << r.code;
        EXPECT_EQ(lo32(f_0038d374(ascii, r.code, 0, 0, sp())), r.answer) << r.code;
    }
    EXPECT_GT(plain(126).advance, 0.0f) << "the tilde has a width to compare";
    vcall(ascii, 4, 0, 0, 0, sp());
    vcall(plain_face, 4, 0, 0, 0, sp());
}

// An open from memory while the scaler can take no memory fails: the source is made without
// scaler memory and no stream is made on it. The source stays with the face, so a later open
// fails again without touching a stream, and the face's release gives back every block.
TEST(ScalerFaces, AnOpenWithoutScalerMemoryFailsAndKeepsItsSourceWithoutAStream) {
    ktest::CountingAllocator allocator;
    ftest::ensure_environment();
    // Other scaler blocks may already be live in this process, so the end of the test compares
    // with this set and not with an empty one.
    const std::set<u32> before = ftest::raw().live;
    const u32 face = lo32(vcall(allocator.addr(), 2, sizeof(ScalerFace), 0, 0, sp()));
    f_003973a0(face, allocator.addr(), 0, 0, sp());
    vcall(face, 3, 0, 0, 0, sp());
    const Bytes& font = ttf_bytes();
    // With a limit of 0 the scaler's very first allocation fails. The limit is lifted right after
    // the one call, before any fatal assertion could leave the test with it still set.
    ftest::raw().fail_after = 0;
    EXPECT_EQ(lo32(f_003a1a8c(face, gaddr(font.data()), u32(font.size()), 0, sp())), 0u);
    ftest::raw().fail_after = ~0u;
    const ScalerFace& f = ref<ScalerFace>(face);
    EXPECT_EQ(f.opened, 0u);
    ASSERT_NE(f.source, 0u) << "the source stays with the face";
    EXPECT_EQ(ref<FontSource>(f.source).memory, 0u);
    EXPECT_EQ(ref<FontSource>(f.source).stream, 0u);
    // Scaler memory is available again here, yet the open still fails, because the face keeps
    // using the source it already has.
    EXPECT_EQ(lo32(f_003a1a8c(face, gaddr(font.data()), u32(font.size()), 0, sp())), 0u)
        << "the source has no stream to read";
    vcall(face, 4, 0, 0, 0, sp());
    EXPECT_EQ(ftest::raw().live, before) << "the scaler's blocks";
    EXPECT_EQ(allocator.live, 0) << "the face and its source";
}

TEST(ScalerFaces, HeaderStyleFlagsGiveTheWeightAndTheStyle) {
    const u32 head = ftest::table_offset(ttf_bytes(), 0, "head");
    ASSERT_NE(head, 0u);
    const struct {
        u16 flags;
        s32 style;
        float weight;
    } rows[] = {{1, 0, textlit::BOLD_WEIGHT}, {2, 2, textlit::REGULAR_WEIGHT}, {3, 2, textlit::BOLD_WEIGHT}};
    for (const auto& row : rows) {
        Bytes b = ttf_bytes();
        // The style flags are a big-endian 16-bit word at byte 44 of the font header table, so the
        // high byte is written first.
        b[head + 44] = u8(row.flags >> 8);
        b[head + 45] = u8(row.flags);
        // A new registry for each row keeps the list at one entry, whose style and weight come
        // from this row's flags alone.
        Registry g;
        ASSERT_EQ(g.load(b), 1u) << row.flags;
        const auto d = g.list();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].style, row.style) << row.flags;
        EXPECT_EQ(d[0].weight, row.weight) << row.flags;
    }
}

// ---- registry ----

TEST(FontRegistry, CollectionsAddEachFaceOnceAndFamiliesFoldCase) {
    Registry g;
    EXPECT_EQ(g.load(ttc_bytes()), 2u);
    EXPECT_EQ(g.load(ttc_bytes()), 0u) << "equal entries are not added twice";
    EXPECT_EQ(g.load(ttf_bytes()), 0u) << "the single font equals the collection's first face";
    const auto d = g.list();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(name_of(d[0].family), u"DejaVu Sans");
    EXPECT_EQ(d[0].weight, textlit::REGULAR_WEIGHT);
    EXPECT_EQ(d[1].weight, textlit::BOLD_WEIGHT);
    EXPECT_EQ(g.r().families.elementCount, 1u);

    // Raw storage for an entry: f_003a3fe8 sets it up and f_003a0744 takes it down, as no C++
    // constructor or destructor runs for it.
    alignas(8) u8 storage[sizeof(FamilyEntry)];
    f_003a3fe8(gaddr(storage), 0, 0, 0, ttest::sp());
    FamilyEntry& e = ref<FamilyEntry>(gaddr(storage));
    const char16_t upper[] = u"DEJAVU SANS";
    std::memcpy(e.desc.family, upper, sizeof upper);
    // Equal entries are refused, so this one gets a weight of its own and must count as new within
    // the existing family.
    e.desc.weight = 900.0f;
    EXPECT_EQ(lo32(vcall(g.addr(), 19, gaddr(storage), 0, 0, sp())), 1u);
    EXPECT_EQ(g.r().families.elementCount, 1u) << "names differing in ASCII case share a family";
    // A family name needs its ending zero within 32 units: 31 letters fit and are added, while 32
    // letters leave no room for the zero and the entry is refused.
    for (u32 len : {31u, 32u}) {
        std::fill(std::begin(e.desc.family), std::end(e.desc.family), 0);
        for (u32 i = 0; i < len && i < 31; i++) e.desc.family[i] = u16('a' + i % 26);
        if (len == 32) std::memcpy(e.desc.family, u"abcdefghijklmnopqrstuvwxyzabcdef", 64);
        EXPECT_EQ(lo32(vcall(g.addr(), 19, gaddr(storage), 0, 0, sp())), len == 31 ? 1u : 0u) << len;
    }
    f_003a0744(gaddr(storage), 0, 0, 0, ttest::sp());
    // Four entries: two from the collection, the upper-case one and the one with 31 letters. The
    // refused entry left nothing behind.
    EXPECT_EQ(lo32(f_003926ac(g.addr(), 0, 0, 0, ttest::sp())), 4u) << "the listing counts every entry";
}

TEST(FontRegistry, BuiltInFontLoadsOnceAndAgainAfterShutdown) {
    Registry g;
    EXPECT_EQ(lo32(f_003990bc(g.addr(), 0, 1, 0, ttest::sp())), 1u);
    ASSERT_EQ(g.list().size(), 1u);
    EXPECT_EQ(name_of(g.list()[0].family), u"Builtin Sans");
    // The second load answers 1 as well, so the result means that the font is present, not that it
    // was added just now.
    EXPECT_EQ(lo32(f_003990bc(g.addr(), 0, 1, 0, ttest::sp())), 1u);
    EXPECT_EQ(g.list().size(), 1u);
    EXPECT_EQ(lo32(f_003907d4(g.addr(), 0, 0, 0, ttest::sp())), 1u);
    EXPECT_EQ(g.list().size(), 0u);
    // The shutdown must clear this mark along with the list; otherwise the load below would take
    // the font for present and add nothing.
    EXPECT_EQ(g.r().builtinLoaded, 0);
    EXPECT_EQ(lo32(f_003990bc(g.addr(), 0, 1, 0, ttest::sp())), 1u);
    EXPECT_EQ(g.list().size(), 1u);
}

TEST(FontRegistry, BuiltInLoadReportsFailureWhenNothingLoaded) {
    Registry g;
    // The built-in font lies in memory that other tests read too, so its first 16 bytes are saved
    // here and restored straight after the call, before any check.
    std::vector<u8> saved(ptr<u8>(img(BUILTIN_FONT_ADDR)), ptr<u8>(img(BUILTIN_FONT_ADDR)) + 16);
    std::memset(ptr<void>(img(BUILTIN_FONT_ADDR)), 0, 16);
    const u32 result = lo32(f_003990bc(g.addr(), 0, 1, 0, ttest::sp()));
    std::memcpy(ptr<void>(img(BUILTIN_FONT_ADDR)), saved.data(), 16);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(g.list().size(), 0u);
    EXPECT_EQ(lo32(f_003990bc(g.addr(), 0, 1, 0, ttest::sp())), 1u) << "a later attempt may succeed";
    EXPECT_EQ(g.list().size(), 1u) << "and registers the font";
    // A stream the heap refuses leaves the mark clear too.
    Registry h;
    // A starting value other than 0 or 1 shows that the 0 checked below came from the call.
    u32 refused = 7;
    {
        // The heap refuses only inside this block; listing the entries and loading again below
        // need it to work.
        cvtest::RefusingGlobalHeap refusing(ttest::sp());
        refused = lo32(f_003990bc(h.addr(), 0, 1, 0, ttest::sp()));
    }
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(h.r().builtinLoaded, 0);
    EXPECT_EQ(h.list().size(), 0u);
    EXPECT_EQ(lo32(f_003990bc(h.addr(), 0, 1, 0, ttest::sp())), 1u) << "a later attempt may succeed";
    EXPECT_EQ(h.list().size(), 1u);
}

// A font file from outside that is no whole font adds nothing, whatever its damage: one row per
// class of bad input.
TEST(FontRegistry, DamagedFontsAddNothing) {
    const Bytes good = ttf_bytes();
    // Overwrites bytes in place and keeps the length, so a row differs from the good font only in
    // the named field.
    auto with = [&](size_t at, std::initializer_list<u8> bytes) {
        Bytes b = good;
        size_t i = at;
        for (u8 v : bytes) b[i++] = v;
        return b;
    };
    // The table directory: 12 bytes of header (table count at 4), then 16 bytes per table (tag,
    // checksum, offset at 8, length at 12); the font header's record is the one changed here.
    size_t head = 12;
    while (head + 16 <= good.size() && std::memcmp(&good[head], "head", 4) != 0) head += 16;
    // The search stops at the end of the data if no record matches, and the rows below would then
    // change bytes that belong to no record.
    ASSERT_LT(head + 16, good.size());
    // Every subtable of the character map in a format the map does not read (12).
    Bytes no_known_map = good;
    const u32 cmap = ftest::table_offset(good, 0, "cmap");
    for (u32 k = 0; k < ftest::be16(&good[cmap + 2]); k++) {
        // The records start 4 bytes into the map and take 8 bytes each, with the subtable's offset
        // in the second half: for k = 0 it is read at cmap + 8. That offset counts from the start
        // of the map, not of the file.
        const u32 at = cmap + ftest::be32(&good[cmap + 8 + 8 * k]);
        no_known_map[at] = 0;
        no_known_map[at + 1] = 12;
    }
    // The collection header: tag, version, member count at 8, the members' offsets from 12.
    const Bytes& collection = ttc_bytes();
    ASSERT_EQ(std::memcmp(collection.data(), "ttcf", 4), 0);
    auto in_collection = [&](size_t at, std::initializer_list<u8> bytes) {
        Bytes b = collection;
        for (u8 v : bytes) b[at++] = v;
        return b;
    };
    // The count in the last row is 0x40000000. At 4 bytes per member offset the list would take
    // 2^32 bytes, which wraps to 0 in 32 bits, so a size check done in 32 bits would let it
    // through.
    const struct {
        const char* what;
        Bytes bytes;
    } rows[] = {
        {"empty", {}},
        {"four bytes", Bytes(good.begin(), good.begin() + 4)},
        {"the header only", Bytes(good.begin(), good.begin() + 12)},
        {"cut at 200 bytes", Bytes(good.begin(), good.begin() + 200)},
        {"junk", Bytes(4096, 0xA5)},
        {"no tables", with(4, {0, 0})},
        {"more tables than the file holds", with(4, {0xFF, 0xFF})},
        {"the font header past the end", with(head + 8, {0x7F, 0xFF, 0xFF, 0x00})},
        {"the font header longer than the file", with(head + 12, {0x7F, 0xFF, 0xFF, 0x00})},
        {"an unknown version", with(0, {0x12, 0x34, 0x56, 0x78})},
        {"no glyphs", with(ftest::table_offset(good, 0, "maxp") + 4, {0, 0})},
        {"no long metrics", with(ftest::table_offset(good, 0, "hhea") + 34, {0, 0})},
        {"a character map of no known format", no_known_map},
        {"a collection counting more members than its file could list", in_collection(8, {0x40, 0, 0, 0})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Registry g;
        EXPECT_EQ(g.load(row.bytes), 0u);
        EXPECT_EQ(g.list().size(), 0u);
    }
}

// ---- face matching ----

TEST(FaceMatching, ScoreFollowsTheStatedWeights) {
    Registry g;
    FaceDescription d{};
    const char16_t fam[] = u"Alpha";
    std::memcpy(d.family, fam, sizeof fam);
    d.size = 12.0f;
    d.weight = 400.0f;
    d.fourth = 1.0f;
    TextStyle s = style_for(u"Beta", 12.0f);
    for (u32 i = 0; u"Alpha"[i]; i++) s.names[1][i] = u16(u"ALPHA"[i]);
    s.weight = 400.0f;
    s.fourth = 1.0f;
    s.rendering = 0;
    // The score is read as a signed number, since mismatches are subtracted from it.
    auto score = [&] { return s32(lo32(f_00390ea0(g.addr(), gaddr(&d), gaddr(&s), 0, ttest::sp()))); };
    EXPECT_EQ(score(), 998) << "second name, case folded";
    s.size = 13.0f;
    // A size that differs by 1 costs 10. The size is put back afterwards so that the next
    // deductions are measured from 998 again.
    EXPECT_EQ(score(), 998 - 10);
    s.size = 12.0f;
    d.style = 2;
    s.word516 = 1;
    // The same style mismatch costs 20 while word516 is set and 100 while it is clear.
    EXPECT_EQ(score(), 998 - 20);
    s.word516 = 0;
    EXPECT_EQ(score(), 998 - 100);
    d.style = 0;
    s.fixedPitch = 1;
    s.nameWord = 1;
    s.rendering = 1;
    // Three mismatches at once simply add up: 998 - 205 = 793.
    EXPECT_EQ(score(), 998 - 150 - 50 - 5);
    s = style_for(u"Gamma", 12.0f);
    s.rendering = 0;
    s.weight = 400.0f;
    d.size = 0.0f;
    // Neither family name matches now, which leaves 900 as the base. The size is off by 12 and
    // still costs only 10, the same as being off by 1 above.
    EXPECT_EQ(score(), 900 - 10);
}

TEST(FaceMatching, FallsThroughToTheNextFamilyThatHasTheCharacter) {
    Registry g;
    ASSERT_EQ(g.load(ttf_bytes()), 1u);
    static const Bytes mono = ftest::load_file(ftest::dejavu("DejaVuSansMono.ttf"));
    ASSERT_EQ(g.load(mono), 1u);
    TextStyle s = style_for(u"DejaVu Sans", 12.0f);
    const char16_t second[] = u"DejaVu Sans Mono";
    std::memcpy(s.names[1], second, sizeof second);
    // The first family lacks U+0621, so the search must go on to the second name; U+0041 below is
    // in the first family and stops there.
    const u32 arabic = find_face(g, s, 0x0621);
    ASSERT_NE(arabic, 0u);
    EXPECT_EQ(name_of(ref<FontFace>(arabic).desc.family), u"DejaVu Sans Mono");
    const u32 latin = find_face(g, s, 0x41);
    ASSERT_NE(latin, 0u);
    EXPECT_EQ(name_of(ref<FontFace>(latin).desc.family), u"DejaVu Sans");
    vcall(arabic, 4, 0, 0, 0, sp());
    vcall(latin, 4, 0, 0, 0, sp());

    TextStyle unknown = style_for(u"Nowhere", 12.0f);
    const u32 any = find_face(g, unknown);
    ASSERT_NE(any, 0u) << "without a named family the first entry of the first family answers";
    vcall(any, 4, 0, 0, 0, sp());
    Registry empty;
    EXPECT_EQ(find_face(empty, unknown), 0u);
}

TEST(FaceMatching, FontsWithoutAFullNameAreNotRegistered) {
    Registry g;
    EXPECT_EQ(g.load(ftest::load_file(ftest::fixture("kern.ttf"))), 0u);
}

TEST(FaceMatching, ReuseFlagAnswersTheCachedFace) {
    Registry g;
    ASSERT_EQ(g.load(ttf_bytes()), 1u);
    const TextStyle s = style_for(u"DejaVu Sans", 12.0f);
    // Character 0xFFFF with script -1 sets no condition on the face, so the last argument alone,
    // the reuse flag, decides between a cached and a new face.
    const u32 a = find_face(g, s, 0xFFFF, -1, 1), b = find_face(g, s, 0xFFFF, -1, 1);
    EXPECT_EQ(a, b);
    const u32 c = find_face(g, s, 0xFFFF, -1, 0);
    EXPECT_NE(c, a) << "without reuse a new face is made";
    // Although a and b are the same face, each lookup handed out a reference of its own, so the
    // face is released twice.
    vcall(a, 4, 0, 0, 0, sp());
    vcall(b, 4, 0, 0, 0, sp());
    vcall(c, 4, 0, 0, 0, sp());
    // The purge comes after the releases and answers 1: the face shared by a and b was cached, the
    // one made without reuse was not.
    EXPECT_EQ(lo32(f_003927c8(g.addr(), 0, 0, 0, ttest::sp())), 1u) << "the purge drops the cached face";
}

}  // namespace
