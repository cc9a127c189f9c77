// The background loaders: construction and destruction of both loaders, the finish rule of the
// main-thread polls, a start-up loader whose body runs on its own thread, the polls up to the
// resource registry, the level loader's notify, its member-operation callables and the level-data
// vector clean-up.
#include "game/shell/background_loaders.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "../../support/bounded_threads.h"
#include "app_test_util.h"
#include "child_stop.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/state_types.h"

using namespace apptest;

namespace {

class Loaders : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        saved_allocator = g_default_allocator;
        g_default_allocator = alloc.addr();
        saved_thread_allocator = g_thread_module.allocator;
        g_thread_module.allocator = alloc.addr();
        ktest::clear_calls();
    }
    void TearDown() override {
        g_default_allocator = saved_allocator;
        g_thread_module.allocator = saved_thread_allocator;
    }
    float progress(u32 loader) { return asf(lo32(f_00358428(loader, 0, 0, 0, sp()))); }
    void set_progress(u32 loader, float p) { f_00358400(loader, fbits(p), 0, 0, sp()); }

    // A string on the default allocator holding `text`.
    void make_string(WString& s, const char16_t* text) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        const u32 n = std::char_traits<char16_t>::length(text);
        f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp());
    }
    static std::u16string text(const WString& s) {
        return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2);
    }

    ktest::CountingAllocator alloc;
    u32 saved_allocator = 0, saved_thread_allocator = 0;
};

TEST_F(Loaders, StartupLoaderConstructionAndDestruction) {
    alignas(8) StartupLoader l;
    std::memset(&l, 0xAB, sizeof l);
    EXPECT_EQ(lo32(f_000c4588(gaddr(&l), 0, 0, 0, sp())), gaddr(&l));
    EXPECT_EQ(l.base.vtable, gaddr(vt_StartupLoader));
    EXPECT_EQ(l.done, 0);
    EXPECT_EQ(l.base.thread, 0u);
    EXPECT_EQ(l.base.pending.manager, 0u);
    EXPECT_GT(l.base.interval_ms, 0) << "the poll sleeps a little when nothing was handed over";
    EXPECT_EQ(progress(gaddr(&l)), 0.0f);
    const int live = alloc.live;
    f_000c4560(gaddr(&l), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, live - 2) << "the channel's gate and lock are gone";
    EXPECT_EQ(l.base.vtable, gaddr(vt_thread_owner)) << "the base destructors ran";
}

TEST_F(Loaders, ALoaderFinishesOnlyAboveItsThreshold) {
    const struct {
        float progress;
        bool finishes;
    } table[] = {{0.0f, false}, {0.5f, false},      {STARTUP_LOADER_THRESHOLD, false},
                 {NAN, false},  {-INFINITY, false}, {std::nextafter(STARTUP_LOADER_THRESHOLD, 2.0f), true},
                 {1.0f, true},  {7.5f, true}};
    for (const auto& row : table) {
        alignas(8) StartupLoader l;
        f_000c4588(gaddr(&l), 0, 0, 0, sp());
        set_progress(gaddr(&l), row.progress);
        EXPECT_EQ(loader_finish_when_above(gaddr(&l), offsetof(StartupLoader, done), STARTUP_LOADER_THRESHOLD,
                                           sp()),
                  row.finishes)
            << row.progress;
        EXPECT_EQ(l.done, row.finishes ? 1 : 0) << row.progress;
        if (row.finishes) EXPECT_EQ(progress(gaddr(&l)), 1.0f) << "forced to 1.0";
        f_000c4560(gaddr(&l), 0, 0, 0, sp());
    }
}

TEST_F(Loaders, TheFinalProgressOfABodyFinishesTheLoaders) {
    EXPECT_GT(LOADER_FINAL_PROGRESS, STARTUP_LOADER_THRESHOLD);
    EXPECT_GT(LOADER_FINAL_PROGRESS, LEVEL_LOADER_THRESHOLD);
}

