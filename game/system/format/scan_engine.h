// Guest layouts of the formatted input engine (the game's scanf): the reader operations, one
// parsed input conversion, the string reader's context and the digit record of the
// floating-point scanner.
#pragma once

#include <cstddef>

#include "guest.h"

// Operations of a scan reader function (operation, value, reader context).
enum ScanReaderOp : u32 {
    SCAN_BEGIN = 0,
    SCAN_END = 1,
    SCAN_READ = 2,    // the next character 0..255, or -1 at the end of the input
    SCAN_UNREAD = 3,  // gives back the last character read
    SCAN_AT_END = 4,  // non-zero when the input is exhausted
    SCAN_FAILED = 5,  // non-zero when the input failed
};

// Size modifier codes (shared with the formatted output engine).
enum ScanModifier : s32 {
    SCAN_MOD_NONE = 0,
    SCAN_MOD_HH = 1,  // also: narrow character or string
    SCAN_MOD_H = 2,
    SCAN_MOD_L = 4,
    SCAN_MOD_LL = 5,
    SCAN_MOD_J = 6,
    SCAN_MOD_Z = 7,
    SCAN_MOD_T = 8,
    SCAN_MOD_DOUBLE = 9,  // l on a floating conversion
    SCAN_MOD_LONG_DOUBLE = 10,
    SCAN_MOD_WIDE = 11,
    SCAN_MOD_I8 = 12,
    SCAN_MOD_I16 = 13,
    SCAN_MOD_I32 = 14,
    SCAN_MOD_I64 = 15,
    SCAN_MOD_I128 = 16,
};

constexpr s32 SCAN_NO_WIDTH = 2147483647;

// One parsed input conversion.
struct ScanSpec {
    s32 width;  // SCAN_NO_WIDTH when none was given
    s32 modifier;
    s32 conversion;  // 0: invalid conversion
    u8 width_given;
    u8 suppressed;  // '*'
    u8 unused[2];
    u32 set[8];  // bit b of word w: character 32 * w + b
    s32 decimal_point;
};
static_assert(sizeof(ScanSpec) == 52);
static_assert(offsetof(ScanSpec, width_given) == 12 && offsetof(ScanSpec, set) == 16 &&
              offsetof(ScanSpec, decimal_point) == 48);

inline bool scan_set_has(const ScanSpec& s, u32 c) { return (s.set[c >> 5] >> (c & 31)) & 1; }

// The reader context of the string entry point.
struct StringScanState {
    u32 next;  // address of the next character
    u8 at_end;
    u8 unused[3];
};
static_assert(sizeof(StringScanState) == 8);

// The significant digits of a decimal number: value = digits * 10^exponent.
struct ScanDigitRecord {
    char digits[24];
    u8 unused[2];
    u16 count;
    s16 exponent;
    u8 unused2[2];
};
static_assert(offsetof(ScanDigitRecord, count) == 26 && offsetof(ScanDigitRecord, exponent) == 28);
