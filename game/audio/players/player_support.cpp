// Small operations several plug-in types rely on: feeding a SingleDecoderPlayer's queued buffers
// to its decoder, the request functions of the two resampling stages, the wake-up of a plug-in's
// callback registration, the PCM tap's delivery, the name command and the block-clear command,
// the output device's job arrays, the convolution schedule, the serial render task, the
// registration of the built-in plug-in types, and the destructor of the voice player object.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/audio/output/output_device.h"
#include "game/audio/players/decoder_players.h"
#include "game/audio/plugins/builtin_types.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using namespace audio;

namespace {

// ---- literals ----
constexpr float kStepScale = 65536.0f;  // 16.16 step
constexpr float kRoundHalf = 0.5f;
constexpr u32 kStepLimit = 0x3FFFF;
constexpr u32 kLimitedStep = 0x40000;  // four input frames per output frame
constexpr float kLimitedRatio = 4.0f;

// Work estimate of the convolution schedule, in units of one transform.
constexpr float kK0 = 256.0f;  // history scale
constexpr float kK1 = 0.25f;   // multiply-accumulate cost per partition and output
constexpr float kK2 = 1.0f;    // weight of the second slot
constexpr float kK3 = 1.0f;
constexpr float kK4 = 1.0f;  // transform cost per stage
constexpr float kK5 = 1.0f;  // overlap-add cost per output
constexpr float kK6 = 0.5f;  // an item goes into an entry when this share of it still fits

const char kJobArraysTag[] = "AudioJobs";
const char kSerialTaskName[] = "AudioRender";

// The name command's handler: it connects the instance to the named bus.
constexpr u32 kNamedBusHandler = 0x002ce440;

// ---- resampling stages ----

struct StageFields {
    u32 factor, effective, last, in_rate, out_rate, step, fraction, frames, history, lookahead;
};
constexpr StageFields kResamplerStage{200, 220, 224, 228, 232, 236, 240, 254, 256, 257};
constexpr StageFields kSecondStage{56, 64, 68, 72, 76, 80, 84, 90, 92, 93};

u32 round_step(float x) {
    const float r = x >= 0.0f ? x + kRoundHalf : x - kRoundHalf;
    return to_unsigned(r);
}

u64 stage_request(u32 inst, u32 ctx, u32 wanted, const StageFields& f) {
    const float ratio =
        ref<float>(inst + f.in_rate) * ref<float>(inst + f.factor) / ref<float>(inst + f.out_rate);
    auto& last = ref<float>(inst + f.last);
    if (!(ratio == last)) {
        last = ratio;
        u32 step = round_step(ratio * kStepScale);
        float effective = ratio;
        if (step > kStepLimit) {
            step = kLimitedStep;
            effective = kLimitedRatio;
        }
        ref<float>(inst + f.effective) = effective;
        store32(inst + f.step, step);
    }
    store16(inst + f.frames, u16(wanted));
    ref<float>(ctx + kCtxRateFactor) *= ref<float>(inst + f.effective);
    const u64 consumed = (u64(u16(wanted)) * load32(inst + f.step) + load32(inst + f.fraction)) >> 16;
    const s64 need = s64(ref<u8>(inst + f.lookahead)) + s64(consumed) - s64(ref<u8>(inst + f.history));
    return ret(need > 0 ? u32(need) : 0);
}

// ---- render tasks ----

struct SerialDescriptions {
    alignas(8) u8 start[32], job[32];
};

SerialDescriptions& serial_descriptions(u32 sp) {
    static SerialDescriptions d = [&] {
        SerialDescriptions x{};
        f_003a6d38(gaddr(x.start), 0, img(0x002ae1f8), 0, sp);
        f_003a6d38(gaddr(x.job), 0, img(0x002c8b98), 0, sp);
        f_003a6d74(gaddr(x.job), gaddr(kSerialTaskName), 0, 0, sp);
        return x;
    }();
    return d;
}

// Task record fields (the device's job record).
constexpr u32 kTaskOrder = 8;
constexpr u32 kTaskStats = 12;
constexpr u32 kTaskContext = 16;
constexpr u32 kTaskWork = 20;
constexpr u32 kTaskBufferBytes = 24;
constexpr u32 kTaskRecordBytes = 28;
constexpr u32 kTaskRate = 32;
constexpr u32 kTaskChannelCapacity = 36;
constexpr u32 kTaskCount = 40;  // u16
constexpr u32 kTaskFirst = 42;  // u16
constexpr u32 kTaskLevel = 44;  // u16
constexpr u32 kTaskScratchWords = 64;

// ---- convolution schedule ----

// ConvolutionEngine fields.
constexpr u32 kCvPartitions = 40;  // slots A and B
constexpr u32 kCvPartitionLength = 60;
constexpr u32 kCvSubBlocks = 84;
constexpr u32 kCvInputs = 124;
constexpr u32 kCvOutputs = 128;
constexpr u32 kCvHistoryWord = 132;
constexpr u32 kCvSchedule = 160;

// ---- destructor of the voice player object ----
constexpr u32 kVoicePlayerBuffers[] = {1008, 948, 888, 828, 768, 708, 272, 212, 152};

// A built-in type whose descriptor is not linked in is left out, said once per type in the
// platform-call trace (TRACE).
void report_missing_type(u32 k) {
    bool& said = audio::g_builtin_type_missing_said[k];
    if (said) return;
    said = true;
    if (trace_f) std::fprintf(trace_f, "[AUDIO] builtin_type=%u missing\n", k);
}

}  // namespace

