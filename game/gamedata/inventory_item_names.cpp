// The item type names: one process-wide hash map from a UTF-16 name to an item type, built on
// first use from the twenty fixed names, with a prime bucket-count policy; lookups by name and by
// type, and the teardown at shutdown. The build is guarded: the level loader's thread reaches it
// through entities that read the items they give.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "game/gamedata/inventory_keys.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/level_helpers.h"
#include "protos.h"

namespace {

constexpr u32 HASH_BASIS = 2166136261u;
constexpr u32 HASH_FACTOR = 16777619u;
constexpr float MAX_LOAD_FACTOR = 1.0f;
constexpr float GROWTH_FACTOR = 2.0f;
constexpr u32 SENTINEL = 0xFFFFFFFFu;

u32 g_names;  // the registry, 0 until built
std::mutex g_build_lock;
// The one bucket of a map that has never grown, with its sentinel.
u32 g_single_bucket[2] = {0, SENTINEL};

ItemTypeRegistry& map_at(u32 a) { return ref<ItemTypeRegistry>(a); }
ItemTypeNode& node_at(u32 a) { return ref<ItemTypeNode>(a); }

u32 hash(const WString& name) {
    u32 h = HASH_BASIS;
    for (u32 at = name.begin; at < name.end; at += 2) h = (h * HASH_FACTOR) ^ (ref<u16>(at) & 0xFF);
    return h;
}

u32 bucket_of(const ItemTypeRegistry& m, u32 h) { return m.buckets + 4 * (h % m.bucketCount); }

bool prime(u32 n) {
    if (n < 2) return false;
    for (u32 d = 2; d <= n / d; d++)
        if (n % d == 0) return false;
    return true;
}

// The growth policy: true, with the new bucket count, when `added` more elements need more
// buckets.
bool needs_rehash(ItemTypeRegistry& m, u32 added, u32& buckets) {
    if (m.elementCount + added <= m.nextResize) return false;
    float least = (float(added) + float(m.elementCount)) / m.maxLoadFactor;
    if (least <= float(m.bucketCount)) {
        m.nextResize = u32(std::ceil(float(m.bucketCount) * m.maxLoadFactor));
        return false;
    }
    least = std::max(least, m.growthFactor * float(m.bucketCount));
    u32 n = u32(std::ceil(least));
    while (!prime(n)) n++;
    m.nextResize = u32(std::ceil(float(n) * m.maxLoadFactor));
    buckets = n;
    return true;
}

struct NameValue {
    WString name;
    s32 type;
};
struct FindResult {
    u32 node, bucket;
};
struct InsertResult {
    u32 node, bucket;
    u8 inserted;
};

void build(u32 sp) {
    std::lock_guard<std::mutex> hold(g_build_lock);
    if (g_names) return;
    const u32 m = gd::allocate(sizeof(ItemTypeRegistry), sp);
    if (!m) return;
    g_single_bucket[0] = 0;
    map_at(m) = {gaddr(g_single_bucket), 1, 0, MAX_LOAD_FACTOR, GROWTH_FACTOR, 0};
    for (const auto& n : inventorykeys::kItemNames) {
        NameValue entry{};
        gd::make_string(entry.name, n.name, sp);
        entry.type = n.type;
        InsertResult r{};
        f_0009de40(gaddr(&r), m, gaddr(&entry), 0, sp);
        gd::free_string(entry.name, sp);
    }
    g_names = m;
}

}  // namespace

bool item_type_of(const WString& name, s32& type, u32 sp) {
    f_0009f6bc(0, 0, 0, 0, sp);
    if (!g_names) return false;
    FindResult found{};
    f_0009dd1c(gaddr(&found), g_names, gaddr(&name), 0, sp);
    if (found.node == SENTINEL) return false;
    type = node_at(found.node).type;
    return true;
}

// Build the registry when it does not exist yet.
GUEST_FN(f_0009f6bc) {
    build(sp);
    return 0;
}

// Type of a name (name): a name not in the registry is added with type 0.
GUEST_FN(f_000a0798) {
    f_0009f6bc(0, 0, 0, 0, sp);
    if (!g_names) return 0;
    return ret(ref<u32>(lo32(f_0009f5f8(g_names, r0, 0, 0, sp))));
}

// Name of a type (result string, type): the first name of that type in bucket order, else the
// default name.
GUEST_FN(f_000a0868) {
    f_0009f6bc(0, 0, 0, 0, sp);
    if (g_names) {
        const auto& m = map_at(g_names);
        for (u32 b = m.buckets; ref<u32>(b) != SENTINEL; b += 4)
            for (u32 n = ref<u32>(b); n; n = node_at(n).next)
                if (node_at(n).type == s32(r1)) {
                    gd::copy_string(ref<WString>(r0), node_at(n).name, sp);
                    return ret(r0);
                }
    }
    gd::make_string(ref<WString>(r0), inventorykeys::kUnknownItemName, sp);
    return ret(r0);
}

