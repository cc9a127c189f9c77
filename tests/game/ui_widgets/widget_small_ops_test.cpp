// The widgets' short shared operations: element visibility and fades, the named notification,
// the looks of a few classes, type tests, the text block's run, a panel's visible children and
// content operations, and the animated element group.
#include <algorithm>
#include <cmath>

#include "game/gamedata/profile_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

// The environment is set up again before each test, because the widgets and elements built here
// take their memory from the guest allocator.
class WidgetSmallOps : public testing::Test {
protected:
    void SetUp() override { environment(); }
};

// A bare element block whose visible byte and fade can be read back.
struct Bytes {
    // Zeroed at the start, so a visible byte that reads 1 was written by the code under test or by
    // the test itself. The block is long enough for the fields read here: +28, +40 and +84.
    alignas(8) u8 b[256] = {};
    u32 addr() { return gaddr(b); }
    u8& visible() { return b[84]; }
};

// The list outlives a single test, so a test that counts entries clears it first.
std::vector<u32>& heard() {
    static std::vector<u32> v;
    return v;
}
std::u16string g_heard_name;
// Stands in a virtual slot of the listener. The name is turned into a host string during the call,
// because the record belongs to the caller and need not exist afterwards.
uint64_t listener_event(u32, u32 record, u32 notify, u32, u32) {
    heard().push_back(ref<u32>(record + 4));
    heard().push_back(notify);
    g_heard_name = uitest::str(ref<WString>(record + 8));
    return ret(1);
}

}  // namespace

TEST_F(WidgetSmallOps, ShowingAndFadingTheBoundElement) {
    TestWidget none({}, 0, 0, 10, 10);
    EXPECT_EQ(lo32(f_000dca04(none.addr(), 1, 0, 0, sp())), none.addr()) << "no element: nothing to show";
    SharedPtr layout = uitest::new_layout(u"children");
    SharedPtr box = uitest::container(layout, u"box");
    TestWidget w({}, 0, 0, 10, 10);
    w.base().container.ptr = box;
    // Both directions are tried: the byte has to follow the argument back to 0 as well as up to 1.
    for (u8 on : {0, 1, 0}) {
        f_000dca04(w.addr(), on, 0, 0, sp());
        EXPECT_EQ(ref<UiElement>(box.obj).visible, on);
    }
    // Floats travel as raw bits in integer registers, hence fbits. The fade lands in the layout
    // that holds the box's children, at +36, not in the box itself.
    f_000dd0a8(w.addr(), fbits(0.25f), 0, 0, sp());
    EXPECT_EQ(ref<float>(layout.obj + 36), 0.25f);
    // The fade of a set of references: visual elements only, empty slots skipped.
    SharedPtr visual = uitest::make(uitest::Kind::Visual), plain = uitest::make(uitest::Kind::Element);
    // The widget sees this as a begin pointer at +88 and an end pointer one past the last
    // reference at +92. The empty slot sits in the middle, so a loop that stopped there or
    // followed it would show up.
    std::vector<ElementRef> refs = {{visual, 0}, {{0, 0}, 0}, {plain, 0}};
    w.at<u32>(88) = gaddr(refs.data());
    w.at<u32>(92) = gaddr(refs.data() + refs.size());
    const float before = ref<float>(plain.obj + 112);
    f_000df0f4(w.addr(), fbits(0.5f), 0, 0, sp());
    EXPECT_EQ(ref<UiVisualElement>(visual.obj).opacity, 0.5f);
    EXPECT_EQ(ref<float>(plain.obj + 112), before) << "not a visual element";
    // The widget's bytes hold a plain copy of the pointer and no count of their own. Clearing it
    // first leaves nothing pointing at the box once it is released.
    w.base().container.ptr = {0, 0};
    for (SharedPtr* p : {&visual, &plain, &box, &layout}) uitest::release(*p);
}

