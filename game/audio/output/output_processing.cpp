// The output device's process operation: mute fades, channel-count conversion to the device's,
// resampling to the device rate with the anti-alias low-pass before or after it, the optional
// clamp, and the interleaved 16-bit frames of the mix block.
#include "game/audio/output/output_device.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace audio {
u32 resampled_frames(u32 n, u32 history, u32 lookahead, u32 fraction, u32 step);
}

namespace {

constexpr float kClampLow = -1.0f, kClampHigh = 1.0f;
constexpr float kFadeOutStart = 1.0f, kFadeOutStep = -1.0f / 64.0f;
constexpr float kFadeInStart = 0.0f, kFadeInStep = 1.0f / 64.0f;
constexpr u32 kFadeFrames = 64;

enum FadeMode : u32 { kSilence = 0, kFadeOut = 1, kFadeIn = 3 };

u32 reserve(u32 ctx, u32 bytes) {
    const u32 at = load32(ctx + kCtxScratch);
    store32(ctx + kCtxScratch, at + ((bytes + 127) & ~127u));
    return at;
}

}  // namespace

// Mute fade of instance r0 in mode r1 (0 silence, 1 fade out, 3 fade in) over render context r2.
GUEST_FN(f_002bc560) {
    const u32 inst = r0, mode = r1, ctx = r2;
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    for (u32 c = 0; c < ref<u8>(inst + kInstInputChannels); c++) {
        float* dst = ptr<float>(channel_of(out, c));
        const float* src = ptr<float>(channel_of(in, c));
        if (mode == kSilence) {
            std::memset(dst, 0, 4 * kBlockFrames);
            continue;
        }
        float g = mode == kFadeOut ? kFadeOutStart : kFadeInStart;
        const float d = mode == kFadeOut ? kFadeOutStep : kFadeInStep;
        u32 k = 0;
        if (d != 0.0f)
            for (; k < kFadeFrames; k++) {
                dst[k] = src[k] * g;
                g += d;
            }
        f_002b6e44(gaddr(dst + k), gaddr(src + k), fbits(g), kBlockFrames - k, sp);
    }
    swap_records(ctx);
    return ret(0);
}

// Channel conversion of 256 frames from r2 to r3 channels (render context r1). Every pair is
// converted (unlisted ones by copy and clear), so the swapped buffers always hold the block.
GUEST_FN(f_002e47b4) {
    const u32 ctx = r1, from = r2 < 8 ? r2 : 8, to = r3 < 8 ? r3 : 8;
    if (from != to) {
        u32 src[8], dst[8];
        for (u32 c = 0; c < from; c++) src[c] = channel_of(load32(ctx + kCtxInput), c);
        for (u32 c = 0; c < to; c++) dst[c] = channel_of(load32(ctx + kCtxOutput), c);
        StackArgs st(sp, {kBlockFrames});
        f_002ba9c8(gaddr(dst), gaddr(src), to, from, st.sp);
        swap_records(ctx);
    }
    return ret(0);
}

// Resamples every device channel: device r0, render context r1, output pointers to r2, scratch
// record r3; stack: input channel-buffer record, channel count. Answers the output frame count.
GUEST_FN(f_002d4458) {
    const u32 dev = r0, ctx = r1, outs = r2, scratch = r3;
    const u32 in = stack_arg(sp, 0), channels = stack_arg(sp, 1);
    store32(scratch, load32(ctx + kCtxScratch));
    if (!ref<u8>(dev + kDevResampling)) {
        for (u32 c = 0; c < channels; c++) store32(outs + 4 * c, channel_of(in, c));
        return ret(kBlockFrames);
    }
    const u32 capacity = load32(dev + kDevMixCapacity);
    for (u32 c = 0; c < channels; c++) store32(outs + 4 * c, reserve(ctx, 4 * capacity));
    const u32 stride = ref<u8>(dev + kDevLayout);
    const u32 work_mark = load32(ctx + kCtxScratch);
    const u32 work = reserve(ctx, 4 * (stride + kBlockFrames));
    const u32 h = ref<u8>(dev + kDevLayout + 3), l = ref<u8>(dev + kDevLayout + 1);
    u32 m = resampled_frames(kBlockFrames, h, l, load32(dev + kDevPhase), load32(dev + kDevStep));
    if (m > capacity) m = capacity;
    for (u32 c = 0; c < channels; c++) {
        StackArgs st(
            sp, {c, channels, kBlockFrames, m, stride, dev + kDevLayout + 3, ref<u8>(dev + kDevLayout + 2),
                 load32(dev + kDevStep), dev + kDevPhase, load32(dev + kDevKernel) == 0 ? 1u : 0u});
        f_002b6b38(channel_of(in, c), load32(outs + 4 * c), work, dev + load16(dev + kDevWorkOffset), st.sp);
    }
    store32(ctx + kCtxScratch, work_mark);
    return ret(m);
}

// The output device's process operation: device r0, render context r1.
GUEST_FN(f_002e4914) {
    const u32 dev = r0, ctx = r1;
    if (bridge_word(kBrOutputState) != 1) return ret(1);
    const u32 graph = load32(dev + kInstGraph);
    const bool muted = graph && ref<u8>(graph + kGraphOutputFlag) != 0;
    auto& faded = ref<u8>(dev + kDevFaded);
    if (muted) {
        f_002bc560(dev, faded ? kSilence : kFadeOut, ctx, 0, sp);
        faded = 1;
    } else if (faded) {
        faded = 0;
        f_002bc560(dev, kFadeIn, ctx, 0, sp);
    }
    const u32 channels = ref<u8>(track_bridge() + kBrChannels);
    if (ref<u8>(dev + kInstInputChannels) != channels)
        f_002e47b4(dev, ctx, ref<u8>(dev + kInstInputChannels), channels, sp);
    const bool resampling = ref<u8>(dev + kDevResampling) != 0;
    const bool filter = resampling && load32(dev + kDevFilterOn) == 1;
    const bool after = ref<u8>(dev + kDevFilterAfter) != 0;
    if (filter && !after) {
        StackArgs st(sp, {kBlockFrames});
        f_002de210(ctx, channels, dev + kDevFilterStates, dev + kDevCoeffs, st.sp);
    }
    u32 outs[8] = {};
    u32 scratch = 0;
    const u32 n = channels < 8 ? channels : 8;
    StackArgs st(sp, {load32(ctx + kCtxInput), n});
    const u32 frames = lo32(f_002d4458(dev, ctx, gaddr(outs), gaddr(&scratch), st.sp));
    if (filter && after) {
        for (u32 c = 0; c < n; c++) {
            const u32 buffer = reserve(ctx, 4 * load32(dev + kDevMixCapacity));
            StackArgs fs(sp, {frames});
            f_002ddff0(dev + kDevFilterStates + 16 * c, buffer, outs[c], dev + kDevCoeffs, fs.sp);
            outs[c] = buffer;
        }
    }
    if (ref<u8>(dev + kDevClampEnable))
        for (u32 c = 0; c < n; c++) {
            float* s = ptr<float>(outs[c]);
            for (u32 i = 0; i < frames; i++) {
                if (s[i] < kClampLow) s[i] = kClampLow;
                if (s[i] > kClampHigh) s[i] = kClampHigh;
            }
        }
    f_002ae364(load32(dev + kDevMix), gaddr(outs), n, frames, sp);
    store32(ctx + kCtxScratch, scratch);
    store32(dev + kDevMixRead, 0);
    store32(dev + kDevStaged, frames);
    return ret(1);
}
