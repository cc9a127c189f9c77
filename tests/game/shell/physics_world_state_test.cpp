// The physics world state: the world it builds on its four parts and the settings it gives them,
// the destructors that return every part to the default allocator (also when a part could not be
// made), the contact forwarding by the kinds of the bodies' user records, the choice of the
// internal-edge fix, and contacts of a real simulation step reaching the game objects.
#include "game/shell/physics_world_state.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/behaviour/ragdoll_layout.h"
#include "game/core/heap.h"

namespace {

// Builds a physics world state in place and drives its contact hooks with hand-made game objects.
// A game object here is a word that points to a table of stubs, and the stubs append to one shared
// list that both fixtures clear before a test. One fixture swaps the default allocator for a
// double that counts live blocks, so a construction must be paired with a destruction for the
// count to return to zero. The other calls the forwarding functions directly, with collision
// objects whose user pointers hold contact records. The last test joins the two: a real simulation
// step must end in the same recorded calls.
u32 sp() { return ktest::gsp(); }

// ---- game objects whose two contact operations record their calls ----

struct Hit {
    // op is the byte offset of the table entry that was called. own and other are seen from the
    // called object, so for the second body they are the two records swapped.
    u32 self, op, point, own, other;
    bool operator==(const Hit&) const = default;
};
std::vector<Hit>& hits() {
    static std::vector<Hit> v;
    return v;
}
// A stub is not told which table entry it was reached through, so the operation is a template
// argument and each entry gets its own instantiation.
template <u32 OP>
uint64_t contact_op(u32 r0, u32 r1, u32 r2, u32 r3, u32) {
    hits().push_back({r0, OP, r1, r2, r3});
    return 0;
}

// The table lies inside the object and vtable holds its address, so a copied instance would still
// call through the table of its source. The vtable word has to stay first, where a virtual call
// looks for it.
struct GameObject {
    u32 vtable = 0;
    u32 table[64] = {};
    GameObject() {
        ktest::ensure_loaded();
        table[CONTACT_OP_ADDED / 4] = ktest::stub_of("test_contact_added", contact_op<CONTACT_OP_ADDED>);
        table[CONTACT_OP_PROCESSED / 4] =
            ktest::stub_of("test_contact_processed", contact_op<CONTACT_OP_PROCESSED>);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

// A part of a game object: its word at offset 80 points to the word holding the game object.
struct GamePart {
    // 21 words cover bytes 0 to 83, so offset 80 is index 20, the last word. The owner is reached
    // in two steps, words[20] to holder to the game object, which lets a test remove the owner by
    // zeroing holder alone.
    u32 words[21] = {};
    u32 holder = 0;
    explicit GamePart(u32 owner) {
        holder = owner;
        words[CONTACT_PART_OWNER_OFFSET / 4] = gaddr(&holder);
    }
};

// ---- an allocator double whose aligned allocation fails at a chosen call ----

struct FailingAllocator {
    u32 vtable = 0;
    // The count starts at 1 with the first call, so -1 matches no call and nothing fails.
    int fail_at = -1;  // 1-based aligned call that answers 0
    int calls = 0;
    int live = 0;
    std::vector<u32> alignments;

    static uint64_t aligned(u32 self, u32 size, u32, u32, u32 sp) {
        auto* a = ptr<FailingAllocator>(self);
        a->alignments.push_back(stack_arg(sp, 0));
        // The counter moves before the comparison and only one call can match. With fail_at at 3,
        // the first two calls succeed, the third answers 0 and a fourth succeeds again.
        if (++a->calls == a->fail_at) return 0;
        void* p = nullptr;
        // posix_memalign refuses an alignment smaller than a pointer, so small requests such as 4
        // are raised to 16.
        if (posix_memalign(&p, stack_arg(sp, 0) < 16 ? 16 : stack_arg(sp, 0), size) != 0) return 0;
        // The fill makes a field that a constructor leaves unset read as 0xCDCDCDCD instead of a
        // lucky zero.
        std::memset(p, 0xCD, size);
        a->live++;
        return ret(gaddr(p));
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        auto* a = ptr<FailingAllocator>(self);
        // Releasing null is accepted and not counted, so live falls only for real blocks.
        if (block) {
            a->live--;
            std::free(ptr<void>(block));
        }
        return 0;
    }
    u32 table[5] = {};
    FailingAllocator() {
        ktest::ensure_loaded();
        table[ALLOC_SLOT_ALIGNED] = ktest::stub_of("test_physics_alloc_aligned", aligned);
        table[ALLOC_SLOT_FREE] = ktest::stub_of("test_physics_alloc_release", release);
        vtable = gaddr(table);
    }
};

class PhysicsWorldStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // The default allocator is global while the double dies with the fixture, so the old value
        // is kept here and put back in TearDown.
        saved_ = g_default_allocator;
        g_default_allocator = gaddr(&alloc_);
        hits().clear();
        // With the state prefilled, the later checks for zero words hold only if the constructor
        // wrote them.
        std::memset(&state_, 0xCD, sizeof state_);
    }
    void TearDown() override { g_default_allocator = saved_; }

