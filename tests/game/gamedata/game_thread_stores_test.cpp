// The game thread's stores, which the storing thread finishes: the game thread flushes nothing
// itself, each store is whole and in place once finished (its file and folder flushed, the old
// file kept as the backup), the files change in the order they were stored, also against a store
// of another thread, and the run's end waits for a store the storing thread holds.
//
// What the process asks of the system is witnessed by the hook that the program's runs preload
// (tests/preload/store_calls.cpp), linked into this test program: each fsync and rename is
// logged with its thread.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "../core/kernel_test_util.h"
#include "game/gamedata/save_files.h"
#include "game/render/file_streams.h"
#include "game/system/files/file_system.h"
#include "host.h"
#include "profile_test_util.h"
#include "run_end.h"
#include "sanitizer.h"
#include "save_folder_listing.h"

using namespace pftest;

namespace {

namespace fs = std::filesystem;

struct Call {
    long tid;
    std::string what, path, to;
    int result = 0;  // the call's: 0 when it succeeded
};

std::vector<Call> read_calls(const std::string& log) {
    std::vector<Call> calls;
    std::istringstream in(cvtest::read_text(log));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Call c;
        words >> c.tid >> c.what >> c.path;
        long micros = 0;
        if (c.what == "rename")
            words >> c.to >> c.result;
        else
            words >> micros >> c.result;
        calls.push_back(c);
    }
    return calls;
}

long this_thread() { return long(::syscall(SYS_gettid)); }

// Stores a document that holds `value` at a path of the save folder through the game's writer.
bool store(const char16_t* path, s32 value) {
    const u32 d = ps::new_empty_document(sp());
    ps::write_int(ps::root_of(d, sp()), u"value", value, sp());
    Text p(path);
    const bool ok = savefiles::write(d, p.addr(), sp());
    ps::delete_document(d, sp());
    return ok;
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The renames of the log into the folder, by the file's name, in the order they were made.
std::vector<std::string> renamed(const std::vector<Call>& log) {
    std::vector<std::string> names;
    for (const Call& c : log)
        if (c.what == "rename" && c.result == 0 && !ends_with(c.to, ".bak"))
            names.push_back(fs::path(c.to).filename().string());
    return names;
}

// What the log shows out of order: each temporary file is flushed before its rename, and the
// folder after it, before the next file's flush; empty when all is in order.
std::string flush_order_faults(const std::vector<Call>& log, const std::string& folder) {
    std::string flushed, faults;
    bool folder_due = false;
    for (const Call& c : log) {
        if (c.what == "fsync" && c.path == folder) folder_due = false;
        if (c.what == "fsync" && ends_with(c.path, ".saving")) {
            if (folder_due) faults += "no folder flush before " + c.path + "\n";
            flushed = c.path;
        }
        if (c.what == "rename" && c.result == 0 && !ends_with(c.to, ".bak")) {
            if (flushed != c.path) faults += "no flush of " + c.path + " before its rename\n";
            flushed.clear();
            folder_due = true;
        }
    }
    if (folder_due) faults += "no folder flush after the last rename\n";
    return faults;
}

class GameThreadStores : public testing::Test {
protected:
    cvtest::TempDir logs;
    std::string calls = logs.file("calls.log");
    // Before any flush of this process: the hook opens its log at its first call.
    void SetUp() override {
        setenv("STORE_CALLS_LOG", calls.c_str(), 1);
        ensure_environment();
    }
};

// Three stores of the game thread (one file twice, then another): no flush on the game thread;
// the storing thread flushes each file before its rename and the folder after it; the second
// store of a file waits for the first, whose file becomes its backup; all in the order stored.
TEST_F(GameThreadStores, TheGameThreadFlushesNothingAndEachStoreLandsWholeInOrder) {
    Folders f;
    const cvtest::RunResult r = run_checked([&] {
        f.mount_all();
        runend::claim_game_thread();
        std::printf("[game] %ld\n", this_thread());
        EXPECT_TRUE(store(u"root/a.sav", 1));
        EXPECT_TRUE(store(u"root/a.sav", 2));
        EXPECT_TRUE(store(u"root/b.sav", 3));
        EXPECT_TRUE(wait_for_handed_stores(runend::STORE_WAIT_S)) << "the stores did not finish";
    });
    long game = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("[game] "), "[game] %ld", &game), 1) << r.out;
    const std::vector<Call> log = read_calls(calls);
    const std::string folder = fs::canonical(f.save.path()).string();
    int on_game = 0, files = 0, folders = 0;
    for (const Call& c : log) {
        if (c.what != "fsync") continue;
        on_game += c.tid == game;
        files += ends_with(c.path, ".sav.saving");
        folders += c.path == folder;
    }
    EXPECT_EQ(on_game, 0) << cvtest::read_text(calls);
    EXPECT_EQ(files, 3) << cvtest::read_text(calls);
    EXPECT_GE(folders, 3) << cvtest::read_text(calls);
    EXPECT_EQ(flush_order_faults(log, folder), "") << cvtest::read_text(calls);
    EXPECT_EQ(renamed(log), (std::vector<std::string>{"a.sav", "a.sav", "b.sav"}));
    EXPECT_EQ(value_in(f.saved("a.sav")), 2);
    EXPECT_EQ(value_in(f.saved("a.sav.bak")), 1);
    EXPECT_EQ(value_in(f.saved("b.sav")), 3);
    for (const auto& e : fs::directory_iterator(f.save.path()))
        EXPECT_FALSE(ends_with(e.path().string(), SAVE_SUFFIX)) << e.path();
}

