// Segment player: the queue command filling the ring (and refusing a full one), streamed
// segments left without a stream request, the fill service handing memory segments to their
// parse callback, and the process steps: fade-out, empty and sourceless segments, format
// changes, start times inside and beyond the block, and the way into the decoder.
#include <cmath>

#include "game/audio/scheduled_nodes.h"
#include "plugin_test_util.h"
#include "test_support.h"

using namespace plugintest;

namespace {

// A render context with two channel-buffer records of 2 channels and a scratch area.
struct Context {
    std::vector<uint8_t> raw = std::vector<uint8_t>(32768);
    std::vector<float> a = std::vector<float>(2 * 256), b = std::vector<float>(2 * 256);
    ChannelRecord ra{}, rb{};
    alignas(128) uint8_t scratch[4096];
    Context() {
        ra.data = gaddr(a.data()), ra.stride = 256;
        rb.data = gaddr(b.data()), rb.stride = 256;
        store32(addr() + kCtxInput, gaddr(&ra));
        store32(addr() + kCtxOutput, gaddr(&rb));
        store32(addr() + kCtxScratch, gaddr(scratch));
    }
    u32 addr() { return gaddr(raw.data()); }
    float* in(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxInput), c)); }
    float* out(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxOutput), c)); }
};

constexpr u32 kSegments = 4;
constexpr u32 kChannels = 2;

// Bytes and calls seen by the test parse callback; the packet it reports.
struct ParseLog {
    u32 calls = 0, bytes = 0, context = 0, packet = 0, samples = 0;
};
ParseLog g_parse;

uint64_t test_parse(u32 context, u32 data, u32 bytes, u32 packet_out, u32 sp) {
    g_parse.calls++;
    g_parse.bytes += bytes;
    g_parse.context = context;
    store32(packet_out, g_parse.packet ? data : 0);
    store32(stack_arg(sp, 0), g_parse.samples);
    store32(stack_arg(sp, 1), 0);
    return ret(0);
}

// A segment player node with its queue record, items, format states and block views.
struct Player {
    alignas(16) uint8_t node[1024] = {};
    alignas(16) uint8_t queue[64] = {};
    alignas(16) uint8_t items[88 * kSegments] = {};
    alignas(16) uint8_t formats[72 * kSegments] = {};
    u32 views[20] = {};
    alignas(16) uint8_t work[2][32] = {};
    FakeGraph graph;

    explicit Player(u32 engine) {
        store32(a() + kInstEngine, engine);
        store32(a() + kInstGraph, graph.addr());
        ref<float>(graph.addr() + kGraphPriority) = 1.0f;
        store32(a() + kSpQueue, gaddr(queue));
        store32(q() + 0, gaddr(views));
        store32(q() + kQueueItems, gaddr(items));
        store32(q() + 8, gaddr(formats));
        store32(q() + 48, kSegments);
        store32(q() + kQueueFallbackId, fbits(-7.0f));
        ref<u8>(a() + kInstChannels) = kChannels;
        ref<float>(a() + kSpOutputRate) = 48000.0f;
        ref<float>(a() + kSpTimeFactor) = 48000.0f / 256.0f;
        store16(a() + kSpFadeBlock, 256);
        ref<u8>(a() + kSpFadeCount) = kChannels;
        ref<u8>(a() + kSpSegmentCount) = kSegments;
        for (u32 s = 0; s < kSegments; s++) {
            store32(fs(s) + 24, gaddr(work[0]));
            store32(fs(s) + 28, gaddr(work[1]));
            store32(fs(s) + 60, 32);
        }
    }
    u32 a() { return gaddr(node); }
    u32 q() { return gaddr(queue); }
    u32 seg(u32 s) { return sp_segment(a(), s); }
    u32 item(u32 s) { return gaddr(items) + 88 * s; }
    u32 fs(u32 s) { return gaddr(formats) + 72 * s; }
    u8& slot_state(u32 i) { return ref<u8>(a() + 132 + i); }
    u8& slot_segment(u32 i) { return ref<u8>(a() + 152 + i); }
    u8 state(u32 s) { return ref<u8>(seg(s) + kSegState); }
};

