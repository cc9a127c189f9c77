// The stand-in pack's first level played as a person plays it in a window under Xvfb (1280x720,
// and 1024x768 beside the walls), every input an SDL event (keys held, mouse look, mouse buttons,
// clicks on the on-screen markers) taken by the frame loop's own dispatch, in-process frame by
// frame in a child. After each action that once left the whole screen black, or part of it
// (raising and firing the pistol, the pistol raised or lowered beside a wall, the player's end, a
// slot continued at its checkpoint, a tap on a pick-up card) the frames that follow are watched:
// the share of each frame's pixels that are not the clear colour, the longest run of black frames,
// and a screenshot of the darkest frame, kept as an artefact. The test reads the world only to
// know where to click and what happened; it never steers the game.
#include <SDL2/SDL.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "frame_loop.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "front/screenshot.h"
#include "game/camera/view/camera_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/player/player_layout.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/screens/interlude_state.h"
#include "game/shell/app_frame.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/world/game_world_layout.h"
#include "gl/gl_shim.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "person_input.h"
#include "protos.h"
#include "tools/standin_menu.h"
#include "xvfb.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;
using namespace levelroad;
using namespace personinput;

constexpr int W = 1280, H = 720;
constexpr Size kWindow{W, H};
// The player's state while it presents a weapon taken from a card.
constexpr s32 PRESENTING = 30;

// ---- watching the frames ----

// A frame with less than this share of its pixels drawn is black.
constexpr float kBlack = 0.001f;

struct Phase {
    int frames = 0;
    float least = 2, most = -1;
};
struct Watch {
    std::string tag, dir;
    // The frame's phase (a name), when set: the least and most drawn shares of each are printed.
    std::function<std::string()> phase;
    std::map<std::string, Phase> phases;
    std::string order;  // the phases in the order they came
    int frames = 0, black = 0, longest = 0, run = 0, darkest_at = -1;
    float darkest = 2;
    std::string trail;   // "frame:mode:share" at each change of the play mode and every 60 frames
    std::string camera;  // the camera's view at the darkest frame
    int shot_every = 0;  // a screenshot every so many frames as well ("TAG_N.ppm"), when set
};

// Plays `n` frames, each one's drawn share measured; the darkest frame's screenshot is kept.
void watch(Driver& d, Watch& w, int n, const std::function<void()>& each = nullptr,
           const std::function<bool()>& done = nullptr) {
    int mode = -100, state = -100;
    for (int i = 0; i < n && !(done && done()); i++) {
        if (each) each();
        frame(d);
        const float s = frame_share();
        w.frames++;
        const bool dark = s < kBlack;
        w.black += dark;
        w.run = dark ? w.run + 1 : 0;
        w.longest = std::max(w.longest, w.run);
        const s32 now = d.world() ? player_of(d.world()).state : -1;
        if (d.mode() != mode || now != state || i % 60 == 0) {
            mode = d.mode(), state = now;
            char b[64];
            std::snprintf(b, sizeof b, " %d:%d/%d:%.2f", d.frame, mode, state, s);
            w.trail += b;
        }
        if (w.phase) {
            const std::string name = w.phase();
            Phase& ph = w.phases[name];
            if (!ph.frames) w.order += " " + name;
            ph.frames++;
            ph.least = std::min(ph.least, s), ph.most = std::max(ph.most, s);
        }
        if (w.shot_every && i % w.shot_every == 0)
            sdl_shot((w.dir + "/" + w.tag + "_" + std::to_string(i) + ".ppm").c_str());
        if (s < w.darkest) {
            w.darkest = s, w.darkest_at = d.frame;
            w.camera.clear();
            if (const u32 world = d.world()) {
                const GameCamera& c = ref<GameCamera>(ref<GameWorld>(world).gameCamera.ptr.obj);
                char b[200];
                std::snprintf(b, sizeof b,
                              "mode %d eye %.2f %.2f %.2f target %.2f %.2f %.2f up %.2f %.2f %.2f state %d",
                              c.mode, c.view.eye.x, c.view.eye.y, c.view.eye.z, c.view.target.x,
                              c.view.target.y, c.view.target.z, c.view.up.x, c.view.up.y, c.view.up.z,
                              player_of(world).state);
                w.camera = b;
            }
            sdl_shot((w.dir + "/" + w.tag + "_darkest.ppm").c_str());
        }
    }
    std::printf("[watch %s] %d %d %d %.3f %d\n[trail %s]%s\n[camera %s] %s\n[phases %s]%s\n", w.tag.c_str(),
                w.frames, w.black, w.longest, w.darkest, w.darkest_at, w.tag.c_str(), w.trail.c_str(),
                w.tag.c_str(), w.camera.c_str(), w.tag.c_str(), w.order.c_str());
    for (const auto& [name, ph] : w.phases)
        std::printf("[phase %s %s] %d %.3f %.3f\n", w.tag.c_str(), name.c_str(), ph.frames, ph.least,
                    ph.most);
}

}  // namespace

