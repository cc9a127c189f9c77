// Higher-order IIR effects against a double-precision Butterworth reference (bilinear transform
// of the analogue prototype, worked out here polynomial by polynomial), run in direct form.
#include <cmath>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

using Poly = std::vector<double>;

// The result is one coefficient longer than p. Only the positions matter, so butterworth also uses
// it for polynomials in s.
Poly times(const Poly& p, double c0, double c1) {  // p * (c0 + c1 z^-1)
    Poly r(p.size() + 1, 0.0);
    for (size_t i = 0; i < p.size(); i++) r[i] += c0 * p[i], r[i + 1] += c1 * p[i];
    return r;
}

// Butterworth of order n at w (radians per sample), low-pass or high-pass: {b, a} with a0 = 1.
std::pair<Poly, Poly> butterworth(int n, double w, bool high) {
    std::vector<double> proto;  // analogue denominator, ascending powers of s
    Poly q{1.0};
    for (int k = 0; k < n / 2; k++) {
        // Each conjugate pole pair contributes the factor 1 + 2 sin(theta) s + s^2. Order 2 has
        // one pair with theta = pi/4, so the middle coefficient is 1.41421; order 3 has theta =
        // pi/6 and a middle coefficient of 1.
        const double theta = M_PI * (2 * k + 1) / (2 * n);
        Poly r(q.size() + 2, 0.0);
        for (size_t i = 0; i < q.size(); i++)
            r[i] += q[i], r[i + 1] += 2 * std::sin(theta) * q[i], r[i + 2] += q[i];
        q = r;
    }
    // An odd order has one real pole left over, the factor 1 + s.
    if (n % 2) q = times(q, 1.0, 1.0);
    proto = q;
    // s -> c (1 -+ z^-1) / (1 +- z^-1)
    const double c = high ? std::tan(w / 2) : 1.0 / std::tan(w / 2);
    // Sign of the numerator factor: (1 + z^-1)^n puts the low-pass zeros at Nyquist, (1 - z^-1)^n
    // puts the high-pass zeros at DC.
    const double sg = high ? -1.0 : 1.0;
    Poly a(n + 1, 0.0), b{1.0};
    // Substitutes for s and clears the common denominator: the s^i term gets i factors from the
    // numerator of the substitution and n - i from its denominator. Every term therefore has
    // exactly n + 1 coefficients, which keeps t[j] in range.
    for (int i = 0; i <= n; i++) {
        Poly t{proto[i] * std::pow(c, i)};
        for (int k = 0; k < i; k++) t = times(t, high ? 1.0 : 1.0, high ? 1.0 : -1.0);
        for (int k = i; k < n; k++) t = times(t, 1.0, high ? -1.0 : 1.0);
        for (int j = 0; j <= n; j++) a[j] += t[j];
    }
    for (int k = 0; k < n; k++) b = times(b, 1.0, sg);
    const double a0 = a[0];
    for (auto& v : a) v /= a0;
    for (auto& v : b) v /= a0;
    double sa = 0, sb = 0;
    // Evaluates both polynomials where the pass band has unit gain: z = 1 for low-pass, z = -1 for
    // high-pass, where odd powers change sign. Scaling b by sa / sb makes the gain there exactly 1
    // and fixes b's final scale.
    for (int j = 0; j <= n; j++) sa += (high && j % 2 ? -1 : 1) * a[j], sb += (high && j % 2 ? -1 : 1) * b[j];
    for (auto& v : b) v *= sa / sb;
    return {b, a};
}

// Needs a[0] = 1, because y[n] is not divided by it. The j <= n bounds treat everything before the
// first sample as zero, which matches an effect whose state starts zeroed.
std::vector<double> direct_form(const std::pair<Poly, Poly>& f, const std::vector<float>& x) {
    const auto& [b, a] = f;
    std::vector<double> y(x.size());
    for (size_t n = 0; n < x.size(); n++) {
        double acc = 0;
        for (size_t j = 0; j < b.size() && j <= n; j++) acc += b[j] * x[n - j];
        for (size_t j = 1; j < a.size() && j <= n; j++) acc -= a[j] * y[n - j];
        y[n] = acc;
    }
    return y;
}

