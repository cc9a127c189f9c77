// ETC1 decoding against hand-computed texels and an independent reference decoder, whole-image
// cropping, and the compressed-upload entry points.
#include "gl/etc1.h"

#include <array>
#include <random>

#include "gl_recorder.h"
#include "gl_test_util.h"

using namespace gltest;

namespace {

// ---- reference decoder, written from the published format: one 64-bit big-endian word ----
// bits 63..40 colours, 39..37 table 1, 36..34 table 2, 33 diff, 32 flip, 31..16 index msbs,
// 15..0 index lsbs; texel (x, y) uses index bit x*4 + y.
const int REF_TABLE[8][4] = {{2, 8, -2, -8},       {5, 17, -5, -17},    {9, 29, -9, -29},
                             {13, 42, -13, -42},   {18, 60, -18, -60},  {24, 80, -24, -80},
                             {33, 106, -33, -106}, {47, 183, -47, -183}};

// Returns the 16 texels row by row, three RGB bytes each. Packing the eight bytes into one word
// with b[0] on top lets the format's bit numbers be passed to bits() unchanged.
std::array<uint8_t, 48> reference_block(const uint8_t* b) {
    uint64_t w = 0;
    for (int i = 0; i < 8; i++) w = (w << 8) | b[i];
    // Takes the n bits whose highest is bit hi: bits(39, 3) shifts right by 37 and masks with 7,
    // which leaves bits 39 to 37.
    auto bits = [w](int hi, int n) { return int((w >> (hi - n + 1)) & ((1u << n) - 1)); };
    int base[2][3];
    if (bits(33, 1)) {
        for (int c = 0; c < 3; c++) {
            int v = bits(63 - 8 * c, 5);
            int d = bits(58 - 8 * c, 3);
            // The delta is a 3-bit two's complement number, so 4 to 7 mean -4 to -1.
            d = d > 3 ? d - 8 : d;
            // The sum is clamped while still five bits wide. In block C red 31 with delta 3 stays
            // 31, and green 1 with delta -4 becomes 0.
            int v2 = std::min(31, std::max(0, v + d));
            // Widens five bits to eight by repeating the top bits at the bottom: 31 gives 248 + 7
            // = 255, and 16 gives 128 + 4 = 132.
            base[0][c] = v * 8 + v / 4;
            base[1][c] = v2 * 8 + v2 / 4;
        }
    } else {
        for (int c = 0; c < 3; c++) {
            // Multiplying by 0x11 repeats the four bits, so 0x8 becomes 0x88 = 136 and 0xF becomes
            // 255.
            base[0][c] = bits(63 - 8 * c, 4) * 0x11;
            base[1][c] = bits(59 - 8 * c, 4) * 0x11;
        }
    }
    int table[2] = {bits(39, 3), bits(36, 3)};
    bool flip = bits(32, 1);
    std::array<uint8_t, 48> out{};
    for (int x = 0; x < 4; x++) {
        for (int y = 0; y < 4; y++) {
            // With flip set, the two halves lie one above the other and y picks colour and table;
            // otherwise they lie side by side and x does.
            int sub = flip ? (y > 1) : (x > 1);
            // Index bits run down the columns while the output runs along the rows, hence x * 4 +
            // y here but y * 4 + x below.
            int p = x * 4 + y;
            // The two bits pick a table column in the order +small, +large, -small, -large. In
            // block A, texel (1, 0) has p = 4 with both bits set, so idx is 3 and red becomes 136
            // - 8 = 128.
            int idx = bits(16 + p, 1) * 2 + bits(p, 1);
            for (int c = 0; c < 3; c++) {
                int v = base[sub][c] + REF_TABLE[table[sub]][idx];
                // Without the clamp the cast would wrap: 255 + 47 = 302 would be stored as 46
                // instead of 255.
                out[(y * 4 + x) * 3 + c] = uint8_t(std::min(255, std::max(0, v)));
            }
        }
    }
    return out;
}

std::array<uint8_t, 48> decoded(const std::array<uint8_t, 8>& b) {
    std::array<uint8_t, 48> out{};
    etc1_block(b.data(), out.data());
    return out;
}

// Hand-computed texels: individual and differential blocks, both flip settings, all eight
// modifier tables, all four index values, clamping at both ends.
struct TexelCase {
    const char* what;
    std::array<uint8_t, 8> block;
    // Column and row within the block; the test finds the texel at byte 3 * (y * 4 + x).
    int x, y;
    std::array<int, 3> rgb;
};
const std::array<uint8_t, 8> A = {0x8F, 0x40, 0x2C, 0x1C, 0x02, 0x10, 0x00, 0x18};  // individual, tables 0/7
const std::array<uint8_t, 8> B = {0x8F, 0x40, 0x2C, 0x1D, 0x02, 0x10, 0x00, 0x18};  // A flipped
const std::array<uint8_t, 8> C = {0xFB, 0x0C, 0x87, 0x76,
                                  0x04, 0x00, 0x04, 0x00};  // differential, tables 3/5
const std::array<uint8_t, 8> D = {0x50, 0xA1, 0x02, 0x2B,
                                  0x20, 0x00, 0x00, 0x40};  // differential flipped, 1/2
const std::array<uint8_t, 8> E = {0x00, 0xF0, 0x77, 0x99, 0xFF, 0xFF, 0xFF, 0xFF};  // individual flipped, 4/6
const TexelCase TEXELS[] = {
    {"A +small t0", A, 0, 0, {138, 70, 36}},
    {"A -large t0", A, 1, 0, {128, 60, 26}},
    {"A +large t0", A, 0, 3, {144, 76, 42}},
    {"A left half", A, 1, 3, {138, 70, 36}},
    {"A -small t7 clamps low", A, 2, 1, {208, 0, 157}},
    {"A +small t7 clamps high", A, 3, 3, {255, 47, 251}},
    {"B top half", B, 2, 1, {134, 66, 32}},
    {"B +large t7", B, 0, 3, {255, 183, 255}},
    {"B bottom half", B, 3, 3, {255, 47, 251}},
    {"B -large t0", B, 1, 0, {128, 60, 26}},
    {"B top right", B, 3, 0, {138, 70, 36}},
    {"C delta +3 from 31 clamps to 31", C, 3, 0, {255, 24, 147}},
    {"C first colour t3", C, 0, 0, {255, 21, 145}},
    {"C delta -4 from 1 clamps to 0, -large t5", C, 2, 2, {175, 0, 43}},
    {"D first colour t1", D, 0, 0, {87, 170, 5}},
    {"D +large t2 bottom half", D, 1, 2, {111, 202, 45}},
    {"D -small t1 clamps", D, 3, 1, {77, 160, 0}},
    {"E -large t4", E, 0, 0, {0, 195, 59}},
    {"E -large t6", E, 0, 2, {0, 0, 13}},
};

// Both decoders are held to the table. The random comparison below proves something only if the
// reference itself is right, and this is where that is established.
TEST(Etc1, BlocksMatchHandComputedTexels) {
    for (const auto& c : TEXELS) {
        std::array<uint8_t, 48> ours = decoded(c.block), ref = reference_block(c.block.data());
        const uint8_t* t = ours.data() + 3 * (c.y * 4 + c.x);
        EXPECT_EQ((std::array<int, 3>{t[0], t[1], t[2]}), c.rgb) << c.what;
        const uint8_t* r = ref.data() + 3 * (c.y * 4 + c.x);
        EXPECT_EQ((std::array<int, 3>{r[0], r[1], r[2]}), c.rgb) << "reference: " << c.what;
    }
}

// The fixed seed gives the same blocks on every run, so the index in a failure message is enough
// to find the block again. ASSERT stops at the first mismatch instead of reporting thousands.
TEST(Etc1, BlocksMatchTheReferenceDecoder) {
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; i++) {
        std::array<uint8_t, 8> b;
        for (auto& v : b) v = uint8_t(rng());
        ASSERT_EQ(decoded(b), reference_block(b.data())) << "block " << i;
    }
}

