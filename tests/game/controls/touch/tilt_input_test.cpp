// Tilt input: the accelerometer state's creation, per-frame update and rebuild after shutdown,
// the two angle functions, and the three tilt handlers on ticks.
#include <cmath>

#include "game/camera/animation_layout.h"
#include "game/controls/touch/touch_layout.h"
#include "touch_test_util.h"

using namespace touchtest;

namespace {

// The kernel object with its sensor slots replaced: slot 7 hands out the scripted samples (and
// may claim more than it wrote), slots 4 and 6 record their arguments.
struct FakeSensor {
    // The stubs are plain functions called through the kernel's table and get no pointer to this
    // object, so they reach it here. Only one FakeSensor may be in use at a time.
    static FakeSensor* current;
    // Samples for the next read only: a read empties the list, so a following update sees a frame
    // without samples.
    std::vector<TiltSample> next;
    s32 claimed = -1;  // answer of slot 7 when >= 0
    std::vector<float> rates;
    std::vector<s32> queues;
    u32 table[16] = {};
    u32 kernel = 0, saved = 0;

    // The rate arrives as the bits of a float in an integer argument.
    static uint64_t rate(u32, u32 r1, u32, u32, u32) {
        current->rates.push_back(asf(r1));
        return 0;
    }
    static uint64_t queue(u32, u32 r1, u32, u32, u32) {
        current->queues.push_back(s32(r1));
        return 0;
    }
    // Writes at most max samples, 20 bytes apart, and answers the number written unless claimed
    // overrides it.
    static uint64_t read(u32, u32 max, u32 buffer, u32, u32) {
        FakeSensor& f = *current;
        u32 n = 0;
        for (; n < f.next.size() && n < max; n++) ref<TiltSample>(buffer + 20 * n) = f.next[n];
        f.next.clear();
        return f.claimed >= 0 ? u32(f.claimed) : n;
    }

    // The order matters: the stubs go in before the state is shut down, so the calls made by that
    // shutdown reach them and not the real sensor.
    FakeSensor() {
        ensure_environment();
        current = this;
        kernel = lo32(f_0036fbb8(0, 0, 0, 0, sp()));
        saved = ref<u32>(kernel);
        // The first eight entries are copied, so the slots that are not replaced still lead to the
        // kernel's own functions.
        for (int i = 0; i < 8; i++) table[i] = ref<u32>(saved + 4 * i);
        table[KERNEL_SENSOR_RATE] = ktest::stub_of("sensor_rate", rate);
        table[KERNEL_SENSOR_QUEUE] = ktest::stub_of("sensor_queue", queue);
        table[KERNEL_SENSOR_READ] = ktest::stub_of("sensor_read", read);
        ref<u32>(kernel) = gaddr(table);
        // The state is the process's one instance: whatever an earlier test built is shut down,
        // so that the test's first use builds it afresh (as after the game's shutdown).
        f_000822d8(lo32(f_00082338(0, 0, 0, 0, sp())), 0, 0, 0, sp());
        // Drops what the shutdown above recorded, so a test sees only the calls it causes itself.
        rates.clear();
        queues.clear();
    }
    // The replacement table lives inside this object, so the kernel must get its own table back
    // before the object goes away.
    ~FakeSensor() { ref<u32>(kernel) = saved; }
};
FakeSensor* FakeSensor::current = nullptr;

constexpr s32 kFilterWindow = 60;

// Returns the single state and builds it first if it is new or was shut down. Create a FakeSensor
// beforehand so that the build talks to the stubs.
TiltState& tilt() { return ref<TiltState>(lo32(f_00082338(0, 0, 0, 0, sp()))); }
void update() { f_00082468(gaddr(&tilt()), 0, 0, 0, sp()); }
// Sets the filter window in the tuning object. Tests that depend on it call this before the first
// tilt(), which builds the filters.
void set_window(s32 w) { ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 412) = w; }

// Pitch is the angle of y against the length of (x, z), and side() the angle of x against the
// length of (y, z). The float comes back as bits in the low word.
float pitch(float x, float y, float z) {
    TiltVector v{x, y, z};
    return asf(lo32(f_00082200(gaddr(&v), 0, 0, 0, sp())));
}
float side(float x, float y, float z) {
    TiltVector v{x, y, z};
    return asf(lo32(f_0008226c(gaddr(&v), 0, 0, 0, sp())));
}

}  // namespace

