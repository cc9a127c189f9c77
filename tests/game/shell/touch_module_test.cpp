// The touch screen module, made through its creation function and fed by the pointer native over
// the real event bus: touch indexes, rotated positions, listener and bus notifications, other
// modules' events, unknown and extreme pointer ids, listener removal during a notification,
// activation, queries and teardown.
#include "game/shell/touch_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../core/kernel_test_util.h"
#include "game/shell/types.h"
#include "jvm/jni.h"

using ktest::FakeObject;

// Drives the module in the loaded image through its numbered virtual slots and checks two outputs:
// direct listener calls, collected in `heard`, and platform bus events, collected in `sent`. Fake
// objects stand around the module, and their hooks read the fixture's fields when called, so a
// test changes `devices`, `display_available` or the lifecycle answer before create(). Touches
// enter through pointer(), which calls the exported native and then runs the bus. Teardown
// deinitialises, destroys and frees a module still held, then expects no live block, so a leak
// fails the test that caused it.
extern u32 vt_PointerTracker[];

namespace {

constexpr char kPointerNative[] = "Java_com_qx_nimbus_TouchSurfaceAndroid_NativeOnPointerEvent";

// One call received by a listener. The slot tells the notification: 2 began, 3 moved, 4 cancelled,
// 5 ended. Equality compares the floats exactly, which works because the tests use small whole
// numbers that a float holds without rounding.
struct Heard {
    u32 slot;
    u32 source;
    s32 index;
    float x, y;
    bool operator==(const Heard&) const = default;
};

// One event seen on the bus. The position travels as float bits in payload words 0 and 1 and the
// index as an integer in word 2, while `type` is the event's value field.
struct Sent {
    u32 id;
    s32 type;
    float x, y;
    s32 index;
    bool operator==(const Sent&) const = default;
};

class TouchScreen : public testing::Test {
protected:
    void SetUp() override {
        ktest::reload();
        testing::internal::CaptureStdout();
        // The image's init functions run in table order, and before the onload entry, since a
        // reload starts from an image where none of them has run.
        for (u32 i = 0; i < n_init; i++) call_ind(init_fns[i], 0, 0, 0, 0, sp());
        call_ind(onload_addr, gaddr(g_vm_obj), 0, 0, 0, sp());
        testing::internal::GetCapturedStdout();
        g_platform.state = 1;
        // Calls recorded while the image was loading are dropped, so the call counts in the tests
        // cover the module's own work.
        ktest::clear_calls();
        // The doubles were made before this load of the image: their tables are made again.
        for (FakeObject* f :
             {&context, &lifecycle, &registry, &display, &descriptor, &first, &second, &observer})
            f->vtable = ktest::fake_vtable();
        // Only the table comes from the temporary allocator; `alloc` keeps its own address and
        // counters, which TearDown reads.
        alloc.vtable = ktest::CountingAllocator().vtable;

        context.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            switch (slot) {
                case 5:
                    return devices;
                case 7:
                    return lifecycle.addr();
                case 8:
                    return registry.addr();
                case 9:
                    return g_platform.bus;
                default:
                    return 0;
            }
        };
        // With 5 the module finds the lifecycle resumed at init and its tracker starts active.
        // With 4 the tracker stays inactive until LIFECYCLE_EVENT_RESUMED arrives.
        lifecycle.answers[0] = 5;
        registry.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            if (slot == 2) return display_available;
            if (slot == 3) return display.addr();
            return 0;
        };
        // Slots 21 and 22 give the display's width and height. The expected values of the rotation
        // test are worked out from 480 by 320.
        display.answers[21] = 480;
        display.answers[22] = 320;
        descriptor.answers[0] = TOUCH_MODULE_TYPE;
        for (FakeObject* l : {&first, &second})
            l->hook = [this, l](u32 slot, u32 a, u32 b, u32 c, u32 s) -> u64 {
                // The first three arguments arrive in the hook directly and y is the first word on
                // the stack, which is why `s` is dereferenced. Both coordinates are float bit
                // patterns, not integers to convert.
                heard.push_back({slot, a, s32(b), asf(c), asf(ref<u32>(s))});
                // A listener whose words[0] is set removes the listener at that address while the
                // module is still walking its list. The call is recorded first, so a listener that
                // removes itself still shows up in `heard`.
                if (l->words[0] && slot == TOUCH_LISTENER_BEGAN) remove(l->words[0]);
                return 0;
            };
        observer.hook = [this](u32 slot, u32 id, u32 event, u32, u32) -> u64 {
            if (slot != 2) return 0;
            const auto& e = ref<PlatformEvent>(event);
            sent.push_back({id, e.value, asf(e.payload[0]), asf(e.payload[1]), s32(e.payload[2])});
            return 1;
        };
        for (u32 id : {TOUCH_EVENT_BEGAN, TOUCH_EVENT_MOVED, TOUCH_EVENT_ENDED, TOUCH_EVENT_CANCELLED})
            vcall(g_platform.bus, BUS_SLOT_SUBSCRIBE, observer.addr(), id, 0, StackArgs(sp(), {0}).sp);
    }
    void TearDown() override {
        if (module) destroy();
        EXPECT_EQ(alloc.live.load(), 0) << "every block of the module's allocator is given back";
    }
    static u32 sp() { return ktest::gsp(); }

    // Creates the module through its creation function, takes a reference and initialises it.
    void create() {
        testing::internal::CaptureStdout();  // the Java trace
        module = lo32(f_003c343c(alloc.addr(), context.addr(), 0, 0, sp()));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(module, 0u);
        vcall(module, 5, 0, 0, 0, sp());
        vcall(module, 2, context.addr(), descriptor.addr(), alloc.addr(), sp());
    }
    // Deinit (slot 3) comes first because it ends the touches and leaves the bus. The destructor
    // (slot 0) gives back what the module holds but not the module's own block, hence the separate
    // free. Clearing `module` keeps TearDown from doing all this again.
    void destroy() {
        vcall(module, 3, 0, 0, 0, sp());
        vcall(module, 0, 0, 0, 0, sp());
        vcall(alloc.addr(), ALLOC_SLOT_FREE, module, 0, 0, sp());
        module = 0;
    }
    TouchScreenModule& m() { return ref<TouchScreenModule>(module); }
    TouchTracker& tracker() { return m().tracker; }
    // The touch interface lies one 4-byte guest word into the module. Slot 4 returns the same
    // address, and listeners get it as the source of a notification.
    u32 iface() { return module + 4; }
    void add(FakeObject& l) { vcall(iface(), TOUCH_IFACE_ADD_LISTENER, l.addr(), 0, 0, sp()); }
    void remove(u32 l) { vcall(iface(), TOUCH_IFACE_REMOVE_LISTENER, l, 0, 0, sp()); }

    // The pointer native as the Java side calls it, then the bus run.
    void pointer(u32 id, u32 pointer_id, float x, float y, u32 type = TOUCH_MODULE_TYPE) {
        const u32 fn = find_export(kPointerNative);
        ASSERT_NE(fn, 0u);
        // The pointer id and both coordinates go on the stack because the registers are used up by
        // the environment, the class, the event id and the module type. Floats are passed as their
        // bits.
        call_ind(fn, gaddr(g_env_obj), 0, id, type, StackArgs(sp(), {pointer_id, fbits(x), fbits(y)}).sp);
        vcall(g_platform.bus, BUS_SLOT_RUN, 0, 0, 0, sp());
    }
    // Delivery happens inside the call, with no bus run needed, so an event that lives in the
    // test's own frame can be passed by address.
    void send(u32 id, u32 event = 0) { vcall(g_platform.bus, BUS_SLOT_SEND, id, event, 0, sp()); }
    u32 count() { return lo32(vcall(module, 30, 0, 0, 0, sp())); }
    // Counts the slots between the two guest addresses, 4 bytes per entry, so an entry nulled by a
    // removal but not yet compacted would still be counted.
    u32 list_length() { return (tracker().listeners.end - tracker().listeners.begin) / 4; }
    void set_orientation(u32 o) { vcall(iface(), TOUCH_IFACE_SET_ORIENTATION, o, 0, 0, sp()); }
    bool position(s32 index, float& x, float& y) {
        return lo32(vcall(iface(), TOUCH_IFACE_POSITION, u32(index), gaddr(&x), gaddr(&y), sp())) != 0;
    }

    ktest::CountingAllocator alloc;
    FakeObject context{"context"}, lifecycle{"lifecycle"}, registry{"registry"}, display{"display"};
    FakeObject descriptor{"descriptor"}, first{"first"}, second{"second"}, observer{"observer"};
    u32 devices = 1, display_available = 1;
    u32 module = 0;
    std::vector<Heard> heard;
    std::vector<Sent> sent;
};

