// The run's end and the stores in flight: stores that ended, on the thread that began them or on
// another, are not waited for. The run's end is once per process: each case runs in a child.
#include "run_end.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Runs `body` in a child process; its exit status.
template <class F>
int in_child(F body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Stores begun and ended in turn, nested on one thread and on a thread of their own, leave
// nothing in flight: the run ends at once and names no store.
TEST(RunEnd, StoresThatEndedAreNotWaitedFor) {
    const int status = in_child([] {
        runend::store_begins("saves/slot1.progress.sav");
        runend::store_begins("saves/slot1.profile.sav");
        runend::store_ends();
        runend::store_ends();
        std::thread other([] {
            runend::store_begins("saves/slot2.progress.sav");
            runend::store_ends();
        });
        other.join();
        const std::string left = runend::finish_stores();
        std::fprintf(stderr, "left: '%s'\n", left.c_str());
        return left.empty() ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

// Out of memory, the process ends at once with its line: the output streams' buffered lines are
// written, but no exit handler or static destructor runs (each may need memory, or free what the
// game's other threads still use).
TEST(RunEnd, OutOfMemoryFlushesTheStreamsAndRunsNoExitHandler) {
    const std::string dir = testing::TempDir();
    const std::string log = dir + "/oom_log.txt", err = dir + "/oom_err.txt";
    static FILE* g_log = nullptr;
    struct Destroyed {
        ~Destroyed() { std::fputs("static destructor ran\n", g_log); }
    };
    const int status = in_child([&] {
        if (!std::freopen(err.c_str(), "w", stderr)) return 5;
        g_log = std::fopen(log.c_str(), "w");
        if (!g_log) return 5;
        static Destroyed destroyed;
        std::atexit([] { std::fputs("exit handler ran\n", g_log); });
        std::fputs("a line still in its buffer\n", g_log);
        runend::out_of_memory("out of memory: a test block");
    });
    auto text = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    EXPECT_EQ(status, 3);
    EXPECT_EQ(text(err), "!! out of memory: a test block\n");
    EXPECT_EQ(text(log), "a line still in its buffer\n");
}

}  // namespace
