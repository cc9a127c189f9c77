// The store screen: which named notifications it takes in which dialog state, the questions the
// trade button asks per tab, the tabs with their sources, and the trades a "yes" carries out.
#include <cstdio>

#include "../../shell/child_stop.h"
#include "../widget_test_util.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/net/request_record.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/ui_widgets/stations/store_station_data.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "station_fixture.h"

using namespace stationtest;
namespace ss = store_station;

namespace {

// Stands in for table entries that must have no effect; it hands back its first argument.
uint64_t nothing(u32 s, u32, u32, u32, u32) { return ret(s); }

// A store station built by its constructor on the entity tests' world, its clips and the
// player's state changes doing nothing, with a stand-in panel (selected row and tab bar) that
// the screen's notifications read.
struct ScreenRig {
    Rig rig;
    u32 station = 0;
    std::unique_ptr<u32[]> table;
    u32 player_table[128] = {};
    u32 bar[40] = {}, panel[64] = {};
    ScreenRig() {
        wtest::environment();
        // The station is raw zeroed memory that the constructor call fills in place, so the
        // destructor has to undo both steps separately.
        station = gaddr(std::calloc(1, STORE_STATION_SIZE));
        f_000a1850(station, rig.world.addr(), STORE_STATION_TYPE, 0, sp());
        // The station gets a table of its own so that one entry can be replaced. The destructor's
        // body runs before the members go, so the table is still there while the station is torn
        // down.
        table = hottest::test_table(station);
        table[EntitySlot::PlayClip] = ktest::stub_of("store_screen_test_clip", nothing);
        // The player's table is copied and its zero entries are filled with the stub, so functions
        // already present keep working and the copy belongs to this rig.
        std::memcpy(player_table, ptr<u32>(ref<u32>(rig.player)), sizeof player_table);
        for (u32& w : player_table)
            if (!w) w = ktest::stub_of("store_screen_test_player", nothing);
        ref<u32>(rig.player) = gaddr(player_table);
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        // The profile store is reached through a global call and may already hold a document from
        // an earlier rig, so one is created only when there is none.
        if (!ref<ProfileStore>(store).profileDocument.ptr.obj) {
            ref<ProfileStore>(store).profileDocument.ptr =
                ps::own_document(ps::new_empty_document(sp()), sp());
            f_001b63e4(store, 0, 0, 0, sp());
        }
        f_0009ac7c(inv_addr(), 0, 0, 0, sp());
        // State 4 is the starting point of these tests; a close that is accepted moves it to 5.
        s().state = 4;
    }
    ~ScreenRig() {
        s().panel = 0;
        // An open dialog is closed first, while the station that contains its controller is still
        // whole.
        if (s().controller.kind) f_001d3d50(controller(), 0, 0, 0, sp());
        f_000a1388(station, 0, 0, 0, sp());
        std::free(ptr<void>(station));
    }
    StoreStation& s() { return ref<StoreStation>(station); }
    u32 controller() { return station + offsetof(StoreStation, controller); }
    u32 inv_addr() { return rig.p().inventory.ptr.obj; }
    Inventory& inv() { return ref<Inventory>(inv_addr()); }
    // The stand-in panel with a selected row and a shown tab.
    void on_panel(s32 row, s32 tab) {
        // The indexes are byte offsets divided by the word size: 180 is word 45 for the tab bar
        // and 216 is word 54 for the selected row, while 124 is word 31 of the bar for the shown
        // tab.
        panel[180 / 4] = gaddr(bar);
        // A row of -1, meaning no selection, is stored as 0xFFFFFFFF and reads back as -1 when
        // taken as signed.
        panel[216 / 4] = u32(row);
        bar[124 / 4] = u32(tab);
        s().panel = gaddr(panel);
    }
    // A notification from the widget of a name -> consumed.
    bool notify(const char16_t* name) {
        struct {
            u32 vtable;
            s32 code;
            WString name;
            u32 word;
        } e{0, 1009, uitest::text(name), 0};
        // The answer is one byte, so the rest of the low word is masked off before it becomes a
        // bool.
        const bool r = lo32(f_000a43e0(station, gaddr(&e), 1009, 1009, sp())) & 0xFF;
        uitest::free_text(e.name);
        return r;
    }
    void offer(s32 item, s8 available) {
        StoreOffer e{item, available, {}};
        // The offer vector starts 4 bytes into the source, behind its table word. Inserting at the
        // current end makes this an append, so the first offer becomes row 0.
        f_000a19d4(s().offers + 4, ref<StoreSource>(s().offers).end, gaddr(&e), 0, sp());
    }
    void give(s32 type, s32 count) {
        ItemStack st{0, type, count, count};
        f_0009afc4(inv_addr(), gaddr(&st), rig.player, 0, sp());
    }
    // Opens a dialog of a kind (1 message, 2 question, 3 waiting notice) on the controller.
    void open(s32 kind) {
        // The text is made for every kind and freed below. Kind 0 matches no branch and leaves the
        // controller without a dialog.
        WString text = uitest::text(u"?");
        if (kind == 1) f_001d507c(controller(), gaddr(&text), 0, 0, sp());
        if (kind == 2) f_001d4f8c(controller(), gaddr(&text), 0, 0, sp());
        if (kind == 3) f_001d4e30(controller(), 0, 0, 0, sp());
        uitest::free_text(text);
    }
    u32 stacks() { return (inv().stacks.end - inv().stacks.begin) / sizeof(ItemStack); }
};

}  // namespace

