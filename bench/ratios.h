// Goals read as ratios between two benchmarks of the same run. Both benchmarks do the same work
// per iteration, so the ratio of their times per iteration (CPU time, or real time for benchmarks
// that measure it) is the ratio of their costs. After the run the harness prints one line per
// ratio whose two benchmarks ran, with the mode the run measured in (native or emulated).
//
// A benchmark whose work failed (a store that was refused, a result that is wrong) says so with
// work_failed: the goals it takes part in are missed, and the benchmark program ends with status 1.
#pragma once

#include <string>

namespace benchmark {
class State;
}

namespace benchratio {

// How the message of a benchmark whose work failed begins.
inline constexpr char WORK_FAILED[] = "work failed: ";

// The message of a work that failed, for a benchmark or a job in a child (child_worker.h).
inline std::string work_failure_text(const std::string& why) { return WORK_FAILED + why; }

// The benchmark stops: its work failed, and why.
void work_failed(benchmark::State& state, const std::string& why);

struct Ratio {
    const char* label;    // what is compared with what
    const char* subject;  // benchmark names as the report gives them ("BM_Name/arg")
    const char* reference;
    bool speed;  // false: subject time / reference time (goal: at most `goal`);
                 // true: subject speed / reference speed (goal: at least `goal`)
    double goal;
    // true (a time ratio only): the subject does the reference's work and more, and the ratio is
    // the more alone: (subject time - reference time) / reference time.
    bool extra = false;
};

// Registers a ratio; answers true so that a namespace-scope constant can hold the result.
bool add(const Ratio& r);

}  // namespace benchratio

#define BENCH_RATIO_CAT2(a, b) a##b
#define BENCH_RATIO_CAT(a, b) BENCH_RATIO_CAT2(a, b)
// BENCH_RATIO("game heap / host allocator, small objects", "BM_A", "BM_B", false, 1.5);
#define BENCH_RATIO(...) \
    [[maybe_unused]] const bool BENCH_RATIO_CAT(bench_ratio_, __LINE__) = benchratio::add({__VA_ARGS__})
// The time of what the subject does beyond the reference, over the reference's time (goal: at
// most `goal`): BENCH_RATIO_EXTRA("parse alone / load", "BM_LoadAndParse", "BM_LoadOnly", 2.0);
#define BENCH_RATIO_EXTRA(label, subject, reference, goal)                \
    [[maybe_unused]] const bool BENCH_RATIO_CAT(bench_ratio_, __LINE__) = \
        benchratio::add({label, subject, reference, false, goal, true})
