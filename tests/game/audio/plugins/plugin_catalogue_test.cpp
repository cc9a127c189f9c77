// Plug-in type construction: each type's instance layout, parameter blocks, outside storage,
// tail share, callback registrations and ports; the size functions; and the destructors that
// give back what construction took.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../plugin_test_util.h"

using namespace plugintest;

namespace {

// Fixture shared by the tests. GoogleTest builds a new one for each test, so a pending
// alloc.fail_at, the live count and the graph's tail do not carry over from one test to the next.
// Instances are not destroyed by the fixture: a test that constructs one with outside storage
// frees that storage itself, and most do so through the word in the instance that holds its
// address.
class Catalogue : public testing::Test {
protected:
    void SetUp() override { e = make_engine(alloc); }
    CountingAllocator alloc;
    u32 e = 0;
    FakeGraph graph;
    // Returns a copy of the engine's rate, for comparing with the copy an instance keeps. A test
    // that wants another rate writes through ref<float>(e + kEngRate) before constructing.
    float rate() { return ref<float>(e + kEngRate); }
    // Gives both callback lists their first node block, so that registering allocates nothing.
    void grow_lists() {
        // ASSERT_EQ in a helper leaves just the helper. If growing a list fails, the failure is
        // reported but the calling test goes on, and its allocation counts may then be off as
        // well.
        for (u32 k : {kListA, kListB}) ASSERT_EQ(lo32(f_002abd24(callback_list(e, k), 74, 0, 0, gsp())), 0u);
    }
};

// ---- filters ----

struct BiquadRow {
    // Address passed to construct. The other fields except parameters are byte offsets from the
    // start of the instance.
    u32 ctor;
    u32 history;     // 32 cleared floats
    u32 flag;        // a cleared word, or 0
    u32 copies;      // where the runtime parameters are copied
    u32 parameters;  // how many
    // The rate follows the last copied parameter directly: copies + 4 * parameters, as in 232 + 4
    // * 3 = 244 for the last row.
    u32 rate_at;
};

// Runs each constructor on a fresh two-channel instance and follows the parameters along their
// path: from the type's runtime list into the 8-byte pairs at +56, and from there as plain floats
// into the type's own copies.
TEST_F(Catalogue, BiquadTypesLayOutHistoryCopiesRateAndTail) {
    // The offsets can be checked against each other. In the fourth row the history starts at 72
    // and takes 32 * 4 = 128 bytes, so it ends at 200, where the flag lies; two copies at 224 and
    // 228 then put the rate at 232.
    const BiquadRow rows[] = {{0x002c368c, 64, 0, 212, 1, 216},   {0x002c37d4, 64, 0, 212, 1, 216},
                              {0x002c39e8, 72, 0, 220, 2, 228},   {0x002c3b38, 72, 200, 224, 2, 232},
                              {0x002c3c90, 72, 200, 224, 2, 232}, {0x002c3de8, 80, 208, 232, 3, 244}};
    std::vector<u32> vtables;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.ctor);
        std::vector<u32> runtime;
        // Distinct values (100, 200, 300) make a swapped or repeated parameter show up in the
        // comparisons below.
        for (u32 k = 0; k < row.parameters; k++) runtime.push_back(fbits(100.0f * float(k + 1)));
        TypeDesc type({}, runtime);
        Placed inst(e, graph.addr(), type.addr(), 2);
        // Read after Placed and before construct, so the difference taken later covers the
        // constructor alone.
        const float before = graph.tail();
        ASSERT_EQ(construct(row.ctor, inst, 0, type.addr()), 1u);
        vtables.push_back(inst.w(0));
        EXPECT_EQ(inst.w(kInstParams), inst + 56);
        for (u32 k = 0; k < row.parameters; k++) {
            EXPECT_EQ(inst.f(56 + 8 * k), 100.0f * float(k + 1));
            EXPECT_EQ(inst.w(60 + 8 * k), 0x1000 + k) << "the second word travels with the value";
            EXPECT_EQ(inst.f(row.copies + 4 * k), 100.0f * float(k + 1));
        }
        for (u32 k = 0; k < 32; k++) ASSERT_EQ(inst.f(row.history + 4 * k), 0.0f) << k;
        // A zero here means the type has no such word. The test must be skipped then, because
        // offset 0 of the instance holds the vtable.
        if (row.flag) EXPECT_EQ(inst.w(row.flag), 0u);
        EXPECT_EQ(inst.f(row.rate_at), rate());
        // The graph's tail moves by exactly the change of the instance's share.
        EXPECT_GT(inst.f(kInstTailShare), 0.0f);
        // The instance enters construction with kPlacementShare already in its share, so the graph
        // may move just by the difference. If the placement share were 4 and the constructor
        // settled on 10, the tail would have to grow by 6.
        EXPECT_FLOAT_EQ(graph.tail() - before, inst.f(kInstTailShare) - kPlacementShare);
    }
    // std::unique drops neighbouring duplicates only, hence the sort first. It returns end()
    // exactly when no two of the collected vtables are equal.
    std::sort(vtables.begin(), vtables.end());
    EXPECT_EQ(std::unique(vtables.begin(), vtables.end()), vtables.end()) << "one vtable per class";
}

// Both constructors must give the same layout for three channels. The 16-bit word at +216 is an
// offset from the instance, and the history block's own header is then checked at that place.
TEST_F(Catalogue, FirTypesPlaceAHistoryBlockThatTheirProcessUses) {
    for (u32 ctor : {0x002c4ef8u, 0x002c4fecu}) {
        TypeDesc type({}, {fbits(1000.0f)});
        Placed inst(e, graph.addr(), type.addr(), 3);
        ASSERT_EQ(construct(ctor, inst, 0, type.addr()), 1u);
        EXPECT_EQ(inst.w(kInstParams), inst + 200);
        EXPECT_EQ(inst.f(208), 1000.0f);
        EXPECT_EQ(inst.f(212), rate());
        const u32 off = inst.h(216);
        EXPECT_EQ(off, 224u);
        const u32 hist = inst + off;
        // The samples begin 8 bytes into the block, after this header, and each channel has 256
        // bytes, room for 64 four-byte values. With three channels the zeroed part is therefore 3
        // * 256 = 768 bytes.
        EXPECT_EQ(load16(hist), 8u);
        EXPECT_EQ(load16(hist + 2), 256u);
        EXPECT_EQ(load16(hist + 4), 64u);
        EXPECT_EQ(ref<u8>(hist + 6), 3u);
        for (u32 k = 0; k < 3 * 256; k++) ASSERT_EQ(ref<u8>(hist + 8 + k), 0u) << k;
    }
    // Band-pass: two parameters and the history at round8(+240).
    TypeDesc type({}, {fbits(500.0f), fbits(50.0f)});
    Placed inst(e, graph.addr(), type.addr(), 1);
    ASSERT_EQ(construct(0x002c50e0, inst, 0, type.addr()), 1u);
    EXPECT_EQ(inst.f(216), 500.0f);
    EXPECT_EQ(inst.f(220), 50.0f);
    EXPECT_EQ(inst.f(224), rate());
    EXPECT_EQ(inst.h(228), 240u);
}

