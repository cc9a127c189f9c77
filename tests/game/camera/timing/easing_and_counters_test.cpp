// Easing curves of both families (shapes, clamps, numbers out of range, counters of duration 0),
// timed counters (finishing, looping, hold, pause) and their eased reads.
#include <cmath>

#include "../camera_test_util.h"
#include "game/camera/animation_layout.h"
#include "game/render/render3d_types.h"

using namespace camtest;

namespace {

class Easing : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

float value_curve(u32 curve, float t) { return fr(f_00055430(curve, f(t), 0, 0, sp())); }
float counter_curve(s32 elapsed, s32 duration, u32 curve) {
    TimeCounter c{elapsed, duration, TIMER_RUNNING, s32(curve)};
    return fr(f_00055624(gaddr(&c), curve, 0, 0, sp()));
}

TEST_F(Easing, ShapesAgreeBetweenTheFamiliesAndHaveTheirEnds) {
    struct Case {
        u32 curve;
        float t, want;
    };
    const float PI = 3.14159265f;
    const Case cases[] = {
        {0, 0.25f, 0.25f},
        {1, 0.25f, 0.75f},
        {2, 0.5f, 0.5f},
        {2, 0.25f, 0.25f * 0.25f * 3 - 2 * 0.25f * 0.25f * 0.25f},
        {3, 0.25f, 1 - (0.25f * 0.25f * 3 - 2 * 0.25f * 0.25f * 0.25f)},
        {4, 0.25f, 0.5f},  // halfway up
        {4, 0.5f, 1.0f},
        {4, 0.75f, 0.5f},  // halfway down
        {4, 1.0f, 0.0f},
        {5, 0.5f, 0.25f},
        {6, 0.5f, 0.75f},
        {7, 0.5f, 0.75f},
        {8, 0.5f, 0.25f},
        {9, 1.0f, 1.0f},
        {10, 0.5f, 1.0f},
        {11, 0.25f, 1.0f},
        {12, 0.0f, 1.0f},
        {13, 1.0f, -1.0f},
        {14, 0.5f, 0.0f},
        {14, 1.0f, 1.0f},
        {15, 0.5f, 1.0f},
        {15, 1.0f, 1.0f},
        {16, 0.5f, 1.0f},
        {16, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(value_curve(c.curve, c.t), c.want, 1e-5) << "value curve " << c.curve << " t " << c.t;
        EXPECT_NEAR(counter_curve(s32(c.t * 1000), 1000, c.curve), c.want, 1e-5)
            << "counter curve " << c.curve << " t " << c.t;
    }
    // value curve 17: three humps, the split points belong to the earlier piece
    EXPECT_NEAR(value_curve(17, 1.0f / 6), 1.0f, 1e-5);
    EXPECT_NEAR(value_curve(17, 0.5f), 1.0f, 1e-5);
    EXPECT_NEAR(value_curve(17, 1.0f / 3), std::sin(PI), 1e-5);
    (void)PI;
}

TEST_F(Easing, ClampedCurvesAndNumbersOutOfRange) {
    for (float t : {-0.5f, -1e9f})
        for (u32 c : {2u, 5u, 7u}) {
            EXPECT_EQ(value_curve(c, t), 0.0f) << c;
            EXPECT_EQ(value_curve(c + 1, t), 1.0f) << c + 1;
        }
    for (float t : {1.0f, 7.0f})
        for (u32 c : {2u, 5u, 7u}) {
            EXPECT_EQ(value_curve(c, t), 1.0f) << c;
            EXPECT_EQ(value_curve(c + 1, t), 0.0f) << c + 1;
        }
    EXPECT_EQ(value_curve(4, -3.0f), 0.0f);
    EXPECT_EQ(value_curve(18, 0.5f), 0.0f);
    EXPECT_EQ(value_curve(1000, 0.5f), 0.0f);
    EXPECT_EQ(counter_curve(500, 1000, 19), 0.0f);
    EXPECT_EQ(counter_curve(500, 1000, 0xFFFFFFFF), 0.0f);
}

TEST_F(Easing, CountersOfDurationZeroAndThePeriodicCurves) {
    EXPECT_EQ(counter_curve(5, 0, 2), 1.0f);   // +infinity clamps to U
    EXPECT_EQ(counter_curve(-5, 0, 2), 0.0f);  // -infinity to Z
    EXPECT_TRUE(std::isnan(counter_curve(0, 0, 2)));
    // periodic: a period of a quarter of the duration
    EXPECT_NEAR(counter_curve(50, 400, 17), 1.0f, 1e-5);  // half a period
    EXPECT_NEAR(counter_curve(150, 400, 17), 1.0f, 1e-5);
    EXPECT_NEAR(counter_curve(50, 400, 18), 0.0f, 1e-5);
    // a period that rounds to nothing is not divided by
    EXPECT_EQ(counter_curve(7, 3, 17), 0.0f);
    EXPECT_EQ(counter_curve(7, 0, 18), 1.0f);
}

TEST_F(Easing, TimedCounterFinishesInTheStepThatPassesItsEnd) {
    TimeCounter c{};
    const u32 a = gaddr(&c);
    f_00054a18(a, 100, 5, 0, sp());
    EXPECT_EQ(c.flags, TIMER_RUNNING);
    EXPECT_EQ(lo32(f_00054a68(a, 60, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00054a68(a, 40, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00054a68(a, 1, 0, 0, sp())), 1u);
    EXPECT_EQ(c.elapsed, 100);
    EXPECT_EQ(c.flags & TIMER_RUNNING, 0u);
    EXPECT_EQ(lo32(f_00054a68(a, 10, 0, 0, sp())), 0u);  // stopped: ignored
    EXPECT_EQ(c.elapsed, 100);
    EXPECT_EQ(fr(f_00055744(a, 0, 0, 0, sp())), 1.0f);  // curve 5 at its end
    EXPECT_EQ(fr(f_0005574c(a, f(2.0f), f(0.5f), 0, sp())), 2.5f);
    f_00054a50(a, 1, 0, 0, sp());  // resumes where it stopped
    EXPECT_EQ(lo32(f_00054a68(a, 1, 0, 0, sp())), 1u);

    // looping: wraps by the duration and never reports
    f_00054a18(a, 100, 0, 2, sp());
    EXPECT_EQ(c.flags, TIMER_RUNNING | TIMER_LOOPING);
    c.elapsed = 90;
    EXPECT_EQ(lo32(f_00054a68(a, 35, 0, 0, sp())), 0u);
    EXPECT_EQ(c.elapsed, 25);
    // hold: counts on past the end
    f_00054a38(a, 0, 0, 0, sp());
    c.flags |= TIMER_HOLD;
    EXPECT_EQ(lo32(f_00054a68(a, 500, 0, 0, sp())), 0u);
    EXPECT_EQ(c.elapsed, 525);
    // a looping counter of duration 0 stays at 0 instead of dividing by it
    f_00054a18(a, 0, 0, 2, sp());
    EXPECT_EQ(lo32(f_00054a68(a, 5, 0, 0, sp())), 0u);
    EXPECT_EQ(c.elapsed, 0);
    f_00054a00(a, 0, 0, 0, sp());
    EXPECT_EQ(c.elapsed | c.duration | c.flags | u32(c.curve), 0u);
}

TEST_F(Easing, RecordOperationsBesideTheCounters) {
    u32 record[5] = {0, 0, 0, 0, 0};
    f_00055778(gaddr(record), 640, 480, 0, sp());
    EXPECT_EQ(record[1], 640u);
    EXPECT_EQ(record[2], 480u);
    EXPECT_EQ(lo32(f_00055780(gaddr(record), 1, 2, 0, sp())), 0u);  // nothing held
    RenderTarget target{};  // a render target whose colour texture is the word below
    target.vtable = gaddr(vt_RenderTarget);
    target.texture = 0xABCD;
    record[3] = gaddr(&target);
    EXPECT_EQ(lo32(f_00055780(gaddr(record), 1, 2, 0, sp())), 0xABCDu);
    ktest::FakeObject owned("owned");
    record[4] = owned.addr();
    ktest::clear_calls();
    f_000557c0(gaddr(record), 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(owned.addr(), 1).size(), 1u);
    EXPECT_EQ(record[4], 0u);
}

}  // namespace
