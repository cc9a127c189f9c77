// The rhythm analysis processor's process operation: parameter changes, the pulse countdown,
// the silence watch, the step machine and its groups, the published outputs and the
// pass-through. The first tests use a hand-made node at 96 kHz, where a window needs two blocks;
// the later ones a node built by its constructor over an engine, with its work block, transform
// plans and weighting tables, fed click trains of known pulse rate.
#include <cmath>
#include <cstring>

#include "../effects_test_util.h"
#include "game/audio/analysis/rhythm_constants.h"

using namespace audiotest;
using namespace audio;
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

// ---- the node as the engine builds it: constructor, work block, plans and tables ----

// The node's type: creation defaults (analysis size code, search direction, highest pulse rate)
// and runtime defaults (the five outputs, then the averaging and the silence time).
struct BuiltType {
    u32 words[16] = {};
    u32 records[10 * 10] = {};  // ten parameter records of 40 bytes, the default at +8
    BuiltType(u32 size_code, u32 highest, float averaging, float silence) {
        words[kTypeParamRecords / 4] = gaddr(records);
        ptr<u8>(gaddr(words))[kTypeFirstBlock] = 3;
        ptr<u8>(gaddr(words))[kTypeSecondBlock] = 7;
        records[2] = size_code;
        records[10 * 2 + 2] = highest;
        records[10 * 3 + 2] = fbits(100.0f);  // the rate published before any analysis
        records[10 * 8 + 2] = fbits(averaging);
        records[10 * 9 + 2] = fbits(silence);
    }
    u32 addr() { return gaddr(words); }
};

// A node constructed in place inside a graph node slot, over an engine at 48 kHz.
struct Built {
    enginetest::CountingAllocator alloc;
    BuiltType type;
    u32 engine = 0;
    std::vector<u8> raw = std::vector<u8>(16384, 0);
    u32 node = 0;
    bool constructed = false;
    explicit Built(u8 input_channels = 1, u8 channels = 1, u32 size_code = 1, u32 highest = 200,
                   float averaging = 3.0f, float silence = 5.0f, u32 allocator = 0)
        : type(size_code, highest, averaging, silence) {
        engine = enginetest::make_engine(alloc);
        if (allocator) store32(engine + kEngAllocator, allocator);
        node = (gaddr(raw.data()) + 15) & ~15u;
        store32(node + kInstEngine, engine);
        store32(node + kInstType, type.addr());
        ref<u8>(node + kInstInputChannels) = input_channels;
        ref<u8>(node + kInstChannels) = channels;
        constructed = lo32(f_002ce0c0(node, 0, 0, 0, enginetest::gsp())) == 1;
    }
    ~Built() {
        if (load32(node + 396)) std::free(ptr<void>(load32(node + 396)));
    }
    Built(const Built&) = delete;
    float& fl(u32 o) { return ref<float>(node + o); }
    u32& w(u32 o) { return ref<u32>(node + o); }
    s32& s(u32 o) { return ref<s32>(node + o); }
    u8& b(u32 o) { return ref<u8>(node + o); }
    float* array(u32 o) { return ptr<float>(w(o)); }
    float* table(u32 o) { return ptr<float>(node + w(o)); }
    float rate() { return fl(f::kSampleRate); }
    void process(fxtest::Context& ctx) { f_002e7d60(node, ctx.addr(), 0, 0, enginetest::gsp()); }
};

// Clicks 60 / bpm seconds apart from frame `first` on, over a faint noise bed that keeps the
// node tracking between them; every `accent`-th click, from the first, is three times as loud.
struct PulseTrain {
    std::vector<float> samples;
    std::vector<double> clicks;  // frames
};
PulseTrain pulse_train(double bpm, u32 accent, double seconds, double rate, double first) {
    PulseTrain t;
    t.samples = noise(size_t(seconds * rate), 11);
    for (auto& x : t.samples) x *= 0.002f;
    const auto burst = noise(96, 12);
    const double period = 60.0 / bpm * rate;
    for (u32 k = 0;; k++) {
        const double at = first + k * period;
        if (at + burst.size() >= t.samples.size()) break;
        t.clicks.push_back(at);
        const float gain = k % accent == 0 ? 0.9f : 0.3f;
        for (u32 i = 0; i < burst.size(); i++)
            t.samples[size_t(std::lround(at)) + i] += gain * burst[i] * std::exp(-float(i) / 24.0f);
    }
    return t;
}

