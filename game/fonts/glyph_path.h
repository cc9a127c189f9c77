// Shared pieces of the glyph path (render entry, worker, rasteriser, stem hinter): the render
// flags, the scan converter's work record and the small integer helpers these units share.
#pragma once

#include "game/fonts/scaler_types.h"

// ---- render flags ----
constexpr u32 RENDER_ROUND = 0x0001, RENDER_BITMAP = 0x0002, RENDER_KEEP_OUTLINE = 0x0004,
              RENDER_GLYPH_INDEX = 0x0008, RENDER_OFFSET = 0x0010, RENDER_METRICS_ONLY = 0x0020,
              RENDER_CENTRE = 0x0040, RENDER_HINT = 0x0080, RENDER_SUBPIXEL = 0x0100, RENDER_LCD_H1 = 0x1000,
              RENDER_LCD_H2 = 0x2000, RENDER_LCD_V1 = 0x4000, RENDER_LCD_V2 = 0x8000;
constexpr u32 RENDER_LCD_H = RENDER_LCD_H1 | RENDER_LCD_H2, RENDER_LCD_V = RENDER_LCD_V1 | RENDER_LCD_V2;

namespace gpath {

// Signed division with the library's results: 0 for a zero divisor, no trap for INT_MIN / -1.
inline s32 div(s32 a, s32 b) {
    if (b == 0) return 0;
    if (b == -1) return s32(0u - u32(a));
    return a / b;
}
inline s32 grid(s32 v) { return s32((u32(v) + 32) & ~63u); }

}  // namespace gpath

// ---- scan converter ----
struct Crossing {
    s32 key;
    u32 next;
};
static_assert(sizeof(Crossing) == 8);

constexpr int SCAN_INLINE_HEADS = 32;
constexpr int SCAN_FIRST_BLOCK = 1024;

struct ScanConverter {
    s32 prevStartX, prevStartY;
    s32 boxLeft, boxRight, boxBottom, boxTop;
    s32 topEdge, leftEdge;
    s32 pitch;
    u32 bitmap;
    s32 ownsBitmap;
    s32 boxKnown;
    s32 extentMinX, extentMaxX, extentMinY, extentMaxY;
    s32 outlineMinX, outlineMaxX, outlineMinY, outlineMaxY;
    s32 largeOutline;
    u32 rowHeadsInline[SCAN_INLINE_HEADS];
    u32 rowHeads;  // address such that rowHeads + 4 * row is the head of that row
    u32 rowHeadsArray;
    s32 firstRow, lastRow;
    u32 columnHeadsInline[SCAN_INLINE_HEADS];
    u32 columnHeads;
    u32 columnHeadsArray;
    s32 firstColumn, lastColumn;
    u32 poolCursor, poolEnd;
    Crossing firstBlock[SCAN_FIRST_BLOCK];
    u32 blockTableInline[SCAN_INLINE_HEADS];
    u32 blockTable;
    s32 blockCapacity;
    s32 blockIndex;
    s32 flatness;
    u8 grey, dropoutRows, dropoutColumns, dropoutNoStubTest, dropoutSmart, columnCrossings;
    u8 pad[2];
    s32 rowDropoutsSet, columnDropoutsSet;
    u32 contourFirst, contourLast;
    s16 contourCount;
    u16 pad1;
    u32 xs, ys;
    u32 onCurve;
    u32 memory;
};
