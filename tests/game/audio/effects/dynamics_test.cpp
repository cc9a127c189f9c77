// The dynamics processors' detector and block routine against a reference computed here in
// double precision: envelope, static curve above the threshold, attack and release smoothing,
// linked channels (smallest or largest gain) and a side-chain input.
#include <algorithm>
#include <cmath>
#include <vector>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

struct Context {
    uint8_t* raw = static_cast<uint8_t*>(std::aligned_alloc(128, 32768));
    uint8_t* buffers = static_cast<uint8_t*>(std::aligned_alloc(128, 2 * 8 * 1024));
    ChannelRecord records[2] = {};
    Context() {
        std::memset(raw, 0, 32768);
        std::memset(buffers, 0, 2 * 8 * 1024);
        for (int k = 0; k < 2; k++) {
            records[k].data = gaddr(buffers + k * 8 * 1024);
            records[k].stride = 256;
        }
        store32(addr() + kCtxInput, gaddr(&records[0]));
        store32(addr() + kCtxOutput, gaddr(&records[1]));
    }
    ~Context() {
        std::free(raw);
        std::free(buffers);
    }
    u32 addr() { return gaddr(raw); }
    float* in(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxInput), c)); }
    float* out(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxOutput), c)); }
};

struct Settings {
    float threshold, exponent;
    s32 attack, release;
    bool linked;
    float rate = 48000.0f;
};

// The detector as the routines see it, 96 bytes.
struct Detector {
    alignas(16) u8 bytes[96] = {};
    u32 addr() { return gaddr(bytes); }
    void set(const Settings& s) {
        StackArgs st(gsp(), {u32(s.release), s.linked ? 1u : 0u, fbits(s.rate)});
        f_002b8900(addr(), fbits(s.threshold), fbits(s.exponent), u32(s.attack), st.sp);
    }
    float coefficient() { return ref<float>(addr()); }
};

// The reference: one processor's state in double precision.
struct Reference {
    Settings s;
    double a = 0, a1 = 0, a2 = 0;
    double env[8] = {}, smoothed[8] = {};
    explicit Reference(const Settings& st) : s(st) {
        const double t = s.attack / double(s.rate) * 1000.0 > 50.0 ? 0.05 * s.rate : double(s.attack);
        a = std::pow(0.1, 1.0 / t);
        a1 = std::pow(0.1, 1.0 / s.attack);
        a2 = std::pow(0.1, 1.0 / s.release);
    }
    double gain(double e) const { return e > s.threshold ? std::pow(e / s.threshold, s.exponent) : 1.0; }
    void smooth(std::vector<double>& g, double& y) const {
        for (double& x : g) {
            const double k = x < y ? a1 : a2;
            y = (1.0 - k) * x + k * y;
            x = y;
        }
    }
    // One block: `detect` are the detector inputs, `in` the processed input; answers the output.
    std::vector<std::vector<double>> block(const std::vector<std::vector<float>>& detect,
                                           const std::vector<std::vector<float>>& in, int mode) {
        const size_t n = in.size();
        std::vector<std::vector<double>> g(n, std::vector<double>(256));
        for (size_t c = 0; c < n; c++)
            for (size_t i = 0; i < 256; i++) {
                env[c] = std::fabs(detect[c][i]) * (1.0 - a) + env[c] * a;
                g[c][i] = gain(env[c]);
            }
        if (s.linked) {
            std::vector<double> shared = g[0];
            for (size_t c = 1; c < n; c++)
                for (size_t i = 0; i < 256; i++)
                    shared[i] = mode == 0 ? std::min(shared[i], g[c][i]) : std::max(shared[i], g[c][i]);
            smooth(shared, smoothed[n - 1]);
            for (size_t c = 0; c < n; c++) g[c] = shared;
        } else {
            for (size_t c = 0; c < n; c++) smooth(g[c], smoothed[c]);
        }
        for (size_t c = 0; c < n; c++)
            for (size_t i = 0; i < 256; i++) g[c][i] *= in[c][i];
        return g;
    }
};

