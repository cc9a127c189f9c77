// The store's item selection panel built on a small layout: its tab bar and tabs, the rows its
// list makes and fills from a source, selection and modes, the looks of rows and tabs, touch
// input on the list, the staggered fade-in, and the visible-row range; the store's screen end to
// end, and its buy tab drawn on a real desktop driver (Mesa's software GL under Xvfb) with each
// item row in the rectangle computed from the layout (the picture kept in the working directory,
// the build folder under ctest).
#include <SDL.h>

#include <cmath>
#include <filesystem>

#include "../../../gl/gl_test_util.h"
#include "../../../gl/gl_window_util.h"
#include "../widget_test_util.h"
#include "front/screenshot.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/play_state_layout.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/store_station_data.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/stations/store_widgets_layout.h"
#include "station_fixture.h"
#include "test_support.h"

namespace render {
void construct_renderer(u32 self, u32 unit_count, u32 device, u32 sp);
}

using namespace stationtest;
namespace ss = store_station;

namespace {

// A source of `n` items with texts naming the item and the slot, a kind per item and an
// availability per item.
struct FakeSource {
    // Must stay the first member: the panel gets the address of the whole object and reads the
    // function table from its first word. For the same reason `of` can turn the address it
    // receives back into the object.
    u32 vtable = 0;
    s32 n = 0;
    std::vector<std::u16string> kinds;
    std::vector<u8> available;
    static FakeSource& of(u32 s) { return *ptr<FakeSource>(s); }
    static uint64_t count(u32 s, u32, u32, u32, u32) { return ret(u32(of(s).n)); }
    // An index beyond the list counts as available, so a test fills `available` only when it needs
    // an item that is not.
    static uint64_t avail(u32 s, u32 i, u32, u32, u32) {
        return ret(i < of(s).available.size() ? of(s).available[i] : 1u);
    }
    // Writes a new text into the caller's storage. The functions that return a text get that
    // storage as their first argument and the source as their second, while count and avail get
    // the source first.
    static void put(u32 out, const std::u16string& t) { ref<WString>(out) = uitest::text(t); }
    // One character, u'0' + i, so it gives a digit only for 0 to 9. The largest source in these
    // tests has ten items, whose last index is 9.
    static std::u16string num(u32 i) { return std::u16string(1, char16_t(u'0' + i)); }
    static uint64_t title(u32 out, u32, u32 i, u32, u32) { return put(out, u"title " + num(i)), ret(out); }
    static uint64_t desc(u32 out, u32, u32 i, u32, u32) { return put(out, u"desc " + num(i)), ret(out); }
    static uint64_t second(u32 out, u32, u32 i, u32, u32) { return put(out, u"second " + num(i)), ret(out); }
    static uint64_t third(u32 out, u32, u32 i, u32 v, u32) {
        return put(out, u"third " + num(i) + u"/" + num(v)), ret(out);
    }
    static uint64_t kind(u32 out, u32 s, u32 i, u32, u32) {
        return put(out, i < of(s).kinds.size() ? of(s).kinds[i] : u"ammo"), ret(out);
    }
    static uint64_t detail(u32 out, u32, u32 i, u32, u32) { return put(out, u"detail_" + num(i)), ret(out); }
    explicit FakeSource(s32 count_) : n(count_) {
        // One table serves every source, and each constructor fills it with the same stubs. Only
        // slots 2 and 6 to 12 are set; the others stay zero, so code that begins to call another
        // slot needs a stub for it here.
        static u32 table[13];
        table[2] = ktest::stub_of("fake_source_count", count);
        table[6] = ktest::stub_of("fake_source_available", avail);
        table[7] = ktest::stub_of("fake_source_title", title);
        table[8] = ktest::stub_of("fake_source_desc", desc);
        table[9] = ktest::stub_of("fake_source_second", second);
        table[10] = ktest::stub_of("fake_source_third", third);
        table[11] = ktest::stub_of("fake_source_kind", kind);
        table[12] = ktest::stub_of("fake_source_detail", detail);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

// The two arrays run in parallel, and their index is also the index into ItemRow::looks: 0
// selected, 1 normal, 2 unavailable. Look 1 therefore holds texts such as title_off and third_off.
const char16_t* const kLooks[3] = {u"row_selected", u"row_normal", u"row_unavailable"};
const char16_t* const kSuffix[3] = {u"_on", u"_off", u"_no"};

// The look container of a row's template: two icons, the title, second and third texts (the
// unavailable look has no second text).
SharedPtr look(u32 k) {
    SharedPtr l = uitest::new_layout(u"look");
    for (const char16_t* icon : {u"ammo", u"money"})
        uitest::add(l, uitest::Kind::Rect, icon + std::u16string(kSuffix[k]));
    uitest::add(l, uitest::Kind::Text, u"title" + std::u16string(kSuffix[k]));
    if (k != 2) uitest::add(l, uitest::Kind::Text, u"second" + std::u16string(kSuffix[k]));
    uitest::add(l, uitest::Kind::Text, u"third" + std::u16string(kSuffix[k]));
    // The caller gets a reference to the container and has to release it. The reference to the
    // inner layout is dropped here, as the container now refers to it.
    SharedPtr c = uitest::container(l, kLooks[k]);
    uitest::release(l);
    return c;
}

// The children of an item panel's element: the list (with a row template of height 40), three
// tab elements, the detail elements, the description and the panel's window.
void fill_panel_layout(const SharedPtr& panel_layout) {
    SharedPtr row_layout = uitest::new_layout(u"row_children");
    // Row i covers y from 40 i up to 40 i + 40. The touch, scroll and drawing tests all compute
    // with this height, so changing it means recomputing their cases.
    const u32 size = uitest::add(row_layout, uitest::Kind::Rect, u"row_size");
    uitest::add_point(size, 0, 0);
    uitest::add_point(size, 200, 40);
    for (u32 k = 0; k < 3; k++) {
        SharedPtr c = look(k);
        uitest::append(row_layout, c);
        uitest::release(c);
    }
    SharedPtr templ = uitest::container(row_layout, u"item_row");
    SharedPtr list_layout = uitest::new_layout(u"list_children");
    uitest::append(list_layout, templ);
    SharedPtr list = uitest::container(list_layout, u"item_list");
    uitest::append(panel_layout, list);
    SharedPtr tabs_layout = uitest::new_layout(u"tabs_children");
    for (const char16_t* t : {u"mode_tab_1", u"mode_tab_2", u"mode_tab_3"}) {
        // Each tab gets the icons of all three variants. That lets a test see that a tab picked
        // the pair belonging to its name and hid the other pairs.
        SharedPtr tl = uitest::new_layout(u"tab_children");
        for (const char16_t* n : {u"tab_back_on", u"tab_back_off"}) uitest::add(tl, uitest::Kind::Rect, n);
        for (const char16_t* n : {u"tab_label_on", u"tab_label_off"}) uitest::add(tl, uitest::Kind::Text, n);
        for (const char16_t* n : {u"icon_buy_on", u"icon_buy_off", u"icon_sell_on", u"icon_sell_off",
                                  u"icon_request_on", u"icon_request_off"})
            uitest::add(tl, uitest::Kind::Rect, n);
        SharedPtr tc = uitest::container(tl, t);
        uitest::append(tabs_layout, tc);
        uitest::release(tc);
        uitest::release(tl);
    }
    SharedPtr tabs = uitest::container(tabs_layout, u"mode_tabs");
    uitest::append(panel_layout, tabs);
    // The names match what FakeSource::detail returns for items 0 to 2, so selecting one of these
    // items shows the element of the same number.
    SharedPtr detail_layout = uitest::new_layout(u"detail_children");
    for (const char16_t* n : {u"detail_0", u"detail_1", u"detail_2"})
        uitest::add(detail_layout, uitest::Kind::Rect, n);
    SharedPtr detail = uitest::container(detail_layout, u"item_detail");
    uitest::append(panel_layout, detail);
    uitest::add(panel_layout, uitest::Kind::Text, u"item_description");
    // At 100 high the window holds two and a half rows of 40, so a list at the top shows three
    // rows, the last one cut off.
    const u32 window = uitest::add(panel_layout, uitest::Kind::Rect, screens::WidgetNames::kScreenElement);
    uitest::add_point(window, 0, 0);
    uitest::add_point(window, 200, 100);
    for (SharedPtr* p :
         {&templ, &row_layout, &list, &list_layout, &tabs, &tabs_layout, &detail, &detail_layout})
        uitest::release(*p);
}

// A panel element holding the list (with a row template of height 40), three tab elements, the
// detail elements and the description.
struct PanelRig {
    // Has to come first: the layout below is already created by a member initialiser, and the
    // reverse order of destruction keeps the text table and the allocator until everything else
    // has gone.
    Rig rig;  // the text table and the allocator
    SharedPtr panel_layout = uitest::new_layout(u"panel_children");
    SharedPtr box{};
    u32 panel = 0;
    // The listener is compared as a number and is no object, so nothing may be sent to it. A test
    // in which the panel would notify it first puts a recording stub into the panel's slot 10, as
    // record_rows does. With 0 the panel is built without a tab bar.
    explicit PanelRig(u32 listener = 0xABC0) {
        wtest::environment();
        fill_panel_layout(panel_layout);
        box = uitest::container(panel_layout, u"store_items");
        uitest::add_point(box.obj, 0, 0);
        uitest::add_point(box.obj, 200, 100);
        panel = lo32(f_0027e7c4(ITEM_PANEL_BYTES, 0, 0, 0, sp()));
        const u32 name = rig.text(u"store_items");
        f_000a9bc0(panel, name, 0, gaddr(&box), StackArgs(sp(), {listener}).sp);
        ref<WidgetBase>(panel).parent[2] = 200;
        ref<WidgetBase>(panel).parent[3] = 100;
    }
    ~PanelRig() {
        // The call goes through whatever table the panel has at this moment, so a test that swaps
        // the table must keep the real destructor in it.
        vcall(panel, WidgetSlot::DeletingDestructor, 0, 0, 0, sp());
        uitest::release(box);
        uitest::release(panel_layout);
    }
    ItemSelectionPanel& p() { return ref<ItemSelectionPanel>(panel); }
    ItemList& list() { return ref<ItemList>(p().list); }
    // The rows lie in slots of 12 bytes whose first word is the row's address: four rows take 48
    // bytes. This counts the row widgets that exist, which can be more than the items in
    // list().count.
    u32 rows() { return (list().rows.end - list().rows.begin) / 12; }
    u32 row(u32 i) { return ref<u32>(list().rows.begin + 12 * i); }
    s32& state(u32 i) { return ref<ButtonWidget>(row(i)).state; }
    u32 tab(u32 k) { return ref<ModeTabBar>(p().tabBar.ptr.obj).tabs[k].ptr.obj; }
    // Fills the panel from a source. The value is handed on to the source when it is asked for the
    // third text, so 7 gives "third 0/7" for the first item.
    void refresh(FakeSource& s, u32 value = 0) { f_000ad600(panel, s.addr(), value, 0, sp()); }
};

// Within an element's container tree, the element of a name (searching every level).
u32 below(u32 container, const std::u16string& name) {
    // The lookup yields a counted reference, which is released again before the return. The bare
    // address stays good only as long as the tree holds the element, and callers that depend on it
    // check it against 0.
    const std::u16string n = name;
    SharedPtr found{};
    const SharedPtr list = ref<UiContainer>(container).layout.ptr;
    WString w = uitest::text(n);
    f_0031b704(gaddr(&found), list.obj, gaddr(&w), list.ctrl, sp());
    uitest::free_text(w);
    const u32 e = found.obj;
    uitest::release(found);
    return e;
}
std::u16string text_of(u32 element) { return str(ref<UiTextElement>(element).text); }
u8 shown(u32 e) { return ref<UiElement>(e).visible; }
// Takes the row's position in the list, not its address, and returns the container of look k.
u32 look_of(PanelRig& r, u32 row, u32 k) { return ref<ItemRow>(r.row(row)).looks[k].ptr.obj; }

}  // namespace

TEST(ItemPanel, ConstructionWithAListenerGivesATabBarWhoseThirdTabIsHiddenAndDisabled) {
    PanelRig r;
    ItemSelectionPanel& p = r.p();
    EXPECT_EQ(p.selected, -1);
    EXPECT_EQ(p.base.base.listener, 0xABC0u);
    ASSERT_NE(p.list, 0u);
    EXPECT_EQ(p.base.hosted.ptr.obj, p.list) << "the panel scrolls its list";
    EXPECT_EQ(r.rows(), 0u) << "no rows before the first fill";
    EXPECT_EQ(r.list().panel, r.panel);
    ASSERT_NE(r.list().rowTemplate.ptr.obj, 0u);
    EXPECT_EQ(shown(r.list().rowTemplate.ptr.obj), 0) << "the template stays hidden";
    ASSERT_NE(p.tabBar.ptr.obj, 0u);
    EXPECT_EQ(ref<ModeTabBar>(p.tabBar.ptr.obj).mode, -1);
    // The third tab is built like the others and has the same listener; just its enabled flag and
    // the visibility of its container differ. Mode 2 can therefore still put its button on, as the
    // mode test shows.
    for (u32 k = 0; k < 3; k++) {
        ASSERT_NE(r.tab(k), 0u);
        EXPECT_EQ(ref<WidgetBase>(r.tab(k)).listener, 0xABC0u) << k;
        EXPECT_EQ(ref<WidgetBase>(r.tab(k)).enabled, k == 2 ? 0 : 1) << k;
        EXPECT_EQ(shown(ref<WidgetBase>(r.tab(k)).container.ptr.obj), k == 2 ? 0 : 1) << k;
        EXPECT_EQ(ref<ButtonWidget>(r.tab(k)).toggle, 1);
        EXPECT_EQ(ref<ButtonWidget>(r.tab(k)).may_switch_off, 0) << "a pressed tab stays on";
    }
    ASSERT_NE(p.description.ptr.obj, 0u);
    ASSERT_NE(p.detail.ptr.obj, 0u);
    // Nothing is selected yet, so no detail element may show, although the layout brings them all.
    for (const char16_t* n : {u"detail_0", u"detail_1"}) EXPECT_EQ(shown(below(r.box.obj, n)), 0);
    // A second panel beside the first, to show that the tab bar depends on the listener alone:
    // both are built from the same layout.
    PanelRig plain(0);
    EXPECT_EQ(plain.p().tabBar.ptr.obj, 0u) << "no listener, no tabs";
    EXPECT_EQ(plain.p().base.base.listener, 0u);
}

TEST(ItemPanel, TabsTakeTheirVariantFromTheirNameWithHiddenIconsAndLabels) {
    PanelRig r;
    const struct {
        const char16_t *on, *off;
    } icons[3] = {{u"icon_buy_on", u"icon_buy_off"},
                  {u"icon_sell_on", u"icon_sell_off"},
                  {u"icon_request_on", u"icon_request_off"}};
    for (u32 k = 0; k < 3; k++) {
        const ModeTab& t = ref<ModeTab>(r.tab(k));
        const u32 c = ref<WidgetBase>(r.tab(k)).container.ptr.obj;
        EXPECT_EQ(t.onIcon.ptr.obj, below(c, icons[k].on)) << k;
        EXPECT_EQ(t.offIcon.ptr.obj, below(c, icons[k].off)) << k;
        ASSERT_NE(t.onLabel.ptr.obj, 0u);
        // The first two tabs have had no look applied so far and show neither icon nor label. The
        // third already went through a change of look during construction.
        if (k == 2) {
            // Disabling the third tab gave it its off look.
            EXPECT_EQ(shown(t.offIcon.ptr.obj) & shown(t.offLabel.ptr.obj), 1);
            EXPECT_EQ(shown(t.onIcon.ptr.obj) | shown(t.onLabel.ptr.obj), 0);
            continue;
        }
        for (const auto& i : icons) EXPECT_EQ(shown(below(c, i.on)) | shown(below(c, i.off)), 0) << k;
        EXPECT_EQ(shown(t.onLabel.ptr.obj) | shown(t.offLabel.ptr.obj), 0);
        EXPECT_NE(t.onBack.ptr.obj, 0u);
    }
    // The third variant writes the same text into both labels, the others two texts.
    const ModeTab& third = ref<ModeTab>(r.tab(2));
    EXPECT_EQ(text_of(third.onLabel.ptr.obj), text_of(third.offLabel.ptr.obj));
    const ModeTab& first = ref<ModeTab>(r.tab(0));
    EXPECT_NE(text_of(first.onLabel.ptr.obj), text_of(first.offLabel.ptr.obj));
    // Looks: on shows the on background, icon and label and hides the off ones.
    f_000a5128(r.tab(0), 1, 0, 0, sp());
    // Visibility is 0 or 1, so a sum of 3 means that all three parts show and a sum of 0 that none
    // does.
    EXPECT_EQ(shown(first.onBack.ptr.obj) + shown(first.onIcon.ptr.obj) + shown(first.onLabel.ptr.obj), 3);
    EXPECT_EQ(shown(first.offBack.ptr.obj) + shown(first.offIcon.ptr.obj) + shown(first.offLabel.ptr.obj), 0);
    f_000a5128(r.tab(0), 2, 0, 0, sp());
    EXPECT_EQ(shown(first.onBack.ptr.obj), 1) << "other values change nothing";
    f_000a5128(r.tab(0), 0, 0, 0, sp());
    EXPECT_EQ(shown(first.onBack.ptr.obj) + shown(first.onIcon.ptr.obj) + shown(first.onLabel.ptr.obj), 0);
    EXPECT_EQ(shown(first.offBack.ptr.obj) + shown(first.offIcon.ptr.obj) + shown(first.offLabel.ptr.obj), 3);
}

TEST(ItemPanel, ModesPutExactlyTheirTabOn) {
    PanelRig r;
    const struct {
        s32 mode;
        s32 states[3];
    } cases[] = {{0, {4, 0, 0}}, {1, {0, 4, 0}}, {2, {0, 0, 4}}, {5, {0, 0, 0}}, {-1, {0, 0, 0}}};
    // State 4 is on and 0 is off. Modes 5 and -1 match no tab: they are stored and read back as
    // given, and every tab ends off.
    for (const auto& c : cases) {
        f_000a61d8(r.panel, u32(c.mode), 0, 0, sp());
        EXPECT_EQ(s32(lo32(f_000a50a4(r.panel, 0, 0, 0, sp()))), c.mode);
        for (u32 k = 0; k < 3; k++) EXPECT_EQ(ref<ButtonWidget>(r.tab(k)).state, c.states[k]) << c.mode << k;
    }
}

TEST(ItemPanel, AFillMakesRowsOnlyForMissingIndexesAndKeepsTheRestAsTheyWere) {
    PanelRig r;
    FakeSource four(4);
    four.kinds = {u"ammo", u"money", u"ammo", u"money"};
    // All rows are made by this first fill, as a new panel has none. The 7 differs from the
    // default 0, so it can be recognised in the third text.
    r.refresh(four, 7);
    ASSERT_EQ(r.rows(), 4u);
    EXPECT_EQ(r.list().count, 4);
    EXPECT_EQ(r.list().rowsFilled, 4);
    EXPECT_EQ(r.list().source, four.addr());
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(r.state(i), i == 0 ? 4 : 0) << i;
        EXPECT_EQ(ref<ItemRow>(r.row(i)).index, s32(i));
        EXPECT_EQ(ref<ItemRow>(r.row(i)).source, four.addr());
        // All three looks are filled, not just the one that shows, so a later change of look finds
        // its texts in place.
        for (u32 k = 0; k < 3; k++) {
            const u32 l = look_of(r, i, k);
            ASSERT_NE(l, 0u);
            const std::u16string sfx = kSuffix[k];
            EXPECT_EQ(text_of(below(l, u"title" + sfx)), u"title " + FakeSource::num(i));
            EXPECT_EQ(text_of(below(l, u"third" + sfx)), u"third " + FakeSource::num(i) + u"/7")
                << "the fill's value reaches the third text";
            // The kind picks the icon by name together with the look's suffix: row 1 is money, so
            // in look 1 money_off shows and ammo_off is hidden.
            const bool ammo = four.kinds[i] == u"ammo";
            EXPECT_EQ(shown(below(l, u"ammo" + sfx)), ammo ? 1 : 0) << i << k;
            EXPECT_EQ(shown(below(l, u"money" + sfx)), ammo ? 0 : 1) << i << k;
        }
    }
    EXPECT_EQ(text_of(below(look_of(r, 1, 1), u"second_off")), u"second 1");
    // The rows' trees are their own: row 1's title is not row 0's.
    EXPECT_NE(below(look_of(r, 0, 0), u"title_on"), below(look_of(r, 1, 0), u"title_on"));
    EXPECT_EQ(r.p().selected, 0);
    EXPECT_EQ(text_of(r.p().description.ptr.obj), u"desc 0");
    EXPECT_EQ(shown(below(r.box.obj, u"detail_0")), 1);

