// Guest layouts of the text engine: the engine object, font faces and their sources, the font
// registry with its families and entries, text styles, glyph bitmaps, font handles, and the
// engine's containers; plus the literal values the engine's code takes from the library image.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

namespace textengine {

// ---- containers ----

// Chained hash map: bucket array of count + 1 words (the last holds -1), nodes chained through a
// next word at a fixed node offset.
struct HashMap {
    u32 hasher;
    u32 buckets;
    u32 bucketCount;
    u32 elementCount;
    float maxLoad;
    float growth;
    u32 nextResize;
    u32 alloc[2];  // ContainerAllocator, or the first words of the node pool of a fixed map
};
static_assert(sizeof(HashMap) == 36);

// The fixed hash map: the header above with a FixedPool in place of the allocator, then the node
// buffer start, the inline bucket area's address, the inline bucket area and the inline nodes.
struct FixedHashHeader {
    u32 hasher;
    u32 buckets;
    u32 bucketCount;
    u32 elementCount;
    float maxLoad;
    float growth;
    u32 nextResize;
    FixedPool pool;
    u32 reserved;
    u32 nodeBuffer;
    u32 bucketArea;
    // +56: bucket area, then the node buffer
};
static_assert(offsetof(FixedHashHeader, pool) == 28 && offsetof(FixedHashHeader, nodeBuffer) == 48);
static_assert(sizeof(FixedHashHeader) == 56);

// Doubly linked list with a FixedPool over inline nodes: head {next, prev}, pool, two words, nodes.
struct FixedListHeader {
    u32 next, prev;
    FixedPool pool;
    u32 count;
    u32 reserved;
    // +32: inline node buffer
};
static_assert(sizeof(FixedListHeader) == 32);

// ---- faces ----

struct FaceDescription {
    u16 family[32];
    float size;
    s32 style;
    float weight;
    float fourth;
    u32 fixedPitch;
    u32 nameWord;
    u32 depth;
    u32 effectKind;
    float effect1, effect2;
    u32 textColour;
    u32 effectColour;
    s32 effectWord;
};
static_assert(sizeof(FaceDescription) == 116 && offsetof(FaceDescription, depth) == 88);

struct GlyphMetrics {
    float width, height, left, top, advance;
};
static_assert(sizeof(GlyphMetrics) == 20);

struct GlyphBitmap {
    u32 width;
    u32 rows;
    GlyphMetrics metrics;
    u32 pixels;
    u32 format;  // 1 one bit per pixel, 8 coverage bytes, 32 ARGB words, BITMAP_CURVES none
    u32 stride;
};
static_assert(sizeof(GlyphBitmap) == 40 && offsetof(GlyphBitmap, pixels) == 28);
// Bitmap format of a glyph that has no pixels (a text-described face's curve shape without a
// drawable meaning): drawing has nothing to copy.
constexpr u32 BITMAP_CURVES = 0;

constexpr u32 METRICS_ENTRIES = 17;

// Fields every face kind shares.
struct FontFace {
    u32 vtable;
    u32 allocator;
    u32 zero;
    u32 stream;
    u16 substitute;
    u16 pad0;
    u32 scriptLow;
    u32 scriptHigh;
    s32 refCount;
    FaceDescription desc;  // kinds 1 and 2
    float metrics[METRICS_ENTRIES];
};
static_assert(offsetof(FontFace, desc) == 32 && offsetof(FontFace, metrics) == 148);
static_assert(sizeof(FontFace) == 216);

// Glyph-metrics map node: glyph, record, next.
struct GlyphRecordNode {
    u16 glyph;
    u16 pad;
    GlyphMetrics record;
    u32 next;
};
static_assert(sizeof(GlyphRecordNode) == 28);

struct ScalerFace {
    FontFace base;
    HashMap glyphRecords;  // 216
    GlyphBitmap bitmap;    // 252
    u16 renderCount;       // 292
    s16 pixelSize;         // 294
    u8 effectBuilt;        // 296
    u8 noEffect;           // 297
    u8 property3, property4, property5;
    u8 opened;  // 301
    u16 pad1;
    u32 painter;     // 304
    u32 source;      // 308
    u8 layoutFlag;   // 312
    u8 pad2[7];      // 313
    u8 layout[356];  // 320: LayoutTables (its own layout)
    u32 reserved;    // 676
    u32 memory;      // 680
    u32 instance;    // 684
    s32 error;       // 688
    u32 font;        // 692
};
static_assert(offsetof(ScalerFace, glyphRecords) == 216 && offsetof(ScalerFace, bitmap) == 252);
static_assert(offsetof(ScalerFace, pixelSize) == 294 && offsetof(ScalerFace, opened) == 301);
static_assert(offsetof(ScalerFace, source) == 308 && offsetof(ScalerFace, layout) == 320);
static_assert(offsetof(ScalerFace, memory) == 680 && sizeof(ScalerFace) == 696);
constexpr u32 LAYOUT_STREAM = 308, LAYOUT_ARENA = 312, LAYOUT_ALLOCATOR = 348;  // inside layout[]

struct FontSource {
    u32 memory;
    u32 stream;
    RecursiveLock lock;
    u32 allocator;
    s32 refCount;
};
static_assert(sizeof(FontSource) == 32 && offsetof(FontSource, lock) == 8);

// ---- registry ----

struct FamilyEntry {
    u32 stream;
    u32 kind;
    FaceDescription desc;
    u8 faceIndex;
    u8 pad[3];
    FixedListHeader faces;  // nodes {next, prev, face}
    u8 faceNodes[60];
    u32 source;
};
static_assert(offsetof(FamilyEntry, faces) == 128 && offsetof(FamilyEntry, source) == 220);
static_assert(sizeof(FamilyEntry) == 224);

struct FaceListNode {
    u32 next, prev, face;
};

struct EntryListNode {
    u32 next, prev;
    FamilyEntry entry;
};
static_assert(sizeof(EntryListNode) == 232);

struct FontFamily {
    u16 name[32];
    FixedListHeader entries;  // 232-byte EntryListNodes
    u8 entryNodes[1160];
};
static_assert(offsetof(FontFamily, entries) == 64 && sizeof(FontFamily) == 1256);

// The family table's key: a string {begin, end, capacity end, allocator word}.
struct KeyString {
    u32 begin, end, cap_end, alloc;
};

struct FamilyNode {
    KeyString key;
    FontFamily family;
    u32 next;
};
static_assert(sizeof(FamilyNode) == 1276 && offsetof(FamilyNode, next) == 1272);

// Alias map node: key string, replacement string, next.
struct AliasNode {
    u32 keyBegin, keyEnd, keyCap, keyAlloc;
    u32 valueBegin, valueEnd, valueCap;
    u32 valueAlloc;
    u32 next;
};
static_assert(sizeof(AliasNode) == 36 && offsetof(AliasNode, next) == 32);

struct TextStyle {
    u16 names[8][32];
    float size;          // 512
    u32 word516;         // 516
    float weight;        // 520
    u32 nameWord;        // 524
    u32 fixedPitch;      // 528
    u32 rendering;       // 532
    u32 effectKind;      // 536
    float effect1;       // 540
    float effect2;       // 544
    s32 word548;         // 548
    u32 word552;         // 552
    u32 textColour;      // 556
    u32 effectColour;    // 560
    u32 effectWord;      // 564
    u32 words568[6];     // 568 to 588
    u32 word592;         // 592
    u32 words596[5];     // 596 to 612
    float fourth;        // 616
    float values620[3];  // 620, 624, 628
};
static_assert(offsetof(TextStyle, size) == 512 && offsetof(TextStyle, textColour) == 556);
static_assert(offsetof(TextStyle, word592) == 592 && offsetof(TextStyle, fourth) == 616);
static_assert(sizeof(TextStyle) == 632);

struct CountedStyle {
    TextStyle style;
    s32 count;
};
static_assert(sizeof(CountedStyle) == 636);

struct StyleNode {
    u32 id, object, next;
};

struct StyleRegistry {
    u32 vtable;
    u32 allocator;
    FixedHashHeader map;  // 8
    u8 mapArea[148];      // buckets and 8 inline nodes
    u32 nextId;           // 212
    RecursiveLock lock;   // 216
};
static_assert(offsetof(StyleRegistry, nextId) == 212 && offsetof(StyleRegistry, lock) == 216);
static_assert(sizeof(StyleRegistry) == 232);

struct FontRegistry {
    u32 vtable;
    u8 builtinLoaded;  // 4
    u8 option1;        // 5
    u16 pad0;
    s32 option2;        // 8
    u8 options3to8[6];  // 12
    u16 pad1;
    u32 allocator;             // 20
    TextStyle defaultStyle;    // 24
    FixedHashHeader families;  // 656
    u8 familyArea[11524];      // buckets and 8 inline 1276-byte nodes
    u32 atlas;                 // 12236
    u32 candidatesBegin, candidatesEnd, candidatesCap, candidatesInline;  // 12240
    u32 candidatesReserved;                                               // 12256
    u32 candidateRoom[8];                                                 // 12260
    u32 effectHead, effectTail, effectAllocator, effectZero, effectWord;  // 12292
    FixedHashHeader aliases;                                              // 12312
    u8 aliasArea[204];   // buckets and 4 inline 36-byte nodes
    RecursiveLock lock;  // 12572
};
static_assert(offsetof(FontRegistry, defaultStyle) == 24 && offsetof(FontRegistry, families) == 656);
static_assert(offsetof(FontRegistry, atlas) == 12236 && offsetof(FontRegistry, candidateRoom) == 12260);
static_assert(offsetof(FontRegistry, effectHead) == 12292 && offsetof(FontRegistry, aliases) == 12312);
static_assert(offsetof(FontRegistry, lock) == 12572 && sizeof(FontRegistry) == 12588);

// ---- glyph atlas ----

// A cached glyph: its page and its rectangle in texture coordinates of that page.
struct AtlasEntry {
    u32 page;
    float x0, y0, x1, y1;
};
static_assert(sizeof(AtlasEntry) == 20);

// Glyph-table node: key {owner, glyph}, the entry, next.
struct AtlasNode {
    u32 owner;
    u16 glyph;
    u16 pad;
    AtlasEntry entry;
    u32 next;
};
static_assert(sizeof(AtlasNode) == 32 && offsetof(AtlasNode, next) == 28);

constexpr u32 ATLAS_MAX_COLUMNS = 32;

struct GlyphAtlas {
    u32 vtable;
    u32 allocator;                       // 4
    HashMap glyphs;                      // 8: AtlasNodes; its allocator word at +36
    u32 pagesBegin;                      // 44
    u32 pagesEnd;                        // 48
    u32 pagesCap;                        // 52
    u32 word56;                          // 56
    u32 pagesInline;                     // 60
    u32 pageRoom[4];                     // 64
    s32 maxPages;                        // 80
    s32 pageSize;                        // 84: setting 0
    s32 pageFormat;                      // 88: setting 1
    s32 columnCount;                     // 92: setting 99
    s32 columnWidth[ATLAS_MAX_COLUMNS];  // 96: settings 100 to 131
    u8 addPages;                         // 224: setting 2
    u8 setting3;                         // 225
    u16 pad0;
    s32 padding;   // 228: setting 4
    u8 findGuard;  // 232
    u8 pad1[3];
    RecursiveLock lock;  // 236
    s32 uses;            // 252
};
static_assert(offsetof(GlyphAtlas, pagesBegin) == 44 && offsetof(GlyphAtlas, maxPages) == 80);
static_assert(offsetof(GlyphAtlas, columnWidth) == 96 && offsetof(GlyphAtlas, addPages) == 224);
static_assert(offsetof(GlyphAtlas, padding) == 228 && offsetof(GlyphAtlas, lock) == 236);
static_assert(sizeof(GlyphAtlas) == 256);

// The engine's atlas: pages are GL textures.
struct GlGlyphAtlas {
    GlyphAtlas base;
    u32 gl;           // 256: GlInterface, 0 = no upload
    u32 glWord;       // 260
    s32 storeFormat;  // 264
};
static_assert(sizeof(GlGlyphAtlas) == 268);

// A page store of the GL atlas.
struct GlPageStore {
    u32 pixels;
    u32 texture;
};

struct AtlasPage {
    u32 vtable;
    u32 word4;
    u8 cleared[40];                     // 8
    u32 word48;                         // 48
    u32 imageStream;                    // 52
    u32 wordsBegin;                     // 56
    u32 wordsEnd;                       // 60
    u32 wordsCap;                       // 64
    u32 wordsAllocator;                 // 68
    u32 word72;                         // 72
    u32 store;                          // 76
    u32 pixels;                         // 80: while mapped
    s32 pitch;                          // 84
    float scale;                        // 88
    s32 format;                         // 92
    s32 size;                           // 96
    s32 generation;                     // 100
    s32 columnY[ATLAS_MAX_COLUMNS];     // 104
    s32 rowX;                           // 232
    s32 rowY;                           // 236
    s32 rowHeight;                      // 240
    u8 columnCount;                     // 244
    u8 columnWidth[ATLAS_MAX_COLUMNS];  // 245
    u8 usable;                          // 277
    u16 pad;
    s32 refCount;   // 280
    u32 allocator;  // 284
};
static_assert(offsetof(AtlasPage, store) == 76 && offsetof(AtlasPage, scale) == 88);
static_assert(offsetof(AtlasPage, columnY) == 104 && offsetof(AtlasPage, rowX) == 232);
static_assert(offsetof(AtlasPage, columnCount) == 244 && offsetof(AtlasPage, usable) == 277);
static_assert(offsetof(AtlasPage, refCount) == 280 && sizeof(AtlasPage) == 288);

// Pixel formats of glyph bitmaps and atlas pages.
constexpr s32 PIXELS_BITS = 1, PIXELS_COVERAGE = 8, PIXELS_ALPHA_HIGH = 32, PIXELS_ALPHA_LOW = 33,
              PIXELS_BC2 = 3;

// ---- engine ----

struct InlineStringHeader {
    u32 begin, end, cap_end, unused, inlineBuffer;
};
static_assert(sizeof(InlineStringHeader) == 20);

struct TextEngine {
    u32 vtable;
    u32 allocator;
    u32 gl;
    u32 reserved;
    u8 atlas[268];             // 16: GlGlyphAtlas
    FontRegistry registry;     // 284
    StyleRegistry styles;      // 12872
    InlineStringHeader text8;  // 13104
    u8 text8Buffer[64];
    InlineStringHeader text16;  // 13188
    u16 text16Buffer[64];
};
static_assert(offsetof(TextEngine, registry) == 284 && offsetof(TextEngine, styles) == 12872);
static_assert(offsetof(TextEngine, text8) == 13104 && offsetof(TextEngine, text16) == 13188);
static_assert(sizeof(TextEngine) == 13336);
// Fields of the glyph atlas the engine's start sets (offsets from the engine).
constexpr u32 ATLAS_ALLOCATOR_A = 52, ATLAS_ALLOCATOR_B = 20, ATLAS_GL = 272, ATLAS_GL_WORD = 276,
              ATLAS_FORMAT = 280;

// ---- font handles ----

struct FontHandle {
    u32 vtable;
    u32 fallback;      // FontHandle of the fallback SharedPtr
    u32 fallbackCtrl;  // its SharedControlBlock
    u32 word12;
    s32 id;
    float metrics[METRICS_ENTRIES];  // 20
    u32 face;                        // 88
};
static_assert(offsetof(FontHandle, metrics) == 20 && offsetof(FontHandle, face) == 88);
static_assert(sizeof(FontHandle) == 92);

// Face kinds.
constexpr u32 KIND_PAGE = 1, KIND_SCALER = 2, KIND_DESCRIBED = 4;
// Glyph index markers.
constexpr u16 GLYPH_IGNORABLE = 0xFFFE, GLYPH_MISSING = 0xFFFF;

}  // namespace textengine

