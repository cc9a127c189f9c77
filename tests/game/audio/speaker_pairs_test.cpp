// Speaker-pair set-up: speaker directions and indices per layout, and pair matrices that turn a
// direction between two speakers into gains whose weighted directions sum back to it.
#include "game/audio/speaker_pairs.h"

#include <cmath>

#include "engine_test_util.h"

using namespace enginetest;

namespace {

struct Block {
    alignas(8) float f[47];
    Block() { std::fill(f, f + 47, 123.0f); }
    u32 a() { return gaddr(f); }
    s32 word(u32 off) { return ref<s32>(a() + off); }
    const float* pair(u32 off) { return ptr<float>(a() + off); }
    float x(u32 k) { return f[2 * k]; }
    float y(u32 k) { return f[2 * k + 1]; }
};

void setup(Block& b, u32 channels, float front, float rear, float side) {
    f_002e9e48(b.a(), channels, fbits(front), fbits(rear), args({fbits(side)}));
}

// Gains of the pair for direction (x, y), as the panning maths applies the four floats.
std::pair<float, float> gains(const float* m, float x, float y) {
    return {m[3] * x + m[2] * y, m[1] * x + m[0] * y};
}

TEST(SpeakerPairs, LayoutsPlaceTheSpeakers) {
    ensure_environment();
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
        EXPECT_FLOAT_EQ(m[0], b.x(pr.p) * (kPairNumerator / det)) << pr.offset;
    }
}

}  // namespace