// A loud burst, then quiet: crosses the threshold both ways within the blocks.
float signal(u32 c, u32 t) {
    const double level = (t / 300) % 3 == 1 ? 0.9 : 0.05 + 0.1 * c;
    return float(level * std::sin(0.07 * t + c));
}

void expect_block(const std::vector<std::vector<double>>& want, Context& ctx, size_t n, u32 block) {
    for (size_t c = 0; c < n; c++)
        for (u32 i = 0; i < 256; i++)
            ASSERT_NEAR(ctx.in(u32(c))[i], want[c][i], 2e-5 + 1e-4 * std::fabs(want[c][i]))
                << "block " << block << " channel " << c << " sample " << i;
}

TEST(Dynamics, BlocksFollowTheReferenceUnlinkedAndLinked) {
    audiotest::ensure_environment();
    struct Case {
        Settings s;
        int mode;
    } cases[] = {
        {{0.2f, -0.6f, 48, 2400, false}, 0},  // compressor, separate channels
        {{0.2f, -0.6f, 48, 2400, true}, 0},   // linked: the smallest gain
        {{0.3f, 0.5f, 4800, 480, true}, 1},   // expander, long attack: the largest gain
        {{0.1f, -0.9f, 1, 1, false}, 0},      // one-sample times
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.s.threshold << " linked " << c.s.linked);
        Detector d;
        d.set(c.s);
        Reference r(c.s);
        EXPECT_NEAR(d.coefficient(), r.a, 1e-6);
        const u32 n = 3;
        for (u32 b = 0; b < 8; b++) {
            Context ctx;
            std::vector<std::vector<float>> in(n, std::vector<float>(256));
            for (u32 ch = 0; ch < n; ch++)
                for (u32 i = 0; i < 256; i++) ctx.in(ch)[i] = in[ch][i] = signal(ch, 256 * b + i);
            const auto want = r.block(in, in, c.mode);
            StackArgs st(gsp(), {0, u32(c.mode)});
            f_002cf290(d.addr(), ctx.addr(), n, 0, st.sp);
            expect_block(want, ctx, n, b);
        }
    }
}

TEST(Dynamics, ASideChainDrivesTheGainsAndIsConsumed) {
    audiotest::ensure_environment();
    const Settings s{0.2f, -0.7f, 24, 960, false};
    Detector d;
    d.set(s);
    Reference r(s);
    // The side-chain input port with its connection buffer of two channels.
    const u32 channels = 2;
    const u32 lock_at = connection_lock_offset(channels);
    std::vector<uint8_t> raw(lock_at + 64 + 32);
    const u32 buffer = (gaddr(raw.data()) + 31) & ~31u;
    f_002941a8(buffer + lock_at, 0, 0, 0, gsp());
    alignas(8) u8 port[36] = {};
    store32(gaddr(port) + kPortBuffer, buffer);
    port[kPortChannels] = channels;
    store32(gaddr(port) + kPortList, 0x1234);  // something is connected
    for (u32 b = 0; b < 4; b++) {
        Context ctx;
        std::vector<std::vector<float>> in(channels, std::vector<float>(256)), side = in;
        for (u32 ch = 0; ch < channels; ch++)
            for (u32 i = 0; i < 256; i++) {
                ctx.in(ch)[i] = in[ch][i] = 0.5f;
                ref<float>(buffer + 1024 * ch + 4 * i) = side[ch][i] = signal(ch, 256 * b + i);
            }
        const auto want = r.block(side, in, 0);
        StackArgs st(gsp(), {0, 0});
        f_002cf290(d.addr(), ctx.addr(), channels, gaddr(port), st.sp);
        expect_block(want, ctx, channels, b);
        for (u32 i = 0; i < channels * 256; i++) ASSERT_EQ(ref<float>(buffer + 4 * i), 0.0f) << i;
        EXPECT_EQ(port[kPortByte21], 0);
    }
}

