// The two kinds of option panel: the button pair, which binds one more element of its container,
// and the choice panel, which keeps a list of {value, label key} records and shows one text.
// Both are the listener of their two buttons, so the buttons' notifications reach the panel.
#include "game/core/types.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "panel_layout.h"
#include "protos.h"

namespace screens::WidgetNames {
using OptionPanelNames::kChoiceFirstRelease;
using OptionPanelNames::kChoiceSecondRelease;
using OptionPanelNames::kChoiceText;
using OptionPanelNames::kLeftArrow;
using OptionPanelNames::kPairFirstPress;
using OptionPanelNames::kPairFirstRelease;
using OptionPanelNames::kPairSecondPress;
using OptionPanelNames::kPairSecondRelease;
using OptionPanelNames::kRightArrow;
using OptionPanelNames::kSliderValue;
}  // namespace screens::WidgetNames

namespace screens {
#define TWO_BUTTON_PANEL_OPS                                                                        \
    f_000d72fc, f_000d6a00, f_000d662c, f_000d71b8, f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, \
        f_000d6554, f_000d6584, f_000d6a00, f_000d6a04
// The button pair is a slider: its buttons take events first, then a touch on its track sets its
// value. Its value element is a progress fill: a stored value and every tick place the fill's
// right edge at the value's share of the track.
GUEST_TABLE(vt_ButtonPairPanel, f_000e0fa4, f_000e1080, f_000df8f0, f_000d6a00, f_000d6658, f_000d71b8,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000db344, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_ChoicePanel, f_000e0fd4, f_000e1064, TWO_BUTTON_PANEL_OPS);
}  // namespace screens

namespace {

using namespace screens;
namespace N = screens::WidgetNames;

constexpr u32 LISTENER = 8, CHAIN = 40, FIRST = 88, SECOND = 100, CONTAINER = 112;
constexpr u32 PRESS_SOUND = 124, RELEASE_SOUND = 144;
constexpr u32 PAIR_EXTRA = 156;
constexpr u32 CHOICE_INDEX = 156, CHOICE_LIST = 160, CHOICE_TEXT = 176, CHOICE_WORD188 = 188;
constexpr u32 PAIR_BUTTON_SIZE = 240, CHOICE_BUTTON_SIZE = 244;

using ButtonCtor = u64 (*)(u32, u32, u32, u32, u32);

void set_sound(u32 button, u32 offset, const char16_t* literal, u32 sp) {
    const char16_t* end = literal;
    while (*end) ++end;
    f_000470b0(button + offset, gaddr(literal), gaddr(end), 0, sp);
}

// One button of the panel on the named element below the panel's bound element, owned by the
// slot; the button (null when its allocation failed) reports to the panel.
u32 add_button(u32 panel, u32 slot, ButtonCtor ctor, u32 size, const SharedPtr& element, u32 sp) {
    WString name = make_wstring(slot == FIRST ? N::kLeftArrow : N::kRightArrow, sp);
    const u32 button = allocate_widget(size, sp);
    if (button) ctor(button, gaddr(&name), panel + CHAIN, gaddr(&element), StackArgs(sp, {panel}).sp);
    SharedPtr held = own_widget(button, sp);
    take_into(ref<SharedSlot>(panel + slot), held, sp);
    free_wstring(name, sp);
    const u32 b = ref<SharedSlot>(panel + slot).ptr.obj;
    if (b) ref<u32>(b + LISTENER) = panel;
    return b;
}

// The descendant of a name below the panel's container (+112), or an empty pointer.
SharedPtr below_container(u32 panel, const char16_t* name, u32 sp) {
    SharedPtr box{0, 0};
    f_0006bd0c(gaddr(&box), gaddr(&ref<SharedSlot>(panel + CONTAINER).ptr), 0, 0, sp);
    SharedPtr found = box.obj ? find_below(box.obj, name, sp) : empty_element(sp);
    if (!box.obj) note_missing(ref<WidgetBase>(panel).name, name);
    release_element(box, sp);
    return found;
}

struct Buttons {
    SharedPtr first, second;
};
Buttons button_elements(u32 panel, u32 sp) {
    return {find_in_widget(panel, N::kLeftArrow, sp), find_in_widget(panel, N::kRightArrow, sp)};
}
void release_buttons(Buttons& b, u32 sp) {
    release_element(b.first, sp);
    release_element(b.second, sp);
}

}  // namespace

// ButtonPairPanel constructor (storage, name, element chain, bound element).
GUEST_FN(f_000ee710) {
    const u32 w = r0;
    f_000e6f10(w, r1, r2, r3, sp);
    ref<u32>(w) = gaddr(vt_ButtonPairPanel);
    make_empty(ref<SharedSlot>(w + PAIR_EXTRA), sp);
    Buttons e = button_elements(w, sp);
    if (const u32 b = add_button(w, FIRST, f_000e8870, PAIR_BUTTON_SIZE, e.first, sp)) {
        set_sound(b, RELEASE_SOUND, N::kPairFirstRelease, sp);
        set_sound(b, PRESS_SOUND, N::kPairFirstPress, sp);
    }
    if (const u32 b = add_button(w, SECOND, f_000e86b8, PAIR_BUTTON_SIZE, e.second, sp)) {
        set_sound(b, RELEASE_SOUND, N::kPairSecondRelease, sp);
        set_sound(b, PRESS_SOUND, N::kPairSecondPress, sp);
    }
    SharedPtr extra = below_container(w, N::kSliderValue, sp);
    take_into(ref<SharedSlot>(w + PAIR_EXTRA), extra, sp);
    release_buttons(e, sp);
    return ret(w);
}

// ChoicePanel constructor (storage, name, element chain, bound element): no records yet.
GUEST_FN(f_000f0798) {
    const u32 w = r0;
    f_000e6f10(w, r1, r2, r3, sp);
    ref<u32>(w) = gaddr(vt_ChoicePanel);
    ref<s32>(w + CHOICE_INDEX) = 0;
    ref<ObjectVector>(w + CHOICE_LIST) = {};
    f_0006b874(w + CHOICE_TEXT, 0, 0, 0, sp);
    ref<s32>(w + CHOICE_WORD188) = 0;
    Buttons e = button_elements(w, sp);
    if (const u32 b = add_button(w, FIRST, f_000e84f8, CHOICE_BUTTON_SIZE, e.first, sp))
        set_sound(b, RELEASE_SOUND, N::kChoiceFirstRelease, sp);
    if (const u32 b = add_button(w, SECOND, f_000e8338, CHOICE_BUTTON_SIZE, e.second, sp))
        set_sound(b, RELEASE_SOUND, N::kChoiceSecondRelease, sp);
    SharedPtr found = below_container(w, N::kChoiceText, sp);
    SharedPtr text{0, 0};
    f_0006b8fc(gaddr(&text), gaddr(&found), 0, 0, sp);
    release_element(found, sp);
    take_into(ref<SharedSlot>(w + CHOICE_TEXT), text, sp);
    release_buttons(e, sp);
    return ret(w);
}
