// The splicing effect's match search (grid and hill-climb over correlation / energy), its
// running energy, input capture, output splice and the bypass, flush and drain modes of its
// render function.
#include <cmath>

#include "../effects_test_util.h"

using namespace fxtest;

namespace {

constexpr u32 kRecords = 160;

struct Splicer {
    std::vector<uint8_t> raw = std::vector<uint8_t>(512, 0);
    std::vector<std::vector<float>> windows, runs;
    std::vector<float> analysis;
    s32 n;
    u32 addr() { return (gaddr(raw.data()) + 15) & ~15u; }
    u32 rec(u32 i) { return addr() + kRecords + 28 * i; }
    s32& word(u32 off) { return ref<s32>(addr() + off); }
    Splicer(s32 window, s32 step, u32 channels, u32 linked) : n(window) {
        word(92) = s32(channels), word(96) = s32(linked), word(100) = window, word(108) = step;
        store16(addr() + 144, kRecords);
        ref<float>(addr() + 80) = 1.0f;
        windows.resize(channels, std::vector<float>(2 * window));
        runs.resize(channels, std::vector<float>(3 * window));
        analysis.resize(2 * window);
        store32(addr() + 56, gaddr(analysis.data())), store32(addr() + 60, gaddr(analysis.data() + window));
        for (u32 i = 0; i < channels; i++) {
            store32(rec(i) + 4, gaddr(windows[i].data()));
            store32(rec(i) + 8, gaddr(windows[i].data() + window));
            store32(rec(i) + 12, gaddr(runs[i].data()));
        }
    }
    float* w(u32 i, u32 k) { return windows[i].data() + n * k; }
    s32& fill(u32 i) { return ref<s32>(rec(i) + 20); }
    s32& read(u32 i) { return ref<s32>(rec(i) + 24); }
};

class Splicing : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

float periodic(s32 k, float period) {
    const float a = 2 * float(M_PI) * float(k) / period;
    return std::sin(a) + 0.4f * std::sin(3 * a + 0.5f) + 0.2f * std::cos(7 * a);
}

TEST_F(Splicing, SearchFindsThePeriodOfARepeatingSignal) {
    struct Case {
        s32 n, g;
        float period;
    } cases[] = {{256, 16, 200}, {256, 16, 173}, {256, 5, 131}, {64, 100, 40}, {128, 7, 127}};
    for (const auto& c : cases) {
        Splicer sp(c.n, c.g, 1, 0);
        for (s32 k = 0; k < 2 * c.n; k++) sp.windows[0][k] = periodic(k, c.period);
        const s32 x = s32(lo32(f_002cad68(sp.addr(), gaddr(sp.w(0, 0)), gaddr(sp.w(0, 1)), 0, gsp())));
        // The measure (correlation over the candidate's energy), computed here in double: the
        // answer is a local maximum of it next to the period.
        const float* z = sp.windows[0].data();
        auto measure = [&](s32 at) {
            double corr = 0, energy = 0;
            for (s32 j = 0; j < c.n; j++)
                corr += double(z[j]) * z[at + j], energy += double(z[at + j]) * z[at + j];
            return corr / energy;
        };
        EXPECT_NEAR(x, c.period, 2) << "N " << c.n << " step " << c.g;
        if (x > c.n / 2) EXPECT_GE(measure(x), measure(x - 1)) << x;
        if (x < c.n - 1) EXPECT_GE(measure(x), measure(x + 1)) << x;
    }
}

TEST_F(Splicing, SearchOfSilenceAnswersHalfTheWindow) {
    Splicer sp(96, 8, 1, 0);
    EXPECT_EQ(lo32(f_002cad68(sp.addr(), gaddr(sp.w(0, 0)), gaddr(sp.w(0, 1)), 0, gsp())), 48u);
    // A step below 1 is taken as 1 instead of dividing by it.
    sp.word(108) = 0;
    EXPECT_EQ(lo32(f_002cad68(sp.addr(), gaddr(sp.w(0, 0)), gaddr(sp.w(0, 1)), 0, gsp())), 48u);
}

TEST_F(Splicing, RunningEnergyEqualsTheDirectSum) {
    Splicer sp(64, 8, 1, 0);
    const auto v = noise(128, 3);
    std::copy(v.begin(), v.end(), sp.windows[0].begin());
    float record[3] = {};
    StackArgs st(gsp(), {gaddr(record)});
    for (s32 x : {40, 40, 45, 63, 33, 32, 50}) {
        const float e = asf(lo32(f_002cab7c(sp.addr(), gaddr(sp.w(0, 0)), gaddr(sp.w(0, 1)), u32(x), st.sp)));
        double want = 0;
        for (s32 k = x; k < x + 64; k++) want += double(v[k]) * v[k];
        EXPECT_NEAR(e, want, 1e-4) << x;
        EXPECT_EQ(ref<s32>(gaddr(record) + 4), x);
    }
}

TEST_F(Splicing, BypassLeavesTheBlockAlone) {
    Splicer sp(64, 8, 1, 0);
    Context ctx;
    const u32 in = load32(ctx.addr() + kCtxInput);
    ctx.in(0)[5] = 3.0f;
    EXPECT_EQ(lo32(f_002cbe54(sp.addr(), ctx.addr(), 0, 0, gsp())), 1u);
    EXPECT_EQ(load32(ctx.addr() + kCtxInput), in);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 256u);
    EXPECT_EQ(ctx.in(0)[5], 3.0f);
}

