// The frame loop as a whole: frame limits, scripted keys and taps around the draws, pauses,
// quitting, resizing, screenshots and the scripted devices, headless and in a window.
#include "frame_loop.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "front/screenshot.h"
#include "front/window_view.h"
#include "gl/gl_shim.h"
#include "startup_runner.h"
#include "x11_pixels.h"

extern "C" uint64_t imp_glBindFramebufferOES(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

namespace {

using fronttest::EnvList;
using Names = std::vector<std::string>;
const std::string P = reclib::PREFIX;

std::vector<reclib::Entry> loop_natives(bool with_draw = true) {
    std::vector<reclib::Entry> n = reclib::input_natives();
    n.push_back({"JNI_OnLoad", 0x10004});
    n.push_back({P + "MainActivity_NativeOnCreate", 0});
    n.push_back({P + "AndroidRenderer_NativeOnSurfaceCreated", 0});
    n.push_back({P + "AndroidRenderer_NativeOnSurfaceChanged", 0});
    if (with_draw) n.push_back({P + "AndroidRenderer_NativeOnDrawFrame", 0});
    return n;
}

// The "[native] ..." lines of a run, reduced to what a test compares: key and pointer natives as
// events, the others by name; the id getters are left out.
Names trace(const std::string& out) {
    Names lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        if (l == "ran frames") lines.push_back(l);
        if (l.rfind("[native] ", 0) != 0 || l.find("NativeGet") != std::string::npos ||
            l.find("JNI_OnLoad") != std::string::npos)
            continue;
        std::string body = l.substr(9);
        lines.push_back(body.substr(0, body.find('(')) == "AndroidRenderer_NativeOnSurfaceChanged"
                            ? body
                            : body.substr(0, body.find('(')));
    }
    return lines;
}

int count(const Names& n, const std::string& what) { return int(std::count(n.begin(), n.end(), what)); }

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') out.push_back(e->d_name);
    if (d) closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

const std::string DRAW = "AndroidRenderer_NativeOnDrawFrame";

TEST(FrameLoop, ScriptedKeysAndTapsAroundTheDrawsHeadless) {
    cvtest::TempDir dir;
    cvtest::RunResult r = fronttest::start_up(
        dir, loop_natives(),
        {{"CV_STEPS", "frame"}, {"CV_FRAMES", "3"}, {"CV_KEYS", "1:4:1"}, {"CV_CLICKS", "2:10:20"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trace(r.out),
              (Names{"KeyboardAndroid_NativeOnKeyDown", DRAW, "TouchSurfaceAndroid_NativeOnPointerEvent",
                     DRAW, "KeyboardAndroid_NativeOnKeyUp", DRAW, "ran frames"}));
}

TEST(FrameLoop, LimitsWithoutAWindow) {
    cvtest::TempDir dir, folders;
    // The create step wants an asset folder that holds the game's first files and a save folder.
    cvtest::make_asset_folder(folders.file("assets"));
    const EnvList base = {{"CV_STEPS", "create,surface,frame"},
                          {"CV_ASSETS", folders.file("assets")},
                          {"CV_DATA", folders.file("userdata")},
                          {"CV_SHOT", "1:" + dir.file("a.ppm")},
                          {"CV_SHOT_EVERY", "1"},
                          {"CV_SHOT_DIR", dir.path()}};
    struct {
        const char* frames;
        int draws;  // -1: the start-up refuses the count
    } cases[] = {{nullptr, 1}, {"5", 5}, {"0", 0}, {"-3", -1}, {"x", -1}};
    for (auto& c : cases) {
        EnvList env = base;
        if (c.frames) env.push_back({"CV_FRAMES", c.frames});
        cvtest::RunResult r = fronttest::start_up(dir, loop_natives(), env);
        if (c.draws < 0) {
            EXPECT_EQ(r.status, 2) << c.frames;
            EXPECT_NE(r.err.find(std::string("!! CV_FRAMES: cannot read the entry \"") + c.frames + "\""),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(count(trace(r.out), DRAW), 0) << c.frames;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        Names t = trace(r.out);
        EXPECT_EQ(count(t, DRAW), c.draws) << (c.frames ? c.frames : "unset");
        // The pause comes after the last frame, then the end line.
        EXPECT_EQ(Names(t.end() - 2, t.end()), (Names{"MainActivity_NativeOnPause", "ran frames"}));
        EXPECT_EQ(r.out.find("saved "), std::string::npos);  // no screenshots without a window
    }
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"recording.so"}));
}

// The periodic screenshots fall every CV_SHOT_EVERY frames from CV_SHOT_FROM's frame on, the first
// at that frame, whatever the period; without CV_SHOT_FROM, at the period's multiples.
TEST(FrameLoop, PeriodicScreenshotsBeginAtTheirFirstFrame) {
    struct {
        int period, from;
        std::vector<int> frames;  // of the first 30
    } cases[] = {
        {5, 23, {23, 28}}, {1000, 23, {23}}, {10, 0, {10, 20, 30}}, {7, 1, {1, 8, 15, 22, 29}}, {0, 3, {}},
        {4, 31, {}},       {1, 0, {}},
    };
    cases[6].frames.clear();
    for (int n = 1; n <= 30; n++) cases[6].frames.push_back(n);
    for (const auto& c : cases) {
        std::vector<int> got;
        for (int n = 1; n <= 30; n++)
            if (periodic_shot_due(n, c.period, c.from)) got.push_back(n);
        EXPECT_EQ(got, c.frames) << "every " << c.period << " from " << c.from;
    }
}

TEST(FrameLoop, MissingDrawNativeEndsTheStartUp) {
    cvtest::TempDir dir;
    std::vector<reclib::Entry> natives = loop_natives(false);
    natives.push_back({P + "MainActivity_NativeOnUpdate", 0});
    cvtest::RunResult r = fronttest::start_up(dir, natives, {{"CV_STEPS", "frame"}}, nullptr, false);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "!! " + dir.file("recording.so") + ": cannot be loaded\n!! no export " + P +
                         "AndroidRenderer_NativeOnDrawFrame\n");
}

class FrameLoopWindow : public fronttest::WindowSuite {
protected:
    // A run whose window opened (one that went on headless would count no window's events).
    cvtest::RunResult run(const EnvList& extra, const std::function<void()>& before = nullptr) {
        EnvList env = {{"CV_WINDOW", "1"}, {"CV_WIDTH", "320"}, {"CV_HEIGHT", "240"}};
        env.insert(env.end(), extra.begin(), extra.end());
        cvtest::RunResult r = fronttest::start_up(dir, loop_natives(), env, before);
        EXPECT_EQ(r.err.find("[WINDOW] "), std::string::npos) << r.err;
        return r;
    }
    cvtest::TempDir dir;
};

TEST_F(FrameLoopWindow, ScreenshotsOfTheChosenAndPeriodicFrames) {
    std::string shots = dir.file("shots");
    fronttest::make_dir(shots);
    cvtest::RunResult r = run({{"CV_STEPS", "frame"},
                               {"CV_FRAMES", "5"},
                               {"CV_SHOT", "2:" + dir.file("a.ppm")},
                               {"CV_SHOT_EVERY", "2"},
                               {"CV_SHOT_DIR", shots}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("saved " + dir.file("a.ppm") + " (frame 2)\n"), std::string::npos) << r.out;
    EXPECT_EQ(files_in(shots), (std::vector<std::string>{"f00002.ppm", "f00004.ppm"}));
    for (std::string f : {dir.file("a.ppm"), shots + "/f00004.ppm"}) {
        std::string file = cvtest::read_text(f);
        EXPECT_EQ(file.size(), 15u + 320u * 240u * 3u) << f;
        EXPECT_EQ(file.substr(0, 15), "P6\n320 240\n255\n") << f;
    }

    // CV_SHOT_FROM is the frame of the first periodic screenshot, the period counted from it.
    const std::string later = dir.file("later");
    fronttest::make_dir(later);
    r = run({{"CV_STEPS", "frame"},
             {"CV_FRAMES", "7"},
             {"CV_SHOT_EVERY", "2"},
             {"CV_SHOT_FROM", "3"},
             {"CV_SHOT_DIR", later}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_in(later), (std::vector<std::string>{"f00003.ppm", "f00005.ppm", "f00007.ppm"}));

    // A directory whose name alone takes several hundred characters still gets the right files.
    std::string deep = dir.path();
    for (int i = 0; i < 6; i++) {
        deep += "/" + std::string(60, char('a' + i));
        fronttest::make_dir(deep);
    }
    r = run({{"CV_STEPS", "frame"}, {"CV_FRAMES", "1"}, {"CV_SHOT_EVERY", "1"}, {"CV_SHOT_DIR", deep}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_in(deep), (std::vector<std::string>{"f00001.ppm"}));

    // CV_SHOT without a file name writes shot.ppm in the working directory.
    std::string cwd = dir.file("cwd");
    fronttest::make_dir(cwd);
    r = run({{"CV_STEPS", "frame"}, {"CV_SHOT", "1"}}, [&] {
        if (chdir(cwd.c_str()) != 0) _exit(9);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("saved shot.ppm (frame 1)\n"), std::string::npos) << r.out;
    EXPECT_EQ(files_in(cwd), (std::vector<std::string>{"shot.ppm"}));
}

// A period of 0 is off; one that does not read ends the start-up before a frame is drawn.
TEST_F(FrameLoopWindow, ScreenshotPeriodOfZeroIsOffAndTextIsRefused) {
    for (const char* every : {"0", "abc", "-2"}) {
        std::string shots = dir.file(std::string("s") + every);
        fronttest::make_dir(shots);
        cvtest::RunResult r = run(
            {{"CV_STEPS", "frame"}, {"CV_FRAMES", "3"}, {"CV_SHOT_EVERY", every}, {"CV_SHOT_DIR", shots}});
        const bool off = std::string(every) == "0";
        EXPECT_EQ(r.status, off ? 0 : 2) << every << ": " << r.err;
        EXPECT_EQ(count(trace(r.out), DRAW), off ? 3 : 0) << every;
        if (!off)
            EXPECT_EQ(r.err.rfind(std::string("!! CV_SHOT_EVERY: cannot read \"") + every, 0), 0u) << r.err;
        EXPECT_TRUE(files_in(shots).empty()) << every;
    }
}

// CV_SHOT_DIR=0 turns the periodic screenshots off (no folder named 0 gets them), and leaves the
// screenshot of the chosen frame be.
TEST_F(FrameLoopWindow, ScreenshotFolderOfZeroTakesNone) {
    const std::string cwd = dir.file("cwd");
    fronttest::make_dir(cwd);
    fronttest::make_dir(cwd + "/0");
    cvtest::RunResult r = run({{"CV_STEPS", "frame"},
                               {"CV_FRAMES", "3"},
                               {"CV_SHOT", "2"},
                               {"CV_SHOT_EVERY", "1"},
                               {"CV_SHOT_DIR", "0"}},
                              [&] {
                                  if (chdir(cwd.c_str()) != 0) _exit(9);
                              });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(trace(r.out), DRAW), 3);
    EXPECT_NE(r.out.find("saved shot.ppm (frame 2)\n"), std::string::npos) << r.out;
    EXPECT_EQ(files_in(cwd), (std::vector<std::string>{"0", "shot.ppm"}));
    EXPECT_TRUE(files_in(cwd + "/0").empty());
    EXPECT_EQ(r.err.find("[SHOT]"), std::string::npos) << r.err;
}

// Turns scripted F11 presses into focus changes and F10 into a close of the window; the X
// server's own focus events are dropped so that only the script decides.
int SDLCALL window_events_from_keys(void*, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT &&
        (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e->window.event == SDL_WINDOWEVENT_FOCUS_LOST))
        return 0;
    if (e->type != SDL_KEYDOWN && e->type != SDL_KEYUP) return 1;
    SDL_Scancode sc = e->key.keysym.scancode;
    if (sc == SDL_SCANCODE_F11) {
        bool down = e->type == SDL_KEYDOWN;
        *e = SDL_Event{};
        e->window.type = SDL_WINDOWEVENT;
        e->window.event = down ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
    } else if (sc == SDL_SCANCODE_F10 && e->type == SDL_KEYDOWN) {
        *e = SDL_Event{};
        e->type = SDL_QUIT;
    }
    return 1;
}

// Installs the filter at the first native call after the window opened.
void filter_once_the_window_is_open() {
    reclib::on_call = [](const reclib::Call&) {
        static bool installed = false;
        if (g_win && !installed) SDL_SetEventFilter(window_events_from_keys, nullptr);
        installed = installed || g_win;
    };
}

TEST_F(FrameLoopWindow, PausedFramesCountAgainstTheLimit) {
    cvtest::RunResult r =
        run({{"CV_STEPS", "create,surface,frame"}, {"CV_FRAMES", "10"}, {"CV_KEY_HOLDS", "1:5:F11"}},
            filter_once_the_window_is_open);
    ASSERT_EQ(r.status, 0) << r.err;
    Names t = trace(r.out);
    EXPECT_EQ(count(t, DRAW), 6) << r.out << r.err;  // frames 5 to 10
    Names lifecycle;
    for (const std::string& n : t)
        if (n.rfind("MainActivity_NativeOn", 0) == 0) lifecycle.push_back(n.substr(21));
    EXPECT_EQ(lifecycle, (Names{"Create", "Resume", "Pause", "Resume", "Pause"}));
}

TEST_F(FrameLoopWindow, ClosingTheWindowEndsTheLoop) {
    // Without a limit the loop runs until the window closes; closed during a pause, no second
    // pause is delivered.
    cvtest::RunResult r =
        run({{"CV_STEPS", "create,surface,frame"}, {"CV_FRAMES", "0"}, {"CV_KEY_HOLDS", "3:8:F11,5:6:F10"}},
            filter_once_the_window_is_open);
    ASSERT_EQ(r.status, 0) << r.err;
    Names t = trace(r.out);
    EXPECT_EQ(count(t, DRAW), 2);
    EXPECT_EQ(count(t, "MainActivity_NativeOnPause"), 1);
    EXPECT_EQ(t.back(), "ran frames");

    r = run({{"CV_STEPS", "frame"}, {"CV_FRAMES", "0"}, {"CV_KEY_HOLDS", "4:6:F10"}},
            filter_once_the_window_is_open);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(trace(r.out), DRAW), 3) << r.out << r.err;  // the close comes with the events of frame 4
}

// The game keeps the surface it was given at the start (it lays its screens out for it once): a
// resized window shows its picture scaled and is no new surface to the game, whose surface-changed
// native runs once, with the first size.
TEST_F(FrameLoopWindow, AResizedWindowKeepsTheGamesSurfaceAndScalesItsPicture) {
    cvtest::RunResult r = run({{"CV_STEPS", "surface,frame"}, {"CV_FRAMES", "40"}}, [] {
        reclib::on_call = [](const reclib::Call& c) {
            static bool resized = false, scaled = false;
            if (c.name != "AndroidRenderer_NativeOnDrawFrame") return;
            if (!resized) SDL_SetWindowSize(g_win, 400, 300);
            resized = true;
            if (view_scaled() && !scaled) {
                const ViewRect v = view_rect();
                std::printf("[scaled] %d %d %d %d\n", v.x, v.y, v.w, v.h);
            }
            scaled = view_scaled();
            SDL_Delay(5);
        };
    });
    ASSERT_EQ(r.status, 0) << r.err;
    Names t = trace(r.out);
    const auto changed = std::count_if(t.begin(), t.end(), [](const std::string& n) {
        return n.rfind("AndroidRenderer_NativeOnSurfaceChanged", 0) == 0;
    });
    EXPECT_EQ(changed, 1) << r.out;
    EXPECT_EQ(
        count(t, "AndroidRenderer_NativeOnSurfaceChanged(env, com/qx/nimbus/AndroidRenderer, 320, 240)"), 1)
        << r.out;
    EXPECT_NE(r.out.find("[scaled] 0 0 400 300\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[size] 320x240\n"), std::string::npos) << r.out;
}

TEST_F(FrameLoopWindow, ScriptedDevicesReachTheGame) {
    cvtest::RunResult r = run({{"CV_STEPS", "frame"},
                               {"CV_FRAMES", "6"},
                               {"CV_CONTROLLER_TRIGGERS", "2:4:32767:-32768"},
                               {"CV_CONTROLLER_AXES", "1:3:0:-32767:0:0"},
                               {"CV_MOUSE_DRAGS", "4:6:100:100:200:100"}},
                              [] {
                                  reclib::on_call = [](const reclib::Call& c) {
                                      if (c.name == "AndroidRenderer_NativeOnDrawFrame")
                                          std::printf("[draw]\n");
                                  };
                              });
    ASSERT_EQ(r.status, 0) << r.err;
    // Events per frame, from the echoed natives between the draws.
    std::vector<std::string> frames(1);
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) {
        if (l == "[draw]") frames.emplace_back();
        if (l.find("KeyboardAndroid_NativeOnKey") != std::string::npos)
            frames.back() += l.find("KeyDown") != std::string::npos ? "key+ " : "key- ";
        if (l.find("NativeOnPointerEvent") != std::string::npos) frames.back() += "pointer ";
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"pointer ",       // 1: movement finger down (left stick up)
                                                "key+ pointer ",  // 2: L2 (aim) down, finger moves
                                                "pointer ",       // 3: stick released: finger up
                                                "pointer key- ",  // 4: drag press (mouse finger), L2 released
                                                "pointer ",       // 5: drag motion
                                                "pointer ", ""}))  // 6: drag release
        << r.out;
    EXPECT_NE(r.err.find("[CONTROLLER] connected: "), std::string::npos) << r.err;
}