TEST(StoreScreen, CloseIsRefusedWhileAQuestionOrMessageIsOpenAndCancelsAWaitingNotice) {
    struct Case {
        s32 kind;  // 0 none, 1 message, 2 question, 3 waiting notice
        bool consumed;
        s32 state;
    } cases[] = {{0, true, 5}, {1, false, 4}, {2, false, 4}, {3, true, 5}};
    for (const Case& c : cases) {
        // A new rig for each case, because an accepted close changes the state that the next case
        // starts from.
        ScreenRig r;
        r.open(c.kind);
        // Makes sure the dialog really opened; without it a refused close could not be put down to
        // the dialog.
        ASSERT_EQ(r.s().controller.kind, c.kind);
        EXPECT_EQ(r.notify(ss::kCloseButton), c.consumed) << c.kind;
        EXPECT_EQ(r.s().state, c.state) << c.kind;
        if (c.kind == 3) EXPECT_EQ(r.s().controller.kind, 0) << "the notice is gone";
    }
}

TEST(StoreScreen, TradeButtonAsksOnlyForARowItsSourceAccepts) {
    // The rows cover each reason for refusal. The sell row is asked about although no item was
    // given: whether the entry exists is settled at the answer, as the test with a row that left
    // the list shows.
    struct Case {
        const char* what;
        s32 row, tab;
        s8 available;  // of the offer at row 0
        bool asked;
    } cases[] = {{"no selection", -1, 0, 1, false},
                 {"buy, available", 0, 0, 1, true},
                 {"buy, not available", 0, 0, 0, false},
                 {"buy, beyond the list", 1, 0, 1, false},
                 {"sell", 0, 1, 1, true},
                 {"request, empty list", 0, 2, 1, false},
                 {"no such tab", 0, 5, 1, false}};
    for (const Case& c : cases) {
        ScreenRig r;
        // The list holds exactly one offer, so row 0 is valid and row 1 lies just beyond the end.
        r.offer(7, c.available);
        r.on_panel(c.row, c.tab);
        EXPECT_EQ(r.notify(ss::kActionButton), c.asked) << c.what;
        // The row is taken over from the panel even when no question follows, including -1.
        EXPECT_EQ(r.s().selectedRow, c.row) << c.what;
        EXPECT_EQ(r.s().controller.kind, c.asked ? 2 : 0) << c.what;
    }
    // A second press while the question is open asks nothing more.
    ScreenRig r;
    r.offer(7, 1);
    r.on_panel(0, 0);
    // The first press must succeed, or the refusal of the second would say nothing about the open
    // question.
    ASSERT_TRUE(r.notify(ss::kActionButton));
    EXPECT_FALSE(r.notify(ss::kActionButton));
}

