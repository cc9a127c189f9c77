// The accelerometer module, made through its creation function with a framework context double
// and fed raw samples through the accelerometer native and the real event bus: the turn to the
// display orientation, the scaling of the Android class, dropping while not running, listeners,
// the rate and delay codes reaching the Java delegate, and teardown.
#include "game/shell/accelerometer_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../core/kernel_test_util.h"
#include "game/shell/types.h"
#include "game/system/platform/module_manager.h"
#include "game/system/platform/platform_events.h"
#include "jvm/device_state.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"
#include "jvm/jobjects.h"

using ktest::FakeObject;

namespace {

// One g in the unit of the raw samples: the Android class divides by it, and deliver_in_g
// multiplies by it to cancel that out.
constexpr float G = ACCEL_GRAVITY;

struct Sample {
    float x, y, z;
};

class Accelerometer : public testing::Test {
protected:
    void SetUp() override {
        // The order matters: the fresh image comes first, then its init functions and the load
        // hook, which must leave a platform bus behind, and last the doubles, whose tables point
        // into that image.
        ktest::reload();
        testing::internal::CaptureStdout();
        for (u32 i = 0; i < n_init; i++) call_ind(init_fns[i], 0, 0, 0, 0, sp());
        call_ind(onload_addr, gaddr(g_vm_obj), 0, 0, 0, sp());
        testing::internal::GetCapturedStdout();
        ASSERT_NE(g_platform.bus, 0u);
        d = std::make_unique<Doubles>();
        // Slot 5 answers the device query, slot 8 hands out the registry and slot 9 the bus. The
        // hook reads device_count at each call, so a test can change the count after SetUp.
        d->context.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            if (slot == 5) return ret(u32(device_count));
            if (slot == 8) return ret(d->registry.addr());
            if (slot == 9) return ret(g_platform.bus);
            return ret(0);
        };
        // Registry slot 2 says whether a display is available and slot 3 hands it out; display
        // slot 27 gives its orientation, here 1.
        d->registry.answers[2] = 1;
        d->registry.answers[3] = d->display.addr();
        d->display.answers[27] = 1;
        ktest::clear_calls();
        log_java = g_log_java;
        g_log_java = 0;
    }
    void TearDown() override {
        g_log_java = log_java;
        // These two variables are shared by all tests, so they go back to off and 20 ms for the
        // next one.
        cv_accel_enabled = 0;
        cv_accel_delay_ms = 20;
    }
    static u32 sp() { return ktest::gsp(); }

