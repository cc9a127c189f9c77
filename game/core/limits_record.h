// The six-word limits record that many source files of the library fill at start-up: two zero
// minimums, two maximums of 0x7FFFFFFF and two zero words.
#pragma once

#include <cstring>

#include "guest.h"

inline constexpr s32 kDefaultLimits[6] = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0};

inline void write_default_limits(s32* record) { std::memcpy(record, kDefaultLimits, sizeof kDefaultLimits); }
inline void write_default_limits(u32* record) { std::memcpy(record, kDefaultLimits, sizeof kDefaultLimits); }
