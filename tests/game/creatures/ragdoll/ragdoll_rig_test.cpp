// The ragdoll rig: capsule shapes between two points, bodies at named nodes (a node the model
// lacks gives no body), the accessors, bounded appends, the part switches, joints, the length
// table shared by a class and the teardown that frees everything.
#include <cmath>
#include <limits>

#include "rig_fixture.h"

using namespace rigtest;

namespace {

// half_height leaves the radius out: points 2.0 apart with a radius of 0.25 are expected to give 2
// * half_height = 2.0, not 2.5.
struct Capsule {
    float radius, half_height;
};
// The shape sits two steps behind the shared pointer: handle.obj is a ShapeHandle, which in turn
// holds the shape. The kind check is an EXPECT because gtest's ASSERT macros need a function
// returning void, so a shape of another kind is reported but its fields are still read.
Capsule capsule_of(const SharedPtr& handle) {
    const u32 shape = ref<ShapeHandle>(handle.obj).shape.ptr.obj;
    EXPECT_TRUE(shape_is_capsule(shape));
    return {capsule_radius(shape), capsule_half_height(shape)};
}

TEST(RagdollRig, CapsuleSpansItsTwoPointsButNeverFallsShortOfTheMinimum) {
    RigWorld w;
    const u32 r = w.rig(0);
    // The two points differ only in x, so bx is their distance. The result is the larger of
    // distance and minimum: 2.0 stays, 0.2 is raised to 0.5, coinciding points still give a
    // capsule of 0.3, and a distance equal to the minimum is kept.
    struct {
        float bx, min, length;
    } cases[] = {{2.0f, 0.5f, 2.0f}, {0.2f, 0.5f, 0.5f}, {0.0f, 0.3f, 0.3f}, {0.5f, 0.5f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bx);
        // Neither point lies at the origin, so a length measured from one point alone would fail:
        // for bx = 2 the points are at x = 1 and x = 3, and the span is 2.
        GuestVector a{{1, 1, 1, 1}}, b{{1 + c.bx, 1, 1, 1}};
        SharedPtr h{};
        // Arguments past the fourth go through the guest stack, and floats travel as their bit
        // patterns. Here the minimum length comes first and the radius second; the new shape's
        // handle is written to h.
        f_00113164(gaddr(&h), r, gaddr(&a), gaddr(&b), StackArgs(sp(), {fbits(c.min), fbits(0.25f)}).sp);
        ASSERT_NE(h.obj, 0u);
        const Capsule cap = capsule_of(h);
        EXPECT_FLOAT_EQ(cap.radius, 0.25f);
        EXPECT_FLOAT_EQ(2 * cap.half_height, c.length);
        // The handle is released in each pass, as the rig's teardown after the loop has no slot
        // through which it could find this shape.
        shared_release(h, sp());
    }
    // The teardown empties the rig but leaves the rig's own storage, which the test frees
    // afterwards. The order matters, since the teardown reads the rig.
    f_00113bc4(r, 0, 0, 0, sp());
    std::free(ptr<void>(r));
}

TEST(RagdollRig, ANodeTheModelLacksGivesNoBodyAndIsReportedOnce) {
    RigWorld w;
    w.node(u"hip", 0, 0, 0);
    const u32 r = w.rig(0);
    Name hip(u"hip"), missing(u"no_such_node");
    testing::internal::CaptureStderr();
    // The missing name is tried as the capsule's second node, then as its first, then as a
    // sphere's node, so each lookup has to refuse by itself.
    EXPECT_EQ(lo32(f_0011386c(r, hip.addr(), missing.addr(), fbits(0.1f), StackArgs(sp(), {fbits(0.2f)}).sp)),
              0u);
    EXPECT_EQ(lo32(f_0011386c(r, missing.addr(), hip.addr(), fbits(0.1f), StackArgs(sp(), {fbits(0.2f)}).sp)),
              0u);
    EXPECT_EQ(lo32(f_001137b4(r, missing.addr(), fbits(0.1f), 0, sp())), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "[RESOURCE] ragdoll_node_missing=no_such_node\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    // The first and the last match are at the same position only if the line occurs once, although
    // three calls failed on that name.
    EXPECT_EQ(err.find(line), err.rfind(line)) << err;
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 0);
    f_00113bc4(r, 0, 0, 0, sp());
    std::free(ptr<void>(r));
}

TEST(RagdollRig, BodiesAtFoundNodesGoOnToTheBodyRecord) {
    // Both nodes found: the shape and rigid body made, the body record filled, tagged with the
    // record and entered into the world as a kinematic body under the rig's filter; the rig's
    // teardown takes it out again.
    for (bool sphere : {false, true}) {
        SCOPED_TRACE(sphere);
        RigWorld w;
        const u32 hip_node = w.node(u"hip", 0, 0, 0), knee_node = w.node(u"knee", 0, -1, 0);
        const u32 r = w.rig(1);
        Name hip(u"hip"), knee(u"knee");
        const u32 body = lo32(
            sphere ? f_001137b4(r, hip.addr(), fbits(0.1f), 0, sp())
                   : f_0011386c(r, hip.addr(), knee.addr(), fbits(0.1f), StackArgs(sp(), {fbits(0.2f)}).sp));
        ASSERT_NE(body, 0u);
        const RagdollBody& b = ref<RagdollBody>(body);
        EXPECT_EQ(b.nodeA, hip_node);
        EXPECT_EQ(b.nodeB, sphere ? 0u : knee_node);
        EXPECT_EQ(b.rig, r);
        EXPECT_EQ(b.response, RAGDOLL_HIT_APPLIED);
        EXPECT_EQ(b.poseFlags, 0u);
        ASSERT_NE(b.rigidBody, 0u);
        // The record's shape handle and the rigid body must refer to the same shape; replacing one
        // without the other would leave them apart.
        EXPECT_EQ(body_shape(b.rigidBody), ref<ShapeHandle>(b.shape.ptr.obj).shape.ptr.obj);
        // The capsule spans the two nodes (longer than its minimum); a sphere has no length.
        if (sphere)
            EXPECT_EQ(b.length, ragdoll::OTHER_SHAPE_LENGTH);
        else
            EXPECT_FLOAT_EQ(b.length, 1.0f);
        // This is the way back from a rigid body found in the world to its ragdoll record.
        EXPECT_EQ(ref<BodyOwnerRecord>(body_owner_record(b.rigidBody)).pointer, body);
        EXPECT_NE(body_collision_flags(b.rigidBody) & btCollisionObject::CF_KINEMATIC_OBJECT, 0);
        EXPECT_EQ(w.filter(b.rigidBody), std::make_pair(RAGDOLL_BODY_GROUP, RAGDOLL_BODY_MASK));
        // The creating call only returns the body. Storing it in slot 0 hands it to the rig, so
        // that the teardown can reach it.
        ref<u32>(ref<RagdollRig>(r).bodies) = body;
        f_00113bc4(r, 0, 0, 0, sp());
        EXPECT_EQ(w.bt().getNumCollisionObjects(), 0);
        std::free(ptr<void>(r));
    }
}

TEST(RagdollRig, AccessorsAnswerForTheSlotsTheRigHas) {
    RigWorld w;
    const u32 n = w.node(u"n", 0, 0, 0);
    // Three body slots, no joints and two parts. Slot 1 is left empty to tell an empty slot from
    // one past the end.
    const u32 r = w.rig(3, 0, 2);
    const u32 b0 = w.body(r, 0, n, 0, 0.1f), b2 = w.body(r, 2, n, 0, 0.1f);
    EXPECT_EQ(lo32(f_00112c18(r, 0, 0, 0, sp())), b0);
    EXPECT_EQ(lo32(f_00112c18(r, 1, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00112c18(r, 3, 0, 0, sp())), 0u);  // past the slots
    EXPECT_EQ(lo32(f_00112c34(r, b2, 0, 0, sp())), 2u);
    // An answer of 0 is ambiguous: it means slot 0 here and an unknown body in the next check, so
    // a caller can't use it to test membership.
    EXPECT_EQ(lo32(f_00112c34(r, b0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00112c34(r, 0x12345678, 0, 0, sp())), 0u);  // not in the rig
    EXPECT_EQ(lo32(f_00112c24(r, 1, 0, 0, sp())), ref<RagdollRig>(r).parts + 96);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Intact means strictly above zero. Negative zero compares equal to zero, and every ordered
    // comparison with NaN is false, so both count as broken, while 1e-30 is still intact.
    struct {
        float health;
        u32 intact;
    } cases[] = {{1.0f, 1}, {1e-30f, 1}, {0.0f, 0}, {-0.0f, 0}, {-5.0f, 0}, {nan, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        ref<RagdollPart>(ref<RagdollRig>(r).parts + 96).weight = c.health;
        EXPECT_EQ(lo32(f_00112bf0(r, 1, 0, 0, sp())), c.intact);
    }
    EXPECT_EQ(lo32(f_00112bf0(r, 2, 0, 0, sp())), 0u);  // past the parts
    f_00113bc4(r, 0, 0, 0, sp());
    std::free(ptr<void>(r));
}

TEST(RagdollRig, AppendsFillSlotsInOrderAndStopWhenFull) {
    RigWorld w;
    const u32 r = w.rig(2, 1);
    const RagdollRig& rig = ref<RagdollRig>(r);
    u32 records[3];
    for (u32& rec : records) {
        // The records come from the default allocator because the rig frees the joints it takes
        // along with itself.
        rec = cu::alloc_object(sizeof(RagdollJoint), sp());
        f_0011e318(rec, 0, 0, 0, sp());
    }
    // A null body still uses up a slot: the first two calls raise the count to 2 and the third is
    // dropped.
    for (u32 i = 0; i < 3; i++) f_00112c78(r, 0, 0, 0, sp());  // null bodies: nothing to tear down
    EXPECT_EQ(rig.bodiesAdded, 2u);
    for (u32 rec : records) f_00112c94(r, rec, 0, 0, sp());
    // With a single joint slot only records[0] is taken. The refused records are not freed by the
    // rig, so their ownership stays with the caller.
    EXPECT_EQ(rig.jointsAdded, 1u);
    EXPECT_EQ(ref<u32>(rig.joints), records[0]);
    // The joints the rig took are freed with it; the others stay the test's.
    f_00113bc4(r, 0, 0, 0, sp());
    for (u32 i = 1; i < 3; i++) gallocator_free(cu::default_allocator(sp()), records[i], 0, sp());
    std::free(ptr<void>(r));

    // A rig without joints has no joint array and takes no joint.
    const u32 r2 = w.rig(1, 0);
    EXPECT_EQ(ref<RagdollRig>(r2).joints, 0u);
    f_00112c94(r2, 0x1000, 0, 0, sp());
    EXPECT_EQ(ref<RagdollRig>(r2).jointsAdded, 0u);
    f_00113bc4(r2, 0, 0, 0, sp());
    std::free(ptr<void>(r2));
}

TEST(RagdollRig, SwitchedOffPartsStayInTheWorldCollidingWithNothing) {
    RigWorld w;
    const u32 n = w.node(u"n", 0, 0, 0);
    const u32 r = w.rig(3, 0, 2);
    const u32 a = w.body(r, 0, n, 0, 0.1f), b = w.body(r, 1, n, 0, 0.1f), c = w.body(r, 2, n, 0, 0.1f);
    // Body b gets a filter unlike the others', so switching the part on again must restore each
    // body's own recorded group and mask, not one common pair.
    ref<RagdollBody>(b).collisionGroup = 32;
    ref<RagdollBody>(b).collisionMask = 50391;
    w.part(r, 1, {a, b}, 10.0f);
    f_00113668(r, 1, 0, 0, sp());
    EXPECT_EQ(ref<RagdollPart>(ref<RagdollRig>(r).parts + 96).active, 0);
    EXPECT_EQ(w.filter(ref<RagdollBody>(a).rigidBody), std::make_pair(0, 0));
    EXPECT_EQ(w.filter(ref<RagdollBody>(b).rigidBody), std::make_pair(0, 0));
    EXPECT_EQ(w.filter(ref<RagdollBody>(c).rigidBody), std::make_pair(256, 48183));  // not in the part
    // Switching off changes the filter to 0, 0 and removes nothing, so the count stays at 3.
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 3);
    f_00113668(r, 1, 1, 0, sp());
    EXPECT_EQ(ref<RagdollPart>(ref<RagdollRig>(r).parts + 96).active, 1);
    EXPECT_EQ(w.filter(ref<RagdollBody>(a).rigidBody), std::make_pair(256, 48183));
    EXPECT_EQ(w.filter(ref<RagdollBody>(b).rigidBody), std::make_pair(32, 50391));

    // The follow switch sets or clears only the keep-pose bit.
    ref<RagdollBody>(a).poseFlags = 3;
    f_00112b7c(r, 1, 0, 0, sp());
    // The keep-pose bit is 4: 3 | 4 = 7 for a, and 0 | 4 = 4 for b. Switching back clears that bit
    // alone, which returns a to 3 and leaves its two lower bits as they were.
    EXPECT_EQ(ref<RagdollBody>(a).poseFlags, 7u);
    EXPECT_EQ(ref<RagdollBody>(b).poseFlags, 4u);
    EXPECT_EQ(ref<RagdollBody>(c).poseFlags, 0u);
    f_00112b7c(r, 1, 1, 0, sp());
    EXPECT_EQ(ref<RagdollBody>(a).poseFlags, 3u);
    EXPECT_EQ(ref<RagdollBody>(b).poseFlags, 0u);
    f_00113bc4(r, 0, 0, 0, sp());
    std::free(ptr<void>(r));
}

TEST(RagdollRig, JointsHoldTheirPivotsAndWaitOutsideTheWorld) {
    RigWorld w;
    const u32 n = w.node(u"n", 0, 0, 0), m = w.node(u"m", 0, 1, 0);
    const u32 r = w.rig(2, 1);
    const u32 a = w.body(r, 0, n, m, 0.1f, 1.0f), b = w.body(r, 1, n, m, 0.1f, 1.0f);
    // The pivots are offsets of half the bodies' length of 1.0, with opposite signs, so a mix-up
    // of the two would show in the sign read back below.
    GuestVector pa{{0, 0.5f, 0, 0}}, pb{{0, -0.5f, 0, 0}};
    const u32 j = lo32(f_00113470(r, a, gaddr(&pa), b, StackArgs(sp(), {gaddr(&pb)}).sp));
    ASSERT_NE(j, 0u);
    const RagdollJoint& joint = ref<RagdollJoint>(j);
    EXPECT_EQ(joint.bodyA, a);
    EXPECT_EQ(joint.bodyB, b);
    EXPECT_EQ(joint.rig, r);
    EXPECT_EQ(constraint_body_a(joint.constraint), ref<RagdollBody>(a).rigidBody);
    EXPECT_EQ(constraint_body_b(joint.constraint), ref<RagdollBody>(b).rigidBody);
    GuestVector got{};
    point_constraint_pivot_b(joint.constraint, gaddr(&got));
    EXPECT_FLOAT_EQ(got.v[1], -0.5f);
    EXPECT_EQ(w.bt().getNumConstraints(), 0);
    // Once a severed piece has entered it into the world, the teardown takes it out again.
    f_00112c94(r, j, 0, 0, sp());
    // The joint was appended to the rig first, which is how the teardown finds the constraint to
    // take out of the world.
    world_add_constraint(w.physics(), joint.constraint, true);
    f_00113bc4(r, 0, 0, 0, sp());
    EXPECT_EQ(w.bt().getNumConstraints(), 0);
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 0);
    std::free(ptr<void>(r));
}

TEST(RagdollRig, TheFirstRigOfAClassRecordsLengthsAndLaterOnesTakeThem) {
    RigWorld w;
    const u32 n = w.node(u"n", 0, 0, 0), m = w.node(u"m", 0, 1, 0);
    const u32 first = w.rig(2);
    w.body(first, 0, n, m, 0.1f, 0.8f);
    w.body(first, 1, n, 0, 0.3f);
    // No lengths are held for this class yet, so this call records 0.8 for slot 0. The same call
    // on a later rig of the class applies them instead.
    ragdoll::record_or_apply_lengths(ref<RagdollRig>(first), sp());

    owner_state().class_type = 25;  // the second type of the pair answers the class's type too
    const u32 later = w.rig(2);
    const u32 cap = w.body(later, 0, n, m, 0.15f, 2.5f), ball = w.body(later, 1, n, 0, 0.3f);
    // Kept for comparison: the length is changed by building a new shape, not by resizing the old
    // one.
    const u32 old_shape = body_shape(ref<RagdollBody>(cap).rigidBody);
    ragdoll::record_or_apply_lengths(ref<RagdollRig>(later), sp());
    EXPECT_FLOAT_EQ(ref<RagdollBody>(cap).length, 0.8f);
    const u32 shape = body_shape(ref<RagdollBody>(cap).rigidBody);
    EXPECT_NE(shape, old_shape);
    // Both the rigid body and the record's handle must move to the new shape.
    EXPECT_EQ(shape, ref<ShapeHandle>(ref<RagdollBody>(cap).shape.ptr.obj).shape.ptr.obj);
    // Only the length is shared by the class. The radius of 0.15 is this rig's own, not the 0.1 of
    // the first rig.
    EXPECT_FLOAT_EQ(capsule_radius(shape), 0.15f);
    EXPECT_FLOAT_EQ(2 * capsule_half_height(shape), 0.8f);
    EXPECT_EQ(ref<RagdollBody>(ball).length, ragdoll::OTHER_SHAPE_LENGTH);
    EXPECT_TRUE(body_shape(ref<RagdollBody>(ball).rigidBody) != 0);

    // Another class keeps its own lengths; a class outside the table is left alone.
    for (s32 type : {27, 40, 10}) {
        SCOPED_TRACE(type);
        owner_state().class_type = type;
        const u32 other = w.rig(1);
        // The length 1.7 differs from the recorded 0.8, so a class that wrongly took another's
        // entry would show it.
        const u32 c = w.body(other, 0, n, m, 0.1f, 1.7f);
        ragdoll::record_or_apply_lengths(ref<RagdollRig>(other), sp());
        EXPECT_FLOAT_EQ(ref<RagdollBody>(c).length, 1.7f);
        f_00113bc4(other, 0, 0, 0, sp());
        std::free(ptr<void>(other));
    }
    // A rig without bodies changes nothing.
    owner_state().class_type = 25;
    const u32 empty = w.rig(0);
    f_00112d18(empty, 0, 0, 0, sp());
    for (u32 r : {first, later, empty}) {
        f_00113bc4(r, 0, 0, 0, sp());
        std::free(ptr<void>(r));
    }
}

TEST(RagdollRig, ClearFreesEverythingTheRigHolds) {
    RigWorld w;
    const u32 n = w.node(u"n", 0, 0, 0), m = w.node(u"m", 0, 1, 0);
    // Counting starts after the nodes are made and before the rig, so the live count covers what
    // the rig's parts, bodies and joint allocate.
    scenetest::CountingDefault counting;
    const u32 r = w.rig(3, 1, 2);
    const u32 a = w.body(r, 0, n, m, 0.1f), b = w.body(r, 2, n, 0, 0.1f);
    // An optional 48-byte block hanging off the body record; the clear has to free it along with
    // the record.
    ref<RagdollBody>(a).nodeOffsetB = cu::alloc_object(48, sp());
    GuestVector p{};
    const u32 j = lo32(f_00113470(r, a, gaddr(&p), b, StackArgs(sp(), {gaddr(&p)}).sp));
    f_00112c94(r, j, 0, 0, sp());
    cu::wstr_literal(ref<RagdollPart>(ref<RagdollRig>(r).parts).nameA, u"arm", sp());
    EXPECT_GT(counting.live(), 0);
    f_001139fc(r, 0, 0, 0, sp());
    EXPECT_EQ(counting.live(), 0);
    const RagdollRig& rig = ref<RagdollRig>(r);
    EXPECT_EQ(rig.owner, w.owner());
    // The fields are joined with OR, so the result is 0 only if all six are: no array address and
    // no count may outlive the clear.
    EXPECT_EQ(rig.bodies | rig.joints | rig.parts | rig.bodyCount | rig.jointCount | rig.partCount, 0u);
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 0);
    // Clearing again, or an empty rig, only resets the counts.
    f_001139fc(r, 0, 0, 0, sp());
    EXPECT_EQ(counting.live(), 0);
    // The rig is already cleared, so only its own storage is left to free.
    std::free(ptr<void>(r));
}

}  // namespace
