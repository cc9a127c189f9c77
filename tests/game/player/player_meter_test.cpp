// The meter: its phases, draining with the empty end, refilling, the digits on the display, and
// the two end requests.
#include <cmath>

#include "../scene/scene_test_util.h"
#include "game/world/game_world_layout.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

// While this bit is set in the world's stateMask a hidden meter fades in; once it is clear a
// draining meter fades out.
constexpr u32 kMeterBit = 0x80;

// The call hands back the float's bits in the low word, so asf reinterprets them; a numeric
// conversion would give a different value.
float maximum(const TestPlayer& t) { return asf(lo32(f_00187a4c(t.addr(), 0, 0, 0, sp()))); }

// The phases are 0 hidden, 3 fading in, 2 draining, 1 fading out and 4 refilling. The rows walk
// the cycle 0, 3, 2, 1, 0, with one update per row on a fresh player.
TEST(PlayerMeter, PhasesFollowTheWorldBitAndTheTransitionTime) {
    enttest::TestWorld w;
    const s32 fade = pl::tuning_int(TUNING_METER_TRANSITION, sp());
    // Each update below adds 16, so a start of fade - 16 lands exactly on the transition time and
    // the phase holds, while fade - 15 lands one past it and the phase moves on: the comparison is
    // strict.
    const struct {
        const char* what;
        s32 phase, time;
        u32 mask;
        s32 after;
    } rows[] = {
        {"hidden stays hidden", 0, 0, 0, 0},
        {"the bit fades the meter in", 0, 0, kMeterBit, 3},
        {"fading in until the time is past", 3, fade - 16, kMeterBit, 3},
        {"then draining", 3, fade - 15, kMeterBit, 2},
        {"the bit gone fades it out", 2, 0, 0, 1},
        {"fading out until the time is past", 1, fade - 16, 0, 1},
        {"then hidden", 1, fade - 15, 0, 0},
        {"an unknown phase stays", 7, 0, kMeterBit, 7},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        w.game().stateMask = row.mask;
        Player& p = t.p();
        p.meterPhase = row.phase;
        p.timeInMeterPhase = row.time;
        p.meterLevel = 5.0f;
        f_0019699c(t.addr(), 16, 0, 0, sp());
        EXPECT_EQ(p.meterPhase, row.after) << row.what;
        // A phase change restarts the clock at zero; the one unit past the transition time is not
        // carried over.
        if (row.after != row.phase) EXPECT_EQ(p.timeInMeterPhase, 0) << row.what;
        if (row.phase == 0 && row.after == 3) EXPECT_EQ(p.meterLevel, maximum(t)) << row.what;
    }
    w.game().stateMask = 0;
}

TEST(PlayerMeter, DrainingEndsThePlayerOnlyOutsideTheHeldStates) {
    enttest::TestWorld w;
    // An elapsed 1000 costs 1.0 of level: 5.0 falls to 4.0, and 0.5 would reach -0.5 but is
    // floored at 0. In states 9 and 11 the empty meter sets its flag and leaves the state alone.
    const struct {
        const char* what;
        s32 state;
        float level;
        s32 elapsed;
        float after;
        bool empty;
        s32 stateAfter;
    } rows[] = {
        {"drains by the elapsed time", 0, 5.0f, 1000, 4.0f, false, 0},
        {"held by a creature only marks it empty", 9, 0.5f, 1000, 0.0f, true, 9},
        {"on the way to a point only marks it empty", 11, 0.5f, 1000, 0.0f, true, 11},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        w.game().stateMask = kMeterBit;
        Player& p = t.p();
        p.health = 50.0f;
        p.state = row.state;
        p.meterPhase = 2;
        p.meterLevel = row.level;
        f_0019699c(t.addr(), u32(row.elapsed), 0, 0, sp());
        EXPECT_NEAR(p.meterLevel, row.after, 1e-5) << row.what;
        EXPECT_EQ(p.meterEmpty != 0, row.empty) << row.what;
        EXPECT_EQ(p.state, row.stateAfter) << row.what;
        if (row.stateAfter == 25) {
            EXPECT_EQ(p.deathCause, 2) << row.what;
            EXPECT_EQ(p.health, 0.0f) << row.what;
        }
    }
    w.game().stateMask = 0;
}

