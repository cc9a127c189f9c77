// Benchmark harness entry: loads the stand-in library once, then runs every registered benchmark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "host.h"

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
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
