// What the rest of the game asks of every creature through the entity's slots: the behaviour
// states' owner operations, the world's zone query, save and restore, its named events, the ride
// on a moving target, the area effect, and the questions of whatever strikes an entity. Each
// class built by its own constructor with its own table answers them.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "creature_fixture.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/creature_state_support.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "test_support.h"

extern uint32_t vt_Creature[], vt_BossCreature[], vt_GuardedCreature[], vt_ExplodingCreature[],
    vt_AnchoredCreature[], vt_SpawnerCreature[], vt_CreatureType33[], vt_CreatureType34[];

namespace {

using namespace crtest;

struct Class {
    const char* name;
    const uint32_t* table;
    fn_t ctor;
    u32 bytes, type;
};
const std::vector<Class>& classes() {
    static const std::vector<Class> all = {
        {"base", vt_Creature, f_0016ccd4, 436, 27},
        {"boss", vt_BossCreature, f_00162344, 896, 24},
        {"guarded", vt_GuardedCreature, f_00166db8, 536, 25},
        {"exploding", vt_ExplodingCreature, f_00168908, 440, 27},
        {"anchored", vt_AnchoredCreature, f_0016b50c, 456, 29},
        {"spawner", vt_SpawnerCreature, f_0016efe4, 460, 31},
        {"type 33", vt_CreatureType33, f_00173078, 440, 33},
        {"type 34", vt_CreatureType34, f_001707b0, 440, 34},
    };
    return all;
}

// Slots the behaviour states call on their owner (the root state's entry sets the gravity), the
// state value the base update recomputes every frame, and those a projectile or a melee sweep
// asks of what it strikes.
constexpr u32 kOwnerSlots[] = {BehaviourEntitySlot::IsEngagingKind,   BehaviourEntitySlot::EndCourse,
                               BehaviourEntitySlot::RunDeviceAction,  BehaviourEntitySlot::DefaultStateUpdate,
                               BehaviourEntitySlot::StopMotion,       BehaviourEntitySlot::EndFall,
                               BehaviourEntitySlot::IsAttackable,     BehaviourEntitySlot::TestPartIndex,
                               BehaviourEntitySlot::DeflectHit,       BehaviourEntitySlot::GetNavigationMask,
                               BehaviourEntitySlot::GetPathLookAhead, BehaviourEntitySlot::OnPathSegmentKind,
                               ReceiverSlot::IsProjectileSurface,     ReceiverSlot::AcceptsDirectDamage,
                               ReceiverSlot::IgnoresProjectile,       ReceiverSlot::IsProjectileAnchor};

TEST(CreatureSlots, EveryClassTableFillsWhatItsCallersReach) {
    camtest::ensure_environment();  // the tables hold code addresses once the image is mapped
    std::string empty;
    for (const Class& c : classes())
        for (u32 slot : kOwnerSlots)
            if (!c.table[slot]) empty += std::string(c.name) + " slot " + std::to_string(slot) + "\n";
    EXPECT_EQ(empty, "");
}

// The world asks slot 10 of every entity when it assigns zones (true keeps it out of every zone),
// tells every entity when a saved level has been restored, and asks every entity to write its
// state when it saves the level: a creature stays in its zone and keeps its state (its one-time
// activation in particular does not run at a save), and a restore leaves it where it was.
TEST(CreatureSlots, ZoneQueryWorldSaveAndRestoreLeaveEveryCreatureAsItWas) {
    for (const Class& c : classes()) {
        SCOPED_TRACE(c.name);
        CreatureWorld w;
        const u32 self = cu::global_new(c.bytes, sp());
        c.ctor(self, w.world_addr(), c.type, 0, sp());
        // The classes' build of a persistent record is the entity's: asked to save, they write it
        // only when it is due, and leave the creature itself untouched.
        std::vector<u8> before(ptr<u8>(self), ptr<u8>(self) + c.bytes);
        EXPECT_EQ(lo32(vcall(self, 10, 0, 0, 0, sp())) & 0xFF, 0u);
        vcall(self, EntitySlot::SaveState, 0, 0, 0, sp());
        vcall(self, EntitySlot::AfterLoad, 0, 0, 0, sp());
        EXPECT_EQ(std::memcmp(before.data(), ptr<u8>(self), c.bytes), 0);
        EXPECT_EQ(ref<Creature>(self).activated, 0);
        vcall(self, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
    }
}

// A creature standing on something that moves (the entity it takes as its target) moves with it:
// every class takes the displacement its target made, body and all.
TEST(CreatureSlots, EveryCreatureMovesWithItsTarget) {
    for (const Class& c : classes()) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            // Constructed, not built: the transforms the constructor leaves are zero, not what an
            // earlier test left in the blocks.
            const u32 self = cu::global_new(c.bytes, sp());
            std::memset(ptr<void>(self), 0, c.bytes);
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            btSphereShape shape(0.5f);
            btRigidBody body(1.0f, nullptr, &shape);
            body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 3)));
            ref<Entity>(self).body.ptr.obj = gaddr(&body);
            // The target: a second creature of the class that has moved by (0.5, -1, 2) since
            // the first took it.
            const u32 platform = cu::global_new(c.bytes, sp());
            std::memset(ptr<void>(platform), 0, c.bytes);
            c.ctor(platform, w.world_addr(), c.type, 0, sp());
            f_00178054(self, platform, 0, 0, sp());
            float* at = ref<Entity>(platform).graphicsTransform.m + 12;
            at[0] += 0.5f, at[1] -= 1.0f, at[2] += 2.0f;
            f_0017a828(self, 16, 0, 0, sp());
            const btVector3 o = body.getWorldTransform().getOrigin();
            std::printf("body at %g %g %g\n", o.x(), o.y(), o.z());
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "body at 1.5 1 5\n") << r.err;
    }
}

