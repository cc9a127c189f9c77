// The audio engine bridge of the game side: engine start and shutdown, the voices (one six-node
// graph per sound) with their play, stop, query, volume, pan and pause, and the output's suspend
// and resume with the application.
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/audio/sound/sound_manager.h"
#include "game/core/job_types.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;
using namespace sound;

namespace sound {
SoundBridge g_sound_bridge;
}

namespace {

const char kBridgeTag[] = "SoundBridge";
const char kWorkerName[] = "SoundWorker";
// Creation argument of the master node, and argument 0 of a voice's panner: the front speakers'
// half-width, 30 degrees (a width of 0 would put both front speakers in one place).
u32 g_master_argument[4];
constexpr u32 kPannerArgument = 0x41F00000;  // 30.0f
// The record added to the engine's shared list at start.
const u32 kSharedListRecord[7] = {0, 0, 0, 0, 0x534E4452, 0, 0};
constexpr u32 kWorkerPriority = 63;
constexpr u32 kCommandBufferBytes = 0x20000;
constexpr float kPannerSpread = 100.0f;

// Control argument blocks.
constexpr u32 kBlockWords = 32;
constexpr u32 kPlaySample = 32;
constexpr u32 kPlaySampleBytes = 36;  // the sample's byte count: its player reads no further
constexpr u32 kPlayMode = 56;
constexpr u32 kPlayAnswer = 64;
constexpr u32 kQueryFinished = 8;

struct NodeDesc {
    u32 params, type, channels;
};

SoundBridge& br() { return g_sound_bridge; }
u32 engine() { return br().engine; }
// The PCM pump belongs to the output device: the master graph's output node.
u32 output_device() { return br().output_node; }
void start_pump(u32 sp) {
    if (const u32 dev = output_device()) f_002b8e88(dev, 0, 0, 0, sp);
}
void stop_pump(u32 sp) {
    if (const u32 dev = output_device()) f_002b8f24(dev, 0, 0, 0, sp);
}
void lock(u32 sp) { f_002b9678(engine(), 0, 0, 0, sp); }
void unlock(u32 sp) { f_002b9654(engine(), 0, 0, 0, sp); }

u32 type_by_id(u32 id, u32 sp) {
    if (load32(engine() + kEngPluginRegistry) == 0) f_002ce930(engine(), 0, 0, 0, sp);
    return lo32(f_002ae21c(load32(engine() + kEngPluginRegistry), id, 0, 0, sp));
}

void post_float(u32 voice, u32 node, u32 index, float value, u32 sp) {
    f_002ae1a8(load32(voice + kGraphNodes + 4 * node), index, fbits(value), 0, sp);
}
void post_int(u32 voice, u32 node, u32 index, u32 value, u32 sp) {
    f_002ae170(load32(voice + kGraphNodes + 4 * node), index, value, 0, sp);
}

// atan2(y, x) through the library's import, in double precision, rounded to float.
float atan2_import(float y, float x, u32 sp) {
    const u64 yb = dbits(double(y)), xb = dbits(double(x));
    return float(asd(imp_atan2(lo32(yb), hi32(yb), lo32(xb), hi32(xb), sp)));
}

GuestVector& vec(u32 v) { return ref<GuestVector>(v); }

}  // namespace

// Frees a 4-byte vector's storage through its own allocator and the vector object through r1.
GUEST_FN(f_001c7768) {
    if (r0 == 0) return ret(0);
    GuestVector& v = vec(r0);
    if (v.begin) gallocator_free(v.allocator, v.begin, (v.cap - v.begin) & ~3u, sp);
    gallocator_free(r1, r0, 0, sp);
    return ret(0);
}

// Erases the words [r1, r2) of vector r0.
GUEST_FN(f_001c7da0) {
    GuestVector& v = vec(r0);
    if (r1 != r2) {
        imp_memmove(r1, r2, v.end - r2, 0, sp);
        v.end -= r2 - r1;
    }
    return ret(r1);
}

// Inserts the word at r2 into vector r0 before position r1, growing the storage when full.
GUEST_FN(f_001c800c) {
    GuestVector& v = vec(r0);
    const u32 word = load32(r2);
    u32 at = r1;
    if (v.end == v.cap) {
        const u32 bytes = v.cap - v.begin;
        const u32 grown = bytes ? 2 * bytes : 4;
        const u32 block = gallocator_allocate(v.allocator, grown, v.tag, 0, sp);
        if (block == 0) return ret(0);
        const u32 head = at - v.begin, used = v.end - v.begin;
        if (head) imp_memmove(block, v.begin, head, 0, sp);
        if (used > head) imp_memmove(block + head + 4, at, used - head, 0, sp);
        if (v.begin) gallocator_free(v.allocator, v.begin, bytes, sp);
        v.begin = block;
        v.end = block + used;
        v.cap = block + grown;
        at = block + head;
    } else if (at != v.end) {
        imp_memmove(at + 4, at, v.end - at, 0, sp);
    }
    store32(at, word);
    v.end += 4;
    return ret(at);
}

