// Shared test helpers: the guest environment (stand-in library loaded through the real loader),
// temporary files, and running cvpc_native as a subprocess.
#pragma once

#include <cstdint>
#include <functional>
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

std::string read_text(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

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

// Runs `body` in a forked child (standard output and error captured) and reports how the child
// ended; a body that returns exits with status 0.
RunResult run_in_child(const std::function<void()>& body, int timeout_s = 30);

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
