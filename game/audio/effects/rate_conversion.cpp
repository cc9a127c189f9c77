// Sample-rate conversion stages: one channel resampled with a 16.16 position and a history that
// carries the interpolator's samples over to the next block; the resampler effect with its
// optional anti-alias low-pass; and the PCM tap that hands the block, converted to another rate
// and channel count, to a callback as interleaved 16-bit samples.
#include <cmath>

#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace audio {

// The output frame count of a conversion of n input frames (8192 for a zero step).
u32 resampled_frames(u32 n, u32 history, u32 lookahead, u32 fraction, u32 step) {
    // A zero step would divide by zero. Otherwise this counts the steps that fit in the span when
    // starting from the fraction: 256 frames, history 2, lookahead 2, fraction 0 and step 0x18000
    // (1.5) give (257 * 65536 - 1) / 98304 = 171.
    if (step == 0) return 8192;
    // The arithmetic is unsigned, so n + history + 1 must exceed lookahead; the span is then at
    // least 65536 for ordinary block sizes, and a 16-bit fraction cannot make the subtraction
    // below wrap.
    const u32 span = (n + history - lookahead + 1) * 65536u;
    return (span - fraction - 1) / step;
}

}  // namespace audio

namespace {

// Resampler effect fields.
constexpr u32 kRsStates = 52;
constexpr u32 kRsCoeffs = 180;
constexpr u32 kRsFactor = 200;
constexpr u32 kRsMaxCutoff = 208;
constexpr u32 kRsLastW = 216;
constexpr u32 kRsInputRate = 228;
constexpr u32 kRsOutputRate = 232;
constexpr u32 kRsStep = 236;
constexpr u32 kRsFraction = 240;
constexpr u32 kRsKernel = 244;
constexpr u32 kRsFilter = 248;
constexpr u32 kRsHistoryOffset = 252;  // u16
constexpr u32 kRsWanted = 254;         // u16
constexpr u32 kRsHistoryCount = 256;
constexpr u32 kRsLookahead = 257;
constexpr u32 kRsStart = 258;
constexpr u32 kRsStride = 259;

// PCM tap fields.
constexpr u32 kTapRegistration = 52;
constexpr u32 kTapActive = 80;
constexpr u32 kTapTargetRate = 88;
constexpr u32 kTapChannels = 92;
constexpr u32 kTapFloatOutput = 96;
constexpr u32 kTapCallback = 100;
constexpr u32 kTapUser = 104;
constexpr u32 kTapLastRatio = 108;
constexpr u32 kTapSourceRate = 112;
constexpr u32 kTapFrames = 116;
constexpr u32 kTapStep = 120;
constexpr u32 kTapFraction = 124;
constexpr u32 kTapCapacity = 128;
constexpr u32 kTapWritten = 132;
constexpr u32 kTapAllocated = 136;
constexpr u32 kTapHistoryOffset = 140;  // u16
constexpr u32 kTapSampleBytes = 142;    // u16
constexpr u32 kTapDestination = 144;
constexpr u32 kTapHistoryCount = 148;
constexpr u32 kTapLookahead = 149;
constexpr u32 kTapRegistered = 150;
constexpr u32 kTapStart = 151;
constexpr u32 kTapStride = 152;

const char kTapTag[] = "AudioTap";

constexpr float kStepScale = 65536.0f;
constexpr float kHalf = 0.5f;
constexpr float kTapFramesPerRate = 256.0f;  // output frames per block at the engine rate
constexpr float kNoRatio = -1.0f;            // forces the first block to compute its step
constexpr float kClipHigh = 1.0f, kClipLow = -1.0f;
constexpr float kSampleScale = 32767.0f;
constexpr u32 kMaxStep = 0x40000;

u32 round_up128(u32 bytes) { return (bytes + 127) & ~127u; }

// Reserves `bytes` of the render context's scratch; answers their address.
u32 reserve(u32 ctx, u32 bytes) {
    const u32 at = load32(ctx + kCtxScratch);
    store32(ctx + kCtxScratch, at + round_up128(bytes));
    return at;
}

u32 step_of(float ratio) {
    if (ratio != ratio) return 0;
    const float scaled = ratio * kStepScale;
    const s32 s = arm_f2iz(scaled + (scaled < 0.0f ? -kHalf : kHalf));
    return u32(s) > kMaxStep && s > 0 ? kMaxStep : u32(s);
}

// Converts channel c of `count` with the shared stage position.
void convert_channel(u32 in, u32 out, u32 work, u32 history, u32 c, u32 count, u32 n, u32 m, u32 stride,
                     u32 count_byte, u32 start, u32 step, u32 fraction_word, bool linear, u32 sp) {
    StackArgs st(sp, {c, count, n, m, stride, count_byte, start, step, fraction_word, linear ? 1u : 0u});
    f_002b6b38(in, out, work, history, st.sp);
}

}  // namespace

