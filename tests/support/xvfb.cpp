#include "xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sanitizer.h"

namespace cvtest {

bool Xvfb::start(const char* screen, const char* option) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid_ == 0) {
        // The server ends with the process that started it, however that ends (an abort, a
        // timeout's kill): one left behind would outlive every later test.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);  // already gone before the line above
        close(fds[0]);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        std::string fd = std::to_string(fds[1]);
        // A server resets itself when its last client leaves, and a client that connects while it
        // does is refused: the runs of a test, one after the other, would find no display at times.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", option, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes the number and the newline separately; closing the pipe before the
    // newline has arrived would end the server.
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    // The server has no GPU, so windowed runs draw with Mesa's software rasteriser, whose threads
    // default to one per processor: a suite running a window test per processor would ask for
    // their square. A window run keeps kWindowRasterThreads of them (with its own drawing thread
    // about as many processors busy as the suite's ctest counts for a window test, in
    // cmake/test_limits/CMakeLists.txt). With its rasteriser threads, the drawing thread queues
    // finished scenes for them and starts new ones (the scenes and their bins are kept for reuse
    // until the context ends): on a loaded machine the threads lag and the queue holds a gigabyte
    // or more, which a sanitized 32-bit process has no room for beside the sanitizer's own
    // memory. There the drawing is done in the calling thread: one scene in flight, at some cost
    // in time. A value given in the environment wins.
    setenv("LP_NUM_THREADS", std::to_string(kSanitizerBuild ? 0 : kWindowRasterThreads).c_str(), 0);
    return true;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool xvfb_installed() {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    for (size_t s = 0, e; s <= p.size(); s = e + 1) {
        e = p.find(':', s);
        if (e == std::string::npos) e = p.size();
        if (access((p.substr(s, e - s) + "/Xvfb").c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string unused_x_display() {
    struct stat st {};
    int n = 900;
    while (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0 ||
           stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0)
        n++;
    return ":" + std::to_string(n);
}

}  // namespace cvtest
