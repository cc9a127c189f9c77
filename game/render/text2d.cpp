// Text drawing of the 2D renderer: UTF-16 text as one textured quad per glyph (glyphs from the
// renderer's glyph atlas cache), on one line anchored at a point or word-wrapped into a rectangle,
// aligned horizontally and vertically; and the line breaking and measuring the UI code uses.
//
// Text is drawn only with a font in the current state: without one a call draws nothing.
#include <cmath>
#include <cstring>

#include "game/render/draw_log.h"
#include "game/render/renderer2d_types.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

// Values of the text layout's constant pool.
constexpr float kH = -0.5f;  // horizontal centring: half the line width back
constexpr float kV = -0.5f;  // vertical centring of several lines
constexpr float kQ = 2.0f;   // ascent divisor of one centred line
constexpr float kR = 0.5f;   // rounding to the nearest pixel
constexpr float kP = 0.5f;   // point-anchored baseline shift factor
constexpr float kF = 1.0f;   // line-height factor of bottom alignment at a point
constexpr float kQ2 = 2.0f;
constexpr float kR2 = 0.5f;
constexpr float kWidthStart = 0.0f;
constexpr float kOtherMode = 0.0f;
constexpr float kNoLines = 0.0f;

constexpr u16 NEWLINE = 10;
constexpr u16 BLANK = 32;

struct Pen {
    u32 renderer2d;
    float x, y;
};
struct LineContext {
    u32 renderer2d;
    u32 rect;  // TextRect
    float baseline;
    u32 alignment;  // TextAlignment
};

Renderer2DState& current_state(u32 r) {
    return ref<Renderer2DState>(ref<Renderer2D>(r).states.end - sizeof(Renderer2DState));
}

float font_float(u32 font, u32 slot, u32 sp) { return asf(lo32(vcall(font, slot, 0, 0, 0, sp))); }

GlyphRecord& glyph(u32 p) { return ref<GlyphRecord>(ref<u32>(p)); }

// Pushes the state and sets the font's blend mode for the glyphs.
void begin_text(u32 r, u32 font, u32 sp) {
    f_00355924(r, 0, 0, 0, sp);
    f_00353c14(r, lo32(vcall(font, FONT_BLEND_MODE, 0, 0, 0, sp)), 0, 0, sp);
}
void end_text(u32 r, u32 sp) {
    f_00354e68(r, 0, 0, 0, sp);
    ref<Renderer2D>(r).dirty = 1;
}

void free_lines(HeapVector& lines, u32 sp) {
    for (u32 l = lines.begin; l < lines.end; l += sizeof(TextLine))
        r2d::vec_free(ref<TextLine>(l).glyphs, sp);
    r2d::vec_free(lines, sp);
}

// Draws prepared lines with their first baseline computed for their count.
void draw_lines(u32 r, u32 first, u32 end, u32 rect, u32 alignment, u32 font, u32 sp) {
    const u32 n = (end - first) / sizeof(TextLine);
    LineContext c{r, rect, asf(lo32(f_00358690(alignment, font, n, rect, sp))), alignment};
    begin_text(r, font, sp);
    for (u32 l = first; l < end; l += sizeof(TextLine)) f_00356924(gaddr(&c), l, 0, 0, sp);
    end_text(r, sp);
}

}  // namespace

// TextAlignment (alignment, horizontal, vertical).
GUEST_FN(f_00358688) {
    ref<TextAlignment>(r0) = {s32(r1), s32(r2)};
    return ret(r0);
}

// Glyphs of a text (renderer2d, text {begin, end}, font): the renderer's glyph vector, filled.
GUEST_FN(f_003553cc) {
    auto& o = ref<Renderer2D>(r0);
    const u32 begin = ref<u32>(r1), end = ref<u32>(r1 + 4);
    o.glyphs.end = o.glyphs.begin;
    if (end > begin) r2d::vec_reserve(o.glyphs, 4, (end - begin) / 2, sp);
    if (o.glyph_cache) f_0034b440(o.glyph_cache, r2, begin, end, StackArgs(sp, {gaddr(&o.glyphs)}).sp);
    return ret(gaddr(&o.glyphs));
}

// Width of a glyph run (vector of record pointers).
GUEST_FN(f_00358e80) {
    const auto& v = ref<HeapVector>(r0);
    float w = kWidthStart;
    for (u32 p = v.begin; p < v.end; p += 4) w += glyph(p).advance;
    return retf(w);
}

// Height of lines (vector of TextLine).
GUEST_FN(f_00358e14) {
    const auto& v = ref<HeapVector>(r0);
    if (v.end == v.begin) return retf(kNoLines);
    const auto& first = ref<TextLine>(v.begin);
    if (first.glyphs.end == first.glyphs.begin) return retf(kNoLines);
    const u32 font = glyph(first.glyphs.begin).font;
    const u32 n = (v.end - v.begin) / sizeof(TextLine);
    return retf(float(s32(n)) * font_float(font, FONT_LINE_HEIGHT, sp));
}

