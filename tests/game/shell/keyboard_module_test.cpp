// The physical keyboard module, made through its creation function and driven by the keyboard
// natives on the platform's event bus: key and character notifications with their source and
// game key codes, auto-repeat, cancelling, enabling, activation, state listeners, the key hubs'
// translations and teardown.
#include "game/shell/keyboard_module.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include "../core/kernel_test_util.h"
#include "game/shell/types.h"
#include "jvm/jni.h"

using ktest::FakeObject;

namespace {

// Slot numbers in a key listener's table. key_calls compares them with the slot each fake
// recorded, so a wrong number here reads as a missing or wrong notification.
constexpr u32 PRESSED = 2, REPEATED = 3, RELEASED = 4, CANCELLED = 5;
// Slots of the public interface, called through iface at m + 4. They are separate from the
// module's own table, where slot 6, for example, drops a reference.
constexpr u32 IFACE_HELD = 6, IFACE_REMOVE_STATE = 7, IFACE_ADD_STATE = 8, IFACE_ADD_KEY = 10,
              IFACE_REMOVE_KEY = 11, IFACE_ADD_CHAR = 12;
// Slot of the module's own table that runs one repeat check. The tests call it directly and move
// the due time by hand, so nothing has to sleep.
constexpr u32 SLOT_REPEAT = 15;
constexpr u32 APP_RESUMED = 5, APP_PAUSED = 4;

// Platform key codes and the game codes of the default table.
constexpr u32 CODE_A = 29, GAME_A = 'a', CODE_0 = 7, GAME_0 = '0', CODE_BACK = 4,
              CODE_UP = 19;  // up has no game code

// Wall-clock time in microseconds, the unit of the repeat's due time: a delay of 500 ms appears
// there as 500000.
s64 host_now_us() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return s64(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// Keeps copies of the events the bus delivers to `watcher`: an event lives in its sender's frame,
// gone once the send returns.
void record_events(FakeObject& watcher, std::vector<PlatformEvent>& out) {
    // The lambda keeps a reference to `out`, so the vector must live as long as the watcher can
    // still be called. The third word is the event's guest address, and push_back copies the
    // record while that address is still valid.
    watcher.hook = [&out](u32 slot, u32, u32 event, u32, u32) -> u64 {
        if (slot == 2) out.push_back(ref<PlatformEvent>(event));
        return 0;
    };
}

// Fixture that joins a real module and the platform's real bus to a fake context, lifecycle and
// listeners. Input goes in through the natives or send, and results come back as the calls the
// fakes recorded. Tests that need an initialised module call start; the others use create and set
// the scene first.
class Keyboard : public testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        // The image was reloaded for this fixture, so its initialisers have to run again, in table
        // order, before any of its functions is used. Their output is captured and dropped.
        for (u32 i = 0; i < n_init; i++) call_ind(init_fns[i], 0, 0, 0, 0, sp());
        testing::internal::GetCapturedStdout();
        g_platform.state = 1;
        // Answers by slot from the fixture's fields at the time of the call. A test can therefore
        // change `keyboards`, `maker` or `model` after SetUp, as long as it does so before the
        // module asks.
        context.hook = [this](u32 slot, u32 a, u32, u32, u32) -> u64 {
            switch (slot) {
                case 4:
                    return a == kKeyboardDeviceQueries[0].key   ? gaddr(maker)
                           : a == kKeyboardDeviceQueries[1].key ? gaddr(model)
                                                                : 0;
                case 5:
                    return keyboards;
                case 7:
                    return lifecycle.addr();
                case 8:
                    return registry.addr();
                case 9:
                    return g_platform.bus;
            }
            return 0;
        };
        lifecycle.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 { return slot == 0 ? app_state : 0; };
        // Drops what was recorded during set-up, so that call counts start from zero in each test.
        ktest::clear_calls();
    }
    // Deinit runs only while the module still has its bus, then come the destructor and the return
    // of the storage, in that order. A test that tears the module down itself sets m to 0 so that
    // this is not repeated.
    void TearDown() override {
        if (!m) return;
        if (mod().bus) vcall(m, 3, 0, 0, 0, sp());
        vcall(m, 0, 0, 0, 0, sp());
        vcall(alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
    }
    static u32 sp() { return ktest::gsp(); }

    u32 create() { return lo32(f_003c1c7c(alloc.addr(), context.addr(), 0, 0, sp())); }
    // A created and initialised module, with the key and character listeners added.
    void start() {
        m = create();
        // A failed ASSERT leaves only start, not the test that called it.
        ASSERT_NE(m, 0u);
        vcall(m, 2, context.addr(), descriptor.addr(), alloc.addr(), sp());
        iface(IFACE_ADD_KEY, keys.addr());
        iface(IFACE_ADD_CHAR, chars.addr());
        // Forgets the calls made while initialising, so the tests see just their own
        // notifications.
        ktest::clear_calls();
    }
    PhysicalKeyboardModule& mod() { return ref<PhysicalKeyboardModule>(m); }
    // The interface is word 1 of the module, hence m + 4. The module passes the same address to
    // listeners as the source of a notification.
    u32 iface(u32 slot, u32 a = 0, u32 b = 0) { return lo32(vcall(m + 4, slot, a, b, 0, sp())); }
    u32 held() { return mod().keys.element_count; }

    // Calls a keyboard native (env, object, module type id, value; stack: meta) and runs the bus.
    void native(const char* name, u32 type, u32 value, u32 meta) {
        const u32 fn = find_export(name);
        ASSERT_NE(fn, 0u) << name;
        // The native's fifth argument travels on the guest stack. Its place is 8 bytes down,
        // rounded down to a multiple of 8: from 0x1004 it is 0x0FF8.
        const u32 s = (sp() - 8) & ~7u;
        ref<u32>(s) = meta;
        call_ind(fn, gaddr(g_env_obj), 0, type, value, s);
        // Runs the bus before returning, so that an event the native queued has reached the module
        // by the time the test checks.
        run_bus();
    }
    void down(u32 code, u32 meta = 0, u32 type = KEYBOARD_MODULE_TYPE) {
        native("Java_com_qx_nimbus_KeyboardAndroid_NativeOnKeyDown", type, code, meta);
    }
    void up(u32 code, u32 meta = 0, u32 type = KEYBOARD_MODULE_TYPE) {
        native("Java_com_qx_nimbus_KeyboardAndroid_NativeOnKeyUp", type, code, meta);
    }
    void character(u32 c, u32 type = KEYBOARD_MODULE_TYPE) {
        f_002846c4(gaddr(g_env_obj), 0, type, c, sp());
        run_bus();
    }
    void enable(u32 flag) {
        f_00284610(gaddr(g_env_obj), 0, KEYBOARD_MODULE_TYPE, flag, sp());
        run_bus();
    }
    // Sends an event at once with a record of the given module type and payload.
    void send(u32 id, u32 type = KEYBOARD_MODULE_TYPE, u32 first = 0, u32 second = 0) {
        PlatformEvent e;
        f_002807a0(gaddr(&e), g_platform.event_allocator, 0, 0, sp());
        e.value = s32(type);
        e.payload[0] = first;
        e.payload[1] = second;
        vcall(g_platform.bus, BUS_SLOT_SEND, id, gaddr(&e), 0, sp());
    }
    void run_bus() { vcall(g_platform.bus, BUS_SLOT_RUN, 0, 0, 0, sp()); }

    // The key notifications {entry, key} in order, each checked for the module's source.
    std::vector<std::pair<u32, u32>> key_calls() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& c : ktest::calls_of(keys.addr())) {
            // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns
            // a value.
            EXPECT_EQ(c.a, m + 4) << "the source is the public interface";
            out.emplace_back(c.slot, c.b);
        }
        return out;
    }
    using Seen = std::vector<std::pair<u32, u32>>;

    // A fresh image first: the doubles' tables belong to the image they are made for.
    struct Reload {
        // Members are constructed in declaration order, so this one must stay above the allocator
        // and the fakes.
        Reload() { ktest::reload(); }
    } reload_;
    ktest::CountingAllocator alloc;
    FakeObject context{"context"}, lifecycle{"lifecycle"}, registry{"registry"}, descriptor{"descriptor"};
    FakeObject keys{"keys"}, chars{"chars"};
    u32 keyboards = 1;
    // Paused by default, so start does not activate the module. A test of immediate activation
    // changes this before init.
    u32 app_state = APP_PAUSED;
    const char* maker = "other";
    const char* model = "other";
    u32 m = 0;
};

