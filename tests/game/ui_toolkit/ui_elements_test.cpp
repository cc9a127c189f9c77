// The element classes: type tests of all twelve classes, fresh fields, the drawing colour, copies
// and clones (shared clip objects, text, containers), layout points (rectangle, point tests,
// growth, shift, reset), text scrolling and the text setters.
#include <algorithm>
#include <cmath>
#include <map>

#include "ui_element_test_util.h"

using namespace uitest;

namespace {

// Adds nothing to UiTest; it gives these tests their own suite name. The calls below pass up to
// four values directly and the rest through StackArgs, with floats handed over as bit patterns by
// `fbits` and float results read back with `asf`.
class UiElements : public UiTest {};

// Checks the whole table of class against id, so an id that is wrongly accepted shows as well as
// one that is wrongly refused.
TEST_F(UiElements, EveryClassAnswersItsOwnIdAndItsBasesOnly) {
    // Each row lists the ids of the bases and then the class's own. Sprite, for example, answers
    // to 377000 (Element), 377001 (Visual), 377002 (ImageBase) and its own 377007, but not to
    // 377010, which is its sibling Image.
    const std::map<Kind, std::vector<u32>> yes = {
        {Kind::Element, {377000}},
        {Kind::Visual, {377000, 377001}},
        {Kind::ImageBase, {377000, 377001, 377002}},
        {Kind::TextBase, {377000, 377001, 377003}},
        {Kind::Rect, {377000, 377001, 377004}},
        {Kind::Plain, {377000, 377005}},
        {Kind::Area, {377000, 377006}},
        {Kind::Sprite, {377000, 377001, 377002, 377007}},
        {Kind::TextKey, {377000, 377001, 377003, 377008}},
        {Kind::Text, {377000, 377001, 377003, 377009}},
        {Kind::Image, {377000, 377001, 377002, 377010}},
        {Kind::Container, {377000, 377011}},
    };
    for (const auto& [kind, ids] : yes) {
        SharedPtr e = make(kind);
        // Runs one id past each end of the range 377000 to 377011, so a type test that accepts a
        // neighbouring number fails here.
        for (u32 id = 376999; id <= 377012; id++) {
            const bool want = std::find(ids.begin(), ids.end(), id) != ids.end();
            EXPECT_EQ(is_a(e.obj, id), want) << "class " << int(kind) << " id " << id;
        }
        release(e);
    }
}

// The clip starts as a pointer without an object but with a live control block, so its counts can
// be read and both are 1. Code that takes a null object to mean a null control block would be
// wrong about a fresh element.
TEST_F(UiElements, AFreshElementIsVisibleEmptyAndHoldsALiveEmptyClip) {
    SharedPtr p = make(Kind::Element);
    const auto& e = uielem::el(p.obj);
    EXPECT_EQ(e.visible, 1);
    EXPECT_EQ(e.defaultVisible, 1);
    EXPECT_EQ(e.name.begin, e.name.end);
    EXPECT_EQ(e.points.begin, e.points.end);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.word104, -1);
    EXPECT_EQ(e.transform, 0);
    EXPECT_EQ(e.clip.ptr.obj, 0u);
    ASSERT_NE(e.clip.ptr.ctrl, 0u);
    EXPECT_EQ(uses(e.clip.ptr), 1);
    EXPECT_EQ(weaks(e.clip.ptr), 1);
    release(p);
}

