// The names the profile store and the save slots keep their data under: file paths, member keys
// of the profile, progress and slot documents, the texts stored as values, the default
// languages and the unlock definition document's keys. Chosen once; the files this build writes
// stay readable only with these. Plain constants only, so that the stand-in asset writers and
// the tests can include this header without the guest toolkit.
#pragma once

#include <cstdint>

namespace profilekeys {

// ---- files (paths of the file-system service; the root mount is the save directory) ----

inline constexpr char16_t kProfilePath[] = u"root/profile.sav";
inline constexpr char16_t kProgressPath[] = u"root/progress.sav";
inline constexpr char16_t kUnlockDefinitionsPath[] = u"data/unlocks.doc";
// A slot's files: prefix + slot name + suffix.
inline constexpr char16_t kSlotPathPrefix[] = u"root/";
inline constexpr char16_t kSlotStartSuffix[] = u".start.sav";
inline constexpr char16_t kSlotProgressSuffix[] = u".progress.sav";
inline constexpr char16_t kSlotSpareSuffix[] = u".spare.sav";
// The slot names: formatted with the slot's index.
inline constexpr char16_t kSlotNameFormat[] = u"slot%d";

// Where a damaged save file is kept (".damaged", then ".damaged.1" and so on when that name is
// taken by another copy). Its backup is the file writer's (BACKUP_SUFFIX).
inline constexpr char16_t kDamagedSuffix[] = u".damaged";
// Where a slot's files are copied before a new game is stored over the game they hold
// (".replaced", then ".replaced.1" and so on).
inline constexpr char16_t kReplacedSuffix[] = u".replaced";

// ---- log channels ----

inline constexpr char16_t kSaveStoreChannel[] = u"SaveStore";
inline constexpr char16_t kProfileChannel[] = u"Profile";

// ---- the slot document ----

// Root members.
inline constexpr char16_t kSlotPlayer[] = u"player";           // node
inline constexpr char16_t kSlotKeysA[] = u"collected";         // array of keys
inline constexpr char16_t kSlotKeysB[] = u"visited";           // array of keys
inline constexpr char16_t kSlotIntGroups[] = u"counts";        // six arrays of integers
inline constexpr char16_t kSlotKeyGroups[] = u"tags";          // six arrays of keys
inline constexpr char16_t kSlotSaveGame[] = u"game";           // node
inline constexpr char16_t kSlotObjectRecords[] = u"objects";   // node
inline constexpr char16_t kSlotTimedRecords[] = u"timed";      // array of node references
inline constexpr char16_t kSlotEntityRecords[] = u"entities";  // node
inline constexpr char16_t kSlotValues[] = u"values";           // node
inline constexpr uint32_t SLOT_GROUP_COUNT = 6;

// Members of the slot values node.
inline constexpr char16_t kSlotMode[] = u"mode";
inline constexpr char16_t kSlotPlayTimeA[] = u"play_time";
inline constexpr char16_t kSlotPlayTimeB[] = u"play_time_total";
inline constexpr char16_t kSlotFlagB1[] = u"used_help";
inline constexpr char16_t kSlotFlagB3[] = u"seen_ending";
inline constexpr char16_t kSlotFlagB4[] = u"used_weapon";
// Set when the slot's game moves on into the final level, and read by the menus' slot test (a
// completed game at the campaign's end is played again).
inline constexpr char16_t kSlotCompleted[] = u"completed";
inline constexpr char16_t kSlotDefaultD1[] = u"hard_won";
inline constexpr char16_t kSlotDefaultD2[] = u"shared";
inline constexpr char16_t kSlotCarryOver[] = u"carried_over";
// Set once a checkpoint has stored the slot's game (a slot in use), cleared by a new game.
inline constexpr char16_t kSlotCheckpointStored[] = u"checkpoint_stored";
// Set while a finished game played again has not been stored by a checkpoint: its progress is
// not written over the finished game's.
inline constexpr char16_t kSlotProgressHeld[] = u"progress_held";

// The mode texts: codes -1, 0, 1, 2, 3, and the text of every other code.
inline constexpr char16_t kModeNone[] = u"none";
inline constexpr char16_t kModeTexts[4][8] = {u"normal", u"easy", u"hard", u"expert"};
inline constexpr char16_t kModeOther[] = u"other";

// Members of the save-game node and the save-game state texts (Empty, Started, Progress).
inline constexpr char16_t kGameLevel[] = u"level";
inline constexpr char16_t kGameFlagA[] = u"first_start";
inline constexpr char16_t kGameFlagB[] = u"second_start";
inline constexpr char16_t kGameNameCounter[] = u"name_counter";
inline constexpr char16_t kGameState[] = u"state";
inline constexpr char16_t kGameStateTexts[3][10] = {u"empty", u"started", u"progress"};
inline constexpr char16_t kDefaultLevelName[] = u"";

// A timed record's members.
inline constexpr char16_t kTimedFirst[] = u"event";
inline constexpr char16_t kTimedSecond[] = u"target";
inline constexpr char16_t kTimedValue[] = u"time";
// A transform is stored under its key as 12 floats.
inline constexpr uint32_t TRANSFORM_FLOATS = 12;

// ---- the profile document ----

inline constexpr char16_t kBrightness[] = u"brightness";          // float, 0.0 when missing
inline constexpr char16_t kEffectsVolume[] = u"effects_volume";   // float, 1.0
inline constexpr char16_t kControlScheme[] = u"control_scheme";   // int, 0
inline constexpr char16_t kLookSpeed[] = u"look_speed";           // float, 1.0
inline constexpr char16_t kMusicVolume[] = u"music_volume";       // float, 1.0 (music and ambience)
inline constexpr char16_t kCurrentSlot[] = u"current_slot";       // int, -1
inline constexpr char16_t kSubtitles[] = u"subtitles";            // bool, see the language
inline constexpr char16_t kVibration[] = u"vibration";            // bool, true
inline constexpr char16_t kNoticeSeen[] = u"notice_seen";         // bool, false
inline constexpr char16_t kStoryDone[] = u"story_done";           // bool, false
inline constexpr char16_t kHintShown[] = u"hint_shown";           // bool, false
inline constexpr char16_t kInvertLook[] = u"invert_look";         // bool, false
inline constexpr char16_t kAutoAim[] = u"auto_aim";               // bool, false
inline constexpr char16_t kLeftHanded[] = u"left_handed";         // bool, false
inline constexpr char16_t kCreditsSeen[] = u"credits_seen";       // bool, false
inline constexpr char16_t kFrontEndFirst[] = u"front_end_first";  // bool, false
inline constexpr char16_t kLanguage[] = u"language";              // key text
inline constexpr char16_t kSlotInUseFormat[] = u"slot%d_in_use";  // bool per slot
inline constexpr char16_t kNamedFlags[] = u"flags";               // node of one node per name
inline constexpr char16_t kNamedFlag[] = u"set";                  // bool in a name's node
inline constexpr char16_t kRecords[] = u"records";                // node of records by name
inline constexpr char16_t kRecordList[] = u"record_names";        // array of keys
inline constexpr char16_t kFormatNumber[] = u"format";            // float
inline constexpr char16_t kTutorialDone[] = u"tutorial_done";     // bool (set by a game screen)
inline constexpr char16_t kStartedOnce[] = u"started_once";       // bool (set by a game screen)
inline constexpr char16_t kIntegerDefault[] = u"difficulty";      // int (written by the defaults)
inline constexpr char16_t kHelpOn[] = u"help_on";                 // bool (written by the defaults)
inline constexpr char16_t kCameraShake[] = u"camera_shake";       // bool (written by the defaults)
inline constexpr char16_t kLastFrontEnd[] = u"last_front_end";    // bool, copied at load

// The language whose players see no subtitles by default, and the tag whose languages start
// with subtitles off.
inline constexpr char16_t kNoSubtitlesLanguage[] = u"ja";
inline constexpr char16_t kNoSubtitlesTag[] = u"cjk";

// Default settings.
inline constexpr float kFormatNumberValue = 1.0f;
inline constexpr float kDefaultMusicVolume = 0.8f;
inline constexpr float kDefaultEffectsVolume = 1.0f;
inline constexpr float kDefaultBrightness = 0.5f;
inline constexpr float kInitialWatchedVolume = -1.0f;  // the store's first "last volume"

// The default languages, in list order: {label, tag, key}.
struct Language {
    const char16_t* label;
    const char16_t* tag;
    const char16_t* key;
};
inline constexpr Language kLanguages[8] = {
    {u"English", u"latin", u"en"},          {u"Fran\u00e7ais", u"latin", u"fr"},
    {u"Deutsch", u"latin", u"de"},          {u"Espa\u00f1ol", u"latin", u"es"},
    {u"Italiano", u"latin", u"it"},         {u"\u65e5\u672c\u8a9e", u"cjk", u"ja"},
    {u"\ud55c\uad6d\uc5b4", u"cjk", u"ko"}, {u"\u4e2d\u6587", u"cjk", u"zh"},
};
inline constexpr char16_t kDefaultLanguage[] = u"en";

// The named flags by id: seven names in groups of ids (see the profile getters), and the
// prefix the scene code tests them for.
inline constexpr int32_t kFlagIdBase = 827250;
inline constexpr char16_t kFlagNames[7][16] = {u"flag_other", u"lift_a",    u"lift_b",   u"gate_main",
                                               u"door_lab",   u"door_yard", u"door_roof"};
inline constexpr char16_t kFlagPrefix[] = u"door_";

// The two rewards of reaching the campaign's final level (levelkeys::kFinalLevel names it).
inline constexpr char16_t kRewardFast[] = u"reward_speed";
inline constexpr char16_t kRewardNoHelp[] = u"reward_unaided";

// ---- the progress document ----

inline constexpr char16_t kProgressLevelFlags[] = u"level_flags";
inline constexpr char16_t kProgressEntries[] = u"entries";
inline constexpr char16_t kProgressCounts[5][12] = {u"kills", u"streak", u"finds", u"saves", u"score"};
inline constexpr char16_t kProgressTables[6][12] = {u"by_weapon", u"by_foe",    u"by_zone_a",
                                                    u"by_zone_b", u"by_mode_a", u"by_mode_b"};
inline constexpr char16_t kProgressLastCount[] = u"secrets";
inline constexpr char16_t kProgressLevel[] = u"level";
inline constexpr char16_t kProgressFlagNumber[] = u"flag";
inline constexpr char16_t kProgressFlagValue[] = u"set";
inline constexpr char16_t kProgressEntryName[] = u"name";
inline constexpr char16_t kProgressUnlocked[] = u"unlocked";

// ---- the unlock definition document ----

inline constexpr char16_t kDefinitions[] = u"unlocks";
inline constexpr char16_t kDefinitionName[] = u"name";
inline constexpr char16_t kDefinitionType[] = u"condition";
inline constexpr char16_t kDefinitionParameters[] = u"parameters";
inline constexpr char16_t kDefinitionDependencies[] = u"requires";
inline constexpr char16_t kDependencyName[] = u"name";
// Parameter keys by condition kind.
inline constexpr char16_t kParamLevel[] = u"level";      // type 1
inline constexpr char16_t kParamFlag[] = u"flag";        // type 1, counted from 1
inline constexpr char16_t kParamCount[] = u"count";      // threshold of the counting kinds
inline constexpr char16_t kParamRepeat[] = u"in_a_row";  // type 3, type 12
inline constexpr char16_t kParamIndex[] = u"index";      // types 9 and 10
inline constexpr char16_t kParamTarget[] = u"target";    // types 7, 8, 11, 12 (threshold)
inline constexpr char16_t kParamSlot[] = u"slot";        // types 7, 8, 11, 12 (index)

// The entry that unlocks by name whatever its dependencies.
inline constexpr char16_t kUnlockBypassName[] = u"everything";

// ---- unlock texts and the announcer ----

inline constexpr char16_t kEntryTitleSuffix[] = u"_title";
inline constexpr char16_t kEntryHintSuffix[] = u"_hint";
inline constexpr char16_t kLockedByDependencyKey[] = u"unlock_needs_other";
inline constexpr char16_t kBypassHintKey[] = u"unlock_everything_hint";
inline constexpr char16_t kProgressTemplate[] = u"{0}: {1}/{2}";
inline constexpr char16_t kCountingKindLiteral[] = u"counting";
inline constexpr char16_t kNotifierStateName[] = u"UnlockNotifier";
inline constexpr char16_t kNotifierLayout[] = u"unlock_panel";
inline constexpr char16_t kNotifierIconElement[] = u"icon";
inline constexpr char16_t kNotifierTitleElement[] = u"title";
inline constexpr char16_t kNotifierIconTemplate[] = u"icon_{0}";
inline constexpr char16_t kNotifierAsset[] = u"ui/unlock_panel.m3g";
inline constexpr char16_t kNotifierTexture[] = u"panel";
inline constexpr char16_t kNotifierIconAllocator[] = u"UnlockIcon";

}  // namespace profilekeys
