// ContainerAllocator: the two-word allocator object embedded in the game's strings and
// containers; every allocation and free goes to the default Allocator current at the time.
#include "game/core/types.h"
#include "protos.h"

namespace {
// The two library items whose addresses the constructor stores (read by no allocation).
u32 container_item0, container_item1;
const char kContainerName[] = "container";
const char kSizedContainerName[] = "container (sized)";

u32 default_allocator(u32 sp) { return lo32(f_00350930(0, 0, 0, 0, sp)); }
}  // namespace

// construct (allocator object)
GUEST_FN(f_00348210) {
    ref<ContainerAllocator>(r0) = {gaddr(&container_item0), gaddr(&container_item1)};
    return ret(r0);
}

// allocation step (byte count)
GUEST_FN(f_00347bac) {
    return vcall(default_allocator(sp), ALLOC_ALLOCATE, r0, gaddr(kContainerName), 0, sp);
}

// deallocation step (block): nothing for a null block
GUEST_FN(f_00347b7c) {
    if (!r0) return ret(0);
    return vcall(default_allocator(sp), ALLOC_FREE, r0, 0, 0, sp);
}

// allocate (allocator object, byte count)
GUEST_FN(f_00348298) { return f_00347bac(r1, 0, 0, 0, sp); }

// deallocate (allocator object, block, byte count): the count is dropped
GUEST_FN(f_00348290) { return f_00347b7c(r1, 0, 0, 0, sp); }

// sized allocate (owner, byte count, flags)
GUEST_FN(f_0034825c) {
    return vcall(default_allocator(sp), ALLOC_ALLOCATE, r1, gaddr(kSizedContainerName), r2, sp);
}

// sized free (owner, block, byte count)
GUEST_FN(f_00348234) { return vcall(default_allocator(sp), ALLOC_FREE, r1, r2, 0, sp); }
