// The physics prop's fields after the hotspot's (the prop ends at +563), shared by its life cycle
// and its behaviour.
#pragma once

#include "guest.h"

namespace prop {
constexpr u32 kImpactPending = 484;
constexpr u32 kStruck = 488;   // SharedPtr of the entity struck while flying
constexpr u32 kContact = 500;  // 8 floats of the last contact
constexpr u32 kContactFloats = 8;
constexpr u32 kContactSpeed = 532;
constexpr u32 kBreakOnImpact = 536;
constexpr u32 kBroken = 537;
constexpr u32 kMayDamage = 538;
constexpr u32 kGrabLineClear = 539;
constexpr u32 kGrabHint = 540;
constexpr u32 kGrabRangeLow = 544;
constexpr u32 kGrabRangeHigh = 548;
constexpr u32 kDamageCooldown = 552;
constexpr u32 kFlying = 556;
constexpr u32 kImpactSoundCooldown = 560;
}  // namespace prop
