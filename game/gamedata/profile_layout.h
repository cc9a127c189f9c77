// The profile store and the save records: the static profile store (412 bytes) with its unlock
// table, the save slot (308 bytes), the entries of the slot list and of the unlock table. Only
// the words other families read are named; the store's own operations own the rest.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

struct UnlockEntry {
    u32 words[14];
};
static_assert(sizeof(UnlockEntry) == 56);

struct UnlockTable {
    u8 head[64];
    u8 disabled;  // +64 switches every unlock off (the start mode of the first screens)
    u8 rest[235];
};
static_assert(offsetof(UnlockTable, disabled) == 64 && sizeof(UnlockTable) == 300);

struct ProfileStore {
    u8 head[108];
    UnlockTable unlocks;  // +108
    u8 tail[4];
};
static_assert(offsetof(ProfileStore, unlocks) == 108 && sizeof(ProfileStore) == 412);

struct SaveSlot {
    u8 head[224];
    u8 gameFlagA;  // +224 first start of the game
    u8 gameFlagB;  // +225 second start
    u8 rest[82];
};
static_assert(offsetof(SaveSlot, gameFlagA) == 224 && offsetof(SaveSlot, gameFlagB) == 225);
static_assert(sizeof(SaveSlot) == 308);

// Entry of the store's slot list: {SaveSlot, control block, unused}.
using SlotEntry = SharedSlot;

constexpr u32 PROFILE_START_MODE = offsetof(ProfileStore, unlocks) + offsetof(UnlockTable, disabled);
constexpr u32 SAVE_SLOT_FIRST_START = offsetof(SaveSlot, gameFlagA);
constexpr u32 SAVE_SLOT_SECOND_START = offsetof(SaveSlot, gameFlagB);
