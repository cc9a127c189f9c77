// Reads and covers windows through the X library (see x11_pixels.h).
#include "x11_pixels.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace cvtest {

namespace {

// The X library's functions used here, from the copy SDL loaded (or loaded here).
struct Xlib {
    // Must stay the first member: members are initialised in the order they are declared, and each
    // function pointer below reads lib in its own initialiser.
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
// Declares a member with the name and type of an X function and fills it by that name. The leading
// :: reaches the global declaration, which the member of the same name would otherwise hide.
#define CV_X11(name) \
    decltype(&::name) name = lib ? reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)) : nullptr;
    CV_X11(XOpenDisplay)
    CV_X11(XCloseDisplay)
    CV_X11(XGetWindowAttributes)
    CV_X11(XGetImage)
    CV_X11(XTranslateCoordinates)
    CV_X11(XCreateWindow)
    CV_X11(XMapRaised)
    CV_X11(XDestroyWindow)
    CV_X11(XResizeWindow)
    CV_X11(XUnmapWindow)
    CV_X11(XMapWindow)
    CV_X11(XSync)
#undef CV_X11
    bool ok() const {
        return XOpenDisplay && XCloseDisplay && XGetWindowAttributes && XGetImage && XTranslateCoordinates &&
               XCreateWindow && XMapRaised && XDestroyWindow && XResizeWindow && XUnmapWindow && XMapWindow &&
               XSync;
    }
    // A connection to the display of DISPLAY, null when there is none.
    Display* open() const { return ok() ? XOpenDisplay(nullptr) : nullptr; }
    ~Xlib() {
        if (lib) dlclose(lib);
    }
};

// The bits of a mask's colour as one byte.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    // A mask without bits would keep the loop below from ending.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    // The largest value the mask's bits can hold, used to stretch the colour to 0..255. For mask
    // 0xF800 the shift is 11 and top is 31, so a field of 31 gives 255 and one of 16 gives 16 *
    // 255 / 31 = 131.
    const unsigned long top = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

unsigned long x11_window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version the caller was built with from here, so it must be set before the
    // query. The x11 part of the result has meaning only once the subsystem is known to be X11.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

X11Pixels x11_read_window(unsigned long window) {
    X11Pixels out;
    const Xlib x;
    Display* d = x.open();
    if (!d) return out;
    XWindowAttributes a{};
    Window child = 0;
    int left = 0, top = 0;
    // The screen where the window lies, as a person sees it (what lies over the window included).
    if (x.XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable &&
        x.XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &left, &top, &child)) {
        // The image is taken from the root window at the place XTranslateCoordinates found for the
        // window's top left corner, so left and top are screen coordinates.
        if (XImage* img = x.XGetImage(d, DefaultRootWindow(d), left, top, unsigned(a.width),
                                      unsigned(a.height), AllPlanes, ZPixmap)) {
            out.w = a.width;
            out.h = a.height;
            // The size is set only once an image is there; on any earlier failure the result keeps
            // 0 by 0 and no bytes.
            out.rgb.resize(size_t(out.w) * size_t(out.h) * 3);
            for (int row = 0; row < out.h; row++)
                for (int col = 0; col < out.w; col++) {
                    const unsigned long p = XGetPixel(img, col, row);
                    // Rows follow each other without padding: in a window 100 wide, the pixel at
                    // column 2 of row 1 starts at byte (100 + 2) * 3 = 306.
                    uint8_t* o = &out.rgb[(size_t(row) * size_t(out.w) + size_t(col)) * 3];
                    o[0] = channel(p, img->red_mask);
                    o[1] = channel(p, img->green_mask);
                    o[2] = channel(p, img->blue_mask);
                }
            XDestroyImage(img);
        }
    }
    x.XCloseDisplay(d);
    return out;
}

X11Cover::X11Cover(unsigned long window, uint32_t colour) {
    const Xlib x;
    Display* d = x.open();
    if (!d) return;
    XWindowAttributes a{};
    Window child = 0;
    int left = 0, top = 0;
    // On failure display_ stays null and cover_ 0, so laid() is false and the destructor has
    // nothing to undo.
    if (!x.XGetWindowAttributes(d, window, &a) ||
        !x.XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &left, &top, &child)) {
        x.XCloseDisplay(d);
        return;
    }
    XSetWindowAttributes set{};
    set.override_redirect = True;  // laid where it is put, above the others
    set.background_pixel = colour;
    cover_ =
        x.XCreateWindow(d, DefaultRootWindow(d), left, top, unsigned(a.width), unsigned(a.height), 0,
                        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    x.XMapRaised(d, cover_);
    // Waits until the server has handled the requests, so the cover is mapped before the test goes
    // on.
    x.XSync(d, False);
    // The connection stays open as long as the cover: by default the server destroys a client's
    // windows when its connection closes.
    display_ = d;
}

X11Cover::~X11Cover() {
    auto* d = static_cast<Display*>(display_);
    if (!d) return;
    const Xlib x;
    x.XDestroyWindow(d, cover_);
    x.XSync(d, False);
    x.XCloseDisplay(d);
}

bool x11_hide_and_show(unsigned long window) {
    const Xlib x;
    Display* d = x.open();
    if (!d) return false;
    x.XUnmapWindow(d, window);
    // Has the server carry out the unmapping before the window is mapped again. True at the end
    // means the requests were made, not that the window has drawn itself.
    x.XSync(d, False);
    x.XMapWindow(d, window);
    x.XSync(d, False);
    x.XCloseDisplay(d);
    return true;
}

bool x11_resize_window(unsigned long window, int w, int h) {
    const Xlib x;
    Display* d = x.open();
    if (!d) return false;
    x.XResizeWindow(d, window, unsigned(w), unsigned(h));
    // Returns after the server has handled the request; the program learns of the new size through
    // its own events, perhaps later.
    x.XSync(d, False);
    x.XCloseDisplay(d);
    return true;
}

}  // namespace cvtest
