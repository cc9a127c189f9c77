// The application object for player tests whose code reaches the in-game controller: it comes
// first (the physics world must be made after it), with a play state whose controller the tests
// can read.
#pragma once

#include "../scene/scene_test_util.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/shell/app_types.h"
#include "player_fixture.h"

namespace pltest {

struct Application {
    alignas(8) u8 play[608 + sizeof(InGameController)] = {};
    Application() {
        scenetest::ensure_environment();
        app().playState.ptr.obj = gaddr(play);
    }
    ~Application() { app().playState.ptr.obj = 0; }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    static GameApplication& app() { return ref<GameApplication>(lo32(f_00207ee8(0, 0, 0, 0, sp()))); }
    InGameController& controller() { return *reinterpret_cast<InGameController*>(play + 608); }
};

}  // namespace pltest
