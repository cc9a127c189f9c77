// Small nodes of the output path: the linear rate-change node, the preset queue's install
// command and the level meter's publishing.
#include <cmath>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

struct Context {
    uint8_t* raw = static_cast<uint8_t*>(std::aligned_alloc(128, 32768));
    uint8_t* buffers = static_cast<uint8_t*>(std::aligned_alloc(128, 2 * 8 * 1024));
    uint8_t* scratch = static_cast<uint8_t*>(std::aligned_alloc(128, 1 << 16));
    ChannelRecord records[2] = {};
    Context() {
        std::memset(raw, 0, 32768);
        for (int k = 0; k < 2; k++) {
            records[k].data = gaddr(buffers + k * 8 * 1024);
            records[k].stride = 256;
        }
        store32(addr() + kCtxInput, gaddr(&records[0]));
        store32(addr() + kCtxOutput, gaddr(&records[1]));
        store32(addr() + kCtxScratch, gaddr(scratch));
    }
    ~Context() {
        std::free(raw);
        std::free(buffers);
        std::free(scratch);
    }
    u32 addr() { return gaddr(raw); }
    float* in(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxInput), c)); }
};

// ---- linear rate-change node ----

struct RateNode {
    alignas(16) u8 bytes[256] = {};
    u32 addr() { return gaddr(bytes); }
    RateNode(u32 step, u16 wanted) {
        bytes[kInstChannels] = 2;
        ref<float>(addr() + 72) = 48000.0f;
        ref<float>(addr() + 76) = 32000.0f;
        store32(addr() + 80, step);
        store16(addr() + 88, 128);
        store16(addr() + 90, wanted);
        bytes[93] = 2;
    }
    u32 run(Context& ctx, u32 n, float rate = 48000.0f) {
        store32(ctx.addr() + kCtxFrames, n);
        ref<float>(ctx.addr() + kCtxRate) = rate;
        f_002d0dcc(addr(), ctx.addr(), 0, 0, gsp());
        return load32(ctx.addr() + kCtxFrames);
    }
};

TEST(RateChangeNode, EqualRatesCarryHistoryAndGiveEveryFrameOnce) {
    audiotest::ensure_environment();
    RateNode node(0x10000, 1024);
    std::vector<float> out;
    u32 next = 0;
    for (u32 b = 0; b < 5; b++) {
        Context ctx;
        for (u32 c = 0; c < 2; c++)
            for (u32 i = 0; i < 256; i++) ctx.in(c)[i] = float(next + i) + 0.5f * c;
        next += 256;
        const u32 m = node.run(ctx, 256);
        if (b > 0) EXPECT_EQ(m, 256u) << b;
        EXPECT_EQ(ref<float>(ctx.addr() + kCtxRate), 32000.0f);
        for (u32 i = 0; i < m; i++) {
            out.push_back(ctx.in(0)[i]);
            ASSERT_EQ(ctx.in(1)[i], ctx.in(0)[i] + 0.5f);
        }
    }
    for (size_t k = 0; k < out.size(); k++) ASSERT_EQ(out[k], float(k)) << k;
}

TEST(RateChangeNode, ARateChangePassesTheBlockAndAShortBlockOnlyFillsTheHistory) {
    audiotest::ensure_environment();
    RateNode node(0x18000, 1024);
    Context ctx;
    for (u32 i = 0; i < 256; i++) ctx.in(0)[i] = float(i);
    EXPECT_EQ(node.run(ctx, 256, 44100.0f), 256u);
    EXPECT_EQ(ref<float>(node.addr() + 72), 44100.0f);
    EXPECT_EQ(ctx.in(0)[7], 7.0f);
    EXPECT_EQ(ref<float>(ctx.addr() + kCtxRate), 32000.0f);
    // One frame with nothing carried: no output, the frame waits in the history.
    Context one;
    one.in(0)[0] = 9.0f;
    EXPECT_EQ(node.run(one, 1, 44100.0f), 0u);
    EXPECT_EQ(node.bytes[92], 1);
    EXPECT_EQ(ref<float>(node.addr() + 128), 9.0f);
    // The frames wanted bound the output.
    RateNode limited(0x8000, 100);
    Context big;
    EXPECT_EQ(limited.run(big, 256), 100u);
    EXPECT_LE(limited.bytes[92], 6);
}

