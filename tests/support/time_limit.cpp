#include "time_limit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "child_steps.h"
#include "host.h"
#include "test_support.h"

namespace cvtest {

namespace {

using Clock = std::chrono::steady_clock;

// When the running test started (the process's start until the first test starts).
Clock::time_point g_test_start = Clock::now();
// The step named in this process, and in a child the page its parent reads.
std::mutex g_step_lock;
std::string g_step;
ChildSteps* g_child_page = nullptr;

std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", s);
    return text;
}

// Ends the test before ctest's own limit would end it without a word: at its share of the limit it
// says what ran and where it was, and the process ends with a failure. Its state lives as long as
// the process (its thread may still wait on it while the process ends).
struct WatchState {
    std::mutex m;
    std::condition_variable cv;
    bool armed = false, started = false, running = false;
    std::string name;
    Clock::time_point deadline;
};
WatchState& watch_state() {
    static WatchState* state = new WatchState;
    return *state;
}

void watch() {
    WatchState& w = watch_state();
    std::unique_lock<std::mutex> lk(w.m);
    w.running = true;
    w.cv.notify_all();
    for (;;) {
        if (!w.armed) {
            w.cv.wait(lk);
            continue;
        }
        if (Clock::now() < w.deadline) {
            w.cv.wait_until(lk, w.deadline);
            continue;
        }
        const double ran = std::chrono::duration<double>(Clock::now() - g_test_start).count();
        const std::string step = current_road_step();
        lk.unlock();
        end_at_time_limit(
            time_limit_report(ran, w.name, step.empty() ? "no step named" : "\"" + step + "\""));
    }
}

std::mutex g_children_lock;
std::set<pid_t>& children() {
    static std::set<pid_t>* pids = new std::set<pid_t>;
    return *pids;
}

class Watchdog : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& info) override {
        WatchState& w = watch_state();
        std::unique_lock<std::mutex> lk(w.m);
        g_test_start = Clock::now();
        road_step("");
        w.name = std::string(info.test_suite_name()) + "." + info.name();
        w.deadline =
            g_test_start + std::chrono::milliseconds(int64_t(1000 * kParentShare * test_time_limit()));
        w.armed = true;
        if (!w.started) {
            w.started = true;
            std::thread(watch).detach();
            // The test may fork as soon as it starts, and a child inherits every lock as the
            // parent's threads held it: a thread still starting (the sanitized build's thread
            // start walks the loaded objects under the loader's lock) would leave that lock held
            // for good in the child, whose first thread then waits on it for ever.
            w.cv.wait(lk, [&] { return w.running; });
        }
        w.cv.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        WatchState& w = watch_state();
        std::lock_guard<std::mutex> lk(w.m);
        w.armed = false;
        w.cv.notify_all();
    }
};

