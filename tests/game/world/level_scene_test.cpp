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

}  // namespace
