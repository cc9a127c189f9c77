// Page-described fonts: descriptions written by the stand-in writer loaded into faces, the glyph
// rectangles published to the page target, page positions and indices, lock-and-render with and
// without page images, texture coordinates, page loading through the target, kerning, clearing
// and registering through the registry.
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "described_test_util.h"

namespace {

using namespace dtest;

// One slot 7 call: the face and glyph code come as arguments, while the page and the four edges
// are read from a record of one address followed by four floats, at 0, 4, 8, 12 and 16.
struct Published {
    u32 face, code, page;
    float left, top, right, bottom;
};

// A page target that records the glyph entries handed to it (slot 7) and the pages added (14).
struct Target {
    ktest::FakeObject obj{"page target"};
    std::vector<Published> entries;
    std::vector<u32> added;
    // What slot 10 answers; a test sets it to 0 to play a target that refuses the image.
    u32 store_answer = 0x5100;
    u32 seen_stream = 0;
    Target() {
        // The hook captures this, so a Target has to stay where it was built.
        obj.hook = [this](u32 slot, u32 a, u32 b, u32 c, u32) -> u64 {
            if (slot == 7) {
                entries.push_back({a, b, ref<u32>(c), ref<float>(c + 4), ref<float>(c + 8),
                                   ref<float>(c + 12), ref<float>(c + 16)});
                return 1;
            }
            if (slot == 10) {
                // Noted during the call, because the page holds the image stream only while the
                // target is being asked and the field is 0 again afterwards.
                seen_stream = ref<u32>(a + page_at::IMAGE_STREAM);
                return store_answer;
            }
            if (slot == 14) {
                added.push_back(a);
                // Answers success only when the second argument is 1, so a caller passing another
                // value is told that the page was refused.
                return b == 1 ? 1 : 0;
            }
            return 0;
        };
    }
    u32 addr() { return obj.addr(); }
};

fontwriter::PageFont sample_font() {
    fontwriter::PageFont f;
    f.family = "Stand-in Pages";
    f.size = 20;
    f.style = "oblique";
    f.spacing = "proportional";
    // The values 0.25, 2.25, 4.25 and so on are exact in binary, so they can be compared for
    // equality after the trip through text, and each differs from its neighbours, which exposes a
    // shifted field.
    for (unsigned i = 0; i < f.metrics.size(); i++) f.metrics[i] = 2.0 * i + 0.25;
    // The columns are code, page, x, y, width, height, left bearing, top bearing and advance. 'C'
    // names page 5 and 'D' page -1, and neither page gets set in the test that loads this font.
    f.glyphs = {{'A', 0, 10, 40, 8, 12, 1, 11, 9},
                {'B', 1, 0, 12, 6, 12, -1, 12, 7},
                {'C', 5, 3, 3, 4, 4, 0, 4, 5},
                {'D', -1, 3, 3, 4, 4, 0, 4, 5}};
    f.kerning = {{'A', 'B', -1.5f, 0.25f}, {'B', 'A', 2, 0}};
    // Maps characters to glyph codes. Two characters share glyph 'A', so the mapping need not be
    // one to one.
    f.chars = {{'a', 'A'}, {'b', 'B'}, {'c', 'C'}, {0x416, 'A'}};
    return f;
}

TEST(PageDescribedFont, LoadsAndPublishesEveryGlyphOnAKnownPage) {
    PageFaceBox face;
    Target target;
    StandInPage p0(64, false), p1(32, false);
    // The order matters: the target goes first so that setting a page can notify it, and the pages
    // go before the load because glyph rectangles are published during the load, from the pages
    // known by then.
    vcall(face.addr(), 27, target.addr(), 0, 0, sp());
    f_003a12e0(face.addr(), 0, p0.addr(), 0, sp());
    f_003a12e0(face.addr(), 1, p1.addr(), 0, sp());
    EXPECT_EQ(target.added, (std::vector<u32>{p0.addr(), p1.addr()})) << "set page notifies the target";
    EXPECT_EQ(p0.refs(), 1);

    ASSERT_EQ(face.load(sample_font().build()), 1u);
    const PageFace& f = face.f();
    EXPECT_EQ(name_of(f.base.desc.family), u"Stand-in Pages");
    EXPECT_EQ(f.base.desc.style, 1);
    EXPECT_EQ(f.base.desc.fixedPitch, 0u);
    // The description's 13 metrics land from index 2 of the face's array on.
    for (unsigned i = 0; i < 13; i++) EXPECT_EQ(f.base.metrics[2 + i], float(2.0 * i + 0.25)) << i;
    EXPECT_EQ(f.glyphs.elementCount, 5u) << "four glyphs and 0xFFFE";

    ASSERT_EQ(target.entries.size(), 3u) << "glyphs on pages 5 and -1 name no page; 0xFFFE sits on page 0";
    for (const Published& e : target.entries) {
        EXPECT_EQ(e.face, face.addr());
        if (e.code == 'A') {
            const float s = 1.0f / 64;
            EXPECT_EQ(e.page, p0.addr());
            EXPECT_FLOAT_EQ(e.left, (10 + 1) * s);
            // A glyph is placed at x plus the left bearing and y minus the top bearing, and scaled
            // by one over the page size. 'A' runs from (11, 29) to (19, 41) on a 64-pixel page,
            // giving 11/64, 29/64, 19/64 and 41/64.
            EXPECT_FLOAT_EQ(e.top, (40 - 11) * s);
            EXPECT_FLOAT_EQ(e.right, (10 + 1 + 8) * s);
            EXPECT_FLOAT_EQ(e.bottom, (40 - 11 + 12) * s);
        } else if (e.code == 'B') {
            const float s = 1.0f / 32;
            EXPECT_EQ(e.page, p1.addr());
            // 0 plus a bearing of -1 lies left of the page, and the edge is passed on as it is,
            // not clamped to 0.
            EXPECT_FLOAT_EQ(e.left, -1 * s);
            EXPECT_FLOAT_EQ(e.top, 0.0f);
            EXPECT_FLOAT_EQ(e.right, 5 * s);
            EXPECT_FLOAT_EQ(e.bottom, 12 * s);
        } else {
            EXPECT_EQ(e.code, GLYPH_IGNORABLE);
        }
    }

    // Characters and kerning.
    const std::u16string text = u"ab\u0416cz";
    std::vector<u16> glyphs(text.size());
    // The answer counts all five characters, including 'z', which has no mapping and yields
    // GLYPH_MISSING in its place.
    EXPECT_EQ(lo32(vcall(face.addr(), 15, gaddr(text.data()), u32(text.size()), gaddr(glyphs.data()),
                         StackArgs(sp(), {0, 2, 1}).sp)),
              5u);
    EXPECT_EQ(glyphs, (std::vector<u16>{'A', 'B', 'A', 'C', GLYPH_MISSING}));
    float k[2];
    EXPECT_EQ(lo32(vcall(face.addr(), 18, 'A', 'B', gaddr(k), StackArgs(sp(), {0}).sp)), 1u);
    EXPECT_EQ(k[0], -1.5f);
    EXPECT_EQ(k[1], 0.25f);
    // The font also holds a pair (B, A) of 2 and 0, so getting -1.5 proves that the two codes were
    // swapped before the search.
    EXPECT_EQ(lo32(vcall(face.addr(), 18, 'B', 'A', gaddr(k), StackArgs(sp(), {1}).sp)), 1u);
    EXPECT_EQ(k[0], -1.5f) << "the swap flag looks up (A, B)";
    // A pair without kerning answers 0, which a caller must tell apart from a stored pair.
    EXPECT_EQ(lo32(vcall(face.addr(), 18, 'A', 'C', gaddr(k), StackArgs(sp(), {0}).sp)), 0u);

    // Loading again answers 1 without reading.
    fontwriter::PageFont other;
    other.family = "Other";
    other.glyphs = {{'Z', 0, 0, 0, 1, 1, 0, 1, 1}};
    EXPECT_EQ(face.load(other.build()), 1u);
    EXPECT_EQ(name_of(face.f().base.desc.family), u"Stand-in Pages");

    // Clearing empties everything and releases the pages.
    EXPECT_EQ(lo32(f_003914b0(face.addr(), 0, 0, 0, sp())), 1u);
    // The face held one reference to each page, and clearing gives both back; the page objects
    // themselves belong to the test.
    EXPECT_EQ(p0.refs(), 0);
    EXPECT_EQ(p1.refs(), 0);
    EXPECT_EQ(lo32(vcall(face.addr(), 28, 0, 0, 0, sp())), 0u);
    FaceDescription d;
    EXPECT_EQ(lo32(vcall(face.addr(), 12, gaddr(&d), 0, 0, sp())), 0u) << "no name: no description";
    // Destroyed by hand so that the allocator can be checked while the box still exists.
    face.destroy();
    EXPECT_EQ(face.allocator.live.load(), 0);
}

TEST(PageDescribedFont, PagePositionsAreTwelveBitFieldsAndIndicesASignedByte) {
    // Positions keep their low 12 bits and are sign-extended: 4095 reads back as -1, 2048 as
    // -2048, and 4096 + 5 as 5. The page index is a signed byte, so 127 works while 128 turns into
    // -128 and names no page. Index 3 fits the byte, but no page is set there.
    struct Case {
        int page, x, y;
        bool usable;
        int x_back, y_back;
    } cases[] = {{0, -2048, 2047, true, -2048, 2047},
                 {0, 2047, -2048, true, 2047, -2048},
                 {0, 4095, 2048, true, -1, -2048},
                 {0, 4096 + 5, -4096 - 7, true, 5, -7},
                 {127, 1, 2, true, 1, 2},
                 {128, 1, 2, false, 0, 0},
                 {-1, 1, 2, false, 0, 0},
                 {3, 1, 2, false, 0, 0}};
    for (const Case& c : cases) {
        PageFaceBox face;
        // A page size of 4096 is a power of two, so multiplying the scaled edges by 4096 gives
        // back the exact integers.
        StandInPage page(4096, false);
        // For the unusable cases the page sits at index 0, so the face does own a page and only
        // the glyph's index is to blame for the 0 answer.
        f_003a12e0(face.addr(), c.usable ? u32(c.page) : 0, page.addr(), 0, sp());
        fontwriter::PageFont f;
        f.glyphs = {{'g', c.page, c.x, c.y, 2, 2, 0, 0, 2}};
        ASSERT_EQ(face.load(f.build()), 1u);
        // The first element receives the page address as a 32-bit word, which is why it is read
        // through ref<u32>; the other four are the edges.
        float t[5] = {};
        const u32 has = lo32(f_00392410(face.addr(), 'g', gaddr(t), 0, sp()));
        EXPECT_EQ(has != 0, c.usable) << c.page << " " << c.x << " " << c.y;
        // The edges are compared only when the glyph was expected on a page and found there.
        if (!has || !c.usable) continue;
        EXPECT_EQ(ref<u32>(gaddr(t)), page.addr());
        EXPECT_EQ(t[1] * 4096, float(c.x_back)) << c.x;
        EXPECT_EQ(t[2] * 4096, float(c.y_back)) << c.y;
        EXPECT_EQ(t[3] * 4096, float(c.x_back + 2));
        EXPECT_EQ(t[4] * 4096, float(c.y_back + 2));
    }
}

TEST(PageDescribedFont, RenderPointsIntoLoadedPagesOnly) {
    PageFaceBox face;
    // Both pages are 32 pixels wide and differ only in whether they hold an image.
    StandInPage loaded(32, true), empty(32, false);
    f_003a12e0(face.addr(), 0, loaded.addr(), 0, sp());
    f_003a12e0(face.addr(), 1, empty.addr(), 0, sp());
    fontwriter::PageFont f;
    f.glyphs = {{'a', 0, 4, 10, 5, 6, 1, 2, 7},   // inside page 0
                {'b', 1, 4, 10, 5, 6, 1, 2, 7},   // page 1 holds no image
                {'c', 0, 30, 10, 5, 6, 1, 2, 7},  // runs off the right edge
                {'d', 0, 0, 1, 5, 6, 0, 2, 7},    // starts above the page
                {'e', 9, 0, 0, 5, 6, 0, 0, 7}};   // no such page
    ASSERT_EQ(face.load(f.build()), 1u);
    u32 bitmap = 0;
    // Slot 22 writes the address of a bitmap record into the variable, not the bitmap itself.
    ASSERT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 'a', 0, sp())), 1u);
    const GlyphBitmap& b = ref<GlyphBitmap>(bitmap);
    EXPECT_EQ(b.width, 5u);
    EXPECT_EQ(b.rows, 6u);
    EXPECT_EQ(b.metrics.advance, 7.0f);
    // Rows step by the whole page width at 4 bytes per pixel, because the bitmap points into the
    // page image instead of being a copy: 128 bytes, not 20.
    EXPECT_EQ(b.stride, 4u * 32);
    EXPECT_EQ(b.format, 32u);
    // Row 10 - 2 = 8 and column 4 + 1 = 5 give pixel 8 * 32 + 5 = 261 of the page.
    EXPECT_EQ(b.pixels, gaddr(&loaded.pixels[(10 - 2) * 32 + 4 + 1]));
    EXPECT_EQ(face.f().lock.count, 0) << "render releases the face lock";
    // For 'c' the right edge is 30 + 1 + 5 = 36, past 32, and for 'd' the top row is 1 - 2 = -1.
    // The reference b is still bound to the first answer's address, so these checks also need the
    // face to hand out the same record on each call.
    for (u16 code : {u16('b'), u16('c'), u16('d'), u16('e')}) {
        ASSERT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), code, 0, sp())), 1u) << char(code);
        EXPECT_EQ(b.pixels, 0u) << char(code) << ": no pointer outside a page image";
        EXPECT_EQ(b.width, 0u) << char(code);
        EXPECT_EQ(b.rows, 0u) << char(code);
        EXPECT_EQ(b.metrics.advance, 7.0f) << char(code) << ": the metrics still place the pen";
    }
    // A code the font does not have answers 0, unlike a known glyph without pixels, which answers
    // 1 with an empty bitmap.
    EXPECT_EQ(lo32(vcall(face.addr(), 22, gaddr(&bitmap), 'z', 0, sp())), 0u);
}

