// Rigid bodies of the physics library as the game uses them: every field and operation the game
// reaches on a body (and on the collision object under it), mapped to the library's API. A body
// is a guest word holding the address of the library's object; the game never reads it at a byte
// offset. Vectors and transforms travel as guest records (physics_records.h).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <new>

#include "game/world/physics/guest_forwarders.h"
#include "game/world/physics/proxy_adapter.h"

// Memory for a body: the library's size and alignment (the game's own build was smaller).
constexpr u32 PHYSICS_BODY_SIZE = sizeof(btRigidBody);
constexpr u32 PHYSICS_BODY_ALIGN = alignof(btRigidBody) > 16 ? alignof(btRigidBody) : 16;

inline btRigidBody* body_of(u32 body) { return ptr<btRigidBody>(body); }
inline btCollisionObject* collision_object_of(u32 object) { return ptr<btCollisionObject>(object); }

// Builds a body in `memory` from the construction values: mass, the game's motion state (0 for
// none; its get slot gives the starting transform), the collision shape and the local inertia
// vector. The motion state's forwarder belongs to the body and goes with body_destruct.
inline u32 body_construct(u32 memory, float mass, u32 guest_motion_state, u32 shape, u32 inertia, u32 sp) {
    CallbackStack scope(sp);
    btMotionState* motion = guest_motion_state ? new GuestMotionState(guest_motion_state) : nullptr;
    btRigidBody::btRigidBodyConstructionInfo info(mass, motion, ptr<btCollisionShape>(shape),
                                                  inertia ? vector_in(inertia) : btVector3(0, 0, 0));
    return gaddr(new (ptr<void>(memory)) btRigidBody(info));
}
// The library's construction record of a body: mass 0, no motion state, no shape, the local
// inertia vector and the library's default damping, friction, restitution and sleeping values.
constexpr u32 PHYSICS_BODY_INFO_SIZE = sizeof(btRigidBody::btRigidBodyConstructionInfo);
inline void body_info_construct(u32 memory, u32 inertia) {
    new (ptr<void>(memory))
        btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, nullptr, vector_in(inertia));
}
// Builds a body in `memory` from a construction record made by body_info_construct.
inline u32 body_construct_from_info(u32 memory, u32 info) {
    return gaddr(new (ptr<void>(memory)) btRigidBody(ref<btRigidBody::btRigidBodyConstructionInfo>(info)));
}
// Destroys a body built by body_construct (its memory stays with the caller).
inline void body_destruct(u32 body) {
    btRigidBody* b = body_of(body);
    btMotionState* motion = b->getMotionState();
    proxy_forget(body);
    b->~btRigidBody();
    delete motion;
}
// The game object standing behind the body's motion state, or 0.
inline u32 body_guest_motion_state(u32 body) {
    auto* m = dynamic_cast<GuestMotionState*>(body_of(body)->getMotionState());
    return m ? m->guest() : 0;
}

// ---- the owner record (user pointer) ----
inline u32 body_owner_record(u32 object) { return gaddr(collision_object_of(object)->getUserPointer()); }
inline void body_set_owner_record(u32 object, u32 record) {
    collision_object_of(object)->setUserPointer(record ? ptr<void>(record) : nullptr);
}

// ---- pose ----
inline void body_transform(u32 object, u32 out) {
    transform_out(out, collision_object_of(object)->getWorldTransform());
}
inline void body_set_transform(u32 object, u32 transform) {
    collision_object_of(object)->setWorldTransform(transform_in(transform));
}
inline void body_origin(u32 object, u32 out) {
    vector_out(out, collision_object_of(object)->getWorldTransform().getOrigin());
}
// Address of the origin vector (four floats) of the world transform, inside the library's object.
inline u32 body_origin_address(u32 object) {
    return gaddr(&collision_object_of(object)->getWorldTransform().getOrigin());
}
inline void body_set_origin(u32 object, u32 origin) {
    collision_object_of(object)->getWorldTransform().setOrigin(vector_in(origin));
}
// Basis row 0..2 of the world transform.
inline void body_basis_row(u32 object, int row, u32 out) {
    vector_out(out, collision_object_of(object)->getWorldTransform().getBasis()[row]);
}

// ---- mass, gravity, motion ----
inline float body_inverse_mass(u32 body) { return body_of(body)->getInvMass(); }
inline void body_set_mass_props(u32 body, float mass, u32 inertia) {
    body_of(body)->setMassProps(mass, vector_in(inertia));
}
inline void body_gravity(u32 body, u32 out) { vector_out(out, body_of(body)->getGravity()); }
inline void body_set_gravity(u32 body, u32 gravity) { body_of(body)->setGravity(vector_in(gravity)); }
inline void body_linear_velocity(u32 body, u32 out) { vector_out(out, body_of(body)->getLinearVelocity()); }
inline void body_set_linear_velocity(u32 body, u32 v) { body_of(body)->setLinearVelocity(vector_in(v)); }
inline void body_angular_velocity(u32 body, u32 out) { vector_out(out, body_of(body)->getAngularVelocity()); }
inline void body_set_angular_velocity(u32 body, u32 v) { body_of(body)->setAngularVelocity(vector_in(v)); }
inline void body_linear_factor(u32 body, u32 out) { vector_out(out, body_of(body)->getLinearFactor()); }
inline void body_set_linear_factor(u32 body, u32 v) { body_of(body)->setLinearFactor(vector_in(v)); }
inline void body_set_angular_factor(u32 body, u32 v) { body_of(body)->setAngularFactor(vector_in(v)); }
inline void body_set_damping(u32 body, float linear, float angular) {
    body_of(body)->setDamping(linear, angular);
}
inline void body_apply_impulse(u32 body, u32 impulse, u32 offset) {
    body_of(body)->applyImpulse(vector_in(impulse), vector_in(offset));
}
inline void body_set_sleeping_thresholds(u32 body, float linear, float angular) {
    body_of(body)->setSleepingThresholds(linear, angular);
}

// ---- collision object state ----
inline float body_friction(u32 object) { return collision_object_of(object)->getFriction(); }
inline void body_set_friction(u32 object, float f) { collision_object_of(object)->setFriction(f); }
inline int body_activation_state(u32 object) { return collision_object_of(object)->getActivationState(); }
// Sets the state unless deactivation or simulation is switched off for the object.
inline void body_set_activation_state(u32 object, int state) {
    collision_object_of(object)->setActivationState(state);
}
inline void body_force_activation_state(u32 object, int state) {
    collision_object_of(object)->forceActivationState(state);
}
inline void body_activate(u32 object, bool force) { collision_object_of(object)->activate(force); }
inline void body_set_deactivation_time(u32 object, float t) {
    collision_object_of(object)->setDeactivationTime(t);
}
inline int body_collision_flags(u32 object) { return collision_object_of(object)->getCollisionFlags(); }
inline void body_set_collision_flags(u32 object, int flags) {
    collision_object_of(object)->setCollisionFlags(flags);
}
inline void body_set_ccd(u32 object, float motion_threshold, float swept_radius) {
    collision_object_of(object)->setCcdMotionThreshold(motion_threshold);
    collision_object_of(object)->setCcdSweptSphereRadius(swept_radius);
}
inline u32 body_shape(u32 object) { return gaddr(collision_object_of(object)->getCollisionShape()); }
inline void body_set_shape(u32 object, u32 shape) {
    collision_object_of(object)->setCollisionShape(ptr<btCollisionShape>(shape));
}
