// Guest layouts of the growable in-memory IoStream and the counted byte block that memory
// streams share.
#pragma once

#include <cstddef>

#include "game/system/streams/io_stream.h"
#include "guest.h"

// Class identifier answered by the type-identifier slot.
constexpr u32 TYPE_ID_MEMORY_STREAM = 0x4d656d53;  // "MemS"

// A counted byte block that memory streams share (allocated with an allocator header).
struct SharedByteBuffer {
    u32 vtable;
    u32 allocator;  // gives the data block and takes it back
    u32 data;
    s32 count;
    u8 owns;  // the data is freed with the last release
    u8 pad[3];
};
static_assert(offsetof(SharedByteBuffer, data) == 8 && offsetof(SharedByteBuffer, count) == 12);
static_assert(offsetof(SharedByteBuffer, owns) == 16 && sizeof(SharedByteBuffer) == 20);

// The growable in-memory IoStream.
struct MemoryIoStream {
    u32 vtable;
    u32 buffer;     // current SharedByteBuffer (one counted reference), or 0
    u32 allocator;  // for new buffers, or 0
    u32 name;       // name tag handed to new buffers, or 0
    s32 count;
    u32 size;
    u32 capacity;
    u32 position;
    u8 growable;  // option 1
    u8 pad[3];
    float factor;  // option 4: growth factor
    s32 addend;    // option 8: growth addend, never negative
    s32 option16;
};
static_assert(offsetof(MemoryIoStream, count) == 16 && offsetof(MemoryIoStream, size) == 20);
static_assert(offsetof(MemoryIoStream, position) == 28 && offsetof(MemoryIoStream, growable) == 32);
static_assert(offsetof(MemoryIoStream, factor) == 36 && offsetof(MemoryIoStream, option16) == 44);
static_assert(sizeof(MemoryIoStream) == 48);

// The smallest growth factor a memory stream takes, and its default.
constexpr float MEMORY_STREAM_MIN_FACTOR = 1.0f;

extern u32 vt_MemoryIoStream[];
extern u32 vt_SharedByteBuffer[];
