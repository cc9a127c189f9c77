// Glyph pixels into atlas pages: the format conversions, the 4-bit alpha of BC2 blocks, and the
// BC2 colour block encoder checked with a decoder written here from the published block format.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "arm_vfp.h"
#include "game/text/bc2_encoder.h"
#include "game/text/glyph_atlas.h"
#include "text_test_util.h"

namespace {

using namespace textengine;
using ttest::sp;

// ---- an independent BC2 decoder ----

struct Rgb {
    double c[3];  // red, green, blue as 0..255
};

// Colour half: two 5:6:5 end points (bit replication to 8 bits), the two thirds between them,
// 2-bit indices per pixel, always the four-colour palette.
std::array<Rgb, 16> decode_colours(const u8* block) {
    auto unpack = [](u32 v) {
        const u32 r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return Rgb{{double((r << 3) | (r >> 2)), double((g << 2) | (g >> 4)), double((b << 3) | (b >> 2))}};
    };
    const Rgb c0 = unpack(u32(block[0] | block[1] << 8)), c1 = unpack(u32(block[2] | block[3] << 8));
    Rgb palette[4] = {c0, c1, {}, {}};
    for (int ch = 0; ch < 3; ch++) {
        palette[2].c[ch] = (2 * c0.c[ch] + c1.c[ch]) / 3;
        palette[3].c[ch] = (c0.c[ch] + 2 * c1.c[ch]) / 3;
    }
    std::array<Rgb, 16> out{};
    for (int i = 0; i < 16; i++) out[i] = palette[(block[4 + i / 4] >> (2 * (i % 4))) & 3];
    return out;
}

// Alpha half: one little-endian 16-bit word per row, pixel c in bits 4c to 4c + 3.
std::array<u32, 16> decode_alpha(const u8* block) {
    std::array<u32, 16> out{};
    for (int i = 0; i < 16; i++) {
        const u32 word = u32(block[2 * (i / 4)] | block[2 * (i / 4) + 1] << 8);
        out[i] = (word >> (4 * (i % 4))) & 15;
    }
    return out;
}

// ---- the atlas whose lock the transfer takes ----

class Pixels : public testing::Test {
protected:
    void SetUp() override {
        ftest::ensure_environment();
        f_0038cc58(atlas(), alloc_.addr(), 0, 0, sp());
    }
    void TearDown() override { f_0038c900(atlas(), 0, 0, 0, sp()); }
    u32 atlas() { return gaddr(storage_); }
    void transfer(void* dst, s32 x, s32 y, s32 pitch, s32 format, const void* src, s32 w, s32 h,
                  s32 src_pitch, s32 src_format) {
        f_0039ad00(atlas(), gaddr(dst), u32(x), u32(y),
                   StackArgs(sp(), {u32(pitch), u32(format), gaddr(src), u32(w), u32(h), u32(src_pitch),
                                    u32(src_format)})
                       .sp);
    }
    // Encodes one 4x4 block of 32-bit pixels (format 32, alpha in byte 3) into a 16-byte block.
    std::array<u8, 16> encode(const std::array<u32, 16>& pixels) {
        std::array<u8, 16> block{};
        block.fill(0xEE);
        transfer(block.data(), 0, 0, 16, PIXELS_BC2, pixels.data(), 4, 4, 16, PIXELS_ALPHA_HIGH);
        return block;
    }

