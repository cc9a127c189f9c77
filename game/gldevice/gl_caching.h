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

// Operation tables: the main one (device operations, the six GlDeviceControl operations, then the
// GL operations), the GlDeviceControl part's and the GlInterface part's.
extern u32 vt_GlCachingDevice[];
extern u32 vt_GlCachingDeviceControl[];
extern u32 vt_GlCachingDeviceGl[];

// Slots of the GlDeviceControl operations in the control part's table.
constexpr u32 GL_CONTROL_SLOT_RESTORE = 2;
constexpr u32 GL_CONTROL_SLOT_ATTACH = 4;
constexpr u32 GL_CONTROL_SLOT_DETACH = 5;
constexpr u32 GL_CONTROL_SLOT_SNAPSHOT = 6;

// The listener that counts the device's events by code (unless paused).
constexpr u32 GL_EVENT_CODES = 20;
struct GlCallCounters {
    u32 vtable;
    s32 counters[GL_EVENT_CODES];
    u32 paused;
};
extern u32 vt_GlCallCounters[];
