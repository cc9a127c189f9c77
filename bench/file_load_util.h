// Shared pieces of the file-loading benchmarks: whether a loader runs at all in this build, and
// the host's own read of the same file as the reference.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace benchutil {

// Runs `load` once in a child: a function another part of the program still lacks ends that
// run, which must not end the benchmark harness.
template <class F>
bool loading_available(F load) {
    const pid_t pid = fork();
    if (pid == 0) _exit(load() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The reference: the file read into memory by the host.
inline void host_read(benchmark::State& state, const std::string& path, size_t size) {
    std::vector<char> buffer(size);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

}  // namespace benchutil
