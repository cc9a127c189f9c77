// The controller's HUD texts and screens: the subtitle reveal over a laid-out text, the banner
// lines' fade at both ends of their time, the counter panel's restart, the screens drawn only
// while shown, the anchored touch buttons, the weapon-slot blink callback and the level status.
#include <cstdlib>
#include <vector>

#include "../../render/render2d_test_util.h"
#include "../../world/world_test_util.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/step_sequences.h"
#include "game/ui_toolkit/callbacks.h"

namespace {

using worldtest::sp;

// Guest address of the tuning values, indexed here in 4-byte entries: entry 976 lies at byte 3904.
// The fixtures do not restore what a test writes, so each test should set the entries it depends
// on.
u32 tuning() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }

// Works on a zero-filled controller with no constructor run: a pointer, timer or flag that a test
// does not set is zero.
class HudScreens : public ::testing::Test {
protected:
    void SetUp() override {
        worldtest::ensure_environment();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
    }
    void TearDown() override {
        // The layout hangs off the controller only by its guest address, so it has to be dropped
        // before the controller's memory is freed.
        controller_drop_subtitle_layout(c(), sp());
        std::free(k);
    }
    u32 c() const { return gaddr(k); }
    BannerScreen& subtitle() { return ref<BannerScreen>(c() + offsetof(InGameController, subtitleScreen)); }

    // A laid-out text of `n` lines, cached as the controller's subtitle layout.
    u32 make_layout(u32 n) {
        const u32 layout = cu::alloc_object(sizeof(HeapVector), sp());
        HeapVector& lines = ref<HeapVector>(layout);
        lines = {0, 0, 0, 0};
        // Room for all n lines is reserved first, because the loop writes straight at the end
        // pointer and never grows the vector. The returned begin address therefore stays valid
        // until the layout is dropped.
        EXPECT_TRUE(r2d::vec_reserve(lines, sizeof(TextLine), n, sp()));
        for (u32 i = 0; i < n; i++) {
            ref<TextLine>(lines.end) = TextLine{1.0f, {0, 0, 0, 0}};
            lines.end += sizeof(TextLine);
        }
        k->subtitleLayout = layout;
        return lines.begin;
    }
    // Turns a glyph pointer into a line index. Both addresses must come from the same layout; the
    // end pointer gives the line count.
    s32 line_of(u32 p, u32 first) const { return s32((p - first) / sizeof(TextLine)); }

    InGameController* k = nullptr;
};

TEST_F(HudScreens, TheSubtitleRevealMovesOneChunkPerChunkTimeAndDropsTheLayoutAfterTheLast) {
    // Entry 976 is the number of lines in a chunk. Twelve lines are thus revealed as 0 to 5, 5 to
    // 10 and 10 to 12.
    ref<s32>(tuning() + 976 * 4) = 5;
    StepSequence record{};
    // Far more than the 1599 the test spends in total, so the record cannot finish and end the
    // reveal early.
    record.remaining = 100000;
    k->subtitleRecord = gaddr(&record);
    const u32 first = make_layout(12);
    k->subtitleGlyphBegin = first;
    k->subtitleGlyphEnd = first + 5 * sizeof(TextLine);
    k->subtitleCountdown = k->subtitleChunkTime = 400;

    f_00069c20(c(), 399, 0, 0, sp());
    EXPECT_EQ(line_of(k->subtitleGlyphEnd, first), 5) << "the countdown has not run out";
    EXPECT_EQ(record.remaining, 100000 - 399) << "the record advances with the frame";

    struct Step {
        s32 begin, end;
    };
    // 7 lines left: the end moves by a chunk; then 2 left: it moves to the end.
    for (const Step& s : {Step{5, 10}, Step{10, 12}}) {
        // The first pass starts with 1 left on the countdown and overshoots by 399. The reload is
        // a plain 400: the overshoot is not carried into the next chunk.
        f_00069c20(c(), 400, 0, 0, sp());
        ASSERT_NE(k->subtitleLayout, 0u);
        EXPECT_EQ(line_of(k->subtitleGlyphBegin, first), s.begin);
        EXPECT_EQ(line_of(k->subtitleGlyphEnd, first), s.end);
        EXPECT_EQ(k->subtitleCountdown, 400) << "reloaded";
    }
    f_00069c20(c(), 400, 0, 0, sp());
    EXPECT_EQ(k->subtitleLayout, 0u) << "the last chunk has had its time";
    EXPECT_NE(k->subtitleRecord, 0u) << "the record plays on";
}

