// Cameras and their projections against the standard matrices, the World's counted camera and
// background, and the render-state components' defaults, conversions and duplicates.
#include "scene_test_util.h"

using namespace scenetest;

namespace {

// The fixture keeps no state, so each test makes its own objects and drops them before it ends.
class CameraModesTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(CameraModesTest, ProjectionsMatchTheStandardMatrices) {
    const u32 c = new_camera();
    LocalTransform p;
    // A camera that was never given a projection reports the generic type and fills the Transform
    // with the identity.
    EXPECT_EQ(lo32(f_00361ae0(c, p.addr(), 0, 0, sp())), u32(PROJECTION_GENERIC));
    EXPECT_TRUE(near(p.m(), identity()));

    const double fov = 60, aspect = 1.5, n = 1, fa = 100;
    // Far is the fifth argument and travels on the stack. The StackArgs temporary lives until the
    // end of the full expression, so its sp stays valid throughout the call.
    f_00361964(c, f(float(fov)), f(float(aspect)), f(float(n)), StackArgs(sp(), {f(float(fa))}).sp);
    EXPECT_EQ(lo32(f_00361ae0(c, 0, 0, 0, sp())), u32(PROJECTION_PERSPECTIVE));
    EXPECT_EQ(ref<Camera>(c).up_to_date, 0);  // nothing computed without a Transform
    EXPECT_EQ(lo32(f_00361ae0(c, p.addr(), 0, 0, sp())), u32(PROJECTION_PERSPECTIVE));
    // The field of view is the full vertical angle in degrees, so dividing by 360 yields half of
    // it in radians: 60 gives tan 30° = 0.577, hence want[5] = 1.732 and want[0] = 1.155. The
    // matrix is column-major, which puts the depth translation at index 14.
    const double t = std::tan(fov * M_PI / 360);
    Mat want{};
    want[0] = 1 / (t * aspect);
    want[5] = 1 / t;
    want[10] = -(fa + n) / (fa - n);
    want[11] = -1;
    want[14] = -2 * fa * n / (fa - n);
    EXPECT_TRUE(near(p.m(), want));

    // For a parallel projection the first value is the view height: height 4 and aspect 2 make the
    // width 8, so the scales are 2/8 and 2/4. Near -1 and far 3 span a depth of 4, and a negative
    // near is accepted.
    f_0036193c(c, f(4), f(2), f(-1), StackArgs(sp(), {f(3)}).sp);
    float params[4];
    EXPECT_EQ(lo32(f_0036190c(c, gaddr(params), 0, 0, sp())), u32(PROJECTION_PARALLEL));
    EXPECT_EQ(params[0], 4.0f);
    EXPECT_EQ(params[3], 3.0f);
    f_00361ae0(c, p.addr(), 0, 0, sp());
    Mat par{};
    par[0] = 2.0 / 8;
    par[5] = 2.0 / 4;
    par[10] = -2.0 / 4;
    par[14] = -(3.0 - 1) / 4;
    par[15] = 1;
    EXPECT_TRUE(near(p.m(), par));

    float generic[16];
    for (int i = 0; i < 16; i++) generic[i] = float(i) - 3.5f;
    f_00361c3c(c, gaddr(generic), 0, 0, sp());
    f_00361ae0(c, p.addr(), 0, 0, sp());
    // Exact equality holds because a generic matrix is handed back element by element, with no
    // arithmetic or transposition.
    for (int i = 0; i < 16; i++) EXPECT_EQ(p.m()[i], generic[i]);

