// Guest layouts of the text table: the registry of named text maps and the text maps, both hash
// maps of UTF-16 keys with chained entries, and the control block of a shared text map.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/system/text/wstring.h"

// Bucket array of n buckets: n + 1 words, word n the end marker that iteration stops at.
constexpr u32 TEXT_BUCKET_END = 0xFFFFFFFFu;

// The hash map state shared by a text map and the registry.
struct TextHashMap {
    u32 unused;
    u32 buckets;
    u32 bucket_count;
    u32 element_count;
    HashPolicy policy;
};
static_assert(sizeof(TextHashMap) == 28);

struct TextEntry {
    WString key;
    WString text;
    u32 next;
};
static_assert(sizeof(TextEntry) == 44 && offsetof(TextEntry, text) == 20);

struct TextTableEntry {
    WString name;
    SharedPtr table;
    u32 next;
};
static_assert(sizeof(TextTableEntry) == 32 && offsetof(TextTableEntry, table) == 20);

// Control block that holds its object: the text map of an installed table, or none.
struct TextMapBlock {
    SharedControlBlock base;
    u32 object;
};
static_assert(sizeof(TextMapBlock) == 20);

// The function-local static that holds the registry map.
struct TextTableHolder {
    StaticObject base;
    u32 map;
};
static_assert(sizeof(TextTableHolder) == 16);

// {entry or end marker, address of its bucket word}, and the same with the inserted flag.
struct TextFound {
    u32 entry;
    u32 slot;
};
struct TextInserted {
    u32 entry;
    u32 slot;
    u8 inserted;
    u8 pad[3];
};
static_assert(sizeof(TextInserted) == 12);

// Control-block classes of a shared text map: the block that owns and disposes of the map, and
// the block of an empty shared pointer.
extern u32 vt_TextMapBlock[];
extern u32 vt_TextEmptyBlock[];

// Makes an empty text map in place (the constructor's first step, before loading).
void text_map_init(u32 map);
