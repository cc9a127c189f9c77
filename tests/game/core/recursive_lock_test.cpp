// The recursive lock and the turn gate, directly and through lock and gate holders, alone and
// under contention from several host threads.
#include "sync_test_util.h"

using namespace synctest;

namespace {

class RecursiveLockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_loaded(); }

    // A lock initialised in place, as its owners do.
    static u32 new_lock() {
        // Only the guest address leaves this helper, so the lock is allocated with new to outlive
        // the call.
        auto* l = new Guest<RecursiveLock>;
        f_002941a8(l->addr(), 0, 0, 0, gsp());
        return l->addr();
    }
    static void lock(u32 l) { f_00288a54(l, 0, 0, 0, gsp()); }
    static void unlock(u32 l) { f_00288aa4(l, 0, 0, 0, gsp()); }
    // Reads the wake-ups posted but not yet consumed. Zero once the lock is free means no unlock
    // left a stray post that would let a later waiter through too early.
    static int sem_value(u32 l) {
        Guest<s32> v;
        imp_sem_getvalue(gaddr(&ref<RecursiveLock>(l).sem), v.addr(), 0, 0, 0);
        return *v;
    }
    static u32 new_gate(s32 first) {
        auto* g = new Guest<TurnGate>;
        f_003882a8(g->addr(), u32(first), 0, 0, gsp());
        return g->addr();
    }
};

TEST_F(RecursiveLockTest, NestedLockingLeavesTheLockFree) {
    u32 l = new_lock();
    const RecursiveLock& r = ref<RecursiveLock>(l);
    for (int i = 1; i <= 3; i++) {
        lock(l);
        // With one thread the two fields agree. They part under contention, where count also
        // includes threads still waiting and recursion holds only the owner's levels.
        EXPECT_EQ(r.count, i);
        EXPECT_EQ(r.recursion, i);
        EXPECT_EQ(r.owner, u32(pthread_self()));
    }
    for (int i = 0; i < 3; i++) unlock(l);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.owner, 0u);
    EXPECT_EQ(r.recursion, 0);
    EXPECT_EQ(sem_value(l), 0) << "no wake-up without waiters";
}

TEST_F(RecursiveLockTest, SecondThreadWaitsForTheLastUnlock) {
    u32 l = new_lock();
    const RecursiveLock& r = ref<RecursiveLock>(l);
    lock(l);
    lock(l);
    std::atomic<int> stage{0};
    int seen_recursion = -1;
    std::thread other([&] {
        stage = 1;
        lock(l);
        stage = 2;
        seen_recursion = r.recursion;
        unlock(l);
    });
    // Two levels held here plus the waiter's own entry make 3. Waiting for that proves the other
    // thread is inside lock() before the first unlock, which stage 1 alone would not show.
    ASSERT_TRUE(wait_for([&] { return r.count == 3; })) << "the waiter counts itself in";
    unlock(l);
    // Gives a wrongly woken waiter time to run on and set stage to 2 before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stage, 1) << "still one level held";
    unlock(l);
    other.join();
    EXPECT_EQ(stage, 2);
    // The new owner starts at its own first level and does not inherit the two levels held before
    // it.
    EXPECT_EQ(seen_recursion, 1);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(sem_value(l), 0);
}

// Threads increment a plain counter with nested locking: no increment is lost and the lock
// ends free.
TEST_F(RecursiveLockTest, MutualExclusionUnderContention) {
    u32 l = new_lock();
    static long counter;
    // The static keeps its value between runs in one process, so it is reset here.
    counter = 0;
    constexpr int kThreads = 4, kRounds = 5000;
    std::vector<std::function<void()>> fns;
    for (int t = 0; t < kThreads; t++)
        fns.push_back([l] {
            for (int k = 0; k < kRounds; k++) {
                lock(l);
                lock(l);
                long v = counter;
                // Yielding between the read and the write widens the window in which a second
                // thread inside the lock would overwrite an increment.
                if (k % 64 == 0) std::this_thread::yield();
                counter = v + 1;
                unlock(l);
                unlock(l);
            }
        });
    run_bounded(fns);
    EXPECT_EQ(counter, long(kThreads) * kRounds);
    EXPECT_EQ(ref<RecursiveLock>(l).count, 0);
    EXPECT_EQ(sem_value(l), 0);
}

