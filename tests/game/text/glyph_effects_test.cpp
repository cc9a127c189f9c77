// Glyph effects: the over blend, kernel construction, stamping, the tone curve, the box blur and
// colourising, each to exact values computed here from the plain rules; the effect's change of
// the font metrics; building programs (built-in, registered, refused when they do not fit);
// setting an effect; and glow and drop-shadow glyphs of a real face against reference images
// composed here from the face's plain glyph.
#include <cmath>
#include <random>

#include "painter_test_util.h"

namespace {

using namespace ptest;
using GlyphMetrics = textengine::GlyphMetrics;

// One kernel cell: where a copy of the glyph lands relative to its own position, and how strongly.
// The defaulted comparison lets whole kernels be compared as vectors, and the stream operator
// below makes a mismatch readable in the test output.
struct Entry {
    s32 dx, dy;
    u32 weight;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Entry& e) {
    return o << "(" << e.dx << "," << e.dy << ":" << e.weight << ")";
}

// Walks the painter's kernel as triples of signed bytes until KERNEL_END stands in the dx place.
// Only the first byte of a triple is tested, so a weight with the same bit pattern does not end
// the list. The weight goes back through u8, since 255 held in an s8 would otherwise read as -1.
std::vector<Entry> kernel_of(const GlyphPainter& p) {
    std::vector<Entry> out;
    for (const s8* e = p.kernel; e[0] != KERNEL_END; e += 3) out.push_back({e[0], e[1], u8(e[2])});
    return out;
}

// Converts by cutting to a whole number and keeping the low eight bits, so large values wrap
// instead of saturating: 255 * 2 = 510 comes out as 254. Not-a-number is caught first because
// casting it to an integer is undefined.
u32 low8(float v) { return u32(v != v ? 0 : s64(v)) & 255; }

// The kernel as described: a square of side n (n outside 0..12 counting as 13) listed row by
// row; box weights 255 with the shape-0 corner rules, or paraboloid weights; then the scale factor.
std::vector<Entry> expected_kernel(s32 shape, s32 n, float strength, float scale) {
    std::vector<Entry> out;
    // Sizes 0 to 4 are boxes for any shape, and shape 1 is a box at any size. Everything else is a
    // paraboloid, including shape 0 with a negative size, which then gets side 13.
    const bool box = (n >= 0 && n <= 4) || shape == 1;
    const s32 side = (n >= 0 && n <= 12) ? n : 13;
    // An odd side is centred, an even one leans up and left: side 3 runs -1..1, side 4 runs -2..1.
    // Side 0 gives 0..-1, so the loops do not run and the kernel is empty.
    const s32 from = -(side / 2), to = from + side - 1;
    for (s32 dy = from; dy <= to; dy++)
        for (s32 dx = from; dx <= to; dx++) {
            u32 w = 255;
            if (!box) {
                const float reach = float(side) * 0.5f;
                // The weight falls with the squared distance from the centre. For side 5 and
                // strength 1 the reach is 2.5, so the cell (1,0) gets (1 - 1/6.25) * 255 = 214.2,
                // kept as 214, while the corner (2,2) goes negative and becomes 0. Zero-weight
                // cells stay in the list.
                const float v =
                    (1.0f - float(dx * dx + dy * dy) * 1.0f / (reach * reach)) * strength * 255.0f;
                w = v > 0.0f ? low8(v) : 0;
            }
            out.push_back({dx, dy, w});
        }
    // The indices are the four corners of the 3 x 3 square in row order. This is the one place
    // where strength affects a shape-0 box: 0.5 gives corners of 127 and leaves the other five
    // cells at 255.
    if (box && shape == 0 && n == 3)
        for (int c : {0, 2, 6, 8}) out[size_t(c)].weight = low8(strength * 255.0f);
    if (box && shape == 0 && n == 4)
        for (int c : {0, 3, 12, 15}) out[size_t(c)].weight = 0;
    // Strength enters here only for boxes of a nonzero shape, because the paraboloid has already
    // been multiplied by it. Shape 1, size 3, strength 0.5 and scale 2 give a factor of 1 and
    // leave the weights at 255; with scale 1 they become 127.
    const float factor = box && shape != 0 ? strength * scale : scale;
    if (factor != 1.0f)
        for (Entry& e : out) e.weight = low8(float(e.weight) * factor);
    return out;
}

TEST(GlyphEffects, BlendIsTheOverRuleWithExactDivisionBy255) {
    std::mt19937 rng(7);
    // The fixed pairs cover the alpha extremes: a source with alpha 0 but colour bits set, an
    // opaque source, a destination with alpha 0, and a part-transparent source over opaque white.
    // The fixed seed makes the random pairs the same on each run.
    std::vector<std::pair<u32, u32>> pairs = {{0x00FFFFFF, 0x80112233},
                                              {0xFF102030, 0x80FFFFFF},
                                              {0x80FF0000, 0x000000FF},
                                              {0x7F7F7F7F, 0xFFFFFFFF}};
    for (int i = 0; i < 3000; i++) pairs.push_back({rng(), rng()});
    for (auto [s, d] : pairs)
        ASSERT_EQ(lo32(f_0038d390(s, d, 0, 0, sp())), blend_ref(s, d)) << std::hex << s << " " << d;
}

TEST(GlyphEffects, KernelsForEveryShapeAndSize) {
    struct Case {
        s32 shape, size;
        float strength, scale;
    };
    const Case cases[] = {
        {0, 0, 1, 1},    {0, 1, 1, 1},    {0, 2, 1, 1},    {0, 3, 0.5f, 1},   {0, 3, 0.75f, 1},
        {0, 4, 1, 1},    {1, 3, 0.5f, 2}, {1, 2, 0.5f, 1}, {0, 2, 1, 2},      {1, 5, 1, 1},
        {1, 12, 1, 1},   {1, 40, 1, 1},   {1, -1, 1, 1},   {0, 5, 1, 1},      {0, 7, 0.75f, 1},
        {2, 9, 1, 0.5f}, {0, 12, 1, 1},   {0, 13, 1, 1},   {0, 41, 0.75f, 1}, {0, -3, 1, 1},
    };
    FakeFace f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " size " << c.size << " strength "
                                        << c.strength << " scale " << c.scale);
        f.p().kernelShape = c.shape, f.p().kernelSize = c.size, f.p().strength = c.strength,
        f.p().scale = c.scale;
        // An end marker in the first byte marks the kernel as not built. The same painter serves
        // all the cases, so without this the kernel of an earlier case would be kept and compared
        // with the wrong expectation.
        f.p().kernel[0] = KERNEL_END;
        f_0038d44c(f.painter_addr(), 0, 0, 0, sp());
        EXPECT_EQ(kernel_of(f.p()), expected_kernel(c.shape, c.size, c.strength, c.scale));
    }
    // A built kernel is kept until it is marked for rebuilding.
    f.p().kernelSize = 1;
    f_0038d44c(f.painter_addr(), 0, 0, 0, sp());
    // The last case has size -3, which counts as 13, hence 13 * 13 = 169 cells. A rebuild for size
    // 1 would have left a single cell.
    EXPECT_EQ(kernel_of(f.p()).size(), 169u);
}

