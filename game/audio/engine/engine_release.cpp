// Suspending the output and releasing the engine, both handing over to the audio side and
// waiting for it with a bound; and timer mode, where the blocks the ring needs are submitted to
// the job system as linked pairs of tasks.
#include <cstdio>

#include "game/audio/output/output_device.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

const char kBlockTaskName[] = "AudioBlock";
const char kCompletionTaskName[] = "AudioComplete";
const char kUpdateTaskName[] = "AudioUpdate";

constexpr float kHalf = 0.5f;
constexpr s32 kDefaultDueFrames = 256;  // frames asked for when the ring holds the target already
constexpr u32 kMaxBlocksInFlight = 63;

// Longest waits for the audio side, in 1 ms steps: past them the caller goes on without it.
constexpr u32 kReleaseWaitMs = 2000;
constexpr u32 kSuspendWaitMs = 2000;

// Static task descriptors of timer mode (32 bytes each).
alignas(8) u8 g_block_task[32];
alignas(8) u8 g_completion_task[32];
alignas(8) u8 g_update_task[32];

void sleep_ms(u32 sp) {
    TimeValue one{0, 1000000};
    f_0029447c(gaddr(&one), 0, 0, 0, sp);
}

s32 round_saturate(float x) { return arm_f2iz(x + (x < 0.0f ? -kHalf : kHalf)); }

u32 engine_of(u32 dev) { return load32(dev + kInstEngine); }

void refresh_descriptor(u32 engine, u8* d, const char* name, u32 entry, u32 sp) {
    if (ref<u8>(engine + 89) && load32(engine + 84)) std::memcpy(d, ptr<void>(load32(engine + 84)), 32);
    store32(gaddr(d) + 28, entry);
    f_003a6d74(gaddr(d), gaddr(name), 0, 0, sp);
}

// Creates a task of descriptor d whose entry receives the four words.
void create_task(u32 handle, u32 engine, const u8* d, u32 w0, u32 w1, u32 w2, u32 w3, u32 sp) {
    u32 data[4] = {w0, w1, w2, w3};
    f_003a7318(handle, load32(engine + 76), gaddr(d), gaddr(data), sp);
}

// Makes task `later` wait for task `first`.
void wait_for(u32 later, u32 first, u32 sp) {
    if (!lo32(f_003a6f20(first, 0, 0, 0, sp))) return;
    u32 dependency[8] = {};
    f_003a7068(gaddr(dependency), later, 0, 0, sp);
    f_003a70ac(first, gaddr(dependency), 1, 0, sp);
}

}  // namespace

// Releases engine r0: the audio side drops every graph instance and stops, the commands drain,
// then every service, list and block goes back to the engine's allocator.
GUEST_FN(f_002dd9a8) {
    const u32 e = r0;
    engine_lock(e, sp);
    if (const u32 dev = load32(e + kEngDevice)) {
        if (const u32 command = command_reserve(e, 8)) {
            store32(command, img(0x002d18f0));
            store32(command + 4, e);
        }
        if (ref<u8>(e + 329) && !ref<u8>(e + 330)) f_002dd2c8(dev, 0, 0, 1, sp);
    } else {
        // Commands still queued may name graph instances: they run before the instances go.
        if (load32(e + kEngineCommandUsed) != 0) f_002c9224(e, 0, 0, 0, sp);
        u32 command[2] = {img(0x002d18f0), e};
        f_002d18f0(gaddr(command), 0, 0, 0, sp);
    }
    engine_unlock(e, sp);

    const u32 dev = load32(e + kEngDevice);
    u32 waited = 0;
    while (atomic_load32(e + kEngDevice) != 0 && waited++ < kReleaseWaitMs) sleep_ms(sp);
    if (atomic_load32(e + kEngDevice) != 0) {
        // The device did not stop: end its mixer loop from this side, and when the loop does not
        // leave either, keep the engine rather than free it under a live thread.
        std::fprintf(stderr, "[AUDIO] release: output device did not stop\n");
        set_bridge_byte(kBrRunning, 0);
        f_00293fdc(wake_semaphore(dev), 2, 0, 0, sp);
        if (!mixer_loop_wait_gone(dev, kReleaseWaitMs)) {
            std::fprintf(stderr, "[AUDIO] release: mixer thread did not stop; engine kept\n");
            return ret(0);
        }
        store32(e + kEngDevice, 0);
    }

    f_00288a54(load32(e + kEngUpdateLockPtr), 0, 0, 0, sp);
    for (u32 rounds = 0; rounds < kReleaseWaitMs; rounds++) {
        if (load32(e + kEngineCommandUsed) == 0 && s32(load32(e + 296)) <= 0) break;
        f_002c9224(e, 0, 0, 0, sp);
        if (load32(e + kEngineCommandUsed) == 0 && s32(load32(e + 296)) <= 0) break;
        sleep_ms(sp);
    }
    f_00288aa4(load32(e + kEngUpdateLockPtr), 0, 0, 0, sp);

    engine_lock(e, sp);
    // The registries record their engine: the plug-in registry at +16, the decoder registry at +12.
    const struct {
        u32 field, engine_word;
    } owned[] = {{kEngPluginRegistry, 16}, {kEngDecoderRegistry, 12}, {56, 0}};
    for (const auto& o : owned) {
        const u32 block = load32(e + o.field);
        if (block == 0) continue;
        const u32 owner = o.engine_word ? load32(block + o.engine_word) : e;
        gallocator_free(load32((owner ? owner : e) + kEngAllocator), block, 0, sp);
        store32(e + o.field, 0);
    }
    if (const u32 table = load32(e + kEngServices)) {
        for (u32 k = 0; k < 16 && load32(table + 4 * k) != 0; k++)
            if (const u32 teardown = load32(table + 128 + 4 * k))
                call_ind(teardown, e, load32(table + 64 + 4 * k), load32(table + 4 * k), 0, sp);
        gallocator_free(load32(e + kEngAllocator), table, 0, sp);
        store32(e + kEngServices, 0);
    }
    for (u32 list : {kEngCallbackLists, kEngCallbackLists + 32}) {
        f_002cb350(e + list, 0, 0, 0, sp);
        f_002abe18(e + list, 0, 0, 0, sp);
    }
    engine_unlock(e, sp);

    const u32 allocator = load32(e + kEngAllocator);
    for (u32 field : {kEngineCommandBase, kEngActive})
        if (const u32 block = load32(e + field)) gallocator_free(allocator, block, 0, sp);
    if (g_audio_track_bridge.engine == e) g_audio_track_bridge.engine = 0;
    gallocator_free(allocator, e, 0, sp);
    return ret(0);
}

