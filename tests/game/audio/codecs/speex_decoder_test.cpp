// The Speex decoder plug-in on packets from files made by the installed `speexenc`: decoded
// samples equal the Speex library's own decode of the same frames (scaled to -1..1, the first
// 509 samples of a sound dropped), sample counts per call, two interleaved channels,
// continuation packets, and the refusals (lengths past the packet, an empty queue slot, a
// failed allocation).
#include <speex/speex.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "../audio_test_util.h"
#include "game/audio/audio_types.h"

using namespace audiotest;

namespace {

constexpr u32 kFrame = 640;
constexpr u32 kSkip = 509;
constexpr u32 kCapacity = 4;

// Speex packets of an Ogg file: pages reassembled into packets; the first two (header and
// comments) are left out.
std::vector<std::vector<u8>> ogg_speex_frames(const std::vector<u8>& file) {
    std::vector<std::vector<u8>> packets;
    std::vector<u8> current;
    size_t at = 0;
    while (at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0) {
        const u32 segments = file[at + 26];
        size_t data = at + 27 + segments;
        for (u32 s = 0; s < segments; s++) {
            const u32 lace = file[at + 27 + s];
            current.insert(current.end(), file.begin() + long(data), file.begin() + long(data + lace));
            data += lace;
            if (lace < 255) {
                packets.push_back(current);
                current.clear();
            }
        }
        at = data;
    }
    if (packets.size() > 2) packets.erase(packets.begin(), packets.begin() + 2);
    return packets;
}

// Encodes `seconds` of a two-tone signal at 32 kHz with the installed speexenc.
std::vector<std::vector<u8>> encode_with_speexenc(const cvtest::TempDir& dir, const char* name, float f1,
                                                  float f2, double seconds) {
    const u32 n = u32(32000 * seconds);
    std::vector<u8> wav(44 + 2 * n);
    auto put32 = [&](size_t at, u32 v) { std::memcpy(&wav[at], &v, 4); };
    auto put16 = [&](size_t at, u16 v) { std::memcpy(&wav[at], &v, 2); };
    std::memcpy(&wav[0], "RIFF", 4);
    put32(4, u32(36 + 2 * n));
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 32000);
    put32(28, 64000);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(&wav[36], "data", 4);
    put32(40, 2 * n);
    for (u32 i = 0; i < n; i++) {
        const double t = i / 32000.0;
        put16(44 + 2 * i, u16(s16(9000 * std::sin(2 * M_PI * f1 * t) + 4000 * std::sin(2 * M_PI * f2 * t))));
    }
    const std::string in = dir.file(std::string(name) + ".wav"), out = dir.file(std::string(name) + ".spx");
    cvtest::write_bytes(in, wav);
    const std::string cmd = "speexenc -u --quiet " + in + " " + out + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "speexenc is needed (scripts/install-deps.sh installs it)";
    std::ifstream f(out, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return ogg_speex_frames(bytes);
}

// The Speex library's own decode of frames: float samples scaled to -1..1.
std::vector<float> reference_decode(const std::vector<std::vector<u8>>& frames) {
    void* dec = speex_decoder_init(&speex_uwb_mode);
    spx_int32_t rate = 32000;
    speex_decoder_ctl(dec, SPEEX_SET_SAMPLING_RATE, &rate);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<float> out;
    float pcm[kFrame];
    for (const auto& f : frames) {
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(f.data()), int(f.size()));
        speex_decode(dec, &bits, pcm);
        for (float s : pcm) out.push_back(s * (1.0f / 32768.0f));
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(dec);
    return out;
}

// Packet data: per frame, per channel, a length byte and the frame's bytes.
std::vector<u8> packet_bytes(const std::vector<std::vector<std::vector<u8>>>& channels, size_t first,
                             size_t count) {
    std::vector<u8> out;
    for (size_t f = first; f < first + count; f++)
        for (const auto& ch : channels) {
            out.push_back(u8(ch[f].size()));
            out.insert(out.end(), ch[f].begin(), ch[f].end());
        }
    return out;
}

// A plug-in instance with its packet queue, made the way the engine's creation lays it out.
struct Instance {
    RecordingAllocator alloc;
    u32 engine[8] = {};
    std::vector<u8> memory;
    u32 inst = 0;
    bool constructed = false;

