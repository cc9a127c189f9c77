// Guest layouts of the font scaler: the memory handler, the input stream, the font record, the
// sized instance and the sfnt table records that hang on a font, with the error codes and the
// small helpers every scaler unit uses (tracked allocation, big-endian stream reads, raising an
// error through the handler).
//
// The format back-ends read several of these records at fixed byte offsets (the handler's jump
// buffer and work blocks, the stream's window fields, the font's tables, the instance's glyph
// result and scales); the static_asserts below keep those offsets.
#pragma once

#include <cstddef>

#include "guest.h"
#include "protos.h"

// ---- error codes (reported through the caller's error variable) ----
enum ScalerError : s32 {
    SCALER_NO_HANDLER = 10000,
    SCALER_NO_TRANSFORM = 10001,
    SCALER_BAD_SIZE = 10002,
    SCALER_BAD_RENDER_MODE = 10003,
    SCALER_NO_GLYPH = 10005,
    SCALER_INSTANCE_DAMAGED = 10007,
    SCALER_NO_MEMORY = 10008,
    SCALER_BLOCK_DAMAGED = 10009,
    SCALER_NO_HANDLER_FOR_ALLOC = 10011,
    SCALER_TABLE_FULL = 10012,
    SCALER_LIVE_COUNT = 10013,
    SCALER_REALLOC_FAILED = 10014,
    SCALER_BLOCK_UNREGISTERED = 10015,
    SCALER_NO_FREE_SLOT = 10017,
    SCALER_HANDLER_DAMAGED = 10019,
    SCALER_UNSUPPORTED_CMAP = 10021,
    SCALER_CFF_VERSION = 10022,
    SCALER_READ_FAILED = 10024,
    SCALER_READ_PAST_END = 10025,
    // Font data the scaler refuses (a missing 'maxp', units per em 0, a bad kerning subtable or
    // bitmap index format, a face index beyond a collection) fails as malformed data does.
    SCALER_BAD_FONT_DATA = SCALER_READ_PAST_END,
    // A format code the load has no loader for.
    SCALER_UNSUPPORTED_FORMAT = 10026,
};

// ---- memory handler ----
constexpr u32 SCALER_HANDLER_MAGIC = 0x53434D48;  // "SCMH"
constexpr u32 SCALER_BLOCK_MAGIC = 0x53434D42;    // "SCMB"
constexpr u32 SCALER_SITE_HEALTHY = 0x53495445;   // errorSite while no error was raised
constexpr u32 SCALER_SITE_RAISED = 0x52414953;    // errorSite after a raise
constexpr u32 SCALER_BLOCK_HEADER = 16;
constexpr u32 SCALER_BLOCK_EXTRA = 18;  // header and the two guard bytes
constexpr u8 SCALER_GUARD0 = 0x5A, SCALER_GUARD1 = 0xF0;
constexpr int SCALER_WORK_BLOCKS = 7;
constexpr int WORK_ELEMENT = 0, WORK_POINTS = 1, WORK_SUBSTREAM = 2, WORK_INSTRUCTIONS = 3, WORK_SCAN = 4,
              WORK_BITMAP = 5;

struct ScalerMemory {
    u32 handlerMagic;
    s32 liveBlocks;
    s32 slotCount;
    u32 slots;  // slotCount raw block addresses
    s32 nextSlot;
    u8 errorJump[256];  // a guest jump buffer (GuestJmpBuf) armed by the public operation
    u32 workBlock[SCALER_WORK_BLOCKS];
    u32 workCapacity[SCALER_WORK_BLOCKS];
    s32 workAvailable[SCALER_WORK_BLOCKS];
    u32 errorSite;
};
static_assert(offsetof(ScalerMemory, errorJump) == 20);
static_assert(offsetof(ScalerMemory, workBlock) == 276);
static_assert(offsetof(ScalerMemory, workCapacity) == 304);
static_assert(offsetof(ScalerMemory, workAvailable) == 332);

// The process-wide raw allocation hooks (guest code addresses).
struct ScalerRawHooks {
    u32 allocate;    // (size) -> pointer or 0
    u32 free;        // (pointer)
    u32 reallocate;  // (pointer, size) -> pointer or 0
};
extern ScalerRawHooks g_scaler_raw_hooks;

