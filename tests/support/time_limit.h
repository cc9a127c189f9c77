// The tests' time limit: one setting, CV_TEST_TIMEOUT (the seconds each test may take; the build's
// default when unset), read when the tests run. ctest's limit of every test follows it (through
// cmake/test_limits.cmake), and so does every guard a test puts on its children, scaled from the
// default. A limit that strikes says so, with the road and the step it was at: it is a time limit,
// not a check of the game.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "sanitizer.h"

#ifndef CV_TEST_TIMEOUT_DEFAULT
#define CV_TEST_TIMEOUT_DEFAULT 600
#endif

namespace cvtest {

// The seconds each test may take when CV_TEST_TIMEOUT does not say.
constexpr int kDefaultTestSeconds = CV_TEST_TIMEOUT_DEFAULT;
// The limit the tests' guards are written for (600 s, 1800 in the sanitized build): a guard of
// `seconds` is that share of this limit, and it scales with the limit in force.
constexpr int kGuardReferenceSeconds = kSanitizerBuild ? 1800 : 600;
// The share of the test's time its children may take, at most: the rest is the parent's, to
// report what a child printed before the test's own limit strikes.
constexpr double kChildShare = 0.9;
// The share after which the test itself is ended, before ctest would end it without a word.
constexpr double kParentShare = 0.98;

// The seconds each test may take: CV_TEST_TIMEOUT when it holds a whole number of seconds, the
// build's default otherwise.
int test_time_limit();

// Seconds since the running test started (since the process started outside a test).
double test_seconds();

// The guard of a child started now, for a guard of `seconds` meant for the reference limit: scaled
// with the limit, and never past the children's share of what is left of the test. At least 1.
int child_guard(int seconds);

// The step a road is at ("into play", "to the door"), for the report of a limit that strikes. In
// a child of a test it goes to the parent, which reports it when the child's guard ends it.
void road_step(const std::string& step);
// The step last named in this process ("" when none).
std::string current_road_step();

// The report of a limit that struck: its first line says that the run was ended after `seconds` s
// by the test's time limit, what ran (`what`: the test and, for a child, the child), where it was
// (`at`), and that this is a time limit, not a check of the game.
std::string time_limit_report(double seconds, const std::string& what, const std::string& at);

// Waits until `done()` holds, polling every millisecond, for as long as the test's time limit
// leaves (its children's share of it): false only when the limit is near, so that the test can
// say what it waited for before the limit ends it. A wait for what a thread delivers is bounded
// by the test's limit and by nothing shorter.
template <class F>
bool wait_within_limit(F done) {
    while (!done()) {
        if (test_seconds() >= kChildShare * test_time_limit()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The children the test started and has not reaped yet: a test its limit ends takes them with it.
void track_child(pid_t pid);
// waitpid(), and the child it reaps is no longer the test's.
pid_t reap_child(pid_t pid, int* status, int options);
// The last `lines` lines of `text`, headed by what they are ("its errors") and how many there were
// of all; "" for an empty text. Lines of the Java call trace ("   [java] ..." and "   [jni] ...")
// are left out, and counted in the heading.
std::string tail_of(const std::string& what, const std::string& text, size_t lines);
// Ends the test where it stood when a limit struck: `shown` (what the children printed last), then
// the limit's report as the last line of the test's output; its children are ended, and the test
// process ends with a failure.
[[noreturn]] void end_at_time_limit(const std::string& report, const std::string& shown = "");
// The lines of a child's output and errors shown when its limit strikes.
constexpr size_t kLimitTailLines = 20;

// The running test's full name ("Suite.Name"), or "" outside a test.
std::string current_test_name();

}  // namespace cvtest
