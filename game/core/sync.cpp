// Native synchronisation primitives: recursive mutexes, counting semaphores, conditions, the
// real-time clock and sleep, and 64-bit atomics emulated with 32 striped mutexes. Everything goes
// through the C library imports; results are return codes (>= 0 success, -1 error, -2 busy or
// timed out).
#include "game/core/sync_types.h"
#include "guest_data.h"

// The module's static block. The constants are constant-initialised so that they hold their
// values even before the static initialiser has run; the initialiser stores them again.
TimeValue g_time_infinite = {TIME_INFINITE_WORD, TIME_INFINITE_WORD};
TimeValue g_time_zero = {0, 0};

namespace {
constexpr u32 STRIPES = 32;
u32 g_stripes[STRIPES];  // pthread mutex words, zero-initialised
TimeValue g_time_zero2;
u32 g_minus_two;
alignas(8) u32 g_minus_one64[2];

u32 stripe_of(u32 addr) { return gaddr(&g_stripes[(addr >> 3) % STRIPES]); }
void stripe_lock(u32 addr) { imp_pthread_mutex_lock(stripe_of(addr), 0, 0, 0, 0); }
void stripe_unlock(u32 addr) { imp_pthread_mutex_unlock(stripe_of(addr), 0, 0, 0, 0); }

bool is_infinite(u32 limit) { return same_time(ref<TimeValue>(limit), g_time_infinite); }
bool is_zero(u32 limit) { return same_time(ref<TimeValue>(limit), g_time_zero); }

// False when the C library's init fails (the sem word is then cleared).
bool sem_init_from(CountingSemaphore& s, const SemaphoreParams& p) {
    atomic_swap(u32(p.initial), gaddr(&s.count));
    s.max = p.max;
    if (s.count < 0) atomic_swap(0, gaddr(&s.count));
    s.flag = 0;
    if (sres(imp_sem_init(gaddr(&s.sem), 0, u32(s.count), 0, 0)) != -1) return true;
    s.sem = 0;
    return false;
}
}  // namespace

// Mutex initialise (mutex, params or 0): 0 without params; else 1, or 0 when the init fails.
GUEST_FN(f_0029439c) {
    if (!r1) return ret(0);
    Mutex& m = ref<Mutex>(r0);
    m.nesting = 0;
    u32 attr = 0;
    imp_pthread_mutexattr_init(gaddr(&attr), 0, 0, 0, 0);
    imp_pthread_mutexattr_settype(gaddr(&attr), G_PTHREAD_MUTEX_RECURSIVE, 0, 0, 0);
    imp_pthread_mutexattr_setpshared(gaddr(&attr), ref<MutexParams>(r1).process_private ? 0 : 1, 0, 0, 0);
    s32 rc = sres(imp_pthread_mutex_init(gaddr(&m.mutex), gaddr(&attr), 0, 0, 0));
    imp_pthread_mutexattr_destroy(gaddr(&attr), 0, 0, 0, 0);
    return ret(rc == -1 ? 0 : 1);
}

// Mutex construct (mutex, params or 0, make flag): returns the mutex.
GUEST_FN(f_0029552c) {
    Mutex& m = ref<Mutex>(r0);
    m.mutex = 0;
    m.nesting = 0;
    MutexParams process_private{1};
    if (r1)
        f_0029439c(r0, r1, 0, 0, sp);
    else if (r2)
        f_0029439c(r0, gaddr(&process_private), 0, 0, sp);
    return ret(r0);
}

// Mutex destroy (mutex).
GUEST_FN(f_00294418) { return ret(lo32(imp_pthread_mutex_destroy(r0, 0, 0, 0, 0))); }

// Mutex lock (mutex, time limit): the new nesting, -2 busy or timed out, -1 error.
GUEST_FN(f_0029453c) {
    Mutex& m = ref<Mutex>(r0);
    if (is_infinite(r1)) {
        if (sres(imp_pthread_mutex_lock(r0, 0, 0, 0, 0)) != 0) return ret(u32(SYNC_ERROR));
    } else if (is_zero(r1)) {
        s32 rc = sres(imp_pthread_mutex_trylock(r0, 0, 0, 0, 0));
        if (rc != 0) return ret(u32(rc == G_EBUSY ? SYNC_BUSY : SYNC_ERROR));
    } else {
        const TimeValue limit = ref<TimeValue>(r1);
        for (;;) {
            s32 rc = sres(imp_pthread_mutex_trylock(r0, 0, 0, 0, 0));
            if (rc == 0) break;
            TimeValue now{};
            imp_clock_gettime(G_CLOCK_REALTIME, gaddr(&now), 0, 0, 0);
            if (time_reached(now, limit)) return ret(u32(rc == G_EBUSY ? SYNC_BUSY : SYNC_ERROR));
            TimeValue ms{0, 1000000};
            imp_nanosleep(gaddr(&ms), 0, 0, 0, 0);
        }
    }
    m.nesting = m.nesting + 1;
    return ret(u32(m.nesting));
}