TEST(PageDescribedFont, LoadPageGoesThroughTheTargetOnlyWithProperty6) {
    Target target;
    StandInPage page(16, false);
    // Only compared when it comes back through slot 10; the target's hook does not read from it.
    u32 image_stream = 0x1234;
    {
        PageFaceBox face;
        vcall(face.addr(), 27, target.addr(), 0, 0, sp());
        f_003a12e0(face.addr(), 0, page.addr(), 0, sp());
        // Filled with other values beforehand, so that the 32 and the 0 found afterwards must have
        // been written by the call.
        ref<u32>(page.addr() + page_at::FORMAT) = 8;
        ref<u32>(page.addr() + page_at::STORE) = 99;
        EXPECT_EQ(lo32(vcall(face.addr(), 32, image_stream, 0, 0, sp())), 1u);
        EXPECT_EQ(ref<u32>(page.addr() + page_at::FORMAT), 32u);
        EXPECT_EQ(ref<u32>(page.addr() + page_at::STORE), 0u);
        EXPECT_EQ(target.seen_stream, 0u) << "without property 6 no image is read";
        EXPECT_EQ(lo32(vcall(face.addr(), 32, image_stream, 1, 0, sp())), 0u) << "no page 1";
    }
    // The first round has the target accept the image, the second has it refuse with 0.
    for (u32 answer : {0x5100u, 0u}) {
        PageFaceBox face;
        target.store_answer = answer;
        target.added.clear();
        // Slot 9 sets property 6 to 1 and has to come before slot 32, which otherwise succeeds
        // without asking the target for an image.
        vcall(face.addr(), 9, 6, 1, 0, sp());
        vcall(face.addr(), 27, target.addr(), 0, 0, sp());
        f_003a12e0(face.addr(), 0, page.addr(), 0, sp());
        EXPECT_EQ(lo32(vcall(face.addr(), 32, image_stream, 0, 0, sp())), answer ? 1u : 0u);
        EXPECT_EQ(target.seen_stream, image_stream) << "the image Stream is parked at 52 for the target";
        EXPECT_EQ(ref<u32>(page.addr() + page_at::IMAGE_STREAM), 0u);
        // The target's answer is stored in the page even when it is 0, and that 0 is what makes
        // the call fail.
        EXPECT_EQ(ref<u32>(page.addr() + page_at::STORE), answer);
        // One addition comes from setting the page; the second follows only when the image was
        // accepted.
        EXPECT_EQ(target.added.size(), answer ? 2u : 1u);
    }
}

