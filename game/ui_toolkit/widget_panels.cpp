// The concrete widget classes on the widget base: the button and the button with built-in text,
// the box panel and the panel base that hold a layout strategy, the slider over the shared track;
// their tables, constructors, destructors, the panels' and slider's delegations, and the text
// button's measure and draw.
#include "game/core/kernel_types.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "game/ui_toolkit/widget_default_font.h"
#include "guest_data.h"
#include "protos.h"

// The text button's name: a click on it sends this name up the tree (the binding menu's title
// button goes back with it).
extern const char16_t kTextButtonName[] = u"back";

namespace {

const char16_t kTextButtonText[] = u"";
constexpr float TEXT_BUTTON_MARGIN = 20.0f;
constexpr float TEXT_BUTTON_ANGLE = 0.0f;
constexpr s32 TEXT_TOP_INSET = 5;
constexpr u32 FONT_LINE_SLOT = 12;
constexpr u32 ALIGN_CENTRE = 2;
// {fill colour, text colour} for a pressed button and for every other state.
constexpr u32 PRESSED_STYLE[2] = {0xFF4060A0u, 0xFFFFFFFFu};
constexpr u32 NORMAL_STYLE[2] = {0xFF203050u, 0xFFE0E0E0u};

constexpr u32 TRACK_MEASURE_SLOT = 1, TRACK_DRAW_SLOT = 2;
constexpr u32 STRATEGY_ARRANGE_SLOT = 2, STRATEGY_MEASURE_SLOT = 3;

UiButton& button(u32 a) { return ref<UiButton>(a); }

u32 to_unsigned(float f) {
    if (!(f > 0.0f)) return 0;
    if (f >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(f);
}

u64 build_panel(u32 panel, u32 strategy, u32 name, u32 vtable, u32 sp) {
    f_003479d4(panel, name, 0, 0, sp);
    auto& p = ref<UiPanelBase>(panel);
    p.widget.node.vtable = vtable;
    shared_copy(p.strategy.ptr, ref<SharedPtr>(strategy));
    p.strategy.unused = 0;
    return ret(panel);
}

}  // namespace

// Tables (slots of the node and widget family; 10 is the button's per-frame update).
GUEST_TABLE(vt_UiButton, f_00345258, f_003452c0, f_00347b1c, f_0030eaac, f_0034fe70, f_00288408, f_003340d8,
            f_00333380, f_00333144, f_00334440, f_00344e20, f_00344e78, f_00334248, f_00288408, f_00347788,
            f_00288408, f_003450ec, f_00344e18);
GUEST_TABLE(vt_UiTextButton, f_0037cc74, f_0037cd24, f_00347b1c, f_0030eaac, f_0034fe70, f_00288408,
            f_003340d8, f_00333380, f_0037cae8, f_00334440, f_00344e20, f_00344e78, f_00334248, f_0037caa0,
            f_00347788, f_00288408, f_003450ec, f_00344e18);
// Panels: measure and arrange go to the strategy.
GUEST_TABLE(vt_UiBoxPanel, f_00345b24, f_00345c0c, f_00347b1c, f_0030eaac, f_0034fe70, f_00288408, f_003340d8,
            f_00333380, f_00333144, f_00334440, f_00334a90, f_003330ec, f_00334248, f_00345af8, f_00347788,
            f_00345ad8);
GUEST_TABLE(vt_UiPanelBase, f_00345b24, f_00345c0c, f_00347b1c, f_0030eaac, f_0034fe70, f_00288408,
            f_003340d8, f_00333380, f_00333144, f_00334440, f_00334a90, f_003330ec, f_00334248, f_00345af8,
            f_00347788, f_00345ad8);
// Slider: draw and measure go to the track; value changes are reported in slot 16.
GUEST_TABLE(vt_UiSlider, f_00346cc4, f_00346d34, f_00347b1c, f_0030eaac, f_0034fe70, f_00288408, f_003340d8,
            f_00333380, f_003466b0, f_00334440, f_00334a90, f_003466d0, f_00334248, f_00346688, f_00347788,
            f_00288408, f_00346b44);

// ---- construction ----

// Button (button, name): idle, no pointer, no click callback.
GUEST_FN(f_003450ac) {
    f_003479d4(r0, r1, 0, 0, sp);
    auto& b = button(r0);
    b.widget.node.vtable = gaddr(vt_UiButton);
    b.shownState = b.requestedState = 0;
    b.capturedPointer = -1;
    b.click.manager = 0;
    return ret(r0);
}

// Text button (button): the fixed name and text.
GUEST_FN(f_0037cd40) {
    WString name;
    wstring_from(name, kTextButtonName, sp);
    f_003450ac(r0, gaddr(&name), 0, 0, sp);
    wstring_free(name, sp);
    auto& b = ref<UiTextButton>(r0);
    b.button.widget.node.vtable = gaddr(vt_UiTextButton);
    wstring_from(b.text, kTextButtonText, sp);
    return ret(r0);
}

// Box panel and panel base (panel, strategy SharedPtr, name).
GUEST_FN(f_00345b54) { return build_panel(r0, r1, r2, gaddr(vt_UiBoxPanel), sp); }
GUEST_FN(f_00345bb0) { return build_panel(r0, r1, r2, gaddr(vt_UiPanelBase), sp); }

// Slider (slider, name, minimum, maximum): over the shared track, no callback, no pointer.
GUEST_FN(f_00346ab8) {
    f_003479d4(r0, r1, 0, 0, sp);
    auto& s = ref<UiSlider>(r0);
    s.widget.node.vtable = gaddr(vt_UiSlider);
    s.minimum = asf(r2);
    s.maximum = asf(r3);
    s.value = s.minimum;
    f_00380f0c(r0 + offsetof(UiSlider, track), 0, 0, 0, sp);
    s.valueChanged.manager = 0;
    s.capturedPointer = -1;
    return ret(r0);
}

// ---- destruction ----

GUEST_FN(f_00345258) {
    auto& b = button(r0);
    b.widget.node.vtable = gaddr(vt_UiButton);
    callback_destroy(b.click, sp);
    return f_00310540(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003452c0) {
    f_00345258(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0037cc74) {
    auto& b = ref<UiTextButton>(r0);
    b.button.widget.node.vtable = gaddr(vt_UiTextButton);
    wstring_free(b.text, sp);
    return f_00345258(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0037cd24) {
    f_0037cc74(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00345b24) {
    auto& p = ref<UiPanelBase>(r0);
    p.widget.node.vtable = gaddr(vt_UiPanelBase);
    shared_release(p.strategy.ptr, sp);
    return f_00310540(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00345c0c) {
    f_00345b24(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00346630) {
    ref<UiWidget>(r0).node.vtable = gaddr(vt_UiScrollPanel);
    return f_00310540(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00346658) {
    f_00346630(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00346cc4) {
    auto& s = ref<UiSlider>(r0);
    s.widget.node.vtable = gaddr(vt_UiSlider);
    callback_destroy(s.valueChanged, sp);
    shared_release(s.track.ptr, sp);
    return f_00310540(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00346d34) {
    f_00346cc4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- delegation ----

// Arrange (panel, rectangle): the strategy's arrange.
GUEST_FN(f_00345ad8) {
    const u32 strategy = ref<UiPanelBase>(r0).strategy.ptr.obj;
    if (!strategy) return ret(0);
    return vcall(strategy, STRATEGY_ARRANGE_SLOT, r0, r1, 0, sp);
}
// Measure (panel, a): the strategy's measure.
GUEST_FN(f_00345af8) {
    const u32 strategy = ref<UiPanelBase>(r0).strategy.ptr.obj;
    if (!strategy) return ret(0);
    return vcall(strategy, STRATEGY_MEASURE_SLOT, r0, r1, 0, sp);
}
// The slider's measure (slider, a) and draw (slider, renderer): the track's.
GUEST_FN(f_00346688) { return vcall(ref<UiSlider>(r0).track.ptr.obj, TRACK_MEASURE_SLOT, r0, r1, 0, sp); }
GUEST_FN(f_003466b0) { return vcall(ref<UiSlider>(r0).track.ptr.obj, TRACK_DRAW_SLOT, r0, r1, 0, sp); }

// ---- text button ----

// Measure (button, a, b): the width of the default font's line plus a margin; stretches in height.
GUEST_FN(f_0037caa0) {
    auto& w = ref<UiWidget>(r0);
    const u32 font = default_ui_font(sp);
    const float line = font ? asf(lo32(vcall(font, FONT_LINE_SLOT, r1, r2, 0, sp))) : 0.0f;
    w.width.fixed = u16(to_unsigned(line + TEXT_BUTTON_MARGIN));
    w.height.stretch = 1;
    return ret(r0);
}

// Draw (button, renderer): the filled rectangle, then the text centred below the top edge.
GUEST_FN(f_0037cae8) {
    const auto& b = ref<UiTextButton>(r0);
    const UiWidget& w = b.button.widget;
    renderer_use_default_font(r1, sp);
    const u32* style = b.button.shownState == 1 ? PRESSED_STYLE : NORMAL_STYLE;
    f_00353d90(r1, style[0], 0, 0, sp);
    s32 rect[4] = {w.x, w.y, w.w, w.h};
    f_00357524(r1, gaddr(rect), 0, 0, sp);
    f_00353d90(r1, style[1], 0, 0, sp);
    f_00354d28(r1, 0, 0, 0, sp);
    f_00354530(r1, fbits(float(w.x + w.w / 2)), fbits(float(w.y + TEXT_TOP_INSET)), fbits(0.0f), sp);
    f_00354610(r1, fbits(TEXT_BUTTON_ANGLE), 0, 0, sp);
    u32 alignment[2];
    f_00358688(gaddr(alignment), ALIGN_CENTRE, ALIGN_CENTRE, 0, sp);
    f_00356d5c(r1, gaddr(&b.text), fbits(0.0f), fbits(0.0f), StackArgs(sp, {gaddr(alignment)}).sp);
    f_00353c04(r1, 0, 0, 0, sp);
    return ret(r0);
}
