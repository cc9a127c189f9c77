// Packetised Layer III codec: packet headers of both forms (with layouts that do not fit the
// packet), reset, release of the decoder array and the decoder destructor.
#include "../audio_test_util.h"
#include "game/audio/codecs/layer3_decoder.h"
#include "game/audio/output/audio_track_bridge.h"

using namespace audiotest;

namespace {

class Layer3Packet : public testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        engine_.assign(64, 0);
        engine_[7] = alloc_.addr();
        g_audio_track_bridge.engine = gaddr(engine_.data());
    }
    // engine_ dies with the fixture, so the global must not keep its address for later tests.
    void TearDown() override { g_audio_track_bridge.engine = 0; }
    RecordingAllocator alloc_;
    std::vector<u32> engine_;
};

TEST_F(Layer3Packet, Headers) {
    const struct {
        const char* name;
        std::vector<u8> bytes;
        u32 length;
        std::vector<u32> words;  // words 1 to 7
    } table[] = {
        {"short", {0x41, 0x23}, 0x123, {2, 289, 0, 0, 2, 0, 0}},
        {"short mono", {0x01, 0x00}, 0x100, {2, 254, 0, 0, 1, 0, 0}},
        {"short, too short", {0x00, 0x01}, 1, {2, 0, 0, 0, 1, 0, 0}},
        // E = mode 2, sample offset 5, 100 PCM samples, 300 granule bytes: 6 + 300 + 400 = 706.
        {"long", {0xC2, 0xC2, 0x80, 0x51, 0x91, 0x2C}, 0x2C2, {6, 300, 306, 100, 2, 5, 2}},
        {"long, PCM only", {0x80, 0x20, 0x00, 0x00, 0x28, 0x00}, 0x20, {0, 0, 6, 10, 1, 0, 0}},
        {"long, PCM past the end", {0x80, 0x19, 0x00, 0x00, 0x28, 0x00}, 0x19, {0, 0, 0, 0, 1, 0, 0}},
        {"long, granule past the end", {0xC0, 0x40, 0x00, 0x00, 0x00, 0x64}, 0x40, {0, 0, 0, 0, 2, 0, 0}},
    };
    for (const auto& row : table) {
        std::vector<u32> h(8, 0xEEEEEEEE);
        // Only the header bytes exist here, so the parser has to judge the layout from the length
        // field without reading the payload.
        std::vector<u8> packet(row.bytes);
        EXPECT_EQ(lo32(f_002a7d90(gaddr(h.data()), gaddr(packet.data()), 0, 0, sp())), row.length)
            << row.name;
        // Word 0 belongs to the caller and must survive parsing.
        EXPECT_EQ(h[0], 0xEEEEEEEEu) << row.name;
        EXPECT_EQ(std::vector<u32>(h.begin() + 1, h.end()), row.words) << row.name;
    }
}

TEST_F(Layer3Packet, ResetAndSize) {
    std::vector<u32> inst(24, 0x77777777);
    const auto r = f_002a7d68(gaddr(inst.data()), 0x99, 0, 0, sp());
    EXPECT_EQ(hi32(r), 0x99u);
    for (u32 w : {14u, 15u, 18u, 20u, 21u}) EXPECT_EQ(inst[w], 0u) << w;
    EXPECT_EQ(inst[19], 1105u);
    // Word 16, at byte 64, holds the decoder array pointer; reset must leave it alone.
    EXPECT_EQ(inst[16], 0x77777777u);
    u32 align = 0;
    EXPECT_EQ(lo32(f_002a7ce0(0, gaddr(&align), 0, 0, sp())), 96u);
    EXPECT_EQ(align, 4u);
}

TEST_F(Layer3Packet, ReleaseDestroysEachDecoderAndFreesTheArray) {
    const u32 pairs = 3;
    // The allocator releases with std::free, so the array and the states must come from the C
    // heap. 268 bytes is one decoder, 67 words.
    auto* array = static_cast<u8*>(std::calloc(268, pairs));
    std::vector<void*> states;
    for (u32 i = 0; i < pairs; i++) {
        const u32 d = gaddr(array) + 268 * i;
        store32(d, gaddr(vt_Layer3Decoder));
        // The middle decoder has no state. The allocator logs even null blocks, so a needless
        // release would appear in frees.
        states.push_back(i == 1 ? nullptr : std::malloc(4608));
        store32(d + 260, gaddr(states.back()));
        store32(d + 228, 0x1000 + i);
        store32(d + 236, 0x2000 + i);
    }
    std::vector<u8> inst(96, 0);
    store32(gaddr(inst.data()) + 4, gaddr(engine_.data()));
    store32(gaddr(inst.data()) + 64, gaddr(array));
    inst[92] = pairs;
    f_002a7cf0(gaddr(inst.data()), 0, 0, 0, sp());
    EXPECT_EQ(alloc_.frees, (std::vector<u32>{gaddr(states[0]), gaddr(states[2]), gaddr(array)}));
    // The pointer stays set after release, so it is zeroed before the second call to avoid freeing
    // the array twice.
    EXPECT_EQ(load32(gaddr(inst.data()) + 64), gaddr(array));
    // Nothing to release without an array.
    store32(gaddr(inst.data()) + 64, 0);
    f_002a7cf0(gaddr(inst.data()), 0, 0, 0, sp());
    EXPECT_EQ(alloc_.frees.size(), 3u);
}

TEST_F(Layer3Packet, DestructorClearsTheInputPointers) {
    std::vector<u32> dec(67, 0x55555555);
    // Left at the fill value, this word would be released as a heap block.
    dec[65] = 0;  // no synthesis state
    f_002a7e60(gaddr(dec.data()), 0, 0, 0, sp());
    EXPECT_TRUE(alloc_.frees.empty());
    EXPECT_EQ(dec[0], gaddr(vt_Layer3Decoder));
    for (u32 w : {57u, 58u, 59u, 65u}) EXPECT_EQ(dec[w], 0u) << w;
    EXPECT_EQ(dec[60], 0x55555555u);
}

}  // namespace