TEST(StoreScreen, OkTakesOnlyAMessageNoAnyDialogAndAPendingNoticeIsShownAgain) {
    struct Case {
        const char16_t* button;
        s32 kind;
        bool consumed;
    } cases[] = {{overlay::kOkButton, 1, true},  {overlay::kOkButton, 2, false},
                 {overlay::kNoButton, 2, true},  {overlay::kNoButton, 1, true},
                 {overlay::kNoButton, 0, false}, {overlay::kYesButton, 1, false},
                 {u"something_else", 1, false}};
    for (const Case& c : cases) {
        ScreenRig r;
        r.open(c.kind);
        EXPECT_EQ(r.notify(c.button), c.consumed) << c.kind;
        // A consumed button closes the dialog, and one that is not consumed must leave the dialog
        // as it was.
        EXPECT_EQ(r.s().controller.kind, c.consumed ? 0 : c.kind) << c.kind;
    }
    ScreenRig r;
    r.open(1);
    // Marks a notice as pending while a message is open; the same Ok that closes the message has
    // to clear the mark.
    r.s().screenFlag = 1;
    EXPECT_TRUE(r.notify(overlay::kOkButton));
    EXPECT_EQ(r.s().screenFlag, 0);
}

TEST(StoreScreen, TheBuyTabRefillsItsOffersOnlyWhenChangedOrForced) {
    ScreenRig r;
    ref<Inventory>(r.inv_addr()).money = 1000000;
    // The third argument forces a refill. The offers are filled here although the station has not
    // changed tabs before.
    f_000a36f0(r.station, 0, 1, 0, sp());
    EXPECT_EQ(r.s().tab, 0);
    // Slot 2 of the source's table answers the number of entries.
    const u32 offered = lo32(vcall(r.s().offers, 2, 0, 0, 0, sp()));
    // An empty first fill would make the later comparisons with 0 meaningless.
    ASSERT_GT(offered, 0u);
    StoreSource& o = ref<StoreSource>(r.s().offers);
    // Emptying the list by hand leaves a trace: the count stays 0 until a refill really happens.
    o.end = o.begin;
    f_000a36f0(r.station, 0, 0, 0, sp());
    EXPECT_EQ(lo32(vcall(r.s().offers, 2, 0, 0, 0, sp())), 0u) << "the tab shown is left alone";
    // The notification is consumed even though the tab is already shown, but it must not refill
    // the list.
    EXPECT_TRUE(r.notify(ss::kBuyTab));
    EXPECT_EQ(lo32(vcall(r.s().offers, 2, 0, 0, 0, sp())), 0u);
    f_000a36f0(r.station, 0, 1, 0, sp());
    EXPECT_EQ(lo32(vcall(r.s().offers, 2, 0, 0, 0, sp())), offered) << "forced";
    // Another tab: no list of offers is needed.
    EXPECT_TRUE(r.notify(ss::kSellTab));
    EXPECT_EQ(r.s().tab, 1);
}

namespace {

// A "yes" to the question of a tab, in a child that reports the inventory when it stops.
cvtest::RunResult answer_yes(s32 tab, const std::function<void(ScreenRig&)>& prepare) {
    // The report below captures nothing and runs when the child stops, so it reaches the rig
    // through this static pointer.
    static ScreenRig* rig = nullptr;
    return childstop::run(
        [&] {
            // Allocated and not deleted, so the rig is still complete when the report reads it.
            rig = new ScreenRig;
            // The setup runs before the question opens, so stock, money and selected row are in
            // place when the answer arrives.
            prepare(*rig);
            rig->open(2);
            // The row chosen by the setup is put on the panel as well, so station and panel agree
            // on the selection.
            rig->on_panel(rig->s().selectedRow, tab);
            std::printf("consumed=%d\n", rig->notify(overlay::kYesButton) ? 1 : 0);
        },
        [] {
            // The tests search the output for parts of this line, so field names and their order
            // must match the strings they build.
            std::printf("money=%d stacks=%u traded=%d kind=%d state=%d\n", rig->inv().money, rig->stacks(),
                        rig->s().inventoryChanged, rig->s().controller.kind, rig->s().state);
        });
}

}  // namespace

TEST(StoreScreen, SellingAddsTheEntrysValueAndRemovesExactlyThatEntry) {
    const cvtest::RunResult res = answer_yes(1, [](ScreenRig& r) {
        // Two entries are given, so row 1 is the one of type 9 and a correct sale leaves one entry
        // behind.
        r.give(7, 3);
        r.give(9, 2);
        r.inv().money = 50;
        // Changes a value in the program's tuning data. This runs in the child, so the tests in
        // the parent process do not see it.
        ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_PRICE_FACTOR) = 2.0f;
        r.s().selectedRow = 1;
        const s32 value = s32(lo32(f_0009d570(lo32(f_0009a984(r.inv_addr(), 1, 0, 0, sp())), 1, 0, 0, sp())));
        // The expected sum is known only in the child, so it is printed for the parent to pick up
        // from the output.
        std::printf("expect=%d\n", 50 + value);
    });
    ASSERT_EQ(res.status, 0) << res.err;
    const size_t at = res.out.find("expect=");
    ASSERT_NE(at, std::string::npos) << res.out;
    // Skips the seven characters of "expect=" to reach the number.
    const int expect = std::atoi(res.out.c_str() + at + 7);
    // With a value of 0 the money check could not tell a sale from no sale.
    EXPECT_GT(expect, 50) << "the entry is worth something";
    char want[96];
    std::snprintf(want, sizeof want, "money=%d stacks=1 traded=1 kind=0", expect);
    EXPECT_NE(res.out.find(want), std::string::npos) << res.out;
}

