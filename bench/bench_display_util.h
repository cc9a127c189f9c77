// The application's display service as the camera and culling code read the viewport: a view
// record of the given size, seated for the benchmarks that project to the screen.
#pragma once

#include "host.h"

namespace benchguest {

// Seats an application record (when none is) whose display answers a view of width × height.
void seat_display(s32 width, s32 height, u32 sp);

}  // namespace benchguest