// Value of a name (map, name), inserted with 0 when absent.
GUEST_FN(f_0009f5f8) {
    NameValue entry{};
    gd::copy_string(entry.name, ref<WString>(r1), sp);
    InsertResult r{};
    f_0009de40(gaddr(&r), r0, gaddr(&entry), 0, sp);
    gd::free_string(entry.name, sp);
    return ret(r.node + offsetof(ItemTypeNode, type));
}

// Find (result {node, bucket}, map, name): the sentinel's content and address when absent.
GUEST_FN(f_0009dd1c) {
    const auto& m = map_at(r1);
    const u32 bucket = bucket_of(m, hash(ref<WString>(r2)));
    const u32 node = lo32(f_0009dcb8(r1, ref<u32>(bucket), r2, 0, sp));
    const u32 sentinel = m.buckets + 4 * m.bucketCount;
    ref<FindResult>(r0) = node ? FindResult{node, bucket} : FindResult{ref<u32>(sentinel), sentinel};
    return ret(r0);
}

// Insert (result {node, bucket, inserted}, map, {name, type}) when the name is absent.
GUEST_FN(f_0009de40) {
    auto& m = map_at(r1);
    const auto& entry = ref<NameValue>(r2);
    FindResult found{};
    f_0009dd1c(gaddr(&found), r1, gaddr(&entry.name), 0, sp);
    if (found.node != SENTINEL) {
        ref<InsertResult>(r0) = {found.node, found.bucket, 0};
        return ret(r0);
    }
    u32 buckets = 0;
    const bool grow = needs_rehash(m, 1, buckets);
    const u32 node = lo32(f_0027e7c4(sizeof(ItemTypeNode), 0, 0, 0, sp));
    if (!node) {
        ref<InsertResult>(r0) = {found.node, found.bucket, 0};
        return ret(r0);
    }
    f_0006077c(node, gaddr(&entry.name), 0, 0, sp);
    node_at(node).type = entry.type;
    if (grow) f_0009d938(r1, buckets, 0, 0, sp);
    const u32 bucket = bucket_of(m, hash(entry.name));
    node_at(node).next = ref<u32>(bucket);
    ref<u32>(bucket) = node;
    m.elementCount++;
    ref<InsertResult>(r0) = {node, bucket, 1};
    return ret(r0);
}

// First node of a chain whose name equals the given one (map, chain head, name).
GUEST_FN(f_0009dcb8) {
    for (u32 n = r1; n; n = node_at(n).next)
        if (gd::equals(node_at(n).name, ref<WString>(r2))) return ret(n);
    return 0;
}

// Rehash (map, bucket count): every node moved to the head of its new bucket.
GUEST_FN(f_0009d938) {
    auto& m = map_at(r0);
    const u32 n = r1;
    const u32 fresh = lo32(f_0027e7c4(4 * (n + 1), 0, 0, 0, sp));
    if (!fresh) return 0;
    std::memset(ptr<void>(fresh), 0, 4 * n);
    ref<u32>(fresh + 4 * n) = SENTINEL;
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 node = ref<u32>(m.buckets + 4 * b);
        while (node) {
            const u32 next = node_at(node).next;
            const u32 to = fresh + 4 * (hash(node_at(node).name) % n);
            node_at(node).next = ref<u32>(to);
            ref<u32>(to) = node;
            node = next;
        }
    }
    if (m.bucketCount != 1) gd::free_block(m.buckets, sp);
    m.buckets = fresh;
    m.bucketCount = n;
    return 0;
}

// Clear (map): every node and its name freed, all buckets empty.
GUEST_FN(f_0009dba4) {
    auto& m = map_at(r0);
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 node = ref<u32>(m.buckets + 4 * b);
        while (node) {
            const u32 next = node_at(node).next;
            gd::free_string(node_at(node).name, sp);
            gd::free_block(node, sp);
            node = next;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.elementCount = 0;
    return 0;
}

// Teardown of the registry (application shutdown); a later lookup builds it again.
GUEST_FN(f_0009dc34) {
    std::lock_guard<std::mutex> hold(g_build_lock);
    if (!g_names) return 0;
    f_0009dba4(g_names, 0, 0, 0, sp);
    if (map_at(g_names).bucketCount != 1) gd::free_block(map_at(g_names).buckets, sp);
    gd::free_block(g_names, sp);
    g_names = 0;
    return 0;
}