TEST(TiltAngles, PitchAndSideAngleWithFallbackForVerticalVectors) {
    ensure_environment();
    // For (3, 4, 0) the pitch root is 3 and the side root is 4, giving atan2(4, 3) and atan2(3,
    // 4). For (-1, -1, 1) both roots are the square root of 2. Where a root is 0 the function
    // returns 0 and not a right angle.
    struct Case {
        float x, y, z, pitch, side;
    } cases[] = {
        {0, 1, 0, 0.0f, 0.0f},  // horizontal root 0: pitch falls back
        {3, 4, 0, float(std::atan2(4.0, 3.0)), float(std::atan2(3.0, 4.0))},
        {1, 0, 0, 0.0f, 0.0f},  // side root 0: side falls back
        {0, 0, 2, 0.0f, 0.0f},
        {-1, -1, 1, float(std::atan2(-1.0, std::sqrt(2.0))), float(std::atan2(-1.0, std::sqrt(2.0)))},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(pitch(c.x, c.y, c.z), c.pitch) << c.x << "," << c.y << "," << c.z;
        EXPECT_FLOAT_EQ(side(c.x, c.y, c.z), c.side) << c.x << "," << c.y << "," << c.z;
    }
}

TEST(TiltState, CreationSetsUpTheSensorAndLowPassFilters) {
    FakeSensor sensor;
    set_window(kFilterWindow);
    TiltState& s = tilt();
    // Building the state asks for a rate of 30 and a queue of 10 samples, once each.
    EXPECT_EQ(sensor.rates, std::vector<float>{30.0f});
    EXPECT_EQ(sensor.queues, std::vector<s32>{10});
    for (const FixedStepTicker& t : s.filter) {
        EXPECT_EQ(t.kind, 1);
        EXPECT_NE(t.feedforward, 0u);
    }
    EXPECT_EQ(&tilt(), &s);  // built once
    EXPECT_EQ(sensor.rates.size(), 1u);
}

TEST(TiltState, UpdateTracksPeakRateLastSampleAndFilters) {
    FakeSensor sensor;
    set_window(kFilterWindow);
    TiltState& s = tilt();
    // Reference filters fed like the state's.
    FixedStepTicker ref_filter[3];
    // Same kind and window as the state's filters, so equal input must give equal output.
    for (auto& t : ref_filter) f_000650f8(gaddr(&t), 1, fbits(float(kFilterWindow)), 0, sp());

    // The first two samples have equal magnitude: the first stays the peak.
    sensor.next = {{20, 0.0f, 3.0f, 4.0f, 0}, {20, 0.0f, 4.0f, 3.0f, 0}, {40, 1.0f, 1.0f, 1.0f, 0}};
    update();
    EXPECT_EQ(s.count, 3);
    // The state keeps the last sample's own time, 40, and not the sum of 80.
    EXPECT_EQ(s.time, 40);
    EXPECT_FLOAT_EQ(s.peak.y, 3.0f);
    EXPECT_FLOAT_EQ(s.peak.z, 4.0f);
    EXPECT_FLOAT_EQ(s.last.x, 1.0f);
    const float angle3 = float(std::atan2(1.0, double(std::sqrt(2.0f))));
    EXPECT_FLOAT_EQ(s.sideAngle, angle3);
    // Rates: 0 for the first two (angle 0 from 0), then (angle3 - 0) / 0.04.
    EXPECT_FLOAT_EQ(s.peakRate, angle3 / (40 * 0.001f));

    for (const TiltSample& r :
         std::vector<TiltSample>{{20, 0, 3, 4, 0}, {20, 0, 4, 3, 0}, {40, 1, 1, 1, 0}}) {
        const float in[3] = {r.x, r.y, r.z};
        for (int k = 0; k < 3; k++) {
            // For each sample the input is set first and the filter then advanced by that sample's
            // time. Reversing the two would step the filter on the previous input.
            f_00064b64(gaddr(&ref_filter[k]), fbits(in[k]), 0, 0, sp());
            f_00064d1c(gaddr(&ref_filter[k]), u32(r.time), 0, 0, sp());
        }
    }
    EXPECT_FLOAT_EQ(s.smoothed.x, asf(lo32(f_00064bd4(gaddr(&ref_filter[0]), 0, 0, 0, sp()))));
    EXPECT_FLOAT_EQ(s.smoothed.y, asf(lo32(f_00064bd4(gaddr(&ref_filter[1]), 0, 0, 0, sp()))));
    EXPECT_NE(s.smoothed.z, 0.0f);

    // A frame without samples resets only the peak and the rate.
    const TiltVector smoothed = s.smoothed;
    update();
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.peak.x, 0.0f);
    EXPECT_EQ(s.peak.z, 0.0f);
    EXPECT_EQ(s.peakRate, 0.0f);
    EXPECT_FLOAT_EQ(s.last.x, 1.0f);
    EXPECT_FLOAT_EQ(s.sideAngle, angle3);
    EXPECT_EQ(s.smoothed.z, smoothed.z);
}

