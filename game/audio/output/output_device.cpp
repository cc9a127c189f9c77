// The PCM output device: initialisation (configuration from the engine, rate choice, resampler
// and anti-alias set-up, block schedule, work areas), opening (mix block, ring buffer, mixer and
// pump threads), closing, the ring write of the mixer thread and the completion step of timer
// mode.
#include "game/audio/output/output_device.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "game/audio/sound/sound_manager.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

// Node functions of the output type: the render step is the device's processing.
GUEST_TABLE(nf_output_device, f_002a721c, f_002a721c, f_002e4914);
// The device's own operations: teardown (the device closes: its threads leave and its buffers go
// back), control, and the two the device leaves empty.
GUEST_TABLE(vt_output_device, f_002c1de0, f_002e9ab0, f_002a721c, f_002a721c);

namespace {

const char kDeviceTag[] = "AudioOutput";
const char kMixerThreadName[] = "AudioMixer";
const char kBlockTaskName[] = "AudioBlock";
const char kCompletionTaskName[] = "AudioComplete";

// Literals of the device's set-up.
constexpr float kStateClear = 0.0f;                 // filter states, cutoff, timer-mode record
constexpr float kBlockLengthFrames = 256.0f;        // one engine block, frames
constexpr float kUnityRatio = 1.0f;                 // rate ratio of equal rates
constexpr float kNoLatency = 0.0f;                  // latency without resampler or filter
constexpr float kStepScale = 65536.0f;              // 16.16 fixed point
constexpr float kHalf = 0.5f;                       // rounding half
constexpr float kFilterLatency = 1.0f;              // frames the anti-alias filter adds
constexpr float kCutoffLimit = 20000.0f;            // highest anti-alias cutoff, Hz
constexpr float kNyquistShare = 0.5f;               // cutoff share of the engine rate
constexpr float kCutoffMargin = 1.1f;               // the cutoff sits this far below the limit
constexpr float kRadiansPerHertz = 6.28318530718f;  // w = 2 pi f / rate
constexpr float kMinCutoffW = 0.001f;
constexpr float kScheduleFrames = 8192.0f;  // timer mode: latency bound when too many blocks are due
constexpr u32 kMaxStep = 0x40000;
constexpr u32 kTimerBase0 = 0, kTimerBase1 = 0;

// How long close waits for the mixer loop to leave before it keeps the buffers for good.
constexpr u32 kCloseWaitMs = 2000;

u32 allocator_of(u32 engine) { return load32(engine + kEngAllocator); }
u32 current_engine() { return g_audio_track_bridge.engine; }

u32 dev_alloc(u32 engine, u32 size, u32 align, u32 sp) {
    return gallocator_aligned(allocator_of(engine), size, gaddr(kDeviceTag), 1, align, 0, sp);
}
void dev_free_field(u32 engine, u32 field, u32 sp) {
    if (const u32 block = load32(field)) gallocator_free(allocator_of(engine), block, 0, sp);
    store32(field, 0);
}

// Unsigned conversion as the library does it: NaN or not positive gives 0, saturates at 2^32.
u32 to_unsigned(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}
// Rounds half away from zero and saturates to a signed 32-bit integer.
s32 round_saturate(float x) { return arm_f2iz(x + (x < 0.0f ? -kHalf : kHalf)); }

u32 channels() { return ref<u8>(track_bridge() + kBrChannels); }

// Waits of the output path are unbounded unless a configuration sets a limit.
[[maybe_unused]] const bool g_wait_limit_set = [] {
    ref<TimeValue>(gaddr(&g_audio_track_bridge) + kBrWaitLimit) = {TIME_INFINITE_WORD, TIME_INFINITE_WORD};
    return true;
}();

// The mixer loops alive, by device.
std::atomic<u32> g_mixer_loops[4];

void copy_frames(u32 dev, u32 ring_frame, u32 frames) {
    const u32 bytes_per_frame = 2 * channels();
    std::memcpy(ptr<void>(load32(dev + kDevRing) + ring_frame * bytes_per_frame),
                ptr<void>(load32(dev + kDevMix) + load32(dev + kDevMixRead) * bytes_per_frame),
                frames * bytes_per_frame);
    store32(dev + kDevMixRead, load32(dev + kDevMixRead) + frames);
    store32(dev + kDevStaged, load32(dev + kDevStaged) - frames);
}

// The mix block: capacity × 2 × channels bytes, cleared; 0 when it cannot be allocated.
bool allocate_mix_block(u32 dev, u32 engine, u32 ch, u32 sp) {
    const u32 bytes = load32(dev + kDevMixCapacity) * 2 * ch;
    store32(dev + kDevMixBytes, bytes);
    const u32 block = dev_alloc(engine, bytes, 32, sp);
    store32(dev + kDevMix, block);
    if (block == 0) return false;
    store32(dev + kDevStaged, 0);
    store32(dev + kDevMixRead, 0);
    std::memset(ptr<void>(block), 0, bytes);
    return true;
}

}  // namespace

