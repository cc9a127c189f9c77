// The widgets of the binding menu: the page (a panel of the items of one folder), the item (a
// button with a label and, for a binding, its value text at the right edge; clicked, it sends
// an activation event up the tree), the activation event, and the panel base's destructor.
#include <iterator>

#include "game/core/kernel_types.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/widget_default_font.h"
#include "game/ui_toolkit/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr s32 LABEL_INSET = 5;
constexpr s32 ITEM_EXTRA_HEIGHT = 50;
constexpr s32 ITEM_EXTRA_WIDTH = 20;
constexpr u32 FONT_MEASURE_SLOT = 9;
constexpr u32 ALIGN_START = 0, ALIGN_CENTRE = 2;
// {rectangle colour, text colour}: every state but pressed, and pressed.
constexpr u32 ITEM_COLOURS[2][2] = {{0xC0202020u, 0xFFE0E0E0u}, {0xFF405080u, 0xFFFFFFFFu}};

BindingMenuItem& item(u32 a) { return ref<BindingMenuItem>(a); }

void build_item(u32 a, u32 path, u32 label, u32 sp) {
    f_003450ac(a, path, 0, 0, sp);
    auto& i = item(a);
    i.button.widget.node.vtable = gaddr(vt_BindingMenuItem);
    wstring_copy(i.label, ref<WString>(label), sp);
    i.binding.unused = 0;
}

void draw_text(u32 renderer, const WString& text, s32 x, s32 y, u32 horizontal, u32 sp) {
    u32 alignment[2];
    f_00358688(gaddr(alignment), horizontal, ALIGN_CENTRE, 0, sp);
    f_00356d5c(renderer, gaddr(&text), fbits(float(x)), fbits(float(y)),
               StackArgs(sp, {gaddr(alignment)}).sp);
}

}  // namespace

// Request tags handed to the binding's operations (their addresses are the tags).
u32 g_binding_width_tag, g_binding_text_tag, g_binding_element_tag;

GUEST_TABLE(vt_MenuPage, f_00313d9c, f_00313dd8, f_00347b1c, f_0030eaac, f_0034fe70, f_00288408, f_003340d8,
            f_00333380, f_00333144, f_00334440, f_00334a90, f_003330ec, f_00334248, f_00345af8, f_00347788,
            f_00345ad8);
// Item: a button that draws its label and value text, measures them, and activates on click.
GUEST_TABLE(vt_BindingMenuItem, f_003132dc, f_00313390, f_00347b1c, f_0030eaac, f_0034fe70, f_00288408,
            f_003340d8, f_00333380, f_00312de8, f_00334440, f_00344e20, f_00344e78, f_00334248, f_003133ac,
            f_00347788, f_00288408, f_003131b8, f_00344e18);
GUEST_TABLE(vt_ItemActivatedEvent, f_00313168, f_00313284);

// ---- page ----

// Page (page, strategy SharedPtr): a panel named by the page-name literal, no saved scroll.
GUEST_FN(f_00313e1c) {
    WString name{};
    // The builder takes the literal's end (before its terminator).
    f_00313cfc(gaddr(&name), gaddr(kMenuPageName + std::size(kMenuPageName) - 1), 0, 0, sp);
    f_00345bb0(r0, r1, gaddr(&name), 0, sp);
    wstring_free(name, sp);
    auto& p = ref<MenuPage>(r0);
    p.saved_scroll = 0;
    p.panel.widget.node.vtable = gaddr(vt_MenuPage);
    return ret(r0);
}

