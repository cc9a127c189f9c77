// The view frustum: planes through three points, the six planes built from the game camera and a
// screen rectangle, and the box classification against an eight-corners-by-six-planes check, with
// its boundary rules, the sphere pre-test and degenerate planes.
#include <random>

#include "../view/view_test_util.h"
#include "game/camera/culling/culling_layout.h"

namespace {

using namespace viewtest;

// The corners come in by value so that each has an address to hand on. The call also fills the
// centre and radius that the sphere pre-test reads, so changing min or max afterwards leaves a
// stale sphere.
BoundingBox box(Vec4 a, Vec4 b) {
    BoundingBox out{};
    f_000421f8(gaddr(&out), gaddr(&a), gaddr(&b), 0, sp());
    return out;
}
u32 classify(const ViewFrustum& f, const BoundingBox& b, bool pretest) {
    return lo32(f_000428bc(gaddr(&f), gaddr(&b), pretest ? 1 : 0, 0, sp()));
}

// The reference: outside when all eight corners lie behind one plane, crossing when a plane has
// corners behind it, else inside.
u32 corner_check(const ViewFrustum& f, const BoundingBox& b) {
    // Crossing is only remembered, not returned at once: a later plane may still have all eight
    // corners behind it, and outside wins over crossing.
    bool crossing = false;
    for (const Plane& p : f.planes) {
        int behind = 0;
        for (int k = 0; k < 8; k++) {
            // The three low bits of k choose the corner: k = 5 is binary 101 and takes max.x,
            // min.y and max.z.
            const float x = k & 1 ? b.max.x : b.min.x, y = k & 2 ? b.max.y : b.min.y,
                        z = k & 4 ? b.max.z : b.min.z;
            // Strictly below zero, so a corner lying on the plane counts as in front of it, the
            // same boundary rule the cube tests below expect of the classification.
            if (p.nx * x + p.ny * y + p.nz * z + p.d < 0) behind++;
        }
        if (behind == 8) return BOX_OUTSIDE;
        if (behind) crossing = true;
    }
    return crossing ? BOX_CROSSING : BOX_INSIDE;
}

TEST(ViewFrustumPlanes, APlaneThroughThreePointsHasThemOnIt) {
    scenetest::ensure_environment();
    const Vec4 p0{1, 0, 0, 0}, p1{0, 0, 0, 0}, p2{0, 1, 0, 0};
    Plane p{};
    // Here p2 - p1 is (0, 1, 0) and p0 - p1 is (1, 0, 0), so the product is (0, 0, -1). Swapping
    // the outer two points would turn the plane round.
    f_000424c8(gaddr(&p), gaddr(&p0), gaddr(&p1), gaddr(&p2), sp());
    EXPECT_FLOAT_EQ(p.nz, -1.0f) << "n = (p2 - p1) x (p0 - p1), normalised";
    EXPECT_EQ(p.d, 0.0f);
    const Vec4 q0{0, 0, 5, 0}, q1{1, 0, 5, 0}, q2{0, 2, 5, 0};
    // The raw cross product is now (0, 0, 2), so only normalising brings it to length one; with d
    // = -5 each point gives 5 - 5 = 0.
    f_000424c8(gaddr(&p), gaddr(&q0), gaddr(&q1), gaddr(&q2), sp());
    for (const Vec4& q : {q0, q1, q2}) EXPECT_NEAR(p.nx * q.x + p.ny * q.y + p.nz * q.z + p.d, 0.0f, 1e-5);
    EXPECT_NEAR(std::fabs(p.nz), 1.0f, 1e-6);
}

// Builds the frustum of a camera at (1, 2, 3) that looks along -z, with near distance 0.5 and far
// distance 50. The world is declared before the camera made in it, so it is destroyed after it.
class FrustumFromCamera : public ::testing::Test {
protected:
    static constexpr s32 W = 400, H = 300;
    void SetUp() override {
        viewport_ = std::make_unique<AppViewport>(W, H);
        display_ = std::make_unique<DisplayWords>(W, H);
        cam_ = std::make_unique<TestCamera>(world_.addr());
        // The cast keeps the aspect ratio a float division; 400 / 300 in integers would be 1.
        // Floats travel to these calls as their bit patterns.
        f_0003dd14(cam_->addr, fbits(float(W) / H), 0, 0, sp());
        f_0003dd7c(cam_->addr, fbits(0.5f), fbits(50.0f), 0, sp());
        FakeRig r;
        r.view() = view_of({1, 2, 3, 0}, {1, 2, -7, 0}, {0, 1, 0, 0});
        f_0003e378(cam_->addr, r.addr(), 0, 0, sp());
        // Only the first two values of each corner span the screen rectangle. The 7, 8, 9 and 10
        // are distinct marks by which the first test recognises that whole corners are stored.
        const float a[4] = {0, 0, 7, 8}, b[4] = {float(W), float(H), 9, 10};
        f_00042580(gaddr(&f_), cam_->addr, gaddr(a), gaddr(b), sp());
    }
    void TearDown() override {
        cam_.reset();
        display_.reset();
        viewport_.reset();
    }
    WorldRecord world_;
    std::unique_ptr<AppViewport> viewport_;
    std::unique_ptr<DisplayWords> display_;
    std::unique_ptr<TestCamera> cam_;
    ViewFrustum f_{};
};

TEST_F(FrustumFromCamera, TheBuildKeepsItsCameraAndCornersAndClosesNearAndFar) {
    EXPECT_EQ(f_.camera, cam_->addr);
    EXPECT_EQ(asf(f_.firstCorner[2]), 7.0f);
    EXPECT_EQ(asf(f_.secondCorner[3]), 10.0f);
    const Plane& n = f_.planes[PLANE_NEAR];
    const Plane& far = f_.planes[PLANE_FAR];
    EXPECT_FLOAT_EQ(n.nz, -1.0f) << "the near plane faces along the view";
    EXPECT_FLOAT_EQ(far.nz, 1.0f);
    // The near plane lies at z = 3 - 0.5 = 2.5, so d is 2.5, and the eye itself gives -3 + 2.5 =
    // -0.5, just behind it.
    EXPECT_NEAR(n.nz * 2.5f + n.d, 0.0f, 1e-5) << "the near plane at eye z - 0.5";
    EXPECT_NEAR(far.nz * -47.0f + far.d, 0.0f, 1e-4) << "the far plane at eye z - 50";
    // Every side plane passes through the eye, and a point on the view axis is inside all six.
    for (int i : {PLANE_LEFT, PLANE_RIGHT, PLANE_TOP, PLANE_BOTTOM}) {
        const Plane& p = f_.planes[i];
        EXPECT_NEAR(p.nx * 1 + p.ny * 2 + p.nz * 3 + p.d, 0.0f, 1e-4) << i;
        EXPECT_GT(p.nx * 1 + p.ny * 2 + p.nz * -7 + p.d, 0.0f) << i;
    }
    EXPECT_GT(f_.planes[PLANE_LEFT].nx, 0.0f) << "left faces right";
    EXPECT_LT(f_.planes[PLANE_RIGHT].nx, 0.0f);
    EXPECT_LT(f_.planes[PLANE_TOP].ny, 0.0f) << "top faces down";
    EXPECT_GT(f_.planes[PLANE_BOTTOM].ny, 0.0f);
}

TEST_F(FrustumFromCamera, ClassificationAgreesWithTheCornerCheck) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-30, 30), size(0.1f, 8);
    int seen[3] = {0, 0, 0};
    for (int n = 0; n < 3000; n++) {
        // Lowering z by 20 spreads the near corners over -50 to 10, which covers both the near
        // plane at 2.5 and the far plane at -47. Braces fix the order of the random draws.
        const Vec4 lo{pos(rng), pos(rng), pos(rng) - 20, 0};
        const BoundingBox b = box(lo, {lo.x + size(rng), lo.y + size(rng), lo.z + size(rng), 0});
        const u32 expected = corner_check(f_, b);
        seen[expected]++;
        ASSERT_EQ(classify(f_, b, false), expected) << n;
        // The pre-test may only shorten the work here: when a sphere that encloses the box is
        // wholly behind a plane, so are all eight corners.
        ASSERT_EQ(classify(f_, b, true), expected) << n << " with the sphere pre-test";
    }
    // Guards against a run in which one answer hardly occurs and the agreement proves little. The
    // answers index seen, so they must stay 0 to 2.
    for (int r = 0; r < 3; r++) EXPECT_GT(seen[r], 20) << "every answer occurs: " << r;
}

