// The simple camera rigs: constructors and their tables, the base shift, the fixed rig's flag, the
// hold rig taking over the camera's view, the view from a rigid transform, the node-follow and
// weapon-aim rigs without what they follow, the weapon-aim rig's eye held in front of the walls,
// and the rigs' small table operations.
#include <array>
#include <cmath>

#include "game/player/player_layout.h"
#include "game/world/physics/physics_records.h"
#include "view_test_util.h"

namespace {

using namespace viewtest;

CameraRig& rig(u32 a) { return ref<CameraRig>(a); }

void expect_base_view(const CameraRig& r) {
    EXPECT_EQ(r.view.eye.x, 0.0f);
    EXPECT_EQ(r.view.eye.z, 0.0f);
    EXPECT_EQ(r.view.target.z, 1.0f);
    EXPECT_EQ(r.view.target.x, 0.0f);
    EXPECT_EQ(r.view.up.y, 1.0f);
    EXPECT_EQ(r.view.up.x, 0.0f);
}

TEST(CameraRigs, ConstructorsSetTheirTableTheBaseViewAndTheirFields) {
    scenetest::ensure_environment();
    alignas(8) u8 memory[sizeof(WeaponAimRig)];
    std::memset(memory, 0xCD, sizeof memory);
    const u32 m = gaddr(memory);

    f_000406a8(m, 0, 0, 0, sp());
    EXPECT_EQ(rig(m).vtable, gaddr(vt_FixedRig));
    expect_base_view(rig(m));
    EXPECT_EQ(ref<FixedRig>(m).movesWithPlayer, 0);

    std::memset(memory, 0xCD, sizeof memory);
    f_00040700(m, 0, 0, 0, sp());
    EXPECT_EQ(rig(m).vtable, gaddr(vt_HoldRig));
    EXPECT_EQ(ref<FixedRig>(m).movesWithPlayer, 0);

    std::memset(memory, 0xCD, sizeof memory);
    f_000404e4(m, 0, 0, 0, sp());
    EXPECT_EQ(rig(m).vtable, gaddr(vt_NodeFollowRig));
    expect_base_view(rig(m));
    EXPECT_EQ(ref<NodeFollowRig>(m).followed, 0u);

    std::memset(memory, 0xCD, sizeof memory);
    f_000419fc(m, 0x1234, 0x101, 0, sp());
    const auto& w = ref<WeaponAimRig>(m);
    EXPECT_EQ(w.base.vtable, gaddr(vt_WeaponAimRig));
    expect_base_view(w.base);
    EXPECT_EQ(w.world, 0x1234u);
    EXPECT_EQ(w.variant, 1) << "the flag is a byte";
    EXPECT_TRUE(std::isfinite(w.localEye.x) && std::isfinite(w.localTarget.z) && w.localUp.y == 1.0f);
}

TEST(CameraRigs, TableOperationsAnswerTheirClassesQueries) {
    scenetest::ensure_environment();
    FixedRig fixed{};
    f_000406a8(gaddr(&fixed), 0, 0, 0, sp());
    auto query = [](u32 rig_addr) {
        return lo32(vcall(rig_addr, RIG_SLOT_MOVES_WITH, 0, 0, 0, sp())) & 0xFF;
    };
    EXPECT_EQ(query(gaddr(&fixed)), 0u);
    fixed.movesWithPlayer = 1;
    EXPECT_EQ(query(gaddr(&fixed)), 1u);
    NodeFollowRig follow{};
    f_000404e4(gaddr(&follow), 0, 0, 0, sp());
    EXPECT_EQ(query(gaddr(&follow)), 0u);
    WeaponAimRig aim{};
    f_000419fc(gaddr(&aim), 0, 0, 0, sp());
    EXPECT_EQ(query(gaddr(&aim)), 1u);
    // Update, enter and exit of the fixed rig leave its view.
    const CameraView before = fixed.base.view;
    for (u32 slot : {RIG_SLOT_UPDATE, RIG_SLOT_ENTER, RIG_SLOT_EXIT})
        vcall(gaddr(&fixed), slot, 16, 0, 0, sp());
    EXPECT_EQ(std::memcmp(&fixed.base.view, &before, sizeof before), 0);
}

TEST(CameraRigs, ShiftMovesEyeAndTargetButNotUp) {
    scenetest::ensure_environment();
    FixedRig r{};
    f_000406a8(gaddr(&r), 0, 0, 0, sp());
    r.base.view = view_of({1, 1, 1, 9}, {2, 2, 2, 9}, {0, 1, 0, 9});
    const Vec4 d{0.5f, -1, 2, 100};
    vcall(gaddr(&r), RIG_SLOT_SHIFT, gaddr(&d), 0, 0, sp());
    EXPECT_EQ(r.base.view.eye.x, 1.5f);
    EXPECT_EQ(r.base.view.eye.y, 0.0f);
    EXPECT_EQ(r.base.view.target.z, 4.0f);
    EXPECT_EQ(r.base.view.eye.w, 9.0f) << "w untouched";
    EXPECT_EQ(r.base.view.up.y, 1.0f);
    EXPECT_EQ(r.base.view.up.x, 0.0f);
}

TEST(CameraRigs, AHoldRigTakesOverTheCamerasViewWhenEntered) {
    scenetest::ensure_environment();
    FixedRig r{};
    f_00040700(gaddr(&r), 0, 0, 0, sp());
    alignas(8) GameCamera camera{};
    camera.view = view_of({3, 4, 5, 1}, {6, 7, 8, 1}, {0, 0, 1, 1});
    vcall(gaddr(&r), RIG_SLOT_ENTER, gaddr(&camera), 0, 0, sp());
    EXPECT_EQ(std::memcmp(&r.base.view, &camera.view, sizeof camera.view), 0);
}

TEST(CameraRigs, TheViewFromATransformLooksAlongItsMinusZWithItsYUp) {
    scenetest::ensure_environment();
    FixedRig r{};
    f_000406a8(gaddr(&r), 0, 0, 0, sp());
    // A quarter turn about y (local -z becomes world -x), then moved to (10, 2, -3).
    GuestTransform t{};
    t.rows[0][2] = 1;
    t.rows[1][1] = 1;
    t.rows[2][0] = -1;
    t.origin[0] = 10, t.origin[1] = 2, t.origin[2] = -3;
    f_000408c4(gaddr(&r), gaddr(&t), 0, 0, sp());
    EXPECT_EQ(r.base.view.eye.x, 10.0f);
    EXPECT_EQ(r.base.view.eye.y, 2.0f);
    EXPECT_EQ(r.base.view.eye.z, -3.0f);
    EXPECT_EQ(r.base.view.target.x, 9.0f);
    EXPECT_EQ(r.base.view.target.z, -3.0f);
    EXPECT_EQ(r.base.view.up.y, 1.0f);
    EXPECT_EQ(r.base.view.up.x, 0.0f);
}

TEST(CameraRigs, RigsWithoutWhatTheyFollowKeepTheirView) {
    scenetest::ensure_environment();
    NodeFollowRig follow{};
    f_000404e4(gaddr(&follow), 0, 0, 0, sp());
    follow.base.view = view_of({1, 2, 3, 0}, {4, 5, 6, 0}, {0, 1, 0, 0});
    const CameraView before = follow.base.view;
    vcall(gaddr(&follow), RIG_SLOT_UPDATE, 16, 0, 0, sp());
    EXPECT_EQ(std::memcmp(&follow.base.view, &before, sizeof before), 0);

    WorldRecord world;
    WeaponAimRig aim{};
    f_000419fc(gaddr(&aim), world.addr(), 0, 0, sp());
    aim.base.view = before;
    vcall(gaddr(&aim), RIG_SLOT_UPDATE, 16, 0, 0, sp());
    EXPECT_EQ(std::memcmp(&aim.base.view, &before, sizeof before), 0) << "no player";

    alignas(8) Player player{};
    world.w.target.ptr.obj = gaddr(&player);
    vcall(gaddr(&aim), RIG_SLOT_UPDATE, 16, 0, 0, sp());
    EXPECT_EQ(std::memcmp(&aim.base.view, &before, sizeof before), 0) << "a player without a body";
}

TEST(CameraRigs, TheNodeFollowRigReadsItsObjectsMatrix) {
    scenetest::ensure_environment();
    NodeFollowRig follow{};
    f_000404e4(gaddr(&follow), 0, 0, 0, sp());
    vcall(gaddr(&follow), RIG_SLOT_UPDATE, 16, 0, 0, sp());
    expect_base_view(follow.base);  // nothing followed: the view stays

    // An object turned a quarter about y, its matrix column-major at +232 (the three basis columns,
    // then the origin at +280): the eye sits at the origin, the target one unit along the object's
    // -z axis (its third column negated), up along its y axis.
    alignas(8) float object[80] = {};
    const float basis[3][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
    std::memcpy(&object[232 / 4], basis, sizeof basis);
    object[280 / 4] = 1, object[284 / 4] = 2, object[288 / 4] = 3;
    f_000404c4(gaddr(&follow), gaddr(object), 0, 0, sp());
    EXPECT_EQ(follow.followed, gaddr(object));
    vcall(gaddr(&follow), RIG_SLOT_UPDATE, 16, 0, 0, sp());
    const auto& v = follow.base.view;
    EXPECT_EQ((std::array<float, 3>{v.eye.x, v.eye.y, v.eye.z}), (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ((std::array<float, 3>{v.target.x, v.target.y, v.target.z}), (std::array<float, 3>{0, 2, 3}));
    EXPECT_EQ((std::array<float, 3>{v.up.x, v.up.y, v.up.z}), (std::array<float, 3>{0, 1, 0}));
}

TEST(CameraRigs, TheWeaponAimRigAsksThePlayersWeapon) {
    PhysicsWorld physics;
    btSphereShape shape(0.5f);
    btRigidBody body(1, nullptr, &shape);
    WorldRecord world;
    alignas(8) Player player{};
    player.entity.body.ptr.obj = gaddr(&body);
    world.w.target.ptr.obj = gaddr(&player);
    WeaponAimRig aim{};
    f_000419fc(gaddr(&aim), world.addr(), 1, 0, sp());
    // Without a weapon in the current slot the rig keeps its own view and the update completes.
    const auto run = childstop::run([&] { vcall(gaddr(&aim), RIG_SLOT_UPDATE, 16, 0, 0, sp()); });
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace

namespace {

// The weapon-aim rig keeps its eye out of the walls: its probe runs from the player's axis, at the
// eye's height, to the eye the kept offsets put over the right shoulder of a player facing +z
// (its right is -x). A wall in the way, beside the player on its right or behind it, brings the
// eye in front of the wall's face by the sphere that holds the world camera's whole near plane (in
// a wide window that sphere is wider than the tuning's probe radius, which serves without a
// camera), and the target comes along as far, so that the view keeps its direction. A wall on the
// left is not in the way.
TEST(CameraRigs, TheWeaponAimRigKeepsItsEyeInFrontOfTheWalls) {
    scenetest::ensure_environment();
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    const float tuning_radius = ref<float>(tuning + 500);
    ASSERT_NE(ref<u8>(tuning + 496), 0) << "the tuning's probe sweeps";
    // A camera of near distance 0.1 and a 60 degree view at 16:9: its near plane's corners.
    const float half_h = 0.1f * std::tan(30.0f * float(M_PI) / 180.0f), half_w = half_h * 16.0f / 9.0f;
    const float reach = std::sqrt(0.01f + half_h * half_h + half_w * half_w);
    ASSERT_GT(reach, tuning_radius + 0.04f);
    const struct {
        const char* what;
        btVector3 centre, half;
        bool camera;
        int axis;          // the axis across the wall's face, -1 for no wall in the way
        float face, kept;  // the face on that axis, and how far in front of it the eye keeps
    } rows[] = {
        {"nothing in the way", {20, 2, 20}, {1, 1, 1}, true, -1, 0, 0},
        {"a wall on the right", {-0.5f, 2, 0}, {0.1f, 2, 3}, true, 0, -0.4f, reach},
        {"a wall on the right, no camera", {-0.5f, 2, 0}, {0.1f, 2, 3}, false, 0, -0.4f, tuning_radius},
        {"a wall behind", {0, 2, -0.9f}, {3, 2, 0.1f}, true, 2, -0.8f, reach},
        {"a wall on the left", {0.5f, 2, 0}, {0.1f, 2, 3}, true, -1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PhysicsWorld physics;
        physics.box(row.centre, row.half);
        btSphereShape shape(0.5f);
        btRigidBody body(1, nullptr, &shape);
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.9f, 0)));
        WorldRecord world;
        world.w.physicsWorld = physics.addr();
        alignas(8) Player player{};
        player.entity.body.ptr.obj = gaddr(&body);
        world.w.target.ptr.obj = gaddr(&player);
        GameCamera camera{};
        camera.nearDistance = 0.1f, camera.fieldOfView = 60.0f, camera.aspect = 16.0f / 9.0f;
        if (row.camera) world.w.gameCamera.ptr.obj = gaddr(&camera);
        WeaponAimRig aim{};
        f_000419fc(gaddr(&aim), world.addr(), 0, 0, sp());
        // The view the kept offsets give with nothing in the way.
        const Vec4 eye{aim.localEye.x, aim.localEye.y + 0.9f, aim.localEye.z, 0},
            target{aim.localTarget.x, aim.localTarget.y + 0.9f, aim.localTarget.z, 0};
        vcall(gaddr(&aim), RIG_SLOT_UPDATE, 16, 0, 0, sp());
        const CameraView& v = aim.base.view;
        const float got[3] = {v.eye.x, v.eye.y, v.eye.z}, wanted[3] = {eye.x, eye.y, eye.z};
        if (row.axis < 0) {
            for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], wanted[i], 1e-5) << i;
        } else {
            EXPECT_NEAR(got[row.axis], row.face + row.kept, 0.01f);
            EXPECT_NEAR(v.eye.y, eye.y, 1e-5) << "the probe keeps to the eye's height";
        }
        EXPECT_NEAR(v.target.x - v.eye.x, target.x - eye.x, 1e-4) << "the view keeps its direction";
        EXPECT_NEAR(v.target.y - v.eye.y, target.y - eye.y, 1e-4);
        EXPECT_NEAR(v.target.z - v.eye.z, target.z - eye.z, 1e-4);
        EXPECT_NEAR(v.up.y, 1.0f, 1e-6);
    }
}

}  // namespace
