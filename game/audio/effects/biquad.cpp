// Second-order sections: the coefficient designs (cookbook low-pass, high-pass, band-pass,
// peaking and shelves; bilinear shelving boost and Butterworth low-pass), the direct-form-I
// filter with its multi-channel form, and the six biquad effects.
#include <cmath>

#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

struct BiquadCoeffs {
    float c0, c1, c2, c3, c4;  // a1/a0, a2/a0, b0/a0, b1/a0, b2/a0
};
static_assert(sizeof(BiquadCoeffs) == 20);

struct BiquadState {
    float x1, x2, y1, y2;
};
static_assert(sizeof(BiquadState) == 16);

// Design literals.
constexpr float kOne = 1.0f;
constexpr float kFixedAlpha = 0.70710678118654752f;  // 1/(2Q) at Q = 1/sqrt(2)
constexpr float kA1Factor = -2.0f;
constexpr float kMaxQ = 40.0f;
constexpr float kBandB1 = 0.0f;
constexpr float kSlopeDivisor = 1.41421356237309505f;  // shelf slope 1: alpha = sin w0 / sqrt(2)
constexpr double kShelfK = -2.0;
constexpr float kShelfB1Factor = -2.0f;
constexpr float kBoostMinGain = 1.0f;
constexpr float kZero = 0.0f;
constexpr float kHalfTurnFactor = 3.14159265358979324f;  // tan(pi x) for a frequency ratio x
constexpr float kSqrt2 = 1.41421356237309505f;
constexpr float kLowpassMinRatio = 1.0e-4f;
constexpr float kLowpassFixedK = 3.14159265e-4f;

// Filter output offset.
constexpr float kFilterOffset = 0.0f;

// Effect literals.
constexpr float kRadiansPerHertz = 6.28318530717958648f;  // w0 = 2 pi f / rate
constexpr float kPi = 3.14159265358979324f;
constexpr float kNearNyquist = 3.0f;
constexpr float kMinW = 1.0e-4f;
constexpr float kUnityGain = 1.0f;
constexpr float kStateClear = 0.0f;
constexpr float kMinQ = 0.1f;
constexpr float kPeakMaxQ = 40.0f;

float sinf_d(float w) { return float(std::sin(double(w))); }
float cosf_d(float w) { return float(std::cos(double(w))); }
BiquadCoeffs& coeffs(u32 addr) { return ref<BiquadCoeffs>(addr); }

}  // namespace

// Low-pass with the fixed Q: block r0, w0 r1.
GUEST_FN(f_002b7bb8) {
    const float w = asf(r1), s = sinf_d(w), c = cosf_d(w);
    const float alpha = s * kFixedAlpha, a0 = alpha + kOne;
    auto& k = coeffs(r0);
    k.c0 = kA1Factor * c / a0;
    k.c1 = (kOne - alpha) / a0;
    k.c2 = (kOne - c) / (a0 + a0);
    k.c3 = (kOne - c) / a0;
    k.c4 = k.c2;
    return ret(0);
}

// High-pass with the fixed Q: block r0, w0 r1.
GUEST_FN(f_002b7c48) {
    const float w = asf(r1), s = sinf_d(w), c = cosf_d(w);
    const float alpha = s * kFixedAlpha, a0 = alpha + kOne, p = c + kOne;
    auto& k = coeffs(r0);
    k.c0 = kA1Factor * c / a0;
    k.c1 = (kOne - alpha) / a0;
    k.c2 = p / (a0 + a0);
    k.c3 = -p / a0;
    k.c4 = k.c2;
    return ret(0);
}

// Band-pass with constant 0 dB peak: block r0, w0 r1, bandwidth r2.
GUEST_FN(f_002b7cdc) {
    const float w = asf(r1), s = sinf_d(w), c = cosf_d(w);
    float q = w / asf(r2);
    if (q > kMaxQ) q = kMaxQ;
    const float alpha = s / (q + q), a0 = alpha + kOne;
    auto& k = coeffs(r0);
    k.c0 = kA1Factor * c / a0;
    k.c1 = (kOne - alpha) / a0;
    k.c2 = alpha / a0;
    k.c3 = kBandB1;
    k.c4 = -alpha / a0;
    return ret(0);
}

