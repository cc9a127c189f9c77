// The save folder's take-over from a former default: moved once when it holds saves and the new
// folder holds none, left as it is (and said) when both hold saves, never over the new one's.
#include "save_home.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "save_folder_lock.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// A folder as a start leaves it before any store: its "var", its content link, the links of
// "files" and its lock, but no file of the game's.
void fresh(const std::string& dir) {
    fs::create_directories(dir + "/var");
    fs::create_directories(dir + "/files");
    fs::create_directory_symlink("/no/such/pack", dir + "/content");
    fs::create_symlink("../content/data", dir + "/files/data");
    put(dir + "/" + kSaveFolderLock, "");
}

void saves(const std::string& dir, const std::string& which) {
    fresh(dir);
    put(dir + "/files/slot0.progress.sav", which);
}

// Every regular file below the folder (links not followed), by its path in it, with its text.
std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec))) {
        if (fs::is_regular_file(fs::symlink_status(dir, ec))) out["."] = cvtest::read_text(dir);
        if (fs::is_symlink(fs::symlink_status(dir, ec))) out["."] = "-> " + fs::read_symlink(dir).string();
        return out;
    }
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (fs::is_regular_file(e.symlink_status()))
            out[fs::relative(e.path(), dir).string()] = cvtest::read_text(e.path().string());
    return out;
}

using Files = std::map<std::string, std::string>;

TEST(SaveHome, AFormerSaveFolderIsTakenOverOnceAndNeverOverANewerOne) {
    cvtest::TempDir dir;
    // A second file system for the move that must copy (tmpfs, where there is one).
    char shm_template[] = "/dev/shm/cv-save-home-XXXXXX";
    const char* shm = mkdtemp(shm_template);
    const std::string other = shm ? shm : dir.file("same-fs");
    const std::string lock = kSaveFolderLock;
    struct Case {
        const char* name;
        std::function<void(const std::string& from, const std::string& to)> make;
        bool across;       // the new folder on the other file system
        const char* line;  // FROM and TO stand for the two paths; "" for none
        Files from_after, to_after;
    };
    const Case cases[] = {
        {"neither", [](const std::string&, const std::string&) {}, false, "", {}, {}},
        {"old only",
         [](const std::string& f, const std::string&) { saves(f, "old"); },
         false,
         "[SAVE] save folder taken over from=FROM to=TO",
         {},
         {{lock, ""}, {"files/slot0.progress.sav", "old"}}},
        {"old, and the new one as a start made it",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             fresh(t);
         },
         false,
         "[SAVE] save folder taken over from=FROM to=TO",
         {},
         {{lock, ""}, {"files/slot0.progress.sav", "old"}}},
        {"old only, on another file system",
         [](const std::string& f, const std::string&) { saves(f, "old"); },
         true,
         "[SAVE] save folder taken over from=FROM to=TO",
         {},
         {{lock, ""}, {"files/slot0.progress.sav", "old"}}},
        {"new only",
         [](const std::string&, const std::string& t) { saves(t, "new"); },
         false,
         "",
         {},
         {{lock, ""}, {"files/slot0.progress.sav", "new"}}},
        {"both",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             saves(t, "new");
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already "
         "(CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}, {"files/slot0.progress.sav", "new"}}},
        {"old without saves",
         [](const std::string& f, const std::string&) { fresh(f); },
         false,
         "",
         {{lock, ""}},
         {}},
        {"old is a file",
         [](const std::string& f, const std::string&) { put(f, "mine"); },
         false,
         "",
         {{".", "mine"}},
         {}},
        {"old is a link to saves",
         [&](const std::string& f, const std::string&) {
             saves(dir.file("elsewhere"), "linked");
             fs::create_directory_symlink(dir.file("elsewhere"), f);
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=it is a symbolic link "
         "(CV_DATA=FROM "
         "plays the saves it leads to)",
         {{".", "-> " + dir.file("elsewhere")}},
         {}},
        {"the new one is a file",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             put(t, "mine");
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder is no folder",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{".", "mine"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = dir.file("case" + std::to_string(n++));
        const std::string from = base + "/userdata",
                          to = (c.across ? other + "/" + std::to_string(n) : base + "/home") +
                               "/cvpc_native/saves";
        fs::create_directories(base);
        c.make(from, to);
        std::string want = c.line;
        for (const auto& [mark, path] : {std::pair{"FROM", from}, std::pair{"TO", to}})
            for (size_t at; (at = want.find(mark)) != std::string::npos;)
                want.replace(at, std::string(mark).size(), path);
        EXPECT_EQ(take_over_save_folder(from, to), want);
        EXPECT_EQ(files_of(from), c.from_after);
        EXPECT_EQ(files_of(to), c.to_after);
        // Once: a second start finds nothing more to take over.
        if (!c.to_after.empty() && c.from_after.empty()) EXPECT_EQ(take_over_save_folder(from, to), "");
    }
    if (shm) fs::remove_all(shm);
}

// A folder that a running program holds is not moved, nor one moved under it.
TEST(SaveHome, AFolderInUseIsLeftAlone) {
    cvtest::TempDir dir;
    const std::string from = dir.file("userdata"), to = dir.file("saves");
    saves(from, "old");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open((from + "/" + kSaveFolderLock).c_str(), O_RDWR);
        flock l{};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLK, &l) != 0) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(take_over_save_folder(from, to), "");
    EXPECT_EQ(files_of(from), (Files{{kSaveFolderLock, ""}, {"files/slot0.progress.sav", "old"}}));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
