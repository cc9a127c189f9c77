// Guest layout of the tuning record (4,740 bytes of numbers, colours and flags at fixed offsets,
// built once by the tuning accessor) and of its static holder, with the offsets whose role the
// readers make plain.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

constexpr u32 TUNING_SIZE = 4740;

// Fields whose role is known to more than one reader.
constexpr u32 TUNING_HEALTH_BASE = 224;        // float: the player's maximum health at level 0
constexpr u32 TUNING_HEALTH_STEP = 228;        // float: added per upgrade level
constexpr u32 TUNING_CREATURE_PAIRS_A = 2436;  // five {first, second} integer pairs, -1 none
constexpr u32 TUNING_CREATURE_PAIRS_B = 2476;  // five more
constexpr u32 TUNING_LANGUAGE_CLASS = 3904;    // 1 or 2, set by the start-up
constexpr u32 TUNING_SLOT_COUNT = 3908;        // the number of save slots
constexpr u32 TUNING_SOUND_ON = 3924;          // byte: sound enabled
constexpr u32 TUNING_REWARD_PLAY_TIME = 3940;  // ms: play time limit of the first reward
constexpr u32 TUNING_LANGUAGE_CLASS_ONE = 1;
constexpr u32 TUNING_LANGUAGE_CLASS_TWO = 2;

// The accessor's static holder: a static-object list member with the record's shared pointer.
struct TuningHolder {
    u32 vtable;  // destructor, deleting destructor, release
    u32 next;    // static-object list link
    u32 prev;
    SharedSlot record;  // +12 record, +16 control block
    u32 word24;         // cleared when the record is made
};
static_assert(offsetof(TuningHolder, record) == 12 && offsetof(TuningHolder, word24) == 24);
static_assert(sizeof(TuningHolder) == 28);

// The record's owning control block: the common 16-byte head and the record.
struct TuningControlBlock {
    u32 vtable;
    s32 use_count;
    s32 weak_count;
    u8 size;  // 20
    u8 flag;  // 0x80: the block disposes of the record itself
    u16 pad;
    u32 object;
};
static_assert(offsetof(TuningControlBlock, size) == 12 && offsetof(TuningControlBlock, object) == 16);
static_assert(sizeof(TuningControlBlock) == 20);

// The holder (for tests: its guard word precedes it).
u32 tuning_holder_addr();
