// Game controller play: triggers and buttons as key codes, the interact tap, swipe gestures
// by a virtual finger, and the sticks for movement and look.
#include "controller.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front_sdl.h"
#include "input.h"
#include "pc_input.h"
#include "settings.h"

// Turns controller state into key and pointer events by comparing each frame's sample with the
// state remembered from the last one. pad_poll reads SDL and passes a sample to pad_update, which
// sends edges for triggers and buttons, advances at most one swipe step and returns the stick
// values. Touch-pad events arrive separately and request swipes through the same pad_begin_swipe.
// The globals below record what is currently held down, and pad_release uses them to undo it
// before a controller is closed.
SDL_GameController* pad;
int32_t pad_id = -1;
int32_t pad_focused = 1;
int32_t pad_buttons[PAD_BUTTONS];
int32_t pad_aim, pad_fire, pad_cross;
// Where the centre tap went down; the release uses the same point even if the screen size has
// changed since.
float pad_cross_x, pad_cross_y;
int32_t pad_r1_held, pad_stomp_held;
// Phase 0 is idle, 1 requested, 2 finger down, 3 halfway and 4 at the end, waiting for the lift.
// Direction is -1 for up and +1 for down; next holds one queued direction, or 0.
int32_t pad_swipe_phase, pad_swipe_direction, pad_swipe_next;
float pad_swipe_x, pad_swipe_y;
int32_t pad_physical_touch_down;
int64_t pad_physical_touch_finger;
float pad_physical_x0, pad_physical_y0;
uint32_t pc_input_trace_frames;

namespace {

constexpr int KEY_DPAD_CENTER = 23, KEY_L1 = 102, KEY_R1 = 103;
// Separate finger numbers let the centre tap and a swipe be down at the same time.
constexpr int CROSS_FINGER = 3, SWIPE_FINGER = 4;
// A quarter of the trigger's travel; a reading of exactly 8192 still counts as released.
constexpr int16_t TRIGGER_PRESSED = 8192;

bool diag() { return setting_on("CV_INPUT_DIAG"); }

// Sends one pointer event per frame, so a swipe takes four: down, halfway, end, lift. On a 1000 by
// 1000 screen a downward swipe stays at x 190 and passes y 130, 260 and 390; an upward one runs
// the other way.
void swipe_step() {
    if (pad_swipe_phase == 0) return;
    float x = 0.19f * float(g_w);
    float upper = 0.13f * float(g_h), lower = 0.39f * float(g_h);
    float start = pad_swipe_direction < 0 ? lower : upper;
    float end = pad_swipe_direction < 0 ? upper : lower;
    pad_swipe_x = x;
    switch (pad_swipe_phase) {
        case 1:
            pad_swipe_y = start;
            host_pointer_id(0, SWIPE_FINGER, x, pad_swipe_y);
            pad_swipe_phase = 2;
            break;
        case 2:
            pad_swipe_y = start + (end - start) * 0.5f;
            host_pointer_id(1, SWIPE_FINGER, x, pad_swipe_y);
            pad_swipe_phase = 3;
            break;
        case 3:
            pad_swipe_y = end;
            host_pointer_id(1, SWIPE_FINGER, x, pad_swipe_y);
            pad_swipe_phase = 4;
            break;
        default: {
            host_pointer_id(2, SWIPE_FINGER, x, pad_swipe_y);
            // The phase must be idle before the queued swipe is begun, or pad_begin_swipe would
            // only queue it again. Its finger goes down on the next frame.
            pad_swipe_phase = 0;
            if (pad_swipe_next) {
                int d = pad_swipe_next;
                pad_swipe_next = 0;
                pad_begin_swipe(d, "queued");
            }
        }
    }
}

// Acts only on a change of the button, pressing a key and a finger together and lifting both
// together.
void interact_step(bool a) {
    if (a == bool(pad_cross)) return;
    if (a) {
        pad_cross_x = 0.5f * float(g_w);
        pad_cross_y = 0.5f * float(g_h);
        host_key(1, KEY_DPAD_CENTER, 0);
        host_pointer_id(0, CROSS_FINGER, pad_cross_x, pad_cross_y);
    } else {
        host_key(0, KEY_DPAD_CENTER, 0);
        host_pointer_id(2, CROSS_FINGER, pad_cross_x, pad_cross_y);
    }
    pad_cross = a;
    pad_input_log("interact-X", a);
}

void buttons_step(const PadSample& s) {
    for (int i = 0; i < PAD_BUTTONS; i++) {
        int state = s.buttons[i] ? 1 : 0;
        // These four send no key from here, but their state is still stored. Buttons 0 and 10 are
        // handled in pad_update as the centre tap and the upward swipe.
        bool stored_only = i == 0 || i == 1 || i == 9 || i == 10;
        if (!stored_only && state != pad_buttons[i]) {
            int extra = 0;
            int key = map_button(i, &extra);
            if (key) {
                host_key(state, key, extra);
                if (diag()) std::fprintf(stderr, "[PAD_KEY] button=%d key=%d down=%d\n", i, key, state);
            }
        }
        pad_buttons[i] = state;
    }
}

void trace_axes(const PadSticks& st) {
    bool moving = st.lx != 0 || st.ly != 0 || st.rx != 0 || st.ry != 0;
    // Resting sticks reset the counter, so the first frame of a new movement prints at once, then
    // one frame in 120.
    if (!diag() || !moving) {
        pc_input_trace_frames = 0;
        return;
    }
    if (pc_input_trace_frames++ % 120 == 0)
        std::fprintf(stderr, "[CONTROLLER_AXES] left=%.3f,%.3f right=%.3f,%.3f touch=%d finger=%d\n", st.lx,
                     st.ly, st.rx, st.ry, pc_move_active, pc_move_finger());
}

}  // namespace