// Suspends output device r0 and waits (with a bound) until the audio side has run an update.
GUEST_FN(f_002dd77c) {
    const u32 dev = r0;
    const u32 state = bridge_word(kBrOutputState);
    if (state == 0) return ret(0);
    const u32 e = engine_of(dev);
    engine_lock(e, sp);
    vcall(dev, 1, 3, 0, 0, sp);
    const u32 h = load32(e + kEngUpdateCounter);
    engine_unlock(e, sp);
    const bool timer = ref<u8>(dev + kDevTimerMode) != 0;
    const bool own_thread = !timer || ref<u8>(dev + kDevThreadMode) != 0;
    for (u32 waited = 0; atomic_load32(e + kEngUpdateCounter) <= h; waited++) {
        if (waited >= kSuspendWaitMs) {
            std::fprintf(stderr, "[AUDIO] suspend: no update from the audio side\n");
            break;
        }
        if (state == 1 && own_thread) {
            sleep_ms(sp);
            continue;
        }
        if (timer) {
            engine_lock(e, sp);
            const s32 target = round_saturate(ref<float>(dev + kDevThreshold1) * ref<float>(dev + kDevRate));
            f_002dd2c8(dev, lo32(f_002cbda8(dev, u32(target), 0, 0, sp)), 0, 0, sp);
            engine_unlock(e, sp);
        } else if (state != 1) {
            // Halted: render a block here. The render takes the processing lock and then the
            // engine lock, in the mixer thread's order, so the engine lock is not held around it;
            // a mixer thread still waiting for its next period is woken to see the halt and let
            // the processing lock go.
            const u32 wake = wake_semaphore(dev);
            if (s32(lo32(f_00293eb8(wake, 0, 0, 0, sp))) == 0) f_00293fdc(wake, 1, 0, 0, sp);
            vcall(dev, 1, 4, 0, 0, sp);
        }
        if (state != 1 || timer) sleep_ms(sp);
    }
    return ret(0);
}

// One timer-mode step of device r0: waits for a wake-up, then submits the blocks due.
GUEST_FN(f_002dd648) {
    const u32 dev = r0;
    const u32 e = engine_of(dev);
    f_00294090(wake_semaphore(dev), track_bridge() + kBrWaitLimit, 0, 0, sp);
    if (bridge_word(kBrOutputState) == 2) return ret(0);
    u32 first_due = 0;
    for (u32 k = 0;; k++) {
        engine_lock(e, sp);
        if (bridge_byte(kBrRunning) == 0) {
            engine_unlock(e, sp);
            break;
        }
        const s32 target = round_saturate(ref<float>(dev + kDevThreshold2) * ref<float>(dev + kDevRate));
        const u32 due = lo32(f_002cbda8(dev, u32(target), 0, 0, sp));
        if (k == 0) first_due = due;
        if (bridge_word(kBrOutputState) == 0) {
            f_002dd2c8(dev, 0, 0, 0, sp);
            engine_unlock(e, sp);
            break;
        }
        if (due == 0) {
            engine_unlock(e, sp);
            break;
        }
        f_002dd2c8(dev, 1, 0, 0, sp);
        engine_unlock(e, sp);
        if (k + 1 >= 2 * first_due) break;
    }
    return ret(0);
}