TEST_F(Keyboard, CreationNeedsAKeyboardAndAnAllocation) {
    keyboards = 0;
    EXPECT_EQ(create(), 0u);
    // The keyboard count is asked for before any storage is taken, so a refusal leaves nothing to
    // free.
    EXPECT_EQ(alloc.allocations.load(), 0);
    // A count of -1 must also mean no keyboard; testing only for a nonzero value would let it
    // through.
    keyboards = u32(-1);
    EXPECT_EQ(create(), 0u);

    FakeObject failing("failing allocator");  // answers 0 to every allocation
    EXPECT_EQ(lo32(f_003c1c7c(failing.addr(), context.addr(), 0, 0, sp())), 0u);

    keyboards = 1;
    m = create();
    ASSERT_NE(m, 0u);
    EXPECT_EQ(m % 8, 0u);
    EXPECT_EQ(alloc.live.load(), 1);
    EXPECT_EQ(mod().vtable, gaddr(vt_AndroidPhysicalKeyboardModule));
    EXPECT_EQ(mod().iface, gaddr(vt_AndroidPhysicalKeyboardIface));
    EXPECT_EQ(mod().listener_iface, gaddr(vt_AndroidPhysicalKeyboardListener));
    EXPECT_EQ(mod().refcount, 0);
    EXPECT_EQ(mod().hub, 0u);
    EXPECT_EQ(mod().repeat_delay, 500u);
    EXPECT_EQ(mod().repeat_interval, 200u);
    EXPECT_EQ(mod().keys.bucket_count, 1u);
    EXPECT_EQ(mod().repeat.watch.units, 4);
    EXPECT_EQ(mod().repeat.watch.start, 0) << "not running";
    EXPECT_EQ(mod().enabled, 1);
    EXPECT_EQ(mod().last_available, 1);
    // The registry's view: add reference answers the old count, the interface is word 1.
    EXPECT_EQ(lo32(vcall(m, 5, 0, 0, 0, sp())), 0u);
    // Dropping a reference answers the count that is left, 1 - 1 = 0. Reaching zero does not free
    // the module: the next call still uses it and TearDown destroys it.
    EXPECT_EQ(lo32(vcall(m, 6, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(vcall(m, 4, 0, 0, 0, sp())), m + 4);
}

TEST_F(Keyboard, InitSubscribesNineEventsAndDeinitUndoesIt) {
    FakeObject bus("bus");
    // Puts a fake bus in place of the real one so that subscriptions can be read back as calls.
    // Slot 4 answers 0, meaning no device texts, which leads to the default hub.
    context.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        return slot == 9 ? bus.addr() : slot == 7 ? lifecycle.addr() : slot == 5 ? 1 : 0;
    };
    m = create();
    ASSERT_NE(m, 0u);
    vcall(m, 2, context.addr(), descriptor.addr(), alloc.addr(), sp());
    EXPECT_EQ(mod().bus, bus.addr());
    EXPECT_EQ(mod().allocator, alloc.addr());
    EXPECT_EQ(mod().state_listeners.allocator, alloc.addr());
    ASSERT_NE(mod().hub, 0u);
    EXPECT_EQ(ref<u32>(mod().hub), gaddr(vt_KeyEventHub)) << "the default hub";
    EXPECT_EQ(ref<ListenerModule>(mod().hub).bus, bus.addr());
    // Two blocks are live: the module and the hub that init created.
    EXPECT_EQ(alloc.live.load(), 2);

    // The ids in subscription order. Other tests send some of them: 8 cancels one key, 0x20008
    // releases all, 0x60106 activates and 0x80106 pauses.
    const u32 ids[] = {3, 9, 8, 0x20008, 0x40008, 0x80008, 0x60106, 0x80106, 0x10e};
    auto subs = ktest::calls_of(bus.addr(), BUS_SLOT_SUBSCRIBE);
    ASSERT_EQ(subs.size(), 9u);
    for (size_t i = 0; i < 9; i++) {
        // The subscriber is an address inside the module, not its start, so the bus calls a third
        // table and not the module's own or the public interface's.
        EXPECT_EQ(subs[i].a, m + 32);
        EXPECT_EQ(subs[i].b, ids[i]);
        EXPECT_EQ(subs[i].c, 0u);
    }

    vcall(m, 3, 0, 0, 0, sp());
    auto unsubs = ktest::calls_of(bus.addr(), BUS_SLOT_UNSUBSCRIBE);
    ASSERT_EQ(unsubs.size(), 9u);
    for (size_t i = 0; i < 9; i++) {
        EXPECT_EQ(unsubs[i].b, ids[i]);
        // Subscribing used priority 0, while unsubscribing matches whatever the priority is.
        EXPECT_EQ(unsubs[i].c, u32(BUS_ANY_PRIORITY));
    }
    EXPECT_EQ(alloc.live.load(), 1) << "the hub is freed";
    EXPECT_EQ(mod().hub, 0u);
    EXPECT_EQ(mod().bus, 0u);
    // The OR is zero only if all four words are zero, so one check covers them.
    EXPECT_EQ(mod().allocator | mod().descriptor | mod().context | mod().registry, 0u);
    vcall(m, 0, 0, 0, 0, sp());
    vcall(alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
    // Tells TearDown that nothing is left to destroy.
    m = 0;
    EXPECT_EQ(alloc.live.load(), 0);
}

TEST_F(Keyboard, KeysArePressedOnceAndReleasedOnceWithTheirGameCodes) {
    start();
    FakeObject watcher("bus watcher");
    std::vector<PlatformEvent> sent;
    record_events(watcher, sent);
    // The last argument of a subscription goes on the guest stack, which StackArgs lays out.
    vcall(g_platform.bus, BUS_SLOT_SUBSCRIBE, watcher.addr(), 0x40108, 0, StackArgs(sp(), {0}).sp);
    down(CODE_A);
    ASSERT_EQ(sent.size(), 1u) << "the press is also sent on the bus";
    EXPECT_EQ(sent[0].payload[0], GAME_A);
    // A second down for a held key neither notifies nor adds an entry; the held count stays at 1
    // and the expected list below has a single press of 'a'.
    down(CODE_A);  // already held
    EXPECT_EQ(held(), 1u);
    EXPECT_EQ(iface(IFACE_HELD, GAME_A), 1u);
    EXPECT_EQ(iface(IFACE_HELD, GAME_0), 0u);
    down(CODE_0);
    up(CODE_A);
    up(CODE_A);  // no longer held
    up(CODE_0);
    EXPECT_EQ(key_calls(),
              (Seen{{PRESSED, GAME_A}, {PRESSED, GAME_0}, {RELEASED, GAME_A}, {RELEASED, GAME_0}}));
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(iface(IFACE_HELD, GAME_A), 0u);
    EXPECT_EQ(mod().repeat.watch.start, 0) << "the last release stops the repeat";

    // Keys without a game code and events of other modules change nothing.
    ktest::clear_calls();
    // This key translates to 0, which means no game code, so it never enters the held set.
    down(CODE_UP);
    // The keyboard's module type is 600, so 601 stands for some other module.
    down(CODE_A, 0, 601);
    character('x', 601);
    send(0x20008, 601);
    EXPECT_TRUE(key_calls().empty());
    EXPECT_TRUE(ktest::calls_of(chars.addr()).empty());
    EXPECT_EQ(held(), 0u);

    // A removed listener hears nothing more.
    iface(IFACE_REMOVE_KEY, keys.addr());
    down(CODE_A);
    EXPECT_TRUE(key_calls().empty());
    // The held set is kept whether or not a listener is there to be told.
    EXPECT_EQ(held(), 1u);
}

TEST_F(Keyboard, AKeyListenerRemovedDuringANotificationIsNotCalled) {
    start();
    FakeObject later("later key listener");
    iface(IFACE_ADD_KEY, later.addr());
    // `keys` was added first and is told first, so it removes `later` in the middle of the round.
    // The module has to notice the removal before it reaches that entry.
    keys.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == PRESSED) iface(IFACE_REMOVE_KEY, later.addr());
        return 0;
    };
    down(CODE_A);
    EXPECT_EQ(key_calls(), (Seen{{PRESSED, GAME_A}}));
    EXPECT_TRUE(ktest::calls_of(later.addr()).empty());
    up(CODE_A);
    EXPECT_EQ(key_calls(), (Seen{{PRESSED, GAME_A}, {RELEASED, GAME_A}}));
    EXPECT_TRUE(ktest::calls_of(later.addr()).empty());
}

