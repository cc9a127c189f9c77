// Helpers of multi-threaded tests: bounded runs of host threads and polling with a limit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cvtest {

using Clock = std::chrono::steady_clock;
inline double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The upper bound, in milliseconds, for a wait that must end soon (at its limit, or at once) where
// only the time can tell: ten seconds. A machine kept busy by ten busy loops per processor holds
// a waiting thread back by well under a second, and a faulty wait (one that runs to a deadline
// minutes away, or to none) takes far longer than this.
constexpr double kSoonMs = 10000;

// Runs each function on its own host thread; a run still going after `limit` fails the test and
// ends the process rather than hanging the suite.
inline void run_bounded(const std::vector<std::function<void()>>& fns,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        size_t left;
    };
    auto sh = std::make_shared<Shared>();
    sh->left = fns.size();
    std::vector<std::thread> ts;
    for (const auto& f : fns) {
        ts.emplace_back([sh, f] {
            f();
            std::lock_guard<std::mutex> lock(sh->m);
            if (--sh->left == 0) sh->cv.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(sh->m);
    if (!sh->cv.wait_for(lock, limit, [&] { return sh->left == 0; })) {
        ADD_FAILURE() << sh->left << " thread(s) still running after " << limit.count() << " ms";
        std::fflush(stdout);
        std::_Exit(1);
    }
    lock.unlock();
    for (auto& t : ts) t.join();
}

// Polls `pred` for up to `ms` milliseconds.
inline bool wait_for(const std::function<bool()>& pred, int ms = 5000) {
    auto t0 = Clock::now();
    while (!pred()) {
        if (ms_since(t0) > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace cvtest
