// Touch phases on widgets: button event sequences with per-frame updates against the clicks they
// give, the slider's clamp and change reports, the scroll panel's offsets and threshold.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "game/ui_toolkit/widget_layout.h"

namespace {

// Fixture for the touch tests. Touches go through a widget's own vtable, and clicks are collected
// in a static list that is emptied before each test.
class WidgetTouch : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        g_clicks.clear();
    }
    static u32 sp() { return ktest::gsp(); }

    // Static because on_click is a plain function with no fixture pointer to reach a member
    // through.
    static inline std::vector<u32> g_clicks;
    static uint64_t on_click(u32, u32 a, u32, u32, u32) {
        g_clicks.push_back(a);
        return 0;
    }
    // A member rather than a local of make_button, since the button keeps its address and reads it
    // when the click fires.
    u32 click_table[2] = {0, 0};

    // A button at (10, 10) of 100 x 40 whose click callback records its argument.
    void make_button(UiButton& b) {
        b = {};
        b.widget.node.vtable = gaddr(vt_UiButton);
        b.widget.x = 10, b.widget.y = 10, b.widget.w = 100, b.widget.h = 40;
        // -1 stands for no captured pointer, so 0 remains usable as a pointer number.
        b.capturedPointer = -1;
        // The click is called through entry 1 of the table; entry 0 stays 0. The manager word
        // holds the table's address with its low bit set, a bit that is free because the table is
        // aligned to 4 bytes.
        click_table[1] = ktest::stub_of("test_on_click", on_click);
        b.click.manager = gaddr(click_table) | 1;
    }
};

// Sends one event through the widget's Dispatch slot, so the same helper serves buttons, sliders
// and scroll panels. The result is the widget's answer, whose low word is 1 for a consumed event.
u64 touch(u32 widget, u32 phase, s32 x, s32 y, u32 pointer = 1, u32 flags = 0) {
    UiTouchEvent e{0, phase, x, y, pointer, flags};
    return vcall(widget, UiNodeSlot::Dispatch, gaddr(&e), 0, 0, ktest::gsp());
}

TEST_F(WidgetTouch, ButtonEventSequencesGiveClicks) {
    // One letter per step: d/m/u/c = down/move/up/cancel at (x, y); f = a frame's update.
    struct Step {
        char what;
        s32 x = 0, y = 0;
        u32 pointer = 0;
    };
    // The touches by themselves give no click; the frame updates do. After a down and an up
    // inside, the first update shows state 1 without a click, the second shows 3 and clicks, and
    // two more bring it back to 0. The hit area is half open: x = 110 is 10 + 100 and already
    // outside.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        size_t clicks;
        s32 shown;  // after the last step
    } cases[] = {
        {"press and release inside: pressed, then the click",
         {{'d', 20, 20, 1}, {'u', 20, 20, 1}, {'f'}, {'f'}},
         1,
         3},
        {"...shown released for one frame",
         {{'d', 20, 20, 1}, {'u', 20, 20, 1}, {'f'}, {'f'}, {'f'}, {'f'}},
         1,
         0},
        {"the first frame shows pressed", {{'d', 20, 20, 1}, {'u', 20, 20, 1}, {'f'}}, 0, 1},
        {"release outside",
         {{'d', 20, 20, 1}, {'f'}, {'m', 200, 20, 1}, {'f'}, {'u', 200, 20, 1}, {'f'}, {'f'}},
         0,
         0},
        {"out and back in",
         {{'d', 20, 20, 1}, {'m', 200, 20, 1}, {'f'}, {'m', 30, 30, 1}, {'u', 30, 30, 1}, {'f'}, {'f'}},
         1,
         3},
        {"cancel", {{'d', 20, 20, 1}, {'f'}, {'c', 20, 20, 1}, {'f'}, {'u', 20, 20, 1}, {'f'}, {'f'}}, 0, 0},
        {"another finger's up", {{'d', 20, 20, 1}, {'u', 20, 20, 2}, {'f'}, {'f'}}, 0, 1},
        {"down outside", {{'d', 5, 5, 1}, {'u', 20, 20, 1}, {'f'}, {'f'}}, 0, 0},
        {"right edge is outside", {{'d', 110, 20, 1}, {'f'}}, 0, 0},
    };
    for (const Case& c : cases) {
        // A new button for each case, so neither a capture nor a shown state carries over from the
        // case before.
        alignas(8) UiButton b;
        make_button(b);
        g_clicks.clear();
        for (const Step& s : c.steps) {
            if (s.what == 'f') {
                // The second argument, 0x77, is handed on as the click callback's argument, which
                // on_click stores.
                f_00344e20(gaddr(&b), 0x77, 0, 0, sp());
                continue;
            }
            const u32 phase = s.what == 'd' ? 1 : s.what == 'm' ? 2 : s.what == 'u' ? 3 : 4;
            touch(gaddr(&b), phase, s.x, s.y, s.pointer);
        }
        EXPECT_EQ(g_clicks.size(), c.clicks) << c.what;
        EXPECT_EQ(b.shownState, c.shown) << c.what;
        // Cases that expect no click leave the list empty, so element 0 may be read only behind
        // this check.
        if (!g_clicks.empty()) EXPECT_EQ(g_clicks[0], 0x77u) << "the update's word reaches the click";
    }
}