TEST_F(TouchScreen, CreationNeedsATouchScreenAndAsksJavaForMultiTouch) {
    devices = 0;
    EXPECT_EQ(lo32(f_003c343c(alloc.addr(), context.addr(), 0, 0, sp())), 0u);
    // The device query comes before any allocation, so a refused creation has nothing to give
    // back.
    EXPECT_EQ(alloc.allocations.load(), 0);
    const auto asked = ktest::calls_of(context.addr(), 5);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_STREQ(ptr<char>(asked[0].a), "input.touch_screens") << "the record's property";
    EXPECT_EQ(ref<u32>(asked[0].b), asked[0].a) << "the record's first word";

    devices = 1;
    create();
    EXPECT_EQ(m().vtable, gaddr(vt_AndroidTouchScreenModule));
    EXPECT_EQ(m().max_touches, -1) << "the host answers that the screen is multi-touch";
    // The one reference is the one create() takes through slot 5.
    EXPECT_EQ(m().refcount, 1);
    EXPECT_EQ(lo32(vcall(module, 4, 0, 0, 0, sp())), iface());
    EXPECT_EQ(lo32(vcall(iface(), 0, 0, 0, 0, sp())), TOUCH_MODULE_TYPE) << "the registry's identity";
    EXPECT_EQ(tracker().active, 1) << "the lifecycle was resumed at init";
    float w = 0, h = 0;
    vcall(iface(), TOUCH_IFACE_DISPLAY_SIZE, gaddr(&w), gaddr(&h), 0, sp());
    EXPECT_EQ(w, 480.0f);
    EXPECT_EQ(h, 320.0f);
    EXPECT_EQ(ktest::calls_of(registry.addr(), 5).size(), 1u) << "the display is given back";
}

