// The level environment's frame: marker fades, facing points, flickering nodes, proximity fades,
// scrolling textures and the fade layer on small record lists; the frame's time, fog and camera
// planes up to the tuning; the scrolling-texture records and the area visibility switch.
#include "game/world/environment_update.h"

#include <cmath>
#include <limits>
#include <set>

#include "../camera/camera_test_util.h"
#include "game/camera/culling/culling_layout.h"
#include "game/camera/view/camera_layout.h"
#include "game/scene/scene_types.h"
#include "game/world/level_records.h"
#include "game/world/world_constants.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;
using scenetest::refs;

// A list of counted record entries over host storage; each entry holds one use of an empty block.
struct Records {
    std::vector<SharedSlot> slots = std::vector<SharedSlot>(16);
    ObjectVector v{};
    Records() { v.begin = v.end = gaddr(slots.data()), v.cap_end = v.begin + 12 * 16; }
    template <typename T>
    T& add() {
        T* r = static_cast<T*>(std::calloc(1, sizeof(T)));
        owned.push_back(r);
        SharedSlot& s = slots[(v.end - v.begin) / 12];
        cu::shared_empty(s.ptr, sp());
        s.ptr.obj = gaddr(r);
        v.end += 12;
        return *r;
    }
    ~Records() {
        for (void* p : owned) std::free(p);
    }
    std::vector<void*> owned;
};

float alpha_of(u32 node) { return asf(lo32(f_0036747c(node, 0, 0, 0, sp()))); }

class Environment : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        camtest::ensure_environment();
        entity_calls().clear();
    }
};

TEST_F(Environment, MarkersFadeTowardsTheirStateAndStopAtTheEnds) {
    constexpr s32 D = 400;
    struct Row {
        u8 shown;
        s32 t0, dt, t1;
        float ratio;  // 7: untouched
    } rows[] = {
        {1, 0, 100, 100, 0.25f},   {1, 350, 100, 400, 1.0f}, {1, 400, 100, 400, 7.0f},
        {0, 200, 100, 100, 0.25f}, {0, 50, 100, 0, 0.0f},    {0, 0, 100, 0, 7.0f},
    };
    for (const Row& r : rows) {
        Records list;
        LevelMarker& m = list.add<LevelMarker>();
        m.shown = r.shown, m.fadeTime = r.t0, m.ratio = 7.0f;
        world_env::fade_markers(list.v, r.dt, D);
        EXPECT_EQ(m.fadeTime, r.t1) << int(r.shown) << " from " << r.t0;
        EXPECT_FLOAT_EQ(m.ratio, r.ratio) << int(r.shown) << " from " << r.t0;
    }

    // Shown for exactly D in uneven frames, then hidden half-way back: it fades out from there.
    Records list;
    LevelMarker& m = list.add<LevelMarker>();
    m.shown = 1;
    for (s32 dt : {150, 150, 99}) world_env::fade_markers(list.v, dt, D);
    EXPECT_LT(m.ratio, 1.0f);
    world_env::fade_markers(list.v, 1, D);
    EXPECT_EQ(m.ratio, 1.0f);
    m.shown = 0;
    world_env::fade_markers(list.v, 200, D);
    EXPECT_EQ(m.fadeTime, 200);
    m.shown = 1;
    world_env::fade_markers(list.v, 100, D);
    EXPECT_FLOAT_EQ(m.ratio, 0.75f);

    // A duration of zero shows and hides at once instead of dividing by it.
    m.shown = 0;
    world_env::fade_markers(list.v, 1, 0);
    EXPECT_EQ(m.ratio, 0.0f);
}

