// The glyph atlas cache with a stand-in font: each character drawn once and shared, page sizes,
// pages kept apart by format, recycling of pages unused in the current frame, flushing, the
// records' texture coordinates, and text drawn through the 2D renderer from the cache.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "render2d_test_util.h"

namespace {

using namespace r2dtest;

// The metrics slot of a font answers a four-float record whose address comes first, the font
// second and the character third; the stand-in's hook sees (character, record) as for the others.
uint64_t metrics_slot(u32 out, u32 font, u32 code, u32, u32 sp) {
    return ptr<ktest::FakeObject>(font)->hook(FONT_METRICS, code, out, 0, sp);
}

// A font whose glyphs are w x 10 pixels (w from the table, 8 by default) with advance w + 1, on
// pages of one format.
struct StandInFont {
    ktest::FakeObject obj{"font"};
    u32 table[ktest::FakeObject::SLOTS];
    std::map<u16, s32> widths;
    s32 format = 96;
    std::vector<u16> drawn;

    StandInFont() {
        for (int i = 0; i < ktest::FakeObject::SLOTS; i++) table[i] = ref<u32>(obj.vtable + 4 * u32(i));
        table[FONT_METRICS] = ktest::stub_of("glyph metrics", metrics_slot);
        obj.vtable = gaddr(table);
        obj.hook = [this](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
            switch (slot) {
                case FONT_KEY:
                    return 7;
                case FONT_METRICS: {
                    float* m = ptr<float>(b);
                    m[0] = 1.0f, m[1] = -10.0f, m[2] = float(width(u16(a))), m[3] = 10.0f;
                    return 0;
                }
                case FONT_PAGE_FORMAT:
                    return u32(format);
                case FONT_ADVANCE:
                    return fbits(float(width(u16(a)) + 1));
                case FONT_DRAW_GLYPH:
                    drawn.push_back(u16(b));
                    return 0;
                default:
                    return 0;
            }
        };
    }
    s32 width(u16 c) const {
        const auto it = widths.find(c);
        return it == widths.end() ? 8 : it->second;
    }
    u32 addr() { return obj.addr(); }
};

class GlyphCacheTest : public Renderer2DTest {
protected:
    StandInFont font;
    u32 cache = 0;
    void SetUp() override {
        Renderer2DTest::SetUp();
        f_003481ec(0, 0, 0, 0, sp());  // no text provider: no glyph scaling
        cache = obj().glyph_cache;
        ASSERT_NE(cache, 0u);
    }
    std::vector<u32> records(const std::u16string& text) {
        HeapVector out{};
        f_0034b440(cache, font.addr(), gaddr(text.data()), gaddr(text.data() + text.size()),
                   StackArgs(sp(), {gaddr(&out)}).sp);
        std::vector<u32> v;
        for (u32 p = out.begin; p < out.end; p += 4) v.push_back(ref<u32>(p));
        r2d::vec_free(out, sp());
        return v;
    }
    u32 page_count() { return r2d::vec_count(ref<GlyphCache>(cache).pages, sizeof(SharedPtr)); }
    u32 page(u32 i) { return ref<SharedPtr>(ref<GlyphCache>(cache).pages.begin + 8 * i).obj; }
    u32 page_image(u32 i) { return lo32(f_0036b0b8(ref<GlyphPage>(page(i)).texture, 0, 0, 0, sp())); }
    s32 image_width(u32 i) { return ref<Image2D>(page_image(i)).width; }
    s32 image_height(u32 i) { return ref<Image2D>(page_image(i)).height; }
};

TEST_F(GlyphCacheTest, EachCharacterIsDrawnOnceAndShared) {
    EXPECT_TRUE(records(u"").empty());
    EXPECT_TRUE(font.drawn.empty()) << "an empty text draws nothing";
    const auto v = records(u"abca");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], v[3]) << "the same character gives the same record";
    EXPECT_EQ(font.drawn, (std::vector<u16>{'a', 'b', 'c'}));
    const auto again = records(u"cab");
    EXPECT_EQ(again, (std::vector<u32>{v[2], v[0], v[1]}));
    EXPECT_EQ(font.drawn.size(), 3u) << "cached glyphs are not drawn again";
    const auto& g = ref<GlyphRecord>(v[1]);
    EXPECT_EQ(g.code, u'b');
    EXPECT_EQ(g.font, font.addr());
    EXPECT_FLOAT_EQ(g.advance, 9.0f);
    EXPECT_FLOAT_EQ(g.offset_x, 1.0f);
    EXPECT_FLOAT_EQ(g.offset_y, -10.0f);
    EXPECT_FLOAT_EQ(g.width, 8.0f);
    EXPECT_EQ(page_count(), 1u);
    EXPECT_EQ(image_width(0), 256);
    EXPECT_EQ(image_height(0), 256);
    // The v axis runs upwards: the top edge has the larger v.
    const float H = float(image_height(0)), W = float(image_width(0));
    EXPECT_GT(g.v0, g.v1);
    EXPECT_NEAR(g.v0 - g.v1, 10.0f / H, 1e-6);
    EXPECT_NEAR(g.u1 - g.u0, 8.0f / W, 1e-6);
    EXPECT_EQ(g.texture, ref<GlyphPage>(page(0)).texture);
}

