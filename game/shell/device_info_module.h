// Guest layouts of the device information module (type 300), its orientation watcher and their
// platform classes, and the numbers their tables and events use.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/shell/device_records.h"
#include "guest.h"

// The device information module: the framework module's eight words, then the watcher it owns.
struct DeviceInfoModule {
    u32 vtable;
    u32 iface;
    u32 allocator;
    u32 descriptor;
    u32 context;
    u32 registry;
    u32 bus;
    s32 refcount;
    u32 watcher;  // OrientationWatcher, null until init
};
static_assert(sizeof(DeviceInfoModule) == 36);

struct OrientationWatcher {
    u32 vtable;
    u8 enabled;  // what the platform's orientation handler was last told
    u8 pad[3];
    s32 orientation;
    s32 suppressed;  // a refresh that reads this value changes nothing
    ListenerList listeners;
    u32 allocator;
    u32 bus;
    u32 sender;  // the module's interface pointer, handed to listeners
};
static_assert(offsetof(OrientationWatcher, listeners) == 16 && offsetof(OrientationWatcher, sender) == 52);
static_assert(sizeof(OrientationWatcher) == 56);

// The platform watcher: the Java orientation handler and its two methods.
struct AndroidOrientationWatcher {
    OrientationWatcher base;
    JavaClassRefWords handler;
    u32 update_method;  // no arguments
    u32 enable_method;  // one integer
};
static_assert(offsetof(AndroidOrientationWatcher, handler) == 56 && sizeof(AndroidOrientationWatcher) == 76);

// Events: the raw device orientation a native posts, and the framework notification re-sent.
constexpr u32 EVENT_RAW_ORIENTATION = 11;
constexpr u32 EVENT_ORIENTATION = 0x10b;

// Module interface entries (the interface pointer's table) that callers use.
constexpr u32 DEVICE_INFO_IFACE_DEVICE_TEXT = 2;
constexpr u32 DEVICE_INFO_IFACE_ORIENTATION = 10;
constexpr u32 DEVICE_INFO_IFACE_ADD_LISTENER = 11;
constexpr u32 DEVICE_INFO_IFACE_PLATFORM_VERSION = 12;
constexpr u32 DEVICE_INFO_IFACE_REMOVE_LISTENER = 13;
constexpr u32 DEVICE_INFO_IFACE_LOCALE = 15;

// Watcher entries.
constexpr u32 WATCHER_SLOT_INIT = 3;
constexpr u32 WATCHER_SLOT_DEINIT = 4;
constexpr u32 WATCHER_SLOT_ADD = 5;
constexpr u32 WATCHER_SLOT_REMOVE = 6;
constexpr u32 WATCHER_SLOT_ENABLED = 7;
constexpr u32 WATCHER_SLOT_SET_ENABLED = 8;
constexpr u32 WATCHER_SLOT_RAW = 9;
constexpr u32 WATCHER_SLOT_SUPPRESS = 10;
constexpr u32 WATCHER_SLOT_RESUME = 11;
constexpr u32 WATCHER_SLOT_CONVERT = 12;
constexpr u32 WATCHER_SLOT_CURRENT = 13;
constexpr u32 WATCHER_SLOTS = 14;

// The per-type query records, one module type each, in the order of the nine queries.
extern const DeviceRecord kDeviceQueryRecords[9];

// The Java orientation handler the platform watcher drives.
extern const char kOrientationHandlerClass[];
extern const char kOrientationUpdateMethod[];
extern const char kOrientationEnableMethod[];

extern u32 vt_DeviceInfoModule[];
extern u32 vt_DeviceInfoModuleIface[];
extern u32 vt_AndroidDeviceInfoModule[];
extern u32 vt_AndroidDeviceInfoModuleIface[];
extern u32 vt_OrientationWatcher[];
extern u32 vt_AndroidOrientationWatcher[];
extern u32 vt_OrientationListenerList[];
