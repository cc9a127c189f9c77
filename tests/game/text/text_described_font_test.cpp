// Text-described fonts: description files written by the stand-in writer read into faces (the
// description, metric values, glyph metrics, character map and binary glyph shapes), the line
// reader's binary values, damaged lines and blocks, rendering, and registering through the registry.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "described_test_util.h"

namespace {

using namespace dtest;

// The input shared by the full read test and the registry test. Shape 1 has two six-word records
// and two 16-bit values, while shape 2 has values but no records. 'b' and U+0416 share glyph 2.
fontwriter::TextFont sample_font() {
    fontwriter::TextFont f;
    f.family = "Stand-in Mono";
    f.size = 18;
    f.style = "Italic";
    f.weight = 700;
    f.stretch = 0.75;
    f.rendering = "grey levels";
    f.classification = "sans serif";
    f.spacing = "monospaced";
    // Gives -4 for index 0 up to 14 for index 12. Multiples of 0.5 this small are exact in a
    // float, so the test can compare them with plain equality.
    for (unsigned i = 0; i < f.metrics.size(); i++) f.metrics[i] = 1.5 * i - 4;
    f.glyphs = {{1, 8, 10, 1, 9, 9.5f}, {2, 7, 12, 0.5f, 12, 8}, {3, 9, 1, 0, 1, 10}, {7, 0, 0, 0, 0, 4}};
    f.chars = {{'A', 1}, {'b', 2}, {'_', 3}, {' ', 7}, {0x416, 2}};
    f.shapes = {
        {1, {{1, 2, 3, 0x80000000u, 0xFFFFFFFFu, 0x01020304u}, {7, 8, 9, 10, 11, 12}}, {0x1234, 0xFFFE}},
        {2, {}, {5, 6, 7}}};
    return f;
}

// Maps text to glyph indices through the face's slot 15, which returns how many indices it wrote.
// The result is cut to that count, so a wrong count shows up as a vector of another length.
std::vector<u16> glyphs_of(u32 face, const std::u16string& text) {
    // The filler 0x7777 is no glyph of these fonts, so an entry that the call counts but never
    // writes fails the comparison.
    std::vector<u16> out(text.size(), 0x7777);
    const u32 n = lo32(vcall(face, 15, gaddr(text.data()), u32(text.size()), gaddr(out.data()),
                             StackArgs(sp(), {0, 2, 1}).sp));
    out.resize(n);
    return out;
}

// The shape a face keeps for a glyph (its glyph image map's value), or 0.
u32 shape_of(TextFace& face, u16 glyph) {
    const textengine::HashMap& m = face.f().glyphImages;
    // Walks every bucket and its chain instead of asking the engine's own lookup, so the check
    // does not depend on the hashing. Bucket heads and next links are 32-bit addresses, with 0
    // ending a chain.
    for (u32 k = 0; k < m.bucketCount; k++)
        for (u32 n = ref<u32>(m.buckets + 4 * k); n; n = ref<GlyphImageNode>(n).next)
            if (ref<GlyphImageNode>(n).glyph == glyph) return ref<GlyphImageNode>(n).shape;
    return 0;
}

TEST(TextDescribedFont, ReadsDescriptionMetricsMapsAndShapes) {
    TextFace face;
    const fontwriter::TextFont font = sample_font();
    ASSERT_EQ(face.read(font.build()), 1u);
    const DescribedFace& f = face.f();
    EXPECT_EQ(name_of(f.desc.family), u"Stand-in Mono");
    EXPECT_EQ(f.desc.size, 18.0f);
    // Style 2 stands for italic; the attribute test below shows 1 for oblique and 0 for roman.
    EXPECT_EQ(f.desc.style, 2);
    EXPECT_EQ(f.desc.weight, 700.0f);
    EXPECT_EQ(f.desc.fourth, 0.75f);
    EXPECT_EQ(f.desc.depth, 1u);
    EXPECT_EQ(f.desc.nameWord, 1u);
    EXPECT_EQ(f.desc.fixedPitch, 1u) << "the value lacks the proportional word";
    EXPECT_EQ(f.metrics[1], 1.0f) << "the fixed-pitch copy in the metrics block";
    // The thirteen values from the file start at index 2, because index 0 stays 0 and index 1
    // holds the fixed-pitch copy. Value 12, for example, is 14 and lands in metrics[14].
    for (unsigned i = 0; i < 13; i++) EXPECT_EQ(f.metrics[2 + i], float(1.5 * i - 4)) << i;
    EXPECT_EQ(f.metrics[0], 0.0f);

    // U+0416 gets glyph 2 just as 'b' does, and 'x', which has no mapping, comes back as
    // GLYPH_MISSING rather than as the substitute glyph.
    EXPECT_EQ(glyphs_of(face.addr(), u"Ab_ \u0416x"), (std::vector<u16>{1, 2, 3, 7, 2, GLYPH_MISSING}));
    EXPECT_EQ(f.substitute, 3) << "the substitute glyph is the one of U+005F";
    EXPECT_EQ(f.scriptLow, 1u | 0x40000000u) << "Latin only: Cyrillic needs U+0401 as well as U+0414";
    textengine::GlyphMetrics m{};
    ASSERT_EQ(lo32(vcall(face.addr(), 14, 2, gaddr(&m), 0, sp())), 1u);
    EXPECT_EQ(m.width, 7.0f);
    EXPECT_EQ(m.height, 12.0f);
    EXPECT_EQ(m.left, 0.5f);
    EXPECT_EQ(m.top, 12.0f);
    EXPECT_EQ(m.advance, 8.0f);
    EXPECT_EQ(lo32(vcall(face.addr(), 14, GLYPH_IGNORABLE, gaddr(&m), 0, sp())), 1u) << "0xFFFE is added";
    // The structure still held glyph 2's advance of 8 before this call, so reading 0 shows that
    // the added entry was really copied out.
    EXPECT_EQ(m.advance, 0.0f);
    // Glyph 9 is not in the font's list, so the call reports failure.
    EXPECT_EQ(lo32(vcall(face.addr(), 14, 9, gaddr(&m), 0, sp())), 0u);

    // Shapes: big-endian records and values, decoded.
    u32 bitmap = 0;
    // The render writes the address of a bitmap record into the variable; width and rows then come
    // from the glyph's metrics, here 8 by 10.
    ASSERT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 1, 0, sp())), 1u);
    const GlyphBitmap& b = ref<GlyphBitmap>(bitmap);
    EXPECT_EQ(b.width, 8u);
    EXPECT_EQ(b.rows, 10u);
    EXPECT_EQ(b.pixels, 0u) << "a shape with 16-bit values draws nothing";
    ASSERT_NE(shape_of(face, 1), 0u);
    const GlyphShape& s = ref<GlyphShape>(shape_of(face, 1));
    // Two records of six 32-bit words make 48 bytes. Word k of record r sits at offset 24 * r + 4
    // * k, so the last word of the second record is at 24 + 20 = 44.
    ASSERT_EQ(s.curves.end - s.curves.begin, 48u);
    EXPECT_EQ(ref<u32>(s.curves.begin + 12), 0x80000000u);
    EXPECT_EQ(ref<u32>(s.curves.begin + 16), 0xFFFFFFFFu);
    // Four different bytes reveal a wrong byte order, which a value such as 0xFFFFFFFF would hide.
    EXPECT_EQ(ref<u32>(s.curves.begin + 20), 0x01020304u);
    EXPECT_EQ(ref<u32>(s.curves.begin + 44), 12u);
    ASSERT_EQ(s.values.end - s.values.begin, 4u);
    EXPECT_EQ(ref<u16>(s.values.begin), 0x1234);
    EXPECT_EQ(ref<u16>(s.values.begin + 2), 0xFFFE);
    EXPECT_EQ(face.f().lock.count, 0) << "the render hands the bitmap out unlocked";
    EXPECT_EQ(face.f().lock.owner, 0u);

    ASSERT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 2, 0, sp())), 1u);
    EXPECT_EQ(ref<GlyphBitmap>(bitmap).pixels, 0u);
    ASSERT_NE(shape_of(face, 2), 0u);
    // Glyph 2's block does carry three 16-bit values, yet they are dropped because it has no
    // records. The render above still succeeds: an empty shape differs from a missing one.
    const GlyphShape& empty = ref<GlyphShape>(shape_of(face, 2));
    EXPECT_EQ(empty.curves.begin, 0u) << "no curve records: neither array is sized";
    EXPECT_EQ(empty.values.begin, 0u);
    EXPECT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 3, 0, sp())), 0u) << "no shape block";

    float copy[17];
    EXPECT_EQ(lo32(vcall(face.addr(), 13, gaddr(copy), 0, 0, sp())), 1u);
    // Comparing bytes covers all 17 floats, including those the checks above do not name.
    EXPECT_EQ(std::memcmp(copy, f.metrics, sizeof copy), 0);
    FaceDescription d;
    EXPECT_EQ(lo32(vcall(face.addr(), 12, gaddr(&d), 0, 0, sp())), 1u);
    EXPECT_EQ(std::memcmp(&d, &f.desc, sizeof d), 0);
    EXPECT_EQ(lo32(vcall(face.addr(), 11, 0, 0, 0, sp())), KIND_DESCRIBED);

    // Destroyed by hand so that the live count can be read afterwards; the allocator is a member
    // of the helper object and outlives the face itself.
    face.destroy();
    EXPECT_EQ(face.allocator.live.load(), 0) << "maps, shapes and character nodes are all freed";
}