// The number of blocks device r0 should have submitted to fill its ring to r1 frames.
GUEST_FN(f_002cbda8) {
    const u32 dev = r0;
    const s32 target = s32(r1);
    const s32 in_flight = ref<s32>(load32(dev + kDevInFlight));
    auto limit = [&](s32 blocks) { return ret(u32(std::max(0, blocks - in_flight))); };
    const u32 state = bridge_word(kBrOutputState);
    if (state == 0) return ret(0);
    if (state == 2) return limit(s32(kMaxBlocksInFlight));
    const s32 available = s32(ring_available(dev));
    const s32 d = target > available ? target - available : kDefaultDueFrames;
    const s32 frames = arm_f2iz(float(d) * ref<float>(dev + kDevRatio));
    ref<float>(dev + kDevBuffered) = float(u32(available)) / ref<float>(dev + kDevRate);
    return limit(std::min((frames + 255) >> 8, s32(kMaxBlocksInFlight)));
}

// Submits timer-mode work on device r0: up to r1 blocks, after task r2 (or none); r3 asks for
// one update only.
GUEST_FN(f_002dd2c8) {
    const u32 dev = r0, wait_handle = r2;
    const u32 e = engine_of(dev);
    if (load32(e + 76) == 0) return ret(0);  // no job scheduler: nothing can run the work
    const s32 target = round_saturate(ref<float>(dev + kDevThreshold1) * ref<float>(dev + kDevRate));
    const u32 due = lo32(f_002cbda8(dev, u32(target), 0, 0, sp));
    if (bridge_byte(kBrRunning) == 0) return ret(0);
    const u32 n = std::min(r1, due);
    u32 first[3] = {}, last[3] = {};
    f_003a6ed0(gaddr(first), 0, 0, 0, sp);
    f_003a6ed0(gaddr(last), 0, 0, 0, sp);
    const u32 counter = load32(dev + kDevBlockCounter);
    if (bridge_word(kBrOutputState) == 0 || r3 != 0) {
        refresh_descriptor(e, g_update_task, kUpdateTaskName, img(0x002e9c0c), sp);
        create_task(gaddr(first), e, g_update_task, dev, 0, 0, counter, sp);
        std::memcpy(last, first, sizeof last);
    } else if (n >= 1) {
        f_002cafbc(dev, n, gaddr(first), gaddr(last), sp);
    } else {
        create_task(gaddr(first), e, ptr<u8>(track_bridge() + kBrJobAttrs), 0, 0, 0, 0, sp);
        std::memcpy(last, first, sizeof last);
    }
    if (n >= 1)
        for (u32 k = 0; k < n; k++)
            ref<double>(dev + kDevTimerClock) += double(ref<float>(dev + kDevBlockTime));
    u32 hold[8] = {};
    f_003a7068(gaddr(hold), gaddr(first), 0, 0, sp);
    if (wait_handle && load32(wait_handle + 4)) wait_for(gaddr(first), wait_handle, sp);
    const u32 previous = load32(dev + kDevLastTask);
    wait_for(gaddr(first), previous, sp);
    std::memcpy(ptr<void>(previous), last, sizeof last);
    f_003a6e10(gaddr(hold), 0, 0, 0, sp);
    return ret(0);
}

// Submits r1 blocks of device r0 as block-step and completion tasks; the first task's handle goes
// to r2, the last one's to r3.
GUEST_FN(f_002cafbc) {
    const u32 dev = r0, n = r1;
    const u32 e = engine_of(dev);
    refresh_descriptor(e, g_block_task, kBlockTaskName, img(0x002e9c0c), sp);
    refresh_descriptor(e, g_completion_task, kCompletionTaskName, img(0x002cd284), sp);
    const u32 ring_a = load32(dev + kDevRingA), ring_b = load32(dev + kDevRingB);
    auto& index = ref<u32>(load32(dev + kDevSubmitIndex));
    const u32 counter = load32(dev + kDevBlockCounter);
    for (u32 i = 0; i < n; i++) {
        const u32 k = index & 63;
        create_task(ring_a + 12 * k, e, g_block_task, dev, 1, 0, counter, sp);
        create_task(ring_b + 12 * k, e, g_completion_task, dev, 0, 0, counter, sp);
        wait_for(ring_b + 12 * k, ring_a + 12 * k, sp);
        if (i > 0)
            wait_for(ring_a + 12 * k, ring_b + 12 * (k == 0 ? 63 : k - 1), sp);
        else
            std::memcpy(ptr<void>(r2), ptr<void>(ring_a + 12 * k), 12);
        index = k == 63 ? 0 : k + 1;
        auto& in_flight = ref<s32>(load32(dev + kDevInFlight));
        in_flight++;
    }
    const u32 k = index & 63;
    std::memcpy(ptr<void>(r3), ptr<void>(ring_b + 12 * (k == 0 ? 63 : k - 1)), 12);
    return ret(0);
}
