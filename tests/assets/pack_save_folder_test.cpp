// The save folder on the stand-in pack, as a player meets it: a first start cut short after its
// first profile store by a folder with a few KiB free leaves a profile without a language, and the
// next start still shows the menu in the default language and stores the profile mended; every
// store reaches the disk before its file replaces the old one, and the folder after it; and so does
// the copy of a former save folder taken over from another file system.
//
// What the program asks of the system is witnessed by a library preloaded into the run
// (tests/preload/store_calls.cpp), which logs each fsync and rename with its thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "background.h"
#include "draw_log.h"
#include "file_powers.h"
#include "game/screens/front_end_names.h"
#include "pack_files.h"
#include "small_folder.h"
#include "test_support.h"
#include "tools/standin_menu.h"

namespace {

// A two-frame start on the pack with the default save folder under `data_home` (CV_DATA unset), whose
// former folder is `from`.
std::vector<std::string> take_over_env(const std::string& from, const std::string& data_home,
                                       const std::string& gl_log) {
    return {"CV_STEPS=create,surface,frame",
            "CV_FRAMES=2",
            "CV_QUIET_JAVA=1",
            "CV_ASSETS=" CV_ASSET_PACK,
            "CV_DATA",
            "CV_OLD_DATA=" + from,
            "XDG_DATA_HOME=" + data_home,
            "SDL_AUDIODRIVER=dummy",
            "CV_GLLOG=" + gl_log};
}

namespace fs = std::filesystem;
using namespace drawlogtest;

constexpr int kRunLimitS = 300;

std::vector<std::string> front_end_env(const std::string& data, const cvtest::TempDir& logs, int frames) {
    return {"CV_STEPS=create,surface,frame",
            "CV_FRAMES=" + std::to_string(frames),
            "CV_FRAME_MS=16",
            "CV_QUIET_JAVA=1",
            "CV_ASSETS=" CV_ASSET_PACK,
            "CV_DATA=" + data,
            "SDL_AUDIODRIVER=dummy",
            "CV_DEVICE=cvpc",
            "CV_GLLOG=" + logs.file("gl.log"),
            "CV_DRAW_LOG=" + logs.file("draw.log"),
            "CV_CLICKS=20:400:240"};  // past the splash to the main menu
}

// The labels of the main menu's buttons in the pack's default language.
std::vector<std::string> main_menu_labels() {
    for (const standin_menu::Page& p : standin_menu::pages())
        if (p.layout == standin_assets::narrow(MenuNames::kMainMenuLayout)) {
            std::vector<std::string> out;
            for (const standin_menu::Button& b : p.buttons) out.push_back(b.label);
            return out;
        }
    ADD_FAILURE() << "no main menu";
    return {};
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// A first start on a folder with 8 KiB free stores its profile once (the format number only) and
// its progress once, then every store fails: the profile holds no language. The next start, with
// the room back, reads it with the default language: the main menu shows its labels, no frame
// draws a raw key, one line names the mended profile, and it is stored so.
TEST(PackSaveFolder, AFirstStartCutShortByAFullFolderLeavesAProfileTheNextStartMends) {
    cvtest::TempDir dir, logs;
    packtest::SmallFolder small(dir.file("small"), "512k");
    // The test runs as root, as CI does: a machine where the mount is refused fails here, loudly.
    ASSERT_EQ(small.skip() + small.error(), "");
    const std::string data = dir.file("small/userdata"), profile = data + "/files/profile.sav";
    // The folder as a start leaves it (the content's links placed), without save files: only they
    // take room from here on.
    cvtest::RunResult r = packtest::run_scripted(front_end_env(data, logs, 3), kRunLimitS, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& e : fs::directory_iterator(data + "/files"))
        if (e.path().string().find(".sav") != std::string::npos) fs::remove(e.path());
    small.fill(8192);

    r = packtest::run_scripted(front_end_env(data, logs, 30), kRunLimitS, dir.path());
    ASSERT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.out.find("saves failed: " + profile + " ("), std::string::npos) << r.out;
    ASSERT_TRUE(fs::exists(profile)) << "the first store went in";

    small.empty();
    r = packtest::run_scripted(front_end_env(data, logs, 900), kRunLimitS, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string mended =
        "[SAVE] profile file=" + profile + " lacked what a first start writes; mended: ";
    EXPECT_EQ(count_of(r.err, mended), 1u) << r.err;
    EXPECT_NE(r.err.find(mended + "language=en, "), std::string::npos) << r.err;
    const std::vector<Drawn> drawn = read_log(logs.file("draw.log"));
    ASSERT_FALSE(drawn.empty());
    bool menu = false;
    for (int frame = 1; frame <= 900 && !menu; frame++) {
        const std::vector<Drawn> f = of_frame(drawn, frame);
        bool all = true;
        for (const std::string& label : main_menu_labels()) all = all && shows(f, label);
        menu = all;
    }
    EXPECT_TRUE(menu) << "no frame shows the main menu's labels";
    for (const Drawn& d : drawn)
        if (d.kind == "text") EXPECT_EQ(d.text.find("##"), std::string::npos) << "frame " << d.frame;

    r = packtest::run_scripted(front_end_env(data, logs, 3), kRunLimitS, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("lacked"), std::string::npos) << "the mended profile was stored: " << r.err;
}

// ---- the system calls of the stores ----

struct Call {
    long thread;
    std::string what;  // "fsync" or "rename"
    std::string path, to;
};

std::vector<Call> read_calls(const std::string& log) {
    std::vector<Call> out;
    std::istringstream in(cvtest::read_text(log));
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        Call c;
        s >> c.thread >> c.what >> c.path;
        if (c.what == "rename" || c.what == "exchange") s >> c.to;
        out.push_back(c);
    }
    return out;
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// What is wrong with the stores of a run, by its calls: each store renames its temporary file
// (NAME.saving) over its file, after an fsync of that temporary file on the same thread (since
// that thread's last rename of it), and each rename in the folder, a backup's (NAME.bak.saving to
// NAME.bak) too, is followed on its thread by an fsync of the folder before that thread's next
// store flushes its file. Answers the faults, one a line, and counts the stores.
std::string store_faults(const std::vector<Call>& calls, const std::string& folder, int& stores) {
    std::string faults;
    std::map<long, std::vector<const Call*>> by_thread;
    for (const Call& c : calls) by_thread[c.thread].push_back(&c);
    for (const auto& [thread, list] : by_thread) {
        const Call* unflushed = nullptr;     // a rename whose folder is not flushed yet
        std::map<std::string, bool> synced;  // temporary file -> flushed since its last rename
        for (const Call* c : list) {
            if (c->what == "fsync" && c->path == folder) {
                unflushed = nullptr;
            } else if (c->what == "fsync" && ends_with(c->path, ".saving")) {
                if (unflushed) faults += "no flush of the folder after " + unflushed->to + "\n";
                unflushed = nullptr;
                synced[c->path] = true;
            } else if (c->what == "rename" && c->to.rfind(folder + "/", 0) == 0) {
                unflushed = c;
                if (ends_with(c->to, ".bak")) continue;  // a second name of the file already there
                stores++;
                if (!synced[c->path]) faults += "no flush of " + c->path + " before its rename\n";
                synced[c->path] = false;
            }
        }
        if (unflushed) faults += "no flush of the folder after " + unflushed->to + "\n";
    }
    return faults;
}

// A run's environment made to log its store calls into `calls` by the preloaded library (with the
// sanitizers' check of the libraries' order off: the preloaded one comes before their runtime,
// which would refuse to start).
void log_store_calls(std::vector<std::string>& env, const std::string& calls) {
    env.push_back(std::string("LD_PRELOAD=") + CV_STORE_CALLS_LIB);
    env.push_back("STORE_CALLS_LOG=" + calls);
#ifdef CV_SANITIZE
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
#endif
}

// Every store of a first start (the profile and the progress 11 times each, then the slot files
// of the level it starts into) flushes its temporary file before the rename and the folder after
// it; so does the level's checkpoint store on the game's storing thread.
TEST(PackSaveFolder, EveryStoreFlushesItsFileBeforeTheRenameAndTheFolderAfterIt) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata"), calls = dir.file("calls.log");
    std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame", "CV_FRAMES=10",    "CV_FIXED_STEP_MS=16",   "CV_QUIET_JAVA=1",
        "CV_ASSETS=" CV_ASSET_PACK,      "CV_DATA=" + data, "SDL_AUDIODRIVER=dummy", "CV_NET_LOOPBACK=1",
        "CV_GLLOG=" + dir.file("gl.log")};
    log_store_calls(env, calls);
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, kRunLimitS);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Call> log = read_calls(calls);
    int stores = 0;
    EXPECT_EQ(store_faults(log, fs::canonical(data).string() + "/files", stores), "");
    int profile = 0, slot = 0;
    for (const Call& c : log) {
        profile += c.what == "rename" && ends_with(c.to, "/profile.sav");
        slot += c.what == "rename" && ends_with(c.to, "/slot0.progress.sav");
    }
    EXPECT_EQ(profile, 11) << "a first start's profile stores";
    EXPECT_GE(slot, 1) << "the level's checkpoint store";
    EXPECT_GE(stores, 24);
}

