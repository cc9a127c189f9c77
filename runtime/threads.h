// Guest threads and synchronisation objects.
//
// A guest mutex, condition variable, semaphore or once-control is a block of guest memory in the
// guest's own layout. The host keeps the real object in a process-wide table keyed by the guest
// address and the kind, and creates it on first use, so zero-filled guest objects work at once.
// The guest's words are never written. Each thread remembers the objects it found, so a call on
// an object the thread used before makes no table search. A host object outlives its guest object's destroy
// for as long as a call still uses it. A guest thread is a host thread that runs a translated start routine
// on its own mapped guest stack.
#pragma once

#include <pthread.h>
#include <semaphore.h>
#include <setjmp.h>
#include <sys/single_threaded.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "guest.h"
#include "host.h"

// True while the process has a single thread. The C library clears the flag before it starts a
// second thread, and the start orders everything done before it ahead of everything the new
// thread does; until then no other thread can touch a lock word, so the uncontended lock paths
// and the guest atomics below need no atomic instruction. The host's own mutexes skip it the
// same way.
inline bool process_single_threaded() { return __libc_single_threaded != 0; }

// ---- synchronisation-object table ----
enum : uint8_t {
    SK_EMPTY = 0,
    SK_MUTEX = 1,
    SK_COND = 2,
    SK_SEM = 3,
    SK_ONCE = 4,  // the lock of one once-control
    SK_TOMB = 255,
};
constexpr uint32_t SSLOTS = 16384;

// ---- host objects ----
// A guest mutex: every guest mutex is recursive, whatever type the guest asked for. Its lock is
// one word that holds the owner's thread number, so an uncontended lock or unlock is a single
// atomic operation (none while the process has one thread); a thread that finds it taken waits on
// the host's futex. The depth is counted
// beside it, so a condition wait can release every level the caller holds and restore them after.
struct GuestMutex {
    std::atomic<uint32_t> state{0};  // 0 free; else the owner's number, bit 0 set when others may wait
    uint32_t depth = 0;              // touched only by the owner
};
int gmutex_lock(GuestMutex* g);
int gmutex_trylock(GuestMutex* g);
int gmutex_unlock(GuestMutex* g);

// A guest condition variable: a host condition over a host mutex of its own. A waiter takes that
// mutex before it lets go of the guest mutex and keeps it until the host wait has released it,
// and signals take it too, so no signal can fall between letting go of the guest mutex and
// waiting.
struct GuestCond {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    std::atomic<uint32_t> waiters{0};  // changed under `m`; signals with none waiting skip `m`
};
int gcond_signal(GuestCond* c);
int gcond_broadcast(GuestCond* c);
// Waits on `c`, releasing `g` completely; `limit` is an absolute CLOCK_REALTIME time, or null.
int gmutex_cond_wait(GuestCond* c, GuestMutex* g, const struct timespec* limit);

// The host object of one table entry. It counts its uses (the table entry, each thread's cache of
// recent lookups, each import call in progress) and the last use frees it. A guest object
// destroyed while another thread's call still works on it (a post racing a sem_destroy, harmless
// where the semaphore is nothing but its guest word) therefore never leaves that call on freed
// memory. Each kind derives from it.
struct SyncObj {
    std::atomic<uint32_t> uses{1};
    std::atomic<bool> gone{false};  // taken out of the table (destroyed or replaced)
    uint8_t kind;
    explicit SyncObj(uint8_t k) : kind(k) {}
};
struct MutexObj : SyncObj {
    GuestMutex g;
    explicit MutexObj(uint8_t k) : SyncObj(k) {}
};

// The host object of that kind for the guest address, held until the end of the scope; created
// and recorded when there is none. A full table ends the run (status 3). Calls that look up a
// single object and run no guest code rely on the calling thread's cache instead, which keeps
// the object until the thread's next lookup; a call that looks up several objects, or runs guest
// code while it holds one, holds each through a SyncUse.
class SyncUse {
public:
    SyncUse(uint32_t addr, uint8_t kind);
    ~SyncUse();
    SyncUse(const SyncUse&) = delete;
    SyncUse& operator=(const SyncUse&) = delete;
    GuestMutex* mutex() const;  // SK_MUTEX and SK_ONCE
    GuestCond* cond() const;
    sem_t* sem() const;

private:
    SyncObj* obj_;
};

// The host object of that kind for the guest address, for comparison only (it may end as soon as
// the entry goes); created and recorded when `create` is non-zero and there is none, else null.
void* sobj_get(uint32_t addr, uint8_t kind, int create);
// Removes the entry and drops the table's use of its host object, which ends with its last use.
// Returns the object (null when there was none), for comparison only.
void* sobj_remove(uint32_t addr, uint8_t kind);
// The number of host objects alive (entries, and objects only calls or caches still hold).
uint32_t sobj_live();

