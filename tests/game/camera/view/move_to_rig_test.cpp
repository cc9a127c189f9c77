// The move-to rig: the eye glides at its speed and lands exactly on a goal within one step, the
// viewing direction turns at its angular speed through the spherical interpolation, and the rig
// switches itself off when both have arrived in one update; the interpolation of two opposite
// directions stays a unit vector.
#include "view_test_util.h"

namespace {

using namespace viewtest;

float length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

struct Slerp {
    float out[4] = {0, 0, 0, 42};
    Slerp(float t, std::array<float, 3> a, std::array<float, 3> b) {
        f_0004075c(gaddr(out), fbits(t), gaddr(a.data()), gaddr(b.data()), sp());
    }
};

TEST(MoveToRigSlerp, BlendsUnitDirectionsOnTheSphere) {
    scenetest::ensure_environment();
    const float h = std::sqrt(0.5f);
    const struct {
        float t;
        std::array<float, 3> a, b, expected;
    } cases[] = {
        {0.0f, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        {1.0f, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {0.5f, {1, 0, 0}, {0, 1, 0}, {h, h, 0}},
        {0.5f, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},  // the same direction: plain weights
    };
    for (const auto& c : cases) {
        Slerp s(c.t, c.a, c.b);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(s.out[i], c.expected[i], 1e-5) << c.t;
        EXPECT_EQ(s.out[3], 42.0f) << "the fourth word is not written";
    }
}

TEST(MoveToRigSlerp, OppositeDirectionsTurnThroughAPerpendicularOne) {
    scenetest::ensure_environment();
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        Slerp s(t, {0, 0, -1}, {0, 0, 1});
        EXPECT_TRUE(std::isfinite(s.out[0]) && std::isfinite(s.out[1]) && std::isfinite(s.out[2])) << t;
        EXPECT_NEAR(length(s.out), 1.0f, 1e-5) << t;
        EXPECT_NEAR(s.out[2], -std::cos(t * float(M_PI)), 1e-5) << "the share t of half a turn";
    }
}

TEST(MoveToRigSlerp, DirectionsCloseToOppositeTurnInTheirOwnPlane) {
    scenetest::ensure_environment();
    // About 179 degrees apart in the x-z plane: the turn stays in that plane, through +x, as the
    // spherical weights put it; it never swings out through y.
    const float n = std::sqrt(0.02f * 0.02f + 0.9998f * 0.9998f);
    const std::array<float, 3> a{0, 0, 1}, b{0.02f / n, 0, -0.9998f / n};
    const double theta = std::acos(double(b[2]));
    for (float t : {0.25f, 0.5f, 0.75f}) {
        Slerp s(t, a, b);
        const double k = 1.0 / std::sin(theta);
        const double w0 = std::sin((1 - t) * theta) * k, w1 = std::sin(t * theta) * k;
        EXPECT_NEAR(s.out[0], w1 * b[0], 1e-3) << t;
        EXPECT_NEAR(s.out[1], 0.0f, 1e-6) << t;
        EXPECT_NEAR(s.out[2], w0 * a[2] + w1 * b[2], 1e-3) << t;
        EXPECT_GT(s.out[0], 0.5f) << t;
    }
}

class MoveToRigTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::ensure_environment();
        f_00040864(gaddr(&r_), 0, 0, 0, sp());
    }
    void start(Vec4 eye, Vec4 target, Vec4 goal_eye, Vec4 goal_target, float move, float turn) {
        r_.base.view.eye = eye;
        r_.base.view.target = target;
        r_.goalEye = goal_eye;
        r_.goalTarget = goal_target;
        r_.moveSpeed = move;
        r_.turnSpeed = turn;
        r_.active = 1;
    }
    void update(s32 dt) { vcall(gaddr(&r_), RIG_SLOT_UPDATE, u32(dt), 0, 0, sp()); }
    MoveToRig r_{};
};

TEST_F(MoveToRigTest, ConstructedInactiveItDoesNothing) {
    EXPECT_EQ(r_.base.vtable, gaddr(vt_MoveToRig));
    EXPECT_EQ(r_.active, 0);
    r_.goalEye = {9, 9, 9, 0};
    r_.moveSpeed = 100;
    update(100);
    EXPECT_EQ(r_.base.view.eye.x, 0.0f);
}

TEST_F(MoveToRigTest, TheEyeMovesAtItsSpeedAndLandsOnTheGoal) {
    // Speed 10 units per second: 100 ms is one unit.
    start({0, 0, 0, 0}, {0, 0, -1, 0}, {3, 0, 0, 7}, {3, 0, -1, 0}, 10, 100);
    update(100);
    EXPECT_NEAR(r_.base.view.eye.x, 1.0f, 1e-5);
    EXPECT_EQ(r_.active, 1);
    update(100);
    EXPECT_NEAR(r_.base.view.eye.x, 2.0f, 1e-5);
    update(150);  // 1.5 units left, one of them: within one step the goal is reached exactly
    EXPECT_EQ(r_.base.view.eye.x, 3.0f);
    EXPECT_EQ(r_.base.view.eye.w, 7.0f) << "all four words of the goal";
}

TEST_F(MoveToRigTest, AGoalWithinTheThresholdCountsAsReachedWithoutMoving) {
    start({0, 0, 0, 0}, {0, 0, -1, 0}, {0.01f, 0, 0, 0}, {0, 0, -1, 0}, 10, 1);
    update(16);
    EXPECT_EQ(r_.base.view.eye.x, 0.0f);
    EXPECT_EQ(r_.active, 0) << "arrived, and the direction is already the goal's";
}

TEST_F(MoveToRigTest, TheRigStaysActiveUntilTheTurnIsDone) {
    // Eye at the goal; a quarter turn at one radian per second: about 1571 ms of turning.
    start({0, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 0}, {-1, 0, 0, 0}, 1, 1);
    update(1000);
    EXPECT_EQ(r_.active, 1);
    const float d[3] = {r_.base.view.target.x, r_.base.view.target.y, r_.base.view.target.z};
    EXPECT_NEAR(length(d), 1.0f, 1e-5) << "the target one unit from the eye";
    EXPECT_NEAR(std::acos(-d[2]), 1.0f, 1e-4) << "turned by one radian";
    update(1000);
    EXPECT_EQ(r_.base.view.target.x, -1.0f) << "the last part snaps to the goal target";
    EXPECT_EQ(r_.active, 0);
}

TEST_F(MoveToRigTest, WithNoTimeTheTargetIsPutOneUnitAlongTheCurrentDirection) {
    start({0, 0, 0, 0}, {0, 0, -4, 0}, {5, 0, 0, 0}, {1, 0, 0, 0}, 1, 1);
    update(0);
    EXPECT_EQ(r_.base.view.eye.x, 0.0f);
    EXPECT_NEAR(r_.base.view.target.z, -1.0f, 1e-5);
    EXPECT_EQ(r_.active, 1);
}

TEST_F(MoveToRigTest, AnOppositeGoalDirectionTurnsWithoutNonNumbers) {
    start({0, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, 1, 1);
    update(500);
    EXPECT_TRUE(std::isfinite(r_.base.view.target.x) && std::isfinite(r_.base.view.target.y) &&
                std::isfinite(r_.base.view.target.z));
    EXPECT_EQ(r_.active, 1);
}

}  // namespace
