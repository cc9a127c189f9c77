// The aiming beams: the mesh of ten quads (hidden below the model's group, alpha-added, faint
// inner edges on the first three quads), and the update that collapses hidden beams and stops a
// shown beam at the first obstacle.
#include <gtest/gtest.h>

#include "game/scene/scene_types.h"
#include "weapon_fixture.h"

using namespace wtest;

namespace {

u32 group() {
    const u32 g = scene::allocate_object(sizeof(Group), sp());
    f_0036245c(g, 0, 0, 0, sp());
    scene::add_ref(g, sp());
    return g;
}

// A weapon whose model holder's group receives the beam mesh.
struct BeamWeapon {
    WeaponWorld w;
    alignas(8) ModelHolder holder{};
    u32 id;
    BeamWeapon() {
        id = w.weapon(f_001eece4, 53, sizeof(Weapon));
        holder.node = group();
        ref<Entity>(id).model.ptr.obj = gaddr(&holder);
        f_001efaa0(id, 0, 0, 0, sp());
    }
    ~BeamWeapon() { ref<Entity>(id).model.ptr.obj = 0; }
    Weapon& x() { return ref<Weapon>(id); }
    float position(u32 vertex, u32 c) {
        const auto& a = ref<VertexArray>(x().beamPositions);
        return ref<float>(a.data + u32(a.offset) + 12 * vertex + 4 * c);
    }
};

TEST(WeaponBeams, MeshIsTenHiddenQuadsBelowTheModelGroup) {
    BeamWeapon b;
    const u32 mesh = b.x().beamMesh;
    ASSERT_NE(mesh, 0u);
    EXPECT_EQ(ref<Node>(mesh).rendering_enabled, 0);
    EXPECT_EQ(ref<Node>(mesh).parent, b.holder.node);
    EXPECT_EQ(ref<VertexArray>(b.x().beamPositions).vertex_count, 40);
    const u32 app = lo32(f_00365b30(mesh, 0, 0, 0, sp()));
    ASSERT_NE(app, 0u);
    EXPECT_EQ(ref<AppearanceBase>(app).layer, 50);
    const auto& mode = ref<CompositingMode>(ref<AppearanceBase>(app).compositing_mode);
    EXPECT_EQ(mode.blending, 65);
    EXPECT_EQ(mode.depth_write, 0);
    const u32 vb = lo32(f_00365b64(mesh, 0, 0, 0, sp()));
    const auto& colours = ref<VertexArray>(ref<VertexBuffer>(vb).colours);
    const u8* rgba = ptr<u8>(colours.data + u32(colours.offset));
    for (u32 v : {1u, 2u, 5u, 6u, 9u, 10u}) EXPECT_EQ(rgba[4 * v + 3], 64) << v;
    for (u32 v : {0u, 3u, 13u, 14u, 39u}) EXPECT_EQ(rgba[4 * v + 3], 255) << v;
    EXPECT_EQ(rgba[0], 32);
    EXPECT_EQ(rgba[1], 160);
    const u32 ib = lo32(f_00365b40(mesh, 0, 0, 0, sp()));
    EXPECT_EQ(ref<s32>(ib + 76), 60);
}

TEST(WeaponBeams, HiddenBeamsCollapseAndShownBeamsStopAtTheObstacle) {
    BeamWeapon b;
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * 132) = 50.0f;  // beam length and width
    const u32 root = group();
    b.w.world().game().sceneWorld = root;
    for (u32 k = 0; k < 2; k++) {
        const u32 node = group();
        f_0036bc00(node, fbits(float(3 * k)), fbits(0.0f), fbits(0.0f), sp());
        f_0036280c(root, node, 0, 0, sp());
        scene::counted_store(b.x().emitterNodes[k], node, sp());
        scene::release(node, sp());
    }
    b.x().emitterFlags[0] = 1;  // emitter 1 is present but its beam is off
    btBoxShape shape(btVector3(10, 10, 1));
    btRigidBody wall(0.0f, nullptr, &shape);
    wall.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 20)));
    s32 record[3] = {-1, 0, 0};
    wall.setUserPointer(record);
    ptr<btDynamicsWorld>(b.w.world().physics())->addRigidBody(&wall, 1, -1);
    for (u32 v = 0; v < 40; v++) ref<float>(ref<VertexArray>(b.x().beamPositions).data + 12 * v) = 7;
    f_001ef3bc(b.id, 0, 0, 0, sp());
    ptr<btDynamicsWorld>(b.w.world().physics())->removeRigidBody(&wall);
    // Emitter 0 (the base's aim vector is +z): from z 0 to the wall's face at 19, just past it.
    EXPECT_EQ(b.position(0, 2), 0.0f);
    EXPECT_NEAR(b.position(2, 2), 19.05f, 1e-3);
    EXPECT_NEAR(b.position(20 + 3, 2), 19.05f, 1e-3);
    // Emitter 1's two quads and the absent emitters' collapse to one point.
    for (u32 v : {4u, 5u, 6u, 7u, 24u, 27u, 16u, 39u})
        for (u32 c = 0; c < 3; c++) EXPECT_EQ(b.position(v, c), 0.0f) << v;
    scene::release(root, sp());
}

}  // namespace
