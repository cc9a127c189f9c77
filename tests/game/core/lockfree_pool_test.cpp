// Lock-free pools, waiter lists and the small waitable objects: growth and reuse of pool
// elements, exactly-once hand-out and firing under contention from several host threads.
#include <cstring>
#include <set>

#include "game/core/job_types.h"
#include "sync_test_util.h"

using namespace synctest;

namespace {

// Callback counts per argument, and what the last callback saw.
struct Calls {
    // Indexed directly by the waiter's argument with no bounds check, so arguments must stay below
    // 64; the largest race below uses 0 to 47.
    std::atomic<int> count[64];
    std::atomic<u32> last_value{0}, last_version{0}, last_waiter{0};
    std::atomic<int> hooks{0};
    u32 hook_pool = 0, hook_element = 0;
};
// The stubs are plain functions without a context pointer, so they reach the running test's
// counters through this global, which SetUp points at the current fixture.
Calls* g_calls;

uint64_t count_call(u32 arg, u32 waiter, u32 value, u32 version, u32) {
    g_calls->count[arg]++;
    g_calls->last_waiter = waiter;
    g_calls->last_value = value;
    g_calls->last_version = version;
    return 0;
}

// A callback that also reads the waiter it is given, as the continuation callbacks do.
std::atomic<int> g_foreign_waiters{0};
uint64_t reading_call(u32 arg, u32 waiter, u32, u32, u32) {
    g_calls->count[arg]++;
    if (ref<JobWaiter>(waiter).argument != arg) g_foreign_waiters++;
    return 0;
}

// Exhaustion hook: gives one element back when it has one to give.
uint64_t hook_fn(u32 arg, u32, u32, u32, u32) {
    g_calls->hooks++;
    // The element is cleared once it has been given back, so a further call finds nothing to give
    // and the pool has to grow instead.
    if (g_calls->hook_element) {
        f_003a9dec(g_calls->hook_pool, g_calls->hook_element, 0, 0, gsp());
        g_calls->hook_element = 0;
    }
    return 0;
}

class LockFreePool : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_loaded(); }
    void SetUp() override {
        g_calls = &calls;
        alloc.bind();
        cb = make_stub("waiter_callback", count_call);
        hook = make_stub("pool_hook", hook_fn);
    }

    // `initial` and `growth` are chunk sizes in bytes, not element counts: 4096 bytes of 88-byte
    // elements give 46. With an `initial` of 0 no chunk exists until the first take(). The
    // parameter `hook_fn` hides the host function of that name; callers pass the guest address
    // kept in `hook`.
    u32 create(u32 initial, u32 growth, u32 size, u32 align, u32 link, u32 hook_fn = 0) {
        pools.emplace_back(new Guest<JobPool>);
        u32 p = pools.back()->addr();
        StackArgs st(gsp(), {size, align, link, hook_fn, 0});
        f_003a9d50(p, alloc.addr(), initial, growth, st.sp);
        return p;
    }
    u32 take(u32 pool) { return lo32(f_003a9c40(pool, 0, 0, 0, gsp())); }
    void give(u32 pool, u32 e) { f_003a9dec(pool, e, 0, 0, gsp()); }
    // Walks the links without any synchronisation, so the result means something only while no
    // other thread uses the pool.
    static int free_count(u32 pool) {
        const JobPool& p = ref<JobPool>(pool);
        int n = 0;
        for (u32 e = p.free_list.ptr; e; e = ref<u32>(e + p.link_offset)) n++;
        return n;
    }
    // The waiter is host-made even when `pool` is set: firing then pushes it onto that pool's free
    // list although it was never taken from there.
    u32 waiter(u32 arg, u32 pool = 0) {
        waiters.emplace_back(new Guest<JobWaiter>);
        JobWaiter& w = **waiters.back();
        w.callback = cb;
        w.argument = arg;
        w.pool = pool;
        return waiters.back()->addr();
    }

    Calls calls;
    HostAllocator alloc;
    u32 cb = 0, hook = 0;
    // Held by pointer so that guest addresses already handed out stay valid when the vector grows.
    std::vector<std::unique_ptr<Guest<JobPool>>> pools;
    std::vector<std::unique_ptr<Guest<JobWaiter>>> waiters;
};