namespace {

// Screenshots of a watch kept as artefacts: its darkest frame and those of the given frames.
void keep(const std::string& dir, const std::string& tag, const std::vector<std::string>& which) {
    mkdir(CV_ARTEFACT_DIR, 0755);
    for (const std::string& w : which) {
        const std::string shot = read_all(dir + "/" + tag + "_" + w + ".ppm");
        if (!shot.empty())
            std::ofstream(std::string(CV_ARTEFACT_DIR) + "/pack_level_blackout_" + tag + "_" + w + ".ppm",
                          std::ios::binary)
                << shot;
    }
}

struct Watched {
    int frames = 0, black = 0, longest = 0;
    float darkest = -1;
};
Watched watched(const std::string& out, const std::string& tag) {
    Watched w;
    const size_t at = out.find("[watch " + tag + "] ");
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at + tag.size() + 8, "%d %d %d %f", &w.frames, &w.black, &w.longest,
                    &w.darkest);
    return w;
}
Phase phase_of(const std::string& out, const std::string& tag, const std::string& name) {
    Phase ph;
    float v[3];
    if (read_line(out, "phase " + tag + " " + name, v, 3)) ph = {int(v[0]), v[1], v[2]};
    return ph;
}
// The lines of the child's output that tell what happened (not the engine's own).
std::string told(const std::string& out) {
    std::string lines;
    for (const char* tag :
         {"[watch", "[trail", "[camera", "[phase", "[armed", "[ended", "[stopped", "[outcome", "[beside"})
        for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1))
            lines += out.substr(at, out.find('\n', at) - at) + "\n";
    return lines;
}

// The share of the window a frame of the level in play draws at least (the stand-in level's floor,
// walls and models fill the view wherever the camera stands in it).
constexpr float kLevelShown = 0.6f;

// From the start to the pistol's card, as a person goes: the mouse captured to turn toward the
// card, W held up to it; the card's marker clicked with the mouse let go. The frames from the click
// until a while after the presentation are watched ("pickup", phases "presenting" and "after").
// False when a step did not come about.
bool take_pistol(Driver& d, const std::string& dir) {
    const u32 world = d.world();
    const u32 card = entity_named(world, sl::WEAPON_PICKUP_NODE);
    toggle_mouse_look(d);
    const bool turned = turn_toward(d, sl::WEAPON_PICKUP);
    toggle_mouse_look(d);
    if (!card || !turned) return std::puts("[stopped] not turned to the pistol"), false;
    key(SDL_SCANCODE_W, true);
    for (int i = 0; i < 20000 && distance_to(world, sl::WEAPON_PICKUP) > 0.15f; i++) frame(d);
    key(SDL_SCANCODE_W, false);
    frames(d, 60);
    if (distance_to(world, sl::WEAPON_PICKUP) > 0.5f) return std::puts("[stopped] not at the pistol"), false;
    if (!click_marker(d, card)) return std::puts("[stopped] no card marker"), false;
    const Player& p = player_of(world);
    Watch w;
    w.tag = "pickup", w.dir = dir;
    w.shot_every = 250;
    w.phase = [&] { return std::string(p.state == PRESENTING ? "presenting" : "after"); };
    int after = 0;
    watch(
        d, w, 3000, [&] { after += p.state != PRESENTING; }, [&] { return after > 100; });
    std::printf("[armed] slot %d state %d\n", p.currentSlot, p.state);
    return true;
}

