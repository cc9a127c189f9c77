// The stop request of SIGTERM, SIGINT and SIGHUP (the terminal closed). The signals are blocked in every
// thread and taken by one watcher thread, so that no thread of the game has a wait or a read cut short by
// them.
#include "stop_signals.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>

#include "host.h"

namespace {

std::atomic<int> g_stop{0};

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void* watch_signals(void*) {
    const sigset_t set = stop_set();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        // The frame loop sees the request at its next frame (it draws at most the one in progress);
        // the run's last line says how many frames were drawn.
        int none = 0;
        if (g_stop.compare_exchange_strong(none, sig)) {
            std::fprintf(stderr,
                         "[STOP] %s received: the game is paused and the run ends at the next frame\n",
                         stop_signal_name(sig));
            continue;
        }
        // Asked again: the run did not end; the signal's default action ends the process now.
        signal(sig, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
    }
    return nullptr;
}

}  // namespace

void install_stop_handlers() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const sigset_t set = stop_set();
    // Every thread started from here on inherits the blocked signals.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_t t;
    if (pthread_create(&t, nullptr, watch_signals, nullptr) != 0) {
        // Without the watcher the signals keep their default action.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        std::fputs("[STOP] cannot start the signal watcher; SIGTERM, SIGINT and SIGHUP end the run at once\n",
                   stderr);
        return;
    }
    pthread_detach(t);
}

int stop_signal() { return g_stop.load(std::memory_order_relaxed); }

const char* stop_signal_name(int sig) {
    return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : sig == SIGHUP ? "SIGHUP" : "a signal";
}
