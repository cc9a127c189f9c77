// The fixed-step ticker: steps per advance and the interpolated output, tap counts and weights
// of the windowed average, the low-pass settling on its input, reset, release, tickers without
// arrays, and the step limit of one advance.
#include <cmath>
#include <vector>

#include "../camera_test_util.h"
#include "game/camera/animation_layout.h"

using namespace camtest;

namespace {

class Ticker : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
    void TearDown() override { f_00064d58(addr(), 0, 0, 0, sp()); }
    FixedStepTicker t{};
    u32 addr() { return gaddr(&t); }
    void init(s32 kind, float window, float initial) {
        f_000650f8(addr(), u32(kind), f(window), f(initial), sp());
    }
    float value() { return fr(f_00064bd4(addr(), 0, 0, 0, sp())); }
    void input(float v) { f_00064b64(addr(), f(v), 0, 0, sp()); }
    void advance(s32 dt) { f_00064d1c(addr(), u32(dt), 0, 0, sp()); }
    const float* taps() { return ptr<float>(t.feedforward); }
};

TEST_F(Ticker, AdvanceRunsWholeStepsOfThirtyAndInterpolatesTheRest) {
    struct Case {
        s32 dt, steps, remainder;
    };
    for (const Case c : {Case{29, 0, 29}, Case{30, 1, 0}, Case{95, 3, 5}, Case{0, 0, 0}}) {
        init(1, 100, 0);
        input(1.0f);
        // count steps through the input ring position of the one-tap low-pass (it never moves);
        // the outputs tell the steps instead: each step moves `current` toward 1
        float expected = 0;
        const float e = std::exp(-30.0f / 100.0f);
        for (s32 i = 0; i < c.steps; i++) expected = (1.0f - e) * 1.0f + e * expected;
        advance(c.dt);
        EXPECT_EQ(t.accumulator, c.remainder) << c.dt;
        EXPECT_NEAR(t.current, expected, 1e-6) << c.dt;
        f_00064d58(addr(), 0, 0, 0, sp());
    }
    // 29 units on a fresh ticker: both outputs are the initial value, and so is the blend
    init(0, 300, 2.0f);
    advance(29);
    EXPECT_FLOAT_EQ(value(), (1.0f - 29.0f / 30.0f) * 2.0f + 2.0f * (29.0f / 30.0f));
    // halfway through a step: the mean of the last two outputs
    f_00064d58(addr(), 0, 0, 0, sp());
    init(1, 100, 0);
    input(1.0f);
    advance(45);
    EXPECT_FLOAT_EQ(value(), 0.5f * t.previous + 0.5f * t.current);
    EXPECT_LT(t.previous, t.current);
}

TEST_F(Ticker, WindowedAverageHasAnEvenTapCountAndUnitGain) {
    struct Case {
        float window;
        s32 taps;
    };
    for (const Case c : {Case{0, 4}, Case{30, 4}, Case{89.9f, 4}, Case{90, 4}, Case{149.9f, 4}, Case{150, 6},
                         Case{209.9f, 6}, Case{210, 8}, Case{1000, 34}}) {
        init(0, c.window, 0);
        ASSERT_EQ(t.N, c.taps) << c.window;
        EXPECT_EQ(t.M, 0);
        EXPECT_EQ(ref<s32>(t.feedforward - 4), c.taps) << "count word";
        float sum = 0;
        for (s32 k = 0; k < t.N; k++) {
            sum += taps()[k];
            EXPECT_EQ(taps()[k], taps()[t.N - 1 - k]) << "symmetric";
        }
        EXPECT_EQ(taps()[0], 0.0f);
        EXPECT_NEAR(sum, 1.0f, 1e-6) << c.window;
        f_00064d58(addr(), 0, 0, 0, sp());
    }
    // a constant input comes out unchanged once the window is full
    init(0, 300, 0);
    input(5.0f);
    advance(30 * 20);
    EXPECT_NEAR(value(), 5.0f, 1e-5);
}

TEST_F(Ticker, LowPassSettlesOnItsInputAndHighPassOnZero) {
    init(1, 200, 0);
    input(3.0f);
    float last = 0;
    for (int i = 0; i < 20; i++) {
        advance(30);
        EXPECT_GT(t.current, last);
        last = t.current;
    }
    advance(30 * 99);
    EXPECT_NEAR(value(), 3.0f, 1e-4);
    f_00064d58(addr(), 0, 0, 0, sp());

    init(2, 200, 0);
    input(1.0f);
    advance(30);
    EXPECT_GT(t.current, 0.5f);  // the jump passes
    advance(30 * 99);
    EXPECT_NEAR(t.current, 0.0f, 1e-3);  // a constant does not
}

