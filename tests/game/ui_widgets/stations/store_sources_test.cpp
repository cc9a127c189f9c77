// The store's list sources and screen factory: the offer list from the item definitions, entry
// insertion, the row texts, the request list reload and the widgets the factory makes.
#include <cstdio>

#include "../widget_test_util.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/net/request_record.h"
#include "game/screens/widget_classes.h"
#include "game/ui_widgets/stations/store_station_data.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/stations/store_widgets_layout.h"
#include "station_fixture.h"
#include "test_support.h"

using namespace stationtest;
namespace ss = store_station;

namespace {

// An offer source on the global heap, built like the station builds it.
struct Offers {
    // The first word is the table; begin, end and cap follow it, so the insertion calls below pass
    // addr() + 4 for the vector. Zeros there mean no storage yet.
    StoreSource s{gaddr(vt_StoreOfferSource), 0, 0, 0, 0};
    u32 addr() { return gaddr(&s); }
    std::vector<StoreOffer> entries() const {
        std::vector<StoreOffer> v;
        // The entries are copied out, so a list taken before a rebuild or an insertion can still
        // be compared after the source's storage has been rewritten or moved. An empty source has
        // begin equal to end and gives an empty vector.
        for (u32 a = s.begin; a < s.end; a += sizeof(StoreOffer)) v.push_back(ref<StoreOffer>(a));
        return v;
    }
    ~Offers() {
        // Offers hold plain words and need no cleanup one by one, so giving back the storage is
        // enough. A source that never grew has begin 0 and nothing to give back.
        if (s.begin) f_0027e660(s.begin, 0, 0, 0, sp());
    }
};

// The profile store with its save slots: pack counts and prices depend on the slot's game mode.
void profile_slots() {
    // The store is reached without an argument, so a document put there by an earlier test in the
    // same process may still be present. It is then kept, which makes this helper callable from
    // several tests.
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
    if (ref<ProfileStore>(store).profileDocument.ptr.obj) return;
    ref<ProfileStore>(store).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
    f_001b63e4(store, 0, 0, 0, sp());
}

// The rig's player with a real inventory holding `money`.
Inventory& inventory(Rig& r, s32 money) {
    const u32 inv = r.p().inventory.ptr.obj;
    f_0009ac7c(inv, 0, 0, 0, sp());
    // The sum is written after the call on the inventory, so nothing that call sets can replace
    // it. A test may call this again on the same rig to change the sum, as the rebuild test does
    // in going from 1000000 to 0.
    ref<Inventory>(inv).money = money;
    return ref<Inventory>(inv);
}

// The row text functions share one shape: the output string first, then the source and the row.
// The text is copied before the output is freed, so the caller has nothing to release.
std::u16string text_of(uint64_t (*fn)(u32, u32, u32, u32, u32), u32 src, u32 row) {
    WString out{};
    fn(gaddr(&out), src, row, 0, sp());
    std::u16string s = str(out);
    uitest::free_text(out);
    return s;
}

}  // namespace

// Two rebuilds run on one source, with 1000000 and then with 0 in the inventory, so a difference
// between the two lists comes from the money.
TEST(StoreOffers, RebuildListsStoreItemsInOrderAndMarksWhatCannotBeBoughtNow) {
    wtest::environment();
    Rig r;
    profile_slots();
    inventory(r, 1000000);
    Offers o;
    f_000a1ba8(o.addr(), r.world.addr(), 0, 0, sp());
    const std::vector<StoreOffer> rich = o.entries();
    ASSERT_FALSE(rich.empty());
    for (size_t i = 0; i < rich.size(); i++) {
        EXPECT_GE(rich[i].item, 7) << "the store offers no weapon or equipment";
        EXPECT_LE(rich[i].item, 18);
        // Strictly greater, so an item listed twice fails here just like one out of order.
        if (i) EXPECT_GT(rich[i].item, rich[i - 1].item);
    }
    EXPECT_EQ(rich[0].item, Item::FirstAmmo);
    EXPECT_EQ(rich[0].available, 1);
    // Broke: the same items, none of them available (every offered item has a price).
    const u32 storage = o.s.begin;
    inventory(r, 0);
    f_000a1ba8(o.addr(), r.world.addr(), 0, 0, sp());
    const std::vector<StoreOffer> broke = o.entries();
    ASSERT_EQ(broke.size(), rich.size()) << "a rebuild starts from an empty list";
    EXPECT_EQ(o.s.begin, storage) << "the storage is kept";
    for (size_t i = 0; i < broke.size(); i++) {
        EXPECT_EQ(broke[i].item, rich[i].item);
        EXPECT_EQ(broke[i].available, 0) << broke[i].item;
    }
    // Slot 2 of the table answers the row count, which has to agree with the number of 8-byte
    // entries between begin and end.
    EXPECT_EQ(lo32(vcall(o.addr(), 2, 0, 0, 0, sp())), u32(broke.size()));
}

