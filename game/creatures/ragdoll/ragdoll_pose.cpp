// Ragdoll pose following and write-back. Following moves each kinematic body to the pose of its
// model nodes (a capsule to the middle of its two nodes, turned from its local Y axis onto the
// line between them and twisted like its first node; a sphere onto its node). Write-back moves
// a simulated piece's model nodes to where its bodies are.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>

#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/creatures/ragdoll/ragdoll_pose.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/entities/entity_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/proxy_adapter.h"
#include "game/world/stored_transform.h"
#include "protos.h"

namespace {

using ragdoll::body_at;

// Squared distance below which a capsule's two stored node positions count as one point (the
// pose is then taken from the scene graph).
constexpr float kSamePointSquared = 1e-8f;
// Scale of the capsule axis (a unit vector) and of the twist half angle.
constexpr float kAxisScale = 1.0f, kTwistHalf = 0.5f;
// The midpoint factor and the origin's fourth component.
constexpr float kMidpoint = 0.5f, kOriginW = 0.0f;
// A capsule's two ends along its local Y axis: (c, kA x length, c) and (c, kB x length, c).
constexpr float kEndC = 0.0f, kEndA = 0.5f, kEndB = -0.5f;
constexpr u32 kOwnerSkip = 0x1;

// A node's stored transform, read in place: the same values as the matrix f_00230630 writes
// (the basis column by column, then the position) gives, without the matrix between.
btTransform stored(u32 node) {
    const float* b = stored_transform(node);
    return btTransform(btMatrix3x3(b[0], b[1], b[2], b[4], b[5], b[6], b[8], b[9], b[10]),
                       btVector3(b[12], b[13], b[14]));
}
btVector3 stored_origin(u32 node) {
    const float* b = stored_transform(node);
    return btVector3(b[12], b[13], b[14]);
}
// The square root of the maths imports, taken on the host (its arguments here are never negative).
float root(float x) { return std::sqrt(x); }
// A node's transform relative to the reference node (rotation rows, then the position).
btTransform relative(u32 node, u32 reference, u32 sp) {
    alignas(16) GuestTransform t{};
    f_0005c330(gaddr(&t), node, reference, 0, sp);
    return transform_in(gaddr(&t));
}

// The body's world transform, handed to the physics library as it is (no guest record between).
// A kinematic body soon sleeps, and the world refreshes the bounds of sleeping bodies only on
// request: the moved body asks for it, so that rays and contacts find it where it now is.
void place(u32 rigid, btTransform t) {
    t.getOrigin().setW(kOriginW);
    collision_object_of(rigid)->setWorldTransform(t);
    if (proxy_of(rigid)) proxy_request_bounds_refresh(rigid);
}

// The scalar part of a stored transform's rotation, read in place (the basis of stored()).
float stored_rotation_w(u32 node) {
    const float* b = stored_transform(node);
    return ragdoll::rotation_w(btMatrix3x3(b[0], b[1], b[2], b[4], b[5], b[6], b[8], b[9], b[10]));
}

// A capsule between its two nodes; false when the nodes coincide (the body keeps its pose). Only
// A's position and the scalar part of its rotation are needed of its transform: each is taken
// where it is read, so no basis is carried past the choice between stored and scene-graph poses.
bool follow_capsule(const RagdollBody& b, u32 reference, u32 sp) {
    btVector3 a = stored_origin(b.nodeA), z = stored_origin(b.nodeB);
    float w;
    if ((a - z).length2() < kSamePointSquared) {
        const btTransform ta = relative(b.nodeA, reference, sp);
        a = ta.getOrigin();
        z = relative(b.nodeB, reference, sp).getOrigin();
        w = ragdoll::rotation_w(ta.getBasis());
    } else {
        w = stored_rotation_w(b.nodeA);
    }
    const btVector3 d = a - z;
    const float len = root(d.length2());
    if (!(len * len >= kSamePointSquared)) return false;
    const btVector3 axis = d * (kAxisScale / len);
    const btQuaternion q1 = shortestArcQuat(btVector3(0, 1, 0), axis);
    w = w < -1.0f ? -1.0f : (w > 1.0f ? 1.0f : w);
    // The twist turns about Y by the angle 2 acos(w) of A's rotation; its half angle is acos(w)
    // itself, whose cosine is w and whose sine is sqrt(1 - w^2) (never negative, as acos lies in
    // [0, pi]). Taken that way the pose costs no arc cosine, sine or cosine per body.
    static_assert(kTwistHalf == 0.5f, "the twist quaternion holds the half angle");
    const btQuaternion twist(0.0f, root((1.0f - w) * (1.0f + w)), 0.0f, w);
    place(b.rigidBody, btTransform(q1 * twist, (a + z) * kMidpoint));
    return true;
}

void follow_sphere(const RagdollBody& b, u32 sp) {
    btTransform t = stored(b.nodeA);
    btMatrix3x3 basis = t.getBasis();
    if ((b.poseFlags & (RAGDOLL_POSE_A | RAGDOLL_POSE_B)) == RAGDOLL_POSE_A)
        for (int r = 0; r < 3; r++) basis[r] = basis[r].normalized();
    btTransform now = collision_object_of(b.rigidBody)->getWorldTransform();
    now.setOrigin(t.getOrigin());
    if (!(b.poseFlags & RAGDOLL_POSE_B)) now.setBasis(basis);
    place(b.rigidBody, now);
}

}  // namespace

