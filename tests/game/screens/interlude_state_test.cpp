// The interlude: which events it lets through, its three timed modes with the scrolling text,
// the black overlay of its fades, its one-time screen build, and the hand-back at the end with
// and without a running level.
#include "game/screens/interlude_state.h"

#include <algorithm>

#include "game/render/renderer2d_types.h"
#include "game/screens/play_state_layout.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using ktest::FakeObject;

extern u32 vt_OrthoCameraState[];

namespace {

class InterludeTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        // The non-zero fill lets the construction test tell a field that was really set to 0 from
        // one that was never written.
        state.assign(INTERLUDE_STATE_SIZE / 4, 0xCDCDCDCD);
        f_000ae5f0(addr(), 0, 0, 0, sp());
        ref<AppState>(addr()).width = 800;
        ref<AppState>(addr()).height = 480;
        // Drops calls recorded during setup, so the tests count only what they cause themselves.
        ktest::clear_calls();
    }
    u32 addr() { return gaddr(state.data()); }
    InterludeState& s() { return ref<InterludeState>(addr()); }
    // True means that the interlude kept the event and the states below do not get it; false lets
    // it through.
    bool handle(s32 kind, u32 payload = 0) {
        u32 event[8] = {0, u32(kind), payload};
        return lo32(f_000af084(addr(), gaddr(event), 0, 0, sp())) & 0xFF;
    }
    void tick(s32 ms) { handle(10, u32(ms)); }
    // A scrolling text element held as the animated element.
    u32 hold_text() {
        SharedPtr text = make(Kind::TextBase);
        // The state owns one reference to its element. The old one is given back before the
        // pointer is overwritten, and the returned address stays valid only while the state holds
        // the new one.
        shared_release(s().element.ptr, sp());
        s().element.ptr = text;
        return text.obj;
    }
    FakeApp app{800, 480};
    std::vector<u32> state;
};

TEST_F(InterludeTest, ConstructionStartsFadingInWithNothingBuilt) {
    EXPECT_EQ(s().base.vtable, gaddr(vt_InterludeState));
    EXPECT_EQ(s().base.descriptor, gaddr(kInterludeStateName));
    EXPECT_EQ(s().mode, INTERLUDE_FADING_IN);
    EXPECT_EQ(s().modeTime, 0);
    EXPECT_EQ(s().duration, 0);
    EXPECT_EQ(s().firstDraw, 1);
    EXPECT_EQ(s().camera, 0u);
    EXPECT_EQ(s().element.ptr.obj, 0u);
    // Even with no element the pointer has a control block, so an empty holder is not the same as
    // a pair of zeros.
    ASSERT_NE(s().element.ptr.ctrl, 0u);
    EXPECT_EQ(ref<SharedControlBlock>(s().element.ptr.ctrl).size, 16);
}

TEST_F(InterludeTest, OnlyThePushAndTheTickPassThrough) {
    for (s32 kind : {1, 2, 3, 4, 5, 6, 8, 9, 1008, 1009}) EXPECT_TRUE(handle(kind)) << kind;
    // Puts the state in the middle of another mode, so that the push has a mode, a time and a
    // duration to reset.
    s().mode = INTERLUDE_FADING_OUT;
    s().modeTime = 400;
    EXPECT_FALSE(handle(7));
    EXPECT_EQ(s().mode, INTERLUDE_FADING_IN) << "a push restarts the fade from black";
    EXPECT_EQ(s().modeTime, 0);
    EXPECT_EQ(s().duration, INTERLUDE_FADE_MS);
    EXPECT_FALSE(handle(10, 40));
    EXPECT_EQ(s().modeTime, 40) << "the tick reaches the state's own tick";
}

TEST_F(InterludeTest, TheFadeInHoldsTheTextAtItsStartAndHandsOverAtItsDuration) {
    handle(7);
    const u32 text = hold_text();
    ref<UiTextBase>(text).scrollMode = SCROLL_STILL;
    // 999 ms is one short of the fade's duration, so the mode must not change yet; the single
    // millisecond further down completes it.
    tick(999);
    EXPECT_EQ(ref<UiTextBase>(text).scrollMode, SCROLL_UP);
    ref<UiTextBase>(text).scrollMode = SCROLL_STILL;
    // 55 is a marker that no restart would produce, so any other value afterwards shows that the
    // scroll was set back to its start.
    ref<UiTextBase>(text).scrollOffset = 55.0f;
    EXPECT_EQ(s().mode, INTERLUDE_FADING_IN);
    tick(1);
    EXPECT_EQ(ref<UiTextBase>(text).scrollMode, SCROLL_UP) << "set again on every tick of the fade-in";
    EXPECT_NE(ref<UiTextBase>(text).scrollOffset, 55.0f) << "and restarted";
    EXPECT_EQ(s().mode, INTERLUDE_HOLDING);
    EXPECT_EQ(s().modeTime, 0);
    EXPECT_EQ(s().duration, INTERLUDE_HOLD_MS);
}