// Scans one line of a run (first, end, limit float, out next start) -> end of the line's glyphs.
GUEST_FN(f_00358ebc) {
    const u32 s = r0, end = r1;
    const float limit = asf(r2);
    float width = 0;
    u32 last_blank = s;
    for (u32 p = s; p < end; p += 4) {
        const auto& g = glyph(p);
        if (g.code == NEWLINE) {
            ref<u32>(r3) = p + 4;
            return ret(p + 4);
        }
        width += g.advance;
        if (width > limit) {
            u32 at = 0;
            if (g.code == BLANK)
                at = p;
            else if (last_blank != s)
                at = last_blank;
            if (at) {
                ref<u32>(r3) = at + 4;
                return ret(at + 4);
            }
            const u32 next = p == s ? p + 4 : p;
            ref<u32>(r3) = next;
            return ret(next);
        }
        if (g.code == BLANK) last_blank = p;
    }
    ref<u32>(r3) = end;
    return ret(end);
}

// Line breaking (lines, run {begin, end} of record pointers, limit float).
GUEST_FN(f_00359418) {
    auto& lines = ref<HeapVector>(r0);
    for (u32 l = lines.begin; l < lines.end; l += sizeof(TextLine))
        r2d::vec_free(ref<TextLine>(l).glyphs, sp);
    lines.end = lines.begin;
    const u32 begin = ref<u32>(r1), end = ref<u32>(r1 + 4);
    u32 s = begin;
    while (s < end) {
        u32 next = end;
        f_00358ebc(s, end, r2, gaddr(&next), sp);
        if (next <= s) next = s + 4;  // a line always takes at least one glyph
        TextLine line{kWidthStart, {0, 0, 0, 0}};
        if (r2d::vec_reserve(line.glyphs, 4, (next - s) / 4, sp)) {
            std::memcpy(ptr<void>(line.glyphs.begin), ptr<void>(s), next - s);
            line.glyphs.end = line.glyphs.begin + (next - s);
        }
        line.width = asf(lo32(f_00358e80(gaddr(&line.glyphs), 0, 0, 0, sp)));
        const u32 n = r2d::vec_count(lines, sizeof(TextLine));
        if (lines.end == lines.cap && !r2d::vec_reserve(lines, sizeof(TextLine), n ? 2 * n : 1, sp)) {
            r2d::vec_free(line.glyphs, sp);
            break;
        }
        ref<TextLine>(lines.end) = line;
        lines.end += sizeof(TextLine);
        s = next;
    }
    return ret(r0);
}

// Constructs a line vector and breaks a run into it (lines, run, limit float).
GUEST_FN(f_00359570) {
    ref<HeapVector>(r0) = {0, 0, 0, 0};
    return f_00359418(r0, r1, r2, 0, sp);
}

// x where a line starts in a rectangle (alignment, line width float, rectangle).
GUEST_FN(f_00358a0c) {
    const auto& a = ref<TextAlignment>(r0);
    const float lw = asf(r1);
    const auto& rc = ref<TextRect>(r2);
    switch (a.horizontal) {
        case 0:
            return retf(float(rc.x));
        case 1:
            return retf(std::floor(float(rc.x) + float(rc.width / 2) + kH * lw + kR));
        case 2:
            return retf(float(s32(u32(rc.x) + u32(rc.width))) - lw);
        default:
            return retf(kOtherMode);
    }
}

// First baseline of n lines in a rectangle (alignment, font, n, rectangle).
GUEST_FN(f_00358690) {
    const auto& a = ref<TextAlignment>(r0);
    const u32 font = r1;
    const s32 n = s32(r2);
    const auto& rc = ref<TextRect>(r3);
    const float A = font_float(font, FONT_ASCENT, sp);
    const float D = font_float(font, FONT_DESCENT, sp);
    const float LH = font_float(font, FONT_LINE_HEIGHT, sp);
    const float y = float(rc.y), bottom = float(s32(u32(rc.y) + u32(rc.height)));
    const float half = float(rc.y) + float(rc.height / 2);
    switch (a.vertical) {
        case 0:
            return retf(y + A);
        case 1:
            return retf(bottom - float(n - 1) * LH);
        case 2:
            if (n == 1) return retf(std::floor(half + A / kQ + kR));
            return retf(std::floor(D + LH + half + kV * float(n) * LH + kR));
        case 3:
            return retf(bottom + D - float(n - 1) * LH);
        default:
            return retf(kOtherMode);
    }
}

// x where a point-anchored line starts (alignment, line width float, anchor x float).
GUEST_FN(f_00358b88) {
    TextRect rc{arm_f2iz(asf(r2)), 0, 0, 0};
    return f_00358a0c(r0, r1, gaddr(&rc), 0, sp);
}

