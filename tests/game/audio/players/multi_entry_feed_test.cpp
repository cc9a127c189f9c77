// The multi-entry player's stream side, driven through the engine update with resident
// containers: play requests queue entries, the update starts them with a decoder of their codec
// kind and feeds the decoder's segment queue packet by packet through the twenty buffer slots;
// a stand-in for the render side pulls every fed segment through the decoder and hands the slot
// back. The samples that come out are the container's, in order, across loops and ring wraps.
#include <cmath>

#include "../engine_test_util.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/audio/streams/stream_container.h"
#include "game/audio/streams/stream_segments.h"

extern u32 dt_pcm16_big[7];

using namespace enginetest;

namespace {

constexpr u32 kCodecKind = 5;  // 16-bit big-endian samples

// A container writer: the bit-packed header in an 'H' packet, then packets.
struct Container {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> bits;
    void put(u32 value, u32 width) {
        for (u32 k = width; k-- > 0;) bits.push_back((value >> k) & 1);
    }
    void packet_header(char tag, u32 length) {
        bytes.push_back(u8(tag));
        bytes.push_back(u8(length >> 16));
        bytes.push_back(u8(length >> 8));
        bytes.push_back(u8(length));
    }
    void be32(u32 v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(u8(v >> s));
    }
    // Header of a mono resident sound (storage mode 0) of `frames`, looping from `loop` when it
    // is not negative.
    void header(u32 frames, s32 loop) {
        put(1, 4);
        put(kCodecKind, 4);
        put(0, 6);
        put(48000, 18);
        put(0, 2);
        put(loop >= 0 ? 1 : 0, 1);
        put(frames, 29);
        if (loop >= 0) put(u32(loop), 32);
        std::vector<uint8_t> h(bits.size() / 8, 0);
        for (size_t k = 0; k < bits.size(); k++) h[k / 8] |= u8(bits[k] << (7 - k % 8));
        packet_header('H', 4 + u32(h.size()));
        bytes.insert(bytes.end(), h.begin(), h.end());
    }
    // A data packet of mono 16-bit big-endian samples.
    void data(const std::vector<int16_t>& samples) {
        packet_header('D', 8 + 2 * u32(samples.size()));
        be32(u32(samples.size()));
        for (int16_t s : samples) {
            bytes.push_back(u8(u16(s) >> 8));
            bytes.push_back(u8(s));
        }
    }
    void skip_packet() {
        packet_header('U', 12);
        be32(0xAAAAAAAA);
        be32(0x55555555);
    }
    void end() { packet_header('E', 4); }
    u32 addr() { return gaddr(bytes.data()); }
};

// Samples of packet p: distinct values.
std::vector<int16_t> packet_samples(u32 p, u32 frames) {
    std::vector<int16_t> v(frames);
    for (u32 k = 0; k < frames; k++) v[k] = int16_t(100 * (p + 1) + k);
    return v;
}

struct Fixture {
    CountingAllocator alloc;
    u32 engine;
    u32 decoder_type[7];
    alignas(8) uint8_t voice[128] = {};
    uint8_t* block;
    u32 inst = 0;
    u32 live_after_construction = 0;
    alignas(16) float out[4096] = {};
    ChannelRecord out_record = {};
    std::vector<float> rendered;

