// The names of the bindings the start-up registers for the developer menus, with the literals and
// constants bound under them: the switches of the debug options record, the variables of the
// game, the three value bindings with their value names, the application's actions, the level
// warps, the two text choices and the profile flags. The names are "/"-separated paths, none of
// them the path of another, so no registration removes an earlier one.
#pragma once

#include "guest.h"

// ---- properties ----

// The switches of the debug options record that have both accessors, in switch order (1 to 9,
// then 11 to 60; switches 10 and 61 have none).
constexpr u32 DEBUG_SWITCH_PROPERTIES = 59;
inline constexpr const char16_t* kDebugSwitchNames[DEBUG_SWITCH_PROPERTIES] = {
    u"debug/stats/show",      // 1: the on-screen statistics
    u"debug/stats/profiler",  // 2: the profiler tree of the statistics display
    u"debug/switch/03",          u"debug/switch/04",     u"debug/switch/05",       u"debug/switch/06",
    u"debug/render/path07",      u"debug/render/path08", u"debug/render/path09",   u"debug/switch/11",
    u"debug/render/path12",      u"debug/switch/13",     u"debug/switch/14",       u"debug/switch/15",
    u"debug/switch/16",          u"debug/switch/17",     u"debug/switch/18",       u"debug/switch/19",
    u"debug/switch/20",          u"debug/switch/21",     u"debug/switch/22",       u"debug/switch/23",
    u"debug/switch/24",          u"debug/render/path25", u"debug/switch/26",       u"debug/switch/27",
    u"debug/switch/28",          u"debug/switch/29",
    u"debug/stats/appText",  // 30: the application text of the statistics display
    u"debug/switch/31",          u"debug/switch/32",     u"debug/player/switch33", u"debug/switch/34",
    u"debug/switch/35",          u"debug/switch/36",     u"debug/switch/37",       u"debug/switch/38",
    u"debug/switch/39",          u"debug/switch/40",     u"debug/switch/41",       u"debug/switch/42",
    u"debug/switch/43",          u"debug/switch/44",
    u"debug/stats/counters",  // 45: the statistics words of the statistics display
    u"debug/switch/46",          u"debug/switch/47",     u"debug/switch/48",       u"debug/switch/49",
    u"debug/switch/50",          u"debug/switch/51",     u"debug/switch/52",       u"debug/switch/53",
    u"debug/switch/54",          u"debug/switch/55",     u"debug/switch/56",       u"debug/switch/57",
    u"debug/physics/mergeBoxes",  // 58: static boxes merged into one body
    u"debug/physics/boxAsMesh",   // 59: boxes made as meshes
    u"debug/physics/shareBoxes",  // 60: equal boxes share one shape
};
// The record's mode (its float on or off) and the game's global switch byte.
inline constexpr char16_t kDebugModeName[] = u"debug/mode";
inline constexpr char16_t kGlobalSwitchName[] = u"debug/globalSwitch";

// The byte variables of the game shown as switches: 22 registered with the value binding's group,
// then 9 with the group of the last switches. The first four of the second group are the
// culling switches of the world; the others are the developer flags of this code.
constexpr u32 VARIABLE_PROPERTIES = 31;
constexpr u32 DEVELOPER_FLAGS = 27;
inline constexpr const char16_t* kVariableNames[VARIABLE_PROPERTIES] = {
    u"debug/flag/01",
    u"debug/flag/02",
    u"debug/flag/03",
    u"debug/flag/04",
    u"debug/flag/05",
    u"debug/flag/06",
    u"debug/flag/07",
    u"debug/flag/08",
    u"debug/flag/09",
    u"debug/flag/10",
    u"debug/flag/11",
    u"debug/flag/12",
    u"debug/flag/13",
    u"debug/flag/14",
    u"debug/flag/15",
    u"debug/flag/16",
    u"debug/flag/17",
    u"debug/flag/18",
    u"debug/flag/19",
    u"debug/flag/20",
    u"debug/flag/21",
    u"debug/flag/22",
    u"debug/world/areaCulling",
    u"debug/culling/trackEntities",
    u"debug/culling/cullEntities",
    u"debug/culling/zoneHook",
    u"debug/flag/23",
    u"debug/flag/24",
    u"debug/flag/25",
    u"debug/flag/26",
    u"debug/flag/27",
};
// The developer flags (off until a menu sets one).
extern u8 g_developer_flags[DEVELOPER_FLAGS];