TEST_F(WidgetTouch, ButtonAnswersAndRefusals) {
    alignas(8) UiButton b;
    make_button(b);
    // Bit 30 of the flags makes the button pass over a down that would otherwise hit. It must not
    // capture the pointer either.
    EXPECT_EQ(lo32(touch(gaddr(&b), 1, 20, 20, 1, 1u << 30)), 0u) << "an event the button ignores";
    EXPECT_EQ(b.capturedPointer, -1);
    EXPECT_EQ(lo32(touch(gaddr(&b), 1, 20, 20, 3)), 1u);
    EXPECT_EQ(b.capturedPointer, 3);
    EXPECT_EQ(lo32(touch(gaddr(&b), 2, 20, 20, 4)), 0u) << "another pointer's move";
    // The answer 0 does not mean nothing happened: the cancel still drops the capture and sets the
    // requested state to 0.
    EXPECT_EQ(lo32(touch(gaddr(&b), 4, 20, 20, 3)), 0u) << "a cancel is never consumed";
    EXPECT_EQ(b.capturedPointer, -1);
    EXPECT_EQ(b.requestedState, 0);
    EXPECT_EQ(lo32(touch(gaddr(&b), 7, 20, 20, 3)), 0u) << "an unknown phase";
    // Down while the click's released state is still shown is declined.
    b.shownState = 3;
    // The pointer is free and the point is inside, so the shown state 3 alone is the reason for
    // the refusal.
    EXPECT_EQ(lo32(touch(gaddr(&b), 1, 20, 20, 5)), 0u);
}

