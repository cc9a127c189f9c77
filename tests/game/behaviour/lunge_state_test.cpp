// The lunge of creature types 29 and 30 in a physical scene with the world's engagement slots: a
// refused slot ends it before anything else, the take-off's landing point and capped flight
// speed, the flight and the pinned phases, the events' phase changes and finishes, the clip
// chain, Exit giving back only a slot it took, and Translate.
#include <cstring>

#include "../shell/child_stop.h"
#include "behaviour_scene.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/player/player_layout.h"
#include "play_state_guard.h"

using namespace btest;

namespace {

struct Tuning {
    std::vector<std::pair<u32, u32>> saved;
    static u32 record() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }
    void setf(u32 n, float v) {
        u32& w = ref<u32>(record() + 4 * n);
        saved.push_back({n, w});
        w = fbits(v);
    }
    ~Tuning() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            ref<u32>(record() + 4 * it->first) = it->second;
    }
};

struct Rig {
    NoPlayState no_play_state;  // first: before the physics world
    Scene s;
    Tuning t;
    u32 player = 0;
    static u64 end_course(u32, u32, u32, u32, u32) {
        note("owner.end_course");
        return 0;
    }
    Rig() {
        s.owner_table[BehaviourEntitySlot::EndCourse] = ktest::stub_of("lunge_end_course", end_course);
        s.animate({Fixture::clip("lunge_takeoff", 0, 20), Fixture::clip("lunge_flight", 0, 30),
                   Fixture::clip("lunge_reach", 0, 50), Fixture::clip("lunge_latch", 0, 10),
                   Fixture::clip("lunge_hold", 0, 10), Fixture::clip("lunge_land", 0, 10),
                   Fixture::clip("lunge_recover", 0, 10), Fixture::clip("idle", 0, 10)});
        s.player.play(u"idle");
        // A player-sized target standing at z = 5.
        player = s.block(sizeof(Player));
        std::memcpy(ptr<void>(player), ptr<void>(s.target), Fixture::kOwnerSize);
        ref<GameWorld>(s.world).target.ptr.obj = player;
        s.place(s.target, 0, 0, 5);
        t.setf(6, 0.0f), t.setf(336, 0.0f), t.setf(748, 100.0f), t.setf(326, 2.0f);
    }
    u32 make() {
        const u32 st = beh::alloc_state(sizeof(LungeState), sp());
        f_001536d8(st, s.machine, 0, 0, sp());
        return st;
    }
    u32 kind1() { return s.registry().counts[1]; }
};

LungeState& L(u32 st) { return ref<LungeState>(st); }
s32 kind_of(u32 st) { return beh::S(st).pending.kind; }

TEST(LungeState, RefusedSlotEndsItAtOnce) {
    Rig r;
    const u32 other = r.s.block(Fixture::kOwnerSize);
    ASSERT_EQ(lo32(f_0011e76c(r.s.slots(), 1, other, 0, sp())) & 0xFF, 1u);
    const u32 st = r.make();
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(kind_of(st), TransitionKind::PopAlternate);
    EXPECT_EQ(L(st).slotHeld, 0);
    EXPECT_EQ(units(r.s.player.p.currentClip), u"idle");
    EXPECT_EQ(ref<Entity>(r.s.owner).flags & 0x800000, 0u);
    vcall(st, StateSlot::Exit, 0, 0, 0, sp());
    EXPECT_EQ(r.kind1(), 1u);  // the other's slot stays
    beh::destroy_state(st, sp());
}

