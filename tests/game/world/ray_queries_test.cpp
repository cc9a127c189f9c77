// The game world's ray queries against a real physics world with a floor box and a wall box:
// segment clear (answers, fraction out, mask widening), probes with hit point (vertical and along
// a direction, a clear probe giving the point back), the surface next to a point (the first
// probe that hits, the direction towards the point for static geometry, the raw normal for an
// entity of the surface group), and the probe along a direction.
#include <btBulletDynamicsCommon.h>

#include <tuple>

#include "../core/kernel_test_util.h"
#include "game/entities/entity_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "world_test_util.h"

namespace {

u32 sp() { return ktest::gsp(); }

struct V {
    float x, y, z, w;
};

// A floor whose top is y = 0 (from x = -10 to 10) and a wall whose face is x = 5.
struct Level {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floor_shape{btVector3(10, 1, 10)};
    btBoxShape wall_shape{btVector3(1, 10, 10)};
    btRigidBody floor{0, nullptr, &floor_shape};
    btRigidBody wall{0, nullptr, &wall_shape};
    std::vector<u8> game_world = std::vector<u8>(sizeof(GameWorld), 0);
    Level() {
        floor.getWorldTransform().setOrigin(btVector3(0, -1, 0));
        wall.getWorldTransform().setOrigin(btVector3(6, 5, 0));
        world.addRigidBody(&floor, 1, -1);
        world.addRigidBody(&wall, 1, -1);
        ref<GameWorld>(gw()).physicsWorld = gaddr(static_cast<btDynamicsWorld*>(&world));
    }
    ~Level() {
        world.removeRigidBody(&wall);
        world.removeRigidBody(&floor);
    }
    u32 gw() { return gaddr(game_world.data()); }
};

class RayQueries : public testing::Test {
protected:
    void SetUp() override { ktest::ensure_loaded(); }
    Level level;
};

TEST_F(RayQueries, SegmentClearAnswersWithTheFractionAndTheWidenedMask) {
    struct Case {
        V from, to;
        u32 mask;
        bool clear;
        float fraction;
    };
    const Case cases[] = {
        {{0, 4, 0, 0}, {0, -4, 0, 0}, 0xFFFF, false, 0.5f},  // 0xFFFF is -1: every group
        {{0, 4, 0, 0}, {0, -4, 0, 0}, 0x0002, true, 1.0f},   // the floor's group is not asked for
        {{0, 4, 0, 0}, {0, 1, 0, 0}, 0xFFFF, true, 1.0f},    // ends above the floor
        {{0, 2, 0, 0}, {10, 2, 0, 0}, 0x0001, false, 0.5f},  // into the wall
    };
    for (const Case& c : cases) {
        float fraction = -7.0f;
        const u32 answer = lo32(f_0021c7d0(level.gw(), gaddr(&c.from), gaddr(&c.to), gaddr(&fraction),
                                           StackArgs(sp(), {c.mask, 0}).sp));
        EXPECT_EQ(answer, c.clear ? 1u : 0u) << c.mask;
        EXPECT_NEAR(fraction, c.fraction, 1e-4) << c.mask;
    }
    // The line of sight: clear above the floor, blocked through it.
    const V eye{0, 4, 0, 0}, above{3, 4, 0, 0}, below{0, -4, 0, 0};
    EXPECT_EQ(lo32(f_0021cb94(level.gw(), gaddr(&eye), gaddr(&above), 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0021cb94(level.gw(), gaddr(&eye), gaddr(&below), 0, sp())), 0u);
    // Without a fraction address it still answers.
    const V from{0, 4, 0, 0}, to{0, -4, 0, 0};
    EXPECT_EQ(lo32(f_0021c7d0(level.gw(), gaddr(&from), gaddr(&to), 0, StackArgs(sp(), {0xFFFF, 0}).sp)), 0u);
}

TEST_F(RayQueries, SegmentClearLeavesTheNamedEntitysOwnBodyOut) {
    // An entity whose body is the wall: a segment into the wall, named with that entity, is clear
    // (a prop asking whether it can be reached from the player is not blocked by itself); another
    // entity's name, or none, leaves the wall in; the floor still blocks.
    worldtest::ensure_environment();
    worldtest::FakeEntity owner, other;
    owner.answers[EntitySlot::GetBody] = gaddr(static_cast<btCollisionObject*>(&level.wall));
    other.answers[EntitySlot::GetBody] = gaddr(static_cast<btCollisionObject*>(&level.floor));
    const V from{0, 2, 0, 0}, into_wall{10, 2, 0, 0}, down{0, -4, 0, 0};
    struct Case {
        const V* to;
        u32 ignored;
        bool clear;
    } cases[] = {
        {&into_wall, owner.addr(), true},
        {&into_wall, other.addr(), false},
        {&into_wall, 0, false},
        {&down, owner.addr(), false},
    };
    for (const Case& c : cases) {
        float fraction = -7.0f;
        const u32 answer = lo32(f_0021c7d0(level.gw(), gaddr(&from), gaddr(c.to), gaddr(&fraction),
                                           StackArgs(sp(), {0xFFFF, c.ignored}).sp));
        EXPECT_EQ(answer, c.clear ? 1u : 0u) << c.to->x << " " << c.ignored;
        if (c.clear) EXPECT_EQ(fraction, 1.0f);
    }
}

TEST_F(RayQueries, ProbesGiveTheHitPointOrThePointItself) {
    const V p{1, 2, 3, 9}, up{0, 1, 0, 0};
    struct Case {
        const V* dir;
        float u, v;
        bool via_stack_entry;
        V expect;
    };
    const Case cases[] = {
        {nullptr, 1, 5, false, {1, 0, 3, 0}},  // vertical: from y 3 down to y -3
        {&up, 1, 5, false, {1, 0, 3, 0}},
        {&up, 1, 5, true, {1, 0, 3, 0}},
        {nullptr, 1, 1, false, p},  // ends at y 1: clear, the point comes back with its w
    };
    for (const Case& c : cases) {
        V out{-1, -1, -1, -1};
        const u32 s = StackArgs(sp(), {fbits(c.u), fbits(c.v)}).sp;
        if (c.via_stack_entry)
            f_0021cee8(gaddr(&out), level.gw(), gaddr(&p), c.dir ? gaddr(c.dir) : 0, s);
        else
            f_0021cd50(gaddr(&out), level.gw(), gaddr(&p), c.dir ? gaddr(c.dir) : 0, s);
        EXPECT_NEAR(out.x, c.expect.x, 1e-4);
        EXPECT_NEAR(out.y, c.expect.y, 1e-4);
        EXPECT_NEAR(out.z, c.expect.z, 1e-4);
        EXPECT_EQ(out.w, c.expect.w);
    }
}

TEST_F(RayQueries, TheSurfaceNearAPointPointsBackToItsSide) {
    // Above the floor: the vertical probe hits; the direction is up, towards the point.
    V hit{}, dir{};
    const V above{0, 1, 0, 0};
    ASSERT_EQ(lo32(f_0021d090(level.gw(), gaddr(&above), gaddr(&hit), gaddr(&dir),
                              StackArgs(sp(), {fbits(2.0f)}).sp)),
              1u);
    EXPECT_NEAR(hit.y, 0.0f, 1e-4);
    EXPECT_NEAR(dir.x, 0.0f, 1e-4);
    EXPECT_NEAR(dir.y, 1.0f, 1e-4);
    // Beside the wall (x 5 to 7), high above the floor: the vertical and z probes miss, the x probe
    // comes from +x and hits the face x = 7; the direction points back to the point's side (+x).
    const V beside{8, 12, 0, 0};
    hit = dir = {};
    ASSERT_EQ(lo32(f_0021d090(level.gw(), gaddr(&beside), gaddr(&hit), gaddr(&dir),
                              StackArgs(sp(), {fbits(2.0f)}).sp)),
              1u);
    EXPECT_NEAR(hit.x, 7.0f, 1e-4);
    EXPECT_NEAR(dir.x, 1.0f, 1e-4);
    EXPECT_NEAR(dir.y, 0.0f, 1e-4);
    // In the open nothing is written.
    const V open{0, 50, 0, 0};
    V untouched{7, 7, 7, 7};
    EXPECT_EQ(lo32(f_0021d090(level.gw(), gaddr(&open), gaddr(&untouched), gaddr(&untouched),
                              StackArgs(sp(), {fbits(2.0f)}).sp)),
              0u);
    EXPECT_EQ(untouched.x, 7.0f);
}

TEST_F(RayQueries, AnEntityOfTheSurfaceGroupGivesItsRawNormal) {
    std::vector<u8> entity(sizeof(Entity), 0);
    ref<Entity>(gaddr(entity.data())).collisionGroup = 1;
    u32 owner[2] = {0, gaddr(entity.data())};
    level.floor.setUserPointer(owner);
    // A point just below the floor's top: the vertical probe starts above it and hits the top.
    // The raw normal points up; the direction from the plane towards the point points down.
    V hit{}, dir{};
    const V p{0, -0.5f, 0, 0};
    ASSERT_EQ(
        lo32(f_0021d090(level.gw(), gaddr(&p), gaddr(&hit), gaddr(&dir), StackArgs(sp(), {fbits(2.0f)}).sp)),
        1u);
    EXPECT_NEAR(dir.y, 1.0f, 1e-4);
    EXPECT_NEAR(hit.y, 0.0f, 1e-4);
    for (const auto& [group, first, expect] :
         {std::tuple<s32, u32, float>{2, 0, -1.0f}, std::tuple<s32, u32, float>{1, 5, -1.0f}}) {
        ref<Entity>(gaddr(entity.data())).collisionGroup = group;
        owner[0] = first;  // a record whose first word is not 0 is no entity record
        ASSERT_EQ(lo32(f_0021d090(level.gw(), gaddr(&p), gaddr(&hit), gaddr(&dir),
                                  StackArgs(sp(), {fbits(2.0f)}).sp)),
                  1u);
        EXPECT_NEAR(dir.y, expect, 1e-4) << group << " " << first;
    }
    level.floor.setUserPointer(nullptr);
}

TEST_F(RayQueries, AProbeAlongADirectionWritesOnlyAHit) {
    const V centre{9, 2, 0, 0}, along{1, 0, 0, 0};
    V out{8, 8, 8, 8};
    EXPECT_EQ(lo32(f_0021d3a8(level.gw(), gaddr(&centre), gaddr(&along), gaddr(&out),
                              StackArgs(sp(), {fbits(3.0f)}).sp)),
              1u);
    EXPECT_NEAR(out.x, 7.0f, 1e-4);  // from x 12 towards x 6: the wall's face
    out = {8, 8, 8, 8};
    EXPECT_EQ(lo32(f_0021d3a8(level.gw(), gaddr(&centre), gaddr(&along), gaddr(&out),
                              StackArgs(sp(), {fbits(1.0f)}).sp)),
              0u);
    EXPECT_EQ(out.x, 8.0f);
}

}  // namespace