// The result keeps the alpha in the top byte, scaled by the opacity, and multiplies the three
// lower channels by those of the tint.
TEST_F(UiElements, DrawingColourMultipliesTintAndOpacity) {
    struct Case {
        u32 colour, tint;
        float opacity;
        u32 want;
    };
    // Worked numbers: 0x80 x 0x80 / 255 = 64.25, which gives 0x40, and 0x40 x 0x80 / 255 = 32.1,
    // which gives 0x20. With opacity 2 the alpha is 255 x 2 = 510 = 0x1FE, and the low byte 0xFE
    // remains.
    const Case cases[] = {
        {0xFF102030, 0xFFFFFFFF, 1.0f, 0xFF102030},   // a white tint leaves the channels
        {0xFF102030, 0xFFFFFFFF, 0.5f, 0x7F102030},   // 127.5 truncates
        {0x80FF8040, 0x00808080, 1.0f, 0x80804020},   // channel x tint / 255; the tint's alpha is unused
        {0xFFFFFFFF, 0xFFFFFFFF, 2.0f, 0xFEFFFFFF},   // an alpha above 255 wraps
        {0xFFFFFFFF, 0xFFFFFFFF, -1.0f, 0x00FFFFFF},  // not above 0 gives 0
        {0xFFFFFFFF, 0xFFFFFFFF, NAN, 0x00FFFFFF},
    };
    SharedPtr p = make(Kind::Visual);
    auto& v = uielem::vis(p.obj);
    EXPECT_EQ(v.blend, 64);
    // One element serves all the cases; each sets colour, tint and opacity, so nothing carries
    // over from the case before.
    for (const Case& c : cases) {
        v.colour = c.colour;
        v.tint = c.tint;
        v.opacity = c.opacity;
        EXPECT_EQ(lo32(f_0031567c(p.obj, 0, 0, 0, s())), c.want) << std::hex << c.colour << " " << c.opacity;
    }
    v.colour = 0x00123456;
    // The alpha setter keeps the low byte of its argument: 0x1FF stores 0xFF, and the ninth bit
    // must not spill over or disturb the channels 0x123456.
    f_00315668(p.obj, 0x1FF, 0, 0, s());
    EXPECT_EQ(v.colour, 0xFF123456u);
    release(p);
}

// Follows the clip's use count through copy, repeated copy and destruction, where a missing or an
// extra reference would show as a wrong number.
TEST_F(UiElements, CopyingSharesTheClipObjectWithoutDisturbingTheCounts) {
    SharedPtr a = make(Kind::Visual), b = make(Kind::Visual);
    SharedPtr clip = make(Kind::Plain);  // any counted object serves as the clip
    uielem::assign_shared(uielem::el(a.obj).clip.ptr, clip, s());
    // Taken after the assignment, so it already includes the reference held by `a` as well as the
    // local one.
    const s32 before = uses(clip);
    // The source is a plain element address, while the target is the address of a shared pointer
    // that holds the element.
    f_0031573c(a.obj, gaddr(&b), 0, 0, s());
    EXPECT_EQ(uielem::el(b.obj).clip.ptr.obj, clip.obj);
    EXPECT_EQ(uses(clip), before + 1) << "the target took one reference";
    // Here the target already holds this clip. Taking a second reference without dropping the
    // first would leak the object, and dropping one too many would free it early.
    f_0031573c(a.obj, gaddr(&b), 0, 0, s());
    EXPECT_EQ(uses(clip), before + 1) << "the same clip object again changes no count";
    release(a);
    release(b);
    // Both elements gave their references back when they were destroyed, which leaves the local
    // one alone.
    EXPECT_EQ(uses(clip), 1);
    release(clip);
}

// The source gets values that differ from those of a fresh element, so a field that is not copied
// keeps its default and shows.
TEST_F(UiElements, CopyTakesPointsTransformNameAndVisibilityButNotTheTint) {
    SharedPtr a = make(Kind::Visual), b = make(Kind::Visual);
    add_point(a.obj, 1, 2);
    add_point(a.obj, 3, 4);
    // The target has a point of its own: the copy must replace the list, giving 2 points, and not
    // append to it, which would give 3.
    add_point(b.obj, 9, 9);
    set_name(a.obj, u"source");
    auto& x = uielem::vis(a.obj);
    x.base.rotation = 0.25f;
    x.base.transform = 1;
    x.base.visible = 0;
    x.base.value = 7;
    x.colour = 0x11223344;
    x.tint = 0x55667788;
    x.blend = 65;
    f_0031573c(a.obj, gaddr(&b), 0, 0, s());
    const auto& y = uielem::vis(b.obj);
    ASSERT_EQ(uielem::point_count(y.base), 2u);
    EXPECT_EQ(uielem::point(y.base, 1).offsetX, 3.0f);
    EXPECT_EQ(str(y.base.name), u"source");
    EXPECT_EQ(y.base.rotation, 0.25f);
    EXPECT_EQ(y.base.transform, 1);
    EXPECT_EQ(y.base.visible, 0);
    EXPECT_EQ(y.base.value, 7);
    EXPECT_EQ(y.colour, 0x11223344u);
    EXPECT_EQ(y.blend, 65);
    // The target keeps the white tint it was made with, although the source's was 0x55667788.
    EXPECT_EQ(y.tint, 0xFFFFFFFFu);
    release(a);
    release(b);
}

