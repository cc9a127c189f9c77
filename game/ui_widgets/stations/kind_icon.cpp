// The kind icon: the bound element holds one child per station kind; exactly the child of the
// last kind given is visible, and the element itself shows only while the icon draws it.
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_KindIcon, f_000932e4, f_00093844, f_000d7ae4, f_000d6a00, f_000910e0, f_000d69e8, f_000d6a04,
            f_00091fd0, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);

namespace {

constexpr u32 kKinds = 6;

// Runs `use` with a counted copy of the bound container's child list (null when there is none).
template <typename F>
void with_children(u32 icon, F use, u32 sp) {
    const u32 container = ref<WidgetBase>(icon).container.ptr.obj;
    if (!container) return;
    SharedPtr list{};
    widgetshared::copy(list, ref<UiContainer>(container).layout.ptr);
    use(list.obj);
    stations::release_list(gaddr(&list), sp);
}

void show_only(u32 icon, u32 kind, u32 sp) {
    for (u32 k = 0; k < kKinds; k++) {
        WString name{};
        f_00090c98(gaddr(&name), k, 0, 0, sp);
        with_children(
            icon,
            [&](u32 list) {
                if (list) f_0031b71c(list, gaddr(&name), k == kind ? 1 : 0, 0, sp);
            },
            sp);
        f_00048dc4(gaddr(&name), 0, 0, 0, sp);
    }
}

}  // namespace

// Constructor (icon, name, element-reference vector, bound element).
GUEST_FN(f_00091fa0) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    ref<u32>(r0) = gaddr(vt_KindIcon);
    f_00091c9c(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Hides every kind child (icon).
GUEST_FN(f_00091c9c) {
    show_only(r0, kKinds, sp);
    return ret(r0);
}

// Shows the child of one kind and hides the others (icon, kind); any other value hides all.
GUEST_FN(f_00092808) {
    show_only(r0, r1, sp);
    return ret(r0);
}

// Draw (icon, a1, a2, a3; stack s0, s1): the children drawn while the element is shown.
GUEST_FN(f_00091fd0) {
    const u32 container = ref<WidgetBase>(r0).container.ptr.obj;
    if (!container) return ret(r0);
    ref<UiElement>(container).visible = 1;
    with_children(
        r0,
        [&](u32 list) {
            if (list)
                f_003198d8(list, r1, r2, r3,
                           StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1),
                                          fbits(station_widgets::kKindIconDrawFactor), 255})
                               .sp);
        },
        sp);
    ref<UiElement>(container).visible = 0;
    return ret(r0);
}
