// Lock and gate holders allocated from the default allocator, the thread owner,
// the worker call channel and the process-wide clock object.
#include <cmath>

#include "game/core/heap.h"
#include "game/core/serve_lockstep.h"
#include "guest_data.h"
#include "sync_test_util.h"

using namespace synctest;

namespace {

// The guest-callable stubs below leave their traces here. The counts and values are atomic because
// a stub may run on a guest thread while the test thread polls them. The two counters add up every
// call, while regs and destroy_regs keep the arguments of the last call alone.
struct Seen {
    std::atomic<int> runs{0};
    std::atomic<u32> self{0};
    std::atomic<u32> regs[3];
    std::atomic<int> destroyed{0};
    std::atomic<u32> destroy_regs[3];
};
// The stubs are plain functions with no fixture to refer to, so they reach the running test's
// record through this pointer, which SetUp sets before any stub can run.
Seen *g_seen;

// The address is stored before the count is raised, so a test that has seen runs reach 1 can read
// self.
uint64_t owner_run(u32 self, u32, u32, u32, u32) {
    g_seen->self = self;
    g_seen->runs++;
    return 0;
}
uint64_t callable_invoke(u32 storage, u32 arg, u32 op, u32, u32) {
    g_seen->regs[0] = storage;
    g_seen->regs[1] = arg;
    g_seen->regs[2] = op;
    g_seen->runs++;
    return 0;
}
// One stub serves both clone and destroy requests and copies nothing. Both are counted in
// destroyed, so assigning one managed callable over another adds 2. The op in destroy_regs[2]
// tells which kind came last.
uint64_t callable_manager(u32 src, u32 dst, u32 op, u32, u32) {
    g_seen->destroy_regs[0] = src;
    g_seen->destroy_regs[1] = dst;
    g_seen->destroy_regs[2] = op;
    g_seen->destroyed++;
    return 0;
}

// A worker's run: two callables posted one after the other, each waited for, then its end.
u32 g_post_pair;
uint64_t poster_run(u32 self, u32, u32, u32, u32 sp) {
    for (u32 i = 0; i < 2; i++) {
        // The holder lives on this thread's stack for a single pass, so the post must have
        // finished with it by the time it returns. Its first storage word is 0x1234, then 0x1235.
        CallbackHolder h{g_post_pair, {0x1234 + i, 0, 0}};
        f_0035863c(self, gaddr(&h), 0, 0, sp);
    }
    return 0;
}

// Puts a counting allocator in place of the default one and gives it to the thread module too, so
// that what the holders allocate shows in alloc.live.
class Holders : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_loaded(); }
    void SetUp() override {
        g_seen = &seen;
        alloc.bind();
        // The default allocator is shared by the whole process, so the old value is kept for
        // TearDown to put back.
        saved_default = g_default_allocator;
        g_default_allocator = alloc.addr();
        g_thread_module.allocator = alloc.addr();
    }
    void TearDown() override {
        // A block still live fails the test, so each test has to destroy the holders and channels
        // it creates.
        EXPECT_EQ(alloc.live, 0);
        g_default_allocator = saved_default;
        g_thread_module.allocator = 0;
    }

    Seen seen;
    HostAllocator alloc;
    u32 saved_default = 0;
};

