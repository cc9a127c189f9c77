// The store station's visit: (state, event) -> next state with the entry actions that show, the
// use by the player, the timed moves of the update, and where input events go.
#include <cstdio>

#include "../widget_test_util.h"
#include "game/net/request_record.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/ui_widgets/stations/store_station_data.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "station_fixture.h"
#include "test_support.h"

using namespace stationtest;
namespace ss = store_station;

namespace {

// The stubs are plain functions and cannot reach a rig, so the recorded clips live in one list
// shared by the tests. The rig's constructor empties it.
std::vector<std::u16string>& clips() {
    static std::vector<std::u16string> v;
    return v;
}
uint64_t record_clip(u32 s, u32 clip, u32, u32, u32) {
    // The name is copied up to its terminating zero, so the record does not depend on the caller's
    // text staying alive.
    clips().push_back(std::u16string(ptr<char16_t>(clip)));
    return ret(s);
}
uint64_t nothing(u32 s, u32, u32, u32, u32) { return ret(s); }

// A store station on the entity tests' world, the player its target, with a recording clip slot.
struct StoreStateRig {
    Rig rig;  // the world, the player and the profile's slots
    u32 station = 0;
    std::unique_ptr<u32[]> table;
    StoreStateRig() {
        wtest::environment();
        station = gaddr(std::calloc(1, STORE_STATION_SIZE));
        f_000a1850(station, rig.world.addr(), STORE_STATION_TYPE, 0, sp());
        // The stubs go in after construction, which sets the station's own table word.
        table = hottest::test_table(station);
        table[EntitySlot::PlayClip] = ktest::stub_of("store_test_clip", record_clip);
        table[EntitySlot::StationOperation] = ktest::stub_of("store_test_nothing", nothing);
        // The player's operations the state changes reach do nothing here.
        std::memcpy(player_table, ptr<u32>(ref<u32>(rig.player)), sizeof player_table);
        // The player's table was copied first, and here its empty slots alone get the stub, so
        // operations that exist keep their behaviour. The player is pointed at the copy
        // afterwards, which leaves the original table unchanged.
        for (u32& w : player_table)
            if (!w) w = ktest::stub_of("store_test_player_nothing", nothing);
        ref<u32>(rig.player) = gaddr(player_table);
        clips().clear();
    }
    u32 player_table[128] = {};
    ~StoreStateRig() {
        // The station is taken down by its own destructor and then freed, as it was constructed in
        // calloc memory. The rig member is destroyed after this body, so the world is still there
        // meanwhile.
        f_000a1388(station, 0, 0, 0, sp());
        std::free(ptr<void>(station));
    }
    StoreStation& s() { return ref<StoreStation>(station); }
    s32 state() { return s().state; }
    // Writes the state directly, without its entry actions. Clips seen after a put therefore come
    // from the step under test and not from the setup.
    void put(s32 st, s32 timer = 0) {
        s().state = st;
        s().timer = timer;
    }
    void clip_done() { f_000a4380(station, 0, 0, 0, sp()); }
    void update(u32 dt) { f_000a4af0(station, dt, 0, 0, sp()); }
    s32 player_state() { return ref<Player>(rig.player).state; }
};

}  // namespace

TEST(StoreStationStates, UseStartsTheVisitOnlyWhenIdle) {
    StoreStateRig r;
    for (s32 st : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        // The timer value 40 is a marker: a refused use must leave it as it was, while the
        // accepted one further down sets it to 0.
        r.put(st, 40);
        EXPECT_EQ(lo32(f_000a427c(r.station, 0, 0, 0, sp())), 0u) << st;
        EXPECT_EQ(r.state(), st);
        EXPECT_EQ(r.s().timer, 40);
    }
    EXPECT_TRUE(clips().empty());
    r.put(0, 40);
    r.s().inventoryChanged = 1;
    // The answer is a truth value in the low byte, so the upper bits are masked off before the
    // comparison.
    EXPECT_EQ(lo32(f_000a427c(r.station, 0, 0, 0, sp())) & 0xFF, 1u);
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.s().timer, 0);
    EXPECT_EQ(clips(), std::vector<std::u16string>{ss::kOpening.clip});
    EXPECT_EQ(r.s().inventoryChanged, 0) << "a visit starts with nothing traded";
    EXPECT_EQ(r.player_state(), 19) << "the player is bound to the station";
}

TEST(StoreStationStates, ClipEndsMoveTheAnimatedStatesOn) {
    StoreStateRig r;
    struct Case {
        s32 from, to;
        const char16_t* clip;  // played on entering `to`, or null
    } cases[] = {{1, 2, nullptr},
                 {6, 0, nullptr},
                 {7, 9, ss::kSpecialMiddle.clip},
                 {8, 9, ss::kSpecialMiddle.clip},
                 {10, 2, nullptr},
                 {0, 0, nullptr},
                 {2, 2, nullptr},
                 {3, 3, nullptr},
                 {4, 4, nullptr},
                 {5, 5, nullptr}};
    for (const Case& c : cases) {
        // 55 shows whether a state was entered: a change resets the timer to 0, while a state that
        // ignores the end of a clip keeps 55. State 9 is missing from the table because the next
        // test runs it in a child.
        r.put(c.from, 55);
        clips().clear();
        r.clip_done();
        EXPECT_EQ(r.state(), c.to) << c.from;
        EXPECT_EQ(r.s().timer, c.from == c.to ? 55 : 0) << c.from;
        if (c.clip)
            EXPECT_EQ(clips(), std::vector<std::u16string>{c.clip}) << c.from;
        else
            EXPECT_TRUE(clips().empty()) << c.from;
    }
}

