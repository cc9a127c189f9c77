// The physics adapter in a real library world built by the physics world state: a body whose
// motion state is a game object, rays and sweeps whose game callbacks receive the hits, a point
// constraint, adding and removing bodies with group and mask, game actions stepped per sub-step,
// the one-time bounds refresh, the owner record found from a contact, and the library functions
// the game calls by address.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/shell/physics_world_state.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/constraint_adapter.h"
#include "game/world/physics/proxy_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"

namespace {

// The stack address handed to the calls below. Tests of callback frames compute their expected
// values from it.
u32 sp() { return ktest::gsp(); }
constexpr float kStep = 1.0f / 60;

GuestVector vec(float x, float y, float z) { return {{x, y, z, 0}}; }
// An unrotated pose: the diagonal is 1 and the rest of the rotation stays zero.
GuestTransform at(float x, float y, float z) {
    GuestTransform t{};
    t.rows[0][0] = t.rows[1][1] = t.rows[2][2] = 1;
    t.origin[0] = x, t.origin[1] = y, t.origin[2] = z;
    return t;
}

// Memory for a library object, aligned as it asks.
struct Block {
    void* p = nullptr;
    Block(u32 size, u32 align) { EXPECT_EQ(posix_memalign(&p, align, size), 0); }
    // This frees raw memory and runs no library destructor, so whatever was constructed in the
    // block must be destructed first.
    ~Block() { std::free(p); }
    u32 addr() const { return gaddr(p); }
};

// A table of four stub slots.
struct Table {
    u32 slots[4] = {};
    // Slots without a function stay 0. The tests use slot 2 for a motion state's get and an
    // action's update, and slot 3 for a motion state's set and the ray and sweep reports. The
    // table must outlive every call through it.
    Table(const char* name, fn_t slot2, fn_t slot3) {
        if (slot2) slots[2] = ktest::stub_of(name, slot2);
        if (slot3) slots[3] = ktest::stub_of(name, slot3);
    }
    u32 addr() { return gaddr(slots); }
};

// SetUp builds a fresh physics world for each test. The helpers record the shapes and bodies they
// make, so TearDown can take them down in dependency order; an object a test builds by other means
// is its own to destroy.
class PhysicsAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // The counting allocator has to be in place before the world is built and until it is
        // destroyed, so that memory is returned to the allocator it came from.
        saved_ = g_default_allocator;
        g_default_allocator = alloc_.addr();
        // As the game does: the physics library allocates through the game from its first object on.
        f_0003ccd0(0, 0, 0, 0, sp());
        ASSERT_EQ(lo32(f_000c4038(gaddr(&state_), 0, 0, 0, sp())), gaddr(&state_));
        ASSERT_NE(state_.world, 0u);
        world_ = state_.world;
    }
    // Bodies leave the world and are destroyed before the shapes they point to, and the world goes
    // before the old allocator returns. The removal also runs for bodies a test has already taken
    // out.
    void TearDown() override {
        for (u32 b : bodies_) {
            world_remove_object(world_, b);
            body_destruct(b);
        }
        for (u32 s : shapes_) shape_destruct(s);
        f_000c4264(gaddr(&state_), 0, 0, 0, sp());
        g_default_allocator = saved_;
    }

    // The size is a half extent: box(1) is a cube with edges of length 2.
    u32 box(float half) {
        blocks_.emplace_back(std::make_unique<Block>(PHYSICS_BOX_SIZE, PHYSICS_SHAPE_ALIGN));
        GuestVector h = vec(half, half, half);
        shapes_.push_back(box_shape_construct(blocks_.back()->addr(), gaddr(&h)));
        return shapes_.back();
    }
    u32 sphere(float radius) {
        blocks_.emplace_back(std::make_unique<Block>(PHYSICS_SPHERE_SIZE, PHYSICS_SHAPE_ALIGN));
        shapes_.push_back(sphere_shape_construct(blocks_.back()->addr(), radius));
        return shapes_.back();
    }
    // A body of the given mass and shape at (x, y, z), not yet in the world.
    u32 body(float mass, u32 shape, float x, float y, float z, u32 motion_state = 0) {
        blocks_.emplace_back(std::make_unique<Block>(PHYSICS_BODY_SIZE, PHYSICS_BODY_ALIGN));
        GuestVector inertia{};
        // A body of mass 0 is static in Bullet and keeps the zero inertia.
        if (mass != 0) shape_local_inertia(shape, mass, gaddr(&inertia));
        const u32 b =
            body_construct(blocks_.back()->addr(), mass, motion_state, shape, gaddr(&inertia), sp());
        // With a motion state the pose comes from that object, and x, y and z are ignored.
        if (!motion_state) {
            GuestTransform t = at(x, y, z);
            body_set_transform(b, gaddr(&t));
        }
        bodies_.push_back(b);
        return b;
    }
    // The defaults put the body in group 1 with all mask bits set, so a ray whose mask contains 1
    // can hit it whatever group the ray has.
    u32 added(float mass, u32 shape, float x, float y, float z, s32 group = 1, s32 mask = -1) {
        const u32 b = body(mass, shape, x, y, z);
        world_add_body(world_, b, group, mask);
        return b;
    }
    void gravity(float y) {
        GuestVector g = vec(0, y, 0);
        world_set_gravity(world_, gaddr(&g));
    }
    btVector3 origin(u32 b) {
        GuestVector o;
        body_origin(b, gaddr(&o));
        return btVector3(o.v[0], o.v[1], o.v[2]);
    }

    ktest::CountingAllocator alloc_;
    alignas(16) PhysicsWorldState state_;
    u32 world_ = 0;
    u32 saved_ = 0;
    // Held by pointer so that a growing vector never copies a Block; two copies would free the
    // same memory.
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<u32> bodies_, shapes_;
};

