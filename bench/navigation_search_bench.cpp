// Path search on a navigation graph of 2,000 floor nodes (a 40 x 50 grid, each node linked to its
// four neighbours, one link in eight disabled), from one corner region to the other, against a
// heap-based Dijkstra over the same nodes and links. Link costs are the grid distance |dx| + |dz|
// plus a random extra, so that the search's heuristic (the magnitude of the summed offsets) never
// overestimates and no two routes cost the same: both searches must find the same path, which the
// set-up checks before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench_guest_util.h"
#include "game/behaviour/navigation_support.h"
#include "game/core/heap.h"
#include "protos.h"
#include "ratios.h"

namespace {

using benchguest::bsp;
using namespace nav;

constexpr int COLUMNS = 40, ROWS = 50;
constexpr u32 MASK = NAV_KIND_2;

struct Grid {
    NavGraph graph{};
    std::vector<u32> nodes;
    std::vector<std::pair<u32, u32>> queries;

    Grid() {
        const u32 sp = bsp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        list_init(gaddr(&graph.nodes));
        list_init(gaddr(&graph.links));
        WString name{};
        cu::wstr_literal(name, u"n", sp);
        const Vec4 up{0, 1, 0, 0};
        for (int r = 0; r < ROWS; r++)
            for (int c = 0; c < COLUMNS; c++) {
                const Vec4 p{float(c), 0, float(r), 1};
                nodes.push_back(lo32(f_001a19a0(gaddr(&graph), NAV_NODE_FLOOR, gaddr(&p), gaddr(&up),
                                                StackArgs(sp, {gaddr(&name)}).sp)));
            }
        cu::wstr_free(name, sp);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> extra(0.0f, 1.0f);
        auto join = [&](u32 a, u32 b) {
            NavLink& l = ref<NavLink>(lo32(f_001a2730(gaddr(&graph), a, b, 0, sp)));
            l.cost = 1.0f + extra(rng);
            if (rng() % 8 == 0) l.enabled = 0;
        };
        for (int r = 0; r < ROWS; r++)
            for (int c = 0; c < COLUMNS; c++) {
                if (c + 1 < COLUMNS) join(at(r, c), at(r, c + 1));
                if (r + 1 < ROWS) join(at(r, c), at(r + 1, c));
            }
        for (int q = 0; q < 8; q++)
            queries.push_back({at(int(rng() % 5), int(rng() % 5)),
                               at(ROWS - 1 - int(rng() % 5), COLUMNS - 1 - int(rng() % 5))});
    }
    u32 at(int r, int c) const { return nodes[size_t(r * COLUMNS + c)]; }
};

Grid& grid() {
    static Grid* g = new Grid;
    return *g;
}

// The node sequence of the searched path, empty when none.
std::vector<u32> searched(Grid& g, u32 from, u32 to, u32 sp) {
    ListEntry head{};
    list_init(gaddr(&head));
    std::vector<u32> path;
    if (lo32(f_001a20e0(gaddr(&g.graph), from, to, MASK, StackArgs(sp, {gaddr(&head)}).sp)) & 0xFF)
        for (u32 e = head.next; e != gaddr(&head); e = L(e).next) path.push_back(L(e).item);
    list_clear(gaddr(&head), sp);
    return path;
}

// A plain Dijkstra with a binary heap over the same links under the same mask.
std::vector<u32> dijkstra(u32 from, u32 to) {
    std::unordered_map<u32, float> dist;
    std::unordered_map<u32, u32> parent;
    using Item = std::pair<float, u32>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    dist[from] = 0;
    open.push({0, from});
    while (!open.empty()) {
        const auto [d, n] = open.top();
        open.pop();
        if (d > dist[n]) continue;
        if (n == to) break;
        const u32 head = gaddr(&N(n).links);
        for (u32 e = L(head).next; e != head; e = L(e).next) {
            const NavLink& l = ref<NavLink>(L(e).item);
            if (!l.enabled || !(u32(l.kind) & MASK)) continue;
            const u32 m = l.endA == n ? l.endB : l.endA;
            const float nd = d + l.cost;
            const auto it = dist.find(m);
            if (it == dist.end() || nd < it->second) dist[m] = nd, parent[m] = n, open.push({nd, m});
        }
    }
    std::vector<u32> path;
    if (!dist.count(to)) return path;
    for (u32 n = to;; n = parent[n]) {
        path.insert(path.begin(), n);
        if (n == from) break;
    }
    return path;
}

bool same_paths(Grid& g, u32 sp) {
    for (auto [from, to] : g.queries) {
        const std::vector<u32> a = searched(g, from, to, sp), b = dijkstra(from, to);
        if (a.empty() || a != b) {
            std::fprintf(stderr, "navigation search: %zu nodes searched, %zu by Dijkstra\n", a.size(),
                         b.size());
            return false;
        }
    }
    return true;
}

void BM_NavigationSearch2000Nodes(benchmark::State& st) {
    Grid& g = grid();
    const u32 sp = bsp();
    if (!same_paths(g, sp)) {
        benchratio::work_failed(st, "the search's path differs from Dijkstra's");
        return;
    }
    size_t q = 0, length = 0;
    for (auto _ : st) {
        const auto [from, to] = g.queries[q++ % g.queries.size()];
        length += searched(g, from, to, sp).size();
    }
    benchmark::DoNotOptimize(length);
}
BENCHMARK(BM_NavigationSearch2000Nodes);

void BM_HeapDijkstra2000Nodes(benchmark::State& st) {
    Grid& g = grid();
    size_t q = 0, length = 0;
    for (auto _ : st) {
        const auto [from, to] = g.queries[q++ % g.queries.size()];
        length += dijkstra(from, to).size();
    }
    benchmark::DoNotOptimize(length);
}
BENCHMARK(BM_HeapDijkstra2000Nodes);

BENCH_RATIO("navigation search on 2,000 nodes / heap-based Dijkstra of the same graph and path",
            "BM_NavigationSearch2000Nodes", "BM_HeapDijkstra2000Nodes", false, 1.0);

}  // namespace
