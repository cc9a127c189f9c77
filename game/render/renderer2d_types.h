// Guest layouts of the 2D renderer: the renderer object with its state and matrix stacks, one
// drawing state, text lines, the glyph atlas cache with its pages, slots and records, image
// frames, the rectangle clipper, screen transforms and the 2D camera state.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "protos.h"

// A growable array over the game heap: begin, end, capacity end, allocator word.
struct HeapVector {
    u32 begin;
    u32 end;
    u32 cap;
    u32 alloc;
};
static_assert(sizeof(HeapVector) == 16);

struct Renderer2DState {
    s32 blend_mode;
    u8 alpha_write;
    u8 colour_write;
    u8 depth_write;
    u8 depth_test;
    u32 colour;  // bytes in memory order become the vertex's red, green, blue, alpha
    float line_width;
    SharedPtr filter;  // QuadFilter
    SharedPtr font;    // FontHandle
    HeapVector corner_colours;
    u8 use_corner_colours;
    u8 pad[3];
    u32 texture0;  // counted Texture2D
    u32 texture1;
};
static_assert(offsetof(Renderer2DState, filter) == 16 && offsetof(Renderer2DState, corner_colours) == 32);
static_assert(offsetof(Renderer2DState, texture0) == 52 && sizeof(Renderer2DState) == 60);

using Matrix4 = float[16];

struct Renderer2D {
    u32 vtable;
    u32 renderer;  // counted GlesRenderer of the current pass, null outside a pass
    u32 indices;   // counted TriangleStripArray
    u32 vertices;  // counted VertexBuffer
    u32 positions;
    u32 colours;
    u32 tex_coords;
    HeapVector states;  // Renderer2DState, the last is current
    u32 appearance;
    u8 dirty;
    u8 pad[3];
    HeapVector matrices;  // 16 floats each, the last is current
    HeapVector lines;     // TextLine
    s32 vertex_count;
    float depth;
    u32 glyph_cache;
    HeapVector glyphs;  // GlyphRecord pointers
};
static_assert(offsetof(Renderer2D, states) == 28 && offsetof(Renderer2D, appearance) == 44);
static_assert(offsetof(Renderer2D, matrices) == 52 && offsetof(Renderer2D, vertex_count) == 84);
static_assert(offsetof(Renderer2D, glyph_cache) == 92 && sizeof(Renderer2D) == 112);

// The sprite batch: 2048 vertices, at most 511 quads pending.
constexpr s32 BATCH_VERTICES = 2048;
constexpr s32 BATCH_QUADS = 512;
constexpr s32 BATCH_INDICES = 3072;
constexpr s32 BATCH_FLUSH_ABOVE = 2043;

// The colour of new quads at the start of a pass (the game data's default colour word).
extern u32 g_default_colour_2d;

// Blend mode of a fresh pass: source plus destination times one minus source alpha.
constexpr s32 BLEND_PASS_DEFAULT = 71;

// GlesRenderer slots the 2D renderer calls.
constexpr u32 RENDERER_LAYER_SETUP = 18;
constexpr u32 RENDERER_DRAW_SUBMESH = 28;
constexpr u32 RENDERER_INVALIDATE_STATE = 30;

struct TextLine {
    float width;
    HeapVector glyphs;  // GlyphRecord pointers
};
static_assert(sizeof(TextLine) == 20);

struct TextAlignment {
    s32 horizontal;  // 0 left, 1 centre, 2 right
    s32 vertical;    // 0 top, 1 bottom, 2 centre, 3 bottom on the descent
};

struct TextRect {
    s32 x, y, width, height;
};

// FontHandle slots.
constexpr u32 FONT_KEY = 2;
constexpr u32 FONT_DRAW_GLYPH = 3;
constexpr u32 FONT_ADVANCE = 6;
constexpr u32 FONT_METRICS = 8;
constexpr u32 FONT_ASCENT = 10;
constexpr u32 FONT_DESCENT = 11;
constexpr u32 FONT_LINE_HEIGHT = 12;
constexpr u32 FONT_PAGE_FORMAT = 13;
constexpr u32 FONT_BLEND_MODE = 14;

