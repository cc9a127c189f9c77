// The multi-entry player over a streamed container: the play command takes a stream reference of
// a voice-limit group, posts its read requests to the stream prefetcher, and the engine update
// feeds the packets that arrive, handing each request back once the render side has consumed its
// slot. The samples that come out are the file's, in order; the entry's release returns the
// stream reference and its name copy.
#include "../audio_files_test_util.h"
#include "../engine_test_util.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/audio/streams/stream_container.h"
#include "game/audio/streams/stream_segments.h"
#include "time_limit.h"

extern u32 dt_pcm16_big[7];

using namespace fstest;
using namespace audiostream;
using namespace audio;

namespace {

constexpr u32 kGroupId = 0x4D454654;

// A mono container of storage mode 1 (every packet in the file), codec kind 5.
struct StreamedSound {
    std::vector<u8> file;
    std::vector<u8> header;  // the 'H' packet, also handed to the play request
    std::vector<float> samples;
    void packet(char tag, const std::vector<u8>& body) {
        const u32 length = 4 + u32(body.size());
        file.insert(file.end(), {u8(tag), u8(length >> 16), u8(length >> 8), u8(length)});
        file.insert(file.end(), body.begin(), body.end());
    }
    StreamedSound(u32 packets, u32 frames, s32 loop, u32 loop_packet) {
        std::vector<u32> bits;
        auto put = [&](u32 v, u32 w) {
            for (u32 k = w; k-- > 0;) bits.push_back((v >> k) & 1);
        };
        put(1, 4);
        put(5, 4);
        put(0, 6);
        put(48000, 18);
        put(1, 2);
        put(loop >= 0 ? 1 : 0, 1);
        put(packets * frames, 29);
        const u32 loop_offset_at = u32(bits.size()) + 32;
        if (loop >= 0) {
            put(u32(loop), 32);
            put(0, 32);  // the loop packet's offset, written below
        }
        std::vector<u8> h(bits.size() / 8, 0);
        for (size_t k = 0; k < bits.size(); k++) h[k / 8] |= u8(bits[k] << (7 - k % 8));
        packet('H', h);
        std::vector<u32> offsets;
        for (u32 p = 0; p < packets; p++) {
            offsets.push_back(u32(file.size()));
            std::vector<u8> body = {u8(frames >> 24), u8(frames >> 16), u8(frames >> 8), u8(frames)};
            for (u32 k = 0; k < frames; k++) {
                const s16 s = s16(1000 * (p + 1) + k);
                body.push_back(u8(u16(s) >> 8));
                body.push_back(u8(s));
                samples.push_back(float(s) / 32768.0f);
            }
            packet('D', body);
            if (p == 1) packet('U', std::vector<u8>(10, 0x55));
        }
        packet('E', {});
        if (loop >= 0) {
            const u32 off = offsets[loop_packet];
            for (u32 k = 0; k < 4; k++) file[4 + loop_offset_at / 8 + k] = u8(off >> (24 - 8 * k));
        }
        header.assign(file.begin(), file.begin() + 4 + long(h.size()));
    }
};

// The stream side is a file layer and a prefetcher with one reader.
struct Fixture : PrefetchRig {
    // The voice-limit group that hands out the stream reference: one slot on the reader.
    alignas(8) u8 group[64] = {};
    alignas(8) u8 slots[32] = {};
    alignas(8) double clock = 0.0;
    // The engine side.
    enginetest::CountingAllocator alloc;
    u32 engine = 0;
    u32 decoder_type[7];
    alignas(8) u8 voice[128] = {};
    u8* block = nullptr;
    u32 inst = 0;
    alignas(16) float out[4096] = {};
    ChannelRecord out_record = {};
    std::vector<float> rendered;

