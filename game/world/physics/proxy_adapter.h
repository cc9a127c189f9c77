// Broadphase proxies of the physics library as the game uses them: the collision filter group
// and mask an object was added with, and the one-time bounds refresh that the game's wake step
// asks for. The game's own build kept that request in a byte of the proxy; here it is a mark in the
// collision object's third user index (nothing else of ours uses it), which the world's bounds
// update (see world_adapter.h) reads and clears. The library starts that index at -1 with every
// object, so a new object at the address of a destroyed one never inherits a request.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "guest.h"

inline btBroadphaseProxy* proxy_of(u32 object) {
    return ptr<btCollisionObject>(object)->getBroadphaseHandle();
}

// Group and mask of an object in a world; 0 for an object outside every world.
inline s32 proxy_group(u32 object) {
    const btBroadphaseProxy* p = proxy_of(object);
    return p ? p->m_collisionFilterGroup : 0;
}
inline s32 proxy_mask(u32 object) {
    const btBroadphaseProxy* p = proxy_of(object);
    return p ? p->m_collisionFilterMask : 0;
}
inline void proxy_set_filter(u32 object, s32 group, s32 mask) {
    if (btBroadphaseProxy* p = proxy_of(object)) {
        p->m_collisionFilterGroup = group;
        p->m_collisionFilterMask = mask;
    }
}
inline u32 proxy_client_object(u32 object) {
    const btBroadphaseProxy* p = proxy_of(object);
    return p ? gaddr(p->m_clientObject) : 0;
}

constexpr int PROXY_REFRESH_DUE = 0x52454652;
constexpr int PROXY_NO_REFRESH = -1;

// Asks for the object's bounds to be refreshed by the next bounds update of its world, also when
// the update would skip it (a sleeping or static object that the game moved).
inline void proxy_request_bounds_refresh(u32 object) {
    ptr<btCollisionObject>(object)->setUserIndex3(PROXY_REFRESH_DUE);
}
inline bool proxy_bounds_refresh_requested(u32 object) {
    return ptr<btCollisionObject>(object)->getUserIndex3() == PROXY_REFRESH_DUE;
}
// Answers whether a refresh was asked for, and drops the request.
inline bool proxy_take_bounds_refresh(btCollisionObject* o) {
    if (o->getUserIndex3() != PROXY_REFRESH_DUE) return false;
    o->setUserIndex3(PROXY_NO_REFRESH);
    return true;
}
// Drops a pending request (the object is going away).
inline void proxy_forget(u32 object) { proxy_take_bounds_refresh(ptr<btCollisionObject>(object)); }
