// Helpers of the tests of the application's screen changes and game-facing operations: an
// application with its game members, and runs in a child process that must stop at a given
// function of a later subsystem, with an exit report checking what was set up before it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app_test_util.h"

namespace apptest {

// The report the child's exit runs; it prints "bad: <what>" for each failed check and then
// "report done".
inline std::function<void()>& exit_report() {
    static std::function<void()> r;
    return r;
}
inline void run_exit_report() {
    if (exit_report()) exit_report()();
    std::fprintf(stderr, "report done\n");
    std::fflush(stderr);
}
inline void report_check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "bad: %s\n", what);
}

// Runs `body` in a child that must return without reaching an untranslated function, and then
// the exit report, every check of which must pass.
inline void expect_runs_through(const std::function<void()>& body, const std::string& label = "") {
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        body();
        run_exit_report();
    });
    EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
    EXPECT_NE(r.err.find("report done"), std::string::npos) << label << "\n" << r.err;
    EXPECT_EQ(r.err.find("bad: "), std::string::npos) << label << "\n" << r.err;
}

// Runs `body` in a child that must return without reaching an untranslated function.
inline void expect_returns(const std::function<void()>& body, const std::string& label = "") {
    const cvtest::RunResult r = cvtest::run_in_child(body);
    EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
}

// The game application as its constructor leaves it, over the framework rig.
class GameAppOps : public testing::Test {
protected:
    void SetUp() override {
        rig.build_framework();
        game_application_construct_members(rig.app(), sp());
        rig.fw().vtable = gaddr(vt_GameApplication);
        exit_report() = nullptr;
    }
    GameApplication& g() { return rig.obj; }
    AppRig rig;
};

}  // namespace apptest