TEST(TiltState, ZeroTimeStepLeavesTheAngleAndRateAlone) {
    FakeSensor sensor;
    TiltState& s = tilt();
    // The side angle of (1, 0, 1) would be 45 degrees, but a time step of 0 or less gives no rate
    // to divide out, so angle and rate keep their starting 0. The peak does not depend on time and
    // still takes the first sample.
    sensor.next = {{0, 1.0f, 0.0f, 1.0f, 0}, {-5, 1.0f, 0.0f, 0.0f, 0}};
    update();
    EXPECT_EQ(s.sideAngle, 0.0f);
    EXPECT_EQ(s.peakRate, 0.0f);
    EXPECT_FLOAT_EQ(s.peak.x, 1.0f);
    EXPECT_FLOAT_EQ(s.peak.z, 1.0f);
}

TEST(TiltState, SampleCountBeyondTheBufferIsClamped) {
    FakeSensor sensor;
    TiltState& s = tilt();
    for (int i = 0; i < 10; i++) sensor.next.push_back({10, float(i), 0.0f, 1.0f, 0});
    // The sensor claims 200 samples after writing ten. The count must stop at the buffer's ten, or
    // the update would go on reading past the samples.
    sensor.claimed = 200;
    update();
    EXPECT_EQ(s.count, 10);
    EXPECT_FLOAT_EQ(s.last.x, 9.0f);
    EXPECT_EQ(s.time, 10);
}

TEST(TiltState, ShutdownReleasesFiltersAndNextUseRebuildsThem) {
    FakeSensor sensor;
    TiltState& s = tilt();
    // Shutdown sets the queue size to 0 and clears the filters' coefficient pointers, but the
    // state keeps its address, so s stays valid through the rebuild.
    f_000822d8(gaddr(&s), 0, 0, 0, sp());
    EXPECT_EQ(sensor.queues, (std::vector<s32>{10, 0}));
    for (const FixedStepTicker& t : s.filter) EXPECT_EQ(t.feedforward, 0u);
    TiltState& again = tilt();
    EXPECT_EQ(&again, &s);
    for (const FixedStepTicker& t : s.filter) EXPECT_NE(t.feedforward, 0u);
    EXPECT_EQ(sensor.queues, (std::vector<s32>{10, 0, 10}));
    sensor.next = {{30, 0.0f, 1.0f, 0.0f, 0}};
    update();
    EXPECT_EQ(s.count, 1);
}

