// Dynamics worlds of the physics library as the game uses them: the world operations the game
// calls by slot (6 remove a collision object, 8 step, 18 remove a body, 36 add a body with group
// and mask), the ray test and convex sweep with the game's callback records, actions,
// constraints and gravity. Operations through which the library calls back into game code take
// the caller's guest stack pointer.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "game/world/physics/physics_records.h"

inline btDynamicsWorld* world_of(u32 world) { return ptr<btDynamicsWorld>(world); }

// Slot 6: removes a collision object (a body too) from the world.
inline void world_remove_object(u32 world, u32 object) {
    world_of(world)->removeCollisionObject(ptr<btCollisionObject>(object));
}
// Slot 8: steps the simulation; answers the number of sub-steps taken.
int world_step(u32 world, float time_step, int max_sub_steps, float fixed_step, u32 sp);
// Slot 18: removes a body.
inline void world_remove_body(u32 world, u32 body) {
    world_of(world)->removeRigidBody(ptr<btRigidBody>(body));
}
// Slot 36: adds a body with its collision group and mask.
inline void world_add_body(u32 world, u32 body, s32 group, s32 mask) {
    world_of(world)->addRigidBody(ptr<btRigidBody>(body), group, mask);
}

// Casts the segment from -> to (guest vectors); hits go to the game's ray result callback record.
void world_ray_test(u32 world, u32 from, u32 to, u32 record, u32 sp);
// Sweeps a convex shape between two guest transforms; hits go to the game's convex result
// callback record.
void world_convex_sweep(u32 world, u32 shape, u32 from, u32 to, u32 record, float allowed_penetration,
                        u32 sp);

// Actions: the game's action object is stepped once per sub-step until removed.
void world_add_action(u32 world, u32 action);
void world_remove_action(u32 world, u32 action);

inline void world_add_constraint(u32 world, u32 constraint, bool no_collision_between_bodies) {
    world_of(world)->addConstraint(ptr<btTypedConstraint>(constraint), no_collision_between_bodies);
}
inline void world_remove_constraint(u32 world, u32 constraint) {
    world_of(world)->removeConstraint(ptr<btTypedConstraint>(constraint));
}

inline void world_gravity(u32 world, u32 out) { vector_out(out, world_of(world)->getGravity()); }
inline void world_set_gravity(u32 world, u32 gravity) { world_of(world)->setGravity(vector_in(gravity)); }
inline int world_object_count(u32 world) { return world_of(world)->getNumCollisionObjects(); }

// The dynamics world the game builds: the library's discrete world whose bounds update also
// refreshes the objects the game asked for (proxy_request_bounds_refresh), once each. Motion
// states receive the pose of the last simulated step (by default the library would hand them a
// pose one step behind), so that what a game object shows and what its body holds agree.
class GameDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    GameDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                      btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
        setLatencyMotionStateInterpolation(false);
    }
    void updateAabbs() override;
};
