// The count label and the stat row: widgets that hold typed references to text elements of
// their layout so that their owner can set the texts.
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "guest_data.h"
#include "protos.h"

namespace sw = station_widgets;

GUEST_TABLE(vt_CountLabel, f_00093174, f_00093790, f_000d7ae4, f_000d6a00, f_0009110c, f_000d69e8, f_000d6a04,
            f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_StatRow, f_000930c0, f_000936d4, f_000d7ae4, f_000d6a00, f_00091138, f_000d69e8, f_000d6a04,
            f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);

namespace {

// The member := the text element of that name under the widget's bound element, or empty.
void bind_text(u32 widget, ElementRef& member, const char16_t* name, u32 sp) {
    SharedPtr found = screens::find_in_widget(widget, name, sp);
    SharedPtr text = screens::cast_element(found, UiType::Text, sp);
    screens::release_element(found, sp);
    screens::take_into(member, text, sp);
}

}  // namespace

// Count label constructor (label, name, element-reference vector, bound element).
GUEST_FN(f_00095d24) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    CountLabel& l = ref<CountLabel>(r0);
    l.base.vtable = gaddr(vt_CountLabel);
    screens::make_empty(l.text, sp);
    bind_text(r0, l.text, sw::kCountText, sp);
    return ret(r0);
}

// Stat row constructor (row, name, bound element).
GUEST_FN(f_00095fa0) {
    f_000e2bcc(r0, r1, 0, r2, sp);
    StatRow& row = ref<StatRow>(r0);
    row.base.vtable = gaddr(vt_StatRow);
    screens::make_empty(row.label, sp);
    screens::make_empty(row.value, sp);
    bind_text(r0, row.label, sw::kRowLabel, sp);
    bind_text(r0, row.value, sw::kRowValue, sp);
    return ret(r0);
}
