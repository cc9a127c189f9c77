// The game's folders wherever and however the user names them: a save folder, data home, home,
// start folder or pack folder whose path holds any printable character, a space, letters beyond
// ASCII, bytes that are no UTF-8 or a thousand characters starts the game, which stores its saves
// there and nowhere else; and on every road (a direct start into the level, a checkpoint stored,
// a take-over of the folder by the default one, the menu and a continue at the checkpoint). The
// game never sees these names: it has its own for its data folder and runs in it, so the
// platform's key/value file is read from the save folder, never from the folder the program is
// started in, and a line says what it changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device_names.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "test_support.h"
#include "tools/standin_level.h"
#include "zone_entry.h"

namespace {

namespace fs = std::filesystem;
namespace sl = standin_level;

constexpr int kRunLimitS = 300;
// Starts run at once, so that a table of them takes a few seconds.
constexpr size_t kAtOnce = 4;

// A name of a thousand characters and more: five folders of 200.
std::string long_name() {
    std::string out;
    for (int i = 0; i < 5; i++) out += (i ? "/" : "") + std::string(200, char('a' + i));
    return out;
}

// The characters of the family, each between two letters of a folder's name: every printable
// character ('/' makes two folders), letters beyond ASCII, bytes that are no UTF-8 text.
struct Named {
    std::string label, part;
};
std::vector<Named> every_character() {
    std::vector<Named> out;
    for (char c = 0x20; c < 0x7F; c++) out.push_back({"'" + std::string(1, c) + "'", std::string(1, c)});
    out.push_back({"letters beyond ASCII", "d\u00e9j\u00e0 \u6f22\u5b57"});
    out.push_back({"bytes that are no UTF-8", "\xff\xfe\xc0\xaf"});
    out.push_back({"a thousand characters", long_name()});
    return out;
}
// A few of them for the locations and roads: the list separators the game splits texts at, letters
// beyond ASCII and the long path.
std::vector<Named> a_few_characters() {
    return {{"','", ","},
            {"';'", ";"},
            {"letters beyond ASCII", "d\u00e9j\u00e0 \u6f22\u5b57"},
            {"a thousand characters", long_name()}};
}

// A folder `x<part>y` made under `dir`.
std::string odd_folder(const cvtest::TempDir& dir, const std::string& part) {
    const std::string path = dir.path() + "/x" + part + "y";
    fs::create_directories(path);
    return path;
}

// Where a start takes its save folder from, and where that folder is then.
enum class Location { SaveFolder, DataHome, Home, StartFolder, PackFolder };
struct Start {
    std::vector<std::string> env;
    std::string cwd, data;  // the folder the run starts in, and its save folder
};

// What a run that was killed while it stored the profile leaves in the save folder: the store's
// temporary file, cut short. The next start sets it aside with a line.
const std::string kLeftStore = "/files/profile.sav.saving";
void leave_a_cut_store(const std::string& data) {
    fs::create_directories(data + "/files");
    std::ofstream(data + kLeftStore) << "cut short";
}

// `odd` is the folder with the character; `plain` a folder of plain letters of the test's own,
// where the start is made when it is not the location.
Start where(Location at, const std::string& odd, const std::string& plain) {
    const std::string start = plain + "/start", saves = plain + "/saves";
    fs::create_directories(start);
    // The first level is set up by a loader thread while the frames go on: the frames leave a slow
    // build the time to get there (a headless frame is quick).
    std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame", "CV_FRAMES=600",         "CV_QUIET_JAVA=1",
        "CV_ASSETS=" CV_ASSET_PACK,      "SDL_AUDIODRIVER=dummy", "CV_OLD_DATA"};
    switch (at) {
        case Location::SaveFolder:
            env.push_back("CV_DATA=" + odd + "/saves");
            return {env, start, odd + "/saves"};
        case Location::DataHome:
            env.insert(env.end(), {"CV_DATA", "XDG_DATA_HOME=" + odd});
            return {env, start, odd + "/cvpc_native/saves"};
        case Location::Home:
            env.insert(env.end(), {"CV_DATA", "XDG_DATA_HOME", "HOME=" + odd});
            return {env, start, odd + "/.local/share/cvpc_native/saves"};
        case Location::StartFolder:
            env.insert(env.end(), {"CV_DATA", "XDG_DATA_HOME", "HOME"});
            return {env, odd, odd + "/userdata"};
        case Location::PackFolder:
            fs::copy(CV_ASSET_PACK, odd + "/pack", fs::copy_options::recursive);
            env.insert(env.end(), {"CV_ASSETS=" + odd + "/pack", "CV_DATA=" + saves});
            return {env, start, saves};
    }
    return {};
}
// A start from `at`, on a save folder that holds a store cut short by a kill.
Start start_in(Location at, const std::string& odd, const std::string& plain) {
    Start s = where(at, odd, plain);
    leave_a_cut_store(s.data);
    return s;
}

