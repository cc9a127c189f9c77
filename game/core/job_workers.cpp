// Worker threads of the job system: worker contexts, running one task, helping, sleeping on the
// context's semaphore between tasks (woken early through waiters on the run queues), creating,
// starting, stopping and joining workers, and the manager's destruction.
#include "game/core/job_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_job_worker, f_003a9000, f_003a907c, f_003a8ed8);

TimeConstants g_job_times = TIME_CONSTANTS_INIT;

namespace {
// Waiter callbacks, as code addresses.
GUEST_TABLE(worker_callbacks, f_003a7ad8, f_003a7aec);
enum : u32 { CB_WAKE = 0, CB_STOP = 1 };

const char k_mask_warning[] = "job worker asked for tasks outside its affinity mask";
constexpr float MASK_WARNING_INTERVAL = 10.0f;  // seconds between two warnings
alignas(8) u64 g_last_mask_warning;

JobManager& manager_of_system(u32 system) { return ref<JobManager>(ref<JobSystem>(system).manager); }
JobManager& manager_of_context(u32 ctx) { return manager_of_system(ref<WorkerContext>(ctx).system); }
u32 effective_mask(u32 mask) { return mask ? mask : JOB_ALL_WORKERS; }

// A waiter the worker registered on one of the run queues, and its version then.
struct Registration {
    u32 waiter = 0;
    u32 version = 0;
};

bool live(const Registration& r) {
    return r.waiter && (ref<volatile u32>(r.waiter + 4) & ~1u) == (r.version & ~1u);
}

// Makes sure the worker has a live wake-up waiter on the queue.
void register_wake(Registration& r, u32 queue, u32 ctx, u32 sp) {
    if (live(r)) return;
    const u32 waiter = lo32(f_003a8380(gaddr(&manager_of_context(ctx)), 0, 0, 0, sp));
    JobWaiter& w = ref<JobWaiter>(waiter);
    w.argument = ctx;
    w.callback = worker_callbacks[CB_WAKE];
    r = {waiter, w.version};
    vcall(queue, 0, waiter, 0, 0, sp);
}

// Claims a registered waiter that has not fired and runs its callback here. The callback is read
// before the claim: once claimed, a firing on another thread may clear it and return the waiter
// to its pool at any moment.
void claim_registration(const Registration& r, u32 ctx, u32 sp) {
    if (!r.waiter) return;
    for (;;) {
        const u32 callback = ref<volatile u32>(gaddr(&ref<JobWaiter>(r.waiter).callback));
        TaggedHead w = head_load(r.waiter);
        if ((w.tag & ~1u) != (r.version & ~1u) || (w.tag & 1)) return;
        if (head_cas(r.waiter, w, {w.ptr, w.tag | 1}, sp)) {
            call_ind(callback, ctx, r.waiter, 0, w.tag | 1, sp);
            return;
        }
    }
}

u32 take_task(JobManager& m, u32 ctx, u32 sp) {
    const u32 mask = effective_mask(ref<WorkerContext>(ctx).mask);
    if (u32 task = lo32(f_003a9438(gaddr(&m.table), mask, 0, 0, sp))) return task;
    return lo32(f_003a910c(gaddr(&m.ready), 0, 0, 0, sp));
}

void countdown(JobManager& m, bool add, u32 sp) { f_003a9a00(gaddr(&m.active), add ? 1 : 0, 0, 0, sp); }
}  // namespace

// ---- worker contexts ----

// Initialise a context (context, record).
GUEST_FN(f_003a79a8) {
    WorkerContext& c = ref<WorkerContext>(r0);
    c.system = r1;
    c.mask = 0;
    c.base = {0, 0, 0, 0};
    c.frame = gaddr(&c.base);
    c.stop = 0;
    c.sleep_enabled = 0;
    return ret(r0);
}

GUEST_FN(f_003a79c0) {
    ref<WorkerContext>(r0).mask = r1;
    return 0;
}
GUEST_FN(f_003a79c8) { return ret(ref<WorkerContext>(r0).mask); }
GUEST_FN(f_003a79d0) { return ret(ref<JobSystem>(ref<WorkerContext>(r0).system).manager); }

