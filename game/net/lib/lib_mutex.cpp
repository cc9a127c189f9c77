// The HTTP client library's recursive mutexes (a null record means the library's default one;
// in single-threaded mode locking does nothing) and its millisecond clock.
#include "game/net/lib/lib_types.h"
#include "protos.h"

namespace net {
LibThreadState g_lib_threads{};
}  // namespace net

namespace {

using net::g_lib_threads;
using net::LibMutex;

constexpr char kDefaultMutexName[] = "net";
constexpr u32 GUEST_MUTEX_RECURSIVE = 1;

u32 mutex_word(u32 record) {
    const u32 m = record ? record : gaddr(&g_lib_threads.defaultMutex);
    return m + offsetof(LibMutex, mutex);
}

struct GuestTimeval {
    s32 sec;
    s32 usec;
};

}  // namespace

// Unlock (LibMutex or null).
GUEST_FN(f_003b4ec8) {
    if (!g_lib_threads.singleThreaded) imp_pthread_mutex_unlock(mutex_word(r0), 0, 0, 0, sp);
    return 0;
}

// Lock (LibMutex or null).
GUEST_FN(f_003b4f00) {
    if (!g_lib_threads.singleThreaded) imp_pthread_mutex_lock(mutex_word(r0), 0, 0, 0, sp);
    return 0;
}

// Try-lock (LibMutex or null): 1 obtained (or single-threaded), 0 held elsewhere.
GUEST_FN(f_003b4f38) {
    if (g_lib_threads.singleThreaded) return ret(1);
    return ret(lo32(imp_pthread_mutex_trylock(mutex_word(r0), 0, 0, 0, sp)) == 0 ? 1 : 0);
}

// Destroy mutex (LibMutex or null).
GUEST_FN(f_003b4f88) { return imp_pthread_mutex_destroy(mutex_word(r0), 0, 0, 0, sp); }

// Create mutex (LibMutex or null, name or null): zeroed, named, recursive.
GUEST_FN(f_003b4fa8) {
    LibMutex& m = ref<LibMutex>(r0 ? r0 : gaddr(&g_lib_threads.defaultMutex));
    m = LibMutex{0, r1 ? r1 : gaddr(kDefaultMutexName)};
    u32 attr = 0;
    imp_pthread_mutexattr_init(gaddr(&attr), 0, 0, 0, sp);
    imp_pthread_mutexattr_settype(gaddr(&attr), GUEST_MUTEX_RECURSIVE, 0, 0, sp);
    return imp_pthread_mutex_init(gaddr(&m.mutex), gaddr(&attr), 0, 0, sp);
}

// Clock: wall-clock seconds times 1000 plus microseconds divided by 1000, truncated to 32 bits.
GUEST_FN(f_003b5030) {
    GuestTimeval t{};
    imp_gettimeofday(gaddr(&t), 0, 0, 0, sp);
    return ret(u32(t.sec) * 1000u + u32(t.usec) / 1000u);
}
