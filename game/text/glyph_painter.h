// The glyph painter: the work canvases every painted glyph is composed in, the painter object with
// its parameter block and program, and the pixel arithmetic the painter's operations share; plus
// the literal values the painter and the glyph effects take from the library image.
#pragma once

#include <cstddef>

#include "game/text/glyph_canvas.h"
#include "game/text/types.h"

namespace textengine {

// One work canvas: 8-bit coverage or 32-bit words.
struct WorkCanvas {
    u32 pixels;
    s32 width;
    s32 height;
    s32 stride;    // bytes per row
    u32 capacity;  // pixels the block holds
    u32 allocator;
};
static_assert(sizeof(WorkCanvas) == 24);

// Offsets of the three canvases inside the canvas set.
constexpr u32 COVERAGE_CANVAS = 0, COLOUR_CANVAS = 24, SUM_CANVAS = 48;

constexpr u32 PROGRAM_CAPACITY = 40;  // words
constexpr u32 KERNEL_CAPACITY = 169;  // entries of three bytes
constexpr u8 KERNEL_END = 127;
constexpr s32 NOT_SET_UP = 0x7FFFFFFF;

// The parameter block (painter bytes 4 to 67) and what follows it up to the listener.
struct GlyphPainter {
    u32 allocator;
    s32 threshold;  // 4
    u32 colour;     // 8
    s32 offsetX, offsetY;
    s32 shiftX;                          // 20
    s32 shiftY;                          // 24
    s32 extraAdvance;                    // 28
    s32 extraHeight;                     // 32
    s32 marginCap;                       // 36
    s32 grey;                            // 40
    s32 kernelShape;                     // 44
    s32 kernelSize;                      // 48
    float strength;                      // 52
    float scale;                         // 56
    s32 target;                          // 60
    s32 listenerWord;                    // 64
    u32 program[PROGRAM_CAPACITY];       // 68
    u32 length;                          // 228
    u32 cursor;                          // 232
    u32 face;                            // 236
    u16 glyph;                           // 240
    s8 kernel[3 * KERNEL_CAPACITY + 1];  // 242
    u8 pad0[2];
    s32 border;        // 752
    u8 coverageClean;  // 756
    u8 colourClean;    // 757
    u8 pad1[2];
    s32 originX, originY;  // 760
    s32 x0, y0, x1, y1;    // 768
    s32 spread;            // 784
    GlyphMetrics result;   // 788
    u32 listener;          // 808
    u32 userWord;          // 812
    s32 renderMode;        // 816
};
static_assert(offsetof(GlyphPainter, threshold) == 4 && offsetof(GlyphPainter, listenerWord) == 64);
static_assert(offsetof(GlyphPainter, program) == 68 && offsetof(GlyphPainter, length) == 228);
static_assert(offsetof(GlyphPainter, glyph) == 240 && offsetof(GlyphPainter, kernel) == 242);
static_assert(offsetof(GlyphPainter, border) == 752 && offsetof(GlyphPainter, originX) == 760);
static_assert(offsetof(GlyphPainter, x0) == 768 && offsetof(GlyphPainter, spread) == 784);
static_assert(offsetof(GlyphPainter, result) == 788 && offsetof(GlyphPainter, listener) == 808);
static_assert(sizeof(GlyphPainter) == 820);
constexpr u32 PAINTER_SIZE = sizeof(GlyphPainter);
constexpr u32 PARAMS_OFFSET = offsetof(GlyphPainter, threshold);

// Painter program operation codes.
enum PainterOp : u32 {
    OP_BORDER = 1,
    OP_THRESHOLD = 2,
    OP_COLOUR = 3,
    OP_OFFSET = 4,
    OP_HSHIFT = 5,
    OP_VSHIFT = 6,
    OP_GREY = 7,
    OP_KERNEL = 8,
    OP_TARGET = 9,
    OP_LISTENER_WORD = 10,
    OP_STAMP = 11,
    OP_STAMP_TOO = 12,
    OP_DRAW = 13,
    OP_CLEAR = 14,
    OP_TONE = 15,
    OP_BLUR = 16,
    OP_COLOURISE = 17,
    OP_LISTENER = 18,
};
// Argument words that follow an operation code.
inline u32 op_arguments(u32 code) {
    switch (code) {
        case OP_BORDER:
        case OP_OFFSET:
        case OP_HSHIFT:
        case OP_VSHIFT:
        case OP_TONE:
            return 2;
        case OP_KERNEL:
            return 4;
        case OP_BLUR:
            return 3;
        case OP_STAMP:
        case OP_STAMP_TOO:
        case OP_DRAW:
        case OP_CLEAR:
        case OP_COLOURISE:
            return 0;
        default:
            return code >= 1 && code <= 18 ? 1 : 0;
    }
}

inline GlyphPainter& painter_at(u32 p) { return ref<GlyphPainter>(p); }
inline WorkCanvas& canvas_at(u32 offset) {
    return ref<WorkCanvas>(gaddr(glyph_canvases().canvases) + offset);
}
inline u32 canvas_addr(u32 offset) { return gaddr(glyph_canvases().canvases) + offset; }

// A canvas whose pixel block covers its width and height.
inline bool canvas_usable(const WorkCanvas& c) {
    return c.pixels && c.width > 0 && c.height > 0 && u64(u32(c.width)) * u32(c.height) <= c.capacity;
}

// x / 255 for 0 <= x <= 255 * 255, as the painter computes it.
inline u32 div255(u32 x) { return (x + 1 + ((x + 1) >> 8)) >> 8; }
// d covered by v (the "screen" rule).
inline u8 screen(u32 d, u32 v) { return u8(255 - div255((255 - d) * (255 - v))); }

// Float to signed 32-bit as the library converts: toward zero, NaN 0, saturating.
inline s32 to_int(float v) {
    if (v != v) return 0;
    if (v >= 2147483648.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}
inline s32 clamp_s32(s64 v) {
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF - 1 ? s32(0x80000000u) : s32(v);
}

// The face's scaler instance holds the painter's glyph in `mode` (0 none, 1 1-bit, 2 grey).
bool painter_ensure_rendered(u32 painter, s32 mode, u32 sp);
// The rendered glyph's bitmap, empty when the face has lost its instance or holds no pixels.
struct RenderedGlyph {
    s32 width, rows, pitch;
    u32 pixels;
    s32 left, top;  // whole pixels
};
RenderedGlyph rendered_glyph(u32 painter);
// Grows the painter's box by [x0, x1) x [y0, y1); an empty glyph only marks the origin.
void painter_grow_box(GlyphPainter& p, s64 x0, s64 y0, s64 x1, s64 y1);
void painter_mark_origin(GlyphPainter& p);

}  // namespace textengine

// Literal values of the painter and the glyph effects (library image data).
namespace textlit {
constexpr float KERNEL_STRENGTH = 1.0f;  // painter default
constexpr float KERNEL_SCALE = 1.0f;     // painter default
constexpr float PAINTER_RESULT = 0.0f;   // result metrics at construction
constexpr float PAINTER_ADVANCE = 0.0f;  // advance when the instance has no horizontal metrics
constexpr u32 CANVAS_ALLOC_TAG = 0;
// Kernel construction: radius factor, unit value, weight range.
constexpr float KERNEL_RADIUS = 0.5f;
constexpr float KERNEL_UNIT = 1.0f;
constexpr float KERNEL_WEIGHT = 255.0f;
// Tone curve interpolation factors.
constexpr float TONE_STEP = 1.0f / 16.0f;
constexpr float TONE_SCALE = 16.0f;
// Blur spread per unit of radius x gain x pass.
constexpr float BLUR_SPREAD = 1.0f;
// Built-in programs: glow kernel strength and scale, shadow blur radius and gain.
constexpr float GLOW_STRENGTH = 0.75f;
constexpr float GLOW_SCALE = 1.0f;
constexpr float SHADOW_BLUR_RADIUS = 2.0f;
constexpr float SHADOW_BLUR_GAIN = 1.0f;
// Tone tables chosen by the tone curve's selector (1, 2, anything else): an even ramp, a
// brightening and a darkening curve.
inline constexpr u8 TONE_TABLES[3][17] = {
    {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255},
    {0, 64, 90, 110, 128, 143, 156, 169, 180, 191, 202, 211, 221, 230, 238, 247, 255},
    {0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225, 255},
};
}  // namespace textlit
