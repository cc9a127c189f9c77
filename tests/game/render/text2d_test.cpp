// Text layout of the 2D renderer: line breaking over hand-made glyph runs (blanks, newlines, an
// over-wide first glyph), run widths, the horizontal and vertical placement rules, and text
// without a font drawing nothing.
#include <string>
#include <vector>

#include "render2d_test_util.h"

namespace {

using namespace r2dtest;

// Glyph records for a text: letters advance 10, blanks 5, 'W' 50, the newline 0.
struct GlyphRun {
    // Holds the glyphs themselves; the layout code reads them through `pointers`, so the run has
    // to stay alive for as long as any line made from it is read.
    std::vector<GlyphRecord> records;
    std::vector<u32> pointers;
    // Begin and end addresses of this object's own `pointers` array. A copied GlyphRun would still
    // carry the addresses of the original's array.
    u32 range[2];
    explicit GlyphRun(const std::string& text) {
        records.reserve(text.size());
        for (char c : text) {
            GlyphRecord g{};
            g.code = u16(c);
            g.advance = c == ' ' ? 5.0f : c == '\n' ? 0.0f : c == 'W' ? 50.0f : 10.0f;
            records.push_back(g);
        }
        // Addresses are taken only once every record is in place, since a growing vector may move
        // its elements.
        for (auto& g : records) pointers.push_back(gaddr(&g));
        range[0] = gaddr(pointers.data());
        // Each entry is a 4-byte address, so "ab c" ends 16 bytes after its start and an empty
        // text gives two equal ends.
        range[1] = range[0] + 4 * u32(pointers.size());
    }
};

// The lines of a run broken at a limit, as texts with their widths.
std::vector<std::pair<std::string, float>> lines_of(const std::string& text, float limit) {
    GlyphRun run(text);
    HeapVector lines{};
    // The limit travels as the raw bits of the float, and the broken lines come back in `lines`,
    // which starts out empty.
    f_00359570(gaddr(&lines), gaddr(run.range), fbits(limit), 0, sp());
    std::vector<std::pair<std::string, float>> out;
    for (u32 l = lines.begin; l < lines.end; l += sizeof(TextLine)) {
        auto& line = ref<TextLine>(l);
        std::string s;
        // A line stores addresses of glyph records, so each character takes two reads: the entry,
        // then the record it points to.
        for (u32 p = line.glyphs.begin; p < line.glyphs.end; p += 4)
            s += char(ref<GlyphRecord>(ref<u32>(p)).code);
        out.push_back({s, line.width});
        // Each line owns its glyph array. It goes before the outer vector, whose storage holds the
        // header needed to free it.
        r2d::vec_free(line.glyphs, sp());
    }
    r2d::vec_free(lines, sp());
    return out;
}

TEST(TextLayout, LinesBreakAtBlanksNewlinesAndTheLimit) {
    using Lines = std::vector<std::pair<std::string, float>>;
    // Widths follow from the advances: "ab cd" at limit 30 reaches 35 on the 'd', so the break
    // falls back to the blank, leaving 10 + 10 + 5 = 25 and 10 + 10 = 20.
    const struct {
        const char* what;
        std::string text;
        float limit;
        Lines lines;
    } table[] = {
        {"an empty run", "", 100, {}},
        {"fits", "ab cd", 100, {{"ab cd", 45}}},
        {"breaks after the last blank", "ab cd", 30, {{"ab ", 25}, {"cd", 20}}},
        {"no blank: before the glyph that goes over", "abcd", 25, {{"ab", 20}, {"cd", 20}}},
        {"exactly at the limit stays", "abc", 30, {{"abc", 30}}},
        {"a newline always breaks and stays on its line", "a\nb", 100, {{"a\n", 10}, {"b", 10}}},
        {"an over-wide first glyph stands alone", "Wx", 20, {{"W", 50}, {"x", 10}}},
        {"a blank that goes over ends the line", "abc d", 30, {{"abc ", 35}, {"d", 10}}},
    };
    for (const auto& row : table) EXPECT_EQ(lines_of(row.text, row.limit), row.lines) << row.what;
}

TEST(TextLayout, RunWidthIsTheSumOfAdvances) {
    GlyphRun run("ab c");
    // This header borrows the run's pointer array, so it must not go to vec_free.
    HeapVector v{run.range[0], run.range[1], run.range[1], 0};
    EXPECT_FLOAT_EQ(asf(lo32(f_00358e80(gaddr(&v), 0, 0, 0, sp()))), 35.0f);
}

// Fixture with a fake font whose metrics are small round numbers, so expected positions can be
// worked out by hand.
class TextPlacement : public Renderer2DTest {
protected:
    ktest::FakeObject font{"font"};
    void SetUp() override {
        Renderer2DTest::SetUp();
        // Answers are raw 32-bit values: metrics are stored as float bits, the blend mode as a
        // plain integer.
        font.answers[FONT_ASCENT] = fbits(8);
        font.answers[FONT_DESCENT] = fbits(-3);
        font.answers[FONT_LINE_HEIGHT] = fbits(12);
        font.answers[FONT_BLEND_MODE] = 64;
    }
    float start_x(s32 mode, float width, const TextRect& rc) {
        // The horizontal mode is the first field of the alignment and the vertical mode the
        // second; each helper leaves the other at 0.
        const TextAlignment a{mode, 0};
        return asf(lo32(f_00358a0c(gaddr(&a), fbits(width), gaddr(&rc), 0, sp())));
    }
    float baseline(s32 mode, s32 lines, const TextRect& rc) {
        const TextAlignment a{0, mode};
        return asf(lo32(f_00358690(gaddr(&a), font.addr(), u32(lines), gaddr(&rc), sp())));
    }
};

TEST_F(TextPlacement, LinesStartWhereTheirAlignmentPutsThem) {
    // Left 0, top 100, width 100, height 60, which puts the bottom edge at 160 and the middle at
    // 130.
    const TextRect rc{0, 100, 100, 60};
    EXPECT_FLOAT_EQ(start_x(0, 20, rc), 0.0f);
    EXPECT_FLOAT_EQ(start_x(1, 20, rc), 40.0f) << "centred: (100 - 20) / 2, on a whole pixel";
    // (100 - 21) / 2 is 39.5, which comes out as 40.
    EXPECT_FLOAT_EQ(start_x(1, 21, rc), 40.0f);
    EXPECT_FLOAT_EQ(start_x(2, 20, rc), 80.0f) << "right: ends at the right edge";
    EXPECT_FLOAT_EQ(baseline(0, 3, rc), 108.0f) << "top: the first baseline one ascent down";
    // Three lines have two steps of 12 between them, so the first baseline sits 24 above the last.
    EXPECT_FLOAT_EQ(baseline(1, 3, rc), 160.0f - 24.0f) << "bottom: the last baseline on the bottom edge";
    EXPECT_FLOAT_EQ(baseline(3, 1, rc), 160.0f - 3.0f) << "bottom on the descent";
    // The baseline lies 4 below the middle at 130, half the ascent of 8.
    EXPECT_FLOAT_EQ(baseline(2, 1, rc), 134.0f) << "one centred line";
}

TEST_F(TextPlacement, TextWithoutAFontDrawsNothing) {
    begin();
    const char16_t text[] = u"hello";
    // The end is five characters in, leaving out the terminating zero.
    const u32 range[2] = {gaddr(text), gaddr(text + 5)};
    const TextRect rc{0, 0, 100, 20};
    const TextAlignment a{0, 0};
    f_00356b40(r, gaddr(range), gaddr(&rc), gaddr(&a), sp());
    f_00356d5c(r, gaddr(range), fbits(0), fbits(0), StackArgs(sp(), {gaddr(&a)}).sp);
    HeapVector none{};
    // Begin and end are both zero here, so this call has no lines as well as no font.
    f_00356a00(r, none.begin, none.end, gaddr(&rc), StackArgs(sp(), {gaddr(&a)}).sp);
    EXPECT_EQ(state_count(), 1u);
    EXPECT_EQ(obj().vertex_count, 0);
    end();
    EXPECT_TRUE(draws.empty());
}

// Prepared lines drawn with an empty glyph run still push and pop the state with the font's blend.
TEST_F(TextPlacement, EmptyPreparedLinesPushAndPopTheState) {
    begin();
    // With a font set, the call gets past the case tested above.
    state().font = r2d::make_shared(font.addr(), 0, sp());
    const TextRect rc{0, 0, 100, 20};
    const TextAlignment a{0, 0};
    TextLine line{0, {0, 0, 0, 0}};
    // One line on the stack serves as an array of one, its end being the address just past it.
    f_00356a00(r, gaddr(&line), gaddr(&line + 1), gaddr(&rc), StackArgs(sp(), {gaddr(&a)}).sp);
    EXPECT_EQ(state_count(), 1u);
    EXPECT_EQ(state().blend_mode, BLEND_PASS_DEFAULT) << "the caller's state is back";
    EXPECT_EQ(obj().dirty, 1);
    // The balanced state count alone would also hold if nothing had been pushed; the single
    // question to the font shows that its blend mode was fetched.
    EXPECT_EQ(ktest::calls_of(font.addr(), FONT_BLEND_MODE).size(), 1u);
    shared_release(state().font, sp());
    // An empty handle replaces the released one before end() runs, so the state no longer refers
    // to the fake font.
    state().font = r2d::make_empty(sp());
    end();
}

}  // namespace
