// The save folder's take-over from a former default: moved once when it holds the game's saves and
// the new folder holds none, left as it is (and said) when both hold saves, never over the new
// one's; one step under both folders' locks, whole after a cut at any of its steps and raced by
// other starts and by a run on the former folder, on one file system and across two.
#include "save_home.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_powers.h"
#include "folder_checks.h"
#include "save_folder_lock.h"
#include "test_support.h"

namespace {

// Detaches the file system a test mounted at `at` when the test's scope ends (none when empty).
struct Unmount {
    std::string at;
    ~Unmount() {
        if (!at.empty()) umount2(at.c_str(), MNT_DETACH);
    }
};

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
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

using Files = std::map<std::string, std::string>;

// Every regular file below the folder (links not followed), by its path in it, with its text; the
// folder itself when it is a file ("."), or a link ("-> TEXT").
Files files_of(const std::string& dir) {
    Files out;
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

// What a folder holds as saves: its files, folders and links (with their texts), without the lock.
Files saves_of(const std::string& dir) {
    Files out;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (rel == kSaveFolderLock) continue;
        if (fs::is_regular_file(e.symlink_status())) out[rel] = cvtest::read_text(e.path().string());
        if (fs::is_symlink(e.symlink_status())) out[rel] = "-> " + fs::read_symlink(e.path()).string();
        if (fs::is_directory(e.symlink_status())) out[rel] = "(folder)";
    }
    return out;
}

// The entries beside `dir` in its parent folder: what a take-over of its own left behind.
std::vector<std::string> beside(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(dir).parent_path(), ec))
        if (e.path().filename() != fs::path(dir).filename()) out.push_back(e.path().filename().string());
    return out;
}

std::string with_paths(const std::string& text, const std::string& from, const std::string& to) {
    return cvtest::with_marks(text, {{"FROM", from}, {"TO", to}});
}

// A folder on a file system other than the one of /tmp: a tmpfs of its own where the test may
// mount one, else /dev/shm when it is another file system, else none (the take-over's test hook
// then makes the move answer as across two).
class OtherFileSystem {
public:
    explicit OtherFileSystem(const std::string& at) {
        fs::create_directories(at);
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=256m") == 0) {
            mounted_ = dir_ = at;
            how_ = "a tmpfs of its own";
            return;
        }
        struct stat a, b;
        char shm[] = "/dev/shm/cv-save-home-XXXXXX";
        if (stat("/tmp", &a) == 0 && stat("/dev/shm", &b) == 0 && a.st_dev != b.st_dev && mkdtemp(shm)) {
            shm_ = dir_ = shm;
            how_ = "/dev/shm";
            return;
        }
        how_ = "the test hook (no second file system)";
    }
    ~OtherFileSystem() {
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
        if (!shm_.empty()) fs::remove_all(shm_);
    }
    OtherFileSystem(const OtherFileSystem&) = delete;
    OtherFileSystem& operator=(const OtherFileSystem&) = delete;
    // The folder there, or "" when the hook stands in for it.
    const std::string& dir() const { return dir_; }
    const std::string& how() const { return how_; }

private:
    std::string mounted_, shm_, dir_, how_;
};

// The take-over's faults for a child: set there, gone with it. `as_a_user` makes the child keep
// to the files' permissions as a user's start does (a test run as root passes over them).
struct Faults {
    int stop_at = -1;
    bool across = false, no_exchange = false, damage_copy = false, as_a_user = false;
    bool no_locks = false;  // the file system keeps no locks
    void set() const {
        g_locks_unsupported = no_locks;
        g_take_over_faults.stop_at = stop_at;
        g_take_over_faults.across = across;
        g_take_over_faults.no_exchange = no_exchange;
        g_take_over_faults.damage_copy = damage_copy;
        if (as_a_user && !cvtest::drop_file_powers()) {
            std::fputs("the child cannot drop its powers over files", stdout);
            std::fflush(stdout);
            _exit(3);
        }
    }
};

// A start's take-over in a child of its own (locks are a process's): its line on standard output.
// Descriptors the take-over left open in the former folder (with its lock, a run on it would be
// refused while this one plays) follow its line, one "(still open: PATH)" each.
cvtest::RunResult take_over_in_child(const std::string& from, const std::string& to,
                                     const Faults& faults = {}) {
    return cvtest::run_in_child([&] {
        faults.set();
        std::string out = take_over_save_folder(from, to);
        std::error_code ec;
        const std::string real = fs::canonical(from, ec).string();
        for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
            const std::string at = fs::read_symlink(e.path(), ec).string();
            for (const std::string& in : {from, real})
                if (!ec && !in.empty() && at.rfind(in + "/", 0) == 0) {
                    out += "\n(still open: " + at + ")";
                    break;
                }
        }
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    });
}

// What a start with CV_DATA=`dir` meets in the start's checks of its save folder, in a child that
// keeps to the files' permissions as a user's start does: "" when it plays on the folder. (The
// lock it takes is dropped with the child; a lock file it makes is left.)
std::string play_fault_in_child(const std::string& dir, bool as_a_user = true) {
    Faults faults;
    faults.as_a_user = as_a_user;
    return cvtest::run_in_child([&] {
               faults.set();
               std::string fault = save_folder_error(dir.c_str());
               if (fault.empty()) fault = lock_save_folder(dir.c_str());
               std::fputs(fault.c_str(), stdout);
               std::fflush(stdout);
           })
        .out;
}

// Every directory at or below `dir` whose owner cannot write it.
std::vector<std::string> unwritable_folders(const std::string& dir) {
    std::vector<std::string> out;
    auto look = [&](const fs::path& p) {
        struct stat st;
        if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IRWXU) != S_IRWXU)
            out.push_back(p.string());
    };
    look(dir);
    for (const auto& e : fs::recursive_directory_iterator(dir)) look(e.path());
    return out;
}