// ---- input stream ----
constexpr u8 STREAM_TOP = 4, STREAM_SUB = 2, STREAM_WHOLE = 1;
constexpr u32 STREAM_WINDOW = 512;

struct ScalerStream {
    u32 data;
    u32 read;  // read(readContext, destination, position, count) -> negative on failure
    u32 readContext;
    u8 oneByte;
    u8 window[STREAM_WINDOW];
    u8 pad0[3];
    s32 readAheadHint;
    u32 windowLength;
    u32 windowStart;
    s32 position;
    u32 end;
    s32 origin;
    u8 kind;
    u8 pad1[3];
    u32 memory;
    u32 reserved[3];
};
static_assert(offsetof(ScalerStream, oneByte) == 12);
static_assert(offsetof(ScalerStream, window) == 13);
static_assert(offsetof(ScalerStream, windowLength) == 532);
static_assert(offsetof(ScalerStream, windowStart) == 536);
static_assert(offsetof(ScalerStream, position) == 540);
static_assert(offsetof(ScalerStream, origin) == 548);
static_assert(offsetof(ScalerStream, memory) == 556);
static_assert(sizeof(ScalerStream) == 572);

// ---- sfnt records ----
constexpr u32 sfnt_tag(char a, char b, char c, char d) {
    return u32(u8(a)) << 24 | u32(u8(b)) << 16 | u32(u8(c)) << 8 | u32(u8(d));
}

struct SfntTableEntry {
    u32 tag, checkSum, offset, length;
};
static_assert(sizeof(SfntTableEntry) == 16);

struct SfntDirectory {
    u32 memory;
    u32 sfntVersion;
    u16 numTables;
    u16 searchRange, entrySelector, rangeShift;
    u32 entries;  // numTables SfntTableEntry
};

struct SfntCollectionHeader {
    u32 memory;
    u32 version;
    u32 numFonts;
    u32 offsets;  // numFonts u32
};

struct HeadRecord {
    u32 memory;
    u32 version, fontRevision, checkSumAdjustment, magicNumber;
    u16 flags;
    u16 unitsPerEm;
    u32 created[2];
    u32 modified[2];
    s16 xMin, yMin, xMax, yMax;
    u16 macStyle;
    u16 lowestRecPPEM;
    s16 fontDirectionHint;
    s16 indexToLocFormat;
    s16 glyphDataFormat;
};
static_assert(offsetof(HeadRecord, macStyle) == 48);
static_assert(offsetof(HeadRecord, lowestRecPPEM) == 50);

struct MetricsHeader {
    u32 memory;
    u32 version;
    s16 ascender, descender, lineGap;
    u16 advanceMax;
    s16 minLeadingBearing, minTrailingBearing, maxExtent;
    s16 caretSlopeRise, caretSlopeRun, caretOffset;
    s16 reserved[4];
    s16 metricDataFormat;
    u16 numberOfLongMetrics;
};

struct MaxProfile {
    u32 memory;
    u32 version;
    u16 numGlyphs;
    u16 maxPoints, maxContours, maxCompositePoints, maxCompositeContours, maxZones, maxTwilightPoints,
        maxStorage, maxFunctionDefs, maxInstructionDefs, maxStackElements, maxSizeOfInstructions,
        maxComponentElements, maxComponentDepth;
};
static_assert(offsetof(MaxProfile, maxPoints) == 10);
static_assert(offsetof(MaxProfile, maxContours) == 12);

struct LocaRecord {
    u32 memory;
    u32 offsets;  // count u32
    s32 count;
    s16 format;
};

struct GlyphMetrics {
    u32 memory;
    s32 glyphCount;
    s32 longMetricCount;
    u32 sideBearings;  // glyphCount u16
    u32 advances;      // glyphCount u16
};
static_assert(sizeof(GlyphMetrics) == 20);

struct SubtableSegment {
    u16 firstGlyph, span;
    s32 base;
};
struct SubtableIndex {
    u32 memory;
    u32 version;
    u16 segmentCount;
    u32 segments;  // segmentCount SubtableSegment
    u32 trailer;
    u32 correctionStart;
};