// The focus changes of a paused-window run: only those the test pushes (marked) reach the loop,
// the X server's own are dropped.
constexpr Sint32 OUR_FOCUS = 0x5eed;
int SDLCALL only_our_focus_changes(void*, SDL_Event* e) {
    return !(
        e->type == SDL_WINDOWEVENT &&
        (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) &&
        e->window.data1 != OUR_FOCUS);
}

// The game's picture of a frame: a red band at the top whose height changes with every frame,
// the rest blue.
std::atomic<int> g_draws{0}, g_band{0};
void draw_picture() {
    const int band = 20 + g_draws % 100;
    imp_glBindFramebufferOES(GL_FRAMEBUFFER_EXT, 0, 0, 0, 0);
    dgl_glViewport(0, 0, g_w, g_h);
    dgl_glClearColor(0, 0, 1, 1);
    dgl_glClear(GL_COLOR_BUFFER_BIT);
    dgl_glEnable(GL_SCISSOR_TEST);
    dgl_glScissor(0, g_h - band, g_w, band);
    dgl_glClearColor(1, 0, 0, 1);
    dgl_glClear(GL_COLOR_BUFFER_BIT);
    dgl_glDisable(GL_SCISSOR_TEST);
    g_band = band;
    g_draws++;
}

// Waits up to 20 s for `ready`; after one wait that ran out, the others only look (a run whose
// window does not show what it should ends within its time limit, with all it showed said).
bool wait_until(const std::function<bool()>& ready) {
    static bool ran_out = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (ran_out || std::chrono::steady_clock::now() > end) return !(ran_out = true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// What the picture should show in a window of w x h: "band" (red) at the band's middle, "blue"
// below it, "bar" (black) beside it when the window is wider, "other" for anything else.
std::string looks(const cvtest::X11Pixels& p, int band) {
    if (p.w <= 0) return "unreadable";
    const ViewRect r = view_fit(320, 240, p.w, p.h);
    const double scale = double(r.w) / 320;
    const int top = p.h - r.y - r.h, mid_x = r.x + r.w / 2;
    auto name = [](uint32_t c) {
        return c == 0xff0000   ? "red"
               : c == 0x0000ff ? "blue"
               : c == 0        ? "black"
               : c == 0x00ff00 ? "green"
                               : "other";
    };
    std::string out = std::string(name(p.at(mid_x, top + int(band * scale / 2)))) + "," +
                      name(p.at(mid_x, top + r.h - 5)) + "," +
                      name(p.at(mid_x, top + int((band + 4) * scale)));
    if (r.x > 0) out += std::string(",") + name(p.at(r.x / 2, p.h / 2));
    return out;
}

void save(const cvtest::X11Pixels& p, const std::string& path) {
    ppm_write(path.c_str(), p.w, p.h, p.rgb.data());
}

// The watcher of a paused-window run, on a thread of its own: once the game has drawn (in a window
// of another size: once the picture is scaled), the focus goes; while the game is paused its
// window is covered and uncovered, hidden and shown, then resized and covered and uncovered
// again, and what the X server shows is said each time; the focus comes back, and after a few
// frames goes again, and the window is covered and uncovered once more; then it closes.
void watch_pause(unsigned long win, bool scaled, const std::string& prefix) {
    using cvtest::X11Pixels;
    auto say = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    auto shown = [&](const X11Pixels& p, const char* name) {
        save(p, prefix + "-" + name + ".ppm");
        return p;
    };
    // Uncovered again: what the window shows once it is `want` (or after the wait, whatever it shows).
    auto cover_and_uncover = [&](const std::function<bool(const X11Pixels&)>& want, const char* name) {
        {
            cvtest::X11Cover cover(win, 0x00ff00);
            const X11Pixels covered = cvtest::x11_read_window(win);
            say(std::string("[covered] ") +
                (cover.laid() && covered.w > 0 && covered.at(covered.w / 2, covered.h / 2) == 0x00ff00
                     ? "green"
                     : "not covered"));
        }
        X11Pixels p;
        wait_until([&] { return want(p = cvtest::x11_read_window(win)); });
        return shown(p, name);
    };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    if (!win || !wait_until([&] { return g_draws >= 10 && view_scaled() == scaled; })) {
        say("[watch] the window was not drawn");
        SDL_PushEvent(&quit);
        return;
    }
    auto focus = [](bool gained) {
        SDL_Event e{};
        e.window.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        e.window.data1 = OUR_FOCUS;
        SDL_PushEvent(&e);
    };
    focus(false);
    if (!wait_until(view_holds_picture)) say("[watch] no picture kept at the pause");
    const int drawn = g_draws, band = g_band;
    const X11Pixels before = shown(cvtest::x11_read_window(win), "before");
    say("[paused] shown " + looks(before, band));
    const auto same = [&](const X11Pixels& p) { return p.rgb == before.rgb; };
    const X11Pixels after = cover_and_uncover(same, "after");
    say(same(after) ? "[uncovered] the same" : "[uncovered] " + looks(after, band));
    cvtest::x11_hide_and_show(win);
    X11Pixels reshown;
    wait_until([&] { return same(reshown = cvtest::x11_read_window(win)); });
    say(same(shown(reshown, "reshown")) ? "[shown again] the same" : "[shown again] " + looks(reshown, band));

    // Resized while paused, the window shows the same picture fitted to its new size.
    cvtest::x11_resize_window(win, 640, 300);
    const std::string fitted = "red,blue,blue,black";
    X11Pixels resized;
    wait_until([&] {
        return resized = cvtest::x11_read_window(win), resized.w == 640 && looks(resized, band) == fitted;
    });
    say("[resized] " + looks(shown(resized, "resized"), band));
    const X11Pixels again =
        cover_and_uncover([&](const X11Pixels& p) { return looks(p, band) == fitted; }, "again");
    say("[uncovered resized] " + looks(again, band) + " drawn " + std::to_string(g_draws - drawn));

    // Played again and paused again, the window keeps the picture of the second pause.
    focus(true);
    wait_until([&] { return !view_holds_picture() && g_draws >= drawn + 5; });
    focus(false);
    if (!wait_until(view_holds_picture)) say("[watch] no picture kept at the second pause");
    const X11Pixels second = shown(cvtest::x11_read_window(win), "second");
    const X11Pixels uncovered =
        cover_and_uncover([&](const X11Pixels& p) { return p.rgb == second.rgb; }, "second-after");
    say(std::string("[second pause] ") + (second.rgb == before.rgb ? "the first picture" : "a new picture") +
        (uncovered.rgb == second.rgb ? ", the same uncovered" : ", uncovered " + looks(uncovered, g_band)));
    SDL_PushEvent(&quit);
}

// A paused game draws nothing, but its window keeps showing the last picture: laid over by
// another window and uncovered again (its contents lost, an expose sent), hidden or resized, it
// shows that picture again as the X server shows it, at the size the window was given and in a
// window of another size (the scaled view), without a frame of the game's being drawn.
TEST_F(FrameLoopWindow, APausedWindowShowsItsLastPictureAgainWhenItsContentsAreLost) {
    const struct {
        const char* what;
        int w, h;
    } cases[] = {{"the game's size", 320, 240}, {"another size", 480, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prefix = dir.file(std::to_string(c.w));
        cvtest::make_asset_folder(dir.file("assets"));
        cvtest::RunResult r = run(
            {{"CV_STEPS", "create,surface,frame"},
             {"CV_FRAMES", "0"},
             {"CV_ASSETS", dir.file("assets")},
             {"CV_DATA", dir.file("userdata")}},
            [&] {
                reclib::on_call = [&](const reclib::Call& call) {
                    if (call.name != "AndroidRenderer_NativeOnDrawFrame") return;
                    if (g_draws == 0) {
                        SDL_SetEventFilter(only_our_focus_changes, nullptr);
                        if (c.w != 320) SDL_SetWindowSize(g_win, c.w, c.h);
                        std::thread(watch_pause, cvtest::x11_window_of(g_win), c.w != 320, prefix).detach();
                    }
                    draw_picture();
                };
            });
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string band = "red,blue,blue", scaled = c.w != 320 ? ",black" : "";
        EXPECT_NE(r.out.find("[paused] shown " + band + scaled +
                             "\n[covered] green\n[uncovered] the same\n[shown again] the same\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("[resized] " + band + ",black\n[covered] green\n[uncovered resized] " + band +
                             ",black drawn 0\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("[covered] green\n[second pause] a new picture, the same uncovered\n"),
                  std::string::npos)
            << r.out;
    }
}

// The GL state the test's game leaves at the end of each frame, none of it the default; and the
// state as a frame finds it, with the error GL holds.
void leave_gl_state() {
    static GLuint renderbuffer = 0;
    if (!renderbuffer) dgl_glGenRenderbuffersEXT(1, &renderbuffer);
    dgl_glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderbuffer);
    dgl_glEnable(GL_SCISSOR_TEST);
    dgl_glScissor(0, 0, g_w, g_h);
    dgl_glClearColor(0.25f, 0.5f, 0.75f, 1);
    dgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    dgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);  // as a screenshot leaves it
}
std::string gl_state() {
    const GLenum error = dgl_glGetError();
    GLint read_buffer = 0, read_fb = -1, draw_fb = -1, renderbuffer = -1, pack = 0;
    dgl_glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    dgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read_fb);
    dgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw_fb);
    dgl_glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &renderbuffer);
    dgl_glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    GLfloat clear[4] = {};
    GLboolean mask[4] = {};
    dgl_glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    dgl_glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    char text[256];
    std::snprintf(text, sizeof text,
                  "error %#x read buffer %#x read/draw framebuffer %d/%d renderbuffer %d pack %d scissor %d "
                  "clear %g,%g,%g,%g mask %d%d%d%d",
                  error, read_buffer, read_fb, draw_fb, renderbuffer, pack,
                  int(dgl_glIsEnabled(GL_SCISSOR_TEST)), clear[0], clear[1], clear[2], clear[3], mask[0],
                  mask[1], mask[2], mask[3]);
    return text;
}

