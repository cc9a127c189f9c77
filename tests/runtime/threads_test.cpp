// Guest synchronisation objects: the object table, mutexes, condition variables, semaphores and
// thread keys, driven through the imports from several host threads.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

#include "guest_errno.h"
#include "sanitizer.h"
#include "threads_test_util.h"

using namespace thrtest;
using namespace std::chrono_literals;

namespace {

int lock(uint32_t m) { return r0(imp_pthread_mutex_lock(m, 0, 0, 0, 0)); }
int trylock(uint32_t m) { return r0(imp_pthread_mutex_trylock(m, 0, 0, 0, 0)); }
int unlock(uint32_t m) { return r0(imp_pthread_mutex_unlock(m, 0, 0, 0, 0)); }
int cond_wait(uint32_t c, uint32_t m) { return r0(imp_pthread_cond_wait(c, m, 0, 0, 0)); }
int cond_timedwait(uint32_t c, uint32_t m, uint32_t t) {
    return r0(imp_pthread_cond_timedwait(c, m, t, 0, 0));
}
int cond_signal(uint32_t c) { return r0(imp_pthread_cond_signal(c, 0, 0, 0, 0)); }
int cond_broadcast(uint32_t c) { return r0(imp_pthread_cond_broadcast(c, 0, 0, 0, 0)); }
int sem_init_(uint32_t s, uint32_t v) { return r0(imp_sem_init(s, 0, v, 0, 0)); }
int sem_post_(uint32_t s) { return r0(imp_sem_post(s, 0, 0, 0, 0)); }
int sem_wait_(uint32_t s) { return r0(imp_sem_wait(s, 0, 0, 0, 0)); }
int sem_trywait_(uint32_t s) { return r0(imp_sem_trywait(s, 0, 0, 0, 0)); }
int sem_timedwait_(uint32_t s, uint32_t t) { return r0(imp_sem_timedwait(s, t, 0, 0, 0)); }
int sem_value(uint32_t s) {
    uint32_t w = fresh(4);
    ref<int32_t>(w) = -99;
    EXPECT_EQ(r0(imp_sem_getvalue(s, w, 0, 0, 0)), 0);
    return ref<int32_t>(w);
}

// Table addresses that no other object uses (never dereferenced by the table).
uint32_t table_addr(uint32_t i) { return 0x70000000u + 4 * i; }

}  // namespace

// ---- the object table ----

