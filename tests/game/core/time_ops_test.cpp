// Time operations: sleeping for a float number of milliseconds, the time of day with its zone
// shift, and the clock's millisecond reading.
#include <sys/time.h>

#include "sync_test_util.h"

using namespace synctest;

namespace {

class TimeOps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_loaded(); }
};

// What Sleep milliseconds hands the host: the float truncated to whole milliseconds, split into
// seconds and nanoseconds, and a yield for less than one whole millisecond.
TEST_F(TimeOps, SleepMillisecondsTruncatesToWholeMilliseconds) {
    struct Case {
        const char* what;
        float ms;
        bool yields;
        s32 sec, nsec;  // the duration handed to the host's sleep
        s32 result;
    } cases[] = {
        {"0.5 ms is a yield", 0.5f, true, 0, 0, 0},
        {"NaN converts to 0", std::numeric_limits<float>::quiet_NaN(), true, 0, 0, 0},
        {"a negative time is handed on, and the host refuses it", -5.0f, false, 0, -5000000, -1},
        {"the fraction is dropped", 20.75f, false, 0, 20000000, 0},
        {"seconds and nanoseconds split", 1050.0f, false, 1, 50000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HostSleeps before = host_sleeps();
        const auto t0 = Clock::now();
        EXPECT_EQ(sres(f_00372ab4(fbits(c.ms), 0, 0, 0, gsp())), c.result);
        const double took = ms_since(t0);
        const HostSleeps& after = host_sleeps();
        EXPECT_EQ(after.yields - before.yields, c.yields ? 1u : 0u);
        EXPECT_EQ(after.sleeps - before.sleeps, c.yields ? 0u : 1u);
        if (c.yields) continue;
        EXPECT_EQ(after.last_sec, c.sec);
        EXPECT_EQ(after.last_nsec, c.nsec);
        if (c.result == 0) EXPECT_GE(took, c.sec * 1000.0 + c.nsec / 1e6 - 0.5) << "the sleep lasts its time";
    }
}

struct ZoneCase {
    s32 minutes_west, dst;
    u32 utc_flag;
    s32 shift;  // seconds added to the time of day
};

TEST_F(TimeOps, TimeOfDayShiftsByTheZoneUnlessUtc) {
    const ZoneCase cases[] = {
        {120, 0, 1, 0},
        {120, 0, 0, -7200},
        {-60, 1, 0, 7200},
        {0, 1, 0, 3600},
    };
    for (const ZoneCase& c : cases) {
        Guest<s32[2]> tv, tz;
        (*tz)[0] = c.minutes_west;
        (*tz)[1] = c.dst;
        timeval before, after;
        gettimeofday(&before, nullptr);
        EXPECT_EQ(sres(f_0028e11c(tv.addr(), tz.addr(), c.utc_flag, 0, gsp())), 0);
        gettimeofday(&after, nullptr);
        EXPECT_GE((*tv)[0] - c.shift, s32(before.tv_sec)) << c.minutes_west << " " << c.utc_flag;
        EXPECT_LE((*tv)[0] - c.shift, s32(after.tv_sec)) << c.minutes_west << " " << c.utc_flag;
        EXPECT_GE((*tv)[1], 0);
        EXPECT_LT((*tv)[1], 1000000);
    }
    Guest<s32[2]> tv;
    timeval before, after;
    gettimeofday(&before, nullptr);
    f_0028e11c(tv.addr(), 0, 0, 0, gsp());  // no zone record: no shift
    gettimeofday(&after, nullptr);
    EXPECT_GE((*tv)[0], s32(before.tv_sec));
    EXPECT_LE((*tv)[0], s32(after.tv_sec));
    EXPECT_EQ(sres(f_0028e11c(0, 0, 0, 0, gsp())), 0) << "no time value to fill";
}

TEST_F(TimeOps, ClockNowReadsMillisecondsSinceTheEpoch) {
    timeval before, after;
    gettimeofday(&before, nullptr);
    const u64 now = f_003732a8(0, 0, 0, 0, gsp());
    gettimeofday(&after, nullptr);
    const u64 lo = u64(before.tv_sec) * 1000 + before.tv_usec / 1000;
    const u64 hi = u64(after.tv_sec) * 1000 + after.tv_usec / 1000;
    EXPECT_GE(now, lo);
    EXPECT_LE(now, hi);
}

}  // namespace
