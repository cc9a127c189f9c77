// The screen scale: the size scale from the display's shorter side, the aspect factor against
// the reference screen, computed once.
#include "game/world/screen_scale.h"

#include <gtest/gtest.h>

#include <utility>

#include "../core/kernel_test_util.h"
#include "game/core/kernel_types.h"
#include "game/world/world_constants.h"

namespace {

// Checks the screen scale functions against display sizes written straight into g_kernel. They
// share g_screen_scale.scale, which is negative until a known display size lets it be computed and
// is then reused. For that reason the size has to be set before the first conversion, and the
// scale reset before another size can take effect.
u32 sp() { return ktest::gsp(); }
// A result's low 32 bits hold the float's bit pattern.
float f(u64 r) { return asf(lo32(r)); }

class ScreenScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        ASSERT_EQ(g_kernel.module, 0u) << "the display size is read from the kernel state directly";
        // The scale is a global that outlives each test, so a value left by an earlier one would
        // be reused.
        g_screen_scale.scale = world_k::SCALE_UNSET;
    }
    void display(u32 w, u32 h) { g_kernel.display_a = w, g_kernel.display_b = h; }
};

TEST_F(ScreenScaleTest, FactorsFollowTheShorterSideAndTheRatio) {
    using world_k::REFERENCE_HEIGHT;
    using world_k::REFERENCE_WIDTH;
    struct Case {
        const char* what;
        u32 w, h;
        float scale, aspect;
    } cases[] = {
        {"landscape", 960, 640, 640 / REFERENCE_HEIGHT, (960 * REFERENCE_HEIGHT) / (640 * REFERENCE_WIDTH)},
        {"portrait", 640, 960, 640 / REFERENCE_HEIGHT, (640 * REFERENCE_HEIGHT) / (960 * REFERENCE_WIDTH)},
        {"square", 500, 500, 500 / REFERENCE_HEIGHT, REFERENCE_HEIGHT / REFERENCE_WIDTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset, the portrait and square cases would keep the landscape result.
        g_screen_scale.scale = world_k::SCALE_UNSET;
        display(c.w, c.h);
        EXPECT_FLOAT_EQ(f(f_0021b304(0, 0, 0, 0, sp())), c.aspect);
        EXPECT_FLOAT_EQ(g_screen_scale.scale, c.scale);
    }
}

TEST_F(ScreenScaleTest, AnUnknownDisplaySizeGivesNeutralFactorsUntilItIsKnown) {
    // One zero side is enough to make the size unknown.
    for (const auto& size : {std::pair<u32, u32>{0, 0}, {800, 0}, {0, 600}}) {
        display(size.first, size.second);
        EXPECT_EQ(f(f_0021b350(fbits(5.0f), 0, 0, 0, sp())), 5.0f);
        EXPECT_EQ(f(f_0021b320(fbits(5.0f), 0, 0, 0, sp())), 5.0f);
        EXPECT_EQ(f(f_0021b304(0, 0, 0, 0, sp())), 1.0f);
        EXPECT_LT(g_screen_scale.scale, 0.0f) << "still to be computed";
    }
    display(640, 320);
    // The reference height is 320, so the scale is 1 and the quotient is 5 again, the same as the
    // neutral result. The next check is what shows that a scale was stored.
    EXPECT_FLOAT_EQ(f(f_0021b350(fbits(5.0f), 0, 0, 0, sp())), 5.0f / (320 / world_k::REFERENCE_HEIGHT));
    EXPECT_FALSE(g_screen_scale.scale < 0.0f);
}

TEST_F(ScreenScaleTest, ConversionsMultiplyAndDivideByTheScale) {
    display(1280, 640);  // scale 2 with the reference height 320
    ASSERT_EQ(world_k::REFERENCE_HEIGHT, 320.0f);
    EXPECT_FLOAT_EQ(f(f_0021b320(fbits(3.0f), 0, 0, 0, sp())), 6.0f);
    EXPECT_FLOAT_EQ(f(f_0021b350(fbits(3.0f), 0, 0, 0, sp())), 1.5f);
    // The UI scale is the conversion of 1.0 (an integer 1 would read as a tiny denormal float).
    EXPECT_FLOAT_EQ(f(f_00206910(0, 0, 0, 0, sp())), 2.0f);
}

TEST_F(ScreenScaleTest, ComputedOnlyOnce) {
    // The shorter side gives 640 / 320 = 2. Recomputing for 320 by 200 would give 200 / 320 =
    // 0.625.
    display(960, 640);
    const float first = f(f_0021b320(fbits(1.0f), 0, 0, 0, sp()));
    display(320, 200);
    EXPECT_EQ(f(f_0021b320(fbits(1.0f), 0, 0, 0, sp())), first);
    // The factor of 1 belongs to the 960 by 640 ratio of 1.5; the new display's ratio is 1.6.
    EXPECT_FLOAT_EQ(f(f_0021b304(0, 0, 0, 0, sp())), 1.0f);
    // A scale that is already set (zero or positive) is kept as it is.
    g_screen_scale.scale = 0.0f;
    // Zero is not negative, so it counts as set.
    f_0021b278(0, 0, 0, 0, sp());
    EXPECT_EQ(g_screen_scale.scale, 0.0f);
}

}  // namespace