TEST_F(TouchScreen, CreationFailsCleanlyWhenTheAllocatorHasNoMemory) {
    FakeObject empty{"empty allocator"};
    EXPECT_EQ(lo32(f_003c343c(empty.addr(), context.addr(), 0, 0, sp())), 0u);
    // The fake answers 0 to the request. One recorded call shows that creation gives up at once
    // and does not try again.
    EXPECT_EQ(ktest::calls_of(empty.addr(), ALLOC_SLOT_ALIGNED).size(), 1u);
}

// Pointer 7 becomes touch 1 and pointer 3 touch 2, and they keep those indexes until they are
// lifted or cancelled. Of the seven pointer events six are reported, as the move to an unchanged
// place is silent. The up at (12, 22) reports its new position in the ended call itself, with no
// moved call before it.
TEST_F(TouchScreen, DownMoveUpReachListenersAndTheBus) {
    create();
    add(first);
    pointer(TOUCH_RAW_DOWN, 7, 10, 20);
    pointer(TOUCH_RAW_DOWN, 3, 30, 40);
    pointer(TOUCH_RAW_MOVE, 7, 10, 20);  // same place: nothing
    pointer(TOUCH_RAW_MOVE, 7, 11, 21);
    pointer(TOUCH_RAW_DOWN, 3, 31, 41);  // a down for a pointer already down moves it
    pointer(TOUCH_RAW_UP, 7, 12, 22);
    pointer(TOUCH_RAW_CANCEL, 3, 32, 42);

    const u32 src = iface();
    const std::vector<Heard> want = {
        {2, src, 1, 10, 20}, {2, src, 2, 30, 40}, {3, src, 1, 11, 21},
        {3, src, 2, 31, 41}, {5, src, 1, 12, 22}, {4, src, 2, 32, 42},
    };
    EXPECT_EQ(heard, want);
    const std::vector<Sent> bus = {
        {TOUCH_EVENT_BEGAN, 1000, 10, 20, 1}, {TOUCH_EVENT_BEGAN, 1000, 30, 40, 2},
        {TOUCH_EVENT_MOVED, 1000, 11, 21, 1}, {TOUCH_EVENT_MOVED, 1000, 31, 41, 2},
        {TOUCH_EVENT_ENDED, 1000, 12, 22, 1}, {TOUCH_EVENT_CANCELLED, 1000, 32, 42, 2},
    };
    EXPECT_EQ(sent, bus);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(tracker().pointer_map.size, 0u);

    // Indexes are never reused.
    heard.clear();
    // Pointer 7 was touch 1 the first time. The counter stands at 2 and does not restart when the
    // last touch ends, so the same pointer comes back as touch 3.
    pointer(TOUCH_RAW_DOWN, 7, 1, 2);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].index, 3);
}