// ---- motion state ----

struct Mover {
    // The first word holds the table's address, as in the other callback objects here.
    u32 vtable = 0;
    GuestTransform pose = at(0, 10, 0);
    int gets = 0, sets = 0;
    u32 last_sp = 0;

    // Hands out the stored pose. Starting at y = 10 makes it distinguishable from the zero
    // position the test passes to body().
    static uint64_t get(u32 self, u32 out, u32, u32, u32 sp) {
        auto* m = ptr<Mover>(self);
        m->gets++;
        m->last_sp = sp;
        ref<GuestTransform>(out) = m->pose;
        return 0;
    }
    // Stores what the library reports, so pose follows the body after each step.
    static uint64_t set(u32 self, u32 t, u32, u32, u32 sp) {
        auto* m = ptr<Mover>(self);
        m->sets++;
        m->last_sp = sp;
        m->pose = ref<GuestTransform>(t);
        return 0;
    }
};

TEST_F(PhysicsAdapterTest, AGameMotionStatePlacesTheBodyAndHearsEveryMoveOfTheStep) {
    Table table("test_motion_state", Mover::get, Mover::set);
    Mover mover;
    mover.vtable = table.addr();
    gravity(-10);
    const u32 b = body(1, sphere(0.5f), 0, 0, 0, gaddr(&mover));
    // Constructing the body already asks for the pose once, before the body joins the world.
    EXPECT_EQ(mover.gets, 1);
    // The callback's frame starts 64 bytes lower, rounded down to 16: from 0x1008 that gives 0xFC8
    // and then 0xFC0.
    EXPECT_EQ(mover.last_sp, (sp() - 64) & ~15u);  // just below the caller's frame
    EXPECT_EQ(body_guest_motion_state(b), gaddr(&mover));
    EXPECT_EQ(origin(b), btVector3(0, 10, 0));

    world_add_body(world_, b, 1, -1);
    // Each call advances exactly one fixed step, so 30 calls must give 30 reports.
    for (int i = 0; i < 30; i++) world_step(world_, kStep, 1, kStep, sp());
    EXPECT_EQ(mover.sets, 30);
    // The fall is about 0.5 * 10 * 0.5^2 = 1.25, leaving y near 8.7.
    EXPECT_LT(mover.pose.origin[1], 9.0f);  // half a second of free fall
    EXPECT_NEAR(mover.pose.origin[1], origin(b).y(), 1e-4);
    EXPECT_FLOAT_EQ(mover.pose.rows[1][1], 1.0f);
}

// ---- rays ----

// A ray callback class that keeps every hit and never narrows the ray.
struct RayCollector {
    // Must stay the first member: the callback receives the record's address and treats it as the
    // collector's.
    RayResultRecord base{};
    std::vector<LocalRayResultRecord> hits;
    std::vector<u32> normal_flags;

    // The hit is copied, since the record is lent for the call. The base's closest fraction stays
    // at 1, so a farther body is still reported after a nearer one.
    static uint64_t report(u32 self, u32 hit, u32 normal_in_world, u32, u32) {
        auto* c = ptr<RayCollector>(self);
        c->hits.push_back(ref<LocalRayResultRecord>(hit));
        c->normal_flags.push_back(normal_in_world);
        return retf(ref<LocalRayResultRecord>(hit).hitFraction);
    }
};

// The default ray runs 20 units along +x from the origin, so a fraction times 20 is the x of the
// hit. A closest fraction of 1 means nothing has been hit yet.
RayResultRecord ray_record(u32 vtable, s32 group, s32 mask) {
    RayResultRecord r{};
    r.vtable = vtable;
    r.closestHitFraction = 1;
    r.collisionFilterGroup = group;
    r.collisionFilterMask = mask;
    r.rayFromWorld = vec(0, 0, 0);
    r.rayToWorld = vec(20, 0, 0);
    r.hitPointWorld.v[3] = 7;  // the fourth word of the point is never written
    return r;
}

