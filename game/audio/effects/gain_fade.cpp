// The gain fade node: glides the gain of every channel from its current value to a target over a
// duration (linear, square-root or quarter-sine curve), optionally starting at a set block time,
// and publishes the current gain.
#include <cmath>

#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Scales each input channel by a gain that moves along a curve, 256 frames per call. A trigger
// copies the requested settings into the working fields, and the state then goes from pending to
// fading to idle, possibly within one call. Idle and fading blocks are scaled in place in the
// input record; only a fade found already over writes the output record and swaps. The gain at a
// block's end is kept, so the next block or trigger continues from it.
struct GainFade {
    u8 header[56];
    float published;        // +56
    u32 pad60;              // +60
    double start_time;      // +64
    float duration;         // +72
    // Requests are read only while trigger is 1, so changing them during a fade has no effect
    // until the next trigger.
    float target_request;   // +76
    s32 shape_request;      // +80
    s32 mode_request;       // +84
    double active_start;    // +88
    float active_duration;  // +96
    s32 length;             // +100
    s32 position;           // +104
    float start_gain;       // +108
    float target;           // +112
    float current;          // +116
    float low;              // +120
    float high;             // +124
    float rate;             // +128
    u8 trigger;             // +132
    u8 state;               // +133
    u8 shape;               // +134
    u8 mode;                // +135
};
// The struct is laid directly over the instance's memory at r0, so fields must keep these offsets.
static_assert(offsetof(GainFade, start_time) == 64 && offsetof(GainFade, active_start) == 88 &&
              offsetof(GainFade, length) == 100 && offsetof(GainFade, rate) == 128 &&
              offsetof(GainFade, mode) == 135);

enum State : u8 { kIdle = 0, kPending = 1, kFading = 2 };

constexpr double kStartNow = 0.0;
constexpr double kHalfTurn = 3.14159265358979323846;
constexpr float kUnity = 1.0f;
constexpr float kRampStep = 1.0f / 64.0f;
constexpr u32 kRampFrames = 64;

s32 saturate(double x) {
    // Only NaN differs from itself; it and out-of-range values are handled first because
    // converting them to s32 is undefined.
    if (x != x) return 0;
    if (x >= 2147483648.0) return 0x7FFFFFFF;
    if (x <= -2147483648.0) return s32(0x80000000u);
    return s32(x);
}

// Using p + 1 makes frame n - 1 land on the target: linear 0 to 1 with n = 4 gives 0.25, 0.5,
// 0.75, 1. In the other shapes a falling fade is the rising one reversed in time, so square-root 1
// to 0 starts at 0.866 and ends at 0.
float curve_at(const GainFade& f, s32 p) {
    const float s = f.start_gain, t = f.target, d = t - s;
    const s32 n = f.length;
    if (p < 0) return s;
    if (p > n - 1) return t;
    switch (f.shape) {
        case 0:
            return s + float(p + 1) * d / float(n);
        case 1: {
            const double c = double(d) / std::sqrt(double(n));
            return d >= 0.0f ? float(s + c * std::sqrt(double(p + 1)))
                             : float(t - c * std::sqrt(double(n - p - 1)));
        }
        default: {
            const double w = kHalfTurn / (2.0 * n);
            return d >= 0.0f ? float(s + d * std::sin((p + 1) * w))
                             : float(t - d * std::sin((n - p - 1) * w));
        }
    }
}

void apply(u32 ctx, u32 channels, const float* curve) {
    const u32 in = load32(ctx + kCtxInput);
    for (u32 c = 0; c < channels; c++) {
        float* x = ptr<float>(channel_of(in, c));
        for (u32 k = 0; k < 256; k++) x[k] *= curve[k];
    }
}

void render_idle(GainFade& f, u32 ctx, u32 channels, float* curve) {
    if (f.current == kUnity) return;
    for (u32 k = 0; k < 256; k++) curve[k] = f.current;
    apply(ctx, channels, curve);
}

}  // namespace

