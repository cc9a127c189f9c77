// The device information module and its orientation watcher: creation through the factory, init
// and teardown against a context double over the real event bus, raw orientation events posted
// by the native and delivered by the bus, the lifecycle notifications that switch the Java
// handler, refresh and suppress, the per-type queries and the failed allocations.
#include "game/shell/device_info_module.h"

#include <gtest/gtest.h>

#include "../core/kernel_test_util.h"
#include "game/shell/link_opener_module.h"
#include "game/shell/types.h"
#include "game/system/platform/module_manager.h"
#include "game/system/platform/platform_events.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"

using ktest::FakeObject;

namespace {

// This exported name is resolved with find_export both in post_raw and in the test of the native
// itself, so a renamed export fails both.
constexpr char kOrientationNative[] =
    "Java_com_qx_nimbus_DeviceOrientationHandlerAndroidDelegate_NativeOnOrientationChanged";

u32 sp() { return ktest::gsp(); }

// The platform's current orientation as the test's watcher class reports it.
s32 g_current = 0;
// The object comes first and the raw value second, so the number a test posts is also the number
// it finds stored and announced.
u64 convert_double(u32, u32 value, u32, u32, u32) { return ret(value); }
// Reads g_current at the time of the call, so a test can change the platform's answer between two
// resumes of the same watcher.
u64 current_double(u32, u32, u32, u32, u32) { return ret(u32(g_current)); }

// A copy of a watcher table whose conversion (and, given, current-orientation) entry are doubles.
// The platform class's conversion entry lives with the display module's source; the double answers
// the raw value unchanged as that entry does.
struct WatcherTable {
    // A watcher under test points straight at this array, so the WatcherTable has to stay in scope
    // until that watcher is destroyed.
    u32 slots[WATCHER_SLOTS];
    WatcherTable(const u32* real, bool with_current) {
        std::memcpy(slots, real, sizeof slots);
        slots[WATCHER_SLOT_CONVERT] = ktest::stub_of("test_watcher_convert", convert_double);
        // Without this double the platform's own current-orientation entry stays in place, as in
        // the tests that drive the watcher through raw events.
        if (with_current)
            slots[WATCHER_SLOT_CURRENT] = ktest::stub_of("test_watcher_current", current_double);
    }
};

// The stand-in's initialisers (the platform's event bus) and JNI_OnLoad, once per loaded image.
void start_platform() {
    // Starts at a value meant to match no load, so the first call does the work. Later fixtures on
    // the same image return early and share one bus, which is why TearDown has to unsubscribe.
    static u32 started_for = ~0u;
    if (started_for == ktest::load_generation()) return;
    testing::internal::CaptureStdout();
    for (u32 i = 0; i < n_init; i++) call_ind(init_fns[i], 0, 0, 0, 0, sp());
    call_ind(onload_addr, gaddr(g_vm_obj), 0, 0, 0, sp());
    testing::internal::GetCapturedStdout();
    started_for = ktest::load_generation();
}

// Fixture that wires the module to doubles for the context, lifecycle and allocator but to the
// real event bus. The observer is subscribed to the orientation event, so sent shows what the bus
// announced, while calls recorded on listener show what the watcher told its own list.
class DeviceInfo : public testing::Test {
protected:
    void SetUp() override {
        start_platform();
        ktest::clear_calls();
        g_current = 0;
        // The lifecycle double's answer decides how init leaves the watcher: with 5 it is switched
        // on at once, with 6 it stays off until the resume notification arrives.
        lifecycle.answers[0] = 5;
        context.hook = [this](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
            switch (slot) {
                case 4:
                    // Ten times the key tells the query types apart, and the extra 1 proves that
                    // the second argument was the address of the first record. For a key k the
                    // first record's query answers 10k + 1 and the others 10k.
                    return ret(a * 10 + (b == gaddr(&kDeviceQueryRecords[0]) ? 1 : 0));
                case 7:
                    return ret(lifecycle.addr());
                case 8:
                    return ret(0x5150);
                case 9:
                    return ret(g_platform.bus);
            }
            return 0;
        };
        observer.hook = [this](u32 slot, u32 id, u32 event, u32, u32) -> u64 {
            // The payload is copied during delivery, so the checks do not depend on the event
            // record living on. A notification without a record shows up as 0xdead instead of
            // reading through address 0.
            if (slot == 2) sent.push_back({id, event ? ref<PlatformEvent>(event).payload[0] : 0xdeadu});
            return ret(1);
        };
        // The fifth argument travels on the guest stack. The StackArgs temporary lives to the end
        // of the full expression, so its stack words stay in place for the whole call.
        vcall(g_platform.bus, BUS_SLOT_SUBSCRIBE, observer.addr(), EVENT_ORIENTATION, 0,
              StackArgs(sp(), {0}).sp);
    }
    // The observer is a member of the fixture, while the bus outlives a single test. Left
    // subscribed, the bus would keep the address of a destroyed object and call it in the next
    // test.
    void TearDown() override {
        vcall(g_platform.bus, BUS_SLOT_UNSUBSCRIBE, observer.addr(), EVENT_ORIENTATION, u32(BUS_ANY_PRIORITY),
              sp());
    }

