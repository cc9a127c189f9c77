// The severed part (entity type 70, 584 bytes): a piece cut off a creature, flying as a small
// free ragdoll of its own. It is a physics prop (which ends at +564) with the fields below.
#pragma once

#include <cstddef>

#include "guest.h"

namespace severed {
constexpr u32 kLabelNode = 564;  // scene node carrying the floating label (not owned)
constexpr u32 kSettled = 568;    // 32-bit bool: at rest, counting down its lifetime
constexpr u32 kLifeMs = 572;     // since landing, then since settling
constexpr u32 kLanded = 576;     // byte: has touched a solid entity
constexpr u32 kSpent = 577;      // byte: exploded or dealt its contact hit
constexpr u32 kArmed = 578;      // byte: explode on the next update
constexpr u32 kCarryMode = 579;  // byte: 1 group 8192 / mask 56599, 0 group 512 / mask 48183
constexpr u32 kExplosive = 580;  // byte: the explosive part of types 27 and 28
constexpr u32 kSize = 584;
}  // namespace severed

constexpr u32 SEVERED_PART_CLASS_ID = 882032;
constexpr u32 SEVERED_PART_TYPE = 70;

// The base classes the severed part answers IsA for.
constexpr u32 MOVABLE_OBJECT_CLASS_ID = 882024;
constexpr u32 LOOSE_OBJECT_CLASS_ID = 882011;

// Slots of the severed part's table beyond the entity map's names (open entity slots chosen
// here), and the rig set-up it adds after the movable object's table. Slots 10 and 13 are the
// questions the world asks of every entity (kept out of zones, hostile): the piece answers no.
// Its push (the body and every rig body moved by a displacement) is its form of the entity's
// TargetMoved, so a piece that landed on something moving goes along with it.
namespace SeveredSlot {
enum : u32 {
    ImpactQuery = 12,    // () -> bool: the entity's yes/no query a launched object's impact asks
    VectorOpA = 14,      // () -> SetVelocity with a constant vector
    VectorOpB = 15,      // () -> SetGravity with a constant vector
    SetCarryMode = 39,   // (mode)
    CarryMode = 41,      // () -> byte
    OfferEvent = 40,     // (event, argument, tagged reference)
    LastBody = 51,       // () -> RagdollBody
    ResetLife = 52,      // ()
    SetGravityAll = 53,  // (vector)
    PushAll = 54,        // (vector)
    Explode = 57,        // ()
    RigSetup = 98,       // (joint count, body count) -> RagdollRig
    Count = 99,
};
}  // namespace SeveredSlot