TEST_F(PhysicsAdapterTest, TheClosestRayRecordKeepsTheNearestHitOfTheWorld) {
    const u32 near = added(0, box(1), 5, 0, 0);
    added(0, box(1), 10, 0, 0);
    // A hit needs both filters to agree: the body's group must be in the ray's mask, and the ray's
    // group in the body's mask. Here 1 & 1 and 1024 & -1 are both nonzero.
    RayResultRecord r = ray_record(gaddr(vt_ClosestRayResultCallback), 1024, 1);
    // The ends are passed separately, but the record interpolates its hit point from its own
    // copies, so the two must match.
    GuestVector from = r.rayFromWorld, to = r.rayToWorld;
    world_ray_test(world_, gaddr(&from), gaddr(&to), gaddr(&r), sp());
    EXPECT_EQ(r.collisionObject, near);
    // The near face of the box at x = 5 lies at 4, and 4 / 20 = 0.2.
    EXPECT_NEAR(r.closestHitFraction, 0.2f, 1e-3);
    EXPECT_NEAR(r.hitNormalWorld.v[0], -1, 1e-3);
    EXPECT_NEAR(r.hitPointWorld.v[0], 4, 1e-2);
    EXPECT_EQ(r.hitPointWorld.v[3], 7);
}

TEST_F(PhysicsAdapterTest, AGameRayCallbackReceivesEveryHitItLetsThrough) {
    const u32 near = added(0, box(1), 5, 0, 0);
    const u32 far = added(0, box(1), 10, 0, 0);
    added(0, box(1), 15, 0, 0, 2, -1);  // outside the ray's mask
    Table table("test_ray_report", nullptr, RayCollector::report);
    RayCollector c;
    c.base = ray_record(table.addr(), 1024, 1);
    GuestVector from = c.base.rayFromWorld, to = c.base.rayToWorld;
    world_ray_test(world_, gaddr(&from), gaddr(&to), gaddr(&c), sp());

    ASSERT_EQ(c.hits.size(), 2u);
    // The order in which the broadphase reports bodies is not part of the contract, so the hits
    // are sorted by distance before they are compared.
    std::sort(c.hits.begin(), c.hits.end(), [](auto& a, auto& b) { return a.hitFraction < b.hitFraction; });
    EXPECT_EQ(c.hits[0].collisionObject, near);
    EXPECT_NEAR(c.hits[0].hitFraction, 0.2f, 1e-3);
    EXPECT_EQ(c.hits[1].collisionObject, far);
    // The second box begins at x = 9, and 9 / 20 = 0.45.
    EXPECT_NEAR(c.hits[1].hitFraction, 0.45f, 1e-3);
    // A flag of 1 says that the normal is already in world coordinates.
    EXPECT_EQ(c.normal_flags, (std::vector<u32>{1, 1}));
    EXPECT_EQ(c.base.collisionObject, 0u);  // the class records nothing itself
}

TEST_F(PhysicsAdapterTest, ARayOutsideEveryMaskLeavesTheRecordUntouched) {
    // Group 1 shares no bit with the ray's mask 6, so this body fails on the ray's side of the
    // filter.
    added(0, box(1), 5, 0, 0, 1, -1);
    added(0, box(1), 10, 0, 0, 4, 2);  // in the ray's mask, but the ray's group is not in its own
    RayResultRecord r = ray_record(gaddr(vt_ClosestRayResultCallback), 1, 6);
    GuestVector from = r.rayFromWorld, to = r.rayToWorld;
    world_ray_test(world_, gaddr(&from), gaddr(&to), gaddr(&r), sp());
    EXPECT_EQ(r.collisionObject, 0u);
    EXPECT_EQ(r.closestHitFraction, 1.0f);
}

// ---- sweeps ----

struct SweepCollector {
    // First member for the same reason as in RayCollector: self is the address of the base record.
    ConvexResultRecord base{};
    std::vector<LocalConvexResultRecord> hits;

    static uint64_t report(u32 self, u32 hit, u32, u32, u32) {
        auto* c = ptr<SweepCollector>(self);
        c->hits.push_back(ref<LocalConvexResultRecord>(hit));
        return retf(ref<LocalConvexResultRecord>(hit).hitFraction);
    }
};

