// The pounce and the hold of the type-33 creature on a real body: the crouch and the launch
// (aimed at the target or in a random direction, with the body's own gravity), the contacts that
// end it only after half a second, the ones it ignores, the stall and the low speed that pop it,
// the fall that ends the creature; the hold's clips and the event that ends the creature.
// The creature's own operations run for real: the alignment finds no ground in the empty world,
// and the end of the creature removes it (the owner records the removal).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "creature_fixture.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/creatures/types_b_layout.h"

using namespace ctest;
using btest::units;

namespace {

struct Rig {
    CreatureFixture fx;
    Words words;
    std::vector<u32> objects;
    Rig() {
        fx.animate({btest::Fixture::clip("pounce_crouch", 0, 10),
                    btest::Fixture::clip("pounce_flight", 0, 100, true),
                    btest::Fixture::clip("latch_grab", 0, 10), btest::Fixture::clip("latch_hold", 0, 10),
                    btest::Fixture::clip("idle", 0, 10)});
        fx.target_pos[2] = 10;
        words.setf(6, 0.0f), words.setf(7, 0.0f), words.setf(261, -10.0f);
        words.setf(474, 3.0f), words.setf(475, 5.0f);
        fx.owner_table[EntitySlot::Remove] = ktest::stub_of("pounce_owner_remove", o_remove);
    }
    static u64 o_remove(u32, u32, u32, u32, u32) {
        btest::note("owner.remove");
        return 0;
    }
    u32 pounce(bool aimed) {
        const u32 st = beh::alloc_state(sizeof(PounceState), sp());
        f_0015ee1c(st, fx.machine, aimed ? 1 : 0, 0, sp());
        return st;
    }
    u32 object(u32 type) {
        const u32 o = fx.block(btest::Fixture::kOwnerSize);
        ref<Entity>(o).typeId = type;
        return o;
    }
    void contact(u32 st, u32 object, s32 type = 7) {
        BehaviourEvent e{type, object, 0};
        vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
    }
    void launch(u32 st) { vcall(st, StateSlot::OnClipFinished, fx.player.addr(), 0, 0, sp()); }
    void update(u32 st, s32 ms) { vcall(st, StateSlot::Update, u32(ms), 1, 0, sp()); }
};

// The last velocity the state gave the owner (from the owner's record of the call).
bool noted(const char* what) {
    const auto& j = btest::journal();
    return std::count(j.begin(), j.end(), what) > 0;
}

std::array<float, 3> last_velocity() {
    std::array<float, 3> v{NAN, NAN, NAN};
    for (const std::string& line : btest::journal())
        std::sscanf(line.c_str(), "owner.velocity(%f,%f,%f", &v[0], &v[1], &v[2]);
    return v;
}

TEST(PounceState, CrouchThenLaunchAimedOrNot) {
    for (bool aimed : {true, false}) {
        SCOPED_TRACE(aimed);
        Rig r;
        const u32 st = r.pounce(aimed);
        EXPECT_EQ(units(r.fx.player.p.currentClip), u"pounce_crouch");
        EXPECT_EQ(ref<PounceState>(st).aimed, aimed ? 1 : 0);
        btest::journal().clear();
        r.launch(st);
        EXPECT_EQ(units(r.fx.player.p.currentClip), u"pounce_flight");
        EXPECT_EQ(cphys::gravity(r.fx.body), (cphys::V3{0, -10.0f, 0}));
        const std::array<float, 3> v = last_velocity();
        if (aimed) {
            EXPECT_NEAR(v[2], 5.0f, 1e-4f);  // straight at the target
            EXPECT_NEAR(v[0], 0.0f, 1e-4f);
        } else {
            EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 3.0f, 1e-3f);
        }
        r.launch(st);  // a clip end of the flight launches nothing more
        EXPECT_EQ(units(r.fx.player.p.currentClip), u"pounce_flight");
        beh::destroy_state(st, sp());
    }
}

// Contacts: level objects end the pounce only after more than half a second in flight; other
// types and an unaimed or slow-motion player contact change nothing.
TEST(PounceState, ContactsAfterHalfASecond) {
    {
        Rig r;
        const u32 st = r.pounce(true);
        r.launch(st);
        ref<PounceState>(st).timer = 500;
        r.contact(st, r.object(3));
        r.contact(st, r.object(15));
        r.contact(st, r.object(5), 8);
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
        beh::destroy_state(st, sp());
    }
    // After half a second a level object stops the flight, aligns the creature to the ground and
    // pops; with no ground near, the body keeps its place.
    for (u32 type : {2u, 3u, 4u, 12u, 14u}) {
        SCOPED_TRACE(type);
        Rig r;
        const u32 st = r.pounce(true);
        r.launch(st);
        cphys::set_origin(r.fx.body, {1, 2, 3});
        ref<PounceState>(st).timer = 501;
        btest::journal().clear();
        r.contact(st, r.object(type));
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
        EXPECT_EQ(units(beh::S(st).pending.name), anames::kPounceContact);
        EXPECT_EQ(cphys::gravity(r.fx.body), (cphys::V3{0, 0, 0}));
        EXPECT_TRUE(noted("owner.stop"));
        EXPECT_EQ(cphys::origin(r.fx.body), (cphys::V3{1, 2, 3}));
        EXPECT_FALSE(noted("owner.remove"));
        beh::destroy_state(st, sp());
    }
    {
        Rig r;
        const u32 st = r.pounce(false);
        r.launch(st);
        r.contact(st, r.object(1));
        EXPECT_EQ(ref<PounceState>(st).caught, 0);
        beh::destroy_state(st, sp());
    }
}

