// A physics world and bodies for the creature-state tests, behind plain functions: the physics
// library's headers and the animation types do not mix in one unit.
#pragma once

#include <array>

#include "guest.h"

namespace cphys {

using V3 = std::array<float, 3>;

struct World;
// A physics world in a fresh state block; its address for the game world.
World* make_world();
u32 physics_of(World* w);
void destroy_world(World* w);
// A dynamic sphere of radius 0.5 and mass 1 at the origin without gravity, in the world with the
// group and mask.
u32 make_body(World* w, s32 group, s32 mask);
// Steps the simulation by dt seconds (one sub-step).
void step(World* w, float dt);
// A static box (level geometry, group 1) of half extents at a centre; with an entity, the box
// is that entity's body (its owner record names it).
void wall(World* w, V3 half, V3 centre, u32 entity = 0);

V3 origin(u32 body);
V3 forward(u32 body);  // the basis's third column
void set_origin(u32 body, V3 at);
void set_velocity(u32 body, V3 v);
V3 gravity(u32 body);
float linear_damping(u32 body);
float angular_damping(u32 body);
float deactivation_time(u32 body);
void set_damping(u32 body, float linear, float angular);
// The body's group and mask in the world's broadphase.
std::array<s32, 2> filter(u32 body);
bool in_world(World* w, u32 body);

// The shared tuning record.
u32 tuning_record();
// Releases a path follower's lists and a navigation graph's nodes and links.
void release_navigation(u32 follower, u32 graph);

}  // namespace cphys
