// Keyboard and mouse play: movement and look fingers on the game's touch screen, and the mouse
// look's capture, which follows the game in and out of play.
#include "pc_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller.h"
#include "front_sdl.h"
#include "game_clock.h"
#include "input.h"
#include "settings.h"

int32_t pc_w, pc_a, pc_s, pc_d;
int32_t pc_capture, pc_fire, pc_aim;
int32_t pc_look_on;
int32_t pc_move_active, pc_look_active;
float pc_move_x, pc_move_y, pc_look_x, pc_look_y;
uint32_t pc_look_downs, pc_look_moves, pc_look_ups;

namespace {
constexpr int LOOK_FINGER = 2;
uint32_t touchpad_trace_lines;
// The captured mouse's motion the look finger has still to drag, and whether the finger has made
// its first move since it went down.
float look_carry_x, look_carry_y;
bool look_engaged;
// Whether the game was in play at the last frame's device input, and whether play resumed with
// the mouse look on: the mouse is captured again once the window has the focus.
bool playing = true;
bool take_back = false;
// The movement finger's id while it is down, and the ids of the other fingers that a touch
// screen numbers beside it, each by its kind (-1: up): the mouse's and the scripted tap's and
// drag's.
int move_id = 0;
int finger_ids[PC_FINGER_KINDS] = {-1, -1, -1};
// The select key's tap while the mouse is captured: its finger's id and point while it is down
// (-1: up). The captured mouse has no pointer to tap with, so the select key taps the middle of
// the view, where the player looks, as the controller's interact button does.
constexpr int SELECT_FINGER = 3;
constexpr int KEY_DPAD_CENTER = 23;
int select_id = -1;
float select_x, select_y;
// The game takes a tap that comes soon after another near it for the second tap of a double tap
// (350 ms after the first one's release, within 30 pixels), and the middle of the view lies on
// the fire circle, whose double tap is the directed move: the player would walk off, and the aim
// key is refused while it walks. So the select key's taps are kept apart by more than that: a
// press that comes sooner after the last tap's release waits until the gap has passed, then taps
// (and its release, when it came meanwhile, ends the tap a frame later).
constexpr uint32_t SELECT_GAP_MS = 400;
bool select_tapped;        // a tap was released at select_up_ms
uint32_t select_up_ms;     // the game clock's time of that release
bool select_waiting;       // a press waits for the gap to pass
bool select_lift_waiting;  // and its key was released meanwhile
bool select_lift_next;     // a tap made for a waiting press ends at the next frame

// The mouse look's clicks (the buttons while the mouse is captured are the fire and aim keys):
// the game clock's time of the last one's press or release, whether one was made, the buttons
// whose press was made for the mouse look (or dropped after it) and whose release belongs to it,
// and whether a page let the mouse go amid them, so that the clicks that go on are dropped.
uint32_t click_ms;
bool clicked;
uint32_t look_buttons;
bool click_run;

bool no_window_capture;  // pc_capture_without_window

// SDL's capture of the mouse for the mouse look, or its release; false when SDL refuses it.
bool set_relative_mode(bool on) {
    if (no_window_capture) return true;
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0) return true;
    std::fprintf(stderr, "[PC_INPUT] mouse capture failed: %s\n", SDL_GetError());
    return false;
}

uint32_t now_ms() {
    const timespec t = game_clock::now(false);
    return uint32_t(int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}
uint32_t button_bit(int button) { return button >= 1 && button <= 32 ? 1u << (button - 1) : 0; }

bool diag() { return setting_on("CV_INPUT_DIAG"); }
}  // namespace

int pc_camera_mode() {
    const char* m = setting_text("CV_CAMERA_MODE", nullptr);
    if (!m) return CAM_DRAG;
    if (std::strcmp(m, "move-only") == 0) return CAM_MOVE_ONLY;
    if (std::strcmp(m, "pulse") == 0) return CAM_PULSE;
    if (std::strcmp(m, "touchpad") == 0) return CAM_TOUCHPAD;
    return CAM_DRAG;
}

const char* pc_camera_mode_name(int mode) {
    static const char* const names[] = {"drag", "move-only", "pulse", "touchpad"};
    return mode >= 0 && mode <= 3 ? names[mode] : "drag";
}

