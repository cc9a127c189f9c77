// The engine's parameter interface run through a real engine: parameter commands and their
// order, port connections by direction, graph release, the default readers and normalisation,
// node construction, registry lookup; then graph state requests, voice-limit groups and the
// service table.
#include <cmath>
#include <limits>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Each test gets a new engine built over its own block-counting allocator. The order of the
// members matters: alloc comes before types, so its constructor has run ensure_environment by the
// time the node types register their stubs.
class Interface : public testing::Test {
protected:
    void SetUp() override { e = make_engine(alloc); }
    void TearDown() override {
        // The bridge is a global that outlives the fixture, so an entry naming this test's engine
        // is cleared. The comparison leaves an entry for another engine alone.
        if (g_audio_track_bridge.engine == e) g_audio_track_bridge.engine = 0;
    }
    CountingAllocator alloc;
    u32 e = 0;
    NodeTypes types;
};

// Change callback of the test nodes: records (index, value address).
std::vector<std::pair<u32, u32>> g_changes;
// The third argument is the address of the slot that changed, not its new value; the test compares
// it with gaddr(values[1]).
uint64_t record_change(u32, u32 index, u32 value, u32, u32) {
    g_changes.push_back({index, value});
    return 0;
}

TEST_F(Interface, ParameterCommandsRunInPostingOrderAndKeepTheSlotsTag) {
    const u32 g = make_graph(e, {{types.gain.addr(), 1}});
    const u32 node = graph_node(g, 0);
    // A slot is eight bytes: the payload in the low word and the type tag in the high word.
    // Parameter 1 therefore lives in values[1], with its tag at values[1][1].
    alignas(8) static u32 values[4][2];
    values[1][0] = 0;
    values[1][1] = 0x7FF7FFF1;  // a float slot
    store32(node + kInstParams, gaddr(values));
    store32(node + 4, stub_of("test_record_change", record_change));
    store32(node + 8, 0);
    g_changes.clear();

    // The posts sit between the same pair of calls that the post() helper puts around its own
    // reserve and stores.
    f_002b9678(e, 0, 0, 0, gsp());
    f_002ae170(node, 1, 0x12345678, 0, gsp());
    f_002ae1a8(node, 1, fbits(2.5f), 0, gsp());
    f_002b9654(e, 0, 0, 0, gsp());
    // Records land back to back after the graph's activation.
    const u32 base = load32(e + kEngineCommandBase);
    // Eight bytes for the activation that make_graph posted, then two 16-byte records of handler,
    // node, index and value. The records start at offsets 8 and 24, and the total is 40.
    EXPECT_EQ(load32(e + kEngineCommandUsed), 8u + 16u + 16u);
    EXPECT_EQ(load32(base + 8), img(0x002ca14c));
    EXPECT_EQ(load32(base + 8 + 4), node);
    EXPECT_EQ(load32(base + 8 + 8), 1u);
    EXPECT_EQ(load32(base + 8 + 12), 0x12345678u);
    EXPECT_EQ(load32(base + 24), img(0x002ca1ac));
    EXPECT_EQ(load32(base + 24 + 12), fbits(2.5f));

    update(e);
    EXPECT_EQ(values[1][0], fbits(2.5f));  // the later command wins
    EXPECT_EQ(values[1][1], 0x7FF7FFF1u);  // the tag is never written
    // The callback runs once per command, not once per final value: both writes go to index 1, yet
    // two changes are recorded.
    ASSERT_EQ(g_changes.size(), 2u);
    EXPECT_EQ(g_changes[0].first, 1u);
    EXPECT_EQ(g_changes[1].second, gaddr(values[1]));
    EXPECT_EQ(load32(e + kEngineCommandUsed), 0u);
}

