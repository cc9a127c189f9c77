// Support of the schema-typed record reader: the process-wide schema registry (two tree maps and a
// string-keyed hash map, created on first use), the hash of a type description, the teardown of the
// reader's trees and hash maps, ranged word copies, a 4-byte stream read, counted-handle copies and
// releases, and a sort comparison.
#include <cstring>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/docs/types.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

struct SchemaHashMap {
    u32 unused;
    u32 buckets;
    u32 bucket_count;
    u32 count;
    float max_load;
    float growth;
    u32 next_rehash;
};
static_assert(sizeof(SchemaHashMap) == 28);

struct DocSchemaRegistry {
    StaticObject base;
    u32 map_a[7];
    u32 map_b[7];
    SchemaHashMap hash;
};
static_assert(offsetof(DocSchemaRegistry, map_a) == 12 && offsetof(DocSchemaRegistry, map_b) == 40);
static_assert(offsetof(DocSchemaRegistry, hash) == 68 && sizeof(DocSchemaRegistry) == 96);

constexpr float kMaxLoad = 1.0f;
constexpr float kGrowth = 2.0f;
constexpr u32 STREAM_READ = 3;
constexpr u32 PRIORITY = 92;
constexpr u32 KEY_NEXT_24 = 24, KEY_NEXT_36 = 36;

// The shared one-bucket array every empty hash map starts with; never freed.
u32 g_empty_buckets[2] = {0, 0};

u32 g_registry_guard;
DocSchemaRegistry g_registry;

bool unsigned_less(u32 a, u32 b) { return load32(a) < load32(b); }

void empty_tree(u32 map) { omap::reset(map); }

// Frees every node of a string-keyed hash map (map, offset of the chain word): key buffers through
// their own allocators, then the nodes; buckets become empty, the array stays.
void clear_hash(u32 m, u32 next, u32 sp) {
    auto& h = ref<SchemaHashMap>(m);
    for (u32 i = 0; i < h.bucket_count; i++) {
        u32 e = load32(h.buckets + 4 * i);
        while (e) {
            const u32 after = load32(e + next);
            f_00048dc4(e, 0, 0, 0, sp);
            f_0027e660(e, 0, 0, 0, sp);
            e = after;
        }
        store32(h.buckets + 4 * i, 0);
    }
    h.count = 0;
}
void free_buckets(u32 m, u32 sp) {
    auto& h = ref<SchemaHashMap>(m);
    if (h.bucket_count > 1) {
        f_0027e660(h.buckets, 0, 0, 0, sp);
        h.buckets = gaddr(g_empty_buckets);
        h.bucket_count = 1;
    }
}

// Right subtree, the node, then the left child.
void free_tree(u32 n, u32 sp) {
    while (n) {
        free_tree(ref<omap::TreeNode>(n).right, sp);
        const u32 left = ref<omap::TreeNode>(n).left;
        f_0027e660(n, 0, 0, 0, sp);
        n = left;
    }
}

}  // namespace

// Destructors, then the refresh of the static list's walk (nothing to refresh).
GUEST_TABLE(vt_DocSchemaRegistry, f_0033e240, f_0033e2a8, f_0028a710);

// The registry (): created on the first call.
GUEST_FN(f_0033d728) {
    if (!(g_registry_guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g_registry_guard), 0, 0, 0, sp))) {
        f_003582a4(gaddr(&g_registry), 0, 0, 0, sp);
        g_registry.base.vtable = gaddr(vt_DocSchemaRegistry);
        std::memset(g_registry.map_a, 0, sizeof g_registry.map_a);
        std::memset(g_registry.map_b, 0, sizeof g_registry.map_b);
        empty_tree(gaddr(g_registry.map_a));
        empty_tree(gaddr(g_registry.map_b));
        g_registry.hash = {0, gaddr(g_empty_buckets), 1, 0, kMaxLoad, kGrowth, 0};
        imp___cxa_guard_release(gaddr(&g_registry_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g_registry), vt_DocSchemaRegistry[0], data_object("__dso_handle"), 0, sp);
    }
    return ret(gaddr(&g_registry));
}

// Clear (registry): both trees and the hash map empty; the registry stays usable.
GUEST_FN(f_0033e1e0) {
    auto& r = ref<DocSchemaRegistry>(r0);
    f_0033ddb4(gaddr(r.map_a), omap::root(gaddr(r.map_a)), 0, 0, sp);
    empty_tree(gaddr(r.map_a));
    f_0033e07c(gaddr(r.map_b), omap::root(gaddr(r.map_b)), 0, 0, sp);
    empty_tree(gaddr(r.map_b));
    f_0033d81c(gaddr(&r.hash), 0, 0, 0, sp);
    return ret(0);
}

