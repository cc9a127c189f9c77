// The scrolling panel: drags that move the content, velocities measured while dragging, coasting
// with friction, spring-back past the ends, taps against drags, touches passed on to the content
// and captured by it, the point test, the scroll bars, the spring and the clipped drawing.
#include <cmath>

#include "game/render/renderer2d_types.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

// A panel whose window is its parent rectangle (an empty chain and a main element that answers
// the rectangle it is given), over a content of a given size that records what it receives.
struct TestPanel {
    TestWidget w{{}, 0, 0, 100, 50};
    RectElement window;
    FakeObject content{"content"};
    s32 content_w = 300, content_h = 200;
    bool consume = false;
    std::vector<UiInputEvent> received;  // events other than ticks
    std::vector<std::array<u32, 6>> draws;

    TestPanel() {
        w.at<u32>(88) = window.addr();
        w.at<SharedPtr>(124) = {content.addr(), 0};
        w.base().enabled = 1;
        w.at<float>(140) = w.at<float>(144) = 0;
        w.at<s32>(148) = w.at<s32>(152) = -1;
        w.at<u8>(174) = 255;
        content.hook = [this](u32 slot, u32 a, u32 b, u32 c, u32 sp) -> u64 {
            if (slot == WidgetSlot::ContentWidth) return u32(content_w);
            if (slot == WidgetSlot::ContentHeight) return u32(content_h);
            if (slot == WidgetSlot::HandleEvent) {
                const UiInputEvent& e = ref<UiInputEvent>(a);
                if (e.kind == UiEventKind::Tick) return 0;
                received.push_back(e);
                return consume;
            }
            if (slot == WidgetSlot::Draw)
                draws.push_back({a, b, c, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2)});
            return 0;
        };
    }
    u32 addr() { return w.addr(); }
    s32& off_x() { return w.at<s32>(156); }
    s32& off_y() { return w.at<s32>(160); }
    float& vel_x() { return w.at<float>(140); }
    float& vel_y() { return w.at<float>(144); }
    u8 dragging() { return w.at<u8>(136); }
    s32 send(s32 kind, s32 x, s32 y, s32 pointer = 3) {
        UiInputEvent e{0, kind, x, y, pointer, 0x55};
        return s32(lo32(f_000da908(addr(), gaddr(&e), 0, 0, sp())));
    }
    void tick(s32 t) { send(UiEventKind::Tick, t, 0, 0); }
};

class Panels : public testing::Test {
protected:
    void SetUp() override { environment(); }
};

TEST_F(Panels, ADragMovesTheContentWithThePointer) {
    TestPanel p;
    EXPECT_EQ(p.send(UiEventKind::Down, 50, 25), 0);
    EXPECT_EQ(p.send(UiEventKind::Move, 40, 20), 1);
    EXPECT_EQ(p.send(UiEventKind::Move, 20, 5), 1);
    EXPECT_EQ(p.off_x(), -30);
    EXPECT_EQ(p.off_y(), -20);
    EXPECT_EQ(p.dragging(), 1);
    EXPECT_EQ(p.send(UiEventKind::Move, 10, 5, 4), 0) << "another pointer";
    EXPECT_EQ(p.send(UiEventKind::Move, 100, 5), 0) << "outside the window (right edge)";
    EXPECT_EQ(p.off_x(), -30);
    p.send(UiEventKind::Up, 20, 5);
    EXPECT_EQ(p.dragging(), 0);
    EXPECT_EQ(p.w.at<s32>(148), -1);
    // Content narrower than the window stays put along that axis.
    TestPanel narrow;
    narrow.content_w = 80;
    narrow.send(UiEventKind::Down, 50, 25);
    narrow.send(UiEventKind::Move, 20, 10);
    EXPECT_EQ(narrow.off_x(), 0);
    EXPECT_EQ(narrow.off_y(), -15);
}

