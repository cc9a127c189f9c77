// The hit-reaction base and the small timed states: a reaction plays out (hits and events are
// dealt with) and pops at its clip's end; the facing, retreat and timed strafe states pop on the
// first update past their time; turning only at the rates that turn; the retreat backs away;
// the strafe's speed comes from the clip's motion, never negative and never from a frame
// without time; the watch ends when its object is gone and turns while it moves; the sight signal
// needs a clear ray.
#include <cmath>

#include "../shell/child_stop.h"
#include "creature_fixture.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "protos.h"

using namespace ctest;
using btest::journal;
using btest::Script;

namespace {

using Lines = std::vector<std::string>;

struct Clip {
    WString s{};
    explicit Clip(const std::u16string& n) { cu::wstr_literal(s, n.c_str(), sp()); }
    ~Clip() { cu::wstr_free(s, sp()); }
    u32 addr() { return gaddr(&s); }
};

void animate(CreatureFixture& fx) {
    fx.animate({btest::Fixture::clip("react", 0, 10), btest::Fixture::clip("walk", 0, 20, true),
                btest::Fixture::clip("strafe", 0, 30, true)});
}

u32 cue(CreatureFixture& fx, u32 type_is_one, s32 direction, u32 third) {
    const u32 st = beh::alloc_state(sizeof(CueState), sp());
    f_0014bf24(st, fx.machine, type_is_one, u32(direction), StackArgs(sp(), {third}).sp);
    return st;
}
u32 face(CreatureFixture& fx, const std::u16string& clip, u32 duration, float rate) {
    Clip c(clip);
    const u32 st = beh::alloc_state(sizeof(FaceTargetClipState), sp());
    f_0014c8b8(st, fx.machine, c.addr(), duration, StackArgs(sp(), {fbits(rate)}).sp);
    return st;
}
u32 retreat(CreatureFixture& fx, u32 duration, float speed, float rate) {
    Clip c(u"walk");
    const u32 st = beh::alloc_state(sizeof(RetreatState), sp());
    f_0014dbd0(st, fx.machine, c.addr(), duration, StackArgs(sp(), {fbits(speed), fbits(rate)}).sp);
    return st;
}
u32 strafe(CreatureFixture& fx, u32 duration, bool first_side, float factor, float rate, bool timed) {
    Clip c(u"strafe");
    const u32 st = beh::alloc_state(sizeof(StrafeState), sp());
    f_0014f1e8(st, fx.machine, c.addr(), duration,
               StackArgs(sp(), {first_side ? 1u : 0u, fbits(factor), fbits(rate), timed ? 1u : 0u}).sp);
    return st;
}
u32 watch(CreatureFixture& fx, float rate, u32 watched) {
    Clip c(u"walk");
    const u32 st = beh::alloc_state(sizeof(WatchObjectState), sp());
    f_0014f570(st, fx.machine, c.addr(), fbits(rate), StackArgs(sp(), {watched}).sp);
    return st;
}

// A wall between the owner (at the origin) and a target straight ahead at z = 6.
void block_sight(CreatureFixture& fx) {
    fx.target_pos[2] = 6.0f;
    cphys::wall(fx.physics, {2, 2, 0.2f}, {0, 0, 3});
}

bool has(const Lines& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

TEST(CueState, PlaysOutItsReactionAndPopsAtTheClipEnd) {
    CreatureFixture fx;
    animate(fx);
    ref<Entity>(fx.owner).flags |= CUE_QUIET_FLAG;
    fx.make_reaction = [&](u32, u32, u32) { return fx.state("Another"); };
    fx.push(fx.state("Below"));
    const u32 st = cue(fx, 1, -3, 7);
    EXPECT_EQ(ref<CueState>(st).typeIsOne, 1);
    EXPECT_EQ(ref<CueState>(st).direction, -3);
    EXPECT_EQ(ref<CueState>(st).third, 7u);
    journal().clear();
    fx.push(st);
    EXPECT_TRUE(has(journal(), "owner.stop"));
    EXPECT_EQ(fx.player.p.endListener, st);
    // A hit or a type-2 event meanwhile starts nothing new.
    fx.event(0, 0x10002, 5);
    fx.event(2);
    EXPECT_FALSE(has(journal(), "owner.reaction(0,2,1)"));
    EXPECT_FALSE(has(journal(), "owner.response"));
    EXPECT_EQ(fx.stack(), (Lines{"Below", "BehaviourState"}));
    // The clip end asks for the pop, whatever its flags; the machine applies it on its update.
    fx.clip_end(1, 1);
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
    EXPECT_EQ(btest::units(beh::S(st).pending.name), std::u16string(cnames::kCueDone));
    fx.update(16);
    EXPECT_EQ(fx.stack(), (Lines{"Below"}));
    EXPECT_EQ(journal().back(), "Below.resume(BehaviourState,3)");
}

u32 signals(const CreatureFixture& fx) { return ref<Creature>(fx.owner).voiceRequests; }

TEST(CueState, EntryRaisesTheReactionSignalUnlessTheOwnerIsQuiet) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        CreatureFixture fx;
        if (quiet) ref<Entity>(fx.owner).flags |= CUE_QUIET_FLAG;
        fx.push(cue(fx, 0, 0, 0));
        EXPECT_EQ(signals(fx) & SIGNAL_REACTION, quiet ? 0u : SIGNAL_REACTION);
    }
}

