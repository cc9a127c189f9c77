// Layouts of the creature classes of types 25 to 28 and 33 to 36: the fields each class adds
// after the creature base (creature_layout.h), and the operations these classes answer that no
// slot map of the entity, the creature or the behaviour states names.
#pragma once

#include <cstddef>

#include "game/behaviour/behaviour_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/entities/entity_layout.h"

// Types 25 and 26: five parts, a guard, and the edge planes of the two pairs of facing limb
// bodies (rig bodies 4/5 and 6/7). The class is 536 bytes; the rest after `guardUp` is unused.
struct GuardedCreature {
    Creature base;
    Vec4 edgeRecords[4];  // +436 of rig bodies 4, 5, 6, 7
    u8 guardUp;           // +500
    u8 unused[35];        // +501
};
static_assert(offsetof(GuardedCreature, edgeRecords) == 436 && offsetof(GuardedCreature, guardUp) == 500);
static_assert(sizeof(GuardedCreature) == 536);

// Types 27 and 28: four parts, part 3 explosive.
struct ExplodingCreature {
    Creature base;
    u8 exploded;  // +436
    u8 unused[3];
};
static_assert(offsetof(ExplodingCreature, exploded) == 436 && sizeof(ExplodingCreature) == 440);

// Types 34 to 36: the texture roll and the part-lost flag of the last update.
struct CreatureType34 {
    Creature base;
    u8 altSkin;   // +436
    u8 partLost;  // +437
    u8 unused[2];
};
static_assert(offsetof(CreatureType34, altSkin) == 436 && offsetof(CreatureType34, partLost) == 437);
static_assert(sizeof(CreatureType34) == 440);

// A further entity operation of these classes that neither the entity, the creature, the rig
// nor the behaviour slot maps name: an open entity slot chosen once. (Their IsAlive answer as a
// byte is the behaviour states' IsAttackable; their voice-event reactions are the PlayVoiceEvent
// override.)
namespace CreatureEntitySlot {
enum : u32 {
    SenseAndReach = 74,  // () feeds SetSense / SetReach
};
}  // namespace CreatureEntitySlot

// Operations of the classes of types 33 to 36 that the behaviour states reach through their
// table: slots after the creature's, in these classes' tables only.
namespace Type34Slot {
enum : u32 {
    AttackCheck = CreatureSlot::Count,  // 125: (a, b) -> bool
    SignalInView,                       // (range): the creature form of the in-view threat signal
    SignalInPath,                       // (x): the creature form of the in-path threat signal
    AmbushDone,                         // (x) -> bool
    AmbushRelease,                      // (x)
    AimPoint,                           // (out four floats)
    SpeedFactor,                        // () -> float
    Count,                              // 132
};
}  // namespace Type34Slot

// The type-33 class's follow-up when the end of an area effect lets go of a creature the player
// holds. The entity's slots are all taken (87 is the named event the world broadcasts), so it
// has a slot of its own after the ones the class shares with types 34 to 36; no class gives it
// more than the empty operation.
namespace Type33Slot {
enum : u32 {
    FollowUpRelease = Type34Slot::Count,  // 132: ()
    Count,
};
}  // namespace Type33Slot

// The mode word of the ambush root state of type 35 (after the state base): 0 watching, 1 held,
// 2 waking.
constexpr u32 AMBUSH_STATE_MODE = sizeof(BehaviourState);

// Type 33: a small creature of a spawner's group, with a sphere body and no rig.
struct CreatureType33 {
    Creature base;
    u32 group;  // +436 GroupCounter of the spawner, not owned, or 0
};
static_assert(offsetof(CreatureType33, group) == 436 && sizeof(CreatureType33) == 440);
constexpr s32 TYPE33_GROUP = 16384, TYPE33_MASK = 1119;

// The record a spawner shares with the type-33 creatures it spawned.
struct GroupCounter {
    s32 liveCount;        // +0 members alive
    u32 lastSoundTime;    // +4 application clock at the last group sound
    u8 ownerHolds;        // +8 the spawner still holds the record
    u8 unlockSuppressed;  // +9 a member's state asked for no unlock
    u8 closed;            // +10 no further member joins
    u8 pad;
};
static_assert(offsetof(GroupCounter, ownerHolds) == 8 && offsetof(GroupCounter, closed) == 10);
static_assert(sizeof(GroupCounter) == 12);
// Clock counts between two group sounds (a difference of exactly this plays nothing).
constexpr u32 GROUP_SOUND_INTERVAL = 500;
