// Guest layouts of the platform layer's wrapping and in-memory IoStreams (buffered, sub-range,
// fixed memory, null) and of the game-side stream over a shared byte vector.
#pragma once

#include <cstddef>

#include "guest.h"

// Class identifiers answered by the type-identifier slot.
constexpr u32 TYPE_ID_BUFFERED_STREAM = 0x42756653;   // "BufS"
constexpr u32 TYPE_ID_SUB_RANGE_STREAM = 0x53756253;  // "SubS"
constexpr u32 TYPE_ID_FIXED_STREAM = 0x46697853;      // "FixS"
constexpr u32 TYPE_ID_NULL_STREAM = 0x4e756c53;       // "NulS"

// An IoStream with a read buffer and a write buffer in front of an inner IoStream.
struct BufferedIoStream {
    u32 vtable;
    u32 inner;  // counted reference, or 0
    u8 cache_size;
    u8 pad[3];
    s32 cached_size;  // -1 while unknown
    s32 count;
    u32 position;        // logical position
    u32 inner_position;  // where the inner stream stands
    u32 allocator;       // of the two buffers
    u32 read_buffer;
    u32 read_capacity;  // 0: reads are not buffered
    u32 read_first;     // inner position of the first buffered byte
    u32 read_fill;      // valid bytes in the read buffer
    u32 write_buffer;
    u32 write_capacity;  // 0: writes are not buffered
    u32 flushed_position;
    u32 pending;  // written bytes waiting in the write buffer
};
static_assert(offsetof(BufferedIoStream, cached_size) == 12 && offsetof(BufferedIoStream, position) == 20);
static_assert(offsetof(BufferedIoStream, allocator) == 28 && offsetof(BufferedIoStream, read_first) == 40);
static_assert(offsetof(BufferedIoStream, write_buffer) == 48 && offsetof(BufferedIoStream, pending) == 60);
static_assert(sizeof(BufferedIoStream) == 64);

// A window [base, base + length) of a parent IoStream.
struct SubRangeIoStream {
    u32 vtable;
    s32 count;
    u32 access;  // 0 when closed
    u32 parent;
    u32 base;
    u32 position;
    u32 length;
};
static_assert(offsetof(SubRangeIoStream, parent) == 12 && sizeof(SubRangeIoStream) == 28);

// An IoStream over a caller's block of fixed capacity.
struct FixedMemoryIoStream {
    u32 vtable;
    u32 data;
    s32 count;
    u32 size;
    u32 capacity;
    u32 position;
};
static_assert(offsetof(FixedMemoryIoStream, size) == 12 && sizeof(FixedMemoryIoStream) == 24);

struct NullIoStream {
    u32 vtable;
    s32 count;
};
static_assert(sizeof(NullIoStream) == 8);

// A Stream (first table) and StreamWriter (second table) over a byte vector that all copies of
// the stream share; the copies form a ring through their `next` and `prev` words.
struct SharedVectorStream {
    u32 vtable;
    u32 next;  // +4 of the next stream of the ring; a lone stream points at its own +4
    u32 prev;
    u32 vector;  // ByteVector, or 0
    u32 position;
    u32 vtable2;  // the StreamWriter side
};
static_assert(offsetof(SharedVectorStream, vector) == 12 && offsetof(SharedVectorStream, vtable2) == 20);
static_assert(sizeof(SharedVectorStream) == 24);

extern u32 vt_BufferedIoStream[];
extern u32 vt_SubRangeIoStream[];
extern u32 vt_FixedMemoryIoStream[];
extern u32 vt_NullIoStream[];
extern u32 vt_SharedVectorStream[];
// The StreamWriter table of SharedVectorStream: the object's +20 word points one word into it,
// past the offset back to the whole stream.
extern u32 vt_SharedVectorStreamWriterTable[];
