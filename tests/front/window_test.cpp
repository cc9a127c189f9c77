// The SDL window under a real X server (Xvfb with Mesa's software GL): opening, the drawable
// size, the virtual controller, direct-touch lines, resizing and screenshots.
#include <sys/stat.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <optional>

#include "frame_loop.h"
#include "front/screenshot.h"
#include "front/window_view.h"
#include "gl/gl_shim.h"
#include "input_fixture.h"
#include "run_end.h"
#include "sanitizer.h"
#include "startup_runner.h"
#include "x11_window_name.h"

// The test binary's GL entry points come through here: a context made while `g_no_renderer` is
// set answers no renderer (its glGetString gives nothing), as a context the driver cannot draw
// with does.
bool g_no_renderer = false;
extern "C" void* __real_SDL_GL_GetProcAddress(const char* name);
extern "C" const GLubyte* no_renderer_get_string(GLenum) { return nullptr; }
extern "C" void* __wrap_SDL_GL_GetProcAddress(const char* name) {
    if (g_no_renderer && std::strcmp(name, "glGetString") == 0)
        return reinterpret_cast<void*>(&no_renderer_get_string);
    return __real_SDL_GL_GetProcAddress(name);
}

namespace {

using fronttest::ScopedEnv;

TEST(TouchScale, FactorFromTheScreenHeight) {
    struct {
        const char* setting;
        uint32_t height;
        float factor;
        unsigned tap, dbl;
    } cases[] = {
        {"1", 1440, 3, 30, 90},   {"1", 480, 1, 10, 30},  {"1", 300, 1, 10, 30},
        {"1", 720, 1.5f, 15, 45}, {"1", 2000, 3, 30, 90}, {nullptr, 1440, 1, 10, 30},
        {"0", 1440, 1, 10, 30},   {"", 1440, 1, 10, 30},  {"1", 500, 500 / 480.0f, 10, 31},
    };
    for (auto& c : cases) {
        TouchScale t = reanimated_touch_scale(c.setting, c.height);
        EXPECT_FLOAT_EQ(t.factor, c.factor) << c.height;
        EXPECT_EQ(t.tap, c.tap) << c.height;
        EXPECT_EQ(t.double_, c.dbl) << c.height;
    }
}

TEST(Drawable, SizeScaleAndTouchOutput) {
    front_set_drawable(2560, 1440, 1280, 720);
    EXPECT_EQ(g_w, 2560);
    EXPECT_EQ(g_sx, 2.0f);
    EXPECT_EQ(g_sy, 2.0f);
    EXPECT_EQ(cv_touch_output_w, 2560u);
    EXPECT_EQ(cv_touch_output_h, 1440u);
    front_set_drawable(0, -1, 0, 0);  // no drawable: the default screen, the scale kept
    EXPECT_EQ(cv_touch_output_w, 854u);
    EXPECT_EQ(cv_touch_output_h, 480u);
    EXPECT_EQ(g_sx, 2.0f);
    front_set_drawable(1280, 720, 1280, 720);
}

// A window size against the display's (or the renderer's) limit at its edges: a side one pixel
// longer is cut, a side as long as the limit is kept, as are 1 pixel and the largest size a setting
// takes; a limit of 0 or less is none. Each cut says so in one line, and only a cut does.
TEST(WindowFit, EachSideLongerThanItsLimitIsCutToIt) {
    const struct {
        int width, height, limit_w, limit_h;
        int want_w, want_h;
    } rows[] = {
        {1920, 1080, 1920, 1080, 1920, 1080},        // as large as the display
        {1921, 1080, 1920, 1080, 1920, 1080},        // one pixel wider
        {1920, 1081, 1920, 1080, 1920, 1080},        // one pixel taller
        {1921, 1081, 1920, 1080, 1920, 1080},        // both
        {16384, 200, 1920, 1080, 1920, 200},         // the widest setting, only its long side cut
        {200, 16384, 1920, 1080, 200, 1080},         // the tallest setting
        {16384, 16384, 16384, 16384, 16384, 16384},  // the largest setting on the largest viewport
        {16384, 16384, 16383, 16383, 16383, 16383},  // and one pixel less of viewport
        {1, 1, 1920, 1080, 1, 1},                    // 1 pixel
        {1, 1, 1, 1, 1, 1},                          // 1 pixel on a 1-pixel limit
        {2, 1, 1, 1, 1, 1},                          // one pixel past it
        {854, 480, 0, 0, 854, 480},                  // no limit known
        {854, 480, 0, 1080, 854, 480},               // a limit without its width
        {854, 480, 1920, -1, 854, 480},              // nor its height
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.width << "x" << r.height << " on " << r.limit_w << "x" << r.limit_h);
        int w = r.width, h = r.height;
        testing::internal::CaptureStderr();
        const bool cut = fit_window(w, h, r.limit_w, r.limit_h, "the display");
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w, r.want_w);
        EXPECT_EQ(h, r.want_h);
        const bool want_cut = r.want_w != r.width || r.want_h != r.height;
        EXPECT_EQ(cut, want_cut);
        if (want_cut)
            EXPECT_EQ(line, "[WINDOW] " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                                " is larger than the display (" + std::to_string(r.limit_w) + "x" +
                                std::to_string(r.limit_h) + "): the window opens at " +
                                std::to_string(r.want_w) + "x" + std::to_string(r.want_h) + "\n");
        else
            EXPECT_EQ(line, "");
    }
}

