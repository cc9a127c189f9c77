// A player's hits on each creature class built by its own constructor and answering through its
// own table, in a physics world: a severing hit goes through the class's hit notice, severs the
// part into a severed-part entity and is counted by the class's statistics kind; the killing hit
// on the root part runs the class's death once.
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "creature_fixture.h"
#include "game/creatures/severed/severed_part_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/world_adapter.h"
#include "test_support.h"

extern uint32_t vt_BossCreature[], vt_GuardedCreature[], vt_ExplodingCreature[], vt_AnchoredCreature[],
    vt_SpawnerCreature[], vt_CreatureType34[];

namespace {

using namespace crtest;

bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

constexpr u32 kNoEffect = 0x80, kSevered = 0x4000, kKilled = 0x8000;
// The tuning word of a severed part's gravity.
constexpr u32 kGravityWord = 261;

struct Class {
    const char* name;
    fn_t ctor;
    u32 bytes, type;
    s32 kind;       // the statistics kind the class answers (1 to 8 have counters)
    bool credited;  // PartSevered's answer: the severing counts in the player's statistics
    bool detaches;  // a player's severing hit spawns the severed part
};
// The boss aims a player's hits at a part of its own choice and keeps what it severs.
const Class kClasses[] = {
    {"boss", f_00162344, 896, 24, 0, 0, false},     {"guarded", f_00166db8, 536, 25, 0, 0, true},
    {"exploding", f_00168908, 440, 27, 7, 0, true}, {"anchored", f_0016b50c, 456, 29, 4, 0, true},
    {"spawner", f_0016efe4, 460, 31, 5, 0, true},   {"type 34", f_001707b0, 440, 34, 3, 0, true},
};

UnlockTable& counters() {
    return ref<UnlockTable>(lo32(f_001bb50c(0, 0, 0, 0, sp())) + offsetof(ProfileStore, unlocks));
}

// A weapon object whose kind operation answers kind 1.
constexpr s32 kWeaponKind = 1;
u64 weapon_kind_one(u32, u32, u32, u32, u32) { return ret(u32(kWeaponKind)); }

// The severed parts among the world's entities from index `from` on.
// The severed pieces in the world's entity list from an index on; `shared` counts those that
// something besides the list still holds.
u32 severed_pieces(CreatureWorld& w, u32 from, u32* shared = nullptr) {
    const ObjectVector& all = w.world().allEntities;
    u32 n = 0;
    if (shared) *shared = 0;
    for (u32 i = from; i < cu::slot_vector_size(all); i++) {
        const SharedPtr& h = cu::slot_at(all, i).ptr;
        const u32 e = h.obj;
        if (e && yes(vcall(e, EntitySlot::IsA, SEVERED_PART_CLASS_ID, 0, 0, sp())) &&
            ref<Entity>(e).typeId == SEVERED_PART_TYPE) {
            n++;
            if (shared && h.ctrl && ref<SharedControlBlock>(h.ctrl).use_count != 1) ++*shared;
        }
    }
    return n;
}

// Builds the class, gives it a rig of as many parts as it names (its root part with 100 health,
// the others 10), hits the first part other than the root by the player with a weapon until it
// is severed, then the root until the creature dies, then the dead creature once more.
TEST(CreatureClassHits, APlayersHitsSeverAPartAndKillEachClassOnce) {
    camtest::ensure_environment();
    for (const Class& c : kClasses) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            w.physics();
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            const s32 root = s32(lo32(vcall(self, CreatureSlot::RootPartIndex, 0, 0, 0, sp())));
            const s32 parts = s32(lo32(vcall(self, CreatureSlot::PartCount, 0, 0, 0, sp())));
            std::vector<std::array<float, 3>> health(u32(parts), {10.0f, 0.5f, 5.0f});
            health[u32(root)] = {100.0f, 0.0f, 0.0f};
            w.give_rig(self, health);
            const s32 part = root == 0 ? 1 : 0;
            // The limb's one body: kinematic at 5 m above the ground, out of the world, as the
            // rig keeps a limb's bodies while the animation moves them.
            ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * kGravityWord) = -10.0f;
            btSphereShape shape(0.2f);
            btTransform start;
            start.setIdentity();
            start.setOrigin(btVector3(0, 5, 0));
            std::unique_ptr<btRigidBody> limb(new btRigidBody(0.0f, nullptr, &shape));
            limb->setWorldTransform(start);
            limb->setCollisionFlags(limb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            BodyOwnerRecord tag{0, self, 0};
            limb->setUserPointer(&tag);
            const u32 record = cu::alloc_object(sizeof(RagdollBody), sp());
            std::memset(ptr<void>(record), 0, sizeof(RagdollBody));
            ref<RagdollBody>(record).rigidBody = gaddr(limb.get());
            RagdollPart& limb_part = ragdoll::part_at(ref<RagdollRig>(ref<Entity>(self).ragdoll), u32(part));
            limb_part.bodies[0] = record;
            limb_part.bodyCount = 1;
            u32 weapon_table[8] = {};
            weapon_table[WEAPON_KIND_SLOT] = ktest::stub_of("weapon_kind_one", weapon_kind_one);
            u32 weapon[4] = {gaddr(weapon_table)};
            float push[4] = {0, 0, 0, 0};
            const bool credited = c.credited;
            EXPECT_EQ(yes(vcall(self, CreatureSlot::PartSevered, u32(part), gaddr(push), 0, sp())), credited);
            const UnlockTable before = counters();
            const u32 entities = cu::slot_vector_size(w.world().allEntities);
            auto take = [&](s32 p, float amount, s32 id) {
                HitRecord h = hit(p, amount, kNoEffect, HIT_KIND_PLAIN);
                h.source = w.player();
                h.weapon = gaddr(weapon);
                h.hit_id = id;
                vcall(self, EntitySlot::TakeHit, gaddr(&h), 0, 0, sp());
                return h.flags;
            };
            const u32 sever = take(part, 20.0f, 41);
            const bool alive_after_sever = yes(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp()));
            const UnlockTable after_sever = counters();
            const u32 kill = take(root, 500.0f, 42);
            const bool dead = !yes(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp()));
            const u32 again = take(root, 500.0f, 43);
            const UnlockTable& t = counters();
            for (int i = 0; i < 30; i++) world_of(w.physics())->stepSimulation(1.0f / 30.0f, 0);
            const float fallen = 5.0f - limb->getWorldTransform().getOrigin().y();
            const bool counted_kind = c.kind >= 1 && c.kind <= 8;
            int faults = 0;
            auto check = [&](bool ok, const char* what) {
                if (!ok) std::printf("fault: %s\n", what), faults++;
            };
            check(sever & kSevered, "the first hit severs the part");
            u32 shared = 0;
            check(severed_pieces(w, entities, &shared) == (c.detaches ? 1u : 0u),
                  "one severed part is spawned");
            check(shared == 0, "the severing keeps no handle of the piece: the world's list alone holds it");
            check(alive_after_sever, "a lost limb does not kill");
            // Half a second of free fall is more than a metre; a limb kept by its creature stays.
            check(c.detaches ? fallen > 1.0f : fallen == 0.0f, "the severed limb falls, a kept one stays");
            check(t.tableCD[7 + kWeaponKind] - before.tableCD[7 + kWeaponKind] == 1,
                  "the living hit counts its weapon kind once");
            check(after_sever.tableCD[c.kind] - before.tableCD[c.kind] == (counted_kind ? 1 : 0),
                  "the living hit counts the creature kind");
            if (c.detaches) {
                check(
                    after_sever.tableB[c.kind] - before.tableB[c.kind] == (credited && counted_kind ? 1 : 0),
                    "a credited severing counts by creature kind");
                check(credited || after_sever.lastId284 == 41, "any other severing counts by its hit id");
            }
            check(kill & kKilled, "the root hit kills");
            check(dead, "the creature is dead");
            check(!(again & kKilled), "a dead creature is not killed again");
            check(t.tableF[kWeaponKind] - before.tableF[kWeaponKind] == 1,
                  "the kill counts its weapon kind once");
            check(t.tableE[c.kind] - before.tableE[c.kind] == (counted_kind ? 1 : 0),
                  "the kill counts the creature kind once");
            if (c.detaches) world_of(w.physics())->removeRigidBody(limb.get());
            std::printf("faults=%d\n", faults);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "faults=0\n") << r.err;
    }
}

}  // namespace

