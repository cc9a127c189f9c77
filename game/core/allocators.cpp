// The Allocator interface's implementations: HeapAllocator (every block through the heap's debug
// layer), NewDeleteAllocator (global new and delete), the process-wide default allocator word,
// and two plain allocation functions over the heap of the static HeapAllocator.
#include "game/core/heap.h"
#include "guest_data.h"
#include "protos.h"

u32 g_default_allocator;
HeapAllocator g_static_heap_allocator;

GUEST_TABLE(vt_HeapAllocator, f_0029ab64, f_0029add0, f_0029ad64, f_0029acdc, f_0029acd4);

namespace {
// Source-file text the NewDeleteAllocator passes as its allocation place.
const char kNewDeleteFile[] = "allocator.cpp";
}  // namespace

// The default allocator pointer, and its forwarding form.
GUEST_FN(f_0036fd50) { return ret(g_default_allocator); }
GUEST_FN(f_00350930) { return f_0036fd50(0, 0, 0, 0, sp); }

// Debug interface query (heap, type tag): the heap itself for the debug-heap tag.
GUEST_FN(f_0029ae4c) { return ret(r1 == DEBUG_HEAP_TAG ? r0 : 0); }

// ---- HeapAllocator ----

// allocate (allocator, size, name, flags)
GUEST_FN(f_0029ad64) {
    u32 heap = ref<HeapAllocator>(r0).heap;
    u32 dbg = lo32(f_0029ae4c(heap, DEBUG_HEAP_TAG, 0, 0, sp));
    if (dbg) return f_002a1230(dbg, r1, r3, 0, StackArgs(sp, {r2, 0, 0}).sp);
    return f_0029e8c0(heap, r1, r3, 0, sp);
}

// aligned allocate (allocator, size, name, flags; stack: alignment, offset)
GUEST_FN(f_0029acdc) {
    u32 heap = ref<HeapAllocator>(r0).heap;
    u32 alignment = stack_arg(sp, 0), offset = stack_arg(sp, 1);
    u32 dbg = lo32(f_0029ae4c(heap, DEBUG_HEAP_TAG, 0, 0, sp));
    if (dbg) return f_002a0f70(dbg, r1, alignment, offset, StackArgs(sp, {r3, 0, r2, 0, 0}).sp);
    return f_0029f860(heap, r1, alignment, offset, StackArgs(sp, {r3}).sp);
}

// free (allocator, block, size): the size is advisory
GUEST_FN(f_0029acd4) { return f_0029ebb0(ref<HeapAllocator>(r0).heap, r1, 0, 0, sp); }

// destructor (allocator)
GUEST_FN(f_0029ab64) {
    HeapAllocator& a = ref<HeapAllocator>(r0);
    a.vtable = gaddr(vt_HeapAllocator);
    if (a.owns_heap) {
        if (a.release_cb) {
            call_ind(a.release_cb, r0, a.heap, a.release_user, 0, sp);
        } else if (a.heap) {
            f_0029f10c(a.heap, 0, 0, 0, sp);
            f_0027e660(a.heap, 0, 0, 0, sp);
        }
    }
    return ret(r0);
}

// deleting destructor (allocator)
GUEST_FN(f_0029add0) {
    f_0029ab64(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- NewDeleteAllocator ----

// allocate (allocator, size, name, flags)
GUEST_FN(f_0029ac98) { return f_0027e7c4(r1, r2, r3, 0, StackArgs(sp, {gaddr(kNewDeleteFile), 29}).sp); }

// aligned allocate (allocator, size, name, flags; stack: alignment, offset)
GUEST_FN(f_0029ac48) {
    u32 alignment = stack_arg(sp, 0), offset = stack_arg(sp, 1);
    return f_0027e768(r1, alignment, offset, r2, StackArgs(sp, {r3, 0, gaddr(kNewDeleteFile), 36}).sp);
}

// free (allocator, block, size)
GUEST_FN(f_0029ac3c) {
    if (!r1) return ret(0);
    return f_0027e644(r1, 0, 0, 0, sp);
}

// ---- plain allocation over the static HeapAllocator's heap ----

// allocate (size, pointer to the result size or 0)
GUEST_FN(f_0029e930) {
    Heap& h = ref<Heap>(g_static_heap_allocator.heap);
    heap::Locked lk(h, sp);
    u32 b = heap::alloc_core(h, r0, 0, sp);
    if (r1) ref<u32>(r1) = b ? r0 : 0;
    return ret(b);
}

// free (block, ignored word, size)
GUEST_FN(f_0029f120) {
    Heap& h = ref<Heap>(g_static_heap_allocator.heap);
    heap::Locked lk(h, sp);
    heap::free_core(h, r0, sp);
    return ret(r0);
}
