// The in-game controller: its layout, the touch capture operations and their release rules,
// opening the pause menu, attaching to a world, the modal test and the per-frame update's early
// paths. Paths that reach parts not translated yet run in a child that must stop there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../shell/child_stop.h"
#include "../../ui_toolkit/ui_element_test_util.h"
#include "../../world/world_test_util.h"
#include "game/camera/utility_support.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/entity_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/player/player_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/widget_classes.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/world/game_world_layout.h"

namespace {

using worldtest::sp;

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        worldtest::ensure_environment();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        k->hudPanelMask = 15;
        // The seven panels and an empty widget table, as the set-up leaves them.
        SharedSlot* slots[7] = {&k->panelState[0],    &k->panelState[1],    &k->panelState[2],
                                &k->panelState[3],    &k->weaponPanelState, &k->actionPanelState,
                                &k->confirmPanelState};
        for (int i = 0; i < 7; i++) slots[i]->ptr.obj = panels[i].addr();
        auto& m = screens::widget_map(gaddr(k->hudWidgets));
        m.buckets = gaddr(g_ui_empty_buckets);
        m.bucketCount = 1;
        // The touch controls as the constructor makes them, with a handler in their chain that
        // notes the controller's state at every reset of the touch gesture; and the controller's
        // own handler chain with a handler that consumes nothing.
        f_00081c54(touch(), 0, 0, 0, sp());
        gesture.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            if (slot == HANDLER_RESET)
                resets.push_back(state(k->mode, k->captureMode, k->capturedObject, k->captureFlag));
            return 0;
        };
        SharedPtr g{gesture.addr(), 0}, h{handler.addr(), 0};
        f_0007ab3c(ref<ChainOwner>(touch()).chain.obj, gaddr(&g), 0, 0, sp());
        f_0007a688(chain(), 0, 0, 0, sp());
        f_0007ab3c(chain(), gaddr(&h), 0, 0, sp());
        ktest::clear_calls();
    }
    s32 panel_state(const SharedSlot& s) const { return ptr<ScreenStateMachine>(s.ptr.obj)->state; }
    void TearDown() override {
        vcall(touch(), HANDLER_DESTROY, 0, 0, 0, sp());
        f_0007ab9c(chain(), 0, 0, 0, sp());
        std::free(k);
    }
    u32 c() const { return gaddr(k); }
    u32 touch() const { return c() + offsetof(InGameController, touchLook); }
    u32 chain() const { return c() + offsetof(InGameController, handlers); }
    // Events the controller's handler chain offered to its handler.
    std::vector<u32> offered() {
        std::vector<u32> out;
        for (const auto& call : ktest::calls_of(handler.addr(), HANDLER_HANDLE)) out.push_back(call.a);
        return out;
    }
    void report() const {
        std::printf("mode=%d capture=%d object=%u flag=%u world=%u\n", k->mode, k->captureMode,
                    k->capturedObject, k->captureFlag, k->world);
    }
    std::string state(s32 mode, s32 capture, u32 object, u32 flag) const {
        char b[96];
        std::snprintf(b, sizeof b, "mode=%d capture=%d object=%u flag=%u", mode, capture, object, flag);
        return b;
    }
    InGameController* k = nullptr;
    ktest::FakeObject panels[7];
    ktest::FakeObject gesture{"gesture"}, handler{"handler"};
    std::vector<std::string> resets;  // the controller's state at each reset of the gesture
};

TEST_F(ControllerTest, ReleasesOnlyEndTheirOwnCaptureKind) {
    u32 holder = 0x1234, other = 0x5678;
    struct Case {
        s32 capture;
        u32 object;
        fn_t release;
        u32 argument;
        s32 capture_after;
        u32 object_after;
    } cases[] = {
        {Capture::Object, holder, f_0007426c, holder, Capture::None, 0},
        {Capture::Object, holder, f_0007426c, other, Capture::Object, holder},
        {Capture::PlayerTouch, holder, f_0007426c, holder, Capture::PlayerTouch, holder},
        {Capture::PlayerTouch, 0, f_00074290, 0, Capture::None, 0},
        {Capture::PlayerAction, 0, f_00074290, 0, Capture::PlayerAction, 0},
        {Capture::PlayerAction, 0, f_000742a4, 0, Capture::None, 0},
        {Capture::Object, holder, f_000742a4, 0, Capture::Object, holder},
    };
    for (const Case& t : cases) {
        k->mode = ControllerMode::Play;
        k->captureMode = t.capture;
        k->capturedObject = t.object;
        t.release(c(), t.argument, 0, 0, sp());
        EXPECT_EQ(k->captureMode, t.capture_after) << t.capture;
        EXPECT_EQ(k->capturedObject, t.object_after) << t.capture;
        EXPECT_EQ(k->mode, ControllerMode::Play);
    }
}

TEST_F(ControllerTest, ActionCaptureOutsideTheWeaponPanelTouchesNothingElse) {
    for (auto [fn, flag] : {std::pair<fn_t, u32>{f_000763f0, 1}, std::pair<fn_t, u32>{f_00076414, 0}}) {
        k->captureFlag = 7;
        k->captureMode = Capture::None;
        fn(c(), 0, 0, 0, sp());
        EXPECT_EQ(k->captureMode, Capture::PlayerAction);
        EXPECT_EQ(k->captureFlag, flag);
        EXPECT_EQ(k->mode, ControllerMode::Play);
    }
}