TEST_F(Keyboard, HeldKeysRepeatAfterTheDelayThenEveryIntervalInBucketOrder) {
    start();
    // Read before the press, and the clock is read again after it. The due time must lie between
    // the two plus 500 ms, however slow the machine is.
    s64 before = host_now_us();
    down(CODE_A);
    EXPECT_NE(mod().repeat.watch.start, 0) << "the first held key starts the stopwatch";
    EXPECT_GE(mod().repeat.end, before + 500000 - 1);  // float division truncates
    EXPECT_LE(mod().repeat.end, host_now_us() + 500000);
    const s64 first_due = mod().repeat.end;
    down(CODE_0);
    EXPECT_EQ(mod().repeat.end, first_due) << "only the first held key arms the delay";

    // Not due yet, unless a busy machine held the test back past the delay (the clock read after
    // the call is at or after the module's).
    ktest::clear_calls();
    vcall(m, SLOT_REPEAT, 0, 0, 0, sp());
    if (host_now_us() < first_due) EXPECT_TRUE(key_calls().empty());

    // Moves the due time into the past, so the next check finds the repeat due without waiting.
    mod().repeat.end = host_now_us() - 1;
    before = host_now_us();
    vcall(m, SLOT_REPEAT, 0, 0, 0, sp());
    // Two buckets: '0' (48) in bucket 0 comes before 'a' (97) in bucket 1.
    ASSERT_EQ(mod().keys.bucket_count, 2u);
    EXPECT_EQ(key_calls(), (Seen{{REPEATED, GAME_0}, {REPEATED, GAME_A}}));
    // The next round is counted from the time of this one with the 200 ms interval; the 500 ms
    // delay applies only once.
    EXPECT_GE(mod().repeat.end, before + 200000 - 1);
    EXPECT_LE(mod().repeat.end, host_now_us() + 200000);

    ktest::clear_calls();
    const s64 next_due = mod().repeat.end;
    vcall(m, SLOT_REPEAT, 0, 0, 0, sp());
    if (host_now_us() < next_due) EXPECT_TRUE(key_calls().empty()) << "one round per interval";

    up(CODE_A);
    up(CODE_0);
    ktest::clear_calls();
    // The repeat is made due again on purpose, so silence can only come from the empty held set.
    mod().repeat.end = host_now_us() - 1;
    vcall(m, SLOT_REPEAT, 0, 0, 0, sp());
    EXPECT_TRUE(key_calls().empty()) << "released keys do not repeat";
}

