// Continuations (small actions attached to a task's start or completion, with which chains of
// dependent tasks are built) and blocking waits on a JobHandle.
#include "game/core/job_types.h"
#include "guest_data.h"

namespace {
// Waiter callbacks, as code addresses.
GUEST_TABLE(continuation_callbacks, f_003a7030, f_003a71f4, f_003a828c);
enum : u32 { CB_RESUME = 0, CB_FIRE_COPY = 1, CB_POST = 2 };

// Drops one pending count of a held task; the last one records who resumed it and schedules it.
void release_pending(u32 task, u32 by0, u32 by1, u32 sp) {
    JobTask& t = ref<JobTask>(task);
    if (atomic_dec(gaddr(&t.pending)) != 1) return;
    t.resumed_by[0] = by0;
    t.resumed_by[1] = by1;
    f_003a8b78(t.manager, task, 0, 0, sp);
}

// Claims a waiter that sits in no list and runs its callback.
void claim_and_run(u32 waiter, u32 value, u32 sp) {
    TaggedHead w;
    do {
        w = head_load(waiter);
    } while (!head_cas(waiter, w, {w.ptr, w.tag | 1}, sp));
    JobWaiter& jw = ref<JobWaiter>(waiter);
    call_ind(jw.callback, jw.argument, waiter, value, w.tag | 1, sp);
}
}  // namespace

// Make an empty continuation (continuation): the kind only.
GUEST_FN(f_003a6db4) {
    ref<Continuation>(r0).kind = CONT_NONE;
    return ret(r0);
}

// Fire (continuation).
GUEST_FN(f_003a6e10) {
    const Continuation c = ref<Continuation>(r0);
    if (c.kind == CONT_RESUME) {
        release_pending(c.value, c.resume[0], c.resume[1], sp);
        return 0;
    }
    if (c.counter && ref<volatile u32>(c.counter) != 0 && atomic_dec(c.counter) != 1) return 0;
    if (c.kind == CONT_STORE || c.kind == CONT_STORE3)
        ref<u32>(c.target) = c.value;
    else if (c.kind == CONT_CALL && c.value)
        call_ind(c.value, c.target, 0, 0, 0, sp);
    return 0;
}

// Make resume continuation (continuation out, handle): holds the handle's task back until the
// continuation fires.
GUEST_FN(f_003a7068) {
    const u32 task = ref<JobHandle>(r1).task;
    atomic_inc(gaddr(&ref<JobTask>(task).pending));
    Continuation& c = ref<Continuation>(r0);
    c.kind = CONT_RESUME;
    c.counter = 0;
    c.value = task;
    c.resume[0] = c.resume[1] = 0;
    return ret(r0);
}

// Attach (handle, continuation, list selector): 1 the completion list, anything else the start
// list. A continuation whose moment has passed fires at once.
GUEST_FN(f_003a70ac) {
    const JobHandle h = ref<JobHandle>(r0);
    if (!h.task) return 0;
    JobTask& t = ref<JobTask>(h.task);
    const u32 list = r2 == 1 ? gaddr(&t.completion) : gaddr(&t.start);
    if (head_load(list).tag != h.generation) return f_003a6e10(r1, 0, 0, 0, sp);
    const Continuation& c = ref<Continuation>(r1);
    const u32 waiter = lo32(f_003a8380(t.manager, 0, 0, 0, sp));
    JobWaiter& w = ref<JobWaiter>(waiter);
    if (c.kind == CONT_RESUME) {
        w.callback = continuation_callbacks[CB_RESUME];
        w.argument = c.value;
        w.identity[0] = t.identity[0];
        w.identity[1] = t.identity[1];
    } else {
        w.callback = continuation_callbacks[CB_FIRE_COPY];
        w.argument = 0;
        w.manager = t.manager;
        w.cont = c;
    }
    return f_003a7750(list, waiter, h.generation, 0, sp);
}

// Resume operation (task, waiter): a waiter callback.
GUEST_FN(f_003a7030) {
    const JobWaiter& w = ref<JobWaiter>(r1);
    release_pending(r0, w.identity[0], w.identity[1], sp);
    return 0;
}

// Fire the waiter's copy of a continuation (argument, waiter): a waiter callback.
GUEST_FN(f_003a71f4) { return f_003a6e10(gaddr(&ref<JobWaiter>(r1).cont), 0, 0, 0, sp); }

// Handle attach (handle, waiter, mode): slot 0 of the handle's vtable.
GUEST_FN(f_003a6f84) {
    const JobHandle& h = ref<JobHandle>(r0);
    if (h.task) return f_003a7750(h.task, r1, h.generation, 0, sp);
    claim_and_run(r1, 0, sp);
    return 0;
}

// Post the semaphore once (semaphore): a waiter callback.
GUEST_FN(f_003a828c) { return f_00293fdc(r0, 1, 0, 0, sp); }

// Wait (handle): blocks until the handle's task has completed.
GUEST_FN(f_003a8cbc) {
    const JobHandle& h = ref<JobHandle>(r0);
    if (!h.task || lo32(f_003a6f30(r0, 0, 0, 0, sp))) return 0;
    CountingSemaphore sem;
    f_00295468(gaddr(&sem), 0, 1, 0, sp);
    const u32 waiter = lo32(f_003a8380(ref<JobTask>(h.task).manager, 0, 0, 0, sp));
    ref<JobWaiter>(waiter).argument = gaddr(&sem);
    ref<JobWaiter>(waiter).callback = continuation_callbacks[CB_POST];
    vcall(r0, 0, waiter, 1, 0, sp);
    f_00294090(gaddr(&sem), gaddr(&g_job_times.infinite), 0, 0, sp);
    f_00294230(gaddr(&sem), 0, 0, 0, sp);
    return 0;
}
GUEST_FN(f_003a71fc) { return f_003a8cbc(r0, 0, 0, 0, sp); }
