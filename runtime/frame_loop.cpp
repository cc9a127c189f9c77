// The frame loop and SDL event dispatch.
#include "frame_loop.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frame_stats.h"
#include "front/accel.h"
#include "front/controller.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "front/screenshot.h"
#include "front/touch.h"
#include "front/window_view.h"
#include "game/core/serve_lockstep.h"
#include "game/screens/play_focus.h"
#include "game_clock.h"
#include "host.h"
#include "input_recording.h"
#include "jvm/audio_track.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"
#include "natives.h"
#include "run_end.h"
#include "scripted_input.h"
#include "settings.h"
#include "stop_signals.h"

namespace {

constexpr int MOUSE_FINGER_ID = 12;  // the mouse's pointer while direct touch owns 0 to 9

struct KeyRow {
    int scancode, key_code, extra;
};
constexpr KeyRow KEY_TABLE[] = {
    {SDL_SCANCODE_E, 23, 0},        {SDL_SCANCODE_RETURN, 23, 0}, {SDL_SCANCODE_F, 100, 0},
    {SDL_SCANCODE_P, 108, 0},       {SDL_SCANCODE_Q, 4, 1},       {SDL_SCANCODE_ESCAPE, 4, 1},
    {SDL_SCANCODE_BACKSPACE, 4, 1}, {SDL_SCANCODE_R, 99, 0},      {SDL_SCANCODE_X, 103, 0},
    {SDL_SCANCODE_Z, 102, 0},       {SDL_SCANCODE_TAB, 109, 0},   {SDL_SCANCODE_RIGHT, 22, 0},
    {SDL_SCANCODE_LEFT, 21, 0},     {SDL_SCANCODE_DOWN, 20, 0},   {SDL_SCANCODE_UP, 19, 0},
};

void key_event(int scancode, bool down) {
    if (pc_key_event(scancode, down)) return;
    int key, extra;
    if (key_table_lookup(scancode, &key, &extra)) host_key(down, key, extra);
}

int mouse_finger_id(int action);

// A click of the free mouse pressed and released between two frames (a touchpad's tap, a quick
// hand) would reach the game as a touch that was never held, which whatever counts the time a
// finger is held (a slider's arrows) takes for nothing: its release waits for the next frame, so
// that the game sees the finger down for one frame, the shortest touch a finger makes.
struct HeldRelease {
    bool pending;
    uint32_t frame;  // the frame count of the press
    int id;
    float x, y;
};
HeldRelease g_held_release;
bool g_pressed;  // the mouse's finger went down at g_press_frame
uint32_t g_press_frame;
float g_finger_x, g_finger_y;  // and is there now

void release_held_mouse() {
    if (!g_held_release.pending) return;
    g_held_release.pending = false;
    host_pointer_id(2, g_held_release.id, g_held_release.x, g_held_release.y);
}

// The held release goes once a frame has been played since its press.
void release_held_mouse_after_frame() {
    if (g_held_release.pending && g_frame_counter != g_held_release.frame) release_held_mouse();
}

// The mouse captured for the mouse look while its finger is down (F1, or play resuming with the
// button held): the finger is lifted where it is, since the button's release now goes to the
// mouse look, and a finger left down would hold the game's touch screen (and keep its id).
void lift_mouse_finger_under_capture() {
    if (!pc_capture || !g_pressed) return;
    g_pressed = false;
    host_pointer_id(2, mouse_finger_id(2), g_finger_x, g_finger_y);
}

void focus_lost() {
    release_held_mouse();
    pad_focused = 0;
    pad_release();
    pc_let_go();
    host_lifecycle(0);
    if (touch_enabled())
        cv_touch_release_all();
    else
        host_pointer_id(2, pc_mouse_finger(2), 0.0f,
                        0.0f);  // the mouse's finger, 0 unless numbered after another
    g_pressed = false;
}

void focus_gained() {
    pad_focused = 1;
    host_lifecycle(1);
}

// A scripted focus change: through the event queue in a window (and in a headless run that takes
// the window's input), directly without one.
void play_focus_change(int n, bool queue) {
    int change = script_focus_change(n);
    if (!change) return;
    if (queue) {
        SDL_Event e{};
        e.window.type = SDL_WINDOWEVENT;
        e.window.event = change < 0 ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
        e.window.windowID = g_win ? SDL_GetWindowID(g_win) : 0;
        if (SDL_PushEvent(&e) < 0) std::fprintf(stderr, "[INPUT_SCRIPT_ERROR] %s\n", SDL_GetError());
    } else if (change < 0) {
        focus_lost();
    } else {
        focus_gained();
    }
}

uint64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

// The game keeps the surface it was given (it lays its screens out for it once): a resized window
// shows its picture scaled.
void size_changed() {
    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(g_win, &dw, &dh);
    SDL_GetWindowSize(g_win, &ww, &wh);
    view_window_resized(dw, dh, ww, wh);
}

// The window closed (SDL_QUIT, or the close of the window itself, which SDL turns into SDL_QUIT
// only while it is the last window and its hint allows): held input is released and the loop
// ends, with the mouse captured or not.
bool window_closed(bool touch) {
    if (touch) cv_touch_release_all();
    pad_release();
    return false;
}

bool is_mouse(Uint32 type) {
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP;
}

// The mouse as a finger on the touch screen (capture off): beside direct touch's fingers it is
// finger 12; else it is numbered beside the movement finger.
int mouse_finger_id(int action) { return touch_enabled() ? MOUSE_FINGER_ID : pc_mouse_finger(action); }

void mouse_finger(const SDL_Event& e) {
    float x, y;
    if (e.type == SDL_MOUSEMOTION) {
        view_point(float(e.motion.x), float(e.motion.y), &x, &y);
        if (!(e.motion.state & SDL_BUTTON_LMASK)) return;
        host_pointer_id(1, mouse_finger_id(1), x, y);
        g_finger_x = x, g_finger_y = y;
    } else if (e.button.button == SDL_BUTTON_LEFT) {
        view_point(float(e.button.x), float(e.button.y), &x, &y);
        release_held_mouse();  // a quicker second click: the first one's release comes first
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            host_pointer_id(0, mouse_finger_id(0), x, y);
            g_pressed = true;
            g_press_frame = g_frame_counter;
            g_finger_x = x, g_finger_y = y;
            return;
        }
        if (!g_pressed) return;  // lifted already (the capture took the button, the focus went)
        const int id = mouse_finger_id(2);
        if (g_press_frame == g_frame_counter) {
            g_held_release = {true, g_press_frame, id, x, y};
        } else {
            host_pointer_id(2, id, x, y);
        }
        g_pressed = false;
    }
}

