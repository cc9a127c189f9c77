// The set-up of one creature of each class, built by its own constructor in a physics world:
// its collision body in the world with the creature filter, the variant it answers, and the one
// root behaviour state it starts in.
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <string>

#include "creature_fixture.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/world/physics/world_adapter.h"
#include "test_support.h"

namespace {

using namespace crtest;

bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

// Bullet's shape types of a capsule and a sphere.
constexpr int kCapsule = CAPSULE_SHAPE_PROXYTYPE, kSphere = SPHERE_SHAPE_PROXYTYPE;

struct Class {
    const char* name;
    fn_t ctor;
    u32 bytes, type;
    int shape;
    s32 group, mask;
    int variant;  // -1: the class has no variant
    bool rig = true;
};
const Class kClasses[] = {
    {"boss", f_00162344, 896, 24, kCapsule, 128, 6399, -1},
    {"guarded", f_00166db8, 536, 25, kCapsule, 128, 6399, 0},
    {"guarded variant", f_00166db8, 536, 26, kCapsule, 128, 6399, 1},
    {"exploding", f_00168908, 440, 27, kCapsule, 128, 6399, 0},
    {"exploding variant", f_00168908, 440, 28, kCapsule, 128, 6399, 1},
    {"anchored", f_0016b50c, 456, 29, kSphere, 128, 6399, 0},
    {"anchored variant", f_0016b50c, 456, 30, kSphere, 128, 6399, 1},
    {"spawner", f_0016efe4, 460, 31, kCapsule, 128, 6399, 0},
    {"spawner variant", f_0016efe4, 460, 32, kCapsule, 128, 6399, 1},
    {"type 33", f_00173078, 440, 33, kSphere, 16384, 1119, -1, false},
    {"type 34", f_001707b0, 440, 34, kCapsule, 128, 6399, 0},
    {"type 35", f_001707b0, 440, 35, kCapsule, 128, 6399, 0},
    {"type 36", f_001707b0, 440, 36, kCapsule, 128, 6399, 1},
};

// The number of states on the creature's machine (its stack is a ring through the sentinel).
int states(u32 self) {
    const u32 m = ref<Creature>(self).behaviour;
    if (!m) return -1;
    int n = 0;
    for (u32 node = ref<StateMachine>(m).next; node && node != m + offsetof(StateMachine, next) && n < 100;
         node = ref<u32>(node))
        n++;
    return n;
}

// No models are loaded here: each class logs its missing model and builds the rest. A second
// set-up (a level restart) starts over from one root state again.
TEST(CreatureClassSetUp, EachClassBuildsItsBodyFilterRigAndOneRootState) {
    camtest::ensure_environment();
    for (const Class& c : kClasses) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w;
            w.physics();
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            int faults = 0;
            auto check = [&](bool ok, const char* what) {
                if (!ok) std::printf("fault: %s\n", what), faults++;
            };
            int first_states = -1;
            for (int round = 0; round < 2; round++) {
                vcall(self, EntitySlot::Build, 0, 0, 0, sp());
                const Entity& e = ref<Entity>(self);
                const u32 body = lo32(vcall(self, EntitySlot::GetBody, 0, 0, 0, sp()));
                check(body != 0, "a collision body");
                if (body) {
                    const btCollisionShape* shape = ptr<btRigidBody>(body)->getCollisionShape();
                    check(shape && shape->getShapeType() == c.shape, "the class's shape");
                }
                check(e.collisionGroup == c.group && e.collisionMask == c.mask, "the class's filter");
                if (c.variant >= 0)
                    check(yes(vcall(self, CreatureEntitySlot::IsVariant, 0, 0, 0, sp())) == (c.variant == 1),
                          "the variant of the type");
                check((e.ragdoll != 0) == c.rig, "a rig where the class has one");
                if (e.ragdoll)
                    check(s32(ref<RagdollRig>(e.ragdoll).partCount) ==
                              s32(lo32(vcall(self, CreatureSlot::PartCount, 0, 0, 0, sp()))),
                          "as many rig parts as the class names");
                // The root state may push what it starts with; a second set-up starts over.
                const int n = states(self);
                check(n >= 1, "a root state");
                if (round == 0) first_states = n;
                check(n == first_states, "a second set-up leaves as many states as the first");
            }
            std::printf("faults=%d\n", faults);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "faults=0\n") << r.err;
    }
}

}  // namespace
