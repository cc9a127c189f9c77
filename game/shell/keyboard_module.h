// Guest layout of the physical keyboard module (framework module type 600) and its key set.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/shell/device_records.h"
#include "game/system/platform/platform_events.h"
#include "game/system/platform/stopwatch.h"

inline constexpr u32 KEYBOARD_MODULE_TYPE = 600;
inline constexpr u32 KEYBOARD_MODULE_SIZE = 152;
inline constexpr u32 KEY_EVENT_HUB_SIZE = 68;

// A set node: {key code, next node}.
struct KeyNode {
    u32 key;
    u32 next;
};
static_assert(sizeof(KeyNode) == 8);

// The set of held keys (hash set of 32-bit key codes); the bucket array has one extra word
// holding 0xFFFFFFFF after the last bucket.
struct KeySet {
    u32 lead;
    u32 buckets;
    u32 bucket_count;
    u32 element_count;
    HashPolicy policy;
    u32 closing;
};
static_assert(sizeof(KeySet) == 32);

struct alignas(8) PhysicalKeyboardModule {
    u32 vtable;
    u32 iface;  // the public interface handed to users
    u32 allocator;
    u32 descriptor;
    u32 context;
    u32 registry;
    u32 bus;
    s32 refcount;
    u32 listener_iface;  // subscribed on the event bus
    u32 hub;             // KeyEventHub, from Init to Deinit
    ListenerList state_listeners;
    KeySet keys;
    u32 repeat_delay;
    u32 repeat_interval;
    LimitStopwatch repeat;
    u8 byte16;
    u8 enabled;
    u8 last_available;
};
static_assert(offsetof(PhysicalKeyboardModule, listener_iface) == 32);
static_assert(offsetof(PhysicalKeyboardModule, state_listeners) == 40);
static_assert(offsetof(PhysicalKeyboardModule, keys) == 68);
static_assert(offsetof(PhysicalKeyboardModule, repeat_delay) == 100);
static_assert(offsetof(PhysicalKeyboardModule, repeat) == 112);
static_assert(offsetof(PhysicalKeyboardModule, byte16) == 144);
static_assert(offsetof(PhysicalKeyboardModule, last_available) == 146);
static_assert(sizeof(PhysicalKeyboardModule) == KEYBOARD_MODULE_SIZE);

// Tables of the module (primary, public interface, bus listener) and of its platform subclass.
extern u32 vt_PhysicalKeyboardModule[];
extern u32 vt_PhysicalKeyboardIface[];
extern u32 vt_PhysicalKeyboardListener[];
extern u32 vt_AndroidPhysicalKeyboardModule[];
extern u32 vt_AndroidPhysicalKeyboardIface[];
extern u32 vt_AndroidPhysicalKeyboardListener[];
// The key event hubs (listeners.cpp): the default one, and the device-specific one here.
extern u32 vt_KeyEventHub[];
extern u32 vt_DeviceKeyEventHub[];

// A descriptor record the framework context answers questions about (entries 4 and 5 take its
// first word and the record).
// The module type's record (the creation function asks for the number of keyboards).
extern const DeviceRecord kKeyboardTypeRecord;
// The two device texts that select the device-specific key hub, and the 4-character literals
// the start of each answer is compared with (letter case ignored).
extern const DeviceRecord kKeyboardDeviceQueries[2];
extern const char kKeyboardDeviceLiterals[2][5];
