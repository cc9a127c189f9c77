// The game world's frame and its ray queries against the physics library's own work.
//  - One world update of 500 entities, each with a box body resting on the level's floor, all in
//    the update, late-update and scene lists and all within the activation range of the target;
//    against the physics library's step of an identical world with the same step arguments. The
//    world's own share (its passes, activation range, events and the rest) is the difference; its
//    goal of at most half the step reads as a ratio of at most 1.5.
//  - The frame on which the player reaches a checkpoint: the same world update, then the stores
//    the checkpoint makes (the profile's mark with its save of the profile and the progress, the
//    slot's progress), against the frame without the checkpoint, both on real time (the stores
//    wait for the disk). What the storing thread finishes after the frame is waited for outside
//    the timed frame. The goal: what the checkpoint leaves on the frame (the documents cloned and
//    written out) costs at most one more such frame, a ratio of at most 2.
//  - 1,000 of the world's segment queries on the level mesh (the merged boxes of a level with a
//    grid of 400 blocks) against the library's closest-hit ray tests of the same segments.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_guest_util.h"
#include "game/core/heap.h"
#include "game/entities/entity_layout.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/gamedata/slot_files.h"
#include "game/render/file_streams.h"
#include "game/shell/physics_world_state.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "game/world/physics/world_adapter.h"
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "protos.h"
#include "ratios.h"
#include "run_end.h"

namespace {

using benchguest::bsp;

constexpr int ENTITIES = 500;
constexpr u32 FRAME_MS = 17;
constexpr u32 ENTITY_BYTES = 1024;
constexpr s32 ENTITY_GROUP = 1, ENTITY_MASK = 0xFFFF;

u64 nothing(u32, u32, u32, u32, u32) { return ret(0); }
u64 position(u32 self, u32, u32, u32, u32) {
    GuestVector& p = ref<GuestVector>(self + offsetof(Entity, targetPosition));
    body_origin(ref<Entity>(self).body.ptr.obj, gaddr(&p));
    return ret(gaddr(&p));
}

// Every slot the frame calls, the target's end query (95) among them, answers from here.
constexpr u32 TABLE_SLOTS = 128;

u32 entity_table() {
    static u32 table[TABLE_SLOTS];
    if (!table[0]) {
        const u32 none = make_stub("bench_world_nothing", nothing);
        for (u32& slot : table) slot = none;
        table[EntitySlot::GetPosition] = make_stub("bench_world_position", position);
    }
    return gaddr(table);
}

// A world on its own physics world: no lists, empty handles.
struct BenchWorld {
    alignas(16) PhysicsWorldState state{};
    GameWorld* g;
    BenchWorld() {
        const u32 sp = bsp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        f_000c4038(gaddr(&state), 0, 0, 0, sp);
        g = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
        g->flag8000Entities[0] = g->flag8000Entities[1] = gaddr(g->flag8000Entities);
        for (SharedSlot* s : {&g->saveSlot, &g->levelMode, &g->gameCamera, &g->levelDefinition, &g->target})
            world::make_empty(*s, sp);
        g->physicsWorld = state.world;
    }
    u32 addr() const { return gaddr(g); }
    btDynamicsWorld* physics() const { return ptr<btDynamicsWorld>(state.world); }
};

// The frame's world: a static floor, the target and 500 box entities on a 25 x 20 grid around it.
struct FrameWorld : BenchWorld {
    btBoxShape floor_shape{btVector3(100, 1, 100)};
    btRigidBody floor{0.0f, nullptr, &floor_shape};
    btBoxShape box{btVector3(0.4f, 0.4f, 0.4f)};
    std::vector<btRigidBody*> bodies;
    std::vector<u32> entities;

    u32 entity_with_body(float x, float z) {
        btVector3 inertia;
        box.calculateLocalInertia(1.0f, inertia);
        auto* body = new btRigidBody(1.0f, nullptr, &box, inertia);
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, 0.4f, z)));
        body->setActivationState(DISABLE_DEACTIVATION);
        physics()->addRigidBody(body, ENTITY_GROUP, ENTITY_MASK);
        bodies.push_back(body);
        const u32 e = gaddr(std::calloc(1, ENTITY_BYTES));
        Entity& en = ref<Entity>(e);
        en.vtable = entity_table();
        en.world = addr();
        en.body.ptr.obj = gaddr(static_cast<btCollisionObject*>(body));
        en.collisionGroup = ENTITY_GROUP;
        en.collisionMask = ENTITY_MASK;
        return e;
    }

    FrameWorld() {
        const u32 sp = bsp();
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
        physics()->addRigidBody(&floor, 16, -1);
        const u32 target = entity_with_body(0, -20);
        g->target.ptr.obj = target;
        g->farPlane = 100;  // the activation range is then its cap, which reaches every entity
        for (int i = 0; i < ENTITIES; i++) {
            const u32 e = entity_with_body(float(i % 25) * 1.2f - 15, float(i / 25) * 1.2f - 12);
            for (ObjectVector* list : {&g->updateEntities, &g->lateUpdateEntities, &g->sceneEntities})
                world::ptr_push(*list, e, sp);
            entities.push_back(e);
        }
        // Settle the boxes on the floor.
        for (int i = 0; i < 120; i++)
            world_step(state.world, world_k::FIXED_SUBSTEP, 1, world_k::FIXED_SUBSTEP, sp);
    }
};

