// One frame of zone culling over a 64-zone, 2,000-object level (an 8 x 8 grid of rooms, every
// wall with a portal, half of them open, the camera in a corner room looking across the grid):
// every record hidden and the walk from the camera's zone; against the plain pass that tests
// every object's box against the same view frustum and shows what it meets.
#include <benchmark/benchmark.h>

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

namespace {

using benchguest::bsp;

constexpr int GRID = 8;
constexpr float ROOM = 20.0f;
constexpr int OBJECTS = 2000;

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

struct Level {
    alignas(8) ZoneCuller culler{};
    alignas(8) GameWorld world{};
    u32 camera = 0, holder = 0;
    std::vector<u32> objects;
    ViewFrustum frustum{};
    Vec4 viewpoint{};

    Level() {
        const u32 sp = bsp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        benchguest::seat_display(640, 480, sp);

        f_000434ac(gaddr(&culler), 0, 0, 0, sp);
        f_00043528(gaddr(&culler), gaddr(&world), 0, 0, sp);
        u32 zones[GRID][GRID];
        for (int i = 0; i < GRID; i++)
            for (int j = 0; j < GRID; j++) {
                const float x = float(i) * ROOM, z = -float(j) * ROOM;
                const u32 r = record(box(x, 0, z - ROOM, x + ROOM, 10, z));
                const u32 zone = allocate(sizeof(CullZone));
                f_00045f98(zone, r, 0, 0, sp);
                cull::vec_append(culler.zones, zone, sp);
                cull::list_append(culler.records, r, sp);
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
                    const BoundingBox b = d == 0 ? box(x + ROOM - 0.1f, 0, z - 12, x + ROOM + 0.1f, 6, z - 8)
                                                 : box(x + 8, 0, z - ROOM - 0.1f, x + 12, 6, z - ROOM + 0.1f);
                    const u32 r = record(b);
                    const u32 portal = allocate(sizeof(CullPortal));
                    f_00043344(portal, r, 0, 0, sp);
                    ref<CullPortal>(portal).open = n++ % 2;
                    cull::vec_append(culler.portals, portal, sp);
                    cull::list_append(culler.records, r, sp);
                }
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int k = 0; k < OBJECTS; k++) {
            const float x = u(rng) * GRID * ROOM, z = -u(rng) * GRID * ROOM, y = u(rng) * 8;
            const u32 r = record(box(x, y, z, x + 1, y + 1, z + 1));
            f_000457a0(gaddr(&culler), r, 0, 0, sp);
            cull::list_append(culler.records, r, sp);
            objects.push_back(r);
        }
        f_00045998(gaddr(&culler), 0, 0, 0, sp);

        world.target = {};
        camera = allocate(sizeof(GameCamera));
        f_0003e544(camera, gaddr(&world), 0, 0, sp);
        f_0003dd14(camera, fbits(640.0f / 480.0f), 0, 0, sp);
        f_0003dd7c(camera, fbits(0.5f), fbits(400.0f), 0, sp);
        alignas(8) u8 rig[sizeof(FixedRig)];
        f_000406a8(gaddr(rig), 0, 0, 0, sp);
        ref<CameraRig>(gaddr(rig)).view = {{2, 5, -2, 0}, {80, 4, -80, 0}, {0, 1, 0, 0}};
        f_0003e378(camera, gaddr(rig), 0, 0, sp);
        holder = camera;
        viewpoint = {2, 5, -2, 1};
        f_00043534(gaddr(&frustum), gaddr(&culler), gaddr(&holder), gaddr(&world), sp);
        (void)zones;
    }
};

Level& level() {
    static Level l;
    return l;
}

void hide_all(Level& l, u32 sp) {
    cull::list_each(l.culler.records, [&](u32 r) { f_00042f1c(r, 0, 0, 0, sp); });
}

int shown_objects(const Level& l, u32 sp) {
    int n = 0;
    for (u32 r : l.objects) n += (lo32(f_00042e38(r, 0, 0, 0, sp)) & 0xFF) != 0;
    return n;
}

void BM_ZoneCullingFrame(benchmark::State& state) {
    Level& l = level();
    const u32 sp = bsp();
    for (auto _ : state) {
        hide_all(l, sp);
        zone_culler_walk(gaddr(&l.culler), gaddr(&l.holder), l.viewpoint, sp);
    }
    state.counters["shown"] = shown_objects(l, sp);
    state.counters["zones"] = GRID * GRID;
    state.counters["objects"] = OBJECTS;
}
BENCHMARK(BM_ZoneCullingFrame)->Unit(benchmark::kMicrosecond);

// Reference: every object's box against the frustum, with the same sphere pre-test.
void BM_ZoneCullingBruteForceReference(benchmark::State& state) {
    Level& l = level();
    const u32 sp = bsp();
    for (auto _ : state) {
        for (u32 r : l.objects) {
            const u32 seen = lo32(f_000428bc(gaddr(&l.frustum), r + offsetof(CullRecord, box), 1, 0, sp));
            f_00042f1c(r, seen != BOX_OUTSIDE, 0, 0, sp);
        }
    }
    state.counters["shown"] = shown_objects(l, sp);
}
BENCHMARK(BM_ZoneCullingBruteForceReference)->Unit(benchmark::kMicrosecond);

}  // namespace