// A click on the pistol's card hands it over and the player presents it for a second: the camera
// turns to the player's presentation view, and every frame of it shows the level with the player
// in it, not the clear colour.
TEST(PackLevelBlackout, TakingThePistolFromItsCardKeepsTheLevelOnScreen) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d)) return (void)std::puts("[stopped] not in play");
        take_pistol(d, dir.path());
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string lines = told(r.out);
    keep(dir.path(), "pickup", {"darkest", "250"});
    std::printf("%s", lines.c_str());
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[armed] slot 0 state 0\n"), std::string::npos) << lines;
    const Phase presenting = phase_of(r.out, "pickup", "presenting"),
                after = phase_of(r.out, "pickup", "after");
    EXPECT_GT(presenting.frames, 100) << "the presentation lasts a second\n" << lines;
    EXPECT_GT(presenting.least, kLevelShown) << "the presentation's view shows the level\n" << lines;
    EXPECT_GT(after.least, kLevelShown) << lines;
    EXPECT_EQ(watched(r.out, "pickup").black, 0) << lines;
}

// The fire circle at the bottom right of the window: a click on it is a tap of the fire button.
constexpr float kFireX = 0.975f, kFireY = 0.875f;

// With the pistol in hand, the first click on the fire circle raises it (the camera blends to the
// aim view) and the next fires a round; in mouse look the left button fires. Every frame after
// them shows the level (the aim view keeps its eye inside the hall and looks level).
TEST(PackLevelBlackout, RaisingAndFiringThePistolKeepTheLevelOnScreen) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d) || !take_pistol(d, dir.path())) return;
        const int x = int(kFireX * float(W)), y = int(kFireY * float(H));
        Watch raise;
        raise.tag = "raise", raise.dir = dir.path();
        click(d, x, y);
        watch(d, raise, 700);
        Watch fire;
        fire.tag = "fire", fire.dir = dir.path();
        click(d, x, y);
        watch(d, fire, 700);
        toggle_mouse_look(d);
        Watch look;
        look.tag = "look_fire", look.dir = dir.path();
        click(d, W / 2, H / 2);
        watch(d, look, 700);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string lines = told(r.out);
    for (const char* tag : {"raise", "fire", "look_fire"}) keep(dir.path(), tag, {"darkest"});
    std::printf("%s", lines.c_str());
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << lines;
    for (const char* tag : {"raise", "fire", "look_fire"}) {
        const Watched w = watched(r.out, tag);
        EXPECT_EQ(w.frames, 700) << tag << "\n" << lines;
        EXPECT_EQ(w.black, 0) << tag << "\n" << lines;
        EXPECT_GT(w.darkest, kLevelShown) << tag << "\n" << lines;
    }
}

// ---- beside a wall ----

// The share of the frame just drawn that is black, over the whole frame and over its lower half:
// inside the level the floor and the walls fill the view below its middle (the clear colour shows
// only above the walls, which have no roof), so black there is the view past a wall the camera
// went through.
struct Black {
    float whole = 0, lower = 0;
};
Black black_share() {
    const std::vector<uint8_t> rgb = frame_pixels();  // rows from the bottom up
    size_t black = 0, lower = 0;
    const size_t half = size_t(g_w) * size_t(g_h / 2);
    for (size_t i = 0; i < size_t(g_w) * size_t(g_h); i++) {
        const bool b = (rgb[3 * i] | rgb[3 * i + 1] | rgb[3 * i + 2]) <= 4;
        black += b;
        lower += b && i < half;
    }
    return {float(black) / float(size_t(g_w) * size_t(g_h)), float(lower) / float(half)};
}

// `n` frames watched while the player's pistol is raised (`raised`) or lowered: the most black of
// such a frame, over the whole frame and its lower half, printed as "[beside TAG] FRAMES WHOLE
// LOWER"; a screenshot of the frame with the most black below the middle (of those, the most
// black over all) in the file `shot`.
Black watch_beside(Driver& d, const std::string& shot, const std::string& tag, bool raised, int n) {
    const Player& p = player_of(d.world());
    Black most{-1, -1};
    int counted = 0;
    for (int i = 0; i < n; i++) {
        frame(d);
        if ((p.aimMode != 0) != raised) continue;
        counted++;
        const Black b = black_share();
        if (b.lower > most.lower || (b.lower == most.lower && b.whole > most.whole)) sdl_shot(shot.c_str());
        most.whole = std::max(most.whole, b.whole);
        most.lower = std::max(most.lower, b.lower);
    }
    const GameCamera& c = ref<GameCamera>(ref<GameWorld>(d.world()).gameCamera.ptr.obj);
    const At at = player_position(d.world());
    std::printf("[beside %s] %d %.3f %.3f\n[beside %s camera] eye %.2f %.2f %.2f player %.2f %.2f %.2f\n",
                tag.c_str(), counted, most.whole, most.lower, tag.c_str(), c.view.eye.x, c.view.eye.y,
                c.view.eye.z, at.x, at.y, at.z);
    return most;
}

