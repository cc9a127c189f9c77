// Names of the in-game HUD's layout that the controller, the screen factory and the asset pack's
// writer share: the root layouts, the buttons whose widgets report their names as the controller's
// named events, and the text keys of the pause menu's questions.
#pragma once

namespace hud {

// The HUD's root layouts (the second one when the alternative HUD is chosen).
inline constexpr char16_t kRootLayout[] = u"hud_main";
inline constexpr char16_t kRootLayoutAlt[] = u"hud_main_alt";

// The menu button of play, and the weapon panel's buttons that close it and open the pause menu.
inline constexpr char16_t kMenuButton[] = u"weapon_menu";
inline constexpr char16_t kWeaponCloseButton[] = u"weapon_close";
inline constexpr char16_t kWeaponPauseButton[] = u"weapon_pause";

// The pause menu's action panel: its first button (resume) and the four others (retry at the
// checkpoint, restart the level, the settings, quit to the menu).
inline constexpr char16_t kResumeButton[] = u"pause_resume";
inline constexpr char16_t kRetryButton[] = u"pause_action_b";
inline constexpr char16_t kRestartButton[] = u"pause_action_a";
inline constexpr char16_t kSettingsButton[] = u"pause_settings";
inline constexpr char16_t kQuitButton[] = u"pause_action_c";

// The text keys of the questions the pause menu asks before restarting, retrying and quitting;
// restarting and quitting have their own text in a level of the special status.
inline constexpr char16_t kRestartQuestionSpecial[] = u"HUD_ASK_RESTART_SPECIAL";
inline constexpr char16_t kRestartQuestion[] = u"HUD_ASK_RESTART";
inline constexpr char16_t kRetryQuestion[] = u"HUD_ASK_RETRY";
inline constexpr char16_t kQuitQuestionSpecial[] = u"HUD_ASK_QUIT_SPECIAL";
inline constexpr char16_t kQuitQuestion[] = u"HUD_ASK_QUIT";

}  // namespace hud
