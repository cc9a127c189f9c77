// Triangle-mesh shapes: the corners and faces of a box part, boxes built as meshes (and shared
// apart from library boxes and from meshes of other faces), merged boxes, and scene meshes
// without geometry left out.
#include <btBulletDynamicsCommon.h>

#include <deque>

#include "../camera/camera_test_util.h"
#include "game/camera/debug/debug_settings.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/shape_adapter.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

// Each test gets its mesh handles through merged() or box_mesh(), or pushes an empty pair itself.
// All of them stay in held until TearDown releases them, and f_001a44d0 runs after the last
// release.
class MeshShapes : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        options = lo32(f_00047260(0, 0, 0, 0, sp()));
        ref<u8>(options + DEBUG_PHYSICS_SHAPES) = 1;
        ref<u8>(options + DEBUG_PHYSICS_SHAPES + 1) = 1;
    }
    void TearDown() override {
        for (SharedPtr& h : held) shared_release(h, sp());
        f_001a44d0(0, 0, 0, 0, sp());
    }
    // The empty pair is stored first because f_001a4748 writes the new handle through its address.
    // The caller gets a reference to the stored handle, not a copy with a count of its own.
    SharedPtr& merged() {
        held.push_back({0, 0});
        f_001a4748(gaddr(&held.back()), 0, 0, 0, sp());
        return held.back();
    }
    SharedPtr& box_mesh(float x, float y, float z, u32 flags) {
        GuestVector half{{x, y, z, 0}};
        held.push_back({0, 0});
        f_001a6c38(gaddr(&held.back()), gaddr(&half), flags, 0, sp());
        return held.back();
    }
    static TriangleMeshHandle& tri(const SharedPtr& p) { return ref<TriangleMeshHandle>(p.obj); }
    // The identity transform gives the bounds in the shape's own space. The handle must already
    // have a shape. Bullet widens mesh bounds by the collision margin, so callers compare within
    // 0.1.
    static btVector3 aabb_max(const SharedPtr& p, btVector3* lo = nullptr) {
        btTransform id;
        id.setIdentity();
        btVector3 a, b;
        shape_of(ref<ShapeHandle>(p.obj).shape.ptr.obj)->getAabb(id, a, b);
        if (lo) *lo = a;
        return b;
    }
    u32 options = 0;
    // A deque, because push_back leaves references to existing elements valid. Tests keep such a
    // reference while adding more handles, which a growing vector would break.
    std::deque<SharedPtr> held;
};

// A full box is 6 faces of 2 triangles with 3 indices each, 36 in all. Each face left out takes 6
// away, so one gives 30 and three give 18. BOX_PLAIN drops none.
TEST_F(MeshShapes, ABoxPartHasEightCornersAndTheFacesItsFlagsKeep) {
    struct Case {
        u32 flags;
        u32 indices;
    } cases[] = {{0, 36}, {BOX_PLAIN, 36}, {BOX_NO_TOP, 30}, {BOX_NO_TOP | BOX_NO_BOTTOM | BOX_NO_BACK, 18}};
    for (const Case& c : cases) {
        SharedPtr& h = merged();
        GuestVector half{{1, 2, 3, 0}};
        f_001a4d2c(gaddr(&h), gaddr(&half), c.flags, 0, sp());
        const TriangleMeshHandle& t = tri(h);
        // The begin and end fields are byte addresses of 4-byte entries, so the difference divided
        // by 4 counts the buffers.
        ASSERT_EQ((t.vertexBuffers.end - t.vertexBuffers.begin) / 4, 1u);
        const u32 vertices = ref<u32>(t.vertexBuffers.begin), indices = ref<u32>(t.indexBuffers.begin);
        // The element count sits in the word just before the first element.
        EXPECT_EQ(ref<u32>(vertices - 4), 8u) << "the buffer counts its vertices";
        EXPECT_EQ(ref<u32>(indices - 4), c.indices) << c.flags;
        // Corners are 16 bytes apart. Corner 5 is binary 101: bits 0 and 2 are set for +x and +z,
        // bit 1 is clear for -y, so half extents 1, 2, 3 give (1, -2, 3).
        const float* v5 = ptr<float>(vertices + 5 * 16);
        EXPECT_EQ(v5[0], 1.0f);
        EXPECT_EQ(v5[1], -2.0f);
        EXPECT_EQ(v5[2], 3.0f);
        EXPECT_EQ(ref<u32>(indices), 4u) << "the +z face comes first";
        for (u32 i = 0; i < c.indices; i++) EXPECT_LT(ref<u32>(indices + 4 * i), 8u);
    }
}

