// The upgrade tree's map from node names to node widgets (a chained hash map whose buckets end
// with a marker word), and the static one-bucket array a new map starts with.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"

struct NodeNameMap {
    u32 unused;
    u32 buckets;      // +4: bucketCount + 1 words, the last one the end marker
    u32 bucketCount;  // +8
    u32 size;         // +12
    float maxLoad;    // +16 the growth policy: maximum load, growth factor, next resize
    float growth;     // +20
    u32 nextResize;   // +24
    u32 allocator;    // +28
};
static_assert(offsetof(NodeNameMap, maxLoad) == 16 && offsetof(NodeNameMap, allocator) == 28 &&
              sizeof(NodeNameMap) == 32);

struct NodeNameMapNode {
    WString key;       // the node element's name
    SharedSlot value;  // +20 the UpgradeNode
    u32 next;          // +32
};
static_assert(offsetof(NodeNameMapNode, value) == 20 && offsetof(NodeNameMapNode, next) == 32 &&
              sizeof(NodeNameMapNode) == 36);

struct NodeNameMapPos {
    u32 node;
    u32 bucket;  // address of the bucket word
};

constexpr u32 NODE_MAP_END = 0xFFFFFFFFu;
// The array every new map starts with: one empty bucket and the end marker. Never freed.
extern u32 g_node_map_static_buckets[2];
