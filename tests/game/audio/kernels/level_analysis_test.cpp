// The level meter's block analysis: peaks and held maxima, the moving average of the mean square
// over the window and its reset at the window's end, the window's remembered peak standing in for
// a block whose peak is not a number, and the limits of the node's channel arrays and rings.
#include <cmath>
#include <cstring>
#include <vector>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

constexpr u32 kRingsAt = 400;

// A meter node of `channels` channels with rings for a window of `window` blocks.
struct Node {
    std::vector<u8> bytes = std::vector<u8>(4096, 0);
    u32 addr() { return gaddr(bytes.data()); }
    Node(u8 channels, u32 window) {
        bytes[kInstChannels] = channels;
        store32(addr() + 380, window);
        store16(addr() + 388, kRingsAt);
        store16(addr() + 390, u16(kRingsAt + 4 * 8 * window));
    }
    float& at(u32 offset) { return ref<float>(addr() + offset); }
    float average(u32 c) { return at(280 + 4 * c); }
    float accumulator(u32 c) { return at(248 + 4 * c); }
    float peak(u32 c) { return at(312 + 4 * c); }
    float held(u32 c) { return at(344 + 4 * c); }
    u32 position() { return load16(addr() + 392); }
};

// A block of 256 frames per channel; channel c starts c x 256 floats in.
struct Block {
    std::vector<float> samples = std::vector<float>(16 * 256, 0.0f);
    ChannelRecord record{};
    Block() {
        record.data = gaddr(samples.data());
        record.stride = 256;
    }
    void fill(u32 c, float v) {
        for (u32 i = 0; i < 256; i++) samples[c * 256 + i] = v;
    }
    u32 addr() { return gaddr(&record); }
};

void analyse(Node& n, Block& b) { f_002b20ac(n.addr(), b.addr(), 0, 0, gsp()); }

class LevelAnalysis : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(LevelAnalysis, PeaksSetTheCurrentPeakAndRaiseTheHeldMaximumOnly) {
    Node n(2, 4);
    Block loud;
    loud.fill(0, 0.25f);
    loud.samples[37] = -1.0f;  // lane 1 of its group
    loud.fill(1, -0.5f);
    analyse(n, loud);
    EXPECT_EQ(n.peak(0), 1.0f);
    EXPECT_EQ(n.held(0), 1.0f);
    EXPECT_EQ(n.peak(1), 0.5f);
    Block quiet;
    quiet.fill(0, 0.125f);
    analyse(n, quiet);
    EXPECT_EQ(n.peak(0), 0.125f);
    EXPECT_EQ(n.held(0), 1.0f) << "a quieter block does not lower it";
    EXPECT_EQ(n.peak(1), 0.0f) << "silence";
    EXPECT_EQ(n.held(1), 0.5f);
}

// With N = 1 every analysis ends a window: the average is the block's mean square.
TEST_F(LevelAnalysis, AWindowOfOneBlockAveragesEachBlock) {
    Node n(1, 1);
    for (float v : {0.5f, 0.25f, 0.0f, 1.0f}) {
        Block b;
        b.fill(0, v);
        analyse(n, b);
        EXPECT_FLOAT_EQ(n.average(0), v * v) << v;
        EXPECT_EQ(n.accumulator(0), 0.0f);
        EXPECT_EQ(n.position(), 0u);
    }
}

// Within a window the average moves by each block's share minus the share it replaces; at the
// window's end it becomes the window's sum and the sum starts again.
TEST_F(LevelAnalysis, TheMovingAverageFollowsTheRingAndResetsAtTheWindowsEnd) {
    Node n(1, 3);
    const float levels[] = {0.5f, 1.0f, 0.25f, 0.75f};
    float expected_average = 0.0f, sum = 0.0f;
    float ring[3] = {0, 0, 0};
    for (u32 k = 0; k < 4; k++) {
        Block b;
        b.fill(0, levels[k]);
        analyse(n, b);
        const float h = levels[k] * levels[k] / 3.0f;
        const float next = expected_average + h - ring[k % 3];
        expected_average = next < 0.0f ? 0.0f : next;
        sum += h;
        ring[k % 3] = h;
        if (k % 3 == 2) expected_average = sum, sum = 0.0f;
        EXPECT_FLOAT_EQ(n.average(0), expected_average) << k;
        EXPECT_FLOAT_EQ(n.accumulator(0), sum) << k;
        EXPECT_EQ(n.position(), (k + 1) % 3) << k;
    }
}

TEST_F(LevelAnalysis, ABlockWithoutAUsablePeakShowsTheWindowsLargestRememberedOne) {
    Node n(1, 3);
    for (float v : {0.3f, 0.6f}) {
        Block b;
        b.fill(0, v);
        analyse(n, b);
    }
    Block broken;
    broken.samples[5] = NAN;
    analyse(n, broken);
    EXPECT_FLOAT_EQ(n.peak(0), 0.6f);
    EXPECT_FLOAT_EQ(n.held(0), 0.6f) << "the held maximum is left alone";
    EXPECT_TRUE(std::isnan(ref<float>(n.addr() + 400 + 3 * 4 * 8 + 4 * 2))) << "its slot remembers it";
}

// Channels past the eighth and rings too small for the window are never written.
TEST_F(LevelAnalysis, NothingIsWrittenPastTheNodesArraysOrRings) {
    Node many(12, 2);
    const float window_seconds = 0.3f;
    many.at(376) = window_seconds;
    Block b;
    for (u32 c = 0; c < 12; c++) b.fill(c, 0.5f);
    analyse(many, b);
    EXPECT_EQ(many.peak(7), 0.5f);
    EXPECT_EQ(many.at(376), window_seconds) << "the field after the held maxima";

    Node cramped(2, 4);
    store16(cramped.addr() + 390, u16(kRingsAt + 4 * 4));  // room for one channel's window only
    const std::vector<u8> before = cramped.bytes;
    analyse(cramped, b);
    EXPECT_EQ(cramped.bytes, before);
}

}  // namespace
