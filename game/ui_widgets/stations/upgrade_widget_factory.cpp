// The upgrade station's widget factory: by the element's name (and, for the two pages' own
// widgets, by the layout's name) it makes the widget that stands for one element of a page, or
// nothing. The trees also get their root names and the links between their nodes here.
#include "game/player/player_layout.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/stations/upgrade_station_data.h"
#include "game/ui_widgets/stations/upgrade_tree_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace us = upgrade_station;

// Owning blocks of the widgets the factory wraps itself, and its empty result's block.
GUEST_TABLE(vt_StationStateButtonBlock, f_0009143c, f_000915b4, f_00091448);
GUEST_TABLE(vt_KindIconBlock, f_00091440, f_000915c8, f_00091478);
GUEST_TABLE(vt_CountLabelBlock, f_00091444, f_000915dc, f_000914a8);
GUEST_TABLE(vt_StatPanelBlock, f_00091508, f_000915f0, f_000914d8);
GUEST_TABLE(vt_CategoryPageBlock, f_0009150c, f_00091604, f_00091510);
GUEST_TABLE(vt_StationFactoryEmptyBlock, f_00091354, f_00091618, f_00091358);

namespace {

constexpr u32 STATE_BUTTON_SIZE = 356, LABEL_BUTTON_SIZE = 356, CATEGORY_PAGE_SIZE = 188,
              STAT_PANEL_SIZE = 164;
constexpr u32 BUTTON_RELEASE_SOUND = 144;

bool named(const WString& name, const char16_t* literal) { return screens::same_text(name, literal); }

u32 allocate(u32 size, u32 sp) { return screens::allocate_widget(size, sp); }

// The block the factory fills itself: the object word is written first, then the block.
uint64_t wrap_inline(u32 out, u32 widget, u32* table, u32 sp) {
    SharedPtr& r = ref<SharedPtr>(out);
    r = {widget, 0};
    r = widgetshared::make_owning(widget, gaddr(table), sp);
    return ret(out);
}

void label_text(u32 button, const char16_t* key, u32 sp) {
    WString text = screens::localised(key, sp);
    f_000d99bc(button, gaddr(&text), 0, 0, sp);
    screens::free_wstring(text, sp);
}

// A label button in its look, both labels showing the text of a key.
uint64_t label_button(u32 out, u32 name, u32 element, u32 look, const char16_t* key, u32 sp) {
    const u32 w = allocate(LABEL_BUTTON_SIZE, sp);
    if (!w) widgetshared::out_of_memory("label button");
    f_000f2424(w, name, 0, element, sp);
    f_000d8c6c(w, look, 0, 0, sp);
    label_text(w, key, sp);
    return f_00083aa0(out, w, 0, 0, sp);
}

// A tree's root names and links, by its station kind.
void wire_tree(u32 tree, u32 kind, u32 sp) {
    const us::TreeData& d = us::kTrees[kind];
    for (const char16_t* root : d.roots) {
        if (!root) continue;
        WString name = screens::make_wstring(root, sp);
        f_00084e40(tree + offsetof(UpgradeTree, roots), gaddr(&name), 0, 0, sp);
        screens::free_wstring(name, sp);
    }
    for (const us::TreeLink& l : d.links) {
        if (!l.node) continue;
        WString node_name = screens::make_wstring(l.node, sp);
        SharedPtr node{};
        f_00092f50(gaddr(&node), tree, gaddr(&node_name), 0, sp);
        WString linked = screens::make_wstring(l.linked, sp);
        if (node.obj) f_00098460(node.obj, gaddr(&linked), 0, 0, sp);
        screens::free_wstring(linked, sp);
        f_000831f8(gaddr(&node), 0, 0, 0, sp);
        screens::free_wstring(node_name, sp);
    }
}

}  // namespace

// Widget for one page element (result, station, layout, element).
GUEST_FN(f_00084eac) {
    const u32 out = r0, station = r1;
    const u32 element = r3;
    const WString& layout_name = ref<WString>(ref<SharedPtr>(r2).obj + 16);
    const u32 name = lo32(f_00316b7c(ref<SharedPtr>(element).obj, 0, 0, 0, sp));
    const WString& n = ref<WString>(name);
    if (named(n, us::kConfirmButton)) {
        const u32 w = allocate(STATE_BUTTON_SIZE, sp);
        if (w) {
            f_000eb418(w, name, 0, element, sp);
            f_000d8d78(w, 3, 0, 0, sp);
            WString sound = screens::make_wstring(us::kConfirmReleaseSound, sp);
            f_000470b0(w + BUTTON_RELEASE_SOUND, sound.begin, sound.end, 0, sp);
            screens::free_wstring(sound, sp);
        }
        return wrap_inline(out, w, vt_StationStateButtonBlock, sp);
    }
    if (named(n, us::kKindIcon)) {
        const u32 w = allocate(KIND_ICON_SIZE, sp);
        if (w) f_00091fa0(w, name, 0, element, sp);
        return wrap_inline(out, w, vt_KindIconBlock, sp);
    }
    if (named(n, us::kPointsLabel)) {
        const u32 w = allocate(COUNT_LABEL_SIZE, sp);
        if (w) {
            f_00095d24(w, name, 0, element, sp);
            const u32 player = station ? lo32(f_00177ff8(station, 0, 0, 0, sp)) : 0;
            const u32 inventory = player ? ref<Player>(player).inventory.ptr.obj : 0;
            f_000975bc(w, inventory ? ref<u32>(inventory + INVENTORY_POINTS) : 0, 0, 0, sp);
        }
        return wrap_inline(out, w, vt_CountLabelBlock, sp);
    }
    if (named(n, us::kStatPanel)) {
        const u32 w = allocate(STAT_PANEL_SIZE, sp);
        if (w) f_00096cec(w, name, 0, element, StackArgs(sp, {station, 0}).sp);
        return wrap_inline(out, w, vt_StatPanelBlock, sp);
    }
    if (named(layout_name, us::kPageALayout)) {
        if (named(n, us::kNextButton)) return label_button(out, name, element, 1, us::kNextKey, sp);
        if (named(n, us::kCategories)) {
            const u32 w = allocate(CATEGORY_PAGE_SIZE, sp);
            if (w) f_00099878(w, name, 0, element, StackArgs(sp, {station, 0}).sp);
            return wrap_inline(out, w, vt_CategoryPageBlock, sp);
        }
    } else if (named(layout_name, us::kPageBLayout)) {
        for (u32 k = 0; k < 6; k++) {
            if (!named(n, us::kTreeElements[k])) continue;
            const u32 w = allocate(UPGRADE_TREE_SIZE, sp);
            if (!w) widgetshared::out_of_memory("upgrade tree");
            f_00095968(w, name, 0, element, StackArgs(sp, {station, 0}).sp);
            wire_tree(w, k, sp);
            // The station finds the tree of each kind when it marks the saved upgrades.
            if (station) ref<UpgradeStation>(station).trees[k] = w;
            return f_00083bf0(out, w, 0, 0, sp);
        }
        if (named(n, us::kBackButton)) return label_button(out, name, element, 0, us::kBackKey, sp);
    }
    ref<SharedPtr>(out) = widgetshared::make_empty(gaddr(vt_StationFactoryEmptyBlock), sp);
    return ret(out);
}
