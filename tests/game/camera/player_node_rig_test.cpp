// The player-node rig: its construction with a copy of the node name, forgetting the found node on
// enter and exit, the view kept without a player, a model or the named node, and the collision
// probe in a real physics world (a wall between the player and the wanted eye pulls the eye in
// front of it, never closer than the kept share; objects outside the probe's mask are ignored).
#include "game/camera/rigs/player_node_rig.h"

#include "camera_test_util.h"
#include "game/player/player_layout.h"

namespace {

using namespace camtest;

WString text(const std::u16string& s) {
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&w), gaddr(s.data()), gaddr(s.data()) + 2 * u32(s.size()), 0, sp());
    return w;
}

TEST(PlayerNodeRig, ConstructionCopiesTheNameAndSwitchesTheProbeAndPitchOn) {
    scenetest::ensure_environment();
    WString name = text(u"camera_locator");
    PlayerNodeRig r{};
    f_00041000(gaddr(&r), 0x5000, gaddr(&name), 0, sp());
    EXPECT_EQ(r.base.vtable, gaddr(vt_PlayerNodeRig));
    EXPECT_EQ(r.world, 0x5000u);
    EXPECT_NE(r.name.begin, name.begin) << "a buffer of its own";
    EXPECT_EQ(std::u16string(ptr<const char16_t>(r.name.begin), wstring_length(r.name)), u"camera_locator");
    EXPECT_EQ(r.node, 0u);
    EXPECT_EQ(r.probe, 1);
    EXPECT_EQ(r.pitchFollow, 1);
    EXPECT_EQ(r.flipUp, 0);
    f_00040c60(gaddr(&r), 1, 0, 0, sp());
    EXPECT_EQ(r.flipUp, 1);
    EXPECT_EQ(lo32(vcall(gaddr(&r), RIG_SLOT_MOVES_WITH, 0, 0, 0, sp())), 1u);
    f_00048dc4(gaddr(&name), 0, 0, 0, sp());
    f_00041160(gaddr(&r), 0, 0, 0, sp());
}

TEST(PlayerNodeRig, EnterAndExitForgetTheFoundNodeAndTheDestructorReleasesIt) {
    scenetest::ensure_environment();
    WString name = text(u"n");
    PlayerNodeRig r{};
    f_00041000(gaddr(&r), 0, gaddr(&name), 0, sp());
    const u32 node = scenetest::new_node();
    for (u32 slot : {RIG_SLOT_ENTER, RIG_SLOT_EXIT, RIG_SLOT_DESTROY}) {
        scene::add_ref(node, sp());
        r.node = node;
        const s32 before = scenetest::refs(node);
        vcall(gaddr(&r), slot, 0, 0, 0, sp());
        EXPECT_EQ(r.node, 0u) << slot;
        EXPECT_EQ(scenetest::refs(node), before - 1) << slot;
    }
    scenetest::drop(node);
    f_00048dc4(gaddr(&name), 0, 0, 0, sp());
}

TEST(PlayerNodeRig, WithoutAPlayerOrItsModelTheViewStays) {
    scenetest::ensure_environment();
    WorldRecord world;
    WString name = text(u"camera_follow");
    PlayerNodeRig r{};
    f_00041000(gaddr(&r), world.addr(), gaddr(&name), 0, sp());
    r.base.view = view_of({1, 2, 3, 0}, {1, 2, 2, 0}, {0, 1, 0, 0});
    const CameraView before = r.base.view;
    vcall(gaddr(&r), RIG_SLOT_UPDATE, 16, 0, 0, sp());
    EXPECT_EQ(std::memcmp(&r.base.view, &before, sizeof before), 0) << "no player";
    alignas(8) Player player{};
    world.w.target.ptr.obj = gaddr(&player);
    vcall(gaddr(&r), RIG_SLOT_UPDATE, 16, 0, 0, sp());
    EXPECT_EQ(std::memcmp(&r.base.view, &before, sizeof before), 0) << "no model";
    // With a model the rig looks for its node by name.
    alignas(8) ModelHolder holder{};
    player.entity.model.ptr.obj = gaddr(&holder);
    const auto run = childstop::run([&] { vcall(gaddr(&r), RIG_SLOT_UPDATE, 16, 0, 0, sp()); });
    EXPECT_TRUE(childstop::stopped_at(run, "f_0005984c")) << run.err;
    f_00041160(gaddr(&r), 0, 0, 0, sp());
    f_00048dc4(gaddr(&name), 0, 0, 0, sp());
}

class CameraProbe : public ::testing::Test {
protected:
    Vec4 probe(const Vec4& start, const Vec4& wanted, bool sweep, float radius, float min_fraction) {
        GuestTransform basis{};
        basis.rows[0][0] = basis.rows[1][1] = basis.rows[2][2] = 1;
        return camera_probe(world_.addr(), start, wanted, basis, basis, {sweep, radius, min_fraction}, sp());
    }
    PhysicsWorld world_;
};

TEST_F(CameraProbe, AWallBetweenThePlayerAndTheEyePullsTheEyeInFrontOfIt) {
    world_.box({0, 1, 5}, {2, 2, 0.1f});
    const Vec4 e = probe({0, 1, 0, 0}, {0, 1, 10, 0}, true, 0.2f, 0.1f);
    EXPECT_NEAR(e.x, 0.0f, 1e-5);
    EXPECT_NEAR(e.y, 1.0f, 1e-5);
    EXPECT_NEAR(e.z, 4.9f - 0.2f, 0.02f) << "the sphere stops at the wall's face";
}

TEST_F(CameraProbe, TheEyeKeepsAtLeastTheKeptShareOfTheWay) {
    world_.box({0, 1, 1}, {2, 2, 0.1f});
    const Vec4 e = probe({0, 1, 0, 0}, {0, 1, 10, 0}, true, 0.2f, 0.25f);
    EXPECT_NEAR(e.z, 2.5f, 1e-4) << "a quarter of the way, however close the wall";
}

TEST_F(CameraProbe, NothingInTheWayOrOutsideTheMaskLeavesTheEye) {
    world_.box({0, 1, 5}, {2, 2, 0.1f}, 0x40);  // a group the probe's mask leaves out
    world_.box({20, 1, 5}, {1, 1, 1});          // beside the way
    const Vec4 e = probe({0, 1, 0, 0}, {0, 1, 10, 5}, true, 0.2f, 0.1f);
    EXPECT_EQ(e.z, 10.0f);
    EXPECT_EQ(e.w, 5.0f);
}

TEST_F(CameraProbe, TheRayProbeGoesThroughTheWorldsRayTest) {
    world_.box({0, 1, 5}, {2, 2, 0.1f});
    const auto run = childstop::run([&] { probe({0, 1, 0, 0}, {0, 1, 10, 0}, false, 0, 0.1f); });
    EXPECT_TRUE(childstop::stopped_at(run, "f_0023e12c")) << run.err;
}

}  // namespace
