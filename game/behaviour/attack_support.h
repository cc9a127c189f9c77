// What the attack states share between their clip logic and the physics side: the owner's body
// frame and a limb body's frame as rigid transforms (three basis rows, then the origin).
#pragma once

#include "game/world/physics/physics_records.h"
#include "guest.h"

namespace beh {

// The entity's body transform; the identity at the origin without a body.
GuestTransform body_frame(u32 entity);
// A rigid body's world transform.
GuestTransform rigid_frame(u32 body);

}  // namespace beh