TEST(TiltTriggers, DirectionTriggerFiresStrictlyAboveThresholdsOncePerPeriod) {
    FakeSensor sensor;
    TiltState& s = tilt();
    Receiver rx;
    TiltDirectionTrigger t{};
    f_0007964c(gaddr(&t), 0, 0, 0, sp());
    EXPECT_EQ(t.timer.enabled, 1);
    t.timer.receiver = rx.addr();
    t.timer.value = 9;
    t.timer.period = 100;
    t.dirX = 1.0f;
    t.magnitudeThreshold = 2.0f;
    // The trigger compares two values: the length of the peak, and the share of the peak's unit
    // vector that lies along the direction. (3, 4, 0) has length 5 and share 3 / 5 = 0.6, so it
    // passes 2.0 and 0.5. (4, 0, 0) has share 1.0, which is not above a threshold of 1.0.
    struct Case {
        TiltVector peak;
        float componentThreshold;
        bool fires;
    } cases[] = {
        {{3.0f, 0.0f, 0.0f}, 0.5f, true},   {{2.0f, 0.0f, 0.0f}, 0.5f, false},  // magnitude at the threshold
        {{4.0f, 0.0f, 0.0f}, 1.0f, false},                                      // component at the threshold
        {{3.0f, 4.0f, 0.0f}, 0.5f, true},                                       // component 0.6
        {{-3.0f, 0.0f, 0.0f}, 0.5f, false},
    };
    for (const Case& c : cases) {
        rx.got.clear();
        // Clears the wait left by a case that fired; otherwise the next case could be held back by
        // the timer and not by its thresholds.
        t.timer.countdown = 0;
        t.componentThreshold = c.componentThreshold;
        // The peak is written straight into the state with no update() afterwards, since an update
        // without samples would reset it to 0.
        s.peak = c.peak;
        TouchTickEvent e = tick(16);
        EXPECT_EQ(lo32(vcall(gaddr(&t), HANDLER_HANDLE, gaddr(&e), 0, 0, sp())) & 0xFF, 0u);
        EXPECT_EQ(rx.got.size(), c.fires ? 1u : 0u) << c.peak.x << "," << c.peak.y;
    }
    t.componentThreshold = 0.5f;
    // Held condition: fires, then waits for the period of ticks.
    rx.got.clear();
    t.timer.countdown = 0;
    s.peak = {3.0f, 0.0f, 0.0f};
    // The first tick fires and starts a countdown of 100. Ticks 2 to 4 take it to 10, tick 5 uses
    // it up and fires again, and ticks 6 to 8 are once more too few.
    for (int i = 0; i < 8; i++) {
        TouchTickEvent e = tick(30);
        f_00079538(gaddr(&t), gaddr(&e), 0, 0, sp());
    }
    ASSERT_EQ(rx.got.size(), 2u);  // at ticks 1 and 5 (100 units of countdown = 4 ticks of 30)
    EXPECT_EQ(rx.got[0].kind(), TOUCH_ACTION);
    EXPECT_EQ(rx.got[0].word(8), 9);
    EXPECT_EQ(rx.got[0].word(12), 0);
    // Non-tick events are not judged.
    rx.got.clear();
    t.timer.countdown = 0;
    TouchPointEvent down{0, TOUCH_DOWN, 0, 0, 0, 0};
    f_00079538(gaddr(&t), gaddr(&down), 0, 0, sp());
    EXPECT_TRUE(rx.got.empty());
}

TEST(TiltTriggers, AngleTriggerNeedsAngleAndRateStrictlyAboveAndEnabled) {
    FakeSensor sensor;
    TiltState& s = tilt();
    Receiver rx;
    TiltAngleTrigger t{};
    f_0007977c(gaddr(&t), 0, 0, 0, sp());
    t.timer.receiver = rx.addr();
    t.timer.value = 7;
    // With x and y equal and z at 0, pitch and side angle are the same, so this one value serves
    // as the exact threshold.
    const float angle = float(std::atan2(1.0, 1.0));  // last sample (1, 1, 0)
    struct Case {
        float angleThreshold, rate, rateThreshold;
        u8 enabled;
        bool fires;
    } cases[] = {
        {0.5f, -2.0f, 1.0f, 1, true},   // the sign of the rate does not matter
        {angle, 2.0f, 1.0f, 1, false},  // angle at the threshold
        {0.5f, 1.0f, 1.0f, 1, false},   // rate at the threshold
        {0.5f, 2.0f, 1.0f, 0, false},
    };
    // The trigger works from the last sample. The state's stored side angle is still 0 here and
    // would never pass the thresholds of 0.5.
    s.last = {1.0f, 1.0f, 0.0f};
    for (const Case& c : cases) {
        rx.got.clear();
        t.timer.countdown = 0;
        // In the last case both angle and rate pass their thresholds, so only the cleared flag
        // keeps it from firing.
        t.timer.enabled = c.enabled;
        t.angleThreshold = c.angleThreshold;
        t.rateThreshold = c.rateThreshold;
        s.peakRate = c.rate;
        TouchTickEvent e = tick(16);
        f_000796c0(gaddr(&t), gaddr(&e), 0, 0, sp());
        EXPECT_EQ(rx.got.size(), c.fires ? 1u : 0u) << c.angleThreshold << " " << c.rate;
    }
}

