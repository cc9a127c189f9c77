// Tweens and key tweens: the curve table and its clamp, key durations from absolute times,
// entering keys within a step, holding keys, the finished test, the unclamped curve 7, retarget
// and an empty key list.
#include <cmath>

#include "../camera_test_util.h"

using namespace camtest;

namespace {

// The key tween's record as its operations lay it out.
struct KeyTweenRecord {
    s32 keysEnd, keyElapsed;
    float startValue;
    u32 vtable;
    s32 curve, elapsed, duration;
    float from, to;
    u8 running, pad[3];
    u32 keys_begin, keys_end, keys_cap, keys_alloc;
    s32 keyIndex;
};
static_assert(sizeof(KeyTweenRecord) == 60);

class Tweens : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        f_0005788c(addr(), 0, 0, 0, sp());
    }
    void TearDown() override {
        if (k.keys_begin) f_0027e660(k.keys_begin, 0, 0, 0, sp());
    }
    KeyTweenRecord k{};
    u32 addr() { return gaddr(&k); }
    u32 tween() { return addr() + 12; }
    void key(s32 time, float value, s32 curve) {
        f_00057d74(addr(), u32(time), gaddr(&value), u32(curve), sp());
    }
    void step(s32 dt) { f_00057ed0(addr(), gaddr(&dt), 0, 0, sp()); }
    float value() { return fr(f_00057928(tween(), 0, 0, 0, sp())); }
    bool finished() { return lo32(f_00057e6c(addr(), 0, 0, 0, sp())) != 0; }
    s32 duration(u32 i) { return ref<s32>(k.keys_begin + 12 * i); }
};

TEST_F(Tweens, CurveTableAndClamp) {
    struct Case {
        s32 curve;
        float want;  // at t = 0.25, from 0 to 1
    };
    const Case cases[] = {
        {0, 0.25f},   {-3, 0.25f},    {99, 0.25f},      {1, 0.25f * 0.25f * (-2 * 0.25f + 3)},
        {2, 0.0625f}, {3, 0.015625f}, {4, 1 - 0.5625f}, {5, 1 - 0.421875f},
        {6, 0.5f},    {7, 0.5f},
    };
    for (const Case& c : cases) {
        k.from = 0;
        k.to = 1;
        k.curve = c.curve;
        k.elapsed = 25;
        k.duration = 100;
        EXPECT_NEAR(value(), c.want, 1e-6) << c.curve;
    }
    // at the end or with no duration: the end value, whatever the curve
    k.from = 3;
    k.to = 9;
    k.curve = 6;
    k.elapsed = 100;
    EXPECT_EQ(value(), 9.0f);
    k.duration = 0;
    k.elapsed = 50;
    EXPECT_EQ(value(), 9.0f);
    // past the end (curve 7 keeps running): the shape is clamped to [0, 1]
    k.curve = 3;
    k.duration = 100;
    k.elapsed = 300;
    EXPECT_EQ(value(), 9.0f);
    k.elapsed = -50;
    EXPECT_EQ(value(), 3.0f);
}

