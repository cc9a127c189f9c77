// The display module as the Android display: created through its creation entry on the
// stand-in image, initialised with a context double over the real event bus, then driven by the
// surface and frame natives: stored size and orientation, display and surface listeners, the GL
// interface by kind (a double), API level, deinit and teardown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "front/screen_size.h"
#include "game/shell/display_types.h"
#include "game/shell/types.h"
#include "game/system/platform/module_manager.h"
#include "game/system/platform/platform_events.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"

using ktest::Call;
using ktest::calls_of;
using ktest::CountingAllocator;
using ktest::FakeObject;

namespace {

u32 sp() { return ktest::gsp(); }

// A GlInterface double: entries 0, 2, 4, 5 and 205 record their calls; every other entry
// records as -1.
struct GlDouble {
    // One more than 205, the highest entry that a test expects to be called.
    static constexpr u32 ENTRIES = 206;
    u32 vtable;
    // The entries are plain functions without access to a test object, so they share this one log.
    // SetUp clears it, and tests clear it again where earlier calls would mix in.
    static std::vector<std::pair<int, std::vector<u32>>>& log() {
        static std::vector<std::pair<int, std::vector<u32>>> l;
        return l;
    }
    // One instantiation per slot, because a called function cannot otherwise tell which table
    // entry led to it. The object argument is dropped, and the next two are kept.
    template <int SLOT>
    static u64 entry(u32, u32 a, u32 b, u32, u32) {
        log().push_back({SLOT, {a, b}});
        return ret(SLOT == 2 ? 0x600d : 0);
    }
    static u32 table() {
        // The table is built once per loaded image, because its stubs belong to that load. Display
        // reloads for every test, and a table kept from an earlier load would hold stale entries.
        static u32 t[ENTRIES];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            const u32 other = ktest::stub_of("gl_double_other", entry<-1>);
            // The whole table is filled before the five named entries are set, so an unexpected
            // call is logged as -1 and fails a comparison instead of jumping through address 0.
            for (u32& w : t) w = other;
            t[0] = ktest::stub_of("gl_double_0", entry<0>);
            t[2] = ktest::stub_of("gl_double_2", entry<2>);
            t[4] = ktest::stub_of("gl_double_4", entry<4>);
            t[5] = ktest::stub_of("gl_double_5", entry<5>);
            t[205] = ktest::stub_of("gl_double_205", entry<205>);
            built_for = ktest::load_generation();
        }
        return gaddr(t);
    }
};

// Fixture that gives each test a freshly loaded image and a new bus, so that subscriptions,
// registrations and display state cannot leak from one test to the next. The doubles are made
// after the reload.
class Display : public testing::Test {
protected:
    void SetUp() override {
        ktest::reload();
        testing::internal::CaptureStdout();
        for (u32 i = 0; i < n_init; i++) call_ind(init_fns[i], 0, 0, 0, 0, sp());
        call_ind(onload_addr, gaddr(g_vm_obj), 0, 0, 0, sp());
        testing::internal::GetCapturedStdout();
        // The Java log is switched off to keep the test output short. It is a global, so the
        // previous value is put back in TearDown.
        saved_log_ = g_log_java;
        g_log_java = 0;
        g_platform.state = 1;
        alloc_ = std::make_unique<CountingAllocator>();
        context_ = std::make_unique<FakeObject>("context");
        descriptor_ = std::make_unique<FakeObject>("descriptor");
        // Init takes the bus from slot 9 and the registry from slot 8. The arbitrary 0x5e6 lets a
        // test see that the registry word was stored.
        context_->hook = [](u32 slot, u32, u32, u32, u32) -> u64 {
            return slot == 9 ? ret(g_platform.bus) : slot == 8 ? ret(0x5e6) : ret(0);
        };
        GlDouble::log().clear();
        ktest::clear_calls();
    }
    void TearDown() override { g_log_java = saved_log_; }

    u32 create() {
        const u32 d = lo32(f_003c0128(alloc_->addr(), 0, 0, 0, sp()));
        EXPECT_NE(d, 0u);
        return d;
    }
    // Slot 2 is init. No reference is taken here, so tests that finish the display run the
    // destructor and the free by hand.
    u32 create_and_init() {
        const u32 d = create();
        vcall(d, 2, context_->addr(), descriptor_->addr(), alloc_->addr(), sp());
        return d;
    }
    static DisplayModule& at(u32 d) { return ref<DisplayModule>(d); }
    static AndroidDisplayModule& android(u32 d) { return ref<AndroidDisplayModule>(d); }
    static u32 iface(u32 d) { return d + 4; }
    // Calls an entry of the interface, which lies 4 bytes into the module. Entries of the module's
    // own table are called with vcall on d instead, and the two numberings are separate.
    static u32 ask(u32 d, u32 entry, u32 a = 0, u32 b = 0) {
        return lo32(vcall(iface(d), entry, a, b, 0, sp()));
    }

