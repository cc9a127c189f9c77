// The thread owner (a base for objects that run one native thread) and the worker call channel,
// a thread owner through which one callable at a time is handed to a worker thread while the
// poster waits for it to have run.
//
// Vtable slots of the thread owner family: 0 the run operation the thread entry calls (left to
// the derived class), 1 destructor, 2 deleting destructor.
#include <time.h>

#include "game/core/serve_lockstep.h"
#include "game/core/sync_types.h"
#include "guest_data.h"

bool g_serve_lockstep = false;

GUEST_TABLE(vt_thread_owner, 0, f_00372ba0, f_00372bf0);
GUEST_TABLE(vt_worker_call_channel, 0, f_003584d8, f_003585c0);
GUEST_TABLE(vt_worker_call_channel2, 0, f_0035854c, 0);

namespace {
// The thread entry that the owner's thread runs.
GUEST_TABLE(vt_thread_owner_entry, f_00372a6c);

// The channel's initial shared value and the scale of the interval's fraction (nanoseconds per
// millisecond).
constexpr u32 CHANNEL_INITIAL_VALUE = 0;
constexpr float CHANNEL_FRACTION_SCALE = 1000000.0f;

// Joins the owner's thread and gives its handle cell back.
void join_owner_thread(ThreadOwner& o, u32 sp) {
    if (!o.thread) return;
    f_00294894(o.thread, gaddr(&g_time_infinite), 0, 0, sp);
    f_002953bc(o.thread, 0, 0, 0, sp);
}

u32 destroy_channel(u32 channel, u32 vtable, u32 sp) {
    WorkerCallChannel& c = ref<WorkerCallChannel>(channel);
    c.vtable = vtable;
    f_00373cb4(gaddr(&c.lock), 0, 0, 0, sp);
    if (u32 m = c.pending.manager) {
        if (!(m & 1)) {
            u32 manager_fn = ref<u32>(m);
            u32 storage = gaddr(c.pending.storage);
            if (manager_fn) call_ind(manager_fn, storage, storage, CALLBACK_DESTROY, 0, sp);
        }
        c.pending.manager = 0;
    }
    f_00373db0(gaddr(&c.gate), 0, 0, 0, sp);
    return lo32(f_00372ba0(channel, 0, 0, 0, sp));
}
}  // namespace

// Thread entry shape (object): calls the object's run operation and returns 0.
GUEST_FN(f_00372a6c) {
    vcall(r0, 0, 0, 0, 0, sp);
    return 0;
}

// Thread owner start (owner, argument): a new handle cell in word 1 and a function thread that
// runs the thread entry with the owner, through the default function wrapper.
GUEST_FN(f_00372b0c) {
    ThreadOwner& o = ref<ThreadOwner>(r0);
    o.thread = lo32(f_00293f84(0, 0, 0, 0, sp));
    u32 wrapper = lo32(f_00293f14(0, 0, 0, 0, sp));
    StackArgs st(sp, {wrapper});
    return f_0029535c(o.thread, vt_thread_owner_entry[0], r0, 0, st.sp);
}

// Thread owner destructors (owner): join the thread, then release and free its handle.
GUEST_FN(f_00372b50) {
    ThreadOwner& o = ref<ThreadOwner>(r0);
    o.vtable = gaddr(vt_thread_owner);
    join_owner_thread(o, sp);
    return ret(r0);
}

GUEST_FN(f_00372ba0) {
    ThreadOwner& o = ref<ThreadOwner>(r0);
    o.vtable = gaddr(vt_thread_owner);
    join_owner_thread(o, sp);
    return ret(r0);
}