    u32 construct(u32 name = 0) { return lo32(f_000c4038(gaddr(&state_), name, 0, 0, sp())); }
    // Runs the destructor without freeing the state, which is a fixture member. Its cleared part
    // words can therefore still be read afterwards.
    void destroy() { f_000c4264(gaddr(&state_), 0, 0, 0, sp()); }
    btDiscreteDynamicsWorld* world() { return ptr<btDiscreteDynamicsWorld>(state_.world); }

    FailingAllocator alloc_;
    alignas(16) PhysicsWorldState state_;
    u32 saved_ = 0;
};

std::u16string text_at(u32 a) { return std::u16string(ptr<const char16_t>(a)); }

TEST_F(PhysicsWorldStateTest, ConstructorBuildsTheWorldOnItsFourPartsAndInstallsTheHooks) {
    // The three hooks are Bullet globals that survive from test to test. Clearing them first means
    // the non-null checks below can only be met by this construction.
    gContactAddedCallback = nullptr;
    gContactProcessedCallback = nullptr;
    gContactDestroyedCallback = nullptr;
    EXPECT_EQ(construct(), gaddr(&state_));
    EXPECT_EQ(state_.base.base.vtable, gaddr(vt_PhysicsWorldState));
    EXPECT_EQ(text_at(state_.base.base.descriptor), u"PhysicsWorldState");
    EXPECT_EQ(state_.base.mode, FADE_IDLE);
    EXPECT_EQ(state_.base.camera, 0u);
    // Five blocks are the four parts and the world itself.
    EXPECT_EQ(alloc_.live, 5);
    for (u32 a : alloc_.alignments) EXPECT_GE(a, 4u);

    ASSERT_NE(world(), nullptr);
    EXPECT_EQ(gaddr(world()->getDispatcher()), state_.dispatcher);
    EXPECT_EQ(gaddr(world()->getBroadphase()), state_.broadphase);
    EXPECT_EQ(gaddr(world()->getConstraintSolver()), state_.solver);
    auto* dispatcher = ptr<btCollisionDispatcher>(state_.dispatcher);
    EXPECT_EQ(gaddr(dispatcher->getCollisionConfiguration()), state_.collisionConfig);
    auto* config = ptr<btDefaultCollisionConfiguration>(state_.collisionConfig);
    // Bullet's own default for both pools is 4096, so 512 shows that the constructor passed its
    // own sizes.
    EXPECT_EQ(config->getPersistentManifoldPool()->getMaxCount(), 512);
    EXPECT_EQ(config->getCollisionAlgorithmPool()->getMaxCount(), 512);
    // Bullet starts a world with forced box updates on and gravity at (0, -10, 0), so both values
    // here come from the constructor.
    EXPECT_FALSE(world()->getForceUpdateAllAabbs());
    EXPECT_EQ(world()->getGravity(), btVector3(0, 0, 0));
    EXPECT_NE(gContactAddedCallback, nullptr);
    EXPECT_NE(gContactProcessedCallback, nullptr);
    EXPECT_NE(gContactDestroyedCallback, nullptr);

    destroy();
    EXPECT_EQ(alloc_.live, 0);
    EXPECT_EQ(state_.world, 0u);
    EXPECT_EQ(state_.collisionConfig, 0u);
}

TEST_F(PhysicsWorldStateTest, AGivenNameIsTheStateName) {
    // The state keeps the pointer itself, as the address comparison below shows, so the text must
    // outlive the state.
    static const char16_t name[] = u"Play";
    construct(gaddr(name));
    EXPECT_EQ(state_.base.base.descriptor, gaddr(name));
    destroy();
}

TEST_F(PhysicsWorldStateTest, APartWithoutMemoryLeavesTheWorldUnmadeAndEverythingMadeIsFreed) {
    // Allocation order: configuration, dispatcher, broadphase, solver, world.
    const struct {
        int fail_at;
        // A failed configuration also leaves the dispatcher null. Only the first call fails in
        // that row, so the dispatcher was skipped, not refused. The broadphase and solver need
        // neither and are still made. In the last row all four parts exist and only the world is
        // refused.
        bool config, dispatcher, broadphase, solver;
    } cases[] = {
        {1, false, false, true, true}, {2, true, false, true, true}, {3, true, true, false, true},
        {4, true, true, true, false},  {5, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail_at);
        alloc_.fail_at = c.fail_at;
        // Restarting the count makes fail_at relative to this construction. live is not reset,
        // because the previous destroy must already have brought it to 0.
        alloc_.calls = 0;
        construct();
        EXPECT_EQ(state_.world, 0u);
        EXPECT_EQ(state_.collisionConfig != 0, c.config);
        EXPECT_EQ(state_.dispatcher != 0, c.dispatcher);
        EXPECT_EQ(state_.broadphase != 0, c.broadphase);
        EXPECT_EQ(state_.solver != 0, c.solver);
        destroy();
        EXPECT_EQ(alloc_.live, 0);
    }
}

TEST_F(PhysicsWorldStateTest, TheSecondClassDestroysThroughItsTableAndItsDeletingDestructor) {
    // The state's own block is not counted by the double: the count below is 5, for the parts and
    // the world, not 6.
    const u32 s = lo32(f_0027e8e8(sizeof(PhysicsWorldState), 0, 0, 0, sp()));
    f_000c4038(s, 0, 0, 0, sp());
    // The shared constructor installs the first class's table. Replacing the word sends the
    // virtual delete below to the second class.
    ref<u32>(s) = gaddr(vt_PhysicsWorldStateB);
    EXPECT_EQ(alloc_.live, 5);
    vcall(s, STATE_SLOT_DELETE, 0, 0, 0, sp());
    EXPECT_EQ(alloc_.live, 0);
}

// ---- forwarding ----

// A body of the collision world carrying a user record (or none).
struct Body {
    btSphereShape shape{1};
    btCollisionObject object;
    explicit Body(ContactRecord* record) {
        // The object stores bare pointers to the shape and the record, so a Body has to stay where
        // it was built and the record must outlive it.
        object.setCollisionShape(&shape);
        object.setUserPointer(record);
    }
    u32 addr() { return gaddr(&object); }
};

class ContactForwardingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        hits().clear();
    }
    GameObject a_, b_, owner_;
    // The part belongs to a third object, so a call that reaches its owner cannot be mistaken for
    // one to a_ or b_.
    GamePart part_{owner_.addr()};
    btManifoldPoint point_;
    u32 point() { return gaddr(&point_); }

    // The record of a body of kind `kind` whose object is `obj` (for a part: the part).
    ContactRecord record(s32 kind, GameObject& obj) {
        return {kind, kind == CONTACT_KIND_PART ? gaddr(&part_) : obj.addr(), 0};
    }
};

