// The entity type registry: one process-wide hash table from the level data's UTF-16 type names
// to entity type ids, filled on first use, with the reverse lookup that names a type id, the
// type name written into an entity's persistent record, and the string-keyed hash table itself
// (insert, find, grow, clear).
//
// An unknown name answers 0 and is not remembered, so asking for many names never grows the
// table; a table that cannot be allocated leaves the registry empty (every name answers 0).
#include <cstring>

#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/entities/entity_type_names.h"
#include "protos.h"

namespace {

// The table: +4 bucket array, +8 bucket count, +12 element count, +16 the growth policy
// {maximum load factor, growth factor, element count of the next growth}.
struct HashMap {
    u32 unused0;
    u32 buckets;
    u32 bucketCount;
    u32 elementCount;
    float maxLoad;
    float growth;
    u32 nextResize;
    u32 unused28;
};
static_assert(sizeof(HashMap) == 32 && offsetof(HashMap, maxLoad) == 16);

struct HashNode {
    WString key;
    s32 value;
    u32 next;
};
static_assert(sizeof(HashNode) == 28);

struct KeyValue {
    WString key;
    s32 value;
};

struct InsertResult {
    u32 node;
    u32 bucket;
    u8 inserted;
};

struct FindResult {
    u32 node;
    u32 bucket;
};

// A document member's value type and its extra word.
struct MemberType {
    u32 type;
    u32 extra;
};

struct GrowAnswer {
    u8 grow;
    u32 count;
};

constexpr u32 kHashSeed = 2166136261u;
constexpr u32 kHashMultiplier = 16777619u;
constexpr float kMaxLoad = 1.0f;
constexpr float kGrowth = 2.0f;
constexpr u32 kEnd = 0xFFFFFFFFu;
constexpr u32 kBucketArrayFlags = 0x400000;

// The one-bucket array every new table starts with: an empty chain and the end marker.
u32 g_empty_buckets[2] = {0, kEnd};
// The registry table, or 0 before the first use.
u32 g_registry = 0;

HashMap& table(u32 t) { return ref<HashMap>(t); }
u32* bucket_words(const HashMap& m) { return ptr<u32>(m.buckets); }

// Only the low byte of each unit up to the terminating zero enters the hash.
u32 hash_of(const WString& key) {
    u32 h = kHashSeed;
    if (!key.begin) return h;
    for (u32 a = key.begin;; a += 2) {
        const u16 unit = load16(a);
        if (!unit) break;
        h = (h * kHashMultiplier) ^ (unit & 0xFFu);
    }
    return h;
}

bool keys_equal(const WString& a, const WString& b) {
    const u32 la = (a.end - a.begin) >> 1, lb = (b.end - b.begin) >> 1;
    if (la != lb) return false;
    const u32 bytes = (a.end - a.begin) & ~1u;
    return bytes == 0 || std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), bytes) == 0;
}

u32 bucket_address(const HashMap& m, const WString& key) {
    const u32 count = m.bucketCount ? m.bucketCount : 1;
    return m.buckets + 4 * (hash_of(key) % count);
}

u32 chain_find(u32 bucket, const WString& key) {
    for (u32 n = load32(bucket); n; n = ref<HashNode>(n).next)
        if (keys_equal(ref<HashNode>(n).key, key)) return n;
    return 0;
}

void insert_name(u32 t, const char16_t* name, s32 id, u32 sp) {
    KeyValue pair{{}, id};
    cu::wstr_literal(pair.key, name, sp);
    InsertResult result{};
    f_0017b2ec(gaddr(&result), t, gaddr(&pair), 0, sp);
    cu::wstr_free(pair.key, sp);
}

// The id of a name in the registry, or 0.
s32 lookup(u32 name, u32 sp) {
    f_00182f2c(0, 0, 0, 0, sp);
    if (!g_registry) return 0;
    FindResult found{};
    f_0017b21c(gaddr(&found), g_registry, name, 0, sp);
    return found.node != kEnd ? ref<HashNode>(found.node).value : 0;
}

}  // namespace

