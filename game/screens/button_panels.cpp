// The button panels: buttons and tween buttons that keep a fixed set of named descendants of
// their bound element in element slots and hide some of them, so that their state operations can
// later show the right ones; the two-group toggle; and the owned buttons that the option panels
// make for their two arrows.
#include "game/screens/button_panels.h"

#include <initializer_list>

#include "game/core/types.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens {

// These panels are bound to top-level elements of a screen's layout, which the screen's layout
// pass draws (and leaves out while hidden): their own draw (slot 7) adds nothing.
#define PANEL_BUTTON_OPS                                                                            \
    f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c, f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, \
        f_000d79b0, f_000df940, f_000d6a00, f_000d6a04
GUEST_TABLE(vt_ButtonPanel4, f_000e1574, f_000e15bc, PANEL_BUTTON_OPS);
// The result menu's panel posts its name to its listener when it is clicked.
GUEST_TABLE(vt_ButtonPanel8, f_000e14f0, f_000e1558, f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, f_000d79b0, f_000df940, f_000deeb8, f_000d6a04);
GUEST_TABLE(vt_TwoGroupToggle, f_000e17ec, f_000e1854, PANEL_BUTTON_OPS);
#undef PANEL_BUTTON_OPS

namespace WidgetNames {
const char16_t* const kButtonPanel2Names[2] = {u"panel_on", u"panel_off"};
const char16_t* const kButtonPanel4Names[4] = {u"panel_on", u"panel_off", u"panel_on_lit", u"panel_off_lit"};
const char16_t* const kButtonPanel8Names[6] = {u"result_a", u"result_b", u"result_c",
                                               u"result_d", u"result_e", u"result_f"};
const char16_t* const kButtonPanel11Names[8] = {u"panel_on", u"panel_off", u"mark_a",  u"mark_b",
                                                u"mark_c",   u"mark_d",    u"badge_a", u"badge_b"};
const char16_t* const kTwoGroupToggleNames[6] = {u"group_a",   u"group_b",   u"group_a_1",
                                                 u"group_a_2", u"group_b_1", u"group_b_2"};
const char16_t* const kTweenTextPanelNames[3] = {u"panel_on", u"panel_off", u"panel_text"};
const char16_t* const kTweenPanel4Names[4] = {u"panel_on", u"panel_off", u"panel_on_lit", u"panel_off_lit"};
const char16_t* const kTweenPanel6Names[6] = {u"panel_on",      u"panel_off",    u"panel_on_lit",
                                              u"panel_off_lit", u"panel_on_dim", u"panel_off_dim"};
const char16_t* const kTweenPanel9Names[9] = {u"panel_on", u"panel_off", u"part_1", u"part_2", u"part_3",
                                              u"part_4",   u"part_5",    u"part_6", u"part_7"};
const char16_t* const kOwnedButtonNames[2] = {OptionPanelNames::kArrowPressed, OptionPanelNames::kArrowIdle};
const char16_t* const kChoiceButtonANames[2] = {OptionPanelNames::kChoiceLeftPressed,
                                                OptionPanelNames::kChoiceLeftIdle};
const char16_t* const kChoiceButtonBNames[2] = {OptionPanelNames::kChoiceRightPressed,
                                                OptionPanelNames::kChoiceRightIdle};
const char16_t* const kPairButtonANames[2] = {OptionPanelNames::kPairLeftPressed,
                                              OptionPanelNames::kPairLeftIdle};
const char16_t* const kPairButtonBNames[2] = {OptionPanelNames::kPairRightPressed,
                                              OptionPanelNames::kPairRightIdle};
}  // namespace WidgetNames

}  // namespace screens