    // ASSERT_NE returns from the function on failure, which gtest permits only in one returning
    // void. A missing export thus fails the test without a call to address 0.
    static void native(const char* name, u32 a = 0, u32 b = 0) {
        const u32 fn = find_export(name);
        ASSERT_NE(fn, 0u) << name;
        call_ind(fn, gaddr(g_env_obj), 0, a, b, sp());
    }
    static void surface_changed(u32 w, u32 h) {
        native("Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceChanged", w, h);
    }
    static void surface_created() { native("Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceCreated"); }
    static void draw_frame() { native("Java_com_qx_nimbus_AndroidRenderer_NativeOnDrawFrame"); }
    // A posted id waits in the queue until run_bus, whereas send has called the subscribers by the
    // time it returns.
    static void post(u32 id) { vcall(g_platform.bus, BUS_SLOT_POST, id, 0, 0, StackArgs(sp(), {0}).sp); }
    static void run_bus() { vcall(g_platform.bus, BUS_SLOT_RUN, 0, 0, 0, sp()); }
    static void send(u32 id, u32 event) { vcall(g_platform.bus, BUS_SLOT_SEND, id, event, 0, sp()); }

    // Subscribes a recorder to a framework notification; it keeps the first two payload words.
    struct Observer {
        FakeObject obj{"observer"};
        std::vector<std::pair<u32, u32>> seen;
        Observer(u32 id) {
            obj.hook = [this](u32 slot, u32, u32 event, u32, u32) -> u64 {
                // A notification without an event record is not recorded, so seen counts just
                // those that carry a payload.
                if (slot == 2 && event)
                    seen.push_back(
                        {ref<PlatformEvent>(event).payload[0], ref<PlatformEvent>(event).payload[1]});
                return ret(1);
            };
            vcall(g_platform.bus, BUS_SLOT_SUBSCRIBE, obj.addr(), id, 0, StackArgs(sp(), {0}).sp);
        }
    };

    // The bounds are byte addresses and an entry is one 32-bit address, so a span of 12 bytes is
    // three listeners.
    static u32 listeners_of(const ListenerList& l) { return (l.end - l.begin) / 4; }

    // A GL double allocated through the module's allocator, as the factory would.
    u32 make_gl(u32 d, s32 kind) {
        const u32 gl = lo32(vcall(alloc_->addr(), ALLOC_SLOT_ALLOCATE, sizeof(GlDouble), 0, 0, sp()));
        ref<GlDouble>(gl).vtable = GlDouble::table();
        at(d).gl = gl;
        at(d).gl_kind = kind;
        return gl;
    }

    // Made after the image is loaded: their tables hold stubs of that load.
    std::unique_ptr<CountingAllocator> alloc_;
    std::unique_ptr<FakeObject> context_, descriptor_;
    int saved_log_ = 0;
};

TEST_F(Display, CreationBuildsTheAndroidDisplayAndAsksTheDelegateOnce) {
    const u32 d = create();
    ASSERT_NE(d, 0u);
    const auto& a = android(d);
    EXPECT_EQ(a.base.vtable, gaddr(vt_AndroidDisplayModule));
    EXPECT_EQ(a.base.iface, gaddr(vt_AndroidDisplayModuleIface));
    EXPECT_EQ(a.base.listener_vtable, gaddr(vt_AndroidDisplayModuleListener));
    EXPECT_EQ(a.base.api_level, 0);
    EXPECT_EQ(a.base.gl_kind, 0);
    EXPECT_EQ(a.base.gl, 0u);
    EXPECT_EQ(a.base.width, 0);
    EXPECT_EQ(a.base.orientation, 0);
    EXPECT_EQ(a.base.flag, 1);
    EXPECT_EQ(a.base.display_listeners.allocator, lo32(f_0027e560(0, 0, 0, 0, sp())));
    EXPECT_NE(a.java.obj, 0u);
    EXPECT_NE(a.orientation_method, 0u);
    EXPECT_NE(a.set_orientation_method, 0u);
    EXPECT_EQ(a.default_width, s32(cv_touch_output_w));
    EXPECT_EQ(a.default_height, s32(cv_touch_output_h));
    EXPECT_EQ(a.dpi_x, 160.0f);
    EXPECT_EQ(a.dpi_y, 160.0f);

    float x = 0, y = 0;
    vcall(iface(d), DISPLAY_IFACE_DPI, gaddr(&x), gaddr(&y), 0, sp());
    EXPECT_EQ(x, 160.0f);
    EXPECT_EQ(y, 160.0f);

    // Later answers of the delegate are not seen.
    const u32 saved_w = cv_touch_output_w;
    // The source is changed after creation, and the natural width must still be the first answer.
    // The global is restored straight away, because the rest of the program reads it too.
    cv_touch_output_w = saved_w + 100;
    EXPECT_EQ(lo32(vcall(d, DISPLAY_OWN_NATURAL_WIDTH, 0, 0, 0, sp())), saved_w);
    cv_touch_output_w = saved_w;

    // The allocation: 160 bytes, a name, flags 1, alignment 4.
    FakeObject empty("no memory");
    ktest::clear_calls();
    EXPECT_EQ(lo32(f_003c0128(empty.addr(), 0, 0, 0, sp())), 0u);
    auto c = calls_of(empty.addr(), ALLOC_SLOT_ALIGNED);
    // One entry means that the creation gives up after a single refusal and does not retry.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].a, sizeof(AndroidDisplayModule));
    EXPECT_NE(c[0].b, 0u);
    EXPECT_EQ(c[0].c, 1u);
    EXPECT_EQ(c[0].d, 4u);
}

