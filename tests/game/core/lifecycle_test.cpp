// The application lifecycle hub: attach and the created event, application events by state,
// the transitions and their notifications on the bus and to the hub's listeners.
#include <gtest/gtest.h>

#include "kernel_test_util.h"

using ktest::FakeObject;

namespace {

// Runs a hub on a real bus, with fakes for the platform, the watcher and the listeners. An
// application event sent on the bus reaches the attached hub, which changes state, calls its
// listeners' slots and announces framework events that the watcher records. The states seen are 0
// before creation, 5 resumed, 4 paused or started, 3 stopped, 2 while an end is asked for and 1
// ended.
class KernelLifecycleHub : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        ktest::clear_calls();
        f_0028950c(b(), alloc.addr(), 0, 0, sp());
        // The hub gets its bus by asking the platform's slot 9, so this answer must be in place
        // before attach.
        platform.answers[9] = b();
        f_00287a94(h(), 0, 0, 0, sp());
        // The id -1 subscribes the watcher to whatever is sent; it takes one entry in the bus's
        // map, which the element counts below include.
        vcall(b(), BUS_SLOT_SUBSCRIBE, watcher.addr(), u32(-1), 0, StackArgs(sp(), {0}).sp);
    }
    void TearDown() override {
        // The hub goes first because an attached hub holds the bus's address and has subscriptions
        // on it.
        f_002881c4(h(), 0, 0, 0, sp());
        f_00289dcc(b(), 0, 0, 0, sp());
    }
    static u32 sp() { return ktest::gsp(); }
    u32 b() { return gaddr(&bus); }
    u32 h() { return gaddr(&hub); }
    // The platform's allocator is the system layer's, as the hub's list starts with.
    void attach() { vcall(h(), 3, platform.addr(), lo32(f_0027e560(0, 0, 0, 0, sp())), 0, sp()); }
    void app_event(u32 id) { vcall(b(), BUS_SLOT_SEND, id, 0, 0, sp()); }
    // The member slots called on a listener, in order.
    static std::vector<u32> slots_of(FakeObject& o) {
        std::vector<u32> out;
        for (const auto& c : ktest::calls_of(o.addr())) out.push_back(c.slot);
        return out;
    }
    // The framework events the hub announced on the bus, in order.
    std::vector<u32> announced() {
        std::vector<u32> out;
        // Bit 0x100 tells framework events from application events: 262 is 0x106 and has it,
        // 0x40006 does not.
        for (const auto& c : ktest::calls_of(watcher.addr(), 2))
            if (c.a & 0x100) out.push_back(c.a);
        return out;
    }

    alignas(8) EventBus bus{};
    LifecycleHub hub{};
    FakeObject platform{"platform"}, watcher{"watcher"};
    ktest::CountingAllocator alloc;
};

TEST_F(KernelLifecycleHub, AttachSubscribesTheApplicationEventsAndRunsTheCreation) {
    FakeObject l("l");
    // Joining before attach is what lets this listener see the creation; the tests that add theirs
    // afterwards record only later transitions.
    f_002880d0(h(), l.addr(), 0, 0, sp());
    attach();
    EXPECT_EQ(hub.bus, b());
    EXPECT_EQ(hub.platform, platform.addr());
    EXPECT_EQ(bus.map.element_count, 7u) << "six application ids and the watcher's -1";
    EXPECT_EQ(slots_of(l), (std::vector<u32>{2, 3, 4})) << "created, started, resumed";
    EXPECT_EQ(hub.state, 5);
    EXPECT_EQ(announced(),
              (std::vector<u32>{LIFECYCLE_EVENT_CREATED, LIFECYCLE_EVENT_STARTED, LIFECYCLE_EVENT_RESUMED}));
    EXPECT_EQ(lo32(vcall(h(), 0, 0, 0, 0, sp())), 5u) << "slot 0 answers the state";
}

TEST_F(KernelLifecycleHub, BeforeTheCreatedEventOtherApplicationEventsAreIgnored) {
    FakeObject l("l");
    f_002880d0(h(), l.addr(), 0, 0, sp());
    // The handler is called directly, since a hub that is not attached has no subscription to
    // bring it events. It answers 1 even for the events it ignores.
    for (u32 id : {6u, 0x20006u, 0x40006u, 0x60006u, 0x80006u})
        EXPECT_EQ(lo32(f_0028796c(h(), id, 0, 0, sp())), 1u);
    EXPECT_EQ(hub.state, 0);
    EXPECT_TRUE(slots_of(l).empty());
}

