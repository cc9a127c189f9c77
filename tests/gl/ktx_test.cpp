// Replacement textures: the KTX acceptance rules on generated valid and malformed files, the
// ATC block decoder, the upload hash, and the replace / restore / forget cycle on the
// recording backend.
#include "gl/ktx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "gl/etc1.h"
#include "gl_recorder.h"
#include "gl_test_util.h"
#include "test_support.h"

using namespace gltest;

namespace {

// Checks texture replacement from the file format up to the GL calls it causes. make_ktx() builds
// well-formed files and a Mutation damages a copy, which feeds both the parser table and the
// rejection test. The HdTextures tests write such a file under the hash of some game pixels,
// upload those pixels through the ES entry points, and compare standard error, the recorded calls
// and the `cv_hd_textures` record. The file has to be on disk before the upload, because the
// lookup happens during that call.
uint32_t block_bytes(uint32_t ifmt) { return ifmt == GL_ETC1_RGB8_OES || ifmt == GL_ATC_RGB_AMD ? 8 : 16; }

// Writes `v` least significant byte first, as the file's endianness mark 0x04030201 demands. An
// offset equal to the current size appends, which is how make_ktx() builds the file; a smaller one
// overwrites in place, which is what set_field() relies on.
void put32(std::vector<uint8_t>& f, size_t off, uint32_t v) {
    if (f.size() < off + 4) f.resize(off + 4);
    for (int i = 0; i < 4; i++) f[off + i] = uint8_t(v >> (8 * i));
}

// A valid KTX 1.1 file: levels halving from w x h, random block data, `kv` bytes of key/value data.
std::vector<uint8_t> make_ktx(uint32_t ifmt, uint32_t w, uint32_t h, uint32_t levels, uint32_t kv = 0,
                              unsigned seed = 1) {
    // The 12 identifier bytes and 13 header words make 64 bytes, so the word at index i lies at
    // offset 12 + 4 * i: the internal format at 28, the width at 36, the level count at 56, the
    // key/value length at 60. The offsets given to set_field() come from this layout.
    static const uint8_t id[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> f(id, id + 12);
    uint32_t header[13] = {0x04030201, 0, 1, 0, ifmt, GL_RGB, w, h, 0, 0, 1, levels, kv};
    for (uint32_t v : header) put32(f, f.size(), v);
    f.resize(f.size() + kv, 0x5A);
    // A fixed seed gives the same blocks on every run.
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < levels; i++) {
        // Sides round up to whole 4x4 blocks, so a 5x3 level takes 2 * 1 blocks and a 1x1 level
        // still takes one. Every size is a multiple of 8, so no padding is needed between levels.
        uint32_t size = ((w + 3) / 4) * ((h + 3) / 4) * block_bytes(ifmt);
        put32(f, f.size(), size);
        for (uint32_t k = 0; k < size; k++) f.push_back(uint8_t(rng()));
        // A side stops at 1 while the other goes on halving. Asking for more levels than the chain
        // has repeats 1x1, so 4x4 with 4 levels gives 4, 2, 1, 1; one of the refused cases is
        // built this way.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return f;
}

using Mutation = std::function<void(std::vector<uint8_t>&)>;
// Captures both values by copy, so the returned function can outlive this call. Offset 64 is the
// first level's size word only in a file without key/value data.
Mutation set_field(size_t off, uint32_t v) {
    return [=](std::vector<uint8_t>& f) { put32(f, off, v); };
}

// `mutate` may be null, which means the file is parsed as generated. `what` labels the failure
// message.
struct KtxCase {
    const char* what;
    std::vector<uint8_t> file;
    Mutation mutate;
    bool valid;
};

// Most refused cases change one field of an otherwise valid file, so that a single rule decides
// the result.
TEST(Ktx, AcceptanceRules) {
    auto etc4 = make_ktx(GL_ETC1_RGB8_OES, 4, 4, 1);
    auto etc8 = make_ktx(GL_ETC1_RGB8_OES, 8, 8, 4);
    // A side of 8192 halves 13 times to reach 1, which allows 14 levels; 8193 also has 14, so
    // there only the height is out of range. The key/value length `etc4.size() - 64` is 12 and
    // swallows the level's size word and its one block. With 3 levels declared, the fourth level
    // of `etc8` becomes trailing data, which is refused just like one appended byte: the file has
    // to end where its last level ends.
    const KtxCase cases[] = {
        {"etc1 4x4", etc4, nullptr, true},
        {"etc1 8x8 with all four levels", etc8, nullptr, true},
        {"atc rgb 8x4", make_ktx(GL_ATC_RGB_AMD, 8, 4, 1), nullptr, true},
        {"atc explicit alpha 6x6 two levels", make_ktx(GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, 6, 6, 2), nullptr,
         true},
        {"atc interpolated alpha 5x3", make_ktx(GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 5, 3, 1), nullptr, true},
        {"key/value data skipped", make_ktx(GL_ETC1_RGB8_OES, 4, 4, 1, 24), nullptr, true},
        {"1x8192 with fourteen levels", make_ktx(GL_ETC1_RGB8_OES, 1, 8192, 14), nullptr, true},
        {"8192x1 with fourteen levels", make_ktx(GL_ETC1_RGB8_OES, 8192, 1, 14), nullptr, true},
        {"height 8193", make_ktx(GL_ETC1_RGB8_OES, 1, 8193, 14), nullptr, false},
        {"width 1", make_ktx(GL_ETC1_RGB8_OES, 1, 4, 3), nullptr, true},
        {"2x8 down to 1x1", make_ktx(GL_ETC1_RGB8_OES, 2, 8, 4), nullptr, true},
        {"identifier", etc4, set_field(4, 0x31323120), false},
        {"big-endian file", etc4, set_field(12, 0x01020304), false},
        {"glType", etc4, set_field(16, GL_UNSIGNED_BYTE), false},
        {"glTypeSize", etc4, set_field(20, 4), false},
        {"glFormat", etc4, set_field(24, GL_RGB), false},
        {"uncompressed internal format", etc4, set_field(28, GL_RGBA8), false},
        {"width 0", etc4, set_field(36, 0), false},
        {"width 8193", etc4, set_field(36, 8193), false},
        {"height 0", etc4, set_field(40, 0), false},
        {"depth 1", etc4, set_field(44, 1), false},
        {"array elements", etc4, set_field(48, 1), false},
        {"cube map faces", etc4, set_field(52, 6), false},
        {"no levels", etc4, set_field(56, 0), false},
        {"fifteen levels", etc4, set_field(56, 15), false},
        {"key/value data past the end", etc4, set_field(60, 0xFFFFFFF0), false},
        {"key/value data hides the levels", etc4, set_field(60, uint32_t(etc4.size() - 64)), false},
        {"level size too small", etc4, set_field(64, 4), false},
        {"level size past the end", etc4, set_field(64, 0xFFFFFFF8), false},
        {"4x4 declaring four levels", make_ktx(GL_ETC1_RGB8_OES, 4, 4, 3), set_field(56, 4), false},
        {"a second 1x1 level present in the file", make_ktx(GL_ETC1_RGB8_OES, 4, 4, 4), nullptr, false},
        {"more levels declared than present", etc8, set_field(56, 3), false},
        {"one byte more", etc4, [](std::vector<uint8_t>& f) { f.push_back(0); }, false},
        {"truncated level", etc8, [](std::vector<uint8_t>& f) { f.resize(f.size() - 4); }, false},
        {"shorter than a header", etc4, [](std::vector<uint8_t>& f) { f.resize(63); }, false},
        {"wrong block size for the format", etc4, set_field(28, GL_ATC_RGBA_EXPLICIT_ALPHA_AMD), false},
    };
    for (const auto& c : cases) {
        // The mutation works on a copy, because `cases` is const.
        std::vector<uint8_t> f = c.file;
        if (c.mutate) c.mutate(f);
        KtxFile k{};
        EXPECT_EQ(ktx_parse(f.data(), f.size(), k), c.valid) << c.what;
    }
    KtxFile k{};
    ASSERT_TRUE(ktx_parse(etc8.data(), etc8.size(), k));
    EXPECT_EQ(k.levels, 4u);
    // The level pointers point into the caller's buffer, so the buffer has to outlive `k`. Level 0
    // follows the 64-byte header and its own 4-byte size word, at 68.
    EXPECT_EQ(k.level_data[0], etc8.data() + 68);
    // Level 0 has 4 blocks or 32 bytes, levels 1 and 2 have 8 bytes each, and a size word precedes
    // each following level, which puts level 3 at offset 128.
    EXPECT_EQ(k.level_data[3], etc8.data() + 68 + 32 + 4 + 8 + 4 + 8 + 4);
}

// ---- ATC and ETC1 blocks to RGBA ----
struct RgbaCase {
    const char* what;
    uint32_t ifmt;
    std::vector<uint8_t> block;
    int texel;
    std::array<int, 4> rgba;
};

// The first colour word is 0x7C00, red 31 in 5:5:5 with the top bit clear; the second is 0x001F,
// blue 31 in 5:6:5. Index byte 0xE4 holds 0, 1, 2, 3 from its low bits up, and the zero bytes
// after it give texels 4 to 15 the first colour.
const std::vector<uint8_t> ATC_M0 = {0x00, 0x7C, 0x1F, 0x00, 0xE4, 0, 0, 0};  // red to blue, indices 0 1 2 3
// The first word is 0xC104: its top bit selects the second method and the rest is 16, 8, 4 in
// 5:5:5, which widens to 132, 66, 33. The second word 0x4408 is 8, 32, 8 in 5:6:5, which widens to
// 66, 130, 66.
const std::vector<uint8_t> ATC_M1 = {0x04, 0xC1, 0x08, 0x44, 0xE4, 0, 0, 0};  // method bit set
// Takes `a` by value, so the shared block constants stay unchanged.
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Ktx, DecodesAtcAndEtc1BlocksToRgba) {
    // Each alpha nibble is scaled by 17. Byte 0x21 gives texel 0 the value 1 * 17 = 17 and texel 1
    // the value 34; the last byte 0xF0 gives texel 14 zero and texel 15 full alpha.
    const auto explicit_alpha = cat({0x21, 0, 0, 0, 0, 0, 0, 0xF0}, ATC_M0);
    // With the first end value above the second, codes 2 to 7 blend in sevenths. Byte 0x3A holds
    // code 2 for texel 0, (6 * 200 + 100) / 7 = 185, and code 7 for texel 1, (200 + 6 * 100) / 7 =
    // 114. The top three bits of 0x20 give texel 15 code 1, the second end value.
    const auto interp_high = cat({200, 100, 0x3A, 0, 0, 0, 0, 0x20}, ATC_M0);
    // With the first end value not above the second, codes 2 to 5 blend in fifths, 6 means 0 and 7
    // means 255. Texels 0 and 1 get codes 6 and 7; texel 2 takes its three bits across the byte
    // boundary and gets code 3, (3 * 50 + 2 * 150) / 5 = 90.
    const auto interp_low = cat({50, 150, 0xFE, 0, 0, 0, 0, 0}, ATC_M0);
    // Colour blends round down: index 1 of the first method gives (5 * 255) / 8 = 159 red and (3 *
    // 255) / 8 = 95 blue. In the second method index 1 subtracts a quarter of the second colour,
    // so red is 132 - 66 / 4 = 116.
    const RgbaCase cases[] = {
        {"method 0 c0", GL_ATC_RGB_AMD, ATC_M0, 0, {255, 0, 0, 255}},
        {"method 0 5:3", GL_ATC_RGB_AMD, ATC_M0, 1, {159, 0, 95, 255}},
        {"method 0 3:5", GL_ATC_RGB_AMD, ATC_M0, 2, {95, 0, 159, 255}},
        {"method 0 c1", GL_ATC_RGB_AMD, ATC_M0, 3, {0, 0, 255, 255}},
        {"method 1 black", GL_ATC_RGB_AMD, ATC_M1, 0, {0, 0, 0, 255}},
        {"method 1 c0 - c1/4", GL_ATC_RGB_AMD, ATC_M1, 1, {116, 34, 17, 255}},
        {"method 1 c0", GL_ATC_RGB_AMD, ATC_M1, 2, {132, 66, 33, 255}},
        {"method 1 c1 5:6:5", GL_ATC_RGB_AMD, ATC_M1, 3, {66, 130, 66, 255}},
        {"explicit low nibble", GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, explicit_alpha, 0, {255, 0, 0, 17}},
        {"explicit high nibble", GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, explicit_alpha, 1, {159, 0, 95, 34}},
        {"explicit last texel", GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, explicit_alpha, 15, {255, 0, 0, 255}},
        {"explicit zero", GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, explicit_alpha, 14, {255, 0, 0, 0}},
        {"interpolated 7 steps", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, interp_high, 0, {255, 0, 0, 185}},
        {"interpolated 7 steps last", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, interp_high, 1, {159, 0, 95, 114}},
        {"interpolated a1", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, interp_high, 15, {255, 0, 0, 100}},
        {"interpolated a0", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, interp_high, 5, {255, 0, 0, 200}},
        {"interpolated 5 steps zero", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, interp_low, 0, {255, 0, 0, 0}},
        {"interpolated 5 steps full", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, interp_low, 1, {159, 0, 95, 255}},
        {"interpolated 5 steps third", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, interp_low, 2, {95, 0, 159, 90}},
        {"etc1 opaque",
         GL_ETC1_RGB8_OES,
         {0x8F, 0x40, 0x2C, 0x1C, 0x02, 0x10, 0x00, 0x18},
         1,
         {128, 60, 26, 255}},
    };
    for (const auto& c : cases) {
        uint8_t* img = cv_hd_decode(c.block.data(), 4, 4, c.ifmt);
        // Stops the test on a null image, which the lines below would otherwise read.
        ASSERT_TRUE(img) << c.what;
        const uint8_t* t = img + 4 * c.texel;
        EXPECT_EQ((std::array<int, 4>{t[0], t[1], t[2], t[3]}), c.rgba) << c.what;
        // The decoded image belongs to the caller and is released with free().
        std::free(img);
    }
    // Partial edge blocks: a 5x2 image of two blocks keeps texels x = 0..4 of rows 0..1.
    auto two = cat(ATC_M0, ATC_M1);
    uint8_t* img = cv_hd_decode(two.data(), 5, 2, GL_ATC_RGB_AMD);
    ASSERT_TRUE(img);
    // Rows are 5 * 4 = 20 bytes, so byte 16 is x = 4 of row 0, the first texel of the second
    // block, which is black there.
    EXPECT_EQ((std::array<int, 4>{img[16], img[17], img[18], img[19]}), (std::array<int, 4>{0, 0, 0, 255}));
    // Byte 20 starts row 1 and comes from the first block again, whose texel 4 is red. A decoder
    // that kept whole blocks would put other texels here.
    EXPECT_EQ((std::array<int, 4>{img[20], img[21], img[22], img[23]}), (std::array<int, 4>{255, 0, 0, 255}));
    std::free(img);
}

TEST(Ktx, HashCoversSizeFormatAndBytes) {
    uint8_t rgba[16];
    for (int i = 0; i < 16; i++) rgba[i] = uint8_t(i);
    // The hash names the replacement files, so a change in its result would leave existing files
    // unfound. LookupLineNamesTheHashOfTheUpload expects the same number for the same pixels
    // uploaded through the entry point.
    EXPECT_EQ(cv_hd_hash(2, 2, GL_RGBA, rgba, 16), 0x8b955b6c3c9b6d9aull);
    EXPECT_EQ(cv_le32("\x01\x02\x03\x04"), 0x04030201u);
}

// ---- the replacement cycle on the recording backend ----
class HdTextures : public GlTest {
protected:
    // The order matters: the reset empties the entry table, the recorder fills it, and only then
    // can the bind reach rec_bind_texture(). Name 5 is the one the tests look for in the record
    // and delete later.
    void SetUp() override {
        GlTest::SetUp();
        install_recorder();
        es(imp_glBindTexture, {GL_TEXTURE_2D, 5});
    }
    void TearDown() override { GlTest::TearDown(); }

