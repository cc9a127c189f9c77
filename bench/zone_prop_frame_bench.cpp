// One frame of a level's machinery: 200 trigger zones (boxes on a 20 x 10 grid, watched as the
// player walks a loop through them, entering and leaving some every frame) and 100 physics props
// (boxes resting on and falling onto the floor), each zone and prop updated, then the physics step;
// against the bare physics step of the same world.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_guest_util.h"
#include "game/core/heap.h"
#include "game/entities/entity_layout.h"
#include "game/entities/zones/zone_layout.h"
#include "game/shell/physics_world_state.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"
#include "ratios.h"

namespace {

using benchguest::bsp;

// The counts are tied to the grids below: 200 zones fill 20 columns by 10 rows, and 100 props fill
// 10 by 10. Changing one changes how far its grid reaches along z.
constexpr int ZONES = 200, PROPS = 100;
constexpr u32 PROP_SIZE = 564, PROP_SLOTS = 98, PLACEMENT_SIZE = 344;
constexpr float STEP = 1.0f / 60;
constexpr u32 FRAME_MS = 16;

// Answers the address of one of eight static vectors used in turn, so a result stays valid until
// the eighth call after it. The callers need no storage of their own, but must not keep the
// address for long.
u64 body_position(u32 self, u32, u32, u32, u32) {
    static GuestVector where[8];
    static u32 next = 0;
    GuestVector& p = where[next++ % 8];
    // Cleared first, so an entity without a body answers the origin and not what an earlier call
    // left in the slot.
    p = {};
    if (const u32 b = ref<Entity>(self).body.ptr.obj) body_origin(b, gaddr(&p));
    return ret(gaddr(&p));
}
u64 own_body(u32 self, u32, u32, u32, u32) { return ret(ref<Entity>(self).body.ptr.obj); }

// Zeroed storage on a 16-byte boundary; it aborts on failure, so callers need no null check.
// Nothing here frees it.
void* aligned(u32 size) {
    void* p = nullptr;
    if (posix_memalign(&p, 16, size) != 0) std::abort();
    std::memset(p, 0, size);
    return p;
}

struct Frame {
    alignas(16) PhysicsWorldState state{};
    GameWorld* world = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
    u32 player = 0;
    std::vector<u32> zones, props;
    // Each zone's placement holds the address of one inner vector's eight floats, so these vectors
    // must not be resized or dropped while the zones live.
    std::vector<std::vector<float>> boxes;
    // Private copies of the vtables. Entities point straight into them, so they must keep their
    // size once an entity uses them.
    std::vector<u32> zone_table, prop_table, player_table;
    u8* zone_placement = static_cast<u8*>(aligned(PLACEMENT_SIZE * ZONES));
    u8* prop_placement = static_cast<u8*>(aligned(PLACEMENT_SIZE));
    int frame = 0;

    // Takes half extents: the floor's half height of 1 around y = -1 puts its top at 0, and a
    // crate of half height 0.5 at y = 0.5 rests on it.
    u32 box_shape(float hx, float hy, float hz) {
        const GuestVector h{{hx, hy, hz, 0}};
        return box_shape_construct(gaddr(aligned(PHYSICS_BOX_SIZE)), gaddr(&h));
    }