TEST_F(WidgetTouch, SliderClampsAndReportsChangesOnly) {
    // Static so that the hook, a lambda without captures, can read it.
    static float g_track_value;
    ktest::FakeObject track("track");
    // The slider asks the track for its value through slot 0 and gets the float's bits back. All
    // touches below are at (50, 10), so the values come from here and not from the position.
    track.hook = [](u32 slot, u32, u32, u32, u32) -> u64 {
        return slot == 0 ? ret(fbits(g_track_value)) : 0;
    };
    static std::vector<float> changes;
    changes.clear();
    auto on_change = [](u32, u32 v, u32, u32, u32) -> uint64_t {
        changes.push_back(asf(v));
        return 0;
    };
    u32 table[2] = {0, ktest::stub_of("test_on_change", +on_change)};
    alignas(8) UiSlider s{};
    s.widget.node.vtable = gaddr(vt_UiSlider);
    s.widget.x = 0, s.widget.y = 0, s.widget.w = 200, s.widget.h = 20;
    s.minimum = 0.0f, s.maximum = 10.0f, s.value = 5.0f;
    s.track.ptr = {track.addr(), 0};
    s.valueChanged.manager = gaddr(table) | 1;
    s.capturedPointer = -1;
    // 7.5 is reported. 12 becomes 10 and is reported, while 30 becomes 10 again and is not.
    // Pointer 2 is ignored, as it holds no capture. -4 becomes 0 and is reported, -9 gives no
    // change. After the up the last move finds no capture, so 6 is dropped.
    struct Step {
        u32 phase;
        float track;
        u32 pointer;
    } steps[] = {{1, 7.5f, 1},  {2, 12.0f, 1}, {2, 30.0f, 1}, {2, -1.0f, 2},
                 {2, -4.0f, 1}, {2, -9.0f, 1}, {3, 0, 1},     {2, 6.0f, 1}};
    for (const Step& st : steps) {
        g_track_value = st.track;
        touch(gaddr(&s), st.phase, 50, 10, st.pointer);
    }
    EXPECT_EQ(changes, (std::vector<float>{7.5f, 10.0f, 0.0f})) << "beyond the ends: the end, reported once";
    EXPECT_EQ(s.value, 0.0f);
    EXPECT_EQ(s.capturedPointer, -1);
    // A track answer that is not a number changes nothing.
    g_track_value = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with every number, so a plain clamp could let it through into the value.
    // Neither a store nor a report may follow.
    touch(gaddr(&s), 1, 50, 10, 1);
    EXPECT_EQ(s.value, 0.0f);
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(WidgetTouch, ScrollOffsetsStayWithinTheContent) {
    alignas(8) UiScrollPanel p{};
    p.widget.node.vtable = gaddr(vt_UiScrollPanel);
    p.widget.w = 100, p.widget.h = 100;
    p.contentWidth = {300, 0};
    p.contentHeight = {250, 0};
    struct Case {
        u8 horizontal, vertical;
        s32 x, y, want_x, want_y;
    } cases[] = {
        {1, 1, -50, -60, -50, -60}, {1, 1, 20, 30, 0, 0},     {1, 1, -500, -500, -200, -150},
        {0, 1, -50, -60, 0, -60},   {1, 0, -50, -60, -50, 0},
    };
    // The offsets run from panel size minus content size up to 0, here -200 to 0 across and -150
    // to 0 down. The panel is not reset between cases, which shows that the call sets offsets
    // rather than adding to them and puts 0 on an axis that does not scroll.
    for (const Case& c : cases) {
        p.horizontal = c.horizontal, p.vertical = c.vertical;
        f_00345c44(gaddr(&p), u32(c.x), u32(c.y), 0, sp());
        EXPECT_EQ(p.offsetX, c.want_x) << c.x;
        EXPECT_EQ(p.offsetY, c.want_y) << c.y;
    }
    // A content that fits keeps offset 0.
    p.horizontal = p.vertical = 1;
    p.contentWidth = {80, 0};
    p.contentHeight = {60, 0};
    // For content of 80 in a panel of 100 the lower end would be 100 - 80 = 20, above the upper
    // end 0. Such content is held at 0.
    f_00345c44(gaddr(&p), u32(-30), u32(-30), 0, sp());
    EXPECT_EQ(p.offsetX, 0);
    EXPECT_EQ(p.offsetY, 0);
}

// A move within the threshold on a scrollable panel is held back (consumed, the content sees
// nothing); the dragging finger scrolls the panel by its moves.
// Move after move, each axis scrolls by the finger's way since the move before.
TEST_F(WidgetTouch, ScrollPanelFollowsEachMoveOnEitherAxis) {
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        alignas(8) UiScrollPanel p{};
        p.widget.node.vtable = gaddr(vt_UiScrollPanel);
        p.widget.w = 100, p.widget.h = 100;
        p.horizontal = !vertical, p.vertical = vertical;
        p.contentWidth = {400, 0};
        p.contentHeight = {400, 0};
        p.lastX = 50, p.lastY = 50;
        // The drag is already under way, so the threshold plays no part here.
        p.draggingPointer = 1;
        for (const s32 to : {30, 10})
            EXPECT_EQ(lo32(touch(gaddr(&p), 2, vertical ? 50 : to, vertical ? to : 50, 1)), 1u);
        // Two steps of -20 give -40. If the last position were not updated after the first move,
        // the second would add 10 - 50 and end at -60.
        EXPECT_EQ(vertical ? p.offsetY : p.offsetX, -40);
        EXPECT_EQ(vertical ? p.offsetX : p.offsetY, 0);
    }
}

TEST_F(WidgetTouch, ScrollPanelDragsByTheFinger) {
    alignas(8) UiScrollPanel p{};
    p.widget.node.vtable = gaddr(vt_UiScrollPanel);
    p.widget.w = 100, p.widget.h = 100;
    p.vertical = 1;
    p.contentHeight = {400, 0};
    p.draggingPointer = -1;
    p.lastX = 50, p.lastY = 50;
    g_kernel.display_b = 720;  // a threshold of 14.4 pixels
    EXPECT_EQ(lo32(touch(gaddr(&p), 2, 50, 51, 1)), 1u) << "within the threshold";
    EXPECT_EQ(p.draggingPointer, -1);
    p.draggingPointer = 1;  // as after a move past the threshold
    // The offset of -30 is 20 - 50, so the move held back above must leave lastY at 50. Had it
    // stored 51, the result would be -31.
    EXPECT_EQ(lo32(touch(gaddr(&p), 2, 50, 20, 1)), 1u);
    EXPECT_EQ(p.offsetY, -30);
    // 60 pixels down from -30 would give +30, which is cut to 0.
    EXPECT_EQ(lo32(touch(gaddr(&p), 2, 50, 80, 1)), 1u);
    EXPECT_EQ(p.offsetY, 0) << "never positive";
    EXPECT_EQ(lo32(touch(gaddr(&p), 3, 50, 80, 1)), 1u);
    EXPECT_EQ(p.draggingPointer, -1);
}

}  // namespace
