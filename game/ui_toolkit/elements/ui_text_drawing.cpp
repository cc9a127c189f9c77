// Text drawing of the text element classes: the display text (refetched from the class's source
// text and case-mapped while the element is dirty), its measure, one line at a point or a boxed
// text with the style's drop shadow, and the draw pass with its three scrolling behaviours (a
// looping marquee, a scroll out to the left, a scroll upward).
#include "game/render/renderer2d_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

constexpr u32 FONT_MEASURE = 9;
constexpr u32 FONT_HEIGHT = 12;

// The element's style (0 without a UI manager).
u32 style_of(u32 e, u32 sp) {
    const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp));
    if (!manager) return 0;
    return lo32(f_0031caf4(manager, e + offsetof(UiTextBase, styleName), 0, 0, sp));
}

// Width of a text with a font: the third word of the font's measure.
float measure_width(u32 font, const WString& t, u32 sp) {
    float box[4] = {0, 0, 0, 0};
    WString copy;
    wstring_copy(copy, t, sp);
    call_ind(slot_of(font, FONT_MEASURE), gaddr(box), font, gaddr(&copy), 0, sp);
    wstring_free(copy, sp);
    return box[2];
}

TextAlignment alignment_of(const UiTextBase& t) { return {t.hAlign, t.vAlign}; }

void push_clip(u32 renderer, float left, float top, float w, float h, u32 sp) {
    const float rect[4] = {left, top, w, h};
    f_00354040(renderer, gaddr(rect), 0, 0, sp);
}
void pop_clip(u32 renderer, u32 sp) {
    f_00315d14(top_state(renderer) + offsetof(Renderer2DState, filter), 0, 0, 0, sp);
}

void line(u32 e, u32 renderer, u32 text, float x, float y, u32 sp) {
    f_00316378(e, renderer, text, fbits(x), StackArgs(sp, {fbits(y)}).sp);
}
void boxed(u32 e, u32 renderer, u32 text, float x, float y, float w, float h, u32 sp) {
    f_00315bb0(e, renderer, text, fbits(x), StackArgs(sp, {fbits(y), fbits(w), fbits(h)}).sp);
}