// The four cases reuse one pair of ports by overwriting their kinds directly. With kinds 1/0 the
// record must name b before a, although a was passed first; with equal kinds the queue must stay
// empty.
TEST_F(Interface, PortConnectionNamesTheDirectionZeroPortFirstAndSkipsEqualDirections) {
    const u32 g = make_graph(e, {{types.send.addr(), 1}, {types.bus.addr(), 1}});
    const u32 a = instance_port(graph_node(g, 0), 0);
    const u32 b = instance_port(graph_node(g, 1), 0);
    struct Case {
        u32 dir_a, dir_b;
        bool posts;
        bool a_first;
    } cases[] = {{0, 1, true, true}, {1, 0, true, false}, {0, 0, false, false}, {1, 1, false, false}};
    for (const auto& c : cases) {
        // Zeroing the used count drops whatever is queued, on the first pass the graph's
        // activation, so the record under test starts at the command base.
        store32(e + kEngineCommandUsed, 0);
        store32(a + kPortKind, c.dir_a);
        store32(b + kPortKind, c.dir_b);
        f_002ae9b8(a, b, 0, 0, gsp());
        const u32 rec = load32(e + kEngineCommandBase);
        SCOPED_TRACE(testing::Message() << c.dir_a << "/" << c.dir_b);
        if (!c.posts) {
            EXPECT_EQ(load32(e + kEngineCommandUsed), 0u);
            continue;
        }
        ASSERT_EQ(load32(e + kEngineCommandUsed), 12u);
        EXPECT_EQ(load32(rec), img(0x002ce388));
        EXPECT_EQ(load32(rec + 4), c.a_first ? a : b);
        EXPECT_EQ(load32(rec + 8), c.a_first ? b : a);
    }
    // No second port: an 8-byte disconnect of the first; the same from the disconnect entry.
    store32(e + kEngineCommandUsed, 0);
    f_002ae9b8(a, 0, 0, 0, gsp());
    f_002ae974(b, 0, 0, 0, gsp());
    const u32 rec = load32(e + kEngineCommandBase);
    // Two 8-byte records of handler and port: a's port word is at offset 4 and b's at offset 12.
    ASSERT_EQ(load32(e + kEngineCommandUsed), 16u);
    EXPECT_EQ(load32(rec), img(0x002c59ac));
    EXPECT_EQ(load32(rec + 4), a);
    EXPECT_EQ(load32(rec + 12), b);

    // A posted connect really connects once the update runs it.
    store32(e + kEngineCommandUsed, 0);
    // The last case left both kinds at 1. They go back to what make_graph assigns, 0 for the send
    // and 1 for the bus, so that the connect has one port of each direction.
    store32(a + kPortKind, 0);
    store32(b + kPortKind, 1);
    update(e);
    // The ports are passed in reverse here, and the result must not depend on it: the kind 1 port
    // lists a, and the kind 0 port points back at b.
    f_002ae9b8(b, a, 0, 0, gsp());
    update(e);
    EXPECT_EQ(load32(b + kPortList), a);
    EXPECT_EQ(load32(a + kPortInput), b);
}

TEST_F(Interface, GraphReleaseIsPostedAndDestroysTheGraphAtTheUpdate) {
    const u32 g = make_graph(e, {{types.source.addr(), 1}});
    // This update runs the activation, which puts the graph in the active array and empties the
    // queue. The release record can then be read at the command base.
    update(e);
    const int live = alloc.live;
    f_002aed94(g, 0, 0, 0, gsp());
    EXPECT_EQ(load32(load32(e + kEngineCommandBase)), img(0x002d1620));
    update(e);
    // make_graph takes the header, node table and nodes from a single allocation, so destroying
    // the graph lowers the live count by exactly one.
    EXPECT_EQ(alloc.live, live - 1);
    EXPECT_EQ(load16(e + kEngActiveCount), 0u);
}

TEST(EngineInterface, AFullCommandBufferRefusesPostsWithoutWritingPastIt) {
    CountingAllocator alloc;
    // A parameter record takes 16 bytes, so a 24-byte buffer holds one and has 8 bytes left over
    // when the second is refused.
    const u32 e = make_engine(alloc, 24);
    const u32 base = load32(e + kEngineCommandBase);
    std::vector<u32> guard(8, 0xA5A5A5A5u);
    const u32 node = gaddr(guard.data());  // any target: the record is only stored
    // The post finds its command queue through the engine word of the node, so the stand-alone
    // block needs that field filled in.
    store32(node + kInstEngine, e);
    // Stderr is captured and the text dropped, so anything printed about the refused post stays
    // out of the test output.
    testing::internal::CaptureStderr();
    f_002ae170(node, 0, 1, 0, gsp());
    f_002ae170(node, 0, 2, 0, gsp());  // 32 bytes would not fit
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(load32(e + kEngineCommandUsed), 16u);
    // Offset 12 is the value word of the first record. It still holds 1, so the refused post did
    // not overwrite it.
    EXPECT_EQ(load32(base + 12), 1u);
    // There is no fixture here to clear the bridge at the end of the test.
    g_audio_track_bridge.engine = 0;
}

