// cvpc_native's own start-up on the stand-in library: the steps headless with the GL call log,
// and the process-wide switches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "sanitizer.h"
#include "test_support.h"

namespace {

const char* const STEP_NATIVES[] = {"Java_com_qx_nimbus_MainActivity_NativeOnCreate",
                                    "Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceCreated",
                                    "Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceChanged"};

// The stand-in runs every step: each step native is called and the frames are drawn to the end.
// The run has a working folder of its own, where the default roots find the build's stand-in pack
// ("assets") and a data home of its own, where the default save folder is one no earlier or
// concurrent run has written. The sanitizer build loads the pack many times slower.
TEST(StartupProgram, StandInRunsTheStepsHeadless) {
    cvtest::TempDir dir;
    const std::string build = std::filesystem::path(CV_STANDIN_PATH).parent_path().string();
    ASSERT_EQ(symlink((build + "/assets").c_str(), dir.file("assets").c_str()), 0);
    std::string log = dir.file("gl.log");
    cvtest::RunResult r = cvtest::run_program(
        {CV_STANDIN_PATH},
        {"CV_STEPS=create,surface,frame", "CV_GLLOG=" + log, "CV_FRAMES=2", "SDL_AUDIODRIVER=dummy",
         "CV_WINDOW=1", "CV_VERBOSE=1", "XDG_DATA_HOME=" + dir.file("home")},
        cvtest::kSanitizerBuild ? 600 : 60, dir.path());
    EXPECT_EQ(cvtest::untranslated_stop(r), "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("JNI_OnLoad returned 0x10004\nregistered natives (RegisterNatives): "),
              std::string::npos)
        << r.out;
    for (const char* n : STEP_NATIVES)
        EXPECT_NE(r.out.find(std::string(">> ") + n + "\n"), std::string::npos) << n;
    EXPECT_NE(r.out.find("ran frames\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[RESOURCE_ROOTS] apk_assets=assets save_directory=" + dir.file("home") +
                         "/cvpc_native/saves\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("window "), std::string::npos);  // the GL log means no window
    EXPECT_EQ(access(log.c_str(), F_OK), 0);
}

TEST(StartupProgram, UnwritableGlLogEndsTheStartUp) {
    cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, {"CV_GLLOG=/nonexistent-dir/gl.log"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("!! "), std::string::npos) << r.err;
}

// A setting that does not read ends the start-up before the library is loaded, with one line
// naming the variable and what it should hold; 0 turns a switch off.
TEST(StartupProgram, SettingsThatDoNotReadEndTheStartUp) {
    struct {
        std::string setting, line;  // line: empty when the run goes on
    } cases[] = {
        {"CV_WATCHDOG=abc", "!! CV_WATCHDOG: cannot read \"abc\" (the watchdog's period in seconds"},
        {"CV_WATCHDOG=0", ""},
        {"CV_WIDTH=-1",
         "!! CV_WIDTH: cannot read \"-1\" (the window's width in pixels: a whole number from 1"},
        {"CV_STEPS=crate",
         "!! CV_STEPS: cannot read \"crate\" (the start-up steps: create, surface and frame"},
        {"CV_DEVICE=nonsense", "!! CV_DEVICE: cannot read \"nonsense\" (the device name: one of zeus, cvpc"},
        {"CV_FRAME_MS=abc", "!! CV_FRAME_MS: cannot read \"abc\""},
        {"CV_FRAME_STATS=abc", "!! CV_FRAME_STATS: cannot read \"abc\""},
        {"CV_WINDOW=yes", "!! CV_WINDOW: cannot read \"yes\" (a switch: 1 for play in a window, 0 for not)"},
        {"CV_WINDOW=0", ""},
        {"TRACE=/nonexistent-dir/trace",
         "!! TRACE: cannot write /nonexistent-dir/trace: no folder /nonexistent-dir"},
        {"CV_DRAW_LOG=/nonexistent-dir/draw",
         "!! CV_DRAW_LOG: cannot write /nonexistent-dir/draw: no folder"},
        {"CV_GLLOG=0", ""},
    };
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, {c.setting});
        if (c.line.empty()) {
            EXPECT_EQ(r.status, 0) << c.setting << "\n" << r.err;
            EXPECT_NE(r.out.find("run ended normally after 0 frames"), std::string::npos) << c.setting;
            continue;
        }
        EXPECT_EQ(r.status, 2) << c.setting;
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << c.setting << "\n" << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.out.find("loaded "), std::string::npos) << c.setting;
    }
}

}  // namespace

