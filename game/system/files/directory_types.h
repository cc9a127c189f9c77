// Guest layouts of the platform layer's directory reading: the search record that holds the
// entry just read, the entry lists that directory listings fill, and the two names every
// directory holds for itself and its parent.
#pragma once

#include <cstddef>
#include <string>

#include "game/core/kernel_types.h"
#include "game/system/files/asset_bindings.h"
#include "game/system/files/platform_file.h"
#include "game/system/jni/jni_scope.h"
#include "game/system/streams/io_stream.h"
#include "game/system/text/string_types.h"
#include "guest.h"

// Room for a name, a directory path and a pattern in the search record: 1,023 units and a
// terminator each.
constexpr u32 DIR_TEXT_UNITS = 1024;

// The state of one directory search; the fields up to `size_hi` describe the entry just read.
struct DirSearch {
    u16 name[DIR_TEXT_UNITS];  // a directory's name ends with '/'
    u8 is_dir;
    u8 allocated;  // 1 when find first allocated the record (find close frees it)
    u8 pad[2];
    u32 ctime;  // seconds; 0 when unknown
    u32 mtime;
    u32 unused2060;
    u32 size_lo;
    u32 size_hi;
    u16 dir[DIR_TEXT_UNITS];      // ends with '/'
    u16 pattern[DIR_TEXT_UNITS];  // "*" when none was given; empty accepts every name
    u32 handle;                   // the open DIR, or the asset-listing marker
    u32 listing;                  // asset listing: global reference of the Java string array
    s32 index;                    // asset listing: next element
    u32 unused6180[15];
};
static_assert(offsetof(DirSearch, is_dir) == 2048 && offsetof(DirSearch, allocated) == 2049);
static_assert(offsetof(DirSearch, ctime) == 2052 && offsetof(DirSearch, mtime) == 2056);
static_assert(offsetof(DirSearch, size_lo) == 2064 && offsetof(DirSearch, dir) == 2072);
static_assert(offsetof(DirSearch, pattern) == 4120 && offsetof(DirSearch, handle) == 6168);
static_assert(offsetof(DirSearch, listing) == 6172 && offsetof(DirSearch, index) == 6176);
static_assert(sizeof(DirSearch) == 6240);

// Entry types of a listing node.
constexpr u32 ENTRY_DIRECTORY = 1;
constexpr u32 ENTRY_FILE = 2;

// One listed entry: a node of a circular doubly linked list.
struct DirEntryNode {
    u32 next;  // the list head after the last node
    u32 prev;
    u32 type;           // ENTRY_DIRECTORY or ENTRY_FILE; 0 in a new node
    PlainWString name;  // a directory's name ends with '/'
    u32 unused24;
    u32 ctime;
    u32 mtime;
    u32 unused36;
    u32 size_lo;
    u32 size_hi;
};
static_assert(offsetof(DirEntryNode, type) == 8 && offsetof(DirEntryNode, name) == 12);
static_assert(offsetof(DirEntryNode, ctime) == 28 && offsetof(DirEntryNode, mtime) == 32);
static_assert(offsetof(DirEntryNode, size_lo) == 40 && sizeof(DirEntryNode) == 48);

// The head of an entry list; an empty list's links point at the head itself.
struct DirEntryList {
    u32 first;
    u32 last;
    AllocatorRef alloc;  // the nodes' storage
};
static_assert(sizeof(DirEntryList) == 16);

// Listing flags.
constexpr u32 LIST_DIRECTORIES = 1;
constexpr u32 LIST_FILES = 2;
constexpr u32 LIST_CURRENT = 4;  // append an entry for the directory itself
constexpr u32 LIST_PARENT = 8;   // put an entry for the parent first

// The names of a directory's own entries, as listed entries carry them.
inline constexpr char16_t DIR_CURRENT_NAME[] = u"./";
inline constexpr char16_t DIR_PARENT_NAME[] = u"../";

// The UTF-8 form of a NUL-terminated UTF-16 text, however long (through the library converter).
std::string utf8_of(u32 wide, u32 sp);