// Creates the job scheduler with two workers.
GUEST_FN(f_001c7b54) {
    const u32 allocator = br().allocator;
    f_003a6d24(allocator, 0, 0, 0, sp);
    const u32 handle = gallocator_aligned(allocator, 32, gaddr(kBridgeTag), 1, 16, 0, sp);
    f_003a7218(handle, 0, 0, 0, sp);
    br().scheduler = handle;
    u32 params[18] = {};
    f_003a8d58(gaddr(params), 0, 0, 0, sp);
    f_003a7388(handle, gaddr(params), 0, 0, sp);
    for (u32 k = 0; k < 2; k++) {
        u32 worker[8] = {};
        f_003a74d4(gaddr(worker), kWorkerPriority, gaddr(kWorkerName), 0, sp);
        worker[0] = 0;
        worker[3] = k;
        WorkerHandle result{};  // the worker's handle record, not a single word
        f_003a72c8(gaddr(&result), handle, gaddr(worker), 1, sp);
    }
    return ret(handle);
}

// Starts the engine (Allocator r0, mode r1).
GUEST_FN(f_001c8254) {
    SoundBridge& b = br();
    b.mode = s32(r1);
    b.allocator = r0;
    if (b.mode == 0) {
        const u32 list = gallocator_aligned(r0, 20, gaddr(kBridgeTag), 0, 4, 0, sp);
        if (list) vec(list) = {0, 0, 0, r0, gaddr(kBridgeTag)};
        b.active = list;
    }
    f_001c7b54(0, 0, 0, 0, sp);
    f_003a7240(b.scheduler, 0, 0, 0, sp);
    b.engine = lo32(f_002dce70(r0, kCommandBufferBytes, 0, 0, sp));
    if (b.engine == 0) return ret(0);

    lock(sp);
    f_002aed34(engine(), b.scheduler, 0, 0, sp);
    f_002eba5c(engine(), 0, 0, 0, sp);
    const u32 master_type = type_by_id(kMasterTypeId, sp);
    const u32 output_type = type_by_id(kOutputTypeId, sp);
    f_002dc1f8(load32(engine() + kEngPluginRegistry), lo32(f_002b0b98(0, 0, 0, 0, sp)), 0, 0, sp);
    u32 args[kBlockWords] = {};
    if (master_type) f_002adff0(0, master_type, gaddr(args), 0, sp);
    args[0] = gaddr(g_master_argument);
    NodeDesc desc[2] = {{gaddr(args), master_type, 2}, {0, output_type, 0}};
    b.master = lo32(f_002d18e4(engine(), 255, 2, gaddr(desc), sp));
    if (b.master) {
        f_002aed58(engine(), load32(b.master + kGraphNodes), 0, 0, sp);
        b.output_node = load32(b.master + kGraphNodes + 4);
    }
    const u32 service = lo32(f_002c23b0(engine(), 0, 0, 0, sp));
    if (service) f_002b71f0(service, gaddr(kSharedListRecord), 0, 0, sp);
    f_002c71ec(lo32(f_002ebea0(engine(), 0, 0, 0, sp)), 0, 0, 0, sp);
    unlock(sp);

    lock(sp);
    const u32 out_type = type_by_id(kOutputTypeId, sp);
    u32 block[kBlockWords] = {};
    if (out_type) f_002ae024(0, out_type, kOpStartOutput, gaddr(block), sp);
    if (b.output_node) f_002ae1e4(b.output_node, kOpStartOutput, gaddr(block), 0, sp);
    unlock(sp);
    b.ready = 1;
    return ret(b.engine);
}

// Shuts the engine down.
GUEST_FN(f_001c8498) {
    SoundBridge& b = br();
    if (b.engine == 0) return ret(0);
    if (b.mode == 0 && b.active) {
        lock(sp);
        for (u32 at = vec(b.active).begin; at != vec(b.active).end; at += 4)
            f_002aed94(load32(at), 0, 0, 0, sp);
        vec(b.active).end = vec(b.active).begin;
        unlock(sp);
        f_001c7768(b.active, b.allocator, 0, 0, sp);
        b.active = 0;
    }
    lock(sp);
    start_pump(sp);
    if (b.master) f_002aed94(b.master, 0, 0, 0, sp);
    unlock(sp);
    f_002dd9a8(b.engine, 0, 0, 0, sp);
    if (const u32 handle = b.scheduler) {
        f_003a728c(handle, 0, 0, 0, sp);
        f_003a745c(handle, 0, 0, 0, sp);
        gallocator_free(b.allocator, handle, 0, sp);
    }
    f_003a6cf8(0, 0, 0, 0, sp);
    b.ready = 0;
    b.scheduler = 0;
    b.engine = 0;
    // The master graph and its output node went with the engine, and a suspension ends with it:
    // none of them may outlive the shutdown, or a later start whose master graph fails, or a
    // resume after a restart, would reach a freed output node (and a stale suspended flag would
    // make the next suspend a no-op).
    b.master = 0;
    b.output_node = 0;
    b.suspended = 0;
    return ret(0);
}