// Render: instance r0, render context r1.
GUEST_FN(f_002bad80) {
    auto& f = ref<GainFade>(r0);
    const u32 ctx = r1;
    const u32 channels = ref<u8>(r0 + kInstInputChannels);
    // Output channel 0 serves as scratch for the gain curve, free because these paths leave their
    // result in the input record.
    float* curve = ptr<float>(channel_of(load32(ctx + kCtxOutput), 0));
    if (f.trigger == 1) {
        const s32 n = saturate(double(f.duration) * double(f.rate));
        // At least one frame, since curve_at divides by the length; a zero duration reaches the
        // target on the fade's first frame.
        f.length = n <= 0 ? 1 : n;
        f.start_gain = f.current;
        f.target = f.target_request;
        f.shape = u8(f.shape_request);
        f.mode = u8(f.mode_request);
        f.active_start = f.start_time;
        f.active_duration = f.duration;
        // min and max depend on argument order when given NaN, so the bounds are stored unsorted
        // here.
        if (f.start_gain != f.start_gain || f.target != f.target) {
            f.low = f.start_gain;
            f.high = f.target;
        } else {
            f.low = std::min(f.start_gain, f.target);
            f.high = std::max(f.start_gain, f.target);
        }
        f.state = kPending;
        f.trigger = 0;
    }
    bool swapped = false;
    if (f.state == kPending) {
        const double block_time = ref<double>(ctx + kCtxTime);
        const double difference =
            f.mode == 0 && f.active_start == 0.0 ? kStartNow : (f.active_start - block_time) * double(f.rate);
        const double frames = std::trunc(difference);
        // The start lies in a later block: stay pending, hold the current gain and test again next
        // call.
        if (frames >= 2147483648.0 || frames >= 256.0) {
            render_idle(f, ctx, channels, curve);
        } else {
            const s32 first = saturate(frames);
            // A start 100 frames ahead gives position -100, so frames 0 to 99 hold the start gain.
            f.position = -first;
            // A nonzero mode keeps the fade's place in time: 300 frames late enters the curve at
            // position 300.
            if (f.mode != 0) {
                if (f.position >= f.length) {
                    // Already over: the block glides from the old start gain to the target within
                    // its first 64 frames, once (not on top of the target gain).
                    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
                    const float step = (f.target - f.start_gain) * kRampStep;
                    for (u32 c = 0; c < channels; c++) {
                        const float* x = ptr<float>(channel_of(in, c));
                        float* y = ptr<float>(channel_of(out, c));
                        float g = f.start_gain;
                        for (u32 k = 0; k < 256; k++) {
                            if (k < kRampFrames) g += step;
                            y[k] = x[k] * (k < kRampFrames ? g : f.target);
                        }
                    }
                    swap_records(ctx);
                    swapped = true;
                    f.current = f.target;
                    f.state = kIdle;
                } else {
                    f.state = kFading;
                }
            } else if (first + f.length - 1 < 0) {
                // In mode 0 a fade wholly in the past is dropped and the current gain stays: first
                // -500 with length 400 gives -101.
                f.state = kIdle;
                render_idle(f, ctx, channels, curve);
            } else {
                // Late but not over, mode 0 plays the whole fade from its beginning.
                if (first < 0) f.position = 0;
                f.state = kFading;
            }
        }
    } else if (f.state == kIdle) {
        render_idle(f, ctx, channels, curve);
    }
    if (f.state == kFading && !swapped) {
        for (u32 k = 0; k < 256; k++) curve[k] = curve_at(f, f.position + s32(k));
        apply(ctx, channels, curve);
        f.current = curve[255];
        f.position += 256;
        if (f.position >= f.length) f.state = kIdle;
    }
    // Only the published value is clamped; current keeps the unclamped gain.
    float g = f.current;
    if (g < f.low) g = f.low;
    if (g > f.high) g = f.high;
    f.published = g;
    return ret(1);
}
