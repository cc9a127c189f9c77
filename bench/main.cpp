// Benchmark harness entry: loads the stand-in library once, then runs every registered benchmark.
#include <benchmark/benchmark.h>
#include <cpuid.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host.h"

namespace {

// Whether this process runs under software emulation: qemu's translating CPU names itself in the
// processor brand string (user-mode emulation through binfmt_misc, or a whole emulated machine).
bool under_emulation() {
    unsigned regs[12] = {};
    unsigned top = __get_cpuid_max(0x80000000, nullptr);
    if (top < 0x80000004) return false;
    for (unsigned i = 0; i < 3; i++)
        __cpuid(0x80000002 + i, regs[4 * i], regs[4 * i + 1], regs[4 * i + 2], regs[4 * i + 3]);
    char brand[49] = {};
    std::memcpy(brand, regs, 48);
    return std::strstr(brand, "QEMU TCG") != nullptr;
}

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
    close(saved);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext(
        "emulation", under_emulation() ? "yes: figures measured under emulation, not comparable with native ones"
                                       : "no (native)");
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