void pad_stick(int16_t raw_x, int16_t raw_y, float* out_x, float* out_y) {
    float x = float(raw_x) / 32768.0f, y = float(raw_y) / 32768.0f;
    float m = std::sqrt(x * x + y * y);
    // Returning here also keeps a centred stick, where m is 0, away from the divisions below.
    if (m <= 0.18f) {
        *out_x = *out_y = 0.0f;
        return;
    }
    // Direction is kept and only the length is rescaled: raw (16384,0) has m = 0.5, and (0.5 -
    // 0.18) / 0.82 gives about 0.39. The cap keeps a diagonal reading longer than 1 from exceeding
    // full deflection.
    float s = (std::fmin(m, 1.0f) - 0.18f) / 0.82f;
    *out_x = x / m * s;
    *out_y = y / m * s;
}

int map_button(int button, int* extra) {
    *extra = 0;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_X:
            return 99;
        case SDL_CONTROLLER_BUTTON_Y:
            return 100;
        case SDL_CONTROLLER_BUTTON_BACK:
            return 109;
        case SDL_CONTROLLER_BUTTON_START:
            *extra = 1;
            return 4;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return 19;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return 20;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return 21;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return 22;
        default:
            return 0;
    }
}

void pad_open(int joystick_index) {
    // The first controller opened stays in use; others are ignored until it is removed.
    if (pad || !SDL_IsGameController(joystick_index)) return;
    SDL_GameController* c = SDL_GameControllerOpen(joystick_index);
    if (!c) {
        std::fprintf(stderr, "[CONTROLLER] open failed: %s\n", SDL_GetError());
        return;
    }
    pad = c;
    // Removal is matched by instance id, which differs from the device index passed to this
    // function.
    pad_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    const char* name = SDL_GameControllerName(c);
    std::fprintf(stderr, "[CONTROLLER] connected: %s id=%d, SDL touchpads=%d\n", name ? name : "?", pad_id,
                 SDL_GameControllerGetNumTouchpads(c));
}

void pad_removed(int32_t instance_id) {
    if (!pad || instance_id != pad_id) return;
    // Runs while the held state is still known, so keys and fingers do not stay down after the
    // controller has gone.
    pad_release();
    SDL_GameControllerClose(pad);
    pad = nullptr;
    pad_id = -1;
    std::fputs("[CONTROLLER] disconnected\n", stderr);
    int n = SDL_NumJoysticks();
    // Once one opens, the remaining calls return immediately because pad is set.
    for (int i = 0; i < n; i++) pad_open(i);
}

// Sends a release for whatever is recorded as held, then clears the records. With nothing held it
// sends no controller events, so repeating it does no harm.
void pad_release() {
    for (int i = 0; i < PAD_BUTTONS; i++) {
        if (!pad_buttons[i]) continue;
        int extra = 0;
        int key = map_button(i, &extra);
        // Buttons that map to no key are only cleared here; the centre tap of button A is undone
        // through pad_cross below.
        if (key) host_key(0, key, extra);
        pad_buttons[i] = 0;
    }
    if (pad_aim) host_key(0, KEY_L1, 0);
    if (pad_fire) host_key(0, KEY_R1, 0);
    if (pad_cross) {
        host_key(0, KEY_DPAD_CENTER, 0);
        host_pointer_id(2, CROSS_FINGER, pad_cross_x, pad_cross_y);
    }
    // The swipe finger is down from phase 2 on; a swipe that has only been requested has none.
    if (pad_swipe_phase >= 2) host_pointer_id(2, SWIPE_FINGER, pad_swipe_x, pad_swipe_y);
    pad_cross = pad_fire = pad_aim = 0;
    pad_swipe_phase = pad_swipe_direction = pad_swipe_next = 0;
    pad_stomp_held = pad_r1_held = 0;
    pad_physical_touch_down = 0;
    pc_release();
}

void pad_begin_swipe(int direction, const char* source) {
    // Only one swipe can wait, and a later request replaces it. Nothing is sent from this
    // function; swipe_step does that once per frame.
    if (pad_swipe_phase != 0) {
        pad_swipe_next = direction;
        return;
    }
    pad_swipe_direction = direction;
    pad_swipe_phase = 1;
    if (diag())
        std::fprintf(stderr, "[PAD_SWIPE] %s from %s; top-left touchscreen; no right-stick action\n",
                     direction < 0 ? "beam-saw-up" : "stomp-down", source);
}