// Creates a voice: six nodes, the gain node's output connected to the master input.
GUEST_FN(f_001c7994) {
    if (engine() == 0) return ret(0);
    lock(sp);
    type_by_id(kVoiceLookupId, sp);
    const u32 ids[kVoiceNodes] = {kPlayerTypeId,      kVoiceProcessAId, kVoiceProcessBId,
                                  kPauseSwitchTypeId, kPannerTypeId,    kGainTypeId};
    NodeDesc desc[kVoiceNodes] = {};
    u32 args[kBlockWords] = {};
    for (u32 i = 0; i < kVoiceNodes; i++) desc[i] = {0, type_by_id(ids[i], sp), 2};
    bool complete = true;
    for (const NodeDesc& d : desc) complete = complete && d.type != 0;
    u32 voice = 0;
    if (complete) {
        f_002adff0(0, desc[kVoicePanner].type, gaddr(args), 0, sp);
        args[0] = kPannerArgument;
        args[4] = 1;
        desc[kVoicePanner].params = gaddr(args);
        voice = lo32(f_002d18e4(engine(), 0, kVoiceNodes, gaddr(desc), sp));
    }
    if (voice) {
        const u32 out = lo32(f_002ae1fc(load32(voice + kGraphNodes + 4 * kVoiceGain), 0, 0, 0, sp));
        const u32 master_in = lo32(f_002ae1fc(lo32(f_002aed60(engine(), 0, 0, 0, sp)), 0, 0, 0, sp));
        if (out && master_in) f_002ae9b8(out, master_in, 0, 0, sp);
        post_float(voice, kVoicePanner, 1, kPannerSpread, sp);
    }
    unlock(sp);
    return ret(voice);
}

// Starts voice r0 with the sample of pair r1; answers the player's word 16.
GUEST_FN(f_001c8148) {
    const u32 voice = r0;
    if (voice == 0 || r1 == 0) return ret(0);
    lock(sp);
    const u32 player = type_by_id(kPlayerTypeId, sp);
    u32 block[kBlockWords] = {};
    if (player) f_002ae024(0, player, kOpPlay, gaddr(block), sp);
    store32(gaddr(block) + kPlaySample, load32(r1));
    store32(gaddr(block) + kPlaySampleBytes, load32(r1 + 4));
    store32(gaddr(block) + kPlayMode, br().mode == 0 ? 1 : 0);
    f_002ae1e4(load32(voice + kGraphNodes), kOpPlay, gaddr(block), 0, sp);
    unlock(sp);
    if (br().mode == 0 && br().active) {
        u32 word = voice;
        f_001c800c(br().active, vec(br().active).end, gaddr(&word), 0, sp);
    }
    return ret(load32(gaddr(block) + kPlayAnswer));
}

// Sets the gain of voice r0 (float bits r1).
GUEST_FN(f_001c7958) {
    if (r0 == 0) return ret(0);
    lock(sp);
    post_float(r0, kVoiceGain, 0, asf(r1), sp);
    unlock(sp);
    return ret(r0);
}

// Pauses and resumes voice r0.
GUEST_FN(f_001c7d10) {
    if (r0 == 0) return ret(0);
    lock(sp);
    post_int(r0, kVoicePause, 0, 1, sp);
    unlock(sp);
    return ret(r0);
}
GUEST_FN(f_001c7cd8) {
    if (r0 == 0) return ret(0);
    lock(sp);
    post_int(r0, kVoicePause, 0, 0, sp);
    unlock(sp);
    return ret(r0);
}

// 1 while voice r0 plays, 0 once it has finished (r1 goes to the query's word 0).
GUEST_FN(f_001c7c20) {
    if (r0 == 0) return ret(0);
    lock(sp);
    const u32 player = type_by_id(kPlayerTypeId, sp);
    unlock(sp);
    u32 block[kBlockWords] = {};
    if (player) f_002ae024(0, player, kOpQuery, gaddr(block), sp);
    block[0] = r1;
    lock(sp);
    f_002ae1e4(load32(r0 + kGraphNodes), kOpQuery, gaddr(block), 0, sp);
    const u8 finished = ref<u8>(gaddr(block) + kQueryFinished);
    unlock(sp);
    return ret(finished == 0 ? 1 : 0);
}

