// The store screen's composite widgets: the label pair (a caption and a value), the mode tab with
// its on and off looks, the bar of three mode tabs, and the item selection panel that owns the
// item list, the tab bar, the detail widget and the description text.
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/store_station_data.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/stations/store_widgets_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace ss = store_station;

GUEST_TABLE(vt_LabelPairWidget, f_000a6dac, f_000a6fd0, f_000d7ae4, f_000d6a00, f_000a4f14, f_000d69e8,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_ModeTab, f_000a7188, f_000a72f0, f_000d9be0, f_000d6a00, f_000a4ed4, f_000d6b1c, f_000d6a04,
            f_000d773c, f_000a5128, f_000d7364, f_000d79b0, f_000df940, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_ModeTabBar, f_000a6e60, f_000a6c3c, f_000a50b0, f_000d6a00, f_000a4f6c, f_000a594c, f_000d6a04,
            f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_ItemSelectionPanel, f_000a6b30, f_000a6c20, f_000a5a38, f_000d6a00, f_000a4f98, f_000a5aa4,
            f_000d6a04, f_000dbac4, f_000d6a34, f_000d7470, f_000a5058, f_000d6584, f_000d6a00, f_000d6a04);
// Owning blocks of the tabs, the tab bar, the list and the detail widget.
GUEST_TABLE(vt_ModeTabBlock, f_000a0b44, f_000a0c10, f_000a0b50);
GUEST_TABLE(vt_ModeTabBarBlock, f_000a0b48, f_000a0c24, f_000a0b80);
GUEST_TABLE(vt_ItemListBlock, f_000a0b4c, f_000a0c38, f_000a0bb0);
GUEST_TABLE(vt_ItemDetailBlock, f_000a53dc, f_000a5514, f_000a5424);

namespace {

constexpr char16_t kCaption[] = u"label_caption";
constexpr char16_t kValue[] = u"label_value";
// The mode tab: its backgrounds and labels, the icons of its three variants, the label keys.
constexpr char16_t kBackOn[] = u"tab_back_on";
constexpr char16_t kBackOff[] = u"tab_back_off";
constexpr char16_t kLabelOn[] = u"tab_label_on";
constexpr char16_t kLabelOff[] = u"tab_label_off";
constexpr const char16_t* kIcons[3][2] = {{u"icon_buy_on", u"icon_buy_off"},
                                          {u"icon_sell_on", u"icon_sell_off"},
                                          {u"icon_request_on", u"icon_request_off"}};
constexpr const char16_t* kVariantNames[3] = {ss::kBuyTab, ss::kSellTab, ss::kRequestTabName};
constexpr const char16_t* kLabelKeys[3][2] = {{u"STORE_TAB_BUY_ON", u"STORE_TAB_BUY_OFF"},
                                              {u"STORE_TAB_SELL_ON", u"STORE_TAB_SELL_OFF"},
                                              {u"STORE_TAB_REQUEST", u"STORE_TAB_REQUEST"}};
// The bar: the elements its tabs are bound to.
constexpr const char16_t* kTabElements[3] = {u"mode_tab_1", u"mode_tab_2", u"mode_tab_3"};
// The panel's parts.
constexpr char16_t kListElement[] = u"item_list";
constexpr char16_t kListName[] = u"item_list";
constexpr char16_t kTabBarElement[] = u"mode_tabs";
constexpr char16_t kTabBarName[] = u"mode_tabs";
constexpr char16_t kDetailElement[] = u"item_detail";
constexpr char16_t kDetailName[] = u"item_detail";
constexpr char16_t kDescription[] = u"item_description";

template <typename T>
T& at(u32 obj, u32 off) {
    return ref<T>(obj + off);
}

// slot := the descendant of a name (as a text element when `text`).
void bind(u32 widget, ElementRef& slot, const char16_t* name, bool text, u32 sp) {
    SharedPtr found = screens::find_in_widget(widget, name, sp);
    if (text) {
        SharedPtr t = screens::cast_element(found, UiType::Text, sp);
        screens::release_element(found, sp);
        screens::take_into(slot, t, sp);
    } else {
        screens::take_into(slot, found, sp);
    }
}

void hide_named(u32 widget, const char16_t* name, u32 sp) {
    SharedPtr found = screens::find_in_widget(widget, name, sp);
    if (found.obj) ref<UiElement>(found.obj).visible = 0;
    screens::release_element(found, sp);
}

void set_key(const ElementRef& label, const char16_t* key, u32 sp) {
    WString t = screens::localised(key, sp);
    if (label.ptr.obj) f_0032222c(label.ptr.obj, gaddr(&t), 0, 0, sp);
    screens::free_wstring(t, sp);
}

// A child widget: allocated (fatal when there is no memory), constructed, wrapped in an owning
// block and assigned to `slot`.
template <typename Construct>
u32 make_child(ElementRef& slot, u32 size, u32* block, const char16_t* name, const char* what,
               Construct construct, u32 sp) {
    WString n = screens::make_wstring(name, sp);
    const u32 w = screens::allocate_widget(size, sp);
    if (!w) widgetshared::out_of_memory(what);
    construct(w, gaddr(&n));
    SharedPtr held = widgetshared::make_owning(w, gaddr(block), sp);
    SharedPtr old = slot.ptr;
    slot.ptr = held;
    widgetshared::release(gaddr(&old), WidgetSlot::DeletingDestructor, sp);
    screens::free_wstring(n, sp);
    return w;
}

void release_widgets(u32 w, std::initializer_list<u32> offsets, u32 sp) {
    for (u32 o : offsets) widgetshared::release(w + o, WidgetSlot::DeletingDestructor, sp);
}
void release_elements(u32 w, std::initializer_list<u32> offsets, u32 sp) {
    for (u32 o : offsets) screens::release_element(at<SharedPtr>(w, o), sp);
}

uint64_t deleting(fn_t complete, u32 w, u32 sp) {
    complete(w, 0, 0, 0, sp);
    f_0027e660(w, 0, 0, 0, sp);
    return ret(w);
}

}  // namespace

