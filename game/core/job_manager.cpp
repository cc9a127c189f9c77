// The job manager: configuration, creation and construction of the manager, task descriptions,
// task creation and handles, submission and scheduling onto the two run queues (the LIFO ready
// stack and the priority table), running a task on a worker context, and the optional task
// information records with the callbacks that receive them.
#include <cstring>

#include "game/core/job_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_job_handle, f_003a6f84);

u32 g_job_stall_handler;
float g_job_stall_limit = 5.0f;

namespace {
GUEST_TABLE(vt_priority_table, f_003a962c);
GUEST_TABLE(vt_ready_stack, f_003a9170, f_003a90d8);
GUEST_TABLE(job_manager_hooks, f_003a8b74);

u32 g_job_allocator;  // the job-system allocator

const char k_manager_name[] = "JobManager";
constexpr float MS_TO_SECONDS = 0.001f;

constexpr u32 TASK_POOL = 0, INFO_POOL = 1, WAITER_POOL = 2, CONTEXT_POOL = 3;
struct PoolShape {
    u32 element_size, alignment, link_offset;
};
constexpr PoolShape k_pool_shape[4] = {
    {sizeof(JobTask), 128, offsetof(JobTask, link)},
    {sizeof(TaskInfo), 128, offsetof(TaskInfo, link)},
    {sizeof(JobWaiter), 16, offsetof(JobWaiter, next)},
    {sizeof(WorkerContext), 64, offsetof(WorkerContext, link)},
};

constexpr u32 FLUSH_BATCH = 32;
constexpr u32 INDEX_NODE = 8;   // {entry index, link}
constexpr u32 TABLE_ENTRY = 8;  // {task, key}
constexpr u32 TABLE_GROUP = 16;
// Consecutive yields of a full-table retry before it sleeps 1 ms between attempts.
constexpr u32 RETRY_YIELDS = 64;

JobManager& manager_of(u32 m) { return ref<JobManager>(m); }
u64 now_ms(u32 sp) { return f_003a7580(0, 0, 0, 0, sp); }

void yield(u32 sp) { f_0029447c(gaddr(&g_job_times.zero), 0, 0, 0, sp); }

// A full-table retry: yields at first, then sleeps 1 ms per attempt so that a table that stays
// full does not keep a processor busy.
void retry_pause(u32& attempts, u32 sp) {
    if (attempts < RETRY_YIELDS) {
        attempts++;
        yield(sp);
        return;
    }
    TimeValue ms{0, 1000000};
    f_0029447c(gaddr(&ms), 0, 0, 0, sp);
}

void create_pool(JobManager& m, u32 which, const JobConfig& cfg, u32 hook, u32 hook_arg, u32 sp) {
    JobPool* pools[4] = {&m.task_pool, &m.info_pool, &m.waiter_pool, &m.context_pool};
    const PoolShape& s = k_pool_shape[which];
    StackArgs st(sp, {s.element_size, s.alignment, s.link_offset, hook, hook_arg});
    f_003a9d50(gaddr(pools[which]), m.allocator, cfg.pool_sizes[2 * which], cfg.pool_sizes[2 * which + 1],
               st.sp);
}

void construct_worker(u32 w, u32 sp) {
    JobWorker& k = ref<JobWorker>(w);
    k.vtable = gaddr(vt_job_worker);
    k.in_use = 0;
    f_003a9908(gaddr(&k.started), 0, 0, 0, sp);
    f_003a9908(gaddr(&k.stop), 0, 0, 0, sp);
    f_00293f3c(gaddr(&k.thread), 0, 0, 0, sp);
    k.system = 0;
    k.context = 0;
    f_003a74d4(gaddr(&k.params), 0, 0, 0, sp);
}

u32 table_key(const JobTask& t) { return u32(t.mask) | u32(t.priority) << 8 | u32(t.serial) << 16; }

// Fills an information record with the description and the task's identity.
void start_info(u32 info, const JobTask& t, u32 desc, u32 sp) {
    TaskInfo& ti = ref<TaskInfo>(info);
    ti.created = now_ms(sp);
    ti.description = ref<JobDescription>(desc);
    ti.identity[0] = t.identity[0];
    ti.identity[1] = t.identity[1];
}
}  // namespace