// Panel base destructor: the strategy, then the widget (the panel base's own).
GUEST_FN(f_00313d9c) { return f_00345b24(r0, 0, 0, 0, sp); }
GUEST_FN(f_00313dd8) {
    f_00313d9c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- item ----

// Folder item (item, path, label): no binding.
GUEST_FN(f_0031309c) {
    build_item(r0, r1, r2, sp);
    shared_make_empty(item(r0).binding.ptr, sp);
    return ret(r0);
}
// Item with a binding (item, path, label, binding SharedPtr).
GUEST_FN(f_00313014) {
    build_item(r0, r1, r2, sp);
    shared_copy(item(r0).binding.ptr, ref<SharedPtr>(r3));
    return ret(r0);
}

// Draw (item, renderer): the rectangle, the label at the left, a binding's value at the right.
GUEST_FN(f_00312de8) {
    const auto& i = item(r0);
    const UiWidget& w = i.button.widget;
    renderer_use_default_font(r1, sp);
    const u32* colours = ITEM_COLOURS[i.button.shownState == 1 ? 1 : 0];
    f_00353d90(r1, colours[0], 0, 0, sp);
    s32 rect[4] = {w.x, w.y, w.w, w.h};
    f_00357524(r1, gaddr(rect), 0, 0, sp);
    f_00353d90(r1, colours[1], 0, 0, sp);
    const s32 middle = w.y + w.h / 2;
    draw_text(r1, i.label, w.x + LABEL_INSET, middle, ALIGN_START, sp);
    if (const u32 binding = i.binding.ptr.obj) {
        WString value{};
        call_ind(ref<u32>(ref<u32>(binding) + 4 * BindingSlot::ValueText), gaddr(&value), binding,
                 gaddr(&g_binding_text_tag), 0, sp);
        if (value.begin != value.end) draw_text(r1, value, w.x + w.w - LABEL_INSET, middle, ALIGN_CENTRE, sp);
        wstring_free(value, sp);
    }
    return ret(r0);
}

// Measure (item): the label's size plus room, the binding's value column added.
GUEST_FN(f_003133ac) {
    auto& i = item(r0);
    s32 width = 0, height = 0;
    if (const u32 font = default_ui_font(sp)) {
        WString label;
        wstring_copy(label, i.label, sp);
        float box[4] = {};
        call_ind(ref<u32>(ref<u32>(font) + 4 * FONT_MEASURE_SLOT), gaddr(box), font, gaddr(&label), 0, sp);
        wstring_free(label, sp);
        width = arm_f2iz(box[2]);
        height = arm_f2iz(box[3]);
    }
    auto& w = item(r0).button.widget;
    w.height.fixed = u16(height + ITEM_EXTRA_HEIGHT);
    w.width.fixed = u16(width + ITEM_EXTRA_WIDTH);
    w.width.stretch = 1;
    if (const u32 binding = item(r0).binding.ptr.obj) {
        const s32 column =
            s32(lo32(vcall(binding, BindingSlot::TextWidth, 0, gaddr(&g_binding_width_tag), 0, sp)));
        item(r0).button.widget.width.fixed = u16(column + width + ITEM_EXTRA_WIDTH);
    }
    return ret(r0);
}

// Click (item): the activation event goes to the item and up its ancestors until one takes it.
GUEST_FN(f_003131b8) {
    ItemActivatedEvent e{};
    e.vtable = gaddr(vt_ItemActivatedEvent);
    e.kind = UI_EVENT_ITEM_ACTIVATED;
    wstring_copy(e.path, item(r0).button.widget.name, sp);
    shared_copy(e.binding.ptr, item(r0).binding.ptr);
    f_00334940(r0, gaddr(&e), 0, 0, sp);
    shared_release(e.binding.ptr, sp);
    wstring_free(e.path, sp);
    return ret(0);
}

// Destructor (item): the binding, the label, the click callback, then the widget.
GUEST_FN(f_003132dc) {
    auto& i = item(r0);
    i.button.widget.node.vtable = gaddr(vt_BindingMenuItem);
    shared_release(i.binding.ptr, sp);
    wstring_free(i.label, sp);
    i.button.widget.node.vtable = gaddr(vt_UiButton);
    callback_destroy(i.button.click, sp);
    return f_00310540(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00313390) {
    f_003132dc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The activation event's destructor: its binding, its path.
GUEST_FN(f_00313168) {
    auto& e = ref<ItemActivatedEvent>(r0);
    e.vtable = gaddr(vt_ItemActivatedEvent);
    shared_release(e.binding.ptr, sp);
    wstring_free(e.path, sp);
    return ret(r0);
}
GUEST_FN(f_00313284) {
    f_00313168(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- the group's small pieces ----

namespace {
u32 g_item_record[4];
}  // namespace

// Start-up initialiser of the group's four-word record: -1 in word 1.
GUEST_FN(f_00312dac) {
    g_item_record[0] = 0;
    g_item_record[1] = 0xFFFFFFFFu;
    g_item_record[2] = 0;
    g_item_record[3] = 0;
    return ret(0);
}
GUEST_INIT(f_00312dac);

GUEST_FN(f_00312da8) { return ret(r0, r1); }
GUEST_FN(f_003134f4) { return ret(r0, r1); }
