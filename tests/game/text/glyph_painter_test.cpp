// The glyph painter and its work canvases: resizing and clearing canvases (with refused and
// impossible sizes), the painter's defaults, canvas set-up and glyph placement, plain glyph
// drawing to exact pixels, the program interpreter and its listener, runs over a real face, and
// the release of the shared canvases.
#include <array>

#include "painter_test_util.h"

namespace {

using namespace ptest;
using GlyphMetrics = textengine::GlyphMetrics;

// ---- canvases ----

TEST(WorkCanvases, ResizeGrowsReusesAndRefusesSizesItCannotHold) {
    TestAllocator a;
    for (u32 bpp : {1u, 4u}) {
        SCOPED_TRACE(bpp);
        // The bytes-per-pixel value picks the resize entry point, one for single-byte canvases and
        // one for four-byte canvases. Both answer 1 when the canvas has pixels afterwards and 0
        // when it has none.
        const auto resize = [&](WorkCanvas& c, s32 w, s32 h) {
            return lo32((bpp == 1 ? f_0038df04 : f_0038de68)(gaddr(&c), u32(w), u32(h), 0, sp()));
        };
        WorkCanvas c{};
        c.allocator = a.addr();
        // The allocator lives across both passes of the loop, so its counters do not start from
        // zero on the second pass. The checks below compare against these snapshots.
        const int allocations = a.allocations, frees = a.frees;

        EXPECT_EQ(resize(c, 10, 6), 1u);
        EXPECT_EQ(a.last_size, 60 * bpp);
        EXPECT_EQ(c.width, 10);
        EXPECT_EQ(c.height, 6);
        EXPECT_EQ(c.stride, s32(10 * bpp));
        const u32 first = c.pixels;

        // 5 x 4 is 20 pixels and fits in the 60 already held, so the block stays. The stride is
        // still recomputed from the new width, so rows get packed anew and old pixel positions no
        // longer hold.
        EXPECT_EQ(resize(c, 5, 4), 1u) << "a smaller size reuses the block";
        EXPECT_EQ(c.pixels, first);
        EXPECT_EQ(a.allocations, allocations + 1);
        EXPECT_EQ(c.stride, s32(5 * bpp));

        // 66 pixels against a capacity of 60: one more allocation and one more free, so the canvas
        // never keeps two blocks.
        EXPECT_EQ(resize(c, 11, 6), 1u) << "a larger size takes a new block";
        EXPECT_EQ(a.allocations, allocations + 2);
        EXPECT_EQ(a.frees, frees + 1);
        EXPECT_EQ(a.last_size, 66 * bpp);

        // 30 x 30 needs 900 bytes even at one byte per pixel, so both passes hit the limit. The
        // canvas keeps the asked width and height without pixels, which means a non-zero size does
        // not prove there is memory to draw into.
        a.refuse_above = 100;
        EXPECT_EQ(resize(c, 30, 30), 0u) << "a refused block leaves no pixels";
        EXPECT_EQ(c.pixels, 0u);
        EXPECT_EQ(c.width, 30);
        EXPECT_EQ(c.height, 30);
        EXPECT_EQ(a.live, 0) << "the old block went back";
        a.refuse_above = ~0u;
        // 9 pixels would fit in the old 66-pixel block. This succeeds only if the refusal also
        // forgot the old capacity; otherwise the resize would count on a block that has already
        // gone back.
        EXPECT_EQ(resize(c, 3, 3), 1u) << "after a refusal a later size is asked for again";
        EXPECT_NE(c.pixels, 0u);

        // Sizes that cannot be represented never reach the allocator.
        const int before = a.allocations;
        // 70000 x 70000 is 4,900,000,000, which wraps to 605,032,704 in 32 bits and would pass for
        // a real size. 0x7FFFFFFF x 2 still fits an unsigned 32-bit value but not a signed one.
        // Unlike a refused block, these sizes also reset width and height to 0.
        for (auto [w, h] : {std::pair{-1, 5}, {5, -1}, {70000, 70000}, {0x7FFFFFFF, 2}}) {
            EXPECT_EQ(resize(c, w, h), 0u) << w << " x " << h;
            EXPECT_EQ(c.pixels, 0u);
            EXPECT_EQ(c.width, 0);
            EXPECT_EQ(c.height, 0);
        }
        EXPECT_EQ(a.allocations, before);
        // The 3 x 3 block was given back at the first impossible size, so nothing is carried into
        // the next pass.
        EXPECT_EQ(a.live, 0);
    }
}

TEST(WorkCanvases, ClearZeroesEveryRowAndSkipsACanvasWithoutPixels) {
    TestAllocator a;
    WorkCanvas c{};
    c.allocator = a.addr();
    f_0038de68(gaddr(&c), 7, 5, 0, sp());
    std::memset(ptr<void>(c.pixels), 0xAB, 7 * 5 * 4);
    // Shrinking from 35 to 24 pixels reuses the block, so the 0xAB filling is still there to be
    // cleared. Pixel 24, read further down, lies past the new size but inside the old block.
    f_0038de68(gaddr(&c), 6, 4, 0, sp());
    f_0038ef64(gaddr(&c), 0, 0, 0, sp());
    for (s32 i = 0; i < 6 * 4; i++) EXPECT_EQ(ptr<u32>(c.pixels)[i], 0u) << i;
    EXPECT_EQ(ptr<u32>(c.pixels)[6 * 4], 0xABABABABu) << "only width x height pixels are cleared";

    // 2500 pixels exceed the 35 the block holds, so the resize must ask the allocator and gets
    // refused. That leaves a canvas with a size but a null pixel address.
    a.refuse_above = 0;
    f_0038de68(gaddr(&c), 50, 50, 0, sp());
    f_0038ef64(gaddr(&c), 0, 0, 0, sp());  // no pixels: nothing to write
    EXPECT_EQ(c.pixels, 0u);
}

TEST(WorkCanvases, ReleaseFreesThroughEachCanvasAllocatorAndZeroesTheRecords) {
    canvases_on_test_allocator();
    TestAllocator& a = canvas_allocator();
    f_0038df04(canvas_addr(COVERAGE_CANVAS), 8, 8, 0, sp());
    f_0038de68(canvas_addr(COLOUR_CANVAS), 8, 8, 0, sp());
    f_0038de68(canvas_addr(SUM_CANVAS), 8, 8, 0, sp());
    EXPECT_EQ(a.live, 3);
    f_0039a9e0(0, 0, 0, 0, sp());
    EXPECT_EQ(a.live, 0);
    for (u32 off : {COVERAGE_CANVAS, COLOUR_CANVAS, SUM_CANVAS}) {
        const WorkCanvas& c = canvas_at(off);
        // The fields are OR-ed together, so the result is 0 only if each of them is 0. The
        // allocator is cleared as well, while the start-up in the next test puts the process
        // default there.
        EXPECT_EQ(c.pixels | u32(c.width) | u32(c.height) | u32(c.stride) | c.capacity | c.allocator, 0u);
    }
}

TEST(WorkCanvases, TheModuleStartsWithEmptyCanvasesAndTearsThemDownAtExit) {
    canvases_on_test_allocator();
    f_0038df04(canvas_addr(COVERAGE_CANVAS), 4, 4, 0, sp());
    // A non-zero owner gives the zero check after start-up something to detect.
    glyph_canvases().owner = 0x1234;
    canvases_on_test_allocator();  // what the start-up finds is released first here
    f_0039a5dc(0, 0, 0, 0, sp());
    const u32 fallback = lo32(f_00350930(0, 0, 0, 0, sp()));
    for (u32 off : {COVERAGE_CANVAS, COLOUR_CANVAS, SUM_CANVAS}) {
        const WorkCanvas& c = canvas_at(off);
        EXPECT_EQ(c.allocator, fallback);
        EXPECT_EQ(c.pixels | u32(c.width) | u32(c.height) | u32(c.stride), 0u);
    }
    EXPECT_EQ(glyph_canvases().owner, 0u);
    // The lock works after start-up.
    f_00288a54(gaddr(&glyph_canvases().lock), 0, 0, 0, sp());
    f_00288aa4(gaddr(&glyph_canvases().lock), 0, 0, 0, sp());

    // Exit teardown of a canvas set: every block back to its allocator, the records zeroed.
    TestAllocator a;
    // A local set takes the teardown, so the shared canvases keep the state that start-up just
    // gave them.
    GlyphCanvasSet set{};
    f_002941a8(gaddr(&set.lock), 0, 0, 0, sp());
    for (u32 off : {COVERAGE_CANVAS, COLOUR_CANVAS, SUM_CANVAS}) {
        ref<WorkCanvas>(gaddr(set.canvases) + off).allocator = a.addr();
        f_0038de68(gaddr(set.canvases) + off, 3, 3, 0, sp());
    }
    ASSERT_EQ(a.live, 3);
    f_0039a910(gaddr(&set), 0, 0, 0, sp());
    EXPECT_EQ(a.live, 0);
    // Checking raw bytes covers every field of the three records, the allocator included, without
    // naming them.
    for (u8 b : set.canvases) ASSERT_EQ(b, 0);
}

// ---- the painter ----

TEST(GlyphPainter, ConstructionSetsTheDefaultsAndCountsTheParameterBlock) {
    TestAllocator a;
    // The painters in this test are plain byte arrays that are never torn down. The count is saved
    // here and put back at the end so that other tests do not see the two extra blocks.
    const s32 live = g_live_painter_blocks;
    alignas(8) u8 block[PAINTER_SIZE];
    // The filling makes a field that construction forgets show up as 0x5A bytes rather than as an
    // accidental zero.
    std::memset(block, 0x5A, sizeof block);
    f_003996d4(gaddr(block), a.addr(), 0, 0, sp());
    const GlyphPainter& p = ref<GlyphPainter>(gaddr(block));
    EXPECT_EQ(g_live_painter_blocks, live + 1);
    EXPECT_EQ(p.allocator, a.addr());
    EXPECT_EQ(p.threshold, 2);
    EXPECT_EQ(p.colour, 0xFF000000u);
    EXPECT_EQ(p.offsetX | p.offsetY | p.shiftX | p.shiftY | p.extraAdvance | p.extraHeight, 0);
    EXPECT_EQ(p.marginCap, 12);
    EXPECT_EQ(p.border, 12);
    EXPECT_EQ(p.grey, 1);
    EXPECT_EQ(p.kernelShape, 0);
    EXPECT_EQ(p.kernelSize, 3);
    EXPECT_EQ(p.target, 1);
    EXPECT_EQ(p.listenerWord, 3);
    EXPECT_EQ(p.length, 0u);
    EXPECT_EQ(p.cursor, gaddr(p.program));
    EXPECT_EQ(p.face, 0u);
    EXPECT_EQ(p.glyph, 0xFFFF);
    EXPECT_EQ(p.kernel[0], KERNEL_END);
    EXPECT_EQ(p.coverageClean, 1);
    EXPECT_EQ(p.colourClean, 1);
    // This sentinel marks a painter whose canvases have not been prepared yet; the first render
    // replaces it with a real origin.
    EXPECT_EQ(p.originX, NOT_SET_UP);
    EXPECT_EQ(p.originY, NOT_SET_UP);
    EXPECT_EQ(p.x0 | p.y0 | p.x1 | p.y1 | p.spread, 0);
    EXPECT_EQ(p.listener | p.userWord, 0u);
    EXPECT_EQ(p.renderMode, 0);

    // Without an allocator the painter takes the process default.
    alignas(8) u8 other[PAINTER_SIZE];
    f_003996d4(gaddr(other), 0, 0, 0, sp());
    EXPECT_EQ(ref<GlyphPainter>(gaddr(other)).allocator, lo32(f_00350930(0, 0, 0, 0, sp())));
    g_live_painter_blocks = live;
}

TEST(GlyphPainter, SetUpSizesClearsAndCentresTheGlyph) {
    canvases_on_test_allocator();
    // A larger glyph comes first so that its canvas memory, filled with 0x77, is big enough to be
    // reused for the smaller one. The zero checks below then prove that set-up clears, not just
    // that fresh memory happened to be zero.
    FakeFace big;
    big.hold(grey_bitmap(9, 9, std::vector<u8>(81, 200), 0, 9));
    std::memset(ptr<void>(coverage().pixels), 0x77, size_t(coverage().width * coverage().height));
    std::memset(ptr<void>(colour().pixels), 0x77, size_t(colour().stride * colour().height));

    FakeFace g;
    g.hold(grey_bitmap(5, 3, std::vector<u8>(15, 255), 1, 2));
    // The size is the glyph plus the default border of 12 on both sides: 5 + 24 = 29 and 3 + 24 =
    // 27. The bearings have no part in it.
    EXPECT_EQ(coverage().width, 29);
    EXPECT_EQ(coverage().height, 27);
    EXPECT_EQ(coverage().stride, 29);
    EXPECT_EQ(colour().width, 29);
    EXPECT_EQ(colour().height, 27);
    EXPECT_EQ(colour().stride, 4 * 29);
    for (s32 y = 0; y < 27; y++)
        for (s32 x = 0; x < 29; x++) {
            ASSERT_EQ(cov_at(x, y), 0) << x << "," << y;
            ASSERT_EQ(col_at(x, y), 0u) << x << "," << y;
        }
    EXPECT_EQ(g.p().coverageClean, 1);
    EXPECT_EQ(g.p().colourClean, 1);
    // The box stays at the sentinel until something is drawn, and the first draw then lowers it to
    // the glyph's corner.
    EXPECT_EQ(g.p().x0, NOT_SET_UP);
    EXPECT_EQ(g.p().y0, NOT_SET_UP);

    // Drawn at offset (0, 0) the glyph sits with the border on every side.
    f_0039b910(g.painter_addr(), 0, 0, 0, sp());
    // The origin cancels the bearings. With left 1 and top 2 it is (11, 14), so the corner falls
    // on 11 + 1 = 12 and 14 - 2 = 12.
    EXPECT_EQ(g.p().x0, 12);
    EXPECT_EQ(g.p().y0, 12);
    EXPECT_EQ(g.p().x1, 29 - 12);
    EXPECT_EQ(g.p().y1, 27 - 12);
}

// One draw case: glyph, offset, what is in the canvas before, the expected canvas after.
TEST(GlyphPainter, DrawCopiesScreensAndSetsBitsToExactPixels) {
    canvases_on_test_allocator();
    // The values include 0, 1 and 255, the edges where drawing switches between leaving a pixel,
    // blending it and setting it to full.
    const Bitmap grey = grey_bitmap(4, 3, {0, 10, 128, 255, 60, 0, 255, 1, 200, 90, 30, 255}, 0, 3);
    Bitmap bits;
    // Ten pixels do not fill two bytes, so each row carries six padding bits that must not reach
    // the canvas.
    bits.grey = false, bits.width = 10, bits.rows = 2, bits.pitch = 2, bits.top = 2;
    bits.bytes = {0xA5, 0x40, 0x01, 0x80};

    struct Case {
        const char* name;
        Bitmap glyph;
        s32 dx, dy;
        bool dirty;  // a first draw of the grey glyph at (0, 0) precedes
    };
    // The origin is (12, 15) and the canvas 28 x 27. Offset 14 starts the glyph at column 26, so
    // its last two columns are cut. Offset 13 down starts it at row 25, so its last row is cut.
    const Case cases[] = {
        {"grey onto a clean canvas", grey, 0, 0, false}, {"grey over itself, shifted", grey, 1, 1, true},
        {"bits over grey", bits, -1, 0, true},           {"clipped on the right", grey, 14, 0, false},
        {"clipped at the bottom", grey, 0, 13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFace f;
        f.hold(grey);  // same canvas size for every case: 28 x 27
        ASSERT_EQ(coverage().width, 28);
        Grey expect(coverage().width, coverage().height);
        const s32 ox = f.p().originX, oy = f.p().originY;
        // This models the draw independently. On a clean canvas, values are copied as they are,
        // zeros included. On a used one, 0 leaves the pixel alone, 255 or a set bit fills it, and
        // other grey values are screened. In the shifted case, pixel (13, 14) holds 90 and
        // receives 60, so screen_ref(90, 60) is expected.
        const auto paint = [&](const Bitmap& b, s32 dx, s32 dy, bool clean) {
            const s32 x = ox + dx + b.left, y = oy + dy - b.top;
            for (s32 r = 0; r < b.rows; r++)
                for (s32 i = 0; i < b.width; i++) {
                    // Only the right and bottom edges are tested, because each case starts inside
                    // the canvas; the smallest column used is 11.
                    if (x + i >= expect.w || y + r >= expect.h) continue;
                    u8& d = expect.at(x + i, y + r);
                    const u8 s = b.value(i, r);
                    if (clean)
                        d = s;
                    else if (s)
                        d = s == 255 ? 255 : (b.grey ? screen_ref(d, s) : 255);
                }
        };
        if (c.dirty) {
            f_0039b910(f.painter_addr(), 0, 0, 0, sp());
            paint(grey, 0, 0, true);
        }
        // Passing false swaps the glyph without a new set-up, so canvas, origin and box survive
        // and the second glyph lands on top of the first.
        f.hold(c.glyph, false);
        f.p().offsetX = c.dx, f.p().offsetY = c.dy;
        // The corner is read before the draw because drawing takes the minimum of it and the new
        // glyph's position. In the clean cases it is still the sentinel.
        const s32 x0 = f.p().x0, y0 = f.p().y0;
        f_0039b910(f.painter_addr(), 0, 0, 0, sp());
        paint(c.glyph, c.dx, c.dy, !c.dirty);
        for (s32 y = 0; y < expect.h; y++)
            for (s32 x = 0; x < expect.w; x++) ASSERT_EQ(cov_at(x, y), expect.at(x, y)) << x << "," << y;
        const s32 gx = ox + c.dx + c.glyph.left, gy = oy + c.dy - c.glyph.top;
        EXPECT_EQ(f.p().x0, std::min(x0, gx));
        EXPECT_EQ(f.p().y0, std::min(y0, gy));
        // No maximum is needed here. A preceding draw ends at column 16, and the dirty cases end
        // at 17, 21 and 16.
        EXPECT_EQ(f.p().x1, gx + c.glyph.width) << "the box includes the clipped part";
        // The cleared flag is what moves the next draw from copying to blending.
        EXPECT_EQ(f.p().coverageClean, 0);
    }
}

TEST(GlyphPainter, AGlyphStartingOutsideIsNotDrawnButWidensTheBox) {
    canvases_on_test_allocator();
    FakeFace f;
    f.hold(grey_bitmap(3, 3, std::vector<u8>(9, 255), 0, 3));
    // The 3 x 3 glyph normally sits at (12, 12). An offset of -20 puts its corner at -8 and 40
    // puts it at 52, both fully off the 27-pixel canvas, once per side.
    for (auto [dx, dy] : {std::pair{-20, 0}, {0, -20}, {40, 0}, {0, 40}}) {
        // Holding the glyph again runs set-up, so each offset starts from a cleared canvas and an
        // unset box corner.
        f.hold(f.bitmap);
        f.p().x1 = f.p().y1 = 0;
        f.p().offsetX = dx, f.p().offsetY = dy;
        f_0039b910(f.painter_addr(), 0, 0, 0, sp());
        for (s32 i = 0; i < coverage().width * coverage().height; i++)
            ASSERT_EQ(ptr<u8>(coverage().pixels)[i], 0) << dx << "," << dy;
        EXPECT_EQ(f.p().x0, f.p().originX + dx);
        EXPECT_EQ(f.p().y0, f.p().originY + dy - 3);
        // For -20 the glyph ends at 12 - 20 + 3 = -5, and the zero written above wins; for 40 it
        // ends at 55.
        EXPECT_EQ(f.p().x1, std::max(0, f.p().originX + dx + 3)) << "the box only grows";
        EXPECT_EQ(f.p().y1, std::max(0, f.p().originY + dy)) << "the box only grows";
    }
}

TEST(GlyphPainter, DrawingIntoCanvasesWithoutPixelsWritesNothing) {
    canvases_on_test_allocator();
    // The limit must be in place before the glyph is held, because set-up is what asks for the
    // canvas memory.
    canvas_allocator().refuse_above = 0;
    FakeFace f;
    f.hold(grey_bitmap(3, 3, std::vector<u8>(9, 255), 0, 3));
    EXPECT_EQ(coverage().pixels, 0u);
    EXPECT_EQ(coverage().width, 27) << "the size is kept";
    f_0039b910(f.painter_addr(), 0, 0, 0, sp());
    // The steps from here on are called directly and not through a program, so each one meets the
    // null pixel addresses by itself.
    f.p().kernelShape = 1, f.p().kernelSize = 5;
    f_0039bbc8(f.painter_addr(), 0, 0, 0, sp());
    f_0038d7c4(f.painter_addr(), 0, 0, 0, sp());
    f_003900d8(f.painter_addr(), fbits(2.0f), fbits(1.0f), 2, sp());
    f_0038d6a0(f.painter_addr(), 1, 0, 0, sp());
    EXPECT_EQ(coverage().pixels | colour().pixels | sums().pixels, 0u);
    // The canvas allocator is shared with the other tests, so the limit is lifted before leaving.
    canvas_allocator().refuse_above = ~0u;
}

// ---- the interpreter, on a face that cannot render ----

struct PainterProgram : testing::Test {
    FakeFace f;
    void SetUp() override { canvases_on_test_allocator(); }
    // A length of ~0u means the whole vector. A smaller one ends the program early while the
    // remaining words still sit in the buffer behind it.
    void run(std::vector<u32> words, u32 length = ~0u) {
        std::copy(words.begin(), words.end(), f.p().program);
        f.p().length = length == ~0u ? u32(words.size()) : length;
        f_0039bfec(f.painter_addr(), f.face_addr(), 65, 0, sp());
    }
};

TEST_F(PainterProgram, SetOperationsWriteTheParameterBlockAndOtherCodesAreSingleWords) {
    // Read as code and arguments: 1 (5, 7), 0, 19, 2 (9), 3 (colour), 4 (-3, 4), 5 (2, 3), 6 (1,
    // 2), 7 (0), 8 (1, 5, 0.5, 2.0), 9 (0), 10 (77), 1000. A wrong argument count for one code
    // would shift the meaning of all words after it.
    run({1, 5, 7, 0, 19, 2, 9, 3, 0x123456,    4,           u32(-3), 4, 5,  2,  3,
         6, 1, 2, 7, 0,  8, 1, 5, fbits(0.5f), fbits(2.0f), 9,       0, 10, 77, 1000});
    const GlyphPainter& p = f.p();
    EXPECT_EQ(p.border, 5);
    EXPECT_EQ(p.marginCap, 7);
    EXPECT_EQ(p.threshold, 9) << "codes 0 and 19 take no arguments";
    EXPECT_EQ(p.colour, 0xFF123456u) << "a colour without alpha becomes opaque";
    EXPECT_EQ(p.offsetX, -3);
    EXPECT_EQ(p.offsetY, 4);
    EXPECT_EQ(p.shiftX, 2);
    EXPECT_EQ(p.extraAdvance, 3);
    EXPECT_EQ(p.shiftY, 1);
    EXPECT_EQ(p.extraHeight, 2);
    EXPECT_EQ(p.grey, 0);
    EXPECT_EQ(p.kernelShape, 1);
    EXPECT_EQ(p.kernelSize, 5);
    EXPECT_EQ(p.strength, 0.5f);
    EXPECT_EQ(p.scale, 2.0f);
    EXPECT_EQ(p.target, 0);
    EXPECT_EQ(p.listenerWord, 77);
    EXPECT_EQ(p.face, f.face_addr());
    EXPECT_EQ(p.glyph, 65);

    // The next run starts from the defaults again, and a translucent colour keeps its alpha.
    run({3, 0x80FFFFFF});
    EXPECT_EQ(f.p().colour, 0x80FFFFFFu);
    EXPECT_EQ(f.p().border, 12);
    EXPECT_EQ(f.p().threshold, 2);
    EXPECT_EQ(f.p().grey, 1);
}

TEST_F(PainterProgram, AnOperationCutByTheProgramEndIsNotRun) {
    run({2, 9, 4, 5, 6}, 4);
    EXPECT_EQ(f.p().threshold, 9);
    EXPECT_EQ(f.p().offsetX, 0) << "code 4 needs two words but only one is in the program";
    // The cursor stays on the code of the cut operation, word 2 or byte 8, and does not move past
    // it.
    EXPECT_EQ(f.p().cursor, gaddr(f.p().program) + 8);
}

TEST_F(PainterProgram, AnEmptyProgramOrAGlyphThatCannotRenderGivesAnEmptyGlyph) {
    for (const auto& words : {std::vector<u32>{}, std::vector<u32>{13, 11, 17, 5, 1, 0}}) {
        run(words);
        const GlyphMetrics& r = f.p().result;
        EXPECT_EQ(r.width, 0.0f);
        EXPECT_EQ(r.height, 0.0f);
        EXPECT_EQ(r.advance, textlit::PAINTER_ADVANCE);
        // Nothing was drawn, yet the corner must not be left at its sentinel, or the box would be
        // inverted.
        EXPECT_LE(f.p().x0, f.p().x1);
        EXPECT_LE(f.p().y0, f.p().y1);
    }
}

// A listener that records its calls and can move the cursor.
struct Listener {
    // This must stay the first member, because the painter finds the function table through the
    // first word of the object.
    u32 vtable;
    std::vector<std::array<u32, 4>> calls;  // word, painter, parameter block, user word
    u32 move_to_on_phase0 = 0, move_to_on_word = 0;
    static uint64_t slot2(u32 self, u32 word, u32 painter, u32 params, u32 sp) {
        auto& l = *ptr<Listener>(self);
        // The user word is the fifth argument and arrives on the stack, not in a register
        // parameter.
        l.calls.push_back({word, painter, params, stack_arg(sp, 0)});
        GlyphPainter& p = ref<GlyphPainter>(painter);
        // Targets are word indexes and the cursor is a byte address, hence the factor of 4. An
        // index of 0 means the cursor is left alone.
        if (word == 0 && l.move_to_on_phase0) p.cursor = gaddr(p.program) + 4 * l.move_to_on_phase0;
        if (word == 55 && l.move_to_on_word) p.cursor = gaddr(p.program) + 4 * l.move_to_on_word;
        return 0;
    }
    u32 table[3];
    Listener() {
        // Only slot 2 is backed by a function. The table is part of the object, so a copied
        // listener would still point into the original's table.
        table[0] = table[1] = 0;
        table[2] = ktest::stub_of("painter_listener", slot2);
        vtable = gaddr(table);
    }
};

TEST_F(PainterProgram, TheListenerSeesPhasesAndWordsAndSteersTheCursor) {
    Listener l;
    f.p().listener = gaddr(&l);
    f.p().userWord = 0xC0FFEE;
    l.move_to_on_phase0 = 2;  // skip the first operation
    l.move_to_on_word = 11;   // jump to the end from code 18
    // Word 2 holds code 4, so the run starts there and sets the offset to (1, 2). Code 18 then
    // reports 55, and the listener jumps to 11, the program's length. Codes 7 and 2 at words 7 to
    // 10 are never reached, and the phase 1 call still follows.
    run({2, 9, 4, 1, 2, 18, 55, 7, 0, 2, 8});
    ASSERT_EQ(l.calls.size(), 3u);
    EXPECT_EQ(l.calls[0][0], 0u);
    EXPECT_EQ(l.calls[1][0], 55u);
    EXPECT_EQ(l.calls[2][0], 1u);
    for (const auto& c : l.calls) {
        EXPECT_EQ(c[1], f.painter_addr());
        EXPECT_EQ(c[2], f.painter_addr() + 4);
        EXPECT_EQ(c[3], 0xC0FFEEu);
    }
    EXPECT_EQ(f.p().threshold, 2) << "the first operation was skipped";
    EXPECT_EQ(f.p().offsetX, 1);
    EXPECT_EQ(f.p().grey, 1) << "the words after code 18 were skipped";
    EXPECT_EQ(f.p().kernelSize, 3);

    // Without a listener code 18 only skips its word.
    f.p().listener = 0;
    // If code 18 did not skip its word, the run would read 2 (2) and then a cut 7, leaving the
    // threshold at 2.
    run({18, 2, 2, 7});
    EXPECT_EQ(f.p().threshold, 7);

    // A listener that sends the cursor out of the program ends the run.
    f.p().listener = gaddr(&l);
    l.calls.clear();
    l.move_to_on_phase0 = 1000;
    run({2, 9});
    EXPECT_EQ(f.p().threshold, 2);
    // Both phase calls still arrive although no operation ran.
    EXPECT_EQ(l.calls.size(), 2u);
}

// ---- runs over a real face ----

struct RealFace : testing::Test {
    ttest::Registry g;
    u32 face = 0;
    alignas(8) u8 painter[PAINTER_SIZE];
    u16 glyph = 0;
    GlyphPainter& p() { return ref<GlyphPainter>(gaddr(painter)); }
    void SetUp() override {
        ASSERT_EQ(g.load(ttest::ttf_bytes()), 1u);
        face = ttest::find_face(g, ttest::style_for(u"DejaVu Sans", 20.0f));
        ASSERT_NE(face, 0u);
        u16 units[1] = {u'A'};
        u16 glyphs[2] = {};
        vcall(face, 15, gaddr(units), 1, gaddr(glyphs), StackArgs(sp(), {1, 2, 0}).sp);
        glyph = glyphs[0];
        // Glyph 0 is the missing-glyph entry in TrueType fonts, so it would mean that the letter
        // was not found.
        ASSERT_NE(glyph, 0);
        canvases_on_test_allocator();
        f_003996d4(gaddr(painter), canvas_allocator().addr(), 0, 0, sp());
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when there may be no face to give
        // back.
        if (!face) return;
        // The painter is a byte array without a destructor, so the live count is lowered by hand.
        FakeFace::ref_dec_block();  // this test's painter
        vcall(face, 4, 0, 0, 0, sp());
    }
    const ScalerInstance& inst() { return ref<ScalerInstance>(ref<ScalerFace>(face).instance); }
    void run(std::vector<u32> words) {
        std::copy(words.begin(), words.end(), p().program);
        p().length = u32(words.size());
        f_0039bfec(gaddr(painter), face, glyph, 0, sp());
    }
    // The plain glyph as the face hands it out without an effect.
    Bitmap plain(GlyphMetrics* m = nullptr) {
        u32 bitmap = 0;
        EXPECT_EQ(lo32(vcall(face, 22, gaddr(&bitmap), glyph, 0, StackArgs(sp(), {0, 0}).sp)), 1u);
        const GlyphBitmap& b = ref<GlyphBitmap>(bitmap);
        Bitmap out;
        out.width = s32(b.width), out.rows = s32(b.rows), out.pitch = s32(b.stride);
        // The pixels are copied before slot 23 is called, because the face gives up its bitmap
        // there.
        out.bytes.assign(ptr<u8>(b.pixels), ptr<u8>(b.pixels) + size_t(out.pitch * out.rows));
        // The bearings are fixed-point numbers with 64 units per pixel, so 128 becomes 2.
        out.left = inst().left >> 6;
        out.top = inst().top >> 6;
        if (m) *m = b.metrics;
        vcall(face, 23, 0, 0, 0, sp());
        return out;
    }
};

TEST_F(RealFace, EnsureRenderedHoldsTheAskedModeAndReleasesForNone) {
    // A run normally fills in the face and glyph; calling the render step directly needs them set
    // first.
    p().face = face;
    p().glyph = glyph;
    EXPECT_EQ(lo32(f_0039b814(gaddr(painter), 2, 0, 0, sp())), 1u);
    const u32 w = inst().width;
    ASSERT_GT(w, 0u);
    EXPECT_EQ(inst().rowBytes, w) << "grey rows are one byte per pixel";
    EXPECT_NE(p().originX, NOT_SET_UP) << "the first render sets the canvases up";
    EXPECT_EQ(lo32(f_0039b814(gaddr(painter), 1, 0, 0, sp())), 1u);
    EXPECT_LT(inst().rowBytes, inst().width) << "1-bit rows";
    const u32 held = inst().bitmap;
    EXPECT_EQ(lo32(f_0039b814(gaddr(painter), 1, 0, 0, sp())), 1u);
    EXPECT_EQ(inst().bitmap, held) << "the mode already held renders nothing";
    EXPECT_EQ(lo32(f_0039b814(gaddr(painter), 0, 0, 0, sp())), 1u);
    EXPECT_EQ(inst().bitmap, 0u);
    EXPECT_EQ(p().renderMode, 0);
}

TEST_F(RealFace, APlainDrawGivesTheGlyphWithItsMetricsAndTheShifts) {
    GlyphMetrics m{};
    const Bitmap b = plain(&m);
    ASSERT_GT(b.width, 0);
    run({13});
    const GlyphMetrics& r = p().result;
    EXPECT_EQ(r.width, float(b.width));
    EXPECT_EQ(r.height, float(b.rows));
    EXPECT_EQ(r.left, m.left);
    EXPECT_EQ(r.top, m.top);
    EXPECT_EQ(r.advance, m.advance);
    // The box corner locates the glyph on the canvas, so the comparison does not depend on border
    // or origin.
    for (s32 y = 0; y < b.rows; y++)
        for (s32 x = 0; x < b.width; x++)
            ASSERT_EQ(cov_at(p().x0 + x, p().y0 + y), b.value(x, y)) << x << "," << y;
    EXPECT_EQ(p().renderMode, 0) << "the run ends with the glyph released";
    EXPECT_EQ(inst().bitmap, 0u);

    // Code 5 comes after the draw and still counts, because the metrics are worked out when the
    // run ends. Its first argument moves the glyph and also adds to the advance: 2 + 3 = 5.
    run({13, 5, 2, 3});
    EXPECT_EQ(p().result.left, m.left + 2);
    EXPECT_EQ(p().result.advance, m.advance + 5);

    // The blur margin widens the box up to the cap.
    run({13, 16, fbits(3.0f), fbits(1.0f), 2, 1, 12, 4});
    EXPECT_EQ(p().spread, 4);
    EXPECT_EQ(p().result.width, float(b.width + 8));
    EXPECT_EQ(p().result.left, m.left - 4);
}

TEST_F(RealFace, RefusedOrImpossibleCanvasesGiveAnEmptyGlyph) {
    canvas_allocator().refuse_above = 0;
    run({13, 11, 16, fbits(2.0f), fbits(1.0f), 2, 17});
    EXPECT_EQ(p().result.width, 0.0f);
    EXPECT_EQ(p().result.height, 0.0f);
    EXPECT_EQ(colour().pixels, 0u);

    canvas_allocator().refuse_above = ~0u;
    // The limit is lifted before counting, so an unchanged count shows that the size check stopped
    // the request and not the allocator.
    const int asked = canvas_allocator().allocations;
    // Twice the border of 0x40000000 is 0x80000000, which already exceeds a signed 32-bit width
    // before the glyph is added.
    run({1, 0x40000000, 12, 13, 17});
    EXPECT_EQ(canvas_allocator().allocations, asked) << "no block of an impossible size is asked for";
    EXPECT_EQ(coverage().width, 0);
    EXPECT_EQ(p().result.width, 0.0f);
    EXPECT_EQ(p().result.height, 0.0f);

    // The same painter and canvases are used again, which shows that a failed set-up leaves no
    // lasting state behind.
    run({1, 12, 12, 13, 17});
    EXPECT_GT(p().result.width, 0.0f) << "a normal border paints again";
}

}  // namespace
