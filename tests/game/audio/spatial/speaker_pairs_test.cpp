// Speaker-pair set-up: speaker directions and indices per layout, and pair matrices that turn a
// direction between two speakers into gains whose weighted directions sum back to it. The two
// panner initialisers built on it: fields, angles, input normalisation and their layouts.
#include "game/audio/spatial/speaker_pairs.h"

#include <cmath>

#include "../plugin_test_util.h"

using namespace plugintest;

namespace {

// Runs the speaker set-up routine and the two panner initialisers, then reads their results back
// at fixed byte offsets. Block is the output record: x and y read speaker directions from its
// first fourteen floats, pair and word read the matrices and indices further on. Its floats start
// at 123, which no sine or cosine can reach, so a direction slot that still holds it was not
// written. The initialiser tests construct an instance and find the same record inside it, at byte
// 144 for the surround panner and at 104 for the two-angle one.
struct Block {
    alignas(8) float f[47];
    Block() { std::fill(f, f + 47, 123.0f); }
    u32 a() { return gaddr(f); }
    s32 word(u32 off) { return ref<s32>(a() + off); }
    const float* pair(u32 off) { return ptr<float>(a() + off); }
    float x(u32 k) { return f[2 * k]; }
    float y(u32 k) { return f[2 * k + 1]; }
};

// The floats go in as raw bits, and the side angle, the fifth argument, travels through args.
// Angles are given in degrees and stored multiplied by kAngleFactor.
void setup(Block& b, u32 channels, float front, float rear, float side) {
    f_002e9e48(b.a(), channels, fbits(front), fbits(rear), args({fbits(side)}));
}

// Gains of the pair for direction (x, y), as the panning maths applies the four floats.
std::pair<float, float> gains(const float* m, float x, float y) {
    // With speakers p and q and det = px*qy - py*qx, the floats are m[3] = qy/det, m[2] = -qx/det,
    // m[1] = -py/det and m[0] = px/det. The inverse is therefore stored back to front, and the
    // first result is the gain of p.
    return {m[3] * x + m[2] * y, m[1] * x + m[0] * y};
}

TEST(SpeakerPairs, LayoutsPlaceTheSpeakers) {
    ensure_environment();
    // The flags say which optional slots get written. With 2 or 4 channels no index is kept for a
    // centre, so the right front is 1; from 5 channels up it is 2.
    struct Case {
        u32 channels;
        s32 fr, rl, rr;
        bool centre, sides, rear_pair;
    } cases[] = {{2, 1, 2, 3, false, false, false}, {4, 1, 2, 3, false, false, true},
                 {5, 2, 3, 4, false, false, false}, {6, 2, 3, 4, true, false, true},
                 {7, 2, 3, 4, true, false, false},  {8, 2, 3, 4, true, true, true}};
    for (const auto& c : cases) {
        Block b;
        setup(b, c.channels, 30.0f, 110.0f, 90.0f);
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(b.word(56), s32(c.channels));
        EXPECT_EQ(b.word(172), 0);
        EXPECT_EQ(b.word(176), c.fr);
        EXPECT_EQ(b.word(180), c.rl);
        EXPECT_EQ(b.word(184), c.rr);
        EXPECT_FLOAT_EQ(b.f[15], 30.0f * kAngleFactor);
        EXPECT_FLOAT_EQ(b.f[18], 2.0f * std::cos(30.0f * kAngleFactor));
        EXPECT_NEAR(b.x(0), std::cos(30.0f * kAngleFactor), 1e-6f);
        EXPECT_NEAR(b.y(0), 0.5f, 1e-6f);
        EXPECT_NEAR(b.y(u32(c.fr)), -0.5f, 1e-6f);
        EXPECT_NEAR(b.y(u32(c.rl)), std::sin(110.0f * kAngleFactor), 1e-6f);
        EXPECT_NEAR(b.x(u32(c.rr)), std::cos(110.0f * kAngleFactor), 1e-6f);
        if (c.centre) {
            EXPECT_EQ(b.x(1), kPairNumerator);
            EXPECT_EQ(b.y(1), kCentreY);
        }
        if (!c.centre && c.fr == 2) EXPECT_EQ(b.x(1), 123.0f);  // 5 channels: no centre
        EXPECT_EQ(b.x(5) != 123.0f, c.sides);
        EXPECT_EQ(b.f[27] != 123.0f, c.sides);  // pair (side left, rear left)
        EXPECT_EQ(b.f[31] != 123.0f, c.rear_pair);
    }
}

TEST(SpeakerPairs, PairMatricesInvertTheSpeakerDirections) {
    ensure_environment();
    Block b;
    // The side angle is 80 because at 90 the two side speakers would be opposite each other, with
    // a determinant of zero and no inverse. At 80 it is sin 160, about 0.34.
    setup(b, 8, 30.0f, 110.0f, 80.0f);
    // Each pair must give a speaker's own direction gain 1 on it and 0 on its partner.
    struct Pair {
        u32 offset, p, q;
    } pairs[] = {{76, 0, 2}, {92, 3, 0}, {108, 5, 3}, {124, 6, 5}, {140, 4, 6}, {156, 2, 4}};
    for (const auto& pr : pairs) {
        const float* m = b.pair(pr.offset);
        auto [gp, gq] = gains(m, b.x(pr.p), b.y(pr.p));
        EXPECT_NEAR(gp, 1.0f, 1e-5f) << pr.offset;
        EXPECT_NEAR(gq, 0.0f, 1e-5f) << pr.offset;
        std::tie(gp, gq) = gains(m, b.x(pr.q), b.y(pr.q));
        EXPECT_NEAR(gp, 0.0f, 1e-5f) << pr.offset;
        EXPECT_NEAR(gq, 1.0f, 1e-5f) << pr.offset;
        const float det = b.x(pr.p) * b.y(pr.q) - b.y(pr.p) * b.x(pr.q);
        // Swapping p and q would flip the sign of the determinant, so the order within a pair
        // matters.
        EXPECT_FLOAT_EQ(m[0], b.x(pr.p) * (kPairNumerator / det)) << pr.offset;
    }
}

// The surround panner's input normalisation by mode and input count; other modes keep the gain.
TEST(PannerInitialisers, SurroundNormalisationByModeAndInputs) {
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    FakeGraph graph;
    std::vector<u32> runtime(11);
    for (u32 k = 0; k < 11; k++) runtime[k] = fbits(float(k + 1));
    TypeDesc type({fbits(30.0f), fbits(110.0f), 1, fbits(90.0f)}, runtime);
    // Mode 1 divides by the input count and mode 2 by its square root. With 6 inputs, and with 8
    // in mode 1, one input is left out of the count, so 6 gives the same gain as 5.
    struct Case {
        u32 mode, inputs;
        float gain;
    } cases[] = {{0, 2, 1.0f},
                 {1, 4, 1.0f / 4.0f},
                 {1, 5, 1.0f / 5.0f},
                 {1, 6, 1.0f / 5.0f},
                 {1, 8, 1.0f / 7.0f},
                 {1, 0, 1.0f},  // no inputs: the gain of one, not a division by zero
                 {2, 4, 0.5f},
                 {2, 5, 1.0f / std::sqrt(5.0f)},
                 {2, 6, 1.0f / std::sqrt(5.0f)},
                 {3, 4, 7.5f},
                 {0xFFFFFFFFu, 6, 7.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << s32(c.mode) << ", " << c.inputs << " inputs");
        Placed inst(e, graph.addr(), type.addr(), 6, c.inputs);
        // Seeds the gain so that a mode that leaves it alone, such as 3, still shows 7.5
        // afterwards.
        ref<float>(inst + 760) = 7.5f;
        Params args{fbits(40.0f), fbits(120.0f), c.mode, fbits(100.0f)};
        ASSERT_EQ(construct(guest_addr_of(f_002ea4bc), inst, args.addr(), type.addr()), 1u);
        EXPECT_FLOAT_EQ(inst.f(760), c.gain);
        EXPECT_EQ(inst.w(764), c.inputs);
        EXPECT_EQ(inst.w(768), 6u);
    }
}

TEST(PannerInitialisers, SurroundFieldsAndLayout) {
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    FakeGraph graph;
    std::vector<u32> runtime(11);
    for (u32 k = 0; k < 11; k++) runtime[k] = fbits(float(k + 1));
    TypeDesc type({fbits(1.0f), fbits(2.0f), 7, fbits(3.0f)}, runtime);
    Placed inst(e, graph.addr(), type.addr(), 8, 2);
    ASSERT_EQ(construct(guest_addr_of(f_002ea4bc), inst, 0, type.addr()), 1u);
    EXPECT_EQ(inst.w(kInstParams), inst + 56);
    // Runtime words 7 to 9 are skipped, because those parameters are the angles and get the
    // defaults instead. Word 10 lands in the eighth slot, at 716 + 28 = 744, as 11.
    const u32 copied[8] = {0, 1, 2, 3, 4, 5, 6, 10};
    for (u32 k = 0; k < 8; k++) EXPECT_EQ(inst.f(716 + 4 * k), float(copied[k] + 1)) << k;
    // Without creation arguments the unit's own defaults stand in for the type's.
    const float angles[3] = {30.0f, 110.0f, 90.0f};
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ(inst.f(748 + 4 * k), angles[k]);
        EXPECT_EQ(inst.f(56 + 8 * (7 + k)), angles[k]);
    }
    EXPECT_FLOAT_EQ(inst.f(760), 0.5f) << "mode 1 for two inputs";
    EXPECT_EQ(inst.w(144 + 56), 8u);
    EXPECT_FLOAT_EQ(inst.f(144 + 60), 30.0f * kAngleFactor);
    EXPECT_FLOAT_EQ(inst.f(144 + 68), 90.0f * kAngleFactor);
    EXPECT_NEAR(inst.f(144 + 8 * 5 + 4), 1.0f, 1e-6f) << "side left at 90 degrees";
    EXPECT_EQ(inst.w(144 + 176), 2u);
}