// The free mouse's events that belong to the mouse look's clicks (pc_mouse_swallowed).
bool swallowed(const SDL_Event& e) {
    if (e.type == SDL_MOUSEMOTION) return pc_mouse_swallowed(1, 0, (e.motion.state & SDL_BUTTON_LMASK) != 0);
    return pc_mouse_swallowed(e.type == SDL_MOUSEBUTTONDOWN ? 0 : 2, e.button.button, false);
}

void take_screenshots(int n, int shot_frame, const char* shot_file, int period, int from) {
    if (n == shot_frame) {
        sdl_shot(shot_file);
        std::printf("saved %s (frame %d)\n", shot_file, n);
    }
    if (periodic_shot_due(n, period, from)) {
        const std::string path = periodic_shot_file(n);
        if (!path.empty()) sdl_shot(path.c_str());
    }
}

// Without a window there is no picture to take: the screenshot's frame, and the first of the
// periodic ones, say so.
void no_screenshots(int n, int shot_frame, int period, int from) {
    if (n == shot_frame)
        std::fprintf(stderr,
                     "[SHOT] no screenshot of frame %d (CV_SHOT): the run has no window to take it of\n", n);
    static bool periodic_said = false;
    if (periodic_shot_due(n, period, from) && !periodic_said) {
        periodic_said = true;
        std::fprintf(
            stderr,
            "[SHOT] no screenshots every %d frames (CV_SHOT_EVERY): the run has no window to take them of\n",
            period);
    }
}

// Controller, movement, look and accelerometer input of a windowed frame.
}  // namespace

void frame_dispatch_reset_for_tests() {
    g_held_release = {};
    g_pressed = false;
    g_press_frame = 0;
    g_finger_x = g_finger_y = 0;
}

void frame_device_input(const FrameInput& in) {
    release_held_mouse_after_frame();
    pc_follow_play(game_in_play());
    lift_mouse_finger_under_capture();
    PadSticks st{};
    pad_poll(&st);
    float vx = st.lx, vy = st.ly;
    if (vx == 0 && vy == 0) pc_keyboard_vector(pc_w, pc_a, pc_s, pc_d, &vx, &vy);
    bool stick_look = st.rx != 0 || st.ry != 0;
    pc_frame(vx, vy, 4.0f * st.rx + in.look_dx, 4.0f * st.ry + in.look_dy, stick_look);
    if (pad_focused) cv_accel_deliver(SDL_GetTicks64());
}

