// The ambush: holding and releasing; waking by a target near and in front (strict limits), by a
// hit or an area effect (also when held, never reaching the base), not by clip ends; the dormant
// clip skips the owner's step; a pounce-allowed creature leaps, others play the wake clip, whose
// end hands over to the root choice state.
#include <cmath>

#include "creature_fixture.h"
#include "game/behaviour/creature_state_names.h"
#include "protos.h"

using namespace ctest;
using btest::journal;

namespace {

using Lines = std::vector<std::string>;

bool pounce = false;
u64 o_pounce(u32, u32, u32, u32, u32) { return ret(pounce ? 1 : 0); }

void animate(CreatureFixture& fx) {
    fx.animate({btest::Fixture::clip("ambush_dormant", 0, 100, true),
                btest::Fixture::clip("ambush_wake", 0, 10), btest::Fixture::clip("idle", 0, 10, true)});
    fx.owner_table[CreatureSlot::IsPounceAllowed] = ktest::stub_of("ctest_pounce", o_pounce);
}

u32 ambush(CreatureFixture& fx) {
    const u32 st = beh::alloc_state(sizeof(AmbushState), sp());
    f_0015c484(st, fx.machine, 0, 0, sp());
    return st;
}
s32 mode(u32 st) { return ref<AmbushState>(st).mode; }
std::u16string clip(CreatureFixture& fx) { return btest::units(fx.player.p.currentClip); }

TEST(AmbushState, HoldAndRelease) {
    CreatureFixture fx;
    const u32 st = ambush(fx);
    struct Case {
        s32 from;
        bool hold;
        s32 to;
    };
    const Case cases[] = {{0, true, 1},  {1, true, 1},  {2, true, 2},
                          {1, false, 0}, {0, false, 0}, {2, false, 2}};
    for (const Case& c : cases) {
        ref<AmbushState>(st).mode = c.from;
        if (c.hold)
            f_0015c428(st, 0, 0, 0, sp());
        else
            f_0015c43c(st, 0, 0, 0, sp());
        EXPECT_EQ(mode(st), c.to) << c.from << c.hold;
    }
    EXPECT_EQ(lo32(vcall(st, StateSlot::IsModeState, 0, 0, 0, sp())) & 0xFF, 1u);
    beh::destroy_state(st, sp());
}

TEST(AmbushState, WakesForATargetNearAndInFrontOnlyWhileWatching) {
    const float q2 = 2.0f;
    const float c11 = (1.0f / std::sqrt(q2)) * 1.0f;  // the cosine toward (1, 0, 1)
    struct Case {
        cphys::V3 target;
        float distance_sq, cosine;
        s32 start;
        bool wakes;
    };
    const Case cases[] = {
        {{0, 0, 2.4f}, 6.25f, 0.75f, 0, true},
        {{0, 0, 2.5f}, 6.25f, 0.75f, 0, false},  // exactly at the distance
        {{1, 0, 1}, 6.25f, c11, 0, false},       // exactly at the cosine
        {{1, 0, 1}, 6.25f, std::nextafter(c11, 0.0f), 0, true},
        {{0, 0, -2}, 6.25f, 0.75f, 0, false},  // behind
        {{0, 0, 2}, 6.25f, 0.75f, 1, false},   // held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target[0] + c.target[2] + c.start);
        CreatureFixture fx;
        animate(fx);
        Words w;
        w.setf(310, c.distance_sq);
        w.setf(311, c.cosine);
        pounce = false;
        fx.target_pos[0] = c.target[0], fx.target_pos[1] = c.target[1], fx.target_pos[2] = c.target[2];
        const u32 st = ambush(fx);
        fx.push(st);
        EXPECT_EQ(clip(fx), u"ambush_dormant");
        ref<AmbushState>(st).mode = c.start;
        fx.update(16);
        EXPECT_EQ(mode(st), c.wakes ? AmbushMode::Waking : c.start);
        EXPECT_EQ(clip(fx), c.wakes ? u"ambush_wake" : u"ambush_dormant");
        EXPECT_EQ(fx.stack(), (Lines{"AmbushState"}));
    }
}

TEST(AmbushState, DormantClipSkipsTheOwnersStep) {
    CreatureFixture fx;
    animate(fx);
    fx.target_pos[2] = 50.0f;
    const u32 st = ambush(fx);
    fx.push(st);
    journal().clear();
    fx.update(16);
    EXPECT_TRUE(journal().empty());
    fx.player.play(u"idle");
    fx.update(16);
    EXPECT_EQ(journal(), (Lines{"owner.step(16,1)"}));
}

TEST(AmbushState, HitsAndAreaEffectsWakeItWithoutReachingTheBase) {
    for (s32 type : {BEHAVIOUR_EVENT_HIT, BEHAVIOUR_EVENT_AREA_EFFECT}) {
        for (s32 start : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(start));
            CreatureFixture fx;
            animate(fx);
            fx.make_reaction = [&](u32, u32, u32) { return fx.state("Reaction"); };
            const u32 st = ambush(fx);
            fx.push(st);
            ref<AmbushState>(st).mode = start;
            journal().clear();
            fx.event(type);
            EXPECT_EQ(mode(st), start == 2 ? 2 : AmbushMode::Waking);
            EXPECT_EQ(clip(fx), start == 2 ? u"ambush_dormant" : u"ambush_wake");
            EXPECT_TRUE(journal().empty());  // no reaction asked for
        }
    }
    CreatureFixture fx;
    animate(fx);
    fx.make_response = [&] { return fx.state("Response"); };
    const u32 st = ambush(fx);
    fx.push(st);
    fx.clip_end();  // while watching: nothing
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
    ref<AmbushState>(st).mode = AmbushMode::Held;
    fx.clip_end();
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
    fx.event(BEHAVIOUR_EVENT_RESPONSE);  // other types: the base
    EXPECT_EQ(fx.stack(), (Lines{"Response"}));
}

