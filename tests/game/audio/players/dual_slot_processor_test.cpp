// Dual-slot sample processor: an idle processor writes silence, other states pass the input
// through, and a stop command for one slot drops that slot's sample references while the other
// plays on.
#include "../engine_test_util.h"

using namespace enginetest;

namespace {

struct Processor {
    alignas(16) uint8_t node[600] = {};
    alignas(128) float planes[2][2 * 256] = {};
    ChannelRecord records[2] = {};
    std::vector<uint8_t> ctx = std::vector<uint8_t>(31000);
    Processor() {
        ref<u8>(n() + kInstChannels) = 2;
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 2, {}};
        store32(c() + kCtxInput, gaddr(&records[0]));
        store32(c() + kCtxOutput, gaddr(&records[1]));
        for (float& s : planes[0]) s = 0.5f;
    }
    u32 n() { return gaddr(node); }
    u32 c() { return gaddr(ctx.data()); }
};

TEST(DualSlotProcessor, IdleWritesSilenceAndOtherStatesPassThrough) {
    ensure_environment();
    Processor p;
    const u32 in = load32(p.c() + kCtxInput);
    EXPECT_EQ(lo32(f_002e721c(p.n(), p.c(), 0, 0, sp())), 1u);
    for (float s : p.planes[0]) EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(load32(p.c() + kCtxInput), in);  // not swapped

    Processor q;
    store32(q.n() + 536, 7);
    EXPECT_EQ(lo32(f_002e721c(q.n(), q.c(), 0, 0, sp())), 1u);
    for (float s : q.planes[0]) EXPECT_EQ(s, 0.5f);
    EXPECT_EQ(load32(q.c() + kCtxInput), gaddr(&q.records[0]));
}

TEST(DualSlotProcessor, StoppingOneSlotDropsItsSampleReferences) {
    ensure_environment();
    Processor p;
    alignas(8) uint8_t sample_a[64] = {}, sample_b[64] = {};
    store32(gaddr(sample_a) + 28, 2);
    store32(gaddr(sample_b) + 28, 1);
    // Slot A plays sample_a (current) with sample_b pending; slot B plays.
    store32(p.n() + 56, 3);
    store32(p.n() + 60, 3);
    store32(p.n() + 92 + 4, gaddr(sample_a));
    store32(p.n() + 92 + 0, 0x1000);
    store32(p.n() + 92 + 12, 64);
    store16(p.n() + 92 + 10, 1);
    store32(p.n() + 196 + 4, gaddr(sample_b));
    u32 cmd[4] = {0, p.n(), 0, 0};
    EXPECT_EQ(lo32(f_002eab70(gaddr(cmd), 0, 0, 0, sp())), 16u);
    EXPECT_EQ(load32(p.n() + 56), 2u);
    EXPECT_EQ(load32(p.n() + 60), 3u);
    EXPECT_EQ(load32(gaddr(sample_a) + 28), 1u);
    EXPECT_EQ(load32(gaddr(sample_b) + 28), 0u);
    for (u32 d : {92u, 196u}) {
        EXPECT_EQ(load32(p.n() + d + 4), 0u);
        EXPECT_EQ(load32(p.n() + d), 0u);
        EXPECT_EQ(load16(p.n() + d + 8), 255);
        EXPECT_EQ(load16(p.n() + d + 10), 0);
        EXPECT_EQ(load32(p.n() + d + 12), 0u);
    }
    // Slot B's descriptors are untouched.
    store32(p.n() + 144 + 4, gaddr(sample_b));
    store32(gaddr(sample_b) + 28, 1);
    f_002eab70(gaddr(cmd), 0, 0, 0, sp());  // slot A already stopping: nothing new to drop
    EXPECT_EQ(load32(gaddr(sample_b) + 28), 1u);
    EXPECT_EQ(load32(p.n() + 144 + 4), gaddr(sample_b));
}

}  // namespace