    // Creates the module through its factory and initialises it as the registry does.
    u32 create_and_init() {
        const u32 m = lo32(f_003bf280(alloc.addr(), context.addr(), 0, 0, sp()));
        EXPECT_NE(m, 0u);
        // Slot 5 takes the first reference: the count reads 1 afterwards, and slot 6 brings it
        // back to 0.
        vcall(m, 5, 0, 0, 0, sp());
        // The Java calls are logged on standard output. Capturing around the call and appending to
        // java_log lets a test count them later with handler_calls.
        testing::internal::CaptureStdout();
        vcall(m, 2, context.addr(), descriptor.addr(), alloc.addr(), sp());
        java_log += testing::internal::GetCapturedStdout();
        return m;
    }
    // Runs deinit (slot 3), then the destructor (slot 0), then frees the block. The destructor
    // does not free the module itself, so without the last call alloc.live would stay above zero.
    void destroy(u32 m) {
        testing::internal::CaptureStdout();
        vcall(m, 3, 0, 0, 0, sp());
        java_log += testing::internal::GetCapturedStdout();
        vcall(m, 0, 0, 0, 0, sp());
        vcall(alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
    }
    // Needs a module whose init made a watcher, and the reference is good only until the module is
    // destroyed.
    static OrientationWatcher& watcher(u32 m) {
        return ref<OrientationWatcher>(ref<DeviceInfoModule>(m).watcher);
    }

    // The native posts; running the bus delivers.
    void post_raw(u32 orientation) {
        // The native takes the environment, a class word (0 here) and the orientation. It leaves
        // the event in the bus queue, so nothing reaches the watcher before deliver runs the bus.
        call_ind(find_export(kOrientationNative), gaddr(g_env_obj), 0, orientation, 0, sp());
        deliver();
    }
    void deliver() {
        testing::internal::CaptureStdout();
        vcall(g_platform.bus, BUS_SLOT_RUN, 0, 0, 0, sp());
        java_log += testing::internal::GetCapturedStdout();
    }
    // Sending differs from posting: the subscribers have been called when this returns, so a test
    // can check the watcher's state on the next line without running the bus.
    void send(u32 id) {
        testing::internal::CaptureStdout();
        vcall(g_platform.bus, BUS_SLOT_SEND, id, 0, 0, sp());
        java_log += testing::internal::GetCapturedStdout();
    }
    static u32 handler_calls(const std::string& log, const char* method) {
        // The method text is matched as a prefix. Passing the signature as well narrows the match,
        // while a bare name also counts calls with other signatures.
        const std::string needle =
            std::string("call com/qx/nimbus/DeviceOrientationHandlerAndroidDelegate.") + method;
        u32 n = 0;
        for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) n++;
        return n;
    }