// In a child whose guard strikes: the frame it was at goes to the parent, then the child ends by
// the guard's signal as it would have without this handler.
void on_guard(int sig) {
    if (g_child_page) {
        g_child_page->frame = g_frame_counter;
        g_child_page->struck = 1;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

int test_time_limit() {
    const char* v = std::getenv("CV_TEST_TIMEOUT");
    if (!v || !*v) return kDefaultTestSeconds;
    char* end = nullptr;
    const long s = std::strtol(v, &end, 10);
    return *end == 0 && s > 0 && s < 1000000 ? int(s) : kDefaultTestSeconds;
}

double test_seconds() { return std::chrono::duration<double>(Clock::now() - g_test_start).count(); }

int child_guard(int seconds) {
    const double limit = test_time_limit();
    const double scaled = double(seconds) * limit / kGuardReferenceSeconds;
    const double left = kChildShare * limit - test_seconds();
    return std::max(1, int(std::ceil(std::min(scaled, left))));
}

void road_step(const std::string& step) {
    std::lock_guard<std::mutex> lk(g_step_lock);
    g_step = step;
    if (g_child_page) {
        const size_t n = std::min(step.size(), sizeof g_child_page->step - 1);
        std::memcpy(g_child_page->step, step.data(), n);
        g_child_page->step[n] = 0;
    }
}

std::string current_road_step() {
    std::lock_guard<std::mutex> lk(g_step_lock);
    return g_step;
}

std::string time_limit_report(double seconds, const std::string& what, const std::string& at) {
    const int limit = test_time_limit();
    const std::string more = std::to_string(2 * limit);
    return "The run was ended after " + seconds_text(seconds) +
           " s by the test's time limit (CV_TEST_TIMEOUT=" + std::to_string(limit) + "): " + what + ", at " +
           at +
           ". This is a time limit, not a check of the game: on a busy machine give each test more time "
           "(CV_TEST_TIMEOUT=" +
           more + ") or run fewer at once (CV_JOBS).";
}

void track_child(pid_t pid) {
    if (pid <= 0) return;
    std::lock_guard<std::mutex> lk(g_children_lock);
    children().insert(pid);
}

pid_t reap_child(pid_t pid, int* status, int options) {
    int st = 0;
    const pid_t reaped = waitpid(pid, &st, options);
    if (reaped > 0) {
        {
            std::lock_guard<std::mutex> lk(g_children_lock);
            children().erase(reaped);
        }
        if (WIFEXITED(st) || WIFSIGNALED(st)) remove_temp_dirs_of(reaped);
    }
    if (status) *status = st;
    return reaped;
}

std::string tail_of(const std::string& what, const std::string& text, size_t lines) {
    if (text.empty()) return "";
    // Where each line begins; the Java call trace's lines ("   [java] call ...", "   [java]   -> ...",
    // "   [jni] GetMethodID ...", indented as the program writes them) say nothing of where a road
    // stood, so they are left out of the lines shown (and counted apart).
    std::vector<size_t> starts;
    size_t java = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t first = std::min(text.find_first_not_of(' ', at), text.size());
        if (text.compare(first, 7, "[java] ") == 0 || text.compare(first, 6, "[jni] ") == 0)
            java++;
        else
            starts.push_back(at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    const size_t total = starts.size(), shown = std::min(lines, total);
    std::string tail;
    for (size_t i = total - shown; i < total; i++) {
        const size_t end = text.find('\n', starts[i]);
        tail += text.substr(starts[i], end == std::string::npos ? std::string::npos : end - starts[i]) + "\n";
    }
    const std::string left_out = java ? " (its " + std::to_string(java) + (java == 1 ? " line" : " lines") +
                                            " of Java call trace left out)"
                                      : "";
    return (shown < total
                ? "The last " + std::to_string(shown) + " of the " + std::to_string(total) + " lines of "
                : "The " + std::to_string(total) + " lines of ") +
           what + left_out + ":\n" + tail;
}

void end_at_time_limit(const std::string& report, const std::string& shown) {
    {
        std::lock_guard<std::mutex> lk(g_children_lock);
        for (pid_t pid : children()) kill(pid, SIGKILL);
    }
    std::fflush(stderr);
    std::fprintf(stdout, "\n%s%s\n", shown.c_str(), report.c_str());
    std::fflush(stdout);
    std::_Exit(1);
}

std::string current_test_name() {
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    return t ? std::string(t->test_suite_name()) + "." + t->name() : "";
}

ChildSteps* child_steps_new() {
    void* m = mmap(nullptr, sizeof(ChildSteps), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    auto* page = static_cast<ChildSteps*>(m);
    std::memset(page, 0, sizeof *page);
    const std::string step = current_road_step();
    std::snprintf(page->step, sizeof page->step, "%s", step.c_str());
    return page;
}

void child_steps_free(ChildSteps* page) {
    if (page) munmap(page, sizeof *page);
}

void child_steps_attach(ChildSteps* page) {
    g_child_page = page;
    struct sigaction sa {};
    sa.sa_handler = on_guard;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
}

std::string child_steps_where(const ChildSteps* page) {
    if (!page) return "no step named";
    std::string at = page->step[0] ? "\"" + std::string(page->step) + "\"" : "no step named";
    if (page->frame) at += ", frame " + std::to_string(page->frame);
    return at;
}

}  // namespace cvtest

// Every test executable links this unit (its listener ends a test that runs past its time).
extern "C" const int cv_time_limit_anchor = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new cvtest::Watchdog);
    return 1;
}();
