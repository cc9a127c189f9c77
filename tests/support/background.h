// A command started in the background for a test that watches it while it runs (a script, a
// program other than cvpc_native, or cvpc_native with the test deciding when it ends).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace cvtest {

// A command started in the background in `cwd` with the test's environment and `env` ("NAME=value"
// entries; "NAME" alone unsets it), its input /dev/null and its output and errors in files of a
// folder of its own; killed when the object dies while it still runs.
class Background {
public:
    Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& cwd);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    pid_t pid() const { return pid_; }
    // Waits up to `seconds` for `ready`; false when the process ended or the time ran out first.
    // The seconds are a guard meant for the reference limit, scaled with the limit in force
    // (child_guard, time_limit.h).
    bool wait_for(const std::function<bool()>& ready, int seconds);
    // Waits up to `seconds` (scaled the same way) for the end; true when the process has ended.
    bool wait_end(int seconds);
    bool ended();
    int status() const { return status_; }  // as RunResult's, once ended
    std::string out() const;
    std::string err() const;

private:
    TempDir dir_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

}  // namespace cvtest
