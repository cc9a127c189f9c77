// The names the front-end menu's widgets report when pressed, the names of the widgets it looks
// up in its screen, the text keys of its messages and the files of its scene. Shared with the
// writers of the stand-in layouts, texts and models.
#pragma once

#include "game/gamedata/level_data_keys.h"

namespace MenuNames {

// Every page's way back reports this one name, which is also the first command the back key
// offers the front end: the back key goes back wherever a page shows its Back button.
inline constexpr char16_t kBack[] = u"back";

// Page 2: the question asked once at start-up.
inline constexpr char16_t kAskYes[] = u"ask_yes";
inline constexpr char16_t kAskNo[] = u"ask_no";
// Page 4: the credits.
inline constexpr char16_t kCreditsAccount[] = u"credits_account";
inline constexpr const char16_t* kCreditsBack = kBack;
// Pages 5 and 6: the notices. Page 5 shows the notice's text in its text element; page 6 the
// text of the current slot's mode (0 to 3) in its own.
inline constexpr char16_t kNoticeOk[] = u"notice_ok";
inline constexpr char16_t kIntroOk[] = u"intro_ok";
inline constexpr char16_t kNoticeText[] = u"notice_text";
inline constexpr char16_t kNoticeKey[] = u"MENU_NOTICE";
inline constexpr char16_t kIntroText[] = u"intro_text";
inline constexpr const char16_t* kIntroKeys[4] = {u"MENU_INTRO_0", u"MENU_INTRO_1", u"MENU_INTRO_2",
                                                  u"MENU_INTRO_3"};
// Page 7: the main menu.
inline constexpr char16_t kMainPlay[] = u"main_play";
inline constexpr char16_t kMainOptions[] = u"main_options";
inline constexpr char16_t kMainExtras[] = u"main_extras";
inline constexpr char16_t kMainMore[] = u"main_more";
inline constexpr char16_t kMainAsk[] = u"main_ask";
inline constexpr char16_t kMainFeatured[] = u"main_featured";
// Page 8: the save slots.
inline constexpr char16_t kSlotsLayout[] = u"menu_slots";
inline constexpr char16_t kSlot0[] = u"slot_0";
inline constexpr char16_t kSlot1[] = u"slot_1";
inline constexpr char16_t kSlot2[] = u"slot_2";
inline constexpr char16_t kSlotPlay[] = u"slot_play";
inline constexpr const char16_t* kSlotBack = kBack;
inline constexpr char16_t kSlotDelete[] = u"slot_delete";
// What pressing the selected slot's button again sends on.
inline constexpr char16_t kSlot0Again[] = u"slot_0_again";
inline constexpr char16_t kSlot1Again[] = u"slot_1_again";
inline constexpr char16_t kSlot2Again[] = u"slot_2_again";
// Page 9: the delete question, its text and its two answers.
inline constexpr char16_t kDeleteLayout[] = u"menu_delete";
inline constexpr char16_t kDeleteQuestion[] = u"delete_text";
inline constexpr char16_t kDeleteQuestionKey[] = u"MENU_DELETE_QUESTION";
inline constexpr char16_t kDeleteYes[] = u"delete_yes";
inline constexpr char16_t kDeleteNo[] = u"delete_no";
// Page 10: the three choices of a new game (the second layout once the story is done).
inline constexpr char16_t kChoicesLayout[] = u"menu_choices";
inline constexpr char16_t kChoicesLayoutStory[] = u"menu_choices_story";
inline constexpr char16_t kChoice0[] = u"choice_0";
inline constexpr char16_t kChoice1[] = u"choice_1";
inline constexpr char16_t kChoice2[] = u"choice_2";
inline constexpr const char16_t* kChoiceBack = kBack;
inline constexpr char16_t kChoiceStart[] = u"choice_start";
inline constexpr char16_t kChoice0Again[] = u"choice_0_again";
inline constexpr char16_t kChoice1Again[] = u"choice_1_again";
inline constexpr char16_t kChoice2Again[] = u"choice_2_again";
// Page 20: the options.
inline constexpr char16_t kOptionsLayout[] = u"menu_options";
inline constexpr char16_t kOptionsLabel[] = u"options_label";
inline constexpr char16_t kOptionsApply[] = u"options_apply";
inline constexpr const char16_t* kOptionsBack = kBack;
inline constexpr char16_t kOptionsReset[] = u"options_reset";
inline constexpr char16_t kOptionsList[] = u"options_list";
// Page 21: the extras, pages 22 and 23 below it.
inline constexpr const char16_t* kExtrasBack = kBack;
inline constexpr char16_t kExtrasUnlocks[] = u"extras_unlocks";
inline constexpr char16_t kExtrasMilestones[] = u"extras_milestones";
inline constexpr char16_t kSubUp[] = u"sub_up";
inline constexpr const char16_t* kSubBack = kBack;
inline constexpr char16_t kSubLock[] = u"sub_lock";
inline constexpr char16_t kSubUnlock[] = u"sub_unlock";
// Page 24: the account form.
inline constexpr char16_t kAccountPopupOk[] = u"popup_ok";
inline constexpr char16_t kAccountExtras[] = u"account_extras";
inline constexpr const char16_t* kAccountBack = kBack;
inline constexpr char16_t kAccountSubmit[] = u"account_submit";
inline constexpr char16_t kAccountLink[] = u"account_link";
inline constexpr char16_t kAccountEmail[] = u"account_email";
inline constexpr char16_t kAccountPassword[] = u"account_password";
// Page 25: more, pages 26 to 30 below it.
inline constexpr const char16_t* kMoreBack = kBack;
inline constexpr char16_t kMoreA[] = u"more_a";
inline constexpr char16_t kMoreB[] = u"more_b";
inline constexpr char16_t kMoreC[] = u"more_c";
inline constexpr char16_t kMoreShare1[] = u"more_share_1";
inline constexpr char16_t kMoreShare2[] = u"more_share_2";
inline constexpr char16_t kMoreShare3[] = u"more_share_3";
inline constexpr char16_t kInfoUp[] = u"info_up";
inline constexpr const char16_t* kInfoBack = kBack;
inline constexpr char16_t kInfoToggle[] = u"info_toggle";
inline constexpr char16_t kInfoToggleButton[] = u"info_toggle_button";
// Page 32: the online list.
inline constexpr const char16_t* kListBack = kBack;
inline constexpr char16_t kListPick[] = u"list_pick";
inline constexpr char16_t kListConfirm[] = u"list_confirm";
inline constexpr char16_t kListPopupOk[] = u"list_popup_ok";
inline constexpr char16_t kListPopupClose[] = u"list_popup_close";

// The level a finished game leaves in its slot (the registry's mark of no following level): its
// row says that the game is finished, and play starts the game again from the first level, the
// player carried over.
inline constexpr const char16_t* kFinishedGame = levelkeys::kNoFollowingLevel;

// Text keys of the messages.
inline constexpr char16_t kMsgNoEmail[] = u"MENU_MSG_NO_EMAIL";
inline constexpr char16_t kMsgBadEmail[] = u"MENU_MSG_BAD_EMAIL";
inline constexpr char16_t kMsgNoPassword[] = u"MENU_MSG_NO_PASSWORD";
inline constexpr char16_t kMsgOffline[] = u"MENU_MSG_OFFLINE";
inline constexpr char16_t kMsgNoLink[] = u"MENU_MSG_NO_LINK";
inline constexpr char16_t kMsgListConfirm[] = u"MENU_MSG_LIST_CONFIRM";
inline constexpr char16_t kMsgListOffline[] = u"MENU_MSG_LIST_OFFLINE";
inline constexpr char16_t kMsgListBusyOffline[] = u"MENU_MSG_LIST_BUSY_OFFLINE";
inline constexpr char16_t kMsgListDone[] = u"MENU_MSG_LIST_DONE";
// Page 25's shares: the report texts, then the text handed on.
inline constexpr char16_t kShareReport1[] = u"share_mail";
inline constexpr char16_t kShareReport2[] = u"share_site";
inline constexpr char16_t kShareReport3[] = u"share_store";
inline constexpr char16_t kShareFrom[] = u"more";
inline constexpr char16_t kShareText1[] = u"MENU_SHARE_MAIL";
inline constexpr char16_t kShareText2[] = u"MENU_SHARE_SITE";
inline constexpr char16_t kShareText3[] = u"MENU_SHARE_STORE";

// The frame tick's widgets and the ticker line.
inline constexpr char16_t kOptionsUpArrow[] = u"options_arrow_up";
inline constexpr char16_t kOptionsDownArrow[] = u"options_arrow_down";
inline constexpr char16_t kPageUpArrow[] = u"page_arrow_up";
inline constexpr char16_t kPageDownArrow[] = u"page_arrow_down";
inline constexpr char16_t kMainMenuLayout[] = u"menu_main";
inline constexpr char16_t kTickerElement[] = u"ticker_text";

}  // namespace MenuNames

// The scene the front end shows, its animated objects and its camera's anchor node, and the
// pictures of the menu's screens (loaded on the first draw).
inline constexpr char16_t kFrontEndModel[] = u"frontend.m3g";
inline constexpr char16_t kFrontEndAnimated[] = u"_spin";
inline constexpr char16_t kFrontEndCameraNode[] = u"camera_anchor";
inline constexpr char16_t kFrontEndObject[] = u"frontend_pictures.m3g";
inline constexpr char16_t kFrontEndScreenObject[] = u"frontend_screens.m3g";
