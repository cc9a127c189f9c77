// Numerical steps of the rhythm analysis: the reset by sample rate, local-mean removal, the
// grouping decision, the moving averages, the period consistency test, the phase search and
// the phase confidence, each against a direct computation in the test.
#include <cmath>
#include <limits>

#include "../audio_test_util.h"
#include "game/audio/analysis/rhythm_constants.h"

using namespace audiotest;
namespace f = rhythm::field;

namespace {

class RhythmSteps : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// A node with room for its fields and a phase weight table.
struct Node {
    std::vector<u32> words = std::vector<u32>(1024, 0);
    u32 addr() { return gaddr(words.data()); }
    float& fl(u32 o) { return ref<float>(addr() + o); }
    u32& w(u32 o) { return ref<u32>(addr() + o); }
    s32& s(u32 o) { return ref<s32>(addr() + o); }
    u8& b(u32 o) { return ref<u8>(addr() + o); }
};

float call_f(uint64_t r) { return asf(lo32(r)); }

TEST_F(RhythmSteps, ResetBySampleRate) {
    const struct {
        float rate;
        u32 hop;
        bool backward;
    } cases[] = {
        {96000, 512, false}, {88200, 512, true},  {64000, 256, false}, {48000, 256, false},
        {44100, 256, true},  {32000, 256, false}, {24000, 128, false}, {22050, 128, false},
        {11025, 64, false},  {8000, 64, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Node n;
        for (auto& x : n.words) x = 0xA5A5A5A5u;
        const u32 length = 256, highest = 200;
        n.w(f::kFunctionLength) = length;
        n.w(f::kHighestRate) = highest;
        n.fl(f::kOutputRate) = 120.0f;
        n.fl(f::kOutputNextPulse) = 0.25f;
        n.fl(f::kOutputAverage) = 0.75f;
        n.b(f::kSearchBackward) = c.backward;
        float record[64] = {};
        record[252 / 4] = c.rate;
        f_002aefa4(n.addr(), gaddr(record), 0, 0, sp());

        const u32 m = c.hop;
        EXPECT_EQ(n.fl(f::kSampleRate), c.rate);
        EXPECT_EQ(n.w(f::kHop), m);
        EXPECT_EQ(n.w(f::kWindowLength), 2 * m);
        EXPECT_EQ(n.w(f::kBinsSummed), m + 1);
        EXPECT_EQ(n.w(f::kFramesPerSlot), std::min(m, 256u));
        EXPECT_EQ(n.b(f::kStepAfterWindow), m > 256);
        EXPECT_EQ(n.w(f::kValuesPerAnalysis), length / 4);
        EXPECT_EQ(n.w(f::kLevelInterval), 8u);
        EXPECT_EQ(n.s(f::kPhaseWeightLength), -1);
        const double onset = double(m) / c.rate;
        EXPECT_FLOAT_EQ(n.fl(f::kOnsetDuration), float(onset));
        // One block of 256 frames in seconds; hop in blocks; warm-up: a whole function of hops.
        EXPECT_FLOAT_EQ(n.fl(f::kCountdownStep), 256.0f / c.rate);
        EXPECT_FLOAT_EQ(n.fl(f::kSlotsPerHop), m / 256.0f);
        const u32 warm_up = length * m / 256;
        EXPECT_EQ(n.w(f::kWarmUpBlocks), warm_up);
        EXPECT_FLOAT_EQ(n.fl(f::kPhaseScale), 1.0f / length);
        // The shortest period in onset values: one minute over the highest pulse rate.
        EXPECT_EQ(n.w(f::kShortestPeriod), u32(60.0 / (onset * highest)));
        // Published values carried over; the period follows from the pulse rate.
        EXPECT_EQ(n.fl(f::kNextPulse), 0.25f);
        EXPECT_EQ(n.fl(f::kAverageResult), 0.75f);
        EXPECT_EQ(n.fl(f::kPulseRate), 120.0f);
        EXPECT_FLOAT_EQ(n.fl(f::kPulsePeriod), 0.5f);
        EXPECT_EQ(n.fl(f::kGroupingAverage), 2.0f);
        EXPECT_EQ(n.fl(f::kHistoryBReset), 2.0f);
        EXPECT_LT(n.fl(f::kAveragingApplied), 0.0f);
        EXPECT_LT(n.fl(f::kSilenceApplied), 0.0f);
        EXPECT_EQ(n.w(f::kStep), 10u);
        EXPECT_EQ(n.w(f::kInputState), 2u);
        EXPECT_EQ(n.b(f::kAverageGrouping), 1);
        EXPECT_EQ(n.b(f::kTrackingMode), 1);
        const u32 base = m > 256 ? 9 : 4;
        EXPECT_EQ(n.w(f::kBaseDelay), base);
        EXPECT_EQ(n.w(f::kDelayBlocks), base + (c.backward ? 0 : warm_up));
        for (u32 o : {f::kFillingWindow, f::kWord464, f::kFramesGathered, f::kWord504, f::kRingWrite,
                      f::kWord528, f::kPeriod0, f::kPeriod1, f::kPeriod2, f::kWeightedPeriod,
                      f::kValuesSinceAnalysis, f::kWord632})
            EXPECT_EQ(n.w(o), 0u) << o;
        for (u32 o : {f::kGroupRan, f::kByte648, f::kByte651}) EXPECT_EQ(n.b(o), 0) << o;
        // Fields the reset does not own keep their contents.
        EXPECT_EQ(n.w(f::kHistoryLength), 0xA5A5A5A5u);
        EXPECT_EQ(n.w(f::kAcceptedPeriod), 0xA5A5A5A5u);
    }
}

// Local-mean removal against a direct 17-value mean of every position, in double precision.
TEST_F(RhythmSteps, LocalMeanRemoval) {
    for (u32 length : {1u, 64u, 512u}) {
        SCOPED_TRACE(length);
        Node n;
        n.w(f::kFunctionLength) = length;
        n.w(f::kLocalOffset) = 8;
        n.fl(f::kLocalSumScale) = 1.0f / 17.0f;
        // Onset-like values: a large, slowly varying level with pulses, so that the running sum
        // must keep its precision over the whole length.
        auto x = noise(length + 16, length);
        for (u32 i = 0; i < x.size(); i++) x[i] = 1000.0f + 50.0f * x[i] + (i % 23 == 0 ? 400.0f : 0.0f);
        const auto original = x;
        std::vector<float> work(length, -1.0f);
        f_002af278(n.addr(), gaddr(x.data()), gaddr(work.data()), 0, sp());
        u32 floored = 0;
        for (u32 k = 0; k < length; k++) {
            double mean = 0;
            for (u32 i = k; i < k + 17; i++) mean += original[i];
            mean /= 17.0;
            EXPECT_NEAR(work[k], mean, 1e-3) << k;
            const double d = original[k + 8] - mean;
            if (d < 0) {
                EXPECT_EQ(x[k], 0.0f) << k;
                floored++;
            } else {
                EXPECT_NEAR(x[k], d, 2e-3) << k;
            }
        }
        if (length > 1) EXPECT_GT(floored, 0u);
        // The 16 values after the function are only read.
        for (u32 k = length; k < length + 16; k++) EXPECT_EQ(x[k], original[k]);
    }
}

TEST_F(RhythmSteps, GroupingDecision) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The function with values v at the listed positions over a base level.
    auto function = [](u32 length, std::vector<std::pair<u32, float>> peaks) {
        std::vector<float> x(length + 16, 0.1f);
        for (auto [at, v] : peaks) x[at] = v;
        return x;
    };
    const struct {
        const char* what;
        bool averaging;
        u32 length, period;
        std::vector<std::pair<u32, float>> peaks;
        u32 three;
    } cases[] = {
        {"peaks at 2P and 4P", false, 200, 10, {{20, 5}, {40, 5}}, 0},
        {"peaks at 3P and 6P", false, 200, 10, {{30, 5}, {60, 5}}, 1},
        {"equal sums are two", false, 200, 10, {{20, 5}, {30, 5}}, 0},
        // 4P lies beyond: it takes the 2P value, so 2 x 2P against 3P + 6P.
        {"4P beyond the function", false, 70, 18, {{36, 3}, {54, 2.9f}}, 0},
        // 6P beyond: 2 x 3P against 2P + 4P.
        {"6P beyond the function", false, 80, 14, {{28, 3}, {56, 3}, {42, 3.1f}}, 1},
        // 3P beyond as well: 0 + 0 against 2P + 4P.
        {"3P beyond the function", false, 30, 11, {{22, 1}}, 0},
        {"NaN decides three", false, 200, 10, {{20, nan}}, 1},
        // With averaging, a wide bump around 3P outweighs a single spike at 2P.
        {"averaged windows", true, 200, 10, {{20, 9}, {28, 4}, {29, 4}, {30, 4}, {31, 4}, {32, 4}}, 1},
        {"averaged spike", true, 200, 10, {{20, 9}}, 0},
        // Averaging windows must fit: 4P + 3 is beyond a function of 43 values, so the large
        // value at 4P is not seen and 4P takes the 2P mean.
        {"averaged 4P beyond", true, 43, 10, {{30, 5}, {40, 30}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node n;
        n.w(f::kFunctionLength) = c.length;
        n.b(f::kAverageGrouping) = c.averaging;
        auto x = function(c.length, c.peaks);
        EXPECT_EQ(lo32(f_002af378(n.addr(), gaddr(x.data()), c.period, 0, sp())), c.three);
    }
    // A period of 0 has no multiples inside the function: nothing before it is read.
    for (bool averaging : {false, true}) {
        Node n;
        n.w(f::kFunctionLength) = 100;
        n.b(f::kAverageGrouping) = averaging;
        std::vector<float> guarded(140, 1.0f);
        for (u32 i = 0; i < 20; i++) guarded[i] = nan;
        EXPECT_EQ(lo32(f_002af378(n.addr(), gaddr(guarded.data() + 20), 0, 0, sp())), 0u);
    }
}

TEST_F(RhythmSteps, MovingAverages) {
    struct History {
        uint64_t (*fn)(u32, u32, u32, u32, u32);
        u32 entries, write;
    };
    const History histories[] = {{f_002af49c, f::kHistoryB, f::kHistoryBWrite},
                                 {f_002af7e0, f::kHistoryA, f::kHistoryAWrite}};
    for (const auto& h : histories) {
        Node n;
        n.w(f::kHistoryLength) = 4;
        n.fl(f::kHistoryBReset) = h.entries == f::kHistoryB ? 0.0f : 7.0f;
        // Reset to 0 (history A always resets to 0), then 4 and 8 average to 1 and 3.
        EXPECT_EQ(call_f(h.fn(n.addr(), fb(99), 1, 0, sp())), 0.0f);
        EXPECT_EQ(n.w(h.write), 0u);
        EXPECT_EQ(call_f(h.fn(n.addr(), fb(4), 0, 0, sp())), 1.0f);
        EXPECT_EQ(call_f(h.fn(n.addr(), fb(8), 0, 0, sp())), 3.0f);
        // The window wraps at the length: the fifth value replaces the first.
        h.fn(n.addr(), fb(12), 0, 0, sp());
        h.fn(n.addr(), fb(16), 0, 0, sp());
        EXPECT_EQ(n.w(h.write), 0u);
        EXPECT_EQ(call_f(h.fn(n.addr(), fb(20), 0, 0, sp())), (20 + 8 + 12 + 16) / 4.0f);
        // A reset fills all 25 entries, not only the length in use.
        for (u32 i = 0; i < 25; i++) n.fl(h.entries + 4 * i) = -3.0f;
        h.fn(n.addr(), 0, 1, 0, sp());
        for (u32 i = 0; i < 25; i++) EXPECT_EQ(n.fl(h.entries + 4 * i), 0.0f);
    }
    // History B resets to its own reset value; history A to zero.
    {
        Node n;
        n.w(f::kHistoryLength) = 3;
        n.fl(f::kHistoryBReset) = 2.0f;
        EXPECT_EQ(call_f(f_002af49c(n.addr(), 0, 1, 0, sp())), 2.0f);
        EXPECT_EQ(call_f(f_002af49c(n.addr(), fb(3.0f), 0, 0, sp())), 7.0f / 3.0f);
        for (u32 i = 0; i < 25; i++) n.fl(f::kHistoryA + 4 * i) = 5.0f;
        EXPECT_EQ(call_f(f_002af7e0(n.addr(), 0, 1, 0, sp())), 0.0f);
    }
    // A length beyond the 25 entries stays inside them (history A is followed by history B);
    // a length of 0 averages one entry instead of dividing by zero.
    {
        Node n;
        n.w(f::kHistoryLength) = 40;
        for (u32 i = 0; i < 25; i++) n.fl(f::kHistoryB + 4 * i) = 2.0f;
        f_002af7e0(n.addr(), 0, 1, 0, sp());
        float mean = 0;
        for (int i = 1; i <= 60; i++) mean = call_f(f_002af7e0(n.addr(), fb(float(i)), 0, 0, sp()));
        for (u32 i = 0; i < 25; i++) EXPECT_EQ(n.fl(f::kHistoryB + 4 * i), 2.0f) << i;
        EXPECT_LT(n.w(f::kHistoryAWrite), 25u);
        double expected = 0;  // the last 25 values, 36 to 60
        for (int i = 36; i <= 60; i++) expected += i;
        EXPECT_FLOAT_EQ(mean, float(expected / 25));
        n.w(f::kHistoryLength) = 0;
        EXPECT_EQ(call_f(f_002af7e0(n.addr(), fb(6.0f), 0, 0, sp())), 6.0f);
    }
}

TEST_F(RhythmSteps, PeriodConsistency) {
    const struct {
        s32 p0, p1, p2;
        u32 agree;
    } cases[] = {
        {100, 101, 102, 1},    {100, 104, 100, 0}, {100, 97, 100, 1},
        {100, 96, 100, 0},     {0, 0, 0, 1},       {50, 100, 0, 1},
        {-5, -5, -2, 1},       {-5, -5, -1, 0},    {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1},
        {0x7FFFFFFF, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Node n;
        n.s(f::kPeriod0) = c.p0, n.s(f::kPeriod1) = c.p1, n.s(f::kPeriod2) = c.p2;
        EXPECT_EQ(lo32(f_002af54c(n.addr(), 0, 0, 0, sp())), c.agree) << c.p0 << " " << c.p1 << " " << c.p2;
    }
}

// The phase search's score of offset t, written from its definition: the comb of whole periods
// through the function, each tooth weighted by how far it lies from the comb's start.
double phase_score(const std::vector<float>& x, u32 length, u32 period, u32 t, bool backward, double scale) {
    double sum = 0;
    for (u32 j = 0; j < length / period; j++) {
        const double u = double(length) + t - period - double(j) * period;
        const u32 position = backward ? length - period + t - j * period : period - t + j * period;
        sum += u * scale * x[position];
    }
    return sum;
}

TEST_F(RhythmSteps, PhaseSearch) {
    const u32 length = 256;
    for (bool backward : {false, true})
        for (u32 period : {1u, 7u, 40u, 100u, 256u}) {
            SCOPED_TRACE(testing::Message() << "backward " << backward << " period " << period);
            Node n;
            n.w(f::kFunctionLength) = length;
            n.fl(f::kPhaseScale) = 1.0f / length;
            n.b(f::kSearchBackward) = backward;
            n.s(f::kPhaseWeightLength) = -1;
            auto x = noise(length + 16, period + 3 * backward);
            for (auto& v : x) v = std::fabs(v);
            u32 best = 1;
            double best_score = 0;
            for (u32 t = 1; t <= period; t++) {
                const double s = phase_score(x, length, period, t, backward, 1.0 / length);
                if (s > best_score) best_score = s, best = t;
            }
            EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(x.data()), period, 1, sp())), period - best);
        }
    // An impulse train at phase 5 of period 12: the forward search reports that phase.
    {
        Node n;
        n.w(f::kFunctionLength) = 120;
        n.fl(f::kPhaseScale) = 1.0f / 120;
        std::vector<float> x(136, 0.0f);
        for (u32 i = 5; i < 136; i += 12) x[i] = 1.0f;
        EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(x.data()), 12, 1, sp())), 5u);
        // Period 1 examines offset 1 only; period 0 examines none.
        EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(x.data()), 1, 1, sp())), 0u);
        EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(x.data()), 0, 1, sp())), 0u);
        // An all-zero function never beats the initial best: offset 1 stands.
        std::vector<float> zeros(136, 0.0f);
        EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(zeros.data()), 12, 1, sp())), 11u);
    }
    // Weighting in mode 2: the weight of offset t is W[(values per analysis - weight length) +
    // (P - t)]; it can move the choice away from the unweighted best.
    for (bool backward : {false, true}) {
        SCOPED_TRACE(backward);
        Node n;
        const u32 period = 12, table = 2048;
        n.w(f::kFunctionLength) = 120;
        n.fl(f::kPhaseScale) = 1.0f / 120;
        n.b(f::kSearchBackward) = backward;
        n.w(f::kValuesPerAnalysis) = 30;
        n.s(f::kPhaseWeightLength) = 20;
        n.w(f::kPhaseWeights) = table;
        std::vector<float> x(136, 0.0f);
        for (u32 i = 5; i < 136; i += 12) x[i] = 1.0f;
        for (u32 i = 8; i < 136; i += 12) x[i] = 0.8f;
        const u32 unweighted = lo32(f_002af580(n.addr(), gaddr(x.data()), period, 1, sp()));
        // Weights that favour the offset of the weaker train.
        u32 other_t = 0;
        for (u32 t = 1; t <= period; t++)
            if (period - t != unweighted &&
                phase_score(x, 120, period, t, backward, 1.0 / 120) >
                    0.5 * phase_score(x, 120, period, period - unweighted, backward, 1.0 / 120))
                other_t = t;
        ASSERT_NE(other_t, 0u);
        for (u32 t = 1; t <= period; t++)
            n.fl(table + 4 * (10 + (backward ? t : period - t))) = t == other_t ? 4.0f : 1.0f;
        EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(x.data()), period, 2, sp())), period - other_t);
        // Outside mode 2, or without a positive weight length, the weights are not used.
        EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(x.data()), period, 3, sp())), unweighted);
        n.s(f::kPhaseWeightLength) = 0;
        EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(x.data()), period, 2, sp())), unweighted);
        // A weight length beyond the values analysed would index before the table, and a long
        // period past its end: those offsets weigh nothing (the table itself is all 0 here), so
        // nothing around the table is read as a weight and offset 1 stands.
        for (u32 k = 0; k < 60; k++) n.fl(table + 4 * k) = 0.0f;
        for (u32 k = 1; k <= 40; k++) n.fl(table - 4 * k) = float(k);
        for (u32 k = 0; k < 40; k++) n.fl(table + 4 * (60 + k)) = float(k + 1);
        n.s(f::kPhaseWeightLength) = 50;
        EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(x.data()), period, 2, sp())), period - 1);
        n.s(f::kPhaseWeightLength) = 1;
        n.w(f::kFunctionLength) = 80;
        EXPECT_EQ(lo32(f_002af580(n.addr(), gaddr(x.data()), 70, 2, sp())), 69u);
    }
}

