// The glyph painter and its work canvases: the three process-wide canvases (coverage, colour and
// blur sums) with their resize, clear, release and teardown; the painter object and its parameter
// block; the interpreter that runs a face's effect program for one glyph; glyph rendering through
// the face's scaler instance, canvas set-up, plain glyph drawing, and the final box and metrics.
#include "game/text/glyph_painter.h"

#include <mutex>

#include "game/fonts/scaler_types.h"
#include "game/text/text_internal.h"
#include "guest_data.h"
#include "host.h"

using namespace textengine;

namespace {

GlyphCanvasSet g_canvas_set{};
bool g_canvas_set_ready = false;
// Two further records of the face module, made by the module's initialiser.
alignas(8) u8 g_face_records[2][224];

// Canvases larger than this many bytes are never asked for.
constexpr u64 MAX_CANVAS_BYTES = 0x7FFFFFFF;

// Resizes a canvas of `bpp` bytes per pixel. A size that cannot be represented leaves a 0 x 0
// canvas without pixels; a failed allocation leaves the size stored and no pixels.
void canvas_resize(u32 canvas, s64 width, s64 height, u32 bpp, u32 sp) {
    WorkCanvas& c = ref<WorkCanvas>(canvas);
    const bool valid = width >= 0 && height >= 0 && u64(width) * u64(height) * bpp <= MAX_CANVAS_BYTES;
    const u32 area = valid ? u32(width * height) : 0;
    if (!valid || area > c.capacity) {
        if (c.pixels && c.allocator) release_block(c.allocator, c.pixels, 0, sp);
        c.pixels = 0;
        c.capacity = 0;
        if (valid && c.allocator) {
            c.pixels = alloc(c.allocator, area * bpp, textlit::CANVAS_ALLOC_TAG, sp);
            if (c.pixels) c.capacity = area;
        }
    }
    if (!valid) width = height = 0;
    c.width = s32(width);
    c.height = s32(height);
    c.stride = s32(width) * s32(bpp);
}

void canvas_free(u32 canvas, u32 sp) {
    WorkCanvas& c = ref<WorkCanvas>(canvas);
    if (c.pixels && c.allocator) release_block(c.allocator, c.pixels, 0, sp);
    std::memset(&c, 0, sizeof c);
}

// Clears `rowBytes` bytes of every row.
void canvas_clear_rows(const WorkCanvas& c, u32 rowBytes) {
    if (!canvas_usable(c)) return;
    for (s32 y = 0; y < c.height; y++) std::memset(ptr<u8>(c.pixels + u32(y) * u32(c.stride)), 0, rowBytes);
}

// One scaler render of the painter's glyph; false after an error (the face may then have lost its
// instance).
bool render_once(u32 painter, u32 scalerMode, u32 sp) {
    const GlyphPainter& p = painter_at(painter);
    ScalerFace& f = ref<ScalerFace>(p.face);
    if (!f.instance) return false;
    f.error = 0;
    f_003e157c(f.instance, p.glyph, 0, 0,
               StackArgs(sp, {scalerMode, 139, p.face + u32(offsetof(ScalerFace, error))}).sp);
    return !scaler_failed(p.face);
}

void release_rendered(u32 painter, u32 sp) {
    const GlyphPainter& p = painter_at(painter);
    ScalerFace& f = ref<ScalerFace>(p.face);
    if (!f.instance) return;
    f.error = 0;
    f_003df308(f.instance, 1, p.face + u32(offsetof(ScalerFace, error)), 0, sp);
    if (!scaler_failed(p.face)) ref<ScalerInstance>(f.instance).bitmap = 0;
}

void call_listener(u32 painter, u32 word, u32 sp) {
    const GlyphPainter& p = painter_at(painter);
    vcall(p.listener, 2, word, painter, painter + PARAMS_OFFSET, StackArgs(sp, {p.userWord}).sp);
}

// The defaults every run starts from.
void restore_run_defaults(GlyphPainter& p) {
    p.threshold = 2;
    p.colour = 0xFF000000u;
    p.offsetX = p.offsetY = 0;
    p.shiftX = p.shiftY = 0;
    p.extraAdvance = p.extraHeight = 0;
    p.marginCap = 12;
    p.grey = 1;
    p.kernelShape = 0;
    p.kernelSize = 3;
    p.strength = textlit::KERNEL_STRENGTH;
    p.scale = textlit::KERNEL_SCALE;
    p.target = 1;
    p.listenerWord = 3;
    p.cursor = gaddr(p.program);
    p.kernel[0] = KERNEL_END;
    p.border = 12;
    p.originX = p.originY = NOT_SET_UP;
    p.x0 = p.y0 = p.x1 = p.y1 = 0;
    p.spread = 0;
}

// Code 14: clears the target canvas.
void clear_target(GlyphPainter& p) {
    if (p.target == 1) {
        const WorkCanvas& c = canvas_at(COVERAGE_CANVAS);
        canvas_clear_rows(c, u32(c.width));
        p.coverageClean = 1;
    } else {
        const WorkCanvas& c = canvas_at(COLOUR_CANVAS);
        canvas_clear_rows(c, 4 * u32(c.width));
        p.colourClean = 1;
    }
}

// Runs the program from the cursor to its end. The cursor is re-read after every listener call;
// one that leaves the program, or an operation whose arguments run past the end, ends the run.
void interpret(u32 painter, u32 sp) {
    GlyphPainter& p = painter_at(painter);
    const u32 start = gaddr(p.program);
    const u32 end = start + 4 * (p.length < PROGRAM_CAPACITY ? p.length : PROGRAM_CAPACITY);
    while (p.cursor >= start && p.cursor < end && (p.cursor - start) % 4 == 0) {
        const u32 code = ref<u32>(p.cursor);
        const u32 n = op_arguments(code);
        if (p.cursor + 4 + 4 * n > end) break;
        const u32* a = ptr<u32>(p.cursor + 4);
        p.cursor += 4 + 4 * n;
        switch (code) {
            case OP_BORDER:
                p.border = s32(a[0]), p.marginCap = s32(a[1]);
                break;
            case OP_THRESHOLD:
                p.threshold = s32(a[0]);
                break;
            case OP_COLOUR:
                p.colour = a[0] < 0x1000000u ? a[0] | 0xFF000000u : a[0];
                break;
            case OP_OFFSET:
                p.offsetX = s32(a[0]), p.offsetY = s32(a[1]);
                break;
            case OP_HSHIFT:
                p.shiftX = s32(a[0]), p.extraAdvance = s32(a[1]);
                break;
            case OP_VSHIFT:
                p.shiftY = s32(a[0]), p.extraHeight = s32(a[1]);
                break;
            case OP_GREY:
                p.grey = s32(a[0]);
                break;
            case OP_KERNEL:
                p.kernelShape = s32(a[0]);
                p.kernelSize = s32(a[1]);
                p.strength = asf(a[2]);
                p.scale = asf(a[3]);
                p.kernel[0] = KERNEL_END;
                break;
            case OP_TARGET:
                p.target = s32(a[0]);
                break;
            case OP_LISTENER_WORD:
                p.listenerWord = s32(a[0]);
                break;
            case OP_STAMP:
            case OP_STAMP_TOO:
                f_0039bbc8(painter, 0, 0, 0, sp);
                break;
            case OP_DRAW:
                f_0039b910(painter, 0, 0, 0, sp);
                break;
            case OP_CLEAR:
                clear_target(p);
                break;
            case OP_TONE:
                f_0038d6a0(painter, a[0], 0, 0, sp);
                break;
            case OP_BLUR:
                f_003900d8(painter, a[0], a[1], a[2], sp);
                break;
            case OP_COLOURISE:
                f_0038d7c4(painter, 0, 0, 0, sp);
                break;
            case OP_LISTENER:
                if (p.listener) call_listener(painter, a[0], sp);
                break;
            default:
                break;
        }
    }
}

// The box after the blur margin, clamped to the canvases; the glyph's metrics from it.
void finish(u32 painter) {
    GlyphPainter& p = painter_at(painter);
    const WorkCanvas& colour = canvas_at(COLOUR_CANVAS);
    const s32 m = p.spread < p.marginCap ? p.spread : p.marginCap;
    p.spread = m;
    s64 x0 = s64(p.x0) - m, y0 = s64(p.y0) - m, x1 = s64(p.x1) + m, y1 = s64(p.y1) + m;
    x0 = x0 > 0 ? x0 : 0;
    y0 = y0 > 0 ? y0 : 0;
    x1 = x1 < colour.width ? x1 : colour.width;
    y1 = y1 < colour.height ? y1 : colour.height;
    // A box that lies outside the canvases is empty; without pixels nothing was painted at all.
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    if (!canvas_usable(canvas_at(COVERAGE_CANVAS)) || !canvas_usable(colour)) x0 = y0 = x1 = y1 = 0;
    p.x0 = s32(x0), p.y0 = s32(y0), p.x1 = s32(x1), p.y1 = s32(y1);

    textengine::GlyphMetrics& r = p.result;
    r.width = float(p.x1 - p.x0);
    r.height = float(p.y1 - p.y0);
    r.left = float(p.x0 - p.originX);
    r.top = float(p.originY - p.y0);
    const ScalerFace& f = ref<ScalerFace>(p.face);
    r.advance = textlit::PAINTER_ADVANCE;
    if (f.instance && ref<ScalerInstance>(f.instance).horizontalValid)
        r.advance = float(ref<ScalerInstance>(f.instance).advance.x) * textlit::ADVANCE_TO_PIXELS;
    const bool empty_shifts = f.base.desc.fixedPitch == 1;
    if (r.advance != 0.0f && (r.width != 0.0f || empty_shifts)) {
        r.left += float(p.shiftX);
        r.advance += float(p.shiftX) + float(p.extraAdvance);
    }
}

}  // namespace

