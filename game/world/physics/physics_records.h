// Guest records that the game hands to the physics library or receives from it: vectors and rigid
// transforms, the ray and convex-sweep result callback records the callers build, the hit records
// the library reports to them, and the slots of the game's motion-state and action interfaces.
// The library's own objects are never read at these offsets: the forwarders copy between these
// records and the library's objects at the boundary.
#pragma once

#include <LinearMath/btTransform.h>

#include <cstddef>
#include <cstring>

#include "guest.h"

// The library is the single-precision build: a rigid transform is 16 floats (three basis rows of
// four floats, then the origin as four floats), as the game lays out its own transforms.
static_assert(sizeof(btScalar) == 4 && sizeof(btVector3) == 16 && sizeof(btTransform) == 64);

// A vector of four floats: x, y, z and a fourth component that only travels along.
struct GuestVector {
    float v[4];
};
static_assert(sizeof(GuestVector) == 16);

// A rigid transform: basis rows at +0, +16, +32, origin at +48.
struct GuestTransform {
    float rows[3][4];
    float origin[4];
};
static_assert(sizeof(GuestTransform) == 64);

inline btVector3 vector_in(u32 addr) {
    const auto& g = ref<GuestVector>(addr);
    btVector3 v(g.v[0], g.v[1], g.v[2]);
    v.setW(g.v[3]);
    return v;
}
inline void vector_out(u32 addr, const btVector3& v) {
    auto& g = ref<GuestVector>(addr);
    for (int i = 0; i < 4; i++) g.v[i] = v.m_floats[i];
}
inline btTransform transform_in(u32 addr) {
    btTransform t;
    std::memcpy(static_cast<void*>(&t), ptr<void>(addr), sizeof(GuestTransform));
    return t;
}
inline void transform_out(u32 addr, const btTransform& t) {
    std::memcpy(ptr<void>(addr), static_cast<const void*>(&t), sizeof(GuestTransform));
}

// ---- ray tests ----

// The fixed part of a ray result callback record; a callback class may append fields.
struct RayResultRecord {
    u32 vtable;
    float closestHitFraction;
    u32 collisionObject;  // 0 until a hit is recorded
    s32 collisionFilterGroup;
    s32 collisionFilterMask;
    u32 flags;
    GuestVector rayFromWorld;
    GuestVector rayToWorld;
    GuestVector hitNormalWorld;
    GuestVector hitPointWorld;
};
static_assert(offsetof(RayResultRecord, collisionFilterMask) == 16 &&
              offsetof(RayResultRecord, rayFromWorld) == 24);
static_assert(offsetof(RayResultRecord, hitNormalWorld) == 56 && sizeof(RayResultRecord) == 88);

// The hit the library reports to a ray callback: its first word is the hit collision object.
struct LocalRayResultRecord {
    u32 collisionObject;
    u32 localShapeInfo;  // {shape part, triangle index}, or 0
    GuestVector hitNormalLocal;
    float hitFraction;
};
static_assert(sizeof(LocalRayResultRecord) == 28 && offsetof(LocalRayResultRecord, hitFraction) == 24);

// ---- convex sweeps ----

// A convex result callback record; the library's closest-hit class continues it below.
struct ConvexResultRecord {
    u32 vtable;
    float closestHitFraction;
    s32 collisionFilterGroup;
    s32 collisionFilterMask;
};
static_assert(sizeof(ConvexResultRecord) == 16);

struct ClosestConvexResultRecord {
    ConvexResultRecord base;
    GuestVector convexFromWorld;
    GuestVector convexToWorld;
    GuestVector hitNormalWorld;
    GuestVector hitPointWorld;
    u32 hitCollisionObject;
};
static_assert(offsetof(ClosestConvexResultRecord, hitPointWorld) == 64 &&
              sizeof(ClosestConvexResultRecord) == 84);

// The hit the library reports to a convex callback.
struct LocalConvexResultRecord {
    u32 hitCollisionObject;
    u32 localShapeInfo;
    GuestVector hitNormalLocal;
    GuestVector hitPointLocal;
    float hitFraction;
};
static_assert(sizeof(LocalConvexResultRecord) == 44 && offsetof(LocalConvexResultRecord, hitFraction) == 40);

// ---- interface slots, in the library's order ----

// Result callbacks: destructor, deleting destructor, filter, report (hit record, normal in world
// space) -> float.
constexpr u32 RESULT_CALLBACK_SLOT_REPORT = 3;
// Motion states: destructor, deleting destructor, get (out transform), set (transform).
constexpr u32 MOTION_STATE_SLOT_GET = 2;
constexpr u32 MOTION_STATE_SLOT_SET = 3;
// Actions: destructor, deleting destructor, step (collision world, time step), debug drawing.
constexpr u32 ACTION_SLOT_UPDATE = 2;

// The library's closest-hit callback classes, for records the game builds on its stack. The
// records are never destroyed through these tables; the library's group and mask test filters
// the candidates. The closest-convex class records its hit without calling into its table.
extern u32 vt_ClosestRayResultCallback[];
extern u32 vt_ClosestConvexResultCallback[];
