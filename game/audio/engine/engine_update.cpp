// The engine update: command execution, stop and start requests, finishing of played-out graph
// instances, the callback phases and their timing; graph activation and ending; the load check
// that drops the lowest-priority instances; the microsecond clock; and the engine's own command
// handlers.
#include <atomic>
#include <cstdio>

#include "game/audio/engine/engine.h"
#include "game/audio/output/output_device.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace audio {

// Drives one engine update as a series of phases, each under its own hold of the engine lock, and
// keeps the graph instances' bookkeeping along the way. The state lists share the single link in
// each instance, so an instance is unlinked from one list before it is pushed on another, and its
// state byte changes with the move. Commands are reserved at the end of a buffer, then run and
// discarded as one batch. The load check reads the costs in the active array and ends instances
// through the same routine as a normal finish.
u32 g_output_reset_flag = 0;

void engine_lock(u32 engine, u32 sp) { f_002b9678(engine, 0, 0, 0, sp); }
void engine_unlock(u32 engine, u32 sp) { f_002b9654(engine, 0, 0, 0, sp); }

// List heads and links hold the address of the instance's link field, not of the instance;
// graph_of_link subtracts 28 to get back. A previous word of 0 marks the first entry.
void graph_list_push(u32 engine, u32 head_offset, u32 graph) {
    auto& head = ref<u32>(engine + head_offset);
    auto& link = ref<ListLink>(graph + kGraphLink);
    link.next = head;
    link.prev = 0;
    if (head) ref<ListLink>(head).prev = graph + kGraphLink;
    head = graph + kGraphLink;
}

void graph_list_unlink(u32 engine, u32 head_offset, u32 graph) {
    f_002a7160(engine + head_offset, graph + kGraphLink, 0, 0, 0);
    ref<ListLink>(graph + kGraphLink) = {0, 0};
}

bool active_remove(u32 engine, u32 graph) {
    const u32 count = load16(engine + kEngActiveCount);
    const u32 array = load32(engine + kEngActive);
    for (u32 k = 0; k < count; k++) {
        if (load32(array + 8 * k) != graph) continue;
        // Closes the gap without changing the order of the rest: removing entry 1 of 5 moves 5 - 1
        // - 1 = 3 entries, or 24 bytes. For the last entry the size is 0.
        std::memmove(ptr<void>(array + 8 * k), ptr<void>(array + 8 * (k + 1)), 8 * (count - k - 1));
        store16(engine + kEngActiveCount, u16(count - 1));
        store16(engine + kEngOrderChanged, 1);
        return true;
    }
    return false;
}

void graph_end(u32 g, u32 reason, float cost_reset) {
    // A second call changes nothing, so the first reason stands and the link is not pushed twice
    // on the finished list.
    if (ref<u8>(g + kGraphState) == kFinished) return;
    const u32 e = load32(g + kGraphEngine);
    // Must come before the state is overwritten, which is the test here, and before the push
    // below, which reuses the same link.
    if (ref<u8>(g + kGraphState) == kFinishing) graph_list_unlink(e, kEngFinishing, g);
    store32(g + kGraphEndReason, reason);
    ref<u8>(g + kGraphState) = kFinished;
    for (u32 k = 0; k < 3; k++) ref<float>(g + kGraphCost + 4 * k) = cost_reset;
    store32(g + kGraphRawTime, 0);
    for (u32 k = 0; k < ref<u8>(g + kGraphNodeCount); k++) {
        const u32 inst = graph_node(g, k);
        if (inst) store32(inst + kInstTime, 0);
    }
    // The result is ignored because an instance may end without being in the active array.
    active_remove(e, g);
    graph_list_push(e, kEngFinished, g);
}

bool command_fits(u32 engine, u32 size) {
    // One flag for the whole process: after the first refusal, later ones are silent, whichever
    // engine they concern.
    static std::atomic<bool> logged{false};
    const u32 used = load32(engine + kEngineCommandUsed);
    const u32 capacity = load32(engine + kEngCommandCapacity);
    // The first test keeps the unsigned subtraction from wrapping. With capacity 1024 and 1020
    // used, 4 bytes remain and an 8-byte record is refused.
    if (used > capacity || capacity - used < size) {
        if (!logged.exchange(true)) std::fprintf(stderr, "[AUDIO] command buffer full: record refused\n");
        return false;
    }
    return true;
}

