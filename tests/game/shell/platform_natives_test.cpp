// The JNI entry natives, called by their exported names through call_ind as the host calls them:
// the events they post (ids, records, payloads), the platform state, the id getters, create.
#include <gtest/gtest.h>

#include "../core/kernel_test_util.h"
#include "game/shell/types.h"
#include "game/system/platform/platform_events.h"
#include "jvm/jni.h"

using ktest::FakeObject;

namespace {

// Calls the exported natives by name and reads what they leave in the event bus's queue before
// anything delivers it. Set-up reloads the library and runs its initialisers and its load entry,
// so each test starts with a fresh bus and platform state 0. Tests that need a running platform
// write state 1 themselves, while the full first create runs in a child process. Delivery is
// watched through fake objects subscribed to the bus. Queue entries carry the address of their
// record, so a record has to be read before the queue is run.
struct Posted {
    u32 id;
    u32 event;
};

class ShellNatives : public testing::Test {
protected:
    void SetUp() override {
        ktest::reload();
        testing::internal::CaptureStdout();
        // The initialisers run in table order and before the load entry. They create the bus,
        // which the natives need for posting.
        for (u32 i = 0; i < n_init; i++) call_ind(init_fns[i], 0, 0, 0, 0, sp());
        call_ind(onload_addr, gaddr(g_vm_obj), 0, 0, 0, sp());
        testing::internal::GetCapturedStdout();
        // Drops the calls recorded during loading, so a test sees only its own.
        ktest::clear_calls();
    }
    static u32 sp() { return ktest::gsp(); }

    // Calls an exported native with the JNIEnv, the object or class and the argument words.
    u64 native(const char* name, std::vector<u32> args = {}, u32 object = 0) {
        const u32 fn = find_export(name);
        // A missing export fails the test here and the helper returns, so address 0 is never
        // called.
        EXPECT_NE(fn, 0u) << name;
        if (!fn) return 0;
        // The environment and the object take the first two registers, which leaves two for
        // arguments. Of the five pointer event words, the id and module type go in r2 and r3, and
        // the index, x and y go on the stack.
        const u32 r2 = args.size() > 0 ? args[0] : 0, r3 = args.size() > 1 ? args[1] : 0;
        std::vector<u32> stack(args.size() > 2 ? args.begin() + 2 : args.end(), args.end());
        u32 s = sp();
        if (!stack.empty()) {
            // ARM calls need a stack pointer that is a multiple of 8. Three words below 0x1000
            // give 0xFF4, rounded down to 0xFF0; the first word still lies at s and the spare one
            // ends up above the last.
            s = (s - 4 * u32(stack.size())) & ~7u;
            for (size_t i = 0; i < stack.size(); i++) ref<u32>(s + 4 * u32(i)) = stack[i];
        }
        return call_ind(fn, gaddr(g_env_obj), object, r2, r3, s);
    }
    static EventBus& bus() { return ref<EventBus>(g_platform.bus); }
    static std::vector<Posted> queued() {
        std::vector<Posted> out;
        // The queue is a ring closed through the bus's own queue_next word. An empty queue points
        // back to that word, so the loop ends at once.
        const u32 head = gaddr(&bus().queue_next);
        for (u32 n = bus().queue_next; n != head; n = ref<QueueNode>(n).next)
            out.push_back({ref<QueueNode>(n).ev.id, ref<QueueNode>(n).ev.event});
        return out;
    }
    static void clear_queue() { vcall(g_platform.bus, 3, 0, 0, 0, sp()); }
    // Valid only for an entry whose event word is not 0; some events, such as pause, are posted
    // without a record.
    static const PlatformEvent& record(const Posted& p) { return ref<PlatformEvent>(p.event); }
};

TEST_F(ShellNatives, TheStartUpInitialisersMakeTheBusBeforeAnyNative) {
    EXPECT_EQ(g_platform.state, 0);
    ASSERT_NE(g_platform.bus, 0u);
    EXPECT_EQ(g_platform.bus, g_platform.context.bus);
    EXPECT_EQ(g_platform.event_allocator, g_platform.context.allocator);
    EXPECT_EQ(g_platform.event_allocator, lo32(f_0027e560(0, 0, 0, 0, sp())));
    EXPECT_EQ(bus().vtable, gaddr(vt_EventBus));
    EXPECT_EQ(g_platform.limits[2], 0x7FFFFFFF);
}

TEST_F(ShellNatives, IdGettersAnswerTheLibrarysIds) {
    const struct {
        const char* name;
        u32 value;
    } table[] = {
        {"Java_com_qx_nimbus_TouchSurfaceAndroid_NativeGetIdRawPointerDown", 0x6000c},
        {"Java_com_qx_nimbus_TouchSurfaceAndroid_NativeGetIdRawPointerMove", 0x4000c},
        {"Java_com_qx_nimbus_TouchSurfaceAndroid_NativeGetIdRawPointerUp", 0xc},
        {"Java_com_qx_nimbus_ModuleCatalog_NativeGetModuleTypeIdTouchScreen", 1000},
        {"Java_com_qx_nimbus_ModuleCatalog_NativeGetModuleTypeIdTouchPad", 1100},
        {"Java_com_qx_nimbus_ModuleCatalog_NativeGetModuleTypeIdPhysicalKeyboard", 600},
    };
    for (const auto& row : table) EXPECT_EQ(lo32(native(row.name)), row.value) << row.name;
    // The getters answer while the platform state is still 0, and asking for an id posts nothing.
    EXPECT_TRUE(queued().empty());
}

TEST_F(ShellNatives, BeforeTheFirstCreateOnlySurfaceChangedPosts) {
    // The state is 0 throughout. The queue is checked once after all these calls, so an event left
    // by any one of them fails the test.
    native("Java_com_qx_nimbus_TouchSurfaceAndroid_NativeOnPointerEvent",
           {0x6000c, 1000, 0, fbits(1), fbits(2)});
    native("Java_com_qx_nimbus_KeyboardAndroid_NativeOnKeyDown", {600, 4, 1});
    native("Java_com_qx_nimbus_KeyboardAndroid_NativeOnKeyUp", {600, 4, 1});
    native("Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceCreated");
    native("Java_com_qx_nimbus_AndroidRenderer_NativeOnDrawFrame");
    native("Java_com_qx_nimbus_MainActivity_NativeOnPause");
    native("Java_com_qx_nimbus_MainActivity_NativeOnResume");
    EXPECT_TRUE(queued().empty());

    // The state is still 0, yet the size is queued: width and height become the first two payload
    // words.
    EXPECT_EQ(lo32(native("Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceChanged", {1280, 720})), 0u);
    auto q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].id, 5u);
    EXPECT_EQ(record(q[0]).payload[0], 1280u);
    EXPECT_EQ(record(q[0]).payload[1], 720u);
    EXPECT_EQ(record(q[0]).allocator, g_platform.event_allocator);
    EXPECT_EQ(record(q[0]).count, 1) << "held by the bus while queued";
}

