// Small host-side helpers the text engine's translated functions share: locks, allocators,
// reference counts, UTF-16 texts and the engine's hash maps.
#pragma once

#include "game/text/types.h"
#include "protos.h"

namespace textengine {

// The module's current Allocator word (set at engine start).
u32 current_allocator();

// RecursiveLock.
inline void lock(u32 l, u32 sp) { f_00288a54(l, 0, 0, 0, sp); }
inline void unlock(u32 l, u32 sp) { f_00288aa4(l, 0, 0, 0, sp); }
struct LockGuard {
    u32 l, sp;
    LockGuard(u32 lock_addr, u32 sp_) : l(lock_addr), sp(sp_) { lock(l, sp); }
    ~LockGuard() { unlock(l, sp); }
};

// Allocator: slot 2 allocate (size, flags), slot 4 free (block, size).
inline u32 alloc(u32 allocator, u32 size, u32 flags, u32 sp) {
    return lo32(vcall(allocator, 2, size, flags, 0, sp));
}
inline u32 alloc(u32 allocator, u32 size, u32 sp) { return alloc(allocator, size, 0, sp); }
inline void release_block(u32 allocator, u32 block, u32 size, u32 sp) {
    vcall(allocator, 4, block, size, 0, sp);
}
inline void release_block(u32 allocator, u32 block, u32 sp) { release_block(allocator, block, 0, sp); }
inline u32 default_allocator(u32 sp) { return lo32(f_00350930(0, 0, 0, 0, sp)); }

// The library's atomic increment and decrement (they answer the previous value).
inline s32 ref_inc(u32 addr) { return __atomic_fetch_add(ptr<s32>(addr), 1, __ATOMIC_SEQ_CST); }
inline s32 ref_dec(u32 addr) { return __atomic_fetch_sub(ptr<s32>(addr), 1, __ATOMIC_SEQ_CST); }

// Stream virtual slots.
inline void stream_retain(u32 s, u32 sp) { vcall(s, 2, 0, 0, 0, sp); }
inline void stream_release(u32 s, u32 sp) { vcall(s, 3, 0, 0, 0, sp); }

// UTF-16 texts.
inline u32 u16len(u32 text) {
    u32 n = 0;
    while (ref<u16>(text + 2 * n)) n++;
    return n;
}
inline u16 fold(u16 c) { return c >= 'A' && c <= 'Z' ? u16(c + 32) : c; }
inline u16 lower_ctype(u16 c) { return c <= 255 ? u16(std::tolower(c)) : c; }
inline u32 text_hash(u32 begin, u32 units) {
    u32 h = textlit::HASH_BASIS;
    for (u32 i = 0; i < units; i++) h = (h * textlit::HASH_PRIME) ^ ref<u16>(begin + 2 * i);
    return h;
}

// After a scaler call on a face: a non-zero error word means the scaler has released the face's
// ScalerMemory with every object made with it (font, instance, glyph buffers), so the face drops
// its pointers to them instead of using or freeing them again. Answers whether that happened.
inline bool scaler_failed(u32 face) {
    ScalerFace& f = ref<ScalerFace>(face);
    if (!f.error) return false;
    f.memory = f.font = f.instance = 0;
    return true;
}

// ---- hash maps (hash_maps.cpp) ----
// A hash map's node shape: size, where its next word lies, how its key hashes.
struct NodeShape {
    u32 size;
    u32 nextOffset;
    u32 (*hash)(u32 node);
};
// Fixed maps: set the header, pool and inline bucket area up (`inlineNodes` nodes of the shape).
void fixed_map_init(u32 map, const NodeShape& shape, u32 inlineNodes, u32 bucketWords, u32 sp);
// Heap maps: an empty map over the shared one-bucket array with a ContainerAllocator.
void heap_map_init(u32 map, u32 allocator);
// The node whose key `equal` accepts, in the chain of `hash`, or 0.
u32 map_find(u32 map, const NodeShape& shape, u32 hash, bool (*equal)(u32 node, u32 key), u32 key);
// Links a new node (made by `make_node`, which copies the value) at the head of its chain,
// rehashing first when the load policy asks; `fixed` maps take nodes from their pool.
u32 map_insert(u32 map, const NodeShape& shape, bool fixed, u32 hash, u32 value, u32 value_size, u32 sp);
// Unlinks and frees one node.
void map_erase(u32 map, const NodeShape& shape, bool fixed, u32 node, u32 sp);
// Moves every node to a bucket array of `count` buckets.
void map_rehash(u32 map, const NodeShape& shape, bool fixed, u32 count, u32 sp);
// Frees every node (after `each` saw it) and a heap bucket array; the count becomes 0.
void map_clear(u32 map, const NodeShape& shape, bool fixed, void (*each)(u32 node, u32 sp), u32 sp);
// Calls `each` for every node in bucket order.
template <class F>
void map_each(u32 map, const NodeShape& shape, F each) {
    const HashMap& m = ref<HashMap>(map);
    for (u32 b = 0; b < m.bucketCount; b++)
        for (u32 n = ref<u32>(m.buckets + 4 * b); n;) {
            const u32 next = ref<u32>(n + shape.nextOffset);
            each(n);
            n = next;
        }
}

// Fixed lists: {next, prev} head with a pool over inline nodes.
void fixed_list_init(u32 list, u32 nodeSize, u32 inlineNodes, u32 sp);
u32 fixed_list_push_back(u32 list, u32 nodeSize, u32 sp);  // a node linked at the tail, not cleared
void fixed_list_erase(u32 list, u32 node, u32 sp);
inline bool fixed_list_empty(u32 list) { return ref<u32>(list) == list; }

// Default-ignorable characters: they have no glyph and draw nothing.
inline bool default_ignorable(u32 c) {
    if (c >= 0x2000 && c <= 0x207F)
        return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || c == 0x2028 ||
               (c >= 0x2060 && c <= 0x2063);
    return c == 0x00AD || c == 0x034F || c == 0xFEFF;
}

// Shapes of the engine's maps.
extern const NodeShape GLYPH_RECORD_SHAPE;  // ScalerFace glyph metrics: 16-bit glyph key
extern const NodeShape FAMILY_SHAPE;        // FontRegistry families: UTF-16 key string
extern const NodeShape ALIAS_SHAPE;         // FontRegistry aliases
extern const NodeShape STYLE_SHAPE;         // StyleRegistry ids
extern const NodeShape ATLAS_SHAPE;         // GlyphAtlas glyph table: {owner, glyph} key

}  // namespace textengine