TEST(PageDescribedFont, OpenWithoutDescriptionOrWithARefusedPageFails) {
    PageFaceBox face;
    u32 none[1] = {0};
    // A null description stream fails, and so does a list of length 0 on the next line.
    EXPECT_EQ(lo32(vcall(face.addr(), 25, gaddr(none), 1, 0, sp())), 0u);
    EXPECT_EQ(lo32(vcall(face.addr(), 25, gaddr(none), 0, 0, sp())), 0u);
    fontwriter::PageFont f;
    f.glyphs = {{'a', 0, 0, 0, 1, 1, 0, 1, 1}};
    const u32 result = with_stream(f.build(), [&](u32 s) {
        // The first stream is the description and the second the image of page 0. The glyph names
        // page 0, but the description has no page line, so the image has nowhere to go and the
        // whole open fails.
        u32 streams[2] = {s, s};  // a page image for page 0, which the description does not define
        return lo32(vcall(face.addr(), 25, gaddr(streams), 2, 0, sp()));
    });
    EXPECT_EQ(result, 0u);
}

TEST(PageDescribedFont, LongAndDamagedLinesAreSkipped) {
    PageFaceBox face;
    fontwriter::PageFont f;
    f.glyphs = {{'a', 0, 0, 0, 1, 1, 0, 1, 1}};
    // Each entry tests one parsing rule: an overlong name, a malformed glyph between two good
    // ones, a trailing comma that continues the list on the next line, a key without a colon, a
    // value without its blank, and a number followed by a letter.
    f.extra = {"family: " + std::string(2000, 'L'),
               "glyphs: 2 98 0 0 0 1 1 0 1 1, 99 oops,",
               "100 0 0 0 1 1 0 1 1",
               "kerning 1 2 3 4",
               "chars:nospace",
               "weight: 650x"};
    ASSERT_EQ(face.load(f.build()), 1u);
    // The name is cut to 31 characters rather than dropped.
    EXPECT_EQ(name_of(face.f().base.desc.family).size(), 31u);
    textengine::GlyphMetrics m;
    EXPECT_EQ(lo32(vcall(face.addr(), 14, 98, gaddr(&m), 0, sp())), 1u);
    // The malformed entry is skipped alone: 98 before it and 100 after it are both present.
    EXPECT_EQ(lo32(vcall(face.addr(), 14, 99, gaddr(&m), 0, sp())), 0u);
    EXPECT_EQ(lo32(vcall(face.addr(), 14, 100, gaddr(&m), 0, sp())), 1u) << "the list went on after a comma";
    // The number is read up to the first character that does not belong to it.
    EXPECT_EQ(face.f().base.desc.weight, 650.0f);
}