// ---- label pair ----

// Constructor (pair, name, entries, element): its caption and value text elements.
GUEST_FN(f_000ad6c4) {
    const u32 self = r0;
    f_000e2bcc(self, r1, r2, r3, sp);
    LabelPairWidget& p = ref<LabelPairWidget>(self);
    p.base.vtable = gaddr(vt_LabelPairWidget);
    p.first.ptr = screens::empty_element(sp);
    p.second.ptr = screens::empty_element(sp);
    bind(self, p.first, kCaption, true, sp);
    bind(self, p.second, kValue, true, sp);
    return ret(self);
}
GUEST_FN(f_000a6dac) {
    ref<u32>(r0) = gaddr(vt_LabelPairWidget);
    release_elements(r0, {offsetof(LabelPairWidget, second), offsetof(LabelPairWidget, first)}, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000a6fd0) { return deleting(f_000a6dac, r0, sp); }

// ---- mode tab ----

// Constructor (tab, name, entries, element): a toggle that stays on; its name picks its variant,
// which gives its icons and the texts of its labels.
GUEST_FN(f_000a7f2c) {
    const u32 self = r0;
    f_000e7614(self, r1, r2, r3, sp);
    ModeTab& t = ref<ModeTab>(self);
    t.base.base.vtable = gaddr(vt_ModeTab);
    for (ElementRef* e : {&t.onIcon, &t.offIcon, &t.onBack, &t.offBack, &t.onLabel, &t.offLabel})
        e->ptr = screens::empty_element(sp);
    t.base.toggle = 1;
    t.base.may_switch_off = 0;
    bind(self, t.onBack, kBackOn, false, sp);
    bind(self, t.offBack, kBackOff, false, sp);
    bind(self, t.onLabel, kLabelOn, true, sp);
    bind(self, t.offLabel, kLabelOff, true, sp);
    for (const ElementRef* l : {&t.onLabel, &t.offLabel})
        if (l->ptr.obj) ref<UiElement>(l->ptr.obj).visible = 0;
    for (const auto& pair : kIcons)
        for (const char16_t* icon : pair) hide_named(self, icon, sp);
    for (u32 v = 0; v < 3; v++) {
        if (!(lo32(f_000474b4(r1, gaddr(kVariantNames[v]), 0, 0, sp)) & 0xFF)) continue;
        bind(self, t.onIcon, kIcons[v][0], false, sp);
        bind(self, t.offIcon, kIcons[v][1], false, sp);
        set_key(t.onLabel, kLabelKeys[v][0], sp);
        set_key(t.offLabel, kLabelKeys[v][1], sp);
        break;
    }
    return ret(self);
}
GUEST_FN(f_000a7188) {
    ref<u32>(r0) = gaddr(vt_ModeTab);
    release_elements(r0,
                     {offsetof(ModeTab, offLabel), offsetof(ModeTab, onLabel), offsetof(ModeTab, offBack),
                      offsetof(ModeTab, onBack), offsetof(ModeTab, offIcon), offsetof(ModeTab, onIcon)},
                     sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000a72f0) { return deleting(f_000a7188, r0, sp); }

// ---- mode tab bar ----

// Constructor (bar, name, entries, element; stack: listener): three tabs telling the listener;
// the third starts hidden and disabled.
GUEST_FN(f_000a932c) {
    const u32 self = r0, listener = stack_arg(sp, 0);
    f_000e2bcc(self, r1, r2, r3, sp);
    ModeTabBar& b = ref<ModeTabBar>(self);
    b.base.vtable = gaddr(vt_ModeTabBar);
    for (ElementRef& t : b.tabs) t.ptr = screens::empty_element(sp);
    b.mode = -1;
    SharedPtr elements[3];
    for (u32 k = 0; k < 3; k++) {
        elements[k] = screens::find_in_widget(self, kTabElements[k], sp);
        const u32 tab = make_child(
            b.tabs[k], MODE_TAB_BYTES, vt_ModeTabBlock, kVariantNames[k], "mode tab",
            [&](u32 w, u32 n) {
                f_000a7f2c(w, n, self + offsetof(WidgetBase, chain), gaddr(&elements[k]), sp);
            },
            sp);
        ref<WidgetBase>(tab).listener = listener;
    }
    if (const u32 third = b.tabs[2].ptr.obj) {
        f_000dca04(third, 0, 0, 0, sp);
        f_000d6a38(third, 0, 0, 0, sp);
    }
    for (SharedPtr& e : elements) screens::release_element(e, sp);
    return ret(self);
}
GUEST_FN(f_000a6e60) {
    ref<u32>(r0) = gaddr(vt_ModeTabBar);
    release_widgets(r0, {112, 100, 88}, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000a6c3c) { return deleting(f_000a6e60, r0, sp); }

// ---- item selection panel ----

// Constructor (panel, name, entries, element; stack: listener or 0): the list it scrolls, the tab
// bar (only with a listener), the detail widget and the description text.
GUEST_FN(f_000a9bc0) {
    const u32 self = r0, entries = r2, listener = stack_arg(sp, 0);
    f_000e993c(self, r1, r2, r3, sp);
    ItemSelectionPanel& p = ref<ItemSelectionPanel>(self);
    p.base.base.vtable = gaddr(vt_ItemSelectionPanel);
    p.list = 0;
    p.tabBar.ptr = screens::empty_element(sp);
    p.detail.ptr = screens::empty_element(sp);
    p.description.ptr = screens::empty_element(sp);
    p.selected = -1;

    SharedPtr list_element = screens::find_in_widget(self, kListElement, sp);
    {
        WString n = screens::make_wstring(kListName, sp);
        const u32 list = screens::allocate_widget(ITEM_LIST_BYTES, sp);
        if (!list) widgetshared::out_of_memory("item list");
        f_000a6224(list, gaddr(&n), entries, gaddr(&list_element), StackArgs(sp, {self}).sp);
        p.list = list;
        SharedPtr held = widgetshared::make_owning(list, gaddr(vt_ItemListBlock), sp);
        SharedPtr old = p.base.hosted.ptr;
        p.base.hosted.ptr = held;
        widgetshared::release(gaddr(&old), WidgetSlot::DeletingDestructor, sp);
        screens::free_wstring(n, sp);
    }
    if (listener) {
        SharedPtr e = screens::find_in_widget(self, kTabBarElement, sp);
        make_child(
            p.tabBar, MODE_TAB_BAR_BYTES, vt_ModeTabBarBlock, kTabBarName, "mode tab bar",
            [&](u32 w, u32 n) { f_000a932c(w, n, entries, gaddr(&e), StackArgs(sp, {listener}).sp); }, sp);
        p.base.base.listener = listener;
        screens::release_element(e, sp);
    }
    SharedPtr detail_element = screens::find_in_widget(self, kDetailElement, sp);
    make_child(
        p.detail, ITEM_DETAIL_BYTES, vt_ItemDetailBlock, kDetailName, "item detail",
        [&](u32 w, u32 n) { f_000a63b8(w, n, entries, gaddr(&detail_element), sp); }, sp);
    bind(self, p.description, kDescription, true, sp);
    screens::release_element(detail_element, sp);
    screens::release_element(list_element, sp);
    return ret(self);
}
GUEST_FN(f_000a6b30) {
    ref<u32>(r0) = gaddr(vt_ItemSelectionPanel);
    screens::release_element(at<SharedPtr>(r0, offsetof(ItemSelectionPanel, description)), sp);
    release_widgets(r0, {offsetof(ItemSelectionPanel, detail), offsetof(ItemSelectionPanel, tabBar)}, sp);
    return f_000e2274(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000a6c20) { return deleting(f_000a6b30, r0, sp); }

// ---- small operations ----

// Shows or hides a widget's bound element (widget, on).
GUEST_FN(f_000dca04) {
    if (const u32 c = ref<WidgetBase>(r0).container.ptr.obj) ref<UiElement>(c).visible = u8(r1);
    return ret(r0);
}
