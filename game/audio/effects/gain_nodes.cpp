// Gain nodes: a uniform gain, a spread of input channel 0 to every output channel, and
// per-channel gains chosen by the channel layout. A changed gain ramps linearly over the first
// 64 frames of a block and holds for the other 192; the first block of a voice applies it at
// once.
#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Ramp factors: the change is spread over the 64 ramp frames.
constexpr float kUniformRamp = 1.0f / 64.0f;
constexpr float kSpreadRamp = 1.0f / 64.0f;
constexpr float kLayoutRamp = 1.0f / 64.0f;
constexpr u32 kRampFrames = 64;

// Parameter index per output channel of the spread, one row per layout (2, 4, 6, other).
const u8 kSpreadRows[4][8] = {
    {0, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}};

// Layout gains: parameters 0 left, 1 centre, 2 right, 3 surround left, 4 surround right, 5 LFE,
// 6 back left, 7 back right; the channel orders of 4, 6 and 8 channels.
const u32 kLayout4[4] = {0, 2, 3, 4};
const u32 kLayout6[6] = {0, 2, 1, 3, 4, 5};
const u32 kLayout8[8] = {0, 2, 1, 3, 4, 6, 7, 5};

float param(u32 inst, u32 index) { return ref<float>(inst + 56 + 8 * index); }

// One channel: ramps from g0 to t over the first 64 frames, then holds the value reached.
void ramp(u32 out, u32 in, float g0, float t, float factor) {
    const float step = (t - g0) * factor;
    if (step == 0.0f) {
        f_002b6e44(out, in, fbits(g0), kBlockFrames, 0);
        return;
    }
    float* o = ptr<float>(out);
    const float* x = ptr<float>(in);
    float g = g0;
    for (u32 i = 0; i < kRampFrames; i++) {
        o[i] = x[i] * g;
        g += step;
    }
    f_002b6e44(out + 4 * kRampFrames, in + 4 * kRampFrames, fbits(g), kBlockFrames - kRampFrames, 0);
}

u32 layout_index(u32 channels, u32 k) {
    switch (channels) {
        case 2:
            return k == 0 ? 0 : 2;
        case 4:
            return kLayout4[k];
        case 6:
            return kLayout6[k];
        case 8:
            return kLayout8[k];
        default:
            return 0;
    }
}

}  // namespace

// Uniform gain: instance r0, render context r1, first-block flag r2.
GUEST_FN(f_002bc02c) {
    const u32 inst = r0, ctx = r1;
    auto& applied = ref<float>(inst + 64);
    if (r2) applied = param(inst, 0);
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    for (u32 k = 0; k < ref<u8>(inst + kInstChannels); k++)
        ramp(channel_of(out, k), channel_of(in, k), applied, param(inst, 0), kUniformRamp);
    applied = param(inst, 0);
    swap_records(ctx);
    return ret(1);
}

// Spread: output channel k = input channel 0 x the gain of its layout row entry.
GUEST_FN(f_002bc148) {
    const u32 inst = r0, ctx = r1;
    const u32 channels = ref<u8>(inst + kInstChannels);
    const u8* row = kSpreadRows[ref<u8>(inst + 152) & 3];
    float* stored = ptr<float>(inst + 120);
    if (channels != 0) {
        if (r2)
            for (u32 k = 0; k < channels && k < 8; k++) stored[k] = param(inst, row[k]);
        const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
        for (u32 k = 0; k < channels && k < 8; k++) {
            const float t = param(inst, row[k]);
            ramp(channel_of(out, k), channel_of(in, 0), stored[k], t, kSpreadRamp);
            stored[k] = t;
        }
    }
    swap_records(ctx);
    return ret(1);
}

// Layout gains: channel k x the gain of parameter P(k).
GUEST_FN(f_002c0fb8) {
    const u32 inst = r0, ctx = r1;
    const u32 channels = ref<u8>(inst + kInstChannels);
    float* stored = ptr<float>(inst + 120);
    if (channels != 0) {
        if (r2)
            for (u32 k = 0; k < channels && k < 8; k++) stored[k] = param(inst, layout_index(channels, k));
        const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
        for (u32 k = 0; k < channels && k < 8; k++) {
            const float t = param(inst, layout_index(channels, k));
            ramp(channel_of(out, k), channel_of(in, k), stored[k], t, kLayoutRamp);
            stored[k] = t;
        }
    }
    swap_records(ctx);
    return ret(1);
}
