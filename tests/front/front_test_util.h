// Helpers of the front-end tests: scoped environment variables, small files, and an Xvfb
// server for windowed tests when no display is set.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "test_support.h"
#include "xvfb.h"

namespace fronttest {

// Sets (or with nullopt unsets) a variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

inline void make_dir(const std::string& path) { mkdir(path.c_str(), 0755); }

using cvtest::Xvfb;

// Runs one (disabled) test of this test program in a fresh process: SDL keeps process-wide
// state that earlier tests change.
inline cvtest::RunResult run_test_fresh(const std::string& test_name) {
    return cvtest::run_in_child([&] {
        std::string filter = "--gtest_filter=" + test_name;
        execl("/proc/self/exe", "test", filter.c_str(), "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        _exit(127);
    });
}

}  // namespace fronttest