TEST(Ppm, RowsFlipAroundTheMiddle) {
    for (int h : {1, 4, 5}) {
        const int w = 2;
        std::vector<uint8_t> img(size_t(w * h * 3)), row(size_t(w * 3));
        for (int y = 0; y < h; y++)
            for (int i = 0; i < w * 3; i++) img[size_t(y * w * 3 + i)] = uint8_t(y * 10 + i);
        ppm_flip_rows(img.data(), w, h, row.data());
        for (int y = 0; y < h; y++)
            for (int i = 0; i < w * 3; i++)
                ASSERT_EQ(img[size_t(y * w * 3 + i)], uint8_t((h - 1 - y) * 10 + i))
                    << "h=" << h << " row " << y;
    }
}

TEST(Ppm, HeaderAndPixels) {
    cvtest::TempDir dir;
    std::vector<uint8_t> px(size_t(1280 * 720 * 3), 7);
    ASSERT_TRUE(ppm_write(dir.file("a.ppm").c_str(), 1280, 720, px.data()));
    std::string file = cvtest::read_text(dir.file("a.ppm"));
    EXPECT_EQ(file.size(), 16u + 2764800u);
    EXPECT_EQ(file.substr(0, 16), "P6\n1280 720\n255\n");
    EXPECT_FALSE(ppm_write(dir.file("missing/a.ppm").c_str(), 1, 1, px.data()));
}

// Each windowed test runs in a child process: SDL and the window state stay out of this one.
class WindowTest : public fronttest::WindowSuite {
protected:
    ScopedEnv no_touch{"CV_TOUCHSCREEN", std::nullopt};
    cvtest::TempDir dir;
};

