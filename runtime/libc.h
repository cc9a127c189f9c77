// Host state behind the game's C library imports that other units (and tests) look at.
#pragma once

#include <cstdint>

// The break arena of `sbrk`: one private 256 MB mapping made on the first call.
constexpr uint32_t BRK_ARENA_SIZE = 256u << 20;
extern uint32_t g_brk_base;  // start of the arena (0 until the first call)
extern uint32_t g_brk;       // the current break
// Bytes of the anonymous mappings `mmap` has made (mappings are never released).
extern uint32_t g_mapped_bytes;

// The host blocks the game holds now from its C library's heap imports (`malloc`, `calloc`,
// `realloc`, `strdup`; `free` returns them), and their usable bytes.
struct GuestMallocUse {
    int64_t blocks, bytes;
};
GuestMallocUse guest_malloc_use();

// What the calling thread last asked of the host's scheduler through the sleep and yield imports
// (`nanosleep`, `usleep`, `sched_yield`). Each thread keeps its own record, which the imports only
// write: it shows the exact duration the game's conversions hand over, whatever the sleep took.
struct HostSleeps {
    uint32_t sleeps = 0;                  // `nanosleep` and `usleep` calls
    uint32_t yields = 0;                  // `sched_yield` calls
    int32_t last_sec = 0, last_nsec = 0;  // the duration of the last sleep as it was asked for
};
inline HostSleeps& host_sleeps() {
    static thread_local HostSleeps record;
    return record;
}