    u32 create() { return lo32(f_003bd11c(d->alloc.addr(), d->context.addr(), 0, 0, sp())); }
    // Created and initialised as the registry does it.
    u32 make() {
        const u32 m = create();
        EXPECT_NE(m, 0u);
        if (m) vcall(m, ACCEL_SLOT_INIT, d->context.addr(), d->descriptor.addr(), d->alloc.addr(), sp());
        return m;
    }
    // Slot 0 runs the destructor but keeps the memory, so the block goes back to its allocator as
    // a separate last step. Deinit comes first because it switches the sensor off and unsubscribes
    // from the bus.
    void destroy(u32 m) {
        vcall(m, ACCEL_SLOT_DEINIT, 0, 0, 0, sp());
        vcall(m, 0, 0, 0, 0, sp());
        vcall(d->alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
    }
    static AndroidAccelerometerModule& module(u32 m) { return ref<AndroidAccelerometerModule>(m); }
    // The module's second table sits at offset 4. ACCEL_IFACE calls take this address and
    // ACCEL_SLOT calls take the module's own; mixing them would index the wrong table.
    static u32 iface(u32 m) { return m + 4; }

    // The host's accelerometer delivery: the native posts event 1, the bus delivers it.
    static void deliver(Sample s) {
        const u32 native =
            find_export("Java_com_qx_nimbus_AccelerometerAndroidDelegate_NativeOnAcceleration");
        ASSERT_NE(native, 0u);
        // The environment, a null class, x and y fill the four registers, so z has to go on the
        // stack.
        call_ind(native, gaddr(g_env_obj), 0, fbits(s.x), fbits(s.y), StackArgs(sp(), {fbits(s.z)}).sp);
        // The native merely queues the sample; listeners see nothing until the bus runs.
        vcall(g_platform.bus, BUS_SLOT_RUN, 0, 0, 0, sp());
    }
    // A raw sample that the Android class turns into `g` (in units of g).
    static void deliver_in_g(Sample g) { deliver({-g.x * G, -g.y * G, -g.z * G}); }
    // A framework event sent at once with a stack record.
    static void send(u32 id, u32 first_word = 0) {
        // The record may live in this frame because SEND delivers before it returns. Its first
        // payload word carries the orientation for display events and stays 0 for pause and
        // resume.
        PlatformEvent e{};
        f_002807a0(gaddr(&e), lo32(f_0027e560(0, 0, 0, 0, sp())), 0, 0, sp());
        e.payload[0] = first_word;
        vcall(g_platform.bus, BUS_SLOT_SEND, id, gaddr(&e), 0, sp());
    }
    static Sample readings(u32 m) {
        // Starts at -1 so that outputs left unwritten can't pass for readings that were reset to
        // 0.
        float x = -1, y = -1, z = -1;
        vcall(iface(m), ACCEL_IFACE_READINGS, gaddr(&x), gaddr(&y), gaddr(&z), sp());
        return {x, y, z};
    }
    static std::vector<Sample> samples_of(FakeObject& listener, u32 m) {
        std::vector<Sample> out;
        // Slot 2 of a listener is the sample callback: the source comes first, then x, y and z as
        // float bits.
        for (const auto& c : ktest::calls_of(listener.addr(), 2)) {
            EXPECT_EQ(c.a, iface(m)) << "the source is the module's interface";
            out.push_back({asf(c.b), asf(c.c), asf(c.d)});
        }
        return out;
    }

    // Made after the image is loaded: their tables are stubs of that image.
    struct Doubles {
        ktest::CountingAllocator alloc;
        FakeObject context{"context"}, registry{"registry"}, display{"display"}, descriptor{"descriptor"};
    };
    // Held by pointer so that the doubles are built inside SetUp, after the reload, and not
    // together with the fixture.
    std::unique_ptr<Doubles> d;
    s32 device_count = 1;
    int log_java = 0;
};

void expect_sample(Sample got, Sample want, const char* what = "") {
    // EXPECT_FLOAT_EQ allows a few units in the last place, which absorbs the rounding of
    // multiplying and dividing by G, and it treats -0 and 0 as equal.
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
    EXPECT_FLOAT_EQ(got.z, want.z) << what;
}

TEST_F(Accelerometer, TheCreationFunctionAsksThePlatformForADevice) {
    for (s32 count : {0, -1}) {
        device_count = count;
        EXPECT_EQ(create(), 0u) << count;
    }
    // The device query comes before the allocation, so a refused creation leaves nothing to free.
    EXPECT_EQ(d->alloc.allocations, 0);
    auto asked = ktest::calls_of(d->context.addr(), 5);
    // One query for each of the two counts tried above, 0 and -1.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_STREQ(ptr<char>(asked[0].a), "input.accelerometers") << "the record's property";
    EXPECT_EQ(ref<u32>(asked[0].b), asked[0].a) << "the record's first word";

    device_count = 1;
    const u32 m = create();
    ASSERT_NE(m, 0u);
    EXPECT_EQ(d->alloc.live, 1);
    const auto& a = module(m);
    EXPECT_EQ(a.base.vtable, gaddr(vt_AndroidAccelerometerModule));
    EXPECT_EQ(a.base.mapped_orientation, 1);
    EXPECT_EQ(a.base.orientation_override, ACCEL_NO_OVERRIDE);
    EXPECT_EQ(a.base.started | a.base.wanted, 0);
    EXPECT_EQ(a.base.rate, ACCEL_RESET_VALUE);
    EXPECT_STREQ(cls_of(a.java.obj), kAccelerometerJavaClass);
    EXPECT_NE(a.enable_method, 0u);
    EXPECT_NE(a.frequency_method, 0u);
    // Init has not run on this module, so it is destroyed without the Deinit step that destroy()
    // takes.
    vcall(m, 0, 0, 0, 0, sp());
    vcall(d->alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
    EXPECT_EQ(d->alloc.live, 0);
}

TEST_F(Accelerometer, InitReadsTheDisplayAndStartsStoppedAtTenPerSecond) {
    d->display.answers[27] = 8;
    // Set to 1 beforehand so that the 0 checked below proves Init itself reported the sensor as
    // off.
    cv_accel_enabled = 1;
    const u32 m = make();
    EXPECT_EQ(vcall(iface(m), ACCEL_IFACE_ORIENTATION, 0, 0, 0, sp()), 8u);
    auto released = ktest::calls_of(d->registry.addr(), 5);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].a, d->display.addr()) << "the display is given back";
    EXPECT_EQ(module(m).base.rate, 10.0f);
    // The interval is 1000 ms divided by the rate: 1000 / 10 = 100.
    EXPECT_EQ(vcall(m, ACCEL_SLOT_INTERVAL, 0, 0, 0, sp()), 100u);
    EXPECT_EQ(cv_accel_delay_ms, 60) << "10 per second is delay code 2";
    // Running needs both started and wanted. Init sets started, so the later SET_WANTED alone is
    // enough to switch the sensor on.
    EXPECT_EQ(module(m).base.started, 1);
    EXPECT_EQ(vcall(iface(m), ACCEL_IFACE_IS_RUNNING, 0, 0, 0, sp()), 0u) << "nobody wants it yet";
    EXPECT_EQ(cv_accel_enabled, 0) << "the delegate is told it is off";

