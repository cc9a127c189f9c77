// The type-51 weapon: the weapon base, the beam head node, the beam angle and its orientation.
#pragma once

#include <cstddef>

#include "game/player/weapons/weapon_layout.h"

struct WeaponType51 {
    Weapon base;
    u32 beamNode;               // +576 counted
    u32 spare;                  // +580 read by nothing
    FixedStepTicker beamAngle;  // +584 degrees
    u8 beamOrientation;         // +636 1 normal, 0 turned (the alternative mode)
    u8 pad[3];
};
static_assert(offsetof(WeaponType51, beamNode) == 576 && offsetof(WeaponType51, beamAngle) == 584);
static_assert(offsetof(WeaponType51, beamOrientation) == WEAPON_MODE_TYPE51 && sizeof(WeaponType51) == 640);
