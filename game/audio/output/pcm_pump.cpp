// The PCM pump thread: drains the output device's ring into the Java audio track one 512-frame
// period at a time, paced by a monotonic deadline, and wakes the mixer thread to refill the ring.
// With the game clock's step fixed the deadline is on the game's clock: the output then moves on
// with the game's time (a period for every period's worth of game time, none lost), whatever the
// machine's speed.
#include <chrono>

#include "game/audio/output/output_device.h"
#include "game/core/sync_types.h"
#include "game_clock.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

const char kPumpThreadName[] = "AudioPump";
constexpr float kMillisecondsPerSecond = 1000.0f;

// JNI function-table indices.
constexpr u32 kVmAttach = 4, kVmDetach = 5, kVmGetEnv = 6;
constexpr u32 kEnvCallIntMethodV = 50, kEnvCallVoidMethodV = 62, kEnvSetShortArrayRegion = 210;
constexpr u32 kJniVersion = 0x10001;
constexpr s32 kNotAttached = -2;

// A deadline that has fallen this many periods behind starts again from now, so that a stall
// never turns into a burst of periods.
constexpr u32 kMaxLagPeriods = 4;

uint64_t vm_call(u32 vm, u32 index, u32 a1 = 0, u32 a2 = 0) {
    return call_ind(load32(load32(vm) + 4 * index), vm, a1, a2, 0, 0);
}

u32 env_fn(u32 env, u32 index) { return load32(load32(env) + 4 * index); }

// The JNIEnv of this thread, attaching it when needed; 0 without a JavaVM or on failure.
u32 thread_env(u32 vm) {
    if (vm == 0) return 0;
    u32 env = 0;
    if (s32(lo32(vm_call(vm, kVmGetEnv, gaddr(&env), kJniVersion))) == kNotAttached) {
        env = 0;
        vm_call(vm, kVmAttach, gaddr(&env), 0);
    }
    return env;
}

void call_void(u32 env, u32 object, u32 method, u32 sp) {
    u32 none = 0;
    call_ind(env_fn(env, kEnvCallVoidMethodV), env, object, method, gaddr(&none), sp);
}

bool keep_running(u32 dev) {
    return bridge_byte(kBrRunning) != 0 && atomic_load8(dev + kDevPumpRunning) != 0;
}

using steady = std::chrono::steady_clock;