TEST_F(Ticker, ResetJumpsWithoutSmoothing) {
    init(0, 300, 0);
    input(1.0f);
    advance(100);
    f_00064b74(addr(), f(7.0f), 0, 0, sp());
    EXPECT_EQ(t.previous, 7.0f);
    EXPECT_EQ(t.current, 7.0f);
    EXPECT_EQ(fr(f_00064b6c(addr(), 0, 0, 0, sp())), 7.0f);
    EXPECT_EQ(t.accumulator, 10);
    EXPECT_EQ(value(), 7.0f);
    for (s32 k = 0; k < t.N; k++) EXPECT_EQ(ptr<float>(t.inputRing)[k], 7.0f);
}

TEST_F(Ticker, ReleaseFreesTheArraysOnceAndUnknownKindsStayInert) {
    scenetest::CountingDefault counting;
    init(1, 100, 0);
    EXPECT_EQ(counting.live(), 4);
    f_00064e14(addr(), 0, 0, 0, sp());
    EXPECT_EQ(counting.live(), 0);
    EXPECT_EQ(t.feedback | t.feedforward | t.inputRing | t.outputRing, 0u);
    f_00064d58(addr(), 0, 0, 0, sp());  // nothing left to free
    EXPECT_EQ(counting.live(), 0);

    init(7, 100, 4.0f);
    EXPECT_EQ(t.N, -1);
    EXPECT_EQ(t.M, -1);
    EXPECT_EQ(counting.live(), 0);
    input(9.0f);
    advance(300);
    EXPECT_EQ(value(), 4.0f);
    f_00064b74(addr(), f(2.0f), 0, 0, sp());
    EXPECT_EQ(value(), 2.0f);
}

TEST_F(Ticker, OneAdvanceRunsAtMostItsStepLimit) {
    init(1, 1000, 0);
    input(2.0f);
    advance(1 << 30);  // a long pause
    EXPECT_GE(t.accumulator, 0);
    EXPECT_LT(t.accumulator, 30);
    EXPECT_EQ(value(), 2.0f);
    // an ordinary frame is not limited
    f_00064b74(addr(), f(0.0f), 0, 0, sp());
    input(2.0f);
    advance(300);
    EXPECT_GT(t.current, 0.0f);
    EXPECT_LT(t.current, 2.0f);
}


// A hitch of a few seconds is stepped through in full: one advance of 110 steps gives, bit for
// bit, what 110 advances of one step give, also for the slowest window the game uses (a low-pass
// of 1000 units is still 4 percent short of its input after 110 steps).
TEST_F(Ticker, AHitchOfSecondsRunsEveryStep) {
    for (s32 kind : {0, 1, 2}) {
        init(kind, 1000, 0);
        input(2.0f);
        FixedStepTicker other{};
        f_000650f8(gaddr(&other), u32(kind), f(1000), f(0), sp());
        f_00064b64(gaddr(&other), f(2.0f), 0, 0, sp());
        advance(110 * 30);
        for (int i = 0; i < 110; i++) f_00064d1c(gaddr(&other), 30, 0, 0, sp());
        EXPECT_EQ(t.current, other.current) << kind;
        EXPECT_EQ(t.previous, other.previous) << kind;
        EXPECT_EQ(value(), fr(f_00064bd4(gaddr(&other), 0, 0, 0, sp()))) << kind;
        f_00064d58(gaddr(&other), 0, 0, 0, sp());
        f_00064d58(addr(), 0, 0, 0, sp());
    }
}

// Each step's output, bit for bit, against the filter sums taken on a copy of the rings with the
// tap index wrapped by division, over enough steps for both ring positions to wrap several times.
TEST_F(Ticker, StepsMatchTheDirectRingSumsAsThePositionsWrap) {
    for (s32 kind : {0, 1, 2}) {
        init(kind, 200, 0.5f);
        ASSERT_GT(t.N, 0) << kind;
        std::vector<float> in(ptr<float>(t.inputRing), ptr<float>(t.inputRing) + t.N);
        std::vector<float> out(t.M > 0 ? ptr<float>(t.outputRing) : nullptr,
                               t.M > 0 ? ptr<float>(t.outputRing) + t.M : nullptr);
        const float* b = ptr<float>(t.feedforward);
        const float* a = t.M > 0 ? ptr<float>(t.feedback) : nullptr;
        s32 ip = t.inputPos, op = t.outputPos;
        for (int n = 0; n < 3 * t.N + 7; n++) {
            const float x = std::sin(0.37f * float(n)) * 4.0f + float(n % 5);
            input(x);
            in[ip] = x;
            float want = 0.0f;
            for (s32 k = 0; k < t.N; k++) want = want + b[k] * in[(ip + k) % t.N];
            ip = ip - 1 < 0 ? t.N - 1 : ip - 1;
            if (t.M > 0) {
                for (s32 k = 0; k < t.M; k++) want = want - a[k] * out[(op + k) % t.M];
                out[op] = want;
                op = op - 1 < 0 ? t.M - 1 : op - 1;
            }
            advance(30);
            ASSERT_EQ(t.current, want) << "kind " << kind << " step " << n;
            ASSERT_EQ(t.inputPos, ip);
        }
        f_00064d58(addr(), 0, 0, 0, sp());
    }
}

}  // namespace