TEST_F(ShellNatives, RunningNativesPostExactlyTheirEvents) {
    // Setting the state by hand opens the natives without running the platform start-up.
    g_platform.state = 1;
    native("Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceCreated");
    native("Java_com_qx_nimbus_MainActivity_NativeOnPause");
    native("Java_com_qx_nimbus_TouchSurfaceAndroid_NativeOnPointerEvent",
           {0x6000c, 1000, 2, fbits(10.5f), fbits(20.25f)});
    native("Java_com_qx_nimbus_TouchSurfaceAndroid_NativeOnPointerEvent", {0x1234, 1100, 0, 0, 0});
    native("Java_com_qx_nimbus_KeyboardAndroid_NativeOnKeyDown", {600, 103, 1});
    native("Java_com_qx_nimbus_KeyboardAndroid_NativeOnKeyUp", {600, 103, 0});
    native("Java_com_qx_nimbus_MainActivity_NativeOnResume");
    native("Java_com_qx_nimbus_MainActivity_NativeOnUpdate");
    native("Java_com_qx_nimbus_AccelerometerAndroidDelegate_NativeOnAcceleration",
           {fbits(1.0f), fbits(-2.0f), fbits(9.81f)});

    auto q = queued();
    // The resume native posts the hub's resume 0x80006, the per-frame tick the framework's update
    // event 10 (see the export table).
    const u32 ids[] = {0x20005, 0x40006, 0x6000c, 0x1234, 0x40008, 0x80008, 0x80006, 10, 1};
    // This has to be an assertion that stops the test, since the checks below index the queue up
    // to 8.
    ASSERT_EQ(q.size(), 9u);
    for (size_t i = 0; i < 9; i++) EXPECT_EQ(q[i].id, ids[i]) << i;
    EXPECT_EQ(record(q[0]).payload[0], 0xFFFFFFFFu);
    EXPECT_EQ(q[1].event, 0u) << "pause has no record";
    EXPECT_EQ(record(q[2]).value, 1000);
    EXPECT_EQ(asf(record(q[2]).payload[0]), 10.5f);
    EXPECT_EQ(asf(record(q[2]).payload[1]), 20.25f);
    EXPECT_EQ(record(q[2]).payload[2], 2u) << "the pointer index";
    EXPECT_EQ(record(q[3]).value, 1100) << "an invented id is posted unchanged";
    EXPECT_EQ(record(q[4]).value, 600);
    EXPECT_EQ(record(q[4]).payload[0], 103u);
    EXPECT_EQ(record(q[4]).payload[1], 1u);
    EXPECT_EQ(record(q[5]).payload[1], 0u);
    EXPECT_EQ(q[6].event, 0u);
    EXPECT_EQ(q[7].event, 0u);
    EXPECT_EQ(asf(record(q[8]).payload[2]), 9.81f);

    // The draw-frame native posts its own event and runs the queue: every event is delivered, in
    // order, and every record freed.
    FakeObject all("all");
    // The id 0xFFFFFFFF subscribes to every event, as the ten deliveries below show. Subscribing
    // does not disturb the nine events already waiting.
    vcall(g_platform.bus, BUS_SLOT_SUBSCRIBE, all.addr(), 0xFFFFFFFFu, 0, StackArgs(sp(), {0}).sp);
    ktest::clear_calls();
    native("Java_com_qx_nimbus_AndroidRenderer_NativeOnDrawFrame");
    EXPECT_TRUE(queued().empty());
    std::vector<u32> seen;
    // Slot 2 is the subscriber's event entry and its first argument is the event id.
    for (const ktest::Call& c : ktest::calls_of(all.addr(), 2)) seen.push_back(c.a);
    const std::vector<u32> expected = {0x20005, 0x40006, 0x6000c, 0x1234, 0x40008,
                                       0x80008, 0x80006, 10,      1,      0x60005};
    EXPECT_EQ(seen, expected);
    vcall(g_platform.bus, BUS_SLOT_UNSUBSCRIBE, all.addr(), 0xFFFFFFFFu, BUS_ANY_PRIORITY, sp());
}

