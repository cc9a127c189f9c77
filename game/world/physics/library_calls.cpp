// Functions of the physics library that the game calls by address: each is the installed
// library's own operation on the object it is given.
#include <btBulletDynamicsCommon.h>

#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "protos.h"

// Mass properties (body, mass, inertia vector).
GUEST_FN(f_0026ab74) {
    body_set_mass_props(r0, asf(r1), r2);
    return ret(0);
}

// Gravity acceleration of a body (body, gravity vector).
GUEST_FN(f_0026afa8) {
    body_set_gravity(r0, r1);
    return ret(0);
}

// Damping (body, linear, angular); the library clamps both to [0, 1].
GUEST_FN(f_0026aab4) {
    body_set_damping(r0, asf(r1), asf(r2));
    return ret(0);
}

// Activation state (collision object, state): kept when deactivation or simulation is switched off.
GUEST_FN(f_0023cb28) {
    body_set_activation_state(r0, s32(r1));
    return ret(0);
}

// Activate (collision object, force byte): wakes the object unless it is static or kinematic,
// or, forced, in any case.
GUEST_FN(f_0023cb3c) {
    body_activate(r0, (r1 & 0xff) != 0);
    return ret(0);
}

// Impulse (body, impulse vector, offset from the centre of mass): with a non-zero inverse mass,
// changes the linear and angular velocity.
GUEST_FN(f_00082a5c) {
    body_apply_impulse(r0, r1, r2);
    return ret(0);
}

// Rotation of a 3x3 matrix from a quaternion (matrix rows, quaternion x, y, z, w): the library's
// set-rotation; each row's fourth float is 0.
GUEST_FN(f_00103068) {
    const auto& q = ref<GuestVector>(r1);
    btMatrix3x3 m;
    m.setRotation(btQuaternion(q.v[0], q.v[1], q.v[2], q.v[3]));
    auto* rows = ptr<float>(r0);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++) rows[4 * i + j] = m[i].m_floats[j];
    return ret(r0);
}

// Internal-edge generation (BVH triangle-mesh shape, triangle info map): fills the map from the
// shape's triangles and attaches it to the shape.
GUEST_FN(f_00245b60) {
    btGenerateInternalEdgeInfo(ptr<btBvhTriangleMeshShape>(r0), ptr<btTriangleInfoMap>(r1));
    return ret(0);
}

// Local inertia of a shape (shape, mass, out inertia vector) for that mass.
GUEST_FN(f_001a4408) {
    shape_local_inertia(r0, asf(r1), r2);
    return ret(0);
}

// Two unit vectors perpendicular to a direction and to each other (direction, out p, out q).
GUEST_FN(f_00178f48) {
    btVector3 p(0, 0, 0), q(0, 0, 0);
    btPlaneSpace1(vector_in(r0), p, q);
    vector_out(r1, p);
    vector_out(r2, q);
    return ret(0);
}

// Basis times vector (out vector, basis rows, vector); the result's fourth float is 0.
GUEST_FN(f_001259dc) {
    btMatrix3x3 m;
    for (int i = 0; i < 3; i++) m[i] = vector_in(r1 + 16 * i);
    vector_out(r0, m * vector_in(r2));
    return ret(r0);
}
