// Item rows and the filling of an item list: a row is a toggle button over a fresh copy of the
// list's row template with three looks (selected, normal, unavailable) showing the same content;
// a fill makes the list show a source, creating rows only for indexes it lacks, and the panel's
// refresh refills its list and puts its selection back.
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/stations/store_widgets_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_ItemRow, f_000a730c, f_000a7464, f_000d9be0, f_000d6a00, f_000a4ed4, f_000d6b1c, f_000d6a04,
            f_000a5f74, f_000a5298, f_000d7364, f_000d79b0, f_000df940, f_000a7ea8, f_000d6a04);
GUEST_TABLE(vt_ItemRowBlock, f_000a53e8, f_000a553c, f_000a5484);

namespace {

constexpr char16_t kRowName[] = u"item_row";
constexpr const char16_t* kLookNames[3] = {u"row_selected", u"row_normal", u"row_unavailable"};
constexpr char16_t kSizeName[] = u"row_size";
// The icons a row may show: an item kind followed by the look's suffix names one of them.
constexpr const char16_t* kIconNames[3][12] = {
    {u"ammo_on", u"money_on", u"upgrade_on", u"weapon_on", u"gear_on", u"part_on", u"key_on", u"map_on",
     u"pack_on", u"gift_on", u"card_on", u"other_on"},
    {u"ammo_off", u"money_off", u"upgrade_off", u"weapon_off", u"gear_off", u"part_off", u"key_off",
     u"map_off", u"pack_off", u"gift_off", u"card_off", u"other_off"},
    {u"ammo_no", u"money_no", u"upgrade_no", u"weapon_no", u"gear_no", u"part_no", u"key_no", u"map_no",
     u"pack_no", u"gift_no", u"card_no", u"other_no"}};
constexpr const char16_t* kIconSuffix[3] = {u"_on", u"_off", u"_no"};
constexpr const char16_t* kTitleNames[3] = {u"title_on", u"title_off", u"title_no"};
constexpr const char16_t* kSecondNames[3] = {u"second_on", u"second_off", u"second_no"};
constexpr const char16_t* kThirdNames[3] = {u"third_on", u"third_off", u"third_no"};

constexpr u32 kSlot = sizeof(ElementRef);
constexpr u32 ELEMENT_COPY_SLOT = 7;

ItemList& L(u32 l) { return ref<ItemList>(l); }
u32 slots(u32 l) { return (L(l).rows.end - L(l).rows.begin) / kSlot; }
u32 row_at(u32 l, u32 i) { return ref<u32>(L(l).rows.begin + i * kSlot); }

u32 child_list(u32 container) { return container ? ref<UiContainer>(container).layout.ptr.obj : 0; }

WString source_text(u32 src, u32 slot, u32 i, u32 value, u32 sp) {
    WString out{};
    call_ind(ref<u32>(ref<u32>(src) + 4 * slot), gaddr(&out), src, i, value, sp);
    return out;
}

// Within a look's container, the element of a name as a new reference.
SharedPtr in_look(u32 look, const char16_t* name, u32 sp) { return screens::find_below(look, name, sp); }

void set_text_in(u32 look, const char16_t* name, const WString& text, bool optional, u32 sp) {
    SharedPtr found = in_look(look, name, sp);
    if (found.obj || !optional) {
        SharedPtr t = screens::cast_element(found, UiType::Text, sp);
        if (t.obj) f_0032222c(t.obj, gaddr(&text), 0, 0, sp);
        screens::release_element(t, sp);
    }
    screens::release_element(found, sp);
}

// A new row for the list from a copy of its template, appended to its rows (0 when none could
// be allocated).
u32 create_row(u32 l, u32 sp) {
    ItemList& list = L(l);
    SharedPtr copy{};
    if (const u32 t = list.rowTemplate.ptr.obj)
        call_ind(ref<u32>(ref<u32>(t) + 4 * ELEMENT_COPY_SLOT), gaddr(&copy), t, 0, 0, sp);
    else
        copy = screens::empty_element(sp);
    SharedPtr box = screens::cast_element(copy, UiType::Container, sp);
    if (const u32 layout = child_list(box.obj)) {
        f_0031b770(layout, fbits(0.0f), 0, 0, sp);
        f_003198b0(layout, 1, 0, 0, sp);
    }
    WString name = screens::make_wstring(kRowName, sp);
    const u32 row = screens::allocate_widget(ITEM_ROW_BYTES, sp);
    if (!row) widgetshared::out_of_memory("item row");
    f_000e7614(row, gaddr(&name), 0, gaddr(&copy), sp);
    ItemRow& r = ref<ItemRow>(row);
    r.base.base.vtable = gaddr(vt_ItemRow);
    r.list = l;
    r.source = 0;
    r.index = -1;
    r.size.ptr = screens::empty_element(sp);
    for (ElementRef& look : r.looks) look.ptr = screens::empty_element(sp);
    for (u32 k = 0; k < 3; k++) {
        SharedPtr found = screens::find_in_widget(row, kLookNames[k], sp);
        SharedPtr c = screens::cast_element(found, UiType::Container, sp);
        screens::release_element(found, sp);
        screens::take_into(r.looks[k], c, sp);
        if (r.looks[k].ptr.obj) f_00323244(r.looks[k].ptr.obj, 0, 0, 0, sp);
    }
    SharedPtr size = screens::find_in_widget(row, kSizeName, sp);
    screens::take_into(r.size, size, sp);
    if (const u32 c = r.base.base.container.ptr.obj) ref<UiElement>(c).visible = 0;
    r.base.toggle = 1;
    ElementRef entry{widgetshared::make_owning(row, gaddr(vt_ItemRowBlock), sp), 0};
    f_000a5b3c(l + offsetof(ItemList, rows), list.rows.end, gaddr(&entry), 0, sp);
    screens::free_wstring(name, sp);
    screens::release_element(box, sp);
    screens::release_element(copy, sp);
    return row;
}

}  // namespace

