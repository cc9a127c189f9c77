// The camera's view maths: the look-at against a double-precision frame, and the projection of
// world points to pixels (and back) against the perspective formula, with the near-plane depth and
// the mirrored picture behind the camera.
#include <functional>

#include "view_test_util.h"

namespace {

using namespace viewtest;

using D3 = std::array<double, 3>;
D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 cross(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The length must not be zero: the division would give NaN components, and every comparison made
// with them would fail.
D3 unit(const D3& a) {
    const double l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}

// Each case is checked against an orthonormal frame built here in double precision. The up vectors
// need be neither unit length nor perpendicular to the view, as in the third case, but must not be
// parallel to it, or the x axis would have no direction.
TEST(CameraLookAt, PlacesTheNodeAtTheEyeLookingAtTheTargetWithYUp) {
    scenetest::ensure_environment();
    const struct {
        D3 eye, target, up;
    } cases[] = {
        {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 2, 3}, {4, -2, 7}, {0, 1, 0}},
        {{-5, 0.5, 2}, {3, 3, -8}, {0.2, 1, 0.1}},
        {{10, 10, 10}, {0, 0, 0}, {0, 0, 1}},
    };
    for (const auto& k : cases) {
        const float e[4] = {float(k.eye[0]), float(k.eye[1]), float(k.eye[2]), 0};
        const float t[4] = {float(k.target[0]), float(k.target[1]), float(k.target[2]), 0};
        const float u[4] = {float(k.up[0]), float(k.up[1]), float(k.up[2]), 0};
        Transform m;
        f_0036b780(gaddr(&m), 0, 0, 0, sp());
        f_0003e018(gaddr(&m), gaddr(e), gaddr(t), gaddr(u), sp());
        // Columns of the column-major matrix: x, y, z axes and the position.
        const D3 x{m.m[0], m.m[1], m.m[2]}, y{m.m[4], m.m[5], m.m[6]}, z{m.m[8], m.m[9], m.m[10]};
        const D3 pos{m.m[12], m.m[13], m.m[14]};
        const D3 forward = unit(sub(k.target, k.eye));
        // The order of the cross product fixes the handedness. In the first case up (0, 1, 0)
        // crossed with the backward axis (0, 0, 1) gives x = (1, 0, 0); swapping the operands
        // would give -x. The result is normalised because up may be slanted against the view,
        // which shortens the product.
        const D3 ref_x = unit(cross(k.up, {-forward[0], -forward[1], -forward[2]}));
        // No normalising here: the backward axis and ref_x are already perpendicular unit vectors,
        // so their product has length one. This is the given up vector made square to the view.
        const D3 ref_y = cross({-forward[0], -forward[1], -forward[2]}, ref_x);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(pos[i], k.eye[i], 1e-4);
            EXPECT_NEAR(-z[i], forward[i], 1e-5) << "looking along -z";
            EXPECT_NEAR(x[i], ref_x[i], 1e-5);
            EXPECT_NEAR(y[i], ref_y[i], 1e-5);
        }
        EXPECT_NEAR(m.m[15], 1.0, 1e-6);
        f_0036f3c0(gaddr(&m), 0, 0, 0, sp());
    }
}

