// Delay line allocation of the modulated delay processors: whole blocks, zeroed storage, the
// variants' needs and the tail share reported to the graph.
#include "../engine_test_util.h"

using namespace enginetest;

namespace {

TEST(ModulatedDelayLine, AllocatesWholeBlocksAndReportsTheTail) {
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    alignas(16) static uint8_t inst[1024];
    alignas(16) static uint8_t graph[128];
    std::memset(inst, 0, sizeof inst);
    std::memset(graph, 0, sizeof graph);
    const u32 i = gaddr(inst);
    store32(i + kInstEngine, e);
    store32(i + kInstGraph, gaddr(graph));
    store32(i + 80 + 256, 2);  // variant B: two channels
    ref<float>(i + 412) = 48000.0f;
    ref<float>(i + 416) = 0.01f;   // base delay: 480 frames
    ref<float>(i + 420) = 0.002f;  // depth: 96 frames
    ref<float>(gaddr(graph) + kGraphTail) = 100.0f;
    f_002b482c(i, 0, 0, 0, sp());
    EXPECT_EQ(load32(i + 428), 480u + 2 * 96 + 1);
    EXPECT_EQ(load32(i + 432), 768u) << "673 frames rounded up to whole blocks";
    EXPECT_EQ(load32(i + 80 + 248), 768u * 2 * 4);
    const float* line = ptr<float>(load32(i + 80 + 224));
    for (u32 k = 0; k < 768 * 2; k++) ASSERT_EQ(line[k], 0.0f);
    EXPECT_FLOAT_EQ(ref<float>(gaddr(graph) + kGraphTail), 868.0f);
    EXPECT_EQ(load32(i + 348), 1u);
    // While running (run-state 1) nothing is reallocated.
    ref<float>(i + 416) = 1.0f;
    f_002b482c(i, 0, 0, 0, sp());
    EXPECT_EQ(load32(i + 432), 768u);
    // A failed allocation answers 0 frames, and the old storage is gone.
    const int live = alloc.live;
    alloc.fail_at = alloc.calls;
    EXPECT_EQ(lo32(f_002b46c0(i + 80, 100, e, 0, sp())), 0u);
    EXPECT_EQ(load32(i + 80 + 224), 0u);
    EXPECT_EQ(alloc.live, live - 1);
}

}  // namespace
