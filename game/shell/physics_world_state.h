// Guest layout of the physics world state: a fade overlay state that owns a complete dynamics
// world of the physics library, and the contact hooks that hand contacts to game objects.
#pragma once

#include <cstddef>

#include "game/shell/fade_types.h"
#include "guest.h"

class btCollisionObjectWrapper;

// Each part is an object of the physics library placed in memory of the default allocator.
struct PhysicsWorldState {
    FadeOverlayState base;
    u32 world;            // GameDynamicsWorld (a btDiscreteDynamicsWorld)
    u32 collisionConfig;  // btDefaultCollisionConfiguration
    u32 dispatcher;       // btCollisionDispatcher
    u32 broadphase;       // btDbvtBroadphase
    u32 solver;           // btSequentialImpulseConstraintSolver
};
static_assert(offsetof(PhysicsWorldState, world) == 68 && offsetof(PhysicsWorldState, solver) == 84);
static_assert(sizeof(PhysicsWorldState) == 88);

// The owner record a collision object carries as its user pointer.
constexpr s32 CONTACT_KIND_OBJECT = 0;    // `object` is the game object
constexpr s32 CONTACT_KIND_PART = 1;      // `object` leads to the game object (see below)
constexpr s32 CONTACT_KIND_PASSIVE = -1;  // nobody hears the contact
struct ContactRecord {
    s32 kind;
    u32 object;
    u32 unused;  // written 0, never read
};
static_assert(sizeof(ContactRecord) == 12);

// The game object's contact operations (offsets into its table).
constexpr u32 CONTACT_OP_ADDED = 248;
constexpr u32 CONTACT_OP_PROCESSED = 252;

// Collision filter group bit of bodies whose triangle-mesh contacts are left as they are.
constexpr s32 CONTACT_GROUP_NO_EDGE_FIX = 0x40;
// Normal-adjust flags handed to the internal-edge fix.
constexpr int CONTACT_EDGE_FLAGS = 8;

// Which triangle-mesh contact the contact-added hook fixes: the triangle body, the other body,
// and the triangle's part and index. `mesh` is null when no fix applies.
struct EdgeFix {
    const btCollisionObjectWrapper* mesh;
    const btCollisionObjectWrapper* other;
    int part;
    int index;
};
EdgeFix contact_edge_fix(const btCollisionObjectWrapper* a, int part_a, int index_a,
                         const btCollisionObjectWrapper* b, int part_b, int index_b);

// The class the unit constructs, and the second class sharing its layout.
extern u32 vt_PhysicsWorldState[];
extern u32 vt_PhysicsWorldStateB[];