// ---- layout points ----

struct RectCase {
    // Each record is offset x and y, then the fractions of the parent's width and height, then the
    // shifts. `parent` and `want` are x, y, width, height.
    std::vector<LayoutItem> points;
    float parent[4];
    float want[4];
};

TEST_F(UiElements, RectangleOfZeroOneAndTwoPoints) {
    // The value that stands for a size, or a whole rectangle, that the points do not define: no
    // points give it in all four words, one point gives it for width and height.
    const float Z = uidata::kEmptySize;
    const RectCase cases[] = {
        {{}, {0, 0, 100, 100}, {Z, Z, Z, Z}},
        {{{10.7f, 20.2f, 0, 0, 0, 0}}, {0, 0, 100, 100}, {10, 20, Z, Z}},
        {{{5, 5, 0.5f, 0, 0, 0}}, {10, 0, 100, 100}, {65, 5, Z, Z}},
        {{{10, 10, 0, 0, 0, 0}, {40, 30, 0, 0, 0, 0}}, {0, 0, 0, 0}, {10, 10, 30, 20}},
        {{{40, 10, 0, 0, 0, 0}, {10, 30, 0, 0, 0, 0}}, {0, 0, 0, 0}, {10, 10, 30, 20}},  // second corner left
        {{{0, 0, 0, 0, 0.5f, 0}, {0, 0, 1, 1, 0.5f, 0}}, {0, 0, 100, 50}, {50, 0, 100, 50}},  // shifted
        {{{NAN, 3, 0, 0, 0, 0}, {8, 9, 0, 0, 0, 0}}, {0, 0, 0, 0}, {0, 3, 8, 6}},  // NaN counts as 0
    };
    // Third case in numbers: parent x 10 + 0.5 x parent width 100 + offset 5 = 65. In the shifted
    // case both corners move by 0.5 x 100 = 50, so x becomes 50 while the width stays 100.
    // Positive fractions are cut off, 10.7 to 10.
    for (const RectCase& c : cases) {
        SharedPtr e = make(Kind::Element);
        for (const LayoutItem& p : c.points) {
            // The record is inserted directly because `add_point` sets both shifts to zero, and
            // one case needs them.
            const u32 v = lo32(f_00316b74(e.obj, 0, 0, 0, s()));
            f_00316c70(v, ref<LayoutPoints>(v).end, gaddr(&p), 0, s());
        }
        float out[4];
        // The result is written to the address in the first argument; the parent's x and y go
        // directly, its width and height on the stack.
        f_00317498(gaddr(out), e.obj, fbits(c.parent[0]), fbits(c.parent[1]),
                   StackArgs(s(), {fbits(c.parent[2]), fbits(c.parent[3])}).sp);
        for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], c.want[i]) << c.points.size() << " points, word " << i;
        release(e);
    }
}