// Peaking equaliser into r0 + 212: w0 r1, linear gain r2, Q r3.
GUEST_FN(f_002b7e20) {
    const float w = asf(r1), s = sinf_d(w), c = cosf_d(w), q = asf(r3);
    const float a = float(std::sqrt(double(asf(r2))));
    const float alpha = s / (q + q);
    const float a0 = alpha / a + kOne;
    auto& k = coeffs(r0 + 212);
    k.c0 = kA1Factor * c / a0;
    k.c1 = (kOne - alpha / a) / a0;
    k.c2 = (alpha * a + kOne) / a0;
    k.c3 = k.c0;
    k.c4 = (kOne - alpha * a) / a0;
    return ret(0);
}

// Low shelf: block r0, w0 r1, linear gain r2.
GUEST_FN(f_002b7ee0) {
    const float w = asf(r1), s = sinf_d(w), c = cosf_d(w);
    const float a = float(std::sqrt(double(asf(r2))));
    const double sa = std::sqrt(double(a)), alpha = double(s / kSlopeDivisor);
    const float p = (a - kOne) * c + (a + kOne), m = (a + kOne) - (a - kOne) * c;
    const float a0f = float(double(p) + (sa + sa) * alpha);
    auto& k = coeffs(r0);
    k.c0 = kA1Factor * ((a + kOne) * c + (a - kOne)) / a0f;
    k.c1 = float((double(p) + kShelfK * sa * alpha) / double(a0f));
    k.c2 = float(double(a) * (double(m) + (sa + sa) * alpha) / double(a0f));
    k.c3 = ((a - kOne) - (a + kOne) * c) * (a + a) / a0f;
    k.c4 = float(double(a) * (double(m) + kShelfK * sa * alpha) / double(a0f));
    return ret(0);
}

// High shelf: block r0, w0 r1, linear gain r2.
GUEST_FN(f_002b8090) {
    const float w = asf(r1), s = sinf_d(w), c = cosf_d(w);
    const float a = float(std::sqrt(double(asf(r2))));
    const double sa = std::sqrt(double(a)), alpha = double(s / kSlopeDivisor);
    const float p = (a - kOne) * c + (a + kOne), m = (a + kOne) - (a - kOne) * c;
    const float a0f = float(double(m) + (sa + sa) * alpha);
    auto& k = coeffs(r0);
    const float t = (a - kOne) - (a + kOne) * c;
    k.c0 = (t + t) / a0f;
    k.c1 = float((double(m) + kShelfK * sa * alpha) / double(a0f));
    k.c2 = float(double(a) * (double(p) + (sa + sa) * alpha) / double(a0f));
    k.c3 = ((a + kOne) * c + (a - kOne)) * (kShelfB1Factor * a) / a0f;
    k.c4 = float(double(a) * (double(p) + kShelfK * sa * alpha) / double(a0f));
    return ret(0);
}

// Bilinear low-frequency shelving boost: block r1, frequency ratio r2, linear gain r3.
GUEST_FN(f_002b8344) {
    auto& k = coeffs(r1);
    const float x = asf(r2), v = asf(r3);
    if (v < kBoostMinGain) {
        k = {kZero, kZero, kOne, kZero, kZero};
        return ret(0);
    }
    const float t = std::tan(kHalfTurnFactor * x), r = std::sqrt(v + v), t2 = t * t;
    const float norm = kOne / (t2 + (t * kSqrt2 + kOne));
    k.c0 = (t2 - kOne) * 2.0f * norm;
    k.c1 = (t * -kSqrt2 + kOne + t2) * norm;
    k.c2 = (t * r + kOne + t2 * v) * norm;
    k.c3 = (t2 * v - kOne) * 2.0f * norm;
    k.c4 = (kOne - t * r + t2 * v) * norm;
    return ret(0);
}

