// Resampling and FIR kernels: linear and four-point cubic interpolation of a source plane with a
// 16.16 fixed-point phase kept by the caller, and the 65-tap FIR with a mirrored coefficient
// table.
#include "game/audio/audio_constants.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// The caller's phase: integer index word and fraction word (fraction << 16 between calls).
struct Phase {
    s32& index_word;
    u32& fraction_word;
    s32 i;
    u32 f;
    u32 step;
    Phase(u32 index_addr, u32 sp)
        : index_word(ref<s32>(index_addr)),
          fraction_word(ref<u32>(stack_arg(sp, 0))),
          i(index_word),
          f(fraction_word >> 16),
          step(stack_arg(sp, 1)) {}
    void advance() {
        const u32 sum = f + step;
        i += s32(sum >> 16);
        f = sum & 0xFFFF;
    }
    void store() {
        index_word = i;
        fraction_word = f << 16;
    }
};

// Linear interpolation of n outputs. The library's 8-wide form computes the same values.
void linear(u32 n, const float* x, float* out, Phase& ph) {
    for (u32 k = 0; k < n; k++) {
        const float x0 = x[ph.i], x1 = x[ph.i + 1];
        out[k] = x0 + (float(ph.f) * kFractionScale) * (x1 - x0);
        ph.advance();
    }
    ph.store();
}

}  // namespace

// Linear interpolation: r0 count, r1 source, r2 output, r3 index word; stack: fraction word,
// step.
GUEST_FN(f_002ada08) {
    Phase ph(r3, sp);
    linear(r0, ptr<float>(r1), ptr<float>(r2), ph);
    return ret(r0, r1);
}

GUEST_FN(f_002ad658) {
    Phase ph(r3, sp);
    linear(r0, ptr<float>(r1), ptr<float>(r2), ph);
    return ret(r0, r1);
}

// Four-point cubic (Catmull-Rom) interpolation, same arguments; the source needs one sample
// before the position and two after the last one.
GUEST_FN(f_002ac010) {
    Phase ph(r3, sp);
    const float* x = ptr<float>(r1);
    float* out = ptr<float>(r2);
    for (u32 k = 0; k < r0; k++) {
        const float xm1 = x[ph.i - 1], x0 = x[ph.i], x1 = x[ph.i + 1], x2 = x[ph.i + 2];
        const float t = float(ph.f) * kFractionScale;
        const float c3 = kCubicK * (kCubicD * (x0 - x1) - xm1 + x2);
        const float c2 = kCubicK * (2.0f * xm1 + kCubicH * x0 + kCubicL * x1 - x2);
        const float c1 = kCubicK * (x1 - xm1);
        out[k] = x0 + t * (c1 + t * (c2 + t * c3));
        ph.advance();
    }
    ph.store();
    return ret(r0, r1);
}

// 65-tap FIR: r1 output, r2 input position, r3 coefficients; stack: count, mirror index b.
// Taps 0-32 read the table directly, taps 33-64 read it at b - k (so b = 64 mirrors it).
GUEST_FN(f_002ad1b4) {
    float* out = ptr<float>(r1);
    const float* c = ptr<float>(r3);
    const u32 count = stack_arg(sp, 0);
    const s32 b = s32(stack_arg(sp, 1));
    for (u32 n = 0; n < count; n++) {
        const float* x = ptr<float>(r2 + 4 * n);
        float acc = kFilterBias;
        for (s32 k = 0; k <= 32; k++) acc += c[k] * x[-k];
        for (s32 k = 33; k <= 64; k++) acc += c[b - k] * x[-k];
        out[n] = acc;
    }
    return ret(r0, r1);
}
