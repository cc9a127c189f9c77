// Teardown of the screens' widget classes: every complete destructor stores its class's table,
// releases the members the class adds from the highest offset down, then runs its base's complete
// destructor; every deleting destructor runs the complete one and frees the object.
#include <initializer_list>

#include "game/core/types.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens {

// Tables of the classes torn down here that take their other operations from their base.
#define BUTTON_OPS                                                                                  \
    f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c, f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, \
        f_000d79b0, f_000df940, f_000d6a00, f_000d6a04
// The panels that the screens bind to top-level elements of their layouts leave their drawing to
// the screen's layout pass: their draw (slot 7) adds nothing.
#define LAYOUT_DRAWN_BUTTON_OPS                                                                     \
    f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c, f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, \
        f_000d79b0, f_000df940, f_000d6a00, f_000d6a04
#define TWEEN_OPS                                                                                   \
    f_000d9be0, f_000d6a00, f_000d6284, f_000d6b1c, f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, \
        f_000d79b0, f_000df940, f_000d6a00, f_000d6a04
#define SCREEN_OPS                                                                                  \
    f_000da908, f_000d6a00, f_000d6558, f_000db1c8, f_000d6a04, f_000dbac4, f_000d6a34, f_000d7470, \
        f_000d6554, f_000d6584, f_000d6a00, f_000d6a04
#define WIDGET_OPS                                                                                  \
    f_000d7ae4, f_000d6a00, f_000d6240, f_000d69e8, f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, \
        f_000d6554, f_000d6584, f_000d6a00, f_000d6a04

GUEST_TABLE(vt_ButtonPanel11, f_000e1af0, f_000e1b70, LAYOUT_DRAWN_BUTTON_OPS);
GUEST_TABLE(vt_TweenPanel4, f_000e1c48, f_000e1dc8, TWEEN_OPS);
GUEST_TABLE(vt_TweenPanel6, f_000e1c80, f_000e1cc8, TWEEN_OPS);
GUEST_TABLE(vt_TweenTextPanel, f_000e1ce4, f_000e1d90, TWEEN_OPS);
GUEST_TABLE(vt_TweenPanel9, f_000e1d14, f_000e1d74, TWEEN_OPS);
GUEST_TABLE(vt_TwoSlotButtonA, f_000e1e08, f_000e207c, LAYOUT_DRAWN_BUTTON_OPS);
GUEST_TABLE(vt_TwoSlotButtonB, f_000e1e40, f_000e20bc, BUTTON_OPS);
GUEST_TABLE(vt_TwoSlotButtonC, f_000e1e40, f_000e20fc, BUTTON_OPS);
// The unlock entry row: its state display and its click, which shows its entry.
GUEST_TABLE(vt_UnlockEntryRow, f_000e1e78, f_000e1f10, f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000d773c, f_000db958, f_000d7364, f_000d79b0, f_000df940, f_000e3fec, f_000d6a04);
// The save-slot panel: its own type test, draw (the level picture) and state display; a click
// tells its listener (the menu) by its name which slot was pressed.
GUEST_TABLE(vt_DualGroupScreen, f_000e1f2c, f_000e1fdc, f_000d9be0, f_000d6a00, f_000d6374, f_000d6b1c,
            f_000d6a04, f_000e3b9c, f_000e63e8, f_000d7364, f_000d79b0, f_000df940, f_000deeb8, f_000d6a04);
// The milestone item: its viewer's event handling and drawing, and opening as its click.
GUEST_TABLE(vt_MilestoneItem, f_000e1ff8, f_000e2060, f_000e4990, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000e416c, f_000d6a34, f_000d7364, f_000d79b0, f_000df940, f_000e4ecc, f_000d6a04);
GUEST_TABLE(vt_OwnedButton, f_000e1948, f_000e1a30, BUTTON_OPS);
// The choice's arrows: they count the tick time they leave alone, show their looks in pairs and
// step their choice back (A) or forward (B) when clicked.
#define CHOICE_ARROW_OPS(handler, step)                                                            \
    handler, f_000d6a00, f_000d6258, f_000d6b1c, f_000d6a04, f_000d773c, f_000d7128, f_000d7364, \
        f_000d79b0, f_000df940, step, f_000d6a04
GUEST_TABLE(vt_ChoiceButtonA, f_000e1990, f_000e1a30, CHOICE_ARROW_OPS(f_000d9fac, f_000df0c4));
GUEST_TABLE(vt_ChoiceButtonB, f_000e19b8, f_000e1a60, CHOICE_ARROW_OPS(f_000d9fec, f_000df094));
// The slider's arrows: while held they step their slider by the time held, A down and B up.
#define PAIR_ARROW_OPS(step)                                                                       \
    f_000d9f44, f_000d6a00, f_000d6258, f_000d6b1c, f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, \
        f_000d79b0, f_000df940, f_000d6a00, step
