// The model swap trigger walked through its ten states by its overlay fades: the two flickers of
// six extra fades each, the swap on from state 2 to state 8, the second counted switch-on of the
// linked entities at the end, the clips it plays, and a build that resets a started swap.
#include <cstdio>
#include <string>

#include "../shell/child_stop.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_layout.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

std::vector<std::u16string> g_clips;
uint64_t record_clip(u32, u32 clip, u32, u32, u32) {
    g_clips.emplace_back(ptr<char16_t>(clip));
    return ret(0);
}

struct Swap {
    AppFirst app;
    TestWorld w;
    Placement p;
    Record r;
    Trigger t;
    Swap(s32 duration = 300)
        : r(u"swap", u"", 0, duration), t(w, f_001c130c, sizeof(ModelSwapTrigger), 98, SequenceSlot::Count) {
        t.record(EntitySlot::PlayClip, ktest::stub_of("swap_test_clip", record_clip));
        t.place(p, r);
        calls().clear();
        g_clips.clear();
    }
    ModelSwapTrigger& m() { return t.as<ModelSwapTrigger>(); }
    // Completes the running overlay fade through the class's own handler.
    void complete() { f_001c16f4(t.e, 0, 0, 0, sp()); }
};

TEST(ModelSwapTrigger, ConstructionAndRunningAnswer) {
    Swap s;
    EXPECT_EQ(ref<Entity>(s.t.e).flags & (EF_ACTOR | EF_BODY_NOT_ADDED), EF_ACTOR | EF_BODY_NOT_ADDED);
    EXPECT_EQ(s.m().state, 0);
    EXPECT_EQ(s.m().swapped, 0);
    EXPECT_EQ(lo32(vcall(s.t.e, SequenceSlot::IsActive, 0, 0, 0, sp())), 0u);
    f_001c1374(s.t.e, 4, 0, 0, sp());
    EXPECT_EQ(lo32(vcall(s.t.e, SequenceSlot::IsActive, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(s.t.e, EntitySlot::IsA, ENTITY_CLASS_ID, 0, 0, sp())), 1u);
}

// Each flicker state takes six extra completions (fades of 400 down to 150 ms, the swap toggling)
// and leaves on the seventh, swapped in.
TEST(ModelSwapTrigger, FlickerMakesSixExtraFadesAndEndsSwappedIn) {
    Swap s;
    f_001c1374(s.t.e, 3, 0, 0, sp());
    EXPECT_EQ(s.m().base.overlay.duration, 450);
    std::vector<s32> durations;
    std::vector<int> swapped;
    for (int i = 0; i < 6; i++) {
        s.complete();
        EXPECT_EQ(s.m().state, 3);
        durations.push_back(s.m().base.overlay.duration);
        swapped.push_back(s.m().swapped);
    }
    EXPECT_EQ(durations, (std::vector<s32>{400, 350, 300, 250, 200, 150}));
    EXPECT_EQ(swapped, (std::vector<int>{0, 1, 0, 1, 0, 1}));
    s.complete();
    EXPECT_EQ(s.m().state, 4);
    EXPECT_EQ(s.m().swapped, 1);
}

// The whole run by updates: states 1 to 10 in order, the linked door switched on twice (the
// last switch-on is counted again and leaves it on), marked gone and removed.
TEST(ModelSwapTrigger, SequenceRunsToTheEndAndLeavesLinkedEntitiesOn) {
    Swap s(0);
    TestSaveSlot slot;
    s.w.game().saveSlot.ptr.obj = slot.addr();
    s.p.name(u"swap");
    Linked door(s.w, 12, u"swap");
    std::vector<s32> states;
    vcall(s.t.e, SequenceSlot::Start, 0, 0, 0, sp());
    states.push_back(s.m().state);
    for (int i = 0; i < 400 && !(ref<Entity>(s.t.e).flags & EF_REMOVED); i++) {
        vcall(s.t.e, EntitySlot::Update, 50, 0, 0, sp());
        if (s.m().state != states.back()) states.push_back(s.m().state);
    }
    EXPECT_EQ(states, (std::vector<s32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ref<Entity>(door.e).nestCount, 2);
    EXPECT_EQ(s.m().swapped, 0);
    EXPECT_TRUE(ref<Entity>(s.t.e).flags & EF_REMOVED);
    DocCursor c = slot.record(u"swap");
    EXPECT_TRUE(gd::valid(c) && gd::read_bool(c, ENTITY_GONE_KEY, false, sp()));
}

// Clips: idle while not swapped in; swapped in without a moving player, the standing clip.
TEST(ModelSwapTrigger, UpdatePlaysTheClipOfThePlayersMovement) {
    Swap s;
    vcall(s.t.e, EntitySlot::Update, 16, 0, 0, sp());
    f_001c109c(s.t.e, 1, 0, 0, sp());
    vcall(s.t.e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(g_clips, (std::vector<std::u16string>{u"idle", u"stand"}));
    EXPECT_EQ(s.m().stateTime, 32);
}

// With a player the clip follows the player's body: standing still, moving along its facing,
// against it, or moving in the alternate view; the swap has made the trigger the player's stand-in.
TEST(ModelSwapTrigger, SwappedInPlaysTheClipOfThePlayersMovement) {
    const struct {
        float vz;
        bool alternate;
        const char* out;
    } rows[] = {{0.0f, false, "stand_in=1 clip=stand\n"},
                {4.0f, false, "stand_in=1 clip=forward\n"},
                {-4.0f, false, "stand_in=1 clip=back\n"},
                {4.0f, true, "stand_in=1 clip=move_alt\n"}};
    for (const auto& row : rows) {
        static Swap* g_s;
        static u32 g_player;
        static float g_vz;
        static bool g_alternate;
        g_vz = row.vz;
        g_alternate = row.alternate;
        const auto res = childstop::run(
            [] {
                g_s = new Swap;
                g_player = g_s->w.built();
                ASSERT_NE(ref<Entity>(g_player).body.ptr.obj, 0u);
                GuestVector v{};
                v.v[2] = g_vz;
                body_set_linear_velocity(ref<Entity>(g_player).body.ptr.obj, gaddr(&v));
                ref<Player>(g_player).alternateView = g_alternate ? 1 : 0;
                g_s->w.game().target.ptr.obj = g_player;
                f_001c109c(g_s->t.e, 1, 0, 0, sp());
                vcall(g_s->t.e, EntitySlot::Update, 16, 0, 0, sp());
            },
            [] {
                std::string clip =
                    g_clips.empty() ? "" : std::string(g_clips.back().begin(), g_clips.back().end());
                std::printf("stand_in=%d clip=%s\n", ref<Player>(g_player).displayObject == g_s->t.e ? 1 : 0,
                            clip.c_str());
            });
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.out, row.out) << res.err;
    }
}

// A build while swapped in swaps back and clears the overlay; the trigger is idle again.
TEST(ModelSwapTrigger, BuildOfAStartedSwapSwapsBack) {
    Swap s;
    f_001c1374(s.t.e, 5, 0, 0, sp());
    EXPECT_EQ(s.m().swapped, 1);
    vcall(s.t.e, EntitySlot::Build, 0, 0, 0, sp());
    EXPECT_EQ(s.m().state, 0);
    EXPECT_EQ(s.m().swapped, 0);
}

}  // namespace
