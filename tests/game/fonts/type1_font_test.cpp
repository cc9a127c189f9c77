// The Type 1 back-end: the program parser (binary and hexadecimal eexec), the charstring
// interpreter, glyphs, codes and names, and AFM kerning. The URW Type 1 fonts of Debian's
// fonts-urw-base35 and groff's hexadecimal euro font are compared with FreeType (outlines in font
// units, advances, the font's own encoding), their AFM kerning pairs with the AFM files; hand-built
// programs show the interpreter's rules and the bounds on malformed programs.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "font_test_util.h"
#include "game/fontformats/type1_types.h"
#include "threads.h"
#include "type1_builder.h"

namespace {

using namespace ftest;
using P = std::pair<s32, s32>;

// A program parsed from its own copy of the bytes; an error releases the handler (h = 0).
struct Loaded {
    // Mutable because `glyph` is const yet has to clear it when a load fails.
    mutable u32 h = 0;
    Bytes bytes;
    u32 font = 0;
    s32 error = 0;
    // `bytes` is filled before the body runs, so the stream is opened over the member's storage,
    // which lasts as long as the font does. No error does not mean there is a font: a text without
    // an eexec section leaves both `error` and `font` at 0.
    explicit Loaded(Bytes b) : bytes(std::move(b)) {
        h = new_handler();
        error = guarded(h, [&] {
            const u32 s = lo32(f_003eb47c(h, gaddr(bytes.data()), u32(bytes.size()), 0, sp()));
            font = lo32(f_0040eab8(h, s, u32(bytes.size()), 0, sp()));
        });
        // The handler is gone after an error; clearing h keeps the destructor from releasing it
        // again.
        if (error) h = 0;
    }
    ~Loaded() {
        if (h) f_003f1468(h, 0, 0, 0, sp());
    }
    // Needs a nonzero `font` and a live handler.
    Type1Font& f() const { return ref<Type1Font>(font); }
    // A copy of what the tests look at, so that the glyph element can be torn down before `glyph`
    // returns. An advance still at -1 was not written by the load.
    struct Glyph {
        s32 error = 0;
        s16 advance = -1, height = 0;
        s32 contours = 0;
        std::vector<P> points;  // in the charstring's own order
        std::vector<s32> ends;
        std::vector<s16> components;
    };
    // Loads one glyph, copies the result out of the scaler's element and gives the element back.
    // `hints` is the address of a hint record, or 0 for an unhinted load in font units; `pixels`
    // matters along with a record, as the flex tests show.
    Glyph glyph(u32 g, u32 hints = 0, s32 pixels = 0) const {
        Glyph out;
        // An earlier failure took the handler with it, so later loads report -1 instead of
        // touching the font.
        if (!h) return out.error = -1, out;
        u32 e = 0;
        out.error = guarded(h, [&] {
            StackArgs a(sp(), {hints, u32(pixels)});
            e = lo32(f_0040cc64(font, g, gaddr(&out.advance), gaddr(&out.height), a.sp));
        });
        // The failed load has released the handler: h goes to 0, which also turns the destructor
        // into a no-op.
        if (out.error) return h = 0, out;
        const GlyphElement& el = ref<GlyphElement>(e);
        out.contours = el.contourCount;
        // A composite has a contour count of -1, so this loop does not run and `points` stays
        // empty.
        for (s32 c = 0; c < el.contourCount; c++) {
            const s32 first = ref<s16>(el.contourFirst + 2 * u32(c)),
                      last = ref<s16>(el.contourLast + 2 * u32(c));
            out.points.push_back({ref<s16>(el.unitX + 2 * u32(first)), ref<s16>(el.unitY + 2 * u32(first))});
            // The element keeps the first point in place and the others in reverse, so reading
            // first, last, last - 1, ... restores the charstring's order. A triangle drawn (100,
            // 0), (150, 50), (200, 0) lies in the element as (100, 0), (200, 0), (150, 50).
            for (s32 k = last; k > first; k--)
                out.points.push_back({ref<s16>(el.unitX + 2 * u32(k)), ref<s16>(el.unitY + 2 * u32(k))});
            out.ends.push_back(last);
        }
        for (s32 k = 0; k < el.componentWordCount; k++)
            out.components.push_back(ref<s16>(el.componentWords + 2 * u32(k)));
        // The teardown has to come after the last read through `el`, which refers to the element's
        // own memory.
        guarded(h, [&] { f_003fc5ec(e, 0, 0, 0, sp()); });
        return out;
    }
};

// FreeType does not copy the memory a face is opened on, so the bytes passed in must outlive this
// object. The constructor uses EXPECT because ASSERT cannot return from a constructor; callers
// check `face` where it matters.
struct FreeType {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit FreeType(const Bytes& b) {
        EXPECT_EQ(FT_Init_FreeType(&lib), 0);
        EXPECT_EQ(FT_New_Memory_Face(lib, b.data(), FT_Long(b.size()), 0, &face), 0);
    }
    ~FreeType() {
        // The face belongs to the library and goes first.
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

const std::string URW = "/usr/share/fonts/type1/urw-base35/";

// The name of glyph g: behind the last '/' before its charstring, terminated by the parser.
std::string glyph_name(const Loaded& l, s32 g) {
    // `charstrings` is an array of 32-bit addresses, one per glyph. From there the walk goes
    // backwards over the RD token and the length to the slash before the name, and the start of
    // the text bounds it.
    const u32 data = ref<u32>(l.f().charstrings + 4 * u32(g));
    u32 p = data;
    while (p > l.f().text && ref<u8>(p - 1) != '/') p--;
    return ptr<char>(p);
}

// Every glyph against FreeType: outline points (within a unit), contour ends and advances; seac
// glyphs are composites here, whose components must be in the font. FreeType moves .notdef to
// glyph 0 (swapping it with the first glyph), so indices are mapped.
void compare_with_freetype(const Loaded& l, const Bytes& bytes, u32& compared) {
    FreeType ft(bytes);
    ASSERT_NE(ft.face, nullptr);
    ASSERT_EQ(l.f().glyphCount, ft.face->num_glyphs);
    // Staying at 0 when no glyph has that name makes the mapping below the identity.
    s32 notdef = 0;
    for (s32 g = 0; g < l.f().glyphCount; g++)
        if (glyph_name(l, g) == ".notdef") notdef = g;
    // The swap is its own inverse: with .notdef at 5, index 0 maps to 5, 5 maps to 0 and 3 stays
    // 3.
    auto ft_index = [&](s32 g) { return g == 0 ? notdef : g == notdef ? 0 : g; };
    u32 mismatched = 0;
    for (s32 g = 0; g < l.f().glyphCount; g++) {
        const auto got = l.glyph(u32(g));
        ASSERT_EQ(got.error, 0) << g;
        char name[64] = {};
        FT_Get_Glyph_Name(ft.face, FT_UInt(ft_index(g)), name, sizeof name);
        // Equal names also prove the index mapping, before any outline is compared through it.
        EXPECT_EQ(glyph_name(l, g), name);
        // Without scaling FreeType reports font units, the same units as a load without a hint
        // record.
        ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(ft_index(g)), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        const FT_Outline& o = ft.face->glyph->outline;
        EXPECT_EQ(got.advance, ft.face->glyph->metrics.horiAdvance) << g;
        // FreeType resolves a seac into one outline while this loader lists two components, so the
        // points cannot be compared. Words 1 and 5 are the glyph indices of base and accent. The
        // advance has been checked already, and the glyph is not counted in `compared`.
        if (got.contours < 0) {
            ASSERT_EQ(got.components.size(), 8u);
            EXPECT_LT(got.components[1], l.f().glyphCount);
            EXPECT_LT(got.components[5], l.f().glyphCount);
            continue;
        }
        std::vector<s32> ends(o.contours, o.contours + o.n_contours);
        // The sizes are compared first, which keeps the loop below from reading past FreeType's
        // points.
        bool same = got.ends == ends && got.points.size() == size_t(o.n_points);
        for (size_t k = 0; same && k < got.points.size(); k++)
            same = std::abs(got.points[k].first - o.points[k].x) <= 1 &&
                   std::abs(got.points[k].second - o.points[k].y) <= 1;
        // At most three glyphs are reported per font, so one systematic error does not flood the
        // log.
        if (!same && ++mismatched <= 3)
            ADD_FAILURE() << "glyph " << g << ": " << got.points.size() << " points, FreeType " << o.n_points;
        compared++;
    }
    // The font's own encoding.
    FT_CharMap own = nullptr;
    // Platform 7 is Adobe's; it sets the font's own encoding apart from the Unicode map that
    // FreeType makes up from the glyph names.
    for (int k = 0; k < ft.face->num_charmaps; k++)
        if (ft.face->charmaps[k]->platform_id == 7) own = ft.face->charmaps[k];
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(FT_Set_Charmap(ft.face, own), 0);
    for (u32 code = 1; code < 256; code++) {
        const s32 g = s32(f_00404c58(l.font, code, 0, 0, sp()));
        // The flag describes the latest lookup, so it is read right after the call. FreeType has
        // no such flag and returns index 0 for an unencoded code.
        if (l.f().lastLookupFound)
            EXPECT_EQ(u32(ft_index(g)), FT_Get_Char_Index(ft.face, code)) << code;
        else
            EXPECT_EQ(FT_Get_Char_Index(ft.face, code), 0u) << code;
    }
}

TEST(Type1Fonts, UrwFontsMatchFreeType) {
    ensure_environment();
    for (const char* name : {"NimbusSans-Regular", "C059-Italic", "NimbusMonoPS-Bold"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = load_file(URW + name + ".t1");
        // The skip ends the whole test, not just this round of the loop.
        if (bytes.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
        Loaded l(bytes);
        ASSERT_EQ(l.error, 0);
        // A parse can end without an error and without a font, so this is checked before the
        // record is read.
        ASSERT_NE(l.font, 0u);
        EXPECT_EQ(l.f().unitsPerEm, 1000);
        // 0.001 scaled by 10 to the third is 1.0, which is 0x10000 in 16.16 fixed point.
        EXPECT_EQ(l.f().matrixA, 0x10000) << "0.001 read with decimal power 3";
        u32 compared = 0;
        compare_with_freetype(l, bytes, compared);
        // A lower bound, so that the comparison cannot pass by having looked at nearly nothing;
        // composites do not count towards it.
        EXPECT_GT(compared, 200u);
        u32 s = 0;
        // Name 4 is the full name, checked against FreeType's reading of the same entry. The query
        // runs under `guarded` because it takes memory from the handler.
        ASSERT_EQ(guarded(l.h, [&] { s = lo32(f_0040cf00(l.font, 0, 4, 0, sp())); }), 0);
        FreeType ft(bytes);
        // The strings in `info` belong to the face, so `ft` has to stay alive until they have been
        // compared.
        PS_FontInfoRec info;
        ASSERT_EQ(FT_Get_PS_Font_Info(ft.face, &info), 0);
        ASSERT_NE(s, 0u);
        EXPECT_STREQ(ptr<char>(s), info.full_name);
        // A name number the font does not answer gives 0 rather than an empty string.
        EXPECT_EQ(lo32(f_0040cf00(l.font, 0, 1, 0, sp())), 0u);
        if (std::string(name) == "NimbusMonoPS-Bold") EXPECT_EQ(l.f().fixedPitch, 1);
    }
}

TEST(Type1Fonts, HexAndBinaryFormsDecodeAlike) {
    ensure_environment();
    const Bytes binary = load_file(URW + "NimbusSans-Regular.t1");
    if (binary.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // Each object parses its own copy under its own handler, so neither can see what the other
    // decoded.
    Loaded b(binary), x(t1b::to_hex(binary));
    ASSERT_EQ(b.error, 0);
    ASSERT_EQ(x.error, 0);
    ASSERT_EQ(b.f().glyphCount, x.f().glyphCount);
    EXPECT_EQ(b.f().subrCount, x.f().subrCount);
    EXPECT_EQ(b.f().ascender, x.f().ascender);
    EXPECT_EQ(b.f().blueCount, x.f().blueCount);
    for (s32 g = 0; g < b.f().glyphCount; g++) {
        const auto p = b.glyph(u32(g)), q = x.glyph(u32(g));
        EXPECT_EQ(p.points, q.points) << g;
        EXPECT_EQ(p.advance, q.advance) << g;
    }
    // A second parse of the same memory decrypts nothing again.
    const u32 h = new_handler();
    // One buffer and one stream serve both parses. If the second decrypted the text again it would
    // read garbage, and its glyph count would differ.
    Bytes copy = binary;
    u32 first = 0, second = 0;
    ASSERT_EQ(guarded(h,
                      [&] {
                          const u32 s = lo32(f_003eb47c(h, gaddr(copy.data()), u32(copy.size()), 0, sp()));
                          first = lo32(f_0040eab8(h, s, u32(copy.size()), 0, sp()));
                          second = lo32(f_0040eab8(h, s, u32(copy.size()), 0, sp()));
                      }),
              0);
    EXPECT_EQ(ref<Type1Font>(first).glyphCount, ref<Type1Font>(second).glyphCount);
    // Comparing with the separately parsed font as well rules out that both parses failed in the
    // same way.
    EXPECT_EQ(ref<Type1Font>(second).glyphCount, b.f().glyphCount);
    // One release of the handler covers both fonts.
    f_003f1468(h, 0, 0, 0, sp());
}

TEST(Type1Fonts, GroffHexFontMatchesFreeType) {
    ensure_environment();
    const Bytes bytes = load_file("/usr/share/groff/current/font/devps/freeeuro.pfa");
    if (bytes.empty()) GTEST_SKIP() << "groff's euro font is not installed";
    Loaded l(bytes);
    ASSERT_EQ(l.error, 0);
    u32 compared = 0;
    compare_with_freetype(l, bytes, compared);
    // Only a nonzero count is asked for, enough to show that at least one outline was compared.
    EXPECT_GT(compared, 0u);
}

// Every KPX pair of the AFM file is in the pair table with its value, for the glyphs of those
// names in the program; the pairs are sorted.
TEST(Type1Fonts, AfmKerningPairsEqualTheFile) {
    ensure_environment();
    const Bytes font = load_file(URW + "NimbusSans-Regular.t1");
    Bytes afm = load_file(URW + "NimbusSans-Regular.afm");
    if (font.empty() || afm.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    Loaded l(font);
    ASSERT_EQ(l.error, 0);
    u32 holder = 0;
    ASSERT_EQ(
        guarded(l.h,
                [&] { holder = lo32(f_0040ada0(l.font, l.h, gaddr(afm.data()), u32(afm.size()), sp())); }),
        0);
    // The result is a chain of addresses: the table points to an array of subtable addresses, the
    // first subtable to its pair list, and the list to entries of 8 bytes each.
    const KernTable& k = ref<KernTable>(holder);
    ASSERT_EQ(k.subtableCount, 1);
    const KernSubtable& sub = ref<KernSubtable>(ref<u32>(k.subtables));
    EXPECT_EQ(sub.format, 0);
    const KernPairList& list = ref<KernPairList>(sub.pairs);
    std::map<u32, s16> pairs;
    for (u32 i = 0; i < list.pairCount; i++) {
        const KernPair& p = ref<KernPair>(list.entries + 8 * i);
        // A lookup by bisection needs keys that do not fall. Equal neighbours pass here, and the
        // later one would win in `pairs`.
        if (i) EXPECT_LE(ref<KernPair>(list.entries + 8 * (i - 1)).key, p.key);
        pairs[p.key] = p.value;
    }
    std::map<std::string, u32> glyph_of;
    for (s32 g = 0; g < l.f().glyphCount; g++) glyph_of[glyph_name(l, g)] = u32(g);
    std::istringstream in(std::string(afm.begin(), afm.end()));
    std::string line;
    u32 expected = 0;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string kw, left, right;
        int value = 0;
        // Lines with another keyword are passed over, and so are KPX lines without two names and a
        // number.
        if (!(w >> kw) || kw != "KPX" || !(w >> left >> right >> value)) continue;
        expected++;
        ASSERT_TRUE(glyph_of.count(left) && glyph_of.count(right)) << line;
        // The left glyph fills the high half: glyphs 1 and 2 give 0x10002. Sorting by key
        // therefore sorts by left glyph, then by right.
        const u32 key = glyph_of[left] << 16 | glyph_of[right];
        ASSERT_TRUE(pairs.count(key)) << left << " " << right;
        EXPECT_EQ(pairs[key], value) << left << " " << right;
    }
    EXPECT_GT(expected, 1000u);
    // With every pair of the file found above, an equal count shows that the table has no extra
    // ones.
    EXPECT_EQ(list.pairCount, expected);
}

TEST(Type1Kerning, KeywordsAndBadCounts) {
    ensure_environment();
    t1b::Font f;
    // The order fixes the indices used in the expected keys: A is 1, V is 2, W is 3.
    for (const char* n : {".notdef", "A", "V", "W"})
        f.glyphs.push_back({n, t1b::cs({t1b::num(0), t1b::num(500), {13, 14}})});
    Loaded l(f.build());
    ASSERT_EQ(l.error, 0);
    // Parses one AFM text and flattens the resulting list to (key, value). The text is only needed
    // during the call, so temporaries can be passed.
    auto table = [&](const std::string& text) {
        u32 t = 0;
        EXPECT_EQ(
            guarded(l.h,
                    [&] { t = lo32(f_004099ec(l.font, l.h, gaddr(text.data()), u32(text.size()), sp())); }),
            0);
        std::vector<std::pair<u32, s16>> out;
        const KernPairList& list = ref<KernPairList>(t);
        for (u32 i = 0; i < list.pairCount; i++)
            out.push_back(
                {ref<KernPair>(list.entries + 8 * i).key, ref<KernPair>(list.entries + 8 * i).value});
        return out;
    };
    using V = std::vector<std::pair<u32, s16>>;
    // W A stands first in the text but last in the table: its key starts with 3, those of the A
    // pairs with 1. The values move along with their keys.
    EXPECT_EQ(table("StartKernPairs 3\nKPX W A -40\nKPX A V -80\nKPX A W 12\nEndKernPairs\n"),
              (V{{1 << 16 | 2, -80}, {1 << 16 | 3, 12}, {3 << 16 | 1, -40}}));
    // KPY gives a vertical amount only, so the pair is entered with a horizontal value of 0.
    EXPECT_EQ(table("StartKernPairs 1\nKPY A W 12\nEndKernPairs\n"), (V{{1 << 16 | 3, 0}}));
    // KP gives x and y; the x amount -20 is kept and the 5 is dropped.
    EXPECT_EQ(table("StartKernPairs 1\nKP A V -20 5\nEndKernPairs\n"), (V{{1 << 16 | 2, -20}}));
    // KPH names characters by hexadecimal code: 41 is 'A' and 56 is 'V', which lead to glyphs 1
    // and 2.
    EXPECT_EQ(table("StartKernPairs 1\nKPH <41> <56> -70\nEndKernPairs\n"), (V{{1 << 16 | 2, -70}}));
    // The unknown name gets index 4, the glyph count and so one past the last glyph. The pair
    // stays in the list but matches no real glyph.
    EXPECT_EQ(table("StartKernPairs 1\nKPX A Zeta -70\nEndKernPairs\n"), (V{{1 << 16 | 4, -70}}))
        << "no such glyph";
    // A negative count yields an empty list even though a pair follows.
    EXPECT_TRUE(table("StartKernPairs -5\nKPX A V -80\n").empty());
    // The announced count is far above the two lines present; the list must not report entries
    // that were never read.
    EXPECT_TRUE(table("StartKernPairs 30000\nKPX A V -80\nKPX A W -1\n").size() <= 2u);
    EXPECT_TRUE(table("no pairs here").empty());
}

// ---- hand-built programs ----

using t1b::cs;
using t1b::num;
// Charstring operators of one byte. In the programs below 12 starts a two-byte operator: 12 6 is
// seac, 12 12 div, 12 16 callothersubr, 12 17 pop and 12 33 setcurrentpoint. The bare 1 and 3 are
// hstem and vstem.
constexpr u8 HSBW = 13, ENDCHAR = 14, RLINETO = 5, RMOVETO = 21, CALLSUBR = 10, RETURN = 11, CLOSEPATH = 9;

// Puts .notdef at index 0, so the glyphs a test adds are numbered from 1 in the order added.
t1b::Font basic() {
    t1b::Font f;
    // The operands of hsbw are the left side bearing and the advance width.
    f.glyphs.push_back({".notdef", cs({num(0), num(250), {HSBW, ENDCHAR}})});
    return f;
}

TEST(Type1Charstring, StackSubroutinesAndDivision) {
    ensure_environment();
    t1b::Font f = basic();
    Bytes forty;
    for (int k = 0; k < 40; k++) forty = cs({forty, num(k)});
    f.glyphs.push_back({"A", cs({num(10), num(600), {HSBW}, forty, {ENDCHAR}})});
    // Subroutine k pushes 1 and calls k + 1.
    for (int k = 0; k < 12; k++) f.subrs.push_back(cs({num(1), num(k + 1), {CALLSUBR, RETURN}}));
    // Starts the chain at subroutine 0. Its last link calls subroutine 12, which does not exist.
    f.glyphs.push_back({"B", cs({num(0), num(600), {HSBW}, num(0), {CALLSUBR, ENDCHAR}})});
    // Gathers operands that must not stop the load: a division by 0, INT32_MIN / -1, whose true
    // quotient does not fit 32 bits, and calls of subroutines 99 and -1, neither of which exists.
    f.glyphs.push_back({"C", cs({num(0),
                                 num(600),
                                 {HSBW},
                                 num(7),
                                 num(0),
                                 {12, 12},
                                 num(INT32_MIN),
                                 num(-1),
                                 {12, 12},
                                 num(99),
                                 {CALLSUBR},
                                 num(-1),
                                 {CALLSUBR},
                                 {ENDCHAR}})});
    // A plain outline as a control: the relative steps (100, 0), (50, 50), (50, -50) end up at x =
    // 100, 150 and 200.
    f.glyphs.push_back({"D", cs({num(0),
                                 num(700),
                                 {HSBW},
                                 num(100),
                                 num(0),
                                 {RMOVETO},
                                 num(50),
                                 num(50),
                                 {RLINETO},
                                 num(50),
                                 num(-50),
                                 {RLINETO},
                                 {ENDCHAR}})});
    for (const bool hex : {false, true}) {
        f.hex = hex;
        Loaded l(f.build());
        ASSERT_EQ(l.error, 0) << hex;
        EXPECT_EQ(l.f().glyphCount, 5);
        // The operand stack lives in the font record, so what a load left on it can be read
        // afterwards, until the next load.
        auto stack = [&](u32 g) {
            l.glyph(g);
            return std::vector<s32>(l.f().stack, l.f().stack + l.f().depth);
        };
        // endchar clears the stack: look at the stack just before it by dropping endchar.
        EXPECT_EQ(l.glyph(1).advance, 600);
        EXPECT_EQ(stack(2).size(), 0u);
        EXPECT_EQ(l.glyph(3).error, 0);
        const auto d = l.glyph(4);
        EXPECT_EQ(d.points, (std::vector<P>{{100, 0}, {150, 50}, {200, 0}}));
        EXPECT_EQ(d.advance, 700);
        EXPECT_EQ(lo32(f_00404c58(l.font, 'D', 0, 0, sp())), 4u);
        EXPECT_EQ(l.f().lastLookupFound, 1);
    }
    {
        // Without endchar the stack is left to look at.
        t1b::Font g = basic();
        // Of the values 0 to 39 the first 32 stay, so entry 31 holds 31; the last eight pushes
        // have no effect and nothing is overwritten.
        g.glyphs.push_back({"A", cs({num(0), num(600), {HSBW}, forty})});
        for (int k = 0; k < 12; k++) g.subrs.push_back(cs({num(1), num(k + 1), {CALLSUBR, RETURN}}));
        g.glyphs.push_back({"B", cs({num(0), num(600), {HSBW}, num(0), {CALLSUBR}})});
        g.glyphs.push_back(
            {"C",
             cs({num(0), num(600), {HSBW}, num(7), num(0), {12, 12}, num(INT32_MIN), num(-1), {12, 12}})});
        Loaded l(g.build());
        ASSERT_EQ(l.error, 0);
        l.glyph(1);
        EXPECT_EQ(l.f().depth, 32) << "numbers beyond 32 are dropped";
        EXPECT_EQ(l.f().stack[31], 31);
        l.glyph(2);
        // Subroutines 0 to 9 run and each leaves its 1 behind. The call of subroutine 10 takes its
        // operand off the stack and does nothing, which makes ten entries.
        EXPECT_EQ(l.f().depth, 10) << "the innermost of 11 nested calls is ignored";
        l.glyph(3);
        // The two entries are the two quotients. This is an ASSERT because a shorter stack would
        // leave old values to be read below.
        ASSERT_EQ(l.f().depth, 2);
        EXPECT_EQ(l.f().stack[0], 0) << "div by zero";
        // The quotient wraps back to INT32_MIN; the host's own division would trap or be undefined
        // for these operands.
        EXPECT_EQ(l.f().stack[1], INT32_MIN);
    }
}

TEST(Type1Charstring, SeacComposesAndSelfReferenceEnds) {
    ensure_environment();
    t1b::Font f = basic();
    f.glyphs.push_back(
        {"A",
         cs({num(20), num(600), {HSBW}, num(0), num(0), {RMOVETO}, num(10), num(10), {RLINETO, ENDCHAR}})});
    // The accent's side bearing of 30 matters below, where it is taken off the accent's offset.
    f.glyphs.push_back({"acute", cs({num(30), num(300), {HSBW, ENDCHAR}})});
    // Aacute: base 'A' (65), accent acute (0xC2); Loop: a seac naming itself (code 'L').
    f.glyphs.push_back(
        {"Aacute", cs({num(0), num(600), {HSBW}, num(0), num(100), num(200), num(65), num(0xC2), {12, 6}})});
    f.glyphs.push_back(
        {"L", cs({num(0), num(600), {HSBW}, num(0), num(0), num(0), num('L'), num('L'), {12, 6}})});
    f.glyphs.push_back(
        {"B", cs({num(0), num(600), {HSBW}, num(0), num(0), num(0), num(65), num(0xF1), {12, 6}})});
    Loaded l(f.build());
    ASSERT_EQ(l.error, 0);
    // Glyphs are numbered as added: A 1, acute 2, Aacute 3, L 4, B 5.
    const auto a = l.glyph(3);
    EXPECT_EQ(a.contours, -1);
    // Four words per component, with the glyph index second and the offset in the last two. The
    // base, glyph 1, sits at (0, 0). The accent, glyph 2, sits at (70, 200), its seac offset of
    // 100 less its own side bearing of 30.
    EXPECT_EQ(a.components, (std::vector<s16>{39, 1, 0, 0, 7, 2, s16(100 - 30), 200}));
    // The load has to come back with a composite like any other, not follow the reference to
    // itself without end.
    const auto loop = l.glyph(4);
    EXPECT_EQ(loop.error, 0);
    EXPECT_EQ(loop.contours, -1);
    const auto missing = l.glyph(5);
    // The composite is still built in full when the accent is absent, so whoever follows the
    // components has to check the index against the glyph count.
    EXPECT_EQ(missing.components.size(), 8u);
    EXPECT_EQ(missing.components[5], l.f().glyphCount) << "an accent the font lacks is out of range";
    // .notdef and Aacute are unencoded in the standard encoding: codes 256 and 257.
    EXPECT_EQ(ptr<u16>(l.f().codes)[0], 256);
    EXPECT_EQ(ptr<u16>(l.f().codes)[3], 257);
    // The codes made up for unencoded glyphs work in the other direction too, which keeps such
    // glyphs reachable by code.
    EXPECT_EQ(lo32(f_00404c58(l.font, 257, 0, 0, sp())), 3u);
    EXPECT_EQ(l.f().lastLookupFound, 1);
    EXPECT_EQ(l.f().lastChar, 257);
}

TEST(Type1Parse, EncodingsNamesAndBounds) {
    ensure_environment();
    {
        // An explicit encoding: code 65 names B, code 66 names A; a 70-character name is cut to 63.
        t1b::Font f = basic();
        // Replaces the default clear text as a whole. It swaps the codes of A and B so that a
        // lookup by standard encoding would be noticed, and writes the FontBBox in square brackets
        // instead of braces.
        f.clear =
            "/FontName /CvHand def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
            "dup 65 /B put\ndup 66 /A put\nreadonly def\n/FullName (Cv Hand Test) def\n"
            "/FontBBox [0 -200 1000 800] def\n";
        const std::string long_name(70, 'x');
        f.glyphs.push_back({"A", cs({num(0), num(500), {HSBW, ENDCHAR}})});
        f.glyphs.push_back({"B", cs({num(0), num(510), {HSBW, ENDCHAR}})});
        f.glyphs.push_back({long_name, cs({num(0), num(520), {HSBW, ENDCHAR}})});
        // The charstrings are still encrypted, but no leading bytes are to be dropped; dropping
        // any would eat the first operands of hsbw.
        f.lenIV = 0;
        Loaded l(f.build());
        ASSERT_EQ(l.error, 0);
        EXPECT_EQ(l.f().lenIV, 0);
        EXPECT_EQ(lo32(f_00404c58(l.font, 65, 0, 0, sp())), 2u);
        EXPECT_EQ(lo32(f_00404c58(l.font, 66, 0, 0, sp())), 1u);
        // The standard code comes from the name and stays 65, although this font's encoding puts A
        // at 66.
        EXPECT_EQ(ptr<u16>(l.f().stdCodes)[1], 65) << "A's standard code";
        EXPECT_EQ(l.glyph(2).advance, 510);
        // Entry 3 of the 4-byte addresses, the glyph with the long name.
        const u32 name_at = ref<u32>(l.f().charstrings + 12);
        const char* text = ptr<char>(l.f().text);
        // The name is looked up from the front of the text by its first ten characters, since
        // `glyph_name` would rely on the very termination that is tested here.
        const char* cut = std::search(text, static_cast<const char*>(ptr<char>(name_at)), long_name.data(),
                                      long_name.data() + 10);
        // The terminator overwrites the 64th character, so 63 of the 70 remain.
        EXPECT_EQ(std::strlen(cut), 63u);
        u32 s = 0;
        ASSERT_EQ(guarded(l.h, [&] { s = lo32(f_0040cf00(l.font, 0, 4, 0, sp())); }), 0);
        EXPECT_STREQ(ptr<char>(s), "Cv Hand Test");
        // This program has no ascender of its own to read, so the vertical limits of the box, 800
        // and -200, stand in.
        EXPECT_EQ(l.f().ascender, 800) << "from the FontBBox";
        EXPECT_EQ(l.f().descender, -200);
    }
    {
        // Subrs entries with an index beyond the count, and more glyph entries than announced.
        t1b::Font f = basic();
        f.subrs = {cs({num(0), num(5), {RLINETO, RETURN}}), cs({num(5), num(0), {RLINETO, RETURN}})};
        // The second subroutine is written as number 9 while the array is announced with 2
        // entries, so its index lies outside.
        f.subrNumbers = {0, 9};
        f.glyphs.push_back(
            {"A", cs({num(0), num(500), {HSBW}, num(0), {CALLSUBR}, num(1), {CALLSUBR}, {ENDCHAR}})});
        f.glyphs.push_back({"B", cs({num(0), num(500), {HSBW, ENDCHAR}})});
        f.charStringsCount = 2;
        Loaded l(f.build());
        ASSERT_EQ(l.error, 0);
        EXPECT_EQ(l.f().subrCount, 2);
        // Entry 1 was never filled and must read as 0, not as leftover memory, because calls test
        // it.
        EXPECT_EQ(ref<u32>(l.f().subrs + 4), 0u) << "entry 9 of 2 is ignored";
        EXPECT_EQ(l.f().glyphCount, 2);
        // The call of subroutine 0 draws the line to (0, 5). The call of subroutine 1 finds the
        // empty entry and adds nothing, so no point at (5, 5) appears.
        EXPECT_EQ(l.glyph(1).points, (std::vector<P>{{0, 0}, {0, 5}}));
        EXPECT_EQ(lo32(f_00404c58(l.font, 'B', 0, 0, sp())), 0u) << "the third entry is not read";
    }
    {
        // A program cut inside its last charstring: the glyph reads only what the text holds.
        t1b::Font f = basic();
        f.glyphs.push_back({"A", cs({num(0),
                                     num(500),
                                     {HSBW},
                                     num(10),
                                     num(10),
                                     {RLINETO},
                                     num(5),
                                     num(5),
                                     {RLINETO, ENDCHAR}})});
        // Must match what `build` writes behind the last charstring byte for byte, because its
        // length decides where the cut falls.
        const std::string tail =
            " ND\nend\nend\nreadonly put\nput\ndup /FontName get exch definefont pop\n"
            "mark currentfile closefile\n\ncleartomark\n";
        Bytes b = f.build();
        // Encryption keeps lengths, so clear-text sizes can be used to cut the binary form. Three
        // bytes more than the tail go: the second 5, RLINETO and ENDCHAR. The entry's length still
        // counts them.
        b.resize(b.size() - tail.size() - 3);
        Loaded l(b);
        ASSERT_EQ(l.error, 0);
        const auto g = l.glyph(1);
        EXPECT_EQ(g.error, 0);
        // Only the first line is complete, so at most its start (0, 0) and its end (10, 10) can
        // appear.
        EXPECT_LE(g.points.size(), 2u);
    }
    {
        const std::string no_eexec = "%!FontType1 nothing here";
        Loaded l(Bytes(no_eexec.begin(), no_eexec.end()));
        EXPECT_EQ(l.error, 0);
        // A text with no eexec section is not an error but gives no font; one with the section and
        // no CharStrings, below, raises the bad-data error.
        EXPECT_EQ(l.font, 0u);
        const std::string no_charstrings = "%!FontType1\ncurrentfile eexec\n";
        Loaded m(Bytes(no_charstrings.begin(), no_charstrings.end()));
        EXPECT_EQ(m.error, SCALER_BAD_FONT_DATA);
    }
}

// The release gives back to the memory handler every block the font took (the glyph, code and
// subroutine arrays, the code table with its unencoded list, the record), after glyph loads and a
// name query; and each glyph's teardown gives back what its load took: the elements of a seac's
// components, the composed glyph's component words, the contour arrays of a glyph with more
// contours than its element holds inline. With the stream closed, the handler holds no block.
TEST(Type1Release, TheRecordAndAllItOwnsGoBackToTheHandler) {
    ensure_environment();
    // Ten separate contours of three points each, more than a glyph element holds inline, which
    // makes the load take extra arrays.
    Bytes contours = cs({num(0), num(500), {HSBW}});
    for (int k = 0; k < 10; k++)
        contours = cs({contours, num(10), num(0), {RMOVETO}, num(5), num(5), {RLINETO}, num(5), num(-5),
                       {RLINETO, CLOSEPATH}});
    contours.push_back(ENDCHAR);
    for (bool hex : {false, true}) {
        SCOPED_TRACE(hex ? "hexadecimal" : "binary");
        t1b::Font f = basic();
        f.hex = hex;
        f.clear += "/FullName (Cv Hand) def\n";
        f.subrs = {cs({num(0), num(5), {RLINETO, RETURN}})};
        f.glyphs.push_back({"A", cs({num(0), num(500), {HSBW}, num(0), {CALLSUBR, ENDCHAR}})});
        f.glyphs.push_back({"acute", cs({num(30), num(300), {HSBW}, num(0), num(9), {RLINETO, ENDCHAR}})});
        // Unencoded: 'A' (65) with the acute (0xC2) over it.
        f.glyphs.push_back(
            {"Aacute", cs({num(0), num(500), {HSBW}, num(0), num(100), num(200), num(65), num(0xC2), {12, 6}})});
        f.glyphs.push_back({"B", contours});
        const Bytes bytes = f.build();
        // A bare handler is used instead of `Loaded`, whose destructor would release everything at
        // once and hide a block that was left behind.
        const u32 h = new_handler();
        u32 stream = 0;
        ASSERT_EQ(
            guarded(h,
                    [&] { stream = lo32(f_003eb47c(h, gaddr(bytes.data()), u32(bytes.size()), 0, sp())); }),
            0);
        ASSERT_EQ(guarded(h,
                          [&] {
                              const u32 font = lo32(f_0040eab8(h, stream, u32(bytes.size()), 0, sp()));
                              // The four glyphs take different paths: a subroutine call, a plain
                              // outline, a composite and a contour list too long for the inline
                              // arrays.
                              for (u32 glyph = 1; glyph <= 4; glyph++) {
                                  s16 advance = 0, height = 0;
                                  StackArgs a(sp(), {0, 0});
                                  const u32 e =
                                      lo32(f_0040cc64(font, glyph, gaddr(&advance), gaddr(&height), a.sp));
                                  const GlyphElement& el = ref<GlyphElement>(e);
                                  // Makes sure the component path was really taken; otherwise the
                                  // balance at the end would prove nothing about it.
                                  if (glyph == 3) EXPECT_EQ(el.componentWordCount, 8) << "not composed";
                                  if (glyph == 4) EXPECT_EQ(el.contourCount, 10);
                                  f_003fc5ec(e, 0, 0, 0, sp());
                              }
                              // The caller owns the returned name and has to free it through the
                              // same handler, or it would count as a live block.
                              scaler::tracked_free(h, lo32(f_0040cf00(font, 0, 4, 0, sp())), sp());
                              f_00409610(font, 0, 0, 0, sp());
                          }),
                  0);
        f_003f13b0(h, 0, 0, 0, sp());  // the work blocks the glyph load cached
        s32 e = 0;
        // The stream was taken from the handler too, so it is closed before the count, and after
        // the font that was read from it.
        f_003eb298(stream, gaddr(&e), 0, 0, sp());
        EXPECT_EQ(ref<ScalerMemory>(h).liveBlocks, 0)
            << "blocks left after the release and the stream's close";
        // The handler goes last because the count is read from its own record.
        f_003f1468(h, 0, 0, 0, sp());
    }
}

}  // namespace

namespace {

// A hint record with empty stem lists of capacity 20, as the scaler creates it.
u32 hint_record(u32 h) {
    const u32 r = scaler::tracked_alloc(h, 908, sp());
    std::memset(ptr<void>(r), 0, 908);
    ref<u32>(r) = h;
    using namespace stem_record;
    // 40 bytes hold 20 entries of 16 bits. The capacities set next have to agree with this size,
    // or stems would be written past the lists.
    for (u32 at : {V_MARKS, H_MARKS, V_EDGES, H_EDGES}) ref<u32>(r + at) = scaler::tracked_alloc(h, 40, sp());
    for (u32 at : {V_MARK_CAPACITY, H_MARK_CAPACITY, V_EDGE_CAPACITY, H_EDGE_CAPACITY}) ref<s16>(r + at) = 20;
    return r;
}

// Builds a callothersubr: the arguments, their count, the procedure's number, then the operator.
// other(3, {3}) pushes 3, 1, 3 ahead of 12 16.
Bytes other(int number, std::initializer_list<s32> args) {
    Bytes b;
    for (s32 a : args) b = cs({b, num(a)});
    return cs({b, num(s32(args.size())), num(number), {12, 16}});
}

// A horizontal flex from (0, 100) to (300, 100) whose joint lies 2 units off the line.
Bytes flex_glyph(s32 height) {
    Bytes b = cs({num(0), num(600), {HSBW}, num(0), num(100), {RMOVETO}, other(1, {})});
    // The first move goes to the reference point (150, 100) and is not part of the curves. The
    // others reach (50, 100), (100, 102), (150, 102), (200, 102), (250, 100) and (300, 100): two
    // curves that meet at (150, 102).
    const std::pair<s32, s32> moves[7] = {{150, 0}, {-100, 0}, {50, 2}, {50, 0}, {50, 0}, {50, -2}, {50, 0}};
    for (const auto& [dx, dy] : moves) b = cs({b, num(dx), num(dy), {RMOVETO}, other(2, {})});
    // The two pops fetch the end point back for setcurrentpoint. The line after it goes down by
    // 100 and must end at (300, 0), which shows that the current point is right after the flex.
    return cs(
        {b, other(0, {height, 300, 100}), {12, 17, 12, 17, 12, 33}, num(0), num(-100), {RLINETO, ENDCHAR}});
}

}  // namespace

TEST(Type1Charstring, FlexFlatteningAndHintReplacement) {
    ensure_environment();
    t1b::Font f = basic();
    f.glyphs.push_back({"A", flex_glyph(50)});
    f.glyphs.push_back({"B", flex_glyph(2)});
    // Stems: one set that governs no point (replaced at once), then one that governs a line.
    f.glyphs.push_back({"C", cs({num(10),
                                 num(600),
                                 {HSBW},
                                 num(0),
                                 num(50),
                                 {1},
                                 other(3, {3}),
                                 {12, 17, 10},
                                 num(100),
                                 num(40),
                                 {3},
                                 num(0),
                                 num(0),
                                 {RMOVETO},
                                 num(10),
                                 num(0),
                                 {RLINETO, ENDCHAR}})});
    // Four bare returns, so that the hint replacement in C has a subroutine 3 to call.
    f.subrs = {Bytes{RETURN}, Bytes{RETURN}, Bytes{RETURN}, Bytes{RETURN}};
    Loaded l(f.build());
    ASSERT_EQ(l.error, 0);
    u32 hints = 0;
    ASSERT_EQ(guarded(l.h, [&] { hints = hint_record(l.h); }), 0);
    // The joint's distance of 2 units times 10 pixels is 20, and the height of 50 times 10 is 500.
    // Below that limit the flex becomes a straight line and only its end point is left.
    EXPECT_EQ(l.glyph(1, hints, 10).points, (std::vector<P>{{0, 100}, {300, 100}, {300, 0}}))
        << "20 < 500: flattened";
    // The test is strict: a height of 2 gives 20 on both sides and the curves stay. Eight points
    // are the start, six for the two curves and the end of the closing line.
    EXPECT_EQ(l.glyph(2, hints, 10).points.size(), 8u) << "20 is not below 20: two curves";
    EXPECT_EQ(l.glyph(1).points.size(), 8u) << "no hint record: two curves";
    using namespace stem_record;
    // The record is shared with the loads above, so the counts are cleared to see the stems of C
    // alone.
    ref<s16>(hints + H_COUNT) = ref<s16>(hints + V_COUNT) = 0;
    l.glyph(3, hints, 10);
    EXPECT_EQ(ref<s16>(hints + H_COUNT), 0) << "the horizontal set governed no point";
    ASSERT_EQ(ref<s16>(hints + V_COUNT), 2);
    // A stem is kept as two edges with the side bearing added: 10 + 100 = 110, and 40 further on
    // 150.
    EXPECT_EQ(ref<s16>(ref<u32>(hints + V_EDGES)), 110);
    EXPECT_EQ(ref<s16>(ref<u32>(hints + V_EDGES) + 2), 150);
    // Many stems grow both lists by 20 entries at a time.
    Bytes stems = cs({num(0), num(600), {HSBW}});
    // Thirty stems make 60 edges, three times the initial capacity, so the lists have to grow
    // while they are being filled.
    for (int k = 0; k < 30; k++) stems = cs({stems, num(k * 10), num(5), {1}});
    t1b::Font g = basic();
    g.glyphs.push_back({"A", cs({stems, {ENDCHAR}})});
    Loaded m(g.build());
    u32 more = 0;
    ASSERT_EQ(guarded(m.h, [&] { more = hint_record(m.h); }), 0);
    EXPECT_EQ(m.glyph(1, more, 10).error, 0);
    EXPECT_EQ(ref<s16>(more + H_COUNT), 60);
    EXPECT_GE(ref<s16>(more + H_EDGE_CAPACITY), 62);
    // The last edge belongs to the stem for k = 29: 290 + 5 = 295. It shows that earlier entries
    // and later ones share one list after the growth.
    EXPECT_EQ(ref<s16>(ref<u32>(more + H_EDGES) + 2 * 59), 295);
}

// The stems a charstring declares land in the hint record the scaler creates, where the fitting
// step finds them.
TEST(Type1Charstring, StemsReachTheScalersHinter) {
    ensure_environment();
    t1b::Font f = basic();
    // A vertical stem from x = 100 to 140 governing a square's left side.
    f.glyphs.push_back({"A", cs({num(0),
                                 num(600),
                                 {HSBW},
                                 num(100),
                                 num(40),
                                 {3},
                                 num(100),
                                 num(0),
                                 {RMOVETO},
                                 num(40),
                                 num(0),
                                 {RLINETO},
                                 num(0),
                                 num(200),
                                 {RLINETO},
                                 num(-40),
                                 num(0),
                                 {RLINETO},
                                 {9, ENDCHAR}})});
    Loaded l(f.build());
    ASSERT_EQ(l.error, 0);
    u32 hinter = 0;
    // The hinter is created for 1000 units per em, the size of the font's design grid, and then
    // passed to the load where the other test passes a hand-made record.
    ASSERT_EQ(guarded(l.h, [&] { hinter = lo32(f_003f358c(l.h, 1000, 0, 0, sp())); }), 0);
    const Loaded::Glyph g = l.glyph(1, hinter, 20);
    ASSERT_EQ(g.error, 0);
    const StemHinter& h = ref<StemHinter>(hinter);
    // The side bearing is 0, so the edges are the stem's own numbers: 100 and 100 + 40.
    ASSERT_EQ(h.xEdges.count, 2);
    EXPECT_EQ(stems::items(h.xEdges)[0], 100);
    EXPECT_EQ(stems::items(h.xEdges)[1], 140);
    EXPECT_EQ(h.yEdges.count, 0);

    // Fitting at 20 pixels per em (scale 1.28 in 26.6 per unit) makes one group whose stem edges
    // land on whole pixels, 40 units wide = 0.8 px rounded to one pixel.
    f_003f3530(hinter, 20, 20, 0, sp());
    // Passed by address for three of the arguments, so it has to outlive the call.
    const s32 none = 0;
    StackArgs a(sp(), {0, gaddr(&none), 0, 0, gaddr(&none), gaddr(&none), 0, 0});
    ASSERT_EQ(guarded(l.h, [&] { f_003f39f0(hinter, 0, 0, 0, a.sp); }), 0);
    ASSERT_EQ(ref<StemHinter>(hinter).groupCount, 1);
    const HintGroup& group = ref<HintGroup>(ref<StemHinter>(hinter).xGroups);
    ASSERT_EQ(group.count, 2);
    // The group holds an offset into the hinter's fitted slice, not an address, so it is resolved
    // through the hinter.
    const s32* fitted = ptr<s32>(stems::at(ref<StemHinter>(hinter), SLICE_FITTED, group.fittedOffset));
    EXPECT_EQ(fitted[0] % 64, 0);
    // 40 units times 1.28 is 51.2, which rounds to 64, one whole pixel in 26.6.
    EXPECT_EQ(fitted[1] - fitted[0], 64);
    // The hinter is released while its handler is still alive; `l` releases the handler at the end
    // of the test.
    f_003f231c(hinter, 0, 0, 0, sp());
}
