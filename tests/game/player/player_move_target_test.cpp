// The choice of the point the player moves to, in the fixture's physics world: the aim comes
// from the game camera; a wall ahead is a target when the player can land on it and the ring of
// probes finds it all round; a floor ahead, a target too near or too far, a surface of another
// collision group and an edge within the ring fail.
#include <cmath>

#include "../scene/scene_test_util.h"
#include "../shell/child_stop.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/shell/app_types.h"
#include "game/world/game_world_layout.h"
#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

constexpr s32 kSurfaceGroup = 1;

struct Rig {
    Application application;
    enttest::TestWorld w;
    TestPlayer t{w};
    alignas(16) float camera[86] = {};

    Rig() {
        t.test_slots(w);
        f_0017f5f8(t.addr(), 0, 0, 0, sp());
        w.solid(t.addr(), 0.5f, 1.0f);
        place(t.addr(), 0, 1, 0);
        t.p().health = 50.0f;
        t.p().entity.probeMask = kSurfaceGroup;
        w.game().gameCamera.ptr.obj = gaddr(camera);
        look(0, 1, -2, 0, 1, 6);
    }
    ~Rig() { w.game().gameCamera.ptr.obj = 0; }
    static void place(u32 e, float x, float y, float z) {
        const GuestTransform at = enttest::at(x, y, z);
        body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&at));
    }
    void look(float ex, float ey, float ez, float tx, float ty, float tz) {
        camera[2] = ex, camera[3] = ey, camera[4] = ez, camera[5] = 1.0f;
        camera[6] = tx, camera[7] = ty, camera[8] = tz, camera[9] = 1.0f;
    }
    // A static cube of an entity in the physics world.
    void cube(float half, float x, float y, float z, s32 group = kSurfaceGroup) {
        const u32 e = w.built();
        ref<Entity>(e).collisionGroup = group;
        w.solid(e, half, 0.0f);
        place(e, x, y, z);
        world_add_body(w.physics(), ref<Entity>(e).body.ptr.obj, group, -1);
        w.step(1);
    }
    u32 request(u32 r) { return lo32(f_0019a800(t.addr(), r, 0, 0, sp())); }
    float word(u32 i) const { return asf(t.p().moveBlock[i]); }
};

// The request fills the block, marks the player moving and enters state 11 in its first phase.
TEST(PlayerMoveTarget, AWallAheadIsTakenAndFillsTheMoveBlock) {
    static Rig* rig;
    const auto r = childstop::run(
        [] {
            rig = new Rig;
            rig->cube(10.0f, 0, 1, 18);  // its face at z = 8
            rig->request(1);
        },
        [] {
            const Player& p = rig->t.p();
            const float raise = 0.5f * pl::tuning_float(TUNING_PLAYER_HEIGHT, sp());
            std::printf(
                "state=%d phase=%d moving=%d d=%.3f h=%.3f,%.3f,%.3f n.z=%.3f a.z=%.3f p.y=%.3f range=%d\n",
                p.state, p.movePhase, (p.entity.flags & 0x8u) != 0, rig->word(0), rig->word(3), rig->word(4),
                rig->word(5), rig->word(13), rig->word(9) + raise, rig->word(16),
                rig->word(1) == pl::tuning_float(TUNING_MOVE_MIN_DISTANCE, sp()) &&
                    rig->word(2) == pl::tuning_float(TUNING_MOVE_MAX_DISTANCE, sp()));
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "state=11 phase=1 moving=1 d=8.000 h=0.000,1.000,8.000 n.z=-1.000 a.z=8.000 p.y=1.000 range=1\n");
}

TEST(PlayerMoveTarget, ACheckOnlyShowsTheCue) {
    Rig rig;
    rig.cube(10.0f, 0, 1, 18);
    rig.t.p().moveBlock[0] = 0xABCD;
    rig.request(0);
    EXPECT_EQ(rig.application.controller().overlayHold, 1);
    EXPECT_EQ(rig.t.p().state, 0);
    EXPECT_EQ(rig.t.p().moveBlock[0], 0xABCDu);
}

TEST(PlayerMoveTarget, FailuresClearTheCueAndLeaveTheBlockAndTheState) {
    Application application;
    const float far = pl::tuning_float(TUNING_MOVE_MAX_DISTANCE, sp());
    const float near = pl::tuning_float(TUNING_MOVE_MIN_DISTANCE, sp());
    const struct {
        const char* what;
        float half, x, y, z;  // the cube
        s32 group;
        float eye_z;
    } rows[] = {
        {"nothing hit", 0.0f, 0, 0, 0, kSurfaceGroup, -2},
        {"too near", 10.0f, 0, 1, near - 0.5f + 10.0f, kSurfaceGroup, -2},
        {"too far", 10.0f, 0, 1, far + 1.0f + 10.0f, kSurfaceGroup, far - 2.0f},
        {"another group", 10.0f, 0, 1, 18, 2, -2},
        {"an edge within the ring", 0.3f, 0, 1, 8.3f, kSurfaceGroup, -2},
        {"a floor straight ahead", 10.0f, 0, -10, 0, kSurfaceGroup, 0},
    };
    for (const auto& row : rows) {
        Rig rig;
        if (row.half > 0) rig.cube(row.half, row.x, row.y, row.z, row.group);
        if (row.eye_z == 0)
            rig.look(0, 3, 0, 0, 0, 6);  // looking down onto the floor ahead
        else
            rig.look(0, 1, row.eye_z, 0, 1, row.eye_z + 8);
        rig.t.p().moveBlock[0] = 0xABCD;
        rig.application.controller().overlayHold = 1;
        rig.request(0);
        EXPECT_EQ(rig.application.controller().overlayHold, 0) << row.what << ": the cue is cleared";
        EXPECT_EQ(rig.t.p().state, 0) << row.what;
        EXPECT_EQ(rig.t.p().moveBlock[0], 0xABCDu) << row.what;
    }
}

}  // namespace
