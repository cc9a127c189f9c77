// One frame of 100 creatures of five classes in one world: each creature's base update (entity
// time step, state value, per-frame hook, the voice request of the frame, the reaction clocks),
// its behaviour machine's update with the creature's root state on top, and its rig of ten capsules
// following the model's nodes; against the physics library's step of the same world (each
// creature's upright capsule body standing on the floor, and the rigs' kinematic bodies).
#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_guest_util.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/camera/animation_layout.h"
#include "game/core/heap.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/scene/scene_types.h"
#include "game/shell/physics_world_state.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"
#include "ratios.h"
#include "rig_scene_util.h"

namespace {

using benchguest::bsp;

constexpr int CREATURES = 100, BODIES = 10;
constexpr float STEP = 1.0f / 60;
constexpr u32 FRAME_MS = 16;

struct Class {
    fn_t ctor;
    u32 bytes, type;
};
// Guarded, exploding, anchored, spawner and type-34 creatures, twenty of each.
const Class kClasses[] = {
    {f_00166db8, 536, 25}, {f_00168908, 440, 27}, {f_0016b50c, 456, 29},
    {f_0016efe4, 460, 31}, {f_001707b0, 440, 34},
};

struct Scene {
    alignas(16) PhysicsWorldState state{};
    alignas(8) GameWorld world{};
    std::vector<u32> creatures, rigs;
    std::vector<ModelHolder> holders = std::vector<ModelHolder>(CREATURES);
    btBoxShape floor_shape{btVector3(200, 1, 200)};
    btRigidBody floor{0.0f, nullptr, &floor_shape};
    btCapsuleShape capsule_shape{0.4f, 1.0f};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    Scene() {
        const u32 sp = bsp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        f_000c4038(gaddr(&state), 0, 0, 0, sp);
        world.physicsWorld = state.world;
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
        ptr<btDynamicsWorld>(state.world)->addRigidBody(&floor, 16, -1);
        for (int i = 0; i < CREATURES; i++) {
            const Class& k = kClasses[i % 5];
            const u32 c = lo32(f_0027e8e8(k.bytes, 0, 0, 0, sp));
            k.ctor(c, gaddr(&world), k.type, 0, sp);
            // The root state every creature keeps from its construction, on its machine.
            const u32 root = lo32(f_0016c818(c, 0, 0, 0, sp));
            if (root) f_00161224(ref<Creature>(c).behaviour, root, 0, 0, sp);
            const u32 model_root = lo32(f_003628a4(0, 0, 0, 0, sp));
            holders[i].node = model_root;
            ref<Entity>(c).model.ptr.obj = gaddr(&holders[i]);
            const u32 rig = benchrig::capsule_rig(c, model_root, BODIES, float(i % 10) * 3, float(i / 10) * 3,
                                                  state.world);
            ref<Entity>(c).ragdoll = rig;
            // The creature's own body: an upright capsule standing on the floor, as its set-up
            // gives it (the physics library's body, beside the entity).
            auto body = std::make_unique<btRigidBody>(1.0f, nullptr, &capsule_shape, btVector3(0, 0, 0));
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                                btVector3(float(i % 10) * 3, 1.3f, float(i / 10) * 3)));
            body->setAngularFactor(btVector3(0, 0, 0));
            body->setActivationState(DISABLE_DEACTIVATION);
            ptr<btDynamicsWorld>(state.world)
                ->addRigidBody(body.get(), CREATURE_BODY_GROUP, CREATURE_BODY_MASK);
            bodies.push_back(std::move(body));
            creatures.push_back(c);
            rigs.push_back(rig);
        }
    }
};

Scene& scene() {
    static Scene* s = new Scene;
    return *s;
}

void BM_CreatureFrameOf100(benchmark::State& st) {
    Scene& s = scene();
    const u32 sp = bsp();
    u32 frame = 0;
    for (auto _ : st) {
        frame++;
        for (int i = 0; i < CREATURES; i++) {
            const u32 c = s.creatures[i];
            // A voice request every half second, spread over the creatures.
            if ((frame + u32(i)) % 30 == 0) f_0016c82c(c, VOICE_01, 0, 0, sp);
            f_0016e8b8(c, FRAME_MS, 0, 0, sp);
            f_0016c7d0(c, FRAME_MS, 0, 0, sp);
            f_0016c9a8(c, 0, 0, 0, sp);
            f_0011426c(s.rigs[i], 0, 0, 0, sp);
        }
    }
}
BENCHMARK(BM_CreatureFrameOf100);

void BM_PhysicsStepOfTheCreaturesWorld(benchmark::State& st) {
    Scene& s = scene();
    const u32 sp = bsp();
    for (auto _ : st) world_step(s.state.world, STEP, 1, STEP, sp);
}
BENCHMARK(BM_PhysicsStepOfTheCreaturesWorld);

BENCH_RATIO(
    "per-frame update of 100 creatures (behaviour, voices, rigs following) / the physics step of the "
    "same world",
    "BM_CreatureFrameOf100", "BM_PhysicsStepOfTheCreaturesWorld", false, 1.0);

}  // namespace
