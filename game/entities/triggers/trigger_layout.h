// Scripted level triggers: the sequence trigger base with its two colour fades and the classes
// built on it (blackouts, the model swap and mount, the pulse event and spawn command, the panel
// openers, the small named-event triggers, the door interlock and break relay). Each reads the
// trigger record its placement points at.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/entities/entity_layout.h"

// The placement's words that point at the records these classes read.
constexpr u32 PLACEMENT_TRIGGER_RECORD = 196;
constexpr u32 PLACEMENT_RELOCATOR_RECORD = 224;

// The record a trigger takes its parameters from.
struct TriggerRecord {
    WString name;    // +0 the name links and named events refer to
    WString param;   // +20 mode text
    s32 firstTime;   // +40 ms
    s32 secondTime;  // +44 ms
    WString track;   // +48 music track
    WString action;  // +68 player action handed over at the end of some sequences
};
static_assert(offsetof(TriggerRecord, param) == 20 && offsetof(TriggerRecord, firstTime) == 40 &&
              offsetof(TriggerRecord, secondTime) == 44 && offsetof(TriggerRecord, track) == 48 &&
              offsetof(TriggerRecord, action) == 68 && sizeof(TriggerRecord) == 88);

// Slots the sequence trigger adds after the entity's.
namespace SequenceSlot {
enum : u32 {
    LinkedActivated = 90,  // (this, interactable, on)
    TintFadeDone = 91,     // (this, dt)
    OverlayFadeDone = 92,  // (this, dt)
    Start = 93,            // (this)
    IsActive = 94,         // (this) -> bool in the low byte
    Count = 95,
};
}
// An interactable's slot that takes its use callback (an empty holder removes it), its active
// word and the entity it holds.
constexpr u32 INTERACTABLE_SLOT_USE_CALLBACK = 90;
constexpr u32 INTERACTABLE_ACTIVE = 372;
constexpr u32 INTERACTABLE_HELD = 396;
// The entity slot that runs once every entity of the level exists.
constexpr u32 ENTITY_SLOT_LEVEL_READY = 26;

struct SequenceTrigger {
    Entity base;
    TimeCounter tint;     // +372
    u32 tintStart;        // +388 0xAARRGGBB
    u32 tintEnd;          // +392
    TimeCounter overlay;  // +396
    u32 overlayStart;     // +412
    u32 overlayEnd;       // +416
};
static_assert(offsetof(SequenceTrigger, tint) == 372 && offsetof(SequenceTrigger, tintStart) == 388 &&
              offsetof(SequenceTrigger, overlay) == 396 && offsetof(SequenceTrigger, overlayEnd) == 416 &&
              sizeof(SequenceTrigger) == 420);

constexpr u32 COLOUR_WHITE = 0xFFFFFFFFu, COLOUR_BLACK = 0xFF000000u, COLOUR_CLEAR = 0;

// Class ids of the trigger classes that answer one of their own.
constexpr u32 BLACKOUT_ACTION_CLASS_ID = 882060;
constexpr u32 PANEL_TRIGGER_CLASS_ID = 882061;
constexpr u32 COUNTDOWN_TRIGGER_CLASS_ID = 882062;
constexpr u32 ENVIRONMENT_TRIGGER_CLASS_ID = 882063;
constexpr u32 SPAWN_RESET_CLASS_ID = 882064;
constexpr u32 PLAYER_RELOCATOR_CLASS_ID = 882065;
constexpr u32 DOOR_INTERLOCK_CLASS_ID = 882066;
constexpr u32 DOOR_BREAK_RELAY_CLASS_ID = 882067;
constexpr u32 STATIC_COLLIDER_CLASS_ID = 882068;
// The creatures' base class: the entities a spawn reset takes out and the held entities a
// blackout's use callback marks.
constexpr u32 CREATURE_BASE_CLASS_ID = 882050;

// ---- blackouts (types 91 and 93) ----

struct BlackoutTrigger {
    SequenceTrigger base;
    s32 state;      // +420 0 idle, 1..8
    s32 stateTime;  // +424 ms in the state
};
static_assert(sizeof(BlackoutTrigger) == 428);

struct BlackoutStateTrigger {
    BlackoutTrigger base;
    s32 mode;  // +428 0..3
};
static_assert(offsetof(BlackoutStateTrigger, mode) == 428 && sizeof(BlackoutStateTrigger) == 432);

// ---- model swap (type 98) ----

struct ModelSwapTrigger {
    SequenceTrigger base;
    s32 state;      // +420 0..10
    s32 stateTime;  // +424
    s32 flicker;    // +428
    u8 swapped;     // +432
    u8 pad[3];
};
static_assert(offsetof(ModelSwapTrigger, flicker) == 428 && offsetof(ModelSwapTrigger, swapped) == 432 &&
              sizeof(ModelSwapTrigger) == 436);

// ---- model mount (type 94) ----

