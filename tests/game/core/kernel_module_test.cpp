// The kernel module: service getters that fetch once and cache, the display's dimensions and
// settling, recorded listeners, initialisation and teardown; the start-up gate, the lifecycle
// relays and update calls.
#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/shell/jni_entry.h"
#include "jvm/jni.h"
#include "kernel_test_util.h"

using ktest::FakeObject;

namespace {

// Exercises the kernel module through guest functions while recording fakes play the context,
// registry and services. A getter reaches the current module through the global g_kernel, asks
// registry slot 3 for a type number and leaves the answer in a g_kernel word, so assertions read
// both that global state and the recorded calls. Because the state is global, the fixture resets
// it before a module is made; tests then make either a bare or a fully initialised module. The
// start-up tests add the guest VM and captured stdout, and run whatever ends the process in a
// death-test child.
constexpr u32 DISPLAY_ADD = 8;

// The fakes, bus and hub are new for each test, but g_kernel outlives them, so SetUp must reset it
// before a test makes a module; otherwise cached words could still hold addresses of an earlier
// fixture's fakes.
class KernelServices : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        ktest::clear_calls();
        f_00371098(0, 0, 0, 0, sp());
        // Only slot 3 looks a service up, and it reads the map at call time, so a test can erase a
        // type after the module exists and the next request gets 0. Other slots, such as the
        // release in slot 5, return 0 but are still recorded, since fake_slot logs a call before
        // running the hook.
        registry.hook = [this](u32 slot, u32 a, u32, u32, u32) -> u64 {
            if (slot != 3) return 0;
            auto it = services.find(a);
            return it == services.end() ? 0 : it->second->addr();
        };
        for (auto* s : {&display, &device, &keyboard, &accel, &touch, &link}) s->answers.clear();
        services = {{400, &display}, {300, &device}, {600, &keyboard},
                    {100, &accel},   {1000, &touch}, {1700, &link}};
        // Slot 27 supplies the orientation, slot 21 the value kept in display_a and slot 22 the
        // one in display_b. Answers are read when a slot is called, so changing them later affects
        // only a new query.
        display.answers = {{27, 1}, {21, 854}, {22, 480}};
        set_version("4.0");
        f_0028950c(gaddr(&bus), alloc.addr(), 0, 0, sp());
        f_00287a94(gaddr(&hub), 0, 0, 0, sp());
        // Initialisation obtains its collaborators from these slots. The bus and hub are set up
        // above, before their addresses can be handed out.
        context.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            switch (slot) {
                case 7:
                    return gaddr(&hub);
                case 8:
                    return registry.addr();
                case 9:
                    return gaddr(&bus);
            }
            return 0;
        };
    }
    // The bus was given alloc's address in SetUp. Members are destroyed in reverse order, alloc
    // before bus, so this call has to run here, while both still exist.
    void TearDown() override { f_00289dcc(gaddr(&bus), 0, 0, 0, sp()); }

    static u32 sp() { return ktest::gsp(); }
    // Rewrites one fixed buffer, so the address in device slot 12 stays valid across calls. The
    // buffer holds 15 characters and the terminator; longer text is cut.
    void set_version(const char* v) {
        std::snprintf(version, sizeof version, "%s", v);
        device.answers[12] = gaddr(version);
    }
    // A kernel module made by the factory, with only its registry set.
    u32 bare_module() {
        // The factory also makes the module current, which is why getters that take no module
        // argument find it. With only the registry set, nothing is registered with the display,
        // bus or hub, so a test's recorded calls come from its own getters.
        const u32 m = lo32(f_00371608(alloc.addr(), 0, 0, 0, sp()));
        ref<KernelModule>(m).base.registry = registry.addr();
        return m;
    }
    // A kernel module made and initialised as the framework does.
    u32 initialised_module() {
        // The registry is not set by hand here: initialisation takes it from context slot 8. It
        // also fetches the display, so display and device are already cached when this returns.
        const u32 m = lo32(f_00371608(alloc.addr(), 0, 0, 0, sp()));
        f_00370e68(m, context.addr(), descriptor.addr(), alloc.addr(), sp());
        return m;
    }
    // Counts requests for a type, including those answered with 0, because recording happens
    // before the lookup.
    size_t gets(u32 type) {
        size_t n = 0;
        for (const auto& c : ktest::calls_of(registry.addr(), 3)) n += c.a == type;
        return n;
    }

    FakeObject registry{"registry"}, context{"context"}, descriptor{"descriptor"};
    FakeObject display{"display"}, device{"device"}, keyboard{"keyboard"}, accel{"accel"}, touch{"touch"},
        link{"link"};
    std::map<u32, FakeObject*> services;
    char version[16] = {};
    alignas(8) EventBus bus{};
    LifecycleHub hub{};
    ktest::CountingAllocator alloc;
};