TEST_F(Tweens, KeysFromAbsoluteTimesAndStepsAcrossKeys) {
    key(100, 10.0f, 0);
    key(300, 20.0f, 0);
    key(250, 20.0f, 0);
    EXPECT_EQ(duration(0), 100);
    EXPECT_EQ(duration(1), 200);
    EXPECT_EQ(duration(2), -50);
    EXPECT_EQ(k.keysEnd, 300);

    f_00057ff8(addr(), 0, 0, 0, sp());
    EXPECT_EQ(k.running, 1);
    EXPECT_EQ(k.keyIndex, 0);
    EXPECT_EQ(value(), 0.0f);
    step(50);
    EXPECT_FLOAT_EQ(value(), 5.0f);
    EXPECT_FALSE(finished());
    step(60);  // past key 0: key 1 starts from the value of this moment, with the whole 60 counted
    EXPECT_EQ(k.keyIndex, 1);
    EXPECT_EQ(k.keyElapsed, 0);
    EXPECT_FLOAT_EQ(k.from, 5.0f);
    EXPECT_FLOAT_EQ(value(), 5.0f + 15.0f * 60.0f / 200.0f);
    step(200);  // exactly at the end of key 1: not past it
    EXPECT_EQ(k.keyIndex, 1);
    EXPECT_EQ(value(), 20.0f);
    step(1);
    EXPECT_EQ(k.keyIndex, 2);  // the last key holds 20: the tween is left alone
    EXPECT_EQ(value(), 20.0f);
    EXPECT_TRUE(finished());  // its duration of -50 is already passed
    EXPECT_EQ(k.running, 1);
    step(0);
    EXPECT_EQ(k.running, 0);
    EXPECT_EQ(k.keyIndex, 2);
    EXPECT_TRUE(finished());

    // Entering the first index past the three keys takes nothing from the room behind them.
    ASSERT_EQ(k.keys_cap - k.keys_end, 12u);
    ref<s32>(k.keys_end) = 77, ref<float>(k.keys_end + 4) = 99.0f, ref<s32>(k.keys_end + 8) = 1;
    f_00057e04(addr(), 3, 0, 0, sp());
    EXPECT_EQ(k.keyIndex, 3);
    EXPECT_EQ(k.to, 20.0f);
    EXPECT_EQ(k.duration, 200);

    // reset keeps the storage and idles
    const u32 storage = k.keys_begin;
    f_000578e8(addr(), 0, 0, 0, sp());
    EXPECT_EQ(k.keys_begin, storage);
    EXPECT_EQ(k.keys_end, storage);
    EXPECT_EQ(k.keyIndex, -1);
    EXPECT_FALSE(finished());
}

TEST_F(Tweens, AKeyOfTheSameValueHoldsForItsDuration) {
    float start = 4.0f;
    f_00057818(addr(), gaddr(&start), 0, 0, sp());
    key(100, 4.0f, 1);
    key(200, 8.0f, 2);
    f_00057ff8(addr(), 0, 0, 0, sp());
    step(60);
    EXPECT_EQ(value(), 4.0f);
    step(50);
    EXPECT_EQ(k.keyIndex, 1);
    EXPECT_EQ(k.curve, 2);
    step(40);  // 90 of 100 into key 1
    EXPECT_NEAR(value(), 4.0f + 4.0f * 0.81f, 1e-5);
}

TEST_F(Tweens, CurveSevenKeepsOscillatingPastItsDuration) {
    key(100, 1.0f, 7);
    f_00057ff8(addr(), 0, 0, 0, sp());
    step(150);
    EXPECT_EQ(k.elapsed, 150);
    EXPECT_NEAR(value(), 0.0f, 1e-6);  // half a cycle past the start: h = 0, the start value
    f_000578e8(addr(), 0, 0, 0, sp());
    key(100, 1.0f, 6);
    f_00057ff8(addr(), 0, 0, 0, sp());
    step(150);
    EXPECT_EQ(k.elapsed, 100);
    EXPECT_EQ(value(), 1.0f);
}

TEST_F(Tweens, RetargetAndRewind) {
    k.from = 0;
    k.to = 10;
    k.elapsed = 50;
    k.duration = 100;
    float same = 10.0f, other = 20.0f;
    f_00057a78(tween(), gaddr(&same), 300, 2, sp());
    EXPECT_EQ(k.duration, 100);  // unchanged
    f_00057a78(tween(), gaddr(&other), 300, 2, sp());
    EXPECT_EQ(k.from, 5.0f);
    EXPECT_EQ(k.to, 20.0f);
    EXPECT_EQ(k.elapsed, 0);
    EXPECT_EQ(k.duration, 300);
    EXPECT_EQ(k.curve, 2);

    key(100, 3.0f, 4);
    k.running = 0;
    k.curve = 5;
    f_00057f88(addr(), 0, 0, 0, sp());
    EXPECT_EQ(k.running, 0);
    EXPECT_EQ(k.curve, 4);  // key 0's
    EXPECT_EQ(k.from, 0.0f);
}

TEST_F(Tweens, StartingWithoutKeysPlaysNothing) {
    f_00057ff8(addr(), 0, 0, 0, sp());
    EXPECT_EQ(k.running, 0);
    EXPECT_EQ(k.keyIndex, -1);
    step(100);
    EXPECT_EQ(value(), 0.0f);
    EXPECT_FALSE(finished());
    f_00057f88(addr(), 0, 0, 0, sp());
    EXPECT_EQ(k.keyIndex, -1);
}

}  // namespace