// Capture beginners: closing the weapon panel comes first and ends in mode 0; those that reset
// the touch gesture do it once, with the capture already in place.
TEST_F(ControllerTest, CaptureBeginnersCloseTheWeaponPanelAndResetTheGesture) {
    struct Case {
        const char* what;
        s32 mode;
        fn_t fn;
        u32 a1;
        bool resets_gesture;
        s32 mode_after;
        s32 capture_after;
        u32 flag_after;
    } cases[] = {
        {"object capture", ControllerMode::Play, f_000763dc, 0x4444, true, 0, Capture::Object, 0},
        {"touch capture", ControllerMode::Play, f_000764dc, 0, true, 0, Capture::PlayerTouch, 0},
        {"touch capture in the weapon panel", ControllerMode::WeaponSelect, f_000764dc, 0, true, 0,
         Capture::PlayerTouch, 0},
        {"action capture in the weapon panel", ControllerMode::WeaponSelect, f_000763f0, 0, false, 0,
         Capture::PlayerAction, 1},
        {"action capture without a flag", ControllerMode::WeaponSelect, f_00076414, 0, false, 0,
         Capture::PlayerAction, 0},
        {"stored action capture in the weapon panel", ControllerMode::WeaponSelect, f_00074234,
         Capture::PlayerAction, false, 0, Capture::PlayerAction, 0},
        {"stored object capture", ControllerMode::Play, f_00074234, Capture::Object, true, 0, Capture::Object,
         0},
        {"leave the weapon panel", ControllerMode::WeaponSelect, f_000741c0, 0, false, 0, Capture::None, 0},
    };
    for (const Case& t : cases) {
        k->mode = t.mode;
        k->captureMode = Capture::None;
        k->captureFlag = 0;
        k->capturedObject = 0;
        panels[4].words[0] = 77;
        resets.clear();
        const u32 object = t.fn == f_000763dc ? t.a1 : 0;
        t.fn(c(), t.a1, 0, 0, sp());
        const std::string after = state(t.mode_after, t.capture_after, object, t.flag_after);
        EXPECT_EQ(state(k->mode, k->captureMode, k->capturedObject, k->captureFlag), after) << t.what;
        EXPECT_EQ(resets, t.resets_gesture ? std::vector<std::string>{after} : std::vector<std::string>{})
            << t.what;
        EXPECT_EQ(panel_state(k->weaponPanelState), t.mode == ControllerMode::WeaponSelect ? 1 : 77)
            << t.what << ": only an open weapon panel closes";
    }
}

TEST_F(ControllerTest, StoringNoCaptureOrLeavingWithoutTheWeaponPanelCallsNothing) {
    k->captureMode = Capture::PlayerAction;
    f_00074234(c(), 0, 0, 0, sp());
    EXPECT_EQ(k->captureMode, Capture::None);
    k->mode = ControllerMode::Pause;
    f_000741c0(c(), 0, 0, 0, sp());
    EXPECT_EQ(k->mode, ControllerMode::Pause);
    f_00074234(c(), Capture::PlayerAction, 0, 0, sp());
    EXPECT_EQ(k->captureMode, Capture::PlayerAction);
    EXPECT_EQ(k->mode, ControllerMode::Pause) << "only the weapon panel closes";
}

TEST_F(ControllerTest, ThePauseMenuOpensOnlyOutsideMenusAndHolderCaptures) {
    for (s32 mode : {2, 3, 4, 5, 7, 11, 12, 13, 14}) {
        k->mode = mode;
        f_000742b8(c(), 0, 0, 0, sp());
        EXPECT_EQ(k->mode, mode);
    }
    auto* holder = static_cast<Entity*>(std::calloc(1, sizeof(Entity)));
    for (u32 type : {68u, 69u}) {
        holder->typeId = type;
        k->mode = ControllerMode::WeaponSelect;
        k->capturedObject = gaddr(holder);
        f_000742b8(c(), 0, 0, 0, sp());
        EXPECT_EQ(k->mode, ControllerMode::WeaponSelect) << type;
    }
    holder->typeId = 12;
    // From a non-modal mode the pause pauses the game: the touch gesture resets in the menu's
    // mode (no player: the reduced menu).
    for (s32 mode : {s32(ControllerMode::WeaponSelect), 15}) {
        k->mode = mode;
        k->capturedObject = 0;
        resets.clear();
        f_000742b8(c(), 0, 0, 0, sp());
        EXPECT_EQ(k->mode, ControllerMode::PauseReduced) << mode;
        EXPECT_EQ(resets, std::vector<std::string>{state(ControllerMode::PauseReduced, 0, 0, 0)}) << mode;
    }
    k->mode = ControllerMode::Leaving;
    f_000742b8(c(), 0, 0, 0, sp());
    EXPECT_EQ(k->mode, ControllerMode::PauseReduced);
    EXPECT_EQ(k->hudPanelMask, 2u) << "only panel 1";
    std::free(holder);
}

TEST_F(ControllerTest, AttachingSetsTheWorldChangesToPlayAndReleasesTheCapture) {
    worldtest::BareWorld w;
    k->mode = ControllerMode::Pause;
    k->captureMode = Capture::Object;
    k->capturedObject = 0x99;
    // The touch controls lay themselves out over the display's current screen.
    ktest::FakeObject display{"display"};
    u32 screen[32] = {};
    screen[16] = 800;
    screen[17] = 480;
    const u32 screen_ptr = gaddr(screen);
    display.answers[6] = gaddr(&screen_ptr);
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
    const auto r = childstop::run(
        [&] {
            ref<SharedPtr>(app + 12) = {display.addr(), 0};
            f_00076434(c(), w.addr(), 0, 0, sp());
        },
        [&] {
            report();
            const u32 main_chain = ref<u32>(touch() + 164);
            std::printf(
                "touch world=%d chain=%d\n", ref<ChainOwner>(touch()).world == w.addr(),
                main_chain && ref<HandlerChain>(main_chain).begin != ref<HandlerChain>(main_chain).end);
        });
    EXPECT_EQ(r.status, 0) << r.err;
    char expected[96];
    std::snprintf(expected, sizeof expected, "mode=0 capture=0 object=0 flag=0 world=%u", w.addr());
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("touch world=1 chain=1"), std::string::npos) << "the touch controls are set up\n"
                                                                      << r.out;
}