// The storing thread holds the game thread's store of a slot's progress (the test hook, until a
// second after the run's end): the run's end waits for it, alone, and with a store of another
// thread, of the slot's start file, that was made meanwhile and waits for it, whether committed
// by the game's writer or by the write stream's end: the progress is in place first, then the
// start file.
TEST_F(GameThreadStores, TheRunsEndWaitsForAHeldStoreAndAnotherThreadsStoreComesAfterIt) {
    enum Other { None, Committed, StreamEnd };
    for (const Other other_store : {None, Committed, StreamEnd}) {
        SCOPED_TRACE(other_store == None        ? "alone"
                     : other_store == Committed ? "with another thread's committed store"
                                                : "with another thread's store ended by its stream");
        Folders f;
        fs::remove(calls);
        const cvtest::RunResult r = run_checked([&] {
            setenv("CV_HOLD_STORE", "slot0.progress.sav:1", 1);
            f.mount_all();
            runend::claim_game_thread();
            EXPECT_TRUE(store(u"root/slot0.progress.sav", 5));
            while (runend::held_store_pending()) usleep(1000);
            std::thread other;
            if (other_store == Committed) {
                other = std::thread([] {
                    ensure_environment();
                    EXPECT_TRUE(store(u"root/slot0.start.sav", 6));
                });
            } else if (other_store == StreamEnd) {
                other = std::thread([] {
                    ensure_environment();
                    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
                    Text p(u"root/slot0.start.sav");
                    SharedPtr s{0, 0};
                    call_ind(ref<u32>(ref<u32>(fs) + 4 * 3), gaddr(&s), fs, p.addr(), 0, sp());
                    const char text[] = "six";
                    EXPECT_TRUE(s.obj && lo32(vcall(s.obj, 2, gaddr(text), 3, 0, sp())) == 3);
                    shared_release(s, sp());  // the stream's end puts the file in place
                });
            }
            // Its store has begun (its temporary file is there): the end does not keep it from
            // being made.
            if (other_store != None)
                while (!fs::exists(f.saved("slot0.start.sav") + SAVE_SUFFIX)) usleep(1000);
            EXPECT_EQ(runend::finish_stores(), "");
            // The end came after the stores were in place.
            const Bytes start =
                fs::exists(f.saved("slot0.start.sav")) ? read_host(f.saved("slot0.start.sav")) : Bytes{};
            std::printf("[ended] progress=%d start=%d text=%s\n", value_in(f.saved("slot0.progress.sav")),
                        value_in(f.saved("slot0.start.sav")),
                        other_store == StreamEnd ? std::string(start.begin(), start.end()).c_str() : "");
            if (other.joinable()) other.join();
        });
        EXPECT_NE(r.err.find("[SAVE] store held until 1 s after the run's end: file="), std::string::npos)
            << r.err;
        const char* ended = other_store == None        ? "[ended] progress=5 start=-1 text=\n"
                            : other_store == Committed ? "[ended] progress=5 start=6 text=\n"
                                                       : "[ended] progress=5 start=-1 text=six\n";
        EXPECT_NE(r.out.find(ended), std::string::npos) << r.out << r.err;
        const std::vector<std::string> order =
            other_store != None ? std::vector<std::string>{"slot0.progress.sav", "slot0.start.sav"}
                                : std::vector<std::string>{"slot0.progress.sav"};
        EXPECT_EQ(renamed(read_calls(calls)), order);
    }
}