void pad_input_log(const char* name, int value) {
    if (diag()) std::fprintf(stderr, "[PAD_ACTION] %s=%d\n", name, value);
}

// Needs one call per frame, since swipes advance by calls and edges are found against the previous
// call.
void pad_update(const PadSample& s, PadSticks* st) {
    pad_stick(s.axes[0], s.axes[1], &st->lx, &st->ly);
    pad_stick(s.axes[2], s.axes[3], &st->rx, &st->ry);
    bool l2 = s.axes[4] > TRIGGER_PRESSED, r2 = s.axes[5] > TRIGGER_PRESSED;

    if (int(l2) != pad_aim) {
        pad_aim = l2;
        host_key(l2, KEY_L1, 0);
        pad_input_log("aim-L2", l2);
    }
    // R2 fires only while L2 is held. Letting go of L2 first ends the fire and, with R2 still
    // down, counts as a new stomp below.
    bool fire = l2 && r2;
    if (int(fire) != pad_fire) {
        pad_fire = fire;
        host_key(fire, KEY_R1, 0);
        pad_input_log("fire-R2", fire);
    }
    bool r1 = s.buttons[SDL_CONTROLLER_BUTTON_RIGHTSHOULDER] && !l2;
    // Only the moment of pressing starts a swipe, so holding R1 does not repeat it. Releasing L2
    // while R1 is down also counts as that moment.
    if (r1 && !pad_r1_held) pad_begin_swipe(-1, "R1");
    if (int(r1) != pad_r1_held) pad_input_log("beam-saw-R1", r1);
    pad_r1_held = r1;

    interact_step(s.buttons[SDL_CONTROLLER_BUTTON_A] != 0);

    bool stomp = r2 && !l2;
    // If R1 begins a swipe in this same frame, this one is queued behind it.
    if (stomp && !pad_stomp_held) pad_begin_swipe(+1, "R2-without-L2");
    if (int(stomp) != pad_stomp_held) pad_input_log("stomp-R2", stomp);
    pad_stomp_held = stomp;

    // Comes after the requests above, so a swipe begun from idle puts its finger down in the same
    // frame.
    swipe_step();
    buttons_step(s);
    trace_axes(*st);
}

bool pad_poll(PadSticks* st) {
    *st = {};
    // Losing focus stops polling but releases nothing here; held keys and fingers are let go by
    // pad_release.
    if (!pad || !pad_focused || !SDL_GameControllerGetAttached(pad)) {
        pc_input_trace_frames = 0;
        return false;
    }
    PadSample s{};
    // SDL numbers its axes in the order PadSample expects, with the two triggers last.
    for (int i = 0; i < 6; i++) s.axes[i] = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(i));
    for (int i = 0; i < PAD_BUTTONS; i++)
        s.buttons[i] = SDL_GameControllerGetButton(pad, SDL_GameControllerButton(i));
    pad_update(s, st);
    return true;
}

void pad_touchpad_event(int kind, int touchpad, int64_t finger, float x, float y) {
    if (touchpad != 0) return;
    if (kind == 0) {
        // The first finger owns the gesture, so further fingers are ignored until it lifts.
        if (pad_physical_touch_down) return;
        pad_physical_touch_down = 1;
        pad_physical_touch_finger = finger;
        pad_physical_x0 = x;
        pad_physical_y0 = y;
        return;
    }
    // Motion events have no effect: only the start and end points of the owning finger decide the
    // gesture.
    if (kind != 2 || !pad_physical_touch_down || finger != pad_physical_touch_finger) return;
    pad_physical_touch_down = 0;
    float dx = x - pad_physical_x0, dy = y - pad_physical_y0;
    // The move must be long enough and mostly vertical. A dx of 0.1 with dy of -0.2 passes, as 0.2
    // exceeds both 0.16 and 0.125, and swipes up; 0.2 by 0.2 fails because 1.25 times dx is 0.25.
    bool recognised = std::fabs(dy) > 0.16f && std::fabs(dy) > 1.25f * std::fabs(dx);
    if (recognised) pad_begin_swipe(dy < 0 ? -1 : 1, "physical-PS4-touchpad");
    if (diag())
        std::fprintf(stderr, "[PAD_TOUCH] dx=%.3f dy=%.3f recognised=%d\n", dx, dy, recognised ? 1 : 0);
}

// Forgets the state without sending releases or closing the SDL controller, unlike pad_removed.
void pad_reset_for_tests() {
    pad = nullptr;
    pad_id = -1;
    pad_focused = 1;
    std::memset(pad_buttons, 0, sizeof pad_buttons);
    pad_aim = pad_fire = pad_cross = 0;
    pad_cross_x = pad_cross_y = 0;
    pad_r1_held = pad_stomp_held = 0;
    pad_swipe_phase = pad_swipe_direction = pad_swipe_next = 0;
    pad_swipe_x = pad_swipe_y = 0;
    pad_physical_touch_down = 0;
    pad_physical_touch_finger = 0;
    pad_physical_x0 = pad_physical_y0 = 0;
    pc_input_trace_frames = 0;
}