// Thread owner deleting destructor (owner).
GUEST_FN(f_00372bf0) {
    f_00372ba0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Channel construct (channel, interval in milliseconds as a float).
GUEST_FN(f_00358450) {
    WorkerCallChannel& c = ref<WorkerCallChannel>(r0);
    c.vtable = gaddr(vt_worker_call_channel);
    c.thread = 0;
    f_00373df4(gaddr(&c.gate), CHANNEL_IDLE, 0, 0, sp);
    c.pending.manager = 0;
    f_00373bf0(gaddr(&c.lock), 0, 0, 0, sp);
    const float x = asf(r1);
    const s32 whole = arm_f2iz(x);
    c.interval_frac = arm_f2iz((x - float(whole)) * CHANNEL_FRACTION_SCALE);
    c.interval_ms = whole;
    c.value = CHANNEL_INITIAL_VALUE;
    return ret(r0);
}

namespace {

// Whether the worker's thread has run to its end (or there is none).
bool worker_ended(const WorkerCallChannel& c) {
    const u32 record = c.thread ? ref<u32>(c.thread) : 0;
    return !record || ref<Thread>(record).state == THREAD_FINISHED;
}

}  // namespace

// Channel serve once (channel, argument): runs a posted callable, or sleeps one interval. In
// lockstep the serve runs what the worker posts until the worker's end (at most ten seconds
// without a post): the worker's whole course then lies within one frame of the game thread, whose
// own work never runs beside it.
GUEST_FN(f_00358358) {
    WorkerCallChannel& c = ref<WorkerCallChannel>(r0);
    for (int waits = 0;; waits++) {
        if (lo32(f_00373d30(gaddr(&c.gate), CHANNEL_POSTED, CHANNEL_BUSY, 0, sp))) {
            u32 invoke = ref<u32>((c.pending.manager & ~1u) + 4);
            call_ind(invoke, gaddr(c.pending.storage), r1, 2, 0, sp);
            f_00373d8c(gaddr(&c.gate), CHANNEL_IDLE, 0, 0, sp);
            if (!g_serve_lockstep) return 0;
            waits = 0;
            continue;
        }
        if (!g_serve_lockstep || worker_ended(c) || waits == 50000) break;
        const timespec pause{0, 200000};
        nanosleep(&pause, nullptr);
    }
    if (g_serve_lockstep) return 0;
    TimeValue t{c.interval_ms / 1000, (c.interval_ms % 1000) * 1000000};
    f_0029447c(gaddr(&t), 0, 0, 0, sp);
    return 0;
}

// Channel post and wait (channel, callable): hands the callable to the worker and waits until it
// has run. Concurrent posters queue on the first step.
GUEST_FN(f_0035863c) {
    WorkerCallChannel& c = ref<WorkerCallChannel>(r0);
    f_00373d68(gaddr(&c.gate), CHANNEL_IDLE, CHANNEL_BUSY, 0, sp);
    f_00064a40(gaddr(&c.pending), r1, 0, 0, sp);
    f_00373d8c(gaddr(&c.gate), CHANNEL_POSTED, 0, 0, sp);
    f_00373d68(gaddr(&c.gate), CHANNEL_IDLE, CHANNEL_IDLE, 0, sp);
    return 0;
}

// Channel set value (channel, value).
GUEST_FN(f_00358400) {
    WorkerCallChannel& c = ref<WorkerCallChannel>(r0);
    f_00373be0(gaddr(&c.lock), 0, 0, 0, sp);
    c.value = r1;
    f_00373bd0(gaddr(&c.lock), 0, 0, 0, sp);
    return 0;
}

// Channel get value (channel).
GUEST_FN(f_00358428) {
    WorkerCallChannel& c = ref<WorkerCallChannel>(r0);
    f_00373be0(gaddr(&c.lock), 0, 0, 0, sp);
    u32 v = c.value;
    f_00373bd0(gaddr(&c.lock), 0, 0, 0, sp);
    return ret(v);
}

// Channel destructors (channel), one per channel class.
GUEST_FN(f_003584d8) { return ret(destroy_channel(r0, gaddr(vt_worker_call_channel), sp)); }
GUEST_FN(f_0035854c) { return ret(destroy_channel(r0, gaddr(vt_worker_call_channel2), sp)); }

// Channel deleting destructor (channel).
GUEST_FN(f_003585c0) {
    f_003584d8(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