// Point tests of the classes (edges differ per class): base and text (two points, left and top
// edges only), image (normalised, all edges), container (not normalised, extra size), sprite (its
// own size from the first point).
TEST_F(UiElements, PointTestsAndTheirEdges) {
    // (x0, y0) and (x1, y1) are the offsets of the two points and (qx, qy) is the tested position.
    // The points have no parent fractions, so the 100 x 100 parent at the origin does not move
    // them.
    struct Case {
        Kind kind;
        float x0, y0, x1, y1;
        float qx, qy;
        bool inside;
    };
    // The Image cases list the corners in reverse, and (10, 10) still hits because they are put in
    // order first. The third Container has width 10 - 30 = -20, so even (20, 15) between its
    // corners misses. NaN fails the comparisons and misses.
    const Case cases[] = {
        {Kind::Element, 10, 10, 30, 20, 10, 10, true},    {Kind::Element, 10, 10, 30, 20, 30, 15, false},
        {Kind::Element, 10, 10, 30, 20, 20, 20, false},   {Kind::Element, 10, 10, 30, 20, 29.9f, 19.9f, true},
        {Kind::Image, 30, 20, 10, 10, 10, 10, true},      {Kind::Image, 30, 20, 10, 10, 30, 20, true},
        {Kind::Image, 30, 20, 10, 10, 31, 20, false},     {Kind::Container, 10, 10, 30, 20, 30, 20, true},
        {Kind::Container, 30, 10, 10, 20, 20, 15, false}, {Kind::Container, 10, 10, 30, 20, NAN, 15, false},
    };
    for (const Case& c : cases) {
        SharedPtr e = make(c.kind);
        add_point(e.obj, c.x0, c.y0);
        add_point(e.obj, c.x1, c.y1);
        // Looked up in the element's own vtable, so each kind runs its own override and not the
        // base test.
        const u32 fn = uielem::slot_of(e.obj, UiElementSlot::PointTest);
        const u64 r = call_ind(fn, e.obj, fbits(0), fbits(0), fbits(100),
                               StackArgs(s(), {fbits(100), fbits(c.qx), fbits(c.qy)}).sp);
        // The answer is taken from the low byte alone; the bits above it are not part of a
        // one-byte truth value.
        EXPECT_EQ((lo32(r) & 0xFF) != 0, c.inside) << int(c.kind) << " at " << c.qx << "," << c.qy;
        release(e);
    }
    // One or three points never hit the base test.
    SharedPtr e = make(Kind::Element);
    // A lone point at (0, 0) is queried at exactly (0, 0), so the miss comes from the number of
    // points and not from the position.
    add_point(e.obj, 0, 0);
    EXPECT_EQ(lo32(f_003170a8(e.obj, 0, 0, fbits(100), StackArgs(s(), {fbits(100), 0, 0}).sp)), 0u);
    // Now three points. The first two would span (0, 0) to (50, 50) and contain (1, 1), so a test
    // that looked at just those two would wrongly hit.
    add_point(e.obj, 50, 50);
    add_point(e.obj, 60, 60);
    EXPECT_EQ(
        lo32(f_003170a8(e.obj, 0, 0, fbits(100), StackArgs(s(), {fbits(100), fbits(1.0f), fbits(1.0f)}).sp)),
        0u);
    release(e);
    // The container's extra size widens it on the right and bottom.
    SharedPtr c = make(Kind::Container);
    // The second point lies to the left, so the width is 5 - 10 = -5. The extra 5 brings the right
    // edge back to x = 10, and (10, 15) hits because the left and right edges both count.
    add_point(c.obj, 10, 10);
    add_point(c.obj, 5, 20);
    ref<UiContainer>(c.obj).extraWidth = 5;
    EXPECT_EQ(lo32(f_00322bec(c.obj, 0, 0, 0, StackArgs(s(), {0, fbits(10.0f), fbits(15.0f)}).sp)), 1u);
    // The measured width leaves the extra size out: it stays -5 although extraWidth is 5.
    EXPECT_EQ(asf(lo32(f_00322cf4(c.obj, 0, 0, 0, s()))), -5.0f) << "the width is not normalised";
    release(c);
}

