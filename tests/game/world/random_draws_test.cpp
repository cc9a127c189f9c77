// The random draws: ranges and limits of each draw, the draws that land exactly on their upper
// bound, and the unit length of the directions.
#include "game/world/random_draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "../core/kernel_test_util.h"
#include "game/world/world_constants.h"
#include "host.h"

namespace {

u32 sp() { return ktest::gsp(); }
float f(u64 r) { return asf(lo32(r)); }
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The float generator multiplies its state by an odd constant; this is the state whose next step
// gives the largest signed value, which the generator's single-precision product turns into a
// fraction of exactly 1.
constexpr u32 FLOAT_MULTIPLIER = 69069u;
u32 inverse(u32 a) {
    u32 x = a;
    for (int i = 0; i < 5; i++) x *= 2 - a * x;
    return x;
}
u32 state_before(u32 x, int steps = 1) {
    for (int i = 0; i < steps; i++) x *= inverse(FLOAT_MULTIPLIER);
    return x;
}
constexpr u32 TOP = 0x7FFFFFFFu;

bool listed_initialiser(fn_t fn) {
    for (u32 i = 0; i < n_init; i++)
        if (init_fns[i] == g_base + guest_addr_of(fn)) return true;
    return false;
}

class RandomDraws : public ::testing::Test {
protected:
    void SetUp() override { ktest::ensure_loaded(); }
};

TEST_F(RandomDraws, InitialiserSeedsTheSharedRecord) {
    EXPECT_TRUE(listed_initialiser(f_002309b4)) << "the image runs it at load";
    g_random_record = {{1, 2, 3, 4, 5, 6}, 0};
    f_002309b4(0, 0, 0, 0, sp());
    const s32 want[6] = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(g_random_record.words[i], want[i]) << i;
    EXPECT_NE(g_random_record.state, 0u) << "seeded from the processor clock";
}

TEST_F(RandomDraws, IntegerDrawStaysInItsHalfOpenRange) {
    g_random_record.state = 12345;
    EXPECT_EQ(s32(lo32(f_00230b70(5, 5, 0, 0, sp()))), 5);
    EXPECT_NE(g_random_record.state, 12345u) << "an empty range still advances the state";
    std::set<s32> seen;
    for (int i = 0; i < 2000; i++) {
        EXPECT_EQ(lo32(f_00230b70(0, 1, 0, 0, sp())), 0u);
        const s32 v = s32(lo32(f_00230b70(u32(-3), 3, 0, 0, sp())));
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u) << "every value of the range is drawn";
}

TEST_F(RandomDraws, FloatDrawsKeepToTheirBounds) {
    g_float_draw_state = 777;
    for (int i = 0; i < 2000; i++) {
        const float v = f(f_00230b98(fbits(-2.0f), fbits(3.0f), 0, 0, sp()));
        ASSERT_TRUE(v >= -2.0f && v <= 3.0f) << v;
        const float p = f(f_00230c80(0, 0, 0, 0, sp()));
        ASSERT_TRUE(p >= 0.0f && p <= 1.0f) << p;
        const float s = f(f_00230c08(0, 0, 0, 0, sp()));
        ASSERT_TRUE(s >= -1.0f && s <= 1.0f) << s;
    }
    EXPECT_EQ(f(f_00230b98(fbits(2.0f), fbits(2.0f), 0, 0, sp())), 2.0f);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(f(f_00230b98(fbits(5.0f), fbits(1.0f), 0, 0, sp())), 1.0f) << "lo > hi";
    EXPECT_TRUE(std::isnan(f(f_00230b98(fbits(NaN), fbits(1.0f), 0, 0, sp()))));
}

TEST_F(RandomDraws, DrawsLandingOnTheUpperBoundGiveTheBound) {
    g_float_draw_state = state_before(TOP);
    EXPECT_EQ(f(f_00230b98(fbits(0.25f), fbits(0.75f), 0, 0, sp())), 0.75f);
    g_float_draw_state = state_before(TOP);
    EXPECT_EQ(f(f_00230c80(0, 0, 0, 0, sp())), float(world_k::DRAW_UPPER));
    g_float_draw_state = state_before(TOP);
    EXPECT_EQ(f(f_00230c08(0, 0, 0, 0, sp())), float(world_k::DRAW_UPPER));
}

float length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST_F(RandomDraws, DirectionsAreUnitAndHemisphereDirectionsPointUp) {
    g_random_record.state = 99;
    for (int i = 0; i < 500; i++) {
        float d[4] = {9, 9, 9, 9};
        f_002313c8(gaddr(d), 0, 0, 0, sp());
        ASSERT_NEAR(length(d), 1.0f, 1e-5f);
        ASSERT_EQ(d[3], world_k::VECTOR_W);
        f_00231558(gaddr(d), 0, 0, 0, sp());
        ASSERT_NEAR(length(d), 1.0f, 1e-5f);
        ASSERT_GE(d[2], 0.0f);
    }
}

TEST_F(RandomDraws, HemisphereFromGivenFractions) {
    struct Case {
        float u1, u2, x, y, z;
    } cases[] = {
        {0.0f, 0.3f, 0, 0, 1},                      // the pole
        {1.0f, 0.0f, 1, 0, 0},                      // on the rim: the height floors at 0
        {0.25f, 0.25f, 0, 0.5f, std::sqrt(0.75f)},  // a quarter turn
        {0.25f, 1.0f, 0.5f, 0, std::sqrt(0.75f)},   // a full turn
    };
    for (const Case& c : cases) {
        float d[4];
        f_00230a98(gaddr(d), fbits(c.u1), fbits(c.u2), 0, sp());
        EXPECT_NEAR(d[0], c.x, 1e-6f) << c.u1 << " " << c.u2;
        EXPECT_NEAR(d[1], c.y, 1e-6f);
        EXPECT_NEAR(d[2], c.z, 1e-6f);
        EXPECT_EQ(d[3], world_k::VECTOR_W);
    }
    // Its own draws: an angle draw at the upper bound takes the full turn's cosine and sine.
    g_random_record.state = state_before(TOP, 2);
    float d[4];
    f_00231558(gaddr(d), 0, 0, 0, sp());
    EXPECT_EQ(d[1], 0.0f);
    EXPECT_GT(d[0], 0.0f);
    EXPECT_NEAR(length(d), 1.0f, 1e-6f);
}

}  // namespace
