// One frame of scene-graph work on a 1,000-node graph: animate the whole graph (a translation
// track on every node) and take getTransformTo from every node to the root; against the same
// matrix arithmetic (composites multiplied up the parent chains) in plain host code.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "game/core/heap.h"
#include "game/scene/scene_types.h"
#include "protos.h"

namespace {

u32 bench_sp() {
    // Static, so the memory outlives each call and all callers share one stack.
    static std::vector<u32> stack(65536);
    return (gaddr(stack.data()) + 4 * 65000) & ~15u;
}

// A world over 10 groups of 9 groups of 10 nodes (1,000 nodes below the world).
struct Graph {
    u32 world = 0;
    // Runs parallel to parent_index. The world is entry 0, and a parent is pushed before its
    // children, so a parent's index is always lower than its child's.
    std::vector<u32> nodes;
    std::vector<int> parent_index;  // -1 for the world
    Graph() {
        const u32 sp = bench_sp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        // Takes the object from the low word of a creation call's result and adds a reference
        // through its vtable.
        auto hold = [&](u64 r) {
            const u32 o = lo32(r);
            vcall(o, SLOT_ADDREF, 0, 0, 0, sp);
            return o;
        };
        const u32 seq = lo32(f_003654e0(0, 0, 0, 0, sp));
        f_00365210(seq, 2, 3, INTERPOLATION_LINEAR, sp);
        vcall(seq, SLOT_ADDREF, 0, 0, 0, sp);
        float a[3] = {0, 0, 0}, b[3] = {1, 2, 3};
        // The two keys run from (0, 0, 0) at time 0 to (1, 2, 3) at 1000. Linear and looping over
        // 1000, the track gives (0.25, 0.5, 0.75) at time 250 and again at 1250.
        f_00364fc4(seq, 0, 0, gaddr(a), sp);
        f_00364fc4(seq, 1, 1000, gaddr(b), sp);
        f_00364d58(seq, REPEAT_LOOP, 0, 0, sp);
        f_00364d48(seq, 1000, 0, 0, sp);
        // One controller and one key sequence serve the whole graph; only the tracks are made per
        // node.
        const u32 ctl = hold(f_0036026c(0, 0, 0, 0, sp));
        world = hold(f_0036f2d0(0, 0, 0, 0, sp));
        nodes.push_back(world);
        parent_index.push_back(-1);
        auto add = [&](u32 node, int parent) {
            const u32 track = hold(f_003604c0(0, 0, 0, 0, sp));
            f_00360598(track, seq, 0, 0, sp);
            f_00360420(track, ctl, 0, 0, sp);
            f_0036032c(track, PROPERTY_TRANSLATION, 0, 0, sp);
            f_00368b8c(node, track, 0, 0, sp);
            // The node is not pushed yet, so nodes.size() is the index it is about to get. The
            // value cycles from 0 to 60: index 6 gives 60, index 7 gives 0.
            f_0036c128(node, fbits(10.0f * float(nodes.size() % 7)), 0, fbits(1.0f), StackArgs(sp, {0}).sp);
            f_0036280c(nodes[size_t(parent)], node, 0, 0, sp);
            nodes.push_back(node);
            parent_index.push_back(parent);
        };
        // Each outer group brings 1 + 9 * (1 + 10) = 100 nodes, so ten make 1,000. The "nodes"
        // counter reports 1,001, as it includes the world.
        for (int i = 0; i < 10; i++) {
            add(hold(f_003628a4(0, 0, 0, 0, sp)), 0);
            const int gi = int(nodes.size()) - 1;
            for (int j = 0; j < 9; j++) {
                add(hold(f_003628a4(0, 0, 0, 0, sp)), gi);
                const int gj = int(nodes.size()) - 1;
                for (int k = 0; k < 10; k++) add(hold(f_003677d4(0, 0, 0, 0, sp)), gj);
            }
        }
    }
};

Graph& graph() {
    static Graph g;
    return g;
}

void BM_SceneFrameAnimateAndTransforms(benchmark::State& state) {
    Graph& g = graph();
    const u32 sp = bench_sp();
    Transform out;
    f_0036b780(gaddr(&out), 0, 0, 0, sp);
    s32 time = 0;
    for (auto _ : state) {
        // Animation comes first, so the transforms below are taken from the pose of this time.
        f_00368574(g.world, u32(time), 0, 0, sp);
        for (u32 n : g.nodes) f_00367d28(n, g.world, gaddr(&out), 0, sp);
        // Time carries on across iterations; 125 steps of 16 make 2000, two whole loops, after
        // which the poses repeat.
        time += 16;
    }
    benchmark::DoNotOptimize(out.m[12]);
    state.counters["nodes"] = double(g.nodes.size());
}
BENCHMARK(BM_SceneFrameAnimateAndTransforms)->Unit(benchmark::kMicrosecond);

// Reference: the same products in host code (each node's 16 composite floats times its parents').
void BM_SceneFrameHostMatrixReference(benchmark::State& state) {
    Graph& g = graph();
    using M = std::array<float, 16>;
    std::vector<M> composite(g.nodes.size());
    // The composites are copied once, outside the timed loop, so only the multiplication is
    // measured. The pose they hold does not change the amount of arithmetic.
    for (size_t i = 0; i < g.nodes.size(); i++) {
        Transform t;
        f_0036c398(g.nodes[i], gaddr(&t), 0, 0, bench_sp());
        for (int k = 0; k < 16; k++) composite[i][size_t(k)] = t.m[k];
    }
    M out{};
    for (auto _ : state) {
        for (size_t i = 0; i < g.nodes.size(); i++) {
            M acc{};
            acc[0] = acc[5] = acc[10] = acc[15] = 1;
            // Climbs until it reaches the world, whose parent is -1 and whose own composite is
            // left out. The world itself yields the identity, and a node at the third level takes
            // three products.
            for (int n = int(i); g.parent_index[size_t(n)] >= 0; n = g.parent_index[size_t(n)]) {
                // Matrices are column-major and the parent's composite multiplies from the left,
                // so a leaf ends as outer * inner * leaf. The separate result is needed because
                // acc is still being read while the sums are formed.
                M next{};
                const M& c = composite[size_t(n)];
                for (int col = 0; col < 4; col++)
                    for (int r = 0; r < 4; r++)
                        for (int k = 0; k < 4; k++)
                            next[size_t(4 * col + r)] += c[size_t(4 * k + r)] * acc[size_t(4 * col + k)];
                acc = next;
            }
            out = acc;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SceneFrameHostMatrixReference)->Unit(benchmark::kMicrosecond);

}  // namespace
