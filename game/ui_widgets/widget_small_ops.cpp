// Short operations the widget classes and the screens built on them share: showing a widget's
// element, fades of element subtrees and of element sets, drawing an element that stays hidden,
// the named notification to the listener, the looks of a few classes, the language button's
// activation, the type tests of eight classes; the text block's text run; a panel's visible
// children, its content's text and word, and the image laid over a panel; the animated element
// group.
#include <cmath>

#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

// The named notification a widget sends its listener, and the text run's owning block.
GUEST_TABLE(vt_WidgetNotification, f_0006eb40);
GUEST_TABLE(vt_TextRunBlock, f_000c6dd8, f_000c7678, f_000c6e10);

namespace {

constexpr u32 kSlot = sizeof(ElementRef);
constexpr float kHiddenDrawHeight = 1.0f;  // what a hidden element's children are drawn with
constexpr u8 kFullAlpha = 255;
constexpr char16_t kTextArea[] = u"text_area";
constexpr char16_t kOverlayFade[] = u"overlay_fade";
constexpr char16_t kNumberFormatMark[] = u"number_format";  // the language button that also sets it
constexpr float kOverlayCentre = 0.5f;   // K1: the scaled box sits in the middle of the full width
constexpr float kOverlayAlpha = 255.0f;  // K2
constexpr u32 kOverlayBlend = 64;
constexpr float kGroupRate = 0.001f, kGroupCap = 1.0f;
constexpr u32 UI_ELEMENT_DRAW = 3, UI_ELEMENT_RECT = 12, UI_ELEMENT_DISPLAY_TEXT = 16;
constexpr u32 LAYOUT_FADE = 36, VISUAL_FADE = 112;
constexpr u32 PANEL_CONTENT = 124, PANEL_OFFSET_X = 156;
constexpr u32 ROW_CHILDREN = 96;
constexpr u32 TEXT_BLOCK_ELEMENT = 92, TEXT_BLOCK_RUN = 104;
constexpr u32 CONTENT_WORD = 108;
constexpr u32 OVERLAY_ELEMENT = 176, OVERLAY_IMAGE = 200;

template <typename T>
T& at(u32 obj, u32 off) {
    return ref<T>(obj + off);
}

void show(u32 widget, u32 offset, bool on) {
    if (const u32 e = at<u32>(widget, offset)) ref<UiElement>(e).visible = on ? 1 : 0;
}

uint64_t answers(u32 id, u32 own, std::initializer_list<u32> below) {
    if (id == own || id == WidgetTypeId::Root) return ret(1, id);
    for (u32 d : below)
        if (id == own - d) return ret(1, id);
    return ret(0, id);
}

bool widget_is(u32 w, u32 id, u32 sp) { return w && (lo32(vcall(w, WidgetSlot::IsA, id, 0, 0, sp)) & 0xFF); }

// The content of a panel when the panel is one and its content answers the class (a counted
// copy), else an empty pointer. Screens hand these operations other widgets too: those have no
// content to reach.
SharedPtr content_of(u32 panel, u32 type, u32 sp) {
    if (!widget_is(panel, screens::WidgetTypeId::Screen, sp)) return screens::empty_element(sp);
    const SharedPtr& held = at<SharedPtr>(panel, PANEL_CONTENT);
    if (!widget_is(held.obj, type, sp)) return screens::empty_element(sp);
    SharedPtr copy{};
    widgetshared::copy(copy, held);
    return copy;
}
void release_widget(SharedPtr& p, u32 sp) {
    widgetshared::release(gaddr(&p), WidgetSlot::DeletingDestructor, sp);
}

// The classes the panel operations expect as content: the text block answers only the root
// class, the rows and the word's holder likewise.
constexpr u32 kTextBlockClass = WidgetTypeId::Root;
constexpr u32 kRowClass = WidgetTypeId::Root;
constexpr u32 kWordHolderClass = WidgetTypeId::Root;

// Own ids of the eight classes with a parent and a grandparent of their own.
constexpr u32 kTypeA = 447102, kTypeB = 447203, kTypeC = 447301, kTypeD = 447402, kTypeE = 447503,
              kTypeF = 447601, kTypeG = 447704, kTypeH = 447804;

u32 first_visible(u32 panel, u32 row, u32 sp) {
    const u32 begin = at<u32>(row, ROW_CHILDREN), end = at<u32>(row, ROW_CHILDREN + 4);
    const u32 n = (end - begin) / kSlot;
    if (n == 0) return begin;
    const s32 wd = s32(lo32(f_000d7654(ref<u32>(begin), 0, 0, 0, sp)));
    s32 i = 0;
    if (wd != 0) i = s32(lo32(f_00035fec(u32(-at<s32>(panel, PANEL_OFFSET_X)), u32(wd), 0, 0, sp)));
    if (i < 0) i = 0;
    if (u32(i) > n - 1) i = s32(n - 1);
    return begin + u32(i) * kSlot;
}

}  // namespace

