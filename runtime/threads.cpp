// Guest synchronisation objects: the table that maps guest objects to host objects, and the
// mutex, condition-variable and semaphore imports.
#include "threads.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "game_clock.h"
#include "guest_errno.h"
#include "host.h"

using namespace syncmem;

int (*host_sem_getvalue)(sem_t*, int*) = sem_getvalue;
int (*host_sem_post)(sem_t*) = sem_post;

namespace {

struct CondObj : SyncObj {
    GuestCond c;
    CondObj() : SyncObj(SK_COND) {}
    ~CondObj() {
        pthread_cond_destroy(&c.c);
        pthread_mutex_destroy(&c.m);
    }
};
struct SemObj : SyncObj {
    sem_t s;
    explicit SemObj(unsigned value) : SyncObj(SK_SEM) { sem_init(&s, 0, value); }
    ~SemObj() { sem_destroy(&s); }
};

std::atomic<uint32_t> live_objects{0};

// A new host object with one use (for the table); a semaphore starts at `value`.
SyncObj* make_object(uint8_t kind, unsigned value = 0) {
    SyncObj* o = nullptr;
    switch (kind) {
        case SK_MUTEX:
        case SK_ONCE:
            o = new MutexObj(kind);
            break;
        case SK_COND:
            o = new CondObj;
            break;
        case SK_SEM:
            o = new SemObj(value);
            break;
        default:
            return nullptr;
    }
    live_objects.fetch_add(1, std::memory_order_relaxed);
    return o;
}

void free_object(SyncObj* o) {
    switch (o->kind) {
        case SK_MUTEX:
        case SK_ONCE:
            delete static_cast<MutexObj*>(o);
            break;
        case SK_COND:
            delete static_cast<CondObj*>(o);
            break;
        case SK_SEM:
            delete static_cast<SemObj*>(o);
            break;
    }
    live_objects.fetch_sub(1, std::memory_order_relaxed);
}

// Ends one use; the last frees the object. Never called with the table lock held.
void unuse(SyncObj* o) {
    if (o && o->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) free_object(o);
}

struct SSlot {
    uint32_t addr;
    uint8_t kind;
    SyncObj* obj;
};
SSlot sslots[SSLOTS];
std::mutex sslock;  // guards sslots only; never held across a blocking host call

// ---- the calling thread's memory of the objects it found (threads.h) ----

// Lets go of every remembered object, or only of those taken out of the table.
void tcache_release(bool only_gone) {
    for (auto& kind : tcache.ents)
        for (TCacheEnt& c : kind) {
            SyncObj* o = c.obj;
            if (!o || (only_gone && !o->gone.load(std::memory_order_relaxed))) continue;
            c.obj = nullptr;
            unuse(o);
        }
}

pthread_key_t tcache_key;
void tcache_thread_end(void*) {
    tcache.registered = false;
    tcache_release(false);
}
pthread_once_t tcache_key_once = PTHREAD_ONCE_INIT;
void tcache_make_key() { pthread_key_create(&tcache_key, tcache_thread_end); }

// A hit in the calling thread's memory, or null.
template <uint8_t KIND>
inline SyncObj* tcache_find(uint32_t addr) {
    uint32_t e = sobj_epoch.load(std::memory_order_acquire);
    if (__builtin_expect(e != tcache.epoch, 0)) {
        tcache.epoch = e;
        tcache_release(true);
    }
    return remembered(KIND, addr);
}

// `obj` comes with a use for the memory.
void tcache_add(uint8_t kind, uint32_t addr, SyncObj* obj) {
    if (!tcache.registered) {
        pthread_once(&tcache_key_once, tcache_make_key);
        pthread_setspecific(tcache_key, &tcache);
        tcache.registered = true;
    }
    TCacheEnt& c = tcache.ents[kind - 1][tcache_index(addr)];
    SyncObj* evicted = c.obj;
    c = {addr, obj};
    unuse(evicted);
}

uint32_t home_index(uint32_t addr) { return ((addr / 4) * 0x9E3779B1u) >> 18; }

// Result of one probe: the matching entry, or where a new entry would go (-1: none).
struct Probe {
    int match = -1;
    int insert = -1;
};

Probe probe(uint32_t addr, uint8_t kind) {
    Probe p;
    uint32_t i = home_index(addr);
    for (uint32_t n = 0; n < SSLOTS; n++, i = (i + 1) % SSLOTS) {
        const SSlot& s = sslots[i];
        if (s.kind == SK_EMPTY) {
            if (p.insert < 0) p.insert = int(i);
            return p;
        }
        if (s.kind == SK_TOMB) {
            if (p.insert < 0) p.insert = int(i);
        } else if (s.kind == kind && s.addr == addr) {
            p.match = int(i);
            p.insert = -1;
            return p;
        }
    }
    return p;
}

[[noreturn]] void table_full() {
    std::fflush(stdout);
    std::fprintf(stderr, "!! synchronisation object table full (%u entries)\n", SSLOTS);
    std::fflush(stderr);
    std::exit(3);
}

// The object of (addr, kind) with `extra` more uses taken, created when missing and `create` is
// set; null otherwise.
SyncObj* lookup(uint32_t addr, uint8_t kind, bool create, uint32_t extra) {
    std::lock_guard<std::mutex> lock(sslock);
    Probe p = probe(addr, kind);
    SyncObj* obj;
    if (p.match >= 0) {
        obj = sslots[p.match].obj;
    } else {
        if (!create) return nullptr;
        if (p.insert < 0) table_full();
        obj = make_object(kind);
        sslots[p.insert] = {addr, kind, obj};
    }
    obj->uses.fetch_add(extra, std::memory_order_relaxed);
    return obj;
}

SyncObj* borrow_slow(uint8_t kind, uint32_t addr, bool create) {
    SyncObj* obj = lookup(addr, kind, create, 1);  // the memory's use
    if (obj) tcache_add(kind, addr, obj);
    return obj;
}

// The object of (addr, KIND), or null. It stays in this thread's memory, and so alive, at least
// until the thread's next lookup: a call that looks up a single object and runs no guest code
// needs no use of its own.
template <uint8_t KIND>
inline SyncObj* borrow(uint32_t addr, bool create) {
    if (SyncObj* hit = tcache_find<KIND>(addr)) return hit;
    return borrow_slow(KIND, addr, create);
}

SyncObj* borrow_any(uint32_t addr, uint8_t kind, bool create) {
    switch (kind) {
        case SK_MUTEX:
            return borrow<SK_MUTEX>(addr, create);
        case SK_COND:
            return borrow<SK_COND>(addr, create);
        case SK_SEM:
            return borrow<SK_SEM>(addr, create);
        case SK_ONCE:
            return borrow<SK_ONCE>(addr, create);
    }
    return nullptr;
}

inline GuestCond* cond_of(uint32_t addr) { return &static_cast<CondObj*>(borrow<SK_COND>(addr, true))->c; }
inline sem_t* sem_of(uint32_t addr) { return &static_cast<SemObj*>(borrow<SK_SEM>(addr, true))->s; }

// Marks `obj` taken out of the table and tells every thread to look at what it remembers.
// Called with the table lock held.
void mark_gone(SyncObj* obj) {
    obj->gone.store(true, std::memory_order_relaxed);
    sobj_epoch.fetch_add(1, std::memory_order_release);
}

// Puts `obj` (with its one use for the table) in the entry for (addr, kind), creating the entry
// if needed, and drops the table's use of the object it replaced. Used by the init imports.
void sobj_replace(uint32_t addr, uint8_t kind, SyncObj* obj) {
    SyncObj* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(sslock);
        Probe p = probe(addr, kind);
        if (p.match >= 0) {
            old = sslots[p.match].obj;
            sslots[p.match].obj = obj;
            mark_gone(old);
        } else {
            if (p.insert < 0) table_full();
            sslots[p.insert] = {addr, kind, obj};
        }
    }
    unuse(old);
}