TEST_F(Keyboard, ReleaseAllAndRawCancelSendCancelled) {
    start();
    down(CODE_A);
    down(CODE_0);
    down(36);  // 'h'
    ASSERT_EQ(held(), 3u);
    // The event carries the platform key code and the meta value. The module translates them, so
    // listeners receive 'h' and not 36.
    send(8, KEYBOARD_MODULE_TYPE, 36, 0);  // raw cancel of one key
    EXPECT_EQ(key_calls().back(), std::make_pair(CANCELLED, u32('h')));
    ktest::clear_calls();

    send(0x20008);
    auto seen = key_calls();
    ASSERT_EQ(seen.size(), 2u);
    // Only the kind of notification is checked, because the order of the two keys depends on the
    // buckets of the held set.
    for (const auto& s : seen) EXPECT_EQ(s.first, CANCELLED);
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(mod().repeat.watch.start, 0);
    EXPECT_EQ(iface(IFACE_HELD, GAME_A), 0u);
}

TEST_F(Keyboard, ADisabledKeyboardIgnoresKeysAndStillEmptiesItsSetOnPause) {
    start();
    FakeObject state("state listener");
    iface(IFACE_ADD_STATE, state.addr());
    down(CODE_A);
    ktest::clear_calls();

    enable(0);
    EXPECT_EQ(mod().enabled, 0);
    EXPECT_TRUE(ktest::calls_of(state.addr()).empty()) << "disabling is not announced";
    down(CODE_0);
    // The release is ignored too, so 'a' stays in the held set, which is why the count below is
    // still 1.
    up(CODE_A);
    character('x');
    EXPECT_TRUE(key_calls().empty());
    EXPECT_TRUE(ktest::calls_of(chars.addr()).empty());
    EXPECT_EQ(held(), 1u);

    // Pausing cancels what it can; a disabled keyboard cancels nothing but must not hang.
    send(0x80106);
    EXPECT_EQ(held(), 0u);
    EXPECT_TRUE(key_calls().empty());
    EXPECT_EQ(mod().repeat.watch.start, 0);

    enable(1);
    auto told = ktest::calls_of(state.addr(), 2);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].a, m + 4);
    EXPECT_EQ(told[0].b, 1u);
    // The release of this key was ignored, yet it can be pressed again, because the pause emptied
    // the held set.
    down(CODE_A);
    EXPECT_EQ(key_calls(), (Seen{{PRESSED, GAME_A}}));
}