TEST(StoreOffers, InsertionGrowsByDoublingAndCopesWithAnEntryFromInsideTheVector) {
    wtest::environment();
    auto ids = [](const Offers& o) {
        std::vector<s32> v;
        for (const StoreOffer& e : o.entries()) v.push_back(e.item);
        return v;
    };
    Offers o;
    StoreOffer e{7, 1, {}};
    // The position is an address inside the vector, not an index. Growth can move the storage, so
    // each call reads begin or end again instead of reusing an earlier value.
    f_000a19d4(o.addr() + 4, o.s.end, gaddr(&e), 0, sp());
    EXPECT_EQ(o.s.cap - o.s.begin, 8u) << "one entry's room when empty";
    for (s32 id : {9, 10}) {
        e = {id, 0, {}};
        f_000a19d4(o.addr() + 4, o.s.end, gaddr(&e), 0, sp());
    }
    // The room went through 1, 2 and 4 entries: 8, 16 and then 32 bytes. Three entries are in use,
    // which leaves one free place for the insertion into the middle.
    EXPECT_EQ(o.s.cap - o.s.begin, 32u);
    EXPECT_EQ(ids(o), (std::vector<s32>{7, 9, 10}));
    // With room: into the middle, the rest moving back.
    e = {8, 1, {}};
    // begin + 8 is the second place, between 7 and 9. This fourth entry fills the 32 bytes.
    f_000a19d4(o.addr() + 4, o.s.begin + 8, gaddr(&e), 0, sp());
    EXPECT_EQ(ids(o), (std::vector<s32>{7, 8, 9, 10}));
    EXPECT_EQ(o.entries()[1].available, 1);
    // Full: the front gets a copy of the last entry, read before the storage moves.
    f_000a19d4(o.addr() + 4, o.s.begin, o.s.begin + 24, 0, sp());
    EXPECT_EQ(ids(o), (std::vector<s32>{10, 7, 8, 9, 10}));
    EXPECT_EQ(o.s.cap - o.s.begin, 64u);
    // With room, an entry that itself moves: the copy is of its value before the move.
    f_000a19d4(o.addr() + 4, o.s.begin, o.s.begin + 8, 0, sp());
    EXPECT_EQ(ids(o), (std::vector<s32>{7, 10, 7, 8, 9, 10}));
}

