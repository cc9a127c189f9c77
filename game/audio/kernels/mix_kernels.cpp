// The engine's float mixing kernels: accumulate a plane with a gain, scale a plane, the
// low-frequency column of the channel matrix, the mixing context's layout and the conversion of
// float planes to interleaved 16-bit output frames.
#include "game/audio/audio_constants.h"
#include "game/audio/audio_types.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

// destination[i] += source[i] * gain. The 8-wide vector form of the library gives the same sums
// (at unity gain it adds without the multiply, which is the same value), so one loop serves.
GUEST_FN(f_002add88) {
    float* dst = ptr<float>(r0);
    const float* src = ptr<float>(r1);
    const float gain = asf(r2);
    for (u32 i = 0; i < r3; i++) dst[i] = src[i] * gain + dst[i];
    return ret(r0, r1);
}

// plane[i] *= gain for a positive count.
GUEST_FN(f_002ae69c) {
    float* plane = ptr<float>(r0);
    const float gain = asf(r1);
    for (s32 i = 0; i < s32(r2); i++) plane[i] *= gain;
    return ret(r0, r1);
}

// Low-frequency column of the 8x8 channel matrix (rows of 8 floats); r0 word 56 = input
// channel count, r1 gain g, r2 value v, r3 gain a; stack: output channel count n, matrix.
GUEST_FN(f_002aded0) {
    const u32 inputs = load32(r0 + 56);
    if (inputs <= 5) return ret(r0, r1);
    const float g = asf(r1), v = asf(r2), a = asf(r3);
    const u32 n = stack_arg(sp, 0);
    float* m = ptr<float>(stack_arg(sp, 1));
    const u32 column = inputs == 6 ? 5 : 7;
    const s32 lfe_row = n == 6 ? 5 : n == 8 ? 7 : -1;
    if (!(g > 0.0f)) {
        for (u32 row = 0; row < 8; row++) m[8 * row + column] = kFill;
    } else {
        const float value = g * a * g;
        for (u32 row = 0; row < 8; row++) m[8 * row + column] = row < n ? value : kFill;
    }
    if (lfe_row >= 0) {
        for (u32 k = 0; k < 8; k++) m[8 * lfe_row + k] = kFill;
        m[8 * lfe_row + column] = v;
    }
    return ret(r0, r1);
}

// Lays out the mixing context r0 from the region sizes A, B, C of configuration record r1.
GUEST_FN(f_002adccc) {
    const u32 a = load32(r1 + 20), b = load32(r1 + 24), c = load32(r1 + 28);
    const u32 regions[6] = {a, a + b, a + 2 * b, a + 3 * b, a + 3 * b + c, a + 3 * b + 2 * c};
    for (u32 k = 0; k < 6; k++) store32(r0 + 4 * k, regions[k]);
    store32(r0 + kMixScratch, (r0 + 30848) & ~127u);
    store32(r0 + kMixAligned1, (r0 + 255) & ~127u);
    store32(r0 + kMixAligned2, (r0 + 255) & ~127u);
    store32(r0 + kMixFrames, 0);
    ref<float>(r0 + kMixRateField) = kMixRate;
    ref<u8>(r0 + kMixChannels) = 0;
    return ret(r0, r1);
}

namespace {

// Output sample: the scaled value converted as the processor does (toward zero, NaN 0,
// saturating), then held to the 16-bit range so that loud samples clip instead of wrapping.
inline s16 output_sample(float x) {
    const s32 v = arm_f2iz(x * kOutputScale);
    return s16(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Plane feeding each output position, per channel count (empty: nothing written).
const u8* output_order(u32 channels) {
    static const u8 k1[] = {0}, k2[] = {0, 1}, k4[] = {0, 1, 2, 3}, k6[] = {0, 2, 1, 5, 3, 4},
                    k8[] = {0, 2, 1, 7, 5, 6, 3, 4};
    switch (channels) {
        case 1:
            return k1;
        case 2:
            return k2;
        case 4:
            return k4;
        case 6:
            return k6;
        case 8:
            return k8;
        default:
            return nullptr;
    }
}

}  // namespace

// Converts r2 planes (addresses at r1) of r3 frames into interleaved 16-bit frames at r0;
// returns the address after the last frame written.
GUEST_FN(f_002ae364) {
    const u8* order = output_order(r2);
    if (!order) return ret(r0, r1);
    const float* planes[8];
    for (u32 c = 0; c < r2; c++) planes[c] = ptr<float>(load32(r1 + 4 * c));
    u32 out = r0;
    for (u32 i = 0; i < r3; i++) {
        for (u32 c = 0; c < r2; c++) {
            store16(out, u16(output_sample(planes[order[c]][i])));
            out += 2;
        }
    }
    return ret(out, r1);
}
