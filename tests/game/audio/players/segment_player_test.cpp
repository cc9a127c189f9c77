// Segment player: the queue command filling the ring (and refusing a full one), streamed
// segments left without a stream request, the fill service handing memory segments to their
// parse callback, the decoder made on a segment's first packet, and the process steps: fade-out,
// empty and sourceless segments, format changes, start times inside and beyond the block, and
// the exact samples of consecutive segments.
#include <cmath>

#include "../plugin_test_util.h"
#include "game/audio/players/scheduled_nodes.h"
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

// A granted slot whose stream request cannot be opened (its reader is gone) goes back to its
// group; the segment is left without a source, so that the fill service finishes it at once.
TEST_F(SegmentPlayer, GrantedSlotWithoutAStreamGoesBackToItsGroup) {
    Player p(engine);
    alignas(16) uint8_t group[64] = {};
    alignas(16) uint8_t slots[32] = {};
    double clock = 2.5;
    store32(gaddr(group), gaddr(&clock));
    store32(gaddr(group) + 4, gaddr(slots));
    store32(gaddr(group) + 48, 1);
    store32(gaddr(group) + 52, 1);
    store32(gaddr(group) + 56, 77);
    const u32 saved = g_voice_limit_groups;
    g_voice_limit_groups = gaddr(group) + 12;
    EXPECT_EQ(queue(p, 0), 96u);
    g_voice_limit_groups = saved;
    const u32 slot = gaddr(slots);
    EXPECT_EQ(load32(slot + 16), p.a()) << "the slot was granted to the player";
    EXPECT_EQ(ref<float>(slot + 8), 1.0f) << "at the graph's priority";
    EXPECT_EQ(ref<double>(slot), 2.5);
    EXPECT_EQ(load16(slot + 24), 0u) << "its use given back";
    EXPECT_EQ(ref<u8>(slot + 26), 0u);
    EXPECT_EQ(load32(gaddr(group) + 52), 1u) << "the group has its slot again";
    for (u32 at : {24u, 28u, 36u}) EXPECT_EQ(load32(p.item(0) + at), 0u) << "item +" << at;
    EXPECT_EQ(load32(p.seg(0) + kSegSource), 0u);
    EXPECT_EQ(p.state(0), 1u);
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
// out, from the engine's decoder type list; a type that is not listed leaves the segment without
// a decoder or a source.
TEST_F(SegmentPlayer, FirstPacketCreatesTheDecoder) {
    f_002c71ec(lo32(f_002ebea0(engine, 0, 0, 0, gsp())), 0, 0, 0, gsp());
    for (u32 type : {u32(kDecoderPcm16Little), 5u}) {
        SCOPED_TRACE(type);
        const bool listed = type != 5;
        Player p(engine);
        static uint8_t data[64];
        g_parse = {};
        store32(p.fs(0) + 12, stub_of("test_segment_parse", test_parse));
        queue(p, gaddr(data));
        store32(p.fs(0) + 36, fbits(44100.0f));
        store32(p.fs(0) + 40, type);
        store32(p.fs(0) + 44, kChannels);
        f_002ebf1c(p.a(), gaddr(data), 10, 0, gsp());
        EXPECT_EQ(p.state(0), 1u) << "no packet yet: no decoder";
        g_parse.packet = 1;
        g_parse.samples = 7;
        store32(p.fs(0) + 44, kChannels + 1);
        f_002ebf1c(p.a(), gaddr(data), 10, 0, gsp());
        EXPECT_EQ(p.state(0), 1u) << "more channels than the node fades out";
        EXPECT_EQ(p.slot_state(0), 0u);
        store32(p.fs(0) + 44, kChannels);
        const int live = alloc.live;
        f_002ebf1c(p.a(), gaddr(data), 12, 0, gsp());
        const u32 seg = p.seg(0), d = load32(seg + 8);
        EXPECT_EQ(load32(p.item(0) + 60), 14u) << "samples in all";
        EXPECT_EQ(load32(p.item(0) + 64), 32u) << "bytes in all";
        if (!listed) {
            EXPECT_EQ(d, 0u);
            EXPECT_EQ(alloc.live, live);
            EXPECT_EQ(p.state(0), 2u);
            EXPECT_EQ(load32(seg + 40), 255u);
            EXPECT_EQ(load32(seg + kSegSource), 0u);
            EXPECT_EQ(ref<u8>(seg + 47), 0u);
            EXPECT_EQ(p.slot_state(0), 0u) << "no decoder: the packet takes no block slot";
            continue;
        }
        ASSERT_NE(d, 0u);
        EXPECT_EQ(alloc.live, live + 1);
        EXPECT_EQ(load32(d + 20), p.a()) << "the decoder knows its player";
        EXPECT_EQ(load16(seg + 44), load16(d + 36));
        EXPECT_EQ(p.state(0), 3u) << "decoding";
        EXPECT_EQ(ref<float>(seg + kSegRate), 44100.0f);
        EXPECT_EQ(ref<u8>(seg + 47), kChannels);
        EXPECT_EQ(load32(seg + kSegSource), 0xFFFFFFFFu);
        // The packet went to the decoder's first packet record through block slot 0.
        EXPECT_EQ(p.slot_state(0), 1u);
        EXPECT_EQ(p.slot_segment(0), 0u);
        EXPECT_EQ(ref<u8>(p.a() + 112), 0u);
        EXPECT_EQ(ref<u8>(p.a() + 179), 1u);
        const u32 rec = d + load32(d + 40);
        EXPECT_EQ(load32(rec + 8), gaddr(data));
        EXPECT_EQ(load32(rec + 20), 7u);
        EXPECT_EQ(ref<u8>(rec + 28), 1u) << "not the end: more follows";
        EXPECT_EQ(load32(p.item(0) + 48), 7u);
        EXPECT_EQ(load32(p.item(0) + 52), 12u);
        f_002c2508(d, 0, 0, 0, gsp());
    }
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
    // A 16-bit stereo decoder of the engine's type list holding `samples` as its first packet.
    u32 pcm_decoder(const std::vector<s16>& samples) {
        const u32 list = lo32(f_002ebea0(engine, 0, 0, 0, gsp()));
        f_002c71ec(list, 0, 0, 0, gsp());
        const u32 d =
            lo32(f_002c464c(list, gaddr(dt_pcm16_little), kChannels, 20, StackArgs(gsp(), {engine}).sp));
        const u32 rec = d + load32(d + 40);
        store32(rec + 8, gaddr(samples.data()));
        store32(rec + 20, u32(samples.size() / kChannels));
        ref<u8>(d + 51) = 1;
        return d;
    }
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

    // The start has come: it becomes the zero time and the decoder fills the block.
    std::vector<s16> samples(2 * 500);
    for (u32 i = 0; i < samples.size(); i++) samples[i] = s16(i * 37 - 9000);
    const u32 d = pcm_decoder(samples);
    store32(p.seg(0) + 8, d);
    store16(p.seg(0) + 44, load16(d + 36));
    ref<double>(ctx.addr() + kCtxTime) = 11.0;
    EXPECT_EQ(process(p), 1u);
    EXPECT_EQ(ref<double>(p.seg(0) + kSegStart), 0.0);
    ASSERT_EQ(frames(), 256u);
    for (u32 c = 0; c < kChannels; c++)
        for (u32 i = 0; i < 256; i++) ASSERT_EQ(ctx.in(c)[i], float(samples[2 * i + c]) / 32768.0f);
    EXPECT_EQ(load32(p.a() + kSpPlayed), 256u);
    EXPECT_EQ(p.slot_state(0), 1u) << "244 frames of the packet are left";
    f_002c2508(d, 0, 0, 0, gsp());
}

// A parse callback that makes each run of 16-bit stereo bytes one final packet, in the format of
// the built-in 16-bit decoder at the node's rate.
uint64_t whole_packet(u32, u32 data, u32 bytes, u32 packet_out, u32 sp) {
    store32(packet_out, data);
    store32(stack_arg(sp, 0), bytes / 4);
    store32(stack_arg(sp, 1), 1);
    const u32 format = stack_arg(sp, 2);
    ref<float>(format) = 48000.0f;
    store32(format + 4, kDecoderPcm16Little);
    store32(format + 8, kChannels);
    return ret(0);
}

// Two memory segments queued, filled and played: the blocks carry the first segment's samples and
// then the second's, each frame once, with no silence between them.
TEST_F(SegmentProcess, SegmentsPlayTheirExactSamplesOneAfterTheOther) {
    f_002c71ec(lo32(f_002ebea0(engine, 0, 0, 0, gsp())), 0, 0, 0, gsp());
    Player p(engine);
    std::vector<s16> data[2] = {std::vector<s16>(2 * 300), std::vector<s16>(2 * 200)};
    u32 seed = 3;
    for (auto& d : data)
        for (auto& v : d) v = s16((seed = seed * 1103515245u + 12345u) >> 16);
    for (u32 s = 0; s < 2; s++) {
        store32(p.fs(s) + 12, stub_of("test_whole_packet", whole_packet));
        queue(p, gaddr(data[s].data()), float(s + 1), 0.0, u32(2 * data[s].size()));
    }
    f_002ec2dc(p.a(), 0, 0, 0, gsp());
    ASSERT_EQ(p.state(0), 4u) << "all handed over";
    ASSERT_EQ(p.state(1), 4u);
    ASSERT_NE(load32(p.seg(0) + 8), 0u);
    ASSERT_NE(load32(p.seg(1) + 8), 0u);

    std::vector<float> played[kChannels];
    std::vector<float> ids;
    for (u32 block = 0; block < 8; block++) {
        process(p);
        for (u32 c = 0; c < kChannels; c++)
            played[c].insert(played[c].end(), ctx.in(c), ctx.in(c) + frames());
        if (frames()) ids.push_back(ref<float>(p.a() + kSpId));
        f_002ec2dc(p.a(), 0, 0, 0, gsp());
    }
    ASSERT_EQ(played[0].size(), 500u) << "every frame once";
    u32 frame = 0;
    for (const auto& d : data)
        for (u32 i = 0; i < d.size() / kChannels; i++, frame++)
            for (u32 c = 0; c < kChannels; c++)
                ASSERT_EQ(played[c][frame], float(d[kChannels * i + c]) / 32768.0f)
                    << "channel " << c << " frame " << frame;
    EXPECT_EQ(ids.front(), 1.0f);
    EXPECT_EQ(ids.back(), 2.0f);
    EXPECT_EQ(p.state(0), 0u) << "the first segment was recycled";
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