TEST_F(HudScreens, ExactlyAChunkLeftGoesToTheEndAndAZeroChunkShowsTheRestAtOnce) {
    StepSequence record{};
    record.remaining = 100000;
    k->subtitleRecord = gaddr(&record);
    struct Case {
        s32 chunk;
        u32 lines, shown;
        s32 begin, end;
    };
    for (const Case& t :
         {Case{5, 10, 5, 5, 10}, Case{5, 11, 5, 5, 10}, Case{0, 9, 3, 3, 9}, Case{-2, 9, 3, 3, 9}}) {
        ref<s32>(tuning() + 976 * 4) = t.chunk;
        const u32 first = make_layout(t.lines);
        k->subtitleGlyphBegin = first;
        k->subtitleGlyphEnd = first + t.shown * sizeof(TextLine);
        // A countdown of 1 and a step of 1 land on exactly zero, which already counts as run out.
        k->subtitleCountdown = 1;
        f_00069c20(c(), 1, 0, 0, sp());
        EXPECT_EQ(line_of(k->subtitleGlyphBegin, first), t.begin) << t.chunk << " " << t.lines;
        EXPECT_EQ(line_of(k->subtitleGlyphEnd, first), t.end) << t.chunk << " " << t.lines;
        // make_layout overwrites the cached address without releasing the old layout, so each case
        // must drop its own.
        controller_drop_subtitle_layout(c(), sp());
    }
}

TEST_F(HudScreens, AFinishedSubtitleClosesAShownScreenOnce) {
    StepSequence record{};
    record.finished = 1;
    k->subtitleRecord = gaddr(&record);
    const u32 first = make_layout(3);
    k->subtitleGlyphBegin = first;
    k->subtitleGlyphEnd = first + sizeof(TextLine);
    k->subtitleCountdown = 1;
    struct Case {
        s32 state, after;
    };
    // Only a screen that is shown or fading in starts to fade out; a hidden one must not be woken
    // by the finished record.
    for (const Case& t :
         {Case{BannerState::Hidden, BannerState::Hidden}, Case{BannerState::Shown, BannerState::FadingOut},
          Case{BannerState::FadingIn, BannerState::FadingOut}}) {
        subtitle().state = t.state;
        // 50 is more than the countdown of 1, so only the finished record can explain the glyph
        // range and countdown checked below staying put.
        f_00069c20(c(), 50, 0, 0, sp());
        EXPECT_EQ(subtitle().state, t.after) << t.state;
    }
    EXPECT_EQ(line_of(k->subtitleGlyphEnd, first), 1) << "a finished record reveals nothing more";
    EXPECT_EQ(k->subtitleCountdown, 1);
}

TEST_F(HudScreens, TheCounterPanelRestartsUnlessTheSlotIsOnItsFirstStart) {
    const u32 entry = lo32(f_001b7b30(lo32(f_001bb50c(0, 0, 0, 0, sp())), 0, 0, 0, sp()));
    // The profile may have no slot. The restart is still checked then, and the first-start case is
    // skipped.
    SaveSlot* slot = entry ? ptr<SaveSlot>(ref<u32>(entry)) : nullptr;
    for (u8 first : {u8(0), u8(1)}) {
        if (slot) slot->gameFlagA = first;
        if (!slot && first) continue;  // no slot in this profile: only the restart case applies
        // The state and value start away from what a restart writes, so both outcomes can be told
        // apart.
        k->counterPanelState = 4;
        k->counterValue = 77;
        k->counterPanelFade = {0, 0, 0, 0};
        f_00069b44(c(), 0, 0, 0, sp());
        if (first) {
            EXPECT_EQ(k->counterPanelState, 4);
            EXPECT_EQ(k->counterValue, 77);
        } else {
            EXPECT_EQ(k->counterPanelState, 0);
            EXPECT_EQ(k->counterValue, 0);
            EXPECT_EQ(k->counterPanelFade.duration, 250);
            EXPECT_EQ(k->counterPanelFade.curve, 2);
            EXPECT_EQ(k->counterPanelFade.flags & TIMER_RUNNING, TIMER_RUNNING);
        }
    }
    // The slot belongs to the profile and outlives this fixture, so the flag set by the loop is
    // cleared for later tests.
    if (slot) slot->gameFlagA = 0;
}

TEST_F(HudScreens, AnchoredButtonsKeepTheirPointAndShowOnTheTouchControls) {
    // The touch controls' three anchored button regions (member slots 80, 92 and 104).
    u8 regions[3][12] = {};
    const u32 look = c() + offsetof(InGameController, touchLook);
    for (u32 i = 0; i < 3; i++) ref<u32>(look + 80 + 12 * i) = gaddr(regions[i]);
    struct Case {
        fn_t set;
        fn_t shown;
        Anchor InGameController::*anchor;
    };
    // The pairing does not follow address order: the second setter is answered by f_0007e080 and
    // the third by f_0007e028.
    const Case cases[] = {{f_0006a090, f_0007dfd0, &InGameController::buttonAnchor0},
                          {f_0006a0bc, f_0007e080, &InGameController::buttonAnchor1},
                          {f_0006a0e8, f_0007e028, &InGameController::buttonAnchor2}};
    for (const Case& t : cases) {
        // Four different values, so a swapped or skipped component would show.
        const float point[4] = {1.5f, -2.0f, 3.25f, 1.0f};
        t.set(c(), gaddr(point), 1, 0, sp());
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(((*k).*t.anchor).v[i], point[i]);
        EXPECT_EQ(lo32(t.shown(look, 0, 0, 0, sp())) & 0xFF, 1u);
        t.set(c(), gaddr(point), 0, 0, sp());
        EXPECT_EQ(lo32(t.shown(look, 0, 0, 0, sp())) & 0xFF, 0u);
    }
}