SyncObj* take_entry(uint32_t addr, uint8_t kind) {
    std::lock_guard<std::mutex> lock(sslock);
    Probe p = probe(addr, kind);
    if (p.match < 0) return nullptr;
    sslots[p.match].kind = SK_TOMB;
    mark_gone(sslots[p.match].obj);
    return sslots[p.match].obj;
}

// A guest deadline (on the game's real-time clock) as the host's: with the game clock's step
// fixed, a timed wait still lasts as long as the game asked for, in real time.
timespec host_time(uint32_t guest_ts) {
    const GuestTimespec& g = ref<GuestTimespec>(guest_ts);
    timespec ts{};
    ts.tv_sec = g.sec;
    ts.tv_nsec = g.nsec;
    return game_clock::host_deadline(ts);
}

// Result of a failed semaphore wait: the game reads the errno word to tell a time-out from an
// error.
uint64_t sem_failed(int err) {
    g_errno = err;
    return ret(uint32_t(-1));
}

// ---- the futex ----

void futex_wait(std::atomic<uint32_t>* word, uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

}  // namespace

namespace syncmem {

std::atomic<uint32_t> sobj_epoch{0};
constinit thread_local TCache tcache{};
constinit thread_local uint32_t t_number = 0;
std::atomic<uint32_t> next_thread_number{2};

uint32_t assign_thread_number() {
    uint32_t n;
    do n = next_thread_number.fetch_add(2, std::memory_order_relaxed);
    while (n == 0);
    t_number = n;
    return n;
}

GuestMutex* mutex_lookup(uint32_t addr) { return &static_cast<MutexObj*>(borrow<SK_MUTEX>(addr, true))->g; }

void futex_wake_one(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Takes a mutex another thread holds: sleeps on the futex until an unlock wakes it, with no spin
// first (a spin burns the time slice the holder may need when there are more threads than
// processors). A thread that has slept takes the mutex with the waiters bit set, since others may
// still sleep; its unlock then wakes the next one.
void lock_contended(GuestMutex* g, uint32_t self) {
    uint32_t s = g->state.load(std::memory_order_relaxed);
    for (;;) {
        if (s == 0) {
            if (g->state.compare_exchange_weak(s, self | MUTEX_WAITERS, std::memory_order_acquire,
                                               std::memory_order_relaxed))
                return;
            continue;
        }
        if (!(s & MUTEX_WAITERS)) {
            if (!g->state.compare_exchange_weak(s, s | MUTEX_WAITERS, std::memory_order_relaxed,
                                                std::memory_order_relaxed))
                continue;
            s |= MUTEX_WAITERS;
        }
        futex_wait(&g->state, s);
        s = g->state.load(std::memory_order_relaxed);
    }
}

}  // namespace syncmem

SyncUse::SyncUse(uint32_t addr, uint8_t kind) : obj_(borrow_any(addr, kind, true)) {
    obj_->uses.fetch_add(1, std::memory_order_relaxed);  // alive: the thread's memory holds a use
}
SyncUse::~SyncUse() { unuse(obj_); }
GuestMutex* SyncUse::mutex() const { return &static_cast<MutexObj*>(obj_)->g; }
GuestCond* SyncUse::cond() const { return &static_cast<CondObj*>(obj_)->c; }
sem_t* SyncUse::sem() const { return &static_cast<SemObj*>(obj_)->s; }

void* sobj_get(uint32_t addr, uint8_t kind, int create) { return borrow_any(addr, kind, create != 0); }

void* sobj_remove(uint32_t addr, uint8_t kind) {
    SyncObj* obj = take_entry(addr, kind);
    unuse(obj);
    return obj;
}

uint32_t sobj_live() { return live_objects.load(std::memory_order_relaxed); }

// ---- recursive guest mutex ----

int gmutex_lock(GuestMutex* g) { return mutex_lock(g); }
int gmutex_trylock(GuestMutex* g) { return mutex_trylock(g); }
int gmutex_unlock(GuestMutex* g) { return mutex_unlock(g); }

// ---- condition variables ----

int gcond_signal(GuestCond* c) {
    if (c->waiters.load(std::memory_order_seq_cst) == 0) return 0;
    pthread_mutex_lock(&c->m);
    int r = pthread_cond_signal(&c->c);
    pthread_mutex_unlock(&c->m);
    return r;
}

int gcond_broadcast(GuestCond* c) {
    if (c->waiters.load(std::memory_order_seq_cst) == 0) return 0;
    pthread_mutex_lock(&c->m);
    int r = pthread_cond_broadcast(&c->c);
    pthread_mutex_unlock(&c->m);
    return r;
}

// A waiter counts itself in before it lets go of the guest mutex, so a signaller that takes the
// guest mutex after that sees it waiting.
int gmutex_cond_wait(GuestCond* c, GuestMutex* g, const timespec* limit) {
    const uint32_t self = self_number();
    if (!owns(g, self)) return EPERM;
    if (limit && (limit->tv_nsec < 0 || limit->tv_nsec >= 1000000000)) return EINVAL;
    pthread_mutex_lock(&c->m);
    c->waiters.fetch_add(1, std::memory_order_seq_cst);
    const uint32_t depth = g->depth;
    unlock_fully(g);
    int r = limit ? pthread_cond_timedwait(&c->c, &c->m, limit) : pthread_cond_wait(&c->c, &c->m);
    c->waiters.fetch_sub(1, std::memory_order_relaxed);
    pthread_mutex_unlock(&c->m);
    // The guest mutex is held again, as deeply as before, whatever the result.
    lock_fully(g, self);
    g->depth = depth;
    return r;
}

// ---- mutex imports ----

IMPORT_FN(pthread_mutex_init) {
    tr("pthread_mutex_init");
    sobj_replace(r0, SK_MUTEX, make_object(SK_MUTEX));
    return 0;
}

IMPORT_FN(pthread_mutex_destroy) {
    tr("pthread_mutex_destroy");
    sobj_remove(r0, SK_MUTEX);
    return 0;
}

IMPORT_FN(pthread_mutex_lock) { return ret(uint32_t(guest_mutex_lock(r0))); }

IMPORT_FN(pthread_mutex_trylock) {
    tr("pthread_mutex_trylock");
    return ret(uint32_t(mutex_trylock(mutex_of(r0))));
}

IMPORT_FN(pthread_mutex_unlock) { return ret(uint32_t(guest_mutex_unlock(r0))); }

IMPORT_FN(pthread_mutexattr_init) {
    tr("pthread_mutexattr_init");
    ref<uint32_t>(r0) = 0;
    return 0;
}

// The type is kept but never used: every guest mutex is recursive.
IMPORT_FN(pthread_mutexattr_settype) {
    tr("pthread_mutexattr_settype");
    ref<uint32_t>(r0) = r1;
    return 0;
}

IMPORT_FN(pthread_mutexattr_destroy) {
    tr("pthread_mutexattr_destroy");
    return 0;
}

IMPORT_FN(pthread_mutexattr_setpshared) {
    tr("pthread_mutexattr_setpshared");
    return 0;
}

// ---- condition imports ----

IMPORT_FN(pthread_cond_init) {
    tr("pthread_cond_init");
    sobj_replace(r0, SK_COND, make_object(SK_COND));
    return 0;
}

IMPORT_FN(pthread_cond_destroy) {
    tr("pthread_cond_destroy");
    sobj_remove(r0, SK_COND);
    return 0;
}

IMPORT_FN(pthread_cond_signal) {
    tr("pthread_cond_signal");
    return ret(uint32_t(gcond_signal(cond_of(r0))));
}

IMPORT_FN(pthread_cond_broadcast) {
    tr("pthread_cond_broadcast");
    return ret(uint32_t(gcond_broadcast(cond_of(r0))));
}

IMPORT_FN(pthread_cond_wait) {
    tr("pthread_cond_wait");
    SyncUse c(r0, SK_COND), m(r1, SK_MUTEX);  // two lookups: each object needs a use
    return ret(uint32_t(gmutex_cond_wait(c.cond(), m.mutex(), nullptr)));
}

IMPORT_FN(pthread_cond_timedwait) {
    tr("pthread_cond_timedwait");
    SyncUse c(r0, SK_COND), m(r1, SK_MUTEX);
    timespec limit = host_time(r2);
    return ret(uint32_t(gmutex_cond_wait(c.cond(), m.mutex(), &limit)));
}

// ---- semaphore imports ----

// A value the host cannot hold (above SEM_VALUE_MAX) fails with -1; the guest semaphore is then
// left without a host object and starts empty on its next use.
IMPORT_FN(sem_init) {
    tr("sem_init");
    if (r2 > unsigned(SEM_VALUE_MAX)) {
        sobj_remove(r0, SK_SEM);
        return ret(uint32_t(-1));
    }
    sobj_replace(r0, SK_SEM, make_object(SK_SEM, r2));
    return 0;
}

IMPORT_FN(sem_destroy) {
    tr("sem_destroy");
    sobj_remove(r0, SK_SEM);
    return 0;
}

IMPORT_FN(sem_post) {
    tr("sem_post");
    return ret(uint32_t(host_sem_post(sem_of(r0))));
}

IMPORT_FN(sem_trywait) {
    tr("sem_trywait");
    if (sem_trywait(sem_of(r0)) == 0) return 0;
    return sem_failed(errno);
}

IMPORT_FN(sem_wait) {
    tr("sem_wait");
    sem_t* s = sem_of(r0);
    int r;
    while ((r = sem_wait(s)) != 0 && errno == EINTR) {
    }
    return r == 0 ? 0 : sem_failed(errno);
}

IMPORT_FN(sem_timedwait) {
    tr("sem_timedwait");
    sem_t* s = sem_of(r0);
    timespec limit = host_time(r1);
    int r;
    while ((r = sem_timedwait(s, &limit)) != 0 && errno == EINTR) {
    }
    return r == 0 ? 0 : sem_failed(errno);
}

// The word gets 0 and the result is -1 when the host cannot read the value.
IMPORT_FN(sem_getvalue) {
    tr("sem_getvalue");
    int v = 0;
    if (host_sem_getvalue(sem_of(r0), &v) != 0) {
        ref<int32_t>(r1) = 0;
        return ret(uint32_t(-1));
    }
    ref<int32_t>(r1) = v;
    return 0;
}