// Feeds the signal to every input channel, a block at a time; `after(block)` runs after each.
// Returns what the node passed on (channel 0).
template <class F>
std::vector<float> feed(Built& n, fxtest::Context& ctx, const std::vector<float>& signal, u32 channels,
                        F after) {
    std::vector<float> out;
    for (size_t at = 0, block = 0; at + 256 <= signal.size(); at += 256, block++) {
        for (u32 c = 0; c < channels; c++) std::copy_n(signal.begin() + at, 256, ctx.in(c));
        n.process(ctx);
        out.insert(out.end(), ctx.in(0), ctx.in(0) + 256);
        after(block);
    }
    return out;
}

class RhythmAnalysisBuilt : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(RhythmAnalysisBuilt, ConvergesOnThePulseOfAClickTrain) {
    const struct {
        double bpm;
        u32 accent;
    } cases[] = {{120.0, 2}, {100.0, 3}, {140.0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm, accent every " << c.accent);
        Built n;
        ASSERT_TRUE(n.constructed);
        ASSERT_EQ(n.rate(), 48000.0f);
        fxtest::Context ctx;
        const auto train = pulse_train(c.bpm, c.accent, 12.0, 48000.0, 3000.0);
        std::vector<float> next_pulse;
        const auto out =
            feed(n, ctx, train.samples, 1, [&](size_t) { next_pulse.push_back(n.fl(f::kOutputNextPulse)); });
        const double period = 60.0 / c.bpm;
        EXPECT_NEAR(n.fl(f::kOutputRate), c.bpm, 0.03 * c.bpm);
        EXPECT_EQ(n.s(f::kOutputGrouping), s32(c.accent));
        // The time to the next pulse refers to the signal passed on, which is delayed by the
        // node's delay blocks.
        const double delay = 256.0 * n.w(f::kDelayBlocks);
        for (size_t block = next_pulse.size() - 200; block < next_pulse.size(); block += 37) {
            const double now = 256.0 * (block + 1);
            double truth = 1e9;
            for (double click : train.clicks)
                if (click + delay >= now) {
                    truth = (click + delay - now) / 48000.0;
                    break;
                }
            double off = std::fmod(next_pulse[block] - truth, period);
            if (off > period / 2) off -= period;
            if (off < -period / 2) off += period;
            // Within 15 ms: under three onset values, the resolution of the phase search.
            EXPECT_LT(std::fabs(off), 0.015) << "block " << block << ": " << next_pulse[block]
                                             << " s, the click comes in " << truth << " s";
        }
        // The phases found at the accepted and at the newest period agree.
        EXPECT_GE(n.fl(f::kOutputAverage), 0.5f);
        // The pulses reach the output intact, delayed by the node's delay blocks.
        const size_t first = size_t(std::lround(train.clicks[0])) + size_t(delay);
        for (size_t i = 0; i < 96; i++)
            ASSERT_EQ(out[first + i], train.samples[first + i - size_t(delay)]) << i;
    }
}

TEST_F(RhythmAnalysisBuilt, ConstructorLaysOutTheAnalysisItRuns) {
    for (u32 code : {0u, 1u}) {
        SCOPED_TRACE(code);
        RecordingAllocator recording;
        Built n(2, 1, code, 200, 3.0f, 5.0f, recording.addr());
        ASSERT_TRUE(n.constructed);
        const u32 m = code == 0 ? 256 : 512;
        EXPECT_EQ(n.w(f::kFunctionLength), m);
        // At 48 kHz a hop of 256 frames, windows of 512 transformed by a plan of 256 pairs; the
        // search buffer's plan serves 2M real values.
        EXPECT_EQ(n.w(f::kHop), 256u);
        EXPECT_EQ(n.w(f::kWindowLength), 512u);
        EXPECT_EQ(ref<FftPlan>(n.w(f::kTransformSetup)).n, 256);
        EXPECT_EQ(ref<FftPlan>(n.w(436)).n, s32(m));
        EXPECT_EQ(n.w(f::kValuesPerAnalysis), m / 4);
        EXPECT_EQ(n.w(f::kRingLength), m + 8);
        EXPECT_EQ(n.w(f::kSearchLength), 2 * m + 2);
        EXPECT_EQ(n.w(f::kLocalOffset), 8u);
        // The shortest period is that of 200 pulses a minute: 60 / (256 / 48000 x 200) values.
        EXPECT_EQ(n.w(f::kShortestPeriod), 56u);
        // The pass-through is delayed by the span of the analysed values plus four blocks.
        EXPECT_EQ(n.w(f::kDelayBlocks), 4 + m);
        // Its blocks are carved for the input's two channels, although the node declares one.
        ASSERT_GE(recording.allocations.size(), 1u);  // the work block, then the plans
        EXPECT_GE(n.w(396) + recording.allocations[0].size, n.w(424) + 1024 * n.w(f::kDelayBlocks) * 2);
        // Both windows hold a transform's half spectrum (2m + 2 values) before the next array.
        EXPECT_GE(n.w(f::kWindow1), n.w(f::kWindow0) + 4 * 514);
        EXPECT_GE(n.w(f::kWindowFunction), n.w(f::kWindow1) + 4 * 514);
        for (u32 k = 0; k < 512; k += 64)
            EXPECT_NEAR(n.array(f::kWindowFunction)[k], 0.5 - 0.5 * std::cos(2 * M_PI * k / 512), 1e-6) << k;
        // The runtime defaults came from the type.
        EXPECT_EQ(n.fl(f::kAveragingTime), 3.0f);
        EXPECT_FLOAT_EQ(n.fl(f::kPulsePeriod), 60.0f / 100.0f);
    }
    // Every period the search examines carries a weight: the formula covers the periods up to
    // the shortest one, a flat weight those beyond.
    Built n;
    const float* weights = n.table(f::kWeightsFour);
    for (u32 j = n.w(f::kShortestPeriod); j < n.w(f::kValuesPerAnalysis); j++)
        EXPECT_GT(weights[j], 0.0f) << j;
}

// One analysis on a node that has heard a click train: the hop's values laid out in time order,
// then one group of steps per block, each leaving its results.
TEST_F(RhythmAnalysisBuilt, OneAnalysisRunsItsStepsOverSixBlocks) {
    Built n;
    fxtest::Context ctx;
    const auto train = pulse_train(120.0, 2, 6.0, 48000.0, 1000.0);
    const u32 m = n.w(f::kFunctionLength), values = n.w(f::kValuesPerAnalysis);
    size_t at = 0;
    auto block = [&] {
        std::copy_n(train.samples.begin() + at, 256, ctx.in(0));
        at += 256;
        n.process(ctx);
    };
    // Up to the fifth hop, when the ring has been filled once.
    u32 hops = 0;
    while (hops < 5) {
        block();
        if (n.w(f::kStep) == 0 && n.w(f::kValuesSinceAnalysis) == 0) hops++;
    }
    ASSERT_EQ(n.b(f::kGroupRan), 1);
    // The time order ends with the newest value; the 8 after it repeat the ring's end backwards.
    const float* ring = n.array(f::kOnsetRing);
    const u32 newest = (n.w(f::kRingWrite) + m + 7) % (m + 8);
    std::vector<float> ordered(n.array(f::kOnsetOrdered), n.array(f::kOnsetOrdered) + m + 16);
    EXPECT_EQ(ordered[m + 7], ring[newest]);
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(ordered[m + 8 + i], ring[m + 7 - i]) << i;

    // Step 1: each value, 8 on, less the mean of the 17 from its own position, never below 0.
    block();
    ASSERT_EQ(n.w(f::kStep), 1u);
    std::vector<double> expected(m);
    for (u32 k = 0; k < m; k++) {
        double mean = 0;
        for (u32 i = 0; i < 17; i++) mean += ordered[k + i];
        expected[k] = std::max(0.0, ordered[k + 8] - mean / 17);
        ASSERT_NEAR(n.array(f::kOnsetOrdered)[k], expected[k], 1e-4 * (1 + expected[k])) << k;
    }

    // Step 2: the search buffer holds the autocorrelation of those values, each lag divided by
    // the number of its products (up to the transforms' scale).
    block();
    ASSERT_EQ(n.w(f::kStep), 2u);
    const float* function = n.array(f::kSearchBuffer);
    std::vector<double> ac(m);
    for (u32 k = 0; k < m; k++) {
        for (u32 j = 0; j + k < m; j++) ac[k] += expected[j] * expected[j + k];
        ac[k] /= m - k;
    }
    ASSERT_GT(ac[0], 0.0);
    const double scale = function[0] / ac[0];
    for (u32 k = 0; k < m; k++) ASSERT_NEAR(function[k], scale * ac[k], 1e-3 * std::fabs(scale) * ac[0]) << k;

    // Steps 3 to 5: a new estimate near the clicks' period (0.5 s), the older ones shifted, the
    // grouping code pushed into its history.
    const s32 before[2] = {n.s(f::kPeriod0), n.s(f::kPeriod1)};
    block();
    ASSERT_EQ(n.w(f::kStep), 5u);
    const double period = 0.5 * 48000.0 / 256.0;
    EXPECT_NEAR(n.s(f::kPeriod0), period, 2.0);
    EXPECT_EQ(n.s(f::kPeriod1), before[0]);
    EXPECT_EQ(n.s(f::kPeriod2), before[1]);
    EXPECT_TRUE(n.s(f::kGrouping) == 2 || n.s(f::kGrouping) == 3);
    const u32 pushed = (n.w(f::kHistoryBWrite) + n.w(f::kHistoryLength) - 1) % n.w(f::kHistoryLength);
    EXPECT_EQ(n.fl(f::kHistoryB + 4 * pushed), float(n.s(f::kGrouping)));

    // Step 6: an accepted period, and the pulse period and rate it gives.
    block();
    ASSERT_EQ(n.w(f::kStep), 6u);
    const s32 accepted = n.s(f::kAcceptedPeriod);
    EXPECT_NEAR(accepted, period, 2.0);
    EXPECT_FLOAT_EQ(n.fl(f::kPulsePeriod), accepted * n.fl(f::kOnsetDuration));
    EXPECT_FLOAT_EQ(n.fl(f::kOutputRate), 60.0f / n.fl(f::kPulsePeriod));

    // Steps 7 to 9: phases inside the period, the aligned position inside the analysed span,
    // the time to the next pulse within one period, a confidence of 0, 0.5 or 1.
    block();
    ASSERT_EQ(n.w(f::kStep), 9u);
    EXPECT_LT(n.w(f::kPhaseAccepted), u32(accepted));
    EXPECT_LT(n.w(f::kPhaseEstimate), u32(n.s(f::kPeriod0)));
    EXPECT_LE(n.w(f::kPhaseWeightLength), values);
    EXPECT_GT(n.fl(f::kNextPulse), 0.0f);
    EXPECT_LE(n.fl(f::kNextPulse), n.fl(f::kPulsePeriod) + 256.0f / 48000.0f);
    const float confidence = n.fl(f::kLastResult);
    EXPECT_TRUE(confidence == 0.0f || confidence == 0.5f || confidence == 1.0f) << confidence;

    // Step 10 waits for the next hop.
    block();
    EXPECT_EQ(n.w(f::kStep), 10u);
    const s32 kept = n.s(f::kPeriod0);
    block();
    EXPECT_EQ(n.w(f::kStep), 10u);
    EXPECT_EQ(n.s(f::kPeriod0), kept);
}

// Period tracking on the built node, over a search function whose peaks lie at multiples of
// 100 values: which period is accepted, and the tracking mode after it.
TEST_F(RhythmAnalysisBuilt, PeriodTracking) {
    const struct {
        u8 mode;
        s32 p0, p1, p2, held;
        bool holding;
        u8 mode_after;
        s32 accepted_near, held_after;  // held_after -1: unchanged
    } cases[] = {
        // Estimates that disagree: the newest is taken as it is.
        {1, 90, 70, 60, 0, false, 1, 90, -1},
        // Agreeing estimates: held, weighted around them, searched again; the search settles
        // on the function's peak near them.
        {1, 99, 99, 99, 0, false, 2, 100, 99},
        // While holding, agreeing estimates are taken as they are.
        {1, 99, 99, 99, 0, true, 1, 99, -1},
        // Tracking a held period far from agreeing estimates: they win, and are held for the
        // next analysis (mode 3).
        {2, 100, 100, 100, 70, false, 3, 100, 100},
        // Mode 3 weights around the held period again and searches; a period within 8 of the
        // estimates is taken and tracked (mode 2).
        {3, 97, 97, 97, 100, false, 2, 100, 100},
        // ... one further away is not: the estimates are taken and held.
        {3, 80, 80, 80, 100, false, 3, 80, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " estimates " << c.p0 << " " << c.p1
                                        << " " << c.p2 << " held " << c.held);
        Built n;
        fxtest::Context ctx;
        const u32 m = n.w(f::kFunctionLength);
        float* function = n.array(f::kSearchBuffer);
        for (u32 k = 0; k < m; k++)
            function[k] = k % 100 == 0 ? 1.0f : k % 100 < 3 || k % 100 > 97 ? 0.5f : 0.05f;
        n.b(f::kTrackingMode) = c.mode;
        n.s(f::kPeriod0) = c.p0, n.s(f::kPeriod1) = c.p1, n.s(f::kPeriod2) = c.p2;
        n.s(f::kHeldPeriod) = c.held;
        n.w(f::kGrouping) = 2;
        if (c.mode != 1) f_002b8700(n.node, 0, 0, 0, enginetest::gsp());  // its table as tracking left it
        n.w(f::kStep) = 5;
        n.b(f::kGroupRan) = 1;
        n.fl(f::kSilenceApplied) = n.fl(f::kSilenceTime);
        if (c.holding) n.w(f::kInputState) = 0;
        for (u32 i = 0; i < 256; i++) ctx.in(0)[i] = 0.05f * (i % 2 ? 1 : -1);
        n.process(ctx);
        ASSERT_EQ(n.w(f::kStep), 6u);
        EXPECT_EQ(n.b(f::kTrackingMode), c.mode_after);
        EXPECT_NEAR(n.s(f::kAcceptedPeriod), c.accepted_near, 1);
        if (c.held_after >= 0) EXPECT_EQ(n.s(f::kHeldPeriod), c.held_after);
        EXPECT_FLOAT_EQ(n.fl(f::kPulsePeriod), n.s(f::kAcceptedPeriod) * n.fl(f::kOnsetDuration));
        // A searched period that is taken also centres the phase weights on it.
        if (c.mode_after == 2) {
            EXPECT_EQ(n.s(f::kWeightedPeriod), n.s(f::kAcceptedPeriod));
            const float* weights = n.table(f::kPhaseWeights);
            u32 peak = 0;
            for (u32 i = 0; i < 2 * n.w(f::kValuesPerAnalysis); i++)
                if (weights[i] > weights[peak]) peak = i;
            EXPECT_EQ(s32(peak), n.s(f::kAcceptedPeriod));
        }
    }
}

}  // namespace