TEST_F(PhysicsAdapterTest, ASweepReachesTheClosestRecordAndAGameCallbackAlike) {
    const u32 near = added(0, box(1), 5, 0, 0);
    const u32 far = added(0, box(1), 10, 0, 0);
    const u32 ball = sphere(0.5f);
    GuestTransform from = at(0, 0, 0), to = at(20, 0, 0);

    ClosestConvexResultRecord closest{};
    // In order: the table, the closest fraction so far, then the sweep's group and mask.
    closest.base = {gaddr(vt_ClosestConvexResultCallback), 1, 1024, 1};
    world_convex_sweep(world_, ball, gaddr(&from), gaddr(&to), gaddr(&closest), 0, sp());
    EXPECT_EQ(closest.hitCollisionObject, near);
    // The ball's surface meets the box at x = 4 when its centre is at 3.5. The fraction measures
    // the centre's travel, while the hit point lies on the surface.
    EXPECT_NEAR(closest.base.closestHitFraction, 3.5f / 20, 1e-3);
    EXPECT_NEAR(closest.hitNormalWorld.v[0], -1, 1e-3);
    EXPECT_NEAR(closest.hitPointWorld.v[0], 4, 1e-2);

    Table table("test_sweep_report", nullptr, SweepCollector::report);
    SweepCollector c;
    c.base = {table.addr(), 1, 1024, 1};
    world_convex_sweep(world_, ball, gaddr(&from), gaddr(&to), gaddr(&c), 0, sp());
    std::vector<u32> objects;
    for (auto& h : c.hits) objects.push_back(h.hitCollisionObject);
    // Both lists are sorted by address, so the comparison depends neither on report order nor on
    // where the bodies were allocated.
    std::sort(objects.begin(), objects.end());
    std::vector<u32> expected{near, far};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(objects, expected);
}

// ---- triangle meshes ----

TEST_F(PhysicsAdapterTest, ABoxMeshBecomesABvhShapeWithEdgeInformationThatRaysHit) {
    // Bits 0, 1 and 2 of k choose the sign of x, y and z; corner 5, for example, is (1, -1, 1).
    GuestVector vertices[8];
    for (int k = 0; k < 8; k++)
        vertices[k] = {{k & 1 ? 1.f : -1.f, k & 2 ? 1.f : -1.f, k & 4 ? 1.f : -1.f, 1}};
    // Three indices per triangle, two triangles per face. The corners run counterclockwise seen
    // from outside: 4, 5, 6 has edges along +x and +y, so its normal is +z.
    const s32 indices[36] = {4, 5, 6, 6, 5, 7, 2, 0, 4, 2, 4, 6, 1, 3, 5, 5, 3, 7,
                             3, 2, 6, 3, 6, 7, 0, 1, 4, 4, 1, 5, 1, 0, 2, 1, 2, 3};
    Block mesh_memory(PHYSICS_MESH_ARRAY_SIZE, 16), shape_memory(PHYSICS_BVH_SHAPE_SIZE, 16),
        info_memory(PHYSICS_TRIANGLE_INFO_SIZE, 16);
    const u32 mesh = mesh_array_construct(mesh_memory.addr());
    mesh_array_add_part(mesh, gaddr(indices), 36, gaddr(vertices), 8);
    EXPECT_EQ(mesh_array_part_count(mesh), 1);
    const u32 shape = bvh_shape_construct(shape_memory.addr(), mesh);
    EXPECT_EQ(shape_type(shape), TRIANGLE_MESH_SHAPE_PROXYTYPE);
    const u32 info = triangle_info_construct(info_memory.addr());
    // This call both attaches the map to the shape and fills it with edge entries; the next two
    // checks cover one effect each.
    f_00245b60(shape, info, 0, 0, sp());
    EXPECT_EQ(gaddr(ptr<btBvhTriangleMeshShape>(shape)->getTriangleInfoMap()), info);
    EXPECT_GT(ptr<btTriangleInfoMap>(info)->size(), 0);

    const u32 b = added(0, shape, 0, 0, 0);
    RayResultRecord r = ray_record(gaddr(vt_ClosestRayResultCallback), 1, 1);
    r.rayFromWorld = vec(0, 5, 0);
    r.rayToWorld = vec(0, -5, 0);
    GuestVector from = r.rayFromWorld, to = r.rayToWorld;
    world_ray_test(world_, gaddr(&from), gaddr(&to), gaddr(&r), sp());
    EXPECT_EQ(r.collisionObject, b);
    // The ray drops from y = 5 to -5 and meets the top face at y = 1, so the fraction is 4 / 10.
    EXPECT_NEAR(r.closestHitFraction, 0.4f, 1e-4);
    EXPECT_NEAR(r.hitNormalWorld.v[1], 1, 1e-4);

    // The shape, map and mesh live in local blocks that are freed before TearDown runs, so all of
    // them must be destroyed here. The body goes first because it points to the shape, and the
    // shape goes before the map and mesh it uses.
    world_remove_object(world_, b);
    body_destruct(b);
    // Forgetting the body keeps TearDown from destroying it a second time.
    bodies_.erase(std::find(bodies_.begin(), bodies_.end(), b));
    shape_destruct(shape);
    triangle_info_destruct(info);
    mesh_array_destruct(mesh);
}

// ---- constraints ----

