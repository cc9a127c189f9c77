// X protocol errors of the window's set-up, through the X library SDL has loaded (see
// x11_errors.h).
#include "front/x11_errors.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace {

using Handler = int (*)(Display*, XErrorEvent*);

struct Xlib {
    void* lib = nullptr;
    Handler (*set_handler)(Handler) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*error_text)(Display*, int, char*, int) = nullptr;
    int (*database_text)(Display*, const char*, const char*, const char*, char*, int) = nullptr;
    char** (*list_extensions)(Display*, int*) = nullptr;
    int (*free_extension_list)(char**) = nullptr;
    Bool (*query_extension)(Display*, const char*, int*, int*, int*) = nullptr;
};

Xlib g_x;
Handler g_previous = nullptr;
bool g_trapping = false;
std::mutex g_lock;  // the first error, written by whichever thread Xlib reports it on
bool g_caught = false;
struct Caught {
    char code[256];  // the error code's text
    int major, minor;
} g_first{};

// Xlib's own report reads the code's text in its handler too (it asks the server nothing).
int on_error(Display* d, XErrorEvent* e) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_caught) return 0;
    g_caught = true;
    g_first.code[0] = '\0';
    g_x.error_text(d, e->error_code, g_first.code, sizeof g_first.code);
    g_first.major = e->request_code;
    g_first.minor = e->minor_code;
    return 0;
}

bool load(Xlib& x) {
    x.lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x.lib) return false;
    x.set_handler = reinterpret_cast<decltype(x.set_handler)>(dlsym(x.lib, "XSetErrorHandler"));
    x.sync = reinterpret_cast<decltype(x.sync)>(dlsym(x.lib, "XSync"));
    x.error_text = reinterpret_cast<decltype(x.error_text)>(dlsym(x.lib, "XGetErrorText"));
    x.database_text = reinterpret_cast<decltype(x.database_text)>(dlsym(x.lib, "XGetErrorDatabaseText"));
    x.list_extensions = reinterpret_cast<decltype(x.list_extensions)>(dlsym(x.lib, "XListExtensions"));
    x.free_extension_list =
        reinterpret_cast<decltype(x.free_extension_list)>(dlsym(x.lib, "XFreeExtensionList"));
    x.query_extension = reinterpret_cast<decltype(x.query_extension)>(dlsym(x.lib, "XQueryExtension"));
    if (x.set_handler && x.sync && x.error_text && x.database_text) return true;
    dlclose(x.lib);
    x = Xlib{};
    return false;
}

// The name of the extension whose requests have this major opcode, empty when none is found.
std::string extension_of(Display* d, int major) {
    if (!g_x.list_extensions || !g_x.free_extension_list || !g_x.query_extension) return "";
    int n = 0;
    char** names = g_x.list_extensions(d, &n);
    std::string found;
    for (int i = 0; names && i < n && found.empty(); i++) {
        int opcode = 0, event = 0, error = 0;
        if (g_x.query_extension(d, names[i], &opcode, &event, &error) && opcode == major) found = names[i];
    }
    if (names) g_x.free_extension_list(names);
    return found;
}

// The error as Xlib's own report names it: its code's text and the request that failed (the
// extension's name asked of the server's display `d`, when there is one).
std::string describe(const Caught& e, Display* d) {
    char key[128], request[256] = "";
    std::string extension;
    if (e.major < 128)
        std::snprintf(key, sizeof key, "%d", e.major);
    else if (d && !(extension = extension_of(d, e.major)).empty())
        std::snprintf(key, sizeof key, "%s.%d", extension.c_str(), e.minor);
    else
        key[0] = '\0';
    if (key[0] && d) g_x.database_text(d, "XRequest", key, "", request, sizeof request);
    std::string text = std::string("X error ") + (e.code[0] ? e.code : "?") + " in request ";
    if (request[0])
        text += request;
    else
        text += std::to_string(e.major) + "." + std::to_string(e.minor);
    if (!extension.empty()) text += " (" + extension + ")";
    return text;
}

Display* display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

}  // namespace

void x11_errors_trap() {
    if (g_trapping || (!g_x.lib && !load(g_x))) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_caught = false;
    }
    g_previous = g_x.set_handler(on_error);
    g_trapping = true;
}

std::string x11_errors_release(SDL_Window* window) {
    if (!g_trapping) return "";
    Display* d = display_of(window);
    if (d) g_x.sync(d, False);
    Caught first{};
    bool caught;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        caught = g_caught;
        first = g_first;
    }
    // Described while still caught: the extension's name is asked of the server.
    const std::string text = caught ? describe(first, d) : "";
    g_x.set_handler(g_previous);
    g_trapping = false;
    return text;
}
