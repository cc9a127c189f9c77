// The world's stateless helpers: copies, projections, intersections, colour arithmetic, the
// matrix product, node and physics-transform conversions and the pixel-area camera.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>

#include "../scene/scene_test_util.h"
#include "game/world/physics/physics_records.h"
#include "game/world/screen_scale.h"
#include "game/world/world_constants.h"

namespace {

using scenetest::sp;
// The blend and alpha-mask tables below feed this in and expect the result a weight of zero gives.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The helpers take 32-bit addresses, so a vector is handed over by addr(), for input and output
// alike, and must outlive the call.
struct alignas(16) V4 {
    float v[4];
    u32 addr() { return gaddr(v); }
};
// The default w of 7 travels in with the inputs. expect_vec compares the output's w with
// world_k::VECTOR_W, so a helper that merely passed the input's w through is caught as long as
// that constant is not 7.
V4 vec(float x, float y, float z, float w = 7.0f) { return {{x, y, z, w}}; }

// x, y and z may be off by rounding, but w is compared exactly because the helpers store it as a
// constant rather than compute it.
void expect_vec(const V4& got, float x, float y, float z, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.v[0], x, 1e-5f);
    EXPECT_NEAR(got.v[1], y, 1e-5f);
    EXPECT_NEAR(got.v[2], z, 1e-5f);
    EXPECT_EQ(got.v[3], world_k::VECTOR_W);
}

class GeometryHelpers : public ::testing::Test {
protected:
    void SetUp() override { scenetest::ensure_environment(); }
};

TEST_F(GeometryHelpers, CopiesMoveThreeOrFourWords) {
    V4 src = vec(1, 2, 3, 4), three = vec(9, 9, 9, 9), four = vec(9, 9, 9, 9);
    // Both copies answer their destination. The destinations start as nines, so a w still at 9
    // shows that the first helper stops after three words.
    EXPECT_EQ(lo32(f_002306b8(three.addr(), src.addr(), 0, 0, sp())), three.addr());
    EXPECT_EQ(lo32(f_002306d4(four.addr(), src.addr(), 0, 0, sp())), four.addr());
    EXPECT_EQ(three.v[2], 3.0f);
    EXPECT_EQ(three.v[3], 9.0f);
    EXPECT_EQ(four.v[3], 4.0f);
}

TEST_F(GeometryHelpers, ProjectionsOntoPlaneDirectionAndLine) {
    V4 out{};
    V4 p = vec(3, 5, -2), up = vec(0, 1, 0), on_plane = vec(10, 2, 10);
    // The arguments are the point, the plane's normal and a point on the plane. The height above
    // the plane is 5 - 2 = 3, and p moves back along the normal by that much; the 10s in on_plane
    // cancel out.
    f_002306f8(out.addr(), p.addr(), up.addr(), on_plane.addr(), sp());
    expect_vec(out, 3, 2, -2, "point onto the plane y = 2");

    V4 v = vec(3, 4, 0), dir = vec(2, 0, 0);  // not unit: divided by its squared length
    // The dot product is 6 and the squared length 4, so dir is scaled by 1.5 to (3, 0, 0). Without
    // the division the result would be (12, 0, 0).
    f_00230958(out.addr(), v.addr(), dir.addr(), 0, sp());
    expect_vec(out, 3, 0, 0, "vector onto a direction");

    // The line through a and b, beyond both ends.
    V4 a = vec(1, 1, 0), b = vec(3, 1, 0), q = vec(10, 4, 5);
    // The parameter along a to b is 18 / 4 = 4.5, well past the end at 1. It is not clamped here,
    // unlike in the segment helper of the next test, so x becomes 1 + 4.5 * 2 = 10.
    f_002309fc(out.addr(), q.addr(), a.addr(), b.addr(), sp());
    expect_vec(out, 10, 1, 0, "point onto the infinite line");
}

