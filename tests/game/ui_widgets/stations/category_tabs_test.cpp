// The category page: one tab per usable station kind made from the template, the first one on
// and the station switched to its kind; taps select a tab exclusively, drags beyond the
// threshold cancel pending presses, and the tab at a scroll position.
#include "../widget_test_util.h"
#include "game/screens/widget_classes.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/stations/upgrade_station_data.h"
#include "station_fixture.h"

using namespace stationtest;

namespace {

// Builds a category page over a layout made by hand. The page takes its tabs from a template
// inside the list, so the constructor nests from the inside out: tab children, template, list,
// page box. The accessors read the finished page by byte offset: the list at 176, its tab slots of
// 12 bytes from the address at 96, a tab's kind at 192.
struct PageRig {
    Rig rig;
    FakeWeapon w0, w3;
    SharedPtr page_layout = uitest::new_layout(u"page_children");
    SharedPtr box{};
    u32 page = 0;
    PageRig() {
        wtest::environment();
        rig.arm(0, w0);
        rig.arm(3, w3);
        // Kind 2 gets no tab with these weapons, so the station can only end at kind 0 if the page
        // switches it.
        rig.s().kind = 2;
        SharedPtr tab_layout = uitest::new_layout(u"tab_children");
        // This rectangle and the template are both 100 by 50. Three tabs then span x 0 to 300,
        // which every position in the tests below counts on.
        const u32 size = uitest::add(tab_layout, uitest::Kind::Rect, u"tab_size");
        uitest::add_point(size, 0, 0);
        uitest::add_point(size, 100, 50);
        for (const char16_t* n : {u"tab_on", u"tab_off"}) uitest::add(tab_layout, uitest::Kind::Rect, n);
        for (const char16_t* n : {u"tab_on_text", u"tab_off_text"})
            uitest::add(tab_layout, uitest::Kind::Text, n);
        for (int k = 0; k < 6; k++)
            uitest::add(tab_layout, uitest::Kind::Rect, upgrade_station::kKindNames[k]);
        SharedPtr templ = uitest::container(tab_layout, u"category_tab");
        // Starts visible, so that a template found hidden after construction was hidden by the
        // page.
        ref<UiElement>(templ.obj).visible = 1;
        uitest::add_point(templ.obj, 0, 0);  // the tabs' buttons resolve their rectangles through it
        uitest::add_point(templ.obj, 100, 50);
        SharedPtr list_layout = uitest::new_layout(u"list_children");
        uitest::append(list_layout, templ);
        SharedPtr list = uitest::container(list_layout, u"category_list");
        uitest::append(page_layout, list);
        // The panel's window element, which the scroll bars are laid out from.
        const u32 window = uitest::add(page_layout, uitest::Kind::Rect, screens::WidgetNames::kScreenElement);
        uitest::add_point(window, 0, 0);
        uitest::add_point(window, 300, 50);
        for (SharedPtr* p : {&templ, &list, &list_layout, &tab_layout}) uitest::release(*p);
        box = uitest::container(page_layout, u"page");
        uitest::add_point(box.obj, 0, 0);
        uitest::add_point(box.obj, 300, 50);
        page = lo32(f_0027e7c4(188, 0, 0, 0, sp()));
        const u32 name = rig.text(u"category_page");
        const StackArgs stack(sp(), {rig.station});
        f_00099878(page, name, 0, gaddr(&box), stack.sp);
    }
    ~PageRig() {
        // The page goes first, through its own deleting destructor, while the box and the layout
        // it was built from are still held.
        vcall(page, WidgetSlot::DeletingDestructor, 0, 0, 0, sp());
        uitest::release(box);
        uitest::release(page_layout);
    }
    u32 list() { return ref<u32>(page + 176); }
    u32 count() { return ref<u32>(list() + 112); }
    u32 tab(u32 i) { return ref<u32>(ref<u32>(list() + 96) + 12 * i); }
    s32 kind(u32 i) { return ref<s32>(tab(i) + 192); }
    s32& state(u32 i) { return ref<ButtonWidget>(tab(i)).state; }
    // The tabs' own input handling is the button's: here it records what reaches each tab.
    void record_tab_input() {
        static u32 table[14];
        // Only the input slot is replaced; the other slots keep the real functions, the destructor
        // among them. The table is static because the tabs point at it until the page is
        // destroyed.
        std::memcpy(table, vt_CategoryTab, sizeof table);
        table[WidgetSlot::HandleEvent] = ktest::stub_of("category_tab_input", record_input);
        for (u32 i = 0; i < count(); i++) ref<u32>(tab(i)) = gaddr(table);
    }
    static uint64_t record_input(u32 tab, u32 event, u32, u32, u32) {
        forwarded().push_back({tab, ref<UiInputEvent>(event)});
        return ret(1);
    }
    struct Forwarded {
        u32 tab;
        UiInputEvent e;
    };
    // Static because the stub is a plain function that knows no rig. The records outlive a test,
    // so a test clears them before it counts.
    static std::vector<Forwarded>& forwarded() {
        static std::vector<Forwarded> v;
        return v;
    }
    void send(s32 kind, s32 x) {
        UiInputEvent e{0, kind, x, 10, 0, 0};
        EXPECT_EQ(lo32(f_00094204(list(), gaddr(&e), 0, 0, sp())), 0u) << "never consumed";
    }
    // Returns a bit for each kind icon that shows in tab i, looked up by name through the tab's
    // container: kind 3 alone gives 8. An icon that is not found counts as hidden.
    u32 kind_icons_shown(u32 i) {
        u32 mask = 0;
        const u32 children = ref<UiContainer>(ref<WidgetBase>(tab(i)).container.ptr.obj).layout.ptr.obj;
        for (u32 k = 0; k < 6; k++) {
            WString n = uitest::text(upgrade_station::kKindNames[k]);
            SharedPtr e{};
            f_0031b704(gaddr(&e), children, gaddr(&n), 0, sp());
            if (e.obj && ref<UiElement>(e.obj).visible) mask |= 1u << k;
            uitest::release(e);
            uitest::free_text(n);
        }
        return mask;
    }
};

}  // namespace

