// GL shim costs: ETC1 decode throughput, and the per-call overhead of a converted fixed-point
// entry point (glRotatex) against calling the desktop function directly, both on a recording
// backend that only stores its arguments.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "gl/etc1.h"
#include "gl/gl_shim.h"
#include "protos.h"

namespace {

void BM_Etc1Decode(benchmark::State& state) {
    uint32_t side = uint32_t(state.range(0));
    std::vector<uint8_t> data(etc1_data_size(side, side));
    std::mt19937 rng(1);
    for (auto& b : data) b = uint8_t(rng());
    for (auto _ : state) {
        uint8_t* image = etc1_decode(data.data(), side, side);
        benchmark::DoNotOptimize(image);
        std::free(image);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);  // texels
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Etc1Decode)->Arg(64)->Arg(256)->Arg(1024);

volatile float rec_angle, rec_x, rec_y, rec_z;
void APIENTRY record_rotate(GLfloat a, GLfloat x, GLfloat y, GLfloat z) {
    rec_angle = a;
    rec_x = x;
    rec_y = y;
    rec_z = z;
}

void BM_DirectDesktopRotate(benchmark::State& state) {
    gl_reset_for_tests();
    dgl_glRotatef = record_rotate;
    float angle = 1.0f;
    for (auto _ : state) {
        dgl_glRotatef(angle, 0.0f, 0.0f, 1.0f);
        angle += 1.0f;
    }
    gl_reset_for_tests();
}
BENCHMARK(BM_DirectDesktopRotate);

void BM_FixedEntryRotatex(benchmark::State& state) {
    gl_reset_for_tests();
    dgl_glRotatef = record_rotate;
    uint32_t angle = 0x10000;
    for (auto _ : state) {
        imp_glRotatex(angle, 0, 0, 0x10000, 0);
        angle += 0x10000;
    }
    gl_reset_for_tests();
}
BENCHMARK(BM_FixedEntryRotatex);

}  // namespace
