// Names the upgrade station and its pages agree on with the stand-in layouts, texts and sounds:
// element names looked up on the pages, kind names, stat label keys and the stat keywords that
// upgrade names carry.
#pragma once

#include "game/ui_controllers/overlay_names.h"

namespace upgrade_station {

// Widgets and elements of the pages.
inline constexpr char16_t kStatPanel[] = u"upg_stat_panel";
inline constexpr char16_t kPointsLabel[] = u"upg_points";
inline constexpr char16_t kKindIcon[] = u"upg_kind_icon";
inline constexpr const char16_t* kKindMarkers[6] = {u"upg_marker_0", u"upg_marker_1", u"upg_marker_2",
                                                    u"upg_marker_3", u"upg_marker_4", u"upg_marker_5"};

// Names of the station kinds (weapon slots 0 to 4, the player) and of any other value.
inline constexpr const char16_t* kKindNames[7] = {u"weapon1", u"weapon2", u"weapon3", u"weapon4",
                                                  u"weapon5", u"player",  u"none"};

// Text-table keys of the stat kinds 0 to 10 and of any other value.
inline constexpr const char16_t* kStatLabelKeys[12] = {
    u"UPG_STAT_BASE",   u"UPG_STAT_DAMAGE", u"UPG_STAT_RATE",   u"UPG_STAT_CLIP",
    u"UPG_STAT_RELOAD", u"UPG_STAT_RANGE",  u"UPG_STAT_AIM",    u"UPG_STAT_AMMO",
    u"UPG_STAT_CHARGE", u"UPG_STAT_HEALTH", u"UPG_STAT_ENERGY", u"UPG_STAT_NONE"};

// The keywords of the stat kinds 1 to 10, in the order they are tried: an upgrade name holding
// one of them upgrades that stat.
inline constexpr const char16_t* kStatKeywords[10] = {u"damage", u"rate", u"clip",   u"reload", u"range",
                                                      u"aim",    u"ammo", u"charge", u"health", u"energy"};

// The unlock entry earned by upgrading everything, and the sound of a confirmed upgrade.
inline constexpr char16_t kCompletionUnlock[] = u"upgrades_complete";
inline constexpr char16_t kConfirmSound[] = u"upgrade_confirm";

// The pages: their layout keys and names, and the elements the widget factory makes widgets for.
inline constexpr char16_t kPageALayout[] = u"upgrade_page_a";
inline constexpr char16_t kPageBLayout[] = u"upgrade_page_b";
inline constexpr char16_t kConfirmButton[] = u"upg_confirm";  // a state button (page B)
inline constexpr char16_t kNextButton[] = u"upg_next";        // to page B (page A)
inline constexpr char16_t kCategories[] = u"upg_categories";  // the category page (page A)
inline constexpr char16_t kBackButton[] = u"upg_back";        // back to page A (page B)
inline constexpr char16_t kLeaveButton[] = u"upg_leave";      // leaves the station (page A)
inline constexpr const char16_t* kTreeElements[6] = {u"upg_tree_0", u"upg_tree_1", u"upg_tree_2",
                                                     u"upg_tree_3", u"upg_tree_4", u"upg_tree_5"};
inline constexpr char16_t kConfirmReleaseSound[] = u"upgrade_press";
inline constexpr char16_t kNextKey[] = u"UPG_NEXT";
inline constexpr char16_t kBackKey[] = u"UPG_BACK";
// Page A's element group that fades with the opening, and its title text three levels down.
inline constexpr char16_t kFadeGroup[] = u"upg_group";
inline constexpr char16_t kTitleOuter[] = u"upg_title_box";
inline constexpr char16_t kTitleInner[] = u"upg_title_inner";
inline constexpr char16_t kTitleText[] = u"upg_title_text";
inline constexpr char16_t kTitleKey[] = u"UPG_TITLE";
// The page transitions' widgets (in and out) and the confirmation's text key.
inline constexpr char16_t kTransitionIn[] = u"upg_transition";
inline constexpr char16_t kTransitionOut[] = u"upg_transition";
inline constexpr char16_t kConfirmKey[] = u"UPG_CONFIRM";

// The named events of the pages (a widget's notification names): leave, next, back, confirm;
// then the dialog's answers, which come from the buttons of the screen controller's overlays:
// the question's yes and no and the notice's ok.
inline constexpr char16_t kEventLeave[] = u"upg_leave";
inline constexpr char16_t kEventNext[] = u"upg_next";
inline constexpr char16_t kEventBack[] = u"upg_back";
inline constexpr char16_t kEventConfirm[] = u"upg_confirm";
inline constexpr const char16_t* kEventYes = overlay::kYesButton;
inline constexpr const char16_t* kEventOk = overlay::kOkButton;
inline constexpr const char16_t* kEventNo = overlay::kNoButton;

// The station's clips and sounds.
inline constexpr char16_t kClipClosed[] = u"closed";
inline constexpr char16_t kClipOpen[] = u"open";
inline constexpr char16_t kClipOpenIdle[] = u"open_idle";
inline constexpr char16_t kClipClose[] = u"close";
inline constexpr char16_t kSoundOpen[] = u"station_open";
inline constexpr char16_t kSoundClose[] = u"station_close";
inline constexpr char16_t kSoundUse[] = u"station_use";

// The upgrade trees, one per station kind: the root names and the links (node, linked node).
// Node names carry the stat keywords.
struct TreeLink {
    const char16_t* node;
    const char16_t* linked;
};
struct TreeData {
    const char16_t* roots[2];
    TreeLink links[4];
};
inline constexpr TreeData kTrees[6] = {
    {{u"w0_damage_1", u"w0_rate_1"},
     {{u"w0_damage_2", u"w0_damage_1"},
      {u"w0_damage_1", u"w0_damage_2"},
      {u"w0_clip_1", u"w0_rate_1"},
      {u"w0_rate_1", u"w0_clip_1"}}},
    {{u"w1_damage_1", u"w1_reload_1"},
     {{u"w1_damage_2", u"w1_damage_1"},
      {u"w1_damage_1", u"w1_damage_2"},
      {u"w1_range_1", u"w1_reload_1"},
      {u"w1_reload_1", u"w1_range_1"}}},
    {{u"w2_damage_1", u"w2_ammo_1"},
     {{u"w2_charge_1", u"w2_damage_1"},
      {u"w2_damage_1", u"w2_charge_1"},
      {u"w2_aim_1", u"w2_ammo_1"},
      {u"w2_ammo_1", u"w2_aim_1"}}},
    {{u"w3_damage_1", u"w3_range_1"},
     {{u"w3_clip_1", u"w3_damage_1"},
      {u"w3_damage_1", u"w3_clip_1"},
      {u"w3_reload_1", u"w3_range_1"},
      {u"w3_range_1", u"w3_reload_1"}}},
    {{u"w4_range_1", nullptr},
     {{u"w4_aim_1", u"w4_range_1"}, {u"w4_range_1", u"w4_aim_1"}, {nullptr, nullptr}, {nullptr, nullptr}}},
    {{u"p_health_1", nullptr},
     {{u"p_energy_1", u"p_health_1"},
      {u"p_health_1", u"p_energy_1"},
      {u"p_health_2", u"p_health_1"},
      {u"p_health_1", u"p_health_2"}}},
};

}  // namespace upgrade_station
