// The level loader under stress: again and again, the game thread ticks and draws the loading
// state, whose level loader enters the play state on its own thread, while the game thread
// polls it. On every frame the game thread checks what the loader thread may have published:
// a play state's world is only ever seen whole, the loader counts as finished only once the
// world is in and the in-game controller's one-time set-up has run on the game thread, and the
// scene pass runs once, over the new world. Run it in the sanitizer build too.
#include <atomic>
#include <string>

#include "../../support/bounded_threads.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/screens/loading_state.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/background_loaders.h"
#include "game/world/game_world_layout.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

constexpr int ITERATIONS = 200;
constexpr int FRAME_LIMIT = 200000;  // frames of one load before it counts as stuck

// A play state's words as its constructor leaves them for the loader: the sound page, the level
// name and the in-game controller, whose HUD panels are stand-ins that take every call.
struct Play {
    std::vector<u8> words = std::vector<u8>(6088, 0);
    ktest::FakeObject panels[7];
    u32 addr() { return gaddr(words.data()); }
    Play() {
        f_001cbce4(addr() + PLAY_STATE_SOUND_PAGE, 0, 0, 0, sp());
        auto& name = ref<WString>(addr() + PlayStateField::LevelName);
        f_00348210(gaddr(&name.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&name), 0, 0, 0, sp());
        f_0006f84c(addr() + PLAY_STATE_CONTROLLER, 0, 0, 0, sp());
        auto& k = ref<InGameController>(addr() + PLAY_STATE_CONTROLLER);
        SharedSlot* slots[7] = {&k.panelState[0],    &k.panelState[1],    &k.panelState[2],
                                &k.panelState[3],    &k.weaponPanelState, &k.actionPanelState,
                                &k.confirmPanelState};
        for (int i = 0; i < 7; i++) slots[i]->ptr.obj = panels[i].addr();
    }
    u32 world() {
        return std::atomic_ref<u32>(ref<u32>(addr() + PLAY_STATE_WORLD)).load(std::memory_order_acquire);
    }
};

// One load on the game thread; what went wrong, or empty.
std::string load_once(int iteration) {
    Play play;
    std::vector<u32> state(sizeof(LoadingState) / 4, 0);
    const u32 s = gaddr(state.data());
    WString previous = text(u"menu"),
            requested = text(u"level" + std::u16string(1, char16_t(u'0' + iteration % 10)));
    SharedPtr slot{0, 0}, listener{0, 0};
    f_000b5974(s, play.addr(), gaddr(&previous), gaddr(&requested),
               StackArgs(sp(), {gaddr(&slot), gaddr(&listener)}).sp);
    free_text(previous);
    free_text(requested);
    auto& l = ref<LoadingState>(s);
    ktest::FakeObject renderer("renderer");
    u32 context = renderer.addr();
    std::string wrong;
    bool world_seen = false;
    for (int frame = 0; l.phase != 3; ++frame) {
        if (frame == FRAME_LIMIT) return "the load never finished (phase " + std::to_string(l.phase) + ")";
        u32 tick[4] = {0, 10, 16, 0};
        f_000b56d8(s, gaddr(tick), 0, 0, sp());
        f_000b5640(s, gaddr(&context), 0, 0, sp());
        if (const u32 world = play.world()) {
            world_seen = true;
            if (!ref<GameWorld>(world).sceneWorld) wrong += "a world was published before its scene; ";
        }
        const u32 loader = l.loader.ptr.obj;
        if (loader && loader_done(loader, offsetof(LevelLoader, done))) {
            if (!play.world()) wrong += "the loader finished before the world was in; ";
            if (!ref<LevelLoader>(loader).notified) wrong += "the loader finished before its notify ran; ";
        }
        if (!wrong.empty()) break;
    }
    if (wrong.empty() && !world_seen) wrong += "the world was never seen; ";
    if (wrong.empty() && l.passDone != 1) wrong += "no scene pass; ";
    f_000b5af8(s, 0, 0, 0, sp());  // the loader's thread is joined with the loader
    return wrong;
}

class LevelLoadStress : public UiTest {};

TEST_F(LevelLoadStress, TheGameThreadTicksAndDrawsWhileTheLoaderBuildsTheLevel) {
    const auto r = cvtest::run_in_child([] {
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        FakeApp app{854, 480};
        std::vector<u32> startup_job(16, 0);
        ref<u8>(gaddr(startup_job.data()) + STARTUP_LOADER_DONE) = 1;
        app.app.startupLoader.ptr = {gaddr(startup_job.data()), 0};
        std::string failures;
        cvtest::run_bounded({[&] {
                                for (int i = 0; i < ITERATIONS && failures.empty(); ++i) {
                                    const std::string w = load_once(i);
                                    if (!w.empty()) failures = "load " + std::to_string(i) + ": " + w;
                                }
                            }},
                            std::chrono::seconds(600));
        std::printf("%s\n", failures.empty() ? "clean" : failures.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "clean\n") << r.err;
}

}  // namespace