    // The file name is the hash as 16 lowercase hex digits, padded with zeros.
    std::string ktx_path(uint64_t hash) {
        char name[40];
        std::snprintf(name, sizeof name, "%016llx.ktx", (unsigned long long)hash);
        return dir_.file(name);
    }
    // Width and height come after the pixels here, but before the format in the GL call. Only the
    // address of `px` is passed on, so the vector has to live until the call returns.
    uint64_t upload_rgba(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, uint32_t level = 0) {
        return es(imp_glTexImage2D,
                  {GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, addr(px.data())});
    }
    // Ends the capture begun by CaptureStderr(). The two have to alternate, since gtest allows one
    // stderr capture at a time.
    std::string captured_err() { return testing::internal::GetCapturedStderr(); }

    // Declared before `hd_`, whose initializer needs the path. Destruction runs the other way
    // round, so the variable is restored before the directory object goes.
    cvtest::TempDir dir_;
    ScopedEnv hd_{"CV_HD_TEXTURES", dir_.path()};
    // Unset, so that a value from the surrounding environment cannot add lookup lines to the exact
    // comparisons of standard error.
    ScopedEnv diag_{"CV_HD_DIAG", std::nullopt};
};

// Bytes step by 7 and wrap at 256, so seed 200 gives 200, 207, 214 and so on. Different seeds give
// different pixels and thereby other file names.
std::vector<uint8_t> game_pixels(uint32_t w, uint32_t h, uint8_t seed) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(seed + i * 7);
    return px;
}

