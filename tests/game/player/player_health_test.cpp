// Health: SetHealth's bounds, regeneration's guards and rate, the second maximum and the mover
// mode requests.
#include <cmath>

#include "game/gamedata/tuning_layout.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

// The expected maximum is worked out from the tuning rather than written as a number, so the tests
// hold when the tuned values change. Level 2 gives the base plus two steps.
float maximum(u32 level) {
    return pl::tuning_float(TUNING_HEALTH_BASE, sp()) +
           float(level) * pl::tuning_float(TUNING_HEALTH_STEP, sp());
}

TEST(PlayerHealth, SetHealthStaysBetweenTheLowerBoundAndTheMaximum) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);  // the warnings play at the player's position
    t.p().healthUpgradeLevel = 2;
    const float top = maximum(2);
    // With a maximum of zero the rows below would all expect the same result and prove nothing.
    ASSERT_GT(top, 0.0f);
    EXPECT_EQ(asf(lo32(f_00187a84(t.addr(), 0, 0, 0, sp()))), top);
    // A value that is not a number ends at the maximum, not at 0, unlike the negative one.
    const struct {
        const char* what;
        float value, expected;
    } rows[] = {
        {"inside", top / 2, top / 2},         {"above", top + 10, top},  {"exactly the maximum", top, top},
        {"not a number", std::nanf(""), top}, {"negative", -5.0f, 0.0f}, {"zero", 0.0f, 0.0f},
    };
    for (const auto& row : rows)
        for (u32 silent : {0u, 1u}) {
            // Restored before each call so that no result carries over from the previous row.
            t.p().health = top;
            f_0018edd4(t.addr(), fbits(row.value), silent, 0, sp());
            EXPECT_EQ(t.p().health, row.expected) << row.what;
            // The display must receive the bounded value, not the one requested: a request for top
            // + 10 shows top.
            EXPECT_EQ(t.p().healthDisplay.input, row.expected) << row.what;
        }
}

TEST(PlayerHealth, RegenerationRunsOnlyAfterTheDelayWhileAliveAndHurt) {
    enttest::TestWorld w;
    const s32 delay = pl::tuning_int(TUNING_REGEN_DELAY, sp());
    const float top = maximum(0);
    // Each step lasts 16 ms. A timer that starts at delay - 16 ends exactly on the delay and heals
    // nothing; one that starts at the delay ends 16 past it and heals.
    const struct {
        const char* what;
        float health;
        s32 timer, level;
        bool grows;
    } rows[] = {
        {"before the delay", top / 2, delay - 100, 0, false},
        {"at the delay", top / 2, delay - 16, 0, false},
        {"dead", 0.0f, delay + 1, 0, false},
        {"full", top, delay + 1, 0, false},
        {"after the delay", top / 2, delay, 0, true},
        {"after the delay, high level", top / 2, delay, 3, true},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.health = row.health;
        p.regenerationTimer = row.timer;
        p.modelLevel = row.level;
        f_0018ef94(t.addr(), 16, 0, 0, sp());
        // The timer advances in the refused cases too, including for a dead or full player.
        EXPECT_EQ(p.regenerationTimer, row.timer + 16) << row.what;
        if (!row.grows) {
            EXPECT_EQ(p.health, row.health) << row.what;
            continue;
        }
        // The higher threshold is tested first, since a level that reaches it would normally
        // satisfy the lower one as well and stop at the middle rate.
        u32 rate = TUNING_REGEN_RATE_1;
        if (row.level >= pl::tuning_int(TUNING_REGEN_LEVEL_2, sp()))
            rate = TUNING_REGEN_RATE_3;
        else if (row.level >= pl::tuning_int(TUNING_REGEN_LEVEL_1, sp()))
            rate = TUNING_REGEN_RATE_2;
        // The rate is per second, so 16 ms adds 0.016 of it: a rate of 5 would add 0.08. The sum
        // is capped at the maximum.
        const float expected = std::min(top, row.health + 16.0f / 1000.0f * pl::tuning_float(rate, sp()));
        EXPECT_FLOAT_EQ(p.health, expected) << row.what;
    }
}

TEST(PlayerHealth, SecondMaximumIsTheTruncatedSum) {
    enttest::TestWorld w;
    TestPlayer t(w);
    for (u32 level : {0u, 3u}) {
        t.p().secondUpgradeLevel = level;
        const float x = pl::tuning_float(TUNING_SECOND_BASE, sp()) +
                        float(level) * pl::tuning_float(TUNING_SECOND_STEP, sp());
        // Converting a negative float to unsigned is undefined in C++, so the expected value is 0
        // unless the sum is positive.
        EXPECT_EQ(lo32(f_0018a020(t.addr(), 0, 0, 0, sp())), x > 0 ? u32(x) : 0u) << level;
    }
    t.p().secondUpgradeLevel = 0xFFFFFFFFu;  // a sum past the unsigned range saturates
    // As a float the level rounds to 4294967296, so a step above 1 takes the product past the
    // unsigned range. With a smaller step the sum might still fit, and the check is skipped.
    if (pl::tuning_float(TUNING_SECOND_STEP, sp()) > 1.0f)
        EXPECT_EQ(lo32(f_0018a020(t.addr(), 0, 0, 0, sp())), 0xFFFFFFFFu);
}

TEST(PlayerHealth, MoverRequestsActOnlyFromTheOtherModes) {
    enttest::TestWorld w;
    // One request asks for mode 2, the other for mode 3, and both are granted only from 0 or 1.
    // Asking for the mode already active counts as refused: the mode stays and the flag is not
    // set.
    const struct {
        s32 from;
        fn_t request;
        s32 to;
        bool flagged;
    } rows[] = {
        {0, f_0018f1a4, 2, true},  {1, f_0018f1a4, 2, true},  {2, f_0018f1a4, 2, false},
        {3, f_0018f1a4, 3, false}, {0, f_0018f1c4, 3, true},  {1, f_0018f1c4, 3, true},
        {2, f_0018f1c4, 2, false}, {3, f_0018f1c4, 3, false},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.p().moverMode = row.from;
        row.request(t.addr(), 0, 0, 0, sp());
        EXPECT_EQ(t.p().moverMode, row.to) << row.from << "->" << row.to;
        EXPECT_EQ((t.p().playerFlags & 0x4) != 0, row.flagged) << row.from << "->" << row.to;
    }
    // Mode 0 gives up the aim and remembers it.
    TestPlayer t(w);
    t.p().aimMode = 1;
    f_0018f0ac(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(t.p().aimMode, 0);
    EXPECT_EQ(t.p().savedAimMode, 1);
    EXPECT_EQ(t.p().playerFlags & 0x40, 0u);
    EXPECT_NE(t.p().entity.flags & EF_RESTART_CLIP, 0u);
}

}  // namespace