// Sprites take their size from their own fields and need one point; areas take it from the
// distance between two points.
TEST_F(UiElements, SpriteAndAreaMeasureFromTheirPoints) {
    SharedPtr sprite = make(Kind::Sprite);
    // 10.9 is cut to 10, so with width 8 and height 4 the sprite covers x 10 to 18 and y 20 to 24.
    // Without the cut, the hit at x = 10 below would fail.
    add_point(sprite.obj, 10.9f, 20);
    ref<UiSpriteElement>(sprite.obj).width = 8;
    ref<UiSpriteElement>(sprite.obj).height = 4;
    // The parent is all zeros; the first stack value is its last member and the tested position
    // follows.
    auto hit = [&](float x, float y) {
        return lo32(f_0037dbc4(sprite.obj, 0, 0, 0, StackArgs(s(), {0, fbits(x), fbits(y)}).sp)) != 0;
    };
    EXPECT_TRUE(hit(18, 24)) << "right and bottom edges hit";
    EXPECT_TRUE(hit(10, 20));
    EXPECT_FALSE(hit(18.5f, 24));
    float rect[4];
    f_0037dc70(gaddr(rect), sprite.obj, 0, 0, StackArgs(s(), {0, 0}).sp);
    EXPECT_EQ(rect[0], 10.0f);
    EXPECT_EQ(rect[2], 8.0f);
    release(sprite);

    SharedPtr area = make(Kind::Area);
    // The points are 0.5 and 0.9 apart, and both measures come out as 0 because sizes are whole
    // units.
    add_point(area.obj, 5, 5);
    add_point(area.obj, 5.5f, 5.9f);
    EXPECT_EQ(asf(lo32(f_0037d8ec(area.obj, 0, fbits(100), 0, s()))), 0.0f);
    EXPECT_EQ(asf(lo32(f_0037d890(area.obj, 0, fbits(100), 0, s()))), 0.0f);
    release(area);
}

// Inserts at the end, at the front and from within the vector itself, with enough points for the
// storage to grow on the way.
TEST_F(UiElements, InsertionKeepsOrderThroughGrowth) {
    SharedPtr e = make(Kind::Element);
    for (int i = 0; i < 5; i++) add_point(e.obj, float(i), 0);
    const LayoutItem front{-1, 0, 0, 0, 0, 0};
    // A reference to the vector's header inside the element, not to its storage, so `begin` is
    // current after each insertion even if the points have moved.
    auto& points = uielem::el(e.obj).points;
    // The vector sits 4 bytes into the element. After this call the offsets read -1, 0, 1, 2, 3,
    // 4.
    f_00316c70(e.obj + 4, points.begin, gaddr(&front), 0, s());
    // A record that lies inside the vector is copied before anything moves.
    f_00316c70(e.obj + 4, points.begin + 24, points.begin + 5 * 24, 0, s());
    // A record is 24 bytes, so the last insertion copied index 5 (offset 4) in front of index 1.
    // Had the points been moved before the record was read, another offset would stand there.
    std::vector<float> xs;
    for (u32 i = 0; i < uielem::point_count(uielem::el(e.obj)); i++)
        xs.push_back(uielem::point(uielem::el(e.obj), i).offsetX);
    EXPECT_EQ(xs, (std::vector<float>{-1, 4, 0, 1, 2, 3, 4}));
    // Access by index: point 2 lies at 2 x 24 = 48 bytes from the beginning.
    EXPECT_EQ(lo32(f_00317170(e.obj, 2, 0, 0, s())), points.begin + 48);
    release(e);
}

TEST_F(UiElements, ShiftAndResetGoOverEveryPoint) {
    SharedPtr e = make(Kind::Element);
    // Must come before the points are added: it covers the empty list, where a loop that assumes a
    // first point would touch foreign memory.
    f_00317040(e.obj, fbits(0.5f), fbits(-1.0f), 0, s());  // no points: nothing happens
    add_point(e.obj, 0, 0);
    add_point(e.obj, 1, 1);
    f_00317040(e.obj, fbits(0.5f), fbits(-1.0f), 0, s());
    EXPECT_EQ(asf(lo32(f_00316b84(e.obj, 0, 0, 0, s()))), 0.5f);
    // Looks at the second point, so a shift applied to the first one alone would fail.
    EXPECT_EQ(uielem::point(uielem::el(e.obj), 1).shiftY, -1.0f);
    auto& x = uielem::el(e.obj);
    // Moves the fields away from their reset values first; otherwise a reset that did nothing
    // could pass.
    x.visible = 0;
    x.pivotX = 0.1f;
    x.callback.manager = 1;  // a plain callable: nothing to destroy
    f_00317240(e.obj, 0, 0, 0, s());
    EXPECT_EQ(x.visible, 1) << "the default visibility comes back";
    EXPECT_EQ(uielem::point(x, 0).shiftX, uidata::kResetShift);
    EXPECT_EQ(x.pivotX, uidata::kResetPivot);
    EXPECT_EQ(x.callback.manager, 0u);
    release(e);
}