// A file whose store failed stays failing (the window's title names it) until a store of it is in
// place: a store handed to the storing thread does not clear it while the thread holds it, and
// clears it once it lands; when it fails there instead, it is named in a line of its own that
// counts the file's failures, and the file stays failing.
TEST_F(GameThreadStores, AFailingFileStaysFailingUntilTheStoringThreadHasItInPlace) {
    for (const bool lands : {true, false}) {
        SCOPED_TRACE(lands ? "the held store lands" : "the held store fails");
        Folders f;
        const cvtest::RunResult r = run_checked([&] {
            setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
            f.mount_all();
            runend::claim_game_thread();
            const std::string file = f.saved("slot0.progress.sav");
            ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
            EXPECT_FALSE(store(u"root/slot0.progress.sav", 1));  // refused on the game thread
            ASSERT_EQ(rmdir(file.c_str()), 0);
            EXPECT_TRUE(store(u"root/slot0.progress.sav", 2));  // handed over, and held there
            while (runend::held_store_pending()) usleep(1000);
            std::fprintf(stderr, "held [%s]\n", runend::failing_saves().c_str());
            if (!lands) {
                // A folder that is not empty takes the file's place: the rename fails.
                ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
                ASSERT_EQ(mkdir((file + "/inside").c_str(), 0755), 0);
            }
            runend::finish_stores();
            std::fprintf(stderr, "ended [%s] value=%d\n", runend::failing_saves().c_str(),
                         lands ? value_in(file) : -1);
        });
        const std::string file = f.saved("slot0.progress.sav");
        EXPECT_NE(r.err.find("held [save failed: " + file + " ("), std::string::npos) << r.err;
        if (lands) {
            EXPECT_NE(r.err.find("ended [] value=2\n"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find("ended [save failed: " + file + " ("), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("[SAVE] write failed file=" + file + " reason="), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(" (failure 2 of this file)\n"), std::string::npos) << r.err;
        }
    }
}

// A damaged file is replaced only once its copy is in place: the copy the game thread hands to
// the storing thread, behind a store the thread holds, fails there (a folder not empty has taken
// its name meanwhile), so the save that would replace the damaged file is refused and the file
// keeps its bytes.
TEST_F(GameThreadStores, ADamagedFileIsNotReplacedWhenItsCopyFailsOnTheStoringThread) {
    Folders f;
    const Bytes damaged = {'n', 'o', ' ', 's', 'a', 'v', 'e'};
    const std::string file = f.saved("a.sav"), copy = file + ".damaged";
    const cvtest::RunResult r = run_checked([&] {
        setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
        f.mount_all();
        runend::claim_game_thread();
        write_host(file, damaged);
        EXPECT_TRUE(store(u"root/slot0.progress.sav", 1));  // held at the storing thread
        while (runend::held_store_pending()) usleep(1000);
        std::thread end([&] {
            // The copy waits behind the held store: a folder takes its name, then the hold ends
            // (once the save of the damaged file has begun, when it is not refused).
            while (!fs::exists(copy + SAVE_SUFFIX)) usleep(1000);
            EXPECT_EQ(mkdir(copy.c_str(), 0755), 0);
            EXPECT_EQ(mkdir((copy + "/inside").c_str(), 0755), 0);
            for (int i = 0; i < 1000 && !fs::exists(file + SAVE_SUFFIX); i++) usleep(1000);
            runend::finish_stores();
        });
        const bool stored = store(u"root/a.sav", 2);
        end.join();
        EXPECT_TRUE(wait_for_handed_stores(runend::STORE_WAIT_S));
        std::printf("[stored] %d damaged kept %d\n", stored, read_host(file) == damaged);
    });
    EXPECT_NE(r.out.find("[stored] 0 damaged kept 1\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("[SAVE] write failed file=" + copy + " reason="), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", not replaced\n"), std::string::npos) << r.err;
}

// A fatal end (an exit with status 3) waits for the stores handed to the storing thread, at most
// the end's wait, then ends with its status: a store that outlasts the wait (the hook holds it)
// goes on using the run's end records while the exit destroys what the process made.
TEST_F(GameThreadStores, AFatalEndEndsWithItsStatusThoughAStoreOutlastsItsWait) {
    Folders f;
    const cvtest::RunResult r = cvtest::run_in_child(
        [&] {
            ensure_environment();
            setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
            f.mount_all();
            runend::claim_game_thread();
            EXPECT_TRUE(store(u"root/slot0.progress.sav", 1));
            while (runend::held_store_pending()) usleep(1000);
            std::printf("[held]\n");
            std::fflush(stdout);
            std::exit(3);
        },
        4 * runend::STORE_WAIT_S);
    EXPECT_EQ(r.out, "[held]\n") << r.err;
    EXPECT_EQ(r.status, 3) << r.err;
}

// More stores than the storing thread's table holds, made while a slow disk holds that thread
// up: a store that finds the table full is made on the game thread itself, after those handed
// before it, and the next ones are handed again; none is dropped, each file holds its value and
// the files change in the order they were stored.
TEST_F(GameThreadStores, AStoreThatFindsTheHandedTableFullIsMadeOnTheGameThreadInItsTurn) {
    constexpr int STORES = 80;
    Folders f;
    fs::remove(calls);
    const auto name = [](int i) { return "t" + std::to_string(100 + i) + ".sav"; };
    const cvtest::RunResult r = run_checked([&] {
        setenv("STORE_CALLS_FSYNC_MS", "3", 1);
        f.mount_all();
        runend::claim_game_thread();
        const unsigned before = stores_handed_over_here();
        for (int i = 0; i < STORES; i++) {
            const std::string n = "root/" + name(i);
            EXPECT_TRUE(store(std::u16string(n.begin(), n.end()).c_str(), i));
        }
        EXPECT_TRUE(wait_for_handed_stores(runend::STORE_WAIT_S));
        std::printf("[handed] %u\n", stores_handed_over_here() - before);
    });
    unsigned handed = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("[handed] "), "[handed] %u", &handed), 1) << r.out;
    EXPECT_LT(handed, unsigned(STORES)) << "no store found the table full";
    std::vector<std::string> order;
    for (int i = 0; i < STORES; i++) {
        EXPECT_EQ(value_in(f.saved(name(i))), i) << name(i);
        order.push_back(name(i));
    }
    EXPECT_EQ(renamed(read_calls(calls)), order);
}

// ---- a fatal signal ----

// The storing thread's id, found by its name among the process's threads; 0 when there is none.
pid_t storing_thread_id() {
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        if (cvtest::read_text(task.path().string() + "/comm") == "storing\n")
            return pid_t(std::stol(task.path().filename().string()));
    return 0;
}

// The last line of a text.
std::string last_line(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// A crash on the game thread (each fatal signal: a null write's SIGSEGV, SIGBUS, a division by
// zero's SIGFPE, a trap's SIGILL, abort()'s SIGABRT) just after three stores were handed to the
// storing thread, which the test hook holds before the first of them: the handler finishes all
// three itself, in the order they were handed, before the status-139 end, and its last line
// counts them. No temporary file is left.
TEST_F(GameThreadStores, AFatalSignalFinishesTheHandedStoresTheStoringThreadHasNotBegun) {
    const struct {
        const char* what;
        int sig;
        void (*crash)();
    } faults[] = {
        {"a null write", SIGSEGV, [] { *static_cast<volatile int*>(nullptr) = 1; }},
        {"SIGBUS", SIGBUS, [] { raise(SIGBUS); }},
        {"a division by zero", SIGFPE,
         [] {
             volatile int zero = 0;
             volatile int x = 7 / zero;
             (void)x;
         }},
        {"a trap", SIGILL, [] { __builtin_trap(); }},
        {"abort()", SIGABRT, [] { std::abort(); }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        Folders f;
        fs::remove(calls);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ensure_environment();
            install_fatal_handlers();
            setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
            f.mount_all();
            runend::claim_game_thread();
            store(u"root/slot0.progress.sav", 1);
            while (runend::held_store_pending()) usleep(1000);
            store(u"root/a.sav", 2);
            store(u"root/b.sav", 3);
            std::printf("[handed] %u\n", stores_handed_over_here());
            std::fflush(stdout);
            // The sanitizers report a fault of their own kind first: the signal is sent there.
            if (cvtest::kSanitizerBuild) raise(fault.sig);
            fault.crash();
        });
        EXPECT_EQ(r.status, 139) << r.err;
        EXPECT_EQ(r.out, "[handed] 3\n") << r.err;
        EXPECT_NE(r.err.find("!! signal " + std::to_string(fault.sig) + " at pc="), std::string::npos)
            << r.err;
        EXPECT_EQ(last_line(r.err), "!! the stores handed to the storing thread: 3 finished, 0 dropped")
            << r.err;
        EXPECT_EQ(value_in(f.saved("slot0.progress.sav")), 1);
        EXPECT_EQ(value_in(f.saved("a.sav")), 2);
        EXPECT_EQ(value_in(f.saved("b.sav")), 3);
        EXPECT_EQ(renamed(read_calls(calls)),
                  (std::vector<std::string>{"slot0.progress.sav", "a.sav", "b.sav"}));
        for (const auto& e : fs::directory_iterator(f.save.path()))
            EXPECT_FALSE(ends_with(e.path().string(), SAVE_SUFFIX)) << e.path();
    }
}

// A fatal signal that lands on the storing thread while it is in the middle of a store (a slow
// disk holds it in the flush of the first of two), or a crash elsewhere while it is: sent by
// another process, or to the process, the signal is no fault of that thread, which passes it on
// to the game thread, whose handler waits for that store, finishes the second and names the
// sender; sent by the program to that thread (as abort() there is), it is the storing thread's
// own fault, and its handler finishes the store it cut, from the step it reached, and the next.
// A store the end cannot wait for (the disk holds it past the end's bound) is dropped with the
// ones after it. Each dropped store has a line, and its new file stays, whole, for the next start.
TEST_F(GameThreadStores, AFatalSignalWhileTheStoringThreadIsInAStoreFinishesThatStoreAndTheNext) {
    // The address checker's thread records fail their own checks when a signal aimed at a thread
    // comes under user-mode emulation (as the watchdog's test says).
    if (cvtest::sanitizer_under_emulation())
        GTEST_SKIP() << "signals to threads under the sanitizers in emulation";
    enum Sender { Outside, ToTheProcess, Itself, GameThreadCrash };
    const struct {
        const char* what;
        Sender sender;
        int sig;
        const char* slow_ms;
        std::string last;
    } rows[] = {
        {"SIGSEGV from another process", Outside, SIGSEGV, "400",
         "!! the stores handed to the storing thread: 2 finished, 0 dropped"},
        {"SIGBUS from another process", Outside, SIGBUS, "400",
         "!! the stores handed to the storing thread: 2 finished, 0 dropped"},
        {"SIGSEGV queued to the process, landing on the storing thread", ToTheProcess, SIGSEGV, "400",
         "!! the stores handed to the storing thread: 2 finished, 0 dropped"},
        {"SIGABRT the program sent to the storing thread", Itself, SIGABRT, "400",
         "!! the stores handed to the storing thread: 2 finished, 0 dropped"},
        {"a crash on the game thread past the end's bound", GameThreadCrash, SIGSEGV, "8000",
         "!! the stores handed to the storing thread: 0 finished, 2 dropped (not finished in time)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Folders f;
        const cvtest::RunResult r = cvtest::run_in_child(
            [&] {
                ensure_environment();
                install_fatal_handlers();
                setenv("STORE_CALLS_FSYNC_MS", row.slow_ms, 1);
                f.mount_all();
                runend::claim_game_thread();
                store(u"root/a.sav", 1);
                store(u"root/b.sav", 2);
                usleep(100 * 1000);  // the storing thread is in the first store's flush
                const pid_t storing = storing_thread_id();
                std::printf("[mid-store] storing=%d a=%d\n", storing != 0, int(fs::exists(f.saved("a.sav"))));
                std::fflush(stdout);
                if (row.sender == Outside) {
                    const pid_t self = getpid();
                    const pid_t sender = fork();
                    if (sender == 0) {
                        // Once the game thread is out of fork(), where the report's backtrace
                        // would wait for a lock the fork holds.
                        usleep(50 * 1000);
                        syscall(SYS_tgkill, self, storing, row.sig);
                        _exit(0);
                    }
                    std::printf("[sender] %d\n", int(sender));
                    std::fflush(stdout);
                } else if (row.sender == ToTheProcess) {
                    // As sigqueue() to the process does when the system gives it to that thread.
                    siginfo_t info{};
                    info.si_signo = row.sig;
                    info.si_code = SI_QUEUE;
                    info.si_pid = getpid();
                    info.si_uid = getuid();
                    if (syscall(SYS_rt_tgsigqueueinfo, getpid(), storing, row.sig, &info) != 0)
                        std::printf("[not sent] %s\n", std::strerror(errno));
                } else if (row.sender == Itself) {
                    syscall(SYS_tgkill, getpid(), storing, row.sig);
                } else {
                    raise(row.sig);
                }
                sleep(30);
                std::printf("[no end]\n");
            },
            60);
        EXPECT_EQ(r.status, 139) << r.err;
        EXPECT_EQ(r.out.rfind("[mid-store] storing=1 a=0\n", 0), 0u) << r.out;
        EXPECT_EQ(last_line(r.err), row.last) << r.err;
        if (row.sender == Outside || row.sender == ToTheProcess) {
            std::string by = "the program itself";
            if (const size_t at = r.out.find("[sender] "); row.sender == Outside) {
                ASSERT_NE(at, std::string::npos) << r.out;
                by = "process " + r.out.substr(at + 9, r.out.find('\n', at) - at - 9);
            }
            EXPECT_NE(r.err.find(", sent by " + by + " (passed on by the storing thread)\n"),
                      std::string::npos)
                << r.err;
        }
        if (row.sender != GameThreadCrash) {
            EXPECT_EQ(value_in(f.saved("a.sav")), 1);
            EXPECT_EQ(value_in(f.saved("b.sav")), 2);
        } else {
            for (const char* name : {"a.sav", "b.sav"}) {
                const std::string target = f.saved(name);
                EXPECT_NE(
                    r.err.find("[SAVE] store dropped by the fatal end: file=" + target +
                               " (its new file stays as " + target + SAVE_SUFFIX + " for the next start)\n"),
                    std::string::npos)
                    << r.err;
                EXPECT_FALSE(fs::exists(target)) << name;
            }
            EXPECT_EQ(value_in(f.saved("a.sav") + SAVE_SUFFIX), 1);
            EXPECT_EQ(value_in(f.saved("b.sav") + SAVE_SUFFIX), 2);
        }
    }
}

// ---- the fatal end's own faults, and a fatal signal at each step of a store ----

// A fault the kernel reports (a write where no page is mapped), which the sanitizers do not take
// for one of their own.
[[gnu::noinline]] void fault_here() {
    volatile uintptr_t where = 16;
    *reinterpret_cast<volatile char*>(where) = 1;
}

// A recursion that overflows the thread's stack.
[[gnu::noinline]] int overflow_stack(int depth) {
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == INT_MIN) return 0;
    return overflow_stack(depth + 1) + frame[0];
}

// What the storing thread's step hook does when the first store it meets after the hook is set
// reaches the row's step, once the game thread has handed over what it stores (`go`).
enum class AtStep { Fault, Raise, Overflow, Wait, WaitThenFault, Stay, FaultTheEnd };
struct StepHook {
    int step = -1;
    AtStep what = AtStep::Wait;
    std::atomic<bool> reached{false}, go{false};
    std::atomic<bool> end_begun{false};  // the fatal end's first line is written
    std::atomic<pid_t> game{0};          // the game thread, whose fatal end FaultTheEnd faults
};
StepHook g_at;

void at_storing_step(int step) {
    if (step != g_at.step || g_at.reached.exchange(true)) return;
    for (int i = 0; i < 5000 && !g_at.go; i++) usleep(1000);
    switch (g_at.what) {
        case AtStep::Fault:
            fault_here();
            break;
        case AtStep::Raise:
            raise(SIGSEGV);
            break;
        case AtStep::Overflow:
            overflow_stack(0);
            break;
        case AtStep::Wait: {
            // A slow step: the signal comes meanwhile, and the store goes on.
            timespec left{0, 300 * 1000 * 1000};
            while (nanosleep(&left, &left) != 0) {
            }
            break;
        }
        case AtStep::WaitThenFault:
            // Once the game thread's end is under way, and waits for this store.
            usleep(200 * 1000);
            fault_here();
            break;
        case AtStep::Stay:
            // Held for the rest of the run, as by a lock the crashed thread holds.
            for (;;) pause();
        case AtStep::FaultTheEnd:
            // Once the game thread's end waits for this store: a second fault there, which ends
            // it by the short way while the store stays where it is.
            for (int i = 0; i < 20000 && !g_at.end_begun; i++) usleep(1000);
            usleep(500 * 1000);
            syscall(SYS_tgkill, getpid(), g_at.game.load(), SIGSEGV);
            for (;;) pause();
    }
}

// A crash on the game thread (the test's), as the sanitizers let it reach the handlers.
void crash_game_thread() {
    if (cvtest::kSanitizerBuild) raise(SIGSEGV);
    fault_here();
}

// The files of a store that landed: the file holds its value, and no temporary file is left.
void expect_in_place(const Folders& f, const std::vector<std::pair<std::string, s32>>& files) {
    for (const auto& [name, value] : files) EXPECT_EQ(value_in(f.saved(name)), value) << name;
    for (const auto& e : fs::directory_iterator(f.save.path()))
        EXPECT_FALSE(ends_with(e.path().string(), SAVE_SUFFIX)) << e.path();
}

// A stack overflow, on the game thread or on the storing thread in the middle of a store: the
// handler runs on the thread's signal stack, says so, and finishes the stores handed over (also
// the one the storing thread was cut in) before its last line.
TEST_F(GameThreadStores, AStackOverflowEndsWithTheHandedStoresFinished) {
    for (const bool storing : {false, true}) {
        SCOPED_TRACE(storing ? "the storing thread" : "the game thread");
        Folders f;
        fs::remove(calls);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ensure_environment();
            install_fatal_handlers();
            f.mount_all();
            runend::claim_game_thread();
            g_at.step = STORE_BEGUN;
            g_at.what = storing ? AtStep::Overflow : AtStep::Wait;
            g_storing_step_hook = at_storing_step;
            store(u"root/a.sav", 1);
            store(u"root/b.sav", 2);
            g_at.go = true;
            while (!g_at.reached) usleep(1000);
            if (!storing) overflow_stack(0);
            sleep(30);
            std::printf("[no end]\n");
        });
        EXPECT_EQ(r.out, "") << r.err;
        EXPECT_NE(r.err.find("!! signal 11 at pc="), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" (the thread's stack overflowed)\n"), std::string::npos) << r.err;
        EXPECT_EQ(last_line(r.err), "!! the stores handed to the storing thread: 2 finished, 0 dropped")
            << r.err;
        EXPECT_EQ(r.status, 139) << r.err;
        expect_in_place(f, {{"a.sav", 1}, {"b.sav", 2}});
        EXPECT_EQ(flush_order_faults(read_calls(calls), fs::canonical(f.save.path()).string()), "")
            << cvtest::read_text(calls);
    }
}

