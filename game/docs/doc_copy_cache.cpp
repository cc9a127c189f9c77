// The copy cache of a target document: for each source document, which source node became which
// target node, so that a node referenced twice is copied once. Two levels of red-black tree maps:
// source document to a shared inner map, inner map from source node index to target node index.
// Also the two passes over the elements of an array being copied between documents.
//
// A source document is known by its address and the serial number it got at construction: an
// entry made for a document that has since been destroyed is never answered for another document
// that was later built at the same address; that entry's inner map is replaced by an empty one.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/docs/doc_pools.h"
#include "game/docs/types.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 CACHE_NODE_SIZE = 32, INNER_NODE_SIZE = 24, INNER_MAP_SIZE = 28;
constexpr u32 NODE_KEY = 16, NODE_VALUE = 20, CACHE_SERIAL = 28;
constexpr u32 PLACEHOLDER_BLOCK = 16, MAP_BLOCK = 20, BLOCK_OBJECT = 16;
constexpr u8 DISPOSES = 0x80;
constexpr u32 SLOT_DESTROY = 0, SLOT_DISPOSE = 2;

bool unsigned_less(u32 a, u32 b) { return load32(a) < load32(b); }
bool signed_less(u32 a, u32 b) { return s32(load32(a)) < s32(load32(b)); }

u32 cache_of(u32 d) { return gaddr(&ref<DataDocument>(d).copy_cache[0]); }

u32 default_allocator(u32 sp) { return lo32(f_00350930(0, 0, 0, 0, sp)); }

std::mutex g_serial_lock;
std::unordered_map<u32, u32> g_serials;
u32 g_next_serial = 1;

}  // namespace

// Control blocks: the placeholder of a new cache entry holds nothing; the block of an inner map
// disposes of the map.
GUEST_TABLE(vt_DocCachePlaceholderBlock, f_00336480, f_003367cc, f_00336480);
GUEST_TABLE(vt_DocInnerMapBlock, f_00336480, f_003367cc, f_00336b98);

void doc_register(u32 document) {
    std::lock_guard<std::mutex> hold(g_serial_lock);
    g_serials[document] = g_next_serial++;
    if (g_next_serial == 0) g_next_serial = 1;
}
void doc_unregister(u32 document) {
    std::lock_guard<std::mutex> hold(g_serial_lock);
    g_serials.erase(document);
}
u32 doc_serial(u32 document) {
    std::lock_guard<std::mutex> hold(g_serial_lock);
    const auto it = g_serials.find(document);
    return it == g_serials.end() ? 0 : it->second;
}

namespace {

u32 new_block(u32 size, u32 sp) { return lo32(f_0027e8e8(size, 0, 0, 0, sp)); }

u32 control_block(u32 table, u32 size, u8 flag, u32 object, u32 sp) {
    const u32 b = new_block(size, sp);
    if (!b) return 0;
    ref<SharedControlBlock>(b) = {table, 1, 1, u8(size), flag, 0};
    if (size > BLOCK_OBJECT) store32(b + BLOCK_OBJECT, object);
    return b;
}

void free_inner_map(u32 map, u32 sp) {
    f_00336a34(map, omap::root(map), 0, 0, sp);
    vcall(default_allocator(sp), ALLOC_SLOT_FREE, map, INNER_MAP_SIZE, 0, sp);
}

// A new empty inner map held by its own control block; {0, 0} when storage ran out.
SharedPtr new_inner_map(u32 sp) {
    const u32 map = lo32(
        vcall(default_allocator(sp), ALLOC_SLOT_ALIGNED, INNER_MAP_SIZE, 0, 0, StackArgs(sp, {4, 0}).sp));
    if (!map) return {0, 0};
    std::memset(ptr<void>(map), 0, INNER_MAP_SIZE);
    omap::reset(map);
    const u32 block = control_block(gaddr(vt_DocInnerMapBlock), MAP_BLOCK, DISPOSES, map, sp);
    if (!block) {
        free_inner_map(map, sp);
        return {0, 0};
    }
    return {map, block};
}

struct Found {
    u32 node;
    u8 inserted;
    u8 pad[3];
};

}  // namespace