TEST_F(Display, InitTakesTheDefaultSizeAndTheDelegatesOrientation) {
    const u32 d = create_and_init();
    EXPECT_EQ(at(d).bus, g_platform.bus);
    EXPECT_EQ(at(d).registry, 0x5e6u);
    // Init moves both lists to the allocator it was given. Before it, the display list has the one
    // that f_0027e560 answers, as the creation test checks.
    EXPECT_EQ(at(d).display_listeners.allocator, alloc_->addr());
    EXPECT_EQ(at(d).surface_listeners.allocator, alloc_->addr());
    EXPECT_EQ(ask(d, DISPLAY_IFACE_WIDTH), cv_touch_output_w);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_HEIGHT), cv_touch_output_h);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_ORIENTATION), 1u);
    // The destructor is run without a deinit, and freeing the module's block must then leave
    // nothing allocated. It answers the module's own address.
    EXPECT_EQ(lo32(vcall(d, 0, 0, 0, 0, sp())), d);  // destructor
    vcall(alloc_->addr(), ALLOC_SLOT_FREE, d, 0, 0, sp());
    EXPECT_EQ(alloc_->live, 0);
}

TEST_F(Display, SurfaceEventsThroughTheBusSetTheSizeAndTellListenersOnlyOnChange) {
    const u32 d = create_and_init();
    FakeObject listener("display listener");
    vcall(iface(d), DISPLAY_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());
    Observer sizes(DISPLAY_NOTE_SIZE);

    // The three natives queue their events, and a single run of the bus delivers them in one go.
    surface_created();
    surface_changed(1280, 720);
    draw_frame();
    run_bus();
    EXPECT_EQ(at(d).width, 1280);
    EXPECT_EQ(at(d).height, 720);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_WIDTH), 1280u);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_HEIGHT), 720u);
    auto c = calls_of(listener.addr(), DISPLAY_LISTENER_SIZE);
    ASSERT_EQ(c.size(), 1u);
    // A listener gets the interface address first and then width and height, while the bus
    // notification carries the two sizes as its first payload words.
    EXPECT_EQ(c[0].a, iface(d));
    EXPECT_EQ(c[0].b, 1280u);
    EXPECT_EQ(c[0].c, 720u);
    ASSERT_EQ(sizes.seen.size(), 1u);
    EXPECT_EQ(sizes.seen[0], std::make_pair(1280u, 720u));

    // The same size again: nothing; a turned size: told again.
    surface_changed(1280, 720);
    run_bus();
    EXPECT_EQ(calls_of(listener.addr(), DISPLAY_LISTENER_SIZE).size(), 1u);
    EXPECT_EQ(sizes.seen.size(), 1u);
    // The same two numbers, swapped: width and height are compared each in its own place, so a
    // turn counts as a change.
    surface_changed(720, 1280);
    run_bus();
    EXPECT_EQ(calls_of(listener.addr(), DISPLAY_LISTENER_SIZE).size(), 2u);
    EXPECT_EQ(sizes.seen.back(), std::make_pair(720u, 1280u));

    // A size or surface-created event without its record changes nothing.
    send(DISPLAY_EVENT_SURFACE_CHANGED, 0);
    send(DISPLAY_EVENT_SURFACE_CREATED, 0);
    EXPECT_EQ(at(d).width, 720);
}