int pc_move_finger() {
    const char* v = setting_text("CV_PC_MOVE_FINGER", nullptr);
    return v && std::strcmp(v, "1") == 0 ? 1 : 0;
}

void pc_keyboard_vector(int w, int a, int s, int d, float* vx, float* vy) {
    float x = float(d - a), y = float(s - w);
    float len = std::sqrt(x * x + y * y);
    if (len > 1.0f) x /= len, y /= len;
    *vx = x;
    *vy = y;
}

// The game's move stick walks for any push past its 10-pixel neutral zone, whatever its length.
// It reads an upward push of 70 pixels or more as a flick that switches the player to its slow
// alternate view, and it takes a touch's first move of 100 pixels or more on either axis for a
// new touch (it re-centres there and walks nowhere). The push of a held key or a full stick
// therefore stays short of both on any screen size, sideways as well as up and down.
constexpr float MOVE_REACH_MAX = 40.0f;

void pc_move_target(float vx, float vy, float* x, float* y) {
    *x = 0.25f * float(g_w) + std::min(0.14f * float(g_w), MOVE_REACH_MAX) * vx;
    *y = 0.6944444f * float(g_h) + std::min(0.18f * float(g_h), MOVE_REACH_MAX) * vy;
}

void pc_look_origin(float* x, float* y) {
    *x = 0.55f * float(g_w);
    *y = 0.5f * float(g_h);
}

void pc_look_step(float dx, float dy, float* sx, float* sy) {
    *sx = std::clamp(dx * g_sx, -0.2f * float(g_w), 0.2f * float(g_w));
    *sy = std::clamp(dy * g_sy, -0.4f * float(g_h), 0.4f * float(g_h));
}

void pc_drag_position(float x, float y, float sx, float sy, float* ox, float* oy) {
    *ox = std::clamp(x + sx, 0.06f * float(g_w), 0.94f * float(g_w));
    *oy = std::clamp(y + sy, 0.06f * float(g_h), 0.94f * float(g_h));
}

void pc_look_event(int action, float x, float y) {
    if (action == 0)
        pc_look_downs++;
    else if (action == 1)
        pc_look_moves++;
    else
        pc_look_ups++;
    int mode = pc_camera_mode();
    if (mode == CAM_TOUCHPAD) {
        host_pointer_module(action, LOOK_FINGER, 1, x, y);
        if (diag() && touchpad_trace_lines < 8) {
            touchpad_trace_lines++;
            std::fprintf(stderr, "[CAMERA_TOUCHPAD] event=%d finger=%d x=%.1f y=%.1f module=touchpad\n",
                         action, LOOK_FINGER, x, y);
        }
    } else {
        host_pointer_id(action, LOOK_FINGER, x, y);
    }
    if (diag() && (action != 1 || pc_look_moves % 120 == 0))
        std::fprintf(stderr, "[CAMERA_EVENT] mode=%s action=%d x=%.2f y=%.2f downs=%u moves=%u ups=%u\n",
                     pc_camera_mode_name(mode), action, x, y, pc_look_downs, pc_look_moves, pc_look_ups);
}

namespace {

// Whether a finger other than the one of kind `self` is down with that id (the movement finger
// is kind PC_FINGER_KINDS, the select key's tap one more).
bool id_taken(int id, int self) {
    if (self != PC_FINGER_KINDS && pc_move_active && id == move_id) return true;
    if (self != PC_FINGER_KINDS + 1 && id == select_id) return true;
    for (int k = 0; k < PC_FINGER_KINDS; k++)
        if (k != self && id == finger_ids[k]) return true;
    return false;
}

// The id a finger of kind `self` that prefers `preferred` takes: its own, or else the lowest id
// that no other finger holds and that is not the look finger's.
int free_id(int preferred, int self) {
    if (!id_taken(preferred, self)) return preferred;
    int id = 0;
    while (id_taken(id, self) || id == LOOK_FINGER) id++;
    return id;
}

}  // namespace

int pc_finger(int kind, int action) {
    int& held = finger_ids[kind];
    if (action == 0) return held = free_id(0, kind);
    const int id = held >= 0 ? held : free_id(0, kind);
    if (action != 1) held = -1;
    return id;
}

int pc_mouse_finger(int action) { return pc_finger(PC_MOUSE_FINGER, action); }

