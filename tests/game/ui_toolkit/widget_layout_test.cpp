// Box layout: horizontal and vertical arrange (margins, stretch units, the integer cross unit, no
// stretch leaving the room empty), measure sums, the scroll panel's measure, the size
// notification, and the outer size.
#include "game/ui_toolkit/widget_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/ui_node_layout.h"

namespace {

// Applies a callback to every child slot of a node, as the node tree does.
uint64_t apply_to_children(u32 node, u32 holder, u32, u32, u32 sp) {
    // The range is half open and a slot takes 12 bytes, three u32 words like Slot below. The
    // callback gets the slot's address, not the widget's. An empty range calls nothing.
    const auto& w = ref<UiWidget>(node);
    for (u32 s = w.children.begin; s < w.children.end; s += 12)
        callback_invoke(ref<CallbackHolder>(holder), s, 0, 0, sp);
    return 0;
}

// A widget set up from six metrics, first left, width, right and then top, height, bottom. In each
// metric the first number is the fixed size and the second the stretch.
struct Child {
    alignas(8) UiWidget w{};
    Child(UiMetric left, UiMetric width, UiMetric right, UiMetric top, UiMetric height, UiMetric bottom) {
        w.node.vtable = gaddr(vt_UiWidget);
        w.leftMargin = left, w.width = width, w.rightMargin = right;
        w.topMargin = top, w.height = height, w.bottomMargin = bottom;
    }
    std::vector<s32> rect() const { return {w.x, w.y, w.w, w.h}; }
};

class WidgetLayout : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        // A box panel whose child visit is the test's.
        for (u32 i = 0; i < 16; i++) table[i] = vt_UiBoxPanel[i];
        // Only the copied table is changed, so the shared vt_UiBoxPanel keeps its own entry for
        // other tests.
        table[UiNodeSlot::ApplyToChildren] = ktest::stub_of("test_apply_to_children", apply_to_children);
        panel.node.vtable = gaddr(table);
    }
    static u32 sp() { return ktest::gsp(); }
    // The panel points straight into the storage of `slots`, and the slots point at the children.
    // Both must stay alive and unmoved until the layout call returns.
    void hold(std::vector<Child*> children) {
        slots.clear();
        for (Child* c : children) slots.push_back({c->w.node.vtable ? gaddr(&c->w) : 0, 0, 0});
        panel.children = {gaddr(slots.data()), gaddr(slots.data() + slots.size()),
                          gaddr(slots.data() + slots.size()), 0};
    }
    // `how` picks the axis. The room is passed as the address of four s32 in the order x, y,
    // width, height, whichever axis is the main one.
    void arrange(fn_t how, s32 x, s32 y, s32 w, s32 h) {
        const s32 r[4] = {x, y, w, h};
        how(0, gaddr(&panel), gaddr(r), 0, sp());
    }

    u32 table[16];
    alignas(8) UiWidget panel{};
    struct Slot {
        u32 obj, ctrl, unused;
    };
    std::vector<Slot> slots;
};

TEST_F(WidgetLayout, HorizontalArrangeGivesStretchAndMargins) {
    Child a({10, 0}, {50, 1}, {0, 0}, {0, 0}, {20, 0}, {0, 0});
    Child b({0, 0}, {20, 2}, {5, 0}, {0, 0}, {0, 2}, {0, 0});  // cross stretch 2, no fixed height
    Child c({0, 0}, {15, 0}, {0, 0}, {4, 0}, {30, 0}, {0, 0});
    hold({&a, &b, &c});
    // Positions advance by widths already truncated: A is 50 + 66.67 = 116, so B starts at 10 +
    // 116 = 126. B is 20 + 133.33 = 153, so C starts at 126 + 153 + 5 = 284. Carrying the
    // fractions along would put C at 285.
    arrange(f_00345924, 0, 7, 300, 101);
    // Sums 100 fixed, 3 stretch: the unit is 200 / 3. B's cross unit is the integer 101 / 2 = 50.
    EXPECT_EQ(a.rect(), (std::vector<s32>{10, 7, 116, 20})) << "left margin, then its share";
    EXPECT_EQ(b.rect(), (std::vector<s32>{126, 7, 153, 100})) << "after A's outer width, 100 high, not 101";
    EXPECT_EQ(c.rect(), (std::vector<s32>{284, 11, 15, 30})) << "after B's right margin";
}

TEST_F(WidgetLayout, WithoutStretchTheRoomLeftStaysEmpty) {
    Child a({0, 0}, {40, 0}, {0, 0}, {0, 0}, {10, 0}, {0, 0});
    Child b({0, 0}, {30, 0}, {0, 0}, {0, 0}, {10, 0}, {0, 0});
    hold({&a, &b});
    // The stretch sum is 0 and 430 of the 500 pixels are left over. The widths stay at 40 and 30,
    // and B follows A at 5 + 40 = 45.
    arrange(f_00345924, 5, 0, 500, 50);
    EXPECT_EQ(a.rect(), (std::vector<s32>{5, 0, 40, 10}));
    EXPECT_EQ(b.rect(), (std::vector<s32>{45, 0, 30, 10}));
}

