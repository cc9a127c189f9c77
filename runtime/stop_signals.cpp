// The stop request of SIGTERM, SIGINT and SIGHUP (the terminal closed), and of a SIGPIPE another
// process sends. The signals are blocked in every thread and taken by one watcher thread, so that
// no thread of the game has a wait or a read cut short by them. The SIGPIPE the system sends for a
// write to an output whose reader is gone is blocked with them, so that the write fails instead
// (EPIPE) and its line is lost; where it is not blocked (before the watcher starts, or on a thread
// that unblocked it) a handler takes it, and the write fails all the same.
#include "stop_signals.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "host.h"

namespace {

std::atomic<int> g_stop{0};
std::atomic<pid_t> g_watcher{0};

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGPIPE);
    return set;
}

// A SIGPIPE another process sent (kill -PIPE, sigqueue), not the system's for a write of this
// process to an output whose reader is gone: that one names this process as its sender.
bool sent_from_outside(const siginfo_t& info) { return info.si_code <= 0 && info.si_pid != getpid(); }

// On a thread that does not block SIGPIPE: the write that caused it fails; a SIGPIPE sent from
// outside goes on to the watcher, with its sender, as the blocked signals do.
void on_sigpipe(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    const pid_t watcher = g_watcher.load();
    if (info && sent_from_outside(*info) && watcher) {
        siginfo_t passed = *info;
        passed.si_code = SI_QUEUE;  // what a process may send its own thread; the sender stays
        ::syscall(SYS_rt_tgsigqueueinfo, getpid(), watcher, sig, &passed);
    }
    errno = saved;
}

void* watch_signals(void*) {
    g_watcher = pid_t(::syscall(SYS_gettid));
    const sigset_t set = stop_set();
    for (;;) {
        siginfo_t info{};
        const int sig = sigwaitinfo(&set, &info);
        if (sig < 0) continue;
        // The system's SIGPIPE for a line this thread wrote to a standard error no one reads.
        if (sig == SIGPIPE && !sent_from_outside(info)) continue;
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

void survive_closed_outputs() {
    struct sigaction sa {};
    sa.sa_sigaction = on_sigpipe;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}

void install_stop_handlers() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const sigset_t set = stop_set();
    // Every thread started from here on inherits the blocked signals.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_t t;
    if (pthread_create(&t, nullptr, watch_signals, nullptr) != 0) {
        // Without the watcher the signals keep their action: the stop signals their default one,
        // SIGPIPE its handler, which lets the write fail.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        std::fputs("[STOP] cannot start the signal watcher; SIGTERM, SIGINT and SIGHUP end the run at once\n",
                   stderr);
        return;
    }
    pthread_detach(t);
}

int stop_signal() { return g_stop.load(std::memory_order_relaxed); }

const char* stop_signal_name(int sig) {
    return sig == SIGTERM   ? "SIGTERM"
           : sig == SIGINT  ? "SIGINT"
           : sig == SIGHUP  ? "SIGHUP"
           : sig == SIGPIPE ? "SIGPIPE"
                            : "a signal";
}
