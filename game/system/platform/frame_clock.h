// The platform layer's frame clock: a base class that measures the time between two frame
// updates through a time source of the derived class and keeps the delta within a range.
#pragma once

#include <cstddef>

#include "guest.h"

struct alignas(8) FrameClock {
    u32 vtable;
    u32 word1;  // not used by the clock's own operations
    alignas(8) u64 last_time;
    s32 delta;
    s32 min_delta;
    s32 max_delta;
};
static_assert(offsetof(FrameClock, last_time) == 8 && offsetof(FrameClock, delta) == 16);
static_assert(offsetof(FrameClock, min_delta) == 20 && offsetof(FrameClock, max_delta) == 24);

// Table slots: 0 destructor, 1 deleting destructor, 3 current time (64-bit), 4 time units per
// second (float). The base leaves 3 and 4 to the derived clock.
constexpr u32 FRAME_CLOCK_NOW = 3;
constexpr u32 FRAME_CLOCK_UNITS_PER_SECOND = 4;
constexpr s32 FRAME_CLOCK_DEFAULT_MAX = 0x7FFFFFFF;

// Where the framework step finds its clock and its listener in the owner.
constexpr u32 FRAME_STEP_LISTENER_OFFSET = 64;
constexpr u32 FRAME_STEP_CLOCK_OFFSET = 112;
constexpr u32 FRAME_LISTENER_TICK = 3;

extern u32 vt_FrameClock[];