// The profile's named flags, by the keys of the profile store's flag names.
constexpr u32 PROFILE_FLAG_PROPERTIES = 7;
inline constexpr const char16_t* kProfileFlagNames[PROFILE_FLAG_PROPERTIES] = {
    u"profile/flags/other",   u"profile/flags/liftA",    u"profile/flags/liftB",    u"profile/flags/gateMain",
    u"profile/flags/doorLab", u"profile/flags/doorYard", u"profile/flags/doorRoof",
};

// ---- value bindings ----

struct NamedValue {
    s32 value;
    const char16_t* name;
};
// Over a variable of the game: its detail variant, 1 to 4.
inline constexpr char16_t kVariantName[] = u"debug/variant";
inline constexpr NamedValue kVariantValues[4] = {
    {1, u"first"}, {2, u"second"}, {3, u"third"}, {4, u"fourth"}};
// The variant variable (1 until a menu sets another).
extern s32 g_debug_variant;
// Over the record's first value word: the view the developer display shows, in the order the
// names are added.
inline constexpr char16_t kViewName[] = u"debug/view";
inline constexpr NamedValue kViewValues[16] = {
    {0, u"off"},      {34, u"view 34"}, {35, u"view 35"}, {36, u"view 36"},
    {29, u"view 29"}, {30, u"view 30"}, {27, u"view 27"}, {28, u"view 28"},
    {31, u"view 31"}, {32, u"view 32"}, {25, u"view 25"}, {26, u"view 26"},
    {33, u"view 33"}, {78, u"view 78"}, {79, u"view 79"}, {77, u"view 77"},
};
// Over the record's second value word: the verbosity of the developer output.
inline constexpr char16_t kVerbosityName[] = u"debug/verbosity";
inline constexpr NamedValue kVerbosityValues[6] = {{1, u"level 1"}, {2, u"level 2"}, {3, u"level 3"},
                                                   {4, u"level 4"}, {5, u"level 5"}, {99, u"all"}};

// ---- actions ----

// The application's actions, in registration order.
constexpr u32 APP_ACTIONS = 18;
inline constexpr const char16_t* kAppActionNames[APP_ACTIONS] = {
    u"screen/notice",                  // the notice screen
    u"screen/frontEnd",                // the front end without its splash
    u"screen/frontEndSplash",          // the front end with its splash
    u"screen/overGame",                // a screen over the game
    u"debug/world/reapplyAppearance",  // the scene's appearance set applied again
    u"game/newGame",                   // a new game on the first level
    u"game/continue",                  // the saved level of the current slot
    u"game/firstLevelSplash",          // the first level of the registry, with the splash
    u"game/firstLevel",                // the first level of the registry, first-time entry
    u"screen/menu",                    // the front end (its second entry)
    u"debug/world/checkpointEvent",    // the event of the current checkpoint
    u"debug/world/unlockDoors",        // every door of the world unlocked
    u"debug/world/endLevel",           // the level marked ended
    u"debug/world/linkRecords",        // the linked entities' records made
    u"debug/player/raiseModel",        // the player's model level raised
    u"debug/player/heal",              // the player's health restored
    u"debug/player/end",               // the player's end requested
    u"debug/saveCheckpoint",           // a checkpoint saved
};
// The debug options record's action: everything unlocked.
inline constexpr char16_t kUnlockAllName[] = u"debug/unlockAll";

