// Shots striking each creature class, built by its own constructor with its own answers to what
// a projectile asks of what it strikes: a creature is no surface, takes the shooter's weapon
// record rather than the shot's own damage, and sets off an explosive shell that touches it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/creatures/types_b_layout.h"
#include "game/world/world_support.h"
#include "projectile_fixture.h"
#include "test_support.h"

using namespace projtest;

extern uint32_t vt_BossCreature[], vt_GuardedCreature[], vt_ExplodingCreature[], vt_AnchoredCreature[],
    vt_SpawnerCreature[], vt_CreatureType33[], vt_CreatureType34[], vt_Type57[];

namespace {

struct Class {
    const char* name;
    const uint32_t* table;
    fn_t ctor;
    u32 bytes, type;
    u32 slots = CreatureSlot::Count;
};
const Class kClasses[] = {
    {"boss", vt_BossCreature, f_00162344, 896, 24},
    {"guarded", vt_GuardedCreature, f_00166db8, 536, 25},
    {"guarded variant", vt_GuardedCreature, f_00166db8, 536, 26},
    {"exploding", vt_ExplodingCreature, f_00168908, 440, 27},
    {"anchored", vt_AnchoredCreature, f_0016b50c, 456, 29},
    {"spawner", vt_SpawnerCreature, f_0016efe4, 460, 31},
    {"type 33", vt_CreatureType33, f_00173078, 440, 33, Type34Slot::Count},
    {"type 34", vt_CreatureType34, f_001707b0, 440, 34, Type34Slot::Count},
};

std::vector<HitRecord>& taken() {
    static std::vector<HitRecord> t;
    return t;
}
u64 take_hit(u32, u32 record, u32, u32, u32) {
    taken().push_back(ref<HitRecord>(record));
    return ret(0);
}
GuestVector g_at{{1, 2, 3, 1}};
u64 position(u32, u32, u32, u32, u32) { return ret(gaddr(&g_at)); }

// A creature of the class in the shot's world whose table is the class's own, but for the hit
// it takes, which is recorded here (the hit handling has tests of its own).
struct Struck {
    std::vector<u32> table;
    u32 self;
    Struck(ShotWorld& w, const Class& c) {
        self = cu::global_new(c.bytes, sp());
        c.ctor(self, gaddr(&w.game()), c.type, 0, sp());
        const u32* own = ptr<u32>(ref<Entity>(self).vtable);
        table.assign(own, own + c.slots);
        table[EntitySlot::TakeHit] = ktest::stub_of("struck_take_hit", take_hit);
        ref<Entity>(self).vtable = gaddr(table.data());
    }
};

TEST(CreatureStrikes, EveryCreatureTakesTheWeaponRecordOfAShot) {
    for (const Class& c : kClasses) {
        SCOPED_TRACE(c.name);
        ShotWorld w;
        const u32 s = w.shot();
        Struck target(w, c);
        taken().clear();
        // The shot carries its own damage: a target that accepted it would get a plain record of
        // that amount; a surface would get an impact effect and no hit at all.
        answers().own_damage = 1;
        w.P(s).damage = 7.5f;
        w.P(s).shotId = 42;
        GuestVector point{{1, 2, 3, 1}}, normal{{0, 0, -1, 0}};
        f_00173f50(s, target.self, gaddr(&point), gaddr(&normal), sp());
        ASSERT_EQ(taken().size(), 1u);
        EXPECT_EQ(taken()[0].event_type, HIT_KIND_IMPACT);
        EXPECT_EQ(taken()[0].hit_id, 42);
        EXPECT_EQ(answers().removed, 1);
    }
}

// An explosive shell that touches a creature before it is armed explodes unless the creature
// says it ignores projectiles; none does. The explosion puts its area hit into the world's entity
// lists and removes the shell, which the world queues for its next sweep.
TEST(CreatureStrikes, AnExplosiveShellExplodesOnEveryCreature) {
    for (const Class& c : kClasses) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ShotWorld w;
            ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * 72) = 3.0f;  // arming distance
            const u32 shell = gaddr(std::calloc(1, 1024));
            f_0017787c(shell, gaddr(&w.game()), 57, 0, sp());
            vt_Type57[EntitySlot::GetPosition] = ktest::stub_of("strike_shell_position", position);
            ref<Projectile>(shell).distance = 0.5f;
            Struck target(w, c);
            BodyOwnerRecord tag{0, target.self, 0};
            GuestVector point{{1, 2, 3, 1}}, normal{{0, 1, 0, 0}};
            vcall(shell, ProjectileSlot::OnHit, gaddr(&tag), gaddr(&point), gaddr(&normal), sp());
            const ObjectVector& queue = w.game().pendingRemovals;
            std::printf("removed=%d queued=%d\n", (ref<Entity>(shell).flags & EF_REMOVED) != 0,
                        world::ptr_count(queue) == 1 && world::ptr_at(queue, 0) == shell);
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "removed=1 queued=1\n") << r.out << r.err;
    }
}

}  // namespace