TEST_F(GeometryHelpers, ClosestPointOfSegmentClampsToItsEnds) {
    struct Case {
        const char* what;
        V4 p, a, b;
        float x, y, z, t;
    } cases[] = {
        {"inside", vec(1, 5, 0), vec(0, 0, 0), vec(4, 0, 0), 1, 0, 0, 0.25f},
        {"before a", vec(-3, 1, 0), vec(0, 0, 0), vec(4, 0, 0), 0, 0, 0, world_k::SEGMENT_START},
        {"beyond b", vec(9, 1, 0), vec(0, 0, 0), vec(4, 0, 0), 4, 0, 0, world_k::SEGMENT_END},
    };
    // The raw parameter is dot(p - a, b - a) over the squared length 16: 4 / 16 = 0.25 inside, -12
    // / 16 before a and 36 / 16 beyond b. The last two are clamped to the ends.
    for (Case& c : cases) {
        V4 out{};
        float t = -99;
        // The parameter's address is the fifth argument and goes on the stack, so the call takes
        // st.sp instead of sp().
        StackArgs st(sp(), {gaddr(&t)});
        EXPECT_EQ(lo32(f_00230e5c(out.addr(), c.p.addr(), c.a.addr(), c.b.addr(), st.sp)), out.addr());
        expect_vec(out, c.x, c.y, c.z, c.what);
        EXPECT_FLOAT_EQ(t, c.t) << c.what;
    }
    // A segment of no length: a copy of all four floats of a, and the start parameter.
    V4 out{}, p = vec(5, 5, 5), a = vec(1, 2, 3, 42);
    float t = -99;
    StackArgs st(sp(), {gaddr(&t)});
    // Giving a as both ends makes the squared length zero, where the division for the parameter
    // has no answer. The w of 42 tells this plain copy from the computed points, whose w is
    // VECTOR_W.
    f_00230e5c(out.addr(), p.addr(), a.addr(), a.addr(), st.sp);
    EXPECT_EQ(out.v[3], 42.0f);
    EXPECT_EQ(out.v[1], 2.0f);
    EXPECT_EQ(t, world_k::SEGMENT_START);
    // No parameter address: nothing is written there.
    StackArgs none(sp(), {0});
    V4 b = vec(4, 0, 0);
    f_00230e5c(out.addr(), p.addr(), a.addr(), b.addr(), none.sp);
}

TEST_F(GeometryHelpers, RayAgainstPlane) {
    V4 origin = vec(0, 5, 0), down = vec(0, -1, 0), across = vec(1, 0, 0);
    V4 floor = vec(3, 0, 3), up = vec(0, 1, 0), above = vec(0, 8, 0);
    auto cast = [&](V4& dir, V4& plane, float& t) {
        StackArgs st(sp(), {gaddr(&t)});
        return lo32(f_0023075c(origin.addr(), dir.addr(), plane.addr(), up.addr(), st.sp));
    };
    float t = -99;
    // The distance is (floor - origin) . up over down . up, here -5 / -1 = 5.
    EXPECT_EQ(cast(down, floor, t), 1u);
    EXPECT_FLOAT_EQ(t, 5.0f);
    t = -99;
    EXPECT_EQ(cast(across, floor, t), 0u) << "parallel";
    EXPECT_EQ(t, -99.0f) << "parallel leaves t alone";
    // Here it is 3 / -1 = -3. The answer is 0 but t is written all the same, so a caller must look
    // at the answer before using t.
    EXPECT_EQ(cast(down, above, t), 0u) << "plane behind the origin";
    EXPECT_FLOAT_EQ(t, -3.0f);
}

TEST_F(GeometryHelpers, ClosestPointsOfTwoLines) {
    // The x axis at height 0 and a line along z through (2, 3, *): closest points (2, 0, 0) and
    // (2, 3, 0).
    V4 p1 = vec(-1, 0, 0), p2 = vec(5, 0, 0), q1 = vec(2, 3, -4), q2 = vec(2, 3, 1);
    V4 on_p{}, on_q{};
    StackArgs st(sp(), {on_p.addr(), on_q.addr()});
    // Each line is given by two points, and the two results go out through stack arguments.
    // Neither result is clamped to the points given.
    f_00231204(p1.addr(), p2.addr(), q1.addr(), q2.addr(), st.sp);
    expect_vec(on_p, 2, 0, 0, "first line");
    expect_vec(on_q, 2, 3, 0, "second line");
    // Parallel lines: the divisor is zero and the points are not finite.
    V4 r1 = vec(0, 1, 0), r2 = vec(5, 1, 0);
    StackArgs st2(sp(), {on_p.addr(), on_q.addr()});
    f_00231204(p1.addr(), p2.addr(), r1.addr(), r2.addr(), st2.sp);
    // There is no separate answer for parallel lines, so a caller that may meet them has to test
    // the result itself.
    EXPECT_FALSE(std::isfinite(on_p.v[0]));
}

