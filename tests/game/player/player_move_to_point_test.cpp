// The state-11 handler: the view pitch comes to rest without crossing it, the travel, and the
// phase steps it asks for on arrival.
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

void handler(const TestPlayer& t, s32 elapsed) { f_00196f34(t.addr(), u32(elapsed), 0, 0, sp()); }

TEST(PlayerMoveToPoint, PitchComesToRestWithoutCrossingIt) {
    enttest::TestWorld w;
    const float rate = pl::tuning_float(TUNING_MOVE_PITCH, sp());
    const struct {
        float before, after;
    } rows[] = {{10.0f, 10.0f - rate * 0.1f}, {-10.0f, -10.0f + rate * 0.1f}, {0.01f, 0.0f}, {-0.01f, 0.0f}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        t.p().movePhase = 7;  // no phase: only the pitch moves
        t.p().viewPitch = row.before;
        handler(t, 100);
        EXPECT_NEAR(t.p().viewPitch, row.after, 1e-5) << row.before;
    }
}

TEST(PlayerMoveToPoint, TravelKeepsGoingUntilArrival) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    f_0017f5f8(t.addr(), 0, 0, 0, sp());
    w.solid(t.addr(), 0.5f, 1.0f);
    Player& p = t.p();
    p.movePhase = 2;
    p.entity.flags |= EF_GROUNDED;
    ref<Vec4>(gaddr(&p.moveBlock[7])) = {0.0f, 0.0f, 50.0f, 1.0f};
    ref<Vec4>(gaddr(&p.moveBlock[11])) = {0.0f, 1.0f, 0.0f, 0.0f};
    handler(t, 16);
    EXPECT_EQ(p.movePhase, 2);
    EXPECT_EQ(p.entity.flags & EF_GROUNDED, 0u);
    EXPECT_NE(p.entity.flags & EF_NO_PROBE, 0u);
}

// Arrival (or a target at the player's own position) moves on to the next phase.
TEST(PlayerMoveToPoint, ArrivalMovesOnToTheNextPhase) {
    enttest::TestWorld w;
    for (const s32 phase : {1, 2}) {
        TestPlayer t(w);
        t.test_slots(w);
        t.p().state = 11;
        t.p().movePhase = phase;
        handler(t, 16);
        EXPECT_EQ(t.p().movePhase, phase + 1) << phase;
        EXPECT_EQ(t.p().state, 11) << phase;
    }
}

}  // namespace