TEST_F(FrustumFromCamera, ABoxBehindTheCameraIsOutside) {
    EXPECT_EQ(classify(f_, box({0, 1, 4, 0}, {2, 3, 6, 0}), false), BOX_OUTSIDE);
    EXPECT_EQ(classify(f_, box({0.5f, 1.5f, -5, 0}, {1.5f, 2.5f, -4, 0}), false), BOX_INSIDE);
}

// A frustum of axis-aligned planes, the unit cube's.
ViewFrustum cube() {
    // The fifth value of a plane is d, not the fourth. Plane 1 reads -x + 1 >= 0, which keeps x at
    // most 1.
    ViewFrustum f{};
    f.planes[0] = {1, 0, 0, 0, 0};
    f.planes[1] = {-1, 0, 0, 0, 1};
    f.planes[2] = {0, 1, 0, 0, 0};
    f.planes[3] = {0, -1, 0, 0, 1};
    f.planes[4] = {0, 0, 1, 0, 0};
    f.planes[5] = {0, 0, -1, 0, 1};
    return f;
}

TEST(ViewFrustumClassify, TouchingAPlaneFromInsideIsInside) {
    scenetest::ensure_environment();
    const ViewFrustum f = cube();
    EXPECT_EQ(classify(f, box({0, 0.2f, 0.2f, 0}, {0.5f, 0.8f, 0.8f, 0}), false), BOX_INSIDE)
        << "one face on x = 0";
    EXPECT_EQ(classify(f, box({0, 0, 0, 0}, {1, 1, 1, 0}), true), BOX_INSIDE) << "the whole volume";
    EXPECT_EQ(classify(f, box({-0.5f, 0.2f, 0.2f, 0}, {0.5f, 0.8f, 0.8f, 0}), false), BOX_CROSSING);
    EXPECT_EQ(classify(f, box({-2, 0.2f, 0.2f, 0}, {0, 0.8f, 0.8f, 0}), false), BOX_CROSSING)
        << "touching from outside: the positive vertex on the plane is not outside";
}