// Joins construction and processing: a constant input of 1 must come out near 1, which needs both
// a usable filter and a history block that the process function finds where the constructor put
// it.
TEST_F(Catalogue, FirLowPassBuiltByItsConstructorPassesDirectCurrent) {
    TypeDesc type({}, {fbits(8000.0f)});
    Placed inst(e, graph.addr(), type.addr(), 1);
    ASSERT_EQ(construct(0x002c4ef8, inst, 0, type.addr()), 1u);
    alignas(128) static float planes[2][256];
    ChannelRecord records[2] = {{0, gaddr(planes[0]), 0, 0, 256, 1, {}},
                                {0, gaddr(planes[1]), 0, 0, 256, 1, {}}};
    std::vector<uint8_t> ctx(31000);
    const u32 c = gaddr(ctx.data());
    alignas(128) static uint8_t scratch[16384];
    store32(c + kCtxScratch, gaddr(scratch));
    float last = 0.0f;
    // The history starts at zero, so the first outputs still carry the step from 0 to 1. Two
    // blocks let that settle: the sample compared at the end is number 512 of the constant input.
    for (int block = 0; block < 2; block++) {
        for (float& x : planes[0]) x = 1.0f;
        // Both slots are set again for each block because the result is read through whichever
        // record the input slot names after the call. Relying on the slots left by the first block
        // could feed the filter its own output.
        store32(c + kCtxInput, gaddr(&records[0]));
        store32(c + kCtxOutput, gaddr(&records[1]));
        store32(c + kCtxFrames, 256);
        ref<u8>(c + kCtxChannels) = 1;
        f_002cd14c(inst.block, c, 0, 0, gsp());
        // Byte offset of the last of the 256 floats in the block.
        last = ref<float>(channel_of(load32(c + kCtxInput), 0) + 4 * 255);
    }
    EXPECT_NEAR(last, 1.0f, 0.02f);
}

TEST_F(Catalogue, HigherOrderIirStateBlockMatchesItsSize) {
    alignas(4) uint8_t entry[12] = {};
    // The size functions are given an entry in which nothing but the channel count is set.
    entry[kEntryChannels] = 2;
    EXPECT_EQ(lo32(f_002c2370(gaddr(entry), 0, 0, 0, gsp())), 224u);
    EXPECT_EQ(lo32(f_002c2390(gaddr(entry), 0, 0, 0, gsp())), 224u);
    for (u32 ctor : {0x002cbc90u, 0x002cc870u}) {
        // The second parameter is a plain integer, not float bits, and is compared as a word
        // below.
        TypeDesc type({}, {fbits(300.0f), 4});
        Placed inst(e, graph.addr(), type.addr(), 2);
        ASSERT_EQ(construct(ctor, inst, 0, type.addr()), 1u);
        EXPECT_EQ(inst.h(92), 96u);
        const u32 b = inst + 96;
        EXPECT_EQ(load32(b + 40), 2u);
        // Offsets within the state block of its two zeroed areas of 40 bytes. The first runs from
        // 48 to 88 and the second from 88 to 128, so with the block at +96 the state ends at 96 +
        // 128 = 224, exactly what the size functions return for two channels.
        EXPECT_EQ(load16(b + 44), 48u);
        EXPECT_EQ(load16(b + 46), 88u);
        for (u32 k = 0; k < 40; k++) ASSERT_EQ(ref<u8>(b + 48 + k), 0u);
        for (u32 k = 0; k < 40; k++) ASSERT_EQ(ref<u8>(b + 88 + k), 0u);
        // The copy of the parameters: the order is kept, the cutoff is a value never designed, so
        // that the first block designs.
        EXPECT_EQ(inst.w(80), 4u);
        EXPECT_NE(inst.f(72), 300.0f);
        EXPECT_EQ(inst.f(88), rate());
        EXPECT_LE(96u + 40 + 40 + 48, 224u);
    }
}

// ---- gain, mixing, sends ----

TEST_F(Catalogue, SpreadGainPicksItsLayoutByChannelCount) {
    // Indexed by channel count; entry 0 is a filler, as the loop starts at 1. Counts 2, 4 and 6
    // have layouts 0, 1 and 2 of their own, and the other counts, 8 included, share layout 3.
    const u8 expected[9] = {0, 3, 0, 3, 1, 3, 2, 3, 3};
    for (u32 ch = 1; ch <= 8; ch++) {
        // Eight parameters are supplied whatever the channel count, enough for the widest instance
        // in the loop.
        TypeDesc type({}, std::vector<u32>(8, fbits(1.0f)));
        Placed inst(e, graph.addr(), type.addr(), ch);
        ASSERT_EQ(construct(0x002c391c, inst, 0, type.addr()), 1u);
        EXPECT_EQ(inst.b(152), expected[ch]) << ch << " channels";
    }
}

// Relies on bytes that construction does not write still holding kMarker, which is how the test
// can tell that a copy stopped in time.
TEST_F(Catalogue, GainTypesStartWithTheirParameters) {
    TypeDesc uniform({}, {fbits(0.25f)});
    Placed u(e, graph.addr(), uniform.addr(), 2);
    ASSERT_EQ(construct(0x002c34ec, u, 0, uniform.addr()), 1u);
    EXPECT_EQ(u.f(64), 0.25f);
    // One parameter more than the instance has channels, so a loop bounded by the parameter count
    // would overwrite the byte at +132.
    TypeDesc per_channel({}, {fbits(0.1f), fbits(0.2f), fbits(0.3f), fbits(0.4f)});
    Placed p(e, graph.addr(), per_channel.addr(), 3);
    ASSERT_EQ(construct(0x002c35ec, p, 0, per_channel.addr()), 1u);
    EXPECT_EQ(p.f(120), 0.1f);
    EXPECT_EQ(p.f(124), 0.2f);
    EXPECT_EQ(p.f(128), 0.3f);
    EXPECT_EQ(p.b(132), kMarker) << "only the instance's channels are copied";
    // A type without runtime parameters still points +20 at its block, and copies nothing.
    TypeDesc bare({}, {});
    Placed b(e, graph.addr(), bare.addr(), 2);
    ASSERT_EQ(construct(0x002c3414, b, 0, bare.addr()), 1u);
    EXPECT_EQ(b.w(kInstParams), b + 56);
    EXPECT_EQ(b.b(56), kMarker);
}