// Each case adds one line to a font that otherwise gives 0 for all four fields, so a nonzero field
// can only come from that line. The "spacing = fixed" case has no colon and changes nothing,
// whereas in "SPACING:=\tfixed" the equals sign and tab after the colon do no harm.
TEST(TextDescribedFont, AttributeValuesAndNamesIgnoreCase) {
    struct Case {
        const char* line;
        s32 style;
        u32 depth, nameWord, fixedPitch;
    } cases[] = {
        {"STYLE: Bold ITALIC", 2, 0, 0, 0},    {"style: oblique", 1, 0, 0, 0},
        {"style: roman", 0, 0, 0, 0},          {"Rendering: GREY", 0, 1, 0, 0},
        {"class: Sans", 0, 0, 1, 0},           {"spacing:  monospaced", 0, 0, 0, 1},
        {"spacing = fixed", 0, 0, 0, 0},       {"SPACING:=\tfixed", 0, 0, 0, 1},
        {"Spacing: PROPORTIONAL", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TextFace face;
        fontwriter::TextFont f;
        f.style = "upright";
        f.rendering = "mono";
        f.classification = "serif";
        f.spacing = "proportional";
        f.glyphs = {{1, 1, 1, 0, 1, 1}};
        f.chars = {{'a', 1}};
        f.extra = {c.line};
        ASSERT_EQ(face.read(f.build()), 1u) << c.line;
        EXPECT_EQ(face.f().desc.style, c.style) << c.line;
        EXPECT_EQ(face.f().desc.depth, c.depth) << c.line;
        EXPECT_EQ(face.f().desc.nameWord, c.nameWord) << c.line;
        EXPECT_EQ(face.f().desc.fixedPitch, c.fixedPitch) << c.line;
    }
}

TEST(TextDescribedFont, FamilyKeepsThirtyOneUnitsAndListsContinueOnlyAfterAComma) {
    TextFace face;
    fontwriter::TextFont f;
    f.family = std::string(40, 'x');
    // Index 30 is the last unit that survives the cut to 31, so the marker proves that the start
    // of the name is kept and nothing before the limit is lost.
    f.family[30] = 'Q';
    // Two items per line spread the five characters over several lines, so 'c' to 'e' are mapped
    // only if the reader follows the list past a trailing comma.
    f.itemsPerLine = 2;
    f.chars = {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', 5}};
    f.glyphs = {{1, 1, 1, 0, 1, 1}, {2, 1, 1, 0, 1, 2}, {3, 1, 1, 0, 1, 3}};
    // A list line without a trailing comma ends the list: the bare items after it are no attribute.
    f.extra = {"chars: 1 102 6", "103 7, 104 8"};
    ASSERT_EQ(face.read(f.build()), 1u);
    const std::u16string family = name_of(face.f().desc.family);
    EXPECT_EQ(family.size(), 31u);
    EXPECT_EQ(family[30], u'Q');
    // Glyphs 4 to 6 have no metrics entry and are still returned, so the character map does not
    // depend on the metrics list.
    EXPECT_EQ(glyphs_of(face.addr(), u"abcdefgh"),
              (std::vector<u16>{1, 2, 3, 4, 5, 6, GLYPH_MISSING, GLYPH_MISSING}));
}

TEST(TextDescribedFont, ResultNeedsBothCharacterMapAndGlyphMetrics) {
    fontwriter::TextFont only_metrics;
    only_metrics.glyphs = {{1, 1, 1, 0, 1, 1}};
    fontwriter::TextFont only_chars;
    only_chars.chars = {{'a', 1}};
    fontwriter::TextFont both = only_metrics;
    both.chars = only_chars.chars;
    const std::pair<fontwriter::TextFont*, u32> cases[] = {{&only_metrics, 0}, {&only_chars, 0}, {&both, 1}};
    for (const auto& [font, expected] : cases) {
        TextFace face;
        EXPECT_EQ(face.read(font->build()), expected);
        textengine::GlyphMetrics m;
        // The expected read result doubles as the expected lookup result: the added entry exists
        // exactly when the read returned 1.
        EXPECT_EQ(lo32(vcall(face.addr(), 14, GLYPH_IGNORABLE, gaddr(&m), 0, sp())), expected)
            << "the 0xFFFE entry comes only with a usable file";
    }
}

TEST(TextDescribedFont, LineReaderCarriesBinaryValuesExactly) {
    TextFace face;
    const std::string payload = "ab:\ncd\r\n:e\0f";  // 12 bytes with LF, CR and colon bytes
    const std::string text =
        std::string("\t      12") + std::string(payload.data(), 12) + "next\rXline two\n\t      +3abc";
    // An empty string that borrows the face's allocator. The reader fills the same string for each
    // line, so a line must be copied out before the next call.
    ByteString s{0, 0, 0, face.allocator.addr()};
    std::vector<std::string> lines;
    with_stream(text, [&](u32 stream) {
        while (true) {
            // Returns the length of the line, or a negative number once there is none left; -2 is
            // the value at the end of this stream.
            const s32 n = s32(lo32(f_003985fc(gaddr(&s), stream, 0, 0, sp())));
            if (n < 0) {
                EXPECT_EQ(n, -2);
                break;
            }
            // Copied by the returned length and not up to a zero byte, because a binary value may
            // contain zeros itself.
            lines.emplace_back(ptr<char>(s.begin), size_t(n));
            EXPECT_EQ(ref<u8>(s.begin + u32(n)), 0) << "the bytes are followed by a zero";
        }
        return 0u;
    });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(payload.data(), 12));
    EXPECT_EQ(lines[1], "next") << "CR ends the line and drops the byte after it";
    EXPECT_EQ(lines[2], "line two");
    // The length field is the eight characters after the tab, here six spaces and "+3", so exactly
    // three bytes follow as the value.
    EXPECT_EQ(lines[3], "abc") << "a signed length field";
    // The buffer belongs to the test, not to the face, and goes back through the allocator that
    // supplied it.
    vcall(s.allocator, 4, s.begin, 0, 0, sp());
}

TEST(TextDescribedFont, DamagedBinaryLengthsEndTheFileCleanly) {
    // The lengths are, in turn, negative, larger than the bytes left, larger with no value at all,
    // and twice a field shorter than eight characters.
    const char* damaged[] = {"\t     -12abcdefghijklm", "\t 9999999abc", "\t99999999", "\t    1", "\t  12"};
    for (const char* line : damaged) {
        TextFace face;
        fontwriter::TextFont f;
        f.glyphs = {{1, 1, 1, 0, 1, 1}};
        f.chars = {{'a', 1}};
        // If reading went on past the damaged line, the last line would rename the family. The
        // result of 1 shows that what came before the damage is kept.
        std::string text = f.build() + line + "\nfamily: after\n";
        EXPECT_EQ(face.read(text), 1u) << line;
        EXPECT_EQ(name_of(face.f().desc.family), u"Stand-in Sans") << "the file ends at the damaged line";
        face.destroy();
        EXPECT_EQ(face.allocator.live.load(), 0);
    }
}

TEST(TextDescribedFont, ShapeBlocksAreCheckedReplacedAndSkippable) {
    fontwriter::TextFont f;
    f.glyphs = {{1, 4, 4, 0, 4, 4}, {2, 4, 4, 0, 4, 4}};
    f.chars = {{'a', 1}, {'b', 2}};
    fontwriter::Shape first{1, {{1, 1, 1, 1, 1, 1}}, {1}};
    fontwriter::Shape second{1, {{2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3}}, {}};
    f.shapes = {first, second};
    // Glyph 2's block claims two records but carries one.
    std::string short_block = fontwriter::shape_block({2, {{9, 9, 9, 9, 9, 9}}, {}});
    // The replacement has the same six characters in length, so the length field of the binary
    // line stays right and only the record count is false.
    short_block.replace(short_block.find(": 1 0,"), 6, ": 2 0,");
    // All three lines concern glyph 2 and none is usable, so glyph 2 must end up without a shape.
    f.extra = {short_block, fontwriter::binary_line("shape2 2 0,no colon here"), "shape2: 1 0"};
    {
        TextFace face;
        ASSERT_EQ(face.read(f.build()), 1u);
        u32 bitmap = 0;
        ASSERT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 1, 0, sp())), 1u);
        ASSERT_NE(shape_of(face, 1), 0u);
        const GlyphShape& s = ref<GlyphShape>(shape_of(face, 1));
        ASSERT_EQ(s.curves.end - s.curves.begin, 48u) << "the later block replaces the earlier";
        // Offset 24 is the first word of the second record, which only the later block has.
        EXPECT_EQ(ref<u32>(s.curves.begin + 24), 3u);
        EXPECT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 2, 0, sp())), 0u)
            << "short blocks and blocks without a comma are skipped";
        // Clears the glyph images the face read for itself; glyph 1 then renders no more, although
        // its metrics remain.
        EXPECT_EQ(lo32(f_003915d4(face.addr(), 0, 0, 0, sp())), 1u);
        EXPECT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 1, 0, sp())), 0u) << "cleared images are gone";
        face.destroy();
        EXPECT_EQ(face.allocator.live.load(), 0) << "the replaced shape was freed too";
    }
    {
        TextFace face;
        // The property must be set before the read, since that is when the shape blocks are either
        // stored or left out.
        vcall(face.addr(), 9, 301, 1, 0, sp());
        ASSERT_EQ(face.read(f.build()), 1u);
        EXPECT_EQ(face.f().glyphImages.elementCount, 0u) << "property 301 leaves the shapes out";
        // Images set from outside belong to the caller: clearing leaves them.
        u32 image = 0xABCD;
        GlyphImageNode value{1, 0, gaddr(&image), 0};
        u8 result[12];
        f_003932b4(gaddr(result), face.addr() + offsetof(DescribedFace, glyphImages), gaddr(&value), 0, sp());
        f_0039939c(face.addr(), 1, gaddr(&image), 0, sp());
        f_003915d4(face.addr(), 0, 0, 0, sp());
        u32 bitmap = 0;
        ASSERT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 1, 0, sp())), 1u);
        // The bitmap carries the caller's own address, so the image is handed out by reference and
        // has to outlive its use by the face.
        EXPECT_EQ(ref<GlyphBitmap>(bitmap).pixels, gaddr(&image));
    }
}

