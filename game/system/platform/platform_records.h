// Guest layouts of the platform system layer as the core runtime's event and kernel layer uses
// them: counted platform event records, the stopwatch, the string-keyed ordered map's shell.
#pragma once

#include <cstddef>

#include "guest.h"

// The header of blocks from the header allocation: word 0 the Allocator that made the block,
// word 1 unused, the object at word 2.
constexpr u32 ALLOC_HEADER = 8;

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

// Microsecond stopwatch.
struct alignas(8) Stopwatch {
    s64 start;    // 0 when stopped
    s64 elapsed;  // accumulated over earlier runs
    s32 units;
    float factor;
};
static_assert(sizeof(Stopwatch) == 24);

// A stopwatch with an end time.
struct alignas(8) LimitStopwatch {
    Stopwatch watch;
    s64 end;  // microseconds
};
static_assert(offsetof(LimitStopwatch, end) == 24 && sizeof(LimitStopwatch) == 32);

// A string-keyed ordered map (red-black tree with a header node), as a 32-byte shell.
struct OrderedMapWords {
    u32 unused;
    u32 right;   // anchor: rightmost node
    u32 left;    // anchor: leftmost node (begin)
    u32 parent;  // anchor: root
    u8 colour;
    u8 pad[3];
    u32 size;
    u32 alloc[2];  // AllocatorRef
};
static_assert(sizeof(OrderedMapWords) == 32);

// The shared static empty buffers of the string flavours (one zero unit each); never freed. The
// UTF-16 flavours all share the WString one (g_wstring_empty).
extern u8 g_empty_bytes[4];
extern u16 g_wstring_empty[2];

// 8-bit string with an AllocatorRef and an inline buffer following in its owner.
struct InlineByteStringHead {
    u32 begin;
    u32 end;
    u32 cap;
    u32 allocator;
    u32 flags;
    u32 inline_ptr;
};
static_assert(sizeof(InlineByteStringHead) == 24);

// The Java asset bindings: filled once by the asset set-up, read by every Java file operation.
struct JavaAssetBindings {
    u32 unused0;
    u32 vm;             // 4: the JavaVM
    u32 env;            // 8: the environment of the set-up thread
    u32 asset_manager;  // 12: global reference
    u32 read_buffer;    // 16: global reference of a 65,536-byte Java byte array
    u32 unused20[23];
    u32 stream_close;  // 112
    u32 stream_read;   // 116
    u32 unused120[513];
    u32 stream_skip;        // 2172
    u32 manager_open;       // 2176
    u32 manager_open_fd;    // 2180
    u32 manager_list;       // 2184
    u32 descriptor_length;  // 2188
};
static_assert(offsetof(JavaAssetBindings, stream_close) == 112 &&
              offsetof(JavaAssetBindings, stream_skip) == 2172);
static_assert(sizeof(JavaAssetBindings) == 2192);
extern JavaAssetBindings g_java_asset_bindings;