TEST_F(Catalogue, SendPortsPointBackAtTheirInstance) {
    struct Row {
        // Offsets of the port and of the eight floats, with the callback's address. In both rows
        // the floats start 36 bytes after the port.
        u32 ctor, port, callback, pending;
    };
    for (const Row& row : {Row{0x002ca764, 64, 0x002cb9f4, 100}, Row{0x002ca8c8, 88, 0x002cb93c, 124}}) {
        // Kind 0 gives an output port whose channel count is left at 0; kind 1 gives a port that
        // is not an output and takes the instance's four channels.
        for (u32 kind : {0u, 1u}) {
            TypeDesc type(
                {}, row.ctor == 0x002ca764 ? std::vector<u32>{fbits(1.0f)} : std::vector<u32>{0, 0, 0, 0},
                {kind});
            Placed inst(e, graph.addr(), type.addr(), 4);
            ASSERT_EQ(construct(row.ctor, inst, 0, type.addr()), 1u);
            const u32 port = inst + row.port;
            EXPECT_EQ(inst.w(kInstPorts), port);
            // The port lies inside the instance, and port_instance must lead from its address back
            // to the start of the block.
            EXPECT_EQ(port_instance(port), inst.block);
            EXPECT_EQ(load32(port + kPortCallback), img(row.callback));
            EXPECT_EQ(load32(port + kPortKind), kind);
            EXPECT_EQ(ref<u8>(port + kPortIsOutput), kind == 0 ? 1u : 0u);
            EXPECT_EQ(ref<u8>(port + kPortChannels), kind == 0 ? 0u : 4u);
            for (u32 at : {kPortList, kPortPrev, kPortInput, kPortBuffer}) EXPECT_EQ(load32(port + at), 0u);
            for (u32 k = 0; k < 8; k++) EXPECT_EQ(inst.f(row.pending + 4 * k), 0.0f);
        }
    }
    // The second send changes its parameters through a callback: its own flush.
    TypeDesc type({}, {0, 0, 0, 0}, {0});
    Placed inst(e, graph.addr(), type.addr(), 2);
    ASSERT_EQ(construct(0x002ca8c8, inst, 0, type.addr()), 1u);
    EXPECT_EQ(inst.w(4), img(0x002d308c));
    EXPECT_EQ(inst.w(8), 0u);
}

// ---- splicing effect ----

TEST_F(Catalogue, SplicingWindowRoundsToAMultipleOfEight) {
    ref<float>(e + kEngRate) = 1000.0f;  // the window in ms is then the window in frames
    // The halfway case shows the direction of rounding: 1004 goes down to 1000 while 1005 goes up
    // to 1008. The formula (n + 3) & ~7 gives every row, for example 1007 + 3 = 1010, which
    // becomes 1008.
    const std::pair<float, u32> cases[] = {
        {1003, 1000}, {1004, 1000}, {1005, 1008}, {1000, 1000}, {1007, 1008}};
    for (auto [ms, frames] : cases) {
        TypeDesc type({}, {});
        Placed inst(e, graph.addr(), type.addr(), 1);
        // The window in ms, the mode and a word that is kept unchanged at +108.
        Params p{fbits(ms), 0, 7};
        ASSERT_EQ(construct(0x002c4360, inst, p.addr(), type.addr()), 1u);
        EXPECT_EQ(inst.w(100), frames) << ms;
        EXPECT_EQ(inst.w(104), 3 * frames);
        EXPECT_EQ(inst.w(108), 7u);
        // No destructor runs here, so the buffer whose address the instance keeps at +64 is freed
        // by hand in each turn.
        gallocator_free(alloc.addr(), inst.w(64), 0, gsp());
    }
}

TEST_F(Catalogue, SplicingBufferHoldsEveryChannelsAreas) {
    ref<float>(e + kEngRate) = 1000.0f;
    for (u32 mode : {0u, 1u}) {
        TypeDesc type({}, {});
        Placed inst(e, graph.addr(), type.addr(), 2);
        Params p{fbits(40.0f), mode, 0};
        const int live = alloc.live;
        ASSERT_EQ(construct(0x002c4360, inst, p.addr(), type.addr()), 1u);
        ASSERT_EQ(alloc.live, live + 1);
        // At this rate 40 ms are 40 frames, already a multiple of 8. The small area then takes 40
        // * 4 = 160 bytes and the large one three windows, 120 * 4 = 480 bytes.
        const u32 a = inst.w(140), c = inst.w(136);
        EXPECT_EQ(a, 160u);
        EXPECT_EQ(c, 480u);
        const u32 buffer = inst.w(64);
        const u32 records = inst + inst.h(144);
        EXPECT_EQ(inst.h(144), 152u);
        for (u32 ch = 0; ch < 2; ch++) {
            // Records are 28 bytes apart. Each channel owns two small areas followed by a large
            // one, 2 * 160 + 480 = 800 bytes, so channel 1 starts at buffer + 800 and its large
            // area at buffer + 1120.
            const u32 rec = records + 28 * ch;
            EXPECT_EQ(load32(rec + 4), buffer + ch * (2 * a + c));
            EXPECT_EQ(load32(rec + 8), load32(rec + 4) + a);
            EXPECT_EQ(load32(rec + 12), load32(rec + 4) + 2 * a);
            EXPECT_EQ(ref<float>(rec), 0.0f);
            EXPECT_EQ(load32(rec + 20), 0u);
        }
        // Mode 1 needs two further small areas, placed after the last channel: with two channels
        // they start at buffer + 1600 and buffer + 1760.
        if (mode == 1) {
            EXPECT_EQ(inst.w(56), buffer + 2 * (2 * a + c));
            EXPECT_EQ(inst.w(60), inst.w(56) + a);
        }
        EXPECT_EQ(inst.f(80), inst.f(84));
        gallocator_free(alloc.addr(), buffer, 0, gsp());
    }
    // Without its buffer the constructor fails.
    TypeDesc type({}, {});
    Placed inst(e, graph.addr(), type.addr(), 2);
    Params p{fbits(40.0f), 0, 0};
    // fail_at names a request by its number, counted from 0, so setting it to the number of calls
    // made so far makes the very next request fail.
    alloc.fail_at = alloc.calls;
    EXPECT_EQ(construct(0x002c4360, inst, p.addr(), type.addr()), 0u);
    EXPECT_EQ(inst.w(64), 0u);
}