// A queue command record.
struct Command {
    alignas(8) uint8_t bytes[96] = {};
    Command(u32 player, double start, u32 memory, float id, u32 group, u32 total) {
        store32(a() + 4, player);
        std::memcpy(bytes + 8, &start, 8);
        const double offset = 1234.0;
        std::memcpy(bytes + 16, &offset, 8);
        store32(a() + 24, memory);
        ref<float>(a() + 28) = id;
        store32(a() + 32, group);
        store32(a() + 36, total);
        store16(a() + 40, 96);
        bytes[42] = 9;
        std::strcpy(reinterpret_cast<char*>(bytes + 48), "music/track.bin");
    }
    u32 a() { return gaddr(bytes); }
};

class SegmentPlayer : public testing::Test {
protected:
    CountingAllocator alloc;
    u32 engine = 0;
    void SetUp() override {
        engine = make_engine(alloc);
        ASSERT_NE(engine, 0u);
        g_parse = {};
    }
    u32 queue(Player& p, u32 memory, float id = 1.0f, double start = 0.0, u32 total = 100) {
        Command c(p.a(), start, memory, id, 77, total);
        return lo32(f_002e7a68(c.a(), 0, 0, 0, gsp()));
    }
};

TEST_F(SegmentPlayer, QueueCommandFillsTheRingAndRefusesAFullOne) {
    Player p(engine);
    static uint8_t data[100];
    std::memset(p.work, 0x5A, sizeof p.work);
    store32(p.fs(1) + 32, 0x1111);
    for (u32 s = 0; s < kSegments; s++) EXPECT_EQ(queue(p, gaddr(data), float(s + 1), 0.25 * s), 96u);
    EXPECT_EQ(ref<u8>(p.q() + 54), kSegments) << "waiting";
    EXPECT_EQ(load32(p.q() + 48), 0u) << "free";
    EXPECT_EQ(ref<u8>(p.q() + 55), 0u) << "next wraps";
    const u32 seg = p.seg(1), item = p.item(1), fs = p.fs(1);
    EXPECT_EQ(ref<double>(seg + kSegStart), 0.25);
    EXPECT_EQ(ref<float>(seg + kSegId), 2.0f);
    EXPECT_EQ(p.state(1), 1u);
    EXPECT_EQ(ref<u8>(seg + 47), 0u);
    EXPECT_EQ(load32(seg + kSegSource), 0xFFFFFFFFu) << "a memory segment has a source";
    EXPECT_EQ(load32(seg + 24), 0xFFFFFFFFu);
    EXPECT_EQ(ref<double>(item + 0), 1234.0);
    EXPECT_EQ(load32(item + 16), gaddr(data));
    EXPECT_EQ(load32(item + 40), 100u);
    EXPECT_EQ(ref<u8>(item + 80), 9u);
    EXPECT_EQ(load32(fs + 64), 2048u);
    EXPECT_EQ(load32(fs + 48), 0xFFFFFFFFu);
    EXPECT_EQ(load32(fs + 52), 100u);
    EXPECT_EQ(load32(fs + 56), 100u);
    EXPECT_EQ(load32(fs + 32), 0u);
    for (auto& w : p.work)
        for (uint8_t b : w) ASSERT_EQ(b, 0u) << "work buffers cleared";

    // The ring is full: the next entry still waits, so the command leaves it alone.
    EXPECT_EQ(queue(p, gaddr(data), 9.0f), 96u);
    EXPECT_EQ(ref<float>(p.seg(0) + kSegId), 1.0f);
    EXPECT_EQ(ref<u8>(p.q() + 54), kSegments);
}

