// Guest threads: creation on a mapped guest stack, thread attributes, exit, thread keys,
// once-controls, yielding and the long jump.
#include <sched.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "fatal_signals.h"
#include "host.h"
#include "libc.h"
#include "threads.h"

namespace {

// Start record of a guest thread; the new thread frees it.
struct ThrStart {
    uint32_t start;  // guest address of the start routine
    uint32_t arg;
    uint32_t stack;       // guest stack size in bytes
    uint32_t stack_base;  // the mapped guest stack
};

// The guest stack of the calling thread (none on threads the game did not create).
struct GuestStack {
    uint32_t base = 0;
    uint32_t size = 0;
};
thread_local GuestStack t_stack;

uint32_t guest_stack_size(uint32_t requested) {
    return requested < GUEST_THREAD_STACK_MIN ? GUEST_THREAD_STACK_DEFAULT : requested;
}

void release_guest_stack() {
    if (t_stack.base) munmap(ptr<void>(t_stack.base), t_stack.size);
    t_stack = {};
}

void* thread_entry(void* p) {
    use_signal_stack();
    ThrStart st = *static_cast<ThrStart*>(p);
    delete static_cast<ThrStart*>(p);
    t_stack = {st.stack_base, st.stack};
    uint32_t sp = (st.stack_base + st.stack - GUEST_THREAD_SP_OFFSET) & ~7u;
    uint64_t r = call_ind(st.start, st.arg, 0, 0, 0, sp);
    release_guest_stack();
    return ptr<void>(lo32(r));
}

}  // namespace

// ---- thread attributes ----

IMPORT_FN(pthread_attr_init) {
    tr("pthread_attr_init");
    ref<GuestThreadAttr>(r0) = {};
    ref<GuestThreadAttr>(r0).stack_size = GUEST_THREAD_STACK_DEFAULT;
    return 0;
}

IMPORT_FN(pthread_attr_destroy) {
    tr("pthread_attr_destroy");
    return 0;
}

IMPORT_FN(pthread_attr_setstacksize) {
    tr("pthread_attr_setstacksize");
    ref<GuestThreadAttr>(r0).stack_size = r1;
    return 0;
}

IMPORT_FN(pthread_attr_setdetachstate) {
    tr("pthread_attr_setdetachstate");
    uint32_t& flags = ref<GuestThreadAttr>(r0).flags;
    flags = r1 ? flags | GUEST_ATTR_DETACHED : flags & ~GUEST_ATTR_DETACHED;
    return 0;
}

IMPORT_FN(pthread_attr_setschedparam) {
    tr("pthread_attr_setschedparam");
    return 0;
}

IMPORT_FN(pthread_setschedparam) {
    tr("pthread_setschedparam");
    return 0;
}

// ---- creation and exit ----

// The guest stack is mapped here rather than in the new thread, so that a stack that cannot be
// mapped fails the call with EAGAIN, as a C library does, instead of ending a running thread.
IMPORT_FN(pthread_create) {
    tr("pthread_create");
    const GuestThreadAttr* attr = r1 ? ptr<GuestThreadAttr>(r1) : nullptr;
    uint32_t size = guest_stack_size(attr ? attr->stack_size : 0);
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return ret(EAGAIN);
    auto* st = new ThrStart{r2, r3, size, gaddr(base)};

    pthread_attr_t ha;
    pthread_attr_init(&ha);
    pthread_attr_setstacksize(&ha, HOST_THREAD_STACK);
    if (attr && (attr->flags & GUEST_ATTR_DETACHED))
        pthread_attr_setdetachstate(&ha, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    int rc = pthread_create(&t, &ha, thread_entry, st);
    pthread_attr_destroy(&ha);
    if (rc != 0) {
        munmap(base, size);
        delete st;
        return ret(uint32_t(rc));
    }
    ref<uint32_t>(r0) = uint32_t(t);
    return 0;
}

// The guest stack of a thread that leaves early is released too.
IMPORT_FN(pthread_exit) {
    tr("pthread_exit");
    release_guest_stack();
    pthread_exit(ptr<void>(r0));
}

IMPORT_FN(pthread_self) { return ret(guest_thread_self()); }

IMPORT_FN(sched_yield) {
    tr("sched_yield");
    host_sleeps().yields++;
    sched_yield();
    return 0;
}

// ---- thread keys ----

// The guest's destructor is not run: the host key has none.
IMPORT_FN(pthread_key_create) {
    tr("pthread_key_create");
    pthread_key_t k;
    int rc = pthread_key_create(&k, nullptr);
    if (rc == 0) ref<uint32_t>(r0) = k;
    return ret(uint32_t(rc));
}

IMPORT_FN(pthread_key_delete) {
    tr("pthread_key_delete");
    return ret(uint32_t(pthread_key_delete(r0)));
}

IMPORT_FN(pthread_getspecific) {
    tr("pthread_getspecific");
    return ret(gaddr(pthread_getspecific(r0)));
}

IMPORT_FN(pthread_setspecific) {
    tr("pthread_setspecific");
    return ret(uint32_t(pthread_setspecific(r0, ptr<void>(r1))));
}

// ---- once-controls ----

// Each once-control has its own lock, so a routine that waits for another thread which runs a
// different once-control cannot deadlock; callers of the same control wait for its routine.
IMPORT_FN(pthread_once) {
    tr("pthread_once");
    uint32_t* word = ptr<uint32_t>(r0);
    if (__atomic_load_n(word, __ATOMIC_ACQUIRE) != 0) return 0;
    SyncUse lock(r0, SK_ONCE);
    gmutex_lock(lock.mutex());
    if (__atomic_load_n(word, __ATOMIC_ACQUIRE) == 0) {
        call_ind(r1, 0, 0, 0, 0, sp);
        __atomic_store_n(word, 1u, __ATOMIC_RELEASE);
    }
    gmutex_unlock(lock.mutex());
    return 0;
}

// ---- long jump ----

// Only a buffer armed with guest_jmp_arm holds a host jump context; anything else would jump
// through garbage.
IMPORT_FN(longjmp) {
    tr("longjmp");
    GuestJmpBuf& j = ref<GuestJmpBuf>(r0);
    if (j.mark != GUEST_JMP_MARK) {
        std::fflush(stdout);
        std::fprintf(stderr, "!! longjmp through a jump buffer setjmp never armed (%#x)\n", r0);
        std::fflush(stderr);
        std::exit(3);
    }
    longjmp(j.host, r1 ? int(r1) : 1);
}