namespace {

// A window asked for where there is no display: the run goes on headless and says so; CV_WINDOW=0
// asks for none.
TEST(StartupProgram, ZeroTurnsTheWindowOffAndNoDisplayMeansHeadless) {
    for (const char* window : {"1", "0"}) {
        cvtest::RunResult r = cvtest::run_program(
            {CV_STANDIN_PATH}, {std::string("CV_WINDOW=") + window, "CV_STEPS=surface",
                                "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(r.status, 0) << window << "\n" << r.err;
        const bool asked = std::string(window) == "1";
        EXPECT_EQ(r.err.find("[WINDOW] no display (DISPLAY and WAYLAND_DISPLAY are not set): the run goes on "
                             "headless\n") != std::string::npos,
                  asked)
            << r.err;
        EXPECT_EQ(r.out.find("window "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("NativeOnSurfaceChanged returned"), std::string::npos) << r.out;
    }
}

// A run whose frames last until the window is closed (CV_FRAMES=0) has no end without the window:
// where it cannot open, the start-up ends with why, status 2, before the game's natives run. A run
// of a number of frames goes on headless.
TEST(StartupProgram, ARunUntilTheWindowIsClosedEndsItsStartUpWhenTheWindowCannotOpen) {
    const std::string no_display = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    for (const char* frames : {"0", "2"}) {
        const cvtest::RunResult r = cvtest::run_program(
            {CV_STANDIN_PATH}, {"CV_WINDOW=1", "CV_STEPS=surface,frame", std::string("CV_FRAMES=") + frames,
                                "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy"});
        SCOPED_TRACE(std::string("CV_FRAMES=") + frames);
        if (std::string(frames) == "0") {
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(r.err,
                      "!! window: " + no_display +
                          "; the frames of CV_FRAMES=0 last until the window is closed, so the run cannot "
                          "go on without it (CV_WINDOW=0 or CV_FRAMES=N runs headless)\n");
            EXPECT_EQ(r.out.find("NativeOnSurfaceChanged"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("run ended"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("[WINDOW] " + no_display + ": the run goes on headless\n"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.out.find("run ended normally after 2 frames (exit status 0)\n"), std::string::npos)
                << r.out;
        }
    }
}

// Screenshots are taken of the window's picture: a run without one says at the screenshot's frame
// that it takes none, and once for the periodic ones; no file is made.
TEST(StartupProgram, AHeadlessRunSaysItTakesNoScreenshot) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = cvtest::run_program(
        {CV_STANDIN_PATH}, {"CV_STEPS=surface,frame", "CV_FRAMES=3", "CV_SHOT=2:" + dir.file("shot.ppm"),
                            "CV_SHOT_EVERY=1", "CV_SHOT_DIR=" + dir.path(), "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[SHOT] no screenshot of frame 2 (CV_SHOT): the run has no window to take it of\n"),
              std::string::npos)
        << r.err;
    const std::string periodic =
        "[SHOT] no screenshots every 1 frames (CV_SHOT_EVERY): the run has no window to "
        "take them of\n";
    EXPECT_NE(r.err.find(periodic), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(periodic), r.err.rfind(periodic)) << "once\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("shot.ppm")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(StartupProgram, StreamSelfTestInsteadOfTheGame) {
    // CV_QUIET_JAVA=0 leaves the Java call trace on; any other value (the empty one too) turns it off.
    for (const char* quiet : {"", "1", "0"}) {
        std::vector<std::string> env = {"CV_JNI_STREAM_SELFTEST=1", std::string("CV_QUIET_JAVA=") + quiet};
        cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("[JNI_STREAM_SELFTEST] PASS"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("loaded "), std::string::npos) << r.out;  // the library is not loaded
        EXPECT_EQ(r.out.find("   [java] ") == std::string::npos, std::string(quiet) != "0") << quiet;
    }
}

// The last line counts the frames the run played, as CV_FRAMES counts them (and its screenshots
// number them), with those of them that were paused and drew nothing.
TEST(StartupProgram, TheLastLineCountsTheFramesPlayedAndThosePaused) {
    struct {
        const char* focus_loss;
        const char* last;
    } cases[] = {
        {"", "run ended normally after 12 frames (exit status 0)\n"},
        {"3:8", "run ended normally after 12 frames, 5 of them paused (exit status 0)\n"},
        {"10:40", "run ended normally after 12 frames, 3 of them paused (exit status 0)\n"},
    };
    cvtest::TempDir dir;
    const std::string build = std::filesystem::path(CV_STANDIN_PATH).parent_path().string();
    ASSERT_EQ(symlink((build + "/assets").c_str(), dir.file("assets").c_str()), 0);
    for (const auto& c : cases) {
        const cvtest::RunResult r = cvtest::run_program(
            {CV_STANDIN_PATH},
            {"CV_STEPS=create,surface,frame", "CV_FRAMES=12", "CV_QUIET_JAVA=1", "CV_GLLOG=0",
             std::string("CV_FOCUS_LOSS=") + c.focus_loss, "CV_WINDOW=0", "SDL_AUDIODRIVER=dummy",
             "CV_FIXED_STEP_MS=2", "XDG_DATA_HOME=" + dir.file("home")},
            cvtest::kSanitizerBuild ? 600 : 60, dir.path());
        SCOPED_TRACE(c.focus_loss);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_GE(r.out.size(), std::strlen(c.last)) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - std::strlen(c.last)), c.last) << r.out;
    }
}

}  // namespace
