// Benchmark harness entry: loads the stand-in library once, runs every registered benchmark, then
// prints the registered ratios (ratios.h) with the mode the run measured in, and last a line that
// counts the goals missed ("all 40 goals met", "2 of 40 goals NOT met: ..."). It ends with status
// 1 when the work of a benchmark failed (named after the ratios), else 0: a goal missed on time
// alone leaves the status alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "emulation.h"
#include "game/core/heap.h"
#include "game/shell/app_types.h"
#include "host.h"
#include "protos.h"
#include "ratio_report.h"
#include "ratios.h"

namespace benchratio {
namespace {
std::vector<Ratio>& registry() {
    static std::vector<Ratio> ratios;
    return ratios;
}
}  // namespace
bool add(const Ratio& r) {
    registry().push_back(r);
    return true;
}
void work_failed(benchmark::State& state, const std::string& why) {
    state.SkipWithError(work_failure_text(why).c_str());
}
}  // namespace benchratio

namespace {

// The game heap's options of its trim threshold and its mapping threshold.
constexpr u32 kHeapTrimThreshold = 7, kHeapMappingThreshold = 9;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Passes everything to the display reporter the command line asks for, keeps each benchmark's
// seconds per iteration (every repetition) and whether the process had one thread, and prints the
// ratios at the end: after the table on the console, on the error stream beside machine-readable
// formats.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    RatioReporter(BenchmarkReporter* inner, const char* mode) : inner_(inner), mode_(mode) {}

    bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        inner_->ReportRuns(runs);
        for (const Run& r : runs) {
            if (std::string why; r.error_occurred && benchratio::work_failure(r.error_message, why))
                failed_.emplace(r.run_name.str(), why);  // the first failure of the benchmark
            if (r.error_occurred || r.iterations <= 0) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            // A manual time (a loop timed in a child process) is kept as the real time.
            const bool real = r.run_name.time_type.find("real_time") != std::string::npos ||
                              r.run_name.time_type.find("manual_time") != std::string::npos;
            const double seconds =
                (real ? r.real_accumulated_time : r.cpu_accumulated_time) / double(r.iterations);
            if (median)
                medians_[r.run_name.str()] = seconds;
            else
                times_[r.run_name.str()].push_back(seconds);
            single_[r.run_name.str()] = __libc_single_threaded != 0;
        }
    }

    void Finalize() override {
        inner_->Finalize();
        const bool console = dynamic_cast<benchmark::ConsoleReporter*>(inner_.get()) != nullptr;
        std::ostream& out = console ? inner_->GetOutputStream() : inner_->GetErrorStream();
        bool header = false;
        std::vector<benchratio::Verdict> verdicts;
        for (const benchratio::Ratio& r : benchratio::registry()) {
            const benchratio::Side subject = side(r.subject), reference = side(r.reference);
            // The host's locks and allocator skip their atomic instructions while the process has
            // one thread, and so do the guest's: say in which state each side ran.
            const char* threads = "";
            if (subject.measured && reference.measured) {
                const bool one = single_.at(r.subject), other = single_.at(r.reference);
                threads = one == other ? (one ? "one thread" : "several threads") : "thread state differs";
            }
            const benchratio::Verdict v = benchratio::judge(r, subject, reference, mode_, threads);
            verdicts.push_back(v);
            if (!v.shown) continue;
            if (!header) {
                out << "\nRatios (medians of the repetitions; mode: " << mode_ << ")\n";
                header = true;
            }
            out << v.line;
        }
        if (!failed_.empty()) {
            out << "\nBenchmarks whose work failed:\n";
            for (const auto& [name, why] : failed_) out << "  " << name << ": " << why << "\n";
        }
        if (const std::string summary = benchratio::goals_summary(verdicts); !summary.empty())
            out << "\n" << summary << "\n";
        out.flush();
    }

    // Whether the work of a benchmark failed.
    bool work_failed() const { return !failed_.empty(); }

private:
    benchratio::Side side(const std::string& name) const {
        benchratio::Side s;
        s.name = name;
        s.measured = seconds(name, s.seconds);
        if (const auto f = failed_.find(name); f != failed_.end()) s.failed = f->second;
        return s;
    }

    // Seconds per iteration of a benchmark: the median the library computed over the repetitions
    // (the only figure it reports with --benchmark_report_aggregates_only), else our own.
    bool seconds(const std::string& name, double& out) const {
        if (const auto m = medians_.find(name); m != medians_.end()) {
            out = m->second;
            return true;
        }
        const auto t = times_.find(name);
        if (t == times_.end()) return false;
        out = median(t->second);
        return true;
    }

    std::unique_ptr<BenchmarkReporter> inner_;
    const char* mode_;
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;
    std::map<std::string, bool> single_;         // whether the process had one thread when it ran
    std::map<std::string, std::string> failed_;  // why the work of a benchmark failed, by its name
};

}  // namespace

int main(int argc, char** argv) {
    // Keep the loader's start-up line out of the report.
    std::fflush(stdout);
    int saved = dup(1), null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    load_library(CV_STANDIN_PATH);
    std::fflush(stdout);
    dup2(saved, 1);
    close(null_fd);
    // The runtime never gives a mapping back (munmap does nothing), so a large block the game heap
    // maps on its own stays for good once freed, and the large blocks of a whole run's loaders
    // would fill the 32-bit address space. The benchmarks' heap takes blocks of every size from its
    // core segments and keeps its free segments for reuse.
    f_0027e67c(0, 0, 0, 0, g_sp0);
    f_0029daa0(g_global_heap, kHeapMappingThreshold, 0xFFFFFFFFu, 0, g_sp0);
    f_0029daa0(g_global_heap, kHeapTrimThreshold, 0xFFFFFFFFu, 0, g_sp0);
    // The physics library frees every block through the functions current when it frees it, not
    // through those that made it. The game hands the library its own allocation functions on its
    // first look-up of the application object, before any physics object exists; the benchmarks
    // make physics worlds and look the application object up in any order (the random
    // interleaving of repetitions changes it from run to run), and a block made by the library's
    // default functions and freed through the game's heap corrupts the process heap. So they are
    // handed over here, first, as in the game.
    if (!g_physics_hooks_installed) {
        g_physics_hooks_installed = 1;
        f_0003ccd0(0, 0, 0, 0, g_sp0);
    }
    benchmark::Initialize(&argc, argv);
    const bool emulated = under_emulation();
    const char* mode = emulated ? "emulated" : "native";
    benchmark::AddCustomContext(
        "mode",
        emulated ? "emulated: 32-bit code runs under emulation; compare figures of one mode only" : "native");
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Made while the standard output is still the harness's own (the console's colours follow it).
    benchmark::BenchmarkReporter* display = benchmark::CreateDefaultDisplayReporter();
    // The report goes to the standard output the harness was given; what the game and the host
    // runtime print on standard output during the benchmarks goes to standard error, so that a
    // machine-readable report stays valid.
    std::fflush(stdout);
    std::cout.flush();
    dup2(2, 1);
    __gnu_cxx::stdio_filebuf<char> report_buffer(saved, std::ios::out);
    std::ostream report(&report_buffer);
    display->SetOutputStream(&report);
    RatioReporter reporter(display, mode);
    reporter.SetOutputStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    report.flush();
    return reporter.work_failed() ? 1 : 0;
}
