// Splash sequence states: the notify routing, the progression through the panels (each updated
// while current, released once done, the next one told about a skip), skip and signal, the
// destructor, and the constructor and draw paths as far as the renderer of the later subsystems.
// The panels are recording doubles.
#include <cstdio>
#include <vector>

#include "app_ops_test_util.h"
#include "game/core/heap.h"
#include "game/render/renderer2d_types.h"
#include "game/shell/app_operations.h"
#include "game/shell/fade_types.h"
#include "game/shell/state_types.h"

using namespace apptest;

// The screen-state base's table (the 2D renderer's unit).
extern u32 vt_OrthoCameraState[];

namespace {

constexpr u32 PHASE_WORD = (offsetof(FadePanel, phase) - 4) / 4;  // in FakeObject::words

class SplashStates : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // A test that sets up again (once per row) keeps the allocator found first.
        if (g_default_allocator != alloc.addr()) saved_allocator = g_default_allocator;
        g_default_allocator = alloc.addr();
        s = {};
        f_0034db90(state(), gaddr(kName), 0, 0, sp());
        s.base.vtable = gaddr(vt_SplashFrontEnd);
        s.second_vtable = gaddr(vt_SplashListener);
        ktest::clear_calls();
    }
    void TearDown() override { g_default_allocator = saved_allocator; }
    u32 state() { return gaddr(&s); }

    // The panels, each held by a disposing shared pointer; a panel that is updated finishes when
    // its `finish_on_update` is set.
    void give_panels(std::initializer_list<FakeObject*> panels) {
        const u32 n = u32(panels.size());
        const u32 storage = lo32(f_0027e7c4(n * SPLASH_ENTRY_SIZE, 0, 0, 0, sp()));
        s.panels = {storage, storage + n * SPLASH_ENTRY_SIZE, storage + n * SPLASH_ENTRY_SIZE};
        u32 e = storage;
        for (FakeObject* p : panels) {
            p->words[PHASE_WORD] = u32(PANEL_HOLD);
            p->hook = [p](u32 slot, u32, u32, u32, u32) -> u64 {
                if (slot == PANEL_SLOT_UPDATE && p->words[0] == 1) p->words[PHASE_WORD] = u32(PANEL_DONE);
                return 0;
            };
            ref<SharedPtr>(e) = {0, 0};
            app_shared_own(ref<SharedPtr>(e), p->addr(), gaddr(vt_AppStateHolderControl), sp());
            e += SPLASH_ENTRY_SIZE;
        }
    }
    static void finish_on_update(FakeObject& p) { p.words[0] = 1; }
    u32 panel_at(u32 i) { return ref<SharedPtr>(s.panels.begin + SPLASH_ENTRY_SIZE * i).obj; }
    u32 update(u32 ms = 16) { return lo32(f_000c1ca0(state(), ms, 0, 0, sp())); }

    static constexpr char16_t kName[] = u"splash";
    ktest::CountingAllocator alloc;
    u32 saved_allocator = 0;
    SplashSequenceState s{};
};

