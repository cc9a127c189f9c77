// Platform-call trace, watchdog and fatal-signal reports.
//
// The reports run inside signal handlers, on a thread that may hold the lock of a standard
// stream: they format into a local buffer and write(2) it, and flush a stream only when its lock
// can be taken without waiting. A fatal signal's end finishes the stores handed to the storing
// thread before the status-139 end (file_streams.h), and its last line counts them. The handler
// runs on a signal stack of the thread's own, so a stack overflow is reported and ended too; the
// end is bounded by an alarm armed first, and it waits for standard error only while it takes
// what is written; a fault inside the end comes back to the handler, which ends it by a short way.
//
// A backtrace follows the frames' unwind tables alone: where they end (code without tables, such
// as the frame a stack overflowed in), so does the backtrace. The C library's backtrace() goes on
// from there along the frame pointer, which in code built without one points anywhere: on an
// overflowed stack that read faulted in the end. A fault or an abort of the unwinder itself (tables
// that lead to no memory) ends the backtrace with the frames it took, and the end goes on.
#include <dirent.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal_signals.h"
#include "game/render/file_streams.h"
#include "host.h"
#include "run_end.h"
#include "settings.h"

FILE* trace_f;

bool aim_trace_on() {
    static const SettingSwitch aim("CV_AIM_DIAG");
    return aim.on();
}
volatile uint32_t g_frame_counter;

