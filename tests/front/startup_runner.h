// Runs the start-up (and with "frame" the frame loop) on the recording library in a child
// process with a clean environment plus the given variables; every native call is echoed as a
// "[native] ..." line, and "[size] WxH" follows when a window was open.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "front/controller.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "front/touch.h"
#include "front_test_util.h"
#include "recording_library.h"
#include "startup.h"

namespace fronttest {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// With `complete`, the natives the list leaves out are added as silent ones (see reclib::load).
inline cvtest::RunResult start_up(const cvtest::TempDir& dir, const std::vector<reclib::Entry>& natives,
                                  const EnvList& env, const std::function<void()>& before = nullptr,
                                  bool complete = true) {
    return cvtest::run_in_child([&] {
        static const char* const cleared[] = {"CV_STEPS",
                                              "CV_FRAMES",
                                              "CV_GLLOG",
                                              "CV_WINDOW",
                                              "CV_WIDTH",
                                              "CV_HEIGHT",
                                              "CV_KEYS",
                                              "CV_CLICKS",
                                              "CV_TOUCHSCREEN",
                                              "CV_CONTROLLER_AXES",
                                              "CV_SHOT",
                                              "CV_SHOT_EVERY",
                                              "CV_SHOT_FROM",
                                              "CV_SHOT_DIR",
                                              "CV_KEY_HOLDS",
                                              "CV_MOUSE_LOOK",
                                              "CV_MOUSE_DRAGS",
                                              "CV_TOUCH_GESTURES",
                                              "CV_CONTROLLER_BUTTONS",
                                              "CV_CONTROLLER_TRIGGERS",
                                              "CV_PAD_SWIPES",
                                              "CV_INPUT_DIAG",
                                              "CV_ASSETS",
                                              "CV_DATA"};
        for (const char* v : cleared) unsetenv(v);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        // A run without a save folder of its own makes the default one in the test's folder, where
        // no other test's run holds it; the default asset folder there is the build's stand-in pack.
        if (!std::getenv("CV_DATA")) {
            char here[4096];
            if (getcwd(here, sizeof here)) {
                const std::string assets = std::string(here) + "/assets";
                if (access(assets.c_str(), F_OK) == 0 && access(dir.file("assets").c_str(), F_OK) != 0)
                    (void)!symlink(assets.c_str(), dir.file("assets").c_str());
            }
            if (chdir(dir.path().c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir.path();
        }
        input_reset_for_tests();
        touch_reset_for_tests(-1);
        pad_reset_for_tests();
        pc_reset_for_tests();
        reclib::echo = true;
        reclib::load(dir, natives, complete);
        if (before) before();
        run_after_load();
        if (g_win) std::printf("[size] %dx%d\n", g_w, g_h);
    });
}

// One X server for a windowed test suite when no display is set.
class WindowSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY")) return;
        xvfb_ = new Xvfb;
        if (xvfb_->start()) setenv("DISPLAY", xvfb_->display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (xvfb_) unsetenv("DISPLAY");
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display and no Xvfb";
    }
    static inline Xvfb* xvfb_ = nullptr;
    ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    ScopedEnv audio_{"SDL_AUDIODRIVER", "dummy"};
};

}  // namespace fronttest