namespace {

void select_tap_down() {
    select_id = free_id(SELECT_FINGER, PC_FINGER_KINDS + 1);
    select_x = 0.5f * float(g_w);
    select_y = 0.5f * float(g_h);
    host_key(1, KEY_DPAD_CENTER, 0);
    host_pointer_id(0, select_id, select_x, select_y);
}

void select_tap_up() {
    host_key(0, KEY_DPAD_CENTER, 0);
    host_pointer_id(2, select_id, select_x, select_y);
    select_id = -1;
    select_lift_next = false;
    select_tapped = true;
    select_up_ms = now_ms();
}

// A waiting press taps once the gap has passed; a tap made for a press released meanwhile ends
// at the next frame.
void select_step() {
    if (select_lift_next && select_id >= 0) {
        select_tap_up();
        return;
    }
    if (!select_waiting || !pc_capture || int32_t(now_ms() - select_up_ms) < int32_t(SELECT_GAP_MS)) return;
    select_waiting = false;
    select_tap_down();
    select_lift_next = select_lift_waiting;
    select_lift_waiting = false;
}

}  // namespace

void pc_release() {
    if (pc_move_active) host_pointer_id(2, move_id, pc_move_x, pc_move_y);
    if (pc_look_active) pc_look_event(2, pc_look_x, pc_look_y);
    if (pc_fire) host_key(0, 103, 0);
    if (pc_aim) host_key(0, 102, 0);
    if (select_id >= 0) select_tap_up();
    select_waiting = select_lift_waiting = false;
    pc_aim = pc_fire = pc_look_active = pc_move_active = 0;
    look_carry_x = look_carry_y = 0;
    look_engaged = false;
    pc_w = pc_a = pc_s = pc_d = 0;
}

void pc_capture_without_window(bool on) { no_window_capture = on; }

void pc_set_capture(int capture) {
    pc_release();
    if (!set_relative_mode(capture != 0)) return;
    pc_capture = capture ? 1 : 0;
    if (pc_capture) click_run = false;
    std::fprintf(stderr, "[PC_INPUT] mouse look %s (F1 toggles)\n", pc_capture ? "on" : "off");
}

void pc_let_go() {
    if (!pc_capture) return;
    pc_release();
    if (!set_relative_mode(false)) return;
    pc_capture = 0;
    if (pc_look_on)
        std::fprintf(stderr,
                     "[PC_INPUT] mouse look waits for play: the mouse is free meanwhile (F1 turns it off)\n");
    else
        std::fprintf(stderr, "[PC_INPUT] mouse look off (F1 toggles)\n");
}

namespace {

// The mouse captured for the mouse look; a capture that SDL refuses turns the mouse look off, so
// that it is not asked for again every frame.
void capture_for_look() {
    pc_set_capture(1);
    if (!pc_capture) pc_look_on = 0;
}

// F1: in play it captures the mouse or lets it go, the mouse look on or off with it; on a page
// it turns the mouse look on or off for the return to play.
void toggle_look() {
    take_back = false;
    if (pc_capture) {
        pc_look_on = 0;
        pc_set_capture(0);
    } else if (playing && pad_focused) {
        pc_look_on = 1;
        capture_for_look();
    } else {
        pc_look_on = !pc_look_on;
        std::fprintf(stderr, "[PC_INPUT] mouse look %s (F1 toggles)\n",
                     pc_look_on ? "on once play resumes" : "off");
    }
}

}  // namespace

namespace {

// Play gives way to a page: a movement key held from play holds its finger no longer (the finger
// is lifted as the page comes, before it waits for taps), and counts again only once pressed anew,
// so that its release takes no tap on the page ("Tap to start"); a key pressed on the page does.
void forget_movement() {
    if (pc_move_active) host_pointer_id(2, move_id, pc_move_x, pc_move_y);
    pc_move_active = 0;
    pc_w = pc_a = pc_s = pc_d = 0;
}

}  // namespace

void pc_follow_play(bool in_play) {
    if (!in_play) {
        if (playing) forget_movement();
        playing = take_back = false;
        // A page that comes while the player clicks for the mouse look (fires, aims): the clicks
        // that go on without a pause are still the player's fire clicks, not choices on the page.
        if (pc_capture && clicked &&
            (look_buttons || int32_t(now_ms() - click_ms) < int32_t(PC_CLICK_RUN_MS)))
            click_run = true;
        pc_let_go();
        return;
    }
    if (!playing) take_back = pc_look_on;
    playing = true;
    if (take_back && pad_focused && !pc_capture) {
        take_back = false;
        capture_for_look();
    }
}