TEST_F(LockFreePool, GrowsInChunksAndHandsOutTheLastElementFirst) {
    u32 p = create(4096, 16384, 88, 128, 40);
    const JobPool& pool = ref<JobPool>(p);
    EXPECT_EQ(free_count(p), 46);
    const u32 first = pool.block_list.ptr + CHUNK_HEADER;
    EXPECT_EQ(first % 128, 0u);
    EXPECT_EQ(ref<u32>(pool.block_list.ptr), first - 128) << "the header names the block's start";
    // The chunk's 46 elements are indexed 0 to 45 and the free list starts at the last one, so the
    // first take answers index 45.
    EXPECT_EQ(take(p), first + 45 * 88);
    for (int i = 0; i < 45; i++) take(p);
    EXPECT_EQ(free_count(p), 0);
    const int before = alloc.allocations;
    u32 e = take(p);
    EXPECT_EQ(alloc.allocations, before + 1);
    EXPECT_EQ(free_count(p), 185) << "186 added, one handed out";
    const u32 first2 = pool.block_list.ptr + CHUNK_HEADER;
    EXPECT_EQ(e, first2 + 185 * 88);
    EXPECT_EQ(pool.in_use, 47);
    EXPECT_EQ(pool.high_water, 47);
    give(p, e);
    EXPECT_EQ(pool.in_use, 46);
    EXPECT_EQ(pool.high_water, 47);
    // 46 elements are still taken at this point; tearing the pool down returns the chunks
    // regardless of them.
    f_003a9acc(p, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, 0) << "every chunk went back to the allocator";
}

TEST_F(LockFreePool, AReusedElementKeepsItsContentsButNotItsLink) {
    u32 p = create(1024, 1024, 64, 16, 8);
    u32 e = take(p);
    EXPECT_EQ(ref<u32>(e), 0u) << "new chunks are zero-filled";
    std::memset(ptr<void>(e), 0x5A, 64);
    give(p, e);
    EXPECT_EQ(take(p), e);
    // The other 15 elements were still free, so giving `e` back wrote a non-zero link at offset 8
    // over the pattern; reading 0 here shows that taking an element clears its link.
    EXPECT_EQ(ref<u32>(e + 8), 0u);
    EXPECT_EQ(ref<u32>(e), 0x5A5A5A5Au);
    EXPECT_EQ(ref<u32>(e + 60), 0x5A5A5A5Au);
    f_003a9acc(p, 0, 0, 0, gsp());
}

TEST_F(LockFreePool, ExhaustionHookIsTriedOncePerAllocationBeforeGrowing) {
    // 64 bytes hold a single 64-byte element, so the second take already finds the pool empty.
    u32 p = create(64, 64, 64, 16, 0, hook);
    calls.hook_pool = p;
    u32 a = take(p);
    EXPECT_EQ(calls.hooks, 0);
    calls.hook_element = a;  // the hook can give `a` back
    const int before = alloc.allocations;
    EXPECT_EQ(take(p), a);
    EXPECT_EQ(calls.hooks, 1);
    EXPECT_EQ(alloc.allocations, before) << "the hook's element was used";
    take(p);
    EXPECT_EQ(calls.hooks, 2) << "a fruitless hook is not asked again before growing";
    EXPECT_EQ(alloc.allocations, before + 1);
    f_003a9acc(p, 0, 0, 0, gsp());
}