TEST_F(Holders, LockHolderCreateLockUnlockDestroy) {
    Guest<u32> holder;
    f_00373bf0(holder.addr(), 0, 0, 0, gsp());
    ASSERT_NE(*holder, 0u);
    EXPECT_EQ(alloc.live, 1);
    const RecursiveLock &l = ref<RecursiveLock>(*holder);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.owner, 0u);
    // The same thread locks twice without blocking, which takes the recursion to 2. One unlock
    // leaves a single level for the destroying call to give up.
    f_00373be0(holder.addr(), 0, 0, 0, gsp());
    f_00373be0(holder.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(l.recursion, 2);
    f_00373bd0(holder.addr(), 0, 0, 0, gsp());
    f_00373c5c(holder.addr(), 0, 0, 0, gsp());  // the last level, then destroyed
    EXPECT_EQ(*holder, 0u);
    EXPECT_EQ(alloc.live, 0);

    // A second round on the same holder: this time the lock was never taken, and the other
    // destroying call also sets the word to 0.
    f_00373bf0(holder.addr(), 0, 0, 0, gsp());
    f_00373cb4(holder.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(*holder, 0u);
}

TEST_F(Holders, FailedAllocationLeavesTheHolderNull) {
    // With the limit set to the number of allocations made so far, the next one fails.
    alloc.fail_after = alloc.allocations.load();
    Guest<u32> holder;
    *holder = 0xDEAD;
    // The holder starts as 0xDEAD, so reading 0 afterwards proves that the failed creation wrote
    // null and did not just leave the word alone.
    f_00373bf0(holder.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(*holder, 0u);
    f_00373be0(holder.addr(), 0, 0, 0, gsp());  // does nothing
    *holder = 0xDEAD;
    f_00373df4(holder.addr(), 3, 0, 0, gsp());
    EXPECT_EQ(*holder, 0u);
}

TEST_F(Holders, GateHolderKeepsItsWordWhenDestroyed) {
    Guest<u32> holder;
    f_00373df4(holder.addr(), 3, 0, 0, gsp());
    ASSERT_NE(*holder, 0u);
    EXPECT_EQ(ref<TurnGate>(*holder).turn, 3);
    EXPECT_EQ(ref<TurnGate>(*holder).taken, 0);
    EXPECT_EQ(lo32(f_00373d30(holder.addr(), 3, 4, 0, gsp())), 1u);
    const u32 gate = *holder;
    f_00373db0(holder.addr(), 0, 0, 0, gsp());
    // A lock holder's word goes to 0 on destruction, but this one still has the address of the
    // gate that was freed. A nonzero word therefore does not show that a gate exists.
    EXPECT_EQ(*holder, gate);
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(Holders, ThreadOwnerRunsItsOperationAndJoinsOnDestruction) {
    Guest<u32[3]> vtable;
    (*vtable)[0] = make_stub("owner_run", owner_run);
    Guest<ThreadOwner> owner;
    owner->vtable = vtable.addr();
    // Starting the thread calls the run through slot 0 of the vtable, so the vtable has to be in
    // place before this call.
    f_00372b0c(owner.addr(), 0, 0, 0, gsp());
    ASSERT_NE(owner->thread, 0u);
    // The destructor resets the vtable before it joins: a derived class lets its
    // run finish first.
    ASSERT_TRUE(wait_for([&] { return seen.runs == 1; }));
    EXPECT_EQ(seen.self, owner.addr());
    f_00372ba0(owner.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(owner->vtable, gaddr(vt_thread_owner));
    // Polled and not read once, which allows the cell to be freed a little after the destructor
    // has returned.
    EXPECT_TRUE(wait_for([&] { return alloc.live == 0; })) << "the handle cell was freed";
}

// Adds a constructed channel to the fixture. Its gate and lock count as two live blocks, so every
// test here must destroy the channel itself or the base TearDown fails.
class Channel : public Holders {
protected:
    void SetUp() override {
        // The base part comes first because the channel takes its gate and lock from the allocator
        // installed there.
        Holders::SetUp();
        f_00358450(ch.addr(), fbits(16.75f), 0, 0, gsp());
        (*pair)[0] = make_stub("callable_manager", callable_manager);
        (*pair)[1] = make_stub("callable_invoke", callable_invoke);
    }
    // The gate's turn is the state of the channel: CHANNEL_POSTED while a request waits to be
    // served, CHANNEL_IDLE once it has been.
    s32 turn() { return ref<TurnGate>(ch->gate).turn; }

    Guest<WorkerCallChannel> ch;
    // Holds the manager, then the invoke function. A callback's manager field is the address of
    // this pair, with bit 0 set when the storage is plain and needs no manager.
    Guest<u32[2]> pair;
};

TEST_F(Channel, ConstructionSplitsTheInterval) {
    // 16.75 ms splits into 16 whole milliseconds and 0.75 * 1000000 = 750000 for the rest.
    EXPECT_EQ(ch->interval_ms, 16);
    EXPECT_EQ(ch->interval_frac, 750000);
    EXPECT_EQ(ch->thread, 0u);
    EXPECT_EQ(ch->pending.manager, 0u);
    EXPECT_EQ(turn(), CHANNEL_IDLE);
    EXPECT_EQ(alloc.live, 2) << "a gate and a lock";
    // Both parts are cut toward zero and keep the sign, so -2.5 gives -2 and -500000. NaN gives 0
    // for both.
    struct {
        float x;
        s32 ms, frac;
    } cases[] = {{NAN, 0, 0},
                 {3e9f, 0x7FFFFFFF, 0x7FFFFFFF},  // the fraction of an out-of-range value saturates too
                 {-3e9f, s32(0x80000000u), s32(0x80000000u)},
                 {-2.5f, -2, -500000}};
    for (auto &c : cases) {
        Guest<WorkerCallChannel> other;
        f_00358450(other.addr(), fbits(c.x), 0, 0, gsp());
        EXPECT_EQ(other->interval_ms, c.ms) << c.x;
        EXPECT_EQ(other->interval_frac, c.frac) << c.x;
        f_003584d8(other.addr(), 0, 0, 0, gsp());
    }
    f_003584d8(ch.addr(), 0, 0, 0, gsp());
}

TEST_F(Channel, ServeOnceSleepsWhenIdleAndRunsAPostedCallable) {
    auto t0 = Clock::now();
    f_00358358(ch.addr(), 5, 0, 0, gsp());
    // The idle sleep is 16.75 ms; the bound sits a little below it.
    EXPECT_GE(ms_since(t0), 15);
    EXPECT_EQ(seen.runs, 0);

    // The request is posted by hand: the callable is written first and the gate turned last, since
    // the turn is what announces it.
    ch->pending.manager = pair.addr();
    ch->pending.storage[0] = 0x1234;
    f_00373d8c(gaddr(&ch->gate), CHANNEL_POSTED, 0, 0, gsp());
    f_00358358(ch.addr(), 5, 0, 0, gsp());
    EXPECT_EQ(seen.runs, 1);
    // The callable receives the address of its storage, not the stored word, and the second
    // argument of the serve is passed on to it.
    EXPECT_EQ(seen.regs[0], gaddr(ch->pending.storage));
    EXPECT_EQ(seen.regs[1], 5u);
    EXPECT_EQ(seen.regs[2], 2u);
    EXPECT_EQ(turn(), CHANNEL_IDLE);
    f_00358358(ch.addr(), 5, 0, 0, gsp());
    EXPECT_EQ(seen.runs, 1) << "each request runs once";

    // Running the callable left it stored, so its manager is called just once, here.
    f_003584d8(ch.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(seen.destroyed, 1) << "the stored callable is destroyed with the channel";
    EXPECT_EQ(seen.destroy_regs[0], gaddr(ch->pending.storage));
    EXPECT_EQ(seen.destroy_regs[2], 2u);
    EXPECT_EQ(ch->pending.manager, 0u);
}

// In lockstep (a recorded or replayed run) one serve runs every callable the worker posts until the
// worker's end, so that the worker's course lies within one frame of the serving thread; otherwise
// a serve runs one at most.
TEST_F(Channel, InLockstepOneServeRunsTheWorkersPostsToItsEnd) {
    Guest<u32[3]> vtable;
    (*vtable)[0] = make_stub("poster_run", poster_run);
    // The worker's run is looked up through the channel's vtable, so this and g_post_pair must be
    // set before the thread starts.
    ch->vtable = vtable.addr();
    g_post_pair = pair.addr();
    f_00372b0c(ch.addr(), 0, 0, 0, gsp());
    ASSERT_NE(ch->thread, 0u);
    // The flag is process-wide, so it is up for this one serve and lowered before anything can end
    // the test.
    g_serve_lockstep = true;
    f_00358358(ch.addr(), 5, 0, 0, gsp());
    g_serve_lockstep = false;
    // Taken before the clean-up serves below, which could raise the count and let the worker
    // finish, hiding a serve that returned too early.
    const int runs = seen.runs;
    const u32 record = ref<u32>(ch->thread);
    const bool ended = record && ref<Thread>(record).state == THREAD_FINISHED;
    // What is left is served, so that the worker ends and the channel can be destroyed.
    for (int i = 0; i < 10 && seen.runs < 2; i++) f_00358358(ch.addr(), 5, 0, 0, gsp());
    EXPECT_EQ(runs, 2) << "both posts within the one serve";
    EXPECT_TRUE(ended) << "the serve returned at the worker's end";
    f_003584d8(ch.addr(), 0, 0, 0, gsp());
}

TEST_F(Channel, DestroyingAPlainCallableCallsNoManager) {
    // Bit 0 marks plain storage, so destruction clears the field without calling the manager.
    ch->pending.manager = pair.addr() | 1;
    f_0035854c(ch.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(seen.destroyed, 0);
    EXPECT_EQ(ch->pending.manager, 0u);
    EXPECT_EQ(ch->vtable, gaddr(vt_thread_owner)) << "the thread owner part is destroyed last";
}

// Assigning a callback: plain storage is copied as it is; a managed callable is cloned by its
// manager; the destination's previous managed content is destroyed after the swap.
TEST_F(Channel, AssigningACallbackClonesAndDestroysThePreviousContent) {
    Guest<CallbackHolder> dst, src;
    *src = {pair.addr() | 1, {1, 2, 3}};
    *dst = {0, {0, 0, 0}};
    // The destination was empty, so this shows the copy alone. The call returns the destination's
    // address.
    EXPECT_EQ(lo32(f_00064a40(dst.addr(), src.addr(), 0, 0, gsp())), dst.addr());
    EXPECT_EQ(dst->manager, pair.addr() | 1);
    EXPECT_EQ(dst->storage[2], 3u);
    EXPECT_EQ(seen.destroyed, 0) << "plain storage has no manager";

    *src = {pair.addr(), {7, 8, 9}};
    *dst = {pair.addr(), {4, 5, 6}};
    f_00064a40(dst.addr(), src.addr(), 0, 0, gsp());
    EXPECT_EQ(dst->manager, pair.addr());
    EXPECT_EQ(seen.destroyed, 2) << "one clone, one destroy";
    EXPECT_EQ(seen.destroy_regs[2], 2u) << "the previous content is destroyed last";
    // The previous content was swapped out before its destruction, so the manager is given some
    // other address than the destination's storage at offset 4.
    EXPECT_NE(seen.destroy_regs[0], dst.addr() + 4) << "not the new content";

    *src = {0, {0, 0, 0}};
    f_00064a40(dst.addr(), src.addr(), 0, 0, gsp());
    EXPECT_EQ(dst->manager, 0u) << "an empty source empties the destination";
    // An empty source has nothing to clone, so only the old content's destruction is added: 2 + 1
    // = 3.
    EXPECT_EQ(seen.destroyed, 3);
    // The test works on separate holders, but the channel built in SetUp still has to be given
    // back.
    f_003584d8(ch.addr(), 0, 0, 0, gsp());
}

TEST_F(Channel, SharedValueUnderTheLock) {
    f_00358400(ch.addr(), 99, 0, 0, gsp());
    EXPECT_EQ(lo32(f_00358428(ch.addr(), 0, 0, 0, gsp())), 99u);
    // Both the store and the load must have released the lock, or the count would not be back at
    // 0.
    EXPECT_EQ(ref<RecursiveLock>(ch->lock).count, 0);
    f_003584d8(ch.addr(), 0, 0, 0, gsp());
}

TEST_F(Holders, ClockIsOneStaticObject) {
    const u32 clock = lo32(f_00373780(0, 0, 0, 0, gsp()));
    EXPECT_EQ(lo32(f_00373780(0, 0, 0, 0, gsp())), clock);
    const ClockObject &c = ref<ClockObject>(clock);
    // The vtable holds guest addresses, so the function's offset is added to the guest base before
    // comparing.
    EXPECT_EQ(ref<u32>(c.vtable), g_base + guest_addr_of(f_00373028)) << "the shared-member destructor";
    EXPECT_NE(c.next, 0u) << "linked into the static-object list";
    EXPECT_EQ(c.shared_obj, 0u);
    // The control block exists even though the object pointer is null, and its words at offsets 4
    // and 8 are each 1.
    ASSERT_NE(c.shared_ctrl, 0u);
    EXPECT_EQ(ref<u32>(c.shared_ctrl + 4), 1u);
    EXPECT_EQ(ref<u32>(c.shared_ctrl + 8), 1u);
    EXPECT_EQ(ref<u16>(c.shared_ctrl + 12), 0x0010);
}

}  // namespace