namespace audio {

// The device whose mixer loop runs on this thread (close called from inside it must not wait).
thread_local u32 t_mixer_device = 0;

void mixer_loop_expect(u32 dev) {
    for (auto& slot : g_mixer_loops)
        if (slot.load() == dev) return;
    for (auto& slot : g_mixer_loops) {
        u32 expected = 0;
        if (slot.compare_exchange_strong(expected, dev)) return;
    }
}

void mixer_loop_enter(u32 dev) {
    t_mixer_device = dev;
    mixer_loop_expect(dev);
}

void mixer_loop_leave(u32 dev) {
    t_mixer_device = 0;
    for (auto& slot : g_mixer_loops) {
        u32 expected = dev;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

namespace {
std::mutex g_ring_lock;
}
RingGuard::RingGuard() { g_ring_lock.lock(); }
RingGuard::~RingGuard() { g_ring_lock.unlock(); }

bool mixer_loop_wait_gone(u32 dev, u32 ms) {
    if (t_mixer_device == dev) return true;
    for (u32 waited = 0;; waited++) {
        bool alive = false;
        for (auto& slot : g_mixer_loops) alive = alive || slot.load() == dev;
        if (!alive) return true;
        if (waited >= ms) return false;
        TimeValue one_ms{0, 1000000};
        f_0029447c(gaddr(&one_ms), 0, 0, 0, 0);
    }
}

}  // namespace audio

// Copies r1 frames of the mix block into the ring and makes them available to the pump. The
// count is limited to the room left in the ring and to the frames staged in the mix block.
GUEST_FN(f_002b6444) {
    const u32 dev = r0;
    const u32 capacity = load32(dev + kDevCapacity);
    const u32 available = ring_available(dev);
    u32 n = r1;
    const u32 room = available < capacity ? capacity - available : 0;
    if (n > room) n = room;
    if (n > load32(dev + kDevStaged)) n = load32(dev + kDevStaged);
    const u32 w = load32(dev + kDevWritePos);
    if (w + n < capacity) {
        copy_frames(dev, w, n);
        store32(dev + kDevWritePos, w + n);
    } else {
        const u32 first = capacity - w;
        copy_frames(dev, w, first);
        store32(dev + kDevWritePos, 0);
        if (n > first) {
            copy_frames(dev, 0, n - first);
            store32(dev + kDevWritePos, n - first);
        }
    }
    if (load32(dev + kDevStaged) == 0) store32(dev + kDevMixRead, 0);
    ring_add(dev, s32(n));
    return ret(0);
}

// Opens device r0 on engine r1: ring buffer, then the mixer thread (unless timer mode drives the
// device) and the pump. 0 when the ring cannot be allocated.
GUEST_FN(f_002df604) {
    const u32 dev = r0, engine = r1;
    const u32 b = track_bridge();
    const u32 ch = ref<u8>(b + kBrInitChannels);
    store32(b + kBrFormats, 1);
    ref<u8>(b + kBrChannels) = u8(ch);
    ref<u8>(b + kBrFormatCount) = 1;
    if (ch == 2) store32(dev + kDevStereo, 1);
    if (ch == 1) store32(dev + kDevStereo, 0);
    const u32 bytes = ch * (load32(dev + kDevCapacity) * 2 + 2 * kPumpPeriod);
    store32(dev + kDevRingBytes, bytes);
    const u32 raw = dev_alloc(engine, bytes, 32, sp);
    store32(dev + kDevRingRaw, raw);
    if (raw == 0) return ret(0);
    atomic_swap(0, dev + kDevAvailable);
    store32(dev + kDevReadPos, 0);
    store32(dev + kDevWritePos, 0);
    std::memset(ptr<void>(raw), 0, bytes);
    store32(dev + kDevRing, (raw + 7) & ~7u);
    set_bridge_byte(kBrRunning, 1);

    if (ref<u8>(dev + kDevTimerMode) && !ref<u8>(dev + kDevThreadMode)) {
        f_002b8e88(dev, 0, 0, 0, sp);
        return ret(1);
    }
    u32 attrs[6];
    f_00293ee4(gaddr(attrs), 0, 0, 0, sp);
    attrs[0] = 0;
    attrs[1] = load32(engine + 304);
    attrs[2] = load32(engine + 300);
    attrs[3] = ref<u8>(engine + 338);
    ref<u8>(gaddr(attrs) + 16) = 0;
    attrs[5] = gaddr(kMixerThreadName);
    u32 handle = 0;
    StackArgs st(sp, {lo32(f_00293f14(0, 0, 0, 0, sp))});
    audio::mixer_loop_expect(dev);
    const u32 started = lo32(f_0029535c(gaddr(&handle), img(0x002e97ec), dev, gaddr(attrs), st.sp));
    if (!started) audio::mixer_loop_leave(dev);
    if (const u32 slot = load32(engine + 128)) store32(slot, started);
    f_00295080(gaddr(&handle), 0, 0, 0, sp);
    f_002b8e88(dev, 0, 0, 0, sp);
    return ret(1);
}

// Closes device r0: the mixer thread and the pump leave, then the buffers are freed. When the
// mixer loop does not leave within a bound, its buffers are kept rather than freed under it.
GUEST_FN(f_002c1de0) {
    const u32 dev = r0;
    const u32 engine = load32(dev + kInstEngine);
    set_bridge_byte(kBrRunning, 0);
    if (bridge_word(kBrOutputState) != 0) {
        atomic_swap(0, dev + kDevAvailable);
        set_bridge_word(kBrOutputState, 0);
    }
    f_002b8f24(dev, 0, 0, 0, sp);  // joins the pump
    const u32 posted = lo32(f_00293fdc(wake_semaphore(dev), 2, 0, 0, sp));
    if (!mixer_loop_wait_gone(dev, kCloseWaitMs)) {
        std::fprintf(stderr, "[AUDIO] mixer thread did not stop: output buffers kept\n");
        return ret(posted);
    }
    for (u32 field : {kDevOwned, kDevArena, kDevTiming, kDevMix, kDevRingRaw})
        dev_free_field(engine, dev + field, sp);
    store32(dev + kDevRing, 0);
    if (const u32 slot = load32(engine + 128)) store32(slot, 0);
    return ret(posted);
}

// Timing block of device r0: 1572 bytes holding the two task rings and the timer-mode counters.
GUEST_FN(f_002b4350) {
    const u32 dev = r0;
    const u32 block = dev_alloc(load32(dev + kInstEngine), 1572, 16, sp);
    store32(dev + kDevTiming, block);
    if (block == 0) return ret(0);
    std::memset(ptr<void>(block), 0, 1572);
    const u32 r = (block + 7) & ~7u;
    store32(dev + kDevRingA, r);
    store32(dev + kDevRingB, r + 768);
    store32(dev + kDevLastTask, r + 1536);
    store32(dev + kDevSubmitIndex, r + 1552);
    store32(dev + kDevCompleteIndex, r + 1560);
    store32(dev + kDevInFlight, r + 1568);
    return ret(1);
}

// Render-context arena of device r0: n contexts, then n job work areas.
GUEST_FN(f_002b423c) {
    const u32 dev = r0;
    const u32 n = load32(dev + kDevContexts);
    const u32 c = load32(current_engine() + kEngChannelCapacity);
    u32 extra = 0;
    for (u32 k = 0; k < n; k++) extra = ((extra + 31) & ~31u) + c * 3072 + 60;
    const u32 size = n * kRenderContextSize + extra;
    const u32 block = dev_alloc(load32(dev + kInstEngine), size, 32, sp);
    if (block == 0) return ret(0);
    std::memset(ptr<void>(block), 0, size);
    const u32 arena = (block + 31) & ~31u;
    store32(dev + kDevArena, arena);
    store32(dev + kDevWorkAreas, (arena + n * kRenderContextSize + 31) & ~31u);
    store32(dev + kDevContextSize, kRenderContextSize);
    store32(dev + kDevBufferBytes, c * 1024);
    store32(dev + kDevRecordBytes, 20);
    store32(dev + kDevJobBytes, c * 3072 + 64);
    return ret(1);
}

// Rate choice of device r0 for engine rate r1 (float bits), then the resampler set-up.
GUEST_FN(f_002d42f8) {
    const u32 dev = r0;
    const float rate = asf(r1);
    const u32 b = track_bridge();
    const u32 count = ref<u8>(b + kBrRateCount) ? ref<u8>(b + kBrRateCount) : 1;
    auto at = [&](u32 i) { return ref<float>(b + kBrRates + 4 * i); };
    float chosen = at(count - 1);
    bool found = false;
    for (u32 i = 0; i < count && !found; i++)
        if (at(i) == rate) chosen = at(i), found = true;
    if (!found && ref<u8>(b + kBrDeriveFlag)) {
        for (u32 i = 0; i < count && !found; i++)
            if (at(i) > 0.0f && at(i) / rate == std::floor(at(i) / rate)) chosen = at(i), found = true;
        for (u32 i = 0; i < count && !found; i++)
            if (at(i) > 0.0f && at(i) >= rate) chosen = at(i), found = true;
    }
    ref<float>(dev + kDevRate) = chosen;
    return f_002d4150(dev, r1, 0, 0, sp);
}

// Resampler and anti-alias filter set-up of device r0 for engine rate r1 (float bits).
GUEST_FN(f_002d4150) {
    const u32 dev = r0;
    const float engine_rate = asf(r1), device_rate = ref<float>(dev + kDevRate);
    const u32 graph = load32(dev + kInstGraph);
    auto set_latency = [&](float latency) {
        if (graph) ref<float>(graph + kGraphTail) += latency - ref<float>(dev + 40);
        ref<float>(dev + 40) = latency;
    };
    if (engine_rate == device_rate) {
        ref<float>(dev + kDevRatio) = kUnityRatio;
        set_latency(kNoLatency);
        ref<float>(dev + 36) = kNoLatency;
        ref<u8>(dev + kDevResampling) = 0;
        return ret(0);
    }
    const float ratio = engine_rate / device_rate;
    ref<float>(dev + kDevRatio) = ratio;
    u32 step = u32(round_saturate(ratio * kStepScale));
    if (step > kMaxStep && s32(step) > 0) step = kMaxStep;
    store32(dev + kDevStep, step);
    store32(dev + kDevPhase, 0);
    const bool cubic = load32(dev + kDevKernel) != 0;
    const u8 layout[4] = {u8(cubic ? 8 : 6), u8(cubic ? 4 : 2), u8(cubic ? 1 : 0), u8(cubic ? 1 : 0)};
    std::memcpy(ptr<void>(dev + kDevLayout), layout, 4);
    std::memset(ptr<void>(dev + load16(dev + kDevWorkOffset)), 0, 256);
    float base = kNoLatency;
    if (load32(dev + kDevFilterOn) != 0) {
        float w = 0.0f;
        struct {
            u32 flag;
            float limit;
        } record{dev + kDevFilterAfter, kCutoffLimit};
        StackArgs st(sp, {gaddr(&record)});
        f_002c2994(r1, fbits(device_rate), fbits(1.0f), gaddr(&w), st.sp);
        if (w != ref<float>(dev + kDevCutoff)) {
            f_002b7bb8(dev + kDevCoeffs, fbits(w), 0, 0, sp);
            ref<float>(dev + kDevCutoff) = w;
        }
        base = kFilterLatency;
    }
    set_latency(float(layout[0]) + base);
    ref<float>(dev + 36) = float(layout[0]);
    ref<u8>(dev + kDevResampling) = 1;
    return ret(0);
}

// Anti-alias cutoff: engine rate r0, device rate r1, factor r2 (float bits), result to r3;
// stack: record {flag byte address, highest cutoff}.
GUEST_FN(f_002c2994) {
    const float p = asf(r0), q = asf(r1), x = asf(r2);
    const u32 record = stack_arg(sp, 0);
    float c, norm;
    u8 flag;
    if (q > p * x || p != p || q != q) {
        c = p * x * kNyquistShare;
        norm = q;
        flag = 1;
    } else {
        c = q / (x + x);
        norm = p;
        flag = 0;
    }
    c = c / kCutoffMargin;
    const float limit = ref<float>(record + 4);
    if (limit < c) c = limit;
    float w = kRadiansPerHertz * c / norm;
    if (w < kMinCutoffW) w = kMinCutoffW;
    ref<float>(r3) = w;
    ref<u8>(load32(record)) = flag;
    return ret(0);
}

// Block schedule and ring capacity of device r0.
GUEST_FN(f_002c0d00) {
    const u32 dev = r0;
    const u32 engine = load32(dev + kInstEngine);
    auto& t1 = ref<float>(dev + kDevThreshold1);
    auto& t2 = ref<float>(dev + kDevThreshold2);
    const float frame_time = ref<float>(dev + kDevFrameTime);
    const float e = float(load32(dev + kDevScheduleBlocks)) * frame_time;
    if (e > t2) {
        t2 = e;
        ref<float>(engine + 96) = e + frame_time;
    }
    if (t2 > t1) {
        ref<float>(engine + 92) = ref<float>(engine + 96);
        t1 = t2;
    }
    if (!ref<u8>(dev + kDevTimerMode)) {
        store32(dev + kDevCapacity, kRingFrames);
        return ret(0);
    }
    const float device_rate = ref<float>(dev + kDevRate);
    const u32 frames = u32(round_saturate(device_rate * t1));
    const u32 d = load32(dev + kDevMixCapacity);
    const u32 e2 = to_unsigned(std::ceil(ref<float>(engine + kEngRate) / device_rate));
    if (e2 != 0 && ((frames + d) >> 8) * e2 > 63)
        ref<float>(engine + 92) = kScheduleFrames / device_rate + frame_time;
    store32(dev + kDevCapacity, (frames + d + 31) & ~31u);
    return ret(0);
}

// Initialises output device r0 with configuration record r1 (or the type's defaults) and opens
// it. 1 on success, 0 when an allocation or the open fails.
GUEST_FN(f_002df7a8) {
    const u32 dev = r0;
    const u32 engine = current_engine();
    const u32 b = track_bridge();
    store32(dev + kInstVtable, gaddr(vt_output_device));
    for (u32 k = 0; k < 8; k++) ref<float>(dev + kDevFilterStates + 4 * k) = kStateClear;

    const u32 type = load32(dev + kInstType);
    store32(dev + kInstParams, dev + kDevStereo);
    f_002ae090(type, dev + kDevStereo, 0, 0, sp);

    alignas(8) u32 defaults[6] = {};
    u32 config = r1;
    if (config == 0) {
        f_002adff0(0, type, gaddr(defaults), 0, sp);
        config = gaddr(defaults);
    }
    store32(dev + kDevKernel, load32(config));
    store32(dev + kDevFilterOn, load32(config + 8));

    set_bridge_word(kBrOutputState, 0);
    store32(b + kBrPreviousState, 0);
    store32(engine + kEngDevice, dev);
    ref<u8>(dev + kDevUseJobs) = ref<u8>(engine + 328) != 0;
    store32(dev + kDevParallelMin, load32(engine + 332));
    const float engine_rate = ref<float>(engine + kEngRate);
    ref<float>(dev + kDevEngineRate) = engine_rate;
    ref<float>(dev + kDevBlockTime) = kBlockLengthFrames / engine_rate;
    store32(dev + kDevContexts, load32(engine + 100));
    ref<u8>(dev + kDevTimerMode) = ref<u8>(engine + 329) != 0;
    ref<u8>(dev + kDevThreadMode) = ref<u8>(engine + 330) != 0;

    const u32 work = ((dev + 391) & ~7u);
    store16(dev + kDevWorkOffset, u16(work - dev));
    store32(dev + kDevWake, work + 256);
    f_00295468(work + 256, 0, 1, 0, sp);
    store32(dev + kDevPumpHandle, work + 272);
    store32(work + 272, 0);

    for (u32 field : {kDevOwned, kDevTiming, kDevMix, kDevRingRaw, kDevArena}) store32(dev + field, 0);
    if (lo32(f_002b4350(dev, 0, 0, 0, sp)) == 0) return ret(0);

    store32(b + kBrTimerEngine, engine);
    for (u32 off : {264u, 268u, 272u}) ref<float>(b + off) = kStateClear;
    for (u32 off : {252u, 256u, 260u, 276u}) store32(b + off, 0);
    ref<float>(engine + kEngTimingScale) = float(f_0028cb3c(0, 0, 0, 0, sp));

    if (lo32(f_002b423c(dev, 0, 0, 0, sp)) == 0) return ret(0);

    ref<u8>(b + kBrByte284) = 0;
    if (ref<u8>(b + kBrRatesReady) == 0) {
        ref<float>(b + kBrRates) = float(ref<s32>(b + kBrInitRate));
        ref<u8>(b + kBrRatesReady) = 1;
        ref<u8>(b + kBrRateCount) = 1;
        ref<u8>(b + kBrDeriveFlag) = 1;
    }
    ref<float>(dev + kDevCutoff) = kStateClear;
    f_002d42f8(dev, fbits(engine_rate), 0, 0, sp);

    const float device_rate = ref<float>(dev + kDevRate);
    const u32 blocks = to_unsigned(std::ceil(device_rate / engine_rate));
    ref<float>(dev + kDevFrameTime) = kBlockLengthFrames / device_rate;
    store32(dev + kDevMixCapacity, blocks * 256 + 8);
    ref<float>(dev + kDevThreshold1) = ref<float>(engine + 92) - ref<float>(dev + kDevFrameTime);
    ref<float>(dev + kDevThreshold2) = ref<float>(engine + 96) - ref<float>(dev + kDevFrameTime);
    store32(dev + kDevScheduleBlocks, 1);
    f_002c0d00(dev, 0, 0, 0, sp);

    if (ref<u8>(dev + kDevTimerMode)) {
        store32(dev + kDevBlockCounter, 0);
        store32(dev + kDevCompleted, 0);
        store32(dev + kDevTimerClock, kTimerBase0);
        store32(dev + kDevTimerClock + 4, kTimerBase1);
        for (u32 field : {kDevInFlight, kDevSubmitIndex, kDevCompleteIndex}) store32(load32(dev + field), 0);
    }
    ref<u8>(b + kBrJobsInFlight) = 0;
    ref<u8>(dev + kDevFaded) = 0;
    store16(dev + kDevJobCapacity, 0);
    store16(dev + kDevJobCount, 0);
    ref<u8>(dev + kDevPumpRunning) = 0;
    store32(dev + kDevLevels, 0);

    // Job set-up on the bridge's job-thread attribute records.
    const u32 attrs = b + kBrJobAttrs;
    if (const u32 last = load32(dev + kDevLastTask); last && load32(engine + 72)) {
        f_003a6ed0(last, 0, 0, 0, sp);
        f_003a72e0(last, load32(engine + 72), attrs, 0, sp);
    }
    auto job_attrs = [&](u32 rec, u32 stack, const char* name, u32 entry) {
        f_003a6d38(rec, 0, 0, 0, sp);
        store32(rec + 16, stack);
        store32(rec + 20, 63);
        ref<u8>(rec + 24) = 0;
        ref<u8>(rec + 25) = 0;
        if (ref<u8>(engine + 88) && load32(engine + 80))
            std::memcpy(ptr<void>(rec), ptr<void>(load32(engine + 80)), 32);
        else
            store32(rec + 16, 0);
        f_003a6d74(rec, gaddr(name), 0, 0, sp);
        f_003a6d68(rec, entry, 0, 0, sp);
    };
    job_attrs(attrs + 96, 128, kMixerThreadName, img(0x002e97ec));
    if (ref<u8>(dev + kDevTimerMode)) {
        job_attrs(attrs + 64, 0, kBlockTaskName, img(0x002dd648));
        job_attrs(attrs + 32, 0, kCompletionTaskName, img(0x002cd284));
    }

    // The mix block exists before open starts the threads that render into it.
    if (!allocate_mix_block(dev, engine, ref<u8>(b + kBrInitChannels), sp)) return ret(0);
    if (lo32(f_002df604(dev, engine, 0, 0, sp)) == 0) return ret(0);
    return ret(1);
}

// Timer-mode completion of block r3 on device r0: the rendered block goes into the ring.
GUEST_FN(f_002cd284) {
    const u32 dev = r0, block = r3;
    if (bridge_byte(kBrRunning) == 0) return ret(0);
    const u32 engine = load32(dev + kInstEngine);
    engine_lock(engine, sp);
    auto advance = [&] {
        auto& index = ref<u32>(load32(dev + kDevCompleteIndex));
        index = index == 63 ? 0 : index + 1;
        auto& in_flight = ref<s32>(load32(dev + kDevInFlight));
        if (in_flight > 0) in_flight--;
    };
    if (block == load32(dev + kDevBlockCounter)) {
        const u32 b = track_bridge();
        store32(b + kBrBusyStart, lo32(f_002b95f4(kClockUpdate, 0, 0, 0, sp)));
        u32 sum = 0;
        for (u32 k = 0; k < load16(dev + kDevJobCount); k++) sum += load32(load32(dev + kDevStats) + 16 * k);
        store32(engine + 264, sum);
        if (bridge_word(kBrOutputState) == 1) f_002b6444(dev, load32(dev + kDevStaged), 0, 0, sp);
        f_002c7e24(b + kBrBusy, 0, 0, 0, sp);
        ref<double>(engine + kEngTime) += double(ref<float>(engine + kEngBlockDuration));
        advance();
        store32(dev + kDevCompleted, load32(dev + kDevCompleted) + 1);
        engine_unlock(engine, sp);
        return ret(0);
    }
    advance();
    f_002b9654(engine, load32(load32(dev + kDevInFlight)), 0, 0, sp);
    return ret(0);
}

namespace {

// The output type's record: a processing node without ports, with two creation parameters (the
// resampler kernel, 0 linear; the anti-alias filter, on) and no run-time parameters of its own.
struct OutputTypeRecord {
    u32 words[12] = {};
    u8 kind = 8, creation = 2, runtime = 0, groups = 0;
    u8 ports = 0, byte53 = 0, byte54 = 0, prepared = 0;
    alignas(8) u8 records[2][40] = {};  // parameter records: +1 value type, +8 default (double)
};

constexpr u8 kIntegerValue = 0;
u32 code_of(fn_t fn) { return img(guest_addr_of(fn)); }
constexpr u8 kSwitchValue = 7;

static_assert(offsetof(OutputTypeRecord, kind) == kTypeKind &&
              offsetof(OutputTypeRecord, prepared) == kTypePrepared);

// The record lives as long as the program and keeps its address across loads of the library;
// its data is filled once (registration converts the parameter records in place), its code
// words on every call, since they follow the image.
OutputTypeRecord g_output_type_record = [] {
    OutputTypeRecord r;
    r.words[kTypeParamRecords / 4] = gaddr(g_output_type_record.records);
    r.words[kTypeId / 4] = sound::kOutputTypeId;
    const double defaults[2] = {0.0, 1.0};
    const u8 types[2] = {kIntegerValue, kSwitchValue};
    for (u32 k = 0; k < 2; k++) {
        r.records[k][1] = types[k];
        std::memcpy(&r.records[k][8], &defaults[k], 8);
    }
    return r;
}();

}  // namespace

u32 audio::output_device_type_record() { return gaddr(&g_output_type_record); }

u32 audio::output_device_type() {
    OutputTypeRecord& r = g_output_type_record;
    // The device's state ends with its work area: 660 bytes at a 16-byte boundary.
    r.words[kTypeStateSize / 4] = code_of(f_002af898);
    r.words[kTypeConstruct / 4] = code_of(f_002df7a8);
    r.words[kTypeFunctions / 4] = gaddr(nf_output_device);
    return gaddr(&r);
}
