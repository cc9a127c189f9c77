// Start-up steps: which natives run, in which order and with which arguments, for every
// combination of CV_STEPS, headless (with the GL call log) and in a window; and the program's
// own start-up on the stand-in library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "../front/startup_runner.h"

namespace {

// The ">> ", "<< " and "no export" lines print a native's full name, prefix included, while its
// "[native]" line prints the name without the prefix. That is why expected() mixes these constants
// with bare literals.
const std::string P = reclib::PREFIX;
const std::string CREATE = P + "MainActivity_NativeOnCreate";
const std::string CREATED = P + "AndroidRenderer_NativeOnSurfaceCreated";
const std::string CHANGED = P + "AndroidRenderer_NativeOnSurfaceChanged";

// The number in an entry is what the recorded native returns. 0x10006, 0x7 and 0x11 differ, so a
// return value reported for the wrong native shows up in the comparison. The two entries marked
// true are the initializers counted in "2/2 initializers completed".
std::vector<reclib::Entry> startup_natives() {
    return {
        {"init-a", 0, true},
        {"init-b", 0, true},
        {"JNI_OnLoad", 0x10006},
        {CREATE, 0x7},
        {CREATED, 0},
        {CHANGED, 0x11},
        {P + "AndroidRenderer_NativeOnDrawFrame", 0},
        {P + "MainActivity_NativeOnResume", 0},
        {P + "MainActivity_NativeOnPause", 0},
        {"Java_com_qx_QXAudioCore_AndroidQXAudioCore_Init", 0},
        {"Java_com_qx_QXAudioCore_AndroidQXAudioCore_Release", 0},
    };
}

// The lines of standard output that show the natives and the start-up's own reports; "[size]"
// is the drawable size the window reported (printed by the test after the run).
std::vector<std::string> interesting(const std::string& out) {
    // Lines are kept in the order they were printed, so comparing this list with expected() checks
    // the order of the calls as well as their presence.
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        // The audio natives are compared by name alone: the line is cut at its opening
        // parenthesis, so "..._Init(a, b)" becomes "..._Init". A line without a parenthesis stays
        // whole, because find then gives npos.
        if (l.rfind("[native] Java_com_qx_QXAudioCore_", 0) == 0) l = l.substr(0, l.find('('));
        // rfind(text, 0) == 0 tests for a prefix. The initializer report is searched for anywhere
        // in the line because its counts come first, and "ran frames" has to be the whole line.
        if (l.rfind("[native]", 0) == 0 || l.rfind(">> ", 0) == 0 || l.rfind("<< ", 0) == 0 ||
            l.rfind("no export", 0) == 0 || l == "ran frames" ||
            l.find("initializers completed") != std::string::npos || l.rfind("JNI_OnLoad returned", 0) == 0 ||
            l.rfind("registered natives", 0) == 0 || l.rfind("[size]", 0) == 0)
            lines.push_back(l);
    }
    return lines;
}

