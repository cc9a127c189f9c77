// The upgrade tree's connection search on a dense graph of 200 chosen nodes (30 links each) with
// no root, so that every search explores the whole graph; against a plain breadth-first search
// over the same named graph (a hash map from names to nodes and a hash set of visited names).
#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_guest_util.h"
#include "game/core/heap.h"
#include "game/ui_widgets/stations/upgrade_tree_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"
#include "ratios.h"

namespace {

using benchguest::bsp;

constexpr int kNodes = 200, kLinks = 30;

std::u16string name_of(int i) {
    // The names are plain ASCII, such as "tree_node_7", so copying byte by byte into 16-bit units
    // gives the right text.
    std::string s = "tree_node_" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

WString guest_text(const std::u16string& t) {
    WString s{};
    f_00348210(gaddr(&s.alloc), 0, 0, 0, bsp());
    // The text is passed as a begin and end pair that points into t, so t has to stay alive for
    // this call; a temporary from name_of() does, until the caller's full expression ends.
    f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, bsp());
    return s;
}

struct Graph {
    std::vector<std::vector<int>> links;
    alignas(8) u8 tree[UPGRADE_TREE_SIZE] = {};
    std::vector<u32> nodes;

    Graph() {
        // Has to run before the first guest_text(), and only when no heap exists yet, since
        // another benchmark in the same process may already have made one.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, bsp());  // the game's heap, as at start-up
        std::mt19937 rng(7);
        links.resize(kNodes);
        // The fixed seed gives the same links on every run. Targets are drawn with replacement, so
        // a node may link to itself or to the same node twice.
        for (int i = 0; i < kNodes; i++)
            for (int k = 0; k < kLinks; k++) links[i].push_back(int(rng() % kNodes));
        UpgradeTree& t = ref<UpgradeTree>(gaddr(tree));
        t.nodes = {0, gaddr(g_node_map_static_buckets), 1, 0, 1.0f, 2.0f, 0, 0};
        for (int i = 0; i < kNodes; i++) {
            // Zeroed memory leaves every field not set below at zero. The nodes are not freed, as
            // the graph lives until the process ends.
            const u32 n = gaddr(std::calloc(1, UPGRADE_NODE_SIZE));
            nodes.push_back(n);
            UpgradeNode& node = ref<UpgradeNode>(n);
            node.button.base.name = guest_text(name_of(i));
            node.tree = gaddr(tree);
            node.selected = 1;
            struct {
                WString key;
                SharedSlot value;
            } pair{node.button.base.name, {widgetshared::make_empty(0, bsp()), 0}};
            pair.value.ptr.obj = n;
            u32 result[3];
            f_0009403c(gaddr(result), gaddr(tree) + offsetof(UpgradeTree, nodes), gaddr(&pair), 0, bsp());
        }
        for (int i = 0; i < kNodes; i++)
            for (int j : links[i]) {
                WString d = guest_text(name_of(j));
                f_00098460(nodes[i], gaddr(&d), 0, 0, bsp());
                f_00048dc4(gaddr(&d), 0, 0, 0, bsp());
            }
    }
};

Graph& graph() {
    // Built on the first call, which both benchmarks make before their timed loops, so the setup
    // is not measured and both search the same links.
    static Graph g;
    return g;
}

void BM_UpgradeConnectionSearch(benchmark::State& state) {
    Graph& g = graph();
    for (auto _ : state) {
        // A fresh list for each search: names left over from the previous one would count as
        // already visited and cut the work short.
        StringVector visited{};
        const u64 found = f_00097858(g.nodes[0], gaddr(&visited), 0, 0, bsp());
        benchmark::DoNotOptimize(found);
        f_000927a4(gaddr(&visited), 0, 0, 0, bsp());
    }
}
BENCHMARK(BM_UpgradeConnectionSearch)->Unit(benchmark::kMicrosecond);

void BM_UpgradeConnectionPlainReference(benchmark::State& state) {
    Graph& g = graph();
    std::unordered_map<std::u16string, std::vector<std::u16string>> named;
    for (int i = 0; i < kNodes; i++)
        for (int j : g.links[i]) named[name_of(i)].push_back(name_of(j));
    // Stays empty, so found never becomes true and the loop ends only when the queue runs dry; the
    // lookup is still paid for each node.
    const std::unordered_set<std::u16string> roots;
    for (auto _ : state) {
        std::unordered_set<std::u16string> visited;
        // Holds pointers to the strings inside visited. They stay valid as the set grows, because
        // rehashing an unordered_set does not move its elements.
        std::deque<const std::u16string*> queue;
        const std::u16string start = name_of(0);
        visited.insert(start);
        queue.push_back(&*visited.find(start));
        bool found = false;
        while (!queue.empty() && !found) {
            const std::u16string& n = *queue.front();
            queue.pop_front();
            if (roots.count(n)) found = true;
            for (const std::u16string& d : named[n]) {
                // Only a name that was newly inserted is queued, so repeated links and cycles end
                // here: at most 200 names are taken from the queue, with 30 insert attempts each.
                auto [at, fresh] = visited.insert(d);
                if (fresh) queue.push_back(&*at);
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_UpgradeConnectionPlainReference)->Unit(benchmark::kMicrosecond);

BENCH_RATIO("upgrade connection search / plain breadth-first search, 200 nodes x 30 links",
            "BM_UpgradeConnectionSearch", "BM_UpgradeConnectionPlainReference", false, 2.0);

}  // namespace