// A fatal signal at each step of the storing thread's store (the second store of a file, which
// keeps the first as its backup, then another file's): a fault of that thread itself (the
// kernel's, or a signal it sent itself), a signal another process sent (to the process, landing
// on that thread, or to that thread), or a crash of the game thread meanwhile. However it came,
// the store is finished from the step it reached (the folder flushed after its rename), the next
// one too, and the last line counts both finished: no file is left under its temporary name.
TEST_F(GameThreadStores, AFatalSignalAtEachStepOfTheStoringThreadsStoreLeavesBothStoresFinished) {
    if (cvtest::sanitizer_under_emulation())
        GTEST_SKIP() << "signals to threads under the sanitizers in emulation";
    enum Sender { OwnFault, OwnSignal, KilledFromOutside, SentToItFromOutside, GameThreadCrash, BothCrash };
    const struct {
        const char* what;
        Sender sender;
    } senders[] = {
        {"a fault of the storing thread", OwnFault},
        {"a SIGSEGV the storing thread sent itself", OwnSignal},
        {"kill(2) from another process, landing on the storing thread", KilledFromOutside},
        {"a SIGSEGV another process sent to the storing thread", SentToItFromOutside},
        {"a crash of the game thread", GameThreadCrash},
        {"a crash of the game thread, then a fault of the storing thread", BothCrash},
    };
    const struct {
        const char* what;
        int step;
    } steps[] = {
        {"begun", STORE_BEGUN},
        {"recorded", STORE_RECORDED},
        {"flushed", STORE_FLUSHED},
        {"backup kept", STORE_BACKUP_KEPT},
        {"renamed", STORE_RENAMED},
        {"folder flushed", STORE_FOLDER_FLUSHED},
        {"marked finished", STORE_FINISHED},
    };
    for (const auto& sender : senders)
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(sender.what) + " at the step: " + step.what);
            Folders f;
            fs::remove(calls);
            const cvtest::RunResult r = cvtest::run_in_child([&] {
                ensure_environment();
                install_fatal_handlers();
                f.mount_all();
                runend::claim_game_thread();
                store(u"root/a.sav", 1);
                if (!wait_for_handed_stores(runend::STORE_WAIT_S))
                    std::printf("[first store not finished]\n");
                g_at.step = step.step;
                g_at.what = sender.sender == OwnFault     ? AtStep::Fault
                            : sender.sender == OwnSignal  ? AtStep::Raise
                            : sender.sender == BothCrash  ? AtStep::WaitThenFault
                            : step.step == STORE_FINISHED ? AtStep::Stay
                                                          : AtStep::Wait;
                g_storing_step_hook = at_storing_step;
                store(u"root/a.sav", 2);
                store(u"root/b.sav", 3);
                g_at.go = true;
                for (int i = 0; i < 5000 && !g_at.reached; i++) usleep(1000);
                const pid_t storing = storing_thread_id(), self = getpid();
                std::fflush(stdout);
                if (sender.sender == KilledFromOutside) {
                    // The signal sent to the process lands on the one thread that does not block
                    // it; the storing thread passes it on to this one.
                    sigset_t fatal;
                    sigemptyset(&fatal);
                    sigaddset(&fatal, SIGSEGV);
                    pthread_sigmask(SIG_BLOCK, &fatal, nullptr);
                    if (fork() == 0) {
                        kill(self, SIGSEGV);
                        _exit(0);
                    }
                    for (int i = 0; i < 5000 && !fatal_signal_passed_on_from(); i++) usleep(1000);
                    pthread_sigmask(SIG_UNBLOCK, &fatal, nullptr);
                } else if (sender.sender == SentToItFromOutside) {
                    if (fork() == 0) {
                        syscall(SYS_tgkill, self, storing, SIGSEGV);
                        _exit(0);
                    }
                } else if (sender.sender == GameThreadCrash || sender.sender == BothCrash) {
                    crash_game_thread();
                }
                sleep(30);
                std::printf("[no end]\n");
            });
            EXPECT_EQ(r.out, "") << r.err;
            const char* report =
                sender.sender == OwnFault    ? ", fault address 0x10\n"
                : sender.sender == OwnSignal ? ", sent by the program itself\n"
                : sender.sender == GameThreadCrash || sender.sender == BothCrash
                    ? (cvtest::kSanitizerBuild ? ", sent by the program itself\n" : ", fault address 0x10\n")
                    : " (passed on by the storing thread)\n";
            EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
            EXPECT_EQ(last_line(r.err), "!! the stores handed to the storing thread: 2 finished, 0 dropped")
                << r.err;
            EXPECT_EQ(r.status, 139) << r.err;
            expect_in_place(f, {{"a.sav", 2}, {"a.sav.bak", 1}, {"b.sav", 3}});
            const std::vector<Call> log = read_calls(calls);
            EXPECT_EQ(renamed(log), (std::vector<std::string>{"a.sav", "a.sav", "b.sav"}));
            EXPECT_EQ(flush_order_faults(log, fs::canonical(f.save.path()).string()), "")
                << cvtest::read_text(calls);
        }
}