TEST_F(ShellNatives, LifecycleNativesThatStopDispatchAtOnce) {
    g_platform.state = 1;
    FakeObject watcher("watcher");
    vcall(g_platform.bus, BUS_SLOT_SUBSCRIBE, watcher.addr(), u32(-1), 0, StackArgs(sp(), {0}).sp);
    f_0027eaa4(gaddr(g_env_obj), 0, 0, 0, sp());
    // An empty queue together with one recorded call shows that 0x60006 was delivered before the
    // function returned; an event that was only posted would still be waiting.
    EXPECT_TRUE(queued().empty());
    auto seen = ktest::calls_of(watcher.addr(), 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].a, 0x60006u);

    // The two calls differ only in the third argument. Their events stay queued, and three events
    // from two calls mean that one call posts more than one.
    f_0027eb0c(gaddr(g_env_obj), 0, 1, 0, sp());
    f_0027eb0c(gaddr(g_env_obj), 0, 0, 0, sp());
    auto q = queued();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].id, 0x80006u);
    EXPECT_EQ(q[1].id, 0x20006u);
    EXPECT_EQ(q[2].id, 0x40006u);
    EXPECT_EQ(lo32(f_0027e998(0, 0, 0, 0, sp())), 1u);
}

TEST_F(ShellNatives, ASecondCreateWhileRunningPostsAndDispatchesEvent14) {
    g_platform.state = 1;
    FakeObject hub("hub"), watcher("watcher");
    hub.answers[0] = 5;  // the lifecycle is resumed, not finished
    // Create asks the hub through its slot 0, so the fake supplies the answer and records the
    // activity handle it was given.
    g_platform.context.hub = hub.addr();
    vcall(g_platform.bus, BUS_SLOT_SUBSCRIBE, watcher.addr(), 14, 0, StackArgs(sp(), {0}).sp);
    native("Java_com_qx_nimbus_MainActivity_NativeOnCreate", {0}, 0x10008);
    auto asked = ktest::calls_of(hub.addr(), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].a, 0x10008u) << "the activity is passed on";
    EXPECT_EQ(ktest::calls_of(watcher.addr(), 2).size(), 1u) << "dispatched before the native returned";
    EXPECT_EQ(g_platform.state, 1);
}

TEST_F(ShellNatives, TheFirstCreateRunsTheJavaSetUpAndThePlatformStartUp) {
    // The platform start-up reaches further framework services and returns: the platform is
    // started.
    auto r = cvtest::run_in_child([&] {
        native("Java_com_qx_nimbus_MainActivity_NativeOnCreate", {0}, 0x10008);
        std::printf("create returned, state %d\n", g_platform.state);
    });
    EXPECT_NE(r.out.find("com/qx/nimbus/MainActivity.getInstance"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("getAssets"), std::string::npos);
    EXPECT_NE(r.out.find("com/qx/nimbus/NativeAssets.SetAssetManager"), std::string::npos);
    // The static method is the game's own native: it keeps the asset manager's method ids.
    EXPECT_EQ(r.out.find("UNIMPLEMENTED com/qx/nimbus/NativeAssets"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GetMethodID java/io/InputStream.read ([BII)I"), std::string::npos);
    EXPECT_EQ(cvtest::untranslated_stop(r), "");
    EXPECT_EQ(r.status, 0) << r.err;
    // The line is printed after the native returns, so it shows both that create came back and
    // that it moved the state from 0 to 1.
    EXPECT_NE(r.out.find("create returned, state 1\n"), std::string::npos) << r.out;
}

}  // namespace