TEST(StoreScreen, ARowThatLeftTheListBeforeTheAnswerIsNotSold) {
    const cvtest::RunResult res = answer_yes(1, [](ScreenRig& r) {
        r.give(7, 3);
        r.inv().money = 50;
        // Only row 0 exists, so row 4 stands for an entry that went away while the question was
        // open.
        r.s().selectedRow = 4;
    });
    ASSERT_EQ(res.status, 0) << res.err;
    // Money and entry stay, yet kind=0 shows that the question closes all the same.
    EXPECT_NE(res.out.find("money=50 stacks=1 traded=0 kind=0"), std::string::npos) << res.out;
}

TEST(StoreScreen, BuyingTakesThePriceAndHandsTheItemOver) {
    const cvtest::RunResult res = answer_yes(0, [](ScreenRig& r) {
        r.offer(7, 1);
        r.inv().money = 100000;
        r.s().selectedRow = 0;
        // The price is asked from the program and taken off the starting money. It is printed
        // because the child's memory is out of the parent's reach.
        std::printf("expect=%d\n", 100000 - s32(lo32(f_0009d8fc(7, 0, 0, 0, sp()))));
    });
    ASSERT_EQ(res.status, 0) << res.err;
    const size_t at = res.out.find("expect=");
    ASSERT_NE(at, std::string::npos) << res.out;
    char want[96];
    // The ammunition goes into the inventory; the question is closed.
    std::snprintf(want, sizeof want, "money=%d stacks=1 traded=1 kind=0 state=4",
                  std::atoi(res.out.c_str() + at + 7));
    EXPECT_NE(res.out.find(want), std::string::npos) << res.out;
}

TEST(StoreScreen, NothingIsBoughtOnCreditOrForARowNoLongerOffered) {
    struct Case {
        // The first case has a valid row but no money; the second has the money, but row 3 is
        // beyond the single offer.
        s32 money, row;
    } cases[] = {{0, 0}, {100000, 3}};
    for (const Case& c : cases) {
        const cvtest::RunResult res = answer_yes(0, [&](ScreenRig& r) {
            r.offer(7, 1);
            r.inv().money = c.money;
            r.s().selectedRow = c.row;
        });
        ASSERT_EQ(res.status, 0) << res.err;
        char want[96];
        // Money must be exactly as before, so neither refusal may take a part of the price.
        std::snprintf(want, sizeof want, "money=%d stacks=0 traded=0 kind=0", c.money);
        EXPECT_NE(res.out.find(want), std::string::npos) << res.out;
    }
}

TEST(StoreScreen, ARequestEntryIsAvailableWhateverItsAddress) {
    ScreenRig r;
    // The request list answers availability with the entry's name address; an entry at an address
    // whose low byte is 0 is still available.
    alignas(256) static StoreEntry entries[1];
    // The test depends on this address: an availability cut down to its low byte would read 0
    // here, as 0x12300 would become 0x00.
    ASSERT_EQ(gaddr(&entries[0].name) & 0xFF, 0u);
    StoreRequestSource& src = ref<StoreRequestSource>(r.s().requests);
    // The source's own vector is kept and put back at the end, before the rig is torn down, so the
    // station does not end up owning the static array.
    const StoreEntryVector own = src.entries;
    // One entry with end equal to capacity, and the allocator word carried over from the real
    // vector.
    src.entries = {gaddr(entries), gaddr(entries + 1), gaddr(entries + 1), own.alloc};
    r.on_panel(0, 2);
    EXPECT_TRUE(r.notify(ss::kActionButton));
    EXPECT_EQ(r.s().controller.kind, 2) << "the request question";
    src.entries = own;
}
