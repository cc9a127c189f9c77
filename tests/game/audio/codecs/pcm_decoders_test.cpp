// PCM stream decoders: each storage format's conversion at its edges, interleaved channels into
// planes, the segment start of the 16-bit and block formats, queue wrap, data reached through a
// reader view, the ADPCM block member's whole-block skip and drop, and an empty queue record.
#include <cmath>

#include "../audio_test_util.h"
#include "game/audio/audio_types.h"

using namespace audiotest;

namespace {

class PcmDecoders : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

using Fn = uint64_t (*)(u32, u32, u32, u32, u32);

// A decoder instance with a queue of `slots` segments and an output block of 2 planes.
struct Rig {
    std::vector<u8> inst = std::vector<u8>(64 + 8 + 32 * 4, 0);
    Plane planes{2 * 300};
    audio::AudioBlock out{0, planes.addr(), 0, 0, 300};
    explicit Rig(u8 channels, u8 slots = 2) {
        store32(addr() + 40, 72);
        inst[50] = channels;
        inst[54] = slots;
        for (size_t i = 0; i < planes.size(); i++) planes[i] = 99.0f;
    }
    u32 addr() { return gaddr(inst.data()); }
    void segment(u32 index, u32 view, u32 data, u32 start, u32 end) {
        const u32 s = addr() + 72 + 32 * index;
        store32(s, view);
        store32(s + 8, data);
        store32(s + 16, start);
        store32(s + 20, end);
    }
    u32 run(Fn fn, u32 count) { return lo32(fn(addr(), gaddr(&out), count, 0, sp())); }
    float at(u32 c, u32 j) { return planes[300 * c + j]; }
    s32 left() { return s32(load32(addr() + 64)); }
};

TEST_F(PcmDecoders, ConversionsOfEachFormat) {
    const struct {
        const char* name;
        Fn fn;
        std::vector<u8> bytes;  // two mono samples
        float first, second;
    } table[] = {
        {"24 BE", f_002dae98, {0x80, 0x00, 0x00, 0x40, 0x00, 0x01}, -1.0f, float(0x40000100) / 2147483648.0f},
        {"24 LE", f_002db0cc, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, -1.0f, float(0x7FFFFF00) / 2147483648.0f},
        {"u8", f_002db300, {0x80, 0x00}, 0.0f, -1.0f},
        {"s8", f_002db4f0, {0x7F, 0x80}, 127.0f / 128, -1.0f},
        {"16 BE", f_002db6dc, {0x80, 0x00, 0x12, 0x34}, -1.0f, float(0x1234) / 32768},
        {"16 LE", f_002db998, {0x00, 0x80, 0x34, 0x12}, -1.0f, float(0x1234) / 32768},
        {"f32 BE", f_002dbbb4, {0x3F, 0xC0, 0x00, 0x00, 0xC1, 0x20, 0x00, 0x00}, 1.5f, -10.0f},
        {"f32 LE", f_002dbe20, {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x20, 0xC1}, 1.5f, -10.0f},
        {"f32 LE'", f_002dc00c, {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x20, 0xC1}, 1.5f, -10.0f},
    };
    for (const auto& row : table) {
        Rig rig(1);
        rig.segment(0, 0, gaddr(row.bytes.data()), 0, 2);
        EXPECT_EQ(rig.run(row.fn, 2), 2u) << row.name;
        EXPECT_EQ(rig.at(0, 0), row.first) << row.name;
        EXPECT_EQ(rig.at(0, 1), row.second) << row.name;
        EXPECT_EQ(rig.at(0, 2), 99.0f) << row.name;
        EXPECT_EQ(rig.left(), 0) << row.name;
        EXPECT_EQ(load32(rig.addr() + 60), gaddr(row.bytes.data()) + u32(row.bytes.size())) << row.name;
        EXPECT_EQ(rig.inst[52], 1) << row.name;
    }
}

TEST_F(PcmDecoders, ChannelsSegmentsStartsAndViews) {
    // Stereo 16-bit little-endian frames: left = frame index, right = -frame index.
    std::vector<s16> data;
    for (s16 f = 0; f < 40; f++) data.insert(data.end(), {s16(f * 100), s16(-f * 100)});
    Rig rig(2, 2);
    rig.segment(0, 0, gaddr(data.data()), 10, 30);  // start honoured: 20 frames from frame 10
    rig.segment(1, 0, gaddr(data.data()), 0, 5);
    EXPECT_EQ(rig.run(f_002db998, 8), 8u);
    for (u32 j = 0; j < 8; j++) {
        EXPECT_EQ(rig.at(0, j), float((10 + j) * 100) / 32768) << j;
        EXPECT_EQ(rig.at(1, j), -float((10 + j) * 100) / 32768) << j;
    }
    EXPECT_EQ(rig.left(), 12);
    EXPECT_EQ(rig.run(f_002db998, 12), 12u);  // continues the same segment
    EXPECT_EQ(rig.at(0, 0), float(18 * 100) / 32768);
    EXPECT_EQ(rig.inst[52], 1);
    EXPECT_EQ(rig.run(f_002db998, 5), 5u);  // the second segment; the index wraps to 0
    EXPECT_EQ(rig.at(0, 4), float(4 * 100) / 32768);
    EXPECT_EQ(rig.inst[52], 0);

    // The 24-bit members ignore the start; data through a reader view without a slot.
    std::vector<u8> block(64, 0);
    block[16 + 0] = 0x40;  // frame 0 at offset 16 of the block: 0x400000 big-endian
    u32 view[3] = {gaddr(block.data()), 0, 0};
    Rig r24(1);
    r24.segment(0, gaddr(view), 16, 7, 3);
    EXPECT_EQ(r24.run(f_002dae98, 1), 1u);
    EXPECT_EQ(r24.at(0, 0), 0.5f);
    EXPECT_EQ(r24.left(), 2);
    EXPECT_EQ(view[2] >> 16, 0u);  // the hold was released
}

TEST_F(PcmDecoders, AnEmptyQueueRecordGivesSilence) {
    Rig rig(2);
    rig.segment(0, 0, 0, 0, 0);
    EXPECT_EQ(rig.run(f_002db6dc, 16), 16u);
    for (u32 c = 0; c < 2; c++)
        for (u32 j = 0; j < 16; j++) EXPECT_EQ(rig.at(c, j), 0.0f);
    EXPECT_EQ(rig.at(0, 16), 99.0f);
    EXPECT_LE(rig.left(), 0);
    // The block member likewise: silence, as much as asked.
    EXPECT_EQ(rig.run(f_002ddcc8, 100), 100u);
    EXPECT_EQ(rig.at(1, 99), 0.0f);
    EXPECT_EQ(rig.at(1, 100), 99.0f);
}

TEST_F(PcmDecoders, AdpcmBlocksSkipWholeBlocksAndDropTheRest) {
    // Two channels, three blocks each, interleaved by block; each block carries a distinct
    // first history sample and zero codes with predictor 0, so every sample is 0 except the two
    // history samples.
    std::vector<u8> data(2 * 3 * 76, 0);
    for (u32 b = 0; b < 3; b++)
        for (u32 c = 0; c < 2; c++) {
            u8* blk = data.data() + (2 * b + c) * 76;
            for (u32 s = 0; s < 4; s++)
                blk[4 * s + 1] = u8(0x10 * (b + 1) + 4 * c + s);  // high byte of history 1
        }
    auto first_of = [](u32 b, u32 c, u32 s) { return float(s16((0x10 * (b + 1) + 4 * c + s) << 8)) / 32768; };
    Rig rig(2);
    rig.segment(0, 0, gaddr(data.data()), 130, 384);  // skip one block, drop 2 frames
    EXPECT_EQ(rig.run(f_002ddcc8, 128), 126u);
    for (u32 c = 0; c < 2; c++)
        for (u32 s = 0; s < 4; s++) {
            if (s > 0) EXPECT_EQ(rig.at(c, 32 * s - 2), first_of(1, c, s)) << c << " " << s;
            EXPECT_EQ(rig.at(c, 32 * s + 29), 0.0f);
        }
    EXPECT_EQ(rig.left(), 254 - 126);
    EXPECT_EQ(rig.run(f_002ddcc8, 128), 128u);  // the segment continues: no drop
    EXPECT_EQ(rig.at(1, 0), first_of(2, 1, 0));
    EXPECT_EQ(rig.at(0, 96), first_of(2, 0, 3));
    EXPECT_EQ(rig.left(), 0);
}

// Requests that are not whole blocks: each call writes at most what it is asked for, and the
// frames a call leaves of a block come first in the next one, so that the concatenated output is
// the whole-block decode of the segment, sample for sample.
TEST_F(PcmDecoders, AdpcmShortRequestsGiveTheWholeBlockDecodeInPieces) {
    constexpr u32 kBlocks = 5;
    std::vector<u8> data(2 * kBlocks * 76);
    u32 seed = 99;
    for (u8& byte : data) {
        seed = seed * 1664525u + 1013904223u;
        byte = u8(seed >> 24);
    }
    for (u32 b = 0; b < 2 * kBlocks; b++)
        for (u32 s = 0; s < 4; s++) data[76 * b + 4 * s] &= 0xF3;  // predictor pairs 0 to 3
    // The expected frames: blocks 1 to 4 of each channel by the block kernel, less the first 2.
    std::vector<float> want[2];
    for (u32 c = 0; c < 2; c++)
        for (u32 b = 1; b < kBlocks; b++) {
            alignas(16) float block[128];
            f_002a7974(0, gaddr(data.data()) + (2 * b + c) * 76, gaddr(block), 1, sp());
            want[c].insert(want[c].end(), block, block + 128);
        }
    for (auto& w : want) w.erase(w.begin(), w.begin() + 2);

    Rig rig(2);
    rig.segment(0, 0, gaddr(data.data()), 130, 128 * kBlocks);
    const u32 asks[] = {1, 37, 100, 60, 128, 5, 90, 200};
    std::vector<float> got[2];
    for (u32 call = 0; got[0].size() < want[0].size(); call++) {
        ASSERT_LT(call, 100u);
        const u32 ask = std::min<u32>(asks[call % 8], u32(want[0].size() - got[0].size()));
        for (size_t i = 0; i < 600; i++) rig.planes[i] = 99.0f;
        const u32 k = rig.run(f_002ddcc8, ask);
        ASSERT_GT(k, 0u);
        ASSERT_LE(k, ask);
        for (u32 c = 0; c < 2; c++) {
            EXPECT_EQ(rig.at(c, k), 99.0f) << "written past the " << k << " frames returned";
            for (u32 j = 0; j < k; j++) got[c].push_back(rig.at(c, j));
        }
    }
    EXPECT_EQ(rig.left(), 0);
    for (u32 c = 0; c < 2; c++) {
        ASSERT_EQ(got[c].size(), want[c].size());
        for (size_t j = 0; j < want[c].size(); j++) ASSERT_EQ(got[c][j], want[c][j]) << c << " " << j;
    }
}

}  // namespace
