// Touch regions: edge inclusivity of rectangles and circles, disabled regions, combinations and
// sets, centre arithmetic and the shared references a combination holds.
#include "game/camera/utility_support.h"
#include "game/controls/touch/touch_layout.h"
#include "touch_test_util.h"

using namespace touchtest;

namespace {

// Asks through the region's own method table, so one helper serves rectangles, circles,
// combinations and sets. Only the low byte of the result carries the answer, so the rest is masked
// off. Negative coordinates travel as their unsigned bit patterns.
bool contains(u32 region, s32 x, s32 y) {
    return (lo32(vcall(region, REGION_CONTAINS, u32(x), u32(y), 0, sp())) & 0xFF) != 0;
}

// Fills the record directly, with no constructor call. The table address must be set, because
// contains() dispatches through it, and the 1 marks the region enabled.
RectRegion make_rect(s32 x, s32 y, s32 w, s32 h) {
    return {{gaddr(vt_RectRegion), REGION_RECT, 1, {}}, x, y, w, h};
}
CircleRegion make_circle(s32 cx, s32 cy, s32 r) {
    return {{gaddr(vt_CircleRegion), REGION_CIRCLE, 1, {}}, cx, cy, r};
}

}  // namespace

// The rectangle covers x from 10 up to but not including 10 + 100, so 109 is inside and 110 is
// outside. The circle needs a squared distance below 25: (3,4) gives exactly 25 and fails, (3,3)
// gives 18 and passes.
TEST(TouchRegions, RectanglesAreHalfOpenAndCirclesStrict) {
    ensure_environment();
    RectRegion r = make_rect(10, 20, 100, 50);
    CircleRegion c = make_circle(0, 0, 5);
    struct Case {
        u32 region;
        s32 x, y;
        bool inside;
    } cases[] = {
        {gaddr(&r), 10, 20, true},  {gaddr(&r), 109, 69, true}, {gaddr(&r), 110, 20, false},
        {gaddr(&r), 10, 70, false}, {gaddr(&r), 9, 20, false},  {gaddr(&c), 3, 4, false},
        {gaddr(&c), 3, 3, true},    {gaddr(&c), -4, 0, true},   {gaddr(&c), 0, -5, false},
    };
    for (const Case& k : cases) EXPECT_EQ(contains(k.region, k.x, k.y), k.inside) << k.x << "," << k.y;
    RectRegion thin = make_rect(10, 20, 0, 50);
    CircleRegion dot = make_circle(0, 0, 0);
    EXPECT_FALSE(contains(gaddr(&thin), 10, 20));
    EXPECT_FALSE(contains(gaddr(&dot), 0, 0));
    // Both points below lie well within their shapes, so only the cleared flag can turn the answer
    // to false.
    r.head.enabled = 0;
    c.head.enabled = 0;
    EXPECT_FALSE(contains(gaddr(&r), 50, 30));
    EXPECT_FALSE(contains(gaddr(&c), 0, 0));
}

TEST(TouchRegions, MovesAndCentres) {
    ensure_environment();
    RectRegion r = make_rect(0, 0, 5, 4);
    // Places the rectangle by its centre, taking off half of each side in whole numbers: 10 - 5/2
    // = 8 and 10 - 4/2 = 8. Further down, -3 - 2 gives -5.
    f_0007d238(gaddr(&r), 10, 10, 0, sp());
    EXPECT_EQ(r.x, 8);
    EXPECT_EQ(r.y, 8);
    EXPECT_EQ(s32(lo32(vcall(gaddr(&r), 4, 0, 0, 0, sp()))), 10);
    EXPECT_EQ(s32(lo32(vcall(gaddr(&r), 5, 0, 0, 0, sp()))), 10);
    f_0007d238(gaddr(&r), -3, 0, 0, sp());
    EXPECT_EQ(r.x, -5);
    // For a rectangle this slot sets the top-left corner, with no half-size taken off; for the
    // circle below it sets the centre.
    vcall(gaddr(&r), REGION_MOVE, 30, 40, 0, sp());
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(r.y, 40);
    CircleRegion c = make_circle(0, 0, 5);
    vcall(gaddr(&c), REGION_MOVE, u32(-7), 9, 0, sp());
    EXPECT_EQ(s32(lo32(f_0007d2d0(gaddr(&c), 0, 0, 0, sp()))), -7);
    EXPECT_EQ(s32(lo32(f_0007d2d8(gaddr(&c), 0, 0, 0, sp()))), 9);
    f_0007d2e0(gaddr(&c), 12, 0, 0, sp());
    EXPECT_EQ(s32(lo32(f_0007d2e8(gaddr(&c), 0, 0, 0, sp()))), 12);
    // The point is 11 from the centre (-7,9), so it is inside only with the new radius of 12, not
    // the old 5.
    EXPECT_TRUE(contains(gaddr(&c), 4, 9));
}