TEST_F(Display, ListenerListsTolerateChangesDuringANotification) {
    const u32 d = create_and_init();
    FakeObject a("a"), b("b"), c("c"), late("late");
    std::vector<u32> rooms;
    // The fourth add repeats a. Three listeners need 12 bytes, which doubled the room from 8 to
    // 16, and the duplicate leaves it at 16.
    for (FakeObject* l : {&a, &b, &c, &a}) {
        vcall(iface(d), DISPLAY_IFACE_ADD_LISTENER, l->addr(), 0, 0, sp());
        rooms.push_back(at(d).display_listeners.cap - at(d).display_listeners.begin);
    }
    vcall(iface(d), DISPLAY_IFACE_ADD_LISTENER, 0, 0, 0, sp());
    EXPECT_EQ(listeners_of(at(d).display_listeners), 3u) << "no duplicates, no null";
    EXPECT_EQ(rooms, (std::vector<u32>{4, 8, 16, 16})) << "bytes: from one listener, doubling";

    // a removes b and adds a listener (the array grows while it is walked).
    a.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        // This runs in the middle of the walk, at the first listener's turn. The one removed must
        // not be called any more, and the one added at the end is still reached by the same walk.
        if (slot == DISPLAY_LISTENER_SIZE) {
            vcall(iface(d), DISPLAY_IFACE_REMOVE_LISTENER, b.addr(), 0, 0, sp());
            vcall(iface(d), DISPLAY_IFACE_ADD_LISTENER, late.addr(), 0, 0, sp());
        }
        return 0;
    };
    surface_changed(640, 480);
    run_bus();
    EXPECT_EQ(calls_of(a.addr(), DISPLAY_LISTENER_SIZE).size(), 1u);
    EXPECT_TRUE(calls_of(b.addr()).empty());
    EXPECT_EQ(calls_of(c.addr(), DISPLAY_LISTENER_SIZE).size(), 1u);
    EXPECT_EQ(calls_of(late.addr(), DISPLAY_LISTENER_SIZE).size(), 1u);
    const auto& l = at(d).display_listeners;
    // From a, b, c and late the removal leaves three entries. They are closed up in their old
    // order after the notification.
    ASSERT_EQ(listeners_of(l), 3u);
    EXPECT_EQ(l.removed, 0);
    const u32 expected[] = {a.addr(), c.addr(), late.addr()};
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(ref<u32>(l.begin + 4 * i), expected[i]) << i;

    // Removing an absent listener changes nothing.
    vcall(iface(d), DISPLAY_IFACE_REMOVE_LISTENER, b.addr(), 0, 0, sp());
    EXPECT_EQ(at(d).display_listeners.removed, 0);

    // A list whose allocator has no memory stays as it was.
    FakeObject no_memory("no memory");
    // The surface list is still empty, so its first add has to allocate. After the refusal begin
    // is still 0, and no half-made entry is counted.
    at(d).surface_listeners.allocator = no_memory.addr();
    vcall(iface(d), DISPLAY_IFACE_ADD_SURFACE_LISTENER, c.addr(), 0, 0, sp());
    EXPECT_EQ(calls_of(no_memory.addr(), ALLOC_SLOT_ALLOCATE).size(), 1u);
    EXPECT_EQ(at(d).surface_listeners.begin, 0u);
    EXPECT_EQ(listeners_of(at(d).surface_listeners), 0u);
}

TEST_F(Display, SurfaceNotificationsComeOnlyFromThisDisplay) {
    const u32 d = create_and_init();
    FakeObject s("surface listener");
    vcall(iface(d), DISPLAY_IFACE_ADD_SURFACE_LISTENER, s.addr(), 0, 0, sp());
    // An arbitrary mark: surface listeners are expected to receive this word as their second
    // argument.
    at(d).surface_word = 0x77;
    Observer a(DISPLAY_NOTE_SURFACE_A), b(DISPLAY_NOTE_SURFACE_B);

    PlatformEvent e{};
    f_002807a0(gaddr(&e), g_platform.event_allocator, 0, 0, sp());
    // The event's value names the display it belongs to. An address 0x40 past the module is some
    // other display, so neither event may reach the listener.
    e.value = s32(d + 0x40);
    send(DISPLAY_EVENT_SURFACE_A, gaddr(&e));
    send(DISPLAY_EVENT_SURFACE_B, gaddr(&e));
    EXPECT_TRUE(calls_of(s.addr()).empty());

    // The comparison is with the module's address d, although the listeners are then given the
    // interface address as the sender.
    e.value = s32(d);
    send(DISPLAY_EVENT_SURFACE_A, gaddr(&e));
    send(DISPLAY_EVENT_SURFACE_B, gaddr(&e));
    auto ca = calls_of(s.addr(), SURFACE_LISTENER_A), cb = calls_of(s.addr(), SURFACE_LISTENER_B);
    ASSERT_EQ(ca.size(), 1u);
    ASSERT_EQ(cb.size(), 1u);
    EXPECT_EQ(ca[0].a, iface(d));
    EXPECT_EQ(ca[0].b, 0x77u);
    EXPECT_EQ(cb[0].b, 0x77u);
    ASSERT_EQ(a.seen.size(), 1u);
    // No surface has reported a size in this test, so the notification carries the default size
    // taken at creation.
    EXPECT_EQ(a.seen[0], std::make_pair(u32(cv_touch_output_w), u32(cv_touch_output_h)));
    EXPECT_EQ(b.seen.size(), 1u);

    vcall(iface(d), DISPLAY_IFACE_REMOVE_SURFACE_LISTENER, s.addr(), 0, 0, sp());
    send(DISPLAY_EVENT_SURFACE_A, gaddr(&e));
    // Still two calls, one for each of the earlier events, so the removed listener heard nothing
    // from the third.
    EXPECT_EQ(calls_of(s.addr()).size(), 2u);
    EXPECT_EQ(listeners_of(at(d).surface_listeners), 0u);
}

