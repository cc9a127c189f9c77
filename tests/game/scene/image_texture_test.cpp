// Images and textures: every format code's levels and imported pixels, palettes, the checked
// imports the file reader uses, the dirty rectangle, and Texture2D's filters and references.
#include <cstring>
#include <utility>
#include <vector>

#include "game/scene/image2d.h"
#include "gl/etc1.h"
#include "scene_test_util.h"

using namespace scenetest;

namespace {

class ImageTextureTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

u32 new_image(s32 code, s32 w, s32 h) {
    const u32 i = held(f_003632e8(0, 0, 0, 0, sp()));
    f_00363704(i, u32(code), u32(w), u32(h), sp());
    return i;
}
u32 level(u32 image, s32 k) { return lo32(f_0036300c(image, u32(k), 0, 0, sp())); }
s32 level_bytes(u32 image, s32 k) { return s32(lo32(f_00363024(image, u32(k), 0, 0, sp()))); }

// A count-prefixed block from the default allocator, as the reader hands over adopted pixels.
u32 allocator_block(const std::vector<u8>& bytes) {
    const u32 raw = gallocator_allocate(scene::default_allocator(sp()), u32(bytes.size()) + 4, 0, 0, sp());
    ref<s32>(raw) = s32(bytes.size());
    std::memcpy(ptr<u8>(raw + 4), bytes.data(), bytes.size());
    return raw + 4;
}

std::vector<u8> pattern(size_t n) {
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; i++) v[i] = u8(i * 7 + 3);
    return v;
}

enum Kind { COPY, PACK565, RAW, NONE };

// A 16 x 8 image of each code: level count, level-0 size, the source bytes its import reads.
struct FormatCase {
    s32 code;
    s32 levels;
    s32 level0;
    u32 source;
    Kind kind;
};
constexpr FormatCase FORMATS[] = {
    {96, 1, 128, 128, COPY},  {97, 1, 128, 128, COPY},     {98, 1, 256, 256, COPY}, {99, 1, 384, 384, COPY},
    {100, 1, 512, 512, COPY}, {101, 1, 256, 384, PACK565}, {102, 1, 256, 0, NONE},  {105, 1, 512, 0, NONE},
    {109, 1, 384, 0, NONE},   {110, 5, 64, 80, RAW},       {111, 5, 64, 80, RAW},   {112, 1, 128, 0, NONE},
    {113, 5, 128, 160, RAW},  {114, 1, 256, 0, NONE},      {115, 5, 128, 160, RAW}, {116, 5, 64, 80, RAW},
    {119, 1, 512, 0, NONE},   {120, 5, 64, 80, RAW},       {121, 5, 128, 160, RAW}, {122, 5, 32, 0, NONE},
    {123, 5, 32, 0, NONE},    {124, 5, 64, 96, RAW},       {125, 5, 64, 96, RAW},
};

TEST_F(ImageTextureTest, EachFormatStoresItsPixels) {
    for (const FormatCase& c : FORMATS) {
        SCOPED_TRACE(c.code);
        const u32 img = new_image(c.code, 16, 8);
        const Image2D& i = ref<Image2D>(img);
        const bool compressed = c.levels > 1 || c.code == 122 || c.code == 123;
        EXPECT_EQ(i.format, u32(c.code) | (compressed ? 0u : 0x8000u));
        EXPECT_EQ(i.level_count, c.levels);
        EXPECT_EQ(level_bytes(img, 0), c.level0);
        EXPECT_EQ(scene::image_source_length(img), c.source);
        const std::vector<u8> src = pattern(c.source + 64);
        if (c.source)
            EXPECT_FALSE(scene::image_import_checked(img, gaddr(src.data()), c.source - 1, false, sp()));
        EXPECT_EQ(i.pixels_pending, 1);
        std::memset(ptr<u8>(level(img, 0)), 0xEE, size_t(c.level0));
        EXPECT_TRUE(scene::image_import_checked(img, gaddr(src.data()), c.source, false, sp()));
        EXPECT_EQ(i.pixels_pending, 0);
        const u8* got = ptr<u8>(level(img, 0));
        switch (c.kind) {
            case COPY:
                EXPECT_EQ(std::memcmp(got, src.data(), size_t(c.level0)), 0);
                break;
            case PACK565:
                for (int p = 0; p < 128; p++) {
                    const u8* s = &src[3 * p];
                    const u16 want = u16(((s[0] & 0xF8) << 8) | ((s[1] & 0xFC) << 3) | (s[2] >> 3));
                    u16 have;
                    std::memcpy(&have, got + 2 * p, 2);
                    ASSERT_EQ(have, want) << "pixel " << p;
                }
                break;
            case RAW: {
                // Levels copy one after another while wider than 8; the narrow ones share a place.
                const s32 second = c.source - c.level0;
                EXPECT_EQ(std::memcmp(got, src.data(), size_t(c.level0)), 0);
                for (s32 k = 1; k < c.levels; k++)
                    EXPECT_EQ(std::memcmp(ptr<u8>(level(img, k)), src.data() + c.level0,
                                          size_t(std::min(second, level_bytes(img, k)))),
                              0)
                        << "level " << k;
                break;
            }
            case NONE:  // left as it was
                for (s32 b = 0; b < c.level0; b++) ASSERT_EQ(got[b], 0xEE) << "byte " << b;
                break;
        }
        drop(img);
    }
}

