// A physics world and bodies for the creature-state tests.
#include "creature_physics_fixture.h"

#include <btBulletDynamicsCommon.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "../camera/camera_test_util.h"
#include "game/shell/physics_world_state.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"

namespace cphys {

// Builds a Bullet world inside a PhysicsWorldState and lets tests reach its dynamic bodies by
// plain addresses. make_world sets up the state, make_body and wall fill it, and the accessors
// turn an address back into a btRigidBody through body_of. World owns the shapes, walls and
// records that Bullet holds only by raw pointer, so destroy_world comes last and no body address
// may be used after it.
struct World {
    alignas(16) PhysicsWorldState state{};
    // Shared by the bodies of make_body, so it has to outlive them.
    btSphereShape sphere{0.5f};
    std::vector<u32> bodies;
    std::vector<std::unique_ptr<btRigidBody>> walls;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<std::array<u32, 3>>> records;  // owner records {kind 0, entity, 0}
    btDiscreteDynamicsWorld& bt() { return *ptr<btDiscreteDynamicsWorld>(state.world); }
};

World* make_world() {
    auto* w = new World;
    f_000c4038(gaddr(&w->state), 0, 0, 0, camtest::sp());
    return w;
}
u32 physics_of(World* w) { return w->state.world; }
void destroy_world(World* w) {
    // Bodies leave the world before the state is torn down, as the world would otherwise keep
    // pointers to freed ones.
    for (auto& b : w->walls) w->bt().removeRigidBody(b.get());
    for (u32 b : w->bodies) {
        w->bt().removeRigidBody(body_of(b));
        body_destruct(b);
        // The memory came from aligned_alloc, so the destructor runs by itself first and free
        // follows.
        std::free(ptr<void>(b));
    }
    f_000c4264(gaddr(&w->state), 0, 0, 0, camtest::sp());
    delete w;
}

u32 make_body(World* w, s32 group, s32 mask) {
    // Rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 16 would become 112.
    const u32 size = (PHYSICS_BODY_SIZE + PHYSICS_BODY_ALIGN - 1) / PHYSICS_BODY_ALIGN * PHYSICS_BODY_ALIGN;
    const u32 memory = gaddr(std::aligned_alloc(PHYSICS_BODY_ALIGN, size));
    btVector3 inertia(0, 0, 0);
    w->sphere.calculateLocalInertia(1.0f, inertia);
    GuestVector in{{inertia.x(), inertia.y(), inertia.z(), 0}};
    const u32 body = body_construct(memory, 1.0f, 0, gaddr(&w->sphere), gaddr(&in), camtest::sp());
    world_add_body(w->state.world, body, group, mask);
    // Has to follow the add, because Bullet gives a dynamic body the world's gravity when it is
    // added.
    body_of(body)->setGravity(btVector3(0, 0, 0));
    // Keeps a resting body from falling asleep between steps.
    body_of(body)->setActivationState(DISABLE_DEACTIVATION);
    w->bodies.push_back(body);
    return body;
}

// With the fixed step equal to dt, one call advances exactly one step of dt.
void step(World* w, float dt) { w->bt().stepSimulation(dt, 1, dt); }

void wall(World* w, V3 half, V3 centre, u32 entity) {
    auto shape = std::make_unique<btBoxShape>(btVector3(half[0], half[1], half[2]));
    // Mass 0 makes the body static in Bullet, so no inertia is needed.
    auto b = std::make_unique<btRigidBody>(0.0f, nullptr, shape.get());
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(centre[0], centre[1], centre[2]));
    b->setWorldTransform(t);
    if (entity) {
        // Allocated singly so that the address in the user pointer holds when the vector grows.
        w->records.push_back(std::make_unique<std::array<u32, 3>>(std::array<u32, 3>{0, entity, 0}));
        b->setUserPointer(w->records.back()->data());
    }
    w->bt().addRigidBody(b.get(), 1, -1);
    w->walls.push_back(std::move(b));
    w->shapes.push_back(std::move(shape));
}

static V3 v3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
V3 origin(u32 body) { return v3(body_of(body)->getWorldTransform().getOrigin()); }
V3 forward(u32 body) { return v3(body_of(body)->getWorldTransform().getBasis().getColumn(2)); }
// Changes the position only; rotation and velocity stay.
void set_origin(u32 body, V3 at) {
    body_of(body)->getWorldTransform().setOrigin(btVector3(at[0], at[1], at[2]));
}
void set_velocity(u32 body, V3 v) { body_of(body)->setLinearVelocity(btVector3(v[0], v[1], v[2])); }
V3 gravity(u32 body) { return v3(body_of(body)->getGravity()); }
float linear_damping(u32 body) { return body_of(body)->getLinearDamping(); }
float angular_damping(u32 body) { return body_of(body)->getAngularDamping(); }
float deactivation_time(u32 body) { return body_of(body)->getDeactivationTime(); }
// Bullet clamps both values to 0..1, so 2.0 reads back as 1.
void set_damping(u32 body, float linear, float angular) { body_of(body)->setDamping(linear, angular); }
std::array<s32, 2> filter(u32 body) {
    const btBroadphaseProxy* p = body_of(body)->getBroadphaseHandle();
    // A body outside the world has no proxy and reads as {0, 0}.
    if (!p) return {0, 0};
    return {s32(p->m_collisionFilterGroup), s32(p->m_collisionFilterMask)};
}
bool in_world(World* w, u32 body) { return body_of(body)->isInWorld(); }
void release_navigation(u32 follower, u32 graph) {
    f_0011f680(follower, 0, 0, 0, camtest::sp());
    f_001a1378(graph, 0, 0, 0, camtest::sp());
}
u32 tuning_record() { return lo32(f_0022f7b8(0, 0, 0, 0, camtest::sp())); }

}  // namespace cphys
