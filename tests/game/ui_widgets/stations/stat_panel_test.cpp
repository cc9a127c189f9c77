// The stat panel's rows per station kind (filled, hidden, left alone), its title, and the
// number templates of the station's widgets.
#include "../widget_test_util.h"
#include "game/screens/play_state_layout.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "station_fixture.h"

using namespace stationtest;

namespace {

// Builds a stat panel from a layout with a title and five rows, switches it through station kinds
// and reads back which rows show and what they say. PanelRig makes the element tree and the panel,
// and its accessors read the panel's memory by offset, so they follow any change the panel makes.
// Player values are compared with the player's own getters, while weapon values come from a stub
// whose text names the requested stat. Other tests fill number templates directly, watch the order
// of the panel's destruction, and check the count label and the three-number formatters.
std::u16string filled(const std::u16string& templ, u32 n, s32 v) {
    WString t = uitest::text(templ);
    f_00096470(gaddr(&t), n, gaddr(&v), 0, sp());
    std::u16string out = uitest::str(t);
    uitest::free_text(t);
    return out;
}

std::u16string text_of(u32 element) { return uitest::str(ref<UiTextElement>(element).text); }

// Stands in for a weapon's table entry that writes a stat's text into the caller's string. The
// text carries the stat number, so stat 5 gives w5 and a test can see which stat a row asked for.
// One digit is made, so the number must stay within 0 to 9.
uint64_t weapon_stat_text(u32 out, u32, u32 stat, u32, u32 sp) {
    std::u16string t = u"w" + std::u16string(1, char16_t(u'0' + stat));
    ref<WString>(out) = screens::make_wstring(t.c_str(), sp);
    return ret(out);
}

// The rig member comes first, so the world and its player exist before the panel is built and
// outlast it.
struct PanelRig {
    Rig rig;
    SharedPtr layout = uitest::new_layout(u"panel_children");
    SharedPtr box{};
    u32 panel = 0;
    // Without a station the last constructor argument is 0, and the panel then has to find the
    // player by itself.
    explicit PanelRig(bool with_station = true) {
        wtest::environment();
        uitest::add(layout, uitest::Kind::Text, u"stat_title");
        // The rows are named row1 to row5 here, while the accessors below count them from 0.
        for (int i = 1; i <= 5; i++) {
            SharedPtr row = uitest::new_layout(u"row_children");
            uitest::add(row, uitest::Kind::Text, u"row_label");
            uitest::add(row, uitest::Kind::Text, u"row_value");
            SharedPtr e = uitest::container(row, u"row" + std::u16string(1, char16_t(u'0' + i)));
            uitest::append(layout, e);
            // The layout holds its own reference after the append, so the local ones are given
            // back at once.
            uitest::release(e);
            uitest::release(row);
        }
        box = uitest::container(layout, u"panel");
        // The panel needs a block from the global heap because its deleting destructor frees it.
        panel = lo32(f_0027e7c4(164, 0, 0, 0, sp()));
        const u32 name = rig.text(u"panel");
        const StackArgs stack(sp(), {with_station ? rig.station : 0});
        f_00096cec(panel, name, 0, gaddr(&box), stack.sp);
    }
    ~PanelRig() {
        // A test that destroys the panel itself sets this to 0, which prevents a second
        // destruction here.
        if (panel) vcall(panel, WidgetSlot::DeletingDestructor, 0, 0, 0, sp());
        uitest::release(box);
        uitest::release(layout);
    }
    u32 title() { return ref<SharedPtr>(panel + 88).obj; }
    // The row references start at offset 100 and are 12 bytes apart, so row 4 is at 100 + 12 * 4 =
    // 148.
    StatRow& row(int i) { return ref<StatRow>(ref<SharedPtr>(panel + 100 + 12 * u32(i)).obj); }
    bool row_shown(int i) { return ref<UiElement>(row(i).base.container.ptr.obj).visible; }
    std::u16string value(int i) { return text_of(row(i).value.ptr.obj); }
    std::u16string label(int i) { return text_of(row(i).label.ptr.obj); }
    // One digit per row with row 0 at the left: 11000 means that only the first two rows are
    // visible.
    std::string shown() {
        std::string s;
        for (int i = 0; i < 5; i++) s += row_shown(i) ? "1" : "0";
        return s;
    }
};

}  // namespace

