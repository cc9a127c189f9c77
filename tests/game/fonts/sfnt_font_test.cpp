// Fonts loaded through the scaler's public operations, compared with FreeType as the independent
// reference: DejaVu's TrueType files (every mapped character, names, header metrics, advances,
// kerning pairs) and small generated fonts (each character-map format, kerning, a collection, a
// short maximum profile); damaged fonts fail with an error code and leave nothing behind.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <random>

#include "font_test_util.h"

namespace {

using namespace ftest;

// ---- FreeType on the same bytes ----
struct Reference {
    // Owns a FreeType library and one face over the caller's bytes. FreeType reads them in place,
    // so the byte vector must outlive this object.
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit Reference(const Bytes& b, long index = 0) {
        EXPECT_EQ(FT_Init_FreeType(&lib), 0);
        EXPECT_EQ(FT_New_Memory_Face(lib, b.data(), FT_Long(b.size()), index, &face), 0);
    }
    ~Reference() {
        // The face goes first, because closing the library frees the faces it still has.
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // Selects the map that FreeType's later character calls use; false means that the font has no
    // such record or that FreeType refused it.
    bool use_charmap(int platform, int encoding) {
        for (int k = 0; k < face->num_charmaps; k++) {
            FT_CharMap m = face->charmaps[k];
            if (m->platform_id == platform && m->encoding_id == encoding) return FT_Set_Charmap(face, m) == 0;
        }
        return false;
    }
    // name id -> UTF-16 units of the (3, 1, 0x409) record.
    std::u16string name(u16 id) {
        for (FT_UInt k = 0; k < FT_Get_Sfnt_Name_Count(face); k++) {
            FT_SfntName n;
            FT_Get_Sfnt_Name(face, k, &n);
            if (n.platform_id == 3 && n.encoding_id == 1 && n.language_id == 0x409 && n.name_id == id) {
                std::u16string s;
                // The units are stored high byte first. The bound i + 1 skips an odd last byte
                // instead of reading past the string.
                for (FT_UInt i = 0; i + 1 < n.string_len; i += 2)
                    s.push_back(char16_t(n.string[i] << 8 | n.string[i + 1]));
                return s;
            }
        }
        // Differs from the empty string that wide_name gives for a missing name, so a name missing
        // on both sides fails the comparison instead of passing unnoticed.
        return u"<none>";
    }
};

u32 glyph_of(const Face& face, u32 code) {
    s32 e = 0;
    const u32 g = lo32(f_003df0c0(face.instance, code, gaddr(&e), 0, sp()));
    EXPECT_EQ(e, 0);
    return g;
}

// The query leaves its answer in the instance, as 8-bit or as wide text. For these fonts the wide
// one is expected, a run of 16-bit units ended by 0; the string is copied because the next query
// replaces it.
std::u16string wide_name(const Face& face, u32 id) {
    s32 e = 0;
    f_003df35c(face.instance, 0x409, id, gaddr(&e), sp());
    EXPECT_EQ(e, 0);
    const ScalerInstance& inst = face.inst();
    EXPECT_EQ(inst.nameText, 0u);
    std::u16string s;
    if (inst.nameTextWide)
        for (u32 p = inst.nameTextWide; ref<u16>(p); p += 2) s.push_back(char16_t(ref<u16>(p)));
    return s;
}

s16 kerning(const Face& face, u32 left, u32 right) {
    // Both outputs start at 99, so a call that leaves one of them unwritten is noticed. The second
    // value is the fifth argument and travels on the stack.
    s16 v = 99, second = 99;
    StackArgs a(sp(), {gaddr(&second)});
    f_003eca38(face.font, left, right, gaddr(&v), a.sp);
    EXPECT_EQ(second, 0);
    return v;
}

// Every code of the reference's chosen map gives the same glyph, and codes it does not map give 0.
void expect_same_map(const Face& face, Reference& ref_font, u32 limit = 0x10000) {
    // The expected glyphs are laid out by code first, with 0 for codes the reference does not
    // list, so that one pass checks mapped and unmapped codes alike. The reference must already
    // have its map selected, because FreeType walks the current one.
    std::vector<u32> want(limit, 0);
    FT_UInt g;
    for (FT_ULong c = FT_Get_First_Char(ref_font.face, &g); g; c = FT_Get_Next_Char(ref_font.face, c, &g))
        if (c < limit) want[c] = g;
    u32 mapped = 0, wrong = 0;
    for (u32 c = 0; c < limit; c++) {
        const u32 got = glyph_of(face, c);
        // Only the first five mismatches are printed, but all of them are counted, so a wholly
        // wrong map does not flood the output.
        if (got != want[c] && wrong++ < 5)
            ADD_FAILURE() << "code " << std::hex << c << ": " << got << " vs " << want[c];
        mapped += want[c] != 0;
    }
    EXPECT_EQ(wrong, 0u);
    // Without this a reference map with no characters below the limit would make the comparison
    // pass while proving nothing.
    EXPECT_GT(mapped, 0u);
}

class DejaVu : public testing::TestWithParam<const char*> {};

// The scaler gets the bytes after without_bytecode, FreeType the file as it was. What is compared
// here (header values, unscaled advances, maps, names and kerning) is in font units or plain
// indices, so no scaling or hinting enters into it.
TEST_P(DejaVu, MatchesFreeType) {
    ensure_environment();
    const Bytes original = load_file(dejavu(GetParam()));
    ASSERT_GT(original.size(), 1000u);
    const Bytes bytes = without_bytecode(original);
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    EXPECT_EQ(face.format, 2);
    Reference r(original);
    const ScalerFont& f = face.f();

    // Header values.
    const auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(r.face, FT_SFNT_HHEA));
    const auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(r.face, FT_SFNT_POST));
    const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(r.face, FT_SFNT_OS2));
    EXPECT_EQ(f.glyphCount, u32(r.face->num_glyphs));
    // This query returns the units per em.
    EXPECT_EQ(lo32(f_003ecad0(face.font, 0, 0, 0, sp())), r.face->units_per_EM);
    const MetricsHeader& h = ref<MetricsHeader>(f.horizontalHeader);
    EXPECT_EQ(h.ascender, hhea->Ascender);
    EXPECT_EQ(h.descender, hhea->Descender);
    EXPECT_EQ(h.lineGap, hhea->Line_Gap);
    EXPECT_EQ(h.advanceMax, hhea->advance_Width_Max);
    EXPECT_EQ(h.numberOfLongMetrics, hhea->number_Of_HMetrics);
    EXPECT_EQ(f.underlinePosition, post->underlinePosition);
    EXPECT_EQ(f.underlineThickness, post->underlineThickness);
    EXPECT_EQ(f.fixedPitch, post->isFixedPitch);
    EXPECT_EQ(f.firstChar, os2->usFirstCharIndex);
    EXPECT_EQ(f.lastChar, os2->usLastCharIndex);
    EXPECT_EQ(f.typoAscender, os2->sTypoAscender);
    EXPECT_EQ(f.typoDescender, os2->sTypoDescender);

    // The advance of every glyph, through the font's own metrics query.
    const GlyphMetrics& hm = ref<GlyphMetrics>(f.horizontalMetrics);
    ASSERT_EQ(hm.glyphCount, s32(f.glyphCount));
    u32 wrong = 0;
    for (u32 g = 0; g < f.glyphCount; g++) {
        FT_Fixed advance = 0;
        FT_Get_Advance(r.face, g, FT_LOAD_NO_SCALE, &advance);
        // The font holds the address of its metrics function and the context to pass to it, so the
        // call goes through both, as a caller of the font would do. FT_LOAD_NO_SCALE makes
        // FreeType answer in the same font units.
        const u32 got = lo32(call_ind(f.metricsQuery, f.metricsQueryContext, g, 0, 0, sp()));
        if (got != u32(advance) && wrong++ < 5)
            ADD_FAILURE() << "glyph " << g << ": " << got << " vs " << advance;
    }
    EXPECT_EQ(wrong, 0u);

    // Every character of the (3, 1) map, and the names.
    ASSERT_TRUE(r.use_charmap(3, 1));
    expect_same_map(face, r);
    EXPECT_EQ(wide_name(face, 4), r.name(4));
    EXPECT_EQ(wide_name(face, 1), r.name(1));

    // Every kerning pair, and pairs that are not in the table.
    EXPECT_EQ(f.kerning != 0, FT_HAS_KERNING(r.face) != 0);
    if (f.kerning) {
        const KernTable& k = ref<KernTable>(f.kerning);
        // Follows the guest addresses from the kerning table to its first subtable and on to that
        // subtable's pair list.
        const KernPairList& list = ref<KernPairList>(ref<KernSubtable>(ref<u32>(k.subtables)).pairs);
        EXPECT_GT(list.pairCount, 100);
        wrong = 0;
        for (u32 i = 0; i < list.pairCount; i++) {
            // Entries are 8 bytes apart. The key packs the pair with the left glyph in the high
            // half: 0x00240039 is glyph 0x24 followed by 0x39.
            const KernPair& p = ref<KernPair>(list.entries + 8 * i);
            FT_Vector v;
            FT_Get_Kerning(r.face, p.key >> 16, p.key & 0xFFFF, FT_KERNING_UNSCALED, &v);
            if (kerning(face, p.key >> 16, p.key & 0xFFFF) != v.x && wrong++ < 5)
                ADD_FAILURE() << "pair " << std::hex << p.key << " vs " << std::dec << v.x;
        }
        EXPECT_EQ(wrong, 0u);
    }
    // Steps of 7 and 11 sample 29 x 19 = 551 pairs. The loop also runs for a font without a
    // kerning table, where the value has to be what FreeType gives.
    for (u32 l = 0; l < 200; l += 7)
        for (u32 rgt = 0; rgt < 200; rgt += 11) {
            FT_Vector v;
            FT_Get_Kerning(r.face, l, rgt, FT_KERNING_UNSCALED, &v);
            EXPECT_EQ(kerning(face, l, rgt), v.x) << l << "," << rgt;
        }
}