    // Three items with other kinds: rows 0-2 refilled (the old icon hidden), row 3 as it was.
    FakeSource three(3);
    three.kinds = {u"money", u"ammo", u"money"};
    // Row 2 is put on by hand to show that a fill resets the states: afterwards row 0 alone is on.
    r.state(2) = 4;
    r.refresh(three);
    ASSERT_EQ(r.rows(), 4u);
    // A shorter source removes no row: four widgets stay while count falls to 3. Code that walks
    // the items must stop at count and not at the end of the rows, or it reaches row 3 with its
    // old source.
    EXPECT_EQ(r.list().count, 3);
    EXPECT_EQ(r.list().rowsFilled, 4);
    EXPECT_EQ(shown(below(look_of(r, 0, 0), u"ammo_on")), 0);
    EXPECT_EQ(shown(below(look_of(r, 0, 0), u"money_on")), 1);
    EXPECT_EQ(ref<ItemRow>(r.row(3)).source, four.addr()) << "row 3 keeps its last content";
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(r.state(i), i == 0 ? 4 : 0) << i;
}

TEST(ItemPanel, AnEmptySourceLeavesNoSelectionButTheFirstRowOn) {
    PanelRig r;
    FakeSource two(2), none(0);
    r.refresh(two);
    f_000a7c04(r.panel, two.addr(), 1, 0, sp());
    EXPECT_EQ(shown(below(r.box.obj, u"detail_1")), 1);
    EXPECT_EQ(shown(below(r.box.obj, u"detail_0")), 0) << "the detail shown before is hidden first";
    r.refresh(none);
    EXPECT_EQ(r.p().selected, -1);
    // Button state and selection are separate: row 0 is on although no item is selected. Whether
    // there is a selection is told by `selected` alone.
    EXPECT_EQ(r.state(0), 4);
    EXPECT_EQ(r.state(1), 0);
    EXPECT_EQ(shown(below(r.box.obj, u"detail_1")), 0) << "no item, no detail";
    EXPECT_EQ(text_of(r.p().description.ptr.obj), u"");
    // Selection bounds.
    r.refresh(two);
    // Two items have the indexes 0 and 1, so 2 is the first one past the end. An index out of
    // range clears the selection that the fill had set to 0 instead of keeping it.
    for (s32 i : {-1, 2, 9}) {
        f_000a7c04(r.panel, two.addr(), u32(i), 0, sp());
        EXPECT_EQ(r.p().selected, -1) << i;
    }
    f_000a7c04(r.panel, 0, 0, 0, sp());
    EXPECT_EQ(r.p().selected, -1) << "no source";
}

TEST(ItemPanel, AnUnavailableItemShowsOnlyItsUnavailableLookWhateverTheState) {
    PanelRig r;
    FakeSource s(2);
    s.available = {0, 1};
    r.refresh(s);
    const u32 row0 = r.row(0), row1 = r.row(1);
    struct Case {
        u32 row, on;
        u8 looks[3];
    } cases[] = {{row0, 1, {0, 0, 1}}, {row0, 0, {0, 0, 1}}, {row1, 1, {1, 0, 0}}, {row1, 0, {0, 1, 0}}};
    // The columns of `looks` are selected, normal and unavailable. For row 0 the item's
    // availability overrides the requested look, so on and off give the same picture; row 1
    // follows the request.
    for (const Case& c : cases) {
        vcall(c.row, WidgetSlot::SetVisual, c.on, 0, 0, sp());
        for (u32 k = 0; k < 3; k++)
            EXPECT_EQ(shown(ref<ItemRow>(c.row).looks[k].ptr.obj), c.looks[k])
                << (c.row == row0) << c.on << k;
    }
    // Activating row 1 selects its item and puts it alone on.
    f_000a7ea8(row1, 0, 0, 0, sp());
    EXPECT_EQ(r.p().selected, 1);
    EXPECT_EQ(r.state(0), 0);
    EXPECT_EQ(r.state(1), 4);
}

namespace {

std::vector<std::pair<u32, UiInputEvent>>& row_input() {
    static std::vector<std::pair<u32, UiInputEvent>> v;
    return v;
}
// The rows' own input is the button's; here a row records what reaches it and, on an up, moves
// to the state the test asks for.
s32 g_up_state = -1;
uint64_t record_row_input(u32 row, u32 event, u32, u32, u32) {
    row_input().push_back({row, ref<UiInputEvent>(event)});
    if (ref<UiInputEvent>(event).kind == UiEventKind::Up && g_up_state >= 0)
        ref<ButtonWidget>(row).state = g_up_state;
    return ret(1);
}
std::vector<s32>& panel_notes() {
    static std::vector<s32> v;
    return v;
}
// Notes the code, the second word of the record, and returns 0.
uint64_t record_note(u32 panel, u32 record, u32, u32, u32) {
    panel_notes().push_back(ref<s32>(record + 4));
    return ret(0);
}

// Call this after the fill: only rows that exist now get the recording table, and rows made later
// would have the ordinary one. The caller's tables must outlive the rig, since rows are destroyed
// through them, which is why the tests make them static. The copies take 14 slots of 4 bytes each,
// so all slots but the replaced ones keep working.
void record_rows(PanelRig& r, u32* table, u32* panel_table) {
    std::memcpy(table, vt_ItemRow, 14 * 4);
    table[WidgetSlot::HandleEvent] = ktest::stub_of("item_row_input", record_row_input);
    for (u32 i = 0; i < r.rows(); i++) ref<u32>(r.row(i)) = gaddr(table);
    std::memcpy(panel_table, vt_ItemSelectionPanel, 14 * 4);
    panel_table[10] = ktest::stub_of("item_panel_note", record_note);
    ref<u32>(r.panel) = gaddr(panel_table);
    row_input().clear();
    panel_notes().clear();
}

// y comes before x because the list runs downwards and most calls need y alone. For a tick, x
// carries the elapsed milliseconds. The 3 and the 77 are there to be recognised when the event is
// handed on to a row.
s32 send(PanelRig& r, s32 kind, s32 y, s32 x = 5) {
    UiInputEvent e{0, kind, x, y, 3, 77};
    return s32(lo32(f_000a7480(r.p().list, gaddr(&e), 0, 0, sp())));
}

}  // namespace

TEST(ItemList, TouchesGoToTheRowUnderThemInRowCoordinates) {
    PanelRig r;
    FakeSource s(4);
    r.refresh(s);
    // The cases below rest on this height.
    ASSERT_EQ(lo32(f_000a5360(r.row(0), 0, 0, 0, sp())), 40u);
    static u32 table[14], panel_table[14];
    record_rows(r, table, panel_table);
    struct Case {
        s32 y;
        s32 row, local;  // row -1: not forwarded
    } cases[] = {{95, 2, 15}, {-5, 0, -5}, {0, 0, 0}, {159, 3, 39}, {160, -1, 0}, {-45, -1, 0}};
    // The row is y / 40 rounded toward zero and the local y is what remains: 95 gives row 2 and
    // 15, 159 gives row 3 and 39. So -5 still lands in row 0 with -5, while -45 gives -1 and 160
    // gives 4, and neither of those is a row.
    for (const Case& c : cases) {
        row_input().clear();
        EXPECT_EQ(send(r, UiEventKind::Down, c.y), 0) << "never consumed";
        if (c.row < 0) {
            EXPECT_TRUE(row_input().empty()) << c.y;
            continue;
        }
        ASSERT_EQ(row_input().size(), 1u) << c.y;
        EXPECT_EQ(row_input()[0].first, r.row(u32(c.row))) << c.y;
        const UiInputEvent& got = row_input()[0].second;
        // The event was sent with a zero in this field, so the row gets a new event of the
        // touch-down class and not the one that was sent in. Pointer and extra are carried over;
        // only y is changed.
        EXPECT_EQ(got.vtable, gaddr(vt_TouchDownEvent));
        EXPECT_EQ(got.y, c.local) << c.y;
        EXPECT_EQ(got.x, 5);
        EXPECT_EQ(got.pointer, 3);
        EXPECT_EQ(got.extra, 77u);
    }
    // The panel gets its class's own table back. The rows keep the recording one, which is static
    // and still holds their real destructor.
    ref<u32>(r.panel) = gaddr(vt_ItemSelectionPanel);
}

TEST(ItemList, ADragBeyondTheThresholdCancelsPressesAndReleasesSelectOrNotify) {
    PanelRig r;
    FakeSource s(4);
    r.refresh(s);
    static u32 table[14], panel_table[14];
    record_rows(r, table, panel_table);
    // y 50 is in row 1 (50 / 40), and the drag distance counts from here: 60 is 10 away, 61 is 11.
    // The recorder does not press the row, so its state is set by hand below.
    send(r, UiEventKind::Down, 50);
    r.state(1) = ButtonState::Arming;
    send(r, UiEventKind::Move, 60);  // exactly the threshold away: not yet a drag
    EXPECT_EQ(r.state(1), ButtonState::Arming);
    send(r, UiEventKind::Move, 61);
    EXPECT_EQ(r.state(1), ButtonState::Idle) << "the press under the drag is cancelled";
    r.state(2) = ButtonState::Disarming;
    // y 85 is in row 2. The state before the press decides the result: Arming came from off and
    // returns to Idle, Disarming came from on and returns to On.
    send(r, UiEventKind::Move, 85);
    EXPECT_EQ(r.state(2), ButtonState::On) << "a drag keeps the row on";
    EXPECT_EQ(row_input().size(), 1u) << "moves are not forwarded";
    // A release that leaves row 3 on: every other row off.
    g_up_state = ButtonState::On;
    for (u32 i = 0; i < 3; i++) r.state(i) = ButtonState::On;
    // y 130 is in row 3, which the recorder turns on. The list looks at the row's state after
    // handing over the up, and a row that is on then makes the other rows go off.
    send(r, UiEventKind::Up, 130);
    EXPECT_EQ(r.list().lastRelease, 3);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(r.state(i), 0) << i;
    EXPECT_TRUE(panel_notes().empty());
    // A tap on the selected row (pressed again, staying pressed): back on and the panel told.
    r.state(1) = ButtonState::Disarming;
    g_up_state = ButtonState::Disarming;
    // y 45 is in row 1. The recorder leaves it Disarming, which marks the row as selected before
    // and tapped once more, so the panel is told instead of the selection changing. The code 1009
    // is also the one StoreScreenRig::notify puts into its events.
    send(r, UiEventKind::Up, 45);
    EXPECT_EQ(r.state(1), ButtonState::On);
    EXPECT_EQ(panel_notes(), std::vector<s32>{1009});
    // A release outside the rows leaves the last release as it was.
    send(r, UiEventKind::Up, 400);
    EXPECT_EQ(r.list().lastRelease, 1);
    g_up_state = -1;
    ref<u32>(r.panel) = gaddr(vt_ItemSelectionPanel);
}

TEST(ItemList, RowsFadeInOneAfterAnother) {
    PanelRig r;
    FakeSource s(3);
    r.refresh(s);
    auto fade = [&](u32 i) {
        const u32 c = ref<WidgetBase>(r.row(i)).container.ptr.obj;
        // The fade is the float at offset 36 of the layout object inside the row's container, so
        // it covers everything the row shows.
        return ref<float>(ref<UiContainer>(c).layout.ptr.obj + 36);
    };
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(fade(i), 0.0f) << "a fill starts every row faded out";
    // Ticks add up, 60 + 40 = 100 ms. Row i fades from 100 i to 100 i + 100: at 100 ms row 0 is
    // complete and row 1 begins, and at 150 ms row 1 stands at one half.
    send(r, UiEventKind::Tick, 0, 60);
    send(r, UiEventKind::Tick, 0, 40);
    EXPECT_EQ(r.list().fadeTime, 100);
    EXPECT_EQ(fade(0), 1.0f);
    EXPECT_EQ(fade(1), 0.0f);
    EXPECT_EQ(fade(2), 0.0f);
    send(r, UiEventKind::Tick, 0, 50);
    EXPECT_FLOAT_EQ(fade(1), 0.5f);
    send(r, UiEventKind::Tick, 0, 500);
    // 150 + 500 would be 650, but three rows of 100 ms each end at 300.
    EXPECT_EQ(r.list().fadeTime, 300) << "the fade stops at its length";
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(fade(i), 1.0f) << i;
    // The content: rows laid out one under another, 40 each.
    EXPECT_EQ(lo32(f_000a79e4(r.p().list, 0, 0, 0, sp())), 120u);
}

TEST(ItemList, TheVisibleRangeFollowsTheScrollOffset) {
    PanelRig r;
    FakeSource s(10);
    r.refresh(s);
    const u32 begin = r.list().rows.begin;
    struct Case {
        s32 offset;
        u32 first, count;
    } cases[] = {{-130, 3, 3}, {50, 0, 3}, {0, 0, 3}, {-5000, 9, 1}, {-360, 9, 1}};
    // The window of 100 starts at the negated offset. At -130 it covers 130 to 230: the first row
    // is 130 / 40 = 3 and the last one touched is 5, so three rows. An offset above 0 counts as 0,
    // and one far below still leaves the last row, 9.
    for (const Case& c : cases) {
        ref<s32>(r.panel + 160) = c.offset;
        const u32 first = lo32(f_000a7a48(r.panel, 0, 0, 0, sp()));
        const u32 end = lo32(f_000a7b00(r.panel, 0, 0, 0, sp()));
        // Both calls return slot addresses, the second one just past the last visible row, so
        // their difference in steps of 12 bytes is the number of rows.
        EXPECT_EQ((first - begin) / 12, c.first) << c.offset;
        EXPECT_EQ((end - first) / 12, c.count) << c.offset;
    }
    // Without rows both ends are the same address, and a loop from one to the other runs zero
    // times.
    PanelRig empty;
    EXPECT_EQ(lo32(f_000a7a48(empty.panel, 0, 0, 0, sp())), empty.list().rows.end);
    EXPECT_EQ(lo32(f_000a7b00(empty.panel, 0, 0, 0, sp())), empty.list().rows.end);
    EXPECT_EQ(lo32(f_000a79e4(empty.p().list, 0, 0, 0, sp())), 0u);
}

TEST(ItemPanel, TheTabBarStopsAtTheFirstTabThatTakesAnEvent) {
    PanelRig r;
    static u32 tables[3][14];
    static std::vector<u32> seen;
    struct Takes {
        static uint64_t yes(u32 t, u32, u32, u32, u32) { return seen.push_back(t), ret(1); }
        // 0x100 has a zero in its lowest byte, which alone is the answer. A bar that tested the
        // whole word would stop at tab 0, and the list of tabs seen would show it.
        static uint64_t no(u32 t, u32, u32, u32, u32) { return seen.push_back(t), ret(0x100); }
    };
    for (u32 k = 0; k < 3; k++) {
        std::memcpy(tables[k], vt_ModeTab, sizeof tables[k]);
        tables[k][WidgetSlot::HandleEvent] =
            ktest::stub_of("mode_tab_event", k == 1 ? Takes::yes : Takes::no);
        ref<u32>(r.tab(k)) = gaddr(tables[k]);
    }
    UiInputEvent e{0, UiEventKind::Down, 1, 1, 0, 0};
    seen.clear();
    EXPECT_EQ(lo32(f_000a50b0(r.p().tabBar.ptr.obj, gaddr(&e), 0, 0, sp())) & 0xFF, 1u);
    // Tab 2 must not be asked once tab 1 has taken the event.
    EXPECT_EQ(seen, (std::vector<u32>{r.tab(0), r.tab(1)}));
    for (u32 k = 0; k < 3; k++) ref<u32>(r.tab(k)) = gaddr(vt_ModeTab);
}

TEST(ItemPanel, NotificationsGoToTheListenerOnlyWhenAsked) {
    static std::vector<u32> got;
    struct L {
        static uint64_t event(u32 self, u32 record, u32 notify, u32, u32) {
            got.push_back(notify);
            return ret(1);
        }
    };
    static u32 table[8];
    // Every slot gets the same stub, so the test does not depend on which slot of the listener is
    // called.
    for (u32& w : table) w = ktest::stub_of("panel_listener", L::event);
    u32 listener[4] = {gaddr(table)};
    u32 widget[24] = {};
    u32 record[8] = {};
    ref<WidgetBase>(gaddr(widget)).listener = gaddr(listener);
    EXPECT_EQ(lo32(f_000a5058(gaddr(widget), gaddr(record), 0, 0, sp())), 0u) << "notifications off";
    // The value is more than a switch: it is passed on to the listener as the third argument, so
    // the 2 arrives there. The listener's answer becomes the result.
    ref<WidgetBase>(gaddr(widget)).notify = 2;
    EXPECT_EQ(lo32(f_000a5058(gaddr(widget), gaddr(record), 0, 0, sp())), 1u);
    EXPECT_EQ(got, std::vector<u32>{2});
    // notify is still 2 here, so a listener of 0 is enough to end the call with 0.
    ref<WidgetBase>(gaddr(widget)).listener = 0;
    EXPECT_EQ(lo32(f_000a5058(gaddr(widget), gaddr(record), 0, 0, sp())), 0u);
}

namespace {

// Returns its first argument, for calls whose effect does not matter to the tests.
uint64_t store_nothing(u32 s, u32, u32, u32, u32) { return ret(s); }

// The store's screen layout in the UI manager: the item panel, the two label pairs, the heading
// and the container hidden on opening.
struct StoreScreenRig {
    // Puts a hand-made screen layout into the UI manager, where opening the screen finds it by
    // name, and builds a station in a world with a player and an inventory. A test opens the
    // screen itself and then drives it through notify, as the screen's widgets would.
    Rig rig;
    u32 station = 0;
    std::unique_ptr<u32[]> table;
    u32 player_table[128] = {};
    SharedPtr layout = uitest::new_layout(ss::kScreenLayout);
    u32 heading = 0, busy = 0;
    StoreScreenRig() {
        wtest::environment();
        SharedPtr panel_layout = uitest::new_layout(u"panel_children");
        fill_panel_layout(panel_layout);
        SharedPtr panel = uitest::container(panel_layout, ss::kItemPanel);
        uitest::add_point(panel.obj, 0, 0);
        uitest::add_point(panel.obj, 200, 100);
        uitest::append(layout, panel);
        for (const char16_t* name : {ss::kFirstLabels, ss::kSecondLabels}) {
            SharedPtr l = uitest::new_layout(u"labels");
            uitest::add(l, uitest::Kind::Text, u"label_caption");
            uitest::add(l, uitest::Kind::Text, u"label_value");
            SharedPtr c = uitest::container(l, name);
            uitest::append(layout, c);
            uitest::release(c);
            uitest::release(l);
        }
        SharedPtr hl = uitest::new_layout(u"heading");
        heading = uitest::add(hl, uitest::Kind::Text, ss::kHeadingText);
        SharedPtr hc = uitest::container(hl, ss::kHeadingContainer);
        uitest::append(layout, hc);
        SharedPtr bl = uitest::new_layout(u"busy");
        SharedPtr bc = uitest::container(bl, ss::kHiddenContainer);
        busy = bc.obj;
        // Starts visible, so that finding it hidden after opening proves that opening hid it.
        ref<UiElement>(busy).visible = 1;
        uitest::append(layout, bc);
        for (SharedPtr* p : {&panel, &panel_layout, &hl, &hc, &bl, &bc}) uitest::release(*p);
        // The manager outlives the rig, so the entry may still hold the layout of an earlier one.
        // The old reference is kept aside, the new layout is stored, and only then is the old one
        // released, so that the entry does not name a released layout in between. An entry used
        // for the first time has nothing to release.
        const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp()));
        WString key = uitest::text(ss::kScreenLayout);
        SharedPtr& entry =
            ref<SharedPtr>(lo32(f_0031de10(manager + offsetof(UiManager, layouts), gaddr(&key), 0, 0, sp())));
        uitest::free_text(key);
        SharedPtr old = entry;
        widgetshared::copy(entry, layout);
        if (old.ctrl) uitest::release(old);