// The bytes are counted as used at once but not filled in. The caller has to write the handler
// into the first word before the batch runs, and hold the engine lock so that two reservations
// cannot get the same address.
u32 command_reserve(u32 engine, u32 size) {
    if (!command_fits(engine, size)) return 0;
    const u32 used = load32(engine + kEngineCommandUsed);
    store32(engine + kEngineCommandUsed, used + size);
    return load32(engine + kEngineCommandBase) + used;
}

}  // namespace audio

namespace {

u32 bridge() { return gaddr(&g_audio_track_bridge); }
constexpr u32 kBridgeDeviceState = 52;
constexpr u32 kBridgeDeviceRunning = 65;
constexpr u32 kBridgeBusy = 252;
constexpr u32 kBridgeBusyStart = 256;
constexpr u32 kBridgeLoad = 264;
constexpr u32 kBridgeSamples = 268;
constexpr u32 kBridgeSampleSlot = 276;
constexpr u32 kBridgePreviousState = 280;

u32 clock_us(u32 category) { return lo32(f_002b95f4(category, 0, 0, 0, 0)); }

// Moves the callback nodes of every registration of the graph's plug-in instances.
void set_registrations_active(u32 g, bool active) {
    const u32 e = load32(g + kGraphEngine);
    for (u32 k = 0; k < ref<u8>(g + kGraphNodeCount); k++) {
        const u32 inst = graph_node(g, k);
        if (inst == 0) continue;
        for (u32 j = 0; j < ref<u8>(inst + kInstRegistrationCount); j++) {
            const u32 reg = load32(inst + kInstRegistrations + 4 * j);
            if (reg == 0) continue;
            const u8 index = ref<u8>(reg + 24);
            // Only indexes 0 and 1 name a list, at engine +148 and +180. Index 3 would give +244,
            // which is the command high-water word.
            if (index == kListIndexNone) continue;
            const u32 node = load32(reg);
            const u32 list = e + kEngCallbackLists + 32 * index;
            // Byte 12 of the node tells whether it is active now; a node already in the wanted
            // list is left alone.
            if (node && (ref<u8>(node + 12) != 0) != active) callback_node_set_active(list, node, active);
            if (!active) store32(reg + 16, 0);
        }
    }
}

void run_command_batch(u32 e, u32 sp) {
    const u32 base = load32(e + kEngineCommandBase);
    const u32 end = base + load32(e + kEngineCommandUsed);
    // Each handler returns the size of its own record, which is the step to the next one: 8 for an
    // activation, 16 for a parameter value. A handler returning 0 would keep the loop on the same
    // record.
    for (u32 at = base; at < end;) at += lo32(call_ind(load32(at), at, 0, 0, 0, sp));
    const u32 used = load32(e + kEngineCommandUsed);
    if (used > load32(e + kEngCommandHighWater)) store32(e + kEngCommandHighWater, used);
    store32(e + kEngineCommandUsed, 0);
    // Raised only after the commands have run. The suspend routine f_002dd77c waits for this
    // counter to pass the value it saved.
    store32(e + kEngUpdateCounter, load32(e + kEngUpdateCounter) + 1);
}

}  // namespace

