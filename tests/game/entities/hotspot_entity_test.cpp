// The hotspot entity: construction, build and destruction, the markers made from a model's
// marker nodes, the circle area and the sizing of areas, the activity test of a marker, the
// per-frame marker update against a real camera, the HUD draw threshold and the tap routing.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "../camera/view/view_test_util.h"
#include "../screens/screen_test_util.h"
#include "game/entities/entity_support.h"
#include "game/player/player_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/play_state_layout.h"
#include "game/world/physics/body_adapter.h"
#include "hotspot_fixture.h"

using namespace enttest;
using namespace hottest;

namespace {

// The class test is called with a null object, so its answer depends on the id alone: its own id
// 882011 and the entity's 882000 give 1, while the neighbours 882010 and 882012 and the id 0 give
// 0.
TEST(HotspotEntity, ClassTestAnswersForItselfAndTheEntity) {
    ktest::ensure_loaded();
    const struct { u32 id, answer; } rows[] = {{882011, 1}, {882000, 1}, {882012, 0}, {882010, 0}, {0, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_00125a4c(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

// The object is built by hand in a zeroed block instead of through the Hotspot fixture, so this
// test also has to take it apart itself: first the group, then the destructor, then the memory.
TEST(HotspotEntity, ConstructionGivesAnEmptyMarkerGroupAndAHiddenTicker) {
    TestWorld w;
    const u32 e = gaddr(std::calloc(1, HOTSPOT_SIZE));
    EXPECT_EQ(lo32(f_0012714c(e, w.addr(), 8, 0, sp())), e);
    const HotspotEntity& h = ref<HotspotEntity>(e);
    EXPECT_EQ(h.base.typeId, 8u);
    EXPECT_EQ(h.base.flags, ENTITY_INITIAL_FLAGS | EF_POST_UPDATE | EF_LIST_D);
    EXPECT_EQ(h.markersEnabled, 1);
    // The three flags are or-ed together, so the result is 0 only when each of them is 0.
    EXPECT_EQ(h.needsSight | h.facingTest | h.corridorTest, 0);
    EXPECT_GT(h.range, 0.0f);
    EXPECT_EQ(h.markerSize, 0.0f);
    EXPECT_EQ(h.handler.ptr.obj, 0u);
    // The handler names no object but already has a control block, which is why the destruction
    // test releases the old pointer before it puts its own handler there.
    ASSERT_NE(h.handler.ptr.ctrl, 0u);
    EXPECT_EQ(h.anchors.begin, h.anchors.end);
    ASSERT_NE(h.group.ptr.obj, 0u);
    const TouchAreaGroup& g = ref<TouchAreaGroup>(h.group.ptr.obj);
    EXPECT_EQ(g.head.vtable, gaddr(vt_TouchAreaGroup));
    EXPECT_EQ(g.head.kind, TOUCH_AREA_GROUP);
    EXPECT_EQ(g.head.active, 1);
    EXPECT_EQ(g.begin, g.end);
    const auto& block = ref<cu::OwningBlock>(h.group.ptr.ctrl);
    EXPECT_EQ(block.use_count, 1u);
    EXPECT_EQ(block.flag, cu::BLOCK_DISPOSES);
    EXPECT_EQ(block.object, h.group.ptr.obj);
    EXPECT_EQ(h.visibility.kind, 0);
    EXPECT_EQ(h.visibility.input, 0.0f);
    // The group's own destructor is the in-game controls': give the block nothing to dispose.
    ref<cu::OwningBlock>(h.group.ptr.ctrl).object = 0;
    // The block's object is already 0 but the hotspot's pointer still holds the address, so the
    // group's memory can be freed directly. The destructor below then drops a block with nothing
    // left to dispose; calling it before the object was cleared would run the group's own
    // disposal.
    ent::free_object(h.group.ptr.obj, sp());
    f_0012703c(e, 0, 0, 0, sp());
    std::free(ptr<void>(e));
}

// Each field starts at the opposite of what build should leave, so the checks pass only if build
// really writes it. The range gets an unusual value that must survive.
TEST(HotspotEntity, BuildSetsTheFilterAndClearsTheMarkerTestsButKeepsTheRange) {
    TestWorld w;
    Hotspot s(w);
    HotspotEntity& h = s.h();
    h.range = 12.5f;
    h.markersEnabled = 0;
    h.needsSight = h.facingTest = h.corridorTest = 1;
    f_00126348(s.addr(), 0, 0, 0, sp());
    EXPECT_EQ(h.base.collisionMask, 0xFEE0);
    EXPECT_EQ(h.base.collisionGroup, 16);
    EXPECT_EQ(h.markersEnabled, 1);
    EXPECT_EQ(h.needsSight | h.facingTest | h.corridorTest, 0);
    EXPECT_EQ(h.range, 12.5f);
    EXPECT_NE(h.base.body.ptr.obj, 0u);
}

// The hotspot is held by pointer so that the test can end its life while the two fakes are still
// there to record the calls. The fakes are declared after it and would otherwise be destroyed
// first.
TEST(HotspotEntity, DestructionReleasesAnchorsGroupAndHandler) {
    TestWorld w;
    auto s = std::make_unique<Hotspot>(w);
    ktest::FakeObject node("node");
    node.answers[2] = 0;  // not the last reference
    ktest::FakeObject handler("handler");
    HotspotEntity& h = s->h();
    u32 one = node.addr();
    // The insert takes the vector, the position and the address of the value; the end position
    // makes it an append.
    f_00052528(s->addr() + offsetof(HotspotEntity, anchors), h.anchors.end, gaddr(&one), 0, sp());
    shared_release(h.handler.ptr, sp());
    h.handler.ptr = cu::shared_plain(handler.addr(), sp());
    // Calls made while setting up are forgotten here, so the counts below belong to the
    // destruction alone.
    ktest::clear_calls();
    s.reset();
    EXPECT_EQ(ktest::calls_of(node.addr(), 2).size(), 1u) << "the anchor's reference is given back";
    EXPECT_EQ(ktest::calls_of(handler.addr(), 1).size(), 1u) << "the handler is deleted";
}

TEST(HotspotEntity, AModelWithoutMarkerNodesGetsOneMarkerOnTheEntity) {
    TestWorld w;
    Hotspot s(w);
    const u32 model = scenetest::new_group();
    f_001278a4(s.addr(), model, 0, 0, sp());
    const HotspotEntity& h = s.h();
    // An anchor is one 4-byte node address, so a length of 4 means one entry. That entry is 0: no
    // node, the marker stands on the entity.
    ASSERT_EQ(h.anchors.end - h.anchors.begin, 4u);
    EXPECT_EQ(ref<u32>(h.anchors.begin), 0u);
    ASSERT_EQ(s.areas().size(), 1u);
    const TouchAreaGroup& g = ref<TouchAreaGroup>(h.group.ptr.obj);
    // The group's records are 12 bytes long and begin with the area's shared pointer, so this
    // length too means one marker.
    ASSERT_EQ(g.end - g.begin, 12u);
    EXPECT_EQ(ref<SharedPtr>(g.begin).obj, s.areas()[0]->addr());
    // A new area is inactive and parked off the screen at (-100, -100) until a marker update
    // places it.
    EXPECT_EQ(s.areas()[0]->area().active, 0);
    EXPECT_EQ(s.areas()[0]->x(), -100);
    EXPECT_EQ(s.areas()[0]->y(), -100);
    // Building again replaces the marker, it does not add one.
    f_001278a4(s.addr(), model, 0, 0, sp());
    EXPECT_EQ(h.anchors.end - h.anchors.begin, 4u);
    EXPECT_EQ(ref<TouchAreaGroup>(h.group.ptr.obj).end - ref<TouchAreaGroup>(h.group.ptr.obj).begin, 12u);
    scenetest::drop(model);
}

// Names that begin with "hotspot" are taken and "door" is passed over; the anchors keep the order
// in which the nodes were added to the model.
TEST(HotspotEntity, MarkerNodesBecomeCountedAnchorsEachWithAnArea) {
    TestWorld w;
    Hotspot s(w);
    const u32 model = scenetest::new_group();
    std::vector<u32> nodes;
    for (const char16_t* name : {u"hotspot", u"door", u"hotspot_b", u"hotspot_c"}) {
        const u32 n = scenetest::new_node();
        scenetest::set_name(n, name);
        f_0036280c(model, n, 0, 0, sp());
        nodes.push_back(n);
    }
    // The count is read after the node joined the model, so the model's reference is already in it
    // and the rise by one is the anchor's alone.
    const s32 before = scenetest::refs(nodes[0]);
    f_001278a4(s.addr(), model, 0, 0, sp());
    const HotspotEntity& h = s.h();
    ASSERT_EQ((h.anchors.end - h.anchors.begin) / 4, 3u);
    std::vector<u32> anchors(ptr<u32>(h.anchors.begin), ptr<u32>(h.anchors.end));
    EXPECT_EQ(anchors, (std::vector<u32>{nodes[0], nodes[2], nodes[3]}));
    EXPECT_EQ(scenetest::refs(nodes[0]), before + 1) << "the hotspot holds one reference of its own";
    EXPECT_EQ(s.areas().size(), 3u);
    const TouchAreaGroup& g = ref<TouchAreaGroup>(h.group.ptr.obj);
    EXPECT_EQ((g.end - g.begin) / 12, 3u);
    for (auto& a : s.areas()) EXPECT_EQ(a->area().active, 0);
    // These give back the test's own references from new_node. The hotspot still holds its counted
    // anchors, which it releases when it is destroyed at the end of the scope.
    for (u32 n : nodes) scenetest::drop(n);
    scenetest::drop(model);
}

TEST(HotspotEntity, CircleAreaTakesTheTuningSizeAndSizingFollowsTheKind) {
    TestWorld w;
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    // The tuning size is a share of the reference screen's height (480 units): 0.0998 of it is
    // 47.9 units, cut to 47.
    ref<float>(tuning + 3232) = 0.0998f;
    // The area comes back through the first argument, which receives both the object and its
    // control block.
    SharedPtr p{};
    f_00126200(gaddr(&p), 0, 0, 0, sp());
    ASSERT_NE(p.obj, 0u);
    const CircleTouchArea& c = ref<CircleTouchArea>(p.obj);
    EXPECT_EQ(c.head.vtable, gaddr(vt_CircleTouchArea));
    EXPECT_EQ(c.head.kind, TOUCH_AREA_CIRCLE);
    EXPECT_EQ(c.head.active, 1);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.size, 47);
    EXPECT_EQ(ref<cu::OwningBlock>(p.ctrl).vtable, gaddr(vt_HotspotOwningBlock));
    // The circle's own operations belong to the in-game controls: dispose of it here.
    ref<cu::OwningBlock>(p.ctrl).object = 0;
    ent::free_object(p.obj, sp());
    shared_release(p, sp());

    // Sizing drops the sign and the fraction, so -30.7 becomes 30, and a size too large for an
    // integer saturates, so 1e20 becomes 0x7FFFFFFF. A box takes the size as both width and
    // height. A group is left alone, which is checked by the absence of calls on it.
    const struct {
        s32 kind;
        float size;
        s32 expected;
    } rows[] = {{TOUCH_AREA_CIRCLE, -30.7f, 30},
                {TOUCH_AREA_CIRCLE, 1e20f, 0x7FFFFFFF},
                {TOUCH_AREA_BOX, 40.0f, 40},
                {TOUCH_AREA_GROUP, 40.0f, 0}};
    for (const auto& row : rows) {
        FakeArea a(row.kind);
        // The position is set before the calls are cleared, so the single SetPosition counted for
        // the box is the one that the sizing makes.
        vcall(a.addr(), TouchAreaSlot::SetPosition, 70, 80, 0, sp());
        SharedPtr held = cu::shared_plain(a.addr(), sp());
        ktest::clear_calls();
        f_00125ff8(0, gaddr(&held), fbits(row.size), 0, sp());
        SCOPED_TRACE(row.kind);
        if (row.kind == TOUCH_AREA_CIRCLE) EXPECT_EQ(a.size(), row.expected);
        if (row.kind == TOUCH_AREA_BOX) {
            EXPECT_EQ(ref<BoxTouchArea>(a.addr()).width, 40);
            EXPECT_EQ(ref<BoxTouchArea>(a.addr()).height, 40);
            EXPECT_EQ(a.x(), 70) << "the box keeps its position";
            EXPECT_EQ(ktest::calls_of(a.addr(), TouchAreaSlot::SetPosition).size(), 1u);
        }
        if (row.kind == TOUCH_AREA_GROUP) EXPECT_TRUE(ktest::calls_of(a.addr()).empty());
        EXPECT_EQ(ref<cu::OwningBlock>(held.ctrl).use_count, 1u) << "the copy held for the call is gone";
        // The fake area lives on the stack. Clearing the object first lets the release drop only
        // the control block, where it would otherwise delete the area.
        held.obj = 0;
        shared_release(held, sp());
    }
}

// The activity test of one marker at T with the identity basis (its axis along +z).
class MarkerActivity : public ::testing::Test {
protected:
    TestWorld w;
    // Declared after the world, so it is built once the world exists and destroyed before it.
    Hotspot s{w};
    u32 player = 0;
    void SetUp() override { player = make_player(w, at(0, 0, 0)); }
    bool active(float x, float y, float z) {
        GuestTransform m = at(x, y, z);
        // Only the low byte of the returned word carries the yes-or-no answer.
        return (lo32(f_00127b94(s.addr(), gaddr(&m), 0, 0, sp())) & 0xFF) != 0;
    }
};

TEST_F(MarkerActivity, RangeIsStrictAndOutOfRangeAnswersWhetherUsable) {
    s.h().range = 5.0f;
    // The squared distance is 9 + 15.21 = 24.21, just under 25; the next marker gives 9 + 16 = 25
    // and fails the strict comparison.
    EXPECT_TRUE(active(0, 3, -3.9f));
    EXPECT_FALSE(active(3, 4, 0)) << "a squared distance equal to R² is out of range";
    // Comparisons with NaN are false, so a marker with a NaN position counts as out of range, and
    // the hotspot is not usable at this point.
    EXPECT_FALSE(active(0, 0, std::nanf("")));
    s.set_usable(true);
    EXPECT_TRUE(active(3, 4, 0)) << "out of range, the usable answer decides";
    // With usable off and the marker one unit away, well inside the range, the two refusals below
    // can only come from the disabled markers and then from the missing player.
    s.set_usable(false);
    s.h().markersEnabled = 0;
    EXPECT_FALSE(active(0, 0, 1));
    w.game().target.ptr.obj = 0;
    s.h().markersEnabled = 1;
    EXPECT_FALSE(active(0, 0, 1)) << "no player, no active marker";
}

TEST_F(MarkerActivity, DirectionTestRejectsAPlayerLookingAlongTheMarkerAxis) {
    s.h().range = 10.0f;
    s.h().facingTest = 1;
    // The marker's axis is +z and the player's axis turns away from it. The cosines between them
    // are 1, -1, about 0 and about 0.71, so the limit lies somewhere between a right angle and 45
    // degrees.
    const struct {
        float angle;  // player turned about y
        bool expected;
    } rows[] = {{0.0f, false}, {float(M_PI), true}, {float(M_PI / 2), true}, {float(M_PI / 4), false}};
    for (const auto& row : rows) {
        GuestTransform t = rotated(0, 1, 0, row.angle, 0, 0, 0);
        body_set_transform(ref<Entity>(player).body.ptr.obj, gaddr(&t));
        EXPECT_EQ(active(0, 0, -2), row.expected) << row.angle;
    }
}

// The player's offset from the marker is split along the marker's axes. A marker at z = -2 has the
// player 2 units in front, one at z = 2 has the player behind it, and an offset of 0 still counts
// as in front. At (3.5, -1) the sideways 3.5 is under the range of 4.
TEST_F(MarkerActivity, CorridorTestWantsThePlayerInFrontAndWithinRangeSideways) {
    s.h().range = 4.0f;
    s.h().corridorTest = 1;
    // Player at the origin; the marker's width axis is x, its front is +z.
    const struct {
        float x, z;
        bool expected;
    } rows[] = {{0, -2, true}, {1.5f, -2, true}, {0, 2, false}, {3.5f, -1, true}, {0, 0, true}};
    for (const auto& row : rows) EXPECT_EQ(active(row.x, 0, row.z), row.expected) << row.x << " " << row.z;
    // A marker turned a quarter about y faces +x: the player at the origin is in front of one at
    // x = -3 and behind one at x = 3.
    for (const auto& [x, expected] : {std::pair{-3.0f, 1u}, std::pair{3.0f, 0u}}) {
        // The quarter turn carries the front from +z to +x, so from x = -3 the player lies 3 units
        // ahead and from x = 3 the same distance behind.
        GuestTransform m = rotated(0, 1, 0, float(M_PI / 2), x, 0, 0);
        EXPECT_EQ(lo32(f_00127b94(s.addr(), gaddr(&m), 0, 0, sp())) & 0xFF, expected) << x;
    }
}

TEST_F(MarkerActivity, LineOfSightIsAskedOnlyWhenRequired) {
    s.h().range = 10.0f;
    EXPECT_TRUE(active(0, 0, -2));
    // The sight test reaches into the physics world, so it runs in a child process: a crash there
    // shows as a status other than 0 and does not end the whole test run. The marker's answer is
    // not checked, only that the call returns.
    const auto r = cvtest::run_in_child([this] {
        s.h().needsSight = 1;
        active(0, 0, -2);
    });
    EXPECT_EQ(r.status, 0) << "the world's segment test runs through its physics world: " << r.err;
}

// The marker update against a camera at the origin looking along -z on a 640 × 480 screen.
class MarkerUpdate : public ::testing::Test {
protected:
    static constexpr s32 W = 640, H = 480;
    // The scene environment (and the physics memory hook) comes before the world's physics.
    std::unique_ptr<viewtest::AppViewport> viewport;
    std::unique_ptr<viewtest::DisplayWords> display;
    std::unique_ptr<viewtest::TestCamera> cam;
    u32 scene = 0;
    // Held by pointer so that SetUp, not the order of declaration, decides when the world is
    // built: after the viewport, and before the camera and the hotspot, which both take it.
    std::unique_ptr<TestWorld> world;
    std::unique_ptr<Hotspot> s;
    void SetUp() override {
        viewport = std::make_unique<viewtest::AppViewport>(W, H);
        display = std::make_unique<viewtest::DisplayWords>(W, H);
        world = std::make_unique<TestWorld>();
        TestWorld& w = *world;
        cam = std::make_unique<viewtest::TestCamera>(w.addr());
        scene = scenetest::new_group();
        f_0036280c(scene, cam->node(), 0, 0, sp());
        viewtest::FakeRig r;
        r.view() = viewtest::view_of({0, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0});
        f_0003e378(cam->addr, r.addr(), 0, 0, sp());
        f_0003dd7c(cam->addr, fbits(1.0f), fbits(100.0f), 0, sp());
        // The cast makes this a float division giving 4/3; with integers 640 / 480 would be 1.
        // Floats travel to these functions as bit patterns in integer arguments.
        f_0003dd14(cam->addr, fbits(float(W) / H), 0, 0, sp());
        w.game().gameCamera.ptr.obj = cam->addr;
        make_player(w, at(0, 0, 0));
        s = std::make_unique<Hotspot>(w);
        // No model is given, so the hotspot gets the single marker on the entity, and area() below
        // relies on that one area being there.
        f_001278a4(s->addr(), 0, 0, 0, sp());
        s->fake_handler();
        s->h().base.flags |= EF_VISIBLE;
        s->h().range = 20.0f;
    }
    // The hotspot goes first because it lives in the world. The world's camera pointer is cleared
    // before the camera is destroyed, the camera's node leaves the scene before the scene is
    // dropped, and the world goes last.
    void TearDown() override {
        s.reset();
        world->game().gameCamera.ptr.obj = 0;
        f_00362528(scene, cam->node(), 0, 0, sp());
        scenetest::drop(scene);
        cam.reset();
        world.reset();
    }
    // The checks depend on the step of 100 passed per frame: 20 frames bring the visibility above
    // 0.9, while a single fading frame leaves it above 0.5.
    void frames(int n) {
        for (int i = 0; i < n; i++) f_00126bf4(s->addr(), 100, 0, 0, sp());
    }
    FakeArea& area() { return *s->areas()[0]; }
};

TEST_F(MarkerUpdate, AMarkerInFrontIsPlacedWhereTheCameraProjectsIt) {
    s->place(at(0, 0, -10));
    frames(1);
    EXPECT_EQ(area().area().active, 1);
    EXPECT_NEAR(area().x(), W / 2, 1);
    EXPECT_NEAR(area().y(), H / 2, 1);
    EXPECT_EQ(goal(*s), 1.0f);
    EXPECT_GT(s->h().markerDepth, 0.0f);
    EXPECT_LT(s->h().markerDepth, 100.0f);
    // Two units to the right and one up at half the former depth, so the marker must land right of
    // the centre (320, 240) and above it.
    s->place(at(2, 1, -5));
    frames(1);
    EXPECT_GT(area().x(), W / 2);
    EXPECT_LT(area().y(), H / 2) << "screen y grows downward";
    frames(20);
    EXPECT_GT(visibility(*s), 0.9f);
}

TEST_F(MarkerUpdate, OutOfRangeFadesButBehindTheCameraDropsAtOnce) {
    s->place(at(0, 0, -10));
    frames(20);
    ASSERT_GT(visibility(*s), 0.9f);
    // The marker stands 10 units away, so cutting the range to 5 puts it outside without moving
    // it. The area turns inactive and the goal drops to 0 within one frame, but the visibility
    // only eases after the goal.
    s->h().range = 5.0f;
    frames(1);
    EXPECT_EQ(area().area().active, 0);
    EXPECT_EQ(goal(*s), 0.0f);
    EXPECT_GT(visibility(*s), 0.5f) << "out of range the markers fade";
    s->h().range = 20.0f;
    frames(20);
    ASSERT_GT(visibility(*s), 0.9f);
    // Behind the camera but still 10 units from the player, inside the range of 20, so the drop to
    // 0 comes from the projection and not from the range.
    s->place(at(0, 0, 10));
    frames(1);
    EXPECT_EQ(area().area().active, 0);
    EXPECT_EQ(visibility(*s), 0.0f) << "behind the camera the markers vanish at once";
}

TEST_F(MarkerUpdate, HiddenEntitiesAndDisabledMarkers) {
    s->place(at(0, 0, -10));
    frames(20);
    s->h().markersEnabled = 0;
    frames(1);
    EXPECT_EQ(goal(*s), 0.0f);
    EXPECT_GT(visibility(*s), 0.5f) << "disabled markers fade";
    s->h().markersEnabled = 1;
    // The visibility is brought back up first: from there one frame of fading could not reach 0,
    // so the 0 below proves a snap.
    frames(20);
    s->h().base.flags &= ~EF_VISIBLE;
    frames(1);
    EXPECT_EQ(visibility(*s), 0.0f) << "an entity that is not visible snaps its markers away";
}

TEST_F(MarkerUpdate, MarkerSizeComesFromTheProjectedHeight) {
    s->place(at(0, 0, -10));
    s->h().markerSize = 2.0f;
    frames(1);
    // The camera's up vector lifts the top of the sized segment; its projected height sizes the
    // area.
    const float bottom[4] = {0, 0, -10, 1}, top[4] = {0, 2, -10, 1};
    float a[4], b[4];
    f_0003d770(gaddr(a), cam->addr, gaddr(bottom), 0, sp());
    f_0003d770(gaddr(b), cam->addr, gaddr(top), 0, sp());
    // The bottom projects to the larger y, so the difference is positive. Asking for more than 10
    // keeps the comparison from passing on a height that truncates to 0.
    ASSERT_GT(a[1] - b[1], 10.0f);
    EXPECT_EQ(area().size(), arm_f2iz(a[1] - b[1]));
    s->h().markerSize = 0.0f;
    // With marker size 0 the update must not call SetSize at all, not even with 0, so earlier
    // calls are cleared before the frame.
    ktest::clear_calls();
    frames(1);
    EXPECT_TRUE(ktest::calls_of(area().addr(), TouchAreaSlot::SetSize).empty()) << "size 0 keeps the size";
}

TEST_F(MarkerUpdate, DrawNothingBelowTheThresholdAndDrawTheIconAbove) {
    s->place(at(0, 0, -10));
    // The renderer argument is 0 in this draw and in the next one, so both have to return before
    // they need a renderer.
    f_00125b28(s->addr(), 0, 0, 0, sp());  // nothing shown yet: nothing drawn, nothing called
    frames(20);
    s->h().markersEnabled = 0;
    f_00125b28(s->addr(), 0, 0, 0, sp());  // not usable and disabled: no icon
    // Above the threshold the rotating HUD sprite is drawn through the current play state's
    // controller: its marker colour reaches the renderer.
    const auto r = cvtest::run_in_child([this] {
        screentest::FakeApp app{800, 480};
        std::vector<u32> play(PLAY_STATE_SIZE / 4, 0);
        app.app.playState.ptr = {gaddr(play.data()), 0};
        const u32 renderer = scene::allocate_object(sizeof(Renderer2D), sp());
        f_003559c8(renderer, 0, 0, 0, sp());
        // The tuning word 807 holds the marker colour. The renderer keeps its bytes in the
        // opposite order, so 0x112233 is read back as 332211 once the top byte is masked off.
        ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 807 * 4) = 0x112233;
        s->h().markersEnabled = 1;
        f_00125b28(s->addr(), renderer, 0, 0, sp());
        const auto& r2d = ref<Renderer2D>(renderer);
        std::printf("colour=%06x\n",
                    ref<Renderer2DState>(r2d.states.end - sizeof(Renderer2DState)).colour & 0xFFFFFF);
        // The child leaves through _Exit, which runs no destructors and need not flush the
        // streams, so the output is pushed out by hand first.
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("colour=332211"), std::string::npos) << r.out << r.err;
}

// Clamps of the entities: the icon of a usable object (and of type 19) scales with the player's
// distance between the near and the far scale, the distance clamped to its range first, so that
// an object nearer than the range's start or beyond its end keeps the end's scale.
TEST_F(MarkerUpdate, TheScaledIconsDistanceIsClampedToItsRange) {
    s->place(at(0, 0, -10));
    frames(20);
    // With the tuning set below, the scale is 1 + 2 * (distance - 2) / 8. A distance of 6 gives 2,
    // while 14 is first cut to 10 and gives 3, and 0 is raised to 2 and gives 1. Type 19 scales
    // even when it is not usable.
    const struct {
        u32 type;
        bool usable;
        float distance, scale;
    } rows[] = {
        {8, true, 1.0f, 1.0f},   {8, true, 2.0f, 1.0f},    {8, true, 6.0f, 2.0f},
        {8, true, 10.0f, 3.0f},  {8, true, 14.0f, 3.0f},   {8, true, 0.0f, 1.0f},
        {19, false, 1.0f, 1.0f}, {19, false, 30.0f, 3.0f}, {19, false, 6.0f, 2.0f},
    };
    const auto r = cvtest::run_in_child([&] {
        screentest::FakeApp app{800, 480};
        std::vector<u32> play(PLAY_STATE_SIZE / 4, 0);
        app.app.playState.ptr = {gaddr(play.data()), 0};
        const u32 renderer = scene::allocate_object(sizeof(Renderer2D), sp());
        f_003559c8(renderer, 0, 0, 0, sp());
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        // Distances 2 to 10 (a span of 8) map to the scales 1 to 3; the marker scale is 1.
        const std::pair<u32, float> set[] = {{3744, 1.0f},  {3748, 3.0f}, {3752, 2.0f},
                                             {3756, 10.0f}, {3760, 8.0f}, {808 * 4, 1.0f}};
        for (const auto& [offset, value] : set) ref<float>(tuning + offset) = value;
        const auto& r2d = ref<Renderer2D>(renderer);
        for (const auto& row : rows) {
            // No marker update runs between the rows, so the visibility reached by the 20 frames
            // stays above the draw threshold, and the distance of 30 is not faded out by the range
            // of 20.
            s->h().base.typeId = row.type;
            s->set_usable(row.usable);
            s->place(at(0, 0, -row.distance));
            f_00125b28(s->addr(), renderer, 0, 0, sp());
            // The sprite's matrix was pushed, scaled and popped: it stays past the current one.
            const float base = ref<float>(r2d.matrices.end - 64), drawn = ref<float>(r2d.matrices.end);
            std::printf("%g ", drawn / base);
        }
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream got(r.out);
    for (const auto& row : rows) {
        // If the child printed too few numbers, the failed read leaves -1 here, which matches no
        // row.
        float scale = -1.0f;
        got >> scale;
        EXPECT_FLOAT_EQ(scale, row.scale) << "type " << row.type << " at " << row.distance << ": " << r.out;
    }
}

TEST(HotspotTaps, OnlyTheMarkerTapReachesTheReaction) {
    TestWorld w;
    Hotspot s(w);
    // The first row is the tap that counts; each of the others changes one thing, the code, the
    // kind or the enabled flag, and must give neither an answer nor a reaction.
    const struct {
        s32 kind, code;
        u8 enabled;
        u32 answer;
        int reactions;
    } rows[] = {{1008, 16, 1, 1, 1}, {1008, 15, 1, 0, 0}, {1007, 16, 1, 0, 0}, {1008, 16, 0, 0, 0}};
    for (const auto& row : rows) {
        s.tap_reactions = 0;
        s.h().markersEnabled = row.enabled;
        TapEvent ev{0, row.kind, row.code, 0};
        EXPECT_EQ(lo32(f_00125a78(s.addr(), gaddr(&ev), 0, 0, sp())), row.answer)
            << row.kind << " " << row.code;
        EXPECT_EQ(s.tap_reactions, row.reactions);
    }
}

TEST(HotspotTaps, AUsableObjectInSightIsActedOnByThePlayer) {
    const auto r = cvtest::run_in_child([] {
        // The world and the hotspot are never deleted because the child is expected to end inside
        // the tap call, before any cleanup could run.
        TestWorld& w = *new TestWorld;
        make_player(w, at(0, 0, 0));
        Hotspot& s = *new Hotspot(w);
        // Being usable sends the tap to the player instead of to the reaction counted in the test
        // above.
        s.set_usable(true);
        TapEvent ev{0, 1008, 16, 0};
        const u32 player = w.game().target.ptr.obj;
        ref<s32>(player + offsetof(Player, state)) = 0;
        ref<u8>(player + offsetof(Player, moverFlag)) = 1;
        f_00125a78(s.addr(), gaddr(&ev), 0, 0, sp());
        // This prints only if the tap call returns. The expected end is exit status 3 from inside
        // the call, and the error text checked below tells that exit from other failures.
        std::printf("state=%d\n", ref<s32>(player + offsetof(Player, state)));
    });
    // Past the sight test the player takes the object in hand: the fixture's stand-in player has
    // no player table, so the child ends at its first call through it.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("!! call_ind: bad target"), std::string::npos) << "past the sight test: " << r.err;
}

}  // namespace