namespace {

// The select key (E, Return): with the mouse captured, its key and a tap at the middle of the
// view, held as long as the key; otherwise (false) the key table's key alone. A release whose
// press tapped ends the tap, even once the mouse is free again. A press within the gap after the
// last tap waits for it (select_step).
bool select_key(bool down) {
    if (down) {
        if (!pc_capture) return false;
        if (select_id >= 0 || select_waiting) return true;  // the other select key's tap goes on
        if (select_tapped && int32_t(now_ms() - select_up_ms) < int32_t(SELECT_GAP_MS)) {
            select_waiting = true;
            return true;
        }
        select_tap_down();
        return true;
    }
    if (select_waiting) {
        select_lift_waiting = true;
        return true;
    }
    if (select_id < 0) return false;
    if (!select_lift_next) select_tap_up();
    return true;
}

}  // namespace

bool pc_key_event(int scancode, bool down) {
    switch (scancode) {
        case SDL_SCANCODE_W:
            pc_w = down;
            return true;
        case SDL_SCANCODE_A:
            pc_a = down;
            return true;
        case SDL_SCANCODE_S:
            pc_s = down;
            return true;
        case SDL_SCANCODE_D:
            pc_d = down;
            return true;
        case SDL_SCANCODE_F1:
            if (down) toggle_look();
            return true;
        case SDL_SCANCODE_LSHIFT:
            return true;
        case SDL_SCANCODE_ESCAPE:
            if (!down) return false;  // the release goes through the key table
            pc_let_go();
            host_key(1, 4, 1);
            return true;
        case SDL_SCANCODE_E:
        case SDL_SCANCODE_RETURN:
            return select_key(down);
        default:
            return false;
    }
}

void pc_mouse_button(int button, bool down) {
    click_ms = now_ms();
    clicked = true;
    if (down)
        look_buttons |= button_bit(button);
    else
        look_buttons &= ~button_bit(button);
    if (button == SDL_BUTTON_LEFT) {
        pc_fire = down;
        host_key(down, 103, 0);
    } else if (button == SDL_BUTTON_RIGHT) {
        pc_aim = down;
        host_key(down, 102, 0);
    }
}

