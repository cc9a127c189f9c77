// The stop request of SIGTERM and SIGINT.
#include "stop_signals.h"

#include <SDL2/SDL.h>
#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free);

void stop_handler(int sig) {
    int none = 0;
    if (g_stop.compare_exchange_strong(none, sig)) return;
    // Asked again: the run did not end; the signal's default action ends the process now.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void install_stop_handlers() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction sa {};
    sa.sa_handler = stop_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

int stop_signal() { return g_stop.load(std::memory_order_relaxed); }

const char* stop_signal_name(int sig) {
    return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "a signal";
}