TEST_F(SplashStates, NotifyConsumesEverythingAndAnswersTicksWithTheTickOperation) {
    FakeObject fake("state");
    struct Case {
        s32 code;
        int slot;  // the state's own operation run, or -1
        u32 tick_answer, answer;
    } cases[] = {
        {1, SPLASH_SLOT_TOUCH_DOWN, 0, 1},
        {NOTE_ADDED, SPLASH_SLOT_ON_ADDED, 0, 1},
        {NOTE_TICK, SPLASH_SLOT_ON_TICK, 0, 0},
        {NOTE_TICK, SPLASH_SLOT_ON_TICK, 1, 1},
        {NOTE_VIEW_SIZE, -1, 0, 1},
        {NOTE_BECAME_TOP, -1, 0, 1},
        {NOTE_COMMAND, -1, 0, 1},
    };
    for (const Case& c : cases) {
        ktest::clear_calls();
        fake.answers[SPLASH_SLOT_ON_TICK] = c.tick_answer;
        Notification n{0, c.code, {33, 44}};
        EXPECT_EQ(lo32(f_000c0a3c(fake.addr(), gaddr(&n), 0, 0, sp())), c.answer) << "code " << c.code;
        const auto calls = ktest::calls_of(fake.addr());
        if (c.slot < 0) {
            EXPECT_TRUE(calls.empty()) << "code " << c.code;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << "code " << c.code;
        EXPECT_EQ(calls[0].slot, u32(c.slot)) << "code " << c.code;
        EXPECT_EQ(calls[0].a, c.code == NOTE_TICK ? 33u : gaddr(&n)) << "code " << c.code;
    }
}

TEST_F(SplashStates, TheCurrentPanelIsUpdatedUntilItIsDone) {
    FakeObject a("a"), b("b");
    give_panels({&a, &b});
    EXPECT_EQ(update(25), 1u);
    const auto calls = ktest::calls_of(a.addr(), PANEL_SLOT_UPDATE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a, 25u);
    EXPECT_EQ(s.current, 0);
    EXPECT_TRUE(ktest::calls_of(b.addr()).empty());
}

TEST_F(SplashStates, ADonePanelIsReleasedAndTheNextOneIsToldAboutSkips) {
    for (bool skipped : {false, true}) {
        SetUp();
        FakeObject a("a"), b("b");
        give_panels({&a, &b});
        if (skipped) f_000c199c(state(), 0, 0, 0, sp());
        finish_on_update(a);
        EXPECT_EQ(update(), 1u);
        EXPECT_EQ(s.current, 1) << skipped;
        EXPECT_EQ(panel_at(0), 0u) << "released in the same update";
        EXPECT_EQ(ktest::calls_of(a.addr(), PANEL_SLOT_DELETE).size(), 1u);
        const auto signal = ktest::calls_of(b.addr(), PANEL_SLOT_SET_SIGNAL);
        ASSERT_EQ(signal.size(), 1u);
        EXPECT_EQ(signal[0].a, skipped ? 1u : 0u);
        EXPECT_TRUE(ktest::calls_of(b.addr(), PANEL_SLOT_UPDATE).empty()) << "updated from the next tick on";
        EXPECT_EQ(lo32(f_000c1e64(state(), 16, 0, 0, sp())), skipped ? 1u : 0u);
        EXPECT_EQ(ktest::calls_of(b.addr(), PANEL_SLOT_UPDATE).size(), 1u);
        SCOPED_TRACE(skipped);
        f_000c183c(state(), 0, 0, 0, sp());
    }
}

TEST_F(SplashStates, AfterTheLastPanelNothingIsUpdatedOrSignalled) {
    FakeObject a("a");
    give_panels({&a});
    finish_on_update(a);
    update();
    EXPECT_EQ(s.current, 1);
    ktest::clear_calls();
    EXPECT_EQ(lo32(f_000c1e60(state(), 16, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_000c1e78(state(), 16, 0, 0, sp())), 0u);
    f_000c1c44(state(), 0, 0, 0, sp());
    f_000c199c(state(), 0, 0, 0, sp());
    EXPECT_EQ(s.skipRequested, 1);
    EXPECT_EQ(lo32(f_000c1e78(state(), 16, 0, 0, sp())), 1u);
    EXPECT_TRUE(ktest::calls().empty());
}

// A skip (a touch) makes the current panel proceed and signals it, so a panel that holds for its
// signal goes on; the later panels are told when they come.
TEST_F(SplashStates, SkipMakesTheCurrentPanelProceedAlsoThroughTheListener) {
    FakeObject a("a"), b("b");
    give_panels({&a, &b});
    vcall(state() + offsetof(SplashSequenceState, second_vtable), 0, 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(a.addr(), PANEL_SLOT_PROCEED).size(), 1u);
    EXPECT_EQ(ktest::calls_of(a.addr(), PANEL_SLOT_SIGNAL).size(), 1u);
    EXPECT_TRUE(ktest::calls_of(b.addr()).empty());
    EXPECT_EQ(s.skipRequested, 1);
}

TEST_F(SplashStates, SignalReachesOnlyTheCurrentPanel) {
    FakeObject a("a"), b("b");
    give_panels({&a, &b});
    s.current = 1;
    f_000c1c44(state(), 0, 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(a.addr()).empty());
    EXPECT_EQ(ktest::calls_of(b.addr(), PANEL_SLOT_SIGNAL).size(), 1u);
    s.current = -1;
    f_000c1c44(state(), 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(b.addr(), PANEL_SLOT_SIGNAL).size(), 1u);
}

TEST_F(SplashStates, DestructorReleasesThePanelsAndTheCameras) {
    FakeObject a("a"), b("b"), camera("camera"), base_camera("base camera");
    give_panels({&a, &b});
    finish_on_update(a);
    update();  // a released already
    s.screenCamera = camera.addr();
    s.baseCamera = base_camera.addr();
    u32 table_at_release = 0;
    base_camera.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == 2) table_at_release = s.base.vtable;
        return ret(0);
    };
    f_000c296c(state(), 0, 0, 0, sp());
    EXPECT_EQ(table_at_release, gaddr(vt_OrthoCameraState))
        << "the base's table is in place when its camera goes";
    EXPECT_EQ(ktest::calls_of(a.addr(), PANEL_SLOT_DELETE).size(), 1u);
    EXPECT_EQ(ktest::calls_of(b.addr(), PANEL_SLOT_DELETE).size(), 1u);
    EXPECT_EQ(ktest::calls_of(camera.addr(), 2).size(), 1u);
    EXPECT_EQ(ktest::calls_of(base_camera.addr(), 2).size(), 1u);
    EXPECT_EQ(s.panels.begin, 0u);
    EXPECT_EQ(s.screenCamera, 0u);
}