TEST_F(GeometryHelpers, ColourBlendProductAndAlphaMask) {
    const float full = world_k::BLEND_FULL;
    struct Blend {
        u32 a, b;
        float t;
        u32 want;
    } blends[] = {
        {0xFF0000FF, 0x00FF0000, full, 0xFF0000FF},
        {0xFF0000FF, 0x00FF0000, 0.0f, 0x00FF0000},
        {0x80402010, 0x00000000, full / 2, 0x40201008},
        {0xFFFFFFFF, 0x00000000, NaN, 0x00000000},
    };
    // The weight is the share of the first colour: full gives a, zero gives b, and half of 0x80
    // against 0 gives 0x40. Floats are passed as their bit pattern because the arguments are
    // integer words.
    for (const Blend& b : blends)
        EXPECT_EQ(lo32(f_002307f4(b.a, b.b, fbits(b.t), 0, sp())), b.want) << std::hex << b.a << " " << b.t;

    // Each channel is the product shifted down by eight bits: 0xFF * 0x80 gives 0x7F, 0xFF * 0xFF
    // gives 0xFE and 0xFF * 0x01 gives 0. White is therefore not quite neutral, as a division by
    // 255 would make it.
    EXPECT_EQ(lo32(f_002308c8(0xFFFFFFFF, 0x80FF0001, 0, 0, sp())), 0x7FFE0000u);
    EXPECT_EQ(lo32(f_002308c8(0, 0x12345678, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_002308c8(0x80808080, 0x80808080, 0, 0, sp())), 0x40404040u);

    struct Mask {
        float x;
        u32 want;
    } masks[] = {{NaN, 0}, {-0.5f, 0}, {0.5f, 127u << 24}, {1.0f, 0xFF000000}, {1e20f, 0xFF000000}};
    // The value is clamped to 0..1, scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so
    // 127. It lands in the top byte with the colour bytes zero.
    for (const Mask& m : masks) EXPECT_EQ(lo32(f_0023092c(fbits(m.x), 0, 0, 0, sp())), m.want) << m.x;
}

TEST_F(GeometryHelpers, MatrixProductReplacesMByNTimesM) {
    float m[16], n[16], want[16];
    // Both matrices hold small whole numbers and lack symmetry, so swapping the factors or
    // transposing one changes the product.
    for (int i = 0; i < 16; i++) m[i] = float(i + 1), n[i] = float((i * 7) % 5) - 2.0f;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            // The expected product has to be finished before the call, which overwrites m.
            want[4 * i + j] = 0;
            for (int k = 0; k < 4; k++) want[4 * i + j] += n[4 * i + k] * m[4 * k + j];
        }
    EXPECT_EQ(lo32(f_00230f80(gaddr(m), gaddr(n), 0, 0, sp())), gaddr(m));
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], want[i]) << i;
}

// An object that holds a physics transform at +232.
struct TransformHolder {
    // The padding puts xf at 232 only while GuestTransform needs no stricter alignment than 8
    // bytes, as 232 is not a multiple of 16.
    u8 head[232];
    GuestTransform xf;
};

TEST_F(GeometryHelpers, HeldTransformAsMatrixAndOrigin) {
    TransformHolder h{};
    // A cell's value names its row and column, so a transposition shows: rows[0][1] holds 1 and
    // must arrive at m[4]. The fourth column (3, 13, 23) and the origin's 99 must not arrive at
    // all.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) h.xf.rows[r][c] = float(10 * r + c);
    h.xf.origin[0] = 7, h.xf.origin[1] = 8, h.xf.origin[2] = 9, h.xf.origin[3] = 99;
    float m[16];
    f_00230630(gaddr(m), gaddr(&h), 0, 0, sp());
    const float want[16] = {0, 10, 20, world_k::VECTOR_W, 1, 11, 21, world_k::VECTOR_W,
                            2, 12, 22, world_k::VECTOR_W, 7, 8,  9,  world_k::VECTOR_W};
    for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], want[i]) << i;
    V4 o{};
    f_00231528(o.addr(), gaddr(&h), 0, 0, sp());
    expect_vec(o, 7, 8, 9, "origin");
}