// The host's sem_getvalue and sem_post; a test may replace them to make the host call fail or
// take its time.
extern int (*host_sem_getvalue)(sem_t*, int*);
extern int (*host_sem_post)(sem_t*);

// ---- the mutex imports' common paths, in line (threads.cpp has the rest) ----
namespace syncmem {

// The calling thread's memory of the objects it found: per kind, a small table indexed by a hash
// of the guest address, so a call on an object the thread used before costs no table lock and no
// search. Every remembered object counts as a use, so it stays alive while remembered. Taking an
// object out of the table marks it gone and moves the epoch on; at its next lookup every thread
// then lets go of the gone objects it remembers. A thread that ends lets go of everything.
constexpr uint32_t TCACHE_BITS = 5;
constexpr uint32_t TCACHE_N = 1u << TCACHE_BITS;
constexpr uint32_t TCACHE_KINDS = SK_ONCE;  // kinds 1 to 4
struct TCacheEnt {
    uint32_t addr;
    SyncObj* obj;  // null: unused
};
struct TCache {
    uint32_t epoch;
    bool registered;  // the thread-exit clean-up is armed
    TCacheEnt ents[TCACHE_KINDS][TCACHE_N];
};
extern constinit thread_local TCache tcache;
extern std::atomic<uint32_t> sobj_epoch;

inline uint32_t tcache_index(uint32_t addr) { return (addr * 0x9E3779B1u) >> (32 - TCACHE_BITS); }
// The remembered object of (kind, addr), or null; the caller has checked the epoch.
inline SyncObj* remembered(uint8_t kind, uint32_t addr) {
    const TCacheEnt& c = tcache.ents[kind - 1][tcache_index(addr)];
    return c.addr == addr ? c.obj : nullptr;
}

// The host mutex of a guest mutex, created when missing: out of line for every case, in line for
// one the thread remembers. It stays alive at least until the thread's next lookup.
GuestMutex* mutex_lookup(uint32_t addr);
inline GuestMutex* mutex_of(uint32_t addr) {
    if (__builtin_expect(sobj_epoch.load(std::memory_order_acquire) == tcache.epoch, 1))
        if (SyncObj* o = remembered(SK_MUTEX, addr)) return &static_cast<MutexObj*>(o)->g;
    return mutex_lookup(addr);
}

// The calling thread's number as a mutex owner: even, never 0, never reused within the run (so
// a thread that ends holding a mutex never passes its ownership on to a later thread).
extern constinit thread_local uint32_t t_number;
uint32_t assign_thread_number();
inline uint32_t self_number() {
    uint32_t n = t_number;
    return __builtin_expect(n != 0, 1) ? n : assign_thread_number();
}

constexpr uint32_t MUTEX_WAITERS = 1;
// Takes a mutex another thread holds (sleeps on the futex until it is free).
void lock_contended(GuestMutex* g, uint32_t self);
void futex_wake_one(std::atomic<uint32_t>* word);

inline bool owns(const GuestMutex* g, uint32_t self) {
    return (g->state.load(std::memory_order_relaxed) & ~MUTEX_WAITERS) == self;
}

// Takes a free mutex; false (with the word read in s) when it is held, by the caller too (which
// then costs no atomic instruction).
inline bool take_free(GuestMutex* g, uint32_t self, uint32_t& s) {
    s = g->state.load(std::memory_order_relaxed);
    if (s != 0) return false;
    if (process_single_threaded()) {
        g->state.store(self, std::memory_order_relaxed);
        return true;
    }
    return g->state.compare_exchange_strong(s, self, std::memory_order_acquire, std::memory_order_relaxed);
}

inline void lock_fully(GuestMutex* g, uint32_t self) {
    uint32_t s;
    if (!take_free(g, self, s)) lock_contended(g, self);
}

inline void unlock_fully(GuestMutex* g) {
    g->depth = 0;
    uint32_t old;
    if (process_single_threaded()) {
        old = g->state.load(std::memory_order_relaxed);
        g->state.store(0, std::memory_order_relaxed);
    } else {
        old = g->state.exchange(0, std::memory_order_release);
    }
    if (old & MUTEX_WAITERS) futex_wake_one(&g->state);
}

// The bodies of the mutex calls.
[[gnu::always_inline]] inline int mutex_lock(GuestMutex* g) {
    const uint32_t self = self_number();
    uint32_t s;
    if (__builtin_expect(take_free(g, self, s), 1)) {
        g->depth = 1;
        return 0;
    }
    if ((s & ~MUTEX_WAITERS) == self) {
        if (g->depth == UINT32_MAX) return EAGAIN;
        g->depth++;
        return 0;
    }
    lock_contended(g, self);
    g->depth = 1;
    return 0;
}

[[gnu::always_inline]] inline int mutex_trylock(GuestMutex* g) {
    const uint32_t self = self_number();
    uint32_t s;
    if (take_free(g, self, s)) {
        g->depth = 1;
        return 0;
    }
    if ((s & ~MUTEX_WAITERS) != self) return EBUSY;
    if (g->depth == UINT32_MAX) return EAGAIN;
    g->depth++;
    return 0;
}

[[gnu::always_inline]] inline int mutex_unlock(GuestMutex* g) {
    if (!owns(g, self_number())) return EPERM;
    if (g->depth > 1) {
        g->depth--;
        return 0;
    }
    unlock_fully(g);
    return 0;
}

}  // namespace syncmem

