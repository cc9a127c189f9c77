// Reading whole files into memory streams: the core runtime's whole-file reader (its stream grows
// by exactly each 10,000-byte piece) against a memory stream that grows geometrically, on files of
// 1 MiB and 8 MiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

void BM_WholeFileReader(benchmark::State& state) {
    TempFile file(u32(state.range(0)));
    StreamSource source{0, 1, 0, 0};
    for (auto _ : state) {
        const u32 stream = lo32(f_0028a718(gaddr(&source), gaddr(file.wide.c_str()), 0, 0, g_sp0));
        benchmark::DoNotOptimize(stream);
        vcall(stream, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, g_sp0);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WholeFileReader)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// The same reading loop into a stream whose growth factor is 2.
void BM_GeometricMemoryStream(benchmark::State& state) {
    TempFile file(u32(state.range(0)));
    static u8 piece[10000];
    for (auto _ : state) {
        const u32 stream = lo32(f_0027e8e8(sizeof(MemoryIoStream), 0, 0, 0, g_sp0));
        f_0026d35c(stream, 0, 0, 0, g_sp0);
        f_0026d23c(stream, 1, fbits(1.0f), 0, g_sp0);
        f_0026d23c(stream, 4, fbits(2.0f), 0, g_sp0);
        alignas(8) PlatformFile f;
        f_0027b204(gaddr(&f), gaddr(file.wide.c_str()), 0, 0, g_sp0);
        f_00272ddc(gaddr(&f), 1, 6, 1, g_sp0);
        for (;;) {
            const s32 n = s32(lo32(f_002716f8(gaddr(&f), gaddr(piece), sizeof piece, 0, g_sp0)));
            if (n > 0) vcall(stream, io_slot::WRITE, gaddr(piece), u32(n), 0, g_sp0);
            if (n < s32(sizeof piece)) break;
        }
        f_0027744c(gaddr(&f), 0, 0, 0, g_sp0);
        vcall(stream, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, g_sp0);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GeometricMemoryStream)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