// A start-up loader whose body sets the final progress runs it on its own thread; the loader's
// destructor joins that thread.
uint64_t final_progress_body(u32 loader, u32, u32, u32, u32 sp) {
    f_00358400(loader, fbits(LOADER_FINAL_PROGRESS), 0, 0, sp);
    return 0;
}

TEST_F(Loaders, AStartedLoaderRunsItsBodyOnItsThreadAndIsJoinedOnDestruction) {
    alignas(8) StartupLoader l;
    u32 table[3];
    cvtest::run_bounded({[&] {
        const u32 s = ktest::gsp();
        f_000c4588(gaddr(&l), 0, 0, 0, s);
        table[0] = ktest::stub_of("final_progress_body", final_progress_body);
        table[1] = vt_StartupLoader[1];
        table[2] = vt_StartupLoader[2];
        l.base.vtable = gaddr(table);
        f_00372b0c(gaddr(&l), 0, 0, 0, s);
        ASSERT_NE(l.base.thread, 0u);
        EXPECT_TRUE(cvtest::wait_for([&] {
            return loader_finish_when_above(gaddr(&l), offsetof(StartupLoader, done),
                                            STARTUP_LOADER_THRESHOLD, s);
        }));
        EXPECT_EQ(l.done, 1);
        f_000c4560(gaddr(&l), 0, 0, 0, s);
    }});
    EXPECT_EQ(alloc.live, 0) << "gate, lock and thread handle all released";
}

// The start-up poll serves the channel first (a handed-over callable runs on the polling thread), then
// reach the resource registry, a service of a later part of the game.
uint64_t report_manager(u32 src, u32 dst, u32, u32, u32) { return ret(src, dst); }
uint64_t report_invoke(u32 storage, u32 arg, u32, u32, u32) {
    std::printf("ran %x arg=%u\n", ref<u32>(storage), arg);
    return 0;
}

TEST_F(Loaders, TheStartupPollRunsAHandedOverCallableThenTouchesTheResourceRegistry) {
    u32 ops[2] = {ktest::stub_of("report_manager", report_manager),
                  ktest::stub_of("report_invoke", report_invoke)};
    const struct {
        fn_t construct, poll;
        u32 size;
    } table[] = {{f_000c4588, f_000c470c, sizeof(StartupLoader)}};
    for (const auto& row : table) {
        alignas(8) u8 memory[sizeof(LevelLoader)] = {};
        const u32 loader = gaddr(memory);
        row.construct(loader, 0, 0, 0, sp());
        auto& ch = ref<WorkerCallChannel>(loader);
        ch.pending = {gaddr(ops), {0xC0DE, 0, 0}};
        f_00373d8c(gaddr(&ch.gate), CHANNEL_POSTED, 0, 0, sp());
        // the resource registry's no-effect operation ends the poll
        const auto r = childstop::run([&] { row.poll(loader, 0, 0, 0, sp()); });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ran c0de arg=0\n");
    }
}

// ---- level loader ----

class LevelLoaders : public Loaders {
protected:
    void SetUp() override {
        Loaders::SetUp();
        make_string(level, u"level-2");
        make_string(definition, u"forest");
        context = {gaddr(&context_object), 0};
        app_shared_own(context, gaddr(&context_object), gaddr(vt_AppStateControl), sp());
    }
    void TearDown() override {
        app_shared_release(context, sp());
        f_00048dc4(gaddr(&level), 0, 0, 0, sp());
        f_00048dc4(gaddr(&definition), 0, 0, 0, sp());
        Loaders::TearDown();
    }
    void construct(LevelLoader& l) {
        f_000c6664(gaddr(&l), gaddr(play.data()), gaddr(&level), gaddr(&definition),
                   StackArgs(sp(), {gaddr(&context)}).sp);
    }
    const OwningControlBlock& block() { return ref<OwningControlBlock>(context.ctrl); }