namespace {

void move_finger_step(float vx, float vy) {
    if (vx != 0.0f || vy != 0.0f) {
        if (!pc_move_active) {
            move_id = free_id(pc_move_finger(), PC_FINGER_KINDS);
            pc_move_target(0.0f, 0.0f, &pc_move_x, &pc_move_y);
            pc_move_active = 1;
            host_pointer_id(0, move_id, pc_move_x, pc_move_y);
        } else {
            pc_move_target(vx, vy, &pc_move_x, &pc_move_y);
            host_pointer_id(1, move_id, pc_move_x, pc_move_y);
        }
    } else if (pc_move_active) {
        host_pointer_id(2, move_id, pc_move_x, pc_move_y);
        pc_move_active = 0;
    }
}

// The captured mouse's motion (drawable pixels) dragged by the look finger, all of it. The game's
// look stick takes the first move of a touch that goes far for a new touch and drops it (and the
// touch screen passes on no move to the same position): so a finger put down at the origin first
// moves a few pixels to engage the stick, then takes the rest of the motion. It stays down
// between motions; where it would leave the drag area it is lifted, and the motion left over goes
// on from the origin in the next frame.
void drag_look(float sx, float sy) {
    constexpr float kRest = 1.0f / 64, kEngageStep = 8.0f;
    look_carry_x += sx, look_carry_y += sy;
    if (std::fabs(look_carry_x) < kRest && std::fabs(look_carry_y) < kRest) return;
    if (!pc_look_active) {
        pc_look_origin(&pc_look_x, &pc_look_y);
        pc_look_active = 1;
        look_engaged = false;
        pc_look_event(0, pc_look_x, pc_look_y);
    }
    for (int moves = 0; moves < 2; moves++) {
        float mx = look_carry_x, my = look_carry_y;
        if (!look_engaged) {
            mx = std::clamp(mx, -kEngageStep, kEngageStep);
            my = std::clamp(my, -kEngageStep, kEngageStep);
            look_engaged = true;
        }
        float x, y;
        pc_drag_position(pc_look_x, pc_look_y, mx, my, &x, &y);
        if (x == pc_look_x && y == pc_look_y) {  // at the edge of the drag area
            pc_look_event(2, pc_look_x, pc_look_y);
            pc_look_active = 0;
            return;
        }
        look_carry_x -= x - pc_look_x, look_carry_y -= y - pc_look_y;
        pc_look_x = x, pc_look_y = y;
        pc_look_event(1, x, y);
        if (std::fabs(look_carry_x) < kRest && std::fabs(look_carry_y) < kRest) return;
    }
}

void look_finger_step(float dx, float dy, bool stick_look) {
    int mode = pc_camera_mode();
    bool pulsed = mode == CAM_PULSE || mode == CAM_TOUCHPAD;
    if (pulsed && pc_look_active) {
        pc_look_event(2, pc_look_x, pc_look_y);
        pc_look_active = 0;
    }
    bool acts = (pc_capture || stick_look) && (dx != 0.0f || dy != 0.0f);
    if (mode == CAM_DRAG && pc_capture && !stick_look) {
        drag_look(dx * g_sx, dy * g_sy);
        return;
    }
    // A held stick drags the finger as the captured mouse does, so that it keeps turning the
    // view where the finger reaches the edge of the drag area; it is lifted when the stick rests.
    if (mode == CAM_DRAG && acts) {
        float sx, sy;
        pc_look_step(dx, dy, &sx, &sy);
        drag_look(sx, sy);
        return;
    }
    if (!acts) {
        look_carry_x = look_carry_y = 0;
        if (pc_look_active) {
            pc_look_event(2, pc_look_x, pc_look_y);
            pc_look_active = 0;
            if (diag())
                std::fprintf(stderr, "[CAMERA_STATS] mode=%s downs=%u moves=%u ups=%u\n",
                             pc_camera_mode_name(mode), pc_look_downs, pc_look_moves, pc_look_ups);
        }
        return;
    }
    float ox, oy, sx, sy;
    pc_look_origin(&ox, &oy);
    pc_look_step(dx, dy, &sx, &sy);
    if (mode == CAM_MOVE_ONLY) {
        pc_look_x = ox + sx, pc_look_y = oy + sy;
        pc_look_event(1, pc_look_x, pc_look_y);
    } else {
        pc_look_x = ox + sx, pc_look_y = oy + sy;
        pc_look_event(0, ox, oy);
        pc_look_event(1, pc_look_x, pc_look_y);
        pc_look_active = 1;
    }
}

}  // namespace

void pc_frame(float vx, float vy, float dx, float dy, bool stick_look) {
    move_finger_step(vx, vy);
    look_finger_step(dx, dy, stick_look);
    select_step();
}

bool pc_mouse_swallowed(int action, int button, bool left_held) {
    const uint32_t bit = button_bit(button);
    switch (action) {
        case 0:
            look_buttons &= ~bit;
            if (click_run && int32_t(now_ms() - click_ms) < int32_t(PC_CLICK_RUN_MS)) {
                click_ms = now_ms();
                look_buttons |= bit;
                return true;
            }
            click_run = false;
            return false;
        case 1:
            return left_held && (look_buttons & button_bit(SDL_BUTTON_LEFT));
        default:
            if (!(look_buttons & bit)) return false;
            look_buttons &= ~bit;
            if (click_run) click_ms = now_ms();
            return true;
    }
}

void pc_reset_for_tests() {
    pc_w = pc_a = pc_s = pc_d = 0;
    pc_capture = pc_fire = pc_aim = pc_look_on = 0;
    pc_move_active = pc_look_active = 0;
    pc_move_x = pc_move_y = pc_look_x = pc_look_y = 0;
    pc_look_downs = pc_look_moves = pc_look_ups = 0;
    touchpad_trace_lines = 0;
    look_carry_x = look_carry_y = 0;
    look_engaged = false;
    playing = true;
    take_back = false;
    move_id = 0;
    for (int& id : finger_ids) id = -1;
    select_id = -1;
    select_tapped = select_waiting = select_lift_waiting = select_lift_next = false;
    select_up_ms = 0;
    click_ms = 0;
    clicked = click_run = false;
    look_buttons = 0;
    no_window_capture = false;
}