TEST_F(RhythmSteps, PhaseConfidence) {
    const struct {
        const char* what;
        u32 guard;
        u8 mode;
        s32 accepted, estimate, b, c;
        float weight;
    } cases[] = {
        {"equal phases, same period", 0, 2, 100, 100, 40, 40, 1.0f},
        {"guard set", 1, 2, 100, 100, 40, 40, 0.0f},
        {"first mode", 0, 1, 100, 100, 40, 40, 0.0f},
        {"third mode", 0, 3, 100, 10, 40, 90, 0.5f},
        {"periods 8 apart", 0, 2, 100, 108, 40, 40, 1.0f},
        {"periods 9 apart", 0, 2, 100, 91, 40, 40, 0.0f},
        {"phases within an eighth", 0, 2, 100, 100, 40, 52, 1.0f},
        {"phases an eighth apart", 0, 2, 96, 96, 52, 40, 0.5f},
        {"phases far apart", 0, 2, 100, 100, 0, 99, 0.5f},
    };
    for (const auto& c : cases) {
        Node n;
        n.b(f::kTrackingMode) = c.mode;
        n.s(f::kAcceptedPeriod) = c.accepted;
        n.s(f::kPeriod0) = c.estimate;
        EXPECT_EQ(call_f(f_002af750(n.addr(), c.guard, u32(c.b), u32(c.c), sp())), c.weight) << c.what;
    }
}

}  // namespace