TEST(StoreOffers, RowTextsFollowTheRowsItem) {
    wtest::environment();
    profile_slots();
    Offers o;
    StoreOffer rows[] = {{Item::FirstAmmo, 1, {}}, {Item::FirstUpgrade, 0, {}}};
    // The rows are inserted by hand instead of by a rebuild, so row 0 is known to be ammunition
    // and row 1 an upgrade, whatever the player could buy.
    for (StoreOffer& e : rows) f_000a19d4(o.addr() + 4, o.s.end, gaddr(&e), 0, sp());
    // Builds the expected text by putting the decimal number in place of "{0}". The template must
    // contain that placeholder: otherwise find gives npos and replace throws.
    auto number = [](const char16_t* templ, s32 v) {
        std::u16string t = templ;
        const std::string n = std::to_string(v);
        return t.replace(t.find(u"{0}"), 3, std::u16string(n.begin(), n.end()));
    };
    for (u32 row = 0; row < 2; row++) {
        const s32 g = rows[row].item;
        // The price is asked for at run time and not written down here, because it depends on the
        // game mode of the profile's slot.
        const s32 price = s32(lo32(f_0009d8fc(u32(g), 0, 0, 0, sp())));
        EXPECT_EQ(text_of(f_000a39c8, o.addr(), row), number(ss::kPriceTemplate, price)) << g;
        WString expect{};
        f_0009f108(gaddr(&expect), u32(g), 0, 0, sp());
        EXPECT_EQ(text_of(f_000a143c, o.addr(), row), str(expect));
        // The same string serves as output for the next call, so its first text is freed before it
        // is written again.
        uitest::free_text(expect);
        f_0009e7f0(gaddr(&expect), u32(g), 0, 0, sp());
        EXPECT_EQ(text_of(f_000a1458, o.addr(), row), str(expect));
        uitest::free_text(expect);
    }
    // Ammunition comes in packs; an upgrade has no quantity and shows the fixed text.
    const s32 pack = s32(lo32(f_0009d76c(Item::FirstAmmo, 0, 0, 0, sp())));
    ASSERT_GT(pack, 0);
    EXPECT_EQ(text_of(f_000a3acc, o.addr(), 0), number(ss::kQuantityTemplate, pack));
    // A negative pack count is how an item says it has no quantity. Asserting it first makes sure
    // the next check really exercises the fixed text.
    ASSERT_LT(s32(lo32(f_0009d76c(Item::FirstUpgrade, 0, 0, 0, sp()))), 0);
    EXPECT_EQ(text_of(f_000a3acc, o.addr(), 1), ss::kNoQuantity);
    // The same texts through the table the item list reads.
    WString viaTable{};
    // Slot 9, 36 bytes into the table, must lead to the price text: the result is compared with a
    // direct call for the same row. The address is read from the source's own table word.
    call_ind(ref<u32>(o.s.vtable + 4 * 9), gaddr(&viaTable), o.addr(), 1, 0, sp());
    EXPECT_EQ(str(viaTable), text_of(f_000a39c8, o.addr(), 1));
    uitest::free_text(viaTable);
}

TEST(StoreOffers, TemplateFormatterFillsOnlyPlaceholderZero) {
    wtest::environment();
    // The cases cover a placeholder at the end and at the start, a negative value, a text without
    // a placeholder, another placeholder number, which stays as written, and an empty text.
    struct Case {
        const char16_t* templ;
        s32 value;
        const char16_t* expect;
    } cases[] = {
        {u"${0}", 250, u"$250"},
        {u"{0} left", -3, u"-3 left"},
        {u"no number", 5, u"no number"},
        {u"only {1}", 5, u"only {1}"},
        {u"", 5, u""},
    };
    for (const Case& c : cases) {
        WString t = uitest::text(c.templ), out{};
        // The value goes in by address, and the function answers with the address of its output.
        EXPECT_EQ(lo32(f_000a2574(gaddr(&out), gaddr(&t), gaddr(&c.value), 0, sp())), gaddr(&out));
        EXPECT_TRUE(str(out) == c.expect) << "case with value " << c.value;
        EXPECT_TRUE(str(t) == c.templ) << "the template stays";
        uitest::free_text(out);
        uitest::free_text(t);
    }
}

namespace {

// The panel's tab bar word and the bar's shown tab, as words.
constexpr u32 TAB_BAR_SHOWN_WORD = 124 / 4;

// A store station's words as the sources and the factory use them, with a request source.
struct StoreRig {
    // This is zeroed memory on which no station constructor runs. A field reads 0 until the test
    // or the code under test writes it, so panel 0 stands for a station without a panel.
    alignas(8) u8 bytes[STORE_STATION_SIZE] = {};
    alignas(8) u8 requests[20] = {};
    StoreStation& s() { return *reinterpret_cast<StoreStation*>(bytes); }
    u32 addr() { return gaddr(bytes); }
    StoreRig() {
        // The source is constructed in place first, because count() goes through the table word
        // this call leaves in it.
        f_00047508(gaddr(requests), 0, 0, 0, sp());
        s().requests = gaddr(requests);
    }
    u32 count() { return lo32(vcall(gaddr(requests), STORE_SOURCE_SLOT_COUNT, 0, 0, 0, sp())); }
    ~StoreRig() {
        auto& v = ref<StoreEntryVector>(gaddr(requests) + 4);
        // Request entries own their name texts, unlike offers, so they are cleared before the
        // storage holding them is given back.
        store_entries_clear(gaddr(&v), sp());
        if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp());
    }
};