void BM_WorldUpdate500EntitiesAndBodies(benchmark::State& st) {
    static FrameWorld* w = new FrameWorld;
    const u32 sp = bsp();
    for (auto _ : st) f_0022a20c(w->addr(), FRAME_MS, 0, 0, sp);
    int near = 0;
    for (u32 e : w->entities) near += (ref<Entity>(e).flags & EF_NEAR) ? 1 : 0;
    st.counters["near"] = near;
    st.counters["bodies"] = w->physics()->getNumCollisionObjects();
}
BENCHMARK(BM_WorldUpdate500EntitiesAndBodies);

// The step the world update takes, with the same arguments, on an identical world.
void BM_PhysicsStepOf500Bodies(benchmark::State& st) {
    static FrameWorld* w = new FrameWorld;
    const u32 sp = bsp();
    for (auto _ : st)
        world_step(w->state.world, float(s32(FRAME_MS)) * world_k::STEP_PER_MS, world_k::MAX_SUBSTEPS,
                   world_k::FIXED_SUBSTEP, sp);
}
BENCHMARK(BM_PhysicsStepOf500Bodies);

BENCH_RATIO("world update of 500 entities and bodies / its physics step alone (world share <= 0.5x step)",
            "BM_WorldUpdate500EntitiesAndBodies", "BM_PhysicsStepOf500Bodies", false, 1.5);

// ---- the checkpoint's frame ----

// The profile store with a save folder of its own (removed at the process's end), slot 0 chosen
// and a game started in it, so that the checkpoint's stores replace files that are there.
struct CheckpointStores {
    std::string folder;
    u32 store = 0, slot = 0;
    CheckpointStores() {
        const u32 sp = bsp();
        char dir[] = "/tmp/cv-checkpoint-bench-XXXXXX";
        if (!mkdtemp(dir)) return;
        folder = dir;
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(checkpoint_stores().folder, e);
        });
        SharedPtr backend{0, 0};
        f_003730dc(gaddr(&backend), 0, 0, 0, sp);
        WString root{}, at{};
        const std::u16string path(folder.begin(), folder.end());
        ps::make_text(root, (path + u"/").c_str(), sp);
        ps::make_text(at, u"root", sp);
        f_0035ebdc(lo32(f_0035df54(0, 0, 0, 0, sp)), gaddr(&backend), gaddr(&root), gaddr(&at), sp);
        store = lo32(f_001bb50c(0, 0, 0, 0, sp));
        ProfileStore& s = ref<ProfileStore>(store);
        s.profileDocument.ptr = ps::own_document(ps::new_empty_document(sp), sp);
        f_001be4ac(store, 0, 0, 0, sp);
        ps::write_int(ps::root_of(s.profileDocument.ptr.obj, sp), profilekeys::kCurrentSlot, 0, sp);
        slot = ref<SlotEntry>(lo32(f_001b57c8(store, 0, 0, 0, sp))).ptr.obj;
        WString level{};
        ps::make_text(level, u"level1", sp);
        f_001b4870(slot, gaddr(&level), 0, 0, sp);
        f_001bd5cc(store, 0, 0, 0, sp);
        f_001b46a8(slot, 0, 0, 0, sp);
    }
    static CheckpointStores& checkpoint_stores();
    // What SaveCheckpoint stores: the profile's mark, then the slot's progress marked as stored by
    // a checkpoint.
    void checkpoint(u32 sp) const {
        f_001bd5cc(store, 0, 0, 0, sp);
        slotfiles::mark_checkpoint(slot, true, sp);
        f_001b46a8(slot, 0, 0, 0, sp);
    }
};
CheckpointStores& CheckpointStores::checkpoint_stores() {
    static CheckpointStores* c = new CheckpointStores;
    return *c;
}

FrameWorld& checkpoint_world() {
    static FrameWorld* w = new FrameWorld;
    return *w;
}

