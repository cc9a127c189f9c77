// The SDL window and its OpenGL context: SDL start-up, direct touch hints, the scripted
// virtual controller, connected controllers, the GL 2.1 window, the desktop entry points and
// the drawable size the rest of the system treats as the screen.
#include "front_sdl.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controller.h"
#include "gl/gl_shim.h"
#include "host.h"
#include "run_end.h"
#include "settings.h"
#include "touch.h"
#include "window_name_x11.h"
#include "window_view.h"
#include "x11_errors.h"

SDL_Window* g_win;
int32_t g_w, g_h;
float g_sx = 1.0f, g_sy = 1.0f;
SDL_Joystick* test_pad;

namespace {

SDL_GLContext g_context;

constexpr int VIRTUAL_AXES = 6, VIRTUAL_BUTTONS = 21;

bool controller_scripts_set() {
    return setting_text("CV_CONTROLLER_AXES", nullptr) || setting_text("CV_CONTROLLER_BUTTONS", nullptr) ||
           setting_text("CV_CONTROLLER_TRIGGERS", nullptr);
}

void open_virtual_controller() {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, VIRTUAL_AXES, VIRTUAL_BUTTONS, 0);
    SDL_Joystick* j = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!j) {
        std::fprintf(stderr, "[INPUT_SCRIPT_ERROR] virtual controller: %s\n", SDL_GetError());
        return;
    }
    test_pad = j;
    SDL_JoystickSetVirtualAxis(j, 4, -32768);
    SDL_JoystickSetVirtualAxis(j, 5, -32768);
}

void print_touch_lines() {
    std::fprintf(stderr,
                 "[LINUX_TOUCH] direct SDL multi-touch enabled; drawable=%dx%d; synthetic mouse disabled\n",
                 g_w, g_h);
    TouchScale t = reanimated_touch_scale(setting_text("CV_REANIMATED_TOUCH", nullptr), cv_touch_output_h);
    std::fprintf(stderr,
                 "[REANIMATED_TOUCH] enabled=%d base720p=%g oldtap=10 expanded=%u olddouble=30 expanded=%u "
                 "drawable-height=%u\n",
                 t.factor > 1.0f ? 1 : 0, t.factor, t.tap, t.double_, cv_touch_output_h);
}

// Where the caller takes why the window did not open, null when it is said here.
std::string* g_why_not;

// A window that cannot open leaves the run headless, as on a device without a surface, unless
// the caller takes why.
int window_not_opened(const char* why) {
    if (g_why_not)
        *g_why_not = why;
    else
        std::fprintf(stderr, "[WINDOW] %s: the run goes on headless\n", why);
    return 0;
}

void* no_entry_point(const char*) { return nullptr; }

// The window was made, its GL context not (or not one the driver draws with): both are closed
// (the display's errors of closing them caught too) and every desktop entry point is left null.
int window_and_context_not_made(const std::string& why) {
    x11_errors_trap();
    if (g_context) SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
    gl_load_entry_points(no_entry_point);
    SDL_Window* w = g_win;
    g_win = nullptr;
    x11_errors_release(w);
    SDL_DestroyWindow(w);
    return window_not_opened(why.c_str());
}

// An SDL video driver that shows windows to nobody is not asked for one: without a display
// server to talk to (and no driver named by the user) the window cannot be seen.
bool no_display() {
    return !setting_text("DISPLAY", nullptr) && !setting_text("WAYLAND_DISPLAY", nullptr) &&
           !setting_text("SDL_VIDEODRIVER", nullptr);
}

// The display the run is given, for the messages.
std::string display_name() {
    const char* x = setting_text("DISPLAY", nullptr);
    const char* wayland = setting_text("WAYLAND_DISPLAY", nullptr);
    if (x && wayland) return std::string("DISPLAY=") + x + " or WAYLAND_DISPLAY=" + wayland;
    return x ? std::string("DISPLAY=") + x : std::string("WAYLAND_DISPLAY=") + wayland;
}