    WString level{}, definition{};
    FakeObject context_object{"context"};
    SharedPtr context{};
    std::vector<u8> play = std::vector<u8>(6088);
};

TEST_F(LevelLoaders, ConstructionCopiesTheNamesAndSharesTheContextAndDestructionGivesThemBack) {
    alignas(8) LevelLoader l;
    std::memset(&l, 0xAB, sizeof l);
    const int live = alloc.live;
    EXPECT_EQ(lo32(f_000c6664(gaddr(&l), gaddr(play.data()), gaddr(&level), gaddr(&definition),
                              StackArgs(sp(), {gaddr(&context)}).sp)),
              gaddr(&l));
    EXPECT_EQ(l.base.vtable, gaddr(vt_LevelLoader));
    EXPECT_EQ(l.owner, gaddr(play.data()));
    EXPECT_EQ(text(l.levelName), u"level-2");
    EXPECT_EQ(text(l.definitionName), u"forest");
    EXPECT_NE(l.levelName.begin, level.begin) << "a copy of its own";
    EXPECT_EQ(l.levelName.alloc[0], level.alloc[0]) << "with the source's allocator";
    EXPECT_EQ(l.definitionName.alloc[1], definition.alloc[1]);
    EXPECT_EQ(l.context.ptr.obj, context.obj);
    EXPECT_EQ(l.context.ptr.ctrl, context.ctrl);
    EXPECT_EQ(block().use, 2);
    EXPECT_EQ(block().weak, 2);
    EXPECT_EQ(l.notified, 0);
    EXPECT_EQ(l.done, 0);

    f_000c6730(gaddr(&l), 0, 0, 0, sp());
    EXPECT_EQ(block().use, 1);
    EXPECT_EQ(block().weak, 1);
    EXPECT_EQ(alloc.live, live) << "names, gate and lock released";
    EXPECT_EQ(ktest::calls_of(context_object.addr()).size(), 0u) << "the context lives on";
}

TEST_F(LevelLoaders, TheDeletingDestructorsReleaseEverythingAndFreeTheLoaders) {
    const int live = alloc.live;
    const u32 level_loader = lo32(f_0027e7c4(sizeof(LevelLoader), 0, 0, 0, sp()));
    ASSERT_NE(level_loader, 0u);
    f_000c6664(level_loader, gaddr(play.data()), gaddr(&level), gaddr(&definition),
               StackArgs(sp(), {gaddr(&context)}).sp);
    EXPECT_EQ(lo32(f_000c67b0(level_loader, 0, 0, 0, sp())), level_loader);
    EXPECT_EQ(block().use, 1);

    const u32 startup = lo32(f_0027e7c4(sizeof(StartupLoader), 0, 0, 0, sp()));
    ASSERT_NE(startup, 0u);
    f_000c4588(startup, 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_000c4768(startup, 0, 0, 0, sp())), startup);
    EXPECT_EQ(alloc.live, live);
}

TEST_F(LevelLoaders, NotifyRunsTheControllerUpdateOnlyOnce) {
    alignas(8) LevelLoader l;
    construct(l);
    l.notified = 1;
    f_000c6548(gaddr(&l), 7, 0, 0, sp());  // already notified: nothing to do
    EXPECT_EQ(l.notified, 1);
    l.notified = 0;
    const u32 controller = gaddr(play.data()) + PLAY_STATE_CONTROLLER;
    const auto r = childstop::run(
        [&] {
            f_0006f84c(controller, 0, 0, 0, sp());
            f_000c6548(gaddr(&l), 7, 0, 0, sp());
        },
        [&] {
            std::printf("notified=%d owner=%d\n", l.notified,
                        ref<u32>(controller + 8) == gaddr(play.data()) ? 1 : 0);
        });
    EXPECT_EQ(r.status, 0) << "the controller's set-up runs" << r.err;
    EXPECT_EQ(r.out, "notified=1 owner=1\n") << "set once the set-up has run, for the owner play state";
    f_000c6730(gaddr(&l), 0, 0, 0, sp());
}

