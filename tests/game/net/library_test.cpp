// The HTTP client library's process-wide services: start-up and shutdown, the library query,
// the timer table and the 5 ms tick, the network phase that starts the UPnP client, the mutexes
// in both modes, the background thread's workers, the resolver and the dotted address texts.
#include "frame_stats.h"
#include "game/net/lib/lib_types.h"
#include "game/net/net_codes.h"
#include "game/net/transport/transport_types.h"
#include "game/net/upnp/upnp_types.h"
#include "net_test_util.h"

namespace {

using namespace nettest;

// Drives the library through its guest entry points and checks return codes, globals and guest
// structures. Each test begins with the guest environment up but the library not started; those
// that need it running hold a Library object, which starts it and shuts it down at scope end.
// Timer and worker tests share one host callback, reached through a guest code stub, and read its
// effect from the two atomics here. These are atomic because the background thread may run the
// callback while the test reads them.
std::atomic<int> g_calls{0};
// SetUp does not reset this one, so it means something only once g_calls shows that a call was
// made in the current test.
std::atomic<u32> g_last_arg{0};
// Counts first and stores the argument second, so a count of 1 seen from another thread does not
// yet prove that the argument is in place.
uint64_t counting_callback(uint32_t r0, uint32_t, uint32_t, uint32_t, uint32_t) {
    g_calls++;
    g_last_arg = r0;
    return 0;
}
// Keeps one stub per load of the guest image. The start value ~0u forces the first call to make
// the stub, and a changed load count makes a new one, so a code from an earlier load is not handed
// out.
u32 callback_code() {
    static u32 generation = ~0u, code = 0;
    if (generation != cvtest::load_count()) {
        code = make_stub("test_timer", counting_callback);
        generation = cvtest::load_count();
    }
    return code;
}

class NetLibrary : public ::testing::Test {
protected:
    // Leaves the library stopped on purpose: the start-up test needs to see the state before the
    // first start.
    void SetUp() override {
        bring_up();
        g_calls = 0;
    }
};

TEST_F(NetLibrary, StartUpShutdownAndQueries) {
    const u32 sp = gsp();
    EXPECT_EQ(s32(lo32(f_003aa2f0(0, 0, 0, 0, sp))), -1);  // not started
    // The version and started queries answer even before start-up, while the capability query
    // below gives -1.
    EXPECT_EQ(lo32(f_003aa054(net::LIBQ_VERSION, 0, 0, 0, sp)), net::LIBRARY_VERSION);
    EXPECT_EQ(lo32(f_003aa054(net::LIBQ_STARTED, 0, 0, 0, sp)), 0u);
    EXPECT_EQ(s32(lo32(f_003aa054(net::LIBQ_CAPABILITY_A, 0, 0, 0, sp))), -1);
    ASSERT_EQ(lo32(f_003aa1f0(0, 0, 0, 0, sp)), 0u);
    const u32 first = net::g_http_lib_state;
    // A second start is refused and must leave the existing state block in place, not replace it.
    EXPECT_EQ(s32(lo32(f_003aa1f0(0, 0, 0, 0, sp))), -1);
    EXPECT_EQ(net::g_http_lib_state, first);
    EXPECT_NE(ref<net::HttpLibState>(first).upnp, 0u);
    u32 buffer[2] = {0xAAAAAAAA, 0xBBBBBBBB};
    EXPECT_EQ(lo32(f_003aa054(net::LIBQ_CAPABILITY_B, 0, gaddr(buffer), 8, sp)), 4u);
    // The OR is zero only if both words are, so all 8 bytes were cleared although the query
    // returns 4.
    EXPECT_EQ(buffer[0] | buffer[1], 0u);  // the buffer is cleared first
    EXPECT_EQ(s32(lo32(f_003aa054(net::LIBQ_CACHED_WORD, 0, 0, 0, sp))), -1);
    EXPECT_EQ(lo32(f_003aa054(net::TQ_DATAGRAM_SIZE, 0, 0, 0, sp)),
              net::DATAGRAM_SIZE_DEFAULT);  // to the transport
    // This host's address toward the discovery group (its stand-in peer under the test setting).
    setenv("CV_NET_SSDP", "127.0.0.1:1900", 1);
    EXPECT_EQ(lo32(f_003aa054(net::TQ_HOST_ADDRESS, 0, 0, 0, sp)), 0x7F000001u);
    unsetenv("CV_NET_SSDP");
    // Shutdown must also zero the three globals, since they would otherwise still point to
    // released objects.
    EXPECT_EQ(lo32(f_003aa2f0(0, 0, 0, 0, sp)), 0u);
    EXPECT_EQ(net::g_http_lib_state, 0u);
    EXPECT_EQ(net::g_net_layer, 0u);
    EXPECT_EQ(net::g_upnp_client, 0u);
}

TEST_F(NetLibrary, TimerTable) {
    const u32 sp = gsp(), cb = callback_code();
    // Emptied first, because the fill below counts on every entry being free.
    f_003aa4fc(0, 0, 0, 0, sp);
    EXPECT_EQ(lo32(f_003aa414(cb, 1, 0, 0, sp)), 0u);
    // Callback and argument together identify an entry: the same pair again gives -1, while the
    // same callback with another argument is accepted.
    EXPECT_EQ(s32(lo32(f_003aa414(cb, 1, 0, 0, sp))), -1);
    for (u32 i = 2; i <= net::TIMER_ENTRIES; i++) EXPECT_EQ(lo32(f_003aa414(cb, i, 0, 0, sp)), 0u) << i;
    // With arguments 1 to TIMER_ENTRIES stored, a new pair finds no room and gives -2, distinct
    // from the -1 of a duplicate.
    EXPECT_EQ(s32(lo32(f_003aa414(cb, 99, 0, 0, sp))), -2);
    EXPECT_EQ(lo32(f_003aa494(cb, 5, 0, 0, sp)), 0u);
    EXPECT_EQ(s32(lo32(f_003aa494(cb, 5, 0, 0, sp))), -1);
    EXPECT_EQ(lo32(f_003aa414(cb, 99, 0, 0, sp)), 0u);  // the freed entry is used again
    f_003aa4fc(0, 0, 0, 0, sp);
    for (const net::TimerEntry& e : net::g_timer_table.entries) EXPECT_EQ(e.callback, 0u);
}

TEST_F(NetLibrary, TickRunsCallbacksEveryFiveMilliseconds) {
    Library lib;
    const u32 sp = gsp(), cb = callback_code();
    ASSERT_EQ(lo32(f_003aa414(cb, 77, 0, 0, sp)), 0u);
    // Clearing the flag makes the next tick run whatever lastRun holds.
    net::g_timer_table.firstTickDone = 0;
    lib.tick();  // the first tick runs at once
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(g_last_arg.load(), 77u);
    // Moving lastRun back replaces real waiting: 4 ms elapsed leaves the count at 1, and 5 ms
    // below raises it to 2.
    net::g_timer_table.lastRun = now_ms() - 4;
    lib.tick();
    EXPECT_EQ(g_calls.load(), 1);
    net::g_timer_table.lastRun = now_ms() - 5;
    lib.tick();
    EXPECT_EQ(g_calls.load(), 2);
    f_003aa494(cb, 77, 0, 0, sp);
}

TEST_F(NetLibrary, NetworkUpStartsTheUpnpScript) {
    Library lib;
    // Refers straight into the library's state block, so it is valid only while lib is alive.
    net::HttpLibState& s = ref<net::HttpLibState>(net::g_http_lib_state);
    s.phase = net::NETWORK_PHASE_WAITING;
    s.mapPort = 0;
    f_003a9f0c(net::g_http_lib_state, now_ms(), 0, 0, gsp());
    EXPECT_EQ(s.phase, net::NETWORK_PHASE_WAITING);  // the transport is not up yet
    // Reports the network as up to the transport; the fifth argument travels on the guest stack.
    // The phase changes only in the next f_003a9f0c pass, which also starts the discovery.
    f_003b556c(0, net::TC_NETWORK_UP, 0, 0, StackArgs(gsp(), {0}).sp);
    f_003a9f0c(net::g_http_lib_state, now_ms(), 0, 0, gsp());
    EXPECT_EQ(s.phase, net::NETWORK_PHASE_UP);
    EXPECT_EQ(s.networkStatus, net::NETWORK_STATUS_UP);
    EXPECT_EQ(lo32(f_003aa054(net::LIBQ_NETWORK_READY, 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(ref<net::UpnpClient>(s.upnp).state, net::UPNP_DISCOVERING);
    EXPECT_NE(ref<net::UpnpClient>(s.upnp).scriptEntry, 0u);
}

// Another thread holds the mutex while this one tries to take it. With threads the try fails with
// 0; in single-threaded mode it reports 1 although the mutex is held, so there the mutex excludes
// nobody.
TEST_F(NetLibrary, MutexesInBothModes) {
    for (const char* config : {"singlethread", "threads"}) {
        Library lib(config);
        const bool single = std::string(config) == "singlethread";
        EXPECT_EQ(net::g_lib_threads.singleThreaded, single ? 1 : 0);
        net::LibMutex m{};
        f_003b4fa8(gaddr(&m), 0, 0, 0, gsp());
        // The two flags fix the order: the try runs only after the other thread has locked, and
        // the unlock only after the try.
        std::atomic<bool> held{false}, release{false};
        std::thread other([&] {
            f_003b4f00(gaddr(&m), 0, 0, 0, gsp());
            held = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            f_003b4ec8(gaddr(&m), 0, 0, 0, gsp());
        });
        while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(lo32(f_003b4f38(gaddr(&m), 0, 0, 0, gsp())), single ? 1u : 0u) << config;
        release = true;
        other.join();
        // Once the holder has unlocked and ended, the try succeeds in both modes, and this thread
        // then owes the unlock that follows.
        EXPECT_EQ(lo32(f_003b4f38(gaddr(&m), 0, 0, 0, gsp())), 1u);
        f_003b4ec8(gaddr(&m), 0, 0, 0, gsp());
        f_003b4f88(gaddr(&m), 0, 0, 0, gsp());
    }
}

TEST_F(NetLibrary, BackgroundThreadRunsWorkers) {
    Library lib;
    ASSERT_EQ(net::g_lib_threads.singleThreaded, 0);
    EXPECT_EQ(net::g_lib_threads.alive.load(), 1);
    f_003bc2dc(callback_code(), 42, 0, 0, gsp());
    // The step is empty and no tick is made, so the calls can come only from the background
    // thread. Two calls show that a worker is run repeatedly, not once.
    EXPECT_TRUE(drive_until([] { return g_calls.load() >= 2; }, [] {}, 2000));
    EXPECT_EQ(g_last_arg.load(), 42u);
    f_003bc308(callback_code(), 42, 0, 0, gsp());
    f_003bc440(0, 0, 0, 0, gsp());
    // Read only after the removal and the f_003bc440 call; from here on, no further run may show
    // up within 150 ms.
    const int after = g_calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(g_calls.load(), after);
}

TEST_F(NetLibrary, Resolver) {
    Library lib;
    const u32 sp = gsp();
    // Taken after the library has started, so its own blocks are in the baseline and only requests
    // can change the count.
    const u32 blocks = game_heap_use().blocks;
    EXPECT_EQ(lo32(f_003b5230(gaddr("127.0.0.1"), u32(-1), 0, 0, sp)), 0u);  // a negative limit
    const u32 dotted = lo32(f_003b5230(gaddr("127.0.0.1"), 30000, 0, 0, sp));
    ASSERT_NE(dotted, 0u);
    EXPECT_EQ(ref<net::ResolverRequest>(dotted).thread, 0u);  // no thread for an address
    // An address needs no lookup, so the request is already finished at its first status query.
    // Status is 0 while pending, 1 when resolved and -1 when failed.
    EXPECT_EQ(s32(lo32(call_ind(ref<net::ResolverRequest>(dotted).statusOperation, dotted, 0, 0, 0, sp))), 1);
    EXPECT_EQ(ref<net::ResolverRequest>(dotted).address.load(), 0x7F000001u);
    call_ind(ref<net::ResolverRequest>(dotted).releaseOperation, dotted, 0, 0, 0, sp);

    const u32 named = lo32(f_003b5230(gaddr("localhost"), 30000, 0, 0, sp));
    ASSERT_NE(named, 0u);
    EXPECT_NE(ref<net::ResolverRequest>(named).thread, 0u);
    ASSERT_TRUE(drive_until([&] { return ref<net::ResolverRequest>(named).status.load() != 0; }, [] {}));
    EXPECT_EQ(ref<net::ResolverRequest>(named).status.load(), 1);
    EXPECT_EQ(ref<net::ResolverRequest>(named).address.load(), 0x7F000001u);
    f_003b5404(named, 0, 0, 0, sp);  // its thread frees it

    // The .invalid domain is reserved and never resolves, so the lookup has to end in failure.
    const u32 unknown = lo32(f_003b5230(gaddr("no-such-host.invalid"), 30000, 0, 0, sp));
    ASSERT_TRUE(drive_until([&] { return ref<net::ResolverRequest>(unknown).status.load() != 0; }, [] {}));
    EXPECT_EQ(ref<net::ResolverRequest>(unknown).status.load(), -1);
    f_003b5404(unknown, 0, 0, 0, sp);
    // A name longer than a request holds is refused, not cut to another name.
    const std::string longname(100, 'a');
    const u32 cut = lo32(f_003b5230(gaddr(longname.c_str()), 30000, 0, 0, sp));
    EXPECT_EQ(ref<net::ResolverRequest>(cut).status.load(), -1);
    EXPECT_EQ(ref<net::ResolverRequest>(cut).thread, 0u);
    f_003b5404(cut, 0, 0, 0, sp);
    // Every request released is freed: at once, or by its thread once its lookup has ended.
    EXPECT_TRUE(drive_until([&] { return game_heap_use().blocks == blocks; }, [] {}))
        << game_heap_use().blocks - blocks << " requests are left";
}

TEST_F(NetLibrary, DottedAddressTexts) {
    struct Case {
        const char* text;
        u32 value;
    } cases[] = {{"1.2.3.4", 0x01020304},
                 {"255.255.255.255", 0xFFFFFFFF},
                 {"001.2.3.4", 0x01020304},
                 {"1.2.3", 0},
                 {"1.2.3.4.5", 0},
                 {"256.1.1.1", 0},
                 {"1..2.3", 0},
                 {"1.2.3.4x", 0},
                 {"a.b.c.d", 0},
                 {"", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(lo32(f_003bc83c(gaddr(c.text), 0, 0, 0, gsp())), c.value) << c.text;
        net::SockAddrIn a{};
        // The filler shows that a failed parse overwrites the address: left alone, it would read
        // 0x77777777 instead of 0.
        std::memset(a.address, 0x77, 4);
        const s32 rc = s32(lo32(f_003bc464(gaddr(&a), gaddr(c.text), 0, 0, gsp())));
        EXPECT_EQ(net::sockaddr_value(a), c.value) << c.text;
        EXPECT_EQ(rc, c.value || std::string(c.text) == "0.0.0.0" ? 0 : -1) << c.text;
    }
    char buf[20];
    // The longest text has 15 characters, so 16 bytes hold it exactly with its terminator.
    f_003bc7b0(0xFFFFFFFF, gaddr(buf), 16, 0, gsp());
    EXPECT_STREQ(buf, "255.255.255.255");
    std::strcpy(buf, "xx");
    f_003bc7b0(0x7F000001, gaddr(buf), 15, 0, gsp());
    EXPECT_STREQ(buf, "");
    const u8 bytes[4] = {10, 0, 0, 1};
    f_003bc500(gaddr(bytes), gaddr(buf), sizeof buf, 0, gsp());
    EXPECT_STREQ(buf, "10.0.0.1");
    // Reverses the byte order, turning 7F 00 00 01 as loaded from memory on a little-endian host
    // into 0x7F000001.
    EXPECT_EQ(lo32(f_003bc810(0x0100007F, 0, 0, 0, gsp())), 0x7F000001u);
}

}  // namespace
