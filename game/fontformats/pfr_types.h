// Guest layouts of the PFR back-end: the font record the loader builds (character records, the
// physical font's values, the bitmap sizes, the glyph loader's working transform and the hinting
// values) and the bitmap size and character entries.
#pragma once

#include <cstddef>

#include "game/fonts/scaler_types.h"

// These structs are plain guest-memory layouts joined by 32-bit addresses instead of pointers. A
// PfrFont leads to an array of character records and to an array of bitmap sizes, each with its
// own character entries. The index of a character record is the glyph number used by bitmap
// entries, kerning keys and the set widths, so those arrays must keep the same order. Field order,
// sizes and padding are part of the contract and are pinned by the assertions.
struct PfrCharRecord {
    u16 code;
    u16 size;
    u32 offset;  // within the glyph program strings section
};
static_assert(sizeof(PfrCharRecord) == 8);

struct PfrBitmapSize {
    u16 ppemX, ppemY;
    s32 count;
    // Zero when the size has no characters; otherwise a separate block, freed before the array of
    // sizes.
    u32 entries;  // count PfrBitmapChar
};
struct PfrBitmapChar {
    // Index of the character record for code, resolved after loading; 0 also when the code has no
    // record.
    u16 glyph;
    u16 code;
    u16 size;
    u16 unused;
    s32 offset;
};
static_assert(sizeof(PfrBitmapSize) == 12 && sizeof(PfrBitmapChar) == 12);

struct PfrFont {
    u32 memory;
    u32 stream;
    // The digit after the signature as a number; 0 selects the standard character encoding, other
    // values the compact one.
    u8 formatDigit;
    u8 pad0[3];
    u32 charRecords;
    u32 logicalFontCount;
    s16 logicalFontIndex;
    s16 fontRefNumber;
    u16 outlineResolution;
    u16 metricsResolution;
    u8 verticalEscapement;
    u8 pad1[3];
    // Valid only while the font is loading; cleared together with auxSize at the end.
    u32 auxData;
    s32 auxSize;
    u32 unitRatio;
    s32 gpsOffset;
    s32 gpsSize;
    u8 contourOpen;
    // Set for format digit 2 and up when the outline resolution fits in a byte.
    u8 shortScales;
    s8 colorFlags;
    u8 pad2;
    s16 bitmapSizeCount;
    u16 pad3;
    u32 bitmapSizes;
    u8 bitmapWork[80];
    u32 glyphAdvanceX, glyphAdvanceY;
    s16 bbox[4];
    s16 strokeThickness;
    s16 headerSize;
    s16 version;
    s16 boldThickness;
    u8 pad4[4];
    u8 emboldenActive;
    u8 loadDone;
    u8 pad5[2];
    s32 fontMatrix[4];
    s32 zero192[2];
    s32 ratioMatrix[4];
    s32 zero216[2];
    // fontMatrix scaled by unitRatio, so it takes outline units straight to metrics units.
    s32 pointMatrix[4];
    s32 pointOffset[2];
    // Terminated string owned by the font, or 0 if the file has no ID item.
    u32 fontId;
    u32 currentElement;
    u32 ownedSetWidths;
    u32 setWidths;
    s16 pfrCharCount;
    u16 pad6;
    s32 metricsUnits;
    s32 word272;
    s32 ascender, descender, lineGap;
    u32 maxSetWidth;
    u32 matrixEntry2;
    u32 kerning;
    // Already transformed to metrics units; only the first blueCount entries are filled.
    s32 blueValues[14];
    s32 blueCount;
    s32 blueFuzz, blueScale, blueShift;
    s32 stdVerticalStem, stdHorizontalStem;
    u32 xSnapCount, ySnapCount;
    s32 ySnaps[12];
    s32 xSnaps[12];
    s32 auxFlag;
    u16 minCharCode, maxCharCode;
    // Overwritten by each character lookup, so it describes the latest one only.
    s32 lastLookupFound;
};
// Offsets named in backend:: are tied to those constants, so moving a field fails the build
// instead of shifting what such a constant addresses.
static_assert(offsetof(PfrFont, charRecords) == backend::PFR_CHAR_RECORDS);
static_assert(offsetof(PfrFont, logicalFontCount) == backend::PFR_LOGICAL_FONT_COUNT);
static_assert(offsetof(PfrFont, verticalEscapement) == 28 && offsetof(PfrFont, unitRatio) == 40);
static_assert(offsetof(PfrFont, contourOpen) == 52 && offsetof(PfrFont, colorFlags) == 54);
static_assert(offsetof(PfrFont, bitmapSizeCount) == backend::PFR_BITMAP_SIZE_COUNT);
static_assert(offsetof(PfrFont, bitmapWork) == 64 && offsetof(PfrFont, glyphAdvanceX) == 144);
static_assert(offsetof(PfrFont, strokeThickness) == 160 && offsetof(PfrFont, boldThickness) == 166);
static_assert(offsetof(PfrFont, emboldenActive) == 172 &&
              offsetof(PfrFont, fontMatrix) == backend::PFR_FONT_MATRIX);
static_assert(offsetof(PfrFont, ratioMatrix) == 200 && offsetof(PfrFont, pointMatrix) == 224);
static_assert(offsetof(PfrFont, fontId) == 248 &&
              offsetof(PfrFont, ownedSetWidths) == backend::PFR_OWNED_METRICS);
static_assert(offsetof(PfrFont, pfrCharCount) == backend::PFR_CHAR_COUNT);
static_assert(offsetof(PfrFont, metricsUnits) == backend::PFR_METRICS_UNITS);
static_assert(offsetof(PfrFont, ascender) == backend::PFR_ASCENDER && offsetof(PfrFont, maxSetWidth) == 288);
static_assert(offsetof(PfrFont, kerning) == backend::PFR_KERNING && offsetof(PfrFont, blueValues) == 300);
static_assert(offsetof(PfrFont, blueShift) == 368 && offsetof(PfrFont, ySnaps) == 388);
static_assert(offsetof(PfrFont, xSnaps) == 436 && offsetof(PfrFont, auxFlag) == 484);
static_assert(offsetof(PfrFont, minCharCode) == backend::PFR_MIN_CHAR);
static_assert(offsetof(PfrFont, lastLookupFound) == backend::PFR_FOUND && sizeof(PfrFont) == 496);
