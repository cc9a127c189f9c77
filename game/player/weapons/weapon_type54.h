// The type-54 weapon: the weapon base, its mode and the time in it, and the alternative mode.
#pragma once

#include <cstddef>

#include "game/player/weapons/weapon_layout.h"

struct WeaponType54 {
    Weapon base;
    s32 mode;      // +576 set by the mode switch; the toggle acts only in mode 0
    s32 modeTime;  // +580 milliseconds
    u8 altMode;    // +584
    u8 pad[3];
};
static_assert(offsetof(WeaponType54, mode) == 576 && offsetof(WeaponType54, altMode) == 584 &&
              sizeof(WeaponType54) == 588);