// ---- registrations ----

TEST_F(Catalogue, GraphControlRegistersOnListAAndRecordsIt) {
    // grow_lists is not called, so this constructor also has to obtain the list's first node block
    // on the way.
    TypeDesc type({}, {0});
    Placed inst(e, graph.addr(), type.addr(), 2);
    ASSERT_EQ(construct(0x002cdf0c, inst, 0, type.addr()), 1u);
    expect_registered(e, inst.block, inst + 64, kListA, img(0x002cc7b4));
    // The registration is recorded in the instance as well as in the engine's list: the count
    // becomes 1 and the instance points at the record at +64.
    EXPECT_EQ(inst.b(kInstRegistrationCount), 1u);
    EXPECT_EQ(inst.w(kInstRegistrations), inst + 64);
    EXPECT_EQ(inst.b(92), 2u);
    EXPECT_EQ(inst.b(93), 1u);
}

TEST_F(Catalogue, ChannelWatchListsItsChannelsAndRegistersOnListBUnrecorded) {
    TypeDesc type({}, {0});
    Placed inst(e, graph.addr(), type.addr(), 4);
    // A channel mask: bits 1 and 3 are set, so the byte list at +128 must hold 1 and 3, with a
    // count of 2 at +114.
    Params p{0b1010};
    ASSERT_EQ(construct(0x002cdc40, inst, p.addr(), type.addr()), 1u);
    EXPECT_EQ(inst.b(114), 2u);
    EXPECT_EQ(inst.w(120), inst + 128);
    EXPECT_EQ(inst.b(128), 1u);
    EXPECT_EQ(inst.b(129), 3u);
    EXPECT_EQ(inst.b(117), 2u);
    EXPECT_EQ(inst.b(113), 1u);
    const u32 node = inst.w(64);
    ASSERT_NE(node, 0u);
    EXPECT_TRUE(ListView(e, kListB).active_contains(node));
    // The node is active in list B, yet the instance's own registration count stays at 0; here the
    // word at +64 is what leads to the node.
    EXPECT_EQ(inst.b(kInstRegistrationCount), 0u);
}

TEST_F(Catalogue, ARegistrationThatCannotGetANodeFailsTheConstructor) {
    TypeDesc type({}, {0});
    Placed inst(e, graph.addr(), type.addr(), 2);
    alloc.fail_at = alloc.calls;  // the list's first node block
    EXPECT_EQ(construct(0x002cdf0c, inst, 0, type.addr()), 0u);
    // A failed registration leaves the record in its unregistered form, with no list index and no
    // node, and the instance counts nothing.
    EXPECT_EQ(inst.b(64 + kRegListIndex), kListIndexNone);
    EXPECT_EQ(inst.w(64), 0u);
    EXPECT_EQ(inst.b(kInstRegistrationCount), 0u);
}

TEST_F(Catalogue, CaptureWriterStagesHalfAKilobytePerChannel) {
    TypeDesc type({}, {});
    Placed inst(e, graph.addr(), type.addr(), 3);
    ASSERT_EQ(construct(0x002be384, inst, 0, type.addr()), 1u);
    EXPECT_NE(inst.w(84), 0u);
    EXPECT_EQ(inst.w(92), 48000u);
    EXPECT_EQ(inst.b(76), kListIndexNone);
    gallocator_free(alloc.addr(), inst.w(84), 0, gsp());
    // A second, untouched instance takes the failing run, so nothing written by the successful
    // construction can influence it.
    Placed failing(e, graph.addr(), type.addr(), 3);
    alloc.fail_at = alloc.calls;
    EXPECT_EQ(construct(0x002be384, failing, 0, type.addr()), 0u);
}

TEST_F(Catalogue, ResamplerHistoryFollowsItsFilterMode) {
    for (u32 filter : {0u, 1u}) {
        TypeDesc type({}, {fbits(1.0f)});
        Placed inst(e, graph.addr(), type.addr(), 2);
        Params p{filter, 0};
        const float before = graph.tail();
        ASSERT_EQ(construct(0x002c4120, inst, p.addr(), type.addr()), 1u);
        // Values of history per channel. At 4 bytes each and two channels, the cleared area at
        // +264 is 2 * 6 * 4 = 48 bytes for filter 0 and 2 * 8 * 4 = 64 bytes for filter 1.
        const u32 stride = filter ? 8 : 6;
        EXPECT_EQ(inst.b(257), filter ? 4u : 2u);
        EXPECT_EQ(inst.b(258), filter ? 1u : 0u);
        EXPECT_EQ(inst.b(259), stride);
        EXPECT_EQ(inst.b(256), inst.b(258));
        EXPECT_EQ(inst.h(252), 264u);
        for (u32 k = 0; k < 2 * stride * 4; k++) ASSERT_EQ(inst.b(264 + k), 0u);
        EXPECT_EQ(inst.f(36), float(stride));
        EXPECT_FLOAT_EQ(graph.tail() - before, inst.f(kInstTailShare) - kPlacementShare);
    }
}

