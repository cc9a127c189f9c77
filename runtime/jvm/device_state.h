// Front-end state that the emulated device classes read or set: the screen size the game is
// told and the accelerometer's switch, sample delay and one-time look-up. The window and
// accelerometer units own these; device_state.cpp holds fallbacks for builds without them.
#pragma once

#include <cstdint>

extern uint32_t cv_touch_output_w;  // 854 until a window reports its drawable size
extern uint32_t cv_touch_output_h;  // 480 until then
extern int cv_accel_enabled;        // written with atomic exchanges
extern int cv_accel_delay_ms;       // minimum milliseconds between samples
// 1 when an accelerometer is in use (looked up once).
int cv_accel_init();
