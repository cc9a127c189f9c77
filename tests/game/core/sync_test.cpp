// Native synchronisation primitives: recursive mutexes with time limits, counting semaphores,
// conditions, the clock and sleep, and the striped 64-bit atomics, alone and under contention.
#include <semaphore.h>

#include "sync_test_util.h"

using namespace synctest;

namespace {

class Sync : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_loaded(); }

    static u32 mutex_new() {
        auto* m = new Guest<Mutex>;
        f_0029552c(m->addr(), 0, 1, 0, gsp());
        return m->addr();
    }
    // Answers the nesting level after the lock, or SYNC_BUSY. The limit is a point in time, not a
    // duration, and is copied to guest memory because the call takes its address.
    static s32 lock(u32 m, const TimeValue& limit) {
        Guest<TimeValue> l;
        *l = limit;
        return sres(f_0029453c(m, l.addr(), 0, 0, gsp()));
    }
    static s32 unlock(u32 m) { return sres(f_0029425c(m, 0, 0, 0, gsp())); }

    static u32 sem_new(s32 initial, s32 max) {
        auto* s = new Guest<CountingSemaphore>;
        Guest<SemaphoreParams> p;
        *p = {initial, max, 0};
        f_00295468(s->addr(), p.addr(), 0, 0, gsp());
        return s->addr();
    }
    // Answers the count after posting, or 0 when nothing was posted and -1 for a negative n.
    static s32 post(u32 s, s32 n) { return sres(f_00293fdc(s, u32(n), 0, 0, gsp())); }
    // Answers the count left after taking one, so 0 is a success. Callers must test for >= 0.
    static s32 wait(u32 s, const TimeValue& limit) {
        Guest<TimeValue> l;
        *l = limit;
        return sres(f_00294090(s, l.addr(), 0, 0, gsp()));
    }
    static s32 count(u32 s) { return sres(f_00293eb8(s, 0, 0, 0, 0)); }
};

const TimeValue kInfinite{0x7FFFFFFF, 0x7FFFFFFF};
const TimeValue kZero{0, 0};

TEST_F(Sync, RecursiveMutexCountsNestingPerLockAndUnlock) {
    u32 m = mutex_new();
    EXPECT_EQ(lock(m, kInfinite), 1);
    EXPECT_EQ(lock(m, kZero), 2);
    // The owner nests at once whatever the limit, since the limit matters only while another
    // thread holds the mutex.
    EXPECT_EQ(lock(m, limit_in_ms(50)), 3);
    EXPECT_EQ(unlock(m), 2);
    EXPECT_EQ(unlock(m), 1);
    EXPECT_EQ(unlock(m), 0);
    EXPECT_EQ(ref<Mutex>(m).nesting, 0);
}

TEST_F(Sync, MutexInitialiseWithoutParamsDoesNothing) {
    Guest<Mutex> m;
    // A recognisable value: it survives the call without params, and the call with params resets
    // it to 0.
    m->nesting = 7;
    EXPECT_EQ(sres(f_0029439c(m.addr(), 0, 0, 0, gsp())), 0);
    EXPECT_EQ(m->nesting, 7);
    Guest<MutexParams> p;
    p->process_private = 1;
    EXPECT_EQ(sres(f_0029439c(m.addr(), p.addr(), 0, 0, gsp())), 1);
    EXPECT_EQ(m->nesting, 0);
}

// A mutex held by another thread: busy at once with TimeZero or a past limit (tried once, without a
// sleep); a timed lock polls with 1 ms sleeps until its limit.
TEST_F(Sync, MutexHeldElsewhereIsBusyUntilTheLimit) {
    u32 m = mutex_new();
    std::atomic<bool> held{false}, release{false};
    // The mutex is recursive, so it has to be held by a second thread. A lock from this one would
    // only nest.
    std::thread owner([&] {
        lock(m, kInfinite);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        unlock(m);
    });
    ASSERT_TRUE(wait_for([&] { return held.load(); }));
    const HostSleeps before = host_sleeps();
    EXPECT_EQ(lock(m, kZero), SYNC_BUSY);
    EXPECT_EQ(lock(m, limit_in_ms(-100)), SYNC_BUSY);
    // Neither call may sleep or yield: with no time left there is a single try and an immediate
    // answer.
    EXPECT_EQ(host_sleeps().sleeps, before.sleeps);
    EXPECT_EQ(host_sleeps().yields, before.yields);
    auto t0 = Clock::now();
    EXPECT_EQ(lock(m, limit_in_ms(33)), SYNC_BUSY);
    double took = ms_since(t0);
    // The lower bound sits below the 33 ms limit to leave room for clock rounding, and the upper
    // one only rules out a lock that ignores its limit.
    EXPECT_GE(took, 25);
    EXPECT_LT(took, kSoonMs);
    EXPECT_GT(host_sleeps().sleeps, before.sleeps);
    EXPECT_EQ(host_sleeps().last_sec, 0);
    // 1,000,000 ns is the 1 ms polling step.
    EXPECT_EQ(host_sleeps().last_nsec, 1000000);
    release = true;
    owner.join();
    EXPECT_EQ(lock(m, limit_in_ms(1000)), 1);
    EXPECT_EQ(unlock(m), 0);
}

