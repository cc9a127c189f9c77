// Spatial voice processor: memory layout and release, the block rendered with exact per-channel
// gains for voices at known positions (the panning laws keep the power), gain ramps reaching
// their targets, the delay, the cross-fade of a restart, silencing by a cutoff of 0, sources that
// never play nearer than the master, and the parameter exchange bytes.
#include "game/audio/spatial/spatial_voice.h"

#include <cmath>

#include "../effects_test_util.h"
#include "../plugin_test_util.h"

using namespace fxtest;
using namespace plugintest;

namespace {

constexpr float kRate = 48000.0f;

struct Voice {
    float angle = 0.0f, distance = 1.0f, gain = 1.0f, cutoff = 20000.0f, delay = 0.0f, rate = 0.0f;
    u32 flags = kRestartFlag | kActiveFlag;
};

// A processor built by its initialiser on a placed instance, with a render context.
class SpatialVoice : public testing::Test {
protected:
    CountingAllocator alloc;
    u32 engine = 0;
    FakeGraph graph;
    // Creation defaults: 0.1 s of delay, 2 sources, speakers at 30, 110 and 90 degrees; one
    // runtime parameter, the overall gain.
    TypeDesc type{{fbits(0.1f), 2, fbits(30.0f), fbits(110.0f), fbits(90.0f)}, {fbits(1.0f)}};
    std::unique_ptr<Placed> inst;
    Context ctx;
    int live_before = 0;

    void SetUp() override {
        engine = make_engine(alloc);
        ASSERT_NE(engine, 0u);
        ASSERT_EQ(ref<float>(engine + kEngRate), kRate);
    }
    void TearDown() override {
        if (inst) vcall(inst->block, 0, 0, 0, 0, gsp());
        EXPECT_EQ(alloc.live, live_before) << "the memory block is returned";
    }
    u32 build(u32 channels, u32 params = 0) {
        live_before = alloc.live;
        inst = std::make_unique<Placed>(engine, graph.addr(), type.addr(), channels);
        return construct(guest_addr_of(f_002ea1c0), *inst, params, type.addr());
    }
    u32 a() const { return inst->block; }
    u32 block(u32 i) const { return load32(a() + kSvParamBlocks) + kParamBlockSize * i; }
    u32 master(u32 m) const { return load32(a() + kSvMasters) + kMasterRecordSize * m; }
    u32 source(u32 r) const { return master(0) + load32(a() + kSvSourceOffset) + kSourceVoiceSize * r; }
    float gain(u32 rec, u32 c) const { return ref<float>(rec + kVrGain + 4 * c); }

    void set_voice(u32 at, const Voice& v) {
        const float f[6] = {v.angle, v.distance, v.gain, v.cutoff, v.delay, v.rate};
        for (u32 k = 0; k < 6; k++) ref<float>(at + 4 * k) = f[k];
        store32(at + kVsFlags, v.flags);
    }
    // Parameter block i: a control period of one block, placement by distance.
    void set_block(u32 i, const Voice& m, u16 mode = 4, float period = 256.0f / kRate) {
        const u32 b = block(i);
        store16(b + kPbMode, mode);
        ref<float>(b + kPbPeriod) = period;
        ref<float>(b + kPbCentre) = 0.5f;
        ref<float>(b + kPbShelfGain) = 1.0f;
        set_voice(b + kPbMaster, m);
    }
    void set_source(u32 i, u32 s, const Voice& v) {
        set_voice(block(i) + kPbSources + kSourceEntrySize * s, v);
    }
    // Lets the next update read block 1 (the index-1 slot already points at it).
    void stage_update() { ref<u8>(a() + kSvUpdateFlag + (ref<u8>(a() + kSvIndex) & 1)) = 1; }