TEST(TextDescribedFont, RenderConvertsGlyphSizesLikeTheEngine) {
    // Sizes are cut toward zero and held within the unsigned 32-bit range: 2.9 gives 2, NaN and
    // negatives give 0, and 4294967296, one past the largest value, gives 0xFFFFFFFF. A plain C++
    // cast would be undefined for the out-of-range inputs.
    struct Case {
        float value;
        u32 expected;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0},
                 {-3.5f, 0},
                 {0.0f, 0},
                 {2.9f, 2},
                 {4294967296.0f, 0xFFFFFFFFu},
                 {1e30f, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        TextFace face;
        fontwriter::TextFont f;
        f.glyphs = {{1, 1, 1, 0, 1, 1}};
        f.chars = {{'a', 1}};
        // An empty shape block is enough for the render to succeed; without one it would return 0
        // and no size could be checked.
        f.shapes = {{1, {}, {}}};
        ASSERT_EQ(face.read(f.build()), 1u);
        GlyphRecordNode value{1, 0, {c.value, c.value, 0, 0, 0}, 0};
        u8 result[12];
        f_003934e0(gaddr(result), face.addr() + offsetof(DescribedFace, glyphMetrics), gaddr(&value), 0,
                   sp());
        // Glyph 1 already has a record from the read, so the test value is written through the
        // node address in the first word of the result, whether the call added a node or found
        // one.
        ref<GlyphRecordNode>(ref<u32>(gaddr(result))).record = value.record;
        u32 bitmap = 0;
        ASSERT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 1, 0, sp())), 1u);
        EXPECT_EQ(ref<GlyphBitmap>(bitmap).width, c.expected) << c.value;
        EXPECT_EQ(ref<GlyphBitmap>(bitmap).rows, c.expected) << c.value;
    }
}

