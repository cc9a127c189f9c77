// Panning laws on hand-built speaker layouts (pair selection, power sums, stereo folding) and the
// surround panner's matrix glide.
#include <cmath>

#include "effects_test_util.h"

using namespace fxtest;

namespace {

constexpr float deg = float(M_PI / 180.0);

// VBAP inverse of the pair (A at angle a, B at angle b): gA = m0 sin + m1 cos, gB = m2 sin + m3 cos.
void pair_matrix(float* m, float a, float b) {
    const float det = std::sin(b - a);
    m[0] = -std::cos(b) / det, m[1] = std::sin(b) / det;
    m[2] = std::cos(a) / det, m[3] = -std::sin(a) / det;
}

// A layout as the layout initialiser builds it: speaker angles per channel, pair matrices.
SpeakerLayout make_layout(s32 channels, float front, float second, float third) {
    SpeakerLayout l{};
    l.channels = channels, l.front = front, l.second = second, l.third = third;
    l.centre_factor = 2 * std::cos(front);
    float angle[7] = {};
    l.left_front = 0;
    if (channels == 2 || channels == 4) {
        l.right_front = 1, l.left_rear = 2, l.right_rear = 3;
        angle[0] = front, angle[1] = -front, angle[2] = second, angle[3] = -second;
    } else {
        l.right_front = 2, l.left_rear = 3, l.right_rear = 4;
        angle[0] = front, angle[1] = 0, angle[2] = -front, angle[3] = second, angle[4] = -second;
        angle[5] = third, angle[6] = -third;
    }
    for (int k = 0; k < 7; k++) l.speaker[k][0] = std::cos(angle[k]), l.speaker[k][1] = std::sin(angle[k]);
    const float lf = front, rf = -front, lr = second, rr = 2 * float(M_PI) - second;
    pair_matrix(l.front_pair, rf, lf);
    pair_matrix(l.left_pair, lf, lr);
    pair_matrix(l.right_pair, rr, 2 * float(M_PI) + rf);
    if (channels == 8) {
        pair_matrix(l.left_back_pair, second, third);
        pair_matrix(l.rear_pair, third, 2 * float(M_PI) - third);
        pair_matrix(l.right_back_pair, 2 * float(M_PI) - third, rr);
    } else {
        pair_matrix(l.rear_pair, lr, rr);
    }
    return l;
}

class SpatialEffects : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
    // The three panning steps for one source; answers the row.
    std::array<float, 8> pan(SpeakerLayout& l, float x, float y, float k = 0.5f, float a = 1.0f,
                             float b = 1.0f) {
        VirtualSource s{};
        f_002b5ed8(gaddr(&s), fbits(x), fbits(y), 0, gsp());
        s.azimuth = std::atan2(s.y, s.x);
        std::array<float, 8> row{};
        f_002b5ab8(gaddr(&l), gaddr(&s), fbits(k), gaddr(row.data()), gsp());
        if (l.channels == 2)
            f_002b9408(gaddr(&l), gaddr(&s), gaddr(row.data()), 0, gsp());
        else
            f_002b9050(gaddr(&l), gaddr(&s), fbits(k), gaddr(row.data()), gsp());
        StackArgs st(gsp(), {fbits(s.focus)});
        f_002b58e8(gaddr(&l), fbits(a), fbits(b), gaddr(row.data()), st.sp);
        return row;
    }
};

float power(const std::array<float, 8>& r, s32 skip = -1) {
    float p = 0;
    for (int i = 0; i < 8; i++)
        if (i != skip) p += r[i] * r[i];
    return p;
}

