// The output device's process operation on one 256-frame stereo block, at the device rate (16-bit
// packing only) and converted from 48 kHz to 44.1 kHz with the anti-alias low-pass. The reference
// is linear interpolation and 16-bit packing in plain host loops. The real-time factor is the
// block's duration at 48 kHz over the time it takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_guest_util.h"
#include "game/audio/output/output_device.h"
#include "host.h"
#include "protos.h"

using namespace audio;

namespace {

using benchguest::bsp;

// Times the output device's process call on guest memory laid out by hand, and a plain host
// resampler as the measure for it. A Setup zeroes the context and the device, fills in the
// device's fields and then makes its one preparing call; each block() renews the context's
// pointers and the input samples before the process call. run() holds the output state at 1 around
// the loop and puts it back to 0.
struct Setup {
    uint8_t* ctx_raw = static_cast<uint8_t*>(std::aligned_alloc(128, 32768));
    uint8_t* buffers = static_cast<uint8_t*>(std::aligned_alloc(128, 2 * 8 * 1024));
    uint8_t* scratch = static_cast<uint8_t*>(std::aligned_alloc(128, 1 << 16));
    uint8_t* dev_raw = static_cast<uint8_t*>(std::aligned_alloc(16, 1024));
    std::vector<int16_t> mix = std::vector<int16_t>(2 * 1024);
    alignas(8) u8 graph[128] = {};
    ChannelRecord records[2] = {};
    u32 ctx = 0, dev = 0;
    explicit Setup(float device_rate) {
        std::memset(ctx_raw, 0, 32768);
        std::memset(dev_raw, 0, 1024);
        ctx = gaddr(ctx_raw);
        dev = gaddr(dev_raw);
        // Record 0 is the input and record 1 the output, not the left and right channels. Each
        // gets 8 KiB, of which block() fills 512 floats: two channels of 256.
        for (int k = 0; k < 2; k++) {
            records[k].data = gaddr(buffers + k * 8 * 1024);
            records[k].stride = 256;
        }
        store32(dev + kInstGraph, gaddr(graph));
        ref<u8>(dev + kInstInputChannels) = 2;
        // Adding 391, which is 384 + 7, and clearing the low three bits rounds dev + 384 up to a
        // multiple of 8. With dev itself a multiple of 8 the offset is 384.
        store16(dev + kDevWorkOffset, u16(((dev + 391) & ~7u) - dev));
        store32(dev + kDevMix, gaddr(mix.data()));
        store32(dev + kDevMixCapacity, 1024);
        ref<float>(dev + kDevRate) = device_rate;
        store32(dev + kDevFilterOn, 1);
        f_002d4150(dev, fbits(48000.0f), 0, 0, bsp());
        ref<u8>(track_bridge() + kBrChannels) = 2;
    }
    void block() {
        store32(ctx + kCtxInput, gaddr(&records[0]));
        store32(ctx + kCtxOutput, gaddr(&records[1]));
        store32(ctx + kCtxScratch, gaddr(scratch));
        float* in = ptr<float>(records[0].data);
        for (u32 i = 0; i < 512; i++) in[i] = 0.5f * std::sin(0.01f * float(i));
        f_002e4914(dev, ctx, 0, 0, bsp());
    }
};

void run(benchmark::State& state, float device_rate) {
    static Setup* s[2] = {};
    // The library may call a benchmark several times, so each rate's Setup is built once and kept.
    // Slot 1 takes every rate but 48000: a third rate would need its own slot.
    Setup*& setup = s[device_rate == 48000.0f ? 0 : 1];
    if (!setup) setup = new Setup(device_rate);
    store32(track_bridge() + kBrOutputState, 1);
    for (auto _ : state) setup->block();
    store32(track_bridge() + kBrOutputState, 0);
    state.counters["realtime_factor"] =
        benchmark::Counter(double(state.iterations()) * (256.0 / 48000.0), benchmark::Counter::kIsRate);
}

void BM_OutputStageSameRate(benchmark::State& state) { run(state, 48000.0f); }
BENCHMARK(BM_OutputStageSameRate)->Unit(benchmark::kMicrosecond);

void BM_OutputStageTo44100Filtered(benchmark::State& state) { run(state, 44100.0f); }
BENCHMARK(BM_OutputStageTo44100Filtered)->Unit(benchmark::kMicrosecond);

// Reference: linear interpolation to 44.1 kHz and 16-bit packing in plain loops.
void BM_HostOutputStageTo44100(benchmark::State& state) {
    std::vector<float> in(2 * 258);
    std::vector<int16_t> out(2 * 1024);
    double pos = 0.0;
    const double step = 48000.0 / 44100.0;
    for (auto _ : state) {
        for (u32 i = 0; i < 512; i++) in[i] = 0.5f * std::sin(0.01f * float(i));
        u32 k = 0;
        // Stopping below 255 keeps the right-hand neighbour i + 1 within the block's 256 samples.
        // From position 0 the step of about 1.0884 gives 235 frames, the last at about 254.69.
        for (; pos < 255.0; pos += step, k++)
            for (u32 c = 0; c < 2; c++) {
                const u32 i = u32(pos);
                const float t = float(pos - i);
                const float x = in[258 * c + i] + t * (in[258 * c + i + 1] - in[258 * c + i]);
                // The channels lie one after the other in the input and are interleaved here. No
                // clamp is needed: the sine peaks at 0.5, about 16383 once scaled.
                out[2 * k + c] = int16_t(x * 32767.0f);
            }
        pos -= 256.0;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(state.iterations()) * (256.0 / 48000.0), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostOutputStageTo44100)->Unit(benchmark::kMicrosecond);

}  // namespace
