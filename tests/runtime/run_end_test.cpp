// The run's end and the stores in flight: stores that ended, on the thread that began them or on
// another, are not waited for. The run's end is once per process: each case runs in a child.
#include "run_end.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

}  // namespace
