// Shared pieces of the benchmarks that run guest code: a guest stack per host thread, and an
// allocator's aligned-allocate and free operations over the host heap.
#pragma once

#include <cstdlib>
#include <cstring>

#include "host.h"

namespace benchguest {

// A guest stack for the calling thread. On the heap: a thread-local array would sit in every
// thread's static TLS, and threads started with small stacks (SDL's audio thread) could not start.
inline u32 bsp() {
    constexpr u32 kSize = 128 << 10;
    static thread_local uint8_t* stack = static_cast<uint8_t*>(std::aligned_alloc(16, kSize));
    return (gaddr(stack) + kSize - 256) & ~15u;
}

// Allocator operations: (object, size; stack: alignment) → zeroed block, and (object, block).
inline uint64_t alloc_aligned(u32, u32 size, u32, u32, u32 sp) {
    void* p = nullptr;
    const u32 align = stack_arg(sp, 0) < 8 ? 8 : stack_arg(sp, 0);
    if (posix_memalign(&p, align, size ? size : 1) != 0) return ret(0);
    std::memset(p, 0, size);
    return ret(gaddr(p));
}
inline uint64_t alloc_free(u32, u32 block, u32, u32, u32) {
    std::free(ptr<void>(block));
    return ret(0);
}

}  // namespace benchguest
