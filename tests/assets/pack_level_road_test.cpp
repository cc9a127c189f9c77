// The stand-in pack's first level walked through as a player plays it, in-process frame by frame
// in a child: the front end's keys walk and turn the player, taps land on the hotspot markers the
// HUD shows. The player walks down the hall into the checkpoint zone (the game is stored), the
// switch is tapped and unlocks the door, the door's panel is tapped and the door opens, the player
// walks through the doorway and on into the end zone (the level ends, completed, and the game goes
// on to the next level), headless and in a window. The child only reads the world and prints what it finds at
// each step.
#include <SDL2/SDL.h>
#include <sys/stat.h>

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
#include "game/entities/entity_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/world/game_world_layout.h"
#include "gl/gl_shim.h"
#include "host.h"
#include "level_play.h"
#include "pack_files.h"
#include "protos.h"
#include "xvfb.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;

// The screen the game is told about headless.
constexpr int SCREEN_W = 854, SCREEN_H = 480;

// The first marker of a hotspot entity: its touch area, or 0.
u32 first_marker(u32 e) {
    const u32 group = ref<HotspotEntity>(e).group.ptr.obj;
    if (!group) return 0;
    const TouchAreaGroup& g = ref<TouchAreaGroup>(group);
    return g.begin < g.end ? ref<u32>(g.begin) : 0;
}
struct Marker {
    bool shown;
    int x, y;
};
Marker marker_of(u32 e) {
    const u32 area = first_marker(e);
    if (!area) return {false, -1, -1};
    return {ref<TouchArea>(area).active != 0, s32(lo32(vcall(area, TouchAreaSlot::X, 0, 0, 0, g_sp0))),
            s32(lo32(vcall(area, TouchAreaSlot::Y, 0, 0, 0, g_sp0)))};
}

// One frame of the front end's keys and look; in a window the window's events (its showing, its
// focus) are taken first, as the window's frame loop takes them.
bool g_in_window = false;
void road_frame(Driver& d, float look_dx = 0) {
    if (g_in_window) {
        FrameInput in;
        SDL_Event e;
        while (SDL_PollEvent(&e)) frame_dispatch(e, in);
    }
    front_end_frame(d, look_dx);
}

// A tap as a finger gives it: down, two frames, up.
void tap(Driver& d, int x, int y) {
    host_pointer_id(0, 0, float(x), float(y));
    road_frame(d);
    road_frame(d);
    host_pointer_id(2, 0, float(x), float(y));
    road_frame(d);
}

void print_states(const char* tag) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
    std::printf("[%s]", tag);
    for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
        if (const u32 state = ref<SharedPtr>(a).obj) std::printf(" f_%08x", ref<u32>(ref<u32>(state)) - g_base);
    std::printf("\n");
}

// The checkpoint's stored game: the slot's progress file.
std::string progress_file(const std::string& data) { return data + "/files/slot0.progress.sav"; }
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// A name as the save document keeps texts: in UTF-16 or in single bytes.
bool holds_name(const std::string& bytes, const std::string& name) {
    std::string wide;
    for (char c : name) wide += std::string{c, '\0'};
    return bytes.find(name) != std::string::npos || bytes.find(wide) != std::string::npos;
}

// The name of the world's current checkpoint, or "none".
std::string checkpoint_of(u32 world) {
    const u32 c = ref<GameWorld>(world).currentCheckpoint;
    return c ? narrow(ref<u32>(c + 8) + 40) : std::string("none");
}

// The level the registry names after the first: where a completed first level leads.
const std::string kNextLevel = leveldocs::standin_levels()[1].texts[0];

// The level walked through by a player: each step of the road in turn, each printed as the
// world stands at its end; a step that does not come about within its frames ends the walk.
// `at_checkpoint` runs once the checkpoint is reached; `to_the_end` walks on to the level's end.
// The window: half the headless screen on each side, which the software driver fills four times
// as fast.
constexpr int WINDOW_W = SCREEN_W / 2, WINDOW_H = SCREEN_H / 2;

