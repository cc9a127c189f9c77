// X protocol errors met while the window and its GL context are made. Xlib's own handler ends
// the process (status 1) at the first error, as a display that refuses the GL context does (an
// X server without indirect GLX, a machine without the GL driver); caught here, the error is a
// failure the window's set-up reports and the run goes on headless.
//
// Kept apart from the window code: the X11 headers' macros clash with ordinary names.
#pragma once

#include <SDL2/SDL.h>

#include <string>

// Catches the X errors of the calls that follow (every thread's: the handler is the process's).
// Does nothing while SDL has not loaded the X library (another video driver).
void x11_errors_trap();
// Waits until the display has answered every request made so far (of `window`'s display, when
// one is given), stops catching and gives the first error caught as text, e.g. "X error BadValue
// (integer parameter out of range for operation) in request X_GLXCreateContext (GLX)"; empty when
// there was none.
std::string x11_errors_release(SDL_Window* window);