// Baseline of a point-anchored line (alignment, font, anchor y float).
GUEST_FN(f_00358bbc) {
    const auto& a = ref<TextAlignment>(r0);
    const u32 font = r1;
    const float LH = font_float(font, FONT_LINE_HEIGHT, sp);
    const float LH2 = font_float(font, FONT_LINE_HEIGHT, sp);
    const u32 provider = lo32(f_00348200(0, 0, 0, 0, sp));
    const float S = provider ? asf(lo32(vcall(provider, TEXT_POINT_SCALE, 0, 0, 0, sp))) : 1.0f;
    const float y = float(arm_f2iz(asf(r2) + (LH - LH2 / S) * kP));
    switch (a.vertical) {
        case 0:
            return retf(y + font_float(font, FONT_ASCENT, sp));
        case 1:
            return retf(y - LH * kF);
        case 2:
            return retf(std::floor(y + font_float(font, FONT_ASCENT, sp) / kQ2 + kR2));
        case 3:
            return retf(y + font_float(font, FONT_DESCENT, sp) - LH * kF);
        default:
            return retf(kOtherMode);
    }
}

// Draws one glyph and advances the pen (pen, record).
GUEST_FN(f_00356858) {
    auto& pen = ref<Pen>(r0);
    const auto& g = ref<GlyphRecord>(r1);
    f_00354664(pen.renderer2d, g.texture, 0, 0, sp);
    const float x0 = pen.x + g.offset_x, y0 = pen.y + g.offset_y;
    const float x1 = x0 + g.width, y1 = y0 + g.height;
    const float corners[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    const float tex[8] = {g.u0, g.v0, g.u0, g.v1, g.u1, g.v1, g.u1, g.v0};
    f_003566a4(pen.renderer2d, gaddr(corners), gaddr(tex), 0, sp);
    pen.x += g.advance;
    return ret(r0);
}

// Draws one line and moves the baseline down (line context, line).
GUEST_FN(f_00356924) {
    auto& c = ref<LineContext>(r0);
    const auto& line = ref<TextLine>(r1);
    Pen pen{c.renderer2d, asf(lo32(f_00358a0c(c.alignment, fbits(line.width), c.rect, 0, sp))), c.baseline};
    for (u32 p = line.glyphs.begin; p < line.glyphs.end; p += 4)
        f_00356858(gaddr(&pen), ref<u32>(p), 0, 0, sp);
    const u32 font = current_state(c.renderer2d).font.obj;
    if (font) c.baseline += font_float(font, FONT_LINE_HEIGHT, sp);
    return ret(r0);
}

// Prepared lines into a rectangle (renderer2d, first line, end line, rectangle; alignment on the
// stack).
GUEST_FN(f_00356a00) {
    const u32 font = current_state(r0).font.obj;
    if (!font) {
        tr("render2d: text without a font");
        return ret(r0);
    }
    drawlog::begin_text();
    draw_lines(r0, r1, r2, r3, stack_arg(sp, 0), font, sp);
    drawlog::end_text(0, 0, current_state(r0).colour);
    return ret(r0);
}

// Word-wrapped text in a rectangle (renderer2d, text, rectangle, alignment).
GUEST_FN(f_00356b40) {
    SharedPtr font;
    shared_copy(font, current_state(r0).font);
    if (!font.obj) {
        tr("render2d: text without a font");
        shared_release(font, sp);
        return ret(r0);
    }
    const u32 run = lo32(f_003553cc(r0, r1, font.obj, 0, sp));
    const float limit = float(ref<TextRect>(r2).width);
    HeapVector lines{0, 0, 0, 0};
    f_00359570(gaddr(&lines), run, fbits(limit), 0, sp);
    drawlog::begin_text();
    draw_lines(r0, lines.begin, lines.end, r2, r3, font.obj, sp);
    drawlog::end_text(ref<WString>(r1).begin, ref<WString>(r1).end, current_state(r0).colour);
    free_lines(lines, sp);
    shared_release(font, sp);
    return ret(r0);
}

// One line anchored at a point (renderer2d, text, x, y; alignment on the stack).
GUEST_FN(f_00356d5c) {
    SharedPtr font;
    shared_copy(font, current_state(r0).font);
    if (!font.obj) {
        tr("render2d: text without a font");
        shared_release(font, sp);
        return ret(r0);
    }
    const u32 alignment = stack_arg(sp, 0);
    const u32 run = lo32(f_003553cc(r0, r1, font.obj, 0, sp));
    const float width = asf(lo32(f_00358e80(run, 0, 0, 0, sp)));
    Pen pen{r0, asf(lo32(f_00358b88(alignment, fbits(width), r2, 0, sp))),
            asf(lo32(f_00358bbc(alignment, font.obj, r3, 0, sp)))};
    begin_text(r0, font.obj, sp);
    drawlog::begin_text();
    const auto& glyphs = ref<HeapVector>(run);
    for (u32 p = glyphs.begin; p < glyphs.end; p += 4) f_00356858(gaddr(&pen), ref<u32>(p), 0, 0, sp);
    drawlog::end_text(ref<WString>(r1).begin, ref<WString>(r1).end, current_state(r0).colour);
    end_text(r0, sp);
    shared_release(font, sp);
    return ret(r0);
}