        // The station is constructed in place in zeroed memory. The destructor therefore undoes
        // both steps by hand: first the station's own destructor, then free.
        station = gaddr(std::calloc(1, STORE_STATION_SIZE));
        f_000a1850(station, rig.world.addr(), STORE_STATION_TYPE, 0, sp());
        table = hottest::test_table(station);
        table[EntitySlot::PlayClip] = ktest::stub_of("store_e2e_clip", store_nothing);
        // The player keeps the functions its table already has, and only the empty slots get the
        // stub, so a call through one of them does not jump to address 0. The table is a member
        // because the player points at it from here on.
        std::memcpy(player_table, ptr<u32>(ref<u32>(rig.player)), sizeof player_table);
        for (u32& w : player_table)
            if (!w) w = ktest::stub_of("store_e2e_player", store_nothing);
        ref<u32>(rig.player) = gaddr(player_table);
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        // The profile store belongs to the process: the first rig gives it a document, and later
        // rigs in the same process find it there and leave it.
        if (!ref<ProfileStore>(store).profileDocument.ptr.obj) {
            ref<ProfileStore>(store).profileDocument.ptr =
                ps::own_document(ps::new_empty_document(sp()), sp());
            f_001b63e4(store, 0, 0, 0, sp());
        }
        f_0009ac7c(inv(), 0, 0, 0, sp());
    }
    ~StoreScreenRig() {
        // A dialog that is still open is ended first, since its controller is a part of the
        // station destroyed on the next line.
        if (s().controller.kind) f_001d3d50(station + offsetof(StoreStation, controller), 0, 0, 0, sp());
        f_000a1388(station, 0, 0, 0, sp());
        std::free(ptr<void>(station));
        uitest::release(layout);
    }
    StoreStation& s() { return ref<StoreStation>(station); }
    u32 inv() { return rig.p().inventory.ptr.obj; }
    bool notify(const char16_t* name) {
        // Laid out like a named event record: the table, the code at 4 and the name at 8. Its
        // table is 0, so no destructor will free the name, and that is done here after the call.
        // The answer is the lowest byte of the result.
        struct {
            u32 vtable;
            s32 code;
            WString name;
            u32 word;
        } e{0, 1009, uitest::text(name), 0};
        const bool r = lo32(f_000a43e0(station, gaddr(&e), 1009, 1009, sp())) & 0xFF;
        uitest::free_text(e.name);
        return r;
    }
    std::u16string value_of(u32 pair) { return text_of(ref<LabelPairWidget>(pair).second.ptr.obj); }
};

}  // namespace

