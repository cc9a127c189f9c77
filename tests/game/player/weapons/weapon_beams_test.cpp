// The aiming beams: the mesh of ten quads (hidden below the model's group, alpha-added, faint
// inner edges on the first three quads), and the update that collapses hidden beams and stops a
// shown beam at the first obstacle, and the shown beams drawn by the 3D renderer into the GL call
// log after the level's opaque geometry, added onto it without depth writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../render/renderer3d_test_util.h"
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

// The renderer with the GL call log as its GL.
class BeamsDrawn : public r3test::RendererTest {};

// A level mesh (layer 0, opaque) and the shown beams in one group, the beams added first: the
// renderer draws the level mesh, then the beams' ten quads (60 indices) with the alpha-adding
// blend (source alpha, one) and depth writes off.
TEST_F(BeamsDrawn, AfterTheOpaqueGeometryAddedWithoutDepthWrites) {
    r3test::FakeProvider provider(false);
    BeamWeapon b;
    const u32 beams = b.x().beamMesh;
    ASSERT_NE(beams, 0u);
    f_003674c0(beams, 1, 0, 0, wtest::sp());  // shown, as aiming shows them
    const u32 positions = r3test::float_array(3, 3, {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0});
    const u32 level = r3test::mesh(r3test::vertex_buffer(positions), r3test::strip(0, 3), r3test::appearance(0));
    const u32 root = group();
    f_0036280c(root, b.holder.node, 0, 0, wtest::sp());
    f_0036280c(root, level, 0, 0, wtest::sp());

    begin_frame();
    vcall(rend(), rslot::SET_CAMERA, 0, 0, 0, wtest::sp());
    take_lines();
    vcall(rend(), rslot::RENDER_NODE, root, 0, 0, wtest::sp());
    const auto lines = take_lines();
    const auto draws = r3test::only(lines, {"glDrawArrays", "glDrawElements"});
    ASSERT_EQ(draws.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(draws[0], "glDrawArrays(5, 0, 3)");
    EXPECT_EQ(draws[1].rfind("glDrawElements(4, 60,", 0), 0u) << draws[1];
    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    const auto level_draw = at(draws[0]), beam_draw = at(draws[1]);
    const auto blend_func = at("glBlendFunc(770, 1)"), blend_on = at("glEnable(3042)"),
               depth_off = at("glDepthMask(0)");
    EXPECT_GT(blend_func, level_draw);
    EXPECT_LT(blend_func, beam_draw);
    EXPECT_GT(blend_on, level_draw);
    EXPECT_LT(blend_on, beam_draw);
    EXPECT_GT(depth_off, level_draw);
    EXPECT_LT(depth_off, beam_draw);
    f_00362528(root, b.holder.node, 0, 0, wtest::sp());  // the weapon keeps its model's group
    scene::release(root, wtest::sp());
    scene::release(level, wtest::sp());
    scene::release(positions, wtest::sp());
}

}  // namespace
