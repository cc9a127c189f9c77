// The physics side of the attacks: the single-object ray test of a limb segment against the
// target's body, and the body frames of an entity and of a limb.
#include <btBulletDynamicsCommon.h>

#include "game/behaviour/attack_support.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

namespace {

// The closest-hit fraction a limb ray starts with.
constexpr float kRayStartFraction = 1.0f;

}  // namespace

namespace beh {

GuestTransform body_frame(u32 entity) {
    GuestTransform t{};
    t.rows[0][0] = t.rows[1][1] = t.rows[2][2] = 1.0f;
    if (const u32 body = ref<Entity>(entity).body.ptr.obj) body_transform(body, gaddr(&t));
    return t;
}

GuestTransform rigid_frame(u32 body) {
    GuestTransform t{};
    body_transform(body, gaddr(&t));
    return t;
}

}  // namespace beh

// RayTestTarget (attack, target, from, to) -> bool: the segment meets the target's body.
GUEST_FN(f_00148728) {
    const u32 target = r1;
    if (!target) return ret(0);
    const u32 body = lo32(vcall(target, EntitySlot::GetBody, 0, 0, 0, sp));
    if (!body) return ret(0);
    const btCollisionObject* object = ptr<btCollisionObject>(body);
    if (!object->getCollisionShape()) return ret(0);
    const float* a = ptr<float>(r2);
    const float* b = ptr<float>(r3);
    const btVector3 from(a[0], a[1], a[2]), to(b[0], b[1], b[2]);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    result.m_closestHitFraction = kRayStartFraction;
    result.m_collisionObject = nullptr;
    result.m_collisionFilterGroup = LIMB_RAY_GROUP;
    result.m_collisionFilterMask = LIMB_RAY_MASK;
    const btTransform from_t(btQuaternion::getIdentity(), from), to_t(btQuaternion::getIdentity(), to);
    btCollisionWorld::rayTestSingle(from_t, to_t, const_cast<btCollisionObject*>(object),
                                    object->getCollisionShape(), object->getWorldTransform(), result);
    return ret(result.hasHit() ? 1 : 0);
}