TEST(StoreStationStates, TheSpecialSequenceEndsWithThePlayersStateChange) {
    const cvtest::RunResult res = cvtest::run_in_child([] {
        static StoreStateRig* r = new StoreStateRig;
        r->put(9);
        r->clip_done();
        // The parent cannot see the child's memory, so the state travels over the error output.
        // The line end in the expected text makes the number match in full.
        std::fprintf(stderr, "state=%d\n", r->state());
    });
    // Entering 10 plays its clip, then asks the player for its state 24.
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_NE(res.err.find("state=10\n"), std::string::npos) << res.err;
}

TEST(StoreStationStates, TimedStatesWaitMoreThanTheDelay) {
    StoreStateRig r;
    // 290 + 10 gives 300, which still waits; one more gives 301 and moves on. State 5 has the same
    // limit: 300 + 0 stays and 300 + 5 leaves.
    r.put(3, 290);
    r.update(10);
    EXPECT_EQ(r.state(), 3) << "exactly the delay is not enough";
    EXPECT_EQ(r.s().timer, 300);
    r.update(1);
    EXPECT_EQ(r.state(), 4);
    EXPECT_EQ(r.s().timer, 0);
    r.put(5, 300);
    r.update(0);
    EXPECT_EQ(r.state(), 5);
    r.update(5);
    EXPECT_EQ(r.state(), 6);
    // The list was not cleared since the rig was made, so a single clip also proves that going
    // from state 3 to 4 played none.
    EXPECT_EQ(clips(), std::vector<std::u16string>{ss::kClosing.clip});
    EXPECT_EQ(r.player_state(), 21) << "closing hands the player back";
    // Waiting for the player: nothing until it has arrived.
    r.put(2);
    // State 2 has no time limit: even 1000 leaves it there. The next test gives the player state
    // 20, and then one update is enough.
    r.update(1000);
    EXPECT_EQ(r.state(), 2);
}

TEST(StoreStationStates, OpeningTheScreenGoesToTheScreenAndItsFirstTab) {
    StoreStateRig r;
    ref<Player>(r.rig.player).state = 20;
    // Cleared beforehand, so the 0x2000 bit found afterwards was set by this update.
    ref<Player>(r.rig.player).playerFlags = 0;
    r.put(2);
    r.update(16);
    EXPECT_EQ(r.state(), 3);
    EXPECT_EQ(r.s().tab, 0) << "the screen starts on the buy tab";
    EXPECT_NE(r.s().screenObject.ptr.obj, 0u) << "the dialog page is made with the screen";
    EXPECT_EQ(ref<Player>(r.rig.player).playerFlags & 0x2000u, 0x2000u) << "the player is in the store";
    EXPECT_EQ(r.s().controller.kind, 0);
}

namespace {

// Index 0 counts calls that reach the page, index 1 those that reach the dialog controller. Tests
// reset what they check, since the counters outlive a rig.
s32 g_receiver_calls[2];
uint64_t page_event(u32 r0, u32, u32, u32, u32) {
    g_receiver_calls[0]++;
    return ret(1);
}
uint64_t controller_event(u32 r0, u32, u32, u32, u32) {
    g_receiver_calls[1]++;
    // The bit above the low byte is there on purpose: the station is expected to answer exactly 1,
    // so passing this value through unchanged would fail.
    return ret(0x101);  // true in its low byte
}

// A handler on a screen's touch chain whose event slot is `fn`: what the screen's touch handling
// offers reaches it.
struct ChainHandler {
    u32 table[8] = {};
    u32 object[2] = {};
    ChainHandler(const char* name, fn_t fn) {
        // The same function fills all eight slots, so the handler answers whichever of them the
        // chain calls.
        for (u32& w : table) w = ktest::stub_of(name, fn);
        object[0] = gaddr(table);
    }
    void join(u32 screen) {
        // The control word is 0, so the chain gets an address without ownership. The handler has
        // to outlive the screen it joins, which is why the tests make theirs static.
        SharedPtr h{gaddr(object), 0};
        f_0007ab3c(screen + SCREEN_HANDLERS, gaddr(&h), 0, 0, sp());
    }
};

}  // namespace