// The landing point lies short of the target; the speed covers it in the take-off and flight
// clips' time, capped only above the cap.
TEST(LungeState, TakeOffAimsShortOfTheTargetWithACappedSpeed) {
    for (float cap : {100.0f, 80.0f, 50.0f}) {
        SCOPED_TRACE(cap);
        Rig r;
        r.t.setf(748, cap);
        const u32 st = r.make();
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(kind_of(st), TransitionKind::None);
        EXPECT_EQ(L(st).slotHeld, 1);
        EXPECT_EQ(r.kind1(), 1u);
        EXPECT_EQ(units(r.s.player.p.currentClip), u"lunge_takeoff");
        EXPECT_NE(ref<Entity>(r.s.owner).flags & 0x800000, 0u);
        EXPECT_NEAR(L(st).landingPoint.x, 0.0f, 1e-4f);
        EXPECT_NEAR(L(st).landingPoint.z, 4.0f, 1e-4f);
        EXPECT_NEAR(L(st).flightSpeed, std::min(80.0f, cap), 1e-3f);  // 4 units in 50 ms
        vcall(st, StateSlot::Exit, 0, 0, 0, sp());
        EXPECT_EQ(r.kind1(), 0u);
        EXPECT_EQ(ref<Entity>(r.s.owner).flags & 0x800000, 0u);
        beh::destroy_state(st, sp());
    }
}

// The creature's events move the lunge through its phases.
TEST(LungeState, EventsChangeThePhase) {
    struct Case {
        s32 mode, event, after, kind;
    };
    const s32 none = TransitionKind::None;
    const Case cases[] = {
        {0, 4, 0, none},
        {1, 4, 4, none},
        {4, 4, 2, none},
        {2, 4, 2, none},
        {3, 4, 3, none},
        {0, 5, 3, none},
        {0, 3, 1, none},
        {0, 12, 0, TransitionKind::PopAlternate},
        {3, 0, 3, TransitionKind::Pop},
        {0, 1, 0, TransitionKind::PopAlternate},
        {0, 7, 0, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.event));
        Rig r;
        const u32 st = r.make();
        L(st).mode = c.mode;
        BehaviourEvent e{c.event, 0, 0};
        vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
        EXPECT_EQ(L(st).mode, c.after);
        EXPECT_EQ(kind_of(st), c.kind);
        beh::destroy_state(st, sp());
    }
}

// Clip ends: the take-off chains into the flight, the landing into the recovery, and the end of
// the holding phase ends the creature's course.
TEST(LungeState, ClipEndsChainTheClips) {
    Rig r;
    const u32 st = r.make();
    r.s.player.play(u"lunge_takeoff");
    vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 0, 0, sp());
    EXPECT_EQ(units(r.s.player.p.currentClip), u"lunge_flight");
    L(st).mode = 3;
    vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 0, 0, sp());
    EXPECT_EQ(units(r.s.player.p.currentClip), u"lunge_recover");
    L(st).mode = 2;
    journal().clear();
    vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 0, 0, sp());
    EXPECT_EQ(journal(), (std::vector<std::string>{"owner.end_course"}));
    beh::destroy_state(st, sp());
}

// In flight the creature moves toward the landing point; once latched its body stays pinned
// there and the default step pauses.
TEST(LungeState, FlightMovesAndTheLatchPins) {
    Rig r;
    const u32 st = r.make();
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    journal().clear();
    vcall(st, StateSlot::Update, 16, 1, 0, sp());
    EXPECT_GT(r.s.where(r.s.owner).z, 0.5f);  // 80 units/s for 16 ms
    EXPECT_EQ(journal(), (std::vector<std::string>{"owner.step(16,1)"}));
    BehaviourEvent latch{3, 0, 0};
    vcall(st, StateSlot::HandleEvent, gaddr(&latch), 0, 0, sp());
    EXPECT_NEAR(r.s.where(r.s.owner).z, 4.0f, 1e-4f);
    r.s.place(r.s.owner, 0, 0, 1);
    journal().clear();
    vcall(st, StateSlot::Update, 16, 1, 0, sp());
    EXPECT_NEAR(r.s.where(r.s.owner).z, 4.0f, 1e-4f);
    EXPECT_TRUE(journal().empty());
    const float offset[4] = {1, 2, 3, 0};
    vcall(st, LEAP_TRANSLATE_SLOT, gaddr(offset), 0, 0, sp());
    EXPECT_NEAR(L(st).landingPoint.x, 1.0f, 1e-4f);
    EXPECT_NEAR(L(st).landingPoint.z, 7.0f, 1e-4f);
    vcall(st, StateSlot::Exit, 0, 0, 0, sp());
    beh::destroy_state(st, sp());
}

}  // namespace