// A store the fatal end cannot finish (the storing thread is held in it at each of its steps, and
// a second fault ends the end while it waits for it) is counted by the step it reached: past its
// rename (marked, or made and not marked yet) it is finished, its file in place; before it, it is
// dropped, named, its new file kept under the temporary name with its record, and the next start
// puts it in place (one held before its record was made is kept aside, named). A store the end
// had not begun is dropped too, recorded by the end, and put in place by the next start.
TEST_F(GameThreadStores, AStoreTheFatalEndCannotFinishIsCountedByTheStepItReached) {
    if (cvtest::sanitizer_under_emulation())
        GTEST_SKIP() << "signals to threads under the sanitizers in emulation";
    const struct {
        const char* what;
        int step;  // where the storing thread is held: the step before it is marked
        bool finished;
    } rows[] = {
        {"begun", STORE_BEGUN, false},
        {"recorded, not marked", STORE_RECORDED, false},
        {"flushed, not marked", STORE_FLUSHED, false},
        {"backup kept, not marked", STORE_BACKUP_KEPT, false},
        {"renamed, not marked", STORE_RENAMED, true},
        {"renamed, the folder flushed, not marked", STORE_FOLDER_FLUSHED, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Folders f{false};  // mounted in each run's process
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ensure_environment();
            install_fatal_handlers();
            f.mount_all();
            runend::claim_game_thread();
            store(u"root/a.sav", 1);
            if (!wait_for_handed_stores(runend::STORE_WAIT_S)) std::printf("[first store not finished]\n");
            g_at.step = row.step;
            g_at.what = AtStep::FaultTheEnd;
            g_at.game = pid_t(this_thread());
            g_storing_step_hook = at_storing_step;
            g_fatal_end_hook = [](int point) {
                if (point == FATAL_END_REPORTED) g_at.end_begun = true;
            };
            store(u"root/a.sav", 2);
            store(u"root/b.sav", 3);
            g_at.go = true;
            for (int i = 0; i < 5000 && !g_at.reached; i++) usleep(1000);
            std::fflush(stdout);
            crash_game_thread();
        });
        EXPECT_EQ(r.out, "") << r.err;
        EXPECT_EQ(r.status, 139) << r.err;
        EXPECT_EQ(last_line(r.err), std::string("!! the stores handed to the storing thread: ") +
                                        (row.finished ? "1 finished, 1 dropped" : "0 finished, 2 dropped") +
                                        " (a second fault in the fatal end: signal 11)")
            << r.err;
        const std::string a = f.saved("a.sav"), b = f.saved("b.sav");
        const auto dropped = [&](const std::string& target) {
            return "[SAVE] store dropped by the fatal end: file=" + target + " (its new file stays as " +
                   target + SAVE_SUFFIX + " for the next start)\n";
        };
        EXPECT_EQ(r.err.find(dropped(a)) != std::string::npos, !row.finished) << r.err;
        EXPECT_NE(r.err.find(dropped(b)), std::string::npos) << r.err;
        EXPECT_EQ(value_in(row.finished ? a : a + SAVE_SUFFIX), 2);
        EXPECT_EQ(fs::exists(a + SAVE_SUFFIX), !row.finished);
        EXPECT_EQ(value_in(b + SAVE_SUFFIX), 3);
        // The next start.
        const cvtest::RunResult next = run_checked([&] {
            f.mount_all();
            for (const char16_t* path : {u"root/a.sav", u"root/b.sav"}) {
                Text p(path);
                ps::delete_document(savefiles::load(p.addr(), sp()), sp());
            }
        });
        const std::string put =
            "[SAVE] unfinished store found: file=" + a + SAVE_SUFFIX + "; put in place of " + a +
            " (the run before ended before its store was finished; the file it replaces is "
            "the backup " +
            a + ".bak)\n";
        const std::string aside = "[SAVE] unfinished store found: file=" + a + SAVE_SUFFIX + "; kept=" + a +
                                  SAVE_SUFFIX + ".not-its-store (no record of its store); " + a +
                                  " stays as it is\n";
        EXPECT_EQ(next.err, std::string(row.finished              ? ""
                                        : row.step == STORE_BEGUN ? aside
                                                                  : put) +
                                "[SAVE] unfinished store found: file=" + b + SAVE_SUFFIX +
                                "; put in place of " + b +
                                " (the run before ended before its store was finished)\n");
        EXPECT_EQ(value_in(a), row.step == STORE_BEGUN ? 1 : 2);
        EXPECT_EQ(value_in(a + ".bak"), row.step == STORE_BEGUN ? -1 : 1);
        EXPECT_EQ(value_in(b), 3);
    }
}

