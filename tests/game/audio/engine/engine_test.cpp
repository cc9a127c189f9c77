// The audio engine: creation and its rollback, the command batch and its capacity, graph state
// changes in the update, the load check, and commands posted from one thread while another
// runs updates.
#include <atomic>
#include <thread>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Each test gets a fresh engine built over its own CountingAllocator. Tests change state in two
// ways: they post command records, or they write graph fields and push the graph on a pending list
// by hand. Neither takes effect until update(e) runs, so the assertions follow an update, except
// where a handler or check is called directly.
class Engine : public testing::Test {
protected:
    void SetUp() override { e = make_engine(alloc); }
    CountingAllocator alloc;
    u32 e = 0;
};

TEST_F(Engine, CreationSetsTheDocumentedDefaults) {
    ASSERT_NE(e, 0u);
    EXPECT_EQ(g_audio_track_bridge.engine, e);
    EXPECT_EQ(load32(e + kEngAllocator), alloc.addr());
    EXPECT_EQ(load32(e + kEngUpdateCounter), 1u);
    EXPECT_EQ(load32(e + kEngTimingMask), 0xFFFFFFFFu);
    EXPECT_EQ(load32(e + kEngCommandCapacity), 0x1000u);
    EXPECT_EQ(load32(e + kEngineCommandUsed), 0u);
    EXPECT_EQ(load32(e + kEngPluginRegistry), 0u);
    EXPECT_EQ(load32(e + kEngLockPtr), e + kEngLock);
    EXPECT_EQ(load32(e + kEngUpdateLockPtr), e + kEngUpdateLock);
    EXPECT_EQ(load32(e + kEngChannelCapacity), 64u);
    EXPECT_FLOAT_EQ(ref<float>(e + kEngRate), 48000.0f);
    // One block is 256 frames, so at 48000 Hz both durations come to about 5.33 ms.
    EXPECT_FLOAT_EQ(ref<float>(e + kEngBlockDuration), 256.0f / 48000.0f);
    EXPECT_FLOAT_EQ(ref<float>(e + kEngCallbackDuration), 256.0f / 48000.0f);
    for (u32 k = 0; k < 48; k++) EXPECT_EQ(load32(load32(e + kEngServices) + 4 * k), 0u);
    for (u32 k = 339; k <= 345; k++) EXPECT_EQ(ref<u8>(e + k), 1u);
    // The clock answers 0 while the mask covers the category.
    EXPECT_EQ(lo32(f_002b95f4(8, 0, 0, 0, gsp())), 0u);
    // With the mask cleared the same call has to answer a nonzero time, which shows that the mask,
    // not a dead clock, gave the 0 above.
    store32(e + kEngTimingMask, 0);
    EXPECT_NE(lo32(f_002b95f4(8, 0, 0, 0, gsp())), 0u);
}

// Creation makes four allocations that can fail, numbered from 0. Whichever one is refused,
// make_engine must answer 0 and give back the blocks it already took, so the live count returns to
// 0.
TEST(EngineCreation, FailureAtEachAllocationFreesEverything) {
    for (int fail_at = 0; fail_at < 4; fail_at++) {
        CountingAllocator a;
        a.fail_at = fail_at;
        EXPECT_EQ(make_engine(a), 0u) << "failing allocation " << fail_at;
        EXPECT_EQ(a.live, 0) << "failing allocation " << fail_at;
    }
}

TEST_F(Engine, RateSelectionIsIgnoredWhileGraphsAreActive) {
    store16(e + kEngActiveCount, 1);
    // This word is set once, ahead of both calls, which leaves the active count as the only
    // difference between the ignored request and the accepted one.
    ref<float>(bridge_addr() + 60) = 44100.0f;
    f_002dcc4c(e, fbits(44100.0f), 0, 0, gsp());
    EXPECT_FLOAT_EQ(ref<float>(e + kEngRate), 48000.0f);
    store16(e + kEngActiveCount, 0);
    f_002dcc4c(e, fbits(44100.0f), 0, 0, gsp());
    EXPECT_FLOAT_EQ(ref<float>(e + kEngRate), 44100.0f);
}

