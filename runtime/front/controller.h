// Game controller: triggers and buttons become the game's key codes, the A button taps the
// screen centre, the touch pad and two button combinations make swipe gestures, and the sticks
// steer the movement and look fingers of keyboard-and-mouse play.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

constexpr int PAD_BUTTONS = 21;

extern SDL_GameController* pad;
extern int32_t pad_id;
extern int32_t pad_focused;
extern int32_t pad_buttons[PAD_BUTTONS];
extern int32_t pad_aim, pad_fire, pad_cross;
extern float pad_cross_x, pad_cross_y;
extern int32_t pad_r1_held, pad_stomp_held;
extern int32_t pad_swipe_phase, pad_swipe_direction, pad_swipe_next;
extern float pad_swipe_x, pad_swipe_y;
extern int32_t pad_physical_touch_down;
extern int64_t pad_physical_touch_finger;
extern float pad_physical_x0, pad_physical_y0;
extern uint32_t pc_input_trace_frames;

// Raw controller readings of one frame.
struct PadSample {
    int16_t axes[6];  // left x, left y, right x, right y, L2, R2
    uint8_t buttons[PAD_BUTTONS];
};
// What the sticks contribute to the frame: movement vector and look delta sources.
struct PadSticks {
    float lx, ly, rx, ry;
};

// Radial neutral zone of 0.18, rescaled so that its edge gives 0 and full deflection 1.
void pad_stick(int16_t raw_x, int16_t raw_y, float* out_x, float* out_y);
// Android key code of a controller button (0 for none); extra becomes 1 for Start.
int map_button(int button, int* extra);

void pad_open(int joystick_index);
// Handles the removal of a joystick instance (only the one in use matters).
void pad_removed(int32_t instance_id);
void pad_release();
void pad_begin_swipe(int direction, const char* source);
void pad_input_log(const char* name, int value);

// One frame of controller play from a sample (no SDL calls): keys, fingers, swipes and the
// axes trace; fills the sticks.
void pad_update(const PadSample& s, PadSticks* sticks);
// Reads the controller in use and runs pad_update; false (sticks zero) when nothing is polled.
bool pad_poll(PadSticks* sticks);
// Touch-pad event of the controller in use: kind 0 down, 1 motion, 2 up.
void pad_touchpad_event(int kind, int touchpad, int64_t finger, float x, float y);

void pad_reset_for_tests();
