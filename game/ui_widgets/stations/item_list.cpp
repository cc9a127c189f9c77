// The item list of the store's selection panel: a column of item rows that the panel scrolls.
// It answers the panel's content size, draws the rows one under the other, passes touches to the
// row under them (a drag beyond a threshold cancels pending presses so that the panel can
// scroll), tells its panel when the selected row is tapped again, and fades the rows in one
// after another after every fill.
#include <cmath>

#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/stations/store_widgets_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_ItemList, f_000a708c, f_000a716c, f_000a7480, f_000d6a00, f_000a4fd8, f_000a51f8, f_000d6a04,
            f_000a5ea0, f_000d6a34, f_000a525c, f_000a5a10, f_000a79e4, f_000d6a00, f_000d6a04);
// The named notification the list sends its panel.
GUEST_TABLE(vt_ItemListNotification, f_0006eb40);

namespace {

constexpr char16_t kTemplateName[] = u"item_row";
constexpr char16_t kAgainName[] = u"item_again";
constexpr float kDragThreshold = 10.0f;
constexpr s32 kFadeLength = 300;
constexpr float kFadeLow = 0.0f, kFadeHigh = 1.0f;
constexpr float kRowDrawHeight = 1.0f;
constexpr u8 kRowAlpha = 255;
constexpr u32 kComputeRect = 12;
constexpr u32 kSlot = sizeof(ElementRef);
constexpr u32 LAYOUT_FADE = 36;
constexpr u32 PANEL_OFFSET_Y = 160;
constexpr u32 PANEL_NOTIFY_SLOT = 10;

// Shared by every item list: where the current touch went down or was released, and whether it
// has moved farther than the threshold since.
struct ItemDragState {
    float start;
    u8 dragging;
    u8 pad[3];
};
ItemDragState g_item_drag{};

ItemList& L(u32 l) { return ref<ItemList>(l); }
u32 slots(u32 l) { return (L(l).rows.end - L(l).rows.begin) / kSlot; }
u32 row_at(u32 l, u32 i) { return ref<u32>(L(l).rows.begin + i * kSlot); }

// The child list of a widget's bound container (0 when there is none).
u32 child_list(u32 widget) {
    const u32 c = ref<WidgetBase>(widget).container.ptr.obj;
    return c ? ref<UiContainer>(c).layout.ptr.obj : 0;
}

s32 first_height(u32 l, u32 sp) {
    const u32 row = row_at(l, 0);
    return row ? s32(lo32(f_000a5360(row, 0, 0, 0, sp))) : 0;
}

void forward(u32 row, u32* table, s32 kind, s32 y, const UiInputEvent& e, u32 sp) {
    UiInputEvent r{gaddr(table), kind, e.x, y, e.pointer, e.extra};
    vcall(row, WidgetSlot::HandleEvent, gaddr(&r), 0, 0, sp);
}

void notify_again(u32 l, u32 sp) {
    struct {
        u32 vtable;
        s32 code;
        WString name;
        u32 word;
    } record{gaddr(vt_ItemListNotification), UiEventKind::Named, screens::make_wstring(kAgainName, sp), 0};
    if (const u32 panel = L(l).panel) vcall(panel, PANEL_NOTIFY_SLOT, gaddr(&record), 0, 0, sp);
    f_0006eb40(gaddr(&record), 0, 0, 0, sp);
}

void fade_in(u32 l, s32 elapsed, u32 sp) {
    ItemList& list = L(l);
    const u32 n = slots(l);
    if (list.fadeTime == 0) {
        const u32 layout = row_at(l, 0) ? child_list(row_at(l, 0)) : 0;
        if (layout && ref<float>(layout + LAYOUT_FADE) != 0.0f) list.fadeTime = kFadeLength - 1;
    }
    if (list.fadeTime >= kFadeLength) return;
    list.fadeTime += elapsed;
    if (list.fadeTime >= kFadeLength) list.fadeTime = kFadeLength;
    const float per = float(u32(kFadeLength) / n);
    for (u32 j = 0; j < n; j++) {
        const float start = kFadeLow + float(j) * per;
        float f = (float(list.fadeTime) - start) / per;
        if (f <= 0.0f)
            f = kFadeLow;
        else if (!(f < kFadeHigh))
            f = kFadeHigh;
        if (const u32 row = row_at(l, j))
            if (const u32 layout = child_list(row)) f_0031b770(layout, fbits(f), 0, 0, sp);
    }
}

}  // namespace

