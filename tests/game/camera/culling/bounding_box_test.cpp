// The bounding box: corners in any order, the two grow operations around the kept centre, the
// intersection (a gap between disjoint boxes), the point and box tests with their boundary and
// non-number rules, the margin on every axis or on the thinnest, and corners through a rigid
// transform against the eight transformed corners.
#include <random>

#include "../view/view_test_util.h"
#include "game/camera/culling/culling_layout.h"
#include "game/world/physics/physics_records.h"

namespace {

using namespace viewtest;

// Builds a box from two opposite corners, which need not be sorted into low and high.
BoundingBox box(Vec4 a, Vec4 b) {
    BoundingBox out{};
    f_000421f8(gaddr(&out), gaddr(&a), gaddr(&b), 0, sp());
    return out;
}
// Gives 0 for a point inside or on a face and 2 for one outside; 1 is left to the box test.
u32 point_test(const BoundingBox& b, Vec4 p) { return lo32(f_00041db8(gaddr(&b), gaddr(&p), 0, 0, sp())); }
// Classifies b against a, so the order matters: 0 when b lies strictly inside a, 1 when they
// touch, overlap or b contains a, and 2 when an axis separates them.
u32 box_test(const BoundingBox& a, const BoundingBox& b) {
    return lo32(f_00041e30(gaddr(&a), gaddr(&b), 0, 0, sp()));
}

// Compares the corners exactly, without a tolerance, and leaves out w, the centre and the radius;
// tests that care about those check them separately.
void expect_box(const BoundingBox& b, Vec4 lo, Vec4 hi) {
    EXPECT_EQ(b.min.x, lo.x);
    EXPECT_EQ(b.min.y, lo.y);
    EXPECT_EQ(b.min.z, lo.z);
    EXPECT_EQ(b.max.x, hi.x);
    EXPECT_EQ(b.max.y, hi.y);
    EXPECT_EQ(b.max.z, hi.z);
}

TEST(BoundingBox, CornersInAnyOrderGiveTheSameBoxWithItsCentreAndRadius) {
    scenetest::ensure_environment();
    // The centre is the midpoint, y = (2 + 4) / 2 = 3, and the radius is the length of the half
    // extents (1, 1, 3), the square root of 11.
    const BoundingBox a = box({-1, 2, -3, 5}, {1, 4, 3, 6});
    const BoundingBox b = box({1, 2, 3, 5}, {-1, 4, -3, 6});
    expect_box(a, {-1, 2, -3, 0}, {1, 4, 3, 0});
    expect_box(b, {-1, 2, -3, 0}, {1, 4, 3, 0});
    EXPECT_EQ(a.centre.x, 0.0f);
    EXPECT_EQ(a.centre.y, 3.0f);
    EXPECT_FLOAT_EQ(a.radius, std::sqrt(1.0f + 1.0f + 9.0f));
    EXPECT_EQ(a.min.w, 5.0f) << "w words travel with the corners";
    EXPECT_EQ(a.max.w, 6.0f);
    BoundingBox c{};
    // This entry point also returns the address of the box it filled.
    EXPECT_EQ(lo32(f_000422e8(gaddr(&c), gaddr(&a.min), gaddr(&a.max), 0, sp())), gaddr(&c));
    expect_box(c, {-1, 2, -3, 0}, {1, 4, 3, 0});
}

TEST(BoundingBox, GrowingKeepsTheCentreAndRecomputesTheRadius) {
    scenetest::ensure_environment();
    BoundingBox b = box({0, 0, 0, 0}, {2, 2, 2, 0});
    const Vec4 inside{1, 1, 1, 0};
    f_00042138(gaddr(&b), gaddr(&inside), 0, 0, sp());
    expect_box(b, {0, 0, 0, 0}, {2, 2, 2, 0});
    // Only x and y leave the box, so max.x becomes 5 and min.y becomes -1. The centre stays at (1,
    // 1, 1), and the expected radius is the distance from there to the new max corner (5, 2, 2):
    // offsets 4, 1, 1, hence the square root of 18.
    const Vec4 out{5, -1, 1, 0};
    f_00042138(gaddr(&b), gaddr(&out), 0, 0, sp());
    expect_box(b, {0, -1, 0, 0}, {5, 2, 2, 0});
    EXPECT_EQ(b.centre.x, 1.0f) << "the centre is the one set from corners";
    EXPECT_FLOAT_EQ(b.radius, std::sqrt(16.0f + 1.0f + 1.0f));
    const BoundingBox other = box({-3, 0, 0, 0}, {0, 0, 9, 0});
    f_00042078(gaddr(&b), gaddr(&other), 0, 0, sp());
    expect_box(b, {-3, -1, 0, 0}, {5, 2, 9, 0});
    const Vec4 nan{std::nanf(""), 1, 1, 0};
    f_00042138(gaddr(&b), gaddr(&nan), 0, 0, sp());
    EXPECT_EQ(b.min.x, -3.0f) << "a non-number keeps the box's own value";
    EXPECT_EQ(b.max.x, 5.0f);
}

TEST(BoundingBox, TheIntersectionOfDisjointBoxesIsTheGapBetweenThem) {
    scenetest::ensure_environment();
    const BoundingBox a = box({0, 0, 0, 0}, {4, 4, 4, 0});
    const BoundingBox b = box({2, 1, -1, 0}, {6, 3, 2, 0});
    BoundingBox i{};
    // Per axis the overlap runs from the larger minimum to the smaller maximum: x from max(0, 2) =
    // 2 to min(4, 6) = 4, z from max(0, -1) = 0 to min(4, 2) = 2.
    f_000422fc(gaddr(&i), gaddr(&a), gaddr(&b), 0, sp());
    expect_box(i, {2, 1, 0, 0}, {4, 3, 2, 0});
    const BoundingBox far = box({10, 0, 0, 0}, {12, 4, 4, 0});
    // On x the larger minimum is 10 and the smaller maximum 4, yet the result comes back ordered
    // as 4 to 10. A caller therefore can't detect disjoint boxes by looking for a minimum above
    // its maximum.
    f_000422fc(gaddr(&i), gaddr(&a), gaddr(&far), 0, sp());
    expect_box(i, {4, 0, 0, 0}, {10, 4, 4, 0});
}

TEST(BoundingBox, PointAndBoxTests) {
    scenetest::ensure_environment();
    const BoundingBox a = box({0, 0, 0, 0}, {4, 4, 4, 0});
    const float nan = std::nanf("");
    // A point on a face counts as inside, and a non-number coordinate counts as outside, the
    // opposite of how the box test treats one.
    const struct {
        Vec4 p;
        u32 expected;
    } points[] = {{{2, 2, 2, 0}, 0},
                  {{4, 2, 0, 0}, 0},
                  {{4.001f, 2, 2, 0}, 2},
                  {{2, -1, 2, 0}, 2},
                  {{nan, 2, 2, 0}, 2}};
    for (const auto& c : points) EXPECT_EQ(point_test(a, c.p), c.expected) << c.p.x << " " << c.p.y;
    // The non-number row gives 1 because it neither passes the strict inside test nor proves a gap
    // on x, while y and z lie within the box.
    const struct {
        const char* what;
        BoundingBox b;
        u32 expected;
    } boxes[] = {
        {"strictly inside", box({1, 1, 1, 0}, {3, 3, 3, 0}), 0},
        {"equal: the inside test is strict", a, 1},
        {"touching one face", box({4, 0, 0, 0}, {6, 4, 4, 0}), 1},
        {"overlapping", box({3, 3, 3, 0}, {6, 6, 6, 0}), 1},
        {"disjoint on x", box({5, 0, 0, 0}, {6, 4, 4, 0}), 2},
        {"disjoint on z below", box({1, 1, -5, 0}, {2, 2, -0.5f, 0}), 2},
        {"containing", box({-1, -1, -1, 0}, {5, 5, 5, 0}), 1},
        {"a non-number does not separate", box({nan, 1, 1, 0}, {3, 3, 3, 0}), 1},
    };
    for (const auto& c : boxes) EXPECT_EQ(box_test(a, c.b), c.expected) << c.what;
}

TEST(BoundingBox, EnlargingAddsTheMarginOnEveryAxisOrOnlyTheThinnest) {
    scenetest::ensure_environment();
    const BoundingBox wall = box({0, 0, 0, 0}, {5, 0.1f, 5, 0});
    BoundingBox out{};
    // The margin is passed as the bit pattern of a float in an integer argument. The next argument
    // selects the axes: 0 grows all three, 1 only the thinnest.
    f_00042794(gaddr(&out), gaddr(&wall), fbits(0.5f), 0, sp());
    expect_box(out, {-0.5f, -0.5f, -0.5f, 0}, {5.5f, 0.6f, 5.5f, 0});
    f_00042794(gaddr(&out), gaddr(&wall), fbits(0.5f), 1, sp());
    expect_box(out, {0, -0.5f, 0, 0}, {5, 0.6f, 5, 0});
    // The extents are 3, 2 and 1, so z is the thinnest and grows from 0..1 to -1..2.
    const BoundingBox slab = box({0, 0, 0, 0}, {3, 2, 1, 0});
    f_00042794(gaddr(&out), gaddr(&slab), fbits(1.0f), 1, sp());
    expect_box(out, {0, 0, -1, 0}, {3, 2, 2, 0});
    // Here z is the thinnest too, but with all three extents past the cap the choice falls to x.
    const BoundingBox huge = box({0, 0, 0, 0}, {5000, 4000, 3000, 0});
    f_00042794(gaddr(&out), gaddr(&huge), fbits(1.0f), 1, sp());
    SCOPED_TRACE("every axis past the cap: x");
    expect_box(out, {-1, 0, 0, 0}, {5001, 4000, 3000, 0});
}

TEST(BoundingBox, TransformedCornersEncloseTheEightTransformedCorners) {
    scenetest::ensure_environment();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-5, 5);
    for (int n = 0; n < 50; n++) {
        // A rotation from a random unit quaternion and a random origin.
        float q[4] = {u(rng), u(rng), u(rng), u(rng)};
        // Dividing by the length gives the unit quaternion that a pure rotation needs.
        const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float& c : q) c /= l;
        btTransform bt(btQuaternion(q[0], q[1], q[2], q[3]), btVector3(u(rng), u(rng), u(rng)));
        GuestTransform t;
        transform_out(gaddr(&t), bt);
        Vec4 lo{u(rng), u(rng), u(rng), 0};
        // Adding absolute values keeps hi at or above lo on each axis, so the pair is a valid box.
        Vec4 hi{lo.x + std::fabs(u(rng)), lo.y + std::fabs(u(rng)), lo.z + std::fabs(u(rng)), 0};
        Vec4 out_lo, out_hi;
        // The fifth argument, the address for the high corner, goes through the guest stack; the
        // StackArgs temporary lives until the call has returned.
        f_00041f1c(gaddr(&lo), gaddr(&hi), gaddr(&t), gaddr(&out_lo), StackArgs(sp(), {gaddr(&out_hi)}).sp);
        // The starting bounds lie far outside the data, so the first corner replaces them all.
        float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
        for (int k = 0; k < 8; k++) {
            // The bits of k pick the corner: k = 5 takes hi.x, lo.y and hi.z.
            const btVector3 c = bt * btVector3(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
            for (int i = 0; i < 3; i++) {
                mn[i] = std::min(mn[i], c[i]);
                mx[i] = std::max(mx[i], c[i]);
            }
        }
        // The tolerance allows for rounding, since the two sides may do their float arithmetic in
        // a different order.
        EXPECT_NEAR(out_lo.x, mn[0], 1e-3);
        EXPECT_NEAR(out_lo.y, mn[1], 1e-3);
        EXPECT_NEAR(out_lo.z, mn[2], 1e-3);
        EXPECT_NEAR(out_hi.x, mx[0], 1e-3);
        EXPECT_NEAR(out_hi.y, mx[1], 1e-3);
        EXPECT_NEAR(out_hi.z, mx[2], 1e-3);
    }
}

}  // namespace
