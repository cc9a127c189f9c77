// The gain fade node: curves against their formulas, scheduling of the fade start in block time,
// late and finished fades in both start modes, and the published gain.
#include <cmath>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Owns two aligned allocations that the destructor frees, so a Context must not be copied. Each
// record gets 8 channels of 256 floats, 1024 bytes per channel.
struct Context {
    uint8_t* raw = static_cast<uint8_t*>(std::aligned_alloc(128, 32768));
    uint8_t* buffers = static_cast<uint8_t*>(std::aligned_alloc(128, 2 * 8 * 1024));
    ChannelRecord records[2] = {};
    explicit Context(double time) {
        std::memset(raw, 0, 32768);
        for (int k = 0; k < 2; k++) {
            records[k].data = gaddr(buffers + k * 8 * 1024);
            records[k].stride = 256;
        }
        store32(addr() + kCtxInput, gaddr(&records[0]));
        store32(addr() + kCtxOutput, gaddr(&records[1]));
        ref<double>(addr() + kCtxTime) = time;
        // The ramp never reaches zero, so dividing output by input gives the gain of every frame,
        // and the offset per channel would reveal mixed-up channels.
        for (u32 c = 0; c < 2; c++)
            for (u32 i = 0; i < 256; i++) in(c)[i] = 0.25f + 0.001f * float(i) + float(c);
    }
    ~Context() {
        std::free(raw);
        std::free(buffers);
    }
    u32 addr() { return gaddr(raw); }
    // Looks the record up on each call, so after a render it follows the context's input pointer
    // to the result. x() recomputes the original sample, which may no longer be there.
    float* in(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxInput), c)); }
    float x(u32 c, u32 i) { return 0.25f + 0.001f * float(i) + float(c); }
};

struct Fade {
    alignas(16) u8 bytes[160] = {};
    u32 a() { return gaddr(bytes); }
    explicit Fade(float gain) {
        bytes[kInstInputChannels] = 2;
        // The published gain at +56 and the current gain at +116 start equal along with the other
        // two gain fields, so that a new Fade is at rest.
        for (u32 off : {56u, 116u, 120u, 124u}) ref<float>(a() + off) = gain;
        ref<float>(a() + 128) = 48000.0f;
    }
    void request(float target, float seconds, int shape = 0, int mode = 0, double at = 0.0) {
        ref<double>(a() + 64) = at;
        ref<float>(a() + 72) = seconds;
        ref<float>(a() + 76) = target;
        ref<s32>(a() + 80) = shape;
        ref<s32>(a() + 84) = mode;
        // Flags the fields above as a new request for the next render to pick up.
        bytes[132] = 1;
    }
    // Renders one block at block time t; answers the gain each frame of channel 0 received.
    std::vector<double> run(double t) {
        Context ctx(t);
        f_002bad80(a(), ctx.addr(), 0, 0, gsp());
        std::vector<double> g(256);
        for (u32 i = 0; i < 256; i++) {
            g[i] = ctx.in(0)[i] / ctx.x(0, i);
            EXPECT_NEAR(ctx.in(1)[i] / ctx.x(1, i), g[i], 1e-5) << "channels get the same gain";
        }
        return g;
    }
    // As the tests see it, 0 is idle, 1 waits for a start time in a later block and 2 is a fade in
    // progress.
    u8 state() { return bytes[133]; }
    float published() { return ref<float>(a() + 56); }
};

TEST(GainFade, IdleAtUnityPassesTheBlockBitExact) {
    audiotest::ensure_environment();
    Fade f(1.0f);
    Context ctx(0.0);
    // Calls the node directly, since Fade::run answers only ratios and would not show a bit-exact
    // copy.
    f_002bad80(f.a(), ctx.addr(), 0, 0, gsp());
    for (u32 i = 0; i < 256; i++) ASSERT_EQ(ctx.in(0)[i], ctx.x(0, i));
}

TEST(GainFade, CurvesFollowTheirFormulas) {
    audiotest::ensure_environment();
    const double n = 600;  // 12.5 ms at 48 kHz
    struct Case {
        int shape;
        float from, to;
    } cases[] = {{0, 1.0f, 0.0f},  {0, 0.2f, 0.9f}, {1, 0.1f, 1.0f},
                 {1, 1.0f, 0.25f}, {2, 0.0f, 1.0f}, {2, 0.8f, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " " << c.from << " -> " << c.to);
        Fade f(c.from);
        f.request(c.to, float(n / 48000.0), c.shape);
        std::vector<double> got;
        for (int b = 0; b < 4; b++) {
            // Block time stays at 0 for all four blocks, so the fade has to advance by its own
            // count of rendered frames. Four blocks make 1024 frames, which leaves 424 after the
            // end to check that the target holds.
            const auto g = f.run(0.0);
            got.insert(got.end(), g.begin(), g.end());
        }
        const double s = c.from, t = c.to, d = t - s;
        for (size_t p = 0; p < got.size(); p++) {
            double want = t;
            if (p < n) {
                // Frame p has already taken p + 1 steps, so the first frame has moved and frame
                // 599 lands exactly on the target.
                if (c.shape == 0) want = s + (p + 1) * d / n;
                // A falling curve is the rising one mirrored in time and measured back from the
                // target. For 1 to 0.25, frame 0 gets 0.25 + 0.75 * sqrt(599 / 600), about 0.9994.
                if (c.shape == 1)
                    want = d >= 0 ? s + d / std::sqrt(n) * std::sqrt(p + 1.0)
                                  : t - d / std::sqrt(n) * std::sqrt(n - p - 1);
                if (c.shape == 2) {
                    // A quarter sine period spread over n frames: at p = 599 the rising argument
                    // is pi / 2 and the sine is 1.
                    const double w = M_PI / (2 * n);
                    want = d >= 0 ? s + d * std::sin((p + 1) * w) : t - d * std::sin((n - p - 1) * w);
                }
            }
            ASSERT_NEAR(got[p], want, 2e-5) << p;
        }
        EXPECT_EQ(f.state(), 0);
        EXPECT_FLOAT_EQ(f.published(), c.to);
    }
}