// Pose following (rig, from parent): every body that follows the animation is moved to its
// nodes; the reference for coinciding capsule nodes is the model root, or its parent.
GUEST_FN(f_0011426c) {
    const RagdollRig& rig = ref<RagdollRig>(r0);
    const Entity& owner = ref<Entity>(rig.owner);
    if (owner.flags & kOwnerSkip) return ret(0);
    const u32 holder = owner.model.ptr.obj;
    u32 reference = holder ? ref<ModelHolder>(holder).node : 0;
    if (r1 && reference) reference = ref<Node>(reference).parent;
    for (u32 i = 0; rig.bodies && i < rig.bodyCount; i++) {
        const RagdollBody* b = body_at(rig, i);
        if (!b || (b->poseFlags & RAGDOLL_POSE_C) || !b->rigidBody || !b->nodeA) continue;
        if (b->nodeB)
            follow_capsule(*b, reference, sp);
        else
            follow_sphere(*b, sp);
        body_activate(b->rigidBody, false);
    }
    return ret(0);
}

// Pose following from the model root itself (rig).
GUEST_FN(f_00113ea0) { return f_0011426c(r0, 0, 0, 0, sp); }

// Write-back (rig): each body's nodes are moved to the body's pose (a capsule's nodes to its two
// ends, turned by the body's rotation and their node offsets).
GUEST_FN(f_00113bd8) {
    const RagdollRig& rig = ref<RagdollRig>(r0);
    for (u32 i = 0; rig.bodies && i < rig.bodyCount; i++) {
        const RagdollBody* b = body_at(rig, i);
        if (!b || !b->rigidBody || !b->nodeA) continue;
        alignas(16) GuestTransform g;
        body_transform(b->rigidBody, gaddr(&g));
        const btTransform t = transform_in(gaddr(&g));
        if (!b->nodeB) {
            const btQuaternion q = t.getRotation();
            float pos[4] = {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), kOriginW};
            float quat[4] = {q.x(), q.y(), q.z(), q.w()};
            f_00230e14(b->nodeA, gaddr(pos), gaddr(quat), 0, sp);
            continue;
        }
        const btVector3 end_a = t * btVector3(kEndC, b->length * kEndA, kEndC);
        const btVector3 end_b = t * btVector3(kEndC, b->length * kEndB, kEndC);
        const u32 offset_b = b->nodeOffsetB ? b->nodeOffsetB : gaddr(b->nodeOffsetA);
        auto set_node = [&](u32 node, const btVector3& p, u32 offset) {
            alignas(16) GuestTransform off{};
            std::memcpy(off.rows, ptr<void>(offset), sizeof off.rows);
            const btTransform rot(t.getBasis() * transform_in(gaddr(&off)).getBasis(), p);
            alignas(16) GuestTransform out;
            transform_out(gaddr(&out), rot);
            float pos[4] = {p.x(), p.y(), p.z(), kOriginW};
            f_00231320(node, gaddr(pos), gaddr(&out), 0, sp);
        };
        set_node(b->nodeA, end_a, gaddr(b->nodeOffsetA));
        set_node(b->nodeB, end_b, offset_b);
    }
    return ret(0);
}