    vcall(iface(m), ACCEL_IFACE_SET_WANTED, 1, 0, 0, sp());
    EXPECT_EQ(vcall(iface(m), ACCEL_IFACE_IS_RUNNING, 0, 0, 0, sp()), 1u);
    EXPECT_EQ(cv_accel_enabled, 1);
    destroy(m);
}

TEST_F(Accelerometer, WithoutADisplayTheOrientationStaysOne) {
    // With slot 2 answering no, the module must not ask slot 3 for a display, and it keeps the 1
    // set at construction.
    d->registry.answers[2] = 0;
    const u32 m = make();
    EXPECT_EQ(vcall(iface(m), ACCEL_IFACE_ORIENTATION, 0, 0, 0, sp()), 1u);
    EXPECT_TRUE(ktest::calls_of(d->registry.addr(), 3).empty());
    destroy(m);
}

TEST_F(Accelerometer, SamplesReachListenersScaledAndTurnedToTheDisplay) {
    const u32 m = make();
    FakeObject listener("listener");
    vcall(iface(m), ACCEL_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());
    vcall(iface(m), ACCEL_IFACE_SET_WANTED, 1, 0, 0, sp());

    // Raw samples in m/s^2 arrive in units of g with the sign reversed.
    deliver({G, -2 * G, 0.0f});
    auto got = samples_of(listener, m);
    ASSERT_EQ(got.size(), 1u);
    expect_sample(got[0], {-1.0f, 2.0f, -0.0f});

    // For input (x, y, z), orientation 8 gives (-y, x, z), 2 gives (y, -x, z) and 4 gives (-x, -y,
    // z), so (1, 2, 3) under 8 becomes (-2, 1, 3). Orientation 1 and the values 3 and 9, which
    // match none of these, leave the sample as it is; z is the same in every row.
    const struct {
        u32 display_orientation;
        Sample want;
    } table[] = {
        {1, {1, 2, 3}}, {8, {-2, 1, 3}}, {2, {2, -1, 3}}, {4, {-1, -2, 3}}, {3, {1, 2, 3}}, {9, {1, 2, 3}},
    };
    for (const auto& row : table) {
        // Forgets the calls of the row before, so one sample per row is expected and not a growing
        // count.
        ktest::clear_calls();
        send(ACCEL_EVENT_DISPLAY_ORIENTATION, row.display_orientation);
        deliver_in_g({1, 2, 3});
        got = samples_of(listener, m);
        ASSERT_EQ(got.size(), 1u) << row.display_orientation;
        expect_sample(got[0], {row.want.x, row.want.y, row.want.z});
        expect_sample(readings(m), {row.want.x, row.want.y, row.want.z});
    }
    destroy(m);
}

