// Ragdoll pose following and write-back, against the physics library's own quaternion and
// transform results: capsules between their nodes, spheres by their pose flags, coinciding nodes
// taken from the scene graph, bodies and owners that keep their pose, and nodes moved back to
// simulated bodies.
#include <cmath>

#include "game/creatures/ragdoll/ragdoll_pose.h"
#include "rig_fixture.h"

using namespace rigtest;

namespace {

btTransform pose_of(u32 body) {
    alignas(16) GuestTransform g;
    body_transform(ref<RagdollBody>(body).rigidBody, gaddr(&g));
    return transform_in(gaddr(&g));
}
float difference(const btTransform& a, const btTransform& b) {
    float d = 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) d = std::max(d, std::fabs(a.getBasis()[r][c] - b.getBasis()[r][c]));
    for (int i = 0; i < 3; i++) d = std::max(d, std::fabs(a.getOrigin()[i] - b.getOrigin()[i]));
    return d;
}
void set_pose(u32 body, const btTransform& t) {
    alignas(16) GuestTransform g;
    transform_out(gaddr(&g), t);
    body_set_transform(ref<RagdollBody>(body).rigidBody, gaddr(&g));
}

// What a capsule between two node poses should be: centred between them, its Y axis turned onto
// the line from B to A, twisted about that axis by the angle of A's rotation.
btTransform expected_capsule(const btTransform& a, const btTransform& b) {
    const btVector3 axis = (a.getOrigin() - b.getOrigin()).normalized();
    const btQuaternion turn = shortestArcQuat(btVector3(0, 1, 0), axis);
    const float angle = 2 * std::acos(std::min(1.0f, std::max(-1.0f, a.getRotation().getW())));
    return btTransform(turn * btQuaternion(btVector3(0, 1, 0), angle),
                       (a.getOrigin() + b.getOrigin()) * 0.5f);
}

TEST(RagdollPose, CapsulesSitBetweenTheirNodesTurnedAndTwisted) {
    RigWorld w;
    const u32 a = w.node(u"a", 0, 0, 0), b = w.node(u"b", 0, 0, 0);
    const u32 r = w.rig(1);
    const u32 cap = w.body(r, 0, a, b, 0.1f);
    const btTransform cases[][2] = {
        {btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)),
         btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0))},
        {btTransform(btQuaternion(btVector3(0, 0, 1), 0.7f), btVector3(1, 2, 3)),
         btTransform(btQuaternion::getIdentity(), btVector3(2, -1, 4))},
        {btTransform(btQuaternion(btVector3(1, 1, 0).normalized(), 2.5f), btVector3(-1, 0, 0)),
         btTransform(btQuaternion::getIdentity(), btVector3(1, 0, 0))},
    };
    for (const auto& c : cases) {
        RigWorld::store_transform(a, c[0]);
        RigWorld::store_transform(b, c[1]);
        f_0011426c(r, 1, 0, 0, sp());
        EXPECT_LT(difference(pose_of(cap), expected_capsule(c[0], c[1])), 1e-5f);
        const btVector3 up = pose_of(cap).getBasis() * btVector3(0, 1, 0);
        EXPECT_LT((up - (c[0].getOrigin() - c[1].getOrigin()).normalized()).length(), 1e-5f);
    }
    f_00113bc4(r, 0, 0, 0, sp());
    std::free(ptr<void>(r));
}

