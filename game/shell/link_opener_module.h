// Guest layout of the link opener module (framework module 1700) and the numbers its tables use.
#pragma once

#include <cstddef>

#include "game/system/platform/module_manager.h"
#include "game/system/platform/platform_events.h"
#include "game/system/text/string_types.h"
#include "guest.h"

struct LinkOpenerModule {
    u32 vtable;
    u32 iface;
    u32 allocator;
    u32 descriptor;
    u32 context;
    u32 registry;
    u32 bus;
    s32 refcount;
    AllocByteString link;  // the last opened text
};
static_assert(offsetof(LinkOpenerModule, link) == 32 && sizeof(LinkOpenerModule) == 52);

// Interface entry that opens a link (the address of an 8-bit, NUL-terminated text).
constexpr u32 LINK_OPENER_IFACE_OPEN = 8;
// Context entry that hands a link to the platform (text, scan word).
constexpr u32 CONTEXT_SLOT_OPEN_LINK = 20;

// The characters the hand-off scans the link for.
extern const char kLinkScanSet[];

extern u32 vt_LinkOpenerModule[];
extern u32 vt_LinkOpenerModuleIface[];