// Code 110 holds ETC1 blocks: its level sizes are what the GL layer's decoder reads, and the
// stored blocks decode to the source's texels.
TEST_F(ImageTextureTest, Etc1LevelsMatchTheDecoder) {
    const u32 img = new_image(110, 32, 16);
    const std::vector<u8> src = pattern(scene::image_source_length(img));
    ASSERT_TRUE(scene::image_import_checked(img, gaddr(src.data()), u32(src.size()), false, sp()));
    for (s32 k = 0; k < ref<Image2D>(img).level_count; k++) {
        const u32 w = lo32(f_00363054(img, u32(k), 0, 0, sp())),
                  h = lo32(f_00363064(img, u32(k), 0, 0, sp()));
        EXPECT_EQ(u64(level_bytes(img, k)), etc1_data_size(w, h)) << "level " << k;
    }
    uint8_t* stored = etc1_decode(ptr<u8>(level(img, 0)), 32, 16);
    uint8_t* direct = etc1_decode(src.data(), 32, 16);
    ASSERT_TRUE(stored && direct);
    EXPECT_EQ(std::memcmp(stored, direct, 32 * 16 * 3), 0);
    free(stored);
    free(direct);
    drop(img);
}

TEST_F(ImageTextureTest, LevelChainsAndDirtyRectangle) {
    const u32 a = new_image(110, 64, 64);
    EXPECT_EQ(ref<Image2D>(a).level_count, 7);
    EXPECT_EQ(level_bytes(a, 6), 8);
    EXPECT_EQ(lo32(f_00363054(a, 6, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00363054(a, 40, 0, 0, sp())), 1u);
    EXPECT_EQ(level(a, 99), level(a, 6));  // clamped to the last level
    // The chain's edges: the last level, the one past it, the one before; a negative level is the
    // first; a level's size where the shift reaches the word's width.
    EXPECT_EQ(level(a, 7), level(a, 6));
    EXPECT_NE(level(a, 5), level(a, 6));
    EXPECT_EQ(level(a, -1), level(a, 0));
    EXPECT_EQ(level_bytes(a, 7), 8);
    for (const auto& [k, w] : {std::pair<u32, u32>{5, 2}, {6, 1}, {7, 1}, {31, 1}, {32, 1}, {33, 1}})
        EXPECT_EQ(lo32(f_00363054(a, k, 0, 0, sp())), w) << "level " << k;
    // Levels until both sides are below the next power of two: on each side of 64 and 128.
    for (const auto& [w, n] : {std::pair<u32, s32>{63, 6}, {64, 7}, {127, 7}, {128, 8}}) {
        const u32 c = new_image(110, s32(w), s32(w));
        EXPECT_EQ(ref<Image2D>(c).level_count, n) << w;
        drop(c);
    }
    const u32 wide = new_image(113, 256, 64);
    EXPECT_EQ(ref<Image2D>(wide).level_count, 9);

    const u32 b = new_image(99, 64, 32);
    EXPECT_EQ(lo32(f_00363084(b, 0, 0, 0, sp())), 99u | 0x8000u);
    EXPECT_EQ(lo32(f_0036309c(b, 0, 0, 0, sp())), 3u);
    f_00363148(b, 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_0036316c(b, 0, 0, 0, sp())), 0u);
    s32 r[4] = {4, 4, 8, 8};
    f_003630d0(b, gaddr(r), 0, 0, sp());
    const s32* d = ptr<s32>(lo32(f_003630c8(b, 0, 0, 0, sp())));
    EXPECT_EQ(std::vector<s32>(d, d + 4), (std::vector<s32>{4, 4, 8, 8}));
    s32 r2[4] = {1, 10, 2, 6};
    f_003630d0(b, gaddr(r2), 0, 0, sp());
    EXPECT_EQ(std::vector<s32>(d, d + 4), (std::vector<s32>{1, 4, 11, 12}));
    EXPECT_EQ(lo32(f_0036316c(b, 0, 0, 0, sp())), 1u);
    for (u32 x : {a, wide, b}) drop(x);
}

