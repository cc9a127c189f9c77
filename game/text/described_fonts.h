// Guest layouts of the two described font kinds (text-described faces, page-described faces and
// their pages) and the vocabulary of their description files. The vocabulary is shared by the
// engine's readers and by the writer of stand-in description files (tools/described_font_writer.h).
#pragma once

#include <cstddef>
#include <vector>

#include "game/text/font_vocabulary.h"
#include "game/text/types.h"

namespace textengine {

// A growable byte string {begin, end, capacity end, Allocator}; the bytes are followed by a zero.
struct ByteString {
    u32 begin, end, capEnd, allocator;
};

// A vector of fixed-size elements {begin, end, capacity end, Allocator}.
struct ElementVector {
    u32 begin, end, capEnd, allocator;
};

// One glyph outline of a text-described face: curve records of six words and 16-bit values.
struct GlyphShape {
    u16 word0, word2;
    ElementVector curves;  // 4: 24-byte records
    u32 reserved20;
    ElementVector values;  // 24: 16-bit values
    u32 reserved40;
};
static_assert(offsetof(GlyphShape, curves) == 4 && offsetof(GlyphShape, values) == 24);
static_assert(sizeof(GlyphShape) == 44);

// The ordered maps of the described faces (a red-black tree with its anchor at +4): right-most
// node, left-most node, root, colour, element count, Allocator.
struct FaceTreeMap {
    u32 unused;
    u32 right, left, root;
    u8 colour;
    u8 pad[3];
    u32 count;
    u32 allocator;
};
static_assert(sizeof(FaceTreeMap) == 28);

// Kind 4: a face described by one text file (glyph metrics, character map and glyph shapes).
struct DescribedFace {
    u32 vtable;
    u32 allocator;
    u32 zero;
    u32 stream;
    u16 substitute;
    u16 pad0;
    u32 scriptLow, scriptHigh;
    s32 refCount;
    u8 property301;  // 32
    u8 pad1[3];
    FaceDescription desc;            // 36
    float metrics[METRICS_ENTRIES];  // 152
    GlyphBitmap bitmap;              // 220
    HashMap glyphMetrics;            // 260: glyph -> five floats (28-byte nodes)
    HashMap glyphImages;             // 296: glyph -> GlyphShape (12-byte nodes)
    FaceTreeMap charmap;             // 332: code unit -> glyph
    u32 word360;                     // 360
    RecursiveLock lock;              // 364
};
static_assert(offsetof(DescribedFace, desc) == 36 && offsetof(DescribedFace, metrics) == 152);
static_assert(offsetof(DescribedFace, bitmap) == 220 && offsetof(DescribedFace, glyphMetrics) == 260);
static_assert(offsetof(DescribedFace, glyphImages) == 296 && offsetof(DescribedFace, charmap) == 332);
static_assert(offsetof(DescribedFace, lock) == 364 && sizeof(DescribedFace) == 380);

// Glyph image map node of a text-described face.
struct GlyphImageNode {
    u16 glyph;
    u16 pad;
    u32 shape;
    u32 next;
};
static_assert(sizeof(GlyphImageNode) == 12);

// Kind 1: a face described by a text file plus one image per page.
struct PageFace {
    FontFace base;        // description at 32, metrics block at 148
    GlyphBitmap bitmap;   // 216
    HashMap glyphs;       // 256: glyph code -> PageGlyph (32-byte nodes)
    FaceTreeMap kerning;  // 292: (first, second) -> x, y
    u32 word320;
    u32 pagesBegin, pagesEnd, pagesCap;  // 324
    u32 pagesReserved[2];                // 336
    u32 pageRoom[4];                     // 344
    FaceTreeMap charmap;                 // 360: code unit -> glyph code
    u32 word388;
    u32 target;               // 392: the page target (a GlyphAtlas) or 0
    u8 property6, property7;  // 396: load page images; property 7
    u16 pad1;
    RecursiveLock lock;  // 400
};
static_assert(offsetof(PageFace, bitmap) == 216 && offsetof(PageFace, glyphs) == 256);
static_assert(offsetof(PageFace, kerning) == 292 && offsetof(PageFace, pagesBegin) == 324);
static_assert(offsetof(PageFace, pageRoom) == 344 && offsetof(PageFace, charmap) == 360);
static_assert(offsetof(PageFace, target) == 392 && offsetof(PageFace, property6) == 396);
static_assert(offsetof(PageFace, lock) == 400 && sizeof(PageFace) == 416);

// Glyph record of a page-described face (a node of its glyph table).
struct PageGlyph {
    u16 code;
    u16 pad;
    GlyphMetrics metrics;  // 4: width, height, left, top, advance
    u32 place;             // 24: page index (signed low byte), x (bits 8-19), y (bits 20-31)
    u32 next;              // 28
};
static_assert(sizeof(PageGlyph) == 32 && offsetof(PageGlyph, place) == 24);

inline s32 place_page(u32 place) { return s8(place & 0xFF); }
inline s32 place_x(u32 place) { return s32(place << 12) >> 20; }
inline s32 place_y(u32 place) { return s32(place) >> 20; }
inline u32 make_place(s32 page, s32 x, s32 y) {
    return (u32(page) & 0xFF) | (u32(x) & 0xFFF) << 8 | (u32(y) & 0xFFF) << 20;
}

// A page of a page-described face: the atlas's texture page (288 bytes) with the page's pixels,
// scale, format and size, followed by the face's allocator and the page image's file name.
constexpr u32 DESCRIBED_PAGE_SIZE = 576;
namespace page_at {
constexpr u32 IMAGE_STREAM = 52, PIXELS_BEGIN = 56, PIXELS_END = 60, PIXELS_CAP = 64, STORE = 76, SCALE = 88,
              FORMAT = 92, SIZE = 96, REFCOUNT = 280, ALLOCATOR = 284;
// The file name: an inline UTF-16 string {begin, end, capacity end, word, inline buffer address}
// whose inline buffer follows it.
constexpr u32 NAME = 288, NAME_INLINE = 308, NAME_INLINE_UNITS = 64;
}  // namespace page_at
static_assert(page_at::NAME_INLINE + 2 * page_at::NAME_INLINE_UNITS <= DESCRIBED_PAGE_SIZE);

// Node of the kerning map of a page-described face.
struct KerningNode {
    u32 right, left, parent;
    u8 colour;
    u8 pad[3];
    u16 first, second;
    float x, y;
};
static_assert(sizeof(KerningNode) == 28);

// Node of a character map of the described faces.
struct CharNode {
    u32 right, left, parent;
    u8 colour;
    u8 pad[3];
    u16 code, glyph;
};
static_assert(sizeof(CharNode) == 20);

// Loads the page images of a page-described face that opened from `stream`: each page's image
// file (named by the description, next to the description file when the stream is a file and the
// first page's name has no directory) goes to the face's page load; a page whose file does not
// open stays empty.
void load_page_images(u32 face, u32 stream, u32 sp);

}  // namespace textengine

