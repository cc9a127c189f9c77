// Sample-rate conversion against interpolation computed here in double precision, block-split
// equivalence, the resampler effect's rate latch, and the output device's process operation:
// 16-bit frames, mute fades, channel conversion and resampling to the device rate.
#include <cmath>

#include "../engine_test_util.h"
#include "game/audio/output/output_device.h"

using namespace enginetest;

namespace {

// A render context with two channel-buffer records over eight 256-float channels each, and
// scratch memory behind its scratch pointer.
struct Context {
    // The three blocks are owned here and freed by the destructor. Their sizes are multiples of
    // 128, as aligned_alloc expects for that alignment.
    uint8_t* raw = static_cast<uint8_t*>(std::aligned_alloc(128, 32768));
    uint8_t* buffers = static_cast<uint8_t*>(std::aligned_alloc(128, 2 * 8 * 1024));
    uint8_t* scratch = static_cast<uint8_t*>(std::aligned_alloc(128, 1 << 18));
    ChannelRecord records[2] = {};
    Context() {
        std::memset(raw, 0, 32768);
        std::memset(buffers, 0, 2 * 8 * 1024);
        for (int k = 0; k < 2; k++) {
            records[k].data = gaddr(buffers + k * 8 * 1024);
            records[k].stride = 256;
        }
        // The context stores the addresses of this object's own records, so a Context has to stay
        // where it was built while it is in use.
        store32(addr() + kCtxInput, gaddr(&records[0]));
        store32(addr() + kCtxOutput, gaddr(&records[1]));
        store32(addr() + kCtxScratch, gaddr(scratch));
        store32(addr() + kCtxFrames, 256);
        ref<float>(addr() + kCtxRate) = 48000.0f;
    }
    ~Context() {
        std::free(raw);
        std::free(buffers);
        std::free(scratch);
    }
    u32 addr() { return gaddr(raw); }
    // Looks the record up on each call, so after a node has run it gives the block the node left
    // as the context's input, not necessarily the samples written before.
    float* in(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxInput), c)); }
    float* out(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxOutput), c)); }
};

double sample(size_t i) { return std::sin(0.05 * double(i)) + 0.3 * std::cos(0.31 * double(i)); }

// The interpolated signal at position p (input samples; values before the start are 0).
double reference(double p, bool cubic) {
    const long i = long(std::floor(p));
    const double t = p - double(i);
    // Positions before the start give 0 although sample(0) is 0.3, because the converter's history
    // starts zeroed.
    auto x = [](long k) { return k < 0 ? 0.0 : sample(size_t(k)); };
    if (!cubic) return x(i) + t * (x(i + 1) - x(i));
    const double xm1 = x(i - 1), x0 = x(i), x1 = x(i + 1), x2 = x(i + 2);
    // Coefficients of a cubic through x0 at t = 0 and x1 at t = 1, with slopes (x1 - xm1) / 2 and
    // (x2 - x0) / 2 there. Neighbouring segments thus join without a jump in value or slope.
    const double c1 = 0.5 * (x1 - xm1), c2 = xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2;
    const double c3 = 0.5 * (x2 - xm1) + 1.5 * (x0 - x1);
    return x0 + t * (c1 + t * (c2 + t * c3));
}