// Stamps the glyph through `kernel` the way the stamping rules read.
void stamp_ref(Grey& cov, const Bitmap& b, s32 gx, s32 gy, const std::vector<Entry>& kernel, s32 threshold) {
    for (const Entry& e : kernel) {
        // The comparison is strict, so a weight equal to the threshold is still stamped. Strength
        // 0.4 gives corner weights of 102: threshold 102 keeps them and 103 drops them, which two
        // of the stamping cases rely on.
        if (s32(e.weight) < threshold) continue;
        const s32 x = gx + e.dx, y = gy + e.dy;
        // A copy whose top left corner lies outside the canvas is dropped whole, even if part of
        // it would be visible. Copies reaching over the right or bottom edge are only cut there,
        // by the loop conditions below.
        if (x < 0 || y < 0 || x >= cov.w || y >= cov.h) continue;
        for (s32 r = 0; r < b.rows && y + r < cov.h; r++)
            for (s32 i = 0; i < b.width && x + i < cov.w; i++) {
                const u32 s = b.value(i, r);
                if (!s) continue;
                u8& d = cov.at(x + i, y + r);
                // A set pixel of a 1-bit glyph counts as full ink, so weight 255 simply writes 255
                // and a lighter weight is screened in. For a grey glyph the pixel is first scaled
                // by the weight, with 255 on either side passing the other value through
                // unchanged, and then screened onto what earlier copies left.
                if (!b.grey)
                    d = e.weight == 255 ? 255 : screen_ref(d, e.weight);
                else
                    d = screen_ref(d, e.weight == 255 ? s : s == 255 ? e.weight : over255(s * e.weight));
            }
    }
}