struct IirEffect {
    alignas(16) uint8_t inst[512] = {};
    u32 i() { return gaddr(inst); }
    IirEffect(float cutoff, s32 order) {
        ref<float>(i() + 56) = cutoff;
        ref<s32>(i() + 64) = order;
        ref<float>(i() + 72) = -1.0f;  // never designed
        ref<float>(i() + 88) = 48000.0f;
        // Rounds up to a multiple of 8; with inst aligned to 16 the block starts at offset 96. The
        // effect is given this offset at +92, not an address.
        const u32 block = (i() + 96 + 7) & ~7u;
        store16(i() + 92, u16(block - i()));
        store32(block + 40, 1);
        store16(block + 44, 48);
        store16(block + 46, 72);
    }
};

// Feeds x through in blocks of 256, so x must hold at least 256 * blocks samples. The buffers are
// static and shared by all calls, while the filter's memory stays in fx and carries over from
// block to block.
std::vector<float> run(IirEffect& fx, u32 fn, const std::vector<float>& x, u32 blocks) {
    alignas(128) static float planes[2][256];
    static ChannelRecord records[2];
    static std::vector<uint8_t> ctx(31000);
    std::vector<float> out;
    for (u32 b = 0; b < blocks; b++) {
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 8, {}};
        const u32 c = gaddr(ctx.data());
        store32(c + kCtxInput, gaddr(&records[0]));
        store32(c + kCtxOutput, gaddr(&records[1]));
        std::copy(x.begin() + 256 * b, x.begin() + 256 * (b + 1), planes[0]);
        call_ind(fn, fx.i(), c, 0, 0, sp());
        const float* p = ptr<float>(channel_of(load32(c + kCtxInput), 0));
        out.insert(out.end(), p, p + 256);
    }
    return out;
}

TEST(IirEffects, EveryOrderMatchesTheButterworthReference) {
    ensure_environment();
    const auto x = noise(512, 17);
    for (bool high : {false, true})
        for (int n = 1; n <= 4; n++) {
            IirEffect fx(high ? 6000.0f : 4000.0f, n);
            const auto got = run(fx, img(high ? 0x002dad88 : 0x002d6074), x, 2);
            // The angle is rounded to float before it is widened, so the reference works from a
            // single-precision angle: about 0.5236 for 4000 Hz and 0.7854 for 6000 Hz.
            const double w = double(float(6.28318530717958648f * (high ? 6000.0f : 4000.0f) / 48000.0f));
            const auto want = direct_form(butterworth(n, w, high), x);
            for (size_t k = 0; k < got.size(); k++)
                ASSERT_NEAR(got[k], want[k], 1e-5)
                    << (high ? "high" : "low") << "-pass order " << n << " sample " << k;
        }
}

TEST(IirEffects, OrderOneLeavesTheHigherCoefficientsZero) {
    ensure_environment();
    float rec[10];
    // A nonzero fill, so the zeros checked below must have been written by the call. The record
    // holds b0 to b4, then a0 to a4, which makes rec[5] the leading 1.
    for (float& v : rec) v = 7.0f;
    f_002b9968(gaddr(rec), fb(1000.0f), 1, fb(48000.0f), args({1}));
    for (int j = 2; j < 5; j++) {
        EXPECT_EQ(rec[j], 0.0f);
        EXPECT_EQ(rec[5 + j], 0.0f);
    }
    EXPECT_FLOAT_EQ(rec[5], 1.0f);
}

TEST(IirEffects, LowpassBypassesNearNyquistAndRedesignsOnOrderChange) {
    ensure_environment();
    const auto x = noise(256, 2);
    IirEffect fx(23900.0f, 2);
    EXPECT_EQ(run(fx, img(0x002d6074), x, 1), x);
    ref<float>(fx.i() + 56) = 2000.0f;
    run(fx, img(0x002d6074), x, 1);
    const u32 block = fx.i() + load16(fx.i() + 92);
    const float b2 = ref<float>(block + 8);
    EXPECT_NE(b2, 0.0f);
    // Only the order changes here and the cutoff stays at 2000 Hz, so a cleared b2 shows that the
    // order alone triggers a new design.
    ref<s32>(fx.i() + 64) = 1;
    run(fx, img(0x002d6074), x, 1);
    EXPECT_EQ(ref<float>(block + 8), 0.0f) << "order 1 redesigned";
}

}  // namespace