// Resamples one channel: input r0, output r1, work buffer r2, history store r3; stack: channel,
// channel count, input frames, output frames, history stride, history count byte address, work
// start offset, step, stored fraction address, kernel flag (1 linear, 0 cubic).
GUEST_FN(f_002b6b38) {
    const u32 in = r0, out = r1, work = r2, store = r3;
    const u32 c = stack_arg(sp, 0), count = stack_arg(sp, 1), n = stack_arg(sp, 2), m = stack_arg(sp, 3);
    const u32 stride = stack_arg(sp, 4), count_byte = stack_arg(sp, 5), start = stack_arg(sp, 6);
    const u32 step = stack_arg(sp, 7), fraction_word = stack_arg(sp, 8), linear = stack_arg(sp, 9);
    const u32 row = store + 4 * c * stride;
    const u32 h = ref<u8>(count_byte);
    std::memcpy(ptr<void>(work), ptr<void>(row), 4 * h);
    std::memcpy(ptr<void>(work + 4 * h), ptr<void>(in), 4 * n);
    u32 index = 0;
    // The interpolator takes the fraction in the upper 16 bits of the word, while the instance
    // keeps it in the lower 16.
    u32 fraction = load32(fraction_word) << 16;
    StackArgs st(sp, {gaddr(&fraction), step});
    // Reading begins start samples into the work buffer, but the tail below is cut at index
    // without that offset, so the start samples before the next read position stay in the history.
    if (linear)
        f_002ada08(m, work + 4 * start, out, gaddr(&index), st.sp);
    else
        f_002ac010(m, work + 4 * start, out, gaddr(&index), st.sp);
    u32 remaining = h + n > index ? h + n - index : 0;
    // The cap keeps a channel's history inside its own row. With 2 carried samples, 256 new ones
    // and index 256, two remain.
    if (remaining > stride) remaining = stride;
    std::memmove(ptr<void>(row), ptr<void>(work + 4 * index), 4 * remaining);
    // The count and fraction are shared, and the earlier channels must all see the old values, so
    // only the last one stores them. A caller has to run the channels in order from 0 to count -
    // 1.
    if (c + 1 == count) {
        ref<u8>(count_byte) = u8(remaining);
        store32(fraction_word, fraction >> 16);
    }
    return ret(0);
}

// Resampler effect: instance r0, render context r1.
GUEST_FN(f_002de2cc) {
    const u32 inst = r0, ctx = r1;
    auto& block_rate = ref<float>(ctx + kCtxRate);
    const float out_rate = ref<float>(inst + kRsOutputRate);
    // The first block at a new rate passes on with its samples and frame count untouched, labelled
    // with the output rate; the next block at that rate is converted. A NaN rate never compares
    // equal, so it takes this path each time.
    if (!(block_rate == ref<float>(inst + kRsInputRate))) {
        ref<float>(inst + kRsInputRate) = block_rate;
        block_rate = out_rate;
        return ret(1);
    }
    const u32 n = load32(ctx + kCtxFrames);
    const u32 h = ref<u8>(inst + kRsHistoryCount), l = ref<u8>(inst + kRsLookahead);
    u32 m = 0;
    // The sum is tested as signed because resampled_frames would wrap when too few samples are at
    // hand; such a block yields no frames.
    if (s32(n + h - l + 1) > 0) {
        m = resampled_frames(n, h, l, load32(inst + kRsFraction), load32(inst + kRsStep));
        if (m > load16(inst + kRsWanted)) m = load16(inst + kRsWanted);
    }
    if (m == 0) {
        block_rate = out_rate;
        store32(ctx + kCtxFrames, 0);
        return ret(1);
    }
    const u32 channels = ref<u8>(inst + kInstChannels);
    const bool filter = load32(inst + kRsFilter) != 0;
    u8 after = 0;
    // Any nonzero filter mode keeps the coefficients current, but the filter itself runs in mode 1
    // only. The helper receives the address of the after flag through the record, and that flag
    // decides whether the filter runs before the conversion on n frames or after it on m.
    if (filter) {
        float w = 0.0f;
        struct {
            u32 flag;
            float limit;
        } record{gaddr(&after), ref<float>(inst + kRsMaxCutoff)};
        StackArgs st(sp, {gaddr(&record)});
        f_002c2994(fbits(block_rate), fbits(out_rate), fbits(ref<float>(inst + kRsFactor)), gaddr(&w), st.sp);
        if (w != ref<float>(inst + kRsLastW)) {
            f_002b7bb8(inst + kRsCoeffs, fbits(w), 0, 0, sp);
            ref<float>(inst + kRsLastW) = w;
        }
    }
    auto run_filter = [&](u32 frames) {
        StackArgs st(sp, {frames});
        f_002de210(ctx, channels, inst + kRsStates, inst + kRsCoeffs, st.sp);
    };
    if (filter && after == 0 && load32(inst + kRsFilter) == 1) run_filter(n);
    const u32 saved = load32(ctx + kCtxScratch);
    const u32 stride = ref<u8>(inst + kRsStride);
    // The stage caps a channel's history at stride samples, so stride + n floats hold the joined
    // input, and one work buffer serves the channels in turn.
    const u32 work = reserve(ctx, 4 * (stride + n));
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    for (u32 c = 0; c < channels; c++)
        convert_channel(channel_of(in, c), channel_of(out, c), work, inst + load16(inst + kRsHistoryOffset),
                        c, channels, n, m, stride, inst + kRsHistoryCount, ref<u8>(inst + kRsStart),
                        load32(inst + kRsStep), inst + kRsFraction, load32(inst + kRsKernel) == 0, sp);
    // The swap has to come before the late filter, which works on the m converted frames.
    swap_records(ctx);
    if (filter && after == 1 && load32(inst + kRsFilter) == 1) run_filter(m);
    store32(ctx + kCtxFrames, m);
    block_rate = out_rate;
    store32(ctx + kCtxScratch, saved);
    return ret(1);
}

