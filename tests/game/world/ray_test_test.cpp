// The game's ray test: the closest hit of a static box with its fraction, normal and point, a
// miss that leaves the record as it was, and the diagnostic trace of the first 120 calls.
#include <btBulletDynamicsCommon.h>

#include <cstdlib>

#include "../core/kernel_test_util.h"
#include "../shell/child_stop.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"

namespace {

// Casts rays through f_0023e12c into a real Bullet world, passing each argument as a guest address
// and reading the outcome from a RayResultRecord. RayWorld supplies one box to hit, and record_for
// prepares the record that the call fills in. One test compares a hit with a miss; the other runs
// its calls through childstop::run and checks the trace lines in the captured error output.
u32 sp() { return ktest::gsp(); }

struct RayWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The world is built from pointers to the members above, so they must be declared before it.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape box{btVector3(1, 1, 1)};
    // Mass 0 makes the body static in Bullet.
    btRigidBody body{0, nullptr, &box};
    RayWorld() {
        // With half extents of 1, the box spans z = 4 to 6. A ray from z = 0 to 10 enters at 4,
        // hence fraction 0.4 and a normal along -z.
        body.getWorldTransform().setOrigin(btVector3(0, 0, 5));
        // Group 16 is among the bits of the record's mask 23 (16+4+2+1), and mask -1 accepts the
        // record's group 1024, so the pair passes the filter both ways.
        world.addRigidBody(&body, 16, -1);
    }
    // The body is destroyed before the world, so it has to leave the world first.
    ~RayWorld() { world.removeRigidBody(&body); }
    u32 addr() { return gaddr(static_cast<btDynamicsWorld*>(&world)); }
};

RayResultRecord record_for(const GuestVector& from, const GuestVector& to) {
    RayResultRecord r{};
    r.vtable = gaddr(vt_ClosestRayResultCallback);
    r.closestHitFraction = 1.0f;
    r.collisionFilterGroup = 1024;
    r.collisionFilterMask = 23;
    r.rayFromWorld = from;
    r.rayToWorld = to;
    return r;
}

TEST(RayTest, TheClosestHitComesBackInTheRecord) {
    ktest::ensure_loaded();
    RayWorld w;
    GuestVector from{{0, 0, 0, 0}}, to{{0, 0, 10, 0}};
    RayResultRecord r = record_for(from, to);
    f_0023e12c(w.addr(), gaddr(&from), gaddr(&to), gaddr(&r), sp());
    EXPECT_EQ(r.collisionObject, gaddr(static_cast<btCollisionObject*>(&w.body)));
    EXPECT_NEAR(r.closestHitFraction, 0.4f, 1e-4);
    EXPECT_NEAR(r.hitNormalWorld.v[2], -1.0f, 1e-4);
    EXPECT_NEAR(r.hitPointWorld.v[2], 4.0f, 1e-3);

    // At x = 5 the ray runs parallel to the first one, clear of the box's x range of -1 to 1.
    GuestVector aside{{5, 0, 0, 0}}, beyond{{5, 0, 10, 0}};
    RayResultRecord miss = record_for(aside, beyond);
    f_0023e12c(w.addr(), gaddr(&aside), gaddr(&beyond), gaddr(&miss), sp());
    EXPECT_EQ(miss.collisionObject, 0u);
    EXPECT_EQ(miss.closestHitFraction, 1.0f);
}

TEST(RayTest, TheTracePrintsTheFirst120CallsWhileItsVariableIsOn) {
    ktest::ensure_loaded();
    const auto r = childstop::run([] {
        RayWorld w;
        GuestVector from{{0, 0, 0, 0}}, to{{0, 0, 10, 0}};
        RayResultRecord rec = record_for(from, to);
        f_0023e12c(w.addr(), gaddr(&from), gaddr(&to), gaddr(&rec), sp());  // not traced: unset
        setenv("CV_AIM_DIAG", "0", 1);
        f_0023e12c(w.addr(), gaddr(&from), gaddr(&to), gaddr(&rec), sp());  // nor set to 0
        setenv("CV_AIM_DIAG", "", 1);
        // Five calls more than the limit show that the trace stops.
        for (int i = 0; i < 125; i++) f_0023e12c(w.addr(), gaddr(&from), gaddr(&to), gaddr(&rec), sp());
        char line[160];
        std::snprintf(line, sizeof line, "world=%08x from=%08x to=%08x callback=%08x count=1\n", w.addr(),
                      gaddr(&from), gaddr(&to), gaddr(&rec));
        std::printf("%s", line);
    });
    size_t lines = 0, at = 0;
    while ((at = r.err.find("[AIM_PHYSICS_WORLD_RAY] ", at)) != std::string::npos) lines++, at++;
    EXPECT_EQ(lines, 120u);
    EXPECT_NE(r.err.find("count=120\n"), std::string::npos);
    // Without a newline the search also rejects longer numbers starting with 121.
    EXPECT_EQ(r.err.find("count=121"), std::string::npos);
    EXPECT_NE(r.err.find(r.out), std::string::npos) << "the first line names the argument words: " << r.out;
}

}  // namespace
