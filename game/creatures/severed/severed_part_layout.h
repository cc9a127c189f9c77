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
