// MP3 frame layer: header parsing over the three versions (lengths against the published frame
// size formula), refused headers, the reservoir's bit reader across bytes and the ring's end,
// re-basing, restart, and the |x|^(4/3) approximation's segments and accuracy.
#include <cmath>

#include "../audio_test_util.h"

using namespace audiotest;

namespace {

class Mp3Frame : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// What one header parse yields: samples and n are the low and high halves of the returned value,
// the rest is read back from the instance.
struct Parsed {
    u32 samples, n;
    u16 stored;
    u8 low, rate_index, id, mode, mode_ext, protection;
};

Parsed parse(u32 header) {
    // The 0xEE fill makes fields that the parser never wrote recognisable, which the refused
    // headers rely on.
    std::vector<u8> inst(2408, 0xEE);
    const auto r = f_002a744c(gaddr(inst.data()), header, 0, 0, sp());
    return {lo32(r),        hi32(r),        u16(inst[60] | (inst[61] << 8)),
            inst[56 + 251], inst[56 + 252], inst[56 + 253],
            inst[56 + 254], inst[56 + 255], inst[2405]};
}

// Header word: version bits (3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5), bit-rate index, frequency bits,
// padding, mode, protection bit.
u32 header(u32 version, u32 b, u32 f, u32 padding, u32 mode = 1, u32 protection = 1) {
    // Eleven sync bits, then the fields at their places in the header, with the layer bits fixed
    // to Layer III and the mode extension to 2. header(3, 9, 0, 0) gives 0xFFFB9060.
    return 0xFFE00000u | (version << 19) | (1u << 17) | (protection << 16) | (b << 12) | (f << 10) |
           (padding << 9) | (mode << 6) | (2u << 4);
}

TEST_F(Mp3Frame, HeadersOfTheThreeVersions) {
    const struct {
        u32 version, b, f, padding;
        u32 kbps, rate, samples;
        u8 rate_index;
    } table[] = {
        {3, 9, 0, 0, 128, 44100, 1152, 0},  {3, 9, 0, 1, 128, 44100, 1152, 0},
        {3, 14, 2, 1, 320, 32000, 1152, 2}, {3, 1, 1, 0, 32, 48000, 1152, 1},
        {2, 8, 0, 0, 64, 22050, 576, 3},    {2, 9, 0, 1, 80, 22050, 576, 3},
        {2, 14, 1, 0, 160, 24000, 576, 4},  {2, 1, 2, 0, 8, 16000, 576, 5},
        {0, 8, 0, 0, 64, 11025, 576, 6},    {0, 5, 1, 1, 40, 12000, 576, 7},
        {0, 1, 2, 0, 8, 8000, 576, 8},
    };
    for (const auto& row : table) {
        const Parsed p = parse(header(row.version, row.b, row.f, row.padding));
        const u32 low = row.version == 3 ? 0 : 1;
        // n uses the 144 factor at the low rates too and leaves out padding, so it is not the
        // frame length there: 64 kbit/s at 22050 Hz gives 417, while the frame has 208 bytes.
        const u32 n = row.kbps * 144000 / row.rate;
        EXPECT_EQ(p.samples, row.samples) << row.kbps << "/" << row.rate;
        EXPECT_EQ(p.n, n) << row.kbps << "/" << row.rate;
        // The published frame length: 144 x bit rate / rate (72 x for the low rates) + padding.
        const u32 frame_length = (low ? 72000 : 144000) * row.kbps / row.rate + row.padding;
        // The stored length leaves out the 4 header bytes: a frame of 417 bytes is stored as 413.
        EXPECT_EQ(p.stored + 4u, frame_length) << row.kbps << "/" << row.rate;
        EXPECT_EQ(p.low, low);
        EXPECT_EQ(p.rate_index, row.rate_index);
        // The id is the low version bit, so MPEG-2 and MPEG-2.5 both give 0 and differ only in the
        // rate index.
        EXPECT_EQ(p.id, row.version & 1);
        EXPECT_EQ(p.mode, 1);
        EXPECT_EQ(p.mode_ext, 2);
        EXPECT_EQ(p.protection, 1);
    }
    EXPECT_EQ(parse(header(3, 9, 0, 0)).n, 417u);
    EXPECT_EQ(parse(header(3, 9, 0, 0)).stored, 413u);
    EXPECT_EQ(parse(header(2, 9, 0, 0)).stored, 257u);
    EXPECT_EQ(parse(header(3, 14, 2, 1)).stored, 1437u);
}

TEST_F(Mp3Frame, RefusedHeaders) {
    // Mode 3 and protection 0 differ from both the 0xEE fill and the header defaults, so a stored
    // field cannot be mistaken for an untouched one.
    const u32 good = header(3, 9, 0, 0, 3, 0);
    const struct {
        const char* name;
        u32 h;
        bool fields_stored;
    } table[] = {
        {"free format", (good & ~0xF000u), true},
        {"bit-rate index 15", good | 0xF000u, true},
        {"reserved frequency", good | 0x0C00u, true},
        {"reserved version", (good & ~(3u << 19)) | (1u << 19), true},
        {"layer I", good | (3u << 17), false},
        {"layer II", (good & ~(3u << 17)) | (2u << 17), false},
        {"sync bit missing", good & ~(1u << 25), false},
    };
    // Refusal happens in two stages. A wrong sync or layer leaves the instance untouched, while a
    // bad version, bit rate or frequency is refused after mode and protection were stored. Either
    // way the sample count is 0xFFFFFFFF and the length keeps its old value.
    for (const auto& row : table) {
        const Parsed p = parse(row.h);
        EXPECT_EQ(p.samples, 0xFFFFFFFFu) << row.name;
        EXPECT_EQ(p.stored, 0xEEEEu) << row.name;
        EXPECT_EQ(p.low, 0xEE) << row.name;
        EXPECT_EQ(p.mode, row.fields_stored ? 3 : 0xEE) << row.name;
        EXPECT_EQ(p.protection, row.fields_stored ? 0 : 0xEE) << row.name;
    }
}

// Passed to the reader by address, so the order and sizes of the members are the layout it works
// on: four words, the 2048-byte ring, then the pending count.
struct Reservoir {
    u32 write_index = 0, read_index = 0, bits_left = 0, cache = 0;
    u8 ring[2048] = {};
    s32 pending = 0;
    u32 read(u32 n) { return lo32(f_002a7368(gaddr(this), n, 0, 0, sp())); }
};

TEST_F(Mp3Frame, BitReaderAcrossBytesAndTheRingEnd) {
    auto r = std::make_unique<Reservoir>();
    const u8 bytes[] = {0xA5, 0x3C, 0xFF, 0x01, 0x80, 0x7E};
    // The six bytes land at 2046, 2047 and 0 to 3, so the reads below cross the ring's end.
    for (u32 i = 0; i < 6; i++) r->ring[(2046 + i) & 0x7FF] = bytes[i];
    r->read_index = 2046;
    r->pending = 6;
    // A reference reader over the same bit string.
    u64 bits = 0;
    for (u8 b : bytes) bits = (bits << 8) | b;
    u32 consumed = 0;
    auto expect_bits = [&](u32 n) {
        // The first bit is the highest of the 48, so the wanted n bits are shifted down past those
        // not yet consumed.
        const u32 want = u32((bits >> (48 - consumed - n)) & ((1ull << n) - 1));
        consumed += n;
        return want;
    };
    for (u32 n : {3u, 1u, 0u, 7u, 13u, 4u}) EXPECT_EQ(r->read(n), n ? expect_bits(n) : 0u) << n;
    EXPECT_EQ(consumed, 28u);
    // 28 bits need four whole bytes, which leaves 32 - 28 = 4 bits cached and 6 - 4 = 2 bytes
    // pending.
    EXPECT_EQ(r->bits_left, 4u);
    // The read index runs on past the ring size; the wrap applies only when the ring is accessed.
    EXPECT_EQ(r->read_index, 2046u + 4);
    EXPECT_EQ(r->pending, 2);
    // 3 cached bits, then three whole bytes and the top 5 bits of a fourth: 3 bits stay.
    auto q = std::make_unique<Reservoir>();
    for (u32 i = 0; i < 5; i++) q->ring[i] = u8(0x11 * (i + 1));
    q->read(5);  // leaves 3 bits of byte 0
    EXPECT_EQ(q->bits_left, 3u);
    // A full 32-bit read on top of a partly used byte takes bits from five bytes, more than one
    // 32-bit word can hold at once.
    const u32 v = q->read(32);
    EXPECT_EQ(v, ((0x11u & 7) << 29) | (0x22u << 21) | (0x33u << 13) | (0x44u << 5) | (0x55u >> 3));
    EXPECT_EQ(q->bits_left, 3u);
    EXPECT_EQ(q->read_index, 5u);
    // Re-basing keeps the same bits in the cache.
    q->read_index += 4096;
    // The index goes from 4101 to 2053. Both select ring byte 5, so the reading position is
    // unchanged.
    f_002a7418(gaddr(q.get()), 0, 0, 0, sp());
    EXPECT_EQ(q->read_index, 5u + 2048);
    EXPECT_EQ(q->read(3), 0x55u & 7);
}

TEST_F(Mp3Frame, RestartAndSizeCallback) {
    // The fill shows which bytes a restart leaves alone, such as byte 251 below. The word at 228
    // must reappear at 236, with the two words after that cleared.
    std::vector<u8> dec(264, 0xEE);
    store32(gaddr(dec.data()) + 228, 0x12345678);
    dec[248] = 2;
    const auto r = f_002a9dfc(gaddr(dec.data()), 0, 0, 0, sp());
    EXPECT_EQ(hi32(r), 2u);
    EXPECT_EQ(load32(gaddr(dec.data()) + 236), 0x12345678u);
    EXPECT_EQ(load32(gaddr(dec.data()) + 240), 0u);
    EXPECT_EQ(load32(gaddr(dec.data()) + 244), 0u);
    EXPECT_EQ(dec[249], 1);
    EXPECT_EQ(dec[250], 1);
    EXPECT_EQ(dec[256], 2);
    EXPECT_EQ(dec[251], 0xEE);
    u32 align = 0;
    // The same 2408 bytes that parse() sets aside for an instance.
    EXPECT_EQ(lo32(f_002a7354(0, gaddr(&align), 0, 0, sp())), 2408u);
    EXPECT_EQ(align, 16u);
}

TEST_F(Mp3Frame, PowerFourThirdsBySegments) {
    std::vector<u16> v;
    for (u32 x = 32; x <= 8206; x++) v.push_back(u16(x));
    // These five go last because the accuracy loop stops before them; they count only towards the
    // returned pointers and the guard.
    v.insert(v.end(), {0, 1, 31, 16384, 65535});
    std::vector<float> out(v.size() + 1, 99.0f);
    const auto r = f_002a7ecc(u32(v.size()), gaddr(v.data()), gaddr(out.data()), 0, sp());
    // The result holds both advanced pointers, the output's in the low half and the input's in the
    // high half.
    EXPECT_EQ(lo32(r), gaddr(out.data() + v.size()));
    EXPECT_EQ(hi32(r), gaddr(v.data() + v.size()));
    EXPECT_EQ(out.back(), 99.0f);
    for (size_t i = 0; i < v.size() - 5; i++)
        ASSERT_NEAR(out[i] / std::pow(double(v[i]), 4.0 / 3), 1.0, 0.025) << v[i];
    // Each octave is one straight segment: equal steps inside, a new slope at each border.
    auto at = [&](u32 x) { return out[x - 32]; };
    // 64 to 127 is one octave, so a step near its start equals one further in. The next two checks
    // straddle 64 and 8192, where the slope changes.
    EXPECT_NEAR((at(100) - at(99)) - (at(65) - at(64)), 0.0, 1e-3);
    EXPECT_GT(std::fabs((at(64) - at(63)) - (at(63) - at(62))), 0.1);
    EXPECT_GT(std::fabs((at(8192) - at(8191)) - (at(8191) - at(8190))), 1.0);
}

}  // namespace