struct PostCase {
    s32 count, max, n;
    s32 result, count_after;
};

TEST_F(Sync, SemaphorePostIsClampedToMax) {
    const PostCase cases[] = {
        {8, 10, 5, 10, 10},  // posts 2
        {10, 10, 3, 0, 10},  // full: nothing posted
        {0, 10, 0, 0, 0},    // nothing asked
        {2, 10, -1, -1, 2},  // a negative count is an error
        {0, SEM_UNLIMITED, 3, 3, 3},
    };
    // For 8 of 10 plus 5, only 2 fit, so the answer is the new count 10. A full semaphore answers
    // 0 although its count stays at 10.
    for (const PostCase& c : cases) {
        u32 s = sem_new(c.count, c.max);
        EXPECT_EQ(post(s, c.n), c.result) << c.count << "/" << c.max << " + " << c.n;
        EXPECT_EQ(count(s), c.count_after);
        // Draining with a zero limit counts what can really be taken, which must agree with the
        // separately kept count.
        s32 taken = 0;
        while (wait(s, kZero) >= 0) taken++;
        EXPECT_EQ(taken, c.count_after) << "the C library's semaphore holds what the count says";
        f_00294230(s, 0, 0, 0, gsp());
    }
}

TEST_F(Sync, SemaphoreNegativeInitialCountStartsEmpty) {
    u32 s = sem_new(-5, 10);
    EXPECT_EQ(count(s), 0);
    EXPECT_EQ(wait(s, kZero), SYNC_BUSY);
}

TEST_F(Sync, SemaphoreWaitsReportEmptyAndTimeOut) {
    u32 s = sem_new(0, 10);
    EXPECT_EQ(wait(s, kZero), SYNC_BUSY);
    EXPECT_EQ(count(s), 0);
    auto t0 = Clock::now();
    EXPECT_EQ(wait(s, limit_in_ms(33)), SYNC_BUSY);
    double took = ms_since(t0);
    EXPECT_GE(took, 25);
    EXPECT_LT(took, kSoonMs);
    EXPECT_EQ(post(s, 2), 2);
    // Of the two posts one is left after this wait and none after the next, which still succeeds
    // with 0.
    EXPECT_EQ(wait(s, kInfinite), 1);
    EXPECT_EQ(wait(s, limit_in_ms(1000)), 0);
}

TEST_F(Sync, SemaphoreHandsEveryPostToExactlyOneWaiter) {
    u32 s = sem_new(0, SEM_UNLIMITED);
    constexpr int kWaiters = 4, kEach = 500;
    std::atomic<int> got{0};
    std::vector<std::function<void()>> fns;
    for (int i = 0; i < kWaiters; i++)
        fns.push_back([&] {
            for (int k = 0; k < kEach; k++)
                if (wait(s, kInfinite) >= 0) got++;
        });
    fns.push_back([&] {
        // 4 * 500 = 2000 posts match the 2000 waits exactly. A lost post would leave a waiter
        // blocked, and a surplus one would remain in the count.
        for (int k = 0; k < kWaiters * kEach; k++) post(s, 1);
    });
    run_bounded(fns);
    EXPECT_EQ(got, kWaiters * kEach);
    EXPECT_EQ(count(s), 0);
}

TEST_F(Sync, ConditionWaitTimesOutOrIsSignalled) {
    u32 m = mutex_new();
    Guest<u32> cond;
    Guest<TimeValue> limit;
    // The mutex must be held before the wait, which releases it while waiting and takes it again
    // before returning, also on a time-out.
    lock(m, kInfinite);
    auto t0 = Clock::now();  // before the limit: time passing between the two only shortens the wait
    *limit = limit_in_ms(33);
    EXPECT_EQ(sres(f_00294814(cond.addr(), m, limit.addr(), 0, gsp())), SYNC_BUSY);
    EXPECT_GE(ms_since(t0), 25);
    EXPECT_EQ(ref<Mutex>(m).nesting, 1);

    std::atomic<bool> waiting{false};
    std::thread signaller([&] {
        while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock(m, kInfinite);  // the waiter has released the mutex inside its wait
        EXPECT_EQ(sres(f_0029442c(cond.addr(), 1, 0, 0, gsp())), 1);
        unlock(m);
    });
    // The flag is set before the wait begins, yet the signal cannot come too early: this thread
    // holds the mutex, so the signaller gets it only once the wait has released it.
    waiting = true;
    Guest<TimeValue> infinite;
    *infinite = kInfinite;
    EXPECT_EQ(sres(f_00294814(cond.addr(), m, infinite.addr(), 0, gsp())), 0);
    EXPECT_EQ(ref<Mutex>(m).nesting, 1);
    unlock(m);
    signaller.join();
}

