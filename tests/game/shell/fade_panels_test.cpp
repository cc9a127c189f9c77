// Fade panels: the phase machine of plain panels and of the continue panel over a table of
// cases, proceed, the base constructor, reset and destruction of the shared members, and the
// constructor and draw paths as far as the UI toolkit of the later subsystems.
#include <vector>

#include "app_ops_test_util.h"
#include "game/core/heap.h"
#include "game/shell/fade_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"

using namespace apptest;

namespace {

// One ContinuePanel serves all the tests. Functions of plain panels and of the continue panel are
// both given the address of its panel member, and they differ only in which function is called or
// which table the constructor set.
class FadePanels : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        ktest::clear_calls();
        // A test that sets up again (once per row) keeps the allocator found first.
        if (g_default_allocator != alloc.addr()) saved_allocator = g_default_allocator;
        // The allocator goes in before the constructor runs, because that constructor gives each
        // empty pointer a control block.
        g_default_allocator = alloc.addr();
        f_000c116c(panel(), 0, 0, 0, sp());
    }
    // The counting allocator dies with the fixture, so the global must not keep pointing at it.
    void TearDown() override { g_default_allocator = saved_allocator; }
    u32 panel() { return gaddr(&c.panel); }
    FadePanel& p() { return c.panel; }
    // Puts the machine straight into a phase without passing through the earlier ones. The level
    // of -5 lies outside the range 0 to 1 that the phases produce, so a level that an update
    // leaves alone can be told from one it sets.
    void set(s32 phase, s32 elapsed, s32 hold = 0, u8 wait = 0, u8 signalled = 0) {
        p().phase = phase;
        p().elapsed = elapsed;
        p().holdMs = hold;
        p().waitForSignal = wait;
        p().signalled = signalled;
        p().level = -5.0f;  // a level the machine has not set
    }
    // A shared pointer holding a fake object that is disposed through its deleting destructor.
    void hold(SharedPtr& member, FakeObject& obj) {
        // Even an empty pointer has a control block of its own here, so the old one is released
        // before the member is overwritten.
        app_shared_release(member, sp());
        app_shared_own(member, obj.addr(), gaddr(vt_AppStateHolderControl), sp());
    }

    ktest::CountingAllocator alloc;
    u32 saved_allocator = 0;
    ContinuePanel c{};
};

// One row for either update function: the state before, one update of ms milliseconds, and the
// state after.
struct PhaseCase {
    const char* what;
    s32 phase, elapsed, hold;
    u8 wait, signalled;
    s32 ms;
    s32 to_phase, to_elapsed;
    float level;  // -5: unchanged
};

// The level is elapsed / 1000 in the fade-in, 1 in the hold and 1 minus elapsed / 1000 in the
// fade-out. A phase ends as soon as its time is reached, not only when it is passed, and the next
// starts from 0: 900 + 150 = 1050 leaves 0, not 50. A waiting hold needs both the time and the
// signal. In the done phase the elapsed time goes on counting but the level is no longer written.
TEST_F(FadePanels, PhaseMachineOfPlainPanels) {
    const PhaseCase cases[] = {
        {"fade-in half way", PANEL_FADE_IN, 0, 0, 0, 0, 500, PANEL_FADE_IN, 500, 0.5f},
        {"fade-in just short", PANEL_FADE_IN, 900, 0, 0, 0, 99, PANEL_FADE_IN, 999, 0.999f},
        {"fade-in ends at 1000", PANEL_FADE_IN, 900, 0, 0, 0, 100, PANEL_HOLD, 0, 1.0f},
        {"overshoot is dropped", PANEL_FADE_IN, 900, 0, 0, 0, 150, PANEL_HOLD, 0, 1.0f},
        {"hold before its time", PANEL_HOLD, 0, 100, 0, 0, 99, PANEL_HOLD, 99, 1.0f},
        {"hold ends at its time", PANEL_HOLD, 0, 100, 0, 0, 100, PANEL_FADE_OUT, 0, 1.0f},
        {"waiting hold without a signal", PANEL_HOLD, 0, 100, 1, 0, 5000, PANEL_HOLD, 5000, 1.0f},
        {"waiting hold once signalled", PANEL_HOLD, 0, 100, 1, 1, 100, PANEL_FADE_OUT, 0, 1.0f},
        {"fade-out a quarter", PANEL_FADE_OUT, 0, 0, 0, 0, 250, PANEL_FADE_OUT, 250, 0.75f},
        {"fade-out ends at 1000", PANEL_FADE_OUT, 900, 0, 0, 0, 100, PANEL_DONE, 0, 0.0f},
        {"fade-out past clear", PANEL_FADE_OUT, 900, 0, 0, 0, 300, PANEL_DONE, 0, 0.0f},
        {"done stays done", PANEL_DONE, 0, 0, 0, 0, 40, PANEL_DONE, 40, -5.0f},
        {"waiting is not a plain phase", PANEL_WAITING, 0, 0, 0, 1, 40, PANEL_WAITING, 40, -5.0f},
    };
    for (const PhaseCase& k : cases) {
        set(k.phase, k.elapsed, k.hold, k.wait, k.signalled);
        // Called through the table, so the row also covers the slot that the base constructor's
        // table gives to the update.
        vcall(panel(), PANEL_SLOT_UPDATE, u32(k.ms), 0, 0, sp());
        EXPECT_EQ(p().phase, k.to_phase) << k.what;
        EXPECT_EQ(p().elapsed, k.to_elapsed) << k.what;
        EXPECT_NEAR(p().level, k.level, 1e-6) << k.what;
    }
}

