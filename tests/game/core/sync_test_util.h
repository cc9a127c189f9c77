// Helpers of the synchronisation and job-system tests: a guest stack for every host thread, an
// allocator double backed by the host heap, stub-bound host functions, real-time limits and
// host threads whose run is bounded in time.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bounded_threads.h"
#include "game/core/sync_types.h"
#include "libc.h"
#include "test_support.h"

namespace synctest {

// The guest stack of the calling host thread (64 KiB per thread).
inline u32 gsp() {
    alignas(16) static thread_local uint8_t stack[64 << 10];
    return (gaddr(stack) + sizeof stack - 256) & ~15u;
}

// Loads the stand-in library once for the executable (other suites may load it again).
inline void ensure_loaded() {
    if (!g_base) cvtest::load_standin();
}

// Host memory that never moves, zero-filled, 16-aligned.
template <class T>
struct Guest {
    alignas(16) T v{};
    u32 addr() const { return gaddr(&v); }
    T* operator->() { return &v; }
    T& operator*() { return v; }
};

// An Allocator double over the host heap: counts what it hands out and gets back.
struct HostAllocator {
    u32 vtable[5] = {};
    u32 object = 0;  // the Allocator object (its first word is the vtable)
    std::atomic<int> live{0};
    std::atomic<int> allocations{0};
    std::atomic<int> fail_after{-1};  // >= 0: allocations beyond this count fail
    static HostAllocator* current;

    u32 addr() { return gaddr(&object); }

    static uint64_t allocate(u32 self, u32 size, u32, u32, u32) { return ret(take(size, 16)); }
    static uint64_t aligned(u32 self, u32 size, u32, u32, u32 sp) {
        return ret(take(size, stack_arg(sp, 0) < 16 ? 16 : stack_arg(sp, 0)));
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        if (block) {
            current->live--;
            std::free(ptr<void>(block));
        }
        return 0;
    }
    static u32 take(u32 size, u32 align) {
        int n = current->allocations++;
        if (current->fail_after >= 0 && n >= current->fail_after) return 0;
        void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
        std::memset(p, 0xCD, size);
        current->live++;
        return gaddr(p);
    }

    // Binds the slots to fresh stubs (after every load of the stand-in library).
    void bind() {
        current = this;
        vtable[2] = make_stub("test_allocate", allocate);
        vtable[3] = make_stub("test_aligned_allocate", aligned);
        vtable[4] = make_stub("test_free", release);
        object = gaddr(vtable);
    }
};
inline HostAllocator* HostAllocator::current = nullptr;

inline timespec realtime_now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

// A real-time limit `ms` milliseconds from now (negative: in the past).
inline TimeValue limit_in_ms(int ms) {
    timespec now = realtime_now();
    int64_t ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec + int64_t(ms) * 1000000;
    return {s32(ns / 1000000000), s32(ns % 1000000000)};
}

using cvtest::Clock;
using cvtest::kSoonMs;
using cvtest::ms_since;
using cvtest::run_bounded;
using cvtest::wait_for;

}  // namespace synctest
