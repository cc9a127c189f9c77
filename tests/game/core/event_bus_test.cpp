// The event bus: delivery order and priorities, send against post and run, re-entrant posting,
// removal during delivery, held listeners and events, clearing, threads.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "game/system/platform/platform_events.h"
#include "kernel_test_util.h"

using ktest::FakeObject;

namespace {

// Calls of function listeners: (id, event, context).
std::vector<std::array<u32, 3>> g_fn_calls;
// Records only the first three arguments, so a test can compare a whole sequence of hold, call and
// release calls with one list.
uint64_t function_listener(u32 id, u32 event, u32 context, u32, u32) {
    g_fn_calls.push_back({id, event, context});
    return 0;
}

// Each test gets a bus of its own, built on a counting allocator and torn down again afterwards,
// so that blocks left behind are charged to the test that left them.
class KernelEventBus : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        ktest::clear_calls();
        g_fn_calls.clear();
        f_0028950c(b(), alloc.addr(), 0, 0, sp());
    }
    void TearDown() override {
        // The bus has to be destroyed before the count is read, since subscriptions a test left
        // behind still own blocks. The FakeObjects local to the test body are already gone here,
        // so a test that subscribes with a hold drops that listener itself before it ends.
        f_00289dcc(b(), 0, 0, 0, sp());
        EXPECT_EQ(alloc.live.load(), 0) << "blocks left after destruction";
    }

    static u32 sp() { return ktest::gsp(); }
    u32 b() { return gaddr(&bus); }
    // Id -1 subscribes to every event. A nonzero hold asks the bus to keep a reference on the
    // listener. The priority is the fifth argument and so goes on the stack; the StackArgs
    // temporary lives until the call has returned.
    void subscribe(FakeObject& o, s32 id, s32 priority = 0, u32 hold = 0) {
        vcall(b(), BUS_SLOT_SUBSCRIBE, o.addr(), u32(id), hold, StackArgs(sp(), {u32(priority)}).sp);
    }
    // Answers 1 when an entry was removed and 0 when none matched. With the default priority the
    // first entry of this listener under the id is taken.
    u32 unsubscribe(u32 listener, s32 id, s32 priority = BUS_ANY_PRIORITY) {
        return lo32(vcall(b(), BUS_SLOT_UNSUBSCRIBE, listener, u32(id), u32(priority), sp()));
    }
    void send(s32 id, u32 event = 0) { vcall(b(), BUS_SLOT_SEND, u32(id), event, 0, sp()); }
    // Only queues the event; run() delivers it. With a target of 0 it goes to the subscribers of
    // the id, otherwise to the target alone.
    void post(s32 id, u32 event = 0, s32 priority = 0, u32 target = 0) {
        vcall(b(), BUS_SLOT_POST, u32(id), event, u32(priority), StackArgs(sp(), {target}).sp);
    }
    u32 run() { return lo32(vcall(b(), BUS_SLOT_RUN, 0, 0, 0, sp())); }
    // Options are numbered from 1, so option n is kept in bus.options[n - 1].
    void set_option(u32 n, u32 v) { f_00288974(b(), n, v, 0, sp()); }

    // The objects whose handler (slot 2) ran, in order.
    static std::vector<u32> delivered_to() {
        std::vector<u32> out;
        // Held listeners also record slot 3 (reference taken) and slot 4 (reference released); the
        // filter leaves the deliveries alone.
        for (const ktest::Call& c : ktest::calls())
            if (c.slot == 2) out.push_back(c.obj);
        return out;
    }
    static std::vector<u32> delivered_ids(u32 obj) {
        std::vector<u32> out;
        for (const ktest::Call& c : ktest::calls_of(obj, 2)) out.push_back(c.a);
        return out;
    }

    // Members are destroyed in reverse order, so alloc goes before bus. That is why TearDown
    // destroys the bus explicitly, while its allocator still exists.
    alignas(8) EventBus bus{};
    ktest::CountingAllocator alloc;
};

