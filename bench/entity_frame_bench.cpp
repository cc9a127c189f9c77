// One frame of 500 entities with box bodies (built by the entity base, the entity as each body's
// motion state, the activation pass over their positions) against the physics library's bare step
// of 500 plain boxes in a world of the same make. Every 120 frames both sets are lifted back into
// the air (not timed), so the bodies stay awake and falling, landing and stacking.
#include <LinearMath/btDefaultMotionState.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_guest_util.h"
#include "game/core/heap.h"
#include "game/entities/entity_layout.h"
#include "game/shell/physics_world_state.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"
#include "ratios.h"

extern uint32_t vt_Entity[];

namespace {

using benchguest::bsp;

constexpr int ENTITIES = 500, RESET_EVERY = 120;
constexpr float STEP = 1.0f / 60, HALF = 0.4f, MASS = 1.0f;

// The drop position of box i: a 10 x 10 grid of columns five boxes high.
btVector3 drop_position(int i) {
    const int column = i % 100, level = i / 100;
    return btVector3(float(column % 10) * 1.5f - 7, 1.0f + float(level) * 1.2f, float(column / 10) * 1.5f - 7);
}

struct Physics {
    alignas(16) PhysicsWorldState state{};
    btBoxShape floor_shape{btVector3(100, 1, 100)};
    btRigidBody floor{0.0f, nullptr, &floor_shape};
    Physics() {
        f_000c4038(gaddr(&state), 0, 0, 0, bsp());
        GuestVector g{{0, -10, 0, 0}};
        world_set_gravity(state.world, gaddr(&g));
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
        ptr<btDynamicsWorld>(state.world)->addRigidBody(&floor, 16, -1);
    }
};

struct Block {
    void* p = nullptr;
    explicit Block(u32 size) {
        if (posix_memalign(&p, 16, size) != 0) p = nullptr;
    }
    ~Block() { std::free(p); }
};

// Entities of the base class built without model, each body given a box and a mass and added to
// the world as the world's spawn adds it.
// The base leaves the contact operations to the classes: these entities take theirs from the
// library's shared "no" operation, as a class that ignores its contacts does.
struct EntityScene {
    Physics physics;
    alignas(8) GameWorld world{};
    u32 table[EntitySlot::Count] = {};
    std::vector<u32> entities;
    std::vector<std::unique_ptr<Block>> shapes;
    GuestVector target{{0, 0, 0, 1}};

    EntityScene() {
        const u32 sp = bsp();
        world.flag8000Entities[0] = world.flag8000Entities[1] = gaddr(world.flag8000Entities);
        world.physicsWorld = physics.state.world;
        std::memcpy(table, vt_Entity, sizeof table);
        table[CONTACT_OP_ADDED / 4] = table[CONTACT_OP_PROCESSED / 4] = vt_Entity[EntitySlot::ContactQuery];
        for (int i = 0; i < ENTITIES; i++) {
            const u32 e = gaddr(std::calloc(1, 512));
            f_0017d198(e, gaddr(&world), 7, 0, sp);
            ref<Entity>(e).vtable = gaddr(table);
            ref<Entity>(e).flags |= EF_NO_MODEL;
            f_0017f5f8(e, 0, 0, 0, sp);
            const u32 body = ref<Entity>(e).body.ptr.obj;
            shapes.push_back(std::make_unique<Block>(PHYSICS_BOX_SIZE));
            GuestVector h{{HALF, HALF, HALF, 0}};
            const u32 shape = box_shape_construct(gaddr(shapes.back()->p), gaddr(&h));
            body_set_shape(body, shape);
            GuestVector inertia{};
            shape_local_inertia(shape, MASS, gaddr(&inertia));
            body_set_mass_props(body, MASS, gaddr(&inertia));
            world_add_body(physics.state.world, body, 1, -1);
            entities.push_back(e);
        }
        reset();
    }
    void reset() {
        for (int i = 0; i < ENTITIES; i++) {
            const u32 body = ref<Entity>(entities[i]).body.ptr.obj;
            btRigidBody* b = body_of(body);
            b->setWorldTransform(btTransform(btQuaternion::getIdentity(), drop_position(i)));
            b->setLinearVelocity(btVector3(0, 0, 0));
            b->setAngularVelocity(btVector3(0, 0, 0));
            b->activate(true);
        }
    }
    // The frame: the step (each moving body hands its pose to its entity), then the activation
    // pass: each entity's position against the target, its near flag and its body kept in.
    void frame(u32 sp) {
        world_step(physics.state.world, STEP, 1, STEP, sp);
        constexpr float range2 = 60.0f * 60.0f;
        for (const u32 e : entities) {
            const float* q = ptr<float>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)));
            const float dx = q[0] - target.v[0], dy = q[1] - target.v[1], dz = q[2] - target.v[2];
            const bool near = dx * dx + dy * dy + dz * dz < range2;
            f_00178014(e, EF_NEAR, near ? 1 : 0, 0, sp);
            f_0017cb30(e, near ? 1 : 0, 0, 0, sp);
        }
    }
};