TEST_F(Environment, FacingPointsFollowDistanceAndAngleAndKeepTheirSideOutOfRange) {
    const float f[3] = {0, 0, 1}, s[3] = {1, 0, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float camera[3];
        float axis[3];
        float intensity;
        u8 side;  // starts at 2
    } rows[] = {
        {{1, 0, 0}, {1, 0, 0}, 1.0f, 0},         // within the inner distance, axis across the view
        {{-4, 0, 0}, {0, 0, 1}, 0.0f, 1},        // axis along the forward axis: no glow
        {{-4, 0, 0}, {0, 0.6f, 0.8f}, 0.1f, 1},  // half-way to the outer distance
        {{0, 6, 0}, {1, 0, 0}, 0.0f, 2},         // at the outer distance
        {{nan, 0, 0}, {1, 0, 0}, 0.0f, 2},
    };
    for (const Row& r : rows) {
        Records list;
        FacingPoint& q = list.add<FacingPoint>();
        for (int k = 0; k < 3; k++) q.axis[k] = r.axis[k];
        q.side = 2;
        q.intensity = 9;
        world_env::light_facing_points(list.v, r.camera, f, s, 2.0f, 6.0f);
        EXPECT_NEAR(q.intensity, r.intensity, 1e-6) << r.camera[0] << "," << r.camera[1];
        EXPECT_EQ(q.side, r.side) << r.camera[0] << "," << r.camera[1];
    }
}

TEST_F(Environment, FlickerWaitsForItsFirstPeriodThenRampsEachCycle) {
    Records list;
    FlickerNode& n = list.add<FlickerNode>();
    // The brightness goes to the meshes of the subtree that have vertices.
    n.node = camtest::mesh(u"lamp");
    const u32 vertices = scenetest::held(f_0036e820(0, 0, 0, 0, sp()));
    f_00366498(n.node, vertices, 0, 0, sp());
    n.period = 500, n.off = 1;
    f_00367498(n.node, fbits(1.0f), 0, 0, sp());
    world_env::flicker(list.v, 500, sp());
    EXPECT_EQ(n.elapsed, 500);
    EXPECT_EQ(n.period, 500) << "not past its period yet";
    EXPECT_EQ(alpha_of(n.node), 0.0f) << "off";

    // Every new period comes from the bucket table; only the long one is dark.
    std::set<s32> periods;
    for (int i = 0; i < 200; i++) {
        n.elapsed = n.period;
        world_env::flicker(list.v, 1, sp());
        EXPECT_EQ(n.elapsed, 0);
        EXPECT_TRUE(n.period == 1200 || n.period == 300 || n.period == 200 || n.period == 100) << n.period;
        EXPECT_EQ(n.off, n.period == 1200 ? 1 : 0);
        periods.insert(n.period);
    }
    EXPECT_EQ(periods.size(), 4u) << "200 draws reach every bucket";

    // A lit cycle of 200 ms: up to full at half the period, down after.
    n.off = 0, n.period = 200, n.elapsed = 0;
    for (const auto& step : {std::pair<s32, float>{50, 0.5f}, {50, 1.0f}, {50, 0.5f}, {40, 0.1f}}) {
        world_env::flicker(list.v, step.first, sp());
        EXPECT_NEAR(alpha_of(n.node), step.second, 1e-4) << n.elapsed;
    }
    EXPECT_EQ(ref<u32>(cu::slot_at(list.v, 0).ptr.ctrl + 4), 1u) << "the step's hold is released";
    scenetest::drop(n.node);
    scenetest::drop(vertices);
}

