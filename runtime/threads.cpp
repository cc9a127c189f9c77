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

namespace {

struct SSlot {
    uint32_t addr;
    uint8_t kind;
    void* obj;
};
SSlot sslots[SSLOTS];
std::mutex sslock;  // guards sslots only; never held across a blocking host call

// Each thread remembers its last few lookups, so locking a guest mutex it already found costs no
// table lock. Any change of an existing entry (replace, remove) moves the epoch on, which makes
// every thread forget what it remembered.
std::atomic<uint32_t> sobj_epoch{0};
constexpr int TCACHE = 8;
struct TCacheEnt {
    uint32_t addr;
    uint8_t kind;
    void* obj;
};
thread_local TCacheEnt tcache[TCACHE];
thread_local uint32_t tcache_epoch;
thread_local unsigned tcache_next;

void* tcache_find(uint32_t addr, uint8_t kind) {
    uint32_t e = sobj_epoch.load(std::memory_order_acquire);
    if (e != tcache_epoch) {
        for (TCacheEnt& c : tcache) c.obj = nullptr;
        tcache_epoch = e;
        return nullptr;
    }
    for (const TCacheEnt& c : tcache)
        if (c.obj && c.addr == addr && c.kind == kind) return c.obj;
    return nullptr;
}

void tcache_add(uint32_t addr, uint8_t kind, void* obj) {
    tcache[tcache_next++ % TCACHE] = {addr, kind, obj};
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

void* make_object(uint8_t kind) {
    switch (kind) {
        case SK_MUTEX:
        case SK_ONCE: {
            auto* g = new GuestMutex;
            pthread_mutex_init(&g->m, nullptr);
            return g;
        }
        case SK_COND: {
            auto* c = new pthread_cond_t;
            pthread_cond_init(c, nullptr);
            return c;
        }
        case SK_SEM: {
            auto* s = new sem_t;
            sem_init(s, 0, 0);
            return s;
        }
    }
    return nullptr;
}

void release_object(uint8_t kind, void* obj) {
    if (!obj) return;
    switch (kind) {
        case SK_MUTEX:
        case SK_ONCE: {
            auto* g = static_cast<GuestMutex*>(obj);
            pthread_mutex_destroy(&g->m);
            delete g;
            break;
        }
        case SK_COND: {
            auto* c = static_cast<pthread_cond_t*>(obj);
            pthread_cond_destroy(c);
            delete c;
            break;
        }
        case SK_SEM: {
            auto* s = static_cast<sem_t*>(obj);
            sem_destroy(s);
            delete s;
            break;
        }
    }
}

// Puts `obj` in the entry for (addr, kind), creating the entry if needed; returns the object it
// replaced (null when there was none). Used by the init imports.
void* sobj_replace(uint32_t addr, uint8_t kind, void* obj) {
    std::lock_guard<std::mutex> lock(sslock);
    Probe p = probe(addr, kind);
    if (p.match >= 0) {
        void* old = sslots[p.match].obj;
        sslots[p.match].obj = obj;
        sobj_epoch.fetch_add(1, std::memory_order_release);
        return old;
    }
    if (p.insert < 0) table_full();
    sslots[p.insert] = {addr, kind, obj};
    return nullptr;
}

GuestMutex* mutex_of(uint32_t addr) { return static_cast<GuestMutex*>(sobj_get(addr, SK_MUTEX, 1)); }
pthread_cond_t* cond_of(uint32_t addr) { return static_cast<pthread_cond_t*>(sobj_get(addr, SK_COND, 1)); }
sem_t* sem_of(uint32_t addr) { return static_cast<sem_t*>(sobj_get(addr, SK_SEM, 1)); }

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

void* sobj_get(uint32_t addr, uint8_t kind, int create) {
    if (void* hit = tcache_find(addr, kind)) return hit;
    std::lock_guard<std::mutex> lock(sslock);
    Probe p = probe(addr, kind);
    void* obj = nullptr;
    if (p.match >= 0) {
        obj = sslots[p.match].obj;
    } else {
        if (!create) return nullptr;
        if (p.insert < 0) table_full();
        obj = make_object(kind);
        sslots[p.insert] = {addr, kind, obj};
    }
    tcache_add(addr, kind, obj);
    return obj;
}

void* sobj_remove(uint32_t addr, uint8_t kind) {
    std::lock_guard<std::mutex> lock(sslock);
    Probe p = probe(addr, kind);
    if (p.match < 0) return nullptr;
    sslots[p.match].kind = SK_TOMB;
    sobj_epoch.fetch_add(1, std::memory_order_release);
    return sslots[p.match].obj;
}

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
    release_object(SK_MUTEX, sobj_replace(r0, SK_MUTEX, make_object(SK_MUTEX)));
    return 0;
}

IMPORT_FN(pthread_mutex_destroy) {
    tr("pthread_mutex_destroy");
    release_object(SK_MUTEX, sobj_remove(r0, SK_MUTEX));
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
    release_object(SK_COND, sobj_replace(r0, SK_COND, make_object(SK_COND)));
    return 0;
}

IMPORT_FN(pthread_cond_destroy) {
    tr("pthread_cond_destroy");
    release_object(SK_COND, sobj_remove(r0, SK_COND));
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
    pthread_cond_t* c = cond_of(r0);
    return ret(uint32_t(gmutex_cond_wait(c, mutex_of(r1), nullptr)));
}

IMPORT_FN(pthread_cond_timedwait) {
    tr("pthread_cond_timedwait");
    pthread_cond_t* c = cond_of(r0);
    GuestMutex* m = mutex_of(r1);
    timespec limit = host_time(r2);
    return ret(uint32_t(gmutex_cond_wait(c, m, &limit)));
}

// ---- semaphore imports ----

// A value the host cannot hold (above SEM_VALUE_MAX) fails with -1; the guest semaphore is then
// left without a host object and starts empty on its next use.
IMPORT_FN(sem_init) {
    tr("sem_init");
    auto* s = new sem_t;
    if (sem_init(s, 0, r2) != 0) {
        delete s;
        release_object(SK_SEM, sobj_remove(r0, SK_SEM));
        return ret(uint32_t(-1));
    }
    release_object(SK_SEM, sobj_replace(r0, SK_SEM, s));
    return 0;
}

IMPORT_FN(sem_destroy) {
    tr("sem_destroy");
    release_object(SK_SEM, sobj_remove(r0, SK_SEM));
    return 0;
}

IMPORT_FN(sem_post) {
    tr("sem_post");
    return ret(uint32_t(sem_post(sem_of(r0))));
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