TEST_F(LevelLoaders, TheLevelPollFinishesOnTheLevelThresholdAndSetsItsOwnDoneByte) {
    alignas(8) LevelLoader l;
    construct(l);
    set_progress(gaddr(&l), LEVEL_LOADER_THRESHOLD);
    EXPECT_FALSE(
        loader_finish_when_above(gaddr(&l), offsetof(LevelLoader, done), LEVEL_LOADER_THRESHOLD, sp()));
    set_progress(gaddr(&l), LOADER_FINAL_PROGRESS);
    EXPECT_TRUE(
        loader_finish_when_above(gaddr(&l), offsetof(LevelLoader, done), LEVEL_LOADER_THRESHOLD, sp()));
    EXPECT_EQ(l.done, 1);
    EXPECT_EQ(l.notified, 0);
    const auto r = childstop::run([&] { f_000c6578(gaddr(&l), 0, 0, 0, sp()); });
    EXPECT_EQ(r.status, 0) << r.err;  // on to the resource registry's no-effect operation
    f_000c6730(gaddr(&l), 0, 0, 0, sp());
}

// The body loads the level's sound definitions into the play state's sound page (none for a level
// the registry does not know), then enters the play state with the level, whose game world is
// built, set up and attached to the controller there and stored in the state last; without sound
// entries the body then hands the level's notification to the main thread and waits for it.
TEST_F(LevelLoaders, TheBodyStartsWithTheLevelsSoundDefinitions) {
    alignas(8) LevelLoader l;
    construct(l);
    // The play state's sound page and level name, as the play state's constructor makes them.
    f_001cbce4(gaddr(play.data()) + PLAY_STATE_SOUND_PAGE, 0, 0, 0, sp());
    auto& name = ref<WString>(gaddr(play.data()) + PlayStateField::LevelName);
    f_00348210(gaddr(&name.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&name), 0, 0, 0, sp());
    // The application with its display, whose screen record sizes the touch controls the world's
    // controller lays out.
    alignas(8) static GameApplication app{};
    ktest::FakeObject display("display");
    StateContextView screen{};
    screen.width = 854, screen.height = 480;
    const SharedPtr screen_ref{gaddr(&screen), 0};
    display.answers[RENDER_VIEW_RECORD] = gaddr(&screen_ref);
    app.base.render.ptr = {display.addr(), 0};
    const auto r = cvtest::run_in_child([&] {
        g_app = gaddr(&app), g_app_guard = 1, g_physics_hooks_installed = 1;
        // The in-game controller, as the play state's constructor makes it, with the HUD panels
        // its set-up gives it (stand-ins that take every call).
        f_0006f84c(gaddr(play.data()) + PLAY_STATE_CONTROLLER, 0, 0, 0, sp());
        auto& k = ref<InGameController>(gaddr(play.data()) + PLAY_STATE_CONTROLLER);
        static ktest::FakeObject panels[7];
        SharedSlot* slots[7] = {&k.panelState[0],    &k.panelState[1],    &k.panelState[2],
                                &k.panelState[3],    &k.weaponPanelState, &k.actionPanelState,
                                &k.confirmPanelState};
        for (int i = 0; i < 7; i++) slots[i]->ptr.obj = panels[i].addr();
        // The body on a thread of its own (with its own guest stack), as the loader runs it; this
        // thread stands for the main thread, which is not polling.
        std::thread([&] {
            f_000c6838(gaddr(&l), 0, 0, 0, sp());
            std::printf("the body returned without its hand-over\n");
        }).detach();
        const bool stored = cvtest::wait_for([&] {
            return std::atomic_ref<u32>(ref<u32>(gaddr(play.data()) + PLAY_STATE_WORLD)).load() != 0;
        });
        std::printf("sounds=%d world=%d\n",
                    int(lo32(f_001cbb38(gaddr(play.data()) + PLAY_STATE_SOUND_PAGE, 0, 0, 0, sp())) & 0xFF),
                    stored);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sounds=0 world=1\n") << "no sounds handed over; the built world is stored";
    f_00048dc4(gaddr(&name), 0, 0, 0, sp());
    vcall(gaddr(play.data()) + PLAY_STATE_SOUND_PAGE, 0, 0, 0, 0, sp());
    f_000c6730(gaddr(&l), 0, 0, 0, sp());
}

// ---- callables ----

// An object with a second table-carrying part 16 bytes in.
struct Member {
    u32 vtable;
    u32 words[3];
    u32 second_vtable;
};
u32 g_self, g_arg;
uint64_t record_member(u32 self, u32 arg, u32, u32, u32) {
    g_self = self;
    g_arg = arg;
    return 0x55;
}

TEST(LoaderCallables, ManagersCopyTheThreeWordsOnCloneAndMoveOnly) {
    ktest::ensure_loaded();
    for (fn_t manager : {f_000c6444, f_000c64b0}) {
        const struct {
            u32 op;
            bool target, copies;
        } table[] = {{0, true, true}, {1, true, true}, {2, true, false}, {3, true, false}, {0, false, false}};
        for (const auto& row : table) {
            u32 source[3] = {1, 2, 3}, target[3] = {0, 0, 0};
            manager(gaddr(source), row.target ? gaddr(target) : 0, row.op, 0, sp());
            const u32 expected = row.copies ? 1 : 0;
            EXPECT_EQ(target[0], expected) << row.op;
            EXPECT_EQ(target[2], row.copies ? 3u : 0u) << row.op;
        }
    }
}

TEST(LoaderCallables, InvokersCallTheMemberOnTheAdjustedObject) {
    ktest::ensure_loaded();
    const u32 fn = ktest::stub_of("record_member", record_member);
    u32 table[4] = {0, 0, 0, fn};
    Member m{gaddr(table), {}, gaddr(table)};
    const u32 base = gaddr(&m);
    const struct {
        u32 function, adjustment, expected_self;
    } rows[] = {{fn, 0, base},                 // plain function
                {fn, 2 * 16, base + 16},       // plain function, object adjusted by 16 bytes
                {12, 1, base},                 // entry 3 of the object's table
                {12, 2 * 16 + 1, base + 16}};  // entry 3 of the adjusted object's table
    for (fn_t invoker : {f_000c6480, f_000c64ec}) {
        for (const auto& row : rows) {
            u32 storage[3] = {row.function, row.adjustment, base};
            g_self = g_arg = 0;
            EXPECT_EQ(lo32(invoker(gaddr(storage), 77, 0, 0, sp())), 0x55u);
            EXPECT_EQ(g_self, row.expected_self) << row.adjustment;
            EXPECT_EQ(g_arg, 77u);
        }
    }
}

TEST_F(Loaders, DestroyingARecordVectorFreesBothStringsOfEveryRecordAndTheStorage) {
    const int live = alloc.live;
    const u32 storage = lo32(f_0027e7c4(2 * 48, 0, 0, 0, sp()));
    ASSERT_NE(storage, 0u);
    std::memset(ptr<void>(storage), 0, 2 * 48);
    for (u32 i = 0; i < 2; i++) {
        make_string(ref<WString>(storage + 48 * i), u"first record text long enough");
        make_string(ref<WString>(storage + 48 * i + 20), u"second record text long enough");
    }
    EXPECT_EQ(alloc.live, live + 4);
    u32 vec[3] = {storage, storage + 2 * 48, storage + 2 * 48};
    f_000c65d4(gaddr(vec), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, live) << "all four strings freed";

    u32 empty[3] = {0, 0, 0};
    f_000c65d4(gaddr(empty), 0, 0, 0, sp());  // nothing to free
}

}  // namespace