// Converts `blocks` blocks of n input samples of one channel; answers the outputs in order.
std::vector<float> convert(bool cubic, u32 step, u32 blocks, u32 n) {
    // Cubic reads four neighbouring frames, one of them before the position, so it starts with one
    // zero frame already counted as history. Linear reads two and starts with none.
    const u32 stride = cubic ? 8 : 6, start = cubic ? 1 : 0, look = cubic ? 4 : 2;
    std::vector<float> history(stride, 0.0f), work(stride + n), in(n), out(8192), all;
    u8 count = u8(start);
    u32 fraction = 0;
    size_t at = 0;
    for (u32 b = 0; b < blocks; b++) {
        for (u32 i = 0; i < n; i++) in[i] = float(sample(at + i));
        at += n;
        // Chooses m so that after m steps the next position is still strictly inside the range
        // where all the frames it reads exist. With linear, n = 256, nothing carried and step
        // 90000, that is (255 * 65536 - 1) / 90000 = 185. The numerator is unsigned, so n + count
        // must be at least look.
        const u32 m = ((n + count - look + 1) * 65536u - fraction - 1) / step;
        // The count and the fraction are passed by address, and the next block's m is computed
        // from what the call left in them. Together with history they carry the read position
        // across the block boundary.
        StackArgs st(gsp(),
                     {0, 1, n, m, stride, gaddr(&count), start, step, gaddr(&fraction), cubic ? 0u : 1u});
        f_002b6b38(gaddr(in.data()), gaddr(out.data()), gaddr(work.data()), gaddr(history.data()), st.sp);
        all.insert(all.end(), out.begin(), out.begin() + m);
    }
    return all;
}

TEST(RateConversion, ChannelsFollowTheInterpolatedSignalAcrossBlocks) {
    audiotest::ensure_environment();
    struct Case {
        bool cubic;
        // Steps are input samples per output sample in units of 1/65536: 60211 is about 0.919,
        // 0x40000 is exactly 4 and 30000 is about 0.458, so both raising and lowering the rate are
        // covered.
        u32 step;
    } cases[] = {{false, 60211}, {true, 60211}, {false, 90000}, {true, 0x40000}, {true, 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.cubic ? "cubic" : "linear") << " step " << c.step);
        const auto out = convert(c.cubic, c.step, 6, 256);
        // The outputs span the input: no block loses or repeats a position.
        const double covered = double(out.size()) * c.step / 65536.0;
        // Frames still waiting in the history are not covered yet, hence the allowance of 4
        // samples below the full 1536.
        EXPECT_GE(covered, 6 * 256 - 4.0);
        EXPECT_LE(covered, 6 * 256.0);
        for (size_t k = 0; k < out.size(); k++) {
            // The position comes from the output's index in the whole run, not in its block, so a
            // fraction lost at any boundary would shift every later sample.
            const double p = double(k) * c.step / 65536.0;
            ASSERT_NEAR(out[k], reference(p, c.cubic), 2e-5) << k;
        }
    }
}

TEST(RateConversion, TwoBlocksGiveWhatOneLongBlockGives) {
    audiotest::ensure_environment();
    for (bool cubic : {false, true}) {
        const auto split = convert(cubic, 61000, 2, 256);
        const auto whole = convert(cubic, 61000, 1, 512);
        ASSERT_GE(whole.size(), split.size());
        for (size_t k = 0; k < split.size(); k++) ASSERT_EQ(split[k], whole[k]) << k;
    }
}

TEST(RateConversion, TheResamplerEffectPassesABlockOnWhenItsRateChanges) {
    audiotest::ensure_environment();
    alignas(16) static u8 inst[512];
    std::memset(inst, 0, sizeof inst);
    const u32 r = gaddr(inst);
    ref<u8>(r + kInstChannels) = 1;
    ref<float>(r + 228) = 44100.0f;  // latched input rate
    ref<float>(r + 232) = 32000.0f;  // output rate
    // The step is 44100 / 32000 = 1.378125 in units of 1/65536, cut down to an integer. The second
    // call below is still checked against this value, so latching a new input rate leaves it as it
    // is.
    store32(r + 236, 90316);         // 48000 / 32000 ... for 48000 input
    store32(r + 244, 0);             // linear
    store16(r + 252, 264);           // history store
    store16(r + 254, 1024);          // frames wanted
    ref<u8>(r + 257) = 2;
    ref<u8>(r + 259) = 6;
    Context ctx;
    for (u32 i = 0; i < 256; i++) ctx.in(0)[i] = float(sample(i));
    f_002de2cc(r, ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(ref<float>(r + 228), 48000.0f);
    EXPECT_EQ(ref<float>(ctx.addr() + kCtxRate), 32000.0f);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 256u);
    EXPECT_EQ(ctx.in(0)[5], float(sample(5)));  // untouched
    // The first call left the output rate in the context. Without putting 48000 back, the second
    // call would see another rate change instead of converting.
    ref<float>(ctx.addr() + kCtxRate) = 48000.0f;
    const u32 scratch = load32(ctx.addr() + kCtxScratch);
    f_002de2cc(r, ctx.addr(), 0, 0, gsp());
    const u32 m = load32(ctx.addr() + kCtxFrames);
    // One output fewer than the linear window allows at most: 16711679 / 90316 gives 185 frames.
    EXPECT_EQ(m, (255u * 65536u - 1) / 90316);
    EXPECT_EQ(load32(ctx.addr() + kCtxScratch), scratch);
    for (u32 k = 0; k < m; k++) ASSERT_NEAR(ctx.in(0)[k], reference(k * 90316.0 / 65536.0, false), 2e-5) << k;
}