TEST(PannerInitialisers, TwoAngleFieldsAndLayout) {
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    FakeGraph graph;
    // Runtime words 4 and 5 are zero, so the angles found in those two parameter slots must come
    // from the creation arguments.
    TypeDesc type({fbits(1.0f), fbits(2.0f), 3}, {fbits(5.0f), fbits(6.0f), fbits(7.0f), fbits(8.0f), 0, 0});
    for (u32 channels : {2u, 8u}) {
        SCOPED_TRACE(channels);
        Placed inst(e, graph.addr(), type.addr(), channels);
        Params args{fbits(45.0f), fbits(135.0f), 0x1234};
        ASSERT_EQ(construct(guest_addr_of(f_002ea708), inst, args.addr(), type.addr()), 1u);
        for (u32 k = 0; k < 4; k++) EXPECT_EQ(inst.f(676 + 4 * k), float(k + 5));
        EXPECT_EQ(inst.f(696), 45.0f);
        EXPECT_EQ(inst.f(700), 135.0f);
        EXPECT_EQ(inst.f(56 + 32), 45.0f);
        EXPECT_EQ(inst.f(56 + 40), 135.0f);
        EXPECT_EQ(inst.w(704), 0x1234u);
        EXPECT_EQ(inst.w(708), 0u);
        EXPECT_EQ(inst.w(104 + 56), channels);
        EXPECT_FLOAT_EQ(inst.f(104 + 64), 135.0f * kAngleFactor);
        EXPECT_FLOAT_EQ(inst.f(104 + 68), kPannerDefault * kAngleFactor) << "its side angle is fixed";
        EXPECT_EQ(inst.w(104 + 176), channels < 5 ? 1u : 2u);
    }
    // Without creation arguments: the unit's own defaults.
    Placed inst(e, graph.addr(), type.addr(), 4);
    ASSERT_EQ(construct(guest_addr_of(f_002ea708), inst, 0, type.addr()), 1u);
    EXPECT_EQ(inst.f(696), 30.0f);
    EXPECT_EQ(inst.f(700), 110.0f);
    EXPECT_EQ(inst.w(704), 0u);
}

}  // namespace
