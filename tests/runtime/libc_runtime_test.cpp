// Run-time support imports: atomics, static-initialisation guards, process control, system
// queries, the errno address and the platform log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "guest_errno.h"
#include "protos.h"
#include "test_support.h"

namespace {
// Turns a host pointer into the 32-bit word that an import takes as an address, so tests can pass
// their own locals and literals.
uint32_t A(const void* p) { return gaddr(p); }

TEST(LibcAtomics, ReadModifyWriteAnswersTheOldValue) {
    uint32_t w = 5;
    EXPECT_EQ(imp___atomic_inc(A(&w), 0, 0, 0, 0), 5u);
    EXPECT_EQ(w, 6u);
    // The answers 6 and 5 are the values before each decrement, which leaves 4 in the word for the
    // swap to hand back.
    EXPECT_EQ(imp___atomic_dec(A(&w), 0, 0, 0, 0), 6u);
    EXPECT_EQ(imp___atomic_dec(A(&w), 0, 0, 0, 0), 5u);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(imp___atomic_swap(77, A(&w), 0, 0, 0), 4u);  // new value in r0, address in r1
    EXPECT_EQ(w, 77u);

    // The answer is still the old value, 0, while the stored word becomes 0 - 1 modulo 2^32.
    uint32_t zero = 0;
    EXPECT_EQ(imp___atomic_dec(A(&zero), 0, 0, 0, 0), 0u);
    EXPECT_EQ(zero, 0xFFFFFFFFu);  // wraps
}

TEST(LibcAtomics, CmpxchgAnswersZeroOnSuccessAndOneOnFailure) {
    uint32_t w = 10;
    EXPECT_EQ(imp___atomic_cmpxchg(10, 20, A(&w), 0, 0), 0u);  // expected, new, address
    EXPECT_EQ(w, 20u);
    // The word already holds 20, so the expected 10 no longer matches and 30 is not stored. The
    // answer is a status, not the old value.
    EXPECT_EQ(imp___atomic_cmpxchg(10, 30, A(&w), 0, 0), 1u);
    EXPECT_EQ(w, 20u);  // unchanged
}

TEST(LibcAtomics, IncrementsFromManyThreadsAreNotLost) {
    uint32_t w = 0;
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; t++)
        ts.emplace_back([&] {
            // Four threads of 20000 increments make 80000. A separate load, add and store would
            // let two threads write the same sum and leave the total short.
            for (int i = 0; i < 20000; i++) imp___atomic_inc(A(&w), 0, 0, 0, 0);
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(w, 80000u);
}

// The word goes from 0 to 0x100 to 1. Acquire answers 1 when the caller must run the initialiser
// and 0 when the object is already finished.
TEST(LibcGuard, AcquireAndReleaseMoveTheGuardWord) {
    uint32_t guard[2] = {0, 0};
    EXPECT_EQ(imp___cxa_guard_acquire(A(guard), 0, 0, 0, 0), 1u);
    EXPECT_EQ(guard[0], 0x100u);  // in progress: bit 0 still clear for the game's inline test
    EXPECT_EQ(imp___cxa_guard_release(A(guard), 0, 0, 0, 0), 0u);
    EXPECT_EQ(guard[0], 1u);
    EXPECT_EQ(imp___cxa_guard_acquire(A(guard), 0, 0, 0, 0), 0u);
    EXPECT_EQ(guard[0], 1u);
}

TEST(LibcGuard, SecondThreadWaitsForTheInitialiser) {
    uint32_t guard = 0;
    ASSERT_EQ(imp___cxa_guard_acquire(A(&guard), 0, 0, 0, 0), 1u);
    // Acquire answers 0 or 1 in these tests, so -1 can stand for "has not returned yet".
    std::atomic<int> second_result{-1};
    std::thread second([&] { second_result = int(imp___cxa_guard_acquire(A(&guard), 0, 0, 0, 0)); });
    // Gives the second thread time to reach acquire. If it starts late the result is still -1, so
    // slow scheduling cannot fail the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(second_result.load(), -1);  // still blocked while the initialiser runs
    // Must come before the join: the second thread leaves acquire once the guard is released.
    imp___cxa_guard_release(A(&guard), 0, 0, 0, 0);
    second.join();
    EXPECT_EQ(second_result.load(), 0);
}

TEST(LibcGuard, RacingThreadsRunTheInitialiserOnce) {
    // Each round starts with a fresh guard and object, giving the six threads another chance to
    // interleave differently.
    for (int round = 0; round < 20; round++) {
        uint32_t guard = 0;
        int value = 0;  // the "static object"
        std::atomic<int> initialisers{0}, wrong{0};
        std::vector<std::thread> ts;
        for (int t = 0; t < 6; t++)
            ts.emplace_back([&] {
                if (imp___cxa_guard_acquire(A(&guard), 0, 0, 0, 0) == 1) {
                    initialisers++;
                    // Yielding while the guard is in progress widens the window in which other
                    // threads reach acquire and have to wait.
                    std::this_thread::yield();
                    // This is a plain int, so the guard must also make the write visible to the
                    // threads it lets through.
                    value = 42;
                    imp___cxa_guard_release(A(&guard), 0, 0, 0, 0);
                }
                if (value != 42) wrong++;  // every thread sees the finished object
            });
        // Joining comes before the assertions because a failed ASSERT returns at once, and
        // destroying a joinable std::thread terminates the process.
        for (auto& t : ts) t.join();
        ASSERT_EQ(initialisers.load(), 1) << round;
        ASSERT_EQ(wrong.load(), 0) << round;
    }
}

TEST(LibcProcess, SysconfAnswersPageSizeAndOneProcessor) {
    EXPECT_EQ(imp_sysconf(39, 0, 0, 0, 0), 4096u);
    for (uint32_t name : {96u, 97u, 83u, 84u, 0u, 6u}) EXPECT_EQ(imp_sysconf(name, 0, 0, 0, 0), 1u) << name;
}

TEST(LibcProcess, EnvironmentIsInvisibleAndQuietCallsAnswerZero) {
    // The host must really have PATH, or the null answer below would not show that it is hidden
    // from the guest.
    ASSERT_NE(std::getenv("PATH"), nullptr);
    EXPECT_EQ(imp_getenv(A("PATH"), 0, 0, 0, 0), 0u);
    EXPECT_EQ(imp_setenv(A("CV_LIBC_TEST"), A("1"), 1, 0, 0), 0u);
    // The guest was told that setenv succeeded, yet the host environment did not change.
    EXPECT_EQ(std::getenv("CV_LIBC_TEST"), nullptr);
    EXPECT_EQ(imp_prctl(15, A("name"), 0, 0, 0), 0u);
    EXPECT_EQ(imp___aeabi_atexit(0, 0x1234, 0, 0, 0), 0u);
}

TEST(LibcProcess, ErrnoAddressIsPerThread) {
    uint32_t mine = lo32(imp___errno(0, 0, 0, 0, 0));
    EXPECT_EQ(mine, gaddr(&g_errno));
    uint32_t other = 0;
    // Only the address outlives the thread, and it is compared, not read.
    std::thread([&] { other = lo32(imp___errno(0, 0, 0, 0, 0)); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

TEST(LibcProcess, LogCallsAreDiscardedButTraced) {
    cvtest::TempDir dir;
    std::string path = dir.file("trace");
    // The trace stream is a global, so it is put back for later tests.
    FILE* saved = trace_f;
    trace_f = std::fopen(path.c_str(), "w");
    ASSERT_NE(trace_f, nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(imp___android_log_print(4, A("tag"), A("hello %d"), 5, 0), 0u);
    EXPECT_EQ(imp___android_log_write(4, A("tag"), A("text"), 0, 0), 0u);
    EXPECT_EQ(imp___android_log_vprint(4, A("tag"), A("fmt"), 0, 0), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Closing flushes the buffered lines, so the file is complete when it is read back.
    std::fclose(trace_f);
    trace_f = saved;
    EXPECT_EQ(cvtest::read_text(path), "__android_log_print\n__android_log_write\n__android_log_vprint\n");
}

// Standard output goes to standard error inside the death tests so both lines can be matched.
void stdout_to_stderr() {
    // Flushed first, so text already buffered goes to the old standard output and not into the
    // matched text.
    std::fflush(stdout);
    dup2(2, 1);
}

TEST(LibcProcessDeathTest, ExitPrintsItsLineAndUsesTheGameStatus) {
    // The comma expression redirects output inside the child process only, before the exit. The
    // anchors demand that this line is the whole output.
    EXPECT_EXIT((stdout_to_stderr(), imp_exit(7, 0, 0, 0, 0)), ::testing::ExitedWithCode(7),
                "^guest exit\\(7\\)\n$");
    EXPECT_EXIT((stdout_to_stderr(), imp_exit(0, 0, 0, 0, 0)), ::testing::ExitedWithCode(0),
                "guest exit\\(0\\)");
}

TEST(LibcProcessDeathTest, FatalImportsEndWithStatusThree) {
    // ExitedWithCode rejects a child killed by a signal, so abort has to end in an ordinary exit
    // with status 3. The same holds for raise, even with signal 0.
    EXPECT_EXIT(imp_abort(0, 0, 0, 0, 0), ::testing::ExitedWithCode(3), "^!! guest called abort\\(\\)\n$");
    EXPECT_EXIT(imp_raise(6, 0, 0, 0, 0), ::testing::ExitedWithCode(3), "^!! guest raise\\(6\\)\n$");
    EXPECT_EXIT(imp_raise(0, 0, 0, 0, 0), ::testing::ExitedWithCode(3), "^!! guest raise\\(0\\)\n$");
    EXPECT_EXIT(imp___stack_chk_fail(0, 0, 0, 0, 0), ::testing::ExitedWithCode(3),
                "^!! stack check failed\n$");
}

}  // namespace
