// Steps the scripted world objects share: counted scene-node members, the placement model node,
// the registration of a placement's links, and the tuning words they read.
#pragma once

#include "guest.h"

namespace scripted {

// The placement model's node (placement +8), or 0.
u32 placement_model(u32 e);
// Stores a node in a counted member: the new node gains a reference, the old one is released;
// nothing changes when the node is the one already held.
void store_node(u32& member, u32 node, u32 sp);
// Releases a counted member and clears it.
void release_node(u32& member, u32 sp);
// The node of a name below the placement model (found without a reference), or 0.
u32 find_in_model(u32 e, const char16_t* name, u32 recursive, u32 sp);
// Shows or hides a node; nothing for a null node.
void show(u32 node, bool on, u32 sp);
// Registers the links of the entity's placement under a key with the world.
void register_links(u32 e, const char16_t* key, u32 sp);
// A 32-bit word of the tuning record.
u32 tuning_word(u32 offset, u32 sp);

}  // namespace scripted