bool key_table_lookup(int scancode, int* key_code, int* extra) {
    for (const KeyRow& r : KEY_TABLE) {
        if (r.scancode != scancode) continue;
        *key_code = r.key_code;
        *extra = r.extra;
        return true;
    }
    return false;
}

bool periodic_shot_due(int n, int period, int from) {
    if (period <= 0) return false;
    if (from <= 0) from = period;
    return n >= from && (n - from) % period == 0;
}

std::string periodic_shot_file(int frame) {
    const char* dir = setting_text("CV_SHOT_DIR", "/tmp");
    if (std::strcmp(dir, "0") == 0) return "";
    char path[PATH_MAX];
    // A path that does not fit is skipped: a cut one would name another file.
    const int len = std::snprintf(path, sizeof path, "%s/f%05d.ppm", dir, frame);
    return len > 0 && size_t(len) < sizeof path ? path : "";
}

int shot_period(const char* setting) {
    if (!setting) return 0;
    int v = std::atoi(setting);
    return v > 0 ? v : 0;
}

bool frame_dispatch(const SDL_Event& e, FrameInput& in) {
    release_held_mouse_after_frame();
    bool touch = touch_enabled();
    switch (e.type) {
        case SDL_QUIT:
            return window_closed(touch);
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            if (touch) {
                int kind = e.type == SDL_FINGERDOWN ? 0 : e.type == SDL_FINGERMOTION ? 1 : 2;
                cv_touch_event(kind, e.tfinger.touchId, e.tfinger.fingerId, e.tfinger.x, e.tfinger.y);
            }
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.type == SDL_KEYUP || e.key.repeat == 0)
                key_event(e.key.keysym.scancode, e.type == SDL_KEYDOWN);
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                focus_lost();
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                focus_gained();
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                size_changed();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                in.exposed = true;
            } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                return window_closed(touch);
            }
            return true;
        case SDL_CONTROLLERDEVICEADDED:
            pad_open(e.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            pad_removed(e.cdevice.which);
            return true;
        case SDL_CONTROLLERTOUCHPADDOWN:
        case SDL_CONTROLLERTOUCHPADMOTION:
        case SDL_CONTROLLERTOUCHPADUP:
            if (pad && e.ctouchpad.which == pad_id) {
                int kind = e.type == SDL_CONTROLLERTOUCHPADDOWN     ? 0
                           : e.type == SDL_CONTROLLERTOUCHPADMOTION ? 1
                                                                    : 2;
                pad_touchpad_event(kind, e.ctouchpad.touchpad, e.ctouchpad.finger, e.ctouchpad.x,
                                   e.ctouchpad.y);
            }
            return true;
        default:
            break;
    }
    if (!is_mouse(e.type)) return true;
    // Mouse events SDL makes from touches (the motion and button records share `which`).
    if (touch && e.motion.which == SDL_TOUCH_MOUSEID) return true;
    if (pc_capture) {
        if (e.type == SDL_MOUSEMOTION) {
            in.look_dx += float(e.motion.xrel);
            in.look_dy += float(e.motion.yrel);
        } else {
            pc_mouse_button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
        }
        return true;
    }
    if (swallowed(e)) return true;
    mouse_finger(e);
    return true;
}

// The shortest period of a frame in milliseconds (`CV_FRAME_MS`, 0: none): a run without a
// display then keeps the pace of a window, so that the game's timed screens pass in the frames
// they would take on a device.
static uint32_t frame_period_ms() {
    const long ms = setting_number("CV_FRAME_MS", 0);
    return ms > 0 && ms <= 1000 ? uint32_t(ms) : 0;
}