    explicit Instance(u32 channels, bool fail = false) : memory(4096) {
        engine[7] = alloc.addr();  // engine +28: the allocator
        alloc.fail = fail;
        inst = (gaddr(memory.data()) + 15) & ~15u;
        const u32 size = lo32(f_002eeb0c(channels, gaddr(&align), 0, 0, sp()));
        EXPECT_EQ(size, 96 + 4 * channels);
        EXPECT_EQ(align, 16u);
        store32(inst + 4, gaddr(engine));
        store32(inst + 40, (size + 7) & ~7u);
        ref<u8>(inst + 50) = u8(channels);
        constructed = lo32(f_002f0f0c(inst, 0, 0, 0, sp())) == 1;
        ref<u8>(inst + 54) = kCapacity;
    }
    ~Instance() {
        if (constructed) f_002eeb20(inst, 0, 0, 0, sp());
    }
    u32 packet(u32 k) { return inst + load32(inst + 40) + 32 * k; }
    void queue(u32 k, const std::vector<u8>& data, u32 samples, bool continues) {
        queue(k, data, samples, continues, u32(data.size()));
    }
    void queue(u32 k, const std::vector<u8>& data, u32 samples, bool continues, u32 bytes) {
        const u32 p = packet(k);
        std::memset(ptr<void>(p), 0, 32);
        store32(p + 8, gaddr(data.data()));
        store32(p + 20, samples);
        store32(p + 24, bytes);
        ref<u8>(p + 28) = continues ? 1 : 0;
    }
    u32 align = 0;
};

struct Block {
    std::vector<float> samples;
    audio::AudioBlock b{};
    Block(u32 channels, u32 stride) : samples(channels * stride, 99.0f) {
        b.data = gaddr(samples.data());
        b.stride = u16(stride);
    }
    u32 addr() { return gaddr(&b); }
    float at(u32 c, u32 i) const { return samples[c * b.stride + i]; }
};

// Decodes until `total` samples per channel have come out; checks each call's count.
std::vector<std::vector<float>> decode_all(Instance& in, u32 channels, u32 total) {
    std::vector<std::vector<float>> out(channels);
    Block blk(channels, 700);
    u32 delivered = 0;
    for (int call = 0; delivered < total && call < 10000; call++) {
        const u32 n = lo32(f_002f2764(in.inst, blk.addr(), 0, 0, sp()));
        const u32 expect = std::min(call == 0 ? kFrame - kSkip : kFrame, total - delivered);
        EXPECT_EQ(n, expect) << "call " << call;
        if (n == 0) break;
        for (u32 c = 0; c < channels; c++)
            for (u32 i = 0; i < n; i++) out[c].push_back(blk.at(c, i));
        delivered += n;
    }
    return out;
}

class SpeexDecoderTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ensure_environment();
        dir = new cvtest::TempDir();
        left = encode_with_speexenc(*dir, "left", 440, 1250, 1.0);
        right = encode_with_speexenc(*dir, "right", 210, 3100, 1.0);
    }
    static void TearDownTestSuite() { delete dir; }
    static cvtest::TempDir* dir;
    static std::vector<std::vector<u8>> left, right;
};
cvtest::TempDir* SpeexDecoderTest::dir;
std::vector<std::vector<u8>> SpeexDecoderTest::left, SpeexDecoderTest::right;

TEST_F(SpeexDecoderTest, MonoSoundMatchesTheLibrarysDecode) {
    ASSERT_GE(left.size(), 40u);
    Instance in(1);
    ASSERT_TRUE(in.constructed);
    EXPECT_EQ(load32(in.inst + 64), 96u);  // pointer array of a 16-aligned instance
    EXPECT_EQ(load32(in.inst + 80) % 16, 0u);
    EXPECT_GE(load32(in.inst + 80), lo32(f_002ee1b0(0, 0, 0, 0, sp())));
    const size_t frames = 30;
    const u32 total = u32(frames * kFrame - kSkip - 200);  // the last frame is not used up
    const auto data = packet_bytes({left}, 0, frames);
    in.queue(0, data, total, false);
    const auto got = decode_all(in, 1, total);
    const auto ref = reference_decode(std::vector<std::vector<u8>>(left.begin(), left.begin() + frames));
    ASSERT_EQ(got[0].size(), total);
    for (u32 i = 0; i < total; i++) ASSERT_EQ(got[0][i], ref[kSkip + i]) << "sample " << i;
    // A second sound on the same instance starts over: rebuilt decoders, 509 samples dropped.
    in.queue(1, data, 2000, false);
    const auto again = decode_all(in, 1, 2000);
    for (u32 i = 0; i < 2000; i++) ASSERT_EQ(again[0][i], ref[kSkip + i]) << "sample " << i;
}