// A run killed (SIGKILL: no end of its own) while the storing thread is at the first of two stores
// of the game thread: the second, handed before the storing thread took the first or while the
// first waited for the disk, is recorded already, so the next start puts both in place (the
// first from the step it reached), as it would have after their steps.
TEST_F(GameThreadStores, AStoreHandedBehindAnotherIsRecordedBeforeTheStoringThreadReachesIt) {
    const struct {
        const char* what;
        int wait_at;  // where the first store waits until the second is handed
        int kill_at;  // where the run is killed
    } rows[] = {
        {"handed before the first store was taken", STORE_BEGUN, STORE_FLUSHED},
        {"handed while the first store was flushed", STORE_FLUSHED, STORE_BACKUP_KEPT},
    };
    static struct {
        int wait_at, kill_at;
        std::atomic<bool> waited{false}, go{false};
    } g_kill;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Folders f{false};  // mounted in each run's process
        g_kill.wait_at = row.wait_at;
        g_kill.kill_at = row.kill_at;
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ensure_environment();
            f.mount_all();
            runend::claim_game_thread();
            store(u"root/a.sav", 1);
            if (!wait_for_handed_stores(runend::STORE_WAIT_S)) std::printf("[first store not finished]\n");
            g_storing_step_hook = [](int step) {
                if (step == g_kill.wait_at && !g_kill.waited.exchange(true))
                    for (int i = 0; i < 5000 && !g_kill.go; i++) usleep(1000);
                if (step == g_kill.kill_at && g_kill.waited) kill(getpid(), SIGKILL);
            };
            store(u"root/a.sav", 2);
            if (row.wait_at != STORE_BEGUN)
                for (int i = 0; i < 5000 && !g_kill.waited; i++) usleep(1000);
            store(u"root/b.sav", 3);
            g_kill.go = true;
            sleep(30);
            std::printf("[not killed]\n");
        });
        ASSERT_EQ(r.status, 128 + SIGKILL) << r.out << r.err;
        const std::string a = f.saved("a.sav"), b = f.saved("b.sav");
        const cvtest::RunResult next = run_checked([&] {
            f.mount_all();
            for (const char16_t* path : {u"root/a.sav", u"root/b.sav"}) {
                Text p(path);
                ps::delete_document(savefiles::load(p.addr(), sp()), sp());
            }
        });
        const std::string tail = " (the run before ended before its store was finished";
        EXPECT_EQ(next.err, "[SAVE] unfinished store found: file=" + a + SAVE_SUFFIX + "; put in place of " +
                                a + tail + "; the file it replaces is the backup " + a + ".bak)\n" +
                                "[SAVE] unfinished store found: file=" + b + SAVE_SUFFIX +
                                "; put in place of " + b + tail + ")\n");
        EXPECT_EQ(value_in(a), 2);
        EXPECT_EQ(value_in(a + ".bak"), 1);
        EXPECT_EQ(value_in(b), 3);
    }
}