TEST(SaveHome, AFormerSaveFolderIsTakenOverOnceAndNeverOverANewerOne) {
    cvtest::TempDir dir;
    OtherFileSystem other(dir.file("other-fs"));
    const std::string lock = kSaveFolderLock;
    struct Case {
        const char* name;
        std::function<void(const std::string& from, const std::string& to)> make;
        bool across;       // the new folder on the other file system
        const char* line;  // FROM and TO stand for the two paths; "" for none
        Files from_after, to_after;
        bool as_a_user = false;           // the start keeps to the files' permissions
        const char* former = "userdata";  // the former folder's path in the case's folder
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
        {"old, with only a damaged profile's copy",
         [](const std::string& f, const std::string&) {
             fresh(f);
             put(f + "/files/profile.sav.bak.damaged.2", "kept");
         },
         false,
         "[SAVE] save folder taken over from=FROM to=TO",
         {},
         {{lock, ""}, {"files/profile.sav.bak.damaged.2", "kept"}}},
        {"someone else's folder of that name",
         [](const std::string& f, const std::string&) {
             put(f + "/files/notes.txt", "mine");
             put(f + "/profile.sav", "mine");
             put(f + "/files/profile.savings", "mine");
             put(f + "/files/slot.start.sav", "mine");
             put(f + "/files/slot1.txt", "mine");
         },
         false,
         "",
         {{"files/notes.txt", "mine"},
          {"profile.sav", "mine"},
          {"files/profile.savings", "mine"},
          {"files/slot.start.sav", "mine"},
          {"files/slot1.txt", "mine"}},
         {}},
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
         "already (CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}, {"files/slot0.progress.sav", "new"}}},
        {"both, the new one on another file system",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             saves(t, "new");
         },
         true,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already (CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}, {"files/slot0.progress.sav", "new"}}},
        // What counts as the new folder's own: anything a start does not make, at any depth.
        {"both, the new one's a file of the player's",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             fresh(t);
             put(t + "/files/notes.txt", "mine");
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already (CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}, {"files/notes.txt", "mine"}}},
        {"both, the new one's a file of the player's deep in a folder",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             fresh(t);
             put(t + "/var/a/b/mine", "mine");
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already (CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}, {"var/a/b/mine", "mine"}}},
        {"both, the new one's a file named as the lock below its top",
         [&](const std::string& f, const std::string& t) {
             saves(f, "old");
             fresh(t);
             put(t + "/files/" + lock, "mine");
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already (CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}, {"files/" + lock, "mine"}}},
        {"both, the new one's a link of the player's in its files",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             fresh(t);
             fs::create_symlink("../../mine", t + "/files/mine");
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already (CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}}},
        {"both, the new one's a link of the player's at its top",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             fresh(t);
             fs::create_symlink("/no/such/pack", t + "/mine");
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already (CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}}},
        {"both, the new one's a folder the user cannot read",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             fresh(t);
             put(t + "/var/mine/kept", "mine");
             fs::permissions(t + "/var/mine", fs::perms::none);
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already (CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}, {"var/mine/kept", "mine"}},
         true},
        {"both, the new one a folder the user cannot list",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             fresh(t);
             fs::permissions(t, fs::perms::owner_write | fs::perms::owner_exec);
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already (CV_DATA=FROM plays the former one)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}},
         true},
        {"old, with files named as the lock and the mark below its top, on another file system",
         [&](const std::string& f, const std::string&) {
             saves(f, "old");
             put(f + "/files/" + lock, "mine");
             put(f + "/var/cvpc_native.taking-over", "mine too");
         },
         true,
         "[SAVE] save folder taken over from=FROM to=TO",
         {},
         {{lock, ""},
          {"files/slot0.progress.sav", "old"},
          {"files/" + lock, "mine"},
          {"var/cvpc_native.taking-over", "mine too"}}},
        {"old, and the new one as a start made it with a take-over's mark",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             fresh(t);
             put(t + "/cvpc_native.taking-over", "given-way\n" + t + "\n");
         },
         false,
         "[SAVE] save folder taken over from=FROM to=TO",
         {},
         {{lock, ""}, {"files/slot0.progress.sav", "old"}}},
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
         "(CV_DATA=FROM plays the saves it leads to)",
         {{".", "-> " + dir.file("elsewhere")}},
         {}},
        // A former folder that cannot be read may hold saves: never passed over in silence.
        {"both, the old one a folder the user cannot read",
         [](const std::string& f, const std::string& t) {
             saves(f, "old");
             saves(t, "new");
             fs::permissions(f, fs::perms::none);
         },
         false,
         "[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder holds saves "
         "already, and the former one cannot be read: FROM cannot be read (Permission denied)",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}, {"files/slot0.progress.sav", "new"}},
         true},
        {"old is a link to a folder the user cannot read",
         [&](const std::string& f, const std::string&) {
             saves(dir.file("unread"), "linked");
             fs::permissions(dir.file("unread"), fs::perms::none);
             fs::create_directory_symlink(dir.file("unread"), f);
         },
         false,
         "!! save folder (CV_DATA) TO: its former save folder FROM cannot be taken over: FROM cannot be read "
         "(Permission denied); it is left as it is, and a start takes it over once it can be read and "
         "entered",
         {{".", "-> " + dir.file("unread")}},
         {{lock, ""}},
         true},
        {"old in a folder the user cannot enter",
         [](const std::string& f, const std::string&) {
             saves(f, "old");
             fs::permissions(fs::path(f).parent_path(), fs::perms::owner_read | fs::perms::owner_write);
         },
         false,
         "!! save folder (CV_DATA) TO: its former save folder FROM cannot be taken over: FROM cannot be "
         "reached (Permission denied); it is left as it is, and a start takes it over once the folders that "
         "hold it can be entered",
         {{lock, ""}, {"files/slot0.progress.sav", "old"}},
         {{lock, ""}},
         true,
         "sealed/userdata"},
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
        SCOPED_TRACE(std::string(c.name) + " (" + other.how() + ")");
        const std::string base = dir.file("case" + std::to_string(n++));
        const std::string from = base + "/" + c.former,
                          to = (c.across && !other.dir().empty() ? other.dir() + "/" + std::to_string(n)
                                                                 : base + "/home") +
                               "/cvpc_native/saves";
        fs::create_directories(base);
        c.make(from, to);
        Faults faults;
        faults.across = c.across && other.dir().empty();
        faults.as_a_user = c.as_a_user;
        const cvtest::RunResult r = take_over_in_child(from, to, faults);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, with_paths(c.line, from, to));
        // A line's advice works.
        if (r.out.find("CV_DATA=" + from + " plays") != std::string::npos)
            EXPECT_EQ(play_fault_in_child(from, c.as_a_user), "");
        EXPECT_EQ(files_of(from), c.from_after);
        EXPECT_EQ(files_of(to), c.to_after);
        EXPECT_EQ(beside(to), std::vector<std::string>{}) << "left beside the save folder";
        // Once: a second start finds nothing more to take over.
        if (!c.to_after.empty() && c.from_after.empty()) EXPECT_EQ(take_over_in_child(from, to).out, "");
    }
}