// The height of the red band at the top of a screenshot's middle column; -1 when it is no
// screenshot of the window.
int band_of_shot(const std::string& path) {
    const std::string file = cvtest::read_text(path);
    const std::string head = "P6\n320 240\n255\n";
    if (file.size() != head.size() + 320u * 240u * 3u || file.compare(0, head.size(), head) != 0) return -1;
    int rows = 0;
    for (; rows < 240; rows++) {
        const size_t at = head.size() + (size_t(rows) * 320 + 160) * 3;
        if (uint8_t(file[at]) != 255 || file[at + 1] != 0 || file[at + 2] != 0) break;
    }
    return rows;
}

// A pause in a window of the game's size keeps its picture by copying the window's front buffer,
// or its back buffer where the front one reads black (Mesa's software driver under Xvfb; the test
// hook counts the front buffer's copy as the picture, as a driver whose front buffer reads back
// would): either way the game's next frame finds the GL state it left (the window's read buffer
// among it) and no error, and every screenshot shows the frame just drawn, after the pause too.
TEST_F(FrameLoopWindow, APauseLeavesTheGLStateAsTheGameLeftItAndTheScreenshotsShowEachFrame) {
    const struct {
        const char* what;
        bool front_reads_back;
    } cases[] = {{"a front buffer that reads black", false}, {"a front buffer that reads back", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shots = dir.file(c.front_reads_back ? "shots-front" : "shots-back");
        fronttest::make_dir(shots);
        cvtest::make_asset_folder(dir.file("assets"));
        cvtest::RunResult r = run({{"CV_STEPS", "create,surface,frame"},
                                   {"CV_FRAMES", "0"},
                                   {"CV_ASSETS", dir.file("assets")},
                                   {"CV_DATA", dir.file("userdata")},
                                   {"CV_SHOT_EVERY", "1"},
                                   {"CV_SHOT_DIR", shots}},
                                  [&] {
                                      reclib::on_call = [&](const reclib::Call& call) {
                                          if (call.name != "AndroidRenderer_NativeOnDrawFrame") return;
                                          auto say = [](const std::string& line) {
                                              std::printf("%s\n", line.c_str());
                                              std::fflush(stdout);
                                          };
                                          auto focus = [](bool gained) {
                                              SDL_Event e{};
                                              e.window.type = SDL_WINDOWEVENT;
                                              e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED
                                                                      : SDL_WINDOWEVENT_FOCUS_LOST;
                                              e.window.data1 = OUR_FOCUS;
                                              SDL_PushEvent(&e);
                                          };
                                          if (g_draws == 0) {
                                              SDL_SetEventFilter(only_our_focus_changes, nullptr);
                                              view_count_front_copy_as_picture(c.front_reads_back);
                                          } else {
                                              say("[found] " + gl_state());
                                          }
                                          if (g_draws == 2) {
                                              // The pause, while the game draws nothing, until its picture is
                                              // kept.
                                              focus(false);
                                              std::thread([=] {
                                                  if (!wait_until(view_holds_picture))
                                                      say("[watch] no picture kept at the pause");
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                                  focus(true);
                                              }).detach();
                                          }
                                          if (g_draws == 6) {
                                              SDL_Event quit{};
                                              quit.type = SDL_QUIT;
                                              SDL_PushEvent(&quit);
                                          }
                                          draw_picture();
                                          say("[band] " + std::to_string(int(g_band)));
                                          leave_gl_state();
                                          say("[left] " + gl_state());
                                      };
                                  });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("[watch]"), std::string::npos) << r.out;
        // Each frame finds what the one before it left, the one after the pause too.
        std::vector<std::string> left, found;
        std::vector<int> bands;
        std::istringstream in(r.out);
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("[left] ", 0) == 0) left.push_back(l.substr(7));
            if (l.rfind("[found] ", 0) == 0) found.push_back(l.substr(8));
            if (l.rfind("[band] ", 0) == 0) bands.push_back(std::stoi(l.substr(7)));
        }
        ASSERT_EQ(left.size(), 7u) << r.out;
        ASSERT_EQ(found.size(), 6u) << r.out;
        EXPECT_EQ(left[0].rfind("error 0 read buffer 0x405 read/draw framebuffer 0/0 ", 0), 0u) << left[0];
        for (size_t k = 0; k < found.size(); k++) EXPECT_EQ(found[k], left[k]) << "frame " << k + 2;
        // The screenshot of each frame shows its band.
        const std::vector<std::string> files = files_in(shots);
        ASSERT_EQ(files.size(), bands.size()) << r.out;
        std::vector<int> shown;
        for (const std::string& f : files) shown.push_back(band_of_shot(shots + "/" + f));
        EXPECT_EQ(shown, bands) << r.out;
    }
}

}  // namespace