TEST_F(FadePanels, APanelStartingInTheHoldShowsAtOnceAndLeavesAfterItsHold) {
    set(PANEL_HOLD, 0, 100);
    // The first update already sets the full level, as there is no fade-in to go through.
    f_000c0ab4(panel(), 16, 0, 0, sp());
    EXPECT_FLOAT_EQ(p().level, 1.0f);
    // Six updates so far make 96 ms, still under the hold of 100; the seventh reaches 112 and
    // starts the fade-out.
    for (int i = 0; i < 5; i++) f_000c0ab4(panel(), 16, 0, 0, sp());
    EXPECT_EQ(p().phase, PANEL_HOLD);  // 96 ms
    f_000c0ab4(panel(), 16, 0, 0, sp());
    EXPECT_EQ(p().phase, PANEL_FADE_OUT);
}

// The flag survives an update that stays in the fade-in and is cleared by the very update that
// turns the hold into the fade-out, with no further tick needed.
TEST_F(FadePanels, TheTimedPanelUpdateClearsTheFlagOnceFadingOut) {
    g_fade_panel_flag = 1;
    set(PANEL_FADE_IN, 0);
    f_000c0bac(panel(), 10, 0, 0, sp());
    EXPECT_EQ(g_fade_panel_flag, 1);
    set(PANEL_HOLD, 0, 10);
    f_000c0bac(panel(), 10, 0, 0, sp());
    EXPECT_EQ(p().phase, PANEL_FADE_OUT);
    EXPECT_EQ(g_fade_panel_flag, 0);
}

// Milliseconds count double in the fades only: 250 becomes 500 in the fade-in, while the hold goes
// from 2900 to 7900 after 5000. The hold needs 3000 ms and the signal together, whatever holdMs
// and waitForSignal say, and it leads to the waiting phase instead of the fade-out.
TEST_F(FadePanels, ContinuePanelWaitsForTimeAndSignalAndFadesTwiceAsFast) {
    const PhaseCase cases[] = {
        {"hold without a signal", PANEL_HOLD, 2900, 0, 0, 0, 5000, PANEL_HOLD, 7900, 1.0f},
        {"hold ignores holdMs and waitForSignal", PANEL_HOLD, 0, 0, 0, 1, 2999, PANEL_HOLD, 2999, 1.0f},
        {"hold ends at 3000 with the signal", PANEL_HOLD, 2900, 0, 0, 1, 100, PANEL_WAITING, 0, 1.0f},
        {"fade-in counts twice", PANEL_FADE_IN, 0, 0, 0, 0, 250, PANEL_FADE_IN, 500, 0.5f},
        {"fade-in over in 500 ms", PANEL_FADE_IN, 0, 0, 0, 0, 500, PANEL_HOLD, 0, 1.0f},
        {"fade-out over in 500 ms", PANEL_FADE_OUT, 0, 0, 0, 0, 500, PANEL_DONE, 0, 0.0f},
    };
    for (const PhaseCase& k : cases) {
        set(k.phase, k.elapsed, k.hold, k.wait, k.signalled);
        f_000c0e2c(panel(), u32(k.ms), 0, 0, sp());
        EXPECT_EQ(p().phase, k.to_phase) << k.what;
        EXPECT_EQ(p().elapsed, k.to_elapsed) << k.what;
        EXPECT_NEAR(p().level, k.level, 1e-6) << k.what;
    }
}