// A wall walked up to sideways, in a window of a size.
struct WallWalk {
    const char* name;
    SDL_Scancode key;  // D: to the wall on the right, A: to the wall on the left
    Size window;
};
void PrintTo(const WallWalk& w, std::ostream* os) { *os << w.name; }
class PackLevelBlackoutWalls : public ::testing::TestWithParam<WallWalk> {};

// The pistol in hand, the player turned down the hall and stepped sideways (the key held) until the
// wall on that side stops it, then the frames with the pistol lowered, and after a click on the fire
// circle the frames with it raised, whose view comes in close over the right shoulder: the camera
// keeps out of the wall both ways, nothing of the view below its middle is black, and the raised
// view shows no more black than the lowered one (the clear colour above the walls).
TEST_P(PackLevelBlackoutWalls, TheCameraKeepsOutOfTheWallBesideThePlayer) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const WallWalk walk = GetParam();
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r =
        play_in_window(dir.file("userdata"), xvfb.display(), walk.window, [&](Driver& d) {
            if (!into_play(d) || !take_pistol(d, dir.path())) return;
            const u32 world = d.world();
            toggle_mouse_look(d);
            const At from = player_position(world);
            const bool turned = turn_toward(d, {from.x, 0, float(sl::DOOR.z) + 1});
            toggle_mouse_look(d);
            if (!turned) return (void)std::puts("[stopped] not turned down the hall");
            key(walk.key, true);
            float last = player_position(world).x;
            for (int i = 0, still = 0; i < 6000 && still < 60; i++) {
                frame(d);
                const float x = player_position(world).x;
                still = std::fabs(x - last) < 1e-4f ? still + 1 : 0;
                last = x;
            }
            key(walk.key, false);
            frames(d, 60);
            std::printf("[beside wall] %.2f\n", player_position(world).x);
            const std::string shots = dir.path() + "/" + walk.name;
            watch_beside(d, shots + "_lowered.ppm", "lowered", false, 300);
            click(d, int(kFireX * float(walk.window.w)), int(kFireY * float(walk.window.h)));
            watch_beside(d, shots + "_raised.ppm", "raised", true, 500);
        });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string lines = told(r.out);
    keep(dir.path(), walk.name, {"lowered", "raised"});
    std::printf("%s", lines.c_str());
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << lines;
    float x = 0;
    ASSERT_TRUE(read_line(r.out, "beside wall", &x, 1)) << lines;
    EXPECT_GT(std::fabs(x), float(sl::RIGHT_WALL.x0) - 1) << "the player stands at the wall\n" << lines;
    float lowered[3] = {0, -1, -1}, raised[3] = {0, -1, -1};
    ASSERT_TRUE(read_line(r.out, "beside lowered", lowered, 3)) << lines;
    ASSERT_TRUE(read_line(r.out, "beside raised", raised, 3)) << lines;
    EXPECT_GT(lowered[0], 100) << lines;
    EXPECT_GT(raised[0], 100) << "the pistol raised\n" << lines;
    EXPECT_LT(lowered[2], 0.005f) << "the lowered view below its middle is black in part\n" << lines;
    EXPECT_LT(raised[2], 0.005f) << "the raised view below its middle is black in part: the camera went "
                                    "through the wall\n"
                                 << lines;
    EXPECT_LT(raised[1], lowered[1] + 0.05f) << "the raised view shows more black than the lowered one\n"
                                             << lines;
}
INSTANTIATE_TEST_SUITE_P(Sides, PackLevelBlackoutWalls,
                         ::testing::Values(WallWalk{"right_1280x720", SDL_SCANCODE_D, kWindow},
                                           WallWalk{"left_1280x720", SDL_SCANCODE_A, kWindow},
                                           WallWalk{"right_1024x768", SDL_SCANCODE_D, Size{1024, 768}},
                                           WallWalk{"left_1024x768", SDL_SCANCODE_A, Size{1024, 768}}),
                         [](const ::testing::TestParamInfo<WallWalk>& i) {
                             return std::string(i.param.name);
                         });

