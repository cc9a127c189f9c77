// The stopwatch: the factors the start-up initialiser sets for every units code, elapsed readings
// over a fixed elapsed count and over a real pause (with bounds that cannot flake), stopping, and
// the end time of the time-limit variant.
#include <sys/time.h>

#include <chrono>
#include <thread>

#include "../platform_test_util.h"

using ptest::sp;

namespace {

// Microseconds since the epoch, comparable with a stopwatch's start. The seconds are widened
// before the multiplication so that the product cannot overflow 32 bits.
s64 host_now_us() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return s64(tv.tv_sec) * 1000000 + tv.tv_usec;
}

class StopwatchTest : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        f_0028fb54(0, 0, 0, 0, sp());
    }
    // Stopped unless asked otherwise; a start of 0 marks a stopwatch that is not running.
    Stopwatch make(s32 code, bool start = false) {
        Stopwatch w;
        f_00293304(gaddr(&w), u32(code), start ? 1 : 0, 0, sp());
        return w;
    }
    u64 elapsed(Stopwatch& w) { return f_00293180(gaddr(&w), 0, 0, 0, sp()); }
};

TEST_F(StopwatchTest, TheInitialiserSetsMicrosecondTicksOnce) {
    EXPECT_EQ(f_0028cb3c(0, 0, 0, 0, sp()), 1000000u);
    // Repeating the initialiser and the call that sets the rate must leave the first value alone.
    f_0028fb54(0, 0, 0, 0, sp());
    f_0028c9c8(0, 0, 0, 0, sp());
    EXPECT_EQ(f_0028cb3c(0, 0, 0, 0, sp()), 1000000u) << "a rate already set is kept";
}

TEST_F(StopwatchTest, EveryUnitsCodeConvertsAFixedElapsedCount) {
    const struct {
        s32 code;
        u64 reading;  // of 2,000,000 microseconds
    } table[] = {
        {0, 2000000}, {1, 2000000},       {2, 2},       {3, 200},      {4, 2000},
        {5, 2000000}, {6, 2000000000ull}, {7, 2000000}, {-1, 2000000},
    };
    for (const auto& row : table) {
        Stopwatch w = make(row.code);
        EXPECT_EQ(w.units, row.code);
        // Writing the count into a stopped stopwatch takes the clock out of the test. Code 4 then
        // gives 2000000 / 1000 = 2000 milliseconds, and the codes 0, 1, 7 and -1 give the count
        // unscaled.
        w.elapsed = 2000000;
        EXPECT_EQ(elapsed(w), row.reading) << "code " << row.code;
        EXPECT_EQ(elapsed(w), row.reading) << "a stopped stopwatch keeps its reading";
    }
}

TEST_F(StopwatchTest, ARunningStopwatchMeasuresAPause) {
    const s64 before = host_now_us();
    Stopwatch w = make(4, true);
    EXPECT_GE(w.start, before);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const u64 first = elapsed(w);
    // The sleep lasts at least 20 ms, and one is allowed for rounding. The wide upper bound
    // tolerates a slow machine, yet an unscaled microsecond count, 20000 or more, would still
    // fail.
    EXPECT_GE(first, 19u);
    EXPECT_LT(first, 20000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(elapsed(w), first) << "it keeps running between readings";

    // Stopping adds the running time to elapsed and clears start. Both sleeps are in it, hence at
    // least 25000 microseconds.
    f_00291c7c(gaddr(&w), 0, 0, 0, sp());
    EXPECT_EQ(w.start, 0);
    const s64 folded = w.elapsed;
    EXPECT_GE(folded, 25000);
    f_00291c7c(gaddr(&w), 0, 0, 0, sp());
    EXPECT_EQ(w.elapsed, folded) << "stopping twice changes nothing";
    // Adding 500 rounds to the nearest: 25499 reads as 25 and 25500 as 26.
    EXPECT_EQ(elapsed(w), u64((folded + 500) / 1000)) << "milliseconds, rounded";
}

TEST_F(StopwatchTest, TheTimeLimitSetsTheEndTime) {
    for (u32 limit : {0u, 1500u}) {
        LimitStopwatch l{};
        f_00293304(gaddr(&l.watch), 4, 0, 0, sp());
        // The end time is the current time plus the limit, so readings taken before and after the
        // call enclose it. The limit is in milliseconds and the end in microseconds: 1500 adds
        // 1500000.
        const s64 before = host_now_us();
        f_002930e8(gaddr(&l), limit, 0, 0, sp());
        const s64 after = host_now_us();
        EXPECT_GE(l.end, before + s64(limit) * 1000 - 1) << limit;
        EXPECT_LE(l.end, after + s64(limit) * 1000) << limit;
        EXPECT_EQ(l.watch.start, 0) << "not started without the flag";
        f_002930e8(gaddr(&l), limit, 1, 0, sp());
        EXPECT_GE(l.watch.start, before);
        const s64 started = l.watch.start;
        // The third call finds the stopwatch running, so its start must stay as the second call
        // left it.
        f_002930e8(gaddr(&l), limit, 1, 0, sp());
        EXPECT_EQ(l.watch.start, started) << "a running stopwatch is not restarted";
    }
}

}  // namespace
