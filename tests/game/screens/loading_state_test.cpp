// The loading state: every event consumed, the phases from the first tick to the scene pass, the
// loading screen told once the loader is done, and the bounded wait for the start-up loading.
#include "game/screens/loading_state.h"

#include "../scene/scene_test_util.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/background_loaders.h"
#include "game/shell/state_types.h"
#include "game/world/game_world_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using ktest::FakeObject;

namespace {

// Each test runs on a loading state constructed in zeroed words, with no play state, an empty slot
// and an empty listener. Tests then set phase, loader, listener or play directly, so one step can
// be checked without running a real load.
class LoadingStateTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        state.assign(sizeof(LoadingState) / 4, 0);
        WString previous = text(u"old"), requested = text(u"level2");
        slot = {0, 0};
        f_000b5974(s(), 0, gaddr(&previous), gaddr(&requested),
                   StackArgs(sp(), {gaddr(&slot), gaddr(&listener)}).sp);
        free_text(previous);
        free_text(requested);
        // Drops whatever set-up recorded, so a test's call counts start from zero.
        ktest::clear_calls();
    }
    u32 s() { return gaddr(state.data()); }
    LoadingState& l() { return ref<LoadingState>(s()); }
    // Word 1 of the event is the kind, 10 for a tick, and word 2 the elapsed milliseconds.
    u32 tick(s32 ms) {
        u32 event[4] = {0, 10, u32(ms), 0};
        return lo32(f_000b56d8(s(), gaddr(event), 0, 0, sp()));
    }
    // The application's start-up loading job, done or not.
    void startup(bool done) {
        startup_job.assign(16, 0);
        ref<u8>(gaddr(startup_job.data()) + STARTUP_LOADER_DONE) = done ? 1 : 0;
        // The application points straight into startup_job's storage, so that vector must keep its
        // buffer while ticks run.
        app.app.startupLoader.ptr = {gaddr(startup_job.data()), 0};
    }
    FakeApp app{640, 480};
    std::vector<u32> state, startup_job;
    std::vector<u32> loader = std::vector<u32>(28, 0);
    SharedPtr slot{}, listener{};
};

TEST_F(LoadingStateTest, EveryEventIsConsumed) {
    // "level2" has six units. SetUp has already freed the string it passed in, so this reads the
    // state's own copy.
    EXPECT_EQ(
        std::string(ptr<char16_t>(l().requestedLevel.begin), ptr<char16_t>(l().requestedLevel.end)).size(),
        6u);
    for (u32 kind : {1u, 2u, 3u, 5u, 7u, 9u, 1008u, 1009u}) {
        u32 event[8] = {0, kind};
        EXPECT_EQ(lo32(f_000b56d8(s(), gaddr(event), 0, 0, sp())), 1u) << kind;
    }
    EXPECT_EQ(l().phase, 0) << "only ticks move the phases";
}

TEST_F(LoadingStateTest, WithoutTheStartUpJobNoLoaderIsMade) {
    EXPECT_EQ(tick(16), 1u);
    EXPECT_EQ(l().phase, 1);
    // The first tick only moves phase 0 to 1; its 16 ms are not counted. The five ticks below
    // therefore give exactly 5 * 100 = 500.
    EXPECT_EQ(l().time, 0);
    startup(false);
    for (int i = 0; i < 5; ++i) tick(100);
    EXPECT_EQ(l().phase, 1);
    EXPECT_EQ(l().loader.ptr.obj, 0u);
    EXPECT_EQ(l().time, 500);
}

TEST_F(LoadingStateTest, AFinishedLoaderTellsTheScreenAndOneScenePassFollows) {
    for (bool with_listener : {true, false}) {
        ktest::clear_calls();
        FakeObject screen("screen");
        l().listener.ptr = {with_listener ? screen.addr() : 0, 0};
        // Starting in phase 1 with a loader already marked done skips the making of a real one.
        l().phase = 1;
        l().passDone = 0;
        startup(true);
        ref<LevelLoader>(gaddr(loader.data())).done = 1;
        l().loader.ptr = {gaddr(loader.data()), 0};
        tick(16);
        EXPECT_EQ(l().phase, 2);
        EXPECT_EQ(l().time, 0);
        // The listener is told through its function 0, once; with no listener the phase still
        // moves on.
        EXPECT_EQ(ktest::calls_of(screen.addr(), 0).size(), with_listener ? 1u : 0u);
        tick(16);
        EXPECT_EQ(l().phase, 2) << "the next step waits for a draw";
        FakeObject renderer("renderer");
        u32 context = renderer.addr();
        f_000b5640(s(), gaddr(&context), 0, 0, sp());
        EXPECT_EQ(l().phase, 3);
        EXPECT_EQ(l().passDone, 1);
        // passDone is still 1 here, so the draw neither repeats the pass nor leaves phase 2.
        l().phase = 2;
        f_000b5640(s(), gaddr(&context), 0, 0, sp());
        EXPECT_EQ(l().phase, 2) << "the scene pass runs once";
        // The loader's words belong to the fixture's vector, so the state must let go of them.
        l().loader.ptr = {0, 0};
    }
}

// The scene pass runs over the new world's scene through the draw's render context (a word that
// holds the renderer); without a renderer the pass still runs and the state moves on.
TEST_F(LoadingStateTest, TheScenePassRunsOverTheNewWorldsSceneThroughTheRenderContext) {
    std::vector<u8> world(sizeof(GameWorld), 0), play(PLAY_STATE_WORLD + 8, 0);
    scenetest::ensure_environment();
    const u32 scene = scenetest::new_group();
    ref<GameWorld>(gaddr(world.data())).sceneWorld = scene;
    ref<u32>(gaddr(play.data()) + PLAY_STATE_WORLD) = gaddr(world.data());
    // The draw reaches the scene from here: play state, its world word, then the world's
    // sceneWorld.
    l().play = gaddr(play.data());
    for (bool with_renderer : {true, false}) {
        FakeObject renderer("renderer");
        u32 context = with_renderer ? renderer.addr() : 0;
        l().phase = 2;
        // Without this reset the second round would stay in phase 2, as the pass would count as
        // done.
        l().passDone = 0;
        f_000b5640(s(), gaddr(&context), 0, 0, sp());
        EXPECT_EQ(l().phase, 3) << with_renderer;
        EXPECT_EQ(l().passDone, 1);
    }
    // Unlinks the local buffers before they go out of scope.
    l().play = 0;
    scenetest::drop(scene);
}

TEST_F(LoadingStateTest, AStartUpJobThatNeverFinishesEndsTheWait) {
    tick(16);
    startup(false);
    // The child process keeps the switch to the menu away from other tests and captures the log
    // line checked below.
    const auto r = childstop::run([&] {
        // The application's state stack, over a recording object's words, sized by the view.
        ktest::FakeObject stack("stack");
        app.app.base.stack = stack.addr();
        ref<StateStack>(stack.addr()).context.ptr = app.view_ref;
        // 1300 ticks of 100 ms make 130,000 ms of event time, enough to pass the limit without
        // really waiting.
        for (int i = 0; i < 1300; ++i) tick(100);
    });
    EXPECT_NE(r.err.find("[LOADING] level=level2 timed out"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0) << "back to the menu, whose state enters the stack and opens its first page"
                           << r.err;
}

}  // namespace