// `Driver::into_play` with its taps in the middle of the window.
bool into_play_in_window(Driver& d, int limit = 40000, int settle = 200) {
    std::string taps;
    for (int f = 500; f < limit; f += 500)
        taps += (taps.empty() ? "" : ",") + std::to_string(f) + ":" + std::to_string(WINDOW_W / 2) + ":" +
                std::to_string(WINDOW_H / 2);
    setenv("CV_CLICKS", taps.c_str(), 1);
    while (d.frame < limit && !(d.world() && d.mode() == PLAYING)) d.step();
    levelplay::end_script("CV_CLICKS");
    if (!(d.world() && d.mode() == PLAYING)) return false;
    d.steps(settle);
    return true;
}

// A run in a window keeps the window's size (`headless` false).
void walk_the_road(Driver& d, const std::string& data, const std::function<void()>& at_checkpoint = nullptr,
                   bool to_the_end = true, bool headless = true,
                   const std::function<void()>& each_end_frame = nullptr) {
    if (!(headless ? d.into_play() : into_play_in_window(d))) {
        std::printf("[not in play] world %u mode %d frame %d size %d %d\n", d.world(), d.mode(), d.frame, g_w,
                    g_h);
        print_states("states");
        return;
    }
    const u32 world = d.world();
    if (headless) front_set_drawable(SCREEN_W, SCREEN_H, SCREEN_W, SCREEN_H);
    const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
    if (!lever || !door) return;
    const TapSwitch& sw = ref<TapSwitch>(lever);
    const LockableDoor& dr = ref<LockableDoor>(door);
    GameWorld& g = ref<GameWorld>(world);
    auto where = [&](const char* tag) {
        const At a = player_position(world);
        std::printf("[%s] frame %d player %.3f %.3f %.3f switch %d door %d locked %d checkpoint %s ended %d\n", tag,
                    d.frame, a.x, a.y, a.z, sw.base.state, dr.state, dr.locked, checkpoint_of(world).c_str(),
                    g.levelEnded);
    };
    // Walks (W held) until `done`, at most `limit` frames; false when it did not come.
    auto walk_until = [&](const std::function<bool()>& done, int limit) {
        pc_key_event(SDL_SCANCODE_W, true);
        for (int i = 0; i < limit && !done(); i++) road_frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        road_frame(d);
        return done();
    };

    // Face down the hall.
    for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) road_frame(d, 1);
    for (int i = 0; i < 30; i++) road_frame(d);
    where("faced");

    // 1. Down the hall into the checkpoint zone, before the switch: the chain advances and the game
    // is stored.
    const std::string before = read_file(progress_file(data));
    std::printf("[progress before] %zu bytes\n", before.size());
    if (!walk_until([&] { return checkpoint_of(world) == sl::CHECKPOINT; }, 60000))
        return where("no checkpoint");
    where("checkpoint");
    for (int i = 0; i < 200; i++) road_frame(d);
    const std::string after = read_file(progress_file(data));
    std::printf("[progress after] %zu bytes anew %d names checkpoint %d\n", after.size(), after != before,
                holds_name(after, sl::CHECKPOINT));
    if (at_checkpoint) at_checkpoint();
    if (!to_the_end) return;

    // 2. The switch's marker shows once the player is near: a tap on it activates the switch,
    // whose link unlocks the door.
    if (!walk_until([&] { return marker_of(lever).shown; }, 100000)) return where("no switch marker");
    for (int i = 0; i < 30; i++) road_frame(d);
    const Marker ms = marker_of(lever);
    std::printf("[switch marker] %d %d\n", ms.x, ms.y);
    tap(d, ms.x, ms.y);
    for (int i = 0; i < 200; i++) road_frame(d);
    where("switch tapped");

    // 3. Walking on, the door's panel shows; a tap on its marker opens it.
    if (!walk_until([&] { return dr.state == 2 && marker_of(door).shown; }, 100000)) return where("no door panel");
    for (int i = 0; i < 30; i++) road_frame(d);
    // The closed door's leaf holds the player back: walking on, the player comes to a stop before
    // the doorway and stays there while the key is held (still for as long on the world's clock at
    // any frame length). A creature the spawner has let out meanwhile is taken out of the level
    // first: through the gap beside the door it would reach the player standing there and end the
    // road (the fight has tests of its own).
    take_out_of_level(world, sl::TYPE_CREATURE);
    {
        constexpr s32 STILL_MS = 4000;
        float last = player_position(world).z;
        s32 moved_at = g.elapsedTime;
        pc_key_event(SDL_SCANCODE_W, true);
        for (int i = 0; i < 60000 && g.elapsedTime - moved_at < STILL_MS; i++) {
            road_frame(d);
            const float z = player_position(world).z;
            if (z < last - 1e-5f) moved_at = g.elapsedTime;
            last = std::min(last, z);
        }
        pc_key_event(SDL_SCANCODE_W, false);
        for (int i = 0; i < 30; i++) road_frame(d);
        where("held by the door");
        const Marker m = marker_of(door);
        std::printf("[door marker at the leaf] %d %d %d\n", m.shown, m.x, m.y);
    }
    const Marker md = marker_of(door);
    std::printf("[door marker] %d %d\n", md.x, md.y);
    where("door panel");
    tap(d, md.x, md.y);
    for (int i = 0; i < 5000 && dr.state != 5; i++) road_frame(d);
    where("door tapped");

    // 4. Through the doorway into the yard.
    const float doorway = float(sl::DOORWAY.z0);
    if (!walk_until([&] { return player_position(world).z < doorway - 0.5f; }, 60000)) return where("held at the door");
    where("through the doorway");
    // The creature the spawner has let out by now is taken out of the level: standing near the
    // doorway it would hold the door open behind the player, and its blows would end the player on
    // the way (the fight has tests of its own).
    take_out_of_level(world, sl::TYPE_CREATURE);

    // 5. On into the end zone: the level ends; with the player alive it is completed, and the game
    // goes on to the next level: its loading screen waits for a tap, then the next level is played.
    if (!walk_until([&] { return g.levelEnded != 0; }, 120000)) return where("no end");
    where("ended");
    const std::string first_level = narrow(world + WORLD_LEVEL_NAME);
    auto next_played = [&] {
        const u32 w = d.world();
        return w && d.mode() == PLAYING && narrow(w + WORLD_LEVEL_NAME) != first_level;
    };
    const int tap_x = (headless ? SCREEN_W : WINDOW_W) / 2, tap_y = (headless ? SCREEN_H : WINDOW_H) / 2;
    std::string taps;
    for (int f = d.frame + 500; f < d.frame + 40000; f += 500)
        taps += (taps.empty() ? "" : ",") + std::to_string(f) + ":" + std::to_string(tap_x) + ":" +
                std::to_string(tap_y);
    setenv("CV_CLICKS", taps.c_str(), 1);
    s32 last_mode = -2;
    std::string modes;
    for (int i = 0; i < 40000 && !next_played(); i++) {
        road_frame(d);
        if (each_end_frame) each_end_frame();
        if (d.mode() != last_mode) {
            last_mode = d.mode();
            modes += " " + std::to_string(last_mode);
            std::printf("[mode %d] frame %d\n", last_mode, d.frame);
            print_states("states");
        }
    }
    // A few frames of the next level in play.
    for (int i = 0; i < 300 && next_played(); i++) {
        road_frame(d);
        if (each_end_frame) each_end_frame();
    }
    end_script("CV_CLICKS");
    std::printf("[outcome]%s\n", modes.c_str());
    std::printf("[next] %s\n", next_played() ? narrow(d.world() + WORLD_LEVEL_NAME).c_str() : "none");
    const std::string stored = read_file(progress_file(data));
    std::printf("[progress at the next] %zu bytes names next %d checkpoint %d\n", stored.size(),
                holds_name(stored, kNextLevel), holds_name(stored, sl::CHECKPOINT));
}

