// Windowed-sinc FIR effects through the block FIR with history, against a direct 65-tap
// convolution in double with independently designed taps, over consecutive blocks.
#include <cmath>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Hann-windowed sinc taps h[-32..32] of a low-pass (high = false) or high-pass.
std::vector<double> reference_taps(double w, bool high) {
    // w is the cutoff in radians per sample. The ideal low-pass is sin(nw) / (pi n), whose limit w
    // / pi is used at n = 0 to avoid dividing by zero.
    std::vector<double> h(65);
    for (int n = -32; n <= 32; n++) {
        double v = n == 0 ? w / M_PI : std::sin(n * w) / (M_PI * n);
        // A high-pass is the unit impulse minus the low-pass, so only the centre tap gains 1.
        if (high) v = (n == 0 ? 1.0 : 0.0) - v;
        const int i = n + 32;
        // The window is 0 at i = 0 and 1 at the centre, i = 32.
        h[i] = v * (0.5 - 0.5 * std::cos(2 * M_PI * i / 64.0));
    }
    // Makes the two end taps exactly equal, whatever the rounding of the cosine.
    h[64] = h[0];
    return h;
}

// Samples before the start count as zero, which matches an effect whose history is still cleared.
std::vector<double> convolve(const std::vector<double>& h, const std::vector<float>& x) {
    std::vector<double> y(x.size());
    for (size_t n = 0; n < x.size(); n++)
        for (size_t j = 0; j < h.size() && j <= n; j++) y[n] += h[j] * x[n - j];
    return y;
}

struct Effect {
    alignas(16) uint8_t inst[1024] = {};
    u32 i() { return gaddr(inst); }
    // Lays out an instance with a history record behind its parameters. The record has an 8-byte
    // header, then the samples: 64 per channel, one fewer than the 65 taps, which is what a block
    // needs from the one before.
    Effect(float cutoff, float last, u32 channels) {
        ref<u8>(i() + kInstChannels) = u8(channels);
        ref<float>(i() + 200) = cutoff;
        ref<float>(i() + 208) = last;
        ref<float>(i() + 212) = 48000.0f;
        const u32 record = (i() + 224 + 7) & ~7u;
        // The record is stored as an offset from the instance, not as an address, so it stays
        // valid when an Effect is copied by assignment.
        store16(i() + 216, u16(record - i()));
        store16(record, 8);
        store16(record + 2, 256);
        store16(record + 4, 64);
        ref<u8>(record + 6) = u8(channels);
    }
};

// Runs `blocks` blocks of one channel through the effect; answers the output.
std::vector<float> run(Effect& fx, u32 fn_addr, const std::vector<float>& x, u32 blocks) {
    alignas(128) static float planes[2][2 * 256];
    static ChannelRecord records[2];
    static std::vector<uint8_t> ctx(31000);
    std::vector<float> out;
    for (u32 b = 0; b < blocks; b++) {
        // Rebuilt for every block, since an effect may exchange the context's input and output
        // records. What carries over between blocks lives in the Effect.
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 8, {}};
        const u32 c = gaddr(ctx.data());
        store32(c + kCtxInput, gaddr(&records[0]));
        store32(c + kCtxOutput, gaddr(&records[1]));
        std::copy(x.begin() + 256 * b, x.begin() + 256 * (b + 1), planes[0]);
        call_ind(fn_addr, fx.i(), c, 0, 0, sp());
        // The result is read through the context's input pointer after the call, which finds it
        // whether the effect swapped the records or left the block in place.
        const float* p = ptr<float>(channel_of(load32(c + kCtxInput), 0));
        out.insert(out.end(), p, p + 256);
    }
    return out;
}

void expect_close(const std::vector<float>& got, const std::vector<double>& want) {
    // The sizes must agree first, because the loop indexes want by the length of got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) ASSERT_NEAR(got[i], want[i], 1e-5) << "sample " << i;
}