TEST_F(InterludeTest, TheHoldEndsWhenTheTextHasScrolledThroughOrAtItsDuration) {
    const u32 text = hold_text();
    // Entering a mode through this call also restarts its time and picks its duration, which is
    // why the tests use it instead of writing the mode field.
    f_000ae46c(addr(), INTERLUDE_HOLDING, 0, 0, sp());
    ref<UiTextBase>(text).scrollMode = SCROLL_UP;
    const float before = ref<UiTextBase>(text).scrollOffset;
    tick(100);
    EXPECT_LT(ref<UiTextBase>(text).scrollOffset, before) << "the text scrolls up with the time";
    EXPECT_EQ(s().mode, INTERLUDE_HOLDING);
    // Only 100 ms of the hold have passed, so the change of mode on the next tick can come only
    // from the finished scroll.
    ref<UiTextBase>(text).scrollMode = SCROLL_UP_DONE;
    tick(16);
    EXPECT_EQ(s().mode, INTERLUDE_FADING_OUT);
    EXPECT_EQ(s().duration, INTERLUDE_FADE_MS);

    // A layout without the text: the hold still ends.
    shared_release(s().element.ptr, sp());
    // After the release the pointer is zeroed, so the state neither uses nor releases the old
    // element again. From here the duration alone can end the hold.
    s().element.ptr = {0, 0};
    f_000ae46c(addr(), INTERLUDE_HOLDING, 0, 0, sp());
    tick(INTERLUDE_HOLD_MS - 1);
    EXPECT_EQ(s().mode, INTERLUDE_HOLDING);
    tick(1);
    EXPECT_EQ(s().mode, INTERLUDE_FADING_OUT);
}

// The hold's text rises at a pace a player reads it at: its scroll offset (a share of its box's
// height) moves up by a tenth of the box in the first second of frames and by the whole box over
// the hold's ten seconds, whatever the frames' length.
TEST_F(InterludeTest, TheTextRisesByItsBoxHeightOverTheHold) {
    for (const s32 frame_ms : {16, 33}) {
        SCOPED_TRACE(frame_ms);
        const u32 text = hold_text();
        f_000ae46c(addr(), INTERLUDE_HOLDING, 0, 0, sp());
        UiTextBase& t = ref<UiTextBase>(text);
        t.scrollMode = SCROLL_UP;
        t.scrollOffset = 0.0f;
        s32 ms = 0;
        // Ticks in whole frames and shortens the last one to land exactly on the target: with 16
        // ms frames, 1000 is 62 frames and a step of 8. It also stops if the hold ends early,
        // which the mode check below would then report.
        auto run_to = [&](s32 until) {
            while (ms < until && s().mode == INTERLUDE_HOLDING) {
                const s32 step = std::min(frame_ms, until - ms);
                tick(step);
                ms += step;
            }
        };
        run_to(1000);
        EXPECT_NEAR(t.scrollOffset, -0.1f, 1e-4f) << "after a second";
        // Stops one millisecond before the end, because the final tick would change the mode. The
        // offset is then about -0.9999, within the tolerance of -1.
        run_to(INTERLUDE_HOLD_MS - 1);
        EXPECT_EQ(s().mode, INTERLUDE_HOLDING);
        EXPECT_NEAR(t.scrollOffset, -1.0f, 1e-3f) << "at the hold's end";
    }
}

// Fading in gives 1 - time / duration, so 250 of 1000 is 0.75; fading out gives time / duration.
// Times below zero or past the duration are held to the range 0 to 1. The hold and an unknown mode
// such as 7 give no overlay.
TEST_F(InterludeTest, TheOverlayFallsWhileFadingInAndRisesWhileFadingOut) {
    struct Case {
        s32 mode, time, duration;
        float alpha;
    } cases[] = {
        {INTERLUDE_FADING_IN, 0, 1000, 1.0f},
        {INTERLUDE_FADING_IN, 250, 1000, 0.75f},
        {INTERLUDE_FADING_IN, 1000, 1000, 0.0f},
        {INTERLUDE_FADING_IN, 1500, 1000, 0.0f},
        {INTERLUDE_FADING_IN, -10, 1000, 1.0f},
        {INTERLUDE_FADING_OUT, 0, 1000, 0.0f},
        {INTERLUDE_FADING_OUT, 500, 1000, 0.5f},
        {INTERLUDE_FADING_OUT, 2000, 1000, 1.0f},
        {INTERLUDE_FADING_OUT, -5, 1000, 0.0f},
        {INTERLUDE_HOLDING, 500, 10000, 0.0f},
        {7, 500, 1000, 0.0f},
    };
    for (const Case& c : cases) {
        s().mode = c.mode, s().modeTime = c.time, s().duration = c.duration;
        EXPECT_FLOAT_EQ(interlude_fade_alpha(s()), c.alpha) << c.mode << " at " << c.time;
    }
}

