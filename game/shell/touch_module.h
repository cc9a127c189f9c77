// Guest layouts of the touch screen module (module type 1000) and of the touch tracker embedded
// in it, with the ids and table entries the module and its users agree on.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/shell/device_records.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/platform/platform_events.h"
#include "guest.h"

// Node of the pointer map: platform pointer id -> touch index.
struct TouchPointerNode {
    u32 right;
    u32 left;
    u32 parent;
    u32 colour;
    u32 pointer_id;
    s32 index;
};
static_assert(sizeof(TouchPointerNode) == 24);

// What the record map keeps per touch index.
struct TouchRecord {
    u32 pointer_id;
    float x;
    float y;
};

// Node of the record map: touch index -> record.
struct TouchRecordNode {
    u32 right;
    u32 left;
    u32 parent;
    u32 colour;
    s32 index;
    TouchRecord record;
};
static_assert(sizeof(TouchRecordNode) == 32);

struct TouchTracker {
    u32 vtable;
    ListenerList listeners;  // TouchListener objects
    u8 active;
    u8 pad[3];
    s32 orientation;              // 1, or 2, 4, 8 for the rotated orientations
    OrderedMapWords pointer_map;  // TouchPointerNode
    OrderedMapWords record_map;   // TouchRecordNode
    s32 counter;                  // the last touch index issued
    float width;
    float height;
    u32 source;  // the module's public interface
    u32 bus;
    u32 event_allocator;
};
static_assert(offsetof(TouchTracker, active) == 32 && offsetof(TouchTracker, pointer_map) == 40);
static_assert(offsetof(TouchTracker, record_map) == 72 && offsetof(TouchTracker, counter) == 104);
static_assert(sizeof(TouchTracker) == 128);

// The touch screen module: the framework module's eight words, the listener interface, the
// tracker and (on the Android class) the maximum number of simultaneous touches.
struct TouchScreenModule {
    u32 vtable;
    u32 iface;
    u32 allocator;
    u32 descriptor;
    u32 context;
    u32 registry;
    u32 bus;
    s32 refcount;
    u32 listener_iface;
    TouchTracker tracker;
    s32 max_touches;  // -1 no limit, 1 single touch
};
static_assert(offsetof(TouchScreenModule, listener_iface) == 32 &&
              offsetof(TouchScreenModule, tracker) == 36);
static_assert(sizeof(TouchScreenModule) == 168);

constexpr u32 TOUCH_MODULE_TYPE = 1000;

// Raw pointer events (posted by the pointer native) and the framework events the module sends.
constexpr u32 TOUCH_RAW_UP = 0xc;
constexpr u32 TOUCH_RAW_RESET = 0x2000c;
constexpr u32 TOUCH_RAW_MOVE = 0x4000c;
constexpr u32 TOUCH_RAW_DOWN = 0x6000c;
constexpr u32 TOUCH_RAW_CANCEL = 0x8000c;
constexpr u32 TOUCH_EVENT_ENDED = 0x10c;
constexpr u32 TOUCH_EVENT_MOVED = 0x4010c;
constexpr u32 TOUCH_EVENT_BEGAN = 0x6010c;
constexpr u32 TOUCH_EVENT_CANCELLED = 0x8010c;
// Display notifications the module follows: size (width, height) and orientation.
constexpr u32 TOUCH_DISPLAY_SIZE = 0x105;
constexpr u32 TOUCH_DISPLAY_ORIENTATION = 0x20105;

// TouchListener entries: each gets (source, touch index, x, y) with float coordinates.
constexpr u32 TOUCH_LISTENER_BEGAN = 2;
constexpr u32 TOUCH_LISTENER_MOVED = 3;
constexpr u32 TOUCH_LISTENER_CANCELLED = 4;
constexpr u32 TOUCH_LISTENER_ENDED = 5;

// Public interface entries (besides the descriptor forwarders 0 to 3).
constexpr u32 TOUCH_IFACE_DISPLAY_SIZE = 7;
constexpr u32 TOUCH_IFACE_ADD_LISTENER = 8;
constexpr u32 TOUCH_IFACE_REMOVE_LISTENER = 9;
constexpr u32 TOUCH_IFACE_ANY_INSIDE = 10;
constexpr u32 TOUCH_IFACE_INDEX_INSIDE = 11;
constexpr u32 TOUCH_IFACE_EXISTS = 12;
constexpr u32 TOUCH_IFACE_POSITION = 13;
constexpr u32 TOUCH_IFACE_SET_ORIENTATION = 14;

// Host-resident tables of the Android touch screen module.
extern u32 vt_AndroidTouchScreenModule[];
extern u32 vt_AndroidTouchScreenIface[];
extern u32 vt_AndroidTouchScreenListener[];
extern u32 vt_TouchTracker[];