TEST_F(KernelEventBus, SubscribersOfEveryEventComeFirstAndEveryEventIsDeliveredOnce) {
    FakeObject any("any"), five("five");
    // The listener of id 5 is subscribed first, so the order seen below cannot come from the order
    // of subscription.
    subscribe(five, 5);
    subscribe(any, -1);
    send(5);
    EXPECT_EQ(delivered_to(), (std::vector<u32>{any.addr(), five.addr()}));
    ktest::clear_calls();
    // Id -1 is itself the key of the subscribers to everything. They must be called once, not once
    // as general subscribers and again as subscribers of the sent id.
    send(-1);
    EXPECT_EQ(delivered_to(), (std::vector<u32>{any.addr()}));
}

TEST_F(KernelEventBus, HigherPriorityFirstAndTheNewestFirstAmongEquals) {
    FakeObject p5("p5"), p9a("p9a"), p9b("p9b");
    subscribe(p5, 1, 5);
    subscribe(p9a, 1, 9);
    subscribe(p9b, 1, 9);
    send(1);
    EXPECT_EQ(delivered_to(), (std::vector<u32>{p9b.addr(), p9a.addr(), p5.addr()}));
}

TEST_F(KernelEventBus, QueuedEventsRunByPriorityFirstInFirstOutAmongEquals) {
    FakeObject s("s");
    subscribe(s, -1);
    // Events 2 and 3 share priority 3 and keep their posting order, then come 4 (priority 2) and 1
    // (priority 1). Subscribers of equal priority go the other way, newest first.
    post(1, 0, 1);
    post(2, 0, 3);
    post(3, 0, 3);
    post(4, 0, 2);
    EXPECT_TRUE(delivered_to().empty()) << "posting delivers nothing";
    EXPECT_EQ(run(), 4u);
    EXPECT_EQ(delivered_ids(s.addr()), (std::vector<u32>{2, 3, 4, 1}));
    EXPECT_EQ(bus.processed, 4u);
    EXPECT_EQ(run(), 0u);
}

TEST_F(KernelEventBus, EventsPostedDuringARunWaitForTheNextRunUnlessDraining) {
    FakeObject s("s");
    // Handling event 1 posts event 2. The test on the id stops event 2 from posting again, which
    // would keep a draining run going without end.
    s.hook = [&](u32 slot, u32 id, u32, u32, u32) -> u64 {
        if (slot == 2 && id == 1) post(2);
        return 0;
    };
    subscribe(s, -1);
    EXPECT_EQ(bus.options[BUS_OPT_DRAIN - 1], 1) << "every option starts on";
    set_option(BUS_OPT_DRAIN, 0);
    post(1);
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(delivered_ids(s.addr()), (std::vector<u32>{1}));
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(delivered_ids(s.addr()), (std::vector<u32>{1, 2}));

    ktest::clear_calls();
    set_option(BUS_OPT_DRAIN, 1);
    post(1);
    // The same post as before, but the draining run also takes event 2, posted while it was under
    // way, so it counts two.
    EXPECT_EQ(run(), 2u);
    EXPECT_EQ(delivered_ids(s.addr()), (std::vector<u32>{1, 2}));
}

TEST_F(KernelEventBus, APostedEventGoesToItsTargetAloneOrToTheSubscribers) {
    FakeObject subscriber("subscriber"), target("target"), event("event");
    subscribe(subscriber, 7);
    // Three ways to post id 7: to an object, to a function with a context word (0xC0), and to the
    // subscribers. One run handles them all.
    post(7, 0, 0, target.addr());
    vcall(b(), BUS_SLOT_FORWARDED, 7, event.addr(), 0,
          StackArgs(sp(), {ktest::stub_of("test_fn_listener", function_listener), 0xC0}).sp);
    post(7);
    EXPECT_EQ(run(), 3u);
    EXPECT_EQ(delivered_ids(target.addr()), (std::vector<u32>{7}));
    EXPECT_EQ(delivered_ids(subscriber.addr()), (std::vector<u32>{7})) << "only the event without a target";
    // The function target is held (1, 0, context), called, and released (2, 0, context).
    using Fn = std::array<u32, 3>;
    EXPECT_EQ(g_fn_calls, (std::vector<Fn>{Fn{1, 0, 0xC0}, Fn{7, event.addr(), 0xC0}, Fn{2, 0, 0xC0}}));
}

