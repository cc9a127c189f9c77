// The play state: what Draw draws in which mode and when an overlay covers the frame, the HUD
// widget factory by layout and element name, and the paths of events and ticks into the in-game
// controller.
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/screens/button_panels.h"
#include "game/screens/play_state_layout.h"
#include "game/world/game_world_layout.h"
#include "runtime/host.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace PlayStateField;
using ktest::FakeObject;

namespace {

class PlayStateTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        state.assign(PLAY_STATE_SIZE / 4, 0);
        ref<s32>(s() + 4) = 640;
        ref<s32>(s() + 8) = 480;
        ktest::clear_calls();
    }
    u32 s() { return gaddr(state.data()); }
    void set_overlays(std::vector<FakeObject*> objects) {
        entries.clear();
        for (FakeObject* o : objects) entries.push_back({{o->addr(), 0}, 0});
        const u32 b = gaddr(entries.data()), e = b + u32(entries.size() * sizeof(SharedSlot));
        ref<ObjectVector>(s() + Overlays) = {b, e, e, 0};
    }
    std::vector<u32> state;
    std::vector<SharedSlot> entries;
};

TEST_F(PlayStateTest, DrawInTheResultModesDrawsTheResultOverlayThenTheOverlays) {
    FakeObject a("a"), b("b"), result("result"), context("context");
    set_overlays({&a, &b});
    ref<SharedPtr>(s() + ResultOverlay) = {result.addr(), 0};
    for (s32 mode : {3, 5}) {
        ktest::clear_calls();
        ref<s32>(s() + PLAY_STATE_MODE) = mode;
        const u32 held = context.addr();  // states draw through the address of the context word
        f_000b3e14(s(), gaddr(&held), 0, 0, sp());
        const auto drawn = ktest::calls_of(result.addr(), 7);
        ASSERT_EQ(drawn.size(), 1u) << mode;
        EXPECT_EQ(asf(drawn[0].b), 640.0f);
        EXPECT_EQ(asf(drawn[0].c), 480.0f);
        EXPECT_EQ(ktest::calls_of(a.addr(), 6).size(), 1u) << "asked whether it covers the frame";
        EXPECT_EQ(ktest::calls_of(a.addr(), 4).size(), 1u);
        EXPECT_EQ(ktest::calls_of(b.addr(), 4).size(), 1u);
    }
}

TEST_F(PlayStateTest, ACoveringOverlaySuppressesTheResultOverlayButNotTheOthers) {
    FakeObject a("a"), b("b"), result("result"), context("context");
    a.answers[6] = 1;
    set_overlays({&a, &b});
    ref<SharedPtr>(s() + ResultOverlay) = {result.addr(), 0};
    ref<s32>(s() + PLAY_STATE_MODE) = 3;
    const u32 held = context.addr();  // states draw through the address of the context word
    f_000b3e14(s(), gaddr(&held), 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(result.addr(), 7).empty());
    EXPECT_TRUE(ktest::calls_of(b.addr(), 6).empty()) << "the first covering overlay decides";
    EXPECT_EQ(ktest::calls_of(a.addr(), 4).size(), 1u);
    EXPECT_EQ(ktest::calls_of(b.addr(), 4).size(), 1u);
}

TEST_F(PlayStateTest, OutsideTheResultModesTheControllerHudIsDrawn) {
    FakeObject context("context");
    ref<s32>(s() + PLAY_STATE_MODE) = 2;
    const u32 held = context.addr();  // states draw through the address of the context word
    const auto r = childstop::run([&] { f_000b3e14(s(), gaddr(&held), 0, 0, sp()); });
    EXPECT_EQ(r.status, 0)
        << "the HUD pass draws the world markers, the context indicator, the HUD panels and "
           "the subtitles\n"
        << r.err;
}

// A layout named `name` (its name string at +16).
struct Layout {
    u32 words[16] = {};
    WString name;
    explicit Layout(const std::u16string& n) {
        name = text(n);
        std::memcpy(&words[4], &name, sizeof name);
    }
};

