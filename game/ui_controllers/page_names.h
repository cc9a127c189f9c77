// The layout element names the page and panel animator builders bind: per page type the names of
// its staggered elements (S), its staggered-list header (H) and its page entries (P); the panels'
// containers and glow texts; the HUD lists' rows. The stand-in asset pack writes its page
// layouts with these names.
#pragma once

#include "game/controls/ingame/hud_names.h"

namespace pagenames {

using Names = const char16_t* const;

// Page type 20: C1 under the root, C2 under C1, C3 to C12 under C2; then S, S, H, P, P, P.
inline Names kType20Chain[] = {u"t20_frame", u"t20_body", u"t20_row1", u"t20_row2",
                               u"t20_row3",  u"t20_row4", u"t20_row5", u"t20_row6",
                               u"t20_row7",  u"t20_row8", u"t20_row9", u"t20_row10"};
inline Names kType20Named[] = {u"t20_title", u"t20_subtitle", u"t20_header",
                               u"t20_left",  u"t20_right",    u"t20_back"};
// Page type 10: S, S; the optional container; H; P, P.
inline Names kType10[] = {u"t10_title",  u"t10_subtitle", u"t10_extra",
                          u"t10_header", u"t10_left",     u"t10_right"};
inline Names kType24[] = {u"t24_row1", u"t24_row2",   u"t24_row3", u"t24_row4", u"t24_row5",
                          u"t24_row6", u"t24_header", u"t24_left", u"t24_right"};
inline Names kType25[] = {u"t25_row1", u"t25_row2", u"t25_row3",   u"t25_row4",
                          u"t25_row5", u"t25_row6", u"t25_header", u"t25_left"};
inline Names kType8[] = {u"t8_row1", u"t8_row2",   u"t8_row3", u"t8_header",
                         u"t8_left", u"t8_middle", u"t8_right"};
inline Names kType21[] = {u"t21_row1", u"t21_row2", u"t21_row3", u"t21_header", u"t21_left"};
inline Names kType26[] = {u"t26_row1", u"t26_header", u"t26_left", u"t26_right"};
inline Names kType27[] = {u"t27_row1", u"t27_header", u"t27_left", u"t27_right"};
inline Names kType30[] = {u"t30_row1", u"t30_row2", u"t30_row3", u"t30_header", u"t30_left", u"t30_right"};
// List pages: H; P, P.
inline Names kListPage[] = {u"list_header", u"list_left", u"list_right"};
// List rebuilds: the name ahead of the items, and the two after them of the second kind.
inline constexpr char16_t kListTitle[] = u"list_title";
inline Names kListTail[] = {u"list_tail1", u"list_tail2"};

// HUD staggered lists. The first is the action panel's: the pause menu's five buttons fade in
// and out with it (the first of them is hidden once the panel has closed), then four rows.
inline Names kHudList9[] = {hud::kResumeButton,   hud::kRetryButton, hud::kRestartButton,
                            hud::kSettingsButton, hud::kQuitButton,  u"hud_row6",
                            u"hud_row7",          u"hud_row8",       u"hud_row9"};
inline Names kHudList4[] = {u"hud_item1", u"hud_item2", u"hud_item3", u"hud_item4"};
inline Names kHudList3[] = {u"hud_tip1", u"hud_tip2", u"hud_tip3"};

// The named slide list of a game screen.
inline constexpr char16_t kSlideRow[] = u"slide_row";

// Panels: the sliding container (A), the glow text and its fallback (B, B2), the moved extra
// container (C), the slider; the content panel; the two-panel names.
inline constexpr char16_t kPanelBox[] = u"panel_box";
inline constexpr char16_t kPanelGlow[] = u"panel_glow";
inline constexpr char16_t kPanelGlowAlt[] = u"panel_glow_alt";
inline constexpr char16_t kPanelExtra[] = u"panel_extra";
inline constexpr char16_t kPanelSlider[] = u"panel_slider";
inline constexpr char16_t kContentPanel[] = u"content_panel";
inline Names kDual[] = {u"dual_panel1", u"dual_panel2", u"dual_third", u"dual_glow", u"dual_glow2"};
// Page type 7: eight staggered names and the header.
inline Names kType7[] = {u"t7_row1", u"t7_row2", u"t7_row3", u"t7_row4",  u"t7_row5",
                         u"t7_row6", u"t7_row7", u"t7_row8", u"t7_header"};

}  // namespace pagenames

namespace animdata {
// Page type 7: the parts of its duration for the content panel (T1) and the staggered list (T2).
constexpr float kType7PanelPart = 0.5f;
constexpr float kType7ListPart = 0.5f;
// The header opacity the HUD lists start with.
constexpr float kHudHeaderInitial = 1.0f;
}  // namespace animdata
