// Collision shapes of the physics library as the game uses them: the box, the capsule along Y,
// the sphere, and triangle meshes (an index/vertex array of mesh parts, the BVH shape over it and
// its internal-edge information), built in memory the caller provides (the library's sizes, not
// the game's own build's); their margin and the local inertia the mass set-up asks of them.
#pragma once

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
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
inline bool shape_is_capsule(u32 shape) { return shape_type(shape) == CAPSULE_SHAPE_PROXYTYPE; }
// A capsule's half height along its up axis (half its cylinder length) and its radius.
inline float capsule_half_height(u32 shape) { return ptr<btCapsuleShape>(shape)->getHalfHeight(); }
inline float capsule_radius(u32 shape) { return ptr<btCapsuleShape>(shape)->getRadius(); }
inline float shape_margin(u32 shape) { return shape_of(shape)->getMargin(); }
inline void shape_set_margin(u32 shape, float margin) { shape_of(shape)->setMargin(margin); }
// The local inertia of the shape for a mass, into a guest vector.
inline void shape_local_inertia(u32 shape, float mass, u32 out) {
    btVector3 inertia(0, 0, 0);
    shape_of(shape)->calculateLocalInertia(mass, inertia);
    vector_out(out, inertia);
}

// ---- triangle meshes ----

constexpr u32 PHYSICS_MESH_ARRAY_SIZE = sizeof(btTriangleIndexVertexArray);
constexpr u32 PHYSICS_BVH_SHAPE_SIZE = sizeof(btBvhTriangleMeshShape);
constexpr u32 PHYSICS_TRIANGLE_INFO_SIZE = sizeof(btTriangleInfoMap);

// An empty index/vertex array (the mesh interface of a triangle-mesh shape).
inline u32 mesh_array_construct(u32 memory) {
    return gaddr(new (ptr<void>(memory)) btTriangleIndexVertexArray());
}
inline void mesh_array_destruct(u32 mesh) {
    ptr<btTriangleIndexVertexArray>(mesh)->~btTriangleIndexVertexArray();
}
// Adds a mesh part: `index_count` 32-bit vertex numbers (three per triangle) and `vertex_count`
// vertices of four floats. The array reads both buffers in place for as long as it lives.
inline void mesh_array_add_part(u32 mesh, u32 indices, u32 index_count, u32 vertices, u32 vertex_count) {
    btIndexedMesh part;
    part.m_numTriangles = int(index_count / 3);
    part.m_triangleIndexBase = ptr<const unsigned char>(indices);
    part.m_triangleIndexStride = 3 * sizeof(s32);
    part.m_numVertices = int(vertex_count);
    part.m_vertexBase = ptr<const unsigned char>(vertices);
    part.m_vertexStride = sizeof(GuestVector);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    ptr<btTriangleIndexVertexArray>(mesh)->addIndexedMesh(part, PHY_INTEGER);
}
inline int mesh_array_part_count(u32 mesh) { return ptr<btTriangleIndexVertexArray>(mesh)->getNumSubParts(); }

// The BVH shape over a mesh array, with quantised bounds, its hierarchy built here.
inline u32 bvh_shape_construct(u32 memory, u32 mesh) {
    auto* shape =
        new (ptr<void>(memory)) btBvhTriangleMeshShape(ptr<btStridingMeshInterface>(mesh), true, true);
    return gaddr(static_cast<btCollisionShape*>(shape));
}

// Internal-edge information with the library's thresholds (filled by the edge generation).
inline u32 triangle_info_construct(u32 memory) { return gaddr(new (ptr<void>(memory)) btTriangleInfoMap()); }
inline void triangle_info_destruct(u32 info) { ptr<btTriangleInfoMap>(info)->~btTriangleInfoMap(); }