namespace textengine {

GlyphCanvasSet& glyph_canvases() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!g_canvas_set_ready) f_002941a8(gaddr(&g_canvas_set.lock), 0, 0, 0, 0);
        g_canvas_set_ready = true;
    });
    return g_canvas_set;
}

RenderedGlyph rendered_glyph(u32 painter) {
    RenderedGlyph g{};
    const ScalerFace& f = ref<ScalerFace>(painter_at(painter).face);
    if (!f.instance) return g;
    const ScalerInstance& inst = ref<ScalerInstance>(f.instance);
    g.left = inst.left >> 6;
    g.top = inst.top >> 6;
    if (!inst.bitmap || s32(inst.width) <= 0 || s32(inst.rows) <= 0) return g;
    g.width = s32(inst.width);
    g.rows = s32(inst.rows);
    g.pitch = s32(inst.rowBytes);
    g.pixels = inst.bitmap;
    return g;
}

void painter_grow_box(GlyphPainter& p, s64 x0, s64 y0, s64 x1, s64 y1) {
    if (x0 < p.x0) p.x0 = clamp_s32(x0);
    if (y0 < p.y0) p.y0 = clamp_s32(y0);
    if (x1 > p.x1) p.x1 = clamp_s32(x1);
    if (y1 > p.y1) p.y1 = clamp_s32(y1);
}