TEST(RagdollPose, SpheresFollowTheirNodeAsTheirPoseFlagsSay) {
    RigWorld w;
    const u32 n = w.node(u"n", 0, 0, 0);
    const btTransform start(btQuaternion(btVector3(1, 0, 0), 0.3f), btVector3(9, 9, 9));
    const btTransform node_pose(btQuaternion(btVector3(0, 1, 0), 1.1f), btVector3(1, 2, 3));
    // The node's basis scaled by 2: flag 0x1 alone takes it normalised.
    btTransform scaled = node_pose;
    scaled.setBasis(node_pose.getBasis().scaled(btVector3(2, 2, 2)));
    struct {
        u32 flags;
        bool moves, turns, normalised;
    } cases[] = {{0, true, true, false},  {1, true, true, true},    {2, true, false, false},
                 {3, true, false, false}, {4, false, false, false}, {5, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const u32 r = w.rig(1);
        const u32 s = w.body(r, 0, n, 0, 0.2f);
        ref<RagdollBody>(s).poseFlags = c.flags;
        set_pose(s, start);
        RigWorld::store_transform(n, scaled);
        f_00113ea0(r, 0, 0, 0, sp());
        const btTransform got = pose_of(s);
        EXPECT_EQ(got.getOrigin() == scaled.getOrigin(), c.moves);
        if (!c.moves) EXPECT_EQ(got.getOrigin(), start.getOrigin());
        const btMatrix3x3 want =
            !c.turns ? start.getBasis() : (c.normalised ? node_pose.getBasis() : scaled.getBasis());
        btTransform expect(want, got.getOrigin());
        EXPECT_LT(difference(got, expect), 1e-5f);
        f_00113bc4(r, 0, 0, 0, sp());
        std::free(ptr<void>(r));
    }
}

TEST(RagdollPose, CoincidingCapsuleNodesAreTakenFromTheSceneGraph) {
    RigWorld w;
    // The model root sits below a parent, as a model does in its holder.
    const u32 parent = camtest::group(u"holder_parent");
    camtest::add(parent, w.root());
    f_0036bc00(w.root(), fbits(0), fbits(5), fbits(0), sp());
    const u32 a = w.node(u"a", 0, 2, 0), b = w.node(u"b", 0, 0, 0);
    RigWorld::store_transform(a, btTransform::getIdentity());
    RigWorld::store_transform(b, btTransform::getIdentity());
    const u32 r = w.rig(1);
    const u32 cap = w.body(r, 0, a, b, 0.1f);
    f_0011426c(r, 0, 0, 0, sp());  // relative to the model root
    EXPECT_NEAR(pose_of(cap).getOrigin().y(), 1.0f, 1e-5f);
    f_0011426c(r, 1, 0, 0, sp());  // relative to the root's parent
    EXPECT_NEAR(pose_of(cap).getOrigin().y(), 6.0f, 1e-5f);

    // Nodes that coincide everywhere leave the body where it was, free of NaN.
    const u32 c = w.node(u"c", 0, 0, 0), d = w.node(u"d", 0, 0, 0);
    const u32 r2 = w.rig(1);
    const u32 still = w.body(r2, 0, c, d, 0.1f);
    const btTransform before(btQuaternion(btVector3(0, 0, 1), 0.4f), btVector3(3, 4, 5));
    set_pose(still, before);
    f_0011426c(r2, 0, 0, 0, sp());
    EXPECT_EQ(difference(pose_of(still), before), 0.0f);
    for (u32 x : {r, r2}) {
        f_00113bc4(x, 0, 0, 0, sp());
        std::free(ptr<void>(x));
    }
    camtest::drop(parent);
}

TEST(RagdollPose, AnOwnerMarkedToSkipLeavesEveryBodyWhereItIs) {
    RigWorld w;
    const u32 n = w.node(u"n", 4, 5, 6);
    const u32 r = w.rig(2);
    const u32 s = w.body(r, 1, n, 0, 0.2f);  // slot 0 stays empty
    const btTransform before(btQuaternion::getIdentity(), btVector3(-1, -1, -1));
    set_pose(s, before);
    w.entity().flags |= 0x1;
    f_0011426c(r, 1, 0, 0, sp());
    EXPECT_EQ(difference(pose_of(s), before), 0.0f);
    w.entity().flags &= ~0x1u;
    f_0011426c(r, 1, 0, 0, sp());
    EXPECT_EQ(pose_of(s).getOrigin(), btVector3(4, 5, 6));
    f_00113bc4(r, 0, 0, 0, sp());
    std::free(ptr<void>(r));
}

TEST(RagdollPose, WriteBackMovesNodesToTheirBodies) {
    RigWorld w;
    const u32 a = w.node(u"a", 0, 0, 0), b = w.node(u"b", 0, 0, 0), s_node = w.node(u"s", 0, 0, 0);
    const u32 r = w.rig(3);
    const u32 cap = w.body(r, 0, a, b, 0.1f, 2.0f), ball = w.body(r, 2, s_node, 0, 0.2f);
    // Node offsets: A keeps the body's rotation, B is turned a quarter about Y against it.
    RagdollBody& cb = ref<RagdollBody>(cap);
    std::memset(cb.nodeOffsetA, 0, sizeof cb.nodeOffsetA);
    cb.nodeOffsetA[0] = cb.nodeOffsetA[5] = cb.nodeOffsetA[10] = 1;
    const btMatrix3x3 quarter(btQuaternion(btVector3(0, 1, 0), float(M_PI / 2)));
    alignas(16) GuestTransform off;
    transform_out(gaddr(&off), btTransform(quarter));
    cb.nodeOffsetB = cu::alloc_object(48, sp());
    std::memcpy(ptr<void>(cb.nodeOffsetB), off.rows, 48);

    const btTransform tc(btQuaternion(btVector3(0, 0, 1), float(M_PI / 2)), btVector3(1, 1, 1));
    const btTransform ts(btQuaternion(btVector3(1, 0, 0), 0.5f), btVector3(7, 8, 9));
    set_pose(cap, tc);
    set_pose(ball, ts);
    f_00113bd8(r, 0, 0, 0, sp());
    auto translation = [](u32 node) {
        const float* t = ref<Transformable>(node).translation;
        return btVector3(t[0], t[1], t[2]);
    };
    auto orientation = [](u32 node) {
        alignas(16) float q[4];
        f_0036bb00(node, gaddr(q), 0, 0, sp());
        return btQuaternion(q[0], q[1], q[2], q[3]);
    };
    // The capsule's Y axis points along -x: end A at x = 0, end B at x = 2.
    EXPECT_LT((translation(a) - btVector3(0, 1, 1)).length(), 1e-5f);
    EXPECT_LT((translation(b) - btVector3(2, 1, 1)).length(), 1e-5f);
    EXPECT_LT(std::fabs(std::fabs(orientation(a).dot(tc.getRotation())) - 1), 1e-5f);
    btQuaternion qb;
    (tc.getBasis() * quarter).getRotation(qb);
    EXPECT_LT(std::fabs(std::fabs(orientation(b).dot(qb)) - 1), 1e-5f);
    EXPECT_LT((translation(s_node) - btVector3(7, 8, 9)).length(), 1e-5f);
    EXPECT_LT(std::fabs(std::fabs(orientation(s_node).dot(ts.getRotation())) - 1), 1e-5f);
    f_00113bc4(r, 0, 0, 0, sp());
    std::free(ptr<void>(r));
}

}  // namespace