TEST_F(GlyphCacheTest, PagesArePowersOfTwoAtLeastTheMinimumAndKeptApartByFormat) {
    font.widths['w'] = 299;  // padded: 300 x 11
    records(u"w");
    ASSERT_EQ(page_count(), 1u);
    EXPECT_EQ(image_width(0), 512);
    EXPECT_EQ(image_height(0), 256);
    font.format = 97;
    records(u"x");
    ASSERT_EQ(page_count(), 2u) << "another format never shares a page";
    EXPECT_EQ(ref<GlyphPage>(page(1)).format, 97);
    EXPECT_EQ(ref<Image2D>(page_image(1)).format & 0xFF, 97u);
    EXPECT_NE(ref<Image2D>(page_image(1)).format & 0x8000, 0u);
}

TEST_F(GlyphCacheTest, FullPagesAreRecycledOnlyWhenUnusedThisFrame) {
    // Glyphs of 256 x 11 with their padding: 23 rows fill a 256 x 256 page.
    font.widths['A'] = 255;
    font.widths['B'] = 255;
    std::u16string many;
    for (int i = 0; i < 23; i++) many += char16_t(0x100 + i);
    for (char16_t c : many) font.widths[c] = 255;
    records(many);
    ASSERT_EQ(page_count(), 1u);
    records(u"A");
    EXPECT_EQ(page_count(), 2u) << "the full page was used this frame: a new page";
    f_0034937c(cache, 0, 0, 0, sp());
    font.drawn.clear();
    records(u"A");
    EXPECT_TRUE(font.drawn.empty()) << "still cached on the second page";
    EXPECT_EQ(ref<GlyphPage>(page(0)).used, 0);
    records(u"B");
    EXPECT_EQ(page_count(), 2u) << "no new page: room on the second";
    f_0034937c(cache, 0, 0, 0, sp());
    std::u16string more;
    for (int i = 0; i < 22; i++) more += char16_t(0x200 + i);
    for (char16_t c : more) font.widths[c] = 255;
    font.drawn.clear();
    records(more);
    EXPECT_EQ(page_count(), 2u) << "the first page, unused this frame, was wiped and reused";
    font.drawn.clear();
    records(many.substr(0, 1));
    EXPECT_EQ(font.drawn.size(), 1u) << "a glyph of the wiped page is drawn again";
}

