// The screen base that the screen factory builds (one named child, up to two fill bars, a hosted
// sub-widget), the text host screen, the fill bar, the hosted text widget, the two-button panel
// base and the label widget.
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace screens;

namespace {

void empty_slot(SharedSlot& slot, u32 sp) { empty_widget_slot(slot, sp); }

// The search of a name inside the first child of a widget: `outer` cast to a container.
SharedPtr find_inside(const WidgetBase& w, const SharedSlot& outer, const char16_t* name, u32 sp) {
    SharedPtr box{0, 0};
    f_0006bd0c(gaddr(&box), gaddr(&outer.ptr), 0, 0, sp);
    SharedPtr found{0, 0};
    if (box.obj)
        found = find_below(box.obj, name, sp);
    else {
        note_missing(w.name, name);
        found = empty_element(sp);
    }
    release_element(box, sp);
    return found;
}

// A checked cast of a named descendant to a text element.
SharedPtr find_text(u32 widget, const char16_t* name, u32 sp) {
    SharedPtr found = find_in_widget(widget, name, sp);
    SharedPtr text{0, 0};
    f_0006b8fc(gaddr(&text), gaddr(&found), 0, 0, sp);
    release_element(found, sp);
    return text;
}

// One fill bar for a found child: built with the screen's own element chain, owned by the slot.
void make_bar(u32 screen, SharedSlot& slot, const char16_t* bar_name, SharedPtr& child, u32 sp) {
    WString name = make_wstring(bar_name, sp);
    const u32 bar = allocate_widget(sizeof(FillBarWidget), sp);
    if (bar) {
        const u32 chain = screen + offsetof(WidgetBase, chain);
        f_000e7138(bar, gaddr(&name), chain, gaddr(&child), StackArgs(sp, {screen}).sp);
    }
    SharedPtr held{0, 0};
    f_000dde64(gaddr(&held), bar, 0, 0, sp);
    f_000d8fd0(gaddr(&slot.ptr), gaddr(&held), 0, 0, sp);
    shared_release(held, sp);
    free_wstring(name, sp);
}

}  // namespace

// ScreenWidget constructor (storage, name, ancestors or null, bound element).
GUEST_FN(f_000e993c) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    auto& s = ref<ScreenWidget>(r0);
    s.base.vtable = gaddr(vt_ScreenWidget);
    empty_slot(s.element, sp);
    f_000dd82c(gaddr(&s.bars[0].ptr), 0, 0, 0, sp);
    f_000dd82c(gaddr(&s.bars[1].ptr), 0, 0, 0, sp);
    s.hosted.ptr = empty_element(sp);
    s.value144 = s.value140 = kScreenValueInit;
    s.byte174 = 255;
    s.index148 = s.index152 = -1;
    s.flag175 = 0;
    s.flag136 = 0;
    for (u32& w : s.words156) w = 0;
    s.byte172 = s.byte173 = 0;
    bind_named(r0, s.element, WidgetNames::kScreenElement, sp);

    const char16_t* const children[2] = {WidgetNames::kScreenBar1, WidgetNames::kScreenBar2};
    const char16_t* const bars[2] = {WidgetNames::kBarWidget1, WidgetNames::kBarWidget2};
    for (u32 i = 0; i < 2; ++i) {
        SharedPtr child = find_in_widget(r0, children[i], sp);
        if (child.obj) make_bar(r0, s.bars[i], bars[i], child, sp);
        release_element(child, sp);
    }
    return ret(r0);
}

// TextHostScreen constructor: a screen hosting one hidden text widget that knows the screen.
GUEST_FN(f_000e9d74) {
    f_000e993c(r0, r1, r2, r3, sp);
    auto& s = ref<ScreenWidget>(r0);
    s.base.vtable = gaddr(vt_TextHostScreen);
    SharedPtr host = find_in_widget(r0, WidgetNames::kTextHostElement, sp);
    WString name = make_wstring(WidgetNames::kHostedTextWidget, sp);
    const u32 widget = allocate_widget(sizeof(HostedTextWidget), sp);
    if (widget) f_000e6d40(widget, gaddr(&name), r2, gaddr(&host), StackArgs(sp, {r0}).sp);
    SharedPtr held = own_widget(widget, sp);
    SharedPtr old = s.hosted.ptr;
    s.hosted.ptr = held;
    shared_release(old, sp);
    free_wstring(name, sp);
    release_element(host, sp);
    return ret(r0);
}

// FillBarWidget constructor (storage, name, ancestors, bound element; owner on the stack).
GUEST_FN(f_000e7138) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    auto& f = ref<FillBarWidget>(r0);
    f.owner = ref<u32>(sp);
    f.base.vtable = gaddr(vt_FillBarWidget);
    empty_slot(f.bar, sp);
    empty_slot(f.fill, sp);
    f.b = kFillBarFactor;
    f.t = kFillBarValue;
    f.a = kFillBarFactor;
    bind_named(r0, f.bar, WidgetNames::kFillBarElement, sp);
    SharedPtr inner = find_inside(f.base, f.bar, WidgetNames::kFillBarInner, sp);
    take_into(f.fill, inner, sp);
    if (f.fill.ptr.obj)
        f_000da614(r0, 0, 0, 0, sp);
    else
        note_missing(f.base.name, WidgetNames::kFillBarInner);
    return ret(r0);
}

// HostedTextWidget constructor (storage, name, ancestors, bound element; owner on the stack):
// its text element starts hidden.
GUEST_FN(f_000e6d40) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    auto& h = ref<HostedTextWidget>(r0);
    h.owner = ref<u32>(sp);
    h.base.vtable = gaddr(vt_HostedTextWidget);
    f_0006b874(gaddr(&h.text.ptr), 0, 0, 0, sp);
    h.extra.ptr = empty_element(sp);
    SharedPtr text = find_text(r0, WidgetNames::kHostedTextElement, sp);
    take_into(h.text, text, sp);
    if (const u32 e = h.text.ptr.obj)
        ref<UiElement>(e).visible = 0;
    else
        note_missing(h.base.name, WidgetNames::kHostedTextElement);
    return ret(r0);
}

// TwoButtonPanel constructor: the button slots stay empty for the subclasses.
GUEST_FN(f_000e6f10) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    auto& p = ref<TwoButtonPanelView>(r0);
    p.base.vtable = gaddr(vt_TwoButtonPanel);
    empty_slot(p.buttons[0], sp);
    empty_slot(p.buttons[1], sp);
    empty_slot(p.container, sp);
    empty_slot(p.inner, sp);
    p.value136 = kPanelValueInit;
    p.action.manager = 0;
    bind_named(r0, p.container, WidgetNames::kPanelContainer, sp);
    SharedPtr inner = find_inside(p.base, p.container, WidgetNames::kPanelInner, sp);
    take_into(p.inner, inner, sp);
    return ret(r0);
}

// LabelWidget constructor: one child and one text child, whose text the screen factory sets.
GUEST_FN(f_000e7398) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    auto& l = ref<LabelWidget>(r0);
    l.base.vtable = gaddr(vt_LabelWidget);
    empty_slot(l.element, sp);
    f_0006b874(gaddr(&l.text.ptr), 0, 0, 0, sp);
    l.extra.ptr = empty_element(sp);
    bind_named(r0, l.element, WidgetNames::kLabelElement, sp);
    SharedPtr text = find_text(r0, WidgetNames::kLabelText, sp);
    take_into(l.text, text, sp);
    return ret(r0);
}
