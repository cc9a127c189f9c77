// Block filter and feed kernels against direct-form references computed in double precision:
// the fourth-order section over two blocks and several channels (history carried across), the
// second-order section unrolled and not, the two-output stage, and the feed stage's forms and
// gain clamp.
#include <cmath>
#include <limits>

#include "../audio_test_util.h"
#include "game/audio/audio_constants.h"
#include "game/audio/audio_types.h"

using namespace audiotest;

namespace {

// Runs block filters and a feed stage on noise and compares them with the same recurrences
// computed in double precision. The two filter sections keep their history in a caller-owned state
// record, so a signal fed in several calls must give the same output as one pass through
// direct_form. The fourth-order section also exchanges the input and output records in the render
// context, which the test has to undo before the next block. The feed stage reads a current and a
// previous gain that a separate setter shifts and clamps beforehand. Guard elements past the
// outputs catch writes beyond the frame count.
class FilterKernels : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// Direct-form IIR: y[i] = sum b[k] x[i-k] - sum a[k] y[i-k] (a[0] unused), zero initial state.
std::vector<double> direct_form(const std::vector<double>& b, const std::vector<double>& a,
                                const std::vector<float>& x) {
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); i++) {
        double acc = 0;
        // The k <= i bound stands for the zero initial state: terms from before the first sample
        // are left out.
        for (size_t k = 0; k < b.size() && k <= i; k++) acc += b[k] * x[i - k];
        for (size_t k = 1; k < a.size() && k <= i; k++) acc -= a[k] * y[i - k];
        y[i] = acc;
    }
    return y;
}

// A stable fourth-order low-pass (two cascaded second-order sections) in direct form.
const std::vector<double> kB4 = {0.0048243433, 0.0192973732, 0.0289460598, 0.0192973732, 0.0048243433};
const std::vector<double> kA4 = {1.0, -2.3695130072, 2.3139884144, -1.0546654058, 0.1873795046};

TEST_F(FilterKernels, FourthOrderSectionMatchesDirectFormAcrossBlocks) {
    const u32 channels = 3, stride = 264;
    const u32 frames = audio::kBlockFrames;
    // State: coefficients, channel count, history offsets; histories after the header.
    std::vector<u32> state(48 / 4 + 5 * channels + 1 + 5 * channels, 0);
    const u32 st = gaddr(state.data());
    for (int k = 0; k < 5; k++) ref<float>(st + 4 * k) = float(kB4[k]);
    // The feedback coefficients start at byte 24, leaving word 5 unset, and a[0] = 1 is not
    // stored.
    for (int k = 0; k < 4; k++) ref<float>(st + 24 + 4 * k) = float(kA4[k + 1]);
    state[10] = channels;
    // With 3 channels the output offset is 48 + 60 = 108, so those histories start at byte 112,
    // which is word 28.
    const u16 in_hist = 48, out_hist = u16(48 + 20 * channels);  // output offset counts from st + 4
    ref<u16>(st + 44) = in_hist;
    ref<u16>(st + 46) = out_hist;

    Plane buf_a(channels * stride), buf_b(channels * stride);
    audio::AudioBlock blk_a{0, buf_a.addr(), 0, 0, u16(stride)}, blk_b{0, buf_b.addr(), 0, 0, u16(stride)};
    std::vector<u8> ctx(30900, 0);
    const u32 c = gaddr(ctx.data());

    std::vector<std::vector<float>> input(channels);
    for (u32 ch = 0; ch < channels; ch++) input[ch] = noise(2 * frames, 10 + ch);
    std::vector<std::vector<float>> output(channels, std::vector<float>(2 * frames));
    for (u32 block = 0; block < 2; block++) {
        // Each call swaps these two pointers, so they are set again to keep buf_a as the input;
        // otherwise the second block would filter the previous output.
        store32(c + audio::kMixInput, gaddr(&blk_a));
        store32(c + audio::kMixOutput, gaddr(&blk_b));
        for (u32 ch = 0; ch < channels; ch++)
            for (u32 i = 0; i < frames; i++) buf_a[ch * stride + i] = input[ch][block * frames + i];
        const u32 r = lo32(f_002abba8(st, c, 0, 0, sp()));
        EXPECT_EQ(r, gaddr(&blk_b));
        EXPECT_EQ(load32(c + audio::kMixInput), gaddr(&blk_b));
        EXPECT_EQ(load32(c + audio::kMixOutput), gaddr(&blk_a));
        for (u32 ch = 0; ch < channels; ch++)
            for (u32 i = 0; i < frames; i++) output[ch][block * frames + i] = buf_b[ch * stride + i];
    }
    for (u32 ch = 0; ch < channels; ch++) {
        const auto ref_out = direct_form(kB4, kA4, input[ch]);
        for (u32 i = 0; i < 2 * frames; i++) ASSERT_NEAR(output[ch][i], ref_out[i], 1e-5) << ch << " " << i;
        // Histories: last four inputs and outputs, newest first; the fifth input word holds the
        // oldest input of the block before.
        const float* xh = ptr<float>(st + in_hist + 20 * ch);
        const float* yh = ptr<float>(st + 4 + out_hist + 20 * ch);
        for (u32 k = 0; k < 4; k++) {
            EXPECT_EQ(xh[k], input[ch][2 * frames - 1 - k]);
            EXPECT_EQ(yh[k], output[ch][2 * frames - 1 - k]);
        }
        // After the first block this sample was the fourth history word, and the second block
        // leaves it behind in the fifth.
        EXPECT_EQ(xh[4], input[ch][frames - 4]);
    }

    // No channels: nothing filtered, the buffers still exchange.
    state[10] = 0;
    // A marker in the output buffer, which a call with no channels must leave as it is.
    buf_b[0] = 42.0f;
    store32(c + audio::kMixInput, gaddr(&blk_a));
    store32(c + audio::kMixOutput, gaddr(&blk_b));
    EXPECT_EQ(lo32(f_002abba8(st, c, 0, 0, sp())), gaddr(&blk_b));
    EXPECT_EQ(load32(c + audio::kMixInput), gaddr(&blk_b));
    EXPECT_EQ(buf_b[0], 42.0f);
}