TEST_F(ControllerTest, ConstructionSetsTheTableAndClearsTheLinksBeforeTheTouchControls) {
    auto* made = static_cast<InGameController*>(std::malloc(sizeof(InGameController)));
    std::memset(made, 0xAB, sizeof *made);
    const auto r = childstop::run([&] { f_0006f84c(gaddr(made), 0, 0, 0, sp()); },
                                  [&] {
                                      const auto& touch = ref<ChainOwner>(gaddr(made->touchLook));
                                      const auto& chain = ref<HandlerChain>(gaddr(made->handlers));
                                      std::printf("vt=%d links=%u touch=%d chain=%d mode=%d mask=%u\n",
                                                  made->vtable == gaddr(vt_InGameController),
                                                  made->world | made->playState | made->hudScene,
                                                  touch.chain.obj != 0 && touch.enabled == 1,
                                                  chain.dispatching == 1 && chain.begin == chain.end,
                                                  made->mode, made->hudPanelMask);
                                  });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("vt=1 links=0 touch=1 chain=1 mode=0 mask=15"), std::string::npos) << r.out;
    std::free(made);
}

TEST_F(ControllerTest, TheModalTestCoversModesTwoToFourteen) {
    for (s32 mode = -1; mode <= 16; mode++) {
        k->mode = mode;
        EXPECT_EQ(lo32(f_0006e498(c(), 0, 0, 0, sp())), (mode >= 2 && mode <= 14) ? 1u : 0u) << mode;
    }
}

TEST_F(ControllerTest, TheUpdateWithoutAWorldDoesNothing) {
    k->mode = ControllerMode::ActionA;
    k->modeTime = 40;
    EXPECT_EQ(lo32(f_00074364(c(), 16, 0, 0, sp())), 0u);
    EXPECT_EQ(k->modeTime, 40);
    EXPECT_EQ(k->mode, ControllerMode::ActionA);
}

TEST_F(ControllerTest, TheUpdateStepsThePopupAndThePanelsBeforeTheControlsStep) {
    worldtest::BareWorld w;
    k->world = w.addr();
    k->modeTime = 5;
    ktest::clear_calls();
    const auto r = childstop::run(
        [&] { f_00074364(c(), 16, 0, 0, sp()); },
        [&] {
            size_t updated = 0;
            for (auto& p : panels)
                updated += ktest::calls_of(p.addr(), ScreenStateMachineSlot::Update).size();
            std::printf("modeTime=%d updated=%zu mask=%u\n", k->modeTime, updated, k->hudPanelMask);
        });
    EXPECT_EQ(r.status, 0) << "the whole update runs\n" << r.err;
    // Seven panel updates, then the HUD-shown bit goes off (no player), which enters the first
    // panel's new state and updates it once more.
    EXPECT_NE(r.out.find("modeTime=21 updated=8 mask=14"), std::string::npos) << r.out;
}

TEST_F(ControllerTest, TheControlsStepAdvancesTheTimersAndWantsNoIndicatorWithoutAPlayer) {
    worldtest::BareWorld w;
    k->world = w.addr();
    k->overlayFade = {0, 1000, TIMER_RUNNING, 0};
    k->markerSpin = {90, 100, TIMER_RUNNING | TIMER_LOOPING, 0};
    k->hudFlagB = 1;
    const auto r =
        childstop::run([&] { f_0006e514(c(), 30, 0, 0, sp()); },
                       [&] {
                           std::printf("overlay=%d spin=%d target=%g flagB=%u\n", k->overlayFade.elapsed,
                                       k->markerSpin.elapsed, k->markerPulse.input, k->hudFlagB);
                       });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("overlay=30 spin=20 target=0 flagB=0"), std::string::npos)
        << "no player: the pulse aims low and indicator A is not wanted\n"
        << r.out;
}

}  // namespace

namespace {

class RoutingTest : public ControllerTest {
protected:
    bool route(u32 event) { return lo32(f_0006ab98(c(), event, 0, 0, sp())) & 0xFF; }
    TapEventRecord tap{0, EVENT_TAP, 10, 20, 0, 0};
};

// An accepted named event still goes on to the widgets and the handler chain; the chain consuming
// nothing, the event counts as used by the named-event handler.
TEST_F(RoutingTest, NamedEventsGoToTheNamedEventHandlerFirst) {
    NamedEventRecord named{};
    named.kind = EVENT_NAMED;
    cu::wstr_literal(named.name, u"pause_resume", sp());
    k->mode = ControllerMode::PauseReduced;
    k->captureMode = Capture::PlayerAction;
    EXPECT_TRUE(route(gaddr(&named)));
    EXPECT_EQ(k->mode, ControllerMode::Play) << "the reduced pause menu resumed";
    EXPECT_EQ(offered(), std::vector<u32>{gaddr(&named)});
    cu::wstr_free(named.name, sp());
}

TEST_F(RoutingTest, AnActionCaptureSkipsTheWidgetsAndTheSubScreensEndRouting) {
    k->captureMode = Capture::PlayerAction;
    for (s32 mode : {4, 5, 6}) {
        k->mode = mode;
        EXPECT_FALSE(route(gaddr(&tap))) << mode;
    }
    EXPECT_TRUE(offered().empty()) << "the sub-screens end routing before the handler chain";
    // In play the handler chain is next; with the action capture the touch controls get nothing.
    k->mode = ControllerMode::Play;
    EXPECT_FALSE(route(gaddr(&tap)));
    EXPECT_EQ(offered(), std::vector<u32>{gaddr(&tap)});
    EXPECT_TRUE(ktest::calls_of(gesture.addr(), HANDLER_HANDLE).empty());
}

}  // namespace

