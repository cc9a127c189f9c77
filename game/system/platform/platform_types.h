// Guest layouts of the platform system layer's framework objects: the 8-bit and UTF-16 string
// flavours with an AllocatorRef, vectors and listener lists, the property store and its map
// nodes, the configuration loader, the module manager and the configuration text reader.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/system/files/file_types.h"
#include "game/system/platform/platform_records.h"
#include "guest.h"

// ---- strings ----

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

// ---- vectors and listener lists ----

// Dynamic array of 4-byte elements.
struct WordVector {
    u32 begin;
    u32 end;
    u32 cap;
    AllocatorRef alloc;
};
static_assert(sizeof(WordVector) == 20);

// A vector of listener pointers that tolerates removal while it is walked.
struct SysListenerList {
    u32 vtable;
    WordVector entries;
    s32 pending;  // removed entries left as nulls
};
static_assert(offsetof(SysListenerList, entries) == 4 && offsetof(SysListenerList, pending) == 24);
static_assert(sizeof(SysListenerList) == 28);

// ---- property store and configuration loader ----

// Lower-cased 8-bit keys to 8-bit values.
struct PropertyStore {
    u32 vtable;
    OrderedMapWords map;   // 56-byte PropertyNodes
    u32 string_allocator;  // for the temporary keys of lookups
};
static_assert(offsetof(PropertyStore, map) == 4 && offsetof(PropertyStore, string_allocator) == 36);
static_assert(sizeof(PropertyStore) == 40);

struct PropertyNode {
    u32 links[4];
    AllocByteString key;
    AllocByteString value;
};
static_assert(offsetof(PropertyNode, key) == 16 && offsetof(PropertyNode, value) == 36);
static_assert(sizeof(PropertyNode) == 56);

// A set of names: nodes holding only the key.
struct NameNode {
    u32 links[4];
    AllocByteString key;
};
static_assert(sizeof(NameNode) == 36);

struct ConfigLoader {
    u32 vtable;
    u32 allocator;
    OrderedMapWords names;  // section names of the configuration
    PropertyStore all;      // sections for every device
    PropertyStore models;   // sections for listed device models
    PropertyStore devices;  // sections for listed device names
};
static_assert(offsetof(ConfigLoader, names) == 8 && offsetof(ConfigLoader, all) == 40);
static_assert(offsetof(ConfigLoader, models) == 80 && offsetof(ConfigLoader, devices) == 120);
static_assert(sizeof(ConfigLoader) == 160);

// ---- module manager ----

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

// ---- configuration text reader ----

// The reader: its path, its own file, the current stream and the section index's two maps.
struct ConfigTextReader {
    u32 vtable;
    u16 path[1024];
    PlatformFile file;
    u32 stream;    // current IoStream
    u32 encoding;  // TextEncodingId
    u8 writable;
    u8 keep_open;
    u8 locked;  // the section index is valid
    u8 pad;
    u32 retry_ms;
    OrderedMapWords index;  // lowered name -> stream offset of the header line
    OrderedMapWords names;  // lowered name -> name as written
};
static_assert(offsetof(ConfigTextReader, file) == 2052 && offsetof(ConfigTextReader, stream) == 2220);
static_assert(offsetof(ConfigTextReader, encoding) == 2224 && offsetof(ConfigTextReader, writable) == 2228);
static_assert(offsetof(ConfigTextReader, keep_open) == 2229 && offsetof(ConfigTextReader, locked) == 2230);
static_assert(offsetof(ConfigTextReader, retry_ms) == 2232 && offsetof(ConfigTextReader, index) == 2236);
static_assert(offsetof(ConfigTextReader, names) == 2268 && sizeof(ConfigTextReader) == 2300);

struct SectionIndexNode {
    u32 links[4];
    InlineWString key;
    u32 offset;
};
static_assert(offsetof(SectionIndexNode, offset) == 552 && sizeof(SectionIndexNode) == 556);

struct SectionNameNode {
    u32 links[4];
    InlineWString key;
    InlineWString name;
};
static_assert(offsetof(SectionNameNode, name) == 552 && sizeof(SectionNameNode) == 1088);

// {key, value} element of a section's pair list.
struct ConfigPair {
    InlineWString key;
    InlineWString value;
};
static_assert(sizeof(ConfigPair) == 1072);

// Vector of ConfigPairs.
struct PairVector {
    u32 begin;
    u32 end;
    u32 cap;
    AllocatorRef alloc;
};
static_assert(sizeof(PairVector) == 20);

// Reader slots.
constexpr u32 READER_SLOT_DETECT = 8;
constexpr u32 READER_SLOT_ENSURE_OPEN = 9;
constexpr u32 READER_SLOT_RESET = 10;
constexpr u32 READER_SLOT_GET = 11;
constexpr u32 READER_SLOT_GET_UTF8 = 12;
constexpr u32 READER_SLOT_SET = 15;
constexpr u32 READER_SLOT_SET_UTF8 = 16;
constexpr u32 READER_SLOT_PAIRS = 22;
constexpr u32 READER_SLOT_BUILD_INDEX = 25;
constexpr u32 READER_SLOT_LINE8 = 26;
constexpr u32 READER_SLOT_LINE16 = 27;
constexpr u32 READER_SLOT_LINE = 28;
constexpr u32 READER_SLOT_WRITE_TEXT = 29;
constexpr u32 READER_SLOT_GET_BUFFER = 30;

constexpr u32 ENCODING_UTF8 = 8;
constexpr u32 ENCODING_UTF16LE = 1200;
constexpr u32 ENCODING_UTF16BE = 1201;

// Host-resident tables of the classes here.
extern u32 vt_SysListenerList[];
extern u32 vt_PropertyStore[];
extern u32 vt_ModuleManager[];
extern u32 vt_ModuleManagerSecond[];
extern u32 vt_ConfigLoader[];
extern u32 vt_ConfigTextReader[];
// The platform object's base class and the platform class.
extern u32 vt_PlatformBase[];
extern u32 vt_Platform[];
