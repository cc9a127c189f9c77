// Recursive filter kernels of the effect nodes: the fourth-order section over a whole block of
// the mixing context, the second-order section, the two-output recursive stage of the delay
// effects, and the feed stage of a send with its gain moving from the previous to the current.
#include <cmath>

#include "game/audio/audio_constants.h"
#include "game/audio/audio_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

struct FourthOrderState {
    float b[5];
    u32 unused20;
    float a[4];
    u32 channels;
    u16 input_history;   // byte offset from the state
    u16 output_history;  // byte offset from the state + 4
};
static_assert(sizeof(FourthOrderState) == 48);

struct SecondOrderState {
    float x1, x2, y1, y2, a1, a2, b0, b1, b2;
};

struct StageRecord {
    float m;
    float s;
    u32 x, d, y, z;
    u32 accumulate;
};

struct FeedBlock {
    u32 base, first, second, curve, out1, out2;
};

constexpr u32 kFeedCurrent = 16;
constexpr u32 kFeedPrevious = 20;

}  // namespace

// Fourth-order section over one block: every channel from the input buffer into the output
// buffer, then the two buffer words of the context exchange; returns the new input buffer.
GUEST_FN(f_002abba8) {
    const auto& st = ref<FourthOrderState>(r0);
    const auto& in = ref<AudioBlock>(load32(r1 + kMixInput));
    const auto& out = ref<AudioBlock>(load32(r1 + kMixOutput));
    for (u32 c = 0; c < st.channels; c++) {
        float* xh = ptr<float>(r0 + st.input_history + 20 * c);
        float* yh = ptr<float>(r0 + 4 + st.output_history + 20 * c);
        float x1 = xh[0], x2 = xh[1], x3 = xh[2], x4 = xh[3];
        float y1 = yh[0], y2 = yh[1], y3 = yh[2], y4 = yh[3];
        const float previous_x4 = x4;
        const float* src = ptr<float>(in.data + 4 * in.stride * c);
        float* dst = ptr<float>(out.data + 4 * out.stride * c);
        for (u32 i = 0; i < kBlockFrames; i++) {
            const float x = src[i];
            const float y = st.b[0] * x + st.b[1] * x1 + st.b[2] * x2 + st.b[3] * x3 + st.b[4] * x4 -
                            (st.a[0] * y1 + st.a[1] * y2 + st.a[2] * y3 + st.a[3] * y4) + kFilterBias;
            dst[i] = y;
            x4 = x3, x3 = x2, x2 = x1, x1 = x;
            y4 = y3, y3 = y2, y2 = y1, y1 = y;
        }
        xh[0] = x1, xh[1] = x2, xh[2] = x3, xh[3] = x4, xh[4] = previous_x4;
        yh[0] = y1, yh[1] = y2, yh[2] = y3, yh[3] = y4;
    }
    const u32 input = load32(r1 + kMixInput), output = load32(r1 + kMixOutput);
    store32(r1 + kMixInput, output);
    store32(r1 + kMixOutput, input);
    return ret(output, r1);
}

// Second-order section: count samples (stack word 0) from input r2 into output r1, state r3;
// returns the end of the input.
GUEST_FN(f_002b0580) {
    auto& st = ref<SecondOrderState>(r3);
    const u32 count = stack_arg(sp, 0);
    const float* x = ptr<float>(r2);
    float* y = ptr<float>(r1);
    float x1 = st.x1, x2 = st.x2, y1 = st.y1, y2 = st.y2;
    for (u32 i = 0; i < count; i++) {
        const float v = st.b0 * x[i] + st.b1 * x1 + st.b2 * x2 + kFilterBias - st.a1 * y1 - st.a2 * y2;
        y[i] = v;
        x2 = x1, x1 = x[i], y2 = y1, y1 = v;
    }
    st.x1 = x1, st.x2 = x2, st.y1 = y1, st.y2 = y2;
    return ret(r2 + 4 * count, r1);
}

// Two-output recursive stage: r0 count, r1 a, r2 p, r3 q (floats); stack: stage record.
GUEST_FN(f_002abec0) {
    const auto& rec = ref<StageRecord>(stack_arg(sp, 0));
    const float a = asf(r1), p = asf(r2), q = asf(r3);
    const float* x = ptr<float>(rec.x);
    const float* d = ptr<float>(rec.d);
    float* y = ptr<float>(rec.y);
    float* z = ptr<float>(rec.z);
    float s = rec.s;
    for (u32 i = 0; i < r0; i++) {
        y[i] = x[i] - a * s - p * d[i + 1] + kFilterBias;
        const float u = d[i] * q + d[i + 1];
        z[i] = rec.accumulate ? z[i] + u * rec.m : u * rec.m;
        s = y[i];
    }
    return ret(r0, r1);
}

// Feed stage, plain form: out1 = g * first + base + bias, out2 = first.
GUEST_FN(f_002ac45c) {
    const float g = ref<float>(r0 + kFeedCurrent);
    const auto& fb = ref<FeedBlock>(stack_arg(sp, 0));
    const float* base = ptr<float>(fb.base);
    const float* first = ptr<float>(fb.first);
    float* out1 = ptr<float>(fb.out1);
    float* out2 = ptr<float>(fb.out2);
    for (u32 i = 0; i < r1; i++) {
        const float f = first[i];
        out1[i] = g * f + base[i] + kFeedBias;
        out2[i] = f;
    }
    return ret(r0, r1);
}

// Feed stage, crossfade form from the previous to the current gain along the fade curve.
GUEST_FN(f_002ac5a8) {
    const float gc = ref<float>(r0 + kFeedCurrent), gp = ref<float>(r0 + kFeedPrevious);
    const auto& fb = ref<FeedBlock>(stack_arg(sp, 0));
    const float* base = ptr<float>(fb.base);
    const float* first = ptr<float>(fb.first);
    const float* second = ptr<float>(fb.second);
    const float* w = ptr<float>(fb.curve);
    float* out1 = ptr<float>(fb.out1);
    float* out2 = ptr<float>(fb.out2);
    for (u32 i = 0; i < r1; i++) {
        const float f = first[i], s = second[i], wi = w[i];
        out1[i] = base[i] + gp * wi * s + gc * (kFeedFull - wi) * f;
        out2[i] = (kFeedFull - wi) * f + wi * s;
    }
    return ret(r0, r1);
}

// Feed stage: the crossfade form when the block has a second signal, else the plain form.
GUEST_FN(f_002ac658) {
    const u32 record = stack_arg(sp, 0);
    if (ref<FeedBlock>(record).second != 0) return f_002ac5a8(r0, r1, r2, r3, sp);
    return f_002ac45c(r0, r1, r2, r3, sp);
}

// Resets both gains of the feed stage.
GUEST_FN(f_002ac6d8) {
    ref<float>(r0 + kFeedCurrent) = kFeedInitialGain;
    ref<float>(r0 + kFeedPrevious) = kFeedInitialGain;
    return ret(r0, r1);
}

// Sets a new gain, clamped to the limit; the old current gain becomes the previous one.
GUEST_FN(f_002ac6ec) {
    float x = asf(r1);
    if (!(std::fabs(x) <= kFeedGainLimit)) x = x > 0.0f ? kFeedGainLimit : kFeedGainFloor;
    ref<float>(r0 + kFeedPrevious) = ref<float>(r0 + kFeedCurrent);
    ref<float>(r0 + kFeedCurrent) = x;
    return ret(r0, r1);
}
