// The game clock: its setting, every clock import on the fixed step (standing still within a frame,
// moving by exactly the step from frame to frame, the same on every thread), timed waits that still
// last their time in real time, and the program's refusal of a bad setting.
#include "game_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "guest_errno.h"
#include "protos.h"
#include "test_support.h"
#include "threads_test_util.h"

namespace {

using namespace thrtest;

// Puts the host's clocks back when a test ends, so that later tests in the process read them.
struct FixedStep {
    explicit FixedStep(uint32_t ms) { game_clock::set_step_ms(ms); }
    ~FixedStep() { game_clock::set_step_ms(0); }
};

// Every clock the game reads, in nanoseconds (the processor clock's microseconds scaled).
struct Readings {
    int64_t realtime, monotonic, coarse, other_id, day, processor;
    uint32_t wall;
};
Readings read_clocks() {
    auto at = [](uint32_t id) {
        GuestTimespec t{-1, -1};
        EXPECT_EQ(imp_clock_gettime(id, gaddr(&t), 0, 0, 0), 0u);
        EXPECT_GE(t.nsec, 0);
        EXPECT_LT(t.nsec, 1000000000);
        return int64_t(t.sec) * 1000000000 + t.nsec;
    };
    int32_t tv[2] = {-1, -1};
    EXPECT_EQ(imp_gettimeofday(gaddr(tv), 0, 0, 0, 0), 0u);
    EXPECT_GE(tv[1], 0);
    EXPECT_LT(tv[1], 1000000);
    return {at(0),
            at(1),
            at(5),
            at(7),
            (int64_t(tv[0]) * 1000000 + tv[1]) * 1000,
            int64_t(lo32(imp_clock(0, 0, 0, 0, 0))) * 1000,
            lo32(imp_time(0, 0, 0, 0, 0))};
}

TEST(GameClock, SettingsFixTheStepOrAreRefused) {
    struct Case {
        const char* setting;
        bool accepted;
        uint32_t step;
    } cases[] = {
        {nullptr, true, 0}, {"", true, 0},        {"0", true, 0},     {"16", true, 16},
        {"1", true, 1},     {"1000", true, 1000}, {"1001", false, 0}, {"-16", false, 0},
        {"16ms", false, 0}, {"abc", false, 0},    {"16.5", false, 0}, {"99999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        FixedStep before(7);
        EXPECT_EQ(game_clock::configure(c.setting), c.accepted);
        EXPECT_EQ(game_clock::step_ms(), c.accepted ? c.step : 7u) << "a refused setting changes nothing";
    }
}

TEST(GameClock, EveryClockStandsStillWithinAFrameAndMovesByExactlyTheStep) {
    for (const uint32_t step : {1u, 16u, 1000u}) {
        SCOPED_TRACE(step);
        FixedStep fixed(step);
        const Readings start = read_clocks();
        constexpr int64_t START_NS = int64_t(game_clock::START_SECONDS) * 1000000000;
        for (int64_t v : {start.realtime, start.monotonic, start.coarse, start.other_id, start.day})
            EXPECT_EQ(v, START_NS);
        EXPECT_EQ(start.processor, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // real time passes, the game's does not
        Readings again = read_clocks();
        EXPECT_EQ(again.monotonic, start.monotonic);
        EXPECT_EQ(again.processor, start.processor);

        for (int frames : {1, 2, 61}) {
            for (int i = 0; i < frames; i++) game_clock::frame();
            const Readings before = again;
            again = read_clocks();
            const int64_t want = int64_t(frames) * step * 1000000;
            EXPECT_EQ(again.realtime - before.realtime, want);
            EXPECT_EQ(again.monotonic - before.monotonic, want);
            EXPECT_EQ(again.coarse - before.coarse, want);
            EXPECT_EQ(again.other_id - before.other_id, want);
            EXPECT_EQ(again.day - before.day, want);
            EXPECT_EQ(again.processor - before.processor, want);
            EXPECT_EQ(again.wall, game_clock::START_SECONDS) << "the game's wall time stays fixed";
        }
        // Another thread reads the same time.
        Readings there{};
        std::thread([&] { there = read_clocks(); }).join();
        EXPECT_EQ(there.monotonic, again.monotonic);
        EXPECT_EQ(there.day, again.day);
    }
    // Back on the host's clocks.
    const int64_t earliest = int64_t(realtime_now().tv_sec);
    GuestTimespec t{};
    imp_clock_gettime(0, gaddr(&t), 0, 0, 0);
    EXPECT_GE(int64_t(t.sec), earliest);
    EXPECT_LE(int64_t(t.sec), int64_t(realtime_now().tv_sec));
}

// A recording on the host's clock: the game's clocks stand still within a frame, as on a fixed
// step, and each frame moves them by the whole milliseconds the host went on since the frame
// before, which last_step_ms tells the recording; its steps played back (0 among them) move the
// clock from where it stands, frame by frame.
TEST(GameClock, FollowingTheHostMovesByItsTimeFromFrameToFrameAndStepsPlayBack) {
    FixedStep restore(0);
    game_clock::follow_host();
    EXPECT_TRUE(game_clock::fixed());
    Readings before = read_clocks();
    constexpr int64_t START_NS = int64_t(game_clock::START_SECONDS) * 1000000000;
    EXPECT_EQ(before.monotonic, START_NS);
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    EXPECT_EQ(read_clocks().monotonic, before.monotonic) << "still within the frame";
    int64_t moved = 0;
    for (const int sleep_ms : {12, 0, 3}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
        game_clock::frame();
        const Readings now = read_clocks();
        const int64_t step_ns = int64_t(game_clock::last_step_ms()) * 1000000;
        EXPECT_GE(game_clock::last_step_ms(), uint32_t(sleep_ms));
        EXPECT_EQ(now.monotonic - before.monotonic, step_ns);
        EXPECT_EQ(now.processor - before.processor, step_ns);
        moved += step_ns;
        before = now;
    }
    EXPECT_GE(moved, int64_t(27) * 1000000) << "the first frame counts the time since the start too";
    // The steps of a recording, from where the clock stands.
    for (const uint32_t step : {17u, 0u, 16u}) {
        game_clock::set_frame_step(step);
        game_clock::frame();
        const Readings now = read_clocks();
        EXPECT_EQ(game_clock::last_step_ms(), step);
        EXPECT_EQ(now.monotonic - before.monotonic, int64_t(step) * 1000000);
        before = now;
    }
    EXPECT_TRUE(game_clock::fixed()) << "a step of 0 still stands still within a frame";
}

// A deadline `ms` from the game clock's now (negative: past).
uint32_t game_limit_in_ms(int ms) {
    GuestTimespec now{};
    imp_clock_gettime(0, gaddr(&now), 0, 0, 0);
    const int64_t ns = int64_t(now.sec) * 1000000000 + now.nsec + int64_t(ms) * 1000000;
    return guest_time(int32_t(ns / 1000000000), int32_t(ns % 1000000000));
}

// The game clock is years behind the host's: a wait on its deadlines that read them as host time
// would end at once, and a far one must not overflow into the past.
TEST(GameClock, TimedWaitsOnTheFixedClockLastTheirTimeInRealTime) {
    FixedStep fixed(16);
    for (int i = 0; i < 100; i++) game_clock::frame();
    const uint32_t s = fresh(4), m = fresh(4), c = fresh(4);
    ASSERT_EQ(r0(imp_sem_init(s, 0, 0, 0, 0)), 0);

    auto t0 = Clock::now();
    EXPECT_EQ(r0(imp_sem_timedwait(s, game_limit_in_ms(40), 0, 0, 0)), -1);
    EXPECT_EQ(g_errno, ETIMEDOUT);
    EXPECT_GE(ms_since(t0), 30.0);
    EXPECT_LT(ms_since(t0), kSoonMs);

    ASSERT_EQ(r0(imp_pthread_mutex_lock(m, 0, 0, 0, 0)), 0);
    t0 = Clock::now();
    EXPECT_EQ(r0(imp_pthread_cond_timedwait(c, m, game_limit_in_ms(40), 0, 0)), ETIMEDOUT);
    EXPECT_GE(ms_since(t0), 30.0);
    EXPECT_LT(ms_since(t0), kSoonMs);

    struct Case {
        const char* what;
        uint32_t limit;
        int result;
    } cases[] = {
        {"the game's past", game_limit_in_ms(-50), ETIMEDOUT},
        {"nanoseconds out of range", guest_time(int32_t(game_clock::START_SECONDS) + 5, 1000000000), EINVAL},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        t0 = Clock::now();
        EXPECT_EQ(r0(imp_pthread_cond_timedwait(c, m, k.limit, 0, 0)), k.result);
        EXPECT_EQ(r0(imp_sem_timedwait(s, k.limit, 0, 0, 0)), -1);
        EXPECT_EQ(g_errno, k.result);
        EXPECT_LT(ms_since(t0), kSoonMs) << "at once";
    }
    ASSERT_EQ(r0(imp_pthread_mutex_unlock(m, 0, 0, 0, 0)), 0);

    // The latest deadline the guest can name waits until the semaphore is posted.
    std::thread poster([s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        imp_sem_post(s, 0, 0, 0, 0);
    });
    t0 = Clock::now();
    EXPECT_EQ(r0(imp_sem_timedwait(s, guest_time(INT32_MAX, 0), 0, 0, 0)), 0);
    EXPECT_GE(ms_since(t0), 20.0);
    poster.join();
}

TEST(GameClock, TheProgramRefusesABadStep) {
    for (const char* bad : {"abc", "-1", "1001"}) {
        SCOPED_TRACE(bad);
        const cvtest::RunResult r =
            cvtest::run_program({CV_STANDIN_PATH}, {std::string("CV_FIXED_STEP_MS=") + bad});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(std::string("!! CV_FIXED_STEP_MS: cannot read \"") + bad + "\""),
                  std::string::npos)
            << r.err;
    }
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, {"CV_FIXED_STEP_MS=16"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
