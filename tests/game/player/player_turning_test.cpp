// Turning and pitch: the input step in free control and in the directed states, the pitch
// approach and the pitch limits, and the model pitch on the attach node.
#include <cmath>

#include "../scene/scene_test_util.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

float tuning(u32 offset) { return pl::tuning_float(offset, sp()); }

// The x of the input turns the heading and its z changes the pitch; elapsed is in milliseconds.
// The vector goes in by address and only has to live for the call.
void step(const TestPlayer& t, float x, float z, s32 elapsed) {
    Vec4 v{x, 0.0f, z, 0.0f};
    f_0018b654(t.addr(), gaddr(&v), u32(elapsed), 0, sp());
}

TEST(PlayerTurning, InputPitchesWithTheRateOfTheAimMode) {
    enttest::TestWorld w;
    // The 100 ms passed to every step below, in seconds. A row's pitch change is z x k x rate, so
    // z = 0.5 gives 0.05 x rate. Change this and the step's argument together.
    const float k = 100 * 0.001f;
    struct Row {
        const char* what;
        s32 state;
        u32 locks;
        u8 aim;
        float z, pitchBefore, lookX;
        float pitchAfter;
        bool idleCleared;
    };
    // An input of 0.5 lies outside the zone and pitches; 0.1 lies inside it, where the pitch falls
    // back only with a sideways look and aim off. The clamp row starts 0.1 below the limit, so its
    // full input over 0.1 s reaches the limit only with a rate of at least 1.
    const Row rows[] = {
        {"pitch up", 0, 0, 0, 0.5f, 0.0f, 0.0f, 0.5f * k * tuning(TUNING_PITCH_RATE), false},
        {"pitch while aiming", 0, 0, 1, 0.5f, 0.0f, 0.0f, 0.5f * k * tuning(TUNING_PITCH_RATE_AIM), true},
        {"pitch clamped at the upper limit", 0, 0, 0, 1.0f, tuning(TUNING_PITCH_UPPER) - 0.1f, 0.0f,
         tuning(TUNING_PITCH_UPPER), false},
        {"inside the zone the pitch returns", 0, 0, 0, 0.1f, 3.0f, 1.0f,
         3.0f - tuning(TUNING_PITCH_RETURN) * k, false},
        {"inside the zone without a look input it stays", 0, 0, 0, 0.0f, 3.0f, 0.0f, 3.0f, false},
        {"while aiming it never returns", 0, 0, 1, 0.0f, 3.0f, 1.0f, 3.0f, false},
        {"locked movement", 0, 0x01, 0, 0.5f, 0.0f, 0.0f, 0.0f, false},
        {"a state without movement", 13, 0, 0, 0.5f, 0.0f, 0.0f, 0.0f, false},
        {"knock-back variant 0 asks the movement query", 8, 0, 0, 0.5f, 0.0f, 0.0f, 0.0f, false},
    };
    for (const Row& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.state = row.state;
        p.controlLocks = row.locks;
        p.aimMode = row.aim;
        p.viewPitch = row.pitchBefore;
        p.look.x = row.lookX;
        // Any non-zero start will do: it tells a cleared timer (0) from an untouched one (40).
        p.idleTimer = 40;
        p.idleFidget = 1;
        step(t, 0.0f, row.z, 100);
        EXPECT_NEAR(p.viewPitch, row.pitchAfter, 1e-5) << row.what;
        EXPECT_EQ(p.idleTimer, row.idleCleared ? 0 : 40) << row.what;
    }
}

// The heading of a player with a body turns by input x step x rate about its up axis.
TEST(PlayerTurning, InputTurnsTheHeadingAndAimingClearsTheIdleTimer) {
    enttest::TestWorld w;
    for (const u8 aim : {u8(0), u8(1)}) {
        TestPlayer t(w);
        t.test_slots(w);
        f_0017f5f8(t.addr(), 0, 0, 0, sp());
        w.solid(t.addr(), 0.5f, 1.0f);
        Player& p = t.p();
        p.aimMode = aim;
        p.idleTimer = 40;
        const u32 body = p.entity.body.ptr.obj;
        GuestVector before{}, after{};
        // For a turn about y the first basis row is (cos, 0, sin), so atan2 of its third and first
        // parts gives the heading angle.
        body_basis_row(body, 0, gaddr(&before));
        step(t, 0.5f, 0.0f, 100);
        body_basis_row(body, 0, gaddr(&after));
        const float rate = tuning(aim ? TUNING_TURN_RATE_AIM : TUNING_TURN_RATE);
        const float turned = std::atan2(after.v[2], after.v[0]) - std::atan2(before.v[2], before.v[0]);
        // Only the size of the turn is compared, in radians: half input for 0.1 s gives 0.05 x
        // rate.
        EXPECT_NEAR(std::fabs(turned), 0.5f * 0.1f * rate, 1e-4) << int(aim);
        EXPECT_EQ(p.idleTimer, aim ? 0 : 40);
    }
}