TEST_F(Environment, ProximityFadesHideNearAndFarAndShowBetween) {
    const world_env::ProximityRamp ramp{4, 16, 1, 9, 100, 400};
    const float p[3] = {0, 0, 0};
    struct Row {
        const char* what;
        u8 nearKind, pointKind;
        float at[3];
        float alpha;
    } rows[] = {
        {"inside the inner distance", 0, 1, {1, 0, 0}, 0.0f},
        {"on the inner ramp", 0, 1, {3, 0, 0}, 5.0f / 12.0f},
        {"shown", 0, 1, {5, 0, 0}, 1.0f},
        {"on the far ramp", 0, 1, {0, 0, std::sqrt(250.0f)}, 0.5f},
        {"far away", 0, 1, {30, 0, 0}, 0.0f},
        {"near kind", 1, 1, {2, 0, 0}, 3.0f / 8.0f},
        // The plane z = 3 through the mesh: the target is 3 from it.
        {"planar, within the radius", 0, 0, {5, 5, 3}, 5.0f / 12.0f},
        {"planar, beyond the radius", 0, 0, {30, 0, 3}, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Records list;
        ProximityFade& m = list.add<ProximityFade>();
        m.mesh = camtest::node();
        m.alpha = -1.0f;
        m.nearKind = r.nearKind, m.pointKind = r.pointKind;
        for (int k = 0; k < 3; k++) m.rotation[k][k] = 1, m.position[k] = r.at[k];
        world_env::fade_by_proximity(list.v, p, ramp, sp());
        EXPECT_NEAR(m.alpha, r.alpha, 1e-5);
        EXPECT_NEAR(alpha_of(m.mesh), r.alpha, 1e-4);
        EXPECT_EQ(ref<Node>(m.mesh).rendering_enabled, r.alpha > 0 ? 1 : 0);

        // An unchanged alpha is not applied again.
        ref<Node>(m.mesh).rendering_enabled = 7;
        world_env::fade_by_proximity(list.v, p, ramp, sp());
        EXPECT_EQ(ref<Node>(m.mesh).rendering_enabled, 7);
        scenetest::drop(m.mesh);
    }
}

TEST_F(Environment, ScrollingTexturesWrapWithTheirPeriods) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float u, v;
        s32 time;
        float x, y;
    } rows[] = {
        {4, -8, 1100, 0.4f, 0.8f},  // periods 250 and 125 ms; a negative speed has the same period
        {4, 8, 250, 0.0f, 0.0f},
        {1e9f, nan, 1100, 0.0f, 0.0f},  // no period: no movement
    };
    for (const Row& r : rows) {
        Records list;
        TextureScroll& t = list.add<TextureScroll>();
        t.texture = camtest::node();
        t.uSpeed = r.u, t.vSpeed = r.v;
        world_env::scroll_textures(list.v, r.time, sp());
        const Transformable& tf = ref<Transformable>(t.texture);
        EXPECT_FLOAT_EQ(tf.translation[0], r.x) << r.u;
        EXPECT_FLOAT_EQ(tf.translation[1], r.y) << r.v;
        EXPECT_EQ(tf.translation[2], 0.0f);
        scenetest::drop(t.texture);
    }
}

class EnvironmentWorld : public Environment {
protected:
    // The world's culler starts empty, as the world's constructor makes it.
    void SetUp() override {
        Environment::SetUp();
        empty_culler(*w.g);
    }
    BareWorld w;
    void value(FixedStepTicker& t, float v) { t.previous = t.current = v; }
};

TEST_F(EnvironmentWorld, FadeLayerMovesOnlyBeyondItsEpsilon) {
    const u32 node = camtest::node();
    world::ptr_push(w.g->fadeLayerNodes, node, sp());
    ref<Node>(node).rendering_enabled = 7;
    w.g->environmentValue = 0.5f;
    value(w.g->environmentTicker, 0.5f + world_k::FADE_EPSILON / 2);
    for (int i = 0; i < 5; i++) f_0021ca04(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.g->environmentValue, 0.5f);
    EXPECT_EQ(ref<Node>(node).rendering_enabled, 7) << "nothing applied";

    // Beyond it the value is applied: the layers shown above the epsilon, hidden below it.
    const struct {
        float v;
        u8 shown;
    } rows[] = {{0.25f, 1}, {0.0f, 0}, {0.75f, 1}};
    for (const auto& row : rows) {
        value(w.g->environmentTicker, row.v);
        f_0021ca04(w.addr(), 0, 0, 0, sp());
        EXPECT_EQ(w.g->environmentValue, row.v);
        EXPECT_EQ(ref<Node>(node).rendering_enabled, row.shown) << row.v;
    }
    scenetest::drop(node);
}

