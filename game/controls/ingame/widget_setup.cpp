// The in-game controller's widget set-up: each widget the screen layer builds for a HUD or
// pause-menu screen is handed here; by the controller's mode a few named widgets get their first
// visual variant, their localised text or their content. A widget of another class than its
// operation expects is left as it is.
#include <string>

#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/screens/widget_classes.h"
#include "protos.h"

// The named widgets of the pause screen (mode 4), of the settings screen (mode 5) and of the HUD
// (mode 0), the text key of the pause screen's information text and the suffix it is shown with.
const char16_t kPauseTitle[] = u"screen_title";
const char16_t kPauseBack[] = u"screen_back";
const char16_t kPauseInfo[] = u"screen_info";
const char16_t kSettingsTitle[] = u"settings_title";
const char16_t kSettingsBack[] = u"settings_back";
const char16_t kSettingsApply[] = u"settings_apply";
const char16_t kSettingsStats[] = u"settings_stats";
const char16_t kPauseInfoKey[] = u"pause_info";
const char16_t kPauseInfoSuffix[] = u":";

namespace {

constexpr u32 WIDGET_IS_A = 4;
constexpr s32 MODE_PAUSE_SCREEN = 4, MODE_SETTINGS = 5;

bool is_a(u32 widget, u32 id, u32 sp) { return (lo32(vcall(widget, WIDGET_IS_A, id, 0, 0, sp)) & 0xFF) != 0; }
bool named(u32 widget, const char16_t* name) {
    return screens::same_text(ref<WidgetBase>(widget).name, name);
}

// Visual variant n of a state button.
void variant(u32 widget, u32 n, u32 sp) {
    if (is_a(widget, screens::WidgetTypeId::StateButton, sp)) f_000d8d78(widget, n, 0, 0, sp);
}

// The text-table entry of the key followed by the suffix, as the button's localised text.
void info_text(u32 widget, u32 sp) {
    if (!is_a(widget, screens::WidgetTypeId::Button, sp)) return;
    WString entry = screens::localised(kPauseInfoKey, sp);
    std::u16string all(ptr<char16_t>(entry.begin), wstring_length(entry));
    all += kPauseInfoSuffix;
    screens::free_wstring(entry, sp);
    WString text = screens::make_wstring(all.c_str(), sp);
    f_000de5a0(widget, gaddr(&text), 0, 0, sp);
    screens::free_wstring(text, sp);
}

}  // namespace

// Widget set-up (controller, shared reference to the new widget): the first matching name of the
// controller's mode acts.
GUEST_FN(f_0006c880) {
    const u32 w = ref<SharedPtr>(r1).obj;
    if (!w) return ret(r0);
    switch (ref<InGameController>(r0).mode) {
        case MODE_PAUSE_SCREEN:
            if (named(w, kPauseTitle))
                variant(w, 3, sp);
            else if (named(w, kPauseBack))
                variant(w, 2, sp);
            else if (named(w, kPauseInfo))
                info_text(w, sp);
            break;
        case MODE_SETTINGS:
            if (named(w, kSettingsTitle))
                variant(w, 3, sp);
            else if (named(w, kSettingsBack))
                variant(w, 4, sp);
            else if (named(w, kSettingsApply))
                variant(w, 1, sp);
            else if (named(w, kSettingsStats) && is_a(w, screens::WidgetTypeId::Screen, sp))
                f_000e0a1c(w, ref<InGameController>(r0).world, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(r0);
}