namespace {

constexpr int MAX_FRAMES = 40;

// Async-signal-safe line builder.
struct Line {
    char buf[1024];
    size_t n = 0;
    void put(const char* s) {
        while (*s && n < sizeof buf - 1) buf[n++] = *s++;
    }
    void dec(long long v) {
        char tmp[24];
        int k = 0;
        bool neg = v < 0;
        unsigned long long u = neg ? 0ull - (unsigned long long)v : (unsigned long long)v;
        do tmp[k++] = char('0' + u % 10);
        while ((u /= 10) && k < 23);
        if (neg) tmp[k++] = '-';
        while (k && n < sizeof buf - 1) buf[n++] = tmp[--k];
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
        while (k && n < sizeof buf - 1) buf[n++] = tmp[--k];
    }
    void ptr(const void* p) {  // glibc's %p prints null as "(nil)"
        if (!p) return put("(nil)");
        hex(reinterpret_cast<unsigned long>(p));
    }
    const char* text() {
        buf[n] = '\0';
        return buf;
    }
    void flush() {
        write_at_fatal_end(buf, n);
        n = 0;
    }
};

// Standard error has taken nothing for this long: the fatal end no longer waits for it.
constexpr int STDERR_WAIT_MS = 500;
std::atomic<bool> g_stderr_stalled{false};

// Whether the stream's file can take bytes without waiting: a stream whose pipe is full is not
// flushed by a fatal end.
bool takes_bytes_now(FILE* f) {
    pollfd p{fileno(f), POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

void flush_stream(FILE* f) {
    if (f && takes_bytes_now(f) && ftrylockfile(f) == 0) {
        fflush_unlocked(f);
        funlockfile(f);
    }
}

// The calling thread's frames, innermost first.
struct Frames {
    void* pc[MAX_FRAMES];
    int n = 0;
    bool cut = false;  // a fault of the unwinder ended the walk
};

// Set while the thread walks its frames: a fault of the walk comes back here (segv_handler).
thread_local sigjmp_buf t_walk_cut;
thread_local volatile sig_atomic_t t_walking = 0;

_Unwind_Reason_Code take_frame(_Unwind_Context* context, void* arg) {
    auto& f = *static_cast<Frames*>(arg);
    const _Unwind_Ptr pc = _Unwind_GetIP(context);
    // The outermost frame (a thread's start) returns nowhere.
    if (f.n >= MAX_FRAMES || pc == 0) return _URC_END_OF_STACK;
    f.pc[f.n++] = reinterpret_cast<void*>(pc);
    return _URC_NO_REASON;
}

void walk_frames(Frames& f) {
    if (sigsetjmp(t_walk_cut, 1) == 0) {
        t_walking = 1;
        _Unwind_Backtrace(take_frame, &f);
    } else {
        f.cut = true;
    }
    t_walking = 0;
}

void put_backtrace(Line& l) {
    Frames f;
    walk_frames(f);
    for (int i = 0; i < f.n; i++) {
        l.put(" ");
        l.ptr(f.pc[i]);
    }
    if (f.cut) l.put(" (a fault ended the backtrace here)");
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

// What a fatal signal's line says of its cause: a signal sent (kill, sigqueue, tgkill: abort()
// too) has no fault address, and its sender is named; a fault near the stack pointer is the
// thread's stack overflowing.
void put_cause(Line& l, int sig, const siginfo_t* info, const ucontext_t* uc, pid_t passed_on) {
    if (info && info->si_code <= 0) {
        const pid_t sender = passed_on ? passed_on : info->si_pid;
        if (sender == getpid()) {
            l.put(", sent by the program itself");
        } else {
            l.put(", sent by process ");
            l.dec(sender);
        }
        if (passed_on) l.put(" (passed on by the storing thread)");
        return;
    }
    l.put(", fault address ");
    l.ptr(info ? info->si_addr : nullptr);
    if (sig == SIGSEGV && info && uc) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
        const uintptr_t sp = uintptr_t(uc->uc_mcontext.gregs[REG_ESP]);
        constexpr uintptr_t NEAR = 64 * 1024;
        if ((at > sp ? at - sp : sp - at) <= NEAR) l.put(" (the thread's stack overflowed)");
    }
}

void put_signal_line(Line& l, int sig, const siginfo_t* info, const ucontext_t* uc, const char* where,
                     pid_t passed_on) {
    l.put("\n!! signal ");
    l.dec(sig);
    l.put(where);
    l.put(" at pc=");
    l.hex(uc ? uc->uc_mcontext.gregs[REG_EIP] : 0);
    put_cause(l, sig, info, uc, passed_on);
}

// The thread whose fatal signal ends the process; a fatal signal of another thread meanwhile
// waits for that end.
std::atomic<pid_t> g_ending_thread{0};
// How far the end is: a fault inside it ends it by a short way from there.
enum EndPhase : int { END_REPORT, END_STORES, END_REST };
std::atomic<int> g_end_phase{END_REPORT};
std::atomic<int> g_faults_in_the_end{0};

// A fatal signal while another thread's end is under way: a signal sent is let go (that end
// goes on, and so does this thread); a fault waits for that end, which finishes the store the
// storing thread was cut in.
void wait_for_the_end(const siginfo_t* info) {
    if (!fatal_signal_is_a_fault_here(info)) return;
    leave_cut_store_to_the_fatal_end();
    for (;;) pause();
}

// A fatal signal on the thread in the end: another process's, or the one the storing thread
// passed on, is let go; a fault there (a second fault, an abort) ends the end by a short way,
// with a line for it and a last line that says so: the stores are finished when the end had not
// begun them, or counted by the steps they reached. Repeated faults end it at once.
void fault_in_the_end(int sig, siginfo_t* info, ucontext_t* uc) {
    if (info && info->si_code <= 0 && (info->si_pid != getpid() || take_passed_on_signal())) return;
    const int faults = ++g_faults_in_the_end;
    if (faults > 3) _exit(139);
    if (faults > 1) end_fatal_end(" (repeated faults in the fatal end)", faults == 2);
    Line l;
    put_signal_line(l, sig, info, uc, " in the fatal end", 0);
    l.put("\n");
    l.flush();
    Line why;
    why.put(" (a second fault in the fatal end: signal ");
    why.dec(sig);
    why.put(")");
    if (g_end_phase.exchange(END_STORES) == END_REPORT) finish_handed_stores_at_fatal_end();
    end_fatal_end(why.text());
}

void segv_handler(int sig, siginfo_t* info, void* uc_void) {
    auto* uc = static_cast<ucontext_t*>(uc_void);
    // The unwinder faulted, or aborted, in a backtrace of this thread: the backtrace ends there.
    if (t_walking && fatal_signal_is_a_fault_here(info)) siglongjmp(t_walk_cut, 1);
    const pid_t self = pid_t(syscall(SYS_gettid));
    const pid_t ending = g_ending_thread.load();
    if (ending == self) return fault_in_the_end(sig, info, uc);
    // A signal sent from outside onto the storing thread goes on to the game thread, which ends
    // the run: this thread may be in the middle of a store.
    if (ending == 0 && pass_fatal_signal_on(sig, info)) return;
    pid_t none = 0;
    if (ending != 0 || !g_ending_thread.compare_exchange_strong(none, self)) return wait_for_the_end(info);
    begin_fatal_end();
    const pid_t passed_on =
        info && info->si_code == SI_TKILL && info->si_pid == getpid() ? take_passed_on_signal() : 0;
    Line l;
    put_signal_line(l, sig, info, uc, "", passed_on);
    l.put(g_fault_note);
    l.put("\n");
    l.flush();
    if (g_fatal_end_hook) g_fatal_end_hook(FATAL_END_REPORTED);
    // The stores the game was told were made are finished first, before what may wait for a lock
    // (the backtrace, the streams' flushes); the last line says how many were.
    g_end_phase = END_STORES;
    finish_handed_stores_at_fatal_end();
    g_end_phase = END_REST;
    if (g_fatal_end_hook) g_fatal_end_hook(FATAL_END_BACKTRACE);
    l.put("backtrace (use nm -n cvpc_native to map):");
    put_backtrace(l);
    l.put("\nguest image base ");
    l.hex(g_base);
    l.put("\n");
    l.flush();
    flush_stream(stdout);
    flush_stream(stderr);
    flush_stream(trace_f);
    end_fatal_end("");
}

void* watchdog_thread(void* arg) {
    watchdog(int(reinterpret_cast<intptr_t>(arg)));
    return nullptr;
}

// The signal stack of a thread: a mapping with a guard page below it, released when the thread
// ends unless the stack was replaced meanwhile (whoever replaced it releases it).
constexpr size_t SIGNAL_STACK = 256 * 1024, SIGNAL_STACK_GUARD = 4096;
struct SignalStack {
    char* mapping = nullptr;
    stack_t before{};  // what the thread had: given back when it ends
    ~SignalStack() {
        if (!mapping) return;
        stack_t now{};
        if (sigaltstack(nullptr, &now) != 0 || now.ss_sp != mapping + SIGNAL_STACK_GUARD) return;
        stack_t back = before;
        if (back.ss_flags & SS_DISABLE) back = {nullptr, SS_DISABLE, 0};
        if (sigaltstack(&back, nullptr) == 0) munmap(mapping, SIGNAL_STACK_GUARD + SIGNAL_STACK);
    }
};
thread_local SignalStack t_signal_stack;

}  // namespace

void write_at_fatal_end(const char* text, size_t n) {
    const int saved = errno;
    while (n) {
        pollfd p{STDERR_FILENO, POLLOUT, 0};
        const int ready = ::poll(&p, 1, g_stderr_stalled.load() ? 0 : STDERR_WAIT_MS);
        if (ready < 0 && errno == EINTR) continue;
        // No room for so long, or no reader any more (a pipe's reader that has ended).
        if (ready <= 0 || !(p.revents & POLLOUT) || (p.revents & (POLLERR | POLLHUP))) {
            if (ready >= 0) g_stderr_stalled = true;
            break;
        }
        // A pipe with room takes this much without waiting.
        const ssize_t w = ::write(STDERR_FILENO, text, n < PIPE_BUF ? n : PIPE_BUF);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        text += w;
        n -= size_t(w);
    }
    errno = saved;
}

void use_signal_stack() {
    if (t_signal_stack.mapping) return;
    stack_t now{};
    if (sigaltstack(nullptr, &now) != 0) return;
    // One big enough (the sanitizers give threads their own) is kept.
    if (!(now.ss_flags & SS_DISABLE) && now.ss_size >= SIGNAL_STACK) return;
    void* m = mmap(nullptr, SIGNAL_STACK_GUARD + SIGNAL_STACK, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;  // the handler runs on the thread's own stack then
    char* mapping = static_cast<char*>(m);
    mprotect(mapping, SIGNAL_STACK_GUARD, PROT_NONE);
    const stack_t mine{mapping + SIGNAL_STACK_GUARD, 0, SIGNAL_STACK};
    if (sigaltstack(&mine, nullptr) != 0) {
        munmap(mapping, SIGNAL_STACK_GUARD + SIGNAL_STACK);
        return;
    }
    t_signal_stack.mapping = mapping;
    t_signal_stack.before = now;
}

bool trace_open(const char* path) {
    trace_f = std::fopen(path, "w");
    if (trace_f) runend::watch_log("the trace", path, trace_f);
    return trace_f != nullptr;
}

void install_fatal_handlers() {
    // The unwinder's first walk sets up what it keeps; do it here, not inside a handler.
    Frames warm;
    walk_frames(warm);
    use_signal_stack();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = segv_handler;
    // The handler runs on the thread's signal stack (its own may have overflowed), and a fault
    // inside it comes back to it, which ends the end by a short way.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void start_watchdog(int seconds) {
    Frames warm;
    walk_frames(warm);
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
