// The memcpy and strlen imports against direct calls of the host functions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "protos.h"

namespace {
void BM_MemcpyHost(benchmark::State& state) {
    std::vector<char> src(size_t(state.range(0)), 'a'), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    // The total is iterations times copy size, so 1,000 rounds at 256 bytes count as 256,000, and
    // the library turns that into a rate.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemcpyHost)->Arg(16)->Arg(256)->Arg(65536);

void BM_MemcpyImport(benchmark::State& state) {
    std::vector<char> src(size_t(state.range(0)), 'a'), dst(src.size());
    // Converted once ahead of the loop, so the conversion is not timed; the addresses hold because
    // neither vector is resized afterwards.
    const uint32_t d = gaddr(dst.data()), s = gaddr(src.data()), n = uint32_t(src.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(imp_memcpy(d, s, n, 0, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemcpyImport)->Arg(16)->Arg(256)->Arg(65536);

void BM_StrlenHost(benchmark::State& state) {
    std::string text(size_t(state.range(0)), 'x');
    // The pointer itself is volatile, so each iteration loads it again and the compiler cannot
    // work out one length and reuse it.
    const char* volatile p = text.c_str();
    for (auto _ : state) benchmark::DoNotOptimize(std::strlen(p));
}
BENCHMARK(BM_StrlenHost)->Arg(8)->Arg(256);

void BM_StrlenImport(benchmark::State& state) {
    std::string text(size_t(state.range(0)), 'x');
    const uint32_t p = gaddr(text.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(imp_strlen(p, 0, 0, 0, 0));
}
// The lengths match the host benchmark's, so the rows compare pairwise.
BENCHMARK(BM_StrlenImport)->Arg(8)->Arg(256);
}  // namespace
