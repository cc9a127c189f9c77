// What makes the store's selection screen behave: selecting an item (its description and its
// detail element), the panel's modes and the looks of its tabs, the looks and activation of item
// rows, the forwarding of events and rectangles through the panel and its tab bar, the two texts
// of a label pair, and the detail widget that shows one named element at a time.
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/stations/store_widgets_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_ItemDetailPanel, f_000a6d00, f_000a6f1c, f_000d7ae4, f_000d6a00, f_000a4f40, f_000d69e8,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
// The detail widget's empty reference, and the block of a reset reference.
GUEST_TABLE(vt_ItemDetailResetBlock, f_000a53f0, f_000a5578, f_000a53f4);

namespace {

// The elements a detail widget may show (hidden on construction), and the name shown when no
// item is selected.
constexpr const char16_t* kDetailNames[17] = {
    u"detail_0",  u"detail_1",  u"detail_2",  u"detail_3",  u"detail_4",  u"detail_5",
    u"detail_6",  u"detail_7",  u"detail_8",  u"detail_9",  u"detail_10", u"detail_11",
    u"detail_12", u"detail_13", u"detail_14", u"detail_15", u"detail_16"};
constexpr char16_t kNoSelection[] = u"";
// What the panel hands its tab bar along with an event.
u32 g_tab_bar_datum = 0;

constexpr u32 kSlot = sizeof(ElementRef);

template <typename T>
T& at(u32 obj, u32 off) {
    return ref<T>(obj + off);
}

void show(u32 widget, u32 offset, bool on) {
    if (const u32 e = at<u32>(widget, offset)) ref<UiElement>(e).visible = on ? 1 : 0;
}

s32 source_count(u32 src, u32 sp) { return s32(lo32(vcall(src, ItemSourceSlot::Count, 0, 0, 0, sp))); }

WString source_text(u32 src, u32 slot, s32 i, u32 sp) {
    WString out{};
    call_ind(ref<u32>(ref<u32>(src) + 4 * slot), gaddr(&out), src, u32(i), 0, sp);
    return out;
}

void set_text(u32 element, const WString& text, u32 sp) {
    if (element) f_0032222c(element, gaddr(&text), 0, 0, sp);
}

}  // namespace

// ---- the detail widget ----

// Constructor (widget, name, entries, element): every element it may show starts hidden.
GUEST_FN(f_000a63b8) {
    const u32 self = r0;
    f_000e2bcc(self, r1, r2, r3, sp);
    ItemDetailPanel& d = ref<ItemDetailPanel>(self);
    d.base.vtable = gaddr(vt_ItemDetailPanel);
    d.shown.ptr = screens::empty_element(sp);
    for (const char16_t* name : kDetailNames) {
        SharedPtr found = screens::find_in_widget(self, name, sp);
        if (found.obj) ref<UiElement>(found.obj).visible = 0;
        screens::release_element(found, sp);
    }
    f_000a6008(self + offsetof(ItemDetailPanel, shown), 0, 0, 0, sp);
    return ret(self);
}

