// Fuzz target of a voice's sample player: the input is a sample file as the sound table holds it,
// in a buffer of its exact size (so that any read past it is caught). The player's play is
// asked for it, the posted command runs as the engine's update runs it, and the player renders
// blocks until it has finished (at most a bounded number); stops and queries fall between them
// as the input's last byte chooses. Every rendered sample must be a finite value in [-1, 1].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../game/audio/aiff_test_util.h"
#include "../game/audio/engine_test_util.h"
#include "game/audio/plugins/builtin_types.h"
#include "game/audio/sound/sound_manager.h"
#include "host.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kMaxBlocks = 64;

struct Rig {
    enginetest::CountingAllocator alloc;
    u32 engine = 0, player_type = 0;
    alignas(16) uint8_t instance[256] = {};
    alignas(16) float channels[2][2][256] = {};  // two channel-buffer records of two channels
    ChannelRecord records[2] = {};
    alignas(16) uint8_t ctx[32768] = {};
    Rig() {
        engine = enginetest::make_engine(alloc, 0x1000);
        refresh_builtin_plugin_types();
        player_type = voice_type_record(0);
        for (u32 k = 0; k < 2; k++) {
            records[k].data = gaddr(channels[k]);
            records[k].stride = 256;
            records[k].capacity = 2;
        }
    }
    // Runs the posted commands as the engine's update does, and empties the buffer.
    void run_commands() {
        const u32 base = load32(engine + kEngineCommandBase);
        u32 at = 0;
        const u32 used = load32(engine + kEngineCommandUsed);
        while (at < used) {
            const u32 size = lo32(call_ind(load32(base + at), base + at, 0, 0, 0, g_sp0));
            if (size == 0) __builtin_trap();
            at += size;
        }
        store32(engine + kEngineCommandUsed, 0);
    }
    u32 fresh_player() {
        std::memset(instance, 0, sizeof instance);
        const u32 inst = gaddr(instance);
        store32(inst + kInstEngine, engine);
        store32(inst + kInstType, player_type);
        ref<u8>(inst + kInstChannels) = 2;
        u32 entry[3] = {0, player_type, 2};
        if (lo32(call_ind(load32(player_type + kTypeStateSize), gaddr(entry), 0, 0, 0, g_sp0)) >
            sizeof instance)
            __builtin_trap();
        if (lo32(call_ind(load32(player_type + kTypeConstruct), inst, 0, player_type, gaddr(entry), g_sp0)) !=
            1)
            __builtin_trap();
        return inst;
    }
    bool finished(u32 inst) {
        u32 block[32] = {};
        vcall(inst, 1, sound::kOpQuery, gaddr(block), 0, g_sp0);
        return ref<u8>(gaddr(block) + 8) != 0;
    }
};

Rig& rig() {
    static Rig* r = new Rig();
    return *r;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    using namespace aifftest;
    std::vector<std::vector<uint8_t>> seeds = {aiff_header(1, 300, 16, 22050), aiff_header(2, 200, 8, 8000),
                                               aiff_header(2, 100, 24, 96000),
                                               aiff_header(1, 5000, 16, 1000)};
    for (size_t k = 0; k < seeds.size(); k++)
        for (size_t i = 0; i < 400 + 300 * k; i++) seeds[k].push_back(uint8_t(i * 37 + k));
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    Rig& r = rig();
    std::vector<uint8_t> owned(data, data + size);
    const u32 inst = r.fresh_player();
    const uint8_t plan = size ? data[size - 1] : 0;
    u32 block[32] = {};
    store32(gaddr(block) + 32, size ? gaddr(owned.data()) : 0);
    store32(gaddr(block) + 36, u32(size));
    vcall(inst, 1, sound::kOpPlay, gaddr(block), 0, g_sp0);
    const bool accepted = block[16] == 1;
    if (!accepted && !r.finished(inst)) __builtin_trap();  // a refused play leaves nothing to wait for
    r.run_commands();
    const u32 ctx = gaddr(r.ctx);
    const u32 render = load32(load32(r.player_type + kTypeFunctions) + 8);
    for (u32 b = 0; b < kMaxBlocks; b++) {
        if ((plan & 0x3F) == b) {
            vcall(inst, 1, sound::kOpStop, 0, 0, g_sp0);
            r.run_commands();
        }
        store32(ctx + kCtxInput, gaddr(&r.records[0]));
        store32(ctx + kCtxOutput, gaddr(&r.records[1]));
        if (lo32(call_ind(render, inst, ctx, 1, 0, g_sp0)) == 0) break;
        const auto& out = ref<ChannelRecord>(load32(ctx + kCtxInput));
        for (u32 c = 0; c < 2; c++)
            for (u32 j = 0; j < 256; j++) {
                const float v = ptr<float>(out.data)[256 * c + j];
                if (!(v >= -1.0f && v <= 1.0f)) __builtin_trap();
            }
        if ((plan & 0x40) && r.finished(inst)) break;
    }
}