// The text in its box with the scrolling of the element's mode (step 8 of the draw pass).
void draw_box(u32 e, u32 renderer, u32 style, float left, float top, float right, float bottom, u32 sp) {
    auto& t = text(e);
    const float width = right - left, height = bottom - top;
    const u32 display = e + offsetof(UiTextBase, display);
    const u32 font = ref<UiTextStyle>(style).font.ptr.obj;
    if (t.restarted) {
        t.restarted = 0;
        switch (t.scrollMode) {
            case SCROLL_STILL:
                break;
            case SCROLL_MARQUEE:
            case SCROLL_OUT_LEFT:
                t.extent = measure_width(font, t.display, sp);
                break;
            case SCROLL_UP: {
                const u32 run = lo32(f_003553cc(renderer, display, font, 0, sp));
                HeapVector lines{0, 0, 0, 0};
                f_00359418(gaddr(&lines), run, fbits(width), 0, sp);
                t.extent = asf(lo32(f_00358e14(gaddr(&lines), 0, 0, 0, sp)));
                for (u32 l = lines.begin; l < lines.end; l += sizeof(TextLine))
                    r2d::vec_free(ref<TextLine>(l).glyphs, sp);
                r2d::vec_free(lines, sp);
                ui_log_channel(sp);
                break;
            }
            default:
                return;
        }
    }
    switch (t.scrollMode) {
        case SCROLL_STILL: {
            const auto& x = el(e);
            install_clip(renderer, x.clip.ptr, sp);
            boxed(e, renderer, display, left, top, width, height, sp);
            if (x.crop || x.clip.ptr.obj) pop_clip(renderer, sp);
            break;
        }
        case SCROLL_MARQUEE: {
            const float gap = t.extent + uidata::kMarqueeGap;
            if (gap < width) {
                t.hAlign = 1;
                boxed(e, renderer, display, left, top, width, height, sp);
                break;
            }
            t.vAlign = 2;
            t.hAlign = 0;
            const float period = uidata::kMarqueePeriod * width + gap;
            push_clip(renderer, left, top, width, height, sp);
            const float y = top + uidata::kLineCentre * height;
            line(e, renderer, display, left + t.scrollOffset * period, y, sp);
            line(e, renderer, display, left + (t.scrollOffset + uidata::kSecondCopy) * period, y, sp);
            pop_clip(renderer, sp);
            break;
        }
        case SCROLL_OUT_LEFT: {
            const float x = t.scrollOffset * width;
            if (x < -t.extent) t.scrollMode = SCROLL_OUT_LEFT_DONE;
            t.vAlign = 2;
            t.hAlign = 0;
            push_clip(renderer, left, top, width, height, sp);
            line(e, renderer, display, left + x, top + uidata::kLineCentre * height, sp);
            pop_clip(renderer, sp);
            break;
        }
        case SCROLL_UP: {
            const float y = t.scrollOffset * height;
            if (y < -t.extent) {
                t.scrollMode = SCROLL_UP_DONE;
                ui_log_channel(sp);
            }
            push_clip(renderer, left, top, width, height, sp);
            boxed(e, renderer, display, left, top + y, width, height - y, sp);
            pop_clip(renderer, sp);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Display text (element): refreshed from the source text while dirty; its address.
GUEST_FN(f_003161c0) {
    auto& t = text(r0);
    if (t.dirty) {
        WString source{};
        call_ind(slot_of(r0, UiElementSlot::SourceText), gaddr(&source), r0, 0, 0, sp);
        wstring_assign(t.display, source, sp);
        wstring_free(source, sp);
        f_003160e8(r0, r0 + offsetof(UiTextBase, display), 0, 0, sp);
        t.dirty = 0;
    }
    return ret(r0 + offsetof(UiTextBase, display));
}

// Text case (element, WString converted in place): the element's code, else its style's; 3 maps
// through one case table, 2 through the other, other codes leave the text.
GUEST_FN(f_003160e8) {
    s32 code = text(r0).caseCode;
    if (code == 0) {
        const u32 style = style_of(r0, sp);
        code = style ? ref<UiTextStyle>(style).caseCode : 0;
    }
    if (code != 2 && code != 3) return ret(r0);
    WString mapped{};
    const u32 case_object = lo32(f_00373780(0, 0, 0, 0, sp));
    if (code == 3)
        f_00373190(gaddr(&mapped), case_object, r1, 0, sp);
    else
        f_0037321c(gaddr(&mapped), case_object, r1, 0, sp);
    wstring_assign(ref<WString>(r1), mapped, sp);
    wstring_free(mapped, sp);
    return ret(r0);
}

// Measure of the display text (result record, element) through the style's font; a style
// without a font measures nothing.
GUEST_FN(f_00316258) {
    auto* out = ptr<float>(r0);
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const u32 style = style_of(r1, sp);
    f_003161c0(r1, 0, 0, 0, sp);
    if (!style || !ref<UiTextStyle>(style).font.ptr.obj) return ret(r0);
    const u32 font = ref<UiTextStyle>(style).font.ptr.obj;
    const WString& d = text(r1).display;
    WString copy;
    wstring_copy(copy, d, sp);
    call_ind(slot_of(font, FONT_MEASURE), r0, font, gaddr(&copy), 0, sp);
    wstring_free(copy, sp);
    return ret(r0);
}

// Draw in a box (element, renderer, text, x; stack: y, width, height): the shadow (alpha times
// the element's opacity) offset by the style's shadow offset, then the text in the drawing colour.
GUEST_FN(f_00315bb0) {
    ui_log_channel(sp);
    const u32 style = style_of(r0, sp);
    if (!style) return ret(r0);
    const auto& s = ref<UiTextStyle>(style);
    const auto& v = vis(r0);
    const float x = asf(r3), y = asf(stack_arg(sp, 0)), w = asf(stack_arg(sp, 1)), h = asf(stack_arg(sp, 2));
    const TextAlignment align = alignment_of(text(r0));
    if (s.shadow) {
        const u32 a = to_unsigned(float(s.shadowColour >> 24) * v.opacity);
        f_00353d90(r1, (s.shadowColour & 0xFFFFFF) | (a << 24), 0, 0, sp);
        const TextRect box{arm_f2iz(x + s.shadowX), arm_f2iz(y + s.shadowY), arm_f2iz(w), arm_f2iz(h)};
        f_00356b40(r1, r2, gaddr(&box), gaddr(&align), sp);
    }
    f_00353d90(r1, lo32(f_0031567c(r0, 0, 0, 0, sp)), 0, 0, sp);
    const TextRect box{arm_f2iz(x), arm_f2iz(y), arm_f2iz(w), arm_f2iz(h)};
    f_00356b40(r1, r2, gaddr(&box), gaddr(&align), sp);
    return ret(r0);
}

// Draw one line (element, renderer, text, x; stack: y): the shadow (its alpha scaled by the
// drawing alpha and the opacity), the text, and the box of the text as last drawn.
GUEST_FN(f_00316378) {
    ui_log_channel(sp);
    const u32 style = style_of(r0, sp);
    if (!style) return ret(r0);
    const auto& s = ref<UiTextStyle>(style);
    auto& t = text(r0);
    const float x = asf(r3), y = asf(stack_arg(sp, 0));
    const TextAlignment align = alignment_of(t);
    const u32 colour = lo32(f_0031567c(r0, 0, 0, 0, sp));
    if (s.shadow) {
        const u32 a = to_unsigned(float(colour >> 24) * float(s.shadowColour >> 24) * t.visual.opacity /
                                  uidata::kShadowAlphaDivisor);
        f_00353d90(r1, (s.shadowColour & 0xFFFFFF) | (a << 24), 0, 0, sp);
        f_00356d5c(r1, r2, fbits(x + s.shadowX), fbits(y + s.shadowY), StackArgs(sp, {gaddr(&align)}).sp);
    }
    f_00353d90(r1, colour, 0, 0, sp);
    f_00356d5c(r1, r2, fbits(x), fbits(y), StackArgs(sp, {gaddr(&align)}).sp);
    const WString& drawn = ref<WString>(r2);
    if (drawn.begin == drawn.end) {
        f_00316258(gaddr(t.lastBox), r0, 0, 0, sp);
        return ret(r0);
    }
    const u32 font = ref<Renderer2DState>(top_state(r1)).font.obj;
    if (!font) return ret(r0);
    const u32 run = lo32(f_003553cc(r1, r2, font, 0, sp));
    t.lastBox[2] = asf(lo32(f_00358e80(run, 0, 0, 0, sp)));
    t.lastBox[3] = asf(lo32(vcall(font, FONT_HEIGHT, 0, 0, 0, sp)));
    t.lastBox[0] = asf(lo32(f_00358b88(gaddr(&align), fbits(t.lastBox[2]), fbits(x), 0, sp)));
    t.lastBox[1] = asf(lo32(f_00358bbc(gaddr(&align), font, fbits(y), 0, sp)));
    return ret(r0);
}

// Draw pass (element, renderer, pass-through word, x; stack: y, width, height, pass mask).
GUEST_FN(f_00316584) {
    if (!(stack_arg(sp, 3) & UI_PASS_TEXT)) return ret(r0);
    const float px = asf(r3), py = asf(stack_arg(sp, 0)), pw = asf(stack_arg(sp, 1)),
                ph = asf(stack_arg(sp, 2));
    const u32 display = lo32(f_003161c0(r0, 0, 0, 0, sp));
    if (ref<WString>(display).begin == ref<WString>(display).end) return ret(r0);
    const u32 style = style_of(r0, sp);
    if (!style) return ret(r0);
    const u32 renderer = r1;
    const auto& e = el(r0);
    f_00355924(renderer, 0, 0, 0, sp);
    const SharedPtr& font = ref<UiTextStyle>(style).font.ptr;
    if (font.obj && point_count(e) >= 1) {
        assign_shared(ref<Renderer2DState>(top_state(renderer)).font, font, sp);
        const float left = int_corner(point_x(point(e, 0), px, pw));
        const float top = int_corner(point_y(point(e, 0), py, ph));
        f_00354d28(renderer, 0, 0, 0, sp);
        if (e.transform) {
            f_00354530(renderer, fbits(left), fbits(top), fbits(0.0f), sp);
            f_003545a0(renderer, fbits(e.scaleX), fbits(e.scaleY), fbits(1.0f), sp);
            f_00354610(renderer, fbits(e.rotation), 0, 0, sp);
            f_00354530(renderer, fbits(-left), fbits(-top), fbits(0.0f), sp);
        }
        if (lo32(vcall(r0, UiElementSlot::OnePoint, 0, 0, 0, sp)) & 0xFF) {
            line(r0, renderer, display, left, top, sp);
        } else if (lo32(vcall(r0, UiElementSlot::TwoPoints, 0, 0, 0, sp)) & 0xFF) {
            const float right = int_corner(point_x(point(e, 1), px, pw));
            const float bottom = int_corner(point_y(point(e, 1), py, ph));
            draw_box(r0, renderer, style, left, top, right, bottom, sp);
        }
        f_00353c04(renderer, 0, 0, 0, sp);
    }
    f_00354e68(renderer, 0, 0, 0, sp);
    return ret(r0);
}
