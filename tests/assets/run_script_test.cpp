// scripts/run.sh as a newcomer runs it, on a copy of the checkout whose install and build steps are
// stand-ins that only note they ran (the build's program, stand-in library and pack are linked
// in): without a display a bounded headless run that says where its GL log went; with one the
// front-end menu in a window until the window manager closes it. The saves go to the user's data
// folder (a former build/userdata is taken over), a direct start keeps a folder of its own, the
// checkout gains nothing outside build/, the Java call trace stays off, settings the user
// gives win and relative paths are the user's; a first start prints a few lines on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "background.h"
#include "draw_log.h"
#include "game/screens/front_end_names.h"
#include "test_support.h"
#include "tools/standin_assets.h"
#include "tools/standin_menu.h"
#include "x11_close.h"
#include "xvfb.h"

namespace {

namespace fs = std::filesystem;

// The files of a tree (build/ left out), as paths relative to it.
std::set<std::string> files_outside_build(const fs::path& root) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (rel == "build") {
            it.disable_recursion_pending();
            continue;
        }
        out.insert(rel);
    }
    return out;
}

int lines_of(const std::string& text) {
    std::istringstream in(text);
    int n = 0;
    for (std::string l; std::getline(in, l);) n++;
    return n;
}

// A checkout with the real run script and stand-ins for the steps before the run: each notes
// its name and arguments in `steps` beside the checkout.
struct Checkout {
    cvtest::TempDir dir;
    const fs::path root = fs::path(dir.path()) / "checkout", build = root / "build";
    const std::string steps = dir.file("steps");
    cvtest::TempDir user;  // the folder the user starts the script from

    Checkout() {
        fs::create_directories(root / "scripts");
        fs::create_directories(build);
        fs::copy_file(fs::path(CV_SOURCE_DIR) / "scripts/run.sh", root / "scripts/run.sh");
        for (const char* step : {"install-deps.sh", "build.sh"}) {
            std::ofstream(root / "scripts" / step) << "echo " << step << " \"$@\" >>" << steps << "\n";
            fs::permissions(root / "scripts" / step, fs::perms::owner_all, fs::perm_options::add);
        }
        fs::create_symlink(CV_PROGRAM_PATH, build / "cvpc_native");
        fs::create_symlink(CV_STANDIN_PATH, build / "libCorvane.so");
        fs::create_symlink(CV_ASSET_PACK, build / "assets");
    }
    std::vector<std::string> script() const { return {"bash", (root / "scripts/run.sh").string()}; }
};

const std::string kAllSteps = "install-deps.sh\nbuild.sh cvpc_native standin standin_assets\n";

TEST(RunScript, WithoutADisplayARunEndsByItselfAndSaysWhereItsLogWent) {
    Checkout c;
    const std::set<std::string> before = files_outside_build(c.root);
    // The user's own save folder, relative to the folder the script is started from.
    cvtest::Background run(c.script(),
                           {"DISPLAY", "WAYLAND_DISPLAY", "CV_DATA=mysaves", "SDL_AUDIODRIVER=dummy"},
                           c.user.path());
    ASSERT_TRUE(run.wait_end(600)) << "the headless run did not end\n" << run.out() << run.err();
    EXPECT_EQ(run.status(), 0) << run.err();
    EXPECT_EQ(cvtest::read_text(c.steps), kAllSteps);
    const std::string log = (c.build / "gl.log").string();
    EXPECT_NE(
        run.out().find("run.sh: no display (DISPLAY is not set): 600 frames headless, the GL calls go to " +
                       log + "\n"),
        std::string::npos)
        << run.out();
    EXPECT_NE(run.out().find("run ended normally after 600 frames"), std::string::npos) << run.out();
    EXPECT_GT(fs::file_size(log), 0u);
    EXPECT_TRUE(fs::exists(fs::path(c.user.path()) / "mysaves/files/profile.sav"))
        << "the user's save folder";
    EXPECT_FALSE(fs::exists(c.build / "userdata"));
    EXPECT_EQ(run.out().find("[java]"), std::string::npos) << "the Java call trace is off";
    EXPECT_LE(lines_of(run.err()), 10) << run.err();
    EXPECT_EQ(files_outside_build(c.root), before) << "the run wrote into the checkout";
}