// A streamed segment whose group is unknown or refuses a slot gets no stream request: its source
// word is cleared so that the fill service finishes it at once.
TEST_F(SegmentPlayer, StreamedSegmentWithoutASlot) {
    Player p(engine);
    alignas(16) uint8_t group[64] = {};
    store32(gaddr(group) + 48, 1);
    store32(gaddr(group) + 56, 77);
    group[60] = 1;  // disabled
    const u32 saved = g_voice_limit_groups;
    g_voice_limit_groups = gaddr(group) + 12;
    EXPECT_EQ(queue(p, 0), 96u);
    EXPECT_EQ(load32(p.item(0) + 24), gaddr(group));
    EXPECT_EQ(load32(p.item(0) + 36), 0u);
    EXPECT_EQ(load32(p.seg(0) + kSegSource), 0u);
    g_voice_limit_groups = 0;
    EXPECT_EQ(queue(p, 0), 96u);
    EXPECT_EQ(load32(p.item(1) + 24), 0u);
    EXPECT_EQ(load32(p.seg(1) + kSegSource), 0u);
    g_voice_limit_groups = saved;
}

// A granted slot opens the segment's stream request (not in this build yet).
TEST_F(SegmentPlayer, GrantedSlotOpensTheStreamRequest) {
    Player p(engine);
    alignas(16) uint8_t group[64] = {};
    alignas(16) uint8_t slots[32] = {};
    double clock = 0.0;
    store32(gaddr(group), gaddr(&clock));
    store32(gaddr(group) + 4, gaddr(slots));
    store32(gaddr(group) + 48, 1);
    store32(gaddr(group) + 52, 1);
    store32(gaddr(group) + 56, 77);
    const u32 saved = g_voice_limit_groups;
    g_voice_limit_groups = gaddr(group) + 12;
    const auto r = cvtest::run_in_child([&] { queue(p, 0); });
    g_voice_limit_groups = saved;
    EXPECT_NE(r.err.find("untranslated function 0x2b3de4"), std::string::npos) << r.err;
}

// Memory segments are handed to their parse callback whole (the splitter finds no consumer yet),
// one segment after the other; a segment without a source is finished without a call.
TEST_F(SegmentPlayer, FillServiceHandsMemorySegments) {
    Player p(engine);
    static uint8_t data[300];
    for (u32 s = 0; s < kSegments; s++) store32(p.fs(s) + 12, stub_of("test_segment_parse", test_parse));
    queue(p, gaddr(data), 1.0f, 0.0, 300);
    queue(p, gaddr(data), 2.0f, 0.0, 120);
    store32(p.seg(1) + kSegSource, 0);
    queue(p, gaddr(data), 3.0f, 0.0, 40);
    g_parse.samples = 1000;

    ref<u8>(p.graph.addr() + kGraphState) = kFinished;
    f_002ec2dc(p.a(), 0, 0, 0, gsp());
    EXPECT_EQ(g_parse.calls, 0u) << "nothing while the graph has finished";
    ref<u8>(p.graph.addr() + kGraphState) = kRunning;

    f_002ec2dc(p.a(), 0, 0, 0, gsp());
    EXPECT_EQ(g_parse.calls, 2u);
    EXPECT_EQ(g_parse.bytes, 340u);
    EXPECT_EQ(g_parse.context, gaddr(p.work[1]));
    for (u32 s = 0; s < 3; s++) EXPECT_EQ(p.state(s), 4u) << s;
    EXPECT_EQ(load32(p.item(0) + 44), 300u);
    EXPECT_EQ(load32(p.item(0) + 60), 1000u);
    EXPECT_EQ(load32(p.item(0) + 64), 300u);
    EXPECT_EQ(load32(p.item(1) + 44), 0u);
    EXPECT_EQ(ref<u8>(p.q() + 53), 3u);
    EXPECT_EQ(ref<u8>(p.q() + 54), 0u);
    for (u32 i = 0; i < 20; i++) EXPECT_EQ(p.slot_state(i), 0u) << "no decoder: no block slot taken";
}