std::vector<std::string> expected(const std::string& steps, int w, int h, bool window) {
    // Steps are found as substrings, so neither their order nor what separates them matters:
    // "frame+surface+create" and "createsurfaceframe" both turn on all three. An empty string
    // turns on none and leaves just the six loading lines below.
    bool create = steps.find("create") != std::string::npos;
    bool surface = steps.find("surface") != std::string::npos;
    bool frame = steps.find("frame") != std::string::npos;
    std::vector<std::string> e = {"[native] init-a(0, 0, 0, 0)", "[native] init-b(0, 0, 0, 0)",
                                  "2/2 initializers completed",  "[native] JNI_OnLoad(vm, 0, 0, 0)",
                                  "JNI_OnLoad returned 0x10006", "registered natives (RegisterNatives): 0"};
    if (create) {
        // The audio Init is expected after NativeOnCreate has returned, not inside the call.
        e.insert(
            e.end(),
            {">> " + CREATE, "[native] MainActivity_NativeOnCreate(env, com/qx/nimbus/MainActivity, 0, 0)",
             "<< " + CREATE + " returned 0x7", "[native] Java_com_qx_QXAudioCore_AndroidQXAudioCore_Init"});
    }
    // The surface step makes two calls, created and then changed. The size travels in the last two
    // arguments of the second call, for example "1280, 720".
    if (surface) {
        std::string size = std::to_string(w) + ", " + std::to_string(h);
        e.insert(e.end(),
                 {">> " + CREATED,
                  "[native] AndroidRenderer_NativeOnSurfaceCreated(env, com/qx/nimbus/AndroidRenderer, 0, 0)",
                  "<< " + CREATED + " returned 0", ">> " + CHANGED,
                  "[native] AndroidRenderer_NativeOnSurfaceChanged(env, com/qx/nimbus/AndroidRenderer, " +
                      size + ")",
                  "<< " + CHANGED + " returned 0x11"});
    }
    // Resume belongs to the create step but comes after the surface calls, so it can't be moved
    // into the block above. With "create,surface" the order is create, audio Init, surface
    // created, surface changed, resume.
    if (create) e.push_back("[native] MainActivity_NativeOnResume(env, com/qx/nimbus/MainActivity, 0, 0)");
    if (frame) {
        e.push_back("[native] AndroidRenderer_NativeOnDrawFrame(env, com/qx/nimbus/AndroidRenderer, 0, 0)");
        // Pause and the audio Release are expected only when both create and frame are requested,
        // one on each side of "ran frames". With "create" alone the game is resumed, and neither
        // of them follows.
        if (create) e.push_back("[native] MainActivity_NativeOnPause(env, com/qx/nimbus/MainActivity, 0, 0)");
        e.push_back("ran frames");
        if (create) e.push_back("[native] Java_com_qx_QXAudioCore_AndroidQXAudioCore_Release");
    }
    if (window) e.push_back("[size] " + std::to_string(w) + "x" + std::to_string(h));
    return e;
}

cvtest::RunResult start_up(const cvtest::TempDir& dir, const fronttest::EnvList& env) {
    return fronttest::start_up(dir, startup_natives(), env);
}

// nullptr leaves CV_STEPS out of the environment list and "" sets it to nothing; both expect no
// step to run. The last three cases vary the order and the separators.
const char* const STEP_CASES[] = {nullptr,
                                  "",
                                  "create",
                                  "surface",
                                  "frame",
                                  "create,surface",
                                  "create,frame",
                                  "surface,frame",
                                  "create,surface,frame",
                                  "surface create",
                                  "frame+surface+create",
                                  "createsurfaceframe"};

TEST(StartupSteps, EveryCombinationHeadlessWithTheGlLog) {
    cvtest::TempDir dir;
    for (const char* steps : STEP_CASES) {
        // No width or height is given here, so the expected surface is the headless 1280 x 720.
        fronttest::EnvList env = {{"CV_GLLOG", dir.file("gl.log")}, {"CV_VERBOSE", "1"}};
        if (steps) env.push_back({"CV_STEPS", steps});
        cvtest::RunResult r = start_up(dir, env);
        SCOPED_TRACE(steps ? steps : "(unset)");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(interesting(r.out), expected(steps ? steps : "", 1280, 720, false)) << r.out;
        // The default save folder, in the test's own data home.
        EXPECT_NE(r.err.find("[RESOURCE_ROOTS] apk_assets=assets save_directory=" +
                             std::string(std::getenv("XDG_DATA_HOME")) + "/cvpc_native/saves\n"),
                  std::string::npos)
            << r.err;
    }
}

