// Turning and orienting a body on the fixture world, against the physics library's quaternion
// and matrix maths: turning about the body's own up axis, the rate-limited turn and its band,
// turning to face a point, rotating an axis onto a direction at once and at the fixed rate, and
// the ground alignment's grounded test.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>
#include <string>

#include "entity_fixture.h"

using namespace enttest;

namespace {

btMatrix3x3 basis(u32 e) {
    GuestTransform t{};
    body_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
    return bt(t).getBasis();
}
void pose(u32 e, const GuestTransform& t) { body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t)); }

float basis_difference(const btMatrix3x3& a, const btMatrix3x3& b) {
    float d = 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) d = std::max(d, std::fabs(a[r][c] - b[r][c]));
    return d;
}

float angle_between(const btVector3& a, const btVector3& b) { return a.normalized().angle(b.normalized()); }

btMatrix3x3 about(const btVector3& axis, float angle) {
    btMatrix3x3 m;
    m.setRotation(btQuaternion(axis, angle));
    return m;
}

TEST(EntityTurning, TurnsAboutTheBodysOwnTiltedUpAxis) {
    TestWorld w;
    const u32 e = w.built();
    const GuestTransform tilted = rotated(1, 0, 0.3f, 0.4f, 2, 3, 4);
    pose(e, tilted);
    const btMatrix3x3 before = basis(e);
    f_0017c12c(e, fbits(0.25f), 0, 0, sp());
    EXPECT_LT(basis_difference(basis(e), before * about(btVector3(0, 1, 0), 0.25f)), 1e-6f);
    GuestTransform after{};
    body_transform(ref<Entity>(e).body.ptr.obj, gaddr(&after));
    EXPECT_EQ(after.origin[0], 2.0f);  // the origin stays
    EXPECT_EQ(after.origin[2], 4.0f);
}

TEST(EntityTurning, TurnToFaceLeavesThePointStraightAhead) {
    TestWorld w;
    const u32 e = w.built();
    pose(e, rotated(0, 1, 0, 1.0f, 1, 0, 1));
    GuestVector p{{-4, 0, 7, 0}};
    f_0017c334(e, gaddr(&p), 0, 0, sp());
    EXPECT_NEAR(asf(lo32(f_0017af44(e, gaddr(&p), 0, 0, sp()))), 0.0f, 1e-5f);
    const btMatrix3x3 before = basis(e);
    f_0017c358(e, 0, 0, 0, sp());  // no other entity: nothing
    EXPECT_EQ(basis_difference(basis(e), before), 0.0f);
    EXPECT_EQ(lo32(f_0017c2ec(e, 16, fbits(1.0f), 0, sp())), 0u);
    EXPECT_EQ(basis_difference(basis(e), before), 0.0f);
}

// Rate 1 over 100 ms is a step of 0.1 rad: a point to the side turns by exactly the step, a point
// ahead (within the band) is done without turning.
TEST(EntityTurning, RateLimitedTurnStepsAndStopsInsideItsBand) {
    TestWorld w;
    const u32 e = w.built();
    const struct {
        GuestVector p{};
        u32 result;
        float turned;
    } rows[] = {{{{1, 0, 0, 0}}, 0, 0.1f},
                {{{-1, 0, 0, 0}}, 0, -0.1f},
                {{{0, 0, 1, 0}}, 1, 0.0f},
                {{{0.05f, 0, 1, 0}}, 0, std::atan2(0.05f, 1.0f)},  // the heading is within the step
                {{{0.0005f, 0, 1, 0}}, 1, 0.0f}};                  // inside the band
    for (const auto& row : rows) {
        pose(e, identity());
        EXPECT_EQ(lo32(f_0017c218(e, 100, fbits(1.0f), gaddr(&row.p), sp())), row.result);
        EXPECT_LT(basis_difference(basis(e), about(btVector3(0, 1, 0), row.turned)), 1e-6f) << row.p.v[0];
    }
}

// In slow motion the rate is scaled by the tuning's slow-turn factor: rate 1 over 100 ms with a
// factor of 0.5 turns by 0.05 rad.
TEST(EntityTurning, SlowMotionTurnReadsItsTuningFactor) {
    constexpr u32 kTuningSlowTurn = 264;
    TestWorld w;
    const u32 e = w.built(EF_SLOW_MOTION);
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + kTuningSlowTurn) = 0.5f;
    pose(e, identity());
    GuestVector p{{1, 0, 0, 0}};
    EXPECT_EQ(lo32(f_0017c218(e, 100, fbits(1.0f), gaddr(&p), sp())), 0u);
    EXPECT_LT(basis_difference(basis(e), about(btVector3(0, 1, 0), 0.05f)), 1e-6f);
}

