// The behaviour scene's library bodies and worlds (no tests of its own).
#include "scene_physics.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

namespace scenephys {

namespace {

// A body and the shape it owns.
struct Owned {
    btRigidBody body;
    btCollisionShape* shape;
    // No motion state is given, so the body's own world transform is the pose that place, rotate
    // and origin use. The local inertia stays at its zero default, so contacts and torques do not
    // spin the body.
    Owned(float mass, btCollisionShape* s) : body(mass, nullptr, s), shape(s) {}
    // Bullet bodies do not delete their shape, so it is freed here.
    ~Owned() { delete shape; }
};
// (Owned is no standard-layout type, for the body's own members; its body comes first all the same.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Owned, body) == 0);
#pragma GCC diagnostic pop

btRigidBody* B(u32 body) { return ptr<btRigidBody>(body); }

u32 make(float mass, btCollisionShape* shape, float x, float y, float z) {
    Owned* o = new Owned(mass, shape);
    o->body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, y, z)));
    // The handle is the body's address, which is also the Owned's address; free_body relies on
    // this to cast back.
    return gaddr(&o->body);
}

}  // namespace

u32 box_body(float half, float x, float y, float z) {
    return make(1.0f, new btBoxShape(btVector3(half, half, half)), x, y, z);
}
u32 capsule_body(float radius, float height, float x, float y, float z) {
    // The height leaves out the round caps: radius 0.5 and height 1 stand 2 tall.
    return make(1.0f, new btCapsuleShape(radius, height), x, y, z);
}
void free_body(u32 body) { delete reinterpret_cast<Owned*>(B(body)); }

u32 add_wall(u32 world, float x, float y, float z, float hx, float hy, float hz) {
    // Zero mass makes the body static.
    const u32 b = make(0.0f, new btBoxShape(btVector3(hx, hy, hz)), x, y, z);
    ptr<btDynamicsWorld>(world)->addRigidBody(B(b), 1, -1);
    return b;
}
void free_wall(u32 world, u32 body) {
    // The world keeps a raw pointer, so removal must come before the delete.
    ptr<btDynamicsWorld>(world)->removeRigidBody(B(body));
    free_body(body);
}

void place(u32 body, float x, float y, float z) {
    btTransform t = B(body)->getWorldTransform();
    t.setOrigin(btVector3(x, y, z));
    B(body)->setWorldTransform(t);
}
void rotate(u32 body, float ax, float ay, float az, float angle) {
    btTransform t = B(body)->getWorldTransform();
    // Replaces the rotation instead of adding to it: two calls with 0.5 radians leave 0.5.
    t.setRotation(btQuaternion(btVector3(ax, ay, az), angle));
    B(body)->setWorldTransform(t);
}
V3 origin(u32 body) {
    const btVector3 o = B(body)->getWorldTransform().getOrigin();
    return {o.x(), o.y(), o.z()};
}
V3 velocity(u32 body) {
    const btVector3 v = B(body)->getLinearVelocity();
    return {v.x(), v.y(), v.z()};
}
void set_velocity(u32 body, const float* v) { B(body)->setLinearVelocity(btVector3(v[0], v[1], v[2])); }

V3 unit(V3 v) {
    const float l = std::sqrt(dot(v, v));
    // (3, 0, 4) has length 5 and gives (0.6, 0, 0.8); a zero vector stays zero, avoiding a
    // division by zero.
    return l > 0 ? V3{v.x / l, v.y / l, v.z / l} : V3{0, 0, 0};
}

}  // namespace scenephys
