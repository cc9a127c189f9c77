// OpenType layout tables read straight from a font file: a small font made with fontTools whose
// glyph definition and substitution tables hold every lookup type (fixtures/layout_small.ttf, see
// make_layout_fixture.py), the stand-in font without layout tables, a CFF-outline font, DejaVu Sans,
// and truncated and mutated files that must load cleanly or be marked damaged.
#include "game/text/layout_tables.h"

#include <map>
#include <random>
#include <set>

#include "text_test_util.h"

namespace {

using namespace ttest;

// The file is read once, on the first call, and shared by every test through this const reference,
// so a test that alters bytes works on its own copy.
const Bytes& small_font() {
    static Bytes b =
        ftest::load_file(std::string(CV_FONT_FIXTURES) + "/../../text/fixtures/layout_small.ttf");
    return b;
}

// Glyph ids of the fixture.
enum : u16 { A = 1, B, C, D, E, F, I, L, F_I, F_L, A_SC, B_SC, A_ALT, ACUTE, GRAVE, X, Y };

// A tables object in raw aligned storage, built by f_0038fc70 and tied to a counting allocator, so
// that a test can check that nothing stays allocated once release() has run.
struct Tables {
    ktest::CountingAllocator allocator;
    alignas(8) u8 storage[sizeof(LayoutTables)];
    Tables() {
        ftest::ensure_environment();
        f_0038fc70(addr(), 0, 0, 0, sp());
        // Set right after construction and before any load, so that what a load allocates is
        // counted here.
        t().allocator = allocator.addr();
    }
    ~Tables() { release(); }
    // Runs twice when a test calls it and the destructor follows. Clearing the stream field keeps
    // the second run from dropping the same stream again; the arena call is simply made again.
    void release() {
        if (t().stream) vcall(t().stream, 3, 0, 0, 0, sp());
        t().stream = 0;
        f_0029bf70(addr() + offsetof(LayoutTables, arena), 0, 0, 0, sp());
    }
    u32 addr() { return gaddr(storage); }
    LayoutTables& t() { return ref<LayoutTables>(addr()); }
    // Hands the bytes over as a memory stream, then gives up its own hold on it through slot 3.
    // Whatever the tables still keep in their stream field is let go in release(). The answer is
    // the loader's own: 1 when the tables were read, 0 for a second load or a font whose outlines
    // are not TrueType.
    u32 load(const Bytes& b) {
        const u32 s = memory_stream(b);
        const u32 r = lo32(f_003a28f8(addr(), s, 0, 0, sp()));
        vcall(s, 3, 0, 0, 0, sp());
        return r;
    }
};

// Steps by sizeof(T), so the record types must match the stored layout to the byte; a wrong size
// would shift each entry after the first.
template <class T>
const T& at(u32 addr, u32 index = 0) {
    return ref<T>(addr + sizeof(T) * index);
}
u16 u16_at(u32 array, u32 i) { return ref<u16>(array + 2 * i); }
std::vector<u16> values(u32 array, u32 count) {
    std::vector<u16> v;
    for (u32 i = 0; i < count; i++) v.push_back(u16_at(array, i));
    return v;
}
// An array's element count sits in the word just before its first element. Null is answered with
// 0, since there is no word in front of it to read.
u32 counted(u32 array) { return array ? ref<u32>(array - 4) : 0; }

// The class of a glyph by the record, in either format.
u16 class_of(const ClassDefRecord& c, u16 glyph) {
    // In format 1 the data holds one class for each glyph from first on. With first 5 and count 3,
    // glyph 6 reads entry 1, and glyph 8 falls outside and gets class 0.
    if (c.format == 1)
        return glyph >= c.first && glyph < c.first + c.count ? u16_at(c.data, glyph - c.first) : 0;
    // In format 2 the field called first holds the number of ranges instead. Each range is three
    // words: start glyph, end glyph (inclusive) and class, so range 1 occupies words 3, 4 and 5.
    if (c.format == 2)
        for (u32 r = 0; r < c.first; r++)
            if (glyph >= u16_at(c.data, 3 * r) && glyph <= u16_at(c.data, 3 * r + 1))
                return u16_at(c.data, 3 * r + 2);
    return 0;
}

// The glyphs a coverage record covers, in coverage order.
std::vector<u16> covered(const CoverageRecord& c) {
    std::vector<u16> g;
    if (c.format == 1) return values(c.data, c.count);
    // Ranges are triples too, but the third word is the starting coverage index, which is not
    // needed here. The counter is 32 bits wide so that a range ending at 0xFFFF still ends; a
    // 16-bit one would wrap to 0 and loop forever.
    if (c.format == 2)
        for (u32 r = 0; r < c.count; r++)
            for (u32 v = u16_at(c.data, 3 * r); v <= u16_at(c.data, 3 * r + 1); v++) g.push_back(u16(v));
    return g;
}

// Reads a big-endian word of the file with no bounds check, so at + 3 must lie inside b. It lets
// the test work out table offsets without relying on the loader under test.
u32 be32(const Bytes& b, u32 at) {
    return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}

TEST(LayoutTables, DirectoryHeadAndGlyphDefinitions) {
    Tables tables;
    ASSERT_EQ(tables.load(small_font()), 1u);
    const LayoutTables& t = tables.t();
    EXPECT_EQ(t.loaded, 1);
    EXPECT_EQ(t.damaged, 0u);
    // The object starts with the directory header in host order: the version word, then the table
    // count as 16 bits at byte 4.
    EXPECT_EQ(ref<u32>(tables.addr()), 0x00010000u);
    const Bytes& b = small_font();
    const u32 count = u32(b[4]) << 8 | b[5];
    EXPECT_EQ(ref<u16>(tables.addr() + 4), count);
    std::map<u32, u32> offsets;
    // Directory entries are 16 bytes each and start at byte 12, with the tag at 0 and the offset
    // at 8 within the entry. Entry 1 thus has its tag at byte 28 and its offset at byte 36.
    for (u32 i = 0; i < count; i++) offsets[be32(b, 12 + 16 * i)] = be32(b, 12 + 16 * i + 8);
    // The three tags looked up are 'head', 'GDEF' and 'GSUB', kept at fixed positions 0, 2 and 4
    // whatever their order in the file; position 1 belongs to GPOS and stays 0 here.
    EXPECT_EQ(t.tables[0].offset, offsets[0x68656164]);
    EXPECT_EQ(t.tables[2].offset, offsets[0x47444546]);
    EXPECT_EQ(t.tables[4].offset, offsets[0x47535542]);
    EXPECT_EQ(t.tables[4].tag, 0x47535542u);
    EXPECT_EQ(t.tables[1].offset, 0u) << "no GPOS in this font";
    EXPECT_EQ(ref<u32>(gaddr(t.head) + 12), 0x5F0F3CF5u) << "the magic in host order";
    EXPECT_NE(lo32(f_00391fe8(tables.addr(), 0, 0, 0, sp())), 0u) << "'head' read again matches again";

    const GdefRecord& g = t.gdef;
    EXPECT_EQ(g.version, 0x00010000u);
    // OpenType numbers these classes 1 for base glyphs, 2 for ligatures and 3 for marks. Glyphs
    // left out of the map, glyph 0 among them, must come back as class 0.
    const std::map<u16, u16> classes = {{A, 1}, {B, 1}, {C, 1}, {F_I, 2}, {F_L, 2}, {ACUTE, 3}, {GRAVE, 3}};
    for (u16 glyph = 0; glyph <= Y; glyph++) {
        const auto it = classes.find(glyph);
        EXPECT_EQ(class_of(g.glyphClasses, glyph), it == classes.end() ? 0 : it->second) << glyph;
    }
    EXPECT_EQ(covered(g.attachCoverage), (std::vector<u16>{A, C, F_L}));
    ASSERT_EQ(g.attachCount, 3u);
    // One point list for each covered glyph, in coverage order: A has points 1 and 3, C has point
    // 2, and F_L has 0, 4 and 5.
    const std::vector<u16> points[] = {{1, 3}, {2}, {0, 4, 5}};
    for (u32 i = 0; i < 3; i++) {
        const AttachPointRecord& p = at<AttachPointRecord>(g.attachPoints, i);
        EXPECT_EQ(values(p.points, p.count), points[i]) << i;
        EXPECT_EQ(counted(p.points), p.count) << "arrays are counted";
    }
    // The font does have a ligature caret list, so its offset is kept, but the record's caret
    // words are expected to stay zero.
    EXPECT_NE(g.ligCaretOffset, 0);
    for (u32 w : g.ligCaret) EXPECT_EQ(w, 0u);
    // Mark classes are a second class definition, apart from the glyph classes: both accents are
    // class 3 there but 1 and 2 here.
    EXPECT_EQ(class_of(g.markClasses, ACUTE), 1);
    EXPECT_EQ(class_of(g.markClasses, GRAVE), 2);
    EXPECT_EQ(class_of(g.markClasses, A), 0);

    const u32 again = memory_stream(small_font());
    EXPECT_EQ(lo32(f_003a28f8(tables.addr(), again, 0, 0, sp())), 0u) << "a second load answers 0";
    EXPECT_EQ(lo32(vcall(again, 10, 0, 0, 0, sp())), 0u) << "and reads nothing";
    vcall(again, 3, 0, 0, 0, sp());
}

TEST(LayoutTables, ScriptsAndFeatures) {
    Tables tables;
    ASSERT_EQ(tables.load(small_font()), 1u);
    const GsubRecord& g = tables.t().gsub;
    EXPECT_EQ(g.version, 0x00010000u);
    ASSERT_EQ(g.scripts.count, 2);
    const ScriptRecord& dflt = at<ScriptRecord>(g.scripts.records, 0);
    const ScriptRecord& latn = at<ScriptRecord>(g.scripts.records, 1);
    // This tag is 'DFLT'. A required index of 0xFFFF means that the language system has no
    // required feature, so it must not be used as an index into the feature records.
    EXPECT_EQ(dflt.tag, 0x44464C54u);
    EXPECT_EQ(dflt.required, 0xFFFF);
    EXPECT_EQ(values(dflt.features, dflt.featureCount), (std::vector<u16>{0, 1}));
    EXPECT_EQ(dflt.langSysCount, 0u);
    // 'latn' has a single language system, 'TRK ', and no default one.
    EXPECT_EQ(latn.tag, 0x6C61746Eu);
    EXPECT_EQ(latn.defaultOffset, 0);
    EXPECT_EQ(latn.lookupOrder, 0);
    EXPECT_EQ(latn.featureCount, 0u) << "no default language system: zeros at 8, 12 and 16";
    EXPECT_EQ(latn.features, 0u);
    ASSERT_EQ(latn.langSysCount, 1u);
    const LangSysRecord& trk = at<LangSysRecord>(latn.langSys);
    EXPECT_EQ(trk.tag, 0x54524B20u);
    EXPECT_EQ(trk.required, 2);
    // The indices keep the order of the file, which here is not ascending; sorting them would fail
    // this check.
    EXPECT_EQ(values(trk.features, trk.featureCount), (std::vector<u16>{1, 0, 2}));

    ASSERT_EQ(g.features.count, 3);
    // Keyed by tag, so that the checks below do not depend on the order of the feature records.
    std::map<u32, std::vector<u16>> features;
    for (u32 i = 0; i < 3; i++) {
        const FeatureRecord& f = at<FeatureRecord>(g.features.records, i);
        features[f.tag] = values(f.lookups, f.lookupCount);
        EXPECT_EQ(f.params, 0);
    }
    // The tags are 'liga', 'smcp' and 'calt'. The lookups of 'liga' stay as 4 then 0, the order
    // written in the file.
    EXPECT_EQ(features[0x6C696761], (std::vector<u16>{4, 0}));
    EXPECT_EQ(features[0x736D6370], (std::vector<u16>{1, 2, 3}));
    EXPECT_EQ(features[0x63616C74], (std::vector<u16>{5, 6, 7, 8}));
}

TEST(LayoutTables, LookupsOfEveryType) {
    Tables tables;
    ASSERT_EQ(tables.load(small_font()), 1u);
    const GsubRecord& g = tables.t().gsub;
    ASSERT_EQ(g.lookupCount, 9);
    // Single substitution comes twice, once for each of its formats, so from lookup 1 on the index
    // in the list equals the lookup type. The later sub(4, 0) is the ligature lookup, and sub(6,
    // k) are the chaining ones.
    const u16 types[] = {1, 1, 2, 3, 4, 5, 6, 7, 8};
    for (u32 i = 0; i < 9; i++) EXPECT_EQ(at<LookupRecord>(g.lookups, i).type, types[i]) << i;
    auto sub = [&](u32 lookup, u32 k) -> const SubtableRecord& {
        const LookupRecord& l = at<LookupRecord>(g.lookups, lookup);
        EXPECT_LT(k, l.subtableCount);
        return at<SubtableRecord>(l.subtables, k);
    };
    // From byte 12 on, the meaning of a subtable record depends on its type and format, so those
    // fields are read by offset rather than by name.
    auto word = [](const SubtableRecord& s, u32 offset) { return ref<u32>(gaddr(&s) + offset); };

    const SubtableRecord& single1 = sub(0, 0);
    EXPECT_EQ(single1.format, 1);
    // Format 1 stores one signed distance to add to each covered glyph: A_SC - A is 11 - 1 = 10,
    // which also takes B (2) to B_SC (12).
    EXPECT_EQ(ref<s16>(gaddr(&single1) + 12), A_SC - A);
    EXPECT_EQ(covered(single1.coverage), (std::vector<u16>{A, B}));
    const SubtableRecord& single2 = sub(1, 0);
    EXPECT_EQ(single2.format, 2);
    // The count is at 12 and the array at 16. Substitutes pair with covered glyphs by position: C
    // becomes X, D becomes A_ALT and E becomes Y.
    EXPECT_EQ(values(word(single2, 16), word(single2, 12)), (std::vector<u16>{X, A_ALT, Y}));
    EXPECT_EQ(covered(single2.coverage), (std::vector<u16>{C, D, E}));

    const SubtableRecord& multiple = sub(2, 0);
    EXPECT_EQ(covered(multiple.coverage), (std::vector<u16>{F_I, F_L, X}));
    ASSERT_EQ(word(multiple, 12), 3u);
    // Each sequence belongs to the covered glyph at the same position: F_I splits into F and I,
    // F_L into F and L, and X grows into X, X, Y.
    const std::vector<u16> sequences[] = {{F, I}, {F, L}, {X, X, Y}};
    for (u32 i = 0; i < 3; i++) {
        const OffsetCountRecord& q = at<OffsetCountRecord>(word(multiple, 16), i);
        EXPECT_EQ(values(q.records, q.count), sequences[i]);
    }

    const SubtableRecord& alternate = sub(3, 0);
    EXPECT_EQ(covered(alternate.coverage), (std::vector<u16>{A})) << "alternates keep their coverage";
    EXPECT_EQ(word(alternate, 12), 0u);
    EXPECT_EQ(word(alternate, 16), 0u);

    const SubtableRecord& ligature = sub(4, 0);
    EXPECT_EQ(covered(ligature.coverage), (std::vector<u16>{E, F}));
    ASSERT_EQ(word(ligature, 12), 2u);
    // Keyed by the full glyph sequence, so the check covers both sets whatever the order of the
    // ligatures inside them.
    std::map<std::vector<u16>, u16> ligatures;
    for (u32 i = 0; i < 2; i++) {
        const OffsetCountRecord& set = at<OffsetCountRecord>(word(ligature, 16), i);
        // The first glyph of a ligature is not stored with its components; it is the covered glyph
        // whose position matches the set.
        const u16 first = covered(ligature.coverage)[i];
        for (u32 k = 0; k < set.count; k++) {
            const LigatureRecord& lig = at<LigatureRecord>(set.records, k);
            std::vector<u16> parts{first};
            for (u16 c : values(lig.components, lig.componentCount ? lig.componentCount - 1u : 0u))
                parts.push_back(c);
            ligatures[parts] = lig.glyph;
        }
    }
    EXPECT_EQ(ligatures,
              (std::map<std::vector<u16>, u16>{{{F, I}, F_I}, {{F, L}, F_L}, {{F, F, I}, X}, {{E}, Y}}));

    const LookupRecord& context = at<LookupRecord>(g.lookups, 5);
    // In OpenType the high byte of a lookup flag names a mark attachment class, so 0x100 selects
    // class 1, the class of ACUTE above.
    EXPECT_EQ(context.flag, 0x100);
    ASSERT_EQ(context.subtableCount, 3);
    EXPECT_EQ(word(sub(5, 0), 12), 0u) << "context format 1 is cleared";
    EXPECT_EQ(word(sub(5, 0), 16), 0u);
    const SubtableRecord& classes = sub(5, 1);
    EXPECT_EQ(classes.format, 2);
    EXPECT_EQ(covered(classes.coverage), (std::vector<u16>{A, B}));
    // The class definition takes bytes 12 to 23, followed by the number of class sets at 24 and
    // their array at 28.
    const ClassDefRecord& cd = ref<ClassDefRecord>(gaddr(&classes) + 12);
    EXPECT_EQ((std::vector<u16>{class_of(cd, A), class_of(cd, B), class_of(cd, C), class_of(cd, D),
                                class_of(cd, E), class_of(cd, X)}),
              (std::vector<u16>{1, 1, 2, 2, 3, 0}));
    ASSERT_EQ(word(classes, 24), 2u);
    // Sets are indexed by the class of the first glyph. The covered glyphs A and B are both class
    // 1, so set 0 has no rules to hold.
    const OffsetCountRecord& empty_set = at<OffsetCountRecord>(word(classes, 28), 0);
    EXPECT_EQ(empty_set.offset, 0);
    EXPECT_EQ(empty_set.count, 0) << "a null class set keeps no rules";
    EXPECT_EQ(empty_set.records, 0u);
    const OffsetCountRecord& set = at<OffsetCountRecord>(word(classes, 28), 1);
    ASSERT_EQ(set.count, 2);
    const ClassRuleRecord& rule = at<ClassRuleRecord>(set.records, 0);
    EXPECT_EQ(rule.glyphCount, 3);
    // glyphCount counts the first glyph, whose class already picked the set, so a count of 3
    // leaves two classes to match: 2 (C or D), then 3 (E).
    EXPECT_EQ(values(rule.classes, 2), (std::vector<u16>{2, 3}));
    // Substitutions are pairs of sequence position and lookup index: apply lookup 0 at position 0,
    // then lookup 1 at position 2. Hence twice substCount words.
    EXPECT_EQ(values(rule.substs, 2 * rule.substCount), (std::vector<u16>{0, 0, 2, 1}));
    const ClassRuleRecord& lone = at<ClassRuleRecord>(set.records, 1);
    EXPECT_EQ(lone.glyphCount, 1);
    EXPECT_EQ(lone.classes, 0u) << "a one-glyph rule has no further classes";
    EXPECT_EQ(values(lone.substs, 2 * lone.substCount), (std::vector<u16>{0, 1}));
    for (u32 off = 12; off < 28; off += 4)
        EXPECT_EQ(word(sub(5, 2), off), 0u) << "format 3: 16 bytes cleared";

    EXPECT_EQ(word(sub(6, 0), 12), 0u);
    const SubtableRecord& chain = sub(6, 1);
    EXPECT_EQ(chain.format, 2);
    EXPECT_EQ(covered(chain.coverage), (std::vector<u16>{C, D}));
    // Chaining keeps three class definitions of 12 bytes each, for backtrack, input and lookahead,
    // at 12, 24 and 36. The set count and the set array then follow at 48 and 52.
    const ClassDefRecord& back = ref<ClassDefRecord>(gaddr(&chain) + 12);
    const ClassDefRecord& input = ref<ClassDefRecord>(gaddr(&chain) + 24);
    const ClassDefRecord& ahead = ref<ClassDefRecord>(gaddr(&chain) + 36);
    EXPECT_EQ(class_of(back, X), 1);
    EXPECT_EQ(class_of(back, Y), 2);
    EXPECT_EQ(class_of(input, D), 1);
    EXPECT_EQ(class_of(input, E), 2);
    EXPECT_EQ(ahead.format, 0) << "no lookahead ClassDef: zeroed";
    EXPECT_EQ(ahead.data, 0u);
    ASSERT_EQ(word(chain, 48), 2u);
    EXPECT_EQ(at<OffsetCountRecord>(word(chain, 52), 0).count, 0);
    const OffsetCountRecord& chain_set = at<OffsetCountRecord>(word(chain, 52), 1);
    ASSERT_EQ(chain_set.count, 2);
    const ChainRuleRecord& cr = at<ChainRuleRecord>(chain_set.records, 0);
    EXPECT_EQ(values(cr.backtrack, cr.backtrackCount), (std::vector<u16>{1, 2}));
    // As in the context rules, the input count includes the first glyph, so only one class is
    // stored. Backtrack and lookahead counts have no such extra glyph and match their arrays
    // exactly.
    EXPECT_EQ(cr.inputCount, 2u);
    EXPECT_EQ(values(cr.input, 1), (std::vector<u16>{2}));
    EXPECT_EQ(values(cr.lookahead, cr.lookaheadCount), (std::vector<u16>{0}));
    EXPECT_EQ(values(cr.substs, 2 * cr.substCount), (std::vector<u16>{1, 0}));
    const ChainRuleRecord& bare = at<ChainRuleRecord>(chain_set.records, 1);
    EXPECT_EQ(bare.inputCount, 1u);
    EXPECT_EQ(bare.input, 0u) << "an input count of 1 has no further classes";
    EXPECT_EQ(bare.substCount, 0u);
    const SubtableRecord& chain3 = sub(6, 2);
    EXPECT_EQ(chain3.format, 3);
    for (u32 off = 12; off < 44; off += 4) EXPECT_EQ(word(chain3, off), 0u) << "format 3: 32 bytes cleared";

    EXPECT_EQ(word(sub(7, 0), 12), 0u) << "extension: cleared";
    const SubtableRecord& reverse = sub(8, 0);
    EXPECT_EQ(covered(reverse.coverage), (std::vector<u16>{A, B}));
    for (u32 off = 12; off < 36; off += 4) EXPECT_EQ(word(reverse, off), 0u);

    // Released by hand because the destructor would run only after the allocator has been checked.
    tables.release();
    EXPECT_EQ(tables.allocator.live.load(), 0) << "every array lives in the arena's chunks";
}

TEST(LayoutTables, FontsWithoutTablesAndNonTrueTypeOutlines) {
    {
        Tables tables;
        // A font with neither table still loads with answer 1, and its records stay zero.
        EXPECT_EQ(tables.load(ttf_bytes()), 1u);
        EXPECT_EQ(ref<u32>(gaddr(tables.t().head) + 12), 0x5F0F3CF5u);
        EXPECT_EQ(tables.t().gdef.version, 0u) << "no GDEF";
        EXPECT_EQ(tables.t().gsub.lookupCount, 0) << "no GSUB";
        EXPECT_EQ(lo32(f_003a25ec(tables.addr(), 0, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(f_0039ff00(tables.addr(), 0, 0, 0, sp())), 0u);
    }
    {
        Tables tables;
        EXPECT_EQ(tables.load(ftest::load_file(std::string(CV_FONT_FIXTURES) + "/cid.otf")), 0u);
        // The answer of load and the loaded flag say different things: here the answer is 0 while
        // the flag is 1.
        EXPECT_EQ(tables.t().loaded, 1) << "the face stays open; the tables are simply not there";
        EXPECT_EQ(tables.t().tables[0].offset, 0u);
    }
    {
        Tables tables;
        const Bytes dejavu = ftest::load_file(std::string(CV_DEJAVU_DIR) + "/DejaVuSans.ttf");
        ASSERT_EQ(tables.load(dejavu), 1u);
        const GsubRecord& g = tables.t().gsub;
        // Loose bounds instead of exact counts, so the test does not hang on one particular build
        // of the font. GSUB defines the types 1 to 8.
        EXPECT_GT(g.lookupCount, 10);
        EXPECT_GT(g.scripts.count, 5);
        for (u32 i = 0; i < g.lookupCount; i++) {
            const LookupRecord& l = at<LookupRecord>(g.lookups, i);
            EXPECT_TRUE(l.type >= 1 && l.type <= 8) << i;
            EXPECT_GT(l.subtableCount, 0) << i;
        }
    }
}

TEST(LayoutTables, ScalerFaceReadsTheTablesWhenAsked) {
    Registry g;
    f_0038db18(g.addr(), 1, 1, 0, sp());
    ASSERT_EQ(g.load(small_font()), 1u);
    const TextStyle s = style_for(u"Layout Small", 12.0f);
    const u32 face = find_face(g, s);
    ASSERT_NE(face, 0u);
    // The tables are reached through the address this call returns for the face, so they are read
    // before the face is let go through slot 4.
    const LayoutTables& t = ref<LayoutTables>(lo32(f_0038dd78(face, 0, 0, 0, sp())));
    EXPECT_EQ(t.loaded, 1);
    EXPECT_EQ(t.gsub.lookupCount, 9);
    vcall(face, 4, 0, 0, 0, sp());
}

// Truncated copies at many lengths and seeded byte mutations: each loads, or stops as damaged,
// without reading outside the file or its arena.
// Coverage records at the end of the file: the last word present is read, and a record one word
// short is refused and marks the tables damaged.
TEST(LayoutTables, CoverageRecordsEndWithTheirLastWord) {
    struct Row {
        const char* name;
        Bytes bytes;
        u16 count;
        std::vector<u16> glyphs;
        bool damaged;
    };
    // The bytes are big-endian words. A list is format 1, a count and the glyphs; ranges are
    // format 2, a count and triples of start, end and starting index. The full records end exactly
    // at the last byte, at 8 and 16 bytes; the short ones are cut to 6 and 14.
    const Row rows[] = {
        {"glyph list", {0, 1, 0, 2, 0, A, 0, C}, 2, {A, C}, false},
        {"glyph list one word short", {0, 1, 0, 2, 0, A}, 0, {}, true},
        {"ranges", {0, 2, 0, 2, 0, A, 0, B, 0, 0, 0, E, 0, F, 0, 2}, 2, {A, B, E, F}, false},
        {"ranges one word short", {0, 2, 0, 2, 0, A, 0, B, 0, 0, 0, E, 0, F}, 0, {}, true},
    };
    for (const Row& r : rows) {
        // The font's tables give the arena; the record is read from a file of its own.
        Tables tables;
        ASSERT_EQ(tables.load(small_font()), 1u);
        tables.t().stream = memory_stream(r.bytes);
        // Stream and size are replaced together so that both describe the short file and not the
        // font loaded before. The destructor drops the new stream.
        tables.t().fileSize = u32(r.bytes.size());
        // Starts out zeroed, so a refused record that leaves fields alone reads as empty.
        CoverageRecord c{};
        f_0039c794(tables.addr(), gaddr(&c), 0, 0, sp());
        EXPECT_EQ(c.count, r.count) << r.name;
        EXPECT_EQ(covered(c), r.glyphs) << r.name;
        EXPECT_EQ(int(tables.t().damaged), r.damaged ? 1 : 0) << r.name;
    }
}

TEST(LayoutTables, TruncatedAndMutatedFilesLoadOrStopCleanly) {
    const Bytes& good = small_font();
    u32 damaged = 0;
    // Begins with an empty file and cuts every 13 bytes. The answer of load is ignored, since a
    // cut may fall anywhere; what counts is the damage flag and an allocator with nothing left
    // live.
    for (size_t n = 0; n < good.size(); n += 13) {
        Tables tables;
        const Bytes cut(good.begin(), good.begin() + long(n));
        tables.load(cut);
        damaged += tables.t().damaged;
        tables.release();
        EXPECT_EQ(tables.allocator.live.load(), 0) << n;
    }
    EXPECT_GT(damaged, 10u) << "cut tables are noticed";
    // The fixed seed repeats the same 150 mutations on each run, and taking raw generator output
    // keeps them equal across standard libraries.
    std::mt19937 rng(7);
    for (int run = 0; run < 150; run++) {
        Bytes b = good;
        const int flips = 1 + int(rng() % 8);
        for (int k = 0; k < flips; k++) {
            const size_t at = rng() % b.size();
            // About one write in three is 0xFF, which pushes counts and offsets far beyond the
            // file; the others take the low byte of a fresh number.
            b[at] = rng() % 3 == 0 ? 0xFF : u8(rng());
        }
        Tables tables;
        tables.load(b);
        // A mutated file may load or not, so the only demand beyond finishing is that the arena
        // stays within its limit.
        EXPECT_LE(tables.t().arenaBytes, layout::ARENA_LIMIT);
    }
}

}  // namespace
