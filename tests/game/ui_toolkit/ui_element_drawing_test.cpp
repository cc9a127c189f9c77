// Drawing of elements through the 2D renderer (a renderer made in guest memory over a GL ES
// renderer double): the text draw pass with its pass mask, display text and case, styles without
// a font, the scroll modes and their measurements, the one-line text box; rectangles and their
// colour; containers with their clip; images that are missing from the texture set.
#include <cstring>

#include "../render/render2d_test_util.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "ui_element_test_util.h"

using scenetest::sp;
using uitest::free_text;
using uitest::Kind;
using uitest::str;
using uitest::text;

namespace {

// A font double: slot 9 measures a text as 10 units per code unit and 20 high, slot 12 answers
// the line height; other slots answer 0.
u32 g_measured = 0;
uint64_t font_measure(u32 out, u32, u32 text_addr, u32, u32) {
    const auto& t = ref<WString>(text_addr);
    float* r = ptr<float>(out);
    r[0] = r[1] = 0;
    r[2] = 10.0f * float((t.end - t.begin) / 2);
    r[3] = 20.0f;
    g_measured++;
    return ret(out);
}
uint64_t font_height(u32, u32, u32, u32, u32) { return retf(20.0f); }
uint64_t font_zero(u32, u32, u32, u32, u32) { return 0; }

struct FakeFont {
    u32 vtable;
    u32 words[31] = {};
    FakeFont() {
        static u32 table[20];
        for (u32& s : table) s = ktest::stub_of("font_zero", font_zero);
        table[9] = ktest::stub_of("font_measure", font_measure);
        table[12] = ktest::stub_of("font_height", font_height);
        vtable = gaddr(table);
    }
};

class UiDrawing : public r2dtest::Renderer2DTest {
protected:
    void SetUp() override {
        Renderer2DTest::SetUp();
        manager = lo32(f_00321dd8(0, 0, 0, 0, sp()));
        begin();
        // Without a glyph cache texts lay out no glyphs: the toolkit's own decisions (what it
        // measures, where it clips, which modes it moves through) are what these tests see.
        saved_cache = obj().glyph_cache;
        obj().glyph_cache = 0;
    }
    void TearDown() override {
        obj().glyph_cache = saved_cache;
        Renderer2DTest::TearDown();
    }
    u32 saved_cache = 0;
    // A style of the UI manager holding the fake font (or none).
    UiTextStyle& style(const std::u16string& name, bool with_font) {
        WString w = text(name);
        auto& st = ref<UiTextStyle>(lo32(f_0031caf4(manager, gaddr(&w), 0, 0, sp())));
        free_text(w);
        if (with_font) {
            SharedPtr f{gaddr(&font), 0};
            uielem::assign_shared(st.font.ptr, f, sp());
        }
        return st;
    }
    // A text element with the given text, style and points.
    u32 text_element(const std::u16string& t, const std::u16string& style_name, int points) {
        const u32 e = uitest::construct(Kind::Text);
        WString w = text(t), st = text(style_name);
        f_0032222c(e, gaddr(&w), 0, 0, sp());
        f_00315fec(e, gaddr(&st), 0, 0, sp());
        free_text(w);
        free_text(st);
        if (points >= 1) uitest::add_point(e, 10, 20);
        if (points >= 2) uitest::add_point(e, 110, 60);
        return e;
    }
    void draw(u32 e, u32 mask) {
        vcall(e, UiElementSlot::Draw, r, 0, fbits(0.0f),
              StackArgs(sp(), {fbits(0.0f), fbits(320), fbits(240), mask}).sp);
    }