// The pthread_mutex_lock and pthread_mutex_unlock imports on the guest mutex at `addr`, trace
// line included, for host code that locks guest mutexes on its fast paths.
inline int guest_mutex_lock(uint32_t addr) {
    tr("pthread_mutex_lock");
    return syncmem::mutex_lock(syncmem::mutex_of(addr));
}
inline int guest_mutex_unlock(uint32_t addr) {
    tr("pthread_mutex_unlock");
    return syncmem::mutex_unlock(syncmem::mutex_of(addr));
}

// ---- guest layouts ----
struct GuestThreadAttr {
    uint32_t flags;  // bit 0: detached
    uint32_t w1;
    uint32_t stack_size;
    uint32_t w3, w4, w5;
};
static_assert(sizeof(GuestThreadAttr) == 24);
constexpr uint32_t GUEST_ATTR_DETACHED = 1;

struct GuestTimespec {
    int32_t sec;
    int32_t nsec;
};
static_assert(sizeof(GuestTimespec) == 8);

// ---- guest threads ----
constexpr uint32_t GUEST_THREAD_STACK_DEFAULT = 1u << 20;  // 1 MiB
constexpr uint32_t GUEST_THREAD_STACK_MIN = 64u << 10;     // smaller requests get the default
constexpr uint32_t HOST_THREAD_STACK = 16u << 20;          // host side of every guest thread
constexpr uint32_t GUEST_THREAD_SP_OFFSET = 512;           // initial sp below the stack top

// ---- non-local exits ----
// The `setjmp` import cannot return twice through a call, so translated code arms a guest jump
// buffer with the host's setjmp in its own frame:
//     if (int v = setjmp(guest_jmp_arm(buf))) { /* the exit was taken with value v */ }
// and the `longjmp` import resumes there. Frames jumped over must hold no object with a
// destructor. A guest jump buffer (64 words) holds the host's jmp_buf and a mark.
struct GuestJmpBuf {
    jmp_buf host;
    uint32_t mark;
};
static_assert(sizeof(GuestJmpBuf) <= 256, "must fit the guest's 64-word jmp_buf");
constexpr uint32_t GUEST_JMP_MARK = 0x4a4d5042;
inline jmp_buf& guest_jmp_arm(uint32_t buf) {
    GuestJmpBuf& j = ref<GuestJmpBuf>(buf);
    j.mark = GUEST_JMP_MARK;
    return j.host;
}

// ---- in-line forms of the atomic and thread-id imports ----
// The same operation and the same trace line as the `__atomic_inc`, `__atomic_dec`,
// `__atomic_swap`, `__atomic_cmpxchg` and `pthread_self` imports, without the call: the game's
// lock fast paths run on them.
// Adds `delta` to the word; the old value.
inline uint32_t guest_atomic_add(uint32_t addr, uint32_t delta) {
    uint32_t* w = ptr<uint32_t>(addr);
    if (process_single_threaded()) {
        const uint32_t old = __atomic_load_n(w, __ATOMIC_RELAXED);
        __atomic_store_n(w, old + delta, __ATOMIC_RELAXED);
        return old;
    }
    return __atomic_fetch_add(w, delta, __ATOMIC_SEQ_CST);
}
inline uint32_t guest_atomic_inc(uint32_t addr) {
    tr("__atomic_inc");
    return guest_atomic_add(addr, 1u);
}
inline uint32_t guest_atomic_dec(uint32_t addr) {
    tr("__atomic_dec");
    return guest_atomic_add(addr, ~0u);
}
// The old value.
inline uint32_t guest_atomic_swap(uint32_t value, uint32_t addr) {
    tr("__atomic_swap");
    return __atomic_exchange_n(ptr<uint32_t>(addr), value, __ATOMIC_SEQ_CST);
}
// 0 when the word held `expected` and now holds `desired`, else 1.
inline uint32_t guest_atomic_cmpxchg(uint32_t expected, uint32_t desired, uint32_t addr) {
    tr("__atomic_cmpxchg");
    return __atomic_compare_exchange_n(ptr<uint32_t>(addr), &expected, desired, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST)
               ? 0
               : 1;
}
inline uint32_t guest_thread_self() {
    tr("pthread_self");
    return uint32_t(pthread_self());
}
