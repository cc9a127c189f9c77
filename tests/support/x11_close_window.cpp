// Sends WM_DELETE_WINDOW through the X library (see x11_close_window.h), loaded at run time as
// the program's SDL loads it.
#include "x11_close_window.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

// Chooses windows by what they accept, not by their owner: each child of the root that lists
// WM_DELETE_WINDOW among its protocols gets the message, whichever program it belongs to.
int x11_close_windows(const std::string& display) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return 0;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    auto intern = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto tree = reinterpret_cast<Status (*)(Display*, Window, Window*, Window*, Window**, unsigned*)>(
        dlsym(x11, "XQueryTree"));
    auto protocols =
        reinterpret_cast<Status (*)(Display*, Window, Atom**, int*)>(dlsym(x11, "XGetWMProtocols"));
    auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
    auto release = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
    Display* d = open ? open(display.c_str()) : nullptr;
    if (!d) {
        dlclose(x11);
        return 0;
    }
    // Looked up once for the whole loop. False lets the server create an atom nobody has named
    // yet, so both values are valid to compare and send.
    const Atom wm_protocols = intern(d, "WM_PROTOCOLS", False),
               wm_delete = intern(d, "WM_DELETE_WINDOW", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    int sent = 0;
    if (tree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; i++) {
            Atom* list = nullptr;
            int count = 0;
            bool takes = false;
            // Returns zero for a window without a WM_PROTOCOLS property; takes then stays false
            // and there is no list to free.
            if (protocols(d, children[i], &list, &count)) {
                // With three protocols and WM_DELETE_WINDOW second, takes turns true at k = 1 and
                // the |= keeps it true at k = 2.
                for (int k = 0; k < count; k++) takes |= list[k] == wm_delete;
                release(list);
            }
            if (!takes) continue;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = children[i];
            e.xclient.message_type = wm_protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(wm_delete);
            e.xclient.data.l[1] = CurrentTime;
            // Counts a message that was sent; the program may still answer it later or ignore it.
            if (send(d, children[i], False, NoEventMask, &e)) sent++;
        }
        if (children) release(children);
    }
    flush(d);
    close(d);
    dlclose(x11);
    return sent;
}