// A level can list named events on a creature's placement; the world broadcasts every named
// event to every entity. Each class hears the ones its placement lists (the boss wakes on its own
// one) and lets any other go by.
TEST(CreatureSlots, EveryCreatureTakesTheNamedEventsItsPlacementLists) {
    for (const Class& c : classes()) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            cu::LocalText gate(u"gate_open", sp());
            static u8 placement[300];
            store32(gaddr(placement) + 248, gate.addr());
            store32(gaddr(placement) + 260, gate.addr());
            ref<Entity>(self).placement.ptr.obj = gaddr(placement);
            vcall(self, EntitySlot::NamedEvent, w.player(), gate.addr(), 0, sp());
            std::printf("heard\n");
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "heard\n") << r.err;
    }
}

// An area effect (the player's shell releases one) slows a creature down for its time and lets it
// go again: every class comes under it, counts it down and leaves it.
TEST(CreatureSlots, EveryCreatureComesUnderAnAreaEffectAndLeavesIt) {
    for (const Class& c : classes()) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            const Entity& e = ref<Entity>(self);
            auto show = [&](const char* when) {
                std::printf("%s: %d %d\n", when, (e.flags & EF_SLOW_MOTION) ? 1 : 0, e.slowMotionTime);
                std::fflush(stdout);
            };
            vcall(self, CreatureEntitySlot::ApplyAreaEffect, 300, 0, 0, sp());
            show("applied");
            f_001781fc(self, 100, 0, 0, sp());
            show("100 ms on");
            f_001781fc(self, 500, 0, 0, sp());
            show("600 ms on");
            std::_Exit(0);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "applied: 1 300\n100 ms on: 1 200\n600 ms on: 0 0\n") << r.err;
    }
}

// A behaviour state on each creature's machine stops the owner's motion and hands it its own
// update: both reach the class's table (an empty slot stops the program).
TEST(CreatureSlots, BehaviourStateStopsAndUpdatesEveryCreature) {
    for (const Class& c : classes()) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            const u32 state = cu::global_new(CREATURE_STATE_BYTES, sp());
            f_0014c2c4(state, ref<Creature>(self).behaviour, 0, 0, sp());
            cst::stop_motion(state, sp());
            f_0015fc54(state, 16, 0, 0, sp());
            std::printf("done\n");
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("done"), std::string::npos) << r.err;
    }
}