// Take a waiter (manager): from the waiter pool, set to return there.
GUEST_FN(f_003a8380) {
    JobManager& m = ref<JobManager>(r0);
    const u32 waiter = lo32(f_003a9c40(gaddr(&m.waiter_pool), 0, 0, 0, sp));
    ref<JobWaiter>(waiter).pool = gaddr(&m.waiter_pool);
    return ret(waiter);
}

// Take a context (record): from the context pool, initialised.
GUEST_FN(f_003a83c8) {
    const u32 ctx = lo32(f_003a9c40(gaddr(&manager_of_system(r0).context_pool), 0, 0, 0, sp));
    return f_003a79a8(ctx, r0, 0, 0, sp);
}

// Flush for a context (context).
GUEST_FN(f_003a7abc) {
    return f_003a89f4(ref<JobSystem>(ref<WorkerContext>(r0).system).manager, 0, 0, 0, sp);
}

// Release a context (context): flush, then back to its pool.
GUEST_FN(f_003a83a4) {
    JobManager& m = manager_of_context(r0);
    f_003a7abc(r0, 0, 0, 0, sp);
    return f_003a9dec(gaddr(&m.context_pool), r0, 0, 0, sp);
}

// ---- running tasks ----

// Run one (context): a task from the priority table, else the ready stack; 1 when one ran.
GUEST_FN(f_003a7cf4) {
    JobManager& m = manager_of_context(r0);
    countdown(m, true, sp);
    const u32 task = take_task(m, r0, sp);
    if (task) f_003a7b08(r0, task, 0, 0, sp);
    countdown(m, false, sp);
    return ret(task ? 1 : 0);
}

// Run one with a mask (context, mask): may warn, at most once per interval, when the mask asks
// for tasks outside the context's own.
GUEST_FN(f_003a78ec) {
    WorkerContext& c = ref<WorkerContext>(r0);
    JobManager& m = manager_of_context(r0);
    if ((r1 & ~effective_mask(c.mask)) && m.mask_warning == 1) {
        const u64 now = f_003a7580(0, 0, 0, 0, sp);
        const u64 since = now - g_last_mask_warning;
        const float seconds = asf(lo32(f_003a7520(lo32(since), hi32(since), 0, 0, sp)));
        if (seconds > MASK_WARNING_INTERVAL) {
            f_00035ee4(gaddr(k_mask_warning), 0, 0, 0, sp);
            g_last_mask_warning = now;
        }
    }
    const u32 saved = c.mask;
    c.mask = r1;
    const uint64_t ran = f_003a7cf4(r0, 0, 0, 0, sp);
    c.mask = saved;
    return ran;
}

// Help (record, mask): runs one task on a temporary context; 1 when one ran.
GUEST_FN(f_003a7424) {
    const u32 ctx = lo32(f_003a83c8(r0, 0, 0, 0, sp));
    const uint64_t ran = f_003a78ec(ctx, r1, 0, 0, sp);
    f_003a83a4(ctx, 0, 0, 0, sp);
    return ran;
}

// ---- sleeping and waking ----

// Sleep (context, milliseconds): waits on the context's semaphore until woken or timed out.
GUEST_FN(f_003a7a0c) {
    WorkerContext& c = ref<WorkerContext>(r0);
    if (!c.sleep_enabled) return 0;
    TimeValue limit;
    f_00294458(gaddr(&limit), 0, 0, 0, sp);
    limit.sec += s32(r1 / 1000);
    limit.nsec += s32((r1 % 1000) * 1000000);
    if (limit.nsec >= 1000000000) {
        limit.nsec -= 1000000000;
        limit.sec += 1;
    }
    return imp_sem_timedwait(gaddr(&c.sem), gaddr(&limit), 0, 0, 0);
}

// Wake (context): a waiter callback.
GUEST_FN(f_003a7ad8) {
    if (ref<WorkerContext>(r0).sleep_enabled) imp_sem_post(gaddr(&ref<WorkerContext>(r0).sem), 0, 0, 0, 0);
    return 0;
}