namespace audio {
u32 g_builtin_plugin_types[kBuiltInPluginTypeCount];
bool g_builtin_type_missing_said[kBuiltInPluginTypeCount];
}  // namespace audio

// The voice player object's base vtable, left in place by its destructor.
GUEST_TABLE(vt_voice_player_base, f_002a721c, f_002a721c, f_002a721c, f_002bf770, f_002bfa50);

// Feeds queued buffers of SingleDecoderPlayer r0 into its decoder; r1 = 1 when the fed segments
// restart the decoder. 1 when at least one buffer was fed.
GUEST_FN(f_002bfa6c) {
    const u32 p = r0, restart = r1;
    const u32 dec = load32(p + kSdDecoder);
    const u32 status = load32(p + kSdStatus);
    auto ring_end_free = [&] {
        return ref<u8>(sd_slot(p, ref<u8>(p + kSdRingEnd) % kSlotCount) + 9) == kSlotEmpty;
    };
    // Without a decoder the buffers stay queued until one exists.
    if (dec == 0 || load32(p + kSdQueueHead) == 0 || !ring_end_free()) return ret(0);
    while (load32(p + kSdQueueHead) != 0 && ring_end_free()) {
        const u32 node = load32(p + kSdQueueHead);
        store32(p + kSdQueueHead, load32(node + kQnNext));
        if (load32(node + kQnNext) == 0) store32(p + kSdQueueTail, 0);
        store32(node + kQnNext, 0);
        const u32 k = ref<u8>(p + kSdRingEnd) % kSlotCount;
        ref<u8>(p + kSdRingEnd) = u8((k + 1) % kSlotCount);
        ref<u8>(status + 5) = u8(k);
        const u32 slot = sd_slot(p, k);
        store32(slot, node);
        store32(slot + 4, 0);
        ref<u8>(slot + 9) = kSlotReady;
        const s32 frames = s32(load32(node + kQnFrames));
        u32 index = 0;
        const u32 w = ref<u8>(dec + kDecWriteIndex);
        const u32 seg = decoder_segment(dec, w);
        if (load32(seg + kSegEndSample) == 0) {
            std::memset(ptr<void>(seg), 0, 32);
            store32(seg + 8, load32(node + kQnData));
            // A buffer without frames carries no segment.
            store32(seg + kSegEndSample, frames > 0 ? u32(frames) : 0);
            ref<u8>(seg + kSegContinuity) = restart == 1 ? 0 : 1;
            vcall(dec, 0, w, ref<u8>(status + 5), 0, sp);
            if (w == ref<u8>(dec + kDecCurrent)) store32(dec + kDecPosition, load32(seg + kSegStartSample));
            const u32 count = ref<u8>(dec + kDecSegmentCount);
            ref<u8>(dec + kDecWriteIndex) = u8(count != 0 && w + 1 < count ? w + 1 : 0);
            index = w;
        }
        ref<u8>(slot + 8) = u8(index);
        store32(status, load32(status) + u32(frames));
    }
    return ret(1);
}

// Request function of the resampler effect: instance r0, render context r1, r3 output frames.
GUEST_FN(f_002d3efc) { return stage_request(r0, r1, r3, kResamplerStage); }

// Request function of the linear rate-change stage.
GUEST_FN(f_002d3fc0) { return stage_request(r0, r1, r3, kSecondStage); }

// Message r1 with value record r2 on plug-in r0 with a registration at +64: message 0 with value
// 1 asks the voice to start; the registration is made active again.
GUEST_FN(f_002d3e38) {
    const u32 inst = r0, message = r1, value = r2;
    if (message != 0) return ret(inst);
    if (load32(value) == 1) {
        const u32 graph = load32(inst + kInstGraph);
        f_002aedcc(graph, 1, 0, 0, sp);
        ref<u8>(inst + 92) = ref<u8>(graph + kGraphRequest);
    }
    const u32 index = ref<u8>(inst + 64 + kRegListIndex);
    const u32 node = load32(inst + 64 + kRegNode);
    if (index == kListIndexNone || node == 0 || load32(node + 12) == 1) return ret(inst);
    callback_node_set_active(callback_list(load32(inst + kInstEngine), index), node, true);
    return ret(inst);
}

