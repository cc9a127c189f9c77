// Records made from the level's named nodes: what each keeps of its node, which nodes leave the
// scene, and the references the records hold and give back.
#include <gtest/gtest.h>

#include "../camera/camera_test_util.h"
#include "game/scene/scene_types.h"
#include "game/world/level_records.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;
using scenetest::refs;

class LevelScene : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        camtest::ensure_environment();
        root = camtest::group();
        w.g->levelRoot = root;
    }
    void TearDown() override { scenetest::drop(root); }
    // A child of the root at (1, 2, 3) whose local z axis points along the root's y axis
    // (a quarter turn about x).
    u32 placed_child() {
        const u32 n = camtest::node();
        const float m[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 2, 3, 1};
        f_0036c5f4(n, gaddr(m), 0, 0, sp());
        camtest::add(root, n);
        return n;
    }
    static u32 parent_of(u32 n) { return ref<Node>(n).parent; }
    template <typename T>
    static T& only(const ObjectVector& v) {
        EXPECT_EQ(cu::slot_vector_size(v), 1u);
        return ref<T>(cu::slot_at(v, 0).ptr.obj);
    }
    BareWorld w;
    u32 root = 0;
};

void expect_placement(const float* position, const float* axis) {
    EXPECT_FLOAT_EQ(position[0], 1.0f);
    EXPECT_FLOAT_EQ(position[1], 2.0f);
    EXPECT_FLOAT_EQ(position[2], 3.0f);
    EXPECT_NEAR(axis[0], 0.0f, 1e-6);
    EXPECT_NEAR(axis[1], 1.0f, 1e-6);
    EXPECT_NEAR(axis[2], 0.0f, 1e-6);
}

TEST_F(LevelScene, FacingPointsAndUnkeptMarkersKeepThePlacementAndLeaveTheScene) {
    const u32 a = placed_child(), b = placed_child();
    f_00223708(w.addr(), a, 0, 0, sp());
    const FacingPoint& p = only<FacingPoint>(w.g->facingPoints);
    expect_placement(p.position, p.axis);
    EXPECT_EQ(parent_of(a), 0u);

    u32 area_word = 0;
    f_002238d8(w.addr(), gaddr(&area_word), b, 0, sp());
    const OrientedMarker& m = only<OrientedMarker>(w.g->orientedMarkers);
    expect_placement(m.position, m.axis);
    EXPECT_EQ(m.area, gaddr(&area_word));
    EXPECT_EQ(m.node, 0u);
    EXPECT_EQ(m.keep, 0);
    EXPECT_EQ(parent_of(b), 0u);
    for (u32 n : {a, b}) EXPECT_EQ(refs(n), 1) << "only the test's reference is left";
    for (u32 n : {a, b}) scenetest::drop(n);
}

TEST_F(LevelScene, KeptMarkersAnimationsAndFlickersHoldTheirNodeInTheScene) {
    const u32 kept = placed_child(), animated = placed_child(), lamp = placed_child();
    u32 area_word = 0;
    f_002238d8(w.addr(), gaddr(&area_word), kept, 0x101, sp());  // only the low byte is the flag
    f_0021f994(w.addr(), gaddr(&area_word), animated, 0, sp());
    f_0021fe88(w.addr(), lamp, 0, 0, sp());

    const OrientedMarker& m = only<OrientedMarker>(w.g->orientedMarkers);
    EXPECT_EQ(m.node, kept);
    EXPECT_EQ(m.keep, 1);
    const AreaAnimation& a = only<AreaAnimation>(w.g->areaAnimations);
    EXPECT_EQ(a.area, gaddr(&area_word));
    EXPECT_EQ(a.node, animated);
    const FlickerNode& f = only<FlickerNode>(w.g->flickerNodes);
    EXPECT_EQ(f.node, lamp);
    EXPECT_EQ(f.elapsed, 0);
    EXPECT_EQ(f.period, 500);
    EXPECT_EQ(f.off, 1);
    for (u32 n : {kept, animated, lamp}) {
        EXPECT_EQ(parent_of(n), root);
        EXPECT_EQ(refs(n), 3) << "the test, the root and the record";
    }

    // Releasing the lists gives the references back.
    for (ObjectVector* v : {&w.g->orientedMarkers, &w.g->areaAnimations, &w.g->flickerNodes})
        cu::slot_vector_free(*v, sp());
    for (u32 n : {kept, animated, lamp}) EXPECT_EQ(refs(n), 2);
    for (u32 n : {kept, animated, lamp}) scenetest::drop(n);
}