// ---- job-system allocator ----

GUEST_FN(f_003a6d24) {
    g_job_allocator = r0;
    return 0;
}
GUEST_FN(f_003a6cf8) { return ret(atomic_swap(r0, gaddr(&g_job_allocator))); }
GUEST_FN(f_003a6ce8) { return ret(g_job_allocator); }
GUEST_FN(f_003a6d14) { return ret(g_job_allocator); }

// ---- configuration and records ----

// Configuration defaults (configuration).
GUEST_FN(f_003a8d58) {
    JobConfig& c = ref<JobConfig>(r0);
    c = {};
    c.pt_entries = 128;
    c.pt_extra_groups = 0;
    c.word8 = 20;
    c.sleep_ms = 33;
    const u32 sizes[8] = {4096, 16384, 192, 12288, 4096, 4096, 2048, 2048};
    std::memcpy(c.pool_sizes, sizes, sizeof sizes);
    return ret(r0);
}

// Configuration allocator word: set (configuration, allocator) and get (configuration).
GUEST_FN(f_003a8dd4) {
    ref<JobConfig>(r0).allocator = r1;
    return 0;
}
GUEST_FN(f_003a8ddc) { return ret(ref<JobConfig>(r0).allocator); }

// JobSystem record initialise (record).
GUEST_FN(f_003a7218) {
    JobSystem& s = ref<JobSystem>(r0);
    s.manager = 0;
    s.byte4 = 1;
    s.word2 = 100;
    s.word3 = 1;
    s.word4 = 0;
    s.word5 = 0;
    return ret(r0);
}

// Set task information flag (record, flag byte).
GUEST_FN(f_003a7240) {
    manager_of(ref<JobSystem>(r0).manager).info_flag = u8(r1);
    return 0;
}

// Worker parameter defaults (parameters).
GUEST_FN(f_003a74d4) {
    static const char k_worker_name[] = "JobWorker";
    ThreadAttributes a;
    f_00293ee4(gaddr(&a), 0, 0, 0, sp);
    ref<WorkerParams>(r0) = {0, a.stack_size, a.priority, a.word3, JOB_ALL_WORKERS, gaddr(k_worker_name), 0};
    return ret(r0);
}

// Description defaults (description, kind, function).
GUEST_FN(f_003a6d38) {
    JobDescription& d = ref<JobDescription>(r0);
    std::memset(d.name, 0, sizeof d.name);
    d.priority = JOB_DEFAULT_PRIORITY;
    d.mask = JOB_ALL_WORKERS;
    d.unsupported_mode = 0;
    d.pass_context = 0;
    d.function = r1 == 0 ? r2 : 0;
    return ret(r0);
}

// Description name (description, text or 0): at most 15 characters.
GUEST_FN(f_003a6d74) {
    JobDescription& d = ref<JobDescription>(r0);
    d.name[0] = 0;
    if (r1) std::strncpy(d.name, ptr<char>(r1), sizeof d.name - 1);
    d.name[sizeof d.name - 1] = 0;
    return 0;
}

// Description function (description, kind, function): stored only for kind 0.
GUEST_FN(f_003a6d68) {
    if (r1 == 0) ref<JobDescription>(r0).function = r2;
    return 0;
}

// Wall-clock milliseconds.
GUEST_FN(f_003a7580) {
    TimeValue now;
    f_00294458(gaddr(&now), 0, 0, 0, sp);
    return ret64(u64(s64(now.sec) * 1000 + now.nsec / 1000000));
}

// Milliseconds (r0:r1) to float seconds.
GUEST_FN(f_003a7520) { return retf(float(s64(pair64(r0, r1))) * MS_TO_SECONDS); }

// The stall handler of full-table retries.
GUEST_FN(f_003a724c) { return ret(g_job_stall_handler); }

// ---- task information callbacks ----

// Clear a callback list (list head).
GUEST_FN(f_003a975c) {
    ref<u32>(r0) = 0;
    return 0;
}

