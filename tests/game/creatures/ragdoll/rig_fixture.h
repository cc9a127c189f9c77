// The fixture of the ragdoll tests: a real physics world, a game world block around it, an
// owner entity whose operations are test stubs (class type, alive, absorb, body acceptance and
// located hits recorded), and a small model of named nodes in the owner's model holder. Bodies
// can be made the way the rig makes them (record, shape, tag, kinematic flag, world entry) for
// tests that need them ready.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../camera/camera_test_util.h"
#include "game/camera/animation_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/shell/physics_world_state.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/constraint_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"

namespace rigtest {

using camtest::sp;

// What the owner's stubs answer and what they saw.
struct OwnerState {
    s32 class_type = 25;
    u32 alive = 1, absorbs = 0, accepts = 1;
    u32 part_hit_flags = 0;            // what TakePartHit adds to the record's flags
    std::vector<HitRecord> part_hits;  // copies of the records TakePartHit received
    std::vector<u32> asked_bodies;     // bodies AcceptBodyHit was asked about
    int absorb_asked = 0;
};
OwnerState& owner_state();

class RigWorld {
public:
    RigWorld();
    ~RigWorld();
    RigWorld(const RigWorld&) = delete;
    RigWorld& operator=(const RigWorld&) = delete;

    u32 physics() const { return state_.world; }
    btDiscreteDynamicsWorld& bt() const { return *ptr<btDiscreteDynamicsWorld>(state_.world); }
    u32 owner() const { return owner_; }
    Entity& entity() const { return ref<Entity>(owner_); }
    u32 root() const { return root_; }

    // A named node below the model root (or below `parent`) at a position.
    u32 node(const std::u16string& name, float x, float y, float z, u32 parent = 0);
    // Writes a node's stored transform (rotation rows and origin, physics layout).
    static void store_transform(u32 node, const btTransform& t);

    // A rig record owned by the test (not built): owner set, arrays of the given sizes.
    u32 rig(u32 bodies, u32 joints = 0, u32 parts = 0);
    // A body made as the rig makes it, stored in slot `slot` of the rig (a capsule between two
    // nodes when node_b is set, else a sphere at node_a).
    u32 body(u32 rig, u32 slot, u32 node_a, u32 node_b, float radius, float length = 0.5f);
    // Part `i` of a rig holding the given bodies, with a health.
    void part(u32 rig, u32 i, std::vector<u32> bodies, float health);
    // The owner's entry of a rigid body in the world: the group and mask its proxy holds, or
    // (-1, -1) when it is not in the world.
    std::pair<s32, s32> filter(u32 rigid) const;

private:
    alignas(16) PhysicsWorldState state_{};
    alignas(8) GameWorld world_{};
    ModelHolder holder_{};
    u32 owner_ = 0, root_ = 0;
    std::vector<u32> nodes_;
    u32 table_[128] = {};
};

// A fresh guest string for a literal, freed with the object.
struct Name {
    cu::LocalText t;
    explicit Name(const char16_t* s) : t(s, sp()) {}
    u32 addr() { return t.addr(); }
};

}  // namespace rigtest
