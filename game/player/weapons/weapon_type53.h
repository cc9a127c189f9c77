// The type-53 weapon: the weapon base, its mode machine, the alternative mode, the beam's impact
// cooldown, the holder of the beam model and the number of its last shot.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/player/weapons/weapon_layout.h"

struct WeaponType53 {
    Weapon base;
    s32 mode;      // +576 0 ready, 1 reload, 2 shot, 3 beam
    s32 modeTime;  // +580 milliseconds since the last mode change
    u8 altMode;    // +584
    u8 pad[3];
    s32 beamHitCooldown;    // +588 milliseconds until the beam may strike again
    SceneHolder beamModel;  // +592 its node is the beam node
    s32 shotNumber;         // +660 of the last shot
};
static_assert(offsetof(WeaponType53, mode) == 576 && offsetof(WeaponType53, altMode) == 584 &&
              offsetof(WeaponType53, beamHitCooldown) == 588 && offsetof(WeaponType53, beamModel) == 592 &&
              offsetof(WeaponType53, shotNumber) == 660 && sizeof(WeaponType53) == 664);

namespace WeaponMode53 {
enum : s32 { Ready = 0, Reload = 1, Shot = 2, Beam = 3 };
}