TEST(GlyphEffects, StampingThroughTheKernelToExactPixels) {
    canvases_on_test_allocator();
    Bitmap bits;
    // Nine 1-bit pixels need two bytes per row, so this glyph also exercises a row that ends
    // inside a byte.
    bits.grey = false, bits.width = 9, bits.rows = 2, bits.pitch = 2, bits.top = 1;
    bits.bytes = {0xC1, 0x80, 0x5A, 0x00};
    struct Case {
        const char* name;
        Bitmap glyph;
        s32 shape, size;
        float strength;
        s32 threshold;
        s32 dx, dy;
    };
    const Case cases[] = {
        {"grey, full weights", grey_bitmap(3, 2, {255, 128, 0, 40, 255, 200}, 1, 2), 1, 3, 1, 2, 0, 0},
        {"grey, light corners", grey_bitmap(3, 2, {255, 128, 0, 40, 255, 200}, 1, 2), 0, 3, 0.4f, 2, 0, 0},
        {"corners below the threshold", grey_bitmap(3, 2, {255, 128, 0, 40, 255, 200}, 1, 2), 0, 3, 0.4f, 103,
         0, 0},
        {"corners at the threshold", grey_bitmap(3, 2, {255, 128, 0, 40, 255, 200}, 1, 2), 0, 3, 0.4f, 102, 0,
         0},
        {"paraboloid, clipped on the right", grey_bitmap(3, 2, {255, 128, 9, 40, 255, 200}, 0, 2), 0, 7,
         0.75f, 2, 11, 0},
        {"1-bit, full and light weights", bits, 0, 3, 0.4f, 2, -2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFace f;
        f.hold(c.glyph);
        f.p().kernelShape = c.shape, f.p().kernelSize = c.size, f.p().strength = c.strength;
        f.p().threshold = c.threshold, f.p().offsetX = c.dx, f.p().offsetY = c.dy;
        f_0039bbc8(f.painter_addr(), 0, 0, 0, sp());
        Grey expect(coverage().width, coverage().height);
        // The glyph's top left pixel: the painter's origin plus the effect's offset plus the
        // bearings. Rows count downwards while the top bearing counts upwards, so it is
        // subtracted.
        const s32 gx = f.p().originX + c.dx + c.glyph.left, gy = f.p().originY + c.dy - c.glyph.top;
        // The scale is not set by this test, so the expectation holds only as long as FakeFace's
        // painter starts with a scale of 1.
        stamp_ref(expect, c.glyph, gx, gy, expected_kernel(c.shape, c.size, c.strength, 1.0f), c.threshold);
        for (s32 y = 0; y < expect.h; y++)
            for (s32 x = 0; x < expect.w; x++) ASSERT_EQ(cov_at(x, y), expect.at(x, y)) << x << "," << y;
        // The touched box starts at the kernel's first offset and spans glyph size plus kernel
        // size, with no clipping to the canvas. For width 3 and size 3 it runs from gx - 1 to gx +
        // 5, one column more than the stamped pixels, which end before gx + 4.
        const s32 o = -(c.size / 2);
        EXPECT_EQ(f.p().x0, gx + o);
        EXPECT_EQ(f.p().y0, gy + o);
        EXPECT_EQ(f.p().x1, gx + o + c.glyph.width + c.size);
        EXPECT_EQ(f.p().y1, gy + o + c.glyph.rows + c.size);
        EXPECT_EQ(f.p().coverageClean, 0);
    }
}

TEST(GlyphEffects, LargeKernelSizesAreClampedForTheKernelButNotForTheBox) {
    canvases_on_test_allocator();
    FakeFace f;
    f.hold(grey_bitmap(2, 2, {255, 255, 255, 255}, 0, 2));
    f.p().kernelSize = 41;
    f_0039bbc8(f.painter_addr(), 0, 0, 0, sp());
    EXPECT_EQ(kernel_of(f.p()).size(), 169u);
    const s32 gx = f.p().originX, gy = f.p().originY - 2;
    // The box is worked out from the requested size: 41 / 2 = 20 to the left, then 2 + 41 on from
    // there, although the 13 x 13 kernel reaches only 6 pixels each way.
    EXPECT_EQ(f.p().x0, gx - 20);
    EXPECT_EQ(f.p().x1, gx - 20 + 2 + 41);
    EXPECT_EQ(f.p().y1, gy - 20 + 2 + 41);
}

// A coverage canvas of w x h holding `values` (row by row) with the painter's flags set for it.
void fill_coverage(FakeFace& f, s32 w, s32 h, const std::vector<u8>& values) {
    f_0038df04(canvas_addr(COVERAGE_CANVAS), u32(w), u32(h), 0, sp());
    for (s32 y = 0; y < h; y++)
        for (s32 x = 0; x < w; x++) cov_at(x, y) = values[size_t(y * w + x)];
    f.p().coverageClean = 0;
}

TEST(GlyphEffects, ToneCurvesInterpolateTheirTables) {
    canvases_on_test_allocator();
    FakeFace f;
    std::vector<u8> all(256);
    // A ramp in a 16 x 16 canvas, so the pixel at (g % 16, g / 16) holds g and each input level
    // can be checked after one call.
    for (int i = 0; i < 256; i++) all[size_t(i)] = u8(i);
    for (u32 selector : {1u, 2u, 0u, 9u}) {
        SCOPED_TRACE(selector);
        // Selectors 1 and 2 pick the first two tables, and 0 and 9 show that other values fall to
        // the third.
        const u8* t = textlit::TONE_TABLES[selector == 1 ? 0 : selector == 2 ? 1 : 2];
        fill_coverage(f, 16, 16, all);
        f_0038d6a0(f.painter_addr(), selector, 0, 0, sp());
        EXPECT_EQ(cov_at(0, 0), 0) << "zero stays zero";
        for (int g = 1; g < 256; g++) {
            // The high four bits pick the table segment and the low four the position in it. Level
            // 40 gives i = 2 and lies 8/16 of the way from t[2] to t[3]. Level 255 reads t[16], so
            // a table needs 17 entries. The result is cut, not rounded.
            const int i = g >> 4;
            const double v = t[i] + (g - 16 * i) * double(t[i + 1] - t[i]) / 16.0;
            ASSERT_EQ(cov_at(g % 16, g / 16), u8(v)) << g;
        }
    }
    // The canvas is filled again because the curves work in place and the last selector has
    // already changed it.
    fill_coverage(f, 16, 16, all);
    f.p().target = 0;
    f_0038d6a0(f.painter_addr(), 2, 0, 0, sp());
    for (int g = 0; g < 256; g++) ASSERT_EQ(cov_at(g % 16, g / 16), g) << "only the coverage target is toned";
}

// The box blur as described, with the window summed directly.
Grey blur_ref(Grey a, float rf, float gain, int passes) {
    const s32 b = s32(rf);
    // The radius is cut to a whole number and the gain spread over the full window: radius 2.5 and
    // gain 1.5 give b = 2 and k = 1.5 / 25 = 0.06. The divisor stays the same at the edges, where
    // fewer pixels are summed, so ink fades there.
    const float k = gain / (float(2 * b + 1) * float(2 * b + 1));
    const auto clamp = [](s32 v, s32 hi) { return std::max(0, std::min(v, hi)); };
    for (int p = 0; p < passes; p++) {
        Grey out = a;
        for (s32 y = 0; y < a.h; y++)
            for (s32 x = 0; x < a.w; x++) {
                const s32 x2 = std::min(x + b, a.w - 1), y2 = std::min(y + b, a.h - 1);
                // These corners are exclusive, as in lookups in a table of running sums. Since
                // they are clamped to 0 and the sums start one further on, row 0 and column 0
                // never count towards a window. With b = 1 the pixel at x = 0 sums column 1 alone.
                const s32 x1 = clamp(x - b - 1, a.w - 1), y1 = clamp(y - b - 1, a.h - 1);
                u32 sum = 0;
                for (s32 r = y1 + 1; r <= y2; r++)
                    for (s32 c = x1 + 1; c <= x2; c++) sum += a.at(c, r);
                out.at(x, y) = u8(std::min(255, int(float(sum) * k)));
            }
        a = out;
    }
    return a;
}

TEST(GlyphEffects, BoxBlurMatchesADirectWindowSumAndGrowsTheSpread) {
    canvases_on_test_allocator();
    std::mt19937 rng(3);
    Grey src(11, 9);
    for (u8& v : src.v) v = rng() % 3 ? u8(rng()) : 0;
    struct Case {
        float radius, gain;
        int passes;
        s32 spread;
    };
    // The last number is the expected spread. The values agree with radius * gain * passes cut to
    // a whole number: 2.5 * 1.5 * 2 = 7.5 gives 7, and 1.9 * 0.5 * 3 = 2.85 gives 2. Zero or
    // negative passes blur nothing and add no spread.
    const Case cases[] = {{1, 1, 1, 1},  {2.5f, 1.5f, 2, 7}, {0, 1, 1, 0},      {3, 1, 0, 0},
                          {1, 1, -2, 0}, {20, 4, 1, 80},     {1.9f, 0.5f, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.gain << " " << c.passes);
        FakeFace f;
        fill_coverage(f, src.w, src.h, src.v);
        // Radius and gain travel as the bit patterns of their floats, because the function takes
        // plain words. A negative pass count likewise arrives as its unsigned pattern and has to
        // be read as signed.
        f_003900d8(f.painter_addr(), fbits(c.radius), fbits(c.gain), u32(c.passes), sp());
        const Grey expect = blur_ref(src, c.radius, c.gain, std::max(c.passes, 0));
        for (s32 y = 0; y < src.h; y++)
            for (s32 x = 0; x < src.w; x++)
                ASSERT_EQ(cov_at(x, y), expect.v[size_t(y * src.w + x)]) << x << "," << y;
        EXPECT_EQ(f.p().spread, c.spread);
        EXPECT_EQ(sums().width, src.w);
        EXPECT_EQ(sums().height, src.h);
    }
    // A clean coverage canvas or another target is left alone.
    for (bool clean : {true, false}) {
        FakeFace f;
        fill_coverage(f, src.w, src.h, src.v);
        f.p().coverageClean = clean;
        // Each round breaks one condition only: first a clean canvas with the coverage target,
        // then a used canvas with the other target. Either must be enough to skip the blur.
        f.p().target = clean ? 1 : 0;
        f_003900d8(f.painter_addr(), fbits(2.0f), fbits(1.0f), 2, sp());
        // Reads the pixels in one run, which relies on the 11-pixel rows being stored without
        // padding.
        for (s32 i = 0; i < src.w * src.h; i++) ASSERT_EQ(ptr<u8>(coverage().pixels)[i], src.v[size_t(i)]);
        EXPECT_EQ(f.p().spread, 0);
    }
}

TEST(GlyphEffects, ColourisingPaintsCoverageOverTheColourCanvas) {
    canvases_on_test_allocator();
    const std::vector<u8> m = {255, 128, 0, 1, 200, 255, 60, 7};
    const u32 n = u32(m.size());
    for (u32 c : {0xFF3366CCu, 0x80FF8000u, 0x01FFFFFFu}) {
        for (u32 dst : {0u, 0xFF00FF00u, 0x40102030u}) {
            SCOPED_TRACE(testing::Message() << std::hex << c << " over " << dst);
            FakeFace f;
            fill_coverage(f, s32(n), 1, m);
            f_0038de68(canvas_addr(COLOUR_CANVAS), n, 1, 0, sp());
            // Even pixels start empty and odd ones hold `dst`, so one call checks painting onto
            // nothing and painting over a colour. The expected canvas below must be filled in the
            // same pattern.
            for (u32 x = 0; x < n; x++) col_at(s32(x), 0) = x % 2 ? dst : 0;
            f.p().colour = c;
            // Set to the opposite of the coverage flag, which fill_coverage cleared, so the check
            // after the call can tell a copied state from one left alone.
            f.p().colourClean = 1;
            f_0038d7c4(f.painter_addr(), 0, 0, 0, sp());
            Grey cov(s32(n), 1);
            cov.v = m;
            Argb expect(s32(n), 1);
            for (u32 x = 0; x < n; x++) expect.at(s32(x), 0) = x % 2 ? dst : 0;
            colourise_ref(cov, expect, c);
            for (u32 x = 0; x < n; x++) EXPECT_EQ(col_at(s32(x), 0), expect.at(s32(x), 0)) << x;
            EXPECT_EQ(f.p().colourClean, 0) << "the colour canvas takes the coverage canvas's state";
        }
    }
}

TEST(GlyphEffects, FontMetricsTakeTheProgramsShiftsUntilThePainterHasRun) {
    FakeFace f;
    // Argument words equal to 5 and 6 must be skipped, not read as codes.
    const std::vector<u32> words = {8, 5,  5, 6, 6, 4, 5, 6, 5, 2, 3,  15, 6,
                                    5, 16, 5, 6, 5, 6, 1, 4, 2, 5, 13, 99};
    std::copy(words.begin(), words.end(), f.p().program);
    f.p().length = u32(words.size());
    float m[17], before[17];
    for (int i = 0; i < 17; i++) m[i] = before[i] = float(10 * i + 1);
    f_0038d940(f.painter_addr(), gaddr(m), 0, 0, sp());
    float expect[17];
    std::copy(before, before + 17, expect);
    // Both arguments of code 5 add to this value. The first argument of code 6 adds 1 to entries
    // 4, 7, 9, 10 and 15, and its second takes 4 from entries 5 and 11.
    expect[2] += 2 + 3;
    expect[4] += 1;
    expect[5] -= 4;
    expect[7] += 1;
    // Derived from the two values already shifted, so it has to come after them: entry 7 is 71 + 1
    // = 72, entry 5 is 51 - 4 = 47, and the result is 25 whatever entry 8 held before.
    expect[8] = expect[7] - expect[5];
    expect[9] += 1;
    expect[10] += 1;
    expect[11] -= 4;
    expect[15] += 1;
    for (int i = 0; i < 17; i++) EXPECT_EQ(m[i], expect[i]) << i;

    // After a run the painter's own fields count.
    f.p().cursor = gaddr(f.p().program) + 4 * u32(words.size());
    f.p().shiftX = 1, f.p().extraAdvance = 0, f.p().shiftY = 0, f.p().extraHeight = 0;
    std::copy(before, before + 17, m);
    f_0038d940(f.painter_addr(), gaddr(m), 0, 0, sp());
    EXPECT_EQ(m[2], before[2] + 1);
    // Even with no vertical shift this entry is recomputed: 71 - 51 = 20 replaces the 81 that was
    // passed in.
    EXPECT_EQ(m[8], before[7] - before[5]);

    std::copy(before, before + 17, m);
    f_0038d940(0, gaddr(m), 0, 0, sp());  // no painter: nothing changes
    for (int i = 0; i < 17; i++) EXPECT_EQ(m[i], before[i]);
}

// ---- building programs and setting effects ----

struct EffectPrograms : testing::Test {
    FakeFace f;
    void SetUp() override {
        canvases_on_test_allocator();
        f.f().base.allocator = canvas_allocator().addr();
        f.f().painter = f.painter_addr();
    }
    void set(u32 kind, float a, float b, u32 text = 0xFFFFFFFF, u32 effect = 0xFF000000) {
        FaceDescription& d = f.f().base.desc;
        d.effectKind = kind, d.effect1 = a, d.effect2 = b, d.textColour = text, d.effectColour = effect;
    }
    std::vector<u32> program() { return {f.p().program, f.p().program + f.p().length}; }
    // The builder adds to the words already in the painter, so the length is reset first. Calling
    // f_0039d644 without this reset, as the overflow check does, appends a second program.
    void build() {
        f.p().length = 0;
        f_0039d644(f.face_addr(), 0, 0, 0, sp());
    }
};

TEST_F(EffectPrograms, BuiltInGlowAndShadowPrograms) {
    const u32 GS = fbits(textlit::GLOW_STRENGTH), GC = fbits(textlit::GLOW_SCALE);
    const u32 BR = fbits(textlit::SHADOW_BLUR_RADIUS), BG = fbits(textlit::SHADOW_BLUR_GAIN);
    const s32 live = g_live_painter_blocks;
    set(1, 2.7f, 0, 0xFFEEDDCC, 0x80112233);
    build();
    // Radius 2.7 is cut to 2 and gives kernel size 2 * 2 + 1 = 5. The effect colour is painted
    // first through the kernel, then code 14 clears the coverage, and the plain glyph follows in
    // the text colour so that it lies on top. The closing 5, 1, 0 shifts the glyph by one pixel.
    EXPECT_EQ(program(),
              (std::vector<u32>{3, 0x80112233, 8, 0, 5, GS, GC, 11, 17, 14, 3, 0xFFEEDDCC, 13, 17, 5, 1, 0}));
    EXPECT_EQ(f.f().effectBuilt, 1);
    EXPECT_EQ(g_live_painter_blocks, live) << "the composing block is gone again";

    set(1, NAN, 0);
    build();
    EXPECT_EQ(program()[4], 1u) << "a radius that is not a number counts as 0";

    set(2, -1.5f, 3.9f, 0xFF00FF00, 0xFF000000);
    build();
    // The offsets are cut towards zero, -1.5 to -1 and 3.9 to 3. Code 4 appears again with 0, 0
    // before the text glyph, because the shadow's offset would otherwise still apply to it. The 2
    // after the blur radius and gain is the number of passes.
    EXPECT_EQ(program(), (std::vector<u32>{3,  0xFF000000, 4,          u32(-1), 3, 13, 16, BR, BG, 2, 17,
                                           14, 3,          0xFF00FF00, 4,       0, 0,  13, 17, 5,  1, 0}));

    for (u32 kind : {3u, 4u}) {
        set(kind, 1, 1);
        build();
        EXPECT_TRUE(program().empty()) << kind;
    }
}

TEST_F(EffectPrograms, RegisteredProgramsAreFoundByIdAndMustFit) {
    ttest::Registry g;
    // Makes the local registry the current one and keeps the old one, which must be put back
    // before this registry goes out of scope.
    const u32 previous = lo32(f_0038e690(g.addr(), 0, 0, 0, sp()));
    // Laid out as the lookup reads an entry: the two list links, the id, 40 program words and the
    // count behind them. The order and sizes of these fields must not change.
    struct Node {
        u32 next, prev, id, words[40], count;
    };
    Node nodes[3] = {};
    const u32 head = g.addr() + offsetof(FontRegistry, effectHead);
    // Pushes the node in at the front of the ring that starts and ends at the registry's head. The
    // nodes live on this test's stack, so they have to be unlinked before it returns.
    const auto link = [&](Node& n, u32 id, std::vector<u32> words, u32 count) {
        n.id = id, n.count = count;
        std::copy(words.begin(), words.end(), n.words);
        n.next = ref<u32>(head);
        n.prev = head;
        ref<u32>(head) = gaddr(&n);
    };
    // Three counts around the limit: a short program, one of exactly 40 words that must be
    // accepted, and one claiming 41, which must be refused although only 40 words are stored.
    link(nodes[0], 77, {13, 17}, 2);
    link(nodes[1], 78, std::vector<u32>(40, 14), 40);
    link(nodes[2], 79, std::vector<u32>(40, 14), 41);

    set(77, 0, 0);
    build();
    EXPECT_EQ(program(), (std::vector<u32>{13, 17}));
    set(78, 0, 0);
    build();
    EXPECT_EQ(program().size(), 40u);
    set(80, 0, 0);
    build();
    EXPECT_TRUE(program().empty()) << "no entry with that id";
    set(79, 0, 0);
    build();
    EXPECT_TRUE(program().empty()) << "an entry claiming more words than a program holds";

    // A program that would run past the painter's words is refused whole.
    set(1, 2, 0);
    build();
    ASSERT_EQ(f.p().length, 17u);
    // The 17 words in place plus 40 more do not fit. A builder that copied until space ran out
    // would put a 14 at index 39, so this word shows that nothing was written, not merely that the
    // length stayed.
    const u32 word40 = f.p().program[39];
    set(78, 0, 0);
    f_0039d644(f.face_addr(), 0, 0, 0, sp());
    EXPECT_EQ(f.p().length, 17u);
    EXPECT_EQ(f.p().program[39], word40);

    // Points the head's next and previous links at itself, which is the empty ring, before the
    // nodes disappear.
    ref<u32>(head) = ref<u32>(head + 4) = head;
    f_0038e690(previous, 0, 0, 0, sp());
}

TEST_F(EffectPrograms, TheLastParameterBlockGoingAwayReleasesTheCanvases) {
    f_0038df04(canvas_addr(COVERAGE_CANVAS), 8, 8, 0, sp());
    f_0038de68(canvas_addr(COLOUR_CANVAS), 8, 8, 0, sp());
    ASSERT_EQ(canvas_allocator().live, 2);
    const s32 live = g_live_painter_blocks;
    // With the count at 0, the block that building creates for its own use is the only one, and
    // its end brings the count back to 0. That is what releases both canvases. The real count is
    // restored at the end for the tests that follow.
    g_live_painter_blocks = 0;  // as if no painter were alive
    set(1, 1, 0);
    build();
    EXPECT_EQ(canvas_allocator().live, 0);
    EXPECT_EQ(coverage().pixels | colour().pixels, 0u);
    EXPECT_EQ(g_live_painter_blocks, 0);
    g_live_painter_blocks = live;
}

TEST_F(EffectPrograms, SettingAnEffectStoresItAndMakesOnePainter) {
    f.f().painter = 0;
    const int made = canvas_allocator().allocations;
    // The two colours and the extra word do not fit in the register arguments and go on the stack,
    // in that order.
    f_00399718(f.face_addr(), 1, fbits(3.5f), fbits(-2.0f), StackArgs(sp(), {0xFF010203, 0xFF040506, 9}).sp);
    const FaceDescription& d = f.f().base.desc;
    EXPECT_EQ(d.effectKind, 1u);
    EXPECT_EQ(d.effect1, 3.5f);
    EXPECT_EQ(d.effect2, -2.0f);
    EXPECT_EQ(d.textColour, 0xFF010203u);
    EXPECT_EQ(d.effectColour, 0xFF040506u);
    EXPECT_EQ(d.effectWord, 9);
    ASSERT_NE(f.f().painter, 0u);
    EXPECT_EQ(canvas_allocator().last_size, PAINTER_SIZE);
    EXPECT_EQ(ref<GlyphPainter>(f.f().painter).allocator, canvas_allocator().addr());
    EXPECT_EQ(f.f().noEffect, 0);
    const u32 painter = f.f().painter;
    f_00399718(f.face_addr(), 2, 0, 0, StackArgs(sp(), {0, 0, 0}).sp);
    EXPECT_EQ(f.f().painter, painter) << "one painter per face";
    EXPECT_EQ(canvas_allocator().allocations, made + 1);
    canvas_allocator().release(canvas_allocator().addr(), painter, 0, 0, 0);
    FakeFace::ref_dec_block();

    // A refused painter block leaves the face without a painter, and nothing is built into it.
    f.f().painter = 0;
    // Makes the allocator turn down requests of any nonzero size. It is shared with other tests,
    // so the limit is lifted again on the last line.
    canvas_allocator().refuse_above = 0;
    f_00399718(f.face_addr(), 1, fbits(1.0f), 0, StackArgs(sp(), {0, 0, 0}).sp);
    EXPECT_EQ(f.f().painter, 0u);
    f_0039d644(f.face_addr(), 0, 0, 0, sp());
    EXPECT_EQ(f.f().painter, 0u);
    // The face counts as built even though there was no painter to build into.
    EXPECT_EQ(f.f().effectBuilt, 1);
    canvas_allocator().refuse_above = ~0u;
}

// ---- glow and drop shadow of a real face against reference images ----

struct Painted {
    s32 width = 0, rows = 0;
    std::vector<u32> pixels;
    GlyphMetrics metrics{};
};

// Drives a loaded face through its virtual table by slot number. In these tests slot 15 turns
// characters into glyph indices, 28 sets the effect, 22 hands out a glyph bitmap and 23 gives it
// back, 13 and 14 return font and glyph metrics, and 4 lets the face go.
struct RealEffects : testing::Test {
    ttest::Registry g;
    u32 face = 0;
    u16 glyph = 0;
    void SetUp() override {
        ASSERT_EQ(g.load(ttest::ttf_bytes()), 1u);
        face = ttest::find_face(g, ttest::style_for(u"DejaVu Sans", 18.0f));
        ASSERT_NE(face, 0u);
        u16 units[1] = {u'g'};
        u16 glyphs[2] = {};
        vcall(face, 15, gaddr(units), 1, gaddr(glyphs), StackArgs(sp(), {1, 2, 0}).sp);
        glyph = glyphs[0];
        // Index 0 is the missing-glyph shape in TrueType fonts, so getting it would mean the
        // character was not found.
        ASSERT_NE(glyph, 0);
    }
    void TearDown() override {
        f_0039a9e0(0, 0, 0, 0, sp());  // the canvases hold blocks of the registry's allocator
        if (face) vcall(face, 4, 0, 0, 0, sp());
    }
    // Fetches the glyph as 8-bit coverage, so it must run before an effect is set on the face;
    // after that the bitmaps have 32 bits per pixel. The pixels are copied out before slot 23
    // gives the bitmap back.
    Bitmap plain(GlyphMetrics& m) {
        u32 bitmap = 0;
        EXPECT_EQ(lo32(vcall(face, 22, gaddr(&bitmap), glyph, 0, StackArgs(sp(), {0, 0}).sp)), 1u);
        const GlyphBitmap& b = ref<GlyphBitmap>(bitmap);
        EXPECT_EQ(b.format, 8u);
        Bitmap out;
        out.width = s32(b.width), out.rows = s32(b.rows), out.pitch = s32(b.stride);
        out.bytes.assign(ptr<u8>(b.pixels), ptr<u8>(b.pixels) + size_t(out.pitch * out.rows));
        const ScalerInstance& inst = ref<ScalerInstance>(ref<ScalerFace>(face).instance);
        // The bearings are in 1/64 pixel units, so shifting by 6 gives whole pixels, rounded down:
        // 130 becomes 2 and -1 becomes -1.
        out.left = inst.left >> 6;
        out.top = inst.top >> 6;
        m = b.metrics;
        vcall(face, 23, 0, 0, 0, sp());
        return out;
    }
    Painted painted(u32 kind, float a, float b, u32 text, u32 effect) {
        vcall(face, 28, kind, fbits(a), fbits(b), StackArgs(sp(), {text, effect, 0}).sp);
        u32 bitmap = 0;
        EXPECT_EQ(lo32(vcall(face, 22, gaddr(&bitmap), glyph, 0, StackArgs(sp(), {0, 0}).sp)), 1u);
        const GlyphBitmap& gb = ref<GlyphBitmap>(bitmap);
        EXPECT_EQ(gb.format, 32u);
        Painted p;
        p.width = s32(gb.width), p.rows = s32(gb.rows), p.metrics = gb.metrics;
        // Rows are `stride` bytes apart and pixels four bytes, so copying one by one drops any
        // padding at the row ends.
        for (s32 y = 0; y < p.rows; y++)
            for (s32 x = 0; x < p.width; x++)
                p.pixels.push_back(ref<u32>(gb.pixels + u32(y) * gb.stride + 4 * u32(x)));
        vcall(face, 23, 0, 0, 0, sp());
        return p;
    }
};

// The reference composition: canvases with a 12-pixel border around the glyph, the glyph centred.
struct Composer {
    const Bitmap& b;
    s32 W, H, ox, oy;
    Grey cov;
    Argb out;
    // An inverted, empty box, so the first call of grow sets all four sides.
    s32 x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    explicit Composer(const Bitmap& g)
        : b(g),
          W(24 + g.width),
          H(24 + g.rows),
          ox(W / 2 - g.left - g.width / 2),
          oy(H / 2 + g.top - g.rows / 2),
          cov(W, H),
          out(W, H) {}
    void grow(s32 a, s32 c, s32 d, s32 e) {
        x0 = std::min(x0, a), y0 = std::min(y0, c), x1 = std::max(x1, d), y1 = std::max(y1, e);
    }
    void draw(s32 dx, s32 dy) {  // onto a clean coverage canvas
        const s32 x = ox + b.left + dx, y = oy - b.top + dy;
        for (s32 r = 0; r < b.rows; r++)
            for (s32 i = 0; i < b.width; i++)
                if (x + i >= 0 && y + r >= 0 && x + i < W && y + r < H) cov.at(x + i, y + r) = b.value(i, r);
        grow(x, y, x + b.width, y + b.rows);
    }
    // Wipes only the coverage. The box is kept on purpose of the result, which has to enclose both
    // the effect layer and the text layer.
    void clear() { std::fill(cov.v.begin(), cov.v.end(), 0); }
    // Widens the box by the margin, cuts it to the canvas and measures the bearings from the
    // origin. For a glow of radius 2 the box starts at 12 - 2 = 10, so the left bearing is the
    // glyph's own minus 2 plus the shift, and the top bearing is the glyph's own plus 2.
    Painted result(s32 margin, float advance, float shift) {
        const s32 X0 = std::max(x0 - margin, 0), Y0 = std::max(y0 - margin, 0);
        const s32 X1 = std::min(x1 + margin, W), Y1 = std::min(y1 + margin, H);
        Painted p;
        p.width = X1 - X0, p.rows = Y1 - Y0;
        for (s32 y = Y0; y < Y1; y++)
            for (s32 x = X0; x < X1; x++) p.pixels.push_back(out.at(x, y));
        p.metrics = {float(p.width), float(p.rows), float(X0 - ox) + shift, float(oy - Y0), advance + shift};
        return p;
    }
};

// The size checks come first because the pixel loop indexes both images with one counter. A failed
// ASSERT leaves only this helper, not the calling test.
void expect_same(const Painted& got, const Painted& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.metrics.width, want.metrics.width);
    EXPECT_EQ(got.metrics.height, want.metrics.height);
    EXPECT_EQ(got.metrics.left, want.metrics.left);
    EXPECT_EQ(got.metrics.top, want.metrics.top);
    EXPECT_EQ(got.metrics.advance, want.metrics.advance);
    int differing = 0;
    // Counts each differing pixel but reports only the first five, so a wholly wrong image does
    // not flood the output.
    for (size_t i = 0; i < got.pixels.size(); i++)
        if (got.pixels[i] != want.pixels[i] && differing++ < 5)
            ADD_FAILURE() << "pixel " << i % size_t(got.width) << "," << i / size_t(got.width) << ": "
                          << std::hex << got.pixels[i] << " != " << want.pixels[i];
    EXPECT_EQ(differing, 0);
    // Two blank images would also be equal, so the reference itself must contain some painted
    // pixels.
    int inked = 0;
    for (u32 v : want.pixels) inked += v != 0;
    EXPECT_GT(inked, 0) << "the reference has ink";
}