// A plug-in type with two creation arguments, three run-time parameters and operation groups of
// two and one arguments.
struct DescType {
    alignas(8) u8 descs[8][40] = {};
    // Pairs whose first word is the argument count of a group: two arguments for group 0, one for
    // group 1.
    u32 groups[4] = {2, 0, 1, 0};
    u32 words[16] = {};
    DescType() {
        // Each default is 10 plus the descriptor's index, so a value read back tells which
        // descriptor it came from. In order, the eight split into 2 creation arguments, 3
        // parameters, 2 arguments of group 0 and 1 of group 1.
        for (u32 i = 0; i < 8; i++) ref<double>(gaddr(descs[i]) + 8) = 10.0 + i;
        words[kTypeParamRecords / 4] = gaddr(descs);
        words[kTypeParamGroups / 4] = gaddr(groups);
        ptr<u8>(gaddr(words))[kTypeFirstBlock] = 2;
        ptr<u8>(gaddr(words))[kTypeSecondBlock] = 3;
    }
    u32 addr() { return gaddr(words); }
};

TEST(EngineInterface, DefaultReadersCopyTheirBlockOfDescriptors) {
    audiotest::ensure_environment();
    DescType t;
    alignas(8) double out[4];
    // Every element is NaN before a call, and the largest block has three values, so the element
    // after the block exists and must still be NaN.
    auto check = [&](std::initializer_list<double> want) {
        u32 k = 0;
        for (double w : want) EXPECT_EQ(out[k++], w) << k;
        EXPECT_TRUE(std::isnan(out[k])) << "wrote past its block";
    };
    auto reset = [&] { std::fill(std::begin(out), std::end(out), std::nan("")); };
    reset();
    f_002adff0(0, t.addr(), gaddr(out), 0, gsp());
    check({10, 11});
    reset();
    f_002ae090(t.addr(), gaddr(out), 0, 0, gsp());
    check({12, 13, 14});
    reset();
    f_002ae024(0, t.addr(), 0, gaddr(out), gsp());
    check({15, 16});
    reset();
    // Group 1 starts after 2 + 3 + 2 descriptors, at index 7, which holds 17.
    f_002ae024(0, t.addr(), 1, gaddr(out), gsp());
    check({17});
}

// The double at offset 8 is converted in place: payload in the low word, tag in the high word.
// Codes 0 and 6 share one tag and truncate toward zero, clamp to the signed range and turn NaN
// into 0, so -7.9 becomes -7 and 3e9 becomes 0x7FFFFFFF. Code 5 clamps to the unsigned range, so
// -3.0 becomes 0. Code 7 yields 0 or 1, with NaN counting as 1 and -0.0 as 0.
TEST(EngineInterface, DefaultsNormaliseToTheTaggedFormOfTheirTypeCode) {
    audiotest::ensure_environment();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        u8 code;
        double value;
        u32 payload, tag;
    } cases[] = {
        {0, -7.9, u32(-7), 0x7FF7FFF6},
        {0, 3e9, 0x7FFFFFFF, 0x7FF7FFF6},
        {6, -3e9, 0x80000000u, 0x7FF7FFF6},
        {6, nan, 0, 0x7FF7FFF6},
        {1, 0.1, fbits(0.1f), 0x7FF7FFF1},
        {3, 5.0, 0, 0x7FF7FFF3},
        {4, 5.0, 0, 0x7FF7FFF4},
        {5, -3.0, 0, 0x7FF7FFF5},
        {5, 8589934592.0, 0xFFFFFFFFu, 0x7FF7FFF5},
        {5, 4000000000.5, 4000000000u, 0x7FF7FFF5},
        {7, nan, 1, 0x7FF7FFF7},
        {7, -0.0, 0, 0x7FF7FFF7},
        {7, 0.25, 1, 0x7FF7FFF7},
    };
    for (const auto& c : cases) {
        alignas(8) u8 desc[40] = {};
        desc[1] = c.code;
        ref<double>(gaddr(desc) + 8) = c.value;
        f_002ae264(0, gaddr(desc), 0, 0, gsp());
        EXPECT_EQ(load32(gaddr(desc) + 8), c.payload) << int(c.code) << " " << c.value;
        EXPECT_EQ(load32(gaddr(desc) + 12), c.tag) << int(c.code) << " " << c.value;
    }
    // Code 2 stays a plain double; codes 8 and above keep their payload under their own tag.
    alignas(8) u8 desc[40] = {};
    desc[1] = 2;
    ref<double>(gaddr(desc) + 8) = 1.5;
    f_002ae264(0, gaddr(desc), 0, 0, gsp());
    EXPECT_EQ(ref<double>(gaddr(desc) + 8), 1.5);
    desc[1] = 9;
    // This replaces the low word alone; the high word still belongs to the 1.5 stored above until
    // the call puts the tag there.
    store32(gaddr(desc) + 8, 0xCAFE);
    f_002ae264(0, gaddr(desc), 0, 0, gsp());
    EXPECT_EQ(load32(gaddr(desc) + 8), 0xCAFEu);
    EXPECT_EQ(load32(gaddr(desc) + 12), 0x7FF7FFF9u);
}