// ---- preset queue ----

struct PresetEffect {
    alignas(16) u8 bytes[512] = {};
    std::vector<u8> bank = std::vector<u8>(3 * 940, 0);
    u32 addr() { return gaddr(bytes); }
    PresetEffect() { store32(addr() + 280, gaddr(bank.data())); }
    void install(u8 fill) {
        std::vector<u8> preset(940, fill);
        u32 record[3] = {0, addr(), gaddr(preset.data())};
        EXPECT_EQ(lo32(f_002b6294(gaddr(record), 0, 0, 0, gsp())), 12u);
    }
    u8 at(u32 k) { return bytes[k]; }
    u8 slot_fill(u32 slot) { return bank[slot * 940 + 500]; }
    // The effect's end-of-block queue step.
    void consume() {
        u8& r = bytes[342];
        if (bytes[347]) {
            bytes[345 + r] = bytes[343 + r];
            bytes[347] = 0;
        } else {
            bytes[338 + r] = 0;
        }
        r ^= 1;
    }
};

TEST(PresetQueue, InstallsFillTheQueueAndClaimFreeSlots) {
    audiotest::ensure_environment();
    PresetEffect fx;
    fx.install(0xA1);  // entry 0 in slot 0
    EXPECT_EQ(fx.at(341), 1);
    EXPECT_EQ(fx.at(338), 1);
    EXPECT_EQ(fx.slot_fill(0), 0xA1);
    EXPECT_EQ(load32(fx.addr() + 328), 1u);
    EXPECT_EQ(ref<s32>(fx.addr() + 304), -100);
    fx.install(0xA2);  // entry 1 reuses its slot (0 as well): nothing waits yet
    EXPECT_EQ(fx.at(341), 0);
    EXPECT_EQ(load32(fx.addr() + 332), 2u);
    // Write entry loaded, read entry the same, nothing waiting: an entry waits and takes a slot
    // that neither queue entry holds.
    fx.install(0xA3);
    EXPECT_EQ(fx.at(347), 1);
    EXPECT_NE(fx.at(343), fx.at(344));
    EXPECT_EQ(fx.slot_fill(fx.at(343)), 0xA3);
    EXPECT_EQ(load32(fx.addr() + 328), 2u);  // states stop at 2
    // Another install while one waits takes the older entry first.
    const u8 r = fx.at(342), assigned = fx.at(343 + r);
    fx.install(0xA4);
    EXPECT_EQ(fx.at(345 + r), assigned);
    EXPECT_EQ(fx.at(342), r ^ 1);
    const u8 w = fx.at(341) ^ 1;  // the entry just written
    EXPECT_EQ(fx.slot_fill(fx.at(343 + w)), 0xA4);
    // The consumer's step and the three slots never collide with the one in use.
    for (int k = 0; k < 6; k++) {
        fx.consume();
        fx.install(u8(0xB0 + k));
        EXPECT_NE(fx.at(343), fx.at(344));
        EXPECT_LT(fx.at(343), 3);
        EXPECT_LT(fx.at(344), 3);
    }
}

TEST(PresetQueue, AnInstallWithoutPresetResetsTheStructures) {
    audiotest::ensure_environment();
    // The effect's structures: two master records, then the second part (no sources).
    std::vector<u8> structures(1024, 0xAB);
    PresetEffect fx;
    store32(fx.addr() + 284, gaddr(structures.data()));
    store32(fx.addr() + 300, 2 * 156);
    fx.install(0x11);
    ASSERT_EQ(fx.at(341), 1);
    store32(fx.addr() + 328, 3);
    u32 record[3] = {0, fx.addr(), 0};
    EXPECT_EQ(lo32(f_002b6294(gaddr(record), 0, 0, 0, gsp())), 12u);
    // The queue is empty again: nothing loaded, both indices 0, entry 1 staged and in use.
    for (u32 k : {338u, 339u, 341u, 342u, 343u, 345u, 347u}) EXPECT_EQ(fx.at(k), 0) << k;
    EXPECT_EQ(fx.at(344), 1);
    EXPECT_EQ(fx.at(346), 1);
    EXPECT_EQ(load32(fx.addr() + 328), 0u);
    // The master records went silent (their first four gains are 0).
    for (u32 m = 0; m < 2; m++)
        for (u32 k = 0; k < 4; k++) EXPECT_EQ(ref<float>(gaddr(structures.data()) + 156 * m + 4 * k), 0.0f);
}

