// Node pool growth and release and delay-line set-up, over an allocator double installed as the
// current engine's.
#include "../audio_test_util.h"
#include "game/audio/output/audio_track_bridge.h"

using namespace audiotest;

namespace {

// The code under test finds its allocator through the global bridge: it reads the current engine's
// address there and takes word 7 of that engine. A zeroed block of 64 words is therefore enough of
// an engine.
class NodePool : public testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        engine_.assign(64, 0);
        engine_[7] = alloc_.addr();
        g_audio_track_bridge.engine = gaddr(engine_.data());
    }
    // The bridge must not keep pointing at engine_, which is destroyed with the fixture.
    void TearDown() override { g_audio_track_bridge.engine = 0; }
    RecordingAllocator alloc_;
    std::vector<u32> engine_;
};

TEST_F(NodePool, GrowthDoublesAndChainsTheFreeList) {
    u32 pool[8] = {};
    // Preset so that the release at the end can be seen to clear these two words.
    pool[4] = 0x1234, pool[6] = 0x5678;
    EXPECT_EQ(lo32(f_002abd24(gaddr(pool), 4, 0, 0, sp())), 0u);
    ASSERT_EQ(alloc_.allocations.size(), 1u);
    // A block is an 8 byte header, the next block and the node count, followed by nodes of 16
    // bytes: 4 * 16 + 8 = 72. The second call also passes 4 but gets 8 nodes, so 136 bytes and 12
    // nodes in total.
    EXPECT_EQ(alloc_.allocations[0].size, 72u);
    EXPECT_EQ(alloc_.allocations[0].align, 16u);
    const u32 b1 = pool[0];
    EXPECT_EQ(pool[1], b1);
    EXPECT_EQ(pool[2], 1u);
    EXPECT_EQ(pool[7], 4u);
    EXPECT_EQ(lo32(f_002abd24(gaddr(pool), 4, 0, 0, sp())), 0u);
    EXPECT_EQ(alloc_.allocations[1].size, 16u * 8 + 8);
    const u32 b2 = pool[1];
    EXPECT_EQ(pool[0], b1);
    EXPECT_EQ(load32(b1), b2);
    EXPECT_EQ(load32(b2), 0u);
    EXPECT_EQ(load32(b2 + 4), 8u);
    EXPECT_EQ(pool[2], 2u);
    EXPECT_EQ(pool[7], 12u);
    // The free list runs from the last node of the newest block backwards through both blocks.
    std::vector<u32> expected;
    for (int j = 7; j >= 0; j--) expected.push_back(b2 + 8 + 16 * j);
    for (int j = 3; j >= 0; j--) expected.push_back(b1 + 8 + 16 * j);
    std::vector<u32> walk;
    u32 prev = 0;
    // The cap of 20 steps is above the 12 nodes expected, so a list that loops fails the
    // comparison instead of hanging the test.
    for (u32 node = pool[3]; node && walk.size() < 20; node = load32(node)) {
        EXPECT_EQ(load32(node + 4), prev);
        EXPECT_EQ(load32(node + 8), 0u);
        walk.push_back(node);
        prev = node;
    }
    EXPECT_EQ(walk, expected);

    alloc_.fail = true;
    u32 before[8];
    std::memcpy(before, pool, sizeof pool);
    // Growth answers 0 for success and 1 for failure, the reverse of the delay-line set-up below.
    // A failed growth must leave all eight words as they were.
    EXPECT_EQ(lo32(f_002abd24(gaddr(pool), 4, 0, 0, sp())), 1u);
    EXPECT_EQ(std::memcmp(before, pool, sizeof pool), 0);

    EXPECT_EQ(lo32(f_002abe18(gaddr(pool), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(alloc_.frees, (std::vector<u32>{b1, b2}));
    // Word 5 is the only one compared with its own current value; the release has to zero the
    // other seven.
    const u32 cleared[8] = {0, 0, 0, 0, 0, pool[5], 0, 0};
    EXPECT_EQ(std::memcmp(cleared, pool, sizeof pool), 0);
}

TEST_F(NodePool, DelayLineSetUp) {
    // Capacity is the larger of the minimum and length + 255: 100 gives 355, a minimum of 1000
    // wins over 355, and -255 gives 0.
    const struct {
        u32 channels;
        s32 minimum, length;
        u32 capacity, stride;
    } table[] = {{2, 0, 100, 355, 512},
                 {1, 1000, 100, 1000, 1024 + 128},
                 {3, 0, 0, 255, 256},
                 {1, -300, -255, 0, u32(32 - 256)}};
    for (const auto& row : table) {
        alloc_.allocations.clear();
        // The fill pattern shows which words are written; d[1] must keep it.
        std::vector<u32> d(14, 0xEEEEEEEE);
        EXPECT_EQ(lo32(f_002ac72c(gaddr(d.data()), row.channels, u32(row.minimum), u32(row.length), sp())),
                  1u);
        EXPECT_EQ(d[3], row.capacity);
        EXPECT_EQ(d[4], u32(row.length));
        EXPECT_EQ(d[5], row.stride);
        EXPECT_EQ(d[8], row.stride);
        EXPECT_EQ(d[6], 0u);
        EXPECT_EQ(d[12], row.channels);
        EXPECT_EQ(d[13], 0u);
        EXPECT_EQ(d[1], 0xEEEEEEEEu);
        // A zero capacity still counts as success, with no allocation and a null buffer.
        if (row.capacity) {
            ASSERT_EQ(alloc_.allocations.size(), 1u);
            EXPECT_EQ(alloc_.allocations[0].size, row.stride * row.channels * 4);
            EXPECT_EQ(alloc_.allocations[0].align, 128u);
            EXPECT_NE(d[0], 0u);
            // The set-up leaves the buffer with its caller, so each row frees its own.
            std::free(ptr<void>(d[0]));
        } else {
            EXPECT_TRUE(alloc_.allocations.empty());
            EXPECT_EQ(d[0], 0u);
        }
    }
    alloc_.fail = true;
    std::vector<u32> d(14, 0xEEEEEEEE);
    EXPECT_EQ(lo32(f_002ac72c(gaddr(d.data()), 2, 0, 100, sp())), 0u);
    EXPECT_EQ(d, std::vector<u32>(14, 0xEEEEEEEE));
}

}  // namespace