TEST(FirEffects, LowpassAndHighpassMatchADirectConvolutionAcrossBlocks) {
    ensure_environment();
    const auto x = noise(768, 21);
    for (bool high : {false, true}) {
        Effect fx(3000.0f, 3000.0f, 1);
        // Rounded to float before the taps are designed in double, so that the reference uses a
        // single-precision angle; here it is about 0.3927.
        const double w = double(float(6.28318530717958648f * 3000.0f / 48000.0f));
        const auto got = run(fx, img(high ? 0x002cb540 : 0x002cd14c), x, 3);
        expect_close(got, convolve(reference_taps(w, high), x));
    }
}

TEST(FirEffects, BypassPassesTheBlockAndClearsTheHistory) {
    ensure_environment();
    const auto x = noise(512, 5);
    Effect fx(3000.0f, 3000.0f, 1);
    run(fx, img(0x002cd14c), x, 1);
    // 30000 Hz lies above the Nyquist frequency of 24000 Hz, so no filter is applied and the
    // samples must come out bit for bit.
    fx = Effect(30000.0f, float(6.28318530717958648f * 3000.0f / 48000.0f), 1);
    const auto passed = run(fx, img(0x002cd14c), x, 1);
    EXPECT_EQ(passed, std::vector<float>(x.begin(), x.begin() + 256));
    const u32 record = fx.i() + load16(fx.i() + 216);
    for (u32 k = 0; k < 64; k++) EXPECT_EQ(ref<float>(record + 8 + 4 * k), 0.0f);
}

TEST(FirEffects, BandpassMatchesTheDifferenceOfTwoLowpasses) {
    ensure_environment();
    const auto x = noise(512, 8);
    Effect fx(0, 0, 1);
    // Band-pass layout: centre +200, bandwidth +208, last pair +216/+220, rate +224, history +228.
    ref<float>(fx.i() + 200) = 6000.0f;
    // These writes must follow the constructor, because they reuse bytes where it placed the
    // low-pass layout: +216 held the record offset and +224 the record itself. The new record
    // therefore goes to +240.
    ref<float>(fx.i() + 208) = 4000.0f;
    ref<float>(fx.i() + 216) = 6000.0f;
    ref<float>(fx.i() + 220) = 4000.0f;
    ref<float>(fx.i() + 224) = 48000.0f;
    const u32 record = (fx.i() + 240 + 7) & ~7u;
    store16(fx.i() + 228, u16(record - fx.i()));
    store16(record, 8);
    store16(record + 2, 256);
    store16(record + 4, 64);
    ref<u8>(record + 6) = 1;
    const auto got = run(fx, img(0x002c9768), x, 2);
    const double f = 6.28318530717958648 / 48000.0;
    // The edges are the centre minus and plus half the bandwidth, 6000 - 2000 = 4000 Hz and 6000 +
    // 2000 = 8000 Hz, with each step rounded to float.
    const double wl = double(float(float(f * 6000) + float(f * 4000) * -0.5f));
    const double wh = double(float(float(f * 6000) + float(f * 4000) * 0.5f));
    // lo takes the upper edge and lo2 the lower one, so their difference keeps the band from 4000
    // to 8000 Hz.
    auto lo = reference_taps(wh, false), lo2 = reference_taps(wl, false);
    for (size_t k = 0; k < lo.size(); k++) lo[k] -= lo2[k];
    expect_close(got, convolve(lo, x));
}

TEST(FirEffects, WindowTouchesHalfTheLengthPlusOne) {
    ensure_environment();
    std::vector<float> a(40, 1.0f);
    // For length 64 the window writes 64 / 2 + 1 = 33 entries, 0 to 32, and peaks at 1 on the
    // last. Entry 33 keeps its initial 1.
    f_002b7d88(0, gaddr(a.data()), 64, 0, sp());
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_FLOAT_EQ(a[32], 1.0f);
    EXPECT_LT(a[31], 1.0f);
    EXPECT_EQ(a[33], 1.0f);
    std::vector<float> b(40, 1.0f);
    // For length 63 it writes 63 / 2 + 1 = 32 entries. The centre falls between 31 and 32, so
    // entry 31 stays below 1 and entry 32 is untouched.
    f_002b7d88(0, gaddr(b.data()), 63, 0, sp());
    EXPECT_LT(b[31], 1.0f);
    EXPECT_EQ(b[32], 1.0f);
}

}  // namespace
