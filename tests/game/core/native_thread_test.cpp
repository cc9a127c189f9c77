// Native threads: start routines bound to stubs, joins and queries with time limits, the record
// pool and its allocator fallback, names, wrappers, observers and failed starts.
#include <cstring>

#include "sync_test_util.h"

using namespace synctest;

namespace {

// What the guest entries saw, and a gate that keeps them running until released.
struct EntryState {
    // Guards release. open() writes the flag under this lock, so a thread between its check in
    // hold() and its wait can't miss the notification.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // Goes up before hold() blocks, so a test that has seen the expected number knows those
    // entries have started. It is not lowered again.
    std::atomic<int> running{0};
    // Words 0 and 1 are shared by object_run and start_observed, 2 and 3 belong to wrapper_fn, so
    // one test can use an object thread and a wrapper without a clash.
    std::atomic<u32> regs[4];
    std::atomic<u32> scratch{0};
    std::atomic<int> exits{0};
    void hold() {
        running++;
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return release; });
    }
    // The gate stays open once opened: a later hold() returns at once, and a second call, as
    // TearDown makes after a test's own, does no harm.
    void open() {
        std::lock_guard<std::mutex> lock(m);
        release = true;
        cv.notify_all();
    }
};
// The stubs are plain functions that capture nothing, so they reach the running test's state
// through this pointer, which SetUp sets before any thread starts.
EntryState* g_entry;

uint64_t entry_double(u32 arg, u32, u32, u32, u32) { return ret(arg * 2); }
// Returns arg + 1 rather than arg, so an exit value read after a join shows both that the entry
// ran on and which argument it had.
uint64_t entry_held(u32 arg, u32, u32, u32, u32) {
    g_entry->hold();
    return ret(arg + 1);
}
uint64_t object_run(u32 obj, u32 arg, u32, u32, u32) {
    g_entry->regs[0] = obj;
    g_entry->regs[1] = arg;
    return ret(77);
}
// Records the entry but does not call it, so an exit value of 55 can come from nowhere else.
uint64_t wrapper_fn(u32 entry, u32 arg, u32, u32, u32) {
    g_entry->regs[2] = entry;
    g_entry->regs[3] = arg;
    return ret(55);
}
uint64_t start_observed(u32 obs, u32 scratch, u32 zero, u32, u32) {
    g_entry->regs[0] = obs;
    g_entry->scratch = scratch;
    g_entry->regs[1] = zero;
    return 0;
}
uint64_t exit_observed(u32 obs, u32, u32, u32, u32) {
    g_entry->exits++;
    return 0;
}
// The answer depends on env, so the test can tell that the right environment was passed and that
// the word written to out was the one stored.
uint64_t get_java_vm(u32 env, u32 out, u32, u32, u32) {
    ref<u32>(out) = env ^ 0x5A5A;
    return 0;
}

class NativeThread : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_loaded(); }
    void SetUp() override {
        g_entry = &state;
        alloc.bind();
        g_thread_module.allocator = alloc.addr();
        e_double = make_stub("entry_double", entry_double);
        e_held = make_stub("entry_held", entry_held);
        f_00293ee4(attrs.addr(), 0, 0, 0, gsp());
    }
    // The gate is opened first because a test that stopped at a failed ASSERT may have left
    // entries waiting on state, a member of this fixture. The module's pointers are cleared after
    // the wait, while threads may still need them.
    void TearDown() override {
        state.open();
        EXPECT_TRUE(wait_for([] { return pool_in_use() == 0; })) << "every record went back to the pool";
        g_thread_module.allocator = 0;
        g_thread_module.start_observer = g_thread_module.exit_observer = 0;
    }

    // Counts nonzero words instead of summing them, so the result is a number of slots whatever
    // value marks a slot as taken.
    static int pool_in_use() {
        int n = 0;
        for (u32 w : g_thread_module.in_use) n += w != 0;
        return n;
    }
    // Maps a record address to its slot by distance from the pool's start; -1 means the record
    // lies outside the pool, as one from the allocator does.
    static s32 pool_index(u32 rec) {
        u32 pool = gaddr(g_thread_module.pool);
        if (rec < pool || rec >= pool + sizeof g_thread_module.pool) return -1;
        return s32((rec - pool) / sizeof(Thread));
    }

    // The wrapper is the fifth argument and so travels on the guest stack; st must stay alive
    // until the call returns. A wrapper of 0 runs the entry itself.
    u32 start(u32 handle, u32 entry, u32 arg, u32 attributes = 0, u32 wrapper = 0) {
        StackArgs st(gsp(), {wrapper});
        return lo32(f_0029535c(handle, entry, arg, attributes, st.sp));
    }
    // The limit is passed by address, so it is first copied into guest memory that lives for the
    // length of the call. An out of 0 asks for no exit value.
    s32 join(u32 handle, TimeValue limit, u32 out = 0) {
        Guest<TimeValue> l;
        *l = limit;
        return sres(f_00294894(handle, l.addr(), out, 0, gsp()));
    }
    void release(u32 handle) { f_00295080(handle, 0, 0, 0, gsp()); }

    EntryState state;
    HostAllocator alloc;
    Guest<ThreadAttributes> attrs;
    u32 e_double = 0, e_held = 0;
};