TEST_F(SplashStates, DrawSelectsTheScreenCameraBeforeTheRenderer) {
    FakeObject context("context"), camera("camera");
    s.screenCamera = camera.addr();
    // With no panel left the content's end action fetches the application; the draw ends normally.
    expect_returns([&] {
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());  // the 2D renderer is made on first use
        const u32 held = context.addr();  // states draw through the address of the context word
        f_000c12e0(state(), gaddr(&held), 0, 0, sp());
        const auto calls = ktest::calls_of(context.addr(), 18);
        if (calls.size() != 1 || calls[0].a != camera.addr()) std::exit(1);  // the camera selected
    });
}

TEST_F(SplashStates, ConstructorsBuildOnTheScreenStateBase) {
    for (fn_t construct : {f_000c1e8c, f_000c1ee4, f_000c1f3c})
        expect_returns([&] {
            construct(state(), 0, 0, 0, sp());
            if (ref<OrthoCameraState>(state()).camera != 0) std::exit(1);  // no camera before the first view
        });
}

TEST_F(SplashStates, BuildersAppendAPanelOnlyOnceItIsConstructed) {
    for (fn_t build : {f_000c23e4, f_000c307c, f_000c3320, f_000c35b0})
        expect_returns([&] {
            build(state(), 0, 0, 0, sp());
            // Every appended panel is complete: its class table and its layout request are done.
            if (s.panels.end == s.panels.begin) std::exit(1);
            for (u32 a = s.panels.begin; a != s.panels.end; a += 12) {
                const u32 panel = ref<SharedPtr>(a).obj;
                if (!panel || !ref<FadePanel>(panel).vtable || !ref<FadePanel>(panel).layout.ptr.ctrl)
                    std::exit(2);
            }
        });
    // The list grows from one entry by doubling and keeps every panel it held: three builds of two
    // panels each leave room for 2, 4 and 8.
    expect_returns([&] {
        std::vector<u32> held;
        for (const u32 room : {2u, 4u, 8u}) {
            f_000c3320(state(), 0, 0, 0, sp());
            const u32 got = (s.panels.cap - s.panels.begin) / SPLASH_ENTRY_SIZE;
            if (got != room) {
                std::fprintf(stderr, "room for %u panels, not %u\n", got, room);
                std::exit(3);
            }
            for (u32 i = 0; i < held.size(); i++)
                if (panel_at(i) != held[i]) {
                    std::fprintf(stderr, "panel %u lost in the growth to %u\n", i, room);
                    std::exit(4);
                }
            held.push_back(panel_at(u32(held.size())));
            held.push_back(panel_at(u32(held.size())));
        }
        if ((s.panels.end - s.panels.begin) / SPLASH_ENTRY_SIZE != 6) std::exit(5);
    });
}

// ---- the end action: hand-over and removal from a real stack ----

