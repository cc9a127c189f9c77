// The stand-in pack's first level played as a person plays it in a window under Xvfb: every input
// is an SDL event (a key held, a mouse button pressed and released) pushed into SDL's queue and
// taken from it by the frame loop's own event dispatch and device input, in-process frame by frame
// in a child. The test reads the world only to print what happened; it never steers the game.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "game/world/game_world_layout.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "person_input.h"
#include "protos.h"
#include "xvfb.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;
using namespace levelroad;
using namespace personinput;

// The screenshot of the frame just drawn, kept as an artefact; its drawn share printed as
// "[shot TAG] SHARE".
void shot(Driver&, const std::string& dir, const std::string& tag, Size size) {
    personinput::shot(dir, "pack_level_person", tag, size);
}

const Size kSizes[] = {{1280, 720}, {854, 480}};

// Holds a movement key until the player has not come further along z for a while (or a fall took
// it below the floor); answers the lowest height the player's body had on the way.
float hold_until_still(Driver& d, SDL_Scancode code, int limit = 60000) {
    const u32 world = d.world();
    key(code, true);
    At last = player_position(world);
    float lowest = last.y;
    for (int i = 0, still = 0; i < limit && still < 600; i++) {
        frame(d);
        const At a = player_position(world);
        lowest = std::min(lowest, a.y);
        still = std::fabs(a.z - last.z) > 0.001f ? 0 : still + 1;
        last = a;
        if (a.y < float(sl::FLOOR.y0) - 5) break;
    }
    key(code, false);
    frames(d, 60);
    return lowest;
}

// The level's ends hold a person in: from the start, holding S walks the player back to the wall
// that closes the floor's near end behind it, where it stops on the floor instead of walking off
// the level into a fall; holding W walks it the other way, down the hall. The start's screenshot
// shows the level, not the void past the floor's end.
TEST(PackLevelPerson, TheLevelsEndsHoldThePlayerOnTheFloor) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    for (const Size size : kSizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        cvtest::Xvfb xvfb;
        ASSERT_TRUE(xvfb.start("1920x1080x24"));
        cvtest::TempDir dir;
        const std::string data = dir.file("userdata");
        const cvtest::RunResult r = play_in_window(data, xvfb.display(), size, [&](Driver& d) {
            if (!into_play(d)) return (void)std::puts("[stopped] not in play");
            const u32 world = d.world();
            const At start = player_position(world);
            std::printf("[start] %.3f %.3f %.3f\n", start.x, start.y, start.z);
            shot(d, dir.path(), "start", size);
            const float low_ahead = hold_until_still(d, SDL_SCANCODE_S);
            const At ahead = player_position(world);
            std::printf("[ahead] %.3f %.3f %.3f lowest %.3f\n", ahead.x, ahead.y, ahead.z, low_ahead);
            shot(d, dir.path(), "at_the_end_wall", size);
            key(SDL_SCANCODE_W, true);
            for (int i = 0; i < 40000 && player_position(world).z > ahead.z - 3; i++) frame(d);
            key(SDL_SCANCODE_W, false);
            frames(d, 60);
            const At back = player_position(world);
            std::printf("[back] %.3f %.3f %.3f\n", back.x, back.y, back.z);
        });
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
        ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
        float start[3] = {}, ahead[4] = {}, back[3] = {}, share = -1, wall_share = -1;
        ASSERT_TRUE(read_line(r.out, "start", start, 3)) << r.out;
        ASSERT_TRUE(read_line(r.out, "shot start", &share, 1)) << r.out;
        EXPECT_GT(share, 0.5f) << "the start's view shows the level\n" << r.out;
        ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("[ahead] "), "[ahead] %f %f %f lowest %f", &ahead[0],
                              &ahead[1], &ahead[2], &ahead[3]),
                  4)
            << r.out;
        EXPECT_GT(ahead[2], start[2] + 1.0f) << "S walks the player back to the floor's near end\n" << r.out;
        EXPECT_LE(ahead[2], float(sl::BACK_WALL.z0)) << "the end wall holds the player\n" << r.out;
        EXPECT_GT(ahead[3], start[1] - 0.2f) << "the player stays on the floor\n" << r.out;
        ASSERT_TRUE(read_line(r.out, "shot at_the_end_wall", &wall_share, 1)) << r.out;
        EXPECT_GT(wall_share, 0.5f) << "the wall is drawn where the floor ends\n" << r.out;
        ASSERT_TRUE(read_line(r.out, "back", back, 3)) << r.out;
        EXPECT_LT(back[2], ahead[2] - 2.5f) << "W walks the player down the hall\n" << r.out;
    }
}