TEST_F(FadePanels, ContinuePanelPulsesItsLabelWhileWaiting) {
    set(PANEL_WAITING, 0);
    // The body reports a failure by its exit code. An elapsed time of 30 also shows that the
    // waiting phase counts time once, not twice as the fades do.
    expect_returns([&] {
        f_000c0e2c(panel(), 30, 0, 0, sp());
        if (p().elapsed != 30 || p().phase != PANEL_WAITING) std::exit(1);  // still waiting
    });
}

// The elapsed time must go back to 0 with the change of phase: a fade-out entered at 700 would
// start at level 0.3 instead of 1. In the other phases the call must change neither value.
TEST_F(FadePanels, ProceedOnlyLeavesTheWaitingPhase) {
    for (s32 phase : {PANEL_FADE_IN, PANEL_HOLD, PANEL_WAITING, PANEL_FADE_OUT, PANEL_DONE}) {
        set(phase, 700);
        vcall(panel(), PANEL_SLOT_PROCEED, 0, 0, 0, sp());
        EXPECT_EQ(p().phase, phase == PANEL_WAITING ? PANEL_FADE_OUT : phase) << phase;
        EXPECT_EQ(p().elapsed, phase == PANEL_WAITING ? 0 : 700) << phase;
    }
}

TEST_F(FadePanels, BaseConstructorLeavesEmptyMembersAndTheGivenHoldAndPhase) {
    FadePanel q;
    // The pattern makes sure that the zeros and empty members below come from the constructor.
    std::memset(&q, 0xCD, sizeof q);
    f_000c116c(gaddr(&q), 250, PANEL_HOLD, 0, sp());
    EXPECT_EQ(q.vtable, gaddr(vt_FadePanel));
    // An empty pointer is not all zero: it has no object but does have a control block of the null
    // kind, with a use count of 1. Code that releases the member can therefore rely on a block
    // being there.
    for (const SharedPtr* m : {&q.layout.ptr, &q.texture.ptr}) {
        EXPECT_EQ(m->obj, 0u);
        ASSERT_NE(m->ctrl, 0u);
        EXPECT_EQ(ref<OwningControlBlock>(m->ctrl).use, 1);
        EXPECT_EQ(ref<OwningControlBlock>(m->ctrl).size_flags, CONTROL_NULL_KIND);
    }
    // Begin and end both point at the shared empty string, so an unnamed panel has length 0 and no
    // buffer of its own.
    EXPECT_EQ(q.name.begin, wstring_empty_addr());
    EXPECT_EQ(q.name.end, wstring_empty_addr());
    EXPECT_EQ(q.phase, PANEL_HOLD);
    EXPECT_EQ(q.elapsed, 0);
    EXPECT_FLOAT_EQ(q.level, 0.0f);
    EXPECT_EQ(q.holdMs, 250);
    EXPECT_EQ(q.waitForSignal, 0);
    EXPECT_EQ(q.signalled, 0);
    // The struct was built by hand over raw memory, so it is also torn down by hand to release the
    // two control blocks.
    f_000c221c(gaddr(&q), 0, 0, 0, sp());
}

// The old object is disposed of exactly once and a new empty block takes its place, so the member
// can be reset, assigned or destroyed again afterwards.
TEST_F(FadePanels, ResetReleasesTheHeldObjectAndLeavesAnEmptyPointer) {
    FakeObject texture("texture");
    hold(p().texture.ptr, texture);
    f_000c1404(gaddr(&p().texture), 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(texture.addr(), 1).size(), 1u);  // disposed through its deleting destructor
    EXPECT_EQ(p().texture.ptr.obj, 0u);
    ASSERT_NE(p().texture.ptr.ctrl, 0u);
    EXPECT_EQ(ref<OwningControlBlock>(p().texture.ptr.ctrl).use, 1);
}

