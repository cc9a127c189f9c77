// The frequency shifter: moves the spectrum of channel 0 up by a fixed number of hertz (single
// sideband). A Hilbert pair of all-pass chains (two second-order sections each) splits the signal
// into an in-phase and a quadrature part, which a quadrature oscillator recombines; an optional
// windowed-sinc band-pass keeps the shifted band below the Nyquist frequency.
#include <cmath>

#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr float kHalfTurn = 3.14159265358979324f;
constexpr float kFullTurn = 6.28318530717958648f;
constexpr float kNegativeFullTurn = -6.28318530717958648f;
constexpr float kNyquistFactor = 0.5f;

// Coefficient blocks {a1, a2, b0, b1, b2} of the four all-pass sections, each a pair of
// first-order all-passes. Across 0.004 to 0.46 of the sample rate the in-phase chain leads the
// quadrature chain by 90 degrees within 3.3 degrees.
struct SectionCoeffs {
    float a1, a2, b0, b1, b2;
};
constexpr SectionCoeffs kInPhase[2] = {{-1.78300148f, 0.790748003f, 0.790748003f, -1.78300148f, 1.0f},
                                       {0.788858634f, -0.0576753845f, -0.0576753845f, 0.788858634f, 1.0f}};
constexpr SectionCoeffs kQuadrature[2] = {
    {-1.90416795f, 0.905292029f, 0.905292029f, -1.90416795f, 1.0f},
    {-0.0850187727f, -0.273821074f, -0.273821074f, -0.0850187727f, 1.0f}};

// Instance fields.
constexpr u32 kShift = 56;
constexpr u32 kInPhaseStates = 64;     // two 16-byte section states
constexpr u32 kQuadratureStates = 96;  // two 16-byte section states
constexpr u32 kPrefilterTaps = 128;
constexpr u32 kPhase = 260;
constexpr u32 kPrefilterMode = 264;
constexpr u32 kLastShift = 268;
constexpr u32 kRate = 272;
constexpr u32 kHistoryOffset = 276;

// One section over a block: state, output, input, coefficients.
void section(u32 state, float* out, const float* in, const SectionCoeffs& k, u32 sp) {
    StackArgs st(sp, {kBlockFrames});
    f_002ddff0(state, gaddr(out), gaddr(in), gaddr(&k), st.sp);
}

}  // namespace

// Frequency shifter process (instance r0, render context r1).
GUEST_FN(f_002df3e8) {
    const u32 inst = r0, ctx = r1;
    const float shift = ref<float>(inst + kShift), rate = ref<float>(inst + kRate);
    if (load32(inst + kPrefilterMode) == 1) {
        if (!(shift == ref<float>(inst + kLastShift))) {
            const float wc = ((kNyquistFactor * (kNyquistFactor * rate)) - shift) * kFullTurn / rate;
            const float wb = (kNyquistFactor * rate) * kFullTurn / rate;
            f_002bac58(0, inst + kPrefilterTaps, fbits(wc), fbits(wb), sp);
        }
        f_002b6c7c(inst + load16(inst + kHistoryOffset), ctx, inst + kPrefilterTaps, 0, sp);
    }
    const u32 saved = load32(ctx + kCtxScratch);
    float* s0 = ptr<float>(saved);
    float* s1 = s0 + kBlockFrames;
    float* s2 = s1 + kBlockFrames;
    store32(ctx + kCtxScratch, saved + 3 * 4 * kBlockFrames);
    const float* x = ptr<float>(channel_of(load32(ctx + kCtxInput), 0));
    section(inst + kInPhaseStates, s0, x, kInPhase[0], sp);
    section(inst + kInPhaseStates + 16, s1, s0, kInPhase[1], sp);
    section(inst + kQuadratureStates, s0, x, kQuadrature[0], sp);
    section(inst + kQuadratureStates + 16, s2, s0, kQuadrature[1], sp);
    const float inc = ((shift * 2.0f) * kHalfTurn) / rate;
    float phase = ref<float>(inst + kPhase);
    float* out = ptr<float>(channel_of(load32(ctx + kCtxOutput), 0));
    for (u32 i = 0; i < kBlockFrames; i++) {
        out[i] = std::cos(phase) * s1[i] - std::sin(phase) * s2[i];
        phase = phase + inc;
    }
    const s32 turns = arm_f2iz(phase / kFullTurn);
    ref<float>(inst + kPhase) = float(turns) * kNegativeFullTurn + phase;
    store32(ctx + kCtxScratch, saved);
    swap_records(ctx);
    ref<float>(inst + kLastShift) = shift;
    return ret(1);
}