TEST_F(InterludeTest, TheScreenIsBuiltOnTheFirstPassOnlyAndTheFadeAddsAFill) {
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp()));
    FakeObject context("context");
    const u32 word = context.addr();
    // Runs one draw between the renderer's begin and end calls and returns how many vertices it
    // added. The count is read before the end call.
    auto pass = [&] {
        f_00356370(renderer, gaddr(&word), 0, 0, sp());
        const u32 before = ref<Renderer2D>(renderer).vertex_count;
        testing::internal::CaptureStderr();
        f_000ae878(addr(), renderer, 0, 0, sp());
        testing::internal::GetCapturedStderr();
        const u32 added = ref<Renderer2D>(renderer).vertex_count - before;
        f_00354ec8(renderer, 0, 0, 0, sp());
        return added;
    };
    f_000ae46c(addr(), INTERLUDE_HOLDING, 0, 0, sp());
    const u32 plain = pass();
    EXPECT_EQ(s().firstDraw, 0);
    EXPECT_GT(plain, 0u) << "the black backdrop";
    // Put in place only after the first pass, which builds the screen. If a later pass built it
    // again, this element would be replaced and the address check below would fail.
    const u32 text = hold_text();
    f_000ae46c(addr(), INTERLUDE_FADING_IN, 0, 0, sp());
    s().modeTime = 500;
    // The time of 500 gives a half-transparent overlay, and it costs as many vertices as the
    // backdrop. At 1000 its alpha is 0 and the fill is left out altogether.
    EXPECT_EQ(pass(), 2 * plain) << "backdrop and overlay";
    EXPECT_EQ(s().element.ptr.obj, text) << "a later pass does not build the screen again";
    s().modeTime = 1000;
    EXPECT_EQ(pass(), plain) << "the faded-in screen has no overlay";
}

TEST_F(InterludeTest, DrawMakesTheCameraOnceAndSelectsIt) {
    FakeObject context("context");
    // Marks the screen as already built, so the draw leaves that work out and the test deals with
    // the camera alone.
    s().firstDraw = 0;
    const u32 held = context.addr();  // states draw through the address of the context word
    f_000ae4cc(addr(), gaddr(&held), 0, 0, sp());
    const u32 camera = s().camera;
    ASSERT_NE(camera, 0u);
    f_000ae4cc(addr(), gaddr(&held), 0, 0, sp());
    EXPECT_EQ(s().camera, camera);
    // Slot 18 of the context receives the camera. Two draws give two selections of the one camera:
    // it is made once but selected on each draw.
    const auto selected = ktest::calls_of(context.addr(), 18);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[1].a, camera);
}

TEST_F(InterludeTest, TheFadeOutEndsAtItsDurationWhateverTheText) {
    const u32 text = hold_text();
    f_000ae46c(addr(), INTERLUDE_FADING_OUT, 0, 0, sp());
    ref<UiTextBase>(text).scrollMode = SCROLL_UP;
    tick(999);
    EXPECT_EQ(s().mode, INTERLUDE_FADING_OUT);
    // The last tick replaces the application's base state, so it runs apart from the test and
    // answers through its exit status: 0 if a base state was set. Leaving by _Exit also skips the
    // destructors of the objects on the stack.
    const auto r = childstop::run([&] {
        FakeObject stack("stack");
        app.app.base.stack = stack.addr();
        ref<StateStack>(stack.addr()).context.ptr = app.view_ref;
        tick(1);
        std::_Exit(app.app.baseState.ptr.obj ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << "without a level the front-end menu is built and becomes the base state"
                           << r.err;
}

TEST_F(InterludeTest, WithALevelTheTickUpdatesItsHud) {
    std::vector<u32> play(PLAY_STATE_SIZE / 4, 0);
    // The level is a zeroed block owned by this test, so the pointer gets no control block and
    // nothing is counted or freed through it. It must be cleared again before the block goes away.
    app.app.playState.ptr = {gaddr(play.data()), 0};
    const auto r = childstop::run([&] { tick(16); });
    EXPECT_EQ(r.status, 0) << "the controller's update runs to its end\n" << r.err;
    app.app.playState.ptr = {0, 0};
}

TEST_F(InterludeTest, TeardownReleasesTheCameraAndEndsOnTheCameraStateTable) {
    FakeObject camera("camera");
    u32 table_at_release = 0;
    camera.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == 2) table_at_release = s().base.vtable;
        return ret(0);
    };
    const u32 text = hold_text();
    // Raising both counts to 2 keeps the control block alive after the teardown drops its
    // reference, so the count can still be read below: 2 - 1 = 1.
    ref<SharedControlBlock>(s().element.ptr.ctrl).use_count = 2;
    ref<SharedControlBlock>(s().element.ptr.ctrl).weak_count = 2;
    s().camera = camera.addr();
    f_000ae3f0(addr(), 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(camera.addr(), 2).size(), 1u);
    EXPECT_EQ(ref<SharedControlBlock>(s().element.ptr.ctrl).use_count, 1u) << text;
    // Teardown finishes in the base class, which puts its own table in the first word, as a C++
    // destructor chain does.
    EXPECT_EQ(s().base.vtable, gaddr(vt_OrthoCameraState));
}

}  // namespace
