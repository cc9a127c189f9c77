// The widget family's layout pieces shared between its units: the outer size of a widget and the
// callable tables the box layouts visit children with.
#pragma once

#include "game/ui_toolkit/ui_node_layout.h"
#include "guest.h"

// A widget's outer size: margins around the size, fixed parts and stretch parts summed apart.
struct UiOuterSize {
    UiMetric width;
    UiMetric height;
};
static_assert(sizeof(UiOuterSize) == 8);
UiOuterSize widget_outer_size(u32 widget);

extern u32 vt_HorizontalMeasureStep[2];
extern u32 vt_VerticalMeasureStep[2];
extern u32 vt_LayoutMemberCall[2];
extern u32 vt_PanelMemberCall[2];
extern u32 vt_PanelHeapMemberCall[2];
extern u32 vt_WidgetMemberCall[2];

// Tables of the widget classes.
extern u32 vt_UiButton[];
extern u32 vt_UiTextButton[];
extern u32 vt_UiBoxPanel[];
extern u32 vt_UiPanelBase[];
extern u32 vt_UiSlider[];
// The name the text button's click sends up the tree.
extern const char16_t kTextButtonName[];