// Reading helpers shared by the readers of both kinds (described_lines.cpp).
namespace describe {
using textengine::FaceDescription;

// One "name: value" line: `name` holds the name (cut to 63 bytes), `value` points at the value,
// which ends at `end` or at a zero byte before it. False for a line without a colon.
struct Attribute {
    char name[64];
    const char* value;
    const char* end;
};
bool split_line(const char* line, u32 length, Attribute& out);

// Index of a shared attribute name (0 to 20, case of A to Z ignored), or -1.
int common_index(const char* name);
bool name_is(const char* name, const char* word);
// Applies shared attribute `index` to a description and the metric entries 2 to 14 at `metrics2`.
void apply_common(int index, const char* value, FaceDescription& d, float* metrics2, float* pitchCopy);

// Calls `item` with each comma-separated item (zero-terminated, at most 127 bytes) of the bytes
// [begin, end); answers whether the last byte of the range is a comma (the list goes on).
bool each_item(const char* begin, const char* end, void (*item)(const char* text, void* ctx), void* ctx);
// Where the items of a list value start (after its first word and blank), or null when the value
// has no blank.
const char* list_items(const char* value, const char* end);

// Ordered maps of the described faces: a new node of `size` bytes for a key that is not yet there
// (0 when present or when the map's allocator gives nothing), and freeing every node.
using TreeLess = bool (*)(u32 a, u32 b);
u32 tree_insert_unique(u32 map, u32 key, TreeLess less, u32 size, u32 sp);
void tree_clear(u32 map, u32 size, u32 sp);
bool char_less(u32 a, u32 b);
bool pair_less(u32 a, u32 b);

// Coverage rows (width x rows bytes, top row first) of a text-described face's glyph shape in the
// glyph's bitmap box; false when the shape has no drawable meaning (described_shapes.cpp).
bool shape_coverage(u32 shape, const textengine::GlyphMetrics& m, u32 width, u32 rows, std::vector<u8>& out,
                    u32 sp);

// Float to unsigned as the engine converts glyph sizes: NaN or at most 0 give 0, 2^32 and above
// give 0xFFFFFFFF.
u32 float_to_unsigned(float v);
s32 float_to_signed(float v);
}  // namespace describe