TEST_F(Panels, TicksWhileDraggingMeasureTheVelocityAndAFlingCoasts) {
    TestPanel p;
    p.send(UiEventKind::Down, 50, 40);
    p.send(UiEventKind::Move, 50, 20);
    p.tick(10);
    EXPECT_NEAR(p.vel_y(), 1.8f, 1e-5) << "20 pixels in 10, less a tenth for the friction";
    EXPECT_EQ(p.vel_x(), 0.0f);
    p.send(UiEventKind::Up, 50, 20);
    // Coasting: the offset keeps moving the same way while the velocity decays to a stop.
    s32 last = p.off_y();
    float speed = p.vel_y();
    for (int i = 0; i < 5; i++) {
        p.tick(16);
        EXPECT_LT(p.off_y(), last);
        EXPECT_LT(p.vel_y(), speed);
        last = p.off_y();
        speed = p.vel_y();
    }
    for (int i = 0; i < 2000; i++) p.tick(16);
    const s32 settled = p.off_y();
    p.tick(16);
    EXPECT_EQ(p.off_y(), settled) << "it comes to rest";
    // Whole-pixel steps leave at most a pixel or two past the end.
    EXPECT_GE(p.off_y(), -152);
    EXPECT_LE(p.off_y(), 0);
    // A tick of no time while dragging: the conversions turn the velocity into numbers again.
    TestPanel z;
    z.send(UiEventKind::Down, 50, 40);
    z.send(UiEventKind::Move, 50, 30);
    z.tick(0);
    EXPECT_TRUE(std::isinf(z.vel_y()) || std::isnan(z.vel_y()) || z.vel_y() == 0);
}

TEST_F(Panels, AnOverscrolledOffsetSpringsBackIntoRange) {
    for (s32 start : {40, -180}) {
        TestPanel p;
        p.off_y() = start;
        for (int i = 0; i < 3000; i++) p.tick(16);
        EXPECT_LE(p.off_y(), 2) << start;
        EXPECT_GE(p.off_y(), -152) << start;
        EXPECT_LT(std::abs(p.off_y() - start), std::abs(start) + 150) << "pulled back, not flung away";
    }
    TestPanel small;
    small.content_h = 50;
    small.vel_y() = 3;
    small.tick(16);
    EXPECT_EQ(small.vel_y(), 0.0f) << "content no taller than the window: the spring stops it";
}

TEST_F(Panels, TheSpringPullsOnlyPastTheEnds) {
    const struct {
        float content, window, offset, velocity, expected;
    } cases[] = {
        {100, 100, 5, 7, 0},                  // no overflow: stopped
        {300, 100, -50, 7, 7},                // in range: unchanged
        {300, 100, 30, 0, 0.75f},             // past the start: pulled back
        {300, 100, 30, 1, 0.75f},             // same direction: replaced
        {300, 100, 30, -2, -1.25f},           // against the velocity: added
        {300, 100, -230, 0, -0.75f},          // past the end
        {300.5f, 100, -200.5f, 0, -0.0125f},  // the range is truncated to whole pixels
    };
    for (const auto& c : cases) {
        float v = c.velocity;
        StackArgs st(sp(), {gaddr(&v)});
        f_000d7368(0, fbits(c.content), fbits(c.window), fbits(c.offset), st.sp);
        EXPECT_NEAR(v, c.expected, 1e-6) << c.content << " " << c.offset << " " << c.velocity;
    }
}

TEST_F(Panels, ReleasesNearTheDownAreTaps) {
    const struct {
        s32 down_y, up_x, up_y;
        u8 tap;
    } cases[] = {{20, 50, 29, 1}, {20, 90, 11, 1}, {20, 50, 30, 0}, {20, 50, 10, 0}};
    for (const auto& c : cases) {
        TestPanel p;
        g_panel_release_byte = 1;
        p.send(UiEventKind::Down, 50, c.down_y);
        EXPECT_EQ(g_panel_last_down_y, c.down_y);
        p.send(UiEventKind::Up, c.up_x, c.up_y);
        EXPECT_EQ(g_panel_tap, c.tap) << c.up_x << "," << c.up_y;
        EXPECT_EQ(g_panel_last_down_y, -1000);
        EXPECT_EQ(g_panel_release_byte, 0);
    }
}