// A step's line "[tag] frame F player X Y Z switch S door D locked L checkpoint NAME ended E".
struct Step {
    bool found = false;
    int frame = 0;
    At at{};
    int lever = -1, door = -1, locked = -1, ended = -1;
    std::string checkpoint;
};
Step step_of(const std::string& out, const std::string& tag) {
    Step s;
    const size_t at = out.find("[" + tag + "] frame ");
    if (at == std::string::npos) return s;
    char name[64] = {};
    s.found = std::sscanf(out.c_str() + at + tag.size() + 3,
                          "frame %d player %f %f %f switch %d door %d locked %d checkpoint %63s ended %d", &s.frame,
                          &s.at.x, &s.at.y, &s.at.z, &s.lever, &s.door, &s.locked, name, &s.ended) == 9;
    s.checkpoint = name;
    return s;
}

// The door's states this walk passes through.
constexpr int DOOR_CLOSED = 0, DOOR_PANEL_SHOWN = 2, DOOR_OPEN = 5, DOOR_CLOSING = 6;

// The walk through the level, step by step: down the hall the player walks into the checkpoint
// zone, where the chain reaches the checkpoint and the slot's progress file is written anew with
// the checkpoint's name; the switch's marker shows near the switch and a tap on it activates the
// switch, whose link unlocks the door; near the door its panel shows and the closed door holds the
// player back before the doorway; a tap on the door's marker opens it and the player walks through
// the doorway (the leaf no longer blocks); on in the end zone the level ends and, after the end delay, the
// level is completed (the player is alive): the play state fades out into the next level's loading screen,
// whose tap starts the next level, and the stored game names the next level. The same at a short and
// at a device-like step of the game clock.
TEST(PackLevelRoad, TheLevelIsWalkedThroughFromTheSwitchToTheEnd) {
    for (const int step : {2, 16}) {
        SCOPED_TRACE("a step of " + std::to_string(step) + " ms");
        cvtest::TempDir dir;
        const std::string data = dir.file("userdata");
        const cvtest::RunResult r = play_driven(data, [&](Driver& d) { walk_the_road(d, data); },
                                                {{"CV_FIXED_STEP_MS", std::to_string(step)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;

        const Step faced = step_of(r.out, "faced");
        ASSERT_TRUE(faced.found) << r.out;
        EXPECT_EQ(faced.lever, 0);
        EXPECT_EQ(faced.locked, 1) << "the door starts locked";
        EXPECT_EQ(faced.checkpoint, sl::START_CHECKPOINT);

        // The checkpoint reached by walking into its zone, before the switch, and the game stored.
        const Step cp = step_of(r.out, "checkpoint");
        ASSERT_TRUE(cp.found) << r.out;
        EXPECT_EQ(cp.checkpoint, sl::CHECKPOINT);
        EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({cp.at.x, cp.at.y, cp.at.z})) << r.out;
        EXPECT_GT(cp.at.z, float(sl::SWITCH.z)) << "the zone lies before the switch";
        EXPECT_NE(r.out.find("anew 1 names checkpoint 1\n"), std::string::npos) << r.out;
        EXPECT_EQ(cp.ended, 0);

        // 2. The switch: its marker on the screen, the tap activating it and unlocking the door.
        int mx = -1, my = -1;
        const size_t marker = r.out.find("[switch marker] ");
        ASSERT_NE(marker, std::string::npos) << r.out;
        ASSERT_EQ(std::sscanf(r.out.c_str() + marker + 16, "%d %d", &mx, &my), 2);
        EXPECT_TRUE(mx >= 0 && mx < SCREEN_W && my >= 0 && my < SCREEN_H) << mx << "," << my;
        const Step tapped = step_of(r.out, "switch tapped");
        ASSERT_TRUE(tapped.found) << r.out;
        EXPECT_EQ(tapped.lever, 1) << "the tap activated the switch";
        EXPECT_EQ(tapped.locked, 0) << "the switch's link unlocked the door";
        EXPECT_GT(tapped.at.z, float(sl::SWITCH.z)) << "tapped from the hall, before the switch";

        // 3. The door: its panel near it, the closed leaf holding the player before the doorway, the
        // tap opening it.
        const Step held = step_of(r.out, "held by the door");
        ASSERT_TRUE(held.found) << r.out;
        EXPECT_EQ(held.door, DOOR_PANEL_SHOWN);
        EXPECT_GT(held.at.z, float(sl::DOOR.z)) << "the closed door let the player through\n" << r.out;
        EXPECT_LT(held.at.z, float(sl::DOOR.z) + 1.0f) << "the player stopped short of the door\n" << r.out;
        const Step opened = step_of(r.out, "door tapped");
        ASSERT_TRUE(opened.found) << r.out;
        EXPECT_EQ(opened.door, DOOR_OPEN);

        // 4. Through the doorway.
        const Step through = step_of(r.out, "through the doorway");
        ASSERT_TRUE(through.found) << r.out;
        EXPECT_LT(through.at.z, float(sl::DOORWAY.z0));
        EXPECT_GT(through.at.x, float(sl::DOORWAY.x0));
        EXPECT_LT(through.at.x, float(sl::DOORWAY.x1));
        EXPECT_EQ(through.checkpoint, sl::CHECKPOINT) << "the checkpoint stays the current one";

        // 5. The end: reached in the end zone, then the result.
        const Step end = step_of(r.out, "ended");
        ASSERT_TRUE(end.found) << r.out;
        EXPECT_EQ(end.ended, 1);
        EXPECT_TRUE(sl::END_ZONE.holds({end.at.x, end.at.y, end.at.z})) << r.out;
        // The door closes behind the player once the player is out of its reach, over its closing
        // clip's second: by the end it is closing or closed.
        EXPECT_TRUE(end.door == DOOR_CLOSING || end.door == DOOR_CLOSED) << "the door stayed open behind the player: "
                                                                         << end.door;
        // The level completed: from play (2) to the completed level's fade-out (8), then the next
        // level's play state attached (0), fading in (1) and played (2); never the result (3).
        EXPECT_NE(r.out.find("[outcome] 2 8 0 1 2\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("[next] " + kNextLevel + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("names next 1 "), std::string::npos) << "the stored game names the next level\n"
                                                                  << r.out;
    }
}

// ---- the end as the window shows it ----

// A frame with less than this share of its pixels drawn is black; a frame of the first level in
// play draws at least the second share (its floor, walls and models fill the view); the next
// level's stand-in scene is one coloured cube, which fills at least the third.
constexpr float kBlack = 0.001f, kLevelShown = 0.6f, kCubeShown = 0.05f;
// The most frames of black in a row the end may show: a second's worth (500 frames on the fixed
// clock) and some. The completed level's fade-out dims the level without reaching black; the black
// is the loading screen's first frames, which last until the next level's loader thread is done.
// That thread runs at the machine's speed, not on the game clock, so the run of black frames
// printed is the one count of this test that differs between builds and loads (5 in the release
// build here, 6 or 7 in the sanitizer build): it is held to a bound rather than to a number.
constexpr int kEndBlackFrames = 600;

// The share of the frame just drawn whose pixels are not the clear colour (black).
float drawn_share() {
    std::vector<uint8_t> rgb(size_t(g_w) * size_t(g_h) * 3);
    dgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    dgl_glReadPixels(0, 0, g_w, g_h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    size_t drawn = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) drawn += (rgb[i] | rgb[i + 1] | rgb[i + 2]) > 4;
    return float(drawn) / float(size_t(g_w) * size_t(g_h));
}

// The frames from the level's end on, by phase: "ended" (the end delay), "completed" (the fade-out
// of the completed level), "loading" (the next level's loading screen, the new play state waiting
// for it), "fading_in" and "next" (the next level). Each phase's frames and least and most drawn
// shares, the longest run of black frames, and screenshots of each phase's first frame and of its
// 250th ("TAG_PHASE_N.ppm" in `dir`).
struct EndWatch {
    std::string dir;
    struct Phase {
        int frames = 0;
        float least = 2, most = -1;
    };
    std::map<std::string, Phase> phases;
    std::string order;
    int run = 0, longest = 0;
    bool completed = false;

    std::string phase(Driver& d) {
        switch (d.mode()) {
            case 8:
                completed = true;
                return "completed";
            case 0:
                return "loading";
            case 1:
                return "fading_in";
            case PLAYING:
                return completed ? "next" : "ended";
            default:
                return "mode_" + std::to_string(d.mode());
        }
    }
    void frame(Driver& d) {
        const float share = drawn_share();
        run = share < kBlack ? run + 1 : 0;
        longest = std::max(longest, run);
        const std::string name = phase(d);
        Phase& ph = phases[name];
        if (!ph.frames) order += " " + name;
        if (ph.frames == 0 || ph.frames == 250)
            sdl_shot((dir + "/end_" + name + "_" + std::to_string(ph.frames) + ".ppm").c_str());
        ph.frames++;
        ph.least = std::min(ph.least, share), ph.most = std::max(ph.most, share);
    }
    void print() const {
        std::printf("[end watch] %d\n[end phases]%s\n", longest, order.c_str());
        for (const auto& [name, ph] : phases)
            std::printf("[end phase %s] %d %.3f %.3f\n", name.c_str(), ph.frames, ph.least, ph.most);
    }
};

struct Shown {
    int frames = 0;
    float least = -1, most = -1;
};
Shown shown(const std::string& out, const std::string& phase) {
    Shown s;
    const std::string tag = "[end phase " + phase + "] ";
    const size_t at = out.find(tag);
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at + tag.size(), "%d %f %f", &s.frames, &s.least, &s.most);
    return s;
}

// The level walked through to its end in a window, every input the front end's keys and taps:
// the level completed fades out to black, the next level's loading screen comes up with its text
// and a tap on it, and the next level fades in and is played. Black only for the fade and the
// loading screen's first frames; the result screen never shows.
TEST(PackLevelRoad, ACompletedLevelFadesIntoTheNextLevelInAWindow) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1280x720x24"));
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const Env window = {{"DISPLAY", xvfb.display()},
                        {"CV_WINDOW", "1"},
                        {"SDL_VIDEODRIVER", "x11"},
                        {"CV_WIDTH", std::to_string(WINDOW_W)},
                        {"CV_HEIGHT", std::to_string(WINDOW_H)}};
    // The run as `play_driven` makes it, drawing into the window rather than into a GL log.
    const cvtest::RunResult r = cvtest::run_in_child(
        [&] {
            set_run_environment("create,surface", data, window);
            unsetenv("CV_GLLOG");
            cvtest::load_standin();
            on_game_stack([&] {
                run_after_load();
                Driver d;
                g_in_window = true;
                EndWatch w;
                w.dir = dir.path();
                walk_the_road(d, data, nullptr, true, false, [&] { w.frame(d); });
                w.print();
            });
            std::fflush(stdout);
        },
        CHILD_SECONDS);
    ASSERT_EQ(r.status, 0) << r.err;
    if (const size_t at = r.out.find("[not in play]"); at != std::string::npos)
        FAIL() << r.out.substr(at, 400);
    mkdir(CV_ARTEFACT_DIR, 0755);
    for (const char* shot :
         {"completed_0", "completed_250", "loading_0", "loading_250", "fading_in_250", "next_250"}) {
        const std::string bytes = read_file(dir.path() + "/end_" + shot + ".ppm");
        if (!bytes.empty())
            std::ofstream(std::string(CV_ARTEFACT_DIR) + "/pack_level_road_end_" + shot + ".ppm",
                          std::ios::binary)
                << bytes;
    }
    std::string lines;
    for (const char* tag :
         {"[not in play]", "[faced] ", "[checkpoint] ", "[ended] ", "[outcome]", "[next] ", "[end "})
        for (size_t at = r.out.find(tag); at != std::string::npos; at = r.out.find(tag, at + 1))
            lines += r.out.substr(at, r.out.find('\n', at) - at) + "\n";
    std::printf("%s", lines.c_str());
    EXPECT_NE(r.out.find("[outcome] 2 8 0 1 2\n"), std::string::npos) << lines;
    EXPECT_NE(r.out.find("[next] " + kNextLevel + "\n"), std::string::npos) << lines;
    EXPECT_NE(r.out.find("[end phases] ended completed loading fading_in next\n"), std::string::npos)
        << lines;
    const Shown ended = shown(r.out, "ended"), completed = shown(r.out, "completed"),
                loading = shown(r.out, "loading"), next = shown(r.out, "next");
    EXPECT_GT(ended.least, kLevelShown) << "the level in view until its fade-out\n" << lines;
    EXPECT_GT(completed.most, kLevelShown) << "the fade-out starts from the level\n" << lines;
    EXPECT_GT(loading.frames, 0) << lines;
    EXPECT_GT(loading.most, kBlack) << "the loading screen shows its text\n" << lines;
    EXPECT_GT(next.frames, 0) << lines;
    EXPECT_GT(next.least, kCubeShown) << "the next level in view\n" << lines;
    int longest = -1;
    const size_t at = r.out.find("[end watch] ");
    if (at != std::string::npos) std::sscanf(r.out.c_str() + at + 12, "%d", &longest);
    EXPECT_GE(longest, 0) << lines;
    EXPECT_LE(longest, kEndBlackFrames) << lines;
}

}  // namespace