TEST(StoreScreenEndToEnd, OpenBuyAndClose) {
    StoreScreenRig r;
    ref<Inventory>(r.inv()).money = 100000;
    ref<Inventory>(r.inv()).countedTotal = 3;
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_PRICE_FACTOR) = 2.0f;
    f_000a3c5c(r.station, 3, 0, 0, sp());
    StoreStation& s = r.s();
    ASSERT_NE(s.panel, 0u) << "the factory made the panel";
    ASSERT_NE(s.labelsA, 0u);
    ASSERT_NE(s.labelsB, 0u);
    EXPECT_EQ(s.tab, 0);
    EXPECT_EQ(r.value_of(s.labelsA), u"$100000") << "money";
    EXPECT_EQ(r.value_of(s.labelsB), u"3") << "upgrade points";
    WString heading = screens::localised(ss::kHeadingKey, sp());
    EXPECT_EQ(text_of(r.heading), str(heading));
    uitest::free_text(heading);
    EXPECT_EQ(shown(r.busy), 0);
    // The buy tab lists the offers, the first one selected and its tab on.
    const ItemSelectionPanel& p = ref<ItemSelectionPanel>(s.panel);
    const s32 offers = s32(lo32(vcall(s.offers, 2, 0, 0, 0, sp())));
    ASSERT_GT(offers, 0);
    EXPECT_EQ(ref<ItemList>(p.list).count, offers);
    EXPECT_EQ(p.selected, 0);
    ASSERT_NE(p.tabBar.ptr.obj, 0u);
    EXPECT_EQ(ref<ButtonWidget>(ref<ModeTabBar>(p.tabBar.ptr.obj).tabs[0].ptr.obj).state, 4);
    // Buy the first offer: the question, then yes.
    s.state = 4;
    // Item and price are read from the store's own list, so the checks hold whatever is offered
    // first.
    const s32 item = ref<StoreOffer>(ref<StoreSource>(s.offers).begin).item;
    const s32 price = s32(lo32(f_0009d8fc(u32(item), 0, 0, 0, sp())));
    ASSERT_TRUE(r.notify(ss::kActionButton));
    // Buying takes two notifications: the action button opens a dialog of kind 2, and the yes
    // button makes the purchase and ends the dialog, which brings the kind back to 0.
    EXPECT_EQ(s.controller.kind, 2);
    ASSERT_TRUE(r.notify(overlay::kYesButton));
    EXPECT_EQ(ref<Inventory>(r.inv()).money, 100000 - price);
    EXPECT_EQ(s.inventoryChanged, 1);
    EXPECT_EQ(s.controller.kind, 0);
    char16_t money[32];
    const std::string m = "$" + std::to_string(100000 - price);
    // The loop runs one step past the last character to write the closing zero. All characters are
    // ASCII, so each widens to one char16_t.
    for (size_t i = 0; i <= m.size(); i++) money[i] = i < m.size() ? char16_t(m[i]) : 0;
    EXPECT_EQ(r.value_of(s.labelsA), money) << "the counters are rewritten";
    // The sell tab shows the inventory.
    ASSERT_TRUE(r.notify(ss::kSellTab));
    // The inventory serves directly as the source of the sell list. The panel is the same object
    // as on the buy tab, so `p` stays valid across the change.
    EXPECT_EQ(ref<ItemList>(p.list).source, r.inv());
    EXPECT_EQ(ref<ModeTabBar>(p.tabBar.ptr.obj).mode, 1);
    ASSERT_TRUE(r.notify(ss::kCloseButton));
    EXPECT_EQ(s.state, 5);
}