TEST(PlayerTurning, PitchApproachNeverPassesItsTarget) {
    enttest::TestWorld w;
    TestPlayer t(w);
    // From 2 a step of 3 towards 0 would reach -1, so it lands on 0 instead. A zero step leaves
    // the pitch alone and a NaN step makes it NaN.
    const struct {
        float pitch, step, target, after;
    } rows[] = {
        {10.0f, 3.0f, 0.0f, 7.0f},
        {2.0f, 3.0f, 0.0f, 0.0f},
        {-10.0f, 3.0f, 0.0f, -7.0f},
        {-1.0f, 3.0f, 0.0f, 0.0f},
        {5.0f, 3.0f, 5.0f, 5.0f},
        {1.0f, 0.0f, 5.0f, 1.0f},
        {1.0f, std::nanf(""), 5.0f, std::nanf("")},
    };
    for (const auto& row : rows) {
        t.p().viewPitch = row.pitch;
        f_00187224(t.addr(), fbits(row.step), fbits(row.target), 0, sp());
        // NaN is unequal even to itself, so this row cannot use the equality check.
        if (std::isnan(row.after))
            EXPECT_TRUE(std::isnan(t.p().viewPitch));
        else
            EXPECT_EQ(t.p().viewPitch, row.after) << row.pitch << " " << row.step << " " << row.target;
    }
}

TEST(PlayerTurning, PitchDeltaStaysWithinTheLimitsOfTheWorldMode) {
    enttest::TestWorld w;
    TestPlayer t(w);
    // The rows below hold literal results worked out from these limits; with other tuning the test
    // stops here.
    ASSERT_EQ(tuning(TUNING_PITCH_LOWER), -25.0f);
    ASSERT_EQ(tuning(TUNING_PITCH_UPPER), 45.0f);
    ASSERT_EQ(tuning(TUNING_PITCH_ALT_LOWER), -45.0f);
    // With mask 0, -20 - 10 = -30 is held at -25; with 0x2 the lower limit is -45, so -30 stands.
    const struct {
        u32 mask;
        float pitch, delta, after;
    } rows[] = {
        {0, 10.0f, 5.0f, 15.0f},       {0, 40.0f, 10.0f, 45.0f},
        {0, -20.0f, -10.0f, -25.0f},   {0x2, -20.0f, -10.0f, -30.0f},
        {0x2, -40.0f, -10.0f, -45.0f}, {0x2, 0.0f, 100.0f, tuning(TUNING_PITCH_ALT_UPPER)},
    };
    for (const auto& row : rows) {
        w.game().stateMask = row.mask;
        t.p().viewPitch = row.pitch;
        f_001887d8(t.addr(), fbits(row.delta), 0, 0, sp());
        EXPECT_EQ(t.p().viewPitch, row.after) << row.mask << " " << row.pitch << " " << row.delta;
    }
    w.game().stateMask = 0;
}

TEST(PlayerTurning, ModelPitchFollowsWhileAimingAndEasesBackOtherwise) {
    enttest::TestWorld w;
    scenetest::ensure_environment();
    TestPlayer t(w);
    Player& p = t.p();
    const u32 node = scenetest::new_node();
    p.attachNode = node;
    p.aimMode = 1;
    p.viewPitch = 30.0f;
    f_00188b40(t.addr(), 16, 0, 0, sp());
    const u32 general = ref<Transformable>(node).general;
    ASSERT_NE(general, 0u);
    // m[5] of a turn about x is the cosine of the angle, here about 0.866. One call while aiming
    // reaches the whole pitch.
    EXPECT_NEAR(ref<Transform>(general).m[5], std::cos(30.0f * 3.14159265f / 180.0f), 1e-5);
    // Aim off: the smoother eases the angle toward 0; it never jumps there at once.
    p.aimMode = 0;
    f_00188b40(t.addr(), 30, 0, 0, sp());
    ASSERT_NE(ref<Transformable>(node).general, 0u);
    // acos turns the matrix element back into an angle in radians. The transform's address is read
    // again after each call, since the node may hold none.
    const float first = std::acos(ref<Transform>(ref<Transformable>(node).general).m[5]);
    EXPECT_GT(first, 0.0f);
    for (int i = 0; i < 20; i++) f_00188b40(t.addr(), 30, 0, 0, sp());
    ASSERT_NE(ref<Transformable>(node).general, 0u);
    EXPECT_LT(std::acos(ref<Transform>(ref<Transformable>(node).general).m[5]), first);
    // Once the smoothed angle is exactly 0 the node's transform is cleared.
    f_00064b74(gaddr(&p.firstSmoother), fbits(0.0f), 0, 0, sp());
    f_00188b40(t.addr(), 30, 0, 0, sp());
    EXPECT_EQ(ref<Transformable>(node).general, 0u);
    // The plain assignment above took no reference, so the player must let go of the node before
    // the test drops it and before the player is destroyed.
    p.attachNode = 0;
    scenetest::drop(node);
}

}  // namespace