class SplashHandOver : public GameAppOps {
protected:
    void SetUp() override {
        GameAppOps::SetUp();
        stack = lo32(f_0027e8e8(sizeof(StateStack), 0, 0, 0, sp()));
        auto& st = ref<StateStack>(stack);
        st = {};
        st.vtable = gaddr(vt_StateStack);
        f_00388350(gaddr(&st.root), 0, 0, 0, sp());
        f_00388350(gaddr(&st.context), 0, 0, 0, sp());
        view.width = 320;
        view.height = 240;
        st.context.ptr.obj = gaddr(&view);  // the view the states take their size from
        st.dirty = 1;
        rig.fw().stack = stack;
        f_0034ef98(stack, gaddr(&rig.fw().screen_layer), 0, 0, sp());
        f_0034ef98(stack, gaddr(&rig.fw().top_node), 0, 0, sp());
        // The first-time class without its panel builder, held by the stack alone.
        for (u32 i = 0; i < 14; i++) table[i] = vt_SplashInGameFirst[i];
        table[SPLASH_SLOT_ON_ADDED] = vt_AppState[0];
        state = lo32(f_0027e8e8(sizeof(SplashSequenceState), 0, 0, 0, sp()));
        ref<SplashSequenceState>(state) = {};
        f_0034db90(state, 0, 0, 0, sp());
        ref<SplashSequenceState>(state).base.vtable = gaddr(table);
        ref<SplashSequenceState>(state).second_vtable = gaddr(vt_SplashListener);
        SharedPtr held;
        app_shared_own(held, state, gaddr(vt_AppStateHolderControl), sp());
        f_0034f5a0(stack, gaddr(&held), 0, 0, sp());
        app_shared_release(held, sp());
        ktest::clear_calls();
    }
    bool on_stack() {
        const auto& v = ref<StateStack>(stack).states;
        for (u32 e = v.begin; e != v.end; e += sizeof(SharedPtr))
            if (ref<SharedPtr>(e).obj == state) return true;
        return false;
    }
    StateContextView view{};
    u32 stack = 0, state = 0;
    u32 table[14] = {};
};

TEST_F(SplashHandOver, WithEveryPanelShownTheStateLeavesTheStack) {
    ASSERT_TRUE(on_stack());
    splash_end_action(state, rig.app(), SPLASH_END_REMOVE, sp());
    EXPECT_FALSE(on_stack());
}

TEST_F(SplashHandOver, APanelStillShowingKeepsTheStateOnTheStack) {
    FakeObject panel("panel");
    auto& s = ref<SplashSequenceState>(state);
    const u32 storage = lo32(f_0027e7c4(SPLASH_ENTRY_SIZE, 0, 0, 0, sp()));
    ref<SharedPtr>(storage) = {0, 0};
    app_shared_own(ref<SharedPtr>(storage), panel.addr(), gaddr(vt_AppStateHolderControl), sp());
    s.panels = {storage, storage + SPLASH_ENTRY_SIZE, storage + SPLASH_ENTRY_SIZE};
    for (u32 kind : {SPLASH_END_REMOVE, SPLASH_END_PLAY, SPLASH_END_PENDING}) {
        splash_end_action(state, rig.app(), kind, sp());
        EXPECT_TRUE(on_stack()) << kind;
    }
}

TEST_F(SplashHandOver, ThePendingStateGoesOnBeforeTheStateLeaves) {
    // The pending state is the choice overlay: it opens (its layout requested, its opening begun).
    static std::vector<u32> pending;
    pending.assign(272 / 4, 0);
    expect_runs_through([&] {
        f_000af5cc(gaddr(pending.data()), 0, 0, 0, sp());
        rig.own(g().pendingState.ptr, gaddr(pending.data()));
        exit_report() = [&] {
            report_check(ref<s32>(gaddr(pending.data()) + 68) == 0, "the overlay asks for its layout");
            report_check(ref<s32>(gaddr(pending.data()) + 204) == 1, "the overlay opens");
            report_check(!on_stack(), "the state leaves");
        };
        splash_end_action(state, rig.app(), SPLASH_END_PENDING, sp());
    });
    app_shared_reset_empty(g().pendingState.ptr, sp());
    splash_end_action(state, rig.app(), SPLASH_END_PENDING, sp());
    EXPECT_FALSE(on_stack()) << "without a pending state it just leaves";
}

TEST_F(SplashHandOver, ThePlayStateGoesOnOnlyWithItsGameWorld) {
    // A whole play state's memory: going on reads well past the world pointer.
    std::vector<u32> memory(PLAY_STATE_SIZE / 4, 0);
    u32* play = memory.data();
    FakeObject world("world");
    rig.own(g().playState.ptr, gaddr(play));
    ref<SharedPtr>(gaddr(play) + PLAY_STATE_WORLD) = {world.addr(), 0};
    // The level start is reported to the play statistics and the play state goes on.
    expect_returns([&] { splash_end_action(state, rig.app(), SPLASH_END_PLAY, sp()); });
    ref<SharedPtr>(gaddr(play) + PLAY_STATE_WORLD) = {0, 0};
    splash_end_action(state, rig.app(), SPLASH_END_PLAY, sp());
    EXPECT_FALSE(on_stack());
    g().playState.ptr = {0, 0};
}

}  // namespace