// The game clock's monotonic time, on the steady clock's scale.
steady::time_point game_now() {
    const timespec t = game_clock::now(false);
    return steady::time_point(std::chrono::duration_cast<steady::duration>(
        std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

// How often the pump looks at the fixed game clock while it waits for it (real time).
constexpr TimeValue kGameClockPoll = {0, 1000000};
// How often a pump without a period duration looks whether it is still to run.
constexpr TimeValue kIdlePoll = {0, 100000000};
constexpr double kLongestPeriodSeconds = 3600.0;

}  // namespace

// Starts the pump of device r0 unless it runs already.
GUEST_FN(f_002b8e88) {
    const u32 dev = r0;
    if (atomic_load8(dev + kDevPumpRunning)) return ret(0);
    const u32 engine = load32(dev + kInstEngine);
    __atomic_store_n(ptr<u8>(dev + kDevPumpRunning), 1, __ATOMIC_SEQ_CST);
    store16(dev + kDevPeriod, kPumpPeriod);
    u32 attrs[6];
    f_00293ee4(gaddr(attrs), 0, 0, 0, sp);
    attrs[0] = 0;
    attrs[1] = load32(engine + 304);
    attrs[2] = u32(s32(load32(engine + 300)) / 2);
    attrs[3] = ref<u8>(engine + 338);
    ref<u8>(gaddr(attrs) + 16) = 0;
    attrs[5] = gaddr(kPumpThreadName);
    StackArgs st(sp, {lo32(f_00293f14(0, 0, 0, 0, sp))});
    return f_0029535c(load32(dev + kDevPumpHandle), img(0x002c64e4), dev, gaddr(attrs), st.sp);
}

// Stops the pump of device r0 and waits for it, when the output is stopped.
GUEST_FN(f_002b8f24) {
    const u32 dev = r0;
    if (bridge_word(kBrOutputState) != 0 || !atomic_load8(dev + kDevPumpRunning)) return ret(0);
    __atomic_store_n(ptr<u8>(dev + kDevPumpRunning), 0, __ATOMIC_SEQ_CST);
    return f_00294894(load32(dev + kDevPumpHandle), track_bridge() + kBrWaitLimit, 0, 0, sp);
}

// The pump thread's body (device r0).
GUEST_FN(f_002c64e4) {
    using clock = steady;
    const u32 dev = r0;
    const u32 b = track_bridge();
    const u32 period = load16(dev + kDevPeriod);
    const u32 ch = ref<u8>(b + kBrChannels);
    const u32 n = period * ch;
    const u32 ring_samples = load32(dev + kDevCapacity) * ch;
    const u32 vm = load32(b + kBrVm);

    if (const u32 env = thread_env(vm)) call_void(env, load32(b + kBrTrack), load32(b + kBrPlay), sp);

    if (keep_running(dev)) {
        // The sleep of one period, in whole milliseconds as the track's clients expect, is only
        // the granularity; the pace itself follows the exact period duration.
        const u32 ms = [&] {
            const float x = float(period) * kMillisecondsPerSecond / ref<float>(dev + kDevRate);
            return x > 0.0f ? (x >= 4294967296.0f ? 0xFFFFFFFFu : u32(x)) : 0u;
        }();
        const auto period_time =
            std::chrono::duration<double>(double(period) / double(ref<float>(dev + kDevRate)));
        // A period's duration the clock can hold (a rate of 0 gives none).
        const auto step = period_time.count() > 0.0 && period_time.count() < kLongestPeriodSeconds
                              ? std::chrono::duration_cast<clock::duration>(period_time)
                              : clock::duration(0);
        const bool on_game_clock = game_clock::fixed();
        auto deadline = on_game_clock ? game_now() : clock::now();
        do {
            if (on_game_clock && game_now() < deadline) {
                TimeValue t = kGameClockPoll;
                f_0029447c(gaddr(&t), 0, 0, 0, sp);
                continue;
            }
            bool handed = false;
            if (ring_available(dev) >= period) {
                // A period is handed over while an output reset cannot empty the ring under it:
                // the count checked here is the count the period is taken from.
                const RingGuard guard;
                if (ring_available(dev) >= period) {
                    u32 r = load32(dev + kDevReadPos);
                    if (bridge_word(kBrOutputState) == 1) {
                        const u32 ring = load32(dev + kDevRing);
                        if (r + n > ring_samples)
                            std::memcpy(ptr<void>(ring + 2 * ring_samples), ptr<void>(ring),
                                        2 * (r + n - ring_samples));
                        if (const u32 env = thread_env(vm)) {
                            const u32 array = load32(b + kBrArray);
                            StackArgs st(sp, {ring + 2 * r});
                            call_ind(env_fn(env, kEnvSetShortArrayRegion), env, array, 0, n, st.sp);
                            const u32 args[3] = {array, 0, n};
                            call_ind(env_fn(env, kEnvCallIntMethodV), env, load32(b + kBrTrack),
                                     load32(b + kBrWrite), gaddr(args), sp);
                        }
                    }
                    r += n;
                    if (r >= ring_samples) r -= ring_samples;
                    store32(dev + kDevReadPos, r);
                    ring_add(dev, -s32(period));
                    handed = true;
                }
            }
            const u32 wake = wake_semaphore(dev);
            if (s32(lo32(f_00293eb8(wake, 0, 0, 0, sp))) == 0) f_00293fdc(wake, 1, 0, 0, sp);

            if (on_game_clock) {
                // The next period is due a period's worth of game time later; a period the
                // mixer had not written yet is handed as soon as it is there.
                if (handed) {
                    deadline += step;
                } else {
                    TimeValue t = kGameClockPoll;
                    f_0029447c(gaddr(&t), 0, 0, 0, sp);
                }
                continue;
            }

            if (step <= clock::duration(0)) {
                // No period duration (no device rate: the audio device did not open): the pump
                // waits a while rather than spin, as the period's own long sleep would.
                TimeValue t = kIdlePoll;
                f_0029447c(gaddr(&t), 0, 0, 0, sp);
                continue;
            }
            deadline += step;
            const auto now = clock::now();
            if (ms == 0 || now - deadline > kMaxLagPeriods * step) deadline = now;
            if (deadline > now) {
                const auto wait =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
                TimeValue t{s32(wait / 1000000000), s32(wait % 1000000000)};
                f_0029447c(gaddr(&t), 0, 0, 0, sp);
            } else {
                TimeValue zero{0, 0};
                f_0029447c(gaddr(&zero), 0, 0, 0, sp);
            }
        } while (keep_running(dev));
    }

    if (const u32 env = thread_env(vm)) {
        call_void(env, load32(b + kBrTrack), load32(b + kBrStop), sp);
        vm_call(vm, kVmDetach);
    }
    return ret(0);
}