TEST_F(FilterKernels, SecondOrderSectionMatchesDirectFormInPieces) {
    // A resonant band-pass.
    const std::vector<double> b = {0.0675, 0.0, -0.0675}, a = {1.0, -1.7, 0.865};
    const auto x = noise(64, 7);
    const auto expected = direct_form(b, a, x);
    // The state lives across the calls of one piece size. Pieces of 7 make nine calls and a last
    // one of a single sample, so the history must also shift correctly when a call is shorter than
    // the two samples it holds.
    for (u32 piece : {64u, 8u, 7u, 1u}) {
        // Order of the state: the last two inputs, the last two outputs, both newest first, then
        // a1, a2, b0, b1 and b2.
        float st[9] = {0, 0, 0, 0, float(a[1]), float(a[2]), float(b[0]), float(b[1]), float(b[2])};
        std::vector<float> y(65, 9.0f);
        for (u32 at = 0; at < 64; at += piece) {
            const u32 n = std::min(piece, 64 - at);
            // The kernel returns the address just past the input it consumed.
            const u32 end =
                lo32(f_002b0580(0, gaddr(y.data() + at), gaddr(x.data() + at), gaddr(st), args({n})));
            EXPECT_EQ(end, gaddr(x.data() + at + n));
        }
        for (u32 i = 0; i < 64; i++) ASSERT_NEAR(y[i], expected[i], 1e-5) << piece << " " << i;
        EXPECT_EQ(y[64], 9.0f);
        EXPECT_EQ(st[0], x[63]);
        EXPECT_EQ(st[1], x[62]);
        EXPECT_EQ(st[2], y[63]);
        EXPECT_EQ(st[3], y[62]);
    }
}

