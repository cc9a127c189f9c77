// Rendering one 512-frame period (two 256-frame blocks) of a 32-voice graph set: each voice a
// stereo source, a biquad low-pass effect and a send into the master bus. The reference is the
// same arithmetic in plain host loops. The real-time factor is the period's duration at 48 kHz
// over the time it takes to render.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_guest_util.h"
#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "host.h"

using namespace audio;

namespace {

using benchguest::bsp;

using benchguest::alloc_aligned;
using benchguest::alloc_free;

constexpr u32 kVoices = 32;
// Each node's instance takes 512 bytes: its own fields come first and its one port record starts
// at byte 384, which leaves 128 bytes for the port.
constexpr u32 kNodeSize = 512;

uint64_t source_request(u32, u32, u32, u32 wanted, u32) { return ret(wanted); }
uint64_t source_render(u32 inst, u32 ctx, u32, u32, u32) {
    const u32 in = load32(ctx + kCtxInput);
    float& phase = ref<float>(inst + 64);
    for (u32 c = 0; c < 2; c++) {
        float* p = ptr<float>(channel_of(in, c));
        // Both channels start from the stored phase and so carry the same ramp; the phase moves on
        // only after both are written.
        float v = phase;
        for (u32 i = 0; i < 256; i++) {
            p[i] = v;
            v += 0.01f;
            if (v > 1.0f) v -= 2.0f;
        }
    }
    // A block climbs 2.56, more than the ramp's span of 2, so a single wrap may not be enough: 0.9
    // becomes 3.46, then 1.46, then -0.54.
    phase += 0.01f * 256;
    while (phase > 1.0f) phase -= 2.0f;
    store32(ctx + kCtxFrames, 256);
    ref<u8>(ctx + kCtxChannels) = 2;
    return ret(1);
}
// Mixes the voice into its connection's buffer at a gain of 1/32, so that 32 full-scale inputs sum
// to full scale. The lock lies in that same buffer, at the offset for two channels, and the mixing
// has to stay between the two calls on it.
uint64_t send_render(u32 inst, u32 ctx, u32, u32, u32) {
    const u32 port = instance_port(inst, 0);
    const u32 buffer = load32(port + kPortBuffer);
    const u32 lock = buffer + connection_lock_offset(2);
    f_00288a54(lock, 0, 0, 0, bsp());
    const u32 in = load32(ctx + kCtxInput);
    for (u32 c = 0; c < 2; c++)
        f_002add88(buffer + 1024 * c, channel_of(in, c), fbits(1.0f / kVoices), 256, 0);
    f_00288aa4(lock, 0, 0, 0, bsp());
    return ret(1);
}
// Hands out the finished mix and zeroes the buffer for the next block's sends; without the
// clearing, every block would be added to the sum of those before it. Channel c starts at byte
// 1024 * c, being 256 floats of 4 bytes.
uint64_t bus_render(u32 inst, u32 ctx, u32, u32, u32) {
    const u32 buffer = load32(instance_port(inst, 0) + kPortBuffer);
    const u32 in = load32(ctx + kCtxInput);
    for (u32 c = 0; c < 2; c++) {
        std::memcpy(ptr<void>(channel_of(in, c)), ptr<void>(buffer + 1024 * c), 1024);
        std::memset(ptr<void>(buffer + 1024 * c), 0, 1024);
    }
    store32(ctx + kCtxFrames, 256);
    ref<u8>(ctx + kCtxChannels) = 2;
    return ret(1);
}

// A node type record with its function table. The record holds the guest address of its own
// functions array, so it must stay where it was built: a copy would still point at the first one's
// table.
struct Type {
    u32 words[16] = {};
    u32 functions[3] = {};
    Type(u32 id, u8 kind, u32 request, u32 render, u8 ports) {
        words[kTypeFunctions / 4] = gaddr(functions);
        words[kTypeId / 4] = id;
        ptr<u8>(gaddr(words))[kTypeKind] = kind;
        ptr<u8>(gaddr(words))[kTypePortCount] = ports;
        functions[1] = request;
        functions[2] = render;
    }
};

// The engine, its graphs and the records they point to. Guest memory keeps the addresses of the
// types and the allocator table, so a Setup must not move while the engine is in use.
struct Setup {
    u32 alloc_table[5];
    u32 allocator;
    u32 e;
    Type source{1, 1, make_stub("bench_source_request", source_request),
                make_stub("bench_source_render", source_render), 0};
    // The low-pass is the only node that runs the guest image's own render code; the other three
    // render through the host functions above.
    Type lowpass{2, 8, 0, img(0x002de5f8), 0};
    Type send{3, 8, 0, make_stub("bench_send_render", send_render), 1};
    Type bus{kRootTypeId, 1, make_stub("bench_source_request", source_request),
             make_stub("bench_bus_render", bus_render), 1};
    std::vector<uint8_t> job = std::vector<uint8_t>(64);
    uint8_t* ctx;
    uint8_t* buffers;
    u32 total = 0;

