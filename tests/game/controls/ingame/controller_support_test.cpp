// The controller's small operations: mode predicates, the HUD visibility test up to the player's
// query, the HUD fades, the counter panel sequence, the banner fade and queue, the fire action's
// first question and the static limits record.
#include <cstdlib>
#include <string>
#include <vector>

#include "../../shell/child_stop.h"
#include "../../world/world_test_util.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/player/player_support.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/fade_types.h"
#include "game/world/screen_scale.h"

namespace {

using worldtest::sp;

// A real player constructed on a world (not built: it has no body), destroyed through its own
// destructor.
class RealPlayer {
public:
    // The block is zeroed first and the members are then constructed in place. Health is set
    // afterwards because the HUD test treats a player with zero health as dead.
    explicit RealPlayer(u32 world) : block_(std::calloc(1, PLAYER_SIZE)) {
        pl::construct_members(addr(), world, sp());
        p().health = 50.0f;
    }
    ~RealPlayer() {
        // The destructor has to run while the block still exists, so the memory is freed only
        // after it.
        f_0018aa34(addr(), 0, 0, 0, sp());
        std::free(block_);
    }
    // A copy would hold the same block and destroy and free it a second time.
    RealPlayer(const RealPlayer&) = delete;
    RealPlayer& operator=(const RealPlayer&) = delete;
    u32 addr() const { return gaddr(block_); }
    Player& p() const { return ref<Player>(addr()); }

private:
    void* block_;
};

// Each test gets a zero-filled controller whose own constructor never runs, so any link a test
// does not set is null. TearDown frees the raw memory without a destructor; whatever a test
// attaches stays the test's to clean up.
class SupportTest : public ::testing::Test {
protected:
    void SetUp() override {
        worldtest::ensure_environment();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
    }
    void TearDown() override { std::free(k); }
    u32 c() const { return gaddr(k); }
    // The boolean answer is the low byte of the returned word; the mask drops the bits above it.
    bool ask(fn_t f) { return lo32(f(c(), 0, 0, 0, sp())) & 0xFF; }
    InGameController* k = nullptr;
};

TEST_F(SupportTest, ModePredicates) {
    for (s32 mode = -1; mode <= 16; mode++) {
        const bool menu =
            mode == 2 || mode == 3 || mode == 4 || mode == 5 || mode == 7 || (mode >= 11 && mode <= 14);
        k->mode = mode;
        k->captureMode = Capture::None;
        // The first predicate is asked only with no capture; the second accepts mode 1 as well and
        // needs the capture to be None. In mode 1 the answers are false and true, and the second
        // turns false under captures 1, 2 and 3.
        EXPECT_EQ(ask(f_000681b8), menu) << mode;
        EXPECT_EQ(ask(f_00068214), menu || mode == 1) << mode;
        for (s32 capture : {1, 2, 3}) {
            k->captureMode = capture;
            EXPECT_FALSE(ask(f_00068214)) << mode << " " << capture;
        }
    }
    k->captureMode = Capture::None;
    k->mode = ControllerMode::WeaponSelect;
    EXPECT_FALSE(ask(f_00068a10)) << "no world, no player";
}

TEST_F(SupportTest, TheHudIsHiddenInMenusUnderCaptureAndWithoutAPlayer) {
    worldtest::BareWorld w;
    for (s32 mode : {4, 5, 6, 8, 9, 10, 11, 12, 13, 14}) {
        k->world = w.addr();
        k->mode = mode;
        EXPECT_FALSE(ask(f_0006a110)) << mode;
    }
    k->mode = ControllerMode::Play;
    k->captureMode = Capture::PlayerTouch;
    EXPECT_FALSE(ask(f_0006a110));
    k->captureMode = Capture::None;
    k->world = 0;
    EXPECT_FALSE(ask(f_0006a110)) << "no world";
    k->world = w.addr();
    EXPECT_FALSE(ask(f_0006a110)) << "no player";
    RealPlayer player(w.addr());
    // From here the world has a living player, so the mode decides the answer.
    w.g->target.ptr.obj = player.addr();
    // These are the modes from 0 to 15 that the hidden list above leaves out. Modes 2, 3 and 7
    // show the HUD although the menu predicate accepts them.
    for (s32 mode : {0, 1, 2, 3, 7, 15}) {
        k->mode = mode;
        EXPECT_TRUE(ask(f_0006a110)) << mode;
    }
    k->mode = ControllerMode::Play;
    player.p().state = 27;
    EXPECT_FALSE(ask(f_0006a110)) << "inactive player";
    // The state goes back to 0 before the health drops, so the next refusal comes from the health
    // and not from state 27.
    player.p().state = 0;
    player.p().health = 0.0f;
    EXPECT_FALSE(ask(f_0006a110)) << "dead player";
    // The player is declared after the world and so is destroyed first; clearing the target keeps
    // the world from holding its address after that.
    w.g->target.ptr.obj = 0;
}

TEST_F(SupportTest, HudFadesStartFromTheTuningTime) {
    // The time is word 824 of the tuning table, at byte offset 3296. Reading it here keeps the
    // expectation in step with the table.
    const s32 t = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 824 * 4);
    k->hudFlagA = 1;
    f_00069b98(c(), 0, 0, 0, sp());
    EXPECT_EQ(k->hudFlagA, 0);
    EXPECT_EQ(k->hudFade2.duration, t);
    EXPECT_EQ(k->hudFade2.curve, 0);
    EXPECT_EQ(k->hudFade.curve, 1);
    EXPECT_EQ(k->hudFade.flags, TIMER_RUNNING);
    f_00069bdc(c(), 0, 0, 0, sp());
    EXPECT_EQ(k->hudFlagA, 1);
    EXPECT_EQ(k->hudFade2.curve, 9);
    EXPECT_EQ(k->hudFade.curve, 12);
    EXPECT_EQ(k->hudFade.duration, t);
    // The overlay fade has a fixed duration of 500 and does not use the tuning time.
    f_00069b30(c(), 0, 0, 0, sp());
    EXPECT_EQ(k->overlayFade.duration, 500);
    EXPECT_EQ(k->overlayFade.curve, 17);
    EXPECT_EQ(k->overlayFade.flags, TIMER_RUNNING);
}

