// The text engine's containers: chained hash maps over a ContainerAllocator or over a node pool
// inside their owner (fixed maps), fixed lists with inline nodes, and the instantiations the
// faces, the registries and the glyph atlas use.
#include <cmath>

#include "game/text/text_internal.h"

namespace textengine {

namespace {

// The one-bucket array every empty heap map starts on; never freed.
u32 g_empty_buckets[2] = {0, 0xFFFFFFFFu};

constexpr float FIXED_MAX_LOAD = 10000.0f;
constexpr float HEAP_MAX_LOAD = 1.0f;
constexpr float GROWTH = 2.0f;

struct PolicyAnswer {
    u8 grow;
    u8 pad[3];
    u32 count;
};

bool in_pool(const FixedHashHeader& m, u32 block) { return block >= m.nodeBuffer && block < m.pool.end; }

u32 node_alloc(u32 map, const NodeShape& shape, bool fixed, u32 sp) {
    if (!fixed) {
        return lo32(f_00392648(map + offsetof(HashMap, alloc), shape.size, 4, 0, sp));
    }
    FixedHashHeader& m = ref<FixedHashHeader>(map);
    if (m.pool.free_list) {
        const u32 n = m.pool.free_list;
        m.pool.free_list = ref<u32>(n);
        return n;
    }
    if (m.pool.start + m.pool.element_size <= m.pool.end) {
        const u32 n = m.pool.start;
        m.pool.start += m.pool.element_size;
        return n;
    }
    return lo32(f_0027e8e8(shape.size, 0, 0, 0, sp));
}

void node_free(u32 map, const NodeShape& shape, bool fixed, u32 node, u32 sp) {
    if (!fixed) {
        release_block(ref<HashMap>(map).alloc[0], node, shape.size, sp);
        return;
    }
    FixedHashHeader& m = ref<FixedHashHeader>(map);
    if (in_pool(m, node)) {
        ref<u32>(node) = m.pool.free_list;
        m.pool.free_list = node;
    } else {
        f_0027e660(node, 0, 0, 0, sp);
    }
}

u32 buckets_alloc(u32 map, bool fixed, u32 count, u32 sp) {
    u32 block;
    if (fixed) {
        FixedHashHeader& m = ref<FixedHashHeader>(map);
        const u32 area_words = (m.nodeBuffer - m.bucketArea) / 4;
        block = (m.buckets != m.bucketArea && count + 1 <= area_words)
                    ? m.bucketArea
                    : lo32(f_0027e8e8(4 * (count + 1), 0, 0, 0, sp));
    } else {
        block = lo32(f_00392648(map + offsetof(HashMap, alloc), 4 * (count + 1), 4, 0, sp));
    }
    std::memset(ptr<void>(block), 0, 4 * count);
    ref<u32>(block + 4 * count) = 0xFFFFFFFFu;
    return block;
}

void buckets_free(u32 map, bool fixed, u32 block, u32 count, u32 sp) {
    if (block == gaddr(g_empty_buckets)) return;
    if (fixed) {
        if (block != ref<FixedHashHeader>(map).bucketArea) f_0027e660(block, 0, 0, 0, sp);
    } else if (count > 1) {
        release_block(ref<HashMap>(map).alloc[0], block, 4 * (count + 1), sp);
    }
}

}  // namespace

void fixed_map_init(u32 map, const NodeShape& shape, u32 inlineNodes, u32 bucketWords, u32 sp) {
    FixedHashHeader& m = ref<FixedHashHeader>(map);
    m.hasher = 0;
    m.elementCount = 0;
    m.maxLoad = FIXED_MAX_LOAD;
    m.growth = GROWTH;
    m.reserved = 0;
    m.bucketArea = map + sizeof(FixedHashHeader);
    m.nodeBuffer = m.bucketArea + 4 * bucketWords;
    f_00293380(map + offsetof(FixedHashHeader, pool), m.nodeBuffer, inlineNodes * shape.size + shape.size - 1,
               shape.size, StackArgs(sp, {4}).sp);
    m.bucketCount = bucketWords - 1;
    m.buckets = m.bucketArea;
    std::memset(ptr<void>(m.buckets), 0, 4 * m.bucketCount);
    ref<u32>(m.buckets + 4 * m.bucketCount) = 0xFFFFFFFFu;
    m.nextResize = u32(std::ceil(float(m.bucketCount) * m.maxLoad));
}

void heap_map_init(u32 map, u32 allocator) {
    HashMap& m = ref<HashMap>(map);
    m.hasher = 0;
    m.buckets = gaddr(g_empty_buckets);
    m.bucketCount = 1;
    m.elementCount = 0;
    m.maxLoad = HEAP_MAX_LOAD;
    m.growth = GROWTH;
    m.nextResize = 0;
    m.alloc[0] = allocator;
    m.alloc[1] = 0;
}

u32 map_find(u32 map, const NodeShape& shape, u32 hash, bool (*equal)(u32, u32), u32 key) {
    const HashMap& m = ref<HashMap>(map);
    if (!m.bucketCount) return 0;
    for (u32 n = ref<u32>(m.buckets + 4 * (hash % m.bucketCount)); n; n = ref<u32>(n + shape.nextOffset))
        if (equal(n, key)) return n;
    return 0;
}

void map_rehash(u32 map, const NodeShape& shape, bool fixed, u32 count, u32 sp) {
    if (count == 0) count = 1;
    HashMap& m = ref<HashMap>(map);
    const u32 fresh = buckets_alloc(map, fixed, count, sp);
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 next = ref<u32>(n + shape.nextOffset);
            const u32 slot = fresh + 4 * (shape.hash(n) % count);
            ref<u32>(n + shape.nextOffset) = ref<u32>(slot);
            ref<u32>(slot) = n;
            n = next;
        }
    }
    buckets_free(map, fixed, m.buckets, m.bucketCount, sp);
    m.buckets = fresh;
    m.bucketCount = count;
}

