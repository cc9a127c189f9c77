// The forwarding objects of the game's motion states, actions and ray and convex-sweep callbacks,
// and the guest stack their calls run on.
#include "game/world/physics/guest_forwarders.h"

#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 kOwnStackSize = 256u << 10;
constexpr u32 kBelowCaller = 64;  // the callee's area below the caller's stack pointer

thread_local u32 t_scope_sp = 0;

u32 own_stack_sp() {
    thread_local u8* stack = nullptr;
    if (!stack) stack = new u8[kOwnStackSize];
    return (gaddr(stack) + kOwnStackSize - 64) & ~15u;
}

GuestVector guest_vector(const btVector3& v) {
    return {{v.m_floats[0], v.m_floats[1], v.m_floats[2], v.m_floats[3]}};
}

btVector3 host_vector(const GuestVector& g) {
    btVector3 v(g.v[0], g.v[1], g.v[2]);
    v.setW(g.v[3]);
    return v;
}

}  // namespace

CallbackStack::CallbackStack(u32 caller_sp) : saved_(t_scope_sp) {
    t_scope_sp = (caller_sp - kBelowCaller) & ~15u;
}
CallbackStack::~CallbackStack() { t_scope_sp = saved_; }
u32 CallbackStack::sp() { return t_scope_sp ? t_scope_sp : own_stack_sp(); }

// ---- motion state ----

void GuestMotionState::getWorldTransform(btTransform& out) const {
    GuestTransform t;
    transform_out(gaddr(&t), out);  // the game's get fills the whole transform; start from the current one
    vcall(guest_, MOTION_STATE_SLOT_GET, gaddr(&t), 0, 0, CallbackStack::sp());
    out = transform_in(gaddr(&t));
}

void GuestMotionState::setWorldTransform(const btTransform& transform) {
    GuestTransform t;
    transform_out(gaddr(&t), transform);
    vcall(guest_, MOTION_STATE_SLOT_SET, gaddr(&t), 0, 0, CallbackStack::sp());
}

// ---- action ----

void GuestAction::updateAction(btCollisionWorld* world, btScalar time_step) {
    vcall(guest_, ACTION_SLOT_UPDATE, gaddr(world), fbits(time_step), 0, CallbackStack::sp());
}

// ---- ray callback ----

GuestRayCallback::GuestRayCallback(u32 record) : record_(record) {
    const auto& r = ref<RayResultRecord>(record);
    m_closestHitFraction = r.closestHitFraction;
    m_collisionObject = ptr<const btCollisionObject>(r.collisionObject);
    m_collisionFilterGroup = r.collisionFilterGroup;
    m_collisionFilterMask = r.collisionFilterMask;
    m_flags = r.flags;
}

btScalar GuestRayCallback::addSingleResult(btCollisionWorld::LocalRayResult& hit,
                                           bool normal_in_world_space) {
    LocalRayResultRecord g{gaddr(hit.m_collisionObject), gaddr(hit.m_localShapeInfo),
                           guest_vector(hit.m_hitNormalLocal), hit.m_hitFraction};
    auto& r = ref<RayResultRecord>(record_);
    const float answer = asf(lo32(vcall(record_, RESULT_CALLBACK_SLOT_REPORT, gaddr(&g),
                                        normal_in_world_space ? 1 : 0, 0, CallbackStack::sp())));
    m_closestHitFraction = r.closestHitFraction;
    m_collisionObject = ptr<const btCollisionObject>(r.collisionObject);
    return answer;
}

// ---- convex callback ----

GuestConvexCallback::GuestConvexCallback(u32 record) : record_(record) {
    const auto& r = ref<ConvexResultRecord>(record);
    m_closestHitFraction = r.closestHitFraction;
    m_collisionFilterGroup = r.collisionFilterGroup;
    m_collisionFilterMask = r.collisionFilterMask;
}

btScalar GuestConvexCallback::addSingleResult(btCollisionWorld::LocalConvexResult& hit,
                                              bool normal_in_world_space) {
    auto& r = ref<ConvexResultRecord>(record_);
    if (r.vtable == gaddr(vt_ClosestConvexResultCallback)) {
        // The closest-hit class: the library's own rule, kept in the game's record.
        auto& c = ref<ClosestConvexResultRecord>(record_);
        c.base.closestHitFraction = hit.m_hitFraction;
        c.hitCollisionObject = gaddr(hit.m_hitCollisionObject);
        btVector3 normal = hit.m_hitNormalLocal;
        if (!normal_in_world_space)
            normal = hit.m_hitCollisionObject->getWorldTransform().getBasis() * normal;
        c.hitNormalWorld = guest_vector(normal);
        c.hitPointWorld = guest_vector(hit.m_hitPointLocal);
        m_closestHitFraction = hit.m_hitFraction;
        return hit.m_hitFraction;
    }
    LocalConvexResultRecord g{gaddr(hit.m_hitCollisionObject), gaddr(hit.m_localShapeInfo),
                              guest_vector(hit.m_hitNormalLocal), guest_vector(hit.m_hitPointLocal),
                              hit.m_hitFraction};
    const float answer = asf(lo32(vcall(record_, RESULT_CALLBACK_SLOT_REPORT, gaddr(&g),
                                        normal_in_world_space ? 1 : 0, 0, CallbackStack::sp())));
    m_closestHitFraction = r.closestHitFraction;
    return answer;
}

// The library's closest-hit callback classes. Their records live on their callers' stacks, so the
// destructors do nothing; the filter slot is never called (the forwarders apply the group and
// mask test), nor is the closest-convex report, which the convex forwarder runs itself.
GUEST_TABLE(vt_ClosestRayResultCallback, f_0034dbc0, f_0034dbc0, 0, f_00040d98);
GUEST_TABLE(vt_ClosestConvexResultCallback, f_0034dbc0, f_0034dbc0, 0, 0);

// The closest-hit ray callback's report (record, hit record, normal in world space) -> fraction:
// keeps the hit's fraction and object, the normal turned into world coordinates unless it already
// is, and the hit point between the ray's start and end.
GUEST_FN(f_00040d98) {
    auto& r = ref<RayResultRecord>(r0);
    const auto& hit = ref<LocalRayResultRecord>(r1);
    r.closestHitFraction = hit.hitFraction;
    r.collisionObject = hit.collisionObject;
    btVector3 normal = host_vector(hit.hitNormalLocal);
    if (!(r2 & 0xff))
        normal = ptr<btCollisionObject>(hit.collisionObject)->getWorldTransform().getBasis() * normal;
    r.hitNormalWorld = guest_vector(normal);
    btVector3 point = host_vector(r.hitPointWorld);
    point.setInterpolate3(host_vector(r.rayFromWorld), host_vector(r.rayToWorld), hit.hitFraction);
    for (int i = 0; i < 3; i++) r.hitPointWorld.v[i] = point.m_floats[i];
    return retf(hit.hitFraction);
}
