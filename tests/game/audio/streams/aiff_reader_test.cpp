// AIFF reader: extended-to-double, the header parse over well-formed, cut, refused and oddly
// chunked headers (hand-built bytes with known fields), and both read steps handing out whole
// frames until the header's frame count is used up.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "../aiff_test_util.h"
#include "../audio_test_util.h"

using namespace audiotest;
using namespace aifftest;

namespace {

// Feeds AIFF bytes to four routines: the number converter, the header parser and two stepping
// readers. The parser's result is the header length when positive, 0 when more bytes are needed
// and -1 when the header is refused. The stepping readers keep their state in an 8-byte block that
// must start zeroed: byte 4 is 0 before the header, 1 while frames remain and 2 once finished or
// refused. The header has to go in before the samples, and what a later call hands out depends on
// how many frames the earlier ones took.
class AiffReader : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

double ext(const Bytes& b) { return asd(f_002b4df0(gaddr(b.data()), 0, 0, 0, sp())); }

TEST_F(AiffReader, ExtendedToDouble) {
    EXPECT_EQ(ext({0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}), 1.0);
    EXPECT_EQ(ext({0xBF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}), -1.0);
    // 0x400E is 16398, and taking off the bias of 16383 leaves exponent 15. The leading mantissa
    // bits 0xAC44 are 44100 as a 16-bit integer, so the value is exactly 44100.
    EXPECT_EQ(ext({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}), 44100.0);
    EXPECT_EQ(ext(extended(48000)), 48000.0);
    EXPECT_EQ(ext(Bytes(10, 0)), 0.0);
    // An all-ones exponent with no mantissa bits is infinity in this format; the converter answers
    // the largest finite double instead.
    EXPECT_EQ(ext({0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), std::numeric_limits<double>::max());
    // Both mantissa halves count: 1 + 2^-32 + 2^-63.
    EXPECT_EQ(ext({0x3F, 0xFF, 0x80, 0, 0, 1, 0, 0, 0, 1}),
              1.0 + std::ldexp(1.0, -31) + std::ldexp(1.0, -62));
}

// The outputs start at values the headers here do not contain, so one the parser left alone can be
// told from one it set to zero.
struct Parsed {
    s32 result;
    float rate = -1;
    u32 frames = 0xEEEE, channels = 0xEEEE, bits = 0xEEEE;
};

Parsed parse(const Bytes& b, size_t n) {
    Parsed p{};
    p.result = s32(lo32(f_002b4f08(gaddr(b.data()), u32(n), gaddr(&p.rate), gaddr(&p.frames),
                                   args({gaddr(&p.channels), gaddr(&p.bits)}))));
    return p;
}

TEST_F(AiffReader, HeaderParse) {
    const Bytes std54 = aiff_header(2, 1000, 16, 44100);
    // 12 bytes of FORM head, 26 of common chunk and 16 of sound data head, which includes its
    // offset and block size words.
    ASSERT_EQ(std54.size(), 54u);
    Parsed p = parse(std54, 54);
    EXPECT_EQ(p.result, 54);
    EXPECT_EQ(p.rate, 44100.0f);
    EXPECT_EQ(p.channels, 2u);
    EXPECT_EQ(p.bits, 16u);
    EXPECT_EQ(p.frames, 1000u);
    // Null outputs are allowed.
    EXPECT_EQ(s32(lo32(f_002b4f08(gaddr(std54.data()), 54, 0, 0, args({0, 0})))), 54);

    // A 3-byte chunk without the usual pad byte takes 8 + 3 = 11 bytes, which makes the header 65
    // long. A parser that rounded up to an even length would look for the next chunk one byte
    // late.
    Bytes odd;
    put_id(odd, "NAME");
    put32(odd, 3);
    odd.insert(odd.end(), {'a', 'b', 'c'});
    // Its 8-byte head and 4090 bytes of body make 4098, so the chunk ends past 4096 wherever it
    // starts.
    Bytes big;
    put_id(big, "APPL");
    put32(big, 4090);
    big.resize(big.size() + 4090, 0);
    Bytes ssnd_first;
    put_id(ssnd_first, "FORM");
    put32(ssnd_first, 100);
    put_id(ssnd_first, "AIFF");
    const Bytes s0 = ssnd_header(0);
    ssnd_first.insert(ssnd_first.end(), s0.begin(), s0.end());
    const Bytes zero_frames = aiff_header(1, 0, 16, 8000);
    Bytes bad_rate = aiff_header(1, 10, 16, 8000);
    const Bytes huge = extended(4000000);
    // The common chunk starts at 12 and its rate 16 bytes later, after 8 of head, 2 of channels, 4
    // of frames and 2 of bits.
    std::copy(huge.begin(), huge.end(), bad_rate.begin() + 12 + 16);
    Bytes neg_rate = aiff_header(1, 10, 16, 8000);
    neg_rate[12 + 16] |= 0x80;
    Bytes inf_rate = aiff_header(1, 10, 16, 8000);
    inf_rate[12 + 16] = 0x7F, inf_rate[12 + 17] = 0xFF;
    // With a sound data offset of 100 the header is 54 + 100 = 154 bytes, so 153 bytes still
    // answer 0 and the full block is accepted. An offset beyond the limit is refused at once
    // instead of asking for more.
    const struct {
        const char* name;
        Bytes bytes;
        size_t n;  // 0: all
        s32 result;
    } table[] = {
        {"cut after 30 bytes", std54, 30, 0},
        {"fewer than 8", std54, 7, 0},
        {"offset past the bytes", aiff_header(1, 4, 8, 8000, {}, 100), 60, 0},
        {"offset one past the bytes", aiff_header(1, 4, 8, 8000, {}, 100), 153, 0},
        {"offset inside", aiff_header(1, 4, 8, 8000, {}, 100), 0, 154},
        {"offset at the header limit", aiff_header(1, 4, 8, 8000, {}, 4096), 0, 54 + 4096},
        {"offset past the header limit", aiff_header(1, 4, 8, 8000, {}, 4097), 0, -1},
        {"common chunk one byte short", std54, 12 + 25, 0},
        {"odd extra chunk, no pad", aiff_header(1, 4, 8, 8000, odd), 0, 54 + 11},
        {"chunk ending beyond 4096", aiff_header(1, 4, 8, 8000, big), 0, -1},
        {"sound data before common", ssnd_first, 0, -1},
        {"zero frames", zero_frames, 0, -1},
        {"rate above the limit", bad_rate, 0, -1},
        {"negative rate", neg_rate, 0, -1},
        {"infinite rate", inf_rate, 0, -1},
        {"zero rate", aiff_header(1, 4, 8, 0), 0, -1},
        {"the highest rate", aiff_header(1, 4, 8, 192000), 0, 54},
        {"one above the highest rate", aiff_header(1, 4, 8, 192001), 0, -1},
        {"no channels", aiff_header(0, 4, 8, 8000), 0, -1},
        {"64 channels", aiff_header(64, 4, 8, 8000), 0, 54},
        {"65 channels", aiff_header(65, 4, 8, 8000), 0, -1},
        {"no bits", aiff_header(1, 4, 0, 8000), 0, -1},
        {"33 bits", aiff_header(1, 4, 33, 8000), 0, -1},
        {"12 bits", aiff_header(1, 4, 12, 8000), 0, 54},
        {"32 bits", aiff_header(1, 4, 32, 8000), 0, 54},
    };
    for (const auto& row : table) {
        Bytes copy(row.bytes);
        EXPECT_EQ(parse(copy, row.n ? row.n : copy.size()).result, row.result) << row.name;
    }
    // A refused common chunk stores nothing.
    p = parse(bad_rate, bad_rate.size());
    EXPECT_EQ(p.rate, -1.0f);
    EXPECT_EQ(p.channels, 0xEEEEu);
    // Nor does a common chunk one byte short of its end.
    p = parse(std54, 12 + 25);
    EXPECT_EQ(p.channels, 0xEEEEu);
}

// Files written by an independent AIFF writer (Python's aifc) parse to their format, and the
// consuming step hands out exactly their sample bytes.
TEST_F(AiffReader, FilesOfAnIndependentWriter) {
    cvtest::TempDir dir;
    const struct {
        u32 channels, width, rate, frames;
    } table[] = {{1, 1, 8000, 7}, {2, 2, 44100, 1000}, {3, 3, 96000, 33}, {1, 2, 22050, 0}};
    for (const auto& row : table) {
        const std::string path = dir.file("ref.aiff");
        const std::string cmd =
            "python3 -W ignore -c \"import aifc,sys; f=aifc.open(sys.argv[1],'wb'); f.setnchannels(" +
            std::to_string(row.channels) + "); f.setsampwidth(" + std::to_string(row.width) +
            "); f.setframerate(" + std::to_string(row.rate) +
            "); f.writeframes(bytes((i * 7 + 1) % 256 for i in range(" +
            std::to_string(row.frames * row.channels * row.width) + "))); f.close()\" " + path;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "the reference writer failed";
        const std::string text = cvtest::read_text(path);
        const Bytes file(text.begin(), text.end());
        const Parsed p = parse(file, file.size());
        const u32 data = row.frames * row.channels * row.width;
        if (row.frames == 0) {
            EXPECT_EQ(p.result, -1);  // a header without frames is refused
            continue;
        }
        ASSERT_GT(p.result, 0) << row.rate;
        EXPECT_EQ(p.channels, row.channels);
        EXPECT_EQ(p.bits, 8 * row.width);
        EXPECT_EQ(p.rate, float(row.rate));
        EXPECT_EQ(p.frames, row.frames);
        // The file may be longer than header and samples, since a chunk of odd length, such as the
        // 7 bytes of the first row, is followed by a pad byte.
        ASSERT_GE(file.size(), u32(p.result) + data);
        u8 reader[8] = {};
        u32 consumed = 0;
        ASSERT_EQ(lo32(f_002b5334(gaddr(reader), gaddr(file.data()), u32(file.size()), u32(file.size()),
                                  args({gaddr(&consumed)}))),
                  1u);
        EXPECT_EQ(consumed, u32(p.result));
        // The rest of the file is offered, with any pad byte. The limit of 1 << 20 is larger than
        // any sound in the table, so the header's frame count decides how much is taken and one
        // step finishes it.
        const u32 r = lo32(f_002b5334(gaddr(reader), gaddr(file.data() + consumed),
                                      u32(file.size()) - consumed, 1u << 20, args({gaddr(&consumed)})));
        EXPECT_EQ(r, 2u);
        EXPECT_EQ(consumed, data);
        for (u32 i = 0; i < data; i++) ASSERT_EQ(file[p.result + i], u8((i * 7 + 1) % 256)) << i;
    }
}

struct Delivered {
    u32 frames_ptr = 0xEEEE, bytes = 0xEEEE, frames = 0xEEEE;
    u8 first = 0xEE;
};

TEST_F(AiffReader, DeliveringStepHandsOutWholeFrames) {
    const Bytes header = aiff_header(2, 10, 16, 22050);
    u8 reader[8] = {};
    struct {
        float rate;
        u32 format, channels;
        s32 frames;
    } fmt{};
    Delivered d;
    auto step = [&](const Bytes& block, size_t n) {
        return lo32(f_002b5174(gaddr(reader), gaddr(block.data()), u32(n), gaddr(&d.frames_ptr),
                               args({gaddr(&d.bytes), gaddr(&d.frames), gaddr(&d.first), gaddr(&fmt)})));
    };
    EXPECT_EQ(step(header, header.size()), 1u);
    EXPECT_EQ(reader[4], 1);
    EXPECT_EQ(fmt.rate, 22050.0f);
    EXPECT_EQ(fmt.format, 4u);  // the big-endian 16-bit PCM format
    EXPECT_EQ(fmt.channels, 2u);
    EXPECT_EQ(fmt.frames, 10);
    const Bytes data(64, 0x11);
    // The comma makes the step run before d.frames is read. A frame is 2 channels of 2 bytes, so
    // 13 / 4 gives 3 and leaves 7 of the 10 frames for later calls.
    EXPECT_EQ((step(data, 13), d.frames), 3u);  // 13 bytes hold 3 whole frames
    EXPECT_EQ(d.frames_ptr, gaddr(data.data()));
    EXPECT_EQ(d.bytes, 12u);
    EXPECT_EQ(d.first, 1);
    step(data, 3);  // less than a frame: everything cleared
    EXPECT_EQ(d.frames_ptr, 0u);
    EXPECT_EQ(d.bytes, 0u);
    EXPECT_EQ(d.frames, 0u);
    step(data, 64);  // 16 frames offered, 7 left
    EXPECT_EQ(d.frames, 7u);
    EXPECT_EQ(d.bytes, 28u);
    EXPECT_EQ(d.first, 0);
    EXPECT_EQ(reader[4], 2);
    step(data, 64);
    EXPECT_EQ(d.frames, 0u);
    EXPECT_EQ(d.frames_ptr, 0u);

    // A block that holds more or less than the header, or a 12-bit header: refused for good.
    for (const Bytes& bad : {Bytes(header.begin(), header.end() - 1), aiff_header(1, 4, 12, 8000)}) {
        // State 2 is final, so the block is zeroed to start again. fmt is not reset: on the first
        // pass it still holds the earlier format, which shows that a refusal overwrites it.
        std::fill(std::begin(reader), std::end(reader), 0);
        d = Delivered{};
        step(bad, bad.size());
        EXPECT_EQ(reader[4], 2);
        EXPECT_EQ(fmt.rate, 0.0f);
        EXPECT_EQ(fmt.format, 0u);
        EXPECT_EQ(fmt.channels, 0u);
        EXPECT_EQ(fmt.frames, -1);
        EXPECT_EQ(d.frames_ptr, 0u);
        EXPECT_EQ(d.first, 0);
    }
    std::fill(std::begin(reader), std::end(reader), 0);
    Bytes longer(header);
    longer.push_back(0);
    step(longer, longer.size());
    EXPECT_EQ(fmt.frames, -1);
}

TEST_F(AiffReader, ConsumingStep) {
    // One channel of 24 bits makes a 3-byte frame, so five frames are 15 bytes. The step answers 0
    // when it needs more bytes, 1 when frames are still to come and 2 at the end.
    const Bytes header = aiff_header(1, 5, 24, 32000);
    u8 reader[8] = {};
    u32 consumed = 0xEEEE;
    auto step = [&](const Bytes& block, u32 a, u32 b) {
        return lo32(f_002b5334(gaddr(reader), gaddr(block.data()), a, b, args({gaddr(&consumed)})));
    };
    EXPECT_EQ(step(header, 30, 30), 0u);  // header not complete yet
    EXPECT_EQ(reader[4], 0);
    Bytes with_data(header);
    with_data.resize(header.size() + 15, 0);
    EXPECT_EQ(step(with_data, u32(with_data.size()), 100), 1u);
    EXPECT_EQ(consumed, 54u);
    EXPECT_EQ(step(with_data, 2, 100), 0u);  // not a whole frame
    EXPECT_EQ(step(with_data, 100, 7), 1u);  // min(a, b) = 7: two frames
    EXPECT_EQ(consumed, 6u);
    EXPECT_EQ(step(with_data, 100, 100), 2u);  // the last three frames
    EXPECT_EQ(consumed, 9u);
    // Once finished, the step consumes whatever is offered, here min(77, 100) = 77, so bytes after
    // the last frame are skipped.
    EXPECT_EQ(step(with_data, 77, 100), 2u);
    EXPECT_EQ(consumed, 77u);

    std::fill(std::begin(reader), std::end(reader), 0);
    Bytes bad = aiff_header(0, 5, 24, 32000);
    EXPECT_EQ(step(bad, 54, 54), 2u);
    EXPECT_EQ(consumed, 54u);
    std::fill(std::begin(reader), std::end(reader), 0);
    // 12 bits pass the header parser, as the table in HeaderParse shows, but this step refuses
    // them and consumes the block as it does for a bad header.
    const Bytes b12 = aiff_header(1, 5, 12, 32000);
    EXPECT_EQ(step(b12, 54, 54), 2u);
    EXPECT_EQ(consumed, 54u);
    EXPECT_EQ(reader[4], 2);
}

}  // namespace