// ---- kerning ----
struct KernPair {
    u32 key;  // left << 16 | right
    s16 value;
    u16 pad;
};
static_assert(sizeof(KernPair) == 8);
struct KernPairList {
    u32 memory;
    u16 pairCount;
    u16 searchRange, entrySelector, rangeShift;
    u32 entries;  // pairCount KernPair
};
static_assert(offsetof(KernPairList, entries) == 12);
struct KernSubtable {
    u32 memory;
    u16 format;
    s32 length;
    u16 coverage;
    u32 pairs;  // KernPairList or 0
};
static_assert(offsetof(KernSubtable, format) == 4 && offsetof(KernSubtable, pairs) == 16);
struct KernTable {
    u32 memory;
    u16 version;
    s32 subtableCount;
    u32 subtables;  // subtableCount KernSubtable addresses
};

// ---- character map ----
struct CmapEncodingRecord {
    u16 platform, encoding;
    u32 offset;
};
struct ScalerCmap {
    u32 memory;
    u16 version;
    s16 subtableCount;
    u32 glyphLimit;
    u32 records;  // subtableCount CmapEncodingRecord addresses
    u32 tableData;
    u32 tableLength;
    s16 chosen;
    u16 format;
    u16 platform, encoding;
    u16 codeWidth;
    u16 digitGlyphs[10];
};

// ---- embedded bitmaps ----
struct BitmapLineMetrics {
    s8 ascender, descender;
    u8 widthMax;
    s8 caretSlopeNumerator, caretSlopeDenominator, caretOffset;
    s8 minOriginSB, minAdvanceSB, maxBeforeBL, minAfterBL;
    s8 pad[2];
};
static_assert(sizeof(BitmapLineMetrics) == 12);

struct BitmapIndexEntry {
    u16 firstGlyph, lastGlyph;
    u32 body;  // BitmapIndexSubtable
};

// Glyph bitmap metrics in pixels, as the glyph path's metrics readers store them.
struct BigGlyphMetrics {
    u16 height, width;
    s16 horiBearingX, horiBearingY;
    u16 horiAdvance;
    s16 vertBearingX, vertBearingY;
    u16 vertAdvance;
};
static_assert(sizeof(BigGlyphMetrics) == 16);

// The common header of every index subtable body; the format's own fields follow it.
struct BitmapIndexSubtable {
    s16 indexFormat;
    s16 imageFormat;
    u32 imageDataOffset;
};
static_assert(sizeof(BitmapIndexSubtable) == 8);
struct BitmapIndexFormat1 {  // and 3
    BitmapIndexSubtable head;
    u32 offsets;  // lastGlyph - firstGlyph + 2 u32
};
struct BitmapIndexFormat2 {
    BitmapIndexSubtable head;
    u32 imageSize;
    BigGlyphMetrics metrics;
};
struct BitmapIndexFormat4 {
    BitmapIndexSubtable head;
    u32 glyphCount;
    u32 pairs;  // glyphCount + 1 (code u16, offset u16)
};
struct BitmapIndexFormat5 {
    BitmapIndexSubtable head;
    u32 imageSize;
    BigGlyphMetrics metrics;
    u32 glyphCount;
    u32 codes;  // glyphCount u16
};

struct BitmapStrike {
    u32 memory;
    u32 indexArrayOffset;
    u32 indexTablesSize;
    u32 indexCount;
    u32 colorRef;
    BitmapLineMetrics horizontal;
    BitmapLineMetrics vertical;
    u16 startGlyph, endGlyph;
    u8 ppemX, ppemY;
    u8 bitDepth;
    s8 flags;
    u32 entries;  // indexCount BitmapIndexEntry
};

struct StrikeRequest {
    u16 requestedX, requestedY, chosenX, chosenY;
};

// The last embedded bitmap glyph located and loaded (also one component of a composite bitmap).
struct BitmapGlyphSlot {
    u32 imageOffset;  // within the bitmap data table; 0: not found
    u32 glyph;
    StrikeRequest request;
    u8 strikeDepth, resultDepth, strikeFlags, pad0;
    u16 imageFormat;
    u16 pad1;
    BigGlyphMetrics metrics;
    s32 smallMetrics;
    u32 rowBytes;
    u32 bitmap;
    u32 byteSize;
};
static_assert(sizeof(BitmapGlyphSlot) == 56);

