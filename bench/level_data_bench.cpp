// Parsing a level's data document of 5,000 elements (node descriptions with placements, name
// classification and components, waypoints, links and tree entries) into a level data set,
// beside loading the same document alone, the natural floor of any parse. Goal: the parse itself
// (the first figure less the second) takes at most 3.5 times the load.
//
// The parse makes 5.2 blocks of the game heap an element (its records, their texts, their control
// blocks and lists: 26,200 a document, where the load makes 12,500), each with the heap's debug
// records, and finds 11.5 members an element by their keys (57,400 lookups a document, each the
// key's hash and index, then the member's search in its node). Measured with callgrind, the parse's
// blocks (made and freed) take three quarters of the load's instructions and its member lookups as
// much again; the whole parse takes 3.25 times the load's instructions and 2.6 times its time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/file_load_util.h"
#include "game/core/heap.h"
#include "game/docs/types.h"
#include "game/gamedata/level_data_layout.h"
#include "host.h"
#include "protos.h"
#include "ratios.h"
#include "tools/level_docs_writer.h"

namespace {

namespace ld = leveldocs;

const std::vector<uint8_t>& level_file() {
    static const std::vector<uint8_t> file = [] {
        using namespace levelkeys;
        const ld::Component type{ld::narrow(kTypeComponents[0]), {ld::text(ld::narrow(kKindText), "")}};
        const char* sources[] = {"pickup_ammo", "door_main", "enemy_grunt", "crate_big", "rock", "lamp_post"};
        std::vector<ld::Element> elements;
        for (int i = 0; i < 5000; i++) {
            const std::string n = std::to_string(i);
            const float x = float(i % 100), z = float(i / 100);
            switch (i % 20) {
                case 0:
                case 1:
                case 2:
                case 3:
                    elements.push_back(
                        {"nav/wp_" + n, "", {ld::placement(x, 0, z, float(i % 360)), ld::waypoint("walk")}});
                    break;
                case 4:
                case 5:
                case 6:
                    elements.push_back(
                        {"nav/link_" + n, "", {ld::link("nav/wp_" + n, "nav/wp_" + std::to_string(i + 1))}});
                    break;
                case 7:
                    elements.push_back(
                        {"tasks/t" + n, "", {ld::tree_entry("t" + n, "", "root", "task_" + n, i % 2)}});
                    break;
                default:
                    elements.push_back({"scene/nodes/node_" + n,
                                        std::string(sources[i % 6]) + "_" + n,
                                        {ld::placement(x, 1, z, float(i % 90), 0, float(i % 45)),
                                         type,
                                         {ld::narrow(kPairComponent),
                                          {ld::text("text1", "on_use"), ld::text("text2", "node_" + n)}}}});
            }
        }
        return ld::data_document(elements);
    }();
    return file;
}

struct Loaded {
    alignas(8) DataDocument d{};
    Loaded() {
        const auto& file = level_file();
        u32 view[4];
        f_003529ac(gaddr(view), gaddr(file.data()), u32(file.size()), 0, g_sp0);
        f_0033b350(gaddr(&d), gaddr(view), 0, 0, g_sp0);
    }
    ~Loaded() { f_0033757c(gaddr(&d), 0, 0, 0, g_sp0); }
};

// The level start's work on a loaded document: every element of the element list parsed with the
// identity as parent placement. The number of records made.
u32 parse(LevelDataSet& set, Loaded& doc) {
    using namespace levelkeys;
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    auto key = [](const char16_t* text, WString& s) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, g_sp0);
        u32 n = 0;
        while (text[n]) n++;
        f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, g_sp0);
    };
    DocCursor root{}, level{}, body{};
    f_003367e0(gaddr(&root), gaddr(&doc.d), 0, 0, g_sp0);
    WString k1{}, k2{}, k3{};
    key(kDataRoot, k1);
    key(kDataBody, k2);
    key(kElementList, k3);
    f_0033d24c(gaddr(&level), gaddr(&root), gaddr(&k1), 0, g_sp0);
    f_0033d24c(gaddr(&body), gaddr(&level), gaddr(&k2), 0, g_sp0);
    DocValueRef list{};
    f_0033d1bc(gaddr(&list), gaddr(&body), gaddr(&k3), 0, g_sp0);
    const u32 n = lo32(f_00335950(gaddr(&list), 0, 0, 0, g_sp0));
    for (u32 i = 0; i < n; i++) {
        DocCursor element{};
        f_0033d378(gaddr(&element), gaddr(&list), gaddr(&i), 0, g_sp0);
        f_001054bc(gaddr(&set), gaddr(&element), gaddr(identity), 0, g_sp0);
    }
    for (WString* s : {&k1, &k2, &k3}) f_00048dc4(gaddr(s), 0, 0, 0, g_sp0);
    const u32 made =
        (set.descriptions.end - set.descriptions.begin + set.waypoints.end - set.waypoints.begin +
         set.links.end - set.links.begin + set.treeEntries.end - set.treeEntries.begin) /
        12;
    return made;
}

bool parse_once() {
    alignas(8) LevelDataSet set{};
    f_00103300(gaddr(&set), 0, 0, 0, g_sp0);
    Loaded doc;
    const bool ok = doc.d.loaded && parse(set, doc) == 5000;
    f_0010755c(gaddr(&set), 0, 0, 0, g_sp0);
    return ok;
}

void BM_LevelDataLoadAndParse(benchmark::State& state) {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, g_sp0);
    if (!benchutil::loading_available(parse_once)) {
        state.SkipWithError("the level data parse is not available in this build");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(parse_once());
    state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
}
BENCHMARK(BM_LevelDataLoadAndParse)->Unit(benchmark::kMillisecond);

// The reference: the same document loaded and destroyed.
void BM_LevelDataLoadOnly(benchmark::State& state) {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, g_sp0);
    for (auto _ : state) {
        Loaded doc;
        benchmark::DoNotOptimize(doc.d.loaded);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
}
BENCHMARK(BM_LevelDataLoadOnly)->Unit(benchmark::kMillisecond);

BENCH_RATIO_EXTRA("level data parse of 5,000 elements / its document's load", "BM_LevelDataLoadAndParse",
                  "BM_LevelDataLoadOnly", 3.5);

}  // namespace
