// The game application's screen changes and game-facing operations: the sizes of the states the
// screen changes make, the layouts of the objects of other subsystems they reach, and the base
// replacement every screen change ends with.
#pragma once

#include "game/gamedata/level_registry_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/player/player_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/world/game_world_layout.h"

// Sizes of the states the screen changes allocate.
constexpr u32 NOTICE_SCREEN_SIZE = 208;
constexpr u32 FRONT_END_MENU_SIZE = 924;
constexpr u32 SPLASH_SEQUENCE_SIZE = 52;
constexpr u32 INTERLUDE_SIZE = 184;
constexpr u32 COMPANION_SIZE = 156;
constexpr u32 LOADING_SCREEN_SIZE = 116;
constexpr u32 PENDING_STATE_SIZE = 272;
// The companion's (and the in-game splash sequence's) second interface.
constexpr u32 COMPANION_LISTENER_OFFSET = 24;

// The objects of other subsystems these operations reach (the rest: the layout headers).
constexpr u32 CHECKPOINT_DESCRIPTION = 8;        // the checkpoint's description record
constexpr u32 CHECKPOINT_DESCRIPTION_NAME = 40;  // WString: the checkpoint's own name
constexpr s32 SAVE_STATE_PRESENT = 2;            // the save slot holds a saved game

// Base replacement: `state` takes the place of the application's base state on the stack (or
// goes beneath every state when the base state is not on it), the stack is updated, baseState
// holds the new state, and the screen layer returns to mode 0.
void app_make_base_state(u32 app, const SharedPtr& state, u32 sp);

// The three text keys of an in-game message id (a WString): those of the first table entry with
// that id, else the default keys.
const char16_t* const* app_message_keys(u32 id, u32 sp);

// The ids of the in-game messages (UTF-16 texts), in table order.
constexpr u32 APP_MESSAGE_COUNT = 12;
const char16_t* app_message_id(u32 index);