TEST_F(Display, FrameAndControlEventsReachTheGlInterfaceByKind) {
    // Which GL entry a frame and the 0x40005 event should reach for each kind. The rows with a
    // kind of 3 or 4 but no object check that the pointer is tested as well as the kind.
    const struct {
        s32 kind;
        bool object;
        int frame_entry;    // -1: none
        int control_entry;  // for 0x40005
    } cases[] = {
        {0, false, -1, -1}, {1, true, -1, -1}, {2, true, -1, -1},  {3, true, 205, -1},
        {3, false, -1, -1}, {4, true, 5, 4},   {4, false, -1, -1},
    };
    const u32 d = create_and_init();
    for (const auto& row : cases) {
        if (row.object)
            make_gl(d, row.kind);
        else
            at(d).gl = 0, at(d).gl_kind = row.kind;
        // Also drops the entry 0 call that was logged when the previous row's object was
        // destroyed.
        GlDouble::log().clear();
        draw_frame();
        run_bus();
        post(DISPLAY_EVENT_40005);
        run_bus();
        std::vector<int> expected;
        if (row.frame_entry >= 0) expected.push_back(row.frame_entry);
        if (row.control_entry >= 0) expected.push_back(row.control_entry);
        std::vector<int> got;
        for (const auto& [slot, args] : GlDouble::log()) got.push_back(slot);
        EXPECT_EQ(got, expected) << "kind " << row.kind << (row.object ? " with" : " without") << " object";
        // The first argument is the id of the event that led to the call. The frame is run before
        // the control event, so a row with a frame entry logs 0x60005 first.
        if (!got.empty()) EXPECT_EQ(GlDouble::log()[0].second[0], row.frame_entry >= 0 ? 0x60005u : 0x40005u);
        // Frees this row's double, so that the next make_gl does not overwrite a live pointer.
        vcall(d, DISPLAY_OWN_DESTROY_GL, 0, 0, 0, sp());
    }
}

TEST_F(Display, GlInterfaceForwardingAndDestruction) {
    const u32 d = create_and_init();
    EXPECT_EQ(ask(d, DISPLAY_IFACE_QUERY_GL, 1, 2), 0u) << "no interface: no call";
    EXPECT_TRUE(GlDouble::log().empty());

    const u32 gl = make_gl(d, 2);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_GL_KIND), 2u);
    // The two arguments are passed on unchanged and the interface's answer comes back. 0x600d is
    // what entry 2 of the double returns.
    EXPECT_EQ(ask(d, DISPLAY_IFACE_QUERY_GL, 0x11, 0x22), 0x600du);
    ASSERT_EQ(GlDouble::log().size(), 1u);
    EXPECT_EQ(GlDouble::log()[0].first, 2);
    EXPECT_EQ(GlDouble::log()[0].second, (std::vector<u32>{0x11, 0x22}));
    EXPECT_EQ(lo32(vcall(d, 26, 0, 0, 0, sp())), gl);

    const int frees = alloc_->frees;
    // The object's entry 0 runs first and the block is then freed once. Pointer and kind are both
    // cleared, so the repeated call below finds nothing to free.
    ask(d, DISPLAY_IFACE_DESTROY_GL);
    EXPECT_EQ(GlDouble::log().back().first, 0);
    EXPECT_EQ(alloc_->frees, frees + 1);
    EXPECT_EQ(at(d).gl, 0u);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_GL_KIND), 0u);
    ask(d, DISPLAY_IFACE_DESTROY_GL);
    EXPECT_EQ(alloc_->frees, frees + 1);
}