// Holds a camera whose node sits in a group, with near 1 and far 100, and projects points both
// through the code under test and through a double-precision formula. The aspect and field of view
// are not set here; a test that depends on a particular value sets it itself.
class ScreenProjection : public ::testing::Test {
protected:
    static constexpr s32 W = 640, H = 480;
    void SetUp() override {
        viewport_ = std::make_unique<AppViewport>(W, H);
        display_ = std::make_unique<DisplayWords>(W, H);
        // The camera is given the address of world_, a plain member that exists before SetUp runs
        // and outlives the reset in TearDown.
        cam_ = std::make_unique<TestCamera>(world_.addr());
        group_ = scenetest::new_group();
        f_0036280c(group_, cam_->node(), 0, 0, sp());
        FakeRig r;
        // With the eye at the origin looking along -z and y up, world coordinates equal camera
        // coordinates, which is why reference() applies no view transform.
        r.view() = view_of({0, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0});
        f_0003e378(cam_->addr, r.addr(), 0, 0, sp());
        // Float arguments travel as their bit patterns in integer parameters, hence fbits; a plain
        // conversion to u32 would pass a different number.
        f_0003dd7c(cam_->addr, fbits(1.0f), fbits(100.0f), 0, sp());
    }
    // Undoes SetUp in reverse: the node leaves the group while both still exist, then the group is
    // dropped, and the camera goes before the display and viewport that were made ahead of it.
    void TearDown() override {
        f_00362528(group_, cam_->node(), 0, 0, sp());
        scenetest::drop(group_);
        cam_.reset();
        display_.reset();
        viewport_.reset();
    }
    // Returns pixel x, pixel y and depth in the first three elements. The w of 1 marks the input
    // as a position, so that translation applies to it.
    std::array<float, 4> to_screen(float x, float y, float z) {
        const float p[4] = {x, y, z, 1};
        std::array<float, 4> out{};
        f_0003d770(gaddr(out.data()), cam_->addr, gaddr(p), 0, sp());
        return out;
    }
    // The perspective formula in double precision: pixels from the top left, y down.
    std::array<double, 2> reference(double x, double y, double z) {
        // The values are read from the camera at the time of the call, so the formula follows
        // whatever a test has set. Degrees times pi / 360 is half the angle in radians.
        const GameCamera& c = cam_->c();
        const double f = 1.0 / std::tan(c.fieldOfView * M_PI / 360.0);
        // A point ahead has a negative z, so -z is its positive distance. Only x is divided by the
        // aspect, because the field of view is the vertical one.
        const double nx = f / c.aspect * x / -z, ny = f * y / -z;
        return {W / 2.0 + nx * W / 2.0, H / 2.0 - ny * H / 2.0};
    }

    WorldRecord world_;
    std::unique_ptr<AppViewport> viewport_;
    std::unique_ptr<DisplayWords> display_;
    std::unique_ptr<TestCamera> cam_;
    u32 group_ = 0;
};

TEST_F(ScreenProjection, WorldPointsLandWhereThePerspectivePutsThem) {
    // Matches the aspect to the 640 by 480 viewport.
    f_0003dd14(cam_->addr, fbits(float(W) / H), 0, 0, sp());
    const struct { float x, y, z; } points[] = {{0, 0, -10}, {1, 0.5f, -5}, {-3, -2, -20}, {2, 2, -2}};
    for (const auto& p : points) {
        const auto s = to_screen(p.x, p.y, p.z);
        const auto r = reference(p.x, p.y, p.z);
        EXPECT_NEAR(s[0], r[0], 1e-2) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(s[1], r[1], 1e-2);
        EXPECT_GT(s[2], 0.0f) << "beyond the near plane";
        EXPECT_EQ(s[3], 0.0f);
    }
}

TEST_F(ScreenProjection, DepthIsZeroOnTheNearPlaneAndNegativeBeforeOrBehind) {
    // The depth is clip z plus the near distance, not divided by w. With near 1 and far 100, z =
    // -1 gives 101/99 - 200/99 + 1 = 0, and z = -0.5 gives about -0.51.
    EXPECT_NEAR(to_screen(0, 0, -1)[2], 0.0f, 1e-4) << "on the near plane";
    EXPECT_LT(to_screen(0, 0, -0.5f)[2], 0.0f) << "between the camera and the near plane";
    const auto behind = to_screen(1, 0, 5);
    const auto ahead = to_screen(1, 0, -5);
    EXPECT_LT(behind[2], 0.0f);
    EXPECT_GT(ahead[0], W / 2.0f);
    // For z = 5 the divisor -z is negative and flips the sign of x, so a point on the right lands
    // in the left half.
    EXPECT_LT(behind[0], W / 2.0f) << "behind the camera the picture is mirrored";
}