// Bilinear Butterworth low-pass into record r1 + 16: frequency ratio r2.
GUEST_FN(f_002b8464) {
    const float x = asf(r2);
    if (x == 0.0f) return ret(0);
    const float t = x < kLowpassMinRatio ? kLowpassFixedK : std::tan(x * kHalfTurnFactor);
    const float t2 = t * t;
    const float norm = kOne / ((t * kSqrt2 + kOne) + t2);
    auto& k = coeffs(r1 + 16);
    k.c0 = (t2 - kOne) * 2.0f * norm;
    k.c1 = (t * -kSqrt2 + kOne + t2) * norm;
    k.c2 = t2 * norm;
    k.c3 = t2 * 2.0f * norm;
    k.c4 = k.c2;
    return ret(0);
}

// Direct-form-I biquad: state r0, output r1, input r2, coefficients r3; stack: frames.
GUEST_FN(f_002ddff0) {
    auto& st = ref<BiquadState>(r0);
    const auto k = coeffs(r3);
    const float* in = ptr<float>(r2);
    float* out = ptr<float>(r1);
    const u32 n = stack_arg(sp, 0);
    float x1 = st.x1, x2 = st.x2, y1 = st.y1, y2 = st.y2;
    for (u32 i = 0; i < n; i++) {
        const float x = in[i];
        const float y = k.c3 * x1 + k.c2 * x + k.c4 * x2 + kFilterOffset - k.c0 * y1 - k.c1 * y2;
        out[i] = y;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    st = {x1, x2, y1, y2};
    return ret(0);
}

// Multi-channel biquad: render context r0, r1 channels, states r2, coefficients r3; stack:
// frames. Filters the input record into the output record and swaps them.
GUEST_FN(f_002de210) {
    const u32 ctx = r0;
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    for (u32 c = 0; c < r1; c++) f_002ddff0(r2 + 16 * c, channel_of(out, c), channel_of(in, c), r3, sp);
    swap_records(ctx);
    return ret(0);
}

namespace {

void clear_states(u32 states, u32 channels) {
    for (u32 c = 0; c < channels && c < 8; c++)
        ref<BiquadState>(states + 16 * c) = {kStateClear, kStateClear, kStateClear, kStateClear};
}

// Filters every channel of the block through the instance's states and coefficients.
void filter_block(u32 inst, u32 ctx, u32 states, u32 block, u32 sp) {
    const u32 channels = ref<u8>(inst + kInstChannels);
    StackArgs st(sp, {kBlockFrames});
    f_002de210(ctx, channels < 8 ? channels : 8, states, block, st.sp);
}

float& f32(u32 addr) { return ref<float>(addr); }
bool same(float a, float b) { return a == b; }  // NaN never equal

// Low-pass and high-pass: active side decided by the last designed w.
uint64_t pass_effect(u32 inst, u32 ctx, bool low, u32 sp) {
    float w = kRadiansPerHertz * f32(inst + 56) / f32(inst + 216);
    auto& last = f32(inst + 212);
    const bool bypass = low ? w >= kNearNyquist : w <= kMinW;
    if (bypass) {
        const bool was_active = low ? last < kNearNyquist : last > kMinW;
        if (was_active) clear_states(inst + 64, ref<u8>(inst + kInstChannels));
        last = w;
        return ret(1);
    }
    if (low && w < kMinW) w = kMinW;
    if (!low && w > kNearNyquist) w = kNearNyquist;
    if (!same(w, last)) {
        if (low)
            f_002b7bb8(inst + 192, fbits(w), 0, 0, sp);
        else
            f_002b7c48(inst + 192, fbits(w), 0, 0, sp);
        last = w;
    }
    filter_block(inst, ctx, inst + 64, inst + 192, sp);
    return ret(1);
}

// Low and high shelf: explicit active flag at +200.
uint64_t shelf_effect(u32 inst, u32 ctx, bool low, u32 sp) {
    float w = kRadiansPerHertz * f32(inst + 56) / f32(inst + 232);
    const float gain = f32(inst + 64);
    const bool bypass = (low ? w <= kMinW : w >= kNearNyquist) || gain == kUnityGain;
    if (bypass) {
        if (load32(inst + 200) == 1) {
            clear_states(inst + 72, ref<u8>(inst + kInstChannels));
            store32(inst + 200, 0);
        }
        f32(inst + 224) = w;
        f32(inst + 228) = gain;
        return ret(1);
    }
    if (low && w > kNearNyquist) w = kNearNyquist;
    if (!low && w < kMinW) w = kMinW;
    if (!same(w, f32(inst + 224)) || !same(gain, f32(inst + 228))) {
        if (low)
            f_002b7ee0(inst + 204, fbits(w), fbits(gain), 0, sp);
        else
            f_002b8090(inst + 204, fbits(w), fbits(gain), 0, sp);
        f32(inst + 224) = w;
        f32(inst + 228) = gain;
    }
    store32(inst + 200, 1);
    filter_block(inst, ctx, inst + 72, inst + 204, sp);
    return ret(1);
}

// Whether a band-pass of centre wc and bandwidth wb covers the whole spectrum.
bool covers_all(float wc, float wb) {
    const bool lower_half = wc <= kPi / 2.0f;
    return (lower_half && wb > (kPi - wc) * 2.0f) || (wc > kPi / 2.0f && wb > wc + wc);
}

}  // namespace

// Biquad effects' process operations (instance r0, render context r1).
GUEST_FN(f_002de5f8) { return pass_effect(r0, r1, true, sp); }
GUEST_FN(f_002de780) { return pass_effect(r0, r1, false, sp); }
GUEST_FN(f_002dedc8) { return shelf_effect(r0, r1, true, sp); }
GUEST_FN(f_002defc0) { return shelf_effect(r0, r1, false, sp); }

// Band-pass effect.
GUEST_FN(f_002de908) {
    const u32 inst = r0, ctx = r1;
    const float rate = f32(inst + 228);
    float wc = kRadiansPerHertz * f32(inst + 56) / rate;
    float wb = kRadiansPerHertz * f32(inst + 64) / rate;
    bool lower_half;
    if (wc < kMinW) {
        wc = kMinW;
        lower_half = true;
    } else if (wc > kNearNyquist) {
        wc = kNearNyquist;
        lower_half = false;
    } else {
        lower_half = wc <= kPi / 2.0f;
    }
    if (wb < kMinW) wb = kMinW;
    const bool covering = (lower_half && wb > (kPi - wc) * 2.0f) || (wc > kPi / 2.0f && wb > wc + wc);
    if (covering) {
        if (!covers_all(f32(inst + 220), f32(inst + 224)))
            clear_states(inst + 72, ref<u8>(inst + kInstChannels));
        f32(inst + 220) = wc;
        f32(inst + 224) = wb;
        return ret(1);
    }
    if (!same(wc, f32(inst + 220)) || !same(wb, f32(inst + 224))) {
        f_002b7cdc(inst + 200, fbits(wc), fbits(wb), 0, sp);
        f32(inst + 220) = wc;
        f32(inst + 224) = wb;
    }
    filter_block(inst, ctx, inst + 72, inst + 200, sp);
    return ret(1);
}

// Peaking effect.
GUEST_FN(f_002deb8c) {
    const u32 inst = r0, ctx = r1;
    float w = kRadiansPerHertz * f32(inst + 56) / f32(inst + 244);
    if (w < kMinW) w = kMinW;
    if (w > kNearNyquist) w = kNearNyquist;
    const float gain = f32(inst + 64), q = f32(inst + 72);
    if (gain == kUnityGain) {
        if (load32(inst + 208) == 1) {
            clear_states(inst + 80, ref<u8>(inst + kInstChannels));
            store32(inst + 208, 0);
        }
        f32(inst + 232) = w;
        f32(inst + 236) = gain;
        f32(inst + 240) = q;
        return ret(1);
    }
    if (!same(w, f32(inst + 232)) || !same(gain, f32(inst + 236)) || !same(q, f32(inst + 240))) {
        const float qc = q < kMinQ ? kMinQ : q > kPeakMaxQ ? kPeakMaxQ : q;
        f_002b7e20(inst, fbits(w), fbits(gain), fbits(qc), sp);
        f32(inst + 232) = w;
        f32(inst + 236) = gain;
        f32(inst + 240) = q;
    }
    store32(inst + 208, 1);
    filter_block(inst, ctx, inst + 80, inst + 212, sp);
    return ret(1);
}