TEST_F(RecursiveLockTest, TurnGateTakesAndHandsOnTurns) {
    u32 g = new_gate(7);
    // A take answers 1 only when the id matches the current turn and that turn has not been taken
    // yet.
    auto try_take = [&](s32 id) { return lo32(f_0038818c(g, u32(id), 0, 0, gsp())); };
    EXPECT_EQ(try_take(9), 0u);
    EXPECT_EQ(try_take(7), 1u);
    EXPECT_EQ(try_take(7), 0u) << "taken";
    f_003881dc(g, 9, 0, 0, gsp());
    EXPECT_EQ(try_take(7), 0u);
    EXPECT_EQ(try_take(9), 1u);
    // Hands the turn to 9 again, so that turn 9 is open and the refusal below can come only from
    // closing the gate.
    f_003881dc(g, 9, 0, 0, gsp());
    f_00388204(g, 0, 0, 0, gsp());
    EXPECT_EQ(try_take(9), 0u) << "closed";
    // Takes, refused takes, hand-ons and the close must all have released the gate's inner lock.
    EXPECT_EQ(ref<TurnGate>(g).lock.count, 0);
}

// Two threads pass the turn back and forth through wait-and-take and hand-on: their steps
// strictly alternate.
TEST_F(RecursiveLockTest, TurnGatePingPong) {
    u32 g = new_gate(0);
    static std::vector<int> order;
    order.clear();
    constexpr int kRounds = 100;
    auto player = [g](s32 me, s32 other) {
        // The inner lambda copies me, other and g, because it runs after player() has returned.
        return [=] {
            for (int k = 0; k < kRounds; k++) {
                f_00388224(g, u32(me), 0, 0, gsp());
                // The vector has no lock of its own. Holding the turn is what keeps the other
                // thread out until the hand-on below.
                order.push_back(me);
                f_003881dc(g, u32(other), 0, 0, gsp());
            }
        };
    };
    run_bounded({player(0, 1), player(1, 0)});
    ASSERT_EQ(order.size(), size_t(2 * kRounds));
    for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(order[i], int(i % 2)) << i;
}

TEST_F(RecursiveLockTest, HoldersDoNothingWhileNull) {
    // A holder is a single guest word with the address of a lock or a gate, and zero means it
    // points at nothing.
    Guest<u32> holder;
    f_00373be0(holder.addr(), 0, 0, 0, gsp());
    f_00373bd0(holder.addr(), 0, 0, 0, gsp());
    f_00373cb4(holder.addr(), 0, 0, 0, gsp());
    f_00373c5c(holder.addr(), 0, 0, 0, gsp());
    f_00373db0(holder.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(*holder, 0u);
}

TEST_F(RecursiveLockTest, HolderLocksTheLockItPointsAt) {
    Guest<u32> holder;
    *holder = new_lock();
    f_00373be0(holder.addr(), 0, 0, 0, gsp());
    f_00373be0(holder.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(ref<RecursiveLock>(*holder).recursion, 2);
    f_00373bd0(holder.addr(), 0, 0, 0, gsp());
    f_00373bd0(holder.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(ref<RecursiveLock>(*holder).count, 0);
}

TEST_F(RecursiveLockTest, GateSwitchesThroughTheHolder) {
    Guest<u32> holder;
    *holder = new_gate(1);
    const TurnGate& g = ref<TurnGate>(*holder);
    // The second argument is the id that takes and the third is the turn to hand on. A refused
    // call leaves the turn at 1, so the next call can still succeed.
    EXPECT_EQ(lo32(f_00373d30(holder.addr(), 0, 2, 0, gsp())), 0u) << "not 0's turn";
    EXPECT_EQ(lo32(f_00373d30(holder.addr(), 1, 2, 0, gsp())), 1u);
    // Take and hand-on happen in one call: the turn goes from 1 to 2 and is left open for its next
    // owner.
    EXPECT_EQ(g.turn, 2);
    EXPECT_EQ(g.taken, 0);
    // The gate stands at 2 here, so the call is made with the id whose turn it is.
    f_00373d68(holder.addr(), 2, 0, 0, gsp());
    EXPECT_EQ(g.turn, 0);
    EXPECT_EQ(g.taken, 0);
    f_00373d8c(holder.addr(), 5, 0, 0, gsp());
    EXPECT_EQ(g.turn, 5);
    EXPECT_EQ(g.taken, 0);
}

}  // namespace
