// The red-black tree behind the system layer's ordered maps: a 32-byte map object whose anchor
// (bytes 4 to 16) is the header node and the end position, and nodes whose key starts at byte
// 16. The map flavours differ only in their node size, their key type and how a value is
// copied and released; these helpers do the tree work for all of them.
#pragma once

#include <cstddef>

#include "guest.h"

// A string-keyed ordered map (red-black tree with a header node), as a 32-byte shell.
struct OrderedMapWords {
    u32 unused;
    u32 right;   // anchor: rightmost node
    u32 left;    // anchor: leftmost node (begin)
    u32 parent;  // anchor: root
    u8 colour;
    u8 pad[3];
    u32 size;
    u32 alloc[2];  // AllocatorRef
};
static_assert(sizeof(OrderedMapWords) == 32);

namespace omap {

// Node header: right child, left child, parent, colour (0 red, 1 black).
struct TreeNode {
    u32 right;
    u32 left;
    u32 parent;
    u8 colour;
    u8 pad[3];
};
static_assert(sizeof(TreeNode) == 16);

constexpr u8 RED = 0, BLACK = 1;
constexpr u32 KEY_OFFSET = 16;

// Key order over the addresses of two keys.
using KeyLess = bool (*)(u32 a, u32 b);

inline TreeNode& node(u32 a) { return ref<TreeNode>(a); }
inline u32 anchor(u32 map) { return map + 4; }
inline u32 root(u32 map) { return ref<OrderedMapWords>(map).parent; }
inline u32 begin(u32 map) { return ref<OrderedMapWords>(map).left; }
inline u32 key_of(u32 n) { return n + KEY_OFFSET; }

// Bytewise order of two AllocByteString keys over the shorter length; a proper prefix sorts first.
bool byte_key_less(u32 a, u32 b);

// Makes the map empty (the allocator words stay).
void reset(u32 map);
// In-order neighbours; next of the last node is the anchor.
u32 next(u32 x);
u32 prev(u32 x);

// The node whose key equals `key`, or the anchor.
u32 find(u32 map, u32 key, KeyLess less);

// Where an insert-unique of `key` goes: either an existing node with an equal key (found) or the
// parent below which a new node is to be made.
struct Position {
    bool found;
    u32 node;  // the equal node, or the parent (possibly the anchor)
};
Position locate_unique(u32 map, u32 key, KeyLess less);

// The side rule of making a node: left when the parent is the anchor or the key is less than the
// parent's key.
bool goes_left(u32 map, u32 parent, u32 key, KeyLess less);
// Links a fresh node below the parent, rebalances and counts it.
void link(u32 map, bool left, u32 x, u32 parent);
// Unlinks a node, rebalances and uncounts it (the node itself is left to the caller).
void unlink(u32 map, u32 z);

}  // namespace omap
