// The physics work of the creatures' own states on the owner's rigid body, kept in a unit of its
// own (the physics library's headers and the animation types do not mix in one unit).
#pragma once

#include "guest.h"

namespace cst {

// Damping (each clamped to [0, 1] by the library) and the sleeping time of a body.
void body_damping_and_sleep(u32 body, float linear, float angular, float sleep_time);
// The body's own gravity vector (four floats).
void body_gravity_set(u32 body, u32 gravity);
// Moves the body's origin to a point (four floats).
void body_origin_set(u32 body, u32 point);
// The body's linear velocity into `out` (four floats).
void body_velocity_get(u32 body, u32 out);
// Removes the body from the physics world and adds it again with the group and mask.
void body_reregister(u32 physics_world, u32 body, s32 group, s32 mask);

}  // namespace cst
