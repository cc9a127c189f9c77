// Collision-shape handles: box sharing by quantised size and build, the cache's release, capsule
// and sphere handles, and rigid bodies with their owner records.
#include "game/world/collision_shapes.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <deque>

#include "game/camera/debug/debug_settings.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

// Requests boxes, capsules, spheres and rigid bodies through the guest functions, then checks the
// resulting handles against the Bullet objects behind them. The fixture's tests share one
// process-wide state: two switch bytes and a cached-box counter in the debug options, and the box
// cache itself. SetUp puts the switches and counter into a known state, while TearDown drops the
// held handles, clears the cache and restores the switches. Box tests tell sharing from fresh
// creation by comparing object addresses and use counts, so the handles they request stay held
// until TearDown.
class CollisionShapes : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        options = lo32(f_00047260(0, 0, 0, 0, sp()));
        saved_switches[0] = ref<u8>(options + DEBUG_PHYSICS_SHAPES);
        saved_switches[1] = ref<u8>(options + DEBUG_PHYSICS_SHAPES + 1);
        ref<u8>(options + DEBUG_PHYSICS_SHAPES) = 1;      // boxes as meshes
        ref<u8>(options + DEBUG_PHYSICS_SHAPES + 1) = 1;  // boxes shared
        // Clearing the cache leaves the cached-box count as it was: each test starts from none.
        ref<u32>(options + 108) = 0;
    }
    // The switches live outside the fixture, so without the restore the next test in the process
    // would inherit these values.
    void TearDown() override {
        for (SharedPtr& h : held) shared_release(h, sp());
        f_001a44d0(0, 0, 0, 0, sp());
        ref<u8>(options + DEBUG_PHYSICS_SHAPES) = saved_switches[0];
        ref<u8>(options + DEBUG_PHYSICS_SHAPES + 1) = saved_switches[1];
    }
    u8 saved_switches[2] = {};
    // Returns a reference into `held`, which is a deque because push_back there leaves references
    // to earlier elements valid. With a vector, a second call could leave the first test handle
    // dangling.
    SharedPtr& box(float x, float y, float z, u32 flags, float w = 0) {
        GuestVector half{{x, y, z, w}};
        held.push_back({0, 0});
        f_001a6c38(gaddr(&held.back()), gaddr(&half), flags, 0, sp());
        return held.back();
    }
    u32 cached_count() const { return ref<u32>(options + 108); }
    static ShapeHandle& handle(const SharedPtr& p) { return ref<ShapeHandle>(p.obj); }
    static btCollisionShape* shape(const SharedPtr& p) { return shape_of(handle(p).shape.ptr.obj); }
    u32 options = 0;
    std::deque<SharedPtr> held;
};

TEST_F(CollisionShapes, EqualPlainBoxesShareOneHandleThatKeepsTheFirstSize) {
    const SharedPtr& a = box(1.0f, 2.0f, 0.5f, BOX_PLAIN, 7.0f);
    ASSERT_NE(a.obj, 0u);
    EXPECT_EQ(shape(a)->getShapeType(), BOX_SHAPE_PROXYTYPE);
    // Bullet stores a box's half extents with the collision margin taken off. This getter adds the
    // margin back, so the result compares directly with the requested size.
    const btVector3 e = static_cast<btBoxShape*>(shape(a))->getHalfExtentsWithMargin();
    EXPECT_FLOAT_EQ(e.x(), 1.0f);
    EXPECT_FLOAT_EQ(e.y(), 2.0f);
    EXPECT_FLOAT_EQ(e.z(), 0.5f);
    EXPECT_EQ(handle(a).size[3], 7.0f) << "the fourth word is kept as requested";
    EXPECT_EQ(cached_count(), 1u);

    // Within one quantum, and with other face flags (which a library box does not use).
    const SharedPtr& b = box(1.0004f, 2.0f, 0.5f, BOX_PLAIN | BOX_NO_TOP);
    // 1.0004 lands on the same key as 1.0, while 0.501 further down differs enough from 0.5 to get
    // its own handle and raise the count to 2.
    EXPECT_EQ(b.obj, a.obj);
    EXPECT_EQ(handle(b).size[0], 1.0f) << "the second request's size is not stored";
    EXPECT_EQ(use_count(a.ctrl), 3) << "two holders and the cache";
    const SharedPtr& c = box(1.0f, 2.0f, 0.501f, BOX_PLAIN);
    EXPECT_NE(c.obj, a.obj);
    EXPECT_EQ(cached_count(), 2u);

    // Each mesh test of a plain handle answers 0.
    for (u32 slot : {SHAPE_SLOT_IS_TRIANGLE_MESH, SHAPE_SLOT_IS_BOX_MESH})
        EXPECT_EQ(lo32(vcall(a.obj, slot, 0, 0, 0, sp())), 0u);
}

