// The glyph path end to end on DejaVu Sans, rendered through the public render entry the way the
// text engine calls it, against FreeType: unhinted outlines point for point in font units, unhinted
// bitmaps (metrics and inked coverage), hinted bitmaps against FreeType's full TrueType
// interpreter, and a contact sheet of both renderers kept as an artefact.
#include <sys/stat.h>

#include <cmath>

#include "glyph_render_util.h"

namespace {

using namespace ftest;

constexpr u32 FLAGS_GAME = RENDER_HINT | RENDER_GLYPH_INDEX | RENDER_BITMAP | RENDER_ROUND;  // 139
constexpr u32 FLAGS_PLAIN = FLAGS_GAME & ~RENDER_HINT;

// Every glyph of the font, or every step-th one under emulation, where all of them take too long.
u32 glyph_step() {
    const char* s = std::getenv("CVTEST_GLYPH_STEP");
    return s ? u32(std::max(1, std::atoi(s))) : 1;
}

struct DejaVu {
    Bytes bytes = load_file(dejavu("DejaVuSans.ttf"));
    Face face;
    FreeType ft{dejavu("DejaVuSans.ttf")};
    u32 glyphs = 0;
    DejaVu() {
        ensure_environment();
        EXPECT_EQ(face.open(bytes), 0);
        face.inst().greyLevels8 = 1;
        glyphs = u32(ft.face->num_glyphs);
    }
};

// At 32 pixels per em (units per em 2048 = 32 x 64) the 26.6 outline is the font-unit outline.
TEST(GlyphRenderDejaVuTest, UnhintedOutlinesEqualFreeTypesInFontUnits) {
    DejaVu d;
    set_size(d.face, 32, 0);
    u32 compared = 0, composites = 0, exact_composites = 0;
    for (u32 g = 0; g < d.glyphs; g++) {
        s32 e = 0;
        StackArgs a(sp(), {0, RENDER_GLYPH_INDEX | RENDER_KEEP_OUTLINE, gaddr(&e)});
        f_003e157c(d.face.instance, g, 0, 0, a.sp);
        ASSERT_EQ(e, 0) << "glyph " << g;
        // Simple glyphs match exactly. Composite glyphs are assembled in 26.6 pixels: offsets marked
        // for rounding to the grid are rounded to whole pixels (64 units at this size, half a pixel
        // a level) and 2.14 scales go through the truncating 16.16 multiply, where FreeType's
        // unscaled load keeps the offsets and rounds the products.
        ASSERT_EQ(FT_Load_Glyph(d.ft.face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0);
        const bool composite = d.ft.face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
        composites += composite;
        const s32 tolerance = composite ? 64 : 0;
        bool exact = true;
        ASSERT_EQ(FT_Load_Glyph(d.ft.face, g, FT_LOAD_NO_SCALE), 0);
        const FT_Outline& o = d.ft.face->glyph->outline;
        const GlyphElement& el = ref<GlyphElement>(d.face.inst().element);
        ASSERT_EQ(el.pointCount, o.n_points) << "glyph " << g;
        ASSERT_EQ(el.contourCount, o.n_contours) << "glyph " << g;
        for (s32 k = 0; k < o.n_contours; k++)
            ASSERT_EQ(ref<s16>(el.contourLast + 2 * u32(k)), o.contours[k])
                << "glyph " << g << " contour " << k;
        for (s32 k = 0; k < o.n_points; k++) {
            const s32 dx = std::abs(ref<s32>(el.scaledX + 4 * u32(k)) - o.points[k].x);
            const s32 dy = std::abs(ref<s32>(el.scaledY + 4 * u32(k)) - o.points[k].y);
            exact = exact && dx == 0 && dy == 0;
            ASSERT_LE(dx, tolerance) << "glyph " << g << " point " << k;
            ASSERT_LE(dy, tolerance) << "glyph " << g << " point " << k;
            ASSERT_EQ(ref<u8>(el.pointFlags + u32(k)) & 1, o.tags[k] & 1) << "glyph " << g << " point " << k;
        }
        if (o.n_points) compared++;
        exact_composites += composite && exact;
        f_003df308(d.face.instance, 1, gaddr(&e), 0, sp());
    }
    std::printf("outlines compared: %u glyphs, %u composites of which %u exactly\n", compared, composites,
                exact_composites);
    EXPECT_GT(compared, 3000u);
    EXPECT_GT(composites, 100u);
}

struct Tally {
    u32 glyphs = 0, metrics_off = 0;
    u64 both = 0, either = 0;
    u32 low_iou = 0;  // glyphs whose own IoU is below 0.9
    void add(const Glyph& ours, const Glyph& ref_glyph, u32 g, s32 ppem) {
        glyphs++;
        // The bitmap box: ours spans the crossings of the sample lines, FreeType's bitmap the
        // control points too, so ours is compared with the exact outline's box.
        const bool metrics_ok = std::abs(ours.box_left - ref_glyph.box_left) <= 1 &&
                                std::abs(ours.box_top - ref_glyph.box_top) <= 1 &&
                                std::abs(ours.box_width - ref_glyph.box_width) <= 1 &&
                                std::abs(ours.box_rows - ref_glyph.box_rows) <= 1 &&
                                std::abs(ours.advance - ref_glyph.advance) <= 0x10000;
        if (!metrics_ok) {
            if (metrics_off < 5)
                std::printf("glyph %u at %d: ours %d,%d %dx%d adv %d; reference %d,%d %dx%d adv %d\n", g,
                            ppem, ours.box_left, ours.box_top, ours.box_width, ours.box_rows,
                            ours.advance >> 16, ref_glyph.box_left, ref_glyph.box_top, ref_glyph.box_width,
                            ref_glyph.box_rows, ref_glyph.advance >> 16);
            metrics_off++;
        }
        const auto [i, u] = overlap(ours, ref_glyph);
        both += i;
        either += u;
        if (u && i * 10 < u * 9) low_iou++;
    }
    double iou() const { return either ? double(both) / double(either) : 1.0; }
};

void compare_bitmaps(bool hinted, u8 mode, Tally& t) {
    DejaVu d;
    const u32 step = glyph_step();
    for (s32 ppem : {12, 24, 48}) {
        set_size(d.face, ppem, hinted ? 1 : 0);
        for (u32 g = 0; g < d.glyphs; g += step) {
            const Glyph ours = render_ours(d.face, g, mode, hinted ? FLAGS_GAME : FLAGS_PLAIN);
            ASSERT_EQ(ours.error, 0) << "glyph " << g << " at " << ppem;
            const Glyph theirs = d.ft.render(g, ppem, hinted, mode == 0);
            if (theirs.error) continue;
            t.add(ours, theirs, g, ppem);
        }
    }
}

// With the offset flag, an offset of whole pixels moves an unhinted glyph's bitmap by whole
// pixels, either way: the y offset is a signed byte, so one pixel up is -64 (0xC0).
TEST(GlyphRenderDejaVuTest, WholePixelOffsetsMoveTheBitmapEitherWay) {
    DejaVu d;
    set_size(d.face, 32, 0);
    const u32 glyph = FT_Get_Char_Index(d.ft.face, 'A');
    const Glyph base = render_ours(d.face, glyph, 3, FLAGS_PLAIN | RENDER_OFFSET);
    ASSERT_EQ(base.error, 0);
    ASSERT_GT(base.width, 0);
    const struct {
        s32 x, y;       // 26.6
        s32 left, top;  // the move of the bitmap in pixels
    } rows[] = {{64, 0, 1, 0},  {-64, 0, -1, 0}, {0, 64, 0, -1},
                {0, -64, 0, 1}, {0, -128, 0, 2}, {64, -64, 1, 1}};
    for (const auto& r : rows) {
        const Glyph g = render_ours(d.face, glyph, 3, FLAGS_PLAIN | RENDER_OFFSET, r.x, r.y);
        ASSERT_EQ(g.error, 0) << r.x << "," << r.y;
        EXPECT_EQ(g.left - base.left, r.left) << r.x << "," << r.y;
        EXPECT_EQ(g.top - base.top, r.top) << r.x << "," << r.y;
        EXPECT_EQ(g.value, base.value) << r.x << "," << r.y << ": the same pixels";
    }
}

TEST(GlyphRenderDejaVuTest, UnhintedBitmapsMatchFreeType) {
    Tally grey, mono;
    compare_bitmaps(false, 3, grey);
    compare_bitmaps(false, 0, mono);
    std::printf("unhinted grey: %u glyphs, IoU %.4f, %u below 0.9, %u metrics off by more than 1\n",
                grey.glyphs, grey.iou(), grey.low_iou, grey.metrics_off);
    std::printf("unhinted mono: %u glyphs, IoU %.4f, %u below 0.9, %u metrics off by more than 1\n",
                mono.glyphs, mono.iou(), mono.low_iou, mono.metrics_off);
    // Our box spans the edges' crossings of the sample lines, so a feature thinner than a pixel
    // that crosses no sample line (small accents, hairline tips) lies outside it: the metrics
    // hold for all but a few per cent of the glyphs, and 1-bit boxes without column lists
    // (above the drop-out threshold) miss such features more often.
    EXPECT_LE(grey.metrics_off * 100, grey.glyphs * 3);
    EXPECT_LE(mono.metrics_off * 100, mono.glyphs * 10);
    EXPECT_GE(grey.iou(), 0.9);
    EXPECT_GE(mono.iou(), 0.9);
}

TEST(GlyphRenderDejaVuTest, HintedBitmapsStayCloseToFreeTypesFullInterpreter) {
    Tally grey, mono;
    compare_bitmaps(true, 3, grey);
    compare_bitmaps(true, 0, mono);
    std::printf("hinted grey: %u glyphs, IoU %.4f, %u below 0.9, %u metrics off by more than 1\n",
                grey.glyphs, grey.iou(), grey.low_iou, grey.metrics_off);
    std::printf("hinted mono: %u glyphs, IoU %.4f, %u below 0.9, %u metrics off by more than 1\n",
                mono.glyphs, mono.iou(), mono.low_iou, mono.metrics_off);
    // The two hinters differ in small rules (see the interpreter's own comparison), which moves
    // some edges by a pixel: the coverage threshold held is 0.95 and the metrics hold for 98% of
    // the glyphs.
    EXPECT_LE(grey.metrics_off * 100, grey.glyphs * 2);
    EXPECT_LE(mono.metrics_off * 100, mono.glyphs * 2);
    EXPECT_GE(grey.iou(), 0.95);
    EXPECT_GE(mono.iou(), 0.95);
}

TEST(GlyphRenderDejaVuTest, ContactSheetOfBothRenderers) {
    DejaVu d;
    const char* text = "Hamburgefonts 0123";
    GreyImage sheet(1240, 140);
    s32 y = 0;
    u32 inked = 0;
    for (s32 ppem : {12, 24, 48}) {
        set_size(d.face, ppem, 1);
        y += ppem + 4;
        for (int side = 0; side < 2; side++) {
            s32 x = 8 + side * 620;
            for (const char* c = text; *c; c++) {
                const u32 g = FT_Get_Char_Index(d.ft.face, u8(*c));
                const Glyph glyph =
                    side == 0 ? render_ours(d.face, g, 3, FLAGS_GAME) : d.ft.render(g, ppem, true, false);
                ASSERT_EQ(glyph.error, 0);
                for (u8 v : glyph.value) inked += v >= 128;
                sheet.put(x + glyph.left, y - glyph.top, glyph);
                x += (glyph.advance + 0x8000) >> 16;
            }
        }
    }
    EXPECT_GT(inked, 1000u);
    mkdir(CV_ARTEFACT_DIR, 0755);
    EXPECT_TRUE(sheet.write(std::string(CV_ARTEFACT_DIR) + "/glyph_contact_sheet.png"));
}

}  // namespace
