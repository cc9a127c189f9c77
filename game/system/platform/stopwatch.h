// Guest layouts of the microsecond stopwatch and its time-limit variant.
#pragma once

#include <cstddef>

#include "guest.h"

// Microsecond stopwatch.
struct alignas(8) Stopwatch {
    s64 start;    // 0 when stopped
    s64 elapsed;  // accumulated over earlier runs
    s32 units;
    float factor;
};
static_assert(sizeof(Stopwatch) == 24);

// A stopwatch with an end time.
struct alignas(8) LimitStopwatch {
    Stopwatch watch;
    s64 end;  // microseconds
};
static_assert(offsetof(LimitStopwatch, end) == 24 && sizeof(LimitStopwatch) == 32);