TEST(GainFade, AZeroDurationIsAOneFrameFade) {
    audiotest::ensure_environment();
    Fade f(1.0f);
    // A duration of no frames is treated as one, so frame 0 is already at the target.
    f.request(0.5f, 0.0f);
    const auto g = f.run(0.0);
    EXPECT_NEAR(g[0], 0.5, 1e-6);
    EXPECT_NEAR(g[255], 0.5, 1e-6);
    EXPECT_EQ(f.state(), 0);
}

TEST(GainFade, AFadeStartsAtItsBlockTime) {
    audiotest::ensure_environment();
    // 256 frames or more ahead: pending, the block keeps the current gain.
    Fade f(0.5f);
    // 256 frames ahead is the first frame of the next block, so nothing in this one may change.
    f.request(1.0f, 0.001f, 0, 1, 1.0 + 256.0 / 48000.0);
    auto g = f.run(1.0);
    EXPECT_NEAR(g[255], 0.5, 1e-6);
    EXPECT_EQ(f.state(), 1);
    // 255 frames in: only the last frame of the block is inside the fade.
    Fade h(0.5f);
    // The extra half frame keeps rounding of the double time away from a frame boundary. The start
    // falls at frame 255, and 0.015625 s is exactly 750 frames, so that frame takes one step of
    // 0.5 / 750.
    h.request(1.0f, 0.015625f, 0, 1, 1.0 + 255.5 / 48000.0);
    g = h.run(1.0);
    EXPECT_NEAR(g[254], 0.5, 1e-6);
    EXPECT_NEAR(g[255], 0.5 + 0.5 / 750.0, 1e-5);
    EXPECT_EQ(h.state(), 2);
}

TEST(GainFade, LateFadesByStartMode) {
    audiotest::ensure_environment();
    const double frame = 1.0 / 48000.0;
    // Mode 0: a fade that has not ended yet starts from its beginning...
    Fade a(1.0f);
    // 100 frames late out of 750: mode 0 ignores the lost time, so frame 0 gets only the first
    // step.
    a.request(0.0f, 0.015625f, 0, 0, 2.0 - 100 * frame);
    auto g = a.run(2.0);
    EXPECT_NEAR(g[0], 1.0 - 1.0 / 750.0, 1e-5);
    // ... one that has ended is dropped.
    Fade b(1.0f);
    // 1000 frames late is past the 750-frame end, so the gain stays at 1 and the node returns to
    // idle.
    b.request(0.0f, 0.015625f, 0, 0, 2.0 - 1000 * frame);
    g = b.run(2.0);
    EXPECT_NEAR(g[0], 1.0, 1e-6);
    EXPECT_EQ(b.state(), 0);
    // Other mode: joins in progress...
    Fade c(1.0f);
    c.request(0.0f, 0.015625f, 0, 1, 2.0 - 100 * frame);
    g = c.run(2.0);
    // 100 frames have passed and this frame adds its own step, giving 1 - 101 / 750, about 0.865.
    EXPECT_NEAR(g[0], 1.0 - 101.0 / 750.0, 1e-4);
    // ... or, already over, glides to the target within 64 frames, once.
    Fade d(1.0f);
    d.request(0.5f, 0.015625f, 0, 1, 2.0 - 1000 * frame);
    g = d.run(2.0);
    // The short glide avoids a jump to the target: each frame moves by 0.5 / 64, and frame 63
    // arrives.
    EXPECT_NEAR(g[0], 1.0 - 0.5 / 64, 1e-5);
    EXPECT_NEAR(g[63], 0.5, 1e-5);
    EXPECT_NEAR(g[64], 0.5, 1e-6);
    EXPECT_NEAR(g[255], 0.5, 1e-6);
    EXPECT_EQ(d.state(), 0);
    EXPECT_FLOAT_EQ(d.published(), 0.5f);
}

TEST(GainFade, APublishedGainStaysWithinTheLastFadesRange) {
    audiotest::ensure_environment();
    Fade f(0.3f);
    // 0.004 s is 192 frames, so the fade ends inside the first block and the later blocks check
    // that the published gain does not overshoot afterwards.
    f.request(0.6f, 0.004f);
    for (int b = 0; b < 3; b++) {
        f.run(0.0);
        EXPECT_GE(f.published(), 0.3f);
        EXPECT_LE(f.published(), 0.6f);
    }
    // A new fade during a running one starts from the gain reached so far.
    f.request(0.0f, 0.1f);
    f.run(0.0);
    f.request(1.0f, 0.1f);
    // Must be read before the next render moves the gain on. The first 0.1 s fade lasts 4800
    // frames and has done only 256 of them, so the new one starts from an intermediate gain.
    const float reached = ref<float>(f.a() + 116);
    const auto g = f.run(0.0);
    EXPECT_NEAR(g[0], reached + (1.0 - reached) / 4800.0, 1e-5);
}

}  // namespace
