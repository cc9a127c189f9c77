// Stroke outline construction: the integer length, segment intersection, joins (mitre, bevel,
// smooth), square end caps, and the assembly of open and closed centre lines into contours.
#include <csetjmp>

#include "font_test_util.h"
#include "threads.h"

namespace {

using namespace ftest;

// Builder fields: used entries and lists of the two sides.
s32 left_used(u32 b) { return ref<s32>(b + 4); }
// Counts s16 values, not points: a point takes three (x, y, on-curve flag), so two points read as
// 6.
s32 right_used(u32 b) { return ref<s32>(b + 16); }
const s16* right(u32 b) { return ptr<s16>(ref<u32>(b + 24)); }

using P = std::pair<s32, s32>;

// p, c and n are the previous point, the corner and the next point, and h is the distance of each
// side from the centre line. Four arguments are passed directly and the rest through the stack
// block, which splits c: its x goes directly, its y is the first stack entry.
void join(u32 b, P p, P c, u32 flag, s32 index, P n, s32 h) {
    StackArgs a(sp(), {u32(c.second), flag, u32(index), u32(n.first), u32(n.second), u32(h)});
    f_00413524(b, u32(p.first), u32(p.second), u32(c.first), a.sp);
}
// d is the outward direction at the end point e, so the cap at the start of a line takes the
// reverse of the line's direction.
void cap(u32 b, P e, P d, s32 h) {
    StackArgs a(sp(), {u32(d.first), u32(d.second), u32(h)});
    f_00412c18(b, 3, u32(e.first), u32(e.second), a.sp);
}
u32 element(u32 h) {
    StackArgs a(sp(), {0});
    return lo32(f_003fd630(h, 0, 0, 0, a.sp));
}
std::vector<P> points(u32 e, s32 first, s32 last) {
    const GlyphElement& g = ref<GlyphElement>(e);
    std::vector<P> out;
    for (s32 k = first; k <= last; k++)
        out.push_back({ref<s16>(g.unitX + 2 * u32(k)), ref<s16>(g.unitY + 2 * u32(k))});
    return out;
}

TEST(StrokeOutline, LengthAndIntersection) {
    ensure_environment();
    EXPECT_EQ(lo32(f_00411840(3, 4, 0, 0, sp())), 5u);
    EXPECT_EQ(lo32(f_00411840(u32(-7), 0, 0, 0, sp())), 7u);
    EXPECT_EQ(lo32(f_00411840(100, 100, 0, 0, sp())), 141u);
    s16 x = 0, y = 0;
    StackArgs a(sp(), {0, 100, 100, 0, gaddr(&x), gaddr(&y)});
    EXPECT_EQ(lo32(f_00411b20(0, 0, 100, 100, a.sp)), 1u);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);
    StackArgs b(sp(), {0, 10, 100, 10, gaddr(&x), gaddr(&y)});
    EXPECT_EQ(lo32(f_00411b20(0, 0, 100, 0, b.sp)), 0u) << "parallel";
    // The outputs are written despite the 0 result: 50, 5 lies halfway between the lines y = 0 and
    // y = 10.
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 5);
    StackArgs c(sp(), {200, 0, 200, 100, gaddr(&x), gaddr(&y)});
    EXPECT_EQ(lo32(f_00411b20(0, 50, 100, 50, c.sp)), 0u) << "beyond segment A";
    // The crossing of the extended lines is still stored, though it lies 100 past the end of the
    // first segment.
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 50);
}

TEST(StrokeOutline, OpenLineGetsSquareCaps) {
    ensure_environment();
    const u32 h = new_handler();
    const u32 b = lo32(f_00411964(h, 0, 0, 0, sp()));
    cap(b, {0, 0}, {-100, 0}, 10);
    cap(b, {100, 0}, {100, 0}, 10);
    // The caps add nothing to the right list, which fits the single contour expected below.
    EXPECT_EQ(right_used(b), 0);
    const u32 e = element(h);
    f_00413004(e, b, 1, 0, sp());
    const GlyphElement& g = ref<GlyphElement>(e);
    ASSERT_EQ(g.contourCount, 1);
    ASSERT_EQ(g.pointCount, 4);
    EXPECT_EQ(points(e, 0, 3), (std::vector<P>{{-10, -10}, {-10, 10}, {110, 10}, {110, -10}}));
}

TEST(StrokeOutline, ClosedSquareGetsTwoMitredContours) {
    ensure_environment();
    const u32 h = new_handler();
    const u32 b = lo32(f_00411964(h, 0, 0, 0, sp()));
    const P sq[5] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    // The last point of sq repeats the first, so the joins at both ends of the list take sq[3] as
    // the previous point and sq[1] as the next. Five joins give five points a side, ten in all.
    join(b, sq[3], sq[0], 1, 0, sq[1], 10);
    for (int k = 1; k < 4; k++) join(b, sq[k - 1], sq[k], 1, k, sq[k + 1], 10);
    join(b, sq[3], sq[4], 1, 4, sq[1], 10);
    const u32 e = element(h);
    f_00413004(e, b, 0, 0, sp());
    const GlyphElement& g = ref<GlyphElement>(e);
    ASSERT_EQ(g.contourCount, 2);
    ASSERT_EQ(g.pointCount, 10);
    EXPECT_EQ(points(e, 0, 4), (std::vector<P>{{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}}));
    const auto outer = points(e, 5, 9);
    for (const P& p : {P{-10, -10}, P{110, -10}, P{110, 110}, P{-10, 110}})
        EXPECT_NE(std::find(outer.begin(), outer.end(), p), outer.end()) << p.first << "," << p.second;
    EXPECT_EQ(ref<s16>(g.contourFirst + 2), 5);
}

TEST(StrokeOutline, SharpCornersBevelOnCurvePointsOnly) {
    ensure_environment();
    const u32 h = new_handler();
    const u32 b = lo32(f_00411964(h, 0, 0, 0, sp()));
    // The line turns back almost on itself at (100, 0), too sharp for one mitre point on the outer
    // side.
    join(b, {0, 0}, {100, 0}, 1, 1, {0, 10}, 10);
    EXPECT_EQ(right_used(b), 6) << "two bevel points outside";
    EXPECT_EQ(right(b)[2], 1);
    const u32 c = lo32(f_00411964(h, 0, 0, 0, sp()));
    join(c, {0, 0}, {100, 0}, 0, 1, {0, 10}, 10);
    EXPECT_EQ(right_used(c), 3) << "an off-curve point never gets a bevel";
    EXPECT_EQ(left_used(c), 3);
}

TEST(StrokeOutline, ListsGrowPastTheirFirstBlock) {
    ensure_environment();
    const u32 h = new_handler();
    const u32 b = lo32(f_00411964(h, 0, 0, 0, sp()));
    // Each call appends one point to the right list, so 400 calls give 1200 values; reading them
    // back shows that growth kept the earlier ones.
    for (s32 k = 0; k < 400; k++) f_00412f9c(b, u32(k), u32(-k), 1, sp());
    ASSERT_EQ(right_used(b), 1200);
    for (s32 k = 0; k < 400; k++) {
        ASSERT_EQ(right(b)[3 * k], k);
        ASSERT_EQ(right(b)[3 * k + 1], -k);
    }
}

}  // namespace
