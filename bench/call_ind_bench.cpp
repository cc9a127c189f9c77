// call_ind against a plain call through a function pointer.
#include <benchmark/benchmark.h>

#include "host.h"
#include "protos.h"

namespace {
// The unsigned division replacement: a small translated function reached both ways.
volatile fn_t direct = f_00035f28;

void BM_PlainIndirectCall(benchmark::State& state) {
    uint32_t x = 1000;
    for (auto _ : state) {
        uint64_t r = direct(x, 7, 0, 0, 0);
        benchmark::DoNotOptimize(r);
        x++;
    }
}
BENCHMARK(BM_PlainIndirectCall);

void BM_CallInd(benchmark::State& state) {
    uint32_t target = g_base + 0x35f28;
    uint32_t x = 1000;
    for (auto _ : state) {
        uint64_t r = call_ind(target, x, 7, 0, 0, 0);
        benchmark::DoNotOptimize(r);
        x++;
    }
}
BENCHMARK(BM_CallInd);

void BM_CallIndStub(benchmark::State& state) {
    uint32_t target = g_stub_region;  // the first import bound by the loader
    for (auto _ : state) {
        uint64_t r = call_ind(target, 0, 0, 0, 0, 0);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CallIndStub);
}  // namespace
