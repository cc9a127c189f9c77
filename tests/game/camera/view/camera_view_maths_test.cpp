// The camera's view maths: the look-at against a double-precision frame, and the projection of
// world points to pixels (and back) against the perspective formula, with the near-plane depth and
// the mirrored picture behind the camera.
#include "view_test_util.h"

namespace {

using namespace viewtest;

using D3 = std::array<double, 3>;
D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 cross(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
D3 unit(const D3& a) {
    const double l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}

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
        const D3 ref_x = unit(cross(k.up, {-forward[0], -forward[1], -forward[2]}));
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

class ScreenProjection : public ::testing::Test {
protected:
    static constexpr s32 W = 640, H = 480;
    void SetUp() override {
        viewport_ = std::make_unique<AppViewport>(W, H);
        display_ = std::make_unique<DisplayWords>(W, H);
        cam_ = std::make_unique<TestCamera>(world_.addr());
        group_ = scenetest::new_group();
        f_0036280c(group_, cam_->node(), 0, 0, sp());
        FakeRig r;
        r.view() = view_of({0, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0});
        f_0003e378(cam_->addr, r.addr(), 0, 0, sp());
        f_0003dd7c(cam_->addr, fbits(1.0f), fbits(100.0f), 0, sp());
    }
    void TearDown() override {
        f_00362528(group_, cam_->node(), 0, 0, sp());
        scenetest::drop(group_);
        cam_.reset();
        display_.reset();
        viewport_.reset();
    }
    std::array<float, 4> to_screen(float x, float y, float z) {
        const float p[4] = {x, y, z, 1};
        std::array<float, 4> out{};
        f_0003d770(gaddr(out.data()), cam_->addr, gaddr(p), 0, sp());
        return out;
    }
    // The perspective formula in double precision: pixels from the top left, y down.
    std::array<double, 2> reference(double x, double y, double z) {
        const GameCamera& c = cam_->c();
        const double f = 1.0 / std::tan(c.fieldOfView * M_PI / 360.0);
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
    EXPECT_NEAR(to_screen(0, 0, -1)[2], 0.0f, 1e-4) << "on the near plane";
    EXPECT_LT(to_screen(0, 0, -0.5f)[2], 0.0f) << "between the camera and the near plane";
    const auto behind = to_screen(1, 0, 5);
    const auto ahead = to_screen(1, 0, -5);
    EXPECT_LT(behind[2], 0.0f);
    EXPECT_GT(ahead[0], W / 2.0f);
    EXPECT_LT(behind[0], W / 2.0f) << "behind the camera the picture is mirrored";
}

TEST_F(ScreenProjection, TheScreenCentreMapsToAPointOnTheViewAxis) {
    const float centre[2] = {W / 2.0f, H / 2.0f};
    float out[4];
    f_0003e150(gaddr(out), cam_->addr, gaddr(centre), 0, sp());
    EXPECT_NEAR(out[0], 0.0f, 1e-4);
    EXPECT_NEAR(out[1], 0.0f, 1e-4);
    EXPECT_LT(out[2], 0.0f) << "in front of the camera";
    // A screen corner maps onto the corner's ray: projecting the point back gives the corner.
    const float corner[2] = {0.0f, 0.0f};
    f_0003e150(gaddr(out), cam_->addr, gaddr(corner), 0, sp());
    const auto back = to_screen(out[0], out[1], out[2]);
    EXPECT_NEAR(back[0], 0.0f, 1e-2);
    EXPECT_NEAR(back[1], 0.0f, 1e-2);
}

}  // namespace
