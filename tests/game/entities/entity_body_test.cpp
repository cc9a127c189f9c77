// Driving an entity's body on the fixture world: the collision filter reapplied with the body's
// own gravity, the linear factor and continuous collision, the shape setter, waking the body,
// teleporting, and moving toward a point in both modes (velocity and steps), on and off the
// ground plane.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <string>

#include "entity_fixture.h"
#include "game/camera/utility_support.h"
#include "game/world/physics/proxy_adapter.h"

using namespace enttest;

namespace {

GuestVector origin(u32 e) {
    GuestVector o{};
    body_origin(ref<Entity>(e).body.ptr.obj, gaddr(&o));
    return o;
}
GuestVector velocity(u32 e) {
    GuestVector v{};
    body_linear_velocity(ref<Entity>(e).body.ptr.obj, gaddr(&v));
    return v;
}
void place(u32 e, float x, float y, float z) {
    GuestTransform t = at(x, y, z);
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
}

// A body in the world with its own gravity: reapplying a new filter keeps the gravity; without
// EF_IN_WORLD, or with the body out, only the stored group and mask change.
TEST(EntityBody, FilterReappliesOnlyInTheWorldAndKeepsTheBodysGravity) {
    const struct {
        u32 flags;
        bool reapplied;
    } rows[] = {{EF_IN_WORLD, true},
                {0, false},
                {EF_IN_WORLD | EF_BODY_OUT, false},
                {EF_IN_WORLD | EF_REMOVED, false},
                {EF_IN_WORLD | EF_BODY_NOT_ADDED, false}};
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = w.built();
        w.solid(e, 0.5f, 1.0f);
        const u32 b = ref<Entity>(e).body.ptr.obj;
        world_add_body(w.physics(), b, 1, 1);
        GuestVector g{{0, -2, 0, 0}};
        body_set_gravity(b, gaddr(&g));
        ref<Entity>(e).flags |= row.flags;
        f_00178450(e, 4, 0x30, 0, sp());
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(ref<Entity>(e).collisionGroup, 4);
        EXPECT_EQ(ref<Entity>(e).collisionMask, 0x30);
        EXPECT_EQ(proxy_group(b), row.reapplied ? 4 : 1);
        EXPECT_EQ(proxy_mask(b), row.reapplied ? 0x30 : 1);
        GuestVector after{};
        body_gravity(b, gaddr(&after));
        EXPECT_EQ(after.v[1], -2.0f);
    }
}

TEST(EntityBody, FactorContinuousCollisionAndGravity) {
    TestWorld w;
    const u32 e = w.built();
    const u32 b = ref<Entity>(e).body.ptr.obj;
    const auto factor = [&] {
        const btVector3 f = body_of(b)->getLinearFactor();
        return f.x() + 10 * f.y() + 100 * f.z();
    };
    // On locks the linear motion; off frees it again.
    f_00178094(e, 1, 0, 0, sp());
    EXPECT_EQ(factor(), 0.0f);
    f_00178094(e, 0, 0, 0, sp());
    EXPECT_EQ(factor(), 111.0f);
    f_001780cc(e, fbits(0.3f), fbits(0.7f), 0, sp());
    EXPECT_EQ(body_of(b)->getCcdSweptSphereRadius(), 0.3f);
    EXPECT_EQ(body_of(b)->getCcdMotionThreshold(), 0.7f);
    f_001780e0(e, 0, 0, 0, sp());
    EXPECT_EQ(body_of(b)->getCcdMotionThreshold(), 0.0f);
    GuestVector g{{1, 2, 3, 0}};
    f_0017845c(e, gaddr(&g), 0, 0, sp());
    EXPECT_EQ(body_of(b)->getGravity().y(), 2.0f);
    EXPECT_EQ(body_of(b)->getGravity().z(), 3.0f);
    // Without a body the setters do nothing.
    const u32 bodiless = w.built(EF_NO_BODY);
    f_00178094(bodiless, 1, 0, 0, sp());
    f_001780cc(bodiless, fbits(0.3f), fbits(0.7f), 0, sp());
    f_001780e0(bodiless, 0, 0, 0, sp());
    f_0017845c(bodiless, gaddr(&g), 0, 0, sp());
}

// The setter takes a counted copy of a new handle, then lets the old one go through the physics
// objects' release (the world's).
const Entity* g_shaped = nullptr;
u32 g_handle = 0;
void report_shape() {
    std::printf("held=%d use=%u\n", g_shaped->shape.ptr.obj == g_handle ? 1 : 0,
                ref<SharedControlBlock>(g_shaped->shape.ptr.ctrl).use_count);
    std::fflush(stdout);
}