// Register a callback (list head, function, argument): re-enables a disabled node for the same
// pair, otherwise pushes a new enabled node.
GUEST_FN(f_003a9838) {
    for (u32 n = ref<u32>(r0); n; n = ref<TaskInfoCallback>(n).next) {
        TaskInfoCallback& c = ref<TaskInfoCallback>(n);
        if (c.function == r1 && c.argument == r2 && !c.enabled) {
            c.enabled = 1;
            return 0;
        }
    }
    u32 node = gallocator_aligned(g_job_allocator, sizeof(TaskInfoCallback), 0, 0, 16, 0, sp);
    if (!node) return 0;
    ref<TaskInfoCallback>(node) = {0, r1, r2, 1};
    for (;;) {
        u32 head = ref<volatile u32>(r0);
        ref<TaskInfoCallback>(node).next = head;
        if (atomic_cmpxchg(head, node, r0) == 0) return 0;
    }
}

// Free all callback nodes (list head).
GUEST_FN(f_003a97f0) {
    for (u32 n = ref<u32>(r0); n;) {
        u32 next = ref<TaskInfoCallback>(n).next;
        gallocator_free(g_job_allocator, n, 0, sp);
        n = next;
    }
    ref<u32>(r0) = 0;
    return 0;
}

// Call the enabled callbacks (list head, records, count).
GUEST_FN(f_003a9768) {
    for (u32 n = ref<u32>(r0); n; n = ref<TaskInfoCallback>(n).next) {
        const TaskInfoCallback& c = ref<TaskInfoCallback>(n);
        if (c.enabled) call_ind(c.function, r1, r2, c.argument, 0, sp);
    }
    return 0;
}

// Flush finished information (manager): hands the finished records to the callbacks in batches
// of up to 32, returning each record to its pool.
GUEST_FN(f_003a89f4) {
    JobManager& m = manager_of(r0);
    if (!m.info_flag || !head_load(gaddr(&m.finished)).ptr) return 0;
    u32 rec = detach_tagged(gaddr(&m.finished), sp);
    TaskInfo batch[FLUSH_BATCH];
    u32 slot = FLUSH_BATCH;
    for (; rec;) {
        const u32 next = ref<TaskInfo>(rec).link;
        batch[--slot] = ref<TaskInfo>(rec);
        f_003a9dec(gaddr(&m.info_pool), rec, 0, 0, sp);
        rec = next;
        if (slot == 0) {
            if (m.info_flag) f_003a9768(gaddr(&m.callbacks), gaddr(batch), FLUSH_BATCH, 0, sp);
            slot = FLUSH_BATCH;
        }
    }
    if (slot < FLUSH_BATCH) f_003a9768(gaddr(&m.callbacks), gaddr(&batch[slot]), FLUSH_BATCH - slot, 0, sp);
    return 0;
}

// The information pool's exhaustion hook (manager).
GUEST_FN(f_003a8b74) { return f_003a89f4(r0, 0, 0, 0, sp); }

// ---- priority table and ready stack ----

// Priority table constructor (table).
GUEST_FN(f_003a9238) {
    PriorityTable& t = ref<PriorityTable>(r0);
    t = {};
    t.vtable = gaddr(vt_priority_table);
    t.word8 = 1;
    return ret(r0);
}

// Priority table initialise (table, entries, extra groups, word 8): the entry and index arrays
// from the job-system allocator; every index starts on the free stack, lowest on top.
GUEST_FN(f_003a94ac) {
    PriorityTable& t = ref<PriorityTable>(r0);
    t.entry_count = s32(r1);
    t.extra_groups = r2;
    t.word8 = r3;
    t.zero = 0;
    const u32 slots = r1 + TABLE_GROUP * r2;
    t.entries = gallocator_aligned(g_job_allocator, slots * TABLE_ENTRY, 0, 0, 128, 0, sp);
    std::memset(ptr<void>(t.entries), 0, slots * TABLE_ENTRY);
    t.index_nodes = gallocator_aligned(g_job_allocator, r1 * INDEX_NODE, 0, 0, 16, 0, sp);
    t.free_index = {0, 0};
    for (u32 i = r1; i-- > 0;) {
        const u32 node = t.index_nodes + i * INDEX_NODE;
        ref<u32>(node) = i;
        push_tagged(gaddr(&t.free_index), node, 4, sp);
    }
    return 0;
}