// The play modes of the end: the player lost, the level fading in, the result overlay and the
// result menu; and the level completed, which a loss never leads to.
constexpr s32 LOST = 11, FADING_IN = 1, RESULT = 3, RESULT_MENU = 4, COMPLETED = 8;
// The player's states of its end.
constexpr s32 KILLED = 25, ON_THE_GROUND = 26;
// The most frames of black in a row the loss may show: its fade to black (a second, 500 frames
// on the fixed clock) and the first frames of the interlude's fade from black before its text
// shows.
constexpr int kLossBlackFrames = 600;

// The frames from the player's end to the result menu, by phase: "ended" (the fall, before the
// loss), "lost" (the loss's fade to black), "interlude", "fading_in" (the level again after it),
// "result" (the overlay and the menu); "[outcome] MODES" the play modes on the way.
void watch_the_end(Driver& d, const std::string& dir, const std::string& tag) {
    const u32 world = d.world();
    const Player& p = player_of(world);
    for (int i = 0; i < 40000 && p.state != KILLED && p.state != ON_THE_GROUND; i++) frame(d);
    std::printf("[ended] state %d\n", p.state);
    if (p.state != KILLED && p.state != ON_THE_GROUND) return;
    Watch w;
    w.tag = tag, w.dir = dir;
    w.shot_every = 250;
    std::string modes;
    s32 mode = -1;
    w.phase = [&] {
        if (d.mode() != mode) modes += " " + std::to_string(mode = d.mode());
        if (interlude_shown()) return std::string("interlude");
        switch (d.mode()) {
            case PLAYING:
                return std::string("ended");
            case LOST:
                return std::string("lost");
            case FADING_IN:
                return std::string("fading_in");
            case RESULT:
            case RESULT_MENU:
                return std::string("result");
            default:
                return "mode_" + std::to_string(d.mode());
        }
    };
    int in_menu = 0;
    watch(
        d, w, 40000, [&] { in_menu += d.mode() == RESULT_MENU; }, [&] { return in_menu > 200; });
    std::printf("[outcome %s]%s\n", tag.c_str(), modes.c_str());
}

// What the loss shows, from the frames of `watch_the_end`: the level while the player falls (the
// camera's view of the end), the interlude's text on its black, the level again behind the result;
// black only for the loss's fade and the interlude's fades; then the result of a loss (its menu,
// never the completed level).
void expect_the_loss_shown(const std::string& out, const std::string& tag) {
    const std::string lines = told(out);
    ASSERT_EQ(out.find("[stopped]"), std::string::npos) << lines;
    const Phase ended = phase_of(out, tag, "ended"), interlude = phase_of(out, tag, "interlude"),
                result = phase_of(out, tag, "result");
    EXPECT_GT(ended.frames, 0) << lines;
    EXPECT_GT(ended.least, kLevelShown) << "the level in view while the player falls\n" << lines;
    EXPECT_GT(interlude.frames, 0) << lines;
    EXPECT_GT(interlude.most, 0.005f) << "the interlude shows its text\n" << lines;
    EXPECT_GT(result.frames, 0) << lines;
    EXPECT_GT(result.least, kLevelShown) << "the level behind the result\n" << lines;
    EXPECT_LE(watched(out, tag).longest, kLossBlackFrames) << lines;
    const size_t at = out.find("[outcome " + tag + "] ");
    ASSERT_NE(at, std::string::npos) << lines;
    const std::string modes = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(modes.find(" " + std::to_string(LOST) + " "), std::string::npos) << lines;
    EXPECT_NE(modes.find(" " + std::to_string(RESULT) + " " + std::to_string(RESULT_MENU)), std::string::npos)
        << "a loss ends in the result menu\n"
        << lines;
    EXPECT_EQ(modes.find(" " + std::to_string(COMPLETED)), std::string::npos) << "not the level completed\n"
                                                                              << lines;
}

// The player walks down the hall unarmed, opens the door and walks on toward the yard until the
// spawner lets its creature out, and stands: the creature, which comes through the doorway, ends
// it with its blows, and the loss goes on to the result.
TEST(PackLevelBlackout, ThePlayersEndKeepsTheScreenLitUpToTheResult) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d)) return (void)std::puts("[stopped] not in play");
        const u32 world = d.world();
        if (!levelroad::open_the_door(d)) return (void)std::puts("[stopped] the door not opened");
        toggle_mouse_look(d);
        const bool turned = turn_toward(d, levelroad::INTO_THE_YARD);
        toggle_mouse_look(d);
        if (!turned) return (void)std::puts("[stopped] not turned down the hall");
        key(SDL_SCANCODE_W, true);
        for (int i = 0; i < 40000 && !first_of_type(world, sl::TYPE_CREATURE); i++) frame(d);
        key(SDL_SCANCODE_W, false);
        if (!first_of_type(world, sl::TYPE_CREATURE)) return (void)std::puts("[stopped] no creature");
        watch_the_end(d, dir.path(), "end");
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    keep(dir.path(), "end", {"darkest", "0", "750", "1000", "2000"});
    std::printf("%s", told(r.out).c_str());
    expect_the_loss_shown(r.out, "end");
}