TEST_F(SupportTest, TheCounterPanelPassesItsStatesAndRestsAfterTheFades) {
    k->counterPanelState = 0;
    // The fields are elapsed time, duration, flags and curve. The first fade is started by hand
    // because a stopped panel does not advance.
    k->counterPanelFade = {0, 250, TIMER_RUNNING, 2};
    std::vector<s32> states = {0};
    s32 elapsed = 0;
    // The time bound turns a panel that never reaches state 4 into a failed expectation instead of
    // an endless loop.
    while (k->counterPanelState != 4 && elapsed < 10000) {
        f_00069a60(c(), 50, 0, 0, sp());
        elapsed += 50;
        if (states.back() != k->counterPanelState) states.push_back(k->counterPanelState);
    }
    EXPECT_EQ(states, (std::vector<s32>{0, 1, 2, 3, 4}));
    // Each fade stops once it runs past its end: one 50 ms step beyond each of the four.
    EXPECT_EQ(elapsed, 2500 + 4 * 50);
    EXPECT_EQ(k->counterValue, elapsed);
    EXPECT_EQ(k->counterPanelFade.flags & TIMER_RUNNING, 0u);
    f_00069a60(c(), 50, 0, 0, sp());
    EXPECT_EQ(k->counterValue, elapsed) << "a stopped panel counts no more";
    EXPECT_EQ(k->counterPanelState, 4);
}

TEST_F(SupportTest, ABannerShownForItsHoldTimeFadesOut) {
    // Arguments travel as 32-bit words, so fbits passes a float's bit pattern and asf turns a
    // returned word back into a float.
    f_000650f8(gaddr(&k->bannerFade), 0, fbits(1000.0f), fbits(0.0f), sp());
    f_00064b64(gaddr(&k->bannerFade), fbits(1.0f), 0, 0, sp());
    float v = 0.0f, peak = 0.0f;
    s32 t = 0;
    for (; t < 10000; t += 100) {
        v = asf(lo32(f_00069f08(c(), 100, 0, 0, sp())));
        peak = std::max(peak, v);
        // The value is also low before the banner has faded in, so the hold time must have passed
        // before a low value counts as the end.
        if (k->bannerTime > 3000 && v < 0.01f) break;
    }
    EXPECT_GT(peak, 0.9f);
    EXPECT_GT(k->bannerTime, 3000);
    EXPECT_LT(v, 0.01f) << "faded out after the hold";
    EXPECT_LT(t, 10000);
}

