// Delay-network steps, delay line growth and runner, the echo against a scipy model of a
// feedback delay, and the reverb against scipy's lfilter model of its six lines and all-pass
// output.
#include <cmath>
#include <sstream>

#include "../effects_test_util.h"

using namespace fxtest;

namespace {

class DelayEffects : public testing::Test {
protected:
    CountingAllocator alloc;
    u32 engine = 0;
    void SetUp() override { engine = make_engine(alloc); }
};

TEST_F(DelayEffects, StepsHonourBypassAndTheirFormulas) {
    const u32 n = 16;
    auto x = noise(n, 1), d = noise(n + 1, 2);
    std::vector<float> w(n), y(n, 7.0f);
    float state[9] = {};
    StepBlock rec{gaddr(x.data()), gaddr(d.data()), 1, 0, gaddr(w.data()), gaddr(y.data()), 0};
    for (fn_t step : {f_002b4c6c, f_002b4bd0}) {
        std::fill(y.begin(), y.end(), 7.0f);
        StackArgs st(gsp(), {gaddr(&rec)});
        step(gaddr(state), n, 1, 0, st.sp);
        for (float v : y) EXPECT_EQ(v, 0.0f);  // bypass clears even when accumulating
    }
    rec.bypass = 0;
    // All-pass with g = 0, m = 1: the output is the delayed signal, the line takes the input.
    state[4] = 0.0f, state[5] = 1.0f;
    for (u8 vector : {0, 1}) {
        g_audio_track_bridge.capabilities[0] = vector;
        StackArgs st(gsp(), {gaddr(&rec)});
        f_002b4c6c(gaddr(state), n, 0, 3, st.sp);
        for (u32 i = 0; i < n; i++) {
            EXPECT_EQ(y[i], d[i]);
            EXPECT_EQ(w[i], x[i]);
        }
        // A general all-pass, accumulated onto what the output holds.
        state[4] = 0.4f, state[5] = 0.5f;
        std::fill(y.begin(), y.end(), 1.0f);
        f_002b4c6c(gaddr(state), n, 1, 3, st.sp);
        for (u32 i = 0; i < n; i++) {
            const float wi = x[i] - 0.4f * d[i];
            EXPECT_FLOAT_EQ(w[i], wi);
            EXPECT_FLOAT_EQ(y[i], 1.0f + 0.5f * (0.4f * wi + d[i]));
        }
        state[4] = 0.0f, state[5] = 1.0f;
    }
    g_audio_track_bridge.capabilities[0] = 0;
    // Damped step: its memory carries the last sample written to the line.
    float damped[9] = {0, 0, 0, 0, -0.3f, -0.5f, -0.3f, 0.25f, 0.0f};
    StackArgs st(gsp(), {gaddr(&rec)});
    f_002b4bd0(gaddr(damped), n, 0, 0, st.sp);
    EXPECT_EQ(damped[8], w[n - 1]);
    float s = 0;
    for (u32 i = 0; i < n; i++) {
        const float wi = x[i] + 0.3f * s + 0.5f * d[i + 1];
        EXPECT_NEAR(w[i], wi, 1e-6);
        EXPECT_NEAR(y[i], 0.25f * (-0.3f * d[i] + d[i + 1]), 1e-6);
        s = wi;
    }
}

// A one-channel line with a history 0, 1, 2, ... written into it.
struct Line {
    DelayLine d{};
    u32 addr() { return gaddr(&d); }
};

TEST_F(DelayEffects, GrowthKeepsTheNewestHistoryInOrder) {
    Line line;
    ASSERT_EQ(lo32(f_002ac72c(line.addr(), 2, 300, 256, gsp())), 1u);
    const s32 cap = line.d.capacity;
    // Fill both channels so that the newest frame sits just before a position near the end:
    // the history wraps around the end of the storage.
    const s32 written = cap - 10;
    for (s32 c = 0; c < 2; c++) {
        float* s = ptr<float>(line.d.storage + 4 * u32(cap * c));
        for (s32 k = 0; k < written; k++) s[(k + 40) % cap] = float(1000 * c + k);
    }
    line.d.position = (written + 40) % cap;
    line.d.written = written;
    // A length that fits changes only the requested length.
    ASSERT_EQ(lo32(f_002c68c8(line.addr(), 320, 0, 0, gsp())), 1u);
    EXPECT_EQ(line.d.length, 320);
    EXPECT_EQ(line.d.capacity, cap);
    const u32 old = line.d.storage;
    ASSERT_EQ(lo32(f_002c68c8(line.addr(), 2000, 0, 0, gsp())), 1u);
    const s32 g = line.d.capacity;
    EXPECT_EQ(g, (2000 + 32) & ~31);
    EXPECT_NE(line.d.storage, old);
    EXPECT_EQ(line.d.position, 0);
    for (s32 c = 0; c < 2; c++) {
        const float* s = ptr<float>(line.d.storage + 4 * u32(g * c));
        for (s32 k = 0; k < written; k++) ASSERT_EQ(s[g - written + k], float(1000 * c + k)) << c << "," << k;
    }
    // A failed allocation leaves the line as it was.
    alloc.fail_at = alloc.calls;
    const DelayLine before = line.d;
    EXPECT_EQ(lo32(f_002c68c8(line.addr(), 9000, 0, 0, gsp())), 0u);
    EXPECT_EQ(std::memcmp(&before, &line.d, sizeof before), 0);
}

// Echo instance: header, parameters, state, the step object and the line.
struct Echo {
    alignas(16) uint8_t block[256] = {};
    alignas(16) uint8_t graph[128] = {};
    u32 addr() { return gaddr(block); }
    DelayLine& line() { return ref<DelayLine>(addr() + 108); }
    Echo(u32 engine, float delay, float feedback, s32 length) {
        store32(addr() + kInstEngine, engine);
        store32(addr() + kInstGraph, gaddr(graph));
        ref<float>(addr() + 56) = delay;
        ref<float>(addr() + 64) = feedback;
        ref<float>(addr() + 76) = 48000.0f;
        EXPECT_EQ(lo32(f_002ac72c(gaddr(&line()), 1, u32(length), 256, gsp())), 1u);
    }
    float tail() { return ref<float>(addr() + kInstTailShare); }
    float graph_tail() { return ref<float>(gaddr(graph) + kGraphTail); }
};

TEST_F(DelayEffects, EchoImpulseResponseMatchesAFeedbackDelayModel) {
    const s32 d = 300;
    Echo echo(engine, d / 48000.0f, 0.5f, d);
    std::vector<float> x(256 * 12, 0.0f);
    x[0] = 1.0f, x[700] = -0.5f;
    for (u32 i = 1000; i < 1300; i++) x[i] = noise(300, 4)[i - 1000];
    Context ctx;
    const u32 scratch = ctx.scratch_pointer();
    const auto y =
        run_blocks(ctx, x, [&] { EXPECT_EQ(lo32(f_002d0b40(echo.addr(), ctx.addr(), 0, 0, gsp())), 1u); });
    EXPECT_EQ(ctx.scratch_pointer(), scratch);
    std::ostringstream script;
    script << "D=" << d << "\nw=scipy.signal.lfilter([1.0], numpy.r_[1.0, numpy.zeros(D-1), -0.5], x)\n"
           << "y=x+numpy.r_[numpy.zeros(D), w[:-D]]\nprint(*y)\n";
    const auto want = numpy_reference({{"x", to_double(x)}}, script.str());
    ASSERT_EQ(want.size(), y.size());
    for (size_t i = 0; i < y.size(); i++) ASSERT_NEAR(y[i], want[i], 1e-5) << i;
    // Latency is the delay; the tail is the 60 dB decay plus the delay, and the graph's total
    // follows the share.
    EXPECT_EQ(ref<float>(echo.addr() + kInstLatency), float(d));
    EXPECT_NEAR(echo.tail(), -3.0f * d / std::log10(0.5f) + d, 1e-2);
    EXPECT_FLOAT_EQ(echo.graph_tail(), echo.tail());
}

TEST_F(DelayEffects, EchoTailStaysFiniteForFeedbackWithoutDecay) {
    for (float g : {1.0f, -1.0f, 0.999f}) {
        Echo echo(engine, 400 / 48000.0f, g, 400);
        Context ctx;
        for (int b = 0; b < 3; b++) f_002d0b40(echo.addr(), ctx.addr(), 0, 0, gsp());
        EXPECT_TRUE(std::isfinite(echo.tail())) << g;
        EXPECT_GT(echo.tail(), 400.0f) << g;
        EXPECT_LE(echo.tail(), 30.0f * 48000.0f) << g;
    }
}

TEST_F(DelayEffects, EchoWithoutDelayPassesTheBlockThrough) {
    Echo echo(engine, 0.0f, 0.5f, 300);
    Context ctx;
    const auto x = noise(256, 9);
    std::copy(x.begin(), x.end(), ctx.in(0));
    const u32 in = load32(ctx.addr() + kCtxInput);
    f_002d0b40(echo.addr(), ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(load32(ctx.addr() + kCtxInput), in);  // records not swapped
    for (u32 i = 0; i < 256; i++) EXPECT_EQ(ctx.in(0)[i], x[i]);
    EXPECT_EQ(load32(echo.addr() + 72), 0u);
    EXPECT_EQ(echo.tail(), 0.0f);
}

TEST_F(DelayEffects, EchoDelayChangeCrossFadesAndTheLineGrowsToThePeak) {
    Echo echo(engine, 300 / 48000.0f, 0.0f, 300);
    Context ctx;
    f_002d0b40(echo.addr(), ctx.addr(), 0, 0, gsp());
    // The delay rises past the line: the length update grows it; falling back keeps the peak.
    ref<float>(echo.addr() + 56) = 900 / 48000.0f;
    f_002c7020(echo.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(echo.line().length, 900);
    ref<float>(echo.addr() + 56) = 400 / 48000.0f;
    f_002c7020(echo.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(echo.line().length, 900);
    // Constant input: with the old tap at 300 and the new at 400 frames, the first 128 frames
    // of the next block blend from the old delayed signal to the new one.
    std::vector<float> x(256 * 8);
    for (size_t i = 0; i < x.size(); i++) x[i] = float(i);
    ref<float>(echo.addr() + 56) = 300 / 48000.0f;
    Echo fresh(engine, 300 / 48000.0f, 0.0f, 900);
    std::vector<float> y;
    for (size_t b = 0; b < 8; b++) {
        if (b == 4) ref<float>(fresh.addr() + 56) = 400 / 48000.0f;
        std::copy(x.begin() + 256 * b, x.begin() + 256 * (b + 1), ctx.in(0));
        f_002d0b40(fresh.addr(), ctx.addr(), 0, 0, gsp());
        y.insert(y.end(), ctx.in(0), ctx.in(0) + 256);
    }
    for (size_t t = 1024; t < 1024 + 128; t++) {
        const float r = 1.0f - float(t - 1024) / 128.0f;
        EXPECT_NEAR(y[t], x[t] + r * x[t - 300] + (1 - r) * x[t - 400], 1e-3) << t;
    }
    for (size_t t = 1024 + 128; t < y.size(); t++) EXPECT_EQ(y[t], x[t] + x[t - 400]) << t;
}

}  // namespace

namespace {

// Reverb instance over a real engine (its callback list takes the preparation request).
struct Reverb {
    std::vector<uint8_t> raw = std::vector<uint8_t>(1152 + 16, 0);
    alignas(16) uint8_t graph[128] = {};
    float creation[2] = {20.0f, 0.0f};
    u32 addr() { return (gaddr(raw.data()) + 15) & ~15u; }
    float& param(u32 k) { return ref<float>(addr() + 56 + 8 * k); }
    u32 state() { return load32(addr() + 1100); }
    Reverb(u32 engine, u32 channels) {
        store32(addr() + kInstEngine, engine);
        store32(addr() + kInstGraph, gaddr(graph));
        ref<u8>(addr() + kInstChannels) = u8(channels);
        EXPECT_EQ(lo32(f_002cd8a0(addr(), gaddr(creation), 0, 0, gsp())), 1u);
        param(0) = 1.0f, param(1) = 20.0f, param(2) = 1.0f;
    }
    // First block: the update; then the preparation the engine update would run; then the tail.
    void prepare(Context& ctx) {
        f_002d5b4c(addr(), ctx.addr(), 0, 0, gsp());
        EXPECT_EQ(state(), 2u);
        f_002c6e94(addr(), 0, 0, 0, gsp());
        EXPECT_EQ(state(), 3u);
    }
};

TEST_F(DelayEffects, ReverbImpulseResponseMatchesItsLfilterModel) {
    Reverb rv(engine, 1);
    Context ctx;
    rv.prepare(ctx);
    std::vector<float> x(256 * 40, 0.0f);
    x[0] = 1.0f, x[3000] = 0.5f;
    const auto y = run_blocks(ctx, x, [&] { f_002d5b4c(rv.addr(), ctx.addr(), 0, 0, gsp()); });
    EXPECT_EQ(rv.state(), 4u);
    // The model: each main line j is w = x - a w[-1] - p w[-len], out = m (w[-len] + q w[-len-1]);
    // their sum passes the output all-pass y = m' (g w + w[-D]), w = x - g w[-D].
    std::ostringstream script;
    script << "s=numpy.zeros(len(x))\n";
    for (u32 j = 0; j < 6; j++) {
        const u32 st = rv.addr() + 492 + 36 * j;
        const s32 len = ref<s32>(rv.addr() + 396 + 4 * j);
        ASSERT_GT(len, 256);
        script << "n=" << len << "\na=numpy.zeros(n+1); a[0]=1; a[1]=" << ref<float>(st + 16)
               << "; a[n]=" << ref<float>(st + 20)
               << "\nb=numpy.zeros(n+2); b[n]=1; b[n+1]=" << ref<float>(st + 24) << "\n"
               << "s+=" << ref<float>(st + 28) << "*scipy.signal.lfilter(b, a, x)\n";
    }
    const s32 d = ref<s32>(rv.addr() + 1080);
    script << "D=" << d << "\ng=" << ref<float>(rv.addr() + 80 + 16)
           << "\nm=" << ref<float>(rv.addr() + 80 + 20) << "\n"
           << "b=numpy.zeros(D+1); b[0]=g; b[D]=1\na=numpy.zeros(D+1); a[0]=1; a[D]=g\n"
           << "print(*(m*scipy.signal.lfilter(b, a, s)))\n";
    const auto want = numpy_reference({{"x", to_double(x)}}, script.str());
    ASSERT_EQ(want.size(), y.size());
    double top = 0, err = 0;
    for (size_t i = 0; i < y.size(); i++)
        top = std::max(top, std::fabs(want[i])), err = std::max(err, std::fabs(y[i] - want[i]));
    EXPECT_GT(top, 0.01);
    EXPECT_LT(err, 1e-5 + 1e-4 * top) << "largest error " << err;
    // The tail is finite, at least two decay times, and the graph's total follows it.
    const float tail = ref<float>(rv.addr() + kInstTailShare);
    EXPECT_TRUE(std::isfinite(tail));
    EXPECT_GE(tail, 2 * 48000.0f * rv.param(0));
    EXPECT_FLOAT_EQ(ref<float>(gaddr(rv.graph) + kGraphTail), tail);
}

TEST_F(DelayEffects, ReverbSilencedByAZeroDecayAndSpreadOverLayouts) {
    for (u32 channels : {2u, 6u, 8u}) {
        Reverb rv(engine, channels);
        Context ctx;
        rv.prepare(ctx);
        std::vector<float> x(256 * 6, 0.0f);
        x[0] = 1.0f;
        for (u32 b = 0; b < 6; b++) {
            for (u32 c = 0; c < channels; c++)
                std::copy(x.begin() + 256 * b, x.begin() + 256 * (b + 1), ctx.in(c));
            f_002d5b4c(rv.addr(), ctx.addr(), 0, 0, gsp());
        }
        // Extra channels are copies of line outputs; the LFE channel of 6 and 8 is silent.
        float energy = 0;
        for (u32 i = 0; i < 256; i++) energy += ctx.in(0)[i] * ctx.in(0)[i];
        EXPECT_GT(energy, 0.0f) << channels;
        if (channels > 4)
            for (u32 i = 0; i < 256; i++) ASSERT_EQ(ctx.in(channels - 1)[i], 0.0f) << channels;
        if (channels == 8)
            for (u32 i = 0; i < 256; i++) ASSERT_EQ(ctx.in(2)[i], ctx.in(6)[i]);
        // A decay of 0 silences the block in place and returns to state 0.
        rv.param(0) = 0.0f;
        for (u32 c = 0; c < channels; c++) std::fill(ctx.in(c), ctx.in(c) + 256, 1.0f);
        const u32 in = load32(ctx.addr() + kCtxInput);
        f_002d5b4c(rv.addr(), ctx.addr(), 0, 0, gsp());
        EXPECT_EQ(load32(ctx.addr() + kCtxInput), in);
        for (u32 c = 0; c < channels; c++)
            for (u32 i = 0; i < 256; i++) ASSERT_EQ(ctx.in(c)[i], 0.0f);
        EXPECT_EQ(rv.state(), 0u);
    }
}

TEST_F(DelayEffects, ReverbTailIsFiniteWhenTheLoopGainReachesOne) {
    Reverb rv(engine, 1);
    Context ctx;
    rv.prepare(ctx);
    ref<float>(rv.addr() + 468) = 1.0f;  // gain 0 of the main lines
    f_002b7aa0(rv.addr(), 0, 0, 0, gsp());
    const float tail = ref<float>(rv.addr() + kInstTailShare);
    EXPECT_TRUE(std::isfinite(tail));
    EXPECT_GT(tail, 0.0f);
}

TEST_F(DelayEffects, ReverbPreparationStopsWhenALineCannotGrow) {
    Reverb rv(engine, 1);
    Context ctx;
    f_002d5b4c(rv.addr(), ctx.addr(), 0, 0, gsp());
    ASSERT_EQ(rv.state(), 2u);
    // A larger room needs longer lines: with the allocator refusing, the state stays at 2.
    rv.param(1) = 90.0f;
    f_002d5b4c(rv.addr(), ctx.addr(), 0, 0, gsp());
    alloc.fail_at = alloc.calls;
    f_002c6e94(rv.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(rv.state(), 2u);
    alloc.fail_at = -1;
    f_002c6e94(rv.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(rv.state(), 3u);
}

}  // namespace

namespace {

// Modulated delay instance of variant B (one voice: base delay, depth, LFO rate) or C.
struct ModDelay {
    std::vector<uint8_t> raw = std::vector<uint8_t>(720, 0);
    u32 addr() { return (gaddr(raw.data()) + 15) & ~15u; }
    float& f(u32 off) { return ref<float>(addr() + off); }
    ModDelay(u32 engine, u32 state_at, u32 rate_at, u32 need) {
        store32(addr() + kInstEngine, engine);
        store32(addr() + state_at + 256, 1);     // channels
        store32(addr() + state_at + 260, 2048);  // W
        f(rate_at) = 48000.0f;
        EXPECT_GT(lo32(f_002b46c0(addr() + state_at, need, engine, 0, gsp())), 0u);
    }
};

TEST_F(DelayEffects, ModulatedDelayWithoutSweepMatchesAFeedbackCombModel) {
    const s32 base = 400;
    ModDelay md(engine, 80, 412, 4096);
    md.f(56) = base / 48000.0f, md.f(64) = 0.0f, md.f(72) = 1.0f;
    store32(md.addr() + 348, 2);  // running with copies that differ: a rebuild that fits
    store32(md.addr() + 428, 4096);
    store32(md.addr() + 436, 1);  // one voice
    md.f(416) = -1.0f;
    std::vector<float> x(256 * 12, 0.0f);
    x[0] = 1.0f, x[1000] = -0.25f;
    Context ctx;
    const u32 scratch = ctx.scratch_pointer();
    const auto y =
        run_blocks(ctx, x, [&] { EXPECT_EQ(lo32(f_002cf0f8(md.addr(), ctx.addr(), 0, 0, gsp())), 1u); });
    EXPECT_EQ(ctx.scratch_pointer(), scratch);
    EXPECT_EQ(load32(md.addr() + 348), 2u);
    // Feedback 0.5 one frame beyond the base delay, wet 0.5 at the base delay, dry 1, and the
    // output normalised by 1 / sqrt(1 - 0.5^2).
    std::ostringstream script;
    script << "B=" << base << "\nv=scipy.signal.lfilter([1.0], numpy.r_[1.0, numpy.zeros(B), -0.5], x)\n"
           << "print(*((v + 0.5*numpy.r_[numpy.zeros(B), v[:-B]]) / numpy.sqrt(1 - 0.25)))\n";
    const auto want = numpy_reference({{"x", to_double(x)}}, script.str());
    ASSERT_EQ(want.size(), y.size());
    for (size_t i = 0; i < y.size(); i++) ASSERT_NEAR(y[i], want[i], 1e-5) << i;
}

TEST_F(DelayEffects, ModulatedTapFollowsTheSweptDelayExactlyOnARamp) {
    // Variant C with one voice and no feedback: a linear input interpolates exactly, so the wet
    // part shows the delay the LFO sets frame by frame.
    ModDelay md(engine, 88, 616, 8192);
    store32(md.addr() + 56, 1);
    md.f(64) = 600 / 48000.0f, md.f(72) = 100 / 48000.0f, md.f(80) = 3.0f;
    md.f(632) = 1.0f, md.f(636) = 0.0f;
    store32(md.addr() + 640, 8192);
    store32(md.addr() + 356, 1);
    md.f(620) = md.f(64), md.f(624) = md.f(72), md.f(628) = md.f(80), store32(md.addr() + 648, 1);
    std::vector<float> x(256 * 16);
    for (size_t i = 0; i < x.size(); i++) x[i] = float(i) * 1e-3f;
    Context ctx;
    const auto y = run_blocks(ctx, x, [&] { f_002d7e78(md.addr(), ctx.addr(), 0, 0, gsp()); });
    const float inc = 3.0f / 48000.0f * 2.0f * float(M_PI);
    float phase = 0.0f;
    for (size_t b = 0; b < 16; b++) {
        for (size_t z = 0; z < 256; z++) {
            const size_t t = 256 * b + z;
            const float delay = 600.0f + 100.0f * (std::sin(phase + float(z) * inc) + 1.0f);
            if (float(t) > delay + 1) ASSERT_NEAR(y[t] - x[t], (float(t) - delay) * 1e-3f, 2e-4) << t;
        }
        phase += inc * 256.0f;
        if (phase / float(2 * M_PI) > 1.0f) phase -= float(int(phase / float(2 * M_PI))) * float(2 * M_PI);
    }
}

TEST_F(DelayEffects, ModulatedDelayWaitsForStorageWhenTheNeedGrows) {
    ModDelay md(engine, 80, 412, 1024);
    md.f(56) = 400 / 48000.0f, md.f(64) = 0.0f, md.f(72) = 1.0f;
    store32(md.addr() + 348, 1), store32(md.addr() + 428, 1024), store32(md.addr() + 436, 1);
    md.f(416) = md.f(56), md.f(420) = md.f(64), md.f(424) = md.f(72);
    Context ctx;
    f_002cf0f8(md.addr(), ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(load32(md.addr() + 348), 2u);
    // A longer base delay than the storage holds: the rebuild waits (state 0) and the old voice
    // keeps playing; a rate change alone rebuilds.
    md.f(56) = 2000 / 48000.0f;
    f_002cf0f8(md.addr(), ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(load32(md.addr() + 348), 0u);
    EXPECT_EQ(ref<u32>(md.addr() + 80 + 8), 400u);  // voice 0 base
    store32(md.addr() + 348, 2);
    md.f(416) = md.f(56) = 400 / 48000.0f;
    md.f(72) = 2.0f;
    f_002cf0f8(md.addr(), ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(load32(md.addr() + 348), 2u);
    EXPECT_FLOAT_EQ(md.f(424), 2.0f);
}

TEST_F(DelayEffects, VoiceInstallerBoundsTheTapSpeedAndNormalisesFeedback) {
    ModDelay md(engine, 80, 412, 1024);
    float staged[14] = {};
    auto* v = reinterpret_cast<u32*>(staged);
    staged[0] = 0.5f, staged[1] = -0.6f, v[2] = 500, staged[3] = 0.01f, v[4] = 200, staged[5] = 0.25f;
    staged[7] = 0.5f, staged[8] = 0.3f, v[9] = 600, staged[10] = 0.001f, v[11] = 100, staged[12] = 1.0f;
    f_002b87d8(md.addr() + 80, 2, gaddr(staged), fbits(0.7f), gsp());
    const u32 s = md.addr() + 80;
    EXPECT_EQ(load32(s + 16), 50u);  // 200 x 0.01 > 0.5: depth 0.5 / 0.01
    EXPECT_EQ(load32(s + 28 + 16), 100u);
    EXPECT_FLOAT_EQ(ref<float>(s + 24), 0.25f);  // running phase from the initial phase
    EXPECT_FLOAT_EQ(ref<float>(s + 228), 0.7f);
    EXPECT_EQ(load32(s + 240), 2u);
    EXPECT_NEAR(ref<float>(s + 236), 1.0 / std::sqrt(1.0 - 0.36), 1e-6);
}

}  // namespace