// The rotation's scalar part the capsule's twist is taken from is the one the physics library's
// own rotation of the basis gives, bit for bit, on every branch of it: a positive trace, and each
// of the three diagonal entries the largest when it is not.
TEST(RagdollPose, TheTwistTakesTheLibrarysScalarPartOfTheRotation) {
    const btQuaternion rotations[] = {
        btQuaternion::getIdentity(),
        btQuaternion(btVector3(0, 0, 1), 0.7f),
        btQuaternion(btVector3(1, 1, 0).normalized(), 2.5f),
        btQuaternion(btVector3(1, 0, 0), 3.1f),   // trace below zero, x largest
        btQuaternion(btVector3(0, 1, 0), 3.0f),   // y largest
        btQuaternion(btVector3(0, 0, 1), -2.9f),  // z largest
        btQuaternion(btVector3(1, 2, 3).normalized(), 3.14159f),
        btQuaternion(btVector3(0, 1, 0), 3.14159265f),  // half turn: the scalar part about zero
    };
    for (const btQuaternion& q : rotations) {
        btMatrix3x3 m(q);
        // A basis that is not quite a rotation, as a scaled or drifting node gives.
        for (const float scale : {1.0f, 1.25f}) {
            btMatrix3x3 b = m.scaled(btVector3(scale, 1.0f, 1.0f));
            btQuaternion library;
            b.getRotation(library);
            const float w = ragdoll::rotation_w(b);
            EXPECT_EQ(fbits(w), fbits(library.getW())) << q.getAngle() << " scale " << scale;
        }
    }
}

namespace {

// The rig body a shot's ray meets along +z from (x, 1, -5), or 0: the world's own ray test under
// the weapons' ray filter.
const btCollisionObject* struck(RigWorld& w, float x) {
    const btVector3 from(x, 1, -5), to(x, 1, 5);
    btCollisionWorld::ClosestRayResultCallback hit(from, to);
    hit.m_collisionFilterGroup = 1024;
    hit.m_collisionFilterMask = 63799;
    w.bt().rayTest(from, to, hit);
    return hit.m_collisionObject;
}

// A body that has slept in the world (a kinematic body falls asleep after two seconds at rest)
// and is then posed somewhere else is found there by the world's ray test after its next step,
// and no longer where it was.
TEST(RagdollPose, AFollowedBodyIsStruckWhereItNowIs) {
    RigWorld w;
    const u32 a = w.node(u"a", 0, 0, 0), b = w.node(u"b", 0, 0, 0);
    const u32 r = w.rig(1);
    const u32 cap = w.body(r, 0, a, b, 0.3f);
    const btCollisionObject* body = ptr<btCollisionObject>(ref<RagdollBody>(cap).rigidBody);
    RigWorld::store_transform(a, btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)));
    RigWorld::store_transform(b, btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0)));
    f_0011426c(r, 1, 0, 0, sp());
    for (int i = 0; i < 200; i++) world_step(w.physics(), 1.0f / 60, 1, 1.0f / 60, sp());
    ASSERT_FALSE(body->isActive()) << "the body sleeps";
    ASSERT_EQ(struck(w, 0), body);
    // Posed 4 along x, as the creature walks on.
    RigWorld::store_transform(a, btTransform(btQuaternion::getIdentity(), btVector3(4, 2, 0)));
    RigWorld::store_transform(b, btTransform(btQuaternion::getIdentity(), btVector3(4, 0, 0)));
    f_0011426c(r, 1, 0, 0, sp());
    world_step(w.physics(), 1.0f / 60, 1, 1.0f / 60, sp());
    EXPECT_EQ(struck(w, 4), body);
    EXPECT_EQ(struck(w, 0), nullptr);
    f_00113bc4(r, 0, 0, 0, sp());
    std::free(ptr<void>(r));
}

}  // namespace
