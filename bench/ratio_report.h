// The judgement of a goal once the run is over, and the line the report gives it: the ratio of
// the two sides' times against its goal, or, when the work of either side failed, the goal missed
// with the benchmarks that failed (the report names why after the ratios); and the report's last
// line, which counts the goals missed.
#pragma once

#include <string>
#include <vector>

#include "ratios.h"

namespace benchratio {

// One side of a ratio as the run left it: its seconds per iteration when it was measured, and why
// its work failed when it did (in any of its repetitions).
struct Side {
    bool measured = false;
    double seconds = 0;
    std::string name;    // the benchmark's, as the report names it
    std::string failed;  // empty: its work did not fail
};

struct Verdict {
    bool shown = false;  // false: a side was not measured and none failed (filtered out, skipped)
    bool met = false;
    std::string label;  // the ratio's
    std::string line;   // the report's line, ending in a line break
};

// `threads` says in which thread state the two sides ran ("one thread", ...).
Verdict judge(const Ratio& r, const Side& subject, const Side& reference, const char* mode,
              const char* threads);

// The last line of the report over the goals judged (those shown): "all N goals met" ("1 goal
// met"), or "K of N goals NOT met: " and the labels of those missed, in the order of the report,
// separated by "; "; empty when no goal was judged. No line break.
std::string goals_summary(const std::vector<Verdict>& verdicts);

// Whether a benchmark's error message says that its work failed (work_failed), and why.
bool work_failure(const std::string& error_message, std::string& why);

}  // namespace benchratio
