// Entity groups: the group that collects the world entities of its group name and fires when the
// last of them reports done, and the chain trigger that lets the interactables of its group be
// used in the order of their numbers and arms the next groups of its chain.
#pragma once

#include <cstddef>

#include "game/entities/entity_layout.h"

// The placement words these classes read: the group name (a WString), the chain's group record
// and an interactable's group record.
constexpr u32 PLACEMENT_GROUP_NAME = 184;
constexpr u32 PLACEMENT_GROUP_RECORD = 172;
constexpr u32 PLACEMENT_INTERACTABLE_RECORD = 148;
// An interactable's group record: the group it belongs to and its number.
constexpr u32 INTERACTABLE_GROUP_NAME = 64;
constexpr u32 INTERACTABLE_NUMBER = 84;

// The chain trigger's own class id (the entity group answers the ledger's group id).
constexpr u32 GROUP_CHAIN_CLASS_ID = 882069;

struct EntityGroup {
    Entity base;
    ObjectVector members;  // +372 WorldEntry copies (begin, end, capacity end, allocator word)
};
static_assert(offsetof(EntityGroup, members) == 372 && sizeof(EntityGroup) == 388);

// The chain's group record.
struct GroupRecord {
    WString name;    // +0
    WString param;   // +20 the predecessor's name (chain links), or the start literal
    s32 pause;       // +40 ms after an advance
    s32 closeDelay;  // +44 ms after the last interactable
};
static_assert(offsetof(GroupRecord, pause) == 40 && offsetof(GroupRecord, closeDelay) == 44);

struct GroupChainTrigger {
    Entity base;
    s32 state;      // +372 0..5
    s32 stateTime;  // +376
    u8 armed;       // +380 a named event enters state 1 instead of 2
    u8 repeats;     // +381 state 5 returns to 0
    u8 pad[2];
    s32 pending;  // +384 registered interactables not done
    s32 lowest;   // +388 lowest pending number, -1 when none
};
static_assert(offsetof(GroupChainTrigger, armed) == 380 && offsetof(GroupChainTrigger, pending) == 384 &&
              offsetof(GroupChainTrigger, lowest) == 388 && sizeof(GroupChainTrigger) == 392);

constexpr s32 CHAIN_WAITING = 0, CHAIN_ARMED = 1, CHAIN_RUNNING = 2, CHAIN_PAUSE = 3, CHAIN_CLOSING = 4,
              CHAIN_FINISHED = 5;
