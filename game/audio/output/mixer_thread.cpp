// The mixer thread: its start routine, the ring-buffer mix loop that runs the engine update and
// renders blocks while the ring has room, the start of a block's processing, the synchronous
// block entry, the output device's control operation and the externally driven tick.
#include "game/audio/output/output_device.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "host.h"
#include "protos.h"

using namespace audio;

namespace {

// Handler of the device's 8-byte command {handler, device}, posted by code 3.
constexpr u32 kSuspendHandler = 0x002c84cc;

// Handlers of the 16-byte commands {handler, device, one payload pair} that codes 1, 2 and 5
// post: each runs the same reset check over the whole record, so that the update goes on with
// the next command rather than running the payload as one; the start (code 2) then puts an idle
// output into the running state, from which the mixer renders blocks.
uint64_t device_payload_command(u32 record, u32, u32, u32, u32 sp) {
    f_002c84cc(record, 0, 0, 0, sp);
    return ret(16);
}
uint64_t device_start_command(u32 record, u32, u32, u32, u32 sp) {
    f_002c84cc(record, 0, 0, 0, sp);
    if (bridge_word(kBrOutputState) == 0) set_bridge_word(kBrOutputState, 1);
    return ret(16);
}
uint32_t g_payload_handler = 0, g_start_handler = 0;
// Sample formats the output can take, by identifier, and what the query answers for each.
constexpr u32 kFormatInfo[4] = {0, 16, 16, 0};

u32 engine_of(u32 dev) { return load32(dev + kInstEngine); }
u32 clock_now() { return lo32(f_002b95f4(kClockUpdate, 0, 0, 0, 0)); }

void processing_lock(u32 engine, u32 sp) { f_00288a54(load32(engine + kEngUpdateLockPtr), 0, 0, 0, sp); }
void processing_unlock(u32 engine, u32 sp) { f_00288aa4(load32(engine + kEngUpdateLockPtr), 0, 0, 0, sp); }

bool running() { return bridge_byte(kBrRunning) != 0; }
u32 output_state() { return bridge_word(kBrOutputState); }

// Waits for the block processing in flight, then sums its job times into engine +264.
void collect(u32 dev, u32 sp) {
    const u32 b = track_bridge();
    if (!ref<u8>(b + kBrJobsInFlight)) return;
    const u32 handle = load32(dev + kDevLastTask);
    if (handle && lo32(f_003a6f30(handle, 0, 0, 0, sp)) == 0) f_003a71fc(handle, 0, 0, 0, sp);
    u32 sum = 0;
    const u32 stats = load32(dev + kDevStats);
    for (u32 k = 0; stats && k < load16(dev + kDevJobCount); k++) sum += load32(stats + 16 * k);
    store32(engine_of(dev) + 264, sum);
    ref<u8>(b + kBrJobsInFlight) = 0;
}

void update(u32 engine, u32 sp) { f_002c9224(engine, 0, 0, 0, sp); }

// A block started is staged one pass later: two passes without a frame are a stall.
constexpr int kIdleBlockLimit = 3;

}  // namespace

// The mixer thread's start routine (device r0).
GUEST_FN(f_002e97ec) {
    const u32 dev = r0;
    if (!ref<u8>(dev + kDevTimerMode)) {
        f_002e9448(dev, 0, 0, 0, sp);
        return ret(0);
    }
    while (running()) f_002dd648(dev, 0, 0, 0, sp);
    mixer_loop_leave(dev);
    return ret(0);
}

// The ring-buffer mix loop of device r0; returns once the output stops running.
GUEST_FN(f_002e9448) {
    const u32 dev = r0;
    const u32 engine = engine_of(dev);
    const u32 b = track_bridge();
    auto& previous = ref<u32>(b + kBrPreviousState);
    mixer_loop_enter(dev);
    previous = output_state();
    processing_lock(engine, sp);
    bool leave = !running();
    while (!leave) {
        f_00294090(wake_semaphore(dev), b + kBrWaitLimit, 0, 0, sp);
        if (output_state() == 2) {
            // Halted while waiting: the processing lock goes as on every entry into the halt, so
            // that a synchronous block render (the suspend's) can take it.
            if (previous != 2) {
                processing_unlock(engine, sp);
                previous = 2;
            }
            leave = !running();
            continue;
        }
        const u32 capacity = load32(dev + kDevCapacity), available = ring_available(dev);
        s32 free_frames = running() ? s32(capacity - available) : 256;
        if (free_frames < 0 || available == capacity) {
            leave = !running();
            continue;
        }
        u32 state = output_state();
        u32 prev = previous;
        // Blocks rendered in a row that put no frame into the ring (a device without a rate, its
        // track never bound): the loop waits for the next wake rather than spin on them.
        int idle_blocks = 0;
        for (;;) {
            const s32 free_before = free_frames;
            bool exit_now = false;
            if (prev == 1) {
                if (ref<u8>(b + kBrJobsInFlight)) {
                    collect(dev, sp);
                    prev = previous;
                }
            }
            if (prev == 1) {
                store32(b + kBrBusyStart, clock_now());
                if (load32(dev + kDevStaged) != 0) {
                    const u32 k = std::min(u32(free_frames), load32(dev + kDevStaged));
                    f_002b6444(dev, k, 0, 0, sp);
                    free_frames -= s32(k);
                } else {
                    update(engine, sp);
                    if (!running())
                        exit_now = true;
                    else if (output_state() == 1)
                        f_002e93a4(dev, 0, 0, 0, sp);
                }
                state = output_state();
            } else if (prev == 0) {
                update(engine, sp);
                if (!running()) exit_now = true;
                state = output_state();
            }
            if (exit_now) {
                leave = true;
                break;
            }
            if (state != 0 && prev != 2)
                store32(b + kBrBusy, load32(b + kBrBusy) + (clock_now() - load32(b + kBrBusyStart)));
            if (prev != state) {
                if (prev == 2) processing_lock(engine, sp);
                if (state == 2) processing_unlock(engine, sp);
            }
            previous = state;
            prev = state;
            idle_blocks = free_frames == free_before ? idle_blocks + 1 : 0;
            if (state == 1 && free_frames > 0 && idle_blocks < kIdleBlockLimit) continue;
            break;
        }
        if (!leave) leave = !running();
    }
    collect(dev, sp);
    if (previous != 2) {
        store32(engine + kEngDevice, 0);
        processing_unlock(engine, sp);
    }
    mixer_loop_leave(dev);
    return ret(0);
}