TEST_F(RealEffects, GlowMatchesTheReferenceImage) {
    GlyphMetrics m;
    const Bitmap b = plain(m);
    ASSERT_GT(b.width, 0);
    for (auto [radius, effect] : {std::pair{2.0f, 0x80FF2000u}, {1.0f, 0xFF2040FFu}, {7.0f, 0xFF00FF00u}}) {
        SCOPED_TRACE(radius);
        // A fresh program for every radius: the face builds its program only once.
        ref<ScalerFace>(face).effectBuilt = 0;
        // Resetting the flag alone would append the new program to the old one. On the first round
        // there is no painter yet, hence the check.
        if (ref<ScalerFace>(face).painter) ref<GlyphPainter>(ref<ScalerFace>(face).painter).length = 0;
        const u32 text = 0xFFFFFFF0;
        const Painted got = painted(1, radius, 0, text, effect);

        Composer c(b);
        const s32 n = 2 * s32(radius) + 1;
        const std::vector<Entry> kernel = expected_kernel(0, n, textlit::GLOW_STRENGTH, textlit::GLOW_SCALE);
        const s32 gx = c.ox + b.left, gy = c.oy - b.top;
        stamp_ref(c.cov, b, gx, gy, kernel, 2);
        // The box follows the requested size, not the clamped kernel. Radius 7 gives n = 15, so
        // the image grows by 15 in each direction although the kernel has side 13.
        c.grow(gx - n / 2, gy - n / 2, gx - n / 2 + b.width + n, gy - n / 2 + b.rows + n);
        colourise_ref(c.cov, c.out, effect);
        c.clear();
        c.draw(0, 0);
        colourise_ref(c.cov, c.out, text);
        // The glow needs no extra margin because the box already includes the kernel. The shift of
        // 1 comes from the closing 5, 1, 0 of the built-in program and is added to both the left
        // bearing and the advance.
        expect_same(got, c.result(0, m.advance, 1.0f));
    }
}

