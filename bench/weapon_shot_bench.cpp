// One type-51 shot into a world of 500 static bodies: the fire routine's five rays from the
// weapon's emitters through the world's ray test, each hit handed to the impact routine; against
// five direct closest-hit ray tests of the physics library on the same world and segments.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_guest_util.h"
#include "game/core/heap.h"
#include "game/player/weapons/weapon_type51.h"
#include "game/scene/scene_types.h"
#include "game/shell/physics_world_state.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"
#include "ratios.h"

namespace {

using benchguest::bsp;

constexpr int BODIES = 500;
constexpr float LENGTH = 100.0f;

uint64_t weapon_position(u32, u32, u32, u32, u32) {
    // Static because the caller receives its address and reads it after the return.
    static GuestVector p{{0, 0, 0, 0}};
    return ret(gaddr(&p));
}

u32 group(u32 sp) {
    // The caller owns the one reference taken here and has to release it or keep it.
    const u32 g = scene::allocate_object(sizeof(Group), sp);
    f_0036245c(g, 0, 0, 0, sp);
    scene::add_ref(g, sp);
    return g;
}

struct ShotWorld {
    alignas(16) PhysicsWorldState state{};
    alignas(8) GameWorld world{};
    // Every body keeps a pointer to this one shape; declared before bodies, it is destroyed after
    // them.
    btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    // Every body is struck as a ragdoll part whose rig names no entity: the impact runs to the
    // weapon's creature hook and back.
    u32 rig[2] = {};
    u8 part[100] = {};
    s32 record[3] = {1, 0, 0};
    u32 weapon = 0;
    u32 table[WeaponSlot::Count] = {};
    btVector3 from[5], to[5];

    ShotWorld() {
        const u32 sp = bsp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        f_000c4038(gaddr(&state), 0, 0, 0, sp);
        world.physicsWorld = state.world;
        // The chain behind each hit: a body's user pointer leads to record, record[1] to part, and
        // the word at byte 80 of part to rig, which stays all zero. All 500 bodies share this one
        // chain.
        ref<u32>(gaddr(part) + 80) = gaddr(rig);
        record[1] = s32(gaddr(part));
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < BODIES; i++) {
            auto b = std::make_unique<btRigidBody>(0.0f, nullptr, &shape);
            // x and y fall within -4 to 4 and z within 10 to 170, while the rays stop at z = 100,
            // so a good part of the bodies lies beyond their reach. The pose is set before the
            // body is added, since the library computes its bounding box on adding.
            b->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                             btVector3(4 * u(rng), 4 * u(rng), 10 + 80 * (u(rng) + 1))));
            b->setUserPointer(record);
            ptr<btDynamicsWorld>(state.world)->addRigidBody(b.get(), 1, -1);
            bodies.push_back(std::move(b));
        }
        ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * 135) = LENGTH;
        weapon = gaddr(std::calloc(1, sizeof(WeaponType51)));
        f_001f5e68(weapon, gaddr(&world), 51, 0, sp);
        // Copied only after f_001f5e68 has filled in the weapon's table pointer. Replacing the
        // slot in a private copy leaves the class's shared table unchanged.
        std::memcpy(table, ptr<u32>(ref<u32>(weapon)), sizeof table);
        table[EntitySlot::GetPosition] = make_stub("bench_weapon_position", weapon_position);
        ref<u32>(weapon) = gaddr(table);
        const u32 root = group(sp);
        world.sceneWorld = root;
        for (u32 k = 0; k < 5; k++) {
            const u32 node = group(sp);
            // The five emitters sit at x = -2, -1, 0, 1 and 2; the same x goes into from and to,
            // which keeps the direct rays on the emitters' lines.
            const float x = float(k) - 2.0f;
            f_0036bc00(node, fbits(x), fbits(0.0f), fbits(0.0f), sp);
            f_0036280c(root, node, 0, 0, sp);
            scene::counted_store(ref<Weapon>(weapon).emitterNodes[k], node, sp);
            // Gives back the reference from group() only once the node is stored in the weapon.
            // The root's own reference is kept, as the world goes on pointing to it.
            scene::release(node, sp);
            from[k] = btVector3(x, 0, 0);
            to[k] = btVector3(x, 0, LENGTH);
        }
    }
};

ShotWorld& shot_world() {
    static ShotWorld w;
    return w;
}

void BM_WeaponType51Shot(benchmark::State& state) {
    ShotWorld& w = shot_world();
    const u32 sp = bsp();
    for (auto _ : state) {
        // Set again before every shot, so each iteration starts from the same count however many
        // have run.
        ref<Weapon>(w.weapon).ammo = 1000;
        f_001f6344(w.weapon, 0, 0, 0, sp);
    }
}
BENCHMARK(BM_WeaponType51Shot)->Unit(benchmark::kMicrosecond);

void BM_WeaponShotDirectRayTests(benchmark::State& state) {
    ShotWorld& w = shot_world();
    auto* world = ptr<btDynamicsWorld>(w.state.world);
    for (auto _ : state) {
        for (int k = 0; k < 5; k++) {
            // Made anew for each ray, because it remembers the closest fraction so far and a
            // reused one would ignore farther hits.
            btCollisionWorld::ClosestRayResultCallback c(w.from[k], w.to[k]);
            // The bodies were added with group 1 and mask -1: 0xF937 has bit 0 set and -1 includes
            // 1024, so both filter tests pass for each of them.
            c.m_collisionFilterGroup = 1024;
            c.m_collisionFilterMask = 0xF937;
            world->rayTest(w.from[k], w.to[k], c);
            benchmark::DoNotOptimize(c.m_collisionObject);
        }
    }
}
BENCHMARK(BM_WeaponShotDirectRayTests)->Unit(benchmark::kMicrosecond);

BENCH_RATIO("type-51 shot / five direct ray tests, 500 bodies", "BM_WeaponType51Shot",
            "BM_WeaponShotDirectRayTests", false, 1.5);

}  // namespace
