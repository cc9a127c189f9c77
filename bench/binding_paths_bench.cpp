// Looking up registered binding paths: the binding menu's path map (the item map that answers a
// path) beside a std::map of the same 1,000 paths. Each iteration finds every path once, in a
// shuffled order; the goal is the path map at no more than 1.0x the std::map's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_guest_util.h"
#include "game/core/heap.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "protos.h"
#include "ratios.h"

namespace {

using benchguest::bsp;

constexpr int kPaths = 1000;

// Paths like the registrations make: a few folders deep, shared prefixes.
std::vector<std::u16string> make_paths() {
    const char16_t* folders[] = {u"Render", u"Audio",  u"Game",  u"Tracker",
                                 u"Log",    u"Player", u"World", u"UI"};
    std::vector<std::u16string> paths;
    for (int i = 0; i < kPaths; i++) {
        std::u16string p = folders[i % 8];
        p += u"/";
        p += folders[(i / 8) % 8];
        p += u"/setting";
        for (char c : std::to_string(i)) p += char16_t(c);
        paths.push_back(p);
    }
    return paths;
}

struct Paths {
    std::vector<std::u16string> texts = make_paths();
    std::vector<u32> order;
    Paths() {
        for (int i = 0; i < kPaths; i++) order.push_back(u32(i));
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    }
};

void BM_PathMapLookup(benchmark::State& state) {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, bsp());
    static u32 shared[2] = {0, 0xFFFFFFFFu};
    PathMap map{0, gaddr(shared), 1, 0, {1.0f, 2.0f, 0}, 0};
    Paths p;
    std::vector<WString> keys(kPaths);
    for (int i = 0; i < kPaths; i++) {
        wstring_from(keys[size_t(i)], p.texts[size_t(i)], bsp());
        f_00311874(gaddr(&map), gaddr(&keys[size_t(i)]), 0, 0, bsp());
    }
    u32 found[2];
    for (auto _ : state) {
        for (u32 i : p.order) {
            f_0030fd5c(gaddr(found), gaddr(&map), gaddr(&keys[i]), 0, bsp());
            benchmark::DoNotOptimize(found[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
    for (WString& k : keys) wstring_free(k, bsp());
    f_0030f1a4(gaddr(&map), 0, 0, 0, bsp());
}

void BM_StdMapLookup(benchmark::State& state) {
    Paths p;
    std::map<std::u16string, u32> map;
    for (int i = 0; i < kPaths; i++) map[p.texts[size_t(i)]] = u32(i + 1);
    for (auto _ : state) {
        for (u32 i : p.order) benchmark::DoNotOptimize(map.find(p.texts[i]));
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}

}  // namespace

BENCHMARK(BM_PathMapLookup);
BENCHMARK(BM_StdMapLookup);

BENCH_RATIO("lookup of 1,000 registered binding paths: path map / std::map", "BM_PathMapLookup",
            "BM_StdMapLookup", false, 1.0);