    struct Sent {
        u32 id;
        u32 orientation;
    };
    ktest::CountingAllocator alloc;
    FakeObject context{"context"};
    FakeObject lifecycle{"lifecycle"};
    FakeObject descriptor{"descriptor"};
    FakeObject observer{"observer"};
    FakeObject listener{"listener"};
    std::vector<Sent> sent;
    std::string java_log;
};

TEST_F(DeviceInfo, FactoryInitAndTeardownOwnTheWatcherAndTheJavaHandler) {
    const u32 m = create_and_init();
    const auto& mod = ref<DeviceInfoModule>(m);
    EXPECT_EQ(mod.vtable, gaddr(vt_AndroidDeviceInfoModule));
    EXPECT_EQ(mod.iface, gaddr(vt_AndroidDeviceInfoModuleIface));
    EXPECT_EQ(mod.refcount, 1);
    EXPECT_EQ(mod.context, context.addr());
    EXPECT_EQ(mod.registry, 0x5150u);
    EXPECT_EQ(mod.bus, g_platform.bus);
    // Slot 4 answers the interface part, which lies 4 bytes into the module. Interface calls in
    // these tests therefore go to m + 4, and module calls to m.
    EXPECT_EQ(lo32(vcall(m, 4, 0, 0, 0, sp())), m + 4);
    ASSERT_NE(mod.watcher, 0u);
    // One live block is the module and the other is its watcher.
    EXPECT_EQ(alloc.live, 2);

    const auto& w = ref<AndroidOrientationWatcher>(mod.watcher);
    EXPECT_EQ(w.base.vtable, gaddr(vt_AndroidOrientationWatcher));
    // The watcher passes this address to its listeners as the sender, so they see the module's
    // interface and not the watcher.
    EXPECT_EQ(w.base.sender, m + 4);
    EXPECT_EQ(w.base.allocator, alloc.addr());
    EXPECT_EQ(w.base.listeners.allocator, alloc.addr());
    EXPECT_EQ(w.base.bus, g_platform.bus);
    EXPECT_NE(w.handler.obj, 0u);
    EXPECT_NE(w.update_method, 0u);
    EXPECT_NE(w.enable_method, 0u);
    // Resumed at init: the handler is asked for an update and switched on.
    EXPECT_EQ(w.base.enabled, 1);
    EXPECT_EQ(handler_calls(java_log, "RequestOrientation ()V"), 1u) << java_log;
    EXPECT_EQ(handler_calls(java_log, "SetEnabled (I)V"), 1u) << java_log;
    EXPECT_EQ(java_log.find("UNIMPLEMENTED"), std::string::npos) << java_log;

    // Cleared so that the SetEnabled counted below can come only from the teardown and not from
    // init.
    java_log.clear();
    EXPECT_EQ(lo32(vcall(m, 6, 0, 0, 0, sp())), 0u) << "release answers the new count";
    destroy(m);
    EXPECT_EQ(handler_calls(java_log, "SetEnabled (I)V"), 1u) << "deinit switches the handler off";
    EXPECT_EQ(alloc.live, 0) << "watcher and module freed";
}

TEST_F(DeviceInfo, RawOrientationEventsReachListenersOnlyWhenChanged) {
    const u32 m = create_and_init();
    WatcherTable table(vt_AndroidOrientationWatcher, false);
    // Swapped after init, so init itself ran with the real table and just the later conversions go
    // to the double. The same order is used in the other tests with a module.
    watcher(m).vtable = gaddr(table.slots);
    vcall(m + 4, DEVICE_INFO_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());
    vcall(m + 4, DEVICE_INFO_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());

    // The watcher starts at 0, so 2 is a change, the second 2 is not, and 8 is a change again:
    // three posts give two announcements.
    for (u32 value : {2u, 2u, 8u}) post_raw(value);
    ASSERT_EQ(sent.size(), 2u) << "the repeated value is not announced again";
    EXPECT_EQ(sent[0].id, EVENT_ORIENTATION);
    EXPECT_EQ(sent[0].orientation, 2u);
    EXPECT_EQ(sent[1].orientation, 8u);
    auto heard = ktest::calls_of(listener.addr(), 2);
    ASSERT_EQ(heard.size(), 2u) << "added twice, listed once";
    EXPECT_EQ(heard[0].a, m + 4);
    EXPECT_EQ(heard[0].b, 2u);
    EXPECT_EQ(heard[1].b, 8u);
    EXPECT_EQ(lo32(vcall(m + 4, DEVICE_INFO_IFACE_ORIENTATION, 0, 0, 0, sp())), 8u);

    // Paused: the handler is switched off and raw values are not taken.
    send(LIFECYCLE_EVENT_PAUSED);
    EXPECT_EQ(watcher(m).enabled, 0);
    EXPECT_EQ(watcher(m).suppressed, 8);
    // The event still travels over the bus. The disabled watcher refuses it, so the orientation
    // stays at 8 and nothing is announced.
    post_raw(4);
    EXPECT_EQ(watcher(m).orientation, 8);
    EXPECT_EQ(sent.size(), 2u);

    // Resumed: on again.
    send(LIFECYCLE_EVENT_RESUMED);
    EXPECT_EQ(watcher(m).enabled, 1);
    post_raw(4);
    EXPECT_EQ(watcher(m).orientation, 4);
    // Three and not four: 2, 8 and now 4. The resume in between announced nothing of its own.
    ASSERT_EQ(sent.size(), 3u);

    // A removed listener hears nothing more; the bus still announces.
    vcall(m + 4, DEVICE_INFO_IFACE_REMOVE_LISTENER, listener.addr(), 0, 0, sp());
    post_raw(1);
    // The listener heard 2, 8 and 4 but not 1, while the observer on the bus has all four.
    EXPECT_EQ(ktest::calls_of(listener.addr(), 2).size(), 3u);
    EXPECT_EQ(sent.size(), 4u);
    EXPECT_EQ(watcher(m).listeners.begin, watcher(m).listeners.end) << "compacted after the notification";

    // Deinit ends all three subscriptions: a resume or a pause reaches the watcher no more.
    testing::internal::CaptureStdout();
    // Deinit is called on the watcher directly while the module still holds it, so its fields can
    // be read afterwards. The later destroy therefore has to cope with a watcher that is already
    // shut down.
    f_003bf544(ref<DeviceInfoModule>(m).watcher, 0, 0, 0, sp());
    java_log += testing::internal::GetCapturedStdout();
    EXPECT_EQ(watcher(m).enabled, 0);
    send(LIFECYCLE_EVENT_RESUMED);
    EXPECT_EQ(watcher(m).enabled, 0);
    send(LIFECYCLE_EVENT_PAUSED);
    // The orientation is 1 by now, so a pause that still reached the watcher would have stored 1
    // here. The old 8 shows that it did not.
    EXPECT_EQ(watcher(m).suppressed, 8);

    destroy(m);
    post_raw(2);
    EXPECT_EQ(sent.size(), 4u) << "no subscription outlives the watcher";
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(DeviceInfo, AWatcherMadeWhileNotResumedWaitsForTheResumeNotification) {
    // Any test that needs a different lifecycle answer has to set it before create_and_init,
    // because init is where the watcher asks.
    lifecycle.answers[0] = 6;
    const u32 m = create_and_init();
    WatcherTable table(vt_AndroidOrientationWatcher, false);
    watcher(m).vtable = gaddr(table.slots);
    EXPECT_EQ(watcher(m).enabled, 0);
    EXPECT_EQ(handler_calls(java_log, "RequestOrientation"), 0u);
    post_raw(2);
    EXPECT_EQ(watcher(m).orientation, 0);
    EXPECT_TRUE(sent.empty());
    send(LIFECYCLE_EVENT_RESUMED);
    EXPECT_EQ(handler_calls(java_log, "RequestOrientation ()V"), 1u);
    post_raw(2);
    EXPECT_EQ(watcher(m).orientation, 2);
    EXPECT_EQ(sent.size(), 1u);
    destroy(m);
}

TEST_F(DeviceInfo, RefreshIgnoresTheValueKeptAtSuppress) {
    // The watcher lives on the test's stack and is built in place by f_003bf704, without a module,
    // so each entry can be called by itself.
    alignas(8) OrientationWatcher w{};
    const u32 a = gaddr(&w);
    f_003bf704(a, 0, 0, 0, sp());
    EXPECT_EQ(w.listeners.allocator, lo32(f_0027e560(0, 0, 0, 0, sp())));
    WatcherTable table(vt_OrientationWatcher, true);
    w.vtable = gaddr(table.slots);
    lifecycle.answers[0] = 6;
    // The third argument becomes the sender. The odd value 0x7770 is checked below as the first
    // argument the listener receives.
    vcall(a, WATCHER_SLOT_INIT, context.addr(), alloc.addr(), 0x7770, sp());
    vcall(a, WATCHER_SLOT_ADD, listener.addr(), 0, 0, sp());

    // The watcher holds 0 and the platform now reports 3, so the resume stores 3 and announces it
    // once.
    g_current = 3;
    vcall(a, WATCHER_SLOT_RESUME, 0, 0, 0, sp());
    EXPECT_EQ(w.enabled, 1);
    EXPECT_EQ(w.orientation, 3);
    ASSERT_EQ(sent.size(), 1u);

    vcall(a, WATCHER_SLOT_SUPPRESS, 0, 0, 0, sp());
    EXPECT_EQ(w.suppressed, 3);
    EXPECT_EQ(w.enabled, 0);
    // The platform still reports 3, which equals the stored orientation, so the watcher is
    // switched on without an announcement. The copy kept in suppressed plays no part in the
    // comparison.
    vcall(a, WATCHER_SLOT_RESUME, 0, 0, 0, sp());
    EXPECT_EQ(sent.size(), 1u) << "the kept value changes nothing";
    EXPECT_EQ(w.enabled, 1);

    g_current = 1;
    vcall(a, WATCHER_SLOT_RESUME, 0, 0, 0, sp());
    EXPECT_EQ(w.orientation, 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].orientation, 1u);
    auto heard = ktest::calls_of(listener.addr(), 2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].a, 0x7770u);