// Level warps: a level started with a start position for the level loader (three coordinates
// and a heading; no heading in the first warp and from the 28th on). Warps into one level share
// the level's literal.
struct LevelWarp {
    const char16_t* name;
    const char16_t* level;
    float words[4];
};
constexpr u32 LEVEL_WARPS = 41;
inline constexpr char16_t kWarpLevel28[] = u"level28";
inline constexpr char16_t kWarpLevel29[] = u"level29";
inline constexpr char16_t kWarpLevel30[] = u"level30";
inline constexpr LevelWarp kLevelWarps[LEVEL_WARPS] = {
    {u"warp/level01", u"level01", {26.5f, 0.75f, -16.5f, 0.0f}},
    {u"warp/level02", u"level02", {12.5f, 1.0f, -6.5f, 0.75f}},
    {u"warp/level03", u"level03", {37.0f, 1.25f, -19.0f, 1.0f}},
    {u"warp/level04", u"level04", {23.0f, 1.5f, -9.0f, 1.25f}},
    {u"warp/level05", u"level05", {9.0f, 0.5f, -21.5f, 1.5f}},
    {u"warp/level06", u"level06", {33.5f, 0.75f, -11.5f, 1.75f}},
    {u"warp/level07", u"level07", {19.5f, 1.0f, -24.0f, 2.0f}},
    {u"warp/level08", u"level08", {5.5f, 1.25f, -14.0f, 2.25f}},
    {u"warp/level09", u"level09", {30.0f, 1.5f, -4.0f, 2.5f}},
    {u"warp/level10", u"level10", {16.0f, 0.5f, -16.5f, 2.75f}},
    {u"warp/level11", u"level11", {2.0f, 0.75f, -6.5f, 3.0f}},
    {u"warp/level12", u"level12", {26.5f, 1.0f, -19.0f, 0.25f}},
    {u"warp/level13", u"level13", {12.5f, 1.25f, -9.0f, 0.5f}},
    {u"warp/level14", u"level14", {37.0f, 1.5f, -21.5f, 0.75f}},
    {u"warp/level15", u"level15", {23.0f, 0.5f, -11.5f, 1.0f}},
    {u"warp/level16", u"level16", {9.0f, 0.75f, -24.0f, 1.25f}},
    {u"warp/level17", u"level17", {33.5f, 1.0f, -14.0f, 1.5f}},
    {u"warp/level18", u"level18", {19.5f, 1.25f, -4.0f, 1.75f}},
    {u"warp/level19", u"level19", {5.5f, 1.5f, -16.5f, 2.0f}},
    {u"warp/level20", u"level20", {30.0f, 0.5f, -6.5f, 2.25f}},
    {u"warp/level21", u"level21", {16.0f, 0.75f, -19.0f, 2.5f}},
    {u"warp/level22", u"level22", {2.0f, 1.0f, -9.0f, 2.75f}},
    {u"warp/level23", u"level23", {26.5f, 1.25f, -21.5f, 3.0f}},
    {u"warp/level24", u"level24", {12.5f, 1.5f, -11.5f, 0.25f}},
    {u"warp/level25", u"level25", {37.0f, 0.5f, -24.0f, 0.5f}},
    {u"warp/level26", u"level26", {23.0f, 0.75f, -14.0f, 0.75f}},
    {u"warp/level27", u"level27", {9.0f, 1.0f, -4.0f, 1.0f}},
    {u"warp/level28/a", kWarpLevel28, {33.5f, 1.25f, -16.5f, 0.0f}},
    {u"warp/level28/b", kWarpLevel28, {19.5f, 1.5f, -6.5f, 0.0f}},
    {u"warp/level28/c", kWarpLevel28, {5.5f, 0.5f, -19.0f, 0.0f}},
    {u"warp/level29/a", kWarpLevel29, {30.0f, 0.75f, -9.0f, 0.0f}},
    {u"warp/level29/b", kWarpLevel29, {16.0f, 1.0f, -21.5f, 0.0f}},
    {u"warp/level29/c", kWarpLevel29, {2.0f, 1.25f, -11.5f, 0.0f}},
    {u"warp/level29/d", kWarpLevel29, {26.5f, 1.5f, -24.0f, 0.0f}},
    {u"warp/level30/a", kWarpLevel30, {12.5f, 0.5f, -14.0f, 0.0f}},
    {u"warp/level30/b", kWarpLevel30, {37.0f, 0.75f, -4.0f, 0.0f}},
    {u"warp/level30/c", kWarpLevel30, {23.0f, 1.0f, -16.5f, 0.0f}},
    {u"warp/level30/d", kWarpLevel30, {9.0f, 1.25f, -6.5f, 0.0f}},
    {u"warp/level30/e", kWarpLevel30, {33.5f, 1.5f, -19.0f, 0.0f}},
    {u"warp/level30/f", kWarpLevel30, {19.5f, 0.5f, -9.0f, 0.0f}},
    {u"warp/level31", u"level31", {5.5f, 0.75f, -21.5f, 0.0f}},
};

// ---- text choices ----

// The level to start, one choice per level definition; the in-game message to show, one choice
// per message id of the application.
inline constexpr char16_t kLevelChoiceName[] = u"game/level";
inline constexpr char16_t kMessageChoiceName[] = u"debug/message";