TEST_F(Splicing, CaptureFillsTheWindowsAndSumsLinkedChannels) {
    Splicer sp(64, 8, 2, 1);
    Context ctx;
    for (u32 c = 0; c < 2; c++)
        for (u32 i = 0; i < 256; i++) ctx.in(c)[i] = float(i + 1000 * c);
    // Mode 1 with too little input for a splice: 40 frames captured, nothing owed is produced.
    sp.word(128) = 1, sp.word(116) = 40, sp.word(124) = 0, sp.word(112) = 50;
    store32(ctx.addr() + kCtxFrames, 40);
    f_002cbe54(sp.addr(), ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(sp.word(112), 90);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 0u);
    for (u32 c = 0; c < 2; c++) {
        for (s32 i = 0; i < 14; i++) EXPECT_EQ(sp.w(c, 0)[50 + i], float(i + 1000 * c));
        for (s32 i = 0; i < 26; i++) EXPECT_EQ(sp.w(c, 1)[i], float(14 + i + 1000 * c));
    }
    for (s32 i = 0; i < 14; i++) EXPECT_EQ(sp.analysis[50 + i], float(2 * i + 1000));
    for (s32 i = 0; i < 26; i++) EXPECT_EQ(sp.analysis[64 + i], float(2 * (14 + i) + 1000));
}

TEST_F(Splicing, FlushAndDrainPassEveryFrameOnceAndInOrder) {
    // Two independent channels, a factor back at neutral: the owed frames in the runs, then the
    // buffered windows, then fresh input come out without gaps or repeats, and the effect returns
    // to bypass once empty.
    const s32 n = 64;
    Splicer sp(n, 8, 2, 0);
    float next[2] = {0, 0};
    for (u32 c = 0; c < 2; c++) {
        for (s32 i = 0; i < 20; i++) sp.runs[c][i] = next[c]++ + 1000 * c;
        sp.fill(c) = 20;
        for (s32 i = 0; i < n + 30; i++) sp.windows[c][i] = next[c]++ + 1000 * c;
    }
    sp.word(112) = n + 30;
    sp.word(128) = 2;
    Context ctx;
    std::vector<float> got[2];
    float fresh[2] = {next[0], next[1]};
    for (int block = 0; block < 8 && sp.word(128) != 0; block++) {
        const u32 frames = block < 3 ? 32 : 0;
        for (u32 c = 0; c < 2; c++)
            for (u32 i = 0; i < frames; i++) ctx.in(c)[i] = fresh[c]++ + 1000 * c;
        store32(ctx.addr() + kCtxFrames, frames);
        // What the request function leaves: ready frames and the wanted output.
        sp.word(124) = std::min(sp.fill(0), sp.fill(1));
        sp.word(116) = 48;
        f_002cbe54(sp.addr(), ctx.addr(), 0, 0, gsp());
        const u32 produced = load32(ctx.addr() + kCtxFrames);
        EXPECT_LE(produced, 48u);
        for (u32 c = 0; c < 2; c++) got[c].insert(got[c].end(), ctx.in(c), ctx.in(c) + produced);
    }
    EXPECT_EQ(sp.word(128), 0);
    for (u32 c = 0; c < 2; c++) {
        ASSERT_EQ(got[c].size(), size_t(fresh[c])) << c;
        for (size_t i = 0; i < got[c].size(); i++) ASSERT_EQ(got[c][i], float(i) + 1000 * c) << c << "," << i;
    }
}

