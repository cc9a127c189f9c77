// The HTTP client's own text routines: the formatter's field spec, the calendar record of the
// date routines, and helpers through which the rest of the client calls its variadic formatter.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "guest.h"

namespace net {

// One field of the formatter: width, justification, pad character and sign character
// (0, '-', '+', or '$' for pointers).
struct FieldSpec {
    s32 width;
    u8 right;
    u8 pad;
    u8 sign;
    u8 unused;
};
static_assert(sizeof(FieldSpec) == 8);

// The calendar record of the date routines; every word is -1 before a parse fills it.
struct Calendar {
    s32 seconds;
    s32 minutes;
    s32 hours;
    s32 day;      // 1 to 31
    s32 month;    // 0 to 11
    s32 years;    // since 1900
    s32 weekday;  // not set by the conversion
    s32 yearDay;  // 0 to 365
    s32 daylight;
    s32 extra[2];
};
static_assert(sizeof(Calendar) == 44);

constexpr u32 FORMAT_STRICT = 0, FORMAT_TRUNCATE = 1;

// The strict and the truncating formatter (buffer, capacity, format, arguments...), called from
// host code: the first argument goes in r3, the rest on the guest stack.
s32 format_strict(u32 buffer, u32 capacity, const char* format, std::initializer_list<u32> args, u32 sp);
s32 format_truncate(u32 buffer, u32 capacity, const char* format, std::initializer_list<u32> args, u32 sp);

}  // namespace net
