// The platform system layer's own allocator object: a guarded function-local static whose class
// hands out and takes back blocks through global new and delete.
#include "game/system/log_support_types.h"
#include "guest_data.h"
#include "protos.h"

// Slots: 0 destructor, 1 deleting destructor (both empty for this static), 2 allocate,
// 3 aligned allocate, 4 free.
GUEST_TABLE(vt_SystemAllocator, f_0027e55c, f_0027e55c, f_0029ac98, f_0029ac48, f_0029ac3c);

namespace {
struct SystemAllocator {
    u32 vtable;
    u32 global_copy;  // copied from a library word at construction
    u8 flag;
    u32 word12;
    u32 word16;
};
static_assert(sizeof(SystemAllocator) == 20);

struct GuardedAllocator {
    u32 guard;
    SystemAllocator object;
};
GuardedAllocator g_system_allocator;
u32 g_system_allocator_global;  // the library word the object copies (0)
}  // namespace

// Any two words: answers them unchanged.
GUEST_FN(f_0027e55c) { return ret(r0, r1); }

// The system-layer allocator, constructed on the first call.
GUEST_FN(f_0027e560) {
    GuardedAllocator& g = g_system_allocator;
    if (!(g.guard & 1) && imp___cxa_guard_acquire(gaddr(&g.guard), 0, 0, 0, sp) != 0) {
        g.object.vtable = gaddr(vt_SystemAllocator);
        g.object.global_copy = g_system_allocator_global;
        g.object.flag = 0;
        g.object.word12 = 0;
        g.object.word16 = 0;
        imp___cxa_guard_release(gaddr(&g.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g.object), vt_SystemAllocator[0], 0, 0, sp);
    }
    return ret(gaddr(&g.object));
}