TEST_F(ScreenProjection, TheScreenCentreMapsToAPointOnTheViewAxis) {
    const float centre[2] = {W / 2.0f, H / 2.0f};
    float out[4];
    f_0003e150(gaddr(out), cam_->addr, gaddr(centre), 0, sp());
    EXPECT_NEAR(out[0], 0.0f, 1e-4);
    EXPECT_NEAR(out[1], 0.0f, 1e-4);
    // Only the side is checked, not the distance, since any point on the ray projects to the same
    // pixel.
    EXPECT_LT(out[2], 0.0f) << "in front of the camera";
    // A screen corner maps onto the corner's ray: projecting the point back gives the corner.
    const float corner[2] = {0.0f, 0.0f};
    f_0003e150(gaddr(out), cam_->addr, gaddr(corner), 0, sp());
    const auto back = to_screen(out[0], out[1], out[2]);
    EXPECT_NEAR(back[0], 0.0f, 1e-2);
    EXPECT_NEAR(back[1], 0.0f, 1e-2);
}

// The projection keeps the matrix it made while nothing it is made from changes; every kind of
// change made between two projections must show in the second, as the perspective of the camera
// after the change (computed here in double precision) puts the point.
TEST(ScreenProjectionChanges, EveryChangeBetweenTwoProjectionsIsSeen) {
    scenetest::ensure_environment();
    // The camera expected after a change, written as plain numbers so that expected() never reads
    // the camera under test. n and f are the near and far distances, w and h the viewport in
    // pixels.
    struct Pose {
        D3 eye, target, up;
        double fov, aspect, n, f;
        double w, h;
    };
    struct Case {
        const char* what;
        // before runs ahead of the first projection and change between the two, so only change may
        // account for the difference between them.
        std::function<void(TestCamera&, AppViewport&, u32 group)> before, change;
        Pose after;
    };
    const double fov = 60, aspect = 640.0 / 480;
    // Must agree with the setup calls at the top of the loop below; each row's expectation starts
    // from these values.
    const Pose plain{{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, fov, aspect, 1, 100, 640, 480};
    // Edits a copy of plain, so that a row names just the values its change affects.
    auto with = [&](auto edit) {
        Pose p = plain;
        edit(p);
        return p;
    };
    auto look = [](TestCamera& cam, D3 eye, D3 target) {
        FakeRig r;
        r.view() = view_of({float(eye[0]), float(eye[1]), float(eye[2]), 0},
                           {float(target[0]), float(target[1]), float(target[2]), 0}, {0, 1, 0, 0});
        f_0003e378(cam.addr, r.addr(), 0, 0, sp());
    };
    auto nothing = [](TestCamera&, AppViewport&, u32) {};
    // A generic projection: the perspective of a 40-degree view, square, near 1, far 100.
    const double g = 1.0 / std::tan(40 * M_PI / 360);
    const float generic[16] = {
        float(g), 0, 0, 0, 0, float(g), 0, 0, 0, 0, float(-101.0 / 99), -1, 0, 0, float(-200.0 / 99), 0};
    const Case cases[] = {
        {"the eye moves", nothing,
         [&](TestCamera& c, AppViewport&, u32) {
             // The target moves along with the eye, which keeps the direction at -z and leaves the
             // position as the only change.
             look(c, {2, 1, 3}, {2, 1, -7});
         },
         with([](Pose& p) {
             p.eye = {2, 1, 3}, p.target = {2, 1, -7};
         })},
        {"the camera turns", nothing,
         [&](TestCamera& c, AppViewport&, u32) {
             look(c, {0, 0, 0}, {5, 0, -5});
         },
         with([](Pose& p) {
             p.target = {5, 0, -5};
         })},
        {"the aspect changes", nothing,
         [](TestCamera& c, AppViewport&, u32) { f_0003dd14(c.addr, fbits(1.0f), 0, 0, sp()); },
         with([](Pose& p) { p.aspect = 1; })},
        {"the field of view changes", nothing,
         [](TestCamera& c, AppViewport&, u32) { f_0003dd48(c.addr, fbits(30.0f), 0, 0, sp()); },
         with([](Pose& p) { p.fov = 30; })},
        {"near and far change", nothing,
         [](TestCamera& c, AppViewport&, u32) { f_0003dd7c(c.addr, fbits(2.0f), fbits(50.0f), 0, sp()); },
         with([](Pose& p) { p.n = 2, p.f = 50; })},
        {"the node is moved by itself", nothing,
         [](TestCamera& c, AppViewport&, u32) { f_0036bc00(c.node(), fbits(1.0f), fbits(2.0f), 0, sp()); },
         with([](Pose& p) {
             p.eye = {1, 2, 0}, p.target = {1, 2, -1};
         })},
        {"the node gets a generic projection", nothing,
         [&](TestCamera& c, AppViewport&, u32) { f_00361c3c(c.node(), gaddr(generic), 0, 0, sp()); },
         with([](Pose& p) { p.fov = 40, p.aspect = 1; })},
        {"the viewport is resized", nothing,
         [](TestCamera&, AppViewport& v, u32) { v.view.width = 320, v.view.height = 400; },
         with([](Pose& p) { p.w = 320, p.h = 400; })},
        {"the node leaves its parent",
         [&](TestCamera& c, AppViewport&, u32) {
             // The camera is first moved off the origin because this row expects the plain view
             // once the node has no parent. Starting from the plain view, both projections would
             // agree and the check for a difference would fail.
             look(c, {2, 1, 3}, {2, 1, -7});
         },
         [](TestCamera& c, AppViewport&, u32 group) { f_00362528(group, c.node(), 0, 0, sp()); }, plain},
    };
    // Where the camera of a pose puts a world point: pixels and the depth (clip z plus near).
    auto expected = [](const Pose& p, const D3& x) {
        const D3 z = unit(sub(p.eye, p.target));
        const D3 ax = unit(cross(p.up, z));
        const D3 ay = cross(z, ax);
        const D3 d = sub(x, p.eye);
        // Camera-space coordinates, with cz negative ahead. For the plain pose and the point (1,
        // 0.5, -6), f is 1.732, nx is 0.2165 and ny is 0.1443, which gives pixel (389.3, 205.4).
        const double cx = dot(d, ax), cy = dot(d, ay), cz = dot(d, z);
        const double f = 1.0 / std::tan(p.fov * M_PI / 360);
        // The aspect and the viewport size enter separately: the resized row keeps an aspect of
        // 4/3 in a viewport of 320 by 400.
        const double nx = f / p.aspect * cx / -cz, ny = f * cy / -cz;
        // For the plain pose and cz = -6 this is 6.121 - 2.020 + 1 = 5.101. With near 2 and far 50
        // it becomes 6.5 - 4.167 + 2 = 4.333.
        const double depth = -(p.f + p.n) / (p.f - p.n) * cz - 2 * p.f * p.n / (p.f - p.n) + p.n;
        return std::array<double, 3>{p.w / 2 + nx * p.w / 2, p.h / 2 - ny * p.h / 2, depth};
    };
    // Off the axis in both x and y: at x = 0 a new aspect would not move the pixel.
    const D3 point{1, 0.5, -6};
    for (const Case& c : cases) {
        // Everything is made anew for each row, so no matrix kept by an earlier camera can
        // influence the next.
        AppViewport viewport(640, 480);
        DisplayWords display(640, 480);
        WorldRecord world;
        TestCamera cam(world.addr());
        const u32 group = scenetest::new_group();
        f_0036280c(group, cam.node(), 0, 0, sp());
        look(cam, {0, 0, 0}, {0, 0, -1});
        f_0003dd14(cam.addr, fbits(float(aspect)), 0, 0, sp());
        f_0003dd48(cam.addr, fbits(float(fov)), 0, 0, sp());
        f_0003dd7c(cam.addr, fbits(1.0f), fbits(100.0f), 0, sp());
        c.before(cam, viewport, group);
        auto project = [&] {
            const float p[4] = {float(point[0]), float(point[1]), float(point[2]), 1};
            std::array<float, 4> out{};
            f_0003d770(gaddr(out.data()), cam.addr, gaddr(p), 0, sp());
            return out;
        };
        const auto first = project();
        EXPECT_EQ(project(), first) << c.what << ": the same camera projects the same again";
        c.change(cam, viewport, group);
        const auto second = project();
        const auto want = expected(c.after, point);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(second[i], want[i], 2e-3) << c.what << ", coordinate " << i;
        // Compares all the elements together, because a change of near and far leaves the pixel in
        // place and shows only in the depth.
        EXPECT_NE(second, first) << c.what;
        // The last row has already taken the node out of the group, so it is removed here only if
        // it still has a parent.
        if (ref<Node>(cam.node()).parent) f_00362528(group, cam.node(), 0, 0, sp());
        scenetest::drop(group);
    }
}

}  // namespace

