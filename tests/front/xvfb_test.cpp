// The windowed tests' Xvfb server ends with the process that started it, even when that process
// is killed and never runs the server's destructor.
#include "xvfb.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// False once the process is gone or only a zombie waiting for its new parent.
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

TEST(XvfbServer, EndsWhenTheProcessThatStartedItIsKilled) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        auto* xvfb = new cvtest::Xvfb;  // never destroyed: the process is killed
        const pid_t server = xvfb->start("64x64x24") ? xvfb->pid() : -1;
        if (write(fds[1], &server, sizeof server) != sizeof server) _exit(1);
        for (;;) pause();
    }
    close(fds[1]);
    pid_t server = -1;
    const ssize_t got = read(fds[0], &server, sizeof server);
    close(fds[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(got, ssize_t(sizeof server));
    ASSERT_GT(server, 0) << "Xvfb did not start";
    bool gone = false;
    for (int i = 0; i < 300 && !gone; i++) {
        gone = !running(server);
        if (!gone) usleep(100 * 1000);
    }
    if (!gone) kill(server, SIGKILL);
    EXPECT_TRUE(gone) << "the server outlived the process that started it";
}

}  // namespace
