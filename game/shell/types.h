// Guest layouts of the application shell's entry layer: the platform object (framework
// context) and the platform singleton that the JNI entry points work on.
#pragma once

#include <cstddef>

#include "game/system/containers/ordered_map.h"
#include "game/system/files/asset_bindings.h"
#include "game/system/platform/platform_events.h"
#include "game/system/platform/stopwatch.h"
#include "game/system/text/string_types.h"
#include "guest.h"

// The platform object: the framework context embedded in the platform singleton.
struct alignas(8) PlatformObject {
    u32 vtable;
    u32 allocator;               // 4
    u32 bus;                     // 8: the EventBus
    u32 hub;                     // 12: the LifecycleHub
    u32 registry;                // 16: the module manager (service registry), created fourth
    u32 callback;                // 20: the Java callback object
    u32 property_vtable;         // 24: the property store embedded from here
    OrderedMapWords config_map;  // 28: string-keyed configuration map
    u32 property_word;           // 60
    Stopwatch clock;             // 64
    u32 value88;
};
static_assert(offsetof(PlatformObject, config_map) == 28 && offsetof(PlatformObject, clock) == 64);
static_assert(offsetof(PlatformObject, value88) == 88 && sizeof(PlatformObject) == 96);

// The static data of the entry layer.
struct alignas(8) PlatformGlobals {
    s32 state;  // 0 not started, 1 running, 2 shut down
    u32 pad;
    PlatformObject context;  // 8
    u32 bus;                 // 104: copy of the context's bus
    s32 limits[6];           // 108: this source's default limits record
    u32 event_allocator;     // 132: copy of the context's allocator
};
static_assert(offsetof(PlatformGlobals, context) == 8 && offsetof(PlatformGlobals, bus) == 104);
static_assert(offsetof(PlatformGlobals, limits) == 27 * 4 &&
              offsetof(PlatformGlobals, event_allocator) == 132);
static_assert(sizeof(PlatformGlobals) == 136);

// The platform singleton.
extern PlatformGlobals g_platform;

// The platform's key/value configuration files, tried in this order. The game names them relative
// to the folder it runs in, its data folder (the save folder, guest_paths.h): a file in the folder
// the program was started in is never read.
inline constexpr char kConfigFileFirst[] = "var/platform.cfg";
inline constexpr char kConfigFileSecond[] = "platform.cfg";
// Keys of the platform's properties that select device-specific configuration sections.
inline constexpr char kPropertyModelKey[] = "device.model";
inline constexpr char kPropertyDeviceKey[] = "device.name";