TEST_F(LockFreePool, AllocationFailureIsReportedNotWritten) {
    u32 p = create(0, 256, 64, 16, 0);
    // Setting the limit to the current count makes the next allocation fail; -1 below lifts it,
    // and the same pool then works again.
    alloc.fail_after = alloc.allocations.load();
    EXPECT_EQ(take(p), 0u);
    EXPECT_EQ(ref<JobPool>(p).block_list.ptr, 0u);
    alloc.fail_after = -1;
    EXPECT_NE(take(p), 0u);
    f_003a9acc(p, 0, 0, 0, gsp());
}

// Threads take and give elements back: no element is ever held by two threads at once and the
// counts balance.
TEST_F(LockFreePool, EveryElementIsHeldByOneThreadAtATime) {
    // Sixteen elements cover the twelve that four threads can hold together, so the threads
    // compete for the elements of one chunk.
    u32 p = create(64 * 16, 64 * 16, 64, 64, 0);
    constexpr int kThreads = 4, kRounds = 3000;
    std::atomic<int> doubles{0};
    std::vector<std::function<void()>> fns;
    for (int t = 0; t < kThreads; t++)
        fns.push_back([&, p] {
            u32 held[3];
            for (int k = 0; k < kRounds; k++) {
                for (u32& e : held) {
                    e = lo32(f_003a9c40(p, 0, 0, 0, gsp()));
                    // The word at offset 4 is an ownership mark, clear of the link at offset 0 and
                    // zero in a new chunk. Swapping in 1 and getting back anything but 0 means
                    // another thread still holds the element.
                    if (__atomic_exchange_n(ptr<u32>(e + 4), 1u, __ATOMIC_SEQ_CST) != 0) doubles++;
                }
                for (u32 e : held) {
                    // The mark must be cleared before the element is given back, because another
                    // thread may take it at once and would count a false double.
                    __atomic_store_n(ptr<u32>(e + 4), 0u, __ATOMIC_SEQ_CST);
                    f_003a9dec(p, e, 0, 0, gsp());
                }
            }
        });
    run_bounded(fns);
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(ref<JobPool>(p).in_use, 0);
    EXPECT_LE(ref<JobPool>(p).high_water, kThreads * 3);
    std::set<u32> distinct;
    for (u32 e = ref<JobPool>(p).free_list.ptr; e; e = ref<u32>(e)) EXPECT_TRUE(distinct.insert(e).second);
    f_003a9acc(p, 0, 0, 0, gsp());
}

TEST_F(LockFreePool, FireAllRunsEveryWaiterOnceInListOrder) {
    Guest<TaggedHead> list;
    u32 pool = create(0, 64 * 4, 64, 16, 0);
    u32 a = waiter(1), b = waiter(2, pool);
    f_003a7668(list.addr(), a, 0, 0, gsp());
    f_003a7668(list.addr(), b, 0, 0, gsp());
    EXPECT_EQ(list->ptr, b);
    EXPECT_EQ(list->tag, 0u) << "a push keeps the tag";
    // Firing detaches the whole list and advances the tag, which lets a later attach tell that it
    // came too late.
    f_003a76f0(list.addr(), 7, 0, 0, gsp());
    EXPECT_EQ(list->ptr, 0u);
    EXPECT_EQ(list->tag, 1u);
    EXPECT_EQ(calls.count[1], 1);
    EXPECT_EQ(calls.count[2], 1);
    EXPECT_EQ(calls.last_waiter, a) << "b first, then a";
    EXPECT_EQ(calls.last_value, 7u);
    EXPECT_EQ(calls.last_version, 2u);
    EXPECT_EQ(ref<JobWaiter>(a).version, 2u);
    EXPECT_EQ(ref<JobWaiter>(a).callback, 0u);
    EXPECT_EQ(ref<JobPool>(pool).free_list.ptr, b) << "b went back to its pool";
    f_003a76f0(list.addr(), 7, 0, 0, gsp());
    EXPECT_EQ(calls.count[1], 1) << "a fired list is empty";
    f_003a9acc(pool, 0, 0, 0, gsp());
}