// A person's start looks down the hall: once the level is played (reached by clicks alone), the
// player faces into the hall, away from the wall behind the start, and a second of W walks it
// down the hall on the floor, straight ahead.
TEST(PackLevelPerson, AtTheStartThePlayerFacesDownTheHallAndWalksAlongIt) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const Size size = kSizes[1];
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), size, [&](Driver& d) {
        if (!into_play(d)) return (void)std::puts("[stopped] not in play");
        const u32 world = d.world();
        const At start = player_position(world);
        const Heading h = heading(world);
        std::printf("[start] %.3f %.3f %.3f heading %.3f %.3f\n", start.x, start.y, start.z, h.x, h.z);
        // A second of W on the game clock.
        key(SDL_SCANCODE_W, true);
        float lowest = start.y;
        for (int i = 0; i < 1000 / packtest::kScriptedStepMs; i++) {
            frame(d);
            lowest = std::min(lowest, player_position(world).y);
        }
        key(SDL_SCANCODE_W, false);
        frames(d, 30);
        const At walked = player_position(world);
        std::printf("[walked] %.3f %.3f %.3f lowest %.3f\n", walked.x, walked.y, walked.z, lowest);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    float start[3] = {}, heading[2] = {}, walked[4] = {};
    ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("[start] "), "[start] %f %f %f heading %f %f", &start[0],
                          &start[1], &start[2], &heading[0], &heading[1]),
              5)
        << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("[walked] "), "[walked] %f %f %f lowest %f", &walked[0],
                          &walked[1], &walked[2], &walked[3]),
              4)
        << r.out;
    // The hall runs from the start along -z to the door.
    EXPECT_LT(heading[1], -0.99f) << "the player faces down the hall\n" << r.out;
    EXPECT_NEAR(start[0], sl::START.x, 0.1f) << r.out;
    EXPECT_NEAR(start[2], sl::START.z, 0.1f) << r.out;
    EXPECT_LT(walked[2], start[2] - 0.5f) << "W walks the player down the hall\n" << r.out;
    EXPECT_GT(walked[2], float(sl::DOOR.z)) << r.out;
    EXPECT_NEAR(walked[0], start[0], 0.2f) << "straight ahead\n" << r.out;
    EXPECT_GT(walked[3], start[1] - 0.2f) << "the player stays on the floor\n" << r.out;
}

// Each movement key walks the player its way at its tuned speed, as a person holds it: from the
// start, half a second of W walks it forward, of S back, of A to its left and of D to its right
// (measured in the player's own frame, which the keys do not turn), each at the record's walking
// speed: forward, and for S the slower backward speed. A sideways key walks at the forward speed.
TEST(PackLevelPerson, EachMovementKeyWalksThePlayerItsWayAtItsTunedSpeed) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const Size size = kSizes[0];
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    constexpr int kHeldMs = 500;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), size, [&](Driver& d) {
        if (!into_play(d)) return (void)std::puts("[stopped] not in play");
        const u32 world = d.world();
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, g_sp0));
        std::printf("[speeds] %.4f %.4f\n", ref<float>(tuning + 288), ref<float>(tuning + 292));
        const std::pair<const char*, SDL_Scancode> keys[] = {
            {"W", SDL_SCANCODE_W}, {"S", SDL_SCANCODE_S}, {"A", SDL_SCANCODE_A}, {"D", SDL_SCANCODE_D}};
        for (const auto& [name, code] : keys) {
            const At a = player_position(world);
            const Heading h = heading(world);
            key(code, true);
            frames(d, kHeldMs / packtest::kScriptedStepMs);
            key(code, false);
            frames(d, 60);
            const At b = player_position(world);
            const Heading after = heading(world);
            // Forward along the heading; the player's right is the heading turned a quarter
            // clockwise seen from above (facing -z, +x is on its right).
            const float dx = b.x - a.x, dz = b.z - a.z;
            std::printf("[key %s] forward %.4f right %.4f turned %.4f\n", name, dx * h.x + dz * h.z,
                        dx * -h.z + dz * h.x, std::fabs(h.x * after.z - h.z * after.x));
        }
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    float speeds[2] = {};
    ASSERT_TRUE(read_line(r.out, "speeds", speeds, 2)) << r.out;
    ASSERT_GT(speeds[0], speeds[1]) << "the stand-in record walks back slower than forward\n" << r.out;
    const float seconds = kHeldMs / 1000.0f;
    const struct {
        const char* key;
        float forward, right;  // the expected walk
    } cases[] = {{"W", speeds[0] * seconds, 0},
                 {"S", -speeds[1] * seconds, 0},
                 {"A", 0, -speeds[0] * seconds},
                 {"D", 0, speeds[0] * seconds}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const size_t at = r.out.find(std::string("[key ") + c.key + "] ");
        ASSERT_NE(at, std::string::npos) << r.out;
        float forward = 0, right = 0, turned = 1;
        ASSERT_EQ(
            std::sscanf(r.out.c_str() + at + 8, "forward %f right %f turned %f", &forward, &right, &turned),
            3)
            << r.out;
        const float expected = std::hypot(c.forward, c.right);
        // The walk starts and stops within a few frames: the distance is the speed's within a
        // fifth, and the walk goes the key's way with little to either side.
        EXPECT_NEAR(forward, c.forward, 0.2f * expected) << r.out;
        EXPECT_NEAR(right, c.right, 0.2f * expected) << r.out;
        EXPECT_LT(turned, 0.02f) << "the key does not turn the player\n" << r.out;
    }
}

}  // namespace