// ---- text ----

TEST_F(UiElements, ScrollStepsWaitThenMoveAndWrapWithinBounds) {
    // The steps build on one another: the offset and timer left by one call are the starting state
    // of the next.
    SharedPtr p = make(Kind::Text);
    auto& t = uielem::text(p.obj);
    EXPECT_EQ(t.dirty, 1);
    f_003159fc(p.obj, fbits(5.0f), 0, 0, s());
    EXPECT_EQ(t.scrollOffset, uidata::kScrollStart) << "mode 0 does not move";
    f_00315b18(p.obj, 2, 0, 0, s());
    // An ASSERT, because the delay and wrap checks below mean nothing in another mode.
    ASSERT_EQ(t.scrollMode, SCROLL_MARQUEE);
    // Two halves add up to exactly the delay, so the timer can be compared for equality. The step
    // that completes the delay does not move the text yet.
    const float half = uidata::kScrollDelay / 2;
    f_003159fc(p.obj, fbits(half), 0, 0, s());
    f_003159fc(p.obj, fbits(half), 0, 0, s());
    EXPECT_EQ(t.scrollOffset, uidata::kScrollStart) << "the delay runs first";
    EXPECT_EQ(t.delayTimer, uidata::kScrollDelay);
    // From here every step moves; an offset that lands exactly on the wrap threshold is wrapped.
    const float to_threshold = (uidata::kScrollWrapAt - t.scrollOffset) / uidata::kScrollSpeed;
    // Lands on the threshold, which lies outside the allowed range: the offset must stay above
    // kScrollWrapAt and at most one kScrollWrapStep beyond it.
    f_003159fc(p.obj, fbits(to_threshold), 0, 0, s());
    EXPECT_GT(t.scrollOffset, uidata::kScrollWrapAt);
    EXPECT_LE(t.scrollOffset, uidata::kScrollWrapAt + uidata::kScrollWrapStep);
    // Adding one wrap step at a time cannot bring back such offsets: at 1e30 a small step is lost
    // in rounding, and infinity stays infinite. The ordinary step that follows shows that the
    // offset is a usable number again.
    for (float dt : {1e30f, INFINITY, 12345.678f}) {
        f_003159fc(p.obj, fbits(dt), 0, 0, s());
        EXPECT_GT(t.scrollOffset, uidata::kScrollWrapAt) << dt;
        EXPECT_LE(t.scrollOffset, uidata::kScrollWrapAt + uidata::kScrollWrapStep) << dt;
    }
    // Set directly, so the step runs without any restart. With a time of 1 the offset changes by
    // exactly the speed.
    t.scrollMode = SCROLL_OUT_LEFT;
    const float before = t.scrollOffset;
    f_003159fc(p.obj, fbits(1.0f), 0, 0, s());
    EXPECT_EQ(t.scrollOffset, before + uidata::kScrollSpeed) << "other modes move at once, without wrapping";
    release(p);
}

// Modes 3 and 5 go back to 2 and 4, the modes before them, so a scroll that has ended can run
// again. Modes 0 and 6 stay as they are and are not flagged as restarted.
TEST_F(UiElements, RestartMapsTheScrollModes) {
    const std::pair<s32, s32> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 6}};
    SharedPtr p = make(Kind::TextBase);
    auto& t = uielem::text(p.obj);
    for (auto [from, to] : cases) {
        t.scrollMode = from;
        t.restarted = 0;
        // A marker that no start offset equals: if it is still there after the call, the restart
        // did not set the offset.
        t.scrollOffset = 0.75f;
        f_00315aa0(p.obj, 0, 0, 0, s());
        EXPECT_EQ(t.scrollMode, to) << from;
        EXPECT_EQ(t.restarted, from >= 1 && from <= 5 ? 1 : 0) << from;
        if (from >= 1 && from <= 5) EXPECT_NE(t.scrollOffset, 0.75f) << from;
    }
    release(p);
}

