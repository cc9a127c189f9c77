// The rhythm analysis processor's process operation: parameter changes, the pulse countdown,
// the silence watch, the step machine and its groups, the published outputs and the
// pass-through. The node runs at 96 kHz, where a window needs two blocks; the transform and the
// period search are reached in a child process.
#include <cmath>
#include <cstring>

#include "audio_test_util.h"
#include "game/audio/rhythm_constants.h"

using namespace audiotest;
namespace f = rhythm::field;

namespace {

class RhythmAnalysis : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

struct Record {
    u32 engine, buffer, word8;
    u16 word12, stride;
    u32 capacity;
};

// A render context with an input and an output record of one 256-frame block.
struct Context {
    std::vector<u8> raw = std::vector<u8>(30900, 0);
    std::vector<float> planes[2];
    Record records[2] = {};
    u32 addr;
    explicit Context(u32 channels) {
        addr = gaddr(raw.data());
        for (u32 r = 0; r < 2; r++) {
            planes[r].assign(256 * channels, 0.0f);
            records[r].buffer = gaddr(planes[r].data());
            records[r].stride = 256;
            store32(addr + 30860 + 4 * r, gaddr(&records[r]));
        }
    }
    float* channel(u32 record_field, u32 c) {
        return ptr<float>(ref<Record>(load32(addr + record_field)).buffer) + 256 * c;
    }
    void fill_input(u32 channels, float value) {
        for (u32 c = 0; c < channels; c++)
            for (u32 i = 0; i < 256; i++) channel(30860, c)[i] = value * (i % 2 ? 1 : -1);
    }
};

constexpr u32 kLength = 256;  // onset values of the analysis

// A node after its reset at 96 kHz (hop 512, steps only after whole windows), with its arrays.
struct Node {
    std::vector<u32> words = std::vector<u32>(1024, 0);
    std::vector<float> windows[2], shape, ring, ordered, search, delay;
    u32 channels;
    u32 addr() { return gaddr(words.data()); }
    float& fl(u32 o) { return ref<float>(addr() + o); }
    u32& w(u32 o) { return ref<u32>(addr() + o); }
    s32& s(u32 o) { return ref<s32>(addr() + o); }
    u8& b(u32 o) { return ref<u8>(addr() + o); }