// The empty call log matters as much as the zeros: it shows that null comes from the absence of a
// module and not from a registry that was asked and had no answer.
TEST_F(KernelServices, WithoutAKernelModuleGettersAnswerNullAndAskNobody) {
    EXPECT_EQ(lo32(f_00370b4c(0, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00370d04(0, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00371018(0, 0, 0, 0, sp())), 0u);
    f_00371798(0x1234, 0, 0, 0, sp());
    EXPECT_EQ(g_kernel.module100, 0u);
    EXPECT_TRUE(ktest::calls().empty());
}

TEST_F(KernelServices, AServiceIsFetchedOnceAndAgainAfterTeardown) {
    const u32 m = bare_module();
    EXPECT_EQ(lo32(f_00370b4c(0, 0, 0, 0, sp())), keyboard.addr());
    EXPECT_EQ(lo32(f_00370b4c(0, 0, 0, 0, sp())), keyboard.addr());
    EXPECT_EQ(gets(600), 1u);
    EXPECT_EQ(lo32(f_00370c34(0, 0, 0, 0, sp())), touch.addr());
    EXPECT_EQ(lo32(f_00370fac(0, 0, 0, 0, sp())), link.addr());
    // Three services were cached above, 600, 1000 and 1700, hence three calls to registry slot 5.
    // Teardown clears the cached words and the registry but leaves the module current, so putting
    // the registry back is enough to make the getters work again.
    f_003700c4(m, 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(registry.addr(), 5).size(), 3u) << "every cached service released";
    EXPECT_EQ(g_kernel.module600, 0u);
    EXPECT_EQ(lo32(f_00370b4c(0, 0, 0, 0, sp())), 0u) << "the torn-down module has no registry";
    ref<KernelModule>(m).base.registry = registry.addr();
    f_00370b4c(0, 0, 0, 0, sp());
    // The count goes from 1 to 2: the getter call made without a registry added nothing, and the
    // one after it was restored had to ask because the cached word had been cleared.
    EXPECT_EQ(gets(600), 2u);
}

// A zero answer is not cached, so a service that appears later can still be found. Both calls
// reach the registry, giving a count of 2.
TEST_F(KernelServices, AMissingServiceIsAskedForAgain) {
    bare_module();
    services.erase(600);
    EXPECT_EQ(lo32(f_00370b4c(0, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00370b4c(0, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(gets(600), 2u);
}

// Caching covers the fetch only. Slot 15 is called with 1 on each getter call, carrying that
// call's second argument, so the two calls record 7 and then 8.
TEST_F(KernelServices, TheType100GetterSwitchesTheModuleOnEveryTime) {
    bare_module();
    f_00370bb4(0, 7, 0, 0, sp());
    f_00370bb4(0, 8, 0, 0, sp());
    auto on = ktest::calls_of(accel.addr(), 15);
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].a, 1u);
    EXPECT_EQ(on[1].b, 8u) << "the caller's second argument is passed on";
}

TEST_F(KernelServices, TheSystemVersionDecidesWhetherTheDisplaySizeWaits) {
    // The rows fit a test of the first and third characters: "3x0" waits although it has no dot,
    // and "3.1.5" waits whatever follows the 1, while "3.2" and the bare "3" settle at once.
    const struct {
        const char* version;
        u8 settled;
    } table[] = {{"3.0", 0}, {"3.1", 0}, {"3.1.5", 0}, {"3x0", 0}, {"2.3", 1},
                 {"4.0", 1}, {"3.2", 1}, {"3", 1},     {"", 1}};
    for (const auto& row : table) {
        // Without this reset the display would remain cached after the first row, and later rows
        // would see the old size_settled instead of a fresh decision. The version may be set after
        // the module is made because it is read when the display is fetched.
        f_00371098(0, 0, 0, 0, sp());
        bare_module();
        set_version(row.version);
        ASSERT_EQ(lo32(f_00370d04(0, 0, 0, 0, sp())), display.addr());
        EXPECT_EQ(g_kernel.size_settled, row.settled) << row.version;
    }
    EXPECT_EQ(g_kernel.display_a, 854u);
    EXPECT_EQ(g_kernel.display_b, 480u);
    EXPECT_EQ(g_kernel.module300, device.addr());
}

TEST_F(KernelServices, TheFirstWiderNotificationSettlesAWaitingDisplay) {
    const u32 m = bare_module();
    set_version("3.0");
    f_00370d04(0, 0, 0, 0, sp());
    auto first = ktest::calls_of(display.addr(), DISPLAY_ADD);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].a, m + 48) << "the kernel's display-listener interface";
    ASSERT_EQ(g_kernel.size_settled, 0);
    display.answers = {{27, 2}, {21, 1280}, {22, 720}};
    const u32 iface = m + 48;
    // The interface at m + 48 starts with its own vtable pointer, and byte offset 8 is slot 2 of
    // that table. The interface address, not m, is passed as self. Here 100 is not above 200, so
    // the display keeps waiting.
    call_ind(ref<u32>(ref<u32>(iface) + 8), iface, 0, 100, 200, sp());  // value 1 not above value 2
    EXPECT_EQ(g_kernel.size_settled, 0);
    call_ind(ref<u32>(ref<u32>(iface) + 8), iface, 0, 200, 100, sp());
    EXPECT_EQ(g_kernel.size_settled, 1);
    EXPECT_EQ(g_kernel_orientation, 2u);
    EXPECT_EQ(g_kernel.display_a, 1280u);
    // These answers differ from the stored ones on purpose: if a settled display were queried
    // again, display_a would turn from 1280 into 1.
    display.answers = {{27, 8}, {21, 1}, {22, 2}};
    call_ind(ref<u32>(ref<u32>(iface) + 8), iface, 0, 200, 100, sp());
    EXPECT_EQ(g_kernel.display_a, 1280u) << "later notifications change nothing";
}

TEST_F(KernelServices, ATurnedDisplaySwapsTheDimensions) {
    bare_module();
    // Set before the first getter, so the fetch stores 8 as the orientation. The stored pair stays
    // 854 and 480; the getters choose between them on each call, which is why writing the
    // orientation word directly flips both results. Orientations 2 and 8 swap the pair, 1 does
    // not.
    display.answers[27] = 8;
    EXPECT_EQ(lo32(f_00370f5c(0, 0, 0, 0, sp())), 480u);
    EXPECT_EQ(lo32(f_00370f0c(0, 0, 0, 0, sp())), 854u);
    g_kernel_orientation = 1;
    EXPECT_EQ(lo32(f_00370f5c(0, 0, 0, 0, sp())), 854u);
    EXPECT_EQ(lo32(f_00370f0c(0, 0, 0, 0, sp())), 480u);
    display.answers[28] = 77;
    EXPECT_EQ(lo32(f_00370ec4(2, 9, 0, 0, sp())), 77u) << "the display's answer";
    EXPECT_EQ(g_kernel_orientation, 2u);
    EXPECT_EQ(lo32(f_00370f5c(0, 0, 0, 0, sp())), 480u);
}

TEST_F(KernelServices, ListenersAreRecordedOnceAndRemovedOnlyWhenPresent) {
    bare_module();
    const u32 service = lo32(f_00370c34(0, 0, 0, 0, sp()));
    // The made-up listener words are only recorded by the fake, never dereferenced there. The
    // repeated add is stopped by the kernel's own list, so slot 8 sees one call; likewise,
    // removing the unrecorded 0x5008 never reaches slot 9.
    f_00371e50(0x5000, service, 0, 0, sp());
    f_00371e50(0x5000, service, 0, 0, sp());
    f_00371e50(0x5004, keyboard.addr(), 0, 0, sp());  // not the cached kind-1000 service
    EXPECT_EQ(ktest::calls_of(touch.addr(), 8).size(), 1u);
    EXPECT_EQ(ktest::calls_of(keyboard.addr()).size(), 0u);
    f_003709d8(0x5008, service, 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(touch.addr(), 9).empty());
    f_003709d8(0x5000, service, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(touch.addr(), 9).size(), 1u);
    EXPECT_EQ(g_kernel.module1000_list.list.end, g_kernel.module1000_list.list.begin);
}

TEST_F(KernelServices, TheFifthListenerGrowsAListOfFourToEight) {
    bare_module();
    const u32 service = lo32(f_00370b4c(0, 0, 0, 0, sp()));
    const WordArray& l = g_kernel.module600_lists[2].list;
    std::vector<u32> caps;
    for (u32 i = 0; i < 5; i++) {
        f_003720e4(0x6000 + 4 * i, service, 0, 0, sp());
        // The fields are byte addresses, so dividing by 4 gives words. Capacity doubles only when
        // the list is full: the third add takes 2 to 4, the fourth fits, and the fifth takes 4 to
        // 8.
        caps.push_back((l.cap - l.begin) / 4);
    }
    EXPECT_EQ(caps, (std::vector<u32>{1, 2, 4, 4, 8}));
    EXPECT_EQ(ktest::calls_of(keyboard.addr(), 10).size(), 5u);
    // A service the kernel did not hand out keeps no listeners of its own.
    f_003720e4(0x6100, touch.addr(), 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(touch.addr(), 10).empty());
    EXPECT_EQ(g_kernel.service29_lists[2].list.end, g_kernel.service29_lists[2].list.begin);
}

TEST_F(KernelServices, InitialisationRegistersTheKernelsThreeInterfaces) {
    // The interfaces are sub-objects of the module at offsets 44, 48 and 52. Each registration
    // therefore holds an address inside the module, and must be undone before the module's memory
    // is freed.
    const u32 m = initialised_module();
    EXPECT_EQ(g_kernel.context, context.addr());
    EXPECT_EQ(g_kernel.allocator, alloc.addr());
    auto& km = ref<KernelModule>(m);
    EXPECT_EQ(km.base.registry, registry.addr());
    EXPECT_EQ(ref<u32>(hub.listeners.begin), m + 44) << "lifecycle-listener interface with the hub";
    auto adds = ktest::calls_of(display.addr(), DISPLAY_ADD);
    ASSERT_EQ(adds.size(), 2u) << "from the first fetch and from the initialisation";
    EXPECT_EQ(adds[1].a, m + 48);
    EXPECT_EQ(adds[1].b, descriptor.addr());
    EXPECT_EQ(bus.map.element_count, 2u) << "the notifiers of events 10 and 14";
    const auto& updates = ref<ListenerList>(km.base.helpers[0] + 16);
    // A difference of 4 bytes is exactly one entry.
    ASSERT_EQ(updates.end - updates.begin, 4u);
    EXPECT_EQ(ref<u32>(updates.begin), m + 52) << "the update-listener interface with the event-10 notifier";
}

// No getter ran, so there is nothing to release and the registry sees no call at all; the zeroed
// allocator shows that the module itself was still undone.
TEST_F(KernelServices, TeardownWithoutCachedServicesOnlyUndoesTheModule) {
    const u32 m = bare_module();
    ktest::clear_calls();
    f_003700c4(m, 0, 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(registry.addr()).empty());
    EXPECT_EQ(ref<KernelModule>(m).base.allocator, 0u);
}

TEST_F(KernelServices, TeardownUnregistersEveryListenerAndReleasesEveryService) {
    const u32 m = initialised_module();
    f_003720e4(0x7000, lo32(f_00370b4c(0, 0, 0, 0, sp())), 0, 0, sp());
    f_00371798(0x7004, 0, 0, 0, sp());
    f_00371e50(0x7008, lo32(f_00370c34(0, 0, 0, 0, sp())), 0, 0, sp());
    f_00371358(0x700c, 0, 0, 0, sp());
    // Drops the calls made while adding listeners, so that what follows counts teardown's calls
    // only.
    ktest::clear_calls();
    f_003700c4(m, 0, 0, 0, sp());
    auto keyboard_calls = ktest::calls_of(keyboard.addr());
    ASSERT_EQ(keyboard_calls.size(), 1u);
    EXPECT_EQ(keyboard_calls[0].slot, 11u);
    EXPECT_EQ(keyboard_calls[0].a, 0x7000u);
    auto accel_calls = ktest::calls_of(accel.addr());
    // Order matters here: the listener is removed through slot 9 before slot 15 switches the
    // service off. The keyboard's removal slot is 11, unlike the 9 used by accel, touch and
    // display.
    ASSERT_EQ(accel_calls.size(), 2u);
    EXPECT_EQ(accel_calls[0].slot, 9u);
    EXPECT_EQ(accel_calls[1].slot, 15u);
    EXPECT_EQ(accel_calls[1].a, 0u) << "switched off";
    EXPECT_EQ(ktest::calls_of(touch.addr(), 9).size(), 1u);
    EXPECT_EQ(ktest::calls_of(display.addr(), 9).size(), 1u) << "the display listener removed";
    EXPECT_EQ(ktest::calls_of(registry.addr(), 5).size(), 5u) << "600, 100, 1000, display, 300";
    for (u32 w :
         {g_kernel.module600, g_kernel.module100, g_kernel.module1000, g_kernel.display, g_kernel.module300})
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(g_kernel.update_listeners.end, g_kernel.update_listeners.begin);
    EXPECT_EQ(bus.map.element_count, 0u) << "the notifiers unsubscribed";
    // The hub counts removed entries separately, so the length of its list alone is not the number
    // of live listeners. One entry still in place with removed at 1 gives 4 / 4 - 1 = 0.
    EXPECT_EQ((hub.listeners.end - hub.listeners.begin) / 4 - hub.listeners.removed, 0u);
}

TEST_F(KernelServices, DestructionClearsTheKernelWords) {
    const u32 m = initialised_module();
    f_003700c4(m, 0, 0, 0, sp());
    // Slot 0 destroys the module without freeing its block, so the test returns the block to the
    // allocator at the end. Teardown comes first because it needs the module's registry and
    // listener records.
    vcall(m, 0, 0, 0, 0, sp());
    EXPECT_EQ(g_kernel.module, 0u);
    EXPECT_EQ(g_kernel.context, 0u);
    EXPECT_EQ(g_kernel.allocator, 0u);
    EXPECT_EQ(lo32(f_00370c34(0, 0, 0, 0, sp())), 0u);
    vcall(alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
}

// Slots 5 and 6 return the count after the change, starting from 0: 1, 2, then back to 1. Slot 4
// hands out the interface at m + 4, whose slot 0 forwards to the descriptor.
TEST_F(KernelServices, TheModuleRefCountAndInterfaceForwarders) {
    const u32 m = initialised_module();
    EXPECT_EQ(lo32(vcall(m, 5, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(m, 5, 0, 0, 0, sp())), 2u);
    EXPECT_EQ(lo32(vcall(m, 6, 0, 0, 0, sp())), 1u);
    const u32 iface = lo32(vcall(m, 4, 0, 0, 0, sp()));
    EXPECT_EQ(iface, m + 4);
    descriptor.answers[0] = 1000000;
    EXPECT_EQ(lo32(vcall(iface, 0, 0, 0, 0, sp())), 1000000u) << "the descriptor's identity";
}

// ---- start-up gate, relays, update calls ----

class KernelStartup : public KernelServices {
protected:
    // The base setup comes first because loading the image captures stdout itself, and gtest
    // permits one capture at a time. A test that ends the capture must start another, since
    // TearDown ends it again.
    void SetUp() override {
        KernelServices::SetUp();
        f_0027ec78(gaddr(g_vm_obj), 0, 0, 0, sp());
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        testing::internal::GetCapturedStdout();
        KernelServices::TearDown();
    }
    // The same update-listener interface that initialisation registers with the event-10 notifier.
    static u32 gate_of(u32 m) { return m + 52; }
};

TEST_F(KernelStartup, TheGateWaitsForTheDisplaySizeAndAsksAgainOnTheNextUpdate) {
    const u32 m = initialised_module();
    set_version("3.0");
    // Initialisation already cached and settled the display under version 4.0. Clearing the cached
    // word makes the next getter fetch it again and decide anew with 3.0, leaving the size
    // unsettled.
    g_kernel.display = 0;
    f_00370d04(0, 0, 0, 0, sp());
    ASSERT_EQ(g_kernel.size_settled, 0);
    const u32 gate = gate_of(m);
    call_ind(ref<u32>(ref<u32>(gate) + 8), gate, 0, 0, 0, sp());
    call_ind(ref<u32>(ref<u32>(gate) + 8), gate, 0, 0, 0, sp());
    EXPECT_EQ(g_kernel.startup_complete, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string call = "call com/qxmobile/Query.isContentReady";
    size_t asks = 0;
    // Each gate call prints one line for the Java query, so two updates give two matches. The flag
    // stays 0 because the display size never settles.
    for (size_t p = out.find(call); p != std::string::npos; p = out.find(call, p + 1)) asks++;
    EXPECT_EQ(asks, 2u) << out;
    testing::internal::CaptureStdout();
}

// EXPECT_EXIT runs its block in a child process and matches the child's stderr, which is why the
// flag is printed there. The globals changed by start-up, startup_complete included, stay
// unchanged in this process.
TEST_F(KernelStartup, OnceReadyAndSettledTheGateStartsTheRenderingLayer) {
    const u32 m = initialised_module();
    ASSERT_EQ(g_kernel.size_settled, 1);
    testing::internal::GetCapturedStdout();
    // The rendering layer's start-up sequence (binding registry, log channels, record tracker)
    // runs, then the application object is made and initialised with its render object, and the
    // game's start-up goes on through the sound manager and the registrations of the named
    // bindings to its first state; the gate then takes itself off the update list and marks the
    // start-up complete.
    EXPECT_EXIT(
        {
            f_00371c50(gate_of(m), 0, 0, 0, sp());
            std::fprintf(stderr, "start-up complete=%d\n", g_kernel.startup_complete);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "start-up complete=1\n");
    testing::internal::CaptureStdout();
}

TEST_F(KernelStartup, RelaysWaitForStartUpExceptTheRefresh) {
    initialised_module();
    for (fn_t relay : {f_00371690, f_003716d4, f_00371718, f_0037175c}) {
        // A held-back relay leaves its first two argument registers as the 64-bit result, so 0x11
        // and 0x22 come back as a pair.
        const u64 r = relay(0x11, 0x22, 0x33, 0, sp());
        EXPECT_EQ(r, pair64(0x11, 0x22)) << "its first two arguments, nothing called";
    }
    // Setting the flag directly opens the relays without running the whole start-up sequence.
    g_kernel.startup_complete = 1;
    testing::internal::GetCapturedStdout();
    // Once started, the relay passes the call on: the application's shutdown runs to its end.
    EXPECT_EXIT(
        {
            f_00371690(0x11, 0x22, 0x33, 0, sp());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    testing::internal::CaptureStdout();
}

namespace {
// Notes what the callable saw, inside the fake itself: its two arguments in words 0 and 1, and in
// word 2 the update call's done flag sampled during the run. Word 3 must already hold the update
// call's address, as it is dereferenced here.
uint64_t callable_run(u32 self, u32 value, u32 second, u32, u32) {
    auto* o = ptr<FakeObject>(self);
    o->words[0] = value;
    o->words[1] = second;
    o->words[2] = ref<UpdateCall>(o->words[3]).done;
    return 0;
}
}  // namespace

TEST_F(KernelStartup, AnUpdateCallRunsItsCallableWhileRegistered) {
    const u32 m = initialised_module();
    FakeObject callable("callable");
    SharedPtr handle{};
    f_0037297c(gaddr(&handle), callable.addr(), 0, 0, sp());
    ASSERT_NE(handle.obj, 0u);
    ASSERT_NE(handle.ctrl, 0u);
    EXPECT_EQ(ref<u32>(handle.ctrl + 16), handle.obj);
    auto& call = ref<UpdateCall>(handle.obj);
    EXPECT_EQ(call.registered, 0);
    EXPECT_EQ(call.done, 1);

    callable.words[3] = handle.obj;
    callable.hook = [&](u32 slot, u32 a, u32 b, u32, u32 s) -> u64 {
        return slot == 2 ? callable_run(callable.addr(), a, b, 0, s) : 0;
    };
    // The second call finds the update call registered and adds nothing. The notifier's list also
    // holds the kernel's own interface, so the loop below counts matching entries instead of
    // checking the list's length.
    vcall(handle.obj, 2, 0, 0, 0, sp());
    vcall(handle.obj, 2, 0, 0, 0, sp());
    const u32 notifier = ref<KernelModule>(m).base.helpers[0];
    const auto& list = ref<ListenerList>(notifier + 16);
    size_t entries = 0;
    for (u32 a = list.begin; a != list.end; a += 4) entries += ref<u32>(a) == handle.obj + 4;
    EXPECT_EQ(entries, 1u) << "registered once";
    EXPECT_EQ(g_kernel.update_listeners.end - g_kernel.update_listeners.begin, 4u);

    const u32 iface = handle.obj + 4;
    // Delivers an update by hand through slot 2 of the interface at offset 4. The value 0x99
    // reaches the callable, and done goes from 1 to 0 for the run and back to 1 afterwards.
    call_ind(ref<u32>(ref<u32>(iface) + 8), iface, 0x99, 0, 0, sp());
    EXPECT_EQ(callable.words[0], 0x99u);
    EXPECT_EQ(callable.words[1], 0u);
    EXPECT_EQ(callable.words[2], 0u) << "not done while the callable runs";
    EXPECT_EQ(call.done, 1);

    vcall(handle.obj, 4, 0, 0, 0, sp());  // call and wait: unregisters, no run in progress
    EXPECT_EQ(call.registered, 0);
    EXPECT_EQ(g_kernel.update_listeners.end, g_kernel.update_listeners.begin);
}

}  // namespace