TEST(SyncTable, ObjectsAreKeyedByAddressAndKind) {
    uint32_t a = fresh(4);
    EXPECT_EQ(sobj_get(a, SK_MUTEX, 0), nullptr);
    void* m = sobj_get(a, SK_MUTEX, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(sobj_get(a, SK_MUTEX, 1), m);
    EXPECT_EQ(sobj_get(a, SK_MUTEX, 0), m);

    // One address used as a mutex and as a condition variable: two host objects.
    void* c = sobj_get(a, SK_COND, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, m);

    EXPECT_EQ(sobj_remove(a, SK_MUTEX), m);
    EXPECT_EQ(sobj_get(a, SK_MUTEX, 0), nullptr);
    EXPECT_EQ(sobj_remove(a, SK_MUTEX), nullptr);
    EXPECT_EQ(sobj_get(a, SK_COND, 0), c);
    EXPECT_EQ(r0(imp_pthread_cond_destroy(a, 0, 0, 0, 0)), 0);
    EXPECT_EQ(sobj_get(a, SK_COND, 0), nullptr);
}

// A table holding only tombstones: every probe passes them all and still ends; insertions reuse
// them. Runs in a fresh process (empty table) because it leaves the table full of tombstones.
TEST(SyncTable, LookupsEndInATableOfTombstones) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = [] {
        for (uint32_t i = 0; i < SSLOTS; i++)
            if (!sobj_get(table_addr(i), SK_SEM, 1)) std::_Exit(10);
        for (uint32_t i = 0; i < SSLOTS; i++)
            if (!sobj_remove(table_addr(i), SK_SEM)) std::_Exit(11);
        for (uint32_t i = 0; i < SSLOTS; i++)
            if (sobj_get(table_addr(i), SK_SEM, 0)) std::_Exit(12);
        void* x = sobj_get(table_addr(SSLOTS), SK_MUTEX, 1);
        if (!x || sobj_get(table_addr(SSLOTS), SK_MUTEX, 0) != x) std::_Exit(13);
        if (sobj_get(table_addr(SSLOTS + 1), SK_MUTEX, 0)) std::_Exit(14);
        if (sobj_remove(table_addr(SSLOTS), SK_MUTEX) != x) std::_Exit(15);
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

TEST(SyncTable, FullTableEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = [] {
        for (uint32_t i = 0; i <= SSLOTS; i++) sobj_get(table_addr(i), SK_COND, 1);
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(3), "^!! synchronisation object table full");
}

// A guest object destroyed while another thread's call is still working on its host object: the
// object lives on until that call is done, and then goes. Here a post has found its semaphore
// and is held up while another thread destroys it.
namespace {
std::atomic<int> g_post_stage{0};
int held_up_post(sem_t* s) {
    g_post_stage = 1;
    while (g_post_stage != 2) std::this_thread::yield();
    return sem_post(s);
}
}  // namespace

TEST(SyncTable, ACallInProgressKeepsItsObjectThroughADestroy) {
    uint32_t s = fresh(4);
    ASSERT_EQ(sem_init_(s, 0), 0);
    const uint32_t before = sobj_live();
    const auto saved = host_sem_post;
    host_sem_post = held_up_post;
    g_post_stage = 0;
    int posted = -1;
    auto poster = [&] { posted = sem_post_(s); };
    auto destroyer = [&] {
        EXPECT_TRUE(wait_for([] { return g_post_stage == 1; }));
        EXPECT_EQ(r0(imp_sem_destroy(s, 0, 0, 0, 0)), 0);
        EXPECT_EQ(sobj_get(s, SK_SEM, 0), nullptr) << "the guest semaphore is gone";
        EXPECT_EQ(sobj_live(), before) << "its host object is not, while the post still uses it";
        g_post_stage = 2;
    };
    run_bounded({poster, destroyer});
    host_sem_post = saved;
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(sobj_live(), before - 1) << "freed after its last use";
}

// A thread remembers the objects it found; one destroyed meanwhile lives until the thread makes
// its next lookup or ends.
TEST(SyncTable, AThreadLetsGoOfDestroyedObjectsItRemembers) {
    for (bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "the thread ends" : "the thread looks up another object");
        uint32_t m = fresh(4), other = fresh(4);
        std::atomic<int> stage{0};
        std::thread user([&] {
            EXPECT_EQ(lock(m), 0);
            EXPECT_EQ(unlock(m), 0);
            stage = 1;
            EXPECT_TRUE(wait_for([&] { return stage == 2; }));
            if (!ends) {
                EXPECT_EQ(lock(other), 0);
                EXPECT_EQ(unlock(other), 0);
                stage = 3;
                EXPECT_TRUE(wait_for([&] { return stage == 4; }));
            }
        });
        ASSERT_TRUE(wait_for([&] { return stage == 1; }));
        const uint32_t before = sobj_live();
        EXPECT_EQ(r0(imp_pthread_mutex_destroy(m, 0, 0, 0, 0)), 0);
        EXPECT_EQ(sobj_live(), before) << "still remembered by the other thread";
        stage = 2;
        if (!ends) {
            EXPECT_TRUE(wait_for([&] { return stage == 3; }));
            EXPECT_EQ(sobj_live(), before) << "the destroyed mutex went, the other one came";
            stage = 4;
        }
        user.join();
        if (!ends) {
            EXPECT_EQ(r0(imp_pthread_mutex_destroy(other, 0, 0, 0, 0)), 0);
        }
        EXPECT_EQ(sobj_live(), before - 1);
    }
}

// ---- mutexes ----

TEST(GuestMutexImports, ZeroFilledMutexIsRecursiveWhateverTypeWasAsked) {
    uint32_t attr = fresh(4), m = fresh(4);
    ref<uint32_t>(attr) = 0xFFFFFFFF;
    EXPECT_EQ(r0(imp_pthread_mutexattr_init(attr, 0, 0, 0, 0)), 0);
    EXPECT_EQ(ref<uint32_t>(attr), 0u);
    EXPECT_EQ(r0(imp_pthread_mutexattr_settype(attr, 0 /* normal */, 0, 0, 0)), 0);
    EXPECT_EQ(ref<uint32_t>(attr), 0u);
    EXPECT_EQ(r0(imp_pthread_mutexattr_settype(attr, 2, 0, 0, 0)), 0);
    EXPECT_EQ(ref<uint32_t>(attr), 2u);

    EXPECT_EQ(lock(m), 0);  // never initialised
    EXPECT_EQ(lock(m), 0);
    EXPECT_EQ(trylock(m), 0);
    int other = -1;
    std::thread([&] { other = trylock(m); }).join();
    EXPECT_EQ(other, EBUSY);
    EXPECT_EQ(unlock(m), 0);
    EXPECT_EQ(unlock(m), 0);
    EXPECT_EQ(unlock(m), 0);
    EXPECT_EQ(unlock(m), EPERM);  // not held any more
    std::thread([&] { other = trylock(m); }).join();
    EXPECT_EQ(other, 0);              // free again (the other thread ended holding it)
    EXPECT_EQ(ref<uint32_t>(m), 0u);  // the guest word itself is never written
}

// While the process has one thread, locks and the guest atomics take no atomic instruction. A
// mutex taken then (two levels) still shuts out the first other thread, which sleeps on it and
// gets it only with the last unlock. Runs in a process of its own, started without threads.
TEST(GuestMutexImports, ALockTakenWhileAloneShutsOutTheFirstOtherThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = [] {
        if (!process_single_threaded()) std::_Exit(10);
        const uint32_t m = fresh(4), word = fresh(4);
        if (guest_atomic_inc(word) != 0 || guest_atomic_inc(word) != 1 || guest_atomic_dec(word) != 2 ||
            ref<uint32_t>(word) != 1)
            std::_Exit(11);
        if (lock(m) != 0 || lock(m) != 0) std::_Exit(12);
        std::atomic<int> stage{0};
        std::thread other([&] {
            stage = 1;
            if (trylock(m) != EBUSY) std::_Exit(13);
            if (lock(m) != 0) std::_Exit(14);  // sleeps until the last unlock
            stage = 2;
            if (unlock(m) != 0) std::_Exit(15);
        });
        if (!wait_for([&] { return stage.load() == 1; })) std::_Exit(16);
        if (process_single_threaded()) std::_Exit(17);
        std::this_thread::sleep_for(30ms);  // let the other thread reach its wait
        if (unlock(m) != 0) std::_Exit(18);
        std::this_thread::sleep_for(30ms);
        if (stage.load() != 1) std::_Exit(19);  // one level is still held
        if (unlock(m) != 0) std::_Exit(20);
        if (!wait_for([&] { return stage.load() == 2; })) std::_Exit(21);
        other.join();
        if (trylock(m) != 0 || unlock(m) != 0) std::_Exit(22);
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

TEST(GuestMutexImports, UnlockByAnotherThreadIsRefused) {
    uint32_t m = fresh(4);
    ASSERT_EQ(lock(m), 0);
    int other = -1;
    std::thread([&] { other = unlock(m); }).join();
    EXPECT_EQ(other, EPERM);
    EXPECT_EQ(unlock(m), 0);
}

// A thread that ends holding a mutex leaves it held: no later thread becomes its owner, not even
// one the host hands the same thread id.
TEST(GuestMutexImports, AMutexHeldByAnEndedThreadBelongsToNoLaterThread) {
    uint32_t m = fresh(4);
    std::thread([&] { EXPECT_EQ(lock(m), 0); }).join();
    for (int i = 0; i < 3; i++) {
        int taken = -1, released = -1;
        std::thread([&] {
            taken = trylock(m);
            released = unlock(m);
        }).join();
        EXPECT_EQ(taken, EBUSY) << "thread " << i;
        EXPECT_EQ(released, EPERM) << "thread " << i;
    }
}

// One thread holding far more mutexes than it remembers: each is found again, held as deeply as
// it was taken and released in full; destroyed ones go at the thread's next lookup.
TEST(GuestMutexImports, ManyMutexesHeldAtOnce) {
    constexpr int N = 200;
    uint32_t warm = fresh(4), later = fresh(4);
    ASSERT_EQ(lock(warm), 0);  // lets go of anything destroyed before this test
    ASSERT_EQ(unlock(warm), 0);
    const uint32_t before = sobj_live();
    std::vector<uint32_t> ms;
    for (int i = 0; i < N; i++) ms.push_back(fresh(4));
    for (int pass = 0; pass < 2; pass++)
        for (uint32_t m : ms) ASSERT_EQ(lock(m), 0);
    EXPECT_EQ(sobj_live(), before + N);
    int busy = 0;
    std::thread([&] {
        for (uint32_t m : ms) busy += trylock(m) == EBUSY;
    }).join();
    EXPECT_EQ(busy, N);
    for (auto it = ms.rbegin(); it != ms.rend(); ++it) {
        EXPECT_EQ(unlock(*it), 0);
        EXPECT_EQ(unlock(*it), 0);
        EXPECT_EQ(unlock(*it), EPERM);
    }
    int freed = 0;
    std::thread([&] {
        for (uint32_t m : ms) freed += trylock(m) == 0 && unlock(m) == 0;
    }).join();
    EXPECT_EQ(freed, N);
    for (uint32_t m : ms) EXPECT_EQ(r0(imp_pthread_mutex_destroy(m, 0, 0, 0, 0)), 0);
    EXPECT_EQ(lock(later), 0);
    EXPECT_EQ(unlock(later), 0);
    EXPECT_EQ(sobj_live(), before + 1);
}

// A recursive mutex counts its levels in 32 bits: the level that would wrap the count to 0 (and
// so let the next unlock free a mutex its owner still holds) is refused with EAGAIN, by a lock and
// a try-lock alike; the levels below it are taken, and each unlock gives back one.
TEST(GuestMutexImports, RecursionStopsAtItsDepthLimit) {
    const struct {
        const char* what;
        int (*take)(uint32_t);
        uint32_t depth;  // the levels held before the call
        int result;
    } rows[] = {
        {"lock, two levels below the limit", lock, UINT32_MAX - 2, 0},
        {"lock, one level below the limit", lock, UINT32_MAX - 1, 0},
        {"lock at the limit", lock, UINT32_MAX, EAGAIN},
        {"try-lock, one level below the limit", trylock, UINT32_MAX - 1, 0},
        {"try-lock at the limit", trylock, UINT32_MAX, EAGAIN},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t m = fresh(4);
        ASSERT_EQ(lock(m), 0);
        GuestMutex& g = static_cast<MutexObj*>(static_cast<SyncObj*>(sobj_get(m, SK_MUTEX, 0)))->g;
        ASSERT_EQ(g.depth, 1u);
        g.depth = r.depth;
        EXPECT_EQ(r.take(m), r.result);
        const uint32_t held = r.result == 0 ? r.depth + 1 : r.depth;
        EXPECT_EQ(g.depth, held);
        EXPECT_EQ(unlock(m), 0);
        EXPECT_EQ(g.depth, held - 1) << "one level given back";
        int other = -1;
        std::thread([&] { other = trylock(m); }).join();
        EXPECT_EQ(other, EBUSY) << "still held by its owner";
        g.depth = 1;
        EXPECT_EQ(unlock(m), 0);
        EXPECT_EQ(unlock(m), EPERM);
    }
}

TEST(GuestMutexImports, InitReplacesAndDestroyForgets) {
    uint32_t m = fresh(4);
    // destroy of a mutex never used: 0, and no entry appears
    EXPECT_EQ(r0(imp_pthread_mutex_destroy(m, 0, 0, 0, 0)), 0);
    EXPECT_EQ(sobj_get(m, SK_MUTEX, 0), nullptr);

    std::thread([&] { EXPECT_EQ(lock(m), 0); }).join();  // left held by a thread that ended
    EXPECT_EQ(trylock(m), EBUSY);
    EXPECT_EQ(r0(imp_pthread_mutex_init(m, 0, 0, 0, 0)), 0);
    EXPECT_EQ(trylock(m), 0);  // a fresh mutex
    EXPECT_EQ(unlock(m), 0);
    EXPECT_EQ(r0(imp_pthread_mutex_destroy(m, 0, 0, 0, 0)), 0);
    EXPECT_EQ(sobj_get(m, SK_MUTEX, 0), nullptr);
}

TEST(GuestMutexImports, ContendedCountingStaysExact) {
    constexpr int THREADS = 4, ROUNDS = 20000;
    uint32_t m = fresh(4);
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < ROUNDS; i++) {
            ASSERT_EQ(lock(m), 0);
            ASSERT_EQ(lock(m), 0);  // nested, as the game's recursive locks do
            long v = counter;
            counter = v + 1;
            ASSERT_EQ(unlock(m), 0);
            ASSERT_EQ(unlock(m), 0);
        }
    };
    run_bounded({work, work, work, work});
    EXPECT_EQ(counter, long(THREADS) * ROUNDS);
}

// A thread blocked on one guest mutex must not hold up another thread's first use of a different
// guest object (the table lock is never held while blocking).
TEST(GuestMutexImports, BlockedLockDoesNotHoldTheTable) {
    uint32_t held = fresh(4), other = fresh(4);
    std::atomic<bool> locked{false}, release{false}, second_done{false};
    auto holder = [&] {
        EXPECT_EQ(lock(held), 0);
        locked = true;
        EXPECT_TRUE(wait_for([&] { return release.load(); }));
        EXPECT_EQ(unlock(held), 0);
    };
    auto blocked = [&] {
        EXPECT_TRUE(wait_for([&] { return locked.load(); }));
        EXPECT_EQ(lock(held), 0);
        EXPECT_EQ(unlock(held), 0);
    };
    auto user = [&] {
        EXPECT_TRUE(wait_for([&] { return locked.load(); }));
        std::this_thread::sleep_for(20ms);  // let the blocked thread reach its wait
        EXPECT_EQ(lock(other), 0);
        EXPECT_EQ(unlock(other), 0);
        second_done = true;
        release = true;
    };
    run_bounded({holder, blocked, user}, 5s);
    EXPECT_TRUE(second_done);
}

// ---- condition variables ----

// A waiter holding its recursive mutex once or several times releases it completely while it
// waits, and holds it as deeply as before when it wakes.
TEST(GuestCondImports, WaitReleasesEveryLevelOfARecursiveMutex) {
    for (int depth : {1, 2, 3}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        uint32_t m = fresh(4), c = fresh(4);
        std::atomic<bool> waiting{false}, flag{false};
        auto waiter = [&] {
            for (int i = 0; i < depth; i++) ASSERT_EQ(lock(m), 0);
            waiting = true;
            while (!flag) ASSERT_EQ(cond_wait(c, m), 0);
            for (int i = 0; i < depth; i++) EXPECT_EQ(unlock(m), 0);
            EXPECT_EQ(unlock(m), EPERM);
        };
        auto signaller = [&] {
            EXPECT_TRUE(wait_for([&] { return waiting.load(); }));
            bool got = wait_for([&] { return trylock(m) == 0; });
            EXPECT_TRUE(got) << "the waiter kept its mutex";
            flag = true;
            EXPECT_EQ(cond_signal(c), 0);
            if (got) {
                EXPECT_EQ(unlock(m), 0);
            }
        };
        run_bounded({waiter, signaller}, 5s);
    }
}

TEST(GuestCondImports, WaitWithoutHoldingTheMutexIsRefused) {
    uint32_t m = fresh(4), c = fresh(4);
    EXPECT_EQ(cond_wait(c, m), EPERM);
    EXPECT_EQ(cond_timedwait(c, m, limit_in_ms(1000)), EPERM);
}

TEST(GuestCondImports, ProducersAndConsumers) {
    constexpr int ITEMS = 2000;  // per producer
    uint32_t m = fresh(4), c = fresh(4);
    int queued = 0, taken = 0, produced = 0;
    auto producer = [&] {
        for (int i = 0; i < ITEMS; i++) {
            ASSERT_EQ(lock(m), 0);
            queued++;
            produced++;
            ASSERT_EQ(i % 2 ? cond_signal(c) : cond_broadcast(c), 0);
            ASSERT_EQ(unlock(m), 0);
        }
    };
    auto consumer = [&] {
        ASSERT_EQ(lock(m), 0);
        for (;;) {
            while (queued == 0 && taken < 2 * ITEMS) ASSERT_EQ(cond_wait(c, m), 0);
            if (taken == 2 * ITEMS) break;
            queued--;
            if (++taken == 2 * ITEMS) {
                ASSERT_EQ(cond_broadcast(c), 0);
            }
        }
        ASSERT_EQ(unlock(m), 0);
    };
    run_bounded({producer, producer, consumer, consumer, consumer});
    EXPECT_EQ(produced, 2 * ITEMS);
    EXPECT_EQ(taken, 2 * ITEMS);
    EXPECT_EQ(queued, 0);
}

TEST(GuestCondImports, TimedWaitTakesAnAbsoluteRealTimeLimit) {
    uint32_t m = fresh(4), c = fresh(4);
    ASSERT_EQ(lock(m), 0);
    auto t0 = Clock::now();
    EXPECT_EQ(cond_timedwait(c, m, limit_in_ms(33)), ETIMEDOUT);
    double ms = ms_since(t0);
    EXPECT_GE(ms, 25.0);
    EXPECT_LT(ms, kSoonMs);

    struct Case {
        const char* what;
        uint32_t limit;
        int result;
    } cases[] = {
        {"past", limit_in_ms(-50), ETIMEDOUT},
        {"epoch", guest_time(0, 0), ETIMEDOUT},
        {"nanoseconds out of range", guest_time(realtime_now().tv_sec + 5, 1000000000), EINVAL},
        {"negative nanoseconds", guest_time(realtime_now().tv_sec + 5, -1), EINVAL},
        {"a past second's last nanosecond", guest_time(realtime_now().tv_sec - 1, 999999999), ETIMEDOUT},
        {"a past second's first nanosecond", guest_time(realtime_now().tv_sec - 1, 0), ETIMEDOUT},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        t0 = Clock::now();
        EXPECT_EQ(cond_timedwait(c, m, k.limit), k.result);
        EXPECT_LT(ms_since(t0), kSoonMs) << "at once";
    }
    // still held once after the time-outs
    EXPECT_EQ(unlock(m), 0);
    EXPECT_EQ(unlock(m), EPERM);
}

TEST(GuestCondImports, TimedWaitWakesOnSignal) {
    uint32_t m = fresh(4), c = fresh(4);
    std::atomic<bool> waiting{false};
    bool flag = false;
    int result = -1;
    // The wait's own result tells a signal (0, with the flag set) from its limit (ETIMEDOUT).
    auto waiter = [&] {
        ASSERT_EQ(lock(m), 0);
        waiting = true;
        uint32_t limit = limit_in_ms(15000);
        while (!flag && result != ETIMEDOUT) result = cond_timedwait(c, m, limit);
        EXPECT_EQ(unlock(m), 0);
    };
    auto signaller = [&] {
        EXPECT_TRUE(wait_for([&] { return waiting.load(); }));
        EXPECT_EQ(lock(m), 0);
        flag = true;
        EXPECT_EQ(cond_signal(c), 0);
        EXPECT_EQ(unlock(m), 0);
    };
    run_bounded({waiter, signaller});
    EXPECT_EQ(result, 0) << "woken by the signal, not by the limit";
    EXPECT_TRUE(flag);
}

// ---- semaphores ----

TEST(GuestSemImports, InitValueAndTryWait) {
    uint32_t s = fresh(4);
    EXPECT_EQ(sem_init_(s, 3), 0);
    EXPECT_EQ(sem_value(s), 3);
    g_errno = 1234;
    for (int i = 0; i < 3; i++) EXPECT_EQ(sem_trywait_(s), 0);
    EXPECT_EQ(g_errno, 1234);  // success leaves the errno word alone
    EXPECT_EQ(sem_trywait_(s), -1);
    EXPECT_EQ(g_errno, EAGAIN);

    // re-initialising replaces the semaphore and its value
    EXPECT_EQ(sem_post_(s), 0);
    EXPECT_EQ(sem_init_(s, 1), 0);
    EXPECT_EQ(sem_value(s), 1);
    EXPECT_EQ(r0(imp_sem_destroy(s, 0, 0, 0, 0)), 0);
    EXPECT_EQ(sobj_get(s, SK_SEM, 0), nullptr);
    EXPECT_EQ(r0(imp_sem_destroy(fresh(4), 0, 0, 0, 0)), 0);  // never used
}

TEST(GuestSemImports, ZeroFilledSemaphoreStartsEmpty) {
    uint32_t s = fresh(4);
    EXPECT_EQ(sem_value(s), 0);
    EXPECT_EQ(sem_trywait_(s), -1);
    EXPECT_EQ(g_errno, EAGAIN);
    EXPECT_EQ(sem_post_(s), 0);
    EXPECT_EQ(sem_post_(s), 0);
    EXPECT_EQ(sem_value(s), 2);
    EXPECT_EQ(sem_wait_(s), 0);
    EXPECT_EQ(sem_trywait_(s), 0);
    EXPECT_EQ(sem_value(s), 0);
}

// A value the host cannot hold fails the init instead of leaving a broken semaphore behind; the
// largest value it holds starts the semaphore at that value.
TEST(GuestSemImports, InitWithAnImpossibleValueFails) {
    const struct {
        uint32_t value;
        int result, start;
    } rows[] = {
        {0x80000000u, -1, 0},                         // the old semaphore is gone; a fresh one starts empty
        {uint32_t(SEM_VALUE_MAX) + 1, -1, 0},         // one past the largest
        {uint32_t(SEM_VALUE_MAX), 0, SEM_VALUE_MAX},  // the largest
        {uint32_t(SEM_VALUE_MAX) - 1, 0, SEM_VALUE_MAX - 1},  // one less
        {0xFFFFFFFFu, -1, 0},                                 // a negative value
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        uint32_t s = fresh(4);
        EXPECT_EQ(sem_init_(s, 2), 0);
        EXPECT_EQ(sem_init_(s, r.value), r.result);
        EXPECT_EQ(sem_value(s), r.start);
        EXPECT_EQ(sem_trywait_(s), r.start > 0 ? 0 : -1);
        r0(imp_sem_destroy(s, 0, 0, 0, 0));
    }
}

TEST(GuestSemImports, GetValueReportsAHostFailure) {
    uint32_t s = fresh(4), w = fresh(4);
    EXPECT_EQ(sem_init_(s, 4), 0);
    auto saved = host_sem_getvalue;
    host_sem_getvalue = [](sem_t*, int* v) {
        *v = 77;
        errno = EINVAL;
        return -1;
    };
    ref<int32_t>(w) = 5;
    int32_t failed = r0(imp_sem_getvalue(s, w, 0, 0, 0));
    host_sem_getvalue = saved;
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(ref<int32_t>(w), 0);
    EXPECT_EQ(r0(imp_sem_getvalue(s, w, 0, 0, 0)), 0);
    EXPECT_EQ(ref<int32_t>(w), 4);
}

TEST(GuestSemImports, TimedWaitTakesAnAbsoluteRealTimeLimit) {
    uint32_t s = fresh(4);
    auto t0 = Clock::now();
    EXPECT_EQ(sem_timedwait_(s, limit_in_ms(33)), -1);
    double ms = ms_since(t0);
    EXPECT_EQ(g_errno, ETIMEDOUT);
    EXPECT_GE(ms, 25.0);
    EXPECT_LT(ms, kSoonMs);

    struct Case {
        const char* what;
        uint32_t limit;
        int result, err;
        int posts;
    } cases[] = {
        {"past limit, empty", limit_in_ms(-50), -1, ETIMEDOUT, 0},
        {"past limit, posted", limit_in_ms(-50), 0, 0, 1},
        {"future limit, posted", limit_in_ms(5000), 0, 0, 1},
        {"nanoseconds out of range", guest_time(realtime_now().tv_sec + 5, -1), -1, EINVAL, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < k.posts; i++) ASSERT_EQ(sem_post_(s), 0);
        g_errno = 0;
        t0 = Clock::now();
        EXPECT_EQ(sem_timedwait_(s, k.limit), k.result);
        EXPECT_EQ(g_errno, k.err);
        EXPECT_LT(ms_since(t0), kSoonMs) << "at once";
    }
}

// A signal that interrupts a waiting thread does not end its wait.
TEST(GuestSemImports, WaitsRideOutInterruptions) {
    // Interrupting a waiting thread with a signal upsets the address checker's thread records
    // under user-mode emulation (its own consistency check fails).
    if (cvtest::sanitizer_under_emulation())
        GTEST_SKIP() << "signals to threads under the sanitizers in emulation";
    static std::atomic<int> signals{0};
    struct sigaction sa {
    }, old{};
    sa.sa_handler = [](int) { signals++; };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: the host wait reports EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

    for (bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "sem_timedwait" : "sem_wait");
        uint32_t s = fresh(4);
        signals = 0;
        std::atomic<bool> started{false}, done{false};
        int result = 99;
        pthread_t waiter_id{};
        auto waiter = [&] {
            waiter_id = pthread_self();
            started = true;
            result = timed ? sem_timedwait_(s, limit_in_ms(5000)) : sem_wait_(s);
            done = true;
        };
        auto poster = [&] {
            EXPECT_TRUE(wait_for([&] { return started.load(); }));
            std::this_thread::sleep_for(30ms);  // let it block
            pthread_kill(waiter_id, SIGUSR1);
            EXPECT_TRUE(wait_for([&] { return signals.load() > 0; }));
            std::this_thread::sleep_for(30ms);
            EXPECT_FALSE(done) << "the wait ended on the signal";
            EXPECT_EQ(sem_post_(s), 0);
        };
        run_bounded({waiter, poster});
        EXPECT_EQ(result, 0);
    }
    sigaction(SIGUSR1, &old, nullptr);
}