// The names in a folder, for what a run left there.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

// What a direct start must leave: a clean end, the profile and the level's progress stored in its
// save folder, the content linked from the pack it was given, the cut store set aside and named,
// and nothing in the folder it started in but what a start there keeps (its save folder, when it
// has no other).
void check_direct_start(const cvtest::RunResult& r, const Start& s, const std::string& pack) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[FONT] font path"), std::string::npos) << r.err;
    for (const char* file : {"/files/profile.sav", "/files/slot0.progress.sav"})
        EXPECT_TRUE(fs::is_regular_file(s.data + file)) << s.data + file << "\n" << r.err;
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(s.data + "/content", pack, ec)) << s.data << "/content";
    const std::string cut = s.data + kLeftStore;
    EXPECT_NE(
        r.err.find("[SAVE] unfinished store found: file=" + cut + "; kept=" + cut +
                   ".damaged (not a whole save file); " + s.data + "/files/profile.sav stays as it is\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(cvtest::read_text(cut + ".damaged"), "cut short");
    const std::vector<std::string> left = names_in(s.cwd);
    if (s.data == s.cwd + "/userdata")
        EXPECT_EQ(left, std::vector<std::string>{"userdata"});
    else
        EXPECT_TRUE(left.empty()) << left.front();
}

struct Case {
    std::string label;
    Start start;
    std::string pack;
};

// The starts of `cases`, kAtOnce at a time; each checked as a direct start.
void run_direct_starts(const std::vector<Case>& cases) {
    for (size_t from = 0; from < cases.size(); from += kAtOnce) {
        std::vector<std::unique_ptr<cvtest::Started>> runs;
        for (size_t i = from; i < cases.size() && i < from + kAtOnce; i++) {
            std::vector<std::string> env = cases[i].start.env;
            env.insert(env.begin(), "CV_FIXED_STEP_MS=" + std::to_string(packtest::kScriptedStepMs));
            runs.push_back(std::make_unique<cvtest::Started>(std::vector<std::string>{CV_STANDIN_PATH}, env,
                                                             kRunLimitS, cases[i].start.cwd));
        }
        for (size_t i = from; i < cases.size() && i < from + kAtOnce; i++) {
            SCOPED_TRACE(cases[i].label);
            check_direct_start(runs[i - from]->wait(), cases[i].start, cases[i].pack);
        }
    }
}

}  // namespace

// Every character in the save folder's path (CV_DATA): the game starts, stores its saves there and
// plays the level.
TEST(PackGameFolders, ASaveFolderNamedWithAnyCharacterStartsTheGame) {
    cvtest::TempDir dir;
    std::vector<Case> cases;
    for (const Named& c : every_character()) {
        const std::string n = std::to_string(cases.size());
        const std::string odd = odd_folder(dir, n + c.part);
        cases.push_back({c.label, start_in(Location::SaveFolder, odd, dir.file("plain" + n)), CV_ASSET_PACK});
    }
    run_direct_starts(cases);
}

// The same characters in the other places a save folder or the pack comes from: the data home and
// the home of the default save folder, the folder started in when there is no home, the pack's
// folder.
TEST(PackGameFolders, TheDataHomeTheHomeTheStartFolderAndThePackFolderMayHoldThemToo) {
    const struct {
        const char* what;
        Location at;
    } locations[] = {{"the data home", Location::DataHome},
                     {"the home", Location::Home},
                     {"the start folder", Location::StartFolder},
                     {"the pack's folder", Location::PackFolder}};
    std::vector<std::unique_ptr<cvtest::TempDir>> dirs;
    std::vector<Case> cases;
    for (const auto& l : locations)
        for (const Named& c : a_few_characters()) {
            dirs.push_back(std::make_unique<cvtest::TempDir>());
            const std::string odd = odd_folder(*dirs.back(), c.part);
            const Start s = start_in(l.at, odd, dirs.back()->file("plain"));
            cases.push_back({std::string(l.what) + ", " + c.label, s,
                             l.at == Location::PackFolder ? odd + "/pack" : CV_ASSET_PACK});
        }
    run_direct_starts(cases);
}

// ---- the roads of a game ----

namespace {

using levelplay::Driver;
using levelplay::Env;

// A direct start plays the level, the player reaches the checkpoint (the game is stored there),
// and the program ends.
void play_to_the_checkpoint(Driver& d) {
    if (!d.into_play()) return (void)std::printf("[stopped] no play\n");
    zoneentry::reach_checkpoint(d, d.world());
    d.steps(60);
    std::printf("[checkpoint] %s\n", levelroad::checkpoint_of(d.world()).c_str());
    levelroad::exit_program();
}

// A start on the front-end device: the main menu, play on slot 0, and the level the slot continues.
void continue_from_the_menu(Driver& d) {
    levelroad::Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    std::printf("[slot] page %d\n", m.open_slot0());
    if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
    std::printf("[level] %s\n", levelroad::checkpoint_of(d.world()).c_str());
    levelroad::exit_program();
}

}  // namespace