// A fault in the fatal end itself (a second fault, or an abort there), after its first line,
// while it finishes a store, just after it renamed one, or in its backtrace, or a fault at every
// point of it: the end stops by a short way, with a line that names the signal and a last line
// that says it came. A store whose new file is in place counts as finished; the stores it could
// not finish are dropped, each with its line, their new files kept for the next start; a second
// fault before the stores are dealt with still lets the end finish them.
TEST_F(GameThreadStores, AFaultInTheFatalEndEndsItWithALastLineThatSaysSo) {
    const struct {
        const char* what;
        int point;  // -1: every point
        bool abort;
        int finished;  // of the three stores, in their order: the others are dropped
        const char* why;
    } rows[] = {
        {"a fault after the first line", FATAL_END_REPORTED, false, 3,
         "a second fault in the fatal end: signal 11"},
        {"an abort after the first line", FATAL_END_REPORTED, true, 3,
         "a second fault in the fatal end: signal 6"},
        {"a fault in a store", FATAL_END_IN_STORE, false, 0, "a second fault in the fatal end: signal 11"},
        {"an abort in a store", FATAL_END_IN_STORE, true, 0, "a second fault in the fatal end: signal 6"},
        {"a fault just after a store's rename", FATAL_END_RENAMED, false, 1,
         "a second fault in the fatal end: signal 11"},
        {"a fault in the backtrace", FATAL_END_BACKTRACE, false, 3,
         "a second fault in the fatal end: signal 11"},
        {"an abort in the backtrace", FATAL_END_BACKTRACE, true, 3,
         "a second fault in the fatal end: signal 6"},
        {"a fault at every point", -1, false, 0, "repeated faults in the fatal end"},
    };
    static int g_point;
    static bool g_abort;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Folders f;
        g_point = row.point;
        g_abort = row.abort;
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ensure_environment();
            install_fatal_handlers();
            setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
            f.mount_all();
            runend::claim_game_thread();
            store(u"root/slot0.progress.sav", 1);
            while (runend::held_store_pending()) usleep(1000);
            store(u"root/a.sav", 2);
            store(u"root/b.sav", 3);
            g_fatal_end_hook = [](int point) {
                if (g_point != -1 && point != g_point) return;
                if (g_abort) std::abort();
                fault_here();
            };
            crash_game_thread();
        });
        EXPECT_NE(
            r.err.find(std::string("\n!! signal ") + (row.abort ? "6" : "11") + " in the fatal end at pc="),
            std::string::npos)
            << r.err;
        EXPECT_EQ(last_line(r.err),
                  "!! the stores handed to the storing thread: " + std::to_string(row.finished) +
                      " finished, " + std::to_string(3 - row.finished) + " dropped (" + row.why + ")")
            << r.err;
        EXPECT_EQ(r.status, 139) << r.err;
        const std::pair<std::string, s32> files[] = {{"slot0.progress.sav", 1}, {"a.sav", 2}, {"b.sav", 3}};
        for (int i = 0; i < 3; i++) {
            const std::string target = f.saved(files[i].first);
            const std::string dropped = "[SAVE] store dropped by the fatal end: file=" + target +
                                        " (its new file stays as " + target + SAVE_SUFFIX +
                                        " for the next start)\n";
            const bool in_place = i < row.finished;
            EXPECT_EQ(r.err.find(dropped) == std::string::npos, in_place) << r.err;
            EXPECT_EQ(value_in(in_place ? target : target + SAVE_SUFFIX), files[i].second) << target;
            EXPECT_EQ(fs::exists(in_place ? target + SAVE_SUFFIX : target), false) << target;
        }
    }
}

