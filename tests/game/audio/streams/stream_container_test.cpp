// The streamed sound container: header parse lengths and fields for each storage mode and loop
// form, the stream information of a resident sound, the stream reference's last release, and
// unregistration from the engine's callback lists (plain and while the engine calls it).
#include "game/audio/streams/stream_container.h"

#include <map>

#include "../audio_test_util.h"
#include "game/audio/engine/engine.h"

using namespace audiotest;

namespace {

struct Header {
    u32 version, channels;
    float rate;
    u32 frames;
    s32 loop_start;
    u32 kind, storage, resident, loop_offset, after;
};

// Packs fields most significant bit first.
struct BitWriter {
    std::vector<u8> bytes;
    u32 bit = 0;
    void put(u32 value, u32 n) {
        for (u32 k = n; k-- > 0; bit++) {
            if (bit / 8 >= bytes.size()) bytes.push_back(0);
            if ((value >> k) & 1) bytes[bit / 8] |= u8(0x80 >> (bit % 8));
        }
    }
};

std::vector<u8> header(u32 kind, u32 channels, u32 rate, u32 storage, bool loop, u32 frames, u32 loop_start,
                       u32 resident, u32 loop_offset, bool packet) {
    BitWriter w;
    w.put(1, 4);
    w.put(kind, 4);
    w.put(channels - 1, 6);
    w.put(rate, 18);
    w.put(storage, 2);
    w.put(loop, 1);
    w.put(frames, 29);
    if (loop) w.put(loop_start, 32);
    if (storage == 2) w.put(resident, 32);
    if (loop && (storage == 1 || (storage == 2 && loop_start >= resident))) w.put(loop_offset, 32);
    std::vector<u8> out;
    if (packet) out = {'H', 0, 0, u8(4 + w.bytes.size())};
    out.reserve(out.size() + w.bytes.size() + 8);
    for (const u8 b : w.bytes) out.push_back(b);
    out.resize(out.size() + 8, 0xEE);
    return out;
}

TEST(StreamContainer, HeaderParseLengthsAndFields) {
    ensure_environment();
    struct Case {
        u32 kind, channels, rate, storage;
        bool loop;
        u32 frames, loop_start, resident, loop_offset;
        u32 length;
    } cases[] = {
        {3, 2, 48000, 1, false, 123456, 0, 0, 0, 8},
        {9, 1, 32000, 1, true, 500000, 4410, 0, 0x1234, 16},
        {1, 64, 262143, 2, true, 0x1FFFFFFF, 100, 200, 0, 16},  // loop start below the resident frames
        {0, 6, 44100, 2, true, 1000, 300, 200, 777, 20},
        {2, 1, 8000, 0, false, 99, 0, 0, 0, 8},
    };
    for (const auto& c : cases)
        for (bool packet : {false, true}) {
            const auto bytes = header(c.kind, c.channels, c.rate, c.storage, c.loop, c.frames, c.loop_start,
                                      c.resident, c.loop_offset, packet);
            Header h{};
            const u32 n = lo32(f_002e4cbc(gaddr(&h), gaddr(bytes.data()), 0, 0, sp()));
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " packet " << packet);
            EXPECT_EQ(n, c.length);
            EXPECT_EQ(h.after, gaddr(bytes.data()) + (packet ? 4 : 0) + c.length);
            EXPECT_EQ(h.version, 1u);
            EXPECT_EQ(h.kind, c.kind);
            EXPECT_EQ(h.channels, c.channels);
            EXPECT_EQ(h.rate, float(c.rate));
            EXPECT_EQ(h.storage, c.storage);
            EXPECT_EQ(h.frames, c.frames);
            EXPECT_EQ(h.loop_start, c.loop ? s32(c.loop_start) : -1);
            EXPECT_EQ(h.resident, c.storage == 2 ? c.resident : 0u);
            EXPECT_EQ(h.loop_offset, c.loop_offset);
        }
}

// Every codec kind selects a decoder type that the engine's built-in registration lists and
// that has the produce operation the segment-fed players call, so that a stream of any kind
// finds a decoder that can play it.
TEST(StreamContainer, EveryCodecKindNamesARegisteredDecoderType) {
    ensure_environment();
    u32 registry[4] = {};
    f_002c71ec(gaddr(registry), 0, 0, 0, sp());
    std::map<u32, u32> produce_of;  // type id -> produce operation (type +12, the link being +16)
    for (u32 node = registry[0]; node != 0; node = load32(node))
        produce_of[load32(node + 4)] = load32(node - 4);
    for (u32 kind = 0; kind < 10; kind++) {
        const u32 id = audio::g_stream_decoder_type_ids[kind];
        ASSERT_EQ(produce_of.count(id), 1u) << "codec kind " << kind;
        EXPECT_NE(produce_of[id], 0u) << "codec kind " << kind;
        for (u32 other = 0; other < kind; other++)
            EXPECT_NE(audio::g_stream_decoder_type_ids[other], id) << "kinds " << other << " and " << kind;
    }
}

