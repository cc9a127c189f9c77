// The player-node rig: its construction with a copy of the node name, forgetting the found node on
// enter and exit, the view kept without a player, a model or the named node, and the collision
// probe in a real physics world (a wall between the player and the wanted eye pulls the eye in
// front of it, never closer than the kept share; objects outside the probe's mask are ignored).
#include "game/camera/rigs/player_node_rig.h"

#include "game/player/player_layout.h"
#include "game/world/game_world_layout.h"
#include "view_test_util.h"

namespace {

using namespace viewtest;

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

// A player with a model whose root group holds a locator node at a translation, and a primary
// table whose position slot answers the player's position.
struct PlayerWithModel {
    alignas(8) Player player{};
    alignas(8) ModelHolder holder{};
    u32 root = 0, locator = 0;
    u32 table[EntitySlot::Count] = {};
    float position[4] = {1, 0, 3, 1};
    WorldRecord world;
    static uint64_t position_slot(u32 self, u32, u32, u32, u32) {
        return ret(gaddr(ptr<PlayerWithModel>(self - offsetof(PlayerWithModel, player))->position));
    }
    explicit PlayerWithModel(const std::u16string& name) {
        root = scenetest::new_group();
        locator = scenetest::new_node();
        scenetest::set_name(locator, name);
        f_0036bc00(locator, fbits(1.0f), fbits(2.0f), fbits(3.0f), sp());
        f_0036280c(root, locator, 0, 0, sp());
        holder.node = root;
        player.entity.model.ptr.obj = gaddr(&holder);
        table[EntitySlot::GetPosition] = ktest::stub_of("test_player_position", position_slot);
        player.entity.vtable = gaddr(table);
        world.w.target.ptr.obj = gaddr(&player);
    }
    ~PlayerWithModel() {
        scenetest::drop(locator);
        scenetest::drop(root);
    }
};

struct Rig {
    WString name;
    PlayerNodeRig r{};
    Rig(u32 world, const std::u16string& n) : name(text(n)) {
        f_00041000(gaddr(&r), world, gaddr(&name), 0, sp());
    }
    ~Rig() {
        f_00041160(gaddr(&r), 0, 0, 0, sp());
        f_00048dc4(gaddr(&name), 0, 0, 0, sp());
    }
    void update() { vcall(gaddr(&r), RIG_SLOT_UPDATE, 16, 0, 0, sp()); }
};

TEST(PlayerNodeRig, WithoutAPlayerItsModelOrTheNamedNodeTheViewStays) {
    scenetest::ensure_environment();
    PlayerWithModel p(u"camera_follow");
    WorldRecord empty;
    Rig without_player(empty.addr(), u"camera_follow");
    without_player.r.base.view = view_of({1, 2, 3, 0}, {1, 2, 2, 0}, {0, 1, 0, 0});
    const CameraView before = without_player.r.base.view;
    without_player.update();
    EXPECT_EQ(std::memcmp(&without_player.r.base.view, &before, sizeof before), 0) << "no player";

    Rig missing(p.world.addr(), u"camera_elsewhere");
    missing.r.base.view = before;
    missing.update();
    EXPECT_EQ(std::memcmp(&missing.r.base.view, &before, sizeof before), 0) << "no node of that name";
    EXPECT_EQ(missing.r.node, 0u);

    p.player.entity.model.ptr.obj = 0;
    Rig no_model(p.world.addr(), u"camera_follow");
    no_model.r.base.view = before;
    no_model.update();
    EXPECT_EQ(std::memcmp(&no_model.r.base.view, &before, sizeof before), 0) << "no model";
}

TEST(PlayerNodeRig, TheViewFollowsTheNamedNodeThroughThePivotAndEyeOffsets) {
    scenetest::ensure_environment();
    PlayerWithModel p(u"camera_follow");
    Rig rig(p.world.addr(), u"camera_follow");
    rig.r.probe = 0;
    rig.r.pitchFollow = 0;
    rig.update();
    EXPECT_EQ(rig.r.node, p.locator) << "found by name and kept";
    const CameraView& v = rig.r.base.view;
    // The locator at (1, 2, 3) without rotation: the pivot offset, then the eye offset.
    const float eye[3] = {v.eye.x, v.eye.y, v.eye.z};
    for (float c : eye) EXPECT_TRUE(std::isfinite(c));
    EXPECT_NEAR(v.target.x - v.eye.x, 0.0f, 1e-6);
    EXPECT_NEAR(v.target.z - v.eye.z, -1.0f, 1e-6) << "one unit along -z";
    EXPECT_NEAR(v.up.y, 1.0f, 1e-6);
    const float ex = v.eye.x - 1, ey = v.eye.y - 2, ez = v.eye.z - 3;  // the two offsets together

    // Moving the locator moves the view by as much.
    f_0036bc00(p.locator, fbits(5.0f), fbits(2.0f), fbits(3.0f), sp());
    rig.update();
    EXPECT_NEAR(v.eye.x - 5, ex, 1e-5);
    EXPECT_NEAR(v.eye.y - 2, ey, 1e-5);
    EXPECT_NEAR(v.eye.z - 3, ez, 1e-5);

    // Flip-up turns the picture over without moving the eye or the target.
    const CameraView upright = v;
    f_00040c60(gaddr(&rig.r), 1, 0, 0, sp());
    rig.update();
    EXPECT_EQ(v.eye.x, upright.eye.x);
    EXPECT_EQ(v.target.z, upright.target.z);
    EXPECT_EQ(v.up.y, -upright.up.y);

    // Leaving the mode forgets the node, releasing its reference.
    const s32 refs = scenetest::refs(p.locator);
    vcall(gaddr(&rig.r), RIG_SLOT_EXIT, 0, 0, 0, sp());
    EXPECT_EQ(rig.r.node, 0u);
    EXPECT_EQ(scenetest::refs(p.locator), refs - 1);
}

// The view pitch is in degrees: over the pitch's range (from its lower to its upper limit) the view
// tilts by that many degrees, up for a negative pitch and down for a positive one.
TEST(PlayerNodeRig, WithPitchFollowTheEyeTurnsOnACircleAroundThePivot) {
    scenetest::ensure_environment();
    for (const float degrees : {-25.0f, 10.0f, 30.0f, 45.0f}) {
        SCOPED_TRACE(degrees);
        PlayerWithModel p(u"camera_follow");
        Rig level(p.world.addr(), u"camera_follow"), pitched(p.world.addr(), u"camera_follow");
        level.r.probe = pitched.r.probe = 0;
        level.r.pitchFollow = 0;
        p.player.viewPitch = degrees;
        level.update();
        pitched.update();
        const Vec4 a = level.r.base.view.eye, b = pitched.r.base.view.eye;
        EXPECT_EQ(a.x, b.x) << "the turn is about the pivot's x axis";
        EXPECT_GT(std::fabs(a.y - b.y), 0.1f);
        // Both eyes lie at the same distance from the pivot, which the level view's eye offset spans.
        const Vec4 pivot = {a.x, 2.0f, 3.0f, 0};
        const float da = std::hypot(a.y - pivot.y, a.z - pivot.z),
                    db = std::hypot(b.y - pivot.y, b.z - pivot.z);
        EXPECT_NEAR(da, db, 1e-4);
        const float dir_y = pitched.r.base.view.target.y - b.y;
        EXPECT_NEAR(dir_y, -std::sin(degrees * float(M_PI) / 180.0f), 1e-4) << "the view tilts by the pitch";
    }
}

TEST(PlayerNodeRig, TheProbeStartsAtThePlayersPositionAndReadsTheTuning) {
    scenetest::ensure_environment();
    PlayerWithModel p(u"camera_follow");
    PhysicsWorld physics;
    p.world.w.physicsWorld = physics.addr();
    Rig free(p.world.addr(), u"camera_follow"), probed(p.world.addr(), u"camera_follow");
    free.r.probe = 0;
    free.update();
    probed.update();
    const Vec4 wanted = free.r.base.view.eye;
    EXPECT_EQ(probed.r.base.view.eye.z, wanted.z) << "nothing in the way";
    EXPECT_EQ(probed.r.base.view.eye.y, wanted.y);

    // A wall across the way from the player (x, z of its position, the pivot's height) to the eye:
    // the eye comes in front of it by the tuning record's probe radius.
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    const float radius = ref<float>(tuning + 500);
    ASSERT_NE(ref<u8>(tuning + 496), 0) << "the tuning's probe sweeps";
    const float wall = (3.0f + wanted.z) / 2;
    physics.box({wanted.x, wanted.y, wall}, {4, 4, 0.05f});
    probed.update();
    EXPECT_NEAR(probed.r.base.view.eye.z, wall - 0.05f - radius, 0.02f);
    EXPECT_LT(probed.r.base.view.eye.z, wall);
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
    const Vec4 e = probe({0, 1, 0, 0}, {0, 1, 10, 0}, false, 0, 0.1f);
    EXPECT_LT(e.z, 5.0f) << "the wall at z 4.9 stops the eye";
    EXPECT_GT(e.z, 0.0f);
}

}  // namespace