TEST_F(Splicing, SpliceWithoutAMatchAppendsWholeWindowsWithinTheRun) {
    const s32 n = 32;
    struct Case {
        float factor;
        s32 fill, read, added;
    } cases[] = {{1.5f, 10, 4, n}, {0.5f, 10, 4, 2 * n}, {0.5f, 2 * n + 8, 0, n - 8}};
    for (const auto& c : cases) {
        Splicer sp(n, 4, 1, 0);
        ref<float>(sp.addr() + 80) = c.factor;
        for (s32 i = 0; i < 3 * n; i++) sp.runs[0][i] = -float(i);
        for (s32 i = 0; i < 2 * n; i++) sp.windows[0][i] = float(100 + i);
        sp.fill(0) = c.fill, sp.read(0) = c.read;
        StackArgs st(gsp(), {sp.rec(0), 0});
        f_002b6118(sp.addr(), gaddr(sp.w(0, 0)), gaddr(sp.w(0, 1)), gaddr(sp.runs[0].data()), st.sp);
        EXPECT_EQ(sp.read(0), 0);
        EXPECT_EQ(sp.fill(0), c.fill + c.added) << c.factor;
        // The owed frames moved to the start, the windows follow them.
        for (s32 i = 0; i < c.fill; i++) ASSERT_EQ(sp.runs[0][i], -float(c.read + i));
        for (s32 i = 0; i < c.added; i++) ASSERT_EQ(sp.runs[0][c.fill + i], float(100 + i));
    }
}

TEST_F(Splicing, StretchingFollowsTheFactorWithoutBreaks) {
    // The node as the graph drives it: before each block the request function is told the wanted
    // output and answers the input it needs; the render then consumes that input. A periodic
    // signal stretched or shortened comes out with the factor's length, and every splice lands on
    // a matching offset, so no step between neighbouring output frames is larger than the signal's
    // own steepest one (plus a little for the crossfade). A window pair can gain or lose at most
    // one period, so the factors stay within what a 37-frame period allows with N = 64.
    const float period = 37.0f;
    float steepest = 0.0f;
    for (s32 k = 0; k < 4000; k++)
        steepest = std::max(steepest, std::fabs(periodic(k + 1, period) - periodic(k, period)));
    for (float factor : {1.25f, 0.8f, 1.5f, 0.75f}) {
        const s32 n = 64;
        Splicer sp(n, 4, 1, 0);
        ref<float>(sp.addr() + 80) = 1.0f;
        ref<float>(sp.addr() + 84) = 1.0f;
        ref<float>(sp.addr() + 72) = factor;
        Context ctx;
        std::vector<float> out;
        s32 consumed = 0;
        for (int block = 0; block < 300; block++) {
            const u32 wanted = 96;
            const s32 need = s32(lo32(f_002b1e48(sp.addr(), ctx.addr(), 0, wanted, gsp())));
            ASSERT_GE(need, 0);
            ASSERT_LE(need, 256);
            for (s32 i = 0; i < need; i++) ctx.in(0)[i] = periodic(consumed + i, period);
            consumed += need;
            store32(ctx.addr() + kCtxFrames, u32(need));
            ASSERT_EQ(lo32(f_002cbe54(sp.addr(), ctx.addr(), 0, 0, gsp())), 1u);
            const u32 produced = load32(ctx.addr() + kCtxFrames);
            ASSERT_LE(produced, wanted);
            out.insert(out.end(), ctx.in(0), ctx.in(0) + produced);
        }
        ASSERT_GT(out.size(), 10u * n) << factor;
        // Length: what came out against what went in, allowing the frames held in the windows
        // and the output run (at most 2N + 3N).
        EXPECT_NEAR(double(out.size()), factor * double(consumed), 5.0 * n + 0.02 * consumed) << factor;
        float jump = 0.0f;
        for (size_t i = 1; i < out.size(); i++) jump = std::max(jump, std::fabs(out[i] - out[i - 1]));
        EXPECT_LE(jump, 1.3f * steepest) << factor;
    }
}

}  // namespace