TEST(GuestSemImports, ContendedPostsAndWaitsBalance) {
    constexpr int PER_THREAD = 5000;
    uint32_t s = fresh(4);
    auto post = [&] {
        for (int i = 0; i < PER_THREAD; i++) ASSERT_EQ(sem_post_(s), 0);
    };
    auto wait = [&] {
        for (int i = 0; i < PER_THREAD; i++) ASSERT_EQ(sem_wait_(s), 0);
    };
    run_bounded({post, post, post, wait, wait, wait});
    EXPECT_EQ(sem_value(s), 0);
    EXPECT_EQ(sem_trywait_(s), -1);
}

// ---- thread keys ----

TEST(GuestKeys, ValuesArePerThread) {
    uint32_t kw = fresh(4);
    ref<uint32_t>(kw) = 0xFFFFFFFF;
    ASSERT_EQ(r0(imp_pthread_key_create(kw, 0x1234 /* destructor: ignored */, 0, 0, 0)), 0);
    uint32_t key = ref<uint32_t>(kw);
    EXPECT_NE(key, 0xFFFFFFFFu);
    EXPECT_EQ(lo32(imp_pthread_getspecific(key, 0, 0, 0, 0)), 0u);
    EXPECT_EQ(r0(imp_pthread_setspecific(key, 0x1000, 0, 0, 0)), 0);
    std::thread([&] {
        EXPECT_EQ(lo32(imp_pthread_getspecific(key, 0, 0, 0, 0)), 0u);
        EXPECT_EQ(r0(imp_pthread_setspecific(key, 0x2000, 0, 0, 0)), 0);
        EXPECT_EQ(lo32(imp_pthread_getspecific(key, 0, 0, 0, 0)), 0x2000u);
    }).join();
    EXPECT_EQ(lo32(imp_pthread_getspecific(key, 0, 0, 0, 0)), 0x1000u);
    EXPECT_EQ(r0(imp_pthread_key_delete(key, 0, 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_pthread_setspecific(key, 0x3000, 0, 0, 0)), EINVAL);  // host result
}

// When the host has no key left, the create answers the host's EAGAIN and leaves the guest's key
// word as it was; the keys made before it still work. Runs in a process of its own: it uses up
// every key of the process.
TEST(GuestKeys, AKeyTheHostCannotMakeLeavesTheWordAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = [] {
        uint32_t kw = fresh(4), made = 0, last = 0;
        int rc = 0;
        for (int i = 0; i < 100000; i++) {
            ref<uint32_t>(kw) = 0xABCDEF01u;
            rc = r0(imp_pthread_key_create(kw, 0, 0, 0, 0));
            if (rc != 0) break;
            last = ref<uint32_t>(kw);
            made++;
        }
        if (made == 0) std::_Exit(10);
        if (rc != EAGAIN) std::_Exit(11);
        if (ref<uint32_t>(kw) != 0xABCDEF01u) std::_Exit(12);  // the refused create wrote the word
        if (r0(imp_pthread_setspecific(last, 0x4000, 0, 0, 0)) != 0) std::_Exit(13);
        if (lo32(imp_pthread_getspecific(last, 0, 0, 0, 0)) != 0x4000u) std::_Exit(14);
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}
