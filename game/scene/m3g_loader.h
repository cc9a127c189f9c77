// The M3G file loader's guest layouts (the loader with its object table, the cache of loaded files
// by normalised path) and the field reads every object reader shares.
//
// Model files are outside input. The readers get the loader's stream forwarder, which also carries
// the end-of-data state: a short read marks the input failed, every later read returns zeros
// without touching the stream, and counts are checked against the bytes the file still holds
// before they size an allocation or a loop. The object loop ends the file at the first failure.
#pragma once

#include "game/core/log_types.h"
#include "game/core/sync_types.h"
#include "game/scene/scene_types.h"
#include "game/system/text/wstring.h"

struct M3gObjectSlot {
    u8 root;  // 1 while no later record refers to the object
    u8 pad[3];
    u32 object;  // counted Object3D, or null
};
static_assert(sizeof(M3gObjectSlot) == 8);

struct M3gLoader {
    WordVector table;  // M3gObjectSlot entries; slot 0 is the null reference
    u32 cache;         // M3gLoaderCache, not owned
    WString base_directory;
    u8 resolve_external_images;
    u8 pad[3];
};
static_assert(offsetof(M3gLoader, cache) == 16 && offsetof(M3gLoader, base_directory) == 20);
static_assert(sizeof(M3gLoader) == 44);

struct M3gLoaderCache {
    u32 hasher;
    u32 buckets;  // bucket_count + 1 words, the last the never-empty end marker
    u32 bucket_count;
    u32 entry_count;
    ScenePolicy policy;
    u32 allocator;
    CallbackHolder path_rewrite_hook;
};
static_assert(offsetof(M3gLoaderCache, path_rewrite_hook) == 32 && sizeof(M3gLoaderCache) == 48);

struct M3gCacheNode {
    WString key;       // normalised path
    WordVector roots;  // counted Object3D references
    u32 next;
};
static_assert(sizeof(M3gCacheNode) == 40);

// The stream forwarder the reader hands to the object readers: the forwarder itself, then the
// end-of-data state of the file being read.
struct M3gInput {
    StreamReader forwarder;
    u32 size;  // bytes in the file, or M3G_SIZE_UNKNOWN
    u8 failed;
    u8 pad[3];
};

constexpr u32 M3G_SIZE_UNKNOWN = 0xFFFFFFFFu;

// The cache the object model's load by path uses when one is installed (null otherwise).
extern u32 g_m3g_loader_cache;

namespace m3g {

constexpr u32 STREAM_READ = 3, STREAM_TELL = 4, STREAM_SEEK = 5;
constexpr u32 SEEK_FROM_START = 0;

// Raw read of `n` bytes to `dst`; false (and the input failed) on a short read.
bool read(u32 in, u32 dst, u32 n, u32 sp);
u8 byte(u32 in, u32 sp);
bool boolean(u32 in, u32 sp);  // exactly 0 or 1
u16 u16le(u32 in, u32 sp);
u32 u32le(u32 in, u32 sp);
float f32(u32 in, u32 sp);
u32 tell(u32 in, u32 sp);
bool failed(u32 in);
// Whether `count` elements of `size` bytes can still follow; marks the input failed when not.
bool fits(u32 in, s64 count, u32 size, u32 sp);

// The object of slot `index` when it answers to class id `expected` (any object for ANY_CLASS);
// null for empty, unknown or forward slots and for objects of another class. A returned object's
// slot stops being a root.
constexpr s32 ANY_CLASS = -1;
u32 resolve(u32 loader, u32 index, s32 expected, u32 sp);
u32 read_reference(u32 loader, u32 in, s32 expected, u32 sp);

// New object of `size` bytes made by `construct`, holding one reference; 0 when out of memory.
u32 create(u32 size, u64 (*construct)(u32, u32, u32, u32, u32), u32 sp);

void touch_error(u32 sp);
void touch_warning(u32 sp);
void touch_info(u32 sp);

// Counted-reference arrays {begin, end, capacity end}: append, and release everything.
void append_reference(u32 array, u32 object, u32 sp);
void release_references(u32 array, u32 sp);

// A new empty named-set map held by a fresh shared pointer ({0, 0} when out of memory).
SharedPtr new_named_set_map(u32 sp);
// The object of one record (type, loader, stream) with one reference; 0 for skipped types.
u64 read_record_object(u32 type, u32 loader, u32 in, u32 sp);
// Destroys a cache built in place: the hook, every entry, the bucket array.
void destroy_cache(u32 cache, u32 sp);

// Whether the name of an external image (user parameter 900), relative to `base`, stays inside
// the asset tree: relative, and never climbing above the tree's top directory.
bool external_name_allowed(const WString& base, const std::u16string& name);

}  // namespace m3g