u32 map_insert(u32 map, const NodeShape& shape, bool fixed, u32 hash, u32 value, u32 value_size, u32 sp) {
    HashMap& m = ref<HashMap>(map);
    PolicyAnswer grow{};
    f_00293584(gaddr(&grow), map + offsetof(HashMap, maxLoad), m.bucketCount, m.elementCount,
               StackArgs(sp, {1}).sp);
    const u32 node = node_alloc(map, shape, fixed, sp);
    std::memcpy(ptr<void>(node), ptr<void>(value), value_size);
    ref<u32>(node + shape.nextOffset) = 0;
    if (grow.grow) map_rehash(map, shape, fixed, grow.count, sp);
    const u32 slot = m.buckets + 4 * (hash % m.bucketCount);
    ref<u32>(node + shape.nextOffset) = ref<u32>(slot);
    ref<u32>(slot) = node;
    m.elementCount++;
    return node;
}

void map_erase(u32 map, const NodeShape& shape, bool fixed, u32 node, u32 sp) {
    HashMap& m = ref<HashMap>(map);
    u32 slot = m.buckets + 4 * (shape.hash(node) % m.bucketCount);
    while (ref<u32>(slot) && ref<u32>(slot) != node) slot = ref<u32>(slot) + shape.nextOffset;
    if (!ref<u32>(slot)) return;
    ref<u32>(slot) = ref<u32>(node + shape.nextOffset);
    node_free(map, shape, fixed, node, sp);
    m.elementCount--;
}

void map_clear(u32 map, const NodeShape& shape, bool fixed, void (*each)(u32, u32), u32 sp) {
    HashMap& m = ref<HashMap>(map);
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 next = ref<u32>(n + shape.nextOffset);
            if (each) each(n, sp);
            node_free(map, shape, fixed, n, sp);
            n = next;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.elementCount = 0;
    if (!fixed && m.bucketCount > 1) {
        buckets_free(map, fixed, m.buckets, m.bucketCount, sp);
        m.buckets = gaddr(g_empty_buckets);
        m.bucketCount = 1;
        m.nextResize = 0;
    }
}

// ---- fixed lists ----

