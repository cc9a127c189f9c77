// Small operations of the screens' button and panel classes: the two-group toggle's click, the
// tween text panel's number, the two request handlers that turn a request into a click, and the
// text of a three-number record.
#include "game/core/types.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens::WidgetNames {
const char16_t kNumberTemplate[] = u"{0}";
const char16_t kTripleTemplate[] = u"{0} / {1} / {2}";
const char16_t kRequestSound[] = u"menu_select";
const char16_t kRequestRefusedSound[] = u"menu_refuse";
}  // namespace screens::WidgetNames

namespace {

using namespace screens;

constexpr u32 TOGGLE_VALUE = 188;
constexpr u32 PANEL_NUMBER_TEXT = 292;
constexpr u32 BUTTON_CLICK_SLOT = 12;
constexpr u32 REQUEST_CLICK = 1;

void play(const char16_t* name, u32 sp) {
    WString sound = make_wstring(name, sp);
    f_001c9edc(gaddr(&sound), 0, 0, 0, sp);
    free_wstring(sound, sp);
}

}  // namespace

// Toggle click (toggle, unused, passed on to SetState): the other value, then the notification.
GUEST_FN(f_000e3268) {
    const u32 value = ref<s32>(r0 + TOGGLE_VALUE) == 1 ? 0 : 1;
    f_000d8b44(r0, value, r2, 0, sp);
    f_000deeb8(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Number text (panel, value).
GUEST_FN(f_000e3604) {
    const u32 element = ref<SharedPtr>(r0 + PANEL_NUMBER_TEXT).obj;
    if (!element) return ret(r0);
    const s32 value = s32(r1);
    WString text = make_wstring(WidgetNames::kNumberTemplate, sp);
    f_000dbcdc(gaddr(&text), 0, gaddr(&value), 0, sp);
    f_0032222c(element, gaddr(&text), 0, 0, sp);
    free_wstring(text, sp);
    return ret(r0);
}

// Request handlers (object, request): a click request plays its sound and clicks.
GUEST_FN(f_000e3748) {
    if (r1 != REQUEST_CLICK) return ret(1);
    play(WidgetNames::kRequestSound, sp);
    vcall(r0, BUTTON_CLICK_SLOT, 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_000e37c0) {
    if (r1 != REQUEST_CLICK) {
        play(WidgetNames::kRequestRefusedSound, sp);
        return ret(1);
    }
    play(WidgetNames::kRequestSound, sp);
    vcall(r0, BUTTON_CLICK_SLOT, 0, 0, 0, sp);
    return ret(0);
}

// Three-number text (result, record).
GUEST_FN(f_000e4c84) {
    WString tmpl = make_wstring(WidgetNames::kTripleTemplate, sp);
    f_000dee48(r0, gaddr(&tmpl), r1 + 8, r1 + 12, StackArgs(sp, {r1 + 16}).sp);
    free_wstring(tmpl, sp);
    return ret(r0);
}