TEST_F(KernelLifecycleHub, EachApplicationEventRunsItsTransitionOnce) {
    FakeObject l("l");
    attach();
    f_002880d0(h(), l.addr(), 0, 0, sp());
    app_event(0x40006);  // pause
    EXPECT_EQ(hub.state, 4);
    // A second pause finds the hub already in state 4 and calls nobody, so slot 5 appears once in
    // the list below. The doubled start works the same way.
    app_event(0x40006);
    app_event(0x60006);  // stop
    EXPECT_EQ(hub.state, 3);
    app_event(0x20006);  // start
    app_event(0x20006);
    EXPECT_EQ(hub.state, 4);
    app_event(0x80006);  // resume
    EXPECT_EQ(hub.state, 5);
    EXPECT_EQ(slots_of(l), (std::vector<u32>{5, 6, 3, 4}));
}

TEST_F(KernelLifecycleHub, EndingFromResumedPausesStopsAndEnds) {
    FakeObject l("l");
    attach();
    f_002880d0(h(), l.addr(), 0, 0, sp());
    ktest::clear_calls();
    app_event(6);
    EXPECT_EQ(slots_of(l), (std::vector<u32>{5, 6, 7}));
    EXPECT_EQ(hub.state, 1);
    EXPECT_EQ(announced().back(), 262u);
    app_event(0x80006);
    EXPECT_EQ(hub.state, 1) << "an ended hub handles nothing";
    EXPECT_EQ(slots_of(l).size(), 3u);
}

TEST_F(KernelLifecycleHub, AListenerThatEndsTheHubEndsTheTransition) {
    FakeObject l("l");
    l.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        // With the state changed inside the pause call, the hub must look at it again before going
        // on: slots 6 and 7 are skipped, yet it still finishes in state 1.
        if (slot == 5) hub.state = 2;  // the application asks to end while pausing
        return 0;
    };
    attach();
    f_002880d0(h(), l.addr(), 0, 0, sp());
    ktest::clear_calls();
    app_event(6);
    EXPECT_EQ(slots_of(l), (std::vector<u32>{5}));
    EXPECT_EQ(hub.state, 1);
}

TEST_F(KernelLifecycleHub, ListenersMayLeaveDuringANotification) {
    FakeObject a("a"), c("c");
    a.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        // Leaving in the middle of the walk must not shift c out of its reach. The gap is closed
        // by the time the event returns, leaving one entry and the removed mark at 0.
        if (slot == 5) f_00287908(h(), a.addr(), 0, 0, sp());
        return 0;
    };
    attach();
    f_002880d0(h(), a.addr(), 0, 0, sp());
    f_002880d0(h(), c.addr(), 0, 0, sp());
    app_event(0x40006);
    EXPECT_EQ(slots_of(a), (std::vector<u32>{5}));
    EXPECT_EQ(slots_of(c), (std::vector<u32>{5}));
    EXPECT_EQ((hub.listeners.end - hub.listeners.begin) / 4, 1u);
    EXPECT_EQ(hub.listeners.removed, 0);
}

TEST_F(KernelLifecycleHub, DetachStopsTheApplicationEvents) {
    attach();
    vcall(h(), 4, 0, 0, 0, sp());
    EXPECT_EQ(bus.map.element_count, 1u) << "only the watcher is left";
    app_event(0x40006);
    EXPECT_EQ(hub.state, 5);
}

namespace {
std::vector<u32> g_member_calls;
// Stands in for a non-virtual member function and records the object address it was called on.
uint64_t plain_member(u32 self, u32, u32, u32, u32) {
    g_member_calls.push_back(self);
    return 0;
}
}  // namespace

TEST_F(KernelLifecycleHub, NotifyCallsPlainMemberPointersWithTheAdjustment) {
    FakeObject l("l");
    attach();
    f_002880d0(h(), l.addr(), 0, 0, sp());
    g_member_calls.clear();
    // The adjustment word holds twice the byte offset, with its low bit marking virtual members,
    // as in the ARM C++ ABI. So 8 means a plain function called on the listener's address plus 4.
    f_00287b9c(h(), 0x1106, ktest::stub_of("test_plain_member", plain_member), 8, sp());
    EXPECT_EQ(g_member_calls, (std::vector<u32>{l.addr() + 4}));
    EXPECT_EQ(announced().back(), 0x1106u);
    f_00287b9c(h(), 0x1106, 0, 0, sp());  // a null plain member calls nothing
    EXPECT_EQ(g_member_calls.size(), 1u);
}

}  // namespace