struct BitmapStrikeSet {
    u32 memory;
    u32 tableStart;
    s32 bitmapOnly;
    s32 requiredDepth;
    BitmapGlyphSlot slot;  // the glyph path's one-glyph lookup slot
    u32 version;
    s32 strikeCount;
    u32 strikes;  // strikeCount BitmapStrike, right after this header
    u32 bodies;
};

struct BitmapScale {
    BitmapLineMetrics horizontal;
    BitmapLineMetrics vertical;
    u8 ppemX, ppemY, substitutePpemX, substitutePpemY;
};
static_assert(sizeof(BitmapScale) == 28);
struct BitmapScaleTable {
    u32 memory;
    u32 version;
    u32 count;
    u32 entries;  // count BitmapScale
};

struct FontLineMetrics {
    s32 present;
    s16 ascender, descender, lineGap;
    u16 advanceMax;
    s32 caretRun, caretRise;
    s16 underlinePosition, underlineThickness;
};

// ---- TrueType hinting ----
struct AxisScale {
    s16 multiplier;
    u16 shift;
    s32 divisor;
    s32 rounding;
    s32 factor;
    s16 method;
};
static_assert(sizeof(AxisScale) == 20 && offsetof(AxisScale, factor) == 12);

struct GlyphZone {
    u32 currentX, currentY, initialX, initialY;  // s32 26.6 arrays
    u32 unscaledX, unscaledY;                    // s16 arrays
    u32 onCurve;                                 // bytes
    s16 contourCount;
    u16 zero;
    u32 contourStarts, contourEnds;  // s16 arrays
    u32 touched;                     // bytes
};
static_assert(sizeof(GlyphZone) == 44);

struct HintingState {
    u32 memory;
    s32 sizedPpemX;
    s32 sizedPpemY;
    u32 controlValues;  // s16 array
    s32 controlValueCount;
    u32 pointBuffer;
    // -- the interpreter context starts here --
    u32 stack;
    u32 storage;
    u32 scaledControlValues;
    s16 ppem;
    s16 ppemCopy;
    s32 ppemFixed;
    s32 sizeScratch[4];
    u32 defaultGraphicsState[13];
    u32 currentGraphicsState[13];
    u32 interpreterTable;
    u32 functionDefs;
    u32 instructionDefs;
    u32 scaleFunction;
    u32 controlValueProgram;
    u32 fontProgram;
    s32 factor, multiplier, divisor, rounding;
    s16 shift;
    u8 squarePixels;
    u8 sizeFlags;
    s32 stretchX;
    s32 stretchY;
    u32 interpreterWords[2];
    u8 fontLevelRun;
    u8 fontProgramRun;
    u16 controlValueRun;
    s32 scaledControlValueCount;
    u32 maximumProfile;
    u16 unitsPerEm;
    s16 twilightPointCount;
    s32 controlValueProgramLength;
    s32 fontProgramLength;
    u8 programsOwned;
    u8 pad0;
    s16 twilightContourStart;
    s16 twilightContourEnd;
    u16 pad1;
    GlyphZone zones[2];
};
static_assert(offsetof(HintingState, stack) == 24);
static_assert(offsetof(HintingState, interpreterTable) == 24 + 140);
static_assert(offsetof(HintingState, scaleFunction) == 24 + 152);
static_assert(offsetof(HintingState, controlValueProgram) == 180);
static_assert(offsetof(HintingState, fontProgram) == 184);
static_assert(offsetof(HintingState, interpreterWords) == 24 + 192);
static_assert(offsetof(HintingState, fontLevelRun) == 24 + 200);
static_assert(offsetof(HintingState, controlValueProgramLength) == 240);
static_assert(offsetof(HintingState, programsOwned) == 248);
static_assert(offsetof(HintingState, zones) == 256);
static_assert(sizeof(HintingState) == 344);

