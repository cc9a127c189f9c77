// Mesh bounds and baking: a mesh's box with its position scale and bias (the positions read for
// it given back), boxes merged in a reference node's coordinates (a quarter turn exchanges
// extents), meshes without positions or with two-component positions, an empty subtree, and the
// baking of skinned positions.
#include <cmath>

#include "../camera_test_util.h"
#include "frame_stats.h"
#include "game/camera/scenegraph/search_predicates.h"

using namespace camtest;

namespace {

class MeshBounds : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// A vertex buffer whose positions are the given float components (`components` per vertex).
u32 positions_buffer(const std::vector<float>& values, s32 components, float scale,
                     std::array<float, 3> bias) {
    const u32 array = scene::allocate_object(sizeof(VertexArray), sp());
    const s32 n = s32(values.size()) / components;
    f_0036e0d0(array, u32(n), u32(components), u32(COMPONENT_FLOAT), sp());
    std::vector<u32> words;
    for (float v : values) words.push_back(fbits(v));
    f_0036d470(array, 0, u32(n), gaddr(words.data()), sp());
    scene::add_ref(array, sp());
    const u32 vb = scenetest::held(f_0036e820(0, 0, 0, 0, sp()));
    f_0036ea98(vb, array, f(scale), 0, StackArgs(sp(), {gaddr(bias.data())}).sp);
    drop(array);
    return vb;
}

u32 measured_mesh(const std::u16string& name, u32 vb) {
    const u32 m = mesh(name, {0});
    f_00366498(m, vb, 0, 0, sp());
    return m;
}

struct Box {
    float min[4] = {-9, -9, -9, -9}, max[4] = {9, 9, 9, 9};
};

TEST_F(MeshBounds, AMeshBoxAppliesScaleAndBias) {
    const u32 vb = positions_buffer({0, 0, 0, 4, -2, 6, -2, 8, 1}, 3, 0.5f, {1, 2, 3});
    const u32 m = measured_mesh(u"m", vb);
    Box b;
    const u32 blocks = game_heap_use().blocks;
    f_0005b014(gaddr(b.min), gaddr(b.max), m, 0, sp());
    EXPECT_EQ(game_heap_use().blocks, blocks) << "the positions read for the box are given back";
    const float want_min[4] = {0, 1, 3, 0}, want_max[4] = {3, 6, 6, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(b.min[i], want_min[i]) << i;
        EXPECT_FLOAT_EQ(b.max[i], want_max[i]) << i;
    }
    // two components per vertex: no box, the corners untouched
    const u32 flat_vb = positions_buffer({1, 2, 3, 4}, 2, 1, {0, 0, 0});
    const u32 flat = measured_mesh(u"flat", flat_vb);
    Box untouched;
    f_0005b014(gaddr(untouched.min), gaddr(untouched.max), flat, 0, sp());
    EXPECT_EQ(untouched.min[0], -9.0f);
    const u32 bare = mesh(u"bare", {0});  // no vertex buffer
    f_0005b014(gaddr(untouched.min), gaddr(untouched.max), bare, 0, sp());
    EXPECT_EQ(untouched.max[0], 9.0f);
    for (u32 o : {vb, m, flat_vb, flat, bare}) drop(o);
}

TEST_F(MeshBounds, BoxesMergeInTheReferenceFrame) {
    const u32 root = group(u"root");
    const u32 vb = positions_buffer({-1, -2, -3, 1, 2, 3}, 3, 1, {0, 0, 0});  // half-extents 1, 2, 3
    const u32 turned = measured_mesh(u"turned", vb);
    f_0036c128(turned, f(90), f(0), f(1), StackArgs(sp(), {f(0)}).sp);  // a quarter turn about y
    f_0036bc00(turned, f(10), f(0), f(0), sp());
    add(root, turned);
    Box b;
    EXPECT_EQ(lo32(f_00058b94(gaddr(b.min), gaddr(b.max), root, root, sp())), 0u);
    EXPECT_NEAR(b.min[0], 7, 1e-5);  // x and z extents exchanged
    EXPECT_NEAR(b.max[0], 13, 1e-5);
    EXPECT_NEAR(b.min[1], -2, 1e-5);
    EXPECT_NEAR(b.min[2], -1, 1e-5);
    EXPECT_NEAR(b.max[2], 1, 1e-5);
    // with the mesh itself as reference: its own box
    Box own;
    f_00058b94(gaddr(own.min), gaddr(own.max), root, turned, sp());
    EXPECT_NEAR(own.min[0], -1, 1e-5);
    EXPECT_NEAR(own.max[2], 3, 1e-5);
    // a second mesh widens the merged box
    const u32 vb2 = positions_buffer({20, 0, 0, 21, 1, 1}, 3, 1, {0, 0, 0});
    const u32 far = measured_mesh(u"far", vb2);
    add(root, far);
    Box both;
    f_00058b94(gaddr(both.min), gaddr(both.max), root, root, sp());
    EXPECT_NEAR(both.max[0], 21, 1e-5);
    EXPECT_NEAR(both.min[0], 7, 1e-5);
    // no mesh: corners untouched
    const u32 empty = group(u"empty");
    Box none;
    f_00058b94(gaddr(none.min), gaddr(none.max), empty, empty, sp());
    EXPECT_EQ(none.min[0], -9.0f);
    for (u32 o : {root, vb, turned, vb2, far, empty}) drop(o);
}

TEST_F(MeshBounds, BakingSkinnedPositionsIntoFloats) {
    const u32 vb = positions_buffer({2, 4, 6, -2, 0, 2}, 3, 0.5f, {1, 1, 1});
    const u32 skeleton = group(u"skel");
    const u32 body = skinned(u"body", skeleton);
    f_00366498(body, vb, 0, 0, sp());
    f_0005b7e0(body, 0, 0, 0, sp());
    const VertexBuffer& b = ref<VertexBuffer>(vb);
    const VertexArray& p = ref<VertexArray>(b.positions);
    EXPECT_EQ(p.component_type, COMPONENT_FLOAT);
    EXPECT_EQ(b.position_scale, 1.0f);
    EXPECT_EQ(b.position_bias[0], 0.0f);
    CountedArray out{};
    f_00057128(gaddr(&out), 6, 0, 0, sp());
    f_0036d990(b.positions, 0, 2, gaddr(&out), sp());
    const float* v = ptr<float>(ref<ArrayBlock>(out.block).data);
    const float want[6] = {2, 3, 4, 0, 1, 2};
    for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(v[i], want[i]) << i;
    f_000572bc(gaddr(&out), 0, 0, 0, sp());
    // baked once: a second bake keeps the same array
    const u32 baked = b.positions;
    u32 predicate = gaddr(vt_BakeSkinnedPositions);
    f_00058138(gaddr(&predicate), body, 1, 0, sp());
    EXPECT_EQ(b.positions, baked);
    // two-component positions are left alone
    const u32 flat_vb = positions_buffer({1, 2, 3, 4}, 2, 0.5f, {0, 0, 0});
    const u32 flat = skinned(u"flat", 0);
    f_00366498(flat, flat_vb, 0, 0, sp());
    const u32 before = ref<VertexBuffer>(flat_vb).positions;
    f_0005b7e0(flat, 0, 0, 0, sp());
    EXPECT_EQ(ref<VertexBuffer>(flat_vb).positions, before);
    for (u32 o : {vb, skeleton, body, flat_vb, flat}) drop(o);
}

}  // namespace
