// Guest layouts of the HTTP client library's process-wide records: the library state, the timer
// table, the library mutex, the library thread state with its worker table, and the resolver
// request; and the allocation pair through which every record of the library is allocated.
#pragma once

#include <atomic>
#include <cstddef>

#include "guest.h"

namespace net {

// ---- allocation ----

// The allocation routine and its user word selected when a record was made; every allocation
// and free of that record passes them.
struct AllocPair {
    u32 routine;
    u32 user;
};
static_assert(sizeof(AllocPair) == 8);

AllocPair current_alloc_pair(u32 sp);
// A block of `size` bytes through the pair (zeroed), or 0.
u32 alloc_zeroed(const AllocPair& pair, u32 size, u32 sp);
void free_block(const AllocPair& pair, u32 block, u32 sp);

// ---- library state (f_003aa1f0) ----

struct HttpLibState {
    AllocPair alloc;
    u32 phase;          // 0 idle, 1 waiting for the network, 2 network up
    u32 networkStatus;  // last status read from the transport
    u32 upnp;           // the shared UPnP client, or 0
    u32 mapPort;        // port to map when the network comes up (0: none)
    s32 cachedWord;     // -1 once read while 0
};
static_assert(sizeof(HttpLibState) == 28);

constexpr u32 NETWORK_PHASE_IDLE = 0, NETWORK_PHASE_WAITING = 1, NETWORK_PHASE_UP = 2;

struct TimerEntry {
    u32 callback;  // code address, 0: free
    u32 argument;
};
constexpr u32 TIMER_ENTRIES = 32;
constexpr s32 TICK_INTERVAL_MS = 5;

struct TimerTable {
    TimerEntry entries[TIMER_ENTRIES];
    u8 firstTickDone;
    u32 lastRun;  // clock value of the last run of the callbacks
};

extern u32 g_http_lib_state;  // HttpLibState, or 0 while the library is not started
extern TimerTable g_timer_table;

// ---- mutexes ----

// A recursive platform mutex and its name (kept for diagnostics).
struct LibMutex {
    u32 mutex;
    u32 name;
};
static_assert(sizeof(LibMutex) == 8);

// ---- library threads (f_003b506c) ----

constexpr u32 WORKER_ENTRIES = 8;
struct WorkerEntry {
    u32 worker;  // code address, 0: empty
    u32 argument;
};

struct LibThreadState {
    LibMutex defaultMutex;
    LibMutex workerMutex;
    u8 singleThreaded;
    std::atomic<u32> run;
    std::atomic<s32> alive;  // -1 before the thread reports, 1 while it runs, 0 when it has ended
    u32 workerCount;
    WorkerEntry workers[WORKER_ENTRIES];
};

extern LibThreadState g_lib_threads;

// Background thread timing.
constexpr u32 WORKER_PERIOD_US = 50000;
constexpr u32 THREAD_START_POLL_US = 100;
// How long the start waits for the background thread to report (then runs single-threaded).
constexpr u32 THREAD_START_LIMIT_US = 2000000;

// ---- resolver (f_003b5230) ----

constexpr u32 RESOLVER_HOST_SIZE = 64;

struct ResolverRequest {
    std::atomic<s32> status;   // 0 pending, 1 resolved, -1 failed
    std::atomic<u32> address;  // first octet in the most significant byte
    u32 statusOperation;       // code address of the status getter
    u32 releaseOperation;      // code address of the release
    char host[RESOLVER_HOST_SIZE];
    std::atomic<u32> inUse;  // 1 while the requester holds it; the thread waits for 0
    u32 thread;              // platform thread handle, 0 when none was made
    AllocPair alloc;
};
static_assert(offsetof(ResolverRequest, host) == 16 && sizeof(ResolverRequest) == 96);

constexpr s32 RESOLVE_PENDING = 0, RESOLVE_DONE = 1, RESOLVE_FAILED = -1;
constexpr s32 RESOLVER_LIMIT_MS = 30000;

}  // namespace net
