// FFT against a DFT computed here in double precision (impulse and random input, every size
// from 8 to 1024 points), the spectral multiply-accumulate and the ramp tables.
#include <cmath>
#include <complex>
#include <limits>

#include "../audio_test_util.h"
#include "game/audio/audio_constants.h"

using namespace audiotest;

namespace {

// Compares a complex FFT, a multiply-accumulate over spectra and a ramp table writer with results
// worked out independently in the tests. make_plan builds the table record that the FFT reads next
// to the samples. The other two kernels get word arrays laid out by hand, where an index stands
// for a fixed position in a record. Values that must survive a call show whether a kernel writes
// too far.
class Fft : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// A plan record as the engine's plan builder lays it out: header, N/2 + 1 cosines and sines of
// pi k / N, then the bit-reversal table.
std::vector<u32> make_plan(u32 log2n) {
    const u32 n = 1u << log2n, h = n / 2 + 1;
    std::vector<u32> plan(6 + 2 * h + n + 2);
    plan[0] = log2n, plan[1] = h, plan[2] = n;
    // These are byte offsets from the start of the record, not word indices. For n = 8, h is 5 and
    // they are 24, 44 and 64, matching words 6, 11 and 16 filled below.
    plan[3] = 24, plan[4] = 24 + 4 * h, plan[5] = 24 + 8 * h;
    for (u32 k = 0; k < h; k++) {
        const double angle = M_PI * k / n;
        plan[6 + k] = fb(float(std::cos(angle)));
        plan[6 + h + k] = fb(float(std::sin(angle)));
    }
    for (u32 j = 0; j < n; j++) {
        u32 r = 0;
        // Bit b moves to its mirrored place: with log2n = 3, j = 3 (011) becomes 6 (110).
        for (u32 b = 0; b < log2n; b++) r |= ((j >> b) & 1) << (log2n - 1 - b);
        plan[6 + 2 * h + j] = r;
    }
    plan[6 + 2 * h + n] = n, plan[6 + 2 * h + n + 1] = n + 1;
    return plan;
}

TEST_F(Fft, MatchesAnIndependentDft) {
    for (u32 log2n = 3; log2n <= 10; log2n++) {
        const u32 n = 1u << log2n;
        auto plan = make_plan(log2n);
        const auto x = noise(2 * n, log2n);
        // The kernel transforms data in place, so x is kept as the input for the reference sum.
        std::vector<float> data(x.begin(), x.end());
        f_002aca04(gaddr(plan.data()), gaddr(data.data()), 0, 0, sp());
        double err = 0, mag = 0;
        for (u32 k = 0; k < n; k++) {
            std::complex<double> sum = 0;
            for (u32 m = 0; m < n; m++)
                sum += std::complex<double>(x[2 * m], x[2 * m + 1]) *
                       std::polar(1.0, 2 * M_PI * double(m) * k / n);
            sum *= double(audio::kFftScale) / n;
            err = std::max(err, std::abs(sum - std::complex<double>(data[2 * k], data[2 * k + 1])));
            mag = std::max(mag, std::abs(sum));
        }
        // The limit grows with the largest bin and with log2n; the floor of 1.0 keeps it from
        // vanishing for a small spectrum.
        EXPECT_LT(err, 1e-5 * std::max(mag, 1.0) * log2n) << "N=" << n;
    }
    // An impulse at element 0 gives K / N in every bin.
    auto plan = make_plan(6);
    std::vector<float> imp(128, 0.0f);
    imp[0] = 1.0f;
    f_002aca04(gaddr(plan.data()), gaddr(imp.data()), 0, 0, sp());
    for (u32 k = 0; k < 64; k++) {
        EXPECT_FLOAT_EQ(imp[2 * k], audio::kFftScale / 64) << k;
        EXPECT_EQ(imp[2 * k + 1], 0.0f) << k;
    }
}

TEST_F(Fft, SpectralMultiplyAccumulate) {
    const u32 n = 8;
    std::vector<s16> t1(8 + n, 0), t2(8 + n, 0);
    // Element 0 divides the gain, so 1.5 with t2 becomes 1.5 / -2 = -0.75. The complex factors
    // start at element 8.
    t1[0] = 4, t2[0] = -2;
    for (u32 k = 0; k < n / 2; k++) {
        t1[8 + 2 * k] = s16(k + 1), t1[9 + 2 * k] = s16(-3 + k);
        t2[8 + 2 * k] = s16(7 - k), t2[9 + 2 * k] = s16(2 * k);
    }
    const auto in = noise(2 * n, 60), out0 = noise(2 * n, 61);
    u32 obj[20] = {};
    obj[17] = n;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        bool first, second;
        float g1, g2;
    } table[] = {{true, true, 0.5f, 1.5f}, {true, false, 0.5f, 1.5f},  {true, true, 0.0f, 1.5f},
                 {true, true, 0.0f, 0.0f}, {false, false, 1.0f, 1.0f}, {true, false, nan, 0.0f}};
    for (const auto& row : table) {
        std::vector<float> out(out0);
        f_002ac91c(gaddr(obj), gaddr(in.data()), row.first ? gaddr(t1.data()) : 0,
                   row.second ? gaddr(t2.data()) : 0, args({gaddr(out.data()), fb(row.g1), fb(row.g2)}));
        std::vector<double> expected(out0.begin(), out0.end());
        auto apply = [&](const std::vector<s16>& t, double gain) {
            for (u32 k = 0; k < n / 2; k++) {
                const std::complex<double> h(t[8 + 2 * k], t[9 + 2 * k]), x(in[2 * k], in[2 * k + 1]);
                const auto y = h * x * (gain / t[0]);
                expected[2 * k] += y.real(), expected[2 * k + 1] += y.imag();
            }
        };
        // NaN compares unequal to zero, so the NaN row is applied and its bins are expected to be
        // NaN.
        if (row.first && row.g1 != 0.0f) apply(t1, row.g1);
        if (row.second && row.g2 != 0.0f) apply(t2, row.g2);
        // Covers 16 floats although the 4 bins fill just the first 8; the others must keep their
        // out0 values.
        for (u32 i = 0; i < 2 * n; i++) {
            if (std::isnan(expected[i]))
                EXPECT_TRUE(std::isnan(out[i])) << i;
            else
                EXPECT_NEAR(out[i], expected[i], 1e-5) << row.g1 << "/" << row.g2 << " " << i;
        }
    }
}