TEST_F(MeshShapes, MergedBoxesBecomeOneShapeOverTheirPlacedCorners) {
    SharedPtr& h = merged();
    EXPECT_EQ(lo32(vcall(h.obj, SHAPE_SLOT_IS_TRIANGLE_MESH, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(h.obj, SHAPE_SLOT_IS_BOX_MESH, 0, 0, 0, sp())), 0u);
    // Building before any box was added must leave the shape at 0. The same handle then takes two
    // boxes and builds again.
    f_001a4618(gaddr(&h), 0, 0, 0, sp());
    EXPECT_EQ(ref<ShapeHandle>(h.obj).shape.ptr.obj, 0u) << "no boxes, no shape";

    GuestVector half{{1, 1, 1, 0}};
    GuestTransform a{}, b{};
    // The transforms start zeroed, so setting the diagonal is enough for an identity rotation.
    for (GuestTransform* t : {&a, &b}) t->rows[0][0] = t->rows[1][1] = t->rows[2][2] = 1;
    a.origin[0] = -5;
    b.origin[0] = 5;
    b.origin[1] = 2;
    f_001a5778(gaddr(&h), gaddr(&half), gaddr(&a), 0, sp());
    f_001a5778(gaddr(&h), gaddr(&half), gaddr(&b), 0, sp());
    f_001a4618(gaddr(&h), 0, 0, 0, sp());
    ASSERT_NE(ref<ShapeHandle>(h.obj).shape.ptr.obj, 0u);
    EXPECT_EQ(shape_type(ref<ShapeHandle>(h.obj).shape.ptr.obj), TRIANGLE_MESH_SHAPE_PROXYTYPE);
    btVector3 lo;
    // Box a covers x from -6 to -4; box b covers x from 4 to 6 and y from 1 to 3. The joint bounds
    // therefore reach -6, 6 and 3.
    const btVector3 hi = aabb_max(h, &lo);
    EXPECT_NEAR(lo.x(), -6.0f, 0.1f);
    EXPECT_NEAR(hi.x(), 6.0f, 0.1f);
    EXPECT_NEAR(hi.y(), 3.0f, 0.1f);
    EXPECT_EQ(tri(h).edgeInfo.ptr.obj, 0u) << "merged boxes get no edge information";
}

TEST_F(MeshShapes, BoxMeshesAreSharedByTheirFacesAndKeptApartFromLibraryBoxes) {
    const SharedPtr& full = box_mesh(1, 2, 3, 0);
    ASSERT_NE(full.obj, 0u);
    EXPECT_EQ(lo32(vcall(full.obj, SHAPE_SLOT_IS_BOX_MESH, 0, 0, 0, sp())), 1u);
    const BoxMeshHandle& b = ref<BoxMeshHandle>(full.obj);
    EXPECT_NE(b.vertices, 0u);
    EXPECT_NE(b.edgeInfo.ptr.obj, 0u) << "a box mesh has edge information";
    EXPECT_EQ(shape_type(b.base.shape.ptr.obj), TRIANGLE_MESH_SHAPE_PROXYTYPE);
    EXPECT_NEAR(aabb_max(full).z(), 3.0f, 0.1f);
    EXPECT_EQ(b.base.size[1], 2.0f);

    // Equal half extents and flags must return the same object, not merely an equal mesh.
    EXPECT_EQ(box_mesh(1, 2, 3, 0).obj, full.obj);
    const u32 open = box_mesh(1, 2, 3, BOX_NO_TOP).obj;
    EXPECT_NE(open, full.obj) << "another set of faces is another mesh";
    EXPECT_EQ(ref<u32>(ref<BoxMeshHandle>(open).indices - 4), 30u);
    // BOX_PLAIN keeps all faces like flags 0, yet it must yield Bullet's own box shape, so the two
    // cannot share an entry.
    const u32 plain = box_mesh(1, 2, 3, BOX_PLAIN).obj;
    EXPECT_NE(plain, full.obj);
    EXPECT_EQ(shape_type(ref<ShapeHandle>(plain).shape.ptr.obj), BOX_SHAPE_PROXYTYPE);
}

TEST_F(MeshShapes, SceneMeshesWithoutGeometryAreLeftOut) {
    camtest::ensure_environment();
    const u32 root = camtest::group(), empty = camtest::mesh(u"bare", {});
    camtest::add(root, empty);
    // The function takes a begin and end address pair; this one spans a single 4-byte mesh
    // address.
    const u32 list[2] = {gaddr(&empty), gaddr(&empty) + 4};
    held.push_back({0, 0});
    f_001a5df4(gaddr(&held.back()), gaddr(list), root, 0, sp());
    // The handle itself is still made; what stays empty is its buffer list and its shape.
    ASSERT_NE(held.back().obj, 0u);
    EXPECT_EQ(tri(held.back()).vertexBuffers.end, tri(held.back()).vertexBuffers.begin);
    EXPECT_EQ(ref<ShapeHandle>(held.back().obj).shape.ptr.obj, 0u);
    scenetest::drop(empty);
    scenetest::drop(root);
}

}  // namespace