// A window's frames wait for the display's refresh (the swap's synchronisation), unless
// `CV_NOVSYNC` turns it off; where the display does not make the swap wait (a virtual X server),
// the loop keeps that pace itself rather than draw frames nobody sees as fast as it can.
static uint32_t refresh_period_ms() {
    if (setting_on("CV_NOVSYNC")) return 0;
    SDL_DisplayMode mode{};
    const int hz = g_win && SDL_GetWindowDisplayMode(g_win, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : 60;
    return uint32_t(1000 / hz);
}

namespace {

int g_frames_run, g_frames_paused;

// A recording's window size at frame n: the window takes it (a window's own resize is recorded as
// the event it makes), and the picture's mapping follows at once, as the recorded run's did when
// its event came.
void play_window_size(int n, int window) {
    int w = 0, h = 0;
    if (!script_window_size(n, w, h)) return;
    if (window && g_win) SDL_SetWindowSize(g_win, w, h);
    view_window_resized(w, h, w, h);
}

}  // namespace

int frame_loop_frames() { return g_frames_run; }
int frame_loop_paused_frames() { return g_frames_paused; }

int frame_loop(int window, uint32_t renderer) {
    const uint32_t paced = frame_period_ms();
    const uint32_t period = paced ? paced : window ? refresh_period_ms() : 0;
    uint32_t frame_start = SDL_GetTicks();
    int limit = 1;
    script_frame_count(setting_text("CV_FRAMES", nullptr), limit);  // the start-up has refused a bad one
    const char* shot = setting_text("CV_SHOT", nullptr);
    int shot_frame = shot ? std::atoi(shot) : -1;
    const char* colon = shot ? std::strchr(shot, ':') : nullptr;
    const char* shot_file = colon ? colon + 1 : "shot.ppm";
    int shot_every = shot_period(setting_text("CV_SHOT_EVERY", nullptr));
    // The periodic screenshots begin at this frame (CV_SHOT_FROM; at CV_SHOT_EVERY's frame when unset).
    int shot_from = shot_period(setting_text("CV_SHOT_FROM", nullptr));
    uint32_t draw = find_export(NATIVE_DRAW_FRAME);
    uint32_t update = find_export(NATIVE_UPDATE);
    int stats_skip = frame_stats_skip(setting_text("CV_FRAME_STATS", nullptr));
    if (stats_skip >= 0) frame_stats_start(stats_skip, limit);
    // A headless run that plays or records a window's input takes it as a window does: through
    // SDL's event queue, its dispatch and the device input (there is no window to capture the
    // mouse for the mouse look: the capture is taken as given).
    const bool queue =
        window || ((replay_playing() || record_on()) && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0);
    if (queue && !window) pc_capture_without_window(true);
    if (record_on()) record_begin(g_w, g_h);
    // What the game's loading threads hand over comes at the same frame in the recorded run and in
    // its replay, whatever either machine's speed.
    g_serve_lockstep = record_on() || replay_playing();
    g_frames_run = g_frames_paused = 0;

    for (int i = 0; limit > 0 ? i < limit || runend::held_store_pending() : window != 0; i++) {
        int n = i + 1;
        if (stop_signal()) {
            // As when the window loses its focus: the game is paused; then the run ends (the
            // signal's watcher said so when it came).
            focus_lost();
            break;
        }
        uint32_t step = 0;
        if (script_frame_step(n, step)) game_clock::set_frame_step(step);
        game_clock::frame();
        record_frame(n);
        if (period) {
            const uint32_t spent = SDL_GetTicks() - frame_start;
            if (i > 0 && spent < period) SDL_Delay(period - spent);
            frame_start = SDL_GetTicks();
        }
        frame_stats_frame_begin();
        play_focus_change(n, queue);
        play_window_size(n, window);
        if (queue) {
            FrameInput in;
            script_play_window(n);
            bool quit = false;
            SDL_Event e;
            while (!quit && SDL_PollEvent(&e)) {
                record_event(n, e);
                quit = !frame_dispatch(e, in);
            }
            if (quit) break;
            sdl_show_saves();
            frame_device_input(in);
            if (cv_lifecycle_ready && cv_lifecycle_active != 1) {
                g_frames_run++, g_frames_paused++;
                if (!window) continue;
                // Paused: the game draws nothing, but a window whose contents were lost (covered,
                // hidden, reparented) shows its last picture again rather than black.
                if (view_hold_picture() && in.exposed) {
                    view_show_held_picture();
                    SDL_GL_SwapWindow(g_win);
                }
                SDL_Delay(16);
                continue;
            }
            if (window) view_release_picture();
        } else if (cv_lifecycle_ready && cv_lifecycle_active != 1) {
            g_frames_run++, g_frames_paused++;
            continue;  // paused: like a window without focus, the frame is not drawn
        }
        script_play_keys_clicks(n);
        if (update) call_java_native(update, g_activity, "", 0, nullptr, g_sp0);
        call_ind(draw, gaddr(g_env_obj), renderer, 0, 0, g_sp0);
        g_frame_counter = g_frame_counter + 1;
        if (window) {
            take_screenshots(n, shot_frame, shot_file, shot_every, shot_from);
            view_present();
            uint64_t swap0 = frame_stats_on() ? now_ns() : 0;
            SDL_GL_SwapWindow(g_win);
            if (swap0) frame_stats_add_gl_ns(now_ns() - swap0);
        } else {
            no_screenshots(n, shot_frame, shot_every, shot_from);
        }
        frame_stats_frame_end(n);
        g_frames_run++;
    }
    record_end(g_frames_run);
    frame_stats_report();
    host_lifecycle(0);
    std::printf("ran frames\n");
    cv_java_audio_shutdown(g_sp0);
    return 0;
}