namespace {

using namespace screens;
namespace N = screens::WidgetNames;
using Offsets = std::initializer_list<u32>;

constexpr u32 BUTTON_END = sizeof(ButtonWidget), TWEEN_END = sizeof(TweenButton);
constexpr u32 OWNER = 188, OWNED_SLOTS = 192, CHOICE_WORD = 240;
constexpr u32 TOGGLE_WORD = 188, TOGGLE_SLOTS = 192;

SharedSlot& slot_at(u32 w, u32 offset) { return ref<SharedSlot>(w + offset); }

void set_vtable(u32 w, const u32* table) { ref<u32>(w) = gaddr(table); }

// Every slot of `offsets` empty, in address order.
void empty_slots(u32 w, Offsets offsets, u32 sp) {
    for (u32 o : offsets) make_empty(slot_at(w, o), sp);
}
// `count` empty slots 12 bytes apart from `first`.
void empty_run(u32 w, u32 first, u32 count, u32 sp) {
    for (u32 i = 0; i < count; ++i) make_empty(slot_at(w, first + i * sizeof(SharedSlot)), sp);
}

// Slot i of `offsets` := the descendant named names[i] of the bound element.
void bind_all(u32 w, Offsets offsets, const char16_t* const* names, u32 sp) {
    u32 i = 0;
    for (u32 o : offsets) bind_named(w, slot_at(w, o), names[i++], sp);
}

// Hides the element of each slot; a layout without it is noted and the element skipped.
void hide_slots(u32 w, Offsets offsets, Offsets name_index, const char16_t* const* names) {
    auto n = name_index.begin();
    for (u32 o : offsets) {
        if (const u32 e = slot_at(w, o).ptr.obj)
            ref<UiElement>(e).visible = 0;
        else
            note_missing(ref<WidgetBase>(w).name, names[*n]);
        ++n;
    }
}

// The common road of the panels over the pressable button: base, table, empty slots, lookups.
void button_panel(u32 w, u32 name, u32 chain, u32 bound, const u32* table, u32 slot_count,
                  Offsets bound_slots, const char16_t* const* names, u32 sp) {
    f_000e7614(w, name, chain, bound, sp);
    set_vtable(w, table);
    empty_run(w, BUTTON_END, slot_count, sp);
    bind_all(w, bound_slots, names, sp);
}
void tween_panel(u32 w, u32 name, u32 chain, u32 bound, const u32* table, Offsets slots,
                 const char16_t* const* names, u32 sp) {
    f_000e7aa8(w, name, chain, bound, sp);
    set_vtable(w, table);
    empty_slots(w, slots, sp);
    bind_all(w, slots, names, sp);
}

// The owned button's subclasses: base with the owner, own table, the second pair of names, the
// first look (pressed pair hidden, idle pair shown).
u64 owned_subclass(u32 w, u32 name, u32 chain, u32 bound, u32 sp, const u32* table,
                   const char16_t* const* names, bool choice) {
    const u32 owner = stack_arg(sp, 0);
    f_000e816c(w, name, chain, bound, StackArgs(sp, {owner}).sp);
    set_vtable(w, table);
    if (choice) ref<u32>(w + CHOICE_WORD) = 0;
    bind_all(w, {216, 228}, names, sp);
    f_000dbee0(w, 0, 0, 0, sp);
    return ret(w);
}

}  // namespace

// ButtonPanel2 (storage, name, element chain, bound element).
GUEST_FN(f_000e78f4) {
    button_panel(r0, r1, r2, r3, vt_TwoSlotButtonA, 2, {188, 200}, N::kButtonPanel2Names, sp);
    return ret(r0);
}

// BareButtonPanel2 (storage, name, bound element): built without an element chain.
GUEST_FN(f_000e8a28) {
    button_panel(r0, r1, 0, r2, vt_TwoSlotButtonB, 2, {188, 200}, N::kButtonPanel2Names, sp);
    return ret(r0);
}

// ButtonPanel4: its four looks start hidden.
GUEST_FN(f_000e8be4) {
    button_panel(r0, r1, r2, r3, vt_ButtonPanel4, 4, {188, 200, 212, 224}, N::kButtonPanel4Names, sp);
    hide_slots(r0, {188, 200, 212, 224}, {0, 1, 2, 3}, N::kButtonPanel4Names);
    return ret(r0);
}

// ButtonPanel8: six looks, hidden; the last two slots stay empty.
GUEST_FN(f_000e9434) {
    const Offsets filled = {188, 200, 212, 224, 236, 248};
    button_panel(r0, r1, r2, r3, vt_ButtonPanel8, 8, filled, N::kButtonPanel8Names, sp);
    hide_slots(r0, filled, {0, 1, 2, 3, 4, 5}, N::kButtonPanel8Names);
    return ret(r0);
}

// ButtonPanel11: the bound element is scaled and transformed before the lookups; the two main
// looks keep the layout's visibility, the six marks start hidden.
GUEST_FN(f_000e9fd8) {
    f_000e7614(r0, r1, r2, r3, sp);
    set_vtable(r0, vt_ButtonPanel11);
    empty_run(r0, BUTTON_END, 11, sp);
    if (const u32 e = ref<SharedPtr>(r3).obj) {
        auto& el = ref<UiElement>(e);
        el.scaleX = el.scaleY = kButtonPanel11Scale;
        el.transform = 1;
    }
    bind_all(r0, {188, 200, 236, 248, 260, 272, 296, 308}, N::kButtonPanel11Names, sp);
    hide_slots(r0, {236, 248, 260, 272, 296, 308}, {2, 3, 4, 5, 6, 7}, N::kButtonPanel11Names);
    return ret(r0);
}