// Whatever strikes a creature, and the creature's own hit handling, ask whether it is alive:
// every class answers from its rig's root part (the part the class names), and a creature with
// no rig while it is not removed.
TEST(CreatureSlots, EveryCreatureIsAliveWhileItsRootPartIsIntact) {
    for (const Class& c : classes()) {
        camtest::ensure_environment();         // the tables hold code addresses once the image is mapped
        if (c.table == vt_Creature) continue;  // the base names no root part: its classes do
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            Entity& e = ref<Entity>(self);
            auto alive = [&] { return int(lo32(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp())) & 0xFF); };
            const int bare = alive();
            e.flags |= EF_REMOVED;
            const int removed = alive();
            e.flags &= ~EF_REMOVED;
            // A rig of four parts, all taking hits; then the class's root part broken.
            static RagdollPart parts[4];
            static RagdollRig rig;
            std::memset(&rig, 0, sizeof rig);
            for (RagdollPart& p : parts) p = RagdollPart{}, p.weight = 1.0f;
            rig.parts = gaddr(parts);
            rig.partCount = 4;
            e.ragdoll = gaddr(&rig);
            const int rigged = alive();
            const u32 root = lo32(vcall(self, CreatureSlot::RootPartIndex, 0, 0, 0, sp()));
            int broken = -1;
            if (root < 4) {
                parts[root].weight = 0.0f;
                broken = alive();
            }
            e.ragdoll = 0;
            std::printf("bare=%d removed=%d rigged=%d broken=%d\n", bare, removed, rigged, broken);
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        // Type 33 names no part of its own that takes hits: rigged or not, its parts never count.
        const bool own_parts =
            c.table[CreatureEntitySlot::IsPartIntact] == vt_Creature[CreatureEntitySlot::IsPartIntact];
        EXPECT_EQ(r.out,
                  own_parts ? "bare=1 removed=0 rigged=1 broken=0\n" : "bare=1 removed=0 rigged=0 broken=0\n")
            << r.err;
    }
}

// Every class counts its rig's parts and names its root part among them; the part walks over that
// count (all parts intact, another part intact) end on a creature without a rig.
TEST(CreatureSlots, EveryCreatureCountsItsPartsAndNamesItsRootAmongThem) {
    for (const Class& c : classes()) {
        if (c.table == vt_Creature) continue;  // the base counts no parts: its classes do
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child(
            [&] {
                CreatureWorld w;
                const u32 self = cu::global_new(c.bytes, sp());
                c.ctor(self, w.world_addr(), c.type, 0, sp());
                const s32 count = s32(lo32(vcall(self, CreatureSlot::PartCount, 0, 0, 0, sp())));
                const s32 root = s32(lo32(vcall(self, CreatureSlot::RootPartIndex, 0, 0, 0, sp())));
                const int all = int(lo32(f_0016c768(self, 0, 0, 0, sp())) & 0xFF);
                const int other = int(lo32(f_0016c6f4(self, 0, 0, 0, sp())) & 0xFF);
                std::printf("count=%d root=%d all=%d other=%d\n", count, root, all, other);
                std::fflush(stdout);
                std::_Exit(0);
            },
            20);
        ASSERT_EQ(r.status, 0) << r.err;
        int count = -1, root = -1, all = -1, other = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "count=%d root=%d all=%d other=%d", &count, &root, &all, &other),
                  4)
            << r.out;
        EXPECT_GE(count, 0);
        EXPECT_LE(count, 16);
        if (count > 0) EXPECT_LT(root, count);
        EXPECT_GE(root, 0);
        // The walks answered (a count that was not one would keep them going for ever).
        EXPECT_TRUE(all == 0 || all == 1) << all;
        EXPECT_TRUE(other == 0 || other == 1) << other;
    }
}

// The sight and path code ask every entity its radius (the chase, the path follower's arrival):
// each creature class answers a number there, from its own tuning where it has a body radius.
TEST(CreatureSlots, EveryCreatureAnswersItsRadius) {
    for (const Class& c : classes()) {
        if (c.table == vt_Creature || c.table == vt_BossCreature || c.table == vt_CreatureType33) continue;
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            const float radius = asf(lo32(vcall(self, EntitySlot::Radius, 0, 0, 0, sp())));
            std::printf("radius=%s\n", std::isfinite(radius) && radius >= 0 ? "number" : "bad");
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "radius=number\n") << r.err;
    }
}

