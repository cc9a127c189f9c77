// Anchored layout as widgets resolve it: chains of links with offsets, anchors and shifts,
// integer truncation and saturation, the final element's rectangle, fractions of a rectangle,
// measured sizes, scroll-bar thumbs and progress fills.
#include <cmath>

#include "widget_test_util.h"

using namespace wtest;

namespace {

// Fixture for the layout tests. The two constants are the edges of a link that covers its parent
// exactly.
class AnchoredLayout : public testing::Test {
protected:
    void SetUp() override { environment(); }
    static const LayoutItem kTopLeft, kBottomRight;
};
// The six numbers are a pixel offset, an anchor and a shift, each as x then y. An edge lies at
// parent start + parent size * (anchor + shift) + offset.
const LayoutItem AnchoredLayout::kTopLeft{0, 0, 0, 0, 0, 0};
const LayoutItem AnchoredLayout::kBottomRight{0, 0, 1, 1, 0, 0};

using Rect = std::array<float, 4>;

// Puts `main` at +88 as the final element, then lets `fn` write x, y, width and height to `out`.
// The widget keeps the address, so `main` must outlive later calls on it.
Rect resolved(TestWidget& w, RectElement& main, fn_t fn = f_000da2c0) {
    w.at<u32>(88) = main.addr();
    Rect out{};
    fn(gaddr(out.data()), w.addr(), 0, 0, sp());
    return out;
}

TEST_F(AnchoredLayout, AWholeParentLinkGivesTheParentTruncated) {
    TestWidget w({anchored(kTopLeft, kBottomRight)}, 10.7f, -20.2f, 300.9f, 200.5f);
    RectElement main;
    for (fn_t fn : {f_000da2c0, f_000da134, f_000db62c}) {
        // The parent is truncated before the link is applied: the edges 10 and 10 + 300 give width
        // 300, while truncating 10.7 + 300.9 = 311.6 would give 301. Truncation goes toward zero,
        // so -20.2 becomes -20 and not -21.
        EXPECT_EQ(resolved(w, main, fn), (Rect{10, -20, 300, 200}));
        EXPECT_EQ((Rect{main.got[0], main.got[1], main.got[2], main.got[3]}), (Rect{10, -20, 300, 200}));
    }
    TestWidget empty({}, 1.9f, 2.9f, 3.9f, 4.9f);
    EXPECT_EQ(resolved(empty, main), (Rect{1, 2, 3, 4})) << "an empty chain: the parent itself";
}

// A widget whose layout lacks its main element (a button without its touch area): an empty
// rectangle, so the button's hit test misses every point instead of reading through null.
TEST_F(AnchoredLayout, AMissingMainElementGivesAnEmptyRectangleThatNothingHits) {
    TestWidget w({anchored(kTopLeft, kBottomRight)}, 0.0f, 0.0f, 800.0f, 480.0f);
    w.at<u32>(88) = 0;
    for (fn_t fn : {f_000da2c0, f_000da134, f_000db62c}) {
        Rect out{-1, -1, -1, -1};
        fn(gaddr(out.data()), w.addr(), 0, 0, sp());
        // `out` starts as -1 throughout, so the zeros prove that all four numbers were written.
        EXPECT_EQ(out, (Rect{0, 0, 0, 0}));
    }
    // (0, 0) is the telling point: it is the corner of the empty rectangle, and a test that
    // counted the far edge as inside would hit it.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{400, 240}})
        EXPECT_EQ(lo32(f_000df940(w.addr(), u32(x), u32(y), 0, sp())), 0u) << x << "," << y;
}

TEST_F(AnchoredLayout, LinksNestWithOffsetsAnchorsAndShifts) {
    const struct {
        const char* name;
        // In each pair the first item places the left and top edges, the second the right and
        // bottom. A later link is resolved inside the result of the one before: with x 10 and
        // width 180, anchor 0.5 plus shift 0.25 gives 10 + 135 = 145, and 190 - 145 leaves width
        // 45.
        std::vector<std::pair<LayoutItem, LayoutItem>> links;
        Rect expected;
    } cases[] = {
        {"inset by pixels", {{{10, 5, 0, 0, 0, 0}, {-10, -5, 1, 1, 0, 0}}}, {10, 5, 180, 90}},
        {"then the right quarter by anchor and shift",
         {{{10, 5, 0, 0, 0, 0}, {-10, -5, 1, 1, 0, 0}}, {{0, 0, 0.5f, 0, 0.25f, 0}, {0, 0, 1, 1, 0, 0}}},
         {145, 5, 45, 90}},
        {"fractions truncate toward zero",
         {{{0, 0, 0.333f, 0.333f, 0, 0}, {0, 0, 0.999f, 0.999f, 0, 0}}},
         {66, 33, 133, 66}},
        {"right of left gives a negative width",
         {{{50, 0, 0, 0, 0, 0}, {20, 10, 0, 0, 0, 0}}},
         {50, 0, -30, 10}},
        {"a shift moves both edges of a page",
         {{{0, 0, 0, 0, -1, 0}, {0, 0, 1, 1, -1, 0}}},
         {-200, 0, 200, 100}},
    };
    // Widths are differences of truncated edges. In the fractions case 66.6 becomes 66 and 199.8
    // becomes 199, so the width is 133.
    for (const auto& c : cases) {
        std::vector<u32> elements;
        for (const auto& l : c.links) elements.push_back(anchored(l.first, l.second));
        TestWidget w(elements, 0, 0, 200, 100);
        RectElement main;
        EXPECT_EQ(resolved(w, main), c.expected) << c.name;
    }
}

TEST_F(AnchoredLayout, EdgesSaturateAndSizesWrap) {
    RectElement main;
    TestWidget huge({anchored({3e9f, -3e9f, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0})}, 0, 0, 100, 100);
    const Rect r = resolved(huge, main);
    // A float cannot hold 2147483647, so this literal and the converted result both round to
    // 2147483648.
    EXPECT_EQ(r[0], 2147483647.0f);
    EXPECT_EQ(r[1], -2147483648.0f);
    EXPECT_EQ(r[2], float(s32(0u - 2147483647u))) << "0 - INT_MAX";
    EXPECT_EQ(r[3], float(s32(0u - 0x80000000u))) << "0 - INT_MIN wraps to INT_MIN";
    TestWidget nan({anchored({NAN, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0})}, 0, 0, 100, 100);
    EXPECT_EQ(resolved(nan, main)[0], 0.0f) << "NaN converts to 0";
    TestWidget parent({}, 5e9f, NAN, -5e9f, 1.0f);
    // The parent's own numbers follow the same rules: 5e9 and -5e9 stop at the ends of s32, and
    // NaN becomes 0.
    EXPECT_EQ(resolved(parent, main), (Rect{2147483647.0f, 0, -2147483648.0f, 1}));
}

TEST_F(AnchoredLayout, OtherFinalElementsAndTheExtraLink) {
    TestWidget w({anchored({10, 10, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0})}, 0, 0, 110, 60);
    RectElement held, last;
    SharedPtr p{held.addr(), 0};
    Rect out{};
    // Here the final element comes in as an argument instead of from +88, and it must be asked
    // exactly once.
    f_000db7b8(gaddr(out.data()), w.addr(), gaddr(&p), 0, sp());
    EXPECT_EQ(out, (Rect{10, 10, 100, 50}));
    EXPECT_EQ(held.calls, 1);
    // +112 is one more link (the left half), +124 the element asked.
    w.at<u32>(112) = anchored({0, 0, 0, 0, 0, 0}, {0, 0, 0.5f, 1, 0, 0});
    w.at<u32>(124) = last.addr();
    // The extra link applies after the chain: half of the chain's width 100 gives 50, starting at
    // the same 10.
    f_000db374(gaddr(out.data()), w.addr(), 0, 0, sp());
    EXPECT_EQ(out, (Rect{10, 10, 50, 50}));
    // Touch positions as fractions of that rectangle.
    EXPECT_FLOAT_EQ(asf(lo32(f_000db5ec(w.addr(), 35, 0, 0, sp()))), 0.5f);
    // (-40 - 10) / 50 = -1, so a touch outside the rectangle is not clamped to the range 0 to 1.
    EXPECT_FLOAT_EQ(asf(lo32(f_000db5ec(w.addr(), u32(-40), 0, 0, sp()))), -1.0f);
    // Both edges now sit at half the width, so the rectangle starts at 10 + 50 = 60 and is 0 wide.
    // The float division then gives 10 / 0 at x = 70 and 0 / 0 at x = 60.
    w.at<u32>(112) = anchored({0, 0, 0.5f, 0, 0, 0}, {0, 0, 0.5f, 1, 0, 0});
    EXPECT_TRUE(std::isinf(asf(lo32(f_000db5ec(w.addr(), 70, 0, 0, sp()))))) << "a zero width";
    EXPECT_TRUE(std::isnan(asf(lo32(f_000db5ec(w.addr(), 60, 0, 0, sp()))))) << "0 / 0";
}

TEST_F(AnchoredLayout, DimensionsOfChildrenAndMeasuredElements) {
    TestWidget child({anchored({0, 0, 0, 0, 0, 0}, {0, 0, 0.5f, 0.25f, 0, 0})}, 0, 0, 201, 99.9f);
    RectElement main;
    child.at<u32>(88) = main.addr();
    TestWidget composite({}, 0, 0, 0, 0);
    composite.at<u32>(88) = child.addr();
    composite.at<u32>(92) = child.addr();
    // A quarter of the child's height is just under 25 and truncates to 24. Half of its width 201
    // is 100.5 and gives 100.
    EXPECT_EQ(s32(lo32(f_000da59c(composite.addr(), 0, 0, 0, sp()))), 24);
    EXPECT_EQ(s32(lo32(f_000da5c4(composite.addr(), 0, 0, 0, sp()))), 100);
    EXPECT_EQ(s32(lo32(f_000da5ec(composite.addr(), 0, 0, 0, sp()))), 100);
    // Measured inside (0, 0, parent width, parent height).
    TestWidget w({}, 7, 8, 64.9f, 32.5f);
    RectElement tall, wide;
    w.at<u32>(192) = tall.addr();
    w.at<u32>(196) = wide.addr();
    EXPECT_EQ(s32(lo32(f_000d74c8(w.addr(), 0, 0, 0, sp()))), 32);
    // The element is given the parent's size untruncated and an origin of 0 instead of the
    // widget's 7 and 8. Only the answer is cut to whole pixels.
    EXPECT_EQ((Rect{tall.got[0], tall.got[1], tall.got[2], tall.got[3]}), (Rect{0, 0, 64.9f, 32.5f}));
    EXPECT_EQ(s32(lo32(f_000d7654(w.addr(), 0, 0, 0, sp()))), 64);
}

// A thumb covers its size of the track and splits the rest by its position.
TEST_F(AnchoredLayout, ThumbsAndFillsShiftTheirAnchors) {
    const struct {
        float position, size;
        Rect expected;  // of the thumb in a 200 x 100 track
    } cases[] = {{0.5f, 0.25f, {75, 37, 50, 25}}, {0, 0.5f, {0, 0, 100, 50}}, {1, 0.5f, {100, 50, 100, 50}}};
    // The shift is position * (1 - size). For position 0.5 and size 0.25 it is 0.375, so the left
    // edge is 75 and the right edge 200 * 0.625 = 125, which gives width 50. Vertically 37.5 and
    // 62.5 truncate to 37 and 62, a height of 25.
    for (const auto& c : cases) {
        const u32 thumb = anchored(kTopLeft, kBottomRight);
        TestWidget bar({}, 0, 0, 200, 100);
        bar.at<u32>(104) = thumb;
        bar.at<float>(116) = c.position;
        bar.at<float>(120) = c.size;
        // +120 and +124 get the same size, so these cases do not tell the two apart.
        bar.at<float>(124) = c.size;
        // This call changes the thumb element itself, so it has to come before the track that uses
        // the same element as its link is resolved.
        EXPECT_EQ(lo32(f_000da614(bar.addr(), 0, 0, 0, sp())), lo32(f_00317170(thumb, 1, 0, 0, sp())));
        TestWidget track({thumb}, 0, 0, 200, 100);
        RectElement main;
        EXPECT_EQ(resolved(track, main), c.expected) << c.position << " " << c.size;
    }
    const u32 fill = anchored(kTopLeft, kBottomRight);
    TestWidget bar({}, 0, 0, 0, 0);
    bar.at<u32>(156) = fill;
    bar.at<float>(136) = 0.25f;
    // The fraction at +136 moves the right edge of the fill: 0.25 of 200 is 50, while the height
    // stays whole.
    f_000db344(bar.addr(), 0, 0, 0, sp());
    TestWidget track({fill}, 0, 0, 200, 100);
    RectElement main;
    EXPECT_EQ(resolved(track, main), (Rect{0, 0, 50, 100}));
}

}  // namespace