TEST_F(KernelEventBus, UnsubscribeMatchesListenerAndPriorityAndEmptiesTheMap) {
    FakeObject l("l");
    // The same listener is entered twice under one id. Entries are kept by descending priority, so
    // the unsubscribe without a priority removes the one at 2, and the one at 1 is still there for
    // the last removal.
    subscribe(l, 3, 1);
    subscribe(l, 3, 2);
    EXPECT_EQ(unsubscribe(l.addr(), 3, 7), 0u) << "no entry at priority 7";
    EXPECT_EQ(unsubscribe(l.addr(), 3), 1u) << "the first entry, whatever its priority";
    send(3);
    EXPECT_EQ(delivered_to().size(), 1u);
    EXPECT_EQ(bus.map.element_count, 1u);
    EXPECT_EQ(unsubscribe(l.addr(), 3, 1), 1u);
    EXPECT_EQ(bus.map.element_count, 0u) << "the last entry takes the id out of the map";
    EXPECT_EQ(unsubscribe(l.addr(), 3), 0u);
    EXPECT_EQ(unsubscribe(0, 3), 0u);
}

TEST_F(KernelEventBus, FortySubscribersOfOneIdAreAllCalled) {
    // The bus keeps the listeners' addresses, so they are allocated singly; objects stored
    // directly in the vector would move when it grows.
    std::vector<std::unique_ptr<FakeObject>> many;
    for (int i = 0; i < 40; i++) {
        many.push_back(std::make_unique<FakeObject>("many"));
        subscribe(*many.back(), 9, i);
    }
    send(9);
    auto order = delivered_to();
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 40; i++) EXPECT_EQ(order[i], many[39 - i]->addr()) << "descending priority";
}

TEST_F(KernelEventBus, RemovingAListenerDuringDeliveryKeepsTheCopyBeingDelivered) {
    FakeObject a("a"), c("c");
    // Listener a has the higher priority and runs first, removing c while c is still waiting for
    // the same event. The first send still reaches c; the second shows that the removal did take
    // effect.
    a.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == 2) unsubscribe(c.addr(), 4);
        return 0;
    };
    subscribe(a, 4, 2);
    subscribe(c, 4, 1);
    send(4);
    EXPECT_EQ(delivered_to(), (std::vector<u32>{a.addr(), c.addr()}));
    ktest::clear_calls();
    send(4);
    EXPECT_EQ(delivered_to(), (std::vector<u32>{a.addr()}));
}

TEST_F(KernelEventBus, NoSubscriberIsCalledUnderABusLock) {
    FakeObject s("s");
    int checked = 0;
    s.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        // Deliveries (slot 2) and releases (slot 4); taking a reference (slot 3) happens while the
        // record is copied, so that the listener cannot go away before it is called.
        if (slot != 2 && slot != 4) return 0;
        EXPECT_EQ(bus.sub_lock.count, 0) << "slot " << slot;
        EXPECT_EQ(bus.queue_lock.count, 0) << "slot " << slot;
        // Another thread must be able to post and subscribe meanwhile.
        auto other = std::async(std::launch::async, [&] {
            // Guest calls need a stack of their own on each thread, so the stack pointer is
            // fetched here and not captured from outside.
            u32 osp = ktest::gsp();
            vcall(b(), BUS_SLOT_POST, 99, 0, 0, StackArgs(osp, {0}).sp);
            FakeObject extra("extra");
            vcall(b(), BUS_SLOT_SUBSCRIBE, extra.addr(), 98, 0, StackArgs(osp, {0}).sp);
            vcall(b(), BUS_SLOT_UNSUBSCRIBE, extra.addr(), 98, u32(BUS_ANY_PRIORITY), osp);
        });
        // If a bus lock were held by the delivering thread, the other thread would block and this
        // wait would time out. The future's destructor then still waits for that thread, so a real
        // deadlock hangs after the failure is recorded.
        EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        checked++;
        return 0;
    };
    subscribe(s, 1, 0, 1);  // held: its releases run outside the locks too
    send(1);
    post(1);
    run();
    unsubscribe(s.addr(), 1);
    // The send gives one delivery and one release, the run the same again, and the unsubscribe one
    // last release: 2 + 2 + 1 = 5.
    EXPECT_EQ(checked, 5) << "two deliveries and three releases were checked";
    vcall(b(), 3, 0, 0, 0, sp());  // clear the events the other thread posted
}

