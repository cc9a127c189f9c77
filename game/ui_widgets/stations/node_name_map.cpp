// The upgrade tree's node name map (find, insert, get-or-insert, rehash), the empty node
// reference, and two operations on vectors of strings: destroying one and copying a range.
#include "game/ui_widgets/stations/node_name_map.h"

#include <cstring>

#include "game/ui_widgets/stations/upgrade_station_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

u32 g_node_map_static_buckets[2] = {0, NODE_MAP_END};

GUEST_TABLE(vt_UpgradeNodeEmptyBlock, f_0009143c, f_0008342c, f_00091440);

namespace {

// The name hash: 32-bit, multiply then mix in the low byte of each unit.
constexpr u32 kHashBasis = 2166136261u;
constexpr u32 kHashPrime = 16777619u;
// Flags of the bucket array's allocation.
constexpr u32 kBucketAllocFlags = 0x400000;

NodeNameMap& M(u32 m) { return ref<NodeNameMap>(m); }
NodeNameMapNode& N(u32 n) { return ref<NodeNameMapNode>(n); }

u32 name_hash(const WString& key) {
    u32 h = kHashBasis;
    for (u32 at = key.begin; at < key.end && ref<u16>(at); at += 2)
        h = (h * kHashPrime) ^ (ref<u16>(at) & 0xFF);
    return h;
}

bool same(const WString& a, const WString& b) {
    const u32 bytes = a.end - a.begin;
    return bytes == b.end - b.begin &&
           (bytes == 0 || std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), bytes) == 0);
}

u32 bucket_word(const NodeNameMap& m, u32 hash) {
    return m.buckets + 4 * (m.bucketCount ? hash % m.bucketCount : 0);
}

NodeNameMapPos find(u32 map, const WString& key) {
    const NodeNameMap& m = M(map);
    const u32 bucket = bucket_word(m, name_hash(key));
    for (u32 n = ref<u32>(bucket); n; n = N(n).next)
        if (same(N(n).key, key)) return {n, bucket};
    const u32 end = m.buckets + 4 * m.bucketCount;
    return {ref<u32>(end), end};
}

}  // namespace

// Find (iterator, map, key): the node and its bucket word, or the end position.
GUEST_FN(f_00092e80) {
    const NodeNameMapPos p = find(r1, ref<WString>(r2));
    ref<NodeNameMapPos>(r0) = p;
    return ret(r0);
}

// Insert (result, map, {key, value}): {node, bucket word, inserted byte}; a present key stays.
GUEST_FN(f_0009403c) {
    const u32 map = r1;
    const WString& key = ref<WString>(r2);
    const SharedPtr& value = ref<SharedSlot>(r2 + sizeof(WString)).ptr;
    u32* result = ptr<u32>(r0);
    const u32 hash = name_hash(key);
    {
        const NodeNameMap& m = M(map);
        const u32 bucket = bucket_word(m, hash);
        for (u32 n = ref<u32>(bucket); n; n = N(n).next)
            if (same(N(n).key, key)) {
                result[0] = n, result[1] = bucket, result[2] = 0;
                return ret(r0);
            }
    }
    struct {
        u8 grow;
        u8 pad[3];
        u32 count;
    } answer{};
    f_00293584(gaddr(&answer), map + offsetof(NodeNameMap, maxLoad), M(map).bucketCount, M(map).size,
               StackArgs(sp, {1}).sp);
    const u32 node = lo32(f_00092200(M(map).allocator, sizeof(NodeNameMapNode), 0, 0, sp));
    if (!node) widgetshared::out_of_memory("node name map");
    f_0006077c(node, r2, 0, 0, sp);
    N(node).value = {value, 0};
    widgetshared::copy(N(node).value.ptr, value);
    N(node).next = 0;
    if (answer.grow) f_00092064(map, answer.count, 0, 0, sp);
    const u32 bucket = bucket_word(M(map), hash);
    N(node).next = ref<u32>(bucket);
    ref<u32>(bucket) = node;
    M(map).size++;
    result[0] = node, result[1] = bucket, result[2] = 1;
    return ret(r0);
}