// Now reads CLOCK_REALTIME; Sleep yields for TimeZero and hands any other duration to the host's
// sleep.
TEST_F(Sync, NowReadsTheRealTimeClockAndSleepHonoursItsDuration) {
    Guest<TimeValue> now;
    *now = {-1, -1};
    // Host readings on both sides bracket the guest's, so the test holds even when the second
    // changes in between.
    const timespec earliest = realtime_now();
    f_00294458(now.addr(), 0, 0, 0, gsp());
    const timespec latest = realtime_now();
    EXPECT_GE(now->sec, s32(earliest.tv_sec));
    EXPECT_LE(now->sec, s32(latest.tv_sec));
    EXPECT_GE(now->nsec, 0);

    Guest<TimeValue> d;
    *d = {0, 0};
    HostSleeps before = host_sleeps();
    EXPECT_EQ(sres(f_0029447c(d.addr(), 0, 0, 0, gsp())), 0);
    // A zero duration gives up the processor once and must not reach the host's sleep.
    EXPECT_EQ(host_sleeps().yields, before.yields + 1);
    EXPECT_EQ(host_sleeps().sleeps, before.sleeps);
    *d = {0, 20000000};
    before = host_sleeps();
    auto t0 = Clock::now();
    EXPECT_EQ(sres(f_0029447c(d.addr(), 0, 0, 0, gsp())), 0);
    EXPECT_GE(ms_since(t0), 19);
    EXPECT_EQ(host_sleeps().yields, before.yields);
    EXPECT_EQ(host_sleeps().sleeps, before.sleeps + 1);
    EXPECT_EQ(host_sleeps().last_sec, 0);
    EXPECT_EQ(host_sleeps().last_nsec, 20000000);
}

TEST_F(Sync, Atomic64LoadSwapAndCompareAndSwap) {
    Guest<u64> w;
    *w = 0x1111111122222222ull;
    EXPECT_EQ(f_00294280(w.addr(), 0, 0, 0, 0), 0x1111111122222222ull);
    // The new value is passed low word first, then the high word, then the address; the old value
    // is returned.
    EXPECT_EQ(f_00294348(0x44444444, 0x33333333, w.addr(), 0, 0), 0x1111111122222222ull);
    EXPECT_EQ(*w, 0x3333333344444444ull);
    // The expected and the new value fill all four registers, so the address goes on the stack.
    StackArgs st(gsp(), {w.addr()});
    // The result is 0 for success and 1 for failure, and a failed swap leaves the word unchanged.
    EXPECT_EQ(lo32(f_002942c8(0x22222222, 0x11111111, 5, 6, st.sp)), 1u) << "stale expected value";
    EXPECT_EQ(*w, 0x3333333344444444ull);
    EXPECT_EQ(lo32(f_002942c8(0x44444444, 0x33333333, 5, 6, st.sp)), 0u);
    EXPECT_EQ(*w, 0x0000000600000005ull);
}

// Compare-and-swap increments from several threads on words that share stripes lose nothing.
TEST_F(Sync, Atomic64CompareAndSwapUnderContention) {
    static Guest<u64[64]> words;  // 32 stripes: words i and i + 32 share one
    for (u64& v : *words) v = 0;  // the run may be repeated
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::function<void()>> fns;
    for (int t = 0; t < kThreads; t++)
        fns.push_back([t] {
            for (int k = 0; k < kRounds; k++) {
                // Each thread starts one word further on, so the threads chase each other over the
                // same 64 words.
                u32 a = words.addr() + 8 * ((k + t) % 64);
                for (;;) {
                    u64 old = f_00294280(a, 0, 0, 0, 0);
                    // Adds 1 to both halves. With 8000 increments in all, the low half cannot
                    // carry into the high one, so the halves stay equal unless a load or swap is
                    // torn.
                    u64 nv = old + 0x100000001ull;
                    StackArgs st(gsp(), {a});
                    // On failure another thread changed the word first, so the loop loads it again
                    // and does not retry with the old value.
                    if (lo32(f_002942c8(lo32(old), hi32(old), lo32(nv), hi32(nv), st.sp)) == 0) break;
                }
            }
        });
    run_bounded(fns);
    u64 total = 0;
    for (u64 v : *words) {
        EXPECT_EQ(u32(v), u32(v >> 32)) << "both halves move together";
        total += u32(v);
    }
    // 4 * 2000 = 8000 increments, spread over the 64 words.
    EXPECT_EQ(total, u64(kThreads) * kRounds);
}

}  // namespace
