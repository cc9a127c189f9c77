// The glyph outline element: creation with its phantom points, point blocks from the work blocks,
// contour arrays growing out of the inline area, release, and the merge of composite components
// (offsets, grid rounding, point-number anchors, phantom points), with point numbers checked.
#include <csetjmp>

#include "font_test_util.h"
#include "threads.h"

namespace {

using namespace ftest;

// The height goes through StackArgs because the stubs take four register arguments, then a stack
// pointer. Advance, top and height only shape the phantom points, so tests that don't look at
// those pass zeros.
u32 create(u32 h, s32 advance, s32 top, s32 height) {
    StackArgs a(sp(), {u32(height)});
    return lo32(f_003fd630(h, 0, u32(advance), u32(top), a.sp));
}

// An element of n points (x = base + k * 64, y = k, flags k & 1) in contours ending at `ends`,
// phantom points at x = 1000 + base + k.
u32 element(u32 h, s32 n, const std::vector<s16>& ends, s32 base) {
    const u32 e = create(h, 0, 0, 0);
    // The arrays must exist before the loops below write through them. The block made for n points
    // also has to hold the four phantom entries, which is why the fill can run to n + 4.
    f_003fc688(e, u32(n), 0, 0, sp());
    f_003fcb74(e, u32(ends.size()), 0, 0, sp());
    GlyphElement& g = ref<GlyphElement>(e);
    // The counts are set by hand because reserving the arrays does not add points or contours.
    // pointCount leaves out the phantom points, which sit at the indices right after it.
    g.pointCount = s16(n);
    g.contourCount = s16(ends.size());
    for (s32 k = 0; k < n + 4; k++) {
        // The extra 1000 marks where a phantom point came from: base 0 gives 1000, base 5000 gives
        // 6000 and base 7000 would give 8000, so a merge check can tell whose phantoms survived.
        ref<s32>(g.scaledX + 4 * u32(k)) = k < n ? base + 64 * k : 1000 + base + (k - n);
        ref<s32>(g.scaledY + 4 * u32(k)) = k;
        ref<u8>(g.pointFlags + u32(k)) = u8(k & 1);
    }
    // Each contour starts one past the end of the one before, so ends {4, 9} give the ranges 0..4
    // and 5..9.
    s16 s = 0;
    for (size_t k = 0; k < ends.size(); k++) {
        ref<s16>(g.contourFirst + 2 * k) = s;
        ref<s16>(g.contourLast + 2 * k) = ends[k];
        s = s16(ends[k] + 1);
    }
    return e;
}

TEST(GlyphElement, CreationPhantomPointsAndRelease) {
    ensure_environment();
    const u32 h = new_handler();
    const u32 e = create(h, 500, 800, 1000);
    const GlyphElement& g = ref<GlyphElement>(e);
    EXPECT_EQ(g.pointCount, 0);
    EXPECT_EQ(g.curveOrder, 2);
    EXPECT_EQ(g.contourCount, 0);
    // The last phantom lies the height below the third: 800 - 1000 = -200. With no outline points
    // yet, the phantoms start at index 0 of the unit arrays.
    const s16 want[4][2] = {{0, 0}, {500, 0}, {0, 800}, {0, -200}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(ref<s16>(g.unitX + 2 * u32(k)), want[k][0]) << k;
        EXPECT_EQ(ref<s16>(g.unitY + 2 * u32(k)), want[k][1]) << k;
    }
    const ScalerMemory& m = ref<ScalerMemory>(h);
    // A slot of the handler's work blocks remembers the element, and its available mark is 0 while
    // the element is in use. Release turns the mark to 1 and keeps the block for the next taker,
    // so the count of live heap blocks must not change.
    EXPECT_EQ(m.workBlock[WORK_ELEMENT], e);
    EXPECT_EQ(m.workAvailable[WORK_ELEMENT], 0);
    const size_t live = raw().live.size();
    f_003fc5ec(e, 0, 0, 0, sp());
    EXPECT_EQ(m.workAvailable[WORK_ELEMENT], 1);
    EXPECT_EQ(m.workAvailable[WORK_POINTS], 1);
    EXPECT_EQ(raw().live.size(), live) << "cached blocks stay allocated";
    f_003f1468(h, 0, 0, 0, sp());
}

TEST(GlyphElement, ContourArraysGrowOutOfTheInlineArea) {
    ensure_environment();
    const u32 h = new_handler();
    const u32 e = create(h, 0, 0, 0);
    GlyphElement& g = ref<GlyphElement>(e);
    // The element is pointed at its inline area by hand: eight 16-bit first indices, then eight
    // last indices 16 bytes further on. Asking for 8 must therefore change nothing, and asking for
    // 9 must move both arrays.
    g.contourFirst = e + offsetof(GlyphElement, inlineContours);
    g.contourLast = g.contourFirst + 16;
    g.contourCapacity = 8;
    g.contourCount = 3;
    for (u32 k = 0; k < 3; k++) {
        ref<s16>(g.contourFirst + 2 * k) = s16(10 * k);
        ref<s16>(g.contourLast + 2 * k) = s16(10 * k + 9);
    }
    f_003fcb74(e, 8, 0, 0, sp());
    EXPECT_EQ(g.contourFirst, e + offsetof(GlyphElement, inlineContours)) << "capacity enough: unchanged";
    f_003fcb74(e, 9, 0, 0, sp());
    EXPECT_EQ(g.contourCapacity, 9);
    EXPECT_NE(g.contourFirst, e + offsetof(GlyphElement, inlineContours));
    // The two arrays share one block, the last indices following nine 2-byte first indices, so
    // growth has to copy the second array to a new distance (18 bytes, no longer 16).
    EXPECT_EQ(g.contourLast, g.contourFirst + 18);
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ(ref<s16>(g.contourFirst + 2 * k), s16(10 * k));
        EXPECT_EQ(ref<s16>(g.contourLast + 2 * k), s16(10 * k + 9));
    }
    f_003fc5ec(e, 0, 0, 0, sp());
    f_003f1468(h, 0, 0, 0, sp());
}

