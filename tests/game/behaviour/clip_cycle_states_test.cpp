// The phased creature's clip states: the cycle of opening, timed loop, interludes and closing
// clips by the tuning words (a loop clip's end does not end the loop; time past the loop is
// dropped), the random pick of one of two clips (a draw on the threshold picks the first), and
// the one-shot clip; each pops after its last clip.
#include "behaviour_fixture.h"
#include "game/world/world_support.h"

using namespace btest;

namespace {

void set_word(u32 word, s32 v) { ref<s32>(world::tuning(sp()) + 4 * word) = v; }

std::vector<animdef::Clip> clips() {
    std::vector<animdef::Clip> out;
    for (const char* n : {"cycle_open", "cycle_loop", "cycle_interlude", "cycle_close", "call_open",
                          "call_loop", "call_interlude", "call_close", "random_a", "random_b", "one_shot"})
        out.push_back(Fixture::clip(n, 0, 10));
    return out;
}

u32 make(Fixture& fx, u64 (*construct)(u32, u32, u32, u32, u32)) {
    const u32 st = beh::alloc_state(sizeof(ClipCycleState), sp());
    construct(st, fx.machine, 1, 0, sp());
    return st;
}
void clip_end(Fixture& fx, u32 st) { vcall(st, StateSlot::OnClipFinished, fx.player.addr(), 0, 0, sp()); }

// Steps: 0 a clip end, else an update of that many ms; the clip playing after each.
TEST(ClipCycleState, CycleByTuningWords) {
    struct Case {
        u64 (*construct)(u32, u32, u32, u32, u32);
        u32 loop_word, count_word;
        s32 loop, count;
        const char* prefix;
        std::vector<std::pair<s32, const char*>> steps;
    };
    const Case cases[] = {
        {f_0013db60,
         512,
         511,
         1500,
         1,
         "cycle",
         {{0, "loop"}, {0, "loop"}, {1499, "loop"}, {1, "interlude"}, {0, "loop"}, {4000, "close"}}},
        {f_0013e414, 510, 509, 2000, 0, "call", {{0, "loop"}, {2000, "close"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        Fixture fx;
        cu::wstr_empty(ref<Entity>(fx.owner).soundName, sp());
        cu::shared_empty(ref<Entity>(fx.owner).sound.ptr, sp());
        fx.animate(clips());
        set_word(c.loop_word, c.loop);
        set_word(c.count_word, c.count);
        const u32 st = make(fx, c.construct);
        EXPECT_EQ(narrow(fx.player.current()), std::string(c.prefix) + "_open");
        for (const auto& [ms, clip] : c.steps) {
            if (ms == 0)
                clip_end(fx, st);
            else
                vcall(st, StateSlot::Update, u32(ms), 1, 0, sp());
            EXPECT_EQ(narrow(fx.player.current()), std::string(c.prefix) + "_" + clip) << ms;
        }
        EXPECT_EQ(ref<ClipCycleState>(st).phaseTimer, 0);
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
        clip_end(fx, st);
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
        beh::destroy_state(st, sp());
    }
}

TEST(ClipCycleState, RandomAndOneShotClipsPopAtTheirEnd) {
    Fixture fx;
    cu::wstr_empty(ref<Entity>(fx.owner).soundName, sp());
    cu::shared_empty(ref<Entity>(fx.owner).sound.ptr, sp());
    fx.animate(clips());
    int a = 0, b = 0;
    for (int i = 0; i < 40; i++) {
        const u32 st = make(fx, f_0013e760);
        const std::u16string clip = fx.player.current();
        a += clip == u"random_a";
        b += clip == u"random_b";
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
        clip_end(fx, st);
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
        beh::destroy_state(st, sp());
    }
    EXPECT_EQ(a + b, 40);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    const u32 st = make(fx, f_0013ecb8);
    EXPECT_EQ(fx.player.current(), u"one_shot");
    clip_end(fx, st);
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
    beh::destroy_state(st, sp());
}

}  // namespace
