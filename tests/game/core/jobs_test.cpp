// The job system: task descriptions, the ready stack and the priority table, synchronous mode,
// handles and their generations, the full table, task information records, continuations,
// waits, worker threads (wake-ups, idle cost, exactly-once runs under load) and destruction.
#include <sys/resource.h>

#include <cstring>
#include <set>

#include "game/core/job_types.h"
#include "sync_test_util.h"
#include "threads.h"

using namespace synctest;

namespace {

// Task functions index their counters by id modulo this, so ids 4096 apart would share one. The
// load test uses the most, ids 0 to 1999, and each still has its own.
constexpr int kMaxIds = 4096;

// What the task functions saw.
struct Runs {
    std::atomic<int> count[kMaxIds];
    // Guards order, info_calls and infos, which workers may append to at the same time. The other
    // fields are atomic and need no lock.
    std::mutex m;
    std::vector<u32> order;
    std::atomic<u32> first_arg{0}, args[4];
    // Keeps blocking_task waiting until it is set. TearDown sets it as well, so no worker stays
    // stuck there.
    std::atomic<bool> release{false};
    std::atomic<int> blocked{0};
    std::vector<std::pair<u32, u32>> info_calls;  // (count, argument)
    std::vector<TaskInfo> infos;
    std::atomic<int> stalls{0};
};
Runs* g_runs;

// The id is appended under the lock, so order gives the sequence in which tasks ran. With one
// thread running them the sequence is exact.
uint64_t task_fn(u32 id, u32 a1, u32 a2, u32 a3, u32) {
    g_runs->count[id % kMaxIds]++;
    std::lock_guard<std::mutex> lock(g_runs->m);
    g_runs->order.push_back(id);
    g_runs->args[1] = a1;
    g_runs->args[2] = a2;
    g_runs->args[3] = a3;
    return 0;
}
uint64_t task_with_context(u32 ctx, u32 id, u32 a1, u32 a2, u32 sp) {
    g_runs->first_arg = ctx;
    // The context takes the first register and moves everything up by one, so the last task
    // argument no longer fits and arrives on the guest stack.
    g_runs->args[3] = stack_arg(sp, 0);
    g_runs->count[id % kMaxIds]++;
    return 0;
}
// blocked goes up on entry and the count only after the release, so a test can tell a task that is
// being run from one that has finished.
uint64_t blocking_task(u32 id, u32, u32, u32, u32) {
    g_runs->blocked++;
    while (!g_runs->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_runs->count[id % kMaxIds]++;
    return 0;
}
uint64_t info_callback(u32 records, u32 count, u32 arg, u32, u32) {
    std::lock_guard<std::mutex> lock(g_runs->m);
    g_runs->info_calls.push_back({count, arg});
    // The records are copied out during the call because the manager takes them back into its
    // pool.
    for (u32 i = 0; i < count; i++) g_runs->infos.push_back(ref<TaskInfo>(records + i * sizeof(TaskInfo)));
    return 0;
}
// Returning 0 tells the waiting put to give up, which then reports -1 to its caller.
uint64_t stall_gives_up(u32, u32, u32, u32, u32) {
    g_runs->stalls++;
    return 0;
}
uint64_t store_target(u32 target, u32, u32, u32, u32) {
    ref<u32>(target) = 0xC0FFEE;
    return 0;
}

// Holds up the host's semaphore posts made on the thread that creates it, widening the gap
// between finding a semaphore and posting it.
struct SlowPosts {
    // Static because post is installed as a plain function pointer and has no object to ask.
    static inline std::atomic<pthread_t> thread{0};
    // This initializer runs before the constructor body, so it keeps the hook's earlier value. The
    // body then sets the thread before installing post, so post never compares against an unset
    // id.
    const decltype(host_sem_post) saved = host_sem_post;
    SlowPosts() {
        thread = pthread_self();
        host_sem_post = post;
    }
    ~SlowPosts() { host_sem_post = saved; }
    static int post(sem_t* s) {
        // Only the creating thread is slowed; posts from other threads go straight through.
        if (pthread_equal(pthread_self(), thread.load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return sem_post(s);
    }
};

// Prepares the allocator, the stubs, a default configuration and an empty job system, but no
// manager. A test first changes cfg as it needs and then calls create_manager.
class Jobs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_loaded(); }
    void SetUp() override {
        g_runs = &runs;
        alloc.bind();
        f_003a6d24(alloc.addr(), 0, 0, 0, gsp());
        fn = make_stub("task_fn", task_fn);
        fn_ctx = make_stub("task_with_context", task_with_context);
        fn_block = make_stub("blocking_task", blocking_task);
        f_003a8d58(cfg.addr(), 0, 0, 0, gsp());
        f_003a7218(sys.addr(), 0, 0, 0, gsp());
    }
    void TearDown() override {
        // This has to come first: destroying the manager joins its workers, and one still inside
        // blocking_task would never end.
        runs.release = true;
        // The contexts were made from this system, so they are given back while its manager still
        // exists, unless the test has already destroyed it.
        for (u32 ctx : contexts) f_003a83a4(ctx, 0, 0, 0, gsp());
        f_003a745c(sys.addr(), 0, 0, 0, gsp());
        EXPECT_EQ(sys->manager, 0u);
        EXPECT_EQ(alloc.live, 0) << "the manager gave back everything it allocated";
        // Waits for the thread module to have no slot in use, so that no thread of this test is
        // alive when the fixture's members go away.
        EXPECT_TRUE(wait_for([] {
            for (u32 w : g_thread_module.in_use)
                if (w) return false;
            return true;
        }));
        // The handler is process-wide and would otherwise stay set for later tests.
        g_job_stall_handler = 0;
        EXPECT_EQ(f_003a6cf8(0, 0, 0, 0, gsp()), ret(alloc.addr()));
    }

    void create_manager() { ASSERT_NE(lo32(f_003a7388(sys.addr(), cfg.addr(), 0, 0, gsp())), 0u); }
    // Valid only between create_manager and the destruction of the manager, while sys->manager is
    // nonzero.
    JobManager& mgr() { return ref<JobManager>(sys->manager); }

    // The defaults, priority 128 and mask 63, send a task to the ready stack; changing either
    // sends it to the table. A function of 0 means task_fn.
    u32 desc(s32 priority = 128, u32 mask = 63, u32 function = 0) {
        // Each description is held through its own pointer, so the address handed out stays good
        // when the vector grows.
        descs.emplace_back(new Guest<JobDescription>);
        u32 d = descs.back()->addr();
        f_003a6d38(d, 0, function ? function : fn, 0, gsp());
        ref<JobDescription>(d).priority = priority;
        ref<JobDescription>(d).mask = mask;
        return d;
    }
    // Returns the address of the handle, which the fixture keeps until the test ends. The id goes
    // in a register and the three arguments on the guest stack.
    u32 submit(u32 d, u32 id, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
        handles.emplace_back(new Guest<JobHandle>);
        u32 h = handles.back()->addr();
        StackArgs st(gsp(), {a1, a2, a3});
        f_003a72e0(h, sys.addr(), d, id, st.sp);
        return h;
    }
    // Makes the task without queuing it, so it does not run until a resume continuation releases
    // it.
    u32 create_only(u32 d, u32 id) {
        handles.emplace_back(new Guest<JobHandle>);
        u32 h = handles.back()->addr();
        StackArgs st(gsp(), {0, 0, 0});
        f_003a7350(h, sys.addr(), d, id, st.sp);
        return h;
    }
    // Gives the test thread a context of its own, so it can run tasks step by step without any
    // worker. TearDown frees it.
    u32 context() {
        contexts.push_back(lo32(f_003a83c8(sys.addr(), 0, 0, 0, gsp())));
        return contexts.back();
    }
    // Runs at most one task on the calling thread. False means that neither queue had one this
    // context may take.
    bool run_one(u32 ctx) { return lo32(f_003a7cf4(ctx, 0, 0, 0, gsp())) != 0; }
    bool done(u32 h) { return lo32(f_003a6f30(h, 0, 0, 0, gsp())) != 0; }
    void wait(u32 h) { f_003a71fc(h, 0, 0, 0, gsp()); }
    // Returns the worker's index, or -1 when the manager refuses to make one.
    s32 add_worker(u32 group = 0, u32 mask = 63) {
        Guest<WorkerParams> p;
        f_003a74d4(p.addr(), 0, 0, 0, gsp());
        p->group = group;
        p->mask = mask;
        Guest<WorkerHandle> h;
        f_003a72c8(h.addr(), sys.addr(), p.addr(), 0, gsp());
        return h->index;
    }
    std::vector<u32> order() {
        std::lock_guard<std::mutex> lock(runs.m);
        return runs.order;
    }
    // Waits until the first `n` workers have gone to sleep: each has its semaphore, none is at work.
    bool workers_asleep(u32 n) {
        return wait_for([&] {
            u32 ready = 0;
            for (u32 i = 0; i < n; i++) {
                // Read as volatile because the worker threads fill these fields in while this loop
                // polls them.
                const u32 ctx =
                    ref<volatile u32>(mgr().workers + i * sizeof(JobWorker) + offsetof(JobWorker, context));
                ready += ctx && ref<volatile u8>(ctx + offsetof(WorkerContext, sleep_enabled));
            }
            // An enabled semaphore only shows that a worker can sleep, so the count of active
            // workers must be 0 as well.
            return ready == n && ref<volatile s32>(gaddr(&mgr().active.count)) == 0;
        });
    }

    Runs runs;
    HostAllocator alloc;
    Guest<JobConfig> cfg;
    Guest<JobSystem> sys;
    u32 fn = 0, fn_ctx = 0, fn_block = 0;
    std::vector<std::unique_ptr<Guest<JobDescription>>> descs;
    std::vector<std::unique_ptr<Guest<JobHandle>>> handles;
    std::vector<u32> contexts;
};

TEST_F(Jobs, DescriptionsAndConfigurationDefaults) {
    Guest<JobDescription> d;
    // Filling the record with 0xEE first makes sure the zeros checked below were written and not
    // just found there.
    std::memset(&*d, 0xEE, sizeof(JobDescription));
    f_003a6d38(d.addr(), 1, fn, 0, gsp());
    EXPECT_EQ(d->name[0], 0);
    EXPECT_EQ(d->priority, 128);
    EXPECT_EQ(d->mask, 63u);
    EXPECT_EQ(d->unsupported_mode, 0);
    EXPECT_EQ(d->pass_context, 0);
    EXPECT_EQ(d->function, 0u) << "kind 1 stores no function";
    f_003a6d68(d.addr(), 0, fn, 0, gsp());
    EXPECT_EQ(d->function, fn);
    static const char twenty[] = "twenty-characters-xx";
    f_003a6d74(d.addr(), gaddr(twenty), 0, 0, gsp());
    // The name field keeps 15 characters and the terminator, so the 20 given here are cut after
    // "characte".
    EXPECT_STREQ(d->name, "twenty-characte");
    f_003a6d74(d.addr(), 0, 0, 0, gsp());
    EXPECT_STREQ(d->name, "");

    EXPECT_EQ(cfg->pt_entries, 128u);
    EXPECT_EQ(cfg->sleep_ms, 33u);
    EXPECT_EQ(cfg->word8, 20u);
    const u32 sizes[8] = {4096, 16384, 192, 12288, 4096, 4096, 2048, 2048};
    EXPECT_EQ(std::memcmp(cfg->pool_sizes, sizes, sizeof sizes), 0);
    EXPECT_EQ(sys->byte4, 1);
    EXPECT_EQ(sys->word2, 100u);
}

// Default tasks wait on the LIFO ready stack; a priority or a mask sends them to the table,
// which hands them out in serial order and is asked first.
TEST_F(Jobs, QueueSelectionAndOrder) {
    create_manager();
    submit(desc(), 1);
    submit(desc(), 2);
    submit(desc(127), 3);
    submit(desc(128, 1), 4);
    submit(desc(10), 5);
    // Tasks 3 and 5 differ from the defaults in priority and task 4 in its mask, so these three
    // are in the table.
    EXPECT_EQ(mgr().table.queued, 3);
    u32 ctx = context();
    while (run_one(ctx)) {
    }
    // The table comes first and goes by serial order, so 3 with priority 127 runs before 5 with
    // priority 10. The stack then gives its newest task first: 2, then 1.
    EXPECT_EQ(order(), (std::vector<u32>{3, 4, 5, 2, 1}));
    EXPECT_EQ(mgr().table.queued, 0);
    EXPECT_EQ(mgr().task_pool.in_use, 0) << "completed tasks went back to the pool";
}

TEST_F(Jobs, TableHonoursTheContextMask) {
    create_manager();
    submit(desc(127, 2), 1);
    u32 ctx = context();
    // The task's mask is 2, and 1 & 2 is 0, so this context must leave it queued. With mask 2 the
    // same context gets it.
    f_003a79c0(ctx, 1, 0, 0, gsp());
    EXPECT_FALSE(run_one(ctx));
    f_003a79c0(ctx, 2, 0, 0, gsp());
    EXPECT_TRUE(run_one(ctx));
    EXPECT_EQ(runs.count[1], 1);
}

TEST_F(Jobs, TaskArgumentsAndTheContextArgument) {
    create_manager();
    submit(desc(), 7, 11, 12, 13);
    u32 ctx = context();
    run_one(ctx);
    EXPECT_EQ(runs.args[1], 11u);
    EXPECT_EQ(runs.args[3], 13u);
    u32 d = desc(128, 63, fn_ctx);
    ref<JobDescription>(d).pass_context = 1;
    submit(d, 8, 0, 0, 21);
    run_one(ctx);
    EXPECT_EQ(runs.count[8], 1);
    EXPECT_EQ(runs.first_arg, ctx);
    EXPECT_EQ(runs.args[3], 21u);
}

TEST_F(Jobs, SynchronousModeRunsOnSubmit) {
    cfg->synchronous = 1;
    create_manager();
    // There is no worker and no context here, so the submitting thread itself ran the task before
    // the call returned.
    u32 h = submit(desc(), 1);
    EXPECT_EQ(runs.count[1], 1);
    EXPECT_TRUE(done(h));
    wait(h);
}

TEST_F(Jobs, HandlesReadDoneAfterTheirTaskIsReused) {
    create_manager();
    u32 a = submit(desc(), 1);
    EXPECT_TRUE(lo32(f_003a6f20(a, 0, 0, 0, gsp())));
    EXPECT_FALSE(done(a));
    u32 ctx = context();
    run_one(ctx);
    EXPECT_TRUE(done(a));
    u32 b = submit(desc(), 2);
    // Both handles point to one record, so the task address alone cannot tell them apart. The
    // generation does: it has moved on, and the older handle goes on reading as done.
    EXPECT_EQ(ref<JobHandle>(b).task, ref<JobHandle>(a).task) << "the record was reused";
    EXPECT_TRUE(done(a));
    EXPECT_FALSE(done(b));
    run_one(ctx);
    EXPECT_TRUE(done(b));
    Guest<JobHandle> empty;
    f_003a6ed0(empty.addr(), 0, 0, 0, gsp());
    EXPECT_FALSE(lo32(f_003a6f20(empty.addr(), 0, 0, 0, gsp())));
    // An empty handle refers to no task, yet it reads as done, so waiting on one cannot hang.
    EXPECT_TRUE(done(empty.addr()));
}

TEST_F(Jobs, FullTableHelpsRetriesOrGivesUp) {
    cfg->pt_entries = 4;
    create_manager();
    for (u32 i = 0; i < 4; i++) submit(desc(100), i);
    Guest<JobHandle> h;
    // Creates the task without queuing it, so that a single put can be tried by hand. A refused
    // put leaves the task with the caller, which uses it again below.
    const u32 extra = lo32(f_003a88e4(sys->manager, desc(100), 9, 0, StackArgs(gsp(), {0, 0, 0}).sp));
    EXPECT_EQ(sres(f_003a966c(gaddr(&mgr().table), extra, 0, 0, gsp())), -1) << "all 4 entries are used";

    mgr().help_when_full = 1;  // the submitting thread runs a queued task, then retries
    f_003a8b78(sys->manager, extra, 0, 0, gsp());
    // The helper took task 0, the oldest in the table. Its entry went to the extra task, so the
    // table is full again with 4.
    EXPECT_EQ(runs.count[0], 1);
    EXPECT_EQ(mgr().table.queued, 4);

    mgr().help_when_full = 0;  // without a stall handler: retries until another thread takes one
    u32 ctx = context();
    std::atomic<bool> submitted{false};
    // The first function blocks in its put. The second checks after 20 ms that it still waits,
    // then runs one task to free an entry.
    run_bounded({[&] {
                     submit(desc(100), 10);
                     submitted = true;
                 },
                 [&] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     EXPECT_FALSE(submitted) << "the put waits while the table is full";
                     run_one(ctx);
                 }});
    EXPECT_TRUE(submitted);

    g_job_stall_handler = make_stub("stall", stall_gives_up);  // a handler may give up
    // A short limit makes the stall handler come in almost at once. The limit is process-wide, so
    // it is set to 5.0 again below.
    g_job_stall_limit = 0.01f;
    const u32 dropped = lo32(f_003a88e4(sys->manager, desc(100), 11, 0, StackArgs(gsp(), {0, 0, 0}).sp));
    EXPECT_EQ(sres(f_003a83f4(sys->manager, dropped, 0, 0, gsp())), -1);
    EXPECT_EQ(runs.stalls, 1);
    g_job_stall_limit = 5.0f;
    // A put that gave up did not take the task over, so the caller has to give it back.
    f_003a839c(sys->manager, dropped, 0, 0, gsp());
}

// A put that keeps finding the table full backs off to short sleeps instead of spinning.
TEST_F(Jobs, WaitingForAFullTableUsesLittleProcessor) {
    cfg->pt_entries = 1;
    create_manager();
    submit(desc(100), 1);
    std::atomic<bool> submitted{false};
    u32 ctx = context();
    run_bounded({[&] {
                     submit(desc(100), 2);
                     submitted = true;
                 },
                 [&] {
                     // Lets the put get past its first quick retries, so the measurement covers
                     // only the settled waiting.
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                     timespec a, b;
                     clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
                     std::this_thread::sleep_for(std::chrono::milliseconds(300));
                     clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
                     double cpu_ms = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
                     // The clock counts the processor time of the whole process, so a put that
                     // spun would use close to the full 300 ms.
                     EXPECT_LT(cpu_ms, 150) << "300 ms of waiting for an entry";
                     EXPECT_FALSE(submitted);
                     // Frees the only entry, without which the other thread would never return
                     // from its submit.
                     run_one(ctx);
                 }});
    EXPECT_TRUE(run_one(ctx));
    EXPECT_EQ(order(), (std::vector<u32>{1, 2}));
}

TEST_F(Jobs, InformationRecordsReachTheCallbacksInBatches) {
    cfg->task_info = 1;
    cfg->info_callback = make_stub("info_callback", info_callback);
    cfg->info_callback_arg = 0xAB;
    create_manager();
    static const char name[] = "decode";
    u32 d = desc();
    f_003a6d74(d, gaddr(name), 0, 0, gsp());
    std::vector<u32> tasks;
    for (u32 i = 0; i < 33; i++) tasks.push_back(ref<JobHandle>(submit(d, i)).task);
    u32 ctx = context();
    for (int i = 0; i < 33; i++) ASSERT_TRUE(run_one(ctx));
    // 33 tasks are one more than a batch of 32. This call hands over what is left, which makes two
    // callbacks, of 32 records and of 1.
    f_003a89f4(sys->manager, 0, 0, 0, gsp());
    ASSERT_EQ(runs.info_calls.size(), 2u);
    EXPECT_EQ(runs.info_calls[0], std::make_pair(32u, 0xABu));
    EXPECT_EQ(runs.info_calls[1], std::make_pair(1u, 0xABu));
    std::set<u32> seen;
    for (const TaskInfo& ti : runs.infos) {
        EXPECT_STREQ(ti.description.name, "decode");
        EXPECT_EQ(ti.minus_one, -1);
        EXPECT_LE(ti.created, ti.started);
        EXPECT_LE(ti.started, ti.ended);
        // The tasks ran on the test thread. The record holds its id cut to 32 bits and widened
        // again, so the expected value is made the same way.
        EXPECT_EQ(ti.thread, u64(u32(pthread_self())));
        seen.insert(ti.identity[1]);
    }
    // All 33 tasks were queued before the first one ran, so no record was reused and the task
    // addresses are all different.
    EXPECT_EQ(seen, std::set<u32>(tasks.begin(), tasks.end())) << "each record names its task";
    EXPECT_EQ(mgr().info_pool.in_use, 0);
}

TEST_F(Jobs, ContinuationsActOnTheirCounter) {
    create_manager();
    Guest<u32> target, counter;
    Guest<Continuation> c;
    *c = {CONT_STORE, counter.addr(), 42, target.addr(), {0, 0}};
    *counter = 2;
    // The counter goes from 2 to 1 here and nothing is stored. The second call brings it to 0, and
    // only then is 42 written.
    f_003a6e10(c.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(*target, 0u);
    EXPECT_EQ(*counter, 1u);
    f_003a6e10(c.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(*target, 42u);
    *target = 0;
    f_003a6e10(c.addr(), 0, 0, 0, gsp());
    // The counter is not taken below 0, and the continuation still acts: 42 is stored once more.
    EXPECT_EQ(*target, 42u) << "a counter already at 0 is left alone";
    EXPECT_EQ(*counter, 0u);
    *target = 0;
    *c = {CONT_CALL, 0, make_stub("store_target", store_target), target.addr(), {0, 0}};
    // A counter address of 0 means there is nothing to count down, so this continuation acts on
    // its first call.
    f_003a6e10(c.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(*target, 0xC0FFEEu);
    f_003a6db4(c.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(c->kind, CONT_NONE);
    EXPECT_EQ(c->value, ref<Continuation>(c.addr()).value) << "only the kind is written";
}

TEST_F(Jobs, AttachingContinuations) {
    create_manager();
    Guest<u32> target;
    Guest<Continuation> c;
    *c = {CONT_STORE, 0, 5, target.addr(), {0, 0}};
    Guest<JobHandle> empty;
    f_003a6ed0(empty.addr(), 0, 0, 0, gsp());
    f_003a70ac(empty.addr(), c.addr(), 1, 0, gsp());
    EXPECT_EQ(*target, 0u) << "an empty handle does nothing";

    u32 h = submit(desc(), 1);
    Guest<u32> started;
    Guest<Continuation> on_start;
    *on_start = {CONT_STORE, 0, 1, started.addr(), {0, 0}};
    // The third argument chooses the moment: 1 for completion, 0 for start. The task is only
    // queued so far, so neither target may change yet.
    f_003a70ac(h, c.addr(), 1, 0, gsp());
    f_003a70ac(h, on_start.addr(), 0, 0, gsp());
    EXPECT_EQ(*target, 0u);
    EXPECT_EQ(*started, 0u);
    run_one(context());
    EXPECT_EQ(*target, 5u) << "fired on completion";
    EXPECT_EQ(*started, 1u) << "fired on start";
    *target = 0;
    f_003a70ac(h, c.addr(), 1, 0, gsp());
    EXPECT_EQ(*target, 5u) << "attached after completion: fires at once";
    // A continuation attached too late acts within the call and keeps no waiter record, and the
    // two earlier records have gone back too.
    EXPECT_EQ(mgr().waiter_pool.in_use, 0);
}

// A created-only task held by a resume continuation runs after the awaited task, and names it.
TEST_F(Jobs, ResumeContinuationChainsTasks) {
    create_manager();
    u32 b = create_only(desc(), 2);
    Guest<Continuation> resume;
    f_003a7068(resume.addr(), b, 0, 0, gsp());
    EXPECT_EQ(resume->kind, CONT_RESUME);
    // Building the resume continuation raised the task's pending count to 1, which holds it back
    // until the continuation acts.
    EXPECT_EQ(ref<JobTask>(ref<JobHandle>(b).task).pending, 1);
    u32 a = submit(desc(), 1);
    const u32 a_task = ref<JobHandle>(a).task;
    // Copied now, since the first task's record goes back to the pool once it has run.
    const u32 a_id0 = ref<JobTask>(a_task).identity[0];
    f_003a70ac(a, resume.addr(), 1, 0, gsp());
    u32 ctx = context();
    // Runs the first task. Its completion resumes the second and queues it, so the next call finds
    // it and the one after that finds nothing.
    EXPECT_TRUE(run_one(ctx));
    const JobTask& bt = ref<JobTask>(ref<JobHandle>(b).task);
    EXPECT_EQ(bt.resumed_by[0], a_id0);
    EXPECT_EQ(bt.resumed_by[1], a_task);
    EXPECT_TRUE(run_one(ctx));
    EXPECT_FALSE(run_one(ctx));
    EXPECT_EQ(order(), (std::vector<u32>{1, 2}));
}

TEST_F(Jobs, WaitReturnsOnceTheTaskHasCompleted) {
    create_manager();
    ASSERT_EQ(add_worker(), 0);
    u32 h = submit(desc(), 3, 0, 0, 0);
    wait(h);
    EXPECT_EQ(runs.count[3], 1);
    wait(h);  // already done: at once

    u32 slow = submit(desc(128, 63, fn_block), 4);
    // Without this the wait could begin before the task was running, and the test would not show a
    // wait on a task in progress.
    ASSERT_TRUE(wait_for([&] { return runs.blocked == 1; }));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        runs.release = true;
    });
    auto t0 = Clock::now();
    wait(slow);
    // The release comes 30 ms after the other thread starts, but t0 is taken a little later than
    // that start, hence the lower bound.
    EXPECT_GE(ms_since(t0), 20);
    EXPECT_EQ(runs.count[4], 1);
    releaser.join();
}

TEST_F(Jobs, WorkerCreationLimits) {
    create_manager();
    EXPECT_EQ(add_worker(1), -1) << "only group 0 exists";
    // Indexes are given out in order from 0 to 31, and the 33rd request is refused.
    for (int i = 0; i < 32; i++) ASSERT_EQ(add_worker(), i);
    EXPECT_EQ(add_worker(), -1);
    for (u32 i = 0; i < 32; i++) EXPECT_EQ(ref<JobWorker>(mgr().workers + i * sizeof(JobWorker)).in_use, 1);
}

// With a sleep timeout of a minute, a task is still picked up soon: queuing wakes the workers.
TEST_F(Jobs, QueuingWakesSleepingWorkers) {
    cfg->sleep_ms = 60000;
    create_manager();
    add_worker();
    add_worker();
    // A worker still awake could find the task by itself, and the test would then say nothing
    // about being woken.
    ASSERT_TRUE(workers_asleep(2));
    // One description for the ready stack and one for the table, since queuing on either has to
    // wake a worker.
    for (u32 d : {desc(), desc(100)}) {
        auto t0 = Clock::now();
        u32 h = submit(d, 1);
        wait(h);
        EXPECT_LT(ms_since(t0), kSoonMs) << "woken before the sleep timeout";
    }
    EXPECT_EQ(runs.count[1], 2);
}

TEST_F(Jobs, IdleWorkersUseAlmostNoProcessor) {
    create_manager();
    add_worker();
    add_worker();
    // Leaves the cost of starting the workers out of the measurement.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    timespec a, b;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    double cpu_ms = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
    // With the default timeout of 33 ms each worker wakes about 30 times a second, which costs
    // little. Two spinning workers could use up to 2000 ms.
    EXPECT_LT(cpu_ms, 150) << "two idle workers over one second";
}

TEST_F(Jobs, WorkerSleepHonoursItsTimeout) {
    create_manager();
    u32 ctx = context();
    WorkerContext& c = ref<WorkerContext>(ctx);
    // No worker owns this context, so the test sets up the semaphore itself before it marks
    // sleeping as enabled.
    imp_sem_init(gaddr(&c.sem), 0, 0, 0, 0);
    c.sleep_enabled = 1;
    auto t0 = Clock::now();
    EXPECT_EQ(sres(f_003a7a0c(ctx, 33, 0, 0, gsp())), -1);
    EXPECT_EQ(guest_errno(), G_ETIMEDOUT) << "the timeout ended the sleep";
    double took = ms_since(t0);
    EXPECT_GE(took, 28);
    EXPECT_LT(took, kSoonMs);
    f_003a7ad8(ctx, 0, 0, 0, gsp());  // a wake-up cuts the next sleep short
    // The semaphore remembers a post, so a wake-up sent before the sleep begins is not lost.
    EXPECT_EQ(sres(f_003a7a0c(ctx, 5000, 0, 0, gsp())), 0) << "the wake-up, not the timeout, ended the sleep";
    // Undone in the reverse order: sleeping is switched off before the semaphore goes away.
    c.sleep_enabled = 0;
    imp_sem_destroy(gaddr(&c.sem), 0, 0, 0, 0);
}

// Two host threads submit to both queues while two workers run: every task runs exactly once.
TEST_F(Jobs, EveryTaskRunsOnceUnderLoad) {
    create_manager();
    add_worker();
    add_worker();
    constexpr u32 kPerThread = 1000;
    const u32 d_stack = desc(), d_table = desc(64);
    std::vector<std::function<void()>> fns;
    for (u32 t = 0; t < 2; t++)
        fns.push_back([&, t] {
            Guest<JobHandle> h;
            for (u32 i = 0; i < kPerThread; i++) {
                u32 id = t * kPerThread + i;
                StackArgs st(gsp(), {0, 0, 0});
                // Odd ids go to the table and even ones to the stack. The same handle is written
                // over each time, so it refers only to the latest task.
                f_003a72e0(h.addr(), sys.addr(), id % 2 ? d_table : d_stack, id, st.sp);
                // Waiting on every 100th task mixes waits with the submissions of the other
                // thread.
                if (i % 100 == 99) f_003a71fc(h.addr(), 0, 0, 0, gsp());
            }
            f_003a71fc(h.addr(), 0, 0, 0, gsp());
        });
    run_bounded(fns);
    // The last waits cover one task per thread and older ones may still be queued or running, so
    // the counts are read only once the pool is empty.
    ASSERT_TRUE(wait_for([&] { return mgr().task_pool.in_use == 0; }));
    for (u32 id = 0; id < 2 * kPerThread; id++) ASSERT_EQ(runs.count[id], 1) << "task " << id;
}

TEST_F(Jobs, DestroyingDropsQueuedTasksAndJoinsTheWorkers) {
    cfg->sleep_ms = 60000;
    create_manager();
    add_worker();
    add_worker();
    u32 slow = submit(desc(128, 63, fn_block), 1);
    ASSERT_TRUE(wait_for([&] { return runs.blocked == 1; }));
    // 0x40 & 63 is 0, so no worker may take these five tasks and they are still queued when the
    // manager is destroyed.
    u32 d = desc(128, 0x40);  // outside every worker's mask
    for (u32 i = 0; i < 5; i++) submit(d, 10 + i);
    // Gives the idle worker time to fall asleep, so that the destruction has a sleeper to wake.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runs.release = true;
    wait(slow);
    auto t0 = Clock::now();
    // Destroys the manager before TearDown does. The job system itself stays, and destroying it
    // later without a manager is allowed.
    f_003a728c(sys.addr(), 0, 0, 0, gsp());
    EXPECT_LT(ms_since(t0), kSoonMs) << "the stop waiters woke the workers sleeping for a minute";
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(runs.count[10 + i], 0);
}

// A worker's stop callback runs on the destroying thread and posts the worker's semaphore, while
// the worker, awake, may already see its stop flag and destroy that semaphore. With the posts of
// the destroying thread held up, every destroy of a manager with two busy workers lands in that
// race; none may leave a post on a freed semaphore behind.
TEST_F(Jobs, DestroyingWhileTheStopPostsRaceTheWorkersOwnTeardown) {
    cfg->sleep_ms = 0;  // the workers never block, so they see their stop flags at once
    SlowPosts slow;
    for (int i = 0; i < 40; i++) {
        create_manager();
        add_worker();
        add_worker();
        // Both workers must have started before the destruction begins, or a round might never
        // reach the race.
        ASSERT_TRUE(wait_for([&] {
            for (u32 k = 0; k < 2; k++)
                if (!ref<JobWorker>(mgr().workers + k * sizeof(JobWorker)).started.signalled) return false;
            return true;
        }));
        f_003a728c(sys.addr(), 0, 0, 0, gsp());
        // The same job system gets a new manager in each round, so every block has to be back
        // before the next one is made.
        ASSERT_EQ(alloc.live, 0) << "round " << i;
    }
}

TEST_F(Jobs, UnsupportedModeTaskStopsTheRun) {
    create_manager();
    u32 d = desc();
    ref<JobDescription>(d).unsupported_mode = 1;
    submit(d, 1);
    u32 ctx = context();
    // The statement runs in a child process, so the exit with code 3 does not end the test. In
    // this process the task stays queued, and TearDown drops it.
    EXPECT_EXIT(run_one(ctx), ::testing::ExitedWithCode(3), "unsupported");
}

}  // namespace
