// The "screen" size the game is told: the window's drawable size, or 854 x 480 while none
// has been read. Written by the window code, read by the viewport trace and input handling.
#pragma once

#include <cstdint>

extern uint32_t cv_touch_output_w;
extern uint32_t cv_touch_output_h;
