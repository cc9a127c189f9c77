// The slider track (one process-wide object that turns a touch point into a slider value, sizes
// the slider and draws it as a vertical track with a thumb) and the widget style (colours, a text
// margin and a font made on first use) with the styled text buttons and panels it makes. Also the
// component-wise addition of 16-bit pairs and the assignment of one shared pointer to another.
//
// A slider whose track has no travel (height not above the thumb) or whose range is empty gives
// its minimum and draws its thumb at the top, without dividing by zero.
#include "game/render/renderer2d_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

constexpr u32 TEXT_BUTTON_SIZE = 144, STYLED_PANEL_SIZE = 108;
constexpr float kTopFraction = 1.0f;    // U: the top of the track gives the maximum
constexpr float kThumbFraction = 1.0f;  // U2
constexpr float kStyleFontSize = 18.0f;
constexpr u32 FONT_MEASURE = 9;
const char16_t kTextAllocatorName[] = u"button_text";

struct UiSliderTrack {
    u32 vtable;
    u32 trackColour;
    u32 thumbColour;
    SharedSlot spare;  // +12
    s32 thumbWidth;    // +24
    s32 thumbLength;   // +28
};
static_assert(offsetof(UiSliderTrack, spare) == 12 && offsetof(UiSliderTrack, thumbWidth) == 24 &&
              sizeof(UiSliderTrack) == 32);

struct UiWidgetStyle {
    u32 vtable;
    SharedSlot font;                                   // +4
    s32 margin;                                        // +16
    u32 text, background, frame;                       // +20 normal
    u32 pressedText, pressedBackground, pressedFrame;  // +32 pressed
    u32 panel;                                         // +44
};
static_assert(offsetof(UiWidgetStyle, margin) == 16 && offsetof(UiWidgetStyle, pressedText) == 32 &&
              offsetof(UiWidgetStyle, panel) == 44 && sizeof(UiWidgetStyle) == 48);

struct UiStyledButton {
    UiButton button;
    u32 style;     // +120 not owned
    WString text;  // +124
};
static_assert(offsetof(UiStyledButton, style) == 120 && offsetof(UiStyledButton, text) == 124 &&
              sizeof(UiStyledButton) == TEXT_BUTTON_SIZE);

// The library's colour words the track and the style start from.
u32 g_track_colour = 0xFF606060u, g_thumb_colour = 0xFFE0E0E0u;
u32 g_style_text = 0xFFFFFFFFu, g_style_background = 0xFF303030u, g_style_frame = 0xFF808080u;
constexpr u32 kPressedBackground = 0xFFC8FFFFu;
constexpr u32 kPanelColour = 0xC0202020u;

u32 g_track_guard = 0;
UiSliderTrack g_track;

UiWidget& widget(u32 a) { return ref<UiWidget>(a); }

void fill_rect(u32 renderer, s32 x, s32 y, s32 w, s32 h, u32 sp) {
    const s32 rect[4] = {x, y, w, h};
    f_00357524(renderer, gaddr(rect), 0, 0, sp);
}
void frame_rect(u32 renderer, s32 x, s32 y, s32 w, s32 h, u32 sp) {
    const s32 rect[4] = {x, y, w, h};
    f_003574c8(renderer, gaddr(rect), 0, 0, sp);
}

// The style's font, made at the widget size on first use.
void ensure_font(UiWidgetStyle& s, u32 sp) {
    if (s.font.ptr.obj) return;
    SharedPtr made{0, 0};
    f_00372860(gaddr(&made), fbits(kStyleFontSize), 0, 0, sp);
    assign_shared(s.font.ptr, made, sp);
    shared_release(made, sp);
}

}  // namespace

extern u32 vt_UiSliderTrack[];
extern u32 vt_UiSliderTrackBlock[];
extern u32 vt_UiWidgetStyle[];
extern u32 vt_UiStyledButton[];
extern u32 vt_UiStyledPanel[];
// Track: value from point, measure, draw; destructor and deleting form.
GUEST_TABLE(vt_UiSliderTrack, f_00380c2c, f_00380c88, f_00380cf8, f_00380cd0, f_00380e08);
// The static track's blocks do not own it.
GUEST_TABLE(vt_UiSliderTrackBlock, f_00380cac, f_00380cbc, f_00380cb0);
// Style: destructor, deleting form, text button and panel factories.
GUEST_TABLE(vt_UiWidgetStyle, f_003808c0, f_00380ab8, f_003809d4, f_003808e8);
// The styled widgets: the widget base's operations with their own destructors, draw (slot 8) and,
// for the button, measure (slot 13) and click (slot 16); the panel measures and arranges through
// its layout strategy.
GUEST_TABLE(vt_UiStyledButton, f_0038bbc0, f_0038bc70, f_00347b1c, f_0034fe70, f_0034fe70, f_00288408,
            f_003340d8, f_00333380, f_0038b9b0, f_00334440, f_00334a90, f_003330ec, f_00334248, f_0038bc8c,
            f_00347788, f_00288408, f_003450ec, f_00288408);
