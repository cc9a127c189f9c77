// Helpers of the engine tests: an allocator that counts blocks and fails on request, an engine
// made over it, test node types (a counting source, a gain, a bus send and a bus return, a
// capture), hand-built graph instances of them, the processing order and block rendering.
#pragma once

#include <algorithm>
#include <vector>

#include "audio_test_util.h"
#include "bounded_threads.h"
#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"

namespace enginetest {

using namespace audiotest;
using namespace audio;

// A guest stack per host thread, on the heap: a thread-local array would sit in every thread's
// static TLS, and threads started with small stacks (SDL's audio thread) could not start.
inline u32 gsp() {
    constexpr u32 kSize = 128 << 10;
    static thread_local uint8_t* stack = static_cast<uint8_t*>(std::aligned_alloc(16, kSize));
    return (gaddr(stack) + kSize - 256) & ~15u;
}

// An Allocator that hands out zero-filled host blocks, counts live ones and fails the n-th call.
struct CountingAllocator {
    u32 vtable = 0;
    int calls = 0;
    int fail_at = -1;  // 0-based call index that fails
    int live = 0;
    static uint64_t block(u32 self, u32 size, u32 align) {
        auto* a = ptr<CountingAllocator>(self);
        if (a->calls++ == a->fail_at) return ret(0);
        void* p = nullptr;
        if (posix_memalign(&p, align < 8 ? 8 : align, size ? size : 1) != 0) return ret(0);
        std::memset(p, 0, size);
        a->live++;
        return ret(gaddr(p));
    }
    // Slot 2 (size, tag, flags) has no stack arguments; slot 3 takes its alignment from the stack.
    static uint64_t allocate(u32 self, u32 size, u32, u32, u32) { return block(self, size, 8); }
    static uint64_t aligned(u32 self, u32 size, u32, u32, u32 sp) {
        return block(self, size, stack_arg(sp, 0));
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        if (block) {
            ptr<CountingAllocator>(self)->live--;
            std::free(ptr<void>(block));
        }
        return ret(0);
    }
    CountingAllocator() {
        ensure_environment();
        static u32 table[5];
        table[0] = table[1] = table[2] = stub_of("test_engine_alloc_allocate", allocate);
        table[3] = stub_of("test_engine_alloc_aligned", aligned);
        table[4] = stub_of("test_engine_alloc_release", release);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

inline u32 bridge_addr() { return gaddr(&g_audio_track_bridge); }

inline u32 make_engine(CountingAllocator& a, u32 command_bytes = 0x1000) {
    ref<s32>(bridge_addr() + 20) = 48000;
    ref<u8>(bridge_addr() + 64) = 0;
    return lo32(f_002dce70(a.addr(), command_bytes, 0, 0, gsp()));
}

// ---- test node types ----

// Instance layout of the test nodes (256 bytes): the common header, then the node's state, then
// up to two ports.
constexpr u32 kNodeSize = 256;
constexpr u32 kCounter = 64;    // source: next sample value
constexpr u32 kPerPass = 68;    // source: most frames per pass
constexpr u32 kRemaining = 72;  // source: frames left before it runs dry
constexpr u32 kPending = 76;    // source: frames granted by the last request
constexpr u32 kGain = 80;       // gain node: the factor
constexpr u32 kCapture = 84;    // capture: host vector of the blocks seen
constexpr u32 kPortsAt = 128;

inline void fill_source(u32 inst, u32 ctx, u32 n) {
    const u32 in = load32(ctx + kCtxInput);
    const u32 ch = ref<u8>(inst + kInstChannels);
    for (u32 c = 0; c < ch; c++)
        for (u32 i = 0; i < n; i++)
            ref<float>(channel_of(in, c) + 4 * i) = float(load32(inst + kCounter) + i + 1000 * c);
    store32(inst + kCounter, load32(inst + kCounter) + n);
    store32(ctx + kCtxFrames, n);
    ref<u8>(ctx + kCtxChannels) = u8(ch);
}

inline uint64_t source_request(u32 inst, u32, u32, u32 wanted, u32) {
    u32 n = std::min(wanted, load32(inst + kPerPass));
    n = std::min(n, load32(inst + kRemaining));
    store32(inst + kPending, n);
    return ret(n);
}
inline uint64_t source_render(u32 inst, u32 ctx, u32, u32, u32) {
    if (load32(inst + kRemaining) == 0) return ret(0);
    const u32 n = load32(inst + kPending);
    fill_source(inst, ctx, n);
    store32(inst + kRemaining, load32(inst + kRemaining) - n);
    return ret(1);
}
inline uint64_t gain_render(u32 inst, u32 ctx, u32, u32, u32) {
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    for (u32 c = 0; c < ref<u8>(ctx + kCtxChannels); c++)
        for (u32 i = 0; i < 256; i++)
            ref<float>(channel_of(out, c) + 4 * i) =
                ref<float>(channel_of(in, c) + 4 * i) * ref<float>(inst + kGain);
    swap_records(ctx);
    return ret(1);  // a processor with state: it keeps sounding
}
// Mixes the block into the connection buffer of the node's output port, under its lock.
inline uint64_t send_render(u32 inst, u32 ctx, u32, u32, u32) {
    const u32 port = instance_port(inst, 0);
    const u32 buffer = load32(port + kPortBuffer);
    if (buffer == 0) return ret(1);
    const u32 ch = ref<u8>(port + kPortChannels);
    const u32 lock = buffer + connection_lock_offset(ch);
    f_00288a54(lock, 0, 0, 0, gsp());
    const u32 in = load32(ctx + kCtxInput);
    for (u32 c = 0; c < ch && c < ref<u8>(ctx + kCtxChannels); c++)
        for (u32 i = 0; i < 256; i++)
            ref<float>(buffer + 1024 * c + 4 * i) += ref<float>(channel_of(in, c) + 4 * i);
    f_00288aa4(lock, 0, 0, 0, gsp());
    return ret(1);
}
// Bus return: the block is the input port's mix, which is then cleared.
inline uint64_t bus_request(u32, u32, u32, u32 wanted, u32) { return ret(wanted); }
inline uint64_t bus_render(u32 inst, u32 ctx, u32, u32, u32) {
    const u32 port = instance_port(inst, 0);
    const u32 buffer = load32(port + kPortBuffer);
    const u32 ch = ref<u8>(inst + kInstChannels);
    const u32 in = load32(ctx + kCtxInput);
    for (u32 c = 0; c < ch; c++)
        for (u32 i = 0; i < 256; i++) {
            auto* s = buffer ? ptr<float>(buffer + 1024 * c + 4 * i) : nullptr;
            ref<float>(channel_of(in, c) + 4 * i) = s ? *s : 0.0f;
            if (s) *s = 0.0f;
        }
    store32(ctx + kCtxFrames, 256);
    ref<u8>(ctx + kCtxChannels) = u8(ch);
    return ret(1);
}
// Capture: records the block; like any processor it answers whether it hears sound.
inline uint64_t capture_render(u32 inst, u32 ctx, u32, u32, u32) {
    auto* seen = ptr<std::vector<float>>(load32(inst + kCapture));
    const u32 in = load32(ctx + kCtxInput);
    bool sound = false;
    for (u32 c = 0; c < ref<u8>(ctx + kCtxChannels); c++)
        for (u32 i = 0; i < 256; i++) {
            seen->push_back(ref<float>(channel_of(in, c) + 4 * i));
            sound = sound || seen->back() != 0.0f;
        }
    return ret(sound ? 1 : 0);
}

// A static plug-in type descriptor of a test node.
struct TestType {
    u32 words[16] = {};
    u32 functions[3] = {};
    TestType(u32 id, u8 kind, u32 request, u32 render, u8 ports) {
        words[kTypeFunctions / 4] = gaddr(functions);
        words[kTypeId / 4] = id;
        ptr<u8>(gaddr(words))[kTypeKind] = kind;
        ptr<u8>(gaddr(words))[kTypePortCount] = ports;
        functions[1] = request;
        functions[2] = render;
    }
    u32 addr() { return gaddr(words); }
};

struct NodeTypes {
    TestType source{101, 1, stub_of("test_source_request", source_request),
                    stub_of("test_source_render", source_render), 0};
    TestType gain{102, 8, 0, stub_of("test_gain_render", gain_render), 0};
    TestType send{103, 8, 0, stub_of("test_send_render", send_render), 1};
    TestType bus{kRootTypeId, 1, stub_of("test_bus_request", bus_request),
                 stub_of("test_bus_render", bus_render), 1};
    TestType sub_bus{104, 1, stub_of("test_bus_request", bus_request), stub_of("test_bus_render", bus_render),
                     1};
    TestType capture{105, 8, 0, stub_of("test_capture_render", capture_render), 0};
};

// Vtable of the test nodes: every slot does nothing.
inline u32 test_node_vtable() {
    static u32 table[8];
    for (u32& w : table) w = img(0x002a721c);
    return gaddr(table);
}

struct NodeSpec {
    u32 type;
    u8 channels;
};

// Lays out a graph instance as creation does, with the test nodes constructed in place, and
// posts its activation. Port kinds: a send's port is an output, a bus's port an input. Nodes
// whose state is larger than the test nodes' take a larger `node_size`.
inline u32 make_graph(u32 e, const std::vector<NodeSpec>& nodes, u32 node_size = kNodeSize) {
    const u32 n = u32(nodes.size());
    const u32 table_off = (4 * n + 111) & ~7u;
    u32 size = table_off + 8 * n;
    std::vector<u32> offsets;
    for (u32 i = 0; i < n; i++) {
        size = (size + 15) & ~15u;
        offsets.push_back(size);
        size += node_size;
    }
    const u32 g = gallocator_aligned(load32(e + kEngAllocator), size, 0, 0, 16, 0, gsp());
    store32(g + kGraphEngine, e);
    store32(g + kGraphNodeTable, g + table_off);
    store32(g + kGraphSize, size);
    store16(g + kGraphLevel, kLevelUnvisited);
    store32(g + kGraphCreated, load32(e + kEngUpdateCounter));
    ref<float>(g + kGraphPriority) = kGraphDefaultPriority;
    ref<u8>(g + kGraphNodeCount) = u8(n);
    ref<u8>(g + kGraphMainNode) = 255;
    ref<u8>(g + kGraphRequest) = 2;
    for (u32 i = 0; i < n; i++) {
        const u32 inst = g + offsets[i];
        const u32 type = nodes[i].type;
        if (ref<u8>(type + kTypeKind) <= 3) ref<u8>(g + kGraphMainNode) = u8(i);
        store32(inst + kInstVtable, test_node_vtable());
        store32(inst + kInstEngine, e);
        store32(inst + kInstGraph, g);
        store32(inst + kInstType, type);
        ref<u8>(inst + kInstChannels) = nodes[i].channels;
        store32(inst + kInstPorts, inst + kPortsAt);
        for (u32 p = 0; p < ref<u8>(type + kTypePortCount); p++) {
            const u32 port = inst + kPortsAt + kPortSize * p;
            const bool input = load32(type + kTypeId) == kRootTypeId || load32(type + kTypeId) == 104;
            store32(port + kPortKind, input ? 1 : 0);
            ref<u8>(port + kPortChannels) = input ? nodes[i].channels : 0;
            ref<u8>(port + kPortIsOutput) = input ? 0 : 1;
            store32(port + kPortInstanceOffset, inst - port);
        }
        store32(inst + kRemaining, 0xFFFFFFFFu);
        store32(inst + kPerPass, 256);
        ref<float>(inst + kGain) = 1.0f;
        store32(g + kGraphNodes + 4 * i, inst);
        store32(g + table_off + 8 * i, load32(type + kTypeFunctions));
    }
    const u32 cmd = command_reserve(e, 8);
    store32(cmd, img(0x002b6b24));
    store32(cmd + 4, g);
    return g;
}

inline void update(u32 e) {
    f_00288a54(load32(e + kEngUpdateLockPtr), 0, 0, 0, gsp());
    f_002c9224(e, 0, 0, 0, gsp());
    f_00288aa4(load32(e + kEngUpdateLockPtr), 0, 0, 0, gsp());
}

inline void post(u32 e, std::initializer_list<u32> words) {
    f_002b9678(e, 0, 0, 0, gsp());
    const u32 at = command_reserve(e, 4 * u32(words.size()));
    u32 k = 0;
    for (u32 w : words) store32(at + 4 * k++, w);
    f_002b9654(e, 0, 0, 0, gsp());
}

// The planner's part: processing order when it changed, active array by stage.
inline void plan(u32 e) {
    if (load16(e + kEngOrderChanged) == 0) return;
    const u32 array = load32(e + kEngActive), count = load16(e + kEngActiveCount);
    f_002ce9dc(e, array, count, 0, gsp());
    for (u32 g = load32(e + kEngStartChain); g != 0; g = load32(g + kGraphStartNext))
        f_002ceea0(e, g, 0, 0, gsp());
    f_002cebb8(e, 0, 0, 0, gsp());
    std::vector<std::pair<u32, u32>> entries;
    for (u32 k = 0; k < count; k++) entries.push_back({load32(array + 8 * k), load32(array + 8 * k + 4)});
    for (auto& en : entries)
        store32(en.first + kGraphStage, load16(e + kEngDeepestLevel) - load16(en.first + kGraphLevel));
    std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) {
        return s32(load32(a.first + kGraphStage)) < s32(load32(b.first + kGraphStage));
    });
    for (u32 k = 0; k < count; k++) {
        store32(array + 8 * k, entries[k].first);
        store32(array + 8 * k + 4, entries[k].second);
    }
    store16(e + kEngOrderChanged, 0);
}

// One render job over the whole active array.
struct Renderer {
    std::vector<uint8_t> job = std::vector<uint8_t>(64);
    uint8_t* ctx_raw;
    uint8_t* buffers;
    u32 total = 0;
    Renderer() {
        ctx_raw = static_cast<uint8_t*>(std::aligned_alloc(128, 32768));
        // aligned_alloc takes only sizes that are a multiple of the alignment.
        buffers = static_cast<uint8_t*>(std::aligned_alloc(128, (3 * 8192 + 3 * 32 + 127) / 128 * 128));
    }
    ~Renderer() {
        std::free(ctx_raw);
        std::free(buffers);
    }
    u32 render(u32 e) {
        plan(e);
        const u32 j = gaddr(job.data());
        std::memset(job.data(), 0, job.size());
        ref<double>(j) = ref<double>(e + kEngTime);
        store32(j + 8, load32(e + kEngActive));
        store32(j + 12, gaddr(&total));
        store32(j + 16, gaddr(ctx_raw));
        store32(j + 20, gaddr(buffers));
        store32(j + 24, 8192);
        store32(j + 28, 32);
        ref<float>(j + 32) = 48000.0f;
        store16(j + 40, load16(e + kEngActiveCount));
        store16(j + 42, 0);
        return lo32(f_002c8b98(e, j, 0, 0, gsp()));
    }
};

}  // namespace enginetest
