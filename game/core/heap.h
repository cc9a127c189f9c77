// The game's heap as the other memory units of the core runtime see it: the unlocked cores that
// the debug layer and the plain allocation functions run under the heap's own lock, the lock
// itself, and the process-wide heap and allocator words.
#pragma once

#include "game/core/types.h"

namespace heap {

// Chunk views.
inline Chunk& C(u32 chunk) { return ref<Chunk>(chunk); }
inline u32 chunk_size(u32 chunk) { return C(chunk).size & CHUNK_SIZE_MASK; }
// A chunk is in use when the chunk after it has its previous-in-use bit set.
inline bool in_use(u32 chunk) { return C(chunk + chunk_size(chunk)).size & CHUNK_PREV_INUSE; }
// Usable bytes of an in-use chunk's block.
inline u32 usable_of(u32 chunk) { return chunk_size(chunk) - ((C(chunk).size & CHUNK_MAPPED) ? 8 : 4); }

// Chunk size for a request; false when the request cannot be represented.
inline bool request_to_chunk(u32 r, u32& nb) {
    // The size word holds at most 0x7FFFFFF8; larger requests cannot be represented.
    if (r > 0x7FFFFFF8u - 11) return false;
    nb = r + 11 <= MIN_CHUNK ? MIN_CHUNK : (r + 11) & ~7u;
    return true;
}

// Bin of a free chunk of size s.
inline u32 bin_index(u32 s) {
    if (s < 512) return s >> 3;
    if ((s >> 6) <= 32) return 56 + (s >> 6);
    if ((s >> 9) <= 20) return 91 + (s >> 9);
    if ((s >> 12) <= 10) return 110 + (s >> 12);
    if ((s >> 15) <= 4) return 119 + (s >> 15);
    if ((s >> 18) <= 2) return 124 + (s >> 18);
    return 126;
}

// The heap's recursive lock with its nesting count (no-op when the heap is not thread-safe).
void lock(Heap& h, u32 sp);
void unlock(Heap& h, u32 sp);
struct Locked {
    Heap& h;
    u32 sp;
    Locked(Heap& heap, u32 guest_sp) : h(heap), sp(guest_sp) { lock(h, sp); }
    ~Locked() { unlock(h, sp); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// The blocks the heap holds in use now and their chunk bytes, its separately mapped blocks
// included (a walk of its segments under its lock; chunks on the fast lists are free).
struct Usage {
    u32 blocks;
    u64 bytes;
};
Usage usage(Heap& h, u32 sp);

// Unlocked cores (the caller holds the lock).
u32 alloc_core(Heap& h, u32 request, u32 flags, u32 sp);
void free_core(Heap& h, u32 block, u32 sp);
// free_core with the free hook word cleared around it.
void inner_free(Heap& h, u32 block, u32 sp);
u32 aligned_core(Heap& h, u32 request, u32 alignment, u32 offset, u32 flags, u32 sp);

}  // namespace heap

// The global heap (0 until created) and its static storage.
extern u32 g_global_heap;
Heap& global_heap_object();
// Head word of the heap's init-hook list (records {function, user data, next}); empty here.
extern u32 g_heap_init_hooks;
// The process-wide default Allocator pointer and the static HeapAllocator it is set to.
extern u32 g_default_allocator;
extern HeapAllocator g_static_heap_allocator;
// The type tag the heap answers with its debug interface.
constexpr u32 DEBUG_HEAP_TAG = 0x44424748;
// Vtable of HeapAllocator.
extern u32 vt_HeapAllocator[5];