TEST_F(ContactForwardingTest, TheKindsOfTheTwoRecordsDecideWhichGameObjectsHearTheContact) {
    const s32 O = CONTACT_KIND_OBJECT, P = CONTACT_KIND_PART, N = CONTACT_KIND_PASSIVE;
    const struct {
        // The order of the bodies matters for parts. {P, O} reaches the part's owner and then B,
        // while {O, P} reaches nobody, not even the plain object.
        s32 ka, kb;
        int calls;  // 0: none; 1: A only; 2: B only; 3: A then B; 4: A's owner then B
    } cases[] = {{O, O, 3}, {O, N, 1}, {N, O, 2}, {P, O, 4}, {O, P, 0},
                 {P, P, 0}, {N, N, 0}, {P, N, 0}, {N, P, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ka << "," << c.kb);
        hits().clear();
        ContactRecord ra = record(c.ka, a_), rb = record(c.kb, b_);
        Body body_a(&ra), body_b(&rb);
        EXPECT_EQ(lo32(f_000c3f34(point(), body_a.addr(), body_b.addr(), 0, sp())), 0u);
        const Hit to_a{a_.addr(), CONTACT_OP_PROCESSED, point(), gaddr(&ra), gaddr(&rb)};
        const Hit to_owner{owner_.addr(), CONTACT_OP_PROCESSED, point(), gaddr(&ra), gaddr(&rb)};
        const Hit to_b{b_.addr(), CONTACT_OP_PROCESSED, point(), gaddr(&rb), gaddr(&ra)};
        std::vector<Hit> expected;
        if (c.calls == 1 || c.calls == 3) expected.push_back(to_a);
        if (c.calls == 4) expected.push_back(to_owner);
        // Covers 2, 3 and 4. For 4 the list is the owner followed by B, and comparing vectors
        // checks that order as well as the number of calls.
        if (c.calls >= 2) expected.push_back(to_b);
        EXPECT_EQ(hits(), expected);
    }
}

