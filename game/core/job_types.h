// Guest layouts of the job system: tagged list heads, lock-free pools, waiters and the small
// waitable objects, the job manager with its queues, tasks and handles, continuations and the
// worker records.
#pragma once

#include "game/core/sync_types.h"

// ---- lock-free building blocks ----

// A list head changed only as a whole through the Atomic64 operations.
struct alignas(8) TaggedHead {
    u32 ptr;
    u32 tag;
};
static_assert(sizeof(TaggedHead) == 8);

struct JobPool {
    TaggedHead free_list;   // elements, linked through the word at link_offset
    TaggedHead block_list;  // chunk headers {block start, link}
    u32 constant;
    u32 self;
    u32 allocator;
    u32 element_size;
    u32 alignment;
    u32 growth;
    u32 link_offset;
    s32 high_water;
    s32 in_use;
    u32 hook;  // exhaustion hook(hook_arg), or 0
    u32 hook_arg;
    u32 name;
    u8 flag;
    u32 reserved[3];
};
static_assert(offsetof(JobPool, block_list) == 8 && offsetof(JobPool, allocator) == 24);
static_assert(offsetof(JobPool, link_offset) == 40 && offsetof(JobPool, in_use) == 48);
static_assert(offsetof(JobPool, name) == 60 && offsetof(JobPool, flag) == 64 && sizeof(JobPool) == 80);

constexpr u32 CHUNK_HEADER = 8;

struct Continuation {
    u32 kind;
    u32 counter;  // pointer to a 32-bit counter, or 0
    u32 value;    // a word, a function or a task
    u32 target;
    u32 resume[2];
};
static_assert(sizeof(Continuation) == 24);

constexpr u32 CONT_NONE = 0;
constexpr u32 CONT_STORE = 1;
constexpr u32 CONT_CALL = 2;
constexpr u32 CONT_STORE3 = 3;
constexpr u32 CONT_RESUME = 0x80000001u;

struct JobWaiter {
    alignas(8) u32 next;
    u32 version;   // bit 0: claimed by the attaching side; the other bits count firings
    u32 callback;  // callback(argument, waiter, value, new version)
    u32 argument;
    u32 pool;  // the JobPool it returns to after firing, or 0
    u32 manager;
    u32 identity[2];
    Continuation cont;
    u32 reserved[2];
};
static_assert(offsetof(JobWaiter, callback) == 8 && offsetof(JobWaiter, identity) == 24);
static_assert(offsetof(JobWaiter, cont) == 32 && sizeof(JobWaiter) == 64);

struct JobEvent {
    u32 vtable;
    u8 signalled;
    TaggedHead waiters;
};
static_assert(offsetof(JobEvent, waiters) == 8 && sizeof(JobEvent) == 16);

struct JobCountdown {
    u32 vtable;
    s32 count;
    TaggedHead waiters;
};
static_assert(offsetof(JobCountdown, waiters) == 8 && sizeof(JobCountdown) == 16);

// ---- job manager ----

struct JobConfig {
    u32 allocator;
    u8 help_when_full;
    u8 synchronous;
    u8 reserved1[2];
    u32 mask_warning;
    u8 task_info;
    u8 reserved3[3];
    u32 info_callback;
    u32 info_callback_arg;
    u32 pt_entries;
    u32 pt_extra_groups;
    u32 word8;
    u32 sleep_ms;
    u32 pool_sizes[8];  // initial and growth bytes: tasks, information, waiters, contexts
};
static_assert(offsetof(JobConfig, info_callback) == 16 && offsetof(JobConfig, sleep_ms) == 36);
static_assert(sizeof(JobConfig) == 72);

struct JobSystem {
    u32 manager;
    u8 byte4;
    u32 word2;
    u32 word3;
    u32 word4;
    u32 word5;
    u32 reserved[2];
};
static_assert(sizeof(JobSystem) == 32);