    ktest::CountingAllocator alloc_;
    alignas(8) u8 storage_[sizeof(GlGlyphAtlas)];
};

u32 rgb(u32 r, u32 g, u32 b, u32 a = 0xFF) { return (a << 24) | (r << 16) | (g << 8) | b; }
double channel(u32 pixel, int ch) { return double((pixel >> (16 - 8 * ch)) & 0xFF); }

// Coverage and 1-bit glyphs become white with their coverage as alpha; 32-bit glyphs are copied;
// pairs without a conversion write nothing.
TEST_F(Pixels, FormatConversions) {
    const u8 coverage[2] = {0x80, 0x00};
    const u8 bits[1] = {0x80};  // first pixel set, second clear
    const u32 words[2] = {0x11223344u, 0x55667788u};
    struct Case {
        s32 dst_format, src_format;
        const void* src;
        std::vector<u32> expected;  // two pixels (bytes for format 8)
    } cases[] = {
        {8, 8, coverage, {0x80, 0x00}},
        {8, 1, bits, {0xFF, 0x00}},
        {8, 32, words, {0xEE, 0xEE}},
        {32, 8, coverage, {0x80FFFFFFu, 0x00FFFFFFu}},
        {33, 8, coverage, {0xFFFFFF80u, 0xFFFFFF00u}},
        {32, 1, bits, {0xFFFFFFFFu, 0x00FFFFFFu}},
        {33, 1, bits, {0xFFFFFFFFu, 0xFFFFFF00u}},
        {32, 32, words, {0x11223344u, 0x55667788u}},
        {33, 32, words, {0x11223344u, 0x55667788u}},
        {32, 33, words, {0xEEEEEEEEu, 0xEEEEEEEEu}},
    };
    for (const Case& c : cases) {
        u8 page[4 * 8 * 3];
        std::memset(page, 0xEE, sizeof page);
        const s32 bpp = c.dst_format == 8 ? 1 : 4;
        transfer(page, 1, 1, 8 * bpp, c.dst_format, c.src, 2, 1, 8, c.src_format);
        for (int i = 0; i < 2; i++) {
            const u32 at = u32(8 * bpp + bpp * (1 + i));
            const u32 got = bpp == 1 ? page[at] : ref<u32>(gaddr(page) + at);
            EXPECT_EQ(got, c.expected[size_t(i)])
                << c.dst_format << " from " << c.src_format << " pixel " << i;
        }
        EXPECT_EQ(page[0], 0xEE) << "nothing outside the rectangle";
        EXPECT_EQ(page[8 * bpp + 3 * bpp], 0xEE);
    }
}

TEST_F(Pixels, NothingIsWrittenForAnEmptyOrWrappingSource) {
    u8 page[64];
    std::memset(page, 0xEE, sizeof page);
    const u8 coverage[4] = {1, 2, 3, 4};
    transfer(page, 0, 0, 8, 8, coverage, 0, 2, 2, 8);
    transfer(page, 0, 0, 8, 8, coverage, 2, 0, 2, 8);
    transfer(page, 0, 0, 8, 8, coverage, 2, 2, 0x7FFFFFFF, 8);
    for (u8 b : page) EXPECT_EQ(b, 0xEE);
}

// BC2 alpha from coverage and 1-bit glyphs: whole 16-bit rows, zero nibbles past the width, rows
// placed by y in their block rows; the colour halves stay as they were.
TEST_F(Pixels, BlockAlphaFromCoverageAndBits) {
    u8 page[2 * 32];  // two block rows of two blocks
    std::memset(page, 0xEE, sizeof page);
    const u8 wide[5] = {0x10, 0x20, 0x30, 0x40, 0x5F};
    transfer(page, 0, 0, 32, PIXELS_BC2, wide, 5, 1, 5, PIXELS_COVERAGE);
    EXPECT_EQ(ref<u16>(gaddr(page)), 0x4321);
    EXPECT_EQ(ref<u16>(gaddr(page) + 16), 0x0005) << "the fifth pixel, then zero nibbles";
    EXPECT_EQ(page[8], 0xEE) << "colour half untouched";

    std::memset(page, 0xEE, sizeof page);
    const u8 bits[3] = {0xA0, 0x50, 0xF0};  // rows: 1010, 0101, 1111
    transfer(page, 0, 2, 32, PIXELS_BC2, bits, 4, 3, 1, PIXELS_BITS);
    EXPECT_EQ(ref<u16>(gaddr(page) + 4), 0x0F0F) << "first row in alpha row 2 of block row 0";
    EXPECT_EQ(ref<u16>(gaddr(page) + 6), 0xF0F0);
    EXPECT_EQ(ref<u16>(gaddr(page) + 32), 0xFFFF) << "third row in alpha row 0 of block row 1";
    EXPECT_EQ(ref<u16>(gaddr(page)), 0xEEEE) << "rows above y keep their contents";
}

// A 32-bit glyph 6 rows high: the second block row gets alpha rows 0 and 1 only, and its colour
// sees black past the end of the image.
TEST_F(Pixels, PartialBlockRowsKeepTheirAlphaAndSeeBlackBeyondTheImage) {
    std::vector<u32> glyph(4 * 6, rgb(200, 40, 40, 0xC0));
    u8 page[2 * 16];
    std::memset(page, 0xAB, sizeof page);
    transfer(page, 0, 0, 16, PIXELS_BC2, glyph.data(), 4, 6, 16, PIXELS_ALPHA_HIGH);
    const auto a = decode_alpha(page + 16);
    for (int i = 0; i < 8; i++) EXPECT_EQ(a[size_t(i)], 0xCu) << i;
    EXPECT_EQ(ref<u32>(gaddr(page) + 20), 0xABABABABu) << "alpha rows 2 and 3 keep what the page held";
    const auto c = decode_colours(page + 24);
    for (int i = 0; i < 8; i++) EXPECT_NEAR(c[size_t(i)].c[0], 200, 6) << i;
    for (int i = 8; i < 16; i++)
        for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(c[size_t(i)].c[ch], 0, 6) << i;
}

// Distinct colours ignore byte 3; bytes at or past the limit read as zero.
TEST_F(Pixels, BlockColoursIgnoreAlphaAndReadZeroPastTheLimit) {
    std::array<u32, 16> px{};
    for (u32 i = 0; i < 16; i++) px[i] = rgb(10, 20, 30, i * 16);
    bc2::BlockColours bc{};
    f_0038e144(gaddr(&bc), gaddr(px.data()), 16, 16, sp());
    EXPECT_EQ(bc.count, 1);
    EXPECT_EQ(bc.weights[0], 16 * bc2::W1);
    EXPECT_FLOAT_EQ(bc.points[0][0], 10 / 255.0f);
    EXPECT_FLOAT_EQ(bc.points[0][2], 30 / 255.0f);
    f_0038e144(gaddr(&bc), gaddr(px.data()), 16, 8, sp());  // only the first two rows
    EXPECT_EQ(bc.count, 2);
    EXPECT_EQ(bc.remap[7], 0);
    EXPECT_EQ(bc.remap[8], 1);
    EXPECT_EQ(bc.points[1][0], 0.0f);
    EXPECT_EQ(bc.weights[1], 8 * bc2::W1);
}

// End points go out greater first: a smaller start swaps them and flips each index's low bit;
// equal end points make every index 0.
TEST_F(Pixels, BlockWriterOrdersEndPoints) {
    const u8 idx[16] = {0, 1, 2, 3, 0, 1, 2, 3, 3, 3, 3, 3, 0, 0, 0, 0};
    struct Case {
        float s[3], e[3];
        u16 first, second;
        u8 row0, row2;
    } cases[] = {
        {{1, 1, 1}, {0, 0, 0}, 0xFFFF, 0x0000, 0xE4, 0xFF},
        {{0, 0, 0}, {1, 1, 1}, 0xFFFF, 0x0000, 0xB1, 0xAA},
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0x8410, 0x8410, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        u8 out[8];
        f_0039529c(gaddr(c.s), gaddr(c.e), gaddr(idx), gaddr(out), sp());
        EXPECT_EQ(u16(out[0] | out[1] << 8), c.first);
        EXPECT_EQ(u16(out[2] | out[3] << 8), c.second);
        EXPECT_EQ(out[4], c.row0);
        EXPECT_EQ(out[6], c.row2);
    }
}

// For colours on a line the principal axis runs along the line, in every solver branch.
TEST_F(Pixels, PrincipalAxisFollowsTheColourLine) {
    const float dirs[][3] = {{1, 0, 0},  {0, 1, 0},           {0, 0, 1}, {1, 1, 0},
                             {1, -1, 0}, {0.3f, -0.5f, 0.8f}, {1, 1, 1}};
    for (const auto& d : dirs) {
        for (float scale : {0.05f, 0.4f}) {
            const float pts[3][3] = {
                {0.5f, 0.5f, 0.5f},
                {0.5f + scale * d[0], 0.5f + scale * d[1], 0.5f + scale * d[2]},
                {0.5f - 0.5f * scale * d[0], 0.5f - 0.5f * scale * d[1], 0.5f - 0.5f * scale * d[2]}};
            const float w[3] = {3, 8, 5};
            float cov[6], axis[3];
            f_00393c58(gaddr(cov), 3, gaddr(pts), gaddr(w), sp());
            f_0038e958(gaddr(axis), gaddr(cov), 0, 0, sp());
            const double cx = axis[1] * d[2] - axis[2] * d[1], cy = axis[2] * d[0] - axis[0] * d[2],
                         cz = axis[0] * d[1] - axis[1] * d[0];
            const double na = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            const double nd = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            ASSERT_GT(na, 0.0) << d[0] << " " << d[1] << " " << d[2];
            EXPECT_LT(std::sqrt(cx * cx + cy * cy + cz * cz) / (na * nd), 1e-2)
                << d[0] << " " << d[1] << " " << d[2] << " scale " << scale;
        }
    }
}

// One-colour blocks decode to a colour within the 5:6:5 grid's reach (a third of a code step with
// the interpolated colours, plus rounding), with every pixel alike; alpha keeps its high nibble.
TEST_F(Pixels, SolidBlocksDecodeCloseToTheirColour) {
    std::mt19937 rng(7);
    std::vector<std::array<u32, 3>> colours;
    for (u32 v = 0; v < 256; v++) colours.push_back({v, v, v});
    for (int i = 0; i < 1500; i++) colours.push_back({rng() & 0xFF, rng() & 0xFF, rng() & 0xFF});
    double worst[3] = {0, 0, 0};
    for (const auto& c : colours) {
        std::array<u32, 16> px;
        for (u32 i = 0; i < 16; i++) px[i] = rgb(c[0], c[1], c[2], (i * 37) & 0xFF);
        const auto block = encode(px);
        const auto out = decode_colours(block.data() + 8);
        const auto alpha = decode_alpha(block.data());
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(alpha[size_t(i)], ((u32(i) * 37) & 0xFF) >> 4);
            for (int ch = 0; ch < 3; ch++) {
                EXPECT_EQ(out[size_t(i)].c[ch], out[0].c[ch]);
                worst[ch] = std::max(worst[ch], std::fabs(out[size_t(i)].c[ch] - double(c[size_t(ch)])));
            }
        }
    }
    // Code steps: 255 / 31 for red and blue, 255 / 63 for green.
    EXPECT_LE(worst[0], 255.0 / 31 / 3 + 1);
    EXPECT_LE(worst[1], 255.0 / 63 / 3 + 1);
    EXPECT_LE(worst[2], 255.0 / 31 / 3 + 1);
}

