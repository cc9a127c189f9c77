// The kernel's update call: "call and wait" waits for a run in progress without spinning.
#include <gtest/gtest.h>
#include <time.h>

#include <thread>

#include "game/core/heap.h"
#include "kernel_test_util.h"

using namespace ktest;

namespace {

// Checks that a call made while a run is in progress sleeps until the run is done, then goes ahead
// once with its own arguments. A second thread raises the done flag after 300 ms; the caller's CPU
// time, not wall time, tells sleeping from spinning.
double thread_cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

u32 op3_calls, op3_a, op3_b;
uint64_t record_op3(u32, u32 a, u32 b, u32, u32) {
    op3_calls++;
    op3_a = a;
    op3_b = b;
    return 0;
}

TEST(UpdateCall, CallAndWaitSleepsWhileARunIsInProgress) {
    ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());  // the start-up's global heap
    FakeObject callable("callable");
    UpdateCall c{};
    f_00373b14(gaddr(&c), callable.addr(), 0, 0, gsp());
    static u32 ops[4];
    // The same recorder fills all four slots, so a count of 1 also shows that no second operation
    // ran.
    for (u32& slot : ops) slot = stub_of("update_call_op3", record_op3);
    c.vtable = gaddr(ops);  // operation 3 only records the call
    // Cleared before the finisher starts; a later store could overwrite its 1 and leave the wait
    // without an end.
    __atomic_store_n(&c.done, u8(0), __ATOMIC_SEQ_CST);

    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        __atomic_store_n(&c.done, u8(1), __ATOMIC_SEQ_CST);
    });
    double cpu0 = thread_cpu_ms();
    f_00373a04(gaddr(&c), 5, 6, 0, gsp());
    double cpu = thread_cpu_ms() - cpu0;
    finisher.join();

    EXPECT_LT(cpu, 100.0) << "the wait spun";
    EXPECT_EQ(op3_calls, 1u);
    EXPECT_EQ(op3_a, 5u);
    EXPECT_EQ(op3_b, 6u);
}

}  // namespace
