// Biquad designs, the direct-form-I filter and the biquad effects against an independent
// double-precision reference (cookbook coefficients, direct form I), within 1e-5.
#include <cmath>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

struct Ref {
    double b0, b1, b2, a1, a2;  // normalised by a0
};

Ref normalise(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

Ref cookbook(const std::string& shape, double w, double g = 1.0, double q = M_SQRT1_2) {
    const double s = std::sin(w), c = std::cos(w), alpha = s / (2 * q), a = std::sqrt(g);
    if (shape == "lowpass") return normalise((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    if (shape == "highpass")
        return normalise((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    if (shape == "bandpass") return normalise(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
    if (shape == "peaking")
        return normalise(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
    const double sa = std::sqrt(a), al = s / std::sqrt(2.0);  // shelf slope 1
    if (shape == "lowshelf")
        return normalise(a * ((a + 1) - (a - 1) * c + 2 * sa * al), 2 * a * ((a - 1) - (a + 1) * c),
                         a * ((a + 1) - (a - 1) * c - 2 * sa * al), (a + 1) + (a - 1) * c + 2 * sa * al,
                         -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - 2 * sa * al);
    return normalise(a * ((a + 1) + (a - 1) * c + 2 * sa * al), -2 * a * ((a - 1) + (a + 1) * c),
                     a * ((a + 1) + (a - 1) * c - 2 * sa * al), (a + 1) - (a - 1) * c + 2 * sa * al,
                     2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - 2 * sa * al);
}

std::vector<double> direct_form(const Ref& k, const std::vector<float>& x) {
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); i++) {
        y[i] = k.b0 * x[i] + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
        x2 = x1, x1 = x[i], y2 = y1, y1 = y[i];
    }
    return y;
}

std::vector<float> run_filter(const float* coeffs, const std::vector<float>& x, u32 chunk) {
    std::vector<float> y(x.size());
    float state[4] = {};
    for (size_t at = 0; at < x.size(); at += chunk) {
        const u32 n = u32(std::min<size_t>(chunk, x.size() - at));
        f_002ddff0(gaddr(state), gaddr(y.data() + at), gaddr(x.data() + at), gaddr(coeffs), args({n}));
    }
    return y;
}

void expect_close(const std::vector<float>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) ASSERT_NEAR(got[i], want[i], 1e-5) << what << " sample " << i;
}

TEST(BiquadDesign, EveryShapeFiltersLikeTheCookbookReference) {
    ensure_environment();
    const auto x = noise(256, 7);
    struct Case {
        const char* shape;
        float w, g, q;
    } cases[] = {{"lowpass", 0.3f, 1, 0},       {"highpass", 0.7f, 1, 0},    {"bandpass", 0.5f, 1, 2},
                 {"peaking", 0.4f, 2.0f, 1.5f}, {"lowshelf", 0.5f, 2.0f, 0}, {"highshelf", 1.2f, 0.5f, 0}};
    for (const auto& c : cases) {
        float k[64] = {};
        const std::string s = c.shape;
        if (s == "lowpass") f_002b7bb8(gaddr(k), fb(c.w), 0, 0, sp());
        if (s == "highpass") f_002b7c48(gaddr(k), fb(c.w), 0, 0, sp());
        if (s == "bandpass") f_002b7cdc(gaddr(k), fb(c.w), fb(c.w / c.q), 0, sp());
        if (s == "peaking") f_002b7e20(gaddr(k) - 212 + 212, fb(c.w), fb(c.g), fb(c.q), sp());
        if (s == "lowshelf") f_002b7ee0(gaddr(k), fb(c.w), fb(c.g), 0, sp());
        if (s == "highshelf") f_002b8090(gaddr(k), fb(c.w), fb(c.g), 0, sp());
        const float* coeffs = s == "peaking" ? k + 53 : k;
        const Ref want = cookbook(s, c.w, c.g, s == "bandpass" || s == "peaking" ? c.q : M_SQRT1_2);
        expect_close(run_filter(coeffs, x, 256), direct_form(want, x), s);
    }
}

TEST(BiquadDesign, EdgeCases) {
    ensure_environment();
    float k[5], m[5];
    f_002b7bb8(gaddr(k), fb(0.0f), 0, 0, sp());  // c = one
    EXPECT_EQ(k[2], 0.0f);
    EXPECT_EQ(k[3], 0.0f);
    EXPECT_EQ(k[4], 0.0f);
    f_002b7cdc(gaddr(k), fb(1.0f), fb(1e-6f), 0, sp());  // Q far above the maximum
    f_002b7cdc(gaddr(m), fb(1.0f), fb(1.0f / 40.0f), 0, sp());
    for (int i = 0; i < 5; i++) EXPECT_EQ(k[i], m[i]);
    float rec[10] = {9, 9, 9, 9, 1, 2, 3, 4, 5};
    f_002b8464(0, gaddr(rec), fb(0.0f), 0, sp());  // x = 0 keeps the block
    EXPECT_EQ(rec[4], 1.0f);
    EXPECT_EQ(rec[8], 5.0f);
    f_002b8344(0, gaddr(k), fb(0.1f), fb(0.5f), sp());  // gain below the minimum: identity
    EXPECT_EQ(k[2], 1.0f);
    EXPECT_EQ(k[0] + k[1] + k[3] + k[4], 0.0f);
}

TEST(BiquadDesign, BilinearLowpassIsTheButterworthSection) {
    ensure_environment();
    const float x = 0.05f;
    float rec[9] = {};
    f_002b8464(0, gaddr(rec), fb(x), 0, sp());
    const double kk = std::tan(M_PI * x), n = 1 + M_SQRT2 * kk + kk * kk;
    const Ref want{kk * kk / n, 2 * kk * kk / n, kk * kk / n, 2 * (kk * kk - 1) / n,
                   (1 - M_SQRT2 * kk + kk * kk) / n};
    const auto in = noise(256, 3);
    expect_close(run_filter(rec + 4, in, 256), direct_form(want, in), "butterworth");
}

TEST(BiquadFilter, ChunkSizesAndInPlaceGiveTheSameOutput) {
    ensure_environment();
    float k[5];
    f_002b7c48(gaddr(k), fb(0.9f), 0, 0, sp());
    const auto x = noise(256, 11);
    const auto whole = run_filter(k, x, 256);
    EXPECT_EQ(run_filter(k, x, 7), whole);
    EXPECT_EQ(run_filter(k, x, 8), whole);
    std::vector<float> inplace = x;
    float state[4] = {};
    f_002ddff0(gaddr(state), gaddr(inplace.data()), gaddr(inplace.data()), gaddr(k), args({256}));
    EXPECT_EQ(inplace, whole);
}

// A render context with one block of `channels` planes in its input record.
struct Block {
    alignas(128) float planes[2][8 * 256] = {};
    ChannelRecord records[2] = {};
    std::vector<uint8_t> ctx = std::vector<uint8_t>(31000);
    explicit Block(u32 channels, u32 seed) {
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 8, {}};
        store32(c() + kCtxInput, gaddr(&records[0]));
        store32(c() + kCtxOutput, gaddr(&records[1]));
        ref<u8>(c() + kCtxChannels) = u8(channels);
        store32(c() + kCtxFrames, 256);
        const auto n = noise(256 * channels, seed);
        std::copy(n.begin(), n.end(), planes[0]);
    }
    u32 c() { return gaddr(ctx.data()); }
    std::vector<float> input(u32 ch) {
        return std::vector<float>(planes[0] + 256 * ch, planes[0] + 256 * ch + 256);
    }
    std::vector<float> current(u32 ch) {
        const u32 rec = load32(c() + kCtxInput);
        return std::vector<float>(ptr<float>(channel_of(rec, ch)), ptr<float>(channel_of(rec, ch)) + 256);
    }
};

TEST(BiquadEffects, LowpassFiltersEveryChannelAndBypassesNearNyquist) {
    ensure_environment();
    alignas(16) uint8_t inst[256] = {};
    const u32 i = gaddr(inst);
    ref<u8>(i + kInstChannels) = 2;
    ref<float>(i + 56) = 2000.0f;
    ref<float>(i + 212) = 2000.0f;  // as constructed: the cutoff in Hz
    ref<float>(i + 216) = 48000.0f;
    Block b(2, 5);
    const auto in0 = b.input(0), in1 = b.input(1);
    EXPECT_EQ(lo32(f_002de5f8(i, b.c(), 0, 0, sp())), 1u);
    const Ref want = cookbook("lowpass", double(float(6.28318530717958648f * 2000.0f / 48000.0f)));
    expect_close(b.current(0), direct_form(want, in0), "channel 0");
    expect_close(b.current(1), direct_form(want, in1), "channel 1");
    EXPECT_NE(ref<float>(i + 64), 0.0f) << "the state carries into the next block";
    // Near Nyquist: no filtering, no swap, states cleared.
    ref<float>(i + 56) = 23500.0f;
    const u32 before = load32(b.c() + kCtxInput);
    f_002de5f8(i, b.c(), 0, 0, sp());
    EXPECT_EQ(load32(b.c() + kCtxInput), before);
    for (int k = 0; k < 8; k++) EXPECT_EQ(ref<float>(i + 64 + 4 * k), 0.0f);
}

TEST(BiquadEffects, PeakingRedesignsOnlyOnChangeAndBypassesAtUnity) {
    ensure_environment();
    alignas(16) uint8_t inst[256] = {};
    const u32 i = gaddr(inst);
    ref<u8>(i + kInstChannels) = 1;
    ref<float>(i + 56) = 1000.0f;
    ref<float>(i + 64) = 2.0f;
    ref<float>(i + 72) = 1.0f;
    ref<float>(i + 232) = 1000.0f;
    ref<float>(i + 236) = 2.0f;
    ref<float>(i + 240) = 1.0f;
    ref<float>(i + 244) = 48000.0f;
    Block b(1, 9);
    const auto in = b.input(0);
    f_002deb8c(i, b.c(), 0, 0, sp());
    const Ref want = cookbook("peaking", double(float(6.28318530717958648f * 1000.0f / 48000.0f)), 2.0, 1.0);
    expect_close(b.current(0), direct_form(want, in), "peaking");
    EXPECT_EQ(load32(i + 208), 1u);
    ref<float>(i + 212) = 123.0f;  // a redesign would overwrite this
    f_002deb8c(i, b.c(), 0, 0, sp());
    EXPECT_EQ(ref<float>(i + 212), 123.0f);
    ref<float>(i + 72) = 2.0f;  // Q alone changes: redesign
    f_002deb8c(i, b.c(), 0, 0, sp());
    EXPECT_NE(ref<float>(i + 212), 123.0f);
    ref<float>(i + 64) = 1.0f;
    const u32 before = load32(b.c() + kCtxInput);
    f_002deb8c(i, b.c(), 0, 0, sp());
    EXPECT_EQ(load32(b.c() + kCtxInput), before);
    EXPECT_EQ(load32(i + 208), 0u);
}

TEST(BiquadEffects, BandpassCoveringTheSpectrumIsBypassed) {
    ensure_environment();
    alignas(16) uint8_t inst[256] = {};
    const u32 i = gaddr(inst);
    ref<u8>(i + kInstChannels) = 1;
    ref<float>(i + 56) = 1000.0f;   // centre in the lower half
    ref<float>(i + 64) = 60000.0f;  // wider than twice the distance to the upper edge
    ref<float>(i + 228) = 48000.0f;
    Block b(1, 4);
    const u32 before = load32(b.c() + kCtxInput);
    f_002de908(i, b.c(), 0, 0, sp());
    EXPECT_EQ(load32(b.c() + kCtxInput), before);
    ref<float>(i + 64) = 500.0f;
    const auto in = b.input(0);
    f_002de908(i, b.c(), 0, 0, sp());
    const float wc = 6.28318530717958648f * 1000.0f / 48000.0f, wb = 6.28318530717958648f * 500.0f / 48000.0f;
    expect_close(b.current(0), direct_form(cookbook("bandpass", wc, 1.0, double(wc / wb)), in), "bandpass");
}

TEST(BiquadEffects, ZeroChannelsStillSwap) {
    ensure_environment();
    alignas(16) uint8_t inst[256] = {};
    const u32 i = gaddr(inst);
    ref<float>(i + 56) = 2000.0f;
    ref<float>(i + 216) = 48000.0f;
    Block b(0, 1);
    const u32 before = load32(b.c() + kCtxInput);
    f_002de5f8(i, b.c(), 0, 0, sp());
    EXPECT_NE(load32(b.c() + kCtxInput), before);
}

}  // namespace