TEST_F(RealEffects, DropShadowMatchesTheReferenceImage) {
    GlyphMetrics m;
    const Bitmap b = plain(m);
    ASSERT_GT(b.width, 0);
    const u32 text = 0xFF202020, effect = 0xC0000080;
    const Painted got = painted(2, 3.0f, 2.0f, text, effect);

    Composer c(b);
    c.draw(3, 2);
    // The blur runs before colouring and before the text is drawn, so only the shadow is softened.
    // Two passes match the count in the built-in program.
    c.cov = blur_ref(c.cov, textlit::SHADOW_BLUR_RADIUS, textlit::SHADOW_BLUR_GAIN, 2);
    const s32 spread =
        s32(textlit::SHADOW_BLUR_RADIUS * textlit::SHADOW_BLUR_GAIN * textlit::BLUR_SPREAD * 2);
    colourise_ref(c.cov, c.out, effect);
    c.clear();
    c.draw(0, 0);
    colourise_ref(c.cov, c.out, text);
    // The margin is limited to the canvas's 12-pixel border. At that limit the widened box passes
    // all four edges, and the result is the whole canvas.
    expect_same(got, c.result(std::min(spread, 12), m.advance, 1.0f));
}

TEST_F(RealEffects, OnceTheCanvasesHaveGrownAPaintedGlyphAllocatesNothing) {
    GlyphMetrics m;
    plain(m);
    const Painted first = painted(1, 3.0f, 0, 0xFFFFFFFF, 0xFF000000);
    // Taken after the first painted glyph, which may still allocate for the painter and the
    // canvases. The repeats use the same glyph and settings, so a further allocation would mean a
    // buffer is not being reused.
    const int allocations = g.allocator.allocations;
    for (int i = 0; i < 3; i++) {
        const Painted again = painted(1, 3.0f, 0, 0xFFFFFFFF, 0xFF000000);
        EXPECT_EQ(again.pixels, first.pixels);
    }
    EXPECT_EQ(g.allocator.allocations, allocations);
}

