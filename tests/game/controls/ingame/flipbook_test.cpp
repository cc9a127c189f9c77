// The flip-book animator: its private appearance copy, the frame steps with their remainder, the
// grid cell offsets, looping and one-shot ends, the held and stopped states, and refused grids.
#include "../../camera/camera_test_util.h"
#include "game/controls/ingame/ingame_layout.h"

namespace {

using camtest::sp;

// Drives one animator through init, an optional play call and then steps. gtest builds a new
// fixture for each test, so f starts value-initialised and the mesh again carries only the
// original appearance.
class FlipbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::ensure_environment();
        original = camtest::appearance(u"sheet");
        m = camtest::mesh(u"board", {original});
    }
    void init(s32 count, s32 loop, s32 time, s32 columns, s32 rows) {
        // Time, columns and rows travel in the stack block in exactly this order; swapping the
        // last two would transpose the grid.
        StackArgs args(sp(), {u32(time), u32(columns), u32(rows)});
        f_0006541c(gaddr(&f), m, u32(count), u32(loop), args.sp);
    }
    void step(s32 dt) { f_000652f8(gaddr(&f), u32(dt), 0, 0, sp()); }
    bool shown() const { return ref<Node>(m).rendering_enabled != 0; }
    // Reads through the animator's own appearance, so call it only after an accepted init.
    const float* offset() const { return ref<Appearance>(f.appearance).texture_offset; }
    u32 original = 0, m = 0;
    FlipbookAnimator f{};
};

TEST_F(FlipbookTest, TheMeshGetsItsOwnAppearanceAndTheGridCells) {
    init(56, 0, 80, 8, 7);
    ASSERT_NE(f.appearance, 0u);
    EXPECT_NE(f.appearance, original) << "a copy";
    EXPECT_EQ(lo32(f_00365b30(m, 0, 0, 0, sp())), f.appearance);
    EXPECT_FLOAT_EQ(f.cellU, 1.0f / 8.0f);
    EXPECT_FLOAT_EQ(f.cellV, 1.0f / 7.0f);
    EXPECT_EQ(f.playing, 0);
    EXPECT_EQ(f.accumulator, 0);
    EXPECT_EQ(f.frame, 0);
}

TEST_F(FlipbookTest, StepsAdvanceWholeFramesKeepTheRemainderAndPlaceTheCell) {
    init(56, 0, 80, 8, 7);
    f_000652c8(gaddr(&f), 0, 0, 0, sp());  // play
    // 250 is three frames of 80 with 10 left over.
    step(250);
    EXPECT_EQ(f.frame, 3);
    EXPECT_EQ(f.accumulator, 10);
    EXPECT_TRUE(shown());
    // 10 + 480 is six more frames, and the 10 stays. 9 / 8 gives row 1, 9 % 8 column 1; rows move
    // the offset in the negative direction.
    step(6 * 80);  // frame 9: column 1, row 1
    EXPECT_EQ(f.frame, 9);
    EXPECT_FLOAT_EQ(offset()[0], f.cellU);
    EXPECT_FLOAT_EQ(offset()[1], -f.cellV);
    // Places the animation on the last of its 56 frames with no remainder, so one frame time
    // crosses the end exactly.
    f.frame = 55;
    f.accumulator = 0;
    step(80);
    EXPECT_EQ(f.frame, 0) << "a looping animation wraps to its loop frame";
    EXPECT_EQ(f.playing, 1);
}

TEST_F(FlipbookTest, AOneShotStopsAndHidesTheMeshAtItsEnd) {
    // The loop frame equals the frame count, which makes this a one-shot: there is no frame to
    // return to.
    init(16, 16, 50, 4, 4);
    f_000652c8(gaddr(&f), 0, 0, 0, sp());
    f.frame = 15;
    step(50);
    EXPECT_EQ(f.frame, 16);
    EXPECT_EQ(f.playing, 0);
    EXPECT_FALSE(shown());
    // Frame 16 on four columns is column 0 of row 4, one row past the grid.
    EXPECT_FLOAT_EQ(offset()[1], -4.0f * f.cellV) << "the offset still follows the last frame";
    step(50);
    EXPECT_FALSE(shown()) << "a stopped animator hides its mesh on every step";
    EXPECT_EQ(f.frame, 16);
}

TEST_F(FlipbookTest, AHeldAnimationShowsTheMeshAndDoesNotMove) {
    init(56, 0, 80, 8, 7);
    f_000652c8(gaddr(&f), 0, 0, 0, sp());
    // An accumulator of -1 is the held state. The step must keep it, though 1000 would otherwise
    // be worth twelve frames.
    f.accumulator = -1;
    f.frame = 5;
    // Hidden beforehand, so only the step itself can have made the mesh visible.
    ref<Node>(m).rendering_enabled = 0;
    step(1000);
    EXPECT_TRUE(shown());
    EXPECT_EQ(f.frame, 5);
    EXPECT_EQ(f.accumulator, -1);
}

TEST_F(FlipbookTest, AGridOrFrameTimeThatIsNotPositiveIsRefused) {
    for (auto [time, columns, rows] :
         {std::tuple{0, 8, 7}, std::tuple{80, 0, 7}, std::tuple{80, 8, 0}, std::tuple{-5, 8, 7}}) {
        init(56, 0, time, columns, rows);
        EXPECT_EQ(f.mesh, 0u) << time << " " << columns << " " << rows;
        EXPECT_EQ(lo32(f_00365b30(m, 0, 0, 0, sp())), original) << "the mesh keeps its appearance";
        // Forces the playing state, so the step cannot pass merely because the animator is
        // stopped.
        f.playing = 1;
        step(100);  // nothing to animate, no division by zero
        EXPECT_EQ(f.frame, 0);
    }
}

}  // namespace