    FakeFont font;
    u32 manager = 0;
};

TEST_F(UiDrawing, ThePassMaskDecidesAndTheDisplayTextFollowsTheCase) {
    style(u"plain", true).caseCode = 2;
    const u32 e = text_element(u"Score 10", u"plain", 1);
    draw(e, 1);
    EXPECT_EQ(uielem::text(e).dirty, 1) << "the image pass leaves text alone";
    draw(e, 2);
    EXPECT_EQ(uielem::text(e).dirty, 0);
    EXPECT_EQ(str(uielem::text(e).display), u"SCORE 10") << "case 2 of the style";
    uielem::text(e).caseCode = 3;
    uielem::text(e).dirty = 1;
    f_003161c0(e, 0, 0, 0, sp());
    EXPECT_EQ(str(uielem::text(e).display), u"score 10") << "the element's own case wins";
    // An empty text clears the dirty byte and draws nothing.
    const u32 empty = text_element(u"", u"plain", 1);
    draw(empty, 2);
    EXPECT_EQ(uielem::text(empty).dirty, 0);
    EXPECT_EQ(state_count(), 1u);
}

TEST_F(UiDrawing, AStyleWithoutAFontDrawsNothingAndRestoresTheState) {
    style(u"fontless", false);
    const u32 e = text_element(u"abc", u"fontless", 2);
    const u32 states = state_count(), matrices = matrix_count();
    draw(e, 255);
    EXPECT_EQ(state_count(), states);
    EXPECT_EQ(matrix_count(), matrices);
    EXPECT_EQ(state().font.obj, 0u);
}

TEST_F(UiDrawing, OneLineRecordsItsBoxAndTheFontIsInstalled) {
    style(u"plain", true);
    const u32 e = text_element(u"xy", u"plain", 1);
    WString empty = text(u"");
    f_00316378(e, r, gaddr(&empty), 0, StackArgs(sp(), {0}).sp);  // an empty line: the display text's measure
    EXPECT_EQ(uielem::text(e).lastBox[2], 20.0f);
    EXPECT_EQ(uielem::text(e).lastBox[3], 20.0f);
    free_text(empty);
    const u32 f = text_element(u"abcd", u"plain", 1);
    draw(f, 2);
    EXPECT_EQ(state_count(), 1u);
    EXPECT_EQ(uielem::text(f).lastBox[3], 20.0f) << "the height from the font";
}

TEST_F(UiDrawing, MarqueeFitsOnceOrScrollsTwoCopies) {
    style(u"plain", true);
    // Box 100 wide: "abc" measures 30 + gap fits; eleven units (110) do not.
    const u32 fits = text_element(u"abc", u"plain", 2);
    const u32 wide = text_element(u"abcdefghijk", u"plain", 2);
    for (u32 e : {fits, wide}) {
        f_00315b18(e, 1, 0, 0, sp());
        f_00315aa0(e, 0, 0, 0, sp());
    }
    g_measured = 0;
    draw(fits, 2);
    draw(wide, 2);
    EXPECT_EQ(g_measured, 2u) << "the restart makes each measure once";
    EXPECT_EQ(uielem::text(fits).restarted, 0);
    EXPECT_EQ(uielem::text(fits).extent, 30.0f);
    EXPECT_EQ(uielem::text(fits).hAlign, 1) << "a text that fits is centred";
    EXPECT_EQ(uielem::text(wide).hAlign, 0);
    EXPECT_EQ(uielem::text(wide).vAlign, 2);
    EXPECT_EQ(state().filter.obj, 0u) << "the clip is emptied again";
    draw(wide, 2);
    EXPECT_EQ(g_measured, 2u);
}

TEST_F(UiDrawing, ScrollOutEndsOnTheFrameThatPassesTheText) {
    style(u"plain", true);
    const u32 e = text_element(u"abcde", u"plain", 2);  // 50 wide in a 100 box
    auto& t = uielem::text(e);
    t.scrollMode = SCROLL_OUT_LEFT;
    f_00315aa0(e, 0, 0, 0, sp());
    draw(e, 2);
    EXPECT_EQ(t.scrollMode, SCROLL_OUT_LEFT);
    t.scrollOffset = -0.51f;  // -51 < -50
    draw(e, 2);
    EXPECT_EQ(t.scrollMode, SCROLL_OUT_LEFT_DONE);
    f_00315aa0(e, 0, 0, 0, sp());
    EXPECT_EQ(t.scrollMode, SCROLL_OUT_LEFT);
    EXPECT_EQ(t.restarted, 1) << "the next draw measures again";
}

TEST_F(UiDrawing, RectanglesDrawInTheirColourAndContainersOffsetTheirChildren) {
    SharedPtr child = uitest::new_layout(u"child");
    const u32 rect = uitest::add(child, Kind::Rect, u"r");
    uitest::add_point(rect, 5, 5);
    uitest::add_point(rect, 15, 25);
    // Red and blue apart: the element's word reaches the vertices as it is (the loader has put the
    // document's colour in the renderer's byte order).
    uielem::vis(rect).colour = 0xFF102030;
    SharedPtr box = uitest::container(child);
    uitest::add_point(box.obj, 100, 50);
    uitest::add_point(box.obj, 200, 150);
    // A clipper over the whole window as the container's clip object.
    f_00355924(r, 0, 0, 0, sp());
    const float whole[4] = {0, 0, 320, 240};
    f_00354040(r, gaddr(whole), 0, 0, sp());
    SharedPtr clip;
    shared_copy(clip, state().filter);
    f_00354e68(r, 0, 0, 0, sp());
    uielem::assign_shared(uielem::el(box.obj).clip.ptr, clip, sp());
    vcall(box.obj, UiElementSlot::Draw, r, 0, fbits(0.0f),
          StackArgs(sp(), {fbits(0.0f), fbits(320), fbits(240), 1}).sp);
    const auto v = pending();
    ASSERT_EQ(v.size(), 4u);
    float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
    for (const auto& p : v) {
        minx = std::min(minx, p.x), miny = std::min(miny, p.y), maxx = std::max(maxx, p.x),
        maxy = std::max(maxy, p.y);
        EXPECT_EQ(p.colour, 0xFF102030u);
    }
    EXPECT_EQ(minx, 105.0f);
    EXPECT_EQ(miny, 55.0f);
    EXPECT_EQ(maxx, 115.0f);
    EXPECT_EQ(maxy, 75.0f);
    EXPECT_EQ(state().filter.obj, 0u) << "the container empties the clip slot after its children";
    EXPECT_EQ(state_count(), 1u);
    uitest::release(clip);
    uitest::release(box);
    uitest::release(child);
}

// A rectangle draws with its own blend mode, as images do, not the pass's (which adds a colour
// unweighted by its alpha): one faded to half is blended by its alpha, so it shows fainter, not
// brighter; one made additive adds.
TEST_F(UiDrawing, ARectangleBlendsWithItsOwnModeSoAFadedOneShowsFainter) {
    const struct {
        s32 blend;  // 0: the element's own default
        s32 drawn;
    } table[] = {{0, 64}, {65, 65}};
    for (const auto& row : table) {
        SharedPtr list = uitest::new_layout(u"list");
        const u32 rect = uitest::add(list, Kind::Rect, u"r");
        uitest::add_point(rect, 5, 5);
        uitest::add_point(rect, 15, 25);
        uielem::vis(rect).colour = 0xFF102030;
        uielem::vis(rect).opacity = 0.5f;
        if (row.blend) uielem::vis(rect).blend = row.blend;
        draws.clear();
        begin();
        draw(rect, 1);
        end();
        ASSERT_EQ(draws.size(), 1u) << row.drawn;
        EXPECT_EQ(draws[0].blend, row.drawn);
        EXPECT_EQ(state().blend_mode, BLEND_PASS_DEFAULT) << "the pass's mode is back after the rectangle";
        uitest::release(list);
    }
}

TEST_F(UiDrawing, ImagesMissingFromTheTextureSetDrawNothing) {
    SharedPtr img = uitest::make(Kind::Image);
    uitest::add_point(img.obj, 0, 0);
    uitest::add_point(img.obj, 10, 10);
    SharedPtr no_set{0, 0};
    vcall(img.obj, UiElementSlot::Draw, r, gaddr(&no_set), 0, StackArgs(sp(), {0, 0, 0, 1}).sp);
    vcall(img.obj, UiElementSlot::Draw, r, 0, 0, StackArgs(sp(), {0, 0, 0, 255}).sp);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(state_count(), 1u);
    EXPECT_EQ(matrix_count(), 1u);
    uitest::release(img);
}

// A sprite whose image is in the texture set: drawn at its first point, clipped by the crop
// fractions of the image's trimmed frame (u0 0.25, u1 0.75 across, v0 0, v1 0.5 down, apart so
// that an exchanged or misplaced fraction shows), the clip slot emptied and the state restored.
TEST_F(UiDrawing, ACroppedSpriteIsClippedToItsFractionsOfTheFrame) {
    // A texture set of one frame named "img": 40 x 20, trimmed rectangle at (4, 2) of 32 x 16.
    alignas(8) static ImageFrame frame{};
    frame = {};
    frame.u1 = frame.v1 = 1.0f;
    frame.width = 40, frame.height = 20;
    frame.trim_x = 4, frame.trim_y = 2, frame.trim_width = 32, frame.trim_height = 16;
    frame.divisor = 1;
    struct Node {
        u32 next;
        WString name;
        SharedPtr frame;
    };
    alignas(8) static Node node{};
    node = {0, text(u"img"), uielem::owning_shared(gaddr(&frame), sp())};
    ref<SharedControlBlock>(node.frame.ctrl).use_count = 2;  // the set never lets it go
    ref<SharedControlBlock>(node.frame.ctrl).weak_count = 2;
    static u32 buckets[1];
    buckets[0] = gaddr(&node);
    struct Set {
        u32 vtable, buckets, bucket_count, count;
    };
    alignas(8) static Set set{};
    set = {0, gaddr(buckets), 1, 1};
    SharedSlot entry{{gaddr(&set), 0}, 0};

    SharedPtr sprite = uitest::make(Kind::Sprite);
    uitest::add_point(sprite.obj, 10, 20);
    auto& img = ref<UiImageBase>(sprite.obj);
    img.u0 = 0.25f, img.u1 = 0.75f, img.v0 = 0.0f, img.v1 = 0.5f;
    uielem::el(sprite.obj).crop = 1;
    vcall(sprite.obj, UiElementSlot::Draw, r, gaddr(&entry), fbits(0.0f),
          StackArgs(sp(), {fbits(0.0f), fbits(320), fbits(240), 1}).sp);

    // The frame is drawn over (14, 22)-(46, 38); the crop keeps (14 + 8, 22)-(14 + 24, 22 + 8).
    const auto v = pending();
    ASSERT_FALSE(v.empty());
    float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
    for (const auto& p : v) {
        minx = std::min(minx, p.x), miny = std::min(miny, p.y), maxx = std::max(maxx, p.x),
        maxy = std::max(maxy, p.y);
    }
    EXPECT_EQ(minx, 22.0f);
    EXPECT_EQ(maxx, 38.0f);
    EXPECT_EQ(miny, 22.0f);
    EXPECT_EQ(maxy, 30.0f);
    EXPECT_EQ(state().filter.obj, 0u) << "the crop's clipper leaves the clip slot";
    EXPECT_EQ(state_count(), 1u);
    EXPECT_EQ(matrix_count(), 1u);
    uitest::release(sprite);
    uitest::free_text(node.name);
}

}  // namespace
