// The approach of types 29/30 and the node jump: one draw at construction arms the lunge (a draw
// equal to the chance does not); an unarmed approach, or one whose lunge conditions fail, walks
// its path in the same frame; the jump event pushes a node jump, which fails at once without a
// second waypoint or a place to jump to (and then the approach fails too), and otherwise turns,
// crouches, flies to the probe's point with its collision bit out, lands and settles.
#include <cmath>

#include "creature_fixture.h"
#include "game/behaviour/creature_state_names.h"
#include "game/world/random_draws.h"
#include "protos.h"

using namespace ctest;
using btest::journal;

namespace {

using Lines = std::vector<std::string>;

bool second_variant = false;
u64 o_second(u32, u32, u32, u32, u32) { return ret(second_variant ? 1 : 0); }

void animate(CreatureFixture& fx) {
    fx.animate({btest::Fixture::clip("walk", 0, 20, true), btest::Fixture::clip("run", 0, 20, true),
                btest::Fixture::clip("jump_crouch", 0, 10), btest::Fixture::clip("jump_flight", 0, 10, true),
                btest::Fixture::clip("jump_land", 0, 10)});
    fx.owner_table[BehaviourEntitySlot::IsSecondVariant] = ktest::stub_of("ctest_second", o_second);
}

u32 approach(CreatureFixture& fx, u32 node) {
    const u32 st = beh::alloc_state(sizeof(ApproachNodeState), sp());
    f_001557e8(st, fx.machine, node, 0, sp());
    return st;
}

// The next probability draw, without consuming it.
float next_draw() {
    const u32 saved = g_float_draw_state;
    const float d = asf(lo32(f_00230c80(0, 0, 0, 0, sp())));
    g_float_draw_state = saved;
    return d;
}

u32 node(CreatureFixture& fx, float z) {
    const Vec4 p{0, 0, z, 1}, up{0, 1, 0, 0};
    cu::LocalText n(u"n", sp());
    return lo32(
        f_001a19a0(fx.graph(), NAV_NODE_FLOOR, gaddr(&p), gaddr(&up), StackArgs(sp(), {gaddr(&n.s)}).sp));
}
u32 row(CreatureFixture& fx) {
    const u32 a = node(fx, 0.2f), b = node(fx, 3), c = node(fx, 6);
    f_001a2730(fx.graph(), a, b, 0, sp());
    f_001a2730(fx.graph(), b, c, 0, sp());
    return c;
}

TEST(ApproachNodeState, OneDrawAtConstructionArmsTheLunge) {
    struct Case {
        bool second;
        float first_chance, second_chance;  // words 351, 352; NAN: the next draw itself
        u8 armed;
    };
    const Case cases[] = {
        {false, 0.0f, 2.0f, 0}, {false, 2.0f, 0.0f, 1}, {true, 2.0f, 0.0f, 0},
        {true, 0.0f, 2.0f, 1},  {false, NAN, 0.0f, 0},  // a draw equal to the chance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.second) + " " + std::to_string(c.first_chance));
        CreatureFixture fx;
        animate(fx);
        Words w;
        second_variant = c.second;
        w.setf(351, std::isnan(c.first_chance) ? next_draw() : c.first_chance);
        w.setf(352, c.second_chance);
        const u32 st = approach(fx, 0);
        EXPECT_EQ(ref<ApproachNodeState>(st).lungeArmed, c.armed);
        beh::destroy_state(st, sp());
    }
    second_variant = false;
}

TEST(ApproachNodeState, WithoutALungeItWalksItsPathInTheSameFrame) {
    for (float chance : {0.0f, 2.0f}) {  // unarmed; armed but the target cannot be lunged at
        SCOPED_TRACE(chance);
        CreatureFixture fx;
        animate(fx);
        Words w;
        w.setf(351, chance);
        w.setf(353, 100.0f);
        fx.target_pos[2] = 1.0f;
        fx.push(fx.state("Below"));
        fx.push(approach(fx, 0));  // no node: no path
        fx.update(16);
        EXPECT_EQ(fx.stack(), (Lines{"Below"}));
        EXPECT_EQ(journal().back(), "Below.resume(FollowPathState,4)");
    }
}

TEST(ApproachNodeState, JumpEventWithoutASecondWaypointFailsTheJumpAndTheApproach) {
    CreatureFixture fx;
    animate(fx);
    Words w;
    w.setf(351, 0.0f);
    const u32 goal = node(fx, 0.2f);
    fx.push(fx.state("Below"));
    fx.push(approach(fx, goal));  // a one-node path
    fx.event(BEHAVIOUR_EVENT_NODE_JUMP);
    EXPECT_EQ(fx.stack(), (Lines{"Below"}));
    EXPECT_EQ(journal().back(), "Below.resume(FollowPathState,4)");
}

TEST(ApproachNodeState, JumpWithoutAPlaceToLandFails) {
    CreatureFixture fx;
    animate(fx);
    Words w;
    w.setf(351, 0.0f);
    w.setf(336, 0.25f);
    w.setf(328, 5.0f);
    const u32 goal = row(fx);
    fx.push(fx.state("Below"));
    const u32 st = approach(fx, goal);
    fx.push(st);
    ASSERT_EQ(ref<PathFollower>(fx.follower).pathValid, 1);
    fx.event(BEHAVIOUR_EVENT_NODE_JUMP);  // nothing in the probe's way
    EXPECT_EQ(fx.stack(), (Lines{"Below"}));
}

TEST(NodeJumpState, TurnsCrouchesFliesLandsAndSettles) {
    CreatureFixture fx;
    animate(fx);
    Words w;
    w.setf(351, 0.0f);
    w.setf(336, 0.25f);
    w.setf(328, 5.0f);
    w.setf(325, 4.0f);
    w.setf(326, 10.0f);
    const u32 ledge = fx.block(sizeof(Entity));
    ref<Entity>(ledge).collisionGroup = 1;
    ref<Entity>(fx.owner).probeMask = 1;
    ref<Entity>(fx.owner).collisionMask = 0xFF;
    cphys::wall(fx.physics, {2, 2, 0.1f}, {0, 0, 2.5f}, ledge);
    const u32 goal = row(fx);
    fx.push(fx.state("Below"));
    fx.push(approach(fx, goal));
    fx.event(BEHAVIOUR_EVENT_NODE_JUMP);
    ASSERT_EQ(fx.stack(), (Lines{"Below", "FollowPathState", "NodeJumpState"}));
    const u32 jump = fx.top();
    NodeJumpState& j = ref<NodeJumpState>(jump);
    EXPECT_EQ(j.mode, NodeJumpMode::Turning);
    EXPECT_NEAR(j.probe.hitNormal.z, -1.0f, 1e-4f);
    const float landing = j.probe.surfacePoint.z;
    EXPECT_LT(landing, 2.4f);
    fx.update(16);  // already facing the point
    EXPECT_EQ(j.mode, NodeJumpMode::Crouching);
    EXPECT_EQ(ref<Entity>(fx.owner).collisionMask, 0xFF & ~JUMP_MASK_BIT);
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"jump_crouch");
    fx.update(16);
    EXPECT_EQ(j.mode, NodeJumpMode::Crouching);  // waits for the clip's end
    fx.clip_end();
    EXPECT_EQ(j.mode, NodeJumpMode::Flying);
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"jump_flight");
    int frames = 0;
    while (j.mode == NodeJumpMode::Flying && frames < 200) {
        fx.update(16);
        frames++;
    }
    EXPECT_EQ(j.mode, NodeJumpMode::Landing);
    EXPECT_GT(frames, 5);
    EXPECT_NEAR(cphys::origin(fx.body)[2], landing, 1e-3f);
    EXPECT_EQ(ref<Entity>(fx.owner).collisionMask, 0xFF);
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"jump_land");
    fx.clip_end();
    EXPECT_EQ(j.mode, NodeJumpMode::Done);
    fx.update(16);
    EXPECT_EQ(fx.stack(), (Lines{"Below", "FollowPathState"}));
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"run");  // the approach goes on
}

TEST(NodeJumpState, ClipEndsSetTheirPhaseWhateverThePhase) {
    CreatureFixture fx;
    animate(fx);
    const u32 st = beh::alloc_state(sizeof(NodeJumpState), sp());
    f_00154f0c(st, fx.machine, fx.follower, 0, sp());
    f_0015fef0(st, 0, 0, 0, sp());
    fx.player.play(u"jump_land");
    fx.clip_end();
    EXPECT_EQ(ref<NodeJumpState>(st).mode, NodeJumpMode::Done);
    fx.player.play(u"jump_crouch");
    fx.clip_end();
    EXPECT_EQ(ref<NodeJumpState>(st).mode, NodeJumpMode::Flying);
    fx.player.play(u"walk");
    fx.clip_end();
    EXPECT_EQ(ref<NodeJumpState>(st).mode, NodeJumpMode::Flying);
    beh::destroy_state(st, sp());
}

}  // namespace