// A former save folder taken over from another file system by a menu start: every file and folder
// of its copy reaches the disk before the copy is swapped into the save folder's place, the folder
// that holds the save folder after the swap, and only then is the former folder moved away to be
// removed. The saves are in the save folder, whole.
TEST(PackSaveFolder, AFormerFolderCopiedAcrossFileSystemsIsOnTheDiskBeforeItReplacesTheSaveFolder) {
    cvtest::TempDir dir;
    packtest::SmallFolder home(dir.file("home"), "64m");
    ASSERT_EQ(home.skip() + home.error(), "");
    const std::string from = dir.file("userdata"), to = dir.file("home/cvpc_native/saves"),
                      calls = dir.file("calls.log");
    std::map<std::string, std::string> saved;  // the former folder's files, by their path in it
    std::vector<std::string> folders = {""};   // and its folders
    // (Copies the game keeps and does not read at a start: the files as they were stay so.)
    for (const char* name : {"files/profile.sav.damaged", "files/slot0.start.sav.replaced",
                             "files/slot0.progress.sav.replaced.1", "var/notes/kept.txt"}) {
        fs::create_directories(fs::path(from + "/" + name).parent_path());
        saved[name] = std::string(1000 + saved.size() * 3000, char('a' + saved.size()));
        std::ofstream(from + "/" + name, std::ios::binary) << saved[name];
    }
    for (const char* folder : {"files", "var", "var/notes"}) folders.push_back(folder);
    std::vector<std::string> env = take_over_env(from, dir.file("home"), dir.file("gl.log"));
    log_store_calls(env, calls);
    cvtest::Background run({CV_PROGRAM_PATH, CV_STANDIN_PATH}, env, dir.path());
    ASSERT_TRUE(run.wait_end(kRunLimitS));
    ASSERT_EQ(run.status(), 0) << run.err();
    EXPECT_NE(run.err().find("[SAVE] save folder taken over from=" + from + " to=" + to + "\n"),
              std::string::npos)
        << run.err();
    for (const auto& [name, bytes] : saved) EXPECT_TRUE(cvtest::read_text(to + "/" + name) == bytes) << name;
    EXPECT_FALSE(fs::exists(from));

    const std::vector<Call> log = read_calls(calls);
    const auto swap = std::find_if(log.begin(), log.end(), [&](const Call& c) {
        return c.what == "exchange" && c.to == to && c.path.rfind(to + ".taking-over.", 0) == 0;
    });
    ASSERT_NE(swap, log.end()) << "no swap of a copy into " << to << ":\n" << cvtest::read_text(calls);
    const std::string copy = swap->path;
    auto synced = [&](auto begin, auto end, const std::string& path) {
        return std::any_of(begin, end, [&](const Call& c) { return c.what == "fsync" && c.path == path; });
    };
    for (const auto& [name, bytes] : saved)
        EXPECT_TRUE(synced(log.begin(), swap, copy + "/" + name))
            << name << " was not flushed before the swap";
    // Each folder after the files below it, so that their names are on the disk too.
    for (const std::string& folder : folders) {
        const std::string path = copy + (folder.empty() ? "" : "/" + folder);
        auto after = log.begin();
        for (auto c = log.begin(); c != swap; ++c)
            if (c->what == "fsync" && c->path.rfind(path + "/", 0) == 0) after = c;
        EXPECT_TRUE(synced(after, swap, path))
            << (folder.empty() ? std::string("the copy") : "the copy's folder " + folder)
            << " was not flushed after its files and before the swap";
    }
    const auto away = std::find_if(swap, log.end(), [&](const Call& c) {
        return c.what == "rename" && c.path == from && c.to.rfind(from + ".taken-over.", 0) == 0;
    });
    ASSERT_NE(away, log.end()) << "the former folder was not moved away after the swap";
    EXPECT_TRUE(synced(swap, away, fs::path(to).parent_path().string()))
        << "the folder of the save folder was not flushed between the swap and the former folder's removal";
}