// Construct callbacks of the node-construction test.
u32 g_construct_args[4];
std::vector<int> g_slots_called;
uint64_t construct_ok(u32 node, u32 args, u32 type, u32 desc, u32) {
    g_construct_args[0] = node;
    g_construct_args[1] = args;
    g_construct_args[2] = type;
    g_construct_args[3] = desc;
    return ret(1);
}
// Installs a vtable and then reports failure by returning 0, so the caller has a partly built node
// to undo. Slots 0 and 3 log their calls; slots 1 and 2 hold the do-nothing routine that
// test_node_vtable uses.
uint64_t construct_fail(u32 node, u32, u32, u32, u32) {
    // The table is static because the caller dispatches through it after this callback has
    // returned.
    static u32 table[4];
    table[0] = stub_of("test_slot0", [](u32, u32, u32, u32, u32) -> uint64_t {
        g_slots_called.push_back(0);
        return 0;
    });
    table[1] = table[2] = img(0x002a721c);
    table[3] = stub_of("test_slot3", [](u32, u32, u32, u32, u32) -> uint64_t {
        g_slots_called.push_back(3);
        return 0;
    });
    store32(node, gaddr(table));
    return ret(0);
}

TEST_F(Interface, NodeConstructionFillsTheHeaderAndUndoesAFailedConstruct) {
    alignas(16) static u8 node[256];
    // The 0xEE fill makes both outcomes visible: fields the constructor must clear read 0, and the
    // word at offset 32, which it must leave alone, keeps the pattern.
    std::memset(node, 0xEE, sizeof node);
    u32 type[16] = {};
    type[kTypeConstruct / 4] = stub_of("test_construct_ok", construct_ok);
    const u32 args = 0x1234;
    u32 desc[3] = {args, gaddr(type), 2};
    const u32 graph = 0x5000;
    const u32 n = gaddr(node);
    // Success returns the node's own address. The 6 passed on the stack ends up in byte 49, and
    // the third descriptor word, 2, in byte 50.
    EXPECT_EQ(lo32(f_002ae0d0(n, graph, gaddr(type), gaddr(desc), StackArgs(gsp(), {6}).sp)), n);
    EXPECT_EQ(load32(n + 4), 0u);
    EXPECT_EQ(load32(n + 8), 0u);
    EXPECT_EQ(load32(n + kInstEngine), e);
    EXPECT_EQ(load32(n + kInstGraph), graph);
    EXPECT_EQ(load32(n + kInstType), gaddr(type));
    EXPECT_EQ(ref<float>(n + 36), ref<float>(n + 40));
    EXPECT_EQ(load32(n + 44), 0u);
    EXPECT_EQ(node[48], 0);
    EXPECT_EQ(node[49], 6);
    EXPECT_EQ(node[50], 2);
    EXPECT_EQ(node[51], 0);
    EXPECT_EQ(load32(n + 32), 0xEEEEEEEEu);  // not the constructor's business
    EXPECT_EQ(g_construct_args[0], n);
    EXPECT_EQ(g_construct_args[1], args);
    EXPECT_EQ(g_construct_args[2], gaddr(type));
    EXPECT_EQ(g_construct_args[3], gaddr(desc));

    type[kTypeConstruct / 4] = stub_of("test_construct_fail", construct_fail);
    g_slots_called.clear();
    EXPECT_EQ(lo32(f_002ae0d0(n, graph, gaddr(type), gaddr(desc), StackArgs(gsp(), {0}).sp)), 0u);
    // The undo goes through the vtable that the failing callback installed, slot 0 first and then
    // slot 3.
    EXPECT_EQ(g_slots_called, (std::vector<int>{0, 3}));
}

