// Front-end state that the emulated device classes read or set: the screen size the game is
// told (front/screen_size.h) and the accelerometer's switch, sample delay and one-time look-up
// (defined by the accelerometer unit, front/accel.h).
#pragma once

#include <cstdint>

#include "front/screen_size.h"

extern int32_t cv_accel_enabled;   // written with atomic exchanges
extern int32_t cv_accel_delay_ms;  // minimum milliseconds between samples
// 1 when an accelerometer is in use (looked up once).
int cv_accel_init();
