// The player's area hit: entities that refuse area hits are passed over without a distance test,
// entities at the reach or beyond are spared, and one within the reach of the line through the
// player's node takes the player's attack hit.
#include "../scene/scene_test_util.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/world/game_world_layout.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

uint64_t accepts(u32, u32, u32, u32, u32) { return ret(1); }
uint64_t refuses(u32, u32, u32, u32, u32) { return ret(0); }
int g_refused_positions = 0;
HitRecord g_taken{};
int g_hits = 0;
uint64_t take_hit(u32, u32 record, u32, u32, u32) {
    g_taken = ref<HitRecord>(record);
    g_hits++;
    return ret(0);
}
uint64_t counted_position(u32 e, u32 a, u32 b, u32 c, u32 s) {
    g_refused_positions++;
    return enttest::test_get_position(e, a, b, c, s);
}

// The application first: the physics world must be made after it.
struct Application {
    Application() {
        scenetest::ensure_environment();
        f_00207ee8(0, 0, 0, 0, sp());
    }
};

struct Rig {
    Application application;
    enttest::TestWorld w;
    TestPlayer t{w};

    Rig() { t.test_slots(w); }
    // A built entity of the world's list at (x, 0, z) that accepts area hits or refuses them.
    void entity(float x, float z, bool accepting) {
        const u32 e = w.built();
        w.test_slots(e);
        u32* table = ptr<u32>(ref<Entity>(e).vtable);
        table[PlayerEntityOp::AcceptsAreaHit] = accepting ? ktest::stub_of("area_hit_accepts", accepts)
                                                          : ktest::stub_of("area_hit_refuses", refuses);
        if (!accepting) table[EntitySlot::GetPosition] = ktest::stub_of("area_hit_counted", counted_position);
        table[EntitySlot::TakeHit] = ktest::stub_of("area_hit_taken", take_hit);
        const GuestTransform at = enttest::at(x, 0, z);
        body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&at));
        w.list(e);
    }
    void hit() { f_0018c408(t.addr(), 0, 0, 0, sp()); }
};

TEST(PlayerAreaHit, NoEntityWithinTheReachIsHit) {
    Rig rig;
    const float reach = pl::tuning_float(TUNING_AREA_HIT_REACH, sp());
    g_refused_positions = 0;
    rig.entity(0.0f, 3.0f, false);       // on the line, but refusing
    rig.entity(reach, 2.0f, true);       // exactly at the reach
    rig.entity(-reach * 2, 1.0f, true);  // beyond it
    const auto r = cvtest::run_in_child([&] {
        rig.hit();
        std::exit(g_refused_positions == 0 ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << "no hit, and no distance test of the refusing entity\n" << r.err;
}

TEST(PlayerAreaHit, AnEntityWithinTheReachTakesAHit) {
    Rig rig;
    const float reach = pl::tuning_float(TUNING_AREA_HIT_REACH, sp());
    rig.entity(reach * 0.5f, 5.0f, true);
    g_hits = 0;
    rig.hit();
    ASSERT_EQ(g_hits, 1);
    EXPECT_EQ(g_taken.event_type, s32(HIT_KIND_PLAYER_ATTACK));
    EXPECT_EQ(g_taken.source, rig.t.addr());
    EXPECT_EQ(g_taken.radius, reach);  // the force is the same constant as the reach
}

}  // namespace