GUEST_TABLE(vt_UiStyledPanel, f_0038be18, f_0038bedc, f_00347b1c, f_0034fe70, f_0034fe70, f_00288408,
            f_003340d8, f_00333380, f_0038be54, f_00334440, f_00334a90, f_003330ec, f_00334248, f_00345af8,
            f_00347788, f_00345ad8);

// ---- slider track ----

GUEST_FN(f_00380e38) {
    auto& t = ref<UiSliderTrack>(r0);
    t.vtable = gaddr(vt_UiSliderTrack);
    t.trackColour = g_track_colour;
    t.thumbColour = g_thumb_colour;
    t.spare.ptr = empty_shared(sp);
    t.thumbWidth = 40;
    t.thumbLength = 30;
    return ret(r0);
}
GUEST_FN(f_00380cd0) {
    ref<UiSliderTrack>(r0).vtable = gaddr(vt_UiSliderTrack);
    shared_release(ref<UiSliderTrack>(r0).spare.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_00380e08) {
    f_00380cd0(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// The process-wide track (result slot): a fresh block around the one static track.
GUEST_FN(f_00380f0c) {
    if (!(g_track_guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g_track_guard), 0, 0, 0, sp))) {
        f_00380e38(gaddr(&g_track), 0, 0, 0, sp);
        imp___cxa_guard_release(gaddr(&g_track_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g_track), vt_UiSliderTrack[3], 0, 0, sp);
    }
    ref<SharedPtr>(r0) = owning_shared(gaddr(&g_track), sp, gaddr(vt_UiSliderTrackBlock));
    return ret(r0);
}

// Value from a point (track, slider, x, y): the top of the track gives the maximum.
GUEST_FN(f_00380c2c) {
    const auto& t = ref<UiSliderTrack>(r0);
    const auto& s = ref<UiSlider>(r1);
    const s32 e = s32(r3) - t.thumbLength / 2 - s.widget.y;
    const s32 d = s.widget.h - t.thumbLength;
    const float range = s.maximum - s.minimum;
    if (d <= 0 || !(range != 0.0f)) return retf(s.minimum);
    return retf(s.minimum + range * (kTopFraction - float(e) / float(d)));
}

// Measure (track, slider): width (thumb width, no stretch), height (thumb length, stretch 1).
GUEST_FN(f_00380c88) {
    const auto& t = ref<UiSliderTrack>(r0);
    auto& w = widget(r1);
    w.width = {u16(t.thumbWidth), 0};
    w.height = {u16(t.thumbLength), 1};
    return ret(r0);
}

// Draw (track, slider, renderer): the track line, then the thumb filled and framed.
GUEST_FN(f_00380cf8) {
    const auto& t = ref<UiSliderTrack>(r0);
    const auto& s = ref<UiSlider>(r1);
    const u32 renderer = r2;
    const UiWidget& w = s.widget;
    f_00353d90(renderer, t.trackColour, 0, 0, sp);
    const float mid = float(w.x + w.w / 2);
    f_003573ec(renderer, fbits(mid), fbits(float(w.y)), fbits(mid),
               StackArgs(sp, {fbits(float(w.y + w.h))}).sp);
    const float range = s.maximum - s.minimum;
    const float f = range != 0.0f ? (s.value - s.minimum) / range : 0.0f;
    const s32 travel = w.h - t.thumbLength > 0 ? w.h - t.thumbLength : 0;
    const float c = float(travel) * (kThumbFraction - f) + float(w.y) + float(t.thumbLength / 2);
    const s32 centre = arm_f2iz(c);
    fill_rect(renderer, w.x, centre - t.thumbLength / 2, t.thumbWidth, t.thumbLength, sp);
    f_00353d90(renderer, t.thumbColour, 0, 0, sp);
    frame_rect(renderer, w.x, centre - t.thumbLength / 2, t.thumbWidth, t.thumbLength, sp);
    return ret(r0);
}

// ---- widget style ----

GUEST_FN(f_00380ae8) {
    auto& s = ref<UiWidgetStyle>(r0);
    s.vtable = gaddr(vt_UiWidgetStyle);
    s.font.ptr = empty_shared(sp);
    s.margin = 32;
    s.text = g_style_text;
    s.background = g_style_background;
    s.frame = g_style_frame;
    s.pressedText = g_style_frame;
    s.pressedBackground = kPressedBackground;
    s.pressedFrame = g_style_frame;
    s.panel = kPanelColour;
    return ret(r0);
}
GUEST_FN(f_003808c0) {
    ref<UiWidgetStyle>(r0).vtable = gaddr(vt_UiWidgetStyle);
    shared_release(ref<UiWidgetStyle>(r0).font.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_00380ab8) {
    f_003808c0(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Factories (result slot, style, name) and (result slot, style, strategy, name).
GUEST_FN(f_003809d4) {
    u32 b = allocate(TEXT_BUTTON_SIZE, sp);
    if (b) b = lo32(f_0038bd94(b, r1, r2, 0, sp));
    ref<SharedPtr>(r0) = owning_shared(b, sp, gaddr(vt_UiOwningBlock));
    return ret(r0);
}
GUEST_FN(f_003808e8) {
    u32 p = allocate(STYLED_PANEL_SIZE, sp);
    if (p) p = lo32(f_0038bea4(p, r1, r2, r3, sp));
    ref<SharedPtr>(r0) = owning_shared(p, sp, gaddr(vt_UiOwningBlock));
    return ret(r0);
}

// ---- styled text button ----

// Constructor (button, style, name): a button with the name whose text is its name.
GUEST_FN(f_0038bd94) {
    f_003450ac(r0, r2, 0, 0, sp);
    auto& b = ref<UiStyledButton>(r0);
    b.button.widget.node.vtable = gaddr(vt_UiStyledButton);
    b.style = r1;
    f_00348210(gaddr(&b.text.alloc), gaddr(kTextAllocatorName), 0, 0, sp);
    b.text.begin = b.text.end = wstring_empty_addr();
    b.text.cap_end = b.text.begin + 2;
    wstring_assign(b.text, b.button.widget.name, sp);
    return ret(r0);
}
GUEST_FN(f_0038bbc0) {
    auto& b = ref<UiStyledButton>(r0);
    b.button.widget.node.vtable = gaddr(vt_UiStyledButton);
    wstring_free(b.text, sp);
    return f_00345258(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0038bc70) {
    f_0038bbc0(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Draw (button, renderer): background and frame in the normal or pressed colours, the text
// centred in the rectangle with the style's font.
GUEST_FN(f_0038b9b0) {
    auto& b = ref<UiStyledButton>(r0);
    auto& s = ref<UiWidgetStyle>(b.style);
    ensure_font(s, sp);
    assign_shared(ref<Renderer2DState>(top_state(r1)).font, s.font.ptr, sp);
    const bool pressed = b.button.shownState == 1;
    const UiWidget& w = b.button.widget;
    f_00353d90(r1, pressed ? s.pressedBackground : s.background, 0, 0, sp);
    fill_rect(r1, w.x, w.y, w.w, w.h, sp);
    f_00353d90(r1, pressed ? s.pressedFrame : s.frame, 0, 0, sp);
    frame_rect(r1, w.x, w.y, w.w, w.h, sp);
    f_00353d90(r1, pressed ? s.pressedText : s.text, 0, 0, sp);
    const TextAlignment centred{1, 2};
    f_00356d5c(r1, gaddr(&b.text), fbits(float(w.x + w.w / 2)), fbits(float(w.y + w.h / 2)),
               StackArgs(sp, {gaddr(&centred)}).sp);
    return ret(r0);
}

// Measure (button): the text's extent plus the margin in both directions.
GUEST_FN(f_0038bc8c) {
    auto& b = ref<UiStyledButton>(r0);
    auto& s = ref<UiWidgetStyle>(b.style);
    ensure_font(s, sp);
    float box[4] = {0, 0, 0, 0};
    if (s.font.ptr.obj)
        call_ind(slot_of(s.font.ptr.obj, FONT_MEASURE), gaddr(box), s.font.ptr.obj, gaddr(&b.text), 0, sp);
    b.button.widget.width.fixed = u16(arm_f2iz(box[2]) + s.margin);
    b.button.widget.height.fixed = u16(s.margin + arm_f2iz(box[3]));
    return ret(r0);
}

// ---- styled panel ----

// Constructor (panel, style, strategy pointer, name).
GUEST_FN(f_0038bea4) {
    f_00345bb0(r0, r2, r3, 0, sp);
    ref<u32>(r0 + 104) = r1;
    ref<u32>(r0) = gaddr(vt_UiStyledPanel);
    return ret(r0);
}
GUEST_FN(f_0038be18) {
    ref<u32>(r0) = gaddr(vt_UiStyledPanel);
    return f_00345b24(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0038bedc) {
    f_0038be18(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Draw (panel, renderer): the panel colour over its rectangle, then the children.
GUEST_FN(f_0038be54) {
    const auto& w = widget(r0);
    const u32 style = ref<u32>(r0 + 104);
    f_00353d90(r1, ref<UiWidgetStyle>(style).panel, 0, 0, sp);
    fill_rect(r1, w.x, w.y, w.w, w.h, sp);
    f_00333144(r0, r1, 0, 0, sp);
    return ret(r0);
}

// ---- small operations ----

// Component-wise addition of two 16-bit pairs (a, b), wrapping.
GUEST_FN(f_00380bec) {
    const u32 lo = (r0 + r1) & 0xFFFF, hi = ((r0 >> 16) + (r1 >> 16)) & 0xFFFF;
    return ret(lo | (hi << 16));
}

// Assignment of one shared pointer to another (destination, source).
GUEST_FN(f_0038b940) {
    assign_shared(ref<SharedPtr>(r0), ref<SharedPtr>(r1), sp);
    return ret(r0);
}