TEST_F(KernelEventBus, HeldListenersAndEventsAreCountedWhileStoredAndCalled) {
    FakeObject l("l"), event("event");
    subscribe(l, 2, 0, 1);
    // On a listener slot 3 takes a reference and slot 4 releases it; on an event slot 2 takes it
    // and slot 3 releases it.
    EXPECT_EQ(ktest::calls_of(l.addr(), 3).size(), 1u) << "a reference while subscribed";
    send(2);
    EXPECT_EQ(ktest::calls_of(l.addr(), 3).size(), 2u) << "and one while being called";
    EXPECT_EQ(ktest::calls_of(l.addr(), 4).size(), 1u);
    post(2, event.addr());
    EXPECT_EQ(ktest::calls_of(event.addr(), 2).size(), 1u) << "the queued event is held";
    run();
    EXPECT_EQ(ktest::calls_of(event.addr(), 3).size(), 1u) << "and released after delivery";
    unsubscribe(l.addr(), 2);
    // One release after the send, one after the run, and one for the subscription itself.
    EXPECT_EQ(ktest::calls_of(l.addr(), 4).size(), 3u);

    set_option(BUS_OPT_HOLDING, 0);
    ktest::clear_calls();
    subscribe(l, 2, 0, 1);
    post(2, event.addr());
    run();
    EXPECT_TRUE(ktest::calls_of(l.addr(), 3).empty());
    EXPECT_TRUE(ktest::calls_of(event.addr(), 2).empty());
}

TEST_F(KernelEventBus, CountedEventRecordsAreFreedAfterTheirRun) {
    const u32 record = lo32(vcall(alloc.addr(), ALLOC_SLOT_ALIGNED, 48, 0, 0, StackArgs(sp(), {8, 0}).sp));
    f_002807a0(record, alloc.addr(), 0, 0, sp());
    // Taken after the record is allocated but before the post, so the final count also requires
    // the run to give back whatever the post took from this allocator.
    const int before = alloc.live;
    post(5, record);
    EXPECT_EQ(ref<PlatformEvent>(record).count, 1);
    run();
    EXPECT_EQ(alloc.live, before - 1) << "the last release frees the record through its allocator";
}