// Destructor (widget): the element shown, then the widget base part.
GUEST_FN(f_000a6d00) {
    ref<u32>(r0) = gaddr(vt_ItemDetailPanel);
    screens::release_element(ref<ItemDetailPanel>(r0).shown.ptr, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000a6f1c) {
    f_000a6d00(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Reset (shared pointer) -> the pointer: a held object is let go for an empty pointer.
GUEST_FN(f_000a6008) {
    SharedPtr& p = ref<SharedPtr>(r0);
    if (!p.obj) return ret(r0);
    SharedPtr old = p;
    p = widgetshared::make_owning(0, gaddr(vt_ItemDetailResetBlock), sp);
    screens::release_element(old, sp);
    return ret(r0);
}

// Shows the element of a name (widget, name): the one shown before is hidden first; an empty
// name shows nothing.
GUEST_FN(f_000a60dc) {
    const u32 self = r0;
    const WString& name = ref<WString>(r1);
    ItemDetailPanel& d = ref<ItemDetailPanel>(self);
    if (d.shown.ptr.obj) {
        ref<UiElement>(d.shown.ptr.obj).visible = 0;
        f_000a6008(self + offsetof(ItemDetailPanel, shown), 0, 0, 0, sp);
    }
    if (name.end == name.begin) return ret(self);
    SharedPtr found{};
    const u32 c = d.base.container.ptr.obj;
    const SharedPtr list = c ? ref<UiContainer>(c).layout.ptr : SharedPtr{};
    if (list.obj)
        f_0031b704(gaddr(&found), list.obj, r1, list.ctrl, sp);
    else
        found = screens::empty_element(sp);
    screens::take_into(d.shown, found, sp);
    if (d.shown.ptr.obj) ref<UiElement>(d.shown.ptr.obj).visible = 1;
    return ret(self);
}

// ---- the panel ----

// Selects an item (panel, source, index): its description and detail element, or no selection
// when the index is not one of the source's.
GUEST_FN(f_000a7c04) {
    const u32 panel = r0, src = r1;
    const s32 i = s32(r2);
    ItemSelectionPanel& p = ref<ItemSelectionPanel>(panel);
    WString detail{}, text{};
    if (i >= 0 && src && i < source_count(src, sp)) {
        p.selected = i;
        detail = source_text(src, ItemSourceSlot::DetailName, i, sp);
        text = source_text(src, ItemSourceSlot::Description, i, sp);
    } else {
        p.selected = -1;
        detail = screens::make_wstring(kNoSelection, sp);
        text = screens::make_wstring(kNoSelection, sp);
    }
    if (const u32 d = p.detail.ptr.obj) f_000a60dc(d, gaddr(&detail), 0, 0, sp);
    set_text(p.description.ptr.obj, text, sp);
    screens::free_wstring(text, sp);
    screens::free_wstring(detail, sp);
    return ret(panel);
}

// Sets the panel's mode (panel, mode): the tab of that mode on, the others off.
GUEST_FN(f_000a61d8) {
    const u32 bar = ref<ItemSelectionPanel>(r0).tabBar.ptr.obj;
    if (!bar) return ret(r0);
    ModeTabBar& b = ref<ModeTabBar>(bar);
    b.mode = s32(r1);
    for (s32 k = 0; k < 3; k++)
        if (const u32 tab = b.tabs[k].ptr.obj)
            f_000d6b08(tab, s32(r1) == k ? ButtonState::On : ButtonState::Idle, 0, 0, sp);
    return ret(r0);
}

// Current mode (panel).
GUEST_FN(f_000a50a4) {
    const u32 bar = ref<ItemSelectionPanel>(r0).tabBar.ptr.obj;
    return ret(bar ? u32(ref<ModeTabBar>(bar).mode) : u32(-1));
}

// HandleEvent (panel, event, a, b): the panel's scrolling first, then the tab bar.
GUEST_FN(f_000a5a38) {
    if (lo32(f_000da908(r0, r1, r2, r3, sp)) & 0xFF) return ret(1);
    const u32 bar = ref<ItemSelectionPanel>(r0).tabBar.ptr.obj;
    if (!bar) return ret(0);
    return ret(lo32(vcall(bar, WidgetSlot::HandleEvent, r1, gaddr(&g_tab_bar_datum), 0, sp)) & 0xFF);
}

// SetRect (panel, x, y, width; stack: height): the panel, its list, its tab bar.
GUEST_FN(f_000a5aa4) {
    const u32 h = stack_arg(sp, 0);
    f_000db1b0(r0, r1, r2, r3, StackArgs(sp, {h}).sp);
    ItemSelectionPanel& p = ref<ItemSelectionPanel>(r0);
    if (const u32 content = p.base.hosted.ptr.obj)
        vcall(content, WidgetSlot::SetRect, r1, r2, r3, StackArgs(sp, {h}).sp);
    if (const u32 bar = p.tabBar.ptr.obj) vcall(bar, WidgetSlot::SetRect, r1, r2, r3, StackArgs(sp, {h}).sp);
    return ret(r0);
}

// Passes a notification on to the widget's listener (widget, record) -> consumed.
GUEST_FN(f_000a5058) {
    const WidgetBase& w = ref<WidgetBase>(r0);
    if (!w.listener || !w.notify) return ret(0);
    return ret(lo32(vcall(w.listener, WidgetSlot::HandleEvent, r1, u32(s32(s8(w.notify))), 0, sp)) & 0xFF);
}

// ---- rows, tabs and the tab bar ----

// OnActivate of a row (row): the row on, every other row of its list off, its item selected.
GUEST_FN(f_000a7ea8) {
    const ItemRow& row = ref<ItemRow>(r0);
    const u32 l = row.list;
    if (!l) return ret(r0);
    const ItemList& list = ref<ItemList>(l);
    const u32 n = (list.rows.end - list.rows.begin) / kSlot;
    if (n == 0) return ret(r0);
    for (u32 j = 0; j < n; j++)
        if (const u32 other = ref<u32>(list.rows.begin + j * kSlot))
            f_000d6a8c(other, s32(j) == row.index ? ButtonState::On : ButtonState::Idle, 0, 0, sp);
    if (list.panel) f_000a7c04(list.panel, list.source, u32(row.index), 0, sp);
    return ret(r0);
}

// SetVisual of a row (row, on): an item that is not available always shows the unavailable look.
GUEST_FN(f_000a5298) {
    const u32 self = r0;
    const ItemRow& row = ref<ItemRow>(self);
    const u32 src = row.source;
    if (row.index >= 0 && src && source_count(src, sp) > row.index &&
        lo32(vcall(src, ItemSourceSlot::Available, u32(row.index), 0, 0, sp)) == 0) {
        show(self, ITEM_ROW_SELECTED, false);
        show(self, ITEM_ROW_NORMAL, false);
        show(self, ITEM_ROW_UNAVAILABLE, true);
        return ret(0);
    }
    if (r1 > 1) return ret(self);
    show(self, ITEM_ROW_SELECTED, r1 == 1);
    show(self, ITEM_ROW_NORMAL, r1 == 0);
    show(self, ITEM_ROW_UNAVAILABLE, false);
    return ret(self);
}

// SetVisual of a tab (tab, on): the on look's background, icon and label, or the off look's.
GUEST_FN(f_000a5128) {
    if (r1 > 1) return ret(r0);
    const bool on = r1 == 1;
    for (u32 o : {offsetof(ModeTab, onBack), offsetof(ModeTab, onIcon), offsetof(ModeTab, onLabel)})
        show(r0, o, on);
    for (u32 o : {offsetof(ModeTab, offBack), offsetof(ModeTab, offIcon), offsetof(ModeTab, offLabel)})
        show(r0, o, !on);
    return ret(r0);
}

// HandleEvent of the tab bar (bar, event, a) -> consumed: the first tab that takes it.
GUEST_FN(f_000a50b0) {
    for (const ElementRef& t : ref<ModeTabBar>(r0).tabs)
        if (t.ptr.obj && (lo32(vcall(t.ptr.obj, WidgetSlot::HandleEvent, r1, r2, 0, sp)) & 0xFF))
            return ret(1);
    return ret(0);
}

// SetRect of the tab bar (bar, x, y, width; stack: height): kept, then given to every tab.
GUEST_FN(f_000a594c) {
    const u32 h = stack_arg(sp, 0);
    f_000d69e8(r0, r1, r2, r3, StackArgs(sp, {h}).sp);
    for (const ElementRef& t : ref<ModeTabBar>(r0).tabs)
        if (t.ptr.obj) vcall(t.ptr.obj, WidgetSlot::SetRect, r1, r2, r3, StackArgs(sp, {h}).sp);
    return ret(r0);
}

// The two texts of a label pair (pair, first, second).
GUEST_FN(f_000a59ec) {
    const LabelPairWidget& p = ref<LabelPairWidget>(r0);
    if (p.first.ptr.obj) f_0032222c(p.first.ptr.obj, r1, 0, 0, sp);
    if (p.second.ptr.obj) f_0032222c(p.second.ptr.obj, r2, 0, 0, sp);
    return ret(r0);
}