// Stop callback (context): a waiter callback.
GUEST_FN(f_003a7aec) {
    WorkerContext& c = ref<WorkerContext>(r0);
    c.stop = 1;
    if (c.sleep_enabled) imp_sem_post(gaddr(&c.sem), 0, 0, 0, 0);
    return 0;
}

// Worker loop (context, stop event): runs tasks until the stop event is set, sleeping between
// them for the manager's timeout or until a queue receives a task.
GUEST_FN(f_003a7d78) {
    WorkerContext& c = ref<WorkerContext>(r0);
    JobManager& m = manager_of_context(r0);
    imp_sem_init(gaddr(&c.sem), 0, 0, 0, 0);
    c.sleep_enabled = 1;
    countdown(m, true, sp);
    c.stop = 0;
    const u32 stop_waiter = lo32(f_003a8380(gaddr(&m), 0, 0, 0, sp));
    ref<JobWaiter>(stop_waiter).argument = r0;
    ref<JobWaiter>(stop_waiter).callback = worker_callbacks[CB_STOP];
    vcall(r1, 0, stop_waiter, 0, 0, sp);

    Registration on_table, on_stack;
    while (!c.stop) {
        if (u32 task = take_task(m, r0, sp)) {
            if (c.stop) break;
            f_003a7b08(r0, task, 0, 0, sp);
            continue;
        }
        register_wake(on_table, gaddr(&m.table), r0, sp);
        register_wake(on_stack, gaddr(&m.ready), r0, sp);
        f_003a89f4(gaddr(&m), 0, 0, 0, sp);
        countdown(m, false, sp);
        f_003a7a0c(r0, m.sleep_ms, 0, 0, sp);
        countdown(m, true, sp);
        while (sres(imp_sem_trywait(gaddr(&c.sem), 0, 0, 0, 0)) == 0) {
        }
    }
    countdown(m, false, sp);
    claim_registration(on_table, r0, sp);
    claim_registration(on_stack, r0, sp);
    c.sleep_enabled = 0;
    imp_sem_destroy(gaddr(&c.sem), 0, 0, 0, 0);
    return 0;
}

// ---- workers ----

// Run (worker, argument): slot 2 of the worker, on its own thread.
GUEST_FN(f_003a8ed8) {
    JobWorker& w = ref<JobWorker>(r0);
    f_003a9980(gaddr(&w.started), 0, 0, 0, sp);
    f_003a79c0(w.context, w.params.mask, 0, 0, sp);
    f_003a7d78(w.context, gaddr(&w.stop), 0, 0, sp);
    f_003a83a4(w.context, 0, 0, 0, sp);
    w.context = 0;
    return 0;
}

// Start (worker, parameters, record): a context and an object thread running the worker.
GUEST_FN(f_003a8f58) {
    JobWorker& w = ref<JobWorker>(r0);
    w.params = ref<WorkerParams>(r1);
    w.in_use = 1;
    w.system = r2;
    w.context = lo32(f_003a83c8(r2, 0, 0, 0, sp));
    f_003a9938(gaddr(&w.started), 0, 0, 0, sp);
    f_003a9938(gaddr(&w.stop), 0, 0, 0, sp);
    ThreadAttributes a;
    f_00293ee4(gaddr(&a), 0, 0, 0, sp);
    a.stack_size = w.params.stack_size;
    a.priority = w.params.priority;
    a.word3 = w.params.attr_word;
    a.name = w.params.name;
    StackArgs st(sp, {lo32(f_00293f28(0, 0, 0, 0, sp))});
    return f_002952fc(gaddr(&w.thread), r0, 0, gaddr(&a), st.sp);
}

