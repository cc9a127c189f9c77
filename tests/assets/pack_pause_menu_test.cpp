// The pause menu of the played level as the player reaches it with the keys: the back key (the
// front end's Escape, the platform's key code 4 with the back keys' extra value) goes through the
// keyboard module and the application's key handler to the in-game controller.
#include <cstdio>
#include <string>

#include "game/controls/ingame/ingame_layout.h"
#include "level_play.h"

using namespace levelplay;

namespace {

constexpr int KEY_BACK = 4, BACK_EXTRA = 1;

s32 controller_mode(u32 world) {
    const u32 c = lo32(f_0017c790(ref<GameWorld>(world).target.ptr.obj, 0, 0, 0, g_sp0));
    return c ? ref<InGameController>(c).mode : -1;
}

// The back key scripted at the driver's next frame, as CV_KEYS gives it (down, then up two
// frames later), and 30 frames more.
void press_back(Driver& d) {
    const std::string key = std::to_string(d.frame + 1) + ":" + std::to_string(KEY_BACK) + ":" +
                            std::to_string(BACK_EXTRA);
    setenv("CV_KEYS", key.c_str(), 1);
    d.steps(30);
    unsetenv("CV_KEYS");
}

}  // namespace

// In play the back key opens the pause menu; in the pause menu it resumes play.
TEST(PackPauseMenu, TheBackKeyOpensThePauseMenuAndClosesItAgain) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return (void)std::printf("[stopped] no level\n");
        const u32 world = d.world();
        std::printf("[playing] %d\n", controller_mode(world));
        press_back(d);
        std::printf("[back] %d\n", controller_mode(world));
        press_back(d);
        std::printf("[back again] %d\n", controller_mode(world));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("[playing] " + std::to_string(ControllerMode::Play) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[back] " + std::to_string(ControllerMode::Pause) + "\n"), std::string::npos)
        << "the back key opens the pause menu\n"
        << r.out;
    EXPECT_NE(r.out.find("[back again] " + std::to_string(ControllerMode::Play) + "\n"), std::string::npos)
        << "the back key in the pause menu resumes play\n"
        << r.out;
}
