// Static level physics in a real physics world: collision boxes merged into one level body that
// rays hit on the boxes' faces, or one box body per node sharing equal shapes, and the count of
// static bodies the options record shows.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "../camera/camera_test_util.h"
#include "game/camera/debug/debug_settings.h"
#include "game/shell/physics_world_state.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

// A vertex buffer of float positions, three per vertex.
u32 positions_buffer(const std::vector<float>& values) {
    const u32 array = scene::allocate_object(sizeof(VertexArray), sp());
    const s32 n = s32(values.size()) / 3;
    f_0036e0d0(array, u32(n), 3, u32(COMPONENT_FLOAT), sp());
    std::vector<u32> words;
    for (float v : values) words.push_back(fbits(v));
    f_0036d470(array, 0, u32(n), gaddr(words.data()), sp());
    scene::add_ref(array, sp());
    const u32 vb = scenetest::held(f_0036e820(0, 0, 0, 0, sp()));
    std::array<float, 3> bias{0, 0, 0};
    f_0036ea98(vb, array, fbits(1.0f), 0, StackArgs(sp(), {gaddr(bias.data())}).sp);
    scenetest::drop(array);
    return vb;
}

class StaticPhysics : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        camtest::ensure_environment();
        f_0003ccd0(0, 0, 0, 0, sp());
        ASSERT_EQ(lo32(f_000c4038(gaddr(&state), 0, 0, 0, sp())), gaddr(&state));
        w.g->physicsWorld = state.world;
        root = camtest::group(u"level");
        w.g->levelRoot = root;
        options = lo32(f_00047260(0, 0, 0, 0, sp()));
        saved_merge = ref<u8>(options + 156);
    }
    // The static bodies and the level body taken out of the physics world and released.
    void clear_static() {
        for (u32 i = 0; i < cu::slot_vector_size(w.g->staticBodies); i++)
            world_remove_object(state.world, ref<u32>(cu::slot_at(w.g->staticBodies, i).ptr.obj));
        cu::slot_vector_free(w.g->staticBodies, sp());
        shared_release(w.g->staticShape.ptr, sp());
        w.g->staticShape.ptr = {0, 0};
    }
    void TearDown() override {
        clear_static();
        f_001a44d0(0, 0, 0, 0, sp());
        f_000c4264(gaddr(&state), 0, 0, 0, sp());
        ref<u8>(options + 156) = saved_merge;
        for (u32 o : objects) scenetest::drop(o);
    }
    // A collision node at (x, y, z) holding a mesh that spans [-1, 1] x [-0.5, 0.5] x [-2, 2], or
    // the two corners given.
    u32 collision_node(float x, float y, float z,
                       const std::vector<float>& corners = {-1, -0.5f, -2, 1, 0.5f, 2}) {
        const u32 node = camtest::group(u"c_box_col");
        const u32 vb = positions_buffer(corners);
        const u32 m = camtest::mesh(u"m", {0});
        f_00366498(m, vb, 0, 0, sp());
        camtest::add(node, m);
        f_0036bc00(node, fbits(x), fbits(y), fbits(z), sp());
        camtest::add(root, node);
        objects.insert(objects.end(), {node, vb, m});
        return node;
    }
    // The closest hit of a ray in the physics world: its fraction, or -1 without a hit.
    float ray(btVector3 from, btVector3 to, btVector3* normal = nullptr) {
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        cb.m_collisionFilterGroup = 0x20;  // a group the static mask lets through
        world_of(state.world)->rayTest(from, to, cb);
        if (!cb.hasHit()) return -1;
        if (normal) *normal = cb.m_hitNormalWorld;
        return cb.m_closestHitFraction;
    }
    u32 static_count() const { return ref<u32>(options + 104); }

    BareWorld w;
    alignas(16) PhysicsWorldState state{};
    u32 root = 0, options = 0;
    u8 saved_merge = 1;
    std::vector<u32> objects;
};

