// Class type ids of the screens' widgets: the IsA answers (slot 4) and the small widget
// operations of the same family (bounds, enable setters, the pressed test, empty operations).
#include "game/screens/widget_classes.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace screens;

namespace {

u64 answer(u32 asked, bool yes) { return ret(yes ? 1 : 0, asked); }

// own, own - k (the base's id, never stored on its own) and the root.
u64 is_a(u32 own, u32 k, u32 asked) {
    return answer(asked, asked == own || own == asked + k || asked == screens::WidgetTypeId::Root);
}
// own and the root (a class directly under the root).
u64 is_a(u32 own, u32 asked) { return answer(asked, asked == own || asked == screens::WidgetTypeId::Root); }

}  // namespace

// The root class answers only its own id.
GUEST_FN(f_000d6240) { return answer(r1, r1 == screens::WidgetTypeId::Root); }

GUEST_FN(f_000d6600) { return is_a(screens::WidgetTypeId::OwnerWord, r1); }
GUEST_FN(f_000d6258) { return is_a(screens::WidgetTypeId::Button, r1); }
GUEST_FN(f_000d6558) { return is_a(screens::WidgetTypeId::Screen, r1); }
GUEST_FN(f_000d662c) { return is_a(screens::WidgetTypeId::TwoButtonPanel, r1); }
GUEST_FN(f_000d67c0) { return is_a(screens::WidgetTypeId::Scatter, r1); }
GUEST_FN(f_000d67ec) { return is_a(screens::WidgetTypeId::Label, r1); }
GUEST_FN(f_000d6980) { return is_a(screens::WidgetTypeId::FillBar, r1); }
GUEST_FN(f_000d6284) { return is_a(screens::WidgetTypeId::Button + 1, 1, r1); }
GUEST_FN(f_000d6588) { return is_a(screens::WidgetTypeId::Screen + 1, 1, r1); }
GUEST_FN(f_000d62c0) { return is_a(screens::WidgetTypeId::Button + 2, 2, r1); }
GUEST_FN(f_000d65c4) { return is_a(screens::WidgetTypeId::Screen + 2, 2, r1); }
// The button-pair panel: a slider of the widget library (its value, change callback and track
// where the slider keeps them) with two buttons.
GUEST_FN(f_000d6658) { return is_a(::WidgetTypeId::Slider + 2, 2, r1); }
GUEST_FN(f_000d6694) { return is_a(screens::WidgetTypeId::OwnerWord + 2, 2, r1); }
GUEST_FN(f_000d62fc) { return is_a(screens::WidgetTypeId::Button + 3, 3, r1); }
GUEST_FN(f_000d6338) { return is_a(screens::WidgetTypeId::Button + 4, 4, r1); }
GUEST_FN(f_000d670c) { return is_a(screens::WidgetTypeId::TwoButtonPanel + 5, 5, r1); }
GUEST_FN(f_000d6748) { return is_a(screens::WidgetTypeId::OwnerWord + 5, 5, r1); }
GUEST_FN(f_000d6374) { return is_a(screens::WidgetTypeId::Button + 6, 6, r1); }
GUEST_FN(f_000d6818) { return is_a(screens::WidgetTypeId::Label + 10, 10, r1); }
GUEST_FN(f_000d6854) { return is_a(screens::WidgetTypeId::Scatter + 10, 10, r1); }
GUEST_FN(f_000d68cc) { return is_a(screens::WidgetTypeId::Label + 15, 15, r1); }
GUEST_FN(f_000d69ac) { return is_a(screens::WidgetTypeId::FillBar + 16, 16, r1); }
GUEST_FN(f_000d63b0) { return is_a(screens::WidgetTypeId::Button + 17, 17, r1); }
GUEST_FN(f_000d6908) { return is_a(screens::WidgetTypeId::Label + 17, 17, r1); }
GUEST_FN(f_000d63ec) { return is_a(screens::WidgetTypeId::Button + 18, 18, r1); }
GUEST_FN(f_000d6428) { return is_a(screens::WidgetTypeId::Button + 19, 19, r1); }
GUEST_FN(f_000d6464) { return is_a(screens::WidgetTypeId::Button + 20, 20, r1); }
GUEST_FN(f_000d64a0) { return is_a(screens::WidgetTypeId::Button + 21, 21, r1); }
GUEST_FN(f_000d64dc) { return is_a(screens::WidgetTypeId::Button + 22, 22, r1); }
GUEST_FN(f_000d6518) { return is_a(screens::WidgetTypeId::Button + 23, 23, r1); }
GUEST_FN(f_000d66d0) { return is_a(screens::WidgetTypeId::TwoButtonPanel + 36, 36, r1); }
GUEST_FN(f_000d6784) { return is_a(screens::WidgetTypeId::TwoButtonPanel + 39, 39, r1); }
GUEST_FN(f_000d6890) { return is_a(screens::WidgetTypeId::Label + 44, 44, r1); }
GUEST_FN(f_000d6944) { return is_a(screens::WidgetTypeId::Label + 53, 53, r1); }

// Base SetBounds (slot 5): x, y, width, height (the height on the stack).
GUEST_FN(f_000d69e8) {
    auto& w = ref<screens::WidgetBase>(r0);
    w.parent[0] = asf(r1);
    w.parent[1] = asf(r2);
    w.parent[2] = asf(r3);
    w.parent[3] = asf(ref<u32>(sp));
    return ret(r0);
}

// Enable byte.
GUEST_FN(f_000d6a08) {
    ref<screens::WidgetBase>(r0).enabled = u8(r1);
    return ret(r0, r1);
}

// Enable byte, then the look that goes with it: state 0 when enabled, 1 when disabled.
GUEST_FN(f_000d6a10) {
    ref<screens::WidgetBase>(r0).enabled = u8(r1);
    const u32 state = r1 <= 1 ? 1 - r1 : 0;
    return vcall(r0, WidgetSlot::SetVisual, state, r1, 0, sp);
}

// Enable byte and state 0; a disabled selectable widget loses its selection.
GUEST_FN(f_000d6a38) {
    ref<screens::WidgetBase>(r0).enabled = u8(r1);
    const u64 result = vcall(r0, WidgetSlot::SetVisual, 0, r2, 0, sp);
    if (r1 == 0) ref<s32>(r0 + 112) = -1;
    return result;
}

// Pressed test of the toggle buttons: on (state 4) while in toggle mode.
GUEST_FN(f_000d6a68) {
    const auto& b = ref<screens::ButtonWidget>(r0);
    return ret(b.toggle != 0 && b.state == 4 ? 1 : 0);
}

// Empty operations of the family's tables.
GUEST_FN(f_000d6554) { return ret(r0, r1); }
GUEST_FN(f_000d6584) { return ret(r0, r1); }
GUEST_FN(f_000d6a00) { return ret(r0, r1); }
GUEST_FN(f_000d6a04) { return ret(r0, r1); }
GUEST_FN(f_000d6a34) { return ret(r0, r1); }
