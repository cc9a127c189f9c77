// Buttons bound to the named elements of data-defined layouts: state buttons whose state visuals
// start hidden until a state is selected, buttons with labels in one, two or three groups, and
// the milestone screen, which hosts the milestone list and two buttons of its own.
#include <initializer_list>

#include "game/core/types.h"
#include "game/screens/milestone_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens {

// A release that completes a press (slot 12) sends the button's named notification. These
// buttons are bound to top-level elements of a screen's layout, which the screen's layout pass
// already draws (and leaves out while the button is hidden): their own draw (slot 7) adds nothing.
#define NAMED_BUTTON_OPS                                                                            \
    f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c, f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, \
        f_000d79b0, f_000df940, f_000deeb8, f_000d6a04
GUEST_TABLE(vt_LabelStateButton, f_000e15d8, f_000e1670, NAMED_BUTTON_OPS);
// The group-state button tells its listener of a click by its name (the choice overlay's buttons).
GUEST_TABLE(vt_GroupStateButton, f_000e1388, f_000e1420, f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, f_000d79b0, f_000df940, f_000deeb8, f_000d6a04);
GUEST_TABLE(vt_LabelButton3A, f_000e1778, f_000e17d0, NAMED_BUTTON_OPS);
GUEST_TABLE(vt_LabelButton3B, f_000e1870, f_000e18c8, NAMED_BUTTON_OPS);
// The plain and the chain state button show their state as their button visual does: the selected
// state's pair of looks (+332 while on or pressed, +344 while idle) and its label and icon (+188,
// +200).
GUEST_TABLE(vt_PlainStateButton, f_000e16c4, f_000e175c, f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000d7364, f_000d6b88, f_000d7364, f_000d79b0, f_000df940, f_000deeb8, f_000d6a04);
GUEST_TABLE(vt_ChainStateButton, f_000e16c4, f_000e175c, f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000d7364, f_000d6b88, f_000d7364, f_000d79b0, f_000df940, f_000deeb8, f_000d6a04);
#undef NAMED_BUTTON_OPS

namespace WidgetNames {
const char16_t* const kLabelStateNames[12] = {u"label_a",  u"label_b",  u"state0_a",  u"state0_b",
                                              u"state1_a", u"state1_b", u"state2_a",  u"state2_b",
                                              u"state3_a", u"state3_b", u"caption_a", u"caption_b"};
const char16_t* const kGroupStateNames[11] = {u"group_on", u"group_off", u"on_0",       u"on_1",
                                              u"on_2",     u"on_3",      u"off_0",      u"off_1",
                                              u"off_2",    u"off_3",     u"group_label"};
const char16_t* const kLabelButton3Names[5] = {u"look_on", u"look_off", u"look_extra", u"look_label",
                                               u"extra_label"};
const char16_t* const kLabelButton3BNames[5] = {u"toggle_on", u"toggle_off", u"toggle_extra", u"toggle_label",
                                                u"toggle_extra_label"};
const char16_t* const kChainStateNames[12] = {u"chain_label", u"chain_icon", u"chain_a0", u"chain_a1",
                                              u"chain_a2",    u"chain_a3",   u"chain_a4", u"chain_b0",
                                              u"chain_b1",    u"chain_b2",   u"chain_b3", u"chain_b4"};
const char16_t kMilestoneScreenTemplate[] = u"milestones_list";         // M1
const char16_t kMilestoneScreenOverlay[] = u"milestones_viewer";        // M2
const char16_t kMilestoneScreenButton[] = u"milestones_save";           // M3
const char16_t kMilestoneScreenPanel[] = u"milestones_close";           // M4
const char16_t kMilestoneScreenListName[] = u"milestone_list";          // L1
const char16_t kMilestoneScreenButtonName[] = u"milestone_save";        // L2
const char16_t kMilestoneScreenPanelName[] = u"milestone_close";        // L3
const char16_t kMilestoneScreenPress[] = u"milestone_save_press";       // L4
const char16_t kMilestoneScreenRelease[] = u"milestone_close_release";  // L5
}  // namespace WidgetNames

}  // namespace screens

