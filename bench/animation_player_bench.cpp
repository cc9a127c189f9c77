// One frame of 200 animation players cross-fading between two blended clips on copies of a
// 30-bone skinned model (the model writer's), against the M3G animate call alone on the same
// copies (every bone's own track sampled and applied). The goal: the players add at most 1.0x the
// animate calls' own time; the combined benchmark reports both times per frame and that ratio.
// The players' blending takes a temporary block from the default allocator for every bone of
// every clip (the scene engine's named-set application), and the game's heap reads the process
// clock on every allocation: the same comparison is also run with a plain host heap as the default
// allocator, on a second scene built entirely under it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench_guest_util.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/ordered_tables.h"
#include "game/core/heap.h"
#include "game/scene/m3g_loader.h"
#include "protos.h"
#include "tools/animated_model_writer.h"

namespace {

using benchguest::bsp;

// A default allocator over the host heap: allocate, aligned allocate, free.
uint64_t host_nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
uint64_t host_allocate(u32, u32 size, u32, u32, u32) {
    void* p = std::calloc(1, size ? size : 1);
    return ret(gaddr(p));
}
uint64_t host_free(u32, u32 block, u32, u32, u32) {
    std::free(ptr<void>(block));
    return ret(0);
}
u32 host_allocator() {
    static u32 table[5];
    static u32 object[2];
    if (!object[0]) {
        table[0] = table[1] = make_stub("bench_host_nothing", host_nothing);
        table[2] = make_stub("bench_host_allocate", host_allocate);
        table[3] = make_stub("bench_host_aligned", benchguest::alloc_aligned);
        table[4] = make_stub("bench_host_free", host_free);
        object[0] = gaddr(table);
    }
    return gaddr(object);
}

// The default allocator is the host heap while this lives. The scene engine frees what it took
// from the default allocator through the game's heap (the two are one in the game), so nothing
// made under it may be freed: the host-heap scene, its model included, is never destroyed.
struct HostHeap {
    u32 saved;
    explicit HostHeap(bool on) : saved(g_default_allocator) {
        if (on) g_default_allocator = host_allocator();
    }
    ~HostHeap() { g_default_allocator = saved; }
};

constexpr int kPlayers = 200;
constexpr int kBones = 30;
constexpr s32 kFrame = 33;  // time units of one frame

u32 text(std::u16string& keep, const std::u16string& t, WString& w) {
    keep = t;
    f_00348210(gaddr(&w.alloc), 0, 0, 0, bsp());
    f_0003dbb0(gaddr(&w), gaddr(keep.data()), gaddr(keep.data() + keep.size()), 0, bsp());
    return gaddr(&w);
}

// The models, their players and a blended definition of two looping clips, built once.
struct Scene {
    std::vector<u32> models;
    std::vector<u32> players;
    SharedPtr definition{0, 0};
    std::u16string walk_keep, run_keep;
    WString walk{}, run{};
    bool on_walk = true;
    s32 time = 0;
    bool host_heap;

    explicit Scene(bool host) : host_heap(host) {
        const u32 sp = bsp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        f_00357a58(0, 0, 0, 0, sp);
        HostHeap heap(host_heap);
        animmodel::Options o;
        o.bones = kBones;
        const std::vector<uint8_t> bytes = animmodel::write(o);
        const u32 root = read_model(bytes);
        make_definition();
        text(walk_keep, u"walk", walk);
        text(run_keep, u"run", run);
        for (int i = 0; i < kPlayers; i++) {
            const u32 copy = lo32(f_00368efc(root, 0, 0, 0, sp));
            scene::add_ref(copy, sp);
            models.push_back(copy);
            const u32 p = scene::allocate_object(sizeof(AnimationPlayer), sp);
            f_0005236c(p, 0, 0, 0, sp);
            u32 r = copy;
            f_00053284(p, gaddr(&r), gaddr(&definition), 0, sp);
            f_00054594(p, gaddr(&walk), 0, 0, sp);
            f_00053d3c(p, u32(17 * i % 1000), 0, 0, sp);  // spread over the clip
            players.push_back(p);
        }
        // The model stays with the host-heap scene: its release would free host blocks through the
        // game's heap.
        if (!host_heap) scene::release(root, sp);
    }

    static u32 read_model(const std::vector<uint8_t>& bytes) {
        const u32 sp = bsp();
        M3gLoader loader{};
        f_00324a6c(gaddr(&loader), 0, 0, 0, sp);
        u32 view[4] = {};
        f_003529ac(gaddr(view), gaddr(bytes.data()), u32(bytes.size()), 0, sp);
        SharedPtr stream{gaddr(view), 0};
        WString directory{};
        f_00348210(gaddr(&directory.alloc), 0, 0, 0, sp);
        f_0003dbb0(gaddr(&directory), 0, 0, 0, sp);
        WordVector roots{};
        f_0032aed4(gaddr(&roots), gaddr(&loader), gaddr(&stream), gaddr(&directory), StackArgs(sp, {1}).sp);
        const u32 root = roots.begin != roots.end ? ref<u32>(roots.begin) : 0;
        scene::add_ref(root, sp);
        for (u32 at = roots.begin; at != roots.end; at += 4) scene::release(ref<u32>(at), sp);
        f_00048dc4(gaddr(&directory), 0, 0, 0, sp);
        f_003659bc(gaddr(&loader), 0, 0, 0, sp);
        return root;
    }