// ---- element visibility, fades, hidden drawing ----

// Fade of the bound element's whole subtree (widget, fade).
GUEST_FN(f_000dd0a8) {
    const u32 c = ref<WidgetBase>(r0).container.ptr.obj;
    if (c)
        if (const u32 layout = ref<UiContainer>(c).layout.ptr.obj) f_0031b770(layout, r1, 0, 0, sp);
    return ret(r0);
}

// Fade of every visual element among the references at +88 (widget, fade).
GUEST_FN(f_000df0f4) {
    for (u32 i = 0; i < (at<u32>(r0, 92) - at<u32>(r0, 88)) / kSlot; i++) {
        const u32 e = ref<u32>(at<u32>(r0, 88) + i * kSlot);
        if (e && uielem::is_a(e, UiType::Visual, sp)) ref<float>(e + VISUAL_FADE) = asf(r1);
    }
    return ret(r0);
}

// Draw of a widget whose element stays hidden (widget, a1, a2, x; stack: y, w, h).
GUEST_FN(f_000dca58) {
    const u32 c = ref<WidgetBase>(r0).container.ptr.obj;
    if (!c) return ret(r0);
    ref<UiElement>(c).visible = 1;
    if (const u32 layout = ref<UiContainer>(c).layout.ptr.obj)
        f_003198d8(
            layout, r1, r2, r3,
            StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1), fbits(kHiddenDrawHeight), kFullAlpha}).sp);
    ref<UiElement>(c).visible = 0;
    return ret(r0);
}

// The named notification (widget): code 1009 with a copy of the widget's name, to the listener
// when notifications are on.
GUEST_FN(f_000deeb8) {
    const WidgetBase& w = ref<WidgetBase>(r0);
    struct {
        u32 vtable;
        s32 code;
        WString name;
        u32 word;
    } record{gaddr(vt_WidgetNotification), UiEventKind::Named, {}, 0};
    screens::copy_wstring(record.name, w.name, sp);
    if (w.listener && w.notify)
        vcall(w.listener, WidgetSlot::HandleEvent, gaddr(&record), u32(s32(s8(w.notify))), 0, sp);
    f_0006eb40(gaddr(&record), 0, 0, 0, sp);
    return ret(r0);
}