TEST_F(Keyboard, PrintableCharactersReachTheCharacterListeners) {
    start();
    // Just below the limit: 31 is dropped and 32, the space, is the first character passed on.
    character(31);
    character(0);
    EXPECT_TRUE(ktest::calls_of(chars.addr()).empty());
    character(32);
    // Above one byte, to show that the character is not cut to its low 8 bits.
    character(0x263A);
    auto seen = ktest::calls_of(chars.addr(), 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].a, m + 4);
    EXPECT_EQ(seen[0].b, 32u);
    EXPECT_EQ(seen[1].b, 0x263Au);
}

TEST_F(Keyboard, ActivationAnnouncesAChangedAvailabilityToTheStateListeners) {
    start();
    FakeObject watcher("bus watcher"), first("first"), second("second");
    std::vector<PlatformEvent> delivered;
    record_events(watcher, delivered);
    vcall(g_platform.bus, BUS_SLOT_SUBSCRIBE, watcher.addr(), 0x109, 0, StackArgs(sp(), {0}).sp);
    iface(IFACE_ADD_STATE, first.addr());
    iface(IFACE_ADD_STATE, first.addr());  // once only
    iface(IFACE_ADD_STATE, second.addr());
    // The first listener removes the second during the notification.
    first.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == 2) iface(IFACE_REMOVE_STATE, second.addr());
        return 0;
    };

    send(0x60106);  // available as last reported: nothing to say
    EXPECT_TRUE(ktest::calls_of(first.addr()).empty());

    // The context still reports one keyboard, so a stored 0 makes the availability look changed
    // and activation has something to announce.
    mod().last_available = 0;
    send(0x60106);
    auto told = ktest::calls_of(first.addr(), 2);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].a, m + 4);
    EXPECT_EQ(told[0].b, 1u);
    EXPECT_TRUE(ktest::calls_of(second.addr()).empty()) << "removed before its turn";
    const auto& l = mod().state_listeners;
    // One entry of 4 bytes is left: `first` was stored once although added twice, and the removed
    // `second` is gone from storage after the round.
    EXPECT_EQ(l.end - l.begin, 4u) << "compacted";
    EXPECT_EQ(l.removed, 0);
    auto events = ktest::calls_of(watcher.addr(), 2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].a, 0x109u);
    // The recorded call holds only the event's address, which is stale by now; its contents are
    // read from the copy.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].value, 600);
    // The availability is a single byte of the payload, so just that byte is compared.
    EXPECT_EQ(ref<u8>(gaddr(&delivered[0].payload[0])), 1u);

    // Pausing records the availability again.
    send(0x80106);
    EXPECT_EQ(mod().last_available, 1);
}

