// The signals that stop a run, and the SIGPIPE that does not: the system's, for a write to a pipe
// whose reader is gone. Each case runs in a child, as the program sets them up once per process.
#include "stop_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

namespace {

// A second stop signal, when the run has not ended since the first, ends the process at once by
// the signal's own action (status 128 + the signal), kill -PIPE as the others: a run whose end
// hangs can still be stopped as the person expects.
// The signal sent by another process (a SIGPIPE of the process itself is the system's).
void send_from_another_process(int sig) {
    const pid_t self = getpid(), sender = fork();
    if (sender == 0) {
        kill(self, sig);
        _exit(0);
    }
    waitpid(sender, nullptr, 0);
}

TEST(StopSignals, ASecondStopSignalEndsTheProcessAtOnce) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(sig);
        const cvtest::RunResult r = cvtest::run_in_child([sig] {
            survive_closed_outputs();
            install_stop_handlers();
            send_from_another_process(sig);
            cvtest::wait_within_limit([] { return stop_signal() != 0; });
            std::printf("stop %s\n", stop_signal_name(stop_signal()));
            std::fflush(stdout);
            send_from_another_process(sig);
            cvtest::wait_within_limit([] { return false; });
            std::printf("the process went on\n");
        });
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_EQ(r.out, std::string("stop ") + stop_signal_name(sig) + "\n");
    }
}

}  // namespace
