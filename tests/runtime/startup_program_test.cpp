// cvpc_native's own start-up on the stand-in library: the steps headless with the GL call log,
// and the process-wide switches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "sanitizer.h"
#include "startup.h"
#include "test_support.h"

namespace {

const char* const STEP_NATIVES[] = {"Java_com_qx_nimbus_MainActivity_NativeOnCreate",
                                    "Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceCreated",
                                    "Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceChanged"};

// The stand-in runs as far as translated code exists: every step native is either called or
// reported missing, and a run that ends early ends with one of the loud reports of missing code.
// The run has a working folder of its own, where the default roots find the build's stand-in pack
// ("assets") and a save folder no earlier or concurrent run has written ("userdata"). The
// sanitizer build loads the pack many times slower.
TEST(StartupProgram, StandInRunsTheStepsHeadless) {
    cvtest::TempDir dir;
    const std::string build = std::filesystem::path(CV_STANDIN_PATH).parent_path().string();
    ASSERT_EQ(symlink((build + "/assets").c_str(), dir.file("assets").c_str()), 0);
    std::string log = dir.file("gl.log");
    cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH},
                                              {"CV_STEPS=create,surface,frame", "CV_GLLOG=" + log,
                                               "CV_FRAMES=2", "SDL_AUDIODRIVER=dummy", "CV_WINDOW=1"},
                                              cvtest::kSanitizerBuild ? 600 : 60, dir.path());
    EXPECT_NE(r.out.find("JNI_OnLoad returned 0x10004\nregistered natives (RegisterNatives): "),
              std::string::npos)
        << r.out;
    for (const char* n : STEP_NATIVES) {
        bool called = r.out.find(std::string(">> ") + n + "\n") != std::string::npos;
        bool missing = r.out.find(std::string("no export ") + n + "\n") != std::string::npos;
        // A run that ended inside an earlier step's native reaches no later step.
        if (!called && !missing && r.status != 0) break;
        EXPECT_TRUE(called != missing) << n << "\n" << r.out;
    }
    EXPECT_NE(r.err.find("[RESOURCE_ROOTS] apk_assets=assets save_directory=userdata\n"), std::string::npos);
    EXPECT_EQ(r.out.find("window "), std::string::npos);  // the GL log means no window
    if (r.status == 0) {
        EXPECT_NE(r.out.find("ran frames\n"), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.status, 3) << r.err;
        std::string last = r.err.substr(r.err.rfind("!! "));
        EXPECT_TRUE(last.rfind("!! call into untranslated function ", 0) == 0 ||
                    last.rfind("!! translated code hit an unsupported/unreachable site at ", 0) == 0 ||
                    last == "!! call_ind: bad target 0\n")
            << r.err;
    }
    EXPECT_EQ(access(log.c_str(), F_OK), 0);
}

TEST(StartupProgram, UnwritableGlLogEndsTheStartUp) {
    cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, {"CV_GLLOG=/nonexistent-dir/gl.log"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("!! "), std::string::npos) << r.err;
}

TEST(StartupProgram, WatchdogPeriod) {
    struct {
        const char* setting;
        int seconds;
    } cases[] = {{nullptr, 0}, {"0", 0}, {"abc", 0}, {"", 0}, {"-4", 0}, {"5", 5}, {"12s", 12}};
    for (auto& c : cases)
        EXPECT_EQ(watchdog_seconds(c.setting), c.seconds) << (c.setting ? c.setting : "unset");
    // A period of 0 starts nothing: the run ends normally.
    cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, {"CV_WATCHDOG=0"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

TEST(StartupProgram, StreamSelfTestInsteadOfTheGame) {
    for (bool quiet : {false, true}) {
        std::vector<std::string> env = {"CV_JNI_STREAM_SELFTEST=1"};
        if (quiet) env.push_back("CV_QUIET_JAVA=1");
        cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("[JNI_STREAM_SELFTEST] PASS"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("loaded "), std::string::npos) << r.out;  // the library is not loaded
        EXPECT_EQ(r.out.find("   [java] ") == std::string::npos, quiet) << r.out;
    }
}

}  // namespace