TEST_F(PhysicsAdapterTest, APointConstraintHoldsABodyOnItsAnchorUntilRemoved) {
    gravity(-10);
    const u32 anchor = added(0, box(0.25f), 0, 0, 0);
    const u32 hanging = added(1, box(0.25f), 0, -2, 0);
    Block memory(PHYSICS_POINT_CONSTRAINT_SIZE, PHYSICS_CONSTRAINT_ALIGN);
    // Both pivots name the same world point, (0, -1, 0): 0 - 1 from the anchor and -2 + 1 from the
    // hanging body. The joint starts satisfied, so nothing jerks in the first step.
    GuestVector pivot_a = vec(0, -1, 0), pivot_b = vec(0, 1, 0);
    const u32 joint =
        point_constraint_construct(memory.addr(), anchor, hanging, gaddr(&pivot_a), gaddr(&pivot_b));
    EXPECT_EQ(constraint_body_a(joint), anchor);
    EXPECT_EQ(constraint_body_b(joint), hanging);
    world_add_constraint(world_, joint, true);

    for (int i = 0; i < 60; i++) world_step(world_, kStep, 1, kStep, sp());
    // Without the joint, a second of free fall would take the body about 5 units down.
    EXPECT_NEAR(origin(hanging).y(), -2, 0.05);

    world_remove_constraint(world_, joint);
    for (int i = 0; i < 30; i++) world_step(world_, kStep, 1, kStep, sp());
    // Half a second of falling from -2 reaches about -3.3, well past this limit.
    EXPECT_LT(origin(hanging).y(), -2.5f);
    // Destroyed after leaving the world and while both bodies still exist; its memory is local to
    // the test.
    constraint_destruct(joint);
}

// ---- adding and removing ----

TEST_F(PhysicsAdapterTest, BodiesAreAddedWithTheirGroupAndMaskAndLeaveByEitherRemoval) {
    const u32 b = added(0, box(1), 5, 0, 0, 4, 3);
    EXPECT_EQ(proxy_group(b), 4);
    EXPECT_EQ(proxy_mask(b), 3);
    EXPECT_EQ(proxy_client_object(b), b);
    // Casts a fresh ray in group 1, which the masks 3 and 1 used below both admit. The result
    // therefore depends only on the body's group and the mask given here.
    auto hit_with_mask = [&](s32 mask) {
        RayResultRecord r = ray_record(gaddr(vt_ClosestRayResultCallback), 1, mask);
        GuestVector from = r.rayFromWorld, to = r.rayToWorld;
        world_ray_test(world_, gaddr(&from), gaddr(&to), gaddr(&r), sp());
        return r.collisionObject;
    };
    EXPECT_EQ(hit_with_mask(4), b);
    EXPECT_EQ(hit_with_mask(8), 0u);

    world_remove_body(world_, b);
    EXPECT_EQ(world_object_count(world_), 0);
    EXPECT_EQ(hit_with_mask(4), 0u);
    // Outside the world the body has no group to report, and the result is 0.
    EXPECT_EQ(proxy_group(b), 0);

    // A removed body can be added again, and the new group and mask take effect.
    world_add_body(world_, b, 8, 1);
    EXPECT_EQ(hit_with_mask(8), b);
    world_remove_object(world_, b);
    EXPECT_EQ(world_object_count(world_), 0);
}

// ---- actions ----

struct Stepper {
    u32 vtable = 0;
    std::vector<std::pair<u32, float>> steps;
    // The step length arrives as the bits of a float in an integer argument; asf turns them back.
    static uint64_t update(u32 self, u32 world, u32 dt, u32, u32) {
        ptr<Stepper>(self)->steps.push_back({world, asf(dt)});
        return 0;
    }
};

TEST_F(PhysicsAdapterTest, AGameActionIsSteppedOncePerSubStepUntilRemoved) {
    Table table("test_action_update", Stepper::update, nullptr);
    Stepper s;
    s.vtable = table.addr();
    world_add_action(world_, gaddr(&s));
    world_add_action(world_, gaddr(&s));  // a second add changes nothing
    // Two fixed steps of time with up to four allowed make exactly two sub-steps. Had the second
    // add counted, there would be four entries.
    world_step(world_, 2 * kStep, 4, kStep, sp());
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_EQ(s.steps[0].first, world_);
    EXPECT_FLOAT_EQ(s.steps[0].second, kStep);

    // One removal is enough even after two adds: the next step leaves the count at 2.
    world_remove_action(world_, gaddr(&s));
    world_step(world_, 2 * kStep, 4, kStep, sp());
    EXPECT_EQ(s.steps.size(), 2u);
}

// An action that casts a ray from inside the step, as a projectile's flight step does.
struct RayingAction {
    u32 vtable = 0;
    u32 action_sp = 0, report_sp = 0, hits = 0;
    // The report callback gets the ray record as self, not the action, so it reaches the action
    // through this pointer. It must be set before the step.
    static RayingAction* current;