// ---- the hash table ----

// Insert (result {node, bucket word, inserted byte}, table, {key, value}): an equal key keeps its
// node and value; otherwise a new node goes at the head of its chain, after a growth when the
// policy asks for one. A node that cannot be allocated is not inserted (result {0, 0, 0}).
GUEST_FN(f_0017b2ec) {
    auto& result = ref<InsertResult>(r0);
    HashMap& m = table(r1);
    const auto& pair = ref<KeyValue>(r2);
    u32 bucket = bucket_address(m, pair.key);
    if (const u32 n = chain_find(bucket, pair.key)) {
        result = {n, bucket, 0};
        return ret(r0);
    }
    GrowAnswer answer{};
    f_00293584(gaddr(&answer), r1 + offsetof(HashMap, maxLoad), m.bucketCount, m.elementCount,
               StackArgs(sp, {1}).sp);
    const u32 node = lo32(f_0027e7c4(sizeof(HashNode), 0, 0, 0, sp));
    if (!node) {
        result = {0, 0, 0};
        return ret(r0);
    }
    HashNode& n = ref<HashNode>(node);
    n.key = WString{};
    n.key.alloc[0] = pair.key.alloc[0];
    n.key.alloc[1] = pair.key.alloc[1];
    f_0003dbb0(node, pair.key.begin, pair.key.end, 0, sp);
    n.value = pair.value;
    n.next = 0;
    if (answer.grow) {
        f_0017a93c(r1, answer.count, 0, 0, sp);
        bucket = bucket_address(m, pair.key);
    }
    n.next = load32(bucket);
    store32(bucket, node);
    m.elementCount++;
    result = {node, bucket, 1};
    return ret(r0);
}

// Find (result {node or the end value, bucket word}, table, key).
GUEST_FN(f_0017b21c) {
    auto& result = ref<FindResult>(r0);
    const HashMap& m = table(r1);
    const WString& key = ref<WString>(r2);
    const u32 bucket = bucket_address(m, key);
    if (const u32 n = chain_find(bucket, key)) {
        result = {n, bucket};
        return ret(r0);
    }
    const u32 end_slot = m.buckets + 4 * m.bucketCount;
    result = {load32(end_slot), end_slot};
    return ret(r0);
}

// Grow (table, new bucket count): every node moves to its chain in a new array. Without memory
// for the new array the table stays as it is.
GUEST_FN(f_0017a93c) {
    HashMap& m = table(r0);
    const u32 n = r1;
    if (n == 0 || n > (0x3FFFFFFFu - 1)) return ret(0);
    const u32 fresh = lo32(f_0027e7c4(4 * (n + 1), 0, kBucketArrayFlags, 0, sp));
    if (!fresh) return ret(0);
    u32* words = ptr<u32>(fresh);
    for (u32 i = 0; i < n; i++) words[i] = 0;
    words[n] = kEnd;
    u32* old = bucket_words(m);
    for (u32 i = 0; i < m.bucketCount; i++) {
        while (const u32 node = old[i]) {
            HashNode& h = ref<HashNode>(node);
            old[i] = h.next;
            const u32 slot = hash_of(h.key) % n;
            h.next = words[slot];
            words[slot] = node;
        }
    }
    if (m.buckets != gaddr(g_empty_buckets) && m.bucketCount > 1) f_0027e660(m.buckets, 0, 0, 0, sp);
    m.buckets = fresh;
    m.bucketCount = n;
    return ret(0);
}

// Clear (table): every node and its key go; the buckets stay.
GUEST_FN(f_0017a624) {
    HashMap& m = table(r0);
    u32* words = bucket_words(m);
    for (u32 i = 0; i < m.bucketCount; i++) {
        u32 node = words[i];
        while (node) {
            const u32 next = ref<HashNode>(node).next;
            f_00048dc4(node, 0, 0, 0, sp);
            f_0027e660(node, 0, 0, 0, sp);
            node = next;
        }
        words[i] = 0;
    }
    m.elementCount = 0;
    return ret(0);
}