// Puts entries with these item ids into the shared record.
void record_holds(std::initializer_list<s32> items) {
    // The record is also reached without an argument and outlives the test. Tests that fill it
    // therefore end with record_holds({}), so the next one does not find their entries.
    const u32 record = lo32(f_00048e00(0, 0, 0, 0, sp()));
    StoreEntryVector src{};
    std::vector<StoreEntry> entries(items.size());
    size_t i = 0;
    for (s32 id : items) {
        entries[i] = {};
        entries[i].name = uitest::text(u"entry");
        entries[i++].itemId = id;
    }
    // The source vector merely borrows the local entries. With no items begin equals end, and the
    // assignment empties the record.
    src.begin = gaddr(entries.data());
    src.end = src.cap = gaddr(entries.data() + entries.size());
    store_entries_assign(record + offsetof(RequestRecord, entries), gaddr(&src), sp());
    // The local names are freed as soon as the assignment is done, which relies on the record
    // having its own copies of the texts.
    for (StoreEntry& e : entries) uitest::free_text(e.name);
}

}  // namespace

TEST(StoreRequests, ReloadCopiesTheRecordAndLeavesAPanelOnAnotherTabAlone) {
    wtest::environment();
    StoreRig st;
    record_holds({12, 17});
    f_000a1648(st.addr(), 0, 0, 0, sp());
    ASSERT_EQ(st.count(), 2u) << "no panel: the source alone changes";
    const auto& v = ref<StoreEntryVector>(st.s().requests + 4);
    EXPECT_EQ(ref<StoreEntry>(v.begin + sizeof(StoreEntry)).itemId, 17);
    // A panel whose tab bar shows the sell tab is not refilled.
    u32 bar[40] = {}, panel[64] = {};
    bar[TAB_BAR_SHOWN_WORD] = 1;
    // Word 45 is byte 180 of the panel, its pointer to the tab bar. The panel has no table and no
    // list, so a refill would find nothing but zeros to work with.
    panel[45] = gaddr(bar);
    st.s().panel = gaddr(panel);
    record_holds({9});
    f_000a1648(st.addr(), 0, 0, 0, sp());
    // The count falls from 2 to 1: a reload replaces the earlier entries instead of adding to
    // them, even when the panel is left alone.
    EXPECT_EQ(st.count(), 1u);
    record_holds({});
}

namespace {
uint64_t panel_nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
}  // namespace

TEST(StoreRequests, ReloadRefillsThePanelShowingTheRequestTab) {
    wtest::environment();
    StoreRig st;
    // A panel (its table doing nothing) over a list without rows yet.
    static u32 panel_table[16];
    // Each of the sixteen slots gets the stub, so a call made on the panel through them hands back
    // its first argument and changes nothing.
    for (u32& w : panel_table) w = ktest::stub_of("store_test_panel", panel_nothing);
    u32 bar[40] = {}, panel[64] = {}, list[40] = {};
    panel[0] = gaddr(panel_table);
    bar[TAB_BAR_SHOWN_WORD] = 2;
    panel[45] = gaddr(bar);
    // The panel reaches the list through byte 176 and the list points back through byte 96. Both
    // links have to stand before the reload, which is given the station alone.
    panel[176 / 4] = gaddr(list);
    panel[216 / 4] = u32(-1);
    list[96 / 4] = gaddr(panel);
    st.s().panel = gaddr(panel);
    record_holds({12});
    f_000a1648(st.addr(), 0, 0, 0, sp());
    EXPECT_EQ(list[100 / 4], st.s().requests) << "the list shows the request source";
    EXPECT_EQ(list[120 / 4], 1u) << "with its one entry";
    record_holds({});
}

namespace {

// Runs the factory with a layout and an element that exist for their names. Both are released
// here; the returned pointer belongs to the caller, who must release it even when its object is 0.
SharedPtr make(StoreRig& st, const std::u16string& layout_name, const std::u16string& element_name) {
    SharedPtr layout = uitest::new_layout(layout_name);
    SharedPtr element = uitest::make(uitest::Kind::Plain);
    uitest::set_name(element.obj, element_name);
    SharedPtr w{};
    f_000a20a4(gaddr(&w), st.addr(), gaddr(&layout), gaddr(&element), sp());
    uitest::release(element);
    uitest::release(layout);
    return w;
}

}  // namespace

