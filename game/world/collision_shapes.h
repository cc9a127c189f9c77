// Collision-shape handles: the counted objects through which the game holds the physics library's
// shapes, and the owner record every rigid body made here carries as its user pointer.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

// A shape handle (32 bytes). Table slots: 0 is-triangle-mesh test, 1 is-box-mesh test,
// 2 destructor, 3 deleting destructor.
struct ShapeHandle {
    u32 vtable;        // +0
    SharedSlot shape;  // +4 the library's shape and its control block
    float size[4];     // +16 box handles: the requested half extents and fourth word
};
static_assert(offsetof(ShapeHandle, shape) == 4 && offsetof(ShapeHandle, size) == 16);
static_assert(sizeof(ShapeHandle) == 32);

constexpr u32 SHAPE_SLOT_IS_TRIANGLE_MESH = 0, SHAPE_SLOT_IS_BOX_MESH = 1;
constexpr u32 SHAPE_SLOT_DESTROY = 2, SHAPE_SLOT_DELETE = 3;

// A triangle-mesh handle (88 bytes): the mesh interface the shape is built over, and the vertex
// and index buffers it reads, kept for as long as the handle.
struct TriangleMeshHandle {
    ShapeHandle base;
    SharedSlot mesh;             // +32 the library's index/vertex array
    ObjectVector vertexBuffers;  // +44 count-prefixed buffers (pointers past the count)
    ObjectVector indexBuffers;   // +60
    SharedSlot edgeInfo;         // +76 the library's triangle info map
};
static_assert(offsetof(TriangleMeshHandle, mesh) == 32 && offsetof(TriangleMeshHandle, vertexBuffers) == 44);
static_assert(offsetof(TriangleMeshHandle, edgeInfo) == 76 && sizeof(TriangleMeshHandle) == 88);

// A box built as a triangle mesh (64 bytes): one vertex and one index buffer.
struct BoxMeshHandle {
    ShapeHandle base;
    SharedSlot mesh;      // +32
    u32 vertices;         // +44
    u32 indices;          // +48
    SharedSlot edgeInfo;  // +52
};
static_assert(offsetof(BoxMeshHandle, vertices) == 44 && offsetof(BoxMeshHandle, edgeInfo) == 52);
static_assert(sizeof(BoxMeshHandle) == 64);

// The user pointer of a rigid body (12 bytes): kind 0, the owner entity at +4; kind 1, a body
// part at +4 whose word at +80 points to a holder whose first word is the owner.
struct BodyOwnerRecord {
    u32 kind;
    u32 pointer;
    u32 word8;
};
static_assert(sizeof(BodyOwnerRecord) == 12);
constexpr u32 BODY_PART_HOLDER = 80;

// Box-shape flags: never a triangle mesh; faces a mesh box leaves out.
constexpr u32 BOX_PLAIN = 1, BOX_NO_TOP = 2, BOX_NO_BOTTOM = 4, BOX_NO_BACK = 8;

namespace shapes {

// The table of plain shape handles (both mesh tests answer 0).
u32 plain_handle_vtable();
// Wraps a handle (its vtable and shape already stored) in a shared pointer whose block destroys
// it through its table and frees it. An empty pointer when no block can be made (the handle is
// then destroyed).
SharedPtr own_handle(u32 handle, u32 sp);
// The library shape in a shared pointer whose block destroys it and frees its aligned memory.
SharedPtr own_physics_shape(u32 shape, u32 sp);
// The library's mesh interface and triangle info map in shared pointers whose blocks destroy
// them and free their aligned memory (empty pointers, the object destroyed, when no block can be
// made).
SharedPtr own_mesh_array(u32 mesh, u32 sp);
SharedPtr own_triangle_info(u32 info, u32 sp);
// Aligned memory for a library object, or 0.
u32 library_memory(u32 size);

}  // namespace shapes
