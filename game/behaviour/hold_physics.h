// The physics work of the surface-hold states on the owner's rigid body, kept in a unit of its
// own (the physics library's headers and the animation types do not mix in one unit).
#pragma once

#include "guest.h"

namespace hold {

// Gives the body its own gravity (four floats) and keeps it from ever falling asleep.
void body_hold_gravity(u32 body, u32 gravity);

}  // namespace hold
