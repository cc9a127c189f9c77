// The small widgets of the upgrade station's pages: the kind icon (one child shown per station
// kind), the count label and the stat row (typed references to text elements), with their type
// ids and tables.
#pragma once

#include <cstddef>

#include "game/ui_widgets/widget_layout.h"

constexpr u32 KIND_ICON_SIZE = WIDGET_BASE_SIZE;
constexpr u32 COUNT_LABEL_SIZE = 100;
constexpr u32 STAT_ROW_SIZE = 112;

// Own type ids of the station page classes (each also answers the widget root).
namespace StationWidgetId {
enum : u32 {
    KindIcon = 455001,
    CountLabel = 455002,
    StatRow = 455003,
    StatPanel = 455005,
    // Classes answering a base of their own too (own id less a fixed step): the node and the
    // tab are buttons, the category page a panel, the tree a panel's content.
    UpgradeNode = 455072,   // and 444100
    CategoryTab = 455073,   // and 444101
    CategoryPage = 455206,  // and 444200
    UpgradeTree = 455408,   // and 444400
};
}

struct CountLabel {
    WidgetBase base;
    ElementRef text;  // +88 the count's text element
};
static_assert(offsetof(CountLabel, text) == 88 && sizeof(CountLabel) == COUNT_LABEL_SIZE);

struct StatRow {
    WidgetBase base;
    ElementRef label;  // +88
    ElementRef value;  // +100
};
static_assert(offsetof(StatRow, label) == 88 && offsetof(StatRow, value) == 100 &&
              sizeof(StatRow) == STAT_ROW_SIZE);

extern u32 vt_KindIcon[14];
extern u32 vt_CountLabel[14];
extern u32 vt_StatRow[14];
extern u32 vt_StatPanel[14];
extern u32 vt_CategoryPage[14];
extern u32 vt_CategoryList[14];
extern u32 vt_CategoryTab[14];

namespace station_widgets {
// Element names the labels bind: the count, a row's label and value.
inline constexpr char16_t kCountText[] = u"count_text";
inline constexpr char16_t kRowLabel[] = u"row_label";
inline constexpr char16_t kRowValue[] = u"row_value";
// The alpha factor the kind icon hands its children's drawing.
constexpr float kKindIconDrawFactor = 1.0f;
}  // namespace station_widgets
