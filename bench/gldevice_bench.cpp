// Cost of a GL call through the game's GL interface: the function-table backend (kind 2), the
// state tracker (kind 3) and the caching device (kind 4) reached through the GlInterface part's
// table, against calling the host's GL ES entry point directly, all on a recording desktop
// function that only stores its arguments.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/core/heap.h"
#include "game/gldevice/gl_caching.h"
#include "game/gldevice/gl_tracker.h"
#include "gl/gl_shim.h"
#include "protos.h"

namespace {

volatile float rec_angle;
void APIENTRY record_rotate(GLfloat a, GLfloat, GLfloat, GLfloat) { rec_angle = a; }
volatile GLenum rec_cap;
void APIENTRY record_enable(GLenum cap) { rec_cap = cap; }

u32 bench_sp() {
    static std::vector<u32> stack(16384);
    return (gaddr(stack.data()) + 4 * 16000) & ~15u;
}

void install() {
    gl_reset_for_tests();
    dgl_glRotatef = record_rotate;
    dgl_glEnable = record_enable;
}

// glRotatef (four arguments: one on the stack) and glEnable (one argument).
void BM_HostEntryRotatef(benchmark::State& state) {
    install();
    const u32 sp = bench_sp();
    ref<u32>(sp) = fbits(1.0f);
    for (auto _ : state) imp_glRotatef(fbits(90.0f), 0, 0, fbits(1.0f), sp);
    gl_reset_for_tests();
}
BENCHMARK(BM_HostEntryRotatef);

void BM_HostEntryEnable(benchmark::State& state) {
    install();
    for (auto _ : state) imp_glEnable(0x0BE2, 0, 0, 0, bench_sp());
    gl_reset_for_tests();
}
BENCHMARK(BM_HostEntryEnable);

// The process-wide default allocator, installed when the start-up initialisers have not run.
u32 default_allocator() {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, bench_sp());
    return g_default_allocator;
}

template <u32 Kind>
void through_interface(benchmark::State& state, GlOp op, u32 a1, u32 a2, u32 a3, u32 a4) {
    install();
    static GlStateTracker storage;  // room for any kind
    static_assert(sizeof(GlStateTracker) >= sizeof(GlCachingDevice));
    const u32 obj = gaddr(&storage);
    if (Kind == 2)
        f_003cc37c(obj, 0, 0, 0, bench_sp());
    else if (Kind == 3)
        f_003d9518(obj, 0, 0, 0, bench_sp());
    else
        f_003dcad0(obj, default_allocator(), 0, 0, bench_sp());
    const u32 iface = obj + GL_IFACE_OFFSET;
    const u32 sp = bench_sp();
    ref<u32>(sp) = a4;
    for (auto _ : state) vcall(iface, gl_iface_slot(op), a1, a2, a3, sp);
    if (Kind == 3) f_003dbb74(obj, 0, 0, 0, bench_sp());
    if (Kind == 4) f_003ddcdc(obj, 0, 0, 0, bench_sp());
    gl_reset_for_tests();
}

void BM_Kind2Rotatef(benchmark::State& s) {
    through_interface<2>(s, GLOP_glRotatef, fbits(90.0f), 0, 0, fbits(1.0f));
}
BENCHMARK(BM_Kind2Rotatef);
void BM_Kind2Enable(benchmark::State& s) { through_interface<2>(s, GLOP_glEnable, 0x0BE2, 0, 0, 0); }
BENCHMARK(BM_Kind2Enable);
void BM_Kind3Enable(benchmark::State& s) { through_interface<3>(s, GLOP_glEnable, 0x0BE2, 0, 0, 0); }
BENCHMARK(BM_Kind3Enable);
// The caching device also reads the current matrix back after a rotation.
void BM_Kind4Rotatef(benchmark::State& s) {
    through_interface<4>(s, GLOP_glRotatef, fbits(90.0f), 0, 0, fbits(1.0f));
}
BENCHMARK(BM_Kind4Rotatef);
void BM_Kind4Enable(benchmark::State& s) { through_interface<4>(s, GLOP_glEnable, 0x0BE2, 0, 0, 0); }
BENCHMARK(BM_Kind4Enable);

}  // namespace
