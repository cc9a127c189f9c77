// The SDL window and its OpenGL context: the window state every input device and the
// screenshots read, and the one operation that opens the window.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "front/screen_size.h"

extern SDL_Window* g_win;
extern int32_t g_w, g_h;  // drawable size in pixels
extern float g_sx, g_sy;  // drawable pixels per window coordinate
// The scripted virtual controller, when one of the controller scripts is set.
extern SDL_Joystick* test_pad;

// The window's title (UTF-8).
extern const char* const WINDOW_TITLE;

// Starts SDL, the controllers and the window with its GL context; 1 when the window exists.
// A window that cannot open (no display, a display that cannot be reached, SDL or the GL
// context failing) is reported as a "[WINDOW]" line that says the run goes on headless, and 0
// is returned. A window larger than the display or than the renderer draws is cut to fit,
// with a "[WINDOW]" line. With `why_not`, a window that cannot open is not reported: why is
// written there for the caller to say.
int sdl_open(int width, int height, std::string* why_not = nullptr);

// While a store of the saves is failing, the window's title says so after the game's own title
// (the file and the reason, runend::failing_saves); the title is the game's own again once the
// stores succeed. Called at every frame; does nothing without a window.
void sdl_show_saves();

// SDL's own messages go to the platform-call trace when one is written, else to standard error
// as "[SDL] " lines.
void sdl_route_messages();

// Closes the window, its GL context and SDL, when the window was opened. The GL driver's own
// threads end here: one of them runs at the lowest priority, and a process that left it to the
// kernel's end of the process would keep its window on screen, and its end, until that thread
// got the processor, which on a busy machine takes seconds.
void sdl_close();

// Cuts each side of a window size that is longer than the limit to the limit, writing a "[WINDOW]"
// line that names `what` the limit is; true when the size was cut. A limit of 0 or less is no
// limit (a display or renderer that answered nothing).
bool fit_window(int& width, int& height, int limit_w, int limit_h, const char* what);

// Records a drawable size (and the window size it belongs to): g_w, g_h, the touch output
// size and the window-to-drawable scale.
void front_set_drawable(int dw, int dh, int ww, int wh);

// Touch radii scale of the game's touch code, derived from CV_REANIMATED_TOUCH and the screen
// height: factor 1 unless enabled, else height / 480 within 1 .. 3.
struct TouchScale {
    float factor;
    unsigned tap;      // 10 x factor, rounded
    unsigned double_;  // 30 x factor, rounded
};
TouchScale reanimated_touch_scale(const char* setting, uint32_t height);
