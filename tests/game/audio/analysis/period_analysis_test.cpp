// The autocorrelation player's work block and plans, its autocorrelation against a direct sum,
// and the period search routines.
#include <cmath>

#include "../effects_test_util.h"

using namespace fxtest;

namespace {

class PeriodAnalysis : public testing::Test {
protected:
    CountingAllocator alloc;
    u32 engine = 0;
    void SetUp() override { engine = make_engine(alloc); }
};

struct Analyser {
    std::vector<uint8_t> raw = std::vector<uint8_t>(8192, 0);
    u32 addr() { return (gaddr(raw.data()) + 15) & ~15u; }
    u32& word(u32 off) { return ref<u32>(addr() + off); }
    float* table(u32 off) { return ptr<float>(addr() + word(off)); }
};

TEST_F(PeriodAnalysis, WorkBlockAndTablesAreCarvedAlignedAndApart) {
    RecordingAllocator recording;
    const u32 own = load32(engine + kEngAllocator);
    store32(engine + kEngAllocator, recording.addr());
    Analyser a;
    a.word(476) = 512, a.word(496) = 100, a.word(492) = 256, a.word(532) = 3;
    ref<u8>(a.addr() + kInstChannels) = 2;
    ASSERT_EQ(lo32(f_002b44d4(a.addr(), 0, 0, 0, gsp())), 1u);
    const u32 offs[4] = {a.word(576), a.word(580), a.word(584), a.word(588)};
    const u32 sizes[4] = {400, 400, 800, 1024};
    EXPECT_GE(offs[0], 656u);
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ((a.addr() + offs[i]) % 16, 0u) << i;
        if (i) EXPECT_GE(offs[i], offs[i - 1] + sizes[i - 1]) << i;
    }
    const u32 arrays[6] = {a.word(400), a.word(404), a.word(408), a.word(420), a.word(416), a.word(412)};
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(arrays[i] % 16, 0u) << i;
    EXPECT_GE(a.word(408), a.word(404) + 4 * 512 + 8);  // the window table follows its array
    EXPECT_GE(a.word(420), a.word(408) + 4 * 512);
    EXPECT_GE(a.word(416), a.word(420) + 4 * 514);
    EXPECT_GE(a.word(412), a.word(416) + 4 * 272);
    EXPECT_GE(a.word(424), a.word(412) + 4 * 264);
    EXPECT_EQ(a.word(516), 514u);
    EXPECT_EQ(a.word(524), 8u);
    // The history blocks of every channel fit behind the carved arrays.
    ASSERT_EQ(recording.allocations.size(), 1u);
    EXPECT_EQ(recording.allocations[0].align, 16u);
    EXPECT_GE(a.word(396) + recording.allocations[0].size, a.word(424) + 1024 * 3 * 2);
    // Carving also zeroes the block.
    EXPECT_EQ(ref<u32>(a.word(404)), 0u);
    recording.fail = true;
    Analyser b;
    b.word(476) = 512, b.word(496) = 100, b.word(492) = 256;
    EXPECT_EQ(lo32(f_002b44d4(b.addr(), 0, 0, 0, gsp())), 0u);
    store32(engine + kEngAllocator, own);
}

