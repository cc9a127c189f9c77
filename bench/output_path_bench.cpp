// The CPU share of the audio output path while it plays: 16 voices, each decoding its own MP3
// stream (48 kHz stereo, made with the MP3 encoder at set-up) and sending into the master bus, are
// rendered on the mixer thread, packed by the output device into the ring and handed by the PCM
// pump to the Java audio track and SDL's dummy audio driver. The figure, cpu_percent, is the CPU
// time of every thread but the benchmark's own (which only sleeps) over the wall time, in percent
// of one core; delivered_percent says how much of the wall time's audio reached the track. The
// reference does the same decoding and mixing in one plain loop and reports the share of one
// core it needs for the same amount of audio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench_guest_util.h"
#include "game/audio/output/output_device.h"
#include "game/core/sync_types.h"
#include "host.h"
#include "jvm/audio_track.h"
#include "jvm/jmethods.h"
#include "protos.h"

using namespace audio;

namespace {

using benchguest::bsp;

using benchguest::alloc_aligned;
using benchguest::alloc_free;

constexpr u32 kVoices = 16;
constexpr u32 kRate = 48000;
constexpr u32 kFrameSamples = 1152;
constexpr u32 kNodeSize = 512;
constexpr u32 kPortsAt = 384;

double cpu_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
double wall_seconds() { return cpu_seconds(CLOCK_MONOTONIC); }

// ---- the stream: two seconds of tones and noise, encoded at 128 kbit/s ----

void put16(std::ofstream& f, u32 v) { f.put(char(v & 255)).put(char(v >> 8)); }
void put32(std::ofstream& f, u32 v) { put16(f, v & 0xFFFF), put16(f, v >> 16); }

std::vector<u8> encode_stream() {
    char dir_pattern[] = "/tmp/cv_bench_XXXXXX";
    const std::string dir = mkdtemp(dir_pattern);
    const std::string wav = dir + "/s.wav", mp3 = dir + "/s.mp3";
    {
        const u32 n = 2 * kRate;
        std::ofstream f(wav, std::ios::binary);
        f.write("RIFF", 4), put32(f, 36 + n * 4), f.write("WAVEfmt ", 8), put32(f, 16), put16(f, 1);
        put16(f, 2), put32(f, kRate), put32(f, kRate * 4), put16(f, 4), put16(f, 16), f.write("data", 4);
        put32(f, n * 4);
        u32 seed = 5;
        for (u32 i = 0; i < n; i++)
            for (u32 c = 0; c < 2; c++) {
                seed = seed * 1103515245u + 12345u;
                const double v = 0.4 * std::sin(2 * M_PI * (330.0 + 110 * c) * i / kRate) +
                                 0.05 * (double((seed >> 8) & 0xFFFF) / 32768.0 - 1.0);
                put16(f, u32(s16(std::lround(v * 30000))));
            }
    }
    const std::string cmd = "lame --quiet -t --noreplaygain --cbr -b 128 " + wav + " " + mp3;
    std::vector<u8> data;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(mp3, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::remove(wav.c_str());
    std::remove(mp3.c_str());
    std::remove(dir.c_str());
    return data;
}

// ---- a voice's decoder: the MP3 stream decoder over one segment, which it replays forever ----

struct Decoder {
    static constexpr u32 kQueueAt = 2416;  // the segment queue, behind the decoder's state
    u8* raw;
    u32 inst;
    std::vector<u8> history = std::vector<u8>(2 * 4608 + 16);
    std::vector<float> cache = std::vector<float>(2 * kFrameSamples);
    u32 cached = 0, at = 0;
    Decoder(const std::vector<u8>& mp3) {
        raw = static_cast<u8*>(std::aligned_alloc(16, kQueueAt + 32));
        std::memset(raw, 0, kQueueAt + 32);
        inst = gaddr(raw);
        store32(inst + 40, kQueueAt);
        ref<u8>(inst + 50) = 2;
        ref<u8>(inst + 54) = 1;
        ref<u8>(inst + 56 + 248) = 2;
        store32(inst + 56 + 260, (gaddr(history.data()) + 15) & ~15u);
        store32(inst + kQueueAt + 8, gaddr(mp3.data()));
        store32(inst + kQueueAt + 20, u32(mp3.size() / 384) * kFrameSamples);
    }
    ~Decoder() { std::free(raw); }
    // 256 frames into two planes, adding them scaled.
    void mix(float* left, float* right, float scale, u32 sp) {
        for (u32 i = 0; i < kBlockFrames; i++) {
            if (at == cached) {
                struct {
                    u32 word0, data, word8;
                    u16 word12, stride;
                } block = {0, gaddr(cache.data()), 0, 0, u16(kFrameSamples)};
                cached = lo32(f_002e36f0(inst, gaddr(&block), 0, 0, sp));
                at = 0;
                if (cached == 0) return;
            }
            left[i] += scale * cache[at];
            right[i] += scale * cache[kFrameSamples + at];
            at++;
        }
    }
};

// ---- node types ----

uint64_t source_request(u32, u32, u32, u32 wanted, u32) { return ret(wanted); }
uint64_t voice_render(u32 inst, u32 ctx, u32, u32, u32 sp) {
    const u32 in = load32(ctx + kCtxInput);
    float* l = ptr<float>(channel_of(in, 0));
    float* r = ptr<float>(channel_of(in, 1));
    std::memset(l, 0, 4 * kBlockFrames);
    std::memset(r, 0, 4 * kBlockFrames);
    ptr<Decoder>(load32(inst + 64))->mix(l, r, 1.0f, sp);
    store32(ctx + kCtxFrames, kBlockFrames);
    ref<u8>(ctx + kCtxChannels) = 2;
    return ret(1);
}
uint64_t send_render(u32 inst, u32 ctx, u32, u32, u32 sp) {
    const u32 buffer = load32(instance_port(inst, 0) + kPortBuffer);
    if (buffer == 0) return ret(1);
    const u32 lock = buffer + connection_lock_offset(2);
    f_00288a54(lock, 0, 0, 0, sp);
    const u32 in = load32(ctx + kCtxInput);
    for (u32 c = 0; c < 2; c++)
        f_002add88(buffer + 1024 * c, channel_of(in, c), fbits(1.0f / kVoices), kBlockFrames, sp);
    f_00288aa4(lock, 0, 0, 0, sp);
    return ret(1);
}
uint64_t bus_render(u32 inst, u32 ctx, u32, u32, u32) {
    const u32 buffer = load32(instance_port(inst, 0) + kPortBuffer);
    const u32 in = load32(ctx + kCtxInput);
    for (u32 c = 0; c < 2; c++) {
        if (buffer) {
            std::memcpy(ptr<void>(channel_of(in, c)), ptr<void>(buffer + 1024 * c), 1024);
            std::memset(ptr<void>(buffer + 1024 * c), 0, 1024);
        } else {
            std::memset(ptr<void>(channel_of(in, c)), 0, 1024);
        }
    }
    store32(ctx + kCtxFrames, kBlockFrames);
    ref<u8>(ctx + kCtxChannels) = 2;
    return ret(1);
}
uint64_t nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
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

// ---- the engine, the device with its threads, the master bus and the voices ----

struct Path {
    benchguest::ScopedEnv env;  // the audio settings of the run, put back when the path goes
    u32 alloc_table[5];
    u32 allocator_object;
    u32 allocator;
    u32 e = 0, dev = 0;
    uint8_t* dev_raw = nullptr;
    alignas(8) u8 cfg[72] = {}, sys[32] = {};
    u8 stats[4 * 16] = {};
    u32 vtable[8] = {}, node_vtable[8] = {};
    Type voice{1, 1, make_stub("bench_path_request", source_request),
               make_stub("bench_path_voice", voice_render), 0};
    Type send{2, 8, 0, make_stub("bench_path_send", send_render), 1};
    Type bus{kRootTypeId, 1, make_stub("bench_path_request", source_request),
             make_stub("bench_path_bus", bus_render), 1};
    Type output{0x4F55, 8, 0, img(0x002e4914), 0};
    std::vector<Decoder*> decoders;
    bool ok = false;

    // A graph of `types`, laid out as creation lays it out, its activation posted (engine locked).
    std::vector<u32> graph(const std::vector<Type*>& types) {
        const u32 n = u32(types.size()), table = (4 * n + 111) & ~7u;
        const u32 size = ((table + 8 * n + 15) & ~15u) + kNodeSize * n;
        const u32 g = gallocator_aligned(allocator, size, 0, 0, 16, 0, bsp());
        store32(g + kGraphEngine, e);
        store32(g + kGraphNodeTable, g + table);
        store32(g + kGraphSize, size);
        store16(g + kGraphLevel, kLevelUnvisited);
        ref<float>(g + kGraphPriority) = kGraphDefaultPriority;
        ref<u8>(g + kGraphNodeCount) = u8(n);
        ref<u8>(g + kGraphMainNode) = 0;
        ref<u8>(g + kGraphRequest) = 2;
        std::vector<u32> nodes;
        for (u32 i = 0; i < n; i++) {
            const u32 inst = ((g + table + 8 * n + 15) & ~15u) + kNodeSize * i;
            store32(inst + kInstVtable, gaddr(node_vtable));
            store32(inst + kInstEngine, e);
            store32(inst + kInstGraph, g);
            store32(inst + kInstType, gaddr(types[i]->words));
            ref<u8>(inst + kInstChannels) = 2;
            store32(inst + kInstPorts, inst + kPortsAt);
            const bool input = types[i] == &bus;
            store32(inst + kPortsAt + kPortKind, input ? 1 : 0);
            ref<u8>(inst + kPortsAt + kPortChannels) = input ? 2 : 0;
            ref<u8>(inst + kPortsAt + kPortIsOutput) = input ? 0 : 1;
            store32(inst + kPortsAt + kPortInstanceOffset, inst - (inst + kPortsAt));
            store32(g + kGraphNodes + 4 * i, inst);
            store32(g + table + 8 * i, gaddr(types[i]->functions));
            nodes.push_back(inst);
        }
        const u32 command = command_reserve(e, 8);
        store32(command, img(0x002b6b24));
        store32(command + 4, g);
        return nodes;
    }

    Path(const std::vector<u8>& mp3) {
        env.set("SDL_AUDIODRIVER", "dummy");
        env.unset("CV_AUDIO");
        std::fflush(stderr);
        cv_java_audio_start(bsp());
        if (!cv_audio_device) return;
        for (u32& w : alloc_table) w = make_stub("bench_path_alloc", alloc_aligned);
        alloc_table[4] = make_stub("bench_path_free", alloc_free);
        allocator_object = gaddr(alloc_table);
        allocator = gaddr(&allocator_object);
        ref<s32>(track_bridge() + kBrInitRate) = s32(kRate);
        e = lo32(f_002dce70(allocator, 0x20000, 0, 0, bsp()));
        // A synchronous job system: each block's tasks run on the mixer thread.
        f_003a6d24(allocator, 0, 0, 0, bsp());
        f_003a8d58(gaddr(cfg), 0, 0, 0, bsp());
        cfg[5] = 1;
        f_003a7218(gaddr(sys), 0, 0, 0, bsp());
        f_003a7388(gaddr(sys), gaddr(cfg), 0, 0, bsp());
        store32(e + 72, gaddr(sys));
        ref<u8>(e + 328) = 1;
        store32(e + 332, 0);
        ref<u8>(e + 329) = 0;
        ref<u8>(e + 330) = 0;

        for (u32& w : node_vtable) w = img(0x002a721c);
        vtable[0] = make_stub("bench_path_nothing", nothing);
        vtable[1] = img(0x002e9ab0);
        vtable[2] = vtable[3] = img(0x002a721c);
        dev_raw = static_cast<uint8_t*>(std::aligned_alloc(16, 1024));
        std::memset(dev_raw, 0, 1024);
        dev = gaddr(dev_raw);
        store32(dev + kInstVtable, gaddr(vtable));
        store32(dev + kInstEngine, e);
        store32(dev + kInstType, gaddr(output.words));
        u32 config[3] = {0, 0, 0};
        if (lo32(f_002df7a8(dev, gaddr(config), 0, 0, bsp())) != 1) return;
        // The device's job records, from the engine's allocator (the host heap): the device's close
        // gives them back there once its mixer has stopped.
        void* jobs = nullptr;
        if (posix_memalign(&jobs, 8, 4 * 56) != 0) return;
        std::memset(jobs, 0, 4 * 56);
        store32(dev + kDevOwned, gaddr(jobs));
        store32(dev + kDevStats, gaddr(stats));
        store16(dev + kDevJobCapacity, 4);

        f_002b9678(e, 0, 0, 0, bsp());
        const auto master = graph({&bus, &output});
        store32(load32(master[0] + kInstGraph) + kGraphNodes + 4, dev);
        store32(dev + kInstGraph, load32(master[0] + kInstGraph));
        ref<u8>(dev + kInstInputChannels) = 2;
        ref<u8>(dev + kInstChannels) = 2;
        const u32 bus_port = instance_port(master[0], 0);
        for (u32 v = 0; v < kVoices; v++) {
            decoders.push_back(new Decoder(mp3));
            const auto nodes = graph({&voice, &send});
            store32(nodes[0] + 64, gaddr(decoders.back()));
            f_002ae9b8(instance_port(nodes[1], 0), bus_port, 0, 0, bsp());
        }
        f_002b9654(e, 0, 0, 0, bsp());
        ok = true;
    }
    ~Path() {
        if (dev) {
            set_bridge_word(kBrOutputState, 0);
            f_002b8f24(dev, 0, 0, 0, bsp());
            f_002c1de0(dev, 0, 0, 0, bsp());
        }
        if (e) f_002dd9a8(e, 0, 0, 0, bsp());
        f_003a745c(gaddr(sys), 0, 0, 0, bsp());
        for (Decoder* d : decoders) delete d;
        std::free(dev_raw);
        cv_java_audio_shutdown(bsp());
        g_audio_track_bridge.engine = 0;
    }
};

const std::vector<u8>& stream() {
    static const std::vector<u8> mp3 = encode_stream();
    return mp3;
}

void BM_OutputPath16StreamingVoices48k(benchmark::State& state) {
    if (stream().empty()) {
        state.SkipWithError("the MP3 encoder is missing");
        return;
    }
    const int log_java = g_log_java;
    g_log_java = 0;  // the track's calls are not logged: the log would be most of the cost
    Path path(stream());
    if (!path.ok) {
        g_log_java = log_java;
        state.SkipWithError("no output device");
        return;
    }
    set_bridge_word(kBrOutputState, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the threads settle
    const double wall0 = wall_seconds(), process0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double own0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const uint64_t samples0 = cv_audio_samples;
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(1));
    const double wall = wall_seconds() - wall0;
    const double others =
        (cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process0) - (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - own0);
    const double delivered = double(cv_audio_samples - samples0) / 2.0;
    state.counters["cpu_percent"] = 100.0 * others / wall;
    state.counters["delivered_percent"] = 100.0 * delivered / (wall * kRate);
    g_log_java = log_java;
}
BENCHMARK(BM_OutputPath16StreamingVoices48k)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same 16 decoders mixed into one stereo block in a plain loop, and the block
// packed into 16-bit frames; the share of one core that one second of audio takes.
void BM_HostDecodeMix16Voices48k(benchmark::State& state) {
    if (stream().empty()) {
        state.SkipWithError("the MP3 encoder is missing");
        return;
    }
    std::vector<Decoder*> decoders;
    for (u32 v = 0; v < kVoices; v++) decoders.push_back(new Decoder(stream()));
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    std::vector<int16_t> pcm(2 * kBlockFrames);
    double audio = 0.0;
    const double cpu0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        for (Decoder* d : decoders) d->mix(left.data(), right.data(), 1.0f / kVoices, bsp());
        for (u32 i = 0; i < kBlockFrames; i++) {
            pcm[2 * i] = int16_t(std::clamp(left[i] * 32768.0f, -32768.0f, 32767.0f));
            pcm[2 * i + 1] = int16_t(std::clamp(right[i] * 32768.0f, -32768.0f, 32767.0f));
        }
        benchmark::DoNotOptimize(pcm.data());
        audio += double(kBlockFrames) / kRate;
    }
    state.counters["cpu_percent"] = 100.0 * (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0) / audio;
    for (Decoder* d : decoders) delete d;
}
BENCHMARK(BM_HostDecodeMix16Voices48k)->Unit(benchmark::kMicrosecond);

}  // namespace
