// The game application's screen changes: the base replacement on a real state stack (replacing
// the base state, or going beneath everything when there is none on the stack), the play state
// dropped before the front end, the first state each change constructs, the level starts reaching
// the profile store first, and a failed state allocation stopping the run before the stack.
#include <string>

#include "app_ops_test_util.h"
#include "game/gamedata/profile_support.h"
#include "game/shell/app_operations.h"
#include "game/shell/state_types.h"

using namespace apptest;

namespace {

class ScreenChanges : public GameAppOps {
protected:
    void SetUp() override {
        GameAppOps::SetUp();
        // A real stack holding the screen layer (its root) and the top node, as the framework's
        // initialisation leaves it.
        stack = lo32(f_0027e8e8(sizeof(StateStack), 0, 0, 0, sp()));
        auto& s = ref<StateStack>(stack);
        s = {};
        s.vtable = gaddr(vt_StateStack);
        f_00388350(gaddr(&s.root), 0, 0, 0, sp());
        f_00388350(gaddr(&s.context), 0, 0, 0, sp());
        s.dirty = 1;
        rig.fw().stack = stack;
        f_0034ef98(stack, gaddr(&rig.fw().screen_layer), 0, 0, sp());
        f_0034ef98(stack, gaddr(&rig.fw().top_node), 0, 0, sp());
        ktest::clear_calls();
    }

    // A recording object's name; "state" for a real state.
    static std::string name_of(u32 obj) {
        return ref<u32>(obj) == ktest::fake_vtable() ? ptr<FakeObject>(obj)->name : "state";
    }
    // Names of the stack's states, bottom first.
    std::string order() {
        std::string out;
        const auto& v = ref<StateStack>(stack).states;
        for (u32 e = v.begin; e != v.end; e += sizeof(SharedPtr))
            out += (out.empty() ? "" : " ") + name_of(ref<SharedPtr>(e).obj);
        return out;
    }
    u32 owner(FakeObject& state) { return ref<AppState>(state.addr()).owner; }