// Activation of the language button (widget): the settings return to their defaults (the number
// format too when the button's element carries its mark), the application reloads its texts in
// the profile's language, the texts below the element are shown again and the widget is laid out
// anew in its parent rectangle.
GUEST_FN(f_000dcc20) {
    const u32 self = r0;
    SharedPtr mark = screens::find_in_widget(self, kNumberFormatMark, sp);
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    if (mark.obj)
        f_001be4ac(store, 0, 0, 0, sp);
    else
        f_001bd924(store, 0, 0, 0, sp);
    screens::release_element(mark, sp);
    f_00209eb4(lo32(f_00207ee8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    const WidgetBase& w = ref<WidgetBase>(self);
    if (const u32 c = w.container.ptr.obj)
        if (const u32 layout = ref<UiContainer>(c).layout.ptr.obj) f_0031c090(layout, 0, 0, 0, sp);
    vcall(self, WidgetSlot::SetRect, fbits(w.parent[0]), fbits(w.parent[1]), fbits(w.parent[2]),
          StackArgs(sp, {fbits(w.parent[3])}).sp);
    return ret(self);
}

// ---- looks of four classes ----

// The unlockable entry's button (button, passed on): its lock look from the unlock table entry.
GUEST_FN(f_000dbf28) {
    const u32 b = r0;
    for (u32 o : {300u, 336u, 252u, 264u}) show(b, o, false);
    for (u32 o : {204u, 216u}) show(b, o, true);
    for (u32 o : {240u, 288u, 228u, 276u}) show(b, o, false);
    if (const u32 entry = at<u32>(b, 348)) {
        if (!(lo32(f_00202fe0(entry, 0, 0, 0, sp)) & 0xFF))
            show(b, 228, true);
        else if (ref<u8>(entry + 36))
            show(b, 240, true);
    }
    return f_000db958(b, 1, r1, 0, sp);
}

// A widget with a flag byte (+340) choosing between two of its four elements.
GUEST_FN(f_000dcaec) {
    const bool flag = at<u8>(r0, 340) != 0;
    show(r0, 196, true);
    show(r0, 208, flag);
    show(r0, 220, !flag);
    show(r0, 232, true);
    return ret(r0);
}

// A widget with two looks chosen by mode (widget, mode): 1 the first, anything else the second.
GUEST_FN(f_000dcd98) {
    const bool one = r1 == 1;
    show(r0, 188, one);
    show(r0, 200, !one);
    show(r0, 212, one);
    show(r0, 224, !one);
    show(r0, 284, one);
    return ret(r0);
}

// ---- type tests ----

GUEST_FN(f_000df29c) { return answers(r1, kTypeA, {2, 55}); }
GUEST_FN(f_000df2e4) { return answers(r1, kTypeB, {3, 56}); }
GUEST_FN(f_000df32c) { return answers(r1, kTypeC, {1, 24}); }
GUEST_FN(f_000df374) { return answers(r1, kTypeD, {2, 25}); }
GUEST_FN(f_000df3bc) { return answers(r1, kTypeE, {3, 26}); }
GUEST_FN(f_000df404) { return answers(r1, kTypeF, {1, 54}); }
GUEST_FN(f_000e0734) { return answers(r1, kTypeG, {4, 57}); }
GUEST_FN(f_000e077c) { return answers(r1, kTypeH, {4, 27}); }

// ---- text block ----

// Sets the text (block, text): the element takes it, and a new text run shows the element's
// display text in the area element's rectangle.
GUEST_FN(f_000de360) {
    const u32 self = r0;
    const u32 element = at<u32>(self, TEXT_BLOCK_ELEMENT);
    if (!element) return ret(self);
    f_0032222c(element, r1, 0, 0, sp);
    SharedPtr font{};
    f_00315b5c(gaddr(&font), element, 0, 0, sp);
    SharedPtr area = screens::find_in_widget(self, kTextArea, sp);
    float rect[4] = {};
    f_000db7b8(gaddr(rect), self, gaddr(&area), 0, sp);
    screens::release_element(area, sp);
    WString display{};
    call_ind(ref<u32>(ref<u32>(element) + 4 * UI_ELEMENT_DISPLAY_TEXT), gaddr(&display), element, 0, 0, sp);
    const s32 box[4] = {arm_f2iz(rect[0]), arm_f2iz(rect[1]), arm_f2iz(rect[2]), arm_f2iz(rect[3])};
    const u32 run = screens::allocate_widget(80, sp);
    if (run) {
        s32 alignment[2] = {};
        f_00358688(gaddr(alignment), 1, 3, 0, sp);
        f_0033568c(run, gaddr(&font), gaddr(&display), gaddr(box), StackArgs(sp, {gaddr(alignment)}).sp);
    }
    SharedPtr held = widgetshared::make_owning(run, gaddr(vt_TextRunBlock), sp);
    SharedPtr& slot = at<SharedPtr>(self, TEXT_BLOCK_RUN);
    if (held.obj != slot.obj) {
        SharedPtr old = slot;
        slot = held;
        widgetshared::release(gaddr(&old), WidgetSlot::DeletingDestructor, sp);
    } else {
        widgetshared::release(gaddr(&held), WidgetSlot::DeletingDestructor, sp);
    }
    screens::free_wstring(display, sp);
    screens::release_element(font, sp);
    return ret(self);
}

// ---- panels ----

// First visible child of a panel's row content (panel) -> address of its slot.
GUEST_FN(f_000e0adc) {
    SharedPtr row = content_of(r0, kRowClass, sp);
    const u32 r = row.obj ? first_visible(r0, row.obj, sp) : 0;
    release_widget(row, sp);
    return ret(r);
}

// End of the visible children (panel) -> address one past the last visible slot: one child more
// than the window's width holds.
GUEST_FN(f_000e0c00) {
    SharedPtr row = content_of(r0, kRowClass, sp);
    if (!row.obj) {
        release_widget(row, sp);
        return ret(0);
    }
    const u32 first = first_visible(r0, row.obj, sp);
    const u32 begin = at<u32>(row.obj, ROW_CHILDREN), end = at<u32>(row.obj, ROW_CHILDREN + 4);
    const u32 n = (end - begin) / kSlot;
    u32 r = first;
    if (n != 0) {
        float window[4] = {};
        f_000da2c0(gaddr(window), r0, 0, 0, sp);
        const float wd = float(s32(lo32(f_000d7654(ref<u32>(begin), 0, 0, 0, sp))));
        const float q = std::ceil(window[2] / wd);
        s32 k = std::isnan(q) ? 1 : arm_f2iz(q) + 1;
        if (k < 0) k = 0;
        if (u32(k) > n) k = s32(n);
        for (s32 j = 0; j < k && r < end; j++) r += kSlot;
    }
    release_widget(row, sp);
    return ret(r);
}

// The text of a panel's text block content (panel, text), then the panel's scroll bars.
GUEST_FN(f_000de5a0) {
    SharedPtr block = content_of(r0, kTextBlockClass, sp);
    if (block.obj) {
        f_000de360(block.obj, r1, 0, 0, sp);
        f_000da6b8(r0, 0, 0, 0, sp);
    }
    release_widget(block, sp);
    return ret(r0);
}

// A word of the panel's content (panel, word).
GUEST_FN(f_000e0a1c) {
    SharedPtr holder = content_of(r0, kWordHolderClass, sp);
    if (holder.obj) at<u32>(holder.obj, CONTENT_WORD) = r1;
    release_widget(holder, sp);
    return ret(r0);
}

// Draw of the overlay panel (panel, renderer, argument, x; stack: y, w, h): the panel, then its
// image over the content with the fade of a named element.
GUEST_FN(f_000dd490) {
    const u32 self = r0, renderer = r1;
    f_000dbac4(self, r1, r2, r3, StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2)}).sp);
    const u32 image = at<u32>(self, OVERLAY_IMAGE);
    if (!image) return ret(self);
    const WidgetBase& b = ref<WidgetBase>(self);
    const float s = asf(lo32(f_0021b304(0, 0, 0, 0, sp)));
    float r[4] = {};
    if (const u32 e = at<u32>(self, OVERLAY_ELEMENT))
        call_ind(ref<u32>(ref<u32>(e) + 4 * UI_ELEMENT_RECT), gaddr(r), e, fbits(b.parent[0]),
                 fbits(b.parent[1]), StackArgs(sp, {fbits(b.parent[2] / s), fbits(b.parent[3])}).sp);
    const float x0 = r[0] + (b.parent[2] - b.parent[2] / s) * kOverlayCentre, y0 = r[1];
    const float x1 = x0 + r[2], y1 = r[1] + r[3];
    f_00354d28(renderer, 0, 0, 0, sp);
    f_00353c14(renderer, kOverlayBlend, 0, 0, sp);
    SharedPtr found = screens::find_in_widget(self, kOverlayFade, sp);
    SharedPtr box{};
    f_0006bd0c(gaddr(&box), gaddr(&found), 0, 0, sp);
    float fade = 0.0f;
    if (box.obj)
        if (const u32 layout = ref<UiContainer>(box.obj).layout.ptr.obj)
            fade = ref<float>(layout + LAYOUT_FADE);
    f_00353d90(renderer, (u32(arm_f2iz(fade * kOverlayAlpha)) << 24) | 0xFFFFFFu, 0, 0, sp);
    f_003570f0(renderer, self + OVERLAY_IMAGE, fbits(x0), fbits(y0),
               StackArgs(sp, {fbits(x1), fbits(y1)}).sp);
    f_00353c04(renderer, 0, 0, 0, sp);
    screens::release_element(box, sp);
    screens::release_element(found, sp);
    return ret(self);
}

