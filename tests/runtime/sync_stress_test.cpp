// Guest mutexes and condition variables under heavy contention: mutual exclusion stays exact for
// every kind of guest mutex, and condition hand-overs never lose a wake-up.
//
// The full counts run natively. Under emulation, where atomics and futexes cost far more, the
// counts are divided by EMULATION_DIVISOR so the run stays short.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "threads_test_util.h"

using namespace thrtest;
using namespace std::chrono_literals;

namespace {

constexpr int EMULATION_DIVISOR = 10;
int scaled(int n) { return under_emulation() ? n / EMULATION_DIVISOR : n; }

int lock(uint32_t m) { return r0(imp_pthread_mutex_lock(m, 0, 0, 0, 0)); }
int trylock(uint32_t m) { return r0(imp_pthread_mutex_trylock(m, 0, 0, 0, 0)); }
int unlock(uint32_t m) { return r0(imp_pthread_mutex_unlock(m, 0, 0, 0, 0)); }

// How a guest mutex comes to be: zero-filled and never initialised, or initialised with an
// attribute of one of the three types (normal, recursive, error-checking).
struct MutexKind {
    const char* name;
    int type;  // -1: never initialised
};
constexpr MutexKind KINDS[] = {{"zero-filled", -1}, {"normal", 0}, {"recursive", 1}, {"error-checking", 2}};
constexpr int NKINDS = sizeof KINDS / sizeof KINDS[0];

uint32_t make_mutex(const MutexKind& k) {
    uint32_t m = fresh(4);
    if (k.type < 0) return m;
    uint32_t attr = fresh(4);
    EXPECT_EQ(r0(imp_pthread_mutexattr_init(attr, 0, 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_pthread_mutexattr_settype(attr, uint32_t(k.type), 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_pthread_mutex_init(m, attr, 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_pthread_mutexattr_destroy(attr, 0, 0, 0, 0)), 0);
    return m;
}

// Free, from a thread that never used it: it can be taken exactly once more.
void expect_free(uint32_t m) {
    int taken = -1, released = -1, again = -1;
    std::thread([&] {
        taken = trylock(m);
        released = unlock(m);
        again = unlock(m);
    }).join();
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(again, EPERM);
}

}  // namespace

// Eight threads, two shared mutexes of each kind, each guarding its own plain counter. Pairs of
// threads walk the mutexes in step, so every lock meets contention; every sixteenth round nests.
TEST(SyncStress, ContendedMutexesOfEveryKindCountExactly) {
    constexpr int THREADS = 8, PER_KIND = 2, N = NKINDS * PER_KIND, RUN = 8;
    const int rounds = scaled(1000000) / (N * RUN) * (N * RUN);  // each thread meets each mutex alike
    struct Guarded {
        uint32_t m;
        long counter;
    } guarded[N];
    for (int i = 0; i < N; i++) guarded[i] = {make_mutex(KINDS[i / PER_KIND]), 0};

    std::atomic<int> failures{0};
    std::vector<std::function<void()>> threads;
    for (int t = 0; t < THREADS; t++)
        threads.push_back([&, t] {
            int bad = 0;
            for (int i = 0; i < rounds; i++) {
                Guarded& g = guarded[(i / RUN + t / 2) % N];
                const bool nested = i % 16 == 0;
                bad += lock(g.m) != 0;
                if (nested) bad += lock(g.m) != 0;
                g.counter = g.counter + 1;
                if (nested) bad += unlock(g.m) != 0;
                bad += unlock(g.m) != 0;
            }
            failures += bad;
        });
    run_bounded(threads, 300s);

    EXPECT_EQ(failures, 0);
    for (int i = 0; i < N; i++) {
        SCOPED_TRACE(KINDS[i / PER_KIND].name);
        EXPECT_EQ(guarded[i].counter, long(THREADS) * rounds / N);
        expect_free(guarded[i].m);
    }
}

// Two threads hand a turn back and forth through a condition variable, one pair of threads per
// mutex kind, all at once. The waiter holds its mutex twice on odd rounds (the wait must release
// both levels), uses a timed wait every third round, and the turn is handed on by signal and by
// broadcast in turn. A lost wake-up hangs the run.
TEST(SyncStress, ConditionPingPongWithEveryMutexKind) {
    const int rounds = scaled(100000);
    struct Table {
        uint32_t m, c, limit;
        int turn = 0;
        int played[2] = {0, 0};
    } tables[NKINDS];
    for (int k = 0; k < NKINDS; k++) {
        tables[k].m = make_mutex(KINDS[k]);
        tables[k].c = fresh(4);
        tables[k].limit = limit_in_ms(600000);
    }

    std::atomic<int> failures{0};
    auto player = [&](Table& tb, int me) {
        return [&tb, &failures, me, rounds] {
            int bad = 0;
            for (int r = 0; r < rounds; r++) {
                const int levels = r % 2 ? 2 : 1;
                for (int l = 0; l < levels; l++) bad += lock(tb.m) != 0;
                while (tb.turn != me) {
                    int rc = r % 3 == 0 ? r0(imp_pthread_cond_timedwait(tb.c, tb.m, tb.limit, 0, 0))
                                        : r0(imp_pthread_cond_wait(tb.c, tb.m, 0, 0, 0));
                    bad += rc != 0;
                }
                tb.turn = 1 - me;
                tb.played[me]++;
                int rc = r % 2 ? r0(imp_pthread_cond_broadcast(tb.c, 0, 0, 0, 0))
                               : r0(imp_pthread_cond_signal(tb.c, 0, 0, 0, 0));
                bad += rc != 0;
                for (int l = 0; l < levels; l++) bad += unlock(tb.m) != 0;
            }
            failures += bad;
        };
    };
    std::vector<std::function<void()>> threads;
    for (Table& tb : tables) {
        threads.push_back(player(tb, 0));
        threads.push_back(player(tb, 1));
    }
    run_bounded(threads, 300s);

    EXPECT_EQ(failures, 0);
    for (int k = 0; k < NKINDS; k++) {
        SCOPED_TRACE(KINDS[k].name);
        EXPECT_EQ(tables[k].played[0], rounds);
        EXPECT_EQ(tables[k].played[1], rounds);
        EXPECT_EQ(tables[k].turn, 0);
        expect_free(tables[k].m);
    }
}