TEST(CategoryPage, OneTabPerUsableKindTheFirstOneOn) {
    PageRig r;
    // Kinds 0, 3 and 5 have tabs and 1, 2 and 4 have none, so from the second tab on a tab's
    // position differs from its kind.
    ASSERT_EQ(r.count(), 3u);
    EXPECT_EQ(r.kind(0), 0);
    EXPECT_EQ(r.kind(1), 3);
    EXPECT_EQ(r.kind(2), 5);
    EXPECT_EQ(r.rig.s().kind, 0) << "the station takes the first tab's kind";
    EXPECT_EQ(r.state(0), ButtonState::On);
    EXPECT_EQ(r.state(1), ButtonState::Idle);
    EXPECT_EQ(r.kind_icons_shown(1), 1u << 3) << "exactly the kind-3 icon";
    EXPECT_EQ(ref<WidgetBase>(r.list()).listener, r.rig.station);
    const u32 on_text = ref<u32>(r.tab(1) + 232), off_text = ref<u32>(r.tab(1) + 244);
    ASSERT_NE(on_text, 0u);
    EXPECT_NE(uitest::str(ref<UiTextElement>(on_text).text).find(u"weapon4"), std::u16string::npos);
    EXPECT_EQ(uitest::str(ref<UiTextElement>(on_text).text), uitest::str(ref<UiTextElement>(off_text).text));
    const u32 templ = ref<u32>(r.list() + 116);
    ASSERT_NE(templ, 0u);
    EXPECT_EQ(ref<UiElement>(templ).visible, 0) << "the template stays hidden";
    EXPECT_EQ(lo32(f_00091b70(r.list(), 0, 0, 0, sp())), 300u);
    EXPECT_EQ(lo32(f_00091a68(r.tab(0), 0, 0, 0, sp())), 100u);
}