namespace {

size_t saved_files(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) n++;
    return n;
}

// A copy of an inventory's money and stacks by value, so that it can still be compared when the
// inventory has changed or is gone.
struct Held {
    s32 money = 0;
    std::vector<std::pair<s32, s32>> stacks;  // type, count
};
Held held(u32 inventory) {
    Held h;
    const Inventory& inv = ref<Inventory>(inventory);
    h.money = inv.money;
    for (u32 at = inv.stacks.begin; at < inv.stacks.end; at += sizeof(ItemStack))
        h.stacks.push_back({ref<ItemStack>(at).type, ref<ItemStack>(at).count});
    return h;
}
// Gives one line such as "money=500 9x2 4x1". Stacks appear in the order they are held, so two
// inventories describe alike only if the order agrees too.
std::string describe(const Held& h) {
    std::string s = "money=" + std::to_string(h.money);
    for (const auto& [type, count] : h.stacks) s += " " + std::to_string(type) + "x" + std::to_string(count);
    return s;
}

}  // namespace

// A visit with a sale and a purchase: closing the screen with the inventory changed stores the
// game (the player's record with its inventory, in the slot's progress file); a fresh slot of the
// same name reads the file, and an inventory read from its player record holds the new money and
// items.
TEST(StoreScreenEndToEnd, BuySellAndCloseStoreTheGameAFreshSlotReadsBack) {
    cvtest::TempDir save, data;
    const cvtest::RunResult res = cvtest::run_in_child([&] {
        // The child reports through its output: each failed check adds a line, and the parent
        // accepts nothing but "done". That way one run names all the failed checks and not only
        // the first.
        std::string failures;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) failures += "fault: " + what + "\n";
        };
        Held at_close, expected;
        {
            // The inner block ends the whole visit. The rig and its inventory are gone before the
            // file is read, so the read-back cannot lean on them; only the plain copies declared
            // outside remain.
            StoreScreenRig r;
            if (!r.rig.mount(save.path(), u"root") || !r.rig.mount(data.path(), u"data")) {
                std::printf("no mounts\n");
                std::fflush(stdout);
                _exit(1);
            }
            r.rig.with_save();
            const u32 slot = r.rig.world.game().saveSlot.ptr.obj;
            f_001b4870(slot, r.rig.text(u"docks"), 1, 0, sp());  // a game started on the slot
            // The play state the station's closing stores the game through: it shows this world.
            std::vector<u8> play(PLAY_STATE_SIZE, 0);
            // The play state is zeroed memory with just its world set. The application keeps its
            // bare address, so the vector must live until that address is taken out again at the
            // end of the block.
            ref<u32>(gaddr(play.data()) + PLAY_STATE_WORLD) = r.rig.world.addr();
            const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
            ref<SharedPtr>(app + offsetof(GameApplication, playState)).obj = gaddr(play.data());

            const u32 inv = r.inv();
            ref<Inventory>(inv).money = 100000;
            ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_PRICE_FACTOR) = 2.0f;
            ItemStack own{0, 9, 2, 2};
            f_0009afc4(inv, gaddr(&own), r.rig.player, 0, sp());
            f_000a3c5c(r.station, 3, 0, 0, sp());
            StoreStation& s = r.s();
            s.state = 4;
            check(s.panel != 0, "the screen has its panel");
            // Frames pass between taps: the station's update runs the screen's dialog animations.
            const u32 controller = r.station + offsetof(StoreStation, controller);
            // Runs the station in steps of 16 ms until the controller reports that its animation
            // is over, with a limit of 200 steps (3.2 s) so that a dialog which never ends cannot
            // hang the test. Called between taps, so that each tap meets a screen at rest.
            auto settle = [&] {
                for (int i = 0; i < 200 && (lo32(f_001d3b48(controller, 0, 0, 0, sp())) & 0xFF); i++)
                    f_000a4af0(r.station, 16, 0, 0, sp());
                check(s.state == 4, "the screen stays open");
            };
            // Buy the first offer.
            const s32 item = ref<StoreOffer>(ref<StoreSource>(s.offers).begin).item;
            const s32 price = s32(lo32(f_0009d8fc(u32(item), 0, 0, 0, sp())));
            check(r.notify(ss::kActionButton) && s.controller.kind == 2, "buying asks");
            check(r.notify(overlay::kYesButton), "yes buys");
            settle();
            // Sell the item held before the visit: its row on the sell tab, chosen and confirmed.
            check(r.notify(ss::kSellTab), "the sell tab opens");
            settle();
            s32 row = -1;
            // Taken after the purchase and before the sale, so it holds the bought item as well.
            // The row is then found by type 9, because its position may depend on what was bought.
            const Held before_sale = held(inv);
            for (u32 i = 0; i < before_sale.stacks.size(); i++)
                if (before_sale.stacks[i].first == 9) row = s32(i);
            check(row >= 0, "the own item is listed");
            // The value has to be read now: once the sale is made, the stack it is computed from
            // is gone.
            const s32 value =
                s32(lo32(f_0009d570(lo32(f_0009a984(inv, u32(row), 0, 0, sp())), 1, 0, 0, sp())));
            f_000a7c04(s.panel, inv, u32(row), 0, sp());
            check(r.notify(ss::kActionButton) && s.controller.kind == 2, "selling asks");
            check(r.notify(overlay::kYesButton), "yes sells");
            settle();
            at_close = held(inv);
            expected.money = 100000 - price + value;
            // Every stack of type 9 is left out as a whole: the sale takes the full stack and not
            // one piece of it.
            for (const auto& st : before_sale.stacks)
                if (st.first != 9) expected.stacks.push_back(st);
            check(at_close.money == expected.money,
                  "the money is the start less the price and plus the value");
            check(describe(at_close) == describe(expected), "the bought item is held, the sold one gone");
            check(!at_close.stacks.empty(), "something was bought");
            check(s.inventoryChanged == 1, "the visit changed the inventory");
            // Close: the closing state follows the delay and stores the game (the slot's progress
            // file is written then, beside the start file written when the game started).
            const size_t files = saved_files(save.path());
            check(r.notify(ss::kCloseButton) && s.state == 5, "close");
            f_000a4af0(r.station, 301, 0, 0, sp());
            check(s.state == 6, "the closing state follows the delay");
            check(saved_files(save.path()) > files, "closing wrote the progress file");
            // Taken out before `play` ends, or the application would keep the address of freed
            // memory.
            ref<SharedPtr>(app + offsetof(GameApplication, playState)).obj = 0;
        }
        // A fresh slot of the same name reads the progress file; the player's record there holds
        // the inventory.
        const u32 back = ps::alloc_object(sizeof(SaveSlot), sp());
        WString name{};
        ps::make_text(name, u"stations", sp());
        f_001b52e0(back, gaddr(&name), 0, 0, sp());
        check(lo32(f_001b41fc(back, 0, 0, 0, sp())) == 1, "the progress file reads");
        const DocCursor record = ref<SaveSlot>(back).playerNode;
        const DocCursor node = ps::child(record, u"inventory", sp());
        alignas(8) u8 fresh[64] = {};
        // The inventory must be set up before it is read into: the first call makes an empty one
        // out of zeroed bytes, the second fills it from the saved record.
        f_0009ac7c(gaddr(fresh), 0, 0, 0, sp());
        f_0009c9d8(gaddr(fresh), gaddr(&node), 0, 0, sp());
        check(describe(held(gaddr(fresh))) == describe(at_close),
              "read back: " + describe(held(gaddr(fresh))) + ", at close: " + describe(at_close));
        std::printf("%sdone\n", failures.c_str());
        // _exit does not flush the standard streams, so without this the parent could see no
        // output and fail.
        std::fflush(stdout);
        _exit(0);
    });
    EXPECT_EQ(res.status, 0) << res.out << res.err;
    EXPECT_EQ(res.out, "done\n") << res.err;
}