TEST_F(FilterKernels, TwoOutputStage) {
    const u32 n = 9;
    // d has one element more than x because step i reads both d[i] and d[i + 1].
    const auto x = noise(n, 20), d = noise(n + 1, 21);
    const float a = 0.3f, p = -0.6f, q = 0.8f, m = 1.5f;
    for (u32 accumulate : {0u, 1u}) {
        std::vector<float> y(n + 1, 7.0f), z(n + 1, 2.0f);
        // The second word is the output before the first sample: y[0] is x[0] - 0.3 x 0.25 + 0.6 x
        // d[1]. The last word selects adding to z, whose starting value of 2.0 makes the two modes
        // differ.
        u32 rec[7] = {fb(m),           fb(0.25f),       gaddr(x.data()), gaddr(d.data()),
                      gaddr(y.data()), gaddr(z.data()), accumulate};
        f_002abec0(n, fb(a), fb(p), fb(q), args({gaddr(rec)}));
        double s = 0.25;
        for (u32 i = 0; i < n; i++) {
            const double yi = x[i] - a * s - p * double(d[i + 1]);
            const double u = double(d[i]) * q + d[i + 1];
            EXPECT_NEAR(y[i], yi, 1e-5) << i;
            EXPECT_NEAR(z[i], (accumulate ? 2.0 : 0.0) + u * m, 1e-5) << i;
            // Feeding back the kernel's own output keeps rounding differences from building up in
            // the reference.
            s = y[i];
        }
        EXPECT_EQ(y[n], 7.0f);
        EXPECT_EQ(z[n], 2.0f);
        EXPECT_EQ(rec[1], fb(0.25f));  // the previous output is not written back
    }
}

TEST_F(FilterKernels, FeedStageForms) {
    const u32 n = 21;
    const auto base = noise(n, 30), first = noise(n, 31), second = noise(n, 32), curve = noise(n, 33);
    float obj[8] = {};
    f_002ac6d8(gaddr(obj), 0, 0, 0, sp());
    EXPECT_EQ(obj[4], audio::kFeedInitialGain);
    EXPECT_EQ(obj[5], audio::kFeedInitialGain);
    f_002ac6ec(gaddr(obj), fb(0.5f), 0, 0, sp());
    // The second call moves 0.5 from obj[4] to obj[5] and stores -0.25 as the current gain.
    f_002ac6ec(gaddr(obj), fb(-0.25f), 0, 0, sp());
    const float gc = obj[4], gp = obj[5];
    EXPECT_EQ(gc, -0.25f);
    EXPECT_EQ(gp, 0.5f);

    std::vector<float> out1(n + 1, 9.0f), out2(n + 1, 9.0f);
    // A zero third address means there is no second source: the curve then plays no part, and the
    // first source is copied to out2.
    u32 block[6] = {gaddr(base.data()),  gaddr(first.data()), 0,
                    gaddr(curve.data()), gaddr(out1.data()),  gaddr(out2.data())};
    f_002ac658(gaddr(obj), n, 0, 0, args({gaddr(block)}));
    for (u32 i = 0; i < n; i++) {
        EXPECT_FLOAT_EQ(out1[i], gc * first[i] + base[i] + audio::kFeedBias) << i;
        EXPECT_EQ(out2[i], first[i]) << i;
    }
    EXPECT_EQ(out1[n], 9.0f);
    block[2] = gaddr(second.data());
    f_002ac658(gaddr(obj), n, 0, 0, args({gaddr(block)}));
    // With a second source the curve cross-fades the two. The first source takes the current gain
    // and weight full - w, the second the previous gain and weight w; out2 is the same mix without
    // gains or base.
    for (u32 i = 0; i < n; i++) {
        const double w = curve[i], full = audio::kFeedFull;
        EXPECT_NEAR(out1[i], base[i] + gp * w * second[i] + gc * (full - w) * first[i], 1e-6) << i;
        EXPECT_NEAR(out2[i], (full - w) * first[i] + w * second[i], 1e-6) << i;
    }
    EXPECT_EQ(out2[n], 9.0f);
}

TEST_F(FilterKernels, FeedGainClamp) {
    const float limit = audio::kFeedGainLimit, nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // Inputs at exactly the limit, of either sign, are stored unchanged. Anything below the
        // range ends at kFeedGainFloor, and so does NaN.
        float in, stored;
    } table[] = {
        {2 * limit, limit}, {-2 * limit, audio::kFeedGainFloor}, {nan, audio::kFeedGainFloor}, {limit, limit},
        {-limit, -limit},   {0.5f * limit, 0.5f * limit}};
    for (const auto& row : table) {
        float obj[8] = {};
        // A known current gain shows that the shift into obj[5] happens even when the new value is
        // clamped.
        obj[4] = 0.125f;
        f_002ac6ec(gaddr(obj), fb(row.in), 0, 0, sp());
        EXPECT_EQ(obj[4], row.stored) << row.in;
        EXPECT_EQ(obj[5], 0.125f) << row.in;
    }
}

}  // namespace