    // Builds a graph in one block: header and node pointers, then an 8-byte table entry per node,
    // then the instances from a 16-byte boundary. Three nodes put the table at 120 and the
    // instances at 144, 1680 bytes in all. The allocator zeroes the block, so fields not set here,
    // the source's phase among them, start at 0. The instances are appended to insts for
    // connecting.
    u32 graph(const std::vector<Type*>& nodes, std::vector<u32>& insts) {
        const u32 n = u32(nodes.size()), table = (4 * n + 111) & ~7u;
        const u32 size = ((table + 8 * n + 15) & ~15u) + kNodeSize * n;
        const u32 g = gallocator_aligned(allocator, size, 0, 0, 16, 0, bsp());
        store32(g + kGraphEngine, e);
        store32(g + kGraphNodeTable, g + table);
        store32(g + kGraphSize, size);
        ref<u8>(g + kGraphNodeCount) = u8(n);
        ref<u8>(g + kGraphMainNode) = 0;
        for (u32 i = 0; i < n; i++) {
            const u32 inst = ((g + table + 8 * n + 15) & ~15u) + kNodeSize * i;
            store32(inst + kInstEngine, e);
            store32(inst + kInstGraph, g);
            store32(inst + kInstType, gaddr(nodes[i]->words));
            ref<u8>(inst + kInstChannels) = 2;
            store32(inst + kInstPorts, inst + 384);
            // Kind 1 marks the bus's receiving end; the sends connect to it with kind 0.
            store32(inst + 384 + kPortKind, nodes[i] == &bus ? 1 : 0);
            ref<u8>(inst + 384 + kPortChannels) = 2;
            // The way back from the port to its instance, -384 as a wrapped unsigned value.
            store32(inst + 384 + kPortInstanceOffset, inst - (inst + 384));
            ref<float>(inst + 56) = 3000.0f;  // low-pass cutoff
            ref<float>(inst + 212) = 3000.0f;
            ref<float>(inst + 216) = 48000.0f;
            store32(g + kGraphNodes + 4 * i, inst);
            store32(g + table + 8 * i, gaddr(nodes[i]->functions));
            insts.push_back(inst);
        }
        f_002b69c0(g, 0, 0, 0, bsp());
        return g;
    }