namespace {

using namespace crtest;

// A hit event makes the creature's current state ask the class for its reaction state: every
// class that reacts to hits builds one (a missing one stops the game at the first hit).
TEST(CreatureClassHits, EveryReactingClassBuildsItsReactionState) {
    struct Reacting {
        const char* name;
        fn_t ctor;
        u32 bytes, type;
    };
    const Reacting classes[] = {
        {"guarded", f_00166db8, 536, 25},  {"exploding", f_00168908, 440, 27},
        {"anchored", f_0016b50c, 456, 29}, {"spawner", f_0016efe4, 460, 31},
        {"type 34", f_001707b0, 440, 34},
    };
    camtest::ensure_environment();
    for (const Reacting& c : classes) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            w.physics();
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            vcall(self, EntitySlot::Build, 0, 0, 0, sp());
            const u32 state = lo32(vcall(self, CreatureSlot::CreateReactionState, 1, 2, 0, sp()));
            std::printf("state=%d\n", state != 0);
            if (state) vcall(state, StateSlot::DeletingDestructor, 0, 0, 0, sp());
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "state=1\n") << r.err;
    }
}

// A state answering an event it does not take asks the class for its event-response state; the
// classes have none, and the state's request names no state (the machine then keeps it).
TEST(CreatureClassHits, AnEventResponseOfEveryClassNamesNoState) {
    struct Responding {
        const char* name;
        fn_t ctor;
        u32 bytes, type;
    };
    const Responding classes[] = {
        {"boss", f_00162344, 896, 24},      {"guarded", f_00166db8, 536, 25},
        {"exploding", f_00168908, 440, 27}, {"anchored", f_0016b50c, 456, 29},
        {"spawner", f_0016efe4, 460, 31},   {"type 33", f_00173078, 440, 33},
        {"type 34", f_001707b0, 440, 34},
    };
    camtest::ensure_environment();
    for (const Responding& c : classes) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            w.physics();
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            vcall(self, EntitySlot::Build, 0, 0, 0, sp());
            const u32 m = ref<Creature>(self).behaviour;
            const u32 top = lo32(f_001609f4(m, 0, 0, 0, sp()));
            if (!top) return;
            f_00160864(top, 0, 0, 0, sp());  // the base event response of the current state
            // It asks to be replaced by no state: a request the machine leaves unapplied.
            const TransitionRecord& asked = ref<BehaviourState>(top).pending;
            std::printf("kind=%d state=%u\n", asked.kind, asked.state);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "kind=" + std::to_string(TransitionKind::Replace) + " state=0\n") << r.err;
    }
}

}  // namespace