// PCM tap start command {handler, tap, target rate, -, channels, -, float flag, -, callback, -,
// user value, -}.
GUEST_FN(f_002d1998) {
    const u32 rec = r0;
    const u32 tap = load32(rec + 4);
    // A tap whose callback is set has already been started, so a second start changes nothing. The
    // answer 48 is the size of the twelve-word command.
    if (load32(tap + kTapCallback) != 0) return ret(48);
    const u32 engine = load32(tap + kInstEngine);
    store32(tap + kTapWritten, 0);
    ref<u8>(tap + kTapRegistered) = 0;
    store32(tap + kTapTargetRate, load32(rec + 8));
    store32(tap + kTapChannels, load32(rec + 16));
    store32(tap + kTapFloatOutput, load32(rec + 24));
    store32(tap + kTapCallback, load32(rec + 32));
    store32(tap + kTapUser, load32(rec + 40));
    if (load32(rec + 24) == 0) store16(tap + kTapSampleBytes, 2);
    // This is the most frames one block is expected to give at the target rate: 44100 against an
    // engine rate of 48000 is 235.2, rounded up to 236.
    const float x = std::ceil(kTapFramesPerRate * asf(load32(rec + 8)) / ref<float>(engine + kEngRate));
    // NaN and non-positive results become 0 and results of 2^32 or more saturate, since casting an
    // out-of-range float to u32 is undefined.
    const u32 frames = !(x > 0.0f) ? 0 : x >= 4294967296.0f ? 0xFFFFFFFFu : u32(x);
    store32(tap + kTapFrames, frames);
    // The size is rounded up to 16 bytes: 236 mono 16-bit frames need 472, so 480.
    const u32 needed = (load16(tap + kTapSampleBytes) * load32(tap + kTapChannels) * frames + 15) & ~15u;
    store32(tap + kTapCapacity, needed);
    // An earlier buffer is reused while it is large enough. The capacity limits what this run
    // writes, whereas the allocated size describes the block itself, so a short run does not make
    // a later, longer one allocate again.
    if (load32(tap + kTapDestination) == 0 || load32(tap + kTapAllocated) < needed) {
        const u32 allocator = load32(engine + kEngAllocator);
        if (const u32 old = load32(tap + kTapDestination)) gallocator_free(allocator, old, 0, sp);
        const u32 block = gallocator_aligned(allocator, needed, gaddr(kTapTag), 1, 16, 0, sp);
        store32(tap + kTapDestination, block);
        store32(tap + kTapAllocated, block ? needed : 0);
        if (block == 0) return ret(48);
    }
    // The history starts out counting the samples the stage expects before its read position. The
    // lookahead of 2 matches linear interpolation between two neighbours, the kernel the tap asks
    // for.
    ref<u8>(tap + kTapHistoryCount) = ref<u8>(tap + kTapStart);
    ref<u8>(tap + kTapLookahead) = 2;
    store32(tap + kTapStep, 0);
    store32(tap + kTapFraction, 0);
    ref<float>(tap + kTapLastRatio) = kNoRatio;
    StackArgs st(sp, {0, 1, 0});
    // A zero answer means the registration succeeded, and only then is the tap marked registered
    // and active.
    if (lo32(f_002cd430(engine + kEngCallbackLists, tap + kTapRegistration, img(0x002b4018), tap, st.sp)) ==
        0) {
        ref<u8>(tap + kTapRegistered) = 1;
        const u32 k = ref<u8>(tap + kInstRegistrationCount);
        if (k < 2) {
            store32(tap + kInstRegistrations + 4 * k, tap + kTapRegistration);
            ref<u8>(tap + kInstRegistrationCount) = u8(k + 1);
        }
        store32(tap + kTapActive, 1);
    }
    return ret(48);
}