TEST_F(TouchScreen, EventsOfOtherModulesAndUnknownPointersDoNothing) {
    create();
    add(first);
    pointer(TOUCH_RAW_DOWN, 1, 5, 5, 1100);
    pointer(TOUCH_RAW_DOWN, 1, 5, 5, 600);
    pointer(0x1234c, 1, 5, 5);  // an id the module does not know
    pointer(TOUCH_RAW_UP, 9, 5, 5);
    pointer(TOUCH_RAW_CANCEL, 9, 5, 5);
    pointer(TOUCH_RAW_MOVE, 9, 5, 5, 1100);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(count(), 0u);
    // A zero counter shows that not even an index was used up, unlike a down refused by an
    // inactive tracker, which does use one.
    EXPECT_EQ(tracker().counter, 0);
}

TEST_F(TouchScreen, ExtremePointerIdsAreSeparateTouches) {
    create();
    add(first);
    // Read as signed, the first two ids are -1 and the lowest 32-bit value. Ordering or sentinel
    // mistakes in the pointer map would make some of the five collide or go missing.
    const u32 ids[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0u, 1000000u};
    for (u32 id : ids) pointer(TOUCH_RAW_DOWN, id, 1, 1);
    EXPECT_EQ(count(), 5u);
    // The x values come out as 3, 2, 1, 0 and 1, so two pointers keep the x they went down with.
    // Changing y from 1 to 2 makes all five real moves; otherwise those two would be silent.
    for (u32 id : ids) pointer(TOUCH_RAW_MOVE, id, float(id % 7), 2);
    for (u32 id : ids) pointer(TOUCH_RAW_UP, id, 3, 3);
    ASSERT_EQ(heard.size(), 15u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(heard[i].index, i + 1);
        EXPECT_EQ(heard[5 + i].index, i + 1) << "each move reaches its own touch";
        EXPECT_EQ(heard[10 + i].slot, TOUCH_LISTENER_ENDED);
        EXPECT_EQ(heard[10 + i].index, i + 1);
    }
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(tracker().pointer_map.size, 0u);
}

TEST_F(TouchScreen, PositionsAreRotatedIntoTheOrientation) {
    create();
    add(first);
    const struct {
        u32 orientation;
        float x, y;
    } table[] = {{1, 10, 20}, {2, 20, 469}, {4, 469, 299}, {8, 299, 10}, {3, 10, 20}};
    // The raw point is (10, 20) on a 480 by 320 display. Orientation 2 gives (y, 479 - x) = (20,
    // 469), 4 gives (479 - x, 319 - y) = (469, 299) and 8 gives (319 - y, x) = (299, 10).
    // Orientation 3, which has two bits set, leaves the point as it is. The finger is lifted
    // before the next row because a change of orientation would end the touch by itself.
    for (const auto& row : table) {
        set_orientation(row.orientation);
        heard.clear();
        pointer(TOUCH_RAW_DOWN, 4, 10, 20);
        ASSERT_EQ(heard.size(), 1u) << row.orientation;
        EXPECT_EQ(heard[0].x, row.x) << row.orientation;
        EXPECT_EQ(heard[0].y, row.y) << row.orientation;
        pointer(TOUCH_RAW_UP, 4, 10, 20);
    }
    set_orientation(4);
    heard.clear();
    pointer(TOUCH_RAW_DOWN, 4, 0, 0);
    // Mirroring subtracts from size minus one, so the raw origin lands on the last pixel (479,
    // 319) and not one past it.
    EXPECT_EQ(heard.at(0).x, 479.0f);
    EXPECT_EQ(heard.at(0).y, 319.0f);
}