// Starts the processing of the next block of device r0.
GUEST_FN(f_002e93a4) {
    const u32 dev = r0;
    const u32 engine = engine_of(dev);
    f_002c7f58(0, 0, 0, 0, sp);
    ref<u8>(track_bridge() + kBrJobsInFlight) = 1;
    f_002e9140(dev, 0, 0, 0, sp);
    ref<double>(engine + kEngTime) += double(ref<float>(engine + kEngBlockDuration));
    store32(track_bridge() + kBrBusyStart, clock_now());
    return ret(1);
}

// Renders one block of device r0 synchronously; the processing started here is collected by the
// next call.
GUEST_FN(f_002e9840) {
    const u32 dev = r0;
    const u32 engine = engine_of(dev);
    const u32 b = track_bridge();
    processing_lock(engine, sp);
    if (running()) {
        collect(dev, sp);
        store32(b + kBrBusyStart, clock_now());
        update(engine, sp);
        if (running() && output_state() != 0) {
            f_002c7f58(0, 0, 0, 0, sp);
            ref<u8>(b + kBrJobsInFlight) = 1;
            f_002e9140(dev, 0, 0, 0, sp);
            ref<double>(engine + kEngTime) += double(ref<float>(engine + kEngBlockDuration));
            store32(b + kBrBusyStart, clock_now());
            store32(b + kBrBusy, load32(b + kBrBusy) + (clock_now() - load32(b + kBrBusyStart)));
        }
    }
    processing_unlock(engine, sp);
    return ret(0);
}

// Control operation r1 of device r0 with argument record r2.
GUEST_FN(f_002e9ab0) {
    const u32 dev = r0, op = r1, record = r2;
    const u32 engine = engine_of(dev);
    const u32 b = track_bridge();
    switch (op) {
        case 0: {
            const u32 format = load32(record);
            store32(record + 16, format < 4 ? kFormatInfo[format] : 0);
            u8 supported = 0;
            for (u32 k = 0; k < ref<u8>(b + kBrFormatCount); k++)
                if (load32(b + kBrFormats + 4 * k) == format) supported = 1;
            ref<u8>(record + 8) = supported;
            break;
        }
        case 1:
        case 2:
        case 5: {
            StackArgs st(sp, {record});
            keep_stub(g_payload_handler, "output_device_payload_command", device_payload_command);
            keep_stub(g_start_handler, "output_device_start_command", device_start_command);
            f_002a7194(engine, op == 2 ? g_start_handler : g_payload_handler, dev, 1, st.sp);
            break;
        }
        case 3:
            if (const u32 command = command_reserve(engine, 8)) {
                store32(command, img(kSuspendHandler));
                store32(command + 4, dev);
            }
            break;
        case 4:
            f_002e9840(dev, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(0);
}

// External tick of device r0: r1 builds the block's tasks, r3 is the caller's token.
GUEST_FN(f_002e9c0c) {
    const u32 dev = r0;
    if (!running()) return ret(0);
    const u32 engine = engine_of(dev);
    const u32 b = track_bridge();
    engine_lock(engine, sp);
    if (r3 != load32(dev + kDevBlockCounter)) {
        engine_unlock(engine, sp);
        return ret(0);
    }
    const u32 p = output_state();
    store32(b + kBrPreviousState, p);
    if (p == 0) {
        processing_lock(engine, sp);
        update(engine, sp);
        processing_unlock(engine, sp);
        f_002c7e9c(engine, 0, 0, 0, sp);
        store32(b + kBrPreviousState, output_state());
        engine_unlock(engine, sp);
        return ret(0);
    }
    store32(b + kBrBusyStart, clock_now());
    processing_lock(engine, sp);
    update(engine, sp);
    processing_unlock(engine, sp);
    const u32 n = output_state();
    if (!running()) {
        store32(engine + kEngDevice, 0);
    } else if ((p == 1 && n != 0 && n != 2) || (p != 0 && p != 1 && n != 0 && n != 1)) {
        f_002c7f58(0, 0, 0, 0, sp);
        store32(b + kBrBusyStart, clock_now());
        if (r1) f_002e8d94(dev, 0, 0, 0, sp);
        f_002c7e24(b + kBrBusy, 0, 0, 0, sp);
    }
    store32(b + kBrPreviousState, output_state());
    engine_unlock(engine, sp);
    return ret(0);
}
