// The slot map of the creature classes: the operations every creature adds after the entity's
// 90 slots. The creature code and the behaviour states call them by these names only.
//
// Other names of the same things: the behaviour controller is also read as the creature's
// "state machine"; its voice requests as the "signal word"; "part bodies active" as "limb bodies
// in world"; SetCreatureMode as SetPhase; TestPartIndex as IsPartIntact.
#pragma once

#include <cstddef>

#include "game/entities/entity_layout.h"

// The creature base object (436 bytes): the entity, then what makes a creature act and suffer.
// The concrete classes put their own fields after it.
struct Creature {
    Entity base;
    u8 weaponKindCounted[7];  // +372 per weapon kind 0-6: its first hit has been counted
    u8 pad0;                  //
    float clipSpeed;          // +380 playback speed of clips started with the creature's speed
    u8 activated;             // +384 the one-time activation has run
    u8 pad1[3];               //
    u32 behaviour;            // +388 owned StateMachine, or 0
    u32 presetState;          // +392 owned BehaviourState built at construction, or 0
    s32 reactionStateTimeMs;  // +396 time spent in the reaction state (net of the decay)
    s32 reactionBlockMs;      // +400 remaining time of the reaction block
    u8 reactionBlocked;       // +404
    u8 pad2[3];               //
    u32 clearedWord;          // +408 cleared at construction
    u32 voiceRequests;        // +412 VOICE_* bits of this frame
    SharedSlot voice;         // +416 positional sound record of the current voice
    u8 inactive;              // +428 out of play: absorbs every hit, cannot be engaged
    u8 spareFlag;             // +429
    u8 pad3[2];               //
    s32 lastHitId;            // +432 hit id of the last counted hit, -1 none
};
static_assert(offsetof(Creature, weaponKindCounted) == 372 && offsetof(Creature, clipSpeed) == 380 &&
              offsetof(Creature, activated) == 384 && offsetof(Creature, behaviour) == 388 &&
              offsetof(Creature, presetState) == 392 && offsetof(Creature, reactionStateTimeMs) == 396);
static_assert(offsetof(Creature, reactionBlockMs) == 400 && offsetof(Creature, reactionBlocked) == 404 &&
              offsetof(Creature, clearedWord) == 408 && offsetof(Creature, voiceRequests) == 412 &&
              offsetof(Creature, voice) == 416 && offsetof(Creature, inactive) == 428 &&
              offsetof(Creature, spareFlag) == 429 && offsetof(Creature, lastHitId) == 432);
static_assert(sizeof(Creature) == 436);

// Class ids: the creature base's, and those of the concrete classes around it.
constexpr u32 CREATURE_CLASS_ID = 882050;
constexpr u32 BOSS_CLASS_ID = CREATURE_CLASS_ID - 5;        // type 24
constexpr u32 GUARDED_CLASS_ID = CREATURE_CLASS_ID - 4;     // types 25, 26
constexpr u32 EXPLODING_CLASS_ID = CREATURE_CLASS_ID - 3;   // types 27, 28
constexpr u32 ANCHORED_CLASS_ID = CREATURE_CLASS_ID - 1;    // types 29, 30
constexpr u32 CREATURE31_CLASS_ID = CREATURE_CLASS_ID + 1;  // types 31, 32
constexpr u32 CREATURE34_CLASS_ID = CREATURE_CLASS_ID + 2;  // types 34 to 36
constexpr u32 CREATURE33_CLASS_ID = CREATURE_CLASS_ID + 3;  // type 33

// Entity flag bits every creature sets at construction.
constexpr u32 CREATURE_ENTITY_FLAGS = 0x210000;

// Voice request bits, served one per frame in this order of priority.
constexpr u32 VOICE_01 = 0x01, VOICE_02 = 0x02, VOICE_04 = 0x04, VOICE_08 = 0x08, VOICE_10 = 0x10,
              VOICE_20 = 0x20, VOICE_40 = 0x40, VOICE_80 = 0x80;

// Codes of the behaviour events a creature posts to its state machine.
namespace CreatureEvent {
enum : s32 {
    Hit = 0,          // (part + body index x 65536, hit kind)
    SeveringHit = 1,  // as Hit
    Response = 2,
    ContactA = 7,      // (resolved object)
    OfferedEvent = 8,  // (resolved object)
    ContactB = 9,      // (resolved object)
    Order = 10,
    SelectorFour = 11,
    AreaEffect = 12,
    AreaEffectEnded = 13,
};
}  // namespace CreatureEvent