namespace {

using namespace crtest;

// A hit on a creature whose machine runs: the hit event reaches its root state, which may ask
// the class for a reaction state; the machine runs on with a state on top.
TEST(CreatureClassHits, ACreatureWhoseMachineRunsTakesAHitAndRunsOn) {
    struct Running {
        const char* name;
        fn_t ctor;
        u32 bytes, type;
    };
    // The guarded and anchored creatures are not here yet: their chase state asks the entity's
    // radius, which those classes do not answer in the slot the sight test reads.
    const Running classes[] = {
        {"boss", f_00162344, 896, 24},
        {"exploding", f_00168908, 440, 27},
        {"spawner", f_0016efe4, 460, 31},
        {"type 34", f_001707b0, 440, 34},
    };
    camtest::ensure_environment();
    for (const Running& c : classes) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            w.physics();
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            vcall(self, EntitySlot::Build, 0, 0, 0, sp());
            const u32 m = ref<Creature>(self).behaviour;
            for (int frame = 0; frame < 3; frame++) {
                f_0016c7d0(self, 16, 0, 0, sp());
                HitRecord h = hit(-1, 1.0f, kNoEffect, HIT_KIND_PLAIN);
                vcall(self, EntitySlot::TakeHit, gaddr(&h), 0, 0, sp());
            }
            f_0016c7d0(self, 16, 0, 0, sp());
            std::printf("top=%d\n", lo32(f_001609f4(m, 0, 0, 0, sp())) != 0);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "top=1\n") << r.err;
    }
}

}  // namespace