// Destructor of a row (row): its three looks and its size element, then the button part.
GUEST_FN(f_000a730c) {
    ItemRow& r = ref<ItemRow>(r0);
    r.base.base.vtable = gaddr(vt_ItemRow);
    for (s32 k = 2; k >= 0; k--) screens::release_element(r.looks[k].ptr, sp);
    screens::release_element(r.size.ptr, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000a7464) {
    f_000a730c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Inserts a row slot (vector, position, slot): the entry is moved in (the vector takes over its
// reference); a full vector doubles its storage (one slot when empty).
GUEST_FN(f_000a5b3c) {
    const u32 vec = r0, pos = r1;
    const ElementRef e = ref<ElementRef>(r2);
    ObjectVector& v = ref<ObjectVector>(vec);
    if (v.end == v.cap_end) {
        const u32 bytes = v.cap_end - v.begin;
        const u32 grown = bytes ? 2 * bytes : kSlot;
        const u32 storage = lo32(f_0027e8e8(grown, 0, 0, 0, sp));
        if (!storage) widgetshared::out_of_memory("item rows");
        const u32 before = pos - v.begin, after = v.end - pos;
        if (before) std::memmove(ptr<u8>(storage), ptr<u8>(v.begin), before);
        ref<ElementRef>(storage + before) = e;
        if (after) std::memmove(ptr<u8>(storage + before + kSlot), ptr<u8>(pos), after);
        if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
        v.begin = storage;
        v.end = storage + before + kSlot + after;
        v.cap_end = storage + grown;
    } else {
        std::memmove(ptr<u8>(pos + kSlot), ptr<u8>(pos), v.end - pos);
        ref<ElementRef>(pos) = e;
        v.end += kSlot;
    }
    return ret(vec);
}

// Fills a row with an item (row, source, index, value): the icon of the item's kind and its
// three texts, in each of the three looks.
GUEST_FN(f_000aa624) {
    const u32 self = r0, src = r1, i = r2, value = r3;
    ItemRow& r = ref<ItemRow>(self);
    r.source = src;
    r.index = s32(i);
    for (u32 k = 0; k < 3; k++)
        for (const char16_t* icon : kIconNames[k]) {
            SharedPtr found = in_look(r.looks[k].ptr.obj, icon, sp);
            if (found.obj) ref<UiElement>(found.obj).visible = 0;
            screens::release_element(found, sp);
        }
    WString kind = source_text(src, ItemSourceSlot::Kind, i, 0, sp);
    for (u32 k = 0; k < 3; k++) {
        WString name{};
        f_0005ca3c(gaddr(&name), gaddr(&kind), gaddr(kIconSuffix[k]), 0, sp);
        const u32 look = r.looks[k].ptr.obj;
        const u32 layout = child_list(look);
        SharedPtr found{};
        if (layout)
            f_0031b704(gaddr(&found), layout, gaddr(&name), ref<UiContainer>(look).layout.ptr.ctrl, sp);
        else
            found = screens::empty_element(sp);
        if (found.obj) ref<UiElement>(found.obj).visible = 1;
        screens::release_element(found, sp);
        screens::free_wstring(name, sp);
    }
    WString title = source_text(src, ItemSourceSlot::Title, i, 0, sp);
    WString second = source_text(src, ItemSourceSlot::SecondText, i, 0, sp);
    WString third = source_text(src, ItemSourceSlot::ThirdText, i, value, sp);
    for (u32 k = 0; k < 3; k++) {
        const u32 look = r.looks[k].ptr.obj;
        set_text_in(look, kTitleNames[k], title, false, sp);
        set_text_in(look, kSecondNames[k], second, true, sp);
        set_text_in(look, kThirdNames[k], third, false, sp);
    }
    f_000d6a8c(self, ButtonState::Idle, 0, 0, sp);
    screens::free_wstring(third, sp);
    screens::free_wstring(second, sp);
    screens::free_wstring(title, sp);
    screens::free_wstring(kind, sp);
    return ret(self);
}

// Makes the list show a source (list, source, value): rows created as needed and filled, the
// first row on and its item selected, the fade-in restarted.
GUEST_FN(f_000ac804) {
    const u32 l = r0, src = r1, value = r2;
    ItemList& list = L(l);
    list.source = src;
    list.count = src ? s32(lo32(vcall(src, ItemSourceSlot::Count, 0, 0, 0, sp))) : 0;
    for (s32 i = 0; i < list.count; i++) {
        if (u32(i) >= slots(l)) create_row(l, sp);
        const u32 row = row_at(l, u32(i));
        if (!row) continue;
        f_000aa624(row, src, u32(i), value, sp);
        vcall(row, WidgetSlot::SetVisual, 0, u32(i), 0, sp);
    }
    const u32 n = slots(l);
    for (u32 j = 0; j < n; j++)
        if (const u32 row = row_at(l, j))
            f_000d6a8c(row, j == 0 ? ButtonState::On : ButtonState::Idle, 0, 0, sp);
    if (list.panel) f_000a7c04(list.panel, src, 0, 0, sp);
    list.lastRelease = 0;
    list.fadeTime = 0;
    for (u32 j = 0; j < n; j++)
        if (const u32 row = row_at(l, j))
            if (const u32 layout = child_list(ref<WidgetBase>(row).container.ptr.obj))
                f_0031b770(layout, fbits(0.0f), 0, 0, sp);
    list.rowsFilled = s32(n);
    return ret(l);
}

// Refreshes a selection panel from a source (panel, source, value): its list refilled and laid
// out again, and its selection (none counting as the first) put back.
GUEST_FN(f_000ad600) {
    const u32 panel = r0, src = r1, value = r2;
    ItemSelectionPanel& p = ref<ItemSelectionPanel>(panel);
    const u32 l = p.list;
    if (!l) return ret(panel);
    f_000ac804(l, src, value, 0, sp);
    const float* rect = p.base.base.parent;
    vcall(panel, WidgetSlot::SetRect, fbits(rect[0]), fbits(rect[1]), fbits(rect[2]),
          StackArgs(sp, {fbits(rect[3])}).sp);
    const s32 selected = p.selected < 0 ? 0 : p.selected;
    for (u32 j = 0; j < slots(l); j++)
        if (const u32 row = row_at(l, j))
            f_000d6a8c(row, s32(j) == selected ? ButtonState::On : ButtonState::Idle, 0, 0, sp);
    f_000a7c04(L(l).panel, L(l).source, u32(selected), 0, sp);
    return ret(panel);
}