// Constructors that take their defaults, or copy the runtime defaults, through the engine's
// parameter interface construct without creation parameters.
TEST_F(Catalogue, DefaultsComeFromTheEnginesParameterInterface) {
    for (u32 ctor : {0x002c4360u, 0x002e3cfcu, 0x002e1940u, 0x002e1c2cu}) {
        TypeDesc type({}, {});
        Placed inst(e, graph.addr(), type.addr(), 2);
        // A child process turns a constructor that aborts into a status and an error text that can
        // be compared, and whatever storage construction takes goes away with the child.
        const auto r = cvtest::run_in_child([&] {
            std::printf("%u\n", construct(ctor, inst, 0, type.addr()));
            // Pushes the line out of the stdio buffer, since the child may end without flushing it
            // and r.out would then be empty.
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << std::hex << ctor << " " << r.err;
        EXPECT_EQ(r.out, "1\n") << std::hex << ctor;
    }
}

// ---- delay, meter, player, fade ----

struct DelayRow {
    // All but ctor and callback are byte offsets into the instance. The rows follow one pattern:
    // run_state is state + 268, record is state + 272, frames_at is need_at + 4 and registered is
    // need_at + 16.
    u32 ctor, state, run_state, need_at, frames_at, record, registered, callback;
    float k;  // the frames asked for: u(k0 * rate) + 2 u(k1 * rate) + 1
};

TEST_F(Catalogue, ModulatedDelaysAllocateTheirLineAndRegister) {
    const DelayRow rows[] = {{0x002daadc, 72, 340, 416, 420, 344, 432, 0x002b4798, 0},
                             {0x002d7498, 80, 348, 428, 432, 352, 444, 0x002b482c, 1},
                             {0x002d79c8, 88, 356, 640, 644, 360, 656, 0x002b48bc, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.ctor);
        TypeDesc type({}, {fbits(0.5f), fbits(0.25f), fbits(0.125f), fbits(0.0625f)});
        Placed inst(e, graph.addr(), type.addr(), 2);
        // Two times in seconds. At 48 kHz they give 480 and 96 frames, so the type checked by the
        // formula below asks for 480 + 2 * 96 + 1 = 673 frames.
        Params p{fbits(0.01f), fbits(0.002f)};
        const float before = graph.tail();
        ASSERT_EQ(construct(row.ctor, inst, p.addr(), type.addr()), 1u);
        const u32 s = inst + row.state;
        EXPECT_EQ(load32(s + 256), 2u);
        EXPECT_EQ(load32(s + 260), 2048u);
        EXPECT_EQ(ref<float>(s + 232), rate());
        const u32 need = inst.w(row.need_at);
        if (row.ctor == 0x002d7498) EXPECT_EQ(need, 480u + 2 * 96 + 1);
        const u32 frames = inst.w(row.frames_at);
        // The line may be longer than requested but has to be a whole number of 256-frame blocks:
        // for 673 frames the smallest length that passes is 768.
        EXPECT_GE(frames, need);
        EXPECT_EQ(frames % 256, 0u);
        EXPECT_NE(load32(s + 224), 0u) << "line storage";
        EXPECT_EQ(inst.w(row.run_state), 1u);
        expect_registered(e, inst.block, inst + row.record, kListB, img(row.callback));
        EXPECT_EQ(inst.w(kInstRegistrations), inst + row.record);
        EXPECT_EQ(inst.b(row.registered), 1u);
        EXPECT_FLOAT_EQ(graph.tail() - before, inst.f(kInstTailShare) - kPlacementShare);
        gallocator_free(alloc.addr(), load32(s + 224), 0, gsp());
    }
}

TEST_F(Catalogue, AModulatedDelayWithoutItsLineRegistersNothing) {
    TypeDesc type({}, {0, 0});
    Placed inst(e, graph.addr(), type.addr(), 2);
    Params p{fbits(0.01f), fbits(0.002f)};
    const u32 in_use = ListView(e, kListB).in_use();
    // The next request fails, and with it the delay line. Construction has to stop before
    // registering, so the engine holds no callback for an instance that was not built.
    alloc.fail_at = alloc.calls;
    EXPECT_EQ(construct(0x002d7498, inst, p.addr(), type.addr()), 0u);
    EXPECT_EQ(ListView(e, kListB).in_use(), in_use);
    EXPECT_EQ(inst.b(352 + kRegListIndex), kListIndexNone);
}

TEST_F(Catalogue, EchoPreparesItsLineAndItsDestructorFreesIt) {
    TypeDesc type({}, {fbits(0.5f), fbits(0.5f)});
    // A first echo grows the callback list's node pool, which stays with the engine.
    Placed warm(e, graph.addr(), type.addr(), 2, 2);
    Params p{fbits(0.1f)};
    ASSERT_EQ(construct(0x002d7744, warm, p.addr(), type.addr()), 1u);
    // Taken after the warm-up instance, so the node pool is already counted and the second echo
    // may add one block, its line.
    const int live = alloc.live;
    Placed inst(e, graph.addr(), type.addr(), 2, 2);
    ASSERT_EQ(construct(0x002d7744, inst, p.addr(), type.addr()), 1u);
    EXPECT_EQ(alloc.live, live + 1);
    EXPECT_EQ(inst.f(80), 0.1f);
    EXPECT_EQ(inst.w(108 + 12), 4800u) << "the line's length: the delay in frames";
    EXPECT_EQ(inst.w(108 + 48), 2u) << "input channels";
    EXPECT_NE(inst.w(108), 0u);
    expect_registered(e, inst.block, inst + 168, kListB, img(0x002c7020));
    EXPECT_EQ(inst.b(196), 1u);
    // The destructor returns the instance's address, frees the line and clears the pointer to it,
    // along with two words of the registration record.
    EXPECT_EQ(lo32(f_002c9fb0(inst.block, 0, 0, 0, gsp())), inst.block);
    EXPECT_EQ(alloc.live, live);
    EXPECT_EQ(inst.w(108), 0u);
    EXPECT_EQ(inst.w(176), 0u);
    EXPECT_EQ(inst.w(180), 0u);
    f_002c9fb0(warm.block, 0, 0, 0, gsp());
}

TEST_F(Catalogue, LevelMeterIntervalDecidesItsTail) {
    // The two intervals reach the two outcomes: a short one gives a finite tail, the long one the
    // largest 31-bit count and a graph tail that does not move.
    for (float interval : {3.0f, 1000.0f}) {
        TypeDesc type({}, {});
        Placed inst(e, graph.addr(), type.addr(), 2);
        Params p{fbits(interval), fbits(0.5f)};
        const float before = graph.tail();
        ASSERT_EQ(construct(0x002d0524, inst, p.addr(), type.addr()), 1u);
        EXPECT_EQ(inst.h(394), 1u);
        EXPECT_EQ(inst.f(376), 0.5f);
        // 0.5 * 48000 / 256 = 93.75, which rounds to 94. With the interval of 3 the tail is 94 * 3
        // * 256 = 72192 frames.
        EXPECT_EQ(inst.w(380), 94u) << "0.5 s of 256-frame blocks at 48 kHz, rounded";
        if (interval < 100.0f) {
            EXPECT_EQ(inst.w(384), 3u);
            EXPECT_FLOAT_EQ(graph.tail() - before, float(94 * 3 * 256) - kPlacementShare);
        } else {
            EXPECT_EQ(inst.w(384), 0x7FFFFFFFu);
            EXPECT_EQ(graph.tail(), before);
        }
        // Two zeroed histories of the window's entries per channel, one after the other.
        const u32 first = inst.h(388), second = inst.h(390);
        EXPECT_EQ(first, 400u);
        // Rounds up to a multiple of 8. Two channels of 94 four-byte entries take 752 bytes, so
        // the second history starts at (407 + 752) & ~7 = 1152 and ends at 1904.
        EXPECT_EQ(second, (407u + first - 400 + 2 * 4 * inst.w(380)) & ~7u);
        for (u32 k = first; k < second + 2 * 4 * 94; k++) ASSERT_EQ(inst.b(k), 0u) << k;
        for (u32 k = 0; k < 24; k++) EXPECT_EQ(inst.f(56 + 8 * k), 0.0f);
    }
}

TEST_F(Catalogue, MultiEntryPlayerEntriesEndWhereItsSizeSays) {
    // With the node blocks in place beforehand, the allocation counted below can be nothing but
    // the player's own block.
    grow_lists();
    for (u32 n : {0u, 3u}) {
        alignas(4) uint8_t entry[12] = {};
        Params p{n};
        store32(gaddr(entry) + kEntryParams, p.addr());
        entry[kEntryChannels] = 3;
        const u32 size = lo32(f_002ccfe0(gaddr(entry), 0, 0, 0, gsp()));
        TypeDesc type({}, {});
        Placed inst(e, graph.addr(), type.addr(), 3);
        const int live = alloc.live;
        ASSERT_EQ(construct(0x002d1b70, inst, p.addr(), type.addr()), 1u);
        EXPECT_EQ(alloc.live, live + 1) << "one block of 80 n + 8 bytes";
        // The entries are the last part of the instance, 48 bytes each, so start plus entries must
        // equal the computed size. If the two disagreed, the constructor would write past the
        // space reserved or waste some of it. With n = 0 the start itself is the size.
        EXPECT_EQ(inst.h(480) + 48 * n, size);
        EXPECT_EQ(inst.h(478), 496u);
        EXPECT_EQ(inst.b(486), n);
        for (u32 k = 0; k < n; k++) {
            EXPECT_EQ(inst.w(inst.h(480) + 48 * k + 40), 255u);
            EXPECT_EQ(inst.b(inst.h(480) + 48 * k + 46), 0u);
        }
        // One block serves three pointers: two words at its head, at +0 and +4, and then the
        // 80-byte items from +8. That is why 8 bytes are still allocated when n is 0.
        const u32 block = inst.w(452);
        EXPECT_EQ(inst.w(456), block + 4);
        EXPECT_EQ(inst.w(108), block + 8);
        expect_registered(e, inst.block, inst + 80, kListB, img(0x002e5c88));
        EXPECT_EQ(inst.b(492), 1u);
        for (u32 c = 0; c < 3; c++) EXPECT_EQ(inst.f(496 + 4 * c), 0.0f);
        gallocator_free(alloc.addr(), block, 0, gsp());
    }
    // The size functions of the two queue players agree with that extent.
    alignas(4) uint8_t entry[12] = {};
    Params p{300};
    store32(gaddr(entry), p.addr());
    entry[kEntryChannels] = 2;
    // The fixed part is 496 plus one float for each of two channels, 504. A request for 300
    // entries is cut to 255 here, 504 + 12240 = 12744 bytes, while the next function counts all
    // 300 and returns 14904.
    EXPECT_EQ(lo32(f_002ccde0(gaddr(entry), 0, 0, 0, gsp())), 504u + 48 * 255) << "at most 255 entries";
    EXPECT_EQ(lo32(f_002ccfe0(gaddr(entry), 0, 0, 0, gsp())), 504u + 48 * 300);
    EXPECT_EQ(lo32(f_002ccf64(gaddr(entry), 0, 0, 0, gsp())), 192u + 48 * 300);
    Params q{0, 1000};
    store32(gaddr(entry), q.addr());
    EXPECT_EQ(lo32(f_002ccef0(gaddr(entry), 0, 0, 0, gsp())), 2352u);
}

TEST_F(Catalogue, SingleDecoderPlayerNeedsItsPlayBlock) {
    TypeDesc type({}, {0});
    Placed inst(e, graph.addr(), type.addr(), 2);
    ASSERT_EQ(construct(0x002cfc14, inst, 0, type.addr()), 1u);
    EXPECT_NE(inst.w(92), 0u);
    EXPECT_EQ(inst.h(378), 392u);
    EXPECT_EQ(inst.b(380), 2u);
    EXPECT_EQ(inst.w(356), 255u);
    EXPECT_EQ(inst.f(372), rate());
    // Twenty records, 12 bytes apart, start out empty; the last one checked is at 96 + 12 * 19 =
    // 324.
    for (u32 k = 0; k < 20; k++) EXPECT_EQ(inst.w(96 + 12 * k), 0u);
    EXPECT_EQ(inst.b(385), 1u);
    gallocator_free(alloc.addr(), inst.w(92), 0, gsp());
    Placed failing(e, graph.addr(), type.addr(), 2);
    alloc.fail_at = alloc.calls;
    EXPECT_EQ(construct(0x002cfc14, failing, 0, type.addr()), 0u);
    // This byte is 1 after the successful construction above, so it separates an instance that has
    // its play block from one that does not, and it must be 0 on the failing path too.
    EXPECT_EQ(failing.b(385), 0u);
}

TEST_F(Catalogue, GainFadeRestsAtItsInitialGain) {
    TypeDesc type({}, {0});
    Placed inst(e, graph.addr(), type.addr(), 2);
    Params p{fbits(0.75f)};
    ASSERT_EQ(construct(0x002cd060, inst, p.addr(), type.addr()), 1u);
    // All four gain values agree, so a newly built instance holds its level and has no fade under
    // way.
    for (u32 at : {56u, 116u, 120u, 124u}) EXPECT_EQ(inst.f(at), 0.75f) << at;
    EXPECT_EQ(inst.f(128), rate());
    EXPECT_EQ(inst.b(132), 0u);
}

// ---- decoders ----

// A decoder instance header as the registry leaves it before initialising.
struct DecoderBlock {
    alignas(16) uint8_t bytes[2400] = {};
    // Sets the two fields that the initialisers are given here: the owner at +4 and the channel
    // count in byte 50. The rest of the block stays zero.
    DecoderBlock(u32 owner, u32 channels) {
        store32(addr() + 4, owner);
        bytes[50] = u8(channels);
    }
    u32 addr() { return gaddr(bytes); }
};

TEST_F(Catalogue, PacketDecoderGetsOneLayer3RecordPerChannelPair) {
    const int live = alloc.live;
    DecoderBlock d(e, 3);
    ASSERT_EQ(lo32(f_002be6e8(d.addr(), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(ref<u8>(d.addr() + 90), 2u) << "framing";
    EXPECT_EQ(ref<u8>(d.addr() + 92), 2u);
    EXPECT_EQ(ref<u8>(d.addr() + 88), 2u);
    EXPECT_EQ(load32(d.addr() + 76), 1105u);
    const u32 records = load32(d.addr() + 64);
    ASSERT_NE(records, 0u);
    // Records are 268 bytes apart. Three channels make one pair and one single, so the first
    // record holds 2 and the second 1.
    EXPECT_EQ(ref<u8>(records + 248), 2u);
    EXPECT_EQ(ref<u8>(records + 268 + 248), 1u);
    EXPECT_EQ(load32(records + 264), e);
    // Three blocks: the array of records and one synthesis buffer for each of the two records.
    EXPECT_EQ(alloc.live, live + 3);
    // The records' destructor gives their synthesis buffers back.
    f_002ca3f4(records, 0, 0, 0, gsp());
    f_002ca3f4(records + 268, 0, 0, 0, gsp());
    EXPECT_EQ(load32(records + 260), 0u);
    gallocator_free(alloc.addr(), records, 0, gsp());
    EXPECT_EQ(alloc.live, live);
}

TEST_F(Catalogue, PacketDecoderReportsAMissingBuffer) {
    // Requests count from the array: number 0 is the array itself, 1 and 2 are the buffers of the
    // two records that four channels need. Failing 2 therefore hits the second record alone.
    for (u32 fail : {0u, 2u}) {
        const int calls = alloc.calls;
        DecoderBlock d(e, 4);
        // The call counter keeps running through both turns, so the failing request is set
        // relative to its present value.
        alloc.fail_at = calls + int(fail);
        EXPECT_EQ(lo32(f_002be730(d.addr(), 0, 0, 0, gsp())), 0u);
        const u32 records = load32(d.addr() + 64);
        if (fail == 0) {
            EXPECT_EQ(records, 0u);
            EXPECT_EQ(alloc.calls, calls + 1) << "nothing more is tried";
        } else {
            // The first record keeps its buffer, the second has none: both are set up.
            EXPECT_NE(load32(records + 260), 0u);
            EXPECT_EQ(load32(records + 268 + 260), 0u);
            EXPECT_EQ(load32(d.addr() + 76), 1105u);
            f_002ca3f4(records, 0, 0, 0, gsp());
            f_002ca3f4(records + 268, 0, 0, 0, gsp());
            gallocator_free(alloc.addr(), records, 0, gsp());
        }
        // Switches the failure off, so that a request number left over from this turn cannot match
        // one in the next.
        alloc.fail_at = -1;
    }
}

TEST_F(Catalogue, Mp3DecoderBufferIsReleasedThroughEitherVtable) {
    const int live = alloc.live;
    DecoderBlock d(e, 2);
    ASSERT_EQ(lo32(f_002ca6b8(d.addr(), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(ref<u8>(d.addr() + 304), 2u);
    EXPECT_NE(load32(d.addr() + 316), 0u);
    EXPECT_NE(load32(d.addr()), load32(d.addr() + 56));
    EXPECT_EQ(alloc.live, live + 1);
    // Through the embedded record: the thunk destroys the whole decoder.
    EXPECT_EQ(lo32(vcall(d.addr() + 56, 0, 0, 0, 0, gsp())), d.addr());
    EXPECT_EQ(alloc.live, live);
    // The cleared pointer is what makes the repeated destruction below harmless: without it the
    // same buffer would be freed twice.
    EXPECT_EQ(load32(d.addr() + 316), 0u);
    // A second destruction finds nothing to free.
    EXPECT_EQ(lo32(vcall(d.addr(), 1, 0, 0, 0, gsp())), d.addr());
    EXPECT_EQ(alloc.live, live);
}

// ---- destructors ----

TEST_F(Catalogue, ConvolutionDestructorReleasesResponsesAndEngineStorage) {
    const int live = alloc.live;
    alignas(16) uint8_t inst_bytes[600];
    // Filled with kMarker instead of zero, so that a field found to be zero afterwards was cleared
    // by the destructor.
    std::memset(inst_bytes, kMarker, sizeof inst_bytes);
    const u32 inst = gaddr(inst_bytes);
    alignas(4) u32 counted[2][8] = {};
    // The reference count is word 7 of a counted object. Starting at 2 and 1 covers both a count
    // that stays above zero and one that runs out.
    counted[0][7] = 2;
    counted[1][7] = 1;
    const u32 slots[4] = {92, 144, 196, 248};
    // Slots without an object need an explicit null, because the fill bytes would otherwise be
    // taken for a pointer. Slots 1 and 3 are then given their objects, so empty and occupied slots
    // alternate.
    for (u32 k = 0; k < 4; k++) store32(inst + slots[k] + 4, 0);
    store32(inst + slots[1] + 4, gaddr(counted[0]));
    store32(inst + slots[3] + 4, gaddr(counted[1]));
    const u32 engine_record = inst + 300;
    for (u32 at : {0u, 12u, 136u, 140u, 152u})
        store32(engine_record + at, gallocator_aligned(alloc.addr(), 64, 0, 0, 16, 0, gsp()));
    ASSERT_EQ(alloc.live, live + 5);
    EXPECT_EQ(lo32(f_002cbb48(inst, 0, 0, 0, gsp())), inst);
    EXPECT_EQ(alloc.live, live);
    EXPECT_EQ(counted[0][7], 1u);
    EXPECT_EQ(counted[1][7], 0u);
    for (u32 s : slots) {
        EXPECT_EQ(load16(inst + s + 8), 255u);
        EXPECT_EQ(load16(inst + s + 10), 0u);
        for (u32 at : {0u, 4u, 12u, 16u}) EXPECT_EQ(load32(inst + s + at), 0u);
    }
    // Three of these words, at +16, +156 and +160, held fill bytes and no allocation; they must be
    // cleared as well.
    for (u32 at : {0u, 12u, 16u, 136u, 140u, 152u, 156u, 160u}) EXPECT_EQ(load32(engine_record + at), 0u);
    // Once released, the record has nothing left to free.
    f_002c9de8(engine_record, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, live);
}

TEST_F(Catalogue, AutocorrelationDestructorFreesItsWorkAndPlans) {
    const int live = alloc.live;
    alignas(16) uint8_t inst_bytes[448] = {};
    const u32 inst = gaddr(inst_bytes);
    // The destructor is given the engine because the three blocks below come from its allocator
    // and must go back there.
    store32(inst + kInstEngine, e);
    for (u32 at : {396u, 428u, 436u})
        store32(inst + at, gallocator_aligned(alloc.addr(), 32, 0, 0, 16, 0, gsp()));
    // Each of the last two pointers is followed by a companion word. A nonzero 7 makes it visible
    // that the word is reset together with its pointer.
    store32(inst + 432, 7);
    store32(inst + 440, 7);
    f_002c9d2c(inst, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, live);
    for (u32 at : {396u, 428u, 432u, 436u, 440u}) EXPECT_EQ(load32(inst + at), 0u);
}

TEST_F(Catalogue, DeletingDestructorsDropTheirCountedReferences) {
    alignas(4) u32 first[8] = {}, second[8] = {};
    first[7] = 3;
    second[7] = 3;
    for (u32 fn : {0x002c2330u, 0x002c7dd0u}) {
        // These destructors also free the object, so it has to come from the heap and cannot be a
        // local array. After the call its address is merely compared, not read.
        const u32 obj = lo32(f_0027e8e8(64, 0, 0, 0, gsp()));
        ASSERT_NE(obj, 0u);
        std::memset(ptr<void>(obj), 0, 64);
        store32(obj + 20, gaddr(first));
        store32(obj + 8, gaddr(second));
        EXPECT_EQ(lo32(call_ind(img(fn), obj, 0, 0, 0, gsp())), obj);
    }
    // Each function drops one reference at +20, 3 to 2 to 1, while the count at +8 goes down just
    // once, from 3 to 2.
    EXPECT_EQ(first[7], 1u) << "both release +20";
    EXPECT_EQ(second[7], 2u) << "only the second releases +8";
    // The echo's deleting form releases its line like the complete one.
    const int live = alloc.live;
    const u32 echo = lo32(f_0027e8e8(256, 0, 0, 0, gsp()));
    // Zeroing leaves every other pointer in the object null, so the line stored next is the one
    // thing the echo owns.
    std::memset(ptr<void>(echo), 0, 256);
    store32(echo + 108, gallocator_aligned(alloc.addr(), 64, 0, 0, 16, 0, gsp()));
    f_002ca028(echo, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, live);
}

}  // namespace

// ---- built-in decoder types ----

extern u32 dt_packet1[7];
// Declared outside the unnamed namespace on purpose: inside it these names would get internal
// linkage and would not refer to the tables defined elsewhere.
extern u32 dt_mp3[7];
extern u32 dt_pcm16_little[7];

namespace {

// Address of the registry that print_registry reads. It must be set before the child process
// starts, because print_registry takes no argument.
u32 g_registry_at_exit = 0;

// Prints the count, then the ids from head to tail, then the tail's id. The registry holds head,
// tail and count in its first three words, and a node holds the next node followed by its id. The
// tail is followed without a check, so the list must not be empty.
void print_registry() {
    const u32 reg = g_registry_at_exit;
    std::printf("count=%u", load32(reg + 8));
    for (u32 node = load32(reg); node != 0; node = load32(node)) std::printf(" %08x", load32(node + 4));
    std::printf(" last=%08x\n", load32(load32(reg + 4) + 4));
    std::fflush(stdout);
}

TEST_F(Catalogue, BuiltInDecodersRegisterOnceInTheirOrderBeforeTheSpeexType) {
    const u32 reg = lo32(f_002c45f4(e, 0, 0, 0, gsp()));
    ASSERT_NE(reg, 0u);
    // A type already registered under one of the ids keeps its place.
    alignas(4) u32 own[7] = {0, 0, 0, 0, 0, kDecoderPcmU8, 0};
    store32(gaddr(own) + 16, 0);
    // Builds a list of one by hand: the same node is head and tail, and the count is 1.
    store32(reg, gaddr(own) + 16);
    store32(reg + 4, gaddr(own) + 16);
    store32(reg + 8, 1);
    g_registry_at_exit = reg;
    const auto r = cvtest::run_in_child([&] {
        f_002c71ec(reg, 0, 0, 0, gsp());
        print_registry();
    });
    // Each type goes to the head: the Speex decoder's type from the stream layer, registered
    // last, leads; the type that was there keeps the tail.
    EXPECT_EQ(r.status, 0) << r.err;
    // Fourteen types join the one already present, which makes 15. The id 55382020 is listed once,
    // at the end, so the built-in type with that id was not added a second time.
    EXPECT_EQ(r.out,
              "count=15 53505858 4d503320 504b5430 504b5431 504b5432 41445043 4633324e 4633324c 46333242 "
              "5331364c 53313642 53382020 5332344c 53323442 55382020 last=55382020\n");
}

TEST_F(Catalogue, BuiltInDecoderInstancesGiveBackEverythingTheyTook) {
    const u32 reg = lo32(f_002c45f4(e, 0, 0, 0, gsp()));
    // Read after the registry has been fetched, so anything allocated for the registry itself is
    // not charged to the decoders.
    const int live = alloc.live;
    struct Row {
        u32* type;
        u32 channels, buffer_frames, blocks;  // blocks: instance, sample buffer, and what it owns
    };
    for (const Row& row :
         {Row{dt_packet1, 3, 576, 2 + 3}, Row{dt_mp3, 2, 1152, 2 + 1}, Row{dt_pcm16_little, 2, 0, 1}}) {
        // The engine is the fifth argument and goes on the stack, hence StackArgs in place of the
        // plain stack pointer.
        const u32 d = lo32(f_002c464c(reg, gaddr(row.type), row.channels, 4, StackArgs(gsp(), {e}).sp));
        ASSERT_NE(d, 0u);
        EXPECT_EQ(alloc.live, live + int(row.blocks));
        EXPECT_EQ(load32(d + 24), load32(gaddr(row.type) + 12)) << "the produce operation";
        EXPECT_EQ(ref<u8>(d + 55), row.buffer_frames ? 1u : 0u);
        if (row.buffer_frames) {
            // The 16-bit word at +44 is an offset from the instance to the sample buffer's
            // description. It is read just for types that have such a buffer.
            const u32 desc = d + load16(d + 44);
            EXPECT_EQ(load16(desc + 14), row.buffer_frames);
        }
        f_002c2508(d, 0, 0, 0, gsp());
        EXPECT_EQ(alloc.live, live);
    }
}

}  // namespace