TEST_F(PeriodAnalysis, AutocorrelationMatchesADirectSum) {
    Analyser a;
    const u32 m = 256;
    a.word(476) = 512, a.word(492) = m, a.word(496) = 64;
    ASSERT_EQ(lo32(f_002b44d4(a.addr(), 0, 0, 0, gsp())), 1u);
    a.word(516) = 2 * m + 2;
    ASSERT_EQ(lo32(f_002bd164(a.addr(), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(ref<FftPlan>(a.word(428)).n, 256);  // N = 512 real samples
    EXPECT_EQ(ref<FftPlan>(a.word(436)).n, 256);  // 2M + 2 rounds down to 2M real samples
    // The normalisation table as the constructor fills it: 1 / (M - k).
    for (u32 k = 0; k < m; k++) a.table(588)[k] = 1.0f / float(m - k);
    // The round-trip scale of the plan.
    std::vector<float> one(2 * m + 2, 0.0f);
    one[0] = 1.0f;
    f_002bda4c(a.word(436), gaddr(one.data()), 0, 0, gsp());
    f_002bd1e8(a.word(436), gaddr(one.data()), 0, 0, gsp());
    const float scale = one[0];
    const auto x = noise(m, 17);
    std::vector<float> buf(2 * m + 2, 0.0f);
    std::copy(x.begin(), x.end(), buf.begin());
    f_002bdb5c(a.addr(), gaddr(buf.data()), 0, 0, gsp());
    for (u32 k = 0; k < m; k++) {
        double sum = 0;
        for (u32 j = 0; j + k < m; j++) sum += double(x[j]) * x[j + k];
        ASSERT_NEAR(buf[k], scale * sum / (m - k), 2e-4 * std::fabs(scale)) << k;
    }
}

TEST_F(PeriodAnalysis, SearchPicksTheBestHarmonicScore) {
    Analyser a;
    a.word(456) = 20, a.word(496) = 60;
    std::vector<float> p(400, 0.0f), score(60, 1.0f);
    // Energy at multiples of 37: the search with three harmonics prefers 37 over its neighbours.
    for (u32 k = 37; k < 400; k += 37) p[k] = 1.0f;
    EXPECT_EQ(lo32(f_002bb508(a.addr(), gaddr(p.data()), 3, gaddr(score.data()), gsp())), 37u);
    // Scores weigh the candidates: a zero score at 37 moves the choice.
    score[37] = 0.0f;
    EXPECT_NE(lo32(f_002bb508(a.addr(), gaddr(p.data()), 3, gaddr(score.data()), gsp())), 37u);
    // No harmonics: every score is zero and the lower bound stands; empty range answers it too.
    EXPECT_EQ(lo32(f_002bb508(a.addr(), gaddr(p.data()), 0, gaddr(score.data()), gsp())), 20u);
    a.word(456) = 60;
    EXPECT_EQ(lo32(f_002bb508(a.addr(), 0, 3, 0, gsp())), 60u);
}

TEST_F(PeriodAnalysis, WeightTablesPeakAtTheirPeriods) {
    Analyser a;
    a.word(496) = 40, a.word(456) = 10, a.word(552) = 25;
    ref<float>(a.addr() + 384) = 0.01f;
    a.word(580) = 1024, a.word(584) = 2048;
    f_002b8640(a.addr(), 30, 0, 0, gsp());
    const float* fresh = a.table(584);
    EXPECT_NEAR(fresh[30], 1.0f, 1e-6);
    for (u32 i = 1; i < 80; i++) EXPECT_EQ(fresh[i] >= fresh[i - 1], i <= 30) << i;
    EXPECT_NEAR(fresh[25], fresh[35], 1e-6);  // symmetric around the period
    f_002b8700(a.addr(), 0, 0, 0, gsp());
    const float* previous = a.table(580);
    for (u32 k = 0; k < 10; k++) EXPECT_EQ(previous[k], 0.0f);
    EXPECT_NEAR(previous[25], 1.0f, 1e-6);
    EXPECT_NEAR(previous[20], previous[30], 1e-6);
    EXPECT_LT(previous[39], previous[30]);
}

TEST_F(PeriodAnalysis, AlignmentStepsWholePeriodsBelowTheBound) {
    Analyser a;
    a.word(496) = 100, a.word(472) = 4;
    ref<float>(a.addr() + 312) = 1000.0f;
    struct Case {
        u8 mode;
        u32 period, position, aligned, start;
    } cases[] = {
        {0, 30, 10, 70, 10},     // v = 3 exactly: two periods
        {0, 36, 10, 82, 10},     // v = 2.5: two periods
        {1, 30, 10, 80, 20},     // v = (100 - 30 + 10) / 30 = 2.67: from a - b
        {0, 30, 150, 150, 150},  // past the bound: no whole period
    };
    for (const auto& c : cases) {
        ref<u8>(a.addr() + 650) = c.mode;
        const float t = asf(lo32(f_002b8f58(a.addr(), c.period, c.position, 0, gsp())));
        EXPECT_EQ(a.word(640), c.aligned) << c.period << "," << c.position;
        EXPECT_FLOAT_EQ(t, float(c.start * 4 + 2) / 1000.0f);
    }
}

}  // namespace