void BM_CheckpointFrame(benchmark::State& st) {
    FrameWorld& w = checkpoint_world();
    const CheckpointStores& c = CheckpointStores::checkpoint_stores();
    if (c.folder.empty()) {
        st.SkipWithError("no save folder could be made");
        return;
    }
    const u32 sp = bsp();
    // The frames run on the game's thread, whose stores the storing thread finishes.
    runend::claim_game_thread();
    for (auto _ : st) {
        f_0022a20c(w.addr(), FRAME_MS, 0, 0, sp);
        c.checkpoint(sp);
        // The seconds between two checkpoints give the storing thread the time to finish.
        st.PauseTiming();
        if (!wait_for_handed_stores(runend::STORE_WAIT_S)) st.SkipWithError("the stores did not finish");
        st.ResumeTiming();
    }
}
BENCHMARK(BM_CheckpointFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FrameWithoutCheckpoint(benchmark::State& st) {
    FrameWorld& w = checkpoint_world();
    const u32 sp = bsp();
    for (auto _ : st) f_0022a20c(w.addr(), FRAME_MS, 0, 0, sp);
}
BENCHMARK(BM_FrameWithoutCheckpoint)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCH_RATIO("the frame that reaches a checkpoint (its stores) / the same frame without it",
            "BM_CheckpointFrame/real_time", "BM_FrameWithoutCheckpoint/real_time", false, 2.0);

// ---- ray queries on the level mesh ----

constexpr int RAYS = 1000, GRID = 20;

// The level body: the merged boxes of a floor slab, a wall and a 20 x 20 grid of blocks of
// varied heights, built as the level's static collision builds them.
struct MeshWorld : BenchWorld {
    std::vector<GuestVector> from, to;
    MeshWorld() {
        const u32 sp = bsp();
        f_001a4748(gaddr(&g->staticShape.ptr), 0, 0, 0, sp);
        auto add_box = [&](float cx, float cy, float cz, float hx, float hy, float hz) {
            GuestVector half{{hx, hy, hz, 0}};
            GuestTransform pose{};
            for (int r = 0; r < 3; r++) pose.rows[r][r] = 1;
            pose.origin[0] = cx, pose.origin[1] = cy, pose.origin[2] = cz;
            f_001a5778(gaddr(&g->staticShape.ptr), gaddr(&half), gaddr(&pose), 0, sp);
        };
        add_box(0, -0.5f, 0, 60, 0.5f, 60);
        add_box(0, 3, -60.5f, 60, 3, 0.5f);
        std::mt19937 rng(7);
        for (int i = 0; i < GRID * GRID; i++) {
            const float h = 0.5f + float(rng() % 8) * 0.5f;
            add_box(float(i % GRID) * 5 - 47.5f, h, float(i / GRID) * 5 - 47.5f, 1.2f, h, 1.2f);
        }
        f_00222c1c(addr(), 0, 0, 0, sp);
        // Segments from above down onto the level, and across it at block height.
        std::uniform_real_distribution<float> across(-55, 55), height(0.2f, 5);
        for (int i = 0; i < RAYS; i++) {
            if (i % 2 == 0) {
                const float x = across(rng), z = across(rng);
                from.push_back({{x, 20, z, 0}});
                to.push_back({{x, -5, z, 0}});
            } else {
                const float y = height(rng), z = across(rng);
                from.push_back({{-58, y, z, 0}});
                to.push_back({{58, y, across(rng), 0}});
            }
        }
    }
};

MeshWorld& mesh_world() {
    static MeshWorld* w = new MeshWorld;
    return *w;
}

void BM_WorldSegmentQueries1000(benchmark::State& st) {
    MeshWorld& w = mesh_world();
    const u32 sp = bsp();
    int hits = 0;
    for (auto _ : st) {
        hits = 0;
        for (int i = 0; i < RAYS; i++) {
            float fraction = 1;
            const u32 clear = lo32(f_0021c7d0(w.addr(), gaddr(&w.from[i]), gaddr(&w.to[i]), gaddr(&fraction),
                                              StackArgs(sp, {23, 0}).sp));
            hits += clear ? 0 : 1;
        }
        benchmark::DoNotOptimize(hits);
    }
    st.counters["hits"] = hits;
}
BENCHMARK(BM_WorldSegmentQueries1000);

void BM_HostClosestRayTests1000(benchmark::State& st) {
    MeshWorld& w = mesh_world();
    btDynamicsWorld* world = w.physics();
    int hits = 0;
    for (auto _ : st) {
        hits = 0;
        for (int i = 0; i < RAYS; i++) {
            const btVector3 a(w.from[i].v[0], w.from[i].v[1], w.from[i].v[2]);
            const btVector3 b(w.to[i].v[0], w.to[i].v[1], w.to[i].v[2]);
            btCollisionWorld::ClosestRayResultCallback cb(a, b);
            cb.m_collisionFilterGroup = 1024;
            cb.m_collisionFilterMask = 23;
            world->rayTest(a, b, cb);
            hits += cb.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    st.counters["hits"] = hits;
}
BENCHMARK(BM_HostClosestRayTests1000);

BENCH_RATIO("1,000 world segment queries on the level mesh / the library's closest-hit ray tests",
            "BM_WorldSegmentQueries1000", "BM_HostClosestRayTests1000", false, 1.3);

}  // namespace