// ---- a slot continued at its checkpoint ----

// The stored game the continued slot starts from: a first start (headless) plays slot 0 from the
// menu into the level and stores the game at its checkpoint (the player set into the checkpoint's
// zone, whose enter action stores it: the walk there is the road's own test), then ends.
void store_at_the_checkpoint(Driver& d) {
    Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    if (m.open_slot0() != PAGE_CHOICES)
        return (void)std::printf("[stopped] no new game:%s\n", m.trail.c_str());
    m.start_new_game();
    if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
    const u32 world = d.world();
    const u32 player = ref<GameWorld>(world).target.ptr.obj;
    if (const u32 body = lo32(vcall(player, EntitySlot::GetBody, 0, 0, 0, g_sp0))) {
        btRigidBody& b = *ptr<btRigidBody>(body);
        btTransform t = b.getWorldTransform();
        t.setOrigin(btVector3((sl::CHECKPOINT_ZONE.x0 + sl::CHECKPOINT_ZONE.x1) / 2, t.getOrigin().y(),
                              (sl::CHECKPOINT_ZONE.z0 + sl::CHECKPOINT_ZONE.z1) / 2));
        b.setWorldTransform(t);
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.activate(true);
    }
    d.steps(60);
    constexpr u32 ZONE_ENTER_SLOT = 90;
    vcall(entity_named(world, sl::CHECKPOINT_NODE), ZONE_ENTER_SLOT, 0, 0, 0, g_sp0);
    d.steps(30);
    std::printf("[stored] %s\n", checkpoint_of(world).c_str());
    exit_program();
}

// A slot with a stored game continued in a window by clicks on the menu: the level is played at
// the checkpoint, from where the player walks on down the hall until the spawner's creature comes
// out at it and its blows end it; what
// the screen shows from the end to the result is the loss's, and the result is a loss's.
TEST(PackLevelBlackout, AContinuedSlotsEndKeepsTheScreenLitUpToTheResult) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const Env device = {{"CV_DEVICE", kFrontEndDevice}};
    const cvtest::RunResult first = play_driven(data, store_at_the_checkpoint, device);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_NE(first.out.find("[stored] " + sl::CHECKPOINT + "\n"), std::string::npos) << told(first.out);
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    const cvtest::RunResult r = play_in_window(
        data, xvfb.display(), kWindow,
        [&](Driver& d) {
            const s32 page = open_slot0_in_window(d);
            std::printf("[continue] page %d\n", page);
            if (page != PAGE_CONTINUE) return (void)std::puts("[stopped] the slot did not continue");
            for (int i = 0; i < 20000 && !(d.world() && d.mode() == PLAYING); i++) {
                if (i % 500 == 50) click(d, g_w / 2, g_h / 2);
                frame(d);
                usleep(2000);
            }
            if (!(d.world() && d.mode() == PLAYING)) return (void)std::puts("[stopped] not in play");
            std::printf("[level] %s\n", checkpoint_of(d.world()).c_str());
            // Down the hall, the door opened, on toward the yard until the spawner lets the creature
            // out, then standing: it comes through the doorway.
            if (!levelroad::open_the_door(d)) return (void)std::puts("[stopped] the door not opened");
            toggle_mouse_look(d);
            turn_toward(d, levelroad::INTO_THE_YARD);
            toggle_mouse_look(d);
            key(SDL_SCANCODE_W, true);
            for (int i = 0; i < 40000 && !first_of_type(d.world(), sl::TYPE_CREATURE); i++) frame(d);
            key(SDL_SCANCODE_W, false);
            watch_the_end(d, dir.path(), "continued_end");
        },
        device);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    keep(dir.path(), "continued_end", {"darkest", "0", "750", "1000"});
    std::printf("%s", told(r.out).c_str());
    ASSERT_NE(r.out.find("[level] " + sl::CHECKPOINT + "\n"), std::string::npos) << told(r.out);
    expect_the_loss_shown(r.out, "continued_end");
}

}  // namespace