// Priority table attach (table, waiter, mode): the waiters fire at once when tasks are queued.
GUEST_FN(f_003a962c) {
    PriorityTable& t = ref<PriorityTable>(r0);
    f_003a7668(gaddr(&t.waiters), r1, 0, 0, sp);
    if (ref<volatile s32>(gaddr(&t.queued)) != 0) f_003a76f0(gaddr(&t.waiters), 0, 0, 0, sp);
    return 0;
}

// Ready stack attach (stack, waiter, mode): the waiters fire at once when tasks are waiting.
GUEST_FN(f_003a9170) {
    ReadyStack& s = ref<ReadyStack>(r0);
    f_003a7668(gaddr(&s.waiters), r1, 0, 0, sp);
    if (head_load(gaddr(&s.stack)).ptr) f_003a76f0(gaddr(&s.waiters), 0, 0, 0, sp);
    return 0;
}

GUEST_FN(f_003a90d8) { return 0; }

// Priority table put (table, task): the entry index, or -1 when the table is full.
GUEST_FN(f_003a966c) {
    PriorityTable& t = ref<PriorityTable>(r0);
    const JobTask& task = ref<JobTask>(r1);
    const u32 node = pop_tagged(gaddr(&t.free_index), 4, sp);
    if (!node) {
        if (head_load(gaddr(&t.waiters)).ptr && t.queued) f_003a76f0(gaddr(&t.waiters), 0, 0, 0, sp);
        return ret(u32(-1));
    }
    ref<u32>(node + 4) = 0;
    const u32 index = ref<u32>(node);
    t.last_serial = task.serial;
    const u32 entry = t.entries + index * TABLE_ENTRY;
    while (!head_cas(entry, head_load(entry), {r1, table_key(task)}, sp)) {
    }
    atomic_inc(gaddr(&t.queued));
    if (head_load(gaddr(&t.waiters)).ptr && t.queued) f_003a76f0(gaddr(&t.waiters), 0, 0, 0, sp);
    return ret(index);
}

// Select (table, mask): the index of the queued task to run next, or -1. Oldest serial first,
// then the lowest priority value, then the lowest index.
GUEST_FN(f_003a9e9c) {
    const PriorityTable& t = ref<PriorityTable>(r0);
    const u32 count = u32(t.entry_count), total = count + TABLE_GROUP * t.extra_groups;
    s32 best = -1;
    u32 best_key = 0;
    for (u32 i = 0; i < total; i += i < count ? 1 : TABLE_GROUP) {
        const u32 e = t.entries + i * TABLE_ENTRY;
        const u32 task = ref<volatile u32>(e), key = ref<volatile u32>(e + 4);
        if (!task || !(key & r1 & 0xFF)) continue;
        if (best < 0 || (key & ~0xFFu) < best_key) {
            best = s32(i);
            best_key = key & ~0xFFu;
        }
    }
    return ret(u32(best));
}

// Take from the table (table, mask): a task, or 0.
GUEST_FN(f_003a92f0) {
    PriorityTable& t = ref<PriorityTable>(r0);
    if (ref<volatile s32>(gaddr(&t.queued)) == 0) return 0;
    for (;;) {
        const s32 index = sres(f_003a9e9c(r0, r1, 0, 0, sp));
        if (index < 0) return 0;
        const u32 e = t.entries + u32(index) * TABLE_ENTRY;
        const u32 task = ref<volatile u32>(e), key = ref<volatile u32>(e + 4);
        if (!task) continue;
        if (!head_cas(e, {task, key}, {0, key}, sp)) {
            yield(sp);
            continue;
        }
        if (index < t.entry_count)
            push_tagged(gaddr(&t.free_index), t.index_nodes + u32(index) * INDEX_NODE, 4, sp);
        atomic_dec(gaddr(&t.queued));
        ref<JobTask>(task).link = 0;
        return ret(task);
    }
}

