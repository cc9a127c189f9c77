// Graphs of test nodes rendered block by block: exact samples through sources, processors and
// buses, source passes assembled from short passes, fan-in and fan-out through ports,
// connections changed between blocks, and the processing order's levels and feedback marks.
#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Graphs are built from test nodes whose output is simple arithmetic, so rendered samples can be
// compared exactly. make_graph, connect and disconnect only queue work: a test calls update(e) to
// apply it, then renders blocks of 256 frames or calls plan(e) to look at the order alone.
class GraphRender : public testing::Test {
protected:
    void SetUp() override { e = make_engine(alloc); }
    u32 inst(u32 g, u32 k) { return graph_node(g, k); }
    u32 port(u32 g, u32 k) { return instance_port(inst(g, k), 0); }
    // The payload is the sending port followed by the receiving port. Swapping them would link the
    // ports the wrong way round.
    void connect(u32 out, u32 in) { post(e, {img(0x002ce388), out, in}); }
    void disconnect(u32 p) { post(e, {img(0x002c59ac), p}); }
    // The node keeps the vector's address and appends to it at each block, so the vector has to
    // outlive the renders and grows until the test clears it.
    void capture_into(u32 g, u32 k, std::vector<float>& v) { store32(inst(g, k) + kCapture, gaddr(&v)); }
    CountingAllocator alloc;
    NodeTypes types;
    Renderer renderer;
    u32 e = 0;
};

// Sample i is (from + i) * gain + plus. ramp(5256, 256, 0.5f), for instance, starts at 2628 and
// rises by 0.5. Values this small are exact in a float, which is why the tests can use plain
// equality.
std::vector<float> ramp(u32 from, u32 n, float gain = 1.0f, float plus = 0.0f) {
    std::vector<float> v;
    for (u32 i = 0; i < n; i++) v.push_back(float(from + i) * gain + plus);
    return v;
}

TEST_F(GraphRender, SourceAndProcessorRenderExactBlocks) {
    std::vector<float> seen;
    const u32 g =
        make_graph(e, {{types.source.addr(), 1}, {types.gain.addr(), 1}, {types.capture.addr(), 1}});
    ref<float>(inst(g, 1) + kGain) = 2.0f;
    capture_into(g, 2, seen);
    update(e);
    renderer.render(e);
    renderer.render(e);
    // The source carries on where the last block ended: two blocks give 0 to 511, doubled by the
    // gain node to 0, 2, up to 1022.
    EXPECT_EQ(seen, ramp(0, 512, 2.0f));
    EXPECT_EQ(ref<u8>(g + kGraphPositionMark), 3u);
}

TEST_F(GraphRender, ShortSourcePassesAreAssembledIntoOneBlock) {
    std::vector<float> seen;
    const u32 g = make_graph(e, {{types.source.addr(), 2}, {types.capture.addr(), 2}});
    // A pass yields at most 100 frames, so a 256 frame block takes three passes, each written
    // behind the one before it in both channels.
    store32(inst(g, 0) + kPerPass, 100);
    capture_into(g, 1, seen);
    update(e);
    renderer.render(e);
    // The capture holds the whole first channel, then the whole second one, which the source
    // offsets by 1000. A pass placed at the wrong offset in either channel would break one of the
    // ramps.
    std::vector<float> expected = ramp(0, 256);
    const auto right = ramp(1000, 256);
    expected.insert(expected.end(), right.begin(), right.end());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(load32(inst(g, 0) + kCounter), 256u) << "passes of 100, 100 and 56 frames";
}

TEST_F(GraphRender, ADrySourceCountsSilentBlocksUntilTheTailHasPlayed) {
    std::vector<float> seen;
    const u32 g = make_graph(e, {{types.source.addr(), 1}, {types.capture.addr(), 1}});
    // 300 frames cover one full block and 44 frames of the second. The tail of 512 is two blocks
    // long.
    store32(inst(g, 0) + kRemaining, 300);
    ref<float>(g + kGraphTail) = 512.0f;
    capture_into(g, 1, seen);
    update(e);
    renderer.render(e);  // 256 frames
    renderer.render(e);  // 44 frames, then the source runs dry: the rest of the block is zeroed
    std::vector<float> expected = ramp(0, 300);
    // The 212 frames after the end must be zeros, not what an earlier pass left in the buffer.
    expected.resize(512, 0.0f);
    EXPECT_EQ(seen, expected);
    EXPECT_FLOAT_EQ(ref<float>(g + kGraphPlayed), 0.0f) << "a block with sound restarts the count";
    renderer.render(e);  // silent: the source pass and the silent capture each count a block
    // Two counts of 256 in a single render reach the tail of 512, so the very next render finds
    // the graph played out.
    EXPECT_FLOAT_EQ(ref<float>(g + kGraphPlayed), 512.0f);
    EXPECT_EQ(lo32(renderer.render(e)), 0u) << "played out: the block ends at the source";
    EXPECT_EQ(ref<u8>(g + kGraphPositionMark), 0u);
}