// ---- level meter ----

struct Meter {
    alignas(16) u8 bytes[512] = {};
    u32 addr() { return gaddr(bytes); }
    float slot(u32 off) { return ref<float>(addr() + off); }
    explicit Meter(u8 channels) {
        bytes[kInstChannels] = channels;
        for (u32 off = 56; off < 248; off += 8) ref<float>(addr() + off) = -1.0f;
        for (u32 c = 0; c < 8; c++) {
            ref<float>(addr() + 280 + 4 * c) = float((c + 1) * (c + 1));  // mean square
            ref<float>(addr() + 312 + 4 * c) = 10.0f + c;                 // peak
            ref<float>(addr() + 344 + 4 * c) = 20.0f + c;                 // held peak
        }
    }
};

TEST(LevelMeter, ReadingsArePublishedInSpeakerOrder) {
    audiotest::ensure_environment();
    // RMS slots of the eight positions: L, C, R, LS, RS, LFE, LB, RB.
    const u32 rms[8] = {56, 64, 72, 80, 88, 96, 200, 208};
    const u32 peak[8] = {104, 112, 120, 128, 136, 144, 216, 224};
    const u32 held[8] = {152, 160, 168, 176, 184, 192, 232, 240};
    struct Case {
        u8 channels;
        std::vector<int> position;  // per channel
    } cases[] = {
        {1, {1}},
        {2, {0, 2}},
        {4, {0, 2, 3, 4}},
        {6, {0, 1, 2, 3, 4, 5}},
        {8, {0, 1, 2, 3, 4, 6, 7, 5}},
        {3, {}},
        {12, {0, 1, 2, 3, 4, 6, 7, 5}},  // only the eight channels the kernel keeps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.channels));
        Meter m(c.channels);
        f_002b5450(m.addr(), 0, 0, 0, gsp());
        std::vector<bool> written(8, false);
        for (size_t ch = 0; ch < c.position.size(); ch++) {
            const int p = c.position[ch];
            written[p] = true;
            EXPECT_FLOAT_EQ(m.slot(rms[p]), float(ch + 1));
            EXPECT_EQ(m.slot(peak[p]), 10.0f + ch);
            EXPECT_EQ(m.slot(held[p]), 20.0f + ch);
        }
        for (int p = 0; p < 8; p++)
            if (!written[p]) EXPECT_EQ(m.slot(rms[p]), -1.0f) << p;
    }
}

TEST(LevelMeter, OnlyEveryNthBlockIsMeasured) {
    audiotest::ensure_environment();
    Meter m(2);
    store32(m.addr() + 384, 3);
    store16(m.addr() + 394, 1);
    Context ctx;
    f_002b5898(m.addr(), ctx.addr(), 0, 0, gsp());
    f_002b5898(m.addr(), ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(load16(m.addr() + 394), 3u);
    EXPECT_EQ(m.slot(56), -1.0f);
    // The third block measures the input (a window of one block) and publishes at once.
    store32(m.addr() + 380, 1);
    store16(m.addr() + 388, 400);
    store16(m.addr() + 390, 432);
    for (u32 i = 0; i < 256; i++) {
        ref<float>(ctx.records[0].data + 4 * i) = i % 2 ? -0.5f : 0.5f;
        ref<float>(ctx.records[0].data + 4 * (256 + i)) = 0.0f;
    }
    f_002b5898(m.addr(), ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(load16(m.addr() + 394), 1u);
    EXPECT_FLOAT_EQ(m.slot(56), 0.5f) << "left RMS";
    EXPECT_EQ(m.slot(104), 0.5f) << "left peak";
    EXPECT_EQ(m.slot(152), 20.0f) << "the held peak stays above it";
    EXPECT_EQ(m.slot(72), 0.0f) << "the silent right channel";
}

}  // namespace
