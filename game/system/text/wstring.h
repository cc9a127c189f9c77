// Guest layouts of the platform system layer that the core runtime's logging, stream and number
// formatting units work on: the UTF-16 string, and the records of the 8-bit formatting engine.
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

// One conversion specification of the formatting engine.
struct FormatSpec {
    s32 alignment;  // 0 left, 1 right with blanks, 2 right with zeros
    s32 sign_mode;  // 1 negative only, 2 always, 3 blank before non-negative
    u8 alternate;
    u8 unused[3];
    s32 width;
    s32 precision;  // FMT_NO_PRECISION when none was given
    s32 modifier;
    s32 conversion;  // 0: invalid specification
    s32 point;       // decimal-point character
};
static_assert(sizeof(FormatSpec) == 32);
static_assert(offsetof(FormatSpec, width) == 12 && offsetof(FormatSpec, conversion) == 24);

constexpr s32 FMT_NO_PRECISION = 0x7FFFFFFF;
constexpr u32 FMT_FIELD_SIZE = 1032;  // the engine's field buffer, in characters

// Context of the 8-bit bounded buffer sink.
struct BoundedByteSink {
    u32 buffer;
    u32 position;
    u32 maximum;
    u8 full;
    u8 unused[3];
};
static_assert(sizeof(BoundedByteSink) == 16);