TEST_F(RealEffects, AFaceWithoutAPainterHandsOutEmptyGlyphs) {
    TestAllocator refusing;
    refusing.refuse_above = 0;
    ScalerFace& f = ref<ScalerFace>(face);
    const u32 allocator = f.base.allocator;
    f.base.allocator = refusing.addr();
    vcall(face, 28, 1, fbits(2.0f), 0, StackArgs(sp(), {0xFFFFFFFF, 0xFF000000, 0}).sp);
    f_0039d644(face, 0, 0, 0, sp());
    // The face must get its own allocator back before it is used further: the refusing one is
    // local to this test, while TearDown still works with the face afterwards.
    f.base.allocator = allocator;
    ASSERT_EQ(f.painter, 0u);
    ASSERT_EQ(f.effectBuilt, 1);
    u32 bitmap = 0;
    ASSERT_EQ(lo32(vcall(face, 22, gaddr(&bitmap), glyph, 0, StackArgs(sp(), {0, 0}).sp)), 1u);
    const GlyphBitmap& gb = ref<GlyphBitmap>(bitmap);
    EXPECT_EQ(gb.width, 0u);
    EXPECT_EQ(gb.rows, 0u);
    EXPECT_EQ(gb.pixels, 0u);
    vcall(face, 23, 0, 0, 0, sp());
    // Starts with ones so that a width of 0 afterwards shows that the call really wrote the empty
    // metrics.
    GlyphMetrics gm{1, 1, 1, 1, 1};
    EXPECT_EQ(lo32(vcall(face, 14, glyph, gaddr(&gm), 0, sp())), 1u);
    EXPECT_EQ(gm.width, 0.0f);
    float metrics[17];
    EXPECT_EQ(lo32(vcall(face, 13, gaddr(metrics), 0, 0, sp())), 1u);
}

}  // namespace