    // A raw value while disabled is refused and not stored.
    vcall(a, WATCHER_SLOT_SET_ENABLED, 0, 0, 0, sp());
    EXPECT_EQ(lo32(vcall(a, WATCHER_SLOT_RAW, 4, 0, 0, sp())), 0u);
    EXPECT_EQ(w.orientation, 1);

    // Deinit comes before the destructor. No block is freed here because the watcher itself was
    // never allocated; the listener array is what alloc.live counts.
    vcall(a, WATCHER_SLOT_DEINIT, 0, 0, 0, sp());
    vcall(a, 0, 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0) << "the list's storage is freed";
}

TEST_F(DeviceInfo, AListenerRemovedDuringANotificationIsSkipped) {
    const u32 m = create_and_init();
    WatcherTable table(vt_AndroidOrientationWatcher, false);
    watcher(m).vtable = gaddr(table.slots);
    FakeObject second("second");
    // The first listener removes the second while the walk is under way, before the second one's
    // turn. The removal must therefore take effect at once, yet leave the array walkable until the
    // notification ends.
    listener.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == 2) vcall(m + 4, DEVICE_INFO_IFACE_REMOVE_LISTENER, second.addr(), 0, 0, sp());
        return 0;
    };
    vcall(m + 4, DEVICE_INFO_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());
    vcall(m + 4, DEVICE_INFO_IFACE_ADD_LISTENER, second.addr(), 0, 0, sp());
    post_raw(2);
    EXPECT_EQ(ktest::calls_of(listener.addr(), 2).size(), 1u);
    EXPECT_TRUE(ktest::calls_of(second.addr(), 2).empty());
    const auto& l = watcher(m).listeners;
    // Four bytes are one listener address: the removed entry has been squeezed out and the removed
    // mark is back at 0.
    ASSERT_EQ(l.end - l.begin, 4u);
    EXPECT_EQ(ref<u32>(l.begin), listener.addr());
    EXPECT_EQ(l.removed, 0);
    destroy(m);
}