// The operations the game reaches on any creature: the hits (a located part hit, a hit, the absorb
// question), the death a killing hit calls, the stop of its motion that the states ask, and the
// four sound names the attack and clip-event states play.
constexpr u32 kAnyCreatureSlots[] = {CreatureEntitySlot::TakePartHit,
                                     CreatureEntitySlot::TakeHit,
                                     CreatureEntitySlot::AbsorbHit,
                                     CreatureSlot::Die,
                                     BehaviourEntitySlot::StopMotion,
                                     CreatureSlot::GetHitSoundName,
                                     CreatureSlot::GetAmbientSoundName,
                                     CreatureSlot::GetClipEventSoundName,
                                     CreatureSlot::GetSecondClipEventSoundName};
constexpr u32 kSoundSlots[] = {CreatureSlot::GetHitSoundName, CreatureSlot::GetAmbientSoundName,
                               CreatureSlot::GetClipEventSoundName,
                               CreatureSlot::GetSecondClipEventSoundName};

// A sound name answer: none, or a zero-terminated UTF-16 text that is not empty.
std::string sound_answer(u32 text) {
    if (!text) return "none";
    std::u16string name;
    for (const char16_t* p = ptr<char16_t>(text); *p && name.size() < 64; p++) name += *p;
    return name.empty() ? "empty" : "named";
}

// Every class's table answers the operations the game calls on any creature, and an attack of each
// class lands its blow on the player: the attack sends the hit and plays the class's hit sound,
// or none where the class names none (an empty slot would stop the game at the first blow).
TEST(CreatureSlots, EveryCreaturesTableAnswersWhatTheGameAsksOfAnyCreature) {
    for (const Class& c : classes()) {
        if (c.table == vt_Creature) continue;  // the base leaves its creature slots to its classes
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            // The table the built creature answers through (a class may put host operations into
            // it as it is built).
            const u32 table = ref<Entity>(self).vtable;
            for (u32 slot : kAnyCreatureSlots)
                if (!ref<u32>(table + 4 * slot)) std::printf("empty slot %u\n", slot);
            std::fflush(stdout);
            for (u32 slot : kSoundSlots) {
                std::printf("%u=%s\n", slot, sound_answer(lo32(vcall(self, slot, 0, 0, 0, sp()))).c_str());
                std::fflush(stdout);
            }
            const u32 machine = ref<Creature>(self).behaviour;
            if (!machine) {
                std::printf("no machine\n");
                std::_Exit(0);
            }
            const u32 attack = beh::alloc_state(sizeof(AttackState), sp());
            cu::LocalText clip(u"blow", sp());
            const AttackParams params{0.5f, 7.0f, 0, -1, -1};
            f_00148688(attack, machine, gaddr(&clip.s), fbits(1.5f), StackArgs(sp(), {gaddr(&params)}).sp);
            vcall(attack, AttackSlot::OnHitLanded, 0, 0, 0, sp());
            std::printf("landed=%d\n", int(ref<AttackState>(attack).hitLanded));
            std::fflush(stdout);
            std::_Exit(0);  // the classes' teardown in this bare world is not what is tested here
        });
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("empty slot"), std::string::npos) << r.out;
        for (u32 slot : kSoundSlots) {
            const std::string head = std::to_string(slot) + "=";
            const size_t at = r.out.find(head);
            if (at == std::string::npos) {
                ADD_FAILURE() << "no answer of slot " << slot << ": " << r.err;
                continue;
            }
            const size_t from = at + head.size();
            const std::string answer = r.out.substr(from, r.out.find('\n', from) - from);
            EXPECT_TRUE(answer == "none" || answer == "named") << slot << ": " << answer;
        }
        EXPECT_NE(r.out.find("landed=1\n"), std::string::npos) << r.out << r.err;
    }
}

}  // namespace
