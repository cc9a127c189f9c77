#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "child_steps.h"
#include "game/shell/pack_paths.h"
#include "time_limit.h"

namespace cvtest {

namespace {
uint32_t loads;
}

void load_file(const std::string& path) {
    host_reset_for_tests();
    load_library(path.c_str());
    loads++;
}

uint32_t load_count() { return loads; }

void load_standin() { load_file(CV_STANDIN_PATH); }

// Named for the process that makes it, so that the directories of a child that ends without its
// destructors (by _Exit, a signal or its time limit) are removed once it is reaped.
TempDir::TempDir() {
    std::string name = temp_dir_prefix(getpid()) + "XXXXXX";
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

std::string temp_dir_prefix(pid_t pid) { return "/tmp/cvtest-" + std::to_string(pid) + "-"; }

void remove_temp_dirs_of(pid_t pid) {
    const std::string prefix = temp_dir_prefix(pid), name = prefix.substr(5);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/tmp", ec)) {
        if (e.path().filename().string().compare(0, name.size(), name) != 0) continue;
        std::error_code rm;
        std::filesystem::remove_all(e.path(), rm);
    }
}

TempDir::~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string with_marks(const std::string& text,
                       const std::vector<std::pair<std::string, std::string>>& marks) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        bool put = false;
        for (const auto& [mark, value] : marks)
            if (!mark.empty() && text.compare(at, mark.size(), mark) == 0) {
                out += value;
                at += mark.size();
                put = true;
                break;
            }
        if (!put) out += text[at++];
    }
    return out;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!elfw::write_file(path, bytes)) throw std::runtime_error("cannot write " + path);
}

void make_asset_folder(const std::string& dir) {
    for (const assetnames::PackFile& f : assetnames::first_read_files()) {
        const std::filesystem::path file = dir + "/" + f.path;
        std::filesystem::create_directories(file.parent_path());
        write_bytes(file.string(), {});
    }
}

// The side file of a child's stop at an untranslated entry (runtime_wraps.cpp).
extern int g_stop_callers_fd;

// A child started: its guard (in seconds), when it started and the page of its steps.
struct ChildRun {
    pid_t pid = -1;
    int guard = 0;
    std::chrono::steady_clock::time_point started;
    ChildSteps* steps = nullptr;
    ChildRun() = default;
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;
    ~ChildRun() { child_steps_free(steps); }
};

namespace {

// The largest file a child may write: a run that does not end (frames past their count, a log
// written in a loop) is ended by SIGXFSZ before it fills the disk, well before its time guard.
constexpr rlim_t kChildFileLimit = rlim_t(4) << 30;

// Bounds a child just forked: it dies with the test program that started it, writes no file past
// kChildFileLimit, and holds none of the program's test hooks that the test does not give it.
void bound_child(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(125);
    rlimit files{};
    if (getrlimit(RLIMIT_FSIZE, &files) == 0 &&
        (files.rlim_cur == RLIM_INFINITY || files.rlim_cur > kChildFileLimit)) {
        files.rlim_cur = kChildFileLimit;
        setrlimit(RLIMIT_FSIZE, &files);
    }
    // A hook left in the shell that ran the tests would change every run (CV_HOLD_STORE draws
    // frames past the count for a store that may never come).
    unsetenv("CV_HOLD_STORE");
}

// Forks; the child gets /dev/null as input, its output and errors go to the files `out` and
// `err`, and it runs `child` (which must not return when it execs) with an alarm that ends it
// when its guard of `timeout_s` seconds (scaled with the test's time limit) runs out, bounded as
// bound_child says. A child that stops at an untranslated entry writes its callers to `callers`,
// when one is given.
void start_captured(ChildRun& c, const std::function<void()>& child, const std::string& out,
                    const std::string& err, int timeout_s, const std::string& callers = "") {
    std::fflush(stdout);
    std::fflush(stderr);
    c.guard = child_guard(timeout_s);
    c.steps = child_steps_new();
    c.started = std::chrono::steady_clock::now();
    const pid_t parent = getpid();
    c.pid = fork();
    track_child(c.pid);
    if (c.pid == 0) {
        bound_child(parent);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        dup2(open("/dev/null", O_RDONLY), 0);
        if (!callers.empty())
            g_stop_callers_fd = open(callers.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        child_steps_attach(c.steps);
        alarm(unsigned(c.guard));
        child();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
    }
}

int exit_status(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

// The last line a program wrote to its errors, or "".
std::string last_line(const std::string& text) {
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return "";
    const size_t begin = text.rfind('\n', end);
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
                       end + 1 - (begin == std::string::npos ? 0 : begin + 1));
}

// A child its guard ended ends the test with a report that says so, after the last lines the child
// printed: it is a time limit, not a check of the game. A program the child
// ran names no steps: its last line says where it was.
void report_guard(const ChildRun& c, int st, RunResult& r, bool program) {
    if (WIFSIGNALED(st) && WTERMSIG(st) == SIGXFSZ)
        ADD_FAILURE() << "the child wrote a file past " << (kChildFileLimit >> 30)
                      << " GiB and was ended (SIGXFSZ): a run that did not end\n"
                      << tail_of("its errors", r.err, kLimitTailLines);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.started).count();
    const bool struck =
        WIFSIGNALED(st) && WTERMSIG(st) == SIGALRM && ((c.steps && c.steps->struck) || ran >= c.guard - 0.5);
    if (!struck) return;
    std::string at = child_steps_where(c.steps);
    if (program) {
        const std::string line = last_line(r.err);
        at = line.empty() ? "no line written" : "its last line \"" + line + "\"";
    }
    const std::string test = current_test_name();
    const std::string report =
        time_limit_report(ran,
                          (test.empty() ? std::string("a test") : test) + " (a child with " +
                              std::to_string(c.guard) + " s of it)",
                          at);
    // The test ends here: what the child printed last, then the report as the test's last line (the
    // checks after the run would only read the cut run as faults of the game).
    end_at_time_limit(report, tail_of("its output", r.out, kLimitTailLines) +
                                  tail_of("its errors", r.err, kLimitTailLines));
}

// The parent waits for the child and collects everything.
RunResult run_captured(const std::function<void()>& child, int timeout_s, bool program) {
    TempDir dir;
    std::string out = dir.file("out"), err = dir.file("err"), callers = dir.file("callers");
    ChildRun c;
    start_captured(c, child, out, err, timeout_s, callers);
    int st = 0;
    reap_child(c.pid, &st, 0);
    RunResult r;
    r.status = exit_status(st);
    r.out = read_text(out);
    r.err = read_text(err);
    r.stop_callers = read_text(callers);
    report_guard(c, st, r, program);
    return r;
}

// Runs cvpc_native in the child: never returns.
void exec_program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& cwd) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(strdup(e.c_str()));
    std::string prog = CV_PROGRAM_PATH;
    std::vector<std::string> copy = args;
    std::vector<char*> argv{prog.data()};
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
}
}  // namespace

RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int timeout_s, const std::string& cwd) {
    return run_captured([&] { exec_program(args, env, cwd); }, timeout_s, true);
}

Started::Started(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeout_s,
                 const std::string& cwd)
    : child_(std::make_unique<ChildRun>()) {
    start_captured(
        *child_, [&] { exec_program(args, env, cwd); }, dir_.file("out"), dir_.file("err"), timeout_s);
}

Started::~Started() {
    if (ended_) return;
    kill(child_->pid, SIGKILL);
    reap_child(child_->pid, nullptr, 0);
}

int Started::pid() const { return child_->pid; }

bool Started::poll() {
    int st = 0;
    if (!ended_ && reap_child(child_->pid, &st, WNOHANG) == child_->pid) {
        ended_ = true;
        wait_status_ = st;
        result_.status = exit_status(st);
    }
    return ended_;
}

bool Started::wait_for_err(const std::string& text) {
    for (;;) {
        if (read_text(dir_.file("err")).find(text) != std::string::npos) return true;
        if (poll()) return read_text(dir_.file("err")).find(text) != std::string::npos;
        usleep(10000);
    }
}

void Started::signal(int sig) {
    if (!ended_) kill(child_->pid, sig);
}

RunResult Started::wait() {
    if (!ended_) {
        int st = 0;
        reap_child(child_->pid, &st, 0);
        ended_ = true;
        wait_status_ = st;
        result_.status = exit_status(st);
    }
    result_.out = read_text(dir_.file("out"));
    result_.err = read_text(dir_.file("err"));
    if (!reported_) report_guard(*child_, wait_status_, result_, true);
    reported_ = true;
    return result_;
}

namespace {
// The tests this process has started.
int g_tests_started = 0;
struct StartCounter : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { g_tests_started++; }
};
const bool g_start_counter = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new StartCounter);
    return true;
}();
// Names the test that a process of the test program was started to run alone.
constexpr char kAloneVariable[] = "CV_TEST_ALONE";
}  // namespace

bool first_in_process() {
    const std::string name = current_test_name();
    const char* alone = std::getenv(kAloneVariable);
    if (g_tests_started == 1 || (alone && name == alone)) return true;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    EXPECT_GT(n, 0) << "the test program's own path";
    if (n <= 0) return false;
    exe[n] = '\0';
    const RunResult r = run_captured(
        [&] {
            setenv(kAloneVariable, name.c_str(), 1);
            const std::string filter = "--gtest_filter=" + name;
            execl(exe, exe, filter.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        },
        600, false);
    EXPECT_EQ(r.status, 0) << name << ", run again alone in a new process:\n" << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
    return false;
}

RunResult run_in_child(const std::function<void()>& body, int timeout_s) {
    return run_captured(body, timeout_s, false);
}

std::vector<RunResult> run_in_children(const std::vector<std::function<void()>>& bodies, int timeout_s) {
    struct Child {
        std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
        std::unique_ptr<ChildRun> run = std::make_unique<ChildRun>();
    };
    std::vector<Child> children(bodies.size());
    for (size_t i = 0; i < bodies.size(); i++)
        start_captured(*children[i].run, bodies[i], children[i].dir->file("out"),
                       children[i].dir->file("err"), timeout_s);
    std::vector<RunResult> results;
    for (Child& c : children) {
        int st = 0;
        reap_child(c.run->pid, &st, 0);
        RunResult r;
        r.status = exit_status(st);
        r.out = read_text(c.dir->file("out"));
        r.err = read_text(c.dir->file("err"));
        report_guard(*c.run, st, r, false);
        results.push_back(r);
    }
    return results;
}

}  // namespace cvtest