std::vector<uint8_t> random_blocks(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n * 8);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Expected image of `bw` x `bh` blocks cropped to w x h, built from the reference decoder.
std::vector<uint8_t> reference_image(const std::vector<uint8_t>& data, uint32_t w, uint32_t h) {
    // Rounds up to whole blocks: a width of 6 needs 2 blocks per row.
    uint32_t bw = (w + 3) / 4;
    std::vector<uint8_t> img(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            // For a 6-pixel-wide image, pixel (5, 4) lies in block 1 * 2 + 1 = 3, at byte 24, and
            // is texel (1, 0) of it. The rows of the result are packed without padding.
            auto blk = reference_block(&data[((y / 4) * bw + x / 4) * 8]);
            for (int c = 0; c < 3; c++) img[(y * w + x) * 3 + c] = blk[((y % 4) * 4 + x % 4) * 3 + c];
        }
    }
    return img;
}

TEST(Etc1, ImagesAreCroppedFromWholeBlocks) {
    // The third number is the block count worked out by hand; 5x9 takes 2 x 3 = 6 blocks. Sizes
    // that are not multiples of 4 exercise the cropping.
    struct {
        uint32_t w, h, blocks;
    } cases[] = {{6, 6, 4}, {1, 1, 1}, {8, 4, 2}, {5, 9, 6}, {16, 16, 16}};
    for (auto& c : cases) {
        std::vector<uint8_t> data = random_blocks(c.blocks, c.w * 100 + c.h);
        // Checked before decoding, because the buffer holds exactly this many blocks.
        ASSERT_EQ(etc1_data_size(c.w, c.h), c.blocks * 8u);
        uint8_t* img = etc1_decode(data.data(), c.w, c.h);
        ASSERT_TRUE(img);
        EXPECT_EQ(std::vector<uint8_t>(img, img + size_t(c.w) * c.h * 3), reference_image(data, c.w, c.h))
            << c.w << "x" << c.h;
        // The caller owns the decoded image and releases it with free, not delete[].
        std::free(img);
    }
}