TEST_F(Panels, TouchesOnTheContentArePassedOnInContentCoordinates) {
    TestPanel p;
    p.off_x() = -10;
    p.off_y() = -20;
    p.send(UiEventKind::Down, 5, 7);
    ASSERT_EQ(p.received.size(), 1u);
    EXPECT_EQ(p.received[0].kind, UiEventKind::Down);
    EXPECT_EQ(p.received[0].x, 15);
    EXPECT_EQ(p.received[0].y, 27);
    EXPECT_EQ(p.received[0].pointer, 3);
    EXPECT_EQ(p.received[0].extra, 0x55u);
    // The content's first column and row are not passed on, nor a touch at or past its far
    // edges (the content is 300 by 200).
    const struct {
        s32 off_x, off_y, x, y;
        bool passed;
    } rows[] = {
        {0, 0, 0, 7, false},      {0, 0, 7, 0, false},    {0, 0, 1, 1, true},       {-250, 0, 49, 10, true},
        {-250, 0, 50, 10, false}, {0, -190, 10, 9, true}, {0, -190, 10, 10, false},
    };
    for (const auto& row : rows) {
        TestPanel q;
        q.off_x() = row.off_x;
        q.off_y() = row.off_y;
        q.send(UiEventKind::Down, row.x, row.y);
        EXPECT_EQ(q.received.size(), row.passed ? 1u : 0u)
            << "content point " << row.x - row.off_x << ", " << row.y - row.off_y;
    }
}

TEST_F(Panels, AContentThatCapturesTheGestureStopsTheScrolling) {
    TestPanel p;
    p.consume = true;
    p.w.at<u8>(172) = 1;
    EXPECT_EQ(p.send(UiEventKind::Down, 50, 25), 0);
    EXPECT_EQ(p.w.at<u8>(173), 1);
    EXPECT_EQ(p.w.at<s32>(148), -1) << "the position is not recorded";
    p.consume = false;
    EXPECT_EQ(p.send(UiEventKind::Move, 30, 10), 1);
    EXPECT_EQ(p.off_x(), 0);
    EXPECT_EQ(p.off_y(), 0);
    p.send(UiEventKind::Up, 30, 10);
    EXPECT_EQ(p.w.at<u8>(173), 0);
    EXPECT_EQ(p.send(UiEventKind::Down, 50, 25), 0);
    EXPECT_EQ(p.send(UiEventKind::Move, 30, 10), 1);
    EXPECT_EQ(p.off_x(), -20) << "the next gesture scrolls";
}

TEST_F(Panels, ThePointTestIsHalfOpen) {
    const float r[4] = {10, 20, 30, 40};
    const struct {
        float x, y;
        u32 inside;
    } cases[] = {{10, 20, 1}, {39.9f, 59.9f, 1}, {40, 30, 0}, {20, 60, 0}, {9.9f, 30, 0}, {NAN, 30, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lo32(f_000d7be8(gaddr(r), fbits(c.x), fbits(c.y), 0, sp())), c.inside) << c.x << "," << c.y;
    const float nan_rect[4] = {NAN, 0, 10, 10};
    EXPECT_EQ(lo32(f_000d7be8(gaddr(nan_rect), fbits(5.0f), fbits(5.0f), 0, sp())), 0u);
}

TEST_F(Panels, ScrollBarsShowTheWindowsShareAndPosition) {
    TestPanel p;
    TestWidget h({}, 0, 0, 0, 0), v({}, 0, 0, 0, 0);
    h.at<u32>(104) = anchored({0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0});
    v.at<u32>(104) = anchored({0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0});
    p.w.at<SharedPtr>(100) = {h.addr(), 0};
    p.w.at<SharedPtr>(112) = {v.addr(), 0};
    p.off_x() = -100;
    p.off_y() = -400;  // past the end: the position is clamped
    f_000da6b8(p.addr(), 0, 0, 0, sp());
    EXPECT_FLOAT_EQ(h.at<float>(120), 100.0f / 300.0f);
    EXPECT_FLOAT_EQ(h.at<float>(116), 0.5f);
    EXPECT_FLOAT_EQ(v.at<float>(124), 50.0f / 200.0f);
    EXPECT_FLOAT_EQ(v.at<float>(116), 1.0f);
    p.content_w = 60;
    p.off_x() = 5;
    f_000da6b8(p.addr(), 0, 0, 0, sp());
    EXPECT_EQ(h.at<float>(120), 1.0f) << "content within the window: the whole track";
    EXPECT_EQ(h.at<float>(116), 0.0f);
    // Without bars the panel still updates (nothing to do).
    TestPanel bare;
    f_000da6b8(bare.addr(), 0, 0, 0, sp());
}

TEST_F(Panels, SetRectStoresTheParentAndPassesItToTheContent) {
    TestPanel p;
    StackArgs h(sp(), {fbits(44.0f)});
    f_000db1c8(p.addr(), fbits(1.0f), fbits(2.0f), fbits(33.0f), h.sp);
    EXPECT_EQ(p.w.base().parent[3], 44.0f);
    const auto calls = ktest::calls_of(p.content.addr(), WidgetSlot::SetRect);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].c, fbits(33.0f));
    EXPECT_EQ(calls[0].d, fbits(44.0f));
}

