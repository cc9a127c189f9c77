// The chained hash map shared by the language table and the unlock table's entries: the key
// hash (only the low byte of each unit enters it, up to the first zero unit), key equality (the
// same number of units and the same bytes), the bucket walk, the growth rule and the rehash.
// The node types differ; every node begins with its key and keeps its next pointer at a fixed
// offset.
#pragma once

#include "game/gamedata/profile_layout.h"
#include "guest.h"

namespace gdmap {

struct HashConstants {
    u32 basis;
    u32 multiplier;
};

// The languages' pair and the unlock entries' pair.
inline constexpr HashConstants kLanguageHash = {0x811C9DC5u, 0x01000193u};
inline constexpr HashConstants kUnlockHash = {5381u, 33u};
// Both maps' load policy.
inline constexpr float kMaxLoadFactor = 1.0f;
inline constexpr float kGrowthFactor = 2.0f;

// The shared one-bucket array of every empty map (never freed).
u32 empty_buckets();
// An empty map over the shared array.
void init_map(HashMap& m);

u32 hash_key(const WString& key, HashConstants h);
bool same_key(const WString& a, const WString& b);

// The node holding the key in the key's bucket, or 0; `bucket` gets the bucket word's address.
u32 find(const HashMap& m, const WString& key, u32 next_offset, HashConstants h, u32* bucket);
// The iterator of the key's node, or the end iterator {-1, &buckets[bucketCount]}.
HashIterator find_iterator(const HashMap& m, const WString& key, u32 next_offset, HashConstants h);
// The bucket-list search from a first node.
u32 search_list(u32 first, const WString& key, u32 next_offset);
// The growth rule for one more element: the new bucket count, or 0 to keep the array.
u32 growth(HashMap& m, u32 sp);
void rehash(HashMap& m, u32 buckets, u32 next_offset, HashConstants h, u32 sp);
// Pushes a node at the head of the key's bucket and counts it; answers the bucket word.
u32 push(HashMap& m, u32 node, u32 next_offset, HashConstants h);

// Every node in walk order: buckets in index order, each list from its head.
template <class F>
void for_each(const HashMap& m, u32 next_offset, F f) {
    for (u32 i = 0; i < m.bucketCount; i++)
        for (u32 n = ref<u32>(m.buckets + 4 * i); n && n != HASH_SENTINEL;) {
            const u32 next = ref<u32>(n + next_offset);
            f(n);
            n = next;
        }
}

}  // namespace gdmap
