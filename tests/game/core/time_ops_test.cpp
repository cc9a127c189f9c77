// Time operations: sleeping for a float number of milliseconds, the time of day with its zone
// shift, and the clock's millisecond reading.
#include <sys/time.h>

#include "sync_test_util.h"

using namespace synctest;

namespace {

class TimeOps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_loaded(); }
    static double sleep_ms(float ms) {
        auto t0 = Clock::now();
        f_00372ab4(fbits(ms), 0, 0, 0, gsp());
        return ms_since(t0);
    }
};

TEST_F(TimeOps, SleepMillisecondsTruncatesToWholeMilliseconds) {
    EXPECT_LT(sleep_ms(0.5f), 20) << "0.5 ms is a yield";
    EXPECT_LT(sleep_ms(std::numeric_limits<float>::quiet_NaN()), 20) << "NaN converts to 0";
    EXPECT_LT(sleep_ms(-5.0f), 20);
    double t = sleep_ms(20.75f);
    EXPECT_GE(t, 19.5);
    EXPECT_LT(t, 1000);
    t = sleep_ms(1050.0f);
    EXPECT_GE(t, 1049) << "seconds and nanoseconds split";
    EXPECT_LT(t, 3000);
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
        timeval before;
        gettimeofday(&before, nullptr);
        EXPECT_EQ(sres(f_0028e11c(tv.addr(), tz.addr(), c.utc_flag, 0, gsp())), 0);
        EXPECT_LE(std::abs((*tv)[0] - c.shift - s32(before.tv_sec)), 1)
            << c.minutes_west << " " << c.utc_flag;
        EXPECT_GE((*tv)[1], 0);
        EXPECT_LT((*tv)[1], 1000000);
    }
    Guest<s32[2]> tv;
    f_0028e11c(tv.addr(), 0, 0, 0, gsp());  // no zone record: no shift
    EXPECT_LE(std::abs((*tv)[0] - s32(time(nullptr))), 1);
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
