// Face-and-fire and the leashed chase: the fire only at a target in front and in sight after the
// turn, the pops after the turn, the shot or anything else; the leash that runs while the target
// stays beyond the fire range (the range itself counting as beyond) and snaps after 1800 ms.
#include <algorithm>

#include "../shell/child_stop.h"
#include "behaviour_scene.h"
#include "game/behaviour/behaviour_names.h"
#include "game/world/world_support.h"

using namespace btest;

namespace {

// A state's slot only records the transition it wants in the state's own pending record. These
// tests read the request from there, since they apply no transition themselves.
s32 request_kind(u32 st) { return beh::S(st).pending.kind; }
std::u16string request_name(u32 st) { return units(beh::S(st).pending.name); }
// The name is copied into a host string before the WString is freed, so the returned value does
// not depend on that buffer.
std::u16string state_name(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    const std::u16string out = units(n);
    cu::wstr_free(n, sp());
    return out;
}

// Builds the state for the scene's machine without pushing it, so each test calls its slots by
// hand. The caller must destroy the result.
u32 face_and_fire(Scene& s) {
    const u32 st = beh::alloc_state(sizeof(BehaviourState), sp());
    f_00142558(st, s.machine, 0, 0, sp());
    return st;
}

// The argument's type picks the overload and so the bits stored in the four-byte word: 1.5f is
// written as a float, s32(5000) as an integer. A word must be written in the form its reader
// expects.
void set_word(u32 word, float v) { ref<float>(world::tuning(sp()) + 4 * word) = v; }
void set_word(u32 word, s32 v) { ref<s32>(world::tuning(sp()) + 4 * word) = v; }

TEST(FaceAndFireState, ResumeFiresOnlyAtATargetInFrontAndInSight) {
    struct Case {
        const char* what;
        const char16_t* popped;
        float x, z;
        bool wall;
        s32 kind;
        const char16_t* name;
    };
    // Only a finished turn leads to the test of direction and sight. The first four rows therefore
    // share one popped name and differ in target place or wall, while the last two keep a clear
    // target in front and still get no shot.
    const Case cases[] = {
        {"turned, in front", bnames::kTurnToPointState, 0.5f, 5, false, TransitionKind::Push,
         bnames::kFireShot},
        {"turned, to the side", bnames::kTurnToPointState, 5, 0, false, TransitionKind::PopAlternate,
         bnames::kFireNotInSight},
        {"turned, behind", bnames::kTurnToPointState, 0, -5, false, TransitionKind::PopAlternate,
         bnames::kFireNotInSight},
        {"turned, hidden", bnames::kTurnToPointState, 0, 5, true, TransitionKind::PopAlternate,
         bnames::kFireNotInSight},
        {"shot over", bnames::kProjectileAttackState, 0, 5, false, TransitionKind::PopAlternate,
         bnames::kFireDone},
        {"anything else", bnames::kAttackState, 0, 5, false, TransitionKind::Pop, bnames::kFireOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.place(s.target, c.x, 0, c.z);
        // The wall stands at z 2.5, between the origin and the target at z 5, so the direction
        // still passes and only the line of sight fails.
        if (c.wall) s.wall(0, 0, 2.5f, 2, 2, 0.1f);
        const u32 st = face_and_fire(s);
        cu::LocalText popped(c.popped, sp());
        // The name of the state that popped is the input that selects the branch; the kind passed
        // with it is the same in all rows.
        vcall(st, StateSlot::Resume, gaddr(&popped.s), TransitionKind::Pop, 0, sp());
        EXPECT_EQ(request_kind(st), c.kind);
        EXPECT_EQ(request_name(st), c.name);
        if (c.kind == TransitionKind::Push) {
            // The requested shot is already built but no machine takes it over here, so the test
            // destroys it as well as the state that asked for it.
            const u32 shot = beh::S(st).pending.state;
            ASSERT_NE(shot, 0u);
            EXPECT_EQ(state_name(shot), bnames::kProjectileAttackState);
            beh::destroy_state(shot, sp());
        }
        beh::destroy_state(st, sp());
    }
}

// Enter turns toward the target first: the turn state is built with the target's position.
TEST(FaceAndFireState, EnterBuildsTheTurnOrFailsWithoutATarget) {
    {
        Scene s;
        s.place(s.target, 3, 0, 4);
        const u32 st = face_and_fire(s);
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(request_kind(st), TransitionKind::Push);
        EXPECT_EQ(request_name(st), bnames::kFireTurn);
        const u32 turn = beh::S(st).pending.state;
        ASSERT_NE(turn, 0u);
        EXPECT_EQ(state_name(turn), bnames::kTurnToPointState);
        EXPECT_EQ(ref<BehaviourState>(turn).machine, beh::S(st).machine);
        beh::destroy_state(turn, sp());
        beh::destroy_state(st, sp());
    }
    Scene s;
    // The target is cleared before Enter, which must then ask for the alternate pop instead of
    // building a turn.
    ref<GameWorld>(s.world).target.ptr.obj = 0;
    const u32 st = face_and_fire(s);
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(request_kind(st), TransitionKind::PopAlternate);
    EXPECT_EQ(request_name(st), bnames::kNoTarget);
    beh::destroy_state(st, sp());
}

// The tuning words have to be written before the state is built, because the constructor copies
// values out of them.
u32 leashed(Scene& s) {
    set_word(357, 1.5f);
    set_word(358, 2.5f);
    set_word(380, 2.0f);
    set_word(376, s32(5000));
    set_word(397, s32(1000));
    set_word(398, s32(1000));
    set_word(TUNING_FIRE_RANGE, 36.0f);
    const u32 st = beh::alloc_state(sizeof(LeashedChaseState), sp());
    f_00142ee8(st, s.machine, 0, 0, sp());
    return st;
}

TEST(LeashedChaseState, IsAOneSpeedChaseFromTuning) {
    Scene s;
    const u32 st = leashed(s);
    const ChaseState& c = ref<ChaseState>(st);
    EXPECT_EQ(c.twoSpeed, 0);
    EXPECT_FLOAT_EQ(c.walkSpeed, 1.5f);
    EXPECT_FLOAT_EQ(c.turnRate, 2.5f);
    // The stop distance is kept squared: the tuning value 2.0 becomes 4.0.
    EXPECT_FLOAT_EQ(c.stopDistanceSq, 4.0f);
    EXPECT_EQ(c.timeLimit, 5000);
    EXPECT_EQ(c.repathInterval, 8000);
    EXPECT_EQ(ref<LeashedChaseState>(st).outOfRangeTime, 0u);
    EXPECT_EQ(state_name(st), bnames::kLeashedChaseState);
    beh::destroy_state(st, sp());
}

// The target's squared distance against the range of 36: inside resets the leash and chases;
// on or beyond the range the leash runs, and it snaps on the update that passes 1800 ms.
TEST(LeashedChaseState, LeashRunsBeyondTheRangeAndSnapsAfter1800ms) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, s32>> steps;  // target distance, elapsed
        u32 leash;
        bool snapped;
    };
    // Distances are squared before the comparison: 5.9 gives 34.81, inside 36, while 6 gives
    // exactly 36 and counts as beyond. In the last row the leash reaches 1500, drops to 0 at
    // distance 5 (25), then ends at 1000 rather than 2500.
    const Case cases[] = {
        {"inside", {{5.9f, 1000}, {5.9f, 1000}}, 0, false},
        {"on the range", {{6, 1000}}, 1000, false},
        {"exactly 1800", {{7, 1000}, {7, 800}}, 1800, false},
        {"past 1800", {{7, 1000}, {7, 801}}, 1801, true},
        {"back inside", {{7, 1500}, {5, 100}, {7, 1000}}, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        const u32 st = leashed(s);
        size_t steps_run = 0;
        for (const auto& [distance, ms] : c.steps) {
            s.place(s.target, 0, 0, distance);
            // Clearing the journal before each update keeps an earlier step with the same elapsed
            // time from being counted twice.
            journal().clear();
            vcall(st, StateSlot::Update, u32(ms), 1, 0, sp());
            steps_run +=
                std::count(journal().begin(), journal().end(), "owner.step(" + std::to_string(ms) + ",1)");
        }
        EXPECT_EQ(ref<LeashedChaseState>(st).outOfRangeTime, c.leash);
        // The update that snaps the leash takes no chase step, so "past 1800" runs one step out of
        // two.
        EXPECT_EQ(steps_run, c.snapped ? c.steps.size() - 1 : c.steps.size());
        if (c.snapped) {
            EXPECT_EQ(request_kind(st), TransitionKind::Replace);
            const u32 next = beh::S(st).pending.state;
            ASSERT_NE(next, 0u);
            EXPECT_EQ(state_name(next), bnames::kFaceAndFireState);
            beh::destroy_state(next, sp());
        } else {
            // Only a replacement is ruled out, as that is the mark of a snapped leash; other kinds
            // of request would pass this check.
            EXPECT_NE(request_kind(st), TransitionKind::Replace);
        }
        beh::destroy_state(st, sp());
    }
}

}  // namespace
