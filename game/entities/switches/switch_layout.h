// The shoot switches (types 17 and 18): switches the player activates by shooting them. The
// covered form starts behind a cover that must be opened first and may start locked.
#pragma once

#include <cstddef>

#include "game/entities/scripted/scripted_layout.h"

constexpr u32 SHOOT_SWITCH_CLASS_ID = 882020;
constexpr u32 COVERED_SHOOT_SWITCH_CLASS_ID = 882021;
constexpr u32 SHOOT_SWITCH_PRIMARY_SLOTS = 99;
constexpr u32 SHOOT_SWITCH_AIM_HINT_SLOT = 98;
// The lock member of the covered switch's persistent record.
constexpr char16_t SHOOT_SWITCH_LOCK_KEY[] = u"locked";

struct ShootSwitch {
    SwitchBase base;
    u8 variant;  // +492 0: the first pair of state nodes, 1: the second
    u8 pad[3];
    u8 sprite[SPRITE_RECORD_SIZE];  // +496 the firing effect's sprite animation
    u32 activatedNode;              // +544
    u32 armedNode;                  // +548
};
static_assert(offsetof(ShootSwitch, variant) == 492 && offsetof(ShootSwitch, sprite) == 496 &&
              offsetof(ShootSwitch, activatedNode) == 544 && offsetof(ShootSwitch, armedNode) == 548 &&
              sizeof(ShootSwitch) == 552);

struct CoveredShootSwitch {
    ShootSwitch base;
    s32 covered;  // +552 1 while the cover is closed
    u8 locked;    // +556
    u8 pad[3];
};
static_assert(offsetof(CoveredShootSwitch, covered) == 552 && offsetof(CoveredShootSwitch, locked) == 556 &&
              sizeof(CoveredShootSwitch) == 560);

// Hit record fields the switches read and write.
constexpr u32 HIT_SOURCE = 4;
constexpr u32 HIT_KIND = 84;
constexpr u32 HIT_FLAGS = 104;