namespace {

// The projection's kept matrix is checked against every word it is made from: one word of the
// camera node changed in place (the composite under a parent, the perspective's parameters, a
// generic projection's matrix) must change where the point lands, and putting the word back
// must bring back the first result bit for bit.
TEST(ScreenProjectionChanges, EachWordTheMatrixIsMadeFromIsComparedOnItsOwn) {
    scenetest::ensure_environment();
    // The values also index names below, so the two must keep the same order.
    enum Field { COMPOSITE, PARAMETER, GENERIC };
    struct Case {
        Field field;
        int word;
    };
    std::vector<Case> cases;
    // Makes 16 + 4 + 16 = 36 cases, each run with its own camera.
    for (int i = 0; i < 16; i++) cases.push_back({COMPOSITE, i});
    for (int i = 0; i < 4; i++) cases.push_back({PARAMETER, i});
    for (int i = 0; i < 16; i++) cases.push_back({GENERIC, i});
    // A generic projection with every word in play, so that each one moves the point.
    const float generic[16] = {1.2f, 0.05f, 0.02f, 0.01f, 0.04f, 1.5f, 0.03f, 0.02f,
                               0.06f, 0.07f, -1.02f, -1.0f, 0.08f, 0.09f, -2.0f, 0.1f};
    const char* names[] = {"composite", "parameter", "generic matrix"};
    for (const Case& k : cases) {
        AppViewport viewport(640, 480);
        DisplayWords display(640, 480);
        WorldRecord world;
        TestCamera cam(world.addr());
        const u32 group = scenetest::new_group();
        f_0036280c(group, cam.node(), 0, 0, sp());
        f_0003dd14(cam.addr, fbits(640.0f / 480.0f), 0, 0, sp());
        f_0003dd48(cam.addr, fbits(60.0f), 0, 0, sp());
        f_0003dd7c(cam.addr, fbits(1.0f), fbits(100.0f), 0, sp());
        // Set only for the generic cases; the other two kinds are tested with the perspective made
        // from the parameters.
        if (k.field == GENERIC) f_00361c3c(cam.node(), gaddr(generic), 0, 0, sp());
        auto project = [&] {
            // No coordinate is zero, so each column of a matrix contributes to the result and a
            // change in one cannot vanish in the product.
            const float p[4] = {0.7f, -0.4f, -6.0f, 1};
            std::array<float, 4> out{};
            f_0003d770(gaddr(out.data()), cam.addr, gaddr(p), 0, sp());
            return out;
        };
        const auto first = project();
        // A reference to the live node: the writes below go straight into its memory and past the
        // setter functions, so the change can be noticed only by looking at the words themselves.
        Camera& c = ref<Camera>(cam.node());
        // The parameter cases index from fov_or_height through the three floats after it, so those
        // four must stay adjacent and in place in Camera.
        float* words = k.field == COMPOSITE   ? c.base.base.composite.m
                       : k.field == PARAMETER ? &c.fov_or_height
                                              : c.projection.m;
        // The old value is kept rather than recovered by subtracting 0.25, since rounding could
        // leave it slightly off and the exact comparison below would then fail.
        const float was = words[k.word];
        words[k.word] = was + 0.25f;
        const auto changed = project();
        EXPECT_NE(changed, first) << names[k.field] << " word " << k.word << ": the change is seen";
        words[k.word] = was;
        EXPECT_EQ(project(), first) << names[k.field] << " word " << k.word << ": the word put back is seen";
        f_00362528(group, cam.node(), 0, 0, sp());
        scenetest::drop(group);
    }
}

}  // namespace
