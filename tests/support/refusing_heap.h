// A scope in which the global operator new of the game refuses every request: the global heap is
// swapped for an empty heap that may not grow, so each allocation through it answers null. Blocks
// made before the scope stay on the real heap (the default allocator keeps the real heap), and no
// block of the real heap may be freed through the global delete while the scope lasts.
#pragma once

#include <cstdlib>

#include "game/core/global_new.h"
#include "game/core/heap.h"
#include "guest.h"
#include "protos.h"

namespace cvtest {

class RefusingGlobalHeap {
public:
    explicit RefusingGlobalHeap(u32 sp) : sp_(sp) {
        mem_ = std::aligned_alloc(8, (sizeof(Heap) + 7) & ~size_t(7));
        f_0029dd10(gaddr(mem_), 0, 0, 0, StackArgs(sp, {0, 0, 0}).sp);
        ref<Heap>(gaddr(mem_)).grow_auto = 0;
        saved_ = g_global_heap;
        g_global_heap = gaddr(mem_);
    }
    ~RefusingGlobalHeap() {
        g_global_heap = saved_;
        f_0029f10c(gaddr(mem_), 0, 0, 0, sp_);
        std::free(mem_);
    }
    RefusingGlobalHeap(const RefusingGlobalHeap&) = delete;
    RefusingGlobalHeap& operator=(const RefusingGlobalHeap&) = delete;

private:
    void* mem_;
    u32 saved_;
    u32 sp_;
};

}  // namespace cvtest
