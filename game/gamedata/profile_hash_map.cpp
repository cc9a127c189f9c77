// The chained hash map shared by the language table and the unlock entries (profile_hash_map.h).
#include "game/gamedata/profile_hash_map.h"

#include <cstring>

#include "game/gamedata/profile_support.h"
#include "protos.h"

namespace gdmap {

namespace {

constexpr u32 BUCKET_ARRAY_FLAGS = 0x400000;

// The second word stands where the end marker of a one-bucket array belongs, so lookups and walks
// need no special case for an empty map. Every empty map shares these words and push writes its
// bucket in place, so a map needs its own array from rehash before its first push.
u32 g_empty_buckets[2] = {0, HASH_SENTINEL};

struct GrowthAnswer {
    u8 grow;
    u32 count;
};

u32 bucket_of(const HashMap& m, u32 hash) { return m.buckets + 4 * (hash % m.bucketCount); }

}  // namespace

u32 empty_buckets() { return gaddr(g_empty_buckets); }

void init_map(HashMap& m) {
    m.buckets = empty_buckets();
    m.bucketCount = 1;
    m.elementCount = 0;
    m.maxLoadFactor = kMaxLoadFactor;
    m.growthFactor = kGrowthFactor;
    m.nextResize = 0;
}

u32 hash_key(const WString& key, HashConstants h) {
    u32 v = h.basis;
    // Multiplies first, then mixes, wrapping at 32 bits: with kUnlockHash "a" gives 5381 * 33 =
    // 177573, xor 97 = 177604. Units differing only in the high byte collide; same_key tells them
    // apart.
    for (u32 p = key.begin; p && p < key.end && ref<u16>(p) != 0; p += 2)
        v = (v * h.multiplier) ^ (ref<u16>(p) & 0xFF);
    return v;
}

bool same_key(const WString& a, const WString& b) {
    const u32 n = wstring_length(a);
    // An empty text may have no buffer, so length 0 is settled before memcmp.
    return n == wstring_length(b) &&
           (n == 0 || std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), 2 * n) == 0);
}

u32 search_list(u32 first, const WString& key, u32 next_offset) {
    for (u32 n = first; n && n != HASH_SENTINEL; n = ref<u32>(n + next_offset))
        if (same_key(ref<WString>(n), key)) return n;
    return 0;
}

u32 find(const HashMap& m, const WString& key, u32 next_offset, HashConstants h, u32* bucket) {
    const u32 b = bucket_of(m, hash_key(key, h));
    if (bucket) *bucket = b;
    return search_list(ref<u32>(b), key, next_offset);
}

HashIterator find_iterator(const HashMap& m, const WString& key, u32 next_offset, HashConstants h) {
    u32 bucket = 0;
    if (const u32 node = find(m, key, next_offset, h, &bucket)) return {node, bucket};
    // The word after the last bucket holds HASH_SENTINEL, which becomes the end iterator's node.
    const u32 end = m.buckets + 4 * m.bucketCount;
    return {ref<u32>(end), end};
}

u32 growth(HashMap& m, u32 sp) {
    GrowthAnswer a{0, 0};
    f_00293584(gaddr(&a), gaddr(&m.maxLoadFactor), m.bucketCount, m.elementCount, StackArgs(sp, {1}).sp);
    return a.grow ? a.count : 0;
}

void rehash(HashMap& m, u32 n, u32 next_offset, HashConstants h, u32 sp) {
    // One word more than the buckets, for the end marker.
    const u32 fresh = lo32(f_0027e7c4(4 * (n + 1), 0, BUCKET_ARRAY_FLAGS, 0, sp));
    if (!fresh) return;  // the old array stays: the map is only slower
    for (u32 i = 0; i < n; i++) ref<u32>(fresh + 4 * i) = 0;
    ref<u32>(fresh + 4 * n) = HASH_SENTINEL;
    for (u32 i = 0; i < m.bucketCount; i++) {
        u32& head = ref<u32>(m.buckets + 4 * i);
        while (head && head != HASH_SENTINEL) {
            const u32 node = head;
            // The head moves on before the node's link is overwritten, or the rest of the old list
            // would be lost.
            head = ref<u32>(node + next_offset);
            // The hash is computed anew, as nodes don't store it: 177604 goes from bucket 0 of 4
            // to bucket 4 of 8.
            u32& to = ref<u32>(fresh + 4 * (hash_key(ref<WString>(node), h) % n));
            ref<u32>(node + next_offset) = to;
            to = node;
        }
    }
    if (m.bucketCount > 1 && m.buckets && m.buckets != empty_buckets()) f_0027e644(m.buckets, 0, 0, 0, sp);
    m.buckets = fresh;
    m.bucketCount = n;
}

u32 push(HashMap& m, u32 node, u32 next_offset, HashConstants h) {
    // Duplicates are not looked for, and a later rehash makes the returned address stale.
    const u32 b = bucket_of(m, hash_key(ref<WString>(node), h));
    ref<u32>(node + next_offset) = ref<u32>(b);
    ref<u32>(b) = node;
    m.elementCount++;
    return b;
}

}  // namespace gdmap
