// The signals that stop a run, and the SIGPIPE that does not: the system's, for a write to a pipe
// whose reader is gone. Each case runs in a child, as the program sets them up once per process.
#include "stop_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "test_support.h"
#include "time_limit.h"

namespace {

// A write to a pipe whose reader is gone fails and ends nothing, on a thread that blocks SIGPIPE
// (as every thread started after the start-up does) and on one that unblocked it; a SIGPIPE
// another process sends asks the run to stop, with its line, as SIGTERM does: sent to the process,
// or to the thread that unblocked it.
TEST(StopSignals, ASigpipeEndsNothingUnlessAnotherProcessSendsIt) {
    for (const bool unblocked : {false, true}) {
        SCOPED_TRACE(unblocked ? "a thread that unblocked SIGPIPE" : "the threads all block SIGPIPE");
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            survive_closed_outputs();
            install_stop_handlers();
            int ends[2];
            if (pipe(ends) != 0) _exit(5);
            close(ends[0]);
            std::thread([&] {
                if (unblocked) {
                    sigset_t pipe_signal;
                    sigemptyset(&pipe_signal);
                    sigaddset(&pipe_signal, SIGPIPE);
                    pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
                }
                errno = 0;
                const ssize_t written = write(ends[1], "x", 1);
                std::printf("write %d (%s), stop %d\n", int(written), std::strerror(errno), stop_signal());
                std::fflush(stdout);
                // Sent to the process; or to this thread, which does not block it.
                const pid_t self = getpid(), thread = gettid();
                if (fork() == 0) {
                    if (unblocked)
                        syscall(SYS_tgkill, self, thread, SIGPIPE);
                    else
                        kill(self, SIGPIPE);
                    _exit(0);
                }
                cvtest::wait_within_limit([] { return stop_signal() != 0; });
                std::printf("stop %s\n", stop_signal_name(stop_signal()));
            }).join();
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "write -1 (Broken pipe), stop 0\nstop SIGPIPE\n") << r.err;
        EXPECT_EQ(r.err, "[STOP] SIGPIPE received: the game is paused and the run ends at the next frame\n");
    }
}

}  // namespace