    explicit Fixture(u32 entries = 3) {
        engine = make_engine(alloc);
        // The decoder registry holds a 16-bit sample type under the id of codec kind 5.
        const u32 registry = lo32(f_002c45f4(engine, 0, 0, 0, sp()));
        store32(engine + kEngDecoderRegistry, registry);
        std::memcpy(decoder_type, dt_pcm16_big, sizeof(decoder_type));
        decoder_type[4] = 0;
        decoder_type[5] = audio::g_stream_decoder_type_ids[kCodecKind];
        store32(registry, gaddr(&decoder_type[4]));
        store32(registry + 4, gaddr(&decoder_type[4]));
        store32(registry + 8, 1);

        store32(gaddr(voice) + kGraphEngine, engine);
        ref<float>(gaddr(voice) + kGraphPriority) = 1.0f;
        block = static_cast<uint8_t*>(std::aligned_alloc(16, 8192));
        std::memset(block, 0, 8192);
        inst = gaddr(block);
        store32(inst + kInstEngine, engine);
        store32(inst + kInstGraph, gaddr(voice));
        ref<u8>(inst + kInstChannels) = 1;
        alignas(8) u32 params[2] = {entries, 0};
        EXPECT_EQ(lo32(f_002d1b70(inst, gaddr(params), kMultiEntryPlayerDefaults.addr(), 0, sp())), 1u);
        live_after_construction = u32(alloc.live);
        out_record.data = gaddr(out);
        out_record.stride = 4096;
    }
    ~Fixture() {
        f_002d4b60(inst, 0, 0, 0, sp());
        std::free(block);
    }
    u32 entry(u32 i) { return inst + load16(inst + 480) + 48 * i; }
    u32 record(u32 i) { return load32(inst + 108) + 80 * i; }
    u32 slot(u32 k) { return inst + 112 + 16 * k; }
    // Play request for the container at `header`; answers the play id.
    float play(u32 header, u8 start_voice = 0) {
        alignas(8) uint8_t req[80] = {};
        store32(gaddr(req) + 32, header);
        req[56] = start_voice;
        f_002b7548(inst, 4, gaddr(req), 0, sp());
        return ref<float>(gaddr(req) + 64);
    }
    // The render side: every ready slot from the current one is pulled through its entry's
    // decoder and marked consumed. Answers the slots consumed.
    u32 render() {
        u32 consumed = 0;
        for (;;) {
            const u32 k = ref<u8>(inst + 490);
            const u32 s = slot(k);
            if (ref<u8>(s + 13) != 1) return consumed;
            const u32 decoder = load32(entry(ref<u8>(s + 14)) + 8);
            const u32 index = ref<u8>(s + 12);
            auto& seg = segment(decoder, index);
            const u32 frames = seg.end - seg.start;
            f_002db6dc(decoder, gaddr(&out_record), frames, 0, sp());
            rendered.insert(rendered.end(), out, out + frames);
            // As the render side does once a segment is played out: free it, move on.
            seg.end = 0;
            const u32 next = index + 1 == ref<u8>(decoder + kSegmentSlots) ? 0 : index + 1;
            ref<u8>(decoder + kCurrentSegment) = u8(next);
            store32(decoder + 32, segment(decoder, next).start);
            ref<u8>(s + 13) = 2;
            ref<u8>(inst + 490) = u8(k + 1 == 20 ? 0 : k + 1);
            consumed++;
        }
    }
};

std::vector<float> as_floats(const std::vector<int16_t>& v) {
    std::vector<float> f;
    for (int16_t s : v) f.push_back(float(s) / 32768.0f);
    return f;
}

TEST(MultiEntryFeed, ResidentSoundPlaysEveryPacketInOrderThenFinishes) {
    Fixture f;
    constexpr u32 kPackets = 6, kFrames = 100;
    Container c;
    c.header(kPackets * kFrames, -1);
    std::vector<int16_t> expected;
    for (u32 p = 0; p < kPackets; p++) {
        c.data(packet_samples(p, kFrames));
        if (p == 0) c.skip_packet();
        const auto s = packet_samples(p, kFrames);
        expected.insert(expected.end(), s.begin(), s.end());
    }
    c.end();
    EXPECT_EQ(f.play(c.addr()), 1.0f);
    update(f.engine);
    const u32 e = f.entry(0);
    EXPECT_EQ(ref<u8>(e + 47), 1);
    EXPECT_EQ(load32(e + 20), kPackets * kFrames);
    EXPECT_EQ(ref<u8>(e + 46), 3);  // all data fed
    EXPECT_EQ(load32(f.record(0) + 20), kPackets * kFrames);
    EXPECT_EQ(ref<u8>(f.inst + 489), kPackets);
    // The first segment starts the decoder afresh; the others continue it.
    const u32 decoder = load32(e + 8);
    ASSERT_NE(decoder, 0u);
    EXPECT_EQ(segment(decoder, 0).continuity & 0xFF, 0u);
    EXPECT_EQ(segment(decoder, 1).continuity & 0xFF, 1u);
    EXPECT_EQ(segment(decoder, 1).bytes, 2 * kFrames);
    EXPECT_EQ(f.render(), kPackets);
    EXPECT_EQ(f.rendered, as_floats(expected));

    // The render side ends the entry; the next update hands its slots back and releases it.
    ref<u8>(e + 46) = 4;
    update(f.engine);
    EXPECT_EQ(ref<u8>(e + 46), 0);
    EXPECT_EQ(load32(e + 8), 0u);
    EXPECT_EQ(ref<u8>(f.inst + 491), kPackets);
    for (u32 k = 0; k < 20; k++) EXPECT_EQ(ref<u8>(f.slot(k) + 13), 0) << k;
    EXPECT_EQ(u32(f.alloc.live), f.live_after_construction);
}

TEST(MultiEntryFeed, LoopingSoundWrapsTheRingAndRepeatsFromItsLoopPacket) {
    Fixture f;
    constexpr u32 kPackets = 5, kFrames = 64, kLoopPacket = 2;
    Container c;
    c.header(kPackets * kFrames, kLoopPacket * kFrames);
    for (u32 p = 0; p < kPackets; p++) c.data(packet_samples(p, kFrames));
    c.end();
    f.play(c.addr());
    std::vector<float> expected;
    for (u32 p = 0; expected.size() < 45 * kFrames; p = p + 1 == kPackets ? kLoopPacket : p + 1) {
        const auto s = as_floats(packet_samples(p, kFrames));
        expected.insert(expected.end(), s.begin(), s.end());
    }
    // Block by block: each update feeds what the ring has room for, the render side drains it.
    u32 most_in_flight = 0;
    for (int round = 0; round < 10 && f.rendered.size() < expected.size(); round++) {
        update(f.engine);
        const u32 consumed = f.render();
        most_in_flight = std::max(most_in_flight, consumed);
        EXPECT_GT(consumed, 0u) << round;
    }
    EXPECT_EQ(most_in_flight, 20u);  // the ring filled up, and wrapped on the next rounds
    ASSERT_GE(f.rendered.size(), expected.size());
    f.rendered.resize(expected.size());
    EXPECT_EQ(f.rendered, expected);
    EXPECT_EQ(ref<u8>(f.entry(0) + 46), 2);  // a looping sound keeps decoding
}

TEST(MultiEntryFeed, QueuedSoundsFollowEachOtherAndStopReleasesEverything) {
    Fixture f(2);
    Container a, b, c;
    a.header(100, -1);
    a.data(packet_samples(0, 100));
    a.end();
    b.header(50, -1);
    b.data(packet_samples(7, 50));
    b.end();
    c.header(10, -1);
    c.data(packet_samples(9, 10));
    c.end();
    EXPECT_EQ(f.play(a.addr()), 1.0f);
    EXPECT_EQ(f.play(b.addr()), 2.0f);
    EXPECT_EQ(f.play(c.addr()), 3.0f);  // no free entry when it runs: dropped
    EXPECT_EQ(load32(load32(f.inst + 456)), 3u);
    update(f.engine);
    EXPECT_EQ(load32(load32(f.inst + 456)), 0u);
    EXPECT_EQ(ref<float>(f.inst + 460), 3.0f);
    EXPECT_EQ(ref<float>(f.inst + 464), 2.0f);
    EXPECT_EQ(ref<float>(f.entry(0) + 12), 1.0f);
    EXPECT_EQ(ref<float>(f.entry(1) + 12), 2.0f);
    EXPECT_EQ(ref<u8>(f.entry(1) + 46), 3);
    f.render();
    std::vector<float> expected = as_floats(packet_samples(0, 100));
    const auto second = as_floats(packet_samples(7, 50));
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(f.rendered, expected);

    // The entry query of the second sound: resident data has nothing buffered and is complete.
    alignas(8) uint8_t q[24] = {};
    ref<float>(gaddr(q)) = 2.0f;
    f_002b7548(f.inst, 2, gaddr(q), 0, sp());
    EXPECT_EQ(load32(gaddr(q) + 8), 0u);
    EXPECT_EQ(load32(gaddr(q) + 16), 1u);

    f_002b7548(f.inst, 0, 0, 0, sp());
    update(f.engine);
    for (u32 i = 0; i < 2; i++) EXPECT_EQ(ref<u8>(f.entry(i) + 46), 0) << i;
    for (u32 at = 483; at <= 491; at++)
        if (at != 486 && at != 487) EXPECT_EQ(ref<u8>(f.inst + at), at == 488 ? 16 : 0) << at;
    for (u32 k = 0; k < 20; k++) EXPECT_EQ(ref<u8>(f.slot(k) + 13), 0) << k;
    EXPECT_EQ(u32(f.alloc.live), f.live_after_construction);
}

TEST(MultiEntryFeed, FinishedQueryComparesWithTheCurrentAndQueuedIds) {
    Fixture f;
    const u32 p = f.inst;
    ref<float>(p + 56) = 5.0f;
    ref<float>(p + 464) = 6.0f;
    ref<float>(p + 460) = 8.0f;
    ref<double>(p + 72) = 2.0;
    const struct {
        float id;
        double length;
        u8 finished;
    } cases[] = {{4.0f, 2.0, 1}, {5.0f, 2.0, 0}, {5.0f, 0.0, 1}, {7.0f, 0.0, 1},
                 {7.0f, 2.0, 0}, {9.0f, 0.0, 0}, {6.0f, 0.0, 0}};
    for (const auto& t : cases) {
        ref<double>(p + 72) = t.length;
        alignas(8) uint8_t q[16] = {};
        ref<float>(gaddr(q)) = t.id;
        q[8] = 0xEE;
        f_002b7548(p, 1, gaddr(q), 0, sp());
        EXPECT_EQ(q[8], t.finished) << t.id << " " << t.length;
    }
}

TEST(MultiEntryFeed, ReleasedEntryMarkedForItStartsTheIdleVoice) {
    Fixture f;
    Container c;
    c.header(20, -1);
    c.data(packet_samples(0, 20));
    c.end();
    f.play(c.addr(), 1);
    update(f.engine);
    ref<float>(gaddr(f.voice) + kGraphTail) = 12.0f;
    f_002d22e0(f.inst, 0, 0, 0, sp());
    const u32 v = gaddr(f.voice);
    EXPECT_EQ(ref<u8>(v + kGraphState), 1);
    EXPECT_EQ(ref<float>(v + kGraphEnd), 12.0f);
    EXPECT_EQ(load32(f.engine + kEngFinishing), v + kGraphLink);
    // The slot it held was consumed on its behalf and handed back.
    EXPECT_EQ(ref<u8>(f.slot(0) + 13), 0);
    EXPECT_EQ(ref<u8>(f.inst + 490), 1);
    EXPECT_EQ(ref<u8>(f.inst + 491), 1);
    graph_list_unlink(f.engine, kEngFinishing, v);
}

TEST(MultiEntryFeed, BadResidentPacketsEndTheDataInsteadOfLooping) {
    // A packet whose length would not move the read position, and an end packet that loops
    // back onto itself.
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant);
        Fixture f;
        Container c;
        c.header(1000, -1);
        c.data(packet_samples(0, 10));
        if (variant == 0)
            c.packet_header('D', 0);
        else
            c.end();
        const u32 end_packet = c.addr() + u32(c.bytes.size()) - 4;
        f.play(c.addr());
        // The play command by hand, so that the loop position can be pointed at the end packet.
        const u32 cmd = load32(f.engine + kEngineCommandBase);
        f_002e6028(cmd, 0, 0, 0, sp());
        store32(f.engine + kEngineCommandUsed, 0);
        if (variant == 1) store32(f.record(0) + 52, end_packet);
        f_002e5c88(f.inst, 0, 0, 0, sp());
        const u32 e = f.entry(0);
        EXPECT_EQ(ref<u8>(e + 46), 2);
        EXPECT_EQ(load32(f.record(0) + 20), 10u);
        EXPECT_EQ(f.render(), 1u);
    }
}

