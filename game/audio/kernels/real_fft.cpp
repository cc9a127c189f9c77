// The real FFT family of the spectral effects: plan creation and filling, the forward complex
// FFT (negative exponent, unscaled, natural order) and the forward and inverse real FFTs of 2n
// samples built on a complex FFT of n points.
#include <cmath>
#include <utility>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

const char kPlanTag[] = "AudioFftPlan";

struct Complex {
    float re, im;
};

inline void butterfly(Complex& a, Complex& b, float wr, float wi) {
    const float tr = b.re * wr - b.im * wi, ti = b.re * wi + b.im * wr;
    b = {a.re - tr, a.im - ti};
    a = {a.re + tr, a.im + ti};
}

const float* plan_cosines(u32 plan) { return ptr<float>(plan + ref<FftPlan>(plan).cos_offset); }
const float* plan_sines(u32 plan) { return ptr<float>(plan + ref<FftPlan>(plan).sin_offset); }

}  // namespace

// CreateFftPlan: r0 = log2 of the real block size, r1 = {plan, size} pair. Fills the header
// only. Answers 0, or -1 with an empty pair when the plan cannot be allocated.
GUEST_FN(f_002ba500) {
    const u32 log2n = r0 - 1;
    const u32 n = (log2n & 0xE0u) == 0 ? 1u << (log2n & 31) : 0;
    const u32 h = n / 2 + 1;
    const u32 size = ((n + (n & ~1u)) * 4 + 55) & ~15u;
    const u32 plan = gallocator_aligned(current_engine_allocator(), size, gaddr(kPlanTag), 0, 32, 0, sp);
    if (plan == 0) {
        store32(r1, 0);
        store32(r1 + 4, 0);
        return ret(u32(-1));
    }
    store32(r1, plan);
    store32(r1 + 4, size);
    auto& p = ref<FftPlan>(plan);
    p.log2n = s32(log2n);
    p.twiddles = s32(h);
    p.n = s32(n);
    p.cos_offset = 24;
    p.sin_offset = s32(24 + 4 * h);
    p.perm_offset = s32(24 + 8 * h);
    return ret(0);
}

// FillFftPlan: the cosine and sine tables (k pi / n for k = 0 .. n / 2) and the bit reversal.
GUEST_FN(f_002bd074) {
    const auto& p = ref<FftPlan>(r0);
    float* cosines = ptr<float>(r0 + p.cos_offset);
    float* sines = ptr<float>(r0 + p.sin_offset);
    s32* perm = ptr<s32>(r0 + p.perm_offset);
    for (s32 k = 0; k < p.twiddles; k++) {
        const float angle = float(k) * kPlanAngle / float(p.n);
        cosines[k] = std::cos(angle);
        sines[k] = std::sin(angle);
    }
    for (s32 j = 0; j < p.n; j++) {
        u32 v = u32(j), r = 0;
        for (s32 b = 0; b < p.log2n; b++) {
            r = (r << 1) | (v & 1);
            v >>= 1;
        }
        perm[j] = s32(r);
    }
    perm[p.n] = p.n;
    perm[p.n + 1] = p.n + 1;
    return ret(r0);
}

// ForwardComplexFft: X[k] = sum x[j] exp(-2 pi i j k / n), in place, natural order.
GUEST_FN(f_002bd2bc) {
    const auto& p = ref<FftPlan>(r0);
    const u32 n = u32(p.n);
    Complex* z = ptr<Complex>(r1);
    const s32* perm = ptr<s32>(r0 + p.perm_offset);
    const float* cosines = plan_cosines(r0);
    const float* sines = plan_sines(r0);
    for (u32 i = 0; i < n; i++) {
        const u32 r = u32(perm[i]);
        if (r > i) std::swap(z[i], z[r]);
    }
    for (u32 m = 0; m + 1 < n; m += 2) butterfly(z[m], z[m + 1], 1.0f, 0.0f);
    for (u32 m = 0; m + 3 < n; m += 4) {
        butterfly(z[m], z[m + 2], 1.0f, 0.0f);
        butterfly(z[m + 1], z[m + 3], 0.0f, -1.0f);
    }
    const float c = kSqrtHalfTurn;
    for (u32 m = 0; m + 7 < n; m += 8) {
        butterfly(z[m], z[m + 4], 1.0f, 0.0f);
        butterfly(z[m + 1], z[m + 5], c, -c);
        butterfly(z[m + 2], z[m + 6], 0.0f, -1.0f);
        butterfly(z[m + 3], z[m + 7], -c, -c);
    }
    for (u32 size = 16; size <= n; size <<= 1) {
        const u32 half = size / 2, stride = 2 * (n / size);
        for (u32 j = 0; j < half; j++) {
            // Angle pi t / n = 2 pi j / size; beyond a quarter turn by symmetry.
            const u32 t = j * stride;
            const float wr = t <= n / 2 ? cosines[t] : -cosines[n - t];
            const float wi = -(t <= n / 2 ? sines[t] : sines[n - t]);
            for (u32 m = 0; m < n; m += size) butterfly(z[m + j], z[m + j + half], wr, wi);
        }
    }
    return ret(r0, r1);
}

// ForwardRealFft: 2n real samples in place into the half spectrum of n + 1 bins.
GUEST_FN(f_002bda4c) {
    const auto& p = ref<FftPlan>(r0);
    const u32 n = u32(p.n);
    f_002bd2bc(r0, r1, 0, 0, sp);
    Complex* z = ptr<Complex>(r1);
    const float* cosines = plan_cosines(r0);
    const float* sines = plan_sines(r0);
    z[n] = z[0];
    const float d = kRealSplit;
    for (u32 k = 0; k <= n / 2; k++) {
        const float c = cosines[k], s = sines[k];
        const float a = z[k].re, b = z[k].im, pr = z[n - k].re, q = z[n - k].im;
        const Complex lo = {d * ((a + pr) - (a - pr) * s + (b + q) * c),
                            d * ((b - q) - (a - pr) * c - (b + q) * s)};
        const Complex hi = {d * ((a + pr) + (a - pr) * s - (b + q) * c),
                            d * (-(b - q) - (a - pr) * c - (b + q) * s)};
        z[k] = lo;
        z[n - k] = hi;
    }
    return ret(r0, r1);
}

// InverseRealFft: the half spectrum of n + 1 bins in place back into 2n real samples, scaled as
// the inverse complex FFT scales.
GUEST_FN(f_002bd1e8) {
    const auto& p = ref<FftPlan>(r0);
    const u32 n = u32(p.n);
    Complex* z = ptr<Complex>(r1);
    const float* cosines = plan_cosines(r0);
    const float* sines = plan_sines(r0);
    for (u32 k = 0; k <= n / 2; k++) {
        const float c = cosines[k], s = sines[k];
        const float e = z[k].re, f = z[k].im, g = z[n - k].re, l = z[n - k].im;
        const Complex lo = {(e + g) - (e - g) * s - (f + l) * c, (f - l) + (e - g) * c - (f + l) * s};
        const Complex hi = {(e + g) + (e - g) * s + (f + l) * c, (e - g) * c - (f - l) - (f + l) * s};
        z[k] = lo;
        z[n - k] = hi;
    }
    f_002aca04(r0, r1, 0, 0, sp);
    return ret(r0, r1);
}
