// Guest synchronisation objects: the table that maps guest objects to host objects, and the
// mutex, condition-variable and semaphore imports.
#include "threads.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <mutex>

#include "guest_errno.h"
#include "host.h"

int (*host_sem_getvalue)(sem_t*, int*) = sem_getvalue;
int (*host_sem_post)(sem_t*) = sem_post;

// Each kind below derives from it.
struct SyncObj {
    std::atomic<uint32_t> uses{1};
    uint8_t kind;
    explicit SyncObj(uint8_t k) : kind(k) {}
};

namespace {

struct MutexObj : SyncObj {
    GuestMutex g;
    explicit MutexObj(uint8_t k) : SyncObj(k) { pthread_mutex_init(&g.m, nullptr); }
    ~MutexObj() { pthread_mutex_destroy(&g.m); }
};
struct CondObj : SyncObj {
    pthread_cond_t c;
    CondObj() : SyncObj(SK_COND) { pthread_cond_init(&c, nullptr); }
    ~CondObj() { pthread_cond_destroy(&c); }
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

// Each thread remembers its last few lookups, so locking a guest mutex it already found costs no
// table lock. Every remembered object counts as a use, so it stays alive while remembered. Any
// change of an existing entry (replace, remove) moves the epoch on, which makes every thread
// forget what it remembered at its next lookup; a thread that ends forgets everything.
std::atomic<uint32_t> sobj_epoch{0};
constexpr int TCACHE = 8;
struct TCacheEnt {
    uint32_t addr;
    uint8_t kind;
    SyncObj* obj;
};
struct TCache {
    TCacheEnt ents[TCACHE] = {};
    uint32_t epoch = 0;
    unsigned next = 0;
    ~TCache() { forget(); }
    void forget() {
        for (TCacheEnt& c : ents) {
            unuse(c.obj);
            c.obj = nullptr;
        }
    }
};
thread_local TCache tcache;

SyncObj* tcache_find(uint32_t addr, uint8_t kind) {
    uint32_t e = sobj_epoch.load(std::memory_order_acquire);
    if (e != tcache.epoch) {
        tcache.forget();
        tcache.epoch = e;
        return nullptr;
    }
    for (const TCacheEnt& c : tcache.ents)
        if (c.obj && c.addr == addr && c.kind == kind) return c.obj;
    return nullptr;
}

// `obj` comes with a use for the cache.
void tcache_add(uint32_t addr, uint8_t kind, SyncObj* obj) {
    TCacheEnt& c = tcache.ents[tcache.next++ % TCACHE];
    SyncObj* evicted = c.obj;
    c = {addr, kind, obj};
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

// The object of (addr, kind), or null. It stays in this thread's cache, and so alive, at least
// until the thread's next lookup: a call that looks up a single object and runs no guest code
// needs no use of its own.
SyncObj* borrow(uint32_t addr, uint8_t kind, bool create) {
    if (SyncObj* hit = tcache_find(addr, kind)) return hit;
    SyncObj* obj = lookup(addr, kind, create, 1);  // the cache's use
    if (obj) tcache_add(addr, kind, obj);
    return obj;
}

GuestMutex* mutex_of(uint32_t addr) { return &static_cast<MutexObj*>(borrow(addr, SK_MUTEX, true))->g; }
pthread_cond_t* cond_of(uint32_t addr) { return &static_cast<CondObj*>(borrow(addr, SK_COND, true))->c; }
sem_t* sem_of(uint32_t addr) { return &static_cast<SemObj*>(borrow(addr, SK_SEM, true))->s; }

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
            sobj_epoch.fetch_add(1, std::memory_order_release);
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
    sobj_epoch.fetch_add(1, std::memory_order_release);
    return sslots[p.match].obj;
}

timespec host_time(uint32_t guest_ts) {
    const GuestTimespec& g = ref<GuestTimespec>(guest_ts);
    timespec ts{};
    ts.tv_sec = g.sec;
    ts.tv_nsec = g.nsec;
    return ts;
}

// Result of a failed semaphore wait: the game reads the errno word to tell a time-out from an
// error.
uint64_t sem_failed(int err) {
    g_errno = err;
    return ret(uint32_t(-1));
}

}  // namespace

SyncUse::SyncUse(uint32_t addr, uint8_t kind) : obj_(borrow(addr, kind, true)) {
    obj_->uses.fetch_add(1, std::memory_order_relaxed);  // alive: the cache holds a use
}
SyncUse::~SyncUse() { unuse(obj_); }
GuestMutex* SyncUse::mutex() const { return &static_cast<MutexObj*>(obj_)->g; }
pthread_cond_t* SyncUse::cond() const { return &static_cast<CondObj*>(obj_)->c; }
sem_t* SyncUse::sem() const { return &static_cast<SemObj*>(obj_)->s; }

void* sobj_get(uint32_t addr, uint8_t kind, int create) { return borrow(addr, kind, create != 0); }

void* sobj_remove(uint32_t addr, uint8_t kind) {
    SyncObj* obj = take_entry(addr, kind);
    unuse(obj);
    return obj;
}

uint32_t sobj_live() { return live_objects.load(std::memory_order_relaxed); }

// ---- recursive guest mutex ----

int gmutex_lock(GuestMutex* g) {
    pthread_t self = pthread_self();
    if (g->owner.load(std::memory_order_relaxed) == self) {
        if (g->depth == UINT32_MAX) return EAGAIN;
        g->depth++;
        return 0;
    }
    int r = pthread_mutex_lock(&g->m);
    if (r) return r;
    g->owner.store(self, std::memory_order_relaxed);
    g->depth = 1;
    return 0;
}

int gmutex_trylock(GuestMutex* g) {
    pthread_t self = pthread_self();
    if (g->owner.load(std::memory_order_relaxed) == self) {
        if (g->depth == UINT32_MAX) return EAGAIN;
        g->depth++;
        return 0;
    }
    int r = pthread_mutex_trylock(&g->m);
    if (r) return r;
    g->owner.store(self, std::memory_order_relaxed);
    g->depth = 1;
    return 0;
}

int gmutex_unlock(GuestMutex* g) {
    if (g->owner.load(std::memory_order_relaxed) != pthread_self()) return EPERM;
    if (--g->depth == 0) {
        g->owner.store(0, std::memory_order_relaxed);
        return pthread_mutex_unlock(&g->m);
    }
    return 0;
}

int gmutex_cond_wait(pthread_cond_t* c, GuestMutex* g, const timespec* limit) {
    pthread_t self = pthread_self();
    if (g->owner.load(std::memory_order_relaxed) != self) return EPERM;
    uint32_t depth = g->depth;
    g->depth = 0;
    g->owner.store(0, std::memory_order_relaxed);
    int r = limit ? pthread_cond_timedwait(c, &g->m, limit) : pthread_cond_wait(c, &g->m);
    // The host mutex is held again here, whatever the result.
    g->owner.store(self, std::memory_order_relaxed);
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

IMPORT_FN(pthread_mutex_lock) {
    tr("pthread_mutex_lock");
    return ret(uint32_t(gmutex_lock(mutex_of(r0))));
}

IMPORT_FN(pthread_mutex_trylock) {
    tr("pthread_mutex_trylock");
    return ret(uint32_t(gmutex_trylock(mutex_of(r0))));
}

IMPORT_FN(pthread_mutex_unlock) {
    tr("pthread_mutex_unlock");
    return ret(uint32_t(gmutex_unlock(mutex_of(r0))));
}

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
    return ret(uint32_t(pthread_cond_signal(cond_of(r0))));
}

IMPORT_FN(pthread_cond_broadcast) {
    tr("pthread_cond_broadcast");
    return ret(uint32_t(pthread_cond_broadcast(cond_of(r0))));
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