// Unless the user names SDL's video driver, SDL is offered only the drivers of the displays the
// environment names: a display that cannot be reached then fails the start of SDL's video rather
// than leave the run to a driver that draws for nobody (and to the messages of the others).
void choose_video_driver() {
    if (setting_text("SDL_VIDEODRIVER", nullptr)) {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);  // the user's, not an earlier start's
        return;
    }
    const bool x = setting_text("DISPLAY", nullptr), wayland = setting_text("WAYLAND_DISPLAY", nullptr);
    // Over an empty SDL_VIDEODRIVER too, which SDL would read as "any driver".
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER,
                            x && wayland ? "x11,wayland"
                            : x          ? "x11"
                                         : "wayland",
                            SDL_HINT_OVERRIDE);
}

void sdl_log_line(void*, int, SDL_LogPriority, const char* message) {
    std::fprintf(trace_f ? trace_f : stderr, "[SDL] %s\n", message);
}

}  // namespace

// A window larger than the display (or than the renderer's largest viewport) would be drawn
// for nobody at great cost: each side too long is cut to the limit, with a line that says so.
bool fit_window(int& width, int& height, int limit_w, int limit_h, const char* what) {
    if (limit_w <= 0 || limit_h <= 0 || (width <= limit_w && height <= limit_h)) return false;
    const int w = std::min(width, limit_w), h = std::min(height, limit_h);
    std::fprintf(stderr, "[WINDOW] %dx%d is larger than %s (%dx%d): the window opens at %dx%d\n", width,
                 height, what, limit_w, limit_h, w, h);
    width = w;
    height = h;
    return true;
}

namespace {

// The window title is UTF-8, which SDL's X11 driver passes on only while the C library's
// character type is a UTF-8 one: the title is set under C.UTF-8 and the process's own setting
// is put back. The driver's WM_NAME then has that encoding's name as its type, so the name is
// written again in the types X tools read.
SDL_Window* create_window(const char* title, int width, int height, Uint32 flags) {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    SDL_Window* w =
        SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    x11_set_window_name(w, title);
    if (utf8) std::setlocale(LC_CTYPE, saved.c_str());
    return w;
}

// A new title for the window, set as the first one is.
void set_title(SDL_Window* w, const std::string& title) {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    SDL_SetWindowTitle(w, title.c_str());
    x11_set_window_name(w, title.c_str());
    if (utf8) std::setlocale(LC_CTYPE, saved.c_str());
}

std::string g_saves_shown;  // what the title says of the saves now

}  // namespace

void sdl_route_messages() { SDL_LogSetOutputFunction(sdl_log_line, nullptr); }

const char* const WINDOW_TITLE = "Corvane Mobile \xE2\x80\x94 Linux Touch";

void front_set_drawable(int dw, int dh, int ww, int wh) {
    g_w = dw;
    g_h = dh;
    cv_touch_output_w = dw > 0 ? uint32_t(dw) : 854;
    cv_touch_output_h = dh > 0 ? uint32_t(dh) : 480;
    // A window without size has no scale to give; the previous one stays.
    if (ww > 0) g_sx = float(dw) / float(ww);
    if (wh > 0) g_sy = float(dh) / float(wh);
}

TouchScale reanimated_touch_scale(const char* setting, uint32_t height) {
    float factor = 1.0f;
    if (setting && *setting && std::strcmp(setting, "0") != 0) {
        factor = float(height) / 480.0f;
        if (factor < 1.0f) factor = 1.0f;
        if (factor > 3.0f) factor = 3.0f;
    }
    return {factor, unsigned(10.0f * factor + 0.5f), unsigned(30.0f * factor + 0.5f)};
}