GUEST_TABLE(vt_PairButtonA, f_000e19e0, f_000e1a90, PAIR_ARROW_OPS(f_000d72b4));
GUEST_TABLE(vt_PairButtonB, f_000e1a08, f_000e1ac0, PAIR_ARROW_OPS(f_000d72d8));
GUEST_TABLE(vt_SliderWidget, f_000e213c, f_000e21d0, WIDGET_OPS);
GUEST_TABLE(vt_WidgetArrayA, f_000e231c, f_000e23cc, WIDGET_OPS);
GUEST_TABLE(vt_WidgetArrayB, f_000e2924, f_000e29d4, WIDGET_OPS);
GUEST_TABLE(vt_MilestoneList, f_000e29f0, f_000e2aa4, WIDGET_OPS);
// The milestone screen routes events and draws through its picture viewer.
GUEST_TABLE(vt_MilestoneScreen, f_000e24a0, f_000e24e4, f_000db110, f_000d6a00, f_000d6558, f_000db1c8,
            f_000d6a04, f_000dbb88, f_000d6a34, f_000d7470, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_UnlockablesScreen, f_000e2500, f_000e2554, SCREEN_OPS);
// The options screen pages its content and shows the page number: its own event handling and draw.
GUEST_TABLE(vt_PanelHostScreen, f_000e2570, f_000e2724, f_000e3880, f_000d6a00, f_000d6558, f_000db1c8, f_000d6a04,
            f_000e4560, f_000d6a34, f_000d7470, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);

#undef BUTTON_OPS
#undef LAYOUT_DRAWN_BUTTON_OPS
#undef TWEEN_OPS
#undef SCREEN_OPS
#undef WIDGET_OPS

// The path of the panel host's element that its teardown hides.
namespace WidgetNames {
constexpr char16_t kPanelHostOuter[] = u"host_frame";
constexpr char16_t kPanelHostMiddle[] = u"host_pages";
constexpr char16_t kPanelHostInner[] = u"host_page";
static_assert(OptionPanelNames::same(kPanelHostOuter, OptionPanelNames::kHostFrame) &&
              OptionPanelNames::same(kPanelHostMiddle, OptionPanelNames::kHostPages) &&
              OptionPanelNames::same(kPanelHostInner, OptionPanelNames::kHostPage));
}  // namespace WidgetNames

}  // namespace screens