TEST(PageDescribedFont, RegistryRegistersNamedDescriptions) {
    Registry g;
    fontwriter::PageFont named;
    named.glyphs = {{'a', 0, 0, 0, 1, 1, 0, 1, 1}};
    fontwriter::PageFont unnamed = named;
    // Copied from the named font and differing only in its empty family, so the name alone decides
    // whether the description is registered.
    unnamed.family = "";
    // Both go into the same registry, and the pointer tells which of the two answers to expect.
    for (const auto* font : {&named, &unnamed}) {
        const Bytes b = bytes_of(font->build());
        const u32 s = memory_stream(b);
        const u32 added = lo32(f_003a6714(g.addr(), s, KIND_PAGE, 0, sp()));
        vcall(s, 3, 0, 0, 0, sp());
        EXPECT_EQ(added, font == &named ? 1u : 0u);
    }
    const std::vector<FaceDescription> listed = g.list();
    ASSERT_EQ(listed.size(), 1u);
    // The family is the default of PageFont, since the test sets none.
    EXPECT_EQ(name_of(listed[0].family), u"Stand-in Sans");
}

TEST(PageDescribedFont, PageLinesBuildPagesWithSizeScaleAndFileName) {
    PageFaceBox face;
    fontwriter::PageFont f;
    // The first name contains a blank, so the file name must be everything after the third blank
    // and not just the next word.
    f.pages = {{256, "first page.raw"}, {128, "dir/second.raw"}};
    f.glyphs = {{'a', 1, 2, 3, 1, 1, 0, 1, 1}};
    f.extra = {"page9: 9 64"};  // fewer than three blanks: no file name
    ASSERT_EQ(face.load(f.build()), 1u);
    // The line numbered 9 counts as the third page and is found at index 2 below: pages are
    // appended in the order of their lines, not placed by the number written there.
    ASSERT_EQ(lo32(vcall(face.addr(), 28, 0, 0, 0, sp())), 3u);
    const char16_t* names[] = {u"first page.raw", u"dir/second.raw", u""};
    const u32 sizes[] = {256, 128, 64};
    for (u32 i = 0; i < 3; i++) {
        const u32 page = lo32(vcall(face.addr(), 29, i, 0, 0, sp()));
        ASSERT_NE(page, 0u);
        EXPECT_EQ(ref<u32>(page + page_at::SIZE), sizes[i]);
        // Exact comparison works because the sizes are powers of two.
        EXPECT_EQ(ref<float>(page + page_at::SCALE), 1.0f / float(sizes[i]));
        // The name is kept as a begin and an end address. Their distance is in bytes, so it is
        // halved to count 16-bit characters, and an absent name gives equal addresses and an empty
        // string.
        const u32 begin = ref<u32>(page + page_at::NAME), end = ref<u32>(page + page_at::NAME + 4);
        EXPECT_EQ(std::u16string(ptr<char16_t>(begin), (end - begin) / 2), names[i]);
    }
    EXPECT_EQ(lo32(vcall(face.addr(), 29, 3, 0, 0, sp())), 0u);
    // -1 becomes 0xFFFFFFFF, which must be refused like any other index past the end.
    EXPECT_EQ(lo32(vcall(face.addr(), 29, u32(-1), 0, 0, sp())), 0u);
}