    u32 stack = 0;
};

// The change ends by switching the screen layer off (the binding menu host, off already here).
TEST_F(ScreenChanges, WithoutABaseStateOnTheStackTheNewBaseGoesBeneathEverything) {
    FakeObject menu("menu");
    SharedPtr held;
    rig.own(held, menu.addr());
    app_make_base_state(rig.app(), held, sp());
    EXPECT_EQ(order(), "menu layer top") << "at the bottom";
    EXPECT_EQ(g().baseState.ptr.obj, menu.addr()) << "held as the base state";
    EXPECT_EQ(owner(menu), stack) << "owned by the stack";
    EXPECT_EQ(ktest::calls_of(menu.addr(), STATE_SLOT_ENTER).size(), 1u) << "entered";
    EXPECT_EQ(ktest::calls_of(menu.addr(), STATE_SLOT_UPDATE).size(), 1u) << "the stack updated";
}

TEST_F(ScreenChanges, TheNewBaseReplacesTheBaseStateInItsPlace) {
    FakeObject old_base("old"), splash("splash"), play("play");
    SharedPtr old_held, splash_held, play_held;
    rig.own(old_held, old_base.addr());
    rig.own(splash_held, splash.addr());
    rig.own(play_held, play.addr());
    state_stack_insert_bottom(stack, gaddr(&old_held), sp());
    f_0034f5a0(stack, gaddr(&splash_held), 0, 0, sp());
    app_shared_reset_empty(g().baseState.ptr, sp());
    app_shared_copy(g().baseState.ptr, old_held);
    app_shared_release(old_held, sp());  // the stack and baseState hold it now
    ktest::clear_calls();
    app_make_base_state(rig.app(), play_held, sp());
    EXPECT_EQ(order(), "play splash layer top") << "in the old base's place";
    EXPECT_EQ(g().baseState.ptr.obj, play.addr()) << "the new base state";
    EXPECT_EQ(owner(old_base), 0u) << "the old base left the stack";
    EXPECT_EQ(ktest::calls_of(old_base.addr(), STATE_SLOT_DELETE).size(), 1u) << "the old base released";
}

TEST_F(ScreenChanges, TheFrontEndDropsThePlayStateBeforeMakingItsStates) {
    // The menu becomes the base state and opens its first page.
    const struct {
        const char* name;
        fn_t change;
    } table[] = {{"front end", f_00208820}, {"front end, second name", f_00208a4c}};
    // (The front end with splash builds its whole splash sequence first: SplashStates covers it.)
    FakeObject play("play");
    for (const auto& row : table) {
        app_shared_reset_empty(g().playState.ptr, sp());
        rig.own(g().playState.ptr, play.addr());
        const u32 block = g().playState.ptr.ctrl;
        ktest::clear_calls();
        const int allocations = rig.alloc.allocations;
        const auto body = [&] {
            exit_report() = [&] {
                report_check(g().playState.ptr.obj == 0 && g().playState.ptr.ctrl != block,
                             "an empty play state");
                report_check(ktest::calls_of(play.addr(), STATE_SLOT_DELETE).size() == 1,
                             "the old play state released");
                report_check(rig.alloc.allocations > allocations, "the state's memory allocated");
            };
            ref<StateStack>(g().base.stack).context.ptr = rig.view;  // the states take their size from it
            row.change(rig.app(), 0, 0, 0, sp());
        };
        expect_runs_through(body, row.name);
    }
    app_shared_reset_empty(g().playState.ptr, sp());
}

// Each change allocates its first state and constructs it: the screen over the game stops at its
// screen's first constructor, straight after its state's one allocation, with the stack untouched;
// the notice screen is built whole and becomes the base state. The in-game change constructs the play state,
// its loading state, its companion and the unlock announcer and puts them on the stack under the layers; a
// first-time entry adds the pending state above the play state and a second splash sequence.
TEST_F(ScreenChanges, EachChangeAllocatesAndConstructsItsFirstState) {
    const struct {
        const char* name;
        fn_t change;
        u32 flags;
        bool one_allocation;
        const char* order;
    } table[] = {
        {"notice screen", f_00208684, 0, false, "state layer top"},
        {"screen over the game", f_0020b6d0, 0, false, "state layer top"},
        {"in game, first time", f_00208e88, 2, false, "state state state state state state layer top"},
        {"in game, plain", f_00208e88, 0, false, "state state state state layer top"},
        {"in game, both bits", f_00208e88, 3, false, "state state state state state state layer top"}};
    WString level{};
    f_00348210(gaddr(&level.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&level), 0, 0, 0, sp());
    const int allocations = rig.alloc.allocations;
    for (const auto& row : table) {
        const auto body = [&] {
            exit_report() = [&] {
                if (row.one_allocation)
                    report_check(rig.alloc.allocations == allocations + 1, "one allocation");
                else
                    report_check(rig.alloc.allocations > allocations, "the states' memory allocated");
                if (order() != row.order) std::fprintf(stderr, "order: %s\n", order().c_str());
                report_check(order() == row.order, "the stack's states");
            };
            ref<StateStack>(g().base.stack).context.ptr = rig.view;  // the states take their size from it
            row.change(rig.app(), gaddr(&level), row.flags, 0, sp());
        };
        expect_runs_through(body, row.name);
    }
}

// The level starts ask the profile store first (the run then goes on into parts of the game
// these tests do not have); the start with options does so past the debug options.
TEST_F(ScreenChanges, LevelStartsBeginWithTheProfileStore) {
    const struct {
        const char* name;
        fn_t start;
    } profile_starts[] = {{"new game", f_00209bf8},           {"first level", f_00209d20},
                          {"first level, value", f_00209d6c}, {"given level", f_00209dbc},
                          {"continue", f_0020b8d0},           {"level with options", f_00209e28},
                          {"play action", f_0020e170},        {"first level action", f_0020e1b0}};
    // The options' start takes a level name and a start position.
    WString level{};
    const float position[4] = {1, 2, 3, 0};
    for (const auto& row : profile_starts) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            std::atexit([] {
                // The store's vtable word is set as the first step of its construction.
                std::fprintf(stderr, "store=%d\n", ref<u32>(profile_store_addr()) != 0);
                std::fflush(stderr);
            });
            ref<StateStack>(g().base.stack).context.ptr = rig.view;  // the states take their size from it
            // The profile store under the game heap's allocator, as in the game.
            f_0027e72c(0, 0, 0, 0, sp());
            row.start(rig.app(), gaddr(&level), gaddr(position), 0, sp());
            std::exit(0);  // a start that returns (no level to start) still reports
        });
        EXPECT_EQ(cvtest::untranslated_stop(r), "") << row.name;
        EXPECT_NE(r.err.find("store=1"), std::string::npos) << row.name << "\n" << r.err;
    }
}

// The play action sets the play-mode switches of the debug options before it continues.
TEST_F(ScreenChanges, ThePlayActionSetsThePlayModeSwitchesFirst) {
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        std::atexit([] {
            const u32 options = lo32(f_00047260(0, 0, 0, 0, ktest::gsp()));
            std::fprintf(stderr, "switches=%d,%d,%d\n", ref<s8>(options + 72), ref<s8>(options + 60),
                         ref<s8>(options + 57));
            std::fflush(stderr);
        });
        const u32 options = lo32(f_00047260(0, 0, 0, 0, sp()));
        ref<s8>(options + 60) = 1;
        ref<s8>(options + 57) = 1;
        f_0027e72c(0, 0, 0, 0, sp());  // the profile store's documents: the game heap's allocator
        f_0020e170(rig.app(), 0, 0, 0, sp());
        std::exit(0);  // an action that returns (no level to start) still reports
    });
    EXPECT_NE(r.err.find("switches=1,0,0"), std::string::npos) << r.status << r.err;
}

TEST_F(ScreenChanges, AFailedStateAllocationStopsTheRunBeforeTheStack) {
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        FakeObject failing("failing allocator");
        failing.answers[ALLOC_SLOT_ALIGNED] = 0;
        g_default_allocator = failing.addr();
        f_00208820(rig.app(), 0, 0, 0, sp());
    });
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("!! out of memory for an application state of 924 bytes"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("untranslated"), std::string::npos) << "no constructor runs on null memory\n"
                                                             << r.err;
}

}  // namespace
