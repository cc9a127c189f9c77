// Names the upgrade station and its pages agree on with the stand-in layouts, texts and sounds:
// element names looked up on the pages, kind names, stat label keys and the stat keywords that
// upgrade names carry.
#pragma once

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

}  // namespace upgrade_station