TEST_F(Accelerometer, SamplesWhileNotRunningAreDroppedAndPauseStopsTheSensor) {
    const u32 m = make();
    FakeObject listener("listener");
    vcall(iface(m), ACCEL_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());
    deliver_in_g({1, 2, 3});
    EXPECT_TRUE(samples_of(listener, m).empty()) << "not wanted yet";
    expect_sample(readings(m), {0, 0, 0});

    vcall(iface(m), ACCEL_IFACE_SET_WANTED, 1, 0, 0, sp());
    deliver_in_g({1, 2, 3});
    expect_sample(readings(m), {1, 2, 3});

    send(ACCEL_EVENT_PAUSED);
    EXPECT_EQ(vcall(iface(m), ACCEL_IFACE_IS_RUNNING, 0, 0, 0, sp()), 0u);
    EXPECT_EQ(cv_accel_enabled, 0);
    expect_sample(readings(m), {0, 0, 0}, "stopping clears the readings");
    ktest::clear_calls();
    deliver_in_g({4, 5, 6});
    EXPECT_TRUE(samples_of(listener, m).empty());

    // 60 per second falls in the 10 ms band, while Init's rate of 10 gave 60 ms, so the delay
    // checked after resuming can't be a leftover of the initial rate.
    vcall(iface(m), ACCEL_IFACE_SET_RATE, fbits(60.0f), 0, 0, sp());
    send(ACCEL_EVENT_RESUMED);
    EXPECT_EQ(cv_accel_enabled, 1);
    EXPECT_EQ(cv_accel_delay_ms, 10) << "resuming applies the stored rate again";
    deliver_in_g({4, 5, 6});
    EXPECT_EQ(samples_of(listener, m).size(), 1u);
    destroy(m);
}

TEST_F(Accelerometer, ListenersAreKeptOnceAndRemovedAtOnce) {
    const u32 m = make();
    vcall(iface(m), ACCEL_IFACE_SET_WANTED, 1, 0, 0, sp());
    FakeObject first("first"), second("second");
    // The first listener removes the second during the notification.
    first.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == 2) vcall(iface(m), ACCEL_IFACE_REMOVE_LISTENER, second.addr(), 0, 0, sp());
        return 0;
    };
    // The second add of first and the null must both be ignored: the array is to end up with a
    // single 4-byte entry once second is removed.
    for (u32 l : {first.addr(), first.addr(), 0u, second.addr()})
        vcall(iface(m), ACCEL_IFACE_ADD_LISTENER, l, 0, 0, sp());
    deliver_in_g({1, 2, 3});
    EXPECT_EQ(ktest::calls_of(first.addr(), 2).size(), 1u) << "added twice, called once";
    EXPECT_TRUE(ktest::calls_of(second.addr(), 2).empty()) << "removed before its turn";
    const auto& l = module(m).base.listeners;
    EXPECT_EQ(l.end - l.begin, 4u) << "compacted after the notification";
    EXPECT_EQ(ref<u32>(l.begin), first.addr());
    destroy(m);
}

TEST_F(Accelerometer, TheRateGivesTheIntervalAndTheJavaDelayCode) {
    const u32 m = make();
    // Intervals are 1000 / rate cut to whole milliseconds: 16 gives 62.5 and so 62. Rate 0 and
    // 1e-7 (10^10 ms) saturate at 0xFFFFFFFF, while -1 and NaN give 0. The delay is chosen by
    // rate, not interval, with steps at 50, 16 and 5: rates 50 and 49.5 share interval 20 but get
    // delays 10 and 20. Negative and NaN rates reach no step and take the slowest, 200.
    const struct {
        float rate;
        u32 interval;
        int delay_ms;
    } table[] = {
        {100.0f, 10, 10},          {50.0f, 20, 10}, {49.5f, 20, 20},  {16.0f, 62, 20},
        {15.9f, 62, 60},           {5.0f, 200, 60}, {4.9f, 204, 200}, {0.0f, 0xFFFFFFFFu, 200},
        {1e-7f, 0xFFFFFFFFu, 200}, {-1.0f, 0, 200}, {NAN, 0, 200},
    };
    for (const auto& row : table) {
        // No row expects -1, so each one proves that setting the rate reached the delegate, even
        // where neighbours share a delay.
        cv_accel_delay_ms = -1;
        vcall(iface(m), ACCEL_IFACE_SET_RATE, fbits(row.rate), 0, 0, sp());
        EXPECT_EQ(cv_accel_delay_ms, row.delay_ms) << row.rate;
        EXPECT_EQ(vcall(m, ACCEL_SLOT_INTERVAL, 0, 0, 0, sp()), row.interval) << row.rate;
        // Compared as bits because NaN never equals itself as a float.
        EXPECT_EQ(fbits(asf(lo32(vcall(m, ACCEL_SLOT_RATE, 0, 0, 0, sp())))), fbits(row.rate));
    }
    destroy(m);
}