struct PriorityTable {
    u32 vtable;
    s32 queued;
    u32 entries;      // {task, key} pairs; key: mask | priority << 8 | serial << 16
    s32 entry_count;  // -1 once the arrays are freed
    u32 extra_groups;
    u32 zero;
    u16 last_serial;
    u32 reserved;
    TaggedHead waiters;
    TaggedHead free_index;  // index nodes {entry index, link}
    u32 index_nodes;
    u32 word8;
};
static_assert(offsetof(PriorityTable, last_serial) == 24 && offsetof(PriorityTable, waiters) == 32);
static_assert(offsetof(PriorityTable, index_nodes) == 48 && sizeof(PriorityTable) == 56);

struct ReadyStack {
    u32 vtable;
    u32 unset;
    TaggedHead stack;  // tasks, linked through their queue link
    TaggedHead waiters;
};
static_assert(sizeof(ReadyStack) == 24);

struct WorkerParams {
    u32 group;
    u32 stack_size;
    s32 priority;
    s32 attr_word;
    u32 mask;
    u32 name;
    u8 flag;
};
static_assert(sizeof(WorkerParams) == 28);

constexpr u32 MAX_WORKERS = 32;

struct JobManager {
    u32 allocator;
    u32 system;  // the JobSystem record that owns the manager
    PriorityTable table;
    ReadyStack ready;
    u8 info_flag;
    JobPool task_pool;
    JobPool info_pool;
    JobPool waiter_pool;
    JobPool context_pool;
    TaggedHead finished;
    u32 serial;
    u32 reserved12;
    JobCountdown active;
    WorkerParams params[MAX_WORKERS];
    u8 help_when_full;
    u8 synchronous;
    u8 reserved15[2];
    u32 mask_warning;
    u32 callbacks;  // first TaskInfoCallback node
    RecursiveLock worker_lock;
    u32 workers;  // 32 JobWorker records
    u32 sleep_ms;
    u32 word8;
    u32 reserved[6];
};
static_assert(offsetof(JobManager, table) == 8 && offsetof(JobManager, ready) == 64);
static_assert(offsetof(JobManager, info_flag) == 88 && offsetof(JobManager, task_pool) == 96);
static_assert(offsetof(JobManager, waiter_pool) == 256 && offsetof(JobManager, finished) == 416);
static_assert(offsetof(JobManager, active) == 432 && offsetof(JobManager, params) == 448);
static_assert(offsetof(JobManager, help_when_full) == 1344 && offsetof(JobManager, worker_lock) == 1356);
static_assert(offsetof(JobManager, workers) == 1372 && sizeof(JobManager) == 1408);

struct JobDescription {
    char name[16];
    s32 priority;
    u32 mask;
    u8 unsupported_mode;
    u8 pass_context;
    u32 function;
};
static_assert(offsetof(JobDescription, unsupported_mode) == 24 && sizeof(JobDescription) == 32);

constexpr s32 JOB_DEFAULT_PRIORITY = 128;
constexpr u32 JOB_ALL_WORKERS = 63;

constexpr u32 TASK_IN_TABLE = 2;
constexpr u32 TASK_PASS_CONTEXT = 8;
constexpr u32 TASK_UNSUPPORTED = 16;

struct JobTask {
    TaggedHead completion;  // its tag is the task's generation
    TaggedHead start;
    u32 manager;
    u32 info;
    u32 function;
    u32 flags;
    s32 pending;
    u32 runs;
    u32 link;  // queue link
    u32 args[4];
    u32 reserved11;
    u32 identity[2];
    u32 resumed_by[2];
    u16 serial;
    u8 priority;
    u8 mask;
    u32 reserved17;
};
static_assert(offsetof(JobTask, manager) == 16 && offsetof(JobTask, link) == 40);
static_assert(offsetof(JobTask, identity) == 64 && offsetof(JobTask, serial) == 80);
static_assert(offsetof(JobTask, mask) == 83 && sizeof(JobTask) == 88);

struct JobHandle {
    u32 vtable;
    u32 task;
    u32 generation;
};
static_assert(sizeof(JobHandle) == 12);

