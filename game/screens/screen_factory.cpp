// The screen factory: the widget that drives one named element of a named screen layout. The
// layout's name picks a group of rules, the element's name a rule of that group; the rule says
// which class is built on the element and how it is set up. No rule: an empty result, and the
// element stays without behaviour.
#include "game/screens/screen_factory.h"

#include <initializer_list>

#include "game/controls/ingame/hud_names.h"
#include "game/core/types.h"
#include "game/screens/choice_overlay_names.h"
#include "game/screens/front_end_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

// The toggle variants of the three-label button: the same class (and teardown) in toggle mode,
// drawn by their screen's layout pass as the class is.
GUEST_TABLE(vt_LabelToggleButton1, f_000e1870, f_000e18c8, f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, f_000d79b0, f_000df940, f_000deeb8, f_000d6a04);
GUEST_TABLE(vt_LabelToggleButton2, f_000e1870, f_000e18c8, f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, f_000d79b0, f_000df940, f_000deeb8, f_000d6a04);
GUEST_TABLE(vt_LabelToggleButton3, f_000e1870, f_000e18c8, f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, f_000d79b0, f_000df940, f_000deeb8, f_000d6a04);

namespace {

using Fn = u64 (*)(u32, u32, u32, u32, u32);

u64 invoke_factory(u32 result, u32 storage, u32 layout, u32 element, u32 sp) {
    return call_ind(ref<u32>(storage), result, layout, element, 0, sp);
}

u32 factory_table() {
    static u32 table[2];
    table[0] = img(guest_addr_of(f_000af124));
    const u32 index = (table[1] - g_stub_region) / 4;
    if (table[1] == 0 || index >= nstubs || g_stub_fns[index] != invoke_factory)
        table[1] = make_stub("screen_factory", invoke_factory);
    return gaddr(table);
}

// How a class is constructed, how its look and label are set, how it is owned.
struct ClassInfo {
    u32 size;
    Fn construct;
    bool with_chain;  // (object, name, chain, element) rather than (object, name, element)
    Fn select_state;  // null: the class has no look selection
    Fn set_label;     // null: the label goes to the text element at +100 (the label widget)
    Fn wrap;          // null: the factory's own owning block
};

constexpr ClassInfo kGroupStateButton{356, f_000f3084, false, f_000d8e40, nullptr, f_000de1ac};
constexpr ClassInfo kButtonPanel11{320, f_000e9fd8, true, nullptr, nullptr, f_000ddfb4};
constexpr ClassInfo kDualGroupScreen{404, f_000ef2b8, true, nullptr, nullptr, f_000de104};
constexpr ClassInfo kPlainStateButton{356, f_000f4a6c, false, f_000d8d78, nullptr, f_000ddc6c};
constexpr ClassInfo kLabelStateButton{356, f_000f2424, true, f_000d8c6c, f_000d99bc, f_00083aa0};
constexpr ClassInfo kLabelButton3B{260, f_000f4374, true, nullptr, f_000d996c, f_000ddd14};
constexpr ClassInfo kLabelButton3A{260, f_000f3c7c, true, nullptr, f_000d996c, f_000ddd14};
constexpr ClassInfo kPanelHostScreen{200, f_000f1e08, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kButtonPanel2{212, f_000e78f4, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kUnlockablesScreen{236, f_000ecfe0, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kBareButtonPanel2{212, f_000e8a28, false, nullptr, nullptr, nullptr};
constexpr ClassInfo kMilestoneScreen{220, f_000f5434, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kLabelWidget{124, f_000e7398, true, nullptr, nullptr, f_000de05c};
constexpr ClassInfo kTextHostScreen{176, f_000e9d74, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kChainStateButton{356, f_000f5e00, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kItemPanel{220, f_000a9bc0, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kTwoGroupToggle{288, f_000ea69c, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kTweenPanel4{316, f_000e7e1c, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kTweenPanel6{344, f_000e8f44, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kTweenTextPanel{304, f_000e7b40, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kTweenPanel9{376, f_000ead04, true, nullptr, nullptr, nullptr};
constexpr ClassInfo kHiddenBoundWidget{120, f_000e2e20, true, nullptr, nullptr, nullptr};

constexpr s32 NO_STATE = -1;

struct Rule {
    const char16_t* element;
    const ClassInfo* cls;
    s32 state = NO_STATE;
    const char16_t* label_key = nullptr;
    u32* toggle_variant = nullptr;
    bool show_element = false;
};

struct Group {
    std::initializer_list<const char16_t*> parents;
    std::initializer_list<Rule> rules;
    bool prefix = false;  // the element's name begins with the rule's name
};

// The rule table, in evaluation order.
const Group kGroups[] = {
    // The main menu and the choice overlay: four group-state buttons and two panels each (the
    // main menu's four page buttons, its question's button and featured panel; the overlay's
    // three options, its accept button and its two locked buttons). The two layouts share the
    // group's classes; each has its own element names. The overlay shows one of two layouts (the
    // second once the story is done) with the same buttons.
    {{MenuNames::kMainMenuLayout, choice_names::kLayout, choice_names::kLayoutStoryDone},
     {{MenuNames::kMainPlay, &kGroupStateButton, 0},
      {MenuNames::kMainOptions, &kGroupStateButton, 2},
      {MenuNames::kMainExtras, &kGroupStateButton, 3},
      {MenuNames::kMainMore, &kGroupStateButton, 1},
      {MenuNames::kMainAsk, &kButtonPanel11},
      {MenuNames::kMainFeatured, &kButtonPanel11},
      {choice_names::kOption0, &kGroupStateButton, 0},
      {choice_names::kOption1, &kGroupStateButton, 2},
      {choice_names::kOption2, &kGroupStateButton, 3},
      {choice_names::kClose, &kGroupStateButton, 1},
      {choice_names::kLockedA, &kButtonPanel11},
      {choice_names::kLockedB, &kButtonPanel11}}},
    // The save slots: each slot's button is its description panel.
    {{MenuNames::kSlotsLayout},
     {{MenuNames::kSlot0, &kDualGroupScreen},
      {MenuNames::kSlot1, &kDualGroupScreen},
      {MenuNames::kSlot2, &kDualGroupScreen},
      {MenuNames::kSlotBack, &kPlainStateButton, 1},
      {MenuNames::kSlotPlay, &kPlainStateButton, 3},
      {MenuNames::kSlotDelete, &kPlainStateButton, 1}}},
    // The delete question's two answers.
    {{MenuNames::kDeleteLayout},
     {{MenuNames::kDeleteYes, &kPlainStateButton}, {MenuNames::kDeleteNo, &kPlainStateButton}}},
    // The three choices of a new game, its start and its way back.
    {{MenuNames::kChoicesLayout, MenuNames::kChoicesLayoutStory},
     {{MenuNames::kChoice0, &kPlainStateButton, 0},
      {MenuNames::kChoice1, &kPlainStateButton, 0},
      {MenuNames::kChoice2, &kPlainStateButton, 0},
      {MenuNames::kChoiceStart, &kPlainStateButton, 3},
      {MenuNames::kChoiceBack, &kPlainStateButton, 1}}},
    // The extras and more pages: their way back and the buttons to the pages below them.
    {{u"menu_extras", u"menu_more"},
     {{MenuNames::kExtrasBack, &kPlainStateButton, 1},
      {MenuNames::kExtrasUnlocks, &kPlainStateButton, 3},
      {MenuNames::kExtrasMilestones, &kPlainStateButton, 3},
      {MenuNames::kMoreA, &kPlainStateButton, 3},
      {MenuNames::kMoreB, &kPlainStateButton, 3},
      {MenuNames::kMoreC, &kPlainStateButton, 3}}},
    {{u"scr_list"}, {{u"list_button", &kPlainStateButton}}, true},
    {{u"scr_options", u"scr_options_game"},
     {{u"option_sound", &kLabelButton3B, NO_STATE, u"SCR_OPTION_SOUND", vt_LabelToggleButton1},
      {u"option_music", &kLabelButton3B, NO_STATE, u"SCR_OPTION_MUSIC", vt_LabelToggleButton2},
      {u"option_tilt", &kLabelButton3B, NO_STATE, u"SCR_OPTION_TILT", vt_LabelToggleButton3},
      {u"options_back", &kPlainStateButton, 1},
      {u"options_done", &kPlainStateButton, 3, nullptr, nullptr, true}}},
    // The options, in the front end and in a level: the menu's page gives the buttons their looks.
    {{MenuNames::kOptionsLayout, u"scr_panels_game"},
     {{MenuNames::kOptionsApply, &kPlainStateButton},
      {MenuNames::kOptionsBack, &kPlainStateButton},
      {MenuNames::kOptionsLabel, &kLabelStateButton},
      {MenuNames::kOptionsList, &kPanelHostScreen},
      {MenuNames::kOptionsUpArrow, &kButtonPanel2},
      {MenuNames::kOptionsDownArrow, &kButtonPanel2}}},
    // The pause menu's settings in a level: the options list, Back (which sets the settings back)
    // and Apply.
    {{hud::kSettingsScreenLayout},
     {{MenuNames::kOptionsList, &kPanelHostScreen},
      {hud::kPopupBackButton, &kPlainStateButton, 1},
      {hud::kSettingsApplyButton, &kPlainStateButton, 3}}},
    {{u"scr_confirm"},
     {{u"confirm_back", &kPlainStateButton, 3},
      {u"confirm_yes", &kLabelButton3A, NO_STATE, u"SCR_CONFIRM_YES"},
      {u"confirm_no", &kLabelButton3A, NO_STATE, u"SCR_CONFIRM_NO"}}},
    {{u"scr_more"},
     {{u"more_back", &kPlainStateButton, 3},
      {u"more_1", &kLabelButton3A, NO_STATE, u"SCR_MORE_1"},
      {u"more_2", &kLabelButton3A, NO_STATE, u"SCR_MORE_2"},
      {u"more_3", &kLabelButton3A, NO_STATE, u"SCR_MORE_3"},
      {u"more_4", &kLabelButton3A, NO_STATE, u"SCR_MORE_4"},
      {u"more_5", &kLabelButton3A, NO_STATE, u"SCR_MORE_5"},
      {u"more_6", &kLabelButton3A, NO_STATE, u"SCR_MORE_6"}}},
    // The unlocks page below the extras: its way back, its way up to the extras, and the screen
    // that lists the profile's unlockable entries.
    {{screens::WidgetNames::kUnlocksPage},
     {{MenuNames::kSubBack, &kPlainStateButton, 3},
      {MenuNames::kSubUp, &kPlainStateButton, 2},
      {screens::WidgetNames::kUnlockablesScreen, &kUnlockablesScreen}}},
    {{u"scr_milestones"},
     {{u"milestones_back", &kPlainStateButton, 3},
      {u"milestones_next", &kPlainStateButton, 2},
      {u"milestones_pair", &kBareButtonPanel2},
      {u"milestones_screen", &kMilestoneScreen}}},
    {{u"scr_info"},
     {{u"info_back", &kPlainStateButton, 3},
      {u"info_next", &kPlainStateButton, 2},
      {u"info_a", &kLabelButton3A, NO_STATE, u"SCR_INFO_A"},
      {u"info_b", &kLabelButton3A, NO_STATE, u"SCR_INFO_B"},
      {u"info_title", &kLabelWidget, NO_STATE, u"SCR_INFO_TITLE"},
      {u"info_subtitle", &kLabelWidget, NO_STATE, u"SCR_INFO_SUBTITLE"}}},
    {{u"scr_text_1", u"scr_text_2", u"scr_text_3", u"scr_text_4", u"scr_text_5"},
     {{u"text_back", &kPlainStateButton},
      {u"text_next", &kPlainStateButton},
      {u"text_host", &kTextHostScreen}}},
    {{u"scr_chain", u"scr_chain_game"}, {{u"chain_a", &kChainStateButton}, {u"chain_b", &kChainStateButton}}},
    {{u"scr_items", u"scr_items_game"},
     {{u"items_back", &kPlainStateButton, 3},
      {u"items_title", &kLabelStateButton, 1, u"SCR_ITEMS_TITLE"},
      {u"items_panel", &kItemPanel}}},
    {{u"scr_toggle"},
     {{u"toggle_back", &kPlainStateButton},
      {u"toggle_next", &kPlainStateButton},
      {u"toggle_groups", &kTwoGroupToggle}}},
    {{u"scr_hud"},
     {{u"hud_tween_a", &kTweenPanel4},
      {u"hud_tween_b", &kTweenPanel4},
      {u"hud_tween_c", &kTweenPanel6},
      {u"hud_text_a", &kTweenTextPanel},
      {u"hud_text_b", &kTweenTextPanel},
      {u"hud_text_c", &kTweenTextPanel},
      {u"hud_text_d", &kTweenTextPanel},
      {u"hud_panel_a", &kTweenPanel9},
      {u"hud_panel_b", &kTweenPanel9},
      {u"hud_panel_c", &kTweenPanel9},
      {u"hud_panel_d", &kTweenPanel9},
      {u"hud_panel_e", &kTweenPanel9},
      {u"hud_panel_f", &kTweenPanel9},
      {u"hud_hidden", &kHiddenBoundWidget}}},
    // The in-game HUD: the menu button, the weapon panel's way to the pause menu and back, and the
    // pause menu's buttons.
    {{hud::kRootLayout, hud::kRootLayoutAlt},
     {{hud::kMenuButton, &kPlainStateButton},
      {hud::kWeaponCloseButton, &kPlainStateButton},
      {hud::kWeaponPauseButton, &kPlainStateButton},
      {hud::kResumeButton, &kPlainStateButton},
      {hud::kRetryButton, &kPlainStateButton},
      {hud::kRestartButton, &kPlainStateButton},
      {hud::kSettingsButton, &kPlainStateButton},
      {hud::kQuitButton, &kPlainStateButton}}},
};

constexpr u32 WIDGET_ELEMENT = 56, ELEMENT_VISIBLE = 84;
constexpr u32 LABEL_TEXT_ELEMENT = 100;
constexpr u32 BUTTON_TOGGLE_MODE = 108;

bool starts_with(const WString& s, const char16_t* literal) {
    const u32 n = (s.end - s.begin) / 2;
    u32 i = 0;
    for (; literal[i]; ++i)
        if (i >= n || ref<u16>(s.begin + 2 * i) != literal[i]) return false;
    return true;
}

const Rule* find_rule(const WString& parent, const WString& element) {
    for (const Group& g : kGroups) {
        bool chosen = false;
        for (const char16_t* p : g.parents) chosen = chosen || screens::same_text(parent, p);
        if (!chosen) continue;
        for (const Rule& r : g.rules)
            if (g.prefix ? starts_with(element, r.element) : screens::same_text(element, r.element))
                return &r;
        return nullptr;
    }
    return nullptr;
}

void set_up(u32 w, const Rule& r, u32 sp) {
    const ClassInfo& c = *r.cls;
    if (r.toggle_variant) {
        ref<u32>(w) = gaddr(r.toggle_variant);
        ref<u8>(w + BUTTON_TOGGLE_MODE) = 1;
    }
    if (r.state != NO_STATE && c.select_state) c.select_state(w, u32(r.state), 0, 0, sp);
    if (r.label_key) {
        WString text = screens::localised(r.label_key, sp);
        if (c.set_label)
            c.set_label(w, gaddr(&text), 0, 0, sp);
        else if (const u32 t = ref<SharedPtr>(w + LABEL_TEXT_ELEMENT).obj)
            f_0032222c(t, gaddr(&text), 0, 0, sp);
        screens::free_wstring(text, sp);
    }
    if (r.show_element)
        if (const u32 e = ref<u32>(w + WIDGET_ELEMENT)) ref<u8>(e + ELEMENT_VISIBLE) = 1;
}

}  // namespace

CallbackHolder screen_factory_holder() {
    return CallbackHolder{factory_table() | CALLBACK_PLAIN, {img(guest_addr_of(f_000f6774)), 0, 0}};
}

// Make the widget of an element (result, the layout being built, the element).
GUEST_FN(f_000f6774) {
    const u32 out = r0;
    const u32 parent = ref<SharedPtr>(r1).obj;
    const u32 element = r2;
    const u32 element_obj = ref<SharedPtr>(element).obj;
    const Rule* rule = nullptr;
    if (parent && element_obj) {
        const WString& e = ref<WString>(lo32(f_00316b7c(element_obj, 0, 0, 0, sp)));
        rule = find_rule(ref<WString>(parent + 16), e);
    }
    if (!rule) return f_000dd93c(out, 0, 0, 0, sp);
    const ClassInfo& c = *rule->cls;
    const u32 w = screens::allocate_widget(c.size, sp);
    if (w) {
        const u32 name = lo32(f_00316b7c(element_obj, 0, 0, 0, sp));
        if (c.with_chain)
            c.construct(w, name, 0, element, sp);
        else
            c.construct(w, name, element, 0, sp);
        set_up(w, *rule, sp);
    }
    if (c.wrap) return c.wrap(out, w, 0, 0, sp);
    ref<SharedPtr>(out) = screens::own_widget(w, sp);
    return ret(out);
}