TEST_F(Accelerometer, TheOverrideDecidesTheTurnAndWhenReadingsReset) {
    const u32 m = make();
    vcall(iface(m), ACCEL_IFACE_SET_WANTED, 1, 0, 0, sp());
    vcall(iface(m), ACCEL_IFACE_SET_OVERRIDE, 4, 0, 0, sp());
    deliver_in_g({1, 2, 3});
    expect_sample(readings(m), {-1, -2, 3});

    // A display change under an override keeps the readings and the turn.
    send(ACCEL_EVENT_DISPLAY_ORIENTATION, 8);
    expect_sample(readings(m), {-1, -2, 3});
    // The display's 8 is remembered behind the override, which is why it shows up as soon as the
    // override is dropped.
    EXPECT_EQ(vcall(iface(m), ACCEL_IFACE_ORIENTATION, 0, 0, 0, sp()), 4u);

    // Dropping the override resets them; the display's orientation holds again.
    vcall(iface(m), ACCEL_IFACE_SET_OVERRIDE, u32(ACCEL_NO_OVERRIDE), 0, 0, sp());
    expect_sample(readings(m), {0, 0, 0});
    EXPECT_EQ(vcall(iface(m), ACCEL_IFACE_ORIENTATION, 0, 0, 0, sp()), 8u);
    deliver_in_g({1, 2, 3});
    // Repeats the orientation already in force, so the readings (-2, 1, 3) must survive; the
    // change to 1 afterwards clears them.
    send(ACCEL_EVENT_DISPLAY_ORIENTATION, 8);
    expect_sample(readings(m), {-2, 1, 3}, "the same orientation again resets nothing");
    send(ACCEL_EVENT_DISPLAY_ORIENTATION, 1);
    expect_sample(readings(m), {0, 0, 0});
    destroy(m);
}

