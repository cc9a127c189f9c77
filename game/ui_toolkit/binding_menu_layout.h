// Layouts of the binding menu: the menu (a panel with its log channel, the page and item path
// maps, its shared pointer slots and back callback), its pages and items, the event an item sends
// when activated, the menu's host screen state and the path maps.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/core/log_types.h"
#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "guest.h"

// ---- path maps ----

struct PathMap {
    u32 node_allocator;
    u32 buckets;  // bucket count + 1 words, the last one -1
    u32 bucket_count;
    u32 count;
    HashPolicy policy;  // +16
    u32 allocator;
};
static_assert(offsetof(PathMap, policy) == 16 && sizeof(PathMap) == 32);

struct PathMapNode {
    WString key;
    SharedSlot value;  // +20
    u32 next;          // +32
};
static_assert(offsetof(PathMapNode, value) == 20 && sizeof(PathMapNode) == 36);

// ---- widgets of the menu ----

// A panel that holds a layout strategy: the base of the menu, its pages and the game's screens.
struct UiPanelBase {
    UiWidget widget;
    SharedSlot strategy;  // +92
};
static_assert(offsetof(UiPanelBase, strategy) == 92 && sizeof(UiPanelBase) == 104);

struct UiTextButton {
    UiButton button;
    WString text;  // +120
};
static_assert(offsetof(UiTextButton, text) == 120 && sizeof(UiTextButton) == 140);

struct MenuPage {
    UiPanelBase panel;
    s32 saved_scroll;  // +104
};
static_assert(offsetof(MenuPage, saved_scroll) == 104 && sizeof(MenuPage) == 108);

struct BindingMenuItem {
    UiButton button;     // name (+56) is the item's path
    WString label;       // +120
    SharedSlot binding;  // +140 empty for a folder item
};
static_assert(offsetof(BindingMenuItem, label) == 120 && offsetof(BindingMenuItem, binding) == 140);
static_assert(sizeof(BindingMenuItem) == 152);

constexpr u32 UI_EVENT_ITEM_ACTIVATED = 17;

struct ItemActivatedEvent {
    u32 vtable;
    u32 kind;            // 17
    WString path;        // +8
    SharedSlot binding;  // +28
};
static_assert(offsetof(ItemActivatedEvent, path) == 8 && offsetof(ItemActivatedEvent, binding) == 28);
static_assert(sizeof(ItemActivatedEvent) == 40);

struct BindingMenu {
    UiPanelBase panel;
    LogChannel channel;       // +104
    PathMap pages;            // +308
    PathMap items;            // +340
    SharedSlot scroll_panel;  // +372
    SharedSlot current_page;  // +384
    SharedSlot overlay;       // +396
    SharedSlot title_bar;     // +408
    SharedSlot always_empty;  // +420
    SharedSlot title_button;  // +432
    CallbackHolder back;      // +444
};
static_assert(offsetof(BindingMenu, channel) == 104 && offsetof(BindingMenu, pages) == 308);
static_assert(offsetof(BindingMenu, items) == 340 && offsetof(BindingMenu, scroll_panel) == 372);
static_assert(offsetof(BindingMenu, current_page) == 384 && offsetof(BindingMenu, overlay) == 396);
static_assert(offsetof(BindingMenu, title_bar) == 408 && offsetof(BindingMenu, title_button) == 432);
static_assert(offsetof(BindingMenu, back) == 444 && sizeof(BindingMenu) == 460);

// ---- the menu's host ----

constexpr u32 BINDING_MENU_HOST_SIZE = 84;
constexpr u32 HOST_MENU_OFFSET = 48;
constexpr u32 HOST_ENABLED_OFFSET = 60;

// The literal that every page is given at construction (the root keeps it): empty, so that back
// stops at the root and the root path is the empty path.
extern const char16_t kMenuPageName[1];

// A static path list: the vector of WStrings of a guarded static holder, built on first use with
// the given entries (`guard_and_holder` is the address of {guard word, holder}).
u32 path_list_get(u32 guard_and_holder, const char16_t* const* entries, u32 count, u32 sp);