TEST(StreamContainer, StreamInformationOfAResidentSound) {
    ensure_environment();
    std::vector<u8> block(16, 0);
    const auto h = header(4, 2, 22050, 1, true, 9999, 50, 0, 4096, true);
    block.insert(block.end(), h.begin(), h.end());
    u32 sound[20] = {};
    sound[1] = gaddr(block.data());  // reader view without a slot
    sound[7] = 16;                   // +28 offset of the sound
    sound[12] = 0xABCD;              // +48
    u32 info[6] = {};
    EXPECT_EQ(lo32(f_002e5538(gaddr(sound), gaddr(info), 0, 0, sp())), 0u);
    EXPECT_EQ(info[0], 0xABCDu);
    EXPECT_EQ(info[1], audio::g_stream_decoder_type_ids[4]);
    EXPECT_EQ(asf(info[2]), 22050.0f);
    EXPECT_EQ(info[3], 9999u);
    EXPECT_EQ(info[5], 2u);
    EXPECT_EQ(s32(sound[15]), 50);                  // +60 loop start
    EXPECT_EQ(sound[16], 4096u);                    // +64 loop packet offset
    EXPECT_EQ(ref<u16>(gaddr(sound) + 4 + 10), 0);  // the view's nesting is back to 0
    block[16] = 'D';
    EXPECT_EQ(lo32(f_002e5538(gaddr(sound), gaddr(info), 0, 0, sp())), 2u);
}

TEST(StreamContainer, UnregisterPlainAndWhileCalled) {
    ensure_environment();
    std::vector<u8> engine(audio::kEngineSize, 0);
    const u32 e = gaddr(engine.data());
    const u32 list = e + audio::kEngCallbackLists;
    // Three nodes on the active list of list A: n0 <-> n1 <-> n2.
    u32 nodes[3][4] = {};
    for (int k = 0; k < 3; k++) {
        nodes[k][0] = k < 2 ? gaddr(nodes[k + 1]) : 0;
        nodes[k][1] = k > 0 ? gaddr(nodes[k - 1]) : 0;
        ref<u8>(gaddr(nodes[k]) + 12) = 1;
    }
    store32(list + 16, gaddr(nodes[0]));
    store32(list + 24, 3);
    u32 reg[8] = {};
    auto registration = [&](int k) {
        std::memset(reg, 0, sizeof reg);
        reg[0] = gaddr(nodes[k]);
        reg[4] = 77;
        ref<u8>(gaddr(reg) + 24) = 0;
        nodes[k][2] = gaddr(reg);
    };
    registration(0);
    f_002d4674(list, gaddr(reg), 0, 0, sp());
    EXPECT_EQ(load32(list + 16), gaddr(nodes[1]));  // the head moved on
    EXPECT_EQ(load32(list + 12), gaddr(nodes[0]));  // onto the free list
    EXPECT_EQ(load32(list + 24), 2u);
    EXPECT_EQ(reg[0], 0u);
    EXPECT_EQ(reg[4], 0u);
    EXPECT_EQ(ref<u8>(gaddr(reg) + 24), 3);
    // A registration the engine is calling right now is handed to the engine.
    registration(2);
    store32(e + 216, gaddr(reg));
    f_002d4674(list, gaddr(reg), 0, 0, sp());
    EXPECT_EQ(load32(e + 224), gaddr(nodes[2]));
    EXPECT_EQ(load32(e + 220), 0u);
    EXPECT_EQ(nodes[1][0], gaddr(nodes[2]));  // still linked: the engine completes it
    EXPECT_EQ(ref<u8>(gaddr(reg) + 24), 3);
    // Index 3: nothing but the word at +16.
    reg[4] = 5;
    f_002d4674(list, gaddr(reg), 0, 0, sp());
    EXPECT_EQ(reg[4], 0u);
    EXPECT_EQ(load32(list + 24), 2u);
}

TEST(StreamContainer, LastStreamReferenceReleaseCountsOnce) {
    ensure_environment();
    u32 pool[16] = {};
    u32 stream_ref[8] = {};
    ref<u16>(gaddr(stream_ref) + 24) = 2;
    ref<u8>(gaddr(stream_ref) + 26) = 1;
    f_002b969c(gaddr(pool), gaddr(stream_ref), 0, 0, sp());
    EXPECT_EQ(ref<u8>(gaddr(stream_ref) + 26), 1);
    EXPECT_EQ(pool[13], 0u);
    f_002b969c(gaddr(pool), gaddr(stream_ref), 0, 0, sp());
    EXPECT_EQ(ref<u8>(gaddr(stream_ref) + 26), 0);
    EXPECT_EQ(pool[13], 1u);
    f_002b969c(gaddr(pool), gaddr(stream_ref), 0, 0, sp());  // no user left: nothing more
    EXPECT_EQ(pool[13], 1u);
}

}  // namespace