// TextProvider slots.
constexpr u32 TEXT_GLYPH_SCALE = 4;
constexpr u32 TEXT_POINT_SCALE = 5;
constexpr u32 TEXT_GLYPH_SCALING = 10;

// ---- glyph atlas cache ----

struct GlyphRecord {
    u32 font;
    u32 texture;  // counted Texture2D of the page
    float offset_x, offset_y;
    float width, height;
    float u0, v0, u1, v1;
    float advance;
    u16 code;
    u16 pad;
};
static_assert(offsetof(GlyphRecord, advance) == 40 && sizeof(GlyphRecord) == 48);

struct GlyphPage {
    s32 format;
    u32 texture;  // counted Texture2D
    SharedPtr canvas;
    RectPackNode packer;
    u8 used;
    u8 pad[3];
};
static_assert(offsetof(GlyphPage, packer) == 16 && offsetof(GlyphPage, used) == 48);
static_assert(sizeof(GlyphPage) == 52);

struct GlyphSlot {
    u32 page;  // not counted
    SharedPtr record;
};
static_assert(sizeof(GlyphSlot) == 12);

// Ordered maps are binary search trees of heap nodes.
struct GlyphMap {
    u32 root;
    u32 count;
};
struct GlyphMapNode {
    u32 left, right;
    u32 code;
    SharedPtr slot;
};
static_assert(sizeof(GlyphMapNode) == 20);
struct FontMapNode {
    u32 left, right;
    s32 key;
    GlyphMap glyphs;
};
static_assert(sizeof(FontMapNode) == 20);

struct GlyphCache {
    HeapVector pages;  // SharedPtr to GlyphPage
    GlyphMap fonts;    // FontMapNode tree
    s32 min_page_width;
    s32 min_page_height;
};
static_assert(sizeof(GlyphCache) == 32);

// ---- image frames ----

struct ImageFrame {
    u32 texture;  // counted Texture2D
    float u0, v0, u1, v1;
    s32 width, height;
    s32 trim_x, trim_y, trim_width, trim_height;
    s32 divisor;
};
static_assert(offsetof(ImageFrame, width) == 20 && sizeof(ImageFrame) == 48);

// ---- rectangle clipper ----

struct ClipVertex {
    float x, y, z, w, u, v;
};
constexpr u32 CLIP_CAPACITY = 8;

struct ClipList {
    u32 begin, end, cap;
    ClipVertex store[CLIP_CAPACITY];
};

struct QuadClipFilter {
    u32 vtable;
    float left, top, width, height;
    ClipList a;
    ClipList b;
};
static_assert(sizeof(ClipList) == 12 + 8 * 24);
static_assert(offsetof(QuadClipFilter, a) == 20);

// ---- screen transforms ----

struct ScreenTransform {
    float matrix[16];
    s32 width;
    s32 height;
    s32 rotation;
};
static_assert(sizeof(ScreenTransform) == 76);

struct OrthoCameraState {
    u32 vtable;
    u32 words[3];
    u32 owner;
    u32 camera;  // counted Camera
};
static_assert(sizeof(OrthoCameraState) == 24);

// Shared-reference helpers of the renderer's objects.
namespace r2d {

inline u32 heap_new(u32 size, u32 sp) { return lo32(f_0027e8e8(size, 0, 0, 0, sp)); }
inline void heap_delete(u32 block, u32 sp) { f_0027e660(block, 0, 0, 0, sp); }

// A shared reference {object, new control block}; `dispose_table` (slot 2 disposes of the
// object held in the block's fifth word) or 0 for a block that leaves the object to its own
// deleting destructor.
SharedPtr make_shared(u32 object, u32 dispose_table, u32 sp);
// An empty shared reference: a null object with a control block of its own.
SharedPtr make_empty(u32 sp);
// dst := src, taking the new share before the old one goes.
void assign_shared(SharedPtr& dst, const SharedPtr& src, u32 sp);

// A vector of fixed-size elements over the game heap; grows to twice its size (at least one).
bool vec_reserve(HeapVector& v, u32 elem, u32 count, u32 sp);
u32 vec_count(const HeapVector& v, u32 elem);
void vec_free(HeapVector& v, u32 sp);

}  // namespace r2d