TEST(GlyphElement, MergingComponents) {
    ensure_environment();
    const u32 h = new_handler();
    // First component: rounded offsets (33, -31) move it by (64, 0); its phantom points stay.
    u32 result = 0;
    const u32 first = element(h, 10, {4, 9}, 0);
    StackArgs a(sp(), {u32(-31)});
    // With no result yet, the component itself becomes the result. The offsets are rounded to the
    // nearest multiple of 64: 33 goes up to 64 and -31 goes to 0.
    f_003fc6e0(gaddr(&result), first, 0x0006, 33, a.sp);
    ASSERT_EQ(result, first);
    // This reference stays in use through the later merges, which add to the same element. The
    // array addresses are read through it again at each check, since a merge that needs room may
    // replace the arrays.
    const GlyphElement& r = ref<GlyphElement>(result);
    EXPECT_EQ(ref<s32>(r.scaledX), 64);
    EXPECT_EQ(ref<s32>(r.scaledY), 0);
    EXPECT_EQ(ref<s32>(r.scaledX + 40), 1000) << "phantom points are not moved";

    // A component of 5 points and 1 contour, anchored by point numbers: result point 2 (x 192)
    // on component point 1 (x 5064), and with the component's metrics.
    const u32 second = element(h, 5, {4}, 5000);
    StackArgs b(sp(), {1});
    // Without 0x0002 the two arguments are point numbers, and the component is shifted so that the
    // points coincide: x by 192 - 5064 = -4872 and y by 2 - 1 = 1. Its first point thus lands at
    // (128, 1).
    f_003fc6e0(gaddr(&result), second, 0x0200, 2, b.sp);
    EXPECT_EQ(r.pointCount, 15);
    EXPECT_EQ(r.contourCount, 3);
    // The component's contour 0..4 is renumbered by the ten points already in the result, giving
    // 10..14.
    EXPECT_EQ(ref<s16>(r.contourFirst + 4), 10);
    EXPECT_EQ(ref<s16>(r.contourLast + 4), 14);
    EXPECT_EQ(ref<s16>(r.contourLast + 2), 9);
    EXPECT_EQ(ref<s32>(r.scaledX + 4 * 10), 5000 + 192 - 5064);
    EXPECT_EQ(ref<s32>(r.scaledY + 4 * 10), 0 + 2 - 1);
    EXPECT_EQ(ref<u8>(r.pointFlags + 11), 1);
    EXPECT_EQ(ref<s32>(r.scaledX + 4 * 15), 6000) << "the component's phantom points";
    EXPECT_EQ(ref<s32>(r.scaledX + 4 * 5), 64 + 5 * 64) << "the result's own points stay";

    // Without 0x0200 the result keeps its phantom points.
    const u32 third = element(h, 1, {0}, 7000);
    StackArgs c(sp(), {0});
    f_003fc6e0(gaddr(&result), third, 0x0002, 0, c.sp);
    EXPECT_EQ(r.pointCount, 16);
    // The phantom points must stay behind the last outline point, so adding one point moves them
    // from index 15 to 16. Taking the component's own would show 8000 here.
    EXPECT_EQ(ref<s32>(r.scaledX + 4 * 16), 6000);
    EXPECT_EQ(ref<s32>(r.scaledX + 4 * 15), 7000);

    // A point number beyond the component's points and phantoms is refused.
    const u32 fourth = element(h, 2, {1}, 0);
    // Two points and four phantoms make 0..5 the valid numbers, so 6 is the first one refused. The
    // error exit takes the handler with it, so the test must not release h afterwards.
    EXPECT_EQ(guarded(h,
                      [&] {
                          StackArgs d(sp(), {6});
                          f_003fc6e0(gaddr(&result), fourth, 0, 0, d.sp);
                      }),
              SCALER_BAD_FONT_DATA);
}