TEST_F(Display, OrientationRequestsAndTheDelegatesAnswer) {
    const u32 d = create_and_init();
    FakeObject listener("display listener");
    vcall(iface(d), DISPLAY_IFACE_ADD_LISTENER, listener.addr(), 0, 0, sp());
    Observer turns(DISPLAY_NOTE_ORIENTATION);

    EXPECT_EQ(ask(d, DISPLAY_IFACE_ORIENTATION_ALLOWED, 4), 1u);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_ORIENTATION_ALLOWED, 15), 1u);
    // 15 is still allowed and 16 is not, so a request for 16 has to be refused below without
    // reaching Java.
    EXPECT_EQ(ask(d, DISPLAY_IFACE_ORIENTATION_ALLOWED, 16), 0u);

    // The log is needed only for this stretch, because the requests are counted from its text.
    g_log_java = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ask(d, DISPLAY_IFACE_REQUEST_ORIENTATION, 4, 0), 1u);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_REQUEST_ORIENTATION, 16, 0), 0u);
    const std::string java = testing::internal::GetCapturedStdout();
    g_log_java = 0;
    size_t n = 0;
    for (size_t at = java.find("DisplayAndroidDelegate.SetStdOrientation"); at != std::string::npos;
         at = java.find("DisplayAndroidDelegate.SetStdOrientation", at + 1))
        n++;
    // Two requests but one Java call: 4 was passed on and 16 was refused before the delegate was
    // asked.
    EXPECT_EQ(n, 1u) << java;

    // The new orientation is in force as soon as the request returns. Listener and bus observer
    // have been told as well, although run_bus was not called.
    EXPECT_EQ(ask(d, DISPLAY_IFACE_ORIENTATION), 4u);
    auto c = calls_of(listener.addr(), DISPLAY_LISTENER_ORIENTATION);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].a, iface(d));
    EXPECT_EQ(c[0].b, 4u);
    ASSERT_EQ(turns.seen.size(), 1u);
    EXPECT_EQ(turns.seen[0].first, 4u);

    // A new surface asks the delegate again, which still answers the natural orientation.
    surface_created();
    run_bus();
    EXPECT_EQ(ask(d, DISPLAY_IFACE_ORIENTATION), 1u);
    c = calls_of(listener.addr(), DISPLAY_LISTENER_ORIENTATION);
    // Going from 4 back to 1 is a change, so the listener is told a second time, and the size part
    // of its interface stays quiet.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].b, 1u);
    EXPECT_TRUE(calls_of(listener.addr(), DISPLAY_LISTENER_SIZE).empty());
}

TEST_F(Display, ApiLevelOnlyTheFrameworksLevel) {
    const u32 d = create_and_init();
    EXPECT_EQ(ask(d, DISPLAY_IFACE_API_SUPPORTED, 5), 1u);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_API_SUPPORTED, 4), 0u);
    // A refused level answers 0 and leaves the stored level as it was, still 0 here. The accepted
    // 5 is then readable through the interface and through slot 22 of the module's own table.
    EXPECT_EQ(ask(d, DISPLAY_IFACE_SET_API_LEVEL, 4), 0u);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_API_LEVEL), 0u);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_SET_API_LEVEL, 5), 1u);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_API_LEVEL), 5u);
    EXPECT_EQ(lo32(vcall(d, 22, 0, 0, 0, sp())), 5u);
    EXPECT_EQ(ask(d, DISPLAY_IFACE_RESET_API_LEVEL), d);
    EXPECT_EQ(at(d).api_level, 0);
}

TEST_F(Display, DeinitUnsubscribesAndTeardownFreesEverything) {
    const u32 d = create_and_init();
    FakeObject l1("l1"), l2("l2"), s1("s1");
    vcall(iface(d), DISPLAY_IFACE_ADD_LISTENER, l1.addr(), 0, 0, sp());
    vcall(iface(d), DISPLAY_IFACE_ADD_LISTENER, l2.addr(), 0, 0, sp());
    vcall(iface(d), DISPLAY_IFACE_ADD_SURFACE_LISTENER, s1.addr(), 0, 0, sp());
    // Removed outside a notification, so that the teardown starts from a list that has already
    // been edited.
    vcall(iface(d), DISPLAY_IFACE_REMOVE_LISTENER, l1.addr(), 0, 0, sp());
    ask(d, DISPLAY_IFACE_SET_API_LEVEL, 5);
    make_gl(d, 3);

    // Deinit gives up what the display holds: the GL object, the API level, the bus subscriptions
    // and the pointers to its surroundings. The module's block stays valid until the destructor
    // and the free below.
    vcall(d, 3, 0, 0, 0, sp());
    EXPECT_EQ(GlDouble::log().back().first, 0) << "the GL interface destroyed";
    EXPECT_EQ(at(d).gl, 0u);
    EXPECT_EQ(at(d).api_level, 0);
    EXPECT_EQ(at(d).bus, 0u);
    EXPECT_EQ(at(d).allocator, 0u);
    EXPECT_EQ(at(d).context, 0u);

    // Kept to compare with, because deinit does not have to reset the size. A surface of 333 by
    // 222 that still got through would change it.
    const s32 width = at(d).width;
    surface_changed(333, 222);
    draw_frame();
    run_bus();
    EXPECT_EQ(at(d).width, width) << "no longer subscribed";

    vcall(d, 0, 0, 0, 0, sp());
    vcall(alloc_->addr(), ALLOC_SLOT_FREE, d, 0, 0, sp());
    EXPECT_EQ(alloc_->live, 0) << "both lists' arrays, the GL interface and the module freed";
}