// Setting the same text again leaves the dirty byte clear but still restarts the scroll, so mode 3
// becomes 2 and 5 becomes 4.
TEST_F(UiElements, SetTextMarksDirtyOnlyForAnotherText) {
    struct Case {
        std::u16string before, after;
        s32 mode, mode_after;
        bool dirty;
    };
    // "Sco" is a prefix of "Score": a comparison over the shorter length would call them equal.
    // The empty text is tried on either side for the same reason.
    const Case cases[] = {
        {u"Score", u"Score", 0, 0, false}, {u"Score", u"Score", 3, 2, false},
        {u"Score", u"Score", 5, 4, false}, {u"Score", u"Sco", 0, 0, true},
        {u"Score", u"", 0, 0, true},       {u"", u"x", 3, 2, true},
    };
    for (const Case& c : cases) {
        SharedPtr p = make(Kind::Text);
        WString a = text(c.before), b = text(c.after);
        f_0032222c(p.obj, gaddr(&a), 0, 0, s());
        auto& t = uielem::text(p.obj);
        // The first call has already marked the text dirty, so the byte is cleared and the mode
        // set by hand; what is checked afterwards comes from the second call.
        t.dirty = 0;
        t.scrollMode = c.mode;
        f_0032222c(p.obj, gaddr(&b), 0, 0, s());
        EXPECT_EQ(t.dirty == 1, c.dirty) << std::string(c.before.begin(), c.before.end());
        EXPECT_EQ(t.scrollMode, c.mode_after);
        WString source{};
        // The getter fills a string that the caller then owns and has to free.
        f_00322184(gaddr(&source), p.obj, 0, 0, s());
        EXPECT_EQ(str(source), c.after);
        free_text(source);
        free_text(a);
        free_text(b);
        release(p);
    }
}

// The clone is a separate element of the same class with its own text, style name and alignment.
TEST_F(UiElements, TextCloneCarriesTextAndStyleAndIsDirty) {
    SharedPtr p = make(Kind::Text);
    WString t = text(u"Hello"), style = text(u"title");
    f_0032222c(p.obj, gaddr(&t), 0, 0, s());
    f_00315fec(p.obj, gaddr(&style), 0, 0, s());
    uielem::text(p.obj).hAlign = 2;
    // Cleared on the source to show that the clone's dirty byte is set by cloning and not copied.
    // A dirty clone gets its display text built on its next text draw.
    uielem::text(p.obj).dirty = 0;
    SharedPtr clone{0, 0};
    f_003222bc(gaddr(&clone), p.obj, 0, 0, s());
    ASSERT_NE(clone.obj, 0u);
    EXPECT_TRUE(is_a(clone.obj, UiType::Text));
    EXPECT_EQ(str(ref<UiTextElement>(clone.obj).text), u"Hello");
    EXPECT_EQ(str(uielem::text(clone.obj).styleName), u"title");
    EXPECT_EQ(uielem::text(clone.obj).hAlign, 2);
    EXPECT_EQ(uielem::text(clone.obj).dirty, 1);
    // The pointer that was handed out is the sole owner, so one release frees the clone.
    EXPECT_EQ(uses(clone), 1);
    free_text(t);
    free_text(style);
    release(clone);
    release(p);
}

// The element stores the key and looks the text up when asked for it, so an unknown key is no
// error at the time it is set.
TEST_F(UiElements, TextKeyIsSetOnceAndShownThroughTheTextTable) {
    SharedPtr p = make(Kind::TextKey);
    WString key = text(u"no_such_key");
    auto& t = uielem::text(p.obj);
    t.dirty = 0;
    f_0037e5f0(p.obj, gaddr(&key), 0, 0, s());
    EXPECT_EQ(t.dirty, 1);
    // Cleared again so that the second call with an equal key has to leave it at 0.
    t.dirty = 0;
    f_0037e5f0(p.obj, gaddr(&key), 0, 0, s());
    EXPECT_EQ(t.dirty, 0) << "the same key again changes nothing";
    WString shown{};
    f_0037e560(gaddr(&shown), p.obj, 0, 0, s());
    // Searches for the key within the result, so the test does not depend on what the placeholder
    // puts around it.
    EXPECT_NE(str(shown).find(u"no_such_key"), std::u16string::npos) << "a missing key shows its placeholder";
    free_text(shown);
    free_text(key);
    release(p);
}

}  // namespace
