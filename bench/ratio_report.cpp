// The judgement of a goal and its line in the report (see ratio_report.h).
#include "ratio_report.h"

#include <cstdio>

namespace benchratio {

// Turns the two sides' times into a verdict and its report line, then sums the verdicts up. A
// failed side is looked at before a missing measurement, so failed work counts as a missed goal,
// while a side that merely did not run leaves the verdict unshown and out of the summary's count.
Verdict judge(const Ratio& r, const Side& subject, const Side& reference, const char* mode,
              const char* threads) {
    Verdict v;
    v.label = r.label;
    const char* relation = r.speed ? ">=" : "<=";
    char line[640];
    if (!subject.failed.empty() || !reference.failed.empty()) {
        std::string what;
        for (const Side* s : {&subject, &reference})
            if (!s->failed.empty()) what += (what.empty() ? "" : ", ") + s->name;
        std::snprintf(line, sizeof line, "%-60s work failed (%s)  goal %s %.2fx: NOT met [%s]\n", r.label,
                      what.c_str(), relation, r.goal, mode);
        v.shown = true;
        v.line = line;
        return v;
    }
    if (!subject.measured || !reference.measured) return v;
    const double ts = subject.seconds, tf = reference.seconds;
    const double value = r.speed ? tf / ts : r.extra ? (ts - tf) / tf : ts / tf;
    // Meeting the goal exactly counts as met. The unrounded value is compared, so against a goal
    // of 1.20 a time ratio of 1.204 prints as 1.20x and is still NOT met. For an extra ratio, 3 s
    // against 1 s gives 2.0.
    v.met = r.speed ? value >= r.goal : value <= r.goal;
    std::snprintf(line, sizeof line, "%-60s %6.2fx %s  goal %s %.2fx: %-7s [%s, %s]\n", r.label, value,
                  r.speed   ? "speed"
                  : r.extra ? "extra"
                            : "time ",
                  relation, r.goal, v.met ? "met" : "NOT met", mode, threads);
    v.shown = true;
    v.line = line;
    return v;
}

std::string goals_summary(const std::vector<Verdict>& verdicts) {
    size_t judged = 0;
    std::string missed;
    size_t misses = 0;
    for (const Verdict& v : verdicts) {
        if (!v.shown) continue;
        judged++;
        if (v.met) continue;
        // The count goes up inside the test, so the first label gets no separator before it.
        missed += (misses++ ? "; " : "") + v.label;
    }
    if (!judged) return "";
    const std::string goals = std::to_string(judged) + (judged == 1 ? " goal" : " goals");
    if (!misses) return (judged == 1 ? "" : "all ") + goals + " met";
    return std::to_string(misses) + " of " + goals + " NOT met: " + missed;
}

bool work_failure(const std::string& error_message, std::string& why) {
    const std::string mark = WORK_FAILED;
    // Only a message that begins with the mark counts; for others, shorter ones included, why is
    // left as it was.
    if (error_message.compare(0, mark.size(), mark) != 0) return false;
    why = error_message.substr(mark.size());
    return true;
}

}  // namespace benchratio
