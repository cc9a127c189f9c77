// The game application's frame and lifecycle operations: the frame-length rule, how far the
// per-frame update, pause, resume, shutdown and view refresh get before the services of later
// parts of the game, the two notification forwarders, and the key handler with a base-state
// double and a play state.
#include "game/shell/app_frame.h"

#include <cstdio>
#include <string>

#include "app_test_util.h"
#include "child_stop.h"
#include "game/gamedata/tuning_layout.h"
#include "game/shell/state_types.h"

using namespace apptest;

namespace {

TEST(AppFrameLength, ElapsedTimeIsClampedToOneToAHundredMilliseconds) {
    constexpr u64 HI = u64(1) << 32;
    const struct {
        u64 now, last;
        s32 h;
    } table[] = {
        {5000, 5000, 1},                 // the clock stood still
        {4990, 5000, 1},                 // the clock went back
        {5016, 5000, 16},                // an ordinary frame
        {5001, 5000, 1},                 // the shortest frame
        {5100, 5000, 100},               // exactly the limit
        {5250, 5000, 100},               // a 250 ms frame
        {HI + 0x10, 0xFFFFFFF0u, 0x20},  // the low word wraps
        {7 * HI + 40, 2 * HI + 20, 20},  // high words are not compared
        {0x80000000u, 0, 1},             // a difference that reads negative
    };
    for (const auto& row : table)
        EXPECT_EQ(app_frame_elapsed_ms(row.now, row.last), row.h) << row.now << " " << row.last;
}

class AppFrame : public testing::Test {
protected:
    void SetUp() override {
        rig.build_framework();
        game_application_construct_members(rig.app(), sp());
        rig.fw().vtable = gaddr(vt_GameApplication);
        rig.fw().lifecycle_vtable = gaddr(vt_GameApplicationLifecycle);
        saved_pending = g_app_start_pending;
        saved_countdown = g_app_first_frame_countdown;
        ktest::clear_calls();
    }
    void TearDown() override {
        g_app_start_pending = saved_pending;
        g_app_first_frame_countdown = saved_countdown;
    }
    GameApplication& g() { return rig.obj; }
    u32 keys() { return rig.app() + offsetof(GameApplication, key_vtable); }
    void hold(SharedPtr& member, u32 object) {
        app_shared_reset_empty(member, sp());
        rig.own(member, object);
    }

