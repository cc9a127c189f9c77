// The names a window manager and X tools read for a window: its _NET_WM_NAME property (UTF-8) and
// its WM_NAME with the name of its type, from the X server (kept apart: the X11 headers' macros
// clash with the test framework's).
#pragma once

#include <SDL2/SDL.h>

#include <string>

// The _NET_WM_NAME property's bytes, or "(none)" when the window has none or is not an X11 window.
std::string x11_window_name(SDL_Window* window);

// WM_NAME as "TYPE:TEXT", the text as the X library reads it back into UTF-8 (what tools that look
// windows up by name compare), or "(none)".
std::string x11_wm_name(SDL_Window* window);