// ---- font record ----
struct ScalerFont {
    u32 directory;
    u32 metricsQuery;
    u32 metricsQueryContext;
    u32 glyphSource;
    u32 glyphSourceContext;
    u32 attachedBlock;
    u32 attachedAnswers;
    s16 unitsPerEmCache;
    u16 pad0;
    u32 type1, cff, pfr;
    u32 subtableIndex;
    u32 backEndTableA, backEndTableB;
    u32 strikeSet;
    u32 scaleTable;
    u32 bitmapDataOffset;
    u32 hintingState;
    u32 stemHinter;
    u32 collection;
    u32 head;
    u32 maxProfile;
    u32 loca;
    u32 horizontalHeader, verticalHeader;
    u32 horizontalMetrics, verticalMetrics;
    u32 cmap;
    u32 kerning;
    u32 reserved0;
    u32 cffOffset, cffLength;
    u32 extraTableOffset, extraTableLength;
    s16 requestedPlatform;
    u16 requestedEncoding;
    s16 underlinePosition, underlineThickness;
    u32 fixedPitch;
    u32 firstChar, lastChar;
    u16 refusedFlags;
    u16 pad1;
    s32 ppemX, ppemY;
    u32 sizeBlock;
    u32 options[6];
    s32 xScale, yScale;
    u32 renderOptions[4];
    s32 halfX, halfY;
    u32 stream;
    u32 auxStream;
    u32 reserved1;
    u32 memory;
    u32 reserved2;
    u32 glyphCount;
    u32 faceCount;
    s16 typoAscender, typoDescender;
    u8 os2Read;
    u8 pad2[3];
};
static_assert(offsetof(ScalerFont, metricsQuery) == 4);
static_assert(offsetof(ScalerFont, subtableIndex) == 44);
static_assert(offsetof(ScalerFont, backEndTableA) == 48);
static_assert(offsetof(ScalerFont, head) == 80);
static_assert(offsetof(ScalerFont, maxProfile) == 84);
static_assert(offsetof(ScalerFont, cffOffset) == 120);
static_assert(offsetof(ScalerFont, requestedPlatform) == 136);
static_assert(offsetof(ScalerFont, xScale) == 196);
static_assert(offsetof(ScalerFont, stream) == 228);
static_assert(offsetof(ScalerFont, memory) == 240);
static_assert(offsetof(ScalerFont, glyphCount) == 248);
static_assert(offsetof(ScalerFont, faceCount) == 252);
static_assert(sizeof(ScalerFont) == 264);

// ---- instance ----
struct Vec16 {
    s32 x, y;
};
struct LineMetrics {
    u32 present;
    Vec16 ascender, descender, lineGap, advanceMax, caretSlope;
    Vec16 underlinePosition, underlineThickness;  // horizontal record only
};
struct VerticalLineMetrics {
    u32 present;
    Vec16 ascender, descender, lineGap, advanceMax, caretSlope;
};

struct DropoutMemo {
    u32 memory;
    s32 sizeWords[2];
    s32 byteCount;
    u32 firstBits;
    u32 secondBits;
};

constexpr u32 INSTANCE_GUARD_HEAD = 0x494E5354;  // "INST"
constexpr u32 INSTANCE_GUARD_TAIL = 0x54534E49;
constexpr int COLOUR_CUBE_SIZE = 13 * 13 * 13;