TEST(CategoryPage, TapsSelectOneTabAndDragsCancelPresses) {
    PageRig r;
    r.record_tab_input();
    PageRig::forwarded().clear();
    // An up that leaves tab 2 on switches the others off and the station to its kind.
    r.state(0) = r.state(1) = r.state(2) = ButtonState::On;
    // With tabs 100 wide, x 250 is tab 2 (250 / 100) at its own x 50 (250 - 200). The recorder
    // changes no state, so tab 2 is still On after its up and counts as the chosen one.
    r.send(UiEventKind::Down, 250);
    r.send(UiEventKind::Up, 250);
    ASSERT_EQ(PageRig::forwarded().size(), 2u);
    EXPECT_EQ(PageRig::forwarded()[0].tab, r.tab(2));
    EXPECT_EQ(PageRig::forwarded()[0].e.kind, UiEventKind::Down);
    EXPECT_EQ(PageRig::forwarded()[1].e.kind, UiEventKind::Up);
    EXPECT_EQ(PageRig::forwarded()[1].e.x, 50) << "in the tab's own coordinates";
    EXPECT_EQ(PageRig::forwarded()[1].e.y, 10);
    EXPECT_EQ(r.state(2), ButtonState::On);
    EXPECT_EQ(r.state(0), ButtonState::Idle);
    EXPECT_EQ(r.state(1), ButtonState::Idle);
    // The page keeps the tab's position, 2, while the station gets the tab's kind, 5.
    EXPECT_EQ(ref<s32>(r.page + 184), 2);
    EXPECT_EQ(r.rig.s().kind, 5);

    // A move exactly at the threshold does not drag; beyond it the pressed tab is let go.
    r.send(UiEventKind::Down, 0);
    // The recorder replaces the button's own input, so the pressed state has to be put in by hand
    // after the down.
    r.state(0) = ButtonState::Arming;
    r.send(UiEventKind::Move, 10);
    EXPECT_EQ(r.state(0), ButtonState::Arming);
    r.send(UiEventKind::Move, 11);
    EXPECT_EQ(r.state(0), ButtonState::Idle);
    r.state(1) = ButtonState::Disarming;
    r.send(UiEventKind::Move, 150);
    EXPECT_EQ(r.state(1), ButtonState::On) << "a drag keeps a tab that was on";
    // Out of the row: x = 300 and x = -150 reach no tab.
    r.state(2) = ButtonState::Arming;
    PageRig::forwarded().clear();
    // The move is 50 from the down, far beyond the threshold, yet tab 2 keeps its press: both 300
    // / 100 and 350 / 100 give position 3, and the last tab is 2.
    r.send(UiEventKind::Down, 300);
    r.send(UiEventKind::Move, 350);
    EXPECT_EQ(r.state(2), ButtonState::Arming);
    r.send(UiEventKind::Down, -10);  // truncation toward zero: tab 0 at x -10
    ASSERT_EQ(PageRig::forwarded().size(), 1u);
    EXPECT_EQ(PageRig::forwarded()[0].tab, r.tab(0));
    EXPECT_EQ(PageRig::forwarded()[0].e.x, -10);
    // The tab that was on, let go by its up, is switched on again, and the list's listener hears
    // a named notification: a record of the named-event class (whose destructor frees the name),
    // not a touch event.
    static u32 listener_table[3];
    struct Heard {
        s32 code = 0;
        u32 destructor = 0;
        std::u16string name;
        int count = 0;
    };
    static Heard heard;
    heard = {};
    listener_table[2] =
        ktest::stub_of("category_list_listener", [](u32, u32 record, u32, u32, u32) -> uint64_t {
            heard.code = ref<s32>(record + 4);
            heard.destructor = ref<u32>(ref<u32>(record));
            // The name is copied out during the call, because the record's destructor frees it
            // afterwards.
            heard.name = uitest::str(ref<WString>(record + 8));
            heard.count++;
            return ret(1);
        });
    u32 listener[1] = {gaddr(listener_table)};
    ref<WidgetBase>(r.list()).listener = gaddr(listener);
    ref<WidgetBase>(r.list()).notify = 1;
    r.state(1) = ButtonState::Disarming;
    r.send(UiEventKind::Up, 120);
    EXPECT_EQ(r.state(1), ButtonState::On);
    ASSERT_EQ(heard.count, 1);
    EXPECT_EQ(heard.code, UiEventKind::Named);
    EXPECT_FALSE(heard.name.empty());
    EXPECT_EQ(heard.destructor, img(guest_addr_of(f_0006eb40))) << "the named-event record class";
    // The listener is a local array that ends before the rig does, so the list must forget it
    // before the page is destroyed.
    ref<WidgetBase>(r.list()).listener = 0;
}

