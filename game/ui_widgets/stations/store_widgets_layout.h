// The store screen's widgets: the item selection panel with its scrolling list of item rows, its
// three mode tabs, the detail widget that shows one element per item, and the label pair.
#pragma once

#include <cstddef>

#include "game/screens/widget_classes.h"
#include "game/ui_widgets/widget_layout.h"

constexpr u32 LABEL_PAIR_BYTES = 112, ITEM_ROW_BYTES = 248, MODE_TAB_BYTES = 260, MODE_TAB_BAR_BYTES = 128,
              ITEM_LIST_BYTES = 144, ITEM_DETAIL_BYTES = 100, ITEM_PANEL_BYTES = 220;

struct LabelPairWidget {
    WidgetBase base;
    ElementRef first;   // +88 text element
    ElementRef second;  // +100 text element
};
static_assert(offsetof(LabelPairWidget, second) == 100 && sizeof(LabelPairWidget) == LABEL_PAIR_BYTES);

// One row of the item list: a toggle button over a copy of the list's row template with three
// looks (selected, normal, unavailable).
struct ItemRow {
    ButtonWidget base;
    u32 list;         // +188 the owning ItemList, not counted
    u32 source;       // +192 the source last filled from, not counted
    s32 index;        // +196 the item shown, -1 none
    ElementRef size;  // +200 the element whose height is the row's
    ElementRef looks[3];
};
static_assert(offsetof(ItemRow, list) == 188 && offsetof(ItemRow, size) == 200 &&
              offsetof(ItemRow, looks) == 212 && sizeof(ItemRow) == ITEM_ROW_BYTES);
constexpr u32 ITEM_ROW_SELECTED = 212, ITEM_ROW_NORMAL = 224, ITEM_ROW_UNAVAILABLE = 236;

// A mode tab: icons, backgrounds and labels of its on and off looks.
struct ModeTab {
    ButtonWidget base;
    ElementRef onIcon, offIcon;    // +188, +200
    ElementRef onBack, offBack;    // +212, +224
    ElementRef onLabel, offLabel;  // +236, +248 text elements
};
static_assert(offsetof(ModeTab, onIcon) == 188 && offsetof(ModeTab, offLabel) == 248 &&
              sizeof(ModeTab) == MODE_TAB_BYTES);

struct ModeTabBar {
    WidgetBase base;
    ElementRef tabs[3];  // +88, +100, +112 ModeTab widgets
    s32 mode;            // +124 the tab shown, -1 none
};
static_assert(offsetof(ModeTabBar, tabs) == 88 && offsetof(ModeTabBar, mode) == 124 &&
              sizeof(ModeTabBar) == MODE_TAB_BAR_BYTES);

struct ItemList {
    screens::OwnerWordWidget base;  // +88 owner
    s32 rowsFilled;                 // +92 rows after the last fill
    u32 panel;                      // +96 the owning panel, not counted
    u32 source;                     // +100 the current source, not counted
    ObjectVector rows;              // +104 ElementRefs of ItemRows (+116 never used)
    s32 count;                      // +120 items of the source
    ElementRef rowTemplate;         // +124 hidden; rows are copies of it
    s32 lastRelease;                // +136 row under the last release
    s32 fadeTime;                   // +140 milliseconds since the last fill, 0 not started
};
static_assert(offsetof(ItemList, rowsFilled) == 92 && offsetof(ItemList, rows) == 104 &&
              offsetof(ItemList, count) == 120 && offsetof(ItemList, rowTemplate) == 124 &&
              offsetof(ItemList, lastRelease) == 136 && sizeof(ItemList) == ITEM_LIST_BYTES);

struct ItemDetailPanel {
    WidgetBase base;
    ElementRef shown;  // +88 the element shown, empty when none
};
static_assert(sizeof(ItemDetailPanel) == ITEM_DETAIL_BYTES);

struct ItemSelectionPanel {
    screens::ScreenWidget base;  // +124 content: the ItemList, owned
    u32 list;                    // +176 the same list, not counted
    ElementRef tabBar;           // +180 ModeTabBar or empty
    ElementRef detail;           // +192 ItemDetailPanel
    ElementRef description;      // +204 text element
    s32 selected;                // +216 -1 none
};
static_assert(offsetof(ItemSelectionPanel, list) == 176 && offsetof(ItemSelectionPanel, tabBar) == 180 &&
              offsetof(ItemSelectionPanel, detail) == 192 && offsetof(ItemSelectionPanel, selected) == 216 &&
              sizeof(ItemSelectionPanel) == ITEM_PANEL_BYTES);

// Slots of an item list source.
namespace ItemSourceSlot {
enum : u32 {
    Count = 2,
    Available = 6,
    Title = 7,
    Description = 8,
    SecondText = 9,
    ThirdText = 10,
    Kind = 11,
    DetailName = 12,
};
}

extern u32 vt_LabelPairWidget[14];
extern u32 vt_ItemRow[14];
extern u32 vt_ModeTab[14];
extern u32 vt_ModeTabBar[14];
extern u32 vt_ItemList[14];
extern u32 vt_ItemDetailPanel[14];
extern u32 vt_ItemSelectionPanel[14];