// ---- the device's process operation ----

class DeviceProcess : public testing::Test {
protected:
    CountingAllocator alloc;
    u32 e = 0, dev = 0;
    uint8_t* raw = static_cast<uint8_t*>(std::aligned_alloc(16, 1024));
    std::vector<int16_t> mix = std::vector<int16_t>(2 * 2048);
    alignas(8) u8 graph[128] = {};
    void SetUp() override {
        e = make_engine(alloc);
        std::memset(raw, 0, 1024);
        dev = gaddr(raw);
        store32(dev + kInstGraph, gaddr(graph));
        ref<u8>(dev + kInstInputChannels) = 2;
        // Rounds dev + 384 up to a multiple of 8 and stores the distance from dev; since raw is
        // aligned to 16, that is 384.
        store16(dev + kDevWorkOffset, u16(((dev + 391) & ~7u) - dev));
        store32(dev + kDevMix, gaddr(mix.data()));
        store32(dev + kDevMixCapacity, 1024);
        ref<u8>(track_bridge() + kBrChannels) = 2;
        store32(track_bridge() + kBrOutputState, 1);
    }
    // The track bridge is global, so its state and engine pointer are cleared here; otherwise a
    // later test would find an engine that belonged to this fixture.
    void TearDown() override {
        store32(track_bridge() + kBrOutputState, 0);
        g_audio_track_bridge.engine = 0;
        std::free(raw);
    }
    // The rate, filter switch and cutoff must be in place before the setup call, which is given
    // the engine rate of 48000. Afterwards kDevResampling is 0 for a 48000 device and 1 for 44100.
    void configure(float device_rate, bool filter) {
        ref<float>(dev + kDevRate) = device_rate;
        store32(dev + kDevFilterOn, filter ? 1 : 0);
        ref<float>(dev + kDevCutoff) = 0.0f;
        f_002d4150(dev, fbits(48000.0f), 0, 0, gsp());
    }
};