TEST_F(TouchScreen, OrientationSizeAndDisplayEventsEndEveryTouchLowestFirst) {
    create();
    add(first);
    auto two_down = [&] {
        // Pointer 8 goes down before pointer 2 and so gets the lower index. This makes the order
        // of the ended calls tell index order from pointer id order.
        pointer(TOUCH_RAW_DOWN, 8, 1, 2);
        pointer(TOUCH_RAW_DOWN, 2, 3, 4);
        heard.clear();
    };
    auto ended = [&](s32 a, s32 b) {
        // The ended calls carry the last reported positions. They are not rotated again, even when
        // a new orientation is what ends the touches.
        const std::vector<Heard> want = {{5, iface(), a, 1, 2}, {5, iface(), b, 3, 4}};
        EXPECT_EQ(heard, want);
        EXPECT_EQ(count(), 0u);
        EXPECT_EQ(tracker().pointer_map.size, 0u);
    };
    two_down();
    set_orientation(1);
    EXPECT_TRUE(heard.empty()) << "the same orientation changes nothing";
    set_orientation(2);
    ended(1, 2);

    set_orientation(1);
    two_down();
    PlatformEvent size{};
    // The size event carries plain integers, which the module hands back as floats. A change in
    // one dimension alone is enough to end the touches.
    size.payload[0] = 480;
    size.payload[1] = 320;
    send(TOUCH_DISPLAY_SIZE, gaddr(&size));
    EXPECT_TRUE(heard.empty()) << "the same size changes nothing";
    size.payload[0] = 800;
    send(TOUCH_DISPLAY_SIZE, gaddr(&size));
    ended(3, 4);
    float w = 0, h = 0;
    vcall(iface(), TOUCH_IFACE_DISPLAY_SIZE, gaddr(&w), gaddr(&h), 0, sp());
    EXPECT_EQ(w, 800.0f);

    two_down();
    send(TOUCH_DISPLAY_ORIENTATION);
    ended(5, 6);

    two_down();
    PlatformEvent reset{};
    reset.value = TOUCH_MODULE_TYPE;
    send(TOUCH_RAW_RESET, gaddr(&reset));
    ended(7, 8);
}

TEST_F(TouchScreen, ListenersRemovedDuringANotificationAreSkippedAndCompacted) {
    create();
    add(first);
    add(second);
    add(first);  // present already
    add(second);
    EXPECT_EQ(list_length(), 2u);

    // The removal happens while `second` is still waiting for its turn, so it must be skipped in
    // this very notification. The list is compacted once the notification is over.
    first.words[0] = second.addr();  // the first listener removes the second on began
    pointer(TOUCH_RAW_DOWN, 1, 5, 6);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].slot, TOUCH_LISTENER_BEGAN);
    EXPECT_EQ(heard[0].source, iface());
    EXPECT_EQ(list_length(), 1u) << "no null entry is left";
    EXPECT_EQ(tracker().listeners.removed, 0);

    first.words[0] = first.addr();  // and now itself
    pointer(TOUCH_RAW_DOWN, 2, 5, 6);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(list_length(), 0u);
    pointer(TOUCH_RAW_UP, 2, 5, 6);
    EXPECT_EQ(heard.size(), 2u);
    // Two began events and one ended event. The bus does not depend on the listener list, which is
    // empty by the time pointer 2 goes up.
    EXPECT_EQ(sent.size(), 3u) << "the bus still hears every notification";
    remove(0);  // null is ignored
    EXPECT_EQ(tracker().listeners.removed, 0);
}