TEST_F(KernelEventBus, ClearReleasesHeldListenersAndQueuedEvents) {
    FakeObject l("l"), event("event"), target("target");
    subscribe(l, 1, 0, 1);
    // A queued event owns two references, one on the event and one on its target; clearing must
    // release both, besides the one held by the subscription.
    post(1, event.addr(), 0, target.addr());
    EXPECT_EQ(lo32(vcall(b(), 3, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(ktest::calls_of(l.addr(), 4).size(), 1u);
    EXPECT_EQ(ktest::calls_of(event.addr(), 3).size(), 1u);
    EXPECT_EQ(ktest::calls_of(target.addr(), 4).size(), 1u);
    EXPECT_EQ(run(), 0u);
    send(1);
    EXPECT_TRUE(ktest::calls_of(l.addr(), 2).empty());
}

TEST_F(KernelEventBus, ManyIdsKeepTheirListenersAcrossRehashes) {
    std::vector<std::unique_ptr<FakeObject>> listeners;
    for (int id = 0; id < 100; id++) {
        listeners.push_back(std::make_unique<FakeObject>("l"));
        subscribe(*listeners.back(), id * 37);
    }
    EXPECT_GE(bus.map.bucket_count, 100u);
    for (int id = 0; id < 100; id++) {
        ktest::clear_calls();
        send(id * 37);
        EXPECT_EQ(delivered_to(), (std::vector<u32>{listeners[id]->addr()})) << id;
    }
}

TEST_F(KernelEventBus, TimedRunsNeedTheirOption) {
    FakeObject s("s");
    subscribe(s, -1);
    post(1);
    post(2);
    set_option(BUS_OPT_TIMED, 0);
    // The refused calls must leave the queue alone: both events are still there for the last call,
    // which counts two.
    EXPECT_EQ(lo32(f_00289424(b(), 0, 10, 1000, sp())), 0u);
    set_option(BUS_OPT_TIMED, 1);
    EXPECT_EQ(lo32(f_00289424(b(), 0, 0, 1000, sp())), 0u) << "no runs allowed";
    EXPECT_EQ(lo32(f_00289424(b(), 0, 10, 1000, sp())), 2u);
}

TEST_F(KernelEventBus, OptionsAndLockAll) {
    EXPECT_EQ(lo32(f_00288914(b(), 3, 0, 0, sp())), 1u);
    f_00288974(b(), 3, 5, 0, sp());
    EXPECT_EQ(bus.options[2], 1) << "stored as a flag";
    f_00288974(b(), 3, 0, 0, sp());
    EXPECT_EQ(lo32(f_00288914(b(), 3, 0, 0, sp())), 0u);
    // Options start on, so a 0 for a number that was not set here means that there is no such
    // option.
    EXPECT_EQ(lo32(f_00288914(b(), 7, 0, 0, sp())), 0u);

    // An argument of 1 takes both locks and 0 gives them back. With the locking option off the
    // call answers 0 and takes neither.
    EXPECT_EQ(lo32(f_00288ae8(b(), 1, 0, 0, sp())), 1u);
    EXPECT_GT(bus.sub_lock.count, 0);
    EXPECT_GT(bus.queue_lock.count, 0);
    f_00288ae8(b(), 0, 0, 0, sp());
    EXPECT_EQ(bus.sub_lock.count, 0);
    EXPECT_EQ(bus.queue_lock.count, 0);
    set_option(BUS_OPT_LOCKING, 0);
    EXPECT_EQ(lo32(f_00288ae8(b(), 1, 0, 0, sp())), 0u);
    EXPECT_EQ(bus.sub_lock.count, 0);
}

TEST_F(KernelEventBus, LockAllHoldsOtherThreadsOffBothLocksUntilUnlocked) {
    FakeObject l("l");
    f_00288ae8(b(), 1, 0, 0, sp());
    std::atomic<bool> subscribed{false}, posted{false};
    std::thread subscriber([&] {
        vcall(b(), BUS_SLOT_SUBSCRIBE, l.addr(), 1, 0, StackArgs(ktest::gsp(), {0}).sp);
        subscribed = true;
    });
    std::thread poster([&] {
        vcall(b(), BUS_SLOT_POST, 1, 0, 0, StackArgs(ktest::gsp(), {0}).sp);
        posted = true;
    });
    // A thread that is slow to start can only hide a missing lock, not make the test fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(subscribed) << "the subscription lock is held";
    EXPECT_FALSE(posted) << "the queue lock is held";
    // Must come before the joins, as both threads are waiting for these locks.
    f_00288ae8(b(), 0, 0, 0, sp());
    subscriber.join();
    poster.join();
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(delivered_ids(l.addr()), (std::vector<u32>{1}));
}

TEST_F(KernelEventBus, PostsFromManyThreadsAreAllDelivered) {
    FakeObject s("s");
    subscribe(s, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            u32 tsp = ktest::gsp();
            for (int i = 0; i < 200; i++)
                vcall(b(), BUS_SLOT_POST, u32(t * 1000 + i), 0, u32(i % 5), StackArgs(tsp, {0}).sp);
        });
    for (auto& t : threads) t.join();
    set_option(BUS_OPT_DRAIN, 1);
    // Four threads post 200 events each. Only the number is checked, because the threads
    // interleave freely.
    EXPECT_EQ(run(), 800u);
    EXPECT_EQ(delivered_to().size(), 800u);
}

}  // namespace
