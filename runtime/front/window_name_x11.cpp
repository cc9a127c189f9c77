// The window's WM_NAME through the X library SDL has loaded (see window_name_x11.h).
#include "front/window_name_x11.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

// Sets the property through Xlib functions looked up at run time, so nothing here links against
// the library. The text is first converted to a property value, which is then set on the window,
// freed and flushed; if a function is missing, nothing is changed.
void x11_set_window_name(SDL_Window* window, const char* utf8) {
    SDL_SysWMinfo info;
    // SDL reads this version to know the layout of the struct, so it must be filled in before the
    // call.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // RTLD_NOLOAD gives a handle only when the library is already in the process; dlclose below
    // returns that reference.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    using ToProperty = int (*)(Display*, char**, int, XICCEncodingStyle, XTextProperty*);
    using SetProperty = void (*)(Display*, Window, XTextProperty*, Atom);
    auto to_property = reinterpret_cast<ToProperty>(dlsym(x11, "Xutf8TextListToTextProperty"));
    auto set_property = reinterpret_cast<SetProperty>(dlsym(x11, "XSetTextProperty"));
    auto release = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
    if (to_property && set_property && release && flush) {
        Display* d = info.info.x11.display;
        char* list[1] = {const_cast<char*>(utf8)};
        XTextProperty name{};
        // Success, or the count of characters no type could carry (each then a question mark).
        if (to_property(d, list, 1, XStdICCTextStyle, &name) >= 0 && name.value) {
            set_property(d, info.info.x11.window, &name, XA_WM_NAME);
            release(name.value);
            // Xlib queues requests, so the change might otherwise wait for later traffic.
            flush(d);
        }
    }
    dlclose(x11);
}
