// Reads a window's names through the X library SDL has loaded (see x11_window_name.h).
#include "x11_window_name.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <clocale>

namespace {

// The X library's functions the readers use, from the copy SDL loaded.
struct X11 {
    // RTLD_NOLOAD gives a handle only when the library is already in the process, so the readers
    // use SDL's connection with the copy that is loaded. Otherwise lib is null and they answer
    // "(none)".
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(lib ? dlsym(lib, name) : nullptr);
    }
    // A successful dlopen counts one more reference even with RTLD_NOLOAD; this drops it and
    // leaves SDL's own in place.
    ~X11() {
        if (lib) dlclose(lib);
    }
};

bool x11_of(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

std::string x11_window_name(SDL_Window* window) {
    SDL_SysWMinfo info;
    X11 x;
    if (!x11_of(window, info) || !x.lib) return "(none)";
    using Property = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**);
    auto intern = x.get<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
    auto property = x.get<Property>("XGetWindowProperty");
    auto release = x.get<int (*)(void*)>("XFree");
    // This connection belongs to SDL, so it is used here but not closed.
    Display* d = info.info.x11.display;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* bytes = nullptr;
    // The length is counted in 32-bit units: 1024 of them are 4096 bytes, and a longer name is cut
    // there.
    property(d, info.info.x11.window, intern(d, "_NET_WM_NAME", False), 0, 1024, False,
             intern(d, "UTF8_STRING", False), &type, &format, &n, &left, &bytes);
    // Built from pointer and length, so the bytes are kept as they stand, a zero byte included.
    std::string name = bytes ? std::string(reinterpret_cast<char*>(bytes), n) : "(none)";
    if (bytes) release(bytes);
    return name;
}

std::string x11_wm_name(SDL_Window* window) {
    SDL_SysWMinfo info;
    X11 x;
    if (!x11_of(window, info) || !x.lib) return "(none)";
    auto get_text = x.get<Status (*)(Display*, Window, XTextProperty*, Atom)>("XGetTextProperty");
    auto atom_name = x.get<char* (*)(Display*, Atom)>("XGetAtomName");
    auto to_list =
        x.get<int (*)(Display*, const XTextProperty*, char***, int*)>("Xutf8TextPropertyToTextList");
    auto free_list = x.get<void (*)(char**)>("XFreeStringList");
    auto release = x.get<int (*)(void*)>("XFree");
    Display* d = info.info.x11.display;
    XTextProperty p{};
    if (!get_text(d, info.info.x11.window, &p, XA_WM_NAME) || !p.value) return "(none)";
    char* type = atom_name(d, p.encoding);
    // The type goes in front of the text: a UTF8_STRING name "Game" comes out as
    // "UTF8_STRING:Game".
    std::string out = std::string(type ? type : "?") + ":";
    if (type) release(type);
    char** list = nullptr;
    int count = 0;
    // Read as a tool under a UTF-8 character type reads it; the process's own setting put back.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    // The conversion follows the process's character type, so this must come before it. The old
    // setting was copied into a string because a later setlocale call may overwrite the one it
    // returned.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const int read = to_list(d, &p, &list, &count);
    std::setlocale(LC_CTYPE, saved.c_str());
    if (read == Success && list) {
        // An empty list is no error: the result then ends at the colon.
        if (count > 0) out += list[0];
        free_list(list);
    } else {
        out += "(unreadable)";
    }
    // XGetTextProperty allocated the value, and it is needed until the conversion is done.
    release(p.value);
    return out;
}
