// A person's input to the level in a window under Xvfb: every key, mouse button and mouse motion
// is an SDL event pushed into SDL's queue and taken from it by the frame loop's own event dispatch
// and device input, frame by frame in a child. Tests read the world only to decide when to stop
// and to print what happened; they never steer the game.
#pragma once

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "frame_loop.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/screenshot.h"
#include "level_play.h"
#include "xvfb.h"

namespace personinput {

using levelplay::Driver;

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
inline void frames(Driver& d, int n) {
    for (int i = 0; i < n; i++) frame(d);
}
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

// Clicks in the middle of the window every 500 frames until the level fades in (the start's
// panels and the loading screen each wait for one), then one more (the choice overlay over the
// fade-in) and no further (a click on the play screen is a tap on the fire area); then `settle`
// frames of play.
inline bool into_play(Driver& d, int settle = 200, int limit = 40000) {
    int fade_from = -1;
    bool last = false;
    while (d.frame < limit && !(d.world() && d.mode() == levelplay::PLAYING)) {
        if (!last && d.frame % 500 == 499) {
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

// The start-up in a window of `size` on the display, in a child, then `drive`.
inline cvtest::RunResult play_in_window(const std::string& data, const std::string& display, Size size,
                                        const std::function<void(Driver&)>& drive) {
    return cvtest::run_in_child(
        [&] {
            levelplay::set_run_environment("create,surface", data,
                                           {{"DISPLAY", display},
                                            {"CV_WINDOW", "1"},
                                            {"SDL_VIDEODRIVER", "x11"},
                                            {"CV_WIDTH", std::to_string(size.w)},
                                            {"CV_HEIGHT", std::to_string(size.h)}});
            unsetenv("CV_GLLOG");
            cvtest::load_standin();
            levelplay::on_game_stack([&] {
                run_after_load();
                Driver d;
                drive(d);
            });
            std::fflush(stdout);
        },
        levelplay::CHILD_SECONDS);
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

}  // namespace personinput