void painter_mark_origin(GlyphPainter& p) {
    if (p.x0 != NOT_SET_UP) return;
    p.x0 = p.x1 = p.originX;
    p.y0 = p.y1 = p.originY;
}

bool painter_ensure_rendered(u32 painter, s32 mode, u32 sp) {
    return lo32(f_0039b814(painter, u32(mode), 0, 0, sp)) != 0;
}

}  // namespace textengine

// Resize a 32-bit canvas: canvas, width, height.
GUEST_FN(f_0038de68) {
    canvas_resize(r0, s32(r1), s32(r2), 4, sp);
    return ret(ref<WorkCanvas>(r0).pixels ? 1 : 0);
}

// Resize an 8-bit canvas: canvas, width, height.
GUEST_FN(f_0038df04) {
    canvas_resize(r0, s32(r1), s32(r2), 1, sp);
    return ret(ref<WorkCanvas>(r0).pixels ? 1 : 0);
}

// Clear a 32-bit canvas.
GUEST_FN(f_0038ef64) {
    const WorkCanvas& c = ref<WorkCanvas>(r0);
    canvas_clear_rows(c, 4 * u32(c.width));
    return ret(r0);
}

// Painter parameter block construction (painter + 4).
GUEST_FN(f_003995e0) {
    GlyphPainter& p = painter_at(r0 - PARAMS_OFFSET);
    std::memset(ptr<u8>(r0), 0, offsetof(GlyphPainter, listener) - PARAMS_OFFSET);
    restore_run_defaults(p);
    p.length = 0;
    p.face = 0;
    p.glyph = 0xFFFF;
    p.coverageClean = p.colourClean = 1;
    p.result = {textlit::PAINTER_RESULT, textlit::PAINTER_RESULT, textlit::PAINTER_RESULT,
                textlit::PAINTER_RESULT, textlit::PAINTER_RESULT};
    ref_inc(gaddr(&g_live_painter_blocks));
    return ret(r0);
}