TEST_F(FadePanels, DestructorsReleaseTheLayoutAndTheTexture) {
    for (u32 destructor : {0u, 1u, 2u, 3u, 4u}) {
        // Each round destroys the panel, so it has to be built again. This also clears the
        // recorded calls, which keeps the expected count at one per round.
        SetUp();
        FakeObject layout("layout"), texture("texture");
        hold(p().layout.ptr, layout);
        hold(p().texture.ptr, texture);
        const fn_t destructors[] = {f_000c1f94, f_000c1ffc, f_000c2064, f_000c221c, f_000c2284};
        // The last destructor also releases the label's font. The base constructor run by SetUp
        // does not reach the label, which lies outside the panel member, so the font pointer needs
        // a valid empty block first.
        if (destructor == 4) app_shared_empty(c.label.font.ptr, sp());
        destructors[destructor](panel(), 0, 0, 0, sp());
        EXPECT_EQ(ktest::calls_of(layout.addr(), 1).size(), 1u) << destructor;
        EXPECT_EQ(ktest::calls_of(texture.addr(), 1).size(), 1u) << destructor;
    }
}

// The layout is checked before the texture and the context, so an empty one ends the draw with
// neither of them touched.
TEST_F(FadePanels, DrawWithoutALayoutDoesNothing) {
    FakeObject context("context");
    f_000c0e94(panel(), context.addr(), 0, 0, sp());
    EXPECT_EQ(p().texture.ptr.obj, 0u);  // no texture was looked for
    EXPECT_TRUE(ktest::calls_of(context.addr()).empty());
}

TEST_F(FadePanels, DrawLoadsAMissingTextureBeforeSettingTheOpacity) {
    FakeObject texture("texture"), context("context");
    // An empty layout of the UI toolkit, held as the loader holds its layouts.
    const u32 layout = uielem::allocate(UI_LAYOUT_SIZE, sp());
    f_00319cf8(layout, 0, 0, 0, sp());
    app_shared_release(p().layout.ptr, sp());
    p().layout.ptr = uielem::owning_shared(layout, sp(), gaddr(vt_UiLayoutBlock));
    p().level = 0.25f;
    // The draw asks the application's render object for the display's view after setting the
    // opacity and looking up the frames: the child ends there, with the result of both checks.
    const auto draw_until_the_display = [&](const char* what) {
        // Status 7 can only come from the hook below, so a draw that returns early or fails
        // elsewhere is not taken for a success.
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
            static ktest::FakeObject render("render");
            // The hook runs in the middle of the draw and ends the child there. The texture check
            // looks at the control block and not at the object, so it also holds in the round
            // where the file is missing and no texture is found.
            render.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
                if (slot == RENDER_VIEW_RECORD)
                    std::exit(uielem::layout(layout).opacity == 0.25f && p().texture.ptr.ctrl != 0 ? 7 : 1);
                return 0;
            };
            // Replaces the application's render object inside the child only, which leaves the
            // parent's application as it was for the second round.
            ref<GameApplication>(app).base.render.ptr.obj = render.addr();
            f_000c0e94(panel(), context.addr(), 0, 0, sp());
        });
        EXPECT_EQ(r.status, 7) << what << "\n" << r.err;
    };
    draw_until_the_display(
        "no texture yet: loading the frames from a missing file finds nothing, the opacity is "
        "still set");
    // The second round starts with a texture already held, so the draw can go on to the opacity
    // without loading one.
    hold(p().texture.ptr, texture);
    draw_until_the_display("texture loaded");
}

// The logo panel takes its hold and phase from the arguments. The timed panel is passed zeros and
// still ends up with 3000 ms and the fade-in, so those values come from its constructor.
TEST_F(FadePanels, NamedConstructorsNameThePanelBeforeAskingForTheLayout) {
    struct Case {
        const char* what;
        std::function<void()> construct;
        u32 table;
        s32 hold, phase;
    } cases[] = {
        {"logo", [&] { f_000c2e24(panel(), 100, PANEL_HOLD, 0, sp()); }, gaddr(vt_LogoPanel), 100,
         PANEL_HOLD},
        {"timed", [&] { f_000c26f8(panel(), 0, 0, 0, sp()); }, gaddr(vt_TimedPanel), 3000, PANEL_FADE_IN},
    };
    for (const Case& k : cases) {
        k.construct();
        EXPECT_EQ(p().vtable, k.table) << k.what;
        // The name must no longer be the empty string of the base constructor, whose begin and end
        // are equal.
        EXPECT_GT(p().name.end, p().name.begin) << k.what;
        EXPECT_EQ(p().holdMs, k.hold) << k.what;
        EXPECT_EQ(p().phase, k.phase) << k.what;
        EXPECT_EQ(p().layout.ptr.obj, 0u) << k.what << ": no UI document is loaded, the layout is empty";
        EXPECT_NE(p().layout.ptr.ctrl, 0u) << k.what;
    }
}

}  // namespace