void fixed_list_init(u32 list, u32 nodeSize, u32 inlineNodes, u32 sp) {
    FixedListHeader& l = ref<FixedListHeader>(list);
    l.next = l.prev = list;
    l.count = l.reserved = 0;
    const u32 buffer = list + sizeof(FixedListHeader);
    f_00293380(list + offsetof(FixedListHeader, pool), buffer, inlineNodes * nodeSize + nodeSize - 1,
               nodeSize, StackArgs(sp, {4}).sp);
}

u32 fixed_list_push_back(u32 list, u32 nodeSize, u32 sp) {
    FixedListHeader& l = ref<FixedListHeader>(list);
    u32 n;
    if (l.pool.free_list) {
        n = l.pool.free_list;
        l.pool.free_list = ref<u32>(n);
    } else if (l.pool.start + l.pool.element_size <= l.pool.end) {
        n = l.pool.start;
        l.pool.start += l.pool.element_size;
    } else {
        n = lo32(f_0027e8e8(nodeSize, 0, 0, 0, sp));
    }
    ref<u32>(n) = list;
    ref<u32>(n + 4) = l.prev;
    ref<u32>(l.prev) = n;
    l.prev = n;
    l.count++;
    return n;
}

void fixed_list_erase(u32 list, u32 node, u32 sp) {
    FixedListHeader& l = ref<FixedListHeader>(list);
    const u32 next = ref<u32>(node), prev = ref<u32>(node + 4);
    ref<u32>(prev) = next;
    ref<u32>(next + 4) = prev;
    l.count--;
    if (node >= list + sizeof(FixedListHeader) && node < l.pool.end) {
        ref<u32>(node) = l.pool.free_list;
        l.pool.free_list = node;
    } else {
        f_0027e660(node, 0, 0, 0, sp);
    }
}

// ---- shapes ----

namespace {
u32 hash_glyph(u32 node) { return ref<u16>(node); }
u32 hash_key_string(u32 node) {
    const KeyString& k = ref<KeyString>(node);
    return text_hash(k.begin, (k.end - k.begin) / 2);
}
u32 hash_style(u32 node) { return ref<u32>(node); }
}  // namespace

const NodeShape GLYPH_RECORD_SHAPE = {28, 24, hash_glyph};
const NodeShape FAMILY_SHAPE = {sizeof(FamilyNode), offsetof(FamilyNode, next), hash_key_string};
const NodeShape ALIAS_SHAPE = {sizeof(AliasNode), offsetof(AliasNode, next), hash_key_string};
const NodeShape STYLE_SHAPE = {sizeof(StyleNode), offsetof(StyleNode, next), hash_style};
const NodeShape ATLAS_SHAPE = {32, 28, [](u32 n) { return (ref<u32>(n) << 16) + ref<u16>(n + 4); }};

}  // namespace textengine

using namespace textengine;

namespace {
// Insert result record {node, bucket slot address, inserted byte}.
struct InsertResult {
    u32 node, slot;
    u8 inserted;
};

bool glyph_equal(u32 node, u32 key) { return ref<u16>(node) == u16(key); }
bool u32_equal(u32 node, u32 key) { return ref<u32>(node) == key; }

u64 insert_u16_keyed(u32 out, u32 map, u32 value, const NodeShape& shape, u32 value_size, u32 sp) {
    const u16 key = ref<u16>(value);
    InsertResult& r = ref<InsertResult>(out);
    const HashMap& m = ref<HashMap>(map);
    if (const u32 n = map_find(map, shape, key, glyph_equal, key)) {
        r = {n, m.buckets + 4 * (key % m.bucketCount), 0};
        return ret(out);
    }
    const u32 n = map_insert(map, shape, false, key, value, value_size, sp);
    r = {n, m.buckets + 4 * (key % m.bucketCount), 1};
    return ret(out);
}

const NodeShape WORD_RECORD_SHAPE = {12, 8, [](u32 n) { return u32(ref<u16>(n)); }};
const NodeShape PAGE_RECORD_SHAPE = {32, 28, [](u32 n) { return u32(ref<u16>(n)); }};

// Name-map key: a UTF-16 range {begin, end}.
struct RangeKey {
    u32 begin, end;
};
bool alias_equal(u32 node, u32 key) {
    const AliasNode& a = ref<AliasNode>(node);
    const RangeKey& k = ref<RangeKey>(key);
    return a.keyEnd - a.keyBegin == k.end - k.begin &&
           std::memcmp(ptr<void>(a.keyBegin), ptr<void>(k.begin), k.end - k.begin) == 0;
}

void free_alias_strings(u32 node, u32 sp) {
    AliasNode& a = ref<AliasNode>(node);
    if (a.keyBegin) f_0027e660(a.keyBegin, 0, 0, 0, sp);
    if (a.valueBegin) f_0027e660(a.valueBegin, 0, 0, 0, sp);
}
}  // namespace

