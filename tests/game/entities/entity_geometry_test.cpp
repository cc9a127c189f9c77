// Heading and geometry tests against the physics library's own transform and quaternion maths:
// headings of points from rotated transforms, the cone tests' whole-radian truncation, distance
// and box tests with their edges and non-numbers, the rotation axis and the shortest arc.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>
#include <random>

#include "entity_fixture.h"

using namespace enttest;

namespace {

// Compares what the geometry routines return, or write into a vector, with Bullet's result for the
// same input or with small tables of expected answers. Float arguments go in as raw bits and
// scalar answers come back in the low 32 bits of the result. Every test first calls ensure_loaded
// or builds a TestWorld. The random tests use fixed seeds and print the round number on a
// mismatch.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kPi = 3.14159265f;

GuestVector point(float x, float y, float z) { return {{x, y, z, 0}}; }
float heading(const GuestTransform& t, GuestVector p) {
    return asf(lo32(f_0017adb8(gaddr(&t), gaddr(&p), 0, 0, sp())));
}

TEST(EntityGeometry, HeadingMatchesTheAngleInTheTransformsOwnFrame) {
    ktest::ensure_loaded();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 200; i++) {
        // The + 2 keeps the third argument between 1 and 3, so the first three can never all be
        // near zero.
        const GuestTransform t =
            rotated(u(rng), u(rng), u(rng) + 2, 3 * u(rng), 5 * u(rng), u(rng), 5 * u(rng));
        const GuestVector p = point(10 * u(rng), 10 * u(rng), 10 * u(rng));
        const btVector3 local = bt(t).inverse() * btVector3(p.v[0], p.v[1], p.v[2]);
        const float expected = std::atan2(local.x(), local.z());
        EXPECT_NEAR(heading(t, p), expected, 2e-5f) << i;
    }
}

TEST(EntityGeometry, HeadingEdges) {
    ktest::ensure_loaded();
    // Only the offset from (1, 2, 3) matters: the point (2, 5, 4) lies (1, 3, 1) away, and
    // atan2(1, 1) is pi / 4.
    const GuestTransform t = at(1, 2, 3);
    const struct {
        GuestVector p{};
        float expected;
    } rows[] = {
        {point(1, 2, 3), 0},                                     // at the origin
        {point(1, 2 + 1e-4f, 3), 0},                             // within the threshold of it
        {point(1, 7, 3), 0},                                     // straight along the local y axis
        {point(1, 2, 4), 0},                                     // straight ahead
        {point(2, 2, 3), kPi / 2},                               // the +x side is positive
        {point(0, 2, 3), -kPi / 2},  {point(2, 5, 4), kPi / 4},  // height does not count
    };
    for (const auto& row : rows) EXPECT_NEAR(heading(t, row.p), row.expected, 1e-6f);
    // Plus and minus pi are the same direction here, so only the size is checked.
    EXPECT_NEAR(std::fabs(heading(t, point(1, 2, 2))), kPi, 1e-6f);  // behind
}

// The cone test compares the heading truncated to whole radians: 0.9 passes a limit of 0.5.
TEST(EntityGeometry, ConeTestSeesWholeRadiansOnly) {
    TestWorld w;
    const u32 e = w.built();
    // The size of the truncated heading must be strictly below the limit: 2.5 becomes 2, which
    // fails 2.0 but passes 2.5, and -1.2 becomes -1, which fails 1.0 but passes 1.5. A limit of 0
    // or NaN lets nothing through.
    const struct {
        float h, limit;
        u32 expected;
    } rows[] = {{0.9f, 0.5f, 1}, {-1.2f, 1.0f, 0}, {-1.2f, 1.5f, 1}, {0.3f, 0.0f, 0},
                {2.5f, 2.0f, 0}, {2.5f, 2.5f, 1},  {0.0f, kNaN, 0}};
    for (const auto& row : rows) {
        GuestVector p = point(std::sin(row.h), 0, std::cos(row.h));
        EXPECT_EQ(lo32(f_0017af8c(e, gaddr(&p), fbits(row.limit), 0, sp())), row.expected)
            << row.h << " " << row.limit;
        GuestTransform t = identity();
        EXPECT_EQ(lo32(f_0017afd8(gaddr(&t), gaddr(&p), fbits(row.limit), 0, sp())), row.expected);
    }
    // A limit of 4 would admit any heading, as pi truncates to 3, so the 0 comes from the absent
    // entity alone.
    EXPECT_EQ(lo32(f_0017b028(e, 0, fbits(4.0f), 0, sp())), 0u);  // no other entity
    EXPECT_EQ(asf(lo32(f_0017af50(e, 0, 0, 0, sp()))), 0.0f);
}