// Painter construction: painter, allocator or 0.
GUEST_FN(f_003996d4) {
    GlyphPainter& p = painter_at(r0);
    p.allocator = r1 ? r1 : default_allocator(sp);
    f_003995e0(r0 + PARAMS_OFFSET, 0, 0, 0, sp);
    p.listener = p.userWord = 0;
    p.renderMode = 0;
    return ret(r0);
}

// The module's initialiser: empty canvases over the default allocator, the lock, exit teardown.
GUEST_FN(f_0039a5dc) {
    GlyphCanvasSet& s = g_canvas_set;
    const u32 allocator = default_allocator(sp);
    for (u32 offset : {COVERAGE_CANVAS, COLOUR_CANVAS, SUM_CANVAS}) {
        std::memset(ptr<void>(gaddr(s.canvases) + offset), 0, sizeof(WorkCanvas));
        ref<WorkCanvas>(gaddr(s.canvases) + offset).allocator = allocator;
    }
    f_0038df04(gaddr(s.canvases) + COVERAGE_CANVAS, 0, 0, 0, sp);
    f_0038de68(gaddr(s.canvases) + COLOUR_CANVAS, 0, 0, 0, sp);
    f_0038de68(gaddr(s.canvases) + SUM_CANVAS, 0, 0, 0, sp);
    s.owner = 0;
    s.word76 = 0;
    f_002941a8(gaddr(&s.lock), 0, 0, 0, sp);
    g_canvas_set_ready = true;
    imp___aeabi_atexit(gaddr(&s), guest_word_value(GuestWord(f_0039a910)), 0, 0, sp);
    f_00398b0c(gaddr(g_face_records[0]), 0, 0, 0, sp);
    f_00398b0c(gaddr(g_face_records[1]), 0, 0, 0, sp);
    return ret(0);
}
GUEST_INIT(f_0039a5dc);

// A record of the face module: constructed as its fixed list.
GUEST_FN(f_00398b0c) { return f_00392d34(r0, 0, 0, 0, sp); }

// Exit-time teardown of the canvas set.
GUEST_FN(f_0039a910) {
    GlyphCanvasSet& s = ref<GlyphCanvasSet>(r0);
    f_00294254(gaddr(&s.lock), 0, 0, 0, sp);
    for (u32 offset : {SUM_CANVAS, COLOUR_CANVAS, COVERAGE_CANVAS})
        canvas_free(gaddr(s.canvases) + offset, sp);
    return ret(r0);
}

// Release the canvases (pixels freed, records zeroed).
GUEST_FN(f_0039a9e0) {
    GlyphCanvasSet& s = glyph_canvases();
    LockGuard guard(gaddr(&s.lock), sp);
    for (u32 offset : {COVERAGE_CANVAS, COLOUR_CANVAS, SUM_CANVAS})
        canvas_free(gaddr(s.canvases) + offset, sp);
    return ret(0);
}

