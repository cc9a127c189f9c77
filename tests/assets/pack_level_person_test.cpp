// The stand-in pack's first level played as a person plays it in a window under Xvfb: every input
// is an SDL event (a key held, a mouse button pressed and released) pushed into SDL's queue and
// taken from it by the frame loop's own event dispatch and device input, in-process frame by frame
// in a child. The test reads the world only to print what happened; it never steers the game.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "frame_loop.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/screenshot.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "protos.h"
#include "xvfb.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;
using namespace levelroad;

// ---- a person's input, as SDL events ----

void push(SDL_Event& e) {
    if (SDL_PushEvent(&e) < 0) std::printf("[push failed] %s\n", SDL_GetError());
}
void key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    push(e);
}
void button(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

// One frame as the window's frame loop plays it: the frame's SDL events through its dispatch,
// the device input they leave (movement and look fingers), then the update and the draw.
void frame(Driver& d) {
    FrameInput in;
    SDL_Event e;
    while (SDL_PollEvent(&e)) frame_dispatch(e, in);
    frame_device_input(in);
    // A paused game (the window lost its focus) draws no frame, as in the frame loop.
    if (cv_lifecycle_ready && cv_lifecycle_active != 1) {
        SDL_Delay(16);
        return;
    }
    d.step();
}
void frames(Driver& d, int n) {
    for (int i = 0; i < n; i++) frame(d);
}
// A click of the left button at a window point: pressed, two frames, released.
void click(Driver& d, int x, int y) {
    button(x, y, true);
    frames(d, 2);
    button(x, y, false);
    frame(d);
}

// Clicks in the middle of the window every 500 frames until the level fades in (the start's
// panels and the loading screen each wait for one), then one more (the choice overlay over the
// fade-in) and no further (a click on the play screen is a tap on the fire area); then `settle`
// frames of play.
bool into_play(Driver& d, int settle = 200, int limit = 40000) {
    int fade_from = -1;
    bool last = false;
    while (d.frame < limit && !(d.world() && d.mode() == PLAYING)) {
        if (!last && d.frame % 500 == 499) {
            last = fade_from >= 0;
            click(d, g_w / 2, g_h / 2);
        }
        frame(d);
        if (fade_from < 0 && d.world() && d.mode() == 1) fade_from = d.frame;
    }
    std::printf("[into play] frame %d mode %d\n", d.frame, d.mode());
    if (!(d.world() && d.mode() == PLAYING)) return false;
    frames(d, settle);
    return true;
}

// ---- the run ----

struct Size {
    int w, h;
};

cvtest::RunResult play_in_window(const std::string& data, const std::string& display, Size size,
                                 const std::function<void(Driver&)>& drive) {
    return cvtest::run_in_child(
        [&] {
            set_run_environment("create,surface", data,
                                {{"DISPLAY", display},
                                 {"CV_WINDOW", "1"},
                                 {"SDL_VIDEODRIVER", "x11"},
                                 {"CV_WIDTH", std::to_string(size.w)},
                                 {"CV_HEIGHT", std::to_string(size.h)}});
            unsetenv("CV_GLLOG");
            cvtest::load_standin();
            on_game_stack([&] {
                run_after_load();
                Driver d;
                drive(d);
            });
            std::fflush(stdout);
        },
        CHILD_SECONDS);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The share of a screenshot's pixels that are not the clear colour (black) behind the level, or
// -1 when the file is not a screenshot of the window's size.
float drawn_share(const std::string& ppm, Size size) {
    int w = 0, h = 0, maxval = 0, at = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &at) != 3 || w != size.w || h != size.h)
        return -1;
    const size_t from = size_t(at) + 1;
    if (ppm.size() < from + size_t(3 * w * h)) return -1;
    int drawn = 0;
    for (int i = 0; i < w * h; i++) {
        const char* p = ppm.data() + from + 3 * i;
        drawn += (p[0] | p[1] | p[2]) != 0;
    }
    return float(drawn) / float(w * h);
}

// The screenshot of the frame just drawn, kept as an artefact; its drawn share printed as
// "[shot TAG] SHARE".
void shot(Driver& d, const std::string& dir, const std::string& tag, Size size) {
    const std::string path = dir + "/" + tag + ".ppm";
    sdl_shot(path.c_str());
    mkdir(CV_ARTEFACT_DIR, 0755);
    const std::string ppm = read_all(path);
    const std::string kept = std::string(CV_ARTEFACT_DIR) + "/pack_level_person_" + tag + "_" +
                             std::to_string(size.w) + "x" + std::to_string(size.h) + ".ppm";
    std::ofstream(kept, std::ios::binary) << ppm;
    std::printf("[shot %s] %.3f\n", tag.c_str(), drawn_share(ppm, size));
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

}  // namespace