struct ScalerInstance {
    u32 guardHead;
    u32 memory;
    s32 xx, xy, yx, yy;
    u32 glyphMemo;
    u32 identity;
    u32 allocClient, allocCallback;
    u32 useCallback, notSubpixel;
    u32 ownsBitmap, ownsExtraBuffer;
    u32 postRenderCallback, postRenderClient;
    u32 reserved0[2];
    u32 greyLevels8;
    u32 greyTable;
    u32 nameText;
    u32 nameTextWide;
    u32 faceCount;
    u32 fixedPitch, firstChar, lastChar;
    LineMetrics horizontalLines;
    VerticalLineMetrics verticalLines;
    // glyph result
    u32 horizontalValid;
    Vec16 advance, linearAdvance;
    s32 top, left;
    u32 verticalValid;
    Vec16 verticalAdvance, linearVerticalAdvance;
    s32 verticalTop, verticalLeft;
    u32 element;
    u32 glyphIndex;
    u32 width, rows, rowBytes;
    u32 bitmap;
    u32 extraBuffer;
    u32 fromBitmapSource;
    u8 bitDepth;
    u8 pad0[3];
    s32 ppemX, ppemY;
    s32 sizeX, sizeY, scaleX, scaleY;
    AxisScale axisScaleX, axisScaleY;
    s32 flatness;
    s32 hintedPpemX, hintedPpemY;
    u8 sizeSwitch;
    u8 pad1[3];
    s32 largeFontClass;
    u32 useEmbeddedBitmaps;
    u16 unitsPerEm;
    u16 pad2;
    u32 font;
    u32 tripleX, tripleY, rasterOption;
    u8 colourCube[COLOUR_CUBE_SIZE];
    u8 pad3[7];
    u32 guardTail;
};
static_assert(offsetof(ScalerInstance, identity) == 28);
static_assert(offsetof(ScalerInstance, ownsBitmap) == 48);
static_assert(offsetof(ScalerInstance, greyLevels8) == 72);
static_assert(offsetof(ScalerInstance, nameText) == 80);
static_assert(offsetof(ScalerInstance, fixedPitch) == 92);
static_assert(offsetof(ScalerInstance, horizontalLines) == 104);
static_assert(offsetof(ScalerInstance, horizontalValid) == 208);
static_assert(offsetof(ScalerInstance, top) == 228);
static_assert(offsetof(ScalerInstance, glyphIndex) == 268);
static_assert(offsetof(ScalerInstance, bitmap) == 284);
static_assert(offsetof(ScalerInstance, bitDepth) == 296);
static_assert(offsetof(ScalerInstance, ppemX) == 300);
static_assert(offsetof(ScalerInstance, axisScaleX) + offsetof(AxisScale, factor) == 336);
static_assert(offsetof(ScalerInstance, axisScaleY) + offsetof(AxisScale, factor) == 356);
static_assert(offsetof(ScalerInstance, font) == 392);
static_assert(sizeof(ScalerInstance) == 2616);

// ---- helpers over the scaler's own operations ----
namespace scaler {

// The guest stack pointer translated scaler code passes down (the scaler keeps nothing on it).
inline u32 tracked_alloc(u32 memory, u32 size, u32 sp) { return lo32(f_003f1530(memory, size, 0, 0, sp)); }
inline void tracked_free(u32 memory, u32 block, u32 sp) { f_003f12e8(memory, block, 0, 0, sp); }
[[noreturn]] void raise(u32 memory, s32 code, u32 sp);

inline u16 read_u16(u32 stream, u32 sp) { return u16(f_003eb7a0(stream, 0, 0, 0, sp)); }
inline s16 read_s16(u32 stream, u32 sp) { return s16(f_003eb7a0(stream, 0, 0, 0, sp)); }
inline u32 read_u32(u32 stream, u32 sp) { return lo32(f_003eb864(stream, 0, 0, 0, sp)); }
inline void seek(u32 stream, u32 offset, u32 sp) { f_003eb264(stream, offset, 0, 0, sp); }
inline u32 tell(u32 stream, u32 sp) { return lo32(f_003eb288(stream, 0, 0, 0, sp)); }
inline void read_bytes(u32 stream, u32 dest, s32 count, u32 sp) {
    f_003eb50c(stream, dest, u32(count), 0, sp);
}
// A sub-stream over [offset, offset + length) of `parent`, made with `memory`, under the context of
// the operation in progress.
inline u32 open_sub(u32 memory, u32 parent, u32 offset, u32 length, u32 sp) {
    StackArgs a(sp, {0, 0});
    return lo32(f_003eb934(memory, parent, offset, length, a.sp));
}
inline void close_stream(u32 stream, u32 sp) { f_003eb298(stream, 0, 0, 0, sp); }
inline u32 find_table(u32 font, u32 tag, u32 sp) { return lo32(f_003ecb60(font, tag, 0, 0, sp)); }

// Arming and disarming the handler's jump buffer; see scaler_memory.cpp for the contract.
u32 jump_buffer(u32 memory);
void disarm(u32 memory);
// The handler of the public operation in progress on this thread (0: none); errors raised through
// a handler whose buffer is not armed reach it.
void set_active(u32 memory);
u32 active();

}  // namespace scaler