TEST_F(ContactForwardingTest, ASharedRecordOrAMissingOneCallsNoGameObject) {
    ContactRecord ra = record(CONTACT_KIND_OBJECT, a_);
    Body shared_a(&ra), shared_b(&ra), none(nullptr);
    // The three calls cover equal records, a missing second and a missing first. The list is not
    // cleared between them, so a hit from any one fails the test.
    f_000c3f34(point(), shared_a.addr(), shared_b.addr(), 0, sp());
    f_000c3f34(point(), shared_a.addr(), none.addr(), 0, sp());
    f_000c3f34(point(), none.addr(), shared_a.addr(), 0, sp());
    EXPECT_TRUE(hits().empty());
}

TEST_F(ContactForwardingTest, APartWithoutAGameObjectIsSkippedAndTheOtherBodyStillHears) {
    part_.holder = 0;
    ContactRecord ra = record(CONTACT_KIND_PART, a_), rb = record(CONTACT_KIND_OBJECT, b_);
    Body body_a(&ra), body_b(&rb);
    f_000c3f34(point(), body_a.addr(), body_b.addr(), 0, sp());
    EXPECT_EQ(hits(), (std::vector<Hit>{{b_.addr(), CONTACT_OP_PROCESSED, point(), gaddr(&rb), gaddr(&ra)}}));
}

TEST_F(ContactForwardingTest, APlainMemberFunctionPointerIsCalledWithTheAdjustedObject) {
    ContactRecord ra = record(CONTACT_KIND_OBJECT, a_), rb = record(CONTACT_KIND_PASSIVE, b_);
    Body body_a(&ra), body_b(&rb);
    const u32 fn = ktest::stub_of("test_contact_plain", contact_op<7>);
    // In an ARM member function pointer the second word is twice the object adjustment, with the
    // low bit marking a virtual function. 8 << 1 is 16: the low bit is clear, so fn is called
    // directly, on the object address plus 8.
    f_000c3dd4(point(), body_a.addr(), body_b.addr(), fn, StackArgs(sp(), {8u << 1}).sp);
    EXPECT_EQ(hits(), (std::vector<Hit>{{a_.addr() + 8, 7, point(), gaddr(&ra), gaddr(&rb)}}));
}