// Canvas set-up for the rendered glyph: painter.
GUEST_FN(f_0039b6b0) {
    GlyphPainter& p = painter_at(r0);
    const ScalerFace& f = ref<ScalerFace>(p.face);
    s64 w = 0, h = 0;
    s32 left = 0, top = 0;
    if (f.instance) {
        const ScalerInstance& inst = ref<ScalerInstance>(f.instance);
        w = s32(inst.width);
        h = s32(inst.rows);
        left = inst.left >> 6;
        top = inst.top >> 6;
    }
    const s64 width = 2 * s64(p.border) + w, height = 2 * s64(p.border) + h;
    const u32 coverage = canvas_addr(COVERAGE_CANVAS), colour = canvas_addr(COLOUR_CANVAS);
    canvas_resize(coverage, width, height, 1, sp);
    canvas_clear_rows(ref<WorkCanvas>(coverage), u32(ref<WorkCanvas>(coverage).width));
    p.coverageClean = 1;
    canvas_resize(colour, width, height, 4, sp);
    canvas_clear_rows(ref<WorkCanvas>(colour), 4 * u32(ref<WorkCanvas>(colour).width));
    p.colourClean = 1;
    p.x0 = p.y0 = NOT_SET_UP;
    const WorkCanvas& c = ref<WorkCanvas>(colour);
    p.originX = clamp_s32(s64(c.width / 2) - left - w / 2);
    p.originY = clamp_s32(s64(c.height / 2) + top - h / 2);
    return ret(r0);
}

// Ensure rendered: painter, mode (0 none, 1 1-bit, 2 grey).
GUEST_FN(f_0039b814) {
    GlyphPainter& p = painter_at(r0);
    const s32 mode = s32(r1);
    if (mode == p.renderMode) return ret(1);
    const ScalerFace& f = ref<ScalerFace>(p.face);
    if (f.instance && ref<ScalerInstance>(f.instance).bitmap) release_rendered(r0, sp);
    if (mode == 0) {
        p.renderMode = 0;
        return ret(1);
    }
    bool ok;
    if (mode == 1) {
        ok = render_once(r0, 0, sp);
        if (ok) release_rendered(r0, sp);
        ok = ok && render_once(r0, 0, sp);
    } else {
        ok = render_once(r0, 3, sp);
    }
    if (ok && p.originX == NOT_SET_UP) f_0039b6b0(r0, 0, 0, 0, sp);
    p.renderMode = mode;
    return ret(ok ? 1 : 0);
}

// Draw the glyph into the coverage canvas (code 13): painter.
GUEST_FN(f_0039b910) {
    GlyphPainter& p = painter_at(r0);
    const bool rendered = painter_ensure_rendered(r0, p.grey ? 2 : 1, sp);
    const RenderedGlyph g = rendered_glyph(r0);
    if (!rendered || g.width == 0) {
        painter_mark_origin(p);
        p.coverageClean = 0;
        return ret(0);
    }
    const s64 x = s64(p.offsetX) + p.originX + g.left, y = s64(p.offsetY) + p.originY - g.top;
    const WorkCanvas& c = canvas_at(COVERAGE_CANVAS);
    if (canvas_usable(c) && x >= 0 && x < c.width && y >= 0 && y < c.height) {
        const s32 cols = g.width < c.width - x ? g.width : s32(c.width - x);
        const s32 rows = g.rows < c.height - y ? g.rows : s32(c.height - y);
        const bool grey = p.renderMode == 2;
        for (s32 r = 0; r < rows; r++) {
            const u8* src = ptr<u8>(g.pixels + u32(r * g.pitch));
            u8* dst = ptr<u8>(c.pixels + u32((y + r) * c.stride + x));
            if (grey && p.coverageClean) {
                std::memcpy(dst, src, u32(cols));
            } else if (grey) {
                for (s32 i = 0; i < cols; i++)
                    if (const u8 s = src[i]) dst[i] = s == 255 ? 255 : screen(dst[i], s);
            } else {
                for (s32 i = 0; i < cols; i++)
                    if (src[i >> 3] & (0x80 >> (i & 7))) dst[i] = 255;
            }
        }
    }
    painter_grow_box(p, x, y, x + g.width, y + g.rows);
    p.coverageClean = 0;
    return ret(0);
}

// Painter run: painter, face, glyph.
GUEST_FN(f_0039bfec) {
    GlyphPainter& p = painter_at(r0);
    restore_run_defaults(p);
    p.face = r1;
    p.glyph = u16(r2);
    if (p.listener) call_listener(r0, 0, sp);
    interpret(r0, sp);
    finish(r0);
    if (p.listener) call_listener(r0, 1, sp);
    painter_ensure_rendered(r0, 0, sp);
    return ret(r0);
}
