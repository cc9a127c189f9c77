// The name a window manager reads for a window: its _NET_WM_NAME property (UTF-8), from the
// X server (kept apart: the X11 headers' macros clash with the test framework's).
#pragma once

#include <SDL2/SDL.h>

#include <string>

// The property's bytes, or "(none)" when the window has none or is not an X11 window.
std::string x11_window_name(SDL_Window* window);
