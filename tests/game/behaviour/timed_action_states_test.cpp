// The timed clip (ends on the first update past its duration; an already playing clip is not
// restarted), the staged call (stages by clip end and by the hold time, cut short by event 14)
// and the sound clip (its clip from Enter, pops at its end).
#include "../shell/child_stop.h"
#include "behaviour_fixture.h"
#include "game/world/world_support.h"

using namespace btest;

namespace {

void soundable(Fixture& fx) {
    cu::wstr_empty(ref<Entity>(fx.owner).soundName, sp());
    cu::shared_empty(ref<Entity>(fx.owner).sound.ptr, sp());
}
std::vector<animdef::Clip> clips() {
    std::vector<animdef::Clip> out;
    for (const char* n : {"idle", "held", "call_start", "call_hold", "call_end", "sound_clip"})
        out.push_back(Fixture::clip(n, 0, 100, true));
    return out;
}
void clip_end(Fixture& fx, u32 st) { vcall(st, StateSlot::OnClipFinished, fx.player.addr(), 0, 0, sp()); }

u32 timed(Fixture& fx, const char16_t* clip, u32 duration) {
    const u32 st = beh::alloc_state(sizeof(TimedClipState), sp());
    cu::LocalText c(clip, sp());
    f_0013f8e8(st, fx.machine, gaddr(&c.s), duration, StackArgs(sp(), {2}).sp);
    return st;
}

TEST(TimedClipState, EndsOnTheFirstUpdatePastItsDuration) {
    struct Case {
        u32 duration;
        std::vector<s32> steps;
        bool pops;
    };
    const Case cases[] = {
        {0, {0, 0}, false}, {0, {0, 1}, true}, {100, {60, 40}, false}, {100, {60, 41}, true}};
    for (const Case& c : cases) {
        Fixture fx;
        fx.animate(clips());
        const u32 st = timed(fx, u"held", c.duration);
        for (s32 ms : c.steps) vcall(st, StateSlot::Update, u32(ms), 1, 0, sp());
        EXPECT_EQ(beh::S(st).pending.kind, c.pops ? TransitionKind::Pop : TransitionKind::None) << c.duration;
        EXPECT_EQ(ref<BehaviourStateBase>(st).variant, 2);
        beh::destroy_state(st, sp());
    }
}

// A clip that already plays goes on where it is; another one starts. The owner stops either way.
TEST(TimedClipState, DoesNotRestartAPlayingClip) {
    for (bool same : {true, false}) {
        Fixture fx;
        fx.animate(clips());
        cu::LocalText held(u"held", sp());
        f_00054594(fx.player.addr(), gaddr(&held.s), 0, 0, sp());
        fx.player.step(30);
        const float before = fx.player.p.time;
        ASSERT_GT(before, 0.0f);
        journal().clear();
        const u32 st = timed(fx, same ? u"held" : u"idle", 100);
        EXPECT_EQ(fx.player.current(), same ? u"held" : u"idle");
        if (same)
            EXPECT_FLOAT_EQ(fx.player.p.time, before);
        else
            EXPECT_FLOAT_EQ(fx.player.p.speed, 1.5f);
        beh::destroy_state(st, sp());
    }
}

u32 staged(Fixture& fx) {
    const u32 st = beh::alloc_state(sizeof(StagedCallState), sp());
    f_0013f860(st, fx.machine, 1, 0, sp());
    return st;
}

TEST(StagedCallState, StagesByClipEndAndHoldTime) {
    Fixture fx;
    fx.animate(clips());
    ref<s32>(world::tuning(sp()) + 4 * 513) = 500;
    const u32 st = staged(fx);
    EXPECT_EQ(fx.player.current(), u"call_start");
    clip_end(fx, st);
    EXPECT_EQ(ref<StagedCallState>(st).stage, 1);
    EXPECT_EQ(fx.player.current(), u"call_hold");
    clip_end(fx, st);  // the hold clip's end changes nothing
    vcall(st, StateSlot::Update, 500, 1, 0, sp());
    EXPECT_EQ(ref<StagedCallState>(st).stage, 1);
    BehaviourEvent other{13, 0, 0}, end{14, 0, 0};
    vcall(st, StateSlot::HandleEvent, gaddr(&other), 0, 0, sp());
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
    vcall(st, StateSlot::HandleEvent, gaddr(&end), 0, 0, sp());
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::PopAlternate);
    beh::destroy_state(st, sp());
    // Past the hold time: the closing stage (after the creature's call) and its clip.
    Fixture f;
    f.animate(clips());
    ref<s32>(world::tuning(sp()) + 4 * 513) = 500;
    const u32 s = staged(f);
    clip_end(f, s);
    vcall(s, StateSlot::Update, 501, 1, 0, sp());
    EXPECT_EQ(ref<StagedCallState>(s).stage, 2);
    EXPECT_EQ(f.player.current(), u"call_end");
    beh::destroy_state(s, sp());
}

TEST(SoundClipState, PlaysOnEnterAndPopsAtTheClipEnd) {
    Fixture fx;
    fx.animate(clips());
    soundable(fx);
    const u32 st = beh::alloc_state(sizeof(BehaviourStateBase), sp());
    f_001400d0(st, fx.machine, 1, 0, sp());
    EXPECT_EQ(fx.player.current(), u"");
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(fx.player.current(), u"sound_clip");
    EXPECT_EQ(fx.player.p.endListener, st);
    clip_end(fx, st);
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
    beh::destroy_state(st, sp());
}

}  // namespace
