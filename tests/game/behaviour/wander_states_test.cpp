// The walking cycle of the type-33 creature on a real body: the wander's start (walk clip at a
// random phase and speed), the pounce at a close target in sight (not at exactly the range,
// where the walk goes on to the creature's ground probe, which finds no ground in the empty world
// and draws an unaimed pounce); the landing's gravity, its hand-over after a rest of more than
// 150 ms or on a contact (once), never while it keeps moving, and its exit through the
// creature's ground alignment.
#include <algorithm>

#include "creature_fixture.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"

using namespace ctest;
using btest::units;

namespace {

struct Rig {
    CreatureFixture fx;
    Words words;
    Rig() {
        fx.animate({btest::Fixture::clip("wander_walk", 0, 400, true),
                    btest::Fixture::clip("pounce_crouch", 0, 10), btest::Fixture::clip("idle", 0, 10)});
        fx.player.play(u"idle");
        fx.target_pos[2] = 10;
        words.setf(477, 6.25f), words.setf(472, 2.0f), words.setf(261, -10.0f);
    }
    u32 wander() {
        const u32 st = beh::alloc_state(sizeof(WanderState), sp());
        f_0015dc58(st, fx.machine, 0, 0, sp());
        return st;
    }
    u32 landing() {
        const u32 st = beh::alloc_state(sizeof(LandingState), sp());
        f_0015f958(st, fx.machine, 0, 0, sp());
        return st;
    }
    void update(u32 st, s32 ms) { vcall(st, StateSlot::Update, u32(ms), 0, 0, sp()); }
};

std::u16string name_of(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    const std::u16string out = units(n);
    cu::wstr_free(n, sp());
    return out;
}

TEST(WanderState, StartsItsWalkAtARandomPhaseAndSpeed) {
    Rig r;
    cphys::set_origin(r.fx.body, {1, 0, 2});
    const u32 st = r.wander();
    const WanderState& w = ref<WanderState>(st);
    EXPECT_EQ(w.burstTime, w.burstLength);
    EXPECT_FLOAT_EQ(w.anchor.x, 1.0f);
    EXPECT_FLOAT_EQ(w.anchor.z, 2.0f);
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(units(r.fx.player.p.currentClip), u"wander_walk");
    EXPECT_GE(r.fx.player.p.speed, 0.8f);
    EXPECT_LE(r.fx.player.p.speed, 1.2f);
    EXPECT_GT(r.fx.player.p.time, 0.0f);  // advanced to a random phase
    EXPECT_EQ(name_of(st), anames::kWanderState);
    beh::destroy_state(st, sp());
}

// A target closer than the range and in sight draws an aimed pounce; at exactly the range the
// walk goes on to the creature's ground probe, and with no ground under it the creature pounces
// off unaimed.
TEST(WanderState, PouncesAtACloseTargetInSight) {
    {
        Rig r;
        r.fx.target_pos[2] = 2;
        const u32 st = r.wander();
        r.update(st, 16);
        const BehaviourState& b = beh::S(st);
        EXPECT_EQ(b.pending.kind, TransitionKind::Push);
        EXPECT_EQ(units(b.pending.name), anames::kWanderPounceSeen);
        ASSERT_NE(b.pending.state, 0u);
        EXPECT_EQ(ref<PounceState>(b.pending.state).aimed, 1);
        // Covered clears the request.
        const u32 pounce = b.pending.state;
        vcall(st, StateSlot::Covered, gaddr(&beh::S(st).pending), 0, 0, sp());
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
        beh::destroy_state(pounce, sp());
        beh::destroy_state(st, sp());
    }
    {
        Rig r;
        r.fx.target_pos[2] = 2.5f;  // squared distance exactly the range
        const u32 st = r.wander();
        r.update(st, 16);
        const BehaviourState& b = beh::S(st);
        EXPECT_EQ(b.pending.kind, TransitionKind::Push);
        EXPECT_EQ(units(b.pending.name), anames::kWanderPounceNoGround);
        ASSERT_NE(b.pending.state, 0u);
        EXPECT_EQ(ref<PounceState>(b.pending.state).aimed, 0);
        beh::destroy_state(b.pending.state, sp());
        beh::destroy_state(st, sp());
    }
}

TEST(LandingState, HandsOverAfterARestOrOnAContact) {
    {
        Rig r;
        const u32 st = r.landing();
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(cphys::gravity(r.fx.body), (cphys::V3{0, -10.0f, 0}));
        r.update(st, 100);
        r.update(st, 50);  // exactly 150 ms at rest
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
        r.update(st, 1);
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Replace);
        EXPECT_EQ(units(beh::S(st).pending.name), anames::kLandingRest);
        EXPECT_EQ(name_of(beh::S(st).pending.state), anames::kWanderState);
        beh::destroy_state(beh::S(st).pending.state, sp());
        beh::destroy_state(st, sp());
    }
    {
        Rig r;
        const u32 st = r.landing();
        for (int i = 1; i <= 10; i++) {
            cphys::set_origin(r.fx.body, {0, -0.2f * float(i), 0});
            r.update(st, 100);
        }
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
        beh::destroy_state(st, sp());
    }
    for (s32 type : {7, 8}) {
        SCOPED_TRACE(type);
        Rig r;
        const u32 st = r.landing();
        BehaviourEvent e{type, 0, 0};
        vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Replace);
        EXPECT_EQ(units(beh::S(st).pending.name), anames::kLandingContact);
        const u32 first = beh::S(st).pending.state;
        vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
        EXPECT_EQ(beh::S(st).pending.state, first);  // no second wander
        beh::destroy_state(first, sp());
        beh::destroy_state(st, sp());
    }
}

// Leaving the landing resets the gravity and stops the creature before it aligns to the ground;
// with no ground near, the body keeps its place.
TEST(LandingState, ExitAlignsToTheGround) {
    Rig r;
    const u32 st = r.landing();
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    cphys::set_origin(r.fx.body, {1, 2, 3});
    btest::journal().clear();
    vcall(st, StateSlot::Exit, 0, 0, 0, sp());
    EXPECT_EQ(cphys::gravity(r.fx.body), (cphys::V3{0, 0, 0}));
    const auto& j = btest::journal();
    EXPECT_EQ(std::count(j.begin(), j.end(), "owner.stop"), 1);
    EXPECT_EQ(cphys::origin(r.fx.body), (cphys::V3{1, 2, 3}));
    beh::destroy_state(st, sp());
}

}  // namespace
