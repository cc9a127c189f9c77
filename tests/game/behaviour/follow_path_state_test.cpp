// The follow-path state on a real graph and follower: it walks the owner to the goal node and
// pops; an unreachable goal fails at the first update without a step; a steer point behind the
// owner pushes the owner's turn state first and the locomotion clip restarts after it; the
// replanning event asks for a new path, and a failed one ends the state at the next update.
#include "creature_fixture.h"
#include "game/behaviour/creature_state_names.h"
#include "protos.h"

using namespace ctest;
using btest::journal;

namespace {

using Lines = std::vector<std::string>;

u32 node(CreatureFixture& fx, float x, float y, float z) {
    const Vec4 p{x, y, z, 1}, up{0, 1, 0, 0};
    cu::LocalText n(u"n", sp());
    return lo32(
        f_001a19a0(fx.graph(), NAV_NODE_FLOOR, gaddr(&p), gaddr(&up), StackArgs(sp(), {gaddr(&n.s)}).sp));
}
void link(CreatureFixture& fx, u32 a, u32 b) { f_001a2730(fx.graph(), a, b, 0, sp()); }

// Nodes on the z axis at the given places, linked in a row; the last one is returned.
std::vector<u32> row(CreatureFixture& fx, const std::vector<float>& zs) {
    std::vector<u32> n;
    for (float z : zs) n.push_back(node(fx, 0, 0, z));
    for (size_t i = 1; i < n.size(); i++) link(fx, n[i - 1], n[i]);
    return n;
}

void animate(CreatureFixture& fx) {
    fx.animate({btest::Fixture::clip("walk", 0, 20, true), btest::Fixture::clip("idle", 0, 10, true)});
    fx.player.play(u"idle");
}

u32 follow(CreatureFixture& fx, u32 goal, float speed) {
    const u32 st = beh::alloc_state(sizeof(FollowPathState), sp());
    f_0014cfa4(st, fx.machine, goal, fbits(speed), StackArgs(sp(), {fbits(2.0f)}).sp);
    return st;
}

TEST(FollowPathState, WalksToTheGoalNodeAndPops) {
    CreatureFixture fx;
    animate(fx);
    const std::vector<u32> n = row(fx, {0.2f, 5, 10});
    fx.push(fx.state("Below"));
    fx.push(follow(fx, n.back(), 10.0f));
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"walk");
    EXPECT_EQ(ref<PathFollower>(fx.follower).pathValid, 1);
    int frames = 0;
    while (fx.stack().size() == 2 && frames < 400) {
        fx.update(16);
        cphys::step(fx.physics, 0.016f);
        frames++;
    }
    ASSERT_EQ(fx.stack(), (Lines{"Below"}));
    EXPECT_EQ(journal().back(), "Below.resume(FollowPathState,3)");
    EXPECT_GT(cphys::origin(fx.body)[2], 8.0f);
}

TEST(FollowPathState, UnreachableGoalFailsWithoutAStep) {
    CreatureFixture fx;
    animate(fx);
    const std::vector<u32> n = row(fx, {0.2f, 5});
    const u32 island = node(fx, 0, 0, 20);
    (void)n;
    fx.push(fx.state("Below"));
    fx.push(follow(fx, island, 10.0f));
    EXPECT_EQ(ref<PathFollower>(fx.follower).pathValid, 0);
    fx.update(16);
    EXPECT_EQ(fx.stack(), (Lines{"Below"}));
    EXPECT_EQ(journal().back(), "Below.resume(FollowPathState,4)");
    EXPECT_EQ(cphys::origin(fx.body), (cphys::V3{0, 0, 0}));
}

TEST(FollowPathState, TurnsFirstWhenTheSteerPointLiesBehind) {
    CreatureFixture fx;
    animate(fx);
    const std::vector<u32> n = row(fx, {-1, -5, -10});
    fx.make_turn = [&] { return fx.state("Turn"); };
    fx.push(fx.state("Below"));
    fx.push(follow(fx, n.back(), 10.0f));
    journal().clear();
    fx.update(16);
    EXPECT_EQ(fx.stack(), (Lines{"Below", "FollowPathState", "Turn"}));
    EXPECT_EQ(journal().front(), "owner.step(16,1)");
    EXPECT_EQ(journal()[1], "owner.turn(0,0,-1,0)");
    EXPECT_EQ(cphys::origin(fx.body), (cphys::V3{0, 0, 0}));  // no step before the turn
    fx.player.play(u"idle");
    fx.apply(TransitionKind::Pop);
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"walk");  // locomotion again
}

TEST(FollowPathState, ReplanningEventReplacesThePathAndAFailureEndsTheState) {
    CreatureFixture fx;
    animate(fx);
    const std::vector<u32> n = row(fx, {0.2f, 5, 10});
    fx.push(fx.state("Below"));
    const u32 st = follow(fx, n.back(), 10.0f);
    fx.push(st);
    fx.update(16);
    // The link to the goal goes away; the event asks again and the path fails.
    ref<NavLink>(ref<ListEntry>(ref<ListEntry>(fx.graph() + offsetof(NavGraph, links)).prev).item).enabled =
        0;
    fx.nav_mask = 2;
    fx.event(BEHAVIOUR_EVENT_REPLAN);
    EXPECT_EQ(ref<PathFollower>(fx.follower).pathValid, 0);
    EXPECT_EQ(fx.stack().size(), 2u);
    fx.update(16);
    EXPECT_EQ(fx.stack(), (Lines{"Below"}));
    EXPECT_EQ(journal().back(), "Below.resume(FollowPathState,4)");
}

}  // namespace
