// The hook that routes the physics library's aligned allocations to the game's default
// allocator: the installer hands the library two host functions, and each runs the game's
// allocation or release function on the calling thread's guest stack.
//
// The library keeps using whatever functions were current when a block was made, so the hook is
// installed before the process's first physics object: no block taken from the host heap is ever
// returned through it.
#include <LinearMath/btAlignedAllocator.h>

#include <cstddef>

#include "game/world/physics/guest_forwarders.h"
#include "protos.h"

namespace {

// The debug location the allocation passes along with the size (the tagged allocation does not
// read it): three texts and a line number.
const char kHookFile[] = "physics_memory_hook";
const char kHookFunction[] = "physics_allocate";
const char kHookTag[] = "physics";
constexpr u32 kHookLine = 17;

void* physics_allocate(size_t size) {
    return ptr<void>(lo32(f_0003ccf0(u32(size), 0, 0, 0, CallbackStack::sp())));
}

void physics_release(void* block) { f_0003ccec(gaddr(block), 0, 0, 0, CallbackStack::sp()); }

}  // namespace

// install (): the two functions become the library's allocation and release functions.
GUEST_FN(f_0003ccd0) {
    btAlignedAllocSetCustom(physics_allocate, physics_release);
    return ret(0);
}

// allocate (size in bytes) -> block: the core runtime's tagged allocation through the default
// allocator.
GUEST_FN(f_0003ccf0) {
    const StackArgs rest(sp, {kHookLine});
    return f_00347bac(r0, gaddr(kHookFile), gaddr(kHookFunction), gaddr(kHookTag), rest.sp);
}

// release (block): back through the default allocator; a null block is ignored there.
GUEST_FN(f_0003ccec) { return f_00347b7c(r0, 0, 0, 0, sp); }