TEST(TiltLook, ReportsOffsetFromNeutralAndFollowsTheDevice) {
    FakeSensor sensor;
    TiltState& s = tilt();
    Receiver rx;
    TiltLookStick k{};
    f_000797ec(gaddr(&k), 0, 0, 0, sp());
    EXPECT_EQ(k.enabled, 1);
    EXPECT_EQ(k.scaleX, k.scaleY);
    k.receiver = rx.addr();
    k.stick = 4;
    k.scaleX = 2.0f;
    k.scaleY = 3.0f;
    // Three equal components make both angles about 0.615, and the neutral angles are still 0. The
    // stick therefore reports about 1.23 at scale 2 and 1.85 at scale 3.
    s.smoothed = {1.0f, 1.0f, 1.0f};
    const float a = float(std::atan2(1.0, double(std::sqrt(2.0f))));
    TouchTickEvent e = tick(16);
    f_00079958(gaddr(&k), gaddr(&e), 0, 0, sp());
    ASSERT_EQ(rx.got.size(), 1u);
    EXPECT_EQ(rx.got[0].kind(), TOUCH_STICK);
    EXPECT_EQ(rx.got[0].word(8), 4);
    EXPECT_FLOAT_EQ(rx.got[0].fl(12), a * 2.0f);
    EXPECT_FLOAT_EQ(rx.got[0].fl(16), a * 3.0f);
    EXPECT_EQ(rx.got[0].word(20), 0);

    // Invert, follow: the first tick reports the offset, a motionless device then reports 0.
    k.invert = 1;
    // With follow on, each report makes the current orientation the new neutral, so the second
    // tick with unchanged input has no offset left.
    k.follow = 1;
    f_00079958(gaddr(&k), gaddr(&e), 0, 0, sp());
    EXPECT_FLOAT_EQ(rx.got[1].fl(16), -a * 3.0f);
    f_00079958(gaddr(&k), gaddr(&e), 0, 0, sp());
    EXPECT_EQ(rx.got[2].fl(12), 0.0f);
    EXPECT_EQ(rx.got[2].fl(16), 0.0f);

    // Calibrate makes the current orientation neutral; reset posts the neutral stick.
    k.follow = 0;
    s.smoothed = {0.0f, 1.0f, 1.0f};
    f_0007987c(gaddr(&k), 0, 0, 0, sp());
    EXPECT_FLOAT_EQ(k.neutralPitch, float(std::atan2(1.0, 1.0)));
    EXPECT_EQ(k.neutralSide, 0.0f);
    rx.got.clear();
    vcall(gaddr(&k), HANDLER_RESET, 0, 0, 0, sp());
    ASSERT_EQ(rx.got.size(), 1u);
    EXPECT_EQ(rx.got[0].fl(12), 0.0f);
    // Negating a zero offset gives -0.0, which compares equal to 0.0, so only the sign bit shows
    // that the inversion was applied to the neutral stick.
    EXPECT_TRUE(std::signbit(rx.got[0].fl(16)));  // inverted neutral

    // Disabled or non-tick: nothing.
    rx.got.clear();
    TouchPointEvent down{0, TOUCH_DOWN, 0, 0, 0, 0};
    // Sent while the handler is still enabled, so it is the event's kind that stops it. The tick
    // and the reset after that are stopped by the cleared flag.
    f_00079958(gaddr(&k), gaddr(&down), 0, 0, sp());
    k.enabled = 0;
    f_00079958(gaddr(&k), gaddr(&e), 0, 0, sp());
    vcall(gaddr(&k), HANDLER_RESET, 0, 0, 0, sp());
    EXPECT_TRUE(rx.got.empty());
}