// Blocks drawn from a four-colour palette on the 5:6:5 grid come back to within rounding.
TEST_F(Pixels, PaletteBlocksComeBackExactly) {
    std::mt19937 rng(11);
    for (int n = 0; n < 300; n++) {
        const u32 c0 = rng() & 0xFFFF, c1 = rng() & 0xFFFF;
        if (c0 == c1) continue;
        u8 ends[4] = {u8(c0), u8(c0 >> 8), u8(c1), u8(c1 >> 8)};
        u8 probe[8] = {ends[0], ends[1], ends[2], ends[3], 0xE4, 0, 0, 0};  // indices 0, 1, 2, 3
        const auto palette = decode_colours(probe);
        std::array<u32, 16> px;
        for (u32 i = 0; i < 16; i++) {
            const Rgb& p = palette[i < 4 ? i : rng() % 4];
            px[i] = rgb(u32(std::lround(p.c[0])), u32(std::lround(p.c[1])), u32(std::lround(p.c[2])));
        }
        const auto block = encode(px);
        const auto out = decode_colours(block.data() + 8);
        for (int i = 0; i < 16; i++)
            for (int ch = 0; ch < 3; ch++)
                ASSERT_LE(std::fabs(out[size_t(i)].c[ch] - channel(px[size_t(i)], ch)), 1.0)
                    << "block " << n << " pixel " << i << " channel " << ch;
    }
}

