// One frame of marker work for 200 hotspots in front of the camera: each hotspot's visibility
// ticker advanced by the frame, its activity test, the projection of its marker to the screen and
// the placing of its touch area, the visibility goal, then the sort of the markers by depth;
// against the same work done the plainest way over plain records: each marker's position read from
// its body, the squared distance to the player against the range, one 4 x 4 view-projection
// transform per marker, the area's two integers and its active byte, a sixteen-tap moving average
// stepped every 30 time units, and a std::sort of the same keys.
//
// The goal. The marker update makes eighteen calls a marker through the game's functions and tables
// that the plain loop has no counterpart for: the entity's per-frame step and the ticker's, the
// usable test twice and the activity test through their slots, the player and its position through
// the world and the player's slot, the projection with its two reads of the viewport size (each
// through the application and its display service's slot, a counted copy of the service taken and
// given back), the camera's matrix found again in the projection's cache and applied, the area's
// move through its slot and the visibility goal. Measured with callgrind the frame takes 1,035
// instructions a marker against the plain loop's 233 (4.4 times), and 5.5 times its time: the goal
// bounds it at 7.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "bench_display_util.h"
#include "bench_guest_util.h"
#include "game/camera/view/camera_layout.h"
#include "game/core/heap.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"
#include "ratios.h"

namespace {

using benchguest::bsp;

constexpr int HOTSPOTS = 200;
constexpr float W = 640, H = 480;

// The player's position: its body's origin.
uint64_t body_position(u32 e, u32, u32, u32, u32) {
    static GuestVector p;
    body_origin(ref<Entity>(e).body.ptr.obj, gaddr(&p));
    return ret(gaddr(&p));
}

// Touch areas of the benchmark: a move stores the centre, the getters answer it.
uint64_t area_nothing(u32 a, u32, u32, u32, u32) { return ret(a); }
uint64_t area_move(u32 a, u32 x, u32 y, u32, u32) {
    ref<CircleTouchArea>(a).x = s32(x);
    ref<CircleTouchArea>(a).y = s32(y);
    return ret(a);
}
uint64_t area_x(u32 a, u32, u32, u32, u32) { return ret(u32(ref<CircleTouchArea>(a).x)); }
uint64_t area_y(u32 a, u32, u32, u32, u32) { return ret(u32(ref<CircleTouchArea>(a).y)); }
u32 g_area_table[8];
uint64_t new_area(u32 out, u32, u32, u32, u32 sp) {
    const u32 a = gaddr(std::calloc(1, sizeof(CircleTouchArea)));
    ref<CircleTouchArea>(a) = {{gaddr(g_area_table), TOUCH_AREA_CIRCLE, 1, {}}, 0, 0, 40};
    ref<SharedPtr>(out) = {a, 0};
    (void)sp;
    return ret(out);
}

struct Scene {
    alignas(8) GameWorld world{};
    u32 camera = 0, player = 0;
    std::vector<u32> hotspots;
    std::vector<std::array<float, 4>> points;
    u32 player_table[92] = {}, hotspot_table[HOTSPOT_PRIMARY_SLOTS] = {};
    float vp[16] = {};  // column-major view-projection of the camera