namespace {

using namespace screens;
namespace N = screens::WidgetNames;
using Offsets = std::initializer_list<u32>;

constexpr u32 PRESS_SOUND = 124, RELEASE_SOUND = 144, LISTENER = 8, HOSTED = 124;
constexpr u32 SCREEN_STATE = 176, SCREEN_ITEM = 180, SCREEN_OVERLAY = 184, SCREEN_BUTTON = 196,
              SCREEN_PANEL = 208;
constexpr u32 STATE_BUTTON_SIZE = 356, BARE_PANEL_SIZE = 212, MILESTONE_LIST_SIZE = 112;
constexpr u32 PLAIN_STATE_MILESTONE = 3;

SharedSlot& slot(u32 w, u32 offset) { return ref<SharedSlot>(w + offset); }

void empty_slots(u32 w, u32 first, u32 last, u32 sp) {
    for (u32 o = first; o <= last; o += sizeof(SharedSlot)) make_empty(slot(w, o), sp);
}

void hide(u32 w, Offsets offsets) {
    for (u32 o : offsets)
        if (const u32 e = slot(w, o).ptr.obj) ref<UiElement>(e).visible = 0;
}

// The named descendant below `container` (an element slot's object) into the slot, cast to a
// text element when `text`.
void bind_below(u32 w, u32 container, u32 offset, const char16_t* name, bool text, u32 sp) {
    SharedPtr found = find_below(container, name, sp);
    if (text) {
        SharedPtr cast{0, 0};
        f_0006b8fc(gaddr(&cast), gaddr(&found), 0, 0, sp);
        release_element(found, sp);
        take_into(slot(w, offset), cast, sp);
    } else {
        take_into(slot(w, offset), found, sp);
    }
}
void bind_text(u32 w, u32 offset, const char16_t* name, u32 sp) {
    bind_below(w, ref<WidgetBase>(w).container.ptr.obj, offset, name, true, sp);
}

// A group slot as a container (empty when it is none, noted).
SharedPtr group(u32 w, u32 offset, const char16_t* name, u32 sp) {
    SharedPtr box = cast_element(slot(w, offset).ptr, UiType::Container, sp);
    if (!box.obj) note_missing(ref<WidgetBase>(w).name, name);
    return box;
}

// The StateButton layout: two named children, five first and five second visuals (hidden).
u64 state_layout(u32 w, const u32* table, const char16_t* const* names, u32 sp) {
    ref<u32>(w) = gaddr(table);
    empty_slots(w, 188, 344, sp);
    for (u32 i = 0; i < 12; ++i) bind_named(w, slot(w, 188 + 12 * i), names[i], sp);
    for (u32 o = 212; o <= 320; o += 12) hide(w, {o});
    return ret(w);
}

// The three-label buttons: three groups, a label in each of the first two and one in the third
// group when the layout has it.
u64 three_labels(u32 w, const u32* table, const char16_t* const* names, u32 sp) {
    ref<u32>(w) = gaddr(table);
    empty_slots(w, 188, 248, sp);
    bind_named(w, slot(w, 188), names[0], sp);
    bind_named(w, slot(w, 200), names[1], sp);
    bind_named(w, slot(w, 212), names[2], sp);
    SharedPtr g1 = group(w, 188, names[0], sp), g2 = group(w, 200, names[1], sp);
    bind_below(w, g1.obj, 224, names[3], true, sp);
    bind_below(w, g2.obj, 236, names[3], true, sp);
    SharedPtr g3 = cast_element(slot(w, 212).ptr, UiType::Container, sp);
    if (g3.obj) bind_below(w, g3.obj, 248, names[4], true, sp);
    for (SharedPtr* p : {&g1, &g2, &g3}) release_element(*p, sp);
    return ret(w);
}

}  // namespace

// LabelStateButton (storage, name, chain, element): four pairs of state visuals, hidden, and two
// labels.
GUEST_FN(f_000f2424) {
    const u32 w = r0;
    f_000e7614(w, r1, r2, r3, sp);
    ref<u32>(w) = gaddr(vt_LabelStateButton);
    empty_slots(w, 188, 344, sp);
    for (u32 i = 0; i < 10; ++i) bind_named(w, slot(w, 188 + 12 * i), N::kLabelStateNames[i], sp);
    bind_text(w, 332, N::kLabelStateNames[10], sp);
    bind_text(w, 344, N::kLabelStateNames[11], sp);
    hide(w, {212, 224, 236, 248, 260, 272, 284, 296});
    return ret(w);
}