// The entity base's table leaves both contact operations empty: such an object does not hear the
// contact (the call would stop the program), and the other body's object still does.
TEST_F(ContactForwardingTest, AnObjectWithoutAContactOperationHearsNothing) {
    a_.table[CONTACT_OP_ADDED / 4] = a_.table[CONTACT_OP_PROCESSED / 4] = 0;
    ContactRecord ra = record(CONTACT_KIND_OBJECT, a_), rb = record(CONTACT_KIND_OBJECT, b_);
    Body body_a(&ra), body_b(&rb);
    f_000c3f34(point(), body_a.addr(), body_b.addr(), 0, sp());
    EXPECT_EQ(hits(), (std::vector<Hit>{{b_.addr(), CONTACT_OP_PROCESSED, point(), gaddr(&rb), gaddr(&ra)}}));
}

TEST_F(ContactForwardingTest, TheDestroyedHookDoesNothing) {
    EXPECT_EQ(lo32(f_000c3f64(point(), 0, 0, 0, sp())), 0u);
    EXPECT_TRUE(hits().empty());
}

// ---- the contact-added hook and the internal-edge fix ----

// A body for the added hook: a triangle of a mesh or a sphere, in a broadphase filter group.
struct HookBody {
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> mesh_shape;
    btTriangleShape triangle{btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1)};
    btSphereShape sphere{1};
    btCollisionObject object;
    btBroadphaseProxy proxy;
    std::optional<btCollisionObjectWrapper> wrapper;

    HookBody(bool is_triangle, int group, ContactRecord* record, int part, int index) {
        if (is_triangle) {
            mesh.addTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1));
            mesh_shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
            object.setCollisionShape(mesh_shape.get());
        } else {
            object.setCollisionShape(&sphere);
        }
        object.setUserPointer(record);
        proxy.m_collisionFilterGroup = group;
        // There is no world here to create a proxy, so the filter group is supplied through this
        // one.
        object.setBroadphaseHandle(&proxy);
        // The wrapper shows one triangle while the object keeps the whole mesh shape, which is how
        // Bullet hands a mesh triangle to a contact hook.
        const btCollisionShape* shape = is_triangle ? static_cast<btCollisionShape*>(&triangle) : &sphere;
        wrapper.emplace(nullptr, shape, &object, object.getWorldTransform(), part, index);
    }
    const btCollisionObjectWrapper* get() const { return &*wrapper; }
    u32 addr() { return gaddr(get()); }
};

TEST_F(ContactForwardingTest, TheEdgeFixTakesTheTriangleBodyWithItsOwnPartAndIndexUnlessAGroupOptsOut) {
    const struct {
        // With two triangles A is chosen. The opt-out is tested as a bit and counts on either
        // body: A in the group NO_EDGE_FIX | 1 drops the fix although bit 1 is also set.
        bool tri_a, tri_b;
        int group_a, group_b;
        int expect;  // 0: no fix; 1: A is the mesh; 2: B is the mesh
    } cases[] = {
        {true, false, 1, 1, 1},
        {false, true, 1, 1, 2},
        {true, true, 1, 1, 1},
        {false, false, 1, 1, 0},
        {true, false, CONTACT_GROUP_NO_EDGE_FIX | 1, 1, 0},
        {true, false, 1, CONTACT_GROUP_NO_EDGE_FIX, 0},
        {false, true, CONTACT_GROUP_NO_EDGE_FIX, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tri_a << c.tri_b << " " << c.group_a << "," << c.group_b);
        // Part and index differ between the bodies, so taking the right mesh with the other body's
        // numbers, such as 3 and 30 for B, would be noticed.
        HookBody a(c.tri_a, c.group_a, nullptr, 3, 30), b(c.tri_b, c.group_b, nullptr, 4, 40);
        const EdgeFix fix = contact_edge_fix(a.get(), 3, 30, b.get(), 4, 40);
        if (c.expect == 0) {
            EXPECT_EQ(fix.mesh, nullptr);
        } else if (c.expect == 1) {
            EXPECT_EQ(fix.mesh, a.get());
            EXPECT_EQ(fix.other, b.get());
            EXPECT_EQ(fix.part, 3);
            EXPECT_EQ(fix.index, 30);
        } else {
            EXPECT_EQ(fix.mesh, b.get());
            EXPECT_EQ(fix.other, a.get());
            EXPECT_EQ(fix.part, 4);
            EXPECT_EQ(fix.index, 40);
        }
    }
}

