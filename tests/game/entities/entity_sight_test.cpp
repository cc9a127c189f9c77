// Distance, facing, upright, line-of-sight and approach questions on the fixture world. The ray
// tests go through the world's segment test: paths that reach it run in a child that stops
// there; the cone that answers before any ray is cast is checked here.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>
#include <string>

#include "entity_fixture.h"

using namespace enttest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

u32 prepared(TestWorld& w, u32 flags = 0) {
    const u32 e = w.built(flags);
    w.test_slots(e);
    return e;
}

TEST(EntitySight, DistanceAndFacing) {
    TestWorld w;
    const u32 e = prepared(w);
    GuestTransform t = at(1, 0, 0);
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
    const struct {
        GuestVector p{};
        float radius;
        u32 within;
    } rows[] = {{{{4, 4, 0, 0}}, 5, 0},
                {{{1, 0, 0, 0}}, 0.001f, 1},
                {{{4, 4, 0, 0}}, 5.01f, 1},
                {{{kNaN, 0, 0, 0}}, 9, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(lo32(f_0017ca20(e, gaddr(&row.p), fbits(row.radius), 0, sp())), row.within) << row.radius;
    EXPECT_EQ(lo32(f_0017df54(e, 0, fbits(100.0f), 0, sp())), 0u);
    // Facing: straight ahead passes up to 1; a point on the threshold passes.
    GuestVector z{{0, 0, 1, 0}}, ahead{{1, 0, 5, 0}}, diagonal{{2, 0, 1, 0}};
    EXPECT_EQ(lo32(f_0017d754(e, gaddr(&z), gaddr(&ahead), fbits(1.0f), sp())), 1u);
    const float on = float(1.0 / std::sqrt(2.0));
    EXPECT_EQ(lo32(f_0017d754(e, gaddr(&z), gaddr(&diagonal), fbits(on), sp())), 1u);
    EXPECT_EQ(lo32(f_0017d754(e, gaddr(&z), gaddr(&diagonal), fbits(std::nextafter(on, 1.0f)), sp())), 0u);
    EXPECT_EQ(lo32(f_0017e3d4(e, gaddr(&ahead), fbits(0.99f), 0, sp())), 1u);
    GuestVector behind{{1, 0, -5, 0}};
    EXPECT_EQ(lo32(f_0017e3d4(e, gaddr(&behind), fbits(-0.5f), 0, sp())), 0u);
}

TEST(EntitySight, UprightByTheBodysYAxis) {
    TestWorld w;
    const u32 e = prepared(w);
    const struct {
        float angle;
        u32 upright;
    } rows[] = {{0.0f, 1}, {0.5f, 1}, {1.2f, 0}, {3.1f, 0}};
    for (const auto& row : rows) {
        GuestTransform t = rotated(1, 0, 0, row.angle, 0, 0, 0);
        body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
        EXPECT_EQ(lo32(f_0017e460(e, 0, 0, 0, sp())), row.upright) << row.angle;
    }
}

TEST(EntitySight, ConeBehindAnswersWithoutARay) {
    TestWorld w;
    const u32 e = prepared(w);
    GuestVector behind{{0, 0, -3, 0}};
    // Would stop at the world's segment test if a ray were cast.
    EXPECT_EQ(lo32(f_0017e8d0(e, gaddr(&behind), 1, fbits(0.0f), StackArgs(sp(), {0xFFFF}).sp)), 0u);
}

TEST(EntitySight, LineOfSightCastsTheWorldsRay) {
    const auto r = cvtest::run_in_child([] {
        static TestWorld w;
        const u32 e = prepared(w);
        GuestVector ahead{{0, 0, 3, 0}};
        f_0017e8d0(e, gaddr(&ahead), 1, fbits(0.5f), StackArgs(sp(), {0xFFFF}).sp);
    });
    EXPECT_EQ(r.status, 0) << "the world's segment test runs through its physics world: " << r.err;
}

// Heading 0.9 with a facing limit of 1 moves (truncated to 0); heading 1.5 does not move and
// answers the arrive-distance test.
TEST(EntitySight, ApproachMovesOnlyWhenRoughlyFacing) {
    const struct {
        float heading, limit, arrive;
        bool moves;
        u32 result;
    } rows[] = {{0.9f, 1.0f, 0.5f, true, 0},
                {1.5f, 1.0f, 0.5f, false, 0},
                {1.5f, 1.0f, 20.0f, false, 1},
                {1.5f, 0.0f, 0.5f, true, 0}};
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = prepared(w);
        GuestVector target{{10 * std::sin(row.heading), 0, 10 * std::cos(row.heading), 0}};
        // A turn rate of 0: the turn toward the target changes nothing here.
        const u32 got =
            lo32(f_0017ca88(e, 16, fbits(2.0f), fbits(0.0f),
                            StackArgs(sp(), {gaddr(&target), fbits(row.arrive), fbits(row.limit)}).sp));
        GuestVector v{};
        body_linear_velocity(ref<Entity>(e).body.ptr.obj, gaddr(&v));
        SCOPED_TRACE(testing::Message() << row.heading << " " << row.limit << " " << row.arrive);
        EXPECT_EQ(got, row.result);
        EXPECT_EQ(v.v[0] != 0.0f || v.v[2] != 0.0f, row.moves);
    }
}

}  // namespace
