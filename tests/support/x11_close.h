// A window manager's close of a program's windows: the WM_DELETE_WINDOW message of the window
// manager protocol, sent to each top-level window whose _NET_WM_PID is the program's (kept apart:
// the X11 headers' macros clash with the test framework's).
#pragma once

#include <sys/types.h>

#include <string>

namespace cvtest {

// The number of windows of process `pid` on X display `display` that were asked to close; 0 when
// the display cannot be opened or the process has no window there (yet).
int x11_close_windows_of(const std::string& display, pid_t pid);

}  // namespace cvtest
