// The play modes: what entering each mode starts, the result menus' choices, the camera made
// when the state becomes active, and where a fade-out leads.
#include "game/screens/play_state_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace PlayStateField;

extern u32 g_play_layout_item_default[6];

namespace {

class PlayModesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        state.assign(PLAY_STATE_SIZE / 4, 0);
    }
    u32 s() { return gaddr(state.data()); }
    s32 mode() { return ref<s32>(s() + PLAY_STATE_MODE); }
    s32 fade_phase() { return ref<s32>(s() + 24); }
    s32 fade_duration() { return ref<s32>(s() + 32); }
    std::vector<u32> state;
};

TEST_F(PlayModesTest, EnteringAModeStartsItsFadeOrItsRevealOnly) {
    struct Case {
        s32 mode;
        s32 phase, duration;
        bool reveal_reset;
    } cases[] = {{0, 0, 0, false},    {14, 0, 0, false}, {-1, 0, 0, false},
                 {1, 1, 1000, false}, {2, 0, 0, false},  {4, 0, 0, true},
                 {5, 0, 0, true},     {6, 0, 0, false},  {11, 2, 1000, false}};
    for (const Case& c : cases) {
        ref<s32>(s() + ModeTime) = 77;
        ref<s32>(s() + 24) = 0;
        ref<s32>(s() + 32) = 0;
        ref<float>(s() + Reveal) = 5.0f;
        f_000b417c(s(), u32(c.mode), 0, 0, sp());
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(mode(), c.mode);
        EXPECT_EQ(ref<s32>(s() + ModeTime), 0);
        EXPECT_EQ(fade_phase(), c.phase);
        EXPECT_EQ(fade_duration(), c.duration);
        EXPECT_EQ(ref<float>(s() + Reveal) != 5.0f, c.reveal_reset);
    }
}

TEST_F(PlayModesTest, TheResultMenusMapTheirNamesToModes) {
    struct Case {
        s32 mode;
        const char16_t* name;
        s32 next;
        u32 consumed;
    } cases[] = {
        {4, u"quit", 7, 1},    {4, u"retry", 9, 1}, {4, u"continue", 4, 0}, {4, u"stray", 4, 0},
        {6, u"quit", 7, 1},    {6, u"retry", 9, 1}, {6, u"continue", 9, 1}, {6, u"quit_b", 12, 1},
        {6, u"quit_c", 13, 1}, {6, u"stray", 7, 0}, {6, u"qui", 7, 0},      {2, u"quit", 2, 0},
    };
    for (const Case& c : cases) {
        ref<s32>(s() + PLAY_STATE_MODE) = c.mode;
        u32 event[8] = {0, 1009};
        WString name = text(c.name);
        std::memcpy(&event[2], &name, sizeof name);
        const u32 r = lo32(f_000b4760(s(), gaddr(event), 0, 0, sp()));
        free_text(name);
        EXPECT_EQ(mode(), c.next) << c.mode << " " << std::string(c.name, c.name + 3);
        EXPECT_EQ(r, c.consumed);
    }
}

TEST_F(PlayModesTest, BecomingActiveMakesTheCameraForTheDisplayAndWaits) {
    FakeApp app(320, 200);
    ref<s32>(s() + PLAY_STATE_MODE) = 5;
    EXPECT_EQ(lo32(f_000b4d60(s(), 0, 0, 0, sp())), 1u);
    EXPECT_EQ(mode(), 0);
    EXPECT_NE(ref<u32>(s() + 20), 0u);
}

TEST_F(PlayModesTest, AFadeOutLeadsOnlyFromTheLeavingModes) {
    for (s32 m : {0, 2, 4, 6}) {
        ref<s32>(s() + PLAY_STATE_MODE) = m;
        f_000b5070(s(), 0, 0, 0, sp());  // nothing to report, nothing to do
        EXPECT_EQ(mode(), m);
    }
    // The leaving modes report their outcome to the play statistics and go on to their next state,
    // which enters the stack and opens its first page; mode 9's report also ends the in-game
    // controller's subtitle.
    struct Case {
        s32 mode;
        const char* stop;
    } cases[] = {{7, nullptr}, {8, nullptr}, {9, nullptr}, {12, nullptr}};
    for (const Case& c : cases) {
        ref<s32>(s() + PLAY_STATE_MODE) = c.mode;
        const auto r = childstop::run([&] {
            // The next state enters the application's stack (over a recording object's words).
            FakeApp app(320, 200);
            ktest::FakeObject stack("stack");
            app.app.base.stack = stack.addr();
            ref<StateStack>(stack.addr()).context = app.view_ref;
            f_000b5070(s(), 0, 0, 0, sp());
        });
        if (c.stop)
            EXPECT_TRUE(childstop::stopped_at(r, c.stop)) << c.mode << r.err;
        else
            EXPECT_EQ(r.status, 0) << c.mode << r.err;
    }
}

TEST_F(PlayModesTest, SmallOperationsAndTheLayoutItemDefault) {
    EXPECT_EQ(lo32(f_000b5354(0, 0, 0, 0, sp())), 1u);
    u32 word = 42;
    EXPECT_EQ(lo32(f_000b535c(gaddr(&word), 0, 0, 0, sp())), 42u);
    f_000b5398(0, 0, 0, 0, sp());
    EXPECT_EQ(g_play_layout_item_default[2], 0x7FFFFFFFu);
    EXPECT_EQ(g_play_layout_item_default[3], 0x7FFFFFFFu);
    EXPECT_EQ(g_play_layout_item_default[4], 0u);
}

}  // namespace
