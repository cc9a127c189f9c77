// One 256-frame block of the partitioned convolution engine with a one-second impulse response
// (48 partitions of 1024 samples, one channel), against the same convolution done directly in
// plain host loops. Frames per second of each give the ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_guest_util.h"
#include "game/audio/engine/engine.h"
#include "game/audio/output/audio_track_bridge.h"
#include "game/core/sync_types.h"
#include "host.h"

using namespace audio;

namespace {

using benchguest::bsp;

using benchguest::alloc_aligned;
using benchguest::alloc_free;

// Each timed iteration handles 256 frames, so one 1024-sample partition spans four iterations.
constexpr s32 kL = 1024, kLength = 48000;

// A stand-in engine whose only use here is its Allocator (word 28).
void ensure_engine() {
    static std::vector<uint8_t> engine(kEngineSize, 0);
    static u32 table[5], allocator[1];
    // The stubs are made on the first call only, while the engine's allocator word and the
    // bridge's engine pointer are stored again on every call.
    if (table[3] == 0) {
        table[0] = table[1] = table[2] = table[3] = make_stub("bench_conv_alloc", alloc_aligned);
        table[4] = make_stub("bench_conv_free", alloc_free);
        allocator[0] = gaddr(table);
    }
    store32(gaddr(engine.data()) + kEngAllocator, gaddr(allocator));
    g_audio_track_bridge.engine = gaddr(engine.data());
}

// The engine record laid out as the convolution player lays it out.
struct Convolver {
    // The highest word written here is at offset 160, which ends at byte 164 of the 168.
    alignas(16) uint8_t record[168] = {};
    std::vector<s16> spectra;
    u8 switches[2] = {0, 0};
    u32 addr() { return gaddr(record); }
    void set(u32 off, u32 v) { store32(addr() + off, v); }
    Convolver() {
        // Words 124 and 128 are set before the call below, and words 0 and 48 are read back only
        // after it.
        ensure_engine();
        set(124, 1), set(128, 1);
        StackArgs st(bsp(), {u32(kLength)});
        f_002ba754(addr(), kL, 2 * kL + 2, kLength, st.sp);
        // Rounds the 2 * kL + 2 = 2050 elements of a buffer up to a multiple of 16: 2065 & ~15 =
        // 2064.
        const u32 work = load32(addr()), a = (2 * kL + 17) & ~15;
        const u32 parts = load32(addr() + 48), sub = kL / 256;
        set(4, work), set(8, work + 4 * a), set(16, work + 8 * a);
        set(20, work + 12 * a), set(24, work + 12 * a + 4 * kL);
        // The schedule follows three buffers of a four-byte elements and two of kL: 24768 + 8192 =
        // 32960 bytes into the work block.
        const u32 schedule = work + 12 * a + 8 * kL;
        set(160, schedule);
        for (u32 b = 0; b < sub; b++) {  // the work of a frame spread evenly over its blocks
            // Rounded up: 48 partitions over 4 blocks give (48 + 3) / 4 = 12 each. The next two
            // words mark the first and last block.
            ref<s32>(schedule + 12 * b) = s32((parts + sub - 1) / sub);
            ref<s32>(schedule + 12 * b + 4) = b == 0;
            ref<s32>(schedule + 12 * b + 8) = b == sub - 1;
        }
        set(32, a), set(36, 1), set(40, parts), set(56, 256), set(60, kL);
        set(64, 2 * kL), set(68, 2 * kL + 2), set(72, a), set(76, 2 * kL + 2), set(80, kL), set(84, sub);
        set(88, 2 * kL + 10);
        spectra.resize(parts * (2 * kL + 10));
        u32 seed = 7;
        // The fixed seed gives the same spectra on every run; the shift leaves 12 bits, so values
        // lie in 0 to 4095.
        for (auto& v : spectra) v = s16((seed = seed * 1664525u + 1013904223u) >> 20);
        for (u32 k = 0; k < parts; k++) spectra[k * (2 * kL + 10)] = 32767;
    }
};

void BM_ConvolutionPartitioned(benchmark::State& state) {
    Convolver conv;
    std::vector<float> in(256, 0.25f), out(256);
    ChannelRecord ri{}, ro{};
    ri.data = gaddr(in.data()), ri.stride = 256, ro.data = gaddr(out.data()), ro.stride = 256;
    std::vector<uint8_t> ctx(32768);
    for (auto _ : state) {
        // The arguments after the fourth go through the stack, so this object must live until the
        // call returns.
        StackArgs st(
            bsp(), {0, gaddr(conv.spectra.data()), 0, 0, 0, fbits(1.0f), fbits(0.0f), gaddr(conv.switches)});
        f_002bdc74(conv.addr(), gaddr(ctx.data()), gaddr(&ri), gaddr(&ro), st.sp);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 256);
    // Outside the loop, so not timed.
    f_002ca210(conv.addr(), 0, 0, 0, bsp());
}
BENCHMARK(BM_ConvolutionPartitioned);

void BM_ConvolutionDirectReference(benchmark::State& state) {
    std::vector<float> h(kLength, 0.001f), history(kLength + 256, 0.25f), out(256);
    for (auto _ : state) {
        for (u32 t = 0; t < 256; t++) {
            float sum = 0;
            // The newest sample for frame t. Reading back kLength samples stays inside history:
            // index 0 at the lowest, 48254 of 48256 at the highest.
            const float* x = history.data() + t + kLength - 1;
            // 256 * 48000 = 12,288,000 multiply-adds per iteration.
            for (s32 k = 0; k < kLength; k++) sum += h[k] * x[-k];
            out[t] = sum;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ConvolutionDirectReference);

}  // namespace