TEST_F(EnvironmentWorld, FrameCountsTimeAndLeavesTheFogWhileTheModeHoldsTheCamera) {
    FakeEntity mode;
    w.g->levelMode.ptr = world::owning(mode.addr(), sp());
    alignas(8) GameCamera camera{};  // without its scene camera: no projection to reissue
    const float position[3] = {1, 2, 3};
    std::memcpy(reinterpret_cast<u8*>(&camera) + 8, position, sizeof position);
    w.g->gameCamera.ptr = world::owning(gaddr(&camera), sp());
    w.g->elapsedTime = 1000;
    w.g->nearPlane = 0.5f;
    w.g->farPlane = 20.0f;
    w.g->fogTickerA.accumulator = w.g->fogTickerB.accumulator = 5;

    // The mode holds the camera: its planes are set from the stored values, the fog is left.
    mode.answers[4] = 1;
    f_00223b14(w.addr(), 40, 0, 0, sp());
    EXPECT_EQ(w.g->elapsedTime, 1040);
    EXPECT_EQ(w.g->fogTickerA.accumulator, 5);
    EXPECT_EQ(w.g->fogTickerB.accumulator, 5);
    EXPECT_EQ(slots_called(mode.addr()), std::vector<u32>{4});
    EXPECT_EQ(camera.nearDistance, 0.5f);
    EXPECT_EQ(camera.farDistance, 20.0f);

    // Otherwise the fog tickers advance, the first fog spans them and the camera sees at least
    // to the fog's end.
    mode.answers[4] = 0;
    u32 fog = scene::allocate_object(80, sp());
    f_003621e8(fog, 0, 0, 0, sp());
    w.g->fogA = fog;
    value(w.g->fogTickerA, 10.0f);
    value(w.g->fogTickerB, 50.0f);
    f_00223b14(w.addr(), 40, 0, 0, sp());
    const Fog& f = ref<Fog>(fog);
    EXPECT_EQ(f.near_distance, 10.0f);
    EXPECT_EQ(f.far_distance, 50.0f);
    EXPECT_NE(w.g->fogTickerA.accumulator, 5);
    EXPECT_EQ(camera.nearDistance, 0.5f);
    EXPECT_EQ(camera.farDistance, 50.0f);
    w.g->fogA = 0;
}

TEST_F(EnvironmentWorld, ScrollRecordsHoldTheNamedAppearancesTexture) {
    const u32 root = camtest::group();
    const u32 water = camtest::appearance(u"water"), bare = camtest::appearance(u"bare");
    const u32 texture = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
    f_00360c90(water, 0, texture, 0, sp());
    const u32 a = camtest::mesh(u"pool", {water}), b = camtest::mesh(u"rock", {bare});
    camtest::add(root, a);
    camtest::add(root, b);
    w.g->levelRoot = root;
    const s32 before = refs(texture);

    for (const char16_t* name : {u"bare", u"missing"}) {
        camtest::Text t(name);
        f_00221e68(w.addr(), t.addr(), fbits(1.0f), fbits(2.0f), sp());
    }
    EXPECT_EQ(cu::slot_vector_size(w.g->textureScrolls), 0u) << "no texture, no appearance: no record";

    camtest::Text t(u"water");
    f_00221e68(w.addr(), t.addr(), fbits(0.5f), fbits(-2.0f), sp());
    ASSERT_EQ(cu::slot_vector_size(w.g->textureScrolls), 1u);
    const TextureScroll& s = ref<TextureScroll>(cu::slot_at(w.g->textureScrolls, 0).ptr.obj);
    EXPECT_EQ(s.texture, texture);
    EXPECT_EQ(s.uSpeed, 0.5f);
    EXPECT_EQ(s.vSpeed, -2.0f);
    EXPECT_EQ(refs(texture), before + 1);

    // Releasing the record gives the texture's reference back.
    cu::slot_vector_free(w.g->textureScrolls, sp());
    EXPECT_EQ(refs(texture), before);
    for (u32 o : {root, a, b, water, bare, texture}) scenetest::drop(o);
}

// The visibility pass runs only with the game's switch on, for a level the registry knows whose
// kind is not the open one. The pass is seen in the culler: without a target its current zone
// becomes none.
TEST_F(EnvironmentWorld, AreaVisibilityHonoursTheGameSwitch) {
    empty_level_registry();
    add_level(u"cave", u"");
    add_level(u"field", world_k::KIND_NO_AREA_CULLING);
    ZoneCuller& culler = ref<ZoneCuller>(gaddr(w.g->nodeTagHelpers));
    const u32 before = g_area_culling;
    const struct {
        u32 culling;
        const char16_t* level;
        bool passes;
    } rows[] = {{0, u"cave", false}, {1, u"cave", true}, {1, u"field", false}, {1, u"nowhere", false}};
    for (const auto& row : rows) {
        g_area_culling = row.culling;
        cu::wstr_literal(w.g->levelName, row.level, sp());
        culler.currentZone = 0x1234;
        f_00222aa8(w.addr(), 0, 0, 0, sp());
        EXPECT_EQ(culler.currentZone == 0, row.passes) << row.culling;
    }
    g_area_culling = before;
}

}  // namespace