// Standard error that takes nothing: a full pipe no one reads, or a pipe whose reader is gone. The
// end does not wait for it, nor is it ended by it: it finishes the stores handed over and ends
// with its status; when the disk does not answer either, the end's bound stops it, with the new
// files kept for the next start.
TEST_F(GameThreadStores, AFatalEndIsNotHeldByAStandardErrorThatTakesNothing) {
    const struct {
        const char* what;
        bool reader_gone, hung_disk;
    } rows[] = {
        {"a full pipe no one reads", false, false},
        {"a full pipe no one reads, and a disk that does not answer", false, true},
        {"a pipe whose reader is gone", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Folders f;
        const cvtest::RunResult r = cvtest::run_in_child(
            [&] {
                ensure_environment();
                install_fatal_handlers();
                setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
                if (row.hung_disk) setenv("STORE_CALLS_FSYNC_MS", "60000", 1);
                f.mount_all();
                runend::claim_game_thread();
                store(u"root/slot0.progress.sav", 1);
                while (runend::held_store_pending()) usleep(1000);
                store(u"root/a.sav", 2);
                int pipe_ends[2];
                if (pipe(pipe_ends) != 0) _exit(5);
                if (row.reader_gone) {
                    close(pipe_ends[0]);
                } else {
                    fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
                    const char fill[4096] = {};
                    while (write(pipe_ends[1], fill, sizeof fill) > 0) {
                    }
                    fcntl(pipe_ends[1], F_SETFL, 0);
                }
                dup2(pipe_ends[1], STDERR_FILENO);
                crash_game_thread();
            },
            40);
        EXPECT_EQ(r.status, 139);
        if (!row.hung_disk) {
            expect_in_place(f, {{"slot0.progress.sav", 1}, {"a.sav", 2}});
            continue;
        }
        for (const auto& [name, value] :
             {std::pair<std::string, s32>{"slot0.progress.sav", 1}, {"a.sav", 2}}) {
            EXPECT_FALSE(fs::exists(f.saved(name))) << name;
            EXPECT_EQ(value_in(f.saved(name) + SAVE_SUFFIX), value) << name;
        }
    }
}

// A file whose store the storing thread holds is opened for reading, described or opened for
// writing (on any thread) only once that store is in place: each sees the stored file, and a
// second store does not write into the temporary file the storing thread is finishing.
TEST_F(GameThreadStores, AFileIsReadDescribedOrWrittenOnlyOnceItsHandedStoreIsInPlace) {
    enum Road { Read, Describe, Write };
    for (const Road road : {Read, Describe, Write}) {
        SCOPED_TRACE(road == Read ? "read" : road == Describe ? "describe" : "write");
        Folders f;
        const cvtest::RunResult r = run_checked([&] {
            setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
            f.mount_all();
            runend::claim_game_thread();
            EXPECT_TRUE(store(u"root/slot0.progress.sav", 2));  // its first store, held
            while (runend::held_store_pending()) usleep(1000);
            std::atomic<bool> done{false};
            std::atomic<int> seen{-1};
            std::thread other([&] {
                ensure_environment();
                const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
                Text p(u"root/slot0.progress.sav");
                if (road == Read) {
                    SharedPtr s{0, 0};
                    call_ind(ref<u32>(ref<u32>(fs) + 4 * 2), gaddr(&s), fs, p.addr(), 0, sp());
                    seen = s.obj && read_stream_length(s.obj, sp()) > 0;
                    shared_release(s, sp());
                } else if (road == Describe) {
                    FsInfo info{};
                    seen = int(lo32(vcall(fs, 6, p.addr(), gaddr(&info), 0, sp())) & 0xFF);
                } else {
                    // Begins after the run's end once it has waited: it is not made then.
                    SharedPtr s{0, 0};
                    call_ind(ref<u32>(ref<u32>(fs) + 4 * 3), gaddr(&s), fs, p.addr(), 0, sp());
                    const char text[] = "another store";
                    const u32 n = sizeof text - 1;
                    seen = s.obj && lo32(vcall(s.obj, 2, gaddr(text), n, 0, sp())) == n &&
                           file_stream_commit(s.obj, false, sp()) == 1;
                    shared_release(s, sp());
                }
                done = true;
            });
            for (int i = 0; i < 1000 && !done; i++) usleep(1000);
            EXPECT_EQ(runend::finish_stores(), "");
            for (int i = 0; i < 1000 && !done && road != Write; i++) usleep(1000);
            std::printf("[seen] %d value=%d\n", done ? seen.load() : -1,
                        value_in(f.saved("slot0.progress.sav")));
            if (road == Write)
                other.detach();
            else
                other.join();
        });
        EXPECT_NE(r.out.find(road == Write ? "[seen] -1 value=2\n" : "[seen] 1 value=2\n"), std::string::npos)
            << r.out << r.err;
    }
}

// A child forked while a store is at the storing thread (as tests and benchmarks fork) has no
// storing thread: the store is the parent's, which finishes it; the child neither waits for it
// for ever nor loses its own stores.
TEST_F(GameThreadStores, AChildForkedWhileAStoreIsHandedOverForgetsItAndStoresItsOwn) {
    Folders f;
    const cvtest::RunResult r = run_checked([&] {
        setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
        f.mount_all();
        runend::claim_game_thread();
        EXPECT_TRUE(store(u"root/slot0.progress.sav", 1));  // handed over, and held there
        while (runend::held_store_pending()) usleep(1000);
        const cvtest::RunResult child = cvtest::run_in_child(
            [&] {
                wait_for_store_of(f.saved("slot0.progress.sav"));
                std::printf("[child] waited\n");
                EXPECT_TRUE(store(u"root/b.sav", 2));
                EXPECT_TRUE(wait_for_handed_stores(runend::STORE_WAIT_S));
                std::printf("[child] b=%d end=[%s]\n", value_in(f.saved("b.sav")),
                            runend::finish_stores().c_str());
                std::fflush(stdout);
            },
            60);
        std::printf("[child status %d]\n%s", child.status, child.out.c_str());
        runend::finish_stores();
        std::printf("[parent] progress=%d\n", value_in(f.saved("slot0.progress.sav")));
    });
    EXPECT_NE(r.out.find("[child status 0]\n[child] waited\n[child] b=2 end=[]\n"), std::string::npos)
        << r.out << r.err;
    EXPECT_NE(r.out.find("[parent] progress=1\n"), std::string::npos) << r.out << r.err;
}

// When the system gives no storing thread, the game thread's stores are made on it, whole, in
// order and in place when the store returns, each with a line that says so, and none is lost;
// a later store starts the thread.
TEST_F(GameThreadStores, WithoutAStoringThreadTheGameThreadMakesItsStoresItself) {
    Folders f;
    const cvtest::RunResult r = run_checked([&] {
        f.mount_all();
        runend::claim_game_thread();
        g_save_faults.no_storing_thread = true;
        const unsigned before = stores_handed_over_here();
        EXPECT_TRUE(store(u"root/a.sav", 1));
        EXPECT_TRUE(store(u"root/a.sav", 2));
        std::printf("[without] handed=%u a=%d backup=%d\n", stores_handed_over_here() - before,
                    value_in(f.saved("a.sav")), value_in(f.saved("a.sav.bak")));
        g_save_faults.no_storing_thread = false;
        EXPECT_TRUE(store(u"root/b.sav", 3));
        EXPECT_TRUE(wait_for_handed_stores(runend::STORE_WAIT_S));
        std::printf("[with] handed=%u b=%d end=[%s]\n", stores_handed_over_here() - before,
                    value_in(f.saved("b.sav")), runend::finish_stores().c_str());
    });
    EXPECT_NE(r.out.find("[without] handed=0 a=2 backup=1\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("[with] handed=1 b=3 end=[]\n"), std::string::npos) << r.out << r.err;
    const std::string line = "[SAVE] the storing thread could not be started (";
    const std::string tail = "): file=" + f.saved("a.sav") + " is stored on the game thread\n";
    size_t lines = 0;
    for (size_t at = r.err.find(line); at != std::string::npos; at = r.err.find(line, at + 1)) {
        lines++;
        EXPECT_NE(r.err.find(tail, at), std::string::npos) << r.err;
    }
    EXPECT_EQ(lines, 2u) << r.err;
}

// A folder listed while a store of a file in it is at the storing thread (the hook holds it)
// lists the file by its own name once that store is in place, never its temporary file: a first
// store that the game thread handed over is not missing from the listing, and no temporary file
// (of that store, or one a store cut short left) is listed.
TEST_F(GameThreadStores, AFolderIsListedWithItsHandedStoresInPlaceAndNoTemporaryFile) {
    Folders f;
    const cvtest::RunResult r = run_checked([&] {
        setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
        f.mount_all();
        runend::claim_game_thread();
        EXPECT_TRUE(store(u"root/slot0.progress.sav", 1));  // its first store, held
        while (runend::held_store_pending()) usleep(1000);
        // What a store cut short left behind is no file of the folder either.
        write_host(f.saved("slot0.start.sav") + SAVE_SUFFIX, Bytes{'c', 'u', 't'});
        std::atomic<bool> done{false};
        std::vector<std::string> names;
        std::thread other([&] {
            ensure_environment();
            names = list_folder(u"root");
            done = true;
        });
        for (int i = 0; i < 1000 && !done; i++) usleep(1000);
        EXPECT_EQ(runend::finish_stores(), "");
        other.join();
        std::string text;
        for (const std::string& n : names)
            if (n.rfind("slot0.", 0) == 0) text += n + " ";
        std::printf("[listed] %s\n", text.c_str());
    });
    EXPECT_NE(r.out.find("[listed] slot0.progress.sav \n"), std::string::npos) << r.out << r.err;
}

}  // namespace
