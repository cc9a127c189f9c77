// The slot map of the creature classes: the operations every creature adds after the entity's
// 90 slots. The creature code and the behaviour states call them by these names only.
//
// Other names of the same things: the behaviour controller is also read as the creature's
// "state machine"; its voice requests as the "signal word"; "part bodies active" as "limb bodies
// in world"; SetCreatureMode as SetPhase; TestPartIndex as IsPartIntact.
#pragma once

#include "game/entities/entity_layout.h"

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
