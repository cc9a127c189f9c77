// Reading whole files into memory streams: the core runtime's whole-file reader (it reads the file
// in 10,000-byte pieces into a stream sized to the file's length) against a memory stream that
// grows geometrically by the same pieces, on files from 256 KiB to 64 MiB: the ratio stays the
// same at every size (a stream growing by each piece made it grow with the square of the size).
// Both take large blocks of the game's heap, which are mappings that stay for the rest of the
// process (the heap's mappings are never unmapped): each timed run reads in a child process of
// its own (child_worker.h), so that what it took goes with the child and the harness keeps its
// address space for the benchmarks after it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_worker.h"
#include "game/core/kernel_types.h"
#include "game/system/files/platform_file.h"
#include "game/system/streams/io_stream.h"
#include "game/system/streams/memory_stream.h"
#include "host.h"
#include "protos.h"

namespace {

// A temporary file of `bytes` bytes, removed at the end of the benchmark.
struct TempFile {
    std::string path;
    std::u16string wide;
    explicit TempFile(u32 bytes) {
        char name[] = "/tmp/cvbench-XXXXXX";
        const int fd = mkstemp(name);
        std::vector<char> data(bytes, 'x');
        if (fd < 0 || write(fd, data.data(), data.size()) != ssize_t(data.size())) std::perror("bench file");
        close(fd);
        path = name;
        wide.assign(path.begin(), path.end());
    }
    ~TempFile() { unlink(path.c_str()); }
};

// The file of the current request: made by the harness, read by the request's child.
const TempFile* g_file = nullptr;

std::string whole_file_reader(benchmark::IterationCount n, benchutil::JobReport&) {
    StreamSource source{0, 1, 0, 0};
    for (benchmark::IterationCount i = 0; i < n; i++) {
        const u32 stream = lo32(f_0028a718(gaddr(&source), gaddr(g_file->wide.c_str()), 0, 0, g_sp0));
        if (!stream) return "the file was not read";
        vcall(stream, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, g_sp0);
    }
    return "";
}

// The same reading loop into a stream whose growth factor is 2.
std::string geometric_memory_stream(benchmark::IterationCount n, benchutil::JobReport&) {
    static u8 piece[10000];
    for (benchmark::IterationCount i = 0; i < n; i++) {
        const u32 stream = lo32(f_0027e8e8(sizeof(MemoryIoStream), 0, 0, 0, g_sp0));
        f_0026d35c(stream, 0, 0, 0, g_sp0);
        f_0026d23c(stream, 1, fbits(1.0f), 0, g_sp0);
        f_0026d23c(stream, 4, fbits(2.0f), 0, g_sp0);
        alignas(8) PlatformFile f;
        f_0027b204(gaddr(&f), gaddr(g_file->wide.c_str()), 0, 0, g_sp0);
        f_00272ddc(gaddr(&f), 1, 6, 1, g_sp0);
        for (;;) {
            const s32 got = s32(lo32(f_002716f8(gaddr(&f), gaddr(piece), sizeof piece, 0, g_sp0)));
            if (got > 0) vcall(stream, io_slot::WRITE, gaddr(piece), u32(got), 0, g_sp0);
            if (got < s32(sizeof piece)) break;
        }
        f_0027744c(gaddr(&f), 0, 0, 0, g_sp0);
        vcall(stream, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, g_sp0);
    }
    return "";
}

// A fresh child for every run: the file is the one the harness made for it.
benchutil::ChildWorker& reading_child() {
    static benchutil::ChildWorker worker(nullptr, {whole_file_reader, geometric_memory_stream}, true, true);
    return worker;
}

void read_in_child(benchmark::State& state, u32 job) {
    TempFile file(u32(state.range(0)));
    g_file = &file;
    benchutil::time_in_child(state, reading_child(), job);
    g_file = nullptr;
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// File sizes: 256 KiB to 64 MiB, by fours.
void file_sizes(benchmark::internal::Benchmark* b) {
    for (int64_t bytes = 256 << 10; bytes <= 64 << 20; bytes *= 4) b->Arg(bytes);
}

void BM_WholeFileReader(benchmark::State& state) { read_in_child(state, 0); }
BENCHMARK(BM_WholeFileReader)->Apply(file_sizes)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GeometricMemoryStream(benchmark::State& state) { read_in_child(state, 1); }
BENCHMARK(BM_GeometricMemoryStream)->Apply(file_sizes)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