// Take with every worker's mask (table), and with a worker's mask (table, mask).
GUEST_FN(f_003a9430) { return f_003a92f0(r0, JOB_ALL_WORKERS, 0, 0, sp); }
GUEST_FN(f_003a9438) { return f_003a92f0(r0, r1 & 0xFF, 0, 0, sp); }

// Pop from the ready stack (stack): the last task pushed, or 0.
GUEST_FN(f_003a910c) {
    u32 task = pop_tagged(gaddr(&ref<ReadyStack>(r0).stack), offsetof(JobTask, link), sp);
    if (task) ref<JobTask>(task).link = 0;
    return ret(task);
}

// ---- manager ----

// Create manager (record, configuration): the manager, or 0 when it cannot be allocated.
GUEST_FN(f_003a7388) {
    JobConfig cfg = ref<JobConfig>(r1);
    if (!cfg.allocator) cfg.allocator = g_job_allocator;
    const u32 m = gallocator_aligned(cfg.allocator, sizeof(JobManager), gaddr(k_manager_name), 0, 128, 0, sp);
    ref<JobSystem>(r0).manager = m;
    if (m) f_003a85bc(m, r0, gaddr(&cfg), 0, sp);
    return ret(m);
}

// Construct manager (manager, record, configuration with its allocator filled in).
GUEST_FN(f_003a85bc) {
    JobManager& m = manager_of(r0);
    const JobConfig& cfg = ref<JobConfig>(r2);
    m.allocator = cfg.allocator;
    m.system = r1;
    f_003a9238(gaddr(&m.table), 0, 0, 0, sp);
    m.ready.vtable = gaddr(vt_ready_stack);
    m.ready.stack = {0, 0};
    m.ready.waiters = {0, 0};
    m.info_flag = cfg.task_info;
    create_pool(m, TASK_POOL, cfg, 0, 0, sp);
    create_pool(m, INFO_POOL, cfg, job_manager_hooks[0], r0, sp);
    create_pool(m, WAITER_POOL, cfg, 0, 0, sp);
    create_pool(m, CONTEXT_POOL, cfg, 0, 0, sp);
    atomic_swap(0, gaddr(&m.serial));
    f_003a99a0(gaddr(&m.active), 0, 0, 0, sp);
    for (u32 i = 0; i < MAX_WORKERS; i++) f_003a74d4(gaddr(&m.params[i]), 0, 0, 0, sp);
    m.help_when_full = cfg.help_when_full;
    m.synchronous = cfg.synchronous;
    m.mask_warning = cfg.mask_warning;
    f_003a975c(gaddr(&m.callbacks), 0, 0, 0, sp);
    atomic_swap(0, gaddr(&m.worker_lock.count));
    m.worker_lock.recursion = 0;
    m.worker_lock.owner = 0;
    f_002941a8(gaddr(&m.worker_lock), 0, 0, 0, sp);
    m.sleep_ms = cfg.sleep_ms;
    m.word8 = cfg.word8;
    m.workers = gallocator_aligned(m.allocator, MAX_WORKERS * sizeof(JobWorker), 0, 0, 16, 0, sp);
    for (u32 i = 0; i < MAX_WORKERS; i++) construct_worker(m.workers + i * sizeof(JobWorker), sp);
    if (cfg.info_callback) f_003a9838(gaddr(&m.callbacks), cfg.info_callback, cfg.info_callback_arg, 0, sp);
    f_003a94ac(gaddr(&m.table), cfg.pt_entries, cfg.pt_extra_groups, cfg.word8, sp);
    m.finished = {0, 0};
    return ret(r0);
}

// ---- tasks and handles ----