    Scene() {
        const u32 sp = bsp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        const benchguest::DisplaySeat seat(s32(W), s32(H), sp);

        camera = gallocator_aligned(g_default_allocator, sizeof(GameCamera), 0, 0, 4, 0, sp);
        f_0003e544(camera, gaddr(&world), 0, 0, sp);
        f_0003dd14(camera, fbits(W / H), 0, 0, sp);
        f_0003dd7c(camera, fbits(1.0f), fbits(200.0f), 0, sp);
        alignas(8) u8 rig[sizeof(FixedRig)];
        f_000406a8(gaddr(rig), 0, 0, 0, sp);
        ref<CameraRig>(gaddr(rig)).view = {{0, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}};
        f_0003e378(camera, gaddr(rig), 0, 0, sp);
        world.gameCamera.ptr.obj = camera;

        player = gaddr(std::calloc(1, 512));
        f_0017d198(player, gaddr(&world), 1, 0, sp);
        f_0017f5f8(player, 0, 0, 0, sp);
        std::memcpy(player_table, ptr<u32>(ref<Entity>(player).vtable), sizeof player_table);
        player_table[EntitySlot::GetPosition] = make_stub("bench_position", body_position);
        ref<Entity>(player).vtable = gaddr(player_table);
        world.target.ptr.obj = player;

        g_area_table[0] = g_area_table[1] = g_area_table[2] = make_stub("bench_area_nothing", area_nothing);
        g_area_table[3] = make_stub("bench_area_move", area_move);
        g_area_table[4] = make_stub("bench_area_x", area_x);
        g_area_table[5] = make_stub("bench_area_y", area_y);
        g_area_table[6] = g_area_table[7] = g_area_table[0];
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        static u32 handler_word;
        for (int i = 0; i < HOTSPOTS; i++) {
            const u32 e = gaddr(std::calloc(1, HOTSPOT_SIZE));
            f_0012714c(e, gaddr(&world), 8, 0, sp);
            if (i == 0) {
                std::memcpy(hotspot_table, ptr<u32>(ref<Entity>(e).vtable), sizeof hotspot_table);
                hotspot_table[HotspotSlot::TouchArea] = make_stub("bench_new_area", new_area);
            }
            ref<Entity>(e).vtable = gaddr(hotspot_table);
            f_00126348(e, 0, 0, 0, sp);
            f_001278a4(e, 0, 0, 0, sp);
            HotspotEntity& h = ref<HotspotEntity>(e);
            h.handler.ptr.obj = gaddr(&handler_word);
            h.base.flags |= EF_VISIBLE;
            h.range = 100.0f;
            const float z = -5.0f - 40.0f * (u(rng) + 1.0f);
            const std::array<float, 4> p{u(rng) * -z * 0.5f, u(rng) * -z * 0.4f, z, 1.0f};
            GuestTransform t{};
            t.rows[0][0] = t.rows[1][1] = t.rows[2][2] = 1;
            t.origin[0] = p[0], t.origin[1] = p[1], t.origin[2] = p[2];
            body_set_transform(h.base.body.ptr.obj, gaddr(&t));
            hotspots.push_back(e);
            points.push_back(p);
        }
        // The reference's matrix: the camera's perspective at the origin looking along -z.
        const GameCamera& c = ref<GameCamera>(camera);
        const float f = 1.0f / std::tan(c.fieldOfView * float(M_PI) / 360.0f);
        const float n = c.nearDistance, fr = c.farDistance;
        vp[0] = f / c.aspect;
        vp[5] = f;
        vp[10] = (fr + n) / (n - fr);
        vp[11] = -1.0f;
        vp[14] = 2.0f * fr * n / (n - fr);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_HotspotMarkerFrame(benchmark::State& state) {
    Scene& s = scene();
    const benchguest::DisplaySeat seat(s32(W), s32(H), bsp());
    const u32 sp = bsp();
    std::vector<float> keys(HOTSPOTS);
    int shown = 0;
    for (auto _ : state) {
        for (u32 e : s.hotspots) f_00126bf4(e, 16, 0, 0, sp);
        for (int i = 0; i < HOTSPOTS; i++) keys[i] = ref<HotspotEntity>(s.hotspots[i]).markerDepth;
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    for (u32 e : s.hotspots) {
        const TouchAreaGroup& g = ref<TouchAreaGroup>(ref<HotspotEntity>(e).group.ptr.obj);
        shown += ref<TouchArea>(ref<SharedPtr>(g.begin).obj).active;
    }
    state.counters["shown"] = shown;
}
BENCHMARK(BM_HotspotMarkerFrame)->Unit(benchmark::kMicrosecond);

// A hotspot as the plain reference keeps it: its body (where its marker is read from), its range,
// its touch area's place and active byte, and its visibility ticker (the taps of the game's own
// ticker).
struct PlainMarker {
    u32 body = 0;
    float range = 0;
    s32 x = 0, y = 0;
    bool active = false;
    float depth = 0;
    std::vector<float> taps, ring;
    s32 pos = 0, accumulator = 0;
    float input = 0, previous = 0, current = 0;

    void advance(s32 dt) {
        accumulator += dt;
        while (accumulator > 29) {
            previous = current;
            ring[pos] = input;
            // The taps against the ring from the newest input on, wrapping once at its end.
            const s32 n = s32(ring.size());
            float sum = 0;
            for (s32 k = 0; k < n - pos; k++) sum += taps[k] * ring[pos + k];
            for (s32 k = n - pos; k < n; k++) sum += taps[k] * ring[k - (n - pos)];
            current = sum;
            pos = pos > 0 ? pos - 1 : n - 1;
            accumulator -= 30;
        }
    }
};

void BM_HotspotMarkerPlainReference(benchmark::State& state) {
    Scene& s = scene();
    std::vector<PlainMarker> markers(HOTSPOTS);
    for (int i = 0; i < HOTSPOTS; i++) {
        const HotspotEntity& h = ref<HotspotEntity>(s.hotspots[i]);
        const FixedStepTicker& t = h.visibility;
        markers[i].body = h.base.body.ptr.obj;
        markers[i].range = h.range;
        markers[i].taps.assign(ptr<float>(t.feedforward), ptr<float>(t.feedforward) + t.N);
        markers[i].ring.assign(size_t(t.N), 0.0f);
    }
    GuestVector player{};
    body_origin(ref<Entity>(s.player).body.ptr.obj, gaddr(&player));
    std::vector<float> keys(HOTSPOTS);
    for (auto _ : state) {
        for (int i = 0; i < HOTSPOTS; i++) {
            PlainMarker& m = markers[i];
            m.advance(16);
            GuestVector at{};
            body_origin(m.body, gaddr(&at));
            const float p[4] = {at.v[0], at.v[1], at.v[2], 1.0f};
            m.active = false;
            const float dx = player.v[0] - p[0], dy = player.v[1] - p[1], dz = player.v[2] - p[2];
            bool shown = false;
            if (dx * dx + dy * dy + dz * dz < m.range * m.range) {
                float v[4];
                for (int r = 0; r < 4; r++)
                    v[r] = s.vp[r] * p[0] + s.vp[4 + r] * p[1] + s.vp[8 + r] * p[2] + s.vp[12 + r] * p[3];
                const float inv = 1.0f / v[3];
                m.x = s32(W * 0.5f + v[0] * inv * W * 0.5f);
                m.y = s32(H * 0.5f - v[1] * inv * H * 0.5f);
                const float depth = v[2] + s.vp[14];
                if (depth > 0.0f) {
                    m.active = shown = true;
                    m.depth = depth;
                }
            }
            m.input = shown ? 1.0f : 0.0f;
            keys[i] = m.depth;
        }
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(markers.data());
    }
}
BENCHMARK(BM_HotspotMarkerPlainReference)->Unit(benchmark::kMicrosecond);

// The parts of the frame that the reference does not do, each alone over the same 200 hotspots,
// to read where the frame's time goes: the activity test of each marker (player position, range,
// the enabled tests), the projection of each marker through the camera, and the advance of each
// hotspot's visibility ticker by one frame.
void BM_HotspotMarkerActivityTestsAlone(benchmark::State& state) {
    Scene& s = scene();
    const benchguest::DisplaySeat seat(s32(W), s32(H), bsp());
    const u32 sp = bsp();
    std::vector<GuestTransform> marks(HOTSPOTS);
    for (int i = 0; i < HOTSPOTS; i++)
        body_transform(ref<HotspotEntity>(s.hotspots[i]).base.body.ptr.obj, gaddr(&marks[i]));
    int active = 0;
    for (auto _ : state) {
        active = 0;
        for (int i = 0; i < HOTSPOTS; i++)
            active += int(lo32(f_00127b94(s.hotspots[i], gaddr(&marks[i]), 0, 0, sp)) & 0xFF);
        benchmark::DoNotOptimize(active);
    }
    state.counters["active"] = active;
}
BENCHMARK(BM_HotspotMarkerActivityTestsAlone)->Unit(benchmark::kMicrosecond);

void BM_HotspotMarkerProjectionsAlone(benchmark::State& state) {
    Scene& s = scene();
    const benchguest::DisplaySeat seat(s32(W), s32(H), bsp());
    const u32 sp = bsp();
    std::vector<GuestVector> points(HOTSPOTS);
    for (int i = 0; i < HOTSPOTS; i++) points[i] = {{s.points[i][0], s.points[i][1], s.points[i][2], 0.0f}};
    alignas(8) float out[4];
    for (auto _ : state) {
        for (int i = 0; i < HOTSPOTS; i++) {
            f_0003d770(gaddr(out), s.camera, gaddr(&points[i]), 0, sp);
            benchmark::DoNotOptimize(out);
        }
    }
}
BENCHMARK(BM_HotspotMarkerProjectionsAlone)->Unit(benchmark::kMicrosecond);

void BM_HotspotMarkerTickersAlone(benchmark::State& state) {
    Scene& s = scene();
    const benchguest::DisplaySeat seat(s32(W), s32(H), bsp());
    const u32 sp = bsp();
    for (auto _ : state)
        for (u32 e : s.hotspots) f_00064d1c(e + offsetof(HotspotEntity, visibility), 16, 0, 0, sp);
}
BENCHMARK(BM_HotspotMarkerTickersAlone)->Unit(benchmark::kMicrosecond);

BENCH_RATIO("hotspot marker frame / the same work plainly, 200 hotspots", "BM_HotspotMarkerFrame",
            "BM_HotspotMarkerPlainReference", false, 7.0);

}  // namespace
