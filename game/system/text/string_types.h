// Guest layouts of the system layer's string flavours: the 8-bit and UTF-16 strings with an
// AllocatorRef, with or without an inline buffer, the scratch buffers, and the shared empty
// buffers every empty string points at.
#pragma once

#include <cstddef>

#include "guest.h"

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

// {Allocator, flags word}: storage from the allocator's slot 2 (size, 0, flags), back through
// slot 4 (address, size).
struct AllocatorRef {
    u32 allocator;
    u32 flags;
};
static_assert(sizeof(AllocatorRef) == 8);

// 8-bit string whose storage comes through its AllocatorRef.
struct AllocByteString {
    u32 begin;
    u32 end;
    u32 cap;
    AllocatorRef alloc;
};
static_assert(offsetof(AllocByteString, alloc) == 12 && sizeof(AllocByteString) == 20);

// UTF-16 string whose storage comes through its AllocatorRef.
struct AllocWString {
    u32 begin;
    u32 end;
    u32 cap;
    AllocatorRef alloc;
};
static_assert(sizeof(AllocWString) == 20);

// UTF-16 string with a 256-unit inline buffer (536 bytes); heap buffers through its AllocatorRef.
struct InlineWString {
    u32 begin;
    u32 end;
    u32 cap;
    AllocatorRef alloc;
    u32 inline_ptr;
    u16 storage[256];
};
static_assert(offsetof(InlineWString, inline_ptr) == 20 && offsetof(InlineWString, storage) == 24);
static_assert(sizeof(InlineWString) == 536);

// 8-bit string with a 256-byte inline buffer (an InlineByteString with its buffer behind it).
struct InlineByteString256 {
    u32 begin;
    u32 end;
    u32 cap;
    AllocatorRef alloc;
    u32 inline_ptr;
    char storage[256];
};
static_assert(offsetof(InlineByteString256, storage) == 24 && sizeof(InlineByteString256) == 280);

// UTF-16 string with a 32-unit inline buffer whose heap buffers come from global operator new.
struct HeapInlineWString32 {
    u32 begin;
    u32 end;
    u32 cap;
    u32 unused;
    u32 inline_ptr;
    u16 storage[32];
};
static_assert(offsetof(HeapInlineWString32, inline_ptr) == 16 && sizeof(HeapInlineWString32) == 84);

// Scratch buffers for one line or value: an inline area, then the data pointer, a caller's
// external buffer (never freed) and the capacity in elements.
struct ScratchBuffer {
    u8 storage[256];
    u32 data;
    u32 external;
    u32 capacity;
};
static_assert(offsetof(ScratchBuffer, data) == 256 && sizeof(ScratchBuffer) == 268);

struct WideScratchBuffer {
    u16 storage[256];
    u32 data;
    u32 external;
    u32 capacity;
};
static_assert(offsetof(WideScratchBuffer, data) == 512 && sizeof(WideScratchBuffer) == 524);