// Any block: the cluster fit does at least as well as end points at the block's own extreme
// colours along each channel's range (the bounding-box fit).
TEST_F(Pixels, RandomBlocksBeatTheBoundingBoxFit) {
    std::mt19937 rng(5);
    auto sse = [](const std::array<Rgb, 16>& out, const std::array<u32, 16>& px) {
        double s = 0;
        for (int i = 0; i < 16; i++)
            for (int ch = 0; ch < 3; ch++) {
                const double d = out[size_t(i)].c[ch] - channel(px[size_t(i)], ch);
                s += d * d;
            }
        return s;
    };
    double ours = 0, box = 0;
    for (int n = 0; n < 200; n++) {
        std::array<u32, 16> px;
        const u32 distinct = 2 + rng() % 15;
        std::vector<u32> pool;
        for (u32 k = 0; k < distinct; k++) pool.push_back(rgb(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF));
        for (u32 i = 0; i < 16; i++) px[i] = pool[i < distinct ? i : rng() % distinct];
        const auto block = encode(px);
        ours += sse(decode_colours(block.data() + 8), px);
        // The bounding-box fit, with each pixel's best index.
        float lo[3] = {1, 1, 1}, hi[3] = {0, 0, 0};
        for (u32 p : px)
            for (int ch = 0; ch < 3; ch++) {
                lo[ch] = std::min(lo[ch], float(channel(p, ch) / 255));
                hi[ch] = std::max(hi[ch], float(channel(p, ch) / 255));
            }
        u8 zero[16] = {}, ends[8];
        f_0039529c(gaddr(hi), gaddr(lo), gaddr(zero), gaddr(ends), sp());
        auto palette = decode_colours(ends);
        u8 probe[8] = {ends[0], ends[1], ends[2], ends[3], 0xE4, 0, 0, 0};
        palette = decode_colours(probe);
        std::array<Rgb, 16> best;
        for (int i = 0; i < 16; i++) {
            double b = 1e30;
            for (int k = 0; k < 4; k++) {
                double s = 0;
                for (int ch = 0; ch < 3; ch++) {
                    const double d = palette[size_t(k)].c[ch] - channel(px[size_t(i)], ch);
                    s += d * d;
                }
                if (s < b) b = s, best[size_t(i)] = palette[size_t(k)];
            }
        }
        box += sse(best, px);
    }
    EXPECT_LT(ours, box);
}

}  // namespace