namespace {

class ModeChangeTest : public ControllerTest {
protected:
    void change(s32 from, s32 to) {
        k->mode = from;
        k->modeTime = 123;
        k->hudPanelMask = 15;
        for (auto& p : panels) p.words[0] = 77;
        f_00072e24(c(), u32(to), 0, 0, sp());
    }
    s32 weapon() const { return panel_state(k->weaponPanelState); }
    s32 action() const { return panel_state(k->actionPanelState); }
    s32 confirm() const { return panel_state(k->confirmPanelState); }
};

// Changes that stay on one side of the modal boundary, or leave it: no touch reset. 77 marks a
// panel that was not switched.
TEST_F(ModeChangeTest, LeaveAndEnterActionsSwitchTheMaskAndThePanels) {
    struct Case {
        s32 from, to;
        u32 mask;
        s32 weapon, action, confirm;
    } cases[] = {
        {2, 3, 2, 77, 1, 77},
        {3, 2, 0xFFFFFFF3u, 77, 1, 77},
        {4, 2, 0xFFFFFFF3u, 77, 0, 77},
        {13, 3, 2, 77, 0, 77},
        {7, 0, 0, 77, 1, 1},
        {7, 2, 0xFFFFFFF3u, 77, 77, 1},
        {14, 0, 0, 77, 0, 77},
        {14, 8, 15, 77, 77, 77},
        {11, 7, 15, 0, 0, 0},
        {13, 7, 15, 77, 77, 0},
        {2, 6, 0, 77, 1, 77},
        {2, 15, 15, 77, 1, 77},
        {12, 13, 0, 77, 1, 77},
        {1, 0, 0, 1, 77, 77},
        {0, 1, 15, 0, 77, 77},
        {2, 7, 15, 77, 77, 0},
    };
    for (const Case& t : cases) {
        change(t.from, t.to);
        const std::string what = std::to_string(t.from) + "->" + std::to_string(t.to);
        EXPECT_EQ(k->mode, t.to) << what;
        EXPECT_EQ(k->modeTime, 0) << what;
        EXPECT_EQ(k->hudPanelMask, t.mask) << what;
        EXPECT_EQ(weapon(), t.weapon) << what;
        EXPECT_EQ(action(), t.action) << what;
        EXPECT_EQ(confirm(), t.confirm) << what;
    }
}

// Leaving the pause menu (modes 2 and 3) for any mode but the confirm panel lowers the player's
// aim unless the aim is held; other modes leave it alone. (The test profile has the aim toggle
// setting off.)
TEST_F(ModeChangeTest, LeavingThePauseMenuDropsAnAimThatIsNotHeld) {
    ASSERT_FALSE(lo32(f_001b8ad0(lo32(f_001bb50c(0, 0, 0, 0, sp())), 0, 0, 0, sp())) & 0xFF);
    Player* player = static_cast<Player*>(std::calloc(1, sizeof(Player)));
    GameWorld* world = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
    world->target.ptr.obj = gaddr(player);
    struct Case {
        s32 from, to;
        u8 held;
        u8 aim_after;
    } cases[] = {
        {2, 6, 0, 0}, {3, 6, 0, 0}, {3, 2, 0, 0},  {2, 6, 1, 1}, {3, 6, 1, 1},
        {2, 7, 0, 1}, {4, 6, 0, 1}, {13, 6, 0, 1}, {7, 6, 0, 1},
    };
    for (const Case& t : cases) {
        player->aimMode = 1;
        player->savedAimMode = t.held;
        k->world = gaddr(world);
        change(t.from, t.to);
        k->world = 0;
        const std::string what =
            std::to_string(t.from) + "->" + std::to_string(t.to) + " held " + std::to_string(t.held);
        EXPECT_EQ(k->mode, t.to) << what;
        EXPECT_EQ(player->aimMode, t.aim_after) << what;
    }
    std::free(world);
    std::free(player);
}

// The reset comes once the new mode is in place.
TEST_F(ModeChangeTest, EnteringTheModalRangeResetsTheTouchGestureFirst) {
    for (auto [from, to] : {std::pair{0, 10}, std::pair{1, 2}, std::pair{15, 14}}) {
        resets.clear();
        change(from, to);
        EXPECT_EQ(k->mode, to);
        EXPECT_EQ(resets, std::vector<std::string>{state(to, 0, 0, 0)}) << from << "->" << to;
    }
    resets.clear();
    change(10, 6);
    EXPECT_EQ(k->mode, ControllerMode::Leaving);
    EXPECT_TRUE(resets.empty()) << "10 to 6 stays modal";
}

std::string narrow(const WString& w) {
    std::string out;
    for (u32 a = w.begin; a && a < w.end; a += 2) out.push_back(char(ref<char16_t>(a)));
    return out;
}
std::string narrow(const char16_t* s) {
    std::string out;
    while (*s) out.push_back(char(*s++));
    return out;
}

// The weapon panel's label reads its open text once the panel is refreshed and its closed text
// once it closes; the action panel's label the same way round.
TEST_F(ModeChangeTest, ThePanelsSetTheirLabelsTexts) {
    screens::LabelWidget* labels[2];
    u32 texts[2];
    for (int i = 0; i < 2; i++) {
        labels[i] = static_cast<screens::LabelWidget*>(std::calloc(1, sizeof(screens::LabelWidget)));
        texts[i] = uitest::construct(uitest::Kind::Text);
        labels[i]->text.ptr.obj = texts[i];
    }
    k->weaponLabel.ptr.obj = gaddr(labels[0]);
    k->actionLabel.ptr.obj = gaddr(labels[1]);
    struct Case {
        fn_t panel;
        int label;
        const char16_t* text;
    } cases[] = {
        {f_00070c4c, 0, hud::kWeaponLabelOpen},   {f_00072808, 0, hud::kWeaponLabelClosed},
        {f_000712e4, 0, hud::kWeaponLabelOpen},   {f_00071d50, 1, hud::kActionLabelOpen},
        {f_000716b8, 1, hud::kActionLabelClosed}, {f_00071d50, 1, hud::kActionLabelOpen},
    };
    for (const Case& t : cases) {
        t.panel(c(), 0, 0, 0, sp());
        EXPECT_EQ(narrow(ref<UiTextElement>(texts[t.label]).text), narrow(t.text)) << narrow(t.text);
    }
    // The other panel's label is left alone.
    EXPECT_EQ(narrow(ref<UiTextElement>(texts[0]).text), narrow(hud::kWeaponLabelOpen));
    k->weaponLabel.ptr.obj = k->actionLabel.ptr.obj = 0;
    for (screens::LabelWidget* l : labels) std::free(l);
}

// The three confirming modes ask their question through the prompt controller: its question
// overlay (kind 2) with the text of the mode's key, the special one when the world's level status
// is the special status; the question's yes and no buttons report their names to the controller,
// which waits in mode 14 for the mode they lead to.
TEST_F(ModeChangeTest, TheConfirmingModesAskTheirQuestionAndItsButtonsAnswer) {
    struct Case {
        s32 mode;
        u32 status;
        const char16_t* key;
        const char16_t* answer;
        s32 saved;
    } cases[] = {
        {ControllerMode::ConfirmA, 3, hud::kRestartQuestionSpecial, overlay::kYesButton, ControllerMode::ActionA},
        {ControllerMode::ConfirmA, 0, hud::kRestartQuestion, overlay::kYesButton, ControllerMode::ActionA},
        {ControllerMode::ConfirmB, 3, hud::kRetryQuestion, overlay::kNoButton, ControllerMode::ConfirmPanel},
        {ControllerMode::ConfirmC, 3, hud::kQuitQuestionSpecial, overlay::kYesButton, ControllerMode::ActionC},
        {ControllerMode::ConfirmC, 1, hud::kQuitQuestion, overlay::kNoButton, ControllerMode::Pause},
    };
    for (const Case& t : cases) {
        const auto r = childstop::run([&] {
            // The question's layout as the UI manager holds it: its text and its two buttons.
            SharedPtr layout = uitest::new_layout(overlay::kConfirm);
            const u32 text = uitest::add(layout, uitest::Kind::Text, overlay::kTitleText);
            for (const char16_t* b : {overlay::kYesButton, overlay::kNoButton}) {
                SharedPtr area = uitest::new_layout(u"button_area");
                uitest::add(area, uitest::Kind::Rect, u"button");
                SharedPtr box = uitest::container(area, b);
                uitest::append(layout, box);
                uitest::release(box);
                uitest::release(area);
            }
            WString name = uitest::text(overlay::kConfirm);
            const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp()));
            const u32 slot = lo32(f_0031de10(manager + offsetof(UiManager, layouts), gaddr(&name), 0, 0, sp()));
            uielem::assign_shared(ref<SharedPtr>(slot), layout, sp());
            uitest::free_text(name);
            // The controller as the set-up leaves it: its table, the prompt reporting to it.
            k->vtable = gaddr(vt_InGameController);
            const u32 prompt = c() + offsetof(InGameController, promptController);
            f_001d3f74(prompt, 0, 0, 0, sp());
            ref<ScreenController>(prompt).owner = c();
            ktest::FakeObject status{"level status"};
            status.answers[4] = t.status;
            GameWorld* world = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
            world->levelMode.ptr.obj = status.addr();
            k->world = gaddr(world);

            change(ControllerMode::Pause, t.mode);
            std::printf("mode=%d kind=%d mask=%u action=%d text=%s\n", k->mode, ref<ScreenController>(prompt).kind,
                        k->hudPanelMask, action(), narrow(ref<UiTextElement>(text).text).c_str());
            SharedPtr button = screens::find_screen_widget(prompt, t.answer, sp());
            if (button.obj) vcall(button.obj, WidgetSlot::OnActivate, 0, 0, 0, sp());
            std::printf("answered=%d mode=%d saved=%d kind=%d\n", button.obj != 0, k->mode, k->savedMode,
                        ref<ScreenController>(prompt).kind);
        });
        const std::string what = std::to_string(t.mode) + " status " + std::to_string(t.status);
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_NE(r.out.find("mode=" + std::to_string(t.mode) + " kind=2 mask=0 action=1 text="), std::string::npos)
            << what << "\n"
            << r.out;
        EXPECT_NE(r.out.find(narrow(t.key)), std::string::npos) << what << ": the question's text is its key's\n"
                                                                 << r.out;
        EXPECT_NE(r.out.find("answered=1 mode=" + std::to_string(ControllerMode::Prompt) +
                             " saved=" + std::to_string(t.saved) + " kind=0\n"),
                  std::string::npos)
            << what << "\n"
            << r.out;
    }
}

