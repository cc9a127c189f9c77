// The HUD panel mask (four panels switched by four bits, each with the widget that goes with it)
// and the placeholder filler the controller's texts use.
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/core/log_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

// Widgets that follow panels 0 to 2: the one switched off when the panel hides, and the one
// switched on when it shows.
const char16_t kPanelHideWidget0[] = u"hud_panel0_off";
const char16_t kPanelShowWidget0[] = u"hud_panel0_on";
const char16_t kPanelHideWidget1[] = u"hud_panel1_off";
const char16_t kPanelShowWidget1[] = u"hud_panel1_on";
const char16_t kPanelHideWidget2[] = u"hud_panel2_off";
const char16_t kPanelShowWidget2[] = u"hud_panel2_on";
// The container that panel 3 makes visible when it shows.
const char16_t kPanel3Container[] = u"hud_counter";

namespace {

constexpr s32 PANEL_SHOWN = 0, PANEL_HIDDEN = 1;
const NumberFormat kPlainNumbers = {u'.', u',', 0, u':', u':'};

InGameController& C(u32 a) { return ref<InGameController>(a); }

void set_widget_flag(u32 c, const char16_t* text, u8 flag, u32 sp) {
    if (const u32 w = controller_hud_widget(c, text, sp)) f_000d7794(w, flag, 0, 0, sp);
}

void show_counter_container(u32 c, u32 sp) {
    const u32 root = C(c).hudRoot.ptr.obj;
    if (!root) return;
    SharedPtr box{0, 0};
    // hudRoot is the HUD's layout, as the UI manager keeps it.
    f_0031c07c(gaddr(&box), root, gaddr(kPanel3Container), 0, sp);
    if (box.obj) ref<UiElement>(box.obj).visible = 1;
    shared_release(box, sp);
}

}  // namespace

// Placeholder filler (text, N, pointer to a value): the first placeholder N becomes the value's
// digits in its format; a text without it is left alone.
GUEST_FN(f_0006ebe0) {
    Placeholder p{};
    f_00348a4c(gaddr(&p), r0, r1, 0, sp);
    if (p.position >= 0) {
        WString digits{};
        f_00349180(gaddr(&digits), gaddr(&kPlainNumbers), r2, gaddr(&p.format), sp);
        const WString& t = ref<WString>(r0);
        const u32 first = t.begin + 2 * u32(p.position);
        u32 last = first + 2 * u32(p.length);
        if (last > t.end) last = t.end;
        f_0004834c(r0, first, last, digits.begin, StackArgs(sp, {digits.end}).sp);
        cu::wstr_free(digits, sp);
    }
    cu::wstr_free(p.format, sp);
    return ret(r0);
}

// Applies a panel mask (controller, mask): each bit that changes switches its panel.
GUEST_FN(f_0006eca8) {
    const u32 c = r0;
    InGameController& k = C(c);
    const u32 next = r1, current = k.hudPanelMask;
    const char16_t* hide[3] = {kPanelHideWidget0, kPanelHideWidget1, kPanelHideWidget2};
    const char16_t* show[3] = {kPanelShowWidget0, kPanelShowWidget1, kPanelShowWidget2};
    for (u32 bit = 0; bit < 4; bit++) {
        if (!(((current ^ next) >> bit) & 1)) continue;
        const bool on = ((next >> bit) & 1) != 0;
        // A level can be attached before the controller's one-time set-up has made its panels:
        // a missing panel is skipped, and the set-up applies the mask to them once they exist.
        if (const u32 panel = k.panelState[bit].ptr.obj)
            f_001e2a74(panel, u32(on ? PANEL_SHOWN : PANEL_HIDDEN), 0, 0, sp);
        if (bit < 3)
            set_widget_flag(c, on ? show[bit] : hide[bit], on ? 1 : 0, sp);
        else if (on)
            show_counter_container(c, sp);
    }
    k.hudPanelMask = next;
    return ret(c);
}