    // One block of constant input; answers the output block's channels.
    std::vector<std::vector<float>> run(u32 channels, float input = 1.0f, u32 restart = 0) {
        for (u32 i = 0; i < 256; i++) ctx.in(0)[i] = input;
        EXPECT_EQ(lo32(f_002e70d0(a(), ctx.addr(), restart, 0, gsp())), 1u);
        std::vector<std::vector<float>> out(channels);
        for (u32 c = 0; c < channels; c++) out[c].assign(ctx.in(c), ctx.in(c) + 256);
        return out;
    }
};

TEST_F(SpatialVoice, InitialiseCarvesOneBlockAndRelease) {
    ASSERT_EQ(build(6), 1u);
    const u32 n = 2, frames = 4800, length = 4864 + 512;
    EXPECT_EQ(load32(a() + kSvSources), n);
    EXPECT_EQ(load32(a() + kSvMaxDelay), frames);
    EXPECT_EQ(load32(a() + kSvLineLength), length);
    EXPECT_EQ(ref<float>(a() + kSvRate), kRate);
    EXPECT_FLOAT_EQ(ref<float>(a() + kSvInverseRate), 1.0f / kRate);
    EXPECT_EQ(load32(a() + kSvSpeakers), 5u);  // the low-frequency channel gets nothing
    EXPECT_EQ(load32(a() + kInstParams), a() + 56);
    EXPECT_EQ(ref<float>(a() + kSvGain), 1.0f);
    EXPECT_EQ(load32(a() + kSvPanLaw), 6u);  // the layout's channel count
    const u32 blk = load32(a() + kSvBlock);
    EXPECT_EQ(blk % 32, 0u);
    EXPECT_EQ(load32(a() + kSvScratch), blk);
    EXPECT_EQ(load32(a() + kSvLine), blk + 4112);
    EXPECT_EQ(load32(a() + kSvParamBlocks), blk + 4112 + 4 * length);
    EXPECT_EQ(load32(a() + kSvMasters), blk + 4112 + 4 * length + 2832);
    EXPECT_EQ(load32(a() + kSvRecordBytes), 320 + 240 * n);
    const u32 sel = load16(a() + kSvSelectors);
    EXPECT_EQ((a() + sel) % 8, 0u);
    EXPECT_GE(sel, kSvInstanceSize);
    for (u32 k = 0; k < 2 * n; k++) EXPECT_EQ(ref<u8>(a() + sel + k), 0u);
    for (u32 k = 338; k <= 347; k++) EXPECT_EQ(ref<u8>(a() + k), k == 344 || k == 346 ? 1u : 0u) << k;
    EXPECT_EQ(inst->f(kInstTailShare), float(length));
    EXPECT_EQ(graph.tail(), 100.0f + float(length) - kPlacementShare);
    EXPECT_EQ(alloc.live, live_before + 1);
}

TEST_F(SpatialVoice, InitialiseLimitsSourcesAndReportsRefusedMemory) {
    Params many{fbits(0.01f), 1000, fbits(30.0f), fbits(110.0f), fbits(90.0f)};
    ASSERT_EQ(build(2, many.addr()), 1u);
    EXPECT_EQ(load32(a() + kSvSources), kMaxSources);  // the parameter blocks hold 32
    vcall(a(), 0, 0, 0, 0, gsp());
    EXPECT_EQ(load32(a() + kSvBlock), 0u);

    alloc.fail_at = alloc.calls;
    EXPECT_EQ(build(2), 0u);
    EXPECT_EQ(load32(a() + kSvBlock), 0u);
}

// Steady-state gains of a master voice at a few positions: exactly on a speaker all power goes
// to it; between speakers or nearer than the circle the power sum is still the gain squared.
TEST_F(SpatialVoice, RendersExactGainsPerChannel) {
    struct Case {
        u32 channels;
        float angle, distance;
        s32 only;  // the one channel that sounds, or -1
        std::vector<std::pair<u32, u32>> equal;
    } cases[] = {
        {2, 30.0f, 1.0f, 0, {}},         {2, -30.0f, 1.0f, 1, {}},
        {2, 0.0f, 1.0f, -1, {{0, 1}}},   {4, 30.0f, 1.0f, 0, {}},
        {4, 110.0f, 1.0f, 2, {}},        {4, -110.0f, 1.0f, 3, {}},
        {4, 180.0f, 1.0f, -1, {{2, 3}}}, {6, 0.0f, 1.0f, -1, {{0, 2}}},
        {6, -30.0f, 1.0f, 2, {}},        {8, 90.0f, 1.0f, 3, {}},
        {8, 150.0f, 1.0f, 5, {}},        {8, 180.0f, 1.0f, -1, {{5, 6}}},
        {8, 45.0f, 0.5f, -1, {}},        {4, 0.0f, 0.0f, -1, {{0, 1}, {2, 3}}},
        {4, 70.0f, -1.0f, 3, {}},  // behind the listener: the opposite direction
    };
    const float overall = 0.8f, voice = 0.5f, g = overall * voice;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.channels << " channels at " << c.angle << " degrees, distance " << c.distance);
        if (inst) vcall(a(), 0, 0, 0, 0, gsp());
        // Eight channels ring the side speakers behind the rear pair.
        const bool eight = c.channels == 8;
        Params p{fbits(0.1f), 2, fbits(30.0f), fbits(eight ? 90.0f : 110.0f), fbits(eight ? 150.0f : 90.0f)};
        ASSERT_EQ(build(c.channels, p.addr()), 1u);
        ref<float>(a() + kSvGain) = overall;
        set_block(0, {c.angle, c.distance, voice});
        store32(a() + kSvState, 2);
        std::vector<std::vector<float>> out;
        for (int b = 0; b < 4; b++) out = run(c.channels);
        const u32 speakers = c.channels > 5 ? c.channels - 1 : c.channels;
        double power = 0.0;
        for (u32 ch = 0; ch < speakers; ch++) {
            const float v = out[ch][255];
            power += double(v) * v;
            for (u32 i = 200; i < 256; i++) EXPECT_NEAR(out[ch][i], v, 1e-5f) << "steady on channel " << ch;
            if (c.only >= 0) EXPECT_NEAR(v, u32(c.only) == ch ? g : 0.0f, 1e-4f) << "channel " << ch;
        }
        EXPECT_NEAR(power, double(g) * g, 1e-5);
        for (auto [x, y] : c.equal) EXPECT_NEAR(out[x][255], out[y][255], 1e-5f);
        if (c.channels > 5)
            for (float v : out[speakers]) ASSERT_EQ(v, 0.0f) << "the low-frequency channel is silent";
    }
}