TEST_F(GraphRender, BusesMixFanInAndFanOutAndFollowConnectionChanges) {
    std::vector<float> seen1, seen2;
    const u32 a = make_graph(e, {{types.source.addr(), 1}, {types.send.addr(), 1}, {types.send.addr(), 1}});
    const u32 b = make_graph(e, {{types.source.addr(), 1}, {types.gain.addr(), 1}, {types.send.addr(), 1}});
    const u32 bus1 = make_graph(e, {{types.bus.addr(), 1}, {types.capture.addr(), 1}});
    const u32 bus2 = make_graph(e, {{types.sub_bus.addr(), 1}, {types.capture.addr(), 1}});
    // Starting b's counter at 5000 and halving it keeps the two voices apart in a mix: a wrong sum
    // shows which voice is missing or doubled.
    store32(inst(b, 0) + kCounter, 5000);
    ref<float>(inst(b, 1) + kGain) = 0.5f;
    capture_into(bus1, 1, seen1);
    capture_into(bus2, 1, seen2);
    connect(port(a, 1), port(bus1, 0));
    connect(port(a, 2), port(bus2, 0));
    connect(port(b, 2), port(bus1, 0));
    update(e);
    EXPECT_EQ(load32(port(bus1, 0) + kPortList), port(b, 2)) << "the newest connection heads the list";
    renderer.render(e);
    std::vector<float> sum;
    // Frame 0 on bus1 is 0 + 5000 * 0.5 = 2500, while bus2 hears a alone.
    for (u32 i = 0; i < 256; i++) sum.push_back(float(i) + float(5000 + i) * 0.5f);
    EXPECT_EQ(seen1, sum);
    EXPECT_EQ(seen2, ramp(0, 256));
    // Voice a leaves bus1 between blocks: bus1 hears only b, bus2 still hears a.
    seen1.clear();
    // The captures append, so both vectors are emptied for the next comparison to see one block
    // only.
    seen2.clear();
    disconnect(port(a, 1));
    update(e);
    renderer.render(e);
    // Both sources went on by one block, so b continues at 5256 and a at 256. Cutting one of a's
    // sends must not disturb the other.
    EXPECT_EQ(seen1, ramp(5256, 256, 0.5f));
    EXPECT_EQ(seen2, ramp(256, 256));
    // Moving b's send to bus2: bus1 falls silent, bus2 mixes both.
    seen1.clear();
    seen2.clear();
    // No disconnect is posted: an output port feeds one input at a time, so connecting it
    // elsewhere also takes it off bus1's list.
    connect(port(b, 2), port(bus2, 0));
    update(e);
    EXPECT_EQ(load32(port(bus1, 0) + kPortList), 0u);
    EXPECT_EQ(load32(port(bus2, 0) + kPortList), port(b, 2));
    renderer.render(e);
    // A bus without connections still renders, and must deliver zeros instead of its previous mix.
    EXPECT_EQ(seen1, std::vector<float>(256, 0.0f));
    std::vector<float> both;
    for (u32 i = 0; i < 256; i++) both.push_back(float(512 + i) + float(5512 + i) * 0.5f);
    EXPECT_EQ(seen2, both);
}

TEST_F(GraphRender, ConnectingTwiceKeepsOneEntryAndLeavesTheOrderFlag) {
    const u32 a = make_graph(e, {{types.source.addr(), 1}, {types.send.addr(), 1}});
    const u32 bus = make_graph(e, {{types.bus.addr(), 1}});
    connect(port(a, 1), port(bus, 0));
    update(e);
    // The first connection may have set the flag, so it is cleared by hand. Anything found in it
    // later comes from the repeated connection.
    store16(e + kEngOrderChanged, 0);
    connect(port(a, 1), port(bus, 0));
    update(e);
    EXPECT_EQ(load32(port(bus, 0) + kPortList), port(a, 1));
    // The same field is the list head in an input port and the next link in an output port. A
    // second insertion would have linked the port to itself and made the list endless.
    EXPECT_EQ(load32(port(a, 1) + kPortList), 0u);
    EXPECT_EQ(load16(e + kEngOrderChanged), 0u);
}