TEST_F(WidgetLayout, VerticalArrangeExchangesTheAxes) {
    Child a({0, 0}, {0, 1}, {0, 0}, {0, 0}, {30, 0}, {0, 0});  // full width
    Child b({2, 0}, {20, 0}, {0, 0}, {0, 0}, {10, 1}, {0, 0});
    hold({&a, &b});
    arrange(f_003475d4, 0, 0, 120, 200);
    // Sums 40 fixed, 1 stretch: B gets 160 more; A's cross unit 120 / 1.
    EXPECT_EQ(a.rect(), (std::vector<s32>{0, 0, 120, 30}));
    EXPECT_EQ(b.rect(), (std::vector<s32>{2, 30, 20, 170}));
}

TEST_F(WidgetLayout, MeasureSumsTheMainAxisAndTakesTheLargestCross) {
    Child a({1, 0}, {10, 1}, {2, 0}, {0, 0}, {30, 0}, {0, 0});
    Child b({0, 0}, {20, 2}, {0, 0}, {5, 0}, {40, 0}, {1, 0});
    Child not_a_widget({0, 0}, {99, 9}, {0, 0}, {0, 0}, {99, 0}, {0, 0});
    u32 refusing[16];
    for (u32 i = 0; i < 16; i++) refusing[i] = vt_UiWidget[i];
    // The slot still holds an object, but its cast query answers 0. The measure has to skip it, or
    // its 99s would show up in both sums.
    refusing[UiNodeSlot::CastQuery] = vt_UiBoxPanel[4];  // answers 0
    not_a_widget.w.node.vtable = gaddr(refusing);
    hold({&a, &b, &not_a_widget});
    // Preset so the check below can tell a kept cross stretch from one overwritten with 0.
    panel.height.stretch = 7;
    f_00345880(0, gaddr(&panel), 0, 0, sp());
    EXPECT_EQ(panel.width.fixed, 33);
    EXPECT_EQ(panel.width.stretch, 3);
    EXPECT_EQ(panel.height.fixed, 46) << "the largest outer height";
    EXPECT_EQ(panel.height.stretch, 7) << "kept";
    // This runs on the panel the horizontal measure has just filled, so the order matters: the
    // width stretch of 3 is left from that call. The heights add up to 30 + 46 = 76, and the
    // preset 7 gives way to the children's sum of 0.
    f_00347530(0, gaddr(&panel), 0, 0, sp());
    EXPECT_EQ(panel.height.fixed, 76);
    EXPECT_EQ(panel.height.stretch, 0);
    EXPECT_EQ(panel.width.fixed, 20) << "the largest outer width";
    EXPECT_EQ(panel.width.stretch, 3) << "kept";
}

TEST_F(WidgetLayout, ScrollPanelTakesTheRoomAlongItsScrollingAxis) {
    Child content({0, 0}, {300, 0}, {0, 0}, {0, 0}, {900, 0}, {0, 0});
    alignas(8) UiScrollPanel p{};
    p.vertical = 1;
    Slot slot{gaddr(&content.w), 0, 0};
    // The content's 900 goes to contentHeight, while the panel itself asks for 0 fixed and 1
    // stretch. The box around it thus decides how high it gets.
    f_003463ac(gaddr(&p), gaddr(&slot), 0, 0, sp());
    EXPECT_EQ(p.contentWidth.fixed, 300);
    EXPECT_EQ(p.contentHeight.fixed, 900);
    EXPECT_EQ(p.widget.height.fixed, 0);
    EXPECT_EQ(p.widget.height.stretch, 1);
    EXPECT_EQ(p.widget.width.fixed, 300) << "the content's width along the other axis";
}

TEST_F(WidgetLayout, SizeNotificationTakesTheWholeSize) {
    Child w({0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    w.w.x = 9, w.w.y = 9;
    // The two arrays differ in the second word alone: 9 is taken and answered with 1, 15 is
    // refused and leaves the widget as it was. The position is replaced too, from (9, 9) to (0,
    // 0).
    const u32 size[4] = {0, 9, 640, 480}, other[4] = {0, 15, 640, 480};
    EXPECT_EQ(lo32(f_00347b1c(gaddr(&w.w), gaddr(other), 0, 0, sp())), 0u);
    EXPECT_EQ(w.rect(), (std::vector<s32>{9, 9, 0, 0}));
    EXPECT_EQ(lo32(f_00347b1c(gaddr(&w.w), gaddr(size), 0, 0, sp())), 1u);
    EXPECT_EQ(w.rect(), (std::vector<s32>{0, 0, 640, 480}));
}

TEST_F(WidgetLayout, OuterSizeWrapsIn16Bits) {
    // The width sums to 0xFFF0 + 0x20 = 0x10010, which keeps 0x10, and the stretch to 1 + 0xFFFF +
    // 1 = 0x10001, which keeps 1.
    Child w({0xFFF0, 1}, {0x20, 0xFFFF}, {0, 1}, {1, 0}, {2, 0}, {3, 0});
    const UiOuterSize o = widget_outer_size(gaddr(&w.w));
    EXPECT_EQ(o.width.fixed, 0x10);
    EXPECT_EQ(o.width.stretch, 1);
    EXPECT_EQ(o.height.fixed, 6);
}

}  // namespace
