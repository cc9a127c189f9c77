// The ordered maps and sets of the animation and resource utilities, over the system layer's
// red-black tree: maps from a UTF-16 name to a shared pointer (clips, definition files, blend
// entries, model pools), ordered by the UTF-16 compare of the text layer, and maps and sets
// keyed by an object's address (unsigned), which hold counted references.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/text/wstring.h"
#include "guest.h"

namespace otab {

// Node of a name map: tree links, the key, the shared pointer (12-byte member).
struct NameNode {
    omap::TreeNode links;
    WString key;
    SharedSlot value;
};
static_assert(offsetof(NameNode, key) == omap::KEY_OFFSET && sizeof(NameNode) == 48);

// Node of an address map or set: tree links, the counted key object, the counted value object
// (0 in a set).
struct ObjectNode {
    omap::TreeNode links;
    u32 key;
    u32 value;
};
static_assert(offsetof(ObjectNode, key) == omap::KEY_OFFSET && sizeof(ObjectNode) == 24);

// An empty map (header linked to itself, size 0, allocator words 0).
void init(OrderedMapWords& m);
inline u32 size(const OrderedMapWords& m) { return m.size; }
// The nodes in key order: first(m) .. 0.
u32 first(const OrderedMapWords& m);
u32 next(const OrderedMapWords& m, u32 node);

// ---- name maps ----

// The node whose key equals the name, or 0: a lower bound by the compare, then an equality test.
u32 find_name(const OrderedMapWords& m, u32 name, u32 sp);
// The node of the name, inserted with an empty value ({0, 0}) and a copy of the key when absent;
// 0 only when the node cannot be allocated.
u32 insert_name(OrderedMapWords& m, u32 name, u32 sp);
// Removes every node: each value released, each key freed, each node freed.
void clear_names(OrderedMapWords& m, u32 sp);
// Frees the detached nodes of a subtree (the map is not touched).
void free_name_subtree(u32 root, u32 sp);

// ---- address maps and sets ----

u32 find_object(const OrderedMapWords& m, u32 key);
// Inserts the key with one reference (and the value with one, when not 0); the node of an
// existing key is answered unchanged.
u32 insert_object(OrderedMapWords& m, u32 key, u32 value, u32 sp);
// Removes every node, releasing keys and values.
void clear_objects(OrderedMapWords& m, u32 sp);

}  // namespace otab