// A library that lacks a native the requested steps call is refused before anything of it runs,
// with one line naming the library and the native.
TEST(StartupSteps, MissingNativesEndTheStartUp) {
    cvtest::TempDir dir;
    // Each case names the first native missing in call order. "create,surface" lacks all three of
    // its natives, yet only NativeOnCreate is reported. In the third case NativeOnSurfaceCreated
    // is present, so the report moves on to NativeOnSurfaceChanged.
    struct {
        const char* steps;
        std::vector<reclib::Entry> natives;
        std::string missing;  // empty: the start-up goes on
    } cases[] = {
        {"create,surface", {{"JNI_OnLoad", 0x10004}}, CREATE},
        {"surface", {{"JNI_OnLoad", 0x10004}}, CREATED},
        {"surface", {{"JNI_OnLoad", 0x10004}, {CREATED, 0}}, CHANGED},
        {"frame", {{"JNI_OnLoad", 0x10004}, {CHANGED, 0}}, P + "AndroidRenderer_NativeOnDrawFrame"},
        {"", {{"JNI_OnLoad", 0x10004}}, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string("CV_STEPS=") + c.steps + ", missing " + c.missing);
        // The environment is changed inside the child process, so one case's settings can't reach
        // the next case or the other tests.
        cvtest::RunResult r = cvtest::run_in_child([&] {
            setenv("CV_STEPS", c.steps, 1);
            // Values inherited from the shell that runs the tests could otherwise open a window or
            // start the GL log.
            unsetenv("CV_WINDOW");
            unsetenv("CV_GLLOG");
            const std::string assets = dir.file("assets");
            cvtest::make_asset_folder(assets);
            setenv("CV_ASSETS", assets.c_str(), 1);
            setenv("CV_DATA", dir.file("save").c_str(), 1);
            input_reset_for_tests();
            reclib::load(dir, c.natives, false);
            run_after_load();
        });
        if (c.missing.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2);
        // Standard error is compared as a whole, so one extra line fails the case.
        EXPECT_EQ(r.err,
                  "!! " + dir.file("recording.so") + ": cannot be loaded\n!! no export " + c.missing + "\n");
        EXPECT_EQ(r.out.find("initializers completed"), std::string::npos) << r.out;
    }
}

class StartupWindow : public fronttest::WindowSuite {
protected:
    cvtest::TempDir dir;
};

// The size the window reported, from the run's "[size]" line.
std::pair<int, int> reported_size(const std::string& out) {
    // A missing "[size]" line gives {0, 0}, which fails the callers' size checks instead of
    // passing unnoticed. "[size] 320x240" gives {320, 240}.
    size_t p = out.find("[size] ");
    int w = 0, h = 0;
    if (p != std::string::npos) std::sscanf(out.c_str() + p, "[size] %dx%d", &w, &h);
    return {w, h};
}

TEST_F(StartupWindow, EveryCombinationInAWindow) {
    for (const char* steps : STEP_CASES) {
        fronttest::EnvList env = {{"CV_WINDOW", "1"}, {"CV_WIDTH", "320"}, {"CV_HEIGHT", "240"}};
        if (steps) env.push_back({"CV_STEPS", steps});
        cvtest::RunResult r = start_up(dir, env);
        SCOPED_TRACE(steps ? steps : "(unset)");
        ASSERT_EQ(r.status, 0) << r.err;
        auto [w, h] = reported_size(r.out);
        // The size is checked on its own because expected() below is built from the reported w and
        // h, and would agree with a wrong size used consistently.
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        EXPECT_EQ(interesting(r.out), expected(steps ? steps : "", w, h, true)) << r.out;
        EXPECT_NE(r.out.find("window 320x240, GL_RENDERER="), std::string::npos) << r.out;
    }
}