TEST_F(HdTextures, LookupLineNamesTheHashOfTheUpload) {
    ScopedEnv diag("CV_HD_DIAG", "1");
    std::vector<uint8_t> px(16);
    for (int i = 0; i < 16; i++) px[i] = uint8_t(i);
    testing::internal::CaptureStderr();
    upload_rgba(px, 2, 2);
    // Formats are printed in hex: 1908 is GL_RGBA, and 8d64 below is GL_ETC1_RGB8_OES.
    EXPECT_EQ(captured_err(), "[HD_LOOKUP] 8b955b6c3c9b6d9a 2x2 fmt=1908 bytes=16\n");
    ASSERT_EQ(rec_names(), (std::vector<std::string>{"glTexImage2D"}));  // no file: the game's upload goes on

    // A compressed upload hashes its internal format and exactly imageSize bytes.
    const uint8_t etc[12] = {0x8F, 0x40, 0x2C, 0x1C, 0x02, 0x10, 0x00, 0x18, 0xEE, 0xEE, 0xEE, 0xEE};
    testing::internal::CaptureStderr();
    // The array goes on with four 0xEE bytes past the 8 that are announced; hashing them too would
    // change the expected number.
    es(imp_glCompressedTexImage2D, {GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 4, 4, 0, 8, addr(etc)});
    EXPECT_EQ(captured_err(), "[HD_LOOKUP] 4564cd3dd74e76a7 4x4 fmt=8d64 bytes=8\n");
}

