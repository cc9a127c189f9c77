// Closing a program's window as a window manager does when the person clicks its close button:
// a WM_DELETE_WINDOW message to each top-level window of the display that takes one (kept apart:
// the X11 headers' macros clash with the test framework's).
#pragma once

#include <string>

// The number of windows the message was sent to (0 when the display cannot be opened or no
// window takes the message).
int x11_close_windows(const std::string& display);