    Fixture() : PrefetchRig(65536, 16384, 4096, nullptr, nullptr) {
        const u32 g = gaddr(group);
        store32(g + 0, gaddr(&clock));
        store32(g + 4, gaddr(slots));
        store32(g + 48, 1);
        store32(g + 52, 1);
        store32(g + 56, kGroupId);
        store32(gaddr(slots) + 20, gaddr(&reader));
        store32(g + 12, audio::g_voice_limit_groups);
        audio::g_voice_limit_groups = g + 12;

        engine = enginetest::make_engine(alloc);
        const u32 registry = lo32(f_002c45f4(engine, 0, 0, 0, gsp()));
        store32(engine + kEngDecoderRegistry, registry);
        std::memcpy(decoder_type, dt_pcm16_big, sizeof(decoder_type));
        decoder_type[4] = 0;
        decoder_type[5] = audio::g_stream_decoder_type_ids[5];
        store32(registry, gaddr(&decoder_type[4]));
        store32(registry + 8, 1);
        store32(gaddr(voice) + kGraphEngine, engine);
        block = static_cast<u8*>(std::aligned_alloc(16, 8192));
        std::memset(block, 0, 8192);
        inst = gaddr(block);
        store32(inst + kInstEngine, engine);
        store32(inst + kInstGraph, gaddr(voice));
        ref<u8>(inst + kInstChannels) = 1;
        alignas(8) u32 params[2] = {2, 0};
        EXPECT_EQ(lo32(f_002d1b70(inst, gaddr(params), audio::kMultiEntryPlayerDefaults.addr(), 0, gsp())),
                  1u);
        out_record.data = gaddr(out);
        out_record.stride = 4096;
    }
    ~Fixture() {
        f_002d4b60(inst, 0, 0, 0, gsp());
        std::free(block);
        settle();
        audio::g_voice_limit_groups = load32(gaddr(group) + 12);
    }
    u32 entry(u32 i) { return inst + load16(inst + 480) + 48 * i; }
    u32 record(u32 i) { return load32(inst + 108) + 80 * i; }
    u32 slot(u32 k) { return inst + 112 + 16 * k; }
    void play(StreamedSound& s, const std::string& name) {
        alignas(8) u8 req[80] = {};
        store32(gaddr(req) + 32, gaddr(s.header.data()));
        store32(gaddr(req) + 40, gaddr(name.c_str()));
        store32(gaddr(req) + 48, kGroupId);
        f_002b7548(inst, 4, gaddr(req), 0, gsp());
    }
    // The render side: ready slots pulled through the decoder, freed and marked consumed.
    void render() {
        for (;;) {
            const u32 k = ref<u8>(inst + 490);
            const u32 s = slot(k);
            if (ref<u8>(s + 13) != 1) return;
            const u32 decoder = load32(entry(ref<u8>(s + 14)) + 8);
            const u32 index = ref<u8>(s + 12);
            auto& seg = audio::segment(decoder, index);
            const u32 frames = seg.end - seg.start;
            f_002db6dc(decoder, gaddr(&out_record), frames, 0, gsp());
            rendered.insert(rendered.end(), out, out + frames);
            seg.end = 0;
            const u32 next = index + 1 == ref<u8>(decoder + audio::kSegmentSlots) ? 0 : index + 1;
            ref<u8>(decoder + audio::kCurrentSegment) = u8(next);
            ref<u8>(s + 13) = 2;
            ref<u8>(inst + 490) = u8(k + 1 == 20 ? 0 : k + 1);
        }
    }
    // The entry's state once every frame of its data has been fed.
    static constexpr u8 kAllFed = 3;
    u8 entry_state(u32 i) { return ref<u8>(entry(i) + 46); }
    // Updates and renders until `ended()` says so after a pass, however slowly the stream's
    // reader thread delivers (only the test's time limit bounds the wait). False at the limit.
    template <class F>
    bool run_until(F ended) {
        return cvtest::wait_within_limit([&] {
            enginetest::update(engine);
            render();
            return ended();
        });
    }
    // Until entry 0 has fed all its data: what it fed is rendered in the same pass.
    bool run_to_the_end() {
        return run_until([&] { return entry_state(0) == kAllFed; });
    }
};

TEST(MultiEntryStream, StreamedSoundArrivesInOrderAndItsRequestsGoBack) {
    Fixture f;
    StreamedSound s(30, 50, -1, 0);
    f.layer.put("voice.snd", s.file);
    const std::string name = f.layer.path("voice.snd");
    f.play(s, name);
    ASSERT_TRUE(f.run_to_the_end());
    EXPECT_EQ(f.rendered, s.samples);
    const u32 e = f.entry(0), rec = f.record(0);
    EXPECT_EQ(load32(rec + 20), 30u * 50u);
    EXPECT_EQ(load32(rec + 40), gaddr(&f.reader));
    EXPECT_EQ(load32(rec + 28), 0u);  // no name copy for a sound without loop

    // The last slots go back on the next update; the bytes held drop to nothing.
    enginetest::update(f.engine);
    EXPECT_EQ(load32(rec + 24), 0u);
    for (u32 k = 0; k < 20; k++) EXPECT_EQ(ref<u8>(f.slot(k) + 13), 0) << k;

    // Finished by the render side, the entry is released with its stream reference.
    ref<u8>(e + 46) = 4;
    enginetest::update(f.engine);
    EXPECT_EQ(ref<u8>(e + 46), 0);
    EXPECT_EQ(load32(rec + 36), 0u);
    EXPECT_EQ(ref<u16>(gaddr(f.slots) + 24), 0);  // no user of the stream left
    EXPECT_EQ(load32(gaddr(f.group) + 52), 1u);   // the slot is free again
}

TEST(MultiEntryStream, LoopingStreamReReadsFromItsLoopPacket) {
    Fixture f;
    constexpr u32 kPackets = 6, kFrames = 40, kLoopPacket = 3;
    StreamedSound s(kPackets, kFrames, kLoopPacket * kFrames, kLoopPacket);
    f.layer.put("loop.snd", s.file);
    const std::string name = f.layer.path("loop.snd");
    f.play(s, name);
    std::vector<float> expected = s.samples;
    for (int round = 0; round < 3; round++)
        expected.insert(expected.end(), s.samples.begin() + kLoopPacket * kFrames, s.samples.end());
    // A looping stream never ends: it runs until three loops' worth came out.
    ASSERT_TRUE(f.run_until([&] { return f.rendered.size() >= expected.size(); }));
    f.rendered.resize(expected.size());
    EXPECT_EQ(f.rendered, expected);
    EXPECT_NE(load32(f.record(0) + 28), 0u);  // the name is kept for the re-reads
    EXPECT_EQ(ref<u8>(f.entry(0) + 46), 2);
}

TEST(MultiEntryStream, UntaggedPacketsPlayAndATornOneIsHandedBack) {
    // Version 0 framing: the file holds one packet whose first word is its length; the header
    // comes with the play request. A length beyond the data read is a torn packet.
    for (u32 extra : {0u, 100u}) {
        SCOPED_TRACE(extra);
        Fixture f;
        StreamedSound s(1, 64, -1, 0);
        s.header[4] &= 0x0F;  // version 0
        std::vector<u8> file;
        const u32 length = 8 + 2 * 64 + extra;
        for (int k = 24; k >= 0; k -= 8) file.push_back(u8(length >> k));
        file.insert(file.end(), s.file.begin() + long(s.header.size()) + 4, s.file.end() - 4);
        f.layer.put("raw.snd", file);
        const std::string name = f.layer.path("raw.snd");
        f.play(s, name);
        // A torn packet ends the entry's data once its request has read all of it and the update
        // has taken what was read.
        ASSERT_TRUE(extra ? f.run_until([&] {
            return f.records[0].state == audiostream::kFinished && f.reader.pending == 0;
        })
                          : f.run_to_the_end());
        if (extra == 0) {
            EXPECT_EQ(f.rendered, s.samples);
        } else {
            EXPECT_TRUE(f.rendered.empty());
            EXPECT_EQ(load32(f.record(0) + 24), 0u);
            EXPECT_EQ(f.reader.pending, 0);  // the torn packet's data went back
        }
    }
}

}  // namespace
