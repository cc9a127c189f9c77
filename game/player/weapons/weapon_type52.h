// The type-52 weapon: the weapon base, its state and time in it, the alternative mode, the thrown
// object (its position, aim point, contact timer, holder and two nodes), two sound channels and
// the serial of the last throw or burst.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/player/weapons/weapon_layout.h"

struct WeaponType52 {
    Weapon base;
    s32 state;        // +576 0 ready, 1 and 2 passing, 3 burst, 4 thrown, 5 mode change
    s32 timeInState;  // +580 milliseconds
    u8 altMode;       // +584
    u8 clipDone;      // +585
    u8 pad[2];
    Vec4 objectPosition;   // +588
    Vec4 aimPoint;         // +604
    s32 contactTimer;      // +620 milliseconds until the next contact impact
    SceneHolder object;    // +624 the thrown object's model, binding and player
    u32 flyingNode;        // +692 not counted
    u32 heldNode;          // +696 not counted
    SharedSlot channelA;   // +700 SoundHandle
    SharedSlot channelB;   // +712 SoundHandle
    WString channelBName;  // +724
    WString channelAName;  // +744
    s32 throwSerial;       // +764
};
static_assert(offsetof(WeaponType52, altMode) == 584 && offsetof(WeaponType52, objectPosition) == 588 &&
              offsetof(WeaponType52, aimPoint) == 604 && offsetof(WeaponType52, object) == 624);
static_assert(offsetof(WeaponType52, flyingNode) == 692 && offsetof(WeaponType52, channelA) == 700 &&
              offsetof(WeaponType52, channelBName) == 724 && offsetof(WeaponType52, throwSerial) == 764 &&
              sizeof(WeaponType52) == 768);

namespace WeaponState52 {
enum : s32 { Ready = 0, Passing = 1, Starting = 2, Burst = 3, Thrown = 4, ModeChange = 5 };
}