// A restart starts the gains from silence and ramps them over the fade; an update without
// restart ramps from the old gains to the new over the control period, and the record holds the
// targets when the ramp ends.
TEST_F(SpatialVoice, RampsReachTheirTargets) {
    ASSERT_EQ(build(4), 1u);
    set_block(0, {30.0f});
    store32(a() + kSvState, 2);
    run(4);
    const u32 m = master(0);
    EXPECT_EQ(ref<u8>(m + kVrState), 1u);
    EXPECT_NEAR(gain(m, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(gain(m, 2), 0.0f, 1e-6f);
    EXPECT_EQ(load32(a() + kSvState), 3u);

    // Block 1 moves the voice onto the rear-left speaker, without restart, over 512 frames.
    set_block(1, {110.0f, 1.0f, 1.0f, 20000.0f, 0.0f, 0.0f, kActiveFlag}, 4, 512.0f / kRate);
    run(4);
    EXPECT_EQ(load32(a() + kSvState), 4u) << "no update flagged: no more updates";
    stage_update();
    store32(a() + kSvState, 3);
    store32(a() + kSvUntilUpdate, 0);
    const auto first = run(4);
    EXPECT_NEAR(gain(m, 0), 0.5f, 1e-4f) << "half way after one block";
    EXPECT_NEAR(gain(m, 2), 0.5f, 1e-4f);
    for (u32 i = 0; i < 256; i++) {
        const float t = float(i) / 512.0f;
        EXPECT_NEAR(first[0][i], 1.0f - t, 1e-4f) << i;
        EXPECT_NEAR(first[2][i], t, 1e-4f) << i;
    }
    run(4);
    EXPECT_NEAR(gain(m, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(gain(m, 2), 1.0f, 1e-5f);
    EXPECT_EQ(ref<u8>(a() + kSvCurrentMaster), 0u) << "no restart: the same record";
}

TEST_F(SpatialVoice, DelaysTheInputByTheVoiceDelay) {
    ASSERT_EQ(build(2), 1u);
    set_block(0, {0.0f, 1.0f, 1.0f, 20000.0f, 1.0f / 64.0f});  // 750 frames
    store32(a() + kSvState, 2);
    std::vector<float> left;
    for (int b = 0; b < 4; b++) {
        const auto out = run(2);
        left.insert(left.end(), out[0].begin(), out[0].end());
    }
    EXPECT_EQ(ref<float>(master(0) + kVrTargetDelay), 750.0f);
    for (u32 i = 0; i < 750; i++) ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_GT(left[750], 0.0f);
    for (u32 i = 790; i < 1024; i++) ASSERT_NEAR(left[i], std::sqrt(0.5f), 1e-4f) << i;
}

// A restart while the master plays: the old record fades out over the fade length while its
// twin ramps up, so the sum holds; then the old record is free again.
TEST_F(SpatialVoice, RestartCrossFades) {
    ASSERT_EQ(build(2), 1u);
    set_block(0, {30.0f});
    store32(a() + kSvState, 2);
    for (int b = 0; b < 3; b++) run(2);
    set_block(1, {30.0f});
    stage_update();
    store32(a() + kSvState, 3);
    store32(a() + kSvUntilUpdate, 0);
    const auto out = run(2);
    EXPECT_EQ(ref<u8>(a() + kSvCurrentMaster), 1u);
    EXPECT_EQ(ref<u8>(master(0) + kVrState), 0u) << "faded out and free";
    EXPECT_EQ(ref<u8>(master(1) + kVrState), 1u);
    EXPECT_NEAR(gain(master(1), 0), 1.0f, 1e-5f);
    for (u32 i = 8; i < 256; i++) EXPECT_NEAR(out[0][i], 1.0f, 1e-2f) << i;
}

TEST_F(SpatialVoice, ZeroCutoffSilencesThroughTheRamp) {
    ASSERT_EQ(build(2), 1u);
    set_block(0, {0.0f});
    store32(a() + kSvState, 2);
    for (int b = 0; b < 3; b++) run(2);
    set_block(1, {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, kActiveFlag});
    stage_update();
    store32(a() + kSvState, 3);
    store32(a() + kSvUntilUpdate, 0);
    const auto fading = run(2);
    EXPECT_GT(fading[0][10], 0.5f);
    EXPECT_LT(fading[0][250], 0.05f);
    for (u32 c = 0; c < 2; c++) EXPECT_EQ(ref<u8>(master(0) + kVrRampState + c), 0u);
    const auto after = run(2);
    for (float v : after[0]) ASSERT_EQ(v, 0.0f);
}

// Sources: placed on the unit circle in the angle-only mode, never nearer than the master; a
// source whose active bit goes away fades out and its selector flips.
TEST_F(SpatialVoice, SourcesPlayAtLeastAtTheMasterDelay) {
    ASSERT_EQ(build(2), 1u);
    set_block(0, {0.0f, 1.0f, 0.0f, 20000.0f, 1.0f / 256.0f}, 3);  // a silent master at 187 frames
    set_source(0, 0, {30.0f, 0.0f, 1.0f, 20000.0f, 1.0f / 1024.0f});
    set_source(0, 1, {-30.0f, 0.0f, 1.0f, 20000.0f, 1.0f / 128.0f, 0.0f, 0});
    store32(a() + kSvState, 2);
    std::vector<float> left, right;
    for (int b = 0; b < 3; b++) {
        const auto out = run(2);
        left.insert(left.end(), out[0].begin(), out[0].end());
        right.insert(right.end(), out[1].begin(), out[1].end());
    }
    EXPECT_EQ(ref<float>(source(0) + kVrTargetDelay), 187.0f) << "the master's delay, not 46 frames";
    EXPECT_EQ(ref<u8>(source(1) + kVrState), 0u) << "an inactive source stays free";
    for (u32 i = 0; i < 187; i++) ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_NEAR(left[700], 1.0f, 1e-4f) << "distance ignored on the unit circle";
    EXPECT_NEAR(right[700], 0.0f, 1e-4f);

    set_block(1, {0.0f, 1.0f, 0.0f, 20000.0f, 1.0f / 256.0f, 0.0f, kActiveFlag}, 3);
    set_source(1, 0, {30.0f, 0.0f, 1.0f, 20000.0f, 1.0f / 1024.0f, 0.0f, 0});
    stage_update();
    store32(a() + kSvState, 3);
    store32(a() + kSvUntilUpdate, 0);
    run(2);
    EXPECT_EQ(ref<u8>(a() + load16(a() + kSvSelectors)), 1u);
    EXPECT_EQ(ref<u8>(source(0) + kVrState), 0u) << "faded over one block";
    EXPECT_EQ(ref<u8>(source(2) + kVrState), 0u) << "its twin never started";
    const auto silent = run(2);
    for (float v : silent[0]) ASSERT_EQ(v, 0.0f);
}

// The update takes a staged parameter block for its index, or clears the index's flag; the
// index flips after every update. A control period under one frame still ends.
TEST_F(SpatialVoice, ParameterExchangeAndShortPeriods) {
    ASSERT_EQ(build(2), 1u);
    set_block(0, {0.0f}, 4, 0.0f);
    set_block(2, {0.0f}, 4, 0.0f);
    ref<u8>(a() + kSvStaged + 0) = 2;
    ref<u8>(a() + kSvWaiting) = 1;
    store32(a() + kSvState, 2);
    const u32 masters = load32(a() + kSvMasters);
    f_002e6488(a(), ctx.addr(), masters, masters + 320, gsp());
    EXPECT_EQ(ref<u8>(a() + kSvInUse + 0), 2u);
    EXPECT_EQ(ref<u8>(a() + kSvWaiting), 0u);
    EXPECT_EQ(ref<u8>(a() + kSvIndex), 1u);
    EXPECT_EQ(load32(a() + kSvUntilUpdate), 1u) << "a period of 0 lasts one frame";

    ref<u8>(a() + kSvUpdateFlag + 1) = 1;
    f_002e6488(a(), ctx.addr(), masters, masters + 320, gsp());
    EXPECT_EQ(ref<u8>(a() + kSvUpdateFlag + 1), 0u);
    EXPECT_EQ(ref<u8>(a() + kSvIndex), 0u);

    store32(a() + kSvState, 2);
    store32(a() + kSvUntilUpdate, 0);
    ref<u8>(a() + kSvUpdateFlag + 0) = 1;
    const auto out = run(2);
    EXPECT_EQ(load32(a() + kSvState), 4u);
    EXPECT_EQ(load32(a() + kSvLastState), 4u);
}

// Below state 2 the processor writes silence and keeps filling its delay line.
TEST_F(SpatialVoice, SilentStatesStillFeedTheDelayLine) {
    ASSERT_EQ(build(6), 1u);
    for (u32 c = 0; c < 8; c++)
        for (u32 i = 0; i < 256; i++) ctx.out(c)[i] = 9.0f;
    const auto out = run(6, 0.25f);
    for (u32 c = 0; c < 6; c++)
        for (float v : out[c]) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(ctx.in(6)[0], 9.0f) << "channels past the layout are not touched";
    const float* line = ptr<float>(load32(a() + kSvLine));
    EXPECT_EQ(line[0], 0.25f);
    EXPECT_EQ(line[255], 0.25f);
    EXPECT_EQ(load32(a() + kSvWrite), 256u);
    for (u32 b = 1; b < load32(a() + kSvLineLength) / 256; b++) run(6);
    EXPECT_EQ(load32(a() + kSvWrite), load32(a() + kSvLineLength));
    run(6, 0.5f);
    EXPECT_EQ(load32(a() + kSvWrite), 256u) << "the write position wraps";
    EXPECT_EQ(line[0], 0.5f);
}

}  // namespace
