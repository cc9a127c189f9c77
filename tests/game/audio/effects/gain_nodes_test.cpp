// Gain nodes: ramps over the first 64 frames, holds after them, applies at once on a voice's
// first block, and picks each channel's gain by layout.
#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Input channel c holds the constant c + 1 in every frame, so an output divided by that constant
// is the gain applied. The instance lives beside the buffers and keeps its state between blocks.
struct GainBlock {
    alignas(128) float planes[2][8 * 256] = {};
    ChannelRecord records[2] = {};
    std::vector<uint8_t> ctx = std::vector<uint8_t>(31000);
    alignas(16) uint8_t inst[256] = {};
    GainBlock(u32 channels) {
        ref<u8>(i() + kInstChannels) = u8(channels);
        reset();
    }
    // Restores the records, context pointers and input samples but leaves inst alone, so the next
    // block starts from the gain the last one left.
    void reset() {
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 8, {}};
        store32(c() + kCtxInput, gaddr(&records[0]));
        store32(c() + kCtxOutput, gaddr(&records[1]));
        for (u32 k = 0; k < 8 * 256; k++) planes[0][k] = float(1 + k / 256);
    }
    u32 i() { return gaddr(inst); }
    u32 c() { return gaddr(ctx.data()); }
    // Follows the context's input pointer after the call, so it reads whichever record the node
    // left there.
    float out(u32 ch, u32 frame) { return ref<float>(channel_of(load32(c() + kCtxInput), ch) + 4 * frame); }
};

TEST(GainNodes, UniformGainRampsThenHolds) {
    ensure_environment();
    GainBlock b(2);
    ref<float>(b.i() + 56) = 1.0f;
    f_002bc02c(b.i(), b.c(), 1, 0, sp());  // first block: no ramp
    EXPECT_EQ(b.out(0, 0), 1.0f);
    EXPECT_EQ(b.out(1, 255), 2.0f);
    b.reset();
    ref<float>(b.i() + 56) = 3.0f;
    f_002bc02c(b.i(), b.c(), 0, 0, sp());
    const float step = (3.0f - 1.0f) * (1.0f / 64.0f);
    float g = 1.0f;
    // The step is added after each frame: g is 1.0 at frame 0, 2.96875 at frame 63 and 3.0 from
    // frame 64. A step of 1/32 is exact in binary, so exact comparison holds.
    for (u32 f = 0; f < 64; f++) {
        EXPECT_EQ(b.out(1, f), 2.0f * g) << f;
        g += step;
    }
    EXPECT_EQ(b.out(1, 64), 2.0f * g);
    EXPECT_EQ(b.out(1, 255), 2.0f * g);
    EXPECT_EQ(ref<float>(b.i() + 64), 3.0f);
}

TEST(GainNodes, SpreadFeedsInputZeroToEveryOutput) {
    ensure_environment();
    GainBlock b(8);
    ref<u8>(b.i() + 152) = 3;
    for (u32 k = 0; k < 8; k++) ref<float>(b.i() + 56 + 8 * k) = float(k + 1);
    f_002bc148(b.i(), b.c(), 1, 0, sp());
    // Input 0 is 1.0, so output 7 reads 8; with its own input it would read 64.
    for (u32 k = 0; k < 8; k++) EXPECT_EQ(b.out(k, 100), float(k + 1)) << k;
}

TEST(GainNodes, LayoutGainsPickParametersByChannelCount) {
    ensure_environment();
    GainBlock b(2);
    for (u32 k = 0; k < 8; k++) ref<float>(b.i() + 56 + 8 * k) = float(10 * (k + 1));
    f_002c0fb8(b.i(), b.c(), 1, 0, sp());
    EXPECT_EQ(b.out(0, 5), 10.0f);
    EXPECT_EQ(b.out(1, 5), 2.0f * 30.0f) << "two channels use parameters 0 and 2";
    GainBlock three(3);
    for (u32 k = 0; k < 8; k++) ref<float>(three.i() + 56 + 8 * k) = float(10 * (k + 1));
    f_002c0fb8(three.i(), three.c(), 1, 0, sp());
    // Parameter 0 gives 10, 20 and 30; one parameter per channel would give 10, 40 and 90.
    for (u32 k = 0; k < 3; k++) EXPECT_EQ(three.out(k, 5), float(k + 1) * 10.0f) << "parameter 0 for all";
}

}  // namespace