TEST_F(Interface, LookupsAndSmallAccessors) {
    // Registry: the first match in list order; an unknown id gives 0.
    u32 t1[16] = {}, t2[16] = {}, t3[16] = {};
    t1[kTypeId / 4] = 7;
    t2[kTypeId / 4] = 9;
    t3[kTypeId / 4] = 7;
    // Links point at the link field of the next type, not at its start, so the lookup has to step
    // back to the type's base before it returns. The third type repeats id 7 to show that the
    // earlier entry wins.
    t1[kTypeLink / 4] = gaddr(&t2[kTypeLink / 4]);
    t2[kTypeLink / 4] = gaddr(&t3[kTypeLink / 4]);
    u32 registry = gaddr(&t1[kTypeLink / 4]);
    EXPECT_EQ(lo32(f_002ae21c(gaddr(&registry), 9, 0, 0, gsp())), gaddr(t2));
    EXPECT_EQ(lo32(f_002ae21c(gaddr(&registry), 7, 0, 0, gsp())), gaddr(t1));
    EXPECT_EQ(lo32(f_002ae21c(gaddr(&registry), 8, 0, 0, gsp())), 0u);

    // Ports: index below the type's count only.
    const u32 g = make_graph(e, {{types.send.addr(), 1}});
    const u32 node = graph_node(g, 0);
    EXPECT_EQ(lo32(f_002ae1fc(node, 0, 0, 0, gsp())), load32(node + kInstPorts));
    // The send type has one port, so index 1 equals the count and is already out of range.
    EXPECT_EQ(lo32(f_002ae1fc(node, 1, 0, 0, gsp())), 0u);

    // Engine words.
    f_002aed58(e, 0x4242, 0, 0, gsp());
    EXPECT_EQ(lo32(f_002aed60(e, 0, 0, 0, gsp())), 0x4242u);
    f_002aed34(e, 0x7777, 0, 0, gsp());
    EXPECT_EQ(load32(e + 72), 0x7777u);

    // Freeing through an allocator.
    const u32 block = gallocator_aligned(alloc.addr(), 64, 0, 0, 16, 0, gsp());
    const int live = alloc.live;
    f_002aed3c(0, block, alloc.addr(), 0, gsp());
    EXPECT_EQ(alloc.live, live - 1);

    // Resident data of a sound object.
    u8 object[16] = {1};
    // The first byte selects the form: with 1 the data follows inside the object at offset 12,
    // with 2 there is no address to give.
    EXPECT_EQ(lo32(f_002ae914(gaddr(object), 0, 0, 0, gsp())), gaddr(object) + 12);
    object[0] = 2;
    EXPECT_EQ(lo32(f_002ae914(gaddr(object), 0, 0, 0, gsp())), 0u);
}

TEST(EngineInterface, PendingTailsOfAPortBufferAreReset) {
    audiotest::ensure_environment();
    // Two channels of 256 samples, a state word at index 512, one float per channel at 513 and
    // 514, and a last element that must stay untouched.
    std::vector<float> table(2 * 256 + 4, 7.0f);
    // With all bits set beforehand, the result 0x7FFFFFFF shows that just the top bit is cleared.
    store32(gaddr(&table[512]), 0xFFFFFFFFu);
    u32 record[2] = {gaddr(table.data()), 2};
    f_002ae928(gaddr(record), 0, 0, 0, gsp());
    EXPECT_EQ(table[511], 7.0f);
    EXPECT_EQ(load32(gaddr(&table[512])), 0x7FFFFFFFu);
    EXPECT_EQ(table[513], 0.0f);
    EXPECT_EQ(table[514], 0.0f);
    EXPECT_EQ(table[515], 7.0f);
}

// ---- graph state requests ----

