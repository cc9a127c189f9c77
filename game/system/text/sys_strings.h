// The string rules shared by the system layer's string flavours that allocate through an
// AllocatorRef (8-bit and UTF-16, with or without an inline buffer): begin, end and capacity end
// pointers, a terminator always present, a shared empty buffer that is never freed, and the
// growth step (twice a capacity above 8, else 8, at least the length required).
#pragma once

#include "game/system/config/config_reader.h"
#include "game/system/config/property_store.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/files/platform_file.h"
#include "game/system/streams/io_stream.h"
#include "game/system/text/string_types.h"
#include "guest.h"

namespace sysstr {

// A view of one string object's words.
struct Str {
    u32 obj;         // {begin, end, capacity end, AllocatorRef} at the object's address
    u32 unit;        // 1 or 2 bytes
    u32 inline_buf;  // the inline buffer, or 0
    u32& begin() const { return ref<u32>(obj); }
    u32& end() const { return ref<u32>(obj + 4); }
    u32& cap() const { return ref<u32>(obj + 8); }
    AllocatorRef& alloc() const { return ref<AllocatorRef>(obj + 12); }
    u32 length() const { return (end() - begin()) / unit; }
    u32 capacity() const { return (cap() - begin()) / unit - 1; }
};

inline Str bytes(u32 obj) { return {obj, 1, 0}; }
inline Str wide(u32 obj) { return {obj, 2, 0}; }
inline Str inline_wide(u32 obj) { return {obj, 2, ref<InlineWString>(obj).inline_ptr}; }
inline Str inline_bytes(u32 obj) { return {obj, 1, ref<u32>(obj + 20)}; }

u32 grown_capacity(u32 capacity, u32 required);

// Storage through the string's AllocatorRef.
u32 allocate(const Str& s, u32 bytes, u32 sp);
void free_buffer(const Str& s, u32 buffer, u32 bytes, u32 sp);

bool owns(const Str& s);
// Puts the string on its inline buffer or the shared empty buffer (nothing is freed).
void make_empty(const Str& s);
// Releases an owned buffer and leaves the string empty.
void release(const Str& s, u32 sp);
// Set capacity: n below the length truncates; otherwise the text moves into exactly n + 1 units
// (n = 0: back to the empty or inline buffer).
void set_capacity(const Str& s, u32 n, u32 sp);
void reserve(const Str& s, u32 n, u32 sp);
// Appends [b, e) (which may lie inside the string).
void append(const Str& s, u32 b, u32 e, u32 sp);
void assign(const Str& s, u32 b, u32 e, u32 sp);
// Cuts to n units, or grows to n units filled with zeros.
void resize(const Str& s, u32 n, u32 sp);
void truncate(const Str& s, u32 n);

// Lower-cases every unit up to 0xFF through the C library's table.
void lower(const Str& s);
// Removes blanks (0x20, 0x09) at the end, at the start.
void trim_right(const Str& s);
void trim_left(const Str& s);

// The C library's lower case of a byte value.
u32 lower_unit(u32 c);

// AllocByteString helpers.
void init_bytes(AllocByteString& s, u32 allocator);  // empty, flags 0
void bytes_from(AllocByteString& s, u32 allocator, u32 b, u32 e, u32 sp);
void bytes_from_text(AllocByteString& s, u32 allocator, u32 text, u32 sp);
// InlineWString helpers.
void init_inline_wide(InlineWString& s, u32 allocator);

// Length of a zero-terminated UTF-16 text.
u32 wide_length(u32 text);

}  // namespace sysstr