// The inner map for a source document (target document, source document), created when missing.
// An entry left by a destroyed document at the same address starts over with an empty map.
GUEST_FN(f_00337f08) {
    const u32 cache = cache_of(r0);
    const u32 key = r1;
    const u32 serial = doc_serial(r1);
    Found f{};
    f_00337e40(gaddr(&f), cache, gaddr(&key), 0, sp);
    if (!f.inserted && ref<u32>(f.node + CACHE_SERIAL) == serial && ref<SharedPtr>(f.node + NODE_VALUE).obj)
        return ret(ref<SharedPtr>(f.node + NODE_VALUE).obj);
    SharedPtr fresh = new_inner_map(sp);
    if (!fresh.obj) return ret(0);
    SharedPtr old = ref<SharedPtr>(f.node + NODE_VALUE);
    ref<SharedPtr>(f.node + NODE_VALUE) = fresh;
    store32(f.node + CACHE_SERIAL, serial);
    f_00336bcc(gaddr(&old), 0, 0, 0, sp);
    return ret(fresh.obj);
}

// Cache node of a source document (result, cache, pointer to the key), or the header.
GUEST_FN(f_003366f0) {
    store32(r0, omap::find(r1, r2, unsigned_less));
    return ret(r0);
}
// Inner node of a source node index (result, inner map, pointer to the key), or the header.
GUEST_FN(f_00336754) {
    store32(r0, omap::find(r1, r2, signed_less));
    return ret(r0);
}

// Find or insert (result {node, inserted}, map, pointer to the key): the node holding the key, or
// a new one made by `make` (result, map, parent, pointer to the key) under the position found.
template <typename Less>
uint64_t find_or_insert(u32 result, u32 map, u32 key, Less less, fn_t make, u32 sp) {
    const omap::Position p = omap::locate_unique(map, key, less);
    auto& f = ref<Found>(result);
    if (p.found) {
        f.node = p.node;
        f.inserted = 0;
        return ret(result);
    }
    u32 made = 0;
    make(gaddr(&made), map, p.node, key, sp);
    f.node = made;
    f.inserted = 1;
    return ret(result);
}

// Find or insert a cache node (result {node, inserted}, cache, pointer to the key).
GUEST_FN(f_00337e40) { return find_or_insert(r0, r1, r2, unsigned_less, f_00337d34, sp); }

// New cache node (result, cache, parent, pointer to the key): {key, SharedPtr {null, placeholder}}.
GUEST_FN(f_00337d34) {
    const u32 n = new_block(CACHE_NODE_SIZE, sp);
    std::memset(ptr<void>(n), 0, CACHE_NODE_SIZE);
    store32(n + NODE_KEY, ref<u32>(r3));
    ref<SharedPtr>(n + NODE_VALUE) = {
        0, control_block(gaddr(vt_DocCachePlaceholderBlock), PLACEHOLDER_BLOCK, 0, 0, sp)};
    omap::link(r1, omap::goes_left(r1, r2, r3, unsigned_less), n, r2);
    store32(r0, n);
    return ret(r0);
}

// Find or insert an inner node (result {node, inserted}, inner map, pointer to the key).
GUEST_FN(f_00337c6c) { return find_or_insert(r0, r1, r2, signed_less, f_00337bd0, sp); }

// New inner node (result, inner map, parent, pointer to the key): {key, 0}.
GUEST_FN(f_00337bd0) {
    const u32 n = new_block(INNER_NODE_SIZE, sp);
    std::memset(ptr<void>(n), 0, INNER_NODE_SIZE);
    store32(n + NODE_KEY, ref<u32>(r3));
    omap::link(r1, omap::goes_left(r1, r2, r3, signed_less), n, r2);
    store32(r0, n);
    return ret(r0);
}

// Release of a shared pointer to an inner map.
GUEST_FN(f_00336bcc) {
    auto& p = ref<SharedPtr>(r0);
    const u32 block = p.ctrl;
    if (!block) return ret(0);
    auto& b = ref<SharedControlBlock>(block);
    const bool disposes = b.flag & DISPOSES;
    if (--b.use_count == 0) {
        if (disposes)
            vcall(block, SLOT_DISPOSE, 0, 0, 0, sp);
        else if (p.obj)
            free_inner_map(p.obj, sp);
    }
    if (--b.weak_count == 0) {
        if (disposes) vcall(block, SLOT_DESTROY, 0, 0, 0, sp);
        f_0027e660(block, 0, 0, 0, sp);
    }
    return ret(0);
}

// Frees an inner map's subtree (inner map, subtree root): right subtree, the node, then left.
GUEST_FN(f_00336a34) {
    for (u32 n = r1; n;) {
        f_00336a34(r0, ref<omap::TreeNode>(n).right, 0, 0, sp);
        const u32 left = ref<omap::TreeNode>(n).left;
        f_0027e660(n, 0, 0, 0, sp);
        n = left;
    }
    return ret(0);
}

