/*
 * Forks a child that redirects its streams to files and executes the command, while the parent
 * returns at once with its pid. The waits and the destructor all learn of the end through ended(),
 * which polls without blocking and records the status; until it has seen the end, status() stays
 * -1.
 */
#include "background.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "time_limit.h"

namespace cvtest {

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& cwd) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = fork();
    if (pid_ != 0) {
        track_child(pid_);
        return;
    }
    dup2(open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(dir_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    dup2(open("/dev/null", O_RDONLY), 0);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const std::string& e : env) {
        if (e.find('=') == std::string::npos)
            unsetenv(e.c_str());
        else
            putenv(strdup(e.c_str()));
    }
    // execvp takes mutable char pointers, so they point into this copy, which must outlive the
    // call.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

Background::~Background() {
    // A child already reaped is not signalled, since its pid may belong to another process by
    // then.
    if (pid_ > 0 && !ended()) {
        kill(pid_, SIGKILL);
        reap_child(pid_, nullptr, 0);
    }
}

bool Background::ended() {
    if (ended_) return true;
    int st = 0;
    if (reap_child(pid_, &st, WNOHANG) != pid_) return false;
    ended_ = true;
    // Death by SIGKILL (9) gives 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return true;
}

bool Background::wait_for(const std::function<bool()>& ready, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(child_guard(seconds));
    while (std::chrono::steady_clock::now() < until) {
        // Asked before ended(), so a command that got ready and then exited still counts as ready.
        if (ready()) return true;
        if (ended()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool Background::wait_end(int seconds) {
    wait_for([] { return false; }, seconds);
    return ended();
}

std::string Background::out() const { return read_text(dir_.file("out")); }
std::string Background::err() const { return read_text(dir_.file("err")); }

}  // namespace cvtest