// PCM tap: instance r0, render context r1. The block itself passes on unchanged.
GUEST_FN(f_002e1eec) {
    const u32 tap = r0, ctx = r1;
    if (load32(tap + kTapCallback) == 0) return ret(1);
    const u32 saved = load32(ctx + kCtxScratch);
    const u32 in_channels = ref<u8>(tap + kInstChannels);
    const u32 out_channels = load32(tap + kTapChannels) > 8 ? 8 : load32(tap + kTapChannels);
    u32 chans[8], src[8];
    const u32 in = load32(ctx + kCtxInput);
    // Both arrays start on the input channels, so with equal channel counts the samples are read
    // in place and no mix is made.
    for (u32 c = 0; c < in_channels && c < 8; c++) src[c] = chans[c] = channel_of(in, c);
    if (out_channels != in_channels) {
        // src still names the input while chans moves to fresh buffers, so the mix does not write
        // over the block that passes through.
        for (u32 c = 0; c < out_channels; c++) chans[c] = reserve(ctx, 4 * 256);
        StackArgs st(sp, {256});
        f_002ba9c8(gaddr(chans), gaddr(src), out_channels, in_channels < 8 ? in_channels : 8, st.sp);
    }
    // A block is taken as 256 frames here; the context's own frame count is not read.
    u32 frames = 256;
    const float source = ref<float>(tap + kTapSourceRate), target = ref<float>(tap + kTapTargetRate);
    if (source != target) {
        const float ratio = source / target;
        if (ratio != ref<float>(tap + kTapLastRatio)) {
            store32(tap + kTapStep, step_of(ratio));
            ref<float>(tap + kTapLastRatio) = ratio;
        }
        const u32 h = ref<u8>(tap + kTapHistoryCount), l = ref<u8>(tap + kTapLookahead);
        frames = resampled_frames(256, h, l, load32(tap + kTapFraction), load32(tap + kTapStep));
        const u32 capacity = load32(tap + kTapFrames);
        if (frames > capacity) frames = capacity;
        const u32 stride = ref<u8>(tap + kTapStride);
        const u32 work = reserve(ctx, 4 * (stride + 256));
        for (u32 c = 0; c < out_channels; c++) {
            // Each channel keeps its own output buffer because all of them are read together when
            // the samples are interleaved.
            const u32 out = reserve(ctx, 4 * (frames ? frames : 1));
            convert_channel(chans[c], out, work, tap + load16(tap + kTapHistoryOffset), c, out_channels, 256,
                            frames, stride, tap + kTapHistoryCount, ref<u8>(tap + kTapStart),
                            load32(tap + kTapStep), tap + kTapFraction, true, sp);
            chans[c] = out;
        }
    }
    const u32 sample_bytes = load32(tap + kTapFloatOutput) ? 4 : load16(tap + kTapSampleBytes);
    const u32 bytes = out_channels * sample_bytes * frames;
    const u32 staging = reserve(ctx, bytes ? bytes : 1);
    for (u32 i = 0; i < frames; i++)
        for (u32 c = 0; c < out_channels; c++) {
            const float x = ref<float>(chans[c] + 4 * i);
            if (load32(tap + kTapFloatOutput)) {
                ref<float>(staging + 4 * (i * out_channels + c)) = x;
                continue;
            }
            // Clipping is symmetric, at 32767 on either side, and values in between are truncated
            // toward zero: 0.5 gives 16383.5 and so 16383.
            s16 v;
            if (x > kClipHigh)
                v = 32767;
            else if (x < kClipLow)
                v = -32767;
            else
                v = s16(arm_f2iz(x * kSampleScale));
            ref<s16>(staging + 2 * (i * out_channels + c)) = v;
        }
    const u32 capacity = load32(tap + kTapCapacity);
    const u32 copied = bytes < capacity ? bytes : capacity;
    if (const u32 dst = load32(tap + kTapDestination))
        std::memcpy(ptr<void>(dst), ptr<void>(staging), copied);
    // The count is in bytes, not frames. The data and its size are only left in the tap; the
    // callback is not called from this function.
    store32(tap + kTapWritten, copied);
    store32(ctx + kCtxScratch, saved);
    return ret(1);
}
