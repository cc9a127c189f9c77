// Library bodies and worlds for the behaviour scene, behind plain functions: the physics
// library's headers and the animation layouts cannot share a translation unit, so only
// scene_physics_test.cpp includes the library.
#pragma once

#include "guest.h"

namespace scenephys {

struct V3 {
    float x, y, z;
};

// A dynamic body (mass 1) with a box of half sizes (h, h, h) or a capsule of a radius and a
// cylinder height (along y), at a point, in no world.
u32 box_body(float half, float x, float y, float z);
u32 capsule_body(float radius, float height, float x, float y, float z);
void free_body(u32 body);
// A static box of half sizes in the world, in collision group 1; removed and freed by free_wall.
u32 add_wall(u32 world, float x, float y, float z, float hx, float hy, float hz);
void free_wall(u32 world, u32 body);

void place(u32 body, float x, float y, float z);
// Rotation about an axis, the origin kept.
void rotate(u32 body, float ax, float ay, float az, float angle);
V3 origin(u32 body);
V3 velocity(u32 body);
void set_velocity(u32 body, const float* v);

inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(V3 v);

}  // namespace scenephys
