// The upgrade station (entity type 69, 1,044 bytes): an interactive entity at which the player
// spends upgrade points on the weapon of one slot or on the player's own stats. It keeps the
// pending upgrades of the open screen, its screen controller and two screen pages by value.
#pragma once

#include <cstddef>

#include "game/entities/hotspot/hotspot_layout.h"
#include "game/system/text/wstring.h"
#include "game/ui_controllers/screen_layout.h"

constexpr u32 UPGRADE_STATION_TYPE = 69;
constexpr u32 UPGRADE_STATION_SIZE = 1044;
constexpr s32 STATION_KIND_PLAYER = 5;
constexpr s32 STATION_KINDS = 6;
constexpr u32 STAT_KINDS = 11;

// A vector of 20-byte strings on the global heap: {begin, end, capacity end}.
struct StringVector {
    u32 begin, end, cap;
    u32 count() const { return (end - begin) / sizeof(WString); }
};
static_assert(sizeof(StringVector) == 12);

namespace StationState {
enum : s32 {
    Closed = 0,
    Opening = 1,
    Open = 2,
    Entering = 3,
    PagesBuilt = 4,
    PageA = 6,
    PageB = 7,
    Leaving = 9,
};
}

struct UpgradeStation {
    HotspotEntity base;            // +0: the interactive entity base
    s32 kind;                      // +484 StationKind: 0..4 weapon slot, 5 the player
    StringVector pending;          // +488 pending upgrade names, in order of selection
    u32 reserved500;               // +500
    s32 pendingCount[11];          // +504 per StatKind
    s32 state;                     // +548 StationState
    u32 timer;                     // +552 milliseconds in the state
    u8 committed;                  // +556 a purchase was committed this visit
    u8 pad557[3];                  // +557
    ScreenController screen;       // +560
    u32 trees[STATION_KINDS];      // +724 the upgrade tree of each kind
    u32 currentPage;               // +748 one of the pages below, or 0
    Screen pageA;                  // +752
    Screen pageB;                  // +880 the upgrade page
    SharedSlot pageTransition;     // +1008
    SharedSlot confirmTransition;  // +1020
    SharedSlot fadeGroup;          // +1032 element group fading with opening and closing
};
static_assert(offsetof(UpgradeStation, kind) == 484 && offsetof(UpgradeStation, pending) == 488 &&
              offsetof(UpgradeStation, pendingCount) == 504 && offsetof(UpgradeStation, state) == 548 &&
              offsetof(UpgradeStation, timer) == 552 && offsetof(UpgradeStation, committed) == 556);
static_assert(offsetof(UpgradeStation, screen) == 560 && offsetof(UpgradeStation, trees) == 724 &&
              offsetof(UpgradeStation, currentPage) == 748 && offsetof(UpgradeStation, pageA) == 752 &&
              offsetof(UpgradeStation, pageB) == 880 && offsetof(UpgradeStation, pageTransition) == 1008 &&
              offsetof(UpgradeStation, confirmTransition) == 1020 &&
              offsetof(UpgradeStation, fadeGroup) == 1032);
static_assert(sizeof(UpgradeStation) == UPGRADE_STATION_SIZE);

// The player's inventory record (the player's +1328 holds it): the upgrade points at +20.
constexpr u32 INVENTORY_POINTS = 20;
// A weapon's upgrade counter of stat kind k lies at +532 + 4 k; its flag byte +372 marks it usable.
constexpr u32 WEAPON_UPGRADE_COUNTERS = 532;
constexpr u32 WEAPON_USABLE_FLAG = 372;
// The weapon's answer whether it is fully upgraded (the completion check of a commit).
constexpr u32 WEAPON_SLOT_COMPLETE = 142;
// The save holder of the world (+16) keeps the cursor of the upgrade records at +172.
constexpr u32 SAVE_UPGRADE_RECORDS = 172;