TEST(PlayerMeter, RefillingStopsAtTheMaximumAndFadesBackIn) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    w.game().stateMask = kMeterBit;
    Player& p = t.p();
    const float top = maximum(t);
    p.meterPhase = 4;
    // The start is so close to the top that the step overshoots, and the exact comparison below
    // then proves the clamp. A full meter goes to phase 3, not straight back to draining.
    p.meterLevel = top - 0.0001f;
    f_0019699c(t.addr(), 1000, 0, 0, sp());
    EXPECT_EQ(p.meterLevel, top);
    EXPECT_EQ(p.meterPhase, 3);
    w.game().stateMask = 0;
}

TEST(PlayerMeter, EndRequestInTheEndStateChangesNothing) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    t.p().state = 25;
    t.p().health = 40.0f;
    // State 25 is already the end, so this request must return before it writes health or cause;
    // otherwise a later request could replace the cause of the first.
    f_00196934(t.addr(), 4, 0, 0, sp());
    EXPECT_EQ(t.p().health, 40.0f);
    EXPECT_EQ(t.p().deathCause, 0);
}

// A drain that lands on zero, or overshoots to the floor, records the notice and ends the player
// with the meter's cause.
TEST(PlayerMeter, EmptyMeterRecordsTheNoticeBeforeTheEnd) {
    for (const float level : {1.0f, 0.5f}) {
        // Ending the player runs in a child process, and the outcome comes back as text to
        // compare.
        const auto r = cvtest::run_in_child([level] {
            static enttest::TestWorld w;
            static TestPlayer t(w);
            t.test_slots(w);
            w.game().stateMask = kMeterBit;
            t.p().health = 50.0f;
            t.p().meterPhase = 2;
            t.p().meterLevel = level;
            f_0019699c(t.addr(), 1000, 0, 0, sp());
            // %g prints a plain 0 only for a level of exactly zero, so a leftover -0.5 would fail
            // the comparison.
            std::printf("state=%d cause=%d meter=%g\n", t.p().state, t.p().deathCause, t.p().meterLevel);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "state=25 cause=2 meter=0\n") << r.err;
    }
}

// The display shows itself: the group's rendering is enabled by every show.
TEST(PlayerMeter, ShowEnablesTheGroup) {
    enttest::TestWorld w;
    scenetest::ensure_environment();
    TestPlayer t(w);
    Player& p = t.p();
    p.meterGroup = scenetest::new_group();
    // Rendering is turned off first, so the 1 read afterwards can come only from the show.
    f_003674c0(p.meterGroup, 0, 0, 0, sp());
    f_00188514(t.addr(), fbits(7.0f), fbits(0.5f), 0, sp());
    EXPECT_EQ(ref<Node>(p.meterGroup).rendering_enabled, 1);
    // The field is zeroed before the group is dropped, so the player is not destroyed while still
    // naming it.
    scenetest::drop(std::exchange(p.meterGroup, 0));
}

}  // namespace

namespace {

TEST(PlayerMeter, RefillOnlyWhileDraining) {
    enttest::TestWorld w;
    for (const s32 phase : {0, 1, 2, 3, 4}) {
        TestPlayer t(w);
        t.test_slots(w);
        t.p().meterPhase = phase;
        // A non-zero time makes the reset visible: it becomes 0 when the refill starts and stays
        // 90 when it is refused.
        t.p().timeInMeterPhase = 90;
        t.p().meterLevel = 3.0f;
        // The answer is a bool in the low byte, so the rest of the word is masked off.
        const bool started = lo32(f_0018b5d8(t.addr(), 0, 0, 0, sp())) & 0xFF;
        EXPECT_EQ(started, phase == 2) << phase;
        EXPECT_EQ(t.p().meterPhase, phase == 2 ? 4 : phase) << phase;
        EXPECT_EQ(t.p().timeInMeterPhase, phase == 2 ? 0 : 90) << phase;
        // Starting a refill changes only phase and time; the level rises in later updates.
        EXPECT_EQ(t.p().meterLevel, 3.0f) << phase;
    }
}

TEST(PlayerMeter, PhaseSetFillsOnlyWhenFadingInFromHidden) {
    enttest::TestWorld w;
    const struct {
        s32 from, to;
        // Going 1 to 3 keeps the 3.0, so a meter caught while fading out returns with what it had
        // left.
        bool filled;
    } rows[] = {{0, 3, true}, {1, 3, false}, {2, 0, false}, {0, 0, false}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        t.p().meterPhase = row.from;
        t.p().meterLevel = 3.0f;
        f_0018b49c(t.addr(), u32(row.to), 0, 0, sp());
        EXPECT_EQ(t.p().meterPhase, row.to);
        EXPECT_EQ(t.p().meterLevel, row.filled ? maximum(t) : 3.0f) << row.from << "->" << row.to;
    }
}

}  // namespace