// ---- fixed point (fixed_point.cpp; the same as f_003f1804 ... f_003f1ebc) ----
// The multiplies and the division are in line: the interpreter and the scan converter call them
// per point and per edge.
namespace fixed {
namespace detail {
// The magnitude; the most negative value keeps its own bit pattern.
inline u32 mag(s32 v) { return v < 0 ? u32(0) - u32(v) : u32(v); }
inline s32 apply_sign(bool negative, u32 v) { return negative ? s32(u32(0) - v) : s32(v); }
}  // namespace detail

inline s32 mul16(s32 a, s32 b) {
    const u32 A = detail::mag(a), B = detail::mag(b);
    const u32 ah = A >> 16, al = A & 0xFFFF, bh = B >> 16, bl = B & 0xFFFF;
    const u32 r = ((ah * bh) << 16) + ah * bl + al * bh + ((al * bl) >> 16);
    return detail::apply_sign((a < 0) != (b < 0), r);
}

inline s32 mul26(s32 a, s32 b) {
    const u32 A = detail::mag(a), B = detail::mag(b);
    const u32 ah = A >> 16, al = A & 0xFFFF, bh = B >> 16, bl = B & 0xFFFF;
    const u32 r = ((al * bl) >> 6) + ((ah * bh) << 26) + ((al * bh + ah * bl) << 10);
    return detail::apply_sign((a < 0) != (b < 0), r);
}

inline s32 mul214(s32 a, s32 b) {
    const s32 f = s16(b);
    const u32 A = detail::mag(a), c = detail::mag(f) & 0xFFFF;
    const u32 r = ((c * (A & 0xFFFF) + 0x2000) >> 14) + ((c * (A >> 16)) << 2);
    return detail::apply_sign((a < 0) != (f < 0), r);
}

inline s32 div16(s32 a, s32 b) {
    const bool negative = (a < 0) != (b < 0);
    const u32 A = detail::mag(a);
    u32 d = detail::mag(b);
    const u32 q = d ? A / d : 0;
    u32 r = d ? A % d : A;
    while (r > 0xFFFF) {
        r >>= 1;
        d >>= 1;
    }
    const u32 f = d ? (r << 16) / d : 0;
    return detail::apply_sign(negative, q * 65536 + f);
}

s32 sine_degrees(s32 angle);
s32 length(s32 x, s32 y);
// The rounding 16.16 multiply the sizing and the hinting state use.
inline s32 mul16_round(s32 a, s32 b) {
    const s64 p = s64(a) * s64(b);
    return s32((p + (p < 0 ? -0x8000 : 0x8000)) / 65536);
}
}  // namespace fixed

// ---- the public-operation frame (see scaler_memory.cpp) ----
namespace scaler {
// The caught branch of a public operation: the code goes to the error variable and the handler is
// released with everything made with it.
void caught(u32 memory, u32 error, int code, u32 sp);
}  // namespace scaler