TEST_F(ContactForwardingTest, TheAddedHookForwardsEveryContactWithOrWithoutTheEdgeFix) {
    ContactRecord ra = record(CONTACT_KIND_OBJECT, a_), rb = record(CONTACT_KIND_OBJECT, b_);
    for (int group : {1, CONTACT_GROUP_NO_EDGE_FIX}) {
        SCOPED_TRACE(group);
        hits().clear();
        HookBody mesh(true, group, &ra, 0, 0), ball(false, 1, &rb, -1, -1);
        // The first four arguments travel in registers, and the second wrapper with its part and
        // index on the stack. A sphere has neither, hence -1 twice.
        const StackArgs rest(sp(), {ball.addr(), u32(-1), u32(-1)});
        EXPECT_EQ(lo32(f_000c3f6c(point(), mesh.addr(), 0, 0, rest.sp)), 0u);
        EXPECT_EQ(hits(), (std::vector<Hit>{{a_.addr(), CONTACT_OP_ADDED, point(), gaddr(&ra), gaddr(&rb)},
                                            {b_.addr(), CONTACT_OP_ADDED, point(), gaddr(&rb), gaddr(&ra)}}));
    }
}

// ---- a real step ----

TEST_F(PhysicsWorldStateTest, ContactsOfASimulationStepReachTheGameObjects) {
    construct();
    ASSERT_NE(world(), nullptr);
    GameObject ga, gb;
    ContactRecord ra{CONTACT_KIND_OBJECT, ga.addr(), 0}, rb{CONTACT_KIND_OBJECT, gb.addr(), 0};
    btBoxShape shape(btVector3(1, 1, 1));  // boxes: their contact points are refreshed every step
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &shape, btVector3(0, 0, 0));
    btRigidBody body_a(info), body_b(info);
    // Each box reaches 1 from its centre, so centres 1.5 apart overlap by 2 - 1.5 = 0.5 along x.
    body_b.translate(btVector3(1.5f, 0, 0));  // overlapping boxes
    body_a.setUserPointer(&ra);
    body_b.setUserPointer(&rb);
    // Bullet calls the added hook only if at least one body of the pair has this flag; setting it
    // on one is enough for both objects to hear.
    body_a.setCollisionFlags(body_a.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    world()->addRigidBody(&body_a);
    world()->addRigidBody(&body_b);
    // The elapsed time equals the fixed step, so each call simulates one step.
    world()->stepSimulation(1.0f / 60, 1, 1.0f / 60);
    world()->stepSimulation(1.0f / 60, 1, 1.0f / 60);
    world()->removeRigidBody(&body_a);
    world()->removeRigidBody(&body_b);
    // The hits hold addresses that are only compared, never followed, so they can be checked after
    // the world is gone.
    destroy();

    // Touching boxes can give several points and repeated calls, so this looks for at least one
    // matching hit rather than an exact list.
    auto heard = [](u32 self, u32 op, u32 own, u32 other) {
        for (const Hit& h : hits())
            if (h.self == self && h.op == op && h.own == own && h.other == other && h.point) return true;
        return false;
    };
    EXPECT_TRUE(heard(ga.addr(), CONTACT_OP_ADDED, gaddr(&ra), gaddr(&rb)));
    EXPECT_TRUE(heard(gb.addr(), CONTACT_OP_ADDED, gaddr(&rb), gaddr(&ra)));
    EXPECT_TRUE(heard(ga.addr(), CONTACT_OP_PROCESSED, gaddr(&ra), gaddr(&rb)));
    EXPECT_TRUE(heard(gb.addr(), CONTACT_OP_PROCESSED, gaddr(&rb), gaddr(&ra)));
}

}  // namespace