    static uint64_t update(u32 self, u32 world, u32, u32, u32 sp) {
        auto* a = ptr<RayingAction>(self);
        a->action_sp = sp;
        Table table("test_nested_report", nullptr, report);
        RayResultRecord r = ray_record(table.addr(), 1, 1);
        GuestVector from = r.rayFromWorld, to = r.rayToWorld;
        // The action passes on its own stack address instead of the test's, so the nested
        // callback's frame is placed beneath the action's.
        world_ray_test(world, gaddr(&from), gaddr(&to), gaddr(&r), sp);
        return 0;
    }
    static uint64_t report(u32, u32 hit, u32, u32, u32 sp) {
        current->report_sp = sp;
        current->hits++;
        return retf(ref<LocalRayResultRecord>(hit).hitFraction);
    }
};
RayingAction* RayingAction::current = nullptr;

TEST_F(PhysicsAdapterTest, ARayCastFromInsideAGameActionRunsItsCallbackBelowTheActionsFrame) {
    added(0, box(1), 5, 0, 0);
    Table table("test_raying_action", RayingAction::update, nullptr);
    RayingAction a;
    a.vtable = table.addr();
    RayingAction::current = &a;
    world_add_action(world_, gaddr(&a));
    world_step(world_, kStep, 1, kStep, sp());
    world_remove_action(world_, gaddr(&a));
    EXPECT_EQ(a.hits, 1u);
    EXPECT_EQ(a.action_sp, (sp() - 64) & ~15u);
    // The stack grows downwards, so a frame below the action's has a smaller address.
    EXPECT_LT(a.report_sp, a.action_sp);  // the action's frame stays intact
}

// ---- bounds refresh ----

TEST_F(PhysicsAdapterTest, AMovedStaticBodyGetsNewBoundsOnlyWhenTheRefreshIsAskedFor) {
    const u32 b = added(0, box(1), 0, 0, 0);
    // Reads the bounds stored in the body's broadphase proxy, which do not follow the body's
    // origin until something updates them.
    auto min_x = [&] { return proxy_of(b)->m_aabbMin.x(); };
    const float before = min_x();
    GuestVector moved = vec(10, 0, 0);
    body_set_origin(b, gaddr(&moved));

    f_0023d490(world_, 0, 0, 0, sp());
    EXPECT_EQ(min_x(), before);  // a static body is skipped

    proxy_request_bounds_refresh(b);
    EXPECT_TRUE(proxy_bounds_refresh_requested(b));
    // The box now covers x from 9 to 11. The pass also clears the request, so each request buys
    // one refresh.
    f_0023d490(world_, 0, 0, 0, sp());
    EXPECT_NEAR(min_x(), 9, 0.1);
    EXPECT_FALSE(proxy_bounds_refresh_requested(b));
}

TEST_F(PhysicsAdapterTest, ARefreshRequestBelongsToItsBodyAlone) {
    const u32 shape = box(1);
    // Both bodies use the same shape, so a request kept per shape would show up on the other one.
    const u32 asked = added(0, shape, 0, 0, 0), other = added(0, shape, 0, 5, 0);
    GuestVector moved = vec(10, 0, 0);
    body_set_origin(asked, gaddr(&moved));
    moved = vec(-10, 5, 0);
    body_set_origin(other, gaddr(&moved));
    proxy_request_bounds_refresh(asked);
    EXPECT_FALSE(proxy_bounds_refresh_requested(other));
    f_0023d490(world_, 0, 0, 0, sp());
    EXPECT_NEAR(proxy_of(asked)->m_aabbMin.x(), 9, 0.1);
    EXPECT_NEAR(proxy_of(other)->m_aabbMin.x(), -1, 0.1) << "the unasked static body keeps its bounds";

    // A request still pending when its body goes is not inherited by a body built in its place.
    proxy_request_bounds_refresh(asked);
    world_remove_object(world_, asked);
    body_destruct(asked);
    GuestVector inertia{};
    // Built directly at the old address and not through body(), so bodies_ keeps its single entry
    // and TearDown destroys the new body once.
    const u32 rebuilt = body_construct(asked, 0.0f, 0, shape, gaddr(&inertia), sp());
    ASSERT_EQ(rebuilt, asked);
    EXPECT_FALSE(proxy_bounds_refresh_requested(rebuilt));
    world_add_body(world_, rebuilt, 1, -1);
    EXPECT_FALSE(proxy_bounds_refresh_requested(rebuilt));
}

// ---- contacts ----

struct Owner {
    // Stands in for a game object that hears contacts; heard stores the pair of records each call
    // received.
    u32 vtable = 0;
    u32 table[64] = {};
    std::vector<std::pair<u32, u32>> heard;  // {own record, other record}
    static uint64_t contact(u32 self, u32 point, u32 own, u32 other, u32) {
        ptr<Owner>(self)->heard.push_back({own, other});
        return 0;
    }
    Owner() {
        // The operation constants are byte offsets into the table, hence the division by 4 to get
        // an index. Both operations lead to the same function.
        table[CONTACT_OP_ADDED / 4] = ktest::stub_of("test_owner_contact", contact);
        table[CONTACT_OP_PROCESSED / 4] = table[CONTACT_OP_ADDED / 4];
        vtable = gaddr(table);
    }
};

