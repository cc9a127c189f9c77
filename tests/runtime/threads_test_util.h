// Helpers of the guest-thread and synchronisation tests: fresh zero-filled guest memory, absolute
// real-time limits, and host threads whose run is bounded in time.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bounded_threads.h"
#include "emulation.h"
#include "protos.h"
#include "threads.h"

namespace thrtest {

// r0 of an import's result, as the guest sees a signed int.
inline int32_t r0(uint64_t v) { return int32_t(lo32(v)); }

// Zero-filled guest memory never handed out twice, so no test meets another's table entries.
inline uint32_t fresh(uint32_t bytes) {
    alignas(16) static uint8_t arena[1u << 20];
    static uint32_t used = 0;
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    uint32_t a = gaddr(arena + used);
    used += (bytes + 15) & ~15u;
    if (used > sizeof arena) std::abort();
    return a;
}

inline timespec realtime_now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

// A guest time limit `ms` milliseconds from now on the host's real-time clock (negative: past).
inline uint32_t limit_in_ms(int ms) {
    timespec now = realtime_now();
    int64_t ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec + int64_t(ms) * 1000000;
    uint32_t a = fresh(sizeof(GuestTimespec));
    ref<GuestTimespec>(a) = {int32_t(ns / 1000000000), int32_t(ns % 1000000000)};
    return a;
}

inline uint32_t guest_time(int32_t sec, int32_t nsec) {
    uint32_t a = fresh(sizeof(GuestTimespec));
    ref<GuestTimespec>(a) = {sec, nsec};
    return a;
}

// Long stress runs scale their counts down under software emulation.
using ::under_emulation;

using cvtest::Clock;
using cvtest::kSoonMs;
using cvtest::ms_since;
using cvtest::run_bounded;
using cvtest::wait_for;

}  // namespace thrtest
