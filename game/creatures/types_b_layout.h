// Layouts of the creature classes of types 25 to 28 and 33 to 36: the creature base object they
// share (the entity's fields, then the creature's own), the fields each class adds after it,
// the class ids, and the entity operations these classes answer that the entity slot map leaves
// unnamed.
//
// Other names of the same things: the behaviour controller is the creature's state machine;
// `voiceRequests` is its signal word; IsPartIntact is TestPartIndex.
#pragma once

#include <cstddef>

#include "game/behaviour/behaviour_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/entities/entity_layout.h"

// The creature base object: 436 bytes after which every class puts its own fields.
struct Creature {
    Entity base;              // +0
    u8 weaponKindCounted[7];  // +372 one per weapon kind 0..6
    u8 pad0;                  // +379
    float clipSpeed;          // +380
    u8 activated;             // +384
    u8 pad1[3];               // +385
    u32 behaviour;            // +388 owned StateMachine, or 0
    u32 presetState;          // +392 owned BehaviourState, or 0
    s32 reactionStateTimeMs;  // +396
    s32 reactionBlockMs;      // +400
    u8 reactionBlocked;       // +404
    u8 pad2[3];               // +405
    u32 clearedWord;          // +408
    u32 voiceRequests;        // +412
    SharedSlot voice;         // +416 positional sound record
    u8 inactive;              // +428
    u8 spareFlag;             // +429
    u8 pad3[2];               // +430
    s32 lastHitId;            // +432
};
static_assert(offsetof(Creature, weaponKindCounted) == 372 && offsetof(Creature, clipSpeed) == 380 &&
              offsetof(Creature, activated) == 384 && offsetof(Creature, behaviour) == 388 &&
              offsetof(Creature, presetState) == 392 && offsetof(Creature, reactionStateTimeMs) == 396);
static_assert(offsetof(Creature, reactionBlockMs) == 400 && offsetof(Creature, reactionBlocked) == 404 &&
              offsetof(Creature, clearedWord) == 408 && offsetof(Creature, voiceRequests) == 412 &&
              offsetof(Creature, voice) == 416 && offsetof(Creature, inactive) == 428 &&
              offsetof(Creature, spareFlag) == 429 && offsetof(Creature, lastHitId) == 432);
static_assert(sizeof(Creature) == 436);
static_assert(offsetof(Creature, clipSpeed) == CREATURE_CLIP_SPEED);

// Class ids: C is the creature base's; the classes sit around it.
constexpr u32 CREATURE_CLASS_ID = 882200;
constexpr u32 GUARDED_CLASS_ID = CREATURE_CLASS_ID - 4;    // types 25, 26
constexpr u32 EXPLODING_CLASS_ID = CREATURE_CLASS_ID - 3;  // types 27, 28
constexpr u32 TYPE34_CLASS_ID = CREATURE_CLASS_ID + 2;     // types 34, 35, 36
constexpr u32 TYPE33_CLASS_ID = CREATURE_CLASS_ID + 3;     // type 33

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

// Entity operations of the creature classes that neither the entity nor the creature slot map
// names: slot numbers chosen among the entity's open slots, once, shared with the rig's and the
// behaviour states' choices.
namespace CreatureEntitySlot {
enum : u32 {
    ClassTypeId = RigOwnerSlot::ClassTypeId,            // () -> lowest type id of the class
    IsVariant = BehaviourEntitySlot::IsSecondVariant,   // () -> bool
    IsPartIntact = BehaviourEntitySlot::TestPartIndex,  // (part) -> bool
    AliveQuery = 10,                                    // (a, b) -> bool byte: the own IsAlive(a, b)
    PlayVoiceEvent = 13,                                // (source, event code)
    AcceptBodyHit = RigOwnerSlot::AcceptBodyHit,        // (RagdollBody, HitRecord) -> bool
    AbsorbHit = RigOwnerSlot::AbsorbHit,                // (HitRecord, 0) -> bool
    SenseAndReach = 26,                                 // () feeds SetSense / SetReach
    BodyRadius = 27,                                    // () -> float
    TuningAnswerA = 36,                                 // () -> int, the class's first tuning pair
    TuningAnswerB = 37,                                 // () -> int, the second pair
    ActivateOnce = 39,                                  // () the activation operation
    BehaviourEvent = 40,                                // (event code) reactions of the class
    EndAreaEffect = 57,                                 // () the area effect ends
    ApplyAreaEffect = 62,                               // (value) the entity comes under an area effect
    FollowUpRelease = 87,                               // () after the player let go of the entity
};
}  // namespace CreatureEntitySlot
static_assert(u32(CreatureEntitySlot::BehaviourEvent) < u32(EntitySlot::Count));

// The weapon-kind operation of a hit's `weapon` (hit record in r1) -> 0..6.
#include "game/player/weapons/weapon_layout.h"
constexpr u32 WEAPON_KIND_SLOT = WeaponSlot::TypeQuery;

// Entity operations of the class of types 34 to 36 that the behaviour states reach through its
// table (open entity slots, chosen once).
namespace Type34Slot {
enum : u32 {
    AttackCheck = 41,    // (a, b) -> bool
    SignalInView = 42,   // (range): the creature form of the in-view threat signal
    SignalInPath = 46,   // (x): the creature form of the in-path threat signal
    AmbushDone = 51,     // (x) -> bool
    AmbushRelease = 52,  // (x)
    AimPoint = 53,       // (out four floats)
    SpeedFactor = 54,    // () -> float
};
}  // namespace Type34Slot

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

// The severed-part entity (type 70): its fields after the movable world-object's 564 bytes, and
// the one operation its table adds after the hotspot's (the target query).
constexpr u32 SEVERED_PART_SIZE = 584;
constexpr u32 SEVERED_LABEL_NODE = 564, SEVERED_EXPLOSIVE = 580;
namespace SeveredPartSlot {
enum : u32 {
    TargetQuery = HotspotSlot::Arm + 1,  // 98: (target) -> bool
};
}  // namespace SeveredPartSlot