// ---- fields of the format back-ends' font records that the scaler core reads ----
namespace backend {
// Type 1 font data.
constexpr u32 T1_GLYPH_COUNT = 48;  // s16
constexpr u32 T1_CODES = 52;        // u16 array, one code per glyph
constexpr u32 T1_UNITS_PER_EM = 480;
constexpr u32 T1_ASCENDER = 488, T1_DESCENDER = 492, T1_LINE_GAP = 496;
constexpr u32 T1_ITALIC_ANGLE = 504;
constexpr u32 T1_UNDERLINE_POSITION = 508, T1_UNDERLINE_THICKNESS = 512;
constexpr u32 T1_MATRIX_A = 516, T1_MATRIX_C = 520, T1_MATRIX_B = 524, T1_MATRIX_D = 528;
constexpr u32 T1_FIXED_PITCH = 532;
constexpr u32 T1_FOUND = 544;
// CFF font data.
constexpr u32 CFF_GLYPH_COUNT = 12;
constexpr u32 CFF_UNITS_PER_EM = 540;
constexpr u32 CFF_ASCENDER = 548, CFF_DESCENDER = 552, CFF_LINE_GAP = 556;
constexpr u32 CFF_ITALIC_ANGLE = 564;
constexpr u32 CFF_MATRIX_A = 1296, CFF_MATRIX_C = 1300, CFF_MATRIX_B = 1304, CFF_MATRIX_D = 1308;
constexpr u32 CFF_FIRST_CHAR = 1356, CFF_LAST_CHAR = 1358;
constexpr u32 CFF_FOUND = 1360;
// PFR font data.
constexpr u32 PFR_LOGICAL_FONT_COUNT = 16;
constexpr u32 PFR_CHAR_RECORDS = 12;       // 8-byte records, character code first
constexpr u32 PFR_BITMAP_SIZE_COUNT = 56;  // s16: non-zero when the font has bitmap strikes
constexpr u32 PFR_FONT_MATRIX = 176;
constexpr u32 PFR_OWNED_METRICS = 256;
constexpr u32 PFR_CHAR_COUNT = 264;  // s16
constexpr u32 PFR_METRICS_UNITS = 268;
constexpr u32 PFR_ASCENDER = 276, PFR_DESCENDER = 280, PFR_LINE_GAP = 284, PFR_MAX_ADVANCE = 288;
constexpr u32 PFR_KERNING = 296;
constexpr u32 PFR_MIN_CHAR = 488, PFR_MAX_CHAR = 490;
constexpr u32 PFR_FOUND = 492;
}  // namespace backend

// ---- readers the font set-up runs (kerning.cpp, bitmap_strikes.cpp) ----
namespace scaler {
// The 'kern' table of an sfnt font into font.kerning (nothing when absent, suppressed or too short).
void read_kerning(u32 font, u32 sp);
// The embedded bitmap location, data and scale tables into the font.
void read_bitmap_tables(u32 font, u32 sp);
}  // namespace scaler

// ---- glyph outline element (the format back-ends' record; the fields the scaler core reads) ----
struct GlyphElement {
    u32 memory;
    s16 contourCapacity;
    u16 pad0;
    s32 pointCapacity;
    s32 word12, word16;
    s16 inlineContours[16];
    s16 curveOrder;
    s16 contourCount;
    s16 pointCount;
    u16 pad1;
    u32 contourFirst, contourLast;  // s16 arrays
    u32 unitX, unitY;               // s16 arrays, n + 4 entries
    u32 pointFlags;                 // bytes
    u32 scaledX, scaledY;           // s32 26.6 arrays, n + 4 entries
    u32 componentWords;
    s32 componentWordCount, componentWordCapacity;
    u32 instructions;
    s32 instructionLength;
    s16 boundsXMin, boundsYMin, boundsXMax, boundsYMax;
    u8 renderFlag;
    u8 pad2;
    u16 glyphIndex;
};
static_assert(offsetof(GlyphElement, curveOrder) == 52 && offsetof(GlyphElement, contourFirst) == 60);
static_assert(offsetof(GlyphElement, scaledX) == 80 && offsetof(GlyphElement, instructions) == 100);
static_assert(offsetof(GlyphElement, glyphIndex) == 118 && sizeof(GlyphElement) == 120);

// ---- table tags of this system's own sfnt tables ----
constexpr u32 TAG_HEAD_BITMAP = sfnt_tag('b', 'h', 'e', 'd');     // a font header of bitmap-only fonts
constexpr u32 TAG_EXTRA = sfnt_tag('c', 'v', 'p', 'X');           // recorded by the set-up, not read
constexpr u32 TAG_SUBTABLE_INDEX = sfnt_tag('c', 'v', 'p', 'I');  // glyph-offset index (stroke glyphs)
constexpr u32 TAG_BACKEND_A = sfnt_tag('c', 'v', 'p', 'P');       // stroke parameters
constexpr u32 TAG_BACKEND_B = sfnt_tag('c', 'v', 'p', 'W');       // keyed stroke widths
constexpr u32 TAG_COLLECTION = sfnt_tag('t', 't', 'c', 'f');
namespace scaler {
void release_sfnt_records(u32 font, u32 sp);
}  // namespace scaler