// The record the level mode answers with its level-info name at +36.
struct LevelInfo {
    u8 head[36] = {};
    WString name{};
    explicit LevelInfo(const char16_t* text) { cu::wstr_literal(name, text, sp()); }
    ~LevelInfo() { cu::wstr_free(name, sp()); }
};

TEST_F(LevelScene, ProximityFadesTakeTheFirstSingleMeshChildAfterHelpersLeave) {
    FakeEntity mode;
    LevelInfo info(u"the interior of the hall");
    mode.answers[11] = gaddr(&info);
    w.g->levelMode.ptr = world::owning(mode.addr(), sp());

    const u32 app = camtest::appearance();
    const u32 fade = camtest::group(u"fade_near");
    const u32 h1 = camtest::node(u"helper_a"), h2 = camtest::node(u"helper_b"), plain = camtest::node(u"x");
    const u32 first = camtest::mesh(u"first", {app}), second = camtest::mesh(u"second", {app});
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    f_0036c5f4(first, gaddr(m), 0, 0, sp());
    for (u32 c : {h1, h2, plain, first, second}) camtest::add(fade, c);
    camtest::add(root, fade);

    f_00227358(w.addr(), fade, 0, 0, sp());
    const ProximityFade& f = only<ProximityFade>(w.g->proximityFades);
    EXPECT_EQ(f.mesh, first);
    EXPECT_EQ(f.nearKind, 1);
    EXPECT_EQ(f.pointKind, 0);
    EXPECT_EQ(f.alpha, -1.0f);
    EXPECT_FLOAT_EQ(f.position[0], 4.0f);
    EXPECT_FLOAT_EQ(f.position[2], 6.0f);
    EXPECT_FLOAT_EQ(f.rotation[2][2], 1.0f);
    EXPECT_EQ(parent_of(h1), 0u) << "adjacent helpers both leave";
    EXPECT_EQ(parent_of(h2), 0u);
    for (u32 c : {plain, first, second}) EXPECT_EQ(parent_of(c), fade);
    EXPECT_EQ(refs(first), 3) << "the test, the group and the record";
    cu::slot_vector_free(w.g->proximityFades, sp());
    EXPECT_EQ(refs(first), 2);

    // Without the level-info tag the near name gives the normal kind; the point name sets the
    // point kind; a mesh with two submeshes or no mesh at all gives no record.
    LevelInfo plain_info(u"hall");
    mode.answers[11] = gaddr(&plain_info);
    f_00227358(w.addr(), fade, 0, 0, sp());
    EXPECT_EQ(only<ProximityFade>(w.g->proximityFades).nearKind, 0);
    cu::slot_vector_free(w.g->proximityFades, sp());

    const u32 point = camtest::group(u"fade_point"), pm = camtest::mesh(u"m", {app});
    camtest::add(point, pm);
    f_00227358(w.addr(), point, 0, 0, sp());
    EXPECT_EQ(only<ProximityFade>(w.g->proximityFades).pointKind, 1);
    cu::slot_vector_free(w.g->proximityFades, sp());

    const u32 doubled = camtest::group(u"fade_near"), dm = camtest::mesh(u"m", {app, app});
    camtest::add(doubled, dm);
    const u32 empty = camtest::group(u"fade_near"), lone = camtest::node(u"fade_near");
    for (u32 n : {doubled, empty, lone}) f_00227358(w.addr(), n, 0, 0, sp());
    EXPECT_EQ(cu::slot_vector_size(w.g->proximityFades), 0u);
    EXPECT_EQ(refs(dm), 2);
    for (u32 o : {fade, h1, h2, plain, first, second, point, pm, doubled, dm, empty, lone, app})
        scenetest::drop(o);
}

TEST_F(LevelScene, AtlasAnimationsAreSetUpOnTheMeshBeforeTheyAreListed) {
    const u32 mesh = camtest::mesh(u"flames", {camtest::appearance()});
    const auto r =
        childstop::run([&] { f_00220a40(w.addr(), mesh, 0, 0, sp()); },
                       [&] { std::printf("listed=%u\n", cu::slot_vector_size(w.g->atlasAnimations)); });
    EXPECT_TRUE(childstop::stopped_at(r, "f_000654e0")) << r.err;
    EXPECT_NE(r.out.find("listed=0"), std::string::npos) << r.out;
}

}  // namespace
