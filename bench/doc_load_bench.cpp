// Loading a data document of about 1 MiB from memory (the whole image read, every chunk hashed,
// pools set up, the keys converted) against a plain copy of the same bytes, the natural floor of
// any load.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/heap.h"
#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "host.h"
#include "protos.h"
#include "ratios.h"
#include "tools/doc_writer.h"

namespace {

namespace dw = docwriter;

// About 1 MiB: 20,000 inline structures, 2,000 map nodes of mixed values and 2,000 keys.
const std::vector<u8>& document_file() {
    static std::vector<u8> file = [] {
        dw::Writer w;
        const u16 pt = w.struct_type("Pt", {{"x", dw::S32}, {"y", dw::F64}, {"tag", dw::KEY}});
        std::vector<dw::Value> elements;
        for (int i = 0; i < 20000; i++)
            elements.push_back(w.inline_struct(pt, {dw::Writer::s32(i), dw::Writer::f64(i * 0.5),
                                                    w.key_ref("tag" + std::to_string(i % 2000))}));
        const s32 arr = w.array_node(dw::STRUCT, pt, elements);
        dw::Writer::Entries root = {{"points", dw::Writer::array(arr)}};
        for (int i = 0; i < 2000; i++) {
            const s32 n = w.map_node({{"a", dw::Writer::s32(i)},
                                      {"b", dw::Writer::f32(1.5f)},
                                      {"c", dw::Writer::bytes(std::vector<u8>(200, u8(i)))}});
            root.push_back({"n" + std::to_string(i), dw::Writer::node(n)});
        }
        w.set_root(root);
        return w.file();
    }();
    return file;
}

void BM_DocumentLoad(benchmark::State& state) {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, g_sp0);  // the global heap and default allocator
    const std::vector<u8>& file = document_file();
    alignas(8) DataDocument d{};
    for (auto _ : state) {
        u32 view[4];
        f_003529ac(gaddr(view), gaddr(file.data()), u32(file.size()), 0, g_sp0);
        f_0033b350(gaddr(&d), gaddr(view), 0, 0, g_sp0);
        if (!d.loaded) benchratio::work_failed(state, "the document did not load");
        f_0033757c(gaddr(&d), 0, 0, 0, g_sp0);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_DocumentLoad)->Unit(benchmark::kMillisecond);

void BM_DocumentBytesCopy(benchmark::State& state) {
    const std::vector<u8>& file = document_file();
    std::vector<u8> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_DocumentBytesCopy)->Unit(benchmark::kMillisecond);

}  // namespace