// Glyph-record map (ScalerFace +216, DescribedFace +260): insert, rehash, clear.
GUEST_FN(f_003934e0) { return insert_u16_keyed(r0, r1, r2, GLYPH_RECORD_SHAPE, 24, sp); }
GUEST_FN(f_003933fc) {
    map_rehash(r0, GLYPH_RECORD_SHAPE, false, r1, sp);
    return ret(r0);
}
GUEST_FN(f_00392e04) {
    map_clear(r0, GLYPH_RECORD_SHAPE, false, nullptr, sp);
    return ret(r0);
}

// 16-bit key to word (DescribedFace +296): insert, rehash, clear.
GUEST_FN(f_003932b4) { return insert_u16_keyed(r0, r1, r2, WORD_RECORD_SHAPE, 8, sp); }
GUEST_FN(f_003931d0) {
    map_rehash(r0, WORD_RECORD_SHAPE, false, r1, sp);
    return ret(r0);
}
GUEST_FN(f_00392ea8) {
    map_clear(r0, WORD_RECORD_SHAPE, false, nullptr, sp);
    return ret(r0);
}

// 16-bit key to a 28-byte record (page-described font loader): insert, rehash.
GUEST_FN(f_00393080) { return insert_u16_keyed(r0, r1, r2, PAGE_RECORD_SHAPE, 28, sp); }
GUEST_FN(f_00392f9c) {
    map_rehash(r0, PAGE_RECORD_SHAPE, false, r1, sp);
    return ret(r0);
}

// Atlas glyph table: key {owner, glyph}, 20-byte entry; insert, rehash, get-or-insert.
namespace {
bool atlas_equal(u32 node, u32 key) {
    return ref<u32>(node) == ref<u32>(key) && ref<u16>(node + 4) == ref<u16>(key + 4);
}
u32 atlas_hash(u32 key) { return (ref<u32>(key) << 16) + ref<u16>(key + 4); }
}  // namespace
GUEST_FN(f_0039371c) {
    InsertResult& r = ref<InsertResult>(r0);
    const HashMap& m = ref<HashMap>(r1);
    const u32 h = atlas_hash(r2);
    if (const u32 n = map_find(r1, ATLAS_SHAPE, h, atlas_equal, r2)) {
        r = {n, m.buckets + 4 * (h % m.bucketCount), 0};
        return ret(r0);
    }
    const u32 n = map_insert(r1, ATLAS_SHAPE, false, h, r2, 28, sp);
    r = {n, m.buckets + 4 * (h % m.bucketCount), 1};
    return ret(r0);
}
GUEST_FN(f_00393630) {
    map_rehash(r0, ATLAS_SHAPE, false, r1, sp);
    return ret(r0);
}
GUEST_FN(f_0039386c) {
    const u32 h = atlas_hash(r1);
    if (const u32 n = map_find(r0, ATLAS_SHAPE, h, atlas_equal, r1)) return ret(n + 8);
    u8 value[28] = {};
    std::memcpy(value, ptr<void>(r1), 6);
    for (int i = 0; i < 4; i++) std::memcpy(value + 12 + 4 * i, &textlit::STYLE_VALUES, 4);
    return ret(map_insert(r0, ATLAS_SHAPE, false, h, gaddr(value), 28, sp) + 8);
}