TEST_F(PhysicsAdapterTest, TheOwnerRecordOfEachBodyIsFoundFromTheirContact) {
    Owner a, b;
    // Each record points back to its owner, which lets a callback get from a contact record to the
    // object behind it.
    ContactRecord ra{CONTACT_KIND_OBJECT, gaddr(&a), 0}, rb{CONTACT_KIND_OBJECT, gaddr(&b), 0};
    const u32 body_a = body(1, box(1), 0, 0, 0);
    // Two cubes of edge 2 with centres 1.5 apart overlap by 0.5, so the first step already finds a
    // contact.
    const u32 body_b = body(1, box(1), 1.5f, 0, 0);  // overlapping
    body_set_owner_record(body_a, gaddr(&ra));
    body_set_owner_record(body_b, gaddr(&rb));
    // Bullet makes its contact-added call when either body of a pair carries this flag, so setting
    // it on one is enough for both owners to be told.
    body_set_collision_flags(body_a,
                             body_collision_flags(body_a) | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    world_add_body(world_, body_a, 1, -1);
    world_add_body(world_, body_b, 1, -1);
    world_step(world_, kStep, 1, kStep, sp());

    EXPECT_EQ(body_owner_record(body_a), gaddr(&ra));
    auto heard = [](const Owner& o, u32 own, u32 other) {
        return std::count(o.heard.begin(), o.heard.end(), std::make_pair(own, other)) > 0;
    };
    EXPECT_TRUE(heard(a, gaddr(&ra), gaddr(&rb)));
    EXPECT_TRUE(heard(b, gaddr(&rb), gaddr(&ra)));
    // The other record must lead to a, which catches swapped arguments that a check for one
    // matching pair would miss.
    for (const auto& h : b.heard) EXPECT_EQ(ref<ContactRecord>(h.second).object, gaddr(&a));
}

// ---- library functions called by address ----

TEST_F(PhysicsAdapterTest, TheLibraryFunctionsActOnTheBodyTheyAreGiven) {
    const u32 b = added(1, box(1), 0, 0, 0);
    GuestVector inertia = vec(1, 1, 1);
    // The mass travels as float bits; mass 2 gives an inverse mass of 0.5, which the impulse check
    // below relies on.
    f_0026ab74(b, fbits(2), gaddr(&inertia), 0, sp());
    EXPECT_FLOAT_EQ(body_inverse_mass(b), 0.5f);

    GuestVector g = vec(0, -3, 0), out{};
    // Set after the body joined the world, because Bullet's addRigidBody gives a dynamic body the
    // world's gravity.
    f_0026afa8(b, gaddr(&g), 0, 0, sp());
    body_gravity(b, gaddr(&out));
    EXPECT_EQ(out.v[1], -3);

    // Damping is kept within 0 to 1, so 2 becomes 1 while 0.25 passes unchanged.
    f_0026aab4(b, fbits(2), fbits(0.25f), 0, sp());
    EXPECT_EQ(body_of(b)->getLinearDamping(), 1.0f);  // clamped
    EXPECT_EQ(body_of(b)->getAngularDamping(), 0.25f);

    GuestVector impulse = vec(4, 0, 0), centre = vec(0, 0, 0);
    // The offset from the centre of mass is zero, so the impulse changes only the linear velocity:
    // 4 * 0.5 = 2.
    f_00082a5c(b, gaddr(&impulse), gaddr(&centre), 0, sp());
    body_linear_velocity(b, gaddr(&out));
    EXPECT_FLOAT_EQ(out.v[0], 2);  // impulse x inverse mass

    // The forced call sets any state, whereas f_0023cb28 must leave DISABLE_DEACTIVATION in place.
    // From ISLAND_SLEEPING the same request does take effect.
    body_force_activation_state(b, DISABLE_DEACTIVATION);
    f_0023cb28(b, ACTIVE_TAG, 0, 0, sp());
    EXPECT_EQ(body_activation_state(b), DISABLE_DEACTIVATION);
    body_force_activation_state(b, ISLAND_SLEEPING);
    f_0023cb28(b, ACTIVE_TAG, 0, 0, sp());
    EXPECT_EQ(body_activation_state(b), ACTIVE_TAG);
    body_force_activation_state(b, ISLAND_SLEEPING);
    f_0023cb3c(b, 0, 0, 0, sp());
    EXPECT_EQ(body_activation_state(b), ACTIVE_TAG);
}

TEST(PhysicsLibraryCalls, TheClosestRayReportTurnsALocalNormalIntoWorldCoordinates) {
    ktest::ensure_loaded();
    btSphereShape shape(1);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    // A quarter turn about z takes the local normal (1, 0, 0) to (0, 1, 0). The shift to x = 3
    // must not affect it, since a normal is a direction.
    btTransform turned(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(3, 0, 0));
    object.setWorldTransform(turned);
    const struct {
        u32 normal_in_world;
        float nx, ny;
    } cases[] = {{1, 1, 0}, {0, 0, 1}};
    for (const auto& c : cases) {
        RayResultRecord r = ray_record(gaddr(vt_ClosestRayResultCallback), 1, -1);
        LocalRayResultRecord hit{gaddr(&object), 0, vec(1, 0, 0), 0.25f};
        EXPECT_EQ(asf(lo32(f_00040d98(gaddr(&r), gaddr(&hit), c.normal_in_world, 0, sp()))), 0.25f);
        EXPECT_EQ(r.collisionObject, gaddr(&object));
        EXPECT_EQ(r.closestHitFraction, 0.25f);
        EXPECT_NEAR(r.hitNormalWorld.v[0], c.nx, 1e-6);
        EXPECT_NEAR(r.hitNormalWorld.v[1], c.ny, 1e-6);
        // The point comes from the record's ray and not from the object: 0.25 of the way from 0 to
        // 20 is 5.
        EXPECT_FLOAT_EQ(r.hitPointWorld.v[0], 5);
        EXPECT_EQ(r.hitPointWorld.v[3], 7);
    }
}

TEST(PhysicsLibraryCalls, TheMathsHelpersGiveTheLibrarysResults) {
    ktest::ensure_loaded();
    // Basis times vector: a quarter turn about z takes x to y.
    const GuestTransform turn = [] {
        GuestTransform t{};
        t.rows[0][1] = -1, t.rows[1][0] = 1, t.rows[2][2] = 1;
        return t;
    }();
    // The output starts as nines, so a word left unwritten fails the checks, the zeroed fourth
    // word included.
    GuestVector x = vec(1, 0, 0), out{{9, 9, 9, 9}};
    EXPECT_EQ(lo32(f_001259dc(gaddr(&out), gaddr(&turn), gaddr(&x), 0, sp())), gaddr(&out));
    EXPECT_EQ(out.v[0], 0);
    EXPECT_EQ(out.v[1], 1);
    EXPECT_EQ(out.v[3], 0);

    // Perpendiculars of a direction: unit, at right angles to it and to each other.
    for (GuestVector n : {vec(0, 0, 1), vec(1, 0, 0), vec(0.6f, 0.8f, 0)}) {
        GuestVector p, q;
        f_00178f48(gaddr(&n), gaddr(&p), gaddr(&q), 0, sp());
        const btVector3 bn = vector_in(gaddr(&n)), bp = vector_in(gaddr(&p)), bq = vector_in(gaddr(&q));
        EXPECT_NEAR(bp.length(), 1, 1e-5);
        EXPECT_NEAR(bq.length(), 1, 1e-5);
        EXPECT_NEAR(bp.dot(bn), 0, 1e-5);
        EXPECT_NEAR(bq.dot(bn), 0, 1e-5);
        EXPECT_NEAR(bp.dot(bq), 0, 1e-5);
    }

    // Local inertia of a box of mass 12 and half extents 1, 2, 3: m / 12 (ly^2 + lz^2), ...
    btBoxShape box(btVector3(1, 2, 3));
    GuestVector inertia{};
    f_001a4408(gaddr(static_cast<btCollisionShape*>(&box)), fbits(12), gaddr(&inertia), 0, sp());
    btVector3 expected;
    box.calculateLocalInertia(12, expected);
    EXPECT_EQ(inertia.v[0], expected.x());
    EXPECT_EQ(inertia.v[2], expected.z());
    // Full edges are twice the half extents, so ly = 4 and lz = 6; with m / 12 = 1 the result is
    // 16 + 36 = 52.
    EXPECT_EQ(inertia.v[0], 4 * 4 + 6 * 6);
}

TEST(PhysicsLibraryCalls, AQuaternionBecomesRotationRowsPaddedWithZero) {
    ktest::ensure_loaded();
    // The sine and cosine of 45 degrees, half of the quarter turn, as a quaternion needs.
    // Components are ordered x, y, z, w.
    const float s = std::sqrt(0.5f);
    const struct {
        GuestVector q;
        float rows[12];
    } cases[] = {
        {{{0, 0, 0, 1}}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        {{{0, s, 0, s}}, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0}},  // a quarter turn about y
    };
    for (const auto& c : cases) {
        float rows[12];
        // Filling with nines shows that the fourth word of each row is really written as 0.
        std::fill(rows, rows + 12, 9.0f);
        f_00103068(gaddr(rows), gaddr(&c.q), 0, 0, sp());
        for (int i = 0; i < 12; i++) EXPECT_NEAR(rows[i], c.rows[i], 1e-6) << i;
    }
}

}  // namespace
