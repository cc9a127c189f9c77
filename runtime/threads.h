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

#include <atomic>
#include <cstdint>

#include "guest.h"
#include "host.h"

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
// atomic operation; a thread that finds it taken waits on the host's futex. The depth is counted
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
// memory.
struct SyncObj;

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
inline uint32_t guest_atomic_inc(uint32_t addr) {
    tr("__atomic_inc");
    return __atomic_fetch_add(ptr<uint32_t>(addr), 1u, __ATOMIC_SEQ_CST);
}
inline uint32_t guest_atomic_dec(uint32_t addr) {
    tr("__atomic_dec");
    return __atomic_fetch_sub(ptr<uint32_t>(addr), 1u, __ATOMIC_SEQ_CST);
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
