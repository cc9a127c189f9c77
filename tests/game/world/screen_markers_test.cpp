// The world's screen markers: which marker icons and guide points count as visible (in range, on
// screen, in a rendered area, in sight past a wall of a real physics world), what a section without
// its image leaves alone, and that points without fade time or strength draw nothing.
#include <btBulletDynamicsCommon.h>

#include <vector>

#include "../camera/view/view_test_util.h"
#include "game/camera/culling/culling_layout.h"
#include "game/world/level_records.h"
#include "game/world/world_support.h"
#include "world_test_util.h"

namespace {

using worldtest::sp;

constexpr float W = 320, H = 240;
constexpr u32 T_MARKER_RANGE = 960, T_MARKER_CONE = 976;

// A wall across the view, its face at z = -20 (the camera looks down -z from z = 10).
struct Wall {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape shape{btVector3(50, 50, 1)};
    btRigidBody body{0, nullptr, &shape};
    Wall() {
        body.getWorldTransform().setOrigin(btVector3(0, 0, -21));
        world.addRigidBody(&body, 1, -1);
    }
    ~Wall() { world.removeRigidBody(&body); }
};

// A list of points as the world keeps them: 12-byte entries whose first word is the point.
struct PointList {
    std::vector<SharedSlot> entries;
    void add(void* p) { entries.push_back({{gaddr(p), 0}, 0}); }
    ObjectVector vector() {
        const u32 b = gaddr(entries.data());
        return {b, b + u32(entries.size() * sizeof(SharedSlot)), b + u32(entries.size() * sizeof(SharedSlot)),
                0};
    }
};

class ScreenMarkers : public testing::Test {
protected:
    void SetUp() override {
        worldtest::ensure_environment();
        g = &ref<GameWorld>(gaddr(world.data()));
        g->physicsWorld = gaddr(static_cast<btDynamicsWorld*>(&wall.world));
        camera = std::make_unique<viewtest::TestCamera>(gaddr(world.data()));
        f_0003dd14(camera->addr, fbits(W / H), 0, 0, sp());
        f_0003dd7c(camera->addr, fbits(0.5f), fbits(500.0f), 0, sp());
        viewtest::FakeRig eye;
        eye.view() = viewtest::view_of({0, 0, 10, 0}, {0, 0, 0, 0}, {0, 1, 0, 0});
        f_0003e378(camera->addr, eye.addr(), 0, 0, sp());
        g->gameCamera.ptr = {camera->addr, 0};
        const u32 t = world::tuning(sp());
        saved_range = ref<float>(t + T_MARKER_RANGE);
        saved_cone = ref<float>(t + T_MARKER_CONE);
        ref<float>(t + T_MARKER_RANGE) = 100.0f * 100.0f;
        ref<float>(t + T_MARKER_CONE) = 0.5f;
        ref<s32>(gaddr(image) + 24) = 16;
        ref<s32>(gaddr(image) + 28) = 16;
        shown_area.visible = 1;
    }
    void TearDown() override {
        ref<float>(world::tuning(sp()) + T_MARKER_RANGE) = saved_range;
        ref<float>(world::tuning(sp()) + T_MARKER_CONE) = saved_cone;
        g->gameCamera.ptr = {0, 0};
        camera.reset();
    }
    // Draws with no 2D renderer: a case that reached a drawing call would fault.
    void draw() { f_00226540(gaddr(g), 0, 0, 0, sp()); }
    LevelMarker marker(float x, float y, float z, CullRecord* area) {
        LevelMarker m{};
        m.position[0] = x, m.position[1] = y, m.position[2] = z, m.position[3] = 1;
        m.shown = 7;  // untouched unless decided
        m.area = area ? gaddr(area) : 0;
        return m;
    }