TEST_F(WidgetSmallOps, TheNotificationGoesOutOnlyWhenNotificationsAreOn) {
    static u32 table[8];
    // The same stub fills each slot, so the call is recorded whichever slot the widget picks.
    for (u32& s : table) s = ktest::stub_of("small_ops_listener", listener_event);
    u32 listener[4] = {gaddr(table)};
    TestWidget w({}, 0, 0, 10, 10);
    w.base().name = uitest::text(u"the_button");
    w.base().listener = gaddr(listener);
    heard().clear();
    f_000deeb8(w.addr(), 0, 0, 0, sp());
    EXPECT_TRUE(heard().empty()) << "notify byte 0";
    // As a signed byte 0xFF is -1, which widens to 0xFFFFFFFF in the register; an unsigned read
    // would arrive as 0x000000FF.
    w.base().notify = 0xFF;
    f_000deeb8(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(heard(), (std::vector<u32>{1009, 0xFFFFFFFFu})) << "the notify byte is passed signed";
    EXPECT_EQ(g_heard_name, u"the_button");
    EXPECT_EQ(uitest::str(w.base().name), u"the_button") << "the record held a copy";
    uitest::free_text(w.base().name);
}

TEST_F(WidgetSmallOps, LooksOfTheFlaggedAndTheTwoModeWidgets) {
    Bytes e[6];
    TestWidget w({}, 0, 0, 10, 10);
    const u32 flagged[4] = {196, 208, 220, 232};
    for (u32 i = 0; i < 4; i++) w.at<u32>(flagged[i]) = e[i].addr();
    struct Flag {
        u8 flag;
        u8 shown[4];
    } flags[] = {{0, {1, 0, 1, 1}}, {1, {1, 1, 0, 1}}, {2, {1, 1, 0, 1}}};
    // Flags 1 and 2 must look alike: the byte is tested for being non-zero, not for a certain
    // value. Elements 1 and 2 trade places while 0 and 3 stay shown.
    for (const Flag& c : flags) {
        w.at<u8>(340) = c.flag;
        f_000dcaec(w.addr(), 0, 0, 0, sp());
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(e[i].visible(), c.shown[i]) << int(c.flag) << i;
    }
    TestWidget m({}, 0, 0, 10, 10);
    const u32 slots[5] = {188, 200, 212, 224, 284};
    for (u32 i = 0; i < 5; i++) m.at<u32>(slots[i]) = e[i].addr();
    struct Mode {
        u32 mode;
        u8 shown[5];
    } modes[] = {{1, {1, 0, 1, 0, 1}}, {0, {0, 1, 0, 1, 0}}, {2, {0, 1, 0, 1, 0}}};
    // Going from mode 1 to mode 0 flips all five bytes, so a byte left over from the flagged
    // widget or the step before cannot pass for a written one. Mode 2 gives the same look as mode
    // 0.
    for (const Mode& c : modes) {
        f_000dcd98(m.addr(), c.mode, 0, 0, sp());
        for (u32 i = 0; i < 5; i++) EXPECT_EQ(e[i].visible(), c.shown[i]) << c.mode << i;
    }
    m.at<u32>(200) = 0;
    f_000dcd98(m.addr(), 0, 0, 0, sp());  // an empty slot is skipped
}

TEST_F(WidgetSmallOps, TypeTestsAnswerTheirOwnIdTheirTwoBasesAndTheRoot) {
    // d1 and d2 are the distances from a class's own id down to its two bases. With 2 and 55, a
    // class with id N must also answer to N - 2 and N - 55.
    struct Case {
        fn_t test;
        u32 d1, d2;
    } cases[] = {{f_000df29c, 2, 55}, {f_000df2e4, 3, 56}, {f_000df32c, 1, 24}, {f_000df374, 2, 25},
                 {f_000df3bc, 3, 26}, {f_000df404, 1, 54}, {f_000e0734, 4, 57}, {f_000e077c, 4, 27}};
    std::vector<u32> owns;
    for (const Case& c : cases) {
        // The result is a pair of registers: the answer in the low word and the id that was asked
        // in the high word.
        EXPECT_EQ(lo32(c.test(0, WidgetTypeId::Root, 0, 0, sp())), 1u);
        EXPECT_EQ(hi32(c.test(0, 12345, 0, 0, sp())), 12345u) << "the id comes back";
        // Find the class's own id: the one id in its range whose bases answer too.
        u32 own = 0;
        // The own id is searched for rather than written down. The root is excluded because each
        // test answers to it too, and the loop ends at the first match.
        for (u32 id = 440000; id < 460000 && !own; id++)
            if (lo32(c.test(0, id, 0, 0, sp())) && lo32(c.test(0, id - c.d1, 0, 0, sp())) &&
                lo32(c.test(0, id - c.d2, 0, 0, sp())) && id != WidgetTypeId::Root)
                own = id;
        ASSERT_NE(own, 0u);
        owns.push_back(own);
        // The id just below the nearer base must be refused, which shows that single ids are
        // compared and not a range. It never meets the second base, since d2 is more than d1 + 1
        // in each case.
        EXPECT_EQ(lo32(c.test(0, own - c.d1 - 1, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(c.test(0, 882000, 0, 0, sp())), 0u) << "not an entity class";
    }
    // std::unique drops only neighbouring duplicates, so the ids are sorted first; an unchanged
    // end means there were none.
    std::sort(owns.begin(), owns.end());
    EXPECT_EQ(std::unique(owns.begin(), owns.end()), owns.end()) << "every class has its own id";
}

namespace {

// A panel (the screens' panel class) over a content widget (the root class), the panel's window
// and the content's children measured by rectangle elements.
struct PanelFixture {
    TestWidget panel{{}, 0, 0, 320, 80};
    TestWidget content{{}, 0, 0, 0, 0};
    RectElement window;
    // Guest code keeps raw addresses of these objects. The children are held by pointer so that
    // growth of the vector does not move them, and sizes gets its full length in the constructor
    // for the same reason.
    std::vector<std::unique_ptr<TestWidget>> children;
    std::vector<RectElement> sizes;
    std::vector<ElementRef> slots;
    explicit PanelFixture(u32 n, float child_width = 100) : sizes(n) {
        panel.base().vtable = gaddr(screens::vt_ScreenWidget);
        panel.at<u32>(88) = window.addr();
        content.base().vtable = gaddr(screens::vt_WidgetBase);
        panel.at<SharedPtr>(124) = {content.addr(), gaddr(block)};
        // Words 1 and 2 are the use and weak counts at +4 and +8. The constructor body runs after
        // the member initialisers, so these values are not overwritten although block is declared
        // further down.
        block[1] = block[2] = 100;  // counts that never reach zero here
        for (u32 i = 0; i < n; i++) {
            children.push_back(std::make_unique<TestWidget>(std::vector<u32>{}, 0, 0, child_width, 10));
            children.back()->at<u32>(196) = sizes[i].addr();
            slots.push_back({{children.back()->addr(), 0}, 0});
        }
        // Taken after the loop, because push_back may move the slots while they are being added.
        content.at<u32>(96) = gaddr(slots.data());
        content.at<u32>(100) = gaddr(slots.data() + slots.size());
    }
    u32 block[8] = {0, 0, 0, 0x00100000, 0, 0, 0, 0};
    // Turns a guest address inside the slots into an index; a reference takes 12 bytes. The end
    // address gives the number of children.
    u32 slot(u32 a) { return (a - gaddr(slots.data())) / 12; }
};

}  // namespace

TEST_F(WidgetSmallOps, VisibleChildrenOfAScrollingRow) {
    // Ten children of width 100 stand in a row. The first is the scrolled distance over 100, kept
    // within 0 to 9: -250 gives 2, 40 gives 0, -5000 gives 9. The ends agree with first + window /
    // 100 rounded up + 1, capped at 10: for -250 and 320 that is 2 + 4 + 1 = 7, for -200 and 300
    // it is 2 + 3 + 1 = 6.
    struct Case {
        s32 offset;
        float window;
        u32 first, end;
    } cases[] = {
        {-250, 320, 2, 7}, {40, 320, 0, 5}, {-5000, 320, 9, 10}, {-850, 320, 8, 10}, {-200, 300, 2, 6}};
    for (const Case& c : cases) {
        PanelFixture f(10);
        f.panel.at<s32>(156) = c.offset;
        // The window element answers the parent rectangle it is given, so the parent's width
        // becomes the window's width.
        f.panel.base().parent[2] = c.window;
        EXPECT_EQ(f.slot(lo32(f_000e0adc(f.panel.addr(), 0, 0, 0, sp()))), c.first) << c.offset;
        EXPECT_EQ(f.slot(lo32(f_000e0c00(f.panel.addr(), 0, 0, 0, sp()))), c.end)
            << c.offset << " " << c.window;
    }
    // Without children both ends must be the same address, so that a walk from one to the other
    // does nothing.
    PanelFixture empty(0);
    EXPECT_EQ(lo32(f_000e0adc(empty.panel.addr(), 0, 0, 0, sp())),
              lo32(f_000e0c00(empty.panel.addr(), 0, 0, 0, sp())));
}

TEST_F(WidgetSmallOps, ContentWordReachesOnlyTheContentOfAPanel) {
    PanelFixture f(0);
    f_000e0a1c(f.panel.addr(), 0x1234, 0, 0, sp());
    EXPECT_EQ(f.content.at<u32>(108), 0x1234u);
    // A widget that is not a panel has no content to reach: its word +124 is not followed.
    TestWidget button({}, 0, 0, 10, 10);
    button.base().vtable = gaddr(screens::vt_ButtonWidget);
    // A deliberate trap: if the class were not checked first, 0x9999 would land in the content and
    // replace 0x1234.
    button.at<u32>(124) = f.content.addr();
    f_000e0a1c(button.addr(), 0x9999, 0, 0, sp());
    f_000de5a0(button.addr(), 0, 0, 0, sp());
    EXPECT_EQ(f.content.at<u32>(108), 0x1234u);
}

TEST_F(WidgetSmallOps, TheTextBlockBuildsANewRunForEveryText) {
    SharedPtr children = uitest::new_layout(u"children");
    const u32 area = uitest::add(children, uitest::Kind::Rect, u"text_area");
    // Chosen to tell truncation from its neighbours: rounding would turn 10.9 into 11, and
    // rounding down would turn -0.5 into -1.
    uitest::add_point(area, 10.9f, -0.5f);
    uitest::add_point(area, 110.0f, 20.0f);
    SharedPtr box = uitest::container(children, u"block");
    SharedPtr text = uitest::make(uitest::Kind::Text);
    TestWidget w({}, 0, 0, 200, 50);
    w.base().container.ptr = box;
    w.at<u32>(92) = text.obj;
    // The run's slot starts as a proper empty shared pointer, as the block replaces whatever it
    // holds when a text is set.
    w.at<SharedPtr>(104) = uielem::empty_shared(sp());
    WString t = uitest::text(u"hello");
    f_000de360(w.addr(), gaddr(&t), 0, 0, sp());
    EXPECT_EQ(uitest::str(ref<UiTextElement>(text.obj).text), u"hello");
    const SharedPtr first = w.at<SharedPtr>(104);
    ASSERT_NE(first.obj, 0u);
    const UiTextNode& run = ref<UiTextNode>(first.obj);
    EXPECT_EQ(uitest::str(run.text), u"hello") << "the run shows the element's display text";
    EXPECT_EQ(run.box[0], 10) << "edges truncate toward zero";
    EXPECT_EQ(run.box[1], 0);
    EXPECT_EQ(run.alignment[0], 1);
    EXPECT_EQ(run.alignment[1], 3);
    f_000de360(w.addr(), gaddr(&t), 0, 0, sp());
    // Only addresses are compared. The saved pointer is a plain copy without a count, so the old
    // run, and the reference to it above, must not be read after this second call.
    EXPECT_NE(w.at<SharedPtr>(104).obj, first.obj) << "the same text still builds a new run";
    // The widget is bare test memory with no destructor to drop the last run, so the test releases
    // it.
    widgetshared::release(w.addr() + 104, WidgetSlot::DeletingDestructor, sp());
    w.base().container.ptr = {0, 0};
    uitest::free_text(t);
    for (SharedPtr* p : {&text, &box, &children}) uitest::release(*p);
}

TEST_F(WidgetSmallOps, AnimatedGroupTicksValuesAndDrawsAtItsOwnPositions) {
    Bytes e[2];
    // Static because the stubs are plain functions and cannot capture locals. An entry holds the
    // element, x and y, where y comes as the first stack argument.
    static std::vector<std::array<u32, 3>> drawn;
    struct D {
        static uint64_t draw(u32 el, u32, u32, u32 x, u32 sp) {
            drawn.push_back({el, x, stack_arg(sp, 0)});
            return ret(el);
        }
        static uint64_t nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
    };
    static u32 element_table[20];
    for (u32& s : element_table) s = ktest::stub_of("group_element", D::nothing);
    element_table[3] = ktest::stub_of("group_element_draw", D::draw);
    for (Bytes& b : e) ref<u32>(b.addr()) = gaddr(element_table);
    // A third slot and value lie past the list's end: no tick may touch them.
    std::vector<ElementRef> slots = {{{e[0].addr(), 0}, 0}, {{e[1].addr(), 0}, 0}, {{0, 0}, 0}};
    // The third value is a guard: with rate 1 a tick of 100 would carry it from 7 to 107.
    float v[3] = {1.0f, 2.0f, 7.0f}, rate[3] = {0.5f, -1.0f, 1.0f}, xs[2] = {10, 20}, ys[2] = {30, 40};
    TestWidget g({}, 0, 0, 10, 10);
    static u32 group_table[14];
    // A copy of the root class's table in which slot 9 alone is replaced, so the group keeps its
    // inherited behaviour and the shared table stays untouched.
    std::memcpy(group_table, screens::vt_WidgetBase, sizeof group_table);
    static std::vector<float> passed;
    struct G {
        static uint64_t slot9(u32 r0, u32 value, u32, u32, u32) {
            passed.push_back(asf(value));
            return ret(r0);
        }
    };
    group_table[9] = ktest::stub_of("group_slot9", G::slot9);
    g.base().vtable = gaddr(group_table);
    g.at<u32>(88) = gaddr(slots.data());
    g.at<u32>(92) = gaddr(slots.data() + 2);
    g.at<u32>(104) = gaddr(v);
    g.at<u32>(120) = gaddr(rate);
    g.at<u32>(136) = gaddr(xs);
    g.at<u32>(152) = gaddr(ys);
    UiInputEvent tick{0, UiEventKind::Tick, 0, 0, 0, 0};
    EXPECT_EQ(lo32(f_000dc744(g.addr(), gaddr(&tick), 0, 0, sp())), 0u);
    EXPECT_EQ(ref<float>(e[0].addr() + 28), 1.0f) << "no time, no change";
    EXPECT_EQ(e[0].b[40], 1) << "but marked";
    // For a tick, x carries the elapsed time. Each value grows by rate times time: 1 + 0.5 * 100 =
    // 51 and 2 - 1 * 100 = -98.
    tick.x = 100;
    f_000dc744(g.addr(), gaddr(&tick), 0, 0, sp());
    EXPECT_EQ(v[0], 51.0f);
    EXPECT_EQ(v[1], -98.0f);
    EXPECT_EQ(ref<float>(e[1].addr() + 28), -98.0f);
    EXPECT_EQ(v[2], 7.0f) << "nothing past the list's end";
    tick.x = 5000;
    f_000dc744(g.addr(), gaddr(&tick), 0, 0, sp());
    f_000dc744(g.addr(), gaddr(&tick), 0, 0, sp());
    // Four ticks with times 0, 100, 5000 and 5000 make four calls of slot 9. The third exceeds the
    // second, and the fourth repeats the third.
    ASSERT_EQ(passed.size(), 4u);
    EXPECT_LT(passed[1], passed[2]);
    EXPECT_EQ(passed[2], passed[3]) << "the group value stays at its cap";
    UiInputEvent down{0, UiEventKind::Down, 0, 0, 0, 0};
    f_000dc744(g.addr(), gaddr(&down), 0, 0, sp());
    EXPECT_EQ(passed.size(), 4u) << "only ticks";
    drawn.clear();
    // The position 500, 600 is far from the stored ones, so adding it or using it instead would
    // change the recorded x and y.
    f_000dc684(g.addr(), 0, 0, fbits(500.0f), StackArgs(sp(), {fbits(600.0f), 0, 0}).sp);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(asf(drawn[0][1]), 10.0f);
    EXPECT_EQ(asf(drawn[1][2]), 40.0f) << "the group's own position is not used";
}

TEST_F(WidgetSmallOps, TheUnlockableEntryButtonShowsItsLockFromTheEntry) {
    Bytes e[12];
    // Element i hangs at 204 + 12 * i, so e[2] is the one at 228 and e[3] the one at 240.
    const u32 slots[12] = {204, 216, 228, 240, 252, 264, 276, 288, 300, 312, 324, 336};
    // Three states: an unlocked entry shows 240, a locked one shows neither, and a missing entry
    // shows 228. Without an entry there is no lock state to read, so that case is listed once.
    struct Case {
        bool entry, unlocked;
        u8 at228, at240;
    } cases[] = {{true, true, 0, 1}, {true, false, 0, 0}, {false, false, 1, 0}};
    for (const Case& c : cases) {
        TestWidget b({}, 0, 0, 10, 10);
        for (u32 i = 0; i < 12; i++) {
            b.at<u32>(slots[i]) = e[i].addr();
            // Everything starts shown, so each 0 expected below must come from the call hiding the
            // element.
            e[i].visible() = 1;
        }
        UnlockEntry entry{};
        entry.unlocked = c.unlocked;
        b.at<u32>(348) = c.entry ? gaddr(&entry) : 0;
        f_000dbf28(b.addr(), 0, 0, 0, sp());
        EXPECT_EQ(e[0].visible() & e[1].visible(), 1) << "the base look";
        EXPECT_EQ(e[2].visible(), c.at228) << c.entry << c.unlocked;
        EXPECT_EQ(e[3].visible(), c.at240) << c.entry << c.unlocked;
        for (u32 i : {4u, 5u, 6u, 7u, 8u, 11u}) EXPECT_EQ(e[i].visible(), 0) << i;
    }
}

TEST_F(WidgetSmallOps, AHiddenElementIsShownOnlyWhileItIsDrawn) {
    SharedPtr layout = uitest::new_layout(u"children");
    SharedPtr box = uitest::container(layout, u"box");
    TestWidget w({}, 0, 0, 10, 10);
    w.base().container.ptr = box;
    ref<UiElement>(box.obj).visible = 0;
    // Zeroed bytes are enough for a renderer here, since the box has no children to draw.
    Bytes renderer;
    f_000dca58(w.addr(), renderer.addr(), 0, fbits(0.0f),
               StackArgs(sp(), {fbits(0.0f), fbits(10.0f), fbits(10.0f)}).sp);
    EXPECT_EQ(ref<UiElement>(box.obj).visible, 0);
    TestWidget none({}, 0, 0, 10, 10);
    f_000dca58(none.addr(), renderer.addr(), 0, 0, StackArgs(sp(), {0, 0, 0}).sp);  // nothing to draw
    w.base().container.ptr = {0, 0};
    uitest::release(box);
    uitest::release(layout);
}

TEST_F(WidgetSmallOps, TheOverlayPanelLaysItsImageOverTheContentWithTheFadeOfItsElement) {
    const u32 r = scene::allocate_object(sizeof(Renderer2D), sp());
    f_003559c8(r, 0, 0, 0, sp());
    // The end pointer is one past the last state, so the current one lies one state before it. It
    // is looked up anew on each call because the stack may move as it grows.
    auto current = [&] {
        return ref<Renderer2DState>(ref<Renderer2D>(r).states.end - sizeof(Renderer2DState));
    };
    PanelFixture f(0);
    SharedPtr fade_layout = uitest::new_layout(u"fade_children");
    SharedPtr fade = uitest::container(fade_layout, u"overlay_fade");
    SharedPtr children = uitest::new_layout(u"panel_children");
    uitest::append(children, fade);
    SharedPtr box = uitest::container(children, u"panel");
    f.panel.base().container.ptr = box;
    RectElement area;
    f.panel.at<u32>(176) = area.addr();
    // The depth is kept as a byte difference rather than an address, so it still compares when the
    // storage moves.
    const u32 matrices = ref<Renderer2D>(r).matrices.end - ref<Renderer2D>(r).matrices.begin;
    const s32 blend = current().blend_mode;
    f_000dd490(f.panel.addr(), r, 0, fbits(0.0f),
               StackArgs(sp(), {fbits(0.0f), fbits(320.0f), fbits(80.0f)}).sp);
    EXPECT_EQ(current().blend_mode, blend) << "no image: drawn as a plain panel";
    ImageFrame frame{};
    frame.width = frame.height = 8;
    frame.u1 = frame.v1 = 1.0f;
    f.panel.at<u32>(200) = gaddr(&frame);
    // The fade becomes the top byte of a white colour, truncated: 0.5 * 255 = 127.5 gives 0x7F.
    struct Case {
        float fade;
        u32 colour;
    } cases[] = {{0.0f, 0x00FFFFFFu}, {0.5f, 0x7FFFFFFFu}, {1.0f, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        // The same word at +36 that the fade operation writes in the first test, here of the
        // layout inside the overlay's fade element.
        ref<float>(fade_layout.obj + 36) = c.fade;
        f_000dd490(f.panel.addr(), r, 0, fbits(0.0f),
                   StackArgs(sp(), {fbits(0.0f), fbits(320.0f), fbits(80.0f)}).sp);
        EXPECT_EQ(current().colour, c.colour) << "even a transparent overlay is drawn: " << c.fade;
        EXPECT_EQ(current().blend_mode, 64);
        EXPECT_EQ(ref<Renderer2D>(r).matrices.end - ref<Renderer2D>(r).matrices.begin, matrices)
            << "the matrix is pushed and popped";
    }
    f.panel.base().container.ptr = {0, 0};
    f_00355150(r, 0, 0, 0, sp());
    for (SharedPtr* p : {&box, &children, &fade, &fade_layout}) uitest::release(*p);
}