TEST_F(StartupWindow, SurfaceSizeComesFromTheWindowOnly) {
    // A wide request: the game gets whatever drawable the window reports.
    cvtest::RunResult r = start_up(dir, {{"CV_WINDOW", "1"}, {"CV_WIDTH", "1920"}, {"CV_STEPS", "surface"}});
    ASSERT_EQ(r.status, 0) << r.err;
    auto [w, h] = reported_size(r.out);
    // The width may be cut to the display, so the test asks just for a positive one and then
    // requires that same number in the native's arguments. CV_HEIGHT isn't set, which gives the
    // default of 720.
    EXPECT_GT(w, 0);
    EXPECT_EQ(h, 720);
    EXPECT_NE(r.out.find("NativeOnSurfaceChanged(env, com/qx/nimbus/AndroidRenderer, " + std::to_string(w) +
                         ", 720)"),
              std::string::npos)
        << r.out;

    // With the GL log as well, no window opens and the surface is 1280 x 720.
    r = start_up(
        dir,
        {{"CV_WINDOW", "1"}, {"CV_WIDTH", "320"}, {"CV_GLLOG", dir.file("gl.log")}, {"CV_STEPS", "surface"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("window "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[size]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NativeOnSurfaceChanged(env, com/qx/nimbus/AndroidRenderer, 1280, 720)"),
              std::string::npos);

    // A window that cannot open: reported, and the run goes on headless.
    r = start_up(dir, {{"CV_WINDOW", "1"}, {"SDL_VIDEODRIVER", "no-such-driver"}, {"CV_STEPS", "surface"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[WINDOW] SDL_Init failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": the run goes on headless\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("NativeOnSurfaceChanged(env, com/qx/nimbus/AndroidRenderer, 1280, 720)"),
              std::string::npos);
}

// A display that is named but has no server: the run says so and goes on headless, as without
// a display; no unprefixed message of a library reaches standard error.
TEST_F(StartupWindow, ADisplayThatCannotBeReachedLeavesTheRunHeadless) {
    const std::string display = cvtest::unused_x_display();
    // This calls the front-end helper directly, because the local start_up() takes no hook. The
    // hook removes SDL_VIDEODRIVER, since a driver forced there would keep SDL from choosing one
    // by DISPLAY.
    cvtest::RunResult r = fronttest::start_up(
        dir, startup_natives(),
        {{"CV_WINDOW", "1"}, {"DISPLAY", display}, {"CV_STEPS", "surface,frame"}, {"CV_FRAMES", "2"}},
        [] { unsetenv("SDL_VIDEODRIVER"); });
    ASSERT_EQ(r.status, 0) << r.err;
    // The match is anchored at position 0, so the display message has to be the first thing on
    // standard error.
    EXPECT_EQ(r.err.rfind("[WINDOW] the display DISPLAY=" + display + " cannot be reached (", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find("): the run goes on headless\n"), std::string::npos) << r.err;
    std::istringstream lines(r.err);
    for (std::string l; std::getline(lines, l);) EXPECT_EQ(l.rfind("[", 0), 0u) << "unprefixed: " << l;
    EXPECT_EQ(r.out.find("window "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[size]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NativeOnSurfaceChanged(env, com/qx/nimbus/AndroidRenderer, 1280, 720)"),
              std::string::npos);
    const std::string draw = "[native] AndroidRenderer_NativeOnDrawFrame";
    const size_t first = r.out.find(draw);
    EXPECT_NE(first, std::string::npos) << "the frames ran headless\n" << r.out;
    // Two frames were requested, so a second draw is searched for past the first. If the first was
    // not found, npos + 1 wraps to 0 and this search fails as well.
    EXPECT_NE(r.out.find(draw, first + 1), std::string::npos) << r.out;
}

// A window larger than the display is cut to the display, with a line; the game gets what the
// window has.
TEST_F(StartupWindow, AWindowLargerThanTheDisplayIsCutToFit) {
    cvtest::RunResult r = start_up(
        dir, {{"CV_WINDOW", "1"}, {"CV_WIDTH", "16384"}, {"CV_HEIGHT", "200"}, {"CV_STEPS", "surface"}});
    ASSERT_EQ(r.status, 0) << r.err;
    int dw = 0, dh = 0, w = 0, h = 0;
    const size_t at = r.err.find("[WINDOW] 16384x200 is larger than the display (");
    // This has to stop the test: with npos, the pointer passed to sscanf below would lie outside
    // the string.
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(
        std::sscanf(r.err.c_str() + at,
                    "[WINDOW] 16384x200 is larger than the display (%dx%d): the window opens at %dx%d\n", &dw,
                    &dh, &w, &h),
        4)
        << r.err;
    // Each dimension is cut separately: 16384 comes down to the display's width, while 200 fits
    // and stays.
    EXPECT_EQ(w, dw);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(reported_size(r.out), std::make_pair(w, h)) << r.out;
}

}  // namespace
