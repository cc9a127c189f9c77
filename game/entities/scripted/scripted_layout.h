// Scripted world objects: the cinematic that drives the camera from its model's animation, the
// set piece that takes the player along, the tap switches, the persistent prop and the encounter
// panel. Each extends the entity base (or the hotspot base) with the fields below.
#pragma once

#include <cstddef>

#include "game/entities/entity_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"

// Class ids of the classes here that derive from the entity base directly.
constexpr u32 CUTSCENE_CLASS_ID = 882025;
constexpr u32 PLAYER_SEQUENCE_CLASS_ID = 882026;
constexpr u32 PERSISTENT_PROP_CLASS_ID = 882027;

// ---- the cinematic (type 103) ----

constexpr s32 CUTSCENE_SETUP = 0, CUTSCENE_PLAYING = 1, CUTSCENE_CLOSING = 2, CUTSCENE_FINISHED = 3;

struct CutsceneEntity {
    Entity base;
    s32 mode;            // +372
    u32 cameraNode;      // +376 node of the loaded model the camera follows
    u32 reserved;        // +380
    s32 viewCount;       // +384 updates of the first value pair since it was last applied
    float viewFirst;     // +388
    float viewSecond;    // +392
    s32 envCount;        // +396 updates of the second value pair
    float envFirst;      // +400
    float envSecond;     // +404
    SharedSlot overlay;  // +408 UI layout of the captions
};
static_assert(offsetof(CutsceneEntity, mode) == 372 && offsetof(CutsceneEntity, cameraNode) == 376 &&
              offsetof(CutsceneEntity, viewCount) == 384 && offsetof(CutsceneEntity, envCount) == 396 &&
              offsetof(CutsceneEntity, overlay) == 408);
static_assert(sizeof(CutsceneEntity) == 420);

// ---- the player set piece (type 104) ----

struct PlayerSequenceEntity {
    Entity base;
    s32 mode;  // +372: 0 waiting, 1 started, 2 finished
};
static_assert(sizeof(PlayerSequenceEntity) == 376);

// ---- switches armed or activated, and their tap and effect forms (types 16 and 105) ----

constexpr u32 SWITCH_BASE_CLASS_ID = 882023;
constexpr u32 TAP_SWITCH_CLASS_ID = 882008;
constexpr u32 EFFECT_SWITCH_CLASS_ID = 882005;
constexpr u32 SWITCH_PRIMARY_SLOTS = 98;
// Offsets of the tables inside a switch class's vtable group.
constexpr u32 SWITCH_GROUP_MOTION_STATE = 408;
constexpr u32 SWITCH_GROUP_POINT_EVENTS = 432;
constexpr u32 SWITCH_GROUP_INTERVAL_EVENTS = 444;
constexpr s32 SWITCH_ARMED = 0, SWITCH_ACTIVATED = 1;
// The boolean member of a switch's persistent record that says it was activated.
constexpr char16_t SWITCH_ACTIVATED_KEY[] = u"activated";

struct SwitchBase {
    HotspotEntity hotspot;
    s32 state;      // +484
    s32 stateTime;  // +488 ms since the last state change
};
static_assert(offsetof(SwitchBase, state) == 484 && sizeof(SwitchBase) == 492);

struct TapSwitch {
    SwitchBase base;
    u32 indicator;      // +492 counted node whose meshes show the state's indicator value
    u32 armedNode;      // +496 counted node shown while armed
    u32 activatedNode;  // +500 counted node shown while activated
};
static_assert(offsetof(TapSwitch, indicator) == 492 && sizeof(TapSwitch) == 504);

constexpr u32 EFFECT_SPRITES = 10;
constexpr u32 SPRITE_RECORD_SIZE = 48;

struct EffectSwitch {
    TapSwitch base;
    u32 glow;                                        // +504 node of the placement model
    u8 sprites[EFFECT_SPRITES][SPRITE_RECORD_SIZE];  // +508 sprite animation records
    u32 glowCounter[4];                              // +988 elapsed, duration, flags, curve
};
static_assert(offsetof(EffectSwitch, sprites) == 508 && offsetof(EffectSwitch, glowCounter) == 988 &&
              sizeof(EffectSwitch) == 1004);

// ---- the persistent prop (type 106) ----

struct PersistentProp {
    Entity base;
    u32 first;          // +372 switchable node
    u32 second;         // +376 switchable node
    u8 saveSuppressed;  // +380
    u8 pad[3];
};
static_assert(offsetof(PersistentProp, saveSuppressed) == 380 && sizeof(PersistentProp) == 384);

// ---- the encounter panel (type 20) ----

constexpr u32 ENCOUNTER_PANEL_CLASS_ID = 882007;

struct EncounterPanel {
    HotspotEntity hotspot;
    u32 indicator;  // +484 counted
    u32 shownNode;  // +488 counted: shown in states 2 and 3
    u32 restNode;   // +492 counted: shown in state 0
    s32 state;      // +496
};
static_assert(offsetof(EncounterPanel, indicator) == 484 && offsetof(EncounterPanel, state) == 496 &&
              sizeof(EncounterPanel) == 500);

// Tables of the two switch classes (for tests that build them on the hotspot base).
extern u32 vt_TapSwitch[SWITCH_PRIMARY_SLOTS];
extern u32 vt_TapSwitchMotionState[4];
extern u32 vt_TapSwitchPointEvents[1];
extern u32 vt_TapSwitchIntervalEvents[3];
extern u32 vt_EffectSwitch[SWITCH_PRIMARY_SLOTS];
extern u32 vt_EffectSwitchMotionState[4];
extern u32 vt_EffectSwitchPointEvents[1];
extern u32 vt_EffectSwitchIntervalEvents[3];
