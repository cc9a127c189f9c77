// Spatial voice processor: gain ramps accumulated into the output block (and their end in
// silence), the delay glide on restarts and updates, the reset of every voice record, the
// exchange state bytes and the release of the memory block.
#include <cmath>
#include <limits>

#include "../engine_test_util.h"
#include "game/audio/spatial/spatial_voice.h"

using namespace enginetest;

namespace {

// Exercises the voice processor's helpers one at a time on hand-filled memory rather than on a
// constructed instance. Processor and Record are zeroed byte arrays whose fields are written
// through guest addresses and the kSv and kVr offsets, so a test starts from just the values it
// sets. The helpers are called with those addresses, and results are read back from the same bytes
// or from the output planes. The selector bytes start at offset 400 of the 512, which leaves room
// for 112 of them.
struct Processor {
    alignas(16) uint8_t bytes[512] = {};
    explicit Processor(u32 speakers = 2, u32 sources = 2) {
        store32(a() + kSvSpeakers, speakers);
        store32(a() + kSvSources, sources);
        store16(a() + kSvSelectors, 400);
        store32(a() + kSvMaxDelay, 1000);
        store32(a() + kSvUntilUpdate, 256);
    }
    u32 a() { return gaddr(bytes); }
};

// Zeroed, so a channel whose ramp state a test leaves alone counts as silent. Both accessors take
// byte offsets: channel c has its gain at kVrGain + 4 * c but its one-byte ramp state at
// kVrRampState + c.
struct Record {
    alignas(8) uint8_t bytes[kMasterRecordSize] = {};
    u32 a() { return gaddr(bytes); }
    float& f(u32 off) { return ref<float>(a() + off); }
    u8& b(u32 off) { return ref<u8>(a() + off); }
};

TEST(SpatialVoiceRamps, AccumulateRampsEachActiveChannel) {
    ensure_environment();
    Processor p(3);
    Record r;
    alignas(128) float planes[3 * 256] = {};
    ChannelRecord block = {0, gaddr(planes), 0, 0, 256, 3, {}};
    // Starting from ones rather than zeros tells adding to the output apart from overwriting it.
    for (float& s : planes) s = 1.0f;
    float src[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    r.b(kVrRampState + 0) = 1;
    r.f(kVrGain + 0) = 0.5f;
    r.f(kVrIncrement + 0) = 0.25f;
    r.b(kVrRampState + 1) = 0;  // silent: untouched
    // A large gain on a channel with state 0 shows that the state, not the gain, decides whether
    // the channel is mixed.
    r.f(kVrGain + 4) = 9.0f;
    r.b(kVrRampState + 2) = 2;  // towards silence
    r.f(kVrGain + 8) = 0.001f;
    r.f(kVrIncrement + 8) = -0.01f;
    // Mixes 4 frames starting at frame 10, hence the checks that frames 9 and 14 keep their 1.0.
    f_002b079c(p.a(), r.a(), gaddr(src), gaddr(&block), args({4, 10}));
    // A frame uses the gain before it is stepped: 0.5, 0.75, 1.0, 1.25, leaving 1.5 in the record
    // for the next call.
    const float want0[4] = {1.0f + 0.5f, 1.0f + 2 * 0.75f, 1.0f + 3 * 1.0f, 1.0f + 4 * 1.25f};
    for (u32 k = 0; k < 4; k++) EXPECT_EQ(planes[10 + k], want0[k]);
    EXPECT_EQ(planes[9], 1.0f);
    EXPECT_EQ(planes[14], 1.0f);
    EXPECT_EQ(r.f(kVrGain), 1.5f);
    EXPECT_EQ(r.b(kVrRampState), 1);
    for (u32 k = 0; k < 256; k++) EXPECT_EQ(planes[256 + k], 1.0f);
    EXPECT_EQ(r.f(kVrGain + 4), 9.0f);
    // Repeats the additions one by one so that rounding matches the exact comparison. The gain
    // goes negative from the second frame (-0.009) and is still applied as it is.
    float g = 0.001f;
    for (u32 k = 0; k < 4; k++) {
        EXPECT_EQ(planes[512 + 10 + k], 1.0f + src[k] * g);
        g += -0.01f;
    }
    // The fade has run past silence (0.001 - 4 * 0.01 = -0.039), so the state drops to 0 and the
    // gain is pinned instead of staying negative.
    EXPECT_EQ(r.b(kVrRampState + 2), 0);
    EXPECT_EQ(r.f(kVrGain + 8), kSilentGain);

    // Still above its step: the fade keeps going.
    r.b(kVrRampState + 2) = 2;
    r.f(kVrGain + 8) = 1.0f;
    f_002b079c(p.a(), r.a(), gaddr(src), gaddr(&block), args({4, 0}));
    EXPECT_EQ(r.b(kVrRampState + 2), 2);
    EXPECT_FLOAT_EQ(r.f(kVrGain + 8), 0.96f);
}

TEST(SpatialVoiceRamps, DelayGlideOnRestartAndUpdate) {
    ensure_environment();
    Processor p(2);
    u32 params[8] = {};
    // The rate travels as float bits in the sixth parameter word; the other words stay 0.
    auto setup = [&](Record& r, float rate, bool restart) {
        params[5] = fbits(rate);
        f_002b0878(p.a(), r.a(), gaddr(params), restart ? 1 : 0, sp());
    };
    {
        // Restart with rate 0: straight to the target.
        Record r;
        r.f(kVrTargetDelay) = 300.0f;
        r.f(kVrDelay) = 5.0f;
        r.f(kVrGain) = 0.7f;
        r.f(0) = 0.3f;
        setup(r, 0.0f, true);
        EXPECT_EQ(r.f(kVrDelay), 300.0f);
        EXPECT_EQ(r.f(kVrDelayStep), kSilentGain);
        EXPECT_EQ(load32(r.a() + kVrGlideFrames), kFadeFrames);
        EXPECT_EQ(load32(r.a() + kVrRampLeft), kFadeFrames);
        EXPECT_EQ(r.f(kVrGain), kSilentGain);
        EXPECT_EQ(r.f(0), kSilentGain);
    }
    {
        // Restart with a rate: the glide starts B x r before the target.
        Record r;
        r.f(kVrTargetDelay) = 300.0f;
        setup(r, 0.5f, true);
        // 300 - 256 * 0.5 = 172, so stepping by 0.5 reaches 300 just as the 256 frames until the
        // next update run out.
        EXPECT_EQ(r.f(kVrDelay), 300.0f - 256 * 0.5f);
        EXPECT_EQ(r.f(kVrDelayStep), 0.5f);
        EXPECT_EQ(load32(r.a() + kVrGlideFrames), 256u);
        EXPECT_EQ(load32(r.a() + kVrRampLeft), kFadeFrames);
    }
    // Rate 2 would start at 300 - 512 = -212 and rate -4 at 300 + 1024 = 1324, past the maximum of
    // 1000.
    for (float rate : {2.0f, -4.0f}) {
        // A start below the minimum or beyond the maximum delay: the glide is skipped.
        Record r;
        r.f(kVrTargetDelay) = 300.0f;
        setup(r, rate, true);
        EXPECT_EQ(r.f(kVrDelay), 300.0f) << rate;
        EXPECT_EQ(r.f(kVrDelayStep), kSkippedGlideStep) << rate;
        EXPECT_EQ(load32(r.a() + kVrGlideFrames), kFadeFrames) << rate;
    }
    // An update derives its step as (target - current) / 256: 64 / 256 = 0.25 passes unchanged,
    // while 1900 / 256 = 7.4 and -1000 / 256 = -3.9 are replaced by the limits. A NaN target
    // passes through to the step.
    struct Update {
        float target, current, step;
    } updates[] = {
        {100.0f, 100.0f, 0.0f},              // no change
        {164.0f, 100.0f, 0.25f},             // within the slew limit
        {2000.0f, 100.0f, kDelaySlewLimit},  // rising too fast
        {0.0f, 1000.0f, kFallingGlideStep},  // falling too fast
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& u : updates) {
        Record r;
        r.f(kVrTargetDelay) = u.target;
        r.f(kVrDelay) = u.current;
        r.f(kVrGain) = 0.7f;
        // The rate of 9 must have no effect without a restart.
        setup(r, 9.0f, false);
        if (std::isnan(u.step))
            EXPECT_TRUE(std::isnan(r.f(kVrDelayStep)));
        else
            EXPECT_EQ(r.f(kVrDelayStep), u.step) << u.target;
        EXPECT_EQ(r.f(kVrDelay), u.current);
        EXPECT_EQ(load32(r.a() + kVrGlideFrames), 256u);
        EXPECT_EQ(load32(r.a() + kVrRampLeft), 256u);
        EXPECT_EQ(r.f(kVrGain), 0.7f);  // gains untouched by an update
    }
}

TEST(SpatialVoiceRamps, ResetSilencesEveryRecord) {
    ensure_environment();
    const u32 n = 3;
    Processor p(2, n);
    // The 0xCC fill makes untouched bytes recognisable, and the 4 extra bytes catch a write past
    // the last source record.
    std::vector<uint8_t> masters(2 * kMasterRecordSize, 0xCC), sources(2 * n * kSourceVoiceSize + 4, 0xCC);
    ref<u8>(p.a() + kSvCurrentMaster) = 1;
    for (u32 s = 0; s < 2 * n; s++) ref<u8>(p.a() + 400 + s) = 1;
    f_002b09f0(p.a(), gaddr(masters.data()), gaddr(sources.data()), 0, sp());
    EXPECT_EQ(ref<u8>(p.a() + kSvCurrentMaster), 0);
    EXPECT_EQ(load32(p.a() + kSvUntilUpdate), 0u);
    auto silent = [](u32 rec, bool shelf) {
        EXPECT_EQ(ref<u8>(rec + kVrState), 0);
        for (u32 c = 0; c < 2; c++) {
            EXPECT_EQ(ref<u8>(rec + kVrRampState + c), 0);
            EXPECT_EQ(ref<float>(rec + kVrGain + 4 * c), kSilentGain);
        }
        // With two speakers, the third ramp state must keep its fill: the reset follows the
        // speaker count.
        EXPECT_EQ(ref<u8>(rec + kVrRampState + 2), 0xCC);  // beyond the speaker channels
        for (u32 k = 0; k < 4; k++) EXPECT_EQ(ref<float>(rec + 4 * k), kSilentGain);
        if (shelf)
            for (u32 k = 0; k < 4; k++) EXPECT_EQ(ref<float>(rec + kVrShelf + 4 * k), kSilentGain);
    };
    for (u32 m = 0; m < 2; m++) silent(gaddr(masters.data()) + kMasterRecordSize * m, true);
    for (u32 s = 0; s < 2 * n; s++) silent(gaddr(sources.data()) + kSourceVoiceSize * s, false);
    EXPECT_EQ(sources[2 * n * kSourceVoiceSize], 0xCC);
    for (u32 s = 0; s < n; s++) EXPECT_EQ(ref<u8>(p.a() + 400 + s), 0);
}

TEST(SpatialVoiceRamps, ExchangeStateAndRelease) {
    ensure_environment();
    Processor p;
    // A fill of 7 differs from both values written, so byte 340 still holding 7 proves that it is
    // skipped.
    for (u32 k = 338; k < 348; k++) ref<u8>(p.a() + k) = 7;
    f_002b04a0(p.a(), 0, 0, 0, sp());
    for (u32 k = 338; k < 348; k++) {
        const u8 want = k == 340 ? 7 : (k == 344 || k == 346) ? 1 : 0;
        EXPECT_EQ(ref<u8>(p.a() + k), want) << k;
    }

    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    // Taken after the engine is made and before the block is allocated, so a matching count means
    // that exactly the block was returned.
    const int live = alloc.live;
    store32(p.a() + kInstEngine, e);
    store32(p.a() + kSvBlock, gallocator_aligned(alloc.addr(), 128, 0, 0, 16, 0, gsp()));
    f_002b0544(p.a(), 0, 0, 0, sp());
    EXPECT_EQ(load32(p.a() + kSvBlock), 0u);
    EXPECT_EQ(alloc.live, live);
    // The first call cleared the block pointer, so a repeated release must not free again.
    f_002b0544(p.a(), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, live);
}

}  // namespace