TEST_F(SpatialEffects, SourcePositionIsKeptInsideTheCircleWithItsFocus) {
    struct Case {
        float x, y, want_x, want_y, focus;
    } cases[] = {
        {3, 4, 0.6f, 0.8f, 1}, {0.3f, 0.4f, 0.3f, 0.4f, 1}, {0, 0, 0, 0, 0}, {0.001f, 0, 0.001f, 0, 1e-6f}};
    for (const auto& c : cases) {
        VirtualSource s{};
        f_002b5ed8(gaddr(&s), fbits(c.x), fbits(c.y), 0, gsp());
        EXPECT_NEAR(s.x, c.want_x, 1e-6);
        EXPECT_NEAR(s.y, c.want_y, 1e-6);
        EXPECT_NEAR(s.focus, c.focus, 1e-9) << c.x << "," << c.y;
    }
}

TEST_F(SpatialEffects, RingPanningKeepsUnitPowerAndPicksTheSpeakerPair) {
    struct Layout {
        s32 channels;
        float front, second, third;
    } layouts[] = {
        {4, 30 * deg, 110 * deg, 0}, {6, 30 * deg, 110 * deg, 0}, {8, 30 * deg, 90 * deg, 150 * deg}};
    for (const auto& lay : layouts) {
        auto l = make_layout(lay.channels, lay.front, lay.second, lay.third);
        for (int a = -180; a < 180; a += 7) {
            const float az = float(a) * deg;
            const auto row = pan(l, std::cos(az), std::sin(az), 0.5f, 0.5f, 2.0f);
            const s32 lfe = lay.channels > 5 ? lay.channels - 1 : -1;
            EXPECT_NEAR(power(row, lfe), 1.0f, 1e-4) << lay.channels << " channels at " << a;
            if (lfe >= 0) EXPECT_EQ(row[lfe], 0.0f);
            for (float g : row)
                EXPECT_GE(g, -1e-6f) << a;  // a source inside its pair never gets negative gains
        }
        // A source on a speaker plays from that speaker alone.
        for (int k = 0; k < 7 && k < lay.channels - (lay.channels > 5 ? 1 : 0); k++) {
            if (lay.channels < 6 && k >= 4) break;
            const auto row = pan(l, l.speaker[k][0], l.speaker[k][1], 1.0f);
            EXPECT_NEAR(row[k], 1.0f, 1e-3) << lay.channels << " speaker " << k;
        }
    }
}

TEST_F(SpatialEffects, SpreadSourceIsPowerNormalisedAndScaled) {
    for (s32 channels : {2, 4, 6, 8}) {
        auto l = make_layout(channels, 30 * deg, channels == 8 ? 90 * deg : 110 * deg, 150 * deg);
        const auto row = pan(l, 0.0f, 0.0f, 0.5f, 0.5f, 3.0f);
        EXPECT_NEAR(power(row), 2.25f, 1e-4) << channels;
        // The centre source spreads: every positioned speaker plays.
        for (s32 k : {l.left_front, l.right_front}) EXPECT_GT(row[k], 0.1f) << channels;
    }
}

TEST_F(SpatialEffects, StereoFoldsTheRearOntoTheFrontPair) {
    auto l = make_layout(2, 30 * deg, 0, 0);
    const auto behind = pan(l, -1.0f, 0.0f);
    EXPECT_NEAR(behind[0], behind[1], 1e-5);
    EXPECT_NEAR(power(behind), 1.0f, 1e-4);
    const auto left = pan(l, std::cos(30 * deg), std::sin(30 * deg));
    EXPECT_NEAR(left[0], 1.0f, 1e-4);
    EXPECT_NEAR(left[1], 0.0f, 1e-4);
    // Rear left folds towards the left speaker, mirrored by the rear right.
    const auto rl = pan(l, std::cos(150 * deg), std::sin(150 * deg));
    const auto rr = pan(l, std::cos(150 * deg), -std::sin(150 * deg));
    EXPECT_GT(rl[0], rl[1]);
    EXPECT_NEAR(rl[0], rr[1], 1e-4);
    // A pair wider than a quarter turn pans linearly in y and ignores the rest.
    auto wide = make_layout(2, 100 * deg, 0, 0);
    const auto w = pan(wide, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(w[0], 0.75f);
    EXPECT_FLOAT_EQ(w[1], 0.25f);
}

}  // namespace