const TimeValue kInfinite{0x7FFFFFFF, 0x7FFFFFFF};
const TimeValue kZero{0, 0};

TEST_F(NativeThread, FunctionThreadRunsAndJoinDeliversTheExitValue) {
    Guest<u32> handle;
    static const char name[] = "mixer";
    attrs->name = gaddr(name);
    u32 h = start(handle.addr(), e_double, 21, attrs.addr());
    EXPECT_NE(h, 0u);
    ASSERT_NE(*handle, 0u);
    const Thread& t = ref<Thread>(*handle);
    EXPECT_STREQ(t.name, "mixer");
    Guest<u32> exit_value;
    EXPECT_EQ(join(handle.addr(), kInfinite, exit_value.addr()), THREAD_FINISHED);
    EXPECT_EQ(*exit_value, 42u);
    EXPECT_EQ(t.handle, 0u) << "a join clears the record's handle word";
    *exit_value = 0;
    EXPECT_EQ(sres(f_00293f48(handle.addr(), exit_value.addr(), 0, 0, gsp())), THREAD_FINISHED);
    EXPECT_EQ(*exit_value, 42u);
    release(handle.addr());
    EXPECT_NE(*handle, 0u) << "the handle word keeps its value";
}

TEST_F(NativeThread, JoinsWithLimitsLeaveARunningThreadRunning) {
    Guest<u32> handle;
    start(handle.addr(), e_held, 1);
    // Without this wait the joins could meet a thread that has not yet reached its entry.
    ASSERT_TRUE(wait_for([&] { return state.running == 1; }));
    // The counters are compared after a join with a zero limit: equal values show that it neither
    // slept nor yielded.
    const HostSleeps before = host_sleeps();
    EXPECT_EQ(join(handle.addr(), kZero), THREAD_RUNNING);
    EXPECT_EQ(host_sleeps().sleeps, before.sleeps) << "TimeZero tries once, at once";
    EXPECT_EQ(host_sleeps().yields, before.yields);
    auto t0 = Clock::now();
    EXPECT_EQ(join(handle.addr(), limit_in_ms(33)), THREAD_RUNNING);
    // The lower bound is a little under the 33 ms asked for, to allow for coarse timing.
    EXPECT_GE(ms_since(t0), 25);
    EXPECT_LT(ms_since(t0), kSoonMs);
    EXPECT_EQ(sres(f_00293f48(handle.addr(), 0, 0, 0, gsp())), THREAD_RUNNING);
    state.open();
    Guest<u32> exit_value;
    EXPECT_EQ(join(handle.addr(), kInfinite, exit_value.addr()), THREAD_FINISHED);
    EXPECT_EQ(*exit_value, 2u);
    release(handle.addr());
}

