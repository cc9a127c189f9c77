// A person's input to the level in a window under Xvfb: every key, mouse button and mouse motion
// is an SDL event pushed into SDL's queue and taken from it by the frame loop's own event dispatch
// and device input, frame by frame in a child. Tests read the world only to decide when to stop
// and to print what happened; they never steer the game.
#pragma once

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "frame_loop.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "front/screenshot.h"
#include "game/gamedata/profile_layout.h"
#include "game/screens/interlude_state.h"
#include "gl/gl_shim.h"
#include "level_play.h"
#include "level_road.h"
#include "x11_close_window.h"
#include "xvfb.h"

namespace personinput {

using levelplay::Driver;
namespace sl = standin_level;

inline void push(SDL_Event& e) {
    if (SDL_PushEvent(&e) < 0) std::printf("[push failed] %s\n", SDL_GetError());
}
inline void key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    push(e);
}
inline void button(int x, int y, bool down, Uint8 which = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
}
// A relative mouse motion (as SDL reports it while the mouse is captured).
inline void motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    push(e);
}

// One frame as the window's frame loop plays it: the frame's SDL events through its dispatch,
// the device input they leave (movement and look fingers), then the update and the draw.
inline void frame(Driver& d) {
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
// `n` frames of play. A paused frame (the window without its focus, which the X server may take
// away and give back at any moment) is not played, so it does not count.
inline void frames(Driver& d, int n) {
    const int until = d.frame + n;
    for (int paused = 0; d.frame < until && paused < 2000;) {
        const int before = d.frame;
        frame(d);
        paused = d.frame == before ? paused + 1 : 0;
    }
}
// The steps a person's window road is made of, frame by frame.
struct Steps {
    Driver& d;

    // "[stopped] WHY at frame F"; false, for the road's early return.
    bool stop(const char* why) const {
        std::printf("[stopped] %s at frame %d\n", why, d.frame);
        return false;
    }
    // Frames until `done`, at most `limit`.
    bool wait(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit && !done(); i++) frame(d);
        return done();
    }
    // W held until `done`, at most `limit` frames.
    bool walk(const std::function<bool()>& done, int limit = 40000) {
        key(SDL_SCANCODE_W, true);
        const bool ok = wait(done, limit);
        key(SDL_SCANCODE_W, false);
        frames(d, 30);
        return ok;
    }
};
// A click of a mouse button at a window point: pressed, two frames, released.
inline void click(Driver& d, int x, int y, Uint8 which = SDL_BUTTON_LEFT) {
    button(x, y, true, which);
    frames(d, 2);
    button(x, y, false, which);
    frame(d);
}
// A key pressed for two frames.
inline void press(Driver& d, SDL_Scancode code) {
    key(code, true);
    frames(d, 2);
    key(code, false);
    frame(d);
}

// Whether a state with that table is on the state stack.
inline bool on_stack(const u32* vtable) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    if (!app) return false;
    const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
    for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
        if (const u32 state = ref<SharedPtr>(a).obj; state && ref<u32>(state) == gaddr(vtable)) return true;
    return false;
}

inline bool interlude_shown() { return on_stack(vt_InterludeState); }

// Clicks in the middle of the window every 500 frames until the level fades in (the start's
// panels and the loading screen each wait for one), then one more (the choice overlay over the
// fade-in) and no further (a click on the play screen is a tap on the fire area); then `settle`
// frames of play.
inline bool into_play(Driver& d, int settle = 200, int limit = 40000) {
    int fade_from = -1, clicked_at = -1;
    bool last = false;
    while (d.frame < limit && !(d.world() && d.mode() == levelplay::PLAYING)) {
        // (A paused frame leaves the frame count where it was: one click a count.)
        if (!last && d.frame % 500 == 499 && d.frame != clicked_at) {
            clicked_at = d.frame;
            last = fade_from >= 0;
            click(d, g_w / 2, g_h / 2);
        }
        frame(d);
        if (fade_from < 0 && d.world() && d.mode() == 1) fade_from = d.frame;
    }
    std::printf("[into play] frame %d mode %d\n", d.frame, d.mode());
    if (!(d.world() && d.mode() == levelplay::PLAYING)) return false;
    frames(d, settle);
    return true;
}

struct Size {
    int w, h;
};

// The start-up in a window of `size` on the display, then `drive`: the body of a child.
// `env` goes after the window's own settings.
inline std::function<void()> window_road(const std::string& data, const std::string& display, Size size,
                                         const std::function<void(Driver&)>& drive,
                                         const levelplay::Env& env = {}) {
    return [=] {
        levelplay::Env all = {{"DISPLAY", display},
                              {"CV_WINDOW", "1"},
                              {"SDL_VIDEODRIVER", "x11"},
                              {"CV_WIDTH", std::to_string(size.w)},
                              {"CV_HEIGHT", std::to_string(size.h)}};
        all.insert(all.end(), env.begin(), env.end());
        levelplay::set_run_environment("create,surface", data, all);
        unsetenv("CV_GLLOG");
        cvtest::load_standin();
        levelplay::on_game_stack([&] {
            run_after_load();
            Driver d;
            drive(d);
        });
        std::fflush(stdout);
    };
}

