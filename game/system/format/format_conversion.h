// Guest layouts of the printf engines: one parsed conversion, the field limits,
// and the context of the 8-bit bounded buffer sink.
#pragma once

#include <cstddef>

#include "guest.h"

// One parsed conversion of the formatting engine.
struct FormatConversion {
    s32 alignment;  // 0 left, 1 right with blanks, 2 right with zeros
    s32 sign_mode;  // 1 negative only, 2 always, 3 blank before non-negative
    u8 alternate;
    u8 unused[3];
    s32 width;
    s32 precision;  // FMT_NO_PRECISION when none was given
    s32 modifier;
    s32 conversion;  // 0: invalid conversion
    s32 point;       // decimal-point character
};
static_assert(sizeof(FormatConversion) == 32);
static_assert(offsetof(FormatConversion, width) == 12 && offsetof(FormatConversion, conversion) == 24);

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