TEST(CategoryPage, TheTabAtTheScrollPositionAndTheReset) {
    PageRig r;
    const u32 begin = ref<u32>(r.list() + 96);
    struct Case {
        s32 offset;
        u32 slot;
    } cases[] = {{-250, 2}, {40, 0}, {-1000, 2}, {0, 0}, {-99, 0}, {-100, 1}};
    // The position is the negated offset divided by the tab width, held to 0 to 2: -99 gives 0,
    // -100 gives 1, -1000 would give 10 and ends at 2, and 40 ends at 0. The result is the address
    // of the slot, not of the tab.
    for (const Case& c : cases) {
        ref<s32>(r.page + 156) = c.offset;
        EXPECT_EQ(lo32(f_00092fc8(r.page, 0, 0, 0, sp())), begin + 12 * c.slot) << c.offset;
    }
    ref<s32>(r.page + 156) = -120;
    ref<s32>(r.page + 160) = -30;
    f_00091c68(r.page, 0, 0, 0, sp());
    EXPECT_EQ(ref<s32>(r.page + 156), 0);
    EXPECT_EQ(ref<s32>(r.page + 160), 0);
    // Three and not six: the old tabs are dropped before the new ones are made.
    EXPECT_EQ(r.count(), 3u) << "the reset rebuilt the same tabs";
}

TEST(CategoryPage, TabSlotsInsertBeforeThePositionAndGrow) {
    wtest::environment();
    ObjectVector v{};
    std::vector<SharedPtr> held;
    for (int i = 0; i < 3; i++)
        held.push_back(widgetshared::make_empty(wtest::recording_block_table(), sp()));
    const u32 caps[] = {1, 2, 4};
    for (int i = 0; i < 3; i++) {
        SharedSlot s{held[i], 0};
        // The position is read from v.begin anew each time, since growing moves the slots to
        // another block. Capacity doubles when full: the third insertion finds 2 of 2 used and
        // grows to 4.
        f_00092230(gaddr(&v), v.begin, gaddr(&s), 0, sp());
        EXPECT_EQ((v.cap_end - v.begin) / 12, caps[i]);
    }
    // Inserted at the front each time: the last one first.
    EXPECT_EQ(ref<SharedPtr>(v.begin).ctrl, held[2].ctrl);
    EXPECT_EQ(ref<SharedPtr>(v.begin + 24).ctrl, held[0].ctrl);
    // One use is the test's own reference and the other the slot's, so moving slots during growth
    // neither loses nor adds one.
    for (const SharedPtr& h : held) EXPECT_EQ(wtest::uses(h), 2);
    for (u32 a = v.begin; a < v.end; a += 12) f_00091640(a, 0, 0, 0, sp());
    f_0027e644(v.begin, 0, 0, 0, sp());
    for (SharedPtr& h : held) shared_release(h, sp());
}
