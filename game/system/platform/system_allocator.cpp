// The system layer's allocator: a function-local static Allocator object built on first use
// under the static guard, and the cache word that keeps it. Its blocks come from global new and
// delete.
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {
struct SystemAllocator {
    u32 vtable;
    u32 word;  // copied from a global word at construction
    u8 byte8;
    u32 word12;
    u32 word16;
};
static_assert(sizeof(SystemAllocator) == 20);

// The object, preceded by its guard word.
struct {
    u32 guard;
    SystemAllocator object;
} g_system_allocator;

u32 g_system_allocator_source_word;

u32 cached_allocator;
}  // namespace

// Slots 0 and 1 are the class's empty operation (the object is static); 2 to 4 allocate and free
// through global new and delete.
GUEST_TABLE(vt_SystemAllocator, f_0027e55c, f_0027e55c, f_0029ac98, f_0029ac48, f_0029ac3c);

// An empty operation of the allocator's class: answers its two words.
GUEST_FN(f_0027e55c) { return ret(r0, r1); }

// The system layer's allocator, constructed on the first call.
GUEST_FN(f_0027e560) {
    auto& s = g_system_allocator;
    const u32 object = gaddr(&s.object);
    if (s.guard & 1) return ret(object);
    if (lo32(imp___cxa_guard_acquire(gaddr(&s.guard), 0, 0, 0, sp))) {
        s.object.vtable = gaddr(vt_SystemAllocator);
        s.object.word = g_system_allocator_source_word;
        s.object.byte8 = 0;
        s.object.word12 = 0;
        s.object.word16 = 0;
        imp___cxa_guard_release(gaddr(&s.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(object, vt_SystemAllocator[0], 0, 0, sp);
    }
    return ret(object);
}

// The system layer's allocator through its cache word.
GUEST_FN(f_00271914) {
    if (!cached_allocator) cached_allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    return ret(cached_allocator);
}
// Allocate through an allocator's slot 2 (allocator, size, name-tag record, flags): the record's
// first word is the name tag.
GUEST_FN(f_0027e514) { return vcall(r0, ALLOC_SLOT_ALLOCATE, r1, ref<u32>(r2), r3, sp); }

// Aligned allocation through slot 3 (allocator, size, name-tag record, flags; stack: alignment,
// alignment offset).
GUEST_FN(f_0027e52c) {
    StackArgs args(sp, {stack_arg(sp, 0), stack_arg(sp, 1)});
    return vcall(r0, ALLOC_SLOT_ALIGNED, r1, ref<u32>(r2), r3, args.sp);
}

// A block from the global heap (size), creating the heap first when there is none yet; 0 when
// the heap has no room. Two instances.
GUEST_FN(f_0027e810) {
    if (!g_global_heap) f_0027e67c(0, 0, 0, 0, sp);
    return f_0029e8c0(g_global_heap, r0, 0, 0, sp);
}
GUEST_FN(f_0027e8a0) { return f_0027e810(r0, r1, r2, r3, sp); }