bool on_list(u32 e, u32 head, u32 g) {
    int seen = 0;
    for (u32 link = load32(e + head); link != 0; link = ref<ListLink>(link).next)
        seen += link == g + kGraphLink;
    return seen == 1;
}
// Counts entries rather than stopping at the first, so a graph activated twice shows up as 2. An
// entry is eight bytes with the graph in its first word.
u32 active_entries(u32 e, u32 g) {
    u32 n = 0;
    for (u32 k = 0; k < load16(e + kEngActiveCount); k++) n += load32(load32(e + kEngActive) + 8 * k) == g;
    return n;
}
// The answer comes back in the low byte of the high result word, not in the low word that the
// other calls use.
u8 request(u32 g, u32 r) { return u8(hi32(f_002aedcc(g, r, 0, 0, gsp()))); }

TEST_F(Interface, StateRequestsMoveTheGraphBetweenTheEnginesLists) {
    const u32 g = make_graph(e, {{types.source.addr(), 1}});
    update(e);
    ASSERT_EQ(ref<u8>(g + kGraphState), kRunning);

    EXPECT_EQ(request(g, 1), 1);  // running
    EXPECT_EQ(request(g, 0), 0);
    EXPECT_EQ(request(g, 0), 0);  // a second request finds it queued
    EXPECT_EQ(ref<u8>(g + kGraphState), kStopRequested);
    EXPECT_TRUE(on_list(e, kEngPendingStop, g));
    // The answer is not an echo of the argument: asking for 1 while a stop is queued gives 0, and
    // asking for 2 further down while a start is queued gives 3.
    EXPECT_EQ(request(g, 1), 0);
    update(e);
    EXPECT_EQ(ref<u8>(g + kGraphState), kStopped);
    EXPECT_TRUE(on_list(e, kEngStopped, g));
    EXPECT_EQ(active_entries(e, g), 0u);

    EXPECT_EQ(request(g, 3), 3);
    EXPECT_EQ(ref<u8>(g + kGraphState), kStartRequested);
    // Asking for a start takes the graph off the stopped list at once; the move into the active
    // array waits for the update.
    EXPECT_EQ(load32(e + kEngStopped), 0u);
    EXPECT_TRUE(on_list(e, kEngPendingStart, g));
    EXPECT_EQ(request(g, 2), 3);  // queued already: stays on its list once
    EXPECT_TRUE(on_list(e, kEngPendingStart, g));
    update(e);
    EXPECT_EQ(ref<u8>(g + kGraphState), kRunning);
    EXPECT_EQ(active_entries(e, g), 1u);
    EXPECT_EQ(request(g, 7), 3);  // out of range: nothing, the last request stays
}

TEST_F(Interface, AResumeWhileTheStopIsStillQueuedCancelsTheStop) {
    const u32 g = make_graph(e, {{types.source.addr(), 1}});
    const u32 other = make_graph(e, {{types.source.addr(), 1}});
    update(e);
    request(other, 0);
    request(g, 0);  // g heads the pending-stop list
    EXPECT_EQ(request(g, 2), 3);
    EXPECT_EQ(ref<u8>(g + kGraphState), kRunning);
    // Cancelling must unlink the head and keep the rest, so the other graph's link becomes the new
    // head. The resumed graph goes straight back to running without passing through the
    // pending-start list.
    EXPECT_EQ(load32(e + kEngPendingStop), other + kGraphLink);
    EXPECT_EQ(load32(e + kEngPendingStart), 0u);
    update(e);
    EXPECT_EQ(active_entries(e, g), 1u);
    EXPECT_EQ(ref<u8>(other + kGraphState), kStopped);
    // Releasing everything destroys each graph once.
    const int live = alloc.live;
    post(e, {img(0x002d18f0), e});
    update(e);
    // One graph is running and the other stopped, so the drop by two shows that stopped graphs are
    // destroyed as well.
    EXPECT_EQ(alloc.live, live - 2);
}

TEST_F(Interface, StopOfAnIdleGraphOnlyRecordsTheRequest) {
    const u32 g = make_graph(e, {{types.source.addr(), 1}});
    store32(e + kEngineCommandUsed, 0);  // never activated
    // make_graph sets this byte to 2. Clearing it first means that the 2 answered below comes from
    // the call.
    ref<u8>(g + kGraphRequest) = 0;
    EXPECT_EQ(request(g, 2), 2);
    EXPECT_EQ(ref<u8>(g + kGraphState), kRunning);
    EXPECT_EQ(load32(e + kEngPendingStart), 0u);
    EXPECT_EQ(load32(e + kEngPendingStop), 0u);
    EXPECT_EQ(load32(e + kEngStopped), 0u);
}

// ---- voice-limit groups ----