struct TaskInfo {
    alignas(8) u64 created;
    alignas(8) u64 started;
    alignas(8) u64 ended;
    u32 identity[2];
    u32 resumed_by[2];
    alignas(8) u64 thread;
    JobDescription description;
    s32 minus_one;
    u32 link;
    u32 reserved[2];
};
static_assert(offsetof(TaskInfo, identity) == 24 && offsetof(TaskInfo, thread) == 40);
static_assert(offsetof(TaskInfo, description) == 48 && offsetof(TaskInfo, link) == 84);
static_assert(sizeof(TaskInfo) == 96);

struct TaskInfoCallback {
    u32 next;
    u32 function;  // function(records, count, argument)
    u32 argument;
    u8 enabled;
};
static_assert(sizeof(TaskInfoCallback) == 16);

struct RunFrame {
    u32 task;
    u32 info;
    u8 flag;
    u32 previous;
};
static_assert(sizeof(RunFrame) == 16);

struct WorkerContext {
    u32 link;  // used only while the context sits in its pool
    u32 system;
    u32 mask;   // 0 means all workers (63)
    u32 frame;  // innermost RunFrame
    RunFrame base;
    u8 stop;
    u8 sleep_enabled;
    u32 sem;
    u32 reserved[6];
};
static_assert(offsetof(WorkerContext, base) == 16 && offsetof(WorkerContext, stop) == 32);
static_assert(offsetof(WorkerContext, sem) == 36 && sizeof(WorkerContext) == 64);

struct JobWorker {
    u32 vtable;
    u8 in_use;
    JobEvent started;
    JobEvent stop;
    u32 thread;  // ThreadHandle
    u32 system;
    u32 context;
    WorkerParams params;
};
static_assert(offsetof(JobWorker, started) == 8 && offsetof(JobWorker, thread) == 40);
static_assert(offsetof(JobWorker, params) == 52 && sizeof(JobWorker) == 80);

struct WorkerHandle {
    u32 system;  // 0 on failure
    s32 index;   // -1 on failure
    WorkerParams params;
};
static_assert(sizeof(WorkerHandle) == 36);

// Process-wide values of the job system that the game (and tests) may set.
extern u32 g_job_stall_handler;  // stall(): nonzero keeps retrying a full priority table
extern float g_job_stall_limit;  // seconds before the stall handler is asked

// ---- Atomic64 helpers over TaggedHead ----

inline TaggedHead head_load(u32 head) {
    uint64_t v = f_00294280(head, 0, 0, 0, 0);
    return {lo32(v), hi32(v)};
}
// True when the head held `expected` and now holds `desired`.
inline bool head_cas(u32 head, TaggedHead expected, TaggedHead desired, u32 sp) {
    StackArgs st(sp, {head});
    return lo32(f_002942c8(expected.ptr, expected.tag, desired.ptr, desired.tag, st.sp)) == 0;
}

// Pushes the element on a tagged list linked through the word at `link` (tag + 1).
inline void push_tagged(u32 head, u32 element, u32 link, u32 sp) {
    for (;;) {
        TaggedHead h = head_load(head);
        ref<u32>(element + link) = h.ptr;
        if (head_cas(head, h, {element, h.tag + 1}, sp)) return;
    }
}

// Pops the first element of a tagged list linked through the word at `link` (tag + 1); 0 when
// the list is empty.
inline u32 pop_tagged(u32 head, u32 link, u32 sp) {
    for (;;) {
        TaggedHead h = head_load(head);
        if (!h.ptr) return 0;
        u32 next = ref<volatile u32>(h.ptr + link);
        if (head_cas(head, h, {next, h.tag + 1}, sp)) return h.ptr;
    }
}

// Detaches the whole list (tag + 1); returns its first element.
inline u32 detach_tagged(u32 head, u32 sp) {
    for (;;) {
        TaggedHead h = head_load(head);
        if (head_cas(head, h, {0, h.tag + 1}, sp)) return h.ptr;
    }
}

// The job system's vtables; slot 0 of the waitable ones is attach (object, waiter, mode).
extern u32 vt_job_event[1];
extern u32 vt_job_countdown[1];
extern u32 vt_job_handle[1];
extern u32 vt_job_worker[3];  // destructor, deleting destructor, run
// The job modules' copies of the time constants.
extern TimeConstants g_job_times;
