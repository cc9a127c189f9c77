// The variable-delay voice reader of the 3D voice: reads a source from the voice's ring buffer
// at a delay that may change linearly from frame to frame (linear interpolation in 16.16 steps),
// filters it through the source's own low-pass and an optional biquad, and mixes it into the
// output in gain segments, ending a stopping source.
#include <cmath>
#include <cstring>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

// Voice context fields.
constexpr u32 kRing = 272;
constexpr u32 kRingLength = 312;
// Source record fields.
constexpr u32 kIncrements = 36;
constexpr u32 kGains = 64;
constexpr u32 kSegmentFrames = 92;
constexpr u32 kDelay = 100;
constexpr u32 kDelayChange = 104;
constexpr u32 kDelayRampFrames = 108;
constexpr u32 kState = 119;
constexpr u32 kChannels = 320;
constexpr u32 kMostChannels = 7;  // gains end where the segment counter starts

// Literals.
constexpr float kSilentValue = 0.0f;
constexpr float kReaderUnity = 1.0f;
constexpr float kFixedScale = 65536.0f;
constexpr float kReaderHalf = 0.5f;
constexpr float kReaderFraction = 1.0f / 65536.0f;

// Scratch buffers of one call.
constexpr u32 kBufferBytes = 1024;
constexpr u32 kWindowFloats = 256;

s32 floor_s32(float x) { return arm_f2iz(std::floor(x)); }
s32 round_s32(float x) { return arm_f2iz(x >= 0.0f ? x + kReaderHalf : x - kReaderHalf); }

}  // namespace

// Window: r0 voice context, r1 read index, r2 delay, r3 delay change; stack: window-pointer slot
// (holding the scratch), ignored, frame count, fraction destination.
GUEST_FN(f_002b8240) {
    const u32 ring = load32(r0 + kRing);
    const s32 n_ring = s32(load32(r0 + kRingLength));
    const float delay = asf(r2), change = asf(r3);
    const u32 slot = stack_arg(sp, 0);
    const s32 n = s32(stack_arg(sp, 2));
    const float x = float(s32(r1)) - delay;
    const s32 l = floor_s32(x);
    ref<float>(stack_arg(sp, 3)) = x - float(l);
    const float e = float(n) + (x - float(n) * change);
    const s32 f = floor_s32(e);
    if (f < 0 || f == 0x7FFFFFFF) {
        store32(slot, ring + 4 * u32(l + n_ring));
    } else if (l >= 0) {
        store32(slot, ring + 4 * u32(l));
    } else {
        // The window straddles the ring start: its two parts go to the scratch, at most as many
        // samples as the scratch holds.
        float* scratch = ptr<float>(load32(slot));
        const float* r = ptr<float>(ring);
        const u32 first = std::min<u32>(u32(-l), kWindowFloats);
        std::memcpy(scratch, r + (n_ring + l), 4 * first);
        const u32 second = std::min<u32>(u32(f) + 2, kWindowFloats - first);
        std::memcpy(scratch + first, r, 4 * second);
    }
    return ret(r0);
}

// Read: r0 voice context, r1 source, r2 destination A, r3 temporary B; stack: window scratch C,
// ring position P, frame count n, frame offset f.
GUEST_FN(f_002c08d8) {
    const u32 src = r1;
    const u32 c = stack_arg(sp, 0), p = stack_arg(sp, 1), n = stack_arg(sp, 2), f = stack_arg(sp, 3);
    float& delay = ref<float>(src + kDelay);
    const float change = ref<float>(src + kDelayChange);
    u32 window = c;
    float fraction = 0.0f;
    StackArgs st(sp, {gaddr(&window), 0, n, gaddr(&fraction)});
    f_002b8240(r0, p + f, fbits(delay), fbits(change), st.sp);
    const float* w = ptr<float>(window);
    float* b = ptr<float>(r3);
    u32 d = u32(round_s32(fraction * kFixedScale));
    const u32 step = u32(round_s32((kReaderUnity - change) * kFixedScale));
    for (u32 k = 0; k < n; k++, d += step) {
        const float t = float(d & 0xFFFF) * kReaderFraction;
        b[k] = w[d >> 16] * (kReaderUnity - t) + t * w[(d >> 16) + 1];
    }
    StackArgs lp(sp, {n});
    f_002b0580(0, r2, r3, src, lp.sp);
    delay = float(n) * change + delay;
    return ret(r0);
}

// Render loop: r0 voice context, r1 source, r2 scratch (three 256-float buffers), r3 ring
// position P; stack: output descriptor, frame count n, biquad state or 0, its coefficients,
// first output frame f.
GUEST_FN(f_002df1b8) {
    const u32 ctx = r0, src = r1, scratch = r2, p = r3;
    const u32 out = stack_arg(sp, 0), biquad = stack_arg(sp, 2), coeffs = stack_arg(sp, 3);
    s32 remaining = s32(stack_arg(sp, 1));
    u32 f = stack_arg(sp, 4);
    const u32 a = scratch, b = scratch + kBufferBytes, c = scratch + 2 * kBufferBytes;
    u8& state = ref<u8>(src + kState);
    s32& ramp = ref<s32>(src + kDelayRampFrames);
    s32& segment = ref<s32>(src + kSegmentFrames);
    const u32 channels = std::min<u32>(load32(ctx + kChannels), kMostChannels);
    while (remaining > 0 && state != 0) {
        s32 piece = remaining;
        if (ramp > 0) {
            piece = std::min(remaining, ramp);
            ramp -= piece;
        } else {
            ramp = 0;
            ref<float>(src + kDelayChange) = kSilentValue;
        }
        StackArgs rd(sp, {c, p, u32(piece), f});
        f_002c08d8(ctx, src, a, b, rd.sp);
        u32 samples = a;
        if (biquad) {
            StackArgs bq(sp, {u32(piece)});
            f_002ddff0(biquad, b, a, coeffs, bq.sp);
            samples = b;
        }
        remaining -= piece;
        s32 left = piece;
        while (left > 0 && state != 0) {
            if (segment > 0) {
                const s32 m = std::min(left, segment);
                StackArgs mx(sp, {u32(m), f});
                f_002b079c(ctx, src, samples, out, mx.sp);
                segment -= m, left -= m, f += u32(m), samples += 4 * u32(m);
                if (segment == 0 && state == 2) state = 0;
            } else {
                for (u32 i = 0; i < channels; i++) {
                    ref<float>(src + kIncrements + 4 * i) = kSilentValue;
                    if (state == 2) ref<float>(src + kGains + 4 * i) = kSilentValue;
                }
                StackArgs mx(sp, {u32(left), f});
                f_002b079c(ctx, src, samples, out, mx.sp);
                f += u32(left), left = 0;
                if (state == 2) state = 0;
            }
        }
    }
    return ret(r0);
}