// The engine update, run by the mixer thread with the update lock held.
GUEST_FN(f_002c9224) {
    const u32 e = r0;
    engine_lock(e, sp);
    const u32 t0 = clock_us(kClockUpdate);
    f_002c9040(e + kEngCallbackLists, 0, 0, 0, sp);
    const u32 t1 = clock_us(kClockUpdate);
    // The lock is dropped between phases, so other threads can get in; nothing read in one phase
    // may be assumed unchanged in the next.
    engine_unlock(e, sp);

    engine_lock(e, sp);
    const u32 t2 = clock_us(kClockUpdate);
    f_002c8bd4(e, 0, 0, 0, sp);
    const u32 t3 = clock_us(kClockUpdate);
    store32(e + kEngStartStopTime, t3 - t2);
    engine_unlock(e, sp);

    const u32 t4 = clock_us(kClockUpdate);
    engine_lock(e, sp);
    // Stops go before starts, so entries freed in the active array can be reused without growing
    // it.
    f_002bfce4(e, 0, 0, 0, sp);
    f_002be438(e, 0, 0, 0, sp);
    const u32 t5 = clock_us(kClockUpdate);
    // Added to the finishing phase's time stored above. t4 is read before the lock is taken, so
    // this part includes the wait for it.
    store32(e + kEngStartStopTime, load32(e + kEngStartStopTime) + (t5 - t4));
    engine_unlock(e, sp);

    engine_lock(e, sp);
    const u32 t6 = clock_us(kClockUpdate);
    run_command_batch(e, sp);
    const u32 t7 = clock_us(kClockUpdate);
    store32(e + kEngCommandTime, t7 - t6);
    engine_unlock(e, sp);

    engine_lock(e, sp);
    const u32 t8 = clock_us(kClockUpdate);
    f_002c9040(e + kEngCallbackLists, 1, 0, 0, sp);
    f_002c8dc4(e + kEngCallbackLists, 0, 0, 0, sp);
    f_002c8dc4(e + kEngCallbackLists + 32, 0, 0, 0, sp);
    const u32 t9 = clock_us(kClockUpdate);
    // Sums both callback phases, the one that opened the update and the one just done.
    store32(e + kEngCallbackTime, (t1 - t0) + (t9 - t8));
    engine_unlock(e, sp);
    return ret(0);
}

// Command {handler, graph instance}: activates the instance.
GUEST_FN(f_002b6b24) {
    f_002b69c0(load32(r0 + 4), 0, 0, 0, sp);
    return ret(8);
}

// Command {handler, output device}: on a pending reset, clears the device's available frames
// and runs the load check.
GUEST_FN(f_002c84cc) {
    if (__atomic_load_n(&g_output_reset_flag, __ATOMIC_SEQ_CST) != 0) {
        {
            // The inner scope releases the guard before the load check runs.
            const audio::RingGuard guard;
            atomic_swap(0, load32(r0 + 4) + 340);
        }
        __atomic_store_n(&g_output_reset_flag, 0, __ATOMIC_SEQ_CST);
        f_002c7f58(0, 0, 0, 0, sp);
    }
    // The record size is returned whether or not a reset was pending, since the batch needs it to
    // advance.
    return ret(8);
}

// Ends graph instance r0 with reason r1 unless it has ended already.
GUEST_FN(f_002ce58c) {
    graph_end(r0, r1, kCostReset);
    return ret(0);
}

// Appends graph instance r0 to the active array, growing it by 32 entries when full. 0 (and the
// instance ends with reason 1) when the array cannot grow.
GUEST_FN(f_002b69c0) {
    const u32 g = r0;
    const u32 e = load32(g + kGraphEngine);
    const u32 count = load16(e + kEngActiveCount);
    u32 capacity = load16(e + kEngActiveCapacity);
    if (count >= capacity) {
        const u32 grown = capacity == 0 ? load32(e + kEngInitialActive) : capacity + 32;
        const u32 allocator = load32(e + kEngAllocator);
        const u32 array =
            grown <= 0xFFFF ? gallocator_aligned(allocator, grown * 8, gaddr(kEngineTag), 1, 16, 0, sp) : 0;
        if (array == 0) {
            // Ends the instance directly, as it has no active entry to remove. It must be off
            // every state list by now, because the push overwrites its link.
            ref<u8>(g + kGraphState) = kFinished;
            store32(g + kGraphEndReason, kEndActivationFailed);
            graph_list_push(e, kEngFinished, g);
            return ret(0);
        }
        const u32 old = load32(e + kEngActive);
        if (count) std::memcpy(ptr<void>(array), ptr<void>(old), 8 * count);
        if (old) gallocator_free(allocator, old, 0, sp);
        store32(e + kEngActive, array);
        store16(e + kEngActiveCapacity, u16(grown));
        capacity = grown;
    }
    const u32 entry = load32(e + kEngActive) + 8 * count;
    store32(entry, g);
    // The block size is copied beside the pointer, so the entry holds it without a look into the
    // instance.
    store32(entry + 4, load32(g + kGraphSize));
    store16(e + kEngActiveCount, u16(count + 1));
    store16(e + kEngOrderChanged, 1);
    if (count + 1 > load32(e + kEngMostActive)) store32(e + kEngMostActive, count + 1);
    return ret(1);
}