// Destructor (registry) and deleting destructor.
GUEST_FN(f_0033e240) {
    auto& r = ref<DocSchemaRegistry>(r0);
    r.base.vtable = gaddr(vt_DocSchemaRegistry);
    f_0033d81c(gaddr(&r.hash), 0, 0, 0, sp);
    free_buckets(gaddr(&r.hash), sp);
    f_0033e07c(gaddr(r.map_b), omap::root(gaddr(r.map_b)), 0, 0, sp);
    empty_tree(gaddr(r.map_b));
    f_0033ddb4(gaddr(r.map_a), omap::root(gaddr(r.map_a)), 0, 0, sp);
    empty_tree(gaddr(r.map_a));
    return f_0035826c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0033e2a8) {
    f_0033e240(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Tree node by an unsigned key (result, tree map, pointer to the key), or the header.
GUEST_FN(f_0033d668) {
    store32(r0, omap::find(r1, r2, unsigned_less));
    return ret(r0);
}

// Hash of a type description's data bytes (pointer to the description): 0 without data.
GUEST_FN(f_0033d6cc) {
    const u32 d = ref<u32>(r0);
    const u32 data = d ? lo32(f_0034b5e4(d, 0, 0, 0, sp)) : 0;
    if (!data) return ret(0);
    u32 h = DOC_HASH_BASIS;
    for (u32 i = 0; i < lo32(f_0034b6c4(d, 0, 0, 0, sp)); i++) h = (h * DOC_HASH_PRIME) ^ ref<u8>(data + i);
    return ret(h);
}

// 4-byte read (stream, destination): 1 when 4 bytes came.
GUEST_FN(f_0033d490) { return ret(lo32(vcall(r0, STREAM_READ, r1, 4, 0, sp)) == 4 ? 1 : 0); }

// Bucket index (-, value, bucket count): 0 for no buckets.
GUEST_FN(f_0033d414) { return ret(r2 ? r1 % r2 : 0); }

// Length of a word vector.
GUEST_FN(f_0033d47c) { return ret((ref<u32>(r0 + 4) - ref<u32>(r0)) / 4); }

// Element n - 1 of the word vector at object offset 32 (object, n); 0 outside 1 .. length.
GUEST_FN(f_0033dabc) {
    const u32 begin = ref<u32>(r0 + 32), end = ref<u32>(r0 + 36);
    if (r1 == 0 || r1 > (end - begin) / 4) return ret(0);
    return ret(load32(begin + 4 * (r1 - 1)));
}

// Copy a reader entry (destination, source): words 0, 1 and 3, with one more use and weak count
// of the control block in word 1.
GUEST_FN(f_0033d444) {
    const u32 block = ref<u32>(r1 + 4);
    if (block) {
        ref<SharedControlBlock>(block).use_count += 1;
        ref<SharedControlBlock>(block).weak_count += 1;
    }
    store32(r0, ref<u32>(r1));
    store32(r0 + 4, block);
    store32(r0 + 12, ref<u32>(r1 + 12));
    return ret(r0);
}

// Release a shared pointer.
GUEST_FN(f_0033d4ec) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// Sort comparison (pointer to object a, pointer to object b): b's word at +92 minus a's.
GUEST_FN(f_0033d42c) { return ret(load32(ref<u32>(r1) + PRIORITY) - load32(ref<u32>(r0) + PRIORITY)); }

// Move the words of [first, last) to the destination; the destination's end.
GUEST_FN(f_0033d5c0) {
    const u32 bytes = r1 >= r0 ? r1 - r0 : 0;
    if (bytes) std::memmove(ptr<void>(r2), ptr<void>(r0), bytes);
    return ret(r2 + (bytes & ~3u));
}
GUEST_FN(f_0033d5e8) { return f_0033d5c0(r0, r1, r2, 0, sp); }
GUEST_FN(f_0033d610) { return f_0033d5c0(r0, r1, r2, 0, sp); }

// Destroy and free the object a holder keeps at +16.
GUEST_FN(f_0033d638) {
    const u32 object = ref<u32>(r0 + 16);
    if (object) {
        f_0034bc9c(object, 0, 0, 0, sp);
        f_0027e660(object, 0, 0, 0, sp);
        store32(r0 + 16, 0);
    }
    return ret(r0);
}

// Small shared operations.
GUEST_FN(f_0033d4b4) { return ret(ref<u32>(r0)); }
GUEST_FN(f_0033d4bc) { return ret64(u64(r0) | u64(r1) << 32); }
GUEST_FN(f_0033d4c0) { return ret64(u64(r0) | u64(r1) << 32); }
GUEST_FN(f_0033d4c4) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0033d4d8) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Tree teardown (tree map, subtree root), one per container served.
GUEST_FN(f_0033daec) {
    free_tree(r1, sp);
    return ret(0);
}
GUEST_FN(f_0033dc50) {
    free_tree(r1, sp);
    return ret(0);
}
GUEST_FN(f_0033ddb4) {
    free_tree(r1, sp);
    return ret(0);
}
GUEST_FN(f_0033df18) {
    free_tree(r1, sp);
    return ret(0);
}
GUEST_FN(f_0033e07c) {
    free_tree(r1, sp);
    return ret(0);
}

// Hash map teardown (hash map): the registry's keeps its bucket array; the others free it.
GUEST_FN(f_0033d81c) {
    clear_hash(r0, KEY_NEXT_24, sp);
    return ret(0);
}
GUEST_FN(f_0033d8ac) {
    clear_hash(r0, KEY_NEXT_36, sp);
    free_buckets(r0, sp);
    return ret(0);
}
GUEST_FN(f_0033d95c) {
    clear_hash(r0, KEY_NEXT_24, sp);
    free_buckets(r0, sp);
    return ret(0);
}
GUEST_FN(f_0033da0c) {
    clear_hash(r0, KEY_NEXT_24, sp);
    free_buckets(r0, sp);
    return ret(0);
}
