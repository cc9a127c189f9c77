// The packet stream decoder: the packet layouts' PCM parts, drops and bounds.
#include <cstring>

#include "../audio_test_util.h"
#include "../mp3_test_util.h"

using namespace audiotest;
using namespace mp3test;

namespace {

class PacketDecoder : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// A packet stream decoder instance over one segment of data at a fixed address.
struct PacketStream {
    std::vector<u8> raw = std::vector<u8>(96 + 32, 0);
    std::vector<u8> decoders;
    std::vector<std::vector<u8>> histories;
    u32 inst;
    PacketStream(u32 framing, u32 channels, const std::vector<u8>& data, s32 bytes, u32 start, u32 end) {
        inst = gaddr(raw.data());
        const u32 streams = (channels + 1) / 2;
        decoders.assign(268 * streams + 16, 0);
        histories.resize(streams);
        const u32 array = (gaddr(decoders.data()) + 15) & ~15u;
        for (u32 k = 0; k < streams; k++) {
            const u32 n = k == channels / 2 ? 1 : 2;
            histories[k].assign(4608 * n + 16, 0);
            ref<u8>(array + 268 * k + 248) = u8(n);
            store32(array + 268 * k + 260, (gaddr(histories[k].data()) + 15) & ~15u);
        }
        store32(inst + 40, 96);
        ref<u8>(inst + 50) = u8(channels);
        ref<u8>(inst + 54) = 1;
        store32(inst + 64, array);
        ref<u8>(inst + 90) = u8(framing);
        ref<u8>(inst + 91) = u8(channels);
        ref<u8>(inst + 92) = u8(streams);
        const u32 seg = inst + 96;
        store32(seg + 8, gaddr(data.data()));
        store32(seg + 16, start);
        store32(seg + 20, end);
        store32(seg + 24, u32(bytes));
    }
    // One call: the samples produced, appended per channel to out.
    u32 process(std::vector<std::vector<float>>& out) {
        const u32 channels = ref<u8>(inst + 50);
        Plane plane(576 * channels, 0, 7.0f);
        struct {
            u32 word0, data, words8;
            u16 word12, stride;
        } block = {0, plane.addr(), 0, 0, 576};
        const u32 n = lo32(f_002e422c(inst, gaddr(&block), 0, 0, sp()));
        EXPECT_LE(n, 576u);
        out.resize(channels);
        for (u32 c = 0; c < channels; c++) out[c].insert(out[c].end(), &plane[576 * c], &plane[576 * c] + n);
        return n;
    }
};

// Extended framing-1 headers: PCM only, with its position and type.
std::vector<u8> pcm_packet(u32 type, u32 p, u32 c, u32 channels, s16 value) {
    std::vector<u8> pkt;
    const u32 length = 6 + 2 * c * channels;
    pkt.push_back(u8(0x80 | ((channels == 2) << 6) | (length >> 8)));
    pkt.push_back(u8(length));
    const u32 word = (type << 30) | (p << 20) | (c << 10);
    for (int s = 24; s >= 0; s -= 8) pkt.push_back(u8(word >> s));
    for (u32 i = 0; i < c * channels; i++) pkt.push_back(u8(u16(value) >> 8)), pkt.push_back(u8(value));
    return pkt;
}

TEST_F(PacketDecoder, PcmPacketsAndBounds) {
    // Type 2 without a granule: p zeroed samples, then the c PCM frames.
    {
        const auto pkt = pcm_packet(2, 100, 100, 1, 16384);
        PacketStream s(1, 1, pkt, s32(pkt.size()), 0, 1000);
        std::vector<std::vector<float>> out;
        ASSERT_EQ(s.process(out), 200u);
        for (u32 i = 0; i < 200; i++) EXPECT_EQ(out[0][i], i < 100 ? 0.0f : 0.5f) << i;
    }
    // A PCM block placed past the 576-sample buffer is cut at its end.
    {
        const auto pkt = pcm_packet(1, 500, 300, 2, -32768);
        PacketStream s(1, 2, pkt, s32(pkt.size()), 0, 1000);
        std::vector<std::vector<float>> out;
        EXPECT_EQ(s.process(out), 300u);
    }
    // Zero-length packets and packets past the coded bytes end the call instead of looping.
    {
        const std::vector<u8> zeros(64, 0);
        PacketStream s(1, 2, zeros, 64, 0, 100000);
        std::vector<std::vector<float>> out;
        s.process(out);
        EXPECT_LE(load32(s.inst + 60), gaddr(zeros.data()) + 64);
        std::vector<u8> long_packet = {0x0F, 0xFF, 0, 0, 0};
        PacketStream t(1, 1, long_packet, 5, 0, 100000);
        t.process(out);
        EXPECT_EQ(load32(t.inst + 60), gaddr(long_packet.data()) + 5);
    }
    // Framing 0: a 0xEE patch with no samples still takes its 8 bytes; a patch whose samples
    // would pass the coded bytes is not applied.
    {
        std::vector<u8> pkt = {0xEE, 0xF4};  // granule header: MPEG-1, 48 kHz, mono
        pkt.resize(2 + 8 + 20, 0);
        PacketStream s(0, 1, pkt, s32(pkt.size()), 0, 100000);
        std::vector<std::vector<float>> out;
        s.process(out);
        EXPECT_LE(load32(s.inst + 60), gaddr(pkt.data()) + pkt.size());
    }
}

// Granule packets repacked from frames without bit reservoir decode exactly as the frames do.
TEST_F(PacketDecoder, RepackedFramesDecodeAsTheFramePath) {
    const struct {
        const char* name;
        u32 rate, channels;
        const char* options;
    } cases[] = {
        {"packets_mpeg1_joint", 44100, 2, "-m j -b 160 --nores"},
        {"packets_mpeg1_mono_crc", 32000, 1, "-m m -b 64 -p --nores"},
        {"packets_mpeg2_stereo", 22050, 2, "-m s -b 64 --nores"},
        {"packets_mpeg25_8k_joint", 8000, 2, "-m j -b 24 --nores"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mp3 = encode(c.name, c.rate, c.channels, c.options);
        ASSERT_FALSE(mp3.empty());
        u32 failures = 0;
        const auto frames = our_decode(mp3, c.channels, &failures, true);
        EXPECT_EQ(failures, 0u);
        u32 granules = 0;
        const auto packets = repack(mp3, &granules);
        ASSERT_FALSE(packets.empty());
        ASSERT_EQ(frames[0].size(), 576u * granules);
        PacketStream s(1, c.channels, packets, s32(packets.size()), 0, 576 * granules);
        std::vector<std::vector<float>> out;
        for (u32 g = 0; g < granules; g++) ASSERT_EQ(s.process(out), 576u) << g;
        EXPECT_EQ(load32(s.inst + 60), gaddr(packets.data()) + packets.size());
        for (u32 ch = 0; ch < c.channels; ch++) {
            ASSERT_EQ(out[ch].size(), frames[ch].size());
            u32 differing = 0;
            for (size_t i = 0; i < out[ch].size(); i++) differing += out[ch][i] != frames[ch][i];
            EXPECT_EQ(differing, 0u) << "channel " << ch;
        }
    }
}

}  // namespace

// The coded bytes' end holds whatever the stream asks: a start that seeks past it, a header cut by
// it, a group whose second sub-stream finds nothing left. Each call ends with the position inside
// the bytes and the bytes left known (a negative count would read as "unknown" and lift the bound).
TEST_F(PacketDecoder, TheEndOfTheCodedBytesHolds) {
    struct Case {
        const char* what;
        u32 framing, channels, start;
        std::vector<u8> data;
    };
    const Case cases[] = {
        // Ten granules to skip over packets that claim 1000 bytes each.
        {"seek past the end", 1, 1, 576 * 10 + 20, {0x03, 0xE8, 0, 0, 0x03, 0xE8, 0, 0}},
        // An extended header (6 bytes) with 3 bytes left.
        {"header cut", 1, 1, 0, {0x80, 0x06, 0}},
        // Three channels make two sub-streams; the first packet takes every byte.
        {"second sub-stream with nothing left", 1, 3, 0, {0x00, 0x04, 0, 0}},
        // Framing 0 with the flag byte alone.
        {"flag byte only", 0, 1, 0, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacketStream s(c.framing, c.channels, c.data, s32(c.data.size()), c.start, 576 * 40);
        std::vector<std::vector<float>> out;
        for (int call = 0; call < 3; call++) {
            s.process(out);
            EXPECT_LE(load32(s.inst + 60), gaddr(c.data.data()) + c.data.size());
            EXPECT_GE(s32(load32(s.inst + 84)), 0);
        }
    }
}
