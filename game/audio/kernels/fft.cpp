// The in-place complex FFT of the spectral effects (positive exponent, scaled by K / N), the
// spectral multiply-accumulate with 16-bit filter spectra, and the ramp tables of the spatial
// voice code.
#include <utility>

#include "game/audio/audio_constants.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// FftPlan fields read here (table offsets are relative to the plan).
constexpr u32 kPlanLog2 = 0;
constexpr u32 kPlanCosines = 12;
constexpr u32 kPlanSines = 16;
constexpr u32 kPlanPermutation = 20;

struct Complex {
    float re, im;
};

inline void butterfly(Complex& a, Complex& b, float wr, float wi) {
    const float tr = b.re * wr - b.im * wi, ti = b.re * wi + b.im * wr;
    b = {a.re - tr, a.im - ti};
    a = {a.re + tr, a.im + ti};
}

}  // namespace

// In-place FFT of N = 2^n complex values: X[k] = (K / N) sum x[m] exp(+2 pi i m k / N).
GUEST_FN(f_002aca04) {
    const u32 log2n = load32(r0 + kPlanLog2);
    const u32 n = log2n < 32 ? 1u << log2n : 0;
    Complex* z = ptr<Complex>(r1);
    const u32* perm = ptr<u32>(r0 + load32(r0 + kPlanPermutation));
    const float* cosines = ptr<float>(r0 + load32(r0 + kPlanCosines));
    const float* sines = ptr<float>(r0 + load32(r0 + kPlanSines));

    for (u32 m = 0; m < n; m++) {
        const u32 t = perm[m];
        if (t > m) std::swap(z[m], z[t]);
    }
    // Stage 1, with the scale.
    const float g = kFftScale / float(n);
    for (u32 m = 0; m + 1 < n; m += 2) {
        const Complex a = z[m], b = z[m + 1];
        z[m] = {g * (a.re + b.re), g * (a.im + b.im)};
        z[m + 1] = {g * (a.re - b.re), g * (a.im - b.im)};
    }
    // Stage 2: rotations by 0 and +i.
    for (u32 m = 0; m + 3 < n; m += 4) {
        const Complex a0 = z[m], a1 = z[m + 1], a2 = z[m + 2], a3 = z[m + 3];
        z[m] = {a0.re + a2.re, a0.im + a2.im};
        z[m + 1] = {a1.re - a3.im, a1.im + a3.re};
        z[m + 2] = {a0.re - a2.re, a0.im - a2.im};
        z[m + 3] = {a1.re + a3.im, a1.im - a3.re};
    }
    // Stage 3: rotations by the eighth turns.
    const float c = kSqrtHalf;
    for (u32 m = 0; m + 7 < n; m += 8) {
        Complex* a = z + m;
        butterfly(a[0], a[4], 1.0f, 0.0f);
        butterfly(a[1], a[5], c, c);
        butterfly(a[2], a[6], 0.0f, 1.0f);
        butterfly(a[3], a[7], -c, c);
    }
    // Remaining stages with the plan's twiddle tables (entry t: angle pi t / N for t up to N / 2;
    // larger angles by symmetry).
    for (u32 size = 16; size <= n; size <<= 1) {
        const u32 half = size / 2, stride = 2 * (n / size);
        for (u32 j = 0; j < half; j++) {
            const u32 t = j * stride;
            const float wr = t <= n / 2 ? cosines[t] : -cosines[n - t];
            const float wi = t <= n / 2 ? sines[t] : sines[n - t];
            for (u32 m = 0; m < n; m += size) butterfly(z[m + j], z[m + j + half], wr, wi);
        }
    }
    return ret(r0, r1);
}

// output[k] += input[k] * filter[k] for the first N / 2 bins, for each filter table present
// with a non-zero gain; r0 word 68 = N; stack: output, first gain, second gain.
GUEST_FN(f_002ac91c) {
    const s32 n = s32(load32(r0 + 68));
    const Complex* in = ptr<Complex>(r1);
    Complex* out = ptr<Complex>(stack_arg(sp, 0));
    const u32 tables[2] = {r2, r3};
    const float gains[2] = {asf(stack_arg(sp, 1)), asf(stack_arg(sp, 2))};
    if (n <= 1) return ret(r0, r1);
    for (u32 t = 0; t < 2; t++) {
        if (tables[t] == 0 || gains[t] == 0.0f) continue;
        const s16* table = ptr<s16>(tables[t]);
        const float w = gains[t] / float(table[0]);
        for (s32 k = 0; k < n / 2; k++) {
            const float hr = float(table[8 + 2 * k]) * w, hi = float(table[9 + 2 * k]) * w;
            const Complex x = in[k];
            out[k].re += hr * x.re - hi * x.im;
            out[k].im += hi * x.re + hr * x.im;
        }
    }
    return ret(r0, r1);
}

// Ramp table i of the set r0 (address at word i + 34, length at word i + 36): kind r3 (1 linear,
// 2 quadratic) from h over a fraction f of the table; the rest takes the fill value. Returns
// i + 36.
GUEST_FN(f_002ac818) {
    const u32 i = r2;
    const u32 kind = r3;
    const float h = asf(stack_arg(sp, 0)), f = asf(stack_arg(sp, 1));
    float* table = ptr<float>(load32(r0 + 4 * (i + 34)));
    const s32 length = s32(load32(r0 + 4 * (i + 36)));
    const s32 g = arm_f2iz(f * float(length));
    s32 ramp = f <= kRampWhole ? g : length;
    // A negative fraction or length would place the ramp before the table: keep it inside.
    if (ramp > length) ramp = length;
    if (ramp < 0) ramp = 0;
    if (kind == 1) {
        const float step = h / float(g);
        float v = h;
        for (s32 k = 0; k < ramp; k++) {
            table[k] = v;
            v -= step;
        }
    } else if (kind == 2) {
        const float per = kRampWhole / float(g);
        for (s32 k = 0; k < ramp; k++) {
            const float q = kRampWhole - float(k) * per;
            table[k] = h * (q * q);
        }
    }
    for (s32 k = ramp; k < length; k++) table[k] = kFill;
    return ret(i + 36, r1);
}