// A process that holds a folder's lock as a run does, until it is killed.
class Holder {
public:
    explicit Holder(const std::string& dir) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open((dir + "/" + kSaveFolderLock).c_str(), O_RDWR | O_CREAT, 0644);
            flock l{};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            if (fd < 0 || fcntl(fd, F_SETLK, &l) != 0) _exit(1);
            if (write(ready[1], "x", 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        char c;
        held_ = read(ready[0], &c, 1) == 1;
        close(ready[0]);
        close(ready[1]);
    }
    ~Holder() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// A folder that another run holds is not touched: the start ends with one line that says which
// and by whom, and a start after that run's end takes the folder over. A former folder the user
// may not write is held against the run as well (as its owner's run or a run as root holds it).
TEST(SaveHome, AFolderInUseIsLeftAloneAndTheStartEnds) {
    cvtest::TempDir dir;
    const struct {
        const char* name;
        bool former;     // the former folder held, else the new one
        bool read_only;  // the former folder one the user may not write
        const char* line;
        const char* after;  // the line of the start after the run's end
    } cases[] = {
        {"the former folder", true, false,
         "!! save folder (CV_DATA) TO: its former save folder FROM is in use by process PID: a start after "
         "that run takes it over",
         "[SAVE] save folder taken over from=FROM to=TO"},
        {"the former folder, which the user may not write", true, true,
         "!! save folder (CV_DATA) TO: its former save folder FROM is in use by process PID: a start after "
         "that run takes it over",
         "[SAVE] save folder taken over by a copy, the former one left as it is: from=FROM to=TO reason=it "
         "cannot be written (Permission denied)"},
        {"the new folder", false, false, "!! save folder (CV_DATA) TO: in use by process PID",
         "[SAVE] save folder taken over from=FROM to=TO"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = dir.file(std::to_string(n) + "/userdata"),
                          to = dir.file(std::to_string(n) + "/saves");
        n++;
        saves(from, "old");
        fs::create_directories(to);
        Faults faults;
        faults.as_a_user = c.read_only;
        const Files before = files_of(from);
        {
            Holder holder(c.former ? from : to);
            ASSERT_TRUE(holder.held());
            if (c.read_only) {  // its lock file too: the user cannot open it to write
                fs::permissions(from + "/" + kSaveFolderLock, fs::perms::owner_read);
                fs::permissions(from, fs::perms::owner_read | fs::perms::owner_exec);
            }
            std::string want = with_paths(c.line, from, to);
            want.replace(want.find("PID"), 3, std::to_string(holder.pid()));
            EXPECT_EQ(take_over_in_child(from, to, faults).out, want);
            EXPECT_EQ(files_of(from), before);
            EXPECT_EQ(saves_of(to), Files{});
        }
        EXPECT_EQ(take_over_in_child(from, to, faults).out, with_paths(c.after, from, to));
        Files taken = before;
        if (c.read_only) taken["cvpc_native.copied-from"] = "copied-from\n" + from + "\n";
        EXPECT_EQ(files_of(to), taken);
        EXPECT_EQ(files_of(from), c.read_only ? before : Files{});
    }
}

// On a file system that keeps no locks (a network file system without its lock service) a start
// plays on the save folder unguarded, said once, and takes a former folder over as it would
// (also one it may not write, whose read lock it cannot take either): the locks answer no holder.
TEST(SaveHome, AFileSystemWithoutLocksIsPlayedUnguardedAndItsFormerFolderTakenOver) {
    cvtest::TempDir dir;
    const std::string unguarded =
        "[SAVE] the save folder cannot be locked (No locks available): a second "
        "run on it is not kept out\n";
    const struct {
        const char* name;
        bool read_only;  // the former folder one the user may not write
        const char* line;
    } cases[] = {
        {"a former folder", false, "[SAVE] save folder taken over from=FROM to=TO"},
        {"a former folder the user may not write", true,
         "[SAVE] save folder taken over by a copy, the former one left as it is: from=FROM to=TO reason=it "
         "cannot be written (Permission denied)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = dir.file(std::to_string(n) + "/userdata"),
                          to = dir.file(std::to_string(n) + "/saves");
        n++;
        saves(from, "old");
        if (c.read_only) fs::permissions(from, fs::perms::owner_read | fs::perms::owner_exec);
        Faults faults;
        faults.no_locks = true;
        faults.as_a_user = c.read_only;
        const cvtest::RunResult r = take_over_in_child(from, to, faults);
        EXPECT_EQ(r.out, with_paths(c.line, from, to)) << r.err;
        EXPECT_EQ(r.err, unguarded);
        EXPECT_EQ(files_of(to + "/files"), (Files{{"slot0.progress.sav", "old"}}));
    }
    const cvtest::RunResult run = cvtest::run_in_child([&] {
        g_locks_unsupported = true;
        std::fputs(lock_save_folder(dir.file("0/saves").c_str()).c_str(), stdout);
        std::printf(" locked=%d", run_lock_fd() >= 0);
    });
    EXPECT_EQ(run.out, " locked=1");
    EXPECT_EQ(run.err, unguarded);
}

// The lock is the lock file's at the folder's path when it is taken: a file replaced between its
// opening and its lock (a take-over swaps the folders under a start that waits for the lock) is
// not locked in its stead, as a second run would then play on the folder beside the one that holds
// the new file.
TEST(SaveHome, ALockFileReplacedAsItIsLockedIsLockedAgain) {
    cvtest::TempDir dir;
    const std::string folder = dir.file("saves"), other = dir.file("other");
    fresh(folder);
    fresh(other);
    Holder holder(other);  // holds the file that takes the lock file's place
    ASSERT_TRUE(holder.held());
    static std::string s_folder, s_other;
    s_folder = folder;
    s_other = other;
    const cvtest::RunResult r = cvtest::run_in_child([] {
        g_lock_file_opened = [](const std::string&) {
            g_lock_file_opened = nullptr;
            if (rename((s_other + "/" + kSaveFolderLock).c_str(),
                       (s_folder + "/" + kSaveFolderLock).c_str()) != 0)
                std::exit(3);
        };
        const FolderLock l = lock_folder(s_folder);
        std::printf("fd=%d holder=%ld", l.fd >= 0 ? 1 : -1, l.holder);
    });
    EXPECT_EQ(r.out, "fd=-1 holder=" + std::to_string(holder.pid())) << r.err;
}

// The program's start: one whose former folder a run holds ends before the game starts (status 2,
// its line), and a start after that run's end takes the folder over and plays on it.
TEST(SaveHome, AStartWhoseFormerFolderIsInUseEndsAndTheNextTakesItOver) {
    cvtest::TempDir dir;
    const std::string assets = dir.file("assets"), from = dir.file("userdata"),
                      to = dir.file("xdg/cvpc_native/saves");
    cvtest::make_asset_folder(assets);
    fresh(from);
    put(from + "/files/slot0.start.sav.replaced", "old");  // a save file the game does not read
    // The start's steps up to the game's own start-up, which the empty pack would refuse.
    const std::vector<std::string> env = {"CV_STEPS=create,surface", "CV_ASSETS=" + assets, "CV_GLLOG=0",
                                          "XDG_DATA_HOME=" + dir.file("xdg"), "CV_OLD_DATA=" + from};
    {
        Holder holder(from);
        ASSERT_TRUE(holder.held());
        const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, 60);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("!! save folder (CV_DATA) " + to + ": its former save folder " + from +
                             " is in use by process " + std::to_string(holder.pid()) + ": "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find(">> Java_"), std::string::npos) << "the game was started: " << r.out;
        EXPECT_EQ(cvtest::read_text(from + "/files/slot0.start.sav.replaced"), "old");
    }
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[SAVE] save folder taken over from=" + from + " to=" + to + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(cvtest::read_text(to + "/files/slot0.start.sav.replaced"), "old");
    EXPECT_FALSE(fs::exists(from));
}

// A copy onto a disk without room for it: the start ends with a line that says the disk is full,
// the former folder stays whole, nothing of the copy is left; a start with room takes it over.
TEST(SaveHome, ATakeOverOntoAFullDiskSaysSoAndMovesNothing) {
    cvtest::TempDir dir;
    const std::string home = dir.file("home"), from = dir.file("userdata"), to = home + "/cvpc_native/saves";
    fs::create_directories(home);
    if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no small file system of its own can be mounted here: " << std::strerror(errno);
    Unmount unmount{home};
    fresh(from);
    put(from + "/files/profile.sav", "profile");
    put(from + "/files/slot0.start.sav", std::string(3 << 20, 's'));
    const Files before = saves_of(from);
    const cvtest::RunResult r = take_over_in_child(from, to);
    const std::string bytes = std::to_string(7 + (3 << 20));
    EXPECT_EQ(
        r.out,
        with_paths("!! save folder (CV_DATA) TO: the disk is full (No space left on device): its former "
                   "save folder FROM (" +
                       bytes +
                       " bytes) cannot be copied there and is left as it is; a start with room for "
                       "it takes it over, and CV_DATA=FROM plays it meanwhile",
                   from, to));
    EXPECT_EQ(saves_of(from), before);
    EXPECT_EQ(saves_of(to), Files{});
    EXPECT_EQ(beside(to), std::vector<std::string>{});
    ASSERT_EQ(mount("tmpfs", home.c_str(), "tmpfs", MS_REMOUNT, "size=8m"), 0) << std::strerror(errno);
    EXPECT_EQ(take_over_in_child(from, to).out,
              with_paths("[SAVE] save folder taken over from=FROM to=TO", from, to));
    EXPECT_EQ(saves_of(to), before);
}

// ---- cut and raced take-overs ----

// A former folder as a checkpoint leaves it: the profile, the progress and the slot's files with
// their backups, a copy kept aside of `big` bytes, a folder of its own, the links a start makes;
// random bytes. Answers what it holds.
Files former(const std::string& dir, size_t big, std::mt19937& random) {
    fresh(dir);
    auto bytes = [&](size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = char(random());
        return s;
    };
    for (const char* name : {"profile.sav", "profile.sav.bak", "progress.sav", "progress.sav.bak",
                             "slot0.start.sav", "slot0.progress.sav", "slot0.progress.sav.bak"})
        put(dir + "/files/" + name, bytes(500 + random() % 4000));
    put(dir + "/files/slot0.start.sav.replaced", bytes(big));
    put(dir + "/var/notes/kept.txt", bytes(10));
    return saves_of(dir);
}

// Where the two folders of a try lie: the former one in a folder of its own, the new one below a
// data home on the same file system or on the other one.
struct Place {
    std::string from, to;
};
Place place_for(const cvtest::TempDir& dir, const OtherFileSystem& other, bool across, int n) {
    const std::string home = across && !other.dir().empty() ? other.dir() : dir.path();
    return {dir.file("old" + std::to_string(n) + "/userdata"),
            home + "/home" + std::to_string(n) + "/cvpc_native/saves"};
}

// A copy across file systems that does not hold what the former folder holds (a byte of one of
// its files kept wrong) is not put in place: the start ends with a line that says where the two
// differ, the former folder stays whole, nothing of the copy is left beside the save folder, and
// the next start takes the folder over.
TEST(SaveHome, ACopyThatDiffersFromTheFormerFolderIsNotPutInPlace) {
    cvtest::TempDir dir;
    OtherFileSystem other(dir.file("other-fs"));
    std::mt19937 random(11);
    const Place p = place_for(dir, other, true, 0);
    const Files saved = former(p.from, 2000, random);
    Faults faults;
    faults.across = other.dir().empty();
    faults.damage_copy = true;
    const cvtest::RunResult r = take_over_in_child(p.from, p.to, faults);
    EXPECT_EQ(
        r.out.rfind(with_paths("!! save folder (CV_DATA) TO: its former save folder FROM cannot be taken "
                               "over: its copy " +
                                   p.to + ".taking-over.",
                               p.from, p.to),
                    0),
        0u)
        << r.out;
    EXPECT_NE(r.out.find(" differs from " + p.from + "/files/"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("; it is left as it is, and a start takes it over once a copy of it is made whole (the "
                   "next start copies it again) (CV_DATA=" +
                   p.from + " plays it meanwhile)"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(saves_of(p.from), saved);
    EXPECT_EQ(saves_of(p.to), Files{});
    EXPECT_EQ(beside(p.to), std::vector<std::string>{});
    faults.damage_copy = false;
    EXPECT_EQ(take_over_in_child(p.from, p.to, faults).out,
              with_paths("[SAVE] save folder taken over from=FROM to=TO", p.from, p.to));
    EXPECT_EQ(saves_of(p.to), saved);
}

// A take-over that cannot be made ends the start (status 2) with one line that names what stands
// in the way and what lets a later start take the folder over: an entry of the former folder that
// the user cannot read, at any depth and the folder itself, on any road; one that is no file,
// folder or link (across file systems); a disk without room for the take-over's mark, a former
// folder the user cannot move, or whose folder the user cannot write (on one). Both folders stay
// as they were, nothing of the former one is in the new one, which holds no saves then, so every
// start after it says the same, and the first start after the mend takes the folder over. The
// line says that CV_DATA=<the former folder> plays it meanwhile exactly where such a start would.
TEST(SaveHome, ATakeOverThatCannotBeMadeEndsTheStartUntilItsCauseIsMended) {
    cvtest::TempDir dir;
    OtherFileSystem other(dir.file("other-fs"));
    std::mt19937 random(23);
    const std::string ask = "; it is left as it is, and a start takes it over once ";
    const std::string meanwhile = " (CV_DATA=FROM plays it meanwhile)";
    const std::string entry = "that entry can be read or is moved out of the folder";
    using P = fs::perms;
    auto set = [](const std::string& path, P perms) { fs::permissions(path, perms); };
    struct Case {
        const char* name;
        bool across;      // the new folder on the other file system
        bool small_disk;  // both folders on a file system of their own, filled to its last byte
        std::function<void(const std::string&from)> spoil, mend;
        std::string line;  // FROM, TO and BASE (the folder that holds FROM) stand for the paths
    };
    const std::string cannot =
        "!! save folder (CV_DATA) TO: its former save folder FROM cannot be taken over: ";
    const std::string unread_bak = "FROM/files/slot0.progress.sav.bak cannot be read (Permission denied)";
    const Case cases[] = {
        // What the user cannot read, from the folder itself down, on one file system and across two.
        {"the former folder the user cannot read", false, false,
         [&](const std::string& f) { set(f, P::none); }, [&](const std::string& f) { set(f, P::owner_all); },
         cannot + "FROM cannot be read (Permission denied)" + ask + "it can be read and entered"},
        {"the former folder the user can list but not enter", true, false,
         [&](const std::string& f) { set(f, P::owner_read); },
         [&](const std::string& f) { set(f, P::owner_all); },
         cannot + "FROM cannot be entered (Permission denied)" + ask + "it can be read and entered"},
        {"its files folder the user cannot read", false, false,
         [&](const std::string& f) { set(f + "/files", P::none); },
         [&](const std::string& f) { set(f + "/files", P::owner_all); },
         cannot + "FROM/files cannot be read (Permission denied)" + ask +
             "that folder can be read and entered"},
        {"its files folder the user can list but not enter", true, false,
         [&](const std::string& f) { set(f + "/files", P::owner_read); },
         [&](const std::string& f) { set(f + "/files", P::owner_all); },
         cannot + "FROM/files cannot be entered (Permission denied)" + ask +
             "that folder can be read and entered"},
        {"a folder in files the user cannot read", false, false,
         [&](const std::string& f) {
             put(f + "/files/mine/kept", "mine");
             set(f + "/files/mine", P::none);
         },
         [&](const std::string& f) { set(f + "/files/mine", P::owner_all); },
         cannot + "FROM/files/mine cannot be read (Permission denied)" + ask + entry + meanwhile},
        {"a file the user cannot read", false, false,
         [&](const std::string& f) { set(f + "/files/slot0.progress.sav.bak", P::none); },
         [&](const std::string& f) {
             set(f + "/files/slot0.progress.sav.bak", P::owner_read | P::owner_write);
         },
         cannot + unread_bak + ask + entry + meanwhile},
        {"a file the user cannot read, across file systems", true, false,
         [&](const std::string& f) { set(f + "/files/slot0.progress.sav.bak", P::none); },
         [&](const std::string& f) {
             set(f + "/files/slot0.progress.sav.bak", P::owner_read | P::owner_write);
         },
         cannot + unread_bak + ask + entry + meanwhile},
        {"a folder the user cannot read, across file systems", true, false,
         [&](const std::string& f) { set(f + "/var/notes", P::none); },
         [&](const std::string& f) { set(f + "/var/notes", P::owner_all); },
         cannot + "FROM/var/notes cannot be read (Permission denied)" + ask + entry + meanwhile},
        {"a folder the user can list but not enter, across file systems", true, false,
         [&](const std::string& f) { set(f + "/var/notes", P::owner_read); },
         [&](const std::string& f) { set(f + "/var/notes", P::owner_all); },
         cannot + "FROM/var/notes cannot be entered (Permission denied)" + ask + entry + meanwhile},
        // A former folder the user cannot write is copied: one that cannot be read whole is not,
        // and a start with CV_DATA on it would not play it.
        {"a file the user cannot read in a former folder the user cannot write", false, false,
         [&](const std::string& f) {
             set(f + "/files/slot0.progress.sav.bak", P::none);
             set(f, P::owner_read | P::owner_exec);
         },
         [&](const std::string& f) {
             set(f + "/files/slot0.progress.sav.bak", P::owner_read | P::owner_write);
             set(f, P::owner_all);
         },
         cannot + unread_bak + ask + entry},
        {"a named pipe", true, false,
         [](const std::string& f) { ASSERT_EQ(mkfifo((f + "/var/pipe").c_str(), 0600), 0); },
         [](const std::string& f) { fs::remove(f + "/var/pipe"); },
         cannot + "FROM/var/pipe is no file, folder or link" + ask + "that entry is moved out of the folder" +
             meanwhile},
        {"a disk without room for the take-over's mark", false, true, [](const std::string&) {},
         [](const std::string&) {},
         "!! save folder (CV_DATA) TO: the disk is full (No space left on device): its former save folder "
         "FROM "
         "cannot be moved there (the take-over's mark TO/cvpc_native.taking-over cannot be written) and is "
         "left "
         "as it is; a start with room for it takes it over, and CV_DATA=FROM plays it meanwhile"},
        {"a former folder in a folder the user cannot write", false, false,
         [&](const std::string& f) { set(fs::path(f).parent_path(), P::owner_read | P::owner_exec); },
         [&](const std::string& f) { set(fs::path(f).parent_path(), P::owner_all); },
         cannot + "the folder that holds it, BASE, cannot be written (Permission denied)" + ask +
             "that folder can be written" + meanwhile},
        // Another user's folder that the user may write, in a folder of a third one's with the
        // sticky bit (as /tmp is): only their owners may move it.
        {"another user's former folder in a sticky folder", false, false,
         [&](const std::string& f) {
             const std::string base = fs::path(f).parent_path();
             ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
             ASSERT_EQ(chown(base.c_str(), 65534, 65534), 0);
             set(f, P::all);
             set(base, P::all | P::sticky_bit);
         },
         [&](const std::string& f) { ASSERT_EQ(chown(f.c_str(), 0, 0), 0); },
         cannot + "it cannot be moved there (Operation not permitted)" + ask + "it can be moved" + meanwhile},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " (" + other.how() + ")");
        const std::string base = dir.file("case" + std::to_string(n++));
        fs::create_directories(base);
        Unmount unmount;
        if (c.small_disk) {
            if (mount("tmpfs", base.c_str(), "tmpfs", 0, "size=1m") != 0) {
                std::printf("[ SKIPPED  ] %s: no small file system of its own can be mounted here (%s)\n",
                            c.name, std::strerror(errno));
                continue;
            }
            unmount.at = base;
        }
        const std::string from = base + "/userdata",
                          to = (c.across && !other.dir().empty() ? other.dir() + "/" + std::to_string(n)
                                                                 : base + "/home") +
                               "/cvpc_native/saves";
        former(from, 3000, random);
        fs::create_directories(fs::path(to).parent_path());
        const std::string filler = base + "/filler";
        if (c.small_disk) {
            FILE* f = std::fopen(filler.c_str(), "w");
            ASSERT_NE(f, nullptr);
            const std::string block(4096, 'x');
            while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
            }
            std::fclose(f);
            while ((f = std::fopen(filler.c_str(), "a")) && std::fputc('x', f) != EOF &&
                   std::fclose(f) == 0) {
            }
        }
        // What the former folder holds, as its owner sees it.
        const Files saved = [&] {
            c.spoil(from);
            return saves_of(from);
        }();
        Faults faults;
        faults.across = c.across && other.dir().empty();
        faults.as_a_user = true;
        std::string want = with_paths(c.line, from, to);
        if (const size_t at = want.find("BASE"); at != std::string::npos) want.replace(at, 4, base);
        for (int start = 0; start < 2; start++) {  // every start, until the mend
            const cvtest::RunResult r = take_over_in_child(from, to, faults);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out, want) << "start " << start;
        }
        EXPECT_EQ(saves_of(from), saved) << "the former folder changed";
        // The advice, given where it works.
        const std::string play = play_fault_in_child(from);
        EXPECT_EQ(play.empty(), want.find("CV_DATA=" + from + " plays it meanwhile") != std::string::npos)
            << "a start with CV_DATA on the former folder meets: \"" << play << "\"";
        c.mend(from);
        if (c.small_disk) fs::remove(filler);
        EXPECT_EQ(saves_of(from), saved);
        EXPECT_EQ(saves_of(to), Files{});
        EXPECT_EQ(beside(to), std::vector<std::string>{}) << "left beside the save folder";
        const cvtest::RunResult next = take_over_in_child(from, to, faults);
        EXPECT_EQ(next.out, with_paths("[SAVE] save folder taken over from=FROM to=TO", from, to));
        EXPECT_EQ(saves_of(to), saved);
        EXPECT_FALSE(fs::exists(from));
    }
}

// A former folder the user may not write (another user's, on a read-only medium), which no run of
// the user's can change, is taken over by a copy, and left as it is: said in one line, the new
// folder then holds its saves and is the user's to write, at every depth, and later starts take
// nothing over and say nothing. Without the copy's note (a new folder that held saves of its own
// already) a start leaves both as they are and says that CV_DATA on the former folder does not
// play it, as such a start finds.
TEST(SaveHome, AFormerFolderTheUserMayNotWriteIsCopiedAndLeftAsItIs) {
    cvtest::TempDir dir;
    OtherFileSystem other(dir.file("other-fs"));
    std::mt19937 random(41);
    using P = fs::perms;
    const P read_only = P::owner_read | P::owner_exec;
    auto set = [](const std::string& path, P perms) { fs::permissions(path, perms); };
    const std::string denied = " (Permission denied)";
    struct Case {
        const char* name;
        bool across;          // the new folder on the other file system
        bool read_only_disk;  // the former folder on a file system of its own, mounted read-only
        bool link;            // the former folder a link to the folder that holds the saves
        std::function<void(const std::string& saves)> spoil;
        std::string reason;  // FROM stands for the former folder's path
    };
    const Case cases[] = {
        {"a folder the user may not write", false, false, false,
         [&](const std::string& f) { set(f, read_only); }, "it cannot be written" + denied},
        {"a folder the user may not write, without a lock", false, false, false,
         [&](const std::string& f) {
             fs::remove(f + "/" + kSaveFolderLock);
             set(f, read_only);
         },
         "it cannot be written" + denied},
        {"its files folder the user may not write", false, false, false,
         [&](const std::string& f) { set(f + "/files", read_only); },
         "its folder files cannot be written" + denied},
        {"its lock a file the user may not write", false, false, false,
         [&](const std::string& f) { set(f + "/" + kSaveFolderLock, P::owner_read); },
         "its lock cannot be taken (FROM/cvpc_native.lock: Permission denied)"},
        {"folders the user may not write at every depth, across file systems", true, false, false,
         [&](const std::string& f) {
             for (const char* d : {"/var/notes", "/var", "/files", ""}) set(f + d, read_only);
         },
         "it cannot be written" + denied},
        {"a read-only medium", false, true, false, [](const std::string&) {},
         "it cannot be written (Read-only file system)"},
        {"a link of the player's to a folder the user may not write", false, false, true,
         [&](const std::string& f) { set(f, read_only); },
         "it is a symbolic link, and it cannot be written" + denied},
        {"a link of the player's to a folder whose lock the user may not write", false, false, true,
         [&](const std::string& f) { set(f + "/" + kSaveFolderLock, P::owner_read); },
         "it is a symbolic link, and its lock cannot be taken (FROM/cvpc_native.lock: Permission denied)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " (" + other.how() + ")");
        const std::string base = dir.file("case" + std::to_string(n++));
        fs::create_directories(base);
        Unmount unmount;
        const std::string medium = base + "/medium";
        if (c.read_only_disk) {
            fs::create_directories(medium);
            if (mount("tmpfs", medium.c_str(), "tmpfs", 0, "size=8m") != 0) {
                std::printf("[ SKIPPED  ] %s: no file system of its own can be mounted here (%s)\n", c.name,
                            std::strerror(errno));
                continue;
            }
            unmount.at = medium;
        }
        const std::string from = (c.read_only_disk ? medium : base) + "/userdata",
                          held = c.link ? base + "/elsewhere/saves" : from,
                          to = (c.across && !other.dir().empty() ? other.dir() + "/k" + std::to_string(n)
                                                                 : base + "/home") +
                               "/cvpc_native/saves";
        former(held, 3000, random);
        if (c.link) fs::create_directory_symlink(held, from);
        c.spoil(held);
        if (c.read_only_disk)
            ASSERT_EQ(mount("tmpfs", medium.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        const Files saved = saves_of(held), held_files = files_of(held);
        Faults faults;
        faults.across = c.across && other.dir().empty();
        faults.as_a_user = !c.read_only_disk;  // (a read-only medium is so to root as well)
        const cvtest::RunResult r = take_over_in_child(from, to, faults);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, with_paths("[SAVE] save folder taken over by a copy, the former one left as it is: "
                                    "from=FROM to=TO reason=" +
                                        c.reason,
                                    from, to));
        EXPECT_EQ(files_of(held), held_files) << "the former folder changed";
        if (c.link) EXPECT_TRUE(fs::is_symlink(from)) << "the link was not left as it is";
        Files copied = saved;
        copied["cvpc_native.copied-from"] = "copied-from\n" + from + "\n";
        EXPECT_EQ(saves_of(to), copied);
        EXPECT_EQ(unwritable_folders(to), std::vector<std::string>{});
        EXPECT_EQ(play_fault_in_child(to, faults.as_a_user), "") << "a start on the new folder is refused";
        EXPECT_EQ(beside(to), std::vector<std::string>{}) << "left beside the save folder";
        // Later starts: nothing more, and nothing said.
        for (int start = 0; start < 2; start++) {
            const cvtest::RunResult later = take_over_in_child(from, to, faults);
            EXPECT_EQ(later.status, 0) << later.err;
            EXPECT_EQ(later.out, "") << "start " << start;
        }
        EXPECT_EQ(saves_of(to), copied);
        // A new folder with saves of its own: both left, and the advice a start would not follow
        // is not given.
        fs::remove(to + "/cvpc_native.copied-from");
        const std::string play = play_fault_in_child(from, faults.as_a_user);
        const std::string link_head = "it is a symbolic link, and ";
        const std::string play_reason = c.link ? c.reason.substr(link_head.size()) : c.reason;
        EXPECT_NE(play, "") << "a start with CV_DATA on the former folder plays it";
        EXPECT_EQ(
            take_over_in_child(from, to, faults).out,
            with_paths("[SAVE] former save folder left as it is: from=FROM to=TO reason=the save folder "
                       "holds saves already (CV_DATA=FROM cannot play the former one as it is: " +
                           play_reason + ")",
                       from, to));
        EXPECT_EQ(files_of(held), held_files) << "the former folder changed";
    }
}

// A copy across file systems that a cut start left in the save folder's place is finished (the
// former folder removed) by the next start only while the former folder holds what the copy
// holds: a run on the former folder after the cut (CV_DATA=<it>) that changed anything in it
// leaves both folders as they are, said as for two folders that hold saves, and its play is kept.
TEST(SaveHome, ACopyLeftInPlaceIsFinishedOnlyWhileTheFormerFolderHoldsTheSame) {
    cvtest::TempDir dir;
    OtherFileSystem other(dir.file("other-fs"));
    std::mt19937 random(31);
    const struct {
        const char* name;
        std::function<void(const std::string& from)> play;  // what the run on the former folder did
    } cases[] = {
        {"nothing", [](const std::string&) {}},
        {"a byte of a file changed",
         [](const std::string& f) {
             std::string text = cvtest::read_text(f + "/files/slot0.progress.sav");
             text.back() = char(text.back() ^ 1);
             put(f + "/files/slot0.progress.sav", text);
         }},
        {"a file grown",
         [](const std::string& f) {
             put(f + "/files/profile.sav", cvtest::read_text(f + "/files/profile.sav") + "x");
         }},
        {"a file stored anew", [](const std::string& f) { put(f + "/files/slot1.progress.sav", "new"); }},
        {"a file removed", [](const std::string& f) { fs::remove(f + "/files/profile.sav.bak"); }},
        {"a folder made", [](const std::string& f) { fs::create_directory(f + "/var/more"); }},
        {"a link led elsewhere",
         [](const std::string& f) {
             fs::remove(f + "/files/data");
             fs::create_symlink("../content/other", f + "/files/data");
         }},
        {"a file put in a link's place",
         [](const std::string& f) {
             fs::remove(f + "/files/data");
             put(f + "/files/data", "");
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " (" + other.how() + ")");
        const Place p = place_for(dir, other, true, n++);
        const Files saved = former(p.from, 2000, random);
        Faults faults;
        faults.across = other.dir().empty();
        faults.stop_at = TAKE_OVER_PLACED;
        ASSERT_EQ(take_over_in_child(p.from, p.to, faults).status, TAKE_OVER_FAULT_EXIT);
        c.play(p.from);
        const Files played = saves_of(p.from);
        const bool same = played == saved;
        faults.stop_at = -1;
        const cvtest::RunResult next = take_over_in_child(p.from, p.to, faults);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.out,
                  with_paths(same ? "[SAVE] save folder taken over from=FROM to=TO"
                                  : "[SAVE] former save folder left as it is: from=FROM to=TO "
                                    "reason=the save folder holds saves already (CV_DATA=FROM plays "
                                    "the former one)",
                             p.from, p.to));
        Files to_now = saves_of(p.to);
        EXPECT_EQ(to_now.erase("cvpc_native.taking-over"), 0u) << "the mark stays";
        EXPECT_EQ(to_now, saved);
        EXPECT_EQ(saves_of(p.from), same ? Files{} : played) << "the former folder's play";
        EXPECT_EQ(fs::exists(p.from), !same);
        EXPECT_EQ(beside(p.to), std::vector<std::string>{}) << "left beside the save folder";
        EXPECT_EQ(beside(p.from), std::vector<std::string>{}) << "left beside the former folder";
    }
}

// A take-over cut at each of its steps (the process ends there, as a kill would end it) leaves the
// former folder whole, or the new one whole and the former one whole or gone; the next start
// finishes or undoes it without a line that leaves a folder as it is, and leaves nothing of a
// take-over's own behind. Each road reaches its own steps; the line that the saves were taken over
// is said once, by the start that took them over or by the one that finished it, unless the cut
// left nothing to finish. A former folder the user may not write stays whole on every step.
TEST(SaveHome, ATakeOverCutAtEachStepIsFinishedByTheNextStart) {
    cvtest::TempDir dir;
    OtherFileSystem other(dir.file("other-fs"));
    std::mt19937 random(7);
    using S = TakeOverStep;
    const struct Road {
        const char* name;
        bool across, no_exchange;
        std::vector<int> steps;  // the steps it reaches
        std::vector<int> quiet;  // those after which nothing is left to finish
        bool kept = false;       // the former folder one the user may not write: copied, and left
    } roads[] = {
        {"one file system",
         false,
         false,
         {S::TAKE_OVER_LOCKED, S::TAKE_OVER_MARKED, S::TAKE_OVER_PLACED, S::TAKE_OVER_GIVEN_WAY,
          S::TAKE_OVER_DONE},
         {S::TAKE_OVER_GIVEN_WAY, S::TAKE_OVER_DONE}},
        {"one file system that cannot swap",
         false,
         true,
         {S::TAKE_OVER_LOCKED, S::TAKE_OVER_MARKED, S::TAKE_OVER_GIVING_WAY, S::TAKE_OVER_PLACED,
          S::TAKE_OVER_GIVEN_WAY, S::TAKE_OVER_DONE},
         {S::TAKE_OVER_PLACED, S::TAKE_OVER_GIVEN_WAY, S::TAKE_OVER_DONE}},
        {"across file systems",
         true,
         false,
         {S::TAKE_OVER_LOCKED, S::TAKE_OVER_MARKED, S::TAKE_OVER_COPY_STARTED, S::TAKE_OVER_COPIED,
          S::TAKE_OVER_PLACED, S::TAKE_OVER_GIVEN_WAY, S::TAKE_OVER_FORMER_AWAY, S::TAKE_OVER_FORMER_REMOVING,
          S::TAKE_OVER_FORMER_REMOVED, S::TAKE_OVER_DONE},
         {S::TAKE_OVER_DONE}},
        {"across file systems, the new one cannot swap",
         true,
         true,
         {S::TAKE_OVER_LOCKED, S::TAKE_OVER_MARKED, S::TAKE_OVER_COPY_STARTED, S::TAKE_OVER_COPIED,
          S::TAKE_OVER_GIVING_WAY, S::TAKE_OVER_PLACED, S::TAKE_OVER_GIVEN_WAY, S::TAKE_OVER_FORMER_AWAY,
          S::TAKE_OVER_FORMER_REMOVING, S::TAKE_OVER_FORMER_REMOVED, S::TAKE_OVER_DONE},
         {S::TAKE_OVER_DONE}},
        {"a former folder the user may not write",
         false,
         false,
         {S::TAKE_OVER_LOCKED, S::TAKE_OVER_MARKED, S::TAKE_OVER_COPY_STARTED, S::TAKE_OVER_COPIED,
          S::TAKE_OVER_PLACED, S::TAKE_OVER_GIVEN_WAY, S::TAKE_OVER_DONE},
         {S::TAKE_OVER_DONE},
         true},
        {"a former folder the user may not write, the new one on a file system that cannot swap",
         true,
         true,
         {S::TAKE_OVER_LOCKED, S::TAKE_OVER_MARKED, S::TAKE_OVER_COPY_STARTED, S::TAKE_OVER_COPIED,
          S::TAKE_OVER_GIVING_WAY, S::TAKE_OVER_PLACED, S::TAKE_OVER_GIVEN_WAY, S::TAKE_OVER_DONE},
         {S::TAKE_OVER_DONE},
         true},
    };
    int n = 0;
    for (const Road& road : roads) {
        for (int step = 0; step < S::TAKE_OVER_STEPS; step++) {
            for (bool made : {false, true}) {  // the new folder missing, or as a start made it
                SCOPED_TRACE(std::string(road.name) + ", cut at step " + std::to_string(step) +
                             (made ? ", the new folder made" : ", no new folder") + " (" + other.how() + ")");
                const Place p = place_for(dir, other, road.across, n++);
                const Files saved = former(p.from, 3000, random);
                if (road.kept) fs::permissions(p.from, fs::perms::owner_read | fs::perms::owner_exec);
                if (made) fresh(p.to);
                Faults faults;
                faults.stop_at = step;
                faults.across = road.across && other.dir().empty();
                faults.no_exchange = road.no_exchange;
                faults.as_a_user = road.kept;
                const cvtest::RunResult cut = take_over_in_child(p.from, p.to, faults);
                auto in = [&](const std::vector<int>& list) {
                    return std::find(list.begin(), list.end(), step) != list.end();
                };
                ASSERT_EQ(cut.status, in(road.steps) ? TAKE_OVER_FAULT_EXIT : 0) << cut.out << cut.err;
                // Where the cut left the saves.
                Files to_now = saves_of(p.to);
                to_now.erase("cvpc_native.taking-over");
                to_now.erase("cvpc_native.copied-from");
                // (The former folder's place may hold what a start had made in the new one.)
                Files from_files = files_of(p.from);
                from_files.erase("cvpc_native.taking-over");
                from_files.erase(kSaveFolderLock);
                const bool from_whole = saves_of(p.from) == saved, to_whole = to_now == saved;
                EXPECT_TRUE(from_whole || (!road.kept && to_whole && from_files.empty()))
                    << "the former folder whole: " << from_whole << ", the new one whole: " << to_whole;
                // The next start.
                faults.stop_at = -1;
                const cvtest::RunResult next = take_over_in_child(p.from, p.to, faults);
                EXPECT_EQ(next.status, 0) << next.err;
                EXPECT_EQ(next.out.find("[SAVE] former save folder left as it is"), std::string::npos)
                    << next.out;
                Files copied = saved;
                if (road.kept) copied["cvpc_native.copied-from"] = "copied-from\n" + p.from + "\n";
                EXPECT_EQ(saves_of(p.to), copied);
                if (road.kept)
                    EXPECT_EQ(saves_of(p.from), saved) << "the former folder changed";
                else
                    EXPECT_FALSE(fs::exists(p.from)) << "the former folder stays";
                EXPECT_EQ(beside(p.to), std::vector<std::string>{}) << "left beside the save folder";
                EXPECT_EQ(beside(p.from), std::vector<std::string>{}) << "left beside the former folder";
                const std::string taken =
                    road.kept
                        ? "[SAVE] save folder taken over by a copy, the former one left as it is: from=" +
                              p.from + " to=" + p.to + " reason=it cannot be written (Permission denied)"
                        : "[SAVE] save folder taken over from=" + p.from + " to=" + p.to;
                EXPECT_EQ((cut.out == taken) + (next.out == taken), in(road.quiet) ? 0 : 1)
                    << cut.out << " / " << next.out;
            }
        }
    }
}

// What a body of a race did: the start's take-over line (or "run"), the folder it played on (""
// when it was refused), and whether its lock was the lock file at that folder's path all the while.
struct Outcome {
    std::string line, played;
    bool kept = true;
};

Outcome outcome_of(const cvtest::RunResult& r) {
    Outcome o;
    o.line = r.out.substr(0, r.out.find('\n'));
    const size_t at = r.out.find("\nplayed ");
    if (at != std::string::npos) {
        o.played = r.out.substr(at + 8, r.out.find('\n', at + 8) - at - 8);
        o.kept = r.out.find("\nlost the lock") == std::string::npos;
    }
    return o;
}

// Waits a while at most for the file a body makes when it has decided ("" for none).
void wait_for_file(const std::string& path) {
    for (int i = 0; !path.empty() && i < 10000 && !fs::exists(path); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// "Plays" on the folder while holding its lock: a store of its own into its files folder, and a
// look, once the other body has decided, that its lock is still the lock file at the folder's path.
void play(const std::string& folder, const std::string& store, const std::string& decided,
          const std::string& other_decided) {
    std::printf("\nplayed %s\n", folder.c_str());
    if (!store.empty()) put(folder + "/files/slot0.start.sav.replaced.1", store);
    put(decided, "");
    wait_for_file(other_decided);
    struct stat a, b;
    if (fstat(run_lock_fd(), &a) != 0 || lstat((folder + "/" + kSaveFolderLock).c_str(), &b) != 0 ||
        a.st_ino != b.st_ino || a.st_dev != b.st_dev)
        std::printf("lost the lock\n");
    std::fflush(stdout);
}

// A start: the take-over, then the start's own lock of the save folder (the one the take-over
// took, kept), then its play; refused (status 2) where the start would end.
void start_body(const std::string& from, const std::string& to, const std::string& decided,
                const std::string& other_decided) {
    const std::string line = take_over_save_folder(from, to);
    std::printf("%s\n", line.c_str());
    // The lock's file offset marks its open file: one opened again would start at 0.
    const bool locked = run_lock_fd() >= 0 && lseek(run_lock_fd(), 4321, SEEK_SET) == 4321;
    if (line.rfind("!! ", 0) == 0 || !lock_save_folder(to.c_str()).empty()) {
        std::fflush(stdout);
        put(decided, "");
        _exit(2);
    }
    if (locked && lseek(run_lock_fd(), 0, SEEK_CUR) != 4321) std::printf("the lock was taken again\n");
    play(to, "", decided, other_decided);
}

// A run on the former folder (CV_DATA=<it>): its folder made as the start's check makes it, locked,
// and a store of its own made while it holds the lock.
void former_run_body(const std::string& from, const std::string& store, const std::string& decided,
                     const std::string& other_decided) {
    std::printf("run\n");
    mkdir(from.c_str(), 0755);
    if (!lock_save_folder(from.c_str()).empty()) {
        std::fflush(stdout);
        put(decided, "");
        _exit(2);
    }
    play(from, store, decided, other_decided);
}

// Starts raced by a second start, by a run on the former folder and by a kill at a random moment,
// many tries each, on one file system and across two: after each try and the next start after it,
// every byte of the former saves is in the save folder that start uses (and what the run stored
// in it or in the folder the run played on), no two bodies played on one folder, and nothing of a
// take-over's own is left.
TEST(SaveHome, RacedTakeOversLoseNothing) {
    cvtest::TempDir dir;
    OtherFileSystem other(dir.file("other-fs"));
    std::mt19937 random(4099);
    enum Race { TWO_STARTS, A_RUN_ON_THE_FORMER_FOLDER, A_START_KILLED };
    const char* race_names[] = {"two starts", "a start and a run on the former folder",
                                "a start killed at a random moment, and a second start"};
    const int tries = 40;
    int n = 0, taken = 0, refused = 0, killed = 0;
    for (bool across : {false, true}) {
        for (Race race : {TWO_STARTS, A_RUN_ON_THE_FORMER_FOLDER, A_START_KILLED}) {
            for (int t = 0; t < tries; t++) {
                SCOPED_TRACE(std::string(across ? "across file systems, " : "one file system, ") +
                             race_names[race] + ", try " + std::to_string(t) + " (" + other.how() + ")");
                const Place p = place_for(dir, other, across, n++);
                const Files saved = former(p.from, 1 << 20, random);
                if (t % 2) fresh(p.to);
                const std::string a_decided = dir.file("a" + std::to_string(n)),
                                  b_decided = dir.file("b" + std::to_string(n));
                const int delay_us = int(random() % 3000), kill_us = int(random() % 8000);
                const std::string store(1000 + random() % 1000, 'r');
                const bool kill_a = race == A_START_KILLED;
                Faults faults;
                faults.across = across && other.dir().empty();
                const std::vector<std::function<void()>> bodies = {
                    [&] {
                        faults.set();
                        if (kill_a)
                            std::thread([&] {
                                std::this_thread::sleep_for(std::chrono::microseconds(kill_us));
                                kill(getpid(), SIGKILL);
                            }).detach();
                        start_body(p.from, p.to, a_decided, kill_a ? "" : b_decided);
                    },
                    [&] {
                        faults.set();
                        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
                        if (race == A_RUN_ON_THE_FORMER_FOLDER)
                            former_run_body(p.from, store, b_decided, a_decided);
                        else
                            start_body(p.from, p.to, b_decided, kill_a ? "" : a_decided);
                    }};
                const std::vector<cvtest::RunResult> r = cvtest::run_in_children(bodies, 60);
                const Outcome a = outcome_of(r[0]), b = outcome_of(r[1]);
                if (kill_a) {
                    killed += r[0].status == 128 + SIGKILL && a.played.empty();
                } else {
                    EXPECT_EQ(r[0].status, a.played.empty() ? 2 : 0) << r[0].out << r[0].err;
                    EXPECT_EQ(r[1].status, b.played.empty() ? 2 : 0) << r[1].out << r[1].err;
                }
                EXPECT_EQ(r[0].out.find("taken again"), std::string::npos) << r[0].out;
                EXPECT_EQ(r[1].out.find("taken again"), std::string::npos) << r[1].out;
                EXPECT_TRUE(a.kept && b.kept) << r[0].out << "\n" << r[1].out;
                // (A start killed after its play began ends it there: a second one may play after.)
                if (!kill_a)
                    EXPECT_FALSE(!a.played.empty() && a.played == b.played)
                        << "two played on " << a.played << ":\n"
                        << r[0].out << "\n"
                        << r[1].out;
                if (race == TWO_STARTS)
                    EXPECT_EQ(a.played.empty() + b.played.empty(), 1) << r[0].out << r[1].out;
                for (const Outcome& o : {a, b}) {
                    EXPECT_EQ(o.line.find("left as it is"), std::string::npos) << o.line;
                    taken += o.line.rfind("[SAVE] save folder taken over", 0) == 0;
                    refused += o.line.rfind("!! ", 0) == 0;
                }
                // The next start, and where everything is.
                const cvtest::RunResult next = take_over_in_child(p.from, p.to, faults);
                ASSERT_EQ(next.status, 0) << next.err;
                Files to = saves_of(p.to), from = saves_of(p.from);
                const std::string stored = "files/slot0.start.sav.replaced.1";
                // A run on the former folder's place after the take-over plays on a folder of its
                // own there, which the next start leaves as it is.
                const bool ran_after = b.played == p.from && from.count(stored);
                if (!ran_after) EXPECT_EQ(next.out.find("left as it is"), std::string::npos) << next.out;
                if (b.played == p.from) {
                    EXPECT_TRUE(to[stored] == store || from[stored] == store)
                        << "the run's own store is lost";
                    to.erase(stored);
                }
                for (const auto& [path, bytes] : saved)
                    EXPECT_TRUE(to.count(path) && to[path] == bytes)
                        << path << " is not whole in the save folder";
                EXPECT_EQ(beside(p.to), std::vector<std::string>{}) << "left beside the save folder";
                EXPECT_EQ(beside(p.from), std::vector<std::string>{}) << "left beside the former folder";
            }
        }
    }
    // The races went both ways.
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
    std::printf(
        "[ RACES    ] %d tries: %d taken over by a raced start, %d refused, %d killed before playing (%s)\n",
        n, taken, refused, killed, other.how().c_str());
}

}  // namespace
