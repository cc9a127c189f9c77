// Guest layouts of the data documents: the document object with its five record pools, key
// table, key cache and name table, the records of the pools (which are also the file's records),
// the value types with their sizes, and the cursor and handle records that name places in a
// document.
#pragma once

#include <cstddef>

#include "guest.h"

// One record pool: records loaded with the file, then records added in memory.
struct DocPool {
    u32 base;   // first loaded record in the file image, or 0
    s32 count;  // loaded records (bytes for the heap)
    u32 growth_begin;
    u32 growth_end;
    u32 growth_cap;
    u32 alloc;         // not used
    s32 growth_count;  // records added (bytes used for the heap)
};
static_assert(sizeof(DocPool) == 28);

// {begin, end, capacity end, allocator word} on global operator new.
struct DocVector {
    u32 begin;
    u32 end;
    u32 cap;
    u32 alloc;
};
static_assert(sizeof(DocVector) == 16);

constexpr u32 KEY_CACHE_BUCKETS = 31;

struct DataDocument {
    u8 loaded;
    u8 pad[3];
    DocVector image;
    DocPool types;    // 6-byte DocStructType records
    DocPool members;  // 8-byte DocMember records
    DocPool arrays;   // 8-byte DocNamedArray records
    DocPool nodes;    // 4-byte node-table words: (heap offset << 3) | kind
    DocPool heap;     // node data bytes
    DocVector keys;   // WStrings; key 0 is the reserved key
    u32 key_lookup;   // the key table's address; the key cache follows
    s32 key_cache[KEY_CACHE_BUCKETS];
    DocVector names;  // interned name pointers; entry 0 is null
    u32 copy_cache[7];
};
static_assert(offsetof(DataDocument, image) == 4 && offsetof(DataDocument, types) == 20);
static_assert(offsetof(DataDocument, members) == 48 && offsetof(DataDocument, arrays) == 76);
static_assert(offsetof(DataDocument, nodes) == 104 && offsetof(DataDocument, heap) == 132);
static_assert(offsetof(DataDocument, keys) == 160 && offsetof(DataDocument, key_lookup) == 176);
static_assert(offsetof(DataDocument, key_cache) == 180 && offsetof(DataDocument, names) == 304);
static_assert(offsetof(DataDocument, copy_cache) == 320 && sizeof(DataDocument) == 348);

// The records below are read in place from loaded files, where they may sit at any byte address:
// they are packed, so every access to them is an unaligned-safe one.
struct __attribute__((packed)) DocStructType {
    u16 name;  // key index
    u16 first_member;
    u16 member_count;
};
static_assert(sizeof(DocStructType) == 6);

// A structure's member, and the entry header of a map node.
struct __attribute__((packed)) DocMember {
    u16 key;  // 0xFFFF: a deleted map entry
    u16 type;
    u16 offset;
    u16 extra;  // byte length of type 14, structure type of type 16
};
static_assert(sizeof(DocMember) == 8);

struct __attribute__((packed)) DocNamedArray {
    u16 name;  // key index
    u16 unused;
    u32 node;
};
static_assert(sizeof(DocNamedArray) == 8);

// Node kinds (the low three bits of a node-table word).
constexpr u32 NODE_STRUCT = 0, NODE_MAP = 1, NODE_ARRAY = 2;

// Value types.
constexpr u32 DOC_BYTES = 14, DOC_NODE_REF = 15, DOC_STRUCT = 16, DOC_ARRAY_REF = 17;

// {document, node index or -1, structure-type index or -1, structure offset after the header}.
struct DocCursor {
    u32 document;
    s32 node;
    s32 type;
    u32 offset;
};
static_assert(sizeof(DocCursor) == 16);

// {document, index or -1} of a structure type or a named array.
struct DocHandle {
    u32 document;
    s32 index;
};
static_assert(sizeof(DocHandle) == 8);

// The FNV-1 words of the key cache's hash and of the file's chunk hashes.
constexpr u32 DOC_HASH_BASIS = 0x811C9DC5u;
constexpr u32 DOC_HASH_PRIME = 0x01000193u;

// {document, array node index or -1, element type, element type extra, element stride}.
struct DocValueRef {
    u32 document;
    s32 node;
    u32 type;
    u32 extra;
    u32 stride;
};
static_assert(sizeof(DocValueRef) == 20);

// The file's magic and the tags of its seven chunks, in the order the writer emits them.
constexpr u8 DOC_MAGIC[4] = {'D', 'D', 'O', 'C'};
constexpr u8 DOC_TAG_TYPES[4] = {'S', 'T', 'Y', 'P'};
constexpr u8 DOC_TAG_MEMBERS[4] = {'M', 'E', 'M', 'B'};
constexpr u8 DOC_TAG_ARRAYS[4] = {'N', 'A', 'R', 'R'};
constexpr u8 DOC_TAG_NODES[4] = {'N', 'O', 'D', 'E'};
constexpr u8 DOC_TAG_HEAP[4] = {'H', 'E', 'A', 'P'};
constexpr u8 DOC_TAG_KEYS[4] = {'K', 'E', 'Y', 'S'};
constexpr u8 DOC_TAG_NAMES[4] = {'N', 'A', 'M', 'E'};
// Key 0 of every document.
constexpr char16_t DOC_RESERVED_KEY[] = u"#";