TEST_F(LockFreePool, AttachWithGeneration) {
    Guest<TaggedHead> list;
    *list = {0, 5};
    u32 late = waiter(3);
    // Generation 4 is behind the list's tag 5, so the waiter is not linked and its callback gets
    // the value passed here, 9.
    f_003a7750(list.addr(), late, 4, 9, gsp());
    EXPECT_EQ(calls.count[3], 1) << "the awaited thing already happened: runs at once";
    EXPECT_EQ(calls.last_value, 9u);
    EXPECT_EQ(list->ptr, 0u);

    u32 queued = waiter(4);
    // Generation 5 equals the tag, so nothing has fired since it was read and the waiter is queued
    // until the firing below.
    f_003a7750(list.addr(), queued, 5, 9, gsp());
    EXPECT_EQ(calls.count[4], 0);
    EXPECT_EQ(list->ptr, queued);
    f_003a76f0(list.addr(), 1, 0, 0, gsp());
    EXPECT_EQ(calls.count[4], 1);
}

TEST_F(LockFreePool, AClaimedWaiterRunsNoSecondTimeButReturnsToItsPool) {
    Guest<TaggedHead> list;
    u32 pool = create(0, 64 * 4, 64, 16, 0);
    u32 w = waiter(5, pool);
    f_003a7668(list.addr(), w, 0, 0, gsp());
    ref<JobWaiter>(w).version |= 1;  // claimed by an attaching side that ran it
    f_003a76f0(list.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(calls.count[5], 0);
    // The claim made the version odd. Firing leaves it at 2, the same as for a waiter whose
    // callback it ran, so the element goes back without the claim bit.
    EXPECT_EQ(ref<JobWaiter>(w).version, 2u);
    EXPECT_EQ(ref<JobPool>(pool).free_list.ptr, w);
    f_003a9acc(pool, 0, 0, 0, gsp());
}

// Attachers race a firing thread: each waiter runs exactly once, on one side or the other.
TEST_F(LockFreePool, AttachRacingFireRunsEachWaiterExactlyOnce) {
    static Guest<TaggedHead> list;
    *list = {0, 0};
    constexpr int kWaiters = 48, kAttachers = 3;
    std::vector<u32> ws;
    for (int i = 0; i < kWaiters; i++) ws.push_back(waiter(u32(i)));
    std::atomic<bool> done{false};
    std::vector<std::function<void()>> fns;
    for (int t = 0; t < kAttachers; t++)
        fns.push_back([&, t] {
            // Each attacher steps by 3 from its own index, so the 48 waiters are split without
            // overlap: 0, 3, 6 and on for the first, 1, 4, 7 and on for the second.
            for (int i = t; i < kWaiters; i += kAttachers) {
                // The high half of the 64-bit head is the tag. It is read before attaching, so a
                // firing in between makes it stale and the attach runs the waiter instead of
                // leaving it queued.
                u32 gen = f_00294280(list.addr(), 0, 0, 0, 0) >> 32;
                if (i % 5 == 0) std::this_thread::yield();
                f_003a7750(list.addr(), ws[i], gen, 0, gsp());
            }
        });
    std::thread firer([&] {
        while (!done) {
            f_003a76f0(list.addr(), 0, 0, 0, gsp());
            std::this_thread::yield();
        }
    });
    run_bounded(fns);
    done = true;
    firer.join();
    // The firer's last pass may have come before the last attach, so one more firing collects
    // whatever is still queued.
    f_003a76f0(list.addr(), 0, 0, 0, gsp());
    for (int i = 0; i < kWaiters; i++) EXPECT_EQ(calls.count[i], 1) << "waiter " << i;
}

// Attachers take pooled waiters and race a thread that fires them back into the pool, where the
// other attacher may take them at once. An attacher that claims a waiter runs the callback and
// argument the waiter had when it was attached, and hands the callback a waiter with those
// contents, even when the firing has already cleared the waiter and handed it to someone else:
// every attach runs its own callback exactly once.
TEST_F(LockFreePool, AClaimRunsTheAttachersCallbackEvenWhenTheWaiterIsRecycled) {
    static Guest<TaggedHead> list;
    *list = {0, 0};
    const u32 pool = create(64 * 8, 64 * 8, 64, 16, 0);
    const u32 reading = make_stub("reading_callback", reading_call);
    g_foreign_waiters = 0;
    constexpr int kAttachers = 2;
    std::atomic<int> attached[kAttachers] = {};
    std::atomic<bool> done{false};
    std::vector<std::function<void()>> fns;
    for (int t = 0; t < kAttachers; t++)
        fns.push_back([&, t] {
            for (auto t0 = Clock::now(); ms_since(t0) < 500;) {
                const u32 w = take(pool);
                // The fields are set before the attach: from then on the waiter may be fired and
                // recycled by another thread, so nothing here may touch `w` afterwards.
                ref<JobWaiter>(w).callback = reading;
                ref<JobWaiter>(w).argument = u32(t);
                ref<JobWaiter>(w).pool = pool;
                const u32 gen = f_00294280(list.addr(), 0, 0, 0, 0) >> 32;
                f_003a7750(list.addr(), w, gen, 0, gsp());
                attached[t]++;
            }
        });
    std::thread firer([&] {
        while (!done) f_003a76f0(list.addr(), 0, 0, 0, gsp());
    });
    run_bounded(fns);
    done = true;
    firer.join();
    f_003a76f0(list.addr(), 0, 0, 0, gsp());
    for (int t = 0; t < kAttachers; t++) EXPECT_EQ(calls.count[t], attached[t]) << "attacher " << t;
    EXPECT_EQ(g_foreign_waiters, 0);
    f_003a9acc(pool, 0, 0, 0, gsp());
}

TEST_F(LockFreePool, EventFiresItsWaitersOnce) {
    Guest<JobEvent> e;
    f_003a9908(e.addr(), 0, 0, 0, gsp());
    u32 a = waiter(1);
    vcall(e.addr(), 0, a, 0, 0, gsp());
    EXPECT_EQ(calls.count[1], 0);
    f_003a9980(e.addr(), 0, 0, 0, gsp());
    f_003a9980(e.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(calls.count[1], 1);
    EXPECT_EQ(calls.last_value, 1u);
    u32 b = waiter(2);
    vcall(e.addr(), 0, b, 0, 0, gsp());
    EXPECT_EQ(calls.count[2], 1) << "attaching to a signalled event fires at once";
    f_003a9938(e.addr(), 0, 0, 0, gsp());
    u32 c = waiter(3);
    vcall(e.addr(), 0, c, 0, 0, gsp());
    EXPECT_EQ(calls.count[3], 0) << "reset";
}

TEST_F(LockFreePool, CountdownFiresAtZero) {
    Guest<JobCountdown> c;
    f_003a99a0(c.addr(), 0, 0, 0, gsp());
    vcall(c.addr(), 0, waiter(1), 0, 0, gsp());
    EXPECT_EQ(calls.count[1], 1) << "already at zero";
    // The second argument picks the direction: 1 counts up, 0 counts down. Two up and one down
    // leave 1, which fires nothing; the second down reaches 0 and runs both queued waiters.
    f_003a9a00(c.addr(), 1, 0, 0, gsp());
    f_003a9a00(c.addr(), 1, 0, 0, gsp());
    vcall(c.addr(), 0, waiter(2), 0, 0, gsp());
    vcall(c.addr(), 0, waiter(3), 0, 0, gsp());
    f_003a9a00(c.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(calls.count[2], 0);
    f_003a9a00(c.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(calls.count[2], 1);
    EXPECT_EQ(calls.count[3], 1);
    EXPECT_EQ(c->count, 0);
}

}  // namespace
