// Guest layouts of the two unlock conditions (counter threshold and flag bytes) and of the
// parts of the unlock table and profile store they use.
#pragma once

#include <cstddef>

#include "guest.h"

constexpr u32 UNLOCK_ENTRY_UNLOCKED = 36;  // u8 of an unlock entry
constexpr u32 PROFILE_STORE_PATH = 4;      // the store's own file path, given to its save
constexpr u32 CONDITION_SLOT_VALUE = 2;    // the condition's current counter value

struct ThresholdCondition {
    u32 vtable;
    u32 table;  // owning unlock table
    u32 entry;  // the entry it unlocks
    s32 threshold;
};
static_assert(offsetof(ThresholdCondition, entry) == 8 && sizeof(ThresholdCondition) == 16);

// One row of flag bytes: a byte vector of the table's level-flag list.
struct FlagRow {
    u32 begin;
    u32 end;
    u32 cap;
    u32 word3;
};
static_assert(sizeof(FlagRow) == 16);

struct FlagRowVector {
    u32 begin;
    u32 end;
    u32 cap;
};

struct FlagCondition {
    u32 vtable;
    u32 rows;  // FlagRowVector (the unlock table's level-flag list)
    u32 entry;
    s32 row;
    s32 column;  // -1: any byte of the row
};
static_assert(offsetof(FlagCondition, column) == 16 && sizeof(FlagCondition) == 20);