TEST_F(Fft, RampTables) {
    const float fill = audio::kFill;
    struct Row {
        u32 kind;
        s32 length;
        float h, f;
        std::vector<float> expected;  // 99: untouched
    };
    // The ramp spans f x length samples: 8 x 0.5 gives 4 steps down from h, then kFill. Kind 2
    // squares the falling factor, so k = 1 gives 2 x 0.75 x 0.75. Kind 3 leaves the ramp part
    // untouched.
    const Row table[] = {
        {1, 8, 2.0f, 0.5f, {2.0f, 1.5f, 1.0f, 0.5f, fill, fill, fill, fill}},
        {2, 8, 2.0f, 0.5f, {2.0f, 2.0f * 0.5625f, 2.0f * 0.25f, 2.0f * 0.0625f, fill, fill, fill, fill}},
        {1, 4, 1.0f, 2.0f, {1.0f, 0.875f, 0.75f, 0.625f}},  // f above one: all L samples of an 8-long ramp
        {3, 4, 1.0f, 0.5f, {99, 99, fill, fill}},
        {1, 4, 1.0f, -0.5f, {fill, fill, fill, fill}},
        {1, 0, 1.0f, 0.5f, {}},
    };
    for (const auto& row : table) {
        std::vector<float> buf(row.expected.size() + 1, 99.0f);
        u32 set[40] = {};
        // The argument 1 in the call selects the second entry of both arrays, words 35 and 37.
        set[34 + 1] = gaddr(buf.data());
        set[36 + 1] = u32(row.length);
        const u32 r = lo32(f_002ac818(gaddr(set), 0, 1, row.kind, args({fb(row.h), fb(row.f)})));
        EXPECT_EQ(r, 37u);
        for (size_t k = 0; k < row.expected.size(); k++)
            EXPECT_FLOAT_EQ(buf[k], row.expected[k]) << row.kind << " " << k;
        EXPECT_EQ(buf.back(), 99.0f) << row.kind;
    }
}

}  // namespace
