// The back-off state: its constructor asks for a turn toward the target; after the turn the
// backing clip plays and the owner steps backwards while its time lasts; without a wait it pops
// on the first update that reaches the time, with one the wait is counted from the waiting clip
// and the end clip's end pops; a resume always restarts the backing.
#include "creature_fixture.h"
#include "game/behaviour/creature_state_names.h"
#include "protos.h"

using namespace ctest;
using btest::journal;

namespace {

using Lines = std::vector<std::string>;

void animate(CreatureFixture& fx) {
    std::vector<animdef::Clip> clips;
    for (const char* n : {"turn_left", "turn_right", "back_walk", "back_wait", "back_done", "back_stagger",
                          "back_stagger_end", "idle"})
        clips.push_back(btest::Fixture::clip(n, 0, 300, true));
    fx.animate(clips);
    fx.player.play(u"idle");
}

u32 back_off(CreatureFixture& fx, u32 retreat, u32 wait) {
    const u32 st = beh::alloc_state(sizeof(BackOffState), sp());
    f_0015d308(st, fx.machine, retreat, wait, sp());
    return st;
}

std::u16string clip(CreatureFixture& fx) { return btest::units(fx.player.p.currentClip); }

TEST(BackOffState, TurnsTowardTheTargetFirst) {
    {
        CreatureFixture fx;
        animate(fx);
        fx.target_pos[0] = 6.0f;  // to the side
        fx.push(fx.state("Below"));
        fx.push(back_off(fx, 100, 0));
        EXPECT_EQ(fx.stack(), (Lines{"Below", "BackOffState", "TurnToPointState"}));
        EXPECT_EQ(clip(fx), u"turn_left");
    }
    // Straight ahead: the turn is not needed and the backing starts at once.
    CreatureFixture fy;
    animate(fy);
    fy.target_pos[2] = 6.0f;
    fy.push(back_off(fy, 100, 0));
    EXPECT_EQ(fy.stack(), (Lines{"BackOffState"}));
    EXPECT_EQ(clip(fy), u"back_walk");
}

TEST(BackOffState, BacksAwayForItsTimeThenPopsWithoutAWait) {
    CreatureFixture fx;
    animate(fx);
    Words w;
    w.setf(313, 2.0f);
    fx.target_pos[2] = 6.0f;
    fx.push(fx.state("Below"));
    fx.push(back_off(fx, 100, 0));
    fx.update(50);
    EXPECT_EQ(fx.stack().size(), 2u);
    EXPECT_NEAR(cphys::origin(fx.body)[2], -0.1f, 1e-4f);  // 50 ms at 2 per second, backwards
    fx.update(50);                                         // reaches the time: pops at once
    EXPECT_EQ(fx.stack(), (Lines{"Below"}));
    EXPECT_EQ(journal().back(), "Below.resume(BackOffState,3)");
}

TEST(BackOffState, WaitIsCountedFromTheWaitingClip) {
    CreatureFixture fx;
    animate(fx);
    fx.target_pos[2] = 6.0f;
    fx.push(fx.state("Below"));
    const u32 st = back_off(fx, 100, 200);
    fx.push(st);
    fx.update(150);  // past the backing time in one step: the wait starts
    EXPECT_EQ(clip(fx), u"back_wait");
    EXPECT_EQ(ref<BackOffState>(st).elapsed, 0);
    fx.update(100);
    fx.update(100);  // 200: not past the wait
    EXPECT_EQ(clip(fx), u"back_wait");
    fx.update(1);
    EXPECT_EQ(clip(fx), u"back_done");
    EXPECT_EQ(fx.stack().size(), 2u);
    fx.clip_end();
    fx.update(16);
    EXPECT_EQ(fx.stack(), (Lines{"Below"}));
}

TEST(BackOffState, ClipEndsAndResumes) {
    CreatureFixture fx;
    animate(fx);
    fx.target_pos[2] = 6.0f;
    const u32 st = back_off(fx, 1000, 0);
    fx.push(st);
    fx.player.play(u"back_stagger");
    fx.clip_end();
    EXPECT_EQ(clip(fx), u"back_stagger_end");
    fx.clip_end();  // any other clip: nothing
    EXPECT_EQ(clip(fx), u"back_stagger_end");
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
    fx.push(fx.state("Other"));
    fx.apply(TransitionKind::PopAlternate);
    EXPECT_EQ(clip(fx), u"back_walk");
}

}  // namespace