TEST_F(DeviceProcess, AtTheEngineRateTheBlockBecomesSixteenBitFrames) {
    configure(48000.0f, true);
    EXPECT_EQ(ref<u8>(dev + kDevResampling), 0);
    Context ctx;
    for (u32 i = 0; i < 256; i++) {
        ctx.in(0)[i] = float(i) / 512.0f;
        ctx.in(1)[i] = -float(i) / 1024.0f;
    }
    f_002e4914(dev, ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(load32(dev + kDevStaged), 256u);
    EXPECT_EQ(load32(dev + kDevMixRead), 0u);
    for (u32 i = 0; i < 256; i++) {
        // Full scale is 32768, so i / 512 becomes i * 64 and -i / 1024 becomes -i * 32; frame 255
        // holds 16320 and -8160. Left and right alternate in the mix buffer.
        ASSERT_EQ(mix[2 * i], int16_t(i * 64)) << i;
        ASSERT_EQ(mix[2 * i + 1], int16_t(-int(i) * 32)) << i;
    }
    // Not playing: nothing changes.
    store32(track_bridge() + kBrOutputState, 2);
    // A marker that differs from the 256 staged before, so a skipped block can be told from one
    // that staged the same count again.
    store32(dev + kDevStaged, 7);
    f_002e4914(dev, ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(load32(dev + kDevStaged), 7u);
}

TEST_F(DeviceProcess, MuteFadesOutOverSixtyFourFramesThenSilencesThenFadesIn) {
    configure(48000.0f, false);
    // Each run gets a fresh context with a constant 0.5, which is 16384 at 16 bits, so any change
    // in the output comes from the fade. The fade's progress lives in the device, so the four runs
    // depend on their order.
    auto run = [&] {
        Context ctx;
        for (u32 c = 0; c < 2; c++)
            for (u32 i = 0; i < 256; i++) ctx.in(c)[i] = 0.5f;
        f_002e4914(dev, ctx.addr(), 0, 0, gsp());
        std::vector<int16_t> left(256);
        for (u32 i = 0; i < 256; i++) left[i] = mix[2 * i];
        return left;
    };
    // The flag is only a target: the first block after a change ramps over 64 frames, starting
    // from the old level at frame 0, and later blocks hold the new level.
    graph[kGraphOutputFlag] = 1;
    auto out = run();
    EXPECT_EQ(out[0], 16384);
    EXPECT_LT(out[32], out[1]);
    EXPECT_EQ(out[64], out[255]);
    EXPECT_EQ(out[64], 0);
    out = run();
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0);
    graph[kGraphOutputFlag] = 0;
    out = run();
    EXPECT_EQ(out[0], 0);
    EXPECT_GT(out[32], out[1]);
    EXPECT_EQ(out[64], 16384);
    EXPECT_EQ(out[255], 16384);
    out = run();
    EXPECT_EQ(out[0], 16384);
}

TEST_F(DeviceProcess, MoreEngineChannelsAreMixedDownToTheDevice) {
    configure(48000.0f, false);
    ref<u8>(dev + kInstInputChannels) = 6;
    Context ctx;
    for (u32 c = 0; c < 6; c++)
        for (u32 i = 0; i < 256; i++) ctx.in(c)[i] = c == 0 ? 0.25f : 0.0f;  // front left only
    f_002e4914(dev, ctx.addr(), 0, 0, gsp());
    // Front left passes at full weight, 0.25 * 32768 = 8192, and nothing of it leaks into the
    // right channel.
    EXPECT_EQ(mix[0], 8192);
    EXPECT_EQ(mix[1], 0);
    EXPECT_EQ(mix[2 * 255], 8192);
}

TEST_F(DeviceProcess, ADifferentDeviceRateResamplesEveryBlockContinuously) {
    for (bool filter : {false, true}) {
        configure(44100.0f, filter);
        EXPECT_EQ(ref<u8>(dev + kDevResampling), 1);
        u32 total = 0;
        u32 blocks = 0;
        for (; blocks < 40; blocks++) {
            Context ctx;
            for (u32 c = 0; c < 2; c++)
                for (u32 i = 0; i < 256; i++) ctx.in(c)[i] = 0.25f;
            f_002e4914(dev, ctx.addr(), 0, 0, gsp());
            const u32 frames = load32(dev + kDevStaged);
            // 256 * 44100 / 48000 is 235.2, so single blocks vary around 235 as the fraction and
            // history carry over. The total over 40 blocks, near 9408, is what shows that no drift
            // builds up.
            EXPECT_GE(frames, 233u);
            EXPECT_LE(frames, 237u);
            total += frames;
        }
        // 44100 / 48000 of the input frames reach the device, within the history carried.
        EXPECT_NEAR(double(total), 40 * 256 * 44100.0 / 48000.0, 8.0);
        // A constant signal stays constant once the filter has settled.
        const u32 frames = load32(dev + kDevStaged);
        // Only the last frame of the last block is checked, when the start from empty history and
        // the filter's settling are long past.
        EXPECT_NEAR(mix[2 * (frames - 1)], 8192, 2) << filter;
        EXPECT_NEAR(mix[2 * (frames - 1) + 1], 8192, 2) << filter;
    }
}

}  // namespace