// Dispose of an inner map (its control block).
GUEST_FN(f_00336b98) {
    const u32 map = load32(r0 + BLOCK_OBJECT);
    if (map) free_inner_map(map, sp);
    store32(r0 + BLOCK_OBJECT, 0);
    return ret(r0);
}

// Deleting destructors without body.
GUEST_FN(f_003367b8) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003367cc) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- array elements ----

namespace {

u32 element(u32 reference, u32 i, u32 sp) { return lo32(f_003359e4(reference, i, 0, 0, sp)); }

// The array the element references (types 15 and 17), node -1 when none.
DocValueRef element_array(u32 reference, u32 i, u32 sp) {
    DocValueRef out{};
    f_0033d2e8(gaddr(&out), reference, gaddr(&i), 0, sp);
    return out;
}
DocCursor element_cursor(u32 reference, u32 i, u32 sp) {
    DocCursor out{};
    f_0033d378(gaddr(&out), reference, gaddr(&i), 0, sp);
    return out;
}

}  // namespace

// Structure-type pre-pass (target reference, source reference): the element structure types of the
// arrays and the structure types of the nodes the source elements reference.
GUEST_FN(f_00335798) {
    const DocValueRef t = ref<DocValueRef>(r0);
    const u32 n = lo32(f_00335950(r1, 0, 0, 0, sp));
    if (t.type != DOC_ARRAY_REF && t.type != DOC_NODE_REF) return ret(0);
    for (u32 i = 0; i < n; i++) {
        DocValueRef a = element_array(r1, i, sp);
        if (a.node >= 0) {
            f_00339bac(t.document, gaddr(&a), 0, 0, sp);
        } else if (t.type == DOC_NODE_REF) {
            DocCursor c = element_cursor(r1, i, sp);
            if (c.node >= 0 && c.type != -1) f_00338f7c(t.document, gaddr(&c), 0, 0, sp);
        }
    }
    return ret(0);
}

// Element copy (target reference, source reference): references through the array and node copies,
// inline structures member by member, keys by text, everything else byte for byte. Element
// addresses are taken again after every nested copy, which may move the target's heap.
GUEST_FN(f_00335a50) {
    const DocValueRef t = ref<DocValueRef>(r0);
    const DocValueRef s = ref<DocValueRef>(r1);
    const u32 n = lo32(f_00335950(r1, 0, 0, 0, sp));
    for (u32 i = 0; i < n; i++) {
        if (!element(r1, i, sp) || !element(r0, i, sp)) continue;
        if (t.type == DOC_ARRAY_REF || t.type == DOC_NODE_REF) {
            DocValueRef a = element_array(r1, i, sp);
            s32 copied = -1;
            if (a.node >= 0) {
                DocValueRef out{};
                f_003396e4(gaddr(&out), t.document, gaddr(&a), 0, sp);
                copied = out.node;
            } else if (t.type == DOC_NODE_REF) {
                DocCursor c = element_cursor(r1, i, sp);
                DocCursor out{};
                if (c.node >= 0) f_003393f0(gaddr(&out), t.document, gaddr(&c), 0, sp);
                copied = c.node >= 0 ? out.node : -1;
            }
            if (const u32 at = element(r0, i, sp)) store32(at, u32(copied));
        } else if (t.type == DOC_STRUCT) {
            DocCursor tc = element_cursor(r0, i, sp), sc = element_cursor(r1, i, sp);
            f_0033d19c(gaddr(&tc), gaddr(&sc), 0, 0, sp);
        } else if (t.type == 13) {
            WString text{};
            f_0033a628(gaddr(&text), s.document, load16(element(r1, i, sp)), 0, sp);
            const u32 key = lo32(f_00338420(t.document, gaddr(&text), 0, 0, sp));
            f_00048dc4(gaddr(&text), 0, 0, 0, sp);
            store16(element(r0, i, sp), u16(key));
        } else {
            const u32 pair[2] = {s.type, s.extra};
            const u32 size = lo32(f_00337828(s.document, gaddr(pair), 0, 0, sp));
            if (size <= t.stride && size <= s.stride)
                std::memmove(ptr<void>(element(r0, i, sp)), ptr<void>(element(r1, i, sp)), size);
        }
    }
    return ret(0);
}