    // A blended definition with the clips "walk" and "run" (frames 0 to 90, looping, fading over
    // 300 time units), keyed into the blend node's sets as the model writer names them.
    void make_definition() {
        const u32 sp = bsp();
        const u32 d = scene::allocate_object(sizeof(AnimationDefinition), sp);
        AnimationDefinition& def = ref<AnimationDefinition>(d);
        def.vtable = gaddr(vt_AnimationDefinition);
        def.blended = 1;
        def.nodeNames = {0, 0, 0, 0};
        otab::init(def.clips);
        for (const char16_t* name : {u"walk", u"run"}) {
            std::u16string keep, key_keep;
            WString n{}, key{};
            text(keep, name, n);
            text(key_keep, std::u16string(u"blend_") + name, key);
            const u32 c = scene::allocate_object(sizeof(ClipDefinition), sp);
            ClipDefinition& clip = ref<ClipDefinition>(c);
            clip = {};
            clip.startFrame = 0;
            clip.endFrame = 90;
            clip.loop = 1;
            clip.blendLength = 300;
            clip.cutIn = 0;
            f_00357f04(gaddr(&clip.blendKey), gaddr(&key), 0, 0, sp);
            const u32 node = otab::insert_name(def.clips, gaddr(&n), sp);
            ref<otab::NameNode>(node).value.ptr = cu::shared_owning(c, gaddr(vt_ClipDefinitionBlock), sp);
            f_00048dc4(gaddr(&n), 0, 0, 0, sp);
            f_00048dc4(gaddr(&key), 0, 0, 0, sp);
        }
        definition = cu::shared_plain(d, sp);
    }

    // One frame of every player; every second the players switch clips and fade.
    void players_frame() {
        const u32 sp = bsp();
        HostHeap heap(host_heap);
        time += kFrame;
        if (time % 990 < kFrame) {
            on_walk = !on_walk;
            for (u32 p : players) f_00054594(p, gaddr(on_walk ? &walk : &run), 0, 0, sp);
        }
        for (u32 p : players) f_00053d3c(p, u32(kFrame), 0, 0, sp);
    }
    // The animate call alone on every copy.
    void animate_frame() {
        const u32 sp = bsp();
        HostHeap heap(host_heap);
        time += kFrame;
        for (u32 m : models) f_00368574(m, u32(time % 3000), 0, 0, sp);
    }
};

Scene& scene_once() {
    static Scene* s = new Scene(false);
    return *s;
}
// Built after the first scene, whose construction makes the process-wide name table with the
// game's heap and enters the blend keys in it.
Scene& host_heap_scene_once() {
    scene_once();
    static Scene* s = new Scene(true);
    return *s;
}

void BM_AnimationPlayersCrossFading(benchmark::State& state) {
    Scene& s = scene_once();
    for (auto _ : state) s.players_frame();
    state.counters["players"] = kPlayers;
}
BENCHMARK(BM_AnimationPlayersCrossFading)->Unit(benchmark::kMicrosecond);

void BM_AnimateCallsAlone(benchmark::State& state) {
    Scene& s = scene_once();
    for (auto _ : state) s.animate_frame();
    state.counters["models"] = kPlayers;
}
BENCHMARK(BM_AnimateCallsAlone)->Unit(benchmark::kMicrosecond);

// Both in one run, frame for frame: the microseconds of each and what the players add over the
// animate calls' own time (the goal: at most 1.0).
void players_against_animate(benchmark::State& state, Scene& s) {
    using Clock = std::chrono::steady_clock;
    double players = 0, animate = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.players_frame();
        const auto t1 = Clock::now();
        s.animate_frame();
        const auto t2 = Clock::now();
        players += std::chrono::duration<double, std::micro>(t1 - t0).count();
        animate += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["players_us_per_frame"] = players / n;
    state.counters["animate_us_per_frame"] = animate / n;
    state.counters["added_over_animate"] = animate > 0 ? (players - animate) / animate : 0;
}
void BM_AnimationPlayersAgainstAnimate(benchmark::State& state) {
    players_against_animate(state, scene_once());
}
BENCHMARK(BM_AnimationPlayersAgainstAnimate)->Unit(benchmark::kMicrosecond);
void BM_AnimationPlayersAgainstAnimateHostHeap(benchmark::State& state) {
    players_against_animate(state, host_heap_scene_once());
}
BENCHMARK(BM_AnimationPlayersAgainstAnimateHostHeap)->Unit(benchmark::kMicrosecond);

}  // namespace