    explicit Node(u32 channel_count, float rate = 96000.0f) : channels(channel_count) {
        b(f::kChannels) = u8(channels);
        w(f::kFunctionLength) = kLength;
        w(f::kHighestRate) = 200;
        fl(f::kOutputRate) = 120.0f;
        float record[64] = {};
        record[252 / 4] = rate;
        f_002aefa4(addr(), gaddr(record), 0, 0, sp());
        const u32 m = w(f::kHop);
        for (auto& win : windows) win.assign(2 * m + 2, 0.0f);
        shape.assign(2 * m, 1.0f);
        ring.assign(kLength + 8, 0.0f);
        ordered.assign(kLength + 16, 0.0f);
        search.assign(2 * kLength + 2, 0.0f);
        w(f::kWindow0) = gaddr(windows[0].data());
        w(f::kWindow1) = gaddr(windows[1].data());
        w(f::kWindowFunction) = gaddr(shape.data());
        w(f::kOnsetRing) = gaddr(ring.data());
        w(f::kOnsetOrdered) = gaddr(ordered.data());
        w(f::kSearchBuffer) = gaddr(search.data());
        w(f::kRingLength) = kLength + 8;
        w(f::kSearchLength) = 2 * kLength + 2;
        w(f::kLocalOffset) = 8;
        // A short pass-through delay of 3 blocks.
        w(f::kDelayBlocks) = 3;
        delay.assign(3 * channels * 256, 0.0f);
        w(424) = gaddr(delay.data());
        // Parameters as already applied.
        fl(f::kAveragingTime) = fl(f::kAveragingApplied) = 1.0f;
        fl(f::kSilenceTime) = fl(f::kSilenceApplied) = 1.0f;
        w(f::kHistoryLength) = 4;
        w(f::kSilenceFrames) = 96000;
    }
    // One block; the gathered frames are cleared first unless `whole` so that no window
    // completes.
    u32 process(Context& ctx, bool whole = false) {
        if (!whole) w(f::kFramesGathered) = 0;
        return lo32(f_002e7d60(addr(), ctx.addr, 0, 0, sp()));
    }
};

TEST_F(RhythmAnalysis, ParameterChangesClearTheHistories) {
    Node n(1);
    Context ctx(1);
    for (u32 i = 0; i < 25; i++) n.fl(f::kHistoryA + 4 * i) = 9.0f, n.fl(f::kHistoryB + 4 * i) = 3.0f;
    n.w(f::kHistoryAWrite) = 7, n.w(f::kHistoryBWrite) = 9;
    // Unchanged times leave everything as it was.
    n.process(ctx);
    EXPECT_EQ(n.fl(f::kHistoryA), 9.0f);
    EXPECT_EQ(n.w(f::kHistoryBWrite), 9u);
    EXPECT_EQ(n.w(f::kHistoryLength), 4u);

    // A new averaging time: both histories at once, length = time / (values per analysis x
    // duration of one value).
    n.fl(f::kAveragingTime) = 2.0f;
    n.process(ctx);
    const double per_entry = (kLength / 4) * (512.0 / 96000.0);
    EXPECT_EQ(n.w(f::kHistoryLength), u32(2.0 / per_entry));
    EXPECT_EQ(n.fl(f::kAveragingApplied), 2.0f);
    for (u32 i = 0; i < 25; i++) {
        EXPECT_EQ(n.fl(f::kHistoryA + 4 * i), 0.0f);
        EXPECT_EQ(n.fl(f::kHistoryB + 4 * i), 2.0f);
    }
    EXPECT_EQ(n.w(f::kHistoryAWrite), 0u);
    EXPECT_EQ(n.w(f::kHistoryBWrite), 0u);
    // Long and zero times keep the length inside the histories.
    n.fl(f::kAveragingTime) = 1000.0f;
    n.process(ctx);
    EXPECT_EQ(n.w(f::kHistoryLength), 25u);
    n.fl(f::kAveragingTime) = 0.0f;
    n.process(ctx);
    EXPECT_EQ(n.w(f::kHistoryLength), 1u);

    // A new silence time: frames at the node's rate, counters cleared, tracking again.
    n.w(f::kInputState) = 0, n.b(f::kHolding) = 1, n.w(f::kSilentCounted) = 500, n.w(f::kWarmUpLeft) = 3;
    n.fl(f::kSilenceTime) = 0.5f;
    ctx.fill_input(1, 0.5f);
    n.process(ctx);
    EXPECT_EQ(n.w(f::kSilenceFrames), 48000u);
    EXPECT_EQ(n.fl(f::kSilenceApplied), 0.5f);
    EXPECT_EQ(n.w(f::kInputState), 2u);
    EXPECT_EQ(n.b(f::kHolding), 0);
    EXPECT_EQ(n.w(f::kSilentCounted), 0u);
}

TEST_F(RhythmAnalysis, CountdownAndPassThrough) {
    Node n(2);
    Context ctx(2);
    const float step = 256.0f / 96000.0f;
    n.fl(f::kNextPulse) = 2.5f * step;
    n.fl(f::kPulsePeriod) = 0.5f;
    std::vector<std::vector<float>> sent, received;
    for (u32 block = 0; block < 6; block++) {
        for (u32 c = 0; c < 2; c++)
            for (u32 i = 0; i < 256; i++)
                ctx.channel(30860, c)[i] = float(1000 * block + 100 * c + i) / 8192.0f;
        sent.emplace_back(ctx.channel(30860, 0), ctx.channel(30860, 0) + 512);
        const u32 in = load32(ctx.addr + 30860), out = load32(ctx.addr + 30864);
        EXPECT_EQ(n.process(ctx), 1u);
        // The output is now the context's current record.
        EXPECT_EQ(load32(ctx.addr + 30860), out);
        EXPECT_EQ(load32(ctx.addr + 30864), in);
        received.emplace_back(ctx.channel(30860, 0), ctx.channel(30860, 0) + 512);
        // The countdown runs by one block, wrapping by the period once it reaches 0.
        const float expected = block < 2 ? (2.5f - (block + 1)) * step : 0.5f - (block + 1 - 2.5f) * step;
        EXPECT_NEAR(n.fl(f::kNextPulse), expected, 1e-6) << block;
        EXPECT_EQ(n.fl(f::kOutputNextPulse), n.fl(f::kNextPulse));
    }
    // Delayed by the three blocks, both channels.
    for (u32 block = 0; block < 6; block++)
        for (u32 i = 0; i < 512; i++)
            EXPECT_EQ(received[block][i], block < 3 ? 0.0f : sent[block - 3][i]) << block << " " << i;
}

TEST_F(RhythmAnalysis, SilenceWatch) {
    Node n(1);
    Context ctx(1);
    n.fl(f::kSilenceTime) = 0.01f;  // 960 frames: the fourth quiet block
    n.w(f::kWarmUpBlocks) = 4;
    auto block = [&](float level) {
        ctx.fill_input(1, level);
        n.process(ctx);
        return n.w(f::kInputState);
    };
    EXPECT_EQ(block(0.0f), 2u);
    EXPECT_EQ(n.b(f::kHolding), 0);
    EXPECT_EQ(block(0.0f), 2u);
    // A loud block in between does not clear the count while tracking.
    EXPECT_EQ(block(0.5f), 2u);
    EXPECT_EQ(n.w(f::kSilentCounted), 512u);
    EXPECT_EQ(block(0.0f), 2u);
    EXPECT_EQ(block(0.0f), 0u);
    EXPECT_EQ(n.b(f::kHolding), 1);
    EXPECT_EQ(block(0.0f), 0u);
    // Signal again: warming up for the warm-up length, still holding; quiet blocks in between
    // keep counting towards silence.
    EXPECT_EQ(block(0.5f), 1u);
    EXPECT_EQ(n.w(f::kWarmUpLeft), 4u);
    EXPECT_EQ(n.w(f::kSilentCounted), 0u);
    EXPECT_EQ(block(0.5f), 1u);
    EXPECT_EQ(block(0.0f), 1u);
    EXPECT_EQ(n.w(f::kSilentCounted), 256u);
    EXPECT_EQ(block(0.5f), 1u);
    EXPECT_EQ(n.b(f::kHolding), 1);
    EXPECT_EQ(block(0.5f), 2u);
    EXPECT_EQ(n.b(f::kHolding), 0);
    EXPECT_EQ(n.w(f::kSilentCounted), 0u);
    // The level is the sum of every eighth absolute sample of the block's mix.
    EXPECT_FLOAT_EQ(n.fl(f::kInputLevel), 32 * 0.5f);
}

TEST_F(RhythmAnalysis, StepMachine) {
    Node n(1);
    Context ctx(1);
    // A new hop: step 0 with a group marked as run. The next block after a whole window moves to
    // step 1 and thresholds the ordered onset values.
    auto onsets = noise(kLength + 16, 5);
    for (auto& v : onsets) v = std::fabs(v) * 10;
    std::copy(onsets.begin(), onsets.end(), n.ordered.begin());
    n.w(f::kStep) = 0;
    n.b(f::kGroupRan) = 1;
    n.process(ctx);
    EXPECT_EQ(n.w(f::kStep), 1u);
    EXPECT_EQ(n.b(f::kGroupRan), 1);
    {
        Node reference(1);
        std::vector<float> work(2 * kLength + 2);
        f_002af278(reference.addr(), gaddr(onsets.data()), gaddr(work.data()), 0, sp());
        for (u32 k = 0; k < kLength; k++) EXPECT_EQ(n.ordered[k], onsets[k]) << k;
    }
    // With windows longer than a block, the step waits while a window is half gathered.
    n.w(f::kFramesGathered) = 100;
    f_002e7d60(n.addr(), ctx.addr, 0, 0, sp());
    EXPECT_EQ(n.w(f::kStep), 1u);
    EXPECT_EQ(n.b(f::kGroupRan), 1);

    // Step 10 does nothing and stays.
    n.w(f::kStep) = 9;
    n.process(ctx);
    EXPECT_EQ(n.w(f::kStep), 10u);
    EXPECT_EQ(n.b(f::kGroupRan), 0);
    n.process(ctx);
    EXPECT_EQ(n.w(f::kStep), 10u);

    // Step 6 in the first tracking mode with estimates that disagree: the estimate is accepted
    // as it is and gives the pulse period and rate.
    n.w(f::kStep) = 5;
    n.b(f::kGroupRan) = 1;
    n.s(f::kPeriod0) = 90, n.s(f::kPeriod1) = 70, n.s(f::kPeriod2) = 60;
    n.process(ctx);
    EXPECT_EQ(n.w(f::kStep), 6u);
    EXPECT_EQ(n.s(f::kAcceptedPeriod), 90);
    EXPECT_EQ(n.b(f::kTrackingMode), 1);
    const float seconds = 90 * (512.0f / 96000.0f);
    EXPECT_FLOAT_EQ(n.fl(f::kPulsePeriod), seconds);
    EXPECT_FLOAT_EQ(n.fl(f::kPulseRate), 60.0f / seconds);
    EXPECT_FLOAT_EQ(n.fl(f::kOutputRate), 60.0f / seconds);
}

TEST_F(RhythmAnalysis, Outputs) {
    const struct {
        float grouping;
        s32 rounded;
        float closeness;
    } cases[] = {{2.0f, 2, 1.0f}, {2.6f, 3, 0.2f},   {2.4f, 2, 0.2f},
                 {2.5f, 3, 0.0f}, {-2.5f, -3, 0.0f}, {3e10f, 0x7FFFFFFF, 0}};
    for (const auto& c : cases) {
        Node n(1);
        Context ctx(1);
        n.fl(f::kGroupingAverage) = c.grouping;
        n.fl(f::kAverageResult) = 0.75f;
        n.fl(f::kPulseRate) = 133.0f;
        n.process(ctx);
        EXPECT_EQ(n.s(f::kOutputGrouping), c.rounded) << c.grouping;
        if (c.rounded != 0x7FFFFFFF) EXPECT_NEAR(n.fl(f::kOutputCloseness), c.closeness, 1e-5) << c.grouping;
        EXPECT_EQ(n.fl(f::kOutputAverage), 0.75f);
        EXPECT_EQ(n.fl(f::kOutputRate), 133.0f);
    }
}

// Paths into the transform and the period search: each stops at the first routine of theirs,
// with the node's own work before it done.
TEST_F(RhythmAnalysis, AnalysisReachesTransformAndSearches) {
    // The second block completes a window: windowed, then transformed.
    EXPECT_EXIT(
        {
            Node n(1);
            Context ctx(1);
            ctx.fill_input(1, 0.25f);
            n.process(ctx, true);
            if (n.w(f::kFramesGathered) != 256) std::exit(1);
            n.process(ctx, true);
        },
        testing::ExitedWithCode(3), "untranslated function 0x2bda4c");
    auto at_step = [](u32 step, u8 mode, s32 p0, s32 p1, s32 p2) {
        Node n(1);
        Context ctx(1);
        ctx.fill_input(1, 0.5f);
        n.w(f::kStep) = step - 1;
        n.b(f::kGroupRan) = 1;
        n.b(f::kTrackingMode) = mode;
        n.s(f::kPeriod0) = p0, n.s(f::kPeriod1) = p1, n.s(f::kPeriod2) = p2;
        n.s(f::kAcceptedPeriod) = 40;
        n.process(ctx);
    };
    // Step 2 forms the period search function from the ordered values.
    EXPECT_EXIT(at_step(2, 1, 0, 0, 0), testing::ExitedWithCode(3), "untranslated function 0x2bdb5c");
    // Steps 3 to 5 search over four multiples.
    EXPECT_EXIT(at_step(3, 1, 0, 0, 0), testing::ExitedWithCode(3), "untranslated function 0x2bb508");
    // Step 6 with agreeing estimates while tracking: the period weighting around the held one.
    EXPECT_EXIT(at_step(6, 1, 50, 50, 50), testing::ExitedWithCode(3), "untranslated function 0x2b8700");
    // Step 6 in the second mode searches again.
    EXPECT_EXIT(at_step(6, 2, 50, 50, 50), testing::ExitedWithCode(3), "untranslated function 0x2bb508");
    // Steps 7 to 9: the phase search runs, then the next pulse position.
    EXPECT_EXIT(at_step(7, 2, 50, 50, 50), testing::ExitedWithCode(3), "untranslated function 0x2b8f58");
}

}  // namespace