namespace {

// The GL ES renderer in a window, and one frame drawn through the 2D renderer over black, read
// back as RGB rows from the top.
constexpr int kWinW = 240, kWinH = 160;
struct StoreWindowGl {
    TestGlWindow window;
    // Set when the object is constructed, and so before open() starts the video system, which
    // reads it.
    gltest::ScopedEnv video{"SDL_VIDEODRIVER", "x11"};
    SDL_GLContext ctx = nullptr;
    GlFunctionTableBackend backend{};
    GlStateCache cache{};
    u32 renderer = 0;
    // Not a constructor, because a skip or a fatal failure inside only returns from this function.
    // The test has to ask for both afterwards and stop by itself. The parts build on each other:
    // function table, state cache over it, renderer over the cache.
    void open() {
        ktest::ensure_loaded();
        wtest::environment();
        gl_reset_for_tests();
        window.open_current("store", kWinW, kWinH, 16, ctx);
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
        f_003cc37c(gaddr(&backend), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache), gaddr(&backend) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = gaddr(&cache);
        renderer = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer, 2, gaddr(&cache), sp());
        scene::add_ref(renderer, sp());
    }
    ~StoreWindowGl() {
        // The order matters: work that needs the context comes first and only if there is one,
        // then the release list gives up the address of the cache, and after that context, window
        // and SDL go.
        if (ctx) f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx) SDL_GL_DeleteContext(ctx);
        if (window.win) SDL_DestroyWindow(window.win);
        SDL_Quit();
    }
    std::vector<u8> frame(u32 widget, const char* name) {
        SharedPtr none{0, 0};
        f_00376ef0(renderer, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer, 0, 0, kWinW, StackArgs(sp(), {u32(kWinH)}).sp);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), kWinW, kWinH, 0, sp());
        vcall(renderer, rslot::SET_CAMERA, camera, 0, 0, sp());
        const u32 r2d = lo32(f_00356124(0, 0, 0, 0, sp()));
        u32 word = renderer;
        f_00356370(r2d, gaddr(&word), 0, 0, sp());
        f_00353d90(r2d, 0xFF000000, 0, 0, sp());
        f_003571fc(r2d, fbits(0.0f), fbits(0.0f), fbits(float(kWinW)),
                   StackArgs(sp(), {fbits(float(kWinH))}).sp);
        vcall(widget, WidgetSlot::Draw, r2d, 0, fbits(0.0f),
              StackArgs(sp(), {fbits(0.0f), fbits(float(kWinW)), fbits(float(kWinH))}).sp);
        f_00354ec8(r2d, 0, 0, 0, sp());
        f_0037754c(renderer, 0, 0, 0, sp());
        // Waits until the drawing is complete before the pixels are read.
        imp_glFinish(0, 0, 0, 0, sp());
        std::vector<u8> rgba(kWinW * kWinH * 4), out(kWinW * kWinH * 3), row(kWinW * 3);
        imp_glReadPixels(0, 0, kWinW, kWinH, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        for (int i = 0; i < kWinW * kWinH; i++)
            for (int c = 0; c < 3; c++) out[3 * i + c] = rgba[4 * i + c];
        // GL delivers the bottom row first. After the flip y counts down from the top, as in the
        // layout, so the test can use layout coordinates directly.
        ppm_flip_rows(out.data(), kWinW, kWinH, row.data());
        ppm_write(name, kWinW, kWinH, out.data());
        return out;
    }
};