TEST(EntityGeometry, DistanceAndBoxTests) {
    ktest::ensure_loaded();
    // The distance must be strictly below the radius, so a point fails radius 0 even against
    // itself. A NaN in a point or in the radius gives 0.
    const struct {
        GuestVector a{}, b{};
        float radius;
        u32 expected;
    } rows[] = {{point(0, 0, 0), point(3, 4, 0), 5, 0},  // exactly one radius apart
                {point(0, 0, 0), point(3, 4, 0), 5.001f, 1},
                {point(1, 1, 1), point(1, 1, 1), 0, 0},
                {point(kNaN, 0, 0), point(0, 0, 0), 10, 0},
                {point(0, 0, 0), point(0, 0, 1), kNaN, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(lo32(f_0017a738(gaddr(&row.a), gaddr(&row.b), fbits(row.radius), 0, sp())), row.expected);
    const GuestVector lo = point(-1, 0, 2), hi = point(1, 3, 5);
    const struct {
        GuestVector p{};
        u32 expected;
    } box[] = {{point(0, 1, 3), 1},       {point(1, 3, 5), 1},     {point(-1, 0, 2), 1},
               {point(1.0001f, 1, 3), 0}, {point(0, -0.1f, 3), 0}, {point(0, 1, 5.5f), 0},
               {point(kNaN, 1, 3), 0}};
    for (const auto& row : box) {
        EXPECT_EQ(lo32(f_0017810c(gaddr(&row.p), gaddr(&lo), gaddr(&hi), 0, sp())), row.expected);
        EXPECT_EQ(lo32(f_0017810c(gaddr(&row.p), gaddr(&hi), gaddr(&lo), 0, sp())),
                  row.expected);  // either order
    }
}

TEST(EntityGeometry, RotationAxisAndShortestArcAgreeWithTheLibrary) {
    ktest::ensure_loaded();
    GuestVector axis{};
    // The identity's vector part is zero and gives no axis; the expected answer is then the x
    // axis, as from Bullet's getAxis.
    GuestVector identity_q{{0, 0, 0, 1}};
    f_00179080(gaddr(&axis), gaddr(&identity_q), 0, 0, sp());
    EXPECT_EQ(axis.v[0], 1.0f);
    EXPECT_EQ(axis.v[1], 0.0f);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 100; i++) {
        btVector3 a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
        // shortestArcQuat uses the dot product as a cosine, so both vectors must have unit length.
        a.normalize();
        b.normalize();
        GuestVector ga{{a.x(), a.y(), a.z(), 0}}, gb{{b.x(), b.y(), b.z(), 0}}, q{};
        f_0017b114(gaddr(&q), gaddr(&ga), gaddr(&gb), 0, sp());
        const btQuaternion expected = shortestArcQuat(a, b);
        for (int k = 0; k < 4; k++) EXPECT_NEAR(q.v[k], expected[k], 1e-5f) << i;
        f_00179080(gaddr(&axis), gaddr(&q), 0, 0, sp());
        const btVector3 ea = expected.getAxis();
        // Getting the axis divides by sqrt(1 - w * w), which nears zero for a small turn and
        // magnifies rounding, hence a wider tolerance than the quaternion's.
        for (int k = 0; k < 3; k++) EXPECT_NEAR(axis.v[k], ea[k], 2e-3f) << i;
    }
    // Opposite directions: half a turn about a direction perpendicular to a.
    GuestVector a{{0, 1, 0, 0}}, b{{0, -1, 0, 0}}, q{};
    f_0017b114(gaddr(&q), gaddr(&a), gaddr(&b), 0, sp());
    // Half a turn has w = cos(90 degrees) = 0. Which perpendicular axis is chosen stays open, so
    // the quaternion is also checked by what it does to a.
    EXPECT_EQ(q.v[3], 0.0f);
    EXPECT_NEAR(q.v[1], 0.0f, 1e-6f);
    const btVector3 turned = quatRotate(btQuaternion(q.v[0], q.v[1], q.v[2], q.v[3]), btVector3(0, 1, 0));
    EXPECT_NEAR(turned.y(), -1.0f, 1e-6f);
}

}  // namespace
