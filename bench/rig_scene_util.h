// Shared pieces of the benchmarks that pose creature rigs: scene nodes at given places, and a rig
// of capsule bodies between pairs of them whose kinematic bodies stand in the physics world.
#pragma once

#include "host.h"

namespace benchrig {

// A new node below `parent` at (x, y, z), its stored world transform turned about z by 0.3 x.
u32 node(u32 parent, float x, float y, float z);

// A rig of `bodies` capsules for `owner`, body b between two new nodes below `root` around
// (x + 0.2 b, z); each body kinematic in the physics world with the ragdoll filter.
u32 capsule_rig(u32 owner, u32 root, int bodies, float x, float z, u32 physics);

}  // namespace benchrig
