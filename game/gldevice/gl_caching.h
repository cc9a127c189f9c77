// The caching GL device (kind 4): a function-table backend inside, a shadow of the whole GL state
// beside it, and listeners told what passed through.
#pragma once

#include "game/gldevice/gl_device.h"

struct GlCachingDevice {
    GlDeviceParts parts;  // device part, GlDeviceControl part, GlInterface part
    u32 inner;            // the inner function-table backend
    u32 shadow;           // GlShadowState
    u32 allocator;
    u32 listeners_next, listeners_prev;  // circular list of {next, prev, listener} nodes
    u32 unused;
    s32 texture_count;
    s32 buffer_count;
};
static_assert(sizeof(GlCachingDevice) == 44);