TEST_F(SpeexDecoderTest, TwoChannelsAndContinuationPackets) {
    Instance in(2);
    ASSERT_TRUE(in.constructed);
    const size_t frames = 20;
    const u32 first_samples = (kFrame - kSkip) + 7 * kFrame;  // packet A: frames 0 to 7
    const u32 total = u32(frames * kFrame - kSkip);
    const auto a = packet_bytes({left, right}, 0, 8);
    const auto b = packet_bytes({left, right}, 8, frames - 8);
    in.queue(0, a, first_samples, false);
    in.queue(1, b, total - first_samples, true);  // continues: no reset, nothing dropped
    const auto got = decode_all(in, 2, total);
    const auto ref_l = reference_decode(std::vector<std::vector<u8>>(left.begin(), left.begin() + frames));
    const auto ref_r = reference_decode(std::vector<std::vector<u8>>(right.begin(), right.begin() + frames));
    ASSERT_EQ(got[0].size(), total);
    ASSERT_EQ(got[1].size(), total);
    for (u32 i = 0; i < total; i++) {
        ASSERT_EQ(got[0][i], ref_l[kSkip + i]) << "left " << i;
        ASSERT_EQ(got[1][i], ref_r[kSkip + i]) << "right " << i;
    }
    EXPECT_EQ(ref<u8>(in.inst + 52), 2u);  // two packets taken
}

TEST_F(SpeexDecoderTest, PacketsHeldByAReaderArePinnedPerCall) {
    Instance in(2);
    ASSERT_TRUE(in.constructed);
    const auto data = packet_bytes({left, right}, 0, 3);
    // The packet lives behind a DoubleBufferReader without a slot: addressed from its pointer.
    struct Reader {
        u32 front, slot;
        u16 sequence, pins;
    } reader{gaddr(data.data()) - 64, 0, 0, 0};
    static_assert(sizeof(Reader) == 12);
    const u32 p = in.packet(0);
    std::memset(ptr<void>(p), 0, 32);
    store32(p + 0, gaddr(&reader));
    store32(p + 8, 64);
    store32(p + 20, 3 * kFrame - kSkip);
    store32(p + 24, u32(data.size()));
    const auto got = decode_all(in, 2, 3 * kFrame - kSkip);
    const auto ref_r = reference_decode(std::vector<std::vector<u8>>(right.begin(), right.begin() + 3));
    for (u32 i = 0; i < 3 * kFrame - kSkip; i++) ASSERT_EQ(got[1][i], ref_r[kSkip + i]) << "right " << i;
    EXPECT_EQ(reader.pins, 0);
}

TEST_F(SpeexDecoderTest, RefusalsGiveSilenceNeverAnOverread) {
    Instance in(1);
    ASSERT_TRUE(in.constructed);
    Block blk(1, 700);
    // An empty queue slot: nothing delivered, silence, the slot waits for its packet.
    EXPECT_EQ(lo32(f_002f2764(in.inst, blk.addr(), 0, 0, sp())), 0u);
    for (u32 i = 0; i < kFrame; i++) ASSERT_EQ(blk.at(0, i), 0.0f);
    EXPECT_EQ(ref<u8>(in.inst + 52), 0u);
    // Length bytes that run past the packet's bytes, or are negative, end it: silence.
    const auto good = packet_bytes({left}, 0, 1);
    struct Case {
        std::vector<u8> bytes;
        u32 declared;
    } cases[] = {
        {good, u32(good.size() - 1)},  // the frame's last byte is not in the packet
        {{0x90, 1, 2, 3}, 4},          // a negative length
        {{u8(good.size()), 1, 2}, 3},  // a length far past the end
        {{}, 0},                       // no length byte at all
    };
    u32 slot = 1;
    for (const auto& c : cases) {
        auto* data = new std::vector<u8>(c.bytes);
        in.queue(slot % kCapacity, *data, kFrame, false, c.declared);
        std::fill(blk.samples.begin(), blk.samples.end(), 99.0f);
        ref<u8>(in.inst + 52) = u8(slot % kCapacity);
        store32(in.inst + 68, 0);
        EXPECT_EQ(lo32(f_002f2764(in.inst, blk.addr(), 0, 0, sp())), kFrame - kSkip);
        for (u32 i = 0; i < kFrame - kSkip; i++) ASSERT_EQ(blk.at(0, i), 0.0f) << "case " << slot;
        EXPECT_EQ(load32(in.inst + 72), 0u);
        delete data;
        slot++;
    }
}