// Mutex unlock (mutex): the new nesting, or the nesting before the call when the unlock fails.
GUEST_FN(f_0029425c) {
    Mutex& m = ref<Mutex>(r0);
    s32 old = m.nesting;
    m.nesting = old - 1;
    if (sres(imp_pthread_mutex_unlock(r0, 0, 0, 0, 0)) == 0) return ret(u32(old - 1));
    return ret(u32(old));
}

// Semaphore initialise (semaphore, params or 0): 0 without params; else 1, or 0 on failure.
GUEST_FN(f_002941b8) {
    if (!r1) return ret(0);
    return ret(sem_init_from(ref<CountingSemaphore>(r0), ref<SemaphoreParams>(r1)) ? 1 : 0);
}

// Semaphore construct (semaphore, params or 0, make flag): returns the semaphore.
GUEST_FN(f_00295468) {
    CountingSemaphore& s = ref<CountingSemaphore>(r0);
    atomic_swap(0, gaddr(&s.count));
    s.max = SEM_UNLIMITED;
    s.sem = 0;
    if (r1) {
        f_002941b8(r0, r1, 0, 0, sp);
    } else if (r2) {
        SemaphoreParams p{0, SEM_UNLIMITED, 0};
        sem_init_from(s, p);
    }
    return ret(r0);
}

// Semaphore destroy (semaphore): clears the errno word first.
GUEST_FN(f_00294230) {
    ref<s32>(lo32(imp___errno(0, 0, 0, 0, 0))) = 0;
    return ret(lo32(imp_sem_destroy(r0, 0, 0, 0, 0)));
}

// Semaphore post (semaphore, n): the count after the last post; 0 when nothing is posted; -1 on
// failure. The count never goes above max (but see two concurrent posters).
GUEST_FN(f_00293fdc) {
    CountingSemaphore& s = ref<CountingSemaphore>(r0);
    s32 n = s32(r1);
    s32 count = s.count;
    if (s.max - n < count) n = s.max - count;
    if (n == 0) return ret(0);
    if (n < 0) return ret(u32(SYNC_ERROR));
    s32 after = 0;
    for (s32 i = 0; i < n; i++) {
        after = s32(atomic_inc(gaddr(&s.count))) + 1;
        if (sres(imp_sem_post(r0, 0, 0, 0, 0)) != 0) {
            atomic_dec(gaddr(&s.count));
            return ret(u32(SYNC_ERROR));
        }
    }
    return ret(u32(after));
}

// Semaphore wait (semaphore, time limit): the count after the decrement, -2 timed out or empty,
// -1 error.
GUEST_FN(f_00294090) {
    CountingSemaphore& s = ref<CountingSemaphore>(r0);
    if (is_infinite(r1)) {
        while (sres(imp_sem_wait(r0, 0, 0, 0, 0)) != 0)
            if (guest_errno() != G_EINTR) return ret(u32(SYNC_ERROR));
    } else if (is_zero(r1)) {
        if (sres(imp_sem_trywait(r0, 0, 0, 0, 0)) != 0)
            return ret(u32(guest_errno() == G_EAGAIN ? SYNC_BUSY : SYNC_ERROR));
    } else {
        while (sres(imp_sem_timedwait(r0, r1, 0, 0, 0)) != 0) {
            s32 e = guest_errno();
            if (e == G_EINTR) continue;
            return ret(u32(e == G_ETIMEDOUT ? SYNC_BUSY : SYNC_ERROR));
        }
    }
    return ret(u32(s32(atomic_dec(gaddr(&s.count))) - 1));
}

// Semaphore count (semaphore): the count word, read plainly.
GUEST_FN(f_00293eb8) { return ret(u32(ref<CountingSemaphore>(r0).count)); }

