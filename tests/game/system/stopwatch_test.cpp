// The stopwatch: the unit factors after the tick rates are set, stopping, and the time limit.
#include <sys/time.h>

#include <algorithm>

#include "platform_test_util.h"

using ptest::sp;

namespace {

// The host's wall clock in microseconds: 2 s and 5 us give 2000005. The time limit test reads it
// before and after a call, so the end worked out inside that call must fall between the two
// readings, each moved by the limit.
s64 host_now_us() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return s64(tv.tv_sec) * 1000000 + tv.tv_usec;
}

class GameStopwatch : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        f_0028c9c8(0, 0, 0, 0, sp());
    }
    u32 addr() { return gaddr(&w); }
    LimitStopwatch w{};
};

TEST_F(GameStopwatch, UnitCodesConvertMicrosecondsOnceTheTickRatesAreSet) {
    const struct {
        s32 code;
        float factor;
    } table[] = {{0, 1.0f}, {2, 1e-6f}, {3, 1e-4f}, {4, 1e-3f}, {5, 1.0f}, {6, 1000.0f}, {7, 1.0f}};
    for (const auto& row : table) {
        // With the third argument 0 the call sets the factor and leaves the start at 0. Code 4
        // gives 1e-3, which turns 2000 us into 2 ms.
        f_00293304(addr(), u32(row.code), 0, 0, sp());
        EXPECT_FLOAT_EQ(w.watch.factor, row.factor) << row.code;
        EXPECT_EQ(w.watch.start, 0) << "not started without the flag";
    }
    // Running the set-up again keeps the rates.
    f_0028c9c8(0, 0, 0, 0, sp());
    f_00293304(addr(), 4, 0, 0, sp());
    EXPECT_FLOAT_EQ(w.watch.factor, 1e-3f);
}

TEST_F(GameStopwatch, TheStartUpInitialiserSetsTheTickRates) {
    const u32 fn = guest_word_value(GuestWord(f_0028fb54));
    EXPECT_NE(std::find(init_fns, init_fns + n_init, fn), init_fns + n_init) << "runs at start-up";
    f_0028fb54(0, 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_0028cb3c(0, 0, 0, 0, sp())), 1000000u);
    f_00293304(addr(), 4, 0, 0, sp());
    EXPECT_FLOAT_EQ(w.watch.factor, 1e-3f);
}

TEST_F(GameStopwatch, StoppingFoldsTheRunningTimeInOnce) {
    f_00293304(addr(), 4, 1, 0, sp());
    ASSERT_NE(w.watch.start, 0);
    w.watch.start -= 2000;  // started 2 ms earlier
    f_00291c7c(addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.watch.start, 0);
    // Moving the start back stands in for a real wait. The bound of one second below leaves room
    // for a slow host.
    EXPECT_GE(w.watch.elapsed, 2000);
    EXPECT_LT(w.watch.elapsed, 1000000);
    const s64 elapsed = w.watch.elapsed;
    f_00291c7c(addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.watch.elapsed, elapsed) << "a stopped stopwatch is left alone";
    // The answer is rounded to the nearest millisecond: 2400 us give 2900 / 1000 = 2, and 2600 us
    // give 3100 / 1000 = 3.
    EXPECT_EQ(lo32(f_00293180(addr(), 0, 0, 0, sp())), u32((elapsed + 500) / 1000));
}

TEST_F(GameStopwatch, TheTimeLimitEndsTheLimitAfterNowAndStartsOnlyWithTheFlag) {
    f_00293304(addr(), 4, 0, 0, sp());
    s64 before = host_now_us();
    f_002930e8(addr(), 0, 0, 0, sp());
    EXPECT_GE(w.end, before);
    EXPECT_LE(w.end, host_now_us());
    EXPECT_EQ(w.watch.start, 0);

    before = host_now_us();
    f_002930e8(addr(), 500, 1, 0, sp());
    EXPECT_GE(w.end, before + 500000 - 1);  // 500 / 0.001f truncates to 499999
    EXPECT_LE(w.end, host_now_us() + 500000);
    EXPECT_NE(w.watch.start, 0);

    // A running stopwatch keeps its start.
    const s64 start = w.watch.start - 1;
    // The start is moved by one first, so a call that started the stopwatch anew would leave
    // another value here.
    w.watch.start = start;
    f_002930e8(addr(), 200, 1, 0, sp());
    EXPECT_EQ(w.watch.start, start);
}

TEST_F(GameStopwatch, AZeroFactorGivesAFarEndInsteadOfAnUndefinedConversion) {
    f_00293304(addr(), 0, 0, 0, sp());
    // 500 divided by this factor is infinity, which no s64 can hold, so the end has to be the
    // largest s64 instead.
    w.watch.factor = 0.0f;
    f_002930e8(addr(), 500, 0, 0, sp());
    EXPECT_EQ(w.end, INT64_MAX);
}

}  // namespace