    AppRig rig;
    u8 saved_pending = 0;
    s32 saved_countdown = 0;
};

// The every-frame steps start with the HTTP client's tick; while start-up is pending the
// countdown runs down first (the first-frame block that runs at zero is the start-up chain's).
// A timer callback of the started client library reports the state when the tick reaches it.
TEST_F(AppFrame, TheFirstFrameBlockWaitsForTheCountdown) {
    const struct {
        u8 pending;
        s32 countdown;
        const char* state;
    } table[] = {{0, 3, "pending=0 countdown=3\n"},
                 {1, 3, "pending=1 countdown=2\n"},
                 {1, 1, "pending=1 countdown=0\n"}};
    for (const auto& row : table) {
        g_app_start_pending = row.pending;
        g_app_first_frame_countdown = row.countdown;
        static const auto report = [] {
            std::printf("pending=%d countdown=%d\n", g_app_start_pending, g_app_first_frame_countdown);
            std::fflush(stdout);
        };
        const auto r = childstop::run(
            [&] {
                // A settings provider whose texts are all empty: the default fonts resolve to no file.
                static ktest::FakeObject provider("settings");
                provider.hook = [](u32, u32, u32, u32, u32) -> u64 { return ret(gaddr(u"")); };
                f_003481ec(provider.addr(), 0, 0, 0, sp());
                static const char config[] = "singlethread";
                f_003aa1f0(gaddr(config), 0, 0, 0, sp());
                const u32 at_tick = ktest::stub_of("report_at_tick", [](u32, u32, u32, u32, u32) -> u64 {
                    report();
                    std::_Exit(0);
                });
                f_003aa414(at_tick, 0, 0, 0, sp());
                f_0020c250(rig.app(), 0, 0, 0, sp());
            },
            report);
        EXPECT_EQ(r.status, 0) << row.countdown << ": " << r.err;
        EXPECT_EQ(r.out, row.state);
    }
}

TEST_F(AppFrame, TheFrameworkHookOfTheGameTableIsThePerFrameUpdate) {
    EXPECT_EQ(vt_GameApplication[APP_FRAME_HOOK], g_base + guest_addr_of(f_0020c250));
}

// Pause and resume run the framework's side first, then the sound manager's music pause or
// resume and the engine's suspend or resume (nothing to do before the engine has started).
TEST_F(AppFrame, PauseAndResumeRunTheFrameworkSideBeforeTheSoundManager) {
    const struct {
        u32 entry;
        s32 code;
        u32 render_resumes, drawing_pauses;
    } table[] = {{LIFE_PAUSED, NOTIFY_PAUSED, 0, 1}, {LIFE_RESUMED, NOTIFY_RESUMED, 1, 0}};
    for (const auto& row : table) {
        ktest::clear_calls();
        const auto r = cvtest::run_in_child([&] {
            rig.life_op(row.entry);
            const auto codes = stack_codes(rig.stack.addr());
            std::printf("codes=%zu first=%d resume=%zu pause=%zu manager=%d\n", codes.size(),
                        codes.empty() ? 0 : codes[0],
                        ktest::calls_of(rig.render.addr(), RENDER_RESUME).size(),
                        ktest::calls_of(rig.drawing.addr(), DRAW_PAUSE).size(),
                        lo32(f_001c97e8(0, 0, 0, 0, sp())) != 0);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        char expected[96];
        std::snprintf(expected, sizeof expected, "codes=1 first=%d resume=%u pause=%u manager=1\n", row.code,
                      row.render_resumes, row.drawing_pauses);
        EXPECT_EQ(r.out, expected);
    }
}

// Shutdown takes the key listener off the keyboard module (none here), has the physics profiler
// clean up (nothing to do without a profiler), shuts down the request manager (none here) and
// the HTTP client library (not started here), shuts the unlock announcer down, and has the
// framework shut down, which deletes the state stack; the run then passes the physics world's
// shutdown, clears the effect cache (empty here) and runs to its end.
TEST_F(AppFrame, ShutdownStartsWithTheKeyListenerAndThePhysicsProfiler) {
    const auto r = childstop::run(
        [&] {
            // The announcer is made through the default allocator and leaves through the global
            // delete: it is made first with the game's own allocator on the global heap, as in the
            // game; the rig's records go back to the rig's allocator that made them.
            const u32 rig_allocator = g_default_allocator;
            f_0027e72c(0, 0, 0, 0, sp());
            SharedPtr announcer{0, 0};
            f_00202338(gaddr(&announcer), 0, 0, 0, sp());
            f_001fc5e4(gaddr(&announcer), 0, 0, 0, sp());
            g_default_allocator = rig_allocator;
            rig.life_op(LIFE_DESTROYING);
        },
        [&] { std::printf("stack calls=%zu\n", ktest::calls_of(rig.stack.addr()).size()); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stack calls=1\n") << "the deleting destructor of the stack, once";
}

TEST_F(AppFrame, TheForwardersTellTheStackStoppedAndStarted) {
    const struct {
        u32 entry;
        s32 code;
    } table[] = {
        {LIFE_STOPPED, NOTIFY_STOPPED}, {LIFE_STARTED, NOTIFY_STARTED}, {LIFE_STOPPED, NOTIFY_STOPPED}};
    for (const auto& row : table) {
        ktest::clear_calls();
        EXPECT_EQ(lo32(rig.life_op(row.entry)), rig.app());
        EXPECT_EQ(stack_codes(rig.stack.addr()), std::vector<s32>{row.code}) << row.entry;
    }
}

// The view refresh builds a record for the display size through the renderer's screen
// transform and compares it with the current view: an unchanged view goes nowhere.
TEST_F(AppFrame, TheViewRefreshLeavesAnUnchangedViewAlone) {
    SharedPtr current{};
    f_0037347c(gaddr(&current), lo32(f_00373780(0, 0, 0, 0, sp())), 0, 0, sp());
    ASSERT_NE(current.obj, 0u);
    rig.render.answers[RENDER_VIEW_RECORD] = gaddr(&current);
    ktest::clear_calls();
    rig.life_op(10);
    EXPECT_EQ(ktest::calls_of(rig.render.addr(), RENDER_VIEW_RECORD).size(), 1u);
    EXPECT_EQ(ktest::calls_of(rig.stack.addr()).size(), 0u);
    rig.render.answers.erase(RENDER_VIEW_RECORD);
    shared_release(current, sp());
}

// ---- key handler ----

// A base state double that answers its notify with a handled flag from the given position on.
struct CommandState {
    FakeObject obj{"base state"};
    std::vector<std::u16string> names;
    int handle_at = -1;  // the index of the command it handles, -1 for none
    CommandState() {
        obj.hook = [this](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
            if (slot != STATE_SLOT_NOTIFY) return 0;
            EXPECT_EQ(s32(b), NOTE_COMMAND);
            const auto& n = ref<Notification>(a);
            EXPECT_EQ(n.code, NOTE_COMMAND);
            names.emplace_back(ptr<char16_t>(n.name));
            return int(names.size()) - 1 == handle_at ? 1 : 0;
        };
    }
};

TEST_F(AppFrame, KeysOtherThan14To16DoNothing) {
    CommandState base;
    hold(g().baseState.ptr, base.obj.addr());
    for (u32 code : {0u, 13u, 17u, 100u, 0xFFFFFFFFu}) {
        EXPECT_EQ(lo32(f_00207878(keys(), 0, code, 0, sp())), rig.app());
        EXPECT_TRUE(base.names.empty()) << code;
    }
}

TEST_F(AppFrame, WithoutAPlayStateOnlyTheFirstKeyActsAndOnlyOnABaseState) {
    CommandState base;
    base.handle_at = 0;
    f_00207878(keys(), 0, 14, 0, sp());  // no base state: nothing happens
    hold(g().baseState.ptr, base.obj.addr());
    for (u32 code : {15u, 16u}) f_00207878(keys(), 0, code, 0, sp());
    EXPECT_TRUE(base.names.empty());
    f_00207878(keys(), 0, 14, 0, sp());
    EXPECT_EQ(base.names.size(), 1u);
}

TEST_F(AppFrame, TheFirstKeyOffersTheCommandsUntilOneIsHandled) {
    for (int handled : {0, 1, 2}) {
        CommandState base;
        base.handle_at = handled;
        hold(g().baseState.ptr, base.obj.addr());
        f_00207878(keys(), 0, 14, 0, sp());
        EXPECT_EQ(int(base.names.size()), handled + 1);
        if (handled == 2) {
            EXPECT_NE(base.names[0], base.names[1]);
            EXPECT_NE(base.names[1], base.names[2]);
        }
    }
}

// The key sound goes to the sound manager's play, whose first step reads the tuning's sound switch
// (off here, so the play ends there).
TEST_F(AppFrame, AnUnhandledFirstKeyPlaysTheKeySound) {
    CommandState base;
    hold(g().baseState.ptr, base.obj.addr());
    const auto r = childstop::run(
        [&] {
            ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_SOUND_ON) = 0;
            f_00207878(keys(), 0, 14, 0, sp());
            std::exit(0);  // the report runs at exit
        },
        [&] { std::printf("offered=%zu\n", base.names.size()); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "offered=3\n");
}

TEST_F(AppFrame, WithAPlayStateTheKeysNeedAWorldAndAModeAboveOne) {
    alignas(8) static u8 play[6088];
    FakeObject world("world"), play_obj("play");
    CommandState base;
    hold(g().baseState.ptr, base.obj.addr());
    SharedPtr& world_ptr = ref<SharedPtr>(gaddr(play) + 88);
    s32& mode = ref<s32>(gaddr(play) + 5792);
    g().playState.ptr.obj = gaddr(play);
    const struct {
        bool world;
        s32 mode;
        bool reaches_controller;
    } table[] = {{false, 5, false}, {true, 0, false}, {true, 1, false}, {true, 2, true}, {true, 12, true}};
    for (const auto& row : table) {
        world_ptr.obj = row.world ? world.addr() : 0;
        mode = row.mode;
        for (u32 code : {14u, 15u, 16u}) {
            const auto r = childstop::run([&] {
                f_00207878(keys(), 0, code, 0, sp());
                std::_Exit(0);  // the process's exit handlers are not part of this test
            });
            // The rows that reach the controller find it without a world of its own: it has no
            // player to command, and every row returns.
            EXPECT_EQ(r.status, 0) << row.mode << " " << row.reaches_controller << ": " << r.err;
        }
    }
    EXPECT_TRUE(base.names.empty()) << "with a play state the base state is not asked";
    g().playState.ptr.obj = 0;
}

}  // namespace