// ---- the registry ----

// Ensure the registry: the first call makes the table and files the 79 names.
GUEST_FN(f_00182f2c) {
    if (g_registry) return ret(g_registry);
    const u32 t = gallocator_aligned(lo32(f_00350930(0, 0, 0, 0, sp)), sizeof(HashMap), 0, 0, 4, 0, sp);
    if (!t) return ret(0);
    HashMap& m = table(t);
    m.buckets = gaddr(g_empty_buckets);
    m.bucketCount = 1;
    m.elementCount = 0;
    m.maxLoad = kMaxLoad;
    m.growth = kGrowth;
    m.nextResize = 0;
    g_registry = t;
    for (const auto& entry : entity_types::kFirstBlock) insert_name(t, entry.name, entry.id, sp);
    f_00180ba8(t, 0, 0, 0, sp);
    return ret(t);
}

// The second half of the filling (table).
GUEST_FN(f_00180ba8) {
    for (const auto& entry : entity_types::kSecondBlock) insert_name(r0, entry.name, entry.id, sp);
    return ret(r0);
}

// Type id of a name (WString): 0 for a name the registry does not know.
GUEST_FN(f_0018459c) { return ret(u32(lookup(r0, sp))); }

// Name of a type id (result WString, id): the first node in bucket order with that id, else the
// default type name.
GUEST_FN(f_0018433c) {
    WString& out = ref<WString>(r0);
    f_00182f2c(0, 0, 0, 0, sp);
    if (g_registry) {
        const HashMap& m = table(g_registry);
        const u32* words = bucket_words(m);
        for (u32 i = 0; i < m.bucketCount; i++) {
            for (u32 node = words[i]; node; node = ref<HashNode>(node).next) {
                const HashNode& n = ref<HashNode>(node);
                if (n.value != s32(r1)) continue;
                out = WString{};
                out.alloc[0] = n.key.alloc[0];
                out.alloc[1] = n.key.alloc[1];
                f_0003dbb0(r0, n.key.begin, n.key.end, 0, sp);
                return ret(r0);
            }
        }
    }
    out = WString{};
    cu::wstr_literal(out, entity_types::kDefaultTypeName, sp);
    return ret(r0);
}

// Type name into the persistent record (entity): the entity's record (created when missing)
// receives its type name as an interned key member.
GUEST_FN(f_0018444c) {
    const u32 e = r0;
    DocCursor record{};
    f_0017fbdc(gaddr(&record), e, 1, 0, sp);
    cu::LocalText key(entity_types::kTypeMemberKey, sp);
    WString name{};
    f_0018433c(gaddr(&name), ref<Entity>(e).typeId, 0, 0, sp);
    MemberType type{};
    f_0009b418(gaddr(&type), gaddr(&record), key.addr(), 0, sp);
    if (const u32 storage = lo32(f_0033bc80(gaddr(&record), key.addr(), gaddr(&type), 0, sp)))
        f_00344c18(record.document, storage, gaddr(&type), gaddr(&name), sp);
    cu::wstr_free(name, sp);
    return ret(e);
}

// Destroy the registry (application shutdown); a later use builds it again.
GUEST_FN(f_0017a6b4) {
    const u32 t = g_registry;
    if (!t) return ret(0);
    f_0017a624(t, 0, 0, 0, sp);
    HashMap& m = table(t);
    if (m.bucketCount > 1 && m.buckets != gaddr(g_empty_buckets)) f_0027e660(m.buckets, 0, 0, 0, sp);
    gallocator_free(lo32(f_00350930(0, 0, 0, 0, sp)), t, 0, sp);
    g_registry = 0;
    return ret(0);
}