TEST_F(HudScreens, TheBlinkCallbackOfASelectedSlotClearsTheWeaponButtonsFlag) {
    CallbackHolder done = controller_bound_call(c(), img(guest_addr_of(f_00068258)), sp());
    ASSERT_NE(done.manager, 0u);
    CallbackHolder copy{};
    callback_copy(copy, done, sp());
    // The source is destroyed before the call, so the invocation rests on what the copy itself
    // holds. Each holder is destroyed exactly once.
    callback_destroy(done, sp());
    k->weaponButtonsFlag = 1;
    callback_invoke(copy, 0, 0, 0, sp());
    EXPECT_EQ(k->weaponButtonsFlag, 0) << "the copy outlives the holder it came from";
    callback_destroy(copy, sp());

    // No buttons and no world: the flag is set for the blink to come and nothing else happens.
    f_0006a2ec(c(), 2, 0, 0, sp());
    // The callback left the flag at 0, so the 1 comes from this call.
    EXPECT_EQ(k->weaponButtonsFlag, 1);
}

TEST_F(HudScreens, TheLevelStatusIsSpecialOnlyWhenItsQueryAnswersThree) {
    ktest::FakeObject level("level");
    // 2 and 4 sit on either side of 3 and rule out a test for "at least" or "at most".
    for (u32 answer : {0u, 2u, 3u, 4u}) {
        level.answers[4] = answer;
        EXPECT_EQ(lo32(f_0006a680(level.addr(), 0, 0, 0, sp())), answer == 3 ? 1u : 0u) << answer;
    }
    EXPECT_EQ(lo32(f_0006a680(0, 0, 0, 0, sp())), 0u) << "no level object";
}

// The banner lines on a real 2D renderer: the colour reaching the renderer carries the fade alpha
// at both ends of a line's display time, red and blue exchanged.
class BannerLines : public r2dtest::Renderer2DTest {
protected:
    void SetUp() override {
        r2dtest::Renderer2DTest::SetUp();
        worldtest::ensure_environment();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        k->playState = gaddr(play_state);
        // Entry 258 is the display time, 259 the fade time at either end and 260 the text colour.
        ref<s32>(tuning() + 258 * 4) = 4000;
        ref<s32>(tuning() + 259 * 4) = 500;
        ref<u32>(tuning() + 260 * 4) = 0x112233;
    }
    void TearDown() override {
        std::free(k);
        r2dtest::Renderer2DTest::TearDown();
    }
    InGameController* k = nullptr;
    s32 play_state[3] = {0, 800, 480};
};

TEST_F(BannerLines, EachLineFadesInAndOutAtTheEndsOfItsTime) {
    struct Case {
        s32 remaining;
        u32 alpha;
    };
    // With a fade of 500, 3750 left means 250 elapsed: half of 255, truncated to 127. 250 left
    // gives the same on the way out, and 2000 lies clear of both fades.
    for (const Case& t : {Case{4000, 0}, Case{3750, 127}, Case{2000, 255}, Case{250, 127}, Case{0, 0}}) {
        BannerEntry e{};
        cu::wstr_literal(e.text, u"banner", sp());
        e.remaining = t.remaining;
        const u32 b = gaddr(&e);
        // A one-entry queue laid over the local entry, with its capacity ending at the same place.
        // The queue only borrows that storage, so it must be pointed elsewhere before it is drawn
        // again after the entry is gone.
        k->bannerQueue = {b, b + u32(sizeof e), b + u32(sizeof e), 0};
        // A marker colour that no case expects, so a draw that set nothing would be noticed.
        f_00353d90(r, 0x01020304, 0, 0, sp());
        f_0006adb0(gaddr(k), r, 0, 0, sp());
        EXPECT_EQ(state().colour, (t.alpha << 24) | 0x332211u) << t.remaining;
        EXPECT_EQ(state().blend_mode, 64);
        cu::wstr_free(e.text, sp());
    }
    k->bannerQueue = {0, 0, 0, 0};
    f_00353d90(r, 0x01020304, 0, 0, sp());
    f_0006adb0(gaddr(k), r, 0, 0, sp());
    EXPECT_EQ(state().colour, 0x01020304u) << "no lines, no colour change";

    ref<s32>(tuning() + 259 * 4) = 0;
    BannerEntry e{};
    cu::wstr_literal(e.text, u"banner", sp());
    // With the earlier fade of 500, 10 left would give an alpha of only 5, so 255 shows that the
    // zero fade time took effect.
    e.remaining = 10;
    const u32 b = gaddr(&e);
    k->bannerQueue = {b, b + u32(sizeof e), b + u32(sizeof e), 0};
    f_0006adb0(gaddr(k), r, 0, 0, sp());
    EXPECT_EQ(state().colour >> 24, 255u) << "no fade time: full strength, no division";
    cu::wstr_free(e.text, sp());
}

}  // namespace
