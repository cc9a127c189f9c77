// Host objects that stand for the game's own objects inside the physics library: the library calls
// their virtual operations as host code, and each forwards the call through `call_ind` to the slot of
// the game object's table, copying the data it passes into guest records and the answers back.
// One class per interface: motion states, ray and convex-sweep result callbacks, actions.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "game/world/physics/physics_records.h"

// The guest stack on which the library's callbacks run game code. A call into the library from
// game code opens a scope with the caller's stack pointer: callbacks then run just below the
// caller's frame, and game code they run may call into the library again (its own scope nests).
// Outside every scope the thread's own callback stack is used.
class CallbackStack {
public:
    explicit CallbackStack(u32 caller_sp);
    ~CallbackStack();
    CallbackStack(const CallbackStack&) = delete;
    CallbackStack& operator=(const CallbackStack&) = delete;
    static u32 sp();

private:
    u32 saved_;
};

// A motion state of the game (an object whose table has the motion-state slots).
class GuestMotionState : public btMotionState {
public:
    explicit GuestMotionState(u32 guest) : guest_(guest) {}
    void getWorldTransform(btTransform& out) const override;
    void setWorldTransform(const btTransform& t) override;
    u32 guest() const { return guest_; }

private:
    u32 guest_;
};

// An action of the game, stepped by the dynamics world once per simulation sub-step.
class GuestAction : public btActionInterface {
public:
    explicit GuestAction(u32 guest) : guest_(guest) {}
    void updateAction(btCollisionWorld* world, btScalar time_step) override;
    // The game never installs a debug drawer, so the library never asks for drawing.
    void debugDraw(btIDebugDraw*) override {}
    u32 guest() const { return guest_; }

private:
    u32 guest_;
};

// A ray result callback record of the game. The record's fraction, object, group, mask and flags
// are copied in; each hit goes to the record's report slot as a guest hit record, and the
// fraction and object the report leaves in the record come back, so the library stops testing
// beyond the closest hit the record keeps.
class GuestRayCallback : public btCollisionWorld::RayResultCallback {
public:
    explicit GuestRayCallback(u32 record);
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& hit, bool normal_in_world_space) override;

private:
    u32 record_;
};

// A convex result callback record of the game, forwarded the same way. A record of the library's
// own closest-hit class keeps the closest hit as that class does.
class GuestConvexCallback : public btCollisionWorld::ConvexResultCallback {
public:
    explicit GuestConvexCallback(u32 record);
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& hit, bool normal_in_world_space) override;

private:
    u32 record_;
};
