// The player on the fixture level: its reset builds the capsule body and the collision filter,
// the world's spawn places it at a start point on the floor (the placement is the player's
// node, at its feet), and through real steps of the physics world the capsule stands on the
// level floor: its bottom at the floor's top, not inside the floor.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../entities/level_world.h"
#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

const Player* g_player = nullptr;

// The capsule's bottom below its body's centre.
float capsule_reach(const Player& p) {
    const auto* capsule = static_cast<const btCapsuleShape*>(body_of(p.entity.body.ptr.obj)->getCollisionShape());
    return capsule->getHalfHeight() + capsule->getRadius();
}
float bottom(const Player& p) {
    GuestVector o{};
    body_origin(p.entity.body.ptr.obj, gaddr(&o));
    return o.v[1] - capsule_reach(p);
}

TEST(PlayerLevel, ResetCapsuleStandsOnTheLevelFloorAfterTheSpawnPlacesIt) {
    constexpr float kStartX = -6, kStartZ = 6;  // on the open floor, away from the block and the wall
    const auto r = cvtest::run_in_child([] {
        new Application;
        auto& w = *new enttest::LevelWorld;
        auto& t = *new TestPlayer(w);
        t.test_slots(w);
        Player& p = t.p();
        g_player = &p;
        // The reset, through the table as the entity system builds the player.
        vcall(t.addr(), EntitySlot::Build, 0, 0, 0, sp());
        const btCollisionShape* shape = body_of(p.entity.body.ptr.obj)->getCollisionShape();
        std::fprintf(stderr, "capsule=%d group=%d mask=%#x\n", shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE,
                     p.entity.collisionGroup, u32(p.entity.collisionMask));
        // The spawn's placement: the start point on the floor's top, then into the physics world
        // with the player's filter.
        float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kStartX, float(fixturelevel::GROUND.y1), kStartZ, 0};
        f_0017edf8(t.addr(), gaddr(start), 0, 0, sp());
        std::fprintf(stderr, "placed bottom=%.3f reach=%.3f\n", bottom(p), capsule_reach(p));
        world_add_body(w.physics(), p.entity.body.ptr.obj, p.entity.collisionGroup, p.entity.collisionMask);
        w.step(60);
        GuestVector o{};
        body_origin(p.entity.body.ptr.obj, gaddr(&o));
        std::fprintf(stderr, "rested bottom=%.3f x=%.3f z=%.3f\n", bottom(p), o.v[0], o.v[2]);
        std::exit(0);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("capsule=1 group=64 mask=0x1ccb7\n"), std::string::npos) << r.err;
    // Placed with its bottom at the floor's top, it stays there under gravity.
    float placed = NAN, rested = NAN, x = NAN, z = NAN;
    const size_t a = r.err.find("placed bottom="), b = r.err.find("rested bottom=");
    ASSERT_NE(a, std::string::npos) << r.err;
    ASSERT_NE(b, std::string::npos) << r.err;
    ASSERT_EQ(std::sscanf(r.err.c_str() + a, "placed bottom=%f", &placed), 1);
    ASSERT_EQ(std::sscanf(r.err.c_str() + b, "rested bottom=%f x=%f z=%f", &rested, &x, &z), 3);
    const float floor_top = float(fixturelevel::GROUND.y1);
    EXPECT_NEAR(placed, floor_top, 1e-3f) << "the capsule's bottom at the player's feet";
    EXPECT_NEAR(rested, floor_top, 0.02f) << "standing on the floor, not inside it";
    EXPECT_NEAR(x, kStartX, 0.02f);
    EXPECT_NEAR(z, kStartZ, 0.02f);
}

}  // namespace