// A command handler that records its payload word and answers its record size.
std::vector<u32> g_ran;
// A record is the handler address, a payload word here, then in these tests its own size in bytes.
// The update steps to the next record by the size the handler returns, so a wrong answer would
// make it read a handler address from the middle of a record.
uint64_t record_handler(u32 record, u32, u32, u32, u32) {
    g_ran.push_back(load32(record + 4));
    return ret(load32(record + 8));
}

TEST_F(Engine, CommandBatchRunsEveryRecordAndKeepsTheHighWaterMark) {
    g_ran.clear();
    const u32 h = stub_of("test_record_handler", record_handler);
    post(e, {h, 1, 12});
    post(e, {h, 2, 24, 0, 0, 0});
    // Nine words make 36 bytes. With the 12 and 24 byte records before it the batch holds 72
    // bytes, and the differing sizes prove that the step is taken from the handler's answer, not
    // from a fixed record length.
    post(e, {h, 3, 36, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(load32(e + kEngineCommandUsed), 72u);
    update(e);
    EXPECT_EQ(g_ran, (std::vector<u32>{1, 2, 3}));
    EXPECT_EQ(load32(e + kEngineCommandUsed), 0u);
    EXPECT_EQ(load32(e + kEngCommandHighWater), 72u);
    EXPECT_EQ(load32(e + kEngUpdateCounter), 2u);
    post(e, {h, 4, 12});
    update(e);
    update(e);  // an empty batch still counts
    // The later batch of 12 bytes doesn't lower the mark of 72. The counter started at 1 and has
    // seen three updates, which gives 4.
    EXPECT_EQ(load32(e + kEngCommandHighWater), 72u);
    EXPECT_EQ(load32(e + kEngUpdateCounter), 4u);
}

TEST(EngineCommands, AFullBufferRefusesRecordsWithoutWritingPastIt) {
    CountingAllocator a;
    // The second argument shrinks the command buffer to 32 bytes, so two records of 16 fill it
    // exactly and even 4 more bytes are refused. A refusal answers 0 and leaves the used count at
    // 32.
    const u32 e = make_engine(a, 32);
    EXPECT_NE(command_reserve(e, 16), 0u);
    EXPECT_NE(command_reserve(e, 16), 0u);
    EXPECT_EQ(command_reserve(e, 4), 0u);
    EXPECT_EQ(load32(e + kEngineCommandUsed), 32u);
    // Capturing starts after the first refusal, so its message falls outside the capture and the
    // second refusal has to print nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(command_reserve(e, 8), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the refusal is logged only once";
}

// Takes one graph through its states: running, stopped, running again, finishing, finished,
// destroyed. The steps depend on each other, since every stage starts from the state and list
// membership the previous one left.
TEST_F(Engine, UpdateStartsStopsAndFinishesGraphInstances) {
    NodeTypes types;
    const u32 g = make_graph(e, {{types.source.addr(), 1}});
    update(e);
    EXPECT_EQ(load16(e + kEngActiveCount), 1u);
    EXPECT_EQ(load32(load32(e + kEngActive)), g);
    // An active array entry is two words: the graph's address, then its size.
    EXPECT_EQ(load32(load32(e + kEngActive) + 4), load32(g + kGraphSize));
    EXPECT_EQ(load32(e + kEngMostActive), 1u);
    // Stop request: 3 -> 4, on the stopped list, out of the active array.
    ref<u8>(g + kGraphState) = kStopRequested;
    graph_list_push(e, kEngPendingStop, g);
    update(e);
    EXPECT_EQ(ref<u8>(g + kGraphState), kStopped);
    EXPECT_EQ(load32(e + kEngStopped), g + kGraphLink);
    EXPECT_EQ(load16(e + kEngActiveCount), 0u);
    // Start request: 5 -> 0, active again.
    graph_list_unlink(e, kEngStopped, g);
    ref<u8>(g + kGraphState) = kStartRequested;
    graph_list_push(e, kEngPendingStart, g);
    update(e);
    EXPECT_EQ(ref<u8>(g + kGraphState), kRunning);
    EXPECT_EQ(load32(e + kEngPendingStart), 0u);
    EXPECT_EQ(load16(e + kEngActiveCount), 1u);
    // Finishing: stays until the played length reaches the tail.
    ref<u8>(g + kGraphState) = kFinishing;
    // Nothing renders in this test, so the played length is set by hand. At 256 of 512 frames the
    // graph must stay in kFinishing; at 512 it has reached the tail and the next update finishes
    // it with kEndPlayedOut.
    graph_list_push(e, kEngFinishing, g);
    ref<float>(g + kGraphTail) = 512.0f;
    ref<float>(g + kGraphPlayed) = 256.0f;
    update(e);
    EXPECT_EQ(ref<u8>(g + kGraphState), kFinishing);
    EXPECT_FLOAT_EQ(ref<float>(g + kGraphEnd), 512.0f);
    ref<float>(g + kGraphPlayed) = 512.0f;
    update(e);
    EXPECT_EQ(ref<u8>(g + kGraphState), kFinished);
    EXPECT_EQ(load32(g + kGraphEndReason), u32(kEndPlayedOut));
    EXPECT_EQ(load32(e + kEngFinished), g + kGraphLink);
    EXPECT_EQ(load32(e + kEngFinishing), 0u);
    EXPECT_EQ(load16(e + kEngActiveCount), 0u);
    // Destroy command: off the finished list, block freed.
    const int live = alloc.live;
    // The payload is the graph's address. The graph has to be on no list and own no block once the
    // handler has run, hence exactly one live allocation fewer.
    post(e, {img(0x002d1620), g});
    update(e);
    EXPECT_EQ(load32(e + kEngFinished), 0u);
    EXPECT_EQ(alloc.live, live - 1);
}

TEST_F(Engine, AStopRequestForAnInactiveInstanceLeavesItOnNoList) {
    NodeTypes types;
    const u32 g = make_graph(e, {{types.source.addr(), 1}});
    // make_graph leaves its activation as a command in the batch. Zeroing the used count discards
    // it before an update can run it, so the graph exists but never enters the active array.
    store32(e + kEngineCommandUsed, 0);  // never activated
    ref<u8>(g + kGraphState) = kStopRequested;
    graph_list_push(e, kEngPendingStop, g);
    update(e);
    // The request is dropped rather than carried out: the state reads kRunning again instead of
    // kStopped, and the graph is taken off the pending list.
    EXPECT_EQ(ref<u8>(g + kGraphState), kRunning);
    EXPECT_EQ(load32(e + kEngPendingStop), 0u);
    EXPECT_EQ(load32(e + kEngStopped), 0u);
}

TEST_F(Engine, ActiveArrayGrowsBy32AndFailedGrowthEndsTheInstance) {
    NodeTypes types;
    // The 33rd graph is one more than 32 entries can hold, which forces the array to 64. Another
    // 31 graphs below fill it exactly, so the 65th needs a further growth.
    for (int k = 0; k < 33; k++) make_graph(e, {{types.source.addr(), 1}});
    update(e);
    EXPECT_EQ(load16(e + kEngActiveCount), 33u);
    EXPECT_EQ(load16(e + kEngActiveCapacity), 64u);
    for (int k = 0; k < 31; k++) make_graph(e, {{types.source.addr(), 1}});
    update(e);
    const u32 g = make_graph(e, {{types.source.addr(), 1}});
    // Set after make_graph, which allocates as well. The next allocation is then the array growth
    // inside update. Its failure ends only the new instance, and the 64 active ones stay.
    alloc.fail_at = alloc.calls + 0;
    update(e);
    EXPECT_EQ(ref<u8>(g + kGraphState), kFinished);
    EXPECT_EQ(load32(g + kGraphEndReason), u32(kEndActivationFailed));
    EXPECT_EQ(load32(e + kEngFinished), g + kGraphLink);
    EXPECT_EQ(load16(e + kEngActiveCount), 64u);
}

// Dropping goes one instance at a time. g[2] has the lowest priority, 0.1, and its loss brings the
// cost from 32 to 24, still above 16.7. g[1] and g[3] tie at 0.2, and g[3] is the newer, so it
// goes next; the remaining 16 fits and the check stops.
TEST_F(Engine, LoadCheckDropsTheLowestPriorityUntilTheCostFits) {
    NodeTypes types;
    std::vector<u32> g;
    for (int k = 0; k < 4; k++) g.push_back(make_graph(e, {{types.source.addr(), 1}}));
    update(e);
    update(e);
    // Budget = 0.8 * 1 / (48000 * 1e-6) = 16.7; costs 4 x 8 = 32: two must go.
    ref<float>(e + kEngLoadLimit) = 0.8f;
    const float priorities[4] = {0.5f, 0.2f, 0.1f, 0.2f};
    for (int k = 0; k < 4; k++) {
        ref<float>(g[k] + kGraphCost) = 8.0f;
        ref<float>(g[k] + kGraphPriority) = priorities[k];
    }
    // Equal priority: the instance created in the latest cycle goes first.
    store32(g[3] + kGraphCreated, load32(e + kEngUpdateCounter) - 1);
    // Two updates have brought the counter to 3, so g[3] counts as created in cycle 2 and g[1] in
    // cycle 1.
    store32(g[1] + kGraphCreated, load32(e + kEngUpdateCounter) - 2);
    f_002c7f58(0, 0, 0, 0, gsp());
    EXPECT_EQ(ref<u8>(g[2] + kGraphState), kFinished);
    EXPECT_EQ(ref<u8>(g[3] + kGraphState), kFinished);
    EXPECT_EQ(load32(g[2] + kGraphEndReason), u32(kEndDropped));
    EXPECT_EQ(ref<u8>(g[1] + kGraphState), kRunning);
    EXPECT_EQ(ref<u8>(g[0] + kGraphState), kRunning);
    EXPECT_EQ(load16(e + kEngActiveCount), 2u);
    // At or above the active threshold the check only measures.
    ref<float>(e + kEngLoadLimit) = 1.0f;
    // A cost this far beyond any budget would surely cause a drop if the limit were below the
    // threshold.
    ref<float>(g[1] + kGraphCost) = 1.0e6f;
    f_002c7f58(0, 0, 0, 0, gsp());
    EXPECT_EQ(load16(e + kEngActiveCount), 2u);
}

// Parameter commands posted by one thread while another runs updates: every command runs once,
// in posting order.
std::vector<u32> g_values;
// The value arrives as an address, so it has to be loaded before it is recorded.
uint64_t parameter_changed(u32, u32 index, u32 value, u32, u32) {
    EXPECT_EQ(index, 1u);
    g_values.push_back(load32(value));
    return ret(0);
}

TEST_F(Engine, CommandsPostedWhileUpdatingRunOnceInOrder) {
    g_values.clear();
    alignas(16) static u32 inst[32];
    alignas(8) static u32 params[8];
    inst[1] = stub_of("test_parameter_changed", parameter_changed);
    inst[2] = 0;
    inst[kInstParams / 4] = gaddr(params);
    // At 16 bytes a record, a buffer of 0x1000 bytes holds 256 commands. 3000 of them need at
    // least 12 batches, so posting and updating must overlap or alternate many times.
    constexpr u32 kCommands = 3000;
    std::atomic<bool> done{false};
    cvtest::run_bounded({[&] {
                             for (u32 v = 0; v < kCommands;) {
                                 // This call and f_002b9654 bracket the reservation and the
                                 // filling. command_reserve counts the record as used before its
                                 // words are written, so an update in between would run a
                                 // half-written record.
                                 f_002b9678(e, 0, 0, 0, gsp());
                                 const u32 at = command_reserve(e, 16);
                                 if (at) {
                                     // Odd and even values go through different handlers, and both
                                     // must reach parameter_changed in the shared order.
                                     store32(at, img(v % 2 ? 0x002ca1ac : 0x002ca14c));
                                     store32(at + 4, gaddr(inst));
                                     store32(at + 8, 1);
                                     store32(at + 12, v++);
                                 }
                                 f_002b9654(e, 0, 0, 0, gsp());
                                 // On a full buffer v has not advanced, so the same value is tried
                                 // again. The yield comes after the closing call, which gives the
                                 // updating thread a chance to empty the batch.
                                 if (!at) std::this_thread::yield();
                             }
                             done = true;
                         },
                         [&] {
                             while (!done) update(e);
                             // The last commands may be posted after the loop's final update has
                             // taken its batch but before done is read, so one more update
                             // collects them.
                             update(e);
                         }});
    // The size is asserted first because the loop below indexes g_values up to kCommands.
    ASSERT_EQ(g_values.size(), kCommands);
    for (u32 v = 0; v < kCommands; v++) ASSERT_EQ(g_values[v], v);
    EXPECT_EQ(load32(e + kEngineCommandUsed), 0u);
    EXPECT_LE(load32(e + kEngCommandHighWater), 0x1000u);
}

}  // namespace