// GroupStateButton (storage, name, element): two groups with four hidden visuals each and a label
// each, which shows the text table's text for the button's own name.
GUEST_FN(f_000f3084) {
    const u32 w = r0;
    f_000e7614(w, r1, 0, r2, sp);
    ref<u32>(w) = gaddr(vt_GroupStateButton);
    empty_slots(w, 188, 344, sp);
    bind_named(w, slot(w, 212), N::kGroupStateNames[0], sp);
    bind_named(w, slot(w, 224), N::kGroupStateNames[1], sp);
    SharedPtr g1 = group(w, 212, N::kGroupStateNames[0], sp), g2 = group(w, 224, N::kGroupStateNames[1], sp);
    bind_below(w, g1.obj, 188, N::kGroupStateNames[10], true, sp);
    bind_below(w, g2.obj, 200, N::kGroupStateNames[10], true, sp);
    for (u32 i = 0; i < 4; ++i) {
        bind_below(w, g1.obj, 236 + 12 * i, N::kGroupStateNames[2 + i], false, sp);
        bind_below(w, g2.obj, 284 + 12 * i, N::kGroupStateNames[6 + i], false, sp);
    }
    release_element(g1, sp);
    release_element(g2, sp);
    hide(w, {236, 248, 260, 272, 284, 296, 308, 320});
    WString key{};
    copy_wstring(key, ref<WidgetBase>(w).name, sp);
    WString label{};
    f_00359ebc(gaddr(&label), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    for (u32 o : {188u, 200u})
        if (const u32 e = slot(w, o).ptr.obj) f_0032222c(e, gaddr(&label), 0, 0, sp);
    free_wstring(label, sp);
    free_wstring(key, sp);
    return ret(w);
}

// LabelButton3A and LabelButton3B (storage, name, chain, element).
GUEST_FN(f_000f3c7c) {
    f_000e7614(r0, r1, r2, r3, sp);
    return three_labels(r0, vt_LabelButton3A, N::kLabelButton3Names, sp);
}
GUEST_FN(f_000f4374) {
    f_000e7614(r0, r1, r2, r3, sp);
    return three_labels(r0, vt_LabelButton3B, N::kLabelButton3BNames, sp);
}

// PlainStateButton (storage, name, element) and ChainStateButton (storage, name, chain, element).
GUEST_FN(f_000f4a6c) {
    f_000e7614(r0, r1, 0, r2, sp);
    return state_layout(r0, vt_PlainStateButton, N::kStateButtonNames, sp);
}
GUEST_FN(f_000f5e00) {
    f_000e7614(r0, r1, r2, r3, sp);
    return state_layout(r0, vt_ChainStateButton, N::kChainStateNames, sp);
}

// MilestoneScreen (storage, name, chain, element): the milestone list as its hosted widget, the
// viewer's overlay (hidden) and the viewer's two buttons, which report to the screen.
GUEST_FN(f_000f5434) {
    const u32 s = r0;
    f_000e993c(s, r1, r2, r3, sp);
    ref<u32>(s) = gaddr(vt_MilestoneScreen);
    ref<u32>(s + SCREEN_STATE) = 0;
    ref<u32>(s + SCREEN_ITEM) = 0;
    make_empty(slot(s, SCREEN_OVERLAY), sp);
    make_empty(slot(s, SCREEN_BUTTON), sp);
    make_empty(slot(s, SCREEN_PANEL), sp);

    SharedPtr templ = find_in_widget(s, N::kMilestoneScreenTemplate, sp);
    {
        WString name = make_wstring(N::kMilestoneScreenListName, sp);
        const u32 list = allocate_widget(MILESTONE_LIST_SIZE, sp);
        if (list) f_000edf54(list, gaddr(&name), r2, gaddr(&templ), StackArgs(sp, {s}).sp);
        SharedPtr owned = own_widget(list, sp);
        take_into(slot(s, HOSTED), owned, sp);
        free_wstring(name, sp);
    }
    release_element(templ, sp);

    bind_named(s, slot(s, SCREEN_OVERLAY), N::kMilestoneScreenOverlay, sp);
    SharedPtr box = cast_element(slot(s, SCREEN_OVERLAY).ptr, UiType::Container, sp);
    if (!box.obj) note_missing(ref<WidgetBase>(s).name, N::kMilestoneScreenOverlay);
    SharedPtr button_element = find_below(box.obj, N::kMilestoneScreenButton, sp);
    SharedPtr panel_element = find_below(box.obj, N::kMilestoneScreenPanel, sp);

    WString button_name = make_wstring(N::kMilestoneScreenButtonName, sp);
    const u32 button = allocate_widget(STATE_BUTTON_SIZE, sp);
    if (button) f_000f4a6c(button, gaddr(&button_name), gaddr(&button_element), 0, sp);
    SharedPtr button_held = own_widget(button, sp);
    free_wstring(button_name, sp);
    WString panel_name = make_wstring(N::kMilestoneScreenPanelName, sp);
    const u32 panel = allocate_widget(BARE_PANEL_SIZE, sp);
    if (panel) f_000e8a28(panel, gaddr(&panel_name), gaddr(&panel_element), 0, sp);
    SharedPtr panel_held = own_widget(panel, sp);
    free_wstring(panel_name, sp);
    for (u32 w : {button, panel})
        if (w) ref<u32>(w + LISTENER) = s;
    if (button) f_000d8d78(button, PLAIN_STATE_MILESTONE, 0, 0, sp);
    take_into(slot(s, SCREEN_BUTTON), button_held, sp);
    take_into(slot(s, SCREEN_PANEL), panel_held, sp);
    if (button) {
        free_wstring(ref<WString>(button + PRESS_SOUND), sp);
        uielem::wstring_from(ref<WString>(button + PRESS_SOUND), N::kMilestoneScreenPress, sp);
    }
    if (panel) {
        free_wstring(ref<WString>(panel + RELEASE_SOUND), sp);
        uielem::wstring_from(ref<WString>(panel + RELEASE_SOUND), N::kMilestoneScreenRelease, sp);
    }
    if (const u32 root = ref<WidgetBase>(s).container.ptr.obj)
        if (const u32 children = ref<UiContainer>(root).layout.ptr.obj)
            f_0031b770(children, fbits(1.0f), 0, 0, sp);
    if (const u32 overlay = slot(s, SCREEN_OVERLAY).ptr.obj) ref<UiElement>(overlay).visible = 0;
    release_element(button_element, sp);
    release_element(panel_element, sp);
    release_element(box, sp);
    return ret(s);
}