// A level is the distance from the end of the chain: master 0, sub 1, voice 2. The active array is
// sorted deepest first, so a graph renders before the one it feeds. The graphs are created in the
// order voice, master, sub, so the expected array can't come from creation order.
TEST_F(GraphRender, ChainLevelsPutSourcesFirst) {
    const u32 voice = make_graph(e, {{types.source.addr(), 1}, {types.send.addr(), 1}});
    const u32 master = make_graph(e, {{types.bus.addr(), 1}});
    const u32 sub = make_graph(e, {{types.sub_bus.addr(), 1}, {types.send.addr(), 1}});
    connect(port(voice, 1), port(sub, 0));
    connect(port(sub, 1), port(master, 0));
    update(e);
    plan(e);
    EXPECT_EQ(load16(master + kGraphLevel), 0u);
    EXPECT_EQ(load16(sub + kGraphLevel), 1u);
    EXPECT_EQ(load16(voice + kGraphLevel), 2u);
    EXPECT_EQ(load16(e + kEngDeepestLevel), 2u);
    const u32 array = load32(e + kEngActive);
    EXPECT_EQ(load32(array), voice);
    // Entries are 8 bytes apart, so the second graph is at 8 and the third at 16.
    EXPECT_EQ(load32(array + 8), sub);
    EXPECT_EQ(load32(array + 16), master);
}

TEST_F(GraphRender, AFeedbackConnectionIsMarkedAndSkipped) {
    // voice -> master -> voice: no start graph, so the root-type master starts the order.
    const u32 voice = make_graph(e, {{types.sub_bus.addr(), 1}, {types.send.addr(), 1}});
    const u32 master = make_graph(e, {{types.bus.addr(), 1}, {types.send.addr(), 1}});
    connect(port(voice, 1), port(master, 0));
    connect(port(master, 1), port(voice, 0));
    update(e);
    testing::internal::CaptureStderr();
    plan(e);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(load32(e + kEngStartChain), master);
    EXPECT_EQ(ref<u8>(master + kGraphRoot), 1u);
    // The walk goes from master to its input, voice, and there meets master again. That closing
    // connection, master to voice, is the one marked; the connection from voice to master stays
    // ordinary, so voice gets stage 0 and master stage 1.
    EXPECT_EQ(ref<u8>(port(master, 1) + kPortFeedback), 1u);
    EXPECT_EQ(ref<u8>(port(voice, 1) + kPortFeedback), 0u);
    EXPECT_EQ(load32(voice + kGraphStage), 0u);
    EXPECT_EQ(load32(master + kGraphStage), 1u);
}

// Both graphs begin with a sub_bus, so unlike in the loop above there is neither a source nor a
// root-type graph to start from. The start chain stays empty and the walk reaches neither of them.
TEST_F(GraphRender, TwoGraphsFeedingOnlyEachOtherStayUnvisited) {
    const u32 a = make_graph(e, {{types.sub_bus.addr(), 1}, {types.send.addr(), 1}});
    const u32 b = make_graph(e, {{types.sub_bus.addr(), 1}, {types.send.addr(), 1}});
    connect(port(a, 1), port(b, 0));
    connect(port(b, 1), port(a, 0));
    update(e);
    plan(e);
    EXPECT_EQ(load32(e + kEngStartChain), 0u);
    EXPECT_EQ(load16(a + kGraphLevel), kLevelUnvisited);
    EXPECT_EQ(load16(b + kGraphLevel), kLevelUnvisited);
}

TEST_F(GraphRender, DestroyingAGraphDisconnectsItAndFreesItsBuffers) {
    const u32 a = make_graph(e, {{types.source.addr(), 1}, {types.send.addr(), 1}});
    const u32 bus = make_graph(e, {{types.bus.addr(), 1}});
    connect(port(a, 1), port(bus, 0));
    update(e);
    const int live = alloc.live;
    post(e, {img(0x002d1620), bus});
    update(e);
    // The surviving sender must forget both the destroyed input and its freed buffer, or its next
    // render would write into released memory.
    EXPECT_EQ(load32(port(a, 1) + kPortInput), 0u);
    EXPECT_EQ(load32(port(a, 1) + kPortBuffer), 0u);
    EXPECT_EQ(alloc.live, live - 2) << "the graph block and the bus's connection buffer";
    EXPECT_EQ(load16(e + kEngActiveCount), 1u);
    // This command takes the engine rather than a graph and destroys what is left. Only a remains,
    // so one more block is freed, three in all since live was read.
    post(e, {img(0x002d18f0), e});
    update(e);
    EXPECT_EQ(load16(e + kEngActiveCount), 0u);
    EXPECT_EQ(alloc.live, live - 3);
}

}  // namespace