TEST_F(Keyboard, InitWhileResumedActivatesAtOnce) {
    app_state = APP_RESUMED;
    m = create();
    ASSERT_NE(m, 0u);
    // Has to come before init, since creation sets the field to 1 and activation announces only a
    // difference.
    mod().last_available = 0;
    FakeObject watcher("bus watcher");
    vcall(g_platform.bus, BUS_SLOT_SUBSCRIBE, watcher.addr(), 0x109, 0, StackArgs(sp(), {0}).sp);
    vcall(m, 2, context.addr(), descriptor.addr(), alloc.addr(), sp());
    EXPECT_EQ(ktest::calls_of(watcher.addr(), 2).size(), 1u);
}

TEST_F(Keyboard, TheDeviceHubIsChosenByBothDeviceTexts) {
    const struct {
        const char *maker, *model;
        // Both texts must match. Case does not matter and more text may follow, as in "QXDV Inc";
        // "qxd" is too short, and a missing text matches nothing.
        bool device;
    } table[] = {{"QXDV Inc", "GPad two", true}, {"qxdv", "gpad", true}, {"qxdv", "other", false},
                 {"other", "gpad", false},       {"qxd", "gpad", false}, {nullptr, "gpad", false}};
    for (const auto& row : table) {
        maker = row.maker;
        model = row.model;
        context.hook = [&](u32 slot, u32 a, u32, u32, u32) -> u64 {
            if (slot != 4) return 0;
            const char* t = a == kKeyboardDeviceQueries[0].key ? maker : model;
            return t ? gaddr(t) : 0;
        };
        const u32 hub = lo32(f_003c603c(alloc.addr(), context.addr(), 0, 0, sp()));
        ASSERT_NE(hub, 0u);
        EXPECT_EQ(ref<u32>(hub), gaddr(row.device ? vt_DeviceKeyEventHub : vt_KeyEventHub))
            << (row.maker ? row.maker : "(none)") << " / " << row.model;
        // Each row's hub is destroyed and freed before the next, so the final count of 0 covers
        // every row.
        vcall(hub, 0, 0, 0, 0, sp());
        vcall(alloc.addr(), ALLOC_SLOT_FREE, hub, 0, 0, sp());
    }
    EXPECT_EQ(alloc.live.load(), 0);
}