// FontRegistry family map: construct, rehash.
GUEST_FN(f_003946c0) {
    fixed_map_init(r0, FAMILY_SHAPE, 8, 10, sp);
    return ret(r0);
}
GUEST_FN(f_003945a8) {
    map_rehash(r0, FAMILY_SHAPE, true, r1, sp);
    return ret(r0);
}

// FontRegistry name (alias) map: construct, rehash, find, clear.
GUEST_FN(f_0039490c) {
    fixed_map_init(r0, ALIAS_SHAPE, 4, 6, sp);
    return ret(r0);
}
GUEST_FN(f_003947f4) {
    map_rehash(r0, ALIAS_SHAPE, true, r1, sp);
    return ret(r0);
}
GUEST_FN(f_003951c4) {
    const HashMap& m = ref<HashMap>(r1);
    const u32 units = ref<u32>(r2);
    RangeKey k{units, units + 2 * u16len(units)};
    const u32 h = text_hash(k.begin, (k.end - k.begin) / 2);
    const u32 n = map_find(r1, ALIAS_SHAPE, h, alias_equal, gaddr(&k));
    ref<u32>(r0) = n;
    ref<u32>(r0 + 4) = n ? m.buckets + 4 * (h % m.bucketCount) : m.buckets + 4 * m.bucketCount;
    return ret(r0);
}
GUEST_FN(f_00395088) {
    map_clear(r0, ALIAS_SHAPE, true, free_alias_strings, sp);
    return ret(r0);
}

// StyleRegistry id map: construct, rehash, insert.
GUEST_FN(f_00394edc) {
    fixed_map_init(r0, STYLE_SHAPE, 8, 10, sp);
    return ret(r0);
}
GUEST_FN(f_00394cb8) {
    map_rehash(r0, STYLE_SHAPE, true, r1, sp);
    return ret(r0);
}
GUEST_FN(f_00394da0) {
    InsertResult& r = ref<InsertResult>(r0);
    const HashMap& m = ref<HashMap>(r1);
    const u32 key = ref<u32>(r2);
    if (const u32 n = map_find(r1, STYLE_SHAPE, key, u32_equal, key)) {
        r = {n, m.buckets + 4 * (key % m.bucketCount), 0};
        return ret(r0);
    }
    const u32 n = map_insert(r1, STYLE_SHAPE, true, key, r2, 8, sp);
    r = {n, m.buckets + 4 * (key % m.bucketCount), 1};
    return ret(r0);
}

// Fixed lists: family entries (4 x 232), registry and described-font loading (4 x 12), the face
// module's two static records (24-byte header, then 8 x 20).
GUEST_FN(f_00392ba0) {
    fixed_list_init(r0, sizeof(EntryListNode), 4, sp);
    return ret(r0);
}
GUEST_FN(f_00392c80) {
    fixed_list_init(r0, sizeof(FaceListNode), 4, sp);
    return ret(r0);
}
GUEST_FN(f_00392d34) {
    std::memset(ptr<void>(r0), 0, 24);
    ref<u32>(r0 + 4) = ref<u32>(r0 + 8) = r0 + 4;
    FixedPool& pool = ref<FixedPool>(r0 + 24);
    f_00293380(gaddr(&pool), r0 + 40, 8 * 20 + 19, 20, StackArgs(sp, {4}).sp);
    return ret(r0);
}
// Family entry: 64 zero bytes, then its face list.
GUEST_FN(f_00392c58) {
    std::memset(ptr<void>(r0), 0, 64);
    f_00392ba0(r0 + 64, 0, 0, 0, sp);
    return ret(r0);
}

// ContainerAllocator allocation with alignment: allocator, size, alignment.
GUEST_FN(f_00392648) {
    const ContainerAllocator& a = ref<ContainerAllocator>(r0);
    if (r2 <= 8) return vcall(a.item0, 2, r1, a.item1, 0, sp);
    return vcall(a.item0, 3, r1, a.item1, r2, StackArgs(sp, {0}).sp);
}