TEST(StoreStationStates, EventsGoToTheDialogOrThePageOnlyWhileOpen) {
    StoreStateRig r;
    static ChainHandler on_page("store_test_page_event", page_event),
        on_controller("store_test_controller_event", controller_event);
    on_page.join(r.station + offsetof(StoreStation, page));
    on_controller.join(r.station + offsetof(StoreStation, controller));
    u32 event[8] = {0, 1001, 0, 0, 0, 0, 0, 0};
    // States 3 and 5 pass nothing on. In state 4 the dialog kind decides: 0 sends the event to the
    // page, 2 and 3 send it to the controller, and never to both.
    struct Case {
        s32 state, kind;
        u32 expect;
        s32 page_calls, controller_calls;
    } cases[] = {{3, 0, 0, 0, 0}, {5, 2, 0, 0, 0}, {4, 0, 1, 1, 0}, {4, 2, 1, 0, 1}, {4, 3, 1, 0, 1}};
    for (const Case& c : cases) {
        g_receiver_calls[0] = g_receiver_calls[1] = 0;
        r.put(c.state);
        r.s().controller.kind = c.kind;
        EXPECT_EQ(lo32(f_000a113c(r.station, gaddr(event), 1001, 0, sp())), c.expect) << c.state << c.kind;
        EXPECT_EQ(g_receiver_calls[0], c.page_calls) << c.state << c.kind;
        EXPECT_EQ(g_receiver_calls[1], c.controller_calls) << c.state << c.kind;
    }
    // The kinds were written without opening a dialog, so the field returns to 0 before the rig
    // takes the station down.
    r.s().controller.kind = 0;
}

TEST(StoreStationStates, ATouchNoWidgetTakesIsNotConsumedByTheDialogOrThePage) {
    // The station's own page and dialog controller, as constructed: a down that no widget of
    // theirs takes is offered to their touch handling and is not reported as consumed.
    StoreStateRig r;
    r.put(4);
    u32 event[6] = {0, u32(UiEventKind::Down), 10, 10, 0, 0};
    // No handler is joined here, in contrast to the test above, so the answer comes from the
    // station's own parts: kind 0 asks the page, kind 2 the controller.
    for (s32 kind : {0, 2}) {
        r.s().controller.kind = kind;
        EXPECT_EQ(lo32(f_000a113c(r.station, gaddr(event), u32(UiEventKind::Down), 0, sp())), 0u) << kind;
    }
    r.s().controller.kind = 0;
}

TEST(StoreStationStates, NamedNotificationsAreAskedFirst) {
    StoreStateRig r;
    static ChainHandler on_page("store_test_page_event", page_event);
    on_page.join(r.station + offsetof(StoreStation, page));
    // Laid out by hand as the notification the station reads: a table word, the code, then the
    // name. The code alone cannot tell the two apart, so the name decides.
    struct {
        u32 vtable;
        s32 code;
        WString name;
        u32 word;
    } close{0, 1009, uitest::text(ss::kCloseButton), 0}, other{0, 1009, uitest::text(u"elsewhere"), 0};
    g_receiver_calls[0] = 0;
    r.put(4);
    EXPECT_EQ(lo32(f_000a113c(r.station, gaddr(&other), 1009, 0, sp())), 1u);
    EXPECT_EQ(g_receiver_calls[0], 1) << "a name the screen does not know goes to the page";
    EXPECT_EQ(lo32(f_000a113c(r.station, gaddr(&close), 1009, 0, sp())), 1u);
    // The count stays at 1 from the earlier notification, so the close button never reached the
    // page, though the page would have accepted it.
    EXPECT_EQ(g_receiver_calls[0], 1) << "the screen took the close";
    EXPECT_EQ(r.state(), 5);
    uitest::free_text(close.name);
    uitest::free_text(other.name);
}

TEST(StoreStationStates, PollingClearsAFailedRequestOnlyOnTheRequestTab) {
    StoreStateRig r;
    RequestRecord& rec = ref<RequestRecord>(lo32(f_00048e00(0, 0, 0, 0, sp())));
    u32 bar[40] = {}, panel[64] = {};
    panel[180 / 4] = gaddr(bar);
    r.s().panel = gaddr(panel);
    // The failed request on the request tab comes last, because it leaves a message open in the
    // controller that the check after the loop looks for.
    struct Case {
        s32 tab, record_state, expect_state;
    } cases[] = {{1, REQUEST_FAILED, REQUEST_FAILED},
                 {2, REQUEST_BUSY, REQUEST_BUSY},
                 {2, REQUEST_FAILED, REQUEST_IDLE}};
    for (const Case& c : cases) {
        bar[124 / 4] = u32(c.tab);
        rec.state = c.record_state;
        // The error code is set in all three cases, so the tab and the record's state alone decide
        // whether the failure is cleared.
        rec.errorCode = REQUEST_ERROR_NO_SERVICE;
        r.put(4);
        r.update(16);
        EXPECT_EQ(rec.state, c.expect_state) << c.tab << " " << c.record_state;
    }
    EXPECT_EQ(r.s().controller.kind, 1) << "the failure is shown as a message";
    // The record is shared by the whole process, so it is put back to idle for later tests.
    rec.state = REQUEST_IDLE;
    rec.errorCode = 0;
    // The panel is a local array that is gone before the rig's destructor runs, so the station
    // must not keep its address.
    r.s().panel = 0;
    // The last case left the controller at kind 1, so this call on it comes before the station is
    // taken down.
    f_001d3d50(r.station + offsetof(StoreStation, controller), 0, 0, 0, sp());
}