int sdl_open(int width, int height, std::string* why_not) {
    g_why_not = why_not;
    bool touch = touch_enabled();
    if (touch) {
        SDL_SetHint("SDL_TOUCH_MOUSE_EVENTS", "0");
        SDL_SetHint("SDL_MOUSE_TOUCH_EVENTS", "0");
    }
    if (no_display()) return window_not_opened("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
    sdl_route_messages();
    const bool driver_named = setting_text("SDL_VIDEODRIVER", nullptr) != nullptr;
    choose_video_driver();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        const std::string why =
            driver_named ? std::string("SDL_Init failed: ") + SDL_GetError()
                         : "the display " + display_name() + " cannot be reached (" + SDL_GetError() + ")";
        return window_not_opened(why.c_str());
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        fit_window(width, height, desktop.w, desktop.h, "the display");
    if (controller_scripts_set()) open_virtual_controller();
    int joysticks = SDL_NumJoysticks();
    for (int i = 0; i < joysticks; i++) pad_open(i);

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (touch && setting_on("CV_TOUCH_FULLSCREEN")) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // SDL's X11 driver makes a GL context of its own while it makes the window; a display that
    // refuses one answers with an X error, which Xlib's handler would end the process with.
    x11_errors_trap();
    g_win = create_window(WINDOW_TITLE, width, height, flags);
    if (!g_win) {
        const std::string why = std::string("SDL_CreateWindow failed: ") + SDL_GetError();
        const std::string x_error = x11_errors_release(nullptr);
        return window_not_opened((why + (x_error.empty() ? "" : " (" + x_error + ")")).c_str());
    }
    g_context = SDL_GL_CreateContext(g_win);
    const std::string context_error =
        g_context ? "" : std::string("SDL_GL_CreateContext failed: ") + SDL_GetError();
    const char* renderer = nullptr;
    GLint viewport[2] = {0, 0};
    if (g_context) {
        SDL_GL_SetSwapInterval(setting_on("CV_NOVSYNC") ? 0 : 1);
        gl_load_entry_points(SDL_GL_GetProcAddress);
        // The first calls of the context: a context the driver cannot draw with fails here.
        if (dgl_glGetString) renderer = reinterpret_cast<const char*>(dgl_glGetString(GL_RENDERER));
        if (dgl_glGetIntegerv) dgl_glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    }
    const std::string x_error = x11_errors_release(g_win);
    // The X error names the request the display refused, which SDL's text does not.
    std::string why = x_error.empty() ? context_error : "the GL context cannot be made: " + x_error;
    if (why.empty() && dgl_glGetString && (!renderer || !*renderer))
        why = "the GL context has no renderer (glGetString(GL_RENDERER) answers nothing)";
    if (!why.empty()) return window_and_context_not_made(why);
    if (fit_window(width, height, viewport[0], viewport[1], "what the renderer draws"))
        SDL_SetWindowSize(g_win, width, height);

    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(g_win, &dw, &dh);
    SDL_GetWindowSize(g_win, &ww, &wh);
    front_set_drawable(dw, dh, ww, wh);

    std::printf("window %dx%d, GL_RENDERER=%s\n", g_w, g_h, renderer ? renderer : "?");
    if (aim_trace_on())
        std::fprintf(
            stderr, "[AIM_SURFACE] window=%dx%d drawable=%dx%d drawable-aspect=%.8g requested-window=%dx%d\n",
            ww, wh, g_w, g_h, g_h ? double(g_w) / double(g_h) : 0.0, width, height);
    if (touch) print_touch_lines();
    return 1;
}

void sdl_show_saves() {
    if (!g_win) return;
    const std::string failing = runend::failing_saves();
    if (failing == g_saves_shown) return;
    g_saves_shown = failing;
    set_title(g_win, failing.empty() ? WINDOW_TITLE : std::string(WINDOW_TITLE) + " \xE2\x80\x94 " + failing);
}

void sdl_close() {
    if (!g_win) return;
    g_saves_shown.clear();
    view_close();
    SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
    SDL_DestroyWindow(g_win);
    g_win = nullptr;
    SDL_Quit();
}