// Posts the release of voice r0; in mode 0 also takes it off the active list.
GUEST_FN(f_001c7de0) {
    if (r0 == 0) return ret(0);
    lock(sp);
    f_002aed94(r0, 0, 0, 0, sp);
    unlock(sp);
    if (br().mode == 0 && br().active) {
        GuestVector& v = vec(br().active);
        u32 at = v.begin;
        while (at != v.end && load32(at) != r0) at += 4;
        if (at != v.end) {
            u32 keep = at;
            for (u32 p = at + 4; p != v.end; p += 4)
                if (load32(p) != r0) {
                    store32(keep, load32(p));
                    keep += 4;
                }
            f_001c7da0(br().active, keep, v.end, 0, sp);
        }
    }
    return ret(0);
}

// Stops voice r0 (in mode 0 also releases it).
GUEST_FN(f_001c7e98) {
    if (r0 == 0) return ret(0);
    lock(sp);
    f_002ae1e4(load32(r0 + kGraphNodes), kOpStop, 0, 0, sp);
    if (br().mode == 0) f_001c7de0(r0, 0, 0, 0, sp);
    unlock(sp);
    return ret(0);
}

// Mode 0: releases every listed voice the engine has finished and compacts the list.
GUEST_FN(f_001c7ef0) {
    if (br().mode != 0 || br().active == 0 || engine() == 0) return ret(0);
    GuestVector& v = vec(br().active);
    for (u32 at = v.begin; at != v.end; at += 4) {
        const u32 voice = load32(at);
        if (voice && ref<u8>(voice + kGraphState) == kFinished) {
            lock(sp);
            f_002aed94(voice, 0, 0, 0, sp);
            unlock(sp);
            store32(at, 0);
        }
    }
    u32 keep = v.begin;
    for (u32 p = v.begin; p != v.end; p += 4)
        if (load32(p) != 0) {
            store32(keep, load32(p));
            keep += 4;
        }
    f_001c7da0(br().active, keep, v.end, 0, sp);
    return ret(0);
}

// Suspends the output with the application.
GUEST_FN(f_001c7d48) {
    SoundBridge& b = br();
    if (!b.ready || b.suspended) return ret(0);
    f_002dd77c(b.output_node, 0, 0, 0, sp);
    lock(sp);
    stop_pump(sp);
    unlock(sp);
    b.suspended = 1;
    return ret(0);
}

// Resumes the output.
GUEST_FN(f_001c85bc) {
    SoundBridge& b = br();
    if (!b.ready || !b.suspended) return ret(0);
    lock(sp);
    start_pump(sp);
    unlock(sp);
    lock(sp);
    const u32 type = type_by_id(kOutputTypeId, sp);
    u32 block[kBlockWords] = {};
    if (type) f_002ae024(0, type, kOpStartOutput, gaddr(block), sp);
    // A start whose master graph gave no output node started nothing: nothing to restart.
    if (b.output_node) f_002ae1e4(b.output_node, kOpStartOutput, gaddr(block), 0, sp);
    unlock(sp);
    b.suspended = 0;
    return ret(0);
}

GUEST_FN(f_001c8bb0) { return f_001c7d48(0, 0, 0, 0, sp); }
GUEST_FN(f_001c8bb4) { return f_001c85bc(0, 0, 0, 0, sp); }

// Pan of voice r0 from the ground-plane angles of d (r1) and s (r2).
GUEST_FN(f_001c77f4) {
    if (r0 == 0) return ret(0);
    const float as = atan2_import(ref<float>(r2), ref<float>(r2 + 8), sp);
    const float ad = atan2_import(ref<float>(r1), ref<float>(r1 + 8), sp);
    const float pan = ((ad - as) / kPanDivisor) * kPanScale;
    lock(sp);
    post_float(r0, kVoicePanner, 0, pan, sp);
    unlock(sp);
    return ret(r0);
}

// Distance gain of voice r0 (d r1, s r2, volume r3; stack: minimum, maximum distance), then the pan.
GUEST_FN(f_001c78a8) {
    if (r0 == 0) return ret(0);
    const float sx = ref<float>(r2), sy = ref<float>(r2 + 4), sz = ref<float>(r2 + 8);
    const float m = asf(stack_arg(sp, 0)), M = asf(stack_arg(sp, 1));
    const float r2s = sx * sx + sy * sy + sz * sz;
    float c = r2s;
    if (c > M * M) c = M * M;
    if (!(c > m * m)) c = m * m;
    const float gain = (m * m / c) * asf(r3);
    lock(sp);
    post_float(r0, kVoiceGain, 0, gain, sp);
    unlock(sp);
    return f_001c77f4(r0, r1, r2, 0, sp);
}
