// The touch radii patch of the game's touch code: with CV_REANIMATED_TOUCH set (not empty, not
// "0"), radii tuned for a 480-pixel-high screen grow with the drawable height, up to three times.
#pragma once

#include "guest.h"

namespace touch {

// 1.0 unless enabled; else drawable height / 480 within 1 .. 3. The variable is read each call.
float touch_scale_factor();
// trunc(factor x base + 0.5) as an unsigned integer.
u32 touch_scaled(float base);

}  // namespace touch