// ---- a take-over that cannot be made ----

// A start of the program on the pack by a user (its child keeps to the files' permissions), with
// the environment `env`.
cvtest::RunResult start_as_a_user(const std::vector<std::string>& env) {
    return cvtest::run_in_child(
        [&] {
            if (!cvtest::drop_file_powers()) _exit(125);
            for (const std::string& e : env) putenv(strdup(e.c_str()));
            execl(CV_PROGRAM_PATH, CV_PROGRAM_PATH, CV_STANDIN_PATH, static_cast<char*>(nullptr));
            _exit(127);
        },
        kRunLimitS);
}

// The regular files below the folder (links not followed), by their path in it, with their bytes;
// the lock left out.
std::map<std::string, std::string> files_below(const std::string& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && !it->is_symlink() && it->path().filename() != "cvpc_native.lock")
            out[fs::relative(it->path(), dir).string()] = cvtest::read_text(it->path().string());
    return out;
}

// A former save folder that a start cannot take over, across file systems a file of root's that
// the user cannot read, the folder itself or its files folder so, or a named pipe in it, on one
// file system a disk without room for the take-over's mark: the start ends (status 2) before the
// game begins, with one line that names what stands in the way and what to do, and stores nothing
// in the new save folder, so that the start after it says the same; the first start after the
// mend takes the former saves over, whole.
TEST(PackSaveFolder, AFormerFolderThatCannotBeTakenOverEndsTheStartUntilItIsMended) {
    const struct {
        const char* name;
        bool one_disk;  // both folders on one small file system, filled; else the new one on its own
        std::function<void(const std::string&from)> spoil, mend;
        std::string why;  // the line after "... its former save folder FROM "; FROM, TO for the paths
    } cases[] = {
        {"a file of root's the user cannot read", false,
         [](const std::string& f) { chmod((f + "/files/slot0.start.sav.replaced").c_str(), 0); },
         [](const std::string& f) { chmod((f + "/files/slot0.start.sav.replaced").c_str(), 0600); },
         "cannot be taken over: FROM/files/slot0.start.sav.replaced cannot be read (Permission denied); it "
         "is "
         "left as it is, and a start takes it over once that entry can be read or is moved out of the folder "
         "(CV_DATA=FROM plays it meanwhile)"},
        // A folder that cannot be read may hold saves: the start never passes it over.
        {"the former folder of root's that the user cannot read", false,
         [](const std::string& f) { chmod(f.c_str(), 0); },
         [](const std::string& f) { chmod(f.c_str(), 0700); },
         "cannot be taken over: FROM cannot be read (Permission denied); it is left as it is, and a start "
         "takes it over once it can be read and entered"},
        {"its files folder of root's that the user cannot read", false,
         [](const std::string& f) { chmod((f + "/files").c_str(), 0); },
         [](const std::string& f) { chmod((f + "/files").c_str(), 0700); },
         "cannot be taken over: FROM/files cannot be read (Permission denied); it is left as it is, and a "
         "start takes it over once that folder can be read and entered"},
        {"a named pipe", false, [](const std::string& f) { mkfifo((f + "/var/pipe").c_str(), 0600); },
         [](const std::string& f) { fs::remove(f + "/var/pipe"); },
         "cannot be taken over: FROM/var/pipe is no file, folder or link; it is left as it is, and a start "
         "takes it over once that entry is moved out of the folder (CV_DATA=FROM plays it meanwhile)"},
        {"a disk without room for the take-over's mark", true, [](const std::string&) {},
         [](const std::string&) {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cvtest::TempDir dir;
        packtest::SmallFolder disk(dir.file(c.one_disk ? "disk" : "home"), c.one_disk ? "1m" : "64m");
        ASSERT_EQ(disk.skip() + disk.error(), "");
        const std::string root = c.one_disk ? dir.file("disk") : dir.path();
        const std::string from = root + "/userdata",
                          to = (c.one_disk ? root + "/home" : dir.file("home")) + "/cvpc_native/saves";
        // Copies the game keeps and does not read at a start: the files as they were stay so.
        for (const char* name : {"files/profile.sav.damaged", "files/slot0.start.sav.replaced",
                                 "files/slot0.progress.sav.replaced.1", "var/notes/kept.txt"}) {
            fs::create_directories(fs::path(from + "/" + name).parent_path());
            std::ofstream(from + "/" + name, std::ios::binary) << std::string(3000, name[6]);
        }
        const std::map<std::string, std::string> saved = files_below(from);
        c.spoil(from);
        if (c.one_disk) disk.fill();
        const std::vector<std::string> env =
            take_over_env(from, fs::path(to).parent_path().parent_path().string(), dir.file("gl.log"));
        std::string line =
            c.one_disk
                ? "!! save folder (CV_DATA) TO: the disk is full (No space left on device): its former save "
                  "folder FROM cannot be moved there (the take-over's mark TO/cvpc_native.taking-over cannot "
                  "be written) and is left as it is; a start with room for it takes it over, and "
                  "CV_DATA=FROM plays it meanwhile"
                : "!! save folder (CV_DATA) TO: its former save folder FROM " + c.why;
        line = cvtest::with_marks(line, {{"FROM", from}, {"TO", to}});
        for (int start = 0; start < 2; start++) {
            const cvtest::RunResult r = start_as_a_user(env);
            EXPECT_EQ(r.status, 2) << "start " << start << ": " << r.err;
            EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << "start " << start << ": " << r.err;
            EXPECT_EQ(count_of(r.err, "!! "), 1u) << r.err;
            EXPECT_EQ(r.out.find(">> Java_"), std::string::npos) << "the game was started: " << r.out;
            EXPECT_EQ(files_below(to), (std::map<std::string, std::string>{})) << "stored in the new folder";
        }
        c.mend(from);
        if (c.one_disk) disk.empty();
        EXPECT_EQ(files_below(from), saved) << "the former folder changed";
        const cvtest::RunResult r = start_as_a_user(env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("[SAVE] save folder taken over from=" + from + " to=" + to + "\n"),
                  std::string::npos)
            << r.err;
        for (const auto& [name, bytes] : saved)
            EXPECT_TRUE(cvtest::read_text(to + "/" + name) == bytes) << name;
        EXPECT_FALSE(fs::exists(from));
    }
}

// A former save folder the user may not write (root's, as a run as root leaves it, its folders
// read-only to everyone else), here on another file system than the new one: the first start
// takes it over by a copy, says so in one line and leaves it as it is; the game starts on the
// copy, whose folders are the user's to write (its first profile is stored there), and later
// starts say nothing more of it.
TEST(PackSaveFolder, AFormerFolderTheUserMayNotWriteIsCopiedAndTheGameStartsOnIt) {
    cvtest::TempDir dir;
    packtest::SmallFolder disk(dir.file("home"), "64m");
    ASSERT_EQ(disk.skip() + disk.error(), "");
    const std::string from = dir.file("userdata"), to = dir.file("home") + "/cvpc_native/saves";
    for (const char* name :
         {"files/slot0.start.sav.replaced", "files/slot0.progress.sav.replaced.1", "var/notes/kept.txt"}) {
        fs::create_directories(fs::path(from + "/" + name).parent_path());
        std::ofstream(from + "/" + name, std::ios::binary) << std::string(3000, name[6]);
    }
    const std::map<std::string, std::string> saved = files_below(from);
    for (const char* folder : {"/var/notes", "/var", "/files", ""}) chmod((from + folder).c_str(), 0555);
    const std::vector<std::string> env = take_over_env(from, dir.file("home"), dir.file("gl.log"));
    const std::string line =
        "[SAVE] save folder taken over by a copy, the former one left as it is: from=" + from + " to=" + to +
        " reason=it cannot be written (Permission denied)\n";
    for (int start = 0; start < 2; start++) {
        const cvtest::RunResult r = start_as_a_user(env);
        ASSERT_EQ(r.status, 0) << "start " << start << ": " << r.err;
        EXPECT_EQ(count_of(r.err, "!! "), 0u) << r.err;
        EXPECT_EQ(count_of(r.err, line), start == 0 ? 1u : 0u) << "start " << start << ": " << r.err;
        EXPECT_EQ(count_of(r.err, "[SAVE] former save folder"), 0u) << r.err;
        EXPECT_EQ(files_below(from), saved) << "the former folder changed";
        for (const auto& [name, bytes] : saved)
            EXPECT_TRUE(cvtest::read_text(to + "/" + name) == bytes) << name;
        EXPECT_TRUE(fs::exists(to + "/files/profile.sav")) << "the game stored no profile in the copy";
    }
}

}  // namespace