// The start-up in a window of `size` on the display, in a child, then `drive`.
inline cvtest::RunResult play_in_window(const std::string& data, const std::string& display, Size size,
                                        const std::function<void(Driver&)>& drive,
                                        const levelplay::Env& env = {}) {
    return cvtest::run_in_child(window_road(data, display, size, drive, env), levelplay::CHILD_SECONDS);
}

inline std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The share of a screenshot's pixels that are not the clear colour (black) behind the level, or
// -1 when the file is not a screenshot of the window's size.
inline float drawn_share(const std::string& ppm, Size size) {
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

// The frame just drawn, as rows of RGB from the bottom up.
inline std::vector<uint8_t> frame_pixels() {
    std::vector<uint8_t> rgb(size_t(g_w) * size_t(g_h) * 3);
    dgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    dgl_glReadPixels(0, 0, g_w, g_h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}
// The share of the frame just drawn whose pixels are not the clear colour (black).
inline float frame_share() {
    const std::vector<uint8_t> rgb = frame_pixels();
    size_t drawn = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) drawn += (rgb[i] | rgb[i + 1] | rgb[i + 2]) > 4;
    return float(drawn) / float(size_t(g_w) * size_t(g_h));
}

// The screenshot of the frame just drawn, kept as the artefact "<prefix>_<tag>_<w>x<h>.ppm"; its
// drawn share printed as "[shot TAG] SHARE".
inline void shot(const std::string& dir, const std::string& prefix, const std::string& tag, Size size) {
    const std::string path = dir + "/" + tag + ".ppm";
    sdl_shot(path.c_str());
    mkdir(CV_ARTEFACT_DIR, 0755);
    const std::string ppm = read_all(path);
    const std::string kept = std::string(CV_ARTEFACT_DIR) + "/" + prefix + "_" + tag + "_" +
                             std::to_string(size.w) + "x" + std::to_string(size.h) + ".ppm";
    std::ofstream(kept, std::ios::binary) << ppm;
    std::printf("[shot %s] %.3f\n", tag.c_str(), drawn_share(ppm, size));
}

// ---- the language ----

// The language of the profile's list at `index` (profilekeys::kLanguages' order) chosen and stored
// in the save folder `data` by a start of its own, without a window, as a player's earlier choice on
// the options page stores it; true when that start stored it. The next start plays in it.
inline bool language_chosen_before(const std::string& data, int index) {
    const cvtest::RunResult r = levelplay::play_driven(data, [index](Driver& d) {
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, g_sp0));
        // The start-up loads the profile in its first frames.
        for (int i = 0; i < 5000 && !ref<ProfileStore>(store).profileDocument.ptr.obj; i++) d.step();
        f_001bbc90(store, u32(index), 0, 0, g_sp0);
        std::printf("[language stored] %d\n", s32(lo32(f_001bb934(store, 0, 0, 0, g_sp0))));
        levelroad::exit_program();
    });
    if (r.status != 0 || r.out.find("[language stored] 1\n") == std::string::npos) {
        std::printf("[language not stored] %d\n%s%s", r.status, r.out.c_str(), r.err.c_str());
        return false;
    }
    return true;
}

// ---- the mouse look ----

// F1: the mouse captured for mouse look, or let go.
inline void toggle_mouse_look(Driver& d) {
    key(SDL_SCANCODE_F1, true);
    frame(d);
    key(SDL_SCANCODE_F1, false);
    frames(d, 5);
}
// One frame of mouse look: the mouse moved `dx` pixels.
inline void look(Driver& d, int dx) {
    if (dx) motion(dx, 0);
    frame(d);
}

// Turns the player by mouse look (captured) until it faces the point, as a person does: a small
// motion shows how far a pixel turns, then the motion that brings the point ahead; the drag goes at
// least a tap's slop, so that its end is not taken for a tap.
inline bool turn_toward(Driver& d, const sl::Point& to, float tolerance = 0.03f) {
    using levelroad::bearing;
    using levelroad::wrapped;
    const u32 world = d.world();
    constexpr int TAP_SLOP = 16, STEP = 40, REACH = 400;
    for (int attempt = 0; attempt < 12; attempt++) {
        const float before = bearing(world, to);
        if (std::fabs(before) < tolerance) return true;
        look(d, 1);
        const float step = wrapped(bearing(world, to) - before);
        if (std::fabs(step) < 1e-4f) {
            frames(d, 40);
            continue;
        }
        const int best = levelroad::further_pixels(bearing(world, to), step, -REACH, REACH, TAP_SLOP);
        for (int left = best; left != 0;) {
            const int n = std::clamp(left, -STEP, STEP);
            look(d, n);
            left -= n;
        }
        frames(d, 11);
    }
    return std::fabs(bearing(world, to)) < tolerance;
}