// Create worker (worker handle out, record, parameters): index -1 for a group other than 0 or
// when all 32 workers are in use.
GUEST_FN(f_003a8294) {
    JobManager& m = manager_of_system(r1);
    const WorkerParams& p = ref<WorkerParams>(r2);
    WorkerHandle& h = ref<WorkerHandle>(r0);
    f_00288a54(gaddr(&m.worker_lock), 0, 0, 0, sp);
    s32 index = -1;
    if (p.group == 0) {
        for (u32 i = 0; i < MAX_WORKERS && index < 0; i++)
            if (!ref<JobWorker>(m.workers + i * sizeof(JobWorker)).in_use) index = s32(i);
    }
    if (index >= 0) {
        f_003a8f58(m.workers + u32(index) * sizeof(JobWorker), r2, r1, 0, sp);
        m.params[index] = p;
        h.system = r1;
        h.index = index;
        h.params = p;
    } else {
        h.system = 0;
        h.index = -1;
        f_003a74d4(gaddr(&h.params), 0, 0, 0, sp);
    }
    f_00288aa4(gaddr(&m.worker_lock), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003a72c8) { return f_003a8294(r0, r1, r2, r3, sp); }

// Ask to stop (worker).
GUEST_FN(f_003a8ec4) {
    JobWorker& w = ref<JobWorker>(r0);
    if (w.in_use) f_003a9980(gaddr(&w.stop), 0, 0, 0, sp);
    return 0;
}

// Join (worker): waits for its thread to end.
GUEST_FN(f_003a8f1c) {
    JobWorker& w = ref<JobWorker>(r0);
    if (w.in_use) f_002946ac(gaddr(&w.thread), gaddr(&g_job_times.infinite), 0, 0, sp);
    w.in_use = 0;
    return 0;
}

// Destroy the worker record (worker), and its deleting form.
GUEST_FN(f_003a9000) {
    f_00295080(gaddr(&ref<JobWorker>(r0).thread), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003a907c) {
    f_003a9000(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- manager destruction ----

// Destroy the manager (manager): stops and joins the workers and frees what the manager holds.
// Tasks still queued are neither run nor completed.
GUEST_FN(f_003a84e4) {
    JobManager& m = ref<JobManager>(r0);
    auto worker = [&](u32 i) { return m.workers + i * sizeof(JobWorker); };
    for (u32 i = 0; i < MAX_WORKERS; i++) f_003a8ec4(worker(i), 0, 0, 0, sp);
    for (u32 i = 0; i < MAX_WORKERS; i++) f_003a8f1c(worker(i), 0, 0, 0, sp);
    const u32 alloc = lo32(f_003a6ce8(0, 0, 0, 0, sp));
    gallocator_free(alloc, m.table.entries, 0, sp);
    gallocator_free(alloc, m.table.index_nodes, 0, sp);
    m.table.entry_count = -1;
    for (u32 i = 0; i < MAX_WORKERS; i++) vcall(worker(i), 0, 0, 0, 0, sp);
    gallocator_free(m.allocator, m.workers, 0, sp);
    f_00294254(gaddr(&m.worker_lock), 0, 0, 0, sp);
    f_003a97f0(gaddr(&m.callbacks), 0, 0, 0, sp);
    f_003a9acc(gaddr(&m.context_pool), 0, 0, 0, sp);
    f_003a9acc(gaddr(&m.waiter_pool), 0, 0, 0, sp);
    f_003a9acc(gaddr(&m.info_pool), 0, 0, 0, sp);
    f_003a9acc(gaddr(&m.task_pool), 0, 0, 0, sp);
    return 0;
}

// Destroy (record): destroys and frees the manager.
GUEST_FN(f_003a728c) {
    JobSystem& s = ref<JobSystem>(r0);
    const u32 alloc = ref<JobManager>(s.manager).allocator;
    f_003a84e4(s.manager, 0, 0, 0, sp);
    gallocator_free(alloc, s.manager, 0, sp);
    s.manager = 0;
    return 0;
}

// Destroy if present (record).
GUEST_FN(f_003a745c) {
    if (ref<JobSystem>(r0).manager) f_003a728c(r0, 0, 0, 0, sp);
    return 0;
}

// Static initialiser of the job modules: their copies of the time constants.
GUEST_FN(f_003a6de0) {
    g_job_times = TIME_CONSTANTS_INIT;
    return 0;
}
GUEST_INIT(f_003a6de0);
