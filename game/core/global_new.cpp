// Global new and delete: three forms of new and four of delete, all on the one global heap,
// which the first caller (or the start-up initialiser) creates with a 16 MB first segment.
#include "game/core/global_new.h"

#include "frame_stats.h"
#include "game/core/heap.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

u32 g_global_heap;
u32 g_alloc_flag_table[2 * ALLOC_FLAG_TABLE_ENTRIES];
u32 g_alloc_flag_index;
u32 g_alloc_debug_flag_table[2 * ALLOC_FLAG_TABLE_ENTRIES];
u32 g_alloc_debug_flag_index;

namespace {
// The heap lives six words into its static area.
alignas(8) u8 heap_storage[24 + sizeof(Heap)];
// The library item whose address the creator stores in the heap (read nowhere).
u32 creator_item;

u32 heap_or_create(u32 sp) {
    if (!g_global_heap) f_0027e67c(0, 0, 0, 0, sp);
    return g_global_heap;
}
}  // namespace

Heap& global_heap_object() { return ref<Heap>(gaddr(heap_storage + 24)); }

GameHeapUse game_heap_use() {
    if (!g_global_heap) return {0, 0};
    const heap::Usage u = heap::usage(ref<Heap>(g_global_heap), g_sp0);
    return {u.blocks, u.bytes};
}

// Initial core size of the global heap.
GUEST_FN(f_0036fc4c) { return ret(0x1000000); }

// create: makes the global heap once; returns 1
GUEST_FN(f_0027e67c) {
    if (g_global_heap) return ret(1);
    Heap& h = global_heap_object();
    u32 heap = gaddr(&h);
    f_0029dd10(heap, 0, 0, 1, StackArgs(sp, {0, 0, 0}).sp);
    h.creator_item = gaddr(&creator_item);
    h.debug_flags = 0xFFFFFFFFu;
    h.call_debug_flags = 0;
    f_0029d4e8(heap, 0, lo32(f_0036fc4c(0, 0, 0, 0, sp)), 0, StackArgs(sp, {0, 0, 0}).sp);
    g_global_heap = heap;
    u32 warm = lo32(f_0027e8e8(1, 0, 0, 0, sp));
    f_0027e660(warm, 0, 0, 0, sp);
    return ret(1);
}

// Start-up initialiser: creates the global heap, registers its exit-time handler (never run by
// the host) and installs the process-wide default allocator, a HeapAllocator on this heap.
GUEST_FN(f_0027e72c) {
    f_0027e67c(0, 0, 0, 0, sp);
    imp___aeabi_atexit(g_global_heap, g_base + 0x29f10c, data_object("__dso_handle"), 0, sp);
    g_static_heap_allocator = {gaddr(vt_HeapAllocator), g_global_heap, 0, 0, 0};
    g_default_allocator = gaddr(&g_static_heap_allocator);
    return 0;
}
GUEST_INIT(f_0027e72c);

// new (size)
GUEST_FN(f_0027e8e8) { return f_0029e8c0(heap_or_create(sp), r0, 0, 0, sp); }

// A block on the global heap for the GL layer's records (size); contents not cleared.
GUEST_FN(f_0027e858) { return f_0029e8c0(heap_or_create(sp), r0, 0, 0, sp); }

// named new (size, name, flags, debug flags; stack: file, line)
GUEST_FN(f_0027e7c4) { return f_0029e8c0(heap_or_create(sp), r0, r2, 0, sp); }

// aligned new (size, alignment, offset, name; stack: flags, debug flags, file, line)
GUEST_FN(f_0027e768) {
    u32 flags = stack_arg(sp, 0);
    return f_0029f860(heap_or_create(sp), r0, r1, r2, StackArgs(sp, {flags}).sp);
}

// The four delete forms (block, further arguments unused).
namespace {
uint64_t global_delete(u32 block, u32 sp) {
    if (block) f_0029ebb0(g_global_heap, block, 0, 0, sp);
    return ret(block);
}
}  // namespace
GUEST_FN(f_0027e660) { return global_delete(r0, sp); }
GUEST_FN(f_0027e644) { return global_delete(r0, sp); }
GUEST_FN(f_0027e60c) { return global_delete(r0, sp); }
GUEST_FN(f_0027e628) { return global_delete(r0, sp); }

// Allocation-flag lookup (first out or 0, second out or 0): the first words of the current
// entries of the two tables; answers the two pointers unchanged.
GUEST_FN(f_003aa3bc) {
    if (r0) ref<u32>(r0) = g_alloc_flag_table[2 * (g_alloc_flag_index % ALLOC_FLAG_TABLE_ENTRIES)];
    if (r1)
        ref<u32>(r1) = g_alloc_debug_flag_table[2 * (g_alloc_debug_flag_index % ALLOC_FLAG_TABLE_ENTRIES)];
    return ret(r0, r1);
}