// Task initialise (task, manager, description, argument 0; stack: arguments 1 to 3).
GUEST_FN(f_003a81ac) {
    JobTask& t = ref<JobTask>(r0);
    const JobDescription& d = ref<JobDescription>(r2);
    t.identity[0] = t.start.tag;
    t.identity[1] = r0;
    t.resumed_by[0] = t.resumed_by[1] = 0;
    t.runs = 0;
    t.pending = 0;
    t.manager = r1;
    t.priority = u8(d.priority);
    t.mask = u8(d.mask);
    t.serial = u16(atomic_inc(gaddr(&manager_of(r1).serial)) + 1);
    t.function = d.function;
    t.flags = (d.unsupported_mode ? TASK_UNSUPPORTED : 0) | (d.pass_context ? TASK_PASS_CONTEXT : 0) |
              (d.mask == JOB_ALL_WORKERS && d.priority > 127 ? 0 : TASK_IN_TABLE);
    t.args[0] = r3;
    for (u32 i = 0; i < 3; i++) t.args[i + 1] = stack_arg(sp, i);
    return ret(r0);
}

// Create task (manager, description, argument 0; stack: arguments 1 to 3): a task from the task
// pool, with an information record when the manager keeps them.
GUEST_FN(f_003a88e4) {
    JobManager& m = manager_of(r0);
    const u32 task = lo32(f_003a9c40(gaddr(&m.task_pool), 0, 0, 0, sp));
    StackArgs st(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2)});
    f_003a81ac(task, r0, r1, r2, st.sp);
    if (m.info_flag) {
        const u32 info = lo32(f_003a9c40(gaddr(&m.info_pool), 0, 0, 0, sp));
        start_info(info, ref<JobTask>(task), r1, sp);
        ref<JobTask>(task).info = info;
    }
    return ret(task);
}

// Free a task into the task pool (manager, task).
GUEST_FN(f_003a839c) { return f_003a9dec(gaddr(&manager_of(r0).task_pool), r1, 0, 0, sp); }

// Make handle (handle, task).
GUEST_FN(f_003a6ef0) {
    ref<JobHandle>(r0) = {gaddr(vt_job_handle), r1, r1 ? ref<JobTask>(r1).completion.tag : 0};
    return ret(r0);
}

// Empty handle (handle).
GUEST_FN(f_003a6ed0) {
    ref<JobHandle>(r0) = {gaddr(vt_job_handle), 0, 0};
    return ret(r0);
}

// Valid (handle): names a task.
GUEST_FN(f_003a6f20) { return ret(ref<JobHandle>(r0).task ? 1 : 0); }

// Done (handle): no task, or the task has completed since the handle was made.
GUEST_FN(f_003a6f30) {
    const JobHandle& h = ref<JobHandle>(r0);
    return ret(!h.task || h.generation != ref<volatile u32>(h.task + 4) ? 1 : 0);
}

// Submit (handle out, record, description, argument 0; stack: arguments 1 to 3).
GUEST_FN(f_003a8bf4) {
    const u32 m = ref<JobSystem>(r1).manager;
    StackArgs st(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2)});
    const u32 task = lo32(f_003a88e4(m, r2, r3, 0, st.sp));
    f_003a6ef0(r0, task, 0, 0, sp);
    f_003a8b78(m, task, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003a72e0) { return f_003a8bf4(r0, r1, r2, r3, sp); }

// Create without scheduling (handle out, record, description, pointer to the four arguments).
GUEST_FN(f_003a89ac) {
    const u32 m = ref<JobSystem>(r1).manager;
    const u32* a = ptr<u32>(r3);
    StackArgs st(sp, {a[1], a[2], a[3]});
    const u32 task = lo32(f_003a88e4(m, r2, a[0], 0, st.sp));
    f_003a6ef0(r0, task, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003a7318) { return f_003a89ac(r0, r1, r2, r3, sp); }

// Create without scheduling (handle out, record, description, argument 0; stack: 1 to 3).
GUEST_FN(f_003a7350) {
    u32 args[4] = {r3, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2)};
    return f_003a89ac(r0, r1, r2, gaddr(args), sp);
}

// Schedule (manager, task): runs it at once in synchronous mode, else queues it.
GUEST_FN(f_003a8b78) {
    JobManager& m = manager_of(r0);
    JobTask& t = ref<JobTask>(r1);
    if (m.synchronous) {
        const u32 ctx = lo32(f_003a83c8(m.system, 0, 0, 0, sp));
        f_003a7b08(ctx, r1, 0, 0, sp);
        f_003a83a4(ctx, 0, 0, 0, sp);
        return 0;
    }
    if (!(t.flags & TASK_IN_TABLE)) {
        push_tagged(gaddr(&m.ready.stack), r1, offsetof(JobTask, link), sp);
        if (head_load(gaddr(&m.ready.waiters)).ptr && head_load(gaddr(&m.ready.stack)).ptr)
            f_003a76f0(gaddr(&m.ready.waiters), 0, 0, 0, sp);
        return 0;
    }
    return f_003a83f4(r0, r1, 0, 0, sp);
}