TEST_F(DeviceInfo, QueriesAnswerTheContextsPerTypeValue) {
    const u32 m = lo32(f_003bf280(alloc.addr(), context.addr(), 0, 0, sp()));
    // Before init: no context to ask, no watcher.
    EXPECT_EQ(lo32(vcall(m + 4, DEVICE_INFO_IFACE_DEVICE_TEXT, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(vcall(m + 4, DEVICE_INFO_IFACE_ORIENTATION, 0, 0, 0, sp())), 0u);
    // With no watcher there is no list to add to, so the call has to return without touching
    // anything.
    vcall(m + 4, DEVICE_INFO_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(context.addr()).empty());

    testing::internal::CaptureStdout();
    vcall(m, 2, context.addr(), descriptor.addr(), alloc.addr(), sp());
    testing::internal::GetCapturedStdout();
    ktest::clear_calls();
    // The nine queries through the interface, in record order.
    const u32 entries[9] = {
        2, 3, 4, 5, 6, 7, 8, DEVICE_INFO_IFACE_LOCALE, DEVICE_INFO_IFACE_PLATFORM_VERSION};
    for (u32 i = 0; i < 9; i++) {
        const u32 type = kDeviceQueryRecords[i].key;
        EXPECT_EQ(lo32(vcall(m + 4, entries[i], 0, 0, 0, sp())), type * 10 + (i == 0 ? 1 : 0)) << i;
        auto asked = ktest::calls_of(context.addr(), 4);
        // The recorded calls pile up over the loop, so a size of i + 1 means that each query asked
        // the context exactly once.
        ASSERT_EQ(asked.size(), i + 1);
        EXPECT_EQ(asked[i].a, type);
        EXPECT_EQ(asked[i].b, gaddr(&kDeviceQueryRecords[i]));
    }
    destroy(m);
}

TEST_F(DeviceInfo, FailedAllocationsLeaveNoModuleOrNoWatcher) {
    FakeObject failing("failing allocator");
    EXPECT_EQ(lo32(f_003bf280(failing.addr(), context.addr(), 0, 0, sp())), 0u);

    const u32 m = lo32(f_003bf280(alloc.addr(), context.addr(), 0, 0, sp()));
    // The module came from the working allocator and only its watcher is refused. Init then
    // answers 0, and the module has to stay fit for deinit, destruction and freeing.
    EXPECT_EQ(lo32(vcall(m, 2, context.addr(), descriptor.addr(), failing.addr(), sp())), 0u);
    EXPECT_EQ(ref<DeviceInfoModule>(m).watcher, 0u);
    post_raw(2);
    EXPECT_TRUE(sent.empty());
    vcall(m, 3, 0, 0, 0, sp());
    EXPECT_EQ(ref<DeviceInfoModule>(m).context, 0u);
    vcall(m, 0, 0, 0, 0, sp());
    vcall(alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(DeviceInfo, TheNativePostsTheRawOrientationEvent) {
    const u32 fn = find_export(kOrientationNative);
    ASSERT_NE(fn, 0u);
    // The bus is deliberately not run here, so that the event can be inspected while it is still
    // queued.
    call_ind(fn, gaddr(g_env_obj), 0, 8, 0, sp());
    const auto& bus = ref<EventBus>(g_platform.bus);
    // The queue is a ring closed through the bus itself: it is empty when queue_next holds its own
    // address, and the last node's next points back to it.
    const u32 head = gaddr(&bus.queue_next);
    ASSERT_NE(bus.queue_next, head);
    const auto& q = ref<QueueNode>(bus.queue_next).ev;
    EXPECT_EQ(ref<QueueNode>(bus.queue_next).next, head) << "exactly one event";
    EXPECT_EQ(q.id, EVENT_RAW_ORIENTATION);
    ASSERT_NE(q.event, 0u);
    EXPECT_EQ(ref<PlatformEvent>(q.event).payload[0], 8u);
    EXPECT_EQ(ref<PlatformEvent>(q.event).allocator, lo32(f_0027e560(0, 0, 0, 0, sp())));
    deliver();
    EXPECT_EQ(bus.queue_next, head);
}

TEST_F(DeviceInfo, TheRegistryCreatesTheShellModulesByTypeAndDestroysThemOnRelease) {
    // The catalogue gets an allocator of its own, so its blocks do not disturb the counts taken on
    // alloc.
    ktest::CountingAllocator catalogue_alloc;
    f_00281d54(catalogue_alloc.addr(), 0, 0, 0, sp());
    // The second round repeats both registrations, so the lookups below also cover a catalogue
    // that was asked to register the same types twice.
    for (int round = 0; round < 2; round++) {
        f_003bf1f8(0, 0, 0, 0, sp());
        f_003c5a34(0, 0, 0, 0, sp());
    }
    ModuleManager manager;
    const u32 mgr = gaddr(&manager);
    f_00280a34(mgr, 0, 0, 0, sp());
    f_00281b40(mgr, alloc.addr(), context.addr(), 0, sp());
    const int before = alloc.live;

    testing::internal::CaptureStdout();
    // The manager answers the interface address, so the module itself starts 4 bytes earlier, as
    // in info - 4 below.
    const u32 info = lo32(f_00280974(mgr, 300, 0, 0, sp()));
    const u32 opener = lo32(f_00280974(mgr, 1700, 0, 0, sp()));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(info, 0u);
    ASSERT_NE(opener, 0u);
    EXPECT_EQ(ref<u32>(info), gaddr(vt_AndroidDeviceInfoModuleIface));
    EXPECT_EQ(ref<u32>(opener), gaddr(vt_LinkOpenerModuleIface));
    EXPECT_NE(ref<DeviceInfoModule>(info - 4).watcher, 0u) << "initialised by the registry";
    EXPECT_EQ(ref<DeviceInfoModule>(info - 4).refcount, 1);
    EXPECT_EQ(ref<LinkOpenerModule>(opener - 4).context, context.addr());
    EXPECT_EQ(alloc.live, before + 3) << "two modules and the watcher";
    EXPECT_EQ(lo32(vcall(info, DEVICE_INFO_IFACE_PLATFORM_VERSION, 0, 0, 0, sp())),
              kDeviceQueryRecords[8].key * 10);

    testing::internal::CaptureStdout();
    f_00280e10(mgr, info, 0, 0, sp());
    f_00280e10(mgr, opener, 0, 0, sp());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(alloc.live, before) << "the last release destroys and frees both";
    // The manager is torn down before the catalogue that its module types came from.
    f_00281550(mgr, 0, 0, 0, sp());
    f_002820f4(0, 0, 0, 0, sp());
    EXPECT_EQ(catalogue_alloc.live, 0);
}

}  // namespace