    Frame() {
        const u32 sp = bsp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        // Both links point back at the list head itself, which makes an empty circular list;
        // zeroed links would not.
        world->flag8000Entities[0] = world->flag8000Entities[1] = gaddr(world->flag8000Entities);
        f_000c4038(gaddr(&state), 0, 0, 0, sp);
        world->physicsWorld = state.world;
        const GuestVector gravity{{0, -10, 0, 0}};
        world_set_gravity(state.world, gaddr(&gravity));
        const u32 floor_shape = box_shape(200, 1, 200);
        const u32 floor = gaddr(aligned(PHYSICS_BODY_SIZE));
        const GuestVector none{};
        // A mass of zero makes the floor static, so gravity does not move it.
        body_construct(floor, 0.0f, 0, floor_shape, gaddr(&none), sp);
        const GuestVector down{{0, -1, 0, 1}};
        body_set_origin(floor, gaddr(&down));
        world_add_body(state.world, floor, 16, -1);

        // The player: an entity with a body that the frame moves.
        player = gaddr(std::calloc(1, 1536));
        f_0017d198(player, gaddr(world), 7, 0, sp);
        // The table is copied so that the two replaced slots affect this player alone, and not
        // other entities that share the original. It can be read only after f_0017d198 has set up
        // the entity.
        player_table.assign(ptr<u32>(ref<Entity>(player).vtable), ptr<u32>(ref<Entity>(player).vtable) + EntitySlot::Count);
        player_table[EntitySlot::GetPosition] = make_stub("bench_body_position", body_position);
        player_table[EntitySlot::GetBody] = make_stub("bench_own_body", own_body);
        ref<Entity>(player).vtable = gaddr(player_table.data());
        f_0017f5f8(player, 0, 0, 0, sp);
        world->target.ptr.obj = player;

        // Zones: type 44 (no world action), each with its own box on the grid.
        boxes.reserve(ZONES);
        for (int i = 0; i < ZONES; i++) {
            // Centres lie 4 apart, from (-40, -20) for zone 0 to (36, 16) for zone 199. The boxes
            // are 3 wide, so gaps of 1 separate them and the player is at times in no zone.
            const float x = float(i % 20) * 4 - 40, z = float(i / 20) * 4 - 20;
            boxes.push_back({x - 1.5f, -1, z - 1.5f, 0, x + 1.5f, 3, z + 1.5f, 0});
            u8* placement = zone_placement + PLACEMENT_SIZE * u32(i);
            const u32 box = gaddr(boxes.back().data());
            std::memcpy(placement + ZONE_PLACEMENT_BOX, &box, 4);
            const u32 e = gaddr(aligned(TRIGGER_ZONE_SIZE + 64));
            f_00136fe4(e, gaddr(world), 44, 0, sp);
            // Only the first zone fills the table; the later ones share it, as they are built with
            // the same type.
            if (zone_table.empty()) {
                zone_table.assign(ptr<u32>(ref<Entity>(e).vtable),
                                  ptr<u32>(ref<Entity>(e).vtable) + TRIGGER_ZONE_PRIMARY_SLOTS);
                zone_table[EntitySlot::GetPosition] = make_stub("bench_body_position", body_position);
            }
            ref<Entity>(e).vtable = gaddr(zone_table.data());
            // The vtable and placement are in place before Build is called, so the call goes
            // through the patched table.
            ref<Entity>(e).placement.ptr.obj = gaddr(placement);
            vcall(e, EntitySlot::Build, gaddr(placement), 0, 0, sp);
            zones.push_back(e);
        }

        // Props: half-metre crates on a 10 x 10 grid, every other one dropped from above.
        for (int i = 0; i < PROPS; i++) {
            const u32 e = gaddr(aligned(1536));
            f_0013520c(e, gaddr(world), 7, 0, sp);
            if (prop_table.empty()) {
                prop_table.assign(ptr<u32>(ref<Entity>(e).vtable), ptr<u32>(ref<Entity>(e).vtable) + PROP_SLOTS);
                prop_table[EntitySlot::GetPosition] = make_stub("bench_body_position", body_position);
            }
            ref<Entity>(e).vtable = gaddr(prop_table.data());
            ref<Entity>(e).placement.ptr.obj = gaddr(prop_placement);
            vcall(e, EntitySlot::Build, gaddr(prop_placement), 0, 0, sp);
            const u32 body = ref<Entity>(e).body.ptr.obj;
            if (!body) std::abort();
            const u32 shape = box_shape(0.5f, 0.5f, 0.5f);
            // The shape comes first, since the inertia for a mass of 10 is computed from it and
            // then set together with that mass.
            body_set_shape(body, shape);
            GuestVector inertia{};
            shape_local_inertia(shape, 10.0f, gaddr(&inertia));
            body_set_mass_props(body, 10.0f, gaddr(&inertia));
            // A broadphase handle means the body is already in a world; adding it again would
            // enter it twice.
            if (!collision_object_of(body)->getBroadphaseHandle())
                world_add_body(state.world, body, ref<Entity>(e).collisionGroup, ref<Entity>(e).collisionMask);
            props.push_back(e);
        }
        place_props();
    }