TEST(AmbushState, PounceAllowedLeapsAtOnce) {
    CreatureFixture fx;
    animate(fx);
    pounce = true;
    fx.make_root = [&] { return fx.state("Root"); };
    fx.target_pos[2] = 2.0f;
    fx.push(ambush(fx));
    fx.update(16);
    pounce = false;
    // The leap replaced the ambush; the world's registry has no room, so it was refused and the
    // emptied stack got the owner's root.
    EXPECT_EQ(fx.stack(), (Lines{"Root"}));
    EXPECT_NE(std::find(journal().begin(), journal().end(), "owner.root"), journal().end());
    EXPECT_EQ(clip(fx), u"ambush_dormant");  // neither the wake clip nor the leap clip
}

TEST(AmbushState, WakeClipEndAndResumeHandOverToTheChoiceState) {
    {
        // The wake clip's end asks for the choice state in place of the ambush.
        CreatureFixture fx;
        animate(fx);
        const u32 st = ambush(fx);
        fx.push(st);
        fx.event(BEHAVIOUR_EVENT_HIT);
        fx.clip_end();
        const TransitionRecord& r = beh::S(st).pending;
        EXPECT_EQ(r.kind, TransitionKind::Replace);
        EXPECT_EQ(btest::units(r.name), cnames::kAmbushAwake);
        ASSERT_NE(r.state, 0u);
        WString n{};
        beh::state_name(r.state, n, sp());
        EXPECT_EQ(btest::units(n), cnames::kAttackChoiceState34);
        cu::wstr_free(n, sp());
        beh::destroy_state(r.state, sp());
    }
    // On resume the choice state takes over and enters with the creature's facing clip, which
    // the creature names by its parts 2 and 4 (the owner answers all parts alike here).
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole" : "damaged");
        CreatureFixture fx;
        animate(fx);
        if (whole)
            fx.owner_table[BehaviourEntitySlot::TestPartIndex] =
                ktest::stub_of("ambush_parts_whole", [](u32, u32, u32, u32, u32) -> u64 { return ret(1); });
        fx.push(ambush(fx));
        fx.push(fx.state("Other"));
        fx.apply(TransitionKind::Pop);
        fx.update(0);
        EXPECT_EQ(fx.stack(), (Lines{"AttackChoiceState34", "FaceTargetClipState"}));
        EXPECT_EQ(clip(fx), whole ? u"t34_lunge" : u"t34_crawl");
    }
}

}  // namespace
