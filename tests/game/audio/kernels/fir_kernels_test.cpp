// Resampling and FIR kernels: phase bookkeeping (identity step, half step, counts across the
// unrolled widths, count 0), linear and Catmull-Rom values against closed forms in double, and
// the 65-tap mirrored FIR against a direct convolution.
#include <cmath>

#include "../audio_test_util.h"
#include "game/audio/audio_constants.h"

using namespace audiotest;

namespace {

class FirKernels : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

using Kernel = uint64_t (*)(u32, u32, u32, u32, u32);

struct Resampled {
    std::vector<float> out;
    s32 index;
    u32 fraction;
};

Resampled resample(Kernel k, const std::vector<float>& src, u32 n, s32 index, u32 fraction, u32 step) {
    Resampled r{std::vector<float>(n + 1, 99.0f), index, fraction};
    k(n, gaddr(src.data()), gaddr(r.out.data()), gaddr(&r.index), args({gaddr(&r.fraction), step}));
    EXPECT_EQ(r.out[n], 99.0f);
    r.out.pop_back();
    return r;
}

// Reference with the phase in double: linear or Catmull-Rom at position i + f / 65536.
double reference(bool cubic, const std::vector<float>& x, s32 i, u32 f) {
    const double t = f / 65536.0;
    if (!cubic) return x[i] + t * (double(x[i + 1]) - x[i]);
    const double p0 = x[i - 1], p1 = x[i], p2 = x[i + 1], p3 = x[i + 2];
    return 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

TEST_F(FirKernels, InterpolatorsFollowThePhaseAndTheirClosedForms) {
    const auto src = noise(200, 40);
    const struct {
        const char* name;
        Kernel k;
        bool cubic;
    } kernels[] = {
        {"linear", f_002ada08, false}, {"linear8", f_002ad658, false}, {"cubic", f_002ac010, true}};
    const struct {
        u32 n;
        s32 index;
        u32 fraction_word, step;
    } cases[] = {{16, 1, 0, 65536},          {17, 1, 0, 32768},         {16, 1, 0, 32768},
                 {13, 3, 0x12340000, 70001}, {9, 2, 0xFFFF0000, 40000}, {33, 1, 0x80000000, 123456},
                 {0, 5, 0x55550000, 9999}};
    for (const auto& kn : kernels) {
        for (const auto& c : cases) {
            const Resampled r = resample(kn.k, src, c.n, c.index, c.fraction_word, c.step);
            s32 i = c.index;
            u32 f = c.fraction_word >> 16;
            for (u32 k = 0; k < c.n; k++) {
                ASSERT_NEAR(r.out[k], reference(kn.cubic, src, i, f), 2e-6)
                    << kn.name << " n=" << c.n << " k=" << k;
                if (c.step == 65536) EXPECT_EQ(r.out[k], src[c.index + k]) << kn.name;
                const u32 sum = f + c.step;
                i += s32(sum >> 16);
                f = sum & 0xFFFF;
            }
            EXPECT_EQ(r.index, i) << kn.name << " n=" << c.n;
            EXPECT_EQ(r.fraction, c.n ? f << 16 : c.fraction_word) << kn.name << " n=" << c.n;
        }
        // Half step from fraction 0: each source sample, then the midpoint to the next.
        const Resampled h = resample(kn.k, src, 6, 1, 0, 32768);
        for (u32 k = 0; k < 6; k += 2) EXPECT_EQ(h.out[k], src[1 + k / 2]) << kn.name;
        EXPECT_EQ(h.fraction, 0u);
        EXPECT_EQ(resample(kn.k, src, 7, 1, 0, 32768).fraction, 0x80000000u) << kn.name;
    }
}

TEST_F(FirKernels, MirroredFirMatchesDirectConvolution) {
    std::vector<float> half(33);
    for (u32 k = 0; k <= 32; k++) half[k] = float(std::sin(0.1 * (k + 1)) / (k + 1));
    const auto x = noise(64 + 40, 50);
    const u32 count = 40;
    // b - k stays inside the 65-entry table for every tap from 33 to 64 (64 <= b <= 97).
    for (s32 b : {64, 70}) {
        std::vector<float> table(half);
        table.resize(65, 0.0f);
        std::vector<float> out(count + 1, 99.0f);
        f_002ad1b4(0, gaddr(out.data()), gaddr(x.data() + 64), gaddr(table.data()), args({count, u32(b)}));
        for (u32 n = 0; n < count; n++) {
            double acc = audio::kFilterBias;
            for (s32 k = 0; k <= 64; k++) acc += double(k <= 32 ? half[k] : table[b - k]) * x[64 + n - k];
            ASSERT_NEAR(out[n], acc, 1e-5) << b << " " << n;
        }
        EXPECT_EQ(out[count], 99.0f);
    }
    // Symmetric filter (b = 64) of an impulse: the impulse response is the mirrored table.
    std::vector<float> imp(64 + 65, 0.0f);
    imp[64] = 1.0f;
    std::vector<float> resp(65);
    f_002ad1b4(0, gaddr(resp.data()), gaddr(imp.data() + 64), gaddr(half.data()), args({65, 64}));
    for (u32 k = 0; k <= 64; k++) EXPECT_FLOAT_EQ(resp[k], half[k <= 32 ? k : 64 - k]) << k;
}

}  // namespace