// TwoGroupToggle: two containers of two items each; after construction group B and its first
// item are shown (state 0) and everything else of the toggle is hidden.
GUEST_FN(f_000ea69c) {
    const u32 w = r0;
    f_000e7614(w, r1, r2, r3, sp);
    ref<u32>(w + TOGGLE_WORD) = 0;
    set_vtable(w, vt_TwoGroupToggle);
    empty_run(w, TOGGLE_SLOTS, 8, sp);
    bind_all(w, {192, 204}, N::kTwoGroupToggleNames, sp);
    // Items of each group, looked up below the group's container (none below a missing group or
    // one that is not a container).
    SharedPtr items[4];
    for (u32 g = 0; g < 2; ++g) {
        SharedPtr box = cast_element(slot_at(w, 192 + 12 * g).ptr, UiType::Container, sp);
        if (!box.obj) note_missing(ref<WidgetBase>(w).name, N::kTwoGroupToggleNames[g]);
        for (u32 i = 0; i < 2; ++i)
            items[2 * g + i] = find_below(box.obj, N::kTwoGroupToggleNames[2 + 2 * g + i], sp);
        release_element(box, sp);
    }
    SharedPtr a_first, b_first;
    shared_copy(a_first, items[0]);
    shared_copy(b_first, items[2]);
    take_into(slot_at(w, 240), items[0], sp);
    take_into(slot_at(w, 252), items[1], sp);
    take_into(slot_at(w, 264), items[2], sp);
    take_into(slot_at(w, 276), items[3], sp);
    take_into(slot_at(w, 216), a_first, sp);
    take_into(slot_at(w, 228), b_first, sp);
    f_000d7038(w, u32(ref<WidgetBase>(w).last_on), 0, 0, sp);
    return ret(w);
}

// TweenTextPanel: two hidden looks and a text element; a plain button with no click limit whose
// events also reach what lies below it.
GUEST_FN(f_000e7b40) {
    const u32 w = r0;
    f_000e7aa8(w, r1, r2, r3, sp);
    set_vtable(w, vt_TweenTextPanel);
    empty_slots(w, {188, 200}, sp);
    f_0006b874(w + TWEEN_END, 0, 0, 0, sp);
    bind_all(w, {188, 200}, N::kTweenTextPanelNames, sp);
    {
        SharedPtr found{0, 0};
        const u32 box = ref<WidgetBase>(w).container.ptr.obj;
        const SharedPtr list = box ? ref<UiContainer>(box).layout.ptr : SharedPtr{0, 0};
        if (list.obj)
            f_0031b02c(gaddr(&found), list.obj, gaddr(N::kTweenTextPanelNames[2]), list.ctrl, sp);
        else
            found = empty_element(sp);
        SharedPtr text{0, 0};
        f_0006b8fc(gaddr(&text), gaddr(&found), 0, 0, sp);
        release_element(found, sp);
        take_into(slot_at(w, TWEEN_END), text, sp);
    }
    hide_slots(w, {188, 200}, {0, 1}, N::kTweenTextPanelNames);
    auto& b = ref<ButtonWidget>(w);
    b.min_press_time = 0;
    b.pass_through = 1;
    b.toggle = 1;
    return ret(w);
}

// TweenPanel4 and TweenPanel6: every look starts hidden.
GUEST_FN(f_000e7e1c) {
    tween_panel(r0, r1, r2, r3, vt_TweenPanel4, {188, 200, 292, 304}, N::kTweenPanel4Names, sp);
    hide_slots(r0, {188, 200, 292, 304}, {0, 1, 2, 3}, N::kTweenPanel4Names);
    return ret(r0);
}
GUEST_FN(f_000e8f44) {
    const Offsets slots = {188, 200, 292, 304, 316, 328};
    tween_panel(r0, r1, r2, r3, vt_TweenPanel6, slots, N::kTweenPanel6Names, sp);
    hide_slots(r0, slots, {0, 1, 2, 3, 4, 5}, N::kTweenPanel6Names);
    ref<u32>(r0 + 340) = 1;
    return ret(r0);
}

// TweenPanel9: only the two main looks start hidden; its seven parts keep the layout's visibility.
GUEST_FN(f_000ead04) {
    tween_panel(r0, r1, r2, r3, vt_TweenPanel9, {188, 200, 292, 304, 316, 328, 340, 352, 364},
                N::kTweenPanel9Names, sp);
    hide_slots(r0, {188, 200}, {0, 1}, N::kTweenPanel9Names);
    return ret(r0);
}

// OwnedButton (storage, name, element chain, bound element; stack: owner): a button that keeps
// the panel that made it.
GUEST_FN(f_000e816c) {
    const u32 w = r0, owner = stack_arg(sp, 0);
    f_000e7614(w, r1, r2, r3, sp);
    ref<u32>(w + OWNER) = owner;
    set_vtable(w, vt_OwnedButton);
    empty_run(w, OWNED_SLOTS, 4, sp);
    bind_all(w, {192, 204}, N::kOwnedButtonNames, sp);
    return ret(w);
}

GUEST_FN(f_000e84f8) {
    return owned_subclass(r0, r1, r2, r3, sp, vt_ChoiceButtonA, N::kChoiceButtonANames, true);
}
GUEST_FN(f_000e8338) {
    return owned_subclass(r0, r1, r2, r3, sp, vt_ChoiceButtonB, N::kChoiceButtonBNames, true);
}
GUEST_FN(f_000e8870) {
    return owned_subclass(r0, r1, r2, r3, sp, vt_PairButtonA, N::kPairButtonANames, false);
}
GUEST_FN(f_000e86b8) {
    return owned_subclass(r0, r1, r2, r3, sp, vt_PairButtonB, N::kPairButtonBNames, false);
}