namespace CreatureSlot {
enum : u32 {
    PerFrameHook = EntitySlot::Count,  // 90: first creature slot, once per frame by the base update
    SetSense,                          // (value)
    SetReach,                          // (value)
    HitNotify,                         // (hit record), before the damage
    RootPartIndex,                     // () -> int
    PartCount,                         // () -> int
    PartSevered,                       // (part index, push vector) -> bool
    AttackGateA,                       // () -> bool
    AttackGateB,                       // () -> bool
    Die,                               // ()
    ActivationDone,                    // ()
    MakeRootState,                     // () -> BehaviourState (also read as CreateRootState)
    ReactionThreshold,                 // () -> int ms; negative: no reaction guard
    ReactionBlockTime,                 // () -> int ms; 103
    IsPounceAllowed,                   // 104: () -> bool
    CreateReactionState,               // (bool typeIsOne, int low, int high) -> BehaviourState
    CreateEventResponseState,          // () -> BehaviourState
    CreateTurnToPointState,            // (const float point[4]) -> TurnToPointState
    GetIdleClipName,                   // () -> WString
    GetMoveClipName,                   // () -> WString
    GetFastMoveClipName,               // () -> WString
    CanMoveFast,                       // () -> bool
    GetHitSoundName,                   // () -> UTF-16 text
    GetAmbientSoundName,               // () -> UTF-16 text
    GetClipEventSoundName,             // () -> UTF-16 text
    GetSecondClipEventSoundName,       // 115: () -> UTF-16 text
    VoiceName01,                       // 116: eight voice names, each () -> UTF-16 sound name
    VoiceName02,
    VoiceName04,
    VoiceName08,
    VoiceName10,
    VoiceName20,
    VoiceName40,
    VoiceName80,     // 123
    StatisticsKind,  // 124: () -> int, the last slot
    Count,
};
}  // namespace CreatureSlot
static_assert(CreatureSlot::ReactionBlockTime == 103 && CreatureSlot::IsPounceAllowed == 104 &&
              CreatureSlot::GetSecondClipEventSoundName == 115 && CreatureSlot::VoiceName01 == 116 &&
              CreatureSlot::StatisticsKind == 124);

// Entity slots a creature fills or calls beyond the entity slot map's names. The numbers are
// the entity map's where it has one (the hit operations, the area-effect pair the entity code
// reaches as its slow-motion operations, the voice notification where the entity classes put
// their empty form) and open entity slots chosen here otherwise. The creature's push-away is its
// form of the entity's TargetMoved: it moves by the displacement its target made.
namespace CreatureEntitySlot {
enum : u32 {
    IsVariant = 11,        // () -> bool: the second type of a pair
    IsPartIntact = 21,     // (part index) -> bool
    ContactA = 39,         // (tagged reference, ...) -> posts CreatureEvent::ContactA
    OfferedEvent = 40,     // (event, argument, tagged reference) -> posts CreatureEvent::OfferedEvent
    ContactB = 41,         // (tagged reference, ...) -> posts CreatureEvent::ContactB
    ResponseEvent = 42,    // () -> posts CreatureEvent::Response
    PlayVoiceEvent = 45,   // (source entity, code)
    OrderEvent = 46,       // () -> posts CreatureEvent::Order
    TakePartHit = 64,      // (hit record located to a part, attacker)
    TakeHit = 65,          // (hit record, word) -> world mode number
    AbsorbHit = 71,        // (hit record, 0) -> bool
    ApplyAreaEffect = 78,  // (value, word)
    EndAreaEffect = 79,    // (dt, word)
};
}  // namespace CreatureEntitySlot
static_assert(u32(CreatureEntitySlot::PlayVoiceEvent) == u32(EntitySlot::StationOperation) &&
              u32(CreatureEntitySlot::TakeHit) == u32(EntitySlot::TakeHit) &&
              u32(CreatureEntitySlot::AbsorbHit) == u32(EntitySlot::DirectHit) &&
              u32(CreatureEntitySlot::ApplyAreaEffect) == u32(EntitySlot::SpecialHit) &&
              u32(CreatureEntitySlot::EndAreaEffect) == u32(EntitySlot::SlowMotionEnded));

// The operation of a hit's weapon object that answers its weapon kind (0 to 6).
constexpr u32 WEAPON_KIND_SLOT = EntitySlot::KindCode;

// Open entity slots where the creature classes put their further queries (the tuning pairs, the
// body size, the name queries beyond the three clip names, the two selector notifications and
// the one-time activation). None of them is a slot the world asks of every entity: slot 10 is
// the zone assignment's exclusion query and slot 27 the save of the entity's state, which the
// creatures answer with the entity's own forms, and slot 13 the hostile question, which every
// creature answers yes. The anchored creature's second selector notification has its own slot
// after the creature's.
namespace CreatureQuerySlot {
enum : u32 {
    SelectorNotifyB = CreatureSlot::Count,  // 125: (x, code, ...): code 4 posts CreatureEvent::SelectorFour
    SelectorNotifyA = 62,                   // (code, ...): likewise
    Activate = 67,                          // (...): the one-time activation, or a class's override of it
    TuningPairA = 36,                       // () -> int
    TuningPairB = 37,                       // () -> int
    NameA = 51,                             // result WString in r0, the creature in r1
    NameB = 52,
    NameC = 53,
    NameD = 54,
    BodySize = 57,  // () -> float
};
}  // namespace CreatureQuerySlot

// Every behaviour state a creature class makes for its machine gets a block of this size from
// the default allocator (the largest state class fits in it).
constexpr u32 CREATURE_STATE_BYTES = 256;
