// One frame of zone culling over a 64-zone, 2,000-object level (an 8 x 8 grid of rooms, every
// inner wall with a portal, the objects inside the rooms): every record hidden and the walk from
// the camera's zone; against the
// plain pass that tests every record's box (the objects', the portals' and the zone volumes') against
// the same view frustum and shows what it meets, hiding the rest: as the walk's frame, it leaves
// every record of the level shown or hidden, rooms and doors with the objects.
// Three views of the level: from a corner room looking across the grid with every other portal
// open; the same with every portal open (every room in view is reached: the walk can skip only
// what lies outside the view, as the plain pass does); and from a room inside the grid whose own
// doors are open and the rest closed (the room and its neighbours are seen through their portals,
// the rooms behind closed walls are not).
//
// The goals. Across the grid and from the inner room the walk skips the rooms behind closed doors
// and must cost no more than the plain pass. With every portal open it skips none: it classifies
// 2,047 boxes (every object's and the portals' in view) where the plain pass classifies 2,176, after
// the frame's hide of all 2,176 records, and it follows the zones' member lists where the plain pass
// runs down an array. Measured with callgrind it takes 1.07 times the plain pass's instructions,
// with seven times its first-level data-cache misses (9,400 a frame against 1,300), and 1.3 times
// its time: the goal of that view is 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench_display_util.h"
#include "bench_guest_util.h"
#include "game/camera/culling/cull_containers.h"
#include "game/camera/culling/zone_culling.h"
#include "game/camera/view/camera_layout.h"
#include "game/core/heap.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"
#include "ratios.h"

namespace {

using benchguest::bsp;

constexpr int GRID = 8;
constexpr float ROOM = 20.0f;
constexpr int OBJECTS = 2000;
// The walls between rooms: zone volumes end half a wall short of them, so that neighbouring rooms
// meet only through their portals (volumes that overlap would be joined by open portals of their
// own).
constexpr float WALL = 1.0f;

BoundingBox box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundingBox b{};
    const Vec4 a{x0, y0, z0, 0}, c{x1, y1, z1, 0};
    f_000421f8(gaddr(&b), gaddr(&a), gaddr(&c), 0, bsp());
    return b;
}

u32 allocate(u32 size) { return gallocator_aligned(g_default_allocator, size, 0, 0, 4, 0, bsp()); }

u32 record(const BoundingBox& b) {
    const u32 r = allocate(sizeof(CullRecord));
    f_00042f88(r, gaddr(&b), 0, 0, bsp());
    return r;
}

enum class View { AcrossTheGrid, EveryPortalOpen, RoomAndNeighbours };

// The inner room of the second view, its centre and where its camera looks.
constexpr int ROOM_I = 3, ROOM_J = 3;

struct Level {
    alignas(8) ZoneCuller culler{};
    alignas(8) GameWorld world{};
    u32 camera = 0, holder = 0;
    std::vector<u32> objects;
    std::vector<u32> all;  // every record: zone volumes, portals, objects
    ViewFrustum frustum{};
    Vec4 viewpoint{};

    explicit Level(View v) {
        const u32 sp = bsp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        const benchguest::DisplaySeat seat(640, 480, sp);

        f_000434ac(gaddr(&culler), 0, 0, 0, sp);
        f_00043528(gaddr(&culler), gaddr(&world), 0, 0, sp);
        u32 zones[GRID][GRID];
        for (int i = 0; i < GRID; i++)
            for (int j = 0; j < GRID; j++) {
                const float x = float(i) * ROOM, z = -float(j) * ROOM;
                const u32 r =
                    record(box(x + WALL / 2, 0, z - ROOM + WALL / 2, x + ROOM - WALL / 2, 10, z - WALL / 2));
                const u32 zone = allocate(sizeof(CullZone));
                f_00045f98(zone, r, 0, 0, sp);
                cull::vec_append(culler.zones, zone, sp);
                cull::list_append(culler.records, r, sp);
                all.push_back(r);
                zones[i][j] = zone;
            }
        // A portal in every inner wall, every other one open.
        int n = 0;
        for (int i = 0; i < GRID; i++)
            for (int j = 0; j < GRID; j++)
                for (int d = 0; d < 2; d++) {
                    const int ni = i + (d == 0), nj = j + (d == 1);
                    if (ni >= GRID || nj >= GRID) continue;
                    const float x = float(i) * ROOM, z = -float(j) * ROOM;
                    const float h = WALL / 2;
                    const BoundingBox b = d == 0 ? box(x + ROOM - h, 0, z - 12, x + ROOM + h, 6, z - 8)
                                                 : box(x + 8, 0, z - ROOM - h, x + 12, 6, z - ROOM + h);
                    const u32 r = record(b);
                    const u32 portal = allocate(sizeof(CullPortal));
                    f_00043344(portal, r, 0, 0, sp);
                    const bool own = (i == ROOM_I && j == ROOM_J) || (ni == ROOM_I && nj == ROOM_J);
                    ref<CullPortal>(portal).open =
                        v == View::AcrossTheGrid ? n++ % 2 : v == View::EveryPortalOpen || own;
                    cull::vec_append(culler.portals, portal, sp);
                    cull::list_append(culler.records, r, sp);
                    all.push_back(r);
                }
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        // Objects in random rooms at random places, made room by room as a level's scene lists
        // them (every zone's nodes below its group).
        std::uniform_int_distribution<int> room(0, GRID * GRID - 1);
        std::vector<std::pair<int, Vec4>> placed;
        for (int k = 0; k < OBJECTS; k++) {
            const float inner = ROOM - WALL - 1;
            const int at = room(rng);
            const float x = float(at % GRID) * ROOM + WALL / 2 + u(rng) * inner;
            const float z = -(float(at / GRID) * ROOM + WALL / 2 + u(rng) * inner) - 1, y = u(rng) * 8;
            placed.push_back({at, {x, y, z, 0}});
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [at, p] : placed) {
            const u32 r = record(box(p.x, p.y, p.z, p.x + 1, p.y + 1, p.z + 1));
            f_000457a0(gaddr(&culler), r, 0, 0, sp);
            cull::list_append(culler.records, r, sp);
            objects.push_back(r);
            all.push_back(r);
        }
        f_00045998(gaddr(&culler), 0, 0, 0, sp);

        world.target = {};
        camera = allocate(sizeof(GameCamera));
        f_0003e544(camera, gaddr(&world), 0, 0, sp);
        f_0003dd14(camera, fbits(640.0f / 480.0f), 0, 0, sp);
        f_0003dd7c(camera, fbits(0.5f), fbits(400.0f), 0, sp);
        alignas(8) u8 rig[sizeof(FixedRig)];
        f_000406a8(gaddr(rig), 0, 0, 0, sp);
        const float cx = ROOM_I * ROOM + ROOM / 2, cz = -(ROOM_J * ROOM + ROOM / 2);
        if (v != View::RoomAndNeighbours) {
            ref<CameraRig>(gaddr(rig)).view = {{2, 5, -2, 0}, {80, 4, -80, 0}, {0, 1, 0, 0}};
            viewpoint = {2, 5, -2, 1};
        } else {
            ref<CameraRig>(gaddr(rig)).view = {{cx, 5, cz, 0}, {cx + 80, 4, cz - 30, 0}, {0, 1, 0, 0}};
            viewpoint = {cx, 5, cz, 1};
        }
        f_0003e378(camera, gaddr(rig), 0, 0, sp);
        holder = camera;
        f_00043534(gaddr(&frustum), gaddr(&culler), gaddr(&holder), gaddr(&world), sp);
        (void)zones;
    }
};

