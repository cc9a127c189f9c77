// The parts of a level placement's model that an entity takes into its own model node. A placed
// entity's build may move a part (a door's leaves, a panel) out of the model its placement put in
// the scene; a second entity spawned from the same placement (the level restored for a retry or
// a restart) must find the part there again, as it was before the first took it. Each part taken
// leaves an untouched copy behind in a side record of ours, and the restore of the placement puts
// that copy back in the place the part was taken from.
#pragma once

#include "guest.h"

namespace placed_parts {

// `node` is about to leave `parent` for the model of `entity`: when the parent lies in the model
// of the entity's placement, an untouched copy of the node is kept for that placement.
void taken(u32 entity, u32 parent, u32 node, u32 sp);
// Before the placement spawns again: every part taken from its model comes back where it was
// (as it was when it was taken). A record whose place is no longer in the placement's model
// (the level was built anew) is dropped.
void renew(u32 placement, u32 sp);
// The world goes: the records of the parts its entities took go with it.
void forget(u32 world, u32 sp);

}  // namespace placed_parts