TEST(Dynamics, ClearingTheEnvelopesKeepsTheSmoothedGains) {
    audiotest::ensure_environment();
    Detector d;
    for (u32 k = 1; k < 24; k++) ref<float>(d.addr() + 4 * k) = float(k);
    f_002b4ba0(d.addr(), 0, 0, 0, gsp());
    for (u32 k = 1; k < 9; k++) EXPECT_EQ(ref<float>(d.addr() + 4 * k), 0.0f);
    for (u32 k = 9; k < 24; k++) EXPECT_EQ(ref<float>(d.addr() + 4 * k), float(k));
}

// ---- the three processor types ----

// A processor instance: channel count at +50, parameters at +56 (+20 points at them).
struct Processor {
    alignas(16) u8 bytes[512] = {};
    u32 detector, copies, active;
    Processor(u32 detector_at, u32 copies_at, u32 active_at, u32 channels, float rate, u32 rate_at)
        : detector(addr() + detector_at), copies(addr() + copies_at), active(addr() + active_at) {
        store32(addr() + kInstParams, addr() + 56);
        bytes[kInstChannels] = u8(channels);
        ref<float>(addr() + rate_at) = rate;
    }
    u32 addr() { return gaddr(bytes); }
    void param(u32 k, float v) { ref<float>(addr() + 56 + 8 * k) = v; }
    void param_word(u32 k, u32 v) { store32(addr() + 56 + 8 * k, v); }
    float param(u32 k) { return ref<float>(addr() + 56 + 8 * k); }
    u32 detector_word(u32 at) { return load32(detector + at); }
    float detector_float(u32 at) { return ref<float>(detector + at); }
};

Processor fixed_curve(u32 channels) { return Processor(124, 220, 236, channels, 48000.0f, 232); }
Processor ratio_type(u32 channels) { return Processor(140, 236, 260, channels, 48000.0f, 256); }

void fill_blocks(Context& ctx, u32 channels, u32 block) {
    for (u32 ch = 0; ch < channels; ch++)
        for (u32 i = 0; i < 256; i++) ctx.in(ch)[i] = signal(ch, 256 * block + i) * (ch == 1 ? 0.3f : 1.0f);
}