// The decoder is made on the segment's first packet, only for a channel count the node can fade
// out; the type list it comes from is not in this build yet.
TEST_F(SegmentPlayer, FirstPacketCreatesTheDecoder) {
    Player p(engine);
    static uint8_t data[64];
    store32(p.fs(0) + 12, stub_of("test_segment_parse", test_parse));
    queue(p, gaddr(data));
    store32(p.fs(0) + 40, 5);  // a decoder type id
    store32(p.fs(0) + 44, kChannels);
    f_002ebf1c(p.a(), gaddr(data), 10, 0, gsp());
    EXPECT_EQ(p.state(0), 1u) << "no packet yet: no decoder";
    g_parse.packet = 1;
    store32(p.fs(0) + 44, kChannels + 1);
    f_002ebf1c(p.a(), gaddr(data), 10, 0, gsp());
    EXPECT_EQ(p.state(0), 1u) << "more channels than the node fades out";
    EXPECT_EQ(p.slot_state(0), 0u);
    store32(p.fs(0) + 44, kChannels);
    const auto r = cvtest::run_in_child([&] { f_002ebf1c(p.a(), gaddr(data), 10, 0, gsp()); });
    EXPECT_NE(r.err.find("untranslated function 0x2ebea0"), std::string::npos) << r.err;
}

TEST_F(SegmentPlayer, FillServiceReleasesUsedSlotsInOrder) {
    Player p(engine);
    ref<u8>(p.a() + 181) = 18;
    p.slot_state(18) = 2;
    p.slot_state(19) = 2;
    p.slot_state(0) = 2;
    p.slot_state(1) = 1;
    p.slot_state(2) = 2;
    f_002ec2dc(p.a(), 0, 0, 0, gsp());
    EXPECT_EQ(ref<u8>(p.a() + 181), 1u);
    EXPECT_EQ(p.slot_state(18) + p.slot_state(19) + p.slot_state(0), 0);
    EXPECT_EQ(p.slot_state(1), 1u);
    EXPECT_EQ(p.slot_state(2), 2u) << "behind a slot still playing";
    EXPECT_EQ(ref<float>(p.a() + kSpId), -7.0f) << "nothing queued: the fallback id";
}

class SegmentProcess : public SegmentPlayer {
protected:
    Context ctx;
    alignas(16) uint8_t decoder[256] = {};
    // Segment s decoding at the node's rate and channels, with its packet in block slot 0.
    void decoding(Player& p, u32 s, double start = 0.0) {
        const u32 seg = p.seg(s);
        std::memcpy(ptr<void>(seg + kSegStart), &start, 8);
        ref<u8>(seg + kSegState) = 3;
        ref<float>(seg + kSegRate) = 48000.0f;
        ref<u8>(seg + 47) = kChannels;
        store32(seg + kSegSource, 0xFFFFFFFFu);
        store32(seg + 8, gaddr(decoder));
        ref<u8>(p.a() + kSpCurrent) = u8(s);
        p.slot_state(0) = 1;
        p.slot_segment(0) = u8(s);
        store32(gaddr(decoder) + 40, 64);
        store32(gaddr(decoder) + 64 + 20, 500);  // packet record 0: 500 samples
    }
    u32 process(Player& p) { return lo32(f_002ed240(p.a(), ctx.addr(), 0, 0, gsp())); }
    u32 frames() { return load32(ctx.addr() + kCtxFrames); }
};

TEST_F(SegmentProcess, NothingToPlay) {
    Player p(engine);
    ref<u8>(p.seg(0) + kSegState) = 1;
    EXPECT_EQ(process(p), 0u) << "a queued segment produces nothing";
    EXPECT_EQ(frames(), 0u);
    store16(p.a() + kSpFadeBlock, 0);
    EXPECT_EQ(process(p), 1u) << "unless the frames per block are 0";
}