TEST(NumberTemplates, FillTheFirstPlaceholderByItsSpec) {
    wtest::environment();
    // n is the number of the placeholder to fill and v the value. The cases pin down that d4 pads
    // to four digits without counting the sign, that a bare 4 pads nothing, that x prints the
    // 32-bit pattern, and that one call replaces one placeholder, so a second {0} stays for a
    // later call.
    struct Case {
        const char16_t* templ;
        u32 n;
        s32 v;
        const char16_t* want;
    } cases[] = {
        {u"{0:d4}", 0, 7, u"0007"},     {u"{0:d4}", 0, -7, u"-0007"},       {u"{0:4}", 0, 7, u"7"},
        {u"{0:x}", 0, -1, u"ffffffff"}, {u"a{0}b{0}", 0, 5, u"a5b{0}"},     {u"none {1}", 0, 5, u"none {1}"},
        {u"{1} {0}", 1, 3, u"3 {0}"},   {u"pts: {0}", 0, 120, u"pts: 120"}, {u"", 0, 1, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(filled(c.templ, c.n, c.v), c.want);
}

TEST(StatPanel, RowsFollowTheStationKind) {
    PanelRig r;
    ASSERT_NE(r.title(), 0u);
    EXPECT_EQ(ref<UiElement>(r.title()).visible, 0) << "the title starts hidden";
    EXPECT_EQ(r.shown(), "11111");
    for (int i = 0; i < 5; i++) ASSERT_NE(r.row(i).value.ptr.obj, 0u) << i;

    // The player's own stats, with every weapon slot empty.
    r.rig.p().healthUpgradeLevel = 2;
    r.rig.p().secondUpgradeLevel = 1;
    // Kind 5 shows the player's own two stats, so the three remaining rows are hidden and the
    // title appears.
    f_000967fc(r.panel, 5, 0, 0, sp());
    EXPECT_EQ(r.shown(), "11000");
    EXPECT_EQ(ref<UiElement>(r.title()).visible, 1);
    const auto number = [](u32 v) {
        std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    };
    EXPECT_EQ(r.value(0), number(lo32(f_00187a04(r.rig.player, 0, 0, 0, sp()))));
    EXPECT_EQ(r.value(1), number(lo32(f_0018a020(r.rig.player, 0, 0, 0, sp()))));
    EXPECT_NE(r.label(0).find(u"UPG_STAT_HEALTH"), std::u16string::npos)
        << "the missing key's text names the key";

    // A weapon station asks the weapon for its values.
    FakeWeapon w;
    // This table replaces the one the double's constructor installed, and only entry 143 is
    // filled. The panel's weapon path in this test therefore depends on that entry alone.
    static u32 table[160];
    table[143] = ktest::stub_of("stat_panel_weapon_text", weapon_stat_text);
    ref<u32>(w.addr()) = gaddr(table);
    // The slot number equals the station kind: kind 4 reads the weapon in slot 4.
    r.rig.arm(4, w);
    f_000967fc(r.panel, 4, 0, 0, sp());
    EXPECT_EQ(r.shown(), "11000");
    EXPECT_EQ(r.value(0), u"w5");
    EXPECT_EQ(r.value(1), u"w6");
    // Kind 2 brings back the three rows that kind 4 had hidden, which shows that rows are made
    // visible again and not just hidden.
    r.rig.arm(2, w);
    f_000967fc(r.panel, 2, 0, 0, sp());
    EXPECT_EQ(r.shown(), "11111");
    EXPECT_EQ(r.value(3), u"w7");
    EXPECT_EQ(r.value(4), u"w8");

    // Kind 7 hides the title and changes no text; kind 6 shows it and fills nothing.
    f_000967fc(r.panel, 7, 0, 0, sp());
    EXPECT_EQ(ref<UiElement>(r.title()).visible, 0);
    EXPECT_EQ(r.shown(), "11111");
    EXPECT_EQ(r.value(4), u"w8");
    f_000967fc(r.panel, 6, 0, 0, sp());
    EXPECT_EQ(ref<UiElement>(r.title()).visible, 1);
    // The text is still the one row 0 received for kind 2, since kinds 7 and 6 wrote nothing.
    EXPECT_EQ(r.value(0), u"w1");
    // An empty weapon slot of a weapon kind shows zeros.
    r.rig.p().slots[0] = 0;
    // Kind 0 uses four rows, so the fifth is hidden again.
    f_000967fc(r.panel, 0, 0, 0, sp());
    EXPECT_EQ(r.value(0), u"0");
    EXPECT_EQ(r.shown(), "11110");
}

// What the panel's first word held when its last row went.
u32 g_panel_seen_at = 0, g_panel_table_seen = 0, g_row_deleting = 0;
// Notes the panel's table address at the moment a row is being deleted, then passes the call on to
// the real destructor so that the row is still released.
uint64_t row_deleting_watch(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) {
    g_panel_table_seen = ref<u32>(g_panel_seen_at);
    return call_ind(g_row_deleting, r0, r1, r2, r3, sp);
}

TEST(StatPanel, TheDestructorReleasesTheRowsAsAStatPanel) {
    // An object of a class derived from the panel is destroyed: the panel's own part releases its
    // rows only after it has made the object a stat panel again.
    PanelRig r;
    // Offset 148 is the reference to row 4, the last of the five.
    const u32 last_row = ref<SharedPtr>(r.panel + 148).obj;
    ASSERT_NE(last_row, 0u);
    // The row gets a private copy of its table, so the replaced destructor affects this one row
    // and not the others sharing the class's table.
    std::vector<u32> row_table(ptr<u32>(ref<u32>(last_row)), ptr<u32>(ref<u32>(last_row)) + 14);
    g_row_deleting = row_table[WidgetSlot::DeletingDestructor];
    row_table[WidgetSlot::DeletingDestructor] = ktest::stub_of("stat_panel_row_deleting", row_deleting_watch);
    ref<u32>(last_row) = gaddr(row_table.data());
    // A copy with the same entries at another address stands for the derived class: the calls
    // still work, but the address tells the two tables apart.
    std::vector<u32> derived(ptr<u32>(ref<u32>(r.panel)), ptr<u32>(ref<u32>(r.panel)) + 14);
    const u32 panel_table = ref<u32>(r.panel);
    ref<u32>(r.panel) = gaddr(derived.data());
    g_panel_seen_at = r.panel;
    f_00093a04(r.panel, 0, 0, 0, sp());
    // The panel is gone, so the rig's destructor must not touch it.
    r.panel = 0;
    EXPECT_EQ(g_panel_table_seen, panel_table);
}

TEST(StatPanel, CountLabelsShowTheirNumber) {
    wtest::environment();
    SharedPtr layout = uitest::new_layout(u"label_children");
    uitest::add(layout, uitest::Kind::Text, u"count_text");
    SharedPtr box = uitest::container(layout, u"count");
    WString name = uitest::text(u"count");
    const u32 label = lo32(f_0027e7c4(COUNT_LABEL_SIZE, 0, 0, 0, sp()));
    f_00095d24(label, gaddr(&name), 0, gaddr(&box), sp());
    // The number is passed as an unsigned word and has to be shown as signed, hence -12 and not
    // 4294967284.
    f_000975bc(label, u32(-12), 0, 0, sp());
    EXPECT_EQ(text_of(ref<CountLabel>(label).text.ptr.obj), u"-12");
    // Both formatters read three signed values starting at byte 8, after the two padding words.
    struct {
        u32 pad[2];
        s32 v[3];
    } record{{0, 0}, {1, -2, 30}};
    WString three{};
    f_00096b9c(gaddr(&three), gaddr(&record), 0, 0, sp());
    EXPECT_EQ(uitest::str(three), u"1 -2 30");
    uitest::free_text(three);
    // The same record through the second formatter, which separates the values with slashes
    // instead of spaces. The string was freed first because the formatter fills it anew.
    f_00097708(gaddr(&three), gaddr(&record), 0, 0, sp());
    EXPECT_EQ(uitest::str(three), u"1/-2/30");
    uitest::free_text(three);
    vcall(label, WidgetSlot::DeletingDestructor, 0, 0, 0, sp());
    uitest::free_text(name);
    uitest::release(box);
    uitest::release(layout);
}

// Without a station the panel shows the player of the running game: the application's play
// state, its world, the world's target.
TEST(StatPanel, WithoutAStationThePlayerComesFromTheRunningGame) {
    PanelRig r(false);
    // Only the world's address is needed, so the double is a zeroed block just large enough to
    // reach that field.
    alignas(8) u8 play_state[PLAY_STATE_WORLD + 12] = {};
    ref<u32>(gaddr(play_state) + PLAY_STATE_WORLD) = r.rig.world.addr();
    auto& app = ref<GameApplication>(lo32(f_00207ee8(0, 0, 0, 0, sp())));
    // The application is shared by the whole process. Its play state is put back straight after
    // the refresh, before the local block goes out of scope.
    const SharedPtr saved = app.playState.ptr;
    // The control word is 0 because the block lives on the stack and has no count.
    app.playState.ptr = {gaddr(play_state), 0};
    r.rig.p().healthUpgradeLevel = 3;
    f_000967fc(r.panel, 5, 0, 0, sp());
    app.playState.ptr = saved;
    std::string s = std::to_string(lo32(f_00187a04(r.rig.player, 0, 0, 0, sp())));
    EXPECT_EQ(r.value(0), std::u16string(s.begin(), s.end()));
    EXPECT_EQ(r.shown(), "11000");
}
