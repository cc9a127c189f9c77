// The benchmark harness's goals: a benchmark whose work failed misses every goal it takes part in
// and the program ends with status 1 (bench/ratio_report.h); and the benchmarks that store saves
// leave the harness's process as they found it, so that the stores of the one after them succeed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ratio_report.h"
#include "test_support.h"

namespace {

using benchratio::Ratio;
using benchratio::Side;

Side measured(double seconds, const char* name = "BM_Subject") { return {true, seconds, name, ""}; }

TEST(BenchGoals, AWorkThatFailedMissesTheGoalAndTheLineSaysWhatFailed) {
    const Ratio time{"time", "BM_Subject", "BM_Reference", false, 2.0};
    const Ratio speed{"speed", "BM_Subject", "BM_Reference", true, 1.5};
    const Ratio extra{"extra", "BM_Subject", "BM_Reference", false, 0.5, true};
    const Side reference = measured(1.0, "BM_Reference");
    const Side unmeasured{false, 0, "BM_Subject", ""};
    Side failed = measured(1.5);  // one repetition failed, another was measured within the goal
    failed.failed = "stores failed: saves failed: root/slot0.progress.sav (585 times)";
    Side failed_reference{false, 0, "BM_Reference", "a plain write failed"};
    const struct {
        const char* what;
        Ratio ratio;
        Side subject, reference;
        bool shown, met;
        std::vector<std::string> said;  // texts of the line
    } cases[] = {
        {"within its goal", time, measured(1.5), reference, true, true, {"1.50x time", ": met"}},
        {"past its goal", time, measured(2.5), reference, true, false, {"2.50x", "NOT met"}},
        {"faster than its goal", speed, measured(0.5), reference, true, true, {"2.00x speed", ": met"}},
        {"its extra within its goal", extra, measured(1.4), reference, true, true, {"0.40x extra"}},
        {"a side not measured", time, unmeasured, reference, false, false, {}},
        {"the subject's work failed",
         time,
         failed,
         reference,
         true,
         false,
         {"work failed (BM_Subject)", "NOT met"}},
        {"the reference's work failed",
         time,
         measured(1.5),
         failed_reference,
         true,
         false,
         {"work failed (BM_Reference)", "NOT met"}},
        {"a speed ratio's side failed", speed, failed, reference, true, false, {"work failed", "NOT met"}},
        {"both sides failed",
         time,
         failed,
         failed_reference,
         true,
         false,
         {"work failed (BM_Subject, BM_Reference)", "NOT met"}},
    };
    for (const auto& c : cases) {
        const benchratio::Verdict v =
            benchratio::judge(c.ratio, c.subject, c.reference, "native", "one thread");
        EXPECT_EQ(v.shown, c.shown) << c.what;
        EXPECT_EQ(v.met, c.met) << c.what << ": " << v.line;
        for (const std::string& s : c.said)
            EXPECT_NE(v.line.find(s), std::string::npos) << c.what << ": " << v.line;
    }
}

TEST(BenchGoals, TheLastLineCountsTheGoalsMissed) {
    auto verdict = [](const char* label, bool shown, bool met) {
        benchratio::Verdict v;
        v.shown = shown;
        v.met = met;
        v.label = label;
        return v;
    };
    const struct {
        const char* what;
        std::vector<benchratio::Verdict> verdicts;
        std::string line;
    } cases[] = {
        {"every goal met", {verdict("a", true, true), verdict("b", true, true)}, "all 2 goals met"},
        {"one goal, met", {verdict("a", true, true)}, "1 goal met"},
        {"goals missed, named in order",
         {verdict("a", true, false), verdict("b", true, true), verdict("c", true, false)},
         "2 of 3 goals NOT met: a; c"},
        {"a goal not judged is not counted",
         {verdict("a", false, false), verdict("b", true, false), verdict("c", true, true)},
         "1 of 2 goals NOT met: b"},
        {"no goal judged", {verdict("a", false, false)}, ""},
        {"no goal at all", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(benchratio::goals_summary(c.verdicts), c.line) << c.what;
    // The judgement gives the verdict its label.
    const Ratio time{"the label", "BM_Subject", "BM_Reference", false, 2.0};
    const benchratio::Verdict v =
        benchratio::judge(time, measured(3.0), measured(1.0, "BM_Reference"), "native", "one thread");
    EXPECT_EQ(benchratio::goals_summary({v}), "1 of 1 goal NOT met: the label");
}

TEST(BenchGoals, OnlyAWorkFailureIsReadAsOne) {
    std::string why;
    EXPECT_TRUE(benchratio::work_failure(benchratio::work_failure_text("the stores did not finish"), why));
    EXPECT_EQ(why, "the stores did not finish");
    for (const char* message : {"record package loading is not available in this build", "no output device",
                                "the benchmark's child process ended", ""})
        EXPECT_FALSE(benchratio::work_failure(message, why)) << message;
}

// The ratio of the checkpoint frame's benchmarks, as the report names it.
constexpr char kCheckpointLabel[] =
    "the frame that reaches a checkpoint (its stores) / the same frame without it";

// The profile setter's benchmark once mounted its save folder in the harness's process: the
// checkpoint frame's benchmark after it then mounted its own over it, and every slot store of its
// frames was refused ("[SAVE] write failed ... the file system refused it") while its ratio read
// "goal met". Run in that order, the stores succeed, and the program ends with status 0.
TEST(BenchProgram, TheCheckpointFrameStoresAfterTheProfileSetter) {
#ifndef CV_BENCH_PATH
    GTEST_SKIP() << "the benchmarks are not built";
#else
    const cvtest::RunResult run = cvtest::run_in_child(
        [] {
            execl(CV_BENCH_PATH, CV_BENCH_PATH,
                  "--benchmark_filter=^BM_(ProfileSetter|CheckpointFrame|FrameWithoutCheckpoint)/",
                  "--benchmark_min_time=0.01", static_cast<char*>(nullptr));
            _exit(127);
        },
        300);
    const size_t setter = run.out.find("BM_ProfileSetter/"), frame = run.out.find("BM_CheckpointFrame/");
    ASSERT_NE(setter, std::string::npos) << run.out << run.err;
    ASSERT_NE(frame, std::string::npos) << run.out << run.err;
    EXPECT_LT(setter, frame) << "the profile setter runs first\n" << run.out;
    EXPECT_EQ(run.err.find("write failed"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("work failed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the frame that reaches a checkpoint"), std::string::npos) << run.out;
    // The report ends with the count of the goals missed (met or not, as the machine's load has it).
    std::string last = run.out.substr(0, run.out.find_last_not_of('\n') + 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_TRUE(last == "1 goal met" || last == "1 of 1 goal NOT met: " + std::string(kCheckpointLabel))
        << run.out;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
#endif
}

}  // namespace
