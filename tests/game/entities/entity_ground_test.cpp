// The ground probe and the sphere sweep against a real floor and real entity bodies: resting at
// the probe height on a hit, the ground normal, clearing everything on a miss, the carrying
// entity becoming the target, probing only when due, and the sweep's minimum distance, radius 0
// and record.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <string>

#include "entity_fixture.h"

using namespace enttest;

namespace {

u32 walker(TestWorld& w, float x, float y, float z) {
    const u32 e = w.built();
    w.test_slots(e);
    GuestTransform t = at(x, y, z);
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
    ref<Entity>(e).collisionGroup = 2;
    ref<Entity>(e).probeMask = 16 | 4;  // the floor and platforms
    return e;
}

GuestVector origin(u32 e) {
    GuestVector o{};
    body_origin(ref<Entity>(e).body.ptr.obj, gaddr(&o));
    return o;
}

// Ray and sphere probes of length 2 over a floor at y = 0: the body rests at half the length
// above the surface (the sphere's centre at impact, then up by half the length less the radius).
TEST(EntityGround, ProbeRestsTheBodyAboveTheFloor) {
    for (u32 mode : {0u, 1u}) {
        TestWorld w;
        w.floor();
        const u32 e = walker(w, 0, 1.5f, 0);
        ref<Entity>(e).groundNormal = {0, 0, 1, 0};
        f_0017ff84(e, fbits(2.0f), fbits(0.25f), mode, sp());
        SCOPED_TRACE(mode);
        EXPECT_TRUE(ref<Entity>(e).flags & EF_GROUNDED);
        EXPECT_FALSE(ref<Entity>(e).flags & EF_PROBE_DUE);
        EXPECT_NEAR(origin(e).v[1], 1.0f, 1e-3f);
        EXPECT_NEAR(ref<Entity>(e).groundNormal.y, 1.0f, 1e-5f);
        EXPECT_EQ(ref<Entity>(e).groundValue, 0);  // the floor has no owner
        EXPECT_EQ(ref<Entity>(e).target, 0u);
    }
}

TEST(EntityGround, MissClearsGroundValueAndTargetAndTheDueFlag) {
    TestWorld w;
    const u32 e = walker(w, 0, 10, 0);
    ref<Entity>(e).flags |= EF_GROUNDED;
    ref<Entity>(e).groundValue = 3;
    ref<Entity>(e).target = 77;
    f_0017ff84(e, fbits(2.0f), 0, 0, sp());
    EXPECT_FALSE(ref<Entity>(e).flags & (EF_GROUNDED | EF_PROBE_DUE));
    EXPECT_EQ(ref<Entity>(e).groundValue, 0);
    EXPECT_EQ(ref<Entity>(e).target, 0u);
    EXPECT_EQ(origin(e).v[1], 10.0f);
}

// A grounded entity without a due probe is not probed; a fresh probe runs again.
TEST(EntityGround, ProbesOnlyWhenDueOrNotGrounded) {
    TestWorld w;
    w.floor();
    const u32 e = walker(w, 0, 1.5f, 0);
    ref<Entity>(e).flags = (ref<Entity>(e).flags & ~EF_PROBE_DUE) | EF_GROUNDED;
    f_0017ff84(e, fbits(2.0f), 0, 0, sp());
    EXPECT_EQ(origin(e).v[1], 1.5f);
    f_00180430(e, fbits(2.0f), 0, 0, sp());
    EXPECT_NEAR(origin(e).v[1], 1.0f, 1e-4f);
    ref<Entity>(e).flags |= EF_NO_PROBE | EF_PROBE_DUE;
    GuestTransform t = at(0, 1.5f, 0);
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
    f_0017ff84(e, fbits(2.0f), 0, 0, sp());
    EXPECT_EQ(origin(e).v[1], 1.5f);
}

// Standing on another entity: its ground value, and the target when it carries.
TEST(EntityGround, CarryingEntityUnderneathBecomesTheTarget) {
    for (bool carries : {false, true}) {
        TestWorld w;
        const u32 platform = walker(w, 0, 0, 0);
        w.solid(platform, 1.0f, 0.0f);
        ref<Entity>(platform).collisionGroup = carries ? 0x104 : 4;
        world_add_body(w.physics(), ref<Entity>(platform).body.ptr.obj, ref<Entity>(platform).collisionGroup,
                       -1);
        const u32 e = walker(w, 0, 2.5f, 0);
        ref<Entity>(e).target = carries ? 0 : 77;
        f_0017ff84(e, fbits(2.0f), 0, 0, sp());
        SCOPED_TRACE(carries);
        EXPECT_EQ(ref<Entity>(e).groundValue, 5);
        EXPECT_TRUE(ref<Entity>(e).flags & EF_GROUNDED);
        EXPECT_EQ(ref<Entity>(e).target, carries ? platform : 0u);
        if (carries) EXPECT_EQ(ref<Entity>(e).targetPosition.y, 0.0f);  // cached from the platform
        world_remove_object(w.physics(), ref<Entity>(platform).body.ptr.obj);
    }
}

// The sweep hits an entity whose group meets the probe mask, farther than the minimum.
TEST(EntityGround, SphereSweepQualifiesHitsAndFillsItsRecord) {
    TestWorld w;
    const u32 e = walker(w, 0, 0, 0);
    ref<Entity>(e).probeMask = 8;
    ref<Entity>(e).groundNormal = {0, 1, 0, 0};
    const u32 wall = walker(w, 0, 0, 5);
    w.solid(wall, 1.0f, 0.0f);
    ref<Entity>(wall).collisionGroup = 8 | 16;
    world_add_body(w.physics(), ref<Entity>(wall).body.ptr.obj, 16, -1);
    GuestVector ahead{{0, 0, 1, 0}};
    u8 record[108] = {};
    const auto sweep = [&](float radius, float minimum, u32 out) {
        return lo32(f_0017f2ac(e, out, gaddr(&ahead), fbits(radius),
                               StackArgs(sp(), {fbits(0.1f), fbits(minimum), fbits(10.0f)}).sp));
    };
    EXPECT_EQ(sweep(0.5f, 1.0f, gaddr(record)), 1u);
    const float distance = ref<float>(gaddr(record));
    EXPECT_NEAR(distance, 3.5f, 1e-3f);  // the sphere touches the wall's face at z = 4
    EXPECT_NEAR(ref<float>(gaddr(record) + 12 + 8), 4.0f, 1e-3f);   // hit point z
    EXPECT_NEAR(ref<float>(gaddr(record) + 44 + 8), -1.0f, 1e-3f);  // normal toward the sweeper
    EXPECT_NEAR(ref<float>(gaddr(record) + 76 + 4), -0.1f, 1e-6f);  // foot point y
    EXPECT_EQ(sweep(0.5f, distance, 0), 0u);                        // exactly at the minimum
    EXPECT_EQ(sweep(0.0f, 0.0f, 0), 0u);
    ref<Entity>(e).probeMask = 4;  // the wall's group does not meet the mask
    EXPECT_EQ(sweep(0.5f, 1.0f, 0), 0u);
}

}  // namespace
