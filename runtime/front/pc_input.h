// Keyboard and mouse play: W, A, S, D (and the left stick) hold a movement finger on the
// game's touch screen; captured mouse motion (and the right stick) drags a look finger whose
// behaviour the camera mode chooses; the mouse buttons become the fire and aim keys. The mouse
// look that F1 turns on captures the mouse only while the game is in play: on every page the
// game shows instead the mouse is free, and it is captured again when play resumes.
#pragma once

#include <cstdint>

enum CameraMode { CAM_DRAG = 0, CAM_MOVE_ONLY = 1, CAM_PULSE = 2, CAM_TOUCHPAD = 3 };

extern int32_t pc_w, pc_a, pc_s, pc_d;
extern int32_t pc_capture, pc_fire, pc_aim;
// The player's mouse look (F1): on, the mouse is captured whenever the game is in play.
extern int32_t pc_look_on;
extern int32_t pc_move_active, pc_look_active;
extern float pc_move_x, pc_move_y, pc_look_x, pc_look_y;
extern uint32_t pc_look_downs, pc_look_moves, pc_look_ups;

// CV_CAMERA_MODE, read at each use.
int pc_camera_mode();
const char* pc_camera_mode_name(int mode);
// Finger id of the movement finger: 1 when CV_PC_MOVE_FINGER is exactly "1", else 0.
int pc_move_finger();

// ---- finger maths (drawable pixels, from g_w, g_h, g_sx, g_sy) ----
// (d - a, s - w), normalised when longer than 1.
void pc_keyboard_vector(int w, int a, int s, int d, float* vx, float* vy);
// Where the movement finger goes for a non-zero vector (centre plus the push).
void pc_move_target(float vx, float vy, float* x, float* y);
// Look origin and one frame's look step for a delta in window pixels.
void pc_look_origin(float* x, float* y);
void pc_look_step(float dx, float dy, float* sx, float* sy);
// Drag mode: a position pushed by a step and kept within 6 % .. 94 % of the drawable.
void pc_drag_position(float x, float y, float sx, float sy, float* ox, float* oy);

// ---- events ----
// Key from the frame loop (repeats already dropped): W, A, S, D, F1, Escape down and left
// Shift are handled here (true); other keys go through the key table. F1 in play captures the
// mouse for the mouse look or lets it go; on a page it turns the mouse look on or off for the
// return to play. Escape lets a captured mouse go (the mouse look stays on) and is the back key.
// The select key (E, Return) with the mouse captured delivers its key and taps the middle of the
// view while it is held (as the controller's interact button does), so that what the player looks
// at can be taken; without the capture it goes through the key table. Its taps are kept apart, so
// that the game never reads two of them as a double tap: a press soon after the last tap waits
// (the frame step taps for it once the gap has passed).
bool pc_key_event(int scancode, bool down);
// Mouse button while captured: left holds key 103 (fire), right key 102 (aim).
void pc_mouse_button(int button, bool down);
// The pause (on the game's clock) that ends a run of the mouse look's clicks.
constexpr uint32_t PC_CLICK_RUN_MS = 500;
// Whether an event of the free mouse (action 0 a press, 1 a motion, 2 a release of `button`;
// `left_held` for a motion with the left button down) belongs to the mouse look's clicks and is
// dropped rather than taken as a finger: the release of a button pressed while the mouse was
// captured; and when a page the game shows let the captured mouse go amid the player's clicks
// (a button held, or the last click less than PC_CLICK_RUN_MS before), every click that goes on
// without such a pause, with its drag and its release: they are fire clicks, not choices on the
// page.
bool pc_mouse_swallowed(int action, int button, bool left_held);
void pc_set_capture(int capture);
// A headless run that plays a window's input (a recording played back) has no window whose mouse
// SDL could capture: with this on, the capture and its release are taken as given.
void pc_capture_without_window(bool on);
// The frame's device input tells whether the game is in play: out of play a captured mouse is
// let go (the mouse look stays on), so that the page's buttons take its clicks and the window's
// frame is in reach (the clicks the player was making for the mouse look and goes on making are
// not, see pc_mouse_swallowed); when play resumes with the mouse look on, the mouse is captured
// again once the window has the focus.
void pc_follow_play(bool in_play);
// Lets a captured mouse go and keeps the mouse look on (Escape, a page, the window's focus lost).
void pc_let_go();
void pc_release();
// The id of the mouse's finger (the mouse not captured, no direct touch) for a press (0), a move
// (1) or a release (2). A press takes finger 0, or the next free id when the movement finger
// holds it, as a touch screen numbers a second finger; the movement finger does the same with its
// own id. A move or a release goes with the id of the press.
int pc_mouse_finger(int action);
// The same for another kind of finger: the scripted tap's (CV_CLICKS) and drag's (CV_DRAGS) are
// numbered as the mouse's is, beside the movement finger and the mouse's finger, so that a tap
// while a movement key is held is a second finger too. Headless, with no other finger down, each
// is finger 0.
enum { PC_MOUSE_FINGER, PC_TAP_FINGER, PC_DRAG_FINGER, PC_FINGER_KINDS };
int pc_finger(int kind, int action);
void pc_look_event(int action, float x, float y);

// Per-frame step after the events and the controller: movement vector v and look delta
// (window pixels); `stick_look` when the right stick is deflected.
void pc_frame(float vx, float vy, float dx, float dy, bool stick_look);

void pc_reset_for_tests();
