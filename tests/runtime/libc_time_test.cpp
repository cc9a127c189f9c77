// Time imports: the fixed wall clock of `time`, clock ids of `clock_gettime`, sleeping and the
// broken-down time records, all with the guest's 32-bit time layouts.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <thread>

#include "guest_errno.h"
#include "libc.h"
#include "protos.h"
#include "test_support.h"

namespace {
uint32_t A(const void* p) { return gaddr(p); }

struct GuestTimespec {
    int32_t sec, nsec;
};

int64_t host_now_ns(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
int64_t ns(const GuestTimespec& t) { return int64_t(t.sec) * 1000000000 + t.nsec; }

TEST(LibcTime, TimeIsFixedAndStoredThroughItsArgument) {
    EXPECT_EQ(imp_time(0, 0, 0, 0, 0), 1700000000u);
    uint32_t slot[2] = {0xAAAAAAAA, 0xBBBBBBBB};
    EXPECT_EQ(imp_time(A(slot), 0, 0, 0, 0), 1700000000u);
    EXPECT_EQ(slot[0], 1700000000u);
    EXPECT_EQ(slot[1], 0xBBBBBBBBu);  // one 32-bit word only
    EXPECT_EQ(imp_time(A(slot), 0, 0, 0, 0), 1700000000u);
}

TEST(LibcTime, ClockGettimeHonoursTheClockId) {
    struct Case {
        uint32_t guest_id;
        clockid_t host;
    } cases[] = {
        {0, CLOCK_REALTIME},  // absolute deadlines of timed waits are built from this one
        {1, CLOCK_MONOTONIC}, {5, CLOCK_REALTIME},  // the coarse real-time clock
        {4, CLOCK_MONOTONIC},                       // every other id reads the monotonic clock
        {7, CLOCK_MONOTONIC}, {99, CLOCK_MONOTONIC},
    };
    for (const auto& c : cases) {
        GuestTimespec t[2] = {{-1, -1}, {0x1234, 0x5678}};
        int64_t before = host_now_ns(c.host);
        EXPECT_EQ(imp_clock_gettime(c.guest_id, A(t), 0, 0, 0), 0u) << c.guest_id;
        int64_t after = host_now_ns(c.host);
        EXPECT_GE(t[0].nsec, 0) << c.guest_id;
        EXPECT_LT(t[0].nsec, 1000000000) << c.guest_id;
        // coarse clocks may lag by a tick
        EXPECT_GE(ns(t[0]), before - 20000000) << c.guest_id;
        EXPECT_LE(ns(t[0]), after + 20000000) << c.guest_id;
        EXPECT_EQ(t[1].sec, 0x1234);  // the record is two words
        EXPECT_EQ(t[1].nsec, 0x5678);
    }
}

TEST(LibcTime, GettimeofdayFillsSecondsAndMicroseconds) {
    int32_t tv[3] = {0, -1, 77};
    EXPECT_EQ(imp_gettimeofday(A(tv), 0, 0, 0, 0), 0u);
    int64_t now_s = host_now_ns(CLOCK_REALTIME) / 1000000000;
    EXPECT_LE(std::llabs(now_s - tv[0]), 2);
    EXPECT_GE(tv[1], 0);
    EXPECT_LT(tv[1], 1000000);
    EXPECT_EQ(tv[2], 77);
    EXPECT_EQ(imp_gettimeofday(0, 0, 0, 0, 0), 0u);
}

TEST(LibcTime, Sleeping) {
    GuestTimespec want{0, 2000000}, left{-1, -1};
    int64_t before = host_now_ns(CLOCK_MONOTONIC);
    EXPECT_EQ(imp_nanosleep(A(&want), A(&left), 0, 0, 0), 0u);
    EXPECT_GE(host_now_ns(CLOCK_MONOTONIC) - before, 2000000);
    EXPECT_EQ(left.sec, -1);  // untouched after a full sleep

    before = host_now_ns(CLOCK_MONOTONIC);
    EXPECT_EQ(imp_usleep(2000, 0, 0, 0, 0), 0u);
    EXPECT_GE(host_now_ns(CLOCK_MONOTONIC) - before, 2000000);
}

// The calling thread's record of its sleeps and yields holds each sleep's duration as asked for.
TEST(LibcTime, SleepsAndYieldsAreRecordedPerThread) {
    const HostSleeps before = host_sleeps();
    EXPECT_EQ(imp_usleep(2500, 0, 0, 0, 0), 0u);
    EXPECT_EQ(host_sleeps().sleeps, before.sleeps + 1);
    EXPECT_EQ(host_sleeps().last_sec, 0);
    EXPECT_EQ(host_sleeps().last_nsec, 2500000);
    GuestTimespec bad{0, -1};
    EXPECT_EQ(imp_nanosleep(A(&bad), 0, 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(host_sleeps().sleeps, before.sleeps + 2) << "a refused sleep was asked for too";
    EXPECT_EQ(host_sleeps().last_nsec, -1);
    EXPECT_EQ(imp_sched_yield(0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(host_sleeps().yields, before.yields + 1);
    std::thread([] {
        EXPECT_EQ(host_sleeps().sleeps, 0u) << "another thread keeps its own record";
        EXPECT_EQ(host_sleeps().yields, 0u);
    }).join();
}

TEST(LibcTime, FailedNanosleepReportsMinusOneAndLeavesErrno) {
    GuestTimespec bad{0, 1000000000}, left{-1, -1};
    g_errno = 1234;
    EXPECT_EQ(imp_nanosleep(A(&bad), A(&left), 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(g_errno, 1234);
    EXPECT_EQ(imp_nanosleep(A(&bad), 0, 0, 0, 0), 0xFFFFFFFFu);  // no remainder slot
}

TEST(LibcTime, ClockCountsProcessorMicroseconds) {
    uint32_t a = lo32(imp_clock(0, 0, 0, 0, 0));
    volatile double x = 0;
    for (int i = 0; i < 3000000; i++) x = x + 1.0;
    uint32_t b = lo32(imp_clock(0, 0, 0, 0, 0));
    EXPECT_GT(b, a);
    EXPECT_LT(b - a, 5000000u);
}

TEST(LibcTime, BrokenDownRecordsUseTheGuestLayout) {
    int32_t t = 1700000000;
    uint32_t rec = lo32(imp_gmtime(A(&t), 0, 0, 0, 0));
    ASSERT_NE(rec, 0u);
    const int32_t* f = ptr<int32_t>(rec);  // sec, min, hour, mday, mon, year, wday, yday, isdst
    const int32_t want[] = {20, 13, 22, 14, 10, 123, 2, 317, 0};
    for (int i = 0; i < 9; i++) EXPECT_EQ(f[i], want[i]) << "field " << i;
    EXPECT_EQ(f[9], 0);  // offset from UTC
    EXPECT_STREQ(ptr<char>(uint32_t(f[10])), "GMT");

    int32_t neg = -1;
    f = ptr<int32_t>(lo32(imp_gmtime(A(&neg), 0, 0, 0, 0)));
    EXPECT_EQ(f[5], 69);  // 1969: the time value is signed

    // localtime and mktime are inverses in the host's zone
    uint32_t local = lo32(imp_localtime(A(&t), 0, 0, 0, 0));
    ASSERT_NE(local, 0u);
    int32_t copy[11];
    std::memcpy(copy, ptr<void>(local), sizeof copy);
    EXPECT_EQ(imp_mktime(A(copy), 0, 0, 0, 0), 1700000000u);
    copy[3] += 1;  // one day later
    EXPECT_EQ(imp_mktime(A(copy), 0, 0, 0, 0), 1700000000u + 86400u);
}

TEST(LibcTime, PollReportsNothing) {
    int32_t fds[2] = {0, 1};  // fd 0, events POLLIN
    EXPECT_EQ(imp_poll(A(fds), 1, 1000, 0, 0), 0u);
}

}  // namespace