// ---- the compressed-upload entry points, on the recording backend ----
class CompressedUpload : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        install_recorder();
    }
    // As a member it is set up before SetUp runs and lasts until the fixture is destroyed, so it
    // covers the whole test.
    ScopedEnv no_hd_{"CV_HD_TEXTURES", std::nullopt};
};

TEST_F(CompressedUpload, Etc1IsDecodedAndUploadedWithAlignmentOne) {
    std::vector<uint8_t> data = random_blocks(4, 7);
    // Sets an alignment other than 1 so that its restoration shows, then clears the record so that
    // only the upload's own calls remain.
    es(imp_glPixelStorei, {GL_UNPACK_ALIGNMENT, 4});
    rec.clear();
    // A 6-pixel RGB row is 18 bytes; with alignment 4 GL would step 20 bytes per row and shear the
    // image. The border argument is 1 here, yet the recorded glTexImage2D has 0.
    es(imp_glCompressedTexImage2D, {GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 6, 6, 1, 32, addr(data.data())});
    ASSERT_EQ(rec_names(), (std::vector<std::string>{"glPixelStorei", "glTexImage2D", "glPixelStorei"}));
    EXPECT_EQ(rec[0].args, (std::vector<long>{GL_UNPACK_ALIGNMENT, 1}));
    EXPECT_EQ(rec[1].args, (std::vector<long>{GL_TEXTURE_2D, 0, GL_RGB, 6, 6, 0, GL_RGB, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(rec[1].data, reference_image(data, 6, 6));
    EXPECT_EQ(rec[2].args, (std::vector<long>{GL_UNPACK_ALIGNMENT, 4}));
}

TEST_F(CompressedUpload, Etc1SubImageGoesToTexSubImage) {
    std::vector<uint8_t> data = random_blocks(2, 9);
    // Level, offsets and sizes are chosen so that most swapped arguments would show in the
    // recorded call. The 16 bytes are the two blocks of an 8x4 area.
    es(imp_glCompressedTexSubImage2D,
       {GL_TEXTURE_2D, 1, 4, 8, 8, 4, GL_ETC1_RGB8_OES, 16, addr(data.data())});
    ASSERT_EQ(rec_names(), (std::vector<std::string>{"glPixelStorei", "glTexSubImage2D", "glPixelStorei"}));
    EXPECT_EQ(rec[1].args, (std::vector<long>{GL_TEXTURE_2D, 1, 4, 8, 8, 4, GL_RGB, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(rec[1].data, reference_image(data, 8, 4));
}

TEST_F(CompressedUpload, OtherFormatsAreReportedNotUploaded) {
    uint8_t data[128] = {};
    testing::internal::CaptureStdout();
    es(imp_glCompressedTexImage2D, {GL_TEXTURE_2D, 0, 0x8C00, 16, 16, 0, 128, addr(data)});
    es(imp_glCompressedTexSubImage2D, {GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_ATC_RGB_AMD, 128, addr(data)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   [gl] unsupported compressed texture format 0x8c00 (16x16, 128 bytes)\n"
              "   [gl] unsupported compressed sub-image format 0x8c92\n");
    EXPECT_TRUE(rec.empty());
}

TEST_F(CompressedUpload, MissingOrShortDataUploadsNothing) {
    uint8_t data[24] = {};
    testing::internal::CaptureStdout();
    // A null data address is passed over silently, while short data below prints a line.
    es(imp_glCompressedTexImage2D, {GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 8, 8, 0, 32, 0});
    std::string null_data_out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(null_data_out, "");
    testing::internal::CaptureStdout();
    es(imp_glCompressedTexImage2D, {GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 8, 8, 0, 24, addr(data)});
    // A width of -4 arrives as 4294967292, which makes 1073741823 blocks of 8 bytes. The expected
    // 8589934584 does not fit in 32 bits, so the size has to be computed in 64.
    es(imp_glCompressedTexSubImage2D,
       {GL_TEXTURE_2D, 0, 0, 0, uint32_t(-4), 4, GL_ETC1_RGB8_OES, 24, addr(data)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   [gl] ETC1 data too short (8x8 needs 32 bytes, 24 given)\n"
              "   [gl] ETC1 data too short (4294967292x4 needs 8589934584 bytes, 24 given)\n");
    EXPECT_TRUE(rec.empty());
}

}  // namespace