// ---- animated element group ----

// Draw (group, a1, a2, x; stack: y, w, h): every element at its own position, full alpha.
GUEST_FN(f_000dc684) {
    for (u32 i = 0; i < (at<u32>(r0, 92) - at<u32>(r0, 88)) / kSlot; i++) {
        const u32 e = ref<u32>(at<u32>(r0, 88) + i * kSlot);
        const u32 x = ref<u32>(at<u32>(r0, 136) + 4 * i), y = ref<u32>(at<u32>(r0, 152) + 4 * i);
        if (e)
            call_ind(ref<u32>(ref<u32>(e) + 4 * UI_ELEMENT_DRAW), e, r1, r2, x,
                     StackArgs(sp, {y, stack_arg(sp, 1), stack_arg(sp, 2), kFullAlpha}).sp);
    }
    return ret(r0);
}

// HandleEvent (group, event, passed on) -> 0: a tick moves the group value and every element's
// animated value on.
GUEST_FN(f_000dc744) {
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    if (e.kind != UiEventKind::Tick) return ret(0);
    const float t = float(e.x);
    float g = at<float>(r0, 168) + t * kGroupRate;
    if (g > kGroupCap) g = kGroupCap;
    at<float>(r0, 168) = g;
    vcall(r0, WidgetSlot::PassedOn, fbits(g), r2, 0, sp);
    for (u32 i = 0; i < (at<u32>(r0, 92) - at<u32>(r0, 88)) / kSlot; i++) {
        float& v = ref<float>(at<u32>(r0, 104) + 4 * i);
        v += ref<float>(at<u32>(r0, 120) + 4 * i) * t;
        if (const u32 el = ref<u32>(at<u32>(r0, 88) + i * kSlot)) {
            ref<float>(el + 28) = v;
            ref<u8>(el + 40) = 1;
        }
    }
    return ret(0);
}