// A platform file for reading a path, as the registry opens font files.
u32 open_read(const std::string& path, u32 allocator) {
    const u32 file = lo32(f_0027e8e8(172, 0, 0, 0, sp()));
    // Each byte is widened on its own, which is right only for ASCII paths.
    const std::u16string wide(path.begin(), path.end());
    f_0027b2c8(file, gaddr(wide.c_str()), 0, 0, sp());
    // The allocator goes into the last word of the 172-byte object, before the file is opened.
    ref<u32>(file + 168) = allocator;
    vcall(file, 2, 0, 0, 0, sp());
    // A failed open is reported but the file is still returned, so the caller has to finish it
    // through slot 3 either way.
    EXPECT_EQ(lo32(vcall(file, 20, 1, 6, 1, StackArgs(sp(), {0}).sp)), 1u) << path;
    return file;
}

// The page images of a face open next to a description read from a file when the first page
// names no directory (every page then gets the description's directory); otherwise, and for a
// description not read from a file, as written. A page whose file does not open is skipped.
TEST(PageDescribedFont, PageImagesOpenNextToTheDescriptionFileOrAsWritten) {
    cvtest::TempDir dir;
    // Ends with a slash, so adding a name gives a full path that does not depend on the current
    // directory.
    const std::string d = dir.path() + "/";
    ASSERT_EQ(::mkdir((d + "sub").c_str(), 0755), 0);
    // "missing.raw" from the first case is not created, which gives that case a page whose image
    // cannot be opened.
    for (const char* name : {"p0.raw", "sub/p1.raw"}) cvtest::write_bytes(d + name, {1, 2, 3, 4});
    // The last member lists the paths expected to reach the target, in page order; a page that
    // does not open leaves no entry.
    struct Case {
        bool from_file;
        std::vector<std::string> pages;
        std::vector<std::string> opened;
    } cases[] = {
        {true, {"p0.raw", "sub/p1.raw", "missing.raw"}, {d + "p0.raw", d + "sub/p1.raw"}},
        {true, {d + "sub/p1.raw", "p0.raw"}, {d + "sub/p1.raw"}},  // "p0.raw" is not next to the cwd
        {false, {d + "p0.raw", "p0.raw"}, {d + "p0.raw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages[0] + (c.from_file ? " from a file" : " from memory"));
        fontwriter::PageFont f;
        f.glyphs = {{'a', 0, 0, 0, 1, 1, 0, 1, 1}};
        for (const std::string& page : c.pages) f.pages.push_back({16, page});
        const std::string text = f.build();
        cvtest::write_bytes(d + "font.txt", std::vector<u8>(text.begin(), text.end()));

        Target target;
        std::vector<std::string> opened;
        // A copy taken before the hook is replaced, since the new hook ends by calling the old
        // one; a reference would make it call itself without end.
        const auto recorded = target.obj.hook;
        target.obj.hook = [&](u32 slot, u32 a, u32 b, u32 cc, u32 e) -> u64 {
            if (slot == 10) {
                char path[512] = {};
                // The path has to be asked for here, inside slot 10, because the page holds its
                // image stream only during this call.
                vcall(ref<u32>(a + page_at::IMAGE_STREAM), 19, gaddr(path), sizeof path, 0, sp());
                opened.push_back(path);
            }
            return recorded(slot, a, b, cc, e);
        };
        PageFaceBox face;
        // Without property 6 no image would be opened and the list would stay empty.
        vcall(face.addr(), 9, 6, 1, 0, sp());
        vcall(face.addr(), 27, target.addr(), 0, 0, sp());
        const u32 stream = c.from_file ? open_read(d + "font.txt", face.allocator.addr()) : 0;
        if (stream) {
            u32 streams[1] = {stream};
            ASSERT_EQ(lo32(vcall(face.addr(), 25, gaddr(streams), 1, 0, sp())), 1u);
            // Takes the description's stream as well, since its path supplies the directory for
            // the page names; that is why the stream is closed only afterwards.
            textengine::load_page_images(face.addr(), stream, sp());
            vcall(stream, 3, 0, 0, 0, sp());
        } else {
            with_stream(text, [&](u32 s) {
                u32 streams[1] = {s};
                EXPECT_EQ(lo32(vcall(face.addr(), 25, gaddr(streams), 1, 0, sp())), 1u);
                // The same two calls as above, but a memory stream brings no directory, so the
                // names are used as written.
                textengine::load_page_images(face.addr(), s, sp());
                return 0u;
            });
        }
        EXPECT_EQ(opened, c.opened);
        // No page is set by hand in this test, so the additions come only from images that were
        // opened and accepted.
        EXPECT_EQ(target.added.size(), c.opened.size()) << "each opened page was added to the target";
    }
}

}  // namespace
