// The button bases of the screens: the pressable button (state, press timing, toggle mode and
// the three sound names), the tween button (two more slots, a key tween and a callback) and the
// state button (two named children and a pair of looks for each of its five states).
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace screens;

namespace {

void empty_slot(SharedSlot& slot, u32 sp) { empty_widget_slot(slot, sp); }

void sound_name(WString& s, const char16_t* text, u32 sp) { uielem::wstring_from(s, text, sp); }

SharedSlot& slot_at(u32 widget, u32 offset) { return ref<SharedSlot>(widget + offset); }

}  // namespace

// ButtonWidget constructor (storage, name, ancestors or null, bound element).
GUEST_FN(f_000e7614) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    auto& b = ref<ButtonWidget>(r0);
    b.base.vtable = gaddr(vt_ButtonWidget);
    empty_slot(b.main, sp);
    b.may_switch_off = 1;
    b.pointer = -1;
    b.min_press_time = 200;
    b.state = 0;
    b.time_in_state = 0;
    b.toggle = 0;
    b.press_time = 0;
    sound_name(b.press_sound, WidgetNames::kPressSound, sp);
    sound_name(b.release_sound, WidgetNames::kReleaseSound, sp);
    sound_name(b.toggle_sound, WidgetNames::kToggleReleaseSound, sp);
    b.play_toggle = 1;
    b.play_press = 1;
    b.play_release = 1;
    bind_named(r0, b.main, WidgetNames::kButtonElement, sp);
    return ret(r0);
}

// TweenButton constructor: a button whose bound element is shown once it is built.
GUEST_FN(f_000e7aa8) {
    f_000e7614(r0, r1, r2, r3, sp);
    auto& t = ref<TweenButton>(r0);
    t.base.base.vtable = gaddr(vt_TweenButton);
    empty_slot(t.first, sp);
    empty_slot(t.second, sp);
    t.flag = 0;
    f_0005788c(gaddr(t.tween), 0, 0, 0, sp);
    t.callback.manager = 0;
    if (const u32 e = t.base.base.container.ptr.obj) ref<UiElement>(e).visible = 1;
    return ret(r0);
}

// StateButton constructor: the ten state looks start hidden; the current pair stays empty until
// a state is selected.
GUEST_FN(f_000eb418) {
    f_000e7614(r0, r1, r2, r3, sp);
    auto& s = ref<StateButton>(r0);
    s.base.base.vtable = gaddr(vt_StateButton);
    // The fourteen slots lie one after another from +188.
    constexpr u32 first = offsetof(StateButton, named);
    for (u32 i = 0; i < 14; ++i) empty_slot(slot_at(r0, first + 12 * i), sp);
    for (u32 i = 0; i < 12; ++i)
        bind_named(r0, slot_at(r0, first + 12 * i), WidgetNames::kStateButtonNames[i], sp);
    for (u32 i = 2; i < 12; ++i) {
        if (const u32 e = slot_at(r0, first + 12 * i).ptr.obj)
            ref<UiElement>(e).visible = 0;
        else
            note_missing(s.base.base.name, WidgetNames::kStateButtonNames[i]);
    }
    return ret(r0);
}