    Setup() {
        // Every slot gets the allocate stub first, then slot 4 is replaced by free.
        for (u32& w : alloc_table) w = make_stub("bench_alloc", alloc_aligned);
        alloc_table[4] = make_stub("bench_free", alloc_free);
        static u32 object;
        object = gaddr(alloc_table);
        allocator = gaddr(&object);
        ref<s32>(gaddr(&g_audio_track_bridge) + 20) = 48000;
        e = lo32(f_002dce70(allocator, 0x20000, 0, 0, bsp()));
        std::vector<u32> master_nodes, voice_nodes;
        // The master comes first because each voice's send connects to its port.
        graph({&bus}, master_nodes);
        for (u32 v = 0; v < kVoices; v++) {
            std::vector<u32> nodes;
            graph({&source, &lowpass, &send}, nodes);
            port_connect(instance_port(nodes[2], 0), instance_port(master_nodes[0], 0), bsp());
        }
        const u32 array = load32(e + kEngActive), count = load16(e + kEngActiveCount);
        f_002ce9dc(e, array, count, 0, bsp());
        for (u32 g = load32(e + kEngStartChain); g; g = load32(g + kGraphStartNext))
            f_002ceea0(e, g, 0, 0, bsp());
        f_002cebb8(e, 0, 0, 0, bsp());
        // The master graph was entered first; rendering runs it last.
        const u64 first = ref<u64>(array);
        // The bus must run after all the sends: ahead of them it would hand out the previous
        // block's mix. With 33 graphs, 32 entries move down one place.
        std::memmove(ptr<void>(array), ptr<void>(array + 8), 8 * (count - 1));
        ref<u64>(array + 8 * (count - 1)) = first;
        ctx = static_cast<uint8_t*>(std::aligned_alloc(128, 32768));
        // aligned_alloc takes a whole number of alignments (the sanitizers' allocator gives
        // nothing for any other size).
        buffers = static_cast<uint8_t*>(std::aligned_alloc(128, (3 * 8192 + 3 * 32 + 127) & ~127u));
    }
    void render_block() {
        const u32 j = gaddr(job.data());
        store32(j + 8, load32(e + kEngActive));
        store32(j + 12, gaddr(&total));
        store32(j + 16, gaddr(ctx));
        store32(j + 20, gaddr(buffers));
        // These two sizes match the constructor's allocation of three pieces of each: 24672 bytes,
        // rounded up to 24704. Change them together.
        store32(j + 24, 8192);
        store32(j + 28, 32);
        ref<float>(j + 32) = 48000.0f;
        store16(j + 40, load16(e + kEngActiveCount));
        f_002c8b98(e, j, 0, 0, bsp());
    }
};

void BM_AudioGraph32VoicesPer512Frames(benchmark::State& state) {
    // Static, so the set-up runs once, outside the timed loop, and later runs carry on with the
    // same engine.
    static Setup s;
    for (auto _ : state) {
        s.render_block();
        s.render_block();
    }
    // The inverted rate gives microseconds per iteration: 1000 iterations in 0.5 s make 0.002,
    // inverted 500.
    state.counters["us_per_512"] = benchmark::Counter(
        double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] =
        benchmark::Counter(double(state.iterations()) * (512.0 / 48000.0), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioGraph32VoicesPer512Frames)->Unit(benchmark::kMicrosecond);

// Reference: the same sources, direct-form low-pass and mix in plain loops.
void BM_HostGraph32VoicesPer512Frames(benchmark::State& state) {
    std::vector<float> block(512), mix(512);
    // Eight floats of filter state per voice, four for each channel: the last two inputs, then the
    // last two outputs.
    std::vector<float> phase(kVoices), st(kVoices * 8);
    // The gain at zero frequency is 1: 0.12 over 1 - 1.45 + 0.57.
    const float b0 = 0.03f, b1 = 0.06f, b2 = 0.03f, a1 = -1.45f, a2 = 0.57f;
    for (auto _ : state) {
        for (int rep = 0; rep < 2; rep++) {
            for (u32 v = 0; v < kVoices; v++) {
                for (u32 c = 0; c < 2; c++) {
                    float x1 = st[8 * v + 4 * c], x2 = st[8 * v + 4 * c + 1], y1 = st[8 * v + 4 * c + 2],
                          y2 = st[8 * v + 4 * c + 3], p = phase[v];
                    for (u32 i = 0; i < 256; i++) {
                        const float x = p;
                        p += 0.01f;
                        if (p > 1.0f) p -= 2.0f;
                        const float y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
                        x2 = x1, x1 = x, y2 = y1, y1 = y;
                        mix[256 * c + i] += y * (1.0f / kVoices);
                    }
                    st[8 * v + 4 * c] = x1, st[8 * v + 4 * c + 1] = x2, st[8 * v + 4 * c + 2] = y1,
                                   st[8 * v + 4 * c + 3] = y2;
                }
                phase[v] += 2.56f;
                while (phase[v] > 1.0f) phase[v] -= 2.0f;
            }
            std::memcpy(block.data(), mix.data(), 2048);
            std::memset(mix.data(), 0, 2048);
        }
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_HostGraph32VoicesPer512Frames)->Unit(benchmark::kMicrosecond);

}  // namespace