TEST(ViewFrustumClassify, TheSpherePreTestAnswersBeforeAnyCorner) {
    scenetest::ensure_environment();
    const ViewFrustum f = cube();
    // Corners inside, but a (stale) centre far behind the x = 0 plane with a small radius.
    BoundingBox b = box({0.2f, 0.2f, 0.2f, 0}, {0.8f, 0.8f, 0.8f, 0});
    b.centre.x = -5;
    b.radius = 1;
    EXPECT_EQ(classify(f, b, false), BOX_INSIDE);
    EXPECT_EQ(classify(f, b, true), BOX_OUTSIDE);
    b.radius = 5;  // exactly minus the radius: not outside
    // The centre's distance to x = 0 is -5, which is below -1 but not below -5, so the larger
    // sphere passes and the corners, untouched by the edits, decide.
    EXPECT_EQ(classify(f, b, true), BOX_INSIDE);
}

TEST(ViewFrustumClassify, DegeneratePlanesLetEveryBoxIn) {
    scenetest::ensure_environment();
    ViewFrustum f{};
    // Every comparison with NaN is false, so neither the sphere nor a corner is ever found behind
    // a plane, and the answer falls through to inside.
    const float nan = std::nanf("");
    for (Plane& p : f.planes) p = {nan, nan, nan, 0, nan};
    EXPECT_EQ(classify(f, box({-100, -100, -100, 0}, {-99, -99, -99, 0}), true), BOX_INSIDE);
    EXPECT_EQ(classify(f, box({5, 5, 5, 0}, {6, 6, 6, 0}), false), BOX_INSIDE);
}

}  // namespace