// The last frame of a draw log being written (0 before the first), and whether the main menu
// as the pack draws it, every button's label, was in one of the frames just before it.
int last_frame(const std::vector<drawlogtest::Drawn>& log) { return log.empty() ? 0 : log.back().frame; }
bool shows_main_menu(const std::vector<drawlogtest::Drawn>& log) {
    std::vector<std::string> labels;
    for (const standin_menu::Page& p : standin_menu::pages())
        if (p.layout == standin_assets::narrow(MenuNames::kMainMenuLayout))
            for (const standin_menu::Button& b : p.buttons) labels.push_back(b.label);
    for (int frame = last_frame(log) - 1; frame > 0 && frame >= last_frame(log) - 5; frame--) {
        const std::vector<drawlogtest::Drawn> drawn = drawlogtest::of_frame(log, frame);
        bool all = !labels.empty();
        for (const std::string& l : labels) all = all && drawlogtest::shows(drawn, l);
        if (all) return true;
    }
    return false;
}

TEST(RunScript, WithADisplayTheMenuPlaysUntilTheWindowIsClosed) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
    Checkout c;
    const std::set<std::string> before = files_outside_build(c.root);
    // A player's click on the notice that waits for one, out of the menu's buttons; the draw log
    // is the user's, relative to the folder the script is started from.
    cvtest::Background run(
        c.script(),
        {"DISPLAY=" + xvfb.display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "CV_DRAW_LOG=draw.log",
         "CV_CLICKS=420:100:100,900:100:100", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + c.dir.file("home")},
        c.user.path());
    const std::string draw_log = c.user.file("draw.log");
    ASSERT_TRUE(run.wait_for([&] { return shows_main_menu(drawlogtest::read_log(draw_log)); }, 300))
        << "the menu was not shown\n"
        << run.out() << run.err();
    // The run goes on at the menu: frames keep coming until the window is closed.
    const int shown = last_frame(drawlogtest::read_log(draw_log));
    ASSERT_TRUE(run.wait_for([&] { return last_frame(drawlogtest::read_log(draw_log)) > shown + 120; }, 120))
        << run.err();
    ASSERT_TRUE(run.wait_for([&] { return cvtest::x11_close_windows_of(xvfb.display(), run.pid()) > 0; }, 30))
        << "no window of the run to close";
    ASSERT_TRUE(run.wait_end(60)) << "the run went on after its window was closed";
    EXPECT_EQ(run.status(), 0) << run.err();
    EXPECT_NE(run.out().find("run ended normally after "), std::string::npos) << run.out();
    EXPECT_EQ(cvtest::read_text(c.steps), kAllSteps);
    EXPECT_TRUE(fs::exists(c.dir.file("home/cvpc_native/saves/files/profile.sav")))
        << "the saves go to the user's data folder";
    EXPECT_FALSE(fs::exists(c.build / "userdata"));
    EXPECT_EQ(run.out().find("[java]"), std::string::npos) << "the Java call trace is off";
    EXPECT_LE(lines_of(run.err()), 10) << run.err();
    EXPECT_EQ(files_outside_build(c.root), before) << "the run wrote into the checkout";
}