TEST_F(Panels, DrawingClipsToTheWindowAndMovesTheContent) {
    TestPanel p;
    p.w.base().parent[0] = 5;
    p.w.base().parent[1] = 6;
    p.off_x() = -7;
    p.off_y() = -8;
    const u32 r = scene::allocate_object(sizeof(Renderer2D), sp());
    f_003559c8(r, 0, 0, 0, sp());
    const u32 states = ref<Renderer2D>(r).states.end - ref<Renderer2D>(r).states.begin;
    f_000dbac4(p.addr(), r, 77, 0, sp());
    ASSERT_EQ(p.draws.size(), 1u);
    EXPECT_EQ(p.draws[0][0], r);
    EXPECT_EQ(p.draws[0][1], 77u);
    EXPECT_EQ(asf(p.draws[0][2]), -2.0f);
    EXPECT_EQ(asf(p.draws[0][3]), -2.0f);
    EXPECT_EQ(asf(p.draws[0][4]), 100.0f);
    EXPECT_EQ(asf(p.draws[0][5]), 50.0f);
    EXPECT_EQ(ref<Renderer2D>(r).states.end - ref<Renderer2D>(r).states.begin, states)
        << "state pushed and popped";
    f_00355150(r, 0, 0, 0, sp());
}

// The panel with modes draws its content, then its mode's widget in modes 1 to 3 and its mode's
// element too in mode 2; it passes an event to both sides in mode 2, to the mode's widget alone in
// modes 1 and 3, and handles it as a scrolling panel in any other.
TEST_F(Panels, ThePanelWithModesDrawsAndPassesEventsToWhatItsModeShows) {
    constexpr u32 MODE = 176, MODE_WIDGET = 180, MODE_ELEMENT = 184, SIDE_A = 196, SIDE_B = 208;
    const struct {
        s32 mode;
        bool widget_drawn, element_drawn;
        const char* events;  // who received a touch: content, widget, sides
    } rows[] = {
        {0, false, false, "content"}, {1, true, false, "widget"},   {2, true, true, "sides"},
        {3, true, false, "widget"},   {4, false, false, "content"}, {-1, false, false, "content"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode);
        TestPanel p;
        FakeObject widget("mode widget"), element("mode element"), a("side a"), b("side b");
        p.w.at<s32>(MODE) = row.mode;
        p.w.at<u32>(MODE_WIDGET) = widget.addr();
        p.w.at<u32>(MODE_ELEMENT) = element.addr();
        p.w.at<SharedPtr>(SIDE_A) = {a.addr(), 0};
        p.w.at<SharedPtr>(SIDE_B) = {b.addr(), 0};
        const u32 r = scene::allocate_object(sizeof(Renderer2D), sp());
        f_003559c8(r, 0, 0, 0, sp());
        ktest::clear_calls();
        f_000dbb88(p.addr(), r, 77, 0, StackArgs(sp(), {1, 2, 3}).sp);
        EXPECT_EQ(p.draws.size(), 1u) << "the content";
        EXPECT_EQ(ktest::calls_of(widget.addr(), WidgetSlot::Draw).size(), row.widget_drawn ? 1u : 0u);
        EXPECT_EQ(ktest::calls_of(element.addr(), 3).size(), row.element_drawn ? 1u : 0u);
        f_00355150(r, 0, 0, 0, sp());

        ktest::clear_calls();
        UiInputEvent e{0, UiEventKind::Down, 20, 20, 3, 0x55};
        f_000db110(p.addr(), gaddr(&e), 0, 0, sp());
        std::string seen;
        if (!p.received.empty()) seen += "content";
        if (!ktest::calls_of(widget.addr(), WidgetSlot::HandleEvent).empty()) seen += "widget";
        const size_t sides = ktest::calls_of(a.addr(), WidgetSlot::HandleEvent).size() +
                             ktest::calls_of(b.addr(), WidgetSlot::HandleEvent).size();
        if (sides == 2) seen += "sides";
        EXPECT_EQ(seen, row.events);
    }
}

}  // namespace