TEST_F(CollisionShapes, SizesThatCannotBeKeyedAndSharingOffMakeFreshHandles) {
    struct Case {
        float x, y, z;
    } unkeyed[] = {{-1.0f, 1.0f, 1.0f}, {1.0f, 2000.0f, 1.0f}, {1.0f, 1.0f, NAN}};
    for (const Case& c : unkeyed) {
        // The first handle stays in `held`, so its address cannot be reused. A different address
        // for the second request therefore proves a separate object.
        const u32 first = box(c.x, c.y, c.z, BOX_PLAIN).obj;
        EXPECT_NE(box(c.x, c.y, c.z, BOX_PLAIN).obj, first) << c.x << " " << c.y << " " << c.z;
    }
    EXPECT_EQ(cached_count(), 0u) << "nothing was cached";

    // With the sharing switch off, even a size that can be keyed, 1 x 1 x 1, gets a new handle for
    // each request.
    ref<u8>(options + DEBUG_PHYSICS_SHAPES + 1) = 0;
    const u32 first = box(1, 1, 1, BOX_PLAIN).obj;
    EXPECT_NE(box(1, 1, 1, BOX_PLAIN).obj, first);
}

TEST_F(CollisionShapes, AMeshBoxIsNeverAnsweredWithACachedLibraryBox) {
    const u32 plain = box(1, 1, 1, BOX_PLAIN).obj;
    ref<u8>(options + DEBUG_PHYSICS_SHAPES) = 0;
    EXPECT_EQ(box(1, 1, 1, 0).obj, plain) << "with meshes off, a box without flags is a library box";
    ref<u8>(options + DEBUG_PHYSICS_SHAPES) = 1;
    // Size and flags equal those of the request just answered with the library box; only the mesh
    // switch changed. The lookup must therefore tell the two builds apart as well as the sizes.
    const SharedPtr& mesh = box(1, 1, 1, 0);
    EXPECT_NE(mesh.obj, plain);
    EXPECT_EQ(lo32(vcall(mesh.obj, SHAPE_SLOT_IS_BOX_MESH, 0, 0, 0, sp())), 1u);
}

TEST_F(CollisionShapes, ClearingTheCacheReleasesOnlyItsOwnReferences) {
    const SharedPtr& a = box(1, 1, 1, BOX_PLAIN);
    // Read while the handle is alive, so the shape's own count can be checked separately from the
    // handle's after the clear.
    const u32 shape_block = handle(a).shape.ptr.ctrl;
    EXPECT_EQ(use_count(a.ctrl), 2);
    f_001a44d0(0, 0, 0, 0, sp());
    EXPECT_EQ(use_count(a.ctrl), 1);
    EXPECT_EQ(cached_count(), 1u) << "the count keeps its last value";
    EXPECT_EQ(use_count(shape_block), 1) << "the handle alone holds the shape";
    // `a` is still held here, so the new handle cannot occupy its address.
    EXPECT_NE(box(1, 1, 1, BOX_PLAIN).obj, a.obj) << "a new cache makes a new handle";
    // This first call drops the cache that the request above created, which leaves the second call
    // with none.
    f_001a44d0(0, 0, 0, 0, sp());
    f_001a44d0(0, 0, 0, 0, sp());  // clearing no cache does nothing
}