TEST(TextDescribedFont, ReadingRestoresTheStreamPosition) {
    TextFace face;
    fontwriter::TextFont f;
    f.glyphs = {{1, 1, 1, 0, 1, 1}};
    f.chars = {{'a', 1}};
    const std::string text = "junk line without colon\n" + f.build();
    with_stream(text, [&](u32 s) {
        // The junk line with its line feed is 24 bytes long. Starting at a position other than 0
        // tells a restored position apart from a mere rewind.
        vcall(s, 11, 24, 0, 0, sp());
        EXPECT_EQ(lo32(vcall(face.addr(), 25, s, 0, 0, sp())), 1u);
        EXPECT_EQ(lo32(vcall(s, 10, 0, 0, 0, sp())), 24u);
        return 0u;
    });
}

TEST(TextDescribedFont, RegistryRegistersTheFaceAndFacesOpenFromAPath) {
    fontwriter::TextFont f = sample_font();
    const std::string text = f.build();
    Registry g;
    const Bytes b = bytes_of(text);
    const u32 s = memory_stream(b);
    FaceDescription out{};
    EXPECT_EQ(lo32(f_003a6714(g.addr(), s, KIND_DESCRIBED, gaddr(&out), sp())), 1u);
    vcall(s, 3, 0, 0, 0, sp());
    EXPECT_EQ(name_of(out.family), u"Stand-in Mono");
    const std::vector<FaceDescription> listed = g.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].weight, 700.0f);

    const std::string path = testing::TempDir() + "described_face.tfnt";
    // Binary mode keeps line ends and length-prefixed values byte for byte. The temporary stream
    // closes at the end of this statement, so the file is complete before a face opens it.
    std::ofstream(path, std::ios::binary) << text;
    // Widens byte by byte, which is correct only for a path in plain ASCII.
    std::u16string wide(path.begin(), path.end());
    const u32 face = lo32(f_00399508(g.addr(), KIND_DESCRIBED, 0, 0, sp()));
    ASSERT_NE(face, 0u);
    EXPECT_EQ(lo32(f_0038f620(face, gaddr(wide.c_str()), 0, 0, sp())), 1u);
    EXPECT_EQ(glyphs_of(face, u"bA"), (std::vector<u16>{2, 1}));
    const std::u16string missing = wide + u"-none";
    const u32 other = lo32(f_00399508(g.addr(), KIND_DESCRIBED, 0, 0, sp()));
    EXPECT_EQ(lo32(f_0038f620(other, gaddr(missing.c_str()), 0, 0, sp())), 0u);
    // The face whose file was not found still exists and has to be given up like the other one,
    // while the registry that made both is still alive.
    vcall(other, 4, 0, 0, 0, sp());
    vcall(face, 4, 0, 0, 0, sp());
    std::remove(path.c_str());
}

}  // namespace
