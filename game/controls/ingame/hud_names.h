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

// The pause menu's screens that its popup shows: the settings (the options list, Apply that keeps
// the changes and Back that sets them back as they were) and a screen of its own (Back only).
// Their Back buttons report the name the back key sends in the pause menu, so that the back key
// leaves them as their Back button does.
inline constexpr char16_t kSettingsScreenLayout[] = u"settings_screen";
inline constexpr char16_t kPauseScreenLayout[] = u"pause_screen";
inline constexpr const char16_t* kPopupBackButton = kResumeButton;
inline constexpr char16_t kSettingsApplyButton[] = u"settings_done";
// The message text of a popup screen (its title): a container, a container inside it and the
// text element; and the text keys of the pause menu's screen's message and the settings'.
inline constexpr char16_t kPopupFrame[] = u"popup_frame";
inline constexpr char16_t kPopupBody[] = u"popup_body";
inline constexpr char16_t kPopupMessage[] = u"popup_message";
inline constexpr char16_t kPauseScreenMessage[] = u"HUD_PAUSE_SCREEN_MESSAGE";
inline constexpr char16_t kSettingsScreenMessage[] = u"HUD_SETTINGS_SCREEN_MESSAGE";

// The text keys of the questions the pause menu asks before restarting, retrying and quitting;
// restarting and quitting have their own text in a level of the special status.
inline constexpr char16_t kRestartQuestionSpecial[] = u"HUD_ASK_RESTART_SPECIAL";
inline constexpr char16_t kRestartQuestion[] = u"HUD_ASK_RESTART";
inline constexpr char16_t kRetryQuestion[] = u"HUD_ASK_RETRY";
inline constexpr char16_t kQuitQuestionSpecial[] = u"HUD_ASK_QUIT_SPECIAL";
inline constexpr char16_t kQuitQuestion[] = u"HUD_ASK_QUIT";

// The weapon panel's four slot buttons, in slot order: the set-up keeps them, the panel's refresh
// fills them, the mode's step shows their numbers and their names select their slot.
inline constexpr char16_t kWeaponSlot0[] = u"weapon_slot_0";
inline constexpr char16_t kWeaponSlot1[] = u"weapon_slot_1";
inline constexpr char16_t kWeaponSlot2[] = u"weapon_slot_2";
inline constexpr char16_t kWeaponSlot3[] = u"weapon_slot_3";
inline constexpr const char16_t* kWeaponSlots[4] = {kWeaponSlot0, kWeaponSlot1, kWeaponSlot2, kWeaponSlot3};

// The two panel labels and the texts the panels give them: the set-up's, then the weapon panel's
// open and closed texts and the action panel's closed and open texts.
inline constexpr char16_t kWeaponLabel[] = u"weapon_label";
inline constexpr char16_t kActionLabel[] = u"action_label";
inline constexpr char16_t kWeaponLabelText[] = u"WEAPONS";
inline constexpr char16_t kActionLabelText[] = u"ACTIONS";
inline constexpr char16_t kWeaponLabelOpen[] = u"Close weapons";
inline constexpr char16_t kWeaponLabelClosed[] = u"Weapons";
inline constexpr char16_t kActionLabelClosed[] = u"Menu";
inline constexpr char16_t kActionLabelOpen[] = u"Back";

// The pause menu's restart entry: the confirm panel in a plain level, the restart question in a
// special one or once the profile's record has started; the weapon panel's action entry; and the
// settings screen's entry that sets its two choice lists back.
inline constexpr char16_t kPauseRestartEvent[] = u"pause_restart";
inline constexpr char16_t kWeaponActionEvent[] = u"weapon_action";
inline constexpr char16_t kSettingsResetEvent[] = u"settings_reset";
inline constexpr char16_t kSettingsChoiceA[] = u"settings_choice_a";
inline constexpr char16_t kSettingsChoiceB[] = u"settings_choice_b";

}  // namespace hud