// Constructor (list, name, entries, element; stack: owner panel).
GUEST_FN(f_000a6224) {
    const u32 self = r0, owner = stack_arg(sp, 0);
    f_000e3238(self, r1, r2, r3, StackArgs(sp, {owner}).sp);
    ItemList& l = L(self);
    l.panel = owner;
    l.base.base.vtable = gaddr(vt_ItemList);
    l.source = 0;
    l.rows = ObjectVector{0, 0, 0, l.rows.alloc};
    l.count = 0;
    l.rowTemplate.ptr = screens::empty_element(sp);
    l.lastRelease = 0;
    l.fadeTime = 0;
    SharedPtr found = screens::find_in_widget(self, kTemplateName, sp);
    if (found.obj) ref<UiElement>(found.obj).visible = 0;
    screens::take_into(l.rowTemplate, found, sp);
    return ret(self);
}

// Destructor (list): the template, every row, the row storage, then the widget base part.
GUEST_FN(f_000a708c) {
    const u32 self = r0;
    ItemList& l = L(self);
    l.base.base.vtable = gaddr(vt_ItemList);
    screens::release_element(l.rowTemplate.ptr, sp);
    for (u32 p = l.rows.begin; p < l.rows.end; p += kSlot)
        widgetshared::release(p, WidgetSlot::DeletingDestructor, sp);
    if (l.rows.begin) f_0027e644(l.rows.begin, 0, 0, 0, sp);
    l.rows.begin = l.rows.end = l.rows.cap_end = 0;
    return f_000e127c(self, 0, 0, 0, sp);
}
GUEST_FN(f_000a716c) {
    f_000a708c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Height of a row (row): its size element laid out in the row's rectangle.
GUEST_FN(f_000a5360) {
    const u32 e = ref<ItemRow>(r0).size.ptr.obj;
    if (!e) return ret(0);
    float rect[4] = {};
    call_ind(ref<u32>(ref<u32>(e) + 4 * kComputeRect), gaddr(rect), e, 0, 0,
             StackArgs(sp, {ref<u32>(r0 + 76), ref<u32>(r0 + 80)}).sp);
    return ret(u32(arm_f2iz(rect[3])));
}

// Number of 12-byte slots of a vector (vector).
GUEST_FN(f_000a53ac) { return ret((ref<u32>(r0 + 4) - ref<u32>(r0)) / kSlot); }

// HandleEvent (list, event) -> 0.
GUEST_FN(f_000a7480) {
    const u32 self = r0;
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    const u32 n = slots(self);
    if (n == 0) return ret(0);
    if (e.kind == UiEventKind::Tick) {
        fade_in(self, e.x, sp);
        return ret(0);
    }
    if (e.kind < UiEventKind::Down || e.kind > UiEventKind::Up) return ret(0);
    const s32 h = first_height(self, sp);
    // A first row without height has no row under any point.
    s32 i = -1, local = 0;
    if (h != 0) {
        const u64 q = f_000360c8(u32(e.y), u32(h), 0, 0, sp);
        i = s32(lo32(q));
        local = s32(hi32(q));
    }
    const bool counts = h != 0 && i >= 0 && u32(i) < n;
    const u32 row = counts ? row_at(self, u32(i)) : 0;
    if (e.kind == UiEventKind::Down) {
        g_item_drag.start = float(e.y);
        g_item_drag.dragging = 0;
        if (row) forward(row, vt_TouchDownEvent, UiEventKind::Down, local, e, sp);
    } else if (e.kind == UiEventKind::Move) {
        if (!g_item_drag.dragging) {
            if (!(std::fabs(g_item_drag.start - float(e.y)) > kDragThreshold)) return ret(0);
            g_item_drag.dragging = 1;
        }
        if (row) {
            const s32 st = ref<ButtonWidget>(row).state;
            if (st == ButtonState::Arming) f_000d6a8c(row, ButtonState::Idle, 0, 0, sp);
            if (st == ButtonState::Disarming) f_000d6a8c(row, ButtonState::On, 0, 0, sp);
        }
    } else {
        g_item_drag.start = float(e.y);
        g_item_drag.dragging = 0;
        if (!row) return ret(0);
        const s32 before = ref<ButtonWidget>(row).state;
        forward(row, vt_TouchUpEvent, UiEventKind::Up, local, e, sp);
        L(self).lastRelease = i;
        if (ref<ButtonWidget>(row).state == ButtonState::On) {
            for (u32 k = 0; k < n; k++)
                if (k != u32(i) && row_at(self, k)) f_000d6a8c(row_at(self, k), ButtonState::Idle, 0, 0, sp);
        } else if (before == ButtonState::Disarming) {
            f_000d6a8c(row, ButtonState::On, 0, 0, sp);
            notify_again(self, sp);
        }
    }
    return ret(0);
}

// SetRect (list, x, y, width; stack: height): every row gets the same rectangle.
GUEST_FN(f_000a51f8) {
    for (u32 i = 0; i < slots(r0); i++)
        if (const u32 row = row_at(r0, i))
            vcall(row, WidgetSlot::SetRect, r1, r2, r3, StackArgs(sp, {stack_arg(sp, 0)}).sp);
    return ret(r0);
}

// Slot 9 (list, a, b): passed on to every row.
GUEST_FN(f_000a525c) {
    for (u32 i = 0; i < slots(r0); i++)
        if (const u32 row = row_at(r0, i)) vcall(row, WidgetSlot::PassedOn, r1, r2, 0, sp);
    return ret(r0);
}

// Draw (list, renderer, argument, x; stack: y, width, height): the filled rows one under another.
GUEST_FN(f_000a5ea0) {
    float y = asf(stack_arg(sp, 0));
    const u32 n = slots(r0);
    for (s32 j = 0; j < L(r0).count && u32(j) < n; j++) {
        const u32 row = row_at(r0, u32(j));
        if (!row) continue;
        vcall(row, WidgetSlot::Draw, r1, r2, r3,
              StackArgs(sp, {fbits(y), stack_arg(sp, 1), stack_arg(sp, 2)}).sp);
        y += float(s32(lo32(f_000a5360(row, 0, 0, 0, sp))));
    }
    return ret(r0);
}

// Draw of a row (row, renderer, argument, x; stack: y, width, height): its element shown only
// while its child list is drawn.
GUEST_FN(f_000a5f74) {
    const u32 c = ref<WidgetBase>(r0).container.ptr.obj;
    if (!c) return ret(r0);
    ref<UiElement>(c).visible = 1;
    if (const u32 layout = ref<UiContainer>(c).layout.ptr.obj)
        f_003198d8(layout, r1, r2, r3,
                   StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1), fbits(kRowDrawHeight), kRowAlpha}).sp);
    ref<UiElement>(c).visible = 0;
    return ret(r0);
}

