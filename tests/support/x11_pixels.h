// A window's pixels as the X server shows them, and the loss of its contents that another window
// laid over it and taken away again makes (on a server without a compositor the window is then
// sent an expose and must draw itself again), through a connection of the test's own (kept
// apart: the X11 headers' macros clash with the test framework's).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace cvtest {

// Pixels from the top left, three bytes each (red, green, blue).
struct X11Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // The pixel at (x, y) as 0xRRGGBB.
    uint32_t at(int x, int y) const {
        const size_t o = (size_t(y) * size_t(w) + size_t(x)) * 3;
        return uint32_t(rgb[o]) << 16 | uint32_t(rgb[o + 1]) << 8 | rgb[o + 2];
    }
};

// The X window of an SDL window; 0 when it is none.
unsigned long x11_window_of(SDL_Window* window);

// The pixels of the screen where the window lies, read from the server (XGetImage of the root
// window); empty when they cannot be read.
X11Pixels x11_read_window(unsigned long window);

// Lays a window of one colour (0xRRGGBB) over the whole of `window` while it lives, and takes it
// away at its end.
class X11Cover {
public:
    X11Cover(unsigned long window, uint32_t colour);
    ~X11Cover();
    X11Cover(const X11Cover&) = delete;
    X11Cover& operator=(const X11Cover&) = delete;
    bool laid() const { return cover_ != 0; }

private:
    void* display_ = nullptr;
    unsigned long cover_ = 0;
};

// Hides the window and shows it again (its contents are lost meanwhile).
bool x11_hide_and_show(unsigned long window);

// Asks the server to give the window another size (as a window manager or the person would).
bool x11_resize_window(unsigned long window, int w, int h);

}  // namespace cvtest
