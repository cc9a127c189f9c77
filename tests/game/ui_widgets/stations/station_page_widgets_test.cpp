// The kind icon (one child per station kind shown, drawn only by the icon) and the text labels
// (typed references to their text elements), with their destructors and type tests.
#include "game/ui_widgets/stations/station_page_widgets.h"

#include "../widget_test_util.h"
#include "game/ui_widgets/stations/upgrade_station_data.h"

using namespace wtest;

namespace {

// Constructs icons and labels on small element trees, then checks which child each one shows or
// holds and how reference counts change when it is destroyed. Bound supplies the tree: children
// are added first, seal wraps them in a container, and only then is a widget constructed on it.
// The widget works on its own copy of the child list, so tests look elements up through the widget
// and not through the original layout. Draw calls are captured by a stub that writes into a shared
// list, together with the container's visibility at that moment.
struct Drawn {
    u32 element;
    u32 a1, s0, s1, s2, s3;
    u8 container_visible;
};
std::vector<Drawn> g_drawn;
// While this is 0 the recorder notes 0 for the container, so a test sets it before drawing and
// clears it when the element may be gone.
u32 g_container = 0;

// Records the call instead of drawing. The visibility is read here, during the call, because the
// icon changes it back before it returns.
uint64_t record_draw(u32 e, u32 a1, u32, u32, u32 sp) {
    g_drawn.push_back({e, a1, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), stack_arg(sp, 3),
                       g_container ? ref<UiElement>(g_container).visible : u8(0)});
    return ret(e);
}

// A widget on the global heap, destroyed through its deleting destructor.
u32 new_widget(u32 size) { return lo32(f_0027e7c4(size, 0, 0, 0, sp())); }

struct Bound {
    SharedPtr layout = uitest::new_layout(u"children");
    SharedPtr box{};
    WString name = uitest::text(u"widget");
    // The widget works on its own copy of the child list: element i of that copy.
    static u32 child(u32 widget, u32 i) {
        const UiLayout& l =
            uielem::layout(ref<UiContainer>(ref<WidgetBase>(widget).container.ptr.obj).layout.ptr.obj);
        return ref<SharedSlot>(l.begin + i * sizeof(SharedSlot)).ptr.obj;
    }
    // Children added after this point would come too late for a widget that is constructed on the
    // box.
    void seal() { box = uitest::container(layout, u"box"); }
    // The widget is destroyed by the test before this runs, so only the test's own references are
    // given back here.
    ~Bound() {
        uitest::free_text(name);
        uitest::release(box);
        uitest::release(layout);
    }
};

}  // namespace

