// Guest layouts of the CFF back-end: the INDEX record, the Top/Font DICT record, the Private DICT
// values and the font record that the loader builds and every CFF routine works on, with the
// format's constant tables and the small stream helpers the back-end shares.
#pragma once

#include <cstddef>

#include "game/fonts/scaler_types.h"

struct CffIndex {
    u32 memory;
    s32 dataBase;  // stream position of the byte before the object data
    u8 offsetSize;
    u8 pad[3];
    u32 offsets;  // count + 1 u32, or 0 for an empty INDEX
    u16 count;
    u16 pad1;
};
static_assert(sizeof(CffIndex) == 20 && offsetof(CffIndex, offsets) == 12 && offsetof(CffIndex, count) == 16);

struct CffFontDict {
    u16 versionSid, noticeSid, fullNameSid, familyNameSid, weightSid, secondNoticeSid;
    u32 uniqueId;
    s32 fontBBox[4];
    s32 isFixedPitch;
    s32 italicAngle;
    s32 underlinePosition;
    s32 underlineThickness;
    s32 paintType;
    u8 charstringType;
    u8 pad0[3];
    s32 strokeWidth;
    s32 charsetOffset;
    s32 encodingOffset;
    s32 charStringsOffset;
    u32 xuid;
    s32 privateSize;
    s32 privateOffset;
    u16 registrySid, orderingSid;
    s32 supplement;
    s32 cidFontVersion, cidFontRevision, cidFontType, cidCount, uidBase;
    s32 fdArrayOffset, fdSelectOffset;
    u16 fontNameSid;
    u16 pad1;
    u32 privateDict;
    s32 mmAxisCount;
    s32 mmMasterCount;
    s32 buildCharLength;
    u32 buildCharArray;
    s32 mmAxisValues[16];
    u16 ndvSid, cdvSid;
    s32 weightVector[16];
    s32 normalizedDesignVector[16];
    s32 userDesignVector[16];
    s32 matrixA, matrixC, matrixB, matrixD;
    u8 isCid;
    u8 pad2[3];
};
static_assert(offsetof(CffFontDict, uniqueId) == 12 && offsetof(CffFontDict, charstringType) == 52);
static_assert(offsetof(CffFontDict, xuid) == 72 && offsetof(CffFontDict, registrySid) == 84);
static_assert(offsetof(CffFontDict, fontNameSid) == 120 && offsetof(CffFontDict, privateDict) == 124);
static_assert(offsetof(CffFontDict, mmAxisValues) == 144 && offsetof(CffFontDict, ndvSid) == 208);
static_assert(offsetof(CffFontDict, weightVector) == 212 && offsetof(CffFontDict, matrixA) == 404);
static_assert(offsetof(CffFontDict, isCid) == 420 && sizeof(CffFontDict) == 424);

struct CffPrivate {
    s32 subrsOffset;
    s32 subrsPosition;
    s32 defaultWidthX;
    s32 nominalWidthX;
    u32 localSubrIndex;
    s32 localSubrBias;
};
static_assert(sizeof(CffPrivate) == 24);

constexpr int CFF_STACK = 64;

struct CffFont {
    u32 memory;
    u32 stream;
    u32 dataOffset;
    s32 glyphCount;
    u16 codeToSid[256];
    u32 charset;  // glyphCount pairs {key, glyph}
    u32 glyphNameTable;
    u32 sidToCodeTable;
    s32 unitsPerEm;
    s32 word544;
    s32 ascender, descender, lineGap;
    s32 matrixUnitsPerEm;
    s32 italicAngle;
    s32 fontIndex;
    s32 argStack[CFF_STACK];
    s32 argCount;
    u32 element;
    s32 currentX, currentY;
    s32 advanceY;
    s32 advanceWidth;
    s32 glyphXMin;
    s32 stepsUsed;  // cleared for every glyph; the charstring interpreter's work budget
    s32 stemCount;
    s32 contourStarted;
    s32 widthSeen;
    s32 firstClearDone;
    u16 randomState;
    u8 majorVersion, minorVersion, headerSize, headerOffsetSize;
    u8 pad0[2];
    u32 nameIndex;
    u32 topDictIndex;
    CffFontDict topDict;
    u32 stringIndex;
    u32 globalSubrIndex;
    s32 globalSubrBias;
    u32 charStringsIndex;
    u32 fdArrayIndex;
    u32 fontDicts;
    u32 currentPrivate;
    u32 currentLocalSubrIndex;
    s32 currentLocalSubrBias;
    s32 cidBase;
    u16 firstCid, lastCid;
    s32 lastLookupFound;
};
static_assert(offsetof(CffFont, codeToSid) == 16 && offsetof(CffFont, charset) == 528);
static_assert(offsetof(CffFont, unitsPerEm) == backend::CFF_UNITS_PER_EM);
static_assert(offsetof(CffFont, ascender) == backend::CFF_ASCENDER);
static_assert(offsetof(CffFont, lineGap) == backend::CFF_LINE_GAP);
static_assert(offsetof(CffFont, italicAngle) == backend::CFF_ITALIC_ANGLE);
static_assert(offsetof(CffFont, argStack) == 572 && offsetof(CffFont, argCount) == 828);
static_assert(offsetof(CffFont, stepsUsed) == 856 && offsetof(CffFont, randomState) == 876);
static_assert(offsetof(CffFont, nameIndex) == 884 && offsetof(CffFont, topDict) == 892);
static_assert(offsetof(CffFont, topDict) + offsetof(CffFontDict, weightVector) == 1104);
static_assert(offsetof(CffFont, topDict) + offsetof(CffFontDict, matrixA) == backend::CFF_MATRIX_A);
static_assert(offsetof(CffFont, topDict) + offsetof(CffFontDict, matrixB) == backend::CFF_MATRIX_B);
static_assert(offsetof(CffFont, stringIndex) == 1316 && offsetof(CffFont, fontDicts) == 1336);
static_assert(offsetof(CffFont, firstCid) == backend::CFF_FIRST_CHAR);
static_assert(offsetof(CffFont, lastLookupFound) == backend::CFF_FOUND && sizeof(CffFont) == 1364);

namespace cff {

constexpr int STANDARD_STRING_COUNT = 391;
extern const char* const STANDARD_STRINGS[STANDARD_STRING_COUNT];
extern const u16 CHARSET_ISO[], CHARSET_EXPERT[], CHARSET_EXPERT_SUBSET[];
extern const u16 ENCODING_STANDARD[], ENCODING_EXPERT[];

// Subroutine number bias of an INDEX with `count` entries.
inline s32 bias(u32 count) { return count <= 1239 ? 107 : count <= 33899 ? 1131 : 32768; }

// One byte from the stream: memory streams directly, everything else through the counted read,
// which checks the stream's end (10025) and reports a failing callback (10024).
inline u8 read_byte(u32 stream, u32 sp) {
    ScalerStream& s = ref<ScalerStream>(stream);
    if (s.data && !s.read && u32(s.position) < s.end) return ref<u8>(s.data + u32(s.position++));
    u8 b = 0;
    scaler::read_bytes(stream, gaddr(&b), 1, sp);
    return b;
}

// Entry n of an INDEX: its stream position and length (n must be below the count).
inline s32 entry_start(const CffIndex& x, u32 n) { return x.dataBase + s32(ref<u32>(x.offsets + 4 * n)); }
inline s32 entry_length(const CffIndex& x, u32 n) {
    return s32(ref<u32>(x.offsets + 4 * (n + 1)) - ref<u32>(x.offsets + 4 * n));
}

}  // namespace cff