TEST(StoreScreenFactory, TheActionButtonAndEmptyResults) {
    wtest::environment();
    StoreRig st;
    struct Case {
        const char16_t* layout;
        const char16_t* element;
    } empty[] = {
        {u"other_layout", ss::kActionButton},
        {u"other_layout", ss::kItemPanel},
        {ss::kScreenLayout, u"store_"},
        {ss::kScreenLayout, u"store_itemz"},
        {ss::kScreenLayout, u""},
    };
    // Both names have to match in full: the right element in another layout gives nothing, and
    // neither does a bare prefix or a name with one letter too many.
    for (const Case& c : empty) {
        SharedPtr w = make(st, c.layout, c.element);
        EXPECT_EQ(w.obj, 0u) << std::u16string(c.element).size();
        ASSERT_NE(w.ctrl, 0u) << "an empty result has a block of its own";
        // The 16-bit word at byte 12 of the block tells the two kinds apart: the plain one for an
        // empty result, the owning one for a widget that was made.
        EXPECT_EQ(load16(w.ctrl + 12), widgetshared::PLAIN_BLOCK_WORD);
        widgetshared::release(gaddr(&w), 1, sp());
    }
    EXPECT_EQ(st.s().panel, 0u);
    EXPECT_EQ(st.s().labelsA, 0u);
    SharedPtr w = make(st, ss::kScreenLayout, ss::kActionButton);
    ASSERT_NE(w.obj, 0u);
    EXPECT_EQ(ref<u32>(w.obj), gaddr(screens::vt_StateButton));
    EXPECT_EQ(load16(w.ctrl + 12), widgetshared::OWNING_BLOCK_WORD);
    EXPECT_EQ(str(ref<WString>(w.obj + 144)), ss::kActionReleaseSound);
    EXPECT_EQ(st.s().title, 0u) << "the action button is not kept";
    widgetshared::release(gaddr(&w), 1, sp());
}

TEST(StoreScreenFactory, ThePanelAndTheLabelPairsAreMadeAndKept) {
    wtest::environment();
    StoreRig st;
    struct Case {
        const char16_t* element;
        u32* table;
        u32 StoreStation::*kept;
    } cases[] = {{ss::kItemPanel, vt_ItemSelectionPanel, &StoreStation::panel},
                 {ss::kFirstLabels, vt_LabelPairWidget, &StoreStation::labelsA},
                 {ss::kSecondLabels, vt_LabelPairWidget, &StoreStation::labelsB}};
    for (const Case& c : cases) {
        SharedPtr w = make(st, ss::kScreenLayout, c.element);
        ASSERT_NE(w.obj, 0u);
        EXPECT_EQ(ref<u32>(w.obj), gaddr(c.table));
        EXPECT_EQ(load16(w.ctrl + 12), widgetshared::OWNING_BLOCK_WORD);
        EXPECT_EQ(st.s().*c.kept, w.obj) << "the station keeps the widget";
        widgetshared::release(gaddr(&w), 1, sp());
        // The station's word is a bare address that counts as no reference. It is cleared because
        // the widget it names has just been released.
        st.s().*c.kept = 0;
    }
    // The store's panel has the station as its listener, so it has a tab bar.
    SharedPtr w = make(st, ss::kScreenLayout, ss::kItemPanel);
    EXPECT_EQ(ref<WidgetBase>(w.obj).listener, st.addr());
    EXPECT_NE(ref<ItemSelectionPanel>(w.obj).tabBar.ptr.obj, 0u);
    widgetshared::release(gaddr(&w), 1, sp());
}

TEST(StoreScreenFactory, OtherWidgetsGoToTheirConstructors) {
    struct Case {
        const char16_t* element;
        u32 constructor;
    } cases[] = {{ss::kTitleButton, 0}};  // the label button's constructor is written: built
    for (const Case& c : cases) {
        // Reaching a constructor that is not written ends the process with status 3, so each case
        // runs in a child and is judged by its status and error text.
        const cvtest::RunResult res = cvtest::run_in_child([&] {
            wtest::environment();
            // Allocated and never deleted, so the rig's destructor does not run in the child and
            // cannot affect its status.
            static StoreRig* st = new StoreRig;
            make(*st, ss::kScreenLayout, c.element);
        });
        if (!c.constructor) {
            EXPECT_EQ(res.status, 0) << res.err;
            EXPECT_EQ(res.err.find("untranslated function"), std::string::npos) << res.err;
            continue;
        }
        EXPECT_EQ(res.status, 3) << res.err;
        char want[64];
        // The space after the number keeps a longer address that begins with the same digits from
        // matching.
        std::snprintf(want, sizeof want, "untranslated function %#x ", c.constructor);
        EXPECT_NE(res.err.find(want), std::string::npos) << res.err;
    }
}
