// Reads a window's _NET_WM_NAME through the X library SDL has loaded (see x11_window_name.h).
#include "x11_window_name.h"

#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

std::string x11_window_name(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return "(none)";
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return "(none)";
    using Intern = Atom (*)(Display*, const char*, Bool);
    using Property = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**);
    auto intern = reinterpret_cast<Intern>(dlsym(x11, "XInternAtom"));
    auto property = reinterpret_cast<Property>(dlsym(x11, "XGetWindowProperty"));
    auto release = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
    Display* d = info.info.x11.display;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* bytes = nullptr;
    property(d, info.info.x11.window, intern(d, "_NET_WM_NAME", False), 0, 1024, False,
             intern(d, "UTF8_STRING", False), &type, &format, &n, &left, &bytes);
    std::string name = bytes ? std::string(reinterpret_cast<char*>(bytes), n) : "(none)";
    if (bytes) release(bytes);
    dlclose(x11);
    return name;
}