TEST_F(WindowTest, OpensAndTakesScreenshotsTopToBottom) {
    std::string shot = dir.file("shot.ppm");
    cvtest::RunResult r = cvtest::run_in_child([&] {
        if (sdl_open(320, 200) != 1) _exit(10);
        std::printf("size %dx%d scale %g,%g out %ux%u\n", g_w, g_h, g_sx, g_sy, cv_touch_output_w,
                    cv_touch_output_h);
        // Top quarter red, the rest blue (GL's origin is the bottom-left corner).
        dgl_glClearColor(0, 0, 1, 1);
        dgl_glClear(GL_COLOR_BUFFER_BIT);
        dgl_glEnable(GL_SCISSOR_TEST);
        dgl_glScissor(0, 150, 320, 50);
        dgl_glClearColor(1, 0, 0, 1);
        dgl_glClear(GL_COLOR_BUFFER_BIT);
        dgl_glDisable(GL_SCISSOR_TEST);
        dgl_glPixelStorei(GL_PACK_ALIGNMENT, 4);
        sdl_shot(shot.c_str());
        GLint align = 0;
        dgl_glGetIntegerv(GL_PACK_ALIGNMENT, &align);
        std::printf("pack alignment %d\n", align);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("window 320x200, GL_RENDERER="), 0u) << r.out;
    EXPECT_NE(r.out.find("size 320x200 scale 1,1 out 320x200\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pack alignment 1\n"), std::string::npos) << r.out;
    std::string file = cvtest::read_text(shot);
    ASSERT_EQ(file.size(), 15u + 320u * 200u * 3u);
    EXPECT_EQ(file.substr(0, 15), "P6\n320 200\n255\n");
    auto pixel = [&](int x, int y) {
        size_t o = 15 + (size_t(y) * 320 + size_t(x)) * 3;
        return std::vector<int>{uint8_t(file[o]), uint8_t(file[o + 1]), uint8_t(file[o + 2])};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(319, 49), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(0, 50), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(pixel(160, 199), (std::vector<int>{0, 0, 255}));
}

TEST_F(WindowTest, VirtualControllerAndTouchLines) {
    ScopedEnv axes("CV_CONTROLLER_AXES", "1:2:0:0:0:0");
    ScopedEnv touch("CV_TOUCHSCREEN", "1");
    ScopedEnv reanimated("CV_REANIMATED_TOUCH", "1");
    ScopedEnv aim("CV_AIM_DIAG", "1");
    cvtest::RunResult r = cvtest::run_in_child([&] {
        touch_reset_for_tests(-1);  // decided again from the environment
        pad_reset_for_tests();
        if (sdl_open(640, 480) != 1) _exit(10);
        std::printf("pad %d test_pad %d triggers %d,%d\n", pad != nullptr, test_pad != nullptr,
                    SDL_JoystickGetAxis(test_pad, 4), SDL_JoystickGetAxis(test_pad, 5));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("pad 1 test_pad 1 triggers -32768,-32768\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[CONTROLLER] connected: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[AIM_SURFACE] window=640x480 drawable=640x480 drawable-aspect=1.3333333 "
                         "requested-window=640x480\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(
        r.err.find("[LINUX_TOUCH] direct SDL multi-touch enabled; drawable=640x480; synthetic mouse "
                   "disabled\n[REANIMATED_TOUCH] enabled=0 base720p=1 oldtap=10 expanded=10 olddouble=30 "
                   "expanded=30 drawable-height=480\n"),
        std::string::npos)
        << r.err;
}

TEST(WindowView, TheSurfaceFitsTheDrawableCentred) {
    const struct {
        int sw, sh, dw, dh;
        ViewRect want;
    } cases[] = {
        {1280, 720, 960, 540, {0, 0, 960, 540}},     // the same shape, smaller
        {1280, 720, 1000, 540, {20, 0, 960, 540}},   // wider: bars left and right
        {1280, 720, 960, 700, {0, 80, 960, 540}},    // taller: bars below and above
        {854, 480, 1920, 1080, {0, 0, 1920, 1079}},  // larger, the shape kept to the pixel
        {1280, 720, 1280, 720, {0, 0, 1280, 720}},
        {0, 720, 960, 540, {0, 0, 960, 540}},  // no surface yet: the whole drawable
    };
    for (const auto& c : cases) {
        const ViewRect r = view_fit(c.sw, c.sh, c.dw, c.dh);
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h}),
                  std::vector<int>({c.want.x, c.want.y, c.want.w, c.want.h}))
            << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh;
    }
}

extern "C" uint64_t imp_glBindFramebufferOES(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

// A resized window shows the game's picture scaled to fit, between black bars, while the game
// keeps drawing its surface at the size it was given; mouse clicks on the picture reach the game
// at the points of its surface they show, and screenshots keep the surface's size. Back at its
// first size the window is the game's own framebuffer again.
TEST_F(WindowTest, AResizedWindowShowsTheGamesPictureScaledAndMapsTheMouseBack) {
    const std::string shot = dir.file("shot.ppm");
    cvtest::RunResult r = cvtest::run_in_child([&] {
        reclib::load(dir, reclib::input_natives());
        if (sdl_open(320, 200) != 1) _exit(10);
        // The game's frame: its window framebuffer, the top quarter red and the rest blue.
        auto draw = [] {
            imp_glBindFramebufferOES(GL_FRAMEBUFFER_EXT, 0, 0, 0, 0);
            dgl_glViewport(0, 0, g_w, g_h);
            dgl_glClearColor(0, 0, 1, 1);
            dgl_glClear(GL_COLOR_BUFFER_BIT);
            dgl_glEnable(GL_SCISSOR_TEST);
            dgl_glScissor(0, g_h * 3 / 4, g_w, g_h / 4);
            dgl_glClearColor(1, 0, 0, 1);
            dgl_glClear(GL_COLOR_BUFFER_BIT);
            dgl_glDisable(GL_SCISSOR_TEST);
        };
        auto resize = [](int w, int h) {
            SDL_SetWindowSize(g_win, w, h);
            FrameInput in;
            for (int i = 0; i < 200; i++) {
                SDL_Event e;
                while (SDL_PollEvent(&e)) frame_dispatch(e, in);
                int dw = 0, dh = 0;
                SDL_GL_GetDrawableSize(g_win, &dw, &dh);
                if (dw == w && dh == h && view_rect().w > 0 && view_scaled() == (w != 320 || h != 200)) break;
                SDL_Delay(10);
            }
            const ViewRect v = view_rect();
            std::printf("surface %dx%d scaled %d at %d %d %d %d\n", g_w, g_h, view_scaled(), v.x, v.y, v.w,
                        v.h);
        };
        // A window pixel's colour (x from the left, y from the top) as "r,g,b".
        auto window_pixel = [](int x, int y) {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(g_win, &dw, &dh);
            uint8_t p[3] = {};
            GLint read = 0;
            dgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
            dgl_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
            dgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
            dgl_glReadPixels(x, dh - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
            dgl_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(read));
            return std::to_string(p[0] / 128) + "," + std::to_string(p[1] / 128) + "," +
                   std::to_string(p[2] / 128);
        };
        auto click = [](int x, int y) {
            SDL_Event e{};
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
            FrameInput in;
            frame_dispatch(e, in);
        };

        resize(640, 300);
        SDL_GL_SwapWindow(g_win);  // the window's buffers take the new size at a swap, as every frame ends
        draw();
        sdl_shot(shot.c_str());
        // The game's colour state before the picture is put into the window: the same after it.
        dgl_glClearColor(0.25f, 0.5f, 0.75f, 1);
        dgl_glEnable(GL_SCISSOR_TEST);
        dgl_glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
        view_present();
        GLfloat clear[4] = {};
        GLboolean mask[4] = {};
        dgl_glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        dgl_glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        std::printf("kept %g %g %g %g scissor %d mask %d %d %d %d\n", clear[0], clear[1], clear[2], clear[3],
                    dgl_glIsEnabled(GL_SCISSOR_TEST), mask[0], mask[1], mask[2], mask[3]);
        dgl_glDisable(GL_SCISSOR_TEST);
        dgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        std::printf("bars %s %s picture %s %s\n", window_pixel(40, 150).c_str(),
                    window_pixel(600, 150).c_str(), window_pixel(320, 30).c_str(),
                    window_pixel(320, 200).c_str());
        reclib::calls.clear();
        click(320, 150);  // the middle of the picture
        click(80, 0);     // its top left corner
        click(10, 150);   // in the left bar: the picture's nearest edge
        resize(320, 200);
        draw();
        std::printf("window %s %s\n", window_pixel(160, 20).c_str(), window_pixel(160, 150).c_str());
        click(100, 60);
        for (const reclib::Event& e : reclib::events()) std::printf("%s %g %g\n", e.what.c_str(), e.x, e.y);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("surface 320x200 scaled 1 at 80 0 480 300\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bars 0,0,0 0,0,0 picture 1,0,0 0,0,1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kept 0.25 0.5 0.75 1 scissor 1 mask 1 0 1 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("down 160 100\ndown 0 0\ndown 0 100\ndown 100 60\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("surface 320x200 scaled 0 at 0 0 320 200\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("window 1,0,0 0,0,1\n"), std::string::npos) << r.out;
    EXPECT_EQ(cvtest::read_text(shot).substr(0, 15), "P6\n320 200\n255\n");
}

// A window that cannot open, or could not be seen, is one line that says the run goes on
// headless.
TEST_F(WindowTest, AWindowThatCannotOpenIsReported) {
    struct {
        std::optional<std::string> driver, display;
        std::string line;  // the line's beginning
    } cases[] = {
        {"no-such-driver", std::getenv("DISPLAY"), "[WINDOW] SDL_Init failed: "},
        {std::nullopt, std::nullopt, "[WINDOW] no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
    };
    for (auto& c : cases) {
        ScopedEnv driver("SDL_VIDEODRIVER", c.driver), display("DISPLAY", c.display),
            wayland("WAYLAND_DISPLAY", std::nullopt);
        cvtest::RunResult r = cvtest::run_in_child([&] { std::printf("result %d\n", sdl_open(320, 200)); });
        EXPECT_EQ(r.out, "result 0\n");
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        const std::string tail = ": the run goes on headless\n";
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), tail.size())), tail) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

// A display that refuses the GL context (an X server without indirect GLX, a machine without the
// GL driver) answers with an X error, which Xlib's own handler would end the process with: it is
// one line naming the refused request, no window and no desktop entry point are left, and the
// program's run goes on headless to its end.
TEST_F(WindowTest, ADisplayThatRefusesTheGlContextIsNamedAndTheRunGoesOnHeadless) {
    const std::string no_drivers = dir.file("no-drivers");
    ASSERT_EQ(mkdir(no_drivers.c_str(), 0755), 0);
    const std::string build = std::filesystem::path(CV_STANDIN_PATH).parent_path().string();
    ASSERT_EQ(symlink((build + "/assets").c_str(), dir.file("assets").c_str()), 0);
    const struct {
        const char* what;
        std::string setting;
    } cases[] = {
        {"indirect GLX", "LIBGL_ALWAYS_INDIRECT=1"},
        {"no GL driver", "LIBGL_DRIVERS_PATH=" + no_drivers},
    };
    const std::string line = "[WINDOW] the GL context cannot be made: X error ";
    const std::string headless = ": the run goes on headless\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.setting.substr(0, c.setting.find('='));
        ScopedEnv env(name.c_str(), c.setting.substr(name.size() + 1));
        cvtest::RunResult r = cvtest::run_in_child([&] {
            const int opened = sdl_open(320, 200);
            std::printf("result %d window %d entry points %d %d\n", opened, g_win != nullptr,
                        dgl_glGetString != nullptr, dgl_glClear != nullptr);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "result 0 window 0 entry points 0 0\n");
        const size_t at = r.err.find(line);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string reported = r.err.substr(at, r.err.find('\n', at) + 1 - at);
        EXPECT_NE(reported.find(" in request X_GLX"), std::string::npos) << reported;
        EXPECT_NE(reported.find(" (GLX)" + headless), std::string::npos) << reported;
        EXPECT_EQ(r.err.find("X Error of failed request"), std::string::npos) << r.err;

        const cvtest::RunResult run =
            cvtest::run_program({CV_STANDIN_PATH},
                                {"CV_WINDOW=1", c.setting, "CV_STEPS=create,surface,frame", "CV_FRAMES=3",
                                 "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11", "CV_QUIET_JAVA=1",
                                 std::string("DISPLAY=") + std::getenv("DISPLAY")},
                                cvtest::kSanitizerBuild ? 600 : 120, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("!! "), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("window "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("run ended normally after 3 frames (exit status 0)\n"), std::string::npos)
            << run.out;

        // A run until the window is closed has no end without it: its start-up ends, with why.
        const cvtest::RunResult until_closed =
            cvtest::run_program({CV_STANDIN_PATH},
                                {"CV_WINDOW=1", c.setting, "CV_STEPS=create,surface,frame", "CV_FRAMES=0",
                                 "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11", "CV_QUIET_JAVA=1",
                                 std::string("DISPLAY=") + std::getenv("DISPLAY")},
                                cvtest::kSanitizerBuild ? 600 : 120, dir.path());
        EXPECT_EQ(until_closed.status, 2) << until_closed.err;
        const std::string ended = "!! window: the GL context cannot be made: X error ";
        ASSERT_NE(until_closed.err.find(ended), std::string::npos) << until_closed.err;
        EXPECT_NE(
            until_closed.err.find(" (GLX); the frames of CV_FRAMES=0 last until the window is closed, so the "
                                  "run cannot go on without it (CV_WINDOW=0 or CV_FRAMES=N runs headless)\n"),
            std::string::npos)
            << until_closed.err;
        EXPECT_EQ(until_closed.err.find(headless), std::string::npos) << until_closed.err;
        EXPECT_EQ(until_closed.out.find("run ended"), std::string::npos) << until_closed.out;
    }
}

// A context that was made but answers no renderer is refused as one the display refuses: closed
// with its window, every desktop entry point left null, one line, the run headless.
TEST_F(WindowTest, AContextWithoutARendererIsRefusedAfterItWasMade) {
    cvtest::RunResult r = cvtest::run_in_child([&] {
        g_no_renderer = true;
        const int opened = sdl_open(320, 200);
        std::printf("result %d window %d entry points %d %d\n", opened, g_win != nullptr,
                    dgl_glGetString != nullptr, dgl_glClear != nullptr);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "result 0 window 0 entry points 0 0\n");
    EXPECT_NE(
        r.err.find("[WINDOW] the GL context has no renderer (glGetString(GL_RENDERER) answers nothing): "
                   "the run goes on headless\n"),
        std::string::npos)
        << r.err;
}

// A server with indirect GLX that draws nothing (Xvfb's +iglx here) makes the context, but its
// glGetString(GL_RENDERER) answers an empty text and every frame it shows is black: no window is
// left either, the run goes on headless, and a run until the window is closed ends its start-up
// with why.
TEST_F(WindowTest, AnIndirectContextWithoutARendererLeavesNoWindow) {
    // The GL library's indirect path reads past the end of a text of its own (strtol on a buffer
    // without its terminator, inside libGLX_mesa), which the sanitized build stops as an overflow:
    // that is the library's, not the program's, so this case runs in the plain build only.
    if (cvtest::kSanitizerBuild)
        GTEST_SKIP() << "the GL library's indirect GLX overreads under the sanitizer";
    cvtest::Xvfb iglx;
    if (!iglx.start("1280x800x24", "+iglx")) GTEST_SKIP() << "no Xvfb to start with +iglx";
    ScopedEnv display("DISPLAY", iglx.display()), indirect("LIBGL_ALWAYS_INDIRECT", "1");
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        const int opened = sdl_open(320, 200);
        const char* renderer =
            opened == 1 ? reinterpret_cast<const char*>(dgl_glGetString(GL_RENDERER)) : nullptr;
        std::printf("result %d window %d renderer [%s]\n", opened, g_win != nullptr,
                    renderer ? renderer : "");
    });
    if (r.out.rfind("result 1 window 1 renderer [", 0) == 0 && r.out != "result 1 window 1 renderer []\n")
        GTEST_SKIP() << "this server's indirect GLX has a renderer: " << r.out;
    const std::string why = "the GL context has no renderer (glGetString(GL_RENDERER) answers nothing)";
    EXPECT_EQ(r.out, "result 0 window 0 renderer []\n") << r.err;
    EXPECT_NE(r.err.find("[WINDOW] " + why + ": the run goes on headless\n"), std::string::npos) << r.err;

    const std::string build = std::filesystem::path(CV_STANDIN_PATH).parent_path().string();
    ASSERT_EQ(symlink((build + "/assets").c_str(), dir.file("assets").c_str()), 0);
    const cvtest::RunResult until_closed = cvtest::run_program(
        {CV_STANDIN_PATH},
        {"CV_WINDOW=1", "LIBGL_ALWAYS_INDIRECT=1", "CV_STEPS=create,surface,frame", "CV_FRAMES=0",
         "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11", "CV_QUIET_JAVA=1", "DISPLAY=" + iglx.display()},
        cvtest::kSanitizerBuild ? 600 : 120, dir.path());
    EXPECT_EQ(until_closed.status, 2) << until_closed.err;
    EXPECT_NE(until_closed.err.find("!! window: " + why +
                                    "; the frames of CV_FRAMES=0 last until the window is "
                                    "closed"),
              std::string::npos)
        << until_closed.err;
    EXPECT_EQ(until_closed.out.find("window 1280x720"), std::string::npos) << until_closed.out;
}

// The title reaches the window manager as UTF-8 text: the window's _NET_WM_NAME holds the title's
// bytes (the X11 driver sets it only under a UTF-8 character type, which the program does not
// otherwise use). Its WM_NAME, which tools that look windows up by name read, has a type of the X
// conventions (the em dash is no Latin-1 letter: compound text) and reads back as the title.
// While a store of the saves fails, the window's title names the file and the reason after the
// game's own title (the last that failed of the files still failing); a store of that file that
// succeeds gives the title of the file failing before it, then the game's own title, back.
TEST_F(WindowTest, AFailingStoreIsNamedInTheTitleUntilItsFileIsStored) {
    cvtest::RunResult r = cvtest::run_in_child([&] {
        if (sdl_open(320, 200) != 1) _exit(10);
        const auto title = [] {
            sdl_show_saves();
            std::printf("[%s]\n", x11_window_name(g_win).c_str());
        };
        title();
        runend::store_failed("/s/files/slot0.progress.sav", "No space left on device");
        title();
        runend::store_failed("/s/files/profile.sav", "Read-only file system");
        title();
        runend::store_succeeded("/s/files/profile.sav");
        title();
        runend::store_succeeded("/s/files/slot0.progress.sav");
        title();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string game = WINDOW_TITLE, slot = game +
                                                  " \u2014 save failed: /s/files/slot0.progress.sav (No "
                                                  "space left on device)";
    EXPECT_EQ(r.out.substr(std::min(r.out.size(), r.out.find('['))),
              "[" + game + "]\n[" + slot + "]\n[" + game +
                  " \u2014 save failed: /s/files/profile.sav (Read-only file system)]\n[" + slot + "]\n[" +
                  game + "]\n");
}

TEST_F(WindowTest, TheTitleReachesTheWindowAsUtf8) {
    cvtest::RunResult r = cvtest::run_in_child([&] {
        if (sdl_open(320, 200) != 1) _exit(10);
        std::printf("title [%s]\n", x11_window_name(g_win).c_str());
        std::printf("wm_name [%s]\n", x11_wm_name(g_win).c_str());
        std::printf("locale %s\n", std::setlocale(LC_CTYPE, nullptr));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("title [") + WINDOW_TITLE + "]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("wm_name [COMPOUND_TEXT:") + WINDOW_TITLE + "]\n"), std::string::npos)
        << r.out;
    EXPECT_STREQ(WINDOW_TITLE, "Corvane Mobile \u2014 Linux Touch");
    EXPECT_NE(r.out.find("locale C\n"), std::string::npos) << "the program's own setting is put back";
}

}  // namespace