// Stops every graph instance of the pending-stop list.
GUEST_FN(f_002bfce4) {
    const u32 e = r0;
    // The head is read afresh each round; the loop ends because each round unlinks the instance it
    // found there.
    while (const u32 g = graph_of_link(load32(e + kEngPendingStop))) {
        set_registrations_active(g, false);
        graph_list_unlink(e, kEngPendingStop, g);
        ref<u8>(g + kGraphState) = kRunning;
        if (active_remove(e, g)) {
            graph_list_push(e, kEngStopped, g);
            for (u32 k = 0; k < 3; k++) ref<float>(g + kGraphCost + 4 * k) = kCostReset;
            store32(g + kGraphRawTime, 0);
            ref<u8>(g + kGraphState) = kStopped;
        }
    }
    return ret(0);
}

// Starts every graph instance of the pending-start list.
GUEST_FN(f_002be438) {
    const u32 e = r0;
    while (const u32 g = graph_of_link(load32(e + kEngPendingStart))) {
        set_registrations_active(g, true);
        // Unlinking and setting the state come before the activation, which on failure pushes the
        // instance on the finished list and sets its state to finished.
        graph_list_unlink(e, kEngPendingStart, g);
        ref<u8>(g + kGraphState) = kRunning;
        f_002b69c0(g, 0, 0, 0, sp);
    }
    return ret(0);
}

// Finishes the instances of the finishing list whose tail has played out.
GUEST_FN(f_002c8bd4) {
    const u32 e = r0;
    u32 link = load32(e + kEngFinishing);
    while (link) {
        const u32 g = graph_of_link(link);
        // The next link is saved first: graph_end moves this link to the finished list, and the
        // walk would otherwise go on there.
        link = ref<ListLink>(link).next;
        auto& end = ref<float>(g + kGraphEnd);
        const float tail = ref<float>(g + kGraphTail);
        // The end is raised to the tail and stays raised. With tail 1.5, end 1.0 and 1.2 played,
        // the end becomes 1.5 and the instance goes on.
        if (tail > end) end = tail;
        if (ref<float>(g + kGraphPlayed) >= end) graph_end(g, kEndPlayedOut, kCostReset);
    }
    return ret(0);
}

// The load check: measures the busy time of the last windows and, while the engine's load limit
// is active, drops the lowest-priority instances until the cost fits the budget.
GUEST_FN(f_002c7f58) {
    const u32 b = bridge();
    const u32 e = g_audio_track_bridge.engine;
    const u32 now = clock_us(kClockUpdate);
    const float busy = float(load32(b + kBridgeBusy) + now - load32(b + kBridgeBusyStart));
    auto& slot = ref<u32>(b + kBridgeSampleSlot);
    // Averages the new sample with the two stored ones: 300, 600 and 900 microseconds give 600. It
    // has to precede the next store, which replaces the older sample.
    const float load = kLoadK1 * (busy + ref<float>(b + kBridgeSamples) + ref<float>(b + kBridgeSamples + 4));
    ref<float>(b + kBridgeLoad) = load;
    ref<float>(b + kBridgeSamples + 4 * (slot & 1)) = busy;
    store32(b + kBridgeBusy, 0);
    slot = (slot & 1) ^ 1;
    store32(b + kBridgeBusyStart, now);

    // Without an engine the limit equals kLoadActive, so the dropping branch is not entered.
    const float limit = e ? ref<float>(e + kEngLoadLimit) : kLoadActive;
    const float per_second = e ? ref<float>(e + kEngRate) * kLoadK3 : 0.0f;
    if (limit < kLoadActive && per_second != 0.0f) {
        // The rate times 1e-6 is frames per microsecond, so the budget is in microseconds. Limit
        // 0.5, scale 256 and rate 48,000 give 128 / 0.048, about 2,667.
        const float budget = limit * ref<float>(e + kEngTimingScale) / per_second;
        float excess = load;
        const u32 array = load32(e + kEngActive);
        for (u32 k = 0; k < load16(e + kEngActiveCount); k++) excess += ref<float>(load32(array + 8 * k));
        excess -= budget;
        while (excess > 0.0f) {
            const u32 counter = load32(e + kEngUpdateCounter);
            u32 victim = 0, victim_key = 0;
            float victim_priority = kPriorityCeiling;
            for (u32 k = 0; k < load16(e + kEngActiveCount); k++) {
                const u32 g = load32(load32(e + kEngActive) + 8 * k);
                if (ref<u8>(g + kGraphState) == kFinished) continue;
                const float p = ref<float>(g + kGraphPriority);
                const u32 created = load32(g + kGraphCreated);
                // Breaks ties between equal priorities, the smaller key losing its place. At
                // counter 50, an instance created at 49 gets key 0 and goes before one created at
                // 12.
                const u32 key = created == counter - 1 ? 0 : created;
                if (p < victim_priority || (p == victim_priority && key < victim_key)) {
                    victim = g;
                    victim_priority = p;
                    victim_key = key;
                }
            }
            // Instances of priority 1.0 or more, the default included, are not dropped, even if
            // the cost is still over budget.
            if (victim == 0 || !(victim_priority < kLoadActive)) break;
            // Subtracted before graph_end, which resets the cost to zero.
            excess -= ref<float>(victim + kGraphCost);
            graph_end(victim, kEndDropped, kCostReset);
        }
    }
    const u32 done = clock_us(kClockUpdate);
    store32(b + kBridgeBusy, done - load32(b + kBridgeBusyStart));
    if (e) store32(e + kEngLoadTime, done - now);
    return ret(0);
}