// The same boxes as plain library bodies with the library's own motion state.
struct BareScene {
    Physics physics;
    btBoxShape shape{btVector3(HALF, HALF, HALF)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BareScene() {
        btVector3 inertia;
        shape.calculateLocalInertia(MASS, inertia);
        for (int i = 0; i < ENTITIES; i++) {
            states.push_back(std::make_unique<btDefaultMotionState>());
            bodies.push_back(std::make_unique<btRigidBody>(MASS, states.back().get(), &shape, inertia));
            ptr<btDynamicsWorld>(physics.state.world)->addRigidBody(bodies.back().get(), 1, -1);
        }
        reset();
    }
    void reset() {
        for (int i = 0; i < ENTITIES; i++) {
            btRigidBody* b = bodies[i].get();
            const btTransform t(btQuaternion::getIdentity(), drop_position(i));
            b->setWorldTransform(t);
            states[i]->setWorldTransform(t);
            b->setLinearVelocity(btVector3(0, 0, 0));
            b->setAngularVelocity(btVector3(0, 0, 0));
            b->activate(true);
        }
    }
};

void ensure_heap() {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, bsp());
}

EntityScene& entity_scene() {
    ensure_heap();
    static EntityScene* s = new EntityScene;
    return *s;
}

BareScene& bare_scene() {
    ensure_heap();
    static BareScene* s = new BareScene;
    return *s;
}

void BM_EntityFrameOf500Boxes(benchmark::State& st) {
    EntityScene& s = entity_scene();
    const u32 sp = bsp();
    s.reset();
    int frame = 0;
    for (auto _ : st) {
        if (++frame % RESET_EVERY == 0) {
            st.PauseTiming();
            s.reset();
            st.ResumeTiming();
        }
        s.frame(sp);
    }
}
BENCHMARK(BM_EntityFrameOf500Boxes)->Unit(benchmark::kMicrosecond);

void BM_BarePhysicsStepOf500Boxes(benchmark::State& st) {
    BareScene& s = bare_scene();
    const u32 sp = bsp();
    s.reset();
    int frame = 0;
    for (auto _ : st) {
        if (++frame % RESET_EVERY == 0) {
            st.PauseTiming();
            s.reset();
            st.ResumeTiming();
        }
        world_step(s.physics.state.world, STEP, 1, STEP, sp);
    }
}
BENCHMARK(BM_BarePhysicsStepOf500Boxes)->Unit(benchmark::kMicrosecond);

// The entities add at most half the step's time: the frame takes at most 1.5 steps.
BENCH_RATIO("a frame of 500 entities with box bodies / the bare physics step of 500 boxes",
            "BM_EntityFrameOf500Boxes", "BM_BarePhysicsStepOf500Boxes", false, 1.5);

}  // namespace