TEST_F(CollisionShapes, CapsulesAndSpheresWrapTheirLibraryShapes) {
    SharedPtr cap{0, 0}, ball{0, 0};
    // Total height comes first, then radius: (3.0 - 2 * 0.5) / 2 gives the half height of 1.0
    // expected below, which covers the straight part only.
    f_001a682c(gaddr(&cap), fbits(3.0f), fbits(0.5f), 0, sp());
    f_001a6a10(gaddr(&ball), fbits(0.75f), 0, 0, sp());
    ASSERT_NE(cap.obj, 0u);
    ASSERT_NE(ball.obj, 0u);
    auto* c = static_cast<btCapsuleShape*>(shape(cap));
    EXPECT_EQ(c->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
    EXPECT_EQ(c->getUpAxis(), 1);
    EXPECT_FLOAT_EQ(c->getRadius(), 0.5f);
    EXPECT_FLOAT_EQ(c->getHalfHeight(), 1.0f) << "the height given includes both caps";
    auto* s = static_cast<btSphereShape*>(shape(ball));
    EXPECT_EQ(s->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_FLOAT_EQ(s->getRadius(), 0.75f);
    EXPECT_EQ(use_count(handle(ball).shape.ptr.ctrl), 1);
    // These two handles were not made through box(), so TearDown does not release them.
    shared_release(cap, sp());
    shared_release(ball, sp());
}

// An owner whose motion state (at +4) places the body at (0, 5, 0).
struct Owner {
    // Two 32-bit words put motionVtable at byte 4, the address the body receives as its motion
    // state. The field order must stay as it is.
    u32 vtable = 0;
    u32 motionVtable = 0;
    // Writes an identity rotation with the origin at y = 5, the height the body test reads back.
    static u64 get(u32 self, u32 out, u32, u32, u32) {
        GuestTransform& t = ref<GuestTransform>(out);
        t = GuestTransform{};
        t.rows[0][0] = t.rows[1][1] = t.rows[2][2] = 1;
        t.origin[1] = 5;
        return 0;
    }
    static u64 set(u32, u32, u32, u32, u32) { return 0; }
    u32 table[4] = {};
    // motionVtable points into this object's own table, so a copied Owner would still refer to the
    // original's table.
    Owner() {
        table[2] = ktest::stub_of("test_owner_get", get);
        table[3] = ktest::stub_of("test_owner_set", set);
        motionVtable = gaddr(table);
    }
};

TEST_F(CollisionShapes, BodiesCarryAnOwnerRecordAndTheOwnersMotionState) {
    // Declared before the bodies and still alive when they are released, because the body keeps a
    // pointer into it.
    Owner owner;
    SharedPtr body{0, 0}, lone{0, 0};
    f_001a3e08(gaddr(&body), gaddr(&owner), 0, 0, sp());
    f_001a3e08(gaddr(&lone), 0, 0, 0, sp());
    ASSERT_NE(body.obj, 0u);
    EXPECT_EQ(body_guest_motion_state(body.obj), gaddr(&owner) + 4);
    EXPECT_EQ(body_inverse_mass(body.obj), 0.0f);
    EXPECT_TRUE(body_collision_flags(body.obj) & 8);
    GuestVector o{};
    body_origin(body.obj, gaddr(&o));
    EXPECT_EQ(o.v[1], 5.0f) << "placed by the owner's motion state";
    const BodyOwnerRecord& rec = ref<BodyOwnerRecord>(body_owner_record(body.obj));
    EXPECT_EQ(rec.kind, 0u);
    EXPECT_EQ(rec.pointer, gaddr(&owner));
    EXPECT_EQ(lo32(f_001a35a0(gaddr(&rec), 0, 0, 0, sp())), gaddr(&owner));

    ASSERT_NE(lone.obj, 0u);
    // A null owner must give a null motion state, not address 4 from adding the offset to zero.
    EXPECT_EQ(body_guest_motion_state(lone.obj), 0u);
    EXPECT_EQ(ref<BodyOwnerRecord>(body_owner_record(lone.obj)).pointer, 0u);
    for (SharedPtr* b : {&body, &lone}) {
        // The record is freed separately from the body and its address is read through the body,
        // so this must come before the release.
        gallocator_free(cu::default_allocator(sp()), body_owner_record(b->obj), 0, sp());
        shared_release(*b, sp());
    }
}

TEST(BodyOwners, EachRecordKindLeadsToItsOwner) {
    ensure_environment();
    u32 owner_word = 0x1234;  // a holder whose first word is the owner
    u32 part[21] = {};
    // Kind 1 takes two steps: word 20 of the part (byte 80) holds the holder's address, and the
    // holder's first word is the owner, 0x1234. Kind 0 returns its pointer directly, and kinds 2
    // and 7 give 0, kind 2 even with a non-null pointer.
    part[20] = gaddr(&owner_word);
    struct Case {
        BodyOwnerRecord rec;
        u32 expected;
    } cases[] = {
        {{0, 0x5678, 0}, 0x5678}, {{1, gaddr(part), 0}, 0x1234}, {{2, 0x5678, 0}, 0}, {{7, 0, 0}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(lo32(f_001a35a0(gaddr(&c.rec), 0, 0, 0, sp())), c.expected) << c.rec.kind;
}

}  // namespace