TEST_F(PlayStateTest, HudWidgetsAreMadeOnlyForTheResultLayoutsAndKnownElements) {
    Layout result(kResultLayout), other(u"hud");
    Tree overlay = tree(kResultOverlay), stray = tree(u"stray");
    struct Case {
        Layout* layout;
        SharedPtr* element;
        bool overlay_made;
    } cases[] = {{&other, &overlay.box, false}, {&result, &stray.box, false}, {&result, &overlay.box, true}};
    for (const Case& c : cases) {
        SharedPtr layout{gaddr(c.layout->words), 0}, out{0xDEAD, 0};
        ref<SharedPtr>(s() + ResultOverlay) = {0, 0};
        testing::internal::CaptureStderr();
        f_000b37dc(gaddr(&out), s(), gaddr(&layout), gaddr(c.element), sp());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.obj, 0u) << "the screen gets an empty pointer";
        EXPECT_NE(out.ctrl, 0u);
        const u32 made = ref<SharedPtr>(s() + ResultOverlay).obj;
        EXPECT_EQ(made != 0, c.overlay_made);
        if (made) {
            EXPECT_EQ(ref<u32>(made), gaddr(screens::vt_ScatterWidget));
            EXPECT_NE(ref<SharedControlBlock>(ref<SharedPtr>(s() + ResultOverlay).ctrl).flag & 0x80, 0);
        }
    }
    Tree button = tree(kResultButtonA);
    SharedPtr layout{gaddr(result.words), 0}, out{0, 0};
    testing::internal::CaptureStderr();
    f_000b37dc(gaddr(&out), s(), gaddr(&layout), gaddr(&button.box), sp());
    testing::internal::GetCapturedStderr();
    ASSERT_NE(out.obj, 0u);
    EXPECT_EQ(ref<u32>(out.obj), gaddr(screens::vt_ButtonPanel8)) << "the result buttons are button panels";
    EXPECT_EQ(ref<u32>(out.ctrl + 16), out.obj) << "owned by the returned block";
}