TEST_F(Display, TheModuleManagerCreatesInitsAndTearsDownTheRegisteredDisplay) {
    // f_00281de0 answers 0 while there is no catalogue. The test creates one only in that case,
    // and at the end destroys only one it made itself.
    const bool made = lo32(f_00281de0(0, 0, 0, 0, sp())) == 0;
    if (made) f_00281d54(alloc_->addr(), 0, 0, 0, sp());
    f_003c1470(0, 0, 0, 0, sp());
    ModuleManager manager{};
    const u32 m = gaddr(&manager);
    f_00280a34(m, 0, 0, 0, sp());
    f_00281b40(m, alloc_->addr(), context_->addr(), 0, sp());
    // Taken after the manager has been set up, so the comparison at the end leaves out what the
    // manager itself allocated.
    const int live = alloc_->live;

    const u32 display = lo32(vcall(m, MANAGER_SLOT_ACQUIRE_TYPE, 400, 0, 0, sp()));
    ASSERT_NE(display, 0u);
    // The manager hands out the interface address, and the module starts 4 bytes before it.
    const u32 d = display - 4;
    EXPECT_EQ(at(d).vtable, gaddr(vt_AndroidDisplayModule));
    EXPECT_EQ(at(d).refcount, 1);
    EXPECT_EQ(at(d).bus, g_platform.bus) << "initialised with the manager's platform";
    EXPECT_EQ(lo32(vcall(display, DISPLAY_IFACE_WIDTH, 0, 0, 0, sp())), cv_touch_output_w);
    EXPECT_EQ(lo32(vcall(display, DISPLAY_IFACE_ORIENTATION, 0, 0, 0, sp())), 1u);
    // The second acquire finds the existing display and only raises its count to 2, so two
    // releases are needed before it is destroyed.
    EXPECT_EQ(lo32(vcall(m, MANAGER_SLOT_ACQUIRE_TYPE, 400, 0, 0, sp())), display) << "one display";
    EXPECT_EQ(at(d).refcount, 2);

    surface_changed(800, 600);
    run_bus();
    EXPECT_EQ(lo32(vcall(display, DISPLAY_IFACE_HEIGHT, 0, 0, 0, sp())), 600u);

    vcall(m, MANAGER_SLOT_RELEASE, display, 0, 0, sp());
    vcall(m, MANAGER_SLOT_RELEASE, display, 0, 0, sp());
    EXPECT_EQ(alloc_->live, live) << "the display and its arrays freed by the last release";
    surface_changed(640, 480);
    run_bus();  // nothing subscribed any more
    if (made) f_002820f4(0, 0, 0, 0, sp());
}

}  // namespace