// Literal values the text engine's code reads from the library image (by role).
namespace textlit {
constexpr float DEFAULT_SIZE = 12.0f;
constexpr float DEFAULT_WEIGHT = 400.0f;
constexpr float BOLD_WEIGHT = 700.0f;
constexpr float REGULAR_WEIGHT = 400.0f;
constexpr float UNIT = 1.0f;
constexpr float FOURTH_AT_OPEN = 1.0f;
constexpr float STYLE_EFFECT_VALUE = 1.0f;  // style constants three and four
constexpr float STYLE_VALUES = 0.0f;
constexpr u32 SOURCE_ALLOC_FLAGS = 0;
// Sizing: float to 16.16 at the default pixel size of 96 (sizes are pixels), scaler 16.16 to
// pixels, line-height increment, hanging factor, kerning 16.16 to pixels, 26.6 and 16.16 to pixels.
constexpr float MATRIX_FACTOR = 65536.0f / 96.0f;
constexpr float FIXED_TO_PIXELS = 1.0f / 65536.0f;
constexpr float LINE_INCREMENT = 1.0f;
constexpr float HANG_FACTOR = 0.5f;
constexpr float KERN_TO_PIXELS = 1.0f / 65536.0f;
constexpr float BEARING_TO_PIXELS = 1.0f / 64.0f;
constexpr float ADVANCE_TO_PIXELS = 1.0f / 65536.0f;
constexpr float METRICS_ENTRY0 = 0.0f;
constexpr float NO_KERNING = 0.0f;
constexpr float EMPTY_GLYPH_METRIC = 0.0f;
constexpr float PEN_TO_SCALER = 64.0f;
// Face matching weights and the size tolerance of face reuse.
constexpr float MATCH_SIZE_WEIGHT = 10.0f;
constexpr double MATCH_WEIGHT_WEIGHT = 0.1;
constexpr double MATCH_FOURTH_WEIGHT = 10.0;
constexpr float REUSE_SIZE_TOLERANCE = 0.5f;
// Measuring: start values and the neutral box.
constexpr float MEASURE_ZERO = 0.0f;
constexpr float PEN_OFFSET = 0.0f;
// Handle set-up: style weight, line-height addition in double-size mode.
constexpr float HANDLE_WEIGHT = 400.0f;
constexpr float DOUBLE_SIZE_LINE_ADD = 0.0f;
// Glyph atlas: the page's texture-coordinate scale (divided by the page size).
constexpr float PAGE_SCALE = 1.0f;
// Family-name hash (FNV-1 over UTF-16 units).
constexpr u32 HASH_BASIS = 2166136261u, HASH_PRIME = 16777619u;
// Words searched in full names (ASCII case folded).
inline constexpr char16_t ITALIC_WORD[] = u"italic";
inline constexpr char16_t OBLIQUE_WORD[] = u"oblique";
inline constexpr char16_t BOLD_WORD[] = u"bold";
inline constexpr char16_t CLASS_WORD[] = u"sans";
// File extensions of the described font kinds.
inline constexpr char16_t PAGE_FONT_EXT[] = u".pfnt";
inline constexpr char16_t DESCRIBED_FONT_EXT[] = u".tfnt";
// Separators of a font text, and the engine's default texts.
inline constexpr char16_t SPEC_SEPARATORS[] = u";,";
// The family of the default style: the built-in font's own.
inline constexpr char16_t DEFAULT_FAMILY[] = u"Builtin Sans";
inline constexpr char DEFAULT_TEXT8[] = "";
inline constexpr char16_t DEFAULT_TEXT16[] = u"";
}  // namespace textlit

// The built-in font: data of the library image.
constexpr u32 BUILTIN_FONT_ADDR = 0x00430000;
constexpr u32 BUILTIN_FONT_SIZE = 26560;
