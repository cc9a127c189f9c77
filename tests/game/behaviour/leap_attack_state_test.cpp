// The leap: refused without an engagement slot (no clip, nothing given back); the events carry it
// through landing (its own step suspended) and two recoveries; the finish pops (Pop only after
// the second recovery) or, after an ambush, hands over to the root choice state; a leap clip's
// end snaps the body to the landing point; the slot goes back on exit; Translate moves both
// stored points and keeps their w.
#include "../shell/child_stop.h"
#include "creature_fixture.h"
#include "game/behaviour/creature_state_names.h"
#include "protos.h"

using namespace ctest;
using btest::journal;

namespace {

using Lines = std::vector<std::string>;

struct Slots {
    u32 at;
    explicit Slots(CreatureFixture& fx) : at(gaddr(ref<GameWorld>(fx.world).pathNetwork)) {
        f_0011ebe0(at, 0, 0, 0, sp());
        f_0011e764(at, fx.world, 0, 0, sp());
    }
    ~Slots() { f_0011ec18(at, 0, 0, 0, sp()); }
    bool take(u32 kind, u32 e) { return lo32(f_0011e76c(at, kind, e, 0, sp())) & 0xFF; }
    u32 count(u32 kind) { return ref<EngagementSlots>(at).counts[kind]; }
};

void animate(CreatureFixture& fx) {
    fx.animate({btest::Fixture::clip("leap", 0, 300), btest::Fixture::clip("leap_ambush", 0, 300),
                btest::Fixture::clip("leap_recover_a", 0, 10), btest::Fixture::clip("leap_recover_b", 0, 10),
                btest::Fixture::clip("idle", 0, 10, true)});
    fx.player.play(u"idle");
}

u32 leap(CreatureFixture& fx, bool ambush) {
    const u32 st = beh::alloc_state(sizeof(LeapAttackState), sp());
    f_0015a774(st, fx.machine, ambush ? 1 : 0, 0, sp());
    return st;
}
LeapAttackState& L(u32 st) { return ref<LeapAttackState>(st); }
std::u16string clip(CreatureFixture& fx) { return btest::units(fx.player.p.currentClip); }

TEST(LeapAttackState, RefusedWithoutASlot) {
    CreatureFixture fx;
    animate(fx);
    Slots slots(fx);
    const u32 a = fx.block(sizeof(Entity)), b = fx.block(sizeof(Entity));
    ASSERT_TRUE(slots.take(1, a));  // kind 1 holds one at most
    fx.target_pos[2] = 5.0f;
    fx.push(fx.state("Below"));
    fx.push(leap(fx, false));
    EXPECT_EQ(fx.stack(), (Lines{"Below"}));
    EXPECT_EQ(journal().back(), "Below.resume(LeapAttackState,4)");
    EXPECT_EQ(clip(fx), u"idle");
    EXPECT_EQ(slots.count(1), 1u);  // the other creature's slot stays
    (void)b;
}

TEST(LeapAttackState, EventsCarryItThroughLandingAndRecoveries) {
    CreatureFixture fx;
    animate(fx);
    const u32 st = leap(fx, false);
    f_0015fef0(st, 0, 0, 0, sp());
    L(st).destination = {0, 0, 4, 1};
    L(st).savedPosition = {0, 0, 3, 1};
    auto event = [&](s32 type) {
        BehaviourEvent e{type, 0, 0};
        vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
    };
    // The leap clip's end: the body snaps to the landing point; the position there is kept.
    cphys::set_origin(fx.body, {0, 0, 1});
    fx.clip_end();
    EXPECT_EQ(cphys::origin(fx.body), (cphys::V3{0, 0, 4}));
    EXPECT_FLOAT_EQ(L(st).savedPosition.z, 1.0f);
    for (s32 other : {7, 8, 9, 10, 11, 13}) event(other);
    EXPECT_EQ(L(st).mode, LeapMode::Leaping);
    event(3);
    EXPECT_EQ(L(st).mode, LeapMode::Landed);
    journal().clear();
    vcall(st, StateSlot::Update, 16, 1, 0, sp());
    EXPECT_TRUE(journal().empty());  // landed: no default step
    cphys::set_origin(fx.body, {0, 0, 9});
    event(4);
    EXPECT_EQ(L(st).mode, LeapMode::FirstRecovery);
    EXPECT_EQ(cphys::origin(fx.body), (cphys::V3{0, 0, 1}));  // back to the kept position
    EXPECT_EQ(clip(fx), u"leap_recover_a");
    fx.clip_end();  // a recovery clip's end finishes: not yet the second recovery
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::PopAlternate);
    event(5);
    EXPECT_EQ(L(st).mode, LeapMode::SecondRecovery);
    EXPECT_EQ(clip(fx), u"leap_recover_b");
    fx.clip_end();
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
    EXPECT_EQ(btest::units(beh::S(st).pending.name), std::u16string(cnames::kLeapDone));
    event(6);
    EXPECT_EQ(btest::units(beh::S(st).pending.name), std::u16string(cnames::kLeapCut));
    beh::destroy_state(st, sp());
}

TEST(LeapAttackState, ExitGivesTheSlotBackAndTranslateMovesBothPoints) {
    CreatureFixture fx;
    animate(fx);
    Slots slots(fx);
    const u32 st = leap(fx, false);
    ASSERT_TRUE(slots.take(1, fx.owner));
    vcall(st, StateSlot::Exit, 0, 0, 0, sp());
    EXPECT_EQ(slots.count(1), 1u);  // not held by this state: nothing given back
    L(st).holdsSlot = 1;
    vcall(st, StateSlot::Exit, 0, 0, 0, sp());
    EXPECT_EQ(slots.count(1), 0u);
    L(st).destination = {1, 2, 3, 7};
    L(st).savedPosition = {4, 5, 6, 8};
    const float offset[4] = {10, 20, 30, 40};
    vcall(st, LEAP_TRANSLATE_SLOT, gaddr(offset), 0, 0, sp());
    EXPECT_FLOAT_EQ(L(st).destination.x, 11.0f);
    EXPECT_FLOAT_EQ(L(st).destination.z, 33.0f);
    EXPECT_FLOAT_EQ(L(st).destination.w, 7.0f);
    EXPECT_FLOAT_EQ(L(st).savedPosition.y, 25.0f);
    EXPECT_FLOAT_EQ(L(st).savedPosition.w, 8.0f);
    beh::destroy_state(st, sp());
}

TEST(LeapAttackState, AnAmbushLeapHandsOverToTheChoiceState) {
    CreatureFixture fx;
    animate(fx);
    const u32 st = leap(fx, true);
    EXPECT_EQ(L(st).mode, LeapMode::LeapingFromAmbush);
    BehaviourEvent e{BEHAVIOUR_EVENT_AREA_EFFECT, 0, 0};
    ref<GameWorld>(fx.world).target.ptr.obj = 0;  // no hold to release
    vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
    const TransitionRecord& r = beh::S(st).pending;
    EXPECT_EQ(r.kind, TransitionKind::Replace);
    EXPECT_EQ(btest::units(r.name), cnames::kLeapToChoice);
    ASSERT_NE(r.state, 0u);
    WString n{};
    beh::state_name(r.state, n, sp());
    EXPECT_EQ(btest::units(n), cnames::kAttackChoiceState34);
    cu::wstr_free(n, sp());
    EXPECT_EQ(ref<AttackChoiceState34>(r.state).lastTurnFlag, 0);
    beh::destroy_state(r.state, sp());
    beh::destroy_state(st, sp());
}

}  // namespace