TEST(EntityTurning, OrientAtOncePutsTheAxisOnTheDirection) {
    TestWorld w;
    const u32 e = w.built();
    pose(e, rotated(0, 0, 1, 0.5f, 0, 0, 0));
    GuestVector d{{0.6f, 0, 0.8f, 0}}, axis{{0, 0, 1, 0}};
    f_0017ecd0(e, gaddr(&d), gaddr(&axis), 0, sp());
    EXPECT_LT(angle_between(basis(e) * btVector3(0, 0, 1), btVector3(0.6f, 0, 0.8f)), 1e-3f);
    GuestVector up{{0, 1, 0, 0}};
    pose(e, identity());
    f_0017edc0(e, gaddr(&up), 0, 0, sp());  // already so: unchanged
    EXPECT_LT(basis_difference(basis(e), btMatrix3x3::getIdentity()), 1e-6f);
}

// The fixed rate over 100 ms is 0.2 rad: a smaller remaining angle finishes (1), a larger one
// turns by exactly the step (0).
TEST(EntityTurning, FixedRateOrientationFinishesOrStepsExactly) {
    TestWorld w;
    const u32 e = w.built();
    GuestVector up{{0, 1, 0, 0}};
    const struct {
        float start;
        u32 result;
        float remaining;
    } rows[] = {{0.1f, 1, 0.0f}, {0.5f, 0, 0.3f}, {0.0f, 1, 0.0f}};
    for (const auto& row : rows) {
        pose(e, rotated(1, 0, 0, row.start, 0, 0, 0));
        EXPECT_EQ(lo32(f_0017ef10(e, 100, gaddr(&up), gaddr(&up), sp())), row.result) << row.start;
        EXPECT_NEAR(angle_between(basis(e) * btVector3(0, 1, 0), btVector3(0, 1, 0)), row.remaining, 2e-3f);
    }
}

TEST(EntityTurning, GroundAlignmentOnlyWhileGrounded) {
    TestWorld w;
    const u32 e = w.built();
    ref<Entity>(e).groundNormal = {0.0f, 0.8f, 0.6f, 0.0f};
    f_0017f08c(e, 0, 0, 0, sp());
    EXPECT_LT(basis_difference(basis(e), btMatrix3x3::getIdentity()), 1e-6f);
    ref<Entity>(e).flags |= EF_GROUNDED;
    f_0017f08c(e, 0, 0, 0, sp());
    EXPECT_LT(angle_between(basis(e) * btVector3(0, 1, 0), btVector3(0, 0.8f, 0.6f)), 1e-3f);
}

}  // namespace

namespace {

// Inputs that are not numbers: the rate-limited turn answers "facing" without turning, and no
// orientation operation leaves a basis that is not numbers in the body.
TEST(EntityTurning, InputsThatAreNotNumbersLeaveTheBasisUsable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestWorld w;
    const u32 e = w.built();
    GuestVector up{{0, 1, 0, 0}}, side{{1, 0, 0, 0}}, lost{{nan, 0, 1, 0}}, none{{0, 0, 0, 0}};
    const struct {
        const char* what;
        u32 (*run)(u32 e, GuestVector* up, GuestVector* side, GuestVector* lost, GuestVector* none);
        s32 result;  // -1: not a turn with a result
    } rows[] = {
        {"rate-limited turn toward a point not a number",
         [](u32 e, GuestVector*, GuestVector*, GuestVector* lost, GuestVector*) {
             return lo32(f_0017c218(e, 100, fbits(1.0f), gaddr(lost), sp()));
         },
         1},
        {"rate-limited turn at a rate not a number",
         [](u32 e, GuestVector*, GuestVector* side, GuestVector*, GuestVector*) {
             return lo32(f_0017c218(e, 100, fbits(std::numeric_limits<float>::quiet_NaN()), gaddr(side), sp()));
         },
         1},
        {"fixed-rate orientation toward a direction not a number",
         [](u32 e, GuestVector* up, GuestVector*, GuestVector* lost, GuestVector*) {
             return lo32(f_0017ef10(e, 100, gaddr(lost), gaddr(up), sp()));
         },
         1},
        {"fixed-rate orientation toward no direction",
         [](u32 e, GuestVector* up, GuestVector*, GuestVector*, GuestVector* none) {
             return lo32(f_0017ef10(e, 100, gaddr(none), gaddr(up), sp()));
         },
         -1},
        {"orientation at once onto a direction not a number",
         [](u32 e, GuestVector* up, GuestVector*, GuestVector* lost, GuestVector*) {
             return lo32(f_0017ecd0(e, gaddr(lost), gaddr(up), 0, sp()));
         },
         -1},
    };
    for (const auto& row : rows) {
        pose(e, identity());
        const s32 result = s32(row.run(e, &up, &side, &lost, &none));
        if (row.result >= 0) EXPECT_EQ(result, row.result) << row.what;
        const btMatrix3x3 b = basis(e);
        bool finite = true;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) finite = finite && std::isfinite(b[r][c]);
        EXPECT_TRUE(finite) << row.what;
        if (row.result == 1) EXPECT_EQ(basis_difference(b, btMatrix3x3::getIdentity()), 0.0f) << row.what;
    }
}

}  // namespace