    void place_props() {
        // Puts the crates back at their starting places, 3 apart. Even ones rest at y = 0.5 and
        // odd ones start at 4: prop 0 goes to (-15, 0.5, -15) and prop 99 to (12, 4, 12).
        for (int i = 0; i < PROPS; i++) {
            const u32 body = ref<Entity>(props[size_t(i)]).body.ptr.obj;
            const GuestVector at{{float(i % 10) * 3 - 15, i % 2 ? 4.0f : 0.5f, float(i / 10) * 3 - 15, 1}};
            const GuestVector still{};
            body_set_origin(body, gaddr(&at));
            // Without clearing both velocities, a crate would carry its motion from before the
            // reset into the new fall.
            body_set_linear_velocity(body, gaddr(&still));
            body_set_angular_velocity(body, gaddr(&still));
            body_set_activation_state(body, 1);
        }
    }

    // The player walks a loop through the zone grid.
    void move_player() {
        // Each frame advances 0.05 radians, so a lap of the ellipse takes about 126 frames. The
        // counter is kept in the scene and runs on between benchmark runs.
        const float t = float(frame++) * 0.05f;
        const GuestVector at{{std::cos(t) * 30, 1, std::sin(t) * 15, 1}};
        body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&at));
    }
};

// Both benchmarks share this one scene, so they step the same bodies. It is never deleted, so no
// teardown runs at exit.
Frame& scene() {
    static Frame* f = new Frame;
    return *f;
}

void BM_ZonesAndPropsFrame(benchmark::State& st) {
    Frame& f = scene();
    const u32 sp = bsp();
    int frames = 0, inside = 0;
    for (auto _ : st) {
        // The crates are reset before the first frame and every 120 frames after it, about two
        // simulated seconds, so falls and landings keep recurring. The timer is paused to leave
        // the reset out.
        if (frames++ % 120 == 0) {
            st.PauseTiming();
            f.place_props();
            st.ResumeTiming();
        }
        // The player moves before the zones update, so they test this frame's position.
        f.move_player();
        for (u32 z : f.zones) vcall(z, EntitySlot::Update, FRAME_MS, 0, 0, sp);
        for (u32 p : f.props) vcall(p, EntitySlot::Update, FRAME_MS, 0, 0, sp);
        // At most one substep of the same length as the frame, so each iteration does one fixed
        // step of physics.
        world_step(f.state.world, STEP, 1, STEP, sp);
        for (u32 z : f.zones) inside += ref<TriggerZone>(z).inside;
    }
    // Zones holding the player per frame: the walk goes in and out of them.
    st.counters["zones_holding_player"] = benchmark::Counter(double(inside) / double(frames ? frames : 1));
}
BENCHMARK(BM_ZonesAndPropsFrame);

// Keeps the same step and reset rhythm as the full frame, but moves no player and updates no zone
// or prop, so the ratio shows what those add.
void BM_BareStepOfTheZonePropWorld(benchmark::State& st) {
    Frame& f = scene();
    const u32 sp = bsp();
    int frames = 0;
    for (auto _ : st) {
        if (frames++ % 120 == 0) {
            st.PauseTiming();
            f.place_props();
            st.ResumeTiming();
        }
        world_step(f.state.world, STEP, 1, STEP, sp);
    }
}
BENCHMARK(BM_BareStepOfTheZonePropWorld);

BENCH_RATIO("frame of 200 zones + 100 props with the player moving / the bare physics step of that world",
            "BM_ZonesAndPropsFrame", "BM_BareStepOfTheZonePropWorld", false, 1.5);

}  // namespace
