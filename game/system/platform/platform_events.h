// Guest layout of the counted platform event record and the slots of counted event objects.
#pragma once

#include <cstddef>

#include "guest.h"

// A counted platform event record (48 bytes, allocated with alignment 8).
struct PlatformEvent {
    u32 vtable;
    s32 count;  // changed only atomically
    u32 allocator;
    u32 unused12;
    s32 value;  // module type id of device input, or the event's single value
    u32 unused20;
    u32 payload[3];
    u32 unused36[3];
};
static_assert(offsetof(PlatformEvent, value) == 16 && offsetof(PlatformEvent, payload) == 24);
static_assert(sizeof(PlatformEvent) == 48);

// Counted event slots: 0 destructor, 1 deleting destructor, 2 add reference, 3 release.
constexpr u32 EVENT_SLOT_ACQUIRE = 2;
constexpr u32 EVENT_SLOT_RELEASE = 3;
