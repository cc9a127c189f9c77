// Stream probes: the Layer III header parser, the MPEG audio probe, the packet length prefix,
// the frame boundary search and the frame splitter over runs of identical frames.
#include "../audio_test_util.h"

using namespace audiotest;

namespace {

class StreamProbes : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

constexpr u32 kMpeg1_128 = 0xFFFB9044;  // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo

std::vector<u8> frames(u32 header, u32 length, u32 count) {
    std::vector<u8> d(length * count, 0);
    for (u32 k = 0; k < count; k++)
        for (u32 b = 0; b < 4; b++) d[k * length + b] = u8(header >> (24 - 8 * b));
    return d;
}

TEST_F(StreamProbes, HeaderParser) {
    const struct {
        u32 h, length, samples, rate, channels, crc;
    } table[] = {
        {kMpeg1_128, 417, 1152, 44100, 2, 0},
        {kMpeg1_128 | 0x200, 418, 1152, 44100, 2, 0},
        {0xFFF380C0, 208, 576, 22050, 1, 0},                   // MPEG-2, 64 kbit/s, 22.05 kHz, mono
        {0xFFE280C4, 417, 576, 11025, 1, 1},                   // MPEG-2.5, 64 kbit/s, 11.025 kHz, CRC
        {kMpeg1_128 & ~0xF000u, 0, 0, 0, 0, 0},                // free format
        {kMpeg1_128 | 0xF000, 0, 0, 0, 0, 0},                  // bitrate index 15
        {(kMpeg1_128 & ~0x60000u) | 0x60000, 0, 0, 0, 0, 0},   // Layer I
        {(kMpeg1_128 & ~0x60000u) | 0x40000, 0, 0, 0, 0, 0},   // Layer II
        {kMpeg1_128 | 0xC00, 0, 0, 0, 0, 0},                   // reserved rate
        {(kMpeg1_128 & ~0x180000u) | 0x80000, 0, 0, 0, 0, 0},  // reserved version
    };
    for (const auto& t : table) {
        u32 info[7] = {};
        EXPECT_EQ(lo32(f_002b256c(t.h, gaddr(info), 0, 0, sp())), t.length) << std::hex << t.h;
        if (!t.length) continue;
        EXPECT_EQ(info[2], t.length);
        EXPECT_EQ(info[3], t.samples);
        EXPECT_EQ(info[4], t.rate);
        EXPECT_EQ(info[5], t.channels);
        EXPECT_EQ(info[6], t.crc);
    }
}

TEST_F(StreamProbes, MpegProbe) {
    auto probe = [](const std::vector<u8>& d) {
        return s32(lo32(f_002b26b8(gaddr(d.data()), u32(d.size()), 0, 0, sp())));
    };
    EXPECT_EQ(probe(std::vector<u8>(100, 0)), -1);
    EXPECT_EQ(probe(std::vector<u8>(5000, 0)), -2);
    EXPECT_EQ(probe(std::vector<u8>(4, 0)), -1);
    auto tagged = std::vector<u8>(600, 0);
    tagged[500] = 'I', tagged[501] = 'D', tagged[502] = '3';
    EXPECT_EQ(probe(tagged), 0);
    auto three = frames(kMpeg1_128, 417, 3);
    three.insert(three.begin(), 7, 0x55);
    three.push_back(0);
    EXPECT_EQ(probe(three), 0);
    // Two frames and the third cut short: undecided at this size.
    EXPECT_EQ(probe(frames(kMpeg1_128, 417, 2)), -1);
}

TEST_F(StreamProbes, PacketPrefix) {
    u32 length = 0;
    std::vector<u8> d(16, 0);
    d[0] = 0x80, d[3] = 16;
    EXPECT_EQ(lo32(f_002b18a4(gaddr(d.data()), 16, 0, 0, args({0, 0, gaddr(&length)}))), 2u);
    EXPECT_EQ(length, 16u);
    d[0] = 0, d[3] = 32;
    EXPECT_EQ(lo32(f_002b18a4(gaddr(d.data()), 16, 0, 0, args({0, 0, gaddr(&length)}))), 0u);
    EXPECT_EQ(lo32(f_002b18a4(gaddr(d.data()), 7, 0, 0, args({0, 0, gaddr(&length)}))), 0u);
}

TEST_F(StreamProbes, FrameBoundary) {
    const auto ten = frames(kMpeg1_128, 417, 10);
    const auto two = frames(kMpeg1_128, 417, 2);
    const struct {
        const std::vector<u8>* data;
        u32 target, stored, result;
    } table[] = {{&ten, 1000, 834, 1}, {&ten, 834, 834, 1}, {&ten, 0, 0, 0}, {&two, 500, 834, 1}};
    for (const auto& t : table) {
        u32 out = 0xDEAD;
        EXPECT_EQ(
            lo32(f_002b2850(0, gaddr(t.data->data()), u32(t.data->size()), t.target, args({gaddr(&out)}))),
            t.result);
        EXPECT_EQ(out, t.stored) << t.target;
    }
    u32 out = 0xDEAD;
    EXPECT_EQ(lo32(f_002b2850(0, gaddr(ten.data()), 4, 0, args({gaddr(&out)}))), 0u);
    EXPECT_EQ(out, 0xDEADu);
}

TEST_F(StreamProbes, FrameSplitter) {
    auto d = frames(kMpeg1_128, 417, 3);
    d.resize(d.size() + 100, 0);  // ends inside a fourth frame's worth of bytes
    d[3 * 417] = 0xFF, d[3 * 417 + 1] = 0xFB, d[3 * 417 + 2] = 0x90, d[3 * 417 + 3] = 0x44;
    u32 state = 0, start = 0, bytes = 0, samples = 0;
    u8 first = 9;
    u32 format[4] = {};
    const u32 stack = args({gaddr(&bytes), gaddr(&samples), gaddr(&first), gaddr(format)});
    f_002b3e6c(gaddr(&state), gaddr(d.data()), u32(d.size()), gaddr(&start), stack);
    EXPECT_EQ(start, gaddr(d.data()));
    EXPECT_EQ(bytes, 3 * 417u);
    EXPECT_EQ(samples, 3 * 1152u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(asf(format[0]), 44100.0f);
    EXPECT_EQ(format[2], 2u);
    EXPECT_EQ(format[3], 0xFFFFFFFFu);
    EXPECT_EQ(state, 0u);  // the data ended inside a frame: the first-report flag is armed again
    // Whole frames only: reported, and the next report is not a first one.
    const auto whole = frames(kMpeg1_128, 417, 2);
    f_002b3e6c(gaddr(&state), gaddr(whole.data()), u32(whole.size()), gaddr(&start), stack);
    EXPECT_EQ(first, 1);
    f_002b3e6c(gaddr(&state), gaddr(whole.data()), u32(whole.size()), gaddr(&start), stack);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(bytes, 834u);
    // One byte short of the second frame's end: the first frame alone is whole.
    auto short_by_one = whole;
    short_by_one.pop_back();
    f_002b3e6c(gaddr(&state), gaddr(short_by_one.data()), u32(short_by_one.size()), gaddr(&start), stack);
    EXPECT_EQ(bytes, 417u);
    EXPECT_EQ(samples, 1152u);
}

}  // namespace