TEST(GlyphElement, PointBlocksAbove32767PointsAreRefused) {
    ensure_environment();
    const u32 h = new_handler();
    const u32 e = create(h, 0, 0, 0);
    // Point counts and contour indices are signed 16-bit, where 40000 would turn negative, so the
    // request has to fail before any count is stored.
    EXPECT_EQ(guarded(h, [&] { f_003fc688(e, 40000, 0, 0, sp()); }), SCALER_BAD_FONT_DATA);
}

// ---- outline building ----

void point(u32 e, s32 x, s32 y, u32 flag) { f_003fd728(e, u32(x), u32(y), flag, sp()); }
// Unlike point(), this append compares the position with the last point and adds nothing when they
// are equal.
void on_point(u32 e, s32 x, s32 y) { f_003fd864(e, u32(x), u32(y), 0, sp()); }
void close(u32 e) { f_003fcc14(e, 0, 0, 0, sp()); }

TEST(OutlineBuilder, ContoursDropARepeatedClosingPoint) {
    ensure_environment();
    const u32 h = new_handler();
    const u32 e = create(h, 0, 0, 0);
    const GlyphElement& g = ref<GlyphElement>(e);
    close(e);  // nothing yet
    on_point(e, 10, 10);
    on_point(e, 10, 10);  // repeats: nothing
    point(e, 100, 10, 1);
    point(e, 100, 100, 1);
    // This append is stored as a fourth point. It is the close that finds it equal to the
    // contour's first point and drops it, leaving three points and a last index of 2.
    point(e, 10, 10, 1);
    close(e);
    // No point was added since the previous close, so this one must not record an empty contour.
    close(e);
    EXPECT_EQ(g.contourCount, 1);
    EXPECT_EQ(g.pointCount, 3);
    EXPECT_EQ(ref<s16>(g.contourLast), 2);
    // A second contour with a cubic segment; an on-curve append after an off-curve point at the
    // same place adds nothing (the flag is not compared).
    on_point(e, 0, 0);
    point(e, 5, 5, 0);
    on_point(e, 5, 5);
    point(e, 9, 0, 1);
    close(e);
    EXPECT_EQ(g.contourCount, 2);
    EXPECT_EQ(g.pointCount, 6);
    // The index freed by the dropped closing point is used again, so the second contour starts at
    // 3. Its own last point (9, 0) differs from its first and is kept.
    EXPECT_EQ(ref<s16>(g.contourFirst + 2), 3);
    EXPECT_EQ(ref<s16>(g.contourLast + 2), 5);
    EXPECT_EQ(ref<u8>(g.pointFlags + 4), 0);
    f_003fc5ec(e, 0, 0, 0, sp());
    f_003f1468(h, 0, 0, 0, sp());
}