// Get-or-insert (map, key): the address of the key's value; a new key gets an empty node.
GUEST_FN(f_00094768) {
    const u32 map = r0;
    const WString& key = ref<WString>(r1);
    const NodeNameMapPos p = find(map, key);
    if (p.bucket != M(map).buckets + 4 * M(map).bucketCount)
        return ret(p.node + offsetof(NodeNameMapNode, value));
    SharedPtr empty{};
    f_00092178(gaddr(&empty), 0, 0, 0, sp);
    struct {
        WString key;
        SharedSlot value;
    } pair{};
    pair.key.alloc[0] = key.alloc[0];
    pair.key.alloc[1] = key.alloc[1];
    f_0003dbb0(gaddr(&pair.key), key.begin, key.end, 0, sp);
    widgetshared::copy(pair.value.ptr, empty);
    u32 result[3] = {};
    f_0009403c(gaddr(result), map, gaddr(&pair), 0, sp);
    f_000831f8(gaddr(&pair.value), 0, 0, 0, sp);
    f_00048dc4(gaddr(&pair.key), 0, 0, 0, sp);
    f_000831f8(gaddr(&empty), 0, 0, 0, sp);
    return ret(result[0] + offsetof(NodeNameMapNode, value));
}

// Rehash (map, bucket count m): every node moves to the head of its new bucket.
GUEST_FN(f_00092064) {
    NodeNameMap& m = M(r0);
    const u32 count = r1;
    const u32 fresh = lo32(f_0027e7c4((count + 1) * 4, 0, kBucketAllocFlags, 0, sp));
    if (!fresh) widgetshared::out_of_memory("node name map buckets");
    for (u32 i = 0; i < count; i++) ref<u32>(fresh + 4 * i) = 0;
    ref<u32>(fresh + 4 * count) = NODE_MAP_END;
    for (u32 i = 0; i < m.bucketCount; i++) {
        const u32 head = m.buckets + 4 * i;
        while (const u32 n = ref<u32>(head)) {
            ref<u32>(head) = N(n).next;
            const u32 to = fresh + 4 * (name_hash(N(n).key) % count);
            N(n).next = ref<u32>(to);
            ref<u32>(to) = n;
        }
    }
    if (m.bucketCount > 1) f_0027e644(m.buckets, 0, 0, 0, sp);
    m.buckets = fresh;
    m.bucketCount = count;
    return ret(r0);
}

// Node allocation (allocator word, not read; size).
GUEST_FN(f_00092200) { return ret(lo32(f_0027e7c4(r1, 0, 0, 0, sp))); }

// An empty node reference (result).
GUEST_FN(f_00092178) {
    ref<SharedPtr>(r0) = widgetshared::make_empty(gaddr(vt_UpgradeNodeEmptyBlock), sp);
    return ret(r0);
}

// Destroys a vector of strings (vector): each buffer back to its allocator, then the storage.
GUEST_FN(f_000927a4) {
    const StringVector& v = ref<StringVector>(r0);
    for (u32 at = v.begin; at < v.end; at += sizeof(WString)) {
        const WString& s = ref<WString>(at);
        const u32 bytes = s.cap_end - s.begin;
        if (s.begin && bytes > 2) f_00348290(at + offsetof(WString, alloc), s.begin, bytes & ~1u, 0, sp);
    }
    if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
    return ret(r0);
}

// Copies a range of strings into raw storage (first, last, destination) -> the destination end.
GUEST_FN(f_00092b3c) {
    u32 out = r2;
    for (u32 at = r0; at < r1; at += sizeof(WString), out += sizeof(WString)) {
        const WString& src = ref<WString>(at);
        WString& d = ref<WString>(out);
        d = {0, 0, 0, {src.alloc[0], src.alloc[1]}};
        const u32 bytes = src.end - src.begin;
        if (bytes) {
            d.begin = lo32(f_00348298(out + offsetof(WString, alloc), bytes + 2, 0, 0, sp));
            if (!d.begin) widgetshared::out_of_memory("string copy");
            d.cap_end = d.begin + bytes + 2;
            std::memmove(ptr<void>(d.begin), ptr<void>(src.begin), bytes);
        } else {
            d.begin = gaddr(g_wstring_empty);
            d.cap_end = d.begin + 2;
        }
        d.end = d.begin + bytes;
        ref<u16>(d.end) = 0;
    }
    return ret(out);
}