struct Group {
    // The group reads time through a pointer to this clock, so a test sets the age of a slot by
    // changing the clock before a grant.
    alignas(8) double clock = 0.0;
    alignas(8) u8 slots[4][32] = {};
    u32 words[16] = {};
    // The count goes in twice, as the total and as the number still free. It is signed so that a
    // test can build a group with a negative size.
    explicit Group(s32 count, u32 id = 1) {
        words[0] = gaddr(&clock);
        words[1] = gaddr(slots);
        words[12] = u32(count);
        words[13] = u32(count);
        words[14] = id;
    }
    u32 addr() { return gaddr(words); }
    u32 slot(int k) { return gaddr(slots[k]); }
    float priority(int k) { return ref<float>(slot(k) + 8); }
    u32 owner(int k) { return load32(slot(k) + 16); }
    u16 uses(int k) { return load16(slot(k) + 24); }
    double start(int k) { return ref<double>(slot(k)); }
    s32 free_count() { return s32(words[13]); }
};

struct Steal {
    u32 owner, priority, callback, by;
};
std::vector<Steal> g_steals;
uint64_t record_steal(u32 owner, u32 priority, u32 callback, u32 by, u32) {
    g_steals.push_back({owner, priority, callback, by});
    return 0;
}

// Returns the address of the granted slot, or 0 for a refusal. The priority travels as the raw
// bits of the float, and the stub is registered once for all calls.
u32 grant(Group& g, float p, u32 owner) {
    static const u32 cb = stub_of("test_record_steal", record_steal);
    return lo32(f_002aeaa0(g.addr(), fbits(p), cb, owner, gsp()));
}

TEST(VoiceLimits, SlotsAreGrantedReusedAndStolenByPriorityAndAge) {
    audiotest::ensure_environment();
    g_steals.clear();
    Group g(3);
    for (int k = 0; k < 3; k++) {
        // Start times run 10, 9, 8, against the slot order, so choosing a victim by position would
        // give slot 0 while choosing by age gives slot 2.
        g.clock = 10.0 - k;  // slot 2 is the oldest
        EXPECT_EQ(grant(g, 5.0f, 100 + k), g.slot(k));
    }
    EXPECT_EQ(g.free_count(), 0);
    EXPECT_EQ(g.start(2), 8.0);
    // The same owner gets its own slot back.
    EXPECT_EQ(grant(g, 5.0f, 101), g.slot(1));
    // A repeated grant raises the use count of the slot and leaves the free count at 0, so it
    // works even in a full group.
    EXPECT_EQ(g.uses(1), 2);
    EXPECT_EQ(g.free_count(), 0);
    // Equal priority steals nothing; a higher one takes the oldest.
    EXPECT_EQ(grant(g, 5.0f, 200), 0u);
    g.clock = 20.0;
    EXPECT_EQ(grant(g, 6.0f, 201), g.slot(2));
    ASSERT_EQ(g_steals.size(), 1u);
    EXPECT_EQ(g_steals[0].owner, 102u);
    EXPECT_EQ(g_steals[0].priority, fbits(6.0f));
    EXPECT_EQ(g_steals[0].by, 201u);
    EXPECT_EQ(g.owner(2), 201u);
    EXPECT_EQ(g.priority(2), 6.0f);
    EXPECT_EQ(g.start(2), 20.0);
    EXPECT_EQ(g.uses(2), 2);
    // A lower priority among higher ones is the victim whatever its age.
    g.clock = 30.0;
    ref<float>(g.slot(0) + 8) = 1.0f;
    EXPECT_EQ(grant(g, 2.0f, 202), g.slot(0));
    EXPECT_EQ(g_steals.back().owner, 100u);
    // Owner 0 never matches: it takes a free slot.
    store32(g.slot(1), 0);
    ref<u8>(g.slot(1) + 26) = 0;
    // No slot holds a priority below 1.0 at this point, so the grant cannot come from a steal.
    EXPECT_EQ(grant(g, 1.0f, 0), g.slot(1));
}

