// The game's run-time support imports: atomics on guest words, static-initialisation guards,
// process control, environment, system queries, the errno address and the platform log.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "guest_errno.h"
#include "host.h"
#include "threads.h"

namespace {
// ---- static-initialisation guards ----
// Guard word values: bit 0 = initialised (the game's inline test reads only this bit),
// 0x100 = an initialisation is running (written only here).
constexpr uint32_t GUARD_DONE = 1;
constexpr uint32_t GUARD_BUSY = 0x100;
std::mutex cv_guard_lock;
std::condition_variable cv_guard_changed;

uint32_t load_word(uint32_t addr) { return __atomic_load_n(ptr<uint32_t>(addr), __ATOMIC_SEQ_CST); }
void store_word(uint32_t addr, uint32_t v) { __atomic_store_n(ptr<uint32_t>(addr), v, __ATOMIC_SEQ_CST); }

// Ends the run after a fatal line on standard error.
[[noreturn]] void fatal(const char* line) {
    std::fflush(stdout);
    std::fputs(line, stderr);
    std::fflush(stderr);
    std::exit(3);
}

constexpr uint32_t GUEST_SC_PAGESIZE = 39;
}  // namespace

// ---- atomics: sequentially consistent read-modify-write on a guest word ----
// The bodies are the in-line forms the game's lock fast paths also use (threads.h).
IMPORT_FN(__atomic_inc) { return ret(guest_atomic_inc(r0)); }
IMPORT_FN(__atomic_dec) { return ret(guest_atomic_dec(r0)); }
// r0 new value, r1 address; answers the old value
IMPORT_FN(__atomic_swap) { return ret(guest_atomic_swap(r0, r1)); }
// r0 expected, r1 new, r2 address; answers 0 when the word was swapped, 1 when it was not
IMPORT_FN(__atomic_cmpxchg) { return ret(guest_atomic_cmpxchg(r0, r1, r2)); }

// ---- static-initialisation guards ----
// r0 = guard. Answers 1 when the caller is to run the initialiser, 0 when it already ran; waits
// while another thread is running it.
IMPORT_FN(__cxa_guard_acquire) {
    tr("__cxa_guard_acquire");
    std::unique_lock<std::mutex> lock(cv_guard_lock);
    cv_guard_changed.wait(lock, [&] { return !(load_word(r0) & GUARD_BUSY); });
    if (load_word(r0) & GUARD_DONE) return 0;
    store_word(r0, GUARD_BUSY);
    return 1;
}
IMPORT_FN(__cxa_guard_release) {
    tr("__cxa_guard_release");
    {
        std::lock_guard<std::mutex> lock(cv_guard_lock);
        store_word(r0, GUARD_DONE);
    }
    cv_guard_changed.notify_all();
    return 0;
}
// Destructors the game registers never run.
IMPORT_FN(__aeabi_atexit) {
    tr("__aeabi_atexit");
    return 0;
}

// ---- process ----
IMPORT_FN(exit) {
    tr("exit");
    std::printf("guest exit(%d)\n", int32_t(r0));
    std::fflush(stdout);
    std::exit(int32_t(r0));
}
IMPORT_FN(abort) {
    tr("abort");
    fatal("!! guest called abort()\n");
}
// Whatever the signal, the run ends.
IMPORT_FN(raise) {
    tr("raise");
    char line[48];
    std::snprintf(line, sizeof line, "!! guest raise(%d)\n", int32_t(r0));
    fatal(line);
}
IMPORT_FN(__stack_chk_fail) {
    tr("__stack_chk_fail");
    fatal("!! stack check failed\n");
}

// ---- environment and system queries ----
// The game sees no environment.
IMPORT_FN(getenv) {
    tr("getenv");
    return 0;
}
IMPORT_FN(setenv) {
    tr("setenv");
    return 0;
}
// Thread naming has no effect.
IMPORT_FN(prctl) {
    tr("prctl");
    return 0;
}
// The page size, and one processor for every other question.
IMPORT_FN(sysconf) {
    tr("sysconf");
    return ret(r0 == GUEST_SC_PAGESIZE ? 4096u : 1u);
}
IMPORT_FN(__errno) {
    tr("__errno");
    return ret(gaddr(&g_errno));
}

// ---- the platform log: accepted and discarded; only the call trace records them ----
IMPORT_FN(__android_log_print) {
    tr("__android_log_print");
    return 0;
}
IMPORT_FN(__android_log_vprint) {
    tr("__android_log_vprint");
    return 0;
}
IMPORT_FN(__android_log_write) {
    tr("__android_log_write");
    return 0;
}