TEST(KindIcon, ShowsExactlyTheChildOfTheLastKindAndDrawsOnlyThroughItself) {
    environment();
    Bound b;
    for (int k = 0; k < 6; k++) {
        const u32 c = uitest::add(b.layout, uitest::Kind::Plain, upgrade_station::kKindNames[k]);
        // Every child starts visible, so the empty result after construction proves that the
        // constructor hid them.
        ref<UiElement>(c).visible = 1;
    }
    b.seal();
    const u32 icon = new_widget(KIND_ICON_SIZE);
    f_00091fa0(icon, gaddr(&b.name), 0, gaddr(&b.box), sp());
    u32 children[6];
    static u32 table[UiElementSlot::Count];
    for (u32 k = 0; k < 6; k++) children[k] = Bound::child(icon, k);
    // The children keep their real table entries, copied from child 0, and only Draw is replaced.
    // All six are plain elements, so one table serves them all.
    std::memcpy(table, ptr<u32>(ref<u32>(children[0])), sizeof table);
    table[UiElementSlot::Draw] = ktest::stub_of("kind_icon_draw", record_draw);
    for (u32 c : children) ref<u32>(c) = gaddr(table);
    // Answers the indexes of the visible children, so a single comparison checks both that the
    // right child shows and that no other does.
    auto shown = [&] {
        std::vector<int> v;
        for (int k = 0; k < 6; k++)
            if (ref<UiElement>(children[k]).visible) v.push_back(k);
        return v;
    };
    EXPECT_TRUE(shown().empty()) << "all hidden after construction";
    f_00092808(icon, 3, 0, 0, sp());
    EXPECT_EQ(shown(), std::vector<int>{3});
    f_00092808(icon, 0, 0, 0, sp());
    EXPECT_EQ(shown(), std::vector<int>{0});
    // 6 is one past the last kind and 0xFFFFFFFF is -1 as an unsigned word; neither has a child,
    // so nothing may stay visible.
    for (u32 k : {6u, 0xFFFFFFFFu}) {
        f_00092808(icon, k, 0, 0, sp());
        EXPECT_TRUE(shown().empty()) << k;
    }

    f_00092808(icon, 2, 0, 0, sp());
    const u32 box = ref<WidgetBase>(icon).container.ptr.obj;
    g_container = box;
    g_drawn.clear();
    // The container is hidden beforehand, so an ordinary draw of the tree would skip the icon, and
    // the icon has to show it for the length of its own draw.
    ref<UiElement>(box).visible = 0;
    // Kind 2 is selected, so exactly one child draws. The first argument and the two stack words
    // reach it unchanged, and the fourth stack word it receives is 255.
    f_00091fd0(icon, 0x11, 0x22, 0x33, StackArgs(sp(), {0x44, 0x55}).sp);
    ASSERT_EQ(g_drawn.size(), 1u);
    EXPECT_EQ(g_drawn[0].element, children[2]);
    EXPECT_EQ(g_drawn[0].a1, 0x11u);
    EXPECT_EQ(g_drawn[0].s0, 0x44u);
    EXPECT_EQ(g_drawn[0].s1, 0x55u);
    EXPECT_EQ(g_drawn[0].s3, 255u);
    EXPECT_EQ(g_drawn[0].container_visible, 1) << "shown while the icon draws";
    EXPECT_EQ(ref<UiElement>(box).visible, 0) << "hidden again afterwards";

    // Type test and destruction: the bound element gets its count back.
    EXPECT_EQ(lo32(vcall(icon, WidgetSlot::IsA, StationWidgetId::KindIcon, 0, 0, sp())), 1u);
    // The type test accepts a second id besides the icon's own and refuses that of an unrelated
    // widget.
    EXPECT_EQ(lo32(vcall(icon, WidgetSlot::IsA, 444000, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(icon, WidgetSlot::IsA, StationWidgetId::CountLabel, 0, 0, sp())), 0u);
    // Taken just before the destruction, so the difference counts only the references the icon
    // itself held.
    const s32 before = uitest::uses(b.box);
    vcall(icon, WidgetSlot::DeletingDestructor, 0, 0, 0, sp());
    EXPECT_EQ(uitest::uses(b.box), before - 2) << "the chain's and the container's references";
    g_container = 0;
}

TEST(TextLabels, BindTheirTextElementsAndLeaveOthersEmpty) {
    environment();
    {
        Bound b;
        uitest::add(b.layout, uitest::Kind::Text, u"row_label");
        uitest::add(b.layout, uitest::Kind::Plain, u"row_value");  // not a text element
        b.seal();
        const u32 row = new_widget(STAT_ROW_SIZE);
        f_00095fa0(row, gaddr(&b.name), gaddr(&b.box), 0, sp());
        StatRow& r = ref<StatRow>(row);
        EXPECT_EQ(r.label.ptr.obj, Bound::child(row, 0));
        EXPECT_EQ(uitest::uses(r.label.ptr), 2) << "the list's count and the row's";
        // An element of the right name but the wrong type is not bound. The reference stays empty
        // yet still has a control block, as it does when the element is missing.
        EXPECT_EQ(r.value.ptr.obj, 0u);
        ASSERT_NE(r.value.ptr.ctrl, 0u);
        EXPECT_EQ(lo32(vcall(row, WidgetSlot::IsA, StationWidgetId::StatRow, 0, 0, sp())), 1u);
        // A third reference keeps the count readable after the row is gone: list, row and this one
        // make 3, and the row's departure leaves 2.
        SharedPtr label{};
        widgetshared::copy(label, r.label.ptr);
        vcall(row, WidgetSlot::DeletingDestructor, 0, 0, 0, sp());
        EXPECT_EQ(uitest::uses(label), 2) << "the row's count went back";
        uitest::release(label);
    }
    {
        Bound b;  // no count element at all
        uitest::add(b.layout, uitest::Kind::Text, u"other");
        b.seal();
        const u32 count = new_widget(COUNT_LABEL_SIZE);
        f_00095d24(count, gaddr(&b.name), 0, gaddr(&b.box), sp());
        EXPECT_EQ(ref<CountLabel>(count).text.ptr.obj, 0u);
        EXPECT_NE(ref<CountLabel>(count).text.ptr.ctrl, 0u);
        vcall(count, WidgetSlot::DeletingDestructor, 0, 0, 0, sp());
    }
    {
        Bound b;
        uitest::add(b.layout, uitest::Kind::Text, u"count_text");
        b.seal();
        const u32 count = new_widget(COUNT_LABEL_SIZE);
        f_00095d24(count, gaddr(&b.name), 0, gaddr(&b.box), sp());
        EXPECT_EQ(ref<CountLabel>(count).text.ptr.obj, Bound::child(count, 0));
        // Rules out the case where both sides of the comparison above are 0, which would pass
        // without any binding.
        EXPECT_NE(ref<CountLabel>(count).text.ptr.obj, 0u);
        vcall(count, WidgetSlot::DeletingDestructor, 0, 0, 0, sp());
    }
}