TEST(OutlineBuilder, PointBlocksGrowByHalfPlus32AndStopAtTheIndexLimit) {
    ensure_environment();
    const u32 h = new_handler();
    const u32 e = create(h, 0, 0, 0);
    const GlyphElement& g = ref<GlyphElement>(e);
    // One point more than 32 forces a growth: 32 + 16 + 32 = 80. The distinct coordinates and
    // alternating flags show whether every earlier entry survived the move to the larger block.
    for (s32 k = 0; k < 33; k++) point(e, k, -k, u32(k & 1));
    EXPECT_EQ(g.pointCapacity, 80);
    for (s32 k = 0; k < 33; k++) {
        ASSERT_EQ(ref<s16>(g.unitX + 2 * u32(k)), k);
        ASSERT_EQ(ref<s16>(g.unitY + 2 * u32(k)), -k);
        ASSERT_EQ(ref<u8>(g.pointFlags + u32(k)), u8(k & 1));
    }
    EXPECT_EQ(guarded(h,
                      [&] {
                          for (s32 k = 0; k < 40000; k++) point(e, 0, 0, 1);
                      }),
              SCALER_BAD_FONT_DATA);
}

// ---- compact glyph format ----

struct MemStream {
    u32 memory = 0, stream = 0;
    // The stream is opened on the address of this copy, not on the caller's bytes, which are often
    // a temporary. The object must therefore stay alive and in place while its stream is read.
    Bytes bytes;
    explicit MemStream(const Bytes& b) : bytes(b) {
        memory = new_handler();
        s32 e = 0;
        stream = lo32(f_003eb47c(memory, gaddr(bytes.data()), u32(bytes.size()), gaddr(&e), sp()));
        EXPECT_EQ(e, 0);
    }
};

TEST(CompactGlyph, PointCodes) {
    ensure_environment();
    const struct {
        Bytes code;
        s16 first, second;
        u32 on;
    } cases[] = {
        {{0x00, 0x05}, 2, 0, 0},
        {{0x00, 0x04}, 2, 0, 1},
        {{0x40, 0x04}, 0, 4, 1},
        {{0x80, 0x05}, -3, 0, 0},
        {{0xC0, 0x03}, 0, -3, 1},
        {{0x08, 0x98}, 0, 1, 0},
        {{0x48, 0x98}, -1, 1, 0},
        {{0x31, 0x3C, 0x05}, 0, 6, 0},
        {{0x39, 0x3C, 0x00, 0x00}, 0, 0, 1},
        {{0x80, 0x00}, 0, 0, 1},
        {{0x00, 0x00, 0x00, 0x10, 0xFF, 0xF0}, 16, -16, 1},
        {{0x40, 0x00, 0x00, 0x10, 0xFF, 0xF0}, 16, -16, 0},
    };
    for (const auto& c : cases) {
        MemStream s(c.code);
        // No case expects 99, so an output the reader leaves unwritten shows as a mismatch.
        s16 first = 99, second = 99;
        EXPECT_EQ(lo32(f_003fcdb8(s.stream, gaddr(&first), gaddr(&second), 0, sp())), c.on) << int(c.code[0]);
        EXPECT_EQ(first, c.first) << int(c.code[0]) << " " << int(c.code[1]);
        EXPECT_EQ(second, c.second) << int(c.code[0]) << " " << int(c.code[1]);
        // The stream position must equal the length of the code, because in a glyph the next
        // point's code follows directly; one byte too few or too many would spoil every later
        // point.
        EXPECT_EQ(lo32(f_003eb288(s.stream, 0, 0, 0, sp())), c.code.size()) << "every extra byte read";
    }
}