// Condition signal (condition, broadcast flag): 1 when the call succeeds.
GUEST_FN(f_0029442c) {
    uint64_t rc = r1 ? imp_pthread_cond_broadcast(r0, 0, 0, 0, 0) : imp_pthread_cond_signal(r0, 0, 0, 0, 0);
    return ret(sres(rc) == 0 ? 1 : 0);
}

// Condition wait (condition, mutex, time limit): 0 signalled, -2 timed out, -1 error.
GUEST_FN(f_00294814) {
    Mutex& m = ref<Mutex>(r1);
    m.nesting = m.nesting - 1;
    s32 rc = is_infinite(r2) ? sres(imp_pthread_cond_wait(r0, r1, 0, 0, 0))
                             : sres(imp_pthread_cond_timedwait(r0, r1, r2, 0, 0));
    m.nesting = m.nesting + 1;
    if (rc == 0) return ret(0);
    return ret(u32(rc == G_ETIMEDOUT ? SYNC_BUSY : SYNC_ERROR));
}

// Now (time value to fill): CLOCK_REALTIME.
GUEST_FN(f_00294458) {
    ref<TimeValue>(r0) = {0, 0};
    return imp_clock_gettime(G_CLOCK_REALTIME, r0, 0, 0, 0);
}

// Sleep (relative duration): a zero duration yields.
GUEST_FN(f_0029447c) {
    if (is_zero(r0)) return imp_sched_yield(0, 0, 0, 0, 0);
    return imp_nanosleep(r0, 0, 0, 0, 0);
}

// Current thread.
GUEST_FN(f_002944b4) { return ret(pthread_self_id()); }

// Atomic64 load (pointer).
GUEST_FN(f_00294280) {
    stripe_lock(r0);
    u32 lo = ref<u32>(r0), hi = ref<u32>(r0 + 4);
    stripe_unlock(r0);
    return ret(lo, hi);
}

// Atomic64 compare-and-swap (expected r0:r1, desired r2:r3, pointer on the stack): 0 when
// swapped, 1 when the value differed.
GUEST_FN(f_002942c8) {
    u32 p = stack_arg(sp, 0);
    stripe_lock(p);
    u32 result = 1;
    if (ref<u32>(p) == r0 && ref<u32>(p + 4) == r1) {
        ref<u32>(p) = r2;
        ref<u32>(p + 4) = r3;
        result = 0;
    }
    stripe_unlock(p);
    return ret(result);
}

// Atomic64 swap (new value r0:r1, pointer r2): the previous value.
GUEST_FN(f_00294348) {
    stripe_lock(r2);
    u32 lo = ref<u32>(r2), hi = ref<u32>(r2 + 4);
    ref<u32>(r2) = r0;
    ref<u32>(r2 + 4) = r1;
    stripe_unlock(r2);
    return ret(lo, hi);
}

// Static initialiser of the module: the time constants, the second zero value, a word of -2 and
// a 64-bit word of -1.
GUEST_FN(f_002944b8) {
    g_time_infinite = {TIME_INFINITE_WORD, TIME_INFINITE_WORD};
    g_time_zero = {0, 0};
    g_time_zero2 = {0, 0};
    atomic_swap(u32(-2), gaddr(&g_minus_two));
    u32 p = gaddr(g_minus_one64);
    stripe_lock(p);
    g_minus_one64[0] = 0xFFFFFFFFu;
    g_minus_one64[1] = 0xFFFFFFFFu;
    stripe_unlock(p);
    return 0;
}
GUEST_INIT(f_002944b8);

// ---- the other units' copies of the time constants ----

namespace {
TimeConstants g_unit_286b74 = TIME_CONSTANTS_INIT;
TimeConstants g_unit_287a64 = TIME_CONSTANTS_INIT;
TimeConstants g_unit_288604 = TIME_CONSTANTS_INIT;
}  // namespace

GUEST_FN(f_00286b74) {
    g_unit_286b74 = TIME_CONSTANTS_INIT;
    return 0;
}
GUEST_INIT(f_00286b74);
GUEST_FN(f_00287a64) {
    g_unit_287a64 = TIME_CONSTANTS_INIT;
    return 0;
}
GUEST_INIT(f_00287a64);
GUEST_FN(f_00288604) {
    g_unit_288604 = TIME_CONSTANTS_INIT;
    return 0;
}
GUEST_INIT(f_00288604);