struct NodeList {
    u32 begin, end, capEnd, alloc;
};

struct ModelMountTrigger {
    SequenceTrigger base;
    s32 state;      // +420 0..5
    s32 stateTime;  // +424
    u32 saved[16];  // +428 body words 1..16 at the start
    u8 physics;     // +492
    u8 pad[3];
    u32 nodeA;           // +496
    u32 nodeB;           // +500
    SharedSlot spawned;  // +504
    NodeList listA;      // +516
    NodeList listB;      // +532
};
static_assert(offsetof(ModelMountTrigger, saved) == 428 && offsetof(ModelMountTrigger, physics) == 492 &&
              offsetof(ModelMountTrigger, nodeA) == 496 && offsetof(ModelMountTrigger, spawned) == 504 &&
              offsetof(ModelMountTrigger, listA) == 516 && offsetof(ModelMountTrigger, listB) == 532 &&
              sizeof(ModelMountTrigger) == 548);

// The base's primary table (for tests that stand a subclass in for it).
extern u32 vt_SequenceTrigger[SequenceSlot::Count];

// ---- pulse event (type 85) and spawn command (type 86) ----

struct PulseEventTrigger {
    SequenceTrigger base;
    s32 state;       // +420 0..5
    s32 stateTime;   // +424
    u8 tintEnabled;  // +428
    u8 stopByEvent;  // +429
    u8 pad[2];
    s32 tintState;     // +432 0..7
    s32 durations[4];  // +436 d0..d3 ms
    u32 colours[4];    // +452 c0..c3
};
static_assert(offsetof(PulseEventTrigger, tintEnabled) == 428 &&
              offsetof(PulseEventTrigger, tintState) == 432 &&
              offsetof(PulseEventTrigger, durations) == 436 && offsetof(PulseEventTrigger, colours) == 452 &&
              sizeof(PulseEventTrigger) == 468);

struct SpawnCommandTrigger {
    SequenceTrigger base;
    s32 state;   // +420 0 idle, 1 running, 2 done
    u32 target;  // +424 entity
};
static_assert(sizeof(SpawnCommandTrigger) == 428);

// ---- panel triggers (types 92, 100 and 101) ----

struct ControllerPanelTrigger {
    SequenceTrigger base;
    u8 fired;  // +420
    u8 pad[3];
    SharedSlot panel;  // +424 owning
};
static_assert(offsetof(ControllerPanelTrigger, panel) == 424 && sizeof(ControllerPanelTrigger) == 436);

constexpr u32 PANEL_TRIGGER_SLOTS = 91;
constexpr u32 PANEL_TRIGGER_SLOT_FIRED = 90;

struct PanelTrigger {
    Entity base;
    u8 fired;  // +372
    u8 pad[3];
    SharedSlot panel;  // +376 owning
};
static_assert(offsetof(PanelTrigger, panel) == 376 && sizeof(PanelTrigger) == 388);

// ---- named-event triggers (types 95, 96, 97, 89/90 and 102) ----

constexpr u32 NAMED_TRIGGER_SLOTS = 91;
constexpr u32 NAMED_TRIGGER_SLOT_RUNNING = 90;  // countdown, environment: started; relocator: fired

// The countdown and the environment trigger.
struct TimedTrigger {
    Entity base;
    s32 state;      // +372 0 idle, 1 running, 2 finished
    s32 stateTime;  // +376
    s32 remaining;  // +380 ms
};
static_assert(offsetof(TimedTrigger, remaining) == 380 && sizeof(TimedTrigger) == 384);

struct PlayerFlagTrigger {
    SequenceTrigger base;
    s32 state;      // +420
    s32 stateTime;  // +424
};
static_assert(sizeof(PlayerFlagTrigger) == 428);

struct PlayerRelocator {
    Entity base;
    u8 fired;  // +372
    u8 pad[3];
};
static_assert(sizeof(PlayerRelocator) == 376);
// The relocator's record: name and parameter as a trigger record's, and a repeat byte.
constexpr u32 RELOCATOR_REPEAT = 40;

// ---- door interlock (type 83) and break relay (type 84) ----

struct DoorInterlock {
    Entity base;
    s32 state;        // +372 -1 none, 0 both closed, 1 B open, 2 A open
    float stateTime;  // +376
    u32 maskBits;     // +380 world state-mask bits it owns
    u32 doorA;        // +384
    u32 doorB;        // +388
};
static_assert(offsetof(DoorInterlock, maskBits) == 380 && offsetof(DoorInterlock, doorB) == 388 &&
              sizeof(DoorInterlock) == 392);

struct DoorBreakRelay {
    Entity base;
    s32 state;      // +372 0 idle, 1 door in slow motion
    s32 stateTime;  // +376
    u32 door;       // +380
    u32 hotspot;    // +384
};
static_assert(offsetof(DoorBreakRelay, door) == 380 && sizeof(DoorBreakRelay) == 388);