// Text that is new at every frame, a page full of it, for two hundred frames: the cache settles
// at one page (the last frame's page is wiped and used again), its glyph map holds only the
// glyphs of the frame that drew them, and each glyph is drawn once, when it is new.
TEST_F(GlyphCacheTest, NewTextAtEveryFrameSettlesOnOnePage) {
    constexpr int FRAMES = 200, PER_FRAME = 23;  // 23 glyphs of 256 x 11 fill a 256 x 256 page
    auto glyph_count = [&] {
        const u32 root = ref<GlyphCache>(cache).fonts.root;
        return root ? ref<FontMapNode>(root).glyphs.count : 0u;
    };
    for (int frame = 0; frame < FRAMES; frame++) {
        SCOPED_TRACE(frame);
        f_0034937c(cache, 0, 0, 0, sp());
        std::u16string text;
        for (int i = 0; i < PER_FRAME; i++) {
            const char16_t c = char16_t(0x1000 + frame * PER_FRAME + i);
            font.widths[c] = 255;
            text += c;
        }
        font.drawn.clear();
        const auto got = records(text);
        ASSERT_EQ(got.size(), size_t(PER_FRAME));
        for (u32 r : got) ASSERT_NE(r, 0u);
        EXPECT_EQ(font.drawn.size(), size_t(PER_FRAME)) << "each new glyph drawn once";
        EXPECT_EQ(page_count(), 1u);
        EXPECT_EQ(glyph_count(), u32(PER_FRAME)) << "the glyphs of wiped pages leave the map";
        if (page_count() != 1u || glyph_count() != u32(PER_FRAME)) break;
    }
    // The last frame's glyphs are still cached.
    font.drawn.clear();
    records(std::u16string(1, char16_t(0x1000 + (FRAMES - 1) * PER_FRAME)));
    EXPECT_TRUE(font.drawn.empty());
}

TEST_F(GlyphCacheTest, FlushDrawsEveryGlyphAgainIntoTheSameTextures) {
    const auto before = records(u"ab");
    const u32 texture = ref<GlyphRecord>(before[0]).texture;
    f_00349c08(cache, 0, 0, 0, sp());
    font.drawn.clear();
    const auto after = records(u"ab");
    EXPECT_EQ(font.drawn, (std::vector<u16>{'a', 'b'}));
    EXPECT_EQ(page_count(), 1u);
    EXPECT_EQ(ref<GlyphRecord>(after[0]).texture, texture);
}

// A page's image is blank when the page is made and again when it is wiped, in every format: the
// texels between and around the glyphs must not show what the memory held before.
TEST_F(GlyphCacheTest, PagesStartBlankAndAreWipedBlankInEveryFormat) {
    for (const s32 format : {FORMAT_ALPHA, FORMAT_LUMINANCE_ALPHA, 99 /* RGB */, FORMAT_RGBA}) {
        SCOPED_TRACE(format);
        font.format = format;
        records(std::u16string(1, char16_t(u'a' + format - FORMAT_ALPHA)));
        const u32 image = page_image(page_count() - 1);
        ASSERT_EQ(ref<Image2D>(image).format & 0xFF, u32(format));
        const u32 pixels = lo32(f_0036300c(image, 0, 0, 0, sp()));
        const u32 bytes = lo32(f_00363024(image, 0, 0, 0, sp()));
        ASSERT_NE(pixels, 0u);
        ASSERT_GE(bytes, 256u * 256u);
        const u8* p = ptr<u8>(pixels);
        EXPECT_EQ(std::count(p, p + bytes, 0), s64(bytes)) << "a new page";
        std::memset(ptr<u8>(pixels), 0xA5, bytes);
    }
    f_00349c08(cache, 0, 0, 0, sp());
    for (u32 i = 0; i < page_count(); i++) {
        const u32 image = page_image(i);
        const u8* p = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));
        const u32 bytes = lo32(f_00363024(image, 0, 0, 0, sp()));
        EXPECT_EQ(std::count(p, p + bytes, 0), s64(bytes)) << "page " << i << " after the flush";
    }
}

}  // namespace