INSTANTIATE_TEST_SUITE_P(Fonts, DejaVu,
                         testing::Values("DejaVuSans.ttf", "DejaVuSansMono.ttf", "DejaVuSerif-Bold.ttf"));

// A callback stream reads the same font through its window.
TEST(SfntFont, CallbackStreamReadsTheSameFont) {
    ensure_environment();
    const Bytes original = load_file(dejavu("DejaVuSansMono.ttf"));
    const Bytes bytes = without_bytecode(original);
    Face face;
    // The third argument asks for a callback stream instead of a memory stream.
    ASSERT_EQ(face.open(bytes, 0, true), 0);
    Reference r(original);
    ASSERT_TRUE(r.use_charmap(3, 1));
    // A smaller limit than in the full comparison; the codes below 0x3000 are looked up here.
    expect_same_map(face, r, 0x3000);
    EXPECT_EQ(wide_name(face, 4), r.name(4));
}

// Each character-map format, chosen by the requested platform and encoding.
TEST(SfntFont, EveryCharacterMapFormatMatchesFreeType) {
    // The fixture holds several maps, and each case names one by platform and encoding together
    // with the format it should turn out to have. Every case opens a new face, because a face
    // keeps the map it has chosen.
    ensure_environment();
    const Bytes original = load_file(fixture("cmap_formats.ttf"));
    const Bytes bytes = without_bytecode(original);
    struct Case {
        s16 platform;
        u16 encoding;
        u16 format;
    } cases[] = {{1, 0, 0}, {3, 2, 2}, {3, 1, 4}, {0, 3, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Face face;
        ASSERT_EQ(face.open(bytes), 0);
        // Set after opening but before the first lookup, since it is the first lookup that chooses
        // the map.
        face.f().requestedPlatform = c.platform;
        face.f().requestedEncoding = c.encoding;
        Reference r(original);
        ASSERT_TRUE(r.use_charmap(c.platform, c.encoding));
        if (c.format == 2) {
            // FreeType walks a format-2 map by its own code order; compare the codes it lists.
            FT_UInt g;
            u32 n = 0;
            for (FT_ULong code = FT_Get_First_Char(r.face, &g); g;
                 code = FT_Get_Next_Char(r.face, code, &g), n++)
                EXPECT_EQ(glyph_of(face, u32(code)), g) << std::hex << code;
            // Makes sure that the loop above compared something: the fixture's format 2 map lists
            // four codes.
            EXPECT_EQ(n, 4u);
            // 0x41 is a one-byte code and 0x8141 a two-byte one, so both ways through the format
            // are taken; 0x8143 has a valid first byte but no glyph.
            EXPECT_EQ(glyph_of(face, 0x41), FT_Get_Char_Index(r.face, 0x41));
            EXPECT_EQ(glyph_of(face, 0x8141), FT_Get_Char_Index(r.face, 0x8141));
            EXPECT_EQ(glyph_of(face, 0x8143), 0u);
        } else {
            expect_same_map(face, r);
        }
        // Checks that the glyphs came from the intended map and not from another one that happens
        // to agree.
        EXPECT_EQ(ref<ScalerCmap>(face.f().cmap).format, c.format);
        // The low 16 bits of 0x10041 are 0x41, so a lookup that cut the code down would find a
        // glyph.
        EXPECT_EQ(glyph_of(face, 0x10041), 0u);
    }
}

// With no record for the requested platform, the passes fall back by format (format 0 first); the
// digits' glyphs are known to the map.
TEST(SfntFont, CharacterMapFallbackAndDigits) {
    ensure_environment();
    const Bytes bytes = without_bytecode(load_file(fixture("cmap_formats.ttf")));
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    // No record has platform 7, so the exact match finds nothing and the fallback has to decide.
    face.f().requestedPlatform = 7;
    face.f().requestedEncoding = 7;
    EXPECT_EQ(glyph_of(face, 0x41), 1u);
    const ScalerCmap& m = ref<ScalerCmap>(face.f().cmap);
    EXPECT_EQ(m.format, 0);
    // Entry 0 belongs to the digit 0, whose glyph is 6. 0xFFFF marks a digit the font has no glyph
    // for.
    EXPECT_EQ(m.digitGlyphs[0], 6);
    EXPECT_EQ(m.digitGlyphs[1], 0xFFFF);
    // Asks whether a glyph is one of the digits' glyphs: 6 is, while 1, the glyph of 0x41, is not.
    EXPECT_EQ(lo32(f_003f0fb0(face.font, 6, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_003f0fb0(face.font, 1, 0, 0, sp())), 0u);
    // Select by code and by glyph index.
    s32 e = 0;
    // The third argument says how to read the second: 0 takes it as a character code, 8 as a glyph
    // index.
    EXPECT_EQ(lo32(f_003defc4(face.instance, 0x42, 0, gaddr(&e), sp())), 1u);
    EXPECT_EQ(face.inst().glyphIndex, 2u);
    // Valid indices run from 0 to 8. Index 9 is refused without an error code, and the selection
    // falls back to glyph 0.
    EXPECT_EQ(lo32(f_003defc4(face.instance, 9, 8, gaddr(&e), sp())), 0u);  // == glyph count
    EXPECT_EQ(face.inst().glyphIndex, 0u);
    EXPECT_EQ(lo32(f_003defc4(face.instance, 8, 8, gaddr(&e), sp())), 1u);
    EXPECT_EQ(e, 0);
}

// Both members of the collection are opened by index and compared with the same member in
// FreeType. The fonts are small enough to try all 9 x 9 glyph pairs.
TEST(SfntFont, KerningPairsAndCollectionMembers) {
    ensure_environment();
    const Bytes original = load_file(fixture("two_faces.ttc"));
    const Bytes bytes = without_bytecode(original);
    for (u32 index = 0; index < 2; index++) {
        SCOPED_TRACE(index);
        Face face;
        ASSERT_EQ(face.open(bytes, index), 0);
        Reference r(original, long(index));
        EXPECT_EQ(face.f().faceCount, 2u);
        EXPECT_EQ(lo32(f_003ecad0(face.font, 0, 0, 0, sp())), r.face->units_per_EM);
        EXPECT_EQ(wide_name(face, 1), r.name(1));
        for (u32 l = 0; l < 9; l++)
            for (u32 rg = 0; rg < 9; rg++) {
                FT_Vector v;
                FT_Get_Kerning(r.face, l, rg, FT_KERNING_UNSCALED, &v);
                EXPECT_EQ(kerning(face, l, rg), v.x) << l << "," << rg;
            }
    }
    Face face;
    EXPECT_EQ(face.open(bytes, 2), SCALER_READ_PAST_END) << "a face index beyond the collection";
    // A failed open leaves the Face without a handler, so there is nothing to give back later.
    EXPECT_EQ(face.memory, 0u);
}

// A version 0.5 maximum profile stores just the glyph count, so the remaining limits have to be
// filled in by the loader.
TEST(SfntFont, ShortMaximumProfileGetsDefaultLimits) {
    ensure_environment();
    const Bytes bytes = without_bytecode(load_file(fixture("maxp05.ttf")));
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    const MaxProfile& m = ref<MaxProfile>(face.f().maxProfile);
    EXPECT_EQ(m.numGlyphs, 9);
    const u16 want[13] = {4, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0};
    // Compares 26 bytes in one go, which relies on the thirteen 16-bit fields from maxPoints on
    // lying side by side in this order.
    EXPECT_EQ(std::memcmp(&m.maxPoints, want, sizeof want), 0);
}

// ---- damaged fonts ----

// Renames a table of a single font.
Bytes rename_table(Bytes b, const char* tag, const char* to) {
    // The table count is at byte 4, and the 16-byte directory records start at byte 12 with the
    // tag in front. The table's bytes stay in the file; it just cannot be found under its old
    // name. The vector is taken by value, here and in the setters below, so the caller's font
    // stays as it was.
    const u32 n = be16(&b[4]);
    for (u32 k = 0; k < n; k++)
        if (std::memcmp(&b[12 + 16 * k], tag, 4) == 0) std::memcpy(&b[12 + 16 * k], to, 4);
    return b;
}
// Font data is stored high byte first, so 0x7FFF becomes 7F FF.
Bytes set_u16(Bytes b, u32 at, u16 v) {
    b[at] = u8(v >> 8);
    b[at + 1] = u8(v);
    return b;
}
Bytes set_u32(Bytes b, u32 at, u32 v) {
    for (int i = 0; i < 4; i++) b[at + i] = u8(v >> (24 - 8 * i));
    return b;
}
// Gives the position of the directory record, not of the table; in the record the table's offset
// is at +8 and its length at +12. The result 0 means not found and cannot be mistaken for a
// record, as the first one is at 12.
u32 entry_of(const Bytes& b, const char* tag) {
    for (u32 k = 0; k < be16(&b[4]); k++)
        if (std::memcmp(&b[12 + 16 * k], tag, 4) == 0) return 12 + 16 * k;
    return 0;
}

TEST(SfntFont, DamagedFontsFailWithACodeAndLeaveNothing) {
    ensure_environment();
    const Bytes good = without_bytecode(load_file(fixture("kern.ttf")));
    const u32 head = table_offset(good, 0, "head");
    const u32 kern = table_offset(good, 0, "kern");
    const u32 cmap_entry = entry_of(good, "cmap");
    const u32 cmap = table_offset(good, 0, "cmap");
    const u32 hhea = table_offset(good, 0, "hhea");
    const u32 maxp = table_offset(good, 0, "maxp");
    // Every subtable of the character map in a format the map does not read.
    Bytes no_known_map = good;
    // The encoding records follow the 4-byte table header and take 8 bytes each, with the
    // subtable's offset in their last four, hence cmap + 8 + 8 * k. The first 16 bits of a
    // subtable are its format, which becomes 12 in each of them.
    for (u32 k = 0; k < be16(&good[cmap + 2]); k++)
        no_known_map = set_u16(no_known_map, cmap + be32(&good[cmap + 8 + 8 * k]), 12);
    // A collection of the two-face fixture that counts more members than its file could list.
    const Bytes collection = without_bytecode(load_file(fixture("two_faces.ttc")));
    // Every case changes one thing in a font that otherwise loads, so the code can be traced to
    // that change. Offsets are those of the font tables: head + 18 is the units per em, head + 50
    // the loca format, hhea + 34 the number of long metrics, maxp + 4 the glyph count, kern + 10
    // the pair count. The collection count 0x40000000 times 4 bytes per offset is 2^32, which
    // wraps to 0 in 32 bits, so a check on the product alone would let it through.
    struct Case {
        const char* what;
        Bytes bytes;
        s32 code;
    } cases[] = {
        {"no maxp", rename_table(good, "maxp", "xaxp"), SCALER_READ_PAST_END},
        {"units per em 0", set_u16(good, head + 18, 0), SCALER_READ_PAST_END},
        {"loca format 3", set_u16(good, head + 50, 3), SCALER_READ_PAST_END},
        {"kern pair list of length 0", set_u16(good, kern + 6, 0), SCALER_READ_PAST_END},
        {"kern count past the table", set_u16(good, kern + 2, 0x7FFF), SCALER_READ_PAST_END},
        {"table beyond the file", set_u32(good, cmap_entry + 8, 0xFFFFFF00), SCALER_READ_PAST_END},
        {"table length beyond the file", set_u32(good, entry_of(good, "hhea") + 12, 0x7FFFFFFF),
         SCALER_READ_PAST_END},
        {"directory count past the file", set_u16(good, 4, 0xFFFF), SCALER_READ_PAST_END},
        {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2), SCALER_READ_PAST_END},
        {"loca format 2", set_u16(good, head + 50, 2), SCALER_READ_PAST_END},
        {"loca format -1", set_u16(good, head + 50, 0xFFFF), SCALER_READ_PAST_END},
        {"no long metrics", set_u16(good, hhea + 34, 0), SCALER_READ_PAST_END},
        {"no glyphs", set_u16(good, maxp + 4, 0), SCALER_READ_PAST_END},
        {"maxp cut to its version", set_u32(good, entry_of(good, "maxp") + 12, 4), SCALER_READ_PAST_END},
        {"hmtx shorter than its long metrics", set_u32(good, entry_of(good, "hmtx") + 12, 2),
         SCALER_READ_PAST_END},
        {"kern pair count past the table", set_u16(good, kern + 10, 0xFFFF), SCALER_READ_PAST_END},
        {"cmap subtable count negative", set_u16(good, cmap + 2, 0x8000), SCALER_BAD_FONT_DATA},
        {"cmap records past the table", set_u16(good, cmap + 2, 0x7FFF), SCALER_READ_PAST_END},
        {"cmap subtables all of an unknown format", no_known_map, SCALER_UNSUPPORTED_CMAP},
        {"collection count past the file", set_u32(collection, 8, 0x40000000), SCALER_BAD_FONT_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = raw().live.size();
        {
            // Lives in an inner block so that it is gone before the live allocations are counted
            // again.
            Face face;
            s32 got = face.open(c.bytes);
            if (got == 0) {  // some damage shows only at the first lookup
                s32 e = 0;
                f_003df0c0(face.instance, 0x41, gaddr(&e), 0, sp());
                got = e;
                // The failed lookup has already released the handler with the font and the
                // instance. Clearing the addresses keeps the Face from giving them back a second
                // time.
                if (e) face.memory = face.font = face.instance = 0;
            }
            EXPECT_EQ(got, c.code);
        }
        EXPECT_EQ(raw().live.size(), before);
    }
}

// An unsupported format is refused without tearing the handler down: the caller gets 0 and a code,
// and still owns the handler and the stream, which are closed by hand at the end.
TEST(SfntFont, UnsupportedFormatsAndUnrecognisedFilesAreReportedAsSuch) {
    ensure_environment();
    const Bytes good = without_bytecode(load_file(fixture("kern.ttf")));
    s32 e = 0;
    const u32 memory = lo32(f_003f11a0(gaddr(&e), 96, 0, 0, sp()));
    const u32 stream = lo32(f_003eb47c(memory, gaddr(good.data()), u32(good.size()), gaddr(&e), sp()));
    // The call takes more arguments than the four passed directly; the rest, with the address of
    // the error last, go on the stack.
    StackArgs a(sp(), {0, 0, gaddr(&e)});
    EXPECT_EQ(lo32(f_003f0604(memory, 9, 0, stream, a.sp)), 0u);
    EXPECT_EQ(e, SCALER_UNSUPPORTED_FORMAT);
    EXPECT_EQ(ref<ScalerMemory>(memory).liveBlocks, 1) << "only the stream is left";
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    Face face;
    EXPECT_EQ(face.open(text, 0, false, true), SCALER_READ_PAST_END)
        << "12 bytes cannot hold the 150 the CFF test reads";
    f_003eb298(stream, gaddr(&e), 0, 0, sp());
    f_003f1468(memory, 0, 0, 0, sp());
}

// Seeded damage anywhere in a real font: each load ends in success or an error code.
TEST(SfntFont, SeededCorruptionLoadsOrFailsCleanly) {
    ensure_environment();
    const Bytes good = without_bytecode(load_file(fixture("kern.ttf")));
    // With a fixed seed the generator gives the same numbers on every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    const size_t before = raw().live.size();
    for (int run = 0; run < 300; run++) {
        Bytes b = good;
        // Between 1 and 8 bytes are overwritten. Two draws may hit the same place, or write the
        // value that was already there, so a run may also leave the font unharmed.
        const int n = 1 + int(rng() % 8);
        for (int k = 0; k < n; k++) b[rng() % b.size()] = u8(rng());
        b = without_bytecode(b);
        Face face;
        if (face.open(b) == 0) {
            // Damage to the character map may not show until a lookup, so 64 codes are tried on
            // each font that opens.
            for (u32 c = 0x20; c < 0x60; c++) {
                s32 e = 0;
                f_003df0c0(face.instance, c, gaddr(&e), 0, sp());
                if (e) {
                    // The error has released the instance, so the remaining codes must not be
                    // tried on it, and the Face must forget the addresses.
                    face.memory = face.font = face.instance = 0;
                    break;
                }
            }
        }
    }
    // One count after 300 runs is enough: a block left behind by any of them would still be there.
    EXPECT_EQ(raw().live.size(), before);
}

}  // namespace

namespace {

// A character map made by hand over one subtable (the map lookup reads only the kept table bytes).
struct HandMap {
    Bytes table;
    CmapEncodingRecord record{3, 1, 0};
    u32 records[1];
    ScalerCmap map{};
    HandMap(Bytes subtable, u16 format) : table(std::move(subtable)) {
        records[0] = gaddr(&record);
        map.subtableCount = 1;
        map.records = gaddr(records);
        // Taken from the member, after the bytes have been moved into it.
        map.tableData = gaddr(table.data());
        map.tableLength = u32(table.size());
        map.format = format;
        // The highest 16-bit limit, so that an answer of 0 comes from the table's bounds and not
        // from the limit on glyph numbers.
        map.glyphLimit = 0xFFFF;
    }
    u32 glyph(u32 c) { return lo32(f_003ec5ac(gaddr(&map), c, 0, 0, sp())); }
};

Bytes compact_subtable() {
    // 8710 is 6 bytes of header, 256 bases of 2 bytes, one per high byte of the code, and 8192
    // bytes that hold one bit for each of 65536 codes. The bits therefore start at 6 + 512 = 518.
    Bytes b(8710, 0);
    b[0] = 0x27;
    b[1] = 0x0F;  // 9999
    b[6] = 0;
    b[7] = 10;  // base of high byte 0
    // Bits count from the lowest: 0x41 >> 3 is 8 and 0x41 & 7 is 1, so the code sets bit 1 of byte
    // 526.
    b[518 + (0x41 >> 3)] |= 1 << (0x41 & 7);
    b[518 + (0x42 >> 3)] |= 1 << (0x42 & 7);
    return b;
}

TEST(CharacterMapBounds, CompactFormatAndShortTablesAnswerNoGlyph) {
    ensure_environment();
    HandMap compact(compact_subtable(), 9999);
    // The glyph is the base plus the code's place among the set bits of its high byte: 0x41 is the
    // first, 10 + 1 = 11, and 0x42 the second, 12. 0x43 has no bit and gets 0.
    EXPECT_EQ(compact.glyph(0x41), 11u);
    EXPECT_EQ(compact.glyph(0x42), 12u);
    EXPECT_EQ(compact.glyph(0x43), 0u);
    EXPECT_EQ(compact.glyph(0x10041), 0u);
    // Each format over a table cut short of what its header promises: no read beyond the table.
    Bytes format0(6 + 100, 7);
    format0[0] = format0[1] = 0;
    // The first code is 0x20 and its glyph, 5, takes the last two bytes. 0x21 is within the
    // announced count, but its entry would start at byte 12, the table's end.
    Bytes format6 = {0, 6, 0, 0, 0, 0, 0, 0x20, 0x10, 0x00, 0, 5};  // 4096 entries announced, 1 present
    Bytes format2(600, 0);
    format2[1] = 2;
    format2[6 + 2 * 0x81] = 0x0F;  // a subheader key far past the table
    format2[7 + 2 * 0x81] = 0xF0;
    Bytes shortCompact = compact_subtable();
    // The bit of 0x41 is at byte 526 and so still inside the 600 bytes, yet the expected glyph is
    // 0: a compact table that is cut short gives no glyph at all.
    shortCompact.resize(600);
    struct Case {
        const char* what;
        Bytes bytes;
        u16 format;
        u32 inside, outside;
        u32 inside_glyph;
    } cases[] = {
        {"format 0", format0, 0, 99, 101, 7},
        {"format 6", format6, 6, 0x20, 0x21, 5},
        {"format 2", format2, 2, 0, 0x8141, 0},
        {"format 9999", shortCompact, 9999, 0, 0x41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandMap m(c.bytes, c.format);
        EXPECT_EQ(m.glyph(c.inside), c.inside_glyph);
        EXPECT_EQ(m.glyph(c.outside), 0u);
    }
}

u32 g_source_calls = 0;
// Answers the key plus one in 16 bits, or 77 when the low 16 bits are 0. Key 0xFFFF thus gives 0,
// and 0x10000 can be told from all the other keys used here.
u64 counting_source(u32 context, u32 key, u32, u32, u32) {
    g_source_calls++;
    return key & 0xFFFF ? (key + 1) & 0xFFFF : 77;
}

// The glyph-source cache answers only what it stored: the empty mark is not a key.
TEST(GlyphSourceCache, AnswersOnlyStoredEntries) {
    ensure_environment();
    const Bytes bytes = without_bytecode(load_file(fixture("kern.ttf")));
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    ScalerFont& f = face.f();
    f.glyphSource = make_stub("font_test_source", &counting_source);
    g_source_calls = 0;
    // The first query has to reach the source. A cache that marked empty entries with 0xFFFF and
    // compared only that would claim a hit here.
    EXPECT_EQ(lo32(f_003ecd10(face.font, 0xFFFF, 0, 0, sp())), 0u);  // (0xFFFF + 1) & 0xFFFF
    EXPECT_EQ(g_source_calls, 1u);
    EXPECT_EQ(lo32(f_003ecd10(face.font, 0xFFFF, 0, 0, sp())), 0u);
    EXPECT_EQ(g_source_calls, 1u) << "stored";
    EXPECT_EQ(lo32(f_003ecd10(face.font, 5, 0, 0, sp())), 6u);
    // 5 and 256 differ by 251 and share a cache slot, so the stored key must be compared before
    // the entry is used; otherwise this would answer 6.
    EXPECT_EQ(lo32(f_003ecd10(face.font, 5 + 251, 0, 0, sp())), 257u);  // same slot, other key
    EXPECT_EQ(lo32(f_003ecd10(face.font, 0x10000, 0, 0, sp())), 77u);
    EXPECT_EQ(lo32(f_003ecd10(face.font, 0x10000, 0, 0, sp())), 77u);
    // One call for 0xFFFF, one each for 5 and 256, and two for 0x10000 make five.
    EXPECT_EQ(g_source_calls, 5u) << "keys of 0x10000 and more are never cached";
}

}  // namespace

namespace {

TEST(KerningSort, OrdersByKeyAndKeepsValuesWithKeys) {
    // Each value divided by 10 gives its key, which lets the loop check that they moved together.
    // The two entries with key 1 hold 10 and 11, and both divide to 1, so their order among
    // themselves is left open.
    KernPair pairs[4] = {{5, 50, 0}, {1, 10, 0}, {4, 40, 0}, {1, 11, 0}};
    f_003ecc20(gaddr(pairs), 4, 0, 0, 0);
    const u32 keys[4] = {1, 1, 4, 5};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(pairs[k].key, keys[k]);
        EXPECT_EQ(pairs[k].value / 10, s32(keys[k]));
    }
    // A left glyph of 0x8000 or more sets the top bit of the key. Compared as signed, such a key
    // would be negative and come first.
    KernPair big[2] = {{0x80000001u, 1, 0}, {1, 2, 0}};
    f_003ecc20(gaddr(big), 2, 0, 0, 0);
    EXPECT_EQ(big[0].key, 1u) << "keys compare unsigned";
}

// A TrueType font without the stroke parameter table gets the back-end's default record.
TEST(SfntFont, DefaultStrokeParametersForTrueType) {
    ensure_environment();
    const Bytes bytes = without_bytecode(load_file(fixture("kern.ttf")));
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    const u32 params = face.f().backEndTableA;
    // Asserted before the record is read, because the comparison below goes through this address.
    ASSERT_NE(params, 0u);
    const u16 want[5] = {1, 16, 80, 0, 0};
    // The five 16-bit defaults start 8 bytes into the record.
    EXPECT_EQ(std::memcmp(ptr<void>(params + 8), want, sizeof want), 0);
    EXPECT_EQ(face.f().backEndTableB, 0u);
    EXPECT_EQ(face.f().halfX, 0x8000);
    // The font stores the address of its metrics function within the loaded image, so the expected
    // value is translated by img as well.
    EXPECT_EQ(face.f().metricsQuery, img(0x003ecc08));
}

}  // namespace

namespace {

// Names come back as 8-bit text for platform 1 and as UTF-16 for platform 3; each query replaces
// the last one's text.
TEST(FontNames, KindByPlatformAndOneResultAtATime) {
    ensure_environment();
    const Bytes bytes = without_bytecode(load_file(fixture("kern.ttf")));
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    EXPECT_EQ(wide_name(face, 1), u"Kern One");
    // Taken while the first name's text is held. If the second query kept the old text as well,
    // the count would grow by one.
    const s32 live = ref<ScalerMemory>(face.memory).liveBlocks;
    EXPECT_EQ(wide_name(face, 2), u"Regular");
    EXPECT_EQ(ref<ScalerMemory>(face.memory).liveBlocks, live) << "the first text was freed";
    // The name query follows the requested platform, so the same face now answers from the
    // platform 1 records, whose language is 0 here and not 0x409.
    face.f().requestedPlatform = 1;
    face.f().requestedEncoding = 0;
    s32 e = 0;
    f_003df35c(face.instance, 0, 1, gaddr(&e), sp());
    // Stops the test if there is no text, because the next line reads through the address.
    ASSERT_NE(face.inst().nameText, 0u);
    EXPECT_STREQ(ptr<char>(face.inst().nameText), "Kern One");
    EXPECT_EQ(face.inst().nameTextWide, 0u);
    // The earlier "Kern One" has to disappear too, so a caller cannot take the last answer for
    // this one.
    f_003df35c(face.instance, 0, 6, gaddr(&e), sp());  // no such record: no text, no error
    EXPECT_EQ(face.inst().nameText, 0u);
    EXPECT_EQ(face.inst().nameTextWide, 0u);
    EXPECT_EQ(e, 0);
}

}  // namespace