// A save folder with the character stores the checkpoint; the default save folder, in a data home
// with it too, takes that folder over at the next start, whose menu continues the level at the
// checkpoint.
TEST(PackGameFolders, EveryRoadOfAGameTakesTheCharacters) {
    for (const Named& c : a_few_characters()) {
        SCOPED_TRACE(c.label);
        cvtest::TempDir dir;
        const std::string odd = odd_folder(dir, c.part), former = odd + "/former";
        const std::string home = odd + "/home", taken = home + "/cvpc_native/saves";

        const cvtest::RunResult first =
            levelplay::play_driven(former, play_to_the_checkpoint, {{"CV_FIXED_STEP_MS", "16"}});
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(first.err.find("!! "), std::string::npos) << first.err;
        ASSERT_NE(first.out.find("[checkpoint] " + sl::CHECKPOINT + "\n"), std::string::npos) << first.out;
        ASSERT_TRUE(fs::is_regular_file(former + "/files/slot0.progress.sav"));

        const Env later = {{"CV_DATA", levelplay::UNSET},
                           {"CV_OLD_DATA", former},
                           {"XDG_DATA_HOME", home},
                           {"CV_DEVICE", kFrontEndDevice}};
        const cvtest::RunResult second =
            levelplay::play_driven(dir.file("logs"), continue_from_the_menu, later);
        ASSERT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.err.find("!! "), std::string::npos) << second.err;
        EXPECT_NE(second.err.find("[SAVE] save folder taken over from=" + former + " to=" + taken + "\n"),
                  std::string::npos)
            << second.err;
        EXPECT_FALSE(fs::exists(former));
        EXPECT_NE(second.out.find("[slot] page " + std::to_string(levelroad::PAGE_CONTINUE) + "\n"),
                  std::string::npos)
            << second.out;
        EXPECT_NE(second.out.find("[level] " + sl::CHECKPOINT + "\n"), std::string::npos) << second.out;
        EXPECT_TRUE(fs::is_regular_file(taken + "/files/slot0.progress.sav"));
    }
}

// ---- the platform's key/value file ----

// The platform's key/value file sets the device the game takes itself to be (the front-end device
// opens on the menu instead of the level). One in the folder the program is started in is never
// read; the save folder's is, under either of its names, and a line names it with what it changed.
TEST(PackGameFolders, ThePlatformFileIsReadFromTheSaveFolderOnlyAndNamed) {
    const std::string front_end = std::string("[all]\ndevice.name=") + kFrontEndDevice + "\n";
    const struct {
        const char* what;
        std::vector<std::string> files;  // relative to the test's folder: start/..., saves/...
        std::string read;                // the file a line names, or none
    } cases[] = {
        {"the start folder's var/platform.cfg", {"start/var/platform.cfg"}, ""},
        {"the start folder's platform.cfg", {"start/platform.cfg"}, ""},
        {"the save folder's var/platform.cfg", {"saves/var/platform.cfg"}, "saves/var/platform.cfg"},
        {"the save folder's platform.cfg", {"saves/platform.cfg"}, "saves/platform.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cvtest::TempDir dir;
        for (const std::string& f : c.files) {
            fs::create_directories(fs::path(dir.file(f)).parent_path());
            std::ofstream(dir.file(f)) << front_end;
        }
        fs::create_directories(dir.file("start"));
        const cvtest::RunResult r = packtest::run_scripted(
            {"CV_STEPS=create,surface,frame", "CV_FRAMES=600", "CV_QUIET_JAVA=1", "CV_ASSETS=" CV_ASSET_PACK,
             "CV_DATA=" + dir.file("saves"), "SDL_AUDIODRIVER=dummy", "CV_ASSET_TRACE=1"},
            kRunLimitS, dir.file("start"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find(dir.file("start") + "/"), std::string::npos) << "nothing of it looked at\n"
                                                                          << r.err;
        const bool read = !c.read.empty();
        const std::string line = "[PLATFORM] properties read from " + dir.file(c.read) +
                                 ": device.name=" + kFrontEndDevice + " (was " + kDefaultDevice + ")\n";
        EXPECT_EQ(r.err.find(line) != std::string::npos, read) << r.err;
        EXPECT_EQ(r.err.find("[PLATFORM]") != std::string::npos, read) << r.err;
        EXPECT_EQ(fs::exists(dir.file("saves/files/slot0.progress.sav")), !read)
            << (read ? "the front-end device opens on the menu" : "the default device plays the level");
    }
}
