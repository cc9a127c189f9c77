// The game world's frame and its ray queries against the physics library's own work.
//  - One world update of 500 entities, each with a box body resting on the level's floor, all in
//    the update, late-update and scene lists and all within the activation range of the target;
//    against the physics library's step of an identical world with the same step arguments. The
//    world's own share (its passes, activation range, events and the rest) is the difference; its
//    goal of at most half the step reads as a ratio of at most 1.5.
//  - The frame on which the player reaches a checkpoint: the same world update, then the stores
//    the checkpoint makes (the profile's mark with its save of the profile and the progress, the
//    slot's progress), against the frame without the checkpoint, both on real time, in a child
//    process of their own. The storing thread syncs and renames the files after the frame, waited
//    for outside the timed frame. What the frame spends at the checkpoint (its counters: world_ms,
//    profile_ms, slot_ms): for each of the three files, its document cloned and written out into
//    a temporary file just made, then handed to the storing thread (a lock and a wake-up), some
//    0.2 to 0.5 ms a file on the machine it was measured on (0.35 to 1.0 ms for the profile's two,
//    0.2 to 0.55 ms for the slot's one, as busy as the disk was), about 40% of it in the system
//    (the temporary file's creation, the read of the file it replaces); and the world update
//    after it takes some 0.1 ms more than without (its caches cold). The frame without it took
//    0.86 to 0.96 ms, the ratio 1.8 to 3.0 in 14 runs of 15 (3.3 in one, at 5.5 busy processes a
//    core).
//    The goal, at most 4: the checkpoint adds at most three world frames, some 3 ms there, under a
//    fifth of the 16.7 ms of a 60 Hz frame, which leaves the frame the time of its drawing and
//    shows the player no hitch; a store that waited for the disk on the frame (some 20 ms a file
//    there) misses it many times over.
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
#include "child_worker.h"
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
#include "save_bench_util.h"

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

// The save folder of the checkpoint's stores, made and removed by the harness's process.
char g_checkpoint_dir[] = "/tmp/cv-checkpoint-bench-XXXXXX";

// In the child (child_worker.h): the profile store over the save folder, slot 0 chosen and a game
// started in it, so that the checkpoint's stores replace files that are there; then the frames
// run on the child's main thread as the game's, whose stores the storing thread finishes. The
// mount, the store's documents and the game thread's claim cannot be taken back, and they go with
// the child.
struct CheckpointStores {
    u32 store = 0, slot = 0;
    std::string why;  // empty when ready
    CheckpointStores() {
        const u32 sp = bsp();
        if (!g_checkpoint_dir[0]) {
            why = "no save folder could be made";
            return;
        }
        const benchsave::StoreWatch watch;
        if (!benchsave::mount_save_root(g_checkpoint_dir, sp)) {
            why = "the save folder could not be mounted";
            return;
        }
        store = lo32(f_001bb50c(0, 0, 0, 0, sp));
        ProfileStore& s = ref<ProfileStore>(store);
        s.profileDocument.ptr = ps::own_document(ps::new_empty_document(sp), sp);
        f_001be4ac(store, 0, 0, 0, sp);
        ps::write_int(ps::root_of(s.profileDocument.ptr.obj, sp), profilekeys::kCurrentSlot, 0, sp);
        slot = ref<SlotEntry>(lo32(f_001b57c8(store, 0, 0, 0, sp))).ptr.obj;
        WString level{};
        ps::make_text(level, u"level1", sp);
        f_001b4870(slot, gaddr(&level), 0, 0, sp);
        ps::free_text(level, sp);
        f_001bd5cc(store, 0, 0, 0, sp);
        f_001b46a8(slot, 0, 0, 0, sp);
        if (const std::string failed = watch.failed(); !failed.empty()) {
            why = benchratio::work_failure_text("the stores before the first frame failed: " + failed);
            return;
        }
        runend::claim_game_thread();
    }
};

CheckpointStores* g_checkpoint_stores = nullptr;
FrameWorld* g_checkpoint_world = nullptr;

std::string set_up_checkpoint_frames() {
    g_checkpoint_world = new FrameWorld;
    g_checkpoint_stores = new CheckpointStores;
    return g_checkpoint_stores->why;
}

double now_s() { return benchutil::clock_seconds(CLOCK_MONOTONIC); }

// The frames that reach a checkpoint: the world update, then what SaveCheckpoint stores (the
// profile's mark with its save of the profile and the progress, then the slot's progress marked
// as stored by a checkpoint). Only the frames are timed: between two of them the storing thread
// finishes their stores, as the seconds between two checkpoints let it. Its counters: the
// milliseconds of each part of the frame.
std::string checkpoint_frames(benchmark::IterationCount n, benchutil::JobReport& report) {
    const u32 sp = bsp();
    const CheckpointStores& c = *g_checkpoint_stores;
    const benchsave::StoreWatch watch;
    double world = 0, profile = 0, progress = 0;
    for (benchmark::IterationCount i = 0; i < n; i++) {
        const double t0 = now_s();
        f_0022a20c(g_checkpoint_world->addr(), FRAME_MS, 0, 0, sp);
        const double t1 = now_s();
        f_001bd5cc(c.store, 0, 0, 0, sp);
        const double t2 = now_s();
        slotfiles::mark_checkpoint(c.slot, true, sp);
        f_001b46a8(c.slot, 0, 0, 0, sp);
        const double t3 = now_s();
        world += t1 - t0, profile += t2 - t1, progress += t3 - t2;
        if (!wait_for_handed_stores(runend::STORE_WAIT_S))
            return benchratio::work_failure_text("the stores did not finish");
    }
    report.seconds = world + profile + progress;
    const double ms = 1e3 / double(n);
    report.values = {world * ms, profile * ms, progress * ms};
    if (const std::string failed = watch.failed(); !failed.empty())
        return benchratio::work_failure_text("the checkpoint's stores failed: " + failed);
    return "";
}

// The same frames without the checkpoint, in the same child on the same world.
std::string frames_without_checkpoint(benchmark::IterationCount n, benchutil::JobReport&) {
    const u32 sp = bsp();
    for (benchmark::IterationCount i = 0; i < n; i++)
        f_0022a20c(g_checkpoint_world->addr(), FRAME_MS, 0, 0, sp);
    return "";
}

benchutil::ChildWorker& checkpoint_child() {
    static benchutil::ChildWorker worker = [] {
        // Registered before the worker is complete, so run after its destructor ended the child.
        if (!mkdtemp(g_checkpoint_dir)) g_checkpoint_dir[0] = 0;
        std::atexit([] {
            std::error_code ignored;
            if (g_checkpoint_dir[0]) std::filesystem::remove_all(g_checkpoint_dir, ignored);
        });
        return benchutil::ChildWorker(set_up_checkpoint_frames,
                                      {checkpoint_frames, frames_without_checkpoint}, false);
    }();
    return worker;
}

void BM_CheckpointFrame(benchmark::State& st) {
    benchutil::time_in_child(st, checkpoint_child(), 0, {"world_ms", "profile_ms", "slot_ms"});
}
BENCHMARK(BM_CheckpointFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrameWithoutCheckpoint(benchmark::State& st) { benchutil::time_in_child(st, checkpoint_child(), 1); }
BENCHMARK(BM_FrameWithoutCheckpoint)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCH_RATIO("the frame that reaches a checkpoint (its stores) / the same frame without it",
            "BM_CheckpointFrame/manual_time", "BM_FrameWithoutCheckpoint/manual_time", false, 4.0);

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