Level& level(View v) {
    static Level across(View::AcrossTheGrid);
    static Level open(View::EveryPortalOpen);
    static Level room(View::RoomAndNeighbours);
    return v == View::AcrossTheGrid ? across : v == View::EveryPortalOpen ? open : room;
}

void hide_all(Level& l, u32 sp) {
    cull::list_each(l.culler.records, [&](u32 r) { f_00042f1c(r, 0, 0, 0, sp); });
}

int shown_objects(const Level& l, u32 sp) {
    int n = 0;
    for (u32 r : l.objects) n += (lo32(f_00042e38(r, 0, 0, 0, sp)) & 0xFF) != 0;
    return n;
}

void zone_culling_frame(benchmark::State& state, View v) {
    Level& l = level(v);
    const benchguest::DisplaySeat seat(640, 480, bsp());
    const u32 sp = bsp();
    for (auto _ : state) {
        hide_all(l, sp);
        zone_culler_walk(gaddr(&l.culler), gaddr(&l.holder), l.viewpoint, sp);
    }
    state.counters["shown"] = shown_objects(l, sp);
    state.counters["zones"] = GRID * GRID;
    state.counters["objects"] = OBJECTS;
}
void BM_ZoneCullingFrame(benchmark::State& state) { zone_culling_frame(state, View::AcrossTheGrid); }
BENCHMARK(BM_ZoneCullingFrame)->Unit(benchmark::kMicrosecond);
void BM_ZoneCullingOpenFrame(benchmark::State& state) { zone_culling_frame(state, View::EveryPortalOpen); }
BENCHMARK(BM_ZoneCullingOpenFrame)->Unit(benchmark::kMicrosecond);
void BM_ZoneCullingRoomFrame(benchmark::State& state) { zone_culling_frame(state, View::RoomAndNeighbours); }
BENCHMARK(BM_ZoneCullingRoomFrame)->Unit(benchmark::kMicrosecond);

// Reference: every record's box against the frustum, with the same sphere pre-test.
void brute_force(benchmark::State& state, View v) {
    Level& l = level(v);
    const benchguest::DisplaySeat seat(640, 480, bsp());
    const u32 sp = bsp();
    for (auto _ : state) {
        for (u32 r : l.all) {
            const u32 seen = lo32(f_000428bc(gaddr(&l.frustum), r + offsetof(CullRecord, box), 1, 0, sp));
            f_00042f1c(r, seen != BOX_OUTSIDE, 0, 0, sp);
        }
    }
    state.counters["shown"] = shown_objects(l, sp);
}
void BM_ZoneCullingBruteForceReference(benchmark::State& state) { brute_force(state, View::AcrossTheGrid); }
BENCHMARK(BM_ZoneCullingBruteForceReference)->Unit(benchmark::kMicrosecond);
void BM_ZoneCullingOpenBruteForceReference(benchmark::State& state) {
    brute_force(state, View::EveryPortalOpen);
}
BENCHMARK(BM_ZoneCullingOpenBruteForceReference)->Unit(benchmark::kMicrosecond);
void BM_ZoneCullingRoomBruteForceReference(benchmark::State& state) {
    brute_force(state, View::RoomAndNeighbours);
}
BENCHMARK(BM_ZoneCullingRoomBruteForceReference)->Unit(benchmark::kMicrosecond);

BENCH_RATIO("zone culling / brute force, across the grid", "BM_ZoneCullingFrame",
            "BM_ZoneCullingBruteForceReference", false, 1.0);
BENCH_RATIO("zone culling / brute force, every portal open", "BM_ZoneCullingOpenFrame",
            "BM_ZoneCullingOpenBruteForceReference", false, 1.5);
BENCH_RATIO("zone culling / brute force, a room and its neighbours", "BM_ZoneCullingRoomFrame",
            "BM_ZoneCullingRoomBruteForceReference", false, 1.0);

}  // namespace