// Ordered set of retained objects (a balanced tree keyed by the object's address, unsigned order):
// 28-byte set {word, end sentinel {greater, smaller, root, colour}, element count, block pool};
// 20-byte nodes {greater, smaller, parent, colour, object}.
namespace {
struct ObjectSet {
    u32 word;
    u32 greater, smaller, root;
    u32 colour;
    u32 count;
    u32 pool;  // FixedPool the nodes come from
};
static_assert(sizeof(ObjectSet) == 28);
constexpr u32 SET_NODE_SIZE = 20, SET_KEY = 16;

// A node from the pool's free list, then from its never-used range, then from the game Heap once
// the pool is spent.
u32 set_node_alloc(u32 pool_addr, u32 sp) {
    if (pool_addr) {
        FixedPool& pool = ref<FixedPool>(pool_addr);
        if (pool.free_list) {
            const u32 n = pool.free_list;
            pool.free_list = ref<u32>(n);
            return n;
        }
        if (pool.element_size >= SET_NODE_SIZE && pool.start + pool.element_size <= pool.end) {
            const u32 n = pool.start;
            pool.start += pool.element_size;
            return n;
        }
    }
    return lo32(f_0027e8e8(SET_NODE_SIZE, 0, 0, 0, sp));
}
}  // namespace

// Insert node: set, hint word (non-zero: link on the smaller-key side), parent (a node or the end
// sentinel at set + 4), address of the object pointer. The node holds one more reference to the
// object (its slot 3); it goes on the smaller side when the hint says so, the parent is the
// sentinel or the object orders before the parent's. Answers the node.
GUEST_FN(f_00394a30) {
    ObjectSet& set = ref<ObjectSet>(r0);
    const u32 sentinel = r0 + offsetof(ObjectSet, greater);
    const u32 object = ref<u32>(r3);
    const u32 node = set_node_alloc(set.pool, sp);
    std::memset(ptr<void>(node), 0, SET_NODE_SIZE);
    ref<u32>(node + SET_KEY) = object;
    if (object) vcall(object, 3, 0, 0, 0, sp);
    const bool smaller = r1 != 0 || r2 == sentinel || object < ref<u32>(r2 + SET_KEY);
    f_0029383c(smaller ? 1 : 0, node, r2, sentinel, sp);
    set.count++;
    return ret(node);
}

// Insert unique: result {node, inserted byte}, set, address of the object pointer. An object
// already in the set gives its node and 0; otherwise a new node (holding one more reference) and
// 1.
GUEST_FN(f_00394b08) {
    const u32 sentinel = r1 + offsetof(ObjectSet, greater);
    const u32 object = ref<u32>(r2);
    u32 parent = sentinel;
    for (u32 n = ref<ObjectSet>(r1).root; n;) {
        const u32 key = ref<u32>(n + SET_KEY);
        if (key == object) {
            ref<u32>(r0) = n;
            ref<u8>(r0 + 4) = 0;
            return ret(r0);
        }
        parent = n;
        n = object < key ? ref<u32>(n + 4) : ref<u32>(n);
    }
    ref<u32>(r0) = lo32(f_00394a30(r1, 0, parent, r2, sp));
    ref<u8>(r0 + 4) = 1;
    return ret(r0);
}

// Gather (virtual): this, source object, set, most objects. Asks the source (its slot 7) for up to
// min(most, 32) object pointers and puts each one, up to the first null, into the set unless it is
// there already; each is held (slot 3) while it is inserted and let go (slot 4) afterwards.
GUEST_FN(f_00394bc0) {
    constexpr u32 MOST = 32;
    u32 objects[MOST] = {};
    const u32 n = r3 < MOST ? r3 : MOST;
    vcall(r1, 7, gaddr(objects), n, 0, sp);
    for (u32 i = 0; i < n && objects[i]; i++) {
        const u32 object = objects[i];
        vcall(object, 3, 0, 0, 0, sp);
        u32 result[2] = {};
        f_00394b08(gaddr(result), r2, gaddr(&object), 0, sp);
        vcall(object, 4, 0, 0, 0, sp);
    }
    return ret(0);
}