TEST_F(StaticPhysics, MergedBoxesMakeOneLevelBodyThatRaysHit) {
    ref<u8>(options + 156) = 1;
    f_00222c1c(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(cu::slot_vector_size(w.g->staticBodies), 0u) << "no collision nodes, no body";

    for (u32 n : {collision_node(0, 0, 0), collision_node(10, 2, 0)}) f_00223068(w.addr(), n, 0, 0, sp());
    EXPECT_EQ(cu::slot_vector_size(w.g->staticBodies), 0u) << "the body comes with the level body call";
    ASSERT_NE(w.g->staticShape.ptr.obj, 0u);
    f_00222c1c(w.addr(), 0, 0, 0, sp());
    ASSERT_EQ(cu::slot_vector_size(w.g->staticBodies), 1u);
    EXPECT_EQ(static_count(), 1u);
    const u32 body = ref<u32>(cu::slot_at(w.g->staticBodies, 0).ptr.obj);
    EXPECT_EQ(ref<BodyOwnerRecord>(body_owner_record(body)).kind, u32(-1)) << "no owner entity";
    EXPECT_TRUE(body_collision_flags(body) & 8);

    // Straight down onto the top faces: the first box's at y = 0.5, the second's at y = 2.5.
    btVector3 normal;
    EXPECT_NEAR(ray({0, 10, 0}, {0, -10, 0}, &normal), (10 - 0.5f) / 20, 1e-4);
    EXPECT_NEAR(normal.y(), 1.0f, 1e-4);
    EXPECT_NEAR(ray({10, 10, 1.5f}, {10, -10, 1.5f}), (10 - 2.5f) / 20, 1e-4);
    EXPECT_LT(ray({5, 10, 0}, {5, -10, 0}), 0.0f) << "between the boxes";
}

TEST_F(StaticPhysics, UnmergedNodesGetABodyEachOnSharedEqualBoxes) {
    ref<u8>(options + 156) = 0;
    for (u32 n : {collision_node(0, 0, 0), collision_node(4, 1, 0)}) f_00223068(w.addr(), n, 0, 0, sp());
    ASSERT_EQ(cu::slot_vector_size(w.g->staticBodies), 2u);
    EXPECT_EQ(static_count(), 2u);
    EXPECT_EQ(w.g->staticShape.ptr.obj, 0u);
    const u32 a = cu::slot_at(w.g->staticBodies, 0).ptr.obj, b = cu::slot_at(w.g->staticBodies, 1).ptr.obj;
    EXPECT_EQ(ref<u32>(a + 12), ref<u32>(b + 12)) << "equal sizes share one box";
    const ShapeHandle& box = ref<ShapeHandle>(ref<u32>(a + 12));
    EXPECT_FLOAT_EQ(box.size[0], 1.0f);
    EXPECT_FLOAT_EQ(box.size[1], 0.5f);
    EXPECT_FLOAT_EQ(box.size[2], 2.0f);
    GuestVector origin{};
    body_origin(ref<u32>(b), gaddr(&origin));
    EXPECT_FLOAT_EQ(origin.v[0], 4.0f);
    EXPECT_FLOAT_EQ(origin.v[1], 1.0f);
    EXPECT_NEAR(ray({4, 10, 0}, {4, -10, 0}), (10 - 1.5f) / 20, 1e-4);
}

// A turned node's box turns with it: 30 degrees about y swing the box's long z axis towards +x.
TEST_F(StaticPhysics, ATurnedNodesBoxTurnsWithIt) {
    ref<u8>(options + 156) = 0;
    const u32 n = collision_node(0, 0, 0);
    f_0036c128(n, fbits(30.0f), fbits(0.0f), fbits(1.0f), StackArgs(sp(), {fbits(0.0f)}).sp);
    f_00223068(w.addr(), n, 0, 0, sp());
    ASSERT_EQ(cu::slot_vector_size(w.g->staticBodies), 1u);
    EXPECT_NEAR(ray({1.0f, 10, 1.7f}, {1.0f, -10, 1.7f}), (10 - 0.5f) / 20, 1e-4) << "near the far end";
    EXPECT_LT(ray({-1.0f, 10, 1.7f}, {-1.0f, -10, 1.7f}), 0.0f)
        << "where the box turned the other way would be";
}

// A node whose box has no finite size (a corner at infinity or not a number, or corners so far
// apart that the size overflows) is left out with a line naming it, merged or not: no body, no
// piece of the level body, and the finite box beside it still collides as it should.
TEST_F(StaticPhysics, ABoxWithoutAFiniteSizeIsLeftOutAndTheOthersStay) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<float> corners;
    } rows[] = {
        {"a corner at infinity", {-1, -0.5f, -2, inf, 0.5f, 2}},
        {"a corner at minus infinity", {-1, -inf, -2, 1, 0.5f, 2}},
        {"a corner not a number", {-1, -0.5f, nan, 1, 0.5f, 2}},
        {"a size past the largest float", {-3e38f, -0.5f, -2, 3e38f, 0.5f, 2}},
    };
    for (const auto& row : rows)
        for (const u8 merge : {u8(0), u8(1)}) {
            SCOPED_TRACE(std::string(row.what) + (merge ? ", merged" : ", one body each"));
            ref<u8>(options + 156) = merge;
            const u32 bad = collision_node(0, 0, 0, row.corners), good = collision_node(10, 2, 0);
            testing::internal::CaptureStderr();
            f_00223068(w.addr(), bad, 0, 0, sp());
            const std::string told = testing::internal::GetCapturedStderr();
            EXPECT_NE(told.find("[PHYSICS] bad_collision_box=" + std::to_string(bad)), std::string::npos)
                << told;
            EXPECT_EQ(cu::slot_vector_size(w.g->staticBodies), 0u) << "the bad box got a body";
            EXPECT_EQ(w.g->staticShape.ptr.obj, 0u) << "the bad box went into the level body";
            f_00223068(w.addr(), good, 0, 0, sp());
            if (merge) f_00222c1c(w.addr(), 0, 0, 0, sp());
            ASSERT_EQ(cu::slot_vector_size(w.g->staticBodies), 1u);
            EXPECT_NEAR(ray({10, 10, 0}, {10, -10, 0}), (10 - 2.5f) / 20, 1e-4) << "the good box";
            EXPECT_LT(ray({0, 10, 0.5f}, {0, -10, 0.5f}), 0.0f) << "where the bad box would be";
            clear_static();
        }
}

}  // namespace
