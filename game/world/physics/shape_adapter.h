// Collision shapes of the physics library as the game uses them: the box, the capsule along Y and
// the sphere, built in memory the caller provides (the library's sizes, not the game's own
// build's), their margin and the local inertia the mass set-up asks of them.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <new>

#include "game/world/physics/physics_records.h"

constexpr u32 PHYSICS_SHAPE_ALIGN = 16;
constexpr u32 PHYSICS_BOX_SIZE = sizeof(btBoxShape);
constexpr u32 PHYSICS_CAPSULE_SIZE = sizeof(btCapsuleShape);
constexpr u32 PHYSICS_SPHERE_SIZE = sizeof(btSphereShape);

inline btCollisionShape* shape_of(u32 shape) { return ptr<btCollisionShape>(shape); }

// A box of the given half extents (a guest vector).
inline u32 box_shape_construct(u32 memory, u32 half_extents) {
    return gaddr(static_cast<btCollisionShape*>(new (ptr<void>(memory)) btBoxShape(vector_in(half_extents))));
}
inline u32 capsule_shape_construct(u32 memory, float radius, float height) {
    return gaddr(static_cast<btCollisionShape*>(new (ptr<void>(memory)) btCapsuleShape(radius, height)));
}
inline u32 sphere_shape_construct(u32 memory, float radius) {
    return gaddr(static_cast<btCollisionShape*>(new (ptr<void>(memory)) btSphereShape(radius)));
}
// Destroys a shape built here (its memory stays with the caller).
inline void shape_destruct(u32 shape) { shape_of(shape)->~btCollisionShape(); }

inline int shape_type(u32 shape) { return shape_of(shape)->getShapeType(); }
inline float shape_margin(u32 shape) { return shape_of(shape)->getMargin(); }
inline void shape_set_margin(u32 shape, float margin) { shape_of(shape)->setMargin(margin); }
// The local inertia of the shape for a mass, into a guest vector.
inline void shape_local_inertia(u32 shape, float mass, u32 out) {
    btVector3 inertia(0, 0, 0);
    shape_of(shape)->calculateLocalInertia(mass, inertia);
    vector_out(out, inertia);
}