TEST(MultiEntryFeed, CommandsStayInStepAndUnpostableRequestsHandOutNoId) {
    Fixture f;
    Container c;
    c.header(30, -1);
    c.data(packet_samples(0, 30));
    c.end();
    // A reschedule request ahead of a play request: both records run, the play one queues.
    alignas(8) uint8_t q[24] = {};
    ref<double>(gaddr(q)) = 5.0;
    ref<float>(gaddr(q) + 8) = 1.0f;
    f_002b7548(f.inst, 3, gaddr(q), 0, sp());
    EXPECT_EQ(load32(f.engine + kEngineCommandUsed), 24u);
    EXPECT_EQ(f.play(c.addr()), 1.0f);
    update(f.engine);
    EXPECT_EQ(load32(f.engine + kEngineCommandUsed), 0u);
    EXPECT_EQ(ref<float>(f.entry(0) + 12), 1.0f);
    EXPECT_EQ(ref<u8>(f.entry(0) + 46), 3);

    // A name longer than any stream name: nothing is posted and no id is handed out.
    const std::string long_name(300, 'n');
    alignas(8) uint8_t req[80] = {};
    store32(gaddr(req) + 40, gaddr(long_name.c_str()));
    f_002b7548(f.inst, 4, gaddr(req), 0, sp());
    EXPECT_EQ(load32(f.engine + kEngineCommandUsed), 0u);
    EXPECT_EQ(load32(gaddr(req) + 64), 0u);
    EXPECT_EQ(ref<float>(load32(f.inst + 452)), 1.0f);
    EXPECT_EQ(load32(load32(f.inst + 456)), 0u);
}

}  // namespace
