// The stand-in level's creature let out while the player stands right behind the shut door: the
// door blocks the navigation link through the doorway, so the creature finds no way to the player
// and stays in the yard, on its side of the door, at a short and at a device-like step of the
// game clock. (Before, the link stayed open and the creature, its body locked while it walks a
// path, was stepped straight through the shut door and struck the player behind it.)
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "front/front_sdl.h"
#include "front/pc_input.h"
#include "game/entities/entity_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/player/player_layout.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "level_play.h"
#include "pack_files.h"
#include "protos.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;

u32 creature(u32 world) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && ref<Entity>(e).typeId == sl::TYPE_CREATURE)
            return e;
    return 0;
}

// The player walks down the hall to the middle of the shut door and stands there, close behind
// it; the spawner lets the creature out in the yard. For ten seconds of the world's clock the
// run prints the door's link, the creature's nearest approach to the door's plane and the
// player's loss of health.
TEST(PackLevelCharge, ACreatureLetOutWhileThePlayerStandsBehindTheShutDoorStaysOnItsSide) {
    constexpr float BEHIND_THE_DOOR = 0.7f;  // how far the player stands behind the door's plane
    constexpr s32 WATCH_MS = 10000;
    for (const int step : {2, 16}) {
        SCOPED_TRACE("a step of " + std::to_string(step) + " ms");
        cvtest::TempDir dir;
        const cvtest::RunResult r = play_driven(
            dir.file("userdata"),
            [&](Driver& d) {
                if (!d.into_play()) return;
                const u32 world = d.world();
                front_set_drawable(854, 480, 854, 480);
                for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) front_end_frame(d, 1);
                if (!step_to(d, sl::DOOR.x, sl::DOOR.z + BEHIND_THE_DOOR, 0.05f, 100000))
                    return (void)std::puts("[not at the door]");
                const u32 door = entity_named(world, sl::DOOR_NODE);
                const u32 link = door ? ref<LockableDoor>(door).navNode : 0;
                std::printf("[door] state %d link %d enabled %d\n", door ? ref<LockableDoor>(door).state : -1,
                            link != 0, link ? ref<u8>(link + 8) : -1);
                u32 c = 0;
                for (int i = 0; i < 100000 && !(c = creature(world)); i++) front_end_frame(d);
                if (!c) return (void)std::puts("[no creature]");
                const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
                const float health = p.health;
                const s32 from = ref<GameWorld>(world).elapsedTime;
                float nearest = -1e9f;  // the creature's greatest z: the yard lies at z below the door
                while (ref<GameWorld>(world).elapsedTime - from < WATCH_MS) {
                    front_end_frame(d);
                    const float* at = ptr<float>(lo32(vcall(c, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
                    nearest = std::max(nearest, at[2]);
                }
                const At a = player_position(world);
                std::printf("[watched] creature nearest %.3f player %.3f %.3f lost %.3f\n", nearest, a.x, a.z,
                            health - p.health);
            },
            {{"CV_FIXED_STEP_MS", std::to_string(step)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
        ASSERT_NE(r.out.find("[door] "), std::string::npos) << r.out;
        int state = -1, link = -1, enabled = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("[door] "), "[door] state %d link %d enabled %d",
                              &state, &link, &enabled),
                  3)
            << r.out;
        EXPECT_EQ(link, 1) << "the door covers the link through the doorway";
        EXPECT_EQ(enabled, 0) << "the shut door blocks its link";
        const size_t at = r.out.find("[watched] ");
        ASSERT_NE(at, std::string::npos) << r.out;
        float nearest = 0, px = 0, pz = 0, lost = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "[watched] creature nearest %f player %f %f lost %f",
                              &nearest, &px, &pz, &lost),
                  4)
            << r.out;
        EXPECT_LT(nearest, float(sl::DOOR.z)) << "the creature came through the shut door\n" << r.out;
        EXPECT_GT(pz, float(sl::DOOR.z) + 0.5f * BEHIND_THE_DOOR) << "the player was pushed into the door";
        EXPECT_EQ(lost, 0.0f) << "the creature struck the player through the door";
    }
}

}  // namespace