TEST_F(Keyboard, TheDeviceHubMapsFourKeysAndLeavesTheRestToTheDefaultTable) {
    const u32 back = lo32(f_0028459c(0, CODE_BACK, 0, 0, sp()));  // the default table's
    // The meta value matters only for code 4: with 1 it gives 0xF029, with 0 or 2 the default
    // table's code. Code 100 is mapped even with meta 7, and code 200 is in neither table, so it
    // gives 0.
    const struct {
        u32 code, meta, game;
    } table[] = {{23, 0, 0xF02A}, {99, 0, 0xF02B},  {100, 7, 0xF02C},    {4, 1, 0xF029},
                 {4, 0, back},    {4, 2, back},     {CODE_A, 1, GAME_A}, {CODE_0, 0, GAME_0},
                 {200, 0, 0},     {62, 0, u32(' ')}};
    for (const auto& row : table)
        EXPECT_EQ(lo32(f_003c6d38(0, row.code, row.meta, 0, sp())), row.game) << row.code << "/" << row.meta;
}

TEST_F(Keyboard, OnTheDeviceTheGamepadKeysArriveAsTheirGameCodes) {
    // Set before start, because init reads the texts when it picks the hub.
    maker = "QxDv";
    model = "GPAD";
    start();
    ASSERT_EQ(ref<u32>(mod().hub), gaddr(vt_DeviceKeyEventHub));
    down(23);
    down(CODE_BACK, 1);
    // With meta 0 this translates to the default table's code, which is not held, so no release is
    // sent and 0xF029 stays held.
    up(CODE_BACK, 0);  // not the same key without the meta value
    up(23);
    EXPECT_EQ(key_calls(), (Seen{{PRESSED, 0xF02A}, {PRESSED, 0xF029}, {RELEASED, 0xF02A}}));
}

TEST_F(Keyboard, TeardownFreesTheHubKeysAndListsAndTheInterfaceCanOutliveTheHub) {
    start();
    FakeObject state("state listener");
    iface(IFACE_ADD_STATE, state.addr());
    down(CODE_A);
    down(CODE_0);
    down(36);  // three keys: the bucket array has grown
    ASSERT_GT(mod().keys.bucket_count, 2u);
    vcall(m, 3, 0, 0, 0, sp());
    iface(IFACE_REMOVE_KEY, keys.addr());  // no hub any more: nothing happens
    // Deinit has already freed the hub, the held keys and their bucket array; the state listeners'
    // storage waits for the destructor.
    EXPECT_EQ(alloc.live.load(), 2) << "the module and the state listeners' storage";
    vcall(m, 0, 0, 0, 0, sp());
    // The destructor does not free the module itself, so its fields can still be read until the
    // allocator takes the block back.
    EXPECT_EQ(mod().keys.element_count, 0u);
    EXPECT_EQ(mod().state_listeners.begin, 0u);
    EXPECT_EQ(mod().vtable, gaddr(vt_PhysicalKeyboardModule)) << "the base destructor ran last";
    EXPECT_EQ(alloc.live.load(), 1);
    vcall(alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
    m = 0;
}

}  // namespace