u32 load_compact(const MemStream& s, s16 lsb, u16 advance, s16 tsb, u16 height) {
    // The bearings are widened through s32 so that negative values keep their sign in the 32-bit
    // arguments.
    StackArgs a(sp(), {advance, u32(s32(tsb)), height});
    return lo32(f_003fd9d0(s.memory, s.stream, 0, u32(s32(lsb)), a.sp));
}

TEST(CompactGlyph, SimpleCompositeAndEmptyGlyphs) {
    ensure_environment();
    // Two contours of 4 and 3 points; points step by (2, 0) on-curve then (0, 4) and so on.
    Bytes simple{0x00, 0x02, 0x03, 0x02};
    // The steps add up from (0, 0) and carry on across the contour boundary. Four even steps of +2
    // in x and three odd steps of +4 in y put the last point at (8, 12).
    for (int k = 0; k < 7; k++)
        for (u8 b : {u8(k & 1 ? 0x40 : 0x00), u8(0x04)}) simple.push_back(b);
    MemStream s(simple);
    const GlyphElement& g = ref<GlyphElement>(load_compact(s, 10, 500, 20, 1000));
    ASSERT_EQ(g.pointCount, 7);
    EXPECT_EQ(g.contourCount, 2);
    EXPECT_EQ(ref<s16>(g.contourLast), 3);
    EXPECT_EQ(ref<s16>(g.contourFirst + 2), 4);
    EXPECT_EQ(ref<s16>(g.contourLast + 2), 6);
    EXPECT_EQ(ref<s16>(g.unitX + 2 * 6), 8);
    EXPECT_EQ(ref<s16>(g.unitY + 2 * 6), 12);
    EXPECT_EQ(g.boundsXMin, 2);
    EXPECT_EQ(g.boundsYMax, 12);
    // The first phantom is xMin - lsb = 2 - 10 = -8, and the advance puts the second at 492. The
    // vertical pair sits halfway between them at 242, from yMax + tsb = 12 + 20 = 32 down to 32 -
    // 1000 = -968.
    const s16 phantoms[4][2] = {{-8, 0}, {492, 0}, {242, 32}, {242, -968}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(ref<s16>(g.unitX + 2 * u32(7 + k)), phantoms[k][0]) << k;
        EXPECT_EQ(ref<s16>(g.unitY + 2 * u32(7 + k)), phantoms[k][1]) << k;
    }

    // A composite of two components (the second with a scale).
    MemStream c({0xFF, 0xFF, 0x00, 0x23, 0x00, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00, 0x08, 0x00, 0x06, 0x01,
                 0x02, 0x40, 0x00});
    const GlyphElement& k = ref<GlyphElement>(load_compact(c, 10, 500, 0, 0));
    EXPECT_LT(k.contourCount, 0);
    EXPECT_EQ(k.pointCount, 0);
    // After the negative contour count the record holds eight 16-bit words, four for each
    // component. The word at byte 14 is the last one, so the second component's scale was kept
    // too.
    EXPECT_EQ(k.componentWordCount, 8);
    EXPECT_EQ(k.instructionLength, 0);
    EXPECT_EQ(ref<s16>(k.componentWords + 14), 0x4000);
    // A composite has no points of its own here, so its left bound counts as 0 and the first
    // phantom is 0 - 10.
    EXPECT_EQ(ref<s16>(k.unitX), -10);

    // No outline: the phantom points still have a block.
    MemStream empty({0x00, 0x00});
    const GlyphElement& z = ref<GlyphElement>(load_compact(empty, 0, 600, 0, 0));
    EXPECT_EQ(z.pointCount, 0);
    // Stops the test before the next check would read through a null address.
    ASSERT_NE(z.unitX, 0u);
    EXPECT_EQ(ref<s16>(z.unitX + 2), 600);

    // A glyph cut short ends through the error exit.
    MemStream cut({0x00, 0x01, 0x05, 0x00, 0x04});
    // The handler armed is the one the stream and the loader use, since the read error leaves
    // through that handler's jump buffer.
    EXPECT_EQ(guarded(cut.memory, [&] { load_compact(cut, 0, 0, 0, 0); }), SCALER_READ_PAST_END);
}

}  // namespace