namespace {

using namespace screens;
using Offsets = std::initializer_list<u32>;

constexpr u32 WIDGET_ROOT = 56, ELEMENT_VISIBLE = 84;
constexpr u32 PANEL_HOST_INDICATOR = 176;

void release(u32 w, Offsets offsets, u32 sp) {
    for (u32 o : offsets) shared_release(ref<SharedPtr>(w + o), sp);
}
// Shared pointers from `high` down to `low`, 12 bytes apart.
void release_down(u32 w, u32 high, u32 low, u32 sp) {
    for (u32 o = high; o >= low; o -= sizeof(SharedSlot)) shared_release(ref<SharedPtr>(w + o), sp);
}
void release_callback(u32 w, u32 offset, u32 sp) { callback_destroy(ref<CallbackHolder>(w + offset), sp); }
void release_array(u32 w, u32 offset, u32 sp) {
    auto& v = ref<ObjectVector>(w + offset);
    for (u32 a = v.begin; a < v.end; a += sizeof(SharedSlot)) shared_release(ref<SharedPtr>(a), sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    v.begin = v.end = v.cap_end = 0;
}
void free_buffer(u32 w, u32 offset, u32 sp) {
    u32& p = ref<u32>(w + offset);
    if (p) f_0027e660(p, 0, 0, 0, sp);
    p = 0;
}
void destroy_text(u32 w, u32 offset, u32 sp) { f_00048dc4(w + offset, 0, 0, 0, sp); }
void own_table(u32 w, const u32* table) { ref<u32>(w) = gaddr(table); }

u64 deleting(fn_t complete, u32 w, u32 sp) {
    complete(w, 0, 0, 0, sp);
    f_0027e660(w, 0, 0, 0, sp);
    return ret(w);
}

u64 tween_button(u32 w, u32 sp) {
    own_table(w, vt_TweenButton);
    release_callback(w, 276, sp);
    free_buffer(w, 256, sp);
    release(w, {200, 188}, sp);
    return f_000e12fc(w, 0, 0, 0, sp);
}
u64 screen_widget(u32 w, u32 sp) {
    own_table(w, vt_ScreenWidget);
    release(w, {124, 112, 100, 88}, sp);
    return f_000e127c(w, 0, 0, 0, sp);
}
u64 two_slots_button(u32 w, const u32* table, u32 sp) {
    own_table(w, table);
    release(w, {200, 188}, sp);
    return f_000e12fc(w, 0, 0, 0, sp);
}
u64 two_slots_widget(u32 w, const u32* table, u32 sp) {
    own_table(w, table);
    release(w, {104, 92}, sp);
    return f_000e127c(w, 0, 0, 0, sp);
}
u64 array_widget(u32 w, const u32* table, u32 offset, u32 sp) {
    own_table(w, table);
    release_array(w, offset, sp);
    return f_000e127c(w, 0, 0, 0, sp);
}

// The element of a name below a container element, as a container; empty when missing.
SharedPtr container_below(u32 container, const char16_t* name, u32 sp) {
    if (!container) return uielem::empty_shared(sp);
    SharedPtr found = find_below(container, name, sp);
    SharedPtr typed = cast_element(found, UiType::Container, sp);
    shared_release(found, sp);
    return typed;
}

}  // namespace

// ButtonPanel11.
GUEST_FN(f_000e1af0) {
    own_table(r0, vt_ButtonPanel11);
    release_down(r0, 308, 188, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1b70) { return deleting(f_000e1af0, r0, sp); }

// TweenButton: two complete destructors with the same steps, and the deleting one.
GUEST_FN(f_000e1b8c) { return tween_button(r0, sp); }
GUEST_FN(f_000e1bf8) { return tween_button(r0, sp); }
GUEST_FN(f_000e1bdc) { return deleting(f_000e1b8c, r0, sp); }

// The tween panels.
GUEST_FN(f_000e1c48) {
    own_table(r0, vt_TweenPanel4);
    release(r0, {304, 292}, sp);
    return f_000e1bf8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1dc8) { return deleting(f_000e1c48, r0, sp); }
GUEST_FN(f_000e1c80) {
    own_table(r0, vt_TweenPanel6);
    release(r0, {328, 316, 304, 292}, sp);
    return f_000e1bf8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1cc8) { return deleting(f_000e1c80, r0, sp); }
GUEST_FN(f_000e1ce4) {
    own_table(r0, vt_TweenTextPanel);
    release(r0, {292}, sp);
    return f_000e1bf8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1d90) { return deleting(f_000e1ce4, r0, sp); }
GUEST_FN(f_000e1d14) {
    own_table(r0, vt_TweenPanel9);
    release_down(r0, 364, 292, sp);
    return f_000e1bf8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1d74) { return deleting(f_000e1d14, r0, sp); }

// Buttons with two slots of their own.
GUEST_FN(f_000e1e08) { return two_slots_button(r0, vt_TwoSlotButtonA, sp); }
GUEST_FN(f_000e1e40) { return two_slots_button(r0, vt_TwoSlotButtonB, sp); }
GUEST_FN(f_000e207c) { return deleting(f_000e1e08, r0, sp); }
GUEST_FN(f_000e20bc) { return deleting(f_000e1e40, r0, sp); }
GUEST_FN(f_000e20fc) {
    two_slots_button(r0, vt_TwoSlotButtonC, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// UnlockEntryRow: its unlock entry, then thirteen slots.
GUEST_FN(f_000e1e78) {
    own_table(r0, vt_UnlockEntryRow);
    release(r0, {348}, sp);
    release_down(r0, 336, 192, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1f10) { return deleting(f_000e1e78, r0, sp); }

// DualGroupScreen: its object, its string pair, then fifteen slots.
GUEST_FN(f_000e1f2c) {
    own_table(r0, vt_DualGroupScreen);
    release(r0, {380, 368}, sp);
    release_down(r0, 356, 188, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1fdc) { return deleting(f_000e1f2c, r0, sp); }

// MilestoneItem: two texts, its string pair, its image request, four slots.
GUEST_FN(f_000e1ff8) {
    own_table(r0, vt_MilestoneItem);
    destroy_text(r0, 348, sp);
    destroy_text(r0, 320, sp);
    release(r0, {308}, sp);
    f_000d9878(r0 + 244, 0, 0, 0, sp);  // the picture's export request
    release(r0, {232, 220, 208, 196}, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e2060) { return deleting(f_000e1ff8, r0, sp); }

// The owned button's four subclasses: nothing of their own.
GUEST_FN(f_000e1a30) {
    own_table(r0, vt_ChoiceButtonA);
    return deleting(f_000e1948, r0, sp);
}
GUEST_FN(f_000e1a60) {
    own_table(r0, vt_ChoiceButtonB);
    return deleting(f_000e1948, r0, sp);
}
GUEST_FN(f_000e1a90) {
    own_table(r0, vt_PairButtonA);
    return deleting(f_000e1948, r0, sp);
}
GUEST_FN(f_000e1ac0) {
    own_table(r0, vt_PairButtonB);
    return deleting(f_000e1948, r0, sp);
}

// The slider: its change callback and four slots.
GUEST_FN(f_000e213c) {
    own_table(r0, vt_SliderWidget);
    release_callback(r0, 140, sp);
    release(r0, {124, 112, 100, 88}, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e21d0) { return deleting(f_000e213c, r0, sp); }

// Widgets with two slots of their own: the hosted text and the fill bar.
GUEST_FN(f_000e21ec) { return two_slots_widget(r0, vt_HostedTextWidget, sp); }
GUEST_FN(f_000e2894) { return deleting(f_000e21ec, r0, sp); }
GUEST_FN(f_000e27f8) { return two_slots_widget(r0, vt_FillBarWidget, sp); }
GUEST_FN(f_000e2878) { return deleting(f_000e27f8, r0, sp); }

// The screen widget: two complete destructors with the same steps, and the deleting one.
GUEST_FN(f_000e2274) { return screen_widget(r0, sp); }
GUEST_FN(f_000e23e8) { return screen_widget(r0, sp); }
GUEST_FN(f_000e2300) { return deleting(f_000e2274, r0, sp); }

// Widgets holding a list of widgets.
GUEST_FN(f_000e231c) { return array_widget(r0, vt_WidgetArrayA, 92, sp); }
GUEST_FN(f_000e23cc) { return deleting(f_000e231c, r0, sp); }
GUEST_FN(f_000e2924) { return array_widget(r0, vt_WidgetArrayB, 92, sp); }
GUEST_FN(f_000e29d4) { return deleting(f_000e2924, r0, sp); }
GUEST_FN(f_000e29f0) { return array_widget(r0, vt_MilestoneList, 96, sp); }
GUEST_FN(f_000e2aa4) { return deleting(f_000e29f0, r0, sp); }

// The screens over the screen widget.
GUEST_FN(f_000e2474) {
    own_table(r0, vt_TextHostScreen);
    return f_000e23e8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e2740) { return deleting(f_000e2474, r0, sp); }
GUEST_FN(f_000e24a0) {
    own_table(r0, vt_MilestoneScreen);
    release(r0, {208, 196, 184}, sp);
    return f_000e23e8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e24e4) { return deleting(f_000e24a0, r0, sp); }
GUEST_FN(f_000e2500) {
    own_table(r0, vt_UnlockablesScreen);
    release(r0, {224, 212, 200, 188, 176}, sp);
    return f_000e23e8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e2554) { return deleting(f_000e2500, r0, sp); }

// PanelHostScreen: the element at the end of its path and its page indicator are hidden in the
// tree that outlives the screen; a path that the layout lacks hides only what it reaches.
GUEST_FN(f_000e2570) {
    const u32 w = r0;
    own_table(w, vt_PanelHostScreen);
    SharedPtr outer = container_below(ref<SharedPtr>(w + WIDGET_ROOT).obj, WidgetNames::kPanelHostOuter, sp);
    SharedPtr middle = container_below(outer.obj, WidgetNames::kPanelHostMiddle, sp);
    SharedPtr inner = container_below(middle.obj, WidgetNames::kPanelHostInner, sp);
    if (inner.obj) ref<u8>(inner.obj + ELEMENT_VISIBLE) = 0;
    if (const u32 indicator = ref<SharedPtr>(w + PANEL_HOST_INDICATOR).obj)
        ref<u8>(indicator + ELEMENT_VISIBLE) = 0;
    shared_release(outer, sp);
    shared_release(middle, sp);
    shared_release(inner, sp);
    release(w, {PANEL_HOST_INDICATOR}, sp);
    return f_000e23e8(w, 0, 0, 0, sp);
}
GUEST_FN(f_000e2724) { return deleting(f_000e2570, r0, sp); }

// The scatter widget: four float buffers, then its copies.
GUEST_FN(f_000e2ac0) {
    own_table(r0, vt_ScatterWidget);
    for (u32 o : {152u, 136u, 120u, 104u}) free_buffer(r0, o, sp);
    release_array(r0, 88, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e2bb0) { return deleting(f_000e2ac0, r0, sp); }

// The hidden-start widget: two slots.
GUEST_FN(f_000e2774) {
    own_table(r0, vt_HiddenBoundWidget);
    release(r0, {100, 88}, sp);
    f_000e127c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