// ContentWidth (list): the width of the owner's rectangle.
GUEST_FN(f_000a5a10) {
    float rect[4] = {};
    f_000da2c0(gaddr(rect), ref<u32>(r0 + 88), 0, 0, sp);
    return ret(u32(arm_f2iz(rect[2])));
}

// ContentHeight (list): item count times the first row's height.
GUEST_FN(f_000a79e4) {
    const s32 n = L(r0).count;
    if (n == 0 || slots(r0) == 0) return ret(0);
    return ret(u32(n) * u32(first_height(r0, sp)));
}

// First visible row of a panel's list (panel) -> address of its row slot.
GUEST_FN(f_000a7a48) {
    const u32 l = ref<u32>(r0 + offsetof(ItemSelectionPanel, list));
    const u32 n = l ? slots(l) : 0;
    if (n == 0) return ret(l ? L(l).rows.end : 0);
    const s32 h = first_height(l, sp);
    s32 i = 0;
    if (h != 0) i = s32(lo32(f_00035fec(u32(-ref<s32>(r0 + PANEL_OFFSET_Y)), u32(h), 0, 0, sp)));
    if (i < 0) i = 0;
    if (u32(i) > n - 1) i = s32(n - 1);
    return ret(L(l).rows.begin + u32(i) * kSlot);
}

// End of the visible rows of a panel's list (panel) -> address past the last visible row slot.
GUEST_FN(f_000a7b00) {
    const u32 l = ref<u32>(r0 + offsetof(ItemSelectionPanel, list));
    const u32 n = l ? slots(l) : 0;
    if (n == 0) return ret(l ? L(l).rows.end : 0);
    const u32 first = lo32(f_000a7a48(r0, 0, 0, 0, sp));
    const s32 h = first_height(l, sp);
    float rect[4] = {};
    f_000da2c0(gaddr(rect), r0, 0, 0, sp);
    s32 k = h != 0 ? arm_f2iz(std::ceil(rect[3] / float(h))) : s32(n);
    if (k < 0) k = 0;
    if (u32(k) > n) k = s32(n);
    const u32 end = first + u32(k) * kSlot;
    return ret(end < L(l).rows.end ? end : L(l).rows.end);
}
