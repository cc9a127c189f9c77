// The layout element names the page and panel animator builders bind: per page type the names of
// its staggered elements (S), its staggered-list header (H) and its page entries (P); the panels'
// containers and glow texts; the HUD lists' rows. The stand-in asset pack writes its page
// layouts with these names. The front-end pages' own elements take part under their own names:
// the buttons of a page's list are its staggered elements (they fade in one after another), the
// buttons along its foot its page entries (they slide into place, and fade in too where the page
// has staggered names to spare), the options list its header. The list hides its first element
// once it has faded out: that one is an empty element of the page, and a first button the list
// would fade in first is the header instead.
#pragma once

#include "game/controls/ingame/hud_names.h"
#include "game/screens/front_end_names.h"

namespace pagenames {

using Names = const char16_t* const;

// Page type 20: C1 under the root, C2 under C1, C3 to C12 under C2; then S, S, H, P, P, P.
inline Names kType20Chain[] = {u"t20_frame", u"t20_body", u"t20_row1", u"t20_row2",
                               u"t20_row3",  u"t20_row4", u"t20_row5", u"t20_row6",
                               u"t20_row7",  u"t20_row8", u"t20_row9", u"t20_row10"};
inline Names kType20Named[] = {MenuNames::kOptionsBack, MenuNames::kOptionsApply, MenuNames::kOptionsList,
                               MenuNames::kOptionsBack, MenuNames::kOptionsApply, MenuNames::kOptionsReset};
// Page type 10: S, S; the optional container; H; P, P.
inline Names kType10[] = {u"t10_title",        MenuNames::kChoice0,    MenuNames::kChoice1,
                          MenuNames::kChoice2, MenuNames::kChoiceBack, MenuNames::kChoiceStart};
inline Names kType24[] = {u"t24_row1", u"t24_row2",   u"t24_row3", u"t24_row4", u"t24_row5",
                          u"t24_row6", u"t24_header", u"t24_left", u"t24_right"};
inline Names kType25[] = {u"t25_row1", u"more_note", MenuNames::kMoreBack, u"t25_row4",
                          u"t25_row5", u"t25_row6",  u"t25_header",        MenuNames::kMoreBack};
inline Names kType8[] = {u"t8_row1",           MenuNames::kSlot1,      MenuNames::kSlot2,   MenuNames::kSlot0,
                         MenuNames::kSlotBack, MenuNames::kSlotDelete, MenuNames::kSlotPlay};
inline Names kType21[] = {u"t21_row1", u"extras_note", MenuNames::kExtrasBack, u"t21_header",
                          MenuNames::kExtrasBack};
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
// Page type 7: eight staggered names (the main menu's buttons first) and the header.
inline Names kType7[] = {u"t7_row1",
                         MenuNames::kMainPlay,
                         MenuNames::kMainOptions,
                         MenuNames::kMainExtras,
                         MenuNames::kMainMore,
                         u"t7_row6",
                         u"t7_row7",
                         u"t7_row8",
                         u"t7_header"};

}  // namespace pagenames

namespace animnames {
// The container of a page whose children slide as a pair, and the pair a sliding pair looks up
// under its root.
inline constexpr char16_t kPageContent[] = u"page_content";
inline constexpr char16_t kPairFirst[] = u"slide_first";
inline constexpr char16_t kPairSecond[] = u"slide_second";
}  // namespace animnames

namespace animdata {
// Page type 7: the parts of its duration for the content panel (T1) and the staggered list (T2).
constexpr float kType7PanelPart = 0.5f;
constexpr float kType7ListPart = 0.5f;
// The header opacity the HUD lists start with.
constexpr float kHudHeaderInitial = 1.0f;
}  // namespace animdata