TEST_F(NativeThread, JoinOnAnEmptyHandleGivesUpAtTheLimit) {
    Guest<u32> handle;
    auto t0 = Clock::now();
    EXPECT_EQ(join(handle.addr(), limit_in_ms(30)), 0);
    EXPECT_GE(ms_since(t0), 25);
    EXPECT_EQ(sres(f_00293f48(handle.addr(), 0, 0, 0, gsp())), 0);
}

// 33 live threads: 32 pooled records and one from the allocator; a freed slot is the next one
// taken.
TEST_F(NativeThread, RecordPoolThenAllocator) {
    // The slot numbers checked below hold only if the pool starts empty.
    ASSERT_EQ(pool_in_use(), 0);
    constexpr int kThreads = 33;
    Guest<u32[kThreads]> handles;
    const int live_before = alloc.live;
    // Every entry is held, so no slot comes free during the loop and record i lands in slot i; the
    // 33rd finds none left.
    for (int i = 0; i < kThreads; i++) ASSERT_NE(start(handles.addr() + 4 * i, e_held, u32(i)), 0u);
    EXPECT_EQ(pool_in_use(), 32);
    for (int i = 0; i < 32; i++) EXPECT_EQ(pool_index((*handles)[i]), i);
    EXPECT_EQ(pool_index((*handles)[32]), -1);
    EXPECT_EQ(alloc.live, live_before + 1);
    ASSERT_TRUE(wait_for([&] { return state.running == kThreads; }));
    state.open();
    for (int i = 0; i < kThreads; i++) {
        Guest<u32> v;
        EXPECT_EQ(join(handles.addr() + 4 * i, kInfinite, v.addr()), THREAD_FINISHED);
        // Thread i returns i + 1, so a join that mixed up two handles would show here.
        EXPECT_EQ(*v, u32(i + 1));
    }
    for (int i = 0; i < kThreads; i++)
        if (i != 5) release(handles.addr() + 4 * i);
    // Each thread drops its own reference after the join has seen it finish.
    ASSERT_TRUE(wait_for([&] { return pool_in_use() == 1 && alloc.live == live_before; }))
        << "the allocated record was freed";
    EXPECT_EQ(g_thread_module.in_use[5], 1u);
    Guest<u32> next;
    start(next.addr(), e_double, 1);
    // Slot 0 is taken although slot 5 is still in use: the search starts from the lowest slot.
    EXPECT_EQ(pool_index(*next), 0);
    join(next.addr(), kInfinite);
    release(next.addr());
    // The record kept back above must be released too, or TearDown would find its slot still
    // taken.
    release(handles.addr() + 4 * 5);
}

TEST_F(NativeThread, StartingAgainOnAHandleReleasesItsFinishedRecord) {
    Guest<u32> handle;
    start(handle.addr(), e_double, 1);
    join(handle.addr(), kInfinite);
    const u32 first = *handle;
    // One reference is left, the handle's, once the thread has dropped its own. Starting again
    // before that would leave slot 0 occupied and the new record would go elsewhere.
    ASSERT_TRUE(wait_for([&] { return ref<Thread>(first).references == 1; }));
    start(handle.addr(), e_held, 2);
    EXPECT_EQ(*handle, first) << "the released record was the lowest free slot";
    // One reference for the handle and one for the thread, which the closed gate keeps running.
    EXPECT_EQ(ref<Thread>(first).references, 2);
    EXPECT_EQ(pool_in_use(), 1);
    state.open();
    join(handle.addr(), kInfinite);
    release(handle.addr());
}

TEST_F(NativeThread, NamesAreKeptUpTo63Characters) {
    // 68 characters, so the kept part ends in "recor".
    static const char long_name[] = "a-thread-name-of-more-than-sixty-three-characters-for-the-record-XYZ";
    Guest<u32> handle;
    attrs->name = gaddr(long_name);
    // A held entry keeps the record in use while its name is read and changed.
    start(handle.addr(), e_held, 0, attrs.addr());
    const Thread& t = ref<Thread>(*handle);
    EXPECT_EQ(std::strlen(t.name), 63u);
    EXPECT_EQ(std::strncmp(t.name, long_name, 63), 0);
    static const char other[] = "renamed";
    f_00294a20(handle.addr(), gaddr(other), 0, 0, gsp());
    EXPECT_STREQ(t.name, "renamed");
    state.open();
    join(handle.addr(), kInfinite);
    release(handle.addr());
}

