// Guest layout of the UTF-16 string (WString) and its small inline rules: length, capacity, and
// when its buffer is its own.
#pragma once

#include <cstddef>

#include "guest.h"

// UTF-16 string: always zero-terminated; an empty string sits on the shared empty buffer.
struct WString {
    u32 begin;     // first unit
    u32 end;       // the terminating zero unit
    u32 cap_end;   // one unit past the last unit of the buffer
    u32 alloc[2];  // ContainerAllocator
};
static_assert(sizeof(WString) == 20);
static_assert(offsetof(WString, cap_end) == 8 && offsetof(WString, alloc) == 12);

// The one zero unit every empty WString points at (capacity end = its address + 2).
extern u16 g_wstring_empty[2];
inline u32 wstring_empty_addr() { return gaddr(g_wstring_empty); }

inline u32 wstring_length(const WString& s) { return (s.end - s.begin) / 2; }
inline u32 wstring_capacity(const WString& s) { return (s.cap_end - s.begin) / 2 - 1; }
// A buffer is the string's own (and is freed) only when it is larger than one unit.
inline bool wstring_owns(const WString& s) { return s.begin != 0 && s.cap_end - s.begin > 3; }
