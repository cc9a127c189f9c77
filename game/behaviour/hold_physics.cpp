// The physics work of the surface-hold states.
#include "game/behaviour/hold_physics.h"

#include "game/world/physics/body_adapter.h"

namespace hold {

namespace {
// The library's activation state of a body that never deactivates.
constexpr int kNeverSleep = 4;
}  // namespace

void body_hold_gravity(u32 body, u32 gravity) {
    body_set_gravity(body, gravity);
    body_force_activation_state(body, kNeverSleep);
}

}  // namespace hold
