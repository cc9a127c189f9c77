// The UTF-16 printf engines: the system layer's engine and the file layer's own engine share one
// implementation and differ only in a few rules (the q size modifier, how narrow strings become
// units, which digit generators the floating conversions use).
#pragma once

#include "game/system/format/format_conversion.h"

namespace widefmt {

struct Variant {
    bool q_modifier;   // q is a size modifier (64-bit)
    bool narrow_utf8;  // narrow strings are decoded as UTF-8 (else each byte becomes one unit)
    bool file_layer;   // floating conversions use the file layer's generators
};

inline constexpr Variant SYSTEM{true, true, false};
inline constexpr Variant FILE_LAYER{false, false, true};

// Parses the conversion that opens at `pct`; answers the address after it.
u32 parse_spec(u32 pct, FormatConversion& s, u32 va_addr, const Variant& v);

// Integer field in units, written backwards from field_end - 2 (which holds the terminator).
u32 build_integer(const FormatConversion& s, u64 v, u32 field_end);

// The engine: the units of the whole text, or -1 when a sink failed.
s32 run(u32 sink, u32 ctx, u32 format, u32 va, const Variant& v, u32 sp);

}  // namespace widefmt

// A UTF-16 floating field ending at field_end (terminator at field_end - 2): its first unit, or 0
// when the precision is too large.
u32 build_wide_float_field(const FormatConversion& conv, double x, u32 field_end, bool file_layer, u32 sp);

// True when a format lies in the program's own constant data (the library image, or read-only
// memory of this process). Only such formats may store the count with %n: a format built from
// data never writes through an argument.
bool format_is_program_literal(u32 format);
