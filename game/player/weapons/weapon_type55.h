// The weapon class of types 55 and 56 (56 is the player's tool): the weapon base, the firing mode
// and its time, the recharge timer, the indicator mesh and the ticker smoothing its show value.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/player/weapons/weapon_layout.h"

struct WeaponType55 {
    Weapon base;
    s32 mode;                       // +576 1 while the firing clip runs
    s32 modeTime;                   // +580 milliseconds
    s32 chargeTimer;                // +584 recharge progress; negative during the delay after a shot
    u32 indicator;                  // +588 counted Mesh
    FixedStepTicker indicatorShow;  // +592
};
static_assert(offsetof(WeaponType55, chargeTimer) == 584 && offsetof(WeaponType55, indicator) == 588 &&
              offsetof(WeaponType55, indicatorShow) == 592 && sizeof(WeaponType55) == 644);
