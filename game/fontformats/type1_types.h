// Guest layouts of the Type 1 back-end: the font record the program parser builds (the text it
// points into, the per-glyph arrays, the charstring interpreter's state and the font-wide values),
// the stem lists of the scaler's per-font hint record that the interpreter fills, the code table's
// Type 1 fields, and the glyph-name table with its standard and ISO Latin-1 codes.
#pragma once

#include <cstddef>

#include "game/fonts/scaler_types.h"
#include "game/fonts/stem_hinter.h"

constexpr int T1_STACK = 32;

struct Type1Font {
    u32 memory;
    u32 mappedText;
    u32 text;
    s32 textLength;
    s32 encryptedAt;
    s32 dictEnd;  // offset behind the CharStrings key
    s32 currentX, currentY;
    s32 flexFlag;
    s32 flexCount;
    s16 lenIV;
    u16 pad0;
    u32 encoding;  // text behind the Encoding key, or 0
    s16 glyphCount;
    u16 pad1;
    u32 codes;        // u16 per glyph
    u32 stdCodes;     // u16 per glyph
    u32 charstrings;  // text address per glyph
    s16 subrCount;
    u16 pad2;
    u32 subrs;  // text address per subroutine
    s16 depth;
    u16 pad3;
    s32 stack[T1_STACK];
    s32 weightCount;
    s32 work;  // non-zero while a seac loads its components
    s32 weights[16];
    s32 blueValues[14];
    s32 blueCount;
    s32 blueFuzz, blueShift, blueScale;
    s32 stemSnapH[12];
    s32 stemSnapHCount;
    s32 stemSnapV[12];
    s32 stemSnapVCount;
    s32 stdHW, stdVW;
    u32 element;
    s32 sideBearingX, sideBearingY;
    s32 advanceWidth, advanceHeight;
    s32 unitsPerEm;
    s32 word484;
    s32 ascender, descender, lineGap;
    s32 unitsPerEmCopy;
    s32 italicAngle;
    s32 underlinePosition, underlineThickness;
    s32 matrixA, matrixC, matrixB, matrixD;
    s32 fixedPitch;
    u16 firstChar, lastChar;
    u32 codeTable;
    s32 lastLookupFound;
};
static_assert(offsetof(Type1Font, lenIV) == 40 && offsetof(Type1Font, glyphCount) == backend::T1_GLYPH_COUNT);
static_assert(offsetof(Type1Font, codes) == backend::T1_CODES && offsetof(Type1Font, subrs) == 68);
static_assert(offsetof(Type1Font, stack) == 76 && offsetof(Type1Font, weightCount) == 204);
static_assert(offsetof(Type1Font, blueValues) == 276 && offsetof(Type1Font, stemSnapH) == 348);
static_assert(offsetof(Type1Font, stemSnapV) == 400 && offsetof(Type1Font, element) == 460);
static_assert(offsetof(Type1Font, unitsPerEm) == backend::T1_UNITS_PER_EM);
static_assert(offsetof(Type1Font, ascender) == backend::T1_ASCENDER &&
              offsetof(Type1Font, lineGap) == backend::T1_LINE_GAP);
static_assert(offsetof(Type1Font, italicAngle) == backend::T1_ITALIC_ANGLE);
static_assert(offsetof(Type1Font, matrixA) == backend::T1_MATRIX_A && offsetof(Type1Font, matrixB) == 524);
static_assert(offsetof(Type1Font, fixedPitch) == backend::T1_FIXED_PITCH &&
              offsetof(Type1Font, codeTable) == 540);
static_assert(offsetof(Type1Font, lastLookupFound) == backend::T1_FOUND && sizeof(Type1Font) == 548);

// The code table's fields that only Type 1 uses: the unencoded-glyph list and the next free code.
struct T1CodeTableTail {
    u32 unencoded;  // 8-byte entries {name, code, glyph}
    s32 nextCode;
    s32 unencodedCount;
};
constexpr u32 CODE_TABLE_TAIL = 36;
struct T1Unencoded {
    u32 name;
    u16 code;
    u16 glyph;
};

// The stem lists of the scaler's per-font hint record.
namespace stem_record {
constexpr u32 V_MARKS = offsetof(StemHinter, xEdgeStarts),
              V_MARK_CAPACITY = V_MARKS + offsetof(HintList, capacity);
constexpr u32 H_MARKS = offsetof(StemHinter, yEdgeStarts),
              H_MARK_CAPACITY = H_MARKS + offsetof(HintList, capacity);
constexpr u32 V_EDGES = offsetof(StemHinter, xEdges),
              V_EDGE_CAPACITY = V_EDGES + offsetof(HintList, capacity),
              V_COUNT = V_EDGES + offsetof(HintList, count);
constexpr u32 H_EDGES = offsetof(StemHinter, yEdges),
              H_EDGE_CAPACITY = H_EDGES + offsetof(HintList, capacity),
              H_COUNT = H_EDGES + offsetof(HintList, count);
}  // namespace stem_record

namespace type1 {

struct GlyphName {
    u16 unused;
    u16 standardCode;
    u16 isoCode;
    u16 pad[3];
    const char* name;
};
static_assert(sizeof(GlyphName) == 16);
constexpr int GLYPH_NAME_COUNT = 229;
extern const GlyphName GLYPH_NAMES[GLYPH_NAME_COUNT];
constexpr u16 NOT_ENCODED = 0xFFFF, NOT_ENCODED_ALT = 0xFFF5, NO_KEY = 0xFFFE;

// Index of a glyph name in the table (exact comparison of `length` bytes), or -1.
int find_name(const u8* name, u32 length);

// The decimal count written before a charstring's RD token: scanning back from five bytes before
// the data over blanks, then digits, never before the start of the text.
s32 charstring_length(const Type1Font& f, u32 data);

// The length of the charstring at `data`, cut at the end of the program text.
inline s32 bounded_length(const Type1Font& f, u32 data, s32 length) {
    const u32 end = f.text + u32(f.textLength);
    if (length <= 0 || data >= end) return 0;
    return u32(length) > end - data ? s32(end - data) : length;
}

}  // namespace type1