// Each type's process operation is its detector update followed by the block routine with the
// type's link mode: compared with those two steps run by hand on a second detector.
TEST(DynamicsProcessors, ProcessIsTheUpdateThenTheBlockWithTheTypesLinkMode) {
    audiotest::ensure_environment();
    struct Case {
        const char* name;
        u32 process;
        bool ratio;
        std::vector<float> params;  // the link switch is set to 1 separately
        float threshold_db, exponent, attack_s, release_s;
        u32 mode;
    } cases[] = {
        {"fixed curve", 0x002cf884, false, {-12.0f, 0.2f}, -12.0f, -1.0f, 0.001f, 0.2f, 0},
        {"ratio up", 0x002cf97c, true, {-20.0f, 2.0f, 0.004f, 0.3f}, -20.0f, 1.0f, 0.004f, 0.3f, 1},
        {"ratio down", 0x002cfac8, true, {-18.0f, 4.0f, 0.002f, 0.1f}, -18.0f, 0.25f - 1.0f, 0.002f, 0.1f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 channels = 2;
        Processor p = c.ratio ? ratio_type(channels) : fixed_curve(channels);
        for (u32 k = 0; k < c.params.size(); k++) p.param(k, c.params[k]);
        const u32 link = c.ratio ? 4 : 2;
        p.param_word(link, 1);
        Detector d;
        const float rate = 48000.0f;
        d.set({float(std::pow(10.0, double(c.threshold_db / 20.0f))), c.exponent,
               s32(std::lround(rate * c.attack_s)), s32(std::lround(rate * c.release_s)), true, rate});
        for (u32 b = 0; b < 3; b++) {
            Context mine, want;
            fill_blocks(mine, channels, b);
            fill_blocks(want, channels, b);
            EXPECT_EQ(lo32(call_ind(img(c.process), p.addr(), mine.addr(), 0, 0, gsp())), 1u);
            StackArgs st(gsp(), {0, c.mode});
            f_002cf290(d.addr(), want.addr(), channels, 0, st.sp);
            for (u32 ch = 0; ch < channels; ch++)
                for (u32 i = 0; i < 256; i++)
                    ASSERT_EQ(mine.in(ch)[i], want.in(ch)[i])
                        << "block " << b << " channel " << ch << " " << i;
        }
        EXPECT_NEAR(p.detector_float(68), std::pow(10.0, c.threshold_db / 20.0), 1e-6);
        EXPECT_EQ(p.detector_float(72), c.exponent);
        EXPECT_EQ(ref<u8>(p.detector + 92), 1u) << "linked";
        EXPECT_EQ(load32(p.active), 1u);
        for (u32 k = 0; k < c.params.size(); k++) EXPECT_EQ(ref<float>(p.copies + 4 * k), c.params[k]) << k;
    }
}

// Times become sample counts rounded half away from zero; a release (and a ratio type's
// attack) of 0 samples becomes 1; a ratio type's threshold below its floor is raised and
// written back; the fixed curve clamps its release.
TEST(DynamicsProcessors, DetectorUpdatesRoundClampAndRaise) {
    audiotest::ensure_environment();
    {
        Processor p = fixed_curve(1);
        p.param(0, -6.0f);
        p.param(1, 0.0f);
        f_002c07d8(p.addr(), fbits(1000.0f), 0, 0, gsp());
        EXPECT_EQ(p.detector_word(76), 1u) << "1 ms at 1000 Hz";
        EXPECT_EQ(p.detector_word(80), 1u) << "a release of 0 samples becomes 1";
        p.param(1, 1.0e6f);
        f_002c07d8(p.addr(), fbits(1000.0f), 0, 0, gsp());
        EXPECT_EQ(p.detector_word(80), 10000u) << "the longest release";
        p.param(1, -3.0f);
        f_002c07d8(p.addr(), fbits(1000.0f), 0, 0, gsp());
        EXPECT_EQ(p.detector_word(80), 1u) << "below 0: the shortest release";
        p.param(1, 0.0125f);
        f_002c07d8(p.addr(), fbits(1000.0f), 0, 0, gsp());
        EXPECT_EQ(p.detector_word(80), 13u) << "12.5 samples round away from zero";
    }
    for (u32 update : {0x002c0a44u, 0x002c0ba0u}) {
        Processor p = ratio_type(1);
        p.param(0, -200.0f);
        p.param(1, 2.0f);
        p.param(2, 0.0f);
        p.param(3, 0.0015f);
        call_ind(img(update), p.addr(), fbits(1000.0f), 0, 0, gsp());
        EXPECT_EQ(p.param(0), -96.0f) << "the threshold floor is written back";
        EXPECT_NEAR(p.detector_float(68), std::pow(10.0, -96.0 / 20.0), 1e-9);
        EXPECT_EQ(p.detector_word(76), 1u) << "an attack of 0 samples becomes 1";
        EXPECT_EQ(p.detector_word(80), 2u) << "1.5 samples round away from zero";
        EXPECT_EQ(p.detector_float(72), update == 0x002c0a44u ? 1.0f : -0.5f);
    }
}

// A threshold at or above 0 dB (or a ratio type's ratio at or below 1) leaves the block as it is,
// does not swap the records, and on leaving an active state clears the envelopes but not the
// smoothed gains; the copies keep the values seen.
TEST(DynamicsProcessors, BypassLeavesTheBlockAndClearsOnlyTheEnvelopes) {
    audiotest::ensure_environment();
    struct Case {
        u32 process;
        bool ratio;
        float threshold, ratio_value;
    } cases[] = {{0x002cf884, false, 0.0f, 0},     {0x002cf884, false, 3.0f, 0},
                 {0x002cf97c, true, 0.0f, 2.0f},   {0x002cf97c, true, -20.0f, 1.0f},
                 {0x002cfac8, true, -20.0f, 0.5f}, {0x002cfac8, true, 6.0f, 4.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.process << std::dec << " " << c.threshold);
        Processor p = c.ratio ? ratio_type(1) : fixed_curve(1);
        p.param(0, c.threshold);
        if (c.ratio) p.param(1, c.ratio_value);
        store32(p.active, 1);
        for (u32 k = 0; k < 16; k++) ref<float>(p.detector + 4 + 4 * k) = 0.25f;
        Context ctx;
        fill_blocks(ctx, 1, 1);
        const u32 in_record = load32(ctx.addr() + kCtxInput);
        std::vector<float> before(ctx.in(0), ctx.in(0) + 256);
        EXPECT_EQ(lo32(call_ind(img(c.process), p.addr(), ctx.addr(), 0, 0, gsp())), 1u);
        EXPECT_EQ(load32(ctx.addr() + kCtxInput), in_record) << "records not swapped";
        EXPECT_TRUE(std::equal(before.begin(), before.end(), ctx.in(0)));
        EXPECT_EQ(load32(p.active), 0u);
        for (u32 k = 0; k < 8; k++) EXPECT_EQ(ref<float>(p.detector + 4 + 4 * k), 0.0f) << "envelope " << k;
        for (u32 k = 8; k < 16; k++) EXPECT_EQ(ref<float>(p.detector + 4 + 4 * k), 0.25f) << "smoothed " << k;
        EXPECT_EQ(ref<float>(p.copies), c.threshold);
        if (c.ratio) EXPECT_EQ(ref<float>(p.copies + 4), c.ratio_value);
    }
}

// The detector is computed again only when a parameter differs from its copy.
TEST(DynamicsProcessors, UnchangedParametersKeepTheDetectorSettings) {
    audiotest::ensure_environment();
    Processor p = fixed_curve(1);
    p.param(0, -10.0f);
    p.param(1, 0.1f);
    Context first;
    fill_blocks(first, 1, 0);
    f_002cf884(p.addr(), first.addr(), 0, 0, gsp());
    ref<float>(p.detector + 68) = 0.5f;  // marks the settings
    Context second;
    fill_blocks(second, 1, 1);
    f_002cf884(p.addr(), second.addr(), 0, 0, gsp());
    EXPECT_EQ(p.detector_float(68), 0.5f) << "nothing changed: kept";
    p.param_word(2, 1);  // the link switch, compared as a word
    Context third;
    fill_blocks(third, 1, 2);
    f_002cf884(p.addr(), third.addr(), 0, 0, gsp());
    EXPECT_NEAR(p.detector_float(68), std::pow(10.0, -0.5), 1e-6) << "recomputed";
    EXPECT_EQ(ref<u8>(p.detector + 92), 1u);
}

// With the side-chain switch set the detector listens to the input port: an empty connection
// leaves a loud block at unity gain, where the processed signal alone would be limited.
TEST(DynamicsProcessors, TheSideChainSwitchSelectsTheInputPort) {
    audiotest::ensure_environment();
    for (u32 side : {0u, 1u}) {
        Processor p = fixed_curve(1);
        p.param(0, -30.0f);
        p.param(1, 0.05f);
        ref<u8>(p.addr() + 80) = u8(side);  // the slot after the last numeric parameter
        for (u32 k = 0; k < 8; k++) ref<float>(p.detector + 36 + 4 * k) = 1.0f;  // as constructed
        float last = 0;
        for (u32 b = 0; b < 4; b++) {
            Context ctx;
            for (u32 i = 0; i < 256; i++) ctx.in(0)[i] = 0.8f;
            f_002cf884(p.addr(), ctx.addr(), 0, 0, gsp());
            last = ctx.in(0)[255];
        }
        if (side)
            EXPECT_NEAR(last, 0.8f, 1e-4) << "nothing on the side chain";
        else
            EXPECT_LT(last, 0.1f) << "limited towards the threshold";
    }
}

}  // namespace
