// The grab phases and the hold's inputs: the phase set's bookkeeping, the buttons and swipes that
// end a phase, and the push events of the push-and-pull.
#include <vector>

#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

// The stub is a plain function with no captured state, so what it sees goes into these globals.
// The count matters as much as the value: g_rate keeps its value from one row to the next, so only
// g_rates shows that a row made no call.
float g_rate = 0.0f;
int g_rates = 0;
uint64_t record_rate(u32, u32 rate, u32, u32, u32) {
    g_rate = asf(rate);
    g_rates++;
    return ret(0);
}

// The stub has to go into the table that test_slots builds for this one player. Written before
// that, it would land in whatever table the constructor installed. The health of 50 is the
// baseline the later checks compare against.
void ready(TestPlayer& t, enttest::TestWorld& w) {
    t.test_slots(w);
    ptr<u32>(t.p().entity.vtable)[PlayerOp::Rate] = ktest::stub_of("grab_rate", record_rate);
    t.p().health = 50.0f;
}

TEST(PlayerGrab, PhaseSetStoresThePhaseAndRestoresTheRateAfterTheTimedPhases) {
    Application app;
    enttest::TestWorld w;
    // The phase being left decides whether the rate is restored, not the one entered: 4 to 0
    // expects one rate call, while -1 to 0 expects none.
    const struct {
        s32 from, to;
        bool rate_restored;
    } rows[] = {{0, 1, true},  {4, 5, true},   {4, 0, true}, {1, 3, false},
                {5, 9, false}, {-1, 0, false}, {3, 7, false}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        ready(t, w);
        Player& p = t.p();
        p.grabKind = row.from;
        // Starts away from zero so that the reset to 0 can be seen.
        p.grabTime = 900;
        g_rates = 0;
        f_0018ad0c(t.addr(), u32(row.to), 0, 0, sp());
        EXPECT_EQ(p.grabKind, row.to) << row.from << "->" << row.to;
        EXPECT_EQ(p.grabTime, 0);
        EXPECT_EQ(g_rates, row.rate_restored ? 1 : 0) << row.from << "->" << row.to;
        if (row.rate_restored) EXPECT_EQ(g_rate, 1.0f);
    }
    // Phase 4 starts the turn afresh.
    TestPlayer t(w);
    ready(t, w);
    // Both values differ from the expected -1 and 0, so leaving either field untouched fails the
    // test.
    t.p().grabIndex = 7;
    t.p().grabWord = 99;
    f_0018ad0c(t.addr(), 4, 0, 0, sp());
    EXPECT_EQ(t.p().grabIndex, -1);
    EXPECT_EQ(t.p().grabWord, 0u);
}

// The phases that overcome the player take its health; losing the struggle does not.
TEST(PlayerGrab, OvercomingPhasesTakeTheHealth) {
    Application app;
    enttest::TestWorld w;
    for (const s32 to : {2, 6, 8}) {
        TestPlayer t(w);
        ready(t, w);
        f_0018ad0c(t.addr(), u32(to), 0, 0, sp());
        EXPECT_EQ(t.p().grabKind, to);
        // Phase 2 keeps the 50 set by ready, while 6 and 8 bring it to 0.
        EXPECT_EQ(t.p().health, to == 2 ? 50.0f : 0.0f) << to;
    }
}

TEST(PlayerGrab, ButtonsEndOnlyTheirPhase) {
    Application app;
    enttest::TestWorld w;
    // Phase 1 answers to button 1 and moves to 3, phase 7 to button 0 and moves to 9. With the
    // buttons swapped the call reports false and the phase stays.
    const struct {
        s32 kind;
        u32 button;
        bool acted;
        s32 after;
    } rows[] = {{1, 1, true, 3}, {7, 0, true, 9}, {7, 1, false, 7}, {1, 0, false, 1}, {5, 1, false, 5}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        ready(t, w);
        t.p().grabKind = row.kind;
        const bool acted = lo32(f_0018b104(t.addr(), row.button, 0, 0, sp())) & 0xFF;
        EXPECT_EQ(acted, row.acted) << row.kind << " " << row.button;
        EXPECT_EQ(t.p().grabKind, row.after) << row.kind << " " << row.button;
    }
}

// An event record: code in w1, the swipe from (w3, w4) to (w5, w6).
struct Record {
    s32 w[7] = {};
    // The start words w3 and w4 stay 0, so the end words equal the swipe's displacement. The
    // vertical part comes first in the arguments, as it does in the record.
    Record(u32 code, s32 dy, s32 dx) {
        w[1] = s32(code);
        w[5] = dy;
        w[6] = dx;
    }
    u32 addr() { return gaddr(w); }
};

TEST(PlayerGrab, SwipesBreakTheStruggleOnlyInTheirWindow) {
    Application app;
    enttest::TestWorld w;
    // Only a positive dy during phase 1 moves on to 3. A sideways or negative swipe leaves phase 1
    // as it is, though the handler still reports the event as taken, so the phase alone tells
    // whether the swipe acted.
    const struct {
        s32 kind, dy, dx, after;
    } rows[] = {{1, 1, 0, 3}, {1, 0, 1, 1}, {1, -1, 0, 1}, {7, -1, 0, 7}, {5, 1, 0, 5}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        ready(t, w);
        t.p().grabKind = row.kind;
        Record r(1007, row.dy, row.dx);
        // The swipe reaches the player through its event handler, which takes it.
        EXPECT_TRUE(lo32(f_0018b414(t.addr(), r.addr(), 0, 0, sp())) & 0xFF);
        EXPECT_EQ(t.p().grabKind, row.after) << row.kind << " " << row.dy << "," << row.dx;
    }
}

bool g_accepts = false;
uint64_t push_query(u32, u32, u32, u32, u32) { return ret(g_accepts ? 1 : 0); }

TEST(PlayerGrab, PushEventsSetThePushTimeOnlyInThePushAndPull) {
    Application app;
    enttest::TestWorld w;
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    // The two times differ from each other and from the 77 preset below, so the final word tells
    // which was stored, or that none was.
    ref<s32>(tuning + TUNING_PUSH_TIME_ACCEPTED) = 200;
    ref<s32>(tuning + TUNING_PUSH_TIME) = 250;
    // The table must reach the index PushQuery, hence the extra one; each slot up to it holds the
    // same stub.
    std::vector<u32> table(HoldCreatureOp::PushQuery + 1, ktest::stub_of("grab_push_query", push_query));
    // The first word is the table's address, which is how the call finds the stub.
    u32 creature[4] = {gaddr(table.data()), 0, 0, 0};
    const struct {
        s32 kind;
        u32 code;
        bool accepts, taken;
        u32 word;
    } rows[] = {{5, 1001, true, true, 200},
                {5, 1001, false, true, 250},
                {1, 1001, true, false, 77},
                {5, 1003, true, false, 77}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        ready(t, w);
        Player& p = t.p();
        p.grabKind = row.kind;
        p.grabWord = 77;
        p.grabbingCreature.ptr.obj = gaddr(creature);
        g_accepts = row.accepts;
        Record r(row.code, 0, 0);
        EXPECT_EQ(bool(lo32(f_0018b414(t.addr(), r.addr(), 0, 0, sp())) & 0xFF), row.taken)
            << row.kind << row.code;
        EXPECT_EQ(p.grabWord, row.word) << row.kind << " " << row.code;
        // The creature is a local array, not a counted object, so the pointer is cleared before
        // the player's destructor runs at the end of the row.
        p.grabbingCreature.ptr.obj = 0;
    }
}

}  // namespace