    viewtest::AppViewport viewport{s32(W), s32(H)};
    viewtest::DisplayWords display{u32(W), u32(H)};
    Wall wall;
    std::vector<u8> world = std::vector<u8>(sizeof(GameWorld), 0);
    GameWorld* g = nullptr;
    std::unique_ptr<viewtest::TestCamera> camera;
    alignas(8) u8 image[64] = {};
    CullRecord shown_area{}, hidden_area{};
    float saved_range = 0, saved_cone = 0;
};

TEST_F(ScreenMarkers, MarkerIconsAreVisibleInRangeOnScreenRenderedAndInSight) {
    struct Case {
        const char* what;
        LevelMarker m;
        u8 shown;
    };
    Case cases[] = {
        {"in front, in sight", marker(0, 0, -5, &shown_area), 1},
        {"in an area not rendered", marker(0, 0, -5, &hidden_area), 0},
        {"without an area", marker(0, 0, -5, nullptr), 0},
        {"behind the camera though close", marker(0, 0, 15, &shown_area), 0},
        {"off the screen to the side", marker(40, 0, -5, &shown_area), 0},
        {"behind the wall", marker(0, 0, -30, &shown_area), 0},
        {"out of range: left alone", marker(0, 0, -200, &shown_area), 7},
    };
    PointList list;
    for (Case& c : cases) list.add(&c.m);
    g->markers = list.vector();
    g->levelAssets[0].ptr.obj = gaddr(image);
    draw();  // no fade time anywhere: nothing is drawn
    for (const Case& c : cases) EXPECT_EQ(c.m.shown, c.shown) << c.what;

    // Without the marker image the section decides nothing.
    for (Case& c : cases) c.m.shown = 7;
    g->levelAssets[0].ptr.obj = 0;
    draw();
    for (const Case& c : cases) EXPECT_EQ(c.m.shown, 7) << c.what;
    g->markers = {};
}

TEST_F(ScreenMarkers, GuidePointsAreVisibleInsideTheConeWithoutARangeLimit) {
    struct Case {
        const char* what;
        LevelMarker m;
        u8 shown;
    };
    Case cases[] = {
        {"ahead and far", marker(0, 0, -150, &shown_area), 1},  // beyond the icons' range
        {"ahead, not rendered", marker(0, 0, -5, &hidden_area), 0},
        {"outside the cone", marker(20, 0, 5, &shown_area), 0},
        {"behind the wall", marker(0, 0, -30, &shown_area), 0},
    };
    // The far point lies past the wall too: put it on the camera's side of the wall instead.
    cases[0].m.position[2] = -19;
    PointList list;
    for (Case& c : cases) list.add(&c.m);
    g->secondaryMarkers = list.vector();
    g->levelAssets[3].ptr.obj = gaddr(image);
    draw();  // a point without fade time gets its visibility and nothing drawn
    for (const Case& c : cases) EXPECT_EQ(c.m.shown, c.shown) << c.what;
    g->levelAssets[3].ptr.obj = 0;
    g->secondaryMarkers = {};
}

TEST_F(ScreenMarkers, BeamsOfUnrenderedAreasAndOverlaysWithoutStrengthDrawNothing) {
    OrientedMarker beam{};
    beam.area = gaddr(&hidden_area);
    beam.position[2] = -5;
    FacingPoint overlays[2] = {};
    overlays[0].intensity = 0.0f;
    overlays[1].intensity = -1.0f;
    PointList beams, edges;
    beams.add(&beam);
    for (FacingPoint& p : overlays) edges.add(&p);
    g->orientedMarkers = beams.vector();
    g->facingPoints = edges.vector();
    g->levelAssets[1].ptr.obj = g->levelAssets[2].ptr.obj = gaddr(image);
    draw();  // any drawing call here would fault on the missing renderer
    EXPECT_EQ(beam.position[2], -5.0f);
    g->levelAssets[1].ptr.obj = g->levelAssets[2].ptr.obj = 0;
    g->orientedMarkers = g->facingPoints = {};

    // Without a camera nothing at all is looked at.
    LevelMarker m = marker(0, 0, -5, &shown_area);
    PointList list;
    list.add(&m);
    g->markers = list.vector();
    g->levelAssets[0].ptr.obj = gaddr(image);
    g->gameCamera.ptr = {0, 0};
    draw();
    EXPECT_EQ(m.shown, 7);
    g->markers = {};
    g->levelAssets[0].ptr.obj = 0;
}

}  // namespace