TEST(EntityBody, ShapeSetterCountsTheNewHandleBeforeReleasingTheOld) {
    const auto r = cvtest::run_in_child([] {
        static TestWorld w;
        const u32 e = w.built();
        static u32 handle[2] = {0, 0};
        static SharedPtr p = cu::shared_plain(gaddr(handle), sp());
        g_shaped = &ref<Entity>(e);
        g_handle = gaddr(handle);
        std::atexit(report_shape);
        f_00178598(e, gaddr(&p), 0, 0, sp());
        std::exit(0);  // the old, empty value has been released: report through the exit
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "held=1 use=2\n");
}

TEST(EntityBody, WakingSetsItsFlagsAndAsksForABoundsRefresh) {
    const struct {
        u32 flags, expected;
    } rows[] = {{0, EF_PROBE_DUE | EF_AWAKE},
                {EF_NO_PROBE, EF_NO_PROBE | EF_AWAKE},
                {EF_PERSISTENT, EF_PERSISTENT | EF_PROBE_DUE | EF_AWAKE | EF_SAVE_PENDING}};
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = w.built();
        w.test_slots(e);
        w.solid(e, 0.5f, 1.0f);
        const u32 b = ref<Entity>(e).body.ptr.obj;
        world_add_body(w.physics(), b, 1, -1);
        body_force_activation_state(b, ISLAND_SLEEPING);
        ref<Entity>(e).flags = (ref<Entity>(e).flags & ~EF_PROBE_DUE) | row.flags;
        const u32 before = ref<Entity>(e).flags;
        f_0017b4c0(e, 0, 0, 0, sp());
        EXPECT_EQ(ref<Entity>(e).flags, before | row.expected);
        EXPECT_EQ(body_activation_state(b), ACTIVE_TAG);
        EXPECT_TRUE(proxy_bounds_refresh_requested(b));
        w.step(1);  // the bounds update takes the request
        EXPECT_FALSE(proxy_bounds_refresh_requested(b));
    }
}

TEST(EntityBody, TeleportMovesTheBodyAndTheGraphicsExceptForTypeSeventy) {
    for (u32 type : {7u, 70u}) {
        TestWorld w;
        const u32 e = w.entity(type);
        f_0017f5f8(e, 0, 0, 0, sp());
        w.test_slots(e);
        place(e, 1, 2, 3);
        GuestVector off{{1, 1, -1, 0}};
        f_0017b6dc(e, gaddr(&off), 0, 0, sp());
        const GuestVector o = origin(e);
        EXPECT_EQ(o.v[0], 2.0f);
        EXPECT_EQ(o.v[1], 3.0f);
        EXPECT_EQ(o.v[2], 2.0f);
        EXPECT_EQ(ref<Entity>(e).graphicsTransform.m[12], type == 70 ? 0.0f : 2.0f) << type;
        EXPECT_TRUE(ref<Entity>(e).flags & EF_AWAKE);
    }
}

// Stepping mode: a step past the target snaps onto it (1); an equal step moves by the step (0).
TEST(EntityBody, MoveInStepsSnapsOntoTheTargetOnlyWhenTheStepIsLonger) {
    const struct {
        float speed;
        u32 dt;
        u32 result;
        float x_after;
    } rows[] = {{2000.0f, 3, 1, 5.0f}, {1000.0f, 5, 0, 5.0f}, {1000.0f, 2, 0, 2.0f}, {500.0f, 2, 0, 1.0f}};
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = w.built();
        w.test_slots(e);
        GuestVector moving{{3, 3, 3, 0}};
        body_set_linear_velocity(ref<Entity>(e).body.ptr.obj, gaddr(&moving));
        GuestVector target{{5, 0, 0, 0}};
        const u32 got =
            lo32(f_0017bca0(e, row.dt, fbits(row.speed), gaddr(&target), StackArgs(sp(), {0}).sp));
        SCOPED_TRACE(row.speed);
        EXPECT_EQ(got, row.result);
        EXPECT_NEAR(origin(e).v[0], row.x_after, 1e-5f);
        EXPECT_EQ(velocity(e).v[0], 0.0f);  // the velocity is cleared
    }
}

// Velocity mode reports arrival only strictly inside the arrive distance and sets the velocity
// in both cases.
TEST(EntityBody, MoveByVelocityReportsArrivalStrictlyInside) {
    const struct {
        float arrive;
        u32 result;
    } rows[] = {{4.0f, 1}, {3.0f, 0}, {2.0f, 0}};
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = w.built();
        w.test_slots(e);
        GuestVector target{{0, 0, 3, 0}};
        EXPECT_EQ(
            lo32(f_0017bca0(e, 16, fbits(2.0f), gaddr(&target), StackArgs(sp(), {fbits(row.arrive)}).sp)),
            row.result);
        EXPECT_EQ(velocity(e).v[2], 2.0f);
        EXPECT_EQ(origin(e).v[2], 0.0f);
    }
}