TEST_F(ModeChangeTest, TheScreensOfThePauseMenuOpenInThePopup) {
    const s32 control = s32(lo32(f_001b7240(lo32(f_001bb50c(0, 0, 0, 0, sp())), 0, 0, 0, sp())));
    k->settingsValue2 = control + 5;
    for (s32 to : {4, 5}) {
        const auto r = childstop::run([&] { change(2, to); },
                                      [&] {
                                          std::printf("mask=%u action=%d value2=%d\n", k->hudPanelMask,
                                                      action(), k->settingsValue2);
                                      });
        EXPECT_EQ(r.status, 0) << to << ": the popup opens (its layout is missing here: no widgets)\n"
                               << r.err;
        const s32 value2 = to == 5 ? control : control + 5;
        EXPECT_NE(r.out.find("mask=0 action=1 value2=" + std::to_string(value2)), std::string::npos)
            << to << ": the snapshot is taken for the settings only\n"
            << r.out;
    }
}

}  // namespace

namespace {

class NamedEventTest : public ControllerTest {
protected:
    bool send(const std::u16string& name) {
        NamedEventRecord e{};
        e.kind = EVENT_NAMED;
        WString n{};
        f_00348210(gaddr(&n.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&n), gaddr(name.data()), gaddr(name.data() + name.size()), 0, sp());
        e.name = n;
        const bool used = lo32(f_00074a00(c(), gaddr(&e), 0, 0, sp())) & 0xFF;
        f_00048dc4(gaddr(&e.name), 0, 0, 0, sp());
        return used;
    }
};

// Names that change the mode within the modal range (no touch reset, no popup): the mode reached
// and the answer.
TEST_F(NamedEventTest, EachModeKnowsItsOwnNames) {
    struct Case {
        s32 mode;
        std::u16string name;
        bool used;
        s32 mode_after;
    } cases[] = {
        {2, u"pause_action_a", true, 11}, {2, u"pause_action_b", true, 12}, {7, u"pause_action_c", true, 13},
        {3, u"pause_action_a", false, 3}, {2, u"nothing_known", false, 2},  {12, u"pause_resume", false, 12},
        {6, u"pause_action_a", false, 6}, {4, u"pause_weapons", false, 4},  {5, u"weapon_menu", false, 5},
    };
    for (const Case& t : cases) {
        k->mode = t.mode;
        EXPECT_EQ(send(t.name), t.used) << t.mode << " " << std::string(t.name.begin(), t.name.end());
        EXPECT_EQ(k->mode, t.mode_after) << t.mode;
    }
}

TEST_F(NamedEventTest, PromptAnswersWaitInModeFourteenForTheirMode) {
    struct Case {
        s32 mode;
        std::u16string name;
        s32 saved;
    } cases[] = {{11, overlay::kYesButton, 8},
                 {12, overlay::kYesButton, 9},
                 {13, overlay::kYesButton, 10},
                 {12, overlay::kNoButton, 7},
                 {13, overlay::kNoButton, 2}};
    for (const Case& t : cases) {
        k->mode = t.mode;
        k->savedMode = -1;
        EXPECT_TRUE(send(t.name)) << t.mode;
        EXPECT_EQ(k->mode, ControllerMode::Prompt) << t.mode;
        EXPECT_EQ(k->savedMode, t.saved) << t.mode;
    }
}

TEST_F(NamedEventTest, TheDefaultListOpensTheWeaponPanelButLeavesTheEventToOthers) {
    for (s32 mode : {0, 6, 14}) {
        k->mode = mode;
        const bool modal = mode != 0;
        if (!modal) {
            EXPECT_FALSE(send(u"weapon_menu")) << mode;
            EXPECT_EQ(k->mode, ControllerMode::WeaponSelect);
            EXPECT_EQ(panel_state(k->weaponPanelState), 0) << "the weapon panel opens";
        } else {
            // From a modal mode the weapon panel resumes the game's sound: no touch reset.
            EXPECT_FALSE(send(u"weapon_menu")) << mode;
            EXPECT_EQ(k->mode, ControllerMode::WeaponSelect) << mode;
        }
    }
}

TEST_F(NamedEventTest, TheSettingsScreenEndsThePopupTowardsThePauseMenu) {
    k->mode = ControllerMode::Settings;
    k->popupState = 2;
    ktest::FakeObject popup("popup");
    k->popupScreen.ptr = {popup.addr(), 0};
    EXPECT_TRUE(send(hud::kSettingsApplyButton));
    EXPECT_EQ(k->popupReturnMode, 2);
    EXPECT_EQ(k->popupState, 3) << "the popup closes";
    k->popupScreen.ptr = {0, 0};
}

// A world whose level status answers `status` to its status query, with the player given.
struct TestWorld {
    explicit TestWorld(u32 status, u32 player = 0) {
        level.answers[4] = status;
        world = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
        world->levelMode.ptr.obj = level.addr();
        world->target.ptr.obj = player;
    }
    ~TestWorld() { std::free(world); }
    u32 addr() const { return gaddr(world); }
    ktest::FakeObject level{"level status"};
    GameWorld* world = nullptr;
};

// The profile's current record, whose level flag the restart entry reads, or null.
SaveSlot* current_record() {
    const u32 holder = lo32(f_001b7b30(lo32(f_001bb50c(0, 0, 0, 0, sp())), 0, 0, 0, sp()));
    return holder && ref<u32>(holder) ? ptr<SaveSlot>(ref<u32>(holder)) : nullptr;
}

// The pause menu's restart entry (after weapons and resume) opens the confirm panel from the
// pause menu and closes it again in a plain level, and asks the restart question in a level of
// the special status or once the profile's record has its level flag; the restart question's no
// leads back the same way. Other modes do not know the entry.
TEST_F(NamedEventTest, TheRestartEntryAndTheRestartQuestionsNoFollowTheLevel) {
    const u32 prompt = c() + offsetof(InGameController, promptController);
    f_001d3f74(prompt, 0, 0, 0, sp());
    ref<ScreenController>(prompt).owner = c();
    SaveSlot* record = current_record();
    ASSERT_NE(record, nullptr) << "the test profile has a current record";
    const u8 flag_before = record->gameFlagA;
    struct Case {
        s32 mode;
        const char16_t* name;
        u32 status;
        u8 flag;
        bool used;
        s32 mode_after, saved_after;
    } cases[] = {
        {2, hud::kPauseRestartEvent, 0, 0, true, 7, -1},
        {7, hud::kPauseRestartEvent, 0, 0, true, 2, -1},
        {2, hud::kPauseRestartEvent, 3, 0, true, 11, -1},
        {7, hud::kPauseRestartEvent, 3, 0, true, 11, -1},
        {2, hud::kPauseRestartEvent, 0, 1, true, 11, -1},
        {7, hud::kPauseRestartEvent, 0, 1, true, 11, -1},
        {3, hud::kPauseRestartEvent, 0, 0, false, 3, -1},
        {0, hud::kPauseRestartEvent, 0, 0, false, 1, -1},  // the default list: the weapon panel is not it
        {11, overlay::kNoButton, 0, 0, true, 14, 7},
        {11, overlay::kNoButton, 3, 0, true, 14, 2},
        {11, overlay::kNoButton, 0, 1, true, 14, 2},
        {11, overlay::kYesButton, 0, 0, true, 14, 8},
        {11, hud::kPauseRestartEvent, 0, 0, false, 11, -1},
    };
    for (const Case& t : cases) {
        TestWorld w(t.status);
        k->world = w.addr();
        record->gameFlagA = t.flag;
        k->mode = t.mode;
        k->savedMode = -1;
        const std::u16string name(t.name);
        const std::string what = std::to_string(t.mode) + " " + std::string(name.begin(), name.end()) +
                                 " status " + std::to_string(t.status) + " flag " + std::to_string(t.flag);
        const bool used = send(name);
        k->world = 0;
        if (t.mode == 0) {
            // The default list answers false for every name but its own, and changes nothing.
            EXPECT_FALSE(used) << what;
            EXPECT_EQ(k->mode, 0) << what;
            continue;
        }
        EXPECT_EQ(used, t.used) << what;
        EXPECT_EQ(k->mode, t.mode_after) << what;
        EXPECT_EQ(k->savedMode, t.saved_after) << what;
    }
    record->gameFlagA = flag_before;
}

// In the weapon panel each slot button's name selects its slot (the selection marks the weapon
// buttons busy); slots 0 to 2 end the event, slot 3 leaves it to others. Other modes do not know
// the names.
TEST_F(NamedEventTest, TheWeaponSlotNamesSelectTheirSlot) {
    struct Case {
        s32 mode;
        const char16_t* name;
        bool used;
        u8 selected;
    } cases[] = {
        {1, hud::kWeaponSlots[0], true, 1}, {1, hud::kWeaponSlots[1], true, 1},
        {1, hud::kWeaponSlots[2], true, 1}, {1, hud::kWeaponSlots[3], false, 1},
        {1, u"weapon_slot_4", false, 0},    {2, hud::kWeaponSlots[0], false, 0},
    };
    for (const Case& t : cases) {
        k->mode = t.mode;
        k->weaponButtonsFlag = 0;
        const std::u16string name(t.name);
        EXPECT_EQ(send(name), t.used) << t.mode << " " << std::string(name.begin(), name.end());
        EXPECT_EQ(k->weaponButtonsFlag, t.selected) << t.mode << " " << std::string(name.begin(), name.end());
        EXPECT_EQ(k->mode, t.mode);
    }
}

// The weapon panel's action entry acts only while the weapon panel is usable (a player who may
// act); without one it answers false and changes nothing. The settings' reset entry selects the
// second option of the first choice list and the first of the second.
TEST_F(NamedEventTest, TheWeaponActionNeedsAUsablePanelAndTheResetSelectsTheChoices) {
    k->mode = ControllerMode::WeaponSelect;
    EXPECT_FALSE(send(hud::kWeaponActionEvent)) << "no world";
    EXPECT_EQ(k->mode, ControllerMode::WeaponSelect);
    k->mode = ControllerMode::Play;
    EXPECT_FALSE(send(hud::kWeaponActionEvent)) << "the default list";

    // Two choice lists of three options each in the first widget set, the first on option 0 and
    // the second on option 2.
    const u32 set = c() + offsetof(InGameController, overlayWidgets);
    f_001ed810(set, 0, 0, 0, sp());
    struct Choice {
        u8 bytes[224] = {};
        u8 options[3][24] = {};
    } lists[2];
    for (int i = 0; i < 2; i++) {
        ref<u32>(gaddr(lists[i].bytes) + 160) = gaddr(lists[i].options);
        ref<u32>(gaddr(lists[i].bytes) + 164) = gaddr(lists[i].options) + 3 * 24;
        ref<s32>(gaddr(lists[i].bytes) + 156) = i == 0 ? 0 : 2;
        struct {
            WString key;
            SharedPtr widget;
        } entry{uitest::text(i == 0 ? hud::kSettingsChoiceA : hud::kSettingsChoiceB),
                {gaddr(lists[i].bytes), 0}};
        UiMapInsert r{};
        f_001eddbc(gaddr(&r), set + SCREEN_WIDGET_MAP, gaddr(&entry), 0, sp());
        uitest::free_text(entry.key);
    }
    k->mode = ControllerMode::Settings;
    EXPECT_TRUE(send(hud::kSettingsResetEvent));
    EXPECT_EQ(ref<s32>(gaddr(lists[0].bytes) + 156), 1);
    EXPECT_EQ(ref<s32>(gaddr(lists[1].bytes) + 156), 0);
    EXPECT_EQ(k->mode, ControllerMode::Settings);
    f_001ed978(set, 0, 0, 0, sp());
}

}  // namespace