// Microsecond clock; 0 without an engine or while the engine's timing mask masks category r0.
GUEST_FN(f_002b95f4) {
    const u32 e = g_audio_track_bridge.engine;
    if (e == 0) return ret(0);
    const u32 mask = load32(e + kEngTimingMask);
    // A set bit turns its category off, and both ends of a measured interval then read 0.
    if (mask != 0 && (mask & r0) != 0) return ret(0);
    u32 tv[2] = {0, 0};
    imp_gettimeofday(gaddr(tv), 0, 0, 0, sp);
    // Wraps modulo 2^32, about every 4,295 seconds; unsigned differences over shorter intervals
    // stay right.
    return ret(tv[0] * 1000000u + tv[1]);
}

// Adds the time since pair r0's start to its accumulated time.
GUEST_FN(f_002c7e24) {
    const u32 now = clock_us(kClockUpdate);
    store32(r0, load32(r0) + (now - load32(r0 + 4)));
    return ret(0);
}

// Device-state check after an update (see the output device's states).
GUEST_FN(f_002c7e9c) {
    const u32 b = bridge();
    if (atomic_load8(b + kBridgeDeviceRunning) == 0) {
        // Clearing the device word is what the engine release f_002dd9a8 polls for.
        store32(r0 + kEngDevice, 0);
        return ret(1);
    }
    const u32 state = atomic_load32(b + kBridgeDeviceState);
    if (state == 0) return ret(1);
    const u32 previous = load32(b + kBridgePreviousState);
    if (previous == 0) {
        f_002c7e24(b + kBridgeBusy, 0, 0, 0, sp);
        return ret(1);
    }
    // Answers 1 on a change between states 1 and 2: previous 1 with state 2, or previous 2 with
    // state 1. Previous 1 with state 1 gives 0.
    return ret(previous == 1 ? state == 2 : state == 1);
}

namespace {

// Stores a parameter value of an AudioCommand and calls the target's change callback.
uint64_t parameter_command(u32 record, u32 sp) {
    const u32 inst = load32(record + 4);
    const u32 index = load32(record + 8);
    const u32 value = load32(inst + kInstParams) + 8 * index;
    // Copies the raw 32 bits, which is why integer and float commands can share this routine. The
    // store comes before the callback, which receives the value's address.
    store32(value, load32(record + 12));
    const u32 function = load32(inst + 4);
    const s32 adjustment = s32(load32(inst + 8));
    // The two words form a C++ member function pointer in the ARM layout: bit 0 of the adjustment
    // marks a virtual function, the rest is the object offset. Adjustment 9 means offset 4 and a
    // virtual call, with the function word as the vtable offset.
    const u32 object = inst + u32(adjustment >> 1);
    if (adjustment & 1)
        call_ind(load32(load32(object) + function), object, index, value, 0, sp);
    else if (function != 0)
        call_ind(function, object, index, value, 0, sp);
    return ret(16);
}

}  // namespace

// AudioCommand handlers: integer and float parameter values.
GUEST_FN(f_002ca14c) { return parameter_command(r0, sp); }
GUEST_FN(f_002ca1ac) { return parameter_command(r0, sp); }
