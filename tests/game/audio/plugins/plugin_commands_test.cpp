// Plug-in commands run through the engine's command path (queueing segments and silences, queue
// appends, meter and output resets), the room check of posting, the segment-start bookkeeping,
// registration removal during and outside the callback service, a node's control of its own
// graph, pending values flushed on disconnect, named buses, the PCM tap's control, packet splitting
// and the sine tone.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "../plugin_test_util.h"

using namespace plugintest;

namespace {

class Commands : public testing::Test {
protected:
    void SetUp() override {
        e = make_engine(alloc);
        store32(graph.addr() + kGraphEngine, e);
    }
    CountingAllocator alloc;
    u32 e = 0;
    FakeGraph graph;
    u32 used() { return load32(e + kEngineCommandUsed); }
};

// ---- ScheduledEntryPlayer queue ----

struct SourceCall {
    u32 slot, source, player, a, b, c;
};
std::vector<SourceCall> g_source_calls;

uint64_t source_start(u32 source, u32 player, u32 a, u32 b, u32 sp) {
    g_source_calls.push_back({2, source, player, a, b, stack_arg(sp, 0)});
    return ret(0);
}
uint64_t source_finish(u32 source, u32 player, u32, u32, u32) {
    g_source_calls.push_back({9, source, player, 0, 0, 0});
    return ret(0);
}

// A segment source with a counted reference word at +28.
struct Source {
    u32 vtable = 0;
    u32 words[15] = {};
    Source() {
        static u32 table[10];
        for (u32& w : table) w = img(0x002a721c);
        table[2] = stub_of("test_source_start", source_start);
        table[9] = stub_of("test_source_finish", source_finish);
        vtable = gaddr(table);
        words[6] = 1;  // +28: one holder
    }
    u32 addr() { return gaddr(this); }
    u32 holders() { return words[6]; }
};

// A ScheduledEntryPlayer with a queue of n entries, 2 channels, and its shared play record.
struct Player {
    alignas(16) uint8_t bytes[2048] = {};
    alignas(8) uint8_t play[96] = {};
    alignas(8) uint8_t slots[20 * 24] = {};
    alignas(8) uint8_t sources[8 * 24] = {};
    alignas(8) uint8_t pool[64] = {};
    Player(u32 e, u32 graph, u32 n) {
        store32(addr() + kInstEngine, e);
        store32(addr() + 16, graph);
        store32(addr() + 136, gaddr(play));
        ref<u8>(addr() + 487) = 2;
        ref<u8>(addr() + 488) = u8(n);
        ref<u8>(addr() + 489) = 20;
        store32(p() + 4, addr());
        store32(p() + 40, gaddr(slots));
        store32(p() + 44, gaddr(sources));
        store32(p() + 48, gaddr(pool));
        ref<u8>(p() + 68) = u8(n);
    }
    u32 addr() { return gaddr(bytes); }
    u32 p() { return gaddr(play); }
    u32 entry(u32 k) { return addr() + 496 + 4 * 2 + 48 * k; }
    u32 source_record(u32 k) { return gaddr(sources) + 24 * k; }
};

// A value record for the queue post: start, two words for the source, the source, a word.
struct Value {
    alignas(8) u32 w[6] = {};
};

TEST_F(Commands, SegmentsQueuedThroughTheEngineFillEntriesAndEndTheirPredecessors) {
    g_source_calls.clear();
    ref<float>(graph.addr() + kGraphPriority) = 0.75f;
    Player pl(e, graph.addr(), 3);
    Source s[3];
    for (u32 k = 0; k < 3; k++) {
        Value v;
        ref<double>(gaddr(v.w)) = 1.5 + k;
        v.w[2] = 10 + k;
        v.w[3] = 20 + k;
        v.w[4] = s[k].addr();
        v.w[5] = 30 + k;
        f_002ca0a8(pl.addr(), 0, gaddr(v.w), 0, gsp());
        EXPECT_EQ(s[k].holders(), 2u) << "posting takes a reference";
    }
    EXPECT_EQ(used(), 96u);
    update(e);
    for (u32 k = 0; k < 3; k++) {
        const u32 en = pl.entry(k);
        EXPECT_EQ(ref<double>(en), 1.5 + k);
        EXPECT_EQ(load32(en + 16), 255u);
        EXPECT_EQ(load32(en + 20), 30 + k);
        EXPECT_EQ(ref<s32>(en + 36), -1);
        EXPECT_EQ(ref<u8>(en + 46), 1u) << "queued";
        EXPECT_EQ(load32(pl.source_record(k)), s[k].addr());
    }
    EXPECT_EQ(ref<u8>(pl.p() + 73), 0u) << "the write index wraps at the queue length";
    EXPECT_EQ(ref<u8>(pl.p() + 70), 3u);
    EXPECT_EQ(ref<u8>(pl.p() + 68), 0u);
    // Detached once: the play record went to the pool.
    EXPECT_EQ(ref<u8>(pl.addr() + 482), 1u);
    EXPECT_EQ(load32(pl.p() + 4), 0u);
    EXPECT_EQ(load32(gaddr(pl.pool) + 28), pl.p());
    // Each new source starts; the one before it is told that it has been followed.
    const std::vector<std::tuple<u32, u32, u32>> expected = {{2, s[0].addr(), 0},
                                                             {9, s[0].addr(), 0},
                                                             {2, s[1].addr(), 1},
                                                             {9, s[1].addr(), 0},
                                                             {2, s[2].addr(), 2}};
    ASSERT_EQ(g_source_calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        const auto& c = g_source_calls[i];
        EXPECT_EQ(c.slot, std::get<0>(expected[i])) << i;
        EXPECT_EQ(c.source, std::get<1>(expected[i])) << i;
        EXPECT_EQ(c.player, pl.addr());
        if (c.slot == 2) {
            EXPECT_EQ(c.a, fbits(0.75f));
            EXPECT_EQ(c.b, 10 + std::get<2>(expected[i]));
            EXPECT_EQ(c.c, 20 + std::get<2>(expected[i]));
        }
    }
    // End of queue: the last one is told too, once; the player finishes when the queue empties.
    g_source_calls.clear();
    post(e, {img(0x002c794c), pl.addr()});
    post(e, {img(0x002c794c), pl.addr()});
    update(e);
    ASSERT_EQ(g_source_calls.size(), 1u);
    EXPECT_EQ(g_source_calls[0].slot, 9u);
    EXPECT_EQ(g_source_calls[0].source, s[2].addr());
    EXPECT_EQ(ref<u8>(pl.addr() + 483), 1u);
}

TEST_F(Commands, ASilenceHasNoSourceAndAOneEntryQueueEndsNothing) {
    g_source_calls.clear();
    Player pl(e, graph.addr(), 1);
    Source s;
    Value seg;
    seg.w[4] = s.addr();
    f_002ca0a8(pl.addr(), 0, gaddr(seg.w), 0, gsp());
    Value silence;
    ref<float>(gaddr(silence.w)) = 0.25f;
    silence.w[1] = 77;
    f_002ca0a8(pl.addr(), 1, gaddr(silence.w), 0, gsp());
    EXPECT_EQ(used(), 32u + 16u);
    update(e);
    // Both went to entry 0 of the one-entry queue; only the segment's start was called.
    ASSERT_EQ(g_source_calls.size(), 1u);
    EXPECT_EQ(g_source_calls[0].slot, 2u);
    EXPECT_EQ(ref<double>(pl.entry(0)), 0.25);
    EXPECT_EQ(load32(pl.entry(0) + 20), 77u);
    EXPECT_EQ(load32(pl.source_record(0)), 0u);
    EXPECT_EQ(ref<u8>(pl.source_record(0) + 20), 1u) << "no source to finish";
    EXPECT_EQ(ref<u8>(pl.p() + 73), 0u);
}

TEST(CommandRoom, APostThatDoesNotFitIsRefusedWithoutTakingAReference) {
    CountingAllocator alloc;
    const u32 e = make_engine(alloc, 40);
    FakeGraph graph;
    Player pl(e, graph.addr(), 2);
    Source s;
    Value v;
    v.w[4] = s.addr();
    f_002ca0a8(pl.addr(), 0, gaddr(v.w), 0, gsp());
    EXPECT_EQ(load32(e + kEngineCommandUsed), 32u);
    EXPECT_EQ(s.holders(), 2u);
    for (u32 mode : {0u, 1u}) {
        f_002ca0a8(pl.addr(), mode, gaddr(v.w), 0, gsp());
        EXPECT_EQ(load32(e + kEngineCommandUsed), 32u) << "mode " << mode;
    }
    EXPECT_EQ(s.holders(), 2u);
    // The tone's control records are checked the same way.
    alignas(8) double start = 1.0;
    f_002cff14(pl.addr(), 0, gaddr(&start), 0, gsp());
    EXPECT_EQ(load32(e + kEngineCommandUsed), 32u);
    f_002cff14(pl.addr(), 1, 0, 0, gsp());
    EXPECT_EQ(load32(e + kEngineCommandUsed), 40u);
    EXPECT_EQ(load32(load32(e + kEngineCommandBase) + 32), img(0x002b1884));
}

TEST_F(Commands, QueueAppendKeepsPostingOrder) {
    alignas(16) uint8_t player[400] = {};
    alignas(4) u32 nodes[3][4] = {};
    for (auto& n : nodes) n[3] = 0xDEAD;
    for (auto& n : nodes) post(e, {img(0x002c07ac), gaddr(player), gaddr(n)});
    update(e);
    EXPECT_EQ(load32(gaddr(player) + 340), gaddr(nodes[0]));
    EXPECT_EQ(nodes[0][3], gaddr(nodes[1]));
    EXPECT_EQ(nodes[1][3], gaddr(nodes[2]));
    EXPECT_EQ(nodes[2][3], 0u);
    EXPECT_EQ(load32(gaddr(player) + 344), gaddr(nodes[2]));
}

// ---- segment start ----

std::vector<std::pair<u32, u32>> g_listener_calls;
uint64_t listener_event(u32, u32 event, u32 word, u32, u32) {
    g_listener_calls.push_back({event, word});
    return ret(0);
}

TEST_F(Commands, SegmentStartFillsTheRingSlotAndTheListenersEvent) {
    g_listener_calls.clear();
    Player pl(e, graph.addr(), 2);
    u32 listener_table[1] = {stub_of("test_listener_event", listener_event)};
    // The listener keeps its two events 64 bytes from its start.
    alignas(8) u32 listener[16 + 2 * 8] = {};
    auto event = [&](u32 k) { return listener + 16 + 8 * k; };
    listener[0] = gaddr(listener_table);
    store32(gaddr(listener) + 40, 64);
    ref<u8>(gaddr(listener) + 54) = 2;
    ref<u8>(gaddr(listener) + 51) = 1;
    Source src;
    src.words[2] = gaddr(listener);      // +12
    ref<float>(src.addr() + 24) = 2.0f;  // bytes per frame of the source
    alignas(4) u32 stats[5] = {0, 100, 4, 10, 50};
    alignas(4) u32 seg[5] = {0x51, 0x52, 0x53, 64, 16};
    ref<u8>(pl.addr() + 490) = 19;
    store32(pl.p() + 60, 1000);
    ref<u8>(pl.p() + 72) = 9;
    store32(pl.addr() + 340 + 4 * 19, 0xABC);
    f_002cff88(pl.addr(), src.addr(), gaddr(stats), gaddr(seg), gsp());
    EXPECT_EQ(ref<u8>(pl.addr() + 490), 0u) << "the ring wraps after slot 19";
    EXPECT_EQ(ref<u8>(pl.addr() + 489), 19u);
    EXPECT_EQ(ref<u8>(pl.addr() + 420 + 19), 1u);
    EXPECT_EQ(ref<u8>(pl.addr() + 460 + 19), 9u);
    EXPECT_EQ(load32(pl.addr() + 180 + 4 * 19), 1000u);
    const u32 slot = gaddr(pl.slots) + 24 * 19;
    EXPECT_EQ(load32(slot), 0x51u);
    EXPECT_EQ(load32(slot + 12), 64u);
    EXPECT_EQ(load32(slot + 20), 1u);
    EXPECT_EQ(load32(pl.addr() + 340 + 4 * 19), 0u) << "a new slot starts its counters";
    EXPECT_EQ(load32(pl.p() + 60), 1016u);
    // Event 1 of the listener was free: filled, announced, the index wraps to 0.
    ASSERT_EQ(g_listener_calls.size(), 1u);
    EXPECT_EQ(g_listener_calls[0].first, gaddr(event(1)));
    EXPECT_EQ(event(1)[0], 0x52u);
    EXPECT_EQ(event(1)[2], 64u);
    EXPECT_EQ(ref<u8>(gaddr(listener) + 51), 0u);
    EXPECT_EQ(ref<u8>(pl.addr() + 440 + 19), 1u);
    // Statistics: bytes and frames counted, the source's rate estimate updated.
    EXPECT_EQ(stats[1], 164u);
    EXPECT_EQ(stats[3], 26u);
    EXPECT_EQ(stats[4], 114u);
    EXPECT_FLOAT_EQ(ref<float>(src.addr() + 28), (26.0f * 4.0f) / (114.0f * 2.0f));
    // A busy event is left alone and recorded as index 0.
    event(0)[5] = 1;
    f_002cff88(pl.addr(), src.addr(), gaddr(stats), gaddr(seg), gsp());
    EXPECT_EQ(g_listener_calls.size(), 1u);
    EXPECT_EQ(ref<u8>(pl.addr() + 440 + 0), 0u);
}

// The listener of a queue entry is its decoder: the events are the decoder's own segment queue,
// and a decoder without queue slots takes none (nothing is written outside it).
TEST_F(Commands, SegmentStartHandsTheSegmentToTheEntrysDecoderQueue) {
    const u32 list = lo32(f_002ebea0(e, 0, 0, 0, gsp()));
    f_002c71ec(list, 0, 0, 0, gsp());
    for (u32 slots : {20u, 0u}) {
        SCOPED_TRACE(testing::Message() << slots << " queue slots");
        Player pl(e, graph.addr(), 2);
        const u32 d = lo32(f_002c464c(list, gaddr(dt_pcm16_little), 2, slots, StackArgs(gsp(), {e}).sp));
        ASSERT_NE(d, 0u);
        const u32 queue = d + load32(d + 40);
        const u32 buffer = load32(d + 16);
        Source src;
        src.words[2] = d;  // +12: the entry's decoder
        alignas(4) u32 stats[5] = {};
        alignas(4) u32 seg[5] = {0x51, 0x52, 0x53, 64, 16};
        ref<u8>(pl.addr() + 490) = 3;
        ref<u8>(d + 51) = slots ? u8(slots - 1) : 0;
        // A continued block: the slot record keeps the skip and end that the player set.
        ref<u8>(pl.p() + 75) = 1;
        const u32 slot = gaddr(pl.slots) + 24 * 3;
        store32(slot + 4, 7);
        store32(slot + 8, 576);
        f_002cff88(pl.addr(), src.addr(), gaddr(stats), gaddr(seg), gsp());
        EXPECT_EQ(load32(d + 16), buffer);
        EXPECT_EQ(ref<u8>(pl.addr() + 440 + 3), slots ? slots - 1 : 0);
        if (slots == 0) {
            EXPECT_EQ(ref<u8>(d + 51), 0u);
        } else {
            const u32 last = queue + 32 * (slots - 1);
            EXPECT_EQ(load32(last), 0x52u);
            EXPECT_EQ(load32(last + 8), 64u);
            EXPECT_EQ(load32(last + 16), 7u);
            EXPECT_EQ(load32(last + 20), 576u);
            EXPECT_EQ(ref<u8>(d + 51), 0u) << "the index wraps at the queue's end";
            EXPECT_EQ(load32(queue + 20), 0u);
        }
        f_002c2508(d, 0, 0, 0, gsp());
    }
}

// ---- registrations ----

std::vector<u32> g_serviced;
u32 g_engine_for_callback = 0;
uint64_t self_removing_callback(u32 user, u32, u32, u32, u32 sp) {
    g_serviced.push_back(user);
    f_002dfd30(g_engine_for_callback, user, 0, 0, sp);
    return ret(0);
}
uint64_t counting_callback(u32 user, u32, u32, u32, u32) {
    g_serviced.push_back(user);
    return ret(0);
}

TEST_F(Commands, UnregisteringFreesTheRecordAndItsNodeEvenDuringItsOwnCall) {
    g_serviced.clear();
    g_engine_for_callback = e;
    auto make_record = [&]() {
        const u32 rec = gallocator_aligned(alloc.addr(), 28, 0, 0, 8, 0, gsp());
        init_registration(rec, 0);
        return rec;
    };
    const u32 lists = e + kEngCallbackLists;
    const u32 a = make_record(), b = make_record(), c = make_record();
    // Callbacks receive their own record as user data here.
    StackArgs st(gsp(), {0, kListB, 1});
    ASSERT_EQ(lo32(f_002cd430(lists, a, stub_of("test_self_removing", self_removing_callback), a, st.sp)),
              0u);
    ASSERT_EQ(lo32(f_002cd430(lists, b, stub_of("test_counting", counting_callback), b, st.sp)), 0u);
    ASSERT_EQ(lo32(f_002cd430(lists, c, stub_of("test_counting", counting_callback), c, st.sp)), 0u);
    ListView list(e, kListB);
    EXPECT_EQ(list.in_use(), 3u);
    const int live = alloc.live;
    // Outside the service: the node goes back at once.
    f_002dfd30(e, c, 0, 0, gsp());
    EXPECT_EQ(list.in_use(), 2u);
    EXPECT_EQ(alloc.live, live - 1);
    // During its own call: removed after the call, and the service goes on to the next one.
    f_002c9040(lists, kListB, 0, 0, gsp());
    EXPECT_EQ(g_serviced.size(), 2u);
    EXPECT_EQ(list.in_use(), 1u);
    EXPECT_EQ(alloc.live, live - 2);
    EXPECT_EQ(load32(e + kEngRemovalNode), 0u);
    g_serviced.clear();
    f_002c9040(lists, kListB, 0, 0, gsp());
    EXPECT_EQ(g_serviced, std::vector<u32>{b});
}

TEST_F(Commands, GraphControlGoesQuietOnceItsGraphIsWhereItWants) {
    TypeDesc type({}, {0});
    Placed inst(e, graph.addr(), type.addr(), 2);
    ASSERT_EQ(construct(0x002cdf0c, inst, 0, type.addr()), 1u);
    const u32 node = inst.w(64);
    ListView list(e, kListA);
    // A finished graph: nothing changes.
    ref<u8>(graph.addr() + kGraphState) = kFinished;
    f_002cc7b4(inst.block, 0, 0, 0, gsp());
    EXPECT_TRUE(list.active_contains(node));
    // Asked to be stopped and already reported stopped: the registration goes inactive.
    ref<u8>(graph.addr() + kGraphState) = kRunning;
    store32(inst + 80, 5);
    f_002cc7b4(inst.block, 0, 0, 0, gsp());
    EXPECT_FALSE(list.active_contains(node));
    EXPECT_TRUE(list.inactive_contains(node));
    EXPECT_EQ(inst.w(80), 0u);
    // Asked to run: the graph's state is requested through the engine's state requests; a graph
    // already running records the request and stays as it is.
    store32(inst + 56, 1);
    ref<u8>(graph.addr() + kGraphRequest) = 0xFF;
    f_002cc7b4(inst.block, 0, 0, 0, gsp());
    EXPECT_EQ(ref<u8>(graph.addr() + kGraphRequest), 1u);
    EXPECT_EQ(ref<u8>(graph.addr() + kGraphState), kRunning);
}

// ---- pending values and named buses ----

// Pending float c of a connection buffer of `channels` channels, and its status word.
float pending(u32 buffer, u32 channels, u32 c) { return ref<float>(buffer + 1024 * channels + 4 + 4 * c); }
u32 status(u32 buffer, u32 channels) { return load32(buffer + 1024 * channels); }

TEST_F(Commands, NamedBusTakesItsNameBufferAndPostsItsEntry) {
    TypeDesc type({}, {});
    Placed bus(e, graph.addr(), type.addr(), 2);
    std::string name(80, 'n');
    name[0] = 'B';
    alignas(4) u32 name_ptr = gaddr(name.c_str());
    ASSERT_EQ(construct(0x002caa40, bus, gaddr(&name_ptr), type.addr()), 1u);
    EXPECT_EQ(std::string(ptr<char>(bus + 96)), name.substr(0, 63));
    const u32 port = bus + 52;
    EXPECT_EQ(bus.w(kInstPorts), port);
    EXPECT_EQ(port_instance(port), bus.block);
    EXPECT_NE(load32(port + kPortBuffer), 0u);
    EXPECT_EQ(ref<u8>(port + kPortChannels), 2u);
    EXPECT_EQ(load32(port + kPortKind), 1u);
    EXPECT_EQ(bus.b(160), 0u);
    const u32 base = load32(e + kEngineCommandBase);
    EXPECT_EQ(used(), 8u);
    EXPECT_EQ(load32(base), img(0x002b1bac));
    EXPECT_EQ(load32(base + 4), bus.block);
    // Without a name the bus is nameless; without its buffer it is not made.
    Placed plain(e, graph.addr(), type.addr(), 2);
    ASSERT_EQ(construct(0x002caa40, plain, 0, type.addr()), 1u);
    EXPECT_EQ(plain.b(96), 0u);
    Placed failing(e, graph.addr(), type.addr(), 2);
    alloc.fail_at = alloc.calls;
    EXPECT_EQ(construct(0x002caa40, failing, 0, type.addr()), 0u);
    EXPECT_EQ(used(), 16u) << "no entry is posted for it";
}

TEST_F(Commands, ASendDisconnectedFromABusLeavesItsPendingValuesThere) {
    TypeDesc bus_type({}, {});
    Placed bus(e, graph.addr(), bus_type.addr(), 2);
    ASSERT_EQ(construct(0x002caa40, bus, 0, bus_type.addr()), 1u);
    const u32 in = bus + 52, buffer = load32(in + kPortBuffer);
    TypeDesc send_type({}, {0, 0, 0, 0}, {0});
    Placed send(e, graph.addr(), send_type.addr(), 2);
    ASSERT_EQ(construct(0x002ca8c8, send, 0, send_type.addr()), 1u);
    const u32 out = send + 88;
    port_connect(out, in, gsp());
    ASSERT_EQ(load32(out + kPortBuffer), buffer);
    ref<float>(send + 124) = 0.5f;
    ref<float>(send + 128) = -2.0f;
    ref<float>(buffer + 2048 + 4) = 1.0f;
    ref<u8>(out + kPortByte22) = 1;
    EXPECT_EQ(lo32(f_002c52cc(out, 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(pending(buffer, 2, 0), 1.5f);
    EXPECT_EQ(pending(buffer, 2, 1), -2.0f);
    EXPECT_EQ(status(buffer, 2) >> 31, 1u);
    EXPECT_EQ(send.f(124), 0.0f);
    EXPECT_EQ(send.f(128), 0.0f);
    EXPECT_EQ(load32(out + kPortInput), 0u);
}

TEST_F(Commands, FlushAddsOnlyWhenAskedAndConnected) {
    TypeDesc bus_type({}, {});
    Placed bus(e, graph.addr(), bus_type.addr(), 2);
    ASSERT_EQ(construct(0x002caa40, bus, 0, bus_type.addr()), 1u);
    const u32 in = bus + 52, buffer = load32(in + kPortBuffer);
    TypeDesc send_type({}, {0, 0, 0, 0}, {0});
    Placed send(e, graph.addr(), send_type.addr(), 2);
    ASSERT_EQ(construct(0x002ca8c8, send, 0, send_type.addr()), 1u);
    ref<float>(send + 124) = 0.25f;
    f_002d308c(send.block, 1, 0, 0, gsp());  // not connected
    EXPECT_EQ(send.f(124), 0.25f);
    port_connect(send + 88, in, gsp());
    ref<u8>(send + 88 + kPortByte22) = 1;
    f_002d308c(send.block, 0, 0, 0, gsp());  // not asked
    EXPECT_EQ(send.f(124), 0.25f);
    EXPECT_EQ(pending(buffer, 2, 0), 0.0f);
    // A parameter command on index 1 reaches the flush through the change callback. (The bus's
    // own entry command is left out: entering the named-bus list is not this test's.)
    store32(e + kEngineCommandUsed, 0);
    post(e, {img(0x002ca1ac), send.block, 1, fbits(3.0f)});
    update(e);
    EXPECT_EQ(ref<float>(send + 64), 3.0f);
    EXPECT_EQ(pending(buffer, 2, 0), 0.25f);
    EXPECT_EQ(send.f(124), 0.0f);
    EXPECT_EQ(ref<u8>(send + 88 + kPortByte21), 0u);
}

TEST_F(Commands, MonoSendValuesAreSpreadToTheBusChannels) {
    TypeDesc bus_type({}, {});
    Placed bus(e, graph.addr(), bus_type.addr(), 2);
    ASSERT_EQ(construct(0x002caa40, bus, 0, bus_type.addr()), 1u);
    const u32 in = bus + 52, buffer = load32(in + kPortBuffer);
    TypeDesc send_type({}, {fbits(1.0f)}, {0});
    Placed send(e, graph.addr(), send_type.addr(), 1, 1);
    ASSERT_EQ(construct(0x002ca764, send, 0, send_type.addr()), 1u);
    port_connect(send + 64, in, gsp());
    ref<u8>(send + 64 + kPortByte22) = 1;
    ref<float>(send + 100) = 0.8f;
    // What the channel conversion makes of one mono frame for two channels.
    float mono = 0.8f, out[2] = {-9.0f, -9.0f};
    u32 src[1] = {gaddr(&mono)}, dst[2] = {gaddr(&out[0]), gaddr(&out[1])};
    f_002ba9c8(gaddr(dst), gaddr(src), 2, 1, StackArgs(gsp(), {1}).sp);
    f_002c52cc(send + 64, 0, 0, 0, gsp());
    EXPECT_EQ(pending(buffer, 2, 0), out[0]);
    EXPECT_EQ(pending(buffer, 2, 1), out[1]);
    EXPECT_NE(out[0], 0.0f);
    for (u32 k = 0; k < 8; k++) EXPECT_EQ(send.f(100 + 4 * k), 0.0f);
}

TEST_F(Commands, NamedBusReleaseUnlinksItFromTheList) {
    alignas(16) uint8_t buses[3][200] = {};
    const u32 b[3] = {gaddr(buses[0]), gaddr(buses[1]), gaddr(buses[2])};
    // head -> b0 -> b1 -> b2; +92 holds the address of the link word that points at the bus.
    const u32 saved = g_named_bus_head;
    g_named_bus_head = b[0] + 88;
    store32(b[0] + 92, gaddr(&g_named_bus_head));
    for (u32 k = 0; k < 3; k++) {
        ref<u8>(b[k] + 160) = 1;
        if (k < 2) {
            store32(b[k] + 88, b[k + 1] + 88);
            store32(b[k + 1] + 92, b[k] + 88);
        }
    }
    f_002c62fc(b[1], 0, 0, 0, gsp());
    EXPECT_EQ(load32(b[0] + 88), b[2] + 88);
    EXPECT_EQ(load32(b[2] + 92), b[0] + 88);
    f_002c62fc(b[0], 0, 0, 0, gsp());
    EXPECT_EQ(g_named_bus_head, b[2] + 88);
    EXPECT_EQ(load32(b[2] + 92), gaddr(&g_named_bus_head));
    // A bus never entered into the list is left alone.
    ref<u8>(b[2] + 160) = 0;
    f_002c62fc(b[2], 0, 0, 0, gsp());
    EXPECT_EQ(g_named_bus_head, b[2] + 88);
    g_named_bus_head = saved;
}

// ---- resets ----

TEST_F(Commands, LevelMeterResetThroughTheEngineClearsLevelsAndHistories) {
    TypeDesc type({}, {});
    Placed meter(e, graph.addr(), type.addr(), 2);
    Params p{fbits(1000.0f), fbits(0.5f)};
    ASSERT_EQ(construct(0x002d0524, meter, p.addr(), type.addr()), 1u);
    const u32 first = meter.h(388), second = meter.h(390), bytes = 2 * 4 * 94;
    for (u32 k = 0; k < bytes; k++) {
        ref<u8>(meter + first + k) = 0x11;
        ref<u8>(meter + second + k) = 0x22;
    }
    for (u32 at = 56; at < 376; at += 4) ref<float>(meter + at) = 7.0f;
    post(e, {img(0x002d040c), meter.block});
    update(e);
    for (u32 k = 0; k < 24; k++) EXPECT_EQ(meter.f(56 + 8 * k), 0.0f);
    for (u32 at = 248; at < 376; at += 4) EXPECT_EQ(meter.f(at), 0.0f) << at;
    EXPECT_EQ(meter.f(60), 7.0f) << "second words of the level slots stay";
    for (u32 k = 0; k < bytes; k++) {
        ASSERT_EQ(meter.b(first + k), 0u) << k;
        ASSERT_EQ(meter.b(second + k), 0u) << k;
    }
}

struct Device {
    alignas(16) uint8_t bytes[400] = {};
    std::vector<uint8_t> mix = std::vector<uint8_t>(64, 0x55), ring = std::vector<uint8_t>(128, 0x66);
    Device() {
        store32(addr() + 112, 1);
        store32(addr() + 188, 4);
        store32(addr() + 308, gaddr(mix.data()));
        store32(addr() + 304, 64);
        store32(addr() + 320, gaddr(ring.data()));
        store32(addr() + 316, 128);
        store32(addr() + 340, 123);
        store32(addr() + 344, 9);
        store32(addr() + 376, 3);
    }
    u32 addr() { return gaddr(bytes); }
};

TEST_F(Commands, OutputResetEmptiesTheMixAndRingOnce) {
    const u32 bridge = gaddr(&g_audio_track_bridge);
    Device dev;
    store32(bridge + 52, 0);
    store32(bridge + 252, 77);
    post(e, {img(0x002cf1e4), dev.addr(), 1, 0});
    update(e);
    EXPECT_EQ(load32(bridge + 52), 2u) << "mode 1";
    EXPECT_EQ(ref<u8>(bridge + 284), 1u);
    EXPECT_EQ(load32(dev.addr() + 340), 0u);
    EXPECT_EQ(load32(dev.addr() + 344), 0u);
    EXPECT_EQ(load32(dev.addr() + 376), 0u);
    EXPECT_EQ(load32(dev.addr() + 188), 5u);
    for (uint8_t x : dev.mix) ASSERT_EQ(x, 0u);
    for (uint8_t x : dev.ring) ASSERT_EQ(x, 0u);
    // While a reset is pending, another does nothing.
    Device second;
    post(e, {img(0x002cf1e4), second.addr(), 0, 0});
    update(e);
    EXPECT_EQ(load32(bridge + 52), 2u);
    EXPECT_EQ(load32(second.addr() + 340), 123u);
    EXPECT_EQ(second.mix[0], 0x55);
    store32(bridge + 52, 0);
    ref<u8>(bridge + 284) = 0;
}

// ---- packet splitting ----

// The tap's control posts its start record (48 bytes, the ten words given), whose handler
// registers the tap's delivery, or its stop record (8 bytes), whose handler is not known: it is
// consumed, leaves the tap as it is and is reported once.
TEST_F(Commands, PcmTapControlPostsTheRecordsThatStartAndStopDelivery) {
    TypeDesc type({}, {});
    Placed tap(e, graph.addr(), type.addr(), 2);
    ASSERT_EQ(construct(0x002c403c, tap, 0, type.addr()), 1u);
    const u32 callback = img(0x002a721c);
    alignas(8) u32 start[10] = {fbits(24000.0f), 0xA1, 1, 0xA3, 0, 0xA5, callback, 0xA7, 77, 0xA9};
    f_002cfe7c(tap.block, 0, gaddr(start), 0, gsp());
    ASSERT_EQ(used(), 48u);
    const u32 rec = load32(e + kEngineCommandBase);
    EXPECT_EQ(load32(rec), img(0x002d1998));
    EXPECT_EQ(load32(rec + 4), tap.block);
    for (u32 k = 0; k < 10; k++) EXPECT_EQ(load32(rec + 8 + 4 * k), start[k]) << k;
    EXPECT_EQ(f_002d1998(rec, 0, 0, 0, gsp()), 48u);
    EXPECT_EQ(tap.w(100), callback);
    EXPECT_EQ(tap.w(104), 77u);
    EXPECT_EQ(tap.f(88), 24000.0f);
    EXPECT_EQ(tap.w(92), 1u);
    EXPECT_EQ(tap.h(142), 2u);
    EXPECT_NE(tap.w(144), 0u);
    EXPECT_EQ(tap.b(150), 1u);
    const u32 node = load32(tap + 52 + kRegNode);
    EXPECT_NE(node, 0u);
    EXPECT_EQ(load32(tap + 52 + kRegCallback), img(0x002b4018));
    EXPECT_EQ(ref<u8>(tap + 52 + kRegListIndex), 1u);

    const std::vector<uint8_t> before(ptr<uint8_t>(tap.block), ptr<uint8_t>(tap.block) + 256);
    for (int round = 0; round < 2; round++) {
        store32(e + kEngineCommandUsed, 0);
        f_002cfe7c(tap.block, 1, gaddr(start), 0, gsp());
        ASSERT_EQ(used(), 8u);
        EXPECT_EQ(load32(rec + 4), tap.block);
        const u32 handler = load32(rec);
        EXPECT_NE(handler, img(0x002d1998));
        testing::internal::CaptureStderr();
        EXPECT_EQ(lo32(call_ind(handler, rec, 0, 0, 0, gsp())), 8u);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("pcm tap stop record") != std::string::npos, round == 0) << said;
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ptr<uint8_t>(tap.block))) << "the tap is unchanged";
    EXPECT_TRUE(ListView(e, 1).active_contains(node));
    gallocator_free(alloc.addr(), tap.w(144), 0, gsp());
}

TEST(PacketSplitter, TagsLengthsAndUnknownData) {
    ensure_environment();
    struct Case {
        std::vector<u8> head;
        u32 available, result, length_63b8, length_644c;
    };
    const u32 untouched = 0xEEEE;
    const Case cases[] = {
        {{'D', 0, 0, 10}, 10, 1, 10, 10},
        {{'E', 0, 0, 10}, 10, 2, 10, 10},
        {{'E', 0, 0, 10}, 9, 0, untouched, untouched},
        {{'H', 0, 1, 0}, 300, 1, 256, 256},
        {{'U', 0, 0, 8}, 4, 0, untouched, untouched},
        {{'X', 0, 0, 8}, 100, 2, 100, 0},
        {{'D', 0, 0, 0}, 100, 2, 100, 0},  // a length shorter than its header is not a packet
    };
    for (const auto& c : cases) {
        std::vector<u8> data(400, 0);
        std::copy(c.head.begin(), c.head.end(), data.begin());
        for (u32 fn : {0x002c63b8u, 0x002c644cu}) {
            alignas(4) u32 length = untouched;
            const u32 r = lo32(call_ind(img(fn), gaddr(data.data()), c.available, 0, 0,
                                        StackArgs(sp(), {0, 0, gaddr(&length)}).sp));
            EXPECT_EQ(r, c.result) << char(c.head[0]) << " " << c.available;
            EXPECT_EQ(length, fn == 0x002c63b8u ? c.length_63b8 : c.length_644c) << char(c.head[0]);
        }
    }
}

// ---- sine tone ----

struct ToneBlock {
    alignas(128) float planes[2][2 * 256] = {};
    ChannelRecord records[2] = {};
    std::vector<uint8_t> ctx = std::vector<uint8_t>(31000);
    alignas(16) uint8_t inst[128] = {};
    ToneBlock(u32 channels, float frequency, double start) {
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 2, {}};
        store32(c() + kCtxInput, gaddr(&records[0]));
        store32(c() + kCtxOutput, gaddr(&records[1]));
        ref<float>(c() + kCtxRateFactor) = 1.0f;
        ref<u8>(i() + kInstChannels) = u8(channels);
        ref<double>(i() + 56) = start;
        ref<float>(i() + 64) = frequency;
        ref<u8>(i() + 76) = 1;
        store32(i() + 80, 256);
        ref<float>(i() + 84) = 48000.0f;
    }
    u32 i() { return gaddr(inst); }
    u32 c() { return gaddr(ctx.data()); }
    float out(u32 ch, u32 frame) { return ref<float>(channel_of(load32(c() + kCtxInput), ch) + 4 * frame); }
};

TEST(SineTone, FollowsTheSineFromItsStartAcrossBlocks) {
    ensure_environment();
    // 48 kHz block clock; the start lies between frames 99 and 100 of the first block.
    const double start = 99.5 / 48000.0;
    ToneBlock b(2, 1000.0f, start);
    u32 sounding = 0;
    for (u32 block = 0; block < 3; block++) {
        ref<double>(b.c() + kCtxTime) = block * 256.0 / 48000.0;
        for (auto& p : b.planes)
            for (float& x : p) x = 9.0f;
        store32(b.c() + kCtxInput, gaddr(&b.records[0]));
        store32(b.c() + kCtxOutput, gaddr(&b.records[1]));
        ASSERT_EQ(lo32(f_002b78c0(b.i(), b.c(), 0, 0, sp())), 1u);
        for (u32 g = 0; g < 256; g++) {
            const u32 n = block * 256 + g;
            // The phase runs from the first block on; frames before the start are silent.
            const double expected = n < 100 ? 0.0 : std::sin(2.0 * M_PI * 1000.0 * n / 48000.0);
            ASSERT_NEAR(b.out(0, g), expected, 2e-3) << n;
            ASSERT_EQ(b.out(1, g), b.out(0, g));
            sounding += b.out(0, g) != 0.0f;
        }
    }
    EXPECT_GT(sounding, 600u);
    EXPECT_LT(ref<float>(b.i() + 72), 6.2832f) << "the phase wraps";
}

TEST(SineTone, AnOffToneReportsItsBlockAndLeavesTheBuffers) {
    ensure_environment();
    ToneBlock b(2, 440.0f, 0.0);
    ref<u8>(b.i() + 76) = 0;
    ref<float>(b.i() + 84) = 44100.0f;
    store32(b.i() + 80, 128);
    const u32 in = load32(b.c() + kCtxInput);
    EXPECT_EQ(lo32(f_002b78c0(b.i(), b.c(), 0, 0, sp())), 0u);
    EXPECT_EQ(load32(b.c() + kCtxInput), in) << "not swapped";
    EXPECT_EQ(load32(b.c() + kCtxFrames), 128u);
    EXPECT_EQ(ref<u8>(b.c() + kCtxChannels), 2u);
    EXPECT_EQ(ref<float>(b.c() + kCtxRate), 44100.0f);
    EXPECT_EQ(ref<float>(b.i() + 72), 0.0f);
    // A tone with no rate stays silent instead of dividing by zero.
    ToneBlock z(1, 440.0f, 0.0);
    ref<float>(z.i() + 84) = 0.0f;
    for (float& x : z.planes[1]) x = 9.0f;
    EXPECT_EQ(lo32(f_002b78c0(z.i(), z.c(), 0, 0, sp())), 1u);
    for (u32 g = 0; g < 256; g++) ASSERT_EQ(z.out(0, g), 0.0f);
}

}  // namespace
