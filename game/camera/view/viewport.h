// The size of the application's viewport in pixels, as the camera's screen conversions and the
// culler's view volume read it: through a counted copy of the application's display service.
#pragma once

#include "guest.h"

float viewport_width(u32 sp);
float viewport_height(u32 sp);