TEST_F(SupportTest, TheMarkerFlagSetsThePulseTargetAndTheEntityForwardersSecondQuery) {
    // The touch controls' entity forwarder sits in the slot at +188 of the touch controls; only
    // its enabled byte is looked at here.
    std::vector<u8> forwarder(44, 0);
    // 7 is neither of the values expected below, so the first case shows that the byte is really
    // written.
    forwarder[4] = 7;
    SharedPtr& slot = ref<SharedPtr>(c() + offsetof(InGameController, touchLook) + 188);
    slot = {gaddr(forwarder.data()), 0};
    f_000650f8(gaddr(&k->markerPulse), 0, fbits(250.0f), fbits(1.0f), sp());
    struct Case {
        u32 flag;
        u8 enabled;
        float target;
    };
    // Only the low byte of the flag counts: 0x100 has a zero low byte and means off, while 0x1FF
    // means on and is stored as 1.
    for (const Case& t : {Case{0, 0, 0.0f}, Case{1, 1, 1.0f}, Case{0x100, 0, 0.0f}, Case{0x1FF, 1, 1.0f}}) {
        f_00069f7c(c(), t.flag, 0, 0, sp());
        EXPECT_EQ(forwarder[4], t.enabled) << t.flag;
        EXPECT_EQ(k->markerPulse.input, t.target) << t.flag;
    }
    slot = {0, 0};
    f_00069f7c(c(), 1, 0, 0, sp());  // no forwarder before the controls are set up: only the pulse
    EXPECT_EQ(k->markerPulse.input, 1.0f);
}

TEST_F(SupportTest, TheBannerQueueEmptiesAndKeepsItsStorage) {
    std::vector<BannerEntry> entries(2);
    for (auto& e : entries) cu::wstr_literal(e.text, u"banner", sp());
    const u32 b = gaddr(entries.data());
    // The queue starts full, with its end equal to its capacity end. Emptying it must move only
    // the end back to the beginning.
    k->bannerQueue = {b, b + 2 * u32(sizeof(BannerEntry)), b + 2 * u32(sizeof(BannerEntry)), 0};
    f_0006ad3c(c(), 0, 0, 0, sp());
    EXPECT_EQ(k->bannerQueue.begin, b);
    EXPECT_EQ(k->bannerQueue.end, b);
    EXPECT_EQ(k->bannerQueue.cap_end, b + 2 * u32(sizeof(BannerEntry)));
}