TEST(TouchRegions, CombinationsOfTwoRegions) {
    ensure_environment();
    RectRegion r = make_rect(0, 0, 100, 100);
    CircleRegion c = make_circle(50, 50, 10);
    SharedPtr pr = cu::shared_plain(gaddr(&r), sp()), pc = cu::shared_plain(gaddr(&c), sp());
    // (50,50) lies in both shapes and (5,5) in the rectangle alone. Operation 0 accepts either
    // region, 1 needs both, 2 takes the second away from the first, and the unknown 7 accepts
    // nothing.
    struct Case {
        s32 op;
        bool at_centre, in_rect_only, outside;
    } cases[] = {
        {0, true, true, false},
        {1, true, false, false},
        {2, false, true, false},
        {7, false, false, false},
    };
    for (const Case& k : cases) {
        CombinedRegion m{};
        f_000826ec(gaddr(&m), u32(k.op), gaddr(&pr), gaddr(&pc), sp());
        // The combination takes its own reference, raising the use count from 1 to 2. The test
        // keeps the other, so destroying the combination does not dispose of these stack objects.
        EXPECT_EQ(ref<u32>(pr.ctrl + 4), 2u);
        EXPECT_EQ(contains(gaddr(&m), 50, 50), k.at_centre) << k.op;
        EXPECT_EQ(contains(gaddr(&m), 5, 5), k.in_rect_only) << k.op;
        EXPECT_EQ(contains(gaddr(&m), 500, 5), k.outside) << k.op;
        if (k.op == 2) {
            c.head.enabled = 0;  // the hole disabled: the whole rectangle
            EXPECT_TRUE(contains(gaddr(&m), 50, 50));
            // Both regions serve every case, so their flags must be restored; the combination is
            // rebuilt each round.
            c.head.enabled = 1;
            r.head.enabled = 0;
            EXPECT_FALSE(contains(gaddr(&m), 5, 5));
            r.head.enabled = 1;
            m.head.enabled = 0;
            EXPECT_FALSE(contains(gaddr(&m), 5, 5));
        }
        f_0008293c(gaddr(&m), 0, 0, 0, sp());
        EXPECT_EQ(ref<u32>(pr.ctrl + 4), 1u);
        EXPECT_EQ(ref<u32>(pc.ctrl + 8), 1u);
    }
    // A missing member: nothing is inside.
    SharedPtr none{};
    cu::shared_empty(none, sp());
    CombinedRegion m{};
    f_000826ec(gaddr(&m), 0, gaddr(&pr), gaddr(&none), sp());
    // (5,5) is in the rectangle and operation 0 accepts either region, so the empty member alone
    // makes this false.
    EXPECT_FALSE(contains(gaddr(&m), 5, 5));
    EXPECT_EQ(lo32(vcall(gaddr(&m), 4, 0, 0, 0, sp())), 0u);
    f_0008293c(gaddr(&m), 0, 0, 0, sp());
}

TEST(TouchRegions, SetsAskTheirMembersInOrder) {
    ensure_environment();
    FakeObject a{"a"}, b{"b"};
    a.answers[REGION_CONTAINS] = 0;
    b.answers[REGION_CONTAINS] = 1;
    const u32 storage = lo32(f_0027e8e8(24, 0, 0, 0, sp()));
    ref<SharedSlot>(storage) = {cu::shared_plain(a.addr(), sp()), 0};
    ref<SharedSlot>(storage + 12) = {cu::shared_plain(b.addr(), sp()), 0};
    const u32 set = lo32(f_0027e8e8(20, 0, 0, 0, sp()));
    // Begin and end both point at the storage, so the two filled slots stay out of reach until end
    // moves on by 2 * 12 bytes.
    ref<RegionSet>(set) = {{gaddr(vt_RegionSet), REGION_COMBINED, 1, {}}, storage, storage};
    EXPECT_FALSE(contains(set, 1, 1));  // empty
    ref<RegionSet>(set).end = storage + 24;
    ktest::clear_calls();
    EXPECT_TRUE(contains(set, 1, 1));
    EXPECT_EQ(ktest::calls_of(a.addr(), REGION_CONTAINS).size(), 1u);
    a.answers[REGION_CONTAINS] = 1;
    EXPECT_TRUE(contains(set, 1, 1));
    // The call log was not cleared since the first search, so a count still at one means b was not
    // asked again.
    EXPECT_EQ(ktest::calls_of(b.addr(), REGION_CONTAINS).size(), 1u);  // the search ended at a
    ref<RegionSet>(set).head.enabled = 0;
    EXPECT_FALSE(contains(set, 1, 1));
    ktest::clear_calls();
    // The slots hold the only references, so destroying the set calls slot 1 of each member once.
    vcall(set, 1, 0, 0, 0, sp());  // releases both members (their last references)
    EXPECT_EQ(ktest::calls_of(a.addr(), 1).size(), 1u);
    EXPECT_EQ(ktest::calls_of(b.addr(), 1).size(), 1u);
}