// Schedule the handle's task now (handle).
GUEST_FN(f_003a7020) {
    const u32 task = ref<JobHandle>(r0).task;
    return f_003a8b78(ref<JobTask>(task).manager, task, 0, 0, sp);
}

// Put with retries (manager, task): the entry index, or -1 when the stall handler gives up.
GUEST_FN(f_003a83f4) {
    JobManager& m = manager_of(r0);
    const u32 stall = lo32(f_003a724c(0, 0, 0, 0, sp));
    const u64 start = stall ? now_ms(sp) : 0;
    u32 attempts = 0;
    for (;;) {
        const s32 index = sres(f_003a966c(gaddr(&m.table), r1, 0, 0, sp));
        if (index >= 0) return ret(u32(index));
        if (m.help_when_full && lo32(f_003a7424(m.system, JOB_ALL_WORKERS, 0, 0, sp))) continue;
        if (!stall) {
            retry_pause(attempts, sp);
            continue;
        }
        const u64 elapsed = now_ms(sp) - start;
        const float seconds = asf(lo32(f_003a7520(lo32(elapsed), hi32(elapsed), 0, 0, sp)));
        if (seconds < g_job_stall_limit || seconds != seconds || g_job_stall_limit != g_job_stall_limit) {
            retry_pause(attempts, sp);
            continue;
        }
        if (!lo32(call_ind(stall, 0, 0, 0, 0, sp))) return ret(u32(-1));
        retry_pause(attempts, sp);
    }
}

// ---- running a task ----

// Run a task (task, context): the start waiters fire on its first run.
GUEST_FN(f_003a8120) {
    JobTask& t = ref<JobTask>(r0);
    t.runs = t.runs + 1;
    if (t.start.tag == t.completion.tag) f_003a76f0(gaddr(&t.start), 0, 0, 0, sp);
    if (t.flags & TASK_UNSUPPORTED)
        trap_unsupported(0x3a8120, "breakpoint trap: task in an unsupported mode");
    if (t.flags & TASK_PASS_CONTEXT) {
        StackArgs st(sp, {t.args[3]});
        call_ind(t.function, r1, t.args[0], t.args[1], t.args[2], st.sp);
    } else if (t.function) {
        call_ind(t.function, t.args[0], t.args[1], t.args[2], t.args[3], sp);
    }
    return 0;
}

// Execute a task on a worker context (context, task): runs it, records its information,
// completes it (the generation moves on) and returns it to the pool.
GUEST_FN(f_003a7b08) {
    WorkerContext& c = ref<WorkerContext>(r0);
    JobTask& t = ref<JobTask>(r1);
    const u32 m = t.manager;
    const u32 info = t.info;
    t.info = 0;
    RunFrame frame{r1, info, 0, c.frame};
    c.frame = gaddr(&frame);
    t.pending = 1;
    if (info) {
        TaskInfo& ti = ref<TaskInfo>(info);
        ti.started = now_ms(sp);
        ti.thread = lo32(f_002944b4(0, 0, 0, 0, sp));
        ti.resumed_by[0] = t.resumed_by[0];
        ti.resumed_by[1] = t.resumed_by[1];
        ti.minus_one = -1;
    }
    f_003a8120(r1, r0, 0, 0, sp);
    if (info) {
        ref<TaskInfo>(info).ended = now_ms(sp);
        push_tagged(gaddr(&manager_of(m).finished), info, offsetof(TaskInfo, link), sp);
    }
    f_003a76f0(gaddr(&t.completion), 0, 0, 0, sp);
    f_003a839c(m, r1, 0, 0, sp);
    c.frame = frame.previous;
    return 0;
}