// Sourceless and used-up segments are passed over; the next one's values are taken when its
// decoder exists.
TEST_F(SegmentProcess, EmptySegmentsGiveWayToTheNext) {
    Player p(engine);
    decoding(p, 1);
    ref<u8>(p.a() + kSpCurrent) = 0;
    ref<u8>(p.seg(0) + kSegState) = 3;
    store32(p.seg(0) + kSegSource, 0);
    store32(p.seg(1) + kSegId, fbits(5.0f));
    p.slot_state(0) = 0;  // the next segment has nothing ready either
    EXPECT_EQ(process(p), 0u);
    EXPECT_EQ(p.state(0), 5u);
    EXPECT_EQ(ref<u8>(p.a() + kSpCurrent), 1u);
    EXPECT_EQ(ref<float>(p.a() + kSpId), 5.0f);
}

TEST_F(SegmentProcess, FormatChangeCostsOneSilentBlock) {
    Player p(engine);
    decoding(p, 0);
    ref<float>(p.seg(0) + kSegRate) = 22050.0f;
    ref<u8>(p.seg(0) + 47) = 1;
    EXPECT_EQ(process(p), 1u);
    EXPECT_EQ(frames(), 0u);
    EXPECT_EQ(ref<float>(p.a() + kSpOutputRate), 22050.0f);
    EXPECT_EQ(ref<u8>(p.a() + kInstChannels), 1u);
    EXPECT_EQ(ref<u8>(ctx.addr() + kCtxChannels), 1u);
    EXPECT_EQ(ref<float>(ctx.addr() + kCtxRate), 22050.0f);
}

// A start inside the block: that many frames of silence first, the start time kept; a start
// beyond the block: nothing yet; a start that has come: the decoder is reached.
TEST_F(SegmentProcess, StartTimesWaitInsideAndBeyondTheBlock) {
    Player p(engine);
    ref<double>(ctx.addr() + kCtxTime) = 10.0;
    ref<float>(ctx.addr() + kCtxRateFactor) = 256.0f;
    decoding(p, 0, 10.0 + 100.0 / 48000.0);
    for (u32 c = 0; c < kChannels; c++)
        for (u32 i = 0; i < 256; i++) ctx.out(c)[i] = 3.0f;
    store32(p.a() + kSpPlayed, 77);
    EXPECT_EQ(process(p), 1u);
    EXPECT_EQ(frames(), 100u);
    for (u32 c = 0; c < kChannels; c++) {
        for (u32 i = 0; i < 100; i++) ASSERT_EQ(ctx.in(c)[i], 0.0f);
        EXPECT_EQ(ctx.in(c)[100], 3.0f);
    }
    EXPECT_EQ(load32(p.a() + kSpPlayed), 0u);
    EXPECT_NE(ref<double>(p.seg(0) + kSegStart), 0.0);

    ref<double>(p.seg(0) + kSegStart) = 10.0 + 300.0 / 48000.0;
    store32(ctx.addr() + kCtxFrames, 55);
    EXPECT_EQ(process(p), 0u);
    EXPECT_EQ(frames(), 0u);

    ref<double>(ctx.addr() + kCtxTime) = 11.0;
    const auto r = cvtest::run_in_child([&] { process(p); });
    EXPECT_NE(r.err.find("untranslated function 0x2d6184"), std::string::npos) << r.err;
}

TEST_F(SegmentProcess, PendingFadeOutIsWrittenFirst) {
    Player p(engine);
    decoding(p, 0);
    ref<float>(p.a() + kSpFadeValues) = 1.0f;
    ref<float>(p.a() + kSpFadeValues + 4) = -1.0f;
    ref<u8>(p.a() + kSpFadeValid) = 1;
    ref<u8>(p.a() + kSpFadeLeft) = 4;
    EXPECT_EQ(process(p), 1u);
    EXPECT_EQ(frames(), 4u);
    EXPECT_FLOAT_EQ(ctx.in(0)[0], 0.75f);
    EXPECT_FLOAT_EQ(ctx.in(1)[3], 0.0f);
    EXPECT_EQ(ref<u8>(p.a() + kSpFadeValid), 0u);
}

}  // namespace
