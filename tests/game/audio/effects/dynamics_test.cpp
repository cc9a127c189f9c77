// The dynamics processors' detector and block routine against a reference computed here in
// double precision: envelope, static curve above the threshold, attack and release smoothing,
// linked channels (smallest or largest gain) and a side-chain input.
#include <cmath>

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

}  // namespace
