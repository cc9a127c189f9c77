// Guest layout of the module manager, and the slots of modules, module infos and the manager
// as their callers use them.
#pragma once

#include <cstddef>

#include "game/system/containers/vectors.h"
#include "guest.h"

struct ModuleManager {
    u32 vtable;
    u32 vtable2;  // second base
    u32 allocator;
    u32 platform;
    u32 platform_answer;  // the platform's slot 2 at init
    SysListenerList listeners;
    WordVector active;
    WordVector autos;
};
static_assert(offsetof(ModuleManager, listeners) == 20 && offsetof(ModuleManager, active) == 48);
static_assert(offsetof(ModuleManager, autos) == 68 && sizeof(ModuleManager) == 88);

// Module objects: 0 destructor, 2 init (platform, info, allocator), 3 shutdown, 4 interface,
// 5 add a use, 6 drop a use (answers the remaining count).
constexpr u32 MODULE_SLOT_DESTROY = 0;
constexpr u32 MODULE_SLOT_INIT = 2;
constexpr u32 MODULE_SLOT_SHUTDOWN = 3;
constexpr u32 MODULE_SLOT_INTERFACE = 4;
constexpr u32 MODULE_SLOT_ADD_USE = 5;
constexpr u32 MODULE_SLOT_DROP_USE = 6;
// Module info: 0 identity, 2 name, 10 creation argument.
constexpr u32 INFO_SLOT_IDENTITY = 0;
constexpr u32 INFO_SLOT_NAME = 2;
constexpr u32 INFO_SLOT_ARGUMENT = 10;
// The manager's own slots as its callers use them.
constexpr u32 MANAGER_SLOT_ACQUIRE_TYPE = 3;
constexpr u32 MANAGER_SLOT_ACQUIRE = 4;
constexpr u32 MANAGER_SLOT_RELEASE = 5;
constexpr u32 MANAGER_SLOT_DESTROY = 7;
constexpr u32 MANAGER_SLOT_INIT = 9;
constexpr u32 MANAGER_SLOT_SHUTDOWN_ALL = 10;
constexpr u32 MANAGER_SLOT_GOING = 14;

extern u32 vt_ModuleManager[];
extern u32 vt_ModuleManagerSecond[];
