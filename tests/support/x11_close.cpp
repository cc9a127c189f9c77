// Sends the window manager's close through the X library, loaded when needed (see x11_close.h).
#include "x11_close.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>

namespace cvtest {

namespace {

// The entry points used here, from the X library.
struct Xlib {
    decltype(&XOpenDisplay) open_display;
    decltype(&XCloseDisplay) close_display;
    decltype(&XInternAtom) intern;
    decltype(&XQueryTree) query_tree;
    decltype(&XGetWindowProperty) property;
    decltype(&XSendEvent) send;
    decltype(&XFlush) flush;
    decltype(&XFree) release;
};

// Looks up the eight functions by name and returns true only when all of them were found, so the
// caller can use the table without testing single pointers.
bool load(void* lib, Xlib& x) {
    x.open_display = reinterpret_cast<decltype(x.open_display)>(dlsym(lib, "XOpenDisplay"));
    x.close_display = reinterpret_cast<decltype(x.close_display)>(dlsym(lib, "XCloseDisplay"));
    x.intern = reinterpret_cast<decltype(x.intern)>(dlsym(lib, "XInternAtom"));
    x.query_tree = reinterpret_cast<decltype(x.query_tree)>(dlsym(lib, "XQueryTree"));
    x.property = reinterpret_cast<decltype(x.property)>(dlsym(lib, "XGetWindowProperty"));
    x.send = reinterpret_cast<decltype(x.send)>(dlsym(lib, "XSendEvent"));
    x.flush = reinterpret_cast<decltype(x.flush)>(dlsym(lib, "XFlush"));
    x.release = reinterpret_cast<decltype(x.release)>(dlsym(lib, "XFree"));
    return x.open_display && x.close_display && x.intern && x.query_tree && x.property && x.send && x.flush &&
           x.release;
}

// The process that says it owns the window (_NET_WM_PID), -1 when it says nothing.
long owner_of(const Xlib& x, Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* bytes = nullptr;
    long pid = -1;
    // Asks for one 32-bit item of type CARDINAL. Xlib hands format 32 data back as an array of C
    // longs, even where a long has 64 bits, hence the read through a long pointer. Any other shape
    // leaves pid at -1.
    if (x.property(d, w, x.intern(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                   &left, &bytes) == Success &&
        bytes && n == 1 && format == 32)
        pid = *reinterpret_cast<long*>(bytes);
    // The buffer is the caller's to free whenever it is set, also when the checks above turned its
    // contents down.
    if (bytes) x.release(bytes);
    return pid;
}

}  // namespace

int x11_close_windows_of(const std::string& display, pid_t pid) {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return 0;
    Xlib x{};
    Display* d = load(lib, x) ? x.open_display(display.c_str()) : nullptr;
    // Reached for a missing function as well as for a display that refuses the connection.
    if (!d) {
        dlclose(lib);
        return 0;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    int closed = 0;
    // Lists the direct children of the root window only; a window nested inside one of them is not
    // looked at.
    if (x.query_tree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; i++) {
            if (owner_of(x, d, children[i]) != pid) continue;
            XEvent e;
            std::memset(&e, 0, sizeof e);
            e.xclient.type = ClientMessage;
            e.xclient.window = children[i];
            e.xclient.message_type = x.intern(d, "WM_PROTOCOLS", False);
            // Format 32 makes the server treat the data as longs: the first names the protocol,
            // the second is the time.
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(x.intern(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the event goes to the client that created the window,
            // whatever events it selected. The count is of messages sent, not of windows that have
            // closed.
            if (x.send(d, children[i], False, NoEventMask, &e)) closed++;
        }
        if (children) x.release(children);
    }
    x.flush(d);
    x.close_display(d);
    // Comes last because closing the display still runs the library's code.
    dlclose(lib);
    return closed;
}

}  // namespace cvtest