// PCM tap delivery: tap r0 hands its buffer to its callback with r3; a tap that received nothing
// since the last delivery hands over a full buffer of silence.
GUEST_FN(f_002b4018) {
    const u32 tap = r0;
    const u32 callback = load32(tap + 100), buffer = load32(tap + 144);
    u32 bytes = load32(tap + 132);
    if (bytes == 0) {
        bytes = load32(tap + 128);
        if (buffer) std::memset(ptr<void>(buffer), 0, bytes);
    }
    if (callback) call_ind(callback, buffer, bytes, load32(tap + 104), r3, sp);
    store32(tap + 132, 0);
    return ret(tap);
}

// Posts the name at *r2 for parameter r1 of plug-in r0 (only parameter 0 has a name).
GUEST_FN(f_002b3538) {
    const u32 inst = r0;
    if (r1 != 0 || r2 == 0 || load32(r2) == 0) return ret(inst);
    const char* name = ptr<char>(load32(r2));
    const u32 length = u32(std::strlen(name));
    const u32 size = (length + 16) & ~3u;
    const u32 c = command_reserve(load32(inst + kInstEngine), size);
    if (c == 0) return ret(inst);
    store32(c, img(kNamedBusHandler));
    store32(c + 4, inst);
    store32(c + 8, size);
    std::memcpy(ptr<char>(c + 12), name, length + 1);
    return ret(inst);
}

// Block-clear command {handler, device}: the 256 bytes of resampler history in the device's work
// area are cleared.
GUEST_FN(f_002b4218) {
    const u32 dev = load32(r0 + 4);
    std::memset(ptr<void>(dev + load16(dev + kDevWorkOffset)), 0, 256);
    return ret(16);
}

// (Re)allocates the job arrays of device r0 for r1 more job records than the base four. 1, or 0
// when the allocation failed.
GUEST_FN(f_002b43f0) {
    const u32 dev = r0, extra = r1;
    u32 size, b;
    if (ref<u8>(dev + kDevUseJobs)) {
        const u32 e = (extra + 4) * load32(dev + kDevContexts);
        b = 56 * e + 15;
        size = (b & ~15u) + 16 * e;
        store16(dev + kDevJobCapacity, u16(extra + 4));
    } else {
        size = 80;
        b = 71;
        store16(dev + kDevJobCapacity, 1);
    }
    const u32 allocator = load32(load32(dev + kInstEngine) + kEngAllocator);
    if (load32(dev + kDevOwned)) gallocator_free(allocator, load32(dev + kDevOwned), 0, sp);
    store32(dev + kDevOwned, 0);
    store32(dev + kDevStats, 0);
    const u32 block = gallocator_aligned(allocator, size, gaddr(kJobArraysTag), 0, 128, 0, sp);
    if (block == 0) return ret(0);
    std::memset(ptr<void>(block), 0, size);
    const u32 start = (block + 15) & ~15u;
    store32(dev + kDevOwned, start);
    store32(dev + kDevStats, (start + b) & ~15u);
    return ret(1);
}

