#include "test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

TempDir::TempDir() {
    char tmpl[] = "/tmp/cvtest-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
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

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!elfw::write_file(path, bytes)) throw std::runtime_error("cannot write " + path);
}

// The side file of a child's stop at an untranslated entry (runtime_wraps.cpp).
extern int g_stop_callers_fd;

namespace {
// Forks; the child gets /dev/null as input, its output and errors go to files, and it runs
// `child` (which must not return when it execs). The parent waits and collects everything.
RunResult run_captured(const std::function<void()>& child, int timeout_s) {
    TempDir dir;
    std::string out = dir.file("out"), err = dir.file("err"), callers = dir.file("callers");
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        dup2(open("/dev/null", O_RDONLY), 0);
        g_stop_callers_fd = open(callers.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        alarm(unsigned(timeout_s));
        child();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    RunResult r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = read_text(out);
    r.err = read_text(err);
    r.stop_callers = read_text(callers);
    return r;
}
}  // namespace

RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int timeout_s, const std::string& cwd) {
    return run_captured(
        [&] {
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
            for (const auto& e : env) putenv(strdup(e.c_str()));
            std::string prog = CV_PROGRAM_PATH;
            std::vector<std::string> copy = args;
            std::vector<char*> argv{prog.data()};
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(prog.c_str(), argv.data());
            _exit(127);
        },
        timeout_s);
}

RunResult run_in_child(const std::function<void()>& body, int timeout_s) {
    return run_captured(body, timeout_s);
}

}  // namespace cvtest
