// The intrusive release of a counted object: destroyed and freed through the default allocator
// when its release test says it was the last use.
#include "game/core/kernel_types.h"
#include "protos.h"

// Release (counted object or null): 1 when its release test said it was the last use and it was
// destroyed and freed through the default allocator.
GUEST_FN(f_0003da64) {
    if (!r0) return ret(0);
    if (!(lo32(vcall(r0, 2, r1, r2, 0, sp)) & 0xFF)) return ret(0);
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    vcall(r0, 0, 0, 0, 0, sp);
    vcall(allocator, ALLOC_SLOT_FREE, r0, 0, 0, sp);
    return ret(1);
}