TEST_F(SpeexDecoderTest, FailedAllocationFailsConstruction) {
    Instance in(2, true);
    EXPECT_FALSE(in.constructed);
    EXPECT_EQ(load32(in.inst + 96), 0u);
    EXPECT_EQ(in.alloc.frees.size(), 0u);
    Instance ok(3);
    ASSERT_TRUE(ok.constructed);
    ASSERT_EQ(ok.alloc.allocations.size(), 1u);
    EXPECT_EQ(ok.alloc.allocations[0].size, 3 * load32(ok.inst + 80));
    EXPECT_EQ(ok.alloc.allocations[0].align, 16u);
    for (u32 c = 0; c < 3; c++) EXPECT_EQ(load32(ok.inst + 96 + 4 * c) % 16, 0u);
}

// The modes' decoder entries: no cursor, no state; otherwise a library decoder of the mode (the
// sub-band ones with their lower bands at the doubled rate) that decodes frames exactly as the
// library's own decoder of that mode, and that the sub-band destroy entry takes down.
TEST(SpeexModeEntries, DecoderInitAndDestroyOverTheLibrary) {
    audiotest::ensure_environment();
    u32 none = 0, cursor = 0x1000;
    for (u32 init : {0x002eeb88u, 0x002f2220u}) {
        EXPECT_EQ(lo32(call_ind(img(init), gaddr(&speex_nb_mode), 0, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(call_ind(img(init), gaddr(&speex_nb_mode), gaddr(&none), 0, 0, sp())), 0u);
    }
    const struct {
        u32 init;
        const SpeexMode* mode;
        spx_int32_t rate;
    } cases[] = {{0x002eeb88, &speex_nb_mode, 8000},
                 {0x002f2220, &speex_wb_mode, 16000},
                 {0x002f2220, &speex_uwb_mode, 32000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const u32 state = lo32(call_ind(img(c.init), gaddr(c.mode), gaddr(&cursor), 0, 0, sp()));
        ASSERT_NE(state, 0u);
        EXPECT_EQ(cursor, 0x1000u) << "the library owns the state: the cursor stays";
        spx_int32_t rate = 0, frame = 0;
        speex_decoder_ctl(ptr<void>(state), SPEEX_GET_SAMPLING_RATE, &rate);
        speex_decoder_ctl(ptr<void>(state), SPEEX_GET_FRAME_SIZE, &frame);
        EXPECT_EQ(rate, c.rate);
        // Frames made by the library's encoder of the same mode, decoded both ways.
        void* enc = speex_encoder_init(c.mode);
        void* reference = speex_decoder_init(c.mode);
        SpeexBits bits;
        speex_bits_init(&bits);
        const size_t samples = size_t(frame);
        std::vector<float> in(samples), ours(samples), theirs(samples);
        for (u32 f = 0; f < 6; f++) {
            for (u32 i = 0; i < u32(frame); i++) in[i] = float(8000.0 * std::sin(0.05 * (f * frame + i)));
            speex_bits_reset(&bits);
            speex_encode(enc, in.data(), &bits);
            std::vector<char> bytes(200);
            const int n = speex_bits_write(&bits, bytes.data(), int(bytes.size()));
            SpeexBits a, b;
            speex_bits_init(&a);
            speex_bits_init(&b);
            speex_bits_read_from(&a, bytes.data(), n);
            speex_bits_read_from(&b, bytes.data(), n);
            speex_decode(ptr<void>(state), &a, ours.data());
            speex_decode(reference, &b, theirs.data());
            speex_bits_destroy(&a);
            speex_bits_destroy(&b);
            for (u32 i = 0; i < u32(frame); i++) ASSERT_EQ(ours[i], theirs[i]) << "frame " << f << " " << i;
        }
        EXPECT_GT(*std::max_element(ours.begin(), ours.end()), 1000.0f) << "sound, not silence";
        speex_bits_destroy(&bits);
        speex_encoder_destroy(enc);
        speex_decoder_destroy(reference);
        if (c.mode == &speex_nb_mode)
            speex_decoder_destroy(ptr<void>(state));
        else
            f_002f23c8(state, 0, 0, 0, sp());
    }
}

}  // namespace