TEST_F(GeometryHelpers, NodePoseAndPhysicsTransformConvertBothWays) {
    const u32 node = scenetest::new_group();
    // 90 degrees about z: x goes to y.
    const float s = std::sqrt(0.5f);
    // The quaternion is ordered x, y, z, w; sine and cosine of the half angle, 45 degrees, are
    // both s.
    V4 pos = vec(1, 2, 3), quat = {{0, 0, s, s}};
    f_00230e14(node, pos.addr(), quat.addr(), 0, sp());

    alignas(16) GuestTransform xf{};
    f_00230d88(gaddr(&xf), node, 0, 0, sp());
    const btTransform t = transform_in(gaddr(&xf));
    const btVector3 x = t.getBasis() * btVector3(1, 0, 0);
    EXPECT_NEAR(x.x(), 0, 1e-6f);
    EXPECT_NEAR(x.y(), 1, 1e-6f);
    EXPECT_EQ(xf.origin[0], 1.0f);
    EXPECT_EQ(xf.origin[2], 3.0f);
    EXPECT_EQ(xf.origin[3], world_k::VECTOR_W);

    alignas(16) GuestTransform basis_only{};
    f_00230cf0(gaddr(&basis_only), node, 0, 0, sp());
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(basis_only.rows[r][c], xf.rows[r][c]);
    V4 where{};
    f_00230d40(where.addr(), node, 0, 0, sp());
    expect_vec(where, 1, 2, 3, "translation");

    // Back: a second node placed from the transform gets the same pose; with a separate position
    // only the translation differs.
    const u32 other = scenetest::new_group();
    f_00231374(other, gaddr(&xf), 0, 0, sp());
    const auto& a = ref<Transformable>(node);
    const auto& b = ref<Transformable>(other);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(b.translation[i], a.translation[i], 1e-6f);
    // A quaternion and its negation are the same rotation, and the way back through the matrix may
    // yield either, so only magnitudes are compared.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(std::fabs(b.orientation[i]), std::fabs(a.orientation[i]), 1e-6f);
    V4 elsewhere = vec(-5, 6, 0);
    f_00231320(other, elsewhere.addr(), gaddr(&xf), 0, sp());
    EXPECT_EQ(b.translation[0], -5.0f);
    EXPECT_NEAR(std::fabs(b.orientation[2]), s, 1e-6f);
    scenetest::drop(node);
    scenetest::drop(other);
}

TEST_F(GeometryHelpers, PixelCameraMapsCornersToTheClipSquare) {
    u32 camera = 0;
    f_0023105c(gaddr(&camera), 200, 100, 0, sp());
    ASSERT_NE(camera, 0u);
    // The one reference belongs to the caller, which is why the test drops the camera at the end.
    EXPECT_EQ(scenetest::refs(camera), 1);
    const float* m = ref<Camera>(camera).projection.m;
    // Column-major: clip = m applied to (x, y, 0, 1).
    auto clip = [&](float x, float y, int k) { return m[k] * x + m[4 + k] * y + m[12 + k]; };
    EXPECT_FLOAT_EQ(clip(0, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(clip(0, 0, 1), 1.0f);  // pixel row 0 at the top
    EXPECT_FLOAT_EQ(clip(200, 100, 0), 1.0f);
    EXPECT_FLOAT_EQ(clip(200, 100, 1), -1.0f);
    EXPECT_FLOAT_EQ(clip(100, 50, 0), 0.0f);
    scenetest::drop(camera);
}

TEST_F(GeometryHelpers, PixelCameraScalesTheAreaToLayoutUnits) {
    g_screen_scale.scale = 2.0f;  // the display is twice the reference screen
    g_screen_scale.aspect = 1.0f;
    u32 camera = 0;
    f_002311ac(gaddr(&camera), 400, 200, 0, sp());
    ASSERT_NE(camera, 0u);
    const float* m = ref<Camera>(camera).projection.m;
    // At scale 2 the 400 by 200 pixels become 200 by 100 layout units, and the clip square is 2
    // wide. The sign of m[5] only tells which way y runs.
    EXPECT_FLOAT_EQ(m[0], 2.0f / 200);
    EXPECT_FLOAT_EQ(std::fabs(m[5]), 2.0f / 100);
    scenetest::drop(camera);
}

// An allocator whose every request fails.
u64 refuse(u32, u32, u32, u32, u32) { return ret(0); }

TEST_F(GeometryHelpers, PixelCameraWithoutMemoryLeavesTheReferenceNull) {
    static u32 table[5];
    // Whichever of the five entries the camera's creation calls, it gets the refusal.
    for (u32& s : table) s = ktest::stub_of("test_refuse", refuse);
    u32 refusing = gaddr(table);
    const u32 saved = g_default_allocator;
    // The allocator is an object whose first word is the address of its function table, hence the
    // extra step through refusing.
    g_default_allocator = gaddr(&refusing);
    // Starting from a value other than zero proves that the failing call itself writes the null.
    u32 camera = 0xDEAD;
    f_0023105c(gaddr(&camera), 64, 64, 0, sp());
    // Restored before the check, so that whatever runs next allocates normally.
    g_default_allocator = saved;
    EXPECT_EQ(camera, 0u);
}

TEST_F(GeometryHelpers, SoundManagerIsMadeOnDemand) {
    f_002309ec(0, 0, 0, 0, sp());
    const u32 first = lo32(f_001c97e8(0, 0, 0, 0, sp()));
    EXPECT_NE(first, 0u);
    // A second request must keep the existing manager, seen by its unchanged address.
    f_002309ec(0, 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_001c97e8(0, 0, 0, 0, sp())), first);
}

}  // namespace