TEST_F(NativeThread, FailedStartEmptiesTheHandle) {
    Guest<u32> handle;
    attrs->stack_size = 0xF0000000u;  // no such guest stack can be mapped
    EXPECT_EQ(start(handle.addr(), e_double, 1, attrs.addr()), 0u);
    EXPECT_EQ(*handle, 0u);
    // The slot must be free again as well, not just the handle word empty.
    EXPECT_EQ(pool_in_use(), 0);
}

TEST_F(NativeThread, ObjectThreadsAndWrappers) {
    // The run method is entry 2 of the object's table, and the object's first word points to that
    // table.
    Guest<u32[3]> vtable;
    (*vtable)[2] = make_stub("object_run", object_run);
    Guest<u32> object;
    *object = vtable.addr();
    Guest<u32> handle;
    StackArgs st(gsp(), {0});
    ASSERT_NE(lo32(f_002952fc(handle.addr(), object.addr(), 9, 0, st.sp)), 0u);
    Guest<u32> v;
    EXPECT_EQ(join(handle.addr(), kInfinite, v.addr()), THREAD_FINISHED);
    EXPECT_EQ(*v, 77u);
    EXPECT_EQ(state.regs[0], object.addr());
    EXPECT_EQ(state.regs[1], 9u);
    release(handle.addr());
    f_00293f3c(handle.addr(), 0, 0, 0, gsp());  // a released handle is cleared before reuse

    u32 wrapper = make_stub("wrapper", wrapper_fn);
    start(handle.addr(), e_double, 4, 0, wrapper);
    EXPECT_EQ(join(handle.addr(), kInfinite, v.addr()), THREAD_FINISHED);
    EXPECT_EQ(*v, 55u) << "the wrapper runs in place of the entry";
    EXPECT_EQ(state.regs[2], e_double);
    EXPECT_EQ(state.regs[3], 4u);
    release(handle.addr());
}

TEST_F(NativeThread, ObserversSeeEveryThread) {
    // One object serves as both observers: entry 4 is called at a start and entry 5 at an exit.
    Guest<u32[6]> vtable;
    (*vtable)[4] = make_stub("start_observer", start_observed);
    (*vtable)[5] = make_stub("exit_observer", exit_observed);
    Guest<u32> observer;
    *observer = vtable.addr();
    g_thread_module.start_observer = g_thread_module.exit_observer = observer.addr();
    Guest<u32> handle;
    start(handle.addr(), e_double, 1);
    join(handle.addr(), kInfinite);
    EXPECT_EQ(state.regs[0], observer.addr());
    EXPECT_NE(state.scratch, 0u);
    EXPECT_EQ(state.regs[1], 0u);
    // Read straight after the join, so this relies on the exit observer having run before the join
    // reports the thread as finished.
    EXPECT_EQ(state.exits, 1);
    release(handle.addr());
}

TEST_F(NativeThread, HandleCellsComeFromTheAllocator) {
    // The thread's record comes from the pool, so this count follows the cell alone: one more
    // after f_00293f84, back to the old value after f_002953bc.
    const int live = alloc.live;
    u32 cell = lo32(f_00293f84(0, 0, 0, 0, gsp()));
    ASSERT_NE(cell, 0u);
    EXPECT_EQ(ref<u32>(cell), 0u);
    EXPECT_EQ(alloc.live, live + 1);
    start(cell, e_double, 3);
    join(cell, kInfinite);
    f_002953bc(cell, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, live);
}

TEST_F(NativeThread, RecordJavaVmAsksTheEnvironment) {
    // GetJavaVM is entry 219 of the JNI function table, so 220 words are the least that hold it.
    Guest<u32[220]> table;
    (*table)[219] = make_stub("GetJavaVM", get_java_vm);
    Guest<u32> env;
    *env = table.addr();
    f_00293ec0(env.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(g_thread_module.java_vm, env.addr() ^ 0x5A5A);
}

}  // namespace