TEST_F(Accelerometer, DeinitSwitchesOffUnsubscribesAndDestructionFreesEverything) {
    const u32 m = make();
    FakeObject listener("listener");
    vcall(iface(m), ACCEL_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());
    vcall(iface(m), ACCEL_IFACE_SET_WANTED, 1, 0, 0, sp());
    EXPECT_EQ(cv_accel_enabled, 1);
    EXPECT_GT(d->alloc.live, 1) << "the listener array comes from the module's allocator";

    vcall(m, ACCEL_SLOT_DEINIT, 0, 0, 0, sp());
    EXPECT_EQ(cv_accel_enabled, 0);
    const auto& a = module(m).base;
    // ORing the pointers checks in one step that Deinit cleared all five.
    EXPECT_EQ(a.bus | a.context | a.registry | a.allocator | a.descriptor, 0u);
    ktest::clear_calls();
    deliver_in_g({1, 2, 3});
    EXPECT_TRUE(samples_of(listener, m).empty()) << "no longer subscribed";
    // With the subscription gone, a resume event must not switch the sensor back on.
    send(ACCEL_EVENT_RESUMED);
    EXPECT_EQ(cv_accel_enabled, 0);

    vcall(m, 0, 0, 0, 0, sp());
    vcall(d->alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
    EXPECT_EQ(d->alloc.live, 0);
}

TEST_F(Accelerometer, ARawEventWithoutARecordIsIgnored) {
    const u32 m = make();
    vcall(iface(m), ACCEL_IFACE_SET_WANTED, 1, 0, 0, sp());
    // The third argument is the record, null here. Both handlers have to test it before reading a
    // payload, and the orientation and readings stay at their initial values.
    vcall(g_platform.bus, BUS_SLOT_SEND, ACCEL_EVENT_SAMPLE, 0, 0, sp());
    vcall(g_platform.bus, BUS_SLOT_SEND, ACCEL_EVENT_DISPLAY_ORIENTATION, 0, 0, sp());
    EXPECT_EQ(vcall(iface(m), ACCEL_IFACE_ORIENTATION, 0, 0, 0, sp()), 1u);
    expect_sample(readings(m), {0, 0, 0});
    destroy(m);
}

TEST_F(Accelerometer, TheBaseModuleTurnsUnscaledAndLeavesJavaAlone) {
    // The base object lives on this stack and is constructed in place, so slot 0 ends it and no
    // free follows; the allocator count at the end covers just what the module itself allocated.
    alignas(8) AccelerometerModule base{};
    const u32 m = gaddr(&base);
    f_003bd164(m, 0, 0, 0, sp());
    EXPECT_EQ(base.vtable, gaddr(vt_AccelerometerModule));
    d->display.answers[27] = 8;
    vcall(m, ACCEL_SLOT_INIT, d->context.addr(), d->descriptor.addr(), d->alloc.addr(), sp());
    cv_accel_enabled = 0;
    vcall(iface(m), ACCEL_IFACE_SET_WANTED, 1, 0, 0, sp());
    EXPECT_EQ(cv_accel_enabled, 0) << "only the Android class talks to Java";
    deliver({1, 2, 3});
    // The raw (1, 2, 3) is turned for orientation 8 without the division by G or the change of
    // sign that the Android class applies.
    expect_sample(readings(m), {-2, 1, 3});
    vcall(m, ACCEL_SLOT_DEINIT, 0, 0, 0, sp());
    vcall(m, 0, 0, 0, 0, sp());
    EXPECT_EQ(d->alloc.live, 0);
}

TEST_F(Accelerometer, TheModuleManagerCreatesInitialisesAndReleasesIt) {
    // A second allocator keeps the registry's memory apart from the modules', so each can be
    // checked for leftovers on its own.
    ktest::CountingAllocator registry_alloc;
    ASSERT_NE(f_00281d54(registry_alloc.addr(), 0, 0, 0, sp()), 0u);
    ModuleManager manager;
    const u32 mm = gaddr(&manager);
    f_00280a34(mm, 0, 0, 0, sp());
    f_00281b40(mm, d->alloc.addr(), d->context.addr(), 0, sp());
    f_003bd094(0, 0, 0, 0, sp());
    // The module's registry is the real manager: its availability query answers "no display".
    d->context.hook = [&, plain = d->context.hook](u32 slot, u32 a, u32 b, u32 c, u32 s) -> u64 {
        return slot == 8 ? ret(mm) : plain(slot, a, b, c, s);
    };

    const u32 first = lo32(f_00280974(mm, 100, 0, 0, sp()));
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(ktest::calls_of(d->display.addr()).empty()) << "no display was asked";
    // The manager hands out the interface address, so the module itself starts 4 bytes lower.
    const u32 m = first - 4;
    EXPECT_EQ(module(m).base.vtable, gaddr(vt_AndroidAccelerometerModule));
    EXPECT_EQ(module(m).base.bus, g_platform.bus) << "initialised with the manager's platform";
    EXPECT_EQ(module(m).base.started, 1);
    EXPECT_EQ(lo32(f_00280974(mm, 100, 0, 0, sp())), first) << "the second use finds the module";
    EXPECT_EQ(module(m).base.refcount, 2);

    FakeObject listener("listener");
    vcall(first, ACCEL_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());
    vcall(first, ACCEL_IFACE_SET_WANTED, 1, 0, 0, sp());
    deliver_in_g({1, 2, 3});
    EXPECT_EQ(samples_of(listener, m).size(), 1u);

    // Releases take the same interface address and must match the two uses above: the count goes
    // from 2 to 1 here, and the next release ends the use.
    f_00280e10(mm, first, 0, 0, sp());
    EXPECT_EQ(cv_accel_enabled, 1) << "still in use";
    f_00280e10(mm, first, 0, 0, sp());
    EXPECT_EQ(cv_accel_enabled, 0) << "the last release switches the sensor off";
    // The manager has to be destroyed before the module allocator is checked.
    vcall(mm, MANAGER_SLOT_DESTROY, 0, 0, 0, sp());
    EXPECT_EQ(d->alloc.live, 0) << "module and listener array freed";
    f_002820f4(0, 0, 0, 0, sp());
    EXPECT_EQ(registry_alloc.live, 0);
}

}  // namespace