// Callers that make a mutable image pass the format word as the image stores it (the code with
// bit 15); its levels are sized as the bare code's, so what is drawn into it stays inside them.
TEST_F(ImageTextureTest, AFormatWordWithTheSingleLevelBitSizesLikeItsCode) {
    for (const FormatCase& f : FORMATS) {
        if (f.levels != 1) continue;
        SCOPED_TRACE(f.code);
        const u32 i = held(
            f_00363888(scene::allocate_object(sizeof(Image2D), sp()), u32(f.code) | 0x8000u, 16, 8, sp()));
        EXPECT_EQ(level_bytes(i, 0), f.level0);
        if (f.code < 110) EXPECT_EQ(lo32(f_00363084(i, 0, 0, 0, sp())), u32(f.code) | 0x8000u);
        drop(i);
    }
    // Other high bits are not a format word: such a value sizes nothing, as any unknown code.
    const u32 odd = held(f_00363888(scene::allocate_object(sizeof(Image2D), sp()), 0x10060u, 16, 8, sp()));
    EXPECT_EQ(level_bytes(odd, 0), 0);
    drop(odd);
}

TEST_F(ImageTextureTest, PalettesExpandAndBadIndexesAreRefused) {
    struct PaletteCase {
        s32 code;
        std::vector<u8> palette;
        std::vector<u8> indexes;
        bool accepted;
        std::vector<u8> pixels;
    };
    const PaletteCase cases[] = {
        {99, {10, 20, 30, 40, 50, 60}, {1, 0, 0, 1}, true, {40, 50, 60, 10, 20, 30, 10, 20, 30, 40, 50, 60}},
        {100, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 1, 1}, true, {1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 5, 6, 7, 8}},
        {99, {10, 20, 30, 40, 50, 60}, {0, 2, 0, 0}, false, {}},  // index past the palette
        {99, {10, 20, 30}, {0, 0, 0}, false, {}},                 // too few index bytes
        {97, {10, 20, 30}, {0, 0, 0, 0}, false, {}},              // not a palette format
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.code);
        // Level 0 left out, as the reader asks for palette images: the expansion must provide it.
        const u32 img = held(f_003632e8(0, 0, 0, 0, sp()));
        u8 skip = 1;
        f_0036345c(img, u32(c.code), 2, 2, StackArgs(sp(), {skip}).sp);
        EXPECT_EQ(level(img, 0), 0u);
        ArrayBlock block{};
        std::vector<u8> pal = c.palette;
        block.data = gaddr(pal.data());
        CountedArray array{0, 0, s32(pal.size()), gaddr(&block)};
        EXPECT_EQ(scene::image_expand_palette_checked(img, gaddr(&array), gaddr(c.indexes.data()),
                                                      u32(c.indexes.size()), sp()),
                  c.accepted);
        if (c.accepted) {
            ASSERT_NE(level(img, 0), 0u);
            const u8* got = ptr<u8>(level(img, 0));
            EXPECT_EQ(std::vector<u8>(got, got + c.pixels.size()), c.pixels);
            EXPECT_EQ(ref<Image2D>(img).pixels_pending, 0);
        } else {
            EXPECT_EQ(ref<Image2D>(img).pixels_pending, 1);
        }
        drop(img);
    }
}