    // far equal to near: non-finite entries, no failure
    f_00361964(c, f(60), f(1), f(5), StackArgs(sp(), {f(5)}).sp);
    f_00361ae0(c, p.addr(), 0, 0, sp());
    EXPECT_FALSE(std::isfinite(p.m()[10]));
    drop(c);
}

TEST_F(CameraModesTest, WorldHoldsCountedCameraAndBackground) {
    // Counting has to start before the World is made, or the live totals below would miss it.
    CountingDefault counting;
    const u32 w = new_world();
    EXPECT_EQ(lo32(f_0036f1e4(w, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0036f1ec(w, 0, 0, 0, sp())), 0u);
    // The camera is deliberately not wrapped in held(), so its only reference is the one the World
    // takes.
    const u32 c = lo32(f_00361dd4(0, 0, 0, 0, sp()));
    f_0036f224(w, c, 0, 0, sp());
    // Releasing the old camera before counting the new one would destroy it here, as its count is
    // just 1.
    f_0036f224(w, c, 0, 0, sp());  // the same camera again stays alive
    EXPECT_EQ(refs(c), 1);
    EXPECT_EQ(lo32(f_0036f1e4(w, 0, 0, 0, sp())), c);
    const u32 b = lo32(f_00361840(0, 0, 0, 0, sp()));
    f_0036f1f4(w, b, 0, 0, sp());
    f_0036f224(w, 0, 0, 0, sp());  // the World held the camera's only reference
    // The two survivors are the World and its background; dropping the World then releases the
    // background too.
    EXPECT_EQ(counting.live(), 2);
    drop(w);
    EXPECT_EQ(counting.live(), 0);
}

TEST_F(CameraModesTest, CompositingModeStoresScaledSaturatedValues) {
    const u32 m = held(f_003620b8(0, 0, 0, 0, sp()));
    // This refers to the live object, so later checks see each setter's effect without fetching it
    // again. It must not be read after the drop.
    const auto& cm = ref<CompositingMode>(m);
    EXPECT_EQ(cm.blending, 68);
    EXPECT_EQ(cm.depth_test + cm.depth_write + cm.colour_write + cm.alpha_write, 4);
    EXPECT_EQ(cm.alpha_threshold, 0);
    const struct {
        float value;
        s32 want;
    } thresholds[] = {{NAN, 0}, {1e30f, 0x7FFFFFFF}, {-1e30f, s32(0x80000000)}, {0.5f, 128}};
    for (const auto& t : thresholds) {
        f_00361ea0(m, f(t.value), 0, 0, sp());
        EXPECT_EQ(cm.alpha_threshold, t.want) << t.value;
    }
    EXPECT_EQ(fr(f_00361ebc(m, 0, 0, 0, sp())), 0.5f);
    f_00361ef8(m, f(1.5f), f(-2), 0, sp());
    EXPECT_EQ(fr(f_00361f24(m, 0, 0, 0, sp())), 1.5f);
    EXPECT_EQ(fr(f_00361f40(m, 0, 0, 0, sp())), -2.0f);
    f_00361ed8(m, 0x100, 0, 0, sp());  // the low byte only
    EXPECT_EQ(cm.alpha_write, 0);
    // 64 differs from the default 68, so finding it in the duplicate proves a copy rather than a
    // fresh default.
    f_00361e98(m, 64, 0, 0, sp());
    const u32 copy = held(f_00368efc(m, 0, 0, 0, sp()));
    const auto& cc = ref<CompositingMode>(copy);
    EXPECT_EQ(cc.blending, 64);
    EXPECT_EQ(cc.alpha_write, 0);
    EXPECT_EQ(cc.alpha_threshold, 128);
    EXPECT_EQ(cc.depth_offset_units, cm.depth_offset_units);
    drop(copy);
    drop(m);
}

TEST_F(CameraModesTest, FogBackgroundAndPolygonModeDefaultsAndDuplicates) {
    const u32 fog = held(f_0036226c(0, 0, 0, 0, sp()));
    EXPECT_EQ(lo32(f_00362194(fog, 0, 0, 0, sp())), 81u);
    const float near_before = fr(f_0036219c(fog, 0, 0, 0, sp()));
    // Density is read before the distances change. Finding it unaltered after far becomes 50 shows
    // that the two are stored separately although they start equal.
    const float density = fr(f_00362184(fog, 0, 0, 0, sp()));
    EXPECT_EQ(fr(f_0036218c(fog, 0, 0, 0, sp())), density);  // far and density share a default
    f_003621ac(fog, f(10), f(50), 0, sp());
    EXPECT_EQ(fr(f_0036219c(fog, 0, 0, 0, sp())), 10.0f);
    EXPECT_EQ(fr(f_0036218c(fog, 0, 0, 0, sp())), 50.0f);
    EXPECT_EQ(fr(f_00362184(fog, 0, 0, 0, sp())), density);
    EXPECT_NE(near_before, 10.0f);
    f_003621a4(fog, 0x80FF0000u, 0, 0, sp());
    EXPECT_EQ(lo32(f_0036217c(fog, 0, 0, 0, sp())), 0x80FF0000u);

    const u32 bg = held(f_00361840(0, 0, 0, 0, sp()));
    EXPECT_EQ(lo32(f_0036177c(bg, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00361784(bg, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0036178c(bg, 0, 0, 0, sp())), 1u);
    f_003617a4(bg, 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_0036178c(bg, 0, 0, 0, sp())), 0u);

    const u32 pm = held(f_00369744(0, 0, 0, 0, sp()));
    EXPECT_EQ(ref<PolygonMode>(pm).culling, 160);
    EXPECT_EQ(ref<PolygonMode>(pm).winding, 168);
    // All three values are moved off their defaults first, so the duplicate cannot match by merely
    // being newly constructed.
    f_00369640(pm, 162, 0, 0, sp());
    f_00369648(pm, 169, 0, 0, sp());
    f_00369660(pm, 1, 0, 0, sp());
    ParameterValueHandle h{};
    f_00368338(gaddr(&h), pm, 0, 0, sp());  // a parameter on the source is not carried over
    f_00368db8(pm, 0, gaddr(&h), 0, sp());
    const u32 copy = held(f_00368efc(pm, 0, 0, 0, sp()));
    EXPECT_EQ(ref<PolygonMode>(copy).culling, 162);
    EXPECT_EQ(ref<PolygonMode>(copy).winding, 169);
    EXPECT_EQ(ref<PolygonMode>(copy).perspective_correction, 1);
    EXPECT_EQ(ref<Object3D>(copy).user_params, 0u);
    // The handle sits on this test's stack but is linked into a doubly linked list. It is taken
    // out by hand, joining its neighbours, before pm is dropped and the stack frame ends;
    // otherwise they would keep pointing at dead memory.
    ref<ParameterValueHandle>(h.prev).next = h.next;
    ref<ParameterValueHandle>(h.next).prev = h.prev;
    EXPECT_TRUE(scene::is_a(copy, CLASS_POLYGON_MODE, sp()));
    EXPECT_FALSE(scene::is_a(copy, CLASS_FOG, sp()));
    for (u32 o : {copy, pm, bg, fog}) drop(o);
}

}  // namespace
