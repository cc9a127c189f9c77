// Block operations on the render context's records: a delay of whole blocks, the mono collector
// with its sampled level, and the capture packing with its saturation.
#include <cmath>

#include "../audio_test_util.h"

using namespace audiotest;

namespace {

class BlockOps : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

struct Record {
    u32 engine, buffer, word8;
    u16 word12, stride;
    u32 capacity;
};

// A render context with two records of `channels` x 256 floats and a scratch area.
struct Context {
    std::vector<u8> raw = std::vector<u8>(30900, 0);
    std::vector<float> planes[2];
    std::vector<u8> scratch = std::vector<u8>(8192, 0);
    Record records[2] = {};
    u32 addr;
    explicit Context(u32 channels) {
        addr = gaddr(raw.data());
        for (u32 r = 0; r < 2; r++) {
            planes[r].assign(256 * channels, 0.0f);
            records[r].buffer = gaddr(planes[r].data());
            records[r].stride = 256;
            store32(addr + 30860 + 4 * r, gaddr(&records[r]));
        }
        store32(addr + 64, gaddr(scratch.data()));
    }
    float* input(u32 c) { return ptr<float>(ref<Record>(load32(addr + 30860)).buffer) + 256 * c; }
};

TEST_F(BlockOps, DelayOfOneSlotOutputsThePreviousBlock) {
    Context ctx(2);
    std::vector<u8> inst(700, 0);
    std::vector<float> storage(2 * 256, 0.0f);
    inst[49] = 2;
    store32(gaddr(inst.data()) + 424, gaddr(storage.data()));
    store32(gaddr(inst.data()) + 532, 1);
    for (u32 block = 0; block < 3; block++) {
        for (u32 c = 0; c < 2; c++)
            for (u32 i = 0; i < 256; i++) ctx.input(c)[i] = float(100 * block + 10 * c) + i * 0.001f;
        f_002b67b4(gaddr(inst.data()), ctx.addr, 0, 0, sp());
        // The records were swapped: the delayed block is now the input.
        for (u32 c = 0; c < 2; c++)
            EXPECT_EQ(ctx.input(c)[5], block ? float(100 * (block - 1) + 10 * c) + 5 * 0.001f : 0.0f);
    }
}

TEST_F(BlockOps, MonoCollectorSumsAndSamplesTheLevel) {
    Context ctx(2);
    std::vector<u8> inst(700, 0);
    const u32 a = gaddr(inst.data());
    inst[49] = 2;
    store32(a + 484, 8);         // frames per slot
    store32(a + 624, 4);         // level interval
    ref<float>(a + 336) = 1.5f;  // two slots
    inst[644] = 1;
    std::vector<float> p0(64, 0.0f), p1(64, 0.0f);
    u32 buffers[2] = {gaddr(p0.data()), gaddr(p1.data())};
    for (u32 i = 0; i < 8; i++) ctx.input(0)[i] = float(i), ctx.input(1)[i] = -2.0f * i;
    EXPECT_EQ(lo32(f_002b65c4(a, ctx.addr, gaddr(buffers), 0, sp())), 8u);
    for (u32 i = 0; i < 8; i++) {
        EXPECT_EQ(p0[i], -float(i));
        EXPECT_EQ(p1[i], -float(i));
    }
    EXPECT_EQ(ref<float>(a + 372), 0.0f + 4.0f);  // frames 0 and 4
    EXPECT_EQ(inst[651], 1);
    f_002b65c4(a, ctx.addr, gaddr(buffers), 0, sp());
    EXPECT_EQ(p0[8 + 3], -3.0f);
    EXPECT_EQ(inst[651], 0);  // wrapped after two slots
}

TEST_F(BlockOps, CapturePackingSaturates) {
    Context ctx(2);
    std::vector<u8> inst(128, 0), out(2 * 512, 0);
    const u32 a = gaddr(inst.data());
    inst[49] = 2;
    store32(a + 84, gaddr(out.data()));
    // Not open: nothing happens.
    EXPECT_EQ(lo32(f_002b68a4(a, ctx.addr, 0, 0, sp())), 1u);
    EXPECT_EQ(inst[96], 0);
    store32(a + 80, 1);
    const float values[] = {2.0f, -2.0f, 0.5f, -0.5f, 1.0f, -1.0f, NAN};
    const u16 expected[] = {0x7FFF, 0x8001, 0x4000, 0xC000, 0x7FFF, 0x8001, 0};
    for (u32 i = 0; i < 7; i++) ctx.input(1)[i] = values[i];
    const u32 scratch = load32(ctx.addr + 64);
    EXPECT_EQ(lo32(f_002b68a4(a, ctx.addr, 0, 0, sp())), 1u);
    EXPECT_EQ(load32(ctx.addr + 64), scratch);
    EXPECT_EQ(inst[96], 1);
    for (u32 i = 0; i < 7; i++) {
        const u32 at = 2 * (1 + 2 * i);
        EXPECT_EQ((u32(out[at]) << 8) | out[at + 1], expected[i]) << i;
    }
}

}  // namespace
