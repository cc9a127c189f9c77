// Benchmarks whose set-up leaves behind what the process cannot take back (a game started in the
// process, memory the game's heap keeps for good because its mappings are never unmapped) time
// their loops in a forked child: the harness's process stays as it was for the benchmarks after
// them, and the child's own clock gives the time, reported as the benchmark's manual time.
//
// A worker's child is started on the first request. It runs the set-up once, then serves requests
// (job, iterations) until its pipe closes; a worker made with `one_request_per_child` starts a
// fresh child for every request, so that what one request takes dies with its child. What the
// child prints on standard output goes to standard error, out of the benchmark's report. A job
// may time its iterations itself (a part of each one, what lies between them left out) and give
// values for the benchmark's counters.
#pragma once

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace benchutil {

// What a job tells besides its answer.
struct JobReport {
    double seconds = -1;         // the time of its iterations as the job took it; < 0: the call is timed
    std::vector<double> values;  // the benchmark's counters, in the order time_in_child names them
};

inline double clock_seconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class ChildWorker {
public:
    // Runs in the child: "" when the child is ready for its jobs, else why it is not.
    using SetUp = std::function<std::string()>;
    // Runs `iterations` iterations in the child: "" on success, else what went wrong. Only the
    // call is timed, unless the job gives its own time in the report.
    using Job = std::function<std::string(benchmark::IterationCount iterations, JobReport& report)>;

    // cpu_time: the child's process CPU clock (what a benchmark measures by default), else the
    // monotonic clock.
    ChildWorker(SetUp set_up, std::vector<Job> jobs, bool cpu_time, bool one_request_per_child = false)
        : set_up_(std::move(set_up)), jobs_(std::move(jobs)), cpu_(cpu_time), fresh_(one_request_per_child) {}
    ~ChildWorker() { stop(); }
    ChildWorker(const ChildWorker&) = delete;
    ChildWorker& operator=(const ChildWorker&) = delete;

    // Job k for n iterations: the seconds it took in the child and its values, or false with the
    // reason.
    bool run(uint32_t k, benchmark::IterationCount n, JobReport& report, std::string& why) {
        if (!pid_ && !start(why)) return false;
        const Request request{k, int64_t(n)};
        Reply reply{};
        std::string text;
        report.values.clear();
        bool ok = write_all(to_child_, &request, sizeof request) &&
                  read_all(from_child_, &reply, sizeof reply) && read_text(reply.why_length, text) &&
                  reply.value_count <= kMaxValues;
        if (ok) {
            report.values.resize(reply.value_count);
            ok = read_all(from_child_, report.values.data(), reply.value_count * sizeof(double));
        }
        if (fresh_ || !ok) stop();
        if (!ok) {
            why = "the benchmark's child process ended";
            return false;
        }
        if (!text.empty()) {
            why = text;
            return false;
        }
        report.seconds = reply.seconds;
        return true;
    }

private:
    static constexpr unsigned kRequestSeconds = 300;
    static constexpr uint32_t kMaxValues = 16;

    struct Request {
        uint32_t job;
        int64_t iterations;
    };
    struct Reply {
        double seconds;
        uint32_t why_length;
        uint32_t value_count;
    };

    static bool write_all(int fd, const void* p, size_t n) {
        const char* c = static_cast<const char*>(p);
        while (n) {
            const ssize_t k = ::write(fd, c, n);
            if (k <= 0) return false;
            c += k;
            n -= size_t(k);
        }
        return true;
    }
    static bool read_all(int fd, void* p, size_t n) {
        char* c = static_cast<char*>(p);
        while (n) {
            const ssize_t k = ::read(fd, c, n);
            if (k <= 0) return false;
            c += k;
            n -= size_t(k);
        }
        return true;
    }
    bool read_text(uint32_t n, std::string& out) {
        out.assign(n, '\0');
        return n == 0 || read_all(from_child_, out.data(), n);
    }
    bool reply(int fd, const JobReport& report, const std::string& why) {
        const uint32_t values =
            report.values.size() < kMaxValues ? uint32_t(report.values.size()) : kMaxValues;
        const Reply r{report.seconds, uint32_t(why.size()), values};
        return write_all(fd, &r, sizeof r) && write_all(fd, why.data(), why.size()) &&
               write_all(fd, report.values.data(), values * sizeof(double));
    }

    bool start(std::string& why) {
        int down[2], up[2];
        if (pipe(down) != 0) {
            why = "no pipe for the benchmark's child";
            return false;
        }
        if (pipe(up) != 0) {
            close(down[0]);
            close(down[1]);
            why = "no pipe for the benchmark's child";
            return false;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) {
            for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
            why = "the benchmark's child could not be started";
            return false;
        }
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            dup2(2, 1);
            serve(down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        pid_ = pid;
        to_child_ = down[1];
        from_child_ = up[0];
        return true;
    }

    // The child: the set-up, then one reply per request until the pipe closes.
    [[noreturn]] void serve(int in, int out) {
        signal(SIGPIPE, SIG_IGN);
        signal(SIGALRM, SIG_DFL);
        alarm(kRequestSeconds);
        const std::string not_ready = set_up_ ? set_up_() : std::string();
        alarm(0);
        for (Request r; read_all(in, &r, sizeof r);) {
            // A request that has not ended in this time ends the child, and the benchmark reports
            // the child's end instead of the run waiting for it for good.
            alarm(kRequestSeconds);
            std::string why = not_ready;
            JobReport report;
            if (why.empty() && r.job >= jobs_.size()) why = "no such job";
            if (why.empty()) {
                const clockid_t id = cpu_ ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC;
                const double t0 = clock_seconds(id);
                why = jobs_[r.job](benchmark::IterationCount(r.iterations), report);
                if (report.seconds < 0) report.seconds = clock_seconds(id) - t0;
            }
            alarm(0);
            std::fflush(stdout);
            if (!reply(out, report, why)) break;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
    }

    void stop() {
        if (!pid_) return;
        close(to_child_);
        close(from_child_);
        // The child ends at the end of its pipe; one that does not within two seconds is killed.
        int status = 0;
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; i++) usleep(10000);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = 0;
    }

    SetUp set_up_;
    std::vector<Job> jobs_;
    bool cpu_, fresh_;
    pid_t pid_ = 0;
    int to_child_ = -1, from_child_ = -1;
};

// The benchmark's iterations run as job k of the worker; their time in the child is the
// benchmark's manual time (register it with UseManualTime()), and the job's values are its
// counters, named in order by `counters`.
inline void time_in_child(benchmark::State& state, ChildWorker& worker, uint32_t k,
                          const std::vector<const char*>& counters = {}) {
    JobReport report;
    std::string why;
    if (!worker.run(k, state.max_iterations, report, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const double each = report.seconds / double(state.max_iterations);
    for (auto _ : state) state.SetIterationTime(each);
    for (size_t i = 0; i < counters.size() && i < report.values.size(); i++)
        state.counters[counters[i]] = report.values[i];
}

}  // namespace benchutil
