// The window's name as X11 tools look windows up by it (kept apart from the window code: the X11
// headers' macros clash with ordinary names).
#pragma once

#include <SDL2/SDL.h>

// Writes `utf8` as the window's WM_NAME in the types the X conventions give that property: STRING
// for Latin-1 text, COMPOUND_TEXT for any other. SDL's X11 driver writes it in the encoding of the
// C library's character type, whose name ("UTF-8") no X tool reads as a text type. Does nothing
// for a window that is not an X11 one.
void x11_set_window_name(SDL_Window* window, const char* utf8);