// A click on a hotspot's marker where the HUD puts it, once it is shown.
inline bool click_marker(Driver& d, u32 hotspot, int limit = 600) {
    for (int i = 0; i < limit && !levelroad::marker_of(hotspot).active; i++) frame(d);
    const levelroad::Marker m = levelroad::marker_of(hotspot);
    if (!m.active) return false;
    click(d, int(float(m.x) / g_sx), int(float(m.y) / g_sy));
    return true;
}

// ---- the front-end menu in a window ----

// A menu frame, as long as a device's (for the menu's timed moves).
inline void menu_frame(Driver& d) {
    FrameInput in;
    SDL_Event e;
    while (SDL_PollEvent(&e)) frame_dispatch(e, in);
    frame_device_input(in);
    d.device_step();
    usleep(levelroad::MENU_FRAME_US);
}
// A click on the window at a share of its width and height, in menu frames.
inline void menu_click(Driver& d, float ax, float ay) {
    const int x = int(ax * float(g_w) / g_sx), y = int(ay * float(g_h) / g_sy);
    button(x, y, true);
    menu_frame(d);
    menu_frame(d);
    button(x, y, false);
    menu_frame(d);
}
// Clicks at the share every `every` frames until `done`; false when it did not come.
inline bool menu_click_until(Driver& d, float ax, float ay, const std::function<bool()>& done,
                             int every = 120, int limit = 4000) {
    for (int i = 0; i < limit; i++) {
        if (done()) return true;
        if (i % every == 0) menu_click(d, ax, ay);
        menu_frame(d);
    }
    return done();
}
inline void menu_frames(Driver& d, int n) {
    for (int i = 0; i < n; i++) menu_frame(d);
}
struct Share {
    float ax, ay;
};
// A button of the pack's menu as a share of the screen.
inline Share menu_share(const char16_t* layout, const char16_t* name) {
    for (const standin_menu::Page& p : standin_menu::pages())
        for (const standin_menu::Button& b : p.buttons)
            if (p.layout == standin_assets::narrow(layout) && std::u16string(b.name) == name)
                return {b.ax, b.ay};
    return {0, 0};
}
// The main menu -> play -> slot 0 -> play, by clicks on the buttons where the pack's layouts put
// them: the page the slot leads to, or a negative step.
inline s32 open_slot0_in_window(Driver& d) {
    using namespace MenuNames;
    using levelroad::front_end;
    using levelroad::menu_page;
    // The splash's waiting panel takes a click away from the buttons.
    if (!menu_click_until(
            d, 0.25f, 0.25f, [] { return menu_page() == levelroad::PAGE_MAIN; }, 200))
        return -1;
    menu_frames(d, 120);
    const Share play = menu_share(kMainMenuLayout, kMainPlay), slot = menu_share(kSlotsLayout, kSlot0),
                go = menu_share(kSlotsLayout, kSlotPlay);
    if (!menu_click_until(d, play.ax, play.ay, [] { return menu_page() == levelroad::PAGE_SLOTS; }))
        return -2;
    menu_frames(d, 120);
    const u32 s = front_end();
    if (!menu_click_until(d, slot.ax, slot.ay, [&] { return ref<s32>(s + FrontEnd::Slot) == 0; })) return -3;
    menu_frames(d, 60);
    if (!menu_click_until(d, go.ax, go.ay, [] { return menu_page() != levelroad::PAGE_SLOTS; })) return -4;
    return menu_page();
}
// The choices of a new game: the first choice, then start; the page it leads to.
inline s32 start_new_game_in_window(Driver& d) {
    using namespace MenuNames;
    menu_frames(d, 120);
    const Share first = menu_share(kChoicesLayout, kChoice0),
                start = menu_share(kChoicesLayout, kChoiceStart);
    menu_click(d, first.ax, first.ay);
    menu_frames(d, 120);
    menu_click_until(d, start.ax, start.ay, [] { return levelroad::menu_page() != levelroad::PAGE_CHOICES; });
    return levelroad::menu_page();
}

// The window closed: the frame loop takes the quit event as its end (the app paused, the sound
// stopped); false when the event did not come through.
inline bool close_window() {
    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q);
    FrameInput in;
    SDL_Event e;
    bool quit = false;
    while (!quit && SDL_PollEvent(&e)) quit = !frame_dispatch(e, in);
    if (quit) levelroad::exit_program();
    return quit;
}

// The window's close button, as the window manager answers a click on it: its WM_DELETE_WINDOW
// message to the window, whose events the frame loop's dispatch then takes (for up to a second)
// until it ends the loop; true when it did (the program then ends).
inline bool close_window_by_its_button() {
    const char* display = std::getenv("DISPLAY");
    if (!display || x11_close_windows(display) == 0) return false;
    FrameInput in;
    SDL_Event e;
    for (int i = 0; i < 500; i++) {
        SDL_PumpEvents();
        while (SDL_PollEvent(&e))
            if (!frame_dispatch(e, in)) {
                levelroad::exit_program();
                return true;
            }
        SDL_Delay(2);
    }
    return false;
}

}  // namespace personinput