TEST_F(SupportTest, TheFireActionAsksThePlayerFirstAndNothingWithoutOne) {
    worldtest::BareWorld w;
    k->world = w.addr();
    k->hudFlagC = 1;
    f_000687b0(c(), 0, 0, 0, sp());  // no player: nothing happens
    // A held player is asked for its buttons first; in the push-and-pull (grab phase 5) neither
    // button acts, and nothing else is offered.
    const auto r = childstop::run([&] {
        RealPlayer& player = *new RealPlayer(w.addr());
        player.p().state = 9;
        player.p().grabKind = 5;
        w.g->target.ptr.obj = player.addr();
        f_000687b0(c(), 0, 0, 0, sp());
        // The parent compares the child's status and output, so the phase is printed instead of
        // being read from the player.
        std::printf("grab=%d\n", player.p().grabKind);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "grab=5\n");
}

TEST_F(SupportTest, TheLimitsRecordHoldsTheUnboundedRange) {
    const u32 record = lo32(f_00068780(0, 0, 0, 0, sp()));
    // A null address must end the test here, because the loop below reads through it.
    ASSERT_NE(record, 0u);
    // 2147483647 is the largest signed 32-bit value; it fills the third and fourth words, with
    // zeros on either side.
    const u32 expected[6] = {0, 0, 2147483647u, 2147483647u, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(ref<u32>(record + 4 * i), expected[i]) << i;
}

// Banner ageing: only the front of the queue leaves, the rest keep their order; a fading play
// state holds every text where it is.
TEST_F(SupportTest, BannerTextsAgeAndLeaveFromTheFront) {
    std::vector<BannerEntry> entries(3);
    const char16_t* texts[] = {u"first", u"second", u"third"};
    const s32 times[] = {10, 50, 300};
    for (int i = 0; i < 3; i++) {
        cu::wstr_literal(entries[i].text, texts[i], sp());
        entries[i].remaining = times[i];
    }
    const u32 b = gaddr(entries.data());
    k->bannerQueue = {b, b + 3 * u32(sizeof(BannerEntry)), b + 3 * u32(sizeof(BannerEntry)), 0};
    auto remaining = [&] {
        std::vector<s32> out;
        // The walk uses the queue's own bounds, so entries that have left are not counted although
        // the vector still holds three.
        for (u32 e = k->bannerQueue.begin; e < k->bannerQueue.end; e += sizeof(BannerEntry))
            out.push_back(ref<BannerEntry>(e).remaining);
        return out;
    };
    FadeOverlayState fading{};
    fading.mode = FADE_IDLE + 1;
    k->playState = gaddr(&fading);
    f_0006b378(c(), 20, 0, 0, sp());
    EXPECT_EQ(remaining(), (std::vector<s32>{10, 50, 300})) << "held while the play state fades";

    FadeOverlayState idle{};
    k->playState = gaddr(&idle);
    f_0006b378(c(), 20, 0, 0, sp());
    // The step of 20 uses up the first text's 10 and leaves 50 - 20 = 30 and 300 - 20 = 280.
    EXPECT_EQ(remaining(), (std::vector<s32>{30, 280}));
    const WString& front = ref<BannerEntry>(k->bannerQueue.begin).text;
    EXPECT_EQ(std::u16string(ptr<char16_t>(front.begin), wstring_length(front)), u"second");
    // A missing play state does not hold the texts. Both remaining times, 30 and 280, are below
    // 290, so one call removes two entries.
    k->playState = 0;
    f_0006b378(c(), 290, 0, 0, sp());  // both expire: the queue empties
    EXPECT_TRUE(remaining().empty());
    EXPECT_EQ(k->bannerQueue.begin, b);
}

// The screen-size parameters: the play view's size as floats, or with the scale flag in layout
// units, truncated; nothing without a play state.
TEST_F(SupportTest, ScreenSizeParametersReadThePlayView) {
    // The scale is a global shared with other code, so it is put back at the end.
    const ScreenScale saved = g_screen_scale;
    g_screen_scale.scale = 1.5f;
    std::vector<u8> play(PLAY_STATE_SIZE, 0);
    ref<s32>(gaddr(play.data()) + 4) = 800;
    // An odd height tells truncation from rounding: 481 / 1.5 is about 320.67, which gives 320 and
    // not 321.
    ref<s32>(gaddr(play.data()) + 8) = 481;
    const struct {
        // A zero scale flag returns the bits of a float and a non-zero one an integer, so the
        // expected results are kept as raw words.
        bool with_play;
        u32 scale;
        u32 width, height;  // result words
    } rows[] = {
        {true, 0, fbits(800.0f), fbits(481.0f)},
        {true, 1, 533, 320},  // 533.3 and 320.7 truncated
        {true, 7, 533, 320},  // any non-zero flag
        {false, 0, fbits(0.0f), fbits(0.0f)},
        {false, 1, 0, 0},
    };
    for (const auto& row : rows) {
        k->playState = row.with_play ? gaddr(play.data()) : 0;
        EXPECT_EQ(lo32(f_0006a264(c(), row.scale, 0, 0, sp())), row.width) << row.with_play << row.scale;
        EXPECT_EQ(lo32(f_0006a228(c(), row.scale, 0, 0, sp())), row.height) << row.with_play << row.scale;
    }
    k->playState = 0;
    g_screen_scale = saved;
}

}  // namespace
