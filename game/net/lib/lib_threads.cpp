// The HTTP client library's background thread, which calls the registered workers (the
// transport's sweep) every 50 ms, and its worker table. In single-threaded mode there is no
// such thread, and a thread that cannot be started leaves the library single-threaded.
#include "game/net/lib/lib_types.h"
#include "guest_data.h"
#include "protos.h"
#include "threads.h"

namespace {

using namespace net;

// The background thread's start routine.
GUEST_TABLE(vt_lib_thread_entries, f_003b5154);

constexpr char kDefaultMutexName[] = "net.default";
constexpr char kWorkerMutexName[] = "net.workers";

LibThreadState& st() { return g_lib_threads; }

}  // namespace

// Start library threads (mode: negative for single-threaded).
GUEST_FN(f_003b506c) {
    st().singleThreaded = s32(r0) < 0 ? 1 : 0;
    f_003bc2c4(0, 0, 0, 0, sp);
    st().alive.store(-1);
    f_003b4fa8(gaddr(&st().defaultMutex), gaddr(kDefaultMutexName), 0, 0, sp);
    f_003b4fa8(gaddr(&st().workerMutex), gaddr(kWorkerMutexName), 0, 0, sp);
    st().run.store(1);
    if (st().singleThreaded) return 0;
    GuestThreadAttr attr{};
    imp_pthread_attr_init(gaddr(&attr), 0, 0, 0, sp);
    imp_pthread_attr_setdetachstate(gaddr(&attr), 1, 0, 0, sp);
    u32 thread = 0;
    if (lo32(imp_pthread_create(gaddr(&thread), gaddr(&attr), vt_lib_thread_entries[0], 0, sp)) != 0) {
        // No background thread: the library carries on single-threaded.
        st().singleThreaded = 1;
        return 0;
    }
    while (st().alive.load() == -1) imp_usleep(THREAD_START_POLL_US, 0, 0, 0, sp);
    return 0;
}

// Stop library threads.
GUEST_FN(f_003b51bc) {
    if (!st().singleThreaded) {
        st().run.store(0);
        while (st().alive.load() > 0) imp_usleep(1, 0, 0, 0, sp);
    }
    f_003b4f88(gaddr(&st().defaultMutex), 0, 0, 0, sp);
    f_003b4f88(gaddr(&st().workerMutex), 0, 0, 0, sp);
    return 0;
}

// Background thread body (argument unused): runs the workers every 50 ms while run is set.
GUEST_FN(f_003b5154) {
    st().alive.store(1);
    while (st().run.load()) {
        f_003bc384(0, 0, 0, 0, sp);
        imp_usleep(WORKER_PERIOD_US, 0, 0, 0, sp);
    }
    st().alive.store(0);
    return 0;
}

// Add worker (worker, argument): at the count position.
GUEST_FN(f_003bc2dc) {
    f_003b4f00(gaddr(&st().workerMutex), 0, 0, 0, sp);
    if (st().workerCount < WORKER_ENTRIES) st().workers[st().workerCount++] = {r0, r1};
    f_003b4ec8(gaddr(&st().workerMutex), 0, 0, 0, sp);
    return 0;
}

// Remove worker (worker, argument): the first equal entry is emptied.
GUEST_FN(f_003bc308) {
    f_003b4f00(gaddr(&st().workerMutex), 0, 0, 0, sp);
    for (u32 i = 0; i < st().workerCount; i++)
        if (st().workers[i].worker == r0 && st().workers[i].argument == r1) {
            st().workers[i] = {0, 0};
            break;
        }
    f_003b4ec8(gaddr(&st().workerMutex), 0, 0, 0, sp);
    return 0;
}

// Run workers: one pass under the worker mutex (none when another thread holds it); empty
// entries are filled from the end of the table.
GUEST_FN(f_003bc384) {
    if (!lo32(f_003b4f38(gaddr(&st().workerMutex), 0, 0, 0, sp))) return 0;
    for (u32 i = 0; i < st().workerCount;) {
        const WorkerEntry e = st().workers[i];
        if (e.worker) {
            call_ind(e.worker, e.argument, st().workerCount, gaddr(&st().workers[i]), 0, sp);
            i++;
            continue;
        }
        const u32 last = --st().workerCount;
        st().workers[i] = st().workers[last];
        st().workers[last] = {0, 0};
    }
    f_003b4ec8(gaddr(&st().workerMutex), 0, 0, 0, sp);
    return 0;
}

// Worker barrier: a worker pass running on the background thread has ended on return.
GUEST_FN(f_003bc440) {
    f_003b4f00(gaddr(&st().workerMutex), 0, 0, 0, sp);
    f_003b4ec8(gaddr(&st().workerMutex), 0, 0, 0, sp);
    return 0;
}

// Clear worker table.
GUEST_FN(f_003bc2c4) {
    st().workerCount = 0;
    for (WorkerEntry& e : st().workers) e = {0, 0};
    return 0;
}