TEST_F(TouchScreen, TouchesFollowActivationAndDeactivation) {
    lifecycle.answers[0] = 4;  // started, not resumed
    create();
    add(first);
    EXPECT_EQ(tracker().active, 0);
    pointer(TOUCH_RAW_DOWN, 1, 5, 5);
    EXPECT_TRUE(heard.empty()) << "an inactive tracker keeps nothing";
    EXPECT_EQ(count(), 0u);
    pointer(TOUCH_RAW_UP, 1, 5, 5);
    EXPECT_TRUE(heard.empty());

    send(LIFECYCLE_EVENT_RESUMED);
    EXPECT_EQ(tracker().active, 1);
    pointer(TOUCH_RAW_DOWN, 1, 5, 5);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].index, 2) << "the refused touch used up index 1";

    // A pause ends the held touch as an ordinary ended call, not a cancelled one. The pointer is
    // forgotten as well, so the later move and up of the same finger find nothing.
    send(LIFECYCLE_EVENT_PAUSED);
    EXPECT_EQ(tracker().active, 0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].slot, TOUCH_LISTENER_ENDED);
    EXPECT_EQ(count(), 0u);
    pointer(TOUCH_RAW_MOVE, 1, 6, 6);
    pointer(TOUCH_RAW_UP, 1, 6, 6);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(TouchScreen, EndingEveryTouchStopsOnAnInactiveTracker) {
    create();
    pointer(TOUCH_RAW_DOWN, 1, 5, 5);
    tracker().active = 0;  // cannot happen through the module's own operations
    // Calls the routine that ends all touches directly on the tracker. It has to return with the
    // touch still held instead of looping until the count reaches zero.
    f_003c48f4(gaddr(&tracker()), 0, 0, 0, sp());
    EXPECT_EQ(count(), 1u);
    // Active again, so that deinit in TearDown can end the remaining touch in the usual way.
    tracker().active = 1;
}

TEST_F(TouchScreen, QueriesAnswerFromTheActiveTouches) {
    create();
    pointer(TOUCH_RAW_DOWN, 1, 10, 20);
    pointer(TOUCH_RAW_DOWN, 2, 50, 60);
    auto any = [&](float x0, float y0, float x1, float y1) {
        // The interface address and three coordinates fill the registers, so y1 goes on the stack.
        // In `one` the index takes a register and both x1 and y1 move there.
        return lo32(vcall(iface(), TOUCH_IFACE_ANY_INSIDE, fbits(x0), fbits(y0), fbits(x1),
                          StackArgs(sp(), {fbits(y1)}).sp));
    };
    auto one = [&](s32 i, float x0, float y0, float x1, float y1) {
        return lo32(vcall(iface(), TOUCH_IFACE_INDEX_INSIDE, u32(i), fbits(x0), fbits(y0),
                          StackArgs(sp(), {fbits(x1), fbits(y1)}).sp));
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A rectangle without area at (10, 20) still contains touch 1, because all four comparisons
    // include equality. With a NaN edge a comparison is false, so such a rectangle contains
    // nothing.
    EXPECT_EQ(any(10, 20, 10, 20), 1u) << "edges are inside";
    EXPECT_EQ(any(40, 50, 60, 70), 1u);
    EXPECT_EQ(any(11, 21, 40, 50), 0u);
    EXPECT_EQ(any(nan, 0, 100, 100), 0u);
    EXPECT_EQ(one(1, 0, 0, 10, 20), 1u);
    EXPECT_EQ(one(2, 0, 0, 10, 20), 0u);
    EXPECT_EQ(one(3, 0, 0, 1000, 1000), 0u) << "unknown index";
    EXPECT_EQ(one(1, 0, 0, 10, nan), 0u);

    float x = -1, y = -1;
    EXPECT_TRUE(position(2, x, y));
    EXPECT_EQ(x, 50.0f);
    EXPECT_EQ(y, 60.0f);
    EXPECT_FALSE(position(-1, x, y));
    EXPECT_EQ(x, 50.0f) << "nothing written for an unknown index";
    EXPECT_EQ(lo32(vcall(iface(), TOUCH_IFACE_EXISTS, 1, 0, 0, sp())), 1u);
    // Indexes start at 1, so 0 does not name a touch.
    EXPECT_EQ(lo32(vcall(iface(), TOUCH_IFACE_EXISTS, 0, 0, 0, sp())), 0u);
}

TEST_F(TouchScreen, WithoutADisplayTheSizeStaysUnknown) {
    display_available = 0;
    create();
    // Slot 2 of the registry answers that there is no display, so slot 3 is not asked for one.
    // Creation still succeeds and the size stays zero.
    EXPECT_TRUE(ktest::calls_of(registry.addr(), 3).empty());
    EXPECT_EQ(tracker().width, 0.0f);
}

TEST_F(TouchScreen, DeinitEndsTouchesAndLeavesTheBus) {
    create();
    add(first);
    pointer(TOUCH_RAW_DOWN, 1, 5, 5);
    pointer(TOUCH_RAW_DOWN, 2, 6, 6);
    heard.clear();
    // Deinit is called on its own here, and the module is then destroyed by hand, so that the
    // state between the two steps can be checked.
    vcall(module, 3, 0, 0, 0, sp());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].slot, TOUCH_LISTENER_ENDED);
    EXPECT_EQ(tracker().active, 0);
    EXPECT_EQ(m().bus, 0u);

    heard.clear();
    send(LIFECYCLE_EVENT_RESUMED);
    pointer(TOUCH_RAW_DOWN, 3, 5, 5);
    EXPECT_TRUE(heard.empty()) << "no longer subscribed";
    EXPECT_EQ(tracker().active, 0);

    // Destruction frees the list and any nodes left (here none) through the allocator.
    vcall(module, 0, 0, 0, 0, sp());
    vcall(alloc.addr(), ALLOC_SLOT_FREE, module, 0, 0, sp());
    module = 0;
}