TEST_F(ImageTextureTest, ImportsNeverWriteThroughAMissingLevel) {
    CountingDefault counting;
    u8 skip = 1;
    for (s32 code : {96, 98, 101}) {
        SCOPED_TRACE(code);
        const u32 img = held(f_003632e8(0, 0, 0, 0, sp()));
        f_0036345c(img, u32(code), 4, 2, StackArgs(sp(), {skip}).sp);
        EXPECT_EQ(level(img, 0), 0u);
        const std::vector<u8> src = pattern(scene::image_source_length(img));
        EXPECT_TRUE(scene::image_import_checked(img, gaddr(src.data()), u32(src.size()), false, sp()));
        ASSERT_NE(level(img, 0), 0u);
        if (code != 101) EXPECT_EQ(std::memcmp(ptr<u8>(level(img, 0)), src.data(), src.size()), 0);
        drop(img);
    }
    // Adopting RGBA pixels: the image holds the caller's block and frees it with itself.
    const u32 img = held(f_003632e8(0, 0, 0, 0, sp()));
    f_0036345c(img, 100, 2, 2, StackArgs(sp(), {skip}).sp);
    const u32 pixels = allocator_block(pattern(16));
    f_00363a34(img, pixels, 1, 0, sp());
    EXPECT_EQ(level(img, 0), pixels);
    // A copy of it gets storage of its own with the same pixels.
    const u32 copy = new_image(100, 2, 2);
    f_00363964(copy, img, 0, 0, sp());
    EXPECT_NE(level(copy, 0), pixels);
    EXPECT_EQ(std::memcmp(ptr<u8>(level(copy, 0)), ptr<u8>(pixels), 16), 0);
    drop(copy);
    drop(img);
    EXPECT_EQ(counting.live(), 0);
}

TEST_F(ImageTextureTest, TexturesForceBaseLevelFilteringForSingleLevelImages) {
    CountingDefault counting;
    const u32 single = new_image(99, 8, 8);  // bit 15 set
    const u32 chain = new_image(110, 8, 8);  // mipmapped
    const u32 t = held(f_0036b254(0, 0, 0, 0, sp()));
    const Texture2D& tx = ref<Texture2D>(t);
    EXPECT_EQ(tx.blending, 227);
    EXPECT_EQ(tx.image_filter, 210);
    EXPECT_EQ(tx.level_filter, 208);
    EXPECT_EQ(tx.wrapping_s, 241);
    EXPECT_EQ(tx.wrapping_t, 241);
    EXPECT_EQ(tx.blend_colour, 0xFFFFFFFFu);
    EXPECT_TRUE(scene::is_a(t, CLASS_TRANSFORMABLE, sp()));

    struct FilterCase {
        u32 image;
        s32 level, filter;
        s32 want_level;
    };
    for (const FilterCase& c : {FilterCase{0, 209, 209, 209}, FilterCase{single, 209, 209, 208},
                                FilterCase{chain, 209, 209, 209}, FilterCase{0, 210, 209, 210}}) {
        f_0036b208(t, c.image, 0, 0, sp());
        f_0036b0fc(t, u32(c.level), u32(c.filter), 0, sp());
        EXPECT_EQ(tx.level_filter, c.want_level);
        EXPECT_EQ(tx.image_filter, c.filter);
    }
    f_0036b208(t, single, 0, 0, sp());  // setting an image re-applies the rule
    EXPECT_EQ(tx.level_filter, 208);
    f_0036b208(t, single, 0, 0, sp());  // the same image again stays alive
    EXPECT_EQ(refs(single), 2);
    f_0036b208(t, 0, 0, 0, sp());  // clearing keeps the filters
    EXPECT_EQ(tx.level_filter, 208);
    EXPECT_EQ(refs(single), 1);

    f_0036b208(t, chain, 0, 0, sp());
    f_0036b0e0(t, 0x00FF0000, 0, 0, sp());
    f_0036b0e8(t, 5, 0, 0, sp());
    const u32 dup = held(f_0036b254(0, 0, 0, 0, sp()));
    f_0036b384(t, dup, 0, 0, sp());
    EXPECT_EQ(ref<Texture2D>(dup).image, chain);
    EXPECT_EQ(ref<Texture2D>(dup).blending, 5);
    EXPECT_EQ(ref<Texture2D>(dup).blend_colour, 0xFFFFFFFFu);
    EXPECT_EQ(refs(chain), 3);

    // The renderer bound to an image hears of its end.
    ktest::FakeObject renderer("renderer");
    ktest::clear_calls();
    const u32 binding = ref<Image2D>(single).binding;
    ref<TextureBinding>(binding).owner = renderer.addr();
    drop(single);
    const auto gone = ktest::calls_of(renderer.addr(), 36);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].a, binding);

    drop(dup);
    drop(t);
    EXPECT_EQ(refs(chain), 1);
    drop(chain);
    EXPECT_EQ(counting.live(), 0);
}

}  // namespace
