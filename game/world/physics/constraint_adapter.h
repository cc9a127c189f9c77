// Constraints of the physics library as the game uses them: the point-to-point joint between two
// bodies (its pivots in each body's own frame), built in memory the caller provides.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <new>

#include "game/world/physics/physics_records.h"

constexpr u32 PHYSICS_POINT_CONSTRAINT_SIZE = sizeof(btPoint2PointConstraint);
constexpr u32 PHYSICS_CONSTRAINT_ALIGN = alignof(btPoint2PointConstraint) > 16
                                             ? alignof(btPoint2PointConstraint)
                                             : 16;

inline btTypedConstraint* constraint_of(u32 c) { return ptr<btTypedConstraint>(c); }

// A joint holding pivot A of body A on pivot B of body B (pivots are guest vectors).
inline u32 point_constraint_construct(u32 memory, u32 body_a, u32 body_b, u32 pivot_a, u32 pivot_b) {
    auto* c = new (ptr<void>(memory)) btPoint2PointConstraint(
        *ptr<btRigidBody>(body_a), *ptr<btRigidBody>(body_b), vector_in(pivot_a), vector_in(pivot_b));
    return gaddr(static_cast<btTypedConstraint*>(c));
}
// Destroys a constraint built here (its memory stays with the caller).
inline void constraint_destruct(u32 c) { constraint_of(c)->~btTypedConstraint(); }

inline u32 constraint_body_a(u32 c) { return gaddr(&constraint_of(c)->getRigidBodyA()); }
inline u32 constraint_body_b(u32 c) { return gaddr(&constraint_of(c)->getRigidBodyB()); }
inline void point_constraint_pivot_a(u32 c, u32 out) {
    vector_out(out, ptr<btPoint2PointConstraint>(c)->getPivotInA());
}
inline void point_constraint_pivot_b(u32 c, u32 out) {
    vector_out(out, ptr<btPoint2PointConstraint>(c)->getPivotInB());
}
inline void point_constraint_set_pivots(u32 c, u32 pivot_a, u32 pivot_b) {
    ptr<btPoint2PointConstraint>(c)->setPivotA(vector_in(pivot_a));
    ptr<btPoint2PointConstraint>(c)->setPivotB(vector_in(pivot_b));
}
inline void constraint_set_enabled(u32 c, bool enabled) { constraint_of(c)->setEnabled(enabled); }