TEST_F(HdTextures, ReplaceDropMipsRestoreOnSubImageAndNeverAgain) {
    auto px = game_pixels(4, 4, 1);
    auto ktx = make_ktx(GL_ETC1_RGB8_OES, 8, 8, 4);
    uint64_t hash = cv_hd_hash(4, 4, GL_RGBA, px.data(), px.size());
    cvtest::write_bytes(ktx_path(hash), ktx);
    // Gives the unpack alignment a known value, which the replacement has to put back after its
    // own uploads. The clear that follows keeps this call out of the sequence.
    es(imp_glPixelStorei, {GL_UNPACK_ALIGNMENT, 4});
    rec.clear();

    testing::internal::CaptureStderr();
    upload_rgba(px, 4, 4);
    char line[128];
    std::snprintf(line, sizeof line, "[HD_TEXTURE] %016llx 4x4 -> 8x8 mips=4 format=8d64\n",
                  (unsigned long long)hash);
    EXPECT_EQ(captured_err(), line);
    // Alignment goes to 1, the levels 8x8, 4x4, 2x2 and 1x1 follow, the alignment returns to 4,
    // and the maximum level is set last.
    ASSERT_EQ(rec_names(),
              (std::vector<std::string>{"glPixelStorei", "glTexImage2D", "glTexImage2D", "glTexImage2D",
                                        "glTexImage2D", "glPixelStorei", "glTexParameteri"}));
    EXPECT_EQ(rec[0].args, (std::vector<long>{GL_UNPACK_ALIGNMENT, 1}));
    // The replacement reaches the driver as decoded RGBA, not as compressed blocks. Entry 2 is
    // level 1, because entry 0 is the alignment call.
    EXPECT_EQ(rec[2].args,
              (std::vector<long>{GL_TEXTURE_2D, 1, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(rec[4].args,
              (std::vector<long>{GL_TEXTURE_2D, 3, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE}));
    KtxFile k{};
    ASSERT_TRUE(ktx_parse(ktx.data(), ktx.size(), k));
    uint8_t* level0 = cv_hd_decode(k.level_data[0], 8, 8, GL_ETC1_RGB8_OES);
    EXPECT_EQ(rec[1].data, std::vector<uint8_t>(level0, level0 + 8 * 8 * 4));
    std::free(level0);
    EXPECT_EQ(rec[5].args, (std::vector<long>{GL_UNPACK_ALIGNMENT, 4}));
    // Four levels make 3 the highest index. With a higher limit GL would expect further levels
    // before it treats the texture as complete for mipmapping.
    EXPECT_EQ(rec[6].args, (std::vector<long>{GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3}));
    ASSERT_TRUE(cv_hd_textures);
    EXPECT_EQ(cv_hd_textures->name, 5u);
    EXPECT_EQ(cv_hd_textures->active, 1);

    // The game's own mip level of the replaced texture is dropped.
    rec.clear();
    // A 2x2 image belongs to the game's 4x4 chain; as level 1 it would clash with the 4x4 level of
    // the replacement.
    upload_rgba(game_pixels(2, 2, 9), 2, 2, 1);
    EXPECT_TRUE(rec.empty());

    // A sub-image upload first puts the game's image back, then applies the sub-image.
    uint8_t sub[4] = {1, 2, 3, 4};
    es(imp_glTexSubImage2D, {GL_TEXTURE_2D, 0, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, addr(sub)});
    // The restore takes the first five calls, and only then does the game's sub-image go through.
    // Without the mipmap call, levels 1 and 2 would still hold texels of the replacement.
    ASSERT_EQ(rec_names(),
              (std::vector<std::string>{"glPixelStorei", "glTexImage2D", "glPixelStorei", "glTexParameteri",
                                        "glGenerateMipmapEXT", "glTexSubImage2D"}));
    EXPECT_EQ(rec[1].args,
              (std::vector<long>{GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(rec[1].data, px);
    // 1000 is GL's default maximum level, so this undoes the limit set for the replacement.
    EXPECT_EQ(rec[3].args, (std::vector<long>{GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000}));
    EXPECT_EQ(cv_hd_textures->active, 0);
    // The saved copy is gone after the restore, but the record itself stays, and the upload below
    // is left alone although its file still exists.
    EXPECT_EQ(cv_hd_textures->saved, nullptr);

    // The same level-0 upload later is no longer replaced.
    rec.clear();
    testing::internal::CaptureStderr();
    upload_rgba(px, 4, 4);
    EXPECT_EQ(captured_err(), "");
    EXPECT_EQ(rec_names(), (std::vector<std::string>{"glTexImage2D"}));
}

// A named pipe of a replacement's name is refused, never waited on: the game's upload goes on.
TEST_F(HdTextures, APipeInPlaceOfAReplacementIsRefused) {
    auto px = game_pixels(4, 4, 5);
    const std::string path = ktx_path(cv_hd_hash(4, 4, GL_RGBA, px.data(), px.size()));
    // Opening a pipe for reading normally blocks until a writer appears, so without the refusal
    // this test would hang instead of failing.
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    rec.clear();
    testing::internal::CaptureStderr();
    upload_rgba(px, 4, 4);
    EXPECT_EQ(captured_err(),
              "[GUEST_RESOURCE_REFUSED] op=texture path=" + path + " reason=not-a-regular-file\n");
    EXPECT_EQ(rec_names(), (std::vector<std::string>{"glTexImage2D"}));
}

// A replacement file larger than any accepted one (sparse, 3 GiB) is named and not read: the
// game's upload goes on.
TEST_F(HdTextures, AReplacementOfGigabytesIsNamedUnread) {
    auto px = game_pixels(4, 4, 6);
    const std::string path = ktx_path(cv_hd_hash(4, 4, GL_RGBA, px.data(), px.size()));
    cvtest::write_bytes(path, make_ktx(GL_ETC1_RGB8_OES, 4, 4, 1));
    // The file starts as a valid KTX, so its size alone decides. The cast is needed because 3 <<
    // 30 does not fit an int; the added length is a hole that takes up no data blocks on common
    // file systems.
    ASSERT_EQ(truncate(path.c_str(), off_t(3) << 30), 0);
    rec.clear();
    testing::internal::CaptureStderr();
    upload_rgba(px, 4, 4);
    EXPECT_EQ(captured_err(), "[RESOURCE] damaged_file=" + path + " reason=too-large\n");
    EXPECT_EQ(rec_names(), (std::vector<std::string>{"glTexImage2D"}));
    EXPECT_EQ(cv_hd_textures, nullptr);
}

TEST_F(HdTextures, NewUploadDeactivatesAndDeleteForgets) {
    auto px = game_pixels(4, 4, 3);
    cvtest::write_bytes(ktx_path(cv_hd_hash(4, 4, GL_RGBA, px.data(), px.size())),
                        make_ktx(GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, 4, 4, 1));
    // This capture stays open across the following uploads and is dropped at the end; it only
    // keeps their messages out of the test output.
    testing::internal::CaptureStderr();
    upload_rgba(px, 4, 4);
    ASSERT_TRUE(cv_hd_textures && cv_hd_textures->active);

    // Other pixels for the same texture: no file for their hash, the game's upload proceeds.
    rec.clear();
    upload_rgba(game_pixels(4, 4, 200), 4, 4);
    EXPECT_EQ(rec_names(), (std::vector<std::string>{"glTexImage2D"}));
    // The record remains but is inactive, as the driver now holds the game's own image.
    EXPECT_EQ(cv_hd_textures->active, 0);

    // Deleting other names forgets nothing, also when the word past the list holds its name.
    uint32_t names[2] = {9, 5};
    // Only the name 9 is within the count of 1. Reading one word too far would find 5 and drop the
    // record.
    es(imp_glDeleteTextures, {1, addr(names)});
    EXPECT_NE(cv_hd_textures, nullptr);
    es(imp_glDeleteTextures, {2, addr(names)});
    EXPECT_EQ(cv_hd_textures, nullptr);

    // A new texture with the same name starts without a record and is replaced again.
    rec.clear();
    upload_rgba(px, 4, 4);
    // A one-level replacement makes one upload between the two alignment calls, and the parameter
    // call follows.
    EXPECT_EQ(rec_names(), (std::vector<std::string>{"glPixelStorei", "glTexImage2D", "glPixelStorei",
                                                     "glTexParameteri"}));
    captured_err();
}

TEST_F(HdTextures, CompressedReplacementRestoresTheGamesEtc1Image) {
    std::vector<uint8_t> etc(8);
    // Fixed arbitrary block bytes: the test compares against etc1_decode() of the same bytes, so
    // their colours do not matter.
    for (int i = 0; i < 8; i++) etc[i] = uint8_t(0x31 * i + 5);
    cvtest::write_bytes(ktx_path(cv_hd_hash(4, 4, GL_ETC1_RGB8_OES, etc.data(), 8)),
                        make_ktx(GL_ATC_RGB_AMD, 16, 16, 5));
    testing::internal::CaptureStderr();
    es(imp_glCompressedTexImage2D, {GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 4, 4, 0, 8, addr(etc.data())});
    // 8c92 is GL_ATC_RGB_AMD in hex, the format of the file rather than that of the game's upload.
    EXPECT_NE(captured_err().find("-> 16x16 mips=5 format=8c92"), std::string::npos);
    EXPECT_EQ(cv_hd_textures->compressed, 1);
    rec.clear();
    std::vector<uint8_t> sub(8, 0);
    es(imp_glCompressedTexSubImage2D, {GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_ETC1_RGB8_OES, 8, addr(sub.data())});
    // The first five calls restore the game's image. The last three upload the decoded sub-image,
    // with the alignment changed around it.
    ASSERT_EQ(rec_names(), (std::vector<std::string>{"glPixelStorei", "glTexImage2D", "glPixelStorei",
                                                     "glTexParameteri", "glGenerateMipmapEXT",
                                                     "glPixelStorei", "glTexSubImage2D", "glPixelStorei"}));
    EXPECT_EQ(rec[1].args, (std::vector<long>{GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE}));
    uint8_t* rgb = etc1_decode(etc.data(), 4, 4);
    // The image comes back as decoded RGB, 4 * 4 * 3 = 48 bytes.
    EXPECT_EQ(rec[1].data, std::vector<uint8_t>(rgb, rgb + 48));
    std::free(rgb);
    EXPECT_EQ(cv_hd_textures->subimage, 1);
}

TEST_F(HdTextures, DeclinedUploadsGoToTheDriverUnchanged) {
    // With the switch on, the lookup line shows whether an upload got as far as being hashed, even
    // though no replacement file exists yet.
    ScopedEnv diag("CV_HD_DIAG", "1");
    // The checks of the game's upload at their edges: a side of 8192 texels is looked up, one of
    // 8193 is not; an RGB row of 4 texels (12 bytes) fills an alignment of 4, one of 2 texels (6
    // bytes) fills an alignment of 2 and not one of 4.
    const struct {
        uint32_t format, w, h, alignment;
        bool looked_up;
    } edges[] = {{GL_RGBA, 8192, 1, 4, true},  {GL_RGBA, 8193, 1, 4, false}, {GL_RGBA, 1, 8192, 4, true},
                 {GL_RGBA, 1, 8193, 4, false}, {GL_RGB, 4, 2, 4, true},      {GL_RGB, 2, 2, 2, true},
                 {GL_RGB, 2, 2, 4, false}};
    for (const auto& e : edges) {
        SCOPED_TRACE(testing::Message() << e.w << "x" << e.h << " format " << e.format);
        // Four bytes per texel are enough for the RGB cases too.
        std::vector<uint8_t> px(size_t(e.w) * e.h * 4, 7);
        es(imp_glPixelStorei, {GL_UNPACK_ALIGNMENT, e.alignment});
        testing::internal::CaptureStderr();
        es(imp_glTexImage2D,
           {GL_TEXTURE_2D, 0, e.format, e.w, e.h, 0, e.format, GL_UNSIGNED_BYTE, addr(px.data())});
        // rfind() with position 0 matches only at the start, so this asks whether the output
        // begins with the lookup line.
        EXPECT_EQ(captured_err().rfind("[HD_LOOKUP] ", 0) == 0, e.looked_up);
    }
    // A compressed upload is looked up as ETC1 of exactly its blocks' bytes only.
    const struct {
        uint32_t format, bytes;
        bool looked_up;
    } compressed[] = {{GL_ETC1_RGB8_OES, 8, true},
                      {GL_ETC1_RGB8_OES, 7, false},
                      {GL_ETC1_RGB8_OES, 16, false},
                      {GL_ATC_RGB_AMD, 8, false}};
    // A 4x4 ETC1 image is one block of 8 bytes, so 7 and 16 both miss; ATC is passed over although
    // its size would fit.
    for (const auto& c : compressed) {
        SCOPED_TRACE(testing::Message() << "compressed format " << c.format << " of " << c.bytes << " bytes");
        std::vector<uint8_t> blocks(16, 3);
        testing::internal::CaptureStderr();
        es(imp_glCompressedTexImage2D, {GL_TEXTURE_2D, 0, c.format, 4, 4, 0, c.bytes, addr(blocks.data())});
        EXPECT_EQ(captured_err().rfind("[HD_LOOKUP] ", 0) == 0, c.looked_up);
    }
    // An RGB row of 5 texels (15 bytes) under alignment 4 is padded: never hashed.
    std::vector<uint8_t> rgb(5 * 2 * 4);
    es(imp_glPixelStorei, {GL_UNPACK_ALIGNMENT, 4});
    rec.clear();
    testing::internal::CaptureStderr();
    es(imp_glTexImage2D, {GL_TEXTURE_2D, 0, GL_RGB, 5, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, addr(rgb.data())});
    EXPECT_EQ(captured_err(), "");
    EXPECT_EQ(rec_names(), (std::vector<std::string>{"glTexImage2D"}));

    // Larger than the driver's limit: declined without a message.
    auto px = game_pixels(4, 4, 11);
    uint64_t hash = cv_hd_hash(4, 4, GL_RGBA, px.data(), px.size());
    cvtest::write_bytes(ktx_path(hash), make_ktx(GL_ETC1_RGB8_OES, 2048, 8, 1));
    // Set here because install_recorder() puts the limit back to 4096. The file is valid in
    // itself, but its width of 2048 exceeds this limit.
    rec_max_texture_size = 1024;
    rec.clear();
    testing::internal::CaptureStderr();
    upload_rgba(px, 4, 4);
    std::string err = captured_err();
    // Looks for the two tags instead of expecting empty output, since the lookup line may be
    // printed while the switch is on.
    EXPECT_EQ(err.find("[HD_TEXTURE]"), std::string::npos);
    EXPECT_EQ(err.find("[HD_REJECT]"), std::string::npos);
    EXPECT_EQ(rec_names(), (std::vector<std::string>{"glTexImage2D"}));
    EXPECT_EQ(cv_hd_textures, nullptr);
}

TEST_F(HdTextures, MalformedFilesAreRejectedWithALine) {
    auto px = game_pixels(4, 4, 21);
    std::string path = ktx_path(cv_hd_hash(4, 4, GL_RGBA, px.data(), px.size()));
    Mutation bad[] = {
        set_field(56, 4),                                 // 4x4 declaring four levels
        [](std::vector<uint8_t>& f) { f.push_back(0); },  // one byte more
        set_field(60, 0x7FFFFFFF),                        // key/value data past the end
        set_field(64, 0xFFFFFFF8),                        // level size past the end
        [](std::vector<uint8_t>& f) { f.resize(64); },    // header only
        set_field(36, 0xFFFFFFFF),                        // width out of range
    };
    for (auto& m : bad) {
        // Mutations work in place, so each pass starts from a fresh valid file. All passes write
        // the same path, because the game's pixels and thus the hash stay the same.
        auto f = make_ktx(GL_ETC1_RGB8_OES, 4, 4, 3);
        m(f);
        cvtest::write_bytes(path, f);
        rec.clear();
        testing::internal::CaptureStderr();
        upload_rgba(px, 4, 4);
        // The whole output is compared, so each bad file has to give exactly one line, and the
        // game's upload still has to go through.
        EXPECT_EQ(captured_err(), "[HD_REJECT] invalid KTX " + path + "\n");
        EXPECT_EQ(rec_names(), (std::vector<std::string>{"glTexImage2D"}));
    }
    EXPECT_EQ(cv_hd_textures, nullptr);
}

TEST_F(HdTextures, SwitchTargetAndBorderGateTheLookup) {
    ScopedEnv diag("CV_HD_DIAG", "1");
    auto px = game_pixels(4, 4, 5);
    testing::internal::CaptureStderr();
    {
        // Hides the fixture's directory for one upload. The inner scope ends before the next two,
        // so those have to be declined for their cube map target and their border of 1.
        ScopedEnv off("CV_HD_TEXTURES", "0");
        upload_rgba(px, 4, 4);
    }
    es(imp_glTexImage2D,
       {GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, addr(px.data())});
    es(imp_glTexImage2D, {GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, addr(px.data())});
    // With the diagnostic switch on, empty output shows that none of the three uploads was looked
    // up, while the count below shows that all of them reached the driver.
    EXPECT_EQ(captured_err(), "");
    EXPECT_EQ(rec.size(), 3u);
}

}  // namespace