// On the ground a target straight along the normal is already reached: nothing moves.
TEST(EntityBody, GroundedTargetAlongTheNormalIsReachedWithoutMoving) {
    TestWorld w;
    const u32 e = w.built(EF_GROUNDED);
    w.test_slots(e);
    GuestVector target{{0, 4, 0, 0}};
    EXPECT_EQ(lo32(f_0017bca0(e, 16, fbits(2.0f), gaddr(&target), StackArgs(sp(), {fbits(1.0f)}).sp)), 1u);
    EXPECT_EQ(lo32(f_0017bca0(e, 16, fbits(2.0f), gaddr(&target), StackArgs(sp(), {0}).sp)), 1u);
    f_0017b51c(e, 0, fbits(2.0f), gaddr(&target), sp());
    EXPECT_EQ(velocity(e).v[1], 0.0f);
    EXPECT_EQ(origin(e).v[1], 0.0f);
    EXPECT_FALSE(ref<Entity>(e).flags & EF_AWAKE);
}

// Steering slows down linearly inside its slow-down distance.
TEST(EntityBody, SteeringScalesTheVelocityByTheRemainingDistance) {
    TestWorld w;
    const u32 e = w.built();
    w.test_slots(e);
    GuestVector far{{0, 0, 10, 0}}, near{{0, 0, 0.5f, 0}};
    f_0017b51c(e, 0, fbits(2.0f), gaddr(&far), sp());
    const float fast = velocity(e).v[2];
    f_0017b51c(e, 0, fbits(2.0f), gaddr(&near), sp());
    const float slow = velocity(e).v[2];
    EXPECT_GT(fast, 0.0f);
    EXPECT_NEAR(slow / fast, 0.5f, 1e-6f);  // 0.5 inside a slow-down distance of 1
    EXPECT_TRUE(ref<Entity>(e).flags & EF_AWAKE);
}

}  // namespace

// The base class's own body operations, through the entity's table, on a falling box: the
// position is the live origin of the body (the same four floats follow the body through the
// steps), and a velocity set on a sleeping body wakes it and moves it.
TEST(EntityBody, BaseBodyPositionAndVelocityFollowTheRealBody) {
    TestWorld w;
    const u32 e = w.built();
    w.solid(e, 0.5f, 1.0f);
    const u32 b = ref<Entity>(e).body.ptr.obj;
    place(e, 0, 5, 0);
    world_add_body(w.physics(), b, 1, -1);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::GetBody, 0, 0, 0, sp())), b);
    const u32 p = lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp()));
    EXPECT_EQ(ref<GuestVector>(p).v[1], 5.0f);
    w.step(30);
    EXPECT_EQ(ref<GuestVector>(p).v[1], origin(e).v[1]);
    EXPECT_LT(ref<GuestVector>(p).v[1], 4.0f) << "the answer is the body's own origin, not a copy";
    EXPECT_EQ(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp())), p);

    GuestVector g{{0, 0, 0, 0}};
    body_set_gravity(b, gaddr(&g));
    body_force_activation_state(b, ISLAND_SLEEPING);
    const GuestVector from = origin(e);
    GuestVector v{{6, 0, -3, 0}};
    vcall(e, EntitySlot::SetLinearVelocity, gaddr(&v), 0, 0, sp());
    EXPECT_EQ(body_activation_state(b), ACTIVE_TAG);
    EXPECT_EQ(velocity(e).v[0], 6.0f);
    EXPECT_EQ(velocity(e).v[2], -3.0f);
    w.step(60);
    EXPECT_NEAR(origin(e).v[0] - from.v[0], 6.0f, 0.05f);
    EXPECT_NEAR(origin(e).v[2] - from.v[2], -3.0f, 0.05f);
}

// A static body keeps its sleeping state when given a velocity; an entity without a body has
// none, answers its graphics position and ignores a velocity.
TEST(EntityBody, BaseOperationsWithAStaticBodyAndWithoutABody) {
    TestWorld w;
    const u32 fixed = w.built();
    w.solid(fixed, 0.5f, 0.0f);
    const u32 b = ref<Entity>(fixed).body.ptr.obj;
    world_add_body(w.physics(), b, 1, -1);
    body_force_activation_state(b, ISLAND_SLEEPING);
    GuestVector v{{1, 2, 3, 0}};
    vcall(fixed, EntitySlot::SetLinearVelocity, gaddr(&v), 0, 0, sp());
    EXPECT_EQ(body_activation_state(b), ISLAND_SLEEPING) << "a body of mass 0 is not woken";

    const u32 bare = w.built(EF_NO_BODY | EF_NO_MODEL);
    ASSERT_EQ(ref<Entity>(bare).body.ptr.obj, 0u);
    EXPECT_EQ(lo32(vcall(bare, EntitySlot::GetBody, 0, 0, 0, sp())), 0u);
    ref<Entity>(bare).graphicsTransform.m[12] = 7.0f;
    ref<Entity>(bare).graphicsTransform.m[13] = -2.0f;
    const GuestVector p = ref<GuestVector>(lo32(vcall(bare, EntitySlot::GetPosition, 0, 0, 0, sp())));
    EXPECT_EQ(p.v[0], 7.0f);
    EXPECT_EQ(p.v[1], -2.0f);
    vcall(bare, EntitySlot::SetLinearVelocity, gaddr(&v), 0, 0, sp());  // nothing to move
}
