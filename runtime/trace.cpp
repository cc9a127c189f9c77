// Platform-call trace, watchdog and fatal-signal reports.
//
// The reports run inside signal handlers, on a thread that may hold the lock of a standard
// stream: they format into a local buffer and write(2) it, and flush a stream only when its lock
// can be taken without waiting. A fatal signal's end finishes the stores handed to the storing
// thread before the status-139 end (file_streams.h), and its last line counts them.
#include <dirent.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/render/file_streams.h"
#include "host.h"
#include "run_end.h"
#include "settings.h"

FILE* trace_f;

bool aim_trace_on() { return setting_on("CV_AIM_DIAG"); }
volatile uint32_t g_frame_counter;

namespace {

constexpr int MAX_FRAMES = 40;

// Async-signal-safe line builder.
struct Line {
    char buf[1024];
    size_t n = 0;
    void put(const char* s) {
        while (*s && n < sizeof buf) buf[n++] = *s++;
    }
    void dec(long long v) {
        char tmp[24];
        int k = 0;
        bool neg = v < 0;
        unsigned long long u = neg ? 0ull - (unsigned long long)v : (unsigned long long)v;
        do tmp[k++] = char('0' + u % 10);
        while ((u /= 10) && k < 23);
        if (neg) tmp[k++] = '-';
        while (k && n < sizeof buf) buf[n++] = tmp[--k];
    }
    void hex(unsigned long v) {  // "%#x" / "%p" style: 0x..., and a plain 0 for zero
        if (v == 0) return put("0");
        char tmp[16];
        int k = 0;
        while (v) {
            tmp[k++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        }
        put("0x");
        while (k && n < sizeof buf) buf[n++] = tmp[--k];
    }
    void ptr(const void* p) {  // glibc's %p prints null as "(nil)"
        if (!p) return put("(nil)");
        hex(reinterpret_cast<unsigned long>(p));
    }
    void flush() {
        size_t off = 0;
        while (off < n) {
            ssize_t w = write(STDERR_FILENO, buf + off, n - off);
            if (w <= 0) break;
            off += size_t(w);
        }
        n = 0;
    }
};

void flush_stream(FILE* f) {
    if (f && ftrylockfile(f) == 0) {
        fflush_unlocked(f);
        funlockfile(f);
    }
}

void put_backtrace(Line& l) {
    void* frames[MAX_FRAMES];
    int n = backtrace(frames, MAX_FRAMES);
    for (int i = 0; i < n; i++) {
        l.put(" ");
        l.ptr(frames[i]);
    }
}

void usr2_handler(int) {
    Line l;
    l.put("THREAD ");
    l.dec(long(syscall(SYS_gettid)));
    l.put(" backtrace:");
    put_backtrace(l);
    l.put("\n");
    l.flush();
}

// The thread whose fatal signal ends the process; a second thread's fatal signal meanwhile waits
// for that end (the storing thread's own fault ends at once).
std::atomic<pid_t> g_ending_thread{0};

void segv_handler(int sig, siginfo_t* info, void* uc_void) {
    // A signal sent from outside onto the storing thread goes on to the game thread, which
    // finishes the stores: this thread may be in the middle of one.
    if (pass_fatal_signal_on(sig, info)) return;
    const bool storing_fault = fatal_fault_of_storing_thread(info);
    pid_t none = 0;
    if (!g_ending_thread.compare_exchange_strong(none, pid_t(syscall(SYS_gettid))) && !storing_fault)
        for (;;) pause();
    auto* uc = static_cast<ucontext_t*>(uc_void);
    Line l;
    l.put("\n!! signal ");
    l.dec(sig);
    l.put(" at pc=");
    l.hex(uc ? uc->uc_mcontext.gregs[REG_EIP] : 0);
    // A signal sent (kill, sigqueue, tgkill: abort() too) has no fault address: its sender is named.
    const pid_t passed_on = fatal_signal_passed_on_from();
    if (info && info->si_code <= 0) {
        if (info->si_pid == getpid() && passed_on) {
            if (passed_on == getpid()) {
                l.put(", sent by the program itself");
            } else {
                l.put(", sent by process ");
                l.dec(passed_on);
            }
            l.put(" (passed on by the storing thread)");
        } else if (info->si_pid == getpid()) {
            l.put(", sent by the program itself");
        } else {
            l.put(", sent by process ");
            l.dec(info->si_pid);
        }
    } else {
        l.put(", fault address ");
        l.ptr(info ? info->si_addr : nullptr);
    }
    l.put(g_fault_note);
    l.put("\n");
    l.flush();
    // The stores the game was told were made are finished first, before what may wait for a lock
    // (the backtrace, the streams' flushes); the last line says how many were.
    const FatalStores stores = finish_handed_stores_at_fatal_end(storing_fault);
    l.put("backtrace (use nm -n cvpc_native to map):");
    put_backtrace(l);
    l.put("\nguest image base ");
    l.hex(g_base);
    l.put("\n");
    l.flush();
    flush_stream(stdout);
    flush_stream(stderr);
    flush_stream(trace_f);
    write_fatal_stores_line(stores);
    _exit(139);
}

void* watchdog_thread(void* arg) {
    watchdog(int(reinterpret_cast<intptr_t>(arg)));
    return nullptr;
}

}  // namespace

bool trace_open(const char* path) {
    trace_f = std::fopen(path, "w");
    if (trace_f) runend::watch_log("the trace", path, trace_f);
    return trace_f != nullptr;
}

void install_fatal_handlers() {
    // The first backtrace() call loads the unwinder; do it here, not inside a handler.
    void* warm[2];
    backtrace(warm, 2);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = segv_handler;
    sa.sa_flags = SA_SIGINFO;
    // A second fatal signal on the thread in the handler waits until it ends.
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void start_watchdog(int seconds) {
    void* warm[2];
    backtrace(warm, 2);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = usr2_handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR2, &sa, nullptr);
    pthread_t t;
    if (pthread_create(&t, nullptr, watchdog_thread, reinterpret_cast<void*>(intptr_t(seconds))) != 0) {
        std::fputs("!! cannot start the watchdog thread\n", stderr);
        std::exit(2);
    }
    pthread_detach(t);
}

void watchdog(int seconds) {
    uint32_t last = 0xFFFFFFFFu;
    for (;;) {
        sleep(unsigned(seconds));
        uint32_t now = g_frame_counter;
        if (now == last) break;
        last = now;
    }
    std::fprintf(stderr, "\n!! watchdog: no frame for %d s (frame %u). Thread stacks:\n", seconds, last);
    std::fflush(stderr);
    if (DIR* d = opendir("/proc/self/task")) {
        pid_t pid = getpid();
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            long tid = std::strtol(e->d_name, nullptr, 10);
            syscall(SYS_tgkill, pid, tid, SIGUSR2);
        }
        closedir(d);
    }
    sleep(1);
    std::fprintf(stderr, "guest image base %#x\n", g_base);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(124);
}
