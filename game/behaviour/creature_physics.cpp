// The physics work of the creatures' own states on the owner's rigid body.
#include "game/behaviour/creature_physics.h"

#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"

namespace cst {

void body_damping_and_sleep(u32 body, float linear, float angular, float sleep_time) {
    body_set_damping(body, linear, angular);
    body_set_deactivation_time(body, sleep_time);
}

void body_gravity_set(u32 body, u32 gravity) { body_set_gravity(body, gravity); }

void body_origin_set(u32 body, u32 point) { body_set_origin(body, point); }

void body_velocity_get(u32 body, u32 out) { body_linear_velocity(body, out); }

void body_reregister(u32 physics_world, u32 body, s32 group, s32 mask) {
    world_remove_body(physics_world, body);
    world_add_body(physics_world, body, group, mask);
}

}  // namespace cst