// The timed states pop on the first update whose total strictly passes their duration.
TEST(TimedStates, PopOnTheFirstUpdatePastTheirDuration) {
    struct Case {
        u32 duration;
        std::vector<s32> steps;
        size_t pops_at;
    };
    const Case cases[] = {
        {0, {0, 1}, 1}, {100, {50, 50, 1}, 2}, {100, {100, 1}, 1}, {100, {150}, 0}, {0, {16}, 0},
    };
    const char* kinds[] = {"FaceTargetClipState", "RetreatState", "StrafeState"};
    for (const char* kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(c.duration));
            CreatureFixture fx;
            animate(fx);
            block_sight(fx);
            fx.push(fx.state("Below"));
            const std::string k = kind;
            const u32 st = k == "FaceTargetClipState" ? face(fx, u"react", c.duration, 0.0f)
                           : k == "RetreatState"      ? retreat(fx, c.duration, 0.0f, 0.0f)
                                                      : strafe(fx, c.duration, true, 1.0f, 0.0f, true);
            fx.push(st);
            size_t popped = c.steps.size();
            for (size_t i = 0; i < c.steps.size() && popped == c.steps.size(); i++) {
                fx.update(c.steps[i]);
                if (fx.stack().size() == 1) popped = i;
            }
            EXPECT_EQ(popped, c.pops_at);
            EXPECT_EQ(journal().back(), "Below.resume(" + k + ",3)");
        }
    }
}

// The facing state and the watch (of an object that keeps moving) turn the owner toward the target
// only at a positive rate.
TEST(FacingStates, TurnOnlyAtAPositiveRate) {
    for (bool watching : {false, true}) {
        for (float rate : {0.0f, -1.0f, NAN, 2.0f}) {
            SCOPED_TRACE(std::string(watching ? "WatchObjectState " : "FaceTargetClipState ") +
                         std::to_string(rate));
            alignas(8) u8 object[652] = {};
            ref<s32>(gaddr(object) + 488) = 4;  // moving: the watch goes on
            CreatureFixture fx;
            animate(fx);
            fx.target_pos[0] = 6.0f;  // to the side, nothing in the way
            cphys::wall(fx.physics, {0.2f, 2, 2}, {3, 0, 0});
            fx.push(watching ? watch(fx, rate, gaddr(object)) : face(fx, u"react", 1000, rate));
            for (int i = 0; i < 5; i++) fx.update(16);
            ASSERT_EQ(fx.stack().size(), 1u) << "the state ended";
            const cphys::V3 f = cphys::forward(fx.body);
            if (rate > 0) {
                EXPECT_GT(f[0], 0.01f);
            } else {
                EXPECT_FLOAT_EQ(f[0], 0.0f);
                EXPECT_FLOAT_EQ(f[2], 1.0f);
            }
        }
    }
}

TEST(FaceTargetClipState, RestartsNoCurrentClipAndStopsTheOwnerOnEntry) {
    CreatureFixture fx;
    animate(fx);
    block_sight(fx);
    fx.player.play(u"react");
    fx.player.p.speed = 1.0f;
    const u32 st = face(fx, u"react", 100, 0.0f);
    EXPECT_FLOAT_EQ(fx.player.p.speed, 1.0f);  // current: not played again at the owner's rate
    const u32 other = face(fx, u"walk", 100, 0.0f);
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"walk");
    EXPECT_FLOAT_EQ(fx.player.p.speed, 1.5f);
    beh::destroy_state(other, sp());
    journal().clear();
    fx.push(st);  // the wall hides the target: no signal
    EXPECT_TRUE(has(journal(), "owner.stop"));
}

TEST(FaceTargetClipState, ClearSightRaisesTheSignal) {
    CreatureFixture fx;
    animate(fx);
    fx.target_pos[2] = 6.0f;
    fx.push(face(fx, u"react", 100, 0.0f));
    EXPECT_EQ(signals(fx) & SIGNAL_TARGET_IN_SIGHT, SIGNAL_TARGET_IN_SIGHT);
}

