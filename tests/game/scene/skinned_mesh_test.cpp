// Skinned meshes: rest transforms taken at binding time, skinning matrices that deform vertices
// by two bones as computed by hand, bones outside the skeleton, duplicates that bind the copied
// bones, and clean release.
#include "scene_test_util.h"

using namespace scenetest;

namespace {

class SkinnedMeshTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

void set_world(u32 node, const Mat& m) {
    for (int i = 0; i < 16; i++) ref<Transformable>(node).world.m[i] = float(m[i]);
}
// M v for a point (x, y, z, 1).
std::array<double, 3> apply(const float* m, double x, double y, double z) {
    std::array<double, 3> out{};
    for (int r = 0; r < 3; r++) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    return out;
}
u32 bone_of(u32 m, u32 i) { return ref<BoneBinding>(ref<SkinnedMesh>(m).bindings.begin + 76 * i).bone; }

TEST_F(SkinnedMeshTest, TwoBonesDeformVerticesAsComputedByHand) {
    CountingDefault counting;
    const u32 m = held(f_0036ab1c(0, 0, 0, 0, sp()));
    EXPECT_TRUE(scene::is_a(m, CLASS_MESH, sp()));
    const u32 skeleton = new_group();
    const u32 b1 = new_node(), b2 = new_node(), stranger = new_node();
    f_0036bc00(b1, f(1), f(0), f(0), sp());
    f_0036bc00(b2, f(0), f(2), f(0), sp());
    f_0036280c(skeleton, b1, 0, 0, sp());
    f_0036280c(skeleton, b2, 0, 0, sp());
    f_00369bdc(m, skeleton, 0, 0, sp());
    EXPECT_EQ(ref<Node>(skeleton).parent, m);
    f_0036a594(m, 2, 0, 0, sp());
    u32 ref1 = b1, ref2 = b2, ref3 = stranger;
    EXPECT_EQ(lo32(f_00369c18(m, 0, gaddr(&ref1), 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00369c18(m, 1, gaddr(&ref2), 0, sp())), 1u);
    const SkinnedMesh& s = ref<SkinnedMesh>(m);
    EXPECT_TRUE(near(ref<BoneBinding>(s.bindings.begin).rest.m, translation(-1, 0, 0)));

    // Pose: bone 1 turned 90 degrees about z at its joint, bone 2 scaled by two at its joint.
    set_world(b1, mul(translation(1, 0, 0), rotation(90, 0, 0, 1)));
    set_world(b2, mul(translation(0, 2, 0), scaling(2, 2, 2)));
    const u32 palette = lo32(f_00369a90(m, 0, 0, 0, sp()));
    ASSERT_EQ(palette, gaddr(&s.matrices));
    const float* m1 = ref<Transform>(s.matrices.begin).m;
    const float* m2 = ref<Transform>(s.matrices.begin + sizeof(Transform)).m;

    struct VertexCase {
        double x, y, z, w1;  // weight of bone 1; bone 2 has the rest
        std::array<double, 3> want;
    };
    const VertexCase vertices[] = {
        {2, 0, 0, 1.0, {1, 1, 0}},   // (1,0,0) from the joint, turned to (0,1,0)
        {0, 3, 0, 0.0, {0, 4, 0}},   // (0,1,0) from the joint, doubled
        {1, 1, 0, 0.5, {1, 0, 0}},   // halfway between (0,0,0) and (2,0,0)
        {1, 0, 0, 0.0, {2, -2, 0}},  // (1,-2,0) from the joint, doubled
    };
    for (const VertexCase& v : vertices) {
        const auto p1 = apply(m1, v.x, v.y, v.z), p2 = apply(m2, v.x, v.y, v.z);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(v.w1 * p1[c] + (1 - v.w1) * p2[c], v.want[c], 1e-5)
                << v.x << "," << v.y << " axis " << c;
    }

    // A node outside the skeleton gives no rest transform.
    EXPECT_EQ(lo32(f_00369c18(m, 1, gaddr(&ref3), 0, sp())), 0u);
    f_00369c18(m, 1, gaddr(&ref2), 0, sp());

    // The duplicate binds the copied bones with the same rest transforms.
    const u32 copy = held(f_00368efc(m, 0, 0, 0, sp()));
    const u32 copied_skeleton = ref<SkinnedMesh>(copy).skeleton;
    ASSERT_NE(copied_skeleton, 0u);
    EXPECT_NE(copied_skeleton, skeleton);
    EXPECT_EQ(ref<Node>(copied_skeleton).parent, copy);
    EXPECT_EQ(bone_of(copy, 0), ref<u32>(ref<Group>(copied_skeleton).children_begin));
    EXPECT_EQ(bone_of(copy, 1), ref<u32>(ref<Group>(copied_skeleton).children_begin + 4));
    EXPECT_TRUE(near(ref<BoneBinding>(ref<SkinnedMesh>(copy).bindings.begin).rest.m, translation(-1, 0, 0)));

    f_0036a594(m, 0, 0, 0, sp());
    EXPECT_EQ(s.bindings.end, s.bindings.begin);
    EXPECT_EQ(s.matrices.end, s.matrices.begin);

    drop(copy);
    drop(m);
    EXPECT_EQ(refs(skeleton), 1);
    EXPECT_EQ(refs(b1), 2);  // ours and the skeleton's
    EXPECT_EQ(refs(stranger), 1);
    drop(skeleton);
    for (u32 o : {b1, b2, stranger}) drop(o);
    EXPECT_EQ(counting.live(), 0);
}

}  // namespace