using Rgb = std::array<int, 3>;
// The colour an element colour shows on screen: element colours are words in the 2D renderer's
// byte order (red in the lowest byte), as the UI document's loader gives them.
constexpr Rgb rgb_of(u32 c) { return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)}; }
bool near(const Rgb& a, const Rgb& b) {
    // A channel may differ by 3 and still match; the colours of the test lie much further apart
    // than that.
    for (int i = 0; i < 3; i++)
        if (std::abs(a[i] - b[i]) > 3) return false;
    return true;
}
// Pixels of [x0, x1) x [y0, y1) of the picture for which `test` holds.
template <class Test>
int count(const std::vector<u8>& pic, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    // The area is cut to the picture, so an area partly outside counts only its inner part and one
    // wholly outside gives 0.
    for (int y = std::max(y0, 0); y < std::min(y1, kWinH); y++)
        for (int x = std::max(x0, 0); x < std::min(x1, kWinW); x++) {
            const u8* p = &pic[3 * (y * kWinW + x)];
            n += test(Rgb{p[0], p[1], p[2]});
        }
    return n;
}

}  // namespace

TEST(StoreWindow, TheBuyTabsRowsLieInTheirRectangles) {
    // Read from the lowest byte up as red, green and blue: the selected colour shows as (224, 32,
    // 16) and the normal one as (32, 192, 32).
    constexpr u32 SELECTED_COLOUR = 0xFF1020E0, NORMAL_COLOUR = 0xFF20C020, ROW_COLOUR = 0xFF808080,
                  BACK_COLOUR = 0xFF000000;
    // The row template's size and the panel's window, as the store's layout gives them, and the
    // looks' colour rectangles a little inside each row.
    constexpr int kRowW = 200, kRowH = 40, kWindowH = 100, kInset = 2;
    // Declared before the station's rig, so the rig and its widgets are destroyed while the GL
    // context still exists.
    StoreWindowGl gl;
    gl.open();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    StoreScreenRig r;
    // The rig appends the panel to the screen's layout first, so the first slot holds it.
    const u32 panel_box = ref<SharedSlot>(uielem::layout(r.layout.obj).begin).ptr.obj;
    // The template has to be coloured before the screen opens, because each row gets its own copy
    // of it when the list is filled. Later changes to the template would not reach those rows.
    const u32 row_template = below(panel_box, u"item_row");
    ASSERT_NE(row_template, 0u);
    // Each row's own rectangle in grey; in the selected and the normal look a coloured rectangle
    // a little inside the row.
    ref<UiVisualElement>(below(row_template, u"row_size")).colour = ROW_COLOUR;
    for (const auto& [name, colour] :
         {std::pair{u"row_selected", SELECTED_COLOUR}, std::pair{u"row_normal", NORMAL_COLOUR}}) {
        const u32 c = below(row_template, name);
        ASSERT_NE(c, 0u);
        uitest::add_point(c, 0, 0);
        uitest::add_point(c, kRowW, kRowH);
        const u32 e = uitest::add(ref<UiContainer>(c).layout.ptr, uitest::Kind::Rect, u"fill");
        // With an inset of 2 the coloured part of row 0 covers y 2 to 38 and that of row 1 starts
        // at 42, leaving a strip of 4 between them without a look's colour.
        uitest::add_point(e, kInset, kInset);
        uitest::add_point(e, kRowW - kInset, kRowH - kInset);
        ref<UiVisualElement>(e).colour = colour;
    }
    // The panel's window is a rectangle of the layout: here it only bounds, it shows nothing.
    const u32 window = below(panel_box, screens::WidgetNames::kScreenElement);
    ASSERT_NE(window, 0u);
    ref<UiElement>(window).visible = 0;

    ref<Inventory>(r.inv()).money = 100000;
    f_000a3c5c(r.station, 3, 0, 0, sp());  // the screen opens on the buy tab
    StoreStation& s = r.s();
    ASSERT_NE(s.panel, 0u);
    ASSERT_EQ(s.tab, 0);
    const ItemSelectionPanel& p = ref<ItemSelectionPanel>(s.panel);
    const s32 offers = ref<ItemList>(p.list).count;
    ASSERT_GE(offers, 1);
    // A row shows only its parts for its item: the marks of the looks are shown again.
    const ItemList& list = ref<ItemList>(p.list);
    // Just the first two looks are visited, because the unavailable look was given no such
    // rectangle.
    for (u32 at = list.rows.begin; at < list.rows.end; at += sizeof(ElementRef))
        for (u32 k = 0; k < 2; k++) {
            const u32 fill = below(ref<ItemRow>(ref<ElementRef>(at).ptr.obj).looks[k].ptr.obj, u"fill");
            ASSERT_NE(fill, 0u);
            ref<UiElement>(fill).visible = 1;
        }
    // The rows fade in one after another: ticks until all are shown.
    for (int i = 0; i < 20; i++) {
        UiInputEvent tick{0, UiEventKind::Tick, 100, 0, 0, 0};
        vcall(p.list, WidgetSlot::HandleEvent, gaddr(&tick), 0, 0, sp());
    }
    const auto pic = gl.frame(s.panel, "store_buy_tab.ppm");

    // Row i lies over [0, 200) x [40 i, 40 i + 40) of the list, which starts at the panel's top;
    // the panel's window ends the list at 100.
    auto wrong = [&](int x0, int y0, int x1, int y1, u32 colour) {
        return count(pic, x0, y0, x1, y1, [&](const Rgb& c) { return !near(c, rgb_of(colour)); });
    };
    auto look = [](const Rgb& c) {
        return near(c, rgb_of(SELECTED_COLOUR)) || near(c, rgb_of(NORMAL_COLOUR));
    };
    // Rounds up, so that a row cut off by the window counts: (100 + 39) / 40 is 3, or fewer when
    // the store offers fewer items.
    const int shown = std::min(offers, (kWindowH + kRowH - 1) / kRowH);
    for (int i = 0; i < shown; i++) {
        // For row 2 the coloured part would run from 82 to 118 and the window ends it at 100. The
        // check below leaves out one more pixel on each side, so the edges themselves are not
        // judged.
        const int top = i * kRowH + kInset, bottom = std::min((i + 1) * kRowH - kInset, kWindowH);
        EXPECT_EQ(wrong(kInset + 1, top + 1, kRowW - kInset - 1, bottom - 1,
                        i == 0 ? SELECTED_COLOUR : NORMAL_COLOUR),
                  0)
            << "row " << i;
        // Looks at the last line of row i and the first line of the next, y 39 and 40 for the
        // first pair. Both lie in the strip between two coloured parts, so a row drawn too high or
        // too low shows up here.
        if (i + 1 < shown)
            EXPECT_EQ(
                count(pic, kInset + 1, (i + 1) * kRowH - 1, kRowW - kInset - 1, (i + 1) * kRowH + 1, look), 0)
                << "each look stays inside its row: between rows " << i << " and " << i + 1;
    }
    EXPECT_EQ(wrong(0, kWindowH, kWinW, kWinH, BACK_COLOUR), 0) << "nothing below the panel's window";
    EXPECT_EQ(wrong(kRowW, 0, kWinW, kWinH, BACK_COLOUR), 0) << "nothing right of the rows";
}