// The result menu's buttons: a click posts the button's name to its listener as a named event,
// and that name is the result menu's choice (the play state, listening as the result screen
// makes it, hands its named events to the result menu).
u32 g_choosing_state = 0;
s32 g_posted_kind = 0;
TEST_F(PlayStateTest, AClickOnAResultButtonIsTheResultMenusChoice) {
    u32 listener_table[4] = {0, 0,
                             make_stub("result_listener",
                                       [](u32, u32 event, u32, u32, u32 sp) -> u64 {
                                           g_posted_kind = ref<s32>(event + 4);
                                           return f_000b4760(g_choosing_state, event, 0, 0, sp);
                                       }),
                             0};
    u32 listener = gaddr(listener_table);
    g_choosing_state = s();
    Layout result(kResultLayout);
    struct Case {
        const char16_t* name;
        s32 mode;
    } cases[] = {{kResultButtonA, 7}, {kResultButtonB, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        Tree button = tree(c.name);
        SharedPtr layout{gaddr(result.words), 0}, out{0, 0};
        testing::internal::CaptureStderr();
        f_000b37dc(gaddr(&out), s(), gaddr(&layout), gaddr(&button.box), sp());
        testing::internal::GetCapturedStderr();
        ASSERT_NE(out.obj, 0u);
        ref<s32>(s() + PLAY_STATE_MODE) = 4;
        g_posted_kind = 0;
        ref<WidgetBase>(out.obj).listener = gaddr(&listener);
        vcall(out.obj, WidgetSlot::OnActivate, 0, 0, 0, sp());
        EXPECT_EQ(g_posted_kind, UiEventKind::Named);
        EXPECT_EQ(ref<s32>(s() + PLAY_STATE_MODE), c.mode);
    }
}

// The result overlay's scatter runs for a second of ticks: its progress (which the play state
// waits for to reach 1) grows with their time, stops at 1, and other events leave it alone.
TEST_F(PlayStateTest, TheResultOverlaysProgressRunsOutWithTheTicks) {
    Layout result(kResultLayout);
    Tree overlay = tree(kResultOverlay);
    add_child(overlay.box, Kind::Rect, screens::WidgetNames::kScatterTemplate);
    SharedPtr layout{gaddr(result.words), 0}, out{0, 0};
    ref<SharedPtr>(s() + ResultOverlay) = {0, 0};
    f_000b37dc(gaddr(&out), s(), gaddr(&layout), gaddr(&overlay.box), sp());
    const u32 made = ref<SharedPtr>(s() + ResultOverlay).obj;
    ASSERT_NE(made, 0u);
    const float& progress = ref<screens::ScatterWidget>(made).progress;
    struct Step {
        s32 kind, ms;
        float after;
    } steps[] = {{UiEventKind::Tick, 250, 0.25f}, {UiEventKind::Down, 250, 0.25f},
                 {UiEventKind::Tick, 0, 0.25f},   {UiEventKind::Tick, 500, 0.75f},
                 {UiEventKind::Tick, 400, 1.0f},  {UiEventKind::Tick, 16, 1.0f}};
    for (const Step& st : steps) {
        UiInputEvent e{0, st.kind, st.ms, 0, 0, 0};
        EXPECT_EQ(lo32(vcall(made, WidgetSlot::HandleEvent, gaddr(&e), 0, 0, sp())) & 0xFF, 0u);
        EXPECT_FLOAT_EQ(progress, st.after) << st.kind << " " << st.ms;
    }
}

// Clamps of the screens: in the result modes (4 and 6) each tick grows the result page's reveal
// by its time, up to 1 and never past it; the other modes leave it where it is. (An overlay
// covers the frame, so that the tick does not update the world.)
TEST_F(PlayStateTest, TheRevealGrowsWithTheTicksAndStopsAtOne) {
    FakeObject cover("cover");
    cover.answers[6] = 1;  // the overlay operation that answers whether it covers the frame
    set_overlays({&cover});
    std::vector<u32> world(sizeof(GameWorld) / 4, 0);
    ref<u32>(s() + PLAY_STATE_WORLD) = gaddr(world.data());
    const struct {
        s32 mode;
        float before;
        s32 ms;
        float after;
    } rows[] = {
        {4, 0.0f, 100, 0.2f}, {4, 0.5f, 250, 1.0f}, {6, 0.9f, 100, 1.0f}, {6, 0.99f, 5, 1.0f},
        {6, 1.0f, 16, 1.0f},  {4, 0.25f, 0, 0.25f}, {3, 0.5f, 100, 0.5f}, {5, 0.5f, 100, 0.5f},
    };
    for (const auto& row : rows) {
        ref<s32>(s() + PLAY_STATE_MODE) = row.mode;
        ref<float>(s() + Reveal) = row.before;
        u32 tick[8] = {0, 10, u32(row.ms)};
        f_000b48f0(s(), gaddr(tick), 0, 0, sp());
        EXPECT_FLOAT_EQ(ref<float>(s() + Reveal), row.after)
            << "mode " << row.mode << " from " << row.before << " by " << row.ms << " ms";
    }
    ref<u32>(s() + PLAY_STATE_WORLD) = 0;
    set_overlays({});
}

TEST_F(PlayStateTest, EventsAndTicksReachTheController) {
    u32 tracker_table[4] = {0, 0,
                            make_stub("tracker_event", [](u32, u32, u32, u32, u32) -> u64 { return 0; }), 0};
    ref<u32>(s() + TouchTracker) = gaddr(tracker_table);
    // One handler in the controller's chain, dispatching, which consumes what it is offered.
    FakeObject handler("handler");
    handler.answers[HANDLER_HANDLE] = 1;
    SharedSlot slot{{handler.addr(), 0}, 0};
    HandlerChain& chain =
        ref<HandlerChain>(s() + PLAY_STATE_CONTROLLER + offsetof(InGameController, handlers));
    chain.dispatching = 1;
    chain.begin = gaddr(&slot);
    chain.end = chain.cap = chain.begin + sizeof slot;
    for (s32 kind : {4, 10, 1009}) {  // another event, the tick, a named event
        ktest::clear_calls();
        u32 event[8] = {0, u32(kind), 16};
        EXPECT_EQ(lo32(f_000b4bd0(s(), gaddr(event), 0, 0, sp())) & 0xFF, 1u) << kind << ": consumed";
        const auto offered = ktest::calls_of(handler.addr(), HANDLER_HANDLE);
        ASSERT_EQ(offered.size(), 1u) << kind;
        EXPECT_EQ(offered[0].a, gaddr(event)) << kind;
    }
    chain = {};
}

}  // namespace