TEST(RetreatState, BacksAwayAndTurnsAtAnyNonZeroRate) {
    {
        CreatureFixture fx;
        animate(fx);
        fx.target_pos[2] = 6.0f;
        fx.push(retreat(fx, 1000, 2.0f, 0.0f));
        fx.update(100);
        const cphys::V3 o = cphys::origin(fx.body);
        EXPECT_NEAR(o[2], -0.2f, 1e-4f);  // 100 ms at 2 per second, away from the facing
        EXPECT_FLOAT_EQ(o[0], 0.0f);
    }
    {
        CreatureFixture fx;
        animate(fx);
        fx.target_pos[0] = 6.0f;
        fx.push(retreat(fx, 1000, 0.0f, -1.0f));
        fx.update(100);
        EXPECT_NE(cphys::forward(fx.body)[0], 0.0f);  // a negative rate still turns
    }
    {
        CreatureFixture fx;
        animate(fx);
        fx.push(fx.state("Below"));
        fx.push(retreat(fx, 10, 1.0f, 0.0f));
        journal().clear();
        fx.update(11);
        EXPECT_TRUE(has(journal(), "owner.stop"));
        EXPECT_EQ(fx.stack(), (Lines{"Below"}));
    }
}

TEST(StrafeState, SpeedFromTheClipsMotionToTheChosenSide) {
    struct Case {
        float motion;
        bool first_side;
        s32 ms;
        float dx;  // movement along the side axis
    };
    // Factor 0.5: 0.032 over 16 ms is 2 per second, speed 1, 16 ms moves 0.016.
    const Case cases[] = {
        {0.032f, true, 16, 0.016f},
        {-0.032f, true, 16, 0.016f},  // never backwards
        {0.032f, false, 16, -0.016f},
        {0.032f, true, 0, 0.0f},  // a frame without time moves nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        CreatureFixture fx;
        animate(fx);
        fx.target_pos[2] = 6.0f;
        fx.push(strafe(fx, 0, c.first_side, 0.5f, 1.0f, false));
        EXPECT_EQ(btest::units(fx.player.p.currentClip), u"strafe");
        for (float& v : fx.player.p.motionDelta) v = 0.0f;
        fx.player.p.motionDelta[0] = c.motion;
        fx.update(c.ms);
        const cphys::V3 o = cphys::origin(fx.body);
        EXPECT_NEAR(o[0], c.dx, 1e-5f);
        EXPECT_TRUE(std::isfinite(o[0]) && std::isfinite(o[2]));
        for (float v : fx.player.p.motionDelta) EXPECT_EQ(v, 0.0f);
        EXPECT_FALSE(ref<Entity>(fx.owner).flags & STRAFE_STEP_FLAG);
    }
}

TEST(StrafeState, UntimedEndsWithItsClipTimedIgnoresClipEnds) {
    for (bool timed : {false, true}) {
        for (u32 flag8 : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(timed) + std::to_string(flag8));
            CreatureFixture fx;
            animate(fx);
            fx.target_pos[2] = 6.0f;
            const u32 st = strafe(fx, 1000, true, 1.0f, 0.0f, timed);
            fx.push(st);
            fx.clip_end(flag8);
            EXPECT_EQ(beh::S(st).pending.kind, timed ? TransitionKind::None : TransitionKind::Pop);
            if (!timed)
                EXPECT_EQ(btest::units(beh::S(st).pending.name), std::u16string(cnames::kStrafeClipEnd));
        }
    }
}

TEST(WatchObjectState, EndsAtOnceWithoutItsObjectAndAsksTheObjectOtherwise) {
    {
        CreatureFixture fx;
        animate(fx);
        block_sight(fx);
        fx.push(fx.state("Below"));
        fx.push(watch(fx, 1.0f, 0));
        fx.update(16);
        EXPECT_EQ(fx.stack(), (Lines{"Below"}));
        EXPECT_EQ(journal().back(), "Below.resume(WatchObjectState,3)");
    }
    // The watched object is asked whether it moves: a standing one ends the watch, a moving one
    // keeps it.
    for (s32 state : {0, 4}) {
        alignas(8) u8 object[652] = {};
        ref<s32>(gaddr(object) + 488) = state;
        CreatureFixture fx;
        animate(fx);
        block_sight(fx);
        fx.push(fx.state("Below"));
        fx.push(watch(fx, 0.0f, gaddr(object)));
        fx.update(16);
        EXPECT_EQ(fx.stack().size(), state == 4 ? 2u : 1u) << state;
    }
}

TEST(TimedStates, WithoutATargetTheyPopAsFailedInsteadOfTurning) {
    CreatureFixture fx;
    animate(fx);
    ref<GameWorld>(fx.world).target.ptr.obj = 0;
    fx.push(fx.state("Below"));
    fx.push(face(fx, u"react", 1000, 1.0f));
    fx.update(16);
    EXPECT_EQ(fx.stack(), (Lines{"Below"}));
    EXPECT_EQ(journal().back(), "Below.resume(FaceTargetClipState,4)");
}

}  // namespace
