// The application's display service as the camera and culling code read the viewport: a view
// record of the given size, seated for the benchmarks that project to the screen.
#pragma once

#include "host.h"

namespace benchguest {

// For its scope, the application's display answers a view of width × height: the application's
// display is swapped for the view's (an application record is seated first when none is made yet),
// and the end of the scope puts back what was there. Other benchmarks of the same run (the
// front-end's, which runs the real application) then find the application as they left it.
class DisplaySeat {
public:
    DisplaySeat(s32 width, s32 height, u32 sp);
    ~DisplaySeat();
    DisplaySeat(const DisplaySeat&) = delete;
    DisplaySeat& operator=(const DisplaySeat&) = delete;

private:
    u32 app_ = 0;
    u32 saved_[2] = {};     // the application's display handle before
    bool own_app_ = false;  // the application record is ours for the scope
};

}  // namespace benchguest