// An option runs no frames: the program answers it, and the script says nothing of a headless run.
TEST(RunScript, AnOptionIsAnsweredWithoutTheHeadlessRunsLine) {
    Checkout c;
    for (const char* option : {"--version", "--help", "--no-such-option"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> argv = c.script();
        argv.push_back(option);
        cvtest::Background b(argv, {"DISPLAY", "WAYLAND_DISPLAY"}, c.user.path());
        ASSERT_TRUE(b.wait_end(60));
        EXPECT_EQ(b.status(), std::string(option) == "--no-such-option" ? 2 : 0) << b.err();
        EXPECT_EQ(b.out().find("run.sh:"), std::string::npos) << b.out();
        EXPECT_FALSE(fs::exists(c.build / "gl.log"));
    }
}

// The headless run's line says the frames the program runs, as the program reads CV_FRAMES; of a
// count the program refuses the script says nothing, and the program's refusal is the first line.
TEST(RunScript, TheHeadlessLineSaysTheFramesTheProgramRunsAndNothingOfACountItRefuses) {
    Checkout c;
    const struct {
        const char* frames;
        const char* said;  // null: refused
    } cases[] = {
        {"-3", nullptr}, {"abc", nullptr},    {"2147483648", nullptr}, {"99999999999", nullptr},
        {"", "1 frame"}, {"007", "7 frames"}, {"2", "2 frames"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string("CV_FRAMES=") + k.frames);
        cvtest::Background b(c.script(),
                             {"DISPLAY", "WAYLAND_DISPLAY", std::string("CV_FRAMES=") + k.frames,
                              "CV_DATA=saves", "SDL_AUDIODRIVER=dummy"},
                             c.user.path());
        ASSERT_TRUE(b.wait_end(600)) << b.out() << b.err();
        if (!k.said) {
            EXPECT_EQ(b.status(), 2);
            EXPECT_EQ(b.out(), "");
            EXPECT_EQ(
                b.err().rfind("!! CV_FRAMES: cannot read the entry \"" + std::string(k.frames) + "\"", 0), 0u)
                << b.err();
            continue;
        }
        EXPECT_EQ(b.status(), 0) << b.err();
        EXPECT_EQ(b.out().rfind("run.sh: no display (DISPLAY is not set): " + std::string(k.said) +
                                    " headless, the GL calls go to " + (c.build / "gl.log").string() + "\n",
                                0),
                  0u)
            << b.out();
    }
}

// The menu's first start takes over the saves of the script's former folder, build/userdata, once;
// a direct start, which stores its new game over the first slot, keeps a save folder of its own, so
// the menu's saves stay as they are.
TEST(RunScript, TheMenuTakesOverTheFormerSavesAndADirectStartKeepsAFolderOfItsOwn) {
    Checkout c;
    const std::string home = c.dir.file("home"), saves = home + "/cvpc_native/saves";
    fs::create_directories(c.build / "userdata/files");
    std::ofstream(c.build / "userdata/files/notes.txt") << "old";
    std::ofstream(c.build / "userdata/files/slot0.progress.sav.replaced") << "old game";  // a save file
    auto run = [&](const std::vector<std::string>& more) {
        std::vector<std::string> env = {"DISPLAY",
                                        "WAYLAND_DISPLAY",
                                        "CV_DEVICE",
                                        "CV_DATA",
                                        "CV_FRAMES=3",
                                        "SDL_AUDIODRIVER=dummy",
                                        "XDG_DATA_HOME=" + home};
        env.insert(env.end(), more.begin(), more.end());
        cvtest::Background b(c.script(), env, c.user.path());
        EXPECT_TRUE(b.wait_end(600)) << "the run did not end\n" << b.out() << b.err();
        EXPECT_EQ(b.status(), 0) << b.err();
        return b.err();
    };
    const std::string taken =
        "[SAVE] save folder taken over from=" + (c.build / "userdata").string() + " to=" + saves;
    const std::string first = run({});
    EXPECT_NE(first.find(taken + "\n"), std::string::npos) << first;
    EXPECT_EQ(cvtest::read_text(saves + "/files/notes.txt"), "old");
    EXPECT_EQ(cvtest::read_text(saves + "/files/slot0.progress.sav.replaced"), "old game");
    EXPECT_FALSE(fs::exists(c.build / "userdata"));
    EXPECT_EQ(run({}).find("[SAVE] save folder taken over"), std::string::npos) << "taken over once";

    const std::string direct = run({"CV_DEVICE=zeus"});
    EXPECT_EQ(direct.find("[SAVE] save folder taken over"), std::string::npos) << direct;
    EXPECT_TRUE(fs::exists(home + "/cvpc_native/direct-start/files")) << direct;
    EXPECT_EQ(cvtest::read_text(saves + "/files/notes.txt"), "old");
    EXPECT_FALSE(fs::exists(saves + "/files/slot0.progress.sav"))
        << "the direct start stored into the menu's";
}

}  // namespace