// In flight a stall of more than 250 ms pops; a creature that keeps moving but has slowed down
// pops after half a second.
TEST(PounceState, StallAndLowSpeedPop) {
    {
        Rig r;
        const u32 st = r.pounce(true);
        r.launch(st);
        cphys::set_velocity(r.fx.body, {0, 0, 0});
        r.update(st, 250);
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
        r.update(st, 1);
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
        EXPECT_EQ(units(beh::S(st).pending.name), anames::kPounceStalled);
        beh::destroy_state(st, sp());
    }
    {
        Rig r;
        const u32 st = r.pounce(true);
        r.launch(st);
        cphys::set_velocity(r.fx.body, {0, 0, 0});
        for (int i = 1; i <= 6; i++) {
            cphys::set_origin(r.fx.body, {0, 0, 0.5f * float(i)});
            r.update(st, 100);
            EXPECT_EQ(beh::S(st).pending.kind, i <= 5 ? TransitionKind::None : TransitionKind::Pop) << i;
        }
        EXPECT_EQ(units(beh::S(st).pending.name), anames::kPounceSlow);
        beh::destroy_state(st, sp());
    }
}

// A fall deeper than the limit below the launch point ends the creature.
TEST(PounceState, FallEndsTheCreature) {
    Rig r;
    const u32 st = r.pounce(true);
    r.launch(st);
    btest::journal().clear();
    cphys::set_origin(r.fx.body, {0, -9.5f, 0});  // not yet fallen far enough
    r.update(st, 16);
    EXPECT_FALSE(noted("owner.remove"));
    cphys::set_origin(r.fx.body, {0, -10.5f, 0});
    r.update(st, 16);
    EXPECT_TRUE(noted("owner.remove"));
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
    beh::destroy_state(st, sp());
}

// The hold: the grab clip, then the holding clip at every plain clip end; an event of type 4
// ends the creature.
TEST(LatchedState, HoldsUntilTheEndingEvent) {
    {
        Rig r;
        const u32 st = beh::alloc_state(sizeof(LatchedState), sp());
        f_0015e854(st, r.fx.machine, 0, 0, sp());
        EXPECT_EQ(units(r.fx.player.p.currentClip), u"latch_grab");
        EXPECT_EQ(cphys::gravity(r.fx.body), (cphys::V3{0, 0, 0}));
        vcall(st, StateSlot::OnClipFinished, r.fx.player.addr(), 1, 0, sp());
        EXPECT_EQ(units(r.fx.player.p.currentClip), u"latch_grab");
        vcall(st, StateSlot::OnClipFinished, r.fx.player.addr(), 0, 0, sp());
        EXPECT_EQ(units(r.fx.player.p.currentClip), u"latch_hold");
        BehaviourEvent other{5, 0, 0};
        vcall(st, StateSlot::HandleEvent, gaddr(&other), 0, 0, sp());
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
        beh::destroy_state(st, sp());
    }
    {
        Rig r;
        const u32 st = beh::alloc_state(sizeof(LatchedState), sp());
        f_0015e854(st, r.fx.machine, 0, 0, sp());
        btest::journal().clear();
        BehaviourEvent end{4, 0, 0};
        vcall(st, StateSlot::HandleEvent, gaddr(&end), 0, 0, sp());
        EXPECT_TRUE(noted("owner.remove"));
        beh::destroy_state(st, sp());
    }
}

// A creature of a spawner's group that latches on tells its group to unlock nothing when the
// group ends; a creature without a group is left as it is.
TEST(LatchedState, TheHoldSuppressesTheGroupsUnlock) {
    for (bool grouped : {true, false}) {
        SCOPED_TRACE(grouped);
        Rig r;
        GroupCounter g{};
        g.liveCount = 3;
        g.closed = 1;
        ref<CreatureType33>(r.fx.owner).group = grouped ? gaddr(&g) : 0;
        const u32 st = beh::alloc_state(sizeof(LatchedState), sp());
        f_0015e854(st, r.fx.machine, 0, 0, sp());
        EXPECT_EQ(g.unlockSuppressed, grouped ? 1 : 0);
        EXPECT_EQ(g.liveCount, 3);
        EXPECT_EQ(ref<CreatureType33>(r.fx.owner).group, grouped ? gaddr(&g) : 0u);
        ref<CreatureType33>(r.fx.owner).group = 0;
        beh::destroy_state(st, sp());
    }
}

}  // namespace