namespace {

class SettingsRestoreTest : public NamedEventTest {};

// A changed look setting goes back to the profile through the controller's own setter; an
// unchanged one is left alone (the touch controls show which). Both paths then refresh the popup.
TEST_F(SettingsRestoreTest, CancellingTheSettingsWritesBackOnlyWhatChanged) {
    const u32 p = lo32(f_001bb50c(0, 0, 0, 0, sp()));
    auto word = [&](fn_t get) { return lo32(get(p, 0, 0, 0, sp())); };
    k->settingsVolumeA = asf(word(f_001b76b8));
    k->settingsVolumeB = asf(word(f_001b6f64));
    k->settingsFlag1 = u8(word(f_001b7ed8));
    k->settingsFlag2 = u8(word(f_001b81dc));
    k->settingsFlag3 = u8(word(f_001b8f48));
    k->settingsFlag5 = u8(word(f_001b8ad0));
    k->settingsValue1 = s32(word(f_001b6d28));
    k->settingsValue2 = s32(word(f_001b7240));
    k->settingsValue3 = s32(word(f_001b747c));
    const u8 flag4 = u8(word(f_001b8d0c));
    // The touch controls' stick, whose invert byte the look setter sets.
    u8 stick[96] = {};
    const u32 held_stick = ref<u32>(gaddr(k->touchLook) + 140);
    ref<u32>(gaddr(k->touchLook) + 140) = gaddr(stick);
    for (bool changed : {false, true}) {
        k->settingsFlag4 = changed ? u8(!flag4) : flag4;
        stick[80] = 0x55;
        k->mode = ControllerMode::Settings;
        const auto r =
            childstop::run([&] { send(hud::kPopupBackButton); },
                           [&] { std::printf("return=%d stick=%u\n", k->popupReturnMode, stick[80]); });
        EXPECT_EQ(r.status, 0) << changed << "\n" << r.err;
        char want[32];
        std::snprintf(want, sizeof want, "stick=%u", changed ? unsigned(k->settingsFlag4) : 0x55u);
        EXPECT_NE(r.out.find(want), std::string::npos) << changed << "\n" << r.out;
        if (!changed)
            EXPECT_NE(r.out.find("return=2"), std::string::npos) << "then the popup ends\n" << r.out;
    }
    ref<u32>(gaddr(k->touchLook) + 140) = held_stick;
}

// Destruction: every shared reference the controller holds is let go once, in reverse order of
// construction, its lists and texts are freed and its embedded parts are taken down.
TEST(ControllerTeardown, ReleasesEveryReferenceOnceInReverseOrder) {
    worldtest::ensure_environment();
    auto* made = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
    const u32 c = gaddr(made);
    f_00081c54(gaddr(made->touchLook), 0, 0, 0, sp());
    f_0007a688(gaddr(made->handlers), 0, 0, 0, sp());
    f_001d3f74(gaddr(made->promptController), 0, 0, 0, sp());
    f_001ed810(gaddr(made->overlayWidgets), 0, 0, 0, sp());
    f_001ed810(gaddr(made->hudWidgets), 0, 0, 0, sp());
    f_001db1bc(gaddr(made->tipScreen), 0, 0, 0, sp());
    f_001d10c8(gaddr(made->objectMessageScreen), 0, 0, 0, sp());
    f_001d2a94(gaddr(made->worldMessageScreen), 0, 0, 0, sp());
    f_001d71cc(gaddr(made->subtitleScreen), 0, 0, 0, sp());
    f_000650f8(gaddr(&made->markerPulse), 0, fbits(250.0f), fbits(1.0f), sp());
    f_000650f8(gaddr(&made->bannerFade), 0, fbits(1000.0f), fbits(0.0f), sp());
    cu::wstr_literal(made->bannerText, u"banner text", sp());

    // Each reference is the last share of a fake object: releasing it calls the object's deleting
    // destructor, so the order of those calls is the order of release.
    SharedSlot* order[] = {&made->popupScreen,       &made->pendingPopupContent,
                           &made->popupContent,      &made->actionLabel,
                           &made->weaponLabel,       &made->hudRoot,
                           &made->confirmPanelState, &made->actionPanelState,
                           &made->weaponPanelState,  &made->panelState[3],
                           &made->panelState[2],     &made->panelState[1],
                           &made->panelState[0],     &made->hudTexture4,
                           &made->hudTexture3,       &made->hudTexture2,
                           &made->hudLayout,         &made->hudTexture1,
                           &made->hudTexture0,       &made->hudAssets};
    constexpr int N = sizeof order / sizeof order[0];
    std::vector<ktest::FakeObject> objects(N + 4);
    for (int i = 0; i < N; i++) {
        cu::shared_empty(order[i]->ptr, sp());
        order[i]->ptr.obj = objects[i].addr();
    }
    // Four weapon buttons and two queued banner texts on the heap the controller frees them from.
    const u32 buttons = cu::global_new(4 * sizeof(WeaponButtonEntry), sp());
    for (u32 i = 0; i < 4; i++) {
        auto& e = ref<WeaponButtonEntry>(buttons + i * sizeof(WeaponButtonEntry));
        cu::shared_empty(e.widget.ptr, sp());
        e.widget.ptr.obj = objects[N + i].addr();
    }
    made->weaponButtons = {buttons, buttons + 4 * u32(sizeof(WeaponButtonEntry)),
                           buttons + 4 * u32(sizeof(WeaponButtonEntry)), 0};
    const u32 queue = cu::global_new(2 * sizeof(BannerEntry), sp());
    for (u32 i = 0; i < 2; i++)
        cu::wstr_literal(ref<BannerEntry>(queue + i * sizeof(BannerEntry)).text, u"queued", sp());
    made->bannerQueue = {queue, queue + 2 * u32(sizeof(BannerEntry)), queue + 2 * u32(sizeof(BannerEntry)),
                         0};
    made->subtitleRecord = 0x4444;

    ktest::clear_calls();
    EXPECT_EQ(lo32(f_0006f2a8(c, 0, 0, 0, sp())), c);

    std::vector<u32> released;
    for (const auto& call : ktest::calls())
        if (call.slot == HANDLER_DELETE) released.push_back(call.obj);
    std::vector<u32> expected;
    for (int i = 0; i < 13; i++) expected.push_back(objects[i].addr());
    for (int i = 0; i < 4; i++) expected.push_back(objects[N + i].addr());
    for (int i = 13; i < N; i++) expected.push_back(objects[i].addr());
    EXPECT_EQ(released, expected);
    EXPECT_EQ(made->vtable, gaddr(vt_InGameController));
    EXPECT_EQ(made->weaponButtons.begin, 0u);
    EXPECT_EQ(made->bannerQueue.begin, 0u);
    EXPECT_EQ(made->subtitleRecord, 0u);
    std::free(made);
}

// The cached subtitle layout goes with its lines when the subtitle ends.
TEST(ControllerTeardown, EndingTheSubtitleDropsTheRecordAndTheLayout) {
    worldtest::ensure_environment();
    auto* made = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
    f_0006990c(gaddr(made), 0, 0, 0, sp());  // nothing cached: nothing to do
    EXPECT_EQ(made->subtitleLayout, 0u);
    const u32 layout = cu::alloc_object(sizeof(HeapVector), sp());
    HeapVector& lines = ref<HeapVector>(layout);
    lines = {0, 0, 0, 0};
    ASSERT_TRUE(r2d::vec_reserve(lines, sizeof(TextLine), 2, sp()));
    for (int i = 0; i < 2; i++) {
        TextLine line{1.0f, {0, 0, 0, 0}};
        ASSERT_TRUE(r2d::vec_reserve(line.glyphs, 4, 3, sp()));
        ref<TextLine>(lines.end) = line;
        lines.end += sizeof(TextLine);
    }
    made->subtitleRecord = 0x4444;
    made->subtitleLayout = layout;
    f_0006990c(gaddr(made), 0, 0, 0, sp());
    EXPECT_EQ(made->subtitleRecord, 0u);
    EXPECT_EQ(made->subtitleLayout, 0u);
    std::free(made);
}

}  // namespace