TEST(VoiceLimits, RefusalsAndNaN) {
    audiotest::ensure_environment();
    g_steals.clear();
    Group disabled(2);
    ref<u8>(disabled.addr() + 60) = 1;
    EXPECT_EQ(grant(disabled, 9.0f, 1), 0u);
    Group empty(0);
    EXPECT_EQ(grant(empty, 9.0f, 1), 0u);
    Group negative(-1);
    EXPECT_EQ(grant(negative, 9.0f, 1), 0u);
    Group full(1);
    // Taking the single slot means that the next requests could be met by stealing alone. NaN
    // compares false with everything, so it displaces nobody.
    grant(full, 1.0f, 1);
    EXPECT_EQ(grant(full, std::nanf(""), 2), 0u);
    ref<float>(full.slot(0) + 8) = std::numeric_limits<float>::infinity();
    EXPECT_EQ(grant(full, std::numeric_limits<float>::infinity(), 3), 0u);  // above the ceiling
    // None of the refusals may reach the callback, since no owner has lost a slot.
    EXPECT_TRUE(g_steals.empty());
}

TEST(VoiceLimits, GroupsAreFoundByIdInTheProcessList) {
    audiotest::ensure_environment();
    Group a(1, 11), b(1, 22);
    const u32 saved = g_voice_limit_groups;
    // The list runs through the word at offset 12 of each group, and the lookup returns the
    // group's base. The global is put back at the end because both groups are locals of this test.
    g_voice_limit_groups = a.addr() + 12;
    store32(a.addr() + 12, b.addr() + 12);
    EXPECT_EQ(lo32(f_002aea48(22, 0, 0, 0, gsp())), b.addr());
    EXPECT_EQ(lo32(f_002aea48(11, 0, 0, 0, gsp())), a.addr());
    EXPECT_EQ(lo32(f_002aea48(33, 0, 0, 0, gsp())), 0u);
    g_voice_limit_groups = saved;
}

// ---- service table ----

TEST_F(Interface, ServiceTableStoresOnceAndReportsAFullTable) {
    // The table is three arrays of 16 words: ids at offset 0, the second values at 64 and the
    // third at 128. Entry 5 therefore holds 105, 205 and 305.
    const u32 table = load32(e + kEngServices);
    for (u32 k = 0; k < 16; k++) EXPECT_EQ(lo32(f_002aecb0(e, 100 + k, 200 + k, 300 + k, gsp())), 0u);
    EXPECT_EQ(load32(table + 4 * 5), 105u);
    EXPECT_EQ(load32(table + 64 + 4 * 5), 205u);
    EXPECT_EQ(load32(table + 128 + 4 * 5), 305u);
    EXPECT_EQ(lo32(f_002aecb0(e, 999, 1, 1, gsp())), 0xFFFFFFFFu);
    // A known id is accepted even in a full table, because nothing has to be stored; the values
    // given with it are ignored.
    EXPECT_EQ(lo32(f_002aecb0(e, 103, 1, 1, gsp())), 0u);
    EXPECT_EQ(load32(table + 64 + 4 * 3), 203u);  // unchanged

    // An id behind a free slot is still found, so it is never held twice.
    store32(table + 4 * 2, 0);
    // Id 110 sits at index 10, behind the freed index 2. The search has to cover the whole table
    // before a free entry is used, or 110 would be stored a second time at index 2.
    EXPECT_EQ(lo32(f_002aecb0(e, 110, 1, 1, gsp())), 0u);
    EXPECT_EQ(load32(table + 4 * 2), 0u);
    EXPECT_EQ(lo32(f_002aecb0(e, 555, 5, 6, gsp())), 0u);
    EXPECT_EQ(load32(table + 4 * 2), 555u);
}

TEST(EngineInterface, RegistrationRecordStartsOnNoList) {
    audiotest::ensure_environment();
    u32 record[8];
    // The fill pattern separates the words that the call sets from words 1 and 2, which it must
    // leave as they were.
    std::fill(std::begin(record), std::end(record), 0xEEEEEEEEu);
    f_002aed68(gaddr(record), 0, 0, 0, gsp());
    EXPECT_EQ(record[0], 0u);
    EXPECT_EQ(record[1], 0xEEEEEEEEu);
    EXPECT_EQ(record[2], 0xEEEEEEEEu);
    EXPECT_NE(record[3], 0u);
    EXPECT_EQ(record[4], 0u);
    EXPECT_EQ(record[5], 0u);
    EXPECT_EQ(ptr<u8>(gaddr(record))[24], 3);
    // The routine it installs is callable and harmless.
    EXPECT_EQ(lo32(call_ind(record[3], 5, 6, 0, 0, gsp())), 5u);
}

}  // namespace