namespace {

// Takes the length from begin and end and not from the terminator, so a wrong end shows up in the
// comparison.
std::string text_of(const TextFormatBuffer& b) { return std::string(ptr<char>(b.begin), b.end - b.begin); }

class DisplayText : public testing::Test {
protected:
    void SetUp() override { ktest::ensure_loaded(); }
    // Begin, end and the limit of the room all point at the shared empty text, so there is no room
    // and the first character written has to cause an allocation.
    static TextFormatBuffer shared_empty() {
        const u32 e = gaddr(g_text_format_empty);
        return {e, e, e, e};
    }
};

TEST_F(DisplayText, FormattingIntoTheSharedEmptyTextAllocatesAndLeavesItEmpty) {
    TextFormatBuffer b = shared_empty();
    f_003c1430(gaddr(&b), gaddr("%s-%d"), gaddr("abc"), 42, sp());
    EXPECT_EQ(text_of(b), "abc-42");
    EXPECT_NE(b.begin, gaddr(g_text_format_empty));
    EXPECT_EQ(ref<char>(b.end), 0);
    // The shared bytes serve as the empty text for other buffers too, so a write into them would
    // corrupt texts that have nothing to do with this one.
    for (u8 byte : g_text_format_empty) EXPECT_EQ(byte, 0);
    // The buffer is formatted into again right after this without a new init, so freeing has to
    // leave it in a usable state.
    text_format_free(b, sp());

    // An empty result leaves the buffer on the shared empty text.
    f_003c1430(gaddr(&b), gaddr("%s"), gaddr(""), 0, sp());
    EXPECT_EQ(b.begin, gaddr(g_text_format_empty));
    EXPECT_EQ(b.end, b.begin);
    EXPECT_EQ(b.begin, gaddr(g_text_format_empty));
}

TEST_F(DisplayText, TextsThatFitStayInTheCallersStorageLongerOnesGrow) {
    char storage[16];
    TextFormatBuffer b;
    text_format_init(b, storage, sizeof storage);
    f_003c1430(gaddr(&b), gaddr("%s"), gaddr("fifteen chars!!"), 0, sp());
    EXPECT_EQ(text_of(b), "fifteen chars!!");
    EXPECT_EQ(b.begin, gaddr(storage)) << "15 characters and the terminator fit 16 bytes";

    // Appending past the room grows the text and keeps what was there.
    const u32 list[2] = {7, 0};
    // This function appends and takes the address of an argument list, while f_003c1430 takes its
    // arguments directly and starts the text over. The 7 characters of "+7 more" and the
    // terminator bring 15 to 23 bytes.
    f_003c11f4(gaddr(&b), gaddr("+%d more"), gaddr(list), 0, sp());
    EXPECT_EQ(text_of(b), "fifteen chars!!+7 more");
    EXPECT_NE(b.begin, gaddr(storage));
    EXPECT_EQ(ref<char>(b.end), 0);
    EXPECT_EQ(b.cap - b.begin, 32u) << "twice the 16 bytes, more than the 23 needed";
    // A growth that needs more than twice the room takes what it needs; one that needs less takes
    // twice the room.
    const std::string longer(60, 'x'), more(10, 'y');
    const u32 longer_list[2] = {gaddr(longer.c_str()), 0}, more_list[2] = {gaddr(more.c_str()), 0};
    // 22 characters are there already, 60 are added, and the terminator makes 83. Twice the
    // present room would be just 64.
    f_003c11f4(gaddr(&b), gaddr("%s"), gaddr(longer_list), 0, sp());
    EXPECT_EQ(text_of(b), "fifteen chars!!+7 more" + longer);
    EXPECT_EQ(b.cap - b.begin, 83u) << "the 83 bytes needed, more than twice 32";
    // 82 characters plus 10 and the terminator need 93 bytes, so this time doubling wins.
    f_003c11f4(gaddr(&b), gaddr("%s"), gaddr(more_list), 0, sp());
    EXPECT_EQ(text_of(b), "fifteen chars!!+7 more" + longer + more);
    EXPECT_EQ(b.cap - b.begin, 166u) << "twice 83, more than the 93 needed";

    // Formatting again starts from the empty text.
    f_003c1430(gaddr(&b), gaddr("%d"), 5, 0, sp());
    EXPECT_EQ(text_of(b), "5");
    text_format_free(b, sp());
}

TEST_F(DisplayText, TheDisplayTypeIsRegisteredOnceUnderItsFormattedName) {
    // Starts from a fresh image, so that a registration left by another test cannot satisfy the
    // lookup.
    ktest::reload();
    CountingAllocator alloc;
    const bool made = lo32(f_00281de0(0, 0, 0, 0, sp())) == 0;
    if (made) f_00281d54(alloc.addr(), 0, 0, 0, sp());
    f_003c1470(0, 0, 0, 0, sp());
    const u32 first = lo32(f_00282544(gaddr("Display"), 0, 0, 0, sp()));
    ASSERT_NE(first, 0u);
    const auto& record = ref<ModuleRegistration>(first);
    EXPECT_EQ(record.descriptor.type_id, 400u);
    // The record has to lead to the display's creation entry, the same one that the Display
    // fixture calls directly.
    EXPECT_EQ(record.factory2, guest_word_value(GuestWord(f_003c0128)));
    // Just begin and end matter to text_of, so the name's bounds are wrapped in a temporary buffer
    // with the other fields at 0.
    EXPECT_EQ(text_of({record.descriptor.first_name.begin, record.descriptor.first_name.end, 0, 0}),
              "Display");
    f_003c1470(0, 0, 0, 0, sp());
    // The same record address after a second registration shows that the type was neither added
    // again nor replaced.
    EXPECT_EQ(lo32(f_00282544(gaddr("Display"), 0, 0, 0, sp())), first);
    // The catalogue holds blocks from the local alloc, so it has to go before the test returns.
    if (made) f_002820f4(0, 0, 0, 0, sp());
}

}  // namespace