TEST_F(TouchScreen, DestructionFreesTouchesStillHeld) {
    create();
    add(first);
    for (u32 id = 0; id < 20; id++) pointer(TOUCH_RAW_DOWN, id, float(id), 1);
    EXPECT_EQ(count(), 20u);
    // A touch has a node in both maps, so 20 touches make 40 blocks. The module itself and the
    // listener list bring the number above that.
    EXPECT_GT(alloc.live.load(), 40);
    // Straight to the destructor: the nodes of both maps go back to the allocator.
    vcall(module, 0, 0, 0, 0, sp());
    vcall(alloc.addr(), ALLOC_SLOT_FREE, module, 0, 0, sp());
    module = 0;
    EXPECT_EQ(alloc.live.load(), 0);
}

// The kernel's pointer trackers listen to this module: a lifted finger reaches them as an up
// (kind 3) and a cancelled touch as a cancel (kind 4).
TEST_F(TouchScreen, PointerTrackersHearUpAndCancelApart) {
    create();
    std::vector<u32> kinds;
    FakeObject sink{"tracker listener"};
    sink.hook = [&](u32 slot, u32 event, u32, u32, u32) -> u64 {
        if (slot == 2) kinds.push_back(ref<PointerEvent>(event).kind);
        return 0;
    };
    // The tracker is built by hand with an empty record list and `sink` as its listener, then
    // added to the module like the fakes.
    PointerTracker t{gaddr(vt_PointerTracker), {0, 0, 0}, 0, sink.addr(), 0};
    vcall(iface(), TOUCH_IFACE_ADD_LISTENER, gaddr(&t), 0, 0, sp());
    pointer(TOUCH_RAW_DOWN, 1, 5, 5);
    pointer(TOUCH_RAW_MOVE, 1, 6, 6);
    pointer(TOUCH_RAW_UP, 1, 6, 6);
    pointer(TOUCH_RAW_DOWN, 2, 5, 5);
    pointer(TOUCH_RAW_CANCEL, 2, 5, 5);
    EXPECT_EQ(kinds, (std::vector<u32>{1, 2, 3, 1, 4}));
    EXPECT_EQ(t.records.begin, t.records.end) << "the tracker holds no pointer afterwards";
    // The tracker lives in this frame, so it leaves the module's list before the frame ends and
    // TearDown runs. An emptied record list can still own its buffer, which is why that is freed
    // whenever begin is set.
    remove(gaddr(&t));
    if (t.records.begin) f_0027e660(t.records.begin, 0, 0, 0, sp());
}

}  // namespace