// Builds the schedule of ConvolutionEngine r0: the forward transforms, partitions and inverse
// transforms of a frame, in that order, spread over its sub-blocks in even shares of work.
GUEST_FN(f_002b4958) {
    const u32 ce = r0;
    const s32 n = s32(load32(ce + kCvSubBlocks));
    const u32 schedule = load32(ce + kCvSchedule);
    if (n <= 0 || schedule == 0) return ret(ce);
    std::memset(ptr<void>(schedule), 0, 12 * u32(n));
    const s32 a = s32(load32(ce + kCvPartitions)), bb = s32(load32(ce + kCvPartitions + 4));
    const s32 big = a > bb ? a : bb, small = a > bb ? bb : a;
    const s32 inputs = s32(load32(ce + kCvInputs)), outputs = s32(load32(ce + kCvOutputs));
    const s32 length = s32(load32(ce + kCvPartitionLength));
    const float c = length > 0 ? std::log2(2.0f * float(length)) : 0.0f;
    const float t = (c - 1.0f) * kK4;
    float accumulate = 0.0f;
    if (t > 0.0f && big > 0)
        accumulate = (float(load32(ce + kCvHistoryWord)) / kK0 + kK3) * (kK1 * float(big) * float(outputs)) *
                     (float(small) * kK2 / float(big) + kK3) / t;
    const float per_partition = big > 0 ? accumulate / float(big) : 0.0f;
    const float per_inverse = 1.0f + (t > 0.0f ? kK5 / t : 0.0f);
    // Items still to place: forward transforms, partitions, inverse transforms.
    s32 left[3] = {inputs > 0 ? inputs : 0, big > 0 ? big : 0, outputs > 0 ? outputs : 0};
    const float cost[3] = {1.0f, per_partition, per_inverse};
    float work = float(left[0]) * cost[0] + float(left[1]) * cost[1] + float(left[2]) * cost[2];
    for (s32 j = 0; j < n; j++) {
        s32* entry = ptr<s32>(schedule + 12 * u32(j));
        // Entry words: partitions, forward transforms, inverse transforms.
        s32* slot[3] = {&entry[1], &entry[0], &entry[2]};
        if (j == n - 1) {
            for (u32 k = 0; k < 3; k++) *slot[k] += left[k], left[k] = 0;
            break;
        }
        const float share = work / float(n - j);
        float placed = 0.0f;
        for (u32 k = 0; k < 3; k++) {
            // An entry takes at least one item, so that large items do not pile up at the end.
            while (left[k] > 0 && (placed == 0.0f || placed + kK6 * cost[k] <= share)) {
                ++*slot[k];
                --left[k];
                placed += cost[k];
            }
            if (left[k] > 0) break;  // later kinds wait for this one
        }
        work -= placed;
    }
    return ret(ce);
}

// Serial render task of device r0: r1 graph instances, r2 = 1 when the order changed, r3 the
// job system; stack: the start and end task handles to fill.
GUEST_FN(f_002d7c94) {
    const u32 dev = r0, count = r1, changed = r2, jobs = r3;
    const u32 start = stack_arg(sp, 0), end = stack_arg(sp, 1);
    const u32 e = load32(dev + kInstEngine);
    const u32 task = load32(dev + kDevOwned);
    if (task == 0) return ret(0);
    if (changed) {
        store32(task + kTaskOrder, load32(e + kEngActive));
        store32(task + kTaskStats, load32(dev + kDevStats));
        store32(task + kTaskContext, load32(dev + kDevArena));
        store32(task + kTaskWork, load32(dev + kDevWorkAreas));
        store32(task + kTaskBufferBytes, load32(dev + kDevBufferBytes));
        store32(task + kTaskRecordBytes, load32(dev + kDevRecordBytes));
        store32(task + kTaskRate, load32(e + kEngRate));
        store32(task + kTaskChannelCapacity, load32(e + kEngChannelCapacity));
        store16(task + kTaskCount, u16(count));
        store16(task + kTaskFirst, 0);
        store16(task + kTaskLevel, 0);
    }
    auto& d = serial_descriptions(sp);
    f_003a7350(start, jobs, gaddr(d.start), 0, StackArgs(sp, {0, 0, 0}).sp);
    u32 args[4] = {e, task, kTaskScratchWords, 0};
    f_003a7318(end, jobs, gaddr(d.job), gaddr(args), sp);
    u32 start_copy[3];
    std::memcpy(start_copy, ptr<void>(start), 12);
    u32 dependency[8] = {};
    f_003a7068(gaddr(dependency), end, 0, 0, sp);
    f_003a70ac(gaddr(start_copy), gaddr(dependency), 1, 0, sp);
    store16(dev + kDevJobCount, 1);
    return ret(0);
}

// Registers the built-in plug-in types in plug-in registry r0, in their fixed order; a type whose
// id is registered already is left out.
GUEST_FN(f_002d9ed8) {
    refresh_builtin_plugin_types();
    for (u32 k = 0; k < kBuiltInPluginTypeCount; k++) {
        const u32 type = g_builtin_plugin_types[k];
        if (type == 0) {
            report_missing_type(k);
            continue;
        }
        f_002dc1f8(r0, type, 0, 0, sp);
    }
    return ret(r0);
}

// The destructor of the voice player object r0: its nine buffers go back to the engine.
GUEST_FN(f_002bf770) {
    const u32 obj = r0;
    store32(obj, gaddr(vt_voice_player_base));
    const u32 engine = g_audio_track_bridge.engine;
    const u32 allocator = engine ? load32(engine + kEngAllocator) : 0;
    for (u32 at : kVoicePlayerBuffers) {
        if (allocator && load32(obj + at)) gallocator_free(allocator, load32(obj + at), 0, sp);
        for (u32 k = 0; k < 4; k++) store32(obj + at + 4 * k, 0);
    }
    return ret(obj);
}

// Deleting destructor of the voice player object.
GUEST_FN(f_002bfa50) {
    f_002bf770(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
