// Shared test helpers: the guest environment (stand-in library loaded through the real loader),
// temporary files, and running cvpc_native as a subprocess.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "elf_writer.h"
#include "host.h"

namespace cvtest {

// Loads the stand-in library through the real loader (resetting whatever was loaded before):
// image mapped and relocated, dispatch filled, imports bound, guest main stack mapped.
void load_standin();
// Loads a library file made by a test (resetting first).
void load_file(const std::string& path);
// How many libraries have been loaded in this process: stubs and relocated tables made for one
// load are not valid after the next.
uint32_t load_count();

// A fresh directory under /tmp, removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
// The start of the names of the TempDirs a process makes, and their removal once that process has
// ended (a child's, which may have ended without removing its own).
std::string temp_dir_prefix(pid_t pid);
void remove_temp_dirs_of(pid_t pid);

std::string read_text(const std::string& path);
// The text with each mark put in place of its every occurrence, in one pass from the start (a
// mark earlier in `marks` first where two begin at one place): what is put in is not read again,
// so a path that holds a mark (a temporary folder's random name with "TO" in it) stays whole.
std::string with_marks(const std::string& text,
                       const std::vector<std::pair<std::string, std::string>>& marks);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Makes `dir` an asset folder that the start-up takes: the files the game reads first are there,
// empty (the game names each as damaged when it reads it).
void make_asset_folder(const std::string& dir);

// The children below run under a guard of `timeout_s` seconds, given for the default time limit
// and scaled with CV_TEST_TIMEOUT (time_limit.h): a child it ends fails the test with a report
// that says the time limit ended it (at the head of its `err` too), and where it was.
struct RunResult {
    int status = -1;  // exit status, or 128 + signal when killed by one
    std::string out, err;
    // A child of this process that stopped at an entry without a translation: the translated
    // functions that led there, innermost first ("f_00123456 < f_00120000"); empty otherwise.
    std::string stop_callers;
};
// Runs cvpc_native with the given arguments and extra environment ("NAME=value" entries), in
// `cwd` when one is given.
RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                      int timeout_s = 60, const std::string& cwd = "");

struct ChildRun;

// cvpc_native started in the background with the given arguments and extra environment, its
// output going to files of a folder of its own; its guard of `timeout_s` seconds ends it when
// the test never does. The test waits for what it prints, signals it and collects how it ended;
// a process still running when the object dies is killed.
class Started {
public:
    Started(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeout_s = 300,
            const std::string& cwd = "");
    ~Started();
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    int pid() const;
    // Waits until the standard error holds `text`; false when the process ended without it.
    bool wait_for_err(const std::string& text);
    void signal(int sig);
    // Waits for the end: the status and both outputs.
    RunResult wait();

private:
    bool poll();
    TempDir dir_;
    std::unique_ptr<ChildRun> child_;
    bool ended_ = false, reported_ = false;
    int wait_status_ = 0;
    RunResult result_;
};

// Runs `body` in a forked child (standard output and error captured) and reports how the child
// ended; a body that returns exits with status 0.
RunResult run_in_child(const std::function<void()>& body, int timeout_s = 30);
// Runs each body in a forked child of its own, all at once, and reports how each ended, in order.
std::vector<RunResult> run_in_children(const std::vector<std::function<void()>>& bodies, int timeout_s = 30);

// For a test of what the program does first in a process, where the program has no way back to
// that state (a table made once, the heap's first chunks): true when the running test is the first
// this process started (as ctest runs each test) or is already that test run again alone; otherwise
// the test is run again alone in a new process of this test program, whose result is checked here,
// and false is answered: the test then returns.
//   if (!cvtest::first_in_process()) return;
bool first_in_process();

// Every function of the library is translated; only its interworking stubs have none, and a run
// that reaches one is at fault. Empty when the run did not stop at one; otherwise which stub it
// stopped at and where from (the callers, or for a run of the program its last start-up step),
// for a failure message: EXPECT_EQ(cvtest::untranslated_stop(r), "").
std::string untranslated_stop(const RunResult& r);

// What the game writes to the platform log (`__android_log_write`, which the program discards)
// while the object lives, as "TAG: TEXT" per call.
class PlatformLogCapture {
public:
    PlatformLogCapture();
    ~PlatformLogCapture();
    PlatformLogCapture(const PlatformLogCapture&) = delete;
    PlatformLogCapture& operator=(const PlatformLogCapture&) = delete;
    std::vector<std::string> texts() const;

private:
    std::vector<std::string> texts_;
};

}  // namespace cvtest
